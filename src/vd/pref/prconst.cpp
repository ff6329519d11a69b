// The preference tables: every row's name, key and location, the value rows' ranges and
// mappings, and the defaults the resets give them.
#include "vd/pref/prlocal.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "vd/chat/chat.h"
#include "vd/const/constui.h"
#include "vd/ui/ui.h"

namespace {

// The enum state holds positions in these lists, so reordering one changes what a held index
// means. The first entry is also the fallback for an unlisted value.
const int32_t s_values3[]  = { 0, 1, 2 };
const int32_t s_values4[]  = { 0, 1, 2, 3 };
const int32_t s_values5[]  = { 0, 1, 2, 3, 4 };
// Here value and position differ: 0 is at index 1, and the fallback at index 0 is -1.
const int32_t s_uiScales[] = { -1, 0, 1, 2 };

} // namespace

//===========================================================================
// Rows. Every row of the local location has a name: the profile stores it under it.
//===========================================================================
const PrefEnumInfo g_prefEnumInfo[] = {
    { L"CharSortOrder",  ARRSIZE(s_values3),  s_values3,  7, PREF_LOCATION_LOCAL },
    { L"MultiSample",    ARRSIZE(s_values5),  s_values5,  3, PREF_LOCATION_LOCAL },
    { L"Reflections",    ARRSIZE(s_values4),  s_values4,  0, PREF_LOCATION_LOCAL },
    { L"ShaderQuality",  ARRSIZE(s_values4),  s_values4,  6, PREF_LOCATION_LOCAL },
    { L"ShadowQuality",  ARRSIZE(s_values5),  s_values5,  2, PREF_LOCATION_LOCAL },
    { L"TerrainQuality", ARRSIZE(s_values5),  s_values5,  1, PREF_LOCATION_LOCAL },
    { L"UiScale",        ARRSIZE(s_uiScales), s_uiScales, 5, PREF_LOCATION_LOCAL },
    { L"FpsLimit",       ARRSIZE(s_values4),  s_values4,  8, PREF_LOCATION_LOCAL },
};
// Row position is the preference's id. The check finds a missing or extra row, but two swapped
// rows pass it.
static_assert(ARRSIZE(g_prefEnumInfo) == PREF_ENUMS, "g_prefEnumInfo out of step with PREF_ENUMS");

// Account and character flags carry no name and are told apart by key; local flags need one. The
// key is separate from the id: the first row is id 0 with key 72.
#define ACCT(key) { nullptr, key, PREF_LOCATION_ACCT }
#define CHAR(key) { nullptr, key, PREF_LOCATION_CHAR }
#define LOCAL(name, key) { name, key, PREF_LOCATION_LOCAL }
const PrefFlagInfo g_prefFlagInfo[] = {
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
// The flag lists for the resets further down use row positions as plain numbers, so a row inserted
// in the middle shifts every later id in them.
static_assert(ARRSIZE(g_prefFlagInfo) == PREF_FLAGS, "g_prefFlagInfo out of step with PREF_FLAGS");
#undef ACCT
#undef CHAR
#undef LOCAL

// No row has a converter, so PrefSetString keeps the text as given. Email lacks the case-sensitive
// flag, and a change of case alone is therefore not taken over.
const PrefStringInfo g_prefStringInfo[] = {
    { L"Email",                 0,                          nullptr, 0, PREF_LOCATION_LOCAL },
    { L"SlotOrder",             PREF_STRING_CASE_SENSITIVE, nullptr, 1, PREF_LOCATION_ACCT },
    { L"SecurityCharacterName", PREF_STRING_CASE_SENSITIVE, nullptr, 2, PREF_LOCATION_LOCAL },
};
static_assert(ARRSIZE(g_prefStringInfo) == PREF_STRINGS, "g_prefStringInfo out of step with PREF_STRINGS");

// Value rows: clampProc null means any value is kept; the mapped rows' tables come from the
// game interface.
#define ROW(name, flags, key, location, clamp, mapping) { name, flags, key, location, clamp, mapping }
// Plain words here, although the flag table used two of the same names as macros with arguments;
// those had to be undefined first. These are undefined again after the table.
#define ACCT PREF_LOCATION_ACCT
#define LOCAL PREF_LOCATION_LOCAL
#define STRICT PREF_VALUE_STRICT
// A strict row needs a clamp procedure, which PrefSetValue asserts. The rows with a mapping have
// none, so a client value reaches UpdateMapped exactly as given. Names can repeat, as with the two
// DistrictLastVisitedLanguage rows under keys 29 and 30, so the key is what tells rows apart.
const PrefValueInfo g_prefValueInfo[] = {
    ROW(L"AutoTournPartySort", 0, 27, ACCT, nullptr, UiPrefGetValueTable),
    ROW(L"ChatState", 0, 16, LOCAL, PrefClampValue, nullptr),
    ROW(L"ChatTab", 0, 14, LOCAL, PrefClampValue, nullptr),
    ROW(L"DistrictLastVisitedLanguage", 0, 29, ACCT, nullptr, nullptr),
    ROW(L"DistrictLastVisitedLanguage", 0, 30, ACCT, nullptr, nullptr),
    ROW(L"DistrictLastVisitedNonInternationalLanguage", 0, 31, ACCT, nullptr, nullptr),
    ROW(L"DistrictLastVisitedNonInternationalLanguage", 0, 32, ACCT, nullptr, nullptr),
    ROW(L"FloaterScale", STRICT, 21, LOCAL, PrefClampValue, nullptr),
    ROW(L"FullscreenGamma", 0, 15, LOCAL, PrefClampValue, nullptr),
    ROW(L"InventoryBag", STRICT, 12, LOCAL, PrefClampValue, nullptr),
    ROW(L"Language", STRICT, 0, LOCAL, PrefClampLanguage, nullptr),
    ROW(L"LanguageAudio", STRICT, 20, LOCAL, PrefClampLanguageAudio, nullptr),
    ROW(L"LastDevice", STRICT, 13, LOCAL, PrefClampValue, nullptr),
    ROW(L"Refresh", 0, 1, LOCAL, PrefClampValue, nullptr),
    ROW(L"ScreenSizeX", 0, 2, LOCAL, PrefClampValue, nullptr),
    ROW(L"ScreenSizeY", 0, 3, LOCAL, PrefClampValue, nullptr),
    ROW(L"SkillListFilterRarity", 0, 24, ACCT, nullptr, UiPrefGetValueTable),
    ROW(L"SkillListSortMethod", 0, 25, ACCT, nullptr, UiPrefGetValueTable),
    ROW(L"SkillListViewMode", 0, 26, ACCT, nullptr, UiPrefGetValueTable),
    ROW(L"SoundQuality", STRICT, 17, LOCAL, PrefClampValue, nullptr),
    ROW(L"StorageBagPage", 0, 23, LOCAL, PrefClampValue, nullptr),
    ROW(L"Territory", 0, 22, LOCAL, PrefClampValue, nullptr),
    ROW(L"TextureLod", 0, 4, LOCAL, PrefClampValue, nullptr),
    ROW(L"TexFilterMode", 0, 28, LOCAL, PrefClampValue, nullptr),
    ROW(L"VolBackground", STRICT, 9, LOCAL, PrefClampValue, nullptr),
    ROW(L"VolDialog", STRICT, 18, LOCAL, PrefClampValue, nullptr),
    ROW(L"VolEffect", STRICT, 10, LOCAL, PrefClampValue, nullptr),
    ROW(L"VolMusic", STRICT, 11, LOCAL, PrefClampValue, nullptr),
    ROW(L"VolUi", STRICT, 19, LOCAL, PrefClampValue, nullptr),
    ROW(L"Vote", 0, 33, ACCT, PrefClampValue, nullptr),
    ROW(L"WindowPosX", 0, 5, LOCAL, PrefClampValue, nullptr),
    ROW(L"WindowPosY", 0, 6, LOCAL, PrefClampValue, nullptr),
    ROW(L"WindowSizeX", 0, 7, LOCAL, PrefClampValue, nullptr),
    ROW(L"WindowSizeY", 0, 8, LOCAL, PrefClampValue, nullptr),
    ROW(L"SealedSeed", 0, 34, LOCAL, PrefClampValue, nullptr),
    ROW(L"SealedCount", 0, 35, LOCAL, PrefClampValue, nullptr),
    ROW(L"CameraFov", 0, 36, LOCAL, PrefClampValue, nullptr),
    ROW(L"CameraRotationSpeed", 0, 37, LOCAL, PrefClampValue, nullptr),
    ROW(L"ScreenBorderless", 0, 38, LOCAL, PrefClampValue, nullptr),
    ROW(L"VolMaster", STRICT, 39, LOCAL, PrefClampValue, nullptr),
    ROW(L"ClockMode", STRICT, 40, ACCT, PrefClampValue, nullptr),
};
static_assert(ARRSIZE(g_prefValueInfo) == PREF_VALUES, "g_prefValueInfo out of step with PREF_VALUES");
#undef ROW
#undef ACCT
#undef LOCAL
#undef STRICT

namespace {

// Window keys by id; every row is an account row but 70 (local) and 93 (character), and
// windows 0-50 are open by default.
constexpr uint32_t s_windowKeys[] = {
    49, 50, 55, 44, 3, 58, 103, 0, 77, 78, 7, 82, 5, 48, 56, 76, 54, 53, 57, 59,
    10, 6, 60, 4, 45, 61, 29, 62, 11, 13, 12, 8, 63, 9, 1, 14, 15, 28, 18, 19,
    20, 90, 21, 22, 23, 47, 24, 25, 80, 26, 27, 68, 69, 70, 31, 17, 39, 81, 32, 33,
    93, 89, 34, 42, 35, 46, 36, 91, 51, 65, 66, 85, 30, 16, 84, 86, 87, 88, 79, 37,
    64, 38, 92, 52, 83, 71, 72, 73, 74, 75, 40, 67, 43, 94, 95, 96, 97, 98, 99, 100,
    101, 102,
};
// The list is read by window id, so its length must match and its order must follow the ids.
static_assert(ARRSIZE(s_windowKeys) == PREF_WINDOWS, "s_windowKeys out of step with PREF_WINDOWS");
// The first id that is not open by default, since the test is a less-than: 50 is open, 51 is not.
constexpr unsigned WINDOWS_OPEN_BY_DEFAULT = 51;
// This and the next constant are ids, not keys. Window 70 has key 66, while key 70 belongs to
// window 53.
constexpr unsigned WINDOW_LOCAL            = 70;
constexpr unsigned WINDOW_CHAR             = 93;

// Fills the table during compilation, so the rows are ready before any run-time initialization
// could read them. The empty initializer of rows gives the array a value before the loop assigns
// to it, as constexpr constructors required before C++20.
struct WindowTable {
    PrefWindowInfo rows[PREF_WINDOWS];
    constexpr WindowTable () : rows() {
        for (unsigned id = 0; id < PREF_WINDOWS; ++id) {
            // Window 93, for example, gets key 94, the character location and no open flag,
            // because 93 is past the default-open ids.
            const unsigned location = id == WINDOW_LOCAL ? PREF_LOCATION_LOCAL
                : id == WINDOW_CHAR ? PREF_LOCATION_CHAR : PREF_LOCATION_ACCT;
            rows[id] = { nullptr, s_windowKeys[id], location,
                id < WINDOWS_OPEN_BY_DEFAULT ? PREF_WINDOW_OPEN_DEFAULT : 0 };
        }
    }
};
// The rows differ only in key, location and one flag: built from the key list.
constexpr WindowTable s_windowTable;

} // namespace

// A reference to the whole array rather than a pointer, so its length remains part of the type.
const PrefWindowInfo (& g_prefWindowInfo)[PREF_WINDOWS] = s_windowTable.rows;

//===========================================================================
// Clamp procedures
//===========================================================================
namespace {

// Both ends belong to the range. The minimum doubles as the replacement for values outside it, so
// it must itself be a usable setting.
struct Range {
    unsigned id;
    uint32_t min, max;
};
// Found by id, so the order is free. A row that uses PrefClampValue but is not listed, such as
// Refresh or ChatTab, keeps any value. A default outside its range would turn into the minimum
// when stored.
const Range s_ranges[] = {
    { PREF_VALUE_FLOATER_SCALE, 0, 100 },
    { PREF_VALUE_FULLSCREEN_GAMMA, 0, 0x38000 },
    { PREF_VALUE_INVENTORY_BAG, 0, 5 },
    { PREF_VALUE_LAST_DEVICE, 0, 65535 },
    { PREF_VALUE_SCREEN_SIZE_X, 640, 0xFFFFFFFF },
    { PREF_VALUE_SCREEN_SIZE_Y, 480, 0xFFFFFFFF },
    { PREF_VALUE_SOUND_QUALITY, 0, 4 },
    { PREF_VALUE_STORAGE_BAG_PAGE, 0, 7 },
    { PREF_VALUE_TERRITORY, 0, 6 },
    { PREF_VALUE_TEXTURE_LOD, 0, 2 },
    { PREF_VALUE_VOL_BACKGROUND, 0, 100 },
    { PREF_VALUE_VOL_DIALOG, 0, 100 },
    { PREF_VALUE_VOL_EFFECT, 0, 100 },
    { PREF_VALUE_VOL_MUSIC, 0, 100 },
    { PREF_VALUE_VOL_UI, 0, 100 },
    { PREF_VALUE_WINDOW_POS_X, 0, 0x7FFFFFFF },
    { PREF_VALUE_WINDOW_POS_Y, 0, 0x7FFFFFFF },
    { PREF_VALUE_WINDOW_SIZE_X, 20, 0xFFFFFFFF },
    { PREF_VALUE_WINDOW_SIZE_Y, 20, 0xFFFFFFFF },
    { PREF_VALUE_CAMERA_FOV, 50, 100 },
    { PREF_VALUE_CAMERA_ROTATION_SPEED, 25, 175 },
    { PREF_VALUE_CLOCK_MODE, 0, 2 },
};

// Interface languages run from 0 to this number without a gap; LANGUAGE_EXTRA is the one accepted
// beyond it.
const uint32_t LANGUAGE_LAST_INTERFACE = 10;
const uint32_t LANGUAGE_EXTRA          = 17;
const uint32_t LANGUAGE_REGIONAL       = 7;

// Accepts 0 to 5 and 7. The gap at 6 is why one upper limit would not do.
bool IsAudioLanguage (uint32_t language) {
    return language < 6 || language == LANGUAGE_REGIONAL;
}

// A negative answer from the system means no usable language and becomes 0, so it cannot turn into
// a huge unsigned number.
uint32_t SystemLanguage () {
    const int language = OsGetUserLanguage();
    return language >= 0 ? (uint32_t)language : 0;
}

} // namespace

// Compared unsigned: outside the row's range the value becomes the minimum (so a negative
// window position becomes 0). Rows without a range keep any value.
uint32_t PrefClampValue (unsigned id, uint32_t value) {
    // A value above the maximum also goes to the minimum, not to the nearest end: a CameraFov of
    // 120 becomes 50, not 100, and a ScreenSizeX of 300 becomes 640.
    for (const Range & range : s_ranges)
        if (range.id == id)
            return value < range.min || value > range.max ? range.min : value;
    return value;
}

// The values 0 to 10 and 17 pass the first test; 12, for instance, is replaced by the system
// language. The chat log's check then applies to either, so a system language it refuses ends as
// 0.
uint32_t PrefClampLanguage (unsigned, uint32_t value) {
    if (value != LANGUAGE_EXTRA && value > LANGUAGE_LAST_INTERFACE)
        value = SystemLanguage();
    // The chat log cannot show the regional language.
    return ChatLogLanguageIsValid(value) ? value : 0;
}

uint32_t PrefClampLanguageAudio (unsigned, uint32_t value) {
    if (IsAudioLanguage(value))
        return value;
    // The system language gets the same test as the request, because it may have no audio: a
    // request for 6 on a system that reports 9 ends as 0.
    const uint32_t system = SystemLanguage();
    return IsAudioLanguage(system) ? system : 0;
}

//===========================================================================
// Defaults
//===========================================================================
namespace {

// Flags the resets set or clear, by id. The account flags 17, 25-35, 69 and 92 and the
// local flags 20, 80 and 81 keep their value across every reset.
const unsigned s_acctFlagsClear[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 22, 36, 37, 38, 39, 40, 41, 42, 43, 51, 52, 53,
                                      60, 66, 85, 86, 87, 88, 89, 90, 91 };
// The numbers are row positions in g_prefFlagInfo, not keys: 18 stands for the row with key 76.
const unsigned s_acctFlagsSet[]   = { 18, 21, 23, 24, 47, 50, 57, 58, 59, 61, 62, 63, 64, 70, 79 };
// Together with the next list this covers all eight character flags, so a reset leaves none of the
// previous values behind.
const unsigned s_charFlagsSet[]   = { 11, 12, 13, 14, 15, 16, 48 };
const unsigned s_charFlagsClear[] = { 49 };
// Local flags only. PostProcess, id 44, is in neither of these two lists because PrefInitDefaults
// takes it from the graphics detection.
const unsigned s_initFlagsSet[]   = { 19, 45, 46, 65, 67, 68, 71, 72, 73, 74, 75, 76, 77 };
const unsigned s_initFlagsClear[] = { 54, 55, 56, 78, 82, 83, 84 };
// These are the rows that have a mapping procedure. An id without one must not be added, since
// PrefGetFirstMapped asserts on it.
const unsigned s_mappedValues[]   = { PREF_VALUE_AUTO_TOURN_PARTY_SORT, PREF_VALUE_SKILL_LIST_FILTER_RARITY,
                                      PREF_VALUE_SKILL_LIST_SORT_METHOD, PREF_VALUE_SKILL_LIST_VIEW_MODE };

// A value here is the client value and goes through the row's clamp when it is stored.
struct ValueDefault {
    unsigned id;
    uint32_t value;
};
// The initial defaults of values; the languages and the detected graphics are set apart.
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

// Goes through PrefStoreFlag, so only flags that really change are announced, and no location is
// marked for writing.
void StoreFlags (const unsigned ids[], unsigned count, uint32_t value) {
    for (unsigned i = 0; i < count; ++i)
        PrefStoreFlag(ids[i], value);
}

// Turns a listed value into its position, with 0 for an unlisted one, the same rule as in
// PrefSetEnum. UiScale 0 gives index 1.
unsigned EnumIndexOf (unsigned id, int32_t value) {
    const PrefEnumInfo & info = g_prefEnumInfo[id];
    for (unsigned i = 0; i < info.valueCount; ++i)
        if (info.values[i] == value)
            return i;
    return 0;
}

// Takes the value rather than the index; PrefStoreEnumIndex needs the index, and for UiScale the
// two are not the same.
void InitEnum (unsigned id, int32_t value) {
    PrefStoreEnumIndex(id, EnumIndexOf(id, value));
}

} // namespace

// Writes straight into the records of every window, the local and the character one included.
// Nothing is marked or announced, so whoever shows windows must be told separately.
void PrefResetWindows () {
    for (unsigned id = 0; id < PREF_WINDOWS; ++id)
        PrefGetDefaultWindow(id, PrefGetWindowRecord(id));
}

// Puts the account's slot order, listed flags, mapped values, clock mode and keys back to their
// defaults without marking the location, so the reset alone causes no write. Windows have their
// own reset, and the district values get their starting values in PrefInitDefaults instead.
void PrefResetAcctDefaults () {
    PrefStoreString(PREF_STRING_SLOT_ORDER, L"");
    StoreFlags(s_acctFlagsClear, ARRSIZE(s_acctFlagsClear), 0);
    StoreFlags(s_acctFlagsSet, ARRSIZE(s_acctFlagsSet), 1);
    // Each mapped row starts at the first client value of its own table, which is certain to be in
    // the mapping.
    for (unsigned id : s_mappedValues)
        PrefStoreValue(id, PrefGetFirstMapped(id), false);
    PrefStoreValue(PREF_VALUE_CLOCK_MODE, 0, false);
    // PrefStoreKeys copies the default map into the state, so later key changes do not touch the
    // default, and puts it into effect at once.
    PrefStoreKeys(ConstKeyGetDefaultMap());
}

// Covers the character flags alone; the character window is reset with the others in
// PrefResetWindows.
void PrefResetCharDefaults () {
    StoreFlags(s_charFlagsSet, ARRSIZE(s_charFlagsSet), 1);
    StoreFlags(s_charFlagsClear, ARRSIZE(s_charFlagsClear), 0);
}

// Sets the starting state of the local preferences and of the district values. It uses only
// PrefStore functions, so it can run before PrefSetLoaded and leaves nothing marked for writing.
void PrefInitDefaults () {
    const uint32_t system = SystemLanguage();
    PrefStoreValue(PREF_VALUE_LANGUAGE, system, false);
    // The same system language goes through a different clamp than the line above, so the two can
    // end up different: 9 is within the interface range but has no audio, and the audio language
    // becomes 0.
    PrefStoreValue(PREF_VALUE_LANGUAGE_AUDIO, system, false);
    StoreFlags(s_initFlagsSet, ARRSIZE(s_initFlagsSet), 1);
    StoreFlags(s_initFlagsClear, ARRSIZE(s_initFlagsClear), 0);

    PrefGraphics detected;
    // Asks the adapter, not a device. An adapter with 512 MB, hardware and shader support then
    // gets reflections 2, terrain 3, shadows 2 and texture level 0.
    PrefDetectGraphics(false, &detected);
    // The detected levels are values that the rows' lists contain, so none of these three falls
    // back to index 0 by accident.
    InitEnum(PREF_ENUM_REFLECTIONS, detected.reflections);
    InitEnum(PREF_ENUM_TERRAIN_QUALITY, detected.terrainQuality);
    InitEnum(PREF_ENUM_SHADOW_QUALITY, detected.shadowQuality);
    PrefStoreFlag(PREF_FLAG_POST_PROCESS, (uint32_t)detected.postProcess);
    // The detection gives 0 to 2, which is exactly the row's range, so the clamp leaves it alone.
    PrefStoreValue(PREF_VALUE_TEXTURE_LOD, (uint32_t)detected.textureLod, false);

    InitEnum(PREF_ENUM_MULTI_SAMPLE, 0);
    InitEnum(PREF_ENUM_SHADER_QUALITY, 3);
    // The value 0, which is the second entry of the list; index 0 would mean -1.
    InitEnum(PREF_ENUM_UI_SCALE, 0);
    InitEnum(PREF_ENUM_FPS_LIMIT, 0);
    // Each id appears once in the list, so the order does not matter, and a default equal to the
    // current value is passed over.
    for (const ValueDefault & v : s_initValues)
        PrefStoreValue(v.id, v.value, false);
}
