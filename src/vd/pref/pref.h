// Preferences: every user setting of the client, in five fixed tables of typed entries
// (enumerations, flags, strings, values, window placements) addressed by id, the row
// index in its kind's table. Each row has a stable key and a location: the account
// (a binary block the login server keeps with the account data), the character (a block
// the game server keeps with the controlled character) or this computer (the profile
// "Prefs" in archive file 3). Changes of flags, enumerations, values and windows are
// broadcast to the interface as global UI messages; a change marks its location dirty,
// and an event timer writes the location a few seconds later (3 s after a change, 30 s
// after a window change alone).
//
// Threads: PrefLoad on the main thread at start-up, everything else on the game thread.
// An id beyond its table, a reader before PrefLoad, or a strict value set out of its
// range asserts: those are program errors. What the profile and the servers' blocks
// hold is outside data: it is checked, and what cannot be read is logged and dropped.
#pragma once
#include <cstdint>

struct FramePlacement;

const unsigned PREF_ENUMS   = 8;
const unsigned PREF_FLAGS   = 93;
const unsigned PREF_STRINGS = 3;
const unsigned PREF_VALUES  = 41;
const unsigned PREF_WINDOWS = 102;
const unsigned PREF_KEYS    = 117;      // entries of the key map

const unsigned PREF_LOCATION_ACCT  = 0;
const unsigned PREF_LOCATION_CHAR  = 1;
const unsigned PREF_LOCATION_LOCAL = 2;
const unsigned PREF_LOCATION_COUNT = 3;

// Enumerations.
enum {
    PREF_ENUM_CHAR_SORT_ORDER,
    PREF_ENUM_MULTI_SAMPLE,
    PREF_ENUM_REFLECTIONS,
    PREF_ENUM_SHADER_QUALITY,
    PREF_ENUM_SHADOW_QUALITY,
    PREF_ENUM_TERRAIN_QUALITY,
    PREF_ENUM_UI_SCALE,
    PREF_ENUM_FPS_LIMIT,
};

// Flags named by the client shell (the others are the interface's by number).
const unsigned PREF_FLAG_CHAT_FILTER_STRICT     = 2;    // the chat filter level (PrefGetChatFilterLevel)
const unsigned PREF_FLAG_CHAT_FILTER_OFF        = 3;
const unsigned PREF_FLAG_CONCISE_SKILL_OFFER    = 37;
const unsigned PREF_FLAG_CONCISE_SKILL_TEXT     = 50;   // concise skill descriptions (else full)
const unsigned PREF_FLAG_RATING_PANEL           = 18;
const unsigned PREF_FLAG_LANGUAGE_AUDIO_MATCH   = 19;
const unsigned PREF_FLAG_POST_PROCESS           = 44;
const unsigned PREF_FLAG_EMAIL_ADDRESS          = 45;
const unsigned PREF_FLAG_WINDOWED               = 46;
const unsigned PREF_FLAG_SOUND_EAX              = 54;
const unsigned PREF_FLAG_SOUND_GLOBAL_FOCUS     = 55;
const unsigned PREF_FLAG_SOUND_HARDWARE_3D      = 56;
const unsigned PREF_FLAG_VERTICAL_SYNC          = 65;
const unsigned PREF_FLAG_WARN_URL_GENERIC       = 67;
const unsigned PREF_FLAG_WARN_URL_WIKI          = 68;
const unsigned PREF_FLAG_SOUND_OPTIMIZE_STEREO  = 78;
const unsigned PREF_FLAG_WINDOWED_FULLSCREEN    = 83;
const unsigned PREF_FLAG_NO_LOD                 = 84;

// Strings.
enum {
    PREF_STRING_EMAIL,
    PREF_STRING_SLOT_ORDER,
    PREF_STRING_SECURITY_CHARACTER_NAME,
};
const unsigned PREF_STRING_CHARS = 256;     // terminator included

// Values.
enum {
    PREF_VALUE_AUTO_TOURN_PARTY_SORT,
    PREF_VALUE_CHAT_STATE,
    PREF_VALUE_CHAT_TAB,
    PREF_VALUE_DISTRICT_LANGUAGE,                   // the last visited district's
    PREF_VALUE_DISTRICT_TERRITORY,
    PREF_VALUE_DISTRICT_NON_INTL_LANGUAGE,          // the last visited non-international district's
    PREF_VALUE_DISTRICT_NON_INTL_TERRITORY,
    PREF_VALUE_FLOATER_SCALE,
    PREF_VALUE_FULLSCREEN_GAMMA,
    PREF_VALUE_INVENTORY_BAG,
    PREF_VALUE_LANGUAGE,
    PREF_VALUE_LANGUAGE_AUDIO,
    PREF_VALUE_LAST_DEVICE,
    PREF_VALUE_REFRESH,
    PREF_VALUE_SCREEN_SIZE_X,
    PREF_VALUE_SCREEN_SIZE_Y,
    PREF_VALUE_SKILL_LIST_FILTER_RARITY,
    PREF_VALUE_SKILL_LIST_SORT_METHOD,
    PREF_VALUE_SKILL_LIST_VIEW_MODE,
    PREF_VALUE_SOUND_QUALITY,
    PREF_VALUE_STORAGE_BAG_PAGE,
    PREF_VALUE_TERRITORY,
    PREF_VALUE_TEXTURE_LOD,
    PREF_VALUE_TEX_FILTER_MODE,
    PREF_VALUE_VOL_BACKGROUND,
    PREF_VALUE_VOL_DIALOG,
    PREF_VALUE_VOL_EFFECT,
    PREF_VALUE_VOL_MUSIC,
    PREF_VALUE_VOL_UI,
    PREF_VALUE_VOTE,
    PREF_VALUE_WINDOW_POS_X,
    PREF_VALUE_WINDOW_POS_Y,
    PREF_VALUE_WINDOW_SIZE_X,
    PREF_VALUE_WINDOW_SIZE_Y,
    PREF_VALUE_SEALED_SEED,
    PREF_VALUE_SEALED_COUNT,
    PREF_VALUE_CAMERA_FOV,
    PREF_VALUE_CAMERA_ROTATION_SPEED,
    PREF_VALUE_SCREEN_BORDERLESS,
    PREF_VALUE_VOL_MASTER,
    PREF_VALUE_CLOCK_MODE,
};

// Global UI messages of changes; the data is two u32 words {id, new value}, for windows
// a PrefWindowChanged.
const uint32_t UI_MSG_PREF_ENUM_CHANGED   = 0x1000013E;   // {id, new index}
const uint32_t UI_MSG_PREF_FLAG_CHANGED   = 0x1000013F;
const uint32_t UI_MSG_PREF_VALUE_CHANGED  = 0x10000140;
const uint32_t UI_MSG_PREF_WINDOW_CHANGED = 0x10000141;

// A window's placement. Flag bits: 0 the window is open; 1 set in every default record;
// 2 and 4 say how the horizontal pair (x1, x2) is kept, 3 and 5 the vertical pair.
struct PrefWindow {
    uint32_t flags;
    float    x1, y1, x2, y2;
};
const uint32_t PREF_WINDOW_OPEN    = 0x1;
const uint32_t PREF_WINDOW_DEFAULT = 0x2;
struct PrefWindowChanged {
    uint32_t           id;
    const PrefWindow * window;  // the module's record
};
// Equal flags, and each value rounds to the same integer.
bool PrefWindowEqual (const PrefWindow & a, const PrefWindow & b);

// Once, after the local archive is open: the defaults, then the local profile (unless the
// "prefresetlocal" switch is given).
void PrefLoad ();
// At shutdown, before the login-server client stops: writes the profile and sends the
// account and character blocks of the locations with changes not yet written. The account
// block waits, a few seconds at most, for the store before it to be answered and then for
// itself to leave.
void PrefFlush ();
// After each login: the account and character entries back to their defaults; changes
// not yet sent are dropped.
void PrefResetAccount ();
// The account and character blocks of the servers (bytes 0 with data null: none). A block
// of a newer version, or one that cannot be upgraded, changes nothing; a malformed
// section ends the reading and what was read before it stays.
void PrefSetAcctData (unsigned bytes, const void * data);
void PrefSetCharData (unsigned bytes, const void * data);

int32_t         PrefGetEnum (unsigned pref);           // the value at the entry's index
void            PrefSetEnum (unsigned pref, int32_t value);   // a value not in the row selects index 0
uint32_t        PrefGetFlag (unsigned pref);
void            PrefSetFlag (unsigned pref, uint32_t value);  // stored as given when its truth changes
const wchar_t * PrefGetString (unsigned pref);
// Copied (at most 255 characters) when it differs; Email compares without regard to
// ASCII case. Never broadcast.
void            PrefSetString (unsigned pref, const wchar_t text[]);
uint32_t        PrefGetValue (unsigned pref);
// Clamped to the row's range; a strict row must be given a value in range. Broadcast even
// when unchanged.
void            PrefSetValue (unsigned pref, uint32_t value);
// Whether the row keeps the value as given (a strict row may be set to it).
bool            PrefIsValueInRange (unsigned pref, uint32_t value);
void            PrefGetWindow (unsigned pref, PrefWindow * window);
void            PrefSetWindow (unsigned pref, const PrefWindow & window);
uint32_t        PrefGetWindowVisible (unsigned pref);
void            PrefSetWindowVisible (unsigned pref, bool open);
bool            PrefIsWindowDefault (unsigned pref);
void            PrefResetWindow (unsigned pref);
const uint32_t * PrefGetKeys ();
void            PrefSetKeys (unsigned count, const uint32_t keys[]);   // count is PREF_KEYS

// 0 off .. 3 strictest: 3 in the regional territories, else from flags 2 and 3.
unsigned PrefGetChatFilterLevel ();
void     PrefSetChatFilterLevel (unsigned level);

// A frame's placement is saved with FrameGetPlacement, PrefWindowFromPlacement and
// PrefSetWindow, and restored with PrefGetWindow, PrefWindowToPlacement and
// FrameSetPlacement. FromPlacement keeps the open bit of window pref.
void PrefWindowToPlacement (const PrefWindow & window, FramePlacement * placement);
void PrefWindowFromPlacement (unsigned pref, const FramePlacement & placement, PrefWindow * window);

// The graphics settings this machine suits, from the graphics device's answers or (without
// it) from the default adapter's description.
struct PrefGraphics {
    int32_t advancedShaders;    // the shader features and level both suit
    int32_t postProcess;
    int32_t reflections;        // PREF_ENUM_REFLECTIONS
    int32_t shadowQuality;
    int32_t terrainQuality;
    int32_t textureLod;         // PREF_VALUE_TEXTURE_LOD
};
void PrefDetectGraphics (bool useDevice, PrefGraphics * result);
