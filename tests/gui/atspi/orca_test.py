#!/usr/bin/python3
"""The window as a person hears it through Orca, the screen reader.

Usage: /usr/bin/python3 orca_test.py PROGRAM WAY   (it runs itself under a session bus of its own)

Starts a virtual X display with a window manager, a speech-dispatcher of the test's own
(its own socket, SPEECHD_ADDRESS) whose only output module appends every utterance to a
file, Orca with preferences in a scratch directory, and PROGRAM in ru_RU.UTF-8. Then
plays what a person does with the keyboard and the mouse and checks, step by step, what
reached the file: each step waits, with a deadline, for what it must hear, and checks
what it must not. Prints what was spoken at each step and "N passed, N failed" at the end.

Orca runs once per user on the whole machine (it refuses to start beside another one),
so the test runs alone (ctest's RESOURCE_LOCK orca) and ends every process it started,
Orca among them, by their ids. It never uses `orca --replace`, which would end every
Orca of the user.
"""

import gettext
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session import (Session, check, check_eq, fatal, finish, on_private_bus, require_tools,  # noqa: E402
                     role_name, russian_locale, start_display, xdotool)

CAPTION = "Уровень воды Ксарти Тилмарн"
# Each edit box in tab order: its caption and its unit.
FIELDS = [("Нач уровень", "м"), ("За 1 час поднимется на", "%"), ("Будет набираться", "ч"),
          ("За сколько часов превысит", "м")]
VALUES = ("1", "10", "5", "1,5")
BUTTON = "Выполнить расчеты"
SENTENCES = ("За 5 ч уровень составит 1,61 метров", "Через 5 ч уровень превысит 1,5 м")
MESSAGE = '"x" is an invalid float.'
# The whole scenario, well within ctest's time-out, so that a test that hears nothing
# more still ends everything it started and says what it heard.
BUDGET = 200
deadline = time.monotonic() + BUDGET


class Stop(Exception):
    """A step did not hear what it waited for: the steps after it would not mean anything."""


class NotPresented(Exception):
    """Orca, running, presented nothing of the program's window when it appeared."""

# The speech-dispatcher of the test: one output module, the test's own, which appends
# each utterance to a file, followed by a line break; it needs no sound card.
SPEECHD_CONF = """\
LogLevel 4
LogDir "{log}"
AudioOutputMethod "libao"
AddModule "file" "{module}" "file.conf"
DefaultModule "file"
LanguageDefaultModule "ru" "file"
LanguageDefaultModule "en" "file"
DefaultLanguage "ru"
"""
MODULE_CONF = """\
SpokenFile "{spoken}"
"""
MODULE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "speech_to_file.py")


class Transcript:
    """What reached the spoken file: the utterances since a mark."""

    def __init__(self, path):
        self.path = path
        self.start = 0

    def lines(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def mark(self):
        self.start = len(self.lines())

    def since_mark(self):
        return self.lines()[self.start:]

    def text(self):
        return "\n".join(self.since_mark())

    def settle(self, quiet=0.5, seconds=10):
        """Waits until nothing more has been spoken for `quiet` seconds (at most `seconds`),
        so that a check of what was not said sees the whole of a step."""
        end = min(time.monotonic() + seconds, deadline)
        count, since = len(self.lines()), time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.05)
            now = len(self.lines())
            if now != count:
                count, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return

    def wait_for(self, *parts, seconds=30):
        """Waits until every part has been spoken since the mark; answers whether it was."""
        end = min(time.monotonic() + seconds, deadline)
        while True:
            spoken = self.text()
            if all(p in spoken for p in parts):
                return True
            if time.monotonic() >= end:
                return False
            time.sleep(0.05)


def speech_dispatcher(session, env):
    conf = os.path.join(session.tmp, "speechd")
    os.makedirs(os.path.join(conf, "modules"))
    log = os.path.join(session.tmp, "speechd-log")
    os.makedirs(log)
    spoken = os.path.join(session.tmp, "spoken.txt")
    with open(os.path.join(conf, "speechd.conf"), "w") as f:
        f.write(SPEECHD_CONF.format(log=log, module=MODULE))
    with open(os.path.join(conf, "modules", "file.conf"), "w") as f:
        f.write(MODULE_CONF.format(spoken=spoken))
    socket = os.path.join(session.tmp, "speechd.sock")
    session.spawn(["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", conf,
                   "--communication-method", "unix_socket", "--socket-path", socket,
                   "--log-dir", log, "--pid-file", os.path.join(session.tmp, "speechd.pid")],
                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Its very first start on a freshly installed system has taken over half a minute.
    end = time.monotonic() + 90
    while not os.path.exists(socket):
        if time.monotonic() >= end:
            fatal("speech-dispatcher did not open its socket")
        time.sleep(0.05)
    return "unix_socket:" + socket, spoken


def other_orca():
    """The ids of Orca processes already running (not started by this test) on this
    system: an Orca of another root directory (a chroot on the same machine) is another
    system's, with its own session."""
    r = subprocess.run(["pgrep", "-x", "orca"], stdout=subprocess.PIPE, text=True)

    def root(pid):
        try:
            found = os.stat("/proc/%s/root/" % pid)
            return found.st_ino, found.st_dev
        except OSError:
            return None
    ours = root("self")
    return [pid for pid in r.stdout.split() if root(pid) == ours]


def main():
    on_private_bus()
    if len(sys.argv) != 3 or sys.argv[2] not in ("event", "notification"):
        fatal("usage: orca_test.py PROGRAM event|notification")
    program = sys.argv[1]
    require_tools("Xvfb", "openbox", "xdotool", "xprop", "localedef", "orca", "speech-dispatcher", "pgrep")
    running = other_orca()
    if running:
        fatal("an Orca of this user is running already (%s); it allows no second one" % " ".join(running))

    # On a loaded machine, Orca and the accessibility bridge of a program that has just
    # started may miss each other, and Orca presents nothing of the window: that start is
    # said and made once more, from a new display, bus clients, speech server and Orca.
    for last in (False, True):
        try:
            run_session(program, last)
            break
        except NotPresented:
            print("--- Orca presented nothing of the window when it appeared: everything is started "
                  "once more", flush=True)
    check_eq(other_orca(), [], "no Orca left running")
    finish()


def run_session(program, last):
    """Everything started, the scenario played, everything ended. Raises NotPresented
    (unless `last`) when Orca presents nothing of the window at its start."""
    session = Session("wl-orca-")
    try:
        display = start_display(session)
        home = os.path.join(session.tmp, "home")
        for d in ("", ".config", ".local/share", ".cache", "run", "orca"):
            os.makedirs(os.path.join(home, d), exist_ok=True)
        os.chmod(os.path.join(home, "run"), 0o700)
        # libao, which the audio output is set to, writes to no device.
        with open(os.path.join(home, ".libao"), "w") as f:
            f.write("default_driver=null\n")
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_RUNTIME_DIR=os.path.join(home, "run"), GSETTINGS_BACKEND="memory",
                   LOCPATH=russian_locale(session), LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8",
                   LANGUAGE="ru")
        env.pop("WAYLAND_DISPLAY", None)
        address, spoken = speech_dispatcher(session, env)
        env["SPEECHD_ADDRESS"] = address
        transcript = Transcript(spoken)

        orca_log = open(os.path.join(session.tmp, "orca.log"), "w+")
        orca = session.spawn(["orca", "--user-prefs", os.path.join(home, "orca")],
                             env=env, stdout=orca_log, stderr=subprocess.STDOUT)
        # Orca greets once it speaks.
        if not wait_until(lambda: transcript.lines() or orca.poll() is not None, 60) or not transcript.lines():
            orca_log.seek(0)
            fatal("Orca said nothing within a minute (its output:\n%s)" % orca_log.read())
        step("Orca started", transcript)

        prog_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        log = open(os.path.join(session.tmp, "program.log"), "w+")
        transcript.mark()
        prog = session.spawn([program], env=prog_env, stdout=log, stderr=subprocess.STDOUT)
        try:
            code = run_scenario(prog, prog_env, transcript, last)
            log.seek(0)
            check_eq(code, 0, "exit code after Cancel (program output:\n%s)" % log.read())
            check(orca.poll() is None, "Orca is still running at the end")
        except Stop as stop:
            print("--- stopped at: %s" % stop, flush=True)
            if orca.poll() is None:
                # Orca's fault handler says where it stands.
                orca.send_signal(signal.SIGABRT)
                try:
                    orca.wait(10)
                except subprocess.TimeoutExpired:
                    pass
            log.seek(0)
            orca_log.seek(0)
            print("--- the program's output:\n%s\n--- Orca's output:\n%s" % (log.read(), orca_log.read()[-20000:]),
                  flush=True)
            where_the_program_stands(prog, env)
            print_logs(os.path.join(session.tmp, "speechd-log"))
        except NotPresented:
            where_the_program_stands(prog, env)
            raise
    finally:
        session.close()


def where_the_program_stands(prog, env):
    windows = subprocess.run(["xdotool", "search", "--name", CAPTION], env=env, stdout=subprocess.PIPE,
                             text=True, timeout=30).stdout.split()
    print("--- the program is %s; its window is %s" % (
        "running" if prog.poll() is None else "gone (%s)" % prog.returncode,
        "on the display" if windows else "not on the display"), flush=True)


def print_logs(folder):
    """The ends of speech-dispatcher's logs."""
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), errors="replace") as f:
            print("--- %s:\n%s" % (name, "".join(f.readlines()[-40:])), flush=True)


def wait_until(condition, seconds):
    end = min(time.monotonic() + seconds, deadline)
    while not condition():
        if time.monotonic() >= end:
            return False
        time.sleep(0.05)
    return True


def step(what, transcript):
    print("--- %s:" % what, flush=True)
    for line in transcript.since_mark():
        print("    " + line, flush=True)


def key(env, transcript, name):
    transcript.mark()
    xdotool(env, "key", "--clearmodifiers", name)


def window_id(env):
    r = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", CAPTION], env=env,
                       stdout=subprocess.PIPE, text=True, timeout=30)
    ids = r.stdout.split()
    if not ids:
        fatal("the window is not on the display")
    return ids[0]


def pixels(env, wid):
    """The window's pixels as they are on the screen."""
    return subprocess.run(["import", "-window", wid, "rgb:-"], env=env, check=True, timeout=60,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout


def role(name):
    """A role as Orca speaks it: the AT-SPI library's own name of it, translated."""
    return gettext.translation("at-spi2-core", languages=["ru"], fallback=True).gettext(role_name(name))


def expect(transcript, what, parts, seconds=30):
    """Waits for every part to be spoken; prints what was heard; answers the text."""
    heard = transcript.wait_for(*parts, seconds=seconds)
    step(what, transcript)
    if not check(heard, what + ": %r spoken" % (parts,), "heard %r" % transcript.text()):
        raise Stop(what)
    return transcript.text()


def once(transcript, what, parts):
    """After the step has been heard out: each part was spoken exactly once."""
    transcript.settle()
    text = transcript.text()
    for part in parts:
        check_eq(text.count(part), 1, "%s: %r spoken once in %r" % (what, part, text))


def run_scenario(prog, env, transcript, last):
    edit, button = role("text"), BUTTON + " " + role("push button")
    # The window appears with the focus in the first edit box. Each box is read by its
    # caption, as the label shows it without its trailing blank, and its unit.
    start = (CAPTION + " " + role("frame"), FIELDS[0][0] + " " + edit, FIELDS[0][1])
    if not last and not transcript.wait_for(*start, seconds=60) and not transcript.text():
        step("the window", transcript)
        raise NotPresented()
    expect(transcript, "the window", start, seconds=60)
    wid = window_id(env)
    # Tab through every control and round to the first box again.
    for caption, unit in FIELDS[1:]:
        key(env, transcript, "Tab")
        expect(transcript, "Tab to " + caption, (caption + " " + edit, unit))
    key(env, transcript, "Tab")
    expect(transcript, "Tab to the button", (button,))
    key(env, transcript, "Tab")
    expect(transcript, "Tab round to the first box", (FIELDS[0][0] + " " + edit,))

    # The four values, with Tab between them, and Tab to the button.
    for i, value in enumerate(VALUES):
        transcript.mark()
        xdotool(env, "type", "--delay", "20", value)
        expect(transcript, "typed %r" % value, tuple(value.replace(",", "")))
        key(env, transcript, "Tab")
        expect(transcript, "Tab after %r" % value, (FIELDS[i + 1][0],) if i + 1 < len(FIELDS) else (button,))

    # A click with the mouse, then Space and Enter on the button: each is answered by both
    # sentences, also when they stay the same, and nothing on the screen changes for it.
    transcript.mark()
    xdotool(env, "mousemove", "--window", wid, "190", "160", "click", "1")
    expect(transcript, "a click on the button", SENTENCES)
    once(transcript, "a click on the button", SENTENCES)
    shown = pixels(env, wid)
    for name in ("space", "Return"):
        key(env, transcript, name)
        expect(transcript, name + " on the button", SENTENCES)
        once(transcript, name + " on the button", SENTENCES)
        check(pixels(env, wid) == shown, name + " on the button: the window looks exactly as before")

    # Flat review, line by line from the button down: each result line is read once, as
    # the window shows it, and the announcement, which is not on the screen, is no line.
    for i, sentence in enumerate(SENTENCES):
        key(env, transcript, "KP_Page_Up")
        expect(transcript, "flat review, line %d" % (i + 2), (sentence,))
        transcript.settle()
        check_eq(transcript.since_mark(), [sentence], "flat review, line %d: the line alone" % (i + 2))
    key(env, transcript, "KP_Page_Up")
    transcript.settle()
    step("flat review, past the last line", transcript)
    check(not any(s in transcript.text() for s in SENTENCES), "flat review: no line after the results",
          transcript.text())

    # A failing click: the first box holds no number. The box is read with its message
    # once, then its focused button.
    key(env, transcript, "Tab")
    expect(transcript, "Tab round to the first box", (FIELDS[0][0] + " " + edit,))
    transcript.mark()
    xdotool(env, "type", "x")
    expect(transcript, "typed x", ("x",))
    key(env, transcript, "shift+Tab")
    expect(transcript, "Shift+Tab to the button", (button,))
    key(env, transcript, "space")
    expect(transcript, "the error box", (role("alert") + " waterlevel", MESSAGE, "OK " + role("push button")))
    once(transcript, "the error box", (MESSAGE,))
    check(not any(s in transcript.text() for s in SENTENCES), "a failing click announces no result")
    # OK: back in the window, on the button.
    key(env, transcript, "Return")
    expect(transcript, "OK", (CAPTION, button))

    # Once more, answered by Escape: Cancel, and the program ends.
    key(env, transcript, "space")
    expect(transcript, "the error box again", (MESSAGE, "OK " + role("push button")))
    key(env, transcript, "Escape")
    try:
        code = prog.wait(30)
    except subprocess.TimeoutExpired:
        code = None
    step("Escape", transcript)
    return code


if __name__ == "__main__":
    main()
