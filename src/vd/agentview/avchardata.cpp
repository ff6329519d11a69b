// Character data: the presentation's record of each character's guild, professions,
// level, team colour, energy and health, kept by agent id whether or not the agent has a
// view, so that the interface can show a character out of sight.
//
// The records come from a pool and stay until AvCharShutdown: an agent that leaves and
// comes back finds its record again, and a frame's advance touches only live stat blocks.
#include <algorithm>
#include <new>
#include <vector>
#include "base/rtl/log.h"
#include "base/rtl/pool.h"
#include "vd/agentview/avlocal.h"

using IAgentView::CCharData;
using IAgentView::CCharStat;

namespace {

CPool                    s_dataPool;
std::vector<CCharData *> s_data;            // by agent id; null where never asked for

const CCharData * Find (AgentId agent) {
    return AvCharDataFind(agent);
}

// One (fraction, rate) pair of a stat block moved from maximum n to m (both non-zero).
void RescalePair (float * fraction, float * rate, uint32_t n, uint32_t m) {
    const float points = (float)n * *fraction;
    float change = (float)m - (float)n;
    if (change > 0)
        change = std::min(change, (float)m - points);
    *fraction = (points + change) / (float)m;
    *rate = *rate * (float)n / (float)m;
}

} // namespace

//===========================================================================
// Arithmetic of the stat blocks
//===========================================================================
float AvCharClampedChange (float a, float b, float * made) {
    float d = a + b;
    if (d > 1)
        d = 1;
    else if (d < std::min(0.0f, a))
        d = a > 0 ? 0 : a;
    if (made)
        *made = d - a;
    return d;
}

void AvCharStatAdvance (CCharStat * stat, float seconds) {
    if (stat->localRate != 0)
        stat->localFraction = AvCharClampedChange(stat->localFraction, stat->localRate * seconds, nullptr);
    if (stat->serverRate != 0)
        stat->serverFraction = AvCharClampedChange(stat->serverFraction, stat->serverRate * seconds, nullptr);
}

float AvCharStatShown (const CCharStat & stat) {
    return std::min(1.0f, std::max(0.0f, std::min(stat.serverFraction, stat.localFraction)));
}

float AvCharStatChange (CCharStat * stat, float amount) {
    float made;
    stat->localFraction = AvCharClampedChange(std::min(stat->serverFraction, stat->localFraction), amount, &made);
    return made;
}

void AvCharStatRescale (CCharStat * stat, uint32_t maximum) {
    if (!maximum) {
        *stat = CCharStat();
        return;
    }
    if (stat->maximum) {
        RescalePair(&stat->serverFraction, &stat->serverRate, stat->maximum, maximum);
        RescalePair(&stat->localFraction, &stat->localRate, stat->maximum, maximum);
    }
    stat->maximum = maximum;
}

uint32_t AvCharStatusApply (CCharData * data, uint32_t status) {
    const uint32_t old = data->status;
    data->status = status;
    if ((status & AV_CHAR_STATUS_DEAD) && !(old & AV_CHAR_STATUS_DEAD)) {
        for (CCharStat & stat : data->stats) {
            stat.localFraction = 0;
            stat.localRate = 0;
        }
    }
    return old;
}

//===========================================================================
// The records
//===========================================================================
CCharData * AvCharDataFind (AgentId agent) {
    return agent < s_data.size() ? s_data[agent] : nullptr;
}

CCharData * AvCharDataGet (AgentId agent) {
    if (agent >= AGENT_MAX_ID) {
        LogMsg(2, "Agent views: character data of agent %u past the agent ids; dropped", agent);
        return nullptr;
    }
    if (agent >= s_data.size())
        s_data.resize(agent + 1, nullptr);
    if (!s_data[agent])
        s_data[agent] = new (s_dataPool.Alloc(sizeof(CCharData), "IAgentView::CCharData")) CCharData;
    return s_data[agent];
}

void AvCharDataDestroyAll () {
    // The records hold no resources: the pool's chunks go whole.
    s_data.clear();
    s_data.shrink_to_fit();
    s_dataPool.Destroy();
}

void AvCharDataAdvanceAll (float seconds) {
    for (CCharData * data : s_data) {
        if (!data)
            continue;
        for (CCharStat & stat : data->stats)
            AvCharStatAdvance(&stat, seconds);
    }
}

void AvCharDataReset (AgentId agent) {
    CCharData * data = AvCharDataGet(agent);
    if (!data)
        return;
    const uint8_t pose = data->weaponPose;
    *data = CCharData();
    data->weaponPose = pose;
}

uint32_t AvCharDataGetStat (AgentId agent, uint32_t stat, AvStatRecord * out) {
    const CCharData * data = Find(agent);
    if (!data || stat >= AV_CHAR_STATS) {
        *out = { 1, 0, 0, 0, 0 };
        return 0;
    }
    const CCharStat & block = data->stats[stat];
    const bool dead = (data->status & AV_CHAR_STATUS_DEAD) != 0;
    out->shown = dead ? 0 : AvCharStatShown(block);
    out->maximum = block.maximum;
    out->localRate = dead ? 0 : block.localRate;
    out->serverFraction = std::max(0.0f, block.serverFraction);
    out->status = data->status;
    return data->status;
}

uint32_t AvCharDataGetLevel (AgentId agent) {
    const CCharData * data = Find(agent);
    return data ? data->level : AV_LEVEL_UNKNOWN;
}

uint32_t AvCharDataGetProfession (AgentId agent, uint32_t which) {
    const CCharData * data = Find(agent);
    if (!data)
        return 0;
    return which ? data->secondary : data->primary;
}

uint32_t AvCharDataGetStatus (AgentId agent) {
    const CCharData * data = Find(agent);
    return data ? data->status : 0;
}

bool AvCharDataIsKnown (AgentId agent) {
    const CCharData * data = Find(agent);
    return data && data->level != AV_LEVEL_UNKNOWN;
}
