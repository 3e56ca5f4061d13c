#!/usr/bin/env python3
"""Writes the hand-made fixtures of the old stored and LZSS methods into this folder.

    python3 make_old_method_fixtures.py

Every member has the MS-DOS time 2020-02-29 12:34:56 (level 0) or the Unix time 1582979696
(level 2), the same instant in UTC. The bytes follow the archive format (LZH-FORMAT: level-0
and level-2 headers, CRC-16/ARC); nothing here comes from another archiver.
"""
import os
import struct

from lzh_crc import crc16

HERE = os.path.dirname(os.path.abspath(__file__))
DOS_TIME = (40 << 25) | (2 << 21) | (29 << 16) | (12 << 11) | (34 << 5) | (56 // 2)
UNIX_TIME = 1582979696


def level0(method, name, packed, original):
    body = method + struct.pack("<IIIBBB", len(packed), len(original), DOS_TIME, 0x20, 0, len(name))
    body += name + struct.pack("<H", crc16(original))
    return bytes([len(body), sum(body) & 0xFF]) + body + packed


def level2(method, name, packed, original, os_id=b"C"):
    # Extensions: type, data, then the size of the next one (0 ends the chain); the size of
    # the first stands at the end of the base header. 0x00 holds the header CRC, 0x01 the name.
    exts = [b"\x00\0\0", b"\x01" + name]
    first = struct.pack("<H", len(exts[0]) + 2)
    rest = b""
    for i, e in enumerate(exts):
        rest += e + struct.pack("<H", len(exts[i + 1]) + 2 if i + 1 < len(exts) else 0)
    base = method + struct.pack("<IIIBB", len(packed), len(original), UNIX_TIME, 0x20, 2)
    base += struct.pack("<H", crc16(original)) + os_id + first
    header = bytearray(struct.pack("<H", 0) + base + rest)
    struct.pack_into("<H", header, 0, len(header))
    crc_at = 2 + len(base) + 1  # the 0x00 extension's data
    struct.pack_into("<H", header, crc_at, crc16(bytes(header)))
    return bytes(header) + packed


def write(name, *members):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"".join(members) + b"\0")


text = b"A member stored by PMarc's -pm0- method.\n"
write("pm0_h0_made.lzh", level0(b"-pm0-", b"PMARC.TXT", text, text))
write("pm0_h2_made.lzh", level2(b"-pm0-", b"PMARC.TXT", text, text))

# -lz5-: one flag byte of 0 (eight matches follow; only the first is needed), then a match of
# 18 bytes (length code 15) at ring position 4078 = 0xFEE: low byte EE, then high nibble F and
# the length code F. The ring's bytes 4078..4095 start as zeros.
write("lz5_zero_window_h0_made.lzh", level0(b"-lz5-", b"ZEROS.BIN", bytes([0x00, 0xEE, 0xFF]), bytes(18)))
