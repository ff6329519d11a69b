// The built-in chat filter. It censors listed words in a chat text in place: every
// character of a matched word but blanks is overwritten with "-". Matching runs over a
// normalised copy of the text (case, full-width forms, punctuation and katakana folded),
// so none of those can hide a word, against a word tree at three strictness levels.
// Any thread; the filter keeps no state between calls.
#pragma once
#include <cstdint>

const unsigned CONST_FILTER_LEVELS         = 3;     // levels 1..3; level 0 filters nothing
const unsigned CONST_FILTER_MAX_WORD_CHARS = 16;    // the matcher follows at most this many at once, plus one

// What happens when a match reaches a node, per level.
const uint8_t CONST_FILTER_ACTION_NONE       = 0;   // no word ends here: keep matching
const uint8_t CONST_FILTER_ACTION_JOINED     = 1;   // a word, when the matched span holds no blank
const uint8_t CONST_FILTER_ACTION_SPACED     = 2;   // a word even across blanks
const uint8_t CONST_FILTER_ACTION_WORD_START = 3;   // as JOINED, when the match began a word
const uint8_t CONST_FILTER_ACTION_WHOLE_WORD = 4;   // as WORD_START, when a blank or the end follows
const uint8_t CONST_FILTER_ACTIONS           = 5;

// A node of a word tree: one normalised character. The children of a node are
// consecutive and sorted by character; a leaf has none.
struct ConstFilterNode {
    uint16_t ch;
    uint16_t firstChild;
    uint16_t childCount;
    uint8_t  action[CONST_FILTER_LEVELS];
    uint8_t  pad;
};

// Roots are nodes 0 .. rootCount - 1. No word may be longer than CONST_FILTER_MAX_WORD_CHARS.
struct ConstFilterTree {
    const ConstFilterNode * nodes;
    unsigned                nodeCount;
    unsigned                rootCount;
};

// Filters text at a level from 0 to 3 against the built-in word tree; a level above 3
// is the caller's mistake and asserts. The chat module calls it before its own lists.
void ConstFilterChatText (wchar_t text[], unsigned level);
// The same against another word tree.
void ConstFilterChatTextTree (const ConstFilterTree & tree, wchar_t text[], unsigned level);
// The built-in word tree.
const ConstFilterTree & ConstFilterGetTree ();
