#!/usr/bin/env python3
"""Build-time generator of the Windows window's resources, from the sources that the
Qt window uses as well, so that both windows have one layout and one icon.

  gen_resources.py layout TFORM1.ui OUT   the stored layout as the program reads it
                                          (winkit/layout.h): one record a line
  gen_resources.py icon OUT.ico PNG...    the icon MAINICON: a 256 x 256 picture as PNG,
                                          the smaller ones as 32-bit pictures
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib


def escape(text):
    """A text of a record: backslash, tab and line breaks written as escapes."""
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def widget_property(widget, name):
    for prop in widget.findall("property"):
        if prop.get("name") == name:
            return prop
    return None


def text_property(widget, name):
    prop = widget_property(widget, name)
    if prop is None:
        return ""
    value = prop.find("string")
    if value is None:
        value = prop.find("cstring")
    return value.text or "" if value is not None else ""


def number_property(widget, name):
    prop = widget_property(widget, name)
    if prop is None or prop.find("number") is None:
        raise SystemExit(f"gen_resources: {widget.get('name')} has no {name}")
    return int(prop.find("number").text)


def geometry(widget):
    prop = widget_property(widget, "geometry")
    if prop is None:
        raise SystemExit(f"gen_resources: {widget.get('name')} has no geometry")
    rect = prop.find("rect")
    return [int(rect.find(edge).text) for edge in ("x", "y", "width", "height")]


def layout(ui_path, out_path):
    root = ElementTree.parse(ui_path).getroot()
    form_class = root.findtext("class")
    form = root.find("widget")
    tab_order = [stop.text for stop in root.findall("tabstops/tabstop")]
    _, _, width, height = geometry(form)
    lines = ["\t".join(["form", form_class, form.get("name"),
                        str(number_property(form, "Left")), str(number_property(form, "Top")),
                        str(width), str(height), escape(text_property(form, "windowTitle"))])]
    for control in form.findall("widget"):
        kind = control.get("class")
        name = control.get("name")
        if kind not in ("TLabel", "TEdit", "TButton"):
            raise SystemExit(f"gen_resources: {name} is a {kind}, which the Windows window has not")
        order = tab_order.index(name) if name in tab_order else -1
        lines.append("\t".join([kind, name] + [str(v) for v in geometry(control)] +
                               [escape(text_property(control, "text")), str(order),
                                text_property(control, "OnClick"), text_property(control, "buddy")]))
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


def png_pixels(data):
    """The pixels of an 8-bit RGBA or RGB PNG as rows of RGBA bytes, top row first."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("gen_resources: not a PNG")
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
        raise SystemExit("gen_resources: the icon pictures must be 8-bit RGB or RGBA PNGs")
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
    if len(sys.argv) == 4 and sys.argv[1] == "layout":
        layout(sys.argv[2], sys.argv[3])
    elif len(sys.argv) > 3 and sys.argv[1] == "icon":
        icon(sys.argv[2], sys.argv[3:])
    else:
        raise SystemExit(__doc__)
