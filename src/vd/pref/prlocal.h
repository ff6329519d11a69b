// The preference module's private side: the row tables (prconst.cpp), the state and its
// stores (prapi.cpp), and the storage of the three locations (prdata.cpp).
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "vd/pref/pref.h"

struct GmPrefValueMapping;
struct EventHandlerHdr;

//===========================================================================
// Tables
//===========================================================================
typedef uint32_t (* PrefClampProc) (unsigned id, uint32_t value);
typedef void     (* PrefMappingProc) (unsigned id, const GmPrefValueMapping ** table, unsigned * count);
typedef const wchar_t * (* PrefConvertProc) (const wchar_t text[], unsigned chars, void * scratch);

const uint32_t PREF_STRING_CASE_SENSITIVE = 0x1;
const uint32_t PREF_VALUE_STRICT          = 0x1;
const uint32_t PREF_WINDOW_OPEN_DEFAULT   = 0x1;

struct PrefEnumInfo {
    const wchar_t * name;
    unsigned        valueCount;
    const int32_t * values;
    uint32_t        key;
    unsigned        location;
};
struct PrefFlagInfo {
    const wchar_t * name;           // local rows only
    uint32_t        key;
    unsigned        location;
};
struct PrefStringInfo {
    const wchar_t * name;
    uint32_t        flags;
    PrefConvertProc convert;        // none of the rows has one
    uint32_t        key;
    unsigned        location;
};
struct PrefValueInfo {
    const wchar_t * name;
    uint32_t        flags;
    uint32_t        key;
    unsigned        location;
    PrefClampProc   clampProc;      // may be null
    PrefMappingProc getMappingProc; // may be null: client and stored values are the same
};
struct PrefWindowInfo {
    const wchar_t * name;           // null in every row
    uint32_t        key;
    unsigned        location;
    uint32_t        flags;
};

extern const PrefEnumInfo   g_prefEnumInfo[PREF_ENUMS];
extern const PrefFlagInfo   g_prefFlagInfo[PREF_FLAGS];
extern const PrefStringInfo g_prefStringInfo[PREF_STRINGS];
extern const PrefValueInfo  g_prefValueInfo[PREF_VALUES];
extern const PrefWindowInfo (& g_prefWindowInfo)[PREF_WINDOWS];

uint32_t PrefClampValue (unsigned id, uint32_t value);
uint32_t PrefClampLanguage (unsigned id, uint32_t value);
uint32_t PrefClampLanguageAudio (unsigned id, uint32_t value);

// The resets' rows (prconst.cpp).
void PrefResetWindows ();           // every window record to its default, nothing broadcast
void PrefResetAcctDefaults ();      // strings, flags (broadcast), mapped values, the key map
void PrefResetCharDefaults ();
void PrefInitDefaults ();

//===========================================================================
// State and stores (nothing marked dirty; prapi.cpp)
//===========================================================================
bool     PrefIsLoaded ();
void     PrefSetLoaded ();
unsigned PrefGetEnumIndex (unsigned id);
// An index past the row's table stores index 0. Broadcast when it changes.
void     PrefStoreEnumIndex (unsigned id, unsigned index);
// Stored as given; broadcast when its truth changes.
void     PrefStoreFlag (unsigned id, uint32_t value);
void     PrefStoreString (unsigned id, const wchar_t text[]);
// The value core: clamped, stored, the mapped-value cache kept; mark marks the row's
// location dirty. False when the value did not change.
bool     PrefStoreValue (unsigned id, uint32_t value, bool mark);
// What the blocks carry and the profile reads as default: for a mapped row the stored
// value of its pair, else the client value.
uint32_t PrefGetStoredValue (unsigned id);
// From a stored form: a mapped row takes the client value of the pair with that stored
// value, or of its first pair.
void     PrefSetStoredValue (unsigned id, uint32_t stored);
// The first pair's client value of a mapped row.
uint32_t PrefGetFirstMapped (unsigned id);
PrefWindow * PrefGetWindowRecord (unsigned id);
void     PrefGetDefaultWindow (unsigned id, PrefWindow * window);
// Stored; broadcast when it differs.
void     PrefStoreWindow (unsigned id, const PrefWindow & window);
uint32_t * PrefGetKeyMap ();
// Copied, and handed to the frame layer.
void     PrefStoreKeys (const uint32_t keys[PREF_KEYS]);

//===========================================================================
// Dirty locations and their flush timers (prapi.cpp)
//===========================================================================
const unsigned PREF_VOLATILITY_CHANGE = 0;
const unsigned PREF_VOLATILITY_WINDOW = 1;

void PrefMarkDirty (unsigned location, unsigned volatility);
bool PrefIsDirty (unsigned location);
// No flush scheduled, nothing dirty or pending, now the location's time; its timer killed.
void PrefResetLocation (unsigned location);
// The timer's work: writes a dirty location; one that could not be written stays dirty
// and is tried again.
void PrefFlushLocation (unsigned location);
void PrefFlushTimer (const EventHandlerHdr & hdr, const void * data);

//===========================================================================
// Storage (prdata.cpp)
//===========================================================================
const uint16_t PREF_ACCT_VERSION = 8;
const uint16_t PREF_CHAR_VERSION = 5;
// The most an account block can hold: a mask and record of every account window, every
// key of the map remapped, the longest string, flags and values. The login server keeps
// 2048 bytes.
const unsigned PREF_ACCT_BLOCK_MAX_BYTES = 2048;

void PrefDataWrite (unsigned location, TArray<uint8_t> * block);
void PrefDataRead (unsigned location, unsigned bytes, const void * data);
// False when the profile could not be saved (logged).
bool PrefSaveLocal ();
void PrefLoadLocal ();
// Sends the block of the account or character location; false when the server's client
// refused it (a store still pending).
bool PrefSendBlock (unsigned location);
