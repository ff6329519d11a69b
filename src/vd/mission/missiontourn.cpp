// Automated tournaments (see missioncli.h): two tables switched at the end of a batch,
// the player's entries, rounds with their matches on request, and the notice of the next
// event that concerns the player on tournament maps.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/mission/missionlocal.h"
#include "vd/party/partycli.h"

namespace {

// The id that heads the request sent by MissionCliTournRequestRound.
const uint32_t MSG_ROUND_REQUEST   = 157;
const unsigned TOURN_GROWTH        = 64;
const unsigned TOURN_NAME_CHARS    = 64;
const unsigned TOURN_TAG_CHARS     = 6;
const unsigned TOURN_FIELDS        = 23;
// A round is not asked for again within the first span; up to the second, a new request still
// carries the value that came with the round.
const uint32_t ROUND_SUPPRESS_MS   = 2000;
const uint32_t ROUND_VALUE_KEEP_MS = 60000;
const uint32_t MATCH_NONE_16       = 0xFFFF;
// Bit of noticeFlags that is set while a notice is up, so that it is taken down by one message and
// not by each later update.
const uint32_t NOTICE_SHOWN        = 0x2;
// Stands for "no candidate yet" in the notice search; real times are capped one below it.
const uint32_t SECONDS_NONE        = 0xFFFFFFFF;
// Map types with tournament notices, and the tournament types bound to one of them.
const uint32_t MAP_TYPE_TOURN_A    = 4;
const uint32_t MAP_TYPE_TOURN_B    = 15;
const uint32_t TOURN_TYPE_B_ONLY   = 0;
const uint32_t TOURN_TYPE_A_ONLY   = 1;
// Notice texts and kinds.
const uint32_t TEXT_STATE_ONE      = 63053;
const uint32_t TEXT_PARTY_READY    = 59885;
const uint32_t TEXT_NO_PARTY       = 61782;
const uint32_t TEXT_PERIOD_THREE   = 59901;
const uint32_t TEXT_PERIOD_ONE     = 59884;
const uint32_t NOTICE_KIND_PLAIN   = 4;
const uint32_t NOTICE_KIND_PARTY   = 5;
const uint32_t NOTICE_KIND_LEADER  = 6;

// The records as the message layer lays them out.
struct TournMsg {
    // Handlers cast the raw message to these structs, so field order, field sizes and array
    // lengths must match what the message layer delivers.
    uint32_t id;
    uint32_t f[TOURN_FIELDS];       // f1..f23 at f[0]..f[22]
};
struct IndexMsg {
    uint32_t id, tournIndex;
};
struct EntryMsg {
    uint32_t id, tournIndex, type, state;
    wchar_t  name[TOURN_NAME_CHARS];
};
struct MatchMsg {
    uint32_t id, g1;
    wchar_t  name[TOURN_NAME_CHARS];
    wchar_t  tag[TOURN_TAG_CHARS];
    uint32_t g4, g5, g6, g7, g8, g9, g10, g11, g12, g13, g14, g15, g16, g17, g18, g19, g20;
};
struct RoundMsg {
    uint32_t id, tournIndex, round, value;
};
struct RoundRequestMsg {
    uint32_t id, tournIndex, round, value;
};

MissionCliTournaments & Tourns () {
    return MissionCliGetContext()->tournaments;
}

// The two table indexes differ just while a batch is being received; there is no separate flag to
// keep in step.
bool IsBatching () {
    const MissionCliTournaments & t = Tourns();
    return t.current != t.batch;
}

// The table that queries read. During a batch it keeps its former content, so callers see the old
// list until the end message.
MissionCliTournTable & Current () {
    return Tourns().tables[Tourns().current];
}

// The table that server messages change. Outside a batch it is the same one as Current(), so a
// single message takes effect at once.
MissionCliTournTable & Batch () {
    return Tourns().tables[Tourns().batch];
}

// Gives null both for an index past the end and for an empty slot, so callers need one test for
// either case.
MissionCliTourn * Find (const MissionCliTournTable & table, uint32_t index) {
    return index < table.byIndex.Count() ? table.byIndex[index] : nullptr;
}

MissionCliTournRound * FindRound (const MissionCliTourn * tourn, uint32_t round) {
    return tourn && round < tourn->rounds.Count() ? tourn->rounds[round] : nullptr;
}

// The round's record, made (empty, never updated) when missing; the round is below
// MISSION_TOURN_ROUND_MAX.
MissionCliTournRound * MakeRound (MissionCliTourn * tourn, uint32_t round) {
    // Pads the list with null so that the position equals the round number: asking for round 3 of
    // an empty list adds four slots and fills just the last.
    while (tourn->rounds.Count() <= round)
        tourn->rounds.Add(nullptr);
    // A reference into the array: nothing may be added to the list while it is in use.
    MissionCliTournRound *& r = tourn->rounds[round];
    if (!r) {
        r = new MissionCliTournRound {};
        r->matches.SetGrowth(TOURN_GROWTH);
    }
    return r;
}

// A time of "now" that never reads as "never" (0).
uint32_t NowMs () {
    const uint32_t now = TimeGetMs();
    return now ? now : 1;
}

// The list owns its matches. Code that hands them on to another list must call Clear instead, or
// they would be freed under the new owner.
void FreeMatches (TArray<MissionCliTournMatch *> * matches) {
    for (unsigned i = 0; i < matches->Count(); ++i)
        delete (*matches)[i];
    matches->Clear();
}

void FreeTourn (MissionCliTourn * tourn) {
    // Null is accepted because the tables have empty slots.
    if (!tourn)
        return;
    for (unsigned i = 0; i < tourn->rounds.Count(); ++i) {
        if (MissionCliTournRound * round = tourn->rounds[i]) {
            FreeMatches(&round->matches);
            delete round;
        }
    }
    delete tourn;
}

void EmptyTable (MissionCliTournTable * table) {
    for (unsigned i = 0; i < table->byIndex.Count(); ++i)
        FreeTourn(table->byIndex[i]);
    // Clearing drops the slots, whose pointers are dangling by now, and the live count has to go
    // back to 0 with them.
    table->byIndex.Clear();
    table->byIndex.SetGrowth(TOURN_GROWTH);
    table->liveCount = 0;
}

void FreeEntries () {
    TArray<MissionCliTournEntry *> & entries = Tourns().entries;
    for (unsigned i = 0; i < entries.Count(); ++i)
        delete entries[i];
    entries.Clear();
}

MissionCliTournEntry * FindEntry (uint32_t tournIndex, unsigned * at = nullptr) {
    const TArray<MissionCliTournEntry *> & entries = Tourns().entries;
    // Searches in order of arrival. Nothing keeps two entries from naming the same tournament, and
    // then the oldest one answers.
    for (unsigned i = 0; i < entries.Count(); ++i) {
        if (entries[i]->tournIndex == tournIndex) {
            if (at)
                *at = i;
            return entries[i];
        }
    }
    return nullptr;
}

void SetEntry (MissionCliTournEntry * entry, const EntryMsg & msg) {
    entry->tournIndex = msg.tournIndex;
    entry->type       = msg.type;
    entry->state      = msg.state;
    StrCopy(entry->name, msg.name, ARRSIZE(entry->name));
}

// Runs after each single change of the entries, since they decide which tournament can hold the
// notice. During a batch the broadcast still goes out, but the notice update returns early.
void EntriesChanged () {
    FrameBroadcastMsg(PARTY_UI_MSG_BATTLES, nullptr, nullptr);
    MissionCliTournUpdateNotice();
}

// The first entry of the tournament whose type is the given one (0: any); whether one went.
bool RemoveEntry (uint32_t tournIndex, uint32_t type) {
    TArray<MissionCliTournEntry *> & entries = Tourns().entries;
    for (unsigned i = 0; i < entries.Count(); ++i) {
        MissionCliTournEntry * entry = entries[i];
        if (entry->tournIndex == tournIndex && (!type || entry->type == type)) {
            // The entry leaves the list before the notice is recomputed, as that walks the same
            // list and would otherwise meet a freed entry. At most one entry goes per call.
            entries.RemoveAt(i);
            delete entry;
            EntriesChanged();
            return true;
        }
    }
    return false;
}

// What the server may index by: past these bounds a message is dropped, not a table grown.
bool IndexInBounds (uint32_t msgId, uint32_t tournIndex) {
    // Add pads the table up to the index it is given, so the bound limits its size. Messages about
    // existing tournaments need no such test, because Find refuses an index past the end.
    if (tournIndex < MISSION_TOURN_INDEX_MAX)
        return true;
    LogMsg(2, "Tournament message %u: index %u out of bounds: dropped", msgId, tournIndex);
    return false;
}

// Outside a batch the table shown changed.
void Changed () {
    // Inside a batch the table being filled is not on show yet; the end of the batch sends this
    // message once for the whole of it.
    if (!IsBatching())
        FrameBroadcastMsg(UI_MSG_TOURN_TABLE, nullptr, nullptr);
}

MissionCliTourn * Build (const TournMsg & msg) {
    const uint32_t * f = msg.f - 1;         // f[1]..f[23] as the fields are numbered
    MissionCliTourn * tourn = new MissionCliTourn {};
    tourn->index        = f[1];
    tourn->type         = f[2];
    tourn->nameTextId   = f[3];
    tourn->secondTextId = f[4];
    tourn->time1        = f[6];
    tourn->time2        = f[7];
    tourn->eventTime    = f[8];
    tourn->value3       = f[9];
    tourn->value4       = f[10];
    tourn->firstNumber  = f[11];
    tourn->value5       = f[12];
    tourn->secondNumber = f[13];
    tourn->value6       = f[14];
    tourn->value7       = f[15];
    tourn->value8       = f[16];
    tourn->value9       = f[17];
    tourn->value10      = f[18];
    tourn->value11      = f[19];
    // The numbering crosses here: value12 comes from f21 and value13 from f20.
    tourn->value12      = f[21];
    tourn->value13      = f[20];
    tourn->value14      = f[22];
    tourn->period       = f[23];
    tourn->rounds.SetGrowth(TOURN_GROWTH);
    // f5 is the server's "now": the offset turns its times into this computer's.
    tourn->clockOffset  = (uint32_t)TimeGetSeconds() - f[5];
    return tourn;
}

// Takes over the slot of the tournament's index, which the callers must have checked. A tournament
// already there is freed with its rounds and matches, and the live count rises just for an empty
// slot.
void Add (const TournMsg & msg) {
    MissionCliTournTable & table = Batch();
    MissionCliTourn * tourn = Build(msg);
    // Index 5 in a table of three slots adds three nulls, which makes slot 5 the last.
    while (table.byIndex.Count() <= tourn->index)
        table.byIndex.Add(nullptr);
    if (MissionCliTourn * old = table.byIndex[tourn->index])
        FreeTourn(old);
    else
        ++table.liveCount;
    table.byIndex[tourn->index] = tourn;
    Changed();
    MissionCliTournUpdateNotice();
}

// The tournament a message of id names in the batch table, or null with a log line.
MissionCliTourn * Existing (uint32_t msgId, uint32_t tournIndex) {
    // Looks in the batch table, so during a batch a message finds what that batch has added so far
    // and not what is on show.
    MissionCliTourn * tourn = Find(Batch(), tournIndex);
    if (!tourn)
        LogMsg(2, "Tournament message %u: no tournament %u: dropped", msgId, tournIndex);
    return tourn;
}

// The caller must have found the tournament through Existing first: neither the range nor an empty
// slot is checked, and the live count would go wrong.
void RemoveFromBatch (uint32_t tournIndex) {
    MissionCliTournTable & table = Batch();
    FreeTourn(table.byIndex[tournIndex]);
    // The slot is emptied rather than taken out, since removing it would shift the later
    // tournaments away from their indexes.
    table.byIndex[tournIndex] = nullptr;
    --table.liveCount;
}

bool StateHasNotice (uint32_t state) {
    return state == 1 || state == 4 || (state >= 6 && state <= 12);
}

} // namespace

//===========================================================================
// Queries
//===========================================================================
const MissionCliTourn * MissionCliTournGet (uint32_t tournIndex) {
    // The pointer belongs to the table and lasts until the tournament is replaced or removed or
    // the table is emptied, which the end of a batch does.
    return Find(Current(), tournIndex);
}

const MissionCliTourn * MissionCliTournEnum (uint32_t * iterator) {
    ASSERT(iterator);
    const MissionCliTournTable & table = Current();
    // Start with an iterator of 0 and pass it back unchanged. With slots null, A, null, B the
    // first call returns A and leaves 2, the second returns B and leaves 4, the third returns
    // null.
    for (; *iterator < table.byIndex.Count(); ++*iterator) {
        if (const MissionCliTourn * tourn = table.byIndex[*iterator]) {
            ++*iterator;
            return tourn;
        }
    }
    return nullptr;
}

// The number of filled slots, which can be lower than the highest index; use the enumeration to
// walk them.
uint32_t MissionCliTournGetCount () {
    return Current().liveCount;
}

// Gives 0 when the player has no entry. Entries have no second copy, so during a batch this
// answers from the new ones while the tournament queries still read the old table.
uint32_t MissionCliTournGetEntryType (uint32_t tournIndex) {
    const MissionCliTournEntry * entry = FindEntry(tournIndex);
    return entry ? entry->type : 0;
}

const MissionCliTournMatch * MissionCliTournGetMatch (uint32_t tournIndex, uint32_t round, uint32_t i) {
    const MissionCliTournRound * r = FindRound(MissionCliTournGet(tournIndex), round);
    return r && i < r->matches.Count() ? r->matches[i] : nullptr;
}

uint32_t MissionCliTournGetMatchCount (uint32_t tournIndex, uint32_t round) {
    const MissionCliTournRound * r = FindRound(MissionCliTournGet(tournIndex), round);
    return r ? r->matches.Count() : 0;
}

// Returns the milliseconds since the last request or arrival when it holds back, otherwise 0. As 0
// also covers an unknown tournament and a round out of range, it does not prove that a request
// went out.
uint32_t MissionCliTournRequestRound (uint32_t tournIndex, uint32_t round) {
    MissionCliTourn * tourn = Find(Current(), tournIndex);
    if (!tourn)
        return 0;
    if (round >= MISSION_TOURN_ROUND_MAX) {
        // Its answer would be dropped: not asked.
        LogMsg(2, "Tournament round %u of %u out of bounds: not asked", round, tournIndex);
        return 0;
    }
    // The round's record keeps the time of its last request or arrival, so that a round
    // asked for and not answered yet is not asked again within the 2 s either.
    MissionCliTournRound * r = MakeRound(tourn, round);
    const uint32_t now = NowMs();
    uint32_t value = 0;
    if (r->updateMs) {
        // Unsigned arithmetic keeps this right when the millisecond timer wraps. After an arrival
        // at 10000, a call at 11500 returns 1500 and one at 15000 asks with the stored value; the
        // next, at 80000, finds 65000 elapsed and asks with 0.
        const uint32_t elapsed = now - r->updateMs;
        if (elapsed < ROUND_SUPPRESS_MS)
            return elapsed;
        if (elapsed <= ROUND_VALUE_KEEP_MS)
            value = r->roundValue;
    }
    // Set before the answer comes, so the request itself starts the two seconds. A round made just
    // now has 0 here and skips the tests above.
    r->updateMs = now;
    const RoundRequestMsg msg = { MSG_ROUND_REQUEST, tournIndex, round & 0xFFFF, value & 0xFF };
    MissionCliSend(sizeof(msg), &msg);
    return 0;
}

//===========================================================================
// The notice
//===========================================================================
void MissionCliTournUpdateNotice () {
    MissionCliContext & c = *MissionCliGetContext();
    MissionCliTournaments & t = c.tournaments;
    // During a batch the tables are in transition, so the update waits for the end message, which
    // calls this again.
    if (IsBatching() || !Current().liveCount || c.mapId >= MISSIONS)
        return;
    const uint32_t mapType = MissionCliGetMapType();
    if (mapType != MAP_TYPE_TOURN_A && mapType != MAP_TYPE_TOURN_B)
        return;

    const MissionCliTourn *      best = nullptr;
    const MissionCliTournEntry * bestEntry = nullptr;
    // Higher than any capped time below, so the first tournament that qualifies is taken.
    uint32_t bestLeft = SECONDS_NONE;
    uint32_t textId = 0;
    uint32_t kind = 0;
    const int64_t now = (int64_t)TimeGetSeconds();
    const MissionCliTournTable & table = Current();
    for (unsigned i = 0; i < table.byIndex.Count(); ++i) {
        const MissionCliTourn * tourn = table.byIndex[i];
        if (!tourn)
            continue;
        const MissionCliTournEntry * entry = FindEntry(tourn->index);
        if (!entry)
            continue;
        // Just these two types are tied to a map type; a tournament of another type may give a
        // notice on either.
        if ((tourn->type == TOURN_TYPE_A_ONLY && mapType != MAP_TYPE_TOURN_A)
            || (tourn->type == TOURN_TYPE_B_ONLY && mapType != MAP_TYPE_TOURN_B))
            continue;
        // The offset is signed: this computer's clock may run behind the server's.
        const int64_t at = (int64_t)tourn->eventTime + (int32_t)tourn->clockOffset;
        // An event whose time has passed counts as 0 seconds away and so comes before the future
        // ones.
        const int64_t left64 = at > now ? at - now : 0;
        const uint32_t left = left64 < SECONDS_NONE ? (uint32_t)left64 : SECONDS_NONE - 1;
        // On equal times the lower index stays, as a later one has to be strictly nearer.
        if (left >= bestLeft || !StateHasNotice(entry->state))
            continue;
        // Text and kind are set just in branches that go on to replace the best. The default
        // continues the outer loop before that, so an unknown period leaves the previous choice
        // whole.
        switch (tourn->period) {
            case 2:
                if (entry->state == 1) {
                    kind = NOTICE_KIND_PLAIN;
                    textId = TEXT_STATE_ONE;
                }
                else if (PartyCliTestServerState3()) {
                    textId = TEXT_PARTY_READY;
                    // The leader kind needs both a locked party and the player as its leader;
                    // otherwise the text stays the same and the kind is plain.
                    kind = PartyCliIsServerLocked() && PartyCliIsLeader() ? NOTICE_KIND_LEADER : NOTICE_KIND_PLAIN;
                }
                else {
                    textId = TEXT_NO_PARTY;
                    kind = NOTICE_KIND_PARTY;
                }
                break;
            case 3:
                kind = NOTICE_KIND_PLAIN;
                textId = TEXT_PERIOD_THREE;
                break;
            case 1:
                kind = NOTICE_KIND_PLAIN;
                textId = TEXT_PERIOD_ONE;
                break;
            default:
                continue;
        }
        best = tourn;
        bestEntry = entry;
        bestLeft = left;
    }

    // Left at zero when nothing qualifies, and sent in that form to take the notice down.
    UiMsgTournNotice notice = {};
    if (best) {
        // The format name is derived from value5 together with both numbers, and is used for
        // periods 2 and 3.
        const ConstTournamentFormat format = { best->value5, best->firstNumber, best->secondNumber };
        const CodedString * name = TextFromId(best->nameTextId);
        // The arguments are pairs of parameter id and value closed by a 0. Period 1 passes the
        // name alone, period 3 adds the format and both numbers, and period 2 also the name from
        // the entry.
        if (best->period == 1)
            notice.text = TextEncode(textId, TEXT_PARAM_CODED_FIRST, name, 0);
        else if (best->period == 3)
            notice.text = TextEncode(textId, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 2,
                ConstTournamentFormatName(format), TEXT_PARAM_NUM_FIRST, best->firstNumber,
                TEXT_PARAM_NUM_FIRST + 1, best->secondNumber, 0);
        else
            notice.text = TextEncode(textId, TEXT_PARAM_NUM_FIRST, best->firstNumber, TEXT_PARAM_NUM_FIRST + 1,
                best->secondNumber, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_STR_FIRST + 1, bestEntry->name,
                TEXT_PARAM_CODED_FIRST + 2, ConstTournamentFormatName(format), 0);
        notice.kind        = kind;
        notice.tournIndex  = best->index;
        notice.secondsLeft = bestLeft;
        FrameBroadcastMsg(UI_MSG_TOURN_NOTICE, &notice, nullptr);
        // A notice is sent again at each update that finds one, with fresh seconds; the flag
        // matters just for the one message that clears it.
        t.noticeFlags |= NOTICE_SHOWN;
    }
    else if (t.noticeFlags & NOTICE_SHOWN) {
        FrameBroadcastMsg(UI_MSG_TOURN_NOTICE, &notice, nullptr);
        t.noticeFlags &= ~NOTICE_SHOWN;
    }
}

//===========================================================================
// Server messages
//===========================================================================
int MissionCliRecvTournBatchBegin (const void *, void *) {
    MissionCliTournaments & t = Tourns();
    // A second begin would otherwise empty the table that the running batch has already filled.
    if (IsBatching()) {
        LogMsg(2, "Tournament batch begun inside a batch: dropped");
        return 1;
    }
    // Picks the table that is not on show: 1 - 0 is 1 and 1 - 1 is 0. From this line on IsBatching
    // is true.
    t.batch = 1 - t.current;
    EmptyTable(&t.tables[t.batch]);
    // The entries have one list for both tables, so the old ones go now and the batch brings its
    // own.
    FreeEntries();
    return 1;
}

int MissionCliRecvTournBatchEnd (const void *, void *) {
    MissionCliTournaments & t = Tourns();
    if (!IsBatching()) {
        LogMsg(2, "Tournament batch ended outside a batch: dropped");
        return 1;
    }
    // The old table is emptied while current still names it. The switch then makes both indexes
    // equal, which ends the batch and has to come before the notice update, as that does nothing
    // inside one.
    EmptyTable(&t.tables[t.current]);
    t.current = t.batch;
    FrameBroadcastMsg(PARTY_UI_MSG_BATTLES, nullptr, nullptr);
    FrameBroadcastMsg(UI_MSG_TOURN_TABLE, nullptr, nullptr);
    MissionCliTournUpdateNotice();
    return 1;
}

int MissionCliRecvTournAdd (const void * data, void *) {
    const TournMsg & msg = *(const TournMsg *)data;
    // The index is the first field, f1. A dropped message still returns 1, as in the other
    // handlers here.
    if (IndexInBounds(msg.id, msg.f[0]))
        Add(msg);
    return 1;
}

int MissionCliRecvTournReplace (const void * data, void *) {
    const TournMsg & msg = *(const TournMsg *)data;
    if (!Existing(msg.id, msg.f[0]))
        return 1;
    // Lowers the live count that Add raises again, so the total is unchanged. The rounds are lost
    // with the old record, while the player's entry stays.
    RemoveFromBatch(msg.f[0]);
    Add(msg);
    return 1;
}

int MissionCliRecvTournRemove (const void * data, void *) {
    const IndexMsg & msg = *(const IndexMsg *)data;
    if (!Existing(msg.id, msg.tournIndex))
        return 1;
    // Removing the entry also brings the notice up to date, which is why no separate notice update
    // follows in this handler.
    RemoveEntry(msg.tournIndex, 0);
    RemoveFromBatch(msg.tournIndex);
    Changed();
    return 1;
}

int MissionCliRecvTournClearRounds (const void * data, void *) {
    const IndexMsg & msg = *(const IndexMsg *)data;
    MissionCliTourn * tourn = Existing(msg.id, msg.tournIndex);
    if (!tourn)
        return 1;
    for (unsigned i = 0; i < tourn->rounds.Count(); ++i) {
        if (MissionCliTournRound * round = tourn->rounds[i]) {
            FreeMatches(&round->matches);
            delete round;
        }
    }
    // The tournament itself stays. Its slots must go along with the freed rounds, so that
    // MakeRound starts again from an empty list.
    tourn->rounds.Clear();
    RemoveEntry(msg.tournIndex, 0);
    Changed();
    MissionCliTournUpdateNotice();
    return 1;
}

int MissionCliRecvTournEntryAdd (const void * data, void *) {
    // The tournament need not be in the table yet: the entry is stored as it comes and looked up
    // by index when needed.
    MissionCliTournEntry * entry = new MissionCliTournEntry {};
    SetEntry(entry, *(const EntryMsg *)data);
    Tourns().entries.Add(entry);
    EntriesChanged();
    return 1;
}

int MissionCliRecvTournEntryRemove (const void * data, void *) {
    const EntryMsg & msg = *(const EntryMsg *)data;
    // A type of 0 in the message matches whatever type the entry has.
    RemoveEntry(msg.tournIndex, msg.type);
    return 1;
}

int MissionCliRecvTournEntryChange (const void * data, void *) {
    const EntryMsg & msg = *(const EntryMsg *)data;
    // Found by tournament index alone, so the message may change the type too; without an entry
    // nothing is created.
    if (MissionCliTournEntry * entry = FindEntry(msg.tournIndex)) {
        SetEntry(entry, msg);
        EntriesChanged();
    }
    return 1;
}

// Matches come ahead of the round they belong to and wait in pendingMatches, in order of arrival,
// until the round message claims them all.
int MissionCliRecvTournMatch (const void * data, void *) {
    const MatchMsg & msg = *(const MatchMsg *)data;
    MissionCliTournMatch * match = new MissionCliTournMatch {};
    match->g1 = msg.g1;
    StrCopy(match->name, msg.name, ARRSIZE(match->name));
    StrCopy(match->tag, msg.tag, ARRSIZE(match->tag));
    // The message marks "none" with the 16-bit 0xFFFF, which is widened here to all 32 bits; other
    // values pass unchanged.
    match->g4 = msg.g4 == MATCH_NONE_16 ? 0xFFFFFFFF : msg.g4;
    match->g5 = msg.g5;
    match->g6 = msg.g6;
    match->g7 = msg.g7;
    match->g8 = msg.g8;
    match->g10 = msg.g10;
    match->g9 = msg.g9;
    match->g11 = msg.g11;
    match->g12 = msg.g12;
    match->g13 = msg.g13;
    match->g14 = msg.g14;
    match->g16 = msg.g16;
    match->g15 = msg.g15;
    match->g17 = msg.g17;
    match->g18 = msg.g18;
    match->g19 = msg.g19;
    match->g20 = msg.g20;
    Tourns().pendingMatches.Add(match);
    return 1;
}

int MissionCliRecvTournRound (const void * data, void *) {
    const RoundMsg & msg = *(const RoundMsg *)data;
    TArray<MissionCliTournMatch *> & pending = Tourns().pendingMatches;
    MissionCliTourn * tourn = Find(Batch(), msg.tournIndex);
    if (!tourn || msg.round >= MISSION_TOURN_ROUND_MAX) {
        if (tourn)
            LogMsg(2, "Tournament round %u of %u out of bounds: dropped", msg.round, msg.tournIndex);
        // The waiting matches are freed with the dropped round, or they would be counted into the
        // next round that arrives.
        FreeMatches(&pending);
        return 1;
    }
    MissionCliTournRound * round = MakeRound(tourn, msg.round);
    // Marks the arrival, so a request right after it is held back; the value on the next line is
    // what a later request sends back.
    round->updateMs = NowMs();
    round->roundValue = msg.value;
    // A round arrives whole: its former matches are freed and not merged with the new ones.
    FreeMatches(&round->matches);
    for (unsigned i = 0; i < pending.Count(); ++i) {
        // Numbered from 1 in order of arrival, so the match at position 0 has sequence 1.
        pending[i]->sequence = i + 1;
        round->matches.Add(pending[i]);
    }
    // Just empties the list, since the round owns the matches now; FreeMatches here would leave it
    // with dangling pointers.
    pending.Clear();
    UiMsgTournRound arrived = { msg.tournIndex, msg.round };
    FrameBroadcastMsg(UI_MSG_TOURN_ROUND, &arrived, nullptr);
    return 1;
}

// Works on the structure it is given instead of the one in the context, and tells nobody: no
// broadcast, no notice update.
void MissionCliTournClear (MissionCliTournaments * t) {
    for (MissionCliTournTable & table : t->tables)
        EmptyTable(&table);
    for (unsigned i = 0; i < t->entries.Count(); ++i)
        delete t->entries[i];
    t->entries.Clear();
    t->entries.SetGrowth(TOURN_GROWTH);
    FreeMatches(&t->pendingMatches);
    t->pendingMatches.SetGrowth(TOURN_GROWTH);
    // Equal indexes mean that no batch is open, so a batch cut short by this call does not block
    // the next begin message.
    t->current = 0;
    t->batch = 0;
    t->noticeFlags = 0;
}
