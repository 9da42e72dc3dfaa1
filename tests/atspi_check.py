"""The real window through AT-SPI, the interface screen readers use: names and
roles of the controls, the memo's text after a run, and the status changes a
screen reader hears during a run and from the find bar.  Runs inside a D-Bus session
with the X server in DISPLAY:  atspi_check.py PROGRAM EXPECTED_TEXT_FILE"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# A query the program does not answer within this many milliseconds fails
# rather than stalling the check.
pyatspi.setTimeout(5000, 15000)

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


# Keys as the X server in Xvfb numbers them (evdev keycodes).
CONTROL, ALT, KEY_B, KEY_F, KEY_G, KEY_V, KEY_Z = 37, 64, 56, 41, 42, 55, 52
RETURN, ESCAPE, HOME, END = 36, 9, 110, 115


def press(keycode, control=False):
    """Types a key into the window that has the focus, as the keyboard does."""
    if control:
        pyatspi.Registry.generateKeyboardEvent(CONTROL, None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(keycode, None, pyatspi.KEY_PRESSRELEASE)
    if control:
        pyatspi.Registry.generateKeyboardEvent(CONTROL, None, pyatspi.KEY_RELEASE)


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

    # What a screen reader speaks without a move of the focus: a notification that shows.
    announced = []

    def on_showing(event):
        if event.detail1 == 1 and event.source.getRoleName() == "notification":
            announced.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    field.queryEditableText().setTextContents("200000")
    find(app, "push button", "Start").queryAction().doAction(0)
    run_loop_until(lambda: any(h.startswith("Rechenzeit = ") and h != "Rechenzeit = " for h in heard), 60)
    run_loop_until(lambda: any("Rechenzeit" in a for a in announced), 5)
    # Once each: a status spoken twice is noise.
    check(heard.count("Ich rechne ...") == 1, "the start of the run is heard once: " + " | ".join(heard))
    check(any(h.startswith("Rechenzeit = ") and h.endswith(" s") for h in heard), "the computation time is heard")
    check(heard.count("\u2713 gepr\u00fcft") == 1, "the check mark is heard once")
    check("Ich rechne ..." in announced, "the start is announced: " + " | ".join(announced))
    final = [a for a in announced if a.startswith("Rechenzeit = ")]
    check(len(final) == 1 and final[0].endswith(" s \u2013 \u2713 gepr\u00fcft"),
          "the end is announced once, with the time and the check mark: " + " | ".join(announced))

    # Every text query answered at once, at the offsets where readers go wrong:
    # Qt's own interface for the field looped for good on the word at its end.
    boundaries = [("char", pyatspi.TEXT_BOUNDARY_CHAR), ("word", pyatspi.TEXT_BOUNDARY_WORD_START),
                  ("sentence", pyatspi.TEXT_BOUNDARY_SENTENCE_START), ("line", pyatspi.TEXT_BOUNDARY_LINE_START)]
    for control, name in ((field, "the field"), (memo, "the memo")):
        queried = control.queryText()
        length = queried.characterCount
        slow = []
        for offset in sorted({0, 1, length // 2, max(length - 1, 0), length}):
            for label, boundary in boundaries:
                for query in ("getTextAtOffset", "getTextBeforeOffset", "getTextAfterOffset"):
                    began = time.monotonic()
                    getattr(queried, query)(offset, boundary)
                    if time.monotonic() - began > 1.0:
                        slow.append("%s(%d, %s)" % (query, offset, label))
            began = time.monotonic()
            queried.getAttributeRun(offset, False)
            if time.monotonic() - began > 1.0:
                slow.append("getAttributeRun(%d)" % offset)
        check(not slow, "%s answers every text query within a second: %s" % (name, ", ".join(slow)))
        covered, offset = 0, 0
        while offset < length:
            _, start, end = queried.getAttributeRun(offset, False)
            if start != offset or end <= start:
                break
            covered, offset = end, end
        check(covered == length, "%s's attribute runs cover its %d characters (%d)" % (name, length, covered))
    check(find(app, "push button", "Start").name == "Start", "the program still answers after the queries")

    text = memo.queryText()
    with open(expected_file, encoding="utf-8") as expected:
        want = expected.read().replace("\r\n", "\n")
    got = text.getText(0, -1)
    check(got == want, "the memo's text through the Text interface is MPFR's (%d characters)" % len(got))
    check(text.caretOffset == 0, "the caret is at the start of the new result")

    # The find bar, opened with the keyboard in the memo: its answers and its
    # refusals are heard, though the focus stays in its field.  A click gives
    # the window the focus, as no window manager runs here.
    x, y, width, height = memo.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "abs")
    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b1c")
    run_loop_until(lambda: memo.getState().contains(pyatspi.STATE_FOCUSED), 5)
    check(memo.getState().contains(pyatspi.STATE_FOCUSED), "a click gives the memo the focus")
    # Inside the memo an unnamed filler, its viewport, reported the memo's focus as its own.
    focused_unnamed = [node.getRoleName() for node in descendants(app)
                       if node.getState().contains(pyatspi.STATE_FOCUSED) and not node.name]
    check(not focused_unnamed, "no unnamed object reports the focus: %r" % focused_unnamed)
    press(HOME, control=True)
    run_loop_until(lambda: text.caretOffset == 0, 5)
    press(KEY_F, control=True)
    run_loop_until(lambda: find(app, "text", "Suchen:") is not None, 5)
    find_field = find(app, "text", "Suchen:")
    check(find_field is not None and find_field.getState().contains(pyatspi.STATE_FOCUSED),
          "Ctrl+F opens the find field, named by its caption, with the focus")
    # "999999" first stands at decimal 762; "0123456789" not before decimal 17 387 594 880.
    for digits, answer in (("999999", "gefunden bei Stelle 762"), ("0123456789", "nicht gefunden")):
        del heard[:]
        find_field.queryEditableText().setTextContents(digits)
        press(RETURN)
        run_loop_until(lambda: answer in heard, 5)
        check(heard.count(answer) == 1, "the find answer %r is heard once: %s" % (answer, " | ".join(heard)))
    del heard[:]
    press(KEY_G, control=True)
    run_loop_until(lambda: find(app, "text", "Gehe zu Stelle:") is not None, 5)
    goto_field = find(app, "text", "Gehe zu Stelle:")
    check(goto_field is not None and goto_field.getState().contains(pyatspi.STATE_FOCUSED),
          "Ctrl+G turns the bar to go-to: the focus moves to its own field, named by its caption")
    if goto_field is not None:
        goto_field.queryEditableText().setTextContents("999999")
        press(RETURN)
        refusal = "Bitte eine Stelle von 1 bis 200\u00a0000 eingeben"
        run_loop_until(lambda: refusal in heard, 5)
        check(heard.count(refusal) == 1, "the go-to refusal is heard once: " + " | ".join(heard))

    # The Gegenprobe of the 200 000 decimals is heard by its verdict, not by the run's status.
    press(ESCAPE)
    del announced[:]
    gegenprobe = find(app, "menu item", "Gegenprobe")
    check(gegenprobe is not None, "Berechnung has the Gegenprobe")
    if gegenprobe is not None:
        gegenprobe.queryAction().doAction(0)
        run_loop_until(lambda: any("Gegenprobe" in a for a in announced), 60)
        # (A notification's name is read when its event is handled here: the
        # start's "Ich rechne ..." may already read as the verdict.)
        verdicts = [a for a in announced if a.startswith("Gegenprobe")]
        check(verdicts and "alle 200\u00a0000 Dezimalen gleich" in verdicts[-1],
              "the Gegenprobe is announced by its verdict: " + " | ".join(announced))
        check(not any(a.startswith("Rechenzeit") for a in announced),
              "and not by the run's status: " + " | ".join(announced))

    # The statistics: each cell says what its number is, and the first row has the focus.
    statistics = find(app, "menu item", "Ziffernstatistik …")
    check(statistics is not None, "Berechnung has the statistics")
    if statistics is not None:
        # The action opens a modal dialog, and answers only once it is closed:
        # no answer within the timeout is what it does.
        try:
            statistics.queryAction().doAction(0)
        except GLib.GError:
            pass
        run_loop_until(lambda: find(app, "table", "Ziffernhäufigkeiten") is not None, 10)
        table = find(app, "table", "Ziffernhäufigkeiten")
        check(table is not None, "the statistics dialog shows its table, named")
        if table is not None:
            cells = table.queryTable()
            names = [cells.getAccessibleAt(0, column).name for column in range(cells.nColumns)]
            check(names[0].startswith("Ziffer 0, Anzahl ") and names[1].startswith("Anteil ")
                  and names[2].startswith("Abweichung "), "the first row's cells name their numbers: %r" % names)
            run_loop_until(lambda: cells.getAccessibleAt(0, 0).getState().contains(pyatspi.STATE_FOCUSED), 5)
            check(cells.getAccessibleAt(0, 0).getState().contains(pyatspi.STATE_FOCUSED),
                  "the first row's first cell has the focus once the dialog is open")
        press(ESCAPE)

    # A digit file's text pasted: 20 MB of digits without a blank, as files
    # from elsewhere come.  The window answers meanwhile, as a screen reader
    # asks it, and takes the text whole.  (It once froze for minutes: each
    # row of a line without blanks searched the whole line back for one.)
    press(ESCAPE)
    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b1c")
    run_loop_until(lambda: memo.getState().contains(pyatspi.STATE_FOCUSED), 5)
    press(END, control=True)
    pasted_length = 20 * 1000 * 1000
    digits = os.urandom(pasted_length - 2).translate(bytes(48 + b % 10 for b in range(256)))
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"3." + digits, check=True)
    before = text.characterCount
    press(KEY_V, control=True)
    slowest, began = 0.0, time.monotonic()
    while time.monotonic() - began < 60:
        asked = time.monotonic()
        now = text.characterCount
        slowest = max(slowest, time.monotonic() - asked)
        if now >= before + pasted_length:
            break
        time.sleep(0.05)
    check(text.characterCount == before + pasted_length,
          "20 MB of digits without blanks are pasted whole (%d characters more)" % (text.characterCount - before))
    check(slowest < 1.0, "the window answers within a second all along the paste (%.2f s at the slowest)" % slowest)
    print("pasting 20 MB took %.2f s; the slowest answer meanwhile %.3f s" % (time.monotonic() - began, slowest))
finally:
    process.terminate()
    process.wait(10)

sys.exit(1 if failures else 0)
