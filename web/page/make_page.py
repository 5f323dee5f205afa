#!/usr/bin/env python3
"""Writes the page of the calculator from the window's stored layout (the .ui).

Usage: make_page.py LAYOUT.ui DESKTOP_ENTRY PAGE_DIR OUTPUT.html OUTPUT.webmanifest

Every control of the layout becomes an element of the page at its stored position,
with its stored text: labels that name an edit box become its <label>, the lead-in
labels and the results they name become the announced result region, edit boxes
become text inputs and the button a button bound by the name of its click handler.
An edit box, its caption and the unit labels right of it make one row, in that order,
so that a caption that grows (a user's text spacing) moves its edit box instead of
sliding under it, and so that a narrow screen can stack the rows in tab order. The
page's style and script are put inside, so that the page and the core's script are
all it needs; the web app manifest beside it takes the window's title and the desktop
entry's description.
"""

import configparser
import html
import json
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "src", "layout"))
import ui_reader  # noqa: E402
from ui_reader import text_property  # noqa: E402


def fail(message):
    sys.exit(f"make_page: {message}")


def geometry(widget):
    try:
        return ui_reader.geometry(widget)
    except ui_reader.LayoutError as error:
        fail(str(error))


def attr(value):
    return html.escape(value, quote=True)


# The icons of the desktop entry that the page and the web app name, by size.
ICON_SIZES = (16, 32, 48, 64, 128, 256)
PAGE_ICON_SIZES = (16, 32)
# ButtonFace as Chromium draws it in a light scheme, for the app's title bar and splash.
THEME_COLOUR = "#efefef"


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    if "Desktop Entry" not in entry:
        fail(f"{path} is not a desktop entry")
    return entry["Desktop Entry"]


def main():
    if len(sys.argv) != 6:
        fail("usage: make_page.py LAYOUT.ui DESKTOP_ENTRY PAGE_DIR OUTPUT.html OUTPUT.webmanifest")
    layout, desktop, page_dir, output, manifest_output = sys.argv[1:]
    entry = desktop_entry(desktop)
    description = entry.get("Comment[ru]") or entry.get("Comment") or fail("the desktop entry has no Comment")
    short_name = entry.get("GenericName[ru]") or entry.get("Name") or fail("the desktop entry has no Name")
    stored = ui_reader.Layout(layout)
    form = stored.form
    title = text_property(form, "windowTitle")
    client = geometry(form)
    widgets = stored.controls
    kinds = {w.get("name"): w.get("class") for w in widgets}
    tab_order = stored.tab_order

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

    # The rows: each edit box with its caption (left of it) and the plain labels right
    # of it on its line (its units), each unit with the nearest edit box before it.
    by_name = {w.get("name"): w for w in widgets}
    rows = {}
    for w in widgets:
        if w.get("class") == "TEdit":
            name = w.get("name")
            caption = next((x for x in widgets if x.get("class") == "TLabel" and text_property(x, "buddy") == name), None)
            if caption is not None and geometry(caption)["x"] >= geometry(w)["x"]:
                fail(f"the caption of {name} is not left of it")
            rows[name] = {"edit": w, "caption": caption, "units": []}
    placed_in_row = {r["caption"].get("name") for r in rows.values() if r["caption"] is not None}
    for w in widgets:
        name = w.get("name")
        if w.get("class") != "TLabel" or text_property(w, "buddy") or name in results or name in placed_in_row:
            continue
        g = geometry(w)
        middle = g["y"] + g["height"] / 2
        before = [r for r in rows.values()
                  if geometry(r["edit"])["y"] <= middle <= geometry(r["edit"])["y"] + geometry(r["edit"])["height"]
                  and geometry(r["edit"])["x"] + geometry(r["edit"])["width"] <= g["x"]]
        if before:
            row = max(before, key=lambda r: geometry(r["edit"])["x"])
            row["units"].append(w)
            placed_in_row.add(name)

    def place(g, sized):
        # The size as custom properties, which only the stored layout's rules apply.
        style = f"left:{g['x']}px;top:{g['y']}px"
        if sized == "width":
            style += f";--width:{g['width']}px"
        elif sized == "both":
            style += f";--width:{g['width']}px;--height:{g['height']}px"
        return style

    def label(w, style=None, caption=False):
        name, g = w.get("name"), geometry(w)
        style = place(g, None) if style is None else style
        text = text_property(w, "text") or ""
        if caption and text.rstrip(" ") != text:
            # The blanks that end a caption take no place before its edit box.
            stripped = text.rstrip(" ")
            text = f'{html.escape(stripped)}<span class="Blanks">{html.escape(text[len(stripped):])}</span>'
        else:
            text = html.escape(text)
        buddy = text_property(w, "buddy")
        if buddy and kinds.get(buddy) == "TEdit":
            return f'<label id="{name}" class="TLabel" for="{buddy}" style="{style}">{text}</label>'
        return f'<span id="{name}" class="TLabel" style="{style}">{text}</span>'

    def edit(w, style):
        name = w.get("name")
        description = text_property(w, "accessibleDescription")
        described = f' aria-description="{attr(description)}"' if description else ""
        # Named by its caption without the blanks around it, which browsers trim
        # each by its own rules when they name an edit from its <label>.
        caption = captions.get(name)
        if caption:
            described = f' aria-label="{attr(caption)}"' + described
        return (f'<input id="{name}" class="TEdit" type="text" autocomplete="off" spellcheck="false"'
                f' style="{style}"{described}>')

    def row(r):
        # At the row's top left; each member as far down as stored, the edit box after
        # the place its caption is given, each unit as far right of the edit box as stored.
        members = ([r["caption"]] if r["caption"] is not None else []) + [r["edit"]] + r["units"]
        left = min(geometry(m)["x"] for m in members)
        top = min(geometry(m)["y"] for m in members)
        e = geometry(r["edit"])
        parts = []
        if r["caption"] is not None:
            c = geometry(r["caption"])
            parts.append(label(r["caption"], f"--dy:{c['y'] - top}px;--span:{e['x'] - c['x']}px", caption=True))
        parts.append(edit(r["edit"], f"--dy:{e['y'] - top}px;--dx:{e['x'] - left if r['caption'] is None else 0}px"
                                     f";--width:{e['width']}px"))
        end = e["x"] + e["width"]
        for unit in sorted(r["units"], key=lambda u: geometry(u)["x"]):
            u = geometry(unit)
            parts.append(label(unit, f"--dy:{u['y'] - top}px;--dx:{u['x'] - end}px"))
            end = u["x"] + u["width"]
        return f'<div class="Row" style="left:{left}px;top:{top}px">{"".join(parts)}</div>'

    lines = []
    region_written = False
    for w in widgets:
        name, kind = w.get("name"), w.get("class")
        if name in placed_in_row:
            continue
        if kind == "TLabel" and (name in lead_ins or name in results):
            if region_written:
                continue
            # The whole region at the place of its first label, read out as a whole
            # whenever a result changes.
            region = ['<div id="Results" role="status" aria-live="polite" aria-atomic="true">']
            for lead, result in lead_ins.items():
                region.append(f'  <div class="ResultLine">{label(by_name[lead])}{label(by_name[result])}</div>')
            region.append("</div>")
            lines.extend(region)
            region_written = True
        elif kind == "TLabel":
            lines.append(label(w))
        elif kind == "TEdit":
            lines.append(row(rows[name]))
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
    icons = "\n".join(f'<link rel="icon" type="image/png" sizes="{n}x{n}" href="icons/waterlevel-{n}.png">'
                      for n in PAGE_ICON_SIZES)
    # The style's own values first: the style is put into the page as it then is.
    for key, value in (("@CLIENT_WIDTH@", str(client["width"])), ("@CLIENT_HEIGHT@", str(client["height"]))):
        if key not in css:
            fail(f"the page's style has no {key}")
        css = css.replace(key, value)
    for key, value in (("@TITLE@", html.escape(title)), ("@DESCRIPTION@", attr(description)),
                       ("@THEME_COLOUR@", THEME_COLOUR),
                       ("@ICONS@", icons), ("@STYLE@", css), ("@SCRIPT@", script),
                       ("@CONTROLS@", "\n".join("  " + line for line in lines))):
        if key not in page:
            fail(f"the page template has no {key}")
        page = page.replace(key, value)
    with open(output, "w", encoding="utf-8") as f:
        f.write(page)

    # The web app: installed, it opens the page in a window of its own, in the
    # colours of the page's window (the system's button face).
    manifest = {
        "name": title,
        "short_name": short_name,
        "description": description,
        "lang": "ru",
        "dir": "ltr",
        "start_url": "waterlevel.html",
        "scope": "./",
        "display": "standalone",
        "theme_color": THEME_COLOUR,
        "background_color": THEME_COLOUR,
        "icons": [{"src": f"icons/waterlevel-{n}.png", "sizes": f"{n}x{n}", "type": "image/png", "purpose": "any"}
                  for n in ICON_SIZES],
    }
    with open(manifest_output, "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
