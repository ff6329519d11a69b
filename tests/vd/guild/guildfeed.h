// Guild server messages handed to the guild client's receive procedures as the message
// layer hands them (a record: u32 id, then one 4-byte slot per field, a string its
// units), for the tests of the guild client and of the interface that reads it.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include "net/msg/msg.h"
#include "vd/guild/guildcli.h"

namespace guildfeed {

// Runs the receive procedure of the record's message id.
inline void Feed (const void * record) {
    uint32_t id;
    memcpy(&id, record, sizeof(id));
    unsigned count;
    const MsgDef * defs = GuildCliRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i) {
        if (defs[i].cmds[0] == id) {
            EXPECT_EQ(1, defs[i].dispatch(record, nullptr));
            return;
        }
    }
    ADD_FAILURE() << "no guild message " << id;
}

inline void CopyText (wchar_t * dst, const wchar_t * src, unsigned chars) {
    for (unsigned i = 0; i + 1 < chars && src[i]; ++i)
        dst[i] = src[i];
}

struct Msg291 {
    uint32_t id = 291, guildId = 0;
    uint32_t identifier[4] = {};
    wchar_t  name[32] = {}, tag[6] = {};
    uint32_t status = 0, cape[7] = {}, faction = 0, points = 0, flags = 0;
};

struct Msg283 {
    uint32_t id = 283, guildId = 0;
    uint32_t identifier[4] = {};
    uint32_t rank = 0;
};

// The player joins guild guildId (its record sent first) at a rank.
inline void JoinGuild (uint32_t guildId, uint32_t status, const uint32_t identifier[4], const uint32_t cape[7],
    uint32_t rank = 5, const wchar_t name[] = L"Guild", const wchar_t tag[] = L"GLD") {
    Msg291 guild;
    guild.guildId = guildId;
    memcpy(guild.identifier, identifier, sizeof(guild.identifier));
    CopyText(guild.name, name, 32);
    CopyText(guild.tag, tag, 6);
    guild.status = status;
    memcpy(guild.cape, cape, sizeof(guild.cape));
    Feed(&guild);
    Msg283 join;
    join.guildId = guildId;
    memcpy(join.identifier, identifier, sizeof(join.identifier));
    join.rank = rank;
    Feed(&join);
}

} // namespace guildfeed
