// The mission client's context: creation, the reset at the end of a game-server
// connection, destruction, the property-context slot it lives in; the queries that read
// it, the server's configuration values by name, the small server messages that set it
// (386, 393-395, 432, 437) and the language reports.
#include "base/os/win32/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missionlocal.h"
#include "vd/net/cli/netcli.h"

namespace {

// Every bit set. Creation fills the campaign masks with it, and a connection's reset leaves them
// alone.
const uint32_t CAMPAIGN_MASK_STALE = 0xFFFFFFFF;
const uint32_t MSG_TEXT_LANGUAGE    = 155;
const uint32_t MSG_SECOND_LANGUAGE  = 156;
const uint32_t MSG_CONFIG_ONE       = 393;
const uint32_t MSG_CONFIG_TWO       = 395;
// Inclusive: 0 to 10 are accepted, and 11 is the first value dropped.
const unsigned LANGUAGE_LAST        = 10;
// The current map's row kind that MissionCliMapIsKind5 asks for, and what restricts a map.
const uint32_t MAP_KIND_5           = 5;
const uint32_t MAP_TYPE_RESTRICTED  = 4;
// Unlike MAP_TYPE_RESTRICTED, this type restricts only while the current map is
// MISSION_CLI_MAP_GAME.
const uint32_t MAP_TYPE_GAME_RESTRICTED = 6;
const uint32_t MAP_FLAG_RESTRICTED  = 0x40000;
// Negative, so the territory has to be cast to signed before the comparison; as unsigned it would
// read 0xFFFFFFFE.
const int32_t  TERRITORY_RESTRICTED = -2;

// The records as the message layer lays them out.
struct NameMsg {
    uint32_t id;
    wchar_t  name[MISSION_NAME_CHARS];
};
// Shared by the district and the map value messages, which both carry a single word.
struct WordMsg {
    uint32_t id;
    uint32_t value;
};
struct ConfigNumberMsg {
    uint32_t id;
    wchar_t  name[MISSION_CONFIG_NAME_CHARS];
    uint32_t value;
};
struct ConfigTextMsg {
    uint32_t id;
    wchar_t  name[MISSION_CONFIG_NAME_CHARS];
    wchar_t  text[MISSION_CONFIG_TEXT_CHARS];
};
struct LanguageMsg {
    uint32_t id;
    uint32_t language;
};

MissionCliContext & Ctx () {
    return *MissionCliGetContext();
}

// Between maps (before the first entry, after a connection's reset) there is no row: the
// queries answer as for a map of no kind, type or flags, because windows of the game view
// may still ask while it winds down.
const ConstMissionClientData & MapRow () {
    static const ConstMissionClientData s_noMap = {};
    const uint32_t mapId = Ctx().mapId;
    // MISSIONS is the "no map" id that the reset stores, so this bound check covers that case as
    // well as any id past the table.
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : s_noMap;
}

// A name as the tables keep it: narrow, at most 127 characters.
struct ConfigName {
    // Converts to narrow first and hashes the result, so a wide name from a message and the same
    // narrow name from a query get the same hash. Hashing the name before it is cut to the buffer
    // would break that match for long names.
    explicit ConfigName (const wchar_t name[]) {
        OsWideToAnsi(text, name, sizeof(text));
        hash = StrHashA(text);
    }
    explicit ConfigName (const char name[]) {
        StrCopyA(text, name, sizeof(text));
        hash = StrHashA(text);
    }
    char     text[MISSION_CONFIG_NAME_CHARS];
    uint32_t hash;
};

// The hash narrows the search and the string comparison settles collisions, since two names may
// share a hash. Returns null when the name is not in the table.
CMissionConfigEntry * ConfigFind (const THash<CMissionConfigEntry> & table, const ConfigName & name) {
    return table.FindMatch(name.hash, [&] (const CMissionConfigEntry * entry) {
        return !StrCmpA(entry->m_name, name.text);
    });
}

// Updates an existing entry in place, so a name sent twice keeps one entry with the latest value.
// The cast relies on tableIndex naming a table of numbers; the texts table holds
// CMissionConfigText entries and must not be passed here.
void ConfigSetNumber (unsigned tableIndex, const wchar_t wideName[], uint32_t value) {
    THash<CMissionConfigEntry> & table = Ctx().config.tables[tableIndex];
    const ConfigName name(wideName);
    if (CMissionConfigEntry * entry = ConfigFind(table, name))
        static_cast<CMissionConfigNumber *>(entry)->m_value = value;
    else
        table.Add(new CMissionConfigNumber(name.text, name.hash, value), name.hash);
}

// A language report: to a connected server, and every map is confirmed anew.
void ReportLanguage (uint32_t messageId, unsigned language) {
    // An out-of-range language has no effect at all: nothing is sent and the manifest mask stays
    // as it was.
    if (language > LANGUAGE_LAST)
        return;
    // Without a connection the report is skipped, but the mask below is still cleared.
    if (Ctx().playerFlags & MISSION_PLAYER_CONNECTED) {
        const LanguageMsg msg = { messageId, language };
        MissionCliSend(sizeof(msg), &msg);
    }
    MissionCliManifestClearMask();
}

void * MissionCliContextCreateProc () {
    return MissionCliContextCreate();
}

void MissionCliContextDestroyProc (void * value) {
    MissionCliContextDestroy((MissionCliContext *)value);
}

// The constructor of the static object below registers both procedures during static
// initialization, so the slot has them before main runs.
struct MissionContextRegistration {
    MissionContextRegistration () {
        PropRegisterCreateProc(PROP_SLOT_MISSION, MissionCliContextCreateProc);
        PropRegisterDestroyProc(PROP_SLOT_MISSION, MissionCliContextDestroyProc);
    }
} s_registration;

// The game's displays and tables: the connection's whole life.
void ClearGameState (MissionCliContext * c) {
    // Runs on three occasions: at the end of creation, at each reset and before destruction. The
    // clear functions therefore meet freshly initialized, empty containers as well as filled ones.
    MissionCliShowClear(c);
    MissionCliFeatsClear(&c->feats);
    MissionCliObserveClear(&c->observeTable);
    MissionCliTournClear(&c->tournaments);
    MissionCliScoresClear(&c->scores);
    MissionCliTeamsClear(&c->teams);
}

// What lasts only as long as a game-server connection. Kept: ownMapId, ownMap, playerId,
// the campaign masks, characterId, the configuration tables, the manifest phase buffers,
// the mission cache and loginText.
} // namespace

// Works on the context it is given and not on the current one, because creation calls it before
// the context is in its slot. A new member that must not outlive a connection belongs here; one
// that must survive it gets its start value in MissionCliContextCreate.
void MissionCliContextResetMembers (MissionCliContext * c) {
    c->characterName[0] = 0;
    // One past the last valid mission id, used as "none".
    c->download.mapId   = MISSIONS;
    c->download.phase   = MANIFEST_PHASE_NONE;
    c->download.type    = MANIFEST_TYPE_NONE;
    c->travelFlags      = 0;
    c->district         = MISSION_DISTRICT_NONE;
    c->districtLanguage = MISSION_DISTRICT_LANGUAGE_NONE;
    c->mapId            = MISSIONS;
    c->map              = MISSION_CLI_MAP_NONE;
    c->observeRefreshMs = 0;
    // Drops the connected flag along with the rest, so MissionCliIsInGame is false and language
    // reports are no longer sent.
    c->playerFlags      = 0;
    c->serverTimeOffset = 0;
    c->mapValue         = 0;
    ClearGameState(c);
}

namespace {

} // namespace

//===========================================================================
// Configuration entries
//===========================================================================
CMissionConfigEntry::CMissionConfigEntry (const char name[], uint32_t hash)
    : m_link(), m_nameHash(hash), m_name(StrDupA(name)) {
}

// The name is the entry's own copy, made by StrDupA in the constructor.
CMissionConfigEntry::~CMissionConfigEntry () {
    MemFree(m_name);
}

// m_text has to be null before SetText runs, because SetText frees whatever the pointer holds.
CMissionConfigText::CMissionConfigText (const char name[], uint32_t hash, const wchar_t text[])
    : CMissionConfigEntry(name, hash), m_text(nullptr) {
    SetText(text);
}

CMissionConfigText::~CMissionConfigText () {
    MemFree(m_text);
}

// Frees the old text before copying the new one, so the argument must not point into the entry's
// current text. Null and empty texts are both stored as null, and readers of m_text must expect
// that.
void CMissionConfigText::SetText (const wchar_t text[]) {
    MemFree(m_text);
    m_text = text && text[0] ? StrDup(text) : nullptr;
}

void MissionCliConfigClear (MissionCliConfig * config) {
    for (THash<CMissionConfigEntry> & table : config->tables) {
        while (CMissionConfigEntry * entry = table.Head()) {
            // Unlinked before it is deleted, so the table never links to freed memory. The loop
            // ends because each pass takes the head away.
            table.Remove(entry);
            delete entry;
        }
        table.Clear();
    }
}

//===========================================================================
// Lifecycle
//===========================================================================
MissionCliContext * MissionCliContextCreate () {
    // Zero-filled first: the members the constructors leave alone start at 0.
    MissionCliContext * c = new (MEMALLOC(sizeof(MissionCliContext), MEM_ZERO)) MissionCliContext;
    // After the constructor, since zero-filled memory would otherwise leave these masks at 0
    // instead of stale.
    for (uint32_t & mask : c->campaignMasks)
        mask = CAMPAIGN_MASK_STALE;
    // Tells each table which members of an entry hold its link and its hash. This must come before
    // the first lookup or insertion.
    for (THash<CMissionConfigEntry> & table : c->config.tables)
        table.Init(&CMissionConfigEntry::m_link, &CMissionConfigEntry::m_nameHash);
    c->download.skillFileList.SetGrowth(MANIFEST_SKILL_GROWTH);
    c->download.stamp = 0;
    c->download.refused = false;
    // Set here and not in the reset, because the own map outlasts a game-server connection.
    c->ownMapId = MISSIONS;
    c->ownMap   = MISSION_CLI_MAP_NONE;
    c->noticeText.SetGrowth(MISSION_NOTICE_GROWTH);
    c->progressBars.list.SetLinkOffset(&MissionCliProgressBar::m_link);
    c->feats.lists.Init(&MissionCliFeatList::m_link, &MissionCliFeatList::key);
    c->observeTable.pending.SetLinkOffset(&MissionCliObserveRecord::m_pendingLink);
    c->observeTable.byKey.Init(&MissionCliObserveRecord::m_link, &MissionCliObserveRecord::key);
    c->teams.byToken.Init(&MissionCliTeamParty::m_link, &MissionCliTeamParty::teamToken);
    c->missionCache.loaded  = false;
    c->missionCache.changed = false;
    // Last, because it clears the lists and tables that were given their link offsets above.
    MissionCliContextResetMembers(c);
    return c;
}

// Resets the current context. In the default context this may first create it, through
// MissionCliGetContext.
void MissionCliContextReset () {
    MissionCliContextResetMembers(MissionCliGetContext());
}

void MissionCliContextDestroy (MissionCliContext * c) {
    if (!c)
        return;
    // The contents go first, while the containers are still alive. The context was built by
    // placement new in a MEMALLOC block, so it needs the explicit destructor call and then
    // MemFree, not delete.
    ClearGameState(c);
    MissionCliConfigClear(&c->config);
    c->~MissionCliContext();
    MemFree(c);
}

// Creates the context on demand only for the default property context; in another one an empty
// slot ends at the assertion.
MissionCliContext * MissionCliGetContext () {
    MissionCliContext * context = (MissionCliContext *)PropGet(PROP_SLOT_MISSION);
    if (!context && PropIsDefault()) {
        // The process's default context fills its slots on first use; its clean-up at
        // exit calls the destroy procedure.
        context = MissionCliContextCreate();
        // The slot stays empty until this line, so code that runs during creation must use the
        // pointer it was handed. Calling MissionCliGetContext there would find no context and
        // start a second creation.
        PropSet(PROP_SLOT_MISSION, context);
    }
    ASSERT(context);
    return context;
}


//===========================================================================
// Queries
//===========================================================================
uint32_t MissionCliGetMap ()              { return Ctx().map; }
uint32_t MissionCliGetMapId ()            { return Ctx().mapId; }
uint32_t MissionCliGetOwnMapId ()         { return Ctx().ownMapId; }
// Stored signed and returned unsigned, so a negative value comes back as a large number.
uint32_t MissionCliGetDistrict ()         { return (uint32_t)Ctx().district; }
uint32_t MissionCliGetDistrictLanguage () { return Ctx().districtLanguage; }
uint32_t MissionCliGetPlayerId ()         { return Ctx().playerId; }
uint32_t MissionCliGetMapValue ()         { return Ctx().mapValue; }
bool     MissionCliIsPrivileged ()        { return (Ctx().playerFlags & MISSION_PLAYER_PRIVILEGED) != 0; }
bool     MissionCliIsGameMaster ()        { return (Ctx().playerFlags & MISSION_PLAYER_GAME_MASTER) != 0; }
bool     MissionCliIsObserver ()          { return (Ctx().playerFlags & MISSION_PLAYER_OBSERVER) != 0; }
// Like the other queries through MapRow, this gives 0 while there is no current map.
uint32_t MissionCliGetMapType ()          { return MapRow().mapType; }
uint32_t MissionCliGetMapRegion ()        { return MapRow().region; }
uint32_t MissionCliGetMapFlags ()         { return MapRow().flags; }
bool     MissionCliMapIsKind5 ()          { return MapRow().campaign == MAP_KIND_5; }

bool MissionCliIsRegionalTerritory () {
    // Asks for the account's territory, while MissionCliTestMapRestriction uses
    // NetCliGetTerritory; the two are separate values.
    const unsigned territory = NetCliGetAccountTerritory();
    return territory == 5 || territory == 6;
}

bool MissionCliTestMapRestriction () {
    const ConstMissionClientData & row = MapRow();
    // These two conditions hold wherever the player is. The flag and the second map type count
    // only on a game map: type 6 in any other kind of map is not restricted by its type, while
    // type 4 is. Between maps the row is all zero, so the territory alone decides.
    if (row.mapType == MAP_TYPE_RESTRICTED || (int32_t)NetCliGetTerritory() == TERRITORY_RESTRICTED)
        return true;
    return Ctx().map == MISSION_CLI_MAP_GAME
        && ((row.flags & MAP_FLAG_RESTRICTED) || row.mapType == MAP_TYPE_GAME_RESTRICTED);
}

uint64_t MissionCliGetServerTime () {
    // The offset must be in the units of TimeGetFileTime. It is 0 after a reset, which makes this
    // the local clock until an offset is set.
    return TimeGetFileTime() + (uint64_t)Ctx().serverTimeOffset;
}

// A connection that entered no map (character creation's) is no game: travel from it
// asks the login server.
bool MissionCliIsInGame () {
    const MissionCliContext & c = Ctx();
    // All four conditions must hold: connected, on some map, not observing, and no travel under
    // way that carries the no-report flag.
    return (c.playerFlags & MISSION_PLAYER_CONNECTED) && c.map != MISSION_CLI_MAP_NONE
        && !(c.playerFlags & MISSION_PLAYER_OBSERVER) && !(c.travelFlags & MISSION_TRAVEL_NO_REPORT);
}

void MissionCliSetCharacterId (const uint8_t characterId[16]) {
    ASSERT(characterId);
    // The size is taken from the context's member, because the parameter is a plain pointer
    // despite its [16]. The caller must supply the full 16 bytes.
    MemCopy(Ctx().characterId, characterId, sizeof(Ctx().characterId));
}

void MissionCliGetCharacterId (uint8_t characterId[16]) {
    ASSERT(characterId);
    MemCopy(characterId, Ctx().characterId, sizeof(Ctx().characterId));
}

void MissionCliSetCharacterName (const wchar_t name[]) {
    // Null clears the name, just as an empty string does.
    StrCopy(Ctx().characterName, name ? name : L"", MISSION_NAME_CHARS);
}

void MissionCliSetLoginText (const wchar_t text[]) {
    StrCopy(Ctx().loginText, text ? text : L"", MISSION_LOGIN_TEXT_CHARS);
}

const wchar_t * MissionCliGetLoginText () {
    // Points into the context's own buffer, so the next MissionCliSetLoginText changes what the
    // caller sees.
    return Ctx().loginText;
}

uint32_t MissionCliConfigGetValue (const char name[], uint32_t defaultValue) {
    // Looks in the MISSION_CONFIG_TWO table alone; a value held only in MISSION_CONFIG_ONE yields
    // the default. The cast below is sound because ConfigSetNumber puts number entries there.
    const CMissionConfigEntry * entry = MissionCliConfigFind(MISSION_CONFIG_TWO, name);
    return entry ? static_cast<const CMissionConfigNumber *>(entry)->m_value : defaultValue;
}

// The table keeps ownership of the entry returned, which lives until MissionCliConfigClear. The
// temporary ConfigName lasts to the end of the full expression, long enough for the lookup.
const CMissionConfigEntry * MissionCliConfigFind (unsigned table, const char name[]) {
    ASSERT(table < MISSION_CONFIG_TABLES && name);
    return ConfigFind(Ctx().config.tables[table], ConfigName(name));
}

void MissionCliSetTextLanguage (unsigned language) {
    ReportLanguage(MSG_TEXT_LANGUAGE, language);
}

void MissionCliSetSecondLanguage (unsigned language) {
    ReportLanguage(MSG_SECOND_LANGUAGE, language);
}

//===========================================================================
// Server messages
//===========================================================================
int MissionCliRecvCharacterName (const void * msg, void *) {
    StrCopy(Ctx().characterName, ((const NameMsg *)msg)->name, MISSION_NAME_CHARS);
    return 1;
}

int MissionCliRecvDistrict (const void * msg, void *) {
    const uint32_t district = ((const WordMsg *)msg)->value;
    Ctx().district = (int32_t)district;
    // The district travels in the pointer value itself, so listeners cast it back and must not
    // dereference it. The context is updated first, so a listener that asks MissionCliGetDistrict
    // gets the new value.
    FrameBroadcastMsg(UI_MSG_DISTRICT_CHANGED, (void *)(uintptr_t)district, nullptr);
    return 1;
}

int MissionCliRecvMapValue (const void * msg, void *) {
    ItemCliEnableFileNotify();
    Ctx().mapValue = ((const WordMsg *)msg)->value;
    return 1;
}

int MissionCliRecvConfigNumber (const void * data, void *) {
    const ConfigNumberMsg * msg = (const ConfigNumberMsg *)data;
    // One handler fills both number tables and picks by message id: 393 goes to
    // MISSION_CONFIG_ONE, any other id to MISSION_CONFIG_TWO.
    ConfigSetNumber(msg->id == MSG_CONFIG_ONE ? MISSION_CONFIG_ONE : MISSION_CONFIG_TWO, msg->name, msg->value);
    return 1;
}

int MissionCliRecvConfigText (const void * data, void *) {
    const ConfigTextMsg * msg = (const ConfigTextMsg *)data;
    THash<CMissionConfigEntry> & table = Ctx().config.tables[MISSION_CONFIG_TEXTS];
    const ConfigName name(msg->name);
    // A repeated name replaces the text inside its entry. The entry's address stays the same, but
    // a pointer to its old text is no longer valid.
    if (CMissionConfigEntry * entry = ConfigFind(table, name))
        static_cast<CMissionConfigText *>(entry)->SetText(msg->text);
    else
        table.Add(new CMissionConfigText(name.text, name.hash, msg->text), name.hash);
    return 1;
}
