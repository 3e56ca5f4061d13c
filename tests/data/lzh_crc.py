"""The archive's CRC-16 (CRC-16/ARC: polynomial 0xA001, reflected, start 0), for the scripts
that write fixtures byte by byte."""


def crc16(data, crc=0):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc
