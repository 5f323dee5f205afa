#!/usr/bin/env python3
"""Writes the page of the calculator from the window's stored layout (the .ui).

Usage: make_page.py LAYOUT.ui PAGE_DIR OUTPUT.html

Every control of the layout becomes an element of the page at its stored position,
in creation order, with its stored text: labels that name an edit box become its
<label>, the lead-in labels and the results they name become the announced result
region, edit boxes become text inputs and the button a button bound by the name of
its click handler. The page's style and script are put inside, so that the page and
the core's script are all it needs.
"""

import html
import sys
import xml.etree.ElementTree as ET


def fail(message):
    sys.exit(f"make_page: {message}")


def geometry(widget):
    rect = widget.find("./property[@name='geometry']/rect")
    if rect is None:
        fail(f"{widget.get('name')} has no geometry")
    return {key: int(rect.find(key).text) for key in ("x", "y", "width", "height")}


def text_property(widget, name):
    node = widget.find(f"./property[@name='{name}']/string")
    if node is None:
        node = widget.find(f"./property[@name='{name}']/cstring")
    return None if node is None else (node.text or "")


def attr(value):
    return html.escape(value, quote=True)


def main():
    if len(sys.argv) != 4:
        fail("usage: make_page.py LAYOUT.ui PAGE_DIR OUTPUT.html")
    layout, page_dir, output = sys.argv[1:]
    root = ET.parse(layout).getroot()
    form = root.find("./widget")
    title = text_property(form, "windowTitle")
    client = geometry(form)
    widgets = form.findall("./widget")
    kinds = {w.get("name"): w.get("class") for w in widgets}
    tab_order = [t.text for t in root.findall("./tabstops/tabstop")]

    # Focusable controls follow one another in the page in creation order, which
    # must be the stored tab order: the page's own Tab order is that of its elements.
    focusable = [w.get("name") for w in widgets if w.get("class") in ("TEdit", "TButton")]
    if focusable != tab_order:
        fail(f"the tab order {tab_order} is not the creation order {focusable}")

    # A label whose buddy is another label leads into that result label: the pairs
    # make the result region, one line each.
    lead_ins = {w.get("name"): text_property(w, "buddy") for w in widgets
                if w.get("class") == "TLabel" and kinds.get(text_property(w, "buddy")) == "TLabel"}
    results = set(lead_ins.values())
    captions = {text_property(w, "buddy"): (text_property(w, "text") or "").strip() for w in widgets
                if w.get("class") == "TLabel" and kinds.get(text_property(w, "buddy")) == "TEdit"}

    def place(g, sized):
        style = f"left:{g['x']}px;top:{g['y']}px"
        if sized == "width":
            style += f";width:{g['width']}px"
        elif sized == "both":
            style += f";width:{g['width']}px;height:{g['height']}px"
        return style

    def label(w):
        name, g = w.get("name"), geometry(w)
        text = html.escape(text_property(w, "text") or "")
        buddy = text_property(w, "buddy")
        if buddy and kinds.get(buddy) == "TEdit":
            return f'<label id="{name}" class="TLabel" for="{buddy}" style="{place(g, None)}">{text}</label>'
        return f'<span id="{name}" class="TLabel" style="{place(g, None)}">{text}</span>'

    lines = []
    region_written = False
    for w in widgets:
        name, kind = w.get("name"), w.get("class")
        if kind == "TLabel" and (name in lead_ins or name in results):
            if region_written:
                continue
            # The whole region at the place of its first label, read out as a whole
            # whenever a result changes.
            region = ['<div id="Results" role="status" aria-live="polite" aria-atomic="true">']
            for lead, result in lead_ins.items():
                by_name = {x.get("name"): x for x in widgets}
                region.append(f'  <div class="ResultLine">{label(by_name[lead])}{label(by_name[result])}</div>')
            region.append("</div>")
            lines.extend(region)
            region_written = True
        elif kind == "TLabel":
            lines.append(label(w))
        elif kind == "TEdit":
            description = text_property(w, "accessibleDescription")
            described = f' aria-description="{attr(description)}"' if description else ""
            # Named by its caption without the blanks around it, which browsers trim
            # each by its own rules when they name an edit from its <label>.
            caption = captions.get(name)
            if caption:
                described = f' aria-label="{attr(caption)}"' + described
            lines.append(f'<input id="{name}" class="TEdit" type="text" autocomplete="off" spellcheck="false"'
                         f' style="{place(geometry(w), "width")}"{described}>')
        elif kind == "TButton":
            handler = text_property(w, "OnClick") or ""
            text = html.escape(text_property(w, "text") or "")
            lines.append(f'<button id="{name}" class="TButton" type="button" data-onclick="{attr(handler)}"'
                         f' style="{place(geometry(w), "both")}">{text}</button>')
        else:
            fail(f"{name}: no page element for a control of class {kind}")

    with open(f"{page_dir}/waterlevel.html.in", encoding="utf-8") as f:
        page = f.read()
    with open(f"{page_dir}/window.css", encoding="utf-8") as f:
        css = f.read()
    with open(f"{page_dir}/window.js", encoding="utf-8") as f:
        script = f.read()
    if "</script" in script.lower() or "</style" in css.lower():
        fail("the page's script or style closes its own element")
    for key, value in (("@TITLE@", html.escape(title)), ("@CLIENT_WIDTH@", str(client["width"])),
                       ("@CLIENT_HEIGHT@", str(client["height"])), ("@STYLE@", css), ("@SCRIPT@", script),
                       ("@CONTROLS@", "\n".join("  " + line for line in lines))):
        if key not in page:
            fail(f"the page template has no {key}")
        page = page.replace(key, value)
    with open(output, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
