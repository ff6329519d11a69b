// The guild client's state: GuildCliContext (slot 15) and the records it owns. The
// topics share it: guildctx (context, queries, resets), guildrec (guild records, the
// alliance and locations), guildmsg (the server's messages, roster, invitations and
// events) and guildreq (the requests).
//
// Threads: the game thread only, no locks.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/pool.h"
#include "vd/guild/guildcli.h"

// Ids the server names (guilds, 16 bits on the wire) and ids the client hands out
// (members, invitations) stay below this; tables never grow past it.
const unsigned GUILD_IDS             = 0x10000;
const unsigned GUILD_LOCATION_KINDS  = 2;
const unsigned GUILD_INVITE_KINDS    = 3;
const uint32_t GUILD_MAP_NONE        = 877;
// Flags of a guild record.
const uint32_t GUILD_FLAG_ALLIANCE   = 0x1;     // an alliance entry names it
const uint32_t GUILD_FLAG_FULL       = 0x2;     // came with the full record (292)
const uint32_t GUILD_FLAG_4          = 0x4;     // bit 0 of the message's flags
const uint32_t GUILD_FLAG_MARKED     = 0x8;     // bit 1 of the message's flags
// Flags of the pending member update.
const uint32_t GUILD_UPDATE_DISPLAY  = 0x1;
const uint32_t GUILD_UPDATE_TEXT     = 0x2;
const uint32_t GUILD_UPDATE_VALUES   = 0x4;
const uint32_t GUILD_UPDATE_RANK     = 0x8;

namespace GuildClient {
struct Guild {
    uint8_t           identifier[GUILD_ID_BYTES];
    uint32_t          hash;         // GuidHash of the identifier
    THashLink<Guild>  indexLink;
    uint32_t          guildId;
    uint32_t          value40;
    uint32_t          status;
    wchar_t           name[GUILD_NAME_CHARS];
    uint32_t          value112;
    uint32_t          faction;
    uint32_t          factionPoints;
    uint32_t          value124;
    wchar_t           tag[GUILD_TAG_CHARS];
    uint32_t          flags;        // GUILD_FLAG_
    uint32_t          cape[GUILD_CAPE_WORDS];
    uint32_t          value172;
};
} // namespace GuildClient

struct GuildAllianceRec : GuildAllianceEntry {
    uint32_t                    hash;
    TLink<GuildAllianceRec>     listLink;
    THashLink<GuildAllianceRec> indexLink;
};

struct GuildMemberRec : GuildMember {
    uint32_t                  hash;     // StrHash of the name
    THashLink<GuildMemberRec> indexLink;
};

struct GuildMemberUpdate {
    uint32_t flags;                     // GUILD_UPDATE_
    wchar_t  displayName[GUILD_MEMBER_CHARS];
    wchar_t  text[GUILD_TEXT_CHARS];
    uint32_t valueF;
    uint32_t rank;
    uint32_t valueH;
};

// Slots by id (0 reserved, stays null) with the ids freed, reused last freed first.
template <class T>
struct GuildIdTable {
    TArray<T *>      slots{16};
    TArray<uint32_t> freeIds{16};
};

struct GuildCliContext {
    GuildAllianceRec *         ownAlliance;         // the player's guild when not listed; null: no guild
    TList<GuildAllianceRec>    alliance;            // a leading entry first
    THash<GuildAllianceRec>    allianceIndex;
    wchar_t                    ownMemberName[GUILD_MEMBER_CHARS];
    uint32_t                   ready;
    uint32_t                   playerGuildId;
    uint8_t                    playerGuildIdentifier[GUILD_ID_BYTES];
    uint32_t                   guildMapId;
    wchar_t                    announcement[GUILD_ANNOUNCE_CHARS];
    wchar_t                    announcementAuthor[GUILD_MEMBER_CHARS];
    uint32_t                   playerRank;
    uint32_t                   highMark;
    TArray<GuildLocation>      locations{2};
    uint32_t                   locationCounts[GUILD_LOCATION_KINDS];
    uint32_t                   locationBatchValue;
    uint32_t                   locationBatchWord;
    bool                       locationsSorted;
    TArray<GuildEvent *>       events{16};          // by event id, which is arrival order
    uint32_t                   markedGuildId;
    CPool                      guildPool;
    TArray<GuildClient::Guild *> guilds{16};        // by guild id; empty slots null
    THash<GuildClient::Guild>  guildIndex;
    GuildIdTable<GuildInvite>  invites;
    uint32_t                   inviteCounts[GUILD_INVITE_KINDS];
    GuildIdTable<GuildMemberRec> members;
    unsigned                   memberCount;
    uint32_t                   rankCounts[GUILD_RANKS];
    THash<GuildMemberRec>      memberIndex;
    GuildMemberUpdate *        memberUpdate;        // pending; null none
};

GuildCliContext & GuildCtx ();
// Every post goes through here (the tests' trace sees it too).
void GuildPost (uint32_t msg, const void * data = nullptr);
void GuildPostWord (uint32_t msg, uint32_t word);
// Sends a request record on the game connection (the tests' trace sees it, connected or not).
void GuildSendRecord (unsigned bytes, const void * record);
// Copies a wire string into a fixed field, cut and terminated.
void GuildCopyText (wchar_t dst[], const wchar_t src[], unsigned dstChars);

// guildrec
GuildClient::Guild * GuildRecord (uint32_t guildId);            // the slot of a server's id; null absent
GuildClient::Guild * GuildFind (uint32_t guildId);              // 0: the player's guild; null absent
GuildClient::Guild * GuildFindByIdentifier (const uint8_t identifier[GUILD_ID_BYTES]);
struct GuildRecordFields {
    uint32_t        guildId;
    const uint8_t * identifier;
    const wchar_t * name;
    const wchar_t * tag;
    uint32_t        status;
    uint32_t        cape[GUILD_CAPE_WORDS];
    uint32_t        faction;
    uint32_t        factionPoints;
    uint32_t        flags;          // the message's flags byte
    bool            full;           // 292: the values below too
    uint32_t        value172, value124, value112, value40;
};
GuildClient::Guild * GuildUpdateRecord (const GuildRecordFields & fields);
void GuildAllianceAdd (uint32_t guildId, const uint8_t identifier[GUILD_ID_BYTES], uint32_t role, uint32_t value);
void GuildAllianceRemove (const uint8_t identifier[GUILD_ID_BYTES]);
// Replaces the own entry: none for guild 0, else the guild's (which must have a record).
void GuildAllianceSetOwn (uint32_t guildId);
// Every entry deleted, the own one too: GUILD_UI_MSG_ALLIANCE_CLEARED.
void GuildAllianceClear ();
void GuildLocationAdd (const GuildLocation & location);
void GuildLocationBatchEnd (uint32_t word, uint32_t value);
void GuildLocationsClear ();
// Every guild record deleted (alliance entries lose their guild ids).
void GuildRecordsClear ();

// guildmsg
void GuildMembersClear ();
void GuildEventsClear ();
void GuildInvitesClear ();
// Every invitation of a kind removed: with GUILD_UI_MSG_INVITE_REMOVED for each, or silently.
void GuildInvitesRemoveKind (uint32_t kind, bool post);
// The bytes of the record the handler of receive row `row` reads (tests compare it with
// the message layer's layout).
unsigned GuildRecvRecordBytes (unsigned row);

// guildctx: the player leaves the guild (284); 308 also forgets invitations and the high mark.
void GuildLeave (bool copyMemberName);
void GuildForget ();
