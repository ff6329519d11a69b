#!/usr/bin/env python3
"""Checks launch.py's handling of a test program that ends without a report: run once
more only when GoogleTest failed to start a death test's child, never otherwise; and
that a program repeating its tests is not taken to be exiting once a round passed."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import launch  # noqa: E402

# Stands in for a GoogleTest program under Wine. Each run counts itself; the runs listed
# in FAKE_ABORTS end with code 3 (writing FAKE_ABORT_TEXT where a death test's parent
# leaves its stderr, after a passing round's report when it repeats), the others write a
# passing report.
FAKE = textwrap.dedent('''\
    import os, sys
    state = os.environ["VD_WINE_DIR"]
    count_file = os.path.join(state, "runs")
    runs = int(open(count_file).read()) + 1 if os.path.exists(count_file) else 1
    open(count_file, "w").write(str(runs))
    report = [a for a in sys.argv if a.startswith("--gtest_output=xml:Z:")][0]
    path = report[len("--gtest_output=xml:Z:"):].replace("\\\\", "/")
    if str(runs) in os.environ["FAKE_ABORTS"].split(","):
        if "--gtest_repeat=2" in sys.argv:         # a round passed before the abort
            open(path, "w").write('<testsuites tests="1" failures="0" errors="0"/>')
        if os.environ["FAKE_ABORT_TEXT"]:
            temp = os.path.join(state, "prefix", "drive_c", "users", "u", "Temp")
            os.makedirs(temp, exist_ok=True)
            open(os.path.join(temp, "gte%d.tmp" % runs), "w").write(os.environ["FAKE_ABORT_TEXT"])
        sys.exit(3)
    open(path, "w").write('<testsuites tests="1" failures="0" errors="0"/>')
    ''')

HARNESS_ABORT = ("CHECK failed: File /usr/src/googletest/googletest/src/gtest-death-test.cc, "
                 "line 795: ::CreateProcessA( executable_path, ...) != FALSE")


class LaunchTest(unittest.TestCase):
    def launch(self, aborts, abort_text, arguments=()):
        """Runs the fake program under launch.py; returns (exit code, runs, stderr)."""
        with tempfile.TemporaryDirectory() as state:
            program = os.path.join(state, "test_fake.exe")
            with open(program, "w") as f:
                f.write("#!%s\n%s" % (sys.executable, FAKE))
            os.chmod(program, 0o755)
            env = dict(os.environ, VD_WINE_DIR=state, FAKE_ABORTS=aborts,
                       FAKE_ABORT_TEXT=abort_text)
            done = subprocess.run([sys.executable, os.path.join(HERE, "launch.py"),
                                   "--log-dir", os.path.join(state, "logs"), "--", program] + list(arguments),
                                  env=env, capture_output=True, text=True, timeout=120)
            with open(os.path.join(state, "runs")) as f:
                return done.returncode, int(f.read()), done.stderr

    def test_runs_once_more_when_a_death_test_child_could_not_start(self):
        code, runs, err = self.launch("1", HARNESS_ABORT)
        self.assertEqual((code, runs), (0, 2), err)
        self.assertIn("once more", err)

    def test_a_repeating_program_is_run_once_more_though_a_round_reported(self):
        code, runs, err = self.launch("1", HARNESS_ABORT, ["--gtest_repeat=2"])
        self.assertEqual((code, runs), (0, 2), err)

    def test_a_second_such_abort_fails(self):
        self.assertEqual(self.launch("1,2", HARNESS_ABORT)[:2], (3, 2))

    def test_other_aborts_are_not_run_again(self):
        for text in ("", "Assertion failed: rec->IsConnected()\nFile: w9xsocket.cpp"):
            with self.subTest(text=text):
                self.assertEqual(self.launch("1", text)[:2], (3, 1))

    def test_a_repeating_program_gets_no_exit_grace(self):
        program = "build/win64/tests/test_x.exe"
        self.assertFalse(launch.repeating([program, "--gtest_brief=1"], {}))
        self.assertFalse(launch.repeating([program, "--gtest_repeat=1"], {"GTEST_REPEAT": "5"}))
        self.assertTrue(launch.repeating([program, "--gtest_repeat=20"], {}))
        self.assertTrue(launch.repeating([program, "--gtest_repeat=-1"], {}))
        self.assertTrue(launch.repeating([program], {"GTEST_REPEAT": "3"}))


if __name__ == "__main__":
    unittest.main()
