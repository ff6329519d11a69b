// Profiles: INI-style sections of keys whose values are wide strings, read from and
// saved to UTF-16 text files through the file API (a path may name an archive file).
// A key may hold several values, by index (0 for a plain key). Files are queued with
// ProfileAddFile and parsed at the next query, in the order added, so later files
// override earlier ones key by key and index by index. Section and key names are
// matched without regard to ASCII case.
//
// Text: "[section]" lines; "key = value, value" lines; ';' after a blank, tab or line
// break starts a comment; a value in double quotes keeps its commas, semicolons, edge
// blanks and line feeds. Whatever a profile accepts reads back the same after a save:
// names and values that the text cannot carry are refused where they are set.
//
// A profile has no lock: one thread uses it at a time.
#pragma once

struct ProfileHandle;
struct ProfSectionEnumHandle;
struct ProfKeyEnumHandle;
typedef ProfileHandle *         HProfile;
typedef ProfSectionEnumHandle * HProfSectionEnum;
typedef ProfKeyEnumHandle *     HProfKeyEnum;

HProfile ProfileCreate ();
// A profile lives until its handle and those of its enumerators are closed.
void     ProfileClose (HProfile profile);
// Queues a file to parse at the next query; 0 when it cannot be opened for reading. A
// file that then cannot be read is logged, and the profile is not saved over it until
// it has been added again and read.
int      ProfileAddFile (HProfile profile, const wchar_t path[]);
void     ProfileParsePending (HProfile profile);

// The value at index, or def when the section, the key or a non-empty value there is
// missing. Numbers are parsed with base 0 (decimal, 0 octal, 0x hexadecimal): text
// without a number logs a warning and gives def; text after the number logs one and
// gives the number.
const wchar_t * ProfileGetString (HProfile profile, const wchar_t section[], const wchar_t key[], const wchar_t def[],
                    unsigned index);
int             ProfileGetInt (HProfile profile, const wchar_t section[], const wchar_t key[], int def, unsigned index);
unsigned        ProfileGetUnsigned (HProfile profile, const wchar_t section[], const wchar_t key[], unsigned def,
                    unsigned index);
float           ProfileGetFloat (HProfile profile, const wchar_t section[], const wchar_t key[], float def,
                    unsigned index);

// Stores a copy at index (the key's other values are kept). A value holding a double
// quote or a carriage return, a section name holding ']' or a line break, or a key name
// the text would read differently is logged and refused (false); the old value stays.
bool ProfileSetString (HProfile profile, const wchar_t section[], const wchar_t key[], const wchar_t value[],
         unsigned index);
bool ProfileSetUnsigned (HProfile profile, const wchar_t section[], const wchar_t key[], unsigned value,
         unsigned index);

// Replaces the file's content with the profile and waits for the write: 0 when the
// file cannot be opened for writing, could not be read when added, or the write failed.
int ProfileSave (HProfile profile, const wchar_t path[]);

// Names stay owned by the profile; null after the last.
HProfSectionEnum ProfileSectionEnumCreate (HProfile profile);
const wchar_t *  ProfileSectionEnumNext (HProfSectionEnum enumerator);
void             ProfileSectionEnumClose (HProfSectionEnum enumerator);
HProfKeyEnum     ProfileKeyEnumCreate (HProfile profile, const wchar_t section[]);   // none when it does not exist
const wchar_t *  ProfileKeyEnumNext (HProfKeyEnum enumerator);
void             ProfileKeyEnumClose (HProfKeyEnum enumerator);

// Tests: parses a text (the mark 0xFEFF first) of at most chars characters, as a file
// that ProfileParsePending reads; the text need not be terminated.
void ProfileParseText (HProfile profile, const wchar_t text[], unsigned chars);
