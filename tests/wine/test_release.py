"""The installer as publishers ship it: its version resource, the stripped and signed release exe under Wine,
and a product listed by qelmora-publish installed into an identical tree."""
import os
import shutil
import subprocess
import sys
import unittest

import harness
from installer_case import INSTALL_DIR, InstallerCase

sys.path.insert(0, os.path.join(harness.ROOT, "tests", "publisher"))
from tools import PUBLISH, SAMPLE, make_tree  # noqa: E402

RELEASE_SCRIPT = os.path.join(harness.ROOT, "cmake", "release_exe.cmake")
STRIP = "%s-w64-mingw32-strip" % ("x86_64" if harness.WIN64 else "i686")


def openssl(*args, cwd):
    subprocess.run(["openssl"] + list(args), cwd=cwd, check=True, timeout=60, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_code_signing(folder, name):
    """A throwaway certificate authority and a code-signing certificate it issued, as PEM and PKCS#12."""
    os.makedirs(folder, exist_ok=True)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + "-ca.key", "-out", name + "-ca.pem",
            "-days", "2", "-subj", "/CN=%s test authority" % name, "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
            "-subj", "/CN=%s publisher" % name, cwd=folder)
    with open(os.path.join(folder, "codesign.cnf"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", name + ".csr", "-CA", name + "-ca.pem", "-CAkey", name + "-ca.key",
            "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile", "codesign.cnf", cwd=folder)
    with open(os.path.join(folder, name + ".pass"), "w") as f:
        f.write("not a real secret\n")
    openssl("pkcs12", "-export", "-in", name + ".pem", "-inkey", name + ".key", "-certfile", name + "-ca.pem",
            "-out", name + ".p12", "-passout", "file:" + name + ".pass", cwd=folder)
    return {k: os.path.join(folder, name + ext) for k, ext in
            (("ca", "-ca.pem"), ("cert", ".pem"), ("key", ".key"), ("p12", ".p12"), ("pass", ".pass"))}


# A wininet.dll planted beside the exe: it leaves a mark when it is loaded, and exports nothing.
PLANTED_DLL = r"""
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        CloseHandle(CreateFileA(MARK, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0));
    return TRUE;
}
"""


def release_exe(out, **signing):
    """The release step the install runs, on the test build's exe."""
    args = ["cmake", "-DEXE=" + harness.EXE, "-DOUT=" + out, "-DSTRIP=" + STRIP]
    args += ["-D%s=%s" % (k, v) for k, v in signing.items()]
    return subprocess.run(args + ["-P", RELEASE_SCRIPT], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=120).returncode


def verify(exe, ca):
    proc = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", exe], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=60)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


class Release(InstallerCase):
    module = "release"

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.wine.base, "release-work")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.addCleanup(shutil.rmtree, self.work, True)

    def version(self, exe):
        rc, text = self.wine.driver("version", "Z:" + exe.replace("/", "\\"))
        self.assertEqual(rc, 0, text)
        values = dict(line.split(" ", 1) for line in text.splitlines())
        return {k: bytes.fromhex(v).decode("gbk") if k[0].isupper() else v for k, v in values.items()}

    def test_version_resource_and_a_stripped_release_folder(self):
        expected = {"fixed": "1.0.0.0 1.0.0.0", "translation": "080404b0", "ProductName": "Qelmora",
                    "FileDescription": "Qelmora 安装程序", "FileVersion": "1.0.0.0", "ProductVersion": "1.0.0.0",
                    "CompanyName": "Qelmora", "LegalCopyright": "Copyright (C) Qelmora",
                    "OriginalFilename": "QelmoraSetup.exe", "InternalName": "QelmoraSetup"}
        self.assertEqual(self.version(harness.EXE), expected)
        release = os.path.join(self.work, "release")
        proc = subprocess.run(["cmake", "--install", harness.WIN_BUILD, "--prefix", release], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stdout)
        exe = os.path.join(release, "QelmoraSetup.exe")
        size = os.path.getsize(exe)
        print("\nrelease exe: %d bytes (built: %d)" % (size, os.path.getsize(harness.EXE)))
        self.assertLess(size, os.path.getsize(harness.EXE) - 200_000, "symbols stripped")
        self.assertEqual(self.version(exe), expected)

    def test_a_standard_user_runs_it_without_a_prompt_and_no_dll_comes_from_its_folder(self):
        # The build Wine runs asks for the same as the shipped exe (tests/shipped reads that one on every machine).
        harness.assert_installer_manifest(self, harness.EXE)
        imports = {name.lower().rsplit(".", 1)[0] for name in harness.pe_imports(harness.EXE)}
        self.assertLessEqual(imports, harness.KNOWN_DLLS)

        # Started from a folder that holds a wininet.dll, the installer still shows its window, and the planted
        # DLL never runs: the installer loads wininet from System32 once it has said so. Wine prefers its own
        # builtin wininet to one beside the exe unless told to take a native one first, as Windows does.
        folder = os.path.join(self.work, "downloads")
        os.makedirs(folder)
        shutil.copy(harness.EXE, os.path.join(folder, "QelmoraSetup.exe"))
        mark = os.path.join(folder, "planted-dll-ran")
        source = os.path.join(self.work, "planted.c")
        with open(source, "w") as f:
            f.write('#define MARK "%s"\n' % ("Z:" + mark).replace("/", "\\\\") + PLANTED_DLL)
        compiler = "%s-w64-mingw32-gcc" % ("x86_64" if harness.WIN64 else "i686")
        subprocess.run([compiler, "-shared", "-o", os.path.join(folder, "wininet.dll"), source], check=True,
                       timeout=120)
        self.servers.append(harness.FaultServer(port=harness.INSTALLER_PORT, routes={}))
        overrides = self.wine.env["WINEDLLOVERRIDES"]
        self.wine.env["WINEDLLOVERRIDES"] = overrides + ";wininet=n,b"
        try:
            self.proc = self.wine.start(os.path.join(folder, "QelmoraSetup.exe"), name="planted")
        finally:
            self.wine.env["WINEDLLOVERRIDES"] = overrides
        rc, _ = self.wine.driver("wait-window", 30000)
        self.assertEqual(rc, 0, "the window comes up")
        self.wine.driver("click", 1001)          # the first requests go through wininet
        self.assertTrue(self.wait_visible(1003))
        self.assertFalse(os.path.exists(mark))

    def test_signed_release_verifies_and_runs(self):
        ours = make_code_signing(os.path.join(self.work, "pki"), "ours")
        theirs = make_code_signing(os.path.join(self.work, "pki"), "theirs")
        by_p12 = os.path.join(self.work, "p12", "QelmoraSetup.exe")
        by_pem = os.path.join(self.work, "pem", "QelmoraSetup.exe")
        self.assertEqual(release_exe(by_p12, PKCS12=ours["p12"], PASSWORD_FILE=ours["pass"]), 0)
        self.assertEqual(release_exe(by_pem, CERT=ours["cert"], KEY=ours["key"]), 0)
        for exe in (by_p12, by_pem):
            rc, text = verify(exe, ours["ca"])
            self.assertEqual(rc, 0, text)
            self.assertIn("Signature verification: ok", text)
            self.assertNotEqual(verify(exe, theirs["ca"])[0], 0, "another authority does not vouch for it")
        # A wrong password signs nothing and leaves no exe behind.
        with open(os.path.join(self.work, "wrong.pass"), "w") as f:
            f.write("wrong\n")
        failed = os.path.join(self.work, "failed", "QelmoraSetup.exe")
        self.assertNotEqual(release_exe(failed, PKCS12=ours["p12"], PASSWORD_FILE=f.name), 0)
        self.assertEqual(os.listdir(os.path.dirname(failed)), [])
        # One changed byte after signing breaks the signature.
        tampered = os.path.join(self.work, "tampered.exe")
        shutil.copy(by_p12, tampered)
        with open(tampered, "r+b") as f:
            f.seek(0x400)
            byte = f.read(1)
            f.seek(0x400)
            f.write(bytes([byte[0] ^ 1]))
        self.assertNotEqual(verify(tampered, ours["ca"])[0], 0)

        self.proc = self.wine.start(by_p12, name="signed")
        rc, text = self.wine.driver("wait-window", 30000)
        self.assertEqual(rc, 0, "the signed exe shows its window")
        self.assertTrue(self.visible(1001))
        self.shot("release-signed")

    def test_published_product_installs_into_an_identical_tree(self):
        product = make_tree(os.path.join(self.work, "product"), SAMPLE)
        root = os.path.join(self.work, "root")
        proc = subprocess.run([PUBLISH, product, "--server-dir", os.path.join(root, "Lineinstall_qmra")],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stdout)
        os.chmod(self.work, 0o755)
        self.servers.append(harness.Nginx(root, harness.INSTALLER_PORT))
        self.start_installer()
        self.wine.driver("click", 1001)
        self.assertTrue(self.wait_visible(1003, 60000))
        installed = {}
        for base, _, names in os.walk(self.dir):
            for name in names:
                path = os.path.join(base, name)
                with open(path, "rb") as f:
                    installed[os.path.relpath(path, self.dir)] = f.read()
        installed.pop("unload.bat")
        self.assertEqual(installed, SAMPLE)
        script = self.script()
        for name in SAMPLE:
            self.assertIn(harness.batch_file_line(INSTALL_DIR + name), script)


if __name__ == "__main__":
    unittest.main()
