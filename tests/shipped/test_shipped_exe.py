"""The 32-bit exe users download, read without running it, on every machine: what `cmake --install` makes of the
product build is a small PE32 GUI program that imports only KnownDLLs, carries its manifest and version
resource, and calls no function that the link left unbound (a stdcall import bound to nothing jumps to 0)."""
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "wine"))
import harness  # noqa: E402

PRODUCT_BUILD = os.environ.get("QELMORA_PRODUCT_BUILD_DIR", os.path.join(harness.ROOT, "build", "windows"))
BUILT_EXE = os.path.join(PRODUCT_BUILD, "QelmoraSetup.exe")
OBJDUMP = "i686-w64-mingw32-objdump"
NM = "i686-w64-mingw32-nm"
# What a user downloads before anything else: at most 0.6 MiB.
RELEASE_SIZE_LIMIT = int(0.6 * 1024 * 1024)
# Absolute symbols the linker defines for itself (`__major_os_version__`, the image base, the size of the
# pseudo-relocations) and the weak fallbacks of library code that is never called (`.weak.…`).
LINKER_SYMBOL = re.compile(r"^(__[a-z0-9_]+__|_{2,3}ImageBase|__rt_psrelocs_size|\.weak\..*)$")
# `call *0x479834` or `jmp *0x479834`: a call through a pointer at a fixed address.
CALL_THROUGH_SLOT = re.compile(r"\t(?:call|jmp) +\*0x([0-9a-f]+)$", re.M)


def pe_sections(data):
    """{name: (virtual address, virtual size)} and the image base of a PE32 program."""
    u16 = lambda at: int.from_bytes(data[at:at + 2], "little")
    u32 = lambda at: int.from_bytes(data[at:at + 4], "little")
    pe, optional = u32(0x3c), u32(0x3c) + 24
    table = optional + u16(pe + 20)
    sections = {}
    for i in range(u16(pe + 6)):
        at = table + 40 * i
        sections[data[at:at + 8].rstrip(b"\0").decode("ascii")] = (u32(at + 12), u32(at + 8))
    return sections, u32(optional + 28)


def bound_import_slots(data):
    """The addresses of every slot of the import address table that the loader fills: each function of each
    imported DLL. Anything else in the import section is nothing the loader ever writes."""
    u16 = lambda at: int.from_bytes(data[at:at + 2], "little")
    u32 = lambda at: int.from_bytes(data[at:at + 4], "little")
    pe, optional = u32(0x3c), u32(0x3c) + 24
    table = optional + u16(pe + 20)
    spans = [(u32(table + 40 * i + 12), u32(table + 40 * i + 8), u32(table + 40 * i + 20)) for i in range(u16(pe + 6))]
    offset = lambda rva: next(raw + rva - start for start, size, raw in spans if start <= rva < start + size)
    base, slots = u32(optional + 28), set()
    descriptor = offset(u32(optional + 96 + 8))
    while u32(descriptor + 12):
        names, first = u32(descriptor), u32(descriptor + 16)
        i = 0
        while u32(offset((names or first) + 4 * i)):
            slots.add(base + first + 4 * i)
            i += 1
        descriptor += 20
    return slots


class ShippedExe(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = os.path.join(PRODUCT_BUILD, "shipped-test")
        shutil.rmtree(cls.work, ignore_errors=True)
        proc = subprocess.run(["cmake", "--install", PRODUCT_BUILD, "--prefix", cls.work], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        if proc.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + proc.stdout.decode("utf-8", "replace"))
        cls.exe = os.path.join(cls.work, "QelmoraSetup.exe")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_a_small_32_bit_gui_program_with_its_manifest_and_version(self):
        machine, magic, subsystem = harness.pe_header(self.exe)
        self.assertEqual((machine, magic, subsystem), (0x14c, 0x10b, 2), "an i386 PE32 GUI program")
        size = os.path.getsize(self.exe)
        print("\nshipped release exe: %d bytes (%.2f MiB)" % (size, size / 2**20))
        self.assertLessEqual(size, RELEASE_SIZE_LIMIT)
        self.assertLess(size, os.path.getsize(BUILT_EXE) - 200_000, "symbols stripped")

        imports = {name.lower().rsplit(".", 1)[0] for name in harness.pe_imports(self.exe)}
        self.assertLessEqual(imports, harness.KNOWN_DLLS)
        self.assertIn("kernel32", imports)
        harness.assert_installer_manifest(self, self.exe)
        found = harness.pe_resources(self.exe)
        self.assertIn((16, 1), found, "a version resource")
        at, size, _ = found[(16, 1)]
        with open(self.exe, "rb") as f:
            f.seek(at)
            version = f.read(size)
        for text in ("080404b0", "ProductName", "Qelmora 安装程序", "1.0.0.0"):
            self.assertIn(text.encode("utf-16-le"), version)

    def test_every_function_it_calls_is_bound(self):
        # The unstripped build: a function the link could not bind to code or an import is an absolute symbol.
        # (Its undefined ones are leftovers of the sections the linker dropped as unused.)
        listing = subprocess.run([NM, BUILT_EXE], stdout=subprocess.PIPE, check=True, timeout=120).stdout.decode()
        unbound = [line for line in listing.splitlines() if line[9:11] == "A " and not LINKER_SYMBOL.match(line[11:])]
        self.assertEqual(unbound, [], "functions bound to nothing")

        # The exe users get: a call through a slot of the import section must go through one the loader fills.
        with open(self.exe, "rb") as f:
            data = f.read()
        sections, base = pe_sections(data)
        start, size = sections[".idata"]
        start += base
        bound = bound_import_slots(data)
        code = subprocess.run([OBJDUMP, "-d", "--no-show-raw-insn", "-j", ".text", self.exe],
                              stdout=subprocess.PIPE, check=True, timeout=300).stdout.decode()
        slots = {int(m.group(1), 16) for m in CALL_THROUGH_SLOT.finditer(code.replace("\r", ""))}
        self.assertGreater(len(slots & bound), 20, "the calls into kernel32, user32 … are found")
        self.assertEqual(sorted(hex(s) for s in slots if start <= s < start + size and s not in bound), [],
                         "calls through import slots that nothing fills")


if __name__ == "__main__":
    unittest.main()
