// Feat lists and observable games (see missioncli.h): the server's lists as it last sent
// them whole, and the requests that keep them fresh.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "vd/mission/missionlocal.h"

namespace {

// Turns server messages into two client-side caches and answers the interface's queries from them.
// A feat list fills in place, entry by entry, until its end message marks it complete; observable
// games gather in a pending list and replace the visible table together when their end message
// comes. A request made while the data is recent is answered by a broadcast alone; otherwise it
// goes to the server and the end message broadcasts later. All state lives in the mission context,
// and a pointer a query returns lasts only until a later message or a clear frees the record
// behind it.
const uint32_t MSG_FEAT_REQUEST    = 147;
const uint32_t MSG_OBSERVE         = 148;
const uint32_t MSG_OBSERVE_REFRESH = 150;
const unsigned FEAT_GROWTH         = 64;
const unsigned FEAT_TEXT_CHARS     = 64;
const unsigned FEAT_NAME_CHARS     = 20;
const unsigned FEAT_BLOCK_SPARE    = 32;
// Age, counted from the end message, below which a complete list answers a request without the
// server.
const uint32_t FEAT_FRESH_MS       = 60000;
const unsigned OBSERVE_GROWTH      = 64;
const unsigned OBSERVE_NAME_CHARS  = 48;
const unsigned OBSERVE_NAMES_GROWTH = 128;
const unsigned OBSERVE_TEAM_UNITS  = 32;        // the names' first room per team
// Counted from the last refresh sent, not from its answer.
const uint32_t OBSERVE_REFRESH_MS  = 15000;
const uint32_t OBSERVE_TEAM_FLAG   = 0x1;
const uint32_t OBSERVE_TEAM_GUILD  = 0x2;

// The records as the message layer lays them out.
struct FeatEntryMsg {
    // The handlers cast the raw record to these structs, so field order, widths and array sizes
    // have to match the layout exactly.
    uint32_t id, feat, smallValue, page, index, value;
    wchar_t  text[FEAT_TEXT_CHARS];
    uint32_t nameCount;
    wchar_t  names[MISSION_FEAT_NAMES][FEAT_NAME_CHARS];
};
struct FeatEndMsg {
    uint32_t id, feat, page;
};
struct FeatRequestMsg {
    uint32_t id, feat, page;
};
struct ObserveTeamMsg {
    uint32_t flags, teamColorId;
    uint32_t block[7];          // five bytes, a u16 and a byte
    wchar_t  name[OBSERVE_NAME_CHARS];
};
struct ObserveGameMsg {
    uint32_t       id, gameKey, mapId, minutes, value1, value2, value3;
    uint32_t       teamCount;
    ObserveTeamMsg teams[MISSION_OBSERVE_TEAMS];
};
struct ObserveMsg {
    uint32_t id, gameKey;
};

MissionCliContext & Ctx () {
    return *MissionCliGetContext();
}

//===========================================================================
// Feat lists
//===========================================================================
uint32_t FeatKey (uint32_t feat, uint32_t page) {
    // Feat 3, page 2 gives 0x00030002. Higher bits are cut, so page 258 shares the key of page 2;
    // MissionCliFeatRequest cuts the numbers it sends in the same way.
    return (feat & 0xFFFF) << 16 | (page & 0xFF);
}

MissionCliFeatList * FindList (uint32_t feat, uint32_t page) {
    return Ctx().feats.lists.FindU32Direct(FeatKey(feat, page));
}

// The entry's text and names point into its one block, so they are not freed separately. Null is
// accepted because a list has null slots for entries that did not arrive.
void FreeEntry (MissionCliFeatEntry * entry) {
    if (!entry)
        return;
    delete[] entry->block;
    delete entry;
}

void FreeEntries (MissionCliFeatList * list) {
    for (unsigned i = 0; i < list->entries.Count(); ++i)
        FreeEntry(list->entries[i]);
    list->entries.Clear();
}

// Appends a terminated copy of text to the block at *used, cut to what is left of it.
wchar_t * BlockAppend (wchar_t * block, unsigned blockChars, unsigned * used, const wchar_t text[]) {
    wchar_t * start = block + *used;
    // The limit is the room left, not the whole block; *used then moves past the terminator, so
    // "abc" at 0 makes the next string start at 4.
    StrCopy(start, text, blockChars - *used);
    *used += StrLen(start) + 1;
    return start;
}

MissionCliFeatEntry * BuildEntry (const FeatEntryMsg & msg) {
    MissionCliFeatEntry * entry = new MissionCliFeatEntry {};
    entry->feat       = msg.feat;
    entry->smallValue = msg.smallValue;
    entry->page       = msg.page;
    entry->index      = msg.index;
    entry->value      = msg.value;
    // The count comes from the server; the clamp keeps the loop below inside both names arrays.
    entry->nameCount  = msg.nameCount < MISSION_FEAT_NAMES ? msg.nameCount : MISSION_FEAT_NAMES;
    // Each name is given its full 20 characters whatever its length: a text of 10 characters with
    // 2 names gives 10 + 1 + 40 + 32 = 83.
    const unsigned blockChars = StrLen(msg.text) + 1 + FEAT_NAME_CHARS * entry->nameCount + FEAT_BLOCK_SPARE;
    entry->block = new wchar_t[blockChars];
    unsigned used = 0;
    entry->text = BlockAppend(entry->block, blockChars, &used, msg.text);
    for (unsigned i = 0; i < entry->nameCount; ++i)
        entry->names[i] = BlockAppend(entry->block, blockChars, &used, msg.names[i]);
    return entry;
}

// The payload is just the two numbers; receivers read the entries through MissionCliFeatGetEntry.
void BroadcastFeat (uint32_t feat, uint32_t page) {
    UiMsgFeatList list = { feat, page };
    FrameBroadcastMsg(UI_MSG_FEAT_LIST, &list, nullptr);
}

//===========================================================================
// Observable games
//===========================================================================
void FreeGames (const TArray<MissionCliObserveRecord *> & games) {
    // Leaves dangling pointers in the array, so callers clear it right after. They also empty
    // byKey first, since it links the same records.
    for (unsigned i = 0; i < games.Count(); ++i)
        delete games[i];
}

MissionCliObserveRecord * BuildGame (const ObserveGameMsg & msg) {
    MissionCliObserveRecord * game = new MissionCliObserveRecord {};
    game->key = msg.gameKey;
    MissionCliObserveInfo & info = game->info;
    info.gameKey   = msg.gameKey;
    info.mapId     = msg.mapId;
    info.minutes   = msg.minutes;
    info.value1    = msg.value1;
    info.value2    = msg.value2;
    info.value3    = msg.value3;
    info.teamCount = msg.teamCount < MISSION_OBSERVE_TEAMS ? msg.teamCount : MISSION_OBSERVE_TEAMS;
    game->names.SetGrowth(OBSERVE_NAMES_GROWTH);
    // A first reserve, not a limit: two names of 47 characters need 96 places with their
    // terminators, more than the 64 reserved here, and the array then grows.
    game->names.SetAllocCount(OBSERVE_TEAM_UNITS * info.teamCount, 0);
    unsigned nameStart[MISSION_OBSERVE_TEAMS];
    for (unsigned i = 0; i < info.teamCount; ++i) {
        const ObserveTeamMsg & src = msg.teams[i];
        MissionCliObserveTeam & team = info.teams[i];
        team.teamColorId     = src.teamColorId;
        team.flag            = src.flags & OBSERVE_TEAM_FLAG;
        // The block is copied whether or not the bit is set; this field tells readers if it
        // counts.
        team.guildBlockValid = (src.flags & OBSERVE_TEAM_GUILD) ? 1 : 0;
        for (unsigned w = 0; w < ARRSIZE(team.guildBlock); ++w)
            team.guildBlock[w] = src.block[w];
        // An offset is kept instead of a pointer because a later AddRange may move the buffer.
        // After a first name of 5 characters the second starts at 6.
        nameStart[i] = game->names.Count();
        const unsigned chars = StrLen(src.name) < OBSERVE_NAME_CHARS ? StrLen(src.name) : OBSERVE_NAME_CHARS - 1;
        game->names.AddRange(src.name, chars);
        game->names.Add(0);
    }
    // The names have their final place only once all are in.
    for (unsigned i = 0; i < info.teamCount; ++i)
        info.teams[i].name = game->names.At(nameStart[i]);
    return game;
}

} // namespace

//===========================================================================
// Feat lists
//===========================================================================
const MissionCliFeatEntry * MissionCliFeatGetEntry (uint32_t feat, uint32_t page, uint32_t index) {
    // Null covers an unknown list, an index past the end and a gap. The complete mark is not
    // checked, so a list still being received can be read in part.
    const MissionCliFeatList * list = FindList(feat, page);
    return list && index < list->entries.Count() ? list->entries[index] : nullptr;
}

void MissionCliFeatRequest (uint32_t feat, uint32_t page) {
    const MissionCliFeatList * list = FindList(feat, page);
    // The unsigned difference stays right when the millisecond clock wraps: completed at
    // 0xFFFFF000 and asked at 0x1000 gives 0x2000, or 8192 ms, which is fresh. An incomplete list
    // is asked for again at each call.
    if (list && list->complete && TimeGetMs() - list->completedMs < FEAT_FRESH_MS) {
        BroadcastFeat(feat, page);
        return;
    }
    const FeatRequestMsg msg = { MSG_FEAT_REQUEST, feat & 0xFFFF, page & 0xFF };
    MissionCliSend(sizeof(msg), &msg);
}

int MissionCliRecvFeatEntry (const void * data, void *) {
    const FeatEntryMsg & msg = *(const FeatEntryMsg *)data;
    MissionCliFeats & feats = Ctx().feats;
    const uint32_t key = FeatKey(msg.feat, msg.page);
    // The first entry for a key creates its list; the request itself stores nothing.
    MissionCliFeatList * list = feats.lists.FindU32Direct(key);
    if (!list) {
        list = new MissionCliFeatList {};
        list->key  = key;
        list->feat = msg.feat;
        list->page = msg.page;
        list->entries.SetGrowth(FEAT_GROWTH);
        feats.lists.Add(list, key);
    }
    else if (list->complete) {
        // A new transmission replaces the list it completed before.
        FreeEntries(list);
        list->complete = 0;
    }
    // Entries may come in any order: if index 3 is first, slots 0 to 2 are null until theirs
    // arrive.
    while (list->entries.Count() <= msg.index)
        list->entries.Add(nullptr);
    // A repeated index replaces the earlier entry.
    FreeEntry(list->entries[msg.index]);
    list->entries[msg.index] = BuildEntry(msg);
    return 1;
}

int MissionCliRecvFeatEnd (const void * data, void *) {
    const FeatEndMsg & msg = *(const FeatEndMsg *)data;
    MissionCliFeatList * list = FindList(msg.feat, msg.page);
    if (!list)
        return 1;
    // An end with no entry since the last one: the list is empty now.
    if (list->complete)
        FreeEntries(list);
    // Marked and stamped before the broadcast, so a receiver that looks at the list during it
    // finds it complete.
    list->complete    = 1;
    list->completedMs = TimeGetMs();
    BroadcastFeat(msg.feat, msg.page);
    return 1;
}

void MissionCliFeatsClear (MissionCliFeats * feats) {
    while (MissionCliFeatList * list = feats->lists.Head()) {
        // Each list leaves the table before it is deleted; the loop relies on this to reach the
        // next head.
        feats->lists.Remove(list);
        FreeEntries(list);
        delete list;
    }
    feats->lists.Clear();
    // Gives the table its link and key members again, ready for new lists.
    feats->lists.Init(&MissionCliFeatList::m_link, &MissionCliFeatList::key);
}

//===========================================================================
// Observable games
//===========================================================================
uint32_t MissionCliObserveGetCount () {
    return Ctx().observeTable.games.Count();
}

const MissionCliObserveInfo * MissionCliObserveGetGame (uint32_t index) {
    const MissionCliObserveTable & table = Ctx().observeTable;
    // Games still pending are not counted or returned until their end message.
    return index < table.games.Count() ? &table.games[index]->info : nullptr;
}

const MissionCliObserveInfo * MissionCliObserveFindGame (uint32_t gameKey) {
    const MissionCliObserveRecord * game = Ctx().observeTable.byKey.FindU32(gameKey);
    return game ? &game->info : nullptr;
}

bool MissionCliObserveGame (uint32_t gameKey) {
    // The interface's key may be one the last end message took away.
    if (!Ctx().observeTable.byKey.FindU32(gameKey)) {
        // True from this function means the request was sent, not that the server granted it.
        LogMsg(2, "Observe: game %08x is not in the table: not asked for", gameKey);
        return false;
    }
    const ObserveMsg msg = { MSG_OBSERVE, gameKey };
    MissionCliSend(sizeof(msg), &msg);
    MissionCliObserveTable & table = Ctx().observeTable;
    table.requested = true;
    // The server answers in order: the lists asked before this request come back before
    // its answer and say nothing about it.
    table.listsFirst = table.listsAsked;
    return true;
}

void MissionCliObserveRequestEnded (bool moved) {
    MissionCliObserveTable & table = Ctx().observeTable;
    // Lets the end handler call this for plain list answers too, when no observe request is open.
    if (!table.requested)
        return;
    // Cleared before the broadcast, so a receiver that sends a new observe request during it does
    // not have that request wiped.
    table.requested = false;
    if (!moved)
        FrameBroadcastMsg(UI_MSG_OBSERVE_ENDED, nullptr, nullptr);
}

void MissionCliObserveRefresh () {
    MissionCliContext & c = Ctx();
    const uint32_t now = TimeGetMs();
    // After a request at 1000, a call at 15999 only announces the table as it stands, even if the
    // answer is still on its way; one at 16000 asks again.
    if (c.observeRefreshMs && now - c.observeRefreshMs < OBSERVE_REFRESH_MS) {
        FrameBroadcastMsg(UI_MSG_OBSERVE_GAMES, nullptr, nullptr);
        return;
    }
    const uint32_t msg = MSG_OBSERVE_REFRESH;
    MissionCliSend(sizeof(msg), &msg);
    ++c.observeTable.listsAsked;
    // 0 means "never asked": a clock at 0 counts as just past it.
    c.observeRefreshMs = now ? now : 1;
}

int MissionCliRecvObserveGame (const void * data, void *) {
    MissionCliObserveTable & table = Ctx().observeTable;
    // Kept apart from the visible table, so the interface never sees a half-received list.
    table.pending.LinkTail(BuildGame(*(const ObserveGameMsg *)data));
    return 1;
}

int MissionCliRecvObserveEnd (const void *, void *) {
    MissionCliObserveTable & table = Ctx().observeTable;
    // The hash is emptied before its records are deleted. With nothing pending, the table simply
    // ends up empty.
    table.byKey.Clear();
    table.byKey.Init(&MissionCliObserveRecord::m_link, &MissionCliObserveRecord::key);
    FreeGames(table.games);
    table.games.Clear();
    while (MissionCliObserveRecord * game = table.pending.Head()) {
        // Unlinking moves the head on; without it the loop would meet the same record again.
        table.pending.Unlink(game);
        table.byKey.Add(game, HashU32(game->key));
        table.games.Add(game);
    }
    FrameBroadcastMsg(UI_MSG_OBSERVE_GAMES, nullptr, nullptr);
    // An end may come with no list outstanding, as when it refuses an observe request, so the
    // count is kept from wrapping below 0.
    if (table.listsAsked)
        --table.listsAsked;
    if (table.listsFirst) {
        // The answer to a list asked before the observe request, not to the request.
        --table.listsFirst;
        return 1;
    }
    // A list answering an observe request, rather than a move, refused it.
    MissionCliObserveRequestEnded(false);
    return 1;
}

void MissionCliObserveClear (MissionCliObserveTable * table) {
    table->byKey.Clear();
    table->byKey.Init(&MissionCliObserveRecord::m_link, &MissionCliObserveRecord::key);
    FreeGames(table->games);
    table->games.Clear();
    table->games.SetGrowth(OBSERVE_GROWTH);
    // Games received without their end message are in neither games nor byKey, so they have to be
    // freed here.
    while (MissionCliObserveRecord * game = table->pending.Head()) {
        table->pending.Unlink(game);
        delete game;
    }
    table->pending.SetLinkOffset(&MissionCliObserveRecord::m_pendingLink);
    table->requested = false;
    // Both counts go back together, since listsFirst is a part of listsAsked.
    table->listsAsked = 0;
    table->listsFirst = 0;
}
