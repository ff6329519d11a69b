#!/usr/bin/env python3
"""playback.py FILE --window ID --realm ADDRESSES --shots PREFIX --deadline EPOCH [--trace FILE]
            [--shot-request FILE]
playback.py --self-test

Plays a walk through the game window on an X display of its own (tools/run's headless
run, RUN_PLAYBACK naming the file): one step a line, "#" starts a comment.

  until S PATTERN COMMAND...  asks the realm's control line COMMAND until the answer
                              matches the regular expression PATTERN, at most S seconds
  pause S                     lets the screen draw what came (at most S seconds)
  click X Y                   a left click at window coordinates (1024 x 768)
  dclick X Y                  a left double click there (an item used from its cell)
  move X Y                    the pointer to window coordinates, no click (what it hovers)
  drag [right] X Y X Y...     the left (or right) button pressed at the first point, the
                              pointer moved through the others DRAG_STEP_S apart, released
                              at the last (the right button where a left one held still
                              means something else after a while, which a loaded machine
                              may reach before the first motion)
  key NAME...                 key presses by X key name (Return, Tab, Right, ctrl+a)
  type TEXT                   the rest of the line as typed characters
  hold NAME...                keys pressed and kept down (a held key command: Alt shows
                              the names over the people) until a release step
  release NAME...             the held keys let go
  state S NAME                waits at most S seconds for the program's screen state NAME
                              (one of STATES) in its state trace (--trace: the file test
                              builds write where VD_STATE_TRACE says, tools/run's)
  drawn S [QUIET]             waits at most S seconds for the program to report a frame it
                              drew in its current screen state since the walk's last click,
                              key or type step (its trace's "drawn" reports, one whenever
                              the texts it shows change), then until no newer report comes
                              for QUIET seconds (1 by default): what it shows has been
                              drawn and has settled
  text S PATTERN              waits at most S seconds for the program to report a frame it
                              drew in its current screen state since the walk's last click,
                              key or type step whose texts hold one that matches the regular
                              expression PATTERN drawn whole (not "faint": done fading in):
                              for what shows only a while, which a settled screen may miss
  shot NAME [once]            the screen as PREFIX-NAME.png (PREFIXNAME.png when the
                              prefix ends with "/"), with the texts of the program's last
                              "drawn" report beside it as PREFIX-NAME.texts. With
                              --shot-request (the file the program's VD_SHOT_REQUEST
                              names) the program writes its next frame itself, whose texts
                              are the last report's before it; else the display is read,
                              again while new reports come, unless "once": one read at once,
                              for what shows only a few seconds
  event S NAME                waits at most S seconds for the program to trace the event
                              NAME (a window done with what its picture needs: all its
                              pieces built and shown) after the first press of the walk's
                              last click, dclick, key, drag, hold or type step reached it (the
                              program traces each button or key press it receives); after
                              a move or a release, since the step sent it
  press S PATTERN             waits as text does for a text matching PATTERN drawn whole,
                              then clicks the middle of the frame that drew it (a button
                              by its label, wherever its form places it)
  gone S PATTERN              waits at most S seconds for a report of a frame drawn in the
                              current screen state that holds no text matching PATTERN
                              (a countdown that has run out)
  save NAME COMMAND...        the realm's answer to COMMAND as PREFIX-NAME.txt (as for shot)
  mark                        the events an event step waits for count from here: after a
                              realm command that returns once the client has handled what
                              it sent (a move: then "event S world-still" waits for the
                              world to come to rest)
  note NAME                   the program's clock as its trace last gave it (the ms of the
                              trace's last line) into PREFIX-NAME.txt (as for shot): where a
                              walk's part ended, for a caller that reads the program's
                              per-second lines after it (tools/bench-soak's rounds)
  include FILE                the steps of FILE (beside this one) in place

Every bound S is scaled by VD_TEST_WAIT_SCALE (a number, 1 when unset): a busy or small machine
raises it, and a step that passes takes no longer for it. Words are split as a shell
would (quotes keep spaces). Every step ends by the deadline;
a step that fails (an answer that never matched, a tool that failed) ends the walk with
exit code 1 and the step's line named, so that the caller still closes the program.
"""

import argparse
import os
import re
import shlex
import socket
import subprocess
import sys
import time

POLL_S = 0.25
# A step's bound is how long it may take before the walk gives up on it, not how long it
# takes: a loaded or small machine scales every bound by this one factor.
try:
    SLOW = max(1.0, float(os.environ.get("VD_TEST_WAIT_SCALE", "1")))
except ValueError:
    SLOW = 1.0
SHOT_S = 30                 # the program's own picture, after its request
ANSWER_S = 30               # the realm's answer to a control command
INCLUDE_DEPTH = 4
# The screen states by number, as the program traces them.
STATES = ("account-edit", "login", "select", "create-prepare", "create", "pregame", "store", "loading",
          "game", "game-leaving", "none")
TOOL_S = 10                 # a single xdotool, import or convert call (scaled as a step's bound)
SHOT_TRIES = 3              # reads of the display while the program reports new frames
DRAG_STEP_S = 0.1           # between a drag's points: each a motion of its own, even on slow frames
DRAG_POINTS = 64
DOUBLE_CLICK_MS = 80        # between a double click's two clicks: well inside the system's limit


class WalkError(Exception):
    pass


def remaining(deadline):
    left = deadline - time.time()
    if left <= 0:
        raise WalkError("the run's bound was reached")
    return left


def current_state(path):
    """The screen state the trace's last line names ("none" before one)."""
    return traced_state(path) or "none"


def traced_state(path):
    """The screen state the trace's last line names, None before one: a screen may be none
    of the states (a dialog alone on the Game frame), which "none" names too."""
    try:
        with open(path, encoding="ascii", errors="replace") as lines:
            last = None
            for line in lines:
                words = line.split()
                if len(words) == 4 and words[1].isdigit():
                    last = int(words[1])
    except OSError:
        return None
    if last is None:
        return None
    return STATES[last] if last < len(STATES) else "none"


def drawn_reports(path):
    """The trace's complete "drawn" reports, in order: (state number, [text lines])."""
    try:
        with open(path, encoding="ascii", errors="replace") as lines:
            # The last piece is what follows the last line end: a line still being written.
            rows = lines.read().split("\n")[:-1]
    except OSError:
        return []
    reports = []
    index = 0
    while index < len(rows):
        words = rows[index].split()
        index += 1
        if len(words) == 4 and words[1] == "drawn" and words[3].isdigit():
            count = int(words[3])
            if index + count > len(rows):
                break
            reports.append((int(words[2]) if words[2].isdigit() else -1, rows[index:index + count]))
            index += count
    return reports


def traced_shots(path):
    """The trace's "MS shot" lines, in order: (how many complete "drawn" reports came
    before it, whether the program wrote the picture)."""
    try:
        with open(path, encoding="ascii", errors="replace") as lines:
            rows = lines.read().split("\n")[:-1]
    except OSError:
        return []
    shots = []
    reports = 0
    index = 0
    while index < len(rows):
        words = rows[index].split()
        index += 1
        if len(words) == 4 and words[1] == "drawn" and words[3].isdigit():
            if index + int(words[3]) > len(rows):
                break
            reports += 1
            index += int(words[3])
        elif len(words) in (2, 3) and words[0].isdigit() and words[1] == "shot":
            shots.append((reports, len(words) == 2))
    return shots


def traced_clock(path):
    """The ms of the trace's last complete line that starts with one, None before one."""
    try:
        with open(path, encoding="ascii", errors="replace") as lines:
            rows = lines.read().split("\n")[:-1]
    except OSError:
        return None
    for row in reversed(rows):
        words = row.split()
        if len(words) >= 2 and words[0].isdigit():
            return int(words[0])
    return None


def windows_path(path):
    """A path of this machine as the program under Wine names it (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def traced_events(path):
    """The names of the trace's complete "MS event NAME" lines, in order."""
    return [name for name in traced_inputs_and_events(path) if name is not None]


def traced_inputs_and_events(path):
    """The trace's complete "MS event NAME" and "MS input" lines, in order: the event's
    NAME, None for an input (a button or key press as the program received it)."""
    try:
        with open(path, encoding="ascii", errors="replace") as lines:
            rows = lines.read().split("\n")[:-1]
    except OSError:
        return []
    out = []
    for row in rows:
        words = row.split()
        if len(words) == 3 and words[0].isdigit() and words[1] == "event":
            out.append(words[2])
        elif len(words) == 2 and words[0].isdigit() and words[1] == "input":
            out.append(None)
    return out


def events_after_input(lines, inputs_before):
    """The events of traced_inputs_and_events' lines after the first input that follows
    the first inputs_before inputs: what came once the walk's input reached the program.
    None while that input has not come."""
    seen = 0
    for at, name in enumerate(lines):
        if name is None:
            seen += 1
            if seen > inputs_before:
                return [n for n in lines[at + 1:] if n is not None]
    return None


def shown_whole(line, pattern):
    """Whether a report's text line holds a text matching pattern, drawn at full opacity."""
    return not line.endswith(" faint") and shown(line, pattern)


def shown(line, pattern):
    """Whether a report's text line holds a text matching pattern, faint or not."""
    quote = line.find(' "')
    if not line.startswith("text ") or quote < 0:
        return False
    text = line[quote + 2:-len('" faint')] if line.endswith(" faint") else line[quote + 2:-1]
    text = re.sub(r"\\u([0-9A-F]{4})", lambda m: chr(int(m.group(1), 16)), text)
    return pattern.search(text) is not None


def control_address(path):
    """The realm's control endpoint from its address file ("control HOST:PORT")."""
    with open(path, encoding="ascii") as lines:
        for line in lines:
            words = line.split()
            if len(words) == 2 and words[0] == "control":
                host, _, port = words[1].rpartition(":")
                return host, int(port)
    raise WalkError("the realm's address file names no control line")


def ask(address, command, deadline):
    # A command may wait on the client (the realm's "beside" waits until the client has
    # handled its move): the answer gets the time a loaded client takes.
    with socket.create_connection(address, timeout=min(ANSWER_S * SLOW, remaining(deadline))) as conn:
        conn.sendall((command + "\n").encode("utf-8"))
        reply = conn.makefile("rb").readline(65536)
    return reply.decode("utf-8", "replace").strip()


def tool(args, deadline):
    try:
        subprocess.run(args, check=True, timeout=min(TOOL_S * SLOW, remaining(deadline)),
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError) as error:
        raise WalkError("%s failed: %s" % (args[0], error)) from None


def bound_seconds(word):
    """A step's bound: its seconds times the slow machine's factor (VD_TEST_WAIT_SCALE)."""
    return seconds(word) * SLOW


def seconds(word):
    try:
        value = float(word)
    except ValueError:
        raise WalkError("%r is no number of seconds" % word) from None
    if not 0 <= value <= 600:
        raise WalkError("%r seconds is out of range" % word)
    return value


class Walk:
    def __init__(self, window, realm_file, shots, deadline, trace=None, shot_request=None):
        self.trace = trace
        # The file the program reads a picture's path from (VD_SHOT_REQUEST): it then takes
        # its pictures itself, else the display is read.
        self.shot_request = shot_request
        self.window = window
        self.realm_file = realm_file
        self.shots = shots
        self.deadline = deadline
        self.address = None
        # The trace's "drawn" reports made before the last input: what they show may be gone.
        self.input_mark = 0
        # Its events traced before the last input: they tell of an earlier screen.
        self.event_mark = 0
        # The inputs the program traced before the last input step's, None when that
        # step sends no press the program traces (a move or a key release): its events
        # then count from when the step sent it.
        self.pressed_mark = None

    def mark_input(self, press=True):
        if self.trace:
            self.input_mark = len(drawn_reports(self.trace))
            lines = traced_inputs_and_events(self.trace)
            self.event_mark = len([name for name in lines if name is not None])
            self.pressed_mark = len([name for name in lines if name is None]) if press else None

    def until(self, words):
        if len(words) < 3:
            raise WalkError("until takes SECONDS PATTERN COMMAND...")
        bound = time.time() + bound_seconds(words[0])
        try:
            pattern = re.compile(words[1])
        except re.error as error:
            raise WalkError("bad pattern: %s" % error) from None
        command = " ".join(words[2:])
        if self.address is None:
            self.address = control_address(self.realm_file)
        while True:
            reply = ask(self.address, command, self.deadline)
            if pattern.search(reply):
                return
            if time.time() + POLL_S > min(bound, self.deadline):
                raise WalkError("%r answered %r, not %r" % (command, reply, words[1]))
            time.sleep(POLL_S)

    def state(self, words):
        if len(words) != 2 or words[1] not in STATES:
            raise WalkError("state takes SECONDS and one of %s" % ", ".join(STATES))
        if not self.trace:
            raise WalkError("state needs the program's state trace (--trace)")
        bound = time.time() + bound_seconds(words[0])
        while True:
            if current_state(self.trace) == words[1]:
                return
            if time.time() + POLL_S > min(bound, self.deadline):
                raise WalkError("the screen %s did not appear within %s s (the program shows %s)"
                                % (words[1], words[0], current_state(self.trace)))
            time.sleep(POLL_S)

    def drawn(self, words):
        if len(words) not in (1, 2):
            raise WalkError("drawn takes SECONDS [QUIET]")
        if not self.trace:
            raise WalkError("drawn needs the program's state trace (--trace)")
        bound = time.time() + bound_seconds(words[0])
        quiet = seconds(words[1]) if len(words) == 2 else 1.0
        seen, since = None, None
        while True:
            reports = drawn_reports(self.trace)
            state = traced_state(self.trace)
            fresh = (len(reports) > self.input_mark and state is not None
                     and reports[-1][0] == STATES.index(state))
            if fresh and len(reports) != seen:
                seen, since = len(reports), time.time()
            if since is not None and time.time() - since >= quiet:
                return
            if time.time() + POLL_S > min(bound, self.deadline):
                if since is None:
                    raise WalkError("the program reported no frame drawn within %s s" % words[0])
                raise WalkError("what the program shows did not settle within %s s" % words[0])
            time.sleep(POLL_S)

    def event(self, words):
        if len(words) != 2:
            raise WalkError("event takes SECONDS NAME")
        if not self.trace:
            raise WalkError("event needs the program's state trace (--trace)")
        bound = time.time() + bound_seconds(words[0])
        while True:
            if self.pressed_mark is None:
                events = traced_events(self.trace)[self.event_mark:]
            else:
                events = events_after_input(traced_inputs_and_events(self.trace), self.pressed_mark) or []
            if words[1] in events:
                return
            if time.time() + POLL_S > min(bound, self.deadline):
                raise WalkError("the program traced no event %s within %s s" % (words[1], words[0]))
            time.sleep(POLL_S)

    def current_report(self, words, verb):
        """(bound, pattern) of a step that waits on the texts of the current state's report."""
        if len(words) != 2:
            raise WalkError("%s takes SECONDS PATTERN" % verb)
        if not self.trace:
            raise WalkError("%s needs the program's state trace (--trace)" % verb)
        bound = time.time() + bound_seconds(words[0])
        try:
            return bound, re.compile(words[1])
        except re.error as error:
            raise WalkError("bad pattern: %s" % error) from None

    def fresh_report(self):
        """The text lines of the last report, when it is of the current state and made
        since the last input; else None."""
        reports = drawn_reports(self.trace)
        state = traced_state(self.trace)
        if len(reports) > self.input_mark and state is not None and reports[-1][0] == STATES.index(state):
            return reports[-1][1]
        return None

    def whole_text(self, words, verb):
        """The first line of the current report showing a text matching the pattern whole."""
        bound, pattern = self.current_report(words, verb)
        while True:
            lines = self.fresh_report()
            for line in lines or ():
                if shown_whole(line, pattern):
                    return line
            if time.time() + POLL_S > min(bound, self.deadline):
                raise WalkError("no text matching %r was drawn whole within %s s" % (words[1], words[0]))
            time.sleep(POLL_S)

    def text(self, words):
        self.whole_text(words, "text")

    def press(self, words):
        # text X0 Y0 X1 Y1 FX0 FY0 FX1 FY1 ...: the frame's rectangle in window pixels.
        frame = [float(word) for word in self.whole_text(words, "press").split()[5:9]]
        x, y = int((frame[0] + frame[2]) / 2), int((frame[1] + frame[3]) / 2)
        self.click([str(x), str(y)])

    def gone(self, words):
        bound, pattern = self.current_report(words, "gone")
        while True:
            lines = self.fresh_report()
            if lines is not None and not any(shown(line, pattern) for line in lines):
                return
            if time.time() + POLL_S > min(bound, self.deadline):
                raise WalkError("a text matching %r was still drawn after %s s" % (words[1], words[0]))
            time.sleep(POLL_S)

    def mark(self, words):
        if words:
            raise WalkError("mark takes nothing")
        if self.trace:
            self.event_mark = len(traced_events(self.trace))
            self.pressed_mark = None

    def pause(self, words):
        if len(words) != 1:
            raise WalkError("pause takes SECONDS")
        time.sleep(min(seconds(words[0]), remaining(self.deadline)))

    def focus(self):
        # No window manager runs on the display: the window takes the keyboard focus
        # itself, and the keys then go through XTEST as a person's would.
        tool(["xdotool", "windowfocus", self.window], self.deadline)

    def click(self, words):
        if len(words) != 2 or not all(w.isdigit() for w in words):
            raise WalkError("click takes X Y")
        self.mark_input()
        tool(["xdotool", "mousemove", "--window", self.window, words[0], words[1], "click", "1"], self.deadline)

    def double_click(self, words):
        if len(words) != 2 or not all(w.isdigit() for w in words):
            raise WalkError("dclick takes X Y")
        self.mark_input()
        tool(["xdotool", "mousemove", "--window", self.window, words[0], words[1], "click", "--repeat", "2",
              "--delay", str(DOUBLE_CLICK_MS), "1"], self.deadline)

    def move(self, words):
        if len(words) != 2 or not all(w.isdigit() for w in words):
            raise WalkError("move takes X Y")
        self.mark_input(press=False)
        tool(["xdotool", "mousemove", "--window", self.window, words[0], words[1]], self.deadline)

    def drag(self, words):
        button = "1"
        if words and words[0] == "right":
            button, words = "3", words[1:]
        if len(words) < 4 or len(words) % 2 or len(words) > 2 * DRAG_POINTS or not all(w.isdigit() for w in words):
            raise WalkError("drag takes [right] X Y X Y... (2 to %d points)" % DRAG_POINTS)
        self.mark_input()
        points = [words[i:i + 2] for i in range(0, len(words), 2)]
        # One xdotool call: the button is held through every motion, whatever the walk's
        # other steps take.
        args = ["xdotool", "mousemove", "--window", self.window] + points[0] + ["mousedown", button]
        for point in points[1:]:
            args += ["sleep", str(DRAG_STEP_S), "mousemove", "--window", self.window] + point
        args += ["sleep", str(DRAG_STEP_S), "mouseup", button]
        tool(args, self.deadline)

    def key(self, words):
        if not words:
            raise WalkError("key takes at least one key name")
        self.focus()
        self.mark_input()
        tool(["xdotool", "key", "--delay", "50"] + words, self.deadline)

    def hold(self, words, action="keydown"):
        if not words:
            raise WalkError("%s takes at least one key name" % ("hold" if action == "keydown" else "release"))
        self.focus()
        self.mark_input(press=action == "keydown")
        tool(["xdotool", action, "--delay", "50"] + words, self.deadline)

    def release(self, words):
        self.hold(words, "keyup")

    def type_text(self, text):
        if not text:
            raise WalkError("type takes a text")
        self.focus()
        self.mark_input()
        tool(["xdotool", "type", "--delay", "50", text], self.deadline)

    def path(self, name, extension):
        if not re.fullmatch(r"[A-Za-z0-9_-]+", name):
            raise WalkError("a NAME is of letters, digits, - and _")
        return ("%s%s.%s" if self.shots.endswith("/") else "%s-%s.%s") % (self.shots, name, extension)

    def save(self, words):
        if len(words) < 2:
            raise WalkError("save takes NAME COMMAND...")
        if self.address is None:
            self.address = control_address(self.realm_file)
        reply = ask(self.address, " ".join(words[1:]), self.deadline)
        with open(self.path(words[0], "txt"), "w", encoding="utf-8") as out:
            out.write(reply + "\n")

    def note(self, words):
        if len(words) != 1:
            raise WalkError("note takes one NAME")
        if not self.trace:
            raise WalkError("note needs the program's state trace (--trace)")
        clock = traced_clock(self.trace)
        if clock is None:
            raise WalkError("the program has traced nothing yet")
        with open(self.path(words[0], "txt"), "w", encoding="ascii") as out:
            out.write("%d\n" % clock)

    def shot(self, words):
        if len(words) not in (1, 2) or words[1:] not in ([], ["once"]):
            raise WalkError("shot takes one NAME and optionally \"once\"")
        path = self.path(words[0], "png")
        if self.shot_request and self.trace:
            reports = self.program_shot(path)
        else:
            reports = self.display_shot(path, once=bool(words[1:]))
        with open(self.path(words[0], "texts"), "w", encoding="ascii") as out:
            out.write("".join(line + "\n" for line in (reports[-1][1] if reports else [])))
        print("Screenshot: %s" % path, flush=True)

    def program_shot(self, path):
        """The program's own picture of its next frame; the reports up to that frame."""
        bmp = path[:-len(".png")] + ".bmp"
        if os.path.exists(bmp):
            os.remove(bmp)
        before = len(traced_shots(self.trace))
        part = self.shot_request + ".part"
        with open(part, "w", encoding="utf-8") as out:
            out.write(windows_path(bmp) + "\n")
        os.replace(part, self.shot_request)
        bound = time.time() + SHOT_S * SLOW
        while True:
            shots = traced_shots(self.trace)
            if len(shots) > before:
                break
            if time.time() + POLL_S > min(bound, self.deadline):
                raise WalkError("the program took no picture within %d s of the request" % (SHOT_S * SLOW))
            time.sleep(POLL_S)
        reports_before, written = shots[before]
        if not written or not os.path.exists(bmp):
            raise WalkError("the program could not write its picture %s" % bmp)
        tool(["convert", bmp, path], self.deadline)
        os.remove(bmp)
        return drawn_reports(self.trace)[:reports_before]

    def display_shot(self, path, once):
        """The display read (again while the program reports new frames, unless once);
        the reports up to the last read."""
        # The texts must be those of the frame taken: when the program reports a new frame
        # while the display is read, it is read again (a few times at most; a clock on the
        # screen reports every second, so that may take several seconds, and "once" reads
        # it once). The display is read into an uncompressed picture, which takes a
        # fraction of PNG's time: on a loaded machine the compression alone outlasted a
        # label's few seconds on screen.
        raw = path[:-len(".png")] + ".ppm"
        reports = []
        for _ in range(1 if once else SHOT_TRIES):
            reports = drawn_reports(self.trace) if self.trace else []
            tool(["import", "-window", "root", raw], self.deadline)
            if not self.trace or len(drawn_reports(self.trace)) == len(reports):
                break
        tool(["convert", raw, path], self.deadline)
        os.remove(raw)
        return reports

    def step(self, line):
        text = line.strip()
        if not text or text.startswith("#"):
            return
        verb, _, rest = text.partition(" ")
        if verb == "type":
            self.type_text(rest.strip())
            return
        try:
            words = shlex.split(rest)
        except ValueError as error:
            raise WalkError(str(error)) from None
        steps = {"until": self.until, "pause": self.pause, "click": self.click, "dclick": self.double_click,
                 "drag": self.drag, "move": self.move, "key": self.key, "mark": self.mark,
                 "hold": self.hold, "release": self.release,
                 "shot": self.shot, "state": self.state, "save": self.save, "note": self.note,
                 "drawn": self.drawn, "event": self.event, "text": self.text, "press": self.press, "gone": self.gone}
        if verb not in steps:
            raise WalkError("unknown step %r" % verb)
        remaining(self.deadline)
        steps[verb](words)


def self_test():
    """The event step against traces written by hand: an event the program traced after
    the step sent its press but before the press reached it tells of the screen before
    and is not counted; one after the press is. Exit code 0 when every case holds."""
    import tempfile
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        trace = os.path.join(folder, "state.txt")

        def write(text, mode="a"):
            with open(trace, mode, encoding="ascii") as out:
                out.write(text)

        def matched(walk):
            try:
                walk.event(["0.3", "settled"])
                return True
            except WalkError:
                return False

        write("5 8 100 1000\n10 event settled\n", "w")
        walk = Walk("0", "-", "-", time.time() + 60, trace)
        walk.mark_input()
        write("20 event settled\n")
        if matched(walk):
            failures.append("an event before the press reached the program was counted")
        write("30 input\n31 drawn 8 0\n")
        if matched(walk):
            failures.append("the press alone was taken for the event")
        write("40 event settled\n")
        if not matched(walk):
            failures.append("the event after the press was not counted")
        if traced_state(trace) != "game" or drawn_reports(trace) != [(8, [])]:
            failures.append("the input line disturbed the state or the reports")
        # A move sends no press the program traces: its events count from the step.
        walk.mark_input(press=False)
        write("50 event settled\n")
        if not matched(walk):
            failures.append("an event after a move was not counted")
        # A second press: the first one's input line is not taken for it.
        walk.mark_input()
        write("60 event settled\n")
        if matched(walk):
            failures.append("an event before the second press was counted")
        write("70 input\n80 event settled\n")
        if not matched(walk):
            failures.append("the event after the second press was not counted")
        # A mark: what came before it is not counted, what comes after is.
        walk.mark([])
        if matched(walk):
            failures.append("an event before the mark was counted")
        write("90 event settled\n")
        if not matched(walk):
            failures.append("an event after the mark was not counted")
        # The program's own picture: the reports before its shot line are its texts.
        write("95 drawn 8 1\ntext 0 0 1 1 0 0 1 1 0 0 1 1 \"A\"\n96 shot\n97 drawn 8 0\n98 shot failed\n")
        if traced_shots(trace)[-2:] != [(2, True), (3, False)]:
            failures.append("the shot lines were read as %r" % traced_shots(trace))
        # The clock: the last line's ms, a report's text lines and a line being written
        # not taken for it.
        write("99 drawn 8 1\ntext 0 0 1 1 0 0 1 1 0 0 1 1 \"120\"\n120")
        if traced_clock(trace) != 99:
            failures.append("the trace's clock was read as %r, not 99" % traced_clock(trace))
    for failure in failures:
        print("playback self-test: %s" % failure, file=sys.stderr)
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    parser = argparse.ArgumentParser(description="Plays a walk through the game window.")
    parser.add_argument("file")
    parser.add_argument("--window", required=True)
    parser.add_argument("--realm", required=True, help="the realm's address file")
    parser.add_argument("--shots", required=True, help="the screenshots' path before -NAME.png")
    parser.add_argument("--deadline", required=True, type=float, help="the end, in seconds since the epoch")
    parser.add_argument("--trace", help="the program's screen-state trace")
    parser.add_argument("--shot-request", help="the file VD_SHOT_REQUEST names: the program takes the pictures")
    args = parser.parse_args()
    walk = Walk(args.window, args.realm, args.shots, args.deadline, args.trace, args.shot_request)
    return play(walk, args.file)


def play(walk, path, depth=0):
    """Walks the steps of the file at path; 0, or 1 when a step failed (named)."""
    try:
        with open(path, encoding="utf-8") as lines:
            steps = lines.read().splitlines()
    except OSError as error:
        print("playback: %s" % error, file=sys.stderr)
        return 1
    for number, line in enumerate(steps, 1):
        verb, _, rest = line.strip().partition(" ")
        if verb == "include" and depth < INCLUDE_DEPTH and re.fullmatch(r"[A-Za-z0-9_.-]+", rest.strip()):
            if play(walk, os.path.join(os.path.dirname(path), rest.strip()), depth + 1):
                return 1
            continue
        try:
            walk.step(line)
        except (WalkError, OSError) as error:
            print("playback: %s:%d: %s: %s" % (path, number, line.strip(), error), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
