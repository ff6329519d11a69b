// The agent views' benchmarks' world: a driver that takes every queue and draws nothing,
// an empty map seen whole, engine agents of a definition of their own created through
// the agent layer's message 33 handler, and a camera at eye looking at target.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "engine/agent/agent.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "net/msg/msg.h"

namespace benchagents {

const uint32_t AGENT_DEF = 6;

inline uint32_t TakeEverything (uint32_t, uint32_t, const void *) {
    return 0;
}

inline void NoNotify (const AgentNotification *) {
}

inline void Factory (AgentId, uint32_t, uint32_t, AgentNotifyFunc * notify, void ** object, float[3], uint32_t[3]) {
    *notify = NoNotify;
    *object = nullptr;
}

inline uint32_t Bits (float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// An agent walking at (x, y) with velocity (vx, vy).
inline void CreateAgent (AgentId agent, float x, float y, float vx, float vy) {
    const uint32_t record[] = { 33, agent, 0, AGENT_DEF, 0, Bits(x), Bits(y), 0, Bits(1), Bits(0), 1,
        Bits(200), Bits(1), Bits(10), 0, Bits(0), 0, 0, 0, 0, Bits(vx), Bits(vy), Bits(x + 100 * vx),
        Bits(y + 100 * vy), 0, 0, Bits(0), Bits(0), 0 };
    unsigned maxBytes = 0;
    MsgChannel * channel = MsgChannelAcquire(0, nullptr, &maxBytes);
    const MsgDef * def = MsgChannelGetRecvDef(channel, 33);
    def->dispatch(record, nullptr);
    MsgChannelRelease(channel);
}

// The device and the map, the agents' definition and the camera; null (printed) when the
// device or the map cannot be made.
inline HGrDevice CreateWorld (const MathVec3 & eye, const MathVec3 & target) {
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, TakeEverything);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device || !MapLoad(L"(null)", nullptr, nullptr)) {
        printf("no device or map\n");
        return nullptr;
    }
    AgentMsgRegister();
    AgentDefineClass(AGENT_DEF, Factory);
    float rect[4];
    MapGetRect(rect);
    AgentSetWorldRect(rect);
    MapVisSetAllVisible();
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5707963f, 48000, 1, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, { 0, 0, -1 });
    return device;
}

} // namespace benchagents
