// The character client's context: creation, the reset at the end of a game-server
// connection, destruction, and the property-context slot it lives in.
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "vd/char/charlocal.h"

namespace {

const uint32_t SOUND_FADE_MS = 500;

CharCliPoint NoPoint () {
    const float inf = std::numeric_limits<float>::infinity();
    return CharCliPoint { inf, inf, 0, 0 };
}

// Agents of definition 1 get their character object once the objects exist; until then
// the agent carries none.
void CharFactory (AgentId, uint32_t, uint32_t, AgentNotifyFunc *, void **, float[3], uint32_t[3]) {
}

void FreeString (wchar_t ** text) {
    MemFree(*text);
    *text = nullptr;
}

// Records that own strings free them before their array goes.
void ClearTextValues (TArray<CharCliTextValue> * values) {
    for (unsigned i = 0; i < values->Count(); ++i)
        FreeString(&(*values)[i].text);
    values->Clear();
}

void ClearQuests (TArray<CharCliQuest> * quests) {
    for (unsigned i = 0; i < quests->Count(); ++i) {
        CharCliQuest & q = (*quests)[i];
        FreeString(&q.name);
        FreeString(&q.objective);
        FreeString(&q.extra);
        FreeString(&q.desc);
        FreeString(&q.desc2);
    }
    quests->Clear();
}

void ClearQuestLogMissions (TArray<CharCliQuestLogMission> * missions) {
    for (unsigned i = 0; i < missions->Count(); ++i)
        FreeString(&(*missions)[i].name);
    missions->Clear();
}

void ClearMorale (THash<CharCliMorale> * morale) {
    while (CharCliMorale * node = morale->Head()) {
        morale->Remove(node);
        delete node;
    }
    morale->Clear();
}

void ClearPets (TArray<CharCliPet> * pets) {
    for (unsigned i = 0; i < pets->Count(); ++i)
        FreeString(&(*pets)[i].name);
    pets->Clear();
}

void ClearSounds (TArray<HSound> * sounds) {
    for (unsigned i = 0; i < sounds->Count(); ++i) {
        SndStop((*sounds)[i], SOUND_FADE_MS);
        HandleClose((*sounds)[i]);
    }
    sounds->Clear();
}

void ClearAgents (TArray<CharCliAgentInfo> * agents) {
    for (unsigned i = 0; i < agents->Count(); ++i)
        FreeString(&(*agents)[i].name);
    agents->Clear();
}

void ClearMarkers (TArray<CharCliMarker> * markers) {
    for (unsigned i = 0; i < markers->Count(); ++i)
        FreeString(&(*markers)[i].name);
    markers->Clear();
}

void ClearMonsterClasses (TArray<CharCliMonsterClass> * classes) {
    for (unsigned i = 0; i < classes->Count(); ++i)
        FreeString(&(*classes)[i].name);
    classes->Clear();
}

void ClearPlayers (TArray<CharCliPlayer> * players) {
    for (unsigned i = 0; i < players->Count(); ++i) {
        FreeString(&(*players)[i].charNameCoded);
        FreeString(&(*players)[i].charName);
    }
    players->Clear();
}

void ClearTitles (TArray<CharCliTitle> * titles) {
    for (unsigned i = 0; i < titles->Count(); ++i) {
        FreeString(&(*titles)[i].name);
        FreeString(&(*titles)[i].desc);
    }
    titles->Clear();
}

void ClearTitleTiers (TArray<CharCliTitleTier> * tiers) {
    for (unsigned i = 0; i < tiers->Count(); ++i)
        FreeString(&(*tiers)[i].name);
    tiers->Clear();
}

void * CharCliContextCreateProc () {
    return CharCliContextCreate();
}

void CharCliContextDestroyProc (void * value) {
    CharCliContextDestroy((CharCliContext *)value);
}

struct CharContextRegistration {
    CharContextRegistration () {
        PropRegisterCreateProc(PROP_SLOT_CHAR, CharCliContextCreateProc);
        PropRegisterDestroyProc(PROP_SLOT_CHAR, CharCliContextDestroyProc);
    }
} s_registration;

} // namespace

void CharCliObserver::Clear () {
    if (IsLinked())
        m_queue->Remove(m_heapIndex);
    m_teamWeights.Clear();
    m_timerFlags = 0;
    m_dueTime = 0;
    m_observedAgent = 0;
    m_observedMarker = 0;
}

CharCliContext * CharCliContextCreate () {
    // Zero-filled first: the members the constructors leave alone start at 0.
    CharCliContext * context = new (MEMALLOC(sizeof(CharCliContext), MEM_ZERO)) CharCliContext;
    context->questMarker = NoPoint();
    context->lastSentPos = NoPoint();
    context->charList.SetLinkOffset(&CharCliCharacter::m_link);
    context->morale.Init(&CharCliMorale::hash, &CharCliMorale::agent);
    // Last: from here on agents of definition 1 reach the character client.
    AgentDefineClass(VD_AGENTDEF_CHAR, CharFactory);
    return context;
}

void CharCliContextReset () {
    CharCliContext * c = CharCliGetContext();
    MemFree(c->acctNameData);
    c->acctNameData = nullptr;
    c->codedText.Clear();
    c->codedText2.Clear();
    c->accumIntList[0].Clear();
    c->accumIntList[1].Clear();
    c->accumMapInitData.Clear();
    c->accumMapInitDims[0] = c->accumMapInitDims[1] = 0;
    c->accumMapInitOffset = 0;
    c->noticeRecords.Clear();
    c->scoreData.Clear();
    c->agentValues.Clear();
    c->agentDisplay.Clear();
    c->questMarker = NoPoint();
    c->attribStates.Clear();
    ClearTextValues(&c->textValues);
    c->buffStates.Clear();
    c->completedQuests.Clear();
    c->activeQuest = 0;
    ClearQuests(&c->challengeSortArray);
    c->clientFlags = 0;
    c->requestedIds.Clear();
    for (uint32_t & word : c->pendingEffect)
        word = 0;
    ClearQuestLogMissions(&c->questLogMissions);
    c->listedAgents.Clear();
    c->heroes.active.Clear();
    c->heroes.data.Clear();
    c->agentWords.Clear();
    ClearMorale(&c->morale);
    c->pendingValue = 0;
    c->observer.Clear();
    c->lastSentPos = NoPoint();
    c->pendingStat = 0;
    c->playerId = 0;
    c->playerControlledChar = nullptr;
    c->partyValue = 0;
    c->uiValue = 0;
    FreeString(&c->displayNameOverride);
    c->valueAgent = 0;
    c->playerTeamToken = 0;
    ClearPets(&c->pets);
    c->professions.Clear();
    c->skillAdrenalineUpdateArray.Clear();
    c->hotKeyStates.Clear();
    c->skillInventory.skillBits.Clear();
    c->skillInventory.learned.Clear();
    c->skillInventory.m_inventoryCountSortArray.Clear();
    ClearSounds(&c->sounds);
    for (CharCliStatPair & stat : c->stat)
        stat = CharCliStatPair {};
    for (uint32_t & word : c->standing)
        word = 0;
    c->visFlags = 0;
    ClearAgents(&c->agents);
    ClearMarkers(&c->markers);
    ClearMonsterClasses(&c->monsterClasses);
    ClearPlayers(&c->players);
    ClearTitles(&c->titles);
    c->effectValues[0] = c->effectValues[1] = 0;
}

void CharCliContextDestroy (CharCliContext * c) {
    if (!c)
        return;
    // Members in reverse order of declaration; records free what they own first. The
    // rest goes with the members' destructors.
    ClearTitleTiers(&c->titleTiers);
    ClearTitles(&c->titles);
    ClearPlayers(&c->players);
    ClearMonsterClasses(&c->monsterClasses);
    ClearMarkers(&c->markers);
    ClearAgents(&c->agents);
    ClearSounds(&c->sounds);
    ClearPets(&c->pets);
    FreeString(&c->displayNameOverride);
    c->observer.Clear();
    ClearMorale(&c->morale);
    ClearQuestLogMissions(&c->questLogMissions);
    ClearQuests(&c->challengeSortArray);
    ClearTextValues(&c->textValues);
    c->charList.UnlinkAll();
    MemFree(c->acctNameData);
    c->~CharCliContext();
    MemFree(c);
}

CharCliContext * CharCliGetContext () {
    CharCliContext * context = (CharCliContext *)PropGet(PROP_SLOT_CHAR);
    if (!context && PropIsDefault()) {
        // The process's default context fills its slots on first use; its clean-up at
        // exit calls the destroy procedure.
        context = CharCliContextCreate();
        PropSet(PROP_SLOT_CHAR, context);
    }
    ASSERT(context);
    return context;
}
