#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets from the tree's test files.

    tests/data/fuzz/make_seeds.py UNLHA      # UNLHA: the built unlha command (build/bin/unlha)

unlha_fuzz_reader: the small archives of tests/data (and of its peer_quirks/: self-extractors,
MacBinary, odd paths) and archives of ours (every method,
header levels 0 to 2). unlha_fuzz_decoder: the members' streams of those archives and of the
-lh1- archive, each behind its method's number and its size (the target's input layout),
plus a -lz5- stream that reads the whole initial ring, and cut-off copies, and two members of ours
in three segments (-lh5- and -lh7-, 2.2 MiB of repeated corpus text) behind their
segment record. unlha_fuzz_roundtrip: excerpts of corpus files behind the bytes that
choose method, level and threads. A seed found by fuzzing, or added by hand, goes into the
folder under a name saying what it holds; the script writes only its own files and leaves
those.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
CORPUS = os.path.join(DATA, "corpus")

# The order of fuzz_decoder.cpp's table.
DECODER_METHODS = [b"-lh0-", b"-lhd-", b"-lh4-", b"-lh5-", b"-lh6-", b"-lh7-", b"-lzs-", b"-lz5-", b"-lh1-",
                   b"-lz4-", b"-pm0-"]
ROUNDTRIP_METHODS = {"lh0": 0, "lh5": 1, "lh6": 2, "lh7": 3}


def corpus(name, start, length):
    for folder in ("canterbury", "calgary"):
        path = os.path.join(CORPUS, folder, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                return f.read()[start:start + length]
    raise SystemExit("corpus file missing: " + name)


def members(archive):
    """(method, original size, stream) of each member of a level-0 or level-2 archive."""
    out = []
    at = 0
    while at + 22 <= len(archive) and archive[at] != 0:
        level = archive[at + 20]
        method = archive[at + 2:at + 7]
        packed, original = struct.unpack_from("<II", archive, at + 7)
        if level == 0:
            start = at + archive[at] + 2
        elif level == 2:
            start = at + struct.unpack_from("<H", archive, at)[0]
        else:
            raise SystemExit("header level %d is not read here" % level)
        out.append((method, original, archive[start:start + packed]))
        at = start + packed
    return out


def segment_record(archive):
    """The segment record (extended header 0x7E) of the first member of a level-2 archive."""
    at, size = 26, struct.unpack_from("<H", archive, 24)[0]
    while size:
        if archive[at] == 0x7E:
            data = archive[at + 1:at + size - 2]
            if data[:2] != bytes([1, 20]):
                raise SystemExit("not a segment record of 1 MiB segments")
            return [struct.unpack_from("<I", data, 2 + 4 * k)[0] for k in range((len(data) - 2) // 4)]
        at, size = at + size, struct.unpack_from("<H", archive, at + size - 2)[0]
    raise SystemExit("no segment record")


def segmented_text():
    """2.2 MiB: four pieces of corpus text repeated in a changing order, so that copies reach
    across segments (and copy copies) while the stream stays small."""
    text = corpus("paper1", 0, 6000)
    pieces = [text[k * 1500:(k + 1) * 1500] for k in range(4)]
    out, k = bytearray(), 0
    while len(out) < 2 * 1024 * 1024 + 200000:
        out += pieces[(k * 3 + k // 4) % 4]
        k += 1
    return bytes(out[:2 * 1024 * 1024 + 200000])


def lz5_initial_ring():
    """A -lz5- stream of 18-byte matches, each from the position it writes: the whole ring."""
    out = bytearray()
    pos, left, k = 4096 - 18, 4096, 0
    while left:
        if k % 8 == 0:
            out.append(0)
        n = min(left, 18)
        out += bytes([pos & 0xFF, ((pos >> 4) & 0xF0) | (n - 3)])
        pos, left, k = (pos + n) % 4096, left - n, k + 1
    return bytes(out)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def folder_of(folder):
    # Only this script's own files are written; seeds others added stay.
    os.makedirs(folder, exist_ok=True)
    return folder


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    unlha = sys.argv[1]
    reader = folder_of(os.path.join(HERE, "unlha_fuzz_reader"))
    decoder = folder_of(os.path.join(HERE, "unlha_fuzz_decoder"))
    roundtrip = folder_of(os.path.join(HERE, "unlha_fuzz_roundtrip"))

    archives = {}
    quirks = os.path.join(DATA, "peer_quirks")
    for path in [os.path.join(DATA, n) for n in sorted(os.listdir(DATA))] + \
            [os.path.join(quirks, n) for n in sorted(os.listdir(quirks))]:
        name = os.path.basename(path)
        if os.path.isfile(path) and name.endswith((".lzh", ".exe", ".run", ".bin")) and os.path.getsize(path) <= 8192:
            with open(path, "rb") as f:
                archives[name] = f.read()
    with tempfile.TemporaryDirectory() as tmp:
        texts = {"fields.c": corpus("fields.c", 0, 3000), "pic": corpus("pic", 20000, 3000),
                 "kennedy.xls": corpus("kennedy.xls", 4000, 3000)}
        for name, data in texts.items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(data)
            os.utime(os.path.join(tmp, name), (1582979696, 1582979696))  # 2020-02-29 12:34:56 UTC
        with open(os.path.join(tmp, "segmented.txt"), "wb") as f:
            f.write(segmented_text())
        segmented = []
        for switches, method in ((["-o5", "-h2"], b"-lh5-"), (["-o7", "-h2"], b"-lh7-")):
            target = os.path.join(tmp, "segmented.lzh")
            subprocess.run([unlha, "a", "-T1"] + switches + [target, "segmented.txt"], cwd=tmp, check=True,
                           stdout=subprocess.DEVNULL)
            with open(target, "rb") as f:
                arc = f.read()
            os.remove(target)
            ((m, original, stream),) = members(arc)
            segmented.append((m, original, segment_record(arc), stream))
        for switches, name in ((["-o5", "-h2"], "ours_lh5_h2.lzh"), (["-o6", "-h0"], "ours_lh6_h0.lzh"),
                               (["-o7", "-h1"], "ours_lh7_h1.lzh"), (["-z", "-h2"], "ours_lh0_h2.lzh")):
            target = os.path.join(tmp, name)
            subprocess.run([unlha, "a", "-T1"] + switches + [target] + sorted(texts), cwd=tmp, check=True,
                           stdout=subprocess.DEVNULL)
            with open(target, "rb") as f:
                archives[name] = f.read()
    for name, data in archives.items():
        write(reader, name, data)

    streams = []
    for name, data in archives.items():
        if name.startswith("ours_") and "_h1" not in name or name.startswith(("h0_", "h2_lh7", "lz4")):
            streams += [(name, m) for m in members(data)]
    with open(os.path.join(DATA, "lh1-h0.lzh"), "rb") as f:
        lh1 = [m for m in members(f.read()) if m[0] == b"-lh1-"]
    streams.append(("lh1-h0.lzh", min(lh1, key=lambda m: len(m[2]))))
    for name in ("lz5_zero_window_h0_made.lzh", "pm0_h2_made.lzh"):
        streams += [(name, m) for m in members(archives[name])]
    streams.append(("initial_ring", (b"-lz5-", 4096, lz5_initial_ring())))
    for k, (name, (method, original, stream)) in enumerate(streams):
        head = bytes([DECODER_METHODS.index(method)]) + struct.pack("<I", original)
        label = "%02d_%s_%s" % (k, method.decode().strip("-"), os.path.splitext(name)[0])
        write(decoder, label, head + stream)
        if len(stream) > 16:
            write(decoder, label + "_cut", head + stream[:len(stream) // 2])

    # With the record: a first byte of 0x80 and more (of the method's number modulo the table's
    # length), then the count of entries and the entries.
    for method, original, record, stream in segmented:
        first = next(b for b in range(0x80, 0x100) if b % len(DECODER_METHODS) == DECODER_METHODS.index(method))
        head = bytes([first]) + struct.pack("<I", original) + bytes([len(record)])
        head += b"".join(struct.pack("<I", bits) for bits in record)
        write(decoder, "segments_%s_record" % method.decode().strip("-"), head + stream)

    # (method, level, threads, flags, data): every level of each method on a short text,
    # the run look-ahead on image rows, and inputs past one segment on several threads.
    cases = [("lh5", lv, 1, 0x40 if lv % 2 else 0, corpus("alice29.txt", 0, 1500)) for lv in range(1, 10)]
    cases += [("lh6", lv, 1, 0x40, corpus("fields.c", 0, 1200)) for lv in (1, 3, 5, 7, 9)]
    cases += [("lh7", lv, 1, 0, corpus("kennedy.xls", 0, 1200)) for lv in (2, 4, 6, 8)]
    cases += [("lh5", 5, 1, 0x40, corpus("pic", 20000, 6000)), ("lh7", 9, 1, 0, corpus("pic", 20000, 2000)),
              ("lh0", 5, 1, 0, corpus("xargs.1", 0, 500)), ("lh5", 9, 1, 0, b""), ("lh6", 1, 1, 0, b"x"),
              ("lh7", 5, 1, 0, bytes(700)),
              ("lh5", 5, 2, 0x80, corpus("progc", 0, 700)), ("lh7", 3, 4, 0xC0, corpus("paper1", 0, 300))]
    # 0x40 above marks the inputs whose size the encoder is told; the target's bit 6 says the
    # opposite.
    for k, (method, level, threads, flags, data) in enumerate(cases):
        head = bytes([ROUNDTRIP_METHODS[method], level - 1, (threads - 1) | (flags ^ 0x40)])
        label = "%02d_%s_l%d_t%d%s" % (k, method, level, threads, "_segments" if flags & 0x80 else "")
        write(roundtrip, label, head + data)


if __name__ == "__main__":
    main()
