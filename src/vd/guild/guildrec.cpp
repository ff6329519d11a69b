// Guild records by id and identifier, the alliance of the player's guild and the guild's
// map labels (see guildcli.h).
#include "vd/guild/guildlocal.h"
#include <algorithm>
#include <new>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

using GuildClient::Guild;

namespace {

bool SameIdentifier (const uint8_t a[GUILD_ID_BYTES], const uint8_t b[GUILD_ID_BYTES]) {
    return MemCmp(a, b, GUILD_ID_BYTES) == 0;
}

// Searches only the linked entries. The own record that GuildAllianceSetOwn makes is never put in
// this index, so a caller that must cover it as well compares c.ownAlliance separately. The hash
// narrows the search and the full byte comparison decides.
GuildAllianceRec * FindListed (GuildCliContext & c, const uint8_t identifier[GUILD_ID_BYTES]) {
    return c.allianceIndex.FindMatch(GuidHash(identifier),
        [identifier] (const GuildAllianceRec * entry) { return SameIdentifier(entry->identifier, identifier); });
}

// The new record belongs to no list or table yet. GuildAllianceAdd links and indexes it, while
// GuildAllianceSetOwn holds it by c.ownAlliance alone. The hash is stored here because the index
// is later fed from entry->hash.
GuildAllianceRec * NewEntry (uint32_t guildId, uint32_t value, uint32_t role, const uint8_t identifier[GUILD_ID_BYTES]) {
    GuildAllianceRec * entry = new (MEMALLOC(sizeof(GuildAllianceRec), MEM_ZERO)) GuildAllianceRec;
    entry->guildId = guildId;
    entry->value = value;
    entry->role = role;
    MemCopy(entry->identifier, identifier, GUILD_ID_BYTES);
    entry->hash = GuidHash(identifier);
    return entry;
}

// Frees the record but does not touch c.ownAlliance, so a caller that deletes the own record must
// null that pointer itself. Any field still needed for a message has to be read beforehand.
void DeleteEntry (GuildAllianceRec * entry) {
    // The links leave their list and table with the record.
    entry->~GuildAllianceRec();
    MemFree(entry);
}

void DeleteGuild (GuildCliContext & c, Guild * guild) {
    // The index has to let go of the guild while it is still alive. The slot in c.guilds keeps its
    // old pointer, so the caller must clear it.
    c.guildIndex.Remove(guild);
    guild->~Guild();
    c.guildPool.Free(guild);
}

} // namespace

// The id is a direct index into the table. Null means either an id past the end or a slot that no
// record has filled.
Guild * GuildRecord (uint32_t guildId) {
    const GuildCliContext & c = GuildCtx();
    return guildId < c.guilds.Count() ? c.guilds[guildId] : nullptr;
}

// Id 0 stands for the player's own guild here, unlike in GuildRecord, where it is an ordinary
// slot. Callers holding an id that may be 0 for "unknown" must test it first.
Guild * GuildFind (uint32_t guildId) {
    if (!guildId)
        guildId = GuildCtx().playerGuildId;
    // Without a guild the player's guild is absent, whatever the server filed under id 0.
    return guildId ? GuildRecord(guildId) : nullptr;
}

Guild * GuildFindByIdentifier (const uint8_t identifier[GUILD_ID_BYTES]) {
    return GuildCtx().guildIndex.FindMatch(GuidHash(identifier),
        [identifier] (const Guild * guild) { return SameIdentifier(guild->identifier, identifier); });
}

//===========================================================================
// Guild records (291, 292)
//===========================================================================
Guild * GuildUpdateRecord (const GuildRecordFields & f) {
    GuildCliContext & c = GuildCtx();
    ASSERT(f.guildId < GUILD_IDS);
    // The table grows just far enough for the id, and the new slots are nulled because GuildRecord
    // reads null as "no record". With 3 slots and id 5 the count becomes 6 and slots 3 to 5 are
    // cleared before slot 5 is filled.
    if (f.guildId >= c.guilds.Count()) {
        const unsigned old = c.guilds.Count();
        c.guilds.SetCount(f.guildId + 1);
        for (unsigned i = old; i < c.guilds.Count(); ++i)
            c.guilds[i] = nullptr;
    }
    Guild * guild = c.guilds[f.guildId];
    if (!guild) {
        guild = new (c.guildPool.Alloc(sizeof(Guild), "GuildClient::Guild")) Guild();
        c.guilds[f.guildId] = guild;
    }
    else {
        // A short record for the same guild keeps what an earlier full record brought; only a
        // changed identifier voids it. A full record needs no such reset, as it overwrites these
        // fields below.
        if (!f.full && !SameIdentifier(guild->identifier, f.identifier)) {
            // Another guild took the id: what only the full record brings is not its.
            guild->flags = 0;
            guild->value40 = 0;
            guild->value112 = 0;
            guild->value172 = GUILD_VALUE172_NONE;
        }
        // Taken out before the identifier and hash change, since the guild is filed under the old
        // hash. It is added again below under the new one.
        c.guildIndex.Remove(guild);
    }
    MemCopy(guild->identifier, f.identifier, GUILD_ID_BYTES);
    guild->guildId = f.guildId;
    GuildCopyText(guild->name, f.name, ARRSIZE(guild->name));
    GuildCopyText(guild->tag, f.tag, ARRSIZE(guild->tag));
    guild->status = f.status;
    MemCopy(guild->cape, f.cape, sizeof(guild->cape));
    guild->faction = f.faction;
    guild->factionPoints = f.factionPoints;
    if (f.full) {
        guild->value40 = f.value40;
        guild->value112 = f.value112;
        guild->value124 = f.value124;
        guild->value172 = f.value172;
        // Plain assignment, so all earlier flags are dropped, the alliance flag included. The
        // lookup at the end sets that one again if the guild still has an entry.
        guild->flags = GUILD_FLAG_FULL;
    }
    else {
        // Unlike the other values of the full record, this one does not survive a short update,
        // even when the guild is the same.
        guild->value124 = 0;
    }
    // These two flags follow the latest record, full or short. With f.flags 0x2, GUILD_FLAG_4 ends
    // up cleared and GUILD_FLAG_MARKED set, whatever they were before.
    guild->flags &= ~(GUILD_FLAG_4 | GUILD_FLAG_MARKED);
    if (f.flags & 0x1)
        guild->flags |= GUILD_FLAG_4;
    if (f.flags & 0x2)
        guild->flags |= GUILD_FLAG_MARKED;
    guild->hash = GuidHash(guild->identifier);
    c.guildIndex.Add(guild, guild->hash);
    if (guild->flags & GUILD_FLAG_MARKED)
        c.markedGuildId = f.guildId;
    // Ties the guild to its alliance entry by identifier, not by id. That repairs entries whose id
    // was zeroed by GuildRecordsClear and entries whose guild now arrives under another id.
    GuildAllianceRec * entry = FindListed(c, guild->identifier);
    if (!entry && c.ownAlliance && SameIdentifier(c.ownAlliance->identifier, guild->identifier))
        entry = c.ownAlliance;
    if (entry) {
        entry->guildId = f.guildId;
        guild->flags |= GUILD_FLAG_ALLIANCE;
    }
    return guild;
}

void GuildRecordsClear () {
    GuildCliContext & c = GuildCtx();
    for (unsigned i = 0; i < c.guilds.Count(); ++i) {
        if (c.guilds[i])
            DeleteGuild(c, c.guilds[i]);
    }
    // DeleteGuild left freed pointers in the slots, so the table is emptied before anything can
    // look a guild up again.
    c.guilds.Clear();
    // Alliance entries outlive the guild records. Their id drops to 0 so that none points at a
    // missing record, and GuildUpdateRecord fills it in again when a guild with the same
    // identifier arrives.
    for (GuildAllianceRec * entry = c.alliance.Head(); entry; entry = c.alliance.Next(entry))
        entry->guildId = 0;
    if (c.ownAlliance)
        c.ownAlliance->guildId = 0;
}

//===========================================================================
// Alliance (281-283)
//===========================================================================
void GuildAllianceAdd (uint32_t guildId, const uint8_t identifier[GUILD_ID_BYTES], uint32_t role, uint32_t value) {
    GuildCliContext & c = GuildCtx();
    // The guild's record must have arrived before its alliance entry; otherwise the entry is
    // logged and dropped with no other effect.
    Guild * guild = GuildRecord(guildId);
    if (!guild) {
        LogMsg(2, "Guild: %d Rank: %d", (int)guildId, (int)role);
        return;
    }
    if (role == 2)
        GuildInvitesRemoveKind(0, true);
    // A guild has at most one listed entry, so a repeated identifier replaces the old one. Role
    // and id are copied out first because the messages follow the deletion, and the old id may
    // differ from the new one.
    if (GuildAllianceRec * old = FindListed(c, identifier)) {
        const uint32_t oldRole = old->role;
        const uint32_t oldGuild = old->guildId;
        DeleteEntry(old);
        GuildPostWord(GUILD_UI_MSG_ALLIANCE_REMOVED, oldGuild);
        if (oldRole == GUILD_ROLE_LEADER && c.ownAlliance)
            GuildPost(GUILD_UI_MSG_ALLIANCE_ENTRY, static_cast<GuildAllianceEntry *>(c.ownAlliance));
    }
    GuildAllianceRec * entry = NewEntry(guildId, value, role, identifier);
    // The leader goes to the head because GuildCliGetAllianceLeader looks only there. The
    // interface is told to drop the own entry, which a listed leader supersedes, but the record
    // itself stays in c.ownAlliance for later.
    if (role == GUILD_ROLE_LEADER) {
        if (c.ownAlliance)
            GuildPostWord(GUILD_UI_MSG_ALLIANCE_REMOVED, c.ownAlliance->guildId);
        c.alliance.LinkHead(entry);
    }
    else {
        c.alliance.LinkTail(entry);
    }
    c.allianceIndex.Add(entry, entry->hash);
    GuildPost(GUILD_UI_MSG_ALLIANCE_ENTRY, static_cast<GuildAllianceEntry *>(entry));
    guild->flags |= GUILD_FLAG_ALLIANCE;
}

void GuildAllianceRemove (const uint8_t identifier[GUILD_ID_BYTES]) {
    GuildCliContext & c = GuildCtx();
    // The flag goes even if no entry is found below, so the guild record never keeps it after a
    // removal for its identifier.
    if (Guild * guild = GuildFindByIdentifier(identifier))
        guild->flags &= ~GUILD_FLAG_ALLIANCE;
    GuildAllianceRec * entry = FindListed(c, identifier);
    if (!entry && c.ownAlliance && SameIdentifier(c.ownAlliance->identifier, identifier))
        entry = c.ownAlliance;
    if (!entry)
        return;
    if (SameIdentifier(identifier, c.playerGuildIdentifier) && c.playerGuildId) {
        // The player's guild left its alliance: the listed entries go, the own one stays.
        while (GuildAllianceRec * listed = c.alliance.Head())
            DeleteEntry(listed);
        GuildPost(GUILD_UI_MSG_ALLIANCE_CLEARED);
        if (c.ownAlliance)
            GuildPost(GUILD_UI_MSG_ALLIANCE_ENTRY, static_cast<GuildAllianceEntry *>(c.ownAlliance));
        return;
    }
    // Saved before the deletion, since both the message and the fallback below need them.
    const uint32_t role = entry->role;
    const uint32_t guildId = entry->guildId;
    if (entry == c.ownAlliance)
        c.ownAlliance = nullptr;
    DeleteEntry(entry);
    GuildPostWord(GUILD_UI_MSG_ALLIANCE_REMOVED, guildId);
    // With the listed leader gone, the own entry can count as leader again, so it is shown once
    // more. If the own entry was the one deleted, the pointer is already null and nothing is
    // posted.
    if (role == GUILD_ROLE_LEADER && c.ownAlliance)
        GuildPost(GUILD_UI_MSG_ALLIANCE_ENTRY, static_cast<GuildAllianceEntry *>(c.ownAlliance));
}

// Replaces the own entry, or just drops it for id 0. A nonzero id needs its guild record to exist
// already, because the identifier is copied from it. The entry gets the leader role, so a guild
// with no listed alliance counts as its own leader. No message is posted.
void GuildAllianceSetOwn (uint32_t guildId) {
    GuildCliContext & c = GuildCtx();
    if (c.ownAlliance) {
        DeleteEntry(c.ownAlliance);
        c.ownAlliance = nullptr;
    }
    if (!guildId)
        return;
    const Guild * guild = GuildRecord(guildId);
    ASSERT(guild);
    c.ownAlliance = NewEntry(guildId, 0, GUILD_ROLE_LEADER, guild->identifier);
}

// Drops the own entry too, unlike the case in GuildAllianceRemove where the player's guild leaves.
// One message covers all the deletions.
void GuildAllianceClear () {
    GuildCliContext & c = GuildCtx();
    while (GuildAllianceRec * entry = c.alliance.Head())
        DeleteEntry(entry);
    if (c.ownAlliance) {
        DeleteEntry(c.ownAlliance);
        c.ownAlliance = nullptr;
    }
    GuildPost(GUILD_UI_MSG_ALLIANCE_CLEARED);
}

uint32_t GuildCliGetAllianceRole (uint32_t guildId) {
    const GuildCliContext & c = GuildCtx();
    if (!guildId)
        guildId = c.playerGuildId;
    if (!guildId)
        return 0;
    // Listed entries win over the own one. If the player's guild is listed with role 2 while its
    // own entry says leader, the answer is 2. The result is 0 if neither matches.
    for (const GuildAllianceRec * entry = c.alliance.Head(); entry; entry = c.alliance.Next(entry)) {
        if (entry->guildId == guildId)
            return entry->role;
    }
    return c.ownAlliance && c.ownAlliance->guildId == guildId ? c.ownAlliance->role : 0;
}

// Searches in the same order as GuildCliGetAllianceRole. The pointer leads into the entry itself,
// so it is good only until that entry is deleted.
const uint8_t * GuildCliGetAllianceGuid (uint32_t guildId) {
    const GuildCliContext & c = GuildCtx();
    if (!guildId)
        guildId = c.playerGuildId;
    if (!guildId)
        return nullptr;
    for (const GuildAllianceRec * entry = c.alliance.Head(); entry; entry = c.alliance.Next(entry)) {
        if (entry->guildId == guildId)
            return entry->identifier;
    }
    return c.ownAlliance && c.ownAlliance->guildId == guildId ? c.ownAlliance->identifier : nullptr;
}

// Checking the head is enough because GuildAllianceAdd links leaders there. Without a listed
// leader the own entry answers, and 0 means there is neither.
uint32_t GuildCliGetAllianceLeader () {
    const GuildCliContext & c = GuildCtx();
    const GuildAllianceRec * first = c.alliance.Head();
    if (first && first->role == GUILD_ROLE_LEADER)
        return first->guildId;
    return c.ownAlliance ? c.ownAlliance->guildId : 0;
}

bool GuildCliIsAllianceLeader () {
    const GuildCliContext & c = GuildCtx();
    // The test for a nonzero guild id comes first; without it, a player with no guild would match
    // the 0 returned for "no leader".
    return c.playerGuildId && c.playerRank == GUILD_RANKS - 1 && GuildCliGetAllianceLeader() == c.playerGuildId;
}

void GuildCliGetAllianceFaction (uint32_t * faction, uint32_t * points) {
    ASSERT(faction && points);
    const GuildCliContext & c = GuildCtx();
    *faction = GUILD_FACTION_NONE;
    *points = 0;
    const GuildAllianceRec * first = c.alliance.Head();
    if (!first) {
        // The id is tested before the lookup because GuildFind would turn 0 into the player's
        // guild, and entries hold 0 after GuildRecordsClear.
        const Guild * own = c.ownAlliance && c.ownAlliance->guildId ? GuildFind(c.ownAlliance->guildId) : nullptr;
        if (own) {
            *faction = own->faction;
            *points = own->factionPoints;
        }
        return;
    }
    const Guild * leader = first->guildId ? GuildFind(first->guildId) : nullptr;
    if (!leader)
        return;
    *faction = leader->faction;
    // Adds up the points of entries with a role above 1 whose guild shares the head's faction. If
    // the head has 100 points, a second guild of that faction 50 and a third of another faction
    // 70, all with such roles, the sum is 150.
    for (const GuildAllianceRec * entry = first; entry; entry = c.alliance.Next(entry)) {
        const Guild * guild = entry->role > 1 && entry->guildId ? GuildFind(entry->guildId) : nullptr;
        if (guild && guild->faction == *faction)
            *points += guild->factionPoints;
    }
}

const GuildAllianceEntry * GuildCliNextAllianceEntry (const GuildAllianceEntry * entry) {
    const GuildCliContext & c = GuildCtx();
    // Null starts the walk. The own entry is given out only when the list is empty, and it then
    // ends the walk, because it is not linked and has no successor.
    if (!entry)
        return c.alliance.Head() ? c.alliance.Head() : c.ownAlliance;
    if (entry == c.ownAlliance)
        return nullptr;
    return c.alliance.Next(static_cast<const GuildAllianceRec *>(entry));
}

//===========================================================================
// Locations (285, 286)
//===========================================================================
void GuildLocationsClear () {
    GuildCliContext & c = GuildCtx();
    c.locations.Clear();
    MemZero(c.locationCounts, sizeof(c.locationCounts));
    c.locationsSorted = false;
}

void GuildLocationAdd (const GuildLocation & location) {
    GuildCliContext & c = GuildCtx();
    ASSERT(location.kind < GUILD_LOCATION_KINDS);
    // A finished batch stays readable until the next location arrives, which starts a new batch
    // and throws the old one away, counts included.
    if (c.locationsSorted)
        GuildLocationsClear();
    c.locations.Add(location);
    ++c.locationCounts[location.kind];
}

void GuildLocationBatchEnd (uint32_t word, uint32_t value) {
    GuildCliContext & c = GuildCtx();
    c.locationBatchWord = word;
    c.locationBatchValue = value;
    c.locationsSorted = true;
    // The stable sort keeps locations with equal keys in order of arrival, so GuildCliFindLocation
    // returns the earliest of them.
    std::stable_sort(c.locations.Ptr(), c.locations.Ptr() + c.locations.Count(),
        [] (const GuildLocation & a, const GuildLocation & b) { return a.key < b.key; });
    GuildPost(GUILD_UI_MSG_LOCATIONS);
}

const GuildLocation * GuildCliFindLocation (uint32_t key) {
    const GuildCliContext & c = GuildCtx();
    const GuildLocation * begin = c.locations.Ptr();
    const GuildLocation * end = begin + c.locations.Count();
    // The binary search relies on the order made by GuildLocationBatchEnd, so results hold only
    // once a batch is closed. lower_bound gives the first key not below the wanted one: with keys
    // 2, 5, 9 a search for 6 stops at 9, and the equality test turns that into null.
    const GuildLocation * at = std::lower_bound(begin, end, key,
        [] (const GuildLocation & location, uint32_t k) { return location.key < k; });
    return at != end && at->key == key ? at : nullptr;
}
