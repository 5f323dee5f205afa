#!/usr/bin/python3
"""The window as a screen reader meets it, through the real accessibility bus (AT-SPI).

Usage: dbus-run-session -- /usr/bin/python3 atspi_test.py PROGRAM

Starts a virtual X display with a window manager and PROGRAM on it with Qt's AT-SPI
bridge on, then reads the accessible tree as Orca does: roles, names, descriptions and
relations in reading order. A click with the mouse (xdotool) must be answered by name
events of both result sentences, also when a second click leaves them as they were; a
failing click must bring up an alert that carries the whole message and leaves the
results alone. Prints the tree at each step and "N passed, N failed" at the end.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CAPTION = "Уровень воды Ксарти Тилмарн"

# The window's children in reading order: (role, name, description).
TREE_AT_START = [
    ("label", "Нач уровень", ""),
    ("text", "Нач уровень", "м"),
    ("label", "м", ""),
    ("label", "За 1 час поднимется на ", ""),
    ("text", "За 1 час поднимется на", "%"),
    ("label", "%", ""),
    ("label", "Будет набираться ", ""),
    ("text", "Будет набираться", "ч"),
    ("label", "ч", ""),
    ("label", "За сколько часов превысит", ""),
    ("text", "За сколько часов превысит", "м"),
    ("label", "м", ""),
    ("push button", "Выполнить расчеты", ""),
    ("label", "За", ""),
    ("label", "За неизвестно", ""),
    ("label", "Через ", ""),
    ("label", "Через неизвестно", ""),
]
# (caption, captioned) by index in the tree: labelled-by and label-for both ways.
CAPTIONS = [(0, 1), (3, 4), (6, 7), (9, 10), (13, 14), (15, 16)]
LEVEL, THRESHOLD = 14, 16  # the two result sentences
SENTENCES = ("За 5 ч уровень составит 1,61 метров", "Через 5 ч уровень превысит 1,5 м")
BOX_TAIL = "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program."

passed = 0
failed = 0


def check(ok, what, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAILED: %s%s" % (what, ("\n  " + detail) if detail else ""), flush=True)
    return ok


def check_eq(actual, expected, what):
    return check(actual == expected, what, "expected %r\n  actual   %r" % (expected, actual))


def fatal(message):
    print("FATAL: " + message, flush=True)
    print("%d passed, %d failed" % (passed, failed + 1), flush=True)
    sys.exit(1)


class Session:
    """Xvfb, openbox and the program, ended in reverse order."""

    def __init__(self):
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="wl-atspi-")

    def spawn(self, argv, env=None, **kw):
        p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, **kw)
        self.procs.append(p)
        return p

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


def start_display(session):
    r, w = os.pipe()
    # -noreset: the server would start afresh whenever its last client leaves (the xprop
    # below), and refuse the window manager connecting meanwhile.
    session.spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
                  pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    with os.fdopen(r, "rb") as pipe:
        while not number.endswith(b"\n"):
            c = pipe.read(1)
            if not c:
                break
            number += c
    if not number.strip():
        fatal("Xvfb did not start")
    display = ":" + number.decode().strip()
    env = dict(os.environ, DISPLAY=display)
    session.spawn(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Openbox names its check window on the root window once it manages the screen; a
    # window mapped before that would be taken over later, in the middle of the test.
    end = time.monotonic() + 20
    while "window id" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                            text=True).stdout:
        if time.monotonic() > end:
            fatal("openbox did not start")
        time.sleep(0.02)
    return display


def russian_locale(session):
    """A ru_RU.UTF-8 locale of the test's own (the decimal comma), as LOCPATH."""
    path = os.path.join(session.tmp, "locales")
    os.makedirs(path)
    subprocess.run(["localedef", "-i", "ru_RU", "-f", "UTF-8", os.path.join(path, "ru_RU.UTF-8")],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(os.path.join(path, "ru_RU.UTF-8", "LC_NUMERIC")):
        fatal("localedef could not generate ru_RU.UTF-8 (package locales)")
    return path


def main():
    if len(sys.argv) != 2:
        fatal("usage: atspi_test.py PROGRAM")
    program = sys.argv[1]
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        fatal("no session bus: run under dbus-run-session")
    for tool in ("Xvfb", "openbox", "xdotool", "localedef"):
        if shutil.which(tool) is None:
            fatal(tool + " is not installed (scripts/install-deps.sh test)")
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import GLib
        import pyatspi
    except (ImportError, ValueError) as e:
        fatal("pyatspi is not installed (package python3-pyatspi): %s" % e)

    session = Session()
    try:
        display = start_display(session)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   LOCPATH=russian_locale(session), LC_ALL="ru_RU.UTF-8")
        env.pop("WAYLAND_DISPLAY", None)
        log = open(os.path.join(session.tmp, "program.log"), "w+")
        prog = session.spawn([program], env=env, stdout=log, stderr=subprocess.STDOUT)
        run_scenario(pyatspi, GLib, prog, env)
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
    print("%d passed, %d failed" % (passed, failed), flush=True)
    sys.exit(1 if failed else 0)


def xdotool(env, *args):
    subprocess.run(["xdotool"] + list(args), env=env, check=True)


class Events:
    """The events of one program, recorded while the main loop is pumped."""

    def __init__(self, pyatspi, GLib, pid):
        self.pyatspi, self.GLib, self.pid = pyatspi, GLib, pid
        self.seen = []
        self.kinds = ("object:property-change:accessible-name", "object:state-changed:showing",
                      "window:activate")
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
                              parent.getRoleName() if parent is not None else ""))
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
        return [name for (kind, role, name, parent) in self.seen
                if kind.startswith("object:property-change:accessible-name") and role == "label"
                and parent == "frame"]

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


def run_scenario(pyatspi, GLib, prog, env):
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
        events.pump(5, until=lambda: set(SENTENCES) <= set(events.names_in_window()))
        heard = events.names_in_window()
        check(set(SENTENCES) <= set(heard), attempt + ": a name event for each result sentence",
              "heard %r" % heard)
        check(set(heard) <= set(SENTENCES), attempt + ": no event with a sentence of before", "heard %r" % heard)
        check_eq([controls[LEVEL].name, controls[THRESHOLD].name], list(SENTENCES),
                 attempt + ": the result sentences")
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
                   for (kind, role, _, _) in events.seen)
    events.pump(10, until=box_shown)
    check(box_shown(), "the error box is announced as an alert", "events %r" % events.seen)
    alerts = [w for w in children(app) if w.getRoleName() == "alert"]
    if not check_eq(len(alerts), 1, "one alert among the program's windows"):
        return
    box = alerts[0]
    print("--- the error box\n" + "\n".join(describe(box)), flush=True)
    message = '"x" is an invalid float.' + BOX_TAIL
    check_eq(box.name, "waterlevel", "the alert's name is the application title")
    check_eq(box.description, message, "the alert's description is the whole message")
    parts = {(c.getRoleName(), c.name) for c in children(box)}
    for part in (("image", "Error"), ("label", message), ("push button", "OK"), ("push button", "Cancel")):
        check(part in parts, "the alert holds %r" % (part,), "it holds %r" % sorted(parts))
    ok = [c for c in children(box) if c.name == "OK"]
    if ok:
        check_eq(ok[0].queryAction().getKeyBinding(0), "Alt+O", "OK keeps its shortcut")
    check_eq(events.names_in_window(), [], "a failed click announces no result")

    xdotool(env, "key", "Return")  # OK
    events.pump(10, until=lambda: not any(w.getRoleName() == "alert" for w in children(app)))
    check_eq([w.getRoleName() for w in children(app)], ["frame"], "the box is gone after OK")
    check_eq([controls[LEVEL].name, controls[THRESHOLD].name], list(SENTENCES),
             "the failed click left the results as they were")
    events.close()


if __name__ == "__main__":
    main()
