// The agent status control and its ready dot (see gmagentstatus.h).
#include "vd/ui/game/gmagentstatus.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlprogress.h"
#include "vd/ui/game/gmagentlabel.h"
#include "vd/ui/game/gmagentstatusdot.h"
#include "vd/ui/game/gmcoreaction.h"
#include "vd/ui/game/gmsocial.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uimsg.h"

namespace {

// State bits.
const uint32_t STATE_DEAD       = 0x01;
const uint32_t STATE_INACTIVE   = 0x02;
// This bit and STATE_SELECTED are also sent to the bars as overlay switches, see Highlights.
const uint32_t STATE_OVER       = 0x04;
const uint32_t STATE_ABSENT     = 0x08;
const uint32_t STATE_SELECTED   = 0x10;

const uint32_t MOUSE_FLAGS      = 0x11;
const uint32_t CHILD_STYLES     = 0x100;
const uint32_t BAR_STYLES       = 0x8100;
const uint32_t BAR_STYLE_LARGE  = 0x10000;
const uint32_t BAR_STYLE_ALT    = 0x20000;
const uintptr_t LABEL_TEXT_FLAGS = 0x10;
const uint32_t NOTIFY_CLICKED   = 6;
const uint32_t TEXT_STAT_NUMBER = 4;
// A bit of the agent view's status word, not of m_state. STATE_SELECTED has the same value, so the
// two words must not be mixed up.
const uint32_t STATUS_DEAD      = 0x10;
const uint32_t CALLOUT_DEAD     = 0;
const uint32_t CALLOUT_ENERGY   = 1;
const uint32_t CALLOUT_HEALTH   = 5;
const uint32_t READY_KIND       = 0;

// Bar skins and team colours of the stat bar.
const uint32_t SKIN_DEAD_HEALTH = 0;
const uint32_t SKIN_HEALTH_1    = 1;
const uint32_t SKIN_INACTIVE    = 2;
const uint32_t SKIN_ENERGY      = 3;
const uint32_t SKIN_HEALTH      = 5;
const uint32_t SKIN_HEALTH_7    = 7;
const uint32_t SKIN_EMPTY       = 8;
const uint32_t SKIN_RESET       = 9;
// OVERLAY values go with the team colour message and SKIN values with the stat skin message. Their
// numbers overlap: 8 is OVERLAY_NONE in one and SKIN_EMPTY in the other.
const uint32_t OVERLAY_NONE     = 8;
const uint32_t OVERLAY_NO_TEAM  = 7;

// Placements.
const uint32_t PLACE_LEFT_MIDDLE = 0x86;
const uint32_t PLACE_RIGHT_MIDDLE = 0x8A;
const uint32_t PLACE_LOWER_STRIP = 0x121;
const uint32_t PLACE_FILL       = 0x60;
const uint32_t PLACE_LEFT       = 6;
const uint32_t PLACE_CENTER     = 2;
// Height of the energy bar when both bars exist. OnLayout cuts it off and OnMeasure adds it, so
// both must use the same value.
const float    ENERGY_STRIP     = 12;
const float    HEIGHT           = 22;

const uint32_t READY_IMAGE      = 1;
// The ready marks: four 32 x 32 images of art 128 x 32.
UiArtClassImageList s_imageList({ 301080, GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, { 128, 32 }, 4 });

// A stat as the bars draw it: clamped to 0..1, whatever a server sent.
float Clamped (float fraction) {
    // A value that is not finite counts as 0, so positive infinity empties a bar, where the clamp
    // alone would fill it. 1.5 gives 1 and -0.2 gives 0.
    return std::isfinite(fraction) ? std::min(1.0f, std::max(0.0f, fraction)) : 0.0f;
}

// Shows one agent through optional children: bars, label, dots and action button. SetAgent is the
// single place where the agent changes, and it rebuilds m_state and passes the agent on to the
// children. After that, broadcasts keep the state bits and the label colour current, while the
// bars are read anew on each frame tick. The styles decide which children exist, so most code
// looks a child up and skips it when absent.
class CGmAgentStatus : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnEnable (void * data) override;
    void     OnButtonDown (void * data) override;
    void     OnMouseOver (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;
    // Polling makes the bars follow the stats without a message for each change. OnCreate
    // subscribes to the tick just when a bar was asked for.
    void     OnFrameTick (void *) override { RefreshBars(); }

private:
    uint32_t Styles () const { return FrameTestStyles(m_frameId, 0xFFFFFFFF); }
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The view is validated before its type is asked, because m_agent is kept after the agent's
    // view has gone.
    bool     IsChar () const { return m_agent && AvValidate(m_agent) && AvGetType(m_agent) == AV_TYPE_CHAR; }
    void     SetAgent (uint32_t agent, uint32_t player);
    void     OnTarget (uint32_t target);
    void     SetState (uint32_t bit, bool on);
    void     Highlights ();
    void     LabelColor ();
    void     RefreshBars () { RefreshEnergy(); RefreshHealth(); }
    void     RefreshEnergy ();
    void     RefreshHealth ();
    void     Fill (FrameId bar, const AvStatRecord & stat, uint32_t skin, uint32_t overlay, float divisor,
                 float minimum, float scale);
    void     Blank (FrameId bar, uint32_t skin);

    // The agent shown, 0 for none. It may name an agent that has no view at present.
    uint32_t m_agent = 0;
    // Nonzero when set by player. Clicks then select the player instead of the agent, and the
    // ready broadcasts are matched against it.
    uint32_t m_player = 0;
    // The STATE bits. SetAgent starts them afresh, so no bit of the previous agent survives.
    uint32_t m_state = 0;
};

// Both bars get the same range, AGENT_STATUS_BAR_UNITS, which Fill and Blank rely on when they
// send positions. Layer -1 keeps the bar behind the label and dots.
FrameId CreateBar (FrameId parent, uint32_t code, uint32_t styles) {
    uint32_t barStyles = BAR_STYLES;
    if (styles & AGENT_STATUS_STYLE_LARGE)
        barStyles |= BAR_STYLE_LARGE;
    if (styles & AGENT_STATUS_STYLE_ALT_LOOK)
        barStyles |= BAR_STYLE_ALT;
    const FrameId bar = FrameCreate(parent, barStyles, code, UiCtlProgressProc, nullptr, nullptr);
    FrameSetLayer(bar, -1);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)AGENT_STATUS_BAR_UNITS, nullptr);
    return bar;
}

// Builds the children from the styles, then sets the agent. The order matters: SetAgent finds the
// children by code and would pass the agent to none of them if it ran first.
void CGmAgentStatus::OnCreate (void * data) {
    const uint32_t styles = Styles();
    if (styles & AGENT_STATUS_STYLE_ACTION_BUTTON)
        FrameCreate(m_frameId, CHILD_STYLES, AGENT_STATUS_CHILD_ACTION, GmCoreActionProc, nullptr, nullptr);
    if (styles & AGENT_STATUS_STYLE_SHOW_ENERGY)
        CreateBar(m_frameId, AGENT_STATUS_CHILD_ENERGY, styles);
    if (styles & AGENT_STATUS_STYLE_SHOW_HEALTH)
        CreateBar(m_frameId, AGENT_STATUS_CHILD_HEALTH, styles);
    // A control with numbers has neither dot nor label; its text is drawn by the bars.
    if (!(styles & AGENT_STATUS_STYLE_NUMBERS)) {
        if (!(styles & AGENT_STATUS_STYLE_NO_DOT))
            FrameCreate(m_frameId, CHILD_STYLES, AGENT_STATUS_CHILD_DOT, GmAgentStatusDotProc, nullptr, nullptr);
        uint32_t labelStyles = CHILD_STYLES;
        if (styles & AGENT_STATUS_STYLE_NO_DOT)
            labelStyles |= AGENT_LABEL_STYLE_NO_LEVEL;
        if (styles & AGENT_STATUS_STYLE_ALT_LOOK)
            labelStyles |= AGENT_LABEL_STYLE_DIM;
        // Lets the label treat an agent without a view as a character, in step with the full
        // health bar such an agent gets in RefreshHealth.
        if (styles & AGENT_STATUS_STYLE_FULL_WHEN_EMPTY)
            labelStyles |= AGENT_LABEL_STYLE_ANY_PROFESSIONS;
        const FrameId label = FrameCreate(m_frameId, labelStyles, AGENT_STATUS_CHILD_LABEL, GmAgentLabelProc, nullptr, nullptr);
        FrameSendMsg(label, AGENT_LABEL_MSG_SET_TEXT_FLAGS, (void *)LABEL_TEXT_FLAGS, nullptr);
    }
    // The creation data, when given, points to a word holding the agent id; without it the control
    // starts empty.
    SetAgent(data ? (uint32_t)(uintptr_t)*(void * const *)data : 0, 0);
    if (styles & (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH))
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    for (uint32_t msg : { AV_UI_MSG_VIEW_CREATED, AV_UI_MSG_VIEW_DESTROYED, AV_UI_MSG_STATUS, AV_UI_MSG_TARGETS })
        FrameSubscribeMsg(m_frameId, msg);
}

// Switches to an agent, or to a player and that player's agent. The state is computed first, then
// shown on the highlights and label colour, then the children are told. Setting the same agent
// again runs all of this except the reset of the bars' colour and skin.
void CGmAgentStatus::SetAgent (uint32_t agent, uint32_t player) {
    const uint32_t styles = Styles();
    if (agent != m_agent)
        for (uint32_t code : { AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY })
            if (const FrameId bar = Child(code)) {
                FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_TEAM_COLOR, (void *)(uintptr_t)OVERLAY_NONE, nullptr);
                FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_STAT_SKIN, (void *)(uintptr_t)SKIN_RESET, nullptr);
            }
    m_agent = agent;
    m_player = player;
    // This also ends the inactive state. The rest of the method matches it: the label drops its
    // freeze on the set message, the dot is shown and the mouse flags are restored.
    m_state = 0;
    if (AvIsChar(agent) && (AvGetCharFlags(agent) & STATUS_DEAD))
        m_state |= STATE_DEAD;
    if (agent && agent == AvGetManualTarget())
        m_state |= STATE_SELECTED;
    // The pointer is asked for its position since the bit was just cleared and a pointer already
    // resting here need not enter again.
    if (FrameIsMouseOver(m_frameId))
        m_state |= STATE_OVER;
    if ((styles & AGENT_STATUS_STYLE_TRACK_PRESENCE) && !AvValidate(agent))
        m_state |= STATE_ABSENT;
    Highlights();
    LabelColor();
    // The action button gets 0 in place of an agent the view does not know.
    if (const FrameId action = Child(AGENT_STATUS_CHILD_ACTION))
        FrameSendMsg(action, GM_CORE_ACTION_MSG_SET_AGENT, (void *)(uintptr_t)(AvValidate(agent) ? agent : 0), nullptr);
    if (const FrameId label = Child(AGENT_STATUS_CHILD_LABEL)) {
        // The player message makes the label use the player's name, which works without an agent
        // too.
        if (player)
            FrameSendMsg(label, AGENT_LABEL_MSG_SET_PLAYER, (void *)(uintptr_t)player, nullptr);
        else
            FrameSendMsg(label, AGENT_LABEL_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    }
    if (const FrameId dot = Child(AGENT_STATUS_CHILD_DOT)) {
        FrameSendMsg(dot, GM_AGENT_DOT_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
        FrameShow(dot, true);
    }
    if (player) {
        // Any earlier ready dot is destroyed before the tests, so a player who does not qualify is
        // left without one and a second one is not created beside the first.
        if (const FrameId ready = Child(AGENT_STATUS_CHILD_READY_DOT))
            FrameDestroy(ready);
        const uint32_t party = PartyCliGetPartyId();
        // A ready dot is for another member of the own party, in an outpost, and not while
        // observing. The player of the controlled character gets none.
        if (PartyCliPartyFindPlayer(party, player) && agent != CharCliAgentGetControlled()
            && MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST && !MissionCliIsObserver()) {
            const FrameId ready = FrameCreate(m_frameId, 0, AGENT_STATUS_CHILD_READY_DOT, GmAgentStatusReadyDotProc,
                                              nullptr, nullptr);
            FrameSetLayer(ready, 1);
            FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_PLAYER_READY);
            // Created whenever the player qualifies but shown only when ready; the ready broadcast
            // switches it later.
            FrameShow(ready, PartyCliPlayerIsReady(party, player));
        }
        else
            FrameUnsubscribeMsg(m_frameId, PARTY_UI_MSG_PLAYER_READY);
    }
    FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
    // The selected bit was already set from the same manual target above, so in effect this call
    // adds the notification to the parent in an outpost.
    OnTarget(AvGetManualTarget());
    RefreshBars();
    if (!player)
        FrameInvalidateLayout(m_frameId);
}

void CGmAgentStatus::SetState (uint32_t bit, bool on) {
    if (on)
        m_state |= bit;
    else
        m_state &= ~bit;
}

// Takes the manual target and updates the selected bit. An empty control is not selected even when
// the target is 0.
void CGmAgentStatus::OnTarget (uint32_t target) {
    const bool selected = m_agent && m_agent == target;
    const bool outpost = MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
    // In an outpost the selection sticks until another is made.
    if (!selected && outpost)
        return;
    const bool was = (m_state & STATE_SELECTED) != 0;
    SetState(STATE_SELECTED, selected);
    if (was != selected) {
        Highlights();
        LabelColor();
    }
    // Sent for each such target, also when the control was selected before.
    if (selected && outpost)
        FrameNotifyParent(m_frameId, NOTIFY_CLICKED, 1, 0);
}

// The raw bits are sent, 4 or 0x10 when set and 0 when clear; the bars are to read them as on or
// off.
void CGmAgentStatus::Highlights () {
    if (!(Styles() & AGENT_STATUS_STYLE_HIGHLIGHT))
        return;
    for (uint32_t code : { AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY })
        if (const FrameId bar = Child(code)) {
            FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_OVERLAY0, (void *)(uintptr_t)(m_state & STATE_OVER), nullptr);
            FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_OVERLAY1, (void *)(uintptr_t)(m_state & STATE_SELECTED), nullptr);
        }
}

// The first matching state decides: inactive, dead, absent, then selected. A dead agent that is
// selected therefore keeps the dead colour, and the selected colour also needs the highlight
// style.
void CGmAgentStatus::LabelColor () {
    const FrameId label = Child(AGENT_STATUS_CHILD_LABEL);
    if (!label)
        return;
    uint32_t color = AGENT_STATUS_COLOR_NORMAL;
    if (m_state & STATE_INACTIVE)
        color = AGENT_STATUS_COLOR_INACTIVE;
    else if (m_state & STATE_DEAD)
        color = AGENT_STATUS_COLOR_DEAD;
    else if (m_state & STATE_ABSENT)
        color = AGENT_STATUS_COLOR_ABSENT;
    else if ((m_state & STATE_SELECTED) && (Styles() & AGENT_STATUS_STYLE_HIGHLIGHT))
        color = AGENT_STATUS_COLOR_SELECTED;
    FrameSendMsg(label, AGENT_LABEL_MSG_SET_COLOR, &color, nullptr);
}

// Turns a stat into bar position, marker, number and arrows. The divisor is the rate that makes
// one arrow, the minimum is the least number shown for a living agent, and a scale of 0 or less
// means the bar is not shortened.
void CGmAgentStatus::Fill (FrameId bar, const AvStatRecord & stat, uint32_t skin, uint32_t overlay, float divisor,
    float minimum, float scale) {
    ASSERT(bar && "progressFrame");
    // The server's share of the pool is its lowered maximum: the bar fills at most to
    // it, and the marker shows where it lies.
    const float cap = std::isfinite(stat.serverFraction) ? Clamped(stat.serverFraction) : 1.0f;
    const float f = std::min(Clamped(stat.shown), cap);
    const CodedString * text = nullptr;
    int32_t arrows = 0;
    if (Styles() & AGENT_STATUS_STYLE_NUMBERS) {
        // The minimum keeps a living agent from reading 0: a fraction of 0.001 of 480 is 0.48 and
        // is shown as 1. The added 0.001 stops a product such as 239.9999 from being cut to 239. A
        // dead agent reads 0 whatever the fraction.
        const unsigned value = (stat.status & STATUS_DEAD) ? 0
            : (unsigned)std::floor(std::max(f * (float)stat.maximum, minimum) + 0.001f);
        text = TextEncode(TEXT_STAT_NUMBER, TEXT_PARAM_NUM_FIRST, value, 0);
        const float rate = std::isfinite(stat.localRate) ? stat.localRate : 0.0f;
        // With a maximum of 480 and a rate of 0.0125 the change is 6, which divided by 2 gives 3
        // arrows. A negative rate gives a negative count.
        arrows = MathRoundToInt((float)stat.maximum * rate / divisor);
    }
    uint32_t current, lowMax;
    // With a scale the whole pool is drawn on the first part of the bar and the marker stands at
    // its end: at 0.8, half a pool reaches 40 percent of the bar and the marker 80 percent.
    if (scale > 0) {
        current = MathRoundToUnsigned(scale * f * (float)AGENT_STATUS_BAR_UNITS);
        lowMax = MathRoundToUnsigned(scale * (float)AGENT_STATUS_BAR_UNITS);
    }
    else {
        current = MathRoundToUnsigned(f * (float)AGENT_STATUS_BAR_UNITS);
        lowMax = MathRoundToUnsigned(cap * (float)AGENT_STATUS_BAR_UNITS);
        // Holds because f was limited to cap above and both are rounded the same way.
        ASSERT(current <= lowMax && "progressCurr <= progressLowMax");
    }
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)current, nullptr);
    // Without the numbers style the text is null, which is sent as well.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT, (void *)text, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_MARKER, (void *)(uintptr_t)lowMax, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_ARROWS, (void *)(intptr_t)arrows, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_TEAM_COLOR, (void *)(uintptr_t)overlay, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_STAT_SKIN, (void *)(uintptr_t)skin, nullptr);
}

// Shows a bar without a stat: position 0, no text or arrows, no team colour, and the marker at the
// far end so that no lowered maximum appears.
void CGmAgentStatus::Blank (FrameId bar, uint32_t skin) {
    ASSERT(bar && "progressFrame");
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, nullptr, nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT, nullptr, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_MARKER, (void *)(uintptr_t)AGENT_STATUS_BAR_UNITS, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_ARROWS, nullptr, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_STAT_SKIN, (void *)(uintptr_t)skin, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_TEAM_COLOR, (void *)(uintptr_t)OVERLAY_NONE, nullptr);
}

// The inactive state is tested before the agent, so an inactive control stays blank even though
// its agent still has energy. Energy has a minimum of 0 and one arrow for each 0.33 of change.
void CGmAgentStatus::RefreshEnergy () {
    if (!(Styles() & AGENT_STATUS_STYLE_SHOW_ENERGY))
        return;
    const FrameId bar = Child(AGENT_STATUS_CHILD_ENERGY);
    ASSERT(bar && "energyFrame");
    if (m_state & STATE_INACTIVE)
        Blank(bar, SKIN_INACTIVE);
    else if (IsChar()) {
        AvStatRecord stat;
        AvGetCharEnergy(m_agent, &stat);
        Fill(bar, stat, SKIN_ENERGY, OVERLAY_NONE, 0.33f, 0, -1);
    }
    else
        Blank(bar, SKIN_EMPTY);
}

// Works like RefreshEnergy, with more looks to choose from. A living agent reads at least 1, and
// one arrow stands for a change of 2.
void CGmAgentStatus::RefreshHealth () {
    const uint32_t styles = Styles();
    if (!(styles & AGENT_STATUS_STYLE_SHOW_HEALTH))
        return;
    const FrameId bar = Child(AGENT_STATUS_CHILD_HEALTH);
    ASSERT(bar && "healthFrame");
    if (m_state & STATE_INACTIVE)
        Blank(bar, SKIN_INACTIVE);
    else if (IsChar()) {
        AvStatRecord stat;
        AvGetCharHealth(m_agent, &stat);
        uint32_t skin = SKIN_HEALTH, overlay = OVERLAY_NONE;
        float scale = -1;
        // With this style the team colour marks the bar and the skin stays plain; the status bits
        // change neither skin nor length.
        if (styles & AGENT_STATUS_STYLE_HEALTH_KIND)
            overlay = AvValidate(m_agent) ? AvGetCharTeamColor(m_agent) : OVERLAY_NO_TEAM;
        else {
            // The first bit that matches wins: status 0x441 gives SKIN_HEALTH_7 and 0x401 gives
            // SKIN_DEAD_HEALTH.
            skin = (stat.status & 0x40) ? SKIN_HEALTH_7 : (stat.status & 0x01) ? SKIN_DEAD_HEALTH
                 : (stat.status & 0x400) ? SKIN_HEALTH_1 : SKIN_HEALTH;
            // Independent of the skin, this bit shortens the bar to four fifths.
            if (stat.status & 0x20)
                scale = 0.8f;
        }
        Fill(bar, stat, skin, overlay, 2.0f, 1, scale);
    }
    else if (styles & AGENT_STATUS_STYLE_FULL_WHEN_EMPTY) {
        // A complete pool with a maximum of 1, sent through Fill so that the bar looks like that
        // of an agent in full health.
        const AvStatRecord full = { 1.0f, 1, 0, 1.0f, 0 };
        Fill(bar, full, SKIN_HEALTH, OVERLAY_NONE, 2.0f, 1, -1);
    }
    else
        Blank(bar, SKIN_EMPTY);
}

uint32_t CGmAgentStatus::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const uint32_t value = (uint32_t)(uintptr_t)data;
    switch (hdr.msgId) {
        case AGENT_STATUS_MSG_SET_AGENT:
            SetAgent(value, 0);
            return 0;
        // Value 0 makes the control inactive. A value that changes nothing returns early, before
        // the children are touched.
        case AGENT_STATUS_MSG_SET_ACTIVE: {
            const bool was = (m_state & STATE_INACTIVE) != 0;
            SetState(STATE_INACTIVE, !value);
            if (was == !value)
                return 0;
            if (const FrameId dot = Child(AGENT_STATUS_CHILD_DOT))
                FrameShow(dot, value != 0);
            // The label keeps its texts while inactive and catches up by itself when active again.
            if (const FrameId label = Child(AGENT_STATUS_CHILD_LABEL))
                FrameSendMsg(label, AGENT_LABEL_MSG_SET_ACTIVE, data, nullptr);
            // In an outpost an inactive control can still be clicked; elsewhere it loses the
            // mouse.
            if (value || MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST)
                FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
            else
                FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
            RefreshBars();
            LabelColor();
            return 0;
        }
        case AGENT_STATUS_MSG_SET_PLAYER:
            SetAgent(CharCliPlayerGetAgent(value), value);
            return 0;
        // Sets the bit directly and does not notify the parent. The next manual target can change
        // it again through OnTarget.
        case AGENT_STATUS_MSG_SET_SELECTED: {
            const bool was = (m_state & STATE_SELECTED) != 0;
            SetState(STATE_SELECTED, value != 0);
            if (was != (value != 0)) {
                Highlights();
                LabelColor();
            }
            return 0;
        }
        case AGENT_STATUS_MSG_SET_NAME:
            if (const FrameId label = Child(AGENT_STATUS_CHILD_LABEL))
                FrameSendMsg(label, AGENT_LABEL_MSG_SET_NAME, data, nullptr);
            return 0;
        case AGENT_STATUS_MSG_SET_PROFESSIONS:
            if (const FrameId label = Child(AGENT_STATUS_CHILD_LABEL))
                FrameSendMsg(label, AGENT_LABEL_MSG_SET_PROFESSIONS, data, nullptr);
            return 0;
        case AV_UI_MSG_VIEW_CREATED:
        case AV_UI_MSG_VIEW_DESTROYED:
            // Without the presence style the absent bit is left alone. Just the label colour is
            // updated here, as the bars notice a missing view at the next tick.
            if (m_agent && value == m_agent && (Styles() & AGENT_STATUS_STYLE_TRACK_PRESENCE)) {
                SetState(STATE_ABSENT, hdr.msgId == AV_UI_MSG_VIEW_DESTROYED);
                LabelColor();
            }
            return 0;
        case AV_UI_MSG_STATUS: {
            const AvUiStatus * status = (const AvUiStatus *)data;
            // The mask says which bits the message reports; without the dead bit in it, the status
            // word says nothing about death.
            if (status && m_agent && status->agent == m_agent && (status->mask & STATUS_DEAD)) {
                SetState(STATE_DEAD, (status->status & STATUS_DEAD) != 0);
                LabelColor();
            }
            return 0;
        }
        case AV_UI_MSG_TARGETS:
            if (data)
                OnTarget(((const AvUiTargets *)data)->manual);
            return 0;
        case PARTY_UI_MSG_PLAYER_READY: {
            // {party word (0 the own party), the player's entry, which begins with its id}.
            const PartyUiEntry * entry = (const PartyUiEntry *)data;
            const FrameId ready = Child(AGENT_STATUS_CHILD_READY_DOT);
            // The message serves to find the right player. The ready state itself is then asked of
            // the party client, not read from the entry.
            if (ready && entry && entry->party == READY_KIND && entry->entry && m_player
                && *(const uint32_t *)entry->entry == m_player) {
                FrameShow(ready, PartyCliPlayerIsReady(PartyCliGetPartyId(), m_player));
                FrameInvalidateLayout(m_frameId);
            }
            return 0;
        }
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

void CGmAgentStatus::OnEnable (void * data) {
    if (data)
        FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
    else
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
}

void CGmAgentStatus::OnMouseOver (void * data) {
    // Data that is not null means the pointer came in, null that it left.
    SetState(STATE_OVER, data != nullptr);
    Highlights();
}

// Handles a press of button 0 over the control. It may send callouts first and then broadcasts the
// selection in any case.
void CGmAgentStatus::OnButtonDown (void * data) {
    const FrameMouseMsg & msg = *(const FrameMouseMsg *)data;
    if (msg.button != 0 || !msg.over)
        return;
    const uint32_t styles = Styles();
    // A double click may interact; a single one just selects. With the numbers style, the next
    // step forbids interaction for both.
    uint32_t request = (msg.flag & 1) ? UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_DBL_CLICK
                                      : UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT;
    if (styles & AGENT_STATUS_STYLE_NUMBERS)
        request |= UiMsgGameSelect::FLAG_NO_INTERACT;
    const bool bars = (styles & (AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY)) != 0;
    // Callouts need the key held and a control that shows numbers on a bar. For a dead agent the
    // death is reported in place of the stats; otherwise one callout goes out for each bar style
    // set.
    if ((styles & AGENT_STATUS_STYLE_NUMBERS) && bars && GmChatIsCalloutKeyDown() && AvIsChar(m_agent)) {
        if (AvGetCharFlags(m_agent) & STATUS_DEAD)
            CharCliSendCallout(CALLOUT_DEAD, m_agent);
        else {
            if (styles & AGENT_STATUS_STYLE_SHOW_HEALTH)
                CharCliSendCallout(CALLOUT_HEALTH, m_agent);
            if (styles & AGENT_STATUS_STYLE_SHOW_ENERGY)
                CharCliSendCallout(CALLOUT_ENERGY, m_agent);
        }
    }
    // The id and the message must match: a player id goes with the player message, an agent id
    // with the other.
    UiMsgGameSelect select = { request, m_player ? m_player : m_agent };
    FrameBroadcastMsg(m_player ? UI_MSG_GAME_SELECT_PLAYER : UI_MSG_GAME_SELECT, &select, nullptr);
    // The parent hears of the press directly in an outpost; elsewhere this method tells it
    // nothing.
    if (MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST)
        FrameNotifyParent(m_frameId, NOTIFY_CLICKED, 1, 0);
}

void CGmAgentStatus::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    // An empty rectangle leaves the children where they were.
    if (layout->width == 0 || layout->height == 0)
        return;
    FrameRectF r = { 0, 0, layout->width, layout->height };
    // Placed before the bars, so that they start to its right.
    if (const FrameId action = Child(AGENT_STATUS_CHILD_ACTION)) {
        FrameSetMargins(action, PLACE_LEFT_MIDDLE, &r, nullptr);
        FrameMarginsInset(3, FRAME_MARGINS_LEFT, &r);
    }
    const FrameId energy = Child(AGENT_STATUS_CHILD_ENERGY), health = Child(AGENT_STATUS_CHILD_HEALTH);
    if (energy && health) {
        // Energy takes its exact strip at the bottom before health is placed.
        FrameMarginsParams strip = { FrameMarginsParams::INPUT_HEIGHT_EXACT, 0, ENERGY_STRIP, 0, 0, 0, 0 };
        FrameSetMargins(energy, PLACE_LOWER_STRIP, &r, &strip);
        FrameSetMargins(health, PLACE_FILL, &r, nullptr);
    }
    else if (energy || health) {
        // A copy is passed because FrameSetMargins takes the rectangle by address, and the dots
        // and label below still need r.
        FrameRectF whole = r;
        FrameSetMargins(energy ? energy : health, PLACE_FILL, &whole, nullptr);
    }
    FrameMarginsInset(3, FRAME_MARGINS_LEFT, &r);
    FrameMarginsInset(4, FRAME_MARGINS_RIGHT, &r);
    if (const FrameId ready = Child(AGENT_STATUS_CHILD_READY_DOT))
        FrameSetMargins(ready, PLACE_LEFT_MIDDLE, &r, nullptr);
    const FrameId dot = Child(AGENT_STATUS_CHILD_DOT);
    // A hidden dot takes no room, so the label can use its place.
    if (dot && FrameIsShown(dot)) {
        FrameSetMargins(dot, PLACE_RIGHT_MIDDLE, &r, nullptr);
        FrameMarginsInset(4, FRAME_MARGINS_RIGHT, &r);
    }
    if (const FrameId label = Child(AGENT_STATUS_CHILD_LABEL)) {
        // A character's label starts at the left, leaving room for the bar's right end; other
        // names are centred. The style treats an empty control like a character.
        if (IsChar() || (Styles() & AGENT_STATUS_STYLE_FULL_WHEN_EMPTY)) {
            FrameMarginsInset(2, FRAME_MARGINS_LEFT, &r);
            FrameSetMargins(label, PLACE_LEFT, &r, nullptr);
        }
        else
            FrameSetMargins(label, PLACE_CENTER, &r, nullptr);
    }
}

// The plain control is 22 high and takes the offered width. The large one is a strip along the
// longer side, 8 percent of it thick, cut to the shorter side but at least 4: 100 by 50 gives 8,
// 400 by 20 gives 20, and 30 by 20 gives 4.
void CGmAgentStatus::OnMeasure (void * data) {
    const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
    const uint32_t styles = Styles();
    FrameSizeF size = { measure->width, HEIGHT };
    if (styles & AGENT_STATUS_STYLE_LARGE) {
        if (measure->width >= measure->height)
            size = { measure->width, std::max(std::min(0.08f * measure->width, measure->height), 4.0f) };
        else
            size = { std::max(std::min(0.08f * measure->height, measure->width), 4.0f), measure->height };
    }
    // Judged by the children that exist, as in OnLayout. The plain control with both bars comes to
    // 34.
    if (Child(AGENT_STATUS_CHILD_ENERGY) && Child(AGENT_STATUS_CHILD_HEALTH))
        size.h += ENERGY_STRIP;
    *measure->answer = size;
}

// The ready dot: image 1 of its art over its rectangle.
class CGmAgentReadyDot : public UiCtlInstance {
public:
    // Class messages arrive without an instance, hence a static method. They set up and release
    // the art shared by the ready dots.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        switch (hdr.msgId) {
            case FRAME_MSG_CLASS_REGISTER:
            case FRAME_MSG_CLASS_SHUTDOWN:
                s_imageList.OnClassMsg(hdr);
                return 0;
            default:
                return FrameDefProc(hdr, data, result);
        }
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg * render = (const FrameRenderMsg *)data;
        // Drawn in the first layer alone, and skipped while the image list holds nothing to draw.
        if ((render->layers & 1) && s_imageList)
            FrameContentAddImage(m_frameId, s_imageList, READY_IMAGE, render->frame, 0, nullptr);
    }
    void OnMeasure (void * data) override {
        *((FrameMsgMeasure *)data)->answer = { 24, 24 };
    }
};

} // namespace

uint32_t GmAgentStatusProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGmAgentStatus>(hdr, data, result);
}

// The second template argument routes the class messages to the static OnClassMsg, without which
// the art would not be set up.
uint32_t GmAgentStatusReadyDotProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGmAgentReadyDot, UiCtlClassMsgPre<CGmAgentReadyDot>>(hdr, data, result);
}
