"""Releases stored as objects named by their content, under Wine against nginx: a signed list in format 3 installs
one whole release whatever order a release lands in, through caches that keep an old list.txt and from mirrors.

Runs the build with a test key (QELMORA_WINDOWS_SIGNED_BUILD_DIR). The releases are written here as the publisher
stores them, so that a test can land their files one by one.
"""
import gzip
import hashlib
import os
import random
import time
import unittest

import harness
from harness import Nginx
from installer_case import SELF_DELETE
import test_secure
from test_secure import FOLDER, fetched, openssl, requested_paths

MIRROR_PORT = 18486


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def object_path(data):
    digest = sha256(data)
    return "objects/%s/%s" % (digest[:2], digest)


def release(tree, manifest, key, version):
    """Release version (counted from now, so that the build takes it) as the publisher stores it.

    A format 3 release as {path below the list's folder: bytes}: every file as an object (gzip where that saves
    a tenth), list.txt as an object too, and list.sha256 with its signature as its last line."""
    files = {}
    lines = b""
    for line in filter(fetched, manifest):
        data = tree[line]
        packed = gzip.compress(data, 9, mtime=0)
        coding, stored = ("gzip", packed) if len(packed) * 10 <= len(data) * 9 else ("raw", data)
        files[object_path(stored)] = stored
        lines += b"%s  %d  %s  %d  %s  %s\n" % (sha256(data).encode(), len(data), sha256(stored).encode(),
                                                len(stored), coding.encode(), line.encode("gbk"))
    listed = b"".join(line.encode("gbk") + b"\r\n" for line in manifest)
    files["list.txt"] = files[object_path(listed)] = listed
    expires = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() + 86400))
    header = b"qelmora-list 3\nversion %d\nexpires %s\nlist.txt %s\n" % (int(time.time()) + version, expires.encode(),
                                                                          sha256(listed).encode())
    body = header + lines
    with open(key + ".body", "wb") as f:
        f.write(body)
    openssl("dgst", "-sha256", "-sign", key, "-out", key + ".sig", key + ".body")
    with open(key + ".sig", "rb") as f:
        files["list.sha256"] = body + b"signature " + f.read().hex().encode() + b"\n"
    return files


def land(folder, files, names=None):
    """Writes files (or only names of them) into the served folder, each replaced whole as rsync does."""
    for name in files if names is None else names:
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".part", "wb") as f:
            f.write(files[name])
        os.replace(path + ".part", path)


def compressible(size, seed):
    """Bytes that gzip packs to about a third, as program files do."""
    rng = random.Random(seed)
    return b"".join(rng.randbytes(300) + b"\0" * 700 for _ in range(size // 1000))[:size]


class StoredObjects(test_secure.SignedCase):
    module = "objects"

    def served(self, name, *files):
        """A served root whose list folder holds files (each a release's {path: bytes}); (root, folder)."""
        root = self.product_root(name)
        folder = os.path.join(root, FOLDER)
        os.makedirs(folder)
        for one in files:
            land(folder, one)
        return root, folder

    def install(self, url, fresh=True, mirrors=()):
        options = [o for m in mirrors for o in ("--mirror", m)]
        return self.engine(self.cli, url, fresh, options)

    def url(self, port):
        return "http://127.0.0.1:%d/%s/list.txt" % (port, FOLDER)

    def assert_release(self, tree, manifest, ran):
        result, outcome, lines = ran
        self.assertEqual((result, outcome), (1, ["complete", "0"]), lines)
        self.assert_installed(tree)
        self.assertEqual(self.script(), b"".join(self.engine_file_line(n) for n in filter(fetched, manifest)) + SELF_DELETE)

    def test_a_release_installs_as_its_objects_and_runs_again_without_a_request(self):
        tree = {"Termview.exe": compressible(400_000, 1), "lib/a.dll": os.urandom(70_000),
                "文档/说明 一.txt": "说明文字".encode("gbk"), "empty.dat": b""}
        manifest = sorted(tree) + ["lib"]
        files = release(tree, manifest, self.key, 1)
        root, folder = self.served("objects", files)
        nginx = Nginx(root, self.port)
        try:
            self.assert_release(tree, manifest, self.install(self.url(self.port)))
            first = requested_paths(nginx)
            self.assert_release(tree, manifest, self.install(self.url(self.port), fresh=False))
            again = requested_paths(nginx)[len(first):]
        finally:
            nginx.close()
        objects = sorted(("/%s/%s" % (FOLDER, name)).encode() for name in files
                         if name.startswith("objects/") and name != object_path(files["list.txt"]))
        self.assertEqual(first[:2], [b"/Lineinstall_qmra/list.txt", b"/Lineinstall_qmra/list.sha256"])
        self.assertEqual(sorted(first[2:]), objects, "no signature file, and every file as its object")
        self.assertEqual(again, first[:2], "every file already in place is kept")

        # Signed by another key, or with its signature line cut: nothing of the product is asked for.
        for name, change in (("another key", lambda: release(tree, manifest, self.other_key, 2)["list.sha256"]),
                             ("no signature line", lambda: files["list.sha256"].rsplit(b"signature", 1)[0])):
            with self.subTest(name):
                land(folder, {"list.sha256": change()})
                nginx = Nginx(root, self.port)
                try:
                    result, outcome, lines = self.install(self.url(self.port))
                    paths = requested_paths(nginx)
                finally:
                    nginx.close()
                self.assertEqual((result, outcome), (0, ["not-verified", "0"]), lines)
                self.assertEqual(paths, [b"/Lineinstall_qmra/list.txt", b"/Lineinstall_qmra/list.sha256"])
                self.assertEqual(self.placed_files(), ["unload.bat"])

    def test_a_list_txt_of_another_release_installs_the_release_that_list_sha256_names(self):
        old = {"a.dll": os.urandom(5000), "b.dll": compressible(50_000, 2)}
        new = {"a.dll": os.urandom(6000), "b.dll": old["b.dll"], "c.dll": compressible(30_000, 3)}
        old_files = release(old, sorted(old), self.key, 1)
        new_files = release(new, sorted(new), self.key, 2)
        # A cache that keeps one of the two list files for its lifetime, while the other comes fresh.
        for name, list_txt, list_sha256, tree in (("old list.txt, new list.sha256", old_files, new_files, new),
                                                  ("new list.txt, old list.sha256", new_files, old_files, old)):
            with self.subTest(name):
                root, folder = self.served("mixed-" + tree["a.dll"][:4].hex(), old_files, new_files)
                land(folder, {"list.txt": list_txt["list.txt"], "list.sha256": list_sha256["list.sha256"]})
                nginx = Nginx(root, self.port)
                try:
                    self.assert_release(tree, sorted(tree), self.install(self.url(self.port)))
                    paths = requested_paths(nginx)
                finally:
                    nginx.close()
                listed = b"".join(line.encode() + b"\r\n" for line in sorted(tree))
                self.assertEqual(paths[2], ("/%s/%s" % (FOLDER, object_path(listed))).encode(),
                                 "the list the signed digests name, fetched by its digest")

    def test_a_release_that_lands_file_by_file_in_any_order_during_an_install(self):
        old = {"m%02d.dll" % i: os.urandom(100_000) for i in range(16)}
        new = {name: os.urandom(90_000) for name in list(old)[:10]}
        new.update({"n%02d.dat" % i: compressible(80_000, i) for i in range(6)})
        old_files = release(old, sorted(old), self.key, 1)
        new_files = release(new, sorted(new), self.key, 2)
        root, folder = self.served("landing", old_files)
        nginx = Nginx(root, self.port, directives="limit_rate 48k;")
        try:
            self.engine_dir()
            proc = self.wine.start(self.cli, [self.url(self.port), self.install_dir], name="landing")
            deadline = time.time() + 60
            while "/list.sha256 " not in nginx.access_log() and time.time() < deadline:
                time.sleep(0.05)
            names = list(new_files)
            random.shuffle(names)
            for name in names:   # the lists too, in any place among the objects
                land(folder, new_files, [name])
                time.sleep(0.1)
            self.assertEqual(proc.wait(timeout=180), 0)
            with open(os.path.join(self.wine.base, "landing.out"), "rb") as f:
                out = f.read().decode("gbk", "replace")
            self.assertIn("outcome complete 0", out)
            self.assert_installed(old)   # the release whose list it verified, whole
            result, outcome, lines = self.install(self.url(self.port), fresh=False)
        finally:
            nginx.close()
        self.assertEqual((result, outcome), (1, ["complete", "0"]), lines)
        self.assert_installed(new)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(set(old) | set(new) | {"unload.bat"}),
                         "the files of the old release stay where the new one does not name them")

    def test_mirrors_stand_in_for_a_server_that_is_down_or_serves_damaged_bytes(self):
        tree = {"a.dll": os.urandom(40_000), "b.dll": compressible(200_000, 4), "c.dll": os.urandom(1000)}
        manifest = sorted(tree)
        files = release(tree, manifest, self.key, 1)
        good_root, _ = self.served("mirror", files)
        bad_root, bad_folder = self.served("damaged", files)
        damaged = object_path(gzip.compress(tree["b.dll"], 9, mtime=0))
        with open(os.path.join(bad_folder, damaged), "r+b") as f:
            f.seek(1000)
            f.write(b"\xff" * 16)
        os.remove(os.path.join(bad_folder, object_path(tree["c.dll"])))
        mirror_port = harness.free_port()
        down = "http://127.0.0.1:%d/%s/" % (harness.free_port(), FOLDER)
        mirror = "http://127.0.0.1:%d/%s/" % (mirror_port, FOLDER)
        damaging = "http://127.0.0.1:%d/%s/" % (self.port, FOLDER)
        servers = [Nginx(good_root, mirror_port), Nginx(bad_root, self.port)]
        try:
            self.assert_release(tree, manifest, self.install(down + "list.txt", mirrors=[mirror]))
            self.assert_release(tree, manifest, self.install(damaging + "list.txt", mirrors=[down, mirror]))
            mirror_paths = requested_paths(servers[0])
            # Every source damaged: those files are not placed, the others are.
            result, outcome, lines = self.install(damaging + "list.txt", mirrors=[damaging])
        finally:
            for server in servers:
                server.close()
        self.assertIn(("/%s/%s" % (FOLDER, damaged)).encode(), mirror_paths)
        self.assertEqual((result, outcome), (0, ["files-failed", "2"]), lines)
        self.assertFalse(os.path.exists(self.local("b.dll")))
        self.assertFalse(os.path.exists(self.local("c.dll")))
        with open(self.local("a.dll"), "rb") as f:
            self.assertEqual(f.read(), tree["a.dll"])
        self.assertEqual(self.leftovers(), [])

    def test_the_real_installer_takes_what_the_update_server_damaged_from_its_mirror(self):
        tree = {"Termview.exe": compressible(300_000, 6), "lib/a.dll": os.urandom(50_000)}
        files = release(tree, list(tree), self.key, 1)
        good_root, _ = self.served("exe-mirror", files)
        bad_root, bad_folder = self.served("exe-damaged", files)
        for name in files:
            if name.startswith("objects/") and files[name] != files["list.txt"]:
                land(bad_folder, {name: files[name][::-1]})
        # The build's mirror (QELMORA_MIRROR_URLS of the signed preset).
        servers = [self.serve(good_root, MIRROR_PORT), self.serve(bad_root, self.port)]
        self.start_installer()
        self.wine.driver("click", 1001)
        self.assertTrue(self.wait_visible(1003))
        self.assertFalse(self.visible(1001), "the finished look: every file came whole from the mirror")
        for name, data in tree.items():
            with open(self.local(name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        self.assertEqual(len(requested_paths(servers[0])), len(tree), "only the objects asked of the mirror")

    def test_a_gzip_object_resumes_over_a_breaking_link(self):
        tree = {"big.dll": compressible(12 * 1024 * 1024, 5)}
        files = release(tree, list(tree), self.key, 1)
        stored = [name for name in files if name.startswith("objects/") and files[name] != files["list.txt"]][0]
        self.assertGreater(len(files[stored]), 3 * 1024 * 1024)
        root, _ = self.served("resumed", files)
        nginx = Nginx(root, self.port)
        relay = harness.BreakingRelay(self.port, 2 * 1024 * 1024)
        try:
            ran = self.install(self.url(relay.port))
            log = nginx.access_log()
        finally:
            relay.close()
            nginx.close()
        self.assert_release(tree, list(tree), ran)
        self.assertIn('"GET /%s/%s HTTP/1.0" 206' % (FOLDER, stored), log)
        self.assertLessEqual(relay.passed, len(files[stored]) + 3 * 1024 * 1024)


if __name__ == "__main__":
    unittest.main()
