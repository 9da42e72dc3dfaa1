"""The real window through AT-SPI, the interface screen readers use: names and
roles of the controls, the memo's text after a run, and the status changes a
screen reader hears during a run.  Runs inside a D-Bus session
with the X server in DISPLAY:  atspi_check.py PROGRAM EXPECTED_TEXT_FILE"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program, expected_file = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def find_app(name):
    for _ in range(200):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        time.sleep(0.05)
    return None


def descendants(acc):
    stack = [acc]
    while stack:
        node = stack.pop()
        yield node
        stack.extend(child for child in node if child is not None)


def find(root, role, name=None):
    for node in descendants(root):
        if node.getRoleName() == role and (name is None or node.name == name):
            return node
    return None


def run_loop_until(done, seconds):
    """Dispatches events until done() holds or the time is over."""
    deadline = time.monotonic() + seconds

    def poll():
        if done() or time.monotonic() > deadline:
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(20, poll)
    pyatspi.Registry.start()


env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
process = subprocess.Popen([program], env=env)
try:
    app = find_app("MachinPi")
    check(app is not None, "the program is on the accessibility bus")
    if app is None:
        sys.exit(1)
    frame = find(app, "frame")
    check(frame is not None and frame.name == "Berechnung von π mit der Machin-Formel",
          "the main window is a frame named by its title")
    field = find(app, "text", "Dezimalen (max. 6 500 000)")
    check(field is not None, "the digit field is named by its label")
    memo = find(app, "text", "Ausgabe")
    check(memo is not None, "the memo is named Ausgabe")
    check(find(app, "progress bar", "Fortschritt") is not None, "the progress bar is named Fortschritt")
    for name in ("Start", "Ausstieg", "Clear"):
        check(find(app, "push button", name) is not None, "the button " + name)
    statuses = [node.name for node in descendants(app) if node.getRoleName() == "status bar"]
    check(any(name.startswith("Rechenzeit =") for name in statuses),
          "the status is a status bar named by its text: %r" % statuses)

    # Names read when each name change arrives, as a screen reader speaks them.
    heard = []

    def on_name(event):
        if event.source.getRoleName() == "status bar":
            heard.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    field.queryEditableText().setTextContents("200000")
    find(app, "push button", "Start").queryAction().doAction(0)
    run_loop_until(lambda: any(h.startswith("Rechenzeit = ") and h != "Rechenzeit = " for h in heard), 60)
    run_loop_until(lambda: False, 0.5)
    # Once each: a status spoken twice is noise.
    check(heard.count("Ich rechne ...") == 1, "the start of the run is heard once: " + " | ".join(heard))
    check(any(h.startswith("Rechenzeit = ") and h.endswith(" s") for h in heard), "the computation time is heard")
    check(heard.count("\u2713 gepr\u00fcft") == 1, "the check mark is heard once")

    text = memo.queryText()
    with open(expected_file, encoding="utf-8") as expected:
        want = expected.read().replace("\r\n", "\n")
    got = text.getText(0, -1)
    check(got == want, "the memo's text through the Text interface is MPFR's (%d characters)" % len(got))
    check(text.caretOffset == 0, "the caret is at the start of the new result")
finally:
    process.terminate()
    process.wait(10)

sys.exit(1 if failures else 0)
