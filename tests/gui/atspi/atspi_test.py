#!/usr/bin/python3
"""The window as a screen reader meets it, through the real accessibility bus (AT-SPI).

Usage: /usr/bin/python3 atspi_test.py PROGRAM WAY   (it runs itself under a session bus of its own)

Starts a virtual X display with a window manager and PROGRAM on it with Qt's AT-SPI
bridge on, then reads the accessible tree as Orca does: roles, names, descriptions and
relations in reading order. A click with the mouse (xdotool) must be answered by name
events of both result sentences and by an announcement of both, also when a second click
leaves them as they were. WAY is how the program's Qt announces: "event" (Qt 6.8 and
later: an announcement event of the window, the tree unchanged) or "notification" (a
notification of both, last in the window, shown anew). A failing click must bring up an
alert that carries the whole message, announce nothing and leave the results alone.
Prints the tree at each step and "N passed, N failed" at the end.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session import (Session, check, check_eq, fatal, finish, on_private_bus, require_tools,  # noqa: E402
                     role_name, russian_locale, start_display, xdotool)

CAPTION = "Уровень воды Ксарти Тилмарн"
# Roles are compared by the names of the AT-SPI library in use: a push button is "push
# button" in older ones (Debian 12's), "button" in newer ones (Debian 13's).
PUSH_BUTTON = role_name("push button")

# The window's children in reading order: (role, name, description). Captions are read
# without the blanks that place them; the lead-ins "За" and "Через " are read within the
# result sentences they start.
TREE_AT_START = [
    ("label", "Нач уровень", ""),
    ("text", "Нач уровень", "м"),
    ("label", "м", ""),
    ("label", "За 1 час поднимется на", ""),
    ("text", "За 1 час поднимется на", "%"),
    ("label", "%", ""),
    ("label", "Будет набираться", ""),
    ("text", "Будет набираться", "ч"),
    ("label", "ч", ""),
    ("label", "За сколько часов превысит", ""),
    ("text", "За сколько часов превысит", "м"),
    ("label", "м", ""),
    (PUSH_BUTTON, "Выполнить расчеты", ""),
    ("label", "За неизвестно", ""),
    ("label", "Через неизвестно", ""),
]
# (caption, captioned) by index in the tree: labelled-by and label-for both ways.
CAPTIONS = [(0, 1), (3, 4), (6, 7), (9, 10)]
LEVEL, THRESHOLD = 13, 14  # the two result sentences
SENTENCES = ("За 5 ч уровень составит 1,61 метров", "Через 5 ч уровень превысит 1,5 м")
# After a click, the notification that announces both, last among the children.
ANNOUNCEMENT = ("notification", "\n".join(SENTENCES), "")
BOX_TAIL = "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program."

def main():
    on_private_bus()
    if len(sys.argv) != 3 or sys.argv[2] not in ("event", "notification"):
        fatal("usage: atspi_test.py PROGRAM event|notification")
    program, way = sys.argv[1], sys.argv[2]
    require_tools("Xvfb", "openbox", "xdotool", "xprop", "localedef")
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import GLib
        import pyatspi
    except (ImportError, ValueError) as e:
        fatal("pyatspi is not installed (package python3-pyatspi): %s" % e)

    session = Session("wl-atspi-")
    try:
        display = start_display(session)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   LOCPATH=russian_locale(session), LC_ALL="ru_RU.UTF-8")
        env.pop("WAYLAND_DISPLAY", None)
        log = open(os.path.join(session.tmp, "program.log"), "w+")
        prog = session.spawn([program], env=env, stdout=log, stderr=subprocess.STDOUT)
        run_scenario(pyatspi, GLib, prog, env, way)
        # Closed as the user closes it: the program ends normally.
        xdotool(env, "key", "--clearmodifiers", "alt+F4")
        try:
            code = prog.wait(20)
        except subprocess.TimeoutExpired:
            code = None
        log.seek(0)
        check_eq(code, 0, "exit code after closing the window (program output:\n%s)" % log.read())
    finally:
        session.close()
    finish()


class Events:
    """The events of one program, recorded while the main loop is pumped."""

    def __init__(self, pyatspi, GLib, pid):
        self.pyatspi, self.GLib, self.pid = pyatspi, GLib, pid
        self.seen = []
        self.kinds = ("object:property-change:accessible-name", "object:state-changed:showing",
                      "window:activate", "object:announcement")
        pyatspi.Registry.registerEventListener(self.on_event, *self.kinds)

    def on_event(self, event):
        try:
            source = event.source
            if source.get_process_id() != self.pid:
                return
            parent = source.parent
            # For a name event, the name it carries (which a screen reader speaks).
            carried = event.any_data if isinstance(event.any_data, str) else source.name
            self.seen.append((event.type, source.getRoleName(), carried,
                              parent.getRoleName() if parent is not None else "", event.detail1))
        except Exception:  # an object gone meanwhile
            pass

    def pump(self, seconds, until=lambda: False):
        context = self.GLib.MainContext.default()
        end = time.monotonic() + seconds
        while time.monotonic() < end and not until():
            while context.iteration(False):
                pass
            time.sleep(0.01)

    def names_in_window(self):
        """The names that the labels of the main window announced."""
        return [name for (kind, role, name, parent, _) in self.seen
                if kind.startswith("object:property-change:accessible-name") and role == "label"
                and parent == "frame"]

    def announced(self):
        """The names of the notifications that were shown, and the texts announced."""
        return [name for (kind, role, name, _, shown) in self.seen
                if (kind.startswith("object:state-changed:showing") and role == "notification" and shown)
                or kind == "object:announcement"]

    def announcers(self):
        """Who announced: (event, role) of each announcement."""
        return [(kind.split(":")[1], role) for (kind, role, _, _, shown) in self.seen
                if (kind.startswith("object:state-changed:showing") and role == "notification" and shown)
                or kind == "object:announcement"]

    def close(self):
        self.pyatspi.Registry.deregisterEventListener(self.on_event, *self.kinds)


def find_app(pyatspi, pid, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                pass
        time.sleep(0.1)
    return None


def describe(acc, depth=0, lines=None):
    """The tree as a screen reader receives it, one object a line."""
    lines = [] if lines is None else lines
    text = "%s%s %r" % ("  " * depth, acc.getRoleName(), acc.name)
    if acc.description:
        text += " description=%r" % acc.description[:120]
    for rel in acc.getRelationSet():
        kind = str(rel.getRelationType()).split("RELATION_")[-1].split(" ")[0].lower()
        text += " %s=%r" % (kind, [rel.getTarget(j).name for j in range(rel.getNTargets())])
    lines.append(text)
    for i in range(acc.childCount):
        describe(acc.getChildAtIndex(i), depth + 1, lines)
    return lines


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def related(pyatspi, acc, relation):
    for rel in acc.getRelationSet():
        if rel.getRelationType() == relation:
            return [rel.getTarget(j) for j in range(rel.getNTargets())]
    return []


def has_state(pyatspi, acc, state):
    return acc.getState().contains(state)


def click_on(env, acc, pyatspi):
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool(env, "mousemove", str(x + w // 2), str(y + h // 2), "click", "1")


def run_scenario(pyatspi, GLib, prog, env, way):
    app = find_app(pyatspi, prog.pid)
    if app is None:
        fatal("the program did not appear on the accessibility bus")
    windows = children(app)
    check_eq([(w.getRoleName(), w.name) for w in windows], [("frame", CAPTION)], "the one window")
    window = windows[0]
    print("--- the tree at the start\n" + "\n".join(describe(app)), flush=True)
    controls = children(window)
    check_eq([(c.getRoleName(), c.name, c.description) for c in controls], TREE_AT_START,
             "roles, names and descriptions in reading order")
    if len(controls) != len(TREE_AT_START):
        fatal("the window's children are not those expected")
    for i, c in enumerate(controls):
        check_eq(c.getIndexInParent(), i, "index in parent of %r" % c.name)
    for caption, captioned in CAPTIONS:
        what = "%r labels %r" % (controls[caption].name, controls[captioned].name)
        check_eq(related(pyatspi, controls[captioned], pyatspi.RELATION_LABELLED_BY), [controls[caption]],
                 "labelled-by: " + what)
        check_eq(related(pyatspi, controls[caption], pyatspi.RELATION_LABEL_FOR), [controls[captioned]],
                 "label-for: " + what)
    for result in (LEVEL, THRESHOLD):
        check_eq(related(pyatspi, controls[result], pyatspi.RELATION_LABELLED_BY), [],
                 "the result %r is labelled by no lead-in of its own" % controls[result].name)
    edits = [c for c in controls if c.getRoleName() == "text"]
    button = controls[12]
    check(has_state(pyatspi, edits[0], pyatspi.STATE_FOCUSED), "the first edit box has the focus")
    for e in edits:
        check(has_state(pyatspi, e, pyatspi.STATE_EDITABLE), "edit box %r is editable" % e.name)

    events = Events(pyatspi, GLib, prog.pid)
    events.pump(1.0)  # the program learns of the listeners
    # Typed keys go where the window manager put the focus: into the window once it is active.
    events.pump(10, until=lambda: has_state(pyatspi, window, pyatspi.STATE_ACTIVE))
    check(has_state(pyatspi, window, pyatspi.STATE_ACTIVE), "the window is active")
    # The four values, typed from the first box on with Tab between them.
    for i, value in enumerate(("1", "10", "5", "1,5")):
        if i:
            xdotool(env, "key", "Tab")
        xdotool(env, "type", "--delay", "10", value)
    events.pump(5, until=lambda: edits[3].queryText().getText(0, -1) == "1,5")
    check_eq([e.queryText().getText(0, -1) for e in edits], ["1", "10", "5", "1,5"], "the typed values")

    for attempt in ("first click", "second click, same texts"):
        events.seen.clear()
        click_on(env, button, pyatspi)
        events.pump(5, until=lambda: set(SENTENCES) <= set(events.names_in_window()) and events.announced())
        heard = events.names_in_window()
        check(set(SENTENCES) <= set(heard), attempt + ": a name event for each result sentence",
              "heard %r" % heard)
        check(set(heard) <= set(SENTENCES), attempt + ": no event with a sentence of before", "heard %r" % heard)
        check_eq([controls[LEVEL].name, controls[THRESHOLD].name], list(SENTENCES),
                 attempt + ": the result sentences")
        check_eq(events.announced(), [ANNOUNCEMENT[1]], attempt + ": both are announced once")
        if way == "notification":
            check_eq(events.announcers(), [("state-changed", "notification")],
                     attempt + ": announced by the notification shown anew")
            last = children(window)[-1]
            check_eq((last.getRoleName(), last.name, last.description), ANNOUNCEMENT,
                     attempt + ": the notification, last in the window")
            x, y, w, h = last.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            check_eq((w, h), (0, 0), attempt + ": the notification takes no room on the screen")
        else:
            check_eq(events.announcers(), [("announcement", "frame")], attempt + ": announced by the window")
            check_eq([(c.getRoleName(), c.name) for c in children(window)],
                     [(role, name) for (role, name, _) in TREE_AT_START[:LEVEL]] +
                     [("label", SENTENCES[0]), ("label", SENTENCES[1])],
                     attempt + ": the window holds its controls alone")
        if attempt == "first click":
            print("--- the window after a click\n" + "\n".join(describe(window)), flush=True)

    # A failing click: the first value is no number.
    click_on(env, edits[0], pyatspi)  # selects the whole text
    xdotool(env, "type", "x")
    events.pump(5, until=lambda: edits[0].queryText().getText(0, -1) == "x")
    events.seen.clear()
    click_on(env, button, pyatspi)

    def box_shown():
        return any(role == "alert" and kind in ("object:state-changed:showing", "window:activate")
                   for (kind, role, _, _, _) in events.seen)
    events.pump(10, until=box_shown)
    check(box_shown(), "the error box is announced as an alert", "events %r" % events.seen)
    alerts = [w for w in children(app) if w.getRoleName() == "alert"]
    if not check_eq(len(alerts), 1, "one alert among the program's windows"):
        return
    box = alerts[0]
    print("--- the error box\n" + "\n".join(describe(box)), flush=True)
    message = '"x" is an invalid float.' + BOX_TAIL
    check_eq(box.name, "waterlevel", "the alert's name is the application title")
    check_eq(box.description, "", "the alert has no description: its label holds the message, read once")
    parts = {(c.getRoleName(), c.name) for c in children(box)}
    for part in (("image", "Error"), ("label", message), (PUSH_BUTTON, "OK"), (PUSH_BUTTON, "Cancel")):
        check(part in parts, "the alert holds %r" % (part,), "it holds %r" % sorted(parts))
    ok = [c for c in children(box) if c.name == "OK"]
    if ok:
        check_eq(ok[0].queryAction().getKeyBinding(0), "Alt+O", "OK keeps its shortcut")
    check_eq(events.names_in_window(), [], "a failed click announces no result")
    check_eq(events.announced(), [], "a failed click announces nothing")

    xdotool(env, "key", "Return")  # OK
    events.pump(10, until=lambda: not any(w.getRoleName() == "alert" for w in children(app)))
    check_eq([w.getRoleName() for w in children(app)], ["frame"], "the box is gone after OK")
    check_eq([controls[LEVEL].name, controls[THRESHOLD].name], list(SENTENCES),
             "the failed click left the results as they were")
    events.close()


if __name__ == "__main__":
    main()
