#!/usr/bin/env python3
"""Compares screenshots of two runs of the same seed, pair by pair.

    compare-frames.py BEFORE.png AFTER.png [BEFORE.png AFTER.png ...]

Prints, per pair, the per-channel mean absolute difference (0..255) and the
99th percentile and maximum of the per-pixel difference (the largest of its
three channels). Exits 1 when a pair differs in size or cannot be read, or
when a mean exceeds --mean (default 1.0) or a 99th percentile exceeds --p99
(default 8). Reads 8-bit RGB and RGBA PNGs without interlacing (what the
game's screenshots are) with the standard library alone.
"""

import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, header = 8, [], None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA PNGs without interlacing")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def compare(before, after):
    w1, h1, c1, rows1 = read_png(before)
    w2, h2, c2, rows2 = read_png(after)
    if (w1, h1) != (w2, h2):
        raise ValueError(f"{before} is {w1}x{h1}, {after} is {w2}x{h2}")
    sums = [0, 0, 0]
    histogram = [0] * 256
    for r1, r2 in zip(rows1, rows2):
        for x in range(w1):
            worst = 0
            for ch in range(3):
                d = abs(r1[x * c1 + ch] - r2[x * c2 + ch])
                sums[ch] += d
                worst = max(worst, d)
            histogram[worst] += 1
    n = w1 * h1
    means = [s / n for s in sums]
    seen, p99 = 0, 0
    for value, count in enumerate(histogram):
        seen += count
        if seen >= 0.99 * n:
            p99 = value
            break
    largest = max(v for v, count in enumerate(histogram) if count)
    return means, p99, largest


def main(argv):
    mean_limit, p99_limit, files = 1.0, 8, []
    i = 0
    while i < len(argv):
        if argv[i] == "--mean":
            mean_limit = float(argv[i + 1])
            i += 2
        elif argv[i] == "--p99":
            p99_limit = int(argv[i + 1])
            i += 2
        else:
            files.append(argv[i])
            i += 1
    if not files or len(files) % 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ok = True
    for before, after in zip(files[::2], files[1::2]):
        try:
            means, p99, largest = compare(before, after)
        except (OSError, ValueError) as error:
            print(f"{after}: {error}")
            ok = False
            continue
        within = max(means) <= mean_limit and p99 <= p99_limit
        ok = ok and within
        print(
            f"{after}: mean |difference| R {means[0]:.3f} G {means[1]:.3f} B {means[2]:.3f}, "
            f"99th percentile {p99}, largest {largest}: {'within' if within else 'BEYOND'} the tolerance"
        )
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
