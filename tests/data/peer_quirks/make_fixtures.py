#!/usr/bin/env python3
"""Writes the archives of this folder byte by byte from the LZH header layout.

Each archive shows one habit of another LHA writer (README.md in this folder says which).
Every member is stored (-lh0-), so the bytes to expect are the texts below. Run it in this
folder; it rewrites the files, and the same script gives the same bytes.
"""
import os
import struct
import sys

# The CRC-16 helper lives one folder up, beside the other fixture scripts.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from lzh_crc import crc16  # noqa: E402

MTIME_DOS = 0x505C6BDC  # 2020-02-28 13:30:56, local
MTIME_UNIX = 1582979696  # 2020-02-29 12:34:56 UTC


def crc_xmodem(data):
    """CRC-16/XMODEM (polynomial 0x1021, start 0), as MacBinary stores it."""
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def level0(path, data, method=b"-lh0-", os_id=None):
    """A level-0 header and its data; path holds the stored bytes as they are."""
    body = method + struct.pack("<IIIBBB", len(data), len(data), MTIME_DOS, 0x20, 0, len(path))
    body += path + struct.pack("<H", crc16(data))
    if os_id is not None:
        body += os_id
    return bytes([len(body), sum(body) & 0xFF]) + body + data


def level1(name, data, dir_bytes=None, os_id=b"M"):
    """A level-1 header: the name in the base header, the folder in ext 0x02."""
    exts = b""
    if dir_bytes is not None:
        exts += struct.pack("<H", 3 + len(dir_bytes)) + b"\x02" + dir_bytes
    ext_total = len(exts)
    base = b"-lh0-" + struct.pack("<IIIBBB", len(data) + ext_total, len(data), MTIME_DOS, 0x20, 1, len(name))
    base += name + struct.pack("<H", crc16(data)) + os_id
    # The first ext size closes the base header; each ext ends with the next one's size.
    if exts:
        first, rest = exts[:2], exts[2:]
        base += first
        tail = rest + struct.pack("<H", 0)
    else:
        base += struct.pack("<H", 0)
        tail = b""
    return bytes([len(base), sum(base) & 0xFF]) + base + tail + data


def level2(name, data, dir_bytes=None, os_id=b"U", method=b"-lh0-", short_by=0, crc_over=None):
    """A level-2 header with a header CRC (ext 0x00). short_by makes the total size field that
    many bytes short, as an OS-9/68k port writes it; crc_over says over how many bytes that
    port takes the header CRC (the default: the whole header)."""
    exts = [(0x00, b"\0\0"), (0x01, name)]
    if dir_bytes is not None:
        exts.append((0x02, dir_bytes))
    chain = b""
    for i, (t, d) in enumerate(exts):
        nxt = 3 + len(exts[i + 1][1]) if i + 1 < len(exts) else 0
        chain += bytes([t]) + d + struct.pack("<H", nxt)
    first = 3 + len(exts[0][1])
    total = 26 + len(chain)
    head = bytearray(struct.pack("<H", total - short_by) + method +
                     struct.pack("<IIIBBH", len(data), len(data), MTIME_UNIX, 0x20, 2, crc16(data)) + os_id +
                     struct.pack("<H", first) + chain)
    covered = total if crc_over is None else crc_over
    crc = crc16(bytes(head[:covered]))
    head[27:29] = struct.pack("<H", crc)
    return bytes(head) + data


def macbinary(name, data_fork, resource_fork, break_crc=False):
    """A MacBinary II file: 128-byte header, data fork and resource fork, each padded to 128."""
    h = bytearray(128)
    h[1] = len(name)
    h[2:2 + len(name)] = name
    h[65:69] = b"TEXT"
    h[69:73] = b"ttxt"
    h[83:87] = struct.pack(">I", len(data_fork))
    h[87:91] = struct.pack(">I", len(resource_fork))
    h[91:95] = h[95:99] = struct.pack(">I", 0xD3A8F5D0)  # creation/modification, Mac epoch
    h[122] = 129
    h[123] = 129
    h[124:126] = struct.pack(">H", crc_xmodem(bytes(h[:124])) ^ (0x0101 if break_crc else 0))

    def pad(b):
        return b + bytes(-len(b) % 128)
    return bytes(h) + pad(data_fork) + pad(resource_fork)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


DATA_FORK = b"Read me first.\r" * 20  # 300 bytes
RESOURCE_FORK = bytes(range(256)) + b"STR#" * 11  # 300 bytes
DOC = b"A member after the quirk.\n"

# MacBinary members (OS 'm', levels 1 and 2) and the two that must stay as stored.
wrapped = macbinary(b"ReadMe", DATA_FORK, RESOURCE_FORK)
write("mac_macbinary_h1.lzh", level1(b"ReadMe", wrapped, os_id=b"m") + b"\0")
write("mac_macbinary_h2.lzh", level2(b"ReadMe", wrapped, os_id=b"m") + b"\0")
write("mac_macbinary_os_u.lzh", level2(b"ReadMe", wrapped, os_id=b"U") + b"\0")
write("mac_macbinary_bad_crc.lzh",
      level2(b"ReadMe", macbinary(b"ReadMe", DATA_FORK, RESOURCE_FORK, break_crc=True), os_id=b"m") + b"\0")

# An Amiga self-extractor: a program (hunk header 00 00 03 F3) that carries its usage text as
# a small valid member followed by 00 00, then more code, then the archive.
usage = level0(b"usage", b"Usage: run me to unpack.\n", os_id=b"A") + b"\0\0"
program = b"\0\0\x03\xF3" + bytes(8) + usage + b"\x4E\x75" * 40
archive = level0(b"Docs/Read.txt", DOC, os_id=b"A") + b"\0"
write("amiga_sfx_zero_start.run", program + archive)

# A 00 byte followed by text: no archive in it.
write("zero_then_text.bin", b"\0" + b"This file starts with a zero byte and holds no archive.\n" * 4)

# Amiga folders as empty-name 0-byte -lh0- members: level 0 "Docs/", and last (lhasa reads no
# level-1 header without a name) level 1 with name "" and 0x02 "Pics".
write("amiga_folder_members.lzh",
      level0(b"Docs/", b"", os_id=b"A") + level0(b"Docs/Read.txt", DOC, os_id=b"A") +
      level1(b"a.txt", b"picture\n", b"Pics\xFF", b"A") + level1(b"", b"", dir_bytes=b"Pics\xFF", os_id=b"A") + b"\0")

# Leading separators and drive letters: level 0 with '\', '/' and 'C:\', levels 1 and 2 with 0xFF.
write("leading_separators.lzh",
      level0(b"\\WIN\\A.TXT", b"a\r\n", os_id=b"M") + level0(b"C:\\DOS\\B.TXT", b"b\r\n", os_id=b"M") +
      level0(b"/Volume/docs/c.txt", b"c\n", os_id=b"m") + level1(b"d.txt", b"d\n", b"\xFFtop\xFF") +
      level2(b"e.txt", b"e\n", b"\xFFtop\xFFsub\xFF") + b"\0")

# Empty member names: a folder entry with no name at all (old Unix and OS-9 tools), then a file.
write("empty_names.lzh", level2(b"", b"", method=b"-lhd-", os_id=b"9") + level2(b"after.txt", DOC) + b"\0")

# A stub over 64 KiB: "MZ", 80 KiB of program (with a decoy header whose checksum fails).
stub = bytearray(b"MZ" + b"\x90\x90\xEB\xFE" * (80 * 1024 // 4))
decoy = bytearray(level0(b"decoy.txt", b"no\n"))
decoy[1] ^= 0xFF
stub[70000:70000 + len(decoy)] = decoy
write("sfx_large_stub.exe", bytes(stub) + level2(b"inside.txt", DOC, os_id=b"w") + b"\0")

# A self-extractor whose code is a fake first member: -pms-, level byte 'X', checksum right,
# packed size leading to the first real header.
code = b"\xB4\x4C\xCD\x21" * 64
fake = b"-pms-" + struct.pack("<IIIBBB", len(code), len(code), MTIME_DOS, 0x20, ord("X"), 3) + b"SFX" + b"\0\0"
fake = bytes([len(fake), sum(fake) & 0xFF]) + fake + code
write("sfx_pms_wrapper.exe", fake + level1(b"INSIDE.TXT", DOC) + b"\0")

# OS-9/68k: level-2 total sizes two short (the chain's final zero size not counted), the
# header CRC over the whole header.
write("os9_level2_short_length.lzh",
      level2(b"os9.txt", b"from OS-9\n", os_id=b"K", short_by=2) +
      level2(b"after.txt", DOC, os_id=b"K", short_by=2) + b"\0")
