// Character classes of UTF-16 units for names and text input.
#pragma once

// Index of the block holding ch (0 control characters, 1 ASCII, 2 Latin-1 and
// Latin Extended-A, 3 Greek and Cyrillic, 4 punctuation and currency, 5 letter-like
// symbols to musical notes, 6 CJK symbols, 7 Hiragana, 8 Katakana, 9 Bopomofo,
// 10 Hangul Jamo, 11 CJK ideographs, 12 Hangul syllables, 13 CJK compatibility,
// 14 full-width forms, 15 half-width Katakana, 16 full-width signs), or -1.
int     UnicodeGetBlock (wchar_t ch);
// Letters of the Latin, Greek, Cyrillic, kana, Bopomofo, Hangul and CJK ranges, the
// full-width Latin letters, and the two signs 0xD7 and 0xF7 inside the Latin range.
bool    UnicodeIsLetter (wchar_t ch);
wchar_t UnicodeToLower (wchar_t ch);    // A-Z only
wchar_t UnicodeToUpper (wchar_t ch);    // a-z only
