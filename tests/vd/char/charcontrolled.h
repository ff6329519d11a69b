// What the tests of the controlled character and of its skills share: the player the
// client plays, its character's agent and class, its team, and what the character client
// sent and posted, as words. Header only.
#pragma once
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>
#include "engine/agent/agent.h"
#include "vd/char/charlocal.h"

namespace charcontrolled {

const uint32_t TEAM     = 0x7465616D;   // 'team'
const uint32_t PLAYER   = 5;
const AgentId  ME       = 10;
const uint32_t ME_CLASS = CHAR_CLASS_PLAYER_BASE + PLAYER;

typedef std::vector<uint32_t> Words;

inline std::vector<Words> s_sent;                           // client records as words
inline std::vector<std::pair<uint32_t, Words>> s_posts;     // interface messages and payload words

// The send trace (CharMsgSetSendTrace): each record into s_sent.
inline void OnSend (const void * record, unsigned bytes) {
    Words words(bytes / 4);
    memcpy(words.data(), record, words.size() * 4);
    s_sent.push_back(words);
}

} // namespace charcontrolled
