#!/usr/bin/env python3
"""Turns a PNG rendered by rsvg-convert into the exact form the plug-in embeds.

rsvg-convert always writes 8-bit RGBA. This rewrites the image as 8-bit RGB or RGBA, not interlaced,
without ancillary chunks, so that the output depends only on the pixels. Some images get a clean-up
that keeps them inside the places the drawing code relies on:

  --opaque        every pixel opaque (composited over black)
  --glyph-cells   seven-segment strip: exact orange, soft edge only inside each cell's glyph box
  --dot           decimal point: exact orange 2 x 2 dot, everything else transparent

Standard library only, so that the artwork can be remade on any machine with Python and librsvg.
"""

import argparse
import struct
import sys
import zlib

ORANGE = (255, 154, 45)
CELL_HEIGHT = 22
GLYPH_COLUMNS = range(2, 13)
GLYPH_ROWS = range(2, 20)
MINUS_ROWS = range(9, 12)
MINUS_CELL = 10


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        sys.exit(f"{path}: expected 8-bit RGB or RGBA, not interlaced")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    pixels, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                row[i] = (row[i] + paeth(left, up, upper_left)) & 255
        previous = row
        if channels == 3:
            row = bytearray(b for i in range(width) for b in (*row[i * 3:i * 3 + 3], 255))
        pixels.append(row)
    return width, height, pixels


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered_rows(rows, channels):
    """Chooses per row the filter with the smallest sum of absolute values (the usual heuristic)."""
    out, previous = bytearray(), bytearray(len(rows[0]))
    for row in rows:
        best = None
        for kind in range(5):
            line = bytearray(len(row))
            for i, value in enumerate(row):
                left = row[i - channels] if i >= channels else 0
                up = previous[i]
                upper_left = previous[i - channels] if i >= channels else 0
                predictor = (0, left, up, (left + up) // 2, paeth(left, up, upper_left))[kind]
                line[i] = (value - predictor) & 255
            cost = sum(v if v < 128 else 256 - v for v in line)
            if best is None or cost < best[0]:
                best = (cost, kind, line)
        out.append(best[1])
        out += best[2]
        previous = row
    return bytes(out)


def write_png(path, width, height, pixels, with_alpha):
    channels = 4 if with_alpha else 3
    rows = [row if with_alpha else bytearray(b for i in range(width) for b in row[i * 4:i * 4 + 3])
            for row in pixels]

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if with_alpha else 2, 0, 0, 0)
    body = zlib.compress(filtered_rows(rows, channels), 9)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", body) + chunk(b"IEND", b""))


def make_opaque(pixels):
    for row in pixels:
        for i in range(0, len(row), 4):
            a = row[i + 3]
            for c in range(3):
                row[i + c] = (row[i + c] * a + 127) // 255
            row[i + 3] = 255


def clean_transparent(pixels):
    for row in pixels:
        for i in range(0, len(row), 4):
            if row[i + 3] == 0:
                row[i:i + 4] = b"\0\0\0\0"


def keep_glyph_boxes(width, pixels):
    for y, row in enumerate(pixels):
        cell, cell_row = divmod(y, CELL_HEIGHT)
        rows = MINUS_ROWS if cell == MINUS_CELL else GLYPH_ROWS
        for x in range(width):
            i = x * 4
            if x in GLYPH_COLUMNS and cell_row in rows and row[i + 3] > 0:
                row[i:i + 3] = bytes(ORANGE)
            else:
                row[i:i + 4] = b"\0\0\0\0"


def keep_dot(width, pixels):
    for y, row in enumerate(pixels):
        for x in range(width):
            lit = x in (3, 4) and y in (18, 19)
            row[x * 4:x * 4 + 4] = bytes((*ORANGE, 255)) if lit else b"\0\0\0\0"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("destination")
    parser.add_argument("--type", choices=("rgb", "rgba"), required=True)
    parser.add_argument("--size", required=True, help="expected WIDTHxHEIGHT")
    parser.add_argument("--opaque", action="store_true")
    parser.add_argument("--glyph-cells", action="store_true")
    parser.add_argument("--dot", action="store_true")
    args = parser.parse_args()

    width, height, pixels = read_png(args.source)
    if f"{width}x{height}" != args.size:
        sys.exit(f"{args.source}: {width}x{height}, expected {args.size}")
    if args.opaque or args.type == "rgb":
        make_opaque(pixels)
    if args.glyph_cells:
        keep_glyph_boxes(width, pixels)
    if args.dot:
        keep_dot(width, pixels)
    if args.type == "rgba":
        clean_transparent(pixels)
    write_png(args.destination, width, height, pixels, args.type == "rgba")


if __name__ == "__main__":
    main()
