// The preference tables and their in-memory store (the least form: see pref.h).
#include "vd/pref/pref.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "vd/const/constui.h"

namespace {

struct EnumInfo {
    const wchar_t * name;
    unsigned        valueCount;
    const int32_t * values;
    uint32_t        key;
    unsigned        location;
};
struct FlagInfo {
    const wchar_t * name;           // local rows only
    uint32_t        key;
    unsigned        location;
};
struct StringInfo {
    const wchar_t * name;
    bool            caseSensitive;
    uint32_t        key;
    unsigned        location;
};
struct ValueInfo {
    const wchar_t * name;
    uint32_t        key;
    unsigned        location;
};

const int32_t s_values3[] = { 0, 1, 2 };
const int32_t s_values4[] = { 0, 1, 2, 3 };
const int32_t s_values5[] = { 0, 1, 2, 3, 4 };
const int32_t s_uiScales[] = { -1, 0, 1, 2 };

const EnumInfo s_enumInfo[] = {
    { L"CharSortOrder",  ARRSIZE(s_values3), s_values3,  7, PREF_LOCATION_LOCAL },
    { L"MultiSample",    ARRSIZE(s_values5), s_values5,  3, PREF_LOCATION_LOCAL },
    { L"Reflections",    ARRSIZE(s_values4), s_values4,  0, PREF_LOCATION_LOCAL },
    { L"ShaderQuality",  ARRSIZE(s_values4), s_values4,  6, PREF_LOCATION_LOCAL },
    { L"ShadowQuality",  ARRSIZE(s_values5), s_values5,  2, PREF_LOCATION_LOCAL },
    { L"TerrainQuality", ARRSIZE(s_values5), s_values5,  1, PREF_LOCATION_LOCAL },
    { L"UiScale",        ARRSIZE(s_uiScales), s_uiScales, 5, PREF_LOCATION_LOCAL },
    { L"FpsLimit",       ARRSIZE(s_values4), s_values4,  8, PREF_LOCATION_LOCAL },
};
static_assert(ARRSIZE(s_enumInfo) == PREF_ENUMS, "s_enumInfo out of step with PREF_ENUMS");

#define ACCT(key) { nullptr, key, PREF_LOCATION_ACCT }
#define CHAR(key) { nullptr, key, PREF_LOCATION_CHAR }
#define LOCAL(name, key) { name, key, PREF_LOCATION_LOCAL }
const FlagInfo s_flagInfo[] = {
    ACCT(72), ACCT(73), ACCT(17), ACCT(16), ACCT(31), ACCT(35), ACCT(18), ACCT(19), ACCT(20), ACCT(21),     // 0-9
    ACCT(22), CHAR(36), CHAR(58), CHAR(10), CHAR(11), CHAR(12), CHAR(13), ACCT(48), ACCT(76),               // 10-18
    LOCAL(L"LanguageAudioMatchText", 49), LOCAL(L"AutoHideUi", 40),                                         // 19-20
    ACCT(9), ACCT(5), ACCT(3), ACCT(47), ACCT(38), ACCT(37), ACCT(63), ACCT(64), ACCT(65), ACCT(66),         // 21-30
    ACCT(67), ACCT(68), ACCT(69), ACCT(70), ACCT(71), ACCT(30), ACCT(79), ACCT(53), ACCT(54), ACCT(55),     // 31-40
    ACCT(56), ACCT(57), ACCT(52),                                                                           // 41-43
    LOCAL(L"PostProcess", 1), LOCAL(L"EmailAddress", 15), LOCAL(L"Windowed", 2),                            // 44-46
    ACCT(4), CHAR(6), CHAR(7), ACCT(77), ACCT(43), ACCT(42), ACCT(50),                                      // 47-53
    LOCAL(L"SoundEax", 34), LOCAL(L"SoundGlobalFocus", 39), LOCAL(L"SoundHardware3d", 33),                  // 54-56
    ACCT(60), ACCT(75), ACCT(14), ACCT(78), ACCT(25), ACCT(26), ACCT(27), ACCT(28),                         // 57-64
    LOCAL(L"VerticalSync", 29), ACCT(8),                                                                    // 65-66
    LOCAL(L"WarnOnUrlLaunchGeneric", 61), LOCAL(L"WarnOnUrlLaunchWiki", 62), ACCT(41), ACCT(74),            // 67-70
    LOCAL(L"MarketplaceDelistWarning", 80), LOCAL(L"MarketplaceOverdraftWarning", 81),                      // 71-72
    LOCAL(L"SealedC0", 82), LOCAL(L"SealedC1", 83), LOCAL(L"SealedC2", 84), LOCAL(L"SealedC3", 85),         // 73-76
    LOCAL(L"SealedC4", 86), LOCAL(L"SoundOptimizeStereo", 87), ACCT(88),                                    // 77-79
    LOCAL(L"PortalAuth", 89), LOCAL(L"DisablePortal", 90), LOCAL(L"PlayerResolution", 91),                  // 80-82
    LOCAL(L"WindowedFullscreen", 92), LOCAL(L"NoLod", 93),                                                  // 83-84
    ACCT(94), ACCT(95), ACCT(96), ACCT(97), ACCT(98), ACCT(99), ACCT(100), ACCT(101),                       // 85-92
};
static_assert(ARRSIZE(s_flagInfo) == PREF_FLAGS, "s_flagInfo out of step with PREF_FLAGS");

const StringInfo s_stringInfo[] = {
    { L"Email",                 false, 0, PREF_LOCATION_LOCAL },
    { L"SlotOrder",             true,  1, PREF_LOCATION_ACCT },
    { L"SecurityCharacterName", true,  2, PREF_LOCATION_LOCAL },
};
static_assert(ARRSIZE(s_stringInfo) == PREF_STRINGS, "s_stringInfo out of step with PREF_STRINGS");

const ValueInfo s_valueInfo[] = {
    { L"AutoTournPartySort", 27, PREF_LOCATION_ACCT },
    { L"ChatState", 16, PREF_LOCATION_LOCAL },
    { L"ChatTab", 14, PREF_LOCATION_LOCAL },
    { L"DistrictLastVisitedLanguage", 29, PREF_LOCATION_ACCT },
    { L"DistrictLastVisitedLanguage", 30, PREF_LOCATION_ACCT },
    { L"DistrictLastVisitedNonInternationalLanguage", 31, PREF_LOCATION_ACCT },
    { L"DistrictLastVisitedNonInternationalLanguage", 32, PREF_LOCATION_ACCT },
    { L"FloaterScale", 21, PREF_LOCATION_LOCAL },
    { L"FullscreenGamma", 15, PREF_LOCATION_LOCAL },
    { L"InventoryBag", 12, PREF_LOCATION_LOCAL },
    { L"Language", 0, PREF_LOCATION_LOCAL },
    { L"LanguageAudio", 20, PREF_LOCATION_LOCAL },
    { L"LastDevice", 13, PREF_LOCATION_LOCAL },
    { L"Refresh", 1, PREF_LOCATION_LOCAL },
    { L"ScreenSizeX", 2, PREF_LOCATION_LOCAL },
    { L"ScreenSizeY", 3, PREF_LOCATION_LOCAL },
    { L"SkillListFilterRarity", 24, PREF_LOCATION_ACCT },
    { L"SkillListSortMethod", 25, PREF_LOCATION_ACCT },
    { L"SkillListViewMode", 26, PREF_LOCATION_ACCT },
    { L"SoundQuality", 17, PREF_LOCATION_LOCAL },
    { L"StorageBagPage", 23, PREF_LOCATION_LOCAL },
    { L"Territory", 22, PREF_LOCATION_LOCAL },
    { L"TextureLod", 4, PREF_LOCATION_LOCAL },
    { L"TexFilterMode", 28, PREF_LOCATION_LOCAL },
    { L"VolBackground", 9, PREF_LOCATION_LOCAL },
    { L"VolDialog", 18, PREF_LOCATION_LOCAL },
    { L"VolEffect", 10, PREF_LOCATION_LOCAL },
    { L"VolMusic", 11, PREF_LOCATION_LOCAL },
    { L"VolUi", 19, PREF_LOCATION_LOCAL },
    { L"Vote", 33, PREF_LOCATION_ACCT },
    { L"WindowPosX", 5, PREF_LOCATION_LOCAL },
    { L"WindowPosY", 6, PREF_LOCATION_LOCAL },
    { L"WindowSizeX", 7, PREF_LOCATION_LOCAL },
    { L"WindowSizeY", 8, PREF_LOCATION_LOCAL },
    { L"SealedSeed", 34, PREF_LOCATION_LOCAL },
    { L"SealedCount", 35, PREF_LOCATION_LOCAL },
    { L"CameraFov", 36, PREF_LOCATION_LOCAL },
    { L"CameraRotationSpeed", 37, PREF_LOCATION_LOCAL },
    { L"ScreenBorderless", 38, PREF_LOCATION_LOCAL },
    { L"VolMaster", 39, PREF_LOCATION_LOCAL },
    { L"ClockMode", 40, PREF_LOCATION_ACCT },
};
static_assert(ARRSIZE(s_valueInfo) == PREF_VALUES, "s_valueInfo out of step with PREF_VALUES");

// Window keys by id; every row is an account row but 70 (local) and 93 (character), and
// windows 0-50 are open by default.
const uint32_t s_windowKeys[] = {
    49, 50, 55, 44, 3, 58, 103, 0, 77, 78, 7, 82, 5, 48, 56, 76, 54, 53, 57, 59,
    10, 6, 60, 4, 45, 61, 29, 62, 11, 13, 12, 8, 63, 9, 1, 14, 15, 28, 18, 19,
    20, 90, 21, 22, 23, 47, 24, 25, 80, 26, 27, 68, 69, 70, 31, 17, 39, 81, 32, 33,
    93, 89, 34, 42, 35, 46, 36, 91, 51, 65, 66, 85, 30, 16, 84, 86, 87, 88, 79, 37,
    64, 38, 92, 52, 83, 71, 72, 73, 74, 75, 40, 67, 43, 94, 95, 96, 97, 98, 99, 100,
    101, 102,
};
static_assert(ARRSIZE(s_windowKeys) == PREF_WINDOWS, "s_windowKeys out of step with PREF_WINDOWS");
const unsigned WINDOWS_OPEN_BY_DEFAULT = 51;
const uint32_t WINDOW_FLAG_OPEN        = 0x1;
const uint32_t WINDOW_FLAG_DEFAULT     = 0x2;

// Flags the resets set or clear, by id.
const unsigned s_acctFlagsSet[]   = { 18, 21, 23, 24, 47, 50, 57, 58, 59, 61, 62, 63, 64, 70, 79 };
const unsigned s_acctFlagsClear[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 22, 36, 37, 38, 39, 40, 41, 42, 43, 51, 52, 53,
                                      60, 66, 85, 86, 87, 88, 89, 90, 91 };
const unsigned s_charFlagsSet[]   = { 11, 12, 13, 14, 15, 16, 48 };
const unsigned s_charFlagsClear[] = { 49 };
const unsigned s_initFlagsSet[]   = { 19, 45, 46, 65, 67, 68, 71, 72, 73, 74, 75, 76, 77 };
const unsigned s_initFlagsClear[] = { 44, 54, 55, 56, 78, 82, 83, 84 };

struct ValueDefault {
    unsigned id;
    uint32_t value;
};
// The initial defaults of local values; the languages and the detected graphics values
// are set apart.
const ValueDefault s_initValues[] = {
    { PREF_VALUE_FULLSCREEN_GAMMA, 0 },     { PREF_VALUE_TEX_FILTER_MODE, 0 },      { PREF_VALUE_REFRESH, 0 },
    { PREF_VALUE_SCREEN_SIZE_X, 1024 },     { PREF_VALUE_SCREEN_SIZE_Y, 768 },      { PREF_VALUE_WINDOW_POS_X, 0 },
    { PREF_VALUE_WINDOW_POS_Y, 0 },         { PREF_VALUE_WINDOW_SIZE_X, 1024 },     { PREF_VALUE_WINDOW_SIZE_Y, 768 },
    { PREF_VALUE_SCREEN_BORDERLESS, 2 },    { PREF_VALUE_VOL_MASTER, 100 },         { PREF_VALUE_VOL_BACKGROUND, 75 },
    { PREF_VALUE_VOL_EFFECT, 75 },          { PREF_VALUE_VOL_MUSIC, 75 },           { PREF_VALUE_VOL_DIALOG, 75 },
    { PREF_VALUE_VOL_UI, 75 },              { PREF_VALUE_CAMERA_FOV, 75 },          { PREF_VALUE_CAMERA_ROTATION_SPEED, 100 },
    { PREF_VALUE_FLOATER_SCALE, 50 },       { PREF_VALUE_INVENTORY_BAG, 1 },        { PREF_VALUE_CHAT_TAB, 0 },
    { PREF_VALUE_CHAT_STATE, 0 },           { PREF_VALUE_DISTRICT_LANGUAGE, 18 },   { PREF_VALUE_DISTRICT_NON_INTL_LANGUAGE, 18 },
    { PREF_VALUE_DISTRICT_TERRITORY, 7 },   { PREF_VALUE_DISTRICT_NON_INTL_TERRITORY, 7 },
    { PREF_VALUE_SOUND_QUALITY, 2 },        { PREF_VALUE_SEALED_SEED, 0 },          { PREF_VALUE_SEALED_COUNT, 0 },
};
// The account reset's values: the mapped rows take their table's first client value.
const ValueDefault s_acctValues[] = {
    { PREF_VALUE_AUTO_TOURN_PARTY_SORT, 1 },   { PREF_VALUE_SKILL_LIST_FILTER_RARITY, 2 },
    { PREF_VALUE_SKILL_LIST_SORT_METHOD, 0 },  { PREF_VALUE_SKILL_LIST_VIEW_MODE, 2 },
    { PREF_VALUE_CLOCK_MODE, 0 },
};

// What a machine of which nothing is known gets from the graphics detection: no
// reflections, terrain quality 1, shadows 1, no post-processing, the coarsest textures.
const int32_t  DETECTED_REFLECTIONS     = 0;
const int32_t  DETECTED_TERRAIN_QUALITY = 1;
const int32_t  DETECTED_SHADOW_QUALITY  = 1;
const uint32_t DETECTED_TEXTURE_LOD     = 2;

bool       s_initialized;
unsigned   s_enums[PREF_ENUMS];
uint32_t   s_flags[PREF_FLAGS];
wchar_t    s_strings[PREF_STRINGS][PREF_STRING_CHARS];
uint32_t   s_values[PREF_VALUES];
PrefWindow s_windows[PREF_WINDOWS];
uint32_t   s_keys[PREF_KEYS];

void Broadcast (uint32_t msgId, unsigned id, uint32_t value) {
    uint32_t data[2] = { id, value };
    FrameBroadcastMsg(msgId, data, nullptr);
}

// Stores a flag; broadcast when its truth changes and broadcast is on.
void StoreFlag (unsigned id, uint32_t value, bool broadcast) {
    const bool changed = (value != 0) != (s_flags[id] != 0);
    if (!changed)
        return;
    s_flags[id] = value;
    if (broadcast)
        Broadcast(UI_MSG_PREF_FLAG_CHANGED, id, value);
}

void SetFlags (const unsigned ids[], unsigned count, uint32_t value, bool broadcast) {
    for (unsigned i = 0; i < count; ++i)
        StoreFlag(ids[i], value, broadcast);
}

unsigned EnumIndex (unsigned id, int32_t value) {
    const EnumInfo & info = s_enumInfo[id];
    ASSERT(info.valueCount);
    for (unsigned i = 0; i < info.valueCount; ++i)
        if (info.values[i] == value)
            return i;
    return 0;
}

// The language rows keep to the languages the interface and the audio can use.
uint32_t UserLanguage () {
    const int language = OsGetUserLanguage();
    return (language >= 0 && language <= 10 && language != 7) ? (uint32_t)language : 0;
}
uint32_t UserAudioLanguage () {
    const int language = OsGetUserLanguage();
    return (language >= 0 && (language < 6 || language == 7)) ? (uint32_t)language : 0;
}

void ResetWindows () {
    for (unsigned id = 0; id < PREF_WINDOWS; ++id)
        s_windows[id] = PrefWindow { id < WINDOWS_OPEN_BY_DEFAULT ? WINDOW_FLAG_OPEN | WINDOW_FLAG_DEFAULT
                                                                  : WINDOW_FLAG_DEFAULT, 0, 0, 0, 0 };
}

void ResetAcctDefaults (bool broadcast) {
    s_strings[PREF_STRING_SLOT_ORDER][0] = 0;
    SetFlags(s_acctFlagsClear, ARRSIZE(s_acctFlagsClear), 0, broadcast);
    SetFlags(s_acctFlagsSet, ARRSIZE(s_acctFlagsSet), 1, broadcast);
    for (const ValueDefault & v : s_acctValues)
        s_values[v.id] = v.value;
    MemCopy(s_keys, ConstKeyGetDefaultMap(), sizeof(s_keys));
}

void ResetCharDefaults (bool broadcast) {
    SetFlags(s_charFlagsSet, ARRSIZE(s_charFlagsSet), 1, broadcast);
    SetFlags(s_charFlagsClear, ARRSIZE(s_charFlagsClear), 0, broadcast);
}

void InitDefaults () {
    s_values[PREF_VALUE_LANGUAGE] = UserLanguage();
    s_values[PREF_VALUE_LANGUAGE_AUDIO] = UserAudioLanguage();
    SetFlags(s_initFlagsSet, ARRSIZE(s_initFlagsSet), 1, false);
    SetFlags(s_initFlagsClear, ARRSIZE(s_initFlagsClear), 0, false);
    s_enums[PREF_ENUM_REFLECTIONS]     = EnumIndex(PREF_ENUM_REFLECTIONS, DETECTED_REFLECTIONS);
    s_enums[PREF_ENUM_TERRAIN_QUALITY] = EnumIndex(PREF_ENUM_TERRAIN_QUALITY, DETECTED_TERRAIN_QUALITY);
    s_enums[PREF_ENUM_SHADOW_QUALITY]  = EnumIndex(PREF_ENUM_SHADOW_QUALITY, DETECTED_SHADOW_QUALITY);
    s_values[PREF_VALUE_TEXTURE_LOD]   = DETECTED_TEXTURE_LOD;
    s_enums[PREF_ENUM_MULTI_SAMPLE]    = EnumIndex(PREF_ENUM_MULTI_SAMPLE, 0);
    s_enums[PREF_ENUM_SHADER_QUALITY]  = EnumIndex(PREF_ENUM_SHADER_QUALITY, 3);
    s_enums[PREF_ENUM_UI_SCALE]        = EnumIndex(PREF_ENUM_UI_SCALE, 0);
    s_enums[PREF_ENUM_FPS_LIMIT]       = EnumIndex(PREF_ENUM_FPS_LIMIT, 0);
    for (const ValueDefault & v : s_initValues)
        s_values[v.id] = v.value;
}

void CheckReady () {
    ASSERT(s_initialized);
}

} // namespace

//===========================================================================
// Life cycle
//===========================================================================
void PrefLoad () {
    if (s_initialized)
        return;
    s_initialized = true;
    ResetWindows();
    ResetAcctDefaults(false);
    ResetCharDefaults(false);
    InitDefaults();
}

void PrefFlush () {
}

void PrefResetAccount () {
    CheckReady();
    ResetWindows();
    ResetAcctDefaults(true);
    ResetCharDefaults(true);
    FrameKeySetRemapTable(PREF_KEYS, s_keys);
}

void PrefSetAcctData (unsigned bytes, const void * data) {
    ASSERT(bytes || !data);
    CheckReady();
    FrameKeySetRemapTable(PREF_KEYS, s_keys);
}

void PrefSetCharData (unsigned bytes, const void * data) {
    ASSERT(bytes || !data);
    CheckReady();
}

//===========================================================================
// Readers and writers
//===========================================================================
int32_t PrefGetEnum (unsigned id) {
    CheckReady();
    ASSERT(id < PREF_ENUMS);
    return s_enumInfo[id].values[s_enums[id]];
}

void PrefSetEnum (unsigned id, int32_t value) {
    CheckReady();
    ASSERT(id < PREF_ENUMS);
    const unsigned index = EnumIndex(id, value);
    if (index == s_enums[id])
        return;
    s_enums[id] = index;
    Broadcast(UI_MSG_PREF_ENUM_CHANGED, id, index);
}

uint32_t PrefGetFlag (unsigned id) {
    CheckReady();
    ASSERT(id < PREF_FLAGS);
    return s_flags[id];
}

void PrefSetFlag (unsigned id, uint32_t value) {
    CheckReady();
    ASSERT(id < PREF_FLAGS);
    StoreFlag(id, value, true);
}

const wchar_t * PrefGetString (unsigned id) {
    CheckReady();
    ASSERT(id < PREF_STRINGS);
    return s_strings[id];
}

void PrefSetString (unsigned id, const wchar_t text[]) {
    CheckReady();
    ASSERT(id < PREF_STRINGS);
    ASSERT(text);
    const bool same = s_stringInfo[id].caseSensitive ? !StrCmp(text, s_strings[id]) : !StrCmpI(text, s_strings[id]);
    if (!same)
        StrCopy(s_strings[id], text, PREF_STRING_CHARS);
}

uint32_t PrefGetValue (unsigned id) {
    CheckReady();
    ASSERT(id < PREF_VALUES);
    return s_values[id];
}

void PrefSetValue (unsigned id, uint32_t value) {
    CheckReady();
    ASSERT(id < PREF_VALUES);
    s_values[id] = value;
    Broadcast(UI_MSG_PREF_VALUE_CHANGED, id, value);
}

void PrefGetWindow (unsigned id, PrefWindow * window) {
    CheckReady();
    ASSERT(id < PREF_WINDOWS);
    ASSERT(window);
    *window = s_windows[id];
}

void PrefSetWindow (unsigned id, const PrefWindow & window) {
    CheckReady();
    ASSERT(id < PREF_WINDOWS);
    PrefWindow & stored = s_windows[id];
    if (stored.flags == window.flags && stored.x1 == window.x1 && stored.y1 == window.y1 && stored.x2 == window.x2
        && stored.y2 == window.y2)
        return;
    stored = window;
    PrefWindowChanged changed = { id, &stored };
    FrameBroadcastMsg(UI_MSG_PREF_WINDOW_CHANGED, &changed, nullptr);
}

const uint32_t * PrefGetKeys () {
    CheckReady();
    return s_keys;
}
