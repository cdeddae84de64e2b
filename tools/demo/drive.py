#!/usr/bin/env python3
"""Runs brisel, then quillon, as on the station and plays the side keys of the demo.

Started by tools/run-demo.sh inside private mount and IPC namespaces, where /usr/share/qvn holds
the staged assets and catalogues, /dev/mqueue is a fresh queue file system, /tmp is private and
the station's integration parameters file is in place. Follows quillon's log to know which
screen is shown, presses keys through the key feed when the screen that needs them is up, opens
the scenario's gates (files it waits for) once those keys are done, waits for the scenario to come
back to the available screen, then stops both programs, gathers the frames in order and checks
the run (screens, transaction states, hand-over, data-store writes).
"""

import argparse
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

# The keys of the run, each entry: what to wait for (the n-th showing of a screen, or a change of
# EVSE 1's transaction state), the keys to press then, one after the other, and the gate file to
# create afterwards, which the scenario waits for before it goes on (so no key races a step of
# the scenario). Every screen but the language screen has the language pill bottom left; on the
# language screen top left moves up, top right down, bottom left goes back.
KEY_PLAN = [
    (("screen", "available", 1), [BOTTOM_LEFT], None),                          # language pill
    (("screen", "language", 1),
     [TOP_RIGHT, TOP_RIGHT, TOP_RIGHT, TOP_LEFT, TOP_LEFT, TOP_LEFT, BOTTOM_LEFT], None),  # down, up, back
    (("screen", "available", 2), [], "gate-language-done"),
    (("state", "suspended EV", "charging"), [BOTTOM_RIGHT], None),              # stop charging
    (("screen", "stopChargingInfo", 1), [BOTTOM_RIGHT], None),                  # cancel
    (("screen", "charging", 2), [BOTTOM_RIGHT], None),                          # stop charging
    (("screen", "stopChargingInfo", 2), [], "gate-stop-info-shown"),            # the card is tapped
    (("screen", "chargingResult", 1), [BOTTOM_RIGHT], None),                    # done (skips the timeout)
    (("screen", "maintenance", 1), [BOTTOM_RIGHT], None),                       # details
    (("screen", "maintenanceDetails", 1), [BOTTOM_RIGHT], None),                # close
    (("screen", "maintenance", 2), [], "gate-details-closed"),
]

EXPECTED_SCREENS = [
    "available", "language", "available",
    "authRfid", "chargingConnectVehicle", "chargingVehicleConnected", "charging",
    "stopChargingInfo", "charging", "stopChargingInfo",
    "terminatingInfo", "chargingResult", "chargingDisconnectVehicle",
    "maintenance", "maintenanceDetails", "maintenance",
    "emergencyStop", "available",
]

# The only write of the display: the done pill of the result screen. The stop pill opens the
# information screen (the session was started by card), it does not stop.
EXPECTED_WRITES = [("ChargingService.Action.SkipTimeout", "true")]

EXPECTED_STATES = [
    ("UNKNOWN", "available"), ("available", "preparing"), ("preparing", "initiated"),
    ("initiated", "charging"), ("charging", "suspended EV"), ("suspended EV", "charging"),
    ("charging", "stopping"), ("stopping", "finishing"), ("finishing", "wait cable returned"),
    ("wait cable returned", "faulted"), ("faulted", "available"),
]

SCREEN_RE = re.compile(r"\] (\w+)ScreenCreate called$")
STATE_RE = re.compile(r"Transaction state changed on Evse\[1\] from (.+) to (.+)$")
KEY_RE = re.compile(r"\] largePillKeyEventHandler called$")

SCREEN_WAIT_S = 150      # longest the scenario takes to bring the next screen (its steps wait 120 s at most)
KEY_WAIT_S = 20          # a key press reaches the pills' handler within a few input periods
COSMETIC_WAIT_S = 2      # for a frame to show a key's effect; nothing is checked on it


class RunError(Exception):
    pass


class LogFollower:
    """Reads quillon's log as it grows and keeps the events the run needs."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = ""
        self.screens = []
        self.states = []
        self.keys = 0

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
            m = SCREEN_RE.search(line)
            if m:
                self.screens.append(m.group(1))
                continue
            m = STATE_RE.search(line)
            if m:
                self.states.append((m.group(1), m.group(2)))
                continue
            if KEY_RE.search(line):
                self.keys += 1


def numbered_frames(folder):
    try:
        names = sorted(n for n in os.listdir(folder) if re.fullmatch(r"frame-\d{6}\.png", n))
    except FileNotFoundError:
        return []
    return [os.path.join(folder, n) for n in names]


def wait_until(condition, seconds, what, process_checks=()):
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return
        for name, proc in process_checks:
            if proc.poll() is not None:
                raise RunError("%s ended (status %s) while waiting for %s" % (name, proc.returncode, what))
        if time.monotonic() > deadline:
            raise RunError("gave up waiting for %s" % what)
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

    def press(self, code):
        data = (self.event(EV_KEY, code, 1) + self.event(EV_SYN, 0, 0) +
                self.event(EV_KEY, code, 0) + self.event(EV_SYN, 0, 0))
        os.write(self.fd, data)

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


def gather_frames(run, splash_dir, display_dir):
    """frames/0001.png...: the splash screen's frames up to the display program's first frame,
    then the display program's frames, in the order they were drawn."""
    splash = numbered_frames(splash_dir)
    display = numbered_frames(display_dir)
    if display:
        first_display = os.stat(display[0]).st_mtime_ns
        splash = [p for p in splash if os.stat(p).st_mtime_ns <= first_display]
    frames_dir = os.path.join(run, "frames")
    shutil.rmtree(frames_dir, ignore_errors=True)
    os.makedirs(frames_dir)
    out = []
    for i, src in enumerate(splash + display, start=1):
        dst = os.path.join(frames_dir, "%04d.png" % i)
        shutil.copyfile(src, dst)
        out.append(dst)
    return out, len(splash), len(display)


def check_run(run, follower, brisel_status, journal_path, n_splash, n_display):
    problems = []
    # Every screen shown left at least one frame, and the splash screen its own.
    if n_splash < 1 or n_display < len(follower.screens):
        problems.append("frames: %d of the splash screen, %d of the display program for %d screens"
                        % (n_splash, n_display, len(follower.screens)))
    if follower.screens != EXPECTED_SCREENS:
        problems.append("screens:\n  expected %s\n  shown    %s" % (EXPECTED_SCREENS, follower.screens))
    if follower.states != EXPECTED_STATES:
        problems.append("transaction states:\n  expected %s\n  seen     %s" % (EXPECTED_STATES, follower.states))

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
                "UI model callback failed", "Binding textdomain failed"):
        if bad in log:
            problems.append("quillon logged %r" % bad)
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True, help="folder of this run")
    parser.add_argument("--bin", required=True, help="folder of the installed programs")
    parser.add_argument("--demo", required=True, help="tools/demo folder")
    parser.add_argument("--locpath", required=True, help="folder of the compiled locales")
    parser.add_argument("--drm-handover", required=True, help="preloaded stand-in of the DRM hand-over calls")
    args = parser.parse_args()

    run = os.path.abspath(args.run)
    splash_dir = os.path.join(run, "snapshots-splash")
    display_dir = os.path.join(run, "snapshots-display")
    os.makedirs(splash_dir, exist_ok=True)
    os.makedirs(display_dir, exist_ok=True)
    fifo = os.path.join(run, "keys.fifo")
    if not os.path.exists(fifo):
        os.mkfifo(fifo)
    journal = os.path.join(run, "journal.jsonl")

    asan = os.environ.get("ASAN_OPTIONS", "")
    common = {
        "LOCPATH": args.locpath,
        "LANG": "en_GB.UTF-8",
        "QVN_LOG_CONFIG": os.path.join(args.demo, "logging.json"),
        "LV_HEADLESS_RESOLUTION": "1024x600",
        "LV_HEADLESS_SNAPSHOT_KEEP": "1",
        # The DRM calls of the hand-over go to a stand-in: the headless display has no card.
        "LD_PRELOAD": args.drm_handover,
        "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0",
    }
    brisel_env = program_env(os.environ, dict(common, **{
        "LV_HEADLESS_SNAPSHOT_DIR": splash_dir,
        "LV_HEADLESS_SNAPSHOT_INTERVAL_MS": "300",
        "FAKE_DRM_LOG": os.path.join(run, "drm-brisel.log"),
    }))
    quillon_env = program_env(os.environ, dict(common, **{
        "LV_HEADLESS_SNAPSHOT_DIR": display_dir,
        "QVN_STORE_SCENARIO": os.path.join(args.demo, "scenario.json"),
        "QVN_STORE_JOURNAL": journal,
        "QVN_HMI_KEY_FEED": fifo,
        "FAKE_DRM_LOG": os.path.join(run, "drm-quillon.log"),
    }))

    follower = LogFollower(os.path.join(run, "quillon.log"))
    feed = KeyFeed(fifo, program_long_bytes(os.path.join(args.bin, "quillon")))
    brisel = quillon = None
    brisel_status = None
    error = None
    try:
        print("demo: starting brisel", flush=True)
        brisel = subprocess.Popen([os.path.join(args.bin, "brisel")], env=brisel_env,
                                  stdout=open(os.path.join(run, "brisel.out"), "wb"),
                                  stderr=open(os.path.join(run, "brisel.log"), "wb"))
        checks = [("brisel", brisel)]
        wait_until(lambda: os.path.exists(QUEUE_FILE) and os.path.exists(os.path.join(splash_dir, "latest.png")),
                   60, "brisel to draw and serve the hand-over queue", checks)
        # A few turns of the spinner before the display program comes.
        wait_briefly(lambda: len(numbered_frames(splash_dir)) >= 4, 3)

        print("demo: starting quillon", flush=True)
        # In the run folder: the scenario's gate files are named relative to it.
        quillon = subprocess.Popen([os.path.join(args.bin, "quillon")], env=quillon_env, cwd=run,
                                   stdout=open(os.path.join(run, "quillon.out"), "wb"),
                                   stderr=open(os.path.join(run, "quillon.log"), "wb"))
        checks = [("quillon", quillon)]

        def wait_screen(name, occurrence):
            def shown():
                follower.poll()
                return follower.screens.count(name) >= occurrence
            wait_until(shown, SCREEN_WAIT_S, "showing %d of the %s screen (screens so far: %s)"
                       % (occurrence, name, follower.screens), checks)

        def wait_state(before, after):
            def changed():
                follower.poll()
                return (before, after) in follower.states
            wait_until(changed, SCREEN_WAIT_S, "EVSE 1 to change from %s to %s (states so far: %s)"
                       % (before, after, follower.states), checks)

        def wait_new_frame(count_before):
            wait_briefly(lambda: len(numbered_frames(display_dir)) > count_before, COSMETIC_WAIT_S)

        for trigger, keys, gate in KEY_PLAN:
            frames_before = len(numbered_frames(display_dir))
            if trigger[0] == "screen":
                wait_screen(trigger[1], trigger[2])
                print("demo: %s screen up%s" % (trigger[1], ", keys %s" % keys if keys else ""), flush=True)
            else:
                wait_state(trigger[1], trigger[2])
                print("demo: EVSE 1 %s again, keys %s" % (trigger[2], keys), flush=True)
            if keys and feed.fd is None:
                feed.open(30, checks)
            for code in keys:
                follower.poll()
                before = follower.keys
                frames_before = len(numbered_frames(display_dir))
                feed.press(code)

                def handled():
                    follower.poll()
                    return follower.keys > before
                wait_until(handled, KEY_WAIT_S, "key %d to reach the display" % code, checks)
                wait_new_frame(frames_before)
            if gate:
                wait_new_frame(frames_before)
                with open(os.path.join(run, gate), "w") as f:
                    f.write("open\n")

        # The scenario ends on the available screen after the emergency stop.
        wait_screen("available", EXPECTED_SCREENS.count("available"))
        frames_before = len(numbered_frames(display_dir))
        wait_briefly(lambda: len(numbered_frames(display_dir)) > frames_before, COSMETIC_WAIT_S)
        print("demo: session played through", flush=True)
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

    frames, n_splash, n_display = gather_frames(run, splash_dir, display_dir)
    with open(os.path.join(run, "screens.txt"), "w") as f:
        f.write("\n".join(follower.screens) + "\n")
    print("demo: %d frames (%d of the splash screen, %d of the display program)"
          % (len(frames), n_splash, n_display), flush=True)
    print("demo: screens shown: %s" % " > ".join(follower.screens), flush=True)

    problems = check_run(run, follower, brisel_status, journal, n_splash, n_display)
    if error:
        problems.insert(0, error)
    with open(os.path.join(run, "check.txt"), "w") as f:
        f.write("\n".join(problems) + "\n" if problems else "ok\n")
    if problems:
        for p in problems:
            print("demo: FAIL: " + p, file=sys.stderr, flush=True)
        return 1
    print("demo: screens, states, hand-over and writes as expected", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
