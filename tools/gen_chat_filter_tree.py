#!/usr/bin/env python3
"""Writes src/net/const/constfiltertree.inc, the built-in chat filter's word tree, from
the word list src/net/const/constfilterwords.txt.

The tree is an array of nodes {character, first child, child count, three actions};
the roots come first, and the children of every node are consecutive and sorted by
character, as the filter's binary search needs. The filter follows at most 17 matches
at once, so no word may be longer than 16 characters; words must already be in the form
the filter normalises text to. Both are checked here, on the list and on the tree built.

Run after changing the list and commit the output:  python3 tools/gen_chat_filter_tree.py
With --check it writes nothing and fails when the committed tree is out of date.
"""
import os
import sys

import gentable

ROOT = gentable.root()
WORDS = os.path.join(ROOT, "src", "net", "const", "constfilterwords.txt")
OUTPUT = os.path.join(ROOT, "src", "net", "const", "constfiltertree.inc")
MAX_WORD_CHARS = 16
LEVELS = 3
ACTIONS = 5
MAX_NODES = 0xFFFF


def half_width_kana():
    # U+FF66..U+FF9F as the filter reads them.
    offsets = [81, 0, 2, 4, 6, 8, 66, 68, 70, 34, None, 1, 3, 5, 7, 9, 10, 12, 14, 16, 18, 20, 22, 24, 26,
               28, 30, 32, 35, 37, 39, 41, 42, 43, 44, 45, 46, 49, 52, 55, 58, 61, 62, 63, 64, 65, 67, 69,
               71, 72, 73, 74, 75, 76, 78, 82, 90, 91]
    return [0x30FC if o is None else 0x3041 + o for o in offsets]


HALF_WIDTH_KANA = half_width_kana()


def normalize(c):
    """The filter's normalisation of one UTF-16 unit."""
    if 0xFF01 <= c <= 0xFF5E:
        c -= 0xFEE0
    if c <= 0xFF:
        if ord("A") <= c <= ord("Z"):
            return c + 0x20
        if 0x20 <= c <= 0x2F or 0x3A <= c <= 0x40 or 0x5B <= c <= 0x60 or 0x7B <= c <= 0xBF:
            return 0x20
        return c
    if 0x3000 <= c <= 0x301F or 0x2010 <= c <= 0x2670 or 0xFF61 <= c <= 0xFF65:
        return 0x20
    if 0x30A1 <= c <= 0x30F6:
        return c - 0x60
    if 0xFF66 <= c <= 0xFF9F:
        return HALF_WIDTH_KANA[c - 0xFF66]
    return c


def fail(text):
    sys.exit("%s: %s" % (os.path.relpath(WORDS, ROOT), text))


def read_words():
    words = {}
    with open(WORDS, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            if len(parts) != 1 + LEVELS:
                fail("line %d: a word and %d actions expected" % (number, LEVELS))
            word, actions = parts[0], parts[1:]
            units = [ord(ch) for ch in word]
            if any(u > 0xFFFF for u in units):
                fail("line %d: characters beyond U+FFFF cannot be matched" % number)
            if len(units) > MAX_WORD_CHARS:
                fail("line %d: %d characters, at most %d" % (number, len(units), MAX_WORD_CHARS))
            if any(normalize(u) != u or u in (0, 0x20) for u in units):
                fail("line %d: not in normalised form" % number)
            if not all(a.isdigit() and int(a) < ACTIONS for a in actions):
                fail("line %d: actions are 0 to %d" % (number, ACTIONS - 1))
            if word in words:
                fail("line %d: %s listed twice" % (number, word))
            words[word] = [int(a) for a in actions]
    return words


class Node:
    def __init__(self, ch):
        self.ch = ch
        self.actions = [0] * LEVELS
        self.children = {}


def build(words):
    root = Node(None)
    for word, actions in words.items():
        node = root
        for ch in word:
            node = node.children.setdefault(ord(ch), Node(ord(ch)))
        node.actions = actions
    # Breadth first: the roots, then the children of each node in turn, side by side.
    rows = sorted(root.children.values(), key=lambda n: n.ch)
    roots = len(rows)
    table = []
    i = 0
    while i < len(rows):
        node = rows[i]
        children = sorted(node.children.values(), key=lambda n: n.ch)
        table.append((node.ch, len(rows) if children else 0, len(children), node.actions))
        rows.extend(children)
        i += 1
    return table, roots


def check(table, roots):
    """What the filter relies on, checked on the tree itself."""
    if len(table) > MAX_NODES:
        sys.exit("%d nodes: child indexes are 16-bit" % len(table))

    def walk(first, count, depth):
        chars = [table[k][0] for k in range(first, first + count)]
        if chars != sorted(set(chars)):
            sys.exit("children at node %d are not sorted" % first)
        for k in range(first, first + count):
            _, child, children, _ = table[k]
            if depth > MAX_WORD_CHARS:
                sys.exit("a word is longer than %d characters" % MAX_WORD_CHARS)
            if child + children > len(table):
                sys.exit("node %d: children beyond the tree" % k)
            walk(child, children, depth + 1)

    walk(0, roots, 1)


def render(table, roots):
    lines = ["// Generated by tools/gen_chat_filter_tree.py from src/net/const/constfilterwords.txt; do not edit.",
             "static const unsigned FILTER_ROOTS = %d;" % roots,
             "static const ConstFilterNode s_filterNodes[%d] = {" % len(table)]
    for ch, first, count, actions in table:
        lines.append("    { 0x%04x, %d, %d, { %d, %d, %d }, 0 }," % ((ch, first, count) + tuple(actions)))
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    table, roots = build(read_words())
    check(table, roots)
    text = render(table, roots)
    gentable.write_or_check(OUTPUT, text, "gen_chat_filter_tree.py")


if __name__ == "__main__":
    main()
