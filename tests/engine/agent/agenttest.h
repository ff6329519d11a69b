// Shared by the agent tests: a property context of the test's own (so every test starts
// with empty worlds), a class factory that records the notifications, and the server's
// messages built as the message layer hands them to the registered handlers.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "base/rtl/prop.h"
#include "engine/agent/agentlocal.h"
#include "net/msg/msg.h"

namespace agenttest {

struct Seen {
    uint32_t code;
    AgentId  agent;
    AgentId  other;
    uint32_t value;
    uint32_t time;          // the predicted clock when delivered
};

inline std::vector<Seen> & Notes () {
    static std::vector<Seen> s_notes;
    return s_notes;
}

inline void RecordNote (const AgentNotification * n) {
    Notes().push_back({ n->code, n->agent, n->otherAgent, n->value, AgentGetTime() });
}

inline void Factory (AgentId agent, uint32_t, uint32_t, AgentNotifyFunc * notify, void ** object, float[3],
    uint32_t[3]) {
    *notify = RecordNote;
    *object = (void *)(uintptr_t)(0x1000 + agent);
}

inline uint32_t Bits (float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// Hands one record to the channel-0 handler registered for its id.
inline int Dispatch (const std::vector<uint32_t> & record) {
    unsigned maxBytes = 0;
    MsgChannel * channel = MsgChannelAcquire(0, nullptr, &maxBytes);
    EXPECT_NE(nullptr, channel);
    const MsgDef * def = MsgChannelGetRecvDef(channel, record[0]);
    EXPECT_NE(nullptr, def);
    const int result = def ? def->dispatch(record.data(), nullptr) : 0;
    MsgChannelRelease(channel);
    return result;
}

// Message 33 with the fields a test usually leaves alone.
struct Create {
    AgentId  agent = 1;
    uint32_t dataWord = 0, agentDef = 1, flags = AGENT_FLAG_SOLID;
    float    x = 0, y = 0;
    uint32_t plane = 0;
    float    dirX = 1, dirY = 0;
    uint32_t facing = 1;
    float    maxSpeed = 200, moveSpeed = 1, radius = 10;
    uint32_t team = 0;
    float    teamRadius = 0;
    uint32_t stop = 0, rotationEnd = 0, reference = 0, detours = 0;
    float    vx = 0, vy = 0, tx = 0, ty = 0;
    uint32_t targetPlane = 0, targetAgent = 0;
    float    sx = 0, sy = 0;
    uint32_t segmentPlane = 0;

    std::vector<uint32_t> Record () const {
        return { 33, agent, dataWord, agentDef, flags, Bits(x), Bits(y), plane, Bits(dirX), Bits(dirY), facing,
            Bits(maxSpeed), Bits(moveSpeed), Bits(radius), team, Bits(teamRadius), stop, rotationEnd, reference,
            detours, Bits(vx), Bits(vy), Bits(tx), Bits(ty), targetPlane, targetAgent, Bits(sx), Bits(sy),
            segmentPlane };
    }
};

inline int Send (const Create & c) { return Dispatch(c.Record()); }
inline void Time (uint32_t ms) { Dispatch({ 31, ms }); }
inline void Move (AgentId agent, float x, float y, uint32_t plane = 0) {
    Dispatch({ 42, agent, Bits(x), Bits(y), plane, plane });
}

// Both worlds in a context of the test's own, over a 6144-unit map from the origin.
class CAgentTest : public ::testing::Test {
protected:
    void SetUp () override {
        m_context = PropContextCreate(0);
        m_previous = PropContextGet();
        PropContextSet(m_context);
        Notes().clear();
        AgentDefineClass(1, Factory);
        AgentDefineClass(2, Factory);
        const float rect[4] = { 0, 0, 6144, 6144 };
        AgentSetWorldRect(rect);
    }
    void TearDown () override {
        PropContextSet(m_previous);
        PropContextDestroy(m_context);
    }

    AgentContext * Context () { return AgentGetContext(); }
    // A tick of predicted time at the plain rate: no silence and no lag to govern.
    void Run (uint32_t ms) {
        Context()->silence = 0;
        Context()->lag = 0;
        AgentUpdate(ms);
    }
    CAgent * Sync (AgentId id) { return AgentFind(Context(), WORLD_SYNC, id); }
    CAgent * Async (AgentId id) { return AgentFind(Context(), WORLD_ASYNC, id); }
    MapPoint Position (AgentId id) {
        MapPoint p;
        AgentGetPosition(&p, id);
        return p;
    }
    // Codes of the notifications seen since the last call.
    std::vector<uint32_t> TakeCodes () {
        std::vector<uint32_t> codes;
        for (const Seen & s : Notes())
            codes.push_back(s.code);
        Notes().clear();
        return codes;
    }
    // Every id has both copies or none.
    void ExpectPaired () {
        for (AgentId id = 0; id < AGENT_MAX_ID + 2; ++id)
            ASSERT_EQ(Sync(id) != nullptr, Async(id) != nullptr) << "agent " << id;
    }

    PropContext * m_context = nullptr;
    PropContext * m_previous = nullptr;
};

} // namespace agenttest
