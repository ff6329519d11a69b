// The guild server messages 281-311 on game channel 0: guild records and the alliance
// (guildrec), the roster with its pending member update, invitations, the event log and
// the announcement. Each record is checked before it touches the state; what breaks
// the protocol is logged at severity 2 and dropped, and the connection stays.
#include "vd/guild/guildlocal.h"
#include <new>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "net/msg/msg.h"
#include "vd/comm/commcli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"

using GuildClient::Guild;

namespace {

// Turns the server's guild messages into changes of the guild context and announces them to the
// UI. Registration hands the network client a table that pairs each message's field layout with
// its handler; a handler reads the unpacked record through a matching struct, changes the context
// and usually posts. Members and invitations live in id tables whose freed ids are reused, and the
// roster also has a hash by name. Member changes come in steps: 300, 302, 303 and 304 gather into
// one pending update, and 301 names the member and applies it.
const TextId   GUILD_TEXT_ANNOUNCEMENT = 532;      // "%str1%: %str2%" in the guild's colour
const uint32_t GUILD_CHAT_CHANNEL      = 10;

//===========================================================================
// Id tables (members, invitations)
//===========================================================================
template <class T>
uint32_t TakeId (GuildIdTable<T> * table) {
    // The last freed id goes first: after freeing 3 and then 7, the next calls return 7 and 3.
    // Freed ids are used even when the table has reached its limit.
    if (table->freeIds.Count()) {
        const uint32_t id = table->freeIds.Last();
        table->freeIds.Pop();
        return id;
    }
    // Slot 0 is reserved, so 0 can mean failure. The table stops at 0x10000 slots, which makes
    // 65535 the highest id.
    if (table->slots.Count() >= GUILD_IDS)
        return 0;
    // The new slot stays null until the caller stores its record there, so a caller that takes an
    // id must go on to fill it.
    table->slots.Add(nullptr);
    return table->slots.Count() - 1;
}

template <class T>
T * TakeSlot (GuildIdTable<T> * table, uint32_t id) {
    T * record = table->slots[id];
    table->slots[id] = nullptr;
    // The id must hold a record. Freeing an empty slot would list its id twice, and two later
    // records would then share it.
    table->freeIds.Add(id);
    return record;
}

template <class T>
T * Lookup (const GuildIdTable<T> & table, uint32_t id) {
    // Ids past the end and freed ids give null, and so does 0, whose slot is never filled.
    return id < table.slots.Count() ? table.slots[id] : nullptr;
}

template <class T>
void EmptyTable (GuildIdTable<T> * table) {
    for (unsigned i = 0; i < table->slots.Count(); ++i) {
        if (T * record = table->slots[i]) {
            record->~T();
            MemFree(record);
        }
    }
    // Both arrays restart together, as in a new context. A free id kept from before would point
    // past the shortened slots. Numbering begins at 1 again.
    table->slots.Clear();
    table->slots.Add(nullptr);
    table->freeIds.Clear();
}

//===========================================================================
// Roster
//===========================================================================
GuildMemberRec * FindMember (const wchar_t name[]) {
    // The hash narrows the search and the string comparison settles it, so two names with the same
    // hash aren't confused.
    return GuildCtx().memberIndex.FindMatch(StrHash(name),
        [name] (const GuildMemberRec * member) { return StrCmp(member->name, name) == 0; });
}

void RemoveMember (GuildCliContext & c, GuildMemberRec * member) {
    // The id is saved first because the message goes out after the record is freed. Listeners get
    // just the id, and looking it up already yields null.
    const uint32_t id = member->memberId;
    TakeSlot(&c.members, id);
    --c.memberCount;
    --c.rankCounts[member->rank];
    member->~GuildMemberRec();
    MemFree(member);
    GuildPostWord(GUILD_UI_MSG_MEMBER_REMOVED, id);
}

GuildMemberUpdate & PendingUpdate (GuildCliContext & c) {
    // Allocated on the first change and zeroed, so its flags start with nothing set. Message 301
    // or a reset frees it.
    if (!c.memberUpdate)
        c.memberUpdate = (GuildMemberUpdate *)MEMALLOC(sizeof(GuildMemberUpdate), MEM_ZERO);
    return *c.memberUpdate;
}

//===========================================================================
// Invitations
//===========================================================================
void RemoveInvite (GuildCliContext & c, uint32_t id, bool post) {
    GuildInvite * invite = TakeSlot(&c.invites, id);
    // The count is lowered while the record can still tell its kind. The id must belong to a
    // stored invitation.
    --c.inviteCounts[invite->kind];
    MemFree(invite);
    if (post)
        GuildPostWord(GUILD_UI_MSG_INVITE_REMOVED, id);
}

//===========================================================================
// Receive records: u32 id, then one 4-byte slot per field (strings their units)
//===========================================================================
struct RecvGuildId     { uint32_t id; uint32_t guildId; uint8_t identifier[GUILD_ID_BYTES]; uint32_t word; uint32_t value; };
// Message 282 ends before kind; 295 carries it.
struct RecvIdentifier  { uint32_t id; uint8_t identifier[GUILD_ID_BYTES]; uint32_t kind; };
struct RecvLocation    { uint32_t id, key, value, kind, word; wchar_t name[32]; wchar_t tag[6]; uint32_t cape[7]; };
// Shared by the messages made of plain words. A handler may read only as many words as its field
// table lists: one for 288, three for 293.
struct RecvWords       { uint32_t id, w[3]; };
// Serves 290 and also 302, whose handler uses just the text.
struct RecvEvent       { uint32_t id, value; wchar_t text[64]; };
struct RecvGuild       { uint32_t id, guildId; uint8_t identifier[GUILD_ID_BYTES]; wchar_t name[32]; wchar_t tag[6];
                         uint32_t status, cape[7], faction, points, flags; };
// The extra values sit between the shared fields, not after them, so this can't be a RecvGuild
// with a tail. RecordFields is a template for that reason.
struct RecvGuildFull   { uint32_t id, guildId; uint8_t identifier[GUILD_ID_BYTES]; wchar_t name[32]; wchar_t tag[6];
                         uint32_t status, value172, cape[7], faction, points, value124, value112, value40, flags; };
struct RecvInvite      { uint32_t id; uint8_t identifier[GUILD_ID_BYTES]; wchar_t name[32]; wchar_t tag[6];
                         wchar_t sender[20]; uint32_t valueA, valueB, kind; };
struct RecvMember      { uint32_t id; wchar_t name[20], displayName[20], thirdName[20], text[64];
                         uint32_t word, valueF, valueG, valueH, rank; };
struct RecvName        { uint32_t id; wchar_t name[20]; };
struct RecvAnnouncement { uint32_t id; wchar_t text[256]; wchar_t author[20]; };

template <class T>
const T & Rec (const void * msg) {
    // Nothing checks the size here. The cast holds only while the struct matches the message's
    // field table, which s_recvBytes lets the tests compare.
    return *(const T *)msg;
}

// A guild the message names that has no record: logged, and the message dropped.
Guild * NamedGuild (uint32_t msgId, uint32_t guildId) {
    // GuildRecord takes the id literally, while GuildFind would read 0 as the player's guild.
    Guild * guild = GuildRecord(guildId);
    if (!guild)
        LogMsg(2, "Guild message %u for guild %u without a record: dropped", msgId, guildId);
    return guild;
}

bool IsOwn (uint32_t guildId) {
    // The test for 0 matters: without a guild playerGuildId is 0 too, and a plain comparison would
    // call guild 0 the player's own.
    return guildId && guildId == GuildCtx().playerGuildId;
}

int Recv281 (const void * msg, void *) {
    const RecvGuildId & r = Rec<RecvGuildId>(msg);
    GuildAllianceAdd(r.guildId, r.identifier, r.word, r.value);
    return 1;
}

int Recv282 (const void * msg, void *) {
    GuildAllianceRemove(Rec<RecvIdentifier>(msg).identifier);
    return 1;
}

int Recv283 (const void * msg, void *) {
    const RecvGuildId & r = Rec<RecvGuildId>(msg);
    // Guild 0 is allowed and means no guild. Any other id needs a record, and the message is
    // dropped before the context changes, because GuildAllianceSetOwn relies on that record.
    const Guild * guild = r.guildId ? NamedGuild(283, r.guildId) : nullptr;
    if (r.guildId && !guild)
        return 1;
    GuildCliContext & c = GuildCtx();
    c.playerGuildId = r.guildId;
    MemCopy(c.playerGuildIdentifier, r.identifier, GUILD_ID_BYTES);
    c.playerRank = r.word;
    // Invitations of kind 2 go without a post for each; the joined message below is the only
    // notice.
    GuildInvitesRemoveKind(2, false);
    const wchar_t * name = MissionCliGetCharacterName();
    GuildCopyText(c.ownMemberName, name, ARRSIZE(c.ownMemberName));
    GuildAllianceSetOwn(r.guildId);
    // For guild 0 the name and tag stay null and the cape stays zero, but the message is still
    // posted.
    GuildMsgJoined joined = {};
    if (guild) {
        joined.name = guild->name;
        joined.tag = guild->tag;
        MemCopy(joined.cape, guild->cape, sizeof(joined.cape));
    }
    GuildPost(GUILD_UI_MSG_JOINED, &joined);
    return 1;
}

int Recv284 (const void *, void *) {
    // Refreshes the character name and keeps invitations and the high mark, which 308 drops. The
    // post follows the reset, so listeners see the state without a guild.
    GuildLeave(true);
    GuildPost(GUILD_UI_MSG_LEFT);
    return 1;
}

int Recv285 (const void * msg, void *) {
    const RecvLocation & r = Rec<RecvLocation>(msg);
    if (r.kind >= GUILD_LOCATION_KINDS) {
        LogMsg(2, "Guild location %u of kind %u: dropped", r.key, r.kind);
        return 1;
    }
    // The limit counts only while the list is unsorted. With locationsSorted set, even a full list
    // lets the record through to GuildLocationAdd.
    if (GuildCtx().locations.Count() >= GUILD_IDS && !GuildCtx().locationsSorted) {
        LogMsg(2, "Guild location %u past %u in one batch: dropped", r.key, GUILD_IDS);
        return 1;
    }
    GuildLocation location = {};
    location.value = r.value;
    location.kind = r.kind;
    location.word = r.word;
    GuildCopyText(location.name, r.name, ARRSIZE(location.name));
    GuildCopyText(location.tag, r.tag, ARRSIZE(location.tag));
    MemCopy(location.cape, r.cape, sizeof(location.cape));
    location.key = r.key;
    GuildLocationAdd(location);
    return 1;
}

int Recv286 (const void * msg, void *) {
    const RecvWords & r = Rec<RecvWords>(msg);
    GuildLocationBatchEnd(r.w[0], r.w[1]);
    return 1;
}

int Recv287 (const void *, void *) {
    GuildCliContext & c = GuildCtx();
    // The command is ensured on the first 287 since the last full reset. GuildLeave and
    // GuildForget leave ready alone, so a repeated 287 just posts again.
    if (!c.ready)
        NetCliEnsureCommand();
    c.ready = 1;
    GuildPost(GUILD_UI_MSG_READY);
    return 1;
}

int Recv288 (const void * msg, void *) {
    const uint32_t rank = Rec<RecvWords>(msg).w[0];
    // This is the player's own rank only. The roster's rank counts change through 298, 299 and
    // 301.
    GuildCtx().playerRank = rank;
    GuildPostWord(GUILD_UI_MSG_RANK, rank);
    return 1;
}

// 289, 296 and 307: a value word of a guild, announced for the own guild.
int SetValue (const void * msg, uint32_t Guild::* member, uint32_t uiMsg) {
    const RecvWords & r = Rec<RecvWords>(msg);
    // The record begins with the message id, so r.id lets one function log the right number for
    // all three messages.
    Guild * guild = NamedGuild(r.id, r.w[0]);
    if (!guild)
        return 1;
    guild->*member = r.w[1];
    // The value is stored for any known guild, but the post carries no guild id, so it is sent for
    // the player's own guild alone.
    if (IsOwn(r.w[0]))
        GuildPostWord(uiMsg, r.w[1]);
    return 1;
}

int Recv289 (const void * msg, void *) {
    return SetValue(msg, &Guild::value124, GUILD_UI_MSG_VALUE124);
}

int Recv290 (const void * msg, void *) {
    const RecvEvent & r = Rec<RecvEvent>(msg);
    GuildCliContext & c = GuildCtx();
    if (c.events.Count() >= GUILD_IDS) {
        LogMsg(2, "Guild event past %u: dropped", GUILD_IDS);
        return 1;
    }
    GuildEvent * event = (GuildEvent *)MEMALLOC(sizeof(GuildEvent), MEM_ZERO);
    event->value = r.value;
    GuildCopyText(event->text, r.text, ARRSIZE(event->text));
    // Taken before the Add, so the id equals the event's index: the first event is 0, the next 1.
    // GuildCliGetEvent depends on this.
    event->eventId = c.events.Count();
    c.events.Add(event);
    // The context keeps ownership. The pointer is good until GuildEventsClear frees the log.
    GuildPost(GUILD_UI_MSG_EVENT, event);
    return 1;
}

// The fields 291 and 292 share.
template <class R>
GuildRecordFields RecordFields (const R & r) {
    GuildRecordFields f = {};
    f.guildId = r.guildId;
    // Identifier, name and tag are pointers into the received record, not copies, so the result
    // must be used before the handler returns.
    f.identifier = r.identifier;
    f.name = r.name;
    f.tag = r.tag;
    f.status = r.status;
    MemCopy(f.cape, r.cape, sizeof(f.cape));
    f.faction = r.faction;
    f.factionPoints = r.points;
    f.flags = r.flags;
    return f;
}

void PostRecord (uint32_t uiMsg, const GuildRecordFields & f) {
    // The record is updated while this struct is being filled, so the context is current before
    // the post goes out.
    const GuildMsgGuild post = { f.guildId, GuildUpdateRecord(f) };
    GuildPost(uiMsg, &post);
}

int Recv291 (const void * msg, void *) {
    PostRecord(GUILD_UI_MSG_GUILD, RecordFields(Rec<RecvGuild>(msg)));
    return 1;
}

int Recv292 (const void * msg, void *) {
    const RecvGuildFull & r = Rec<RecvGuildFull>(msg);
    GuildRecordFields f = RecordFields(r);
    // Marks the four values below as present; a 291 leaves full false and those values zero.
    f.full = true;
    f.value172 = r.value172;
    f.value124 = r.value124;
    f.value112 = r.value112;
    f.value40 = r.value40;
    PostRecord(GUILD_UI_MSG_GUILD_FULL, f);
    return 1;
}

int Recv293 (const void * msg, void *) {
    const RecvWords & r = Rec<RecvWords>(msg);
    Guild * guild = NamedGuild(293, r.w[0]);
    if (!guild)
        return 1;
    guild->faction = r.w[1];
    guild->factionPoints = r.w[2];
    if (IsOwn(r.w[0])) {
        // The guild id is left out of the post since it always concerns the player's own guild.
        const uint32_t words[] = { r.w[1], r.w[2] };
        GuildPost(GUILD_UI_MSG_FACTION, words);
    }
    return 1;
}

int Recv294 (const void * msg, void *) {
    const RecvInvite & r = Rec<RecvInvite>(msg);
    GuildCliContext & c = GuildCtx();
    // Checked before an id is taken: the kind indexes inviteCounts, and a record dropped later
    // would leave an id that is neither filled nor free.
    if (r.kind >= GUILD_INVITE_KINDS) {
        LogMsg(2, "Guild invitation of kind %u: dropped", r.kind);
        return 1;
    }
    const uint32_t id = TakeId(&c.invites);
    if (!id) {
        LogMsg(2, "Guild invitation past %u: dropped", GUILD_IDS);
        return 1;
    }
    GuildInvite * invite = (GuildInvite *)MEMALLOC(sizeof(GuildInvite), MEM_ZERO);
    GuildCopyText(invite->guildName, r.name, ARRSIZE(invite->guildName));
    GuildCopyText(invite->tag, r.tag, ARRSIZE(invite->tag));
    GuildCopyText(invite->senderName, r.sender, ARRSIZE(r.sender));
    invite->valueB = r.valueB;
    // The arrival time comes from the local clock, not from the message.
    invite->arrivalTime = TimeGetMs();
    invite->valueA = r.valueA;
    invite->inviteId = id;
    invite->kind = r.kind;
    MemCopy(invite->identifier, r.identifier, GUILD_ID_BYTES);
    c.invites.slots[id] = invite;
    ++c.inviteCounts[r.kind];
    // Posted after the slot and count are set, so a listener can already find the invitation by
    // its id.
    GuildPost(GUILD_UI_MSG_INVITE_ADDED, invite);
    return 1;
}

int Recv295 (const void * msg, void *) {
    const RecvIdentifier & r = Rec<RecvIdentifier>(msg);
    GuildCliContext & c = GuildCtx();
    for (unsigned id = 1; id < c.invites.slots.Count(); ++id) {
        const GuildInvite * invite = c.invites.slots[id];
        if (invite && invite->kind == r.kind && MemCmp(invite->identifier, r.identifier, GUILD_ID_BYTES) == 0) {
            // Identifier and kind must both match. Only the lowest matching id is removed, so of
            // two equal invitations the other one stays.
            RemoveInvite(c, id, true);
            break;
        }
    }
    return 1;
}

int Recv296 (const void * msg, void *) {
    return SetValue(msg, &Guild::value40, GUILD_UI_MSG_VALUE40);
}

int Recv297 (const void * msg, void *) {
    const RecvWords & r = Rec<RecvWords>(msg);
    Guild * guild = NamedGuild(297, r.w[0]);
    if (!guild)
        return 1;
    guild->status = r.w[1];
    // The guild's id is part of the post because, unlike the faction and value messages, this one
    // is announced for every known guild.
    const uint32_t words[] = { r.w[0], r.w[1] };
    GuildPost(GUILD_UI_MSG_STATUS, words);
    return 1;
}

int Recv298 (const void * msg, void *) {
    const RecvMember & r = Rec<RecvMember>(msg);
    GuildCliContext & c = GuildCtx();
    // Rank indexes rankCounts here and again when the member is removed, so an invalid one is
    // refused before anything changes.
    if (r.rank >= GUILD_RANKS) {
        LogMsg(2, "Guild member of rank %u: dropped", r.rank);
        return 1;
    }
    // A name already in the roster is replaced: listeners see a removal and then an addition.
    // Removal frees the id first, so TakeId can hand it straight back, even in a full table.
    // Member 5 sent again gets id 5 again, unless a listener takes it in between.
    if (GuildMemberRec * old = FindMember(r.name))
        RemoveMember(c, old);
    const uint32_t id = TakeId(&c.members);
    if (!id) {
        LogMsg(2, "Guild member past %u: dropped", GUILD_IDS);
        return 1;
    }
    GuildMemberRec * member = new (MEMALLOC(sizeof(GuildMemberRec), MEM_ZERO)) GuildMemberRec;
    GuildCopyText(member->name, r.name, ARRSIZE(member->name));
    // An empty display name falls back to the member's name.
    GuildCopyText(member->displayName, r.displayName[0] ? r.displayName : r.name, ARRSIZE(member->displayName));
    GuildCopyText(member->thirdName, r.thirdName, ARRSIZE(member->thirdName));
    GuildCopyText(member->text, r.text, ARRSIZE(member->text));
    member->valueF = r.valueF;
    member->updateTime = TimeGetMs();
    member->valueG = r.valueG;
    member->rank = r.rank;
    member->valueH = r.valueH;
    member->memberId = id;
    // The hash is made from the stored name, which GuildCopyText may have cut, so it matches the
    // text FindMember compares.
    member->hash = StrHash(member->name);
    c.members.slots[id] = member;
    c.memberIndex.Add(member, member->hash);
    ++c.memberCount;
    ++c.rankCounts[member->rank];
    // The cast passes the address of the GuildMember part. Through a void pointer no conversion
    // would happen at the receiver.
    GuildPost(GUILD_UI_MSG_MEMBER_ADDED, static_cast<GuildMember *>(member));
    return 1;
}

int Recv299 (const void * msg, void *) {
    if (GuildMemberRec * member = FindMember(Rec<RecvName>(msg).name))
        RemoveMember(GuildCtx(), member);
    return 1;
}

int Recv300 (const void * msg, void *) {
    // Nothing changes in the roster yet. A second 300 before the 301 simply overwrites the first.
    GuildMemberUpdate & update = PendingUpdate(GuildCtx());
    GuildCopyText(update.displayName, Rec<RecvName>(msg).name, ARRSIZE(update.displayName));
    update.flags |= GUILD_UPDATE_DISPLAY;
    return 1;
}

int Recv301 (const void * msg, void *) {
    GuildCliContext & c = GuildCtx();
    GuildMemberRec * member = FindMember(Rec<RecvName>(msg).name);
    if (!member)
        return 1;       // the pending update waits for the next 301
    if (!c.memberUpdate) {
        LogMsg(2, "Guild member update without its changes: dropped");
        return 1;
    }
    const GuildMemberUpdate & update = *c.memberUpdate;
    // Time and valueH are copied before the changes below, so the post carries the old values
    // beside the member, which by then has the new ones.
    const GuildMsgMemberUpdated post = { member, member->updateTime, member->valueH };
    if (update.flags & GUILD_UPDATE_DISPLAY)
        GuildCopyText(member->displayName, update.displayName, ARRSIZE(member->displayName));
    if (update.flags & GUILD_UPDATE_TEXT)
        GuildCopyText(member->text, update.text, ARRSIZE(member->text));
    // The update time moves only when the values come along; a change of name, text or rank leaves
    // it.
    if (update.flags & GUILD_UPDATE_VALUES) {
        member->valueF = update.valueF;
        member->valueH = update.valueH;
        member->updateTime = TimeGetMs();
    }
    if (update.flags & GUILD_UPDATE_RANK) {
        // Moves the member between counts: from rank 2 to 4, count 2 falls by one and count 4
        // rises by one. Decrementing must come before the rank is overwritten.
        --c.rankCounts[member->rank];
        member->rank = update.rank;
        ++c.rankCounts[member->rank];
    }
    GuildPost(GUILD_UI_MSG_MEMBER_UPDATED, &post);
    // The update is used up. The next 300, 302, 303 or 304 starts a fresh one with no flags set.
    MemFree(c.memberUpdate);
    c.memberUpdate = nullptr;
    return 1;
}

int Recv302 (const void * msg, void *) {
    GuildMemberUpdate & update = PendingUpdate(GuildCtx());
    GuildCopyText(update.text, Rec<RecvEvent>(msg).text, ARRSIZE(update.text));
    update.flags |= GUILD_UPDATE_TEXT;
    return 1;
}

int Recv303 (const void * msg, void *) {
    const RecvWords & r = Rec<RecvWords>(msg);
    GuildMemberUpdate & update = PendingUpdate(GuildCtx());
    update.valueF = r.w[0];
    update.valueH = r.w[1];
    update.flags |= GUILD_UPDATE_VALUES;
    return 1;
}

int Recv304 (const void * msg, void *) {
    const uint32_t rank = Rec<RecvWords>(msg).w[0];
    // Refused here because 301 uses the rank as an index without testing it again. Other pending
    // changes stay.
    if (rank >= GUILD_RANKS) {
        LogMsg(2, "Guild member update to rank %u: dropped", rank);
        return 1;
    }
    GuildMemberUpdate & update = PendingUpdate(GuildCtx());
    update.rank = rank;
    update.flags |= GUILD_UPDATE_RANK;
    return 1;
}

int Recv305 (const void * msg, void *) {
    const uint32_t mapId = Rec<RecvWords>(msg).w[0];
    // Stored whatever the guild's status; GuildCliGetGuildMapId decides whether it is shown.
    GuildCtx().guildMapId = mapId;
    GuildPostWord(GUILD_UI_MSG_MAP, mapId);
    return 1;
}

int Recv306 (const void * msg, void *) {
    const RecvAnnouncement & r = Rec<RecvAnnouncement>(msg);
    GuildCliContext & c = GuildCtx();
    GuildCopyText(c.announcement, r.text, ARRSIZE(c.announcement));
    GuildCopyText(c.announcementAuthor, r.author, ARRSIZE(c.announcementAuthor));
    // An empty text clears the announcement: no chat line is written, and the post below gets an
    // empty author even if the message names one.
    if (c.announcement[0]) {
        // The author fills the first string parameter and the announcement the second. The final 0
        // ends the parameter list.
        CommCliPostText(GUILD_CHAT_CHANNEL, TextEncode(GUILD_TEXT_ANNOUNCEMENT,
            TEXT_PARAM_STR_FIRST, c.announcementAuthor, TEXT_PARAM_STR_FIRST + 1, c.announcement, 0));
    }
    const GuildMsgAnnouncement post = { c.announcement, c.announcement[0] ? c.announcementAuthor : L"" };
    GuildPost(GUILD_UI_MSG_ANNOUNCEMENT, &post);
    return 1;
}

int Recv307 (const void * msg, void *) {
    return SetValue(msg, &Guild::value112, GUILD_UI_MSG_VALUE112);
}

int Recv308 (const void *, void *) {
    GuildForget();
    GuildPost(GUILD_UI_MSG_LEFT);
    return 1;
}

int Recv309 (const void * msg, void *) {
    const RecvWords & r = Rec<RecvWords>(msg);
    const uint32_t words[] = { r.w[0], r.w[1] };
    GuildPost(GUILD_UI_MSG_RESULT, words);
    return 1;
}

int Recv310 (const void * msg, void *) {
    const uint32_t value = Rec<RecvWords>(msg).w[0];
    GuildCliContext & c = GuildCtx();
    // Zero resets the mark; other values can only raise it. With a mark of 50, 30 leaves 50, 70
    // makes it 70 and 0 makes it 0.
    c.highMark = value && value < c.highMark ? c.highMark : value;
    return 1;
}

int Recv311 (const void *, void *) {
    GuildPost(UI_MSG_GUILD_CHANGED);
    return 1;
}

//===========================================================================
// The tables
//===========================================================================
#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)
// The three differ in size on the wire, but each takes a 4-byte slot in the record, which is why
// the structs above use uint32_t.
const uint32_t U8  = FIELD(INT, 0, 1);
const uint32_t U16 = FIELD(INT, 0, 2);
const uint32_t U32 = FIELD(INT, 0, 4);
const uint32_t GID = FIELD(BLOB, 0, GUILD_ID_BYTES);
constexpr uint32_t Str (unsigned chars) { return FIELD(STRING, 1, chars); }
#undef FIELD
// Seven fields for the seven cape words of the records; the sixth is the 16-bit one.
#define CAPE U8, U8, U8, U8, U8, U16, U8

// A row starts with the message id, followed by its fields in the order of the struct its handler
// reads. Changing one means changing the other and the size in s_recvBytes.
const uint32_t s_recv281[] = { 281, U16, GID, U8, U32 };
const uint32_t s_recv282[] = { 282, GID };
const uint32_t s_recv283[] = { 283, U16, GID, U8 };
const uint32_t s_recv284[] = { 284 };
const uint32_t s_recv285[] = { 285, U16, U8, U8, U32, Str(32), Str(6), CAPE };
const uint32_t s_recv286[] = { 286, U32, U8 };
const uint32_t s_recv287[] = { 287 };
const uint32_t s_recv288[] = { 288, U8 };
const uint32_t s_recv289[] = { 289, U16, U32 };
const uint32_t s_recv290[] = { 290, U32, Str(64) };
const uint32_t s_recv291[] = { 291, U16, GID, Str(32), Str(6), U8, CAPE, U8, U32, U8 };
const uint32_t s_recv292[] = { 292, U16, GID, Str(32), Str(6), U8, U8, CAPE, U8, U32, U32, U32, U32, U8 };
const uint32_t s_recv293[] = { 293, U16, U8, U32 };
const uint32_t s_recv294[] = { 294, GID, Str(32), Str(6), Str(20), U32, U32, U8 };
const uint32_t s_recv295[] = { 295, GID, U8 };
const uint32_t s_recv296[] = { 296, U16, U32 };
const uint32_t s_recv297[] = { 297, U16, U8 };
const uint32_t s_recv298[] = { 298, Str(20), Str(20), Str(20), Str(64), U32, U32, U32, U32, U8 };
const uint32_t s_recv299[] = { 299, Str(20) };
const uint32_t s_recv300[] = { 300, Str(20) };
const uint32_t s_recv301[] = { 301, Str(20) };
const uint32_t s_recv302[] = { 302, U32, Str(64) };
const uint32_t s_recv303[] = { 303, U32, U32 };
const uint32_t s_recv304[] = { 304, U8 };
const uint32_t s_recv305[] = { 305, U16 };
const uint32_t s_recv306[] = { 306, Str(256), Str(20) };
const uint32_t s_recv307[] = { 307, U16, U32 };
const uint32_t s_recv308[] = { 308 };
const uint32_t s_recv309[] = { 309, U32, U8 };
const uint32_t s_recv310[] = { 310, U32 };
const uint32_t s_recv311[] = { 311 };

const uint32_t s_send186[] = { 186, U32, Str(20) };
const uint32_t s_send187[] = { 187, U32, Str(20) };
const uint32_t s_send188[] = { 188, U32, Str(32), U8 };
const uint32_t s_send189[] = { 189, U32, GID, U8 };
const uint32_t s_send190[] = { 190, U32, GID, U8 };
const uint32_t s_send191[] = { 191, U32, Str(20) };
const uint32_t s_send192[] = { 192, U32, U16 };
const uint32_t s_send193[] = { 193, U32, Str(20) };
const uint32_t s_send194[] = { 194, U32 };
const uint32_t s_send195[] = { 195, U32 };
const uint32_t s_send196[] = { 196, U32, Str(20) };
const uint32_t s_send197[] = { 197, U32, Str(256) };
const uint32_t s_send198[] = { 198, U32, U8, Str(32) };
#undef CAPE

// One number names the field table, its length and the handler, so a row can't pair one message
// with another's handler.
#define ROW(id) { s_recv##id, ARRSIZE(s_recv##id), Recv##id }
const MsgDef s_recvDefs[] = {
    ROW(281), ROW(282), ROW(283), ROW(284), ROW(285), ROW(286), ROW(287), ROW(288), ROW(289), ROW(290),
    ROW(291), ROW(292), ROW(293), ROW(294), ROW(295), ROW(296), ROW(297), ROW(298), ROW(299), ROW(300),
    ROW(301), ROW(302), ROW(303), ROW(304), ROW(305), ROW(306), ROW(307), ROW(308), ROW(309), ROW(310),
    ROW(311),
};
#undef ROW
// Sent messages have no handler.
#define ROW(id) { s_send##id, ARRSIZE(s_send##id), nullptr }
const MsgDef s_sendDefs[] = {
    ROW(186), ROW(187), ROW(188), ROW(189), ROW(190), ROW(191), ROW(192), ROW(193), ROW(194), ROW(195),
    ROW(196), ROW(197), ROW(198),
};
#undef ROW
static_assert(ARRSIZE(s_recvDefs) == 31, "the guild client receives 31 messages");
static_assert(ARRSIZE(s_sendDefs) == 13, "the guild client sends 13 messages");

// The record each receive row's handler reads, by message id; the layer's layout of
// every row must fill it exactly.
const unsigned s_recvBytes[] = {
    sizeof(RecvGuildId), sizeof(RecvIdentifier) - 4, sizeof(RecvGuildId) - 4, 4,
    sizeof(RecvLocation), 12, 4, 8, 12, sizeof(RecvEvent),
    sizeof(RecvGuild), sizeof(RecvGuildFull), 16, sizeof(RecvInvite), sizeof(RecvIdentifier),
    12, 12, sizeof(RecvMember), sizeof(RecvName), sizeof(RecvName),
    sizeof(RecvName), sizeof(RecvEvent), 12, 8, 8,
    sizeof(RecvAnnouncement), 12, 4, 12, 8,
    4,
};
// This catches a missing or extra size, not two in the wrong order; sizes must follow the order of
// s_recvDefs.
static_assert(ARRSIZE(s_recvBytes) == ARRSIZE(s_recvDefs), "one size per receive row");

void Register () {
    NetCliGameRegisterRows(s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}

// A static object, so Register is handed over during static initialization without any call from
// elsewhere.
const NetCliGameRegistration s_registration(Register);

} // namespace

//===========================================================================
// Tables shared with the resets and the alliance
//===========================================================================
void GuildMembersClear () {
    GuildCliContext & c = GuildCtx();
    // The index goes first, while its records still exist; EmptyTable then destroys them. No
    // removal is posted for the members.
    c.memberIndex.Clear();
    EmptyTable(&c.members);
    c.memberCount = 0;
    MemZero(c.rankCounts, sizeof(c.rankCounts));
}

void GuildEventsClear () {
    GuildCliContext & c = GuildCtx();
    for (unsigned i = 0; i < c.events.Count(); ++i)
        MemFree(c.events[i]);
    // The next event gets id 0 again, so event ids kept from before no longer name the same event.
    c.events.Clear();
}

void GuildInvitesClear () {
    GuildCliContext & c = GuildCtx();
    EmptyTable(&c.invites);
    MemZero(c.inviteCounts, sizeof(c.inviteCounts));
}

void GuildInvitesRemoveKind (uint32_t kind, bool post) {
    GuildCliContext & c = GuildCtx();
    // Removal only nulls the slot and never shortens the table, so the walk can go on safely past
    // a removed id.
    for (unsigned id = 1; id < c.invites.slots.Count(); ++id) {
        const GuildInvite * invite = c.invites.slots[id];
        if (invite && invite->kind == kind)
            RemoveInvite(c, id, post);
    }
    c.inviteCounts[kind] = 0;
}

//===========================================================================
// Queries
//===========================================================================
const GuildMember * GuildCliFindMember (uint32_t memberId) {
    return Lookup(GuildCtx().members, memberId);
}

bool GuildCliNextMember (uint32_t guild, unsigned * cursor, const wchar_t ** displayName, uint32_t * valueH) {
    // Guild must be 0. Start with a cursor of 0, which skips the reserved slot, and pass the same
    // cursor back each time. With members in slots 1 and 3 of four, the calls leave it at 1, then
    // 3, then 4 with false.
    ASSERT(!guild && cursor && displayName && valueH);
    const GuildCliContext & c = GuildCtx();
    for (unsigned id = *cursor + 1; id < c.members.slots.Count(); ++id) {
        if (const GuildMemberRec * member = c.members.slots[id]) {
            *cursor = id;
            *displayName = member->displayName;
            *valueH = member->valueH;
            return true;
        }
    }
    *cursor = c.members.slots.Count();
    return false;
}

unsigned GuildCliGetMemberCount () {
    return GuildCtx().memberCount;
}

unsigned GuildCliGetRankCount (uint32_t rank) {
    // A rank out of range counts as empty instead of reading past the array.
    return rank < GUILD_RANKS ? GuildCtx().rankCounts[rank] : 0;
}

unsigned GuildCliCountMembersRank3Up () {
    const GuildCliContext & c = GuildCtx();
    // The ranks are listed one by one, so this sum has to be revisited if GUILD_RANKS changes.
    return c.rankCounts[3] + c.rankCounts[4] + c.rankCounts[5];
}

const GuildInvite * GuildCliGetInvite (uint32_t inviteId) {
    // The context owns the invitation; the pointer lasts until it is removed or the invitations
    // are cleared.
    return Lookup(GuildCtx().invites, inviteId);
}

const uint8_t * GuildCliGetInviteGuid (uint32_t inviteId) {
    const GuildInvite * invite = GuildCliGetInvite(inviteId);
    return invite ? invite->identifier : nullptr;
}

const GuildInvite * GuildCliNextInvite (unsigned * cursor) {
    ASSERT(cursor);
    const GuildCliContext & c = GuildCtx();
    // Walks by id, not by arrival: a reused low id puts a newer invitation ahead of older ones.
    for (unsigned id = *cursor + 1; id < c.invites.slots.Count(); ++id) {
        if (const GuildInvite * invite = c.invites.slots[id]) {
            *cursor = id;
            return invite;
        }
    }
    *cursor = c.invites.slots.Count();
    return nullptr;
}

unsigned GuildCliGetInviteCount (uint32_t kind) {
    return kind < GUILD_INVITE_KINDS ? GuildCtx().inviteCounts[kind] : 0;
}

const GuildEvent * GuildCliGetEvent (uint32_t eventId) {
    const GuildCliContext & c = GuildCtx();
    // Event ids start at 0, so the first event is valid here, unlike id 0 of members and
    // invitations.
    return eventId < c.events.Count() ? c.events[eventId] : nullptr;
}

const MsgDef * GuildCliRecvDefs (unsigned * count) {
    *count = ARRSIZE(s_recvDefs);
    return s_recvDefs;
}

const MsgDef * GuildCliSendDefs (unsigned * count) {
    *count = ARRSIZE(s_sendDefs);
    return s_sendDefs;
}

unsigned GuildRecvRecordBytes (unsigned row) {
    ASSERT(row < ARRSIZE(s_recvBytes));
    // The row is a table position, not a message id: row 0 is 281 and row 13 is 294.
    return s_recvBytes[row];
}
