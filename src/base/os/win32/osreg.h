// Registry keys and values through wide calls (narrow ones, with converted names, on the
// Windows 9x family). A null key stands for a key that is not open: every read and write
// accepts it and does nothing (reads give empty text or 0).
#pragma once

struct HKEY__;
typedef HKEY__ * HOsRegKey;   // a Windows key handle (HKEY)

HOsRegKey OsRegOpenKey (HOsRegKey root, const wchar_t keyName[], unsigned access);     // null on failure
HOsRegKey OsRegCreateKey (HOsRegKey root, const wchar_t keyName[], unsigned access);   // opens or creates a key kept across restarts
void      OsRegCloseKey (HOsRegKey key);                                               // null is ignored
// A key that still has subkeys is not deleted. A null root does nothing.
void      OsRegDeleteKey (HOsRegKey root, const wchar_t keyName[]);
void      OsRegDeleteValue (HOsRegKey key, const wchar_t value[]);

// A REG_SZ value into at most chars characters, always terminated; any failure (a value
// that does not fit among them) or another type gives an empty string.
void OsRegReadString (HOsRegKey key, const wchar_t value[], unsigned chars, wchar_t string[]);
// 1 with the value for a REG_DWORD; otherwise 0 with *result 0.
int  OsRegReadDword (HOsRegKey key, const wchar_t value[], unsigned * result);
// The first bytes of a value of any type whose data fits in 256 bytes: the count copied
// into data (at most bytes), 0 on any failure.
unsigned OsRegReadBytes (HOsRegKey key, const wchar_t value[], unsigned bytes, void * data);
void OsRegWriteString (HOsRegKey key, const wchar_t value[], const wchar_t string[]);   // with its terminator
void OsRegWriteDword (HOsRegKey key, const wchar_t value[], unsigned data);

// Value valueName of "Software\<programName>", under HKEY_LOCAL_MACHINE or else
// HKEY_CURRENT_USER; empty when neither key opens.
void OsRegReadProgramString (const wchar_t programName[], const wchar_t valueName[], wchar_t dest[], unsigned chars);
