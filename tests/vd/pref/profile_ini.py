#!/usr/bin/env python3
"""The local preference profile as Python's configparser reads it: runs the preference
tests' program once for PrefProfileTest.ForPython, which saves a profile of changed local
settings and writes it (prefs.ini, the archive file's bytes) with the keys it must hold
(expected.txt, "name=value" lines) into FOLDER; then the profile must decode as UTF-16
with its mark, parse strictly (no duplicate sections or keys), hold the one section
"Prefs" and exactly the expected keys and values.

Usage: profile_ini.py WINERUN TEST_PROGRAM FOLDER
"""
import configparser
import os
import subprocess
import sys


def main():
    winerun, program, folder = sys.argv[1:4]
    os.makedirs(folder, exist_ok=True)
    for name in ("prefs.ini", "expected.txt"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    env = dict(os.environ, VD_PREF_PROFILE="Z:" + os.path.abspath(folder).replace("/", "\\"))
    run = subprocess.run([winerun, program, "--gtest_filter=PrefProfileTest.ForPython", "--gtest_brief=1"],
                         env=env, timeout=240)
    if run.returncode:
        sys.exit("the test program ended with %d" % run.returncode)

    raw = open(os.path.join(folder, "prefs.ini"), "rb").read()
    if not raw.startswith(b"\xff\xfe"):
        sys.exit("the profile does not start with the UTF-16 mark")
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read_string(raw.decode("utf-16"))
    if parser.sections() != ["Prefs"]:
        sys.exit("sections: %s" % parser.sections())
    expected = {}
    for line in open(os.path.join(folder, "expected.txt"), encoding="utf-8").read().splitlines():
        name, _, value = line.partition("=")
        expected[name] = value
    got = dict(parser["Prefs"])
    # A value with edge blanks or separators is quoted: the quotes are the profile's own.
    got = {k: v[1:-1] if len(v) >= 2 and v[0] == v[-1] == '"' else v for k, v in got.items()}
    if got != expected:
        for name in sorted(set(got) | set(expected)):
            if got.get(name) != expected.get(name):
                print("%s: profile %r, expected %r" % (name, got.get(name), expected.get(name)))
        sys.exit("the profile differs")
    print("profile of %d keys read by configparser" % len(got))


if __name__ == "__main__":
    main()
