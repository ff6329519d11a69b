// The hero commander window (see gmagentcommander.h).
#include "vd/ui/game/gmagentcommander.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/agent/agent.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmagentdoll.h"
#include "vd/ui/game/gmagentlabel.h"
#include "vd/ui/game/gmagentstatus.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmeffect.h"
#include "vd/ui/game/gmherocmd.h"
#include "vd/ui/game/gmskbar.h"
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

// Builds the window that shows one hero's doll, bars and effect rows, with buttons for its AI mode
// and its attack target. The window creates the children once and starts without an agent; a
// set-agent message then hands the agent's id down to them and renews the title. Nothing about the
// hero is kept beyond that id: drawing, tips and presses look the hero up again each time, and
// subscribed messages say when to refresh. The target button's picture, tip and press are worked
// out in free functions that take an agent id, so they need no window.
const float    BUTTON_SIDE      = 32;
// The layer numbers serve twice: as the layer an image is added to, and as a bit number in the
// render message's layer mask. Layer 1 is tested with mask 2, layer 5 with mask 32.
const unsigned LAYER_IMAGE      = 1;
const unsigned LAYER_HIGHLIGHT  = 5;
const uint32_t TEXT_TITLE_HERO  = 50497;
const uint32_t TEXT_TITLE       = 44155;
// Indexed by the button's mode, so it needs one entry for each mode below CHAR_AI_MODES.
const uint32_t TEXT_MODE[3]     = { 44156, 44157, 44158 };
const uint32_t TEXT_TIP_BUNDLE  = 57912;
const uint32_t TEXT_TIP_OUTPOST = 56288;
const uint32_t TEXT_TIP_LOCKED  = 56286;
const uint32_t TEXT_TIP_TARGET  = 56285;
const uint32_t TEXT_TIP_NONE    = 56287;
// Stands in for a profession, agent, item or target name that cannot be had, so that a coded
// parameter is not left empty.
const uint32_t TEXT_UNKNOWN     = 704;
// The four IMAGE_ values are positions in the target art, so their order must follow the pictures
// there.
const uint32_t IMAGE_FREE       = 0;
const uint32_t IMAGE_LOCKED     = 1;
const uint32_t IMAGE_DISABLED   = 2;
const uint32_t IMAGE_BUNDLE     = 3;
const uint32_t ALLEGIANCE_FOE   = 2;
const uint32_t ALLEGIANCE_FOE2  = 3;
const uint32_t BAR_STYLES       = 0x14100;
// The same styles as BAR_STYLES with bit 0x2000 added.
const uint32_t BAR_STYLES_OUTPOST = 0x16100;
const uint32_t DOLL_FRAMING     = 14;
const float    STATUS_H         = 14;
const float    UPKEEP_GAP       = 9;
const float    EFFECTS_GAP      = 3;

// The modes: six 32 x 32 images of art 128 x 64; the targets: four of art 128 x 32.
UiArtClassImageList s_modeImages({ 265563, GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, { 128, 64 }, 6 });
UiArtClassImageList s_targetImages({ 265564, GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, { 128, 32 }, 4 });
UiArtClassImageList s_modeHighlight(UI_ART_HIGHLIGHT_IMAGES);
UiArtClassImageList s_targetHighlight(UI_ART_HIGHLIGHT_IMAGES);

// The tip's parameter is the coded string itself, and its size is given in bytes with the
// terminator: a text of 5 units with a 2-byte wchar_t gives (5 + 1) * 2 = 12.
void SetPlainTip (FrameId frame, const CodedString * text) {
    FrameSetTip(frame, 0, UiTipProc, text, (StrLen(text) + 1) * (unsigned)sizeof(wchar_t));
}

// Null both for agent 0 and for an agent that is no active hero, so callers test the one result
// for both cases.
const CharCliActiveHero * Hero (uint32_t agent) {
    return agent ? CharCliHeroFindByAgent(agent) : nullptr;
}

// True for button 0 going down; a message without data counts as no press.
bool IsPrimaryPress (void * data) {
    const FrameMouseMsg * press = (const FrameMouseMsg *)data;
    return press && press->button == 0 && press->buttonState;
}

//===========================================================================
// AI mode button
//===========================================================================
class CModeButton : public UiCtlInstance {
public:
    // The tip is set here because mode 0 is also the starting value: a set-mode message with 0
    // finds no change and would leave that button without one.
    void OnCreate (void *) override {
        Tip();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_HERO_AI_MODE);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_RENDER: {
                const CharCliActiveHero * hero = Hero(m_agent);
                // Each mode owns two neighbouring images, the plain one and the one for the hero's
                // present mode. Mode 1 draws image 2, or 3 when the hero is in mode 1; without a
                // hero it is the plain one.
                const uint32_t image = 2 * m_mode + (hero && hero->aiMode == m_mode ? 1 : 0);
                GmCommanderDrawButton(m_frameId, *(const FrameRenderMsg *)data, s_modeImages, image, s_modeHighlight);
                return 0;
            }
            case FRAME_MSG_BUTTON_DOWN:
                // The press redraws nothing itself. The picture follows when the hero's AI mode
                // message arrives, which also lets the button of the former mode go back to its
                // plain image.
                if (IsPrimaryPress(data) && Hero(m_agent))
                    CharCliAgentSetAiMode(m_agent, m_mode);
                return 0;
            case FRAME_MSG_MOUSE_OVER:
                // The highlight is chosen while rendering, from whether the mouse is over the
                // frame, so the content must be built anew. The break still lets the base class
                // see the message.
                FrameInvalidateContent(m_frameId);
                break;
            case GM_COMMANDER_MSG_SET_AGENT:
                // The agent id travels in the pointer value itself and must not be dereferenced.
                if ((uint32_t)(uintptr_t)data != m_agent) {
                    m_agent = (uint32_t)(uintptr_t)data;
                    FrameInvalidateContent(m_frameId);
                }
                return 0;
            case GM_COMMANDER_MSG_SET_MODE: {
                const uint32_t mode = (uint32_t)(uintptr_t)data;
                // The mode indexes TEXT_MODE and selects an image pair, so a value out of range
                // would read past the tables.
                ASSERT(mode < CHAR_AI_MODES && "aiMode < CHAR_AI_MODES");
                if (mode != m_mode) {
                    m_mode = mode;
                    Tip();
                    FrameInvalidateContent(m_frameId);
                }
                return 0;
            }
            case CHAR_UI_MSG_HERO_AI_MODE: {
                const CharCliActiveHero * hero = (const CharCliActiveHero *)data;
                // Here the data points to the hero's record. Buttons of other heroes' windows get
                // the message too and drop it by this test.
                if (hero && hero->agent == m_agent)
                    FrameInvalidateContent(m_frameId);
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    void Tip () { SetPlainTip(m_frameId, TextFromId(TEXT_MODE[m_mode])); }

    uint32_t m_agent = 0;
    uint32_t m_mode = 0;
};

//===========================================================================
// Target button
//===========================================================================
class CTargetButton : public UiCtlInstance {
public:
    // With no agent yet, Update finds no hero, so the button starts disabled and without a tip.
    // The messages subscribed to are those after which the look or the names in the tip can
    // differ.
    void OnCreate (void *) override {
        Update();
        for (uint32_t msg : { AV_UI_MSG_VIEW_CREATED, AV_UI_MSG_TARGETS, CHAR_UI_MSG_BUNDLE_TAKEN,
                              CHAR_UI_MSG_BUNDLE_DROPPED, CHAR_UI_MSG_HERO_TARGET })
            FrameSubscribeMsg(m_frameId, msg);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_RENDER:
                GmCommanderDrawButton(m_frameId, *(const FrameRenderMsg *)data, s_targetImages,
                    GmAgentCommanderTargetLook(m_agent).image, s_targetHighlight);
                return 0;
            case FRAME_MSG_BUTTON_DOWN:
                if (IsPrimaryPress(data)) {
                    // The press works on the agent's state at this moment, not on the look last
                    // drawn.
                    GmAgentCommanderTargetPress(m_agent);
                    FrameInvalidateContent(m_frameId);
                }
                return 0;
            case FRAME_MSG_MOUSE_OVER:
                FrameInvalidateContent(m_frameId);
                break;
            case GM_COMMANDER_MSG_SET_AGENT:
                if ((uint32_t)(uintptr_t)data != m_agent) {
                    m_agent = (uint32_t)(uintptr_t)data;
                    Update();
                }
                return 0;
            case AV_UI_MSG_VIEW_CREATED: {
                const CharCliActiveHero * hero = Hero(m_agent);
                // A locked target without a valid view is named by the unknown text. When that
                // target's view appears, the tip is built again so that it can show the name.
                if (hero && hero->target && hero->target == (uint32_t)(uintptr_t)data)
                    Update();
                return 0;
            }
            case AV_UI_MSG_TARGETS:
                // The player's own target decides between the free and the disabled look while
                // nothing is locked or carried, so a change of targets concerns this button
                // whichever agent it holds.
                Update();
                return 0;
            case CHAR_UI_MSG_BUNDLE_TAKEN:
            case CHAR_UI_MSG_BUNDLE_DROPPED:
                // Unlike the set-agent message, the bundle messages carry a pointer to the agent
                // id, hence the null test before the read.
                if (data && *(const uint32_t *)data == m_agent)
                    Update();
                return 0;
            case CHAR_UI_MSG_HERO_TARGET: {
                const CharCliActiveHero * hero = (const CharCliActiveHero *)data;
                if (hero && hero->agent == m_agent)
                    Update();
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    // Brings enabled state, tip and picture in line with the present look in one go; handlers call
    // this rather than changing one of the three alone.
    void Update () {
        const GmCommanderTargetLook look = GmAgentCommanderTargetLook(m_agent);
        FrameEnable(m_frameId, look.enabled);
        const CharCliActiveHero * hero = Hero(m_agent);
        // The tip is removed rather than left alone, or a button that lost its hero would go on
        // naming the former one.
        if (!hero || !look.tipText)
            FrameClearTip(m_frameId);
        else {
            const wchar_t * name = CharCliAgentGetName(m_agent);
            TArray<wchar_t> nameCopy;
            TextAppendCoded(&nameCopy, name ? name : TextFromId(TEXT_UNKNOWN));
            // The tip's second name: the carried item, or the target. It stays empty for the
            // outpost and no-target tips, which name the hero alone.
            TArray<wchar_t> second;
            const uint32_t bundle = CharCliAgentGetBundle(m_agent);
            if (look.tipText == TEXT_TIP_BUNDLE) {
                const CodedString * item = ItemCliGetName(bundle, 0, 0);
                TextAppendCoded(&second, item ? item : TextFromId(TEXT_UNKNOWN));
            }
            else if (look.tipText == TEXT_TIP_LOCKED || look.tipText == TEXT_TIP_TARGET) {
                // The locked tip names the hero's own target, the other one the player's present
                // target, which a press would hand to the hero.
                const uint32_t target = look.tipText == TEXT_TIP_LOCKED ? hero->target : AvGetTarget();
                // The view is checked before its type is asked for. A target that is not of the
                // character type gets the unknown text.
                const wchar_t * targetName = AvValidate(target) && AvGetType(target) == AV_TYPE_CHAR
                    ? CharCliAgentGetName(target) : nullptr;
                TextAppendCoded(&second, targetName ? targetName : TextFromId(TEXT_UNKNOWN));
            }
            TArray<wchar_t> tip;
            // The parameters are pairs of slot and value, closed by 0. The second pair is left out
            // when there is no second name.
            if (second.Count())
                TextAppendEncode(&tip, look.tipText, TEXT_PARAM_CODED_FIRST, nameCopy.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                    second.Ptr(), 0);
            else
                TextAppendEncode(&tip, look.tipText, TEXT_PARAM_CODED_FIRST, nameCopy.Ptr(), 0);
            SetPlainTip(m_frameId, tip.Ptr());
        }
        FrameInvalidateContent(m_frameId);
    }

    uint32_t m_agent = 0;
};

//===========================================================================
// The window
//===========================================================================
class CAgentCommander : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode) {
            const FrameId button = FrameCreate(m_frameId, 0x100, GM_COMMANDER_CHILD_MODE_FIRST + mode,
                GmAgentCommanderAiModeProc, nullptr, nullptr);
            // The buttons share one procedure, so each has to be told its mode after creation.
            FrameSendMsg(button, GM_COMMANDER_MSG_SET_MODE, (void *)(uintptr_t)mode, nullptr);
        }
        const FrameId doll = FrameCreate(m_frameId, 0x2000, GM_COMMANDER_CHILD_DOLL, GmAgentDollProc, nullptr,
            nullptr);
        const GmDollControl control = { 0, 0, DOLL_FRAMING };
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_CONTROL, (void *)&control, nullptr);
        FrameCreate(m_frameId, 0x4100, GM_COMMANDER_CHILD_EFFECTS, GmEffectProc, nullptr, nullptr);
        // The styles are chosen once, from the kind of map at creation; a later change of map does
        // not restyle an existing bar.
        FrameCreate(m_frameId, MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST ? BAR_STYLES_OUTPOST : BAR_STYLES,
            GM_COMMANDER_CHILD_BAR, GmSkBarProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0x90100, GM_COMMANDER_CHILD_ENERGY, GmAgentStatusProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0xA0100, GM_COMMANDER_CHILD_HEALTH, GmAgentStatusProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0x100, GM_COMMANDER_CHILD_TARGET, GmAgentCommanderTargetProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0x6100, GM_COMMANDER_CHILD_UPKEEP, GmEffectProc, nullptr, nullptr);
        for (uint32_t msg : { AV_UI_MSG_LEVEL, AV_UI_MSG_PROFESSIONS, UI_MSG_CHAR_AGENT_NAMED,
                              GM_UI_MSG_COMMANDER_IS_OPEN, GM_UI_MSG_HERO_RENUMBERED })
            FrameSubscribeMsg(m_frameId, msg);
        // Comes last, so that a parent which answers by setting the agent finds the children in
        // place to pass it on to.
        FrameNotifyParent(m_frameId, 7, 0, 0);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CLOSE_QUERY:
                // The broadcast names the agent whose window is closing; the parent is then told
                // with code 6, and the query does not reach the base class.
                FrameBroadcastMsg(GM_UI_MSG_COMMANDER_CLOSED, (void *)(uintptr_t)m_agent, nullptr);
                FrameNotifyParent(m_frameId, 6, 0, 0);
                return 0;
            case GM_COMMANDER_MSG_SET_AGENT:
                SetAgent((uint32_t)(uintptr_t)data);
                return 0;
            case AV_UI_MSG_LEVEL:
            case AV_UI_MSG_PROFESSIONS:
            case UI_MSG_CHAR_AGENT_NAMED:
            case GM_UI_MSG_HERO_RENUMBERED:
                // The data points to the id of the agent that changed. The title is built from its
                // name, profession and roster number, so other agents' messages are ignored.
                if (data && m_agent && *(const uint32_t *)data == m_agent)
                    Title();
                return 0;
            case GM_UI_MSG_COMMANDER_IS_OPEN:
                // Asked by the party window; an answer needs somewhere to go.
                if (!result)
                    LogMsg(2, "Commander: open query without an answer");
                else if (m_agent && (uint32_t)(uintptr_t)data == m_agent)
                    *(uint32_t *)result = 1;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    // Frame y grows upward: the target button and the bar along the top edge, the doll
    // under them, the status bars along the bottom, the effect rows above the window.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float w = layout.width, h = layout.height;
        FrameSetRect(Child(GM_COMMANDER_CHILD_TARGET), { 0, h - BUTTON_SIDE }, { BUTTON_SIDE, BUTTON_SIDE });
        const FrameId bar = Child(GM_COMMANDER_CHILD_BAR);
        FrameSizeF barSize = { 0, 0 };
        FrameMeasure(bar, &barSize, { std::max(w - BUTTON_SIDE, 1.0f), 0 });
        // The top row is never lower than the target button, even when the bar measures less or
        // nothing.
        const float s = std::max(barSize.h, BUTTON_SIDE);
        FrameSetRect(bar, { BUTTON_SIDE, h - s }, { std::max(w - BUTTON_SIDE, 1.0f), s });
        // The body is what remains between the top row and the status bars, kept at 1 or more in a
        // very low window. At 300 x 180 with a bar 32 high, bodyH is 180 - 32 - 14 = 134, bodyTop
        // 148 and dollW 268.
        const float bodyH = std::max(h - s - STATUS_H, 1.0f), bodyTop = STATUS_H + bodyH;
        const float dollW = std::max(w - BUTTON_SIDE, 1.0f);
        FrameSetRect(Child(GM_COMMANDER_CHILD_DOLL), { 0, STATUS_H }, { dollW, bodyH });
        // The mode buttons stack downwards from bodyTop, right of the doll, and shrink together
        // when the body is low. With three modes and a body of 134 they keep 32 and start at y
        // 116, 84 and 52; with a body of 60 each is 20 high.
        const float modeH = std::min(BUTTON_SIDE, bodyH / CHAR_AI_MODES);
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            FrameSetRect(Child(GM_COMMANDER_CHILD_MODE_FIRST + mode), { dollW, bodyTop - (mode + 1) * modeH },
                { BUTTON_SIDE, modeH });
        FrameSetRect(Child(GM_COMMANDER_CHILD_ENERGY), { 0, 0 }, { w / 2, STATUS_H });
        FrameSetRect(Child(GM_COMMANDER_CHILD_HEALTH), { w / 2, 0 }, { w / 2, STATUS_H });
        // The icon sizes go out before the rows are placed, because placing them measures both.
        // Upkeep icons follow the top row's height up to a limit, the effect icons without one.
        // The messages carry addresses of local values, good for the length of the call.
        const float upkeep = std::min(s, GM_COMMANDER_UPKEEP_MAX);
        FrameSendMsg(Child(GM_COMMANDER_CHILD_UPKEEP), GM_EFFECT_MSG_ICON_SIZE, (void *)&upkeep, nullptr);
        FrameSendMsg(Child(GM_COMMANDER_CHILD_EFFECTS), GM_EFFECT_MSG_ICON_SIZE, (void *)&s, nullptr);
        GmCommanderPlaceEffectRows(layout, Child(GM_COMMANDER_CHILD_UPKEEP), Child(GM_COMMANDER_CHILD_EFFECTS));
    }
    // A fixed wish, whatever space is offered; OnLayout copes with other sizes.
    void OnMeasure (void * data) override { *((const FrameMsgMeasure *)data)->answer = { 300, 180 }; }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void SetAgent (uint32_t agent) {
        // Setting the same agent again does nothing, so the opened broadcast goes out once for
        // each change of agent.
        if (agent == m_agent)
            return;
        m_agent = agent;
        Title();
        for (uint32_t code : { GM_COMMANDER_CHILD_EFFECTS, GM_COMMANDER_CHILD_ENERGY, GM_COMMANDER_CHILD_HEALTH,
                               GM_COMMANDER_CHILD_UPKEEP, GM_COMMANDER_CHILD_TARGET, 0u, 1u, 2u })
            FrameSendMsg(Child(code), GM_COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
        // The bar and the doll have set-agent messages of their own, so they cannot be part of the
        // loop above.
        FrameSendMsg(Child(GM_COMMANDER_CHILD_BAR), GM_SKBAR_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
        const FrameId doll = Child(GM_COMMANDER_CHILD_DOLL);
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
        const GmDollFraming framing = { GM_DOLL_FRAMING_HEAD, 1 };
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_FRAMING, (void *)&framing, nullptr);
        // Sent after the children have been given the agent, so that a listener which looks at the
        // window finds it up to date.
        FrameBroadcastMsg(GM_UI_MSG_COMMANDER_OPENED, (void *)(uintptr_t)agent, nullptr);
    }
    void Title () {
        // For agent 0 there is no title text, and the frame keeps the title it had.
        if (const wchar_t * title = GmAgentCommanderTitle(m_agent))
            FrameSetTitle(m_frameId, title);
    }

    uint32_t m_agent = 0;
};

} // namespace

// Adds to the frame's content the layers the render message asks for. The 32 x 32 image is centred
// and not scaled: in a frame 40 wide it runs from x 4 to 36, and in one 20 high from y -6 to 26. A
// null list is skipped.
void GmCommanderDrawButton (FrameId frame, const FrameRenderMsg & render, HFrameImageList images, uint32_t image,
    HFrameImageList highlight) {
    const float x = (render.width - BUTTON_SIDE) / 2, y = (render.height - BUTTON_SIDE) / 2;
    const FrameRectF rect = { x, y, x + BUTTON_SIDE, y + BUTTON_SIDE };
    if (images && (render.layers & (1u << LAYER_IMAGE)))
        FrameContentAddImage(frame, images, image, rect, LAYER_IMAGE, nullptr);
    if (highlight && (render.layers & (1u << LAYER_HIGHLIGHT)) && FrameIsMouseOver(frame))
        FrameContentAddImage(frame, highlight, 0, rect, LAYER_HIGHLIGHT, nullptr);
}

// The id must be valid both as an agent and as a view before its allegiance and type are read.
// True for characters of allegiance 2 or 3.
bool GmAgentCommanderIsAttackable (uint32_t agent) {
    if (!agent || !AgentIsValid(agent) || !AvValidate(agent))
        return false;
    const uint32_t allegiance = AvGetCharAllegiance(agent);
    return AvGetType(agent) == AV_TYPE_CHAR && (allegiance == ALLEGIANCE_FOE || allegiance == ALLEGIANCE_FOE2);
}

// The single source for the button's picture, enabled state and tip. A carried bundle goes before
// a locked target, and that before the player's target, the same order in which a press acts. A
// hero that carries a bundle and has a locked target shows image 3 and the bundle tip.
GmCommanderTargetLook GmAgentCommanderTargetLook (uint32_t agent) {
    const CharCliActiveHero * hero = Hero(agent);
    const bool bundle = agent && CharCliAgentGetBundle(agent) != 0;
    const bool locked = hero && hero->target;
    const bool outpost = MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
    const bool target = GmAgentCommanderIsAttackable(AvGetTarget());
    GmCommanderTargetLook look = {};
    // Needs a game map, a hero and something for a press to act on; a player's target counts when
    // it is attackable.
    look.enabled = MissionCliGetMap() == MISSION_CLI_MAP_GAME && hero && (bundle || locked || target);
    look.image = !look.enabled ? IMAGE_DISABLED : bundle ? IMAGE_BUNDLE : locked ? IMAGE_LOCKED : IMAGE_FREE;
    // The tip does not depend on the button being enabled: a disabled button still explains
    // itself. In an outpost a hero without a bundle gets the outpost tip even with a target
    // locked, while one with a bundle keeps the bundle tip. Text 0 means no tip.
    if (!hero)
        look.tipText = 0;
    else if (bundle)
        look.tipText = TEXT_TIP_BUNDLE;
    else if (outpost)
        look.tipText = TEXT_TIP_OUTPOST;
    else if (locked)
        look.tipText = TEXT_TIP_LOCKED;
    else
        look.tipText = target ? TEXT_TIP_TARGET : TEXT_TIP_NONE;
    return look;
}

void GmAgentCommanderTargetPress (uint32_t agent) {
    if (!agent)
        return;
    // A carried bundle takes the press and leaves the locked target for a later one. The
    // controlled agent drops it directly, while another agent is sent the cancel command.
    if (CharCliAgentGetBundle(agent)) {
        if (agent == CharCliAgentGetControlled())
            CharCliBundleDrop();
        else
            CharCliAgentCommandCancel(agent);
        return;
    }
    const CharCliActiveHero * hero = Hero(agent);
    if (!hero) {
        LogMsg(2, "Commander: agent %u is no hero; the target press does nothing", agent);
        return;
    }
    // Works as a switch: with a target locked, 0 is sent to release it; without one, the player's
    // present target is sent. After locking agent 57 the next press therefore sends 0, even if the
    // player has picked another target meanwhile.
    CharCliAgentCommandTarget(agent, hero->target ? 0 : AvGetTarget());
}

// Null for agent 0. Profession and name are each gathered in an array of their own and then put
// into one of two texts: the numbered one for a hero with a place in the roster, the plain one
// otherwise.
const wchar_t * GmAgentCommanderTitle (uint32_t agent) {
    if (!agent)
        return nullptr;
    TArray<wchar_t> profession;
    const CodedString * professionText = GmAgentLabelGetProfessionText(agent, true);
    TextAppendCoded(&profession, professionText ? professionText : TextFromId(TEXT_UNKNOWN));
    TArray<wchar_t> name;
    const wchar_t * agentName = CharCliAgentGetName(agent);
    TextAppendCoded(&name, agentName ? agentName : TextFromId(TEXT_UNKNOWN));
    const CharCliActiveHero * hero = Hero(agent);
    const GmHeroCommander * record = hero ? GmHeroCommanderFind(hero->hero) : nullptr;
    // A hero without a record is logged but still gets the plain title, so the window is not left
    // unnamed.
    if (hero && !record)
        LogMsg(2, "Commander: hero %u has no commander record", hero->hero);
    if (record && record->rosterIndex != GM_HERO_COMMANDER_NO_INDEX)
        return TextEncode(TEXT_TITLE_HERO, TEXT_PARAM_NUM_FIRST, record->rosterIndex + 1, TEXT_PARAM_CODED_FIRST,
            profession.Ptr(), TEXT_PARAM_CODED_FIRST + 1, name.Ptr(), 0);
    return TextEncode(TEXT_TITLE, TEXT_PARAM_CODED_FIRST, profession.Ptr(), TEXT_PARAM_CODED_FIRST + 1, name.Ptr(), 0);
}

// Measures both rows at the window's width, then stacks them upwards from the outer edge, upkeep
// first. With outer.y1 at 200 and an upkeep row 24 high, upkeep starts at 209 and effects at 209 +
// 24 + 3 = 236. An upkeep row of height 0 lets the effects move down to 212.
void GmCommanderPlaceEffectRows (const FrameMsgLayout & layout, FrameId upkeep, FrameId effects) {
    FrameSizeF upkeepSize = { 0, 0 }, effectsSize = { 0, 0 };
    FrameMeasure(upkeep, &upkeepSize, { layout.width, 0 });
    FrameMeasure(effects, &effectsSize, { layout.width, 0 });
    const float upkeepY = layout.outer.y1 + UPKEEP_GAP;
    FrameSetRect(upkeep, { 0, upkeepY }, { layout.width, upkeepSize.h });
    FrameSetRect(effects, { 0, upkeepY + upkeepSize.h + EFFECTS_GAP }, { layout.width, effectsSize.h });
}

uint32_t GmAgentCommanderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAgentCommander>(hdr, data, result);
}
uint32_t GmAgentCommanderAiModeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The image lists the button draws with are named here as well as in its render code, so the
    // two places must be changed together.
    return UiCtlInstanceProc<CModeButton, UiArtClassImageListPre<s_modeImages, s_modeHighlight>>(hdr, data, result);
}
uint32_t GmAgentCommanderTargetProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTargetButton, UiArtClassImageListPre<s_targetImages, s_targetHighlight>>(hdr, data, result);
}
