#!/usr/bin/env python3
"""msgids_check.py [--root DIR] | --self-test

Checks that every message id of src is declared once, under one name, without running
anything. Frames take their messages from three spaces, and each is checked as far as its
conventions let a reader of the sources tell one message from another:

- the interface's global messages, FRAME_MSG_GAME + n (n from 1 up to 0xFFFF): every
  value is declared once (`const uint32_t NAME = 0x1.......;`, any declarator of such a
  declaration), never given a second name (`NAME = OTHER;` where OTHER is one of them),
  and never written as a bare number in code (an array of ids, a case label): the name a
  grep finds is at both ends;
- the screens' own broadcasts, FRAME_MSG_STORE + n (the store's and character creation's,
  which never show together): a value is declared once among a screen folder's messages;
- the frames' own messages (engine/frame/frame.h): only that header declares a FRAME_MSG_
  name, and no two of them share a value;
- a frame class's messages (FRAME_MSG_EX and up): a message gets one name, so a
  declaration that only renames another message (`A_MSG_X = B_MSG_Y;`) is refused. (The
  values themselves repeat: each class numbers its own from FRAME_MSG_EX, and one class's
  kinds of frame may read one value differently.)

Comments are not code. Prints each fault with its file and line and exits with 1 when
there is one.
"""

import argparse
import os
import re
import sys
import tempfile

SOURCES = (".h", ".cpp", ".inc")
FRAME_HEADER = os.path.join("engine", "frame", "frame.h")
GAME, STORE = 0x10000000, 0x20000000
SPACE_SPAN = 0x10000                    # ids of a space: base + 1 .. base + 0xFFFF
BASES = {"FRAME_MSG_EX", "FRAME_MSG_GAME", "FRAME_MSG_STORE"}
FRAME_EX = 70

DECLARATION = re.compile(r"\b(?:const|constexpr)\s+uint32_t\s+([^;(){}]*?);")
DECLARATOR = re.compile(r"^\s*([A-Za-z_]\w*)\s*=\s*(.+?)\s*$", re.S)
NUMBER = re.compile(r"^(0[xX][0-9A-Fa-f]+|\d+)[uUlL]*$")
BASE_PLUS = re.compile(r"^(FRAME_MSG_GAME|FRAME_MSG_STORE|FRAME_MSG_EX)\s*\+\s*(0[xX][0-9A-Fa-f]+|\d+)[uUlL]*$")
NAME = re.compile(r"^[A-Za-z_]\w*$")
LITERAL = re.compile(r"\b(0[xX][0-9A-Fa-f]+|\d+)[uUlL]*\b")


def integer(literal):
    """A C integer literal's value (0x hexadecimal, 0 octal, else decimal); None when it
    is none (an 8 or 9 after a leading 0)."""
    try:
        if literal[:2] in ("0x", "0X"):
            return int(literal, 16)
        return int(literal, 8) if len(literal) > 1 and literal[0] == "0" else int(literal)
    except ValueError:
        return None


# A comment, a block comment (to the end of the text when unclosed) or a string or
# character literal (to the end of its line when unclosed), whichever starts first.
CODE_NOISE = re.compile(r"//[^\n]*|/\*.*?(?:\*/|\Z)|\"(?:\\.|[^\"\\\n])*\"?|'(?:\\.|[^'\\\n])*'?", re.S)


def strip_comments(text):
    """The text with comments blanked (line breaks kept) and string and character
    literals emptied, so that neither holds code."""
    def blank(match):
        found = match.group(0)
        if found[0] in "\"'":
            return found[0] * 2
        return "\n" * found.count("\n")
    return CODE_NOISE.sub(blank, text)


def value_of(expression):
    """The value of a literal, or of a space base plus a literal; None for anything else."""
    expression = " ".join(expression.split())
    match = NUMBER.match(expression)
    if match:
        return integer(match.group(1))
    match = BASE_PLUS.match(expression)
    if match:
        base = {"FRAME_MSG_GAME": 0x10000000, "FRAME_MSG_STORE": 0x20000000, "FRAME_MSG_EX": FRAME_EX}
        offset = integer(match.group(2))
        return None if offset is None else base[match.group(1)] + offset
    return None


def in_space(value, base):
    return value is not None and base < value < base + SPACE_SPAN


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def declarations(text):
    """(name, expression, offset, span) of every declarator of every uint32_t constant."""
    for match in DECLARATION.finditer(text):
        body = match.group(1)
        # Array and aggregate declarations hold uses, not names.
        if "[" in body:
            continue
        offset = match.start(1)
        for part in body.split(","):
            found = DECLARATOR.match(part)
            if found:
                yield found.group(1), found.group(2), offset + part.find(found.group(1)), match.span(1)
            offset += len(part) + 1


def sources(root):
    src = os.path.join(root, "src")
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith(SOURCES):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, src), path


def check(root):
    """The faults, as lines to print."""
    faults = []
    interface = {}                  # value -> [(name, file, line)]
    screens = {}                    # (folder, value) -> [(name, file, line)]
    interface_names = set()
    aliases = []                    # (name, other, file, line)
    frame_own = {}                  # value -> [(name, file, line)]
    texts = {}
    for relative, path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as source:
            text = strip_comments(source.read())
        texts[relative] = text
        for name, expression, offset, _ in declarations(text):
            line = line_of(text, offset)
            value = value_of(expression)
            where = (name, relative, line)
            if in_space(value, GAME):
                interface.setdefault(value, []).append(where)
                interface_names.add(name)
                continue
            if in_space(value, STORE):
                if "MSG" in name:
                    screens.setdefault((os.path.dirname(relative), value), []).append(where)
                continue
            if name.startswith("FRAME_MSG_"):
                if relative != FRAME_HEADER:
                    faults.append("%s:%d: %s: a frame message outside %s" % (relative, line, name, FRAME_HEADER))
                elif value is not None and 0 < value < FRAME_EX:
                    frame_own.setdefault(value, []).append(where)
                continue
            if "MSG" not in name:
                continue
            other = " ".join(expression.split())
            if NAME.match(other) and "_MSG_" in other and other not in BASES:
                aliases.append((name, other, relative, line))
    for value, places in sorted(interface.items()):
        if len(places) > 1:
            for name, relative, line in places:
                others = ", ".join("%s (%s:%d)" % p for p in places if p != (name, relative, line))
                faults.append("%s:%d: %s = 0x%08X: declared again as %s" % (relative, line, name, value, others))
    for (_, value), places in sorted(screens.items()):
        if len(places) > 1:
            names = ", ".join("%s (%s:%d)" % p for p in places)
            faults.append("%s:%d: screen message 0x%08X has %d names: %s" % (places[0][1], places[0][2], value,
                                                                           len(places), names))
    for value, places in sorted(frame_own.items()):
        if len(places) > 1:
            names = ", ".join(p[0] for p in places)
            faults.append("%s:%d: frame message %d has %d names: %s" % (places[0][1], places[0][2], value,
                                                                        len(places), names))
    for name, other, relative, line in aliases:
        kind = "an interface message" if other in interface_names else "a message"
        faults.append("%s:%d: %s names %s %s again: use its own name" % (relative, line, name, kind, other))
    for relative, text in texts.items():
        spans = [span for _, _, _, span in declarations(text)]
        for match in LITERAL.finditer(text):
            value = integer(match.group(1))
            if not in_space(value, GAME):
                continue
            if any(start <= match.start() < end for start, end in spans):
                continue                # a declarator's own value (arrays are not among them)
            faults.append("%s:%d: 0x%08X: a bare interface message id: use its name" %
                          (relative, line_of(text, match.start()), value))
    return faults


def self_test():
    """A small tree with one declaration of each kind, good and bad."""
    cases = [
        ("const uint32_t A_UI_MSG_ONE = 0x10000001;", None),
        ("const uint32_t A_UI_MSG_ONE = 0x10000001;\nconst uint32_t B_UI_MSG_ONE = 0x10000001;", "declared again"),
        ("const uint32_t A_UI_MSG_ONE = 0x10000001, B_UI_MSG_ONE = 0x10000001;", "declared again"),
        ("static constexpr uint32_t A_UI_MSG_ONE = 0x10000001;\nconst uint32_t B_UI_MSG_ONE = 0x10000001u;",
         "declared again"),
        ("const uint32_t STORE_MSG_A = 0x20000002;\nconst uint32_t STORE_MSG_B = FRAME_MSG_STORE + 2;",
         "screen message 0x20000002 has 2 names"),
        ("const uint32_t FLAG_COSTUME = 0x20000006;\nconst uint32_t STORE_MSG_F = 0x20000006;", None),
        ("const uint32_t A_UI_MSG_X = FRAME_MSG_GAME + 0x5;\nconst uint32_t B_UI_MSG_X = 0x10000005;",
         "declared again"),
        ("uint32_t Derived (uint32_t c) { return c - 0x20000061u; }", None),
        ("const uint32_t NOT_A_MESSAGE = 0x10000000;\nconst uint32_t FLAG = 0x10000000;", None),
        ("const uint32_t PLAIN = 0x10000005;\nconst uint32_t A_UI_MSG_X = 0x10000005;", "declared again"),
        ("// const uint32_t B_UI_MSG_ONE = 0x10000001;\nconst uint32_t A_UI_MSG_ONE = 0x10000001;", None),
        ("/* 0x10000003 */ const wchar_t * s = L\"0x10000003 //\"; const uint32_t A_UI_MSG_X = 1;", None),
        ("const uint32_t A_UI_MSG_ONE = 0x10000001;\nconst uint32_t B_UI_MSG_ONE = A_UI_MSG_ONE;",
         "an interface message A_UI_MSG_ONE again"),
        ("const uint32_t s_ids[] = { 0x10000001 };", "bare interface message id"),
        ("void F (uint32_t m) { switch (m) { case 0x1000014B: break; } }", "bare interface message id"),
        ("const uint32_t FRAME_MSG_ANALOG = 16;", "a frame message outside"),
        ("const uint32_t CTL_X_MSG_SET = FRAME_MSG_EX;\nconst uint32_t CTL_X_MSG_GET = FRAME_MSG_EX + 1;", None),
        ("const uint32_t CTL_X_MSG_SET = 70;\nconst uint32_t CTL_X_MSG_PUT = 70;", None),
        ("const uint32_t CTL_X_MSG_SET = 70;\nconst uint32_t CTL_Y_MSG_SET = 70;", None),
        ("const uint32_t LABEL_MSG_COLOR = CTL_X_MSG_COLOR;", "a message CTL_X_MSG_COLOR again"),
        ("const uint32_t CTL_X_MSG_SET = 70;\nconst uint32_t CTL_X_NOTIFY = CTL_X_MSG_SET;", None),
    ]
    frame = ("const uint32_t FRAME_MSG_CREATE = 9;\nconst uint32_t FRAME_MSG_EX = 70;\n"
             "const uint32_t FRAME_MSG_GAME = 0x10000000;\n")
    failed = 0
    for text, expected in cases + [("", None)]:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "src", "engine", "frame"))
            os.makedirs(os.path.join(root, "src", "mod"))
            with open(os.path.join(root, "src", FRAME_HEADER), "w", encoding="utf-8") as out:
                out.write(frame + ("const uint32_t FRAME_MSG_DESTROY = 9;\n" if expected == "frame twice" else ""))
            with open(os.path.join(root, "src", "mod", "mod.cpp"), "w", encoding="utf-8") as out:
                out.write(text + "\n")
            faults = check(root)
        good = not faults if expected is None else bool(faults) and all(expected in f for f in faults)
        if not good:
            failed += 1
            print("self-test: %r: %s" % (text, faults or "no fault"), file=sys.stderr)
    # Two names of one frame message in frame.h.
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "src", "engine", "frame"))
        with open(os.path.join(root, "src", FRAME_HEADER), "w", encoding="utf-8") as out:
            out.write(frame + "const uint32_t FRAME_MSG_DESTROY = 9;\n")
        faults = check(root)
        if len(faults) != 1 or "frame message 9 has 2 names" not in faults[0]:
            failed += 1
            print("self-test: frame.h with 9 twice: %s" % (faults or "no fault"), file=sys.stderr)
    total = len(cases) + 2
    print("self-test: %d of %d cases failed" % (failed, total))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    faults = check(os.path.abspath(args.root))
    for fault in faults:
        print(fault, file=sys.stderr)
    print("msgids_check: %d fault(s)" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
