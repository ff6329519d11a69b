// Walking blocks of zero-terminated strings laid end to end, and a word copy.
#pragma once
#include <cstdint>

// Returns the string at *cursor and moves *cursor past its terminator; null, with the
// cursor unchanged, when no terminator lies before end.
const wchar_t * StrBlockNext (const wchar_t ** cursor, const wchar_t * end);
const char *    StrBlockNextA (const char ** cursor, const char * end);

// Copies count 32-bit words forward.
void MemCopyU32 (uint32_t * dest, const uint32_t * source, unsigned count);
