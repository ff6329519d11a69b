// Campaign masks of the mission client (see missioncli.h): derived from the account's
// access and content words at the first query after a reset, replaced whole by the game
// server's message 385.
#include "base/rtl/err.h"
#include "engine/frame/frame.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/net/cli/netcli.h"

namespace {

// Per campaign 1..5 and mask, the access and content bits that open it; only the bits
// of the two filters count.
const uint64_t ACCESS_FILTER  = 0x000007000070003Full;
const uint64_t CONTENT_FILTER = 0x0000000300060000ull;
const unsigned CAMPAIGNS      = 5;
const uint32_t STALE          = 0xFFFFFFFF;

unsigned s_campaignResets;

constexpr uint64_t Bit (unsigned bit) {
    return 1ull << bit;
}
struct MaskRule {
    uint64_t access, content;
};
const MaskRule s_maskRules[CAMPAIGNS][MISSION_CAMPAIGN_MASKS] = {
    { { Bit(0), 0 },  { Bit(0) | Bit(3), 0 },   { Bit(20), 0 }, { Bit(40), 0 } },            // campaign 1
    { { Bit(1), 0 },  { Bit(1) | Bit(4), 0 },   { Bit(21), 0 }, { Bit(41), 0 } },            // campaign 2
    { { Bit(2), 0 },  { Bit(2) | Bit(5), 0 },   { Bit(22), 0 }, { Bit(42), 0 } },            // campaign 3
    { { 0, Bit(17) }, { 0, Bit(17) | Bit(32) }, { 0, Bit(18) }, { 0, Bit(18) } },            // campaign 4
    { { 0, Bit(33) }, { 0, Bit(33) },           { 0, 0 },       { 0, 0 } },                  // campaign 5
};

MissionCliMasksTrace s_trace;

// The context's masks: stale until the first query, and kept over the mission client's
// reset: only MissionCliResetCampaignMasks makes them stale again.
uint32_t * Masks () {
    return MissionCliGetContext()->campaignMasks;
}

uint32_t Mask (unsigned which) {
    uint32_t * masks = Masks();
    if (masks[which] == STALE)
        MissionCliCalcCampaignMasks(NetCliGetAccountContent(1), NetCliGetAccountAccess(1), masks);
    return masks[which];
}


// Server message 385 {u8 owned, u8 PvP, u8 extra, u8 fourth}: the server's masks stand
// as sent, without the bit-0 rule.
struct MasksMsg {
    uint32_t id;
    uint32_t masks[MISSION_CAMPAIGN_MASKS];
};

} // namespace

int MissionCliRecvCampaignMasks (const void * msg, void *) {
    const MasksMsg & masks = *(const MasksMsg *)msg;
    for (unsigned i = 0; i < MISSION_CAMPAIGN_MASKS; ++i)
        Masks()[i] = masks.masks[i];
    if (s_trace)
        s_trace();
    FrameBroadcastMsg(UI_MSG_CAMPAIGN_MASKS_CHANGED, nullptr, nullptr);
    return 1;
}

void MissionCliCalcCampaignMasks (uint64_t content, uint64_t access, uint32_t masks[MISSION_CAMPAIGN_MASKS]) {
    ASSERT(masks);
    for (unsigned m = 0; m < MISSION_CAMPAIGN_MASKS; ++m) {
        masks[m] = 0;
        for (unsigned c = 0; c < CAMPAIGNS; ++c) {
            const MaskRule & rule = s_maskRules[c][m];
            if ((access & rule.access & ACCESS_FILTER) || (content & rule.content & CONTENT_FILTER))
                masks[m] |= 1u << (c + 1);
        }
        if (masks[m])
            masks[m] |= 1;
    }
}

void MissionCliResetCampaignMasks () {
    ++s_campaignResets;
    uint32_t * masks = Masks();
    for (unsigned i = 0; i < MISSION_CAMPAIGN_MASKS; ++i)
        masks[i] = STALE;
}

#if defined(VD_TEST_BUILD)
unsigned MissionCliGetCampaignResetsForTests () {
    return s_campaignResets;
}
#endif

// The owned mask decides whether the masks are stale: the extra mask is derived with it.
uint32_t MissionCliGetCampaignMask () {
    const uint32_t owned = Mask(MISSION_CAMPAIGN_OWNED);
    return owned | Masks()[MISSION_CAMPAIGN_EXTRA];
}

uint32_t MissionCliGetOwnedCampaignMask () {
    return Mask(MISSION_CAMPAIGN_OWNED);
}

uint32_t MissionCliGetPvpCampaignMask () {
    return Mask(MISSION_CAMPAIGN_PVP);
}

void MissionCliSetMasksTrace (MissionCliMasksTrace trace) {
    s_trace = trace;
}
