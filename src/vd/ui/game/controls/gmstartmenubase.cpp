// The start menu's item table, availability, hotkeys and desktop-icon placement (see
// gmstartmenu.h).
#include <cmath>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/char/charcli.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/controls/gmstartmenu.h"
#include "vd/ui/game/controls/gmstartmenulocal.h"

namespace {

// Shown bits: the item exists in the list only while the rule holds.
const uint32_t SHOWN_PRIVILEGED     = 0x1;
const uint32_t SHOWN_GAME_MASTER    = 0x2;
const uint32_t SHOWN_GAME_MAP       = 0x10;
const uint32_t SHOWN_OBSERVER       = 0x100;
const uint32_t SHOWN_NOT_OBSERVER   = 0x80;
const uint32_t SHOWN_OUTPOST        = 0x200;
// Enabled bits: a shown item does something only while the rule holds.
const uint32_t ENABLED_NO_KIND5     = 0x8;
const uint32_t ENABLED_NOT_TYPE4    = 0x4;
const uint32_t ENABLED_NOT_OBSERVER = 0x40;
const uint32_t ENABLED_OUTPOST      = 0x400;
const uint32_t ENABLED_MAP_FLAG     = 0x800;
const uint32_t ENABLED_NO_FLAG_8    = 0x1000;
const uint32_t ENABLED_SCORES       = 0x2000;

const uint32_t MAP_FLAG_SCORES      = 0x40000;
const uint32_t MAP_FLAG_NO_SEARCH   = 0x80000;
const uint32_t MAP_TYPE_NO_MAP      = 4;

const TextId   TEXT_SKILLS_KIND5    = 78943;

// Window preference flags of a desktop icon.
const uint32_t PREF_ICON_SET        = 0x1;
const uint32_t PREF_ICON_NONE       = 0x2;
const uint32_t PREF_ICON_LEFT       = 0x4;
const uint32_t PREF_ICON_TOP        = 0x8;
const uint32_t PREF_ICON_RIGHT      = 0x10;
const uint32_t PREF_ICON_BOTTOM     = 0x20;
// Both bits are written on removal, giving 0x3. GmStartMenuIsIconPlaced tests the second one, so a
// removed icon reads back as not placed.
const uint32_t PREF_ICON_REMOVED    = PREF_ICON_SET | PREF_ICON_NONE;
const float    PLACEMENT_LIMIT      = 32768;    // units from an edge: past it no screen shows the icon

// Rows are found by position, so their order must follow the START_MENU_ enumerators named at the
// right; the assertion below checks the count, not the order. Flags mix shown and enabled bits:
// 0x1200 is SHOWN_OUTPOST with ENABLED_NO_FLAG_8. Two pairs of rows share a key command and a
// window preference, 194 with 45 and 191 with 47, and their shown bits keep the two rows of a pair
// from being listed together.
const struct Item {
    uint32_t keyCommand;
    TextId   label;
    uint32_t flags;
    uint32_t windowPref;
    uint32_t icon;              // of the icon list, four images each
} s_items[] = {
    { 184, 843,   0x48,   35,  2 },     // START_MENU_BAGS
    { 138, 844,   0x48,   36,  0 },     // START_MENU_ATTRIBUTES
    { 143, 35893, 0x40,   37,  3 },     // START_MENU_SKILLS
    { 135, 846,   0,      38,  9 },     // START_MENU_EXIT
    { 185, 847,   0,      39,  8 },     // START_MENU_FRIENDS
    { 186, 848,   0,      40,  7 },     // START_MENU_GUILD
    { 228, 69098, 0,      41, 17 },     // START_MENU_HELP
    { 139, 849,   0x48,   42,  1 },     // START_MENU_INVENTORY
    { 140, 850,   0,      43,  6 },     // START_MENU_WORLD_MAP
    { 182, 851,   0x4,    44, 12 },     // START_MENU_MAP
    { 194, 852,   0x480,  45, 14 },     // START_MENU_OBSERVE
    { 194, 853,   0x100,  45, 15 },     // START_MENU_STOP_OBSERVE
    { 141, 854,   0,      46, 11 },     // START_MENU_OPTIONS
    { 191, 855,   0x10,   47, 13 },     // START_MENU_PARTY
    { 191, 47732, 0x1200, 47, 13 },     // START_MENU_PARTY_SEARCH
    { 142, 856,   0x40,   49,  5 },     // START_MENU_QUESTS
    { 189, 1151,  0x2000, 50, 10 },     // START_MENU_SCORES
};
static_assert(ARRSIZE(s_items) == START_MENU_ITEMS, "s_items out of step with START_MENU_ITEMS");

const Item & ItemOf (uint32_t item) {
    ASSERT(item < START_MENU_ITEMS && "item < START_MENU_ITEMS");
    return s_items[item];
}

bool OnGameMap () {
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME;
}

// The current map's row. Without one (before the first map, or a map id that names none)
// a rule that reads it cannot hold: the item it guards is unavailable, logged once per id.
bool HasMapRow () {
    return MissionCliGetMapId() < MISSIONS;
}
// Asked by GmStartMenuIsItemEnabled before it trusts any map data. The last logged id is shared by
// the whole menu, so the message names the item that happened to ask first.
bool MapRowMissing (uint32_t item) {
    static uint32_t s_loggedMapId = MISSIONS + 1;
    const uint32_t mapId = MissionCliGetMapId();
    if (mapId < MISSIONS)
        return false;
    if (mapId != s_loggedMapId) {
        s_loggedMapId = mapId;
        LogMsg(2, "Start menu: map %u has no row; item %u and the others that read it are unavailable", mapId, item);
    }
    return true;
}
// Zero stands for "no flags" when there is no row. A rule that needs a bit clear would pass on
// that zero, which is why callers check MapRowMissing first.
uint32_t MapFlags () {
    return HasMapRow() ? MissionCliGetMapFlags() : 0;
}
uint32_t MapType () {
    return HasMapRow() ? MissionCliGetMapType() : 0;
}
bool MapIsKind5 () {
    return HasMapRow() && MissionCliMapIsKind5();
}

// The nearer of two edges (the first on a tie), or the centre when strictly nearer still.
uint32_t Anchor (float at, float length, float parent, uint32_t low, uint32_t high) {
    const float toLow = fabsf(at), toHigh = fabsf(at + length - parent);
    const float nearer = toLow <= toHigh ? toLow : toHigh;
    if (fabsf(at + length / 2 - parent / 2) < nearer)
        return 0;
    return toLow <= toHigh ? low : high;
}

// The placement's four values from the preference's, and back: (a, b, c, d) <-> (a, d, c, b).
FramePlacement PlacementOf (const PrefWindow & window) {
    return { GmStartMenuPrefToPlacement(window.flags), window.x1, window.y2, window.x2, window.y1 };
}

// Whatever frame holds childCode is destroyed first, so the new icon takes its place under the
// same code. The item number travels as the creation parameter, and CStartIcon::OnCreate reads it
// back.
FrameId NewIcon (uint32_t item, FrameId parent, uint32_t childCode) {
    // Called for its range assertion, before anything is destroyed.
    ItemOf(item);
    if (const FrameId old = FrameGetChild(parent, childCode))
        FrameDestroy(old);
    return FrameCreate(parent, 0, childCode, GmStartMenuIconProc, (void *)(uintptr_t)item, nullptr);
}

} // namespace

// Rows that share a preference also share their stored icon place: placing or removing the party
// icon changes the record that the party search icon reads.
uint32_t GmStartMenuGetWindowPref (uint32_t item) {
    return ItemOf(item).windowPref;
}

uint32_t GmStartMenuGetItemIcon (uint32_t item) {
    return ItemOf(item).icon;
}

const CodedString * GmStartMenuGetItemText (uint32_t item) {
    // The skills item has a second label on maps of this kind. Without a map row MapIsKind5 is
    // false and the table's label is used.
    if (item == START_MENU_SKILLS && MapIsKind5())
        return TextFromId(TEXT_SKILLS_KIND5);
    return TextFromId(ItemOf(item).label);
}

// Each bit is a separate veto, so a row without shown bits is listed everywhere. The game master
// bit also lets privileged players through.
bool GmStartMenuIsItemShown (uint32_t item) {
    const uint32_t flags = ItemOf(item).flags;
    const bool observer = MissionCliIsObserver();
    if ((flags & SHOWN_PRIVILEGED) && !MissionCliIsPrivileged())
        return false;
    if ((flags & SHOWN_GAME_MASTER) && !MissionCliIsPrivileged() && !MissionCliIsGameMaster())
        return false;
    if ((flags & SHOWN_GAME_MAP) && !OnGameMap())
        return false;
    if ((flags & SHOWN_OUTPOST) && MissionCliGetMap() != MISSION_CLI_MAP_OUTPOST)
        return false;
    if ((flags & SHOWN_OBSERVER) && !observer)
        return false;
    if ((flags & SHOWN_NOT_OBSERVER) && observer)
        return false;
    return true;
}

bool GmStartMenuIsItemEnabled (uint32_t item) {
    const uint32_t flags = ItemOf(item).flags;
    // Two rules read the map row wherever the player is; the other three consult it on a game map
    // only. Bags (0x48) therefore stay enabled in an outpost that has no row, but not on a game
    // map without one.
    const bool readsRow = (flags & (ENABLED_NOT_TYPE4 | ENABLED_NO_FLAG_8))
        || (OnGameMap() && (flags & (ENABLED_MAP_FLAG | ENABLED_SCORES | ENABLED_NO_KIND5)));
    // Must come before the tests below. With no row, flags and type both read as 0, and party
    // search (0x1200) or the map item (0x4) would pass as if the map allowed them.
    if (readsRow && MapRowMissing(item))
        return false;
    const uint32_t mapFlags = MapFlags();
    if ((flags & ENABLED_MAP_FLAG) && !(OnGameMap() && (mapFlags & MAP_FLAG_SCORES)))
        return false;
    if ((flags & ENABLED_OUTPOST) && MissionCliGetMap() != MISSION_CLI_MAP_OUTPOST)
        return false;
    if ((flags & ENABLED_NOT_OBSERVER) && MissionCliIsObserver())
        return false;
    if ((flags & ENABLED_NOT_TYPE4) && MapType() == MAP_TYPE_NO_MAP)
        return false;
    if ((flags & ENABLED_NO_FLAG_8) && (mapFlags & MAP_FLAG_NO_SEARCH))
        return false;
    // Scores are enabled by the game map's flag or, failing that, by the character having at least
    // one score to enumerate, from a cursor starting at 0.
    if (flags & ENABLED_SCORES) {
        unsigned cursor = 0;
        if (!(OnGameMap() && (mapFlags & MAP_FLAG_SCORES)) && !CharCliScoreEnum(&cursor))
            return false;
    }
    if ((flags & ENABLED_NO_KIND5) && OnGameMap() && MapIsKind5())
        return false;
    return true;
}

bool GmStartMenuIsItemAvailable (uint32_t item) {
    if (!GmStartMenuIsItemShown(item) || !GmStartMenuIsItemEnabled(item))
        return false;
    // Party search has one condition that the table can't express: the player must already have a
    // party id.
    return item != START_MENU_PARTY_SEARCH || PartyCliGetPartyId() != 0;
}

// Either output may be null. Enumeration starts at index 0, so osKey receives the first bound key,
// or GM_START_MENU_NO_OS_KEY when nothing is bound.
void GmStartMenuGetItemKey (uint32_t item, uint32_t * keyCommand, uint32_t * osKey) {
    const uint32_t key = ItemOf(item).keyCommand;
    if (keyCommand)
        *keyCommand = key;
    if (osKey) {
        unsigned index = 0;
        if (!FrameKeyEnumOsKeys(key, &index, osKey))
            *osKey = GM_START_MENU_NO_OS_KEY;
    }
}

// Resumable search: *n is the number of matches already handed out and must start at 0. For
// command 191 the calls return START_MENU_PARTY, then START_MENU_PARTY_SEARCH, then
// START_MENU_ITEM_NONE, with *n going 0, 1, 2 and staying there.
uint32_t GmStartMenuFindItemForKey (uint32_t keyCommand, unsigned * n) {
    unsigned seen = 0;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        if (s_items[item].keyCommand != keyCommand)
            continue;
        if (seen++ == *n) {
            ++*n;
            return item;
        }
    }
    return START_MENU_ITEM_NONE;
}

// True when the command belongs to the menu but none of its items is available. A command that no
// row uses gives false. For 194, an observer has the stop item, so the key passes; a player who is
// not observing and not in an outpost has neither, so it is filtered.
bool GmStartMenuIsKeyFiltered (uint32_t keyCommand) {
    unsigned n = 0;
    bool any = false;
    for (uint32_t item; (item = GmStartMenuFindItemForKey(keyCommand, &n)) != START_MENU_ITEM_NONE; ) {
        if (GmStartMenuIsItemAvailable(item))
            return false;
        any = true;
    }
    return any;
}

bool GmStartMenuIsIconPlaced (uint32_t item) {
    PrefWindow window;
    PrefGetWindow(GmStartMenuGetWindowPref(item), &window);
    return !(window.flags & PREF_ICON_NONE);
}

// PREF_ICON_SET has no counterpart and is dropped, while PREF_ICON_NONE becomes the form's own
// placement.
uint32_t GmStartMenuPrefToPlacement (uint32_t prefFlags) {
    uint32_t flags = 0;
    if (prefFlags & PREF_ICON_NONE)   flags |= FRAME_PLACE_FORM;
    if (prefFlags & PREF_ICON_LEFT)   flags |= FRAME_PLACE_LEFT;
    if (prefFlags & PREF_ICON_TOP)    flags |= FRAME_PLACE_TOP;
    if (prefFlags & PREF_ICON_RIGHT)  flags |= FRAME_PLACE_RIGHT;
    if (prefFlags & PREF_ICON_BOTTOM) flags |= FRAME_PLACE_BOTTOM;
    return flags;
}

// Not an exact inverse of GmStartMenuPrefToPlacement: the result has PREF_ICON_SET and lacks
// PREF_ICON_NONE, whatever comes in. Left with right gives 0x15.
uint32_t GmStartMenuPlacementToPref (uint32_t placementFlags) {
    uint32_t flags = PREF_ICON_SET;
    if (placementFlags & FRAME_PLACE_LEFT)   flags |= PREF_ICON_LEFT;
    if (placementFlags & FRAME_PLACE_TOP)    flags |= PREF_ICON_TOP;
    if (placementFlags & FRAME_PLACE_RIGHT)  flags |= PREF_ICON_RIGHT;
    if (placementFlags & FRAME_PLACE_BOTTOM) flags |= PREF_ICON_BOTTOM;
    return flags;
}

// The vertical axis grows upwards, so its low edge is the bottom. A 24 x 24 icon at (10, 560) in
// 800 x 600 is 10 from the left and 16 from the top, which gives left with top. A centred axis
// adds no bit.
uint32_t GmStartMenuIconAnchors (const FramePointF & point, const FrameSizeF & size, const FrameSizeF & parent) {
    return Anchor(point.x, size.w, parent.w, FRAME_PLACE_LEFT, FRAME_PLACE_RIGHT)
         | Anchor(point.y, size.h, parent.h, FRAME_PLACE_BOTTOM, FRAME_PLACE_TOP);
}

FrameId GmStartMenuCreateIcon (uint32_t item, FrameId parent, uint32_t childCode) {
    const FrameId icon = NewIcon(item, parent, childCode);
    PrefWindow window;
    PrefGetWindow(GmStartMenuGetWindowPref(item), &window);
    // The record comes from the archive or the account: a place no screen holds is not
    // taken, the icon goes where the form puts it.
    bool usable = true;
    for (float value : { window.x1, window.y1, window.x2, window.y2 })
        usable = usable && std::isfinite(value) && std::fabs(value) <= PLACEMENT_LIMIT;
    // One bad value discards the whole record, since the remaining ones make no place by
    // themselves. The replacement is local; the stored preference is not rewritten here.
    if (!usable) {
        LogMsg(2, "Start menu: item %u's icon is stored at no place on a screen; the form places it", item);
        window = { PREF_ICON_NONE, 0, 0, 0, 0 };
    }
    FrameSetPlacement(icon, PlacementOf(window));
    return icon;
}

// The icon has to exist before it can be measured, and its size is needed to choose the anchors.
// The anchored placement is then read back and stored, so that GmStartMenuCreateIcon can restore
// it later.
FrameId GmStartMenuPlaceIcon (uint32_t item, FrameId parent, uint32_t childCode, const FramePointF & point) {
    const FrameId icon = NewIcon(item, parent, childCode);
    FrameSizeF size = { 0, 0 };
    FrameMeasure(icon, &size, { 0, 0 });
    FrameRectF client;
    FrameGetClientRect(&client, parent);
    const FrameSizeF parentSize = { client.x1 - client.x0, client.y1 - client.y0 };
    FrameSetRectAnchored(icon, point, size, GmStartMenuIconAnchors(point, size, parentSize));
    FramePlacement placement;
    FrameGetPlacement(icon, &placement);
    // The values go back in the order a, d, c, b, undoing the swap made by PlacementOf.
    const PrefWindow window = { GmStartMenuPlacementToPref(placement.flags), placement.a, placement.d, placement.c,
                                placement.b };
    PrefSetWindow(GmStartMenuGetWindowPref(item), window);
    return icon;
}

// Works without an icon frame too: the preference is marked as removed either way.
void GmStartMenuRemoveIcon (uint32_t item, FrameId parent, uint32_t childCode) {
    ItemOf(item);
    if (const FrameId icon = FrameGetChild(parent, childCode))
        FrameDestroy(icon);
    PrefSetWindow(GmStartMenuGetWindowPref(item), { PREF_ICON_REMOVED, 0, 0, 0, 0 });
}

void GmStartMenuBarToggle (FrameId buttonFrame) {
    FrameSendMsg(buttonFrame, GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
}
