// Players, monster classes and character agents: the id tables through which the game
// asks which character an agent is, the display records and the watch set, the account
// name data and the local display name, with the server messages that fill them.
//
// Every id a server message names is checked before it sizes a table: a player id with
// class bits, an id at or past its table's cap (charcaps.h, AGENT_MAX_ID) or a class
// word of another base is logged at severity 2 and the message dropped.
#include <cstring>
#include <cwchar>
#include <type_traits>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcaps.h"
#include "vd/char/chardata.h"
#include "vd/char/charlocal.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"

namespace {

const TextId   TEXT_CHAR_NAME      = 2729;         // a character name as literal 1
// CharCliPlayerRow gives this growth step to the follower array of each new row, and PlayerLeft
// sets it again after clearing one.
const uint32_t FOLLOWER_GROWTH     = 64;
const uint32_t CHAR_BUNDLE_TYPE    = 6;
const uint32_t TOKEN_ANIMAL        = 0x616E696D;   // 'anim'
const uint32_t TOKEN_NEUTRAL_1     = 0x6E6F6E63;   // 'nonc'
const uint32_t TOKEN_NEUTRAL_2     = 0x6E6F6E6E;   // 'nonn'
const unsigned ACCT_VALUES         = 6;
// Equipment slot of each prop.
const unsigned s_propSlot[CHAR_PROPS] = { 0, 1, 2, 4, 6, 3, 5, 7, 8 };

// Getters hand out this shared zero block in place of null, so their callers can index words[]
// without a check.
const CharCliClassData s_noClass = {};

CharCliContext * Ctx () {
    return CharCliGetContext();
}

wchar_t * DupCoded (const wchar_t coded[]) {
    return coded ? StrDup(coded) : nullptr;
}

// Nulling the pointer matters when the replacement text is refused: the owner then reads as having
// no name instead of keeping a freed one.
void FreeString (wchar_t ** text) {
    MemFree(*text);
    *text = nullptr;
}

// A coded string from the server: empty or valid, else logged and refused.
bool CodedOk (const wchar_t coded[], const char what[]) {
    // The first character is read without a null test, so coded must point at a string, even if an
    // empty one.
    if (!coded[0] || TextValidateCoded(coded))
        return true;
    LogMsg(2, "Invalid coded string received from server for %s", what);
    return false;
}

// Grows a table to index + 1: new rows are made by the array (rows that own arrays) or
// zeroed here (plain rows).
template <class T>
T * Grow (TArray<T> * rows, uint32_t index) {
    // Callers must cap index first: the table is sized to whatever is asked, and 0xFFFFFFFF would
    // wrap index + 1 to 0. Growing may move the rows, so a row pointer obtained earlier must not
    // be used after a call that can grow the same table.
    if (index >= rows->Count()) {
        const unsigned old = rows->Count();
        rows->SetCount(index + 1);
        // With 3 rows and index 5 the count becomes 6, and rows 3 to 5 are zeroed: 5 + 1 - 3 = 3
        // rows.
        if constexpr (std::is_trivially_copyable<T>::value)
            memset((void *)rows->At(old), 0, (size_t)(index + 1 - old) * sizeof(T));
    }
    return rows->At(index);
}

// Id 0 passes both tests, so callers for whom 0 means "no player" must test for it themselves.
bool PlayerIdOk (uint32_t player) {
    if (player & CHAR_CLASS_BASE_MASK) {
        LogMsg(2, "Player id %#x carries class bits: refused", player);
        return false;
    }
    if (player >= CHAR_PLAYER_ID_LIMIT) {
        LogMsg(2, "Player id %u beyond the player table's cap: refused", player);
        return false;
    }
    return true;
}

// A player's row when it exists, without growing the table.
const CharCliPlayer * PlayerIfAny (uint32_t player) {
    const CharCliContext * c = Ctx();
    if (player & CHAR_CLASS_BASE_MASK) {
        LogMsg(2, "Player id %#x carries class bits: refused", player);
        return nullptr;
    }
    // An id past the end gives null without a log line, since a player not heard of yet is an
    // ordinary case for a query.
    return player < c->players.Count() ? c->players.At(player) : nullptr;
}

// Unlike CharCliAgentRow this neither grows the table nor logs, so queries may pass an id that has
// no row.
CharCliAgentInfo * AgentRowIfAny (uint32_t agent) {
    CharCliContext * c = Ctx();
    return agent < c->agents.Count() ? c->agents.At(agent) : nullptr;
}

void ClearAgentRow (CharCliAgentInfo * row) {
    // The name must be freed before the reset, which overwrites the only pointer to it. The row
    // itself stays in place because agent ids are row positions.
    MemFree(row->name);
    *row = CharCliAgentInfo {};
}

// The effective class word of a character object: its override class when set.
uint32_t EffectiveClass (const CharCliCharacter * character) {
    return character->m_displayClass ? character->m_displayClass : character->m_class;
}

const CharCliClassData * BlockOrNone (const CharCliClassData * data) {
    return data ? data : &s_noClass;
}

bool IsMonsterClass (uint32_t classWord) {
    return (classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE;
}

// The parties of the current game with a team token, in order (game maps only).
template <class F>
void ForEachGameParty (uint32_t partyKey, F visit) {
    if (MissionCliGetMap() != MISSION_CLI_MAP_GAME)
        return;
    const unsigned parties = MissionCliGameGetPartyCount();
    for (unsigned n = 0; n < parties; ++n) {
        const uint32_t party = MissionCliGameFindParty(partyKey, n);
        // A zero party ends the walk even when the count, read once before the first visit,
        // promised more.
        if (!party)
            break;
        visit(party);
    }
}

void PostAgent (uint32_t msgId, uint32_t agent) {
    // The payload is the address of this function's own parameter, so it is valid only until
    // CharCliPost returns.
    CharCliPost(msgId, &agent);
}

// Message 62 and a departing player's agent: its display record, party places, view
// notice, agent row and watch-set entry go.
void ForgetAgent (uint32_t agent) {
    CharCliContext * c = Ctx();
    unsigned index;
    if (const CharCliDisplay * display = c->agentDisplay.FindSorted(agent, &index)) {
        // The parties must be told before RemoveAt, because display points into the array and its
        // partyKey selects the parties to visit.
        ForEachGameParty(display->partyKey, [agent] (uint32_t party) { PartyCliTeamAgentRemove(party, agent); });
        c->agentDisplay.RemoveAt(index);
    }
    AvPlayerLeft(agent);
    if (CharCliAgentInfo * row = AgentRowIfAny(agent))
        ClearAgentRow(row);
    if (c->listedAgents.FindSorted(agent, &index))
        c->listedAgents.RemoveAt(index);
    // Posted for any agent, known or not, and only after the tables are cleaned, so
    // CharCliDisplayFind no longer finds the agent when the notice goes out.
    PostAgent(UI_MSG_CHAR_AGENT_FORGOTTEN, agent);
}

void AcctNameCreate (const CCharMsg & msg) {
    CharCliContext * c = Ctx();
    // The block is created once; later changes arrive as messages 50 and 51 and edit it in place,
    // so pointers from CharCliGetAcctNameData keep showing current values.
    if (c->acctNameData) {
        LogMsg(2, "Account name data sent twice: dropped");
        return;
    }
    c->acctNameData = (CharCliAcctNameData *)MEMALLOC(sizeof(CharCliAcctNameData), MEM_ZERO);
    StrCopy(c->acctNameData->name, msg.Str(1), CHAR_ACCT_NAME_CHARS);
    // The name takes field 1 here, so the six values sit in fields 2 to 7.
    for (unsigned i = 0; i < ACCT_VALUES; ++i)
        c->acctNameData->values[i] = msg.U(2 + i);
    CharCliPost(UI_MSG_ACCT_NAME_CREATED, c->acctNameData);
}

void AcctNameChange (const CCharMsg & msg) {
    CharCliAcctNameData * data = Ctx()->acctNameData;
    if (!data) {
        LogMsg(2, "Account name changed before it was sent: dropped");
        return;
    }
    if (msg.Id() == 50) {
        StrCopy(data->name, msg.Str(1), CHAR_ACCT_NAME_CHARS);
        CharCliPost(UI_MSG_ACCT_NAME_CHANGED, data);
    }
    else {
        // Message 51 carries no name, so its values start at field 1, one lower than in message
        // 49.
        for (unsigned i = 0; i < ACCT_VALUES; ++i)
            data->values[i] = msg.U(1 + i);
        CharCliPost(UI_MSG_ACCT_VALUES_CHANGED, data);
    }
}

void MonsterClassSet (const CCharMsg & msg) {
    // The message names the row by its bare index, never by a class word.
    CharCliMonsterClass * row = CharCliMonsterClassRow(msg.U(1));
    if (!row)
        return;
    // Word 6 has no field and is set to 0, so field 8 lands in word 7, which
    // CharCliAgentGetLabelWord reads. Word 2 serves as the default composite variant and word 4
    // holds the flags tested by CharCliAgentGetRelation.
    const uint32_t words[8] = { msg.U(2), msg.U(3), msg.U(4), msg.U(5), msg.U(6), msg.U(7), 0, msg.U(8) };
    memcpy(row->data.words, words, sizeof(words));
    // The old name goes before the new one is checked, so a refused name leaves the row nameless
    // while its data words are already replaced.
    FreeString(&row->name);
    if (CodedOk(msg.Str(9), "a monster class name"))
        row->name = DupCoded(msg.Str(9));
}

// The old strings are freed before name is copied, so name must not point at the row's own
// charName. The row owns both copies: the plain one is compared by CharCliPlayerFindByName, the
// coded one is returned for display.
void PlayerSetNames (CharCliPlayer * row, const wchar_t name[]) {
    FreeString(&row->charName);
    FreeString(&row->charNameCoded);
    row->charName = StrDup(name);
    row->charNameCoded = DupCoded(TextEncode(TEXT_CHAR_NAME, TEXT_PARAM_STR_FIRST, name, 0));
}

void PlayerSetName (const CCharMsg & msg) {
    CharCliPlayer * row = CharCliPlayerRow(msg.U(1));
    if (!row)
        return;
    // The agent and data words start over, which also drops CHAR_PLAYER_FLAG_REPORTED until
    // CharCliPlayerSetData sets it again. Leader, title and followers are kept.
    row->agent = 0;
    row->data = CharCliClassData {};
    PlayerSetNames(row, msg.Str(2));
}

void PlayerLeft (const CCharMsg & msg) {
    const uint32_t player = msg.U(1);
    // A lookup that does not grow is used here, so a departure notice for a player without a row
    // creates none.
    if (!PlayerIfAny(player))
        return;
    // The agent is read from the row and forgotten before the row's agent is zeroed below;
    // afterwards nothing would link the player to it.
    if (const uint32_t agent = Ctx()->players[player].agent)
        ForgetAgent(agent);
    // The names stay readable for the lines that still name the player.
    CharCliPlayer & row = Ctx()->players[player];
    row.agent = 0;
    row.data = CharCliClassData {};
    row.leader = 0;
    row.title = 0;
    row.followers.player = 0;
    row.followers.state = 0;
    row.followers.players.Clear();
    row.followers.players.SetGrowth(FOLLOWER_GROWTH);
}

void ControlledValue (const CCharMsg & msg) {
    const CharCliCharacter * controlled = Ctx()->playerControlledChar;
    // Values meant for an agent other than the controlled character are dropped without a log
    // line.
    if (controlled && controlled->m_agent == msg.U(1))
        AvCharSetMark(msg.U(2), msg.U(3));
}

bool AgentIdOk (uint32_t agent) {
    if (agent < AGENT_MAX_ID)
        return true;
    LogMsg(2, "Agent id %u beyond the agent bound: refused", agent);
    return false;
}

void ListAgent (const CCharMsg & msg) {
    const uint32_t agent = msg.U(1);
    TArray<uint32_t> & listed = Ctx()->listedAgents;
    unsigned index;
    // When the agent is missing, FindSorted leaves the insertion place in index. With 3 and 9
    // listed, agent 5 gets index 1 and the set becomes 3, 5, 9. This keeps the set sorted and free
    // of duplicates, which later FindSorted calls depend on.
    if (!AgentIdOk(agent) || listed.FindSorted(agent, &index))
        return;
    listed.Insert(agent, index);
    PostAgent(UI_MSG_CHAR_AGENT_LISTED, agent);
}

void AgentSetVariant (const CCharMsg & msg) {
    // The value is stored as sent; CharCliAgentGetCompositeVariant decides whether it counts.
    if (CharCliAgentInfo * row = CharCliAgentRow(msg.U(1)))
        row->variant = msg.U(2);
}

void AgentSetName (const CCharMsg & msg) {
    const uint32_t agent = msg.U(1);
    const wchar_t * name = msg.Str(2);
    CharCliAgentInfo * row = CharCliAgentRow(agent);
    if (!row || !CodedOk(name, "an agent name"))
        return;
    // An unchanged name returns early, so it causes neither a new allocation nor a notice.
    if (row->name && !wcscmp(row->name, name))
        return;
    FreeString(&row->name);
    row->name = StrDup(name);
    // The name is kept for any agent, but the notice goes out only for one with a display record.
    // The notice carries the row's own string, which is freed at the next name change.
    if (CharCliDisplayFind(agent)) {
        UiMsgCharAgentName named = { agent, row->name };
        CharCliPost(UI_MSG_CHAR_AGENT_NAMED, &named);
    }
}

void DisplayAdd (const CCharMsg & msg) {
    const CharCliDisplay display = { msg.U(1), msg.U(2), msg.U(3) };
    if (!AgentIdOk(display.agent))
        return;
    if (!IsMonsterClass(display.classId)) {
        LogMsg(2, "Display record of agent %u names class %#x, no monster class: dropped", display.agent,
            display.classId);
        return;
    }
    TArray<CharCliDisplay> & records = Ctx()->agentDisplay;
    unsigned index;
    // The first record of an agent wins. Returning here also keeps a repeated message from adding
    // the agent to its parties twice.
    if (records.FindSorted(display.agent, &index))
        return;
    records.Insert(display, index);
    // ForgetAgent undoes this step using the partyKey stored in the record.
    ForEachGameParty(display.partyKey, [&display] (uint32_t party) { PartyCliTeamAgentAdd(party, display.agent); });
}

void OverrideClass (const CCharMsg & msg) {
    const uint32_t agent = msg.U(1);
    const uint32_t value = msg.U(2);
    CharCliCharacter * character = CharCliCharacterFind(agent);
    if (!character) {
        LogMsg(2, "Override class for agent %u, which is no character: dropped", agent);
        return;
    }
    // The message must carry a bare index, as the monster base is added below: value 5 becomes
    // CHAR_CLASS_MONSTER_BASE + 5. Since 0 means "remove the override", monster class 0 cannot be
    // chosen as one.
    if (value & CHAR_CLASS_BASE_MASK) {
        LogMsg(2, "Override class %#x of agent %u is no monster class index: dropped", value, agent);
        return;
    }
    if (value) {
        character->m_displayClass = CHAR_CLASS_MONSTER_BASE + value;
        // The override is stored even when the agent has no view; only the visible form depends on
        // one.
        if (AvFindCharView(agent))
            AvCharSetForm(agent, character->m_displayClass);
    }
    else {
        character->m_displayClass = 0;
        if (AvFindCharView(agent))
            AvCharClearForm(agent);
    }
}

void DisplayNameOverride (const CCharMsg & msg) {
    const wchar_t * name = msg.Str(1);
    // The check comes before the free, so a refused name leaves the previous override in force.
    if (!CodedOk(name, "the display name"))
        return;
    CharCliContext * c = Ctx();
    FreeString(&c->displayNameOverride);
    c->displayNameOverride = StrDup(name);
}

void PlayerSetTitle (const CCharMsg & msg) {
    UiMsgCharPlayerTitle title = { msg.U(1), msg.U(2) };
    CharCliPlayer * row = CharCliPlayerRow(title.player);
    if (!row)
        return;
    // Stored before the notice is posted, so a receiver that calls CharCliPlayerGetTitle gets the
    // new title.
    row->title = title.title;
    CharCliPost(UI_MSG_CHAR_PLAYER_TITLE, &title);
}

} // namespace

//============================================================================
// Rows
//============================================================================
CharCliPlayer * CharCliPlayerRow (uint32_t player) {
    if (!PlayerIdOk(player))
        return nullptr;
    TArray<CharCliPlayer> & players = Ctx()->players;
    const unsigned old = players.Count();
    CharCliPlayer * row = Grow(&players, player);
    // Only the rows just made need the growth step: with 4 rows and player 6, the loop covers rows
    // 4, 5 and 6.
    for (unsigned i = old; i < players.Count(); ++i)
        players[i].followers.players.SetGrowth(FOLLOWER_GROWTH);
    return row;
}

// Takes a bare index. A class word must be masked with CHAR_CLASS_INDEX_MASK first, as
// CharCliClassDataFind does.
CharCliMonsterClass * CharCliMonsterClassRow (uint32_t index) {
    if (index >= CHAR_MONSTER_CLASS_LIMIT) {
        LogMsg(2, "Monster class %u beyond the class table's cap: refused", index);
        return nullptr;
    }
    return Grow(&Ctx()->monsterClasses, index);
}

CharCliAgentInfo * CharCliAgentRow (uint32_t agent) {
    return AgentIdOk(agent) ? Grow(&Ctx()->agents, agent) : nullptr;
}

CharCliCharacter * CharCliCharacterFind (uint32_t agent) {
    uint32_t def;
    void * object;
    // An agent may be backed by another kind of object, so the definition type must match before
    // the cast. def is read only when the lookup succeeded.
    if (!AgentGetDefObject(agent, &def, &object) || def != VD_AGENTDEF_CHAR)
        return nullptr;
    return (CharCliCharacter *)object;
}

const CharCliDisplay * CharCliDisplayFind (uint32_t agent) {
    unsigned index;
    // The result points into the sorted array, so do not keep it across an insertion or removal of
    // display records.
    return Ctx()->agentDisplay.FindSorted(agent, &index);
}

// A lookup here can grow the tables: an in-range class nobody has described yet gets a new row and
// its block, not null. Null is left for an unknown base or an index past the cap.
const CharCliClassData * CharCliClassDataFind (uint32_t classWord) {
    const uint32_t index = classWord & CHAR_CLASS_INDEX_MASK;
    switch (classWord & CHAR_CLASS_BASE_MASK) {
        case CHAR_CLASS_MONSTER_BASE: {
            const CharCliMonsterClass * row = CharCliMonsterClassRow(index);
            return row ? &row->data : nullptr;
        }
        case CHAR_CLASS_PLAYER_BASE: {
            const CharCliPlayer * row = CharCliPlayerRow(index);
            return row ? &row->data : nullptr;
        }
        default:
            LogMsg(2, "Class word %#x of no known base", classWord);
            return nullptr;
    }
}

CharCliFollowers * CharCliPlayerGetRelation (uint32_t player) {
    const CharCliPlayer * row = CharCliPlayerRow(player);
    if (!row)
        return nullptr;
    // The relation lives in the leader's row, not the player's: if player 7 has leader 3, the
    // result is the followers of row 3. A leader of 0 leads to row 0. row must not be used after
    // this call, which may grow the table and move it.
    CharCliPlayer * leader = CharCliPlayerRow(row->leader);
    return leader ? &leader->followers : nullptr;
}

bool CharCliPlayerQueryRelation (uint32_t player, uint32_t * named, uint32_t * count) {
    const CharCliFollowers * relation = CharCliPlayerGetRelation(player);
    // On failure both outputs keep whatever the caller put in them.
    if (!relation)
        return false;
    *named = relation->player;
    *count = relation->state;
    return true;
}

bool CharCliPlayerIsRelationClose (uint32_t player) {
    const CharCliFollowers * relation = CharCliPlayerGetRelation(player);
    // States 0 and 1 count as close; a player whose relation cannot be found does not.
    return relation && relation->state < 2;
}

//============================================================================
// Queries
//============================================================================
uint32_t CharCliAgentGetControlled () {
    const uint32_t player = MissionCliGetPlayerId();
    const uint32_t agent = player ? CharCliPlayerGetAgent(player) : 0;
    // valueAgent stands in both when there is no local player id and when the player's row has no
    // agent.
    return agent ? agent : CharCliGetContext()->valueAgent;
}

uint32_t CharCliPlayerGetAgent (uint32_t player) {
    const CharCliPlayer * row = CharCliPlayerRow(player);
    return row ? row->agent : 0;
}

const CharCliClassData * CharCliPlayerGetData (uint32_t player) {
    const CharCliPlayer * row = CharCliPlayerRow(player);
    return row ? &row->data : &s_noClass;
}

const wchar_t * CharCliPlayerGetName (uint32_t player) {
    const CharCliPlayer * row = PlayerIfAny(player);
    // The string belongs to the row and is freed when the player is renamed, so copy it to keep
    // it.
    return row ? row->charName : nullptr;
}

const wchar_t * CharCliPlayerGetCharName (uint32_t player) {
    return CharCliPlayerGetName(player);
}

const wchar_t * CharCliPlayerGetDisplayName (uint32_t player) {
    const CharCliContext * c = Ctx();
    const CharCliPlayer * row = PlayerIfAny(player);
    // The nonzero test keeps id 0 from matching while MissionCliGetPlayerId also returns 0. The
    // override applies even if the local player has no row yet.
    if (c->displayNameOverride && player && player == MissionCliGetPlayerId())
        return c->displayNameOverride;
    return row ? row->charNameCoded : nullptr;
}

uint32_t CharCliPlayerGetTitle (uint32_t player) {
    const CharCliPlayer * row = PlayerIfAny(player);
    return row ? row->title : 0;
}

uint32_t CharCliPlayerFindByName (const wchar_t name[]) {
    const TArray<CharCliPlayer> & players = Ctx()->players;
    if (!name)
        return 0;
    // The search starts at 1 because 0 is the "not found" answer. The lowest matching id wins, and
    // since PlayerLeft keeps names, a departed player can still be found.
    for (unsigned player = 1; player < players.Count(); ++player) {
        if (players[player].charName && !wcscmp(players[player].charName, name))
            return player;
    }
    return 0;
}

bool CharCliIsPvpCharacter () {
    const uint32_t player = MissionCliGetPlayerId();
    // Word 4 is where CharCliPlayerSetData puts the player's flags.
    return player && (CharCliPlayerGetData(player)->words[4] & CHAR_PLAYER_FLAG_PVP);
}

const CharCliClassData * CharCliClassGetData (uint32_t classWord) {
    return BlockOrNone(CharCliClassDataFind(classWord));
}

const CharCliClassData * CharCliAgentGetClassData (uint32_t agent) {
    const CharCliCharacter * character = CharCliCharacterFind(agent);
    return character ? CharCliClassGetData(EffectiveClass(character)) : &s_noClass;
}

const CharCliClassData * CharCliAgentGetBaseClassData (uint32_t agent) {
    const CharCliCharacter * character = CharCliCharacterFind(agent);
    // This reads the character's own class and ignores an override set by message 175, unlike
    // CharCliAgentGetClassData.
    return character ? CharCliClassGetData(character->m_class) : &s_noClass;
}

uint32_t CharCliAgentGetCompositeVariant (uint32_t agent) {
    const CharCliCharacter * character = CharCliCharacterFind(agent);
    if (!character)
        return 0;
    const uint32_t classWord = EffectiveClass(character);
    if (IsMonsterClass(classWord)) {
        const CharCliAgentInfo * row = AgentRowIfAny(agent);
        // An agent's own variant counts only when its top byte is set: 0x01000002 >> 24 is 1 and
        // is returned, while 0x00000002 gives 0 and falls through to word 2 of the class.
        if (row && (row->variant >> 24))
            return row->variant;
    }
    return CharCliClassGetData(classWord)->words[2];
}

uint32_t CharCliAgentGetLabelWord (uint32_t agent) {
    const CharCliAgentInfo * row = AgentRowIfAny(agent);
    // A nonzero override on the agent wins over the label word of its class.
    if (row && row->labelOverride)
        return row->labelOverride;
    return CharCliAgentGetClassData(agent)->words[7];
}

// Yields one composite entry per call; start with *cursor at 0 and call until it returns false.
// With four entries and m_value13 equal to 5 (bits 0 and 2), the first call returns entry 1 and
// sets the cursor to 2, the second returns entry 3 and sets it to 4, and the third returns false.
bool CharCliCharacterEnumCompositeData (uint32_t agent, unsigned * cursor, uint32_t * dword) {
    const CharCliCharacter * character = CharCliCharacterFind(agent);
    if (!character || !IsMonsterClass(EffectiveClass(character)))
        return false;
    const CharCliMonsterClass * row = CharCliMonsterClassRow(EffectiveClass(character) & CHAR_CLASS_INDEX_MASK);
    if (!row)
        return false;
    for (unsigned i = *cursor; i < row->composite.Count(); ++i) {
        // Bit i of m_value13 hides entry i. Entries from 32 on have no bit, so they are never
        // hidden; the range test also keeps the shift below 32.
        if (i < 32 && (character->m_value13 >> i & 1))
            continue;
        *dword = row->composite[i];
        *cursor = i + 1;
        return true;
    }
    *cursor = row->composite.Count();
    return false;
}

uint32_t CharCliAgentGetCompositeData (uint32_t agent) {
    const CharCliAgentInfo * row = AgentRowIfAny(agent);
    return row ? row->composite : 0;
}

uint32_t CharCliAgentGetCompositeItem (uint32_t agent, unsigned slot) {
    if (slot >= CHAR_COMPOSITE_ITEM_SLOTS)
        ASSERTMSG("id < 5");
    const CharCliAgentInfo * row = AgentRowIfAny(agent);
    return row ? row->compositeItem[slot] : 0;
}

uint32_t CharCliAgentGetCompositeItemColor (uint32_t agent, unsigned slot) {
    if (slot >= CHAR_COMPOSITE_ITEM_SLOTS)
        ASSERTMSG("id < 5");
    const CharCliAgentInfo * row = AgentRowIfAny(agent);
    return row ? row->compositeColor[slot] : 0;
}

uint32_t CharCliAgentGetBundle (uint32_t agent) {
    const CharCliCharacter * character = CharCliCharacterFind(agent);
    // Slot 0 is reported only while the weapon type is CHAR_BUNDLE_TYPE; otherwise the answer is
    // 0.
    return character && character->m_weaponType == CHAR_BUNDLE_TYPE ? character->m_equipment[0] : 0;
}

uint32_t CharCliAgentGetProp (uint32_t agent, unsigned prop) {
    if (prop >= CHAR_PROPS)
        ASSERT_SWITCH(prop);
    const CharCliCharacter * character = CharCliCharacterFind(agent);
    // Prop numbers do not follow slot order: prop 3 reads slot 4, prop 4 slot 6 and prop 5 slot 3.
    return character ? character->m_equipment[s_propSlot[prop]] : 0;
}

uint32_t CharCliAgentGetRelation (uint32_t agent) {
    const CharCliCharacter * character = CharCliCharacterFind(agent);
    if (!character || !AgentIsValid(agent))
        return 0;
    // Called for its side effect alone: it makes sure the agent has a row.
    CharCliAgentRow(agent);
    const uint32_t token = AgentGetTeamToken(agent);
    // A foreign team is judged by its token alone: animals give 2, the two neutral tokens 6, any
    // other team 3. Class flags matter only within the player's own team.
    if (token != Ctx()->playerTeamToken) {
        if (token == TOKEN_ANIMAL)
            return 2;
        return token == TOKEN_NEUTRAL_1 || token == TOKEN_NEUTRAL_2 ? 6 : 3;
    }
    // The effective class is used, so a player character under a monster override is judged by
    // that monster class's flags.
    const uint32_t classWord = EffectiveClass(character);
    if ((classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE)
        return 1;
    const uint32_t flags = CharCliClassGetData(classWord)->words[4];
    // The order of these tests sets priority: an ally flag wins over KIND_6, which wins over
    // KIND_5, and 4 remains when none is set.
    if (flags & (CHAR_CLASS_FLAG_ALLY_1 | CHAR_CLASS_FLAG_ALLY_2))
        return 1;
    if (flags & CHAR_CLASS_FLAG_KIND_6)
        return 6;
    return flags & CHAR_CLASS_FLAG_KIND_5 ? 5 : 4;
}

bool CharCliRelationIsNonHostile (uint32_t kind) {
    // Of the kinds CharCliAgentGetRelation returns, this leaves out 3, another team, and 0, no
    // valid character.
    return kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 6;
}

bool CharCliAgentIsListed (uint32_t agent) {
    // Answers from the display records, not from the listedAgents set that message 113 fills and
    // CharCliListedAgentEnum walks.
    return CharCliDisplayFind(agent) != nullptr;
}

bool CharCliIsPartyAgent (uint32_t agent) {
    const uint32_t party = PartyCliGetPartyId();
    if (!party || !agent)
        return false;
    for (unsigned i = 0, count = PartyCliPartyGetTeamAgentCount(party); i < count; ++i)
        if (*PartyCliPartyGetTeamAgent(party, i) == agent)
            return true;
    return false;
}

const CharCliClassData * CharCliDisplayGetClass (uint32_t agent) {
    const CharCliDisplay * display = CharCliDisplayFind(agent);
    // Gives null when there is no record, unlike the GetClassData functions, so callers must
    // check.
    return display ? CharCliClassDataFind(display->classId) : nullptr;
}

bool CharCliListedAgentEnum (unsigned * cursor, uint32_t * agent) {
    const TArray<uint32_t> & listed = Ctx()->listedAgents;
    // The cursor is a plain position in the sorted set. If an agent already passed is forgotten
    // between calls, the rest move down one place and the next agent is skipped.
    if (*cursor >= listed.Count())
        return false;
    *agent = listed[(*cursor)++];
    return true;
}

const CharCliAcctNameData * CharCliGetAcctNameData () {
    return Ctx()->acctNameData;
}

const wchar_t * CharCliGetDisplayNameOverride () {
    return Ctx()->displayNameOverride;
}

void CharCliExperienceGetSkillRange (uint32_t experience, uint32_t * lower, uint32_t * upper) {
    CharDataExperienceGetSkillRange(experience, lower, upper);
}

//============================================================================
// Server messages
//============================================================================
void CharCliMonsterClassSetComposite (uint32_t classId, unsigned count, const uint32_t dwords[]) {
    // classId is used directly as the row index; no base bits are masked off.
    if (CharCliMonsterClass * row = CharCliMonsterClassRow(classId))
        row->composite.Assign(dwords, count);
}

void CharCliPlayerSetData (uint32_t player, uint32_t agent, uint32_t appearance, uint32_t appearanceSlot3,
        uint32_t value, uint32_t flags, const wchar_t name[]) {
    CharCliPlayer * row = CharCliPlayerRow(player);
    if (!row)
        return;
    row->agent = agent;
    // The REPORTED flag is added to whatever flags arrive, marking rows that this function has
    // filled. Word 2 stays 0, so CharCliAgentGetCompositeVariant returns 0 for a character with a
    // player class.
    const uint32_t words[8] = { 0, 0, 0, appearance, flags | CHAR_PLAYER_FLAG_REPORTED, appearanceSlot3, value, 0 };
    memcpy(row->data.words, words, sizeof(words));
    PlayerSetNames(row, name);
    if (agent)
        AvCharSetProfessions(agent, appearanceSlot3, value);
}

void CharCliAgentReintroduce (uint32_t agent) {
    if (!agent)
        return;
    AvCharUpdateAppearance(agent);
    const CharCliCharacter * controlled = Ctx()->playerControlledChar;
    // Here the agent id itself travels in the pointer argument, not its address as in PostAgent,
    // so a receiver must cast it back and not dereference it.
    if (controlled && controlled->m_agent == agent)
        CharCliPost(AV_UI_MSG_VIEW_CREATED, (void *)(uintptr_t)agent);
}

void CharCliPlayerMsg (const CCharMsg & msg) {
    switch (msg.Id()) {
        case 49:  AcctNameCreate(msg);  break;
        case 50:
        case 51:  AcctNameChange(msg);  break;
        case 62:
            // ForgetAgent does not check the id's range itself, so it is checked here.
            if (AgentIdOk(msg.U(1)))
                ForgetAgent(msg.U(1));
            break;
        case 86:  MonsterClassSet(msg); break;
        case 88:  PlayerSetName(msg);   break;
        case 90:  PlayerLeft(msg);      break;
        case 92:  ControlledValue(msg); break;
        case 113: ListAgent(msg);       break;
        case 155: AgentSetVariant(msg); break;
        case 156: AgentSetName(msg);    break;
        case 171: DisplayAdd(msg);      break;
        case 175: OverrideClass(msg);   break;
        case 176: DisplayNameOverride(msg); break;
        // Relations are worked out on each query, so a new token takes effect at the next
        // CharCliAgentGetRelation call.
        case 243: Ctx()->playerTeamToken = msg.U(1); break;
        case 245: PlayerSetTitle(msg);  break;
        // Only the ids listed above may be routed here; any other one asserts.
        default:  ASSERT_SWITCH(msg.Id());
    }
}
