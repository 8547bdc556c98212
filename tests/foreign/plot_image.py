"""The plotting service draws where the data says: a known table is plotted to PNG by zu,
the image decoded here, and each column's line is found by its colour.

Usage: plot_image.py ZU
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# The colours of the first two series.
SERIES = [(0x1F, 0x77, 0xB4), (0xFF, 0x7F, 0x0E)]


def decode_png(data):
    """Width, height and rows of RGB triples of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def pixels_of(rows, colour, tolerance=24):
    """The pixels of a colour in the plot; the sample in the key, right of the plot and
    apart from it, is left out."""
    pixels = [(x, y) for y, row in enumerate(rows) for x, c in enumerate(row)
              if all(abs(a - b) <= tolerance for a, b in zip(c, colour))]
    columns = sorted({x for x, _ in pixels})
    for a, b in zip(columns, columns[1:]):
        if b - a > 10:
            return [(x, y) for x, y in pixels if x <= a]
    return pixels


def check_series(rows, colour, values):
    """The highest and the lowest drawn points of a line lie over its largest and its
    smallest value, its x extent spanning the points evenly."""
    pixels = pixels_of(rows, colour)
    assert len(pixels) > 100, "no line drawn in %s" % (colour,)
    left, right = min(x for x, _ in pixels), max(x for x, _ in pixels)
    column = lambda i: left + (right - left) * i / (len(values) - 1)
    top = min(y for _, y in pixels)
    bottom = max(y for _, y in pixels)
    top_x = [x for x, y in pixels if y == top]
    bottom_x = [x for x, y in pixels if y == bottom]
    highest, lowest = values.index(max(values)), values.index(min(values))
    assert any(abs(x - column(highest)) <= 3 for x in top_x), (top_x, column(highest))
    assert any(abs(x - column(lowest)) <= 3 for x in bottom_x), (bottom_x, column(lowest))
    return top, bottom


def main():
    zu = os.path.abspath(sys.argv[1])
    first = [0, 3, 1, 7, 2, 5]
    second = [4, 4, 6, 1, 1, 2]
    table = " ".join("%d %d" % pair for pair in zip(first, second))
    with tempfile.TemporaryDirectory() as directory:
        script = "'file known.png; size 800 500' (15!:0) 6 2 $ %s\n" % table
        run = subprocess.run([zu], input=script.encode(), cwd=directory, capture_output=True, timeout=60)
        assert run.stdout == b"known.png\n", run.stdout
        with open(os.path.join(directory, "known.png"), "rb") as f:
            width, height, rows = decode_png(f.read())
    assert (width, height) == (800, 500), (width, height)
    top1, bottom1 = check_series(rows, SERIES[0], first)
    top2, bottom2 = check_series(rows, SERIES[1], second)
    # one scale for both lines: the larger maximum is drawn higher, the smaller minimum lower
    assert top1 < top2 and bottom1 > bottom2, (top1, top2, bottom1, bottom2)
    print("plot image as the data put it")


if __name__ == "__main__":
    main()
