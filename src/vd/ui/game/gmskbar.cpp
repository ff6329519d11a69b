// The skill bar and its slots (see gmskbar.h).
#include "vd/ui/game/gmskbar.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/text/text.h"
#include "vd/account/accountcli.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/comm/commcli.h"
#include "vd/const/constdeck.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/gmhint.h"
#include "vd/ui/game/gmkeys.h"
#include "vd/ui/game/gmskhelpers.h"
#include "vd/ui/game/gmtipskill.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/uitrace.h"

namespace {

// The slot count sizes the bar arrays in PlaceSkill and serves there as "no slot found";
// GmSkBarComputeGrid's column choices of 1, 2, 4 and 8 are made for eight slots.
const uint32_t SLOTS               = CONST_SKILL_BAR_SLOTS;
// The styles the bar passes from its own frame to its slots when it creates them. The slots test
// them on their own frames, so a style a slot is to act on has to be in this mask.
const uint32_t SLOT_STYLES         = SKILL_BAR_STYLE_SHOW_TIPS | SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON
                                     | SKILL_BAR_STYLE_PLAY;
// One past the last valid edge, and likewise for the type: the first SetMode differs from it and
// so takes effect, and UpdateTipPlacement can tell that no mode has come yet.
const uint32_t EDGE_UNSET          = MODE_EDGES;
const uint32_t TYPE_UNSET          = MODE_TYPES;
// These values index s_art together with the types, so their order has to stay that of the table's
// rows.
const uint32_t EDGE_BOTTOM = 0, EDGE_LEFT = 1, EDGE_RIGHT = 2, EDGE_TOP = 3;
const uint32_t TYPE_LOCKED = 0, TYPE_UNLOCKED = 1;
const uint32_t IMAGE_STYLES        = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS | FRAME_STYLE_FILL_PARENT;
const uint32_t PREF_FLAG_HIDE_BAR_TIPS = 52;
const uint32_t SHADE_COLOR         = 0xA0000000;
const uint32_t SHADE_FLAGS         = 992;
const int      SHADE_LAYER         = 2;
const uint32_t ART_OPERATION       = 7;
const uint32_t ART_TEX_FLAGS       = 26;
const uint32_t CALLOUT_OUTPOST_SKILL = 9;
const uint32_t CHAT_CHANNEL_SYSTEM = 10;
// A dragged skill's cursors: a drop taken, none.
const uint32_t CURSOR_TAKEN        = 9075;
const uint32_t CURSOR_REFUSED      = 89820;
const FramePointI CURSOR_HOT_SPOT  = { 7, 14 };
const uint32_t SKILL_FOLDED        = 3068;     // placed as its plain form
const uint32_t SKILL_FOLDED_TO     = 411;
const uint32_t SKILL_LINK_FLAG     = SKILLFLAG_DECK_LINKED;

// The bar's art, by type x 4 + edge: margins by which the art reaches past the slots
// (left, bottom, right, top), the slots' tip anchor pair and offset, and the mirroring
// (bit 0 horizontal, bit 1 vertical).
struct BarArt {
    // Opposite edges share one file; the mirror bits turn it round for the right and top edges.
    uint32_t    fileId;
    float       margins[4];
    uint32_t    tipAnchor, tipAlign;
    FramePointF tipOffset;
    uint32_t    mirror;
};
// The row is type x 4 + edge: unlocked (1) at the right edge (2) gives row 6, the mirrored 143024.
const BarArt s_art[] = {
    { 143021, { 16, 11, 16, 7 }, 10, 3, { 0, 18 }, 0 },     // locked, bottom
    { 143022, { 11, 16, 7, 16 }, 12, 10, { 18, 0 }, 0 },    // locked, left
    { 143022, { 7, 16, 11, 16 }, 10, 12, { -18, 0 }, 1 },   // locked, right
    { 143021, { 16, 7, 16, 11 }, 3, 10, { 0, -18 }, 2 },    // locked, top
    { 143023, { 16, 11, 16, 7 }, 10, 3, { 0, 18 }, 0 },     // unlocked, bottom
    { 143024, { 11, 16, 7, 16 }, 12, 10, { 18, 0 }, 0 },    // unlocked, left
    { 143024, { 7, 16, 11, 16 }, 10, 12, { -18, 0 }, 1 },   // unlocked, right
    { 143023, { 16, 7, 16, 11 }, 3, 10, { 0, -18 }, 2 },    // unlocked, top
};
static_assert(sizeof(s_art) / sizeof(s_art[0]) == MODE_TYPES * MODE_EDGES, "s_art out of step with the modes");
const Coord2u ART_DIMS = { 64, 64 };

bool IsGameMap () {
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME;
}

bool IsOutpost () {
    return MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
}

// For messages whose value fits into the data pointer itself. A slot without its image child drops
// the message, so callers need not test for it.
void SendImage (FrameId image, uint32_t msg, uintptr_t value) {
    if (image)
        FrameSendMsg(image, msg, (void *)value, nullptr);
}

//===========================================================================
// A slot
//===========================================================================
class CSkBarSlot : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnButtonDown (void * data) override;
    void     OnMouseOver (void * data) override;
    void     OnKeyRemap () override { UpdateHotKey(); }
    void     PlaceSkill (uint32_t sourceSkill);

private:
    // Looked up anew at each use rather than kept, so a missing image shows as 0.
    FrameId  Image () const { return FrameGetChild(m_frameId, GM_SKBAR_SLOT_CHILD_IMAGE); }
    bool     HasStyle (uint32_t style) const { return FrameTestStyles(m_frameId, style) != 0; }
    // Agent 0 means no agent, so an unassigned slot counts neither as controlled nor as a hero's,
    // whatever the client returns.
    bool     IsControlled () const { return m_agent && m_agent == CharCliAgentGetControlled(); }
    bool     IsHero () const { return m_agent && CharCliHeroFindByAgent(m_agent); }
    void     ReadSlot (unsigned hotKey, uint32_t * skill, uint32_t * copy) const;
    void     CheckMatches () const;
    void     SetAgent (uint32_t agent);
    void     SetMode (const GmSkBarMode & mode);
    void     Refresh ();
    void     UpdateCharge ();
    void     UpdateTip ();
    void     UpdateTipPlacement ();
    void     UpdateHotKey ();
    void     SetDarkened (bool flag);
    void     OnBarChanged ();
    uint32_t DropAnswer (const FrameDragMsg & drag);
    void     OnDrop (const FrameDragMsg & drag);
    void     BeginDrag ();

    // 0 while the slot belongs to no agent; ReadSlot then reports an empty slot.
    uint32_t m_agent = 0;
    // The slot's place on the bar, counted from 0; set once in OnCreate.
    uint32_t m_hotKey = 0;
    // True exactly while the shade child exists; SetDarkened keeps the two in step.
    bool     m_darkened = false;
    // The skill and copy last read from the client, 0 for an empty slot. CheckMatches asserts that
    // they still agree with it, so whatever changes the agent or learns of a changed bar must read
    // them again before calling Refresh.
    uint32_t m_skill = 0;
    // Tells apart several copies of one skill on the same bar; recharge, pending and active
    // messages name the copy and not the hot key.
    uint32_t m_copy = 0;
    uint32_t m_edge = EDGE_UNSET;
    uint32_t m_type = TYPE_UNSET;
};

// The image must exist before Refresh and UpdateHotKey run, as both send their results to it. No
// agent is set yet, so this first Refresh shows an empty slot.
void CSkBarSlot::OnCreate (void * data) {
    // The create parameter is the slot index itself, packed into a pointer value; data points to
    // that pointer.
    m_hotKey = (uint32_t)(uintptr_t)*(void **)data;
    ASSERT(m_hotKey < SLOTS && "hotKey < CHAR_SKILL_HOTKEYS");
    const FrameId image = FrameCreate(m_frameId, IMAGE_STYLES, GM_SKBAR_SLOT_CHILD_IMAGE, GmCtlSkImageProc, nullptr,
        nullptr);
    FrameSetLayer(image, 0);
    // Mouse handling belongs to the slot, which takes the clicks, hovers and drops; the image
    // gives up its mouse flags and the slot adds the drop flag further down.
    FrameSetMouseFlags(image, 0, FRAME_MOUSE_ALL);
    Refresh();
    UpdateTipPlacement();
    UpdateHotKey();
    FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_KEY_REMAP);
    // As a deck builder button the whole bar lights up together, so the slot has to follow the
    // mouse beyond its own frame. The handler asserts this style.
    if (HasStyle(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
        FrameSubscribeMsg(m_frameId, FRAME_MSG_MOUSE_FRAME);
    // Subscribes to a whole run of message ids, so it relies on their staying consecutive from the
    // first to the last; an id added between them is subscribed to as well.
    for (uint32_t msg = CHAR_UI_MSG_ADRENALINE_GAINED; msg <= CHAR_UI_MSG_SKILL_BAR_CHANGED; ++msg)
        FrameSubscribeMsg(m_frameId, msg);
    FrameSubscribeMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
    FrameSubscribeMsg(m_frameId, GM_UI_MSG_DECK_BUILDER_AGENT);
    FrameSubscribeMsg(m_frameId, UI_MSG_HINT_SHOWN);
}

// The client's slot; a skill id past the table (which the client should never hold)
// shows as an empty slot rather than reaching the table's assertions.
void CSkBarSlot::ReadSlot (unsigned hotKey, uint32_t * skill, uint32_t * copy) const {
    *skill = *copy = 0;
    // Both results are already zero here, which is what lets CheckMatches pass for a slot without
    // an agent.
    if (!m_agent)
        return;
    CharCliSkillBarGetSlot(m_agent, hotKey, skill, copy);
    if (*skill >= SKILLS) {
        LogMsg(2, "Skill bar: agent %u hot key %u holds skill %u, shown empty", m_agent, hotKey, *skill);
        *skill = *copy = 0;
    }
}

// Guards the rule that the cached skill and copy equal the client's. Both sides go through
// ReadSlot, so an id past the table counts as empty on both and does not trip the assertions.
void CSkBarSlot::CheckMatches () const {
    uint32_t charCliSkillId, charCliSkillCopy;
    ReadSlot(m_hotKey, &charCliSkillId, &charCliSkillCopy);
    ASSERT(charCliSkillId == m_skill && "charCliSkillId == m_skillId");
    ASSERT(charCliSkillCopy == m_copy && "charCliSkillCopy == m_skillCopy");
}

void CSkBarSlot::SetAgent (uint32_t agent) {
    if (agent == m_agent)
        return;
    // The new agent must be stored before ReadSlot, which reads through it, and the pair must be
    // read before Refresh, which asserts that it matches. The hot key follows because it depends
    // on whether the agent is the controlled one.
    m_agent = agent;
    SendImage(Image(), GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, agent);
    ReadSlot(m_hotKey, &m_skill, &m_copy);
    Refresh();
    UpdateHotKey();
    // The deck builder answers with the agent it shows.
    uint32_t answer = 0;
    // If nothing writes an answer it stays 0, and SetDarkened then takes any shade away.
    FrameBroadcastMsg(GM_UI_MSG_DECK_BUILDER_QUERY, (void *)(uintptr_t)agent, &answer);
    SetDarkened(answer != 0);
}

// For a slot the mode decides just where its tip opens; the art around the slots is the bar's own
// matter.
void CSkBarSlot::SetMode (const GmSkBarMode & mode) {
    ASSERT(mode.edge < MODE_EDGES && "edge < MODE_EDGES");
    ASSERT(mode.type < MODE_TYPES && "type < MODE_TYPES");
    if (mode.edge == m_edge && mode.type == m_type)
        return;
    m_edge = mode.edge;
    m_type = mode.type;
    UpdateTipPlacement();
}

// Pushes the slot's complete state to the image, so nothing of an earlier skill stays behind: for
// an empty slot the flags go out as false and the times as zero. The single messages in OnMsg
// later update parts of the same state.
void CSkBarSlot::Refresh () {
    CheckMatches();
    const FrameId image = Image();
    const bool hasSkill = m_skill != 0;
    SendImage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skill);
    UpdateCharge();
    SendImage(image, GM_CTL_SKILL_IMAGE_MSG_SET_MARKED, hasSkill && CharCliSkillBarIsHotKeyToggled(m_agent, m_hotKey));
    SendImage(image, GM_CTL_SKILL_IMAGE_MSG_SET_PENDING,
        hasSkill && CharCliSkillBarIsHotKeyPending(m_agent, m_hotKey));
    SendImage(image, GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE, hasSkill && CharCliSkillBarIsHotKeyActive(m_agent, m_hotKey));

    GmCtlSkImageTimes times = { 0, 0 };
    // The client gives milliseconds and the image takes seconds: 2500 becomes 2.5 remaining. The
    // total is the skill table's recharge, but never less than what remains; with 12 s left of a
    // listed 10 the total is 12, so the remaining part never exceeds the whole.
    const uint32_t recharge = hasSkill ? CharCliSkillBarGetRecharge(m_agent, m_hotKey) : 0;
    // A disabled skill has no end to count down to, so both times are infinite.
    if (recharge == CHAR_SKILL_RECHARGE_DISABLED)
        times = { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() };
    else if (recharge) {
        times.remaining = recharge / 1000.0f;
        times.total = std::max(times.remaining, (float)ConstSkillGetData(m_skill).recharge);
    }
    // The times travel by address and not as a packed value, so SendImage does not fit and the
    // image is tested here.
    if (image)
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &times, nullptr);

    SendImage(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, hasSkill && !GmSkIsAvailable(m_skill));
    SendImage(image, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_OVERLAY,
        HasStyle(SKILL_BAR_STYLE_PLAY) && hasSkill && IsGameMap());
    UpdateTip();
}

// Sends the adrenaline gained so far with the amount the skill table asks for. Null data takes the
// place of the record when the slot is empty or the map is no game map.
void CSkBarSlot::UpdateCharge () {
    const FrameId image = Image();
    if (!image)
        return;
    if (m_skill && IsGameMap()) {
        const GmCtlSkImageCharge charge = { CharCliSkillBarGetAdrenaline(m_agent, m_hotKey),
                                            ConstSkillGetData(m_skill).adrenaline };
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_CHARGE, (void *)&charge, nullptr);
    }
    else
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_CHARGE, nullptr, nullptr);
}

// The preference hides the tips unless the show-tips style overrides it; an empty slot has none in
// either case. Runs again when the preference or the toggled state changes, as both affect the
// result.
void CSkBarSlot::UpdateTip () {
    if (!m_skill || (PrefGetFlag(PREF_FLAG_HIDE_BAR_TIPS) && !HasStyle(SKILL_BAR_STYLE_SHOW_TIPS))) {
        FrameClearTip(m_frameId);
        return;
    }
    // The hint names what a toggle would do next: a hero's skill that is toggled now gets the
    // enable hint, one that is not gets the disable hint.
    uint32_t tipFlags = 0;
    if (IsHero())
        tipFlags = CharCliSkillBarIsHotKeyToggled(m_agent, m_hotKey) ? TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT
                                                                      : TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT;
    const TipSkillMsgCreate record = { m_skill, tipFlags, TIP_SKILL_POWER_AGENT, m_agent, 0 };
    FrameSetTip(m_frameId, 0, GmTipSkillProc, &record, sizeof(record));
}

// Without a valid mode this leaves the tip options alone, as when OnCreate calls it; SetMode then
// brings the real placement.
void CSkBarSlot::UpdateTipPlacement () {
    if (m_edge >= MODE_EDGES || m_type >= MODE_TYPES)
        return;
    const BarArt & art = s_art[m_type * MODE_EDGES + m_edge];
    FrameSetTipOptions(m_frameId, art.tipAnchor, art.tipAlign, &art.tipOffset);
}

void CSkBarSlot::UpdateHotKey () {
    // FRAME_KEYS, one past the last key, tells the image that there is no key to show. It stays so
    // for bars that are not played from and for agents the player does not control.
    uint32_t key = FRAME_KEYS;
    if (HasStyle(SKILL_BAR_STYLE_PLAY) && IsControlled()) {
        uint32_t table[FRAME_KEYS];
        FrameKeyGetRemapTable(FRAME_KEYS, table);
        // The table gives the game key for each OS key, so the wanted key is found by searching
        // backwards through it: hot key 2 looks for GM_KEY_SKILL_FIRST + 2. If several OS keys
        // lead there, the lowest is shown.
        for (uint32_t os = 0; os < FRAME_KEYS; ++os)
            if (table[os] == GM_KEY_SKILL_FIRST + m_hotKey) {
                key = os;
                break;
            }
    }
    SendImage(Image(), GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY, key);
}

// Without the deck builder button style the flag counts as false. The early return keeps a
// repeated message from creating a second shade, or from asserting on one already gone.
void CSkBarSlot::SetDarkened (bool flag) {
    const bool darkened = flag && HasStyle(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON);
    if (darkened == m_darkened)
        return;
    m_darkened = darkened;
    SendImage(Image(), GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, darkened);
    if (darkened) {
        const FrameId shade = FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, GM_SKBAR_SLOT_CHILD_SHADE, CtlImgProc,
            nullptr, nullptr);
        // The shade covers the slot, so it gives up its mouse flags like the image does, leaving
        // the clicks to the slot below.
        FrameSetMouseFlags(shade, 0, FRAME_MOUSE_ALL);
        FrameSetLayer(shade, SHADE_LAYER);
        HGrMaterial material = GrBuildSolidMaterialEx(SHADE_COLOR, SHADE_FLAGS, 0);
        CtlImgSetImage(shade, material, { 0, 0 }, { 1, 1 }, { 0, 0 });
        // Closes the handle built here, once the shade has been given the material.
        HandleClose((HHandle)material);
    }
    else {
        const FrameId darkenerFrameId = FrameGetChild(m_frameId, GM_SKBAR_SLOT_CHILD_SHADE);
        ASSERT(darkenerFrameId && "darkenerFrameId");
        FrameDestroy(darkenerFrameId);
    }
}

void CSkBarSlot::OnBarChanged () {
    uint32_t skill, copy;
    ReadSlot(m_hotKey, &skill, &copy);
    // Compares with the old cached skill, so it has to come before the assignments below. A skill
    // newly arrived during a game plays the effect; an emptied slot or a mere change of copy does
    // not.
    if (skill && skill != m_skill && IsGameMap())
        SendImage(Image(), GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
    // The cache is updated before Refresh, which asserts that it agrees with the client.
    m_skill = skill;
    m_copy = copy;
    Refresh();
}

// The cases are tried in a fixed order and the first that fits takes the click: hero callout,
// outpost callout, deck builder button, use of the skill, drag. Callouts come first so that
// calling out a skill does not also use it.
void CSkBarSlot::OnButtonDown (void * data) {
    const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
    if (mouse.button != 0)
        return;
    if (m_skill && IsHero()) {
        uint32_t calloutMode = 0;
        // The mode stays 0 unless a receiver of the broadcast sets it.
        FrameBroadcastMsg(GM_VIEW_UI_MSG_HERO_CALLOUT_QUERY, nullptr, &calloutMode);
        if (calloutMode) {
            CharCliSkillBarCallout(m_agent, m_hotKey);
            return;
        }
    }
    if (GmChatIsCalloutKeyDown() && IsOutpost()) {
        CharCliSendCallout(CALLOUT_OUTPOST_SKILL, m_agent);
        return;
    }
    if (HasStyle(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)) {
        FrameBroadcastMsg(GM_UI_MSG_DECK_BUILDER_TOGGLE, (void *)(uintptr_t)m_agent, nullptr);
        return;
    }
    if (HasStyle(SKILL_BAR_STYLE_PLAY) && IsGameMap() && m_skill) {
        // A hero's skill that is already active goes to CharCliSkillBarUseActive; otherwise it is
        // used on the player's current target. The controlled character's own skills take the same
        // path as its keys, through GmSkUseHotkey.
        if (IsHero()) {
            if (CharCliSkillBarIsHotKeyActive(m_agent, m_hotKey))
                CharCliSkillBarUseActive(m_agent, m_hotKey);
            else
                CharCliSkillBarUseOnTarget(m_agent, m_hotKey, AvGetTarget());
        }
        else if (IsControlled())
            GmSkUseHotkey(m_agent, m_hotKey);
        // Returns even when the agent is neither a hero nor the controlled one, so a filled slot
        // on a played bar cannot be dragged during a game.
        return;
    }
    if (m_skill && m_agent)
        BeginDrag();
}

void CSkBarSlot::BeginDrag () {
    FrameSizeF size = { 0, 0 };
    if (const FrameId image = Image())
        FrameGetRects(image, nullptr, &size, nullptr, nullptr);
    // The picture has the size of the slot's image and is held at its centre: a 40 x 40 image is
    // held at 20, 20.
    const FrameId picture = FrameDragCreateFrame(0, GmCtlSkImageProc, nullptr, size, { size.w / 2, size.h / 2 });
    if (picture)
        FrameSendMsg(picture, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)m_skill, nullptr);
    // Names the source slot as well as the skill, so that the target can check the agent and tell
    // a swap between slots from a skill out of the list.
    const GmSkBarDrag drag = { m_skill, m_agent, m_hotKey };
    FrameDragBegin(m_frameId, 0, 0, GM_SKBAR_DRAG_SKILL, &drag, sizeof(drag));
}

void CSkBarSlot::OnMouseOver (void * data) {
    // Deck builder buttons take their hover from the mouse frame message instead, which covers the
    // whole bar.
    if (HasStyle(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
        return;
    const bool entering = (uintptr_t)data != 0;
    SendImage(Image(), GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, entering && m_skill);
}

// Answers the drag and, as a side effect, sets the highlight to match. A drop must come from the
// same agent and bring a different skill, which also rules out a slot dropped on itself; an empty
// slot takes any skill that passes the other tests. Skills from the list are accepted in outposts
// alone, while moves between slots are not bound to the map.
uint32_t CSkBarSlot::DropAnswer (const FrameDragMsg & drag) {
    ASSERT(GM_SKBAR_DRAG_SKILL == drag.value && "MOUSE_OP_DRAG_SKILL == msg.code");
    const GmSkBarDrag * dragged = (const GmSkBarDrag *)drag.data;
    const bool accept = m_agent && dragged && dragged->agent == m_agent && dragged->skill != m_skill
        && !(dragged->hotKey == GM_SKBAR_HOTKEY_LIST && MissionCliGetMap() != MISSION_CLI_MAP_OUTPOST);
    SendImage(Image(), GM_CTL_SKILL_IMAGE_MSG_SET_DROP_HIGHLIGHT, accept);
    return accept ? GM_SKBAR_DROP_ACCEPT : 0;
}

void CSkBarSlot::OnDrop (const FrameDragMsg & drag) {
    ASSERT(GM_SKBAR_DRAG_SKILL == drag.value && "MOUSE_OP_DRAG_SKILL == msg.code");
    ASSERT(m_agent && "m_agentId");
    const GmSkBarDrag & dragged = *(const GmSkBarDrag *)drag.data;
    // Relies on DropAnswer having accepted the drag; the agent and the source are not weighed
    // again beyond these assertions.
    ASSERT(dragged.skill && dragged.agent && dragged.hotKey <= GM_SKBAR_HOTKEY_LIST);
    if (dragged.hotKey == GM_SKBAR_HOTKEY_LIST)
        PlaceSkill(dragged.skill);
    else {
        // The bar may have changed while the drag was under way, so the source slot is read again
        // and the swap is skipped if it no longer holds the dragged skill.
        uint32_t skill, copy;
        ReadSlot(dragged.hotKey, &skill, &copy);
        if (skill == dragged.skill)
            CharCliSkillBarSwap(m_agent, dragged.hotKey, m_hotKey);
    }
    SendImage(Image(), GM_CTL_SKILL_IMAGE_MSG_SET_DROP_HIGHLIGHT, false);
}

// The number of copies of a skill the agent may put on its bar: the copies the
// controlled character learned (one on maps where every skill is open, and on a
// sealed-deck map whose deck holds the skill); one for a hero.
uint32_t CopiesAllowed (uint32_t agent, uint32_t skill) {
    // The order matters: a map that opens every skill ends the question, then the sealed deck is
    // asked, and the learned count decides whatever is left, including a sealed-deck map with a
    // seed of 0 or a deck without the skill.
    if (agent == CharCliAgentGetControlled()) {
        const uint32_t map = MissionCliGetMapId();
        if (ConstMapIgnoresCampaigns(map))
            return 1;
        const uint32_t seed = PrefGetValue(PREF_VALUE_SEALED_SEED);
        if (ConstMapIsSealedDeck(map) && seed) {
            const ConstSkill & row = ConstSkillGetData(skill);
            const bool elite = (row.flags & SKILLFLAG_ELITE) != 0;
            // The deck is asked twice, for the skill's own profession and for profession 0; either
            // hit allows the one copy.
            if (ConstSealedDeckContains(skill, seed, row.profession, elite)
                    || ConstSealedDeckContains(skill, seed, 0, elite))
                return 1;
        }
        return CharCliSkillGetLearned(skill);
    }
    // An agent that is not the controlled one has to be a hero, and the skill must be unlocked on
    // the account. Both are preconditions here and assert instead of giving 0.
    ASSERT(CharCliHeroFindByAgent(agent) && "No valid case for switch variable 'agentKind'");
    const CBitArray * unlockedSkills = nullptr;
    AccountCliGetUnlockedSkills(&unlockedSkills);
    ASSERT(unlockedSkills && unlockedSkills->Test(skill) && "unlockedSkills->BitTest(sourceSkillId)");
    return 1;
}

// Works out which copy goes into this slot, clears what stands in its way and asks the client to
// set it. The cached skill and copy are not written here; they follow in OnBarChanged when the
// client reports the changed bar.
void CSkBarSlot::PlaceSkill (uint32_t sourceSkill) {
    ASSERT(sourceSkill && sourceSkill < SKILLS && sourceSkill != m_skill);
    ASSERT(m_agent && "m_agentId");
    uint32_t skill = sourceSkill;
    const ConstSkill & source = ConstSkillGetData(skill);
    // A linked skill is placed as the one it links to. The fold below comes second so that it also
    // catches a link that leads to the folded skill, and all the counting after it uses the final
    // id.
    if ((source.flags & SKILL_LINK_FLAG) && source.linkedSkill < SKILLS)
        skill = source.linkedSkill;
    if (skill == SKILL_FOLDED)
        skill = SKILL_FOLDED_TO;
    const uint32_t allowed = CopiesAllowed(m_agent, skill);
    if (!allowed)
        return;

    // The copies already on the bar, and the slot of copy 0.
    uint32_t bar[SLOTS], copies[SLOTS];
    // One bit for each copy number of this skill found on the bar. Copy numbers of 32 and up are
    // left out, because a shift that wide is undefined for a 32-bit value.
    uint32_t used = 0;
    unsigned firstCopySlot = SLOTS;
    // Reads the whole bar, since the conflict check below needs the other skills too. Going from
    // the last slot down leaves firstCopySlot at the lowest slot that holds copy 0.
    for (unsigned k = SLOTS; k-- > 0; ) {
        ReadSlot(k, &bar[k], &copies[k]);
        if (bar[k] != skill)
            continue;
        if (copies[k] < 32)
            used |= 1u << copies[k];
        if (copies[k] == 0)
            firstCopySlot = k;
    }
    // The lowest free copy number: with copies 0 and 2 on the bar, used is binary 101 and copy
    // becomes 1. The limit of 32 ends the search when every bit is set.
    uint32_t copy = 0;
    while (copy < 32 && (used >> copy & 1))
        ++copy;

    // Allowed copies are numbered from 0, so a lowest free number equal to the allowed count means
    // that all are in use. With one allowed and copy 0 in slot 5, copy comes out as 1; slot 5 is
    // emptied and copy 0 is placed here.
    if (copy == allowed) {
        // Every copy is on the bar: the first moves here.
        if (firstCopySlot < SLOTS)
            CharCliSkillBarSetSlot(m_agent, firstCopySlot, 0, 0);
        copy = 0;
    }
    else {
        // Bit k stands for slot k: a result of binary 100 has slot 2 emptied before the new skill
        // goes in.
        const uint32_t conflicts = ConstSkillGetBarConflicts(skill, m_hotKey, bar);
        for (unsigned k = 0; k < SLOTS; ++k) {
            if (!(conflicts >> k & 1))
                continue;
            // Taken from the bar as read above, since the client's slot is about to be cleared.
            const uint32_t removedSkill = bar[k];
            ASSERT(removedSkill < SKILLS && "removedSkill < SKILLS");
            CharCliSkillBarSetSlot(m_agent, k, 0, 0);
            // Other skills are removed without a word; a limited one is named to the player in the
            // system channel.
            if (removedSkill && (ConstSkillGetData(removedSkill).flags & SKILLFLAG_LIMITED)) {
                const CodedString * name = TextFromId(ConstSkillGetData(removedSkill).nameText);
                CommCliPostText(CHAT_CHANNEL_SYSTEM, TextEncode(GM_SKBAR_TEXT_RESTRICTED, TEXT_PARAM_NUM_FIRST, 3,
                    TEXT_PARAM_CODED_FIRST, name, 0));
            }
        }
    }
    // Comes last, so that the moved copy and the conflicting skills are off the bar before the new
    // one is set.
    CharCliSkillBarSetSlot(m_agent, m_hotKey, skill, copy);
}

} // namespace

// Any nonzero answer shows the taken cursor, so an answer that asks for removal counts as taken
// too if it is not 0.
uint32_t GmSkBarDragCursor (uint32_t answer) {
    return answer ? CURSOR_TAKEN : CURSOR_REFUSED;
}

namespace {

// Depending on the message, data is either the value itself packed into the pointer or the address
// of a record. Messages handled here return 0 and do not reach the base class.
uint32_t CSkBarSlot::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_DROP_QUERY: {
            // In a query, drag.answer holds the address to write the answer to; in the drag move
            // and drag end messages below it is the answer itself.
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            *(uint32_t *)drag.answer = DropAnswer(drag);
            return 0;
        }
        case FRAME_MSG_DROP_HOVER:
            // Null data means that the drag has left the slot, so the highlight set by DropAnswer
            // goes off.
            if (!data)
                SendImage(Image(), GM_CTL_SKILL_IMAGE_MSG_SET_DROP_HIGHLIGHT, false);
            return 0;
        case FRAME_MSG_DROP:
            OnDrop(*(const FrameDragMsg *)data);
            return 0;
        case FRAME_MSG_DRAG_MOVE: {
            wchar_t path[FILE_ID_MAX_PATH];
            // Chosen anew on each move, since the answer changes with what lies under the mouse.
            FileIdToPath(GmSkBarDragCursor((uint32_t)((const FrameDragMsg *)data)->answer), path);
            FrameSetCursorFile(m_frameId, path, CURSOR_HOT_SPOT);
            FrameCursorActivate(m_frameId);
            return 0;
        }
        case FRAME_MSG_DRAG_END: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            // This slot is the drag's source. It changes the bar just for a removal; a drop on
            // another slot is carried out by that slot's OnDrop.
            if (drag.answer == GM_SKBAR_DROP_REMOVE && m_agent)
                CharCliSkillBarSetSlot(m_agent, m_hotKey, 0, 0);
            // The cursor and the dragged picture are cleared however the drag ended, so this must
            // not depend on the answer.
            FrameClearCursor(m_frameId);
            FrameCursorActivate(0);
            FrameDragDestroyFrame();
            return 0;
        }
        case FRAME_MSG_MOUSE_FRAME: {
            ASSERT(HasStyle(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON));
            const FrameId over = ((const FrameMouseFrameMsg *)data)->newId;
            const FrameId bar = FrameGetParent(m_frameId);
            // Each slot tests for a frame under the common bar, so all of them light up and go
            // dark together as one button.
            SendImage(Image(), GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, over && FrameIsAncestor(bar, over));
            return 0;
        }
        case GM_SKBAR_SLOT_MSG_SET_AGENT:
            SetAgent((uint32_t)(uintptr_t)data);
            return 0;
        case GM_SKBAR_SLOT_MSG_SET_MODE:
            SetMode(*(const GmSkBarMode *)data);
            return 0;
        case GM_SKBAR_SLOT_MSG_PLACE_SKILL:
            PlaceSkill((uint32_t)(uintptr_t)data);
            return 0;
        case CHAR_UI_MSG_ADRENALINE_GAINED: {
            const CharCliSkillAdrenalineGained & gained = *(const CharCliSkillAdrenalineGained *)data;
            if (m_agent && gained.agent == m_agent) {
                CheckMatches();
                // An infinite or not-a-number strike is dropped and does not reach the image.
                if (std::isfinite(gained.strike))
                    FrameSendMsg(Image(), GM_CTL_SKILL_IMAGE_MSG_FLASH_CHARGE, (void *)&gained.strike, nullptr);
            }
            return 0;
        }
        case CHAR_UI_MSG_ADRENALINE_CHANGED:
            if (m_agent && ((const CharCliSkillAgent *)data)->agent == m_agent)
                UpdateCharge();
            return 0;
        case CHAR_UI_MSG_HOTKEY_TOGGLED: {
            const CharCliSkillHotKeyOn & on = *(const CharCliSkillHotKeyOn *)data;
            if (m_agent && on.agent == m_agent && on.hotKey == m_hotKey) {
                // The tip is rebuilt along with the mark because a hero's hint depends on the
                // toggled state.
                SendImage(Image(), GM_CTL_SKILL_IMAGE_MSG_SET_MARKED, on.on != 0);
                UpdateTip();
            }
            return 0;
        }
        case CHAR_UI_MSG_SKILL_PENDING:
        case CHAR_UI_MSG_HOTKEY_ACTIVE: {
            const CharCliSkillUseOn & use = *(const CharCliSkillUseOn *)data;
            // Matched by skill and copy, as the message names no hot key: with two copies of one
            // skill on the bar, just the one meant reacts.
            if (m_skill && use.agent == m_agent && use.skill == m_skill && use.copy == m_copy)
                SendImage(Image(), hdr.msgId == CHAR_UI_MSG_SKILL_PENDING ? GM_CTL_SKILL_IMAGE_MSG_SET_PENDING
                                                                          : GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE,
                    use.on != 0);
            return 0;
        }
        case CHAR_UI_MSG_RECHARGE: {
            const CharCliSkillRecharge & recharge = *(const CharCliSkillRecharge *)data;
            if (!m_skill || recharge.agent != m_agent || recharge.skill != m_skill || recharge.copy != m_copy)
                return 0;
            // Negative or not-a-number seconds mean nothing a clock can show.
            if (!(recharge.value >= 0) || !(recharge.seconds >= 0)) {
                LogMsg(2, "Skill bar: recharge of %g of %g seconds dropped", (double)recharge.value,
                    (double)recharge.seconds);
                return 0;
            }
            // These values are in seconds already, unlike the milliseconds Refresh converts.
            // Infinity passes the test above, which fits its use in Refresh for a disabled skill.
            const GmCtlSkImageTimes times = { recharge.value, recharge.seconds };
            FrameSendMsg(Image(), GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (void *)&times, nullptr);
            return 0;
        }
        case CHAR_UI_MSG_SKILL_BAR_CHANGED:
            if (m_agent && ((const CharCliSkillAgent *)data)->agent == m_agent)
                OnBarChanged();
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (((const uint32_t *)data)[0] == PREF_FLAG_HIDE_BAR_TIPS)
                UpdateTip();
            return 0;
        case GM_UI_MSG_DECK_BUILDER_AGENT:
            SetDarkened((uintptr_t)data != 0);
            return 0;
        case UI_MSG_HINT_SHOWN:
            // Each hot key has its own hint id, counted from GM_SKBAR_ATTENTION_FIRST: the slot of
            // hot key 3 reacts to that id + 3, and just on the controlled character's bar.
            if ((uintptr_t)data == GM_SKBAR_ATTENTION_FIRST + m_hotKey && IsControlled())
                SendImage(Image(), GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

//===========================================================================
// The bar
//===========================================================================
class CSkBar : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnPaint (void * data) override;
    void     OnMoved (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;
#if defined(VD_TEST_BUILD)
    void     OnFrameTick (void * data) override;
#endif

private:
    // Layout and measuring both go through here, so the size the bar asks for and the places of
    // its slots follow one rule.
    GmSkBarGrid Grid (float width, float height) const {
        return GmSkBarComputeGrid(width, height, FrameTestStyles(m_frameId, SKILL_BAR_STYLE_SINGLE_ROW) != 0);
    }
    void     SetMode (uint32_t edge, uint32_t type);

    uint32_t m_agent = 0;
    uint32_t m_edge = EDGE_UNSET;
    uint32_t m_type = TYPE_UNSET;
#if defined(VD_TEST_BUILD)
    // What the last tick found, kept so that the event is sent on the change and not on each tick.
    bool     m_settled = false;
#endif
};

void CSkBar::OnCreate (void *) {
    const uint32_t slotStyles = FrameTestStyles(m_frameId, SLOT_STYLES);
    // The slots have to exist before SetMode, which hands the mode on to the children it finds.
    // The index is passed as the create parameter that the slot's OnCreate unpacks.
    for (uint32_t k = 0; k < SLOTS; ++k)
        FrameCreate(m_frameId, slotStyles, GM_SKBAR_SLOT_FIRST + k, GmSkBarSlotProc, (void *)(uintptr_t)k, nullptr);
    // The type is decided here from the map; OnMoved later changes the edge alone.
    SetMode(EDGE_BOTTOM, IsOutpost() ? TYPE_UNLOCKED : TYPE_LOCKED);
#if defined(VD_TEST_BUILD)
    FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
#endif
}

#if defined(VD_TEST_BUILD)
// A run driven from outside takes its picture of the bar once every skill on it shows
// its icon whole: "skillbar-settled" as the last icon comes (an empty bar is not).
void CSkBar::OnFrameTick (void *) {
    bool settled = false;
    for (uint32_t k = 0; k < SLOTS; ++k) {
        const FrameId slot = FrameGetChild(m_frameId, k);
        const FrameId image = slot ? FrameGetChild(slot, GM_SKBAR_SLOT_CHILD_IMAGE) : 0;
        uint32_t shows = GM_CTL_SKILL_IMAGE_NO_SKILL;
        if (image)
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_IS_SETTLED, nullptr, &shows);
        // One waiting icon is enough to call the bar unsettled, whatever the slots before it gave,
        // so the search ends. Empty slots and missing images count neither for nor against.
        if (shows == GM_CTL_SKILL_IMAGE_WAITING) {
            settled = false;
            break;
        }
        settled = settled || shows == GM_CTL_SKILL_IMAGE_SHOWN;
    }
    if (settled && !m_settled)
        UiTraceEvent("skillbar-settled");
    m_settled = settled;
}
#endif

void CSkBar::SetMode (uint32_t edge, uint32_t type) {
    if (edge == m_edge && type == m_type)
        return;
    m_edge = edge;
    m_type = type;
    const GmSkBarMode mode = { edge, type };
    for (uint32_t k = 0; k < SLOTS; ++k)
        if (const FrameId slot = FrameGetChild(m_frameId, k))
            FrameSendMsg(slot, GM_SKBAR_SLOT_MSG_SET_MODE, (void *)&mode, nullptr);
    // The art painted round the bar depends on the mode as well as the slots' tips do.
    FrameInvalidateContent(m_frameId);
}

void CSkBar::OnPaint (void * data) {
    const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
    // Draws just when the style asks for it, and in the pass for layer bit 0.
    if (!FrameTestStyles(m_frameId, SKILL_BAR_STYLE_FRAME_ART) || !(render.layers & 1))
        return;
    ASSERT(m_edge < MODE_EDGES && "m_modeEdge < MODE_EDGES");
    ASSERT(m_type < MODE_TYPES && "m_modeType < MODE_TYPES");
    const BarArt & art = s_art[m_type * MODE_EDGES + m_edge];
    // Margins are given by screen side and added before any mirroring. A locked bottom bar from
    // 100, 20 to 500, 70 gets art from 84, 9 to 516, 77.
    FrameRectF rect = { render.frame.x0 - art.margins[0], render.frame.y0 - art.margins[1],
                        render.frame.x1 + art.margins[2], render.frame.y1 + art.margins[3] };
    // Swapping two opposite ends of the rectangle mirrors the picture within the same area.
    if (art.mirror & 1)
        std::swap(rect.x0, rect.x1);
    if (art.mirror & 2)
        std::swap(rect.y0, rect.y1);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(art.fileId, path);
    FrameContentAddArtScaled(m_frameId, rect, path, ART_DIMS, ART_OPERATION, ART_TEX_FLAGS, 0, nullptr);
}

// A bar taller than wide belongs to the left or right edge, any other, a square one included, to
// the top or bottom; its centre then picks the nearer side. In a parent 1000 wide, a tall bar at
// 900 with width 50 has its centre at 925, past 500, and goes right. A centre exactly in the
// middle gives left or bottom.
void CSkBar::OnMoved (void * data) {
    const FrameMsgPlaced & placed = *(const FrameMsgPlaced *)data;
    uint32_t edge;
    if (placed.height > placed.width)
        edge = placed.x + placed.width / 2 > placed.parentWidth / 2 ? EDGE_RIGHT : EDGE_LEFT;
    else
        edge = placed.y + placed.height / 2 > placed.parentHeight / 2 ? EDGE_TOP : EDGE_BOTTOM;
    SetMode(edge, m_type);
}

void CSkBar::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    const GmSkBarGrid grid = Grid(layout.width, layout.height);
    for (uint32_t k = 0; k < SLOTS; ++k) {
        const FrameId slot = FrameGetChild(m_frameId, k);
        if (!slot)
            continue;
        // Slots run left to right and rows from the top down, while y counts upwards from the
        // bottom. With 4 columns of size 50 in a height of 100, slot 5 lands at x 50, y 0.
        const float x = (float)(k % grid.columns) * grid.size;
        const float y = layout.height - grid.size - (float)(k / grid.columns) * grid.size;
        FrameSetRect(slot, { x, y }, { grid.size, grid.size });
    }
}

void CSkBar::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    // Answers with the space the slots really fill, which can be less than was offered because
    // they stay square.
    const GmSkBarGrid grid = Grid(measure.width, measure.height);
    *measure.answer = { grid.columns * grid.size, grid.rows * grid.size };
}

uint32_t CSkBar::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case GM_SKBAR_MSG_QUERY_ICON_SIZE: {
            FrameSizeF * iconDims = (FrameSizeF *)result;
            // The caller must pass a place for the result; it gets a zero size if the first slot
            // does not exist.
            ASSERT(iconDims && "iconDims");
            *iconDims = { 0, 0 };
            // The slots are the bar's children 0..7 (by hot key): the first's size is every one's.
            if (const FrameId slot = FrameGetChild(m_frameId, GM_SKBAR_SLOT_FIRST))
                FrameGetRects(slot, nullptr, iconDims, nullptr, nullptr);
            return 0;
        }
        case GM_SKBAR_MSG_SET_AGENT: {
            const uint32_t agent = (uint32_t)(uintptr_t)data;
            // The same agent again is ignored; changes to its bar reach the slots through their
            // own subscriptions.
            if (agent == m_agent)
                return 0;
            m_agent = agent;
            for (uint32_t k = 0; k < SLOTS; ++k)
                if (const FrameId slot = FrameGetChild(m_frameId, k))
                    FrameSendMsg(slot, GM_SKBAR_SLOT_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

GmSkBarGrid GmSkBarComputeGrid (float width, float height, bool singleRow) {
    // Written as a negated test so that a not-a-number height is caught along with zero and
    // negative ones, before anything is divided by it.
    if (!(height > 0))
        return { SLOTS, 1, 0 };
    if (singleRow)
        return { SLOTS, 1, std::min(height, width / SLOTS) };
    // With c columns and 8 / c rows of square slots, the grid's aspect is c x c / 8, so the
    // choices are 1/8, 1/2, 2 and 8. For 400 x 100 the aspect is 4, the nearest is 2, and the
    // result is 4 columns, 2 rows and size 50.
    const float aspect = width / height;
    uint32_t columns = 1;
    float best = std::fabs(aspect - 1.0f / SLOTS);
    for (uint32_t c : { 2u, 4u, 8u }) {
        const float error = std::fabs(aspect - (float)(c * c) / SLOTS);
        // The strict comparison keeps the fewer columns on a tie: an aspect of 5 lies 3 away from
        // both 2 and 8 and gives 4 columns.
        if (error < best) {
            best = error;
            columns = c;
        }
    }
    const uint32_t rows = SLOTS / columns;
    // The tighter of the two directions sets the size, so the grid fits both the width and the
    // height.
    return { columns, rows, std::min(height / rows, width / columns) };
}

// Lets other code place a skill as a drop from the list would. PlaceSkill's conditions pass to the
// caller: the slot has an agent, and the skill is a nonzero id within the table that the slot does
// not hold already.
void GmSkBarSlotPlaceSkill (FrameId slot, uint32_t sourceSkill) {
    ASSERT(FrameHasClass(slot, GmSkBarSlotProc));
    FrameSendMsg(slot, GM_SKBAR_SLOT_MSG_PLACE_SKILL, (void *)(uintptr_t)sourceSkill, nullptr);
}

uint32_t GmSkBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkBar>(hdr, data, result);
}

// Besides creating slots, this procedure is what GmSkBarSlotPlaceSkill tests to know a slot frame
// from others.
uint32_t GmSkBarSlotProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkBarSlot>(hdr, data, result);
}
