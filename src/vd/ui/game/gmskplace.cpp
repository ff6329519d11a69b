// The skill placement dialog (see gmskplace.h).
#include "vd/ui/game/gmskplace.h"
#include <cstdio>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/const/constskill.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlskcard.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/gmtipskill.h"

namespace {

// Runs the placement prompt as two frame procs, the dialog and its slot icons. CSkPlace::Create
// checks the posted record, builds the children, fills the icons through ShowBar and subscribes to
// bar changes. A click on an icon reaches OnChildNotify and then Pick, which keeps the slot in
// m_hotKey; Equip sends that value and destroys the frame, while Cancel closes it so that
// OnCloseQuery answers instead. CSkPlaceIcon sits on the skill image control and adds the tooltip
// and the growth under the mouse.
const unsigned TITLE_TEXT_STYLE = 8;
const TextId   TEXT_TITLE       = 870;
const TextId   TEXT_LEARNED[2]  = { 56176, 871 };      // by owned
const TextId   TEXT_NO_ROOM[2]  = { 56177, 872 };
const TextId   TEXT_LATER       = 873;
const TextId   TEXT_EQUIP[2]    = { 56175, 874 };
const TextId   TEXT_CANCEL[2]   = { 24, 875 };
// Equip starts disabled, and Pick enables it. A click on it therefore finds a real slot in
// m_hotKey.
const uint32_t EQUIP_STYLES     = 0x24000 | FRAME_STYLE_DISABLED;
const uint32_t CANCEL_STYLES    = 0x20000;
const uint32_t BORDER_PARAM     = 2;
const float    NEW_ABOVE        = 2;
const wchar_t  FORM_OWNED[]     = L"GmSkillPlace";
const wchar_t  FORM_NOT_OWNED[] = L"GmSkillPlace-NotOwned";
const FrameSizeF NATURAL        = { 400, 340 };
const FramePointF TIP_OFFSET    = { -4, -4 };
const float    HOVER_GROWTH     = 0.1f;

// Packs a number into the data pointer of a message; the receiver casts it back, as
// CSkPlaceIcon::OnMsg does, and must not dereference it.
void * P (uint32_t value) {
    return (void *)(uintptr_t)value;
}

// The param is a local, so its address is good only for the creation call.
FrameId Text (FrameId parent, uint32_t code, TextId text, const wchar_t name[]) {
    const CtlTextCreateParam param = { TextFromId(text) };
    return FrameCreate(parent, 0, code, CtlTextProc, (void *)&param, name);
}

class CSkPlace : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    // Reached through FrameClose, as from Cancel. Equip has sent its own answer and uses
    // FrameDestroy instead.
    void     OnCloseQuery (void *) override { CharCliSkillPlace(GM_SK_PLACE_NONE); }
    void     OnChildNotify (void * data) override;
    void     OnMeasure (void * data) override { *((const FrameMsgMeasure *)data)->answer = NATURAL; }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool    Create (const GmSkPlaceCreate * create);
    void    ShowBar ();
    void    Pick (uint32_t code);

    // The picked slot, 0 to 7, or GM_SK_PLACE_NONE before the first pick. Pick also needs it to
    // find the icon to undim.
    uint32_t m_hotKey = GM_SK_PLACE_NONE;
    uint32_t m_skill = 0;
};

// Returns false before it creates a child or subscribes to anything, so a refused dialog stays
// empty; the caller then sends the answer and closes it.
bool CSkPlace::Create (const GmSkPlaceCreate * create) {
    ASSERT(create && "msg.createParam");
    // Skill 0 is refused as well as ids from SKILLS up, so the valid ids are 1 to SKILLS - 1.
    if (!create->skill || create->skill >= SKILLS) {
        LogMsg(2, "Skill placement: skill %u beyond the skill table; answered later", create->skill);
        return false;
    }
    m_skill = create->skill;
    // Brought down to 0 or 1 because it indexes the two-entry text tables: an owned of 5 must read
    // entry 1.
    const unsigned owned = create->owned ? 1 : 0;
    const FrameId frame = m_frameId;
    FrameAddClass(frame, CtlDefDlgProc, 0);
    FrameSetTextStyle(Text(frame, GM_SK_PLACE_CHILD_TITLE, TEXT_TITLE, L"TxtTitle"), TITLE_TEXT_STYLE);
    Text(frame, GM_SK_PLACE_CHILD_LEARNED, TEXT_LEARNED[owned], L"TxtLearned");
    const FrameId info = FrameCreate(frame, 0, GM_SK_PLACE_CHILD_INFO, GmCtlSkCardProc, nullptr, L"SkillInfo");
    FrameAddClass(info, UiCtlBorderProc, BORDER_PARAM);
    // The card takes the controlled character, who would use the skill, and not create->agent.
    FrameSendMsg(info, GM_CTL_SK_CARD_MSG_SET_AGENT, P(CharCliAgentGetControlled()), nullptr);
    FrameSendMsg(info, GM_CTL_SK_CARD_MSG_SET_SKILL, P(m_skill), nullptr);
    Text(frame, GM_SK_PLACE_CHILD_NO_ROOM, TEXT_NO_ROOM[owned], L"TxtNoRoom");
    for (uint32_t slot = 0; slot < GM_SK_PLACE_SLOTS; ++slot) {
        wchar_t name[16];
        // Names count from 1 and codes from GM_SK_PLACE_CHILD_SLOT0: slot 0 is SkillIcon1 with
        // code 9, slot 7 is SkillIcon8 with code 16.
        swprintf(name, 16, L"SkillIcon%u", slot + 1);
        FrameCreate(frame, 0, GM_SK_PLACE_CHILD_SLOT0 + slot, GmSkPlaceIconProc, nullptr, name);
    }
    // Hidden until the first pick gives it a place. Its skill is set once below, and Pick only
    // moves and shows it.
    const FrameId picked = FrameCreate(frame, FRAME_STYLE_HIDDEN, GM_SK_PLACE_CHILD_NEW, GmCtlSkImageProc, nullptr,
        nullptr);
    FrameSetMouseFlags(picked, 0, 0xFFFFFFFF);
    FrameSendMsg(picked, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, P(m_skill), nullptr);
    if (owned)
        Text(frame, GM_SK_PLACE_CHILD_LATER, TEXT_LATER, L"TxtLater");
    const CtlBtnCreateParam equip = { TextFromId(TEXT_EQUIP[owned]) };
    FrameCreate(frame, EQUIP_STYLES, GM_SK_PLACE_CHILD_EQUIP, UiCtlBtnProc, (void *)&equip, L"BtnEquip");
    const CtlBtnCreateParam cancel = { TextFromId(TEXT_CANCEL[owned]) };
    FrameCreate(frame, CANCEL_STYLES, GM_SK_PLACE_CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, L"BtnCancel");
    const FrameId border = FrameCreate(frame, 0, GM_SK_PLACE_CHILD_BORDER, UiCtlBorderProc, nullptr, L"IconBorder");
    FrameSetMouseFlags(border, 0, 0xFFFFFFFF);
    FrameSetName(frame, owned ? FORM_OWNED : FORM_NOT_OWNED);
    // Looks the icons up by code, so it has to follow the loop that creates them.
    ShowBar();
    FrameSubscribeMsg(frame, CHAR_UI_MSG_SKILL_BAR_CHANGED);
    return true;
}

// Sets all eight icons again on each call instead of tracking which slot changed. Runs once from
// Create and then on each bar change of the controlled character.
void CSkPlace::ShowBar () {
    const uint32_t agent = CharCliAgentGetControlled();
    for (uint32_t slot = 0; slot < GM_SK_PLACE_SLOTS; ++slot) {
        uint32_t skill = 0, copy = 0;
        // An offer may arrive before the player's agent does: its bar shows empty.
        if (agent)
            CharCliSkillBarGetSlot(agent, slot, &skill, &copy);
        // An id beyond the table is shown as an empty slot; 0 also makes the icon drop its
        // tooltip.
        if (skill >= SKILLS)
            skill = 0;
        if (const FrameId icon = Child(GM_SK_PLACE_CHILD_SLOT0 + slot))
            FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, P(skill), nullptr);
    }
}

// The picked slot is dimmed with the new skill shown just above it; the previous pick
// is undimmed.
void CSkPlace::Pick (uint32_t code) {
    // OnChildNotify has checked the range, so code 12 gives hot key 3 and the result stays within
    // 0 to 7.
    const uint32_t hotKey = code - GM_SK_PLACE_CHILD_SLOT0;
    // A second click on the picked slot must stop here: further down, the "previous" icon would be
    // the same one and would lose its dimming.
    if (hotKey == m_hotKey)
        return;
    const FrameId icon = Child(code);
    FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_DIMMED, P(1), nullptr);
    if (const FrameId picked = Child(GM_SK_PLACE_CHILD_NEW)) {
        FramePointF position = {};
        FrameSizeF size = {};
        FrameGetRects(icon, &position, &size, nullptr, nullptr);
        // y grows upwards, so the place above the icon is its y plus its height plus the gap: an
        // icon at y 10 and 50 high puts the new skill at y 62.
        FrameSetRect(picked, { position.x, position.y + size.h + NEW_ABOVE }, size);
        FrameShow(picked, true);
    }
    // Without this check the first pick would go wrong: 9 + 0xFFFFFFFF wraps to 8, which is the
    // code of the new skill's image and not of a slot. m_hotKey must still hold the old slot here,
    // so it is updated last.
    if (m_hotKey != GM_SK_PLACE_NONE)
        if (const FrameId previous = Child(GM_SK_PLACE_CHILD_SLOT0 + m_hotKey))
            FrameSendMsg(previous, GM_CTL_SKILL_IMAGE_MSG_SET_DIMMED, P(0), nullptr);
    FrameEnable(Child(GM_SK_PLACE_CHILD_EQUIP), true);
    m_hotKey = hotKey;
}

void CSkPlace::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    if (notify.childCode == GM_SK_PLACE_CHILD_EQUIP && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
        // The answer goes out before the frame is destroyed, and no member is used after that.
        CharCliSkillPlace(m_hotKey);
        FrameDestroy(m_frameId);
    }
    else if (notify.childCode == GM_SK_PLACE_CHILD_CANCEL && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
        FrameClose(m_frameId);
    else if (notify.childCode >= GM_SK_PLACE_CHILD_SLOT0 && notify.childCode < GM_SK_PLACE_CHILD_SLOT0 + GM_SK_PLACE_SLOTS
             && FrameNotifyIsClick(notify, 0))
        Pick(notify.childCode);
}

uint32_t CSkPlace::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // The base handles the creation before Create starts to use the frame. The data points
            // to the create param, itself a pointer to the record, hence the double dereference
            // below.
            UiCtlInstance::OnMsg(hdr, data, result);
            // Nothing to place: answered "later"; a frame cannot end inside its own
            // creation, so it hides now and goes at the next turn.
            if (!Create(*(const GmSkPlaceCreate * const *)data)) {
                CharCliSkillPlace(GM_SK_PLACE_NONE);
                CloseSoon();
            }
            return 0;
        case CHAR_UI_MSG_SKILL_BAR_CHANGED:
            // Changes to the bars of other agents, and a message without data, leave the icons
            // alone.
            if (data && ((const CharCliSkillAgent *)data)->agent == CharCliAgentGetControlled())
                ShowBar();
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

//===========================================================================
// Slot icon
//===========================================================================
class CSkPlaceIcon : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void *) override { FrameSetTipOptions(m_frameId, 12, 3, &TIP_OFFSET); }
    void     OnMouseOver (void * data) override;

private:
    bool        m_grown = false;
    // The rectangle before growing, saved on entry and put back on leaving; it means something
    // only while m_grown is true.
    FramePointF m_position = {};
    FrameSizeF  m_size = {};
};

// Under the mouse the icon grows by a tenth on each side and comes to the front.
void CSkPlaceIcon::OnMouseOver (void * data) {
    const bool over = data != nullptr;
    // A repeated "over" must not get through: it would save the grown rectangle as the normal one,
    // and an icon 50 wide would go to 60, then 72, and never return to 50.
    if (over == m_grown)
        return;
    m_grown = over;
    if (over) {
        FrameGetRects(m_frameId, &m_position, &m_size, nullptr, nullptr);
        const FrameSizeF grow = { m_size.w * HOVER_GROWTH, m_size.h * HOVER_GROWTH };
        // An icon of 50 by 50 at (10, 10) grows by 5 on each side, to 60 by 60 at (5, 5), so its
        // centre stays put.
        FrameSetRect(m_frameId, { m_position.x - grow.w, m_position.y - grow.h },
            { m_size.w + 2 * grow.w, m_size.h + 2 * grow.h });
    }
    else
        FrameSetRect(m_frameId, m_position, m_size);
    FrameSetLayer(m_frameId, over ? 1 : 0);
    FrameInvalidateContent(m_frameId);
}

// Only adds the tooltip to the skill message. The message still goes on to the base, which has to
// receive the skill for the image.
uint32_t CSkPlaceIcon::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == GM_CTL_SKILL_IMAGE_MSG_SET_SKILL) {
        const uint32_t skill = (uint32_t)(uintptr_t)data;
        if (skill) {
            // The tooltip uses the character controlled at this moment; it follows a change only
            // when the skill is set again.
            const TipSkillMsgCreate tip = { skill, 0, TIP_SKILL_POWER_AGENT, CharCliAgentGetControlled(), 0 };
            FrameSetTip(m_frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
        }
        else
            FrameClearTip(m_frameId);
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

uint32_t GmSkPlaceProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkPlace>(hdr, data, result);
}

uint32_t GmSkPlaceIconProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The skill image proc is the base here, which is why the dialog can send its slots the image
    // messages for skill and dimming.
    return UiCtlInstanceProc<CSkPlaceIcon, UiCtlBasePre<GmCtlSkImageProc>>(hdr, data, result);
}
