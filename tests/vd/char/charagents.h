// Shared by the tests of the players, character agents and agent values: a property
// context of the test's own over a 6144-unit world, character agents made by the agent
// layer's message 33, server messages fed through the real message layer, and what the
// character client told the agent views and the interface (Posts).
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "charfeed.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/agent/agenttest.h"
#include "engine/map/map.h"
#include "support/loglines.h"
#include "vd/agentview/agentview.h"
#include "vd/agentview/avcalls.h"
#include "vd/char/charlocal.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"

namespace charagents {

struct Post {
    uint32_t              msgId;
    std::vector<uint32_t> words;    // the payload's first words, as the test reads them
};

inline std::vector<Post> & Posts () {
    static std::vector<Post> s_posts;
    return s_posts;
}

// The payload words the tests read of each message the character client posts.
inline void RecordPost (uint32_t msgId, const void * data) {
    Post post = { msgId, {} };
    const uint32_t * words = (const uint32_t *)data;
    switch (msgId) {
        case UI_MSG_CHAR_AGENT_LISTED:
        case UI_MSG_CHAR_AGENT_FORGOTTEN:
        case UI_MSG_CHAR_AGENT_NAMED:
            post.words = { words[0] };
            break;
        case UI_MSG_CHAR_PLAYER_TITLE:
        case UI_MSG_CHAR_VALUE_48:
            post.words = { words[0], words[1] };
            break;
        case UI_MSG_CHAR_REINTRODUCED:
            post.words = { (uint32_t)(uintptr_t)data };
            break;
        default:
            break;
    }
    Posts().push_back(post);
}

// The client loads its preferences before any game connection: streams that may carry
// the preference messages (182, 224) need them. Once per process (a load takes a while).
inline void LoadPrefsOnce () {
    static bool s_loaded;
    if (!s_loaded)
        PrefLoad();
    s_loaded = true;
}

using agenttest::Bits;
using charfeed::Num;
using charfeed::Text;

class CCharAgentsTest : public ::testing::Test {
protected:
    void SetUp () override {
        m_feed.reset(new charfeed::CFeed);
        // The game's context is an interactive one: the views build textured models.
        LoadPrefsOnce();
        m_previous = PropContextGet();
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        // A game's context always has its clock; handlers reached by the fuzz read it.
        TimeSetContext(TIME_EPOCH_2001, 1000);
        const float rect[4] = { 0, 0, 6144, 6144 };
        AgentSetWorldRect(rect);
        // The views play what the server says on a map, as in the game: an empty one.
        ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
        AgentSetWorldRect(rect);
        AvCallsReset();
        AvCreate();
        // Selection is the process's: a realm test before these may have left it suspended
        // (a scene the server began on its game thread). Each test starts with it on, as a
        // new game does, so that the check below names the test that leaves it off.
        while (!AvIsSelectionEnabled())
            AvEnableSelection();
        PartyCliReset();
        Posts().clear();
        CharCliSetUiTrace(RecordPost);
    }
    void TearDown () override {
        CharCliSetUiTrace(nullptr);
        // A scene the messages began ends as the map's change ends it: else its hold on
        // selection outlives the views and the next test cannot target.
        CinematicReset();
        EXPECT_TRUE(AvIsSelectionEnabled()) << "the test leaves selection switched off";
        AvDestroy();                // the agents go with the views
        MapUnload();
        PropContextSet(m_previous);
        PropContextDestroy(m_context);
        AvCallsReset();
        PartyCliReset();
        MissionCliGameReset();
        m_feed.reset();
        if (m_rowsOwned)
            NetCliGameUnregister();
    }

    // Every game module's rows on channel 0 (the game's parties and the connection's own
    // rows among them) for the rest of the test: a realm test's client stop takes them
    // away, and a feed puts back only the character's. The connection's frame-rate row is
    // the probe: only the whole registration puts it there. The feed is made anew on them.
    void RegisterGameRows () {
        m_feed.reset();
        m_rowsOwned = charfeed::RegisterGameRows();
        m_feed.reset(new charfeed::CFeed);
    }

    CharCliContext * Ctx () { return CharCliGetContext(); }
    // The receive call's result: 1 when the layer kept the connection.
    int Msg (uint32_t id, const std::vector<charfeed::Value> & values) {
        return m_feed->Feed(charfeed::Encode(id, values));
    }
    // A character agent of the class word at (100, 100) with a team token.
    CharCliCharacter * MakeChar (AgentId agent, uint32_t classWord, uint32_t team = 0) {
        agenttest::Create c;
        c.agent = agent;
        c.dataWord = classWord;
        c.team = team;
        c.x = c.y = 100;
        agenttest::Send(c);
        TakeCalls();            // the object's own view creation
        return CharCliCharacterFind(agent);
    }
    std::vector<AvCall> Calls () {
        unsigned count;
        const AvCall * calls = AvCallsGet(&count);
        return std::vector<AvCall>(calls, calls + count);
    }
    // The calls since the last take; the views stay.
    std::vector<AvCall> TakeCalls () {
        std::vector<AvCall> calls = Calls();
        calls.erase(calls.begin(), calls.begin() + std::min(m_taken, calls.size()));
        m_taken += calls.size();
        return calls;
    }

    PropContext *     m_previous = nullptr;
    PropContext *     m_context = nullptr;
    std::unique_ptr<charfeed::CFeed> m_feed;
    bool              m_rowsOwned = false;
    CLogLines         m_log;
    size_t            m_taken = 0;
};

} // namespace charagents
