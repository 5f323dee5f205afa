"""The reader of the window's stored layout, the .ui of the Qt window, for the
generators that build the other faces from it: the Windows window's stored layout
(src/win/gen_layout.py) and the page (web/page/make_page.py).

A generator imports it with its own folder's path (they run from the sources, never
installed):

    sys.dont_write_bytecode = True   # nothing written into the sources
    sys.path.insert(0, <the sources>/src/layout)
    import ui_reader
"""

import xml.etree.ElementTree as ElementTree


class LayoutError(Exception):
    """A layout without what a generator needs; the text names the control."""


class Layout:
    """The form of a .ui: its class, the form's own widget, its controls in creation
    order and the names of its tab stops in tab order."""

    def __init__(self, path):
        root = ElementTree.parse(path).getroot()
        self.form_class = root.findtext("class")
        self.form = root.find("widget")
        self.controls = self.form.findall("widget")
        self.tab_order = [stop.text for stop in root.findall("tabstops/tabstop")]


def geometry(widget):
    """The stored place and size: x, y, width and height."""
    rect = widget.find("./property[@name='geometry']/rect")
    if rect is None:
        raise LayoutError(f"{widget.get('name')} has no geometry")
    return {key: int(rect.find(key).text) for key in ("x", "y", "width", "height")}


def text_property(widget, name):
    """A text property (a string or a cstring), or None where the widget has none."""
    node = widget.find(f"./property[@name='{name}']/string")
    if node is None:
        node = widget.find(f"./property[@name='{name}']/cstring")
    return None if node is None else (node.text or "")


def number_property(widget, name):
    """A number property, which the widget must have."""
    node = widget.find(f"./property[@name='{name}']/number")
    if node is None:
        raise LayoutError(f"{widget.get('name')} has no {name}")
    return int(node.text)
