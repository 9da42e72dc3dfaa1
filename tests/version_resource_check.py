"""The version resource of a Windows executable, read back from its resource
section as Explorer's Properties > Details shows it:
    version_resource_check.py OBJCOPY PROGRAM.exe VERSION
Checks the fixed numbers and the strings: product and file version, the
description, the product name, the licence in the copyright."""
import os
import struct
import subprocess
import sys
import tempfile

objcopy, program, version = sys.argv[1:4]
with tempfile.TemporaryDirectory() as scratch:
    section = os.path.join(scratch, "rsrc.bin")
    subprocess.run([objcopy, "-O", "binary", "--only-section=.rsrc", program, section], check=True)
    data = open(section, "rb").read()

failures = []


def string_value(key):
    """The value of a String entry: its key in UTF-16, NUL, padding to 4 bytes, then the value."""
    needle = (key + "\0").encode("utf-16-le")
    at = data.find(needle)
    if at < 0:
        return None
    at += len(needle)
    while at % 4:
        at += 1
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


numbers = [int(part) for part in version.split(".")] + [0, 0, 0, 0]
fixed = data.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO's signature
if fixed < 0:
    failures.append("no fixed version information")
else:
    ms, ls = struct.unpack_from("<II", data, fixed + 8)
    got = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
    if got != numbers[:4]:
        failures.append("the file version numbers are %s, not %s" % (got, numbers[:4]))
expected = {"ProductVersion": version, "FileVersion": version, "ProductName": "Machin-\u03c0",
            "OriginalFilename": os.path.basename(program)}
for key, want in expected.items():
    got = string_value(key)
    if got != want:
        failures.append("%s is %r, not %r" % (key, got, want))
for key, part in (("FileDescription", "Machin-\u03c0"), ("LegalCopyright", "MIT")):
    got = string_value(key) or ""
    if part not in got:
        failures.append("%s %r does not name %s" % (key, got, part))
for failure in failures:
    print(failure, file=sys.stderr)
if not failures:
    print("%s: version %s, %s" % (os.path.basename(program), version, string_value("FileDescription")))
sys.exit(1 if failures else 0)
