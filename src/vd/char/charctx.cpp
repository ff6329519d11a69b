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

void FreeString (wchar_t ** text) {
    MemFree(*text);
    *text = nullptr;
}

// Rows that own strings free them (the members named) before their array goes.
template <class T, class... Strings>
void ClearRows (TArray<T> * rows, Strings... strings) {
    for (unsigned i = 0; i < rows->Count(); ++i) {
        T & row = (*rows)[i];
        (FreeString(&(row.*strings)), ...);
    }
    rows->Clear();
}

void ClearQuests (TArray<CharCliQuest> * quests) {
    ClearRows(quests, &CharCliQuest::name, &CharCliQuest::objective, &CharCliQuest::extra, &CharCliQuest::desc,
        &CharCliQuest::desc2);
}

// The table keeps its slots: a reset context goes on finding in it (a cleared hash has
// none until the next add, and a find there would assert).
void ClearMorale (THash<CharCliMorale> * morale) {
    while (CharCliMorale * node = morale->Head()) {
        morale->Remove(node);
        delete node;
    }
}

void ClearSounds (TArray<HSound> * sounds) {
    for (unsigned i = 0; i < sounds->Count(); ++i) {
        SndStop((*sounds)[i], SOUND_FADE_MS);
        HandleClose((*sounds)[i]);
    }
    sounds->Clear();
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
    AgentDefineClass(VD_AGENTDEF_CHAR, CharCliCharFactory);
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
    ClearRows(&c->textValues, &CharCliTextValue::text);
    c->buffStates.Clear();
    c->completedQuests.Clear();
    c->activeQuest = 0;
    ClearQuests(&c->challengeSortArray);
    c->clientFlags = 0;
    c->requestedIds.Clear();
    for (uint32_t & word : c->pendingEffect)
        word = 0;
    ClearRows(&c->questLogMissions, &CharCliQuestLogMission::name);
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
    CharCliCharacterReleaseAll(c);
    c->playerControlledChar = nullptr;
    c->partyValue = 0;
    c->uiValue = 0;
    FreeString(&c->displayNameOverride);
    c->valueAgent = 0;
    c->playerTeamToken = 0;
    ClearRows(&c->pets, &CharCliPet::name);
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
    ClearRows(&c->agents, &CharCliAgentInfo::name);
    ClearRows(&c->markers, &CharCliMarker::name);
    ClearRows(&c->monsterClasses, &CharCliMonsterClass::name);
    ClearRows(&c->players, &CharCliPlayer::charNameCoded, &CharCliPlayer::charName);
    ClearRows(&c->titles, &CharCliTitle::name, &CharCliTitle::desc);
    c->effectValues[0] = c->effectValues[1] = 0;
}

void CharCliContextDestroy (CharCliContext * c) {
    if (!c)
        return;
    // Members in reverse order of declaration; records free what they own first. The
    // rest goes with the members' destructors.
    ClearRows(&c->titleTiers, &CharCliTitleTier::name);
    ClearRows(&c->titles, &CharCliTitle::name, &CharCliTitle::desc);
    ClearRows(&c->players, &CharCliPlayer::charNameCoded, &CharCliPlayer::charName);
    ClearRows(&c->monsterClasses, &CharCliMonsterClass::name);
    ClearRows(&c->markers, &CharCliMarker::name);
    ClearRows(&c->agents, &CharCliAgentInfo::name);
    ClearSounds(&c->sounds);
    ClearRows(&c->pets, &CharCliPet::name);
    FreeString(&c->displayNameOverride);
    c->observer.Clear();
    ClearMorale(&c->morale);
    ClearRows(&c->questLogMissions, &CharCliQuestLogMission::name);
    ClearQuests(&c->challengeSortArray);
    ClearRows(&c->textValues, &CharCliTextValue::text);
    CharCliCharacterReleaseAll(c);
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
