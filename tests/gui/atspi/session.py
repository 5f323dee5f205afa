"""What the tests over the accessibility bus share: their checks and closing line, a
virtual X display with a window manager, and a ru_RU.UTF-8 locale of their own.

Every process a session starts leads a process group of its own, and closing the
session ends each group, so that nothing a test started (a speech module, a helper of
a window manager) outlives it; a test that is killed takes them with it (the parent's
death signal, set by util-linux's setpriv)."""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

passed = 0
failed = 0

PRIVATE_BUS = "WATERLEVEL_TEST_PRIVATE_BUS"


def on_private_bus():
    """Runs this script again, and exits with its exit code, under a session bus of its own
    (dbus-run-session) with a runtime directory of its own. The accessibility bus that the
    session bus starts puts its socket there; without one it is the same path for every
    session of the user on the machine (~/.cache/at-spi/bus), so that a test's program and
    screen reader could meet the bus of another test that runs at the same time.
    In the script run again, nothing: it dies with the run that started it."""
    if os.environ.get(PRIVATE_BUS) == "1":
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
        return
    require_tools("dbus-run-session")
    runtime = tempfile.mkdtemp(prefix="wl-bus-")
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, **{PRIVATE_BUS: "1"})
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        code = subprocess.call(["setpriv", "--pdeathsig", "KILL", "--", "dbus-run-session", "--",
                                sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:], env=env)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    sys.exit(code)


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


def finish():
    print("%d passed, %d failed" % (passed, failed), flush=True)
    sys.exit(1 if failed else 0)


def fatal(message):
    print("FATAL: " + message, flush=True)
    print("%d passed, %d failed" % (passed, failed + 1), flush=True)
    sys.exit(1)


def require_tools(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            fatal(tool + " is not installed (scripts/install-deps.sh test)")


class Session:
    """The processes of one test, ended in reverse order, and its scratch directory."""

    def __init__(self, prefix):
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix=prefix)

    def spawn(self, argv, env=None, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        # Killed with the test, should the test be killed (as ctest does at its time-out)
        # before it could end them itself.
        p = subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "--"] + list(argv), env=env,
                             start_new_session=True, **kw)
        self.procs.append(p)
        return p

    @staticmethod
    def end(p, seconds=5):
        """Ends `p` and everything in its process group."""
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(p.pid, sig)
            except ProcessLookupError:
                pass
            try:
                p.wait(seconds)
                break
            except subprocess.TimeoutExpired:
                continue
        # The group's other members, once its leader is gone.
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def close(self):
        for p in reversed(self.procs):
            self.end(p)
        shutil.rmtree(self.tmp, ignore_errors=True)


def start_display(session):
    """Xvfb and openbox; returns the display's name."""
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
    # openbox has taken the screen once it names its check window on the root window; a
    # window mapped before that would be taken over later, in the middle of the test.
    end = time.monotonic() + 20
    while True:
        probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if "window id" in probe.stdout:
            break
        if time.monotonic() > end:
            fatal("openbox did not start")
        time.sleep(0.05)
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


def xdotool(env, *args):
    subprocess.run(["xdotool"] + list(args), env=env, check=True, timeout=30)


def role_name(name):
    """The name that the AT-SPI library in use gives the role called `name` (its older
    name, as in "push button", which newer libraries call "button")."""
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        return Atspi.role_get_name(getattr(Atspi.Role, name.upper().replace(" ", "_")))
    except (ImportError, ValueError, AttributeError):
        return name
