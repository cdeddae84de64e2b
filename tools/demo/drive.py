#!/usr/bin/env python3
"""Runs brisel, then quillon, as on the station and plays the side keys of the demo.

Started by tools/run-demo.sh inside private mount and IPC namespaces, where /usr/share/qvn holds
the staged assets and catalogues, /dev/mqueue is a fresh queue file system, /tmp is private and
the station's integration parameters file is in place. Follows quillon's log through the steps of
the run (RUN): waits for each step's screen or state change, presses keys through the key feed
when the screen that needs them is up, and opens the scenario's gates (files it waits for) once
those keys are done or once a screen that the scenario must not skip is shown. After the last step
it stops both programs, gathers the frames in order, labels each with its screen and step of the
story, and checks the run (screens, transaction states, key paths, hand-over, data-store writes,
the scenario's values). A wait that fails names its step. The pace (--pace) sets only the
driver's pauses and the scenario's step times, never a timeout of the programs.
"""

import argparse
import datetime
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time

QUEUE_FILE = "/dev/mqueue/qvn_pq_ipc_server_HmiManagerServer"

# Side keys (Linux key codes) by the pill they sit next to.
TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT = 616, 614, 617, 615
EV_SYN, EV_KEY = 0, 1

# Pauses of the keys, by pace: before each key, and after the keys of a step before the
# scenario goes on, so that a person can follow each screen. The fast pace is the check's.
PACES = {
    "slow": {"key": 1.6, "after": 2.5, "scenario": 1.0},
    "fast": {"key": 0.35, "after": 0.6, "scenario": 0.35},
}
SCENARIO_MIN_STEP_MS = 700   # no step of the fast pace comes sooner than this after the one before

# The run, step by step, in the order of the story: each step waits for an event (a screen shown,
# or a change of EVSE 1's transaction state), then carries out its actions one after the other.
# Screen steps follow one another: the next showing after the one of the step before must be the
# step's screen, but for the screens the step lets pass before it. State steps take the next
# change of that kind after the one of the state step before. Nothing is counted: the same screen
# shown once more than planned stops the run at the step it came in place of.
#
# Actions: ("press", key, caption); ("hold", key, seconds, caption) for a key held down (at least
# that long, and until the display reports the key repeated); ("timeout", screen, log text,
# caption): press nothing and wait for the screen's own 30 s timeout and the screen after it;
# ("gate", file) after keys: create a file the scenario waits for (a pause first, so that a person
# can follow the keys); ("shown", file): create it at once, for a scenario step that must not come
# before this screen is up. Every screen but the language screen has the language pill bottom
# left; on the language screen top left moves up, top right down, bottom left goes back, bottom
# right selects.


class Step:
    def __init__(self, event, caption, actions, passing):
        self.event = event          # ("screen", name) or ("state", from, to)
        self.caption = caption      # what the frames from this step on show, or None
        self.actions = actions
        self.passing = passing      # screens that may show for a moment before this one

    def describe(self):
        if self.event[0] == "screen":
            what = "the %s screen" % self.event[1]
        else:
            what = "the change from %s to %s" % self.event[1:]
        return what + (" (%s)" % self.caption if self.caption else "")


def screen(name, caption=None, actions=(), passing=()):
    return Step(("screen", name), caption, list(actions), tuple(passing))


def state(before, after, caption=None, actions=()):
    return Step(("state", before, after), caption, list(actions), ())


# A card accepted while the transaction is still preparing, with nothing pending, maps to the
# available screen; when that change reaches the display apart from the session's start, that
# screen shows for its grace second before the connect-vehicle screen.
CARD_ACCEPTED = ("available",)

RUN = [
    screen("unconfigured", "The station starts: no charging point is configured yet",
           [("shown", "gate-started")]),
    screen("available", "The charging point is configured: tap a card", [
        ("press", TOP_LEFT, "RFID pill: no action"),
        ("press", TOP_RIGHT, "Bank-card pill: no action"),
        ("press", BOTTOM_RIGHT, "Bottom right, no pill: no action"),
        ("press", BOTTOM_LEFT, "Language pill"),
    ]),
    screen("language", None, [
        ("press", TOP_RIGHT, "Down: Deutsch"),
        ("press", TOP_RIGHT, "Down: English is active, Español"),
        ("press", TOP_LEFT, "Up: Deutsch"),
        ("press", TOP_LEFT, "Up: Čeština"),
        ("hold", TOP_RIGHT, 1.5, "Down held: the key repeats"),
        ("press", BOTTOM_LEFT, "Back, nothing chosen"),
    ]),
    screen("available", None, [("gate", "gate-idle-keys-done")]),
    screen("authRfid", "A card is tapped and checked", [("shown", "gate-card-1-checking")]),
    screen("rfidInvalid", "The card is refused: invalid", [("press", BOTTOM_RIGHT, "Close: skip the card check's timeout")]),
    screen("available", "Back to the start", [("shown", "gate-refused-card-closed")]),
    screen("authRfid", "Another card is checked", [("shown", "gate-card-2-checking")]),
    screen("chargingConnectVehicle", "Accepted: connect the vehicle",
           [("press", BOTTOM_RIGHT, "Cancel: the session is called off")], passing=CARD_ACCEPTED),
    screen("available", "The session was cancelled", [("shown", "gate-session-cancelled")]),
    screen("authRfid", "The card again", [("shown", "gate-card-3-checking")]),
    screen("chargingConnectVehicle", "Accepted: connect the vehicle", [("shown", "gate-connect-vehicle-1")],
           passing=CARD_ACCEPTED),
    screen("chargingVehicleConnected", "Vehicle connected: waiting for energy to flow",
           [("shown", "gate-vehicle-connected-1")]),
    screen("charging", "Charging at 22 kW, battery from 34 %", [("press", BOTTOM_LEFT, "Language pill")]),
    screen("language", None, [
        ("press", TOP_RIGHT, "Down: Deutsch"),
        ("press", BOTTOM_RIGHT, "Select: German for this session"),
    ]),
    screen("charging", "The charging screen again, in German", [("gate", "gate-german-chosen")]),
    state("charging", "suspended EV", "The vehicle pauses charging",
          [("press", BOTTOM_LEFT, "Sprache: the language pill")]),
    screen("language", None, [
        ("press", TOP_RIGHT, "Runter: Deutsch is active, English"),
        ("press", BOTTOM_RIGHT, "Auswählen: English again"),
    ]),
    screen("charging", "English again", [("gate", "gate-english-chosen")]),
    state("suspended EV", "charging", "Charging again",
          [("press", BOTTOM_RIGHT, "Stop charging: tap the card to stop")]),
    screen("stopChargingInfo", None, [("press", BOTTOM_RIGHT, "Cancel: charging goes on")]),
    screen("charging", None, [("gate", "gate-stop-cancelled")]),
    state("charging", "suspended EVSE", "The station pauses charging"),
    state("suspended EVSE", "charging", "Charging again", [("press", BOTTOM_RIGHT, "Stop charging")]),
    screen("stopChargingInfo", None, [
        ("gate", "gate-stop-info-waiting"),
        ("timeout", "stopChargingInfo", "StopChargingInfoScreen did reach the timeout without action, closing...",
         "No card for 30 s: the information closes itself"),
        ("gate", "gate-stop-info-timed-out"),
    ]),
    screen("charging", "Charging went on behind the information", [("press", BOTTOM_RIGHT, "Stop charging")]),
    screen("stopChargingInfo", None, [("gate", "gate-stop-info-card")]),
    state("charging", "stopping", "The card is tapped: charging stops"),
    screen("terminatingInfo", None, [("shown", "gate-stopping-1")]),
    screen("chargingResult", "Session 1: 27.13 kWh, battery 34 % to 69 %",
           [("press", BOTTOM_RIGHT, "Done: skip the result's timeout")]),
    screen("chargingDisconnectVehicle", "Stopped at the station: return the cable", [("shown", "gate-return-cable-1")]),
    screen("available", "Free again", [("shown", "gate-free-1")]),
    state("available", "initiated", "A session started from the backend"),
    screen("chargingConnectVehicle", None, [("shown", "gate-connect-vehicle-2")]),
    screen("chargingVehicleConnected", "This vehicle reports no battery level", [("shown", "gate-vehicle-connected-2")]),
    state("charging", "suspended EV", "Paused by the vehicle: no battery shown"),
    screen("charging", None, [
        ("press", BOTTOM_RIGHT, "Stop charging: started from the backend, the display stops it"),
    ]),
    state("suspended EV", "stopping", "The display wrote the stop itself"),
    screen("terminatingInfo", None, [("shown", "gate-stopping-2")]),
    screen("chargingResult", "Session 2: 3.12 kWh", [("shown", "gate-result-2")]),
    screen("chargingDisconnectVehicle", "The result timed out: return the cable", [("shown", "gate-return-cable-2")]),
    screen("available", "Free again", [("shown", "gate-free-2")]),
    screen("maintenance", "The station is being serviced", [("press", BOTTOM_RIGHT, "Details")]),
    screen("maintenanceDetails", None, [("press", BOTTOM_RIGHT, "Close")]),
    screen("maintenance", None, [("press", BOTTOM_RIGHT, "Details")]),
    screen("maintenanceDetails", None, [
        ("timeout", "maintenanceDetails", "MaintenanceDetailsScreen did reach the timeout without action, closing...",
         "No key for 30 s: the details close themselves"),
    ]),
    screen("maintenance", None, [("gate", "gate-details-done")]),
    screen("available", "Back in service", [("shown", "gate-back-in-service")]),
    screen("emergencyStop", "Emergency stop", [("shown", "gate-emergency-stop")]),
    screen("available", "Released: ready for the next driver"),
]

ALL_SCREENS = [
    "authRfid", "charging", "chargingResult", "language", "maintenance", "available", "rfidInvalid",
    "stopChargingInfo", "chargingConnectVehicle", "chargingVehicleConnected", "chargingDisconnectVehicle",
    "maintenanceDetails", "emergencyStop", "unconfigured", "terminatingInfo",
]

# The display's writes: close on the refused card, cancel on the connect screen, the two
# languages chosen during the session, done on the result, the stop key of the second session.
EXPECTED_WRITES = [
    ("ChargingService.Action.SkipTimeout", "true"),
    ("ChargingService.Action.SkipTimeout", "true"),
    ("ChargingService.Transaction.Setting.Language", "de-DE"),
    ("ChargingService.Transaction.Setting.Language", "en-GB"),
    ("ChargingService.Action.SkipTimeout", "true"),
    ("ChargingService.Action.Stop", "true"),
]

EXPECTED_STATES = [
    ("UNKNOWN", "available"),
    ("available", "preparing"), ("preparing", "available"),                              # refused card
    ("available", "preparing"), ("preparing", "initiated"), ("initiated", "available"),  # cancelled
    ("available", "preparing"), ("preparing", "initiated"), ("initiated", "charging"),
    ("charging", "suspended EV"), ("suspended EV", "charging"),
    ("charging", "suspended EVSE"), ("suspended EVSE", "charging"),
    ("charging", "stopping"), ("stopping", "finishing"), ("finishing", "wait cable returned"),
    ("wait cable returned", "available"),
    ("available", "initiated"), ("initiated", "charging"), ("charging", "suspended EV"),   # from the backend
    ("suspended EV", "stopping"), ("stopping", "finishing"), ("finishing", "wait cable returned"),
    ("wait cable returned", "available"),
    ("available", "faulted"), ("faulted", "available"),
]

def planned_screens():
    """The screens of RUN in order; those that may pass before one in parentheses."""
    out = []
    for step in RUN:
        if step.event[0] == "screen":
            out += ["(%s)" % name for name in step.passing] + [step.event[1]]
    return out


# Screens whose frames differ only by a turning spinner: one frame a second is kept of them.
SPINNER_SCREENS = ("splash", "authRfid", "terminatingInfo")

LINE_TIME_RE = re.compile(r"^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\]")
SCREEN_RE = re.compile(r"\] (\w+)ScreenCreate called$")
STATE_RE = re.compile(r"Transaction state changed on Evse\[1\] from (.+) to (.+)$")
KEY_RE = re.compile(r"\] largePillKeyEventHandler called$")

SCREEN_WAIT_S = 150      # longest the scenario takes to bring the next screen (its steps wait 120 s at most)
START_WAIT_S = 120       # for a program to start drawing or to attach the key feed
KEY_WAIT_S = 60          # a key press reaches the pills' handler within a few input periods
TIMEOUT_WAIT_S = 90      # a screen's 30 s timeout, with room for a slow machine
COSMETIC_WAIT_S = 2      # for a frame to show a key's effect; nothing is checked on it


class RunError(Exception):
    pass


def line_ms(line):
    """The time of a log line in milliseconds since the epoch (the programs log in UTC here)."""
    m = LINE_TIME_RE.match(line)
    if not m:
        return None
    stamp = datetime.datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f").replace(tzinfo=datetime.timezone.utc)
    return int(stamp.timestamp() * 1000)


class LogFollower:
    """Reads quillon's log as it grows and keeps the events the run needs, with their times."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = ""
        self.creates = []     # every screen create: (ms, name)
        self.shows = []       # showings: creates of another screen than the one before
        self.states = []      # (ms, from, to)
        self.keys = []        # ms of each call of the pills' key handler
        self.lines = []       # (ms, text)
        self.last_ms = 0

    def poll(self):
        try:
            with open(self.path, "r", encoding="utf-8", errors="replace") as f:
                f.seek(self.offset)
                data = f.read()
                self.offset = f.tell()
        except FileNotFoundError:
            return
        text = self.partial + data
        lines = text.split("\n")
        self.partial = lines.pop()
        for line in lines:
            ms = line_ms(line)
            if ms is None:
                ms = self.last_ms
            self.last_ms = ms
            self.lines.append((ms, line))
            m = SCREEN_RE.search(line)
            if m:
                self.creates.append((ms, m.group(1)))
                if not self.shows or self.shows[-1][1] != m.group(1):
                    self.shows.append((ms, m.group(1)))
                continue
            m = STATE_RE.search(line)
            if m:
                self.states.append((ms, m.group(1), m.group(2)))
                continue
            if KEY_RE.search(line):
                self.keys.append(ms)

    def screens(self):
        return [name for _, name in self.shows]

    def scenario_stopped(self):
        """The data store's line when the scenario's steps stopped (a gate or a write that never
        came), or None."""
        for _, line in self.lines:
            if line.startswith("qvn data store: scenario") and line.endswith("steps stop"):
                return line
        return None

    def count(self, text):
        return sum(1 for _, line in self.lines if text in line)


class Progress:
    """How far the run got: the time of each step reached, in the order of RUN, and the problem
    that stops it (None while the next step may still come)."""

    def __init__(self, reached, problem):
        self.reached = reached
        self.problem = problem


def follow_run(steps, shows, states):
    """Matches the steps to the showings ([(ms, screen)]) and state changes ([(ms, from, to)])."""
    reached = []
    shown_at = -1    # the showing of the last screen step reached
    changed_at = -1  # the change of the last state step reached
    for number, step in enumerate(steps, start=1):
        if step.event[0] == "screen":
            i = shown_at + 1
            while i < len(shows) and shows[i][1] != step.event[1] and shows[i][1] in step.passing:
                i += 1
            if i >= len(shows):
                break
            if shows[i][1] != step.event[1]:
                before = ("after the %s screen" % shows[shown_at][1]) if shown_at >= 0 else "first"
                return Progress(reached, "step %d of %d, %s: the display showed the %s screen %s instead"
                                % (number, len(steps), step.describe(), shows[i][1], before))
            shown_at = i
            reached.append(shows[i][0])
        else:
            i = next((k for k in range(changed_at + 1, len(states)) if states[k][1:] == step.event[1:]), None)
            if i is None:
                break
            changed_at = i
            reached.append(states[i][0])
    if len(reached) == len(steps) and shown_at + 1 < len(shows):
        return Progress(reached, "screens shown after the last step: %s" % [name for _, name in shows[shown_at + 1:]])
    return Progress(reached, None)


def numbered_frames(folder):
    try:
        names = sorted(n for n in os.listdir(folder) if re.fullmatch(r"frame-\d{6}\.png", n))
    except FileNotFoundError:
        return []
    return [os.path.join(folder, n) for n in names]


def wait_until(condition, seconds, what, process_checks=()):
    """Waits for the condition; `what` (a text, or a function giving one when the wait fails)
    names what was waited for."""
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return
        for name, proc in process_checks:
            if proc.poll() is not None:
                raise RunError("%s ended (status %s) while waiting for %s"
                               % (name, proc.returncode, what() if callable(what) else what))
        if time.monotonic() > deadline:
            raise RunError("gave up after %d s waiting for %s" % (seconds, what() if callable(what) else what))
        time.sleep(0.02)


def wait_briefly(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.02)


def program_long_bytes(path):
    """Width of a C long in the program: its ELF class (the fifth byte of the file)."""
    with open(path, "rb") as f:
        header = f.read(5)
    return 4 if header[4:5] == b"\x01" else 8


class KeyFeed:
    """The write end of the FIFO that the display attaches as one more side-key device."""

    def __init__(self, path, long_bytes):
        self.path = path
        self.long_bytes = long_bytes
        self.fd = None

    def open(self, seconds, checks):
        def try_open():
            try:
                # Without a reader, opening for writing without blocking fails (ENXIO).
                self.fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
                return True
            except OSError:
                return False
        wait_until(try_open, seconds, "the display to attach the key feed " + self.path, checks)
        os.set_blocking(self.fd, True)

    def event(self, type_, code, value):
        now = time.time()
        sec = int(now)
        usec = int((now - sec) * 1e6)
        # struct input_event: struct timeval (two longs of the display program, which may be a
        # 32-bit program run under emulation), type, code (unsigned 16), value (signed 32).
        layout = "<iiHHi" if self.long_bytes == 4 else "<qqHHi"
        return struct.pack(layout, sec, usec, type_, code, value)

    def key(self, code, value):
        os.write(self.fd, self.event(EV_KEY, code, value) + self.event(EV_SYN, 0, 0))

    def press(self, code):
        self.key(code, 1)
        self.key(code, 0)

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


def program_env(base, extra):
    env = dict(base)
    for name in list(env):
        if name.startswith("LC_") or name in ("LANGUAGE", "LV_HEADLESS_SNAPSHOT_DIR", "QVN_STORE_SCENARIO",
                                              "QVN_STORE_JOURNAL", "QVN_HMI_KEY_FEED"):
            del env[name]
    env.update(extra)
    return env


def stop_process(proc, sig, seconds):
    if proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(seconds)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return proc.returncode


def read(path):
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def frame_index(folder):
    """The kept frames of a snapshot folder with their flush times: [(ms, path)]."""
    out = []
    for line in read(os.path.join(folder, "frames.txt")).splitlines():
        parts = line.split()
        if len(parts) == 2 and os.path.exists(os.path.join(folder, parts[0])):
            out.append((int(parts[1]), os.path.join(folder, parts[0])))
    return out


def label_frames(follower, captions, splash, display):
    """Each frame with the screen shown and the newest caption at its time: [(ms, path, screen,
    caption)], spinner turns thinned to one frame a second, splash frames up to the display
    program's first frame."""
    first_display = display[0][0] if display else None
    frames = [(ms, p, "splash") for ms, p in splash if first_display is None or ms <= first_display]
    for ms, p in display:
        shown = [name for t, name in follower.creates if t <= ms]
        # The display program may flush its empty screen before it creates the first one.
        frames.append((ms, p, shown[-1] if shown else "blank"))
    captions = sorted(captions)
    out = []
    last_kept = {}
    for ms, p, screen in frames:
        caption = "Starting: the splash screen until the display program takes over"
        for t, text in captions:
            if t <= ms and screen != "splash":
                caption = text
        if screen in SPINNER_SCREENS and out and out[-1][2] == screen and out[-1][3] == caption:
            if ms - last_kept.get(screen, 0) < 1000:
                continue
        last_kept[screen] = ms
        out.append((ms, p, screen, caption))
    return out


def gather_frames(run, labelled):
    """frames/0001.png... in the order they were drawn, with frames/labels.txt."""
    frames_dir = os.path.join(run, "frames")
    shutil.rmtree(frames_dir, ignore_errors=True)
    os.makedirs(frames_dir)
    with open(os.path.join(frames_dir, "labels.txt"), "w", encoding="utf-8") as labels:
        for i, (ms, src, screen, caption) in enumerate(labelled, start=1):
            shutil.copyfile(src, os.path.join(frames_dir, "%04d.png" % i))
            labels.write("%04d\t%s\t%s\n" % (i, screen, caption))
    return len(labelled)


def check_run(run, follower, progress, brisel_status, journal_path, labelled):
    problems = []
    # Every showing of a screen left a frame, and the splash screen its own.
    shown_in_frames = [screen for _, _, screen, _ in labelled]
    if "splash" not in shown_in_frames:
        problems.append("no frame of the splash screen")
    collapsed = [name for i, name in enumerate(shown_in_frames) if i == 0 or shown_in_frames[i - 1] != name]
    collapsed = [name for name in collapsed if name not in ("splash", "blank")]
    if collapsed != follower.screens():
        problems.append("frames:\n  screens in the frames %s\n  screens shown         %s"
                        % (collapsed, follower.screens()))
    missing = [name for name in ALL_SCREENS if name not in follower.screens()]
    if missing:
        problems.append("screens never shown: %s" % missing)
    if progress.problem or len(progress.reached) < len(RUN):
        problem = progress.problem or "step %d of %d, %s: never came" % (
            len(progress.reached) + 1, len(RUN), RUN[len(progress.reached)].describe())
        problems.append("steps: %s\n  screens planned %s\n  screens shown   %s"
                        % (problem, planned_screens(), follower.screens()))
    states = [(a, b) for _, a, b in follower.states]
    if states != EXPECTED_STATES:
        problems.append("transaction states:\n  expected %s\n  seen     %s" % (EXPECTED_STATES, states))

    # The key paths that leave no write: the two 30 s timeouts, the language chosen and the
    # screen created again in it, the held key.
    for text in ("StopChargingInfoScreen did reach the timeout without action, closing...",
                 "MaintenanceDetailsScreen did reach the timeout without action, closing..."):
        if follower.count(text) != 1:
            problems.append("%r logged %d times, not once" % (text, follower.count(text)))
    for before, after in (("en_GB", "de_DE"), ("de_DE", "en_GB")):
        text = "Language changed on model side from %s to %s" % (before, after)
        changed = [ms for ms, line in follower.lines if text in line]
        if len(changed) != 1:
            problems.append("%r logged %d times, not once" % (text, len(changed)))
        elif not any(ms >= changed[0] and name == "charging" for ms, name in follower.creates):
            problems.append("the charging screen was not created again after %r" % text)

    # The hand-over: brisel ended by it (status 0, no stop signal), having authorised the display
    # program's magic and dropped master; the display program took master afterwards.
    if brisel_status != 0:
        problems.append("brisel ended with status %s" % brisel_status)
    if "Received signal" in read(os.path.join(run, "brisel.out")):
        problems.append("brisel was stopped by a signal, not by the hand-over")
    brisel_drm = read(os.path.join(run, "drm-brisel.log")).split()
    quillon_drm = read(os.path.join(run, "drm-quillon.log")).splitlines()
    if "auth" not in brisel_drm or "drop" not in brisel_drm:
        problems.append("brisel did not authorise and drop master: %r" % brisel_drm)
    if not quillon_drm or not quillon_drm[-1].startswith("setMaster"):
        problems.append("quillon did not take master: %r" % quillon_drm)

    writes = []
    for line in read(journal_path).splitlines():
        try:
            writes.append(json.loads(line))
        except ValueError:
            problems.append("journal line is not JSON: %r" % line)
    by_display = [(w.get("channel"), w.get("value")) for w in writes if w.get("client") == "Display"]
    if by_display != EXPECTED_WRITES:
        problems.append("data-store writes:\n  expected %s\n  made     %s" % (EXPECTED_WRITES, by_display))

    log = read(os.path.join(run, "quillon.log"))
    for bad in ("Screen manager: ", "Create of screen", "Destroy of screen", "Failed to set language",
                "UI model callback failed", "Binding textdomain failed", "Translation catalogue rejected"):
        if bad in log:
            problems.append("quillon logged %r" % bad)
    return problems


def scenario_values_problems(scenario):
    """The session values of the scenario add up: between two meter readings the energy is the
    power reported with the later one times the time between them, and the battery level never
    falls while a transaction lasts."""
    problems = []
    now = {}
    prefix = "ChargingService.Transaction."
    for number, step in enumerate(scenario["steps"]):
        values = {v["channel"][len(prefix):]: v["value"] for v in step.get("set", [])
                  if v.get("device") == "EVSE1" and v["channel"].startswith(prefix)}
        if "Specification.TimeStart" in values:
            now = {}   # a new transaction
        if "Measure.TimeLast" in values and "Measure.TimeLast" in now and "Measure.EnergyMeterLast" in now:
            hours = (values["Measure.TimeLast"] - now["Measure.TimeLast"]) / 3600.0
            energy = values.get("Measure.EnergyMeterLast", now["Measure.EnergyMeterLast"]) - now["Measure.EnergyMeterLast"]
            power = values.get("Measure.ActivePower", now.get("Measure.ActivePower", 0.0))
            if abs(energy - power * hours) > 1.0:
                problems.append("scenario step %d: %.1f Wh in %.2f h at %.0f W" % (number, energy, hours, power))
        level = values.get("Measure.BatteryLevelLast")
        if level is not None and level >= 0 and now.get("Measure.BatteryLevelLast", -1) > level:
            problems.append("scenario step %d: the battery falls to %d %%" % (number, level))
        now.update(values)
    return problems


def paced_scenario(source, target, factor):
    """The scenario with its pauses scaled to the pace (the file itself is the slow pace)."""
    with open(source, encoding="utf-8") as f:
        scenario = json.load(f)
    for step in scenario["steps"]:
        after = step.get("afterMs", 0)
        if after > 0:
            step["afterMs"] = max(SCENARIO_MIN_STEP_MS, int(after * factor)) if factor < 1 else int(after * factor)
    with open(target, "w", encoding="utf-8") as f:
        json.dump(scenario, f)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True, help="folder of this run")
    parser.add_argument("--bin", required=True, help="folder of the installed programs")
    parser.add_argument("--demo", required=True, help="tools/demo folder")
    parser.add_argument("--locpath", required=True, help="folder of the compiled locales")
    parser.add_argument("--drm-handover", required=True, help="preloaded stand-in of the DRM hand-over calls")
    parser.add_argument("--pace", choices=sorted(PACES), default="slow", help="slow to watch, fast to check")
    args = parser.parse_args()
    pace = PACES[args.pace]

    run = os.path.abspath(args.run)
    splash_dir = os.path.join(run, "snapshots-splash")
    display_dir = os.path.join(run, "snapshots-display")
    os.makedirs(splash_dir, exist_ok=True)
    os.makedirs(display_dir, exist_ok=True)
    fifo = os.path.join(run, "keys.fifo")
    if not os.path.exists(fifo):
        os.mkfifo(fifo)
    journal = os.path.join(run, "journal.jsonl")
    scenario = os.path.join(run, "scenario.json")
    paced_scenario(os.path.join(args.demo, "scenario.json"), scenario, pace["scenario"])

    asan = os.environ.get("ASAN_OPTIONS", "")
    ld_path = os.environ.get("LD_LIBRARY_PATH", "")
    common = {
        "LOCPATH": args.locpath,
        "LANG": "en_GB.UTF-8",
        # The scenario's time zone too: the log times and the frames' times compare in UTC.
        "TZ": "UTC0",
        "QVN_LOG_CONFIG": os.path.join(args.demo, "logging.json"),
        "LV_HEADLESS_RESOLUTION": "1024x600",
        "LV_HEADLESS_SNAPSHOT_KEEP": "1",
        # The DRM calls of the hand-over go to a stand-in: the headless display has no card. Its
        # card keeps the kernel's rules for master, with the strictest permission rule (before 5.8:
        # only CAP_SYS_ADMIN may set or drop master), which the programs, run as this user, meet.
        # LD_PRELOAD splits at spaces, which the build tree's path may hold: the stand-in goes by
        # its file name, found in its folder through LD_LIBRARY_PATH (which splits at colons only).
        "LD_PRELOAD": os.path.basename(args.drm_handover),
        "LD_LIBRARY_PATH": os.pathsep.join(
            [os.path.dirname(os.path.abspath(args.drm_handover))] + ([ld_path] if ld_path else [])),
        "FAKE_DRM_KERNEL": "5.7",
        "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0",
    }
    brisel_env = program_env(os.environ, dict(common, **{
        "LV_HEADLESS_SNAPSHOT_DIR": splash_dir,
        "FAKE_DRM_LOG": os.path.join(run, "drm-brisel.log"),
    }))
    quillon_env = program_env(os.environ, dict(common, **{
        "LV_HEADLESS_SNAPSHOT_DIR": display_dir,
        "QVN_STORE_SCENARIO": scenario,
        "QVN_STORE_JOURNAL": journal,
        "QVN_HMI_KEY_FEED": fifo,
        "FAKE_DRM_LOG": os.path.join(run, "drm-quillon.log"),
    }))

    follower = LogFollower(os.path.join(run, "quillon.log"))
    feed = KeyFeed(fifo, program_long_bytes(os.path.join(args.bin, "quillon")))
    captions = []   # (ms, caption) of the keys pressed
    brisel = quillon = None
    brisel_status = None
    error = None
    started = time.monotonic()
    try:
        print("demo: starting brisel (%s pace)" % args.pace, flush=True)
        brisel = subprocess.Popen([os.path.join(args.bin, "brisel")], env=brisel_env,
                                  stdout=open(os.path.join(run, "brisel.out"), "wb"),
                                  stderr=open(os.path.join(run, "brisel.log"), "wb"))
        checks = [("brisel", brisel)]
        wait_until(lambda: os.path.exists(QUEUE_FILE) and os.path.exists(os.path.join(splash_dir, "latest.png")),
                   START_WAIT_S, "brisel to draw and serve the hand-over queue", checks)
        # The splash screen a moment on its own before the display program comes.
        time.sleep(pace["after"])

        print("demo: starting quillon", flush=True)
        # In the run folder: the scenario's gate files are named relative to it.
        quillon = subprocess.Popen([os.path.join(args.bin, "quillon")], env=quillon_env, cwd=run,
                                   stdout=open(os.path.join(run, "quillon.out"), "wb"),
                                   stderr=open(os.path.join(run, "quillon.log"), "wb"))
        checks = [("quillon", quillon)]

        def wait_step(number):
            """Waits until step `number` (from 0) of RUN is reached; fails at once when the display
            went another way or the scenario stopped, naming the step."""
            step = RUN[number]

            def reached():
                follower.poll()
                progress = follow_run(RUN, follower.shows, follower.states)
                if progress.problem:
                    raise RunError(progress.problem)
                if len(progress.reached) > number:
                    return True
                stopped = follower.scenario_stopped()
                if stopped:
                    raise RunError("step %d of %d, %s: cannot come, the scenario stopped: %s"
                                   % (number + 1, len(RUN), step.describe(), stopped))
                return False

            def what():
                last_state = follower.states[-1][1:] if follower.states else "none"
                return "step %d of %d, %s (screens so far: %s; last state change: %s)" % (
                    number + 1, len(RUN), step.describe(), follower.screens(), last_state)

            wait_until(reached, SCREEN_WAIT_S, what, checks)

        def wait_keys_handled(before, count=1, what="a key to reach the display"):
            """Waits until the pills' handler has seen `count` key events since `before` lines of
            it: it logs a line per pill for each event, all within one input period, so the
            events are told apart by their times."""
            def handled():
                follower.poll()
                return len(set(follower.keys[before:])) >= count
            wait_until(handled, KEY_WAIT_S, what, checks)

        def wait_new_frame(count_before):
            wait_briefly(lambda: len(numbered_frames(display_dir)) > count_before, COSMETIC_WAIT_S)

        def open_gate(name):
            with open(os.path.join(run, name), "w") as f:
                f.write("open\n")

        for number, step in enumerate(RUN):
            wait_step(number)
            print("demo: step %d, %s" % (number + 1, step.describe()), flush=True)
            if any(action[0] in ("press", "hold") for action in step.actions) and feed.fd is None:
                feed.open(START_WAIT_S, checks)
            for action in step.actions:
                follower.poll()
                before = len(follower.keys)
                frames_before = len(numbered_frames(display_dir))
                if action[0] == "shown":
                    open_gate(action[1])
                    continue
                if action[0] == "gate":
                    time.sleep(pace["after"])
                    open_gate(action[1])
                    continue
                if action[0] == "timeout":
                    _, name, text, caption = action
                    captions.append((int(time.time() * 1000), caption))
                    shows_before = len(follower.shows)
                    print("demo:   waiting for the %s screen's timeout" % name, flush=True)
                    wait_until(lambda: (follower.poll(), follower.count(text) > 0)[1], TIMEOUT_WAIT_S,
                               "the timeout of the %s screen" % name, checks)
                    wait_until(lambda: (follower.poll(), len(follower.shows) > shows_before)[1], SCREEN_WAIT_S,
                               "the screen after the %s screen's timeout" % name, checks)
                    continue
                time.sleep(pace["key"])
                print("demo:   %s" % action[-1], flush=True)
                captions.append((int(time.time() * 1000), action[-1]))
                if action[0] == "press":
                    feed.press(action[1])
                else:
                    # Held at least that long, and until the display has seen the key repeat: a
                    # display slow to read it would otherwise see a short press.
                    feed.key(action[1], 1)
                    time.sleep(action[2])
                    wait_keys_handled(before, 3, what="the held key to repeat (a press and two repeats)")
                    feed.key(action[1], 0)
                wait_keys_handled(before)
                wait_new_frame(frames_before)

        # The last screen is drawn and its frame written before the display program is stopped.
        def last_screen_drawn():
            follower.poll()
            frames = frame_index(display_dir)
            return bool(frames) and bool(follower.creates) and frames[-1][0] >= follower.creates[-1][0]
        wait_until(last_screen_drawn, SCREEN_WAIT_S, "a frame of the last screen", checks)
        time.sleep(pace["after"])
        print("demo: session played through in %.0f s" % (time.monotonic() - started), flush=True)
    except RunError as e:
        error = str(e)
    finally:
        feed.close()
        if quillon is not None:
            stop_process(quillon, signal.SIGTERM, 20)
        if brisel is not None:
            # It ends by itself a second after the hand-over.
            try:
                brisel_status = brisel.wait(20)
            except subprocess.TimeoutExpired:
                brisel_status = stop_process(brisel, signal.SIGTERM, 20)
        follower.poll()

    progress = follow_run(RUN, follower.shows, follower.states)
    for at, step in zip(progress.reached, RUN):
        if step.caption:
            captions.append((at, step.caption))
    labelled = label_frames(follower, captions, frame_index(splash_dir), frame_index(display_dir))
    n = gather_frames(run, labelled)
    with open(os.path.join(run, "screens.txt"), "w") as f:
        f.write("\n".join(follower.screens()) + "\n")
    print("demo: %d frames, %d screens shown: %s" % (n, len(follower.shows), " > ".join(follower.screens())),
          flush=True)

    problems = check_run(run, follower, progress, brisel_status, journal, labelled)
    with open(scenario, encoding="utf-8") as f:
        problems += scenario_values_problems(json.load(f))
    if error:
        problems.insert(0, error)
    with open(os.path.join(run, "check.txt"), "w") as f:
        f.write("\n".join(problems) + "\n" if problems else "ok\n")
    if problems:
        for p in problems:
            print("demo: FAIL: " + p, file=sys.stderr, flush=True)
        return 1
    print("demo: screens, states, key paths, hand-over and writes as expected", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
