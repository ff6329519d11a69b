// The guild client's context in slot 15, its queries and its resets (see guildcli.h).
#include "vd/guild/guildlocal.h"
#include <new>
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "net/msg/msg.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"

namespace {

// Keeps the guild state of the current property context and gives other code its queries, its
// message and send outlets and its resets. GuildCtx fetches the state from the slot, and the
// queries and resets work on whichever context is current there. Queries about a guild hand its id
// to GuildFind, where 0 stands for the player's own guild, and answer an absent record with null,
// false, zero or a NONE value. The resets nest: GuildForget includes GuildLeave, and both
// GuildCliReset and the teardown include GuildForget.
GuildCliPostTrace s_postTrace;
GuildCliSendTrace s_sendTrace;
bool              s_quiet;          // a context's teardown tells no one

void * ContextCreateProc () {
    return GuildCliContextCreate();
}

void ContextDestroyProc (void * value) {
    GuildCliContextDestroy((GuildCliContext *)value);
}

// The constructor of the static object below registers both procs during static initialization, so
// nothing has to call into this code for the slot to be served.
struct ContextRegistration {
    ContextRegistration () {
        PropRegisterCreateProc(PROP_SLOT_GUILD, ContextCreateProc);
        PropRegisterDestroyProc(PROP_SLOT_GUILD, ContextDestroyProc);
    }
} s_contextRegistration;

void CopyMemberName (GuildCliContext & c) {
    // With no character name the field becomes empty, which GuildCliGetOwnMemberName reports as
    // null.
    const wchar_t * name = MissionCliGetCharacterName();
    GuildCopyText(c.ownMemberName, name ? name : L"", ARRSIZE(c.ownMemberName));
}

} // namespace

GuildCliContext & GuildCtx () {
    // Outside the default context an empty slot is an error caught by the assert; it isn't filled
    // here.
    GuildCliContext * context = (GuildCliContext *)PropGet(PROP_SLOT_GUILD);
    if (!context && PropIsDefault()) {
        // The process's default context fills its slots on first use.
        context = GuildCliContextCreate();
        PropSet(PROP_SLOT_GUILD, context);
    }
    ASSERT(context);
    return *context;
}

void GuildPost (uint32_t msg, const void * data) {
    // Quiet mode also skips the trace, so a teardown leaves no posts in a test's record.
    if (s_quiet)
        return;
    if (s_postTrace)
        s_postTrace(msg, data);
    FrameBroadcastMsg(msg, const_cast<void *>(data), nullptr);
}

void GuildPostWord (uint32_t msg, uint32_t word) {
    // The data is the address of this call's own parameter. A receiver must copy the word before
    // the post returns and never keep the pointer.
    GuildPost(msg, &word);
}

void GuildSendRecord (unsigned bytes, const void * record) {
    if (s_sendTrace)
        s_sendTrace(bytes, record);
    // Without a game connection the record is dropped and the caller isn't told.
    if (MsgConn * conn = NetCliGetGameConn())
        MsgConnSend(conn, bytes, record);
}

void GuildCopyText (wchar_t dst[], const wchar_t src[], unsigned dstChars) {
    StrCopy(dst, src ? src : L"", dstChars);
}

//===========================================================================
// Context and resets
//===========================================================================
GuildCliContext * GuildCliContextCreate () {
    // Fields without an initializer of their own get their zeros from MEM_ZERO; the placement new
    // sets up the arrays, lists and hashes. Both are needed.
    GuildCliContext * c = new (MEMALLOC(sizeof(GuildCliContext), MEM_ZERO)) GuildCliContext;
    // The list and the hashes are linked through members of the records, so they must know the
    // link offsets before a first record is added.
    c->alliance.SetLinkOffset(&GuildAllianceRec::listLink);
    c->allianceIndex.Init(&GuildAllianceRec::indexLink, &GuildAllianceRec::hash);
    c->guildIndex.Init(&GuildClient::Guild::indexLink, &GuildClient::Guild::hash);
    c->memberIndex.Init(&GuildMemberRec::indexLink, &GuildMemberRec::hash);
    // Id 0 is never handed out: its slot stays null.
    c->invites.slots.Add(nullptr);
    c->members.slots.Add(nullptr);
    return c;
}

void GuildCliContextDestroy (GuildCliContext * context) {
    if (!context)
        return;
    // The resets work on the slot's context: this one, for the time of the teardown.
    void * const current = PropGet(PROP_SLOT_GUILD);
    PropSet(PROP_SLOT_GUILD, context);
    // The flag is shared by the whole process, not kept per context, so it must be lowered again
    // before other contexts post.
    s_quiet = true;
    GuildForget();
    context->ownMemberName[0] = 0;
    context->ready = 0;
    GuildRecordsClear();
    MemFree(context->memberUpdate);
    context->memberUpdate = nullptr;
    s_quiet = false;
    // If the dying context was the current one the slot becomes null, since restoring it would
    // leave a pointer to freed memory. Otherwise the caller's context returns.
    PropSet(PROP_SLOT_GUILD, current == context ? nullptr : current);
    context->~GuildCliContext();
    MemFree(context);
}

void GuildLeave (bool copyMemberName) {
    GuildCliContext & c = GuildCtx();
    // The player's fields are emptied before GuildAllianceClear posts its message, so a listener
    // that asks for the player's guild id already gets 0. The guild records themselves stay.
    c.playerGuildId = 0;
    MemZero(c.playerGuildIdentifier, sizeof(c.playerGuildIdentifier));
    c.guildMapId = GUILD_MAP_NONE;
    c.announcement[0] = 0;
    c.announcementAuthor[0] = 0;
    c.playerRank = 0;
    GuildAllianceClear();
    GuildEventsClear();
    GuildMembersClear();
    if (copyMemberName)
        CopyMemberName(c);
}

void GuildForget () {
    // No name is copied here: the callers GuildCliReset and the teardown blank ownMemberName right
    // afterwards.
    GuildLeave(false);
    GuildCtx().highMark = 0;
    GuildInvitesClear();
}

void GuildCliReset () {
    GuildCliContext & c = GuildCtx();
    GuildForget();
    c.ownMemberName[0] = 0;
    c.ready = 0;
    GuildRecordsClear();
    MemFree(c.memberUpdate);
    c.memberUpdate = nullptr;
    // Posted last, so that listeners who query in response see the emptied state.
    GuildPost(GUILD_UI_MSG_LEFT);
}

// Drops just the id and the rank. The identifier, announcement, map, roster and alliance keep
// their values, unlike after GuildLeave.
void GuildCliClearPlayerGuild () {
    GuildCliContext & c = GuildCtx();
    c.playerGuildId = 0;
    c.playerRank = 0;
}

void GuildCliResetGuilds () {
    GuildCliClearPlayerGuild();
    GuildRecordsClear();
}

//===========================================================================
// Queries
//===========================================================================
uint32_t GuildCliGetPlayerGuildId ()             { return GuildCtx().playerGuildId; }
const uint8_t * GuildCliGetPlayerGuildRecord ()  { return GuildCtx().playerGuildIdentifier; }
uint32_t GuildCliGetPlayerRank ()                { return GuildCtx().playerRank; }
uint32_t GuildCliGetMarkedGuildId ()             { return GuildCtx().markedGuildId; }
uint32_t GuildCliGetHighMark ()                  { return GuildCtx().highMark; }
bool     GuildCliIsReady ()                      { return GuildCtx().ready != 0; }
const wchar_t * GuildCliGetAnnouncement ()       { return GuildCtx().announcement; }
uint32_t GuildCliGetLocationBatchValue ()        { return GuildCtx().locationBatchValue; }

const wchar_t * GuildCliGetOwnMemberName () {
    const GuildCliContext & c = GuildCtx();
    // The pointer leads into the context, so its text changes with the next copy or reset.
    return c.ownMemberName[0] ? c.ownMemberName : nullptr;
}

const wchar_t * GuildCliGetAnnouncementAuthor () {
    const GuildCliContext & c = GuildCtx();
    // Without an announcement this returns the announcement's own empty string, so the result is
    // never null and a leftover author isn't shown.
    return c.announcement[0] ? c.announcementAuthor : c.announcement;
}

const wchar_t * GuildCliGetName (uint32_t guildId) {
    const GuildClient::Guild * guild = GuildFind(guildId);
    return guild ? guild->name : nullptr;
}

const wchar_t * GuildCliGetTag (uint32_t guildId) {
    const GuildClient::Guild * guild = GuildFind(guildId);
    return guild ? guild->tag : nullptr;
}

uint32_t GuildCliGetGuildStatus (uint32_t guildId) {
    const GuildClient::Guild * guild = GuildFind(guildId);
    return guild ? guild->status : 0;
}

bool GuildCliGetCape (uint32_t guildId, GuildCape * out) {
    ASSERT(out);
    const GuildClient::Guild * guild = GuildFind(guildId);
    // Below GUILD_STATUS_CAPE the cape counts as absent even when the record has words for it, and
    // out is left untouched.
    if (!guild || guild->status < GUILD_STATUS_CAPE)
        return false;
    MemCopy(out->words, guild->cape, sizeof(out->words));
    return true;
}

uint32_t GuildCliGetGuildValue40 (uint32_t guildId) {
    const GuildClient::Guild * guild = GuildFind(guildId);
    return guild ? guild->value40 : 0;
}

uint32_t GuildCliGetGuildValue112 (uint32_t guildId) {
    const GuildClient::Guild * guild = GuildFind(guildId);
    return guild ? guild->value112 : 0;
}

uint32_t GuildCliGetGuildValue124 (uint32_t guildId) {
    const GuildClient::Guild * guild = GuildFind(guildId);
    return guild ? guild->value124 : 0;
}

uint32_t GuildCliGetGuildValue172 (uint32_t guildId) {
    const GuildClient::Guild * guild = GuildFind(guildId);
    // An absent guild gives the NONE value rather than 0, so callers can tell it from a stored 0.
    return guild ? guild->value172 : GUILD_VALUE172_NONE;
}

void GuildCliGetGuildFactionInfo (uint32_t guildId, uint32_t * faction, uint32_t * points) {
    ASSERT(faction && points);
    const GuildClient::Guild * guild = GuildFind(guildId);
    *faction = guild ? guild->faction : GUILD_FACTION_NONE;
    *points = guild ? guild->factionPoints : 0;
}

bool GuildCliIsInAlliance (uint32_t guildId) {
    const GuildClient::Guild * guild = GuildFind(guildId);
    return guild && (guild->flags & GUILD_FLAG_ALLIANCE);
}

bool GuildCliTestGuildFlag4 (uint32_t guildId) {
    const GuildClient::Guild * guild = GuildFind(guildId);
    return guild && (guild->flags & GUILD_FLAG_4);
}

uint32_t GuildCliGetGuildMapId () {
    const GuildCliContext & c = GuildCtx();
    // Both a player guild with a record and a status of at least GUILD_STATUS_MAP are needed;
    // otherwise the stored map id is withheld.
    const GuildClient::Guild * guild = c.playerGuildId ? GuildFind(c.playerGuildId) : nullptr;
    return guild && guild->status >= GUILD_STATUS_MAP ? c.guildMapId : GUILD_MAP_NONE;
}

const GuildClient::Guild * GuildCliFindGuildByGuid (const uint8_t identifier[GUILD_ID_BYTES]) {
    ASSERT(identifier);
    return GuildFindByIdentifier(identifier);
}

void GuildCliGetStatus (GuildCliStatus * out) {
    ASSERT(out);
    const GuildCliContext & c = GuildCtx();
    *out = GuildCliStatus {};
    // Id 0 selects the player's guild, so without one the status is 0 and flag4 is false.
    out->status = GuildCliGetGuildStatus(0);
    out->counter = c.playerGuildId;
    out->flag4 = GuildCliTestGuildFlag4(0);
    MemCopy(out->record, c.playerGuildIdentifier, sizeof(out->record));
}

void GuildCliSetTraces (GuildCliPostTrace post, GuildCliSendTrace send) {
    // Passing null for a trace turns it off, as both are tested before each call.
    s_postTrace = post;
    s_sendTrace = send;
}
