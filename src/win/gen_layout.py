#!/usr/bin/env python3
"""Build-time generator of the Windows window's stored layout, from the layout that the
Qt window uses as well, so that both windows have one.

  gen_layout.py TFORM1.ui OUT   the stored layout as the program reads it
                                (winkit/layout.h): one record a line
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "layout"))
import ui_reader  # noqa: E402


def escape(text):
    """A text of a record: backslash, tab and line breaks written as escapes."""
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def text_property(widget, name):
    return ui_reader.text_property(widget, name) or ""


def geometry(widget):
    place = ui_reader.geometry(widget)
    return [place[edge] for edge in ("x", "y", "width", "height")]


def layout(ui_path, out_path):
    stored = ui_reader.Layout(ui_path)
    form = stored.form
    _, _, width, height = geometry(form)
    lines = ["\t".join(["form", stored.form_class, form.get("name"),
                        str(ui_reader.number_property(form, "Left")), str(ui_reader.number_property(form, "Top")),
                        str(width), str(height), escape(text_property(form, "windowTitle"))])]
    for control in stored.controls:
        kind = control.get("class")
        name = control.get("name")
        if kind not in ("TLabel", "TEdit", "TButton"):
            raise ui_reader.LayoutError(f"{name} is a {kind}, which the Windows window has not")
        order = stored.tab_order.index(name) if name in stored.tab_order else -1
        lines.append("\t".join([kind, name] + [str(v) for v in geometry(control)] +
                               [escape(text_property(control, "text")), str(order),
                                text_property(control, "OnClick"), text_property(control, "buddy")]))
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    try:
        layout(sys.argv[1], sys.argv[2])
    except ui_reader.LayoutError as error:
        raise SystemExit(f"gen_layout: {error}")
