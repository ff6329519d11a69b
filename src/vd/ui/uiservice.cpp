// The interface's small services: the screen state, sounds, web pages, territory texts,
// the preferred district and anchor flags.
#include "vd/ui/uilocal.h"
#include "base/rtl/err.h"
#include <cmath>
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "net/gamelib/gamelib.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/controls/gmprefmap.h"

namespace {

const uint32_t UI_SOUND_FLAGS          = 0x2042;   // interface sound, no handle, single instance
const uint32_t UI_SOUND_FLAG_PRIORITY  = 0x20;
const unsigned UI_URL_CHARS            = 256;
const uint32_t UI_MAP_TYPE_ALL_TERRITORIES = 19;
const uint32_t UI_LANGUAGE_LIMIT       = 11;       // district languages 0..10
const int32_t  UI_TERRITORY_LIMIT      = 7;        // player territories 0..6

} // namespace

EUiState UiGetState () {
    // The frame that knows the state writes it through the message's last argument. If none
    // answers, the initial UI_STATE_NONE stands, and a value outside the enumeration is turned
    // into it as well.
    uint32_t state = UI_STATE_NONE;
    FrameBroadcastMsg(UI_MSG_GET_STATE, nullptr, &state);
    return state < UI_STATES ? (EUiState)state : UI_STATE_NONE;
}

HSound UiPlaySound (const wchar_t file[], bool priority) {
    ASSERT(file);
    return SndPlay(file, priority ? UI_SOUND_FLAGS | UI_SOUND_FLAG_PRIORITY : UI_SOUND_FLAGS);
}

void UiOpenUrl (unsigned urlId) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < URL_IDS);
    // This buffer ends with the call, so a handler that needs the address after the broadcast has
    // to copy it.
    char url[UI_URL_CHARS];
    UrlGet(urlId, ARRSIZE(url), url);
    ASSERT(url[0]);
    FrameBroadcastMsg(UI_MSG_OPEN_URL, url, nullptr);
}

void UiOpenUrlA (const char url[]) {
    ASSERT(url);
    ASSERT(url[0]);
    // The cast only fits the message's untyped argument; the text is still the caller's constant,
    // so handlers must not write to it.
    FrameBroadcastMsg(UI_MSG_OPEN_URL, (void *)url, nullptr);
}

void UiOpenUrlW (const wchar_t url[]) {
    ASSERT(url);
    ASSERT(url[0]);
    TArray<char> narrow;
    // Sized from the text itself, so the limit of UI_URL_CHARS does not apply here. The array is
    // freed on return, after the broadcast is done.
    narrow.SetCount(StrUtf8Bytes(url));
    StrToUtf8(narrow.Ptr(), url, narrow.Count());
    ASSERT(narrow[0]);
    FrameBroadcastMsg(UI_MSG_OPEN_URL, narrow.Ptr(), nullptr);
}

bool UiUrlIsWiki (const char url[]) {
    ASSERT(url);
    // A plain substring test over the whole text; the address is not split into host and path.
    return StrStrA(url, "wiki.") != nullptr;
}

TextId UiGetTerritoryTextId (int territory) {
    // The text ids do not follow the order of the territories, and 5 and 6 share one, so the id
    // cannot be computed from the number.
    switch (territory) {
        case 0:  return 2576;
        case 1:  return 2580;
        case 2:  return 2578;
        case 3:  return 2581;
        case 4:  return 2579;
        case 5:
        case 6:  return 2577;
        case GAME_TERRITORY_INTERNATIONAL: return 2575;
        default: return TEXT_ID_NONE;
    }
}

uint32_t UiSkillGetTerritoryInfo (uint32_t skill) {
    const ConstSkill & row = ConstSkillGetData(skill);
    // The regional icon needs both a regional territory and a nonzero entry in the row; a skill
    // without one keeps its ordinary icon.
    return MissionCliIsRegionalTerritory() && row.regionalIcon ? row.regionalIcon : row.icon;
}

void UiGetPreferredDistrict (uint32_t map, int32_t * territory, int32_t * language) {
    ASSERT(MISSIONS != map);
    ASSERT(territory);
    ASSERT(language);
    // Sources are tried in order: the saved preference, the current territory, then the account's.
    // A preference of 7 is past the limit, so a current territory of 2 would be used instead.
    int32_t t = (int32_t)PrefGetValue(PREF_VALUE_DISTRICT_TERRITORY);
    if (t >= UI_TERRITORY_LIMIT) {
        t = (int32_t)NetCliGetTerritory();
        if (t >= UI_TERRITORY_LIMIT)
            t = (int32_t)NetCliGetAccountTerritory();
    }
    uint32_t l = PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE);
    // The language is settled after the territory because it depends on it: one is accepted only
    // if GameTerritoryCheckLanguage hands it back unchanged for t.
    if (l >= UI_LANGUAGE_LIMIT || l != GameTerritoryCheckLanguage(t, l)) {
        l = MissionCliGetDistrictLanguage();
        // The current district's language is the second choice; if it does not fit t either, the
        // language the check returns for it is used.
        if (!(l < UI_LANGUAGE_LIMIT && l == GameTerritoryCheckLanguage(t, l)))
            l = GameTerritoryCheckLanguage(t, l);
    }
    // Overrides whatever was chosen above, so it has to come last. The language is checked again
    // because the territory it was matched to has changed.
    if (ConstMissionGetClientData(map).mapType == UI_MAP_TYPE_ALL_TERRITORIES
        && GameTerritoryIsCompatible((int)NetCliGetAccountTerritory(), GAME_TERRITORY_INTERNATIONAL)) {
        t = GAME_TERRITORY_INTERNATIONAL;
        l = GameTerritoryCheckLanguage(t, l);
    }
    *territory = t;
    *language = (int32_t)l;
}

uint32_t UiGetAnchorFlags (const FramePointF & position, const FrameSizeF & size, const FrameSizeF & container,
                           bool noCentre) {
    uint32_t flags = 0;
    // Horizontally: the nearer edge, unless the centre is nearer still.
    const float left = std::fabs(position.x), right = std::fabs(position.x + size.w - container.w);
    const float centreX = std::fabs(position.x + size.w / 2 - container.w / 2);
    // In a container 800 wide, a frame 100 wide at x 20 has left 20, right 680 and centre 330, so
    // it anchors left. At x 340 these are 340, 360 and 10, so no horizontal flag is set. Equal
    // edges go left.
    if (noCentre || !(centreX < (left < right ? left : right)))
        flags |= left > right ? FRAME_PLACE_RIGHT : FRAME_PLACE_LEFT;
    // Vertically, y growing upwards: the distance from the bottom, then from the top.
    const float bottom = std::fabs(position.y), top = std::fabs(position.y + size.h - container.h);
    const float centreY = std::fabs(position.y + size.h / 2 - container.h / 2);
    // The same rule on the other axis; equal edges go to the bottom.
    if (noCentre || !(centreY < (bottom < top ? bottom : top)))
        flags |= bottom > top ? FRAME_PLACE_TOP : FRAME_PLACE_BOTTOM;
    // Zero means centred both ways. With noCentre there is exactly one flag for each axis.
    return flags;
}

void UiPrefGetValueTable (unsigned pref, const GmPrefValueMapping ** table, unsigned * count) {
    ASSERT(table && count);
    *table = nullptr;
    *count = 0;
    // The outputs are cleared beforehand, so a preference for which nothing is filled in reads as
    // a null table with count 0.
    GmPrefGetValueMapping(pref, 0, table, count);
}

namespace {

// Gives the login call the argument-free form that the table below needs.
void NetLogin () {
    NetCliLogin(nullptr, nullptr, nullptr, nullptr);
}

void NetRequestDistrictCounts (uint32_t gameType, uint32_t kind, uint32_t map) {
    // The client sends its first and third values before its second: the wire and the
    // reply's record read game type, map, kind.
    NetCliRequestDistrictCounts(gameType, kind, map);
}

// Filled by position, so the order must match the fields of UiNetCalls.
const UiNetCalls s_netClient = { NetCliIsAuthSessionActive, NetLogin, NetRequestDistrictCounts, NetCliPlayCharacter };
// Starts at the client's table and is not set to null, so UiGetNetCalls can dereference it without
// a check.
const UiNetCalls * s_netCalls = &s_netClient;

} // namespace

const UiNetCalls & UiGetNetCalls () {
    return *s_netCalls;
}

// Keeps the pointer, not a copy: the table must live until another is set. Null puts the client's
// calls back.
void UiSetNetCalls (const UiNetCalls * calls) {
    s_netCalls = calls ? calls : &s_netClient;
}
