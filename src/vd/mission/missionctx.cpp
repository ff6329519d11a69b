// The mission client's context: creation, the reset at the end of a game-server
// connection, destruction, the property-context slot it lives in, and the server's
// configuration values by name.
#include "base/os/win32/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "vd/mission/missionlocal.h"

namespace {

const uint32_t CAMPAIGN_MASK_STALE = 0xFFFFFFFF;

void * MissionCliContextCreateProc () {
    return MissionCliContextCreate();
}

void MissionCliContextDestroyProc (void * value) {
    MissionCliContextDestroy((MissionCliContext *)value);
}

struct MissionContextRegistration {
    MissionContextRegistration () {
        PropRegisterCreateProc(PROP_SLOT_MISSION, MissionCliContextCreateProc);
        PropRegisterDestroyProc(PROP_SLOT_MISSION, MissionCliContextDestroyProc);
    }
} s_registration;

void FreeClock (MissionCliContext * c) {
    delete c->clock;
    c->clock = nullptr;
}

// What lasts only as long as a game-server connection. Kept: ownMapId, ownMap, playerId,
// the campaign masks, characterId, the configuration tables, the manifest phase buffers,
// the mission cache and loginText.
} // namespace

void MissionCliContextResetMembers (MissionCliContext * c) {
    FreeClock(c);
    c->characterName[0] = 0;
    c->download.mapId   = MISSIONS;
    c->download.phase   = MANIFEST_PHASE_NONE;
    c->download.type    = MANIFEST_TYPE_NONE;
    c->travelFlags      = 0;
    c->district         = MISSION_DISTRICT_NONE;
    c->districtLanguage = MISSION_DISTRICT_LANGUAGE_NONE;
    c->mapId            = MISSIONS;
    c->map              = MISSION_CLI_MAP_NONE;
    c->observeRefreshMs = 0;
    c->playerFlags      = 0;
    c->serverTimeOffset = 0;
    c->mapValue         = 0;
    c->noticeText.Clear();
    c->tournaments  = MissionCliTournaments {};
    c->feats        = MissionCliFeats {};
    c->observeTable = MissionCliObserveTable {};
    c->scores       = MissionCliScores {};
    c->progressBars = MissionCliProgressBars {};
    MissionCliTeamsClear(&c->teams);
}

namespace {

} // namespace

//===========================================================================
// Configuration entries
//===========================================================================
CMissionConfigEntry::CMissionConfigEntry (const char name[], uint32_t hash)
    : m_link(), m_nameHash(hash), m_name(StrDupA(name)) {
}

CMissionConfigEntry::~CMissionConfigEntry () {
    MemFree(m_name);
}

CMissionConfigText::CMissionConfigText (const char name[], uint32_t hash, const wchar_t text[])
    : CMissionConfigEntry(name, hash), m_text(nullptr) {
    SetText(text);
}

CMissionConfigText::~CMissionConfigText () {
    MemFree(m_text);
}

void CMissionConfigText::SetText (const wchar_t text[]) {
    MemFree(m_text);
    m_text = text ? StrDup(text) : nullptr;
}

void MissionCliConfigClear (MissionCliConfig * config) {
    for (THash<CMissionConfigEntry> & table : config->tables) {
        while (CMissionConfigEntry * entry = table.Head()) {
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
    for (uint32_t & mask : c->campaignMasks)
        mask = CAMPAIGN_MASK_STALE;
    for (THash<CMissionConfigEntry> & table : c->config.tables)
        table.Init(&CMissionConfigEntry::m_link, &CMissionConfigEntry::m_nameHash);
    c->download.skillFileList.SetGrowth(MANIFEST_SKILL_GROWTH);
    c->download.stamp = 0;
    c->download.refused = false;
    c->ownMapId = MISSIONS;
    c->ownMap   = MISSION_CLI_MAP_NONE;
    c->noticeText.SetGrowth(MISSION_NOTICE_GROWTH);
    c->missionCache.loaded  = false;
    c->missionCache.changed = false;
    MissionCliContextResetMembers(c);
    return c;
}

void MissionCliContextDestroy (MissionCliContext * c) {
    if (!c)
        return;
    MissionCliTeamsClear(&c->teams);
    MissionCliConfigClear(&c->config);
    FreeClock(c);
    c->~MissionCliContext();
    MemFree(c);
}

MissionCliContext * MissionCliGetContext () {
    MissionCliContext * context = (MissionCliContext *)PropGet(PROP_SLOT_MISSION);
    if (!context && PropIsDefault()) {
        // The process's default context fills its slots on first use; its clean-up at
        // exit calls the destroy procedure.
        context = MissionCliContextCreate();
        PropSet(PROP_SLOT_MISSION, context);
    }
    ASSERT(context);
    return context;
}

