"""qelmora-publish on trees of every kind: the list it writes, the signed digests, and what it refuses."""
import calendar
import gzip
import hashlib
import os
import shutil
import subprocess
import time
import unittest

from tools import PUBLISH, SAMPLE, list_line, make_key, make_tree, run, scratch, signed_body


class Publish(unittest.TestCase):
    def setUp(self):
        self.work = scratch("publish")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.product = make_tree(os.path.join(self.work, "product"), SAMPLE)

    def read(self, name):
        with open(os.path.join(self.product, name), "rb") as f:
            return f.read()

    def test_list_is_sorted_code_page_936_crlf_and_the_same_every_run(self):
        os.makedirs(os.path.join(self.product, "空的"))
        os.symlink("Termview.exe", os.path.join(self.product, "link.exe"))
        rc, out = run([PUBLISH, self.product])
        self.assertEqual(rc, 0, out)
        expected = b"".join(l + b"\r\n" for l in sorted(list_line(n) for n in SAMPLE))
        self.assertEqual(self.read("list.txt"), expected)
        self.assertIn("skipped: link.exe: a symbolic link", out)
        self.assertIn("skipped: 空的/: an empty folder", out)
        self.assertIn("list.txt: %d files, %d bytes" % (len(SAMPLE), sum(map(len, SAMPLE.values()))), out)
        # Its own files are not product files: a second run writes the same bytes.
        rc, _ = run([PUBLISH, self.product])
        self.assertEqual(self.read("list.txt"), expected)

    def test_format_2_writes_the_header_digests_of_every_line_and_a_signature_openssl_verifies(self):
        private, public = make_key(self.work, "publisher")
        before = int(time.time())
        rc, out = run([PUBLISH, self.product, "--key", private, "--format", "2"])
        after = int(time.time())
        self.assertEqual(rc, 0, out)
        lines = sorted(list_line(n) for n in SAMPLE)
        by_line = {list_line(n): d for n, d in SAMPLE.items()}
        expected = b"".join(b"%s  %d  %s\n" % (hashlib.sha256(by_line[l]).hexdigest().encode(), len(by_line[l]), l)
                             for l in lines)
        written = self.read("list.sha256").split(b"\n", 4)
        self.assertEqual(written[0], b"qelmora-list 2")
        version = int(written[1].split(b" ")[1])
        self.assertTrue(before <= version <= after, written[1])   # the publishing time: each publish is newer
        expires = calendar.timegm(time.strptime(written[2].decode(), "expires %Y-%m-%dT%H:%M:%SZ"))
        self.assertTrue(version + 30 * 86400 <= expires <= after + 30 * 86400, written[2])
        self.assertEqual(written[3], b"list.txt " + hashlib.sha256(self.read("list.txt")).hexdigest().encode())
        self.assertEqual(written[4], expected)
        self.assertIn("list.sha256: version %d, expires %s" % (version, written[2].decode()[8:]), out)
        digests = os.path.join(self.product, "list.sha256")
        verify = subprocess.run(["openssl", "dgst", "-sha256", "-verify", public, "-signature", digests + ".sig",
                                 digests], stdout=subprocess.PIPE, timeout=30)
        self.assertEqual(verify.returncode, 0, verify.stdout)
        # Publishing again without the key removes digests that would no longer match a changed list.
        with open(os.path.join(self.product, "new.txt"), "wb") as f:
            f.write(b"new")
        rc, out = run([PUBLISH, self.product])
        self.assertEqual(rc, 0, out)
        self.assertFalse(os.path.exists(digests) or os.path.exists(digests + ".sig"))

    def test_version_and_expiry_as_asked_and_never_a_time_already_past(self):
        private, _ = make_key(self.work, "publisher")

        def header(*args):
            rc, out = run([PUBLISH, self.product, "--key", private] + list(args))
            self.assertEqual(rc, 0, out)
            return self.read("list.sha256").split(b"\n")[1:3]

        version, expires = header("--version", "42", "--expires", "12h")
        self.assertEqual(version, b"version 42")
        left = calendar.timegm(time.strptime(expires.decode(), "expires %Y-%m-%dT%H:%M:%SZ")) - time.time()
        self.assertTrue(12 * 3600 - 60 < left <= 12 * 3600, expires)
        self.assertEqual(header("--version", "9223372036854775807", "--expires", "2099-12-31T23:59:59Z"),
                         [b"version 9223372036854775807", b"expires 2099-12-31T23:59:59Z"])
        self.assertEqual(header("--expires", "7d")[1][:8], b"expires ")
        # A list that holds for more than 90 days can be replayed that long: said, not refused.
        for life, warned in (("90d", False), ("91d", True)):
            rc, out = run([PUBLISH, self.product, "--key", private, "--expires", life])
            self.assertEqual((rc, "warning: --expires " + life in out), (0, warned), out)
        before = self.read("list.sha256")
        for bad in (["--expires", "2020-01-01T00:00:00Z"], ["--expires", "0h"], ["--expires", "30"],
                    ["--expires", "2099-02-30T00:00:00Z"], ["--version", "0"], ["--version", "012"],
                    ["--version", "9223372036854775808"], ["--version", "-1"], ["--version"]):
            rc, out = run([PUBLISH, self.product, "--key", private] + bad)
            self.assertEqual(rc, 2, (bad, out))
        self.assertEqual(self.read("list.sha256"), before, "a refused run writes nothing")

    def test_outputs_are_never_written_through_a_link(self):
        private, _ = make_key(self.work, "publisher")
        outside = os.path.join(self.work, "outside")
        os.makedirs(outside)
        victims = {}
        for name in ("list.txt", "list.txt.new", "list.sha256.new", "list.sha256.sig.new", "list.sha256.sig"):
            victim = os.path.join(outside, name + ".victim")
            with open(victim, "wb") as f:
                f.write(b"keep me")
            os.symlink(victim, os.path.join(self.product, name))
            victims[name] = victim
        rc, out = run([PUBLISH, self.product, "--key", private])
        self.assertEqual(rc, 0, out)
        for name, victim in victims.items():
            with open(victim, "rb") as f:
                self.assertEqual(f.read(), b"keep me", name)
        for name in ("list.txt", "list.sha256", "list.sha256.sig"):
            self.assertFalse(os.path.islink(os.path.join(self.product, name)), name)
        self.assertTrue(self.read("list.sha256").startswith(b"qelmora-list 3\n"))
        leftovers = [n for n in os.listdir(self.product) if ".new-" in n]
        self.assertEqual(leftovers, [])
        # The files it writes are readable by a web server's workers, as files written under the umask.
        self.assertEqual(os.stat(os.path.join(self.product, "list.txt")).st_mode & 0o044, 0o044)

    def test_server_dir_holds_the_names_the_installer_asks_for(self):
        server = os.path.join(self.work, "server", "Lineinstall_qmra")
        rc, out = run([PUBLISH, self.product, "--server-dir", server])
        self.assertEqual(rc, 0, out)
        for name, data in SAMPLE.items():
            with open(os.path.join(server.encode(), name.encode("gbk")), "rb") as f:
                self.assertEqual(f.read(), data, name)
        with open(os.path.join(server, "list.txt"), "rb") as f:
            self.assertEqual(f.read(), self.read("list.txt"))
        # A folder that holds anything is never written into.
        rc, out = run([PUBLISH, self.product, "--server-dir", server])
        self.assertEqual(rc, 2, out)
        for wrong in (["--format", "3"], ["--keep-days", "3"], ["--prune", server]):
            self.assertEqual(run([PUBLISH, self.product] + wrong)[0], 2, wrong)

    def test_keys_the_installer_cannot_use_are_refused_before_anything_is_written(self):
        rsa = os.path.join(self.work, "rsa.pem")
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", rsa],
                       check=True, timeout=60, stderr=subprocess.DEVNULL)
        for key in (rsa, os.path.join(self.work, "missing.pem")):
            rc, out = run([PUBLISH, self.product, "--key", key])
            self.assertEqual(rc, 2, out)
        self.assertFalse(os.path.exists(os.path.join(self.product, "list.txt")))
        self.assertEqual(run([PUBLISH])[0], 2)
        self.assertEqual(run([PUBLISH, os.path.join(self.work, "no-such-folder")])[0], 2)


def object_path(store, digest):
    return os.path.join(store, "objects", digest[:2], digest)


def store_objects(store):
    """Every file below store/objects: its path and (inode, mtime)."""
    found = {}
    for folder, _, names in os.walk(os.path.join(store, "objects")):
        for name in names:
            status = os.lstat(os.path.join(folder, name))
            found[os.path.join(folder, name)] = (status.st_ino, status.st_mtime_ns)
    return found


class ObjectStore(unittest.TestCase):
    """Format 3: the signed list names each file's object, and the server folder is a store kept across releases."""

    def setUp(self):
        self.work = scratch("store")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.product = make_tree(os.path.join(self.work, "product"), SAMPLE)
        self.store = os.path.join(self.work, "server", "Lineinstall_qmra")
        self.private, self.public = make_key(self.work, "publisher")

    def publish(self, version, *args):
        rc, out = run([PUBLISH, self.product, "--key", self.private, "--server-dir", self.store, "--version",
                       str(version)] + list(args))
        self.assertEqual(rc, 0, out)
        return out

    def read_list(self):
        """The store's list.sha256, checked against its signature with openssl: {line: fields}."""
        with open(os.path.join(self.store, "list.sha256"), "rb") as f:
            data = f.read()
        body, _ = signed_body(data, self.public, self.work)
        lines = body.split(b"\n")[:-1]
        self.assertEqual(lines[0], b"qelmora-list 3")
        with open(os.path.join(self.store, "list.txt"), "rb") as f:
            listed = f.read()
        self.assertEqual(lines[3], b"list.txt " + hashlib.sha256(listed).hexdigest().encode())
        self.assertTrue(os.path.isfile(object_path(self.store, hashlib.sha256(listed).hexdigest())))
        entries = {}
        for line in lines[4:]:
            digest, size, obj, obj_size, coding, text = line.split(b"  ", 5)
            entries[text] = (digest.decode(), int(size), obj.decode(), int(obj_size), coding.decode())
        return data, entries

    def test_files_are_stored_once_as_objects_named_by_their_content(self):
        with open(os.path.join(self.product, "list.sha256.sig"), "wb") as f:
            f.write(b"an earlier list's")
        out = self.publish(1)
        self.assertIn("removed: list.sha256.sig: it belonged to an earlier list", out)
        data, entries = self.read_list()
        self.assertEqual(sorted(entries), sorted(list_line(n) for n in SAMPLE))
        codings = set()
        for name, content in SAMPLE.items():
            digest, size, obj, obj_size, coding = entries[list_line(name)]
            self.assertEqual((digest, size), (hashlib.sha256(content).hexdigest(), len(content)), name)
            with open(object_path(self.store, obj), "rb") as f:
                stored = f.read()
            self.assertEqual((hashlib.sha256(stored).hexdigest(), len(stored)), (obj, obj_size), name)
            # gzip only where it saves a tenth; either way the object gives back the file.
            self.assertEqual(coding == "gzip", len(gzip.compress(content, 9)) <= len(content) * 0.9, name)
            self.assertEqual(gzip.decompress(stored) if coding == "gzip" else stored, content, name)
            codings.add(coding)
        self.assertEqual(codings, {"raw", "gzip"})
        # The product folder's outputs are the store's, and the release record a copy; no plain copies.
        self.assertEqual(self.read_product("list.sha256"), data)
        self.assertFalse(os.path.exists(os.path.join(self.product, "list.sha256.sig")))
        records = os.listdir(os.path.join(self.store, "releases"))
        self.assertEqual(len(records), 1)
        self.assertRegex(records[0], r"^\d{8}T\d{6}Z-1\.sha256$")
        with open(os.path.join(self.store, "releases", records[0]), "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(sorted(os.listdir(self.store)), ["list.sha256", "list.txt", "objects", "releases"])
        self.assertRegex(out, r"objects: %d files, %d bytes as \d+ bytes of objects \([\d.]+%%\); %d new \(\d+ bytes\), "
                         r"0 already stored" % (len(SAMPLE), sum(map(len, SAMPLE.values())), len(SAMPLE)))

    def read_product(self, name):
        with open(os.path.join(self.product, name), "rb") as f:
            return f.read()

    def test_a_new_release_adds_only_new_objects_and_never_rewrites_one(self):
        self.publish(1)
        _, first = self.read_list()
        before = store_objects(self.store)
        with open(os.path.join(self.product, "readme.txt"), "ab") as f:
            f.write(b"changed")
        with open(os.path.join(self.product, "new.txt"), "wb") as f:
            f.write(b"new file")
        out = self.publish(2)
        self.assertIn("2 new", out)
        self.assertIn("%d already stored" % (len(SAMPLE) - 1), out)
        _, second = self.read_list()
        after = store_objects(self.store)
        for path, identity in before.items():
            self.assertEqual(after.get(path), identity, "kept as it was: " + path)
        new_objects = {obj for _, _, obj, _, _ in second.values()} - {obj for _, _, obj, _, _ in first.values()}
        with open(os.path.join(self.store, "list.txt"), "rb") as f:
            new_objects.add(hashlib.sha256(f.read()).hexdigest())
        self.assertEqual(set(after) - set(before), {object_path(self.store, d) for d in new_objects})
        self.assertEqual(len(os.listdir(os.path.join(self.store, "releases"))), 2)

    def prune(self, *args):
        return run([PUBLISH, "--prune", self.store] + list(args))

    def test_prune_keeps_what_recent_releases_name_and_removes_the_rest(self):
        self.publish(1)
        _, first = self.read_list()
        releases = os.path.join(self.store, "releases")
        (record,) = os.listdir(releases)
        old_record = "20200101T000000Z-1.sha256"
        os.rename(os.path.join(releases, record), os.path.join(releases, old_record))
        with open(os.path.join(self.product, "readme.txt"), "ab") as f:
            f.write(b"changed")
        self.publish(2)
        _, second = self.read_list()
        gone = {first[list_line("readme.txt")][2]}
        current_list = hashlib.sha256(self.read_product("list.txt")).hexdigest()
        # What is not an object, or only points at one, is never touched.
        orphan = object_path(self.store, "ab" + "0" * 62)
        os.makedirs(os.path.dirname(orphan), exist_ok=True)
        outside = os.path.join(self.work, "outside.bin")
        for path in (orphan, os.path.join(self.store, "objects", "ab", "notes.txt"), outside):
            with open(path, "wb") as f:
                f.write(b"x" * 10)
        os.symlink(outside, object_path(self.store, "ab" + "1" * 62))
        # A record that cannot be read as a list stops the prune before anything is removed.
        bad = os.path.join(releases, "20200101T000000Z-7.sha256")
        with open(bad, "wb") as f:
            f.write(b"not a list\n")
        rc, out = self.prune()
        self.assertEqual(rc, 2, out)
        self.assertTrue(os.path.exists(orphan))
        os.remove(bad)

        rc, out = self.prune("--keep-days", "36500")
        self.assertEqual(rc, 0, out)
        self.assertIn("removed: objects/ab/%s (10 bytes)" % ("ab" + "0" * 62), out)
        self.assertIn("pruned: 1 objects and 0 release records removed, 10 bytes freed", out)
        rc, out = self.prune()
        self.assertEqual(rc, 0, out)
        self.assertIn("removed: releases/" + old_record, out)
        left = {os.path.basename(p) for p in store_objects(self.store)}
        named = {obj for _, _, obj, _, _ in second.values()} | {current_list}
        self.assertEqual(left - named, {"notes.txt", "ab" + "1" * 62})
        self.assertFalse(gone & left)
        self.assertEqual(len([l for l in out.splitlines() if l.startswith("removed: objects/")]), 1, out)
        with open(outside, "rb") as f:
            self.assertEqual(f.read(), b"x" * 10)
        # The current list's record stays however old; a store without a readable list is not pruned.
        (record,) = os.listdir(releases)
        os.rename(os.path.join(releases, record), os.path.join(releases, "20200102T000000Z-2.sha256"))
        rc, out = self.prune("--keep-days", "0")
        self.assertEqual((rc, os.listdir(releases)), (0, ["20200102T000000Z-2.sha256"]), out)
        self.assertIn("pruned: 0 objects and 0 release records removed", out)
        os.remove(os.path.join(self.store, "list.sha256"))
        self.assertEqual(self.prune()[0], 2)


class Refusals(unittest.TestCase):
    """Every file that would not install gets one line naming it and why; nothing is written."""

    OFFENDERS = {
        "LICENSE": "no \".\" in its path",
        "bin/tool": "no \".\" in its path",
        "笑脸😀.txt": "no code page 936 (GBK) form",
        "é\udcff.txt": "no code page 936 (GBK) form",
        "CON.txt": "a device name",
        "drivers/lpt1.sys": "a device name",
        "old.dll.~qdl": "the download suffix",
        "trailing.": "ends in a dot or a space",
        "space.txt ": "ends in a dot or a space",
        "what?.txt": "cannot hold",
        "pipe|.txt": "cannot hold",
        "stream:x.txt": "holds ':'",
        "back\\slash.txt": "folder separator",
        "Readme.TXT": None,   # sorts before readme.txt, which is then the one refused
        "\uff21.dll": None,    # full-width A: sorts before full-width a, the same file on NTFS
        "\u0410.txt": None,    # Cyrillic A, the same file as Cyrillic a
        "unload.bat": "the installer's own files",
        "LIST.TXT": "the installer's own files",
        "deep/" + "d" * 150 + "/" + "e" * 80 + ".txt": "does not fit 259 bytes",
    }

    def test_each_offending_file_is_named_once_and_nothing_is_written(self):
        work = scratch("refusals")
        self.addCleanup(shutil.rmtree, work, True)
        files = dict(SAMPLE)
        long_ok = "ok/" + "w" * (259 - 25 - 7) + ".txt"   # exactly 259 bytes below the default folder
        files[long_ok] = b"fits, with a warning"
        files["\uff41.dll"] = b"full-width a"
        files["\u0430.txt"] = b"Cyrillic a"
        files["sub/unload.bat"] = b"an ordinary file below the install folder"
        product = os.path.join(work, "product")
        make_tree(product, files)
        for name in self.OFFENDERS:
            path = os.path.join(product.encode(), name.encode("utf-8", "surrogateescape"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"x")
        with open(os.path.join(product, "list.txt"), "wb") as f:
            f.write(b"the old list\r\n")
        rc, out = run([PUBLISH, product])
        self.assertEqual(rc, 1, out)
        refused = [l for l in out.splitlines() if l.startswith("refused: ")]
        self.assertEqual(len(refused), len(self.OFFENDERS), out)
        for name, why in self.OFFENDERS.items():
            shown = name.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
            if why is None:
                twin = {"Readme.TXT": "readme.txt", "\uff21.dll": "\uff41.dll", "\u0410.txt": "\u0430.txt"}[name]
                shown, why = twin, "the same file on Windows as " + name
            match = [l for l in refused if l.startswith("refused: " + shown + ": ")]
            self.assertEqual(len(match), 1, (name, out))
            self.assertIn(why, match[0])
        self.assertIn("warning: " + long_ok + ": 259 bytes", out)
        self.assertIn("%d problems; nothing written" % len(self.OFFENDERS), out)
        with open(os.path.join(product, "list.txt"), "rb") as f:
            self.assertEqual(f.read(), b"the old list\r\n")
        self.assertEqual(sorted(n for n in os.listdir(product) if n.startswith("list.")), ["list.txt"])


if __name__ == "__main__":
    unittest.main()
