// The global UI messages of the game view: the families' tables of handlers
// (gmviewmsg<family>.cpp), which messages are subscribed when, and the helpers the
// handlers share. Most records come from the game-state clients and carry what the
// servers sent; every code, agent, item, hero and mode read from them is checked by its
// handler, and a value the view cannot use is logged and the message dropped.
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/game/gmviewmsglocal.h"
#if defined(VD_TEST_BUILD)
#include <algorithm>
#include <vector>
#endif

namespace {

// Looked up in this order; an id belongs to one family only (the tests hold them to it).
const GmViewMsgFamily * const s_families[] = {
    &GM_VIEW_FAMILY_AGENT,
    &GM_VIEW_FAMILY_CAM,
    &GM_VIEW_FAMILY_CHAT,
    &GM_VIEW_FAMILY_HERO,
    &GM_VIEW_FAMILY_INV,
    &GM_VIEW_FAMILY_TRADE,
    &GM_VIEW_FAMILY_PARTY,
    &GM_VIEW_FAMILY_MISSION,
    &GM_VIEW_FAMILY_PREF,
    &GM_VIEW_FAMILY_TEMPLATES,
};

const GmViewMsgRow * FindRow (uint32_t msgId) {
    for (const GmViewMsgFamily * family : s_families)
        for (unsigned i = 0; i < family->count; ++i)
            if (family->rows[i].msgId == msgId)
                return &family->rows[i];
    return nullptr;
}

// Messages taken only in some states (see GmViewSubscribe).
bool IsConditional (uint32_t msgId) {
    return msgId == PARTY_UI_MSG_JOINED || msgId == PARTY_UI_MSG_BIT8 || msgId == CHAR_UI_MSG_SPEECH_BUBBLE
        || (msgId >= AV_UI_MSG_SKILL_CANCELED && msgId <= AV_UI_MSG_SKILL_STARTED);
}

} // namespace

//===========================================================================
// Helpers of the handlers
//===========================================================================
bool GmViewMsgMapKnown () {
    return MissionCliGetMapId() < MISSIONS;
}

uint32_t GmViewMsgMapFlags () {
    return GmViewMsgMapKnown() ? MissionCliGetMapFlags() : 0;
}

bool GmViewMsgIsGameMap () {
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME;
}

bool GmViewMsgIsOutpost () {
    return MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
}

void GmViewMsgSetFlag (uint32_t flag, bool on) {
    GmViewState & state = GmViewGetState();
    if (on)
        state.flags |= flag;
    else
        state.flags &= ~flag;
}

const wchar_t * GmViewMsgCoded (const wchar_t text[], const char what[]) {
    if (!text || !text[0])
        return nullptr;
    if (TextValidateCoded(text))
        return text;
    LogMsg(2, "Game view: %s dropped: invalid coded string received from server", what);
    return nullptr;
}

void GmViewMsgDestroyChild (FrameId view, uint32_t childCode) {
    if (const FrameId child = FrameGetChild(view, childCode))
        FrameDestroy(child);
}

//===========================================================================
// The view's side
//===========================================================================
void GmViewSubscribe (FrameId view) {
    for (const GmViewMsgFamily * family : s_families)
        for (unsigned i = 0; i < family->count; ++i)
            if (!IsConditional(family->rows[i].msgId))
                FrameSubscribeMsg(view, family->rows[i].msgId);
    FrameSubscribeMsg(view, GmViewIsObserving() ? PARTY_UI_MSG_BIT8 : PARTY_UI_MSG_JOINED);
    if (!CinematicIsRunning())
        FrameSubscribeMsg(view, CHAR_UI_MSG_SPEECH_BUBBLE);
}

void GmViewSetSkillEventLog (FrameId view, bool on) {
    for (uint32_t msg = AV_UI_MSG_SKILL_CANCELED; msg <= AV_UI_MSG_SKILL_STARTED; ++msg) {
        if (on)
            FrameSubscribeMsg(view, msg);
        else
            FrameUnsubscribeMsg(view, msg);
    }
}

#if defined(VD_TEST_BUILD)
unsigned GmViewGetHandledMsgsForTests (const uint32_t ** msgIds) {
    static std::vector<uint32_t> s_ids;
    s_ids.clear();
    for (const GmViewMsgFamily * family : s_families)
        for (unsigned i = 0; i < family->count; ++i)
            s_ids.push_back(family->rows[i].msgId);
    std::sort(s_ids.begin(), s_ids.end());
    *msgIds = s_ids.data();
    return (unsigned)s_ids.size();
}
#endif

bool GmViewOnUiMsg (FrameId view, uint32_t msgId, void * data, void * result) {
    const GmViewMsgRow * row = FindRow(msgId);
    if (!row)
        return false;
    row->handler(view, msgId, data, result);
    return true;
}
