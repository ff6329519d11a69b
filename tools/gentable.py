"""Shared by the table generators in tools/: write a generated source file, or with
--check on the command line only compare it and fail when the committed one differs."""
import os
import sys


def write_or_check(path, text, generator):
    if "--check" in sys.argv[1:]:
        with open(path, encoding="utf-8") as f:
            if f.read() != text:
                sys.exit("%s is out of date: run tools/%s" % (path, generator))
        return
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def root():
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
