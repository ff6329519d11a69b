#!/usr/bin/env python3
"""launch.py [--deadline S] [--log-dir DIR] -- COMMAND ARGS...

Starts the test realm, runs COMMAND with VD_REALM naming the realm's address file
(as a Windows path; VD_REALM_UNIX gives the same file for Unix programs),
stops the realm and exits with COMMAND's exit code. The realm also stops by itself at
its deadline or when this launcher ends, however it ends.
"""

import argparse
import glob
import os
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from realm import wait_scale

# Generous: on a machine running many Wine test programs at once the realm has been
# seen to take over 30 s to write its content and open its sockets.
READY_TIMEOUT_S = 120

# The shell's code for a program ended by SIGKILL. On a heavily loaded machine a test
# program under Wine is at times killed while it exits, after it has reported its
# results: seen as a pass followed by "Killed", never with a failure.
KILLED = 128 + 9

# The same load can keep such a program from ending at all: once its report says every
# test passed, it gets this long to exit before it is ended and counted as passed.
EXIT_GRACE_S = 60


def test_program(command):
    """Whether the command runs one of our GoogleTest programs (test_*.exe)."""
    return any(os.path.basename(arg).startswith("test_") and arg.endswith(".exe") for arg in command)


def passed_report(path):
    """Whether the GoogleTest report at path says every test ran and passed."""
    try:
        root = ElementTree.parse(path).getroot()
        return (int(root.get("tests", "0")) > 0 and root.get("failures") == "0"
                and root.get("errors") == "0")
    except (OSError, ElementTree.ParseError, ValueError):
        return False


def repeating(command, env):
    """Whether the GoogleTest program runs its tests more than once (--gtest_repeat, or
    GTEST_REPEAT): it then writes its report after each round, so a passing report does
    not mean that it is about to exit."""
    counts = [arg[len("--gtest_repeat="):] for arg in command if arg.startswith("--gtest_repeat=")]
    count = counts[-1] if counts else env.get("GTEST_REPEAT", "1")
    return count.strip() not in ("", "1")


def run(command, env, report):
    """Runs command in its own process group; returns its exit code, or KILLED when it
    was ended for not exiting within EXIT_GRACE_S of a passing report (none: no such
    bound)."""
    child = subprocess.Popen(command, env=env, start_new_session=True)
    passed_at = None
    while True:
        try:
            return child.wait(timeout=1)
        except subprocess.TimeoutExpired:
            pass
        if report is None:
            continue
        if passed_at is None:
            if os.path.exists(report) and passed_report(report):
                passed_at = time.monotonic()
        elif time.monotonic() - passed_at > EXIT_GRACE_S:
            print("launch.py: %s did not exit %d s after reporting; ending it"
                  % (" ".join(command), EXIT_GRACE_S), file=sys.stderr)
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            child.wait()
            return KILLED


def wine_state():
    """The Wine state folder tools/winerun runs this test's programs in: VD_WINE_DIR, else
    the prefix of the desktop CTest gave the test (tests/CMakeLists.txt), else the one
    every test shares."""
    if os.environ.get("VD_WINE_DIR"):
        return os.environ["VD_WINE_DIR"]
    build = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build")
    for group in range(int(os.environ.get("CTEST_RESOURCE_GROUP_COUNT", "0") or 0)):
        if os.environ.get("CTEST_RESOURCE_GROUP_%d" % group) == "desktops":
            slot = os.environ.get("CTEST_RESOURCE_GROUP_%d_DESKTOPS" % group, "")
            desktop = slot.split(",")[0].split(":")[-1]
            if desktop not in ("", "0"):
                return os.path.join(build, "wine-desktop" + desktop)
    return os.path.join(build, "wine")


def death_test_aborts(since):
    """A death test's parent sends its own stderr to a temporary file while the child
    runs; if one of GoogleTest's checks fails then (Wine failing to start the child
    under load), the program aborts with code 3 and its message stays in that file.
    Prints such files written since the run started and returns their texts. The Wine
    prefix is shared, so a file may belong to another program running at the same time."""
    state = wine_state()
    texts = []
    for path in sorted(glob.glob(os.path.join(state, "prefix", "drive_c", "users", "*", "Temp",
                                              "gte*.tmp"))):
        try:
            if os.path.getmtime(path) < since:
                continue
            with open(path, errors="replace") as f:
                text = f.read(4096).strip()
        except OSError:
            continue
        if text:
            print("launch.py: left by a death test in %s:\n%s" % (path, text), file=sys.stderr)
            texts.append(text)
    return texts


def harness_failed_to_start_child(texts):
    """Whether an abort was GoogleTest failing to create a death test's child process:
    the harness, not the code under test, so the program is worth one more run."""
    return any("CreateProcess" in text and "gtest-death-test" in text for text in texts)


def main():
    if "--" not in sys.argv:
        print(__doc__, file=sys.stderr)
        return 2
    split = sys.argv.index("--")
    parser = argparse.ArgumentParser()
    # Ten minutes, grown with every other bound by VD_TEST_WAIT_SCALE.
    parser.add_argument("--deadline", type=float, default=600 * wait_scale())
    parser.add_argument("--log-dir", default=None)
    args = parser.parse_args(sys.argv[1:split])
    command = sys.argv[split + 1:]
    if not command:
        print("launch.py: no command", file=sys.stderr)
        return 2

    here = os.path.dirname(os.path.abspath(__file__))
    base = os.path.abspath(args.log_dir or os.path.join(here, "..", "..", "build", "realm"))
    os.makedirs(base, exist_ok=True)
    run_dir = tempfile.mkdtemp(prefix=time.strftime("%Y%m%d-%H%M%S-"), dir=base)
    address_file = os.path.join(run_dir, "addresses")

    realm = subprocess.Popen([sys.executable, os.path.join(here, "realm.py"),
                              "--address-file", address_file, "--log-dir", run_dir,
                              "--deadline", str(args.deadline), "--parent", str(os.getpid())],
                             stdin=subprocess.DEVNULL)
    try:
        limit = time.monotonic() + READY_TIMEOUT_S
        while not os.path.exists(address_file):
            if realm.poll() is not None:
                print("launch.py: the realm ended at start (see %s)" % run_dir, file=sys.stderr)
                return 2
            if time.monotonic() > limit:
                print("launch.py: the realm did not start in %d s" % READY_TIMEOUT_S, file=sys.stderr)
                return 2
            time.sleep(0.02)
        # Test programs run under Wine, where the root of the Unix tree is drive Z:.
        env = dict(os.environ, VD_REALM="Z:" + address_file.replace("/", "\\"),
                   VD_REALM_UNIX=address_file)
        report = os.path.join(run_dir, "report.xml")
        if test_program(command):
            command = command + ["--gtest_output=xml:Z:" + report.replace("/", "\\")]
        repeats = repeating(command, env)
        for attempt in range(2):
            started = time.time()
            code = run(command, env, None if repeats else report)
            if code == KILLED and passed_report(report):
                print("launch.py: %s was killed while exiting, after reporting that every test"
                      " passed" % " ".join(command), file=sys.stderr)
                return 0
            if not code:
                return 0
            # A program that crashes under Wine may print nothing at all: say how it ended.
            print("launch.py: %s ended with code %d" % (" ".join(command), code), file=sys.stderr)
            # A repeating program writes its report after every round: one that exists
            # says nothing about how the last round ended.
            if not test_program(command) or (os.path.exists(report) and not repeats):
                return code
            aborts = death_test_aborts(started - 1)
            if attempt or not harness_failed_to_start_child(aborts):
                return code
            # Wine under heavy load now and then fails to start a death test's child; the
            # tests never ran, so run the program once more rather than fail them.
            print("launch.py: running it once more", file=sys.stderr)
        return code
    finally:
        realm.terminate()
        try:
            realm.wait(5)
        except subprocess.TimeoutExpired:
            realm.kill()


if __name__ == "__main__":
    sys.exit(main())
