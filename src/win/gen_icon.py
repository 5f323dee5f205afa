#!/usr/bin/env python3
"""Build-time generator of the Windows window's icon MAINICON, from the PNG pictures of
the Qt window's icon, so that both windows have one.

  gen_icon.py OUT.ico PNG...   the 256 x 256 picture as PNG, the smaller ones as 32-bit
                               pictures
"""
import struct
import sys
import zlib


def png_pixels(data):
    """The pixels of an 8-bit RGBA or RGB PNG as rows of RGBA bytes, top row first."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("gen_icon: not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if depth != 8 or colour not in (2, 6) or interlace:
        raise SystemExit("gen_icon: the icon pictures must be 8-bit RGB or RGBA PNGs")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + pred) & 0xFF
        previous = row
        if channels == 3:
            row = bytearray(b"".join(bytes(row[i:i + 3]) + b"\xff" for i in range(0, stride, 3)))
        rows.append(bytes(row))
    return width, height, rows


def dib(width, height, rows):
    """A 32-bit picture of an icon: the header, the BGRA pixels bottom row first and the
    AND mask (all clear: the alpha channel decides)."""
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(b for i in range(0, len(row), 4)
                            for b in (row[i + 2], row[i + 1], row[i], row[i + 3]))
                      for row in reversed(rows))
    mask_stride = ((width + 31) // 32) * 4
    return header + pixels + bytes(mask_stride * height)


def icon(out_path, png_paths):
    entries = []
    for path in png_paths:
        with open(path, "rb") as f:
            data = f.read()
        width, height = struct.unpack(">II", data[16:24])
        if width < 256:
            data = dib(*png_pixels(data))
        entries.append((width, height, data))
    entries.sort(key=lambda e: -e[0])
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    body = b""
    for width, height, picture in entries:
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                                 len(picture), offset + len(body))
        body += picture
    with open(out_path, "wb") as out:
        out.write(directory + body)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    icon(sys.argv[1], sys.argv[2:])
