#!/usr/bin/env python3
"""The demo driver's plan and how it follows a run: the steps it waits for, the screens it lets
pass, the step it names when the display goes another way, and its gates against the scenario's."""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402


def planned_run(extra=None):
    """Showings and state changes as the run would log them, one every 100 ms; `extra` maps a step
    number (from 0) to screens shown just before that step's."""
    shows, states = [], []
    ms = 0
    for number, step in enumerate(drive.RUN):
        for name in (extra or {}).get(number, ()):
            ms += 100
            shows.append((ms, name))
        ms += 100
        if step.event[0] == "screen":
            shows.append((ms, step.event[1]))
        else:
            states.append((ms, step.event[1], step.event[2]))
    return shows, states


def step_of(screen_name, occurrence):
    """The number (from 0) of the step showing that screen the n-th time."""
    found = [i for i, step in enumerate(drive.RUN) if step.event == ("screen", screen_name)]
    return found[occurrence - 1]


class FollowRun(unittest.TestCase):
    def test_cases(self):
        connect_1 = step_of("chargingConnectVehicle", 1)
        connect_2 = step_of("chargingConnectVehicle", 2)
        stopping = step_of("terminatingInfo", 1)
        shows, states = planned_run()
        cases = [
            # (what, showings, state changes, steps reached, words of the problem)
            ("as planned", shows, states, len(drive.RUN), None),
            ("the accepted card's available screen passes before both connect screens",
             *planned_run({connect_1: ["available"], connect_2: ["available"]}), len(drive.RUN), None),
            ("an available screen where none may pass",
             *planned_run({stopping: ["available"]}), stopping,
             ["step %d of %d" % (stopping + 1, len(drive.RUN)), "terminatingInfo screen", "showed the available screen"]),
            ("a screen after the last step", shows + [(10 ** 6, "maintenance")], states, len(drive.RUN),
             ["after the last step", "maintenance"]),
        ]

        for what, case_shows, case_states, reached, problem in cases:
            with self.subTest(what):
                progress = drive.follow_run(drive.RUN, case_shows, case_states)
                self.assertEqual(len(progress.reached), reached)
                if problem is None:
                    self.assertIsNone(progress.problem)
                else:
                    for words in problem:
                        self.assertIn(words, progress.problem)

    # The run that once ended a step early: an available screen more, and the emergency stop not
    # yet shown; the step waited for is that one.
    def test_the_step_waited_for_is_named(self):
        shows, states = planned_run({step_of("chargingConnectVehicle", 1): ["available"]})
        cut = [i for i, (_, name) in enumerate(shows) if name == "emergencyStop"][0]
        progress = drive.follow_run(drive.RUN, shows[:cut], states)
        self.assertIsNone(progress.problem)
        self.assertEqual(drive.RUN[len(progress.reached)].describe(), "the emergencyStop screen (Emergency stop)")


class LogFollowerReadsTheLog(unittest.TestCase):
    def test_showings_states_keys_and_a_stopped_scenario(self):
        lines = [
            "[2026-06-16 08:00:00.000] [quillon] [trace] [Charging.cpp:1] [chargingScreenCreate] chargingScreenCreate called",
            # Created again in place (a language change): the same showing.
            "[2026-06-16 08:00:01.000] [quillon] [trace] [Charging.cpp:1] [chargingScreenCreate] chargingScreenCreate called",
            "[2026-06-16 08:00:01.500] [quillon] [info] [VrxModel.cpp:1] [onTransactionStateChange] "
            "Transaction state changed on Evse[1] from charging to suspended EV",
            "[2026-06-16 08:00:02.000] [quillon] [trace] [LargePill.cpp:1] [largePillKeyEventHandler] largePillKeyEventHandler called",
            "qvn data store: scenario step 3: no file gate-x within 120000 ms; steps stop",
            "[2026-06-16 08:00:03.000] [quillon] [trace] [Language.cpp:1] [languageScreenCreate] languageScreenCreate called",
        ]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "quillon.log")
            with open(path, "w") as f:
                f.write("\n".join(lines[:3]) + "\n" + lines[3][:40])   # the last line still being written
            follower = drive.LogFollower(path)
            follower.poll()
            self.assertEqual(follower.screens(), ["charging"])
            self.assertEqual(len(follower.creates), 2)
            self.assertEqual([s[1:] for s in follower.states], [("charging", "suspended EV")])
            self.assertIsNone(follower.scenario_stopped())
            with open(path, "a") as f:
                f.write(lines[3][40:] + "\n" + "\n".join(lines[4:]) + "\n")
            follower.poll()
            self.assertEqual(follower.screens(), ["charging", "language"])
            self.assertEqual(len(follower.keys), 1)
            self.assertEqual(follower.scenario_stopped(), lines[4])


class GatesAgreeWithTheScenario(unittest.TestCase):
    def test_the_driver_opens_the_gates_the_scenario_waits_for(self):
        opened = [action[1] for step in drive.RUN for action in step.actions if action[0] in ("gate", "shown")]
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenario.json"), encoding="utf-8") as f:
            waited = [step["waitFile"] for step in json.load(f)["steps"] if "waitFile" in step]
        # Opened in the order the scenario waits for them, each once.
        self.assertEqual(opened, waited)
        self.assertEqual(len(opened), len(set(opened)))


if __name__ == "__main__":
    unittest.main()
