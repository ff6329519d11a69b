// Conversion between wide text and the system's ANSI code page.
#pragma once

// Both return the characters written, not counting the terminator. A text that does
// not fit is cut (the destination is always terminated; the result is then the size
// minus 1). A size of 0 writes nothing and returns the characters the text needs.
unsigned OsWideToAnsi (char dest[], const wchar_t source[], unsigned destBytes);
unsigned OsAnsiToWide (wchar_t dest[], const char source[], unsigned destChars);
