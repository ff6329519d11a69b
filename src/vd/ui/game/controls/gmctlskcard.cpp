// The skill card (see gmctlskcard.h).
#include "vd/ui/game/controls/gmctlskcard.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/const/constskill.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/controls/gmctlskstat.h"
#include "vd/ui/game/gmskbar.h"
#include "vd/ui/game/gmskhelpers.h"

namespace {

// Shows one skill as a set of child frames: icon, name, description, an optional tag and up to
// four stat badges. Messages change the skill, agent or flags held in the card, and UpdateText
// rebuilds the texts from those three values, also when an attribute, title or preference change
// could alter them. Badges depend on the skill alone, so SetSkill replaces them. A left press
// starts a drag, but only after the parent has agreed to it.
const uint32_t DESC_STYLES     = 0x20000;
const uint32_t NAME_STYLES     = 0x80000;
const uint32_t TAG_STYLES      = 0x88000;
const unsigned NAME_TEXT_STYLE = 8;
const unsigned TAG_TEXT_STYLE  = 2;
const float    ICON_DEFAULT    = 56;
const uint32_t BUTTONS         = FRAME_MOUSE_LEFT | FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT;
const TextId   TEXT_NONE       = 1;
const wchar_t  FORM_TAG[]      = L"GmCtlSkList-Description-Tag";
const wchar_t  FORM_NO_TAG[]   = L"GmCtlSkList-Description-NoTag";

struct Badge {
    uint32_t        code;
    const wchar_t * name;
};
// SetSkill walks this table twice, to remove the old badges and to create the new ones, so a badge
// left out here would be neither made nor cleared.
const Badge s_badges[] = {
    { GM_CTL_SK_CARD_CHILD_STAT2, L"SkillStat2" },
    { GM_CTL_SK_CARD_CHILD_STAT3, L"SkillStat3" },
    { GM_CTL_SK_CARD_CHILD_STAT4, L"SkillStat4" },
    { GM_CTL_SK_CARD_CHILD_STAT1, L"SkillStat1" },
};

// The badge of each slot: the first of its stats the skill has, none when it has none.
// Pairs a skill should never hold together are game-data faults, shown by their first.
uint32_t BadgeStat (uint32_t skill, uint32_t code) {
    const bool energy = GmCtlSkStatPresent(skill, GM_CTL_SKILL_STAT_ENERGY);
    const bool adrenaline = GmCtlSkStatPresent(skill, GM_CTL_SKILL_STAT_ADRENALINE);
    const bool upkeep = GmCtlSkStatPresent(skill, GM_CTL_SKILL_STAT_UPKEEP);
    const bool sacrifice = GmCtlSkStatPresent(skill, GM_CTL_SKILL_STAT_SACRIFICE);
    // An answer of 0 means no badge, and SetSkill then creates no frame for that slot.
    switch (code) {
        case GM_CTL_SK_CARD_CHILD_STAT2:
            if (energy && adrenaline)
                LogMsg(2, "Skill %u costs energy and adrenaline: energy shown", skill);
            return energy ? GM_CTL_SKILL_STAT_ENERGY : adrenaline ? GM_CTL_SKILL_STAT_ADRENALINE : 0;
        case GM_CTL_SK_CARD_CHILD_STAT3:
            return GmCtlSkStatPresent(skill, GM_CTL_SKILL_STAT_ACTIVATION) ? GM_CTL_SKILL_STAT_ACTIVATION : 0;
        case GM_CTL_SK_CARD_CHILD_STAT4:
            return GmCtlSkStatPresent(skill, GM_CTL_SKILL_STAT_RECHARGE) ? GM_CTL_SKILL_STAT_RECHARGE : 0;
        case GM_CTL_SK_CARD_CHILD_STAT1:
            if (upkeep && sacrifice)
                LogMsg(2, "Skill %u has an energy upkeep and a health sacrifice: the upkeep shown", skill);
            if (upkeep)
                return GM_CTL_SKILL_STAT_UPKEEP;
            if (sacrifice)
                return GM_CTL_SKILL_STAT_SACRIFICE;
            return GmCtlSkStatPresent(skill, GM_CTL_SKILL_STAT_EXTRA_COST) ? GM_CTL_SKILL_STAT_EXTRA_COST : 0;
        default:
            ErrAssert("No valid case for switch variable 'code'", __FILE__, __LINE__);
            return 0;
    }
}

class CSkCard : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnButtonDown (void * data) override;

private:
    // Children are looked up by code at each use instead of being stored, so a badge that was
    // destroyed leaves no old id behind.
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void    SetSkill (uint32_t skill);
    void    UpdateText ();

    // 0 is the empty card: no badges, placeholder text and no dragging.
    uint32_t m_skill = 0;
    uint32_t m_flags = 0;
    // 0 means no agent, and the description is then taken without a rank.
    uint32_t m_agent = 0;
};

void CSkCard::OnCreate (void *) {
    // The card is dragged by its icon, name or tag: their presses reach the card, while
    // the description keeps its own for scrolling.
    const FrameId icon = FrameCreate(m_frameId, 0, GM_CTL_SK_CARD_CHILD_ICON, GmCtlSkImageProc, nullptr, L"ImgIcon");
    FrameSetMouseFlags(icon, 0, BUTTONS);
    // The view only scrolls; the text itself lives in its page, which UpdateText fetches with
    // CtlViewGetPage.
    const CtlViewChildParams page = { 0, CtlTextMlProc, nullptr };
    FrameCreate(m_frameId, DESC_STYLES, GM_CTL_SK_CARD_CHILD_DESC, UiCtlViewProc, (void *)&page, L"TxtDesc");
    const FrameId name = FrameCreate(m_frameId, NAME_STYLES, GM_CTL_SK_CARD_CHILD_NAME, CtlTextProc, nullptr,
        L"TxtName");
    FrameSetTextStyle(name, NAME_TEXT_STYLE);
    const FrameId tag = FrameCreate(m_frameId, TAG_STYLES | FRAME_STYLE_HIDDEN, GM_CTL_SK_CARD_CHILD_TAG, CtlTextProc,
        nullptr, L"TxtTag");
    FrameSetTextStyle(tag, TAG_TEXT_STYLE);
    FrameSetMouseFlags(name, 0, BUTTONS);
    FrameSetMouseFlags(tag, 0, BUTTONS);
    // Has to follow the creation of the children, as it skips those it can't find. With no skill
    // yet it fills in the placeholder text and the form name without a tag.
    UpdateText();
    FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ATTRIB_CHANGED);
    FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_TITLE);
    FrameSubscribeMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
}

// Skill 0 clears the card through the same path: the old badges go and none are made. Setting the
// skill already shown does nothing, so the scroll position stays too.
void CSkCard::SetSkill (uint32_t skill) {
    if (skill == m_skill)
        return;
    ASSERT(skill < SKILLS && "skillId < SKILLS");
    m_skill = skill;
    if (const FrameId icon = Child(GM_CTL_SK_CARD_CHILD_ICON)) {
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, (void *)(uintptr_t)!GmSkIsAvailable(skill), nullptr);
    }
    // The old badges go first because the new ones reuse their child codes, and a badge is given
    // its skill and stat only when it is created. A skill with just energy and recharge ends up
    // with the STAT2 and STAT4 badges.
    for (const Badge & badge : s_badges)
        if (const FrameId old = Child(badge.code))
            FrameDestroy(old);
    if (skill)
        for (const Badge & badge : s_badges)
            if (const uint32_t stat = BadgeStat(skill, badge.code)) {
                const GmCtlSkStatCreate create = { skill, stat };
                FrameCreate(m_frameId, 0, badge.code, GmCtlSkStatProc, (void *)&create, badge.name);
            }
    UpdateText();
    // Done here and not in UpdateText, so that a rank, title or preference change to the same
    // skill doesn't send the reader back to the top.
    if (const FrameId desc = Child(GM_CTL_SK_CARD_CHILD_DESC))
        CtlViewSetVScrollPos(desc, 0);
}

void CSkCard::UpdateText () {
    // With an agent the text is asked for at that agent's rank in the skill's attribute; without
    // one the plain description is used.
    const CodedString * description = TextFromId(TEXT_NONE);
    if (m_skill)
        description = m_agent ? GmSkGetDescriptionAtRank(m_skill, GmSkGetAttributeRank(m_skill, m_agent))
                              : GmSkGetDescription(m_skill);
    if (const FrameId desc = Child(GM_CTL_SK_CARD_CHILD_DESC))
        if (const FrameId page = CtlViewGetPage(desc))
            CtlTextMlSetText(page, description);
    if (const FrameId name = Child(GM_CTL_SK_CARD_CHILD_NAME))
        CtlTextSetCodedText(name, TextFromId(m_skill ? ConstSkillGetData(m_skill).nameText : TEXT_NONE));
    TextId tagText = 0;
    // Tag A wins when both flags are set. With neither, tagText stays 0, which hides the tag and
    // selects the form name without a tag.
    if (m_flags & GM_CTL_SK_CARD_FLAG_TAG_A)
        tagText = GM_CTL_SK_CARD_TEXT_TAG_A;
    else if (m_flags & GM_CTL_SK_CARD_FLAG_TAG_B)
        tagText = GM_CTL_SK_CARD_TEXT_TAG_B;
    if (const FrameId tag = Child(GM_CTL_SK_CARD_CHILD_TAG)) {
        if (tagText)
            CtlTextSetCodedText(tag, TextFromId(tagText));
        FrameShow(tag, tagText != 0);
    }
    FrameSetName(m_frameId, tagText ? FORM_TAG : FORM_NO_TAG);
}

void CSkCard::OnButtonDown (void * data) {
    const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
    if (mouse.button != 0 || !m_skill)
        return;
    // The parent may destroy the card while it answers: only locals after each question.
    const FrameId card = m_frameId;
    // Copied before the parent is asked anything, so the drag carries the skill that was pressed
    // even if the answer changes the card.
    const GmSkBarDrag drag = { m_skill, m_agent, GM_SKBAR_HOTKEY_LIST };
    // The parent answers by writing through the pointer. Starting at 0 means that a parent that
    // doesn't answer refuses the drag.
    uint32_t allowed = 0;
    FrameNotifyParent(card, GM_CTL_SK_CARD_NOTIFY_CAN_DRAG, (uintptr_t)&allowed, 0);
    if (!allowed || !FrameIsValid(card) || FrameIsDestroying(card))
        return;
    // The parent may overwrite this default. The picture is held by its middle, at 28, 28 for the
    // default 56 x 56.
    FrameSizeF size = { ICON_DEFAULT, ICON_DEFAULT };
    FrameNotifyParent(card, GM_CTL_SK_CARD_NOTIFY_ICON_SIZE, (uintptr_t)&size, 0);
    if (!FrameIsValid(card) || FrameIsDestroying(card))
        return;
    const FrameId picture = FrameDragCreateFrame(0, GmCtlSkImageProc, nullptr, size, { size.w / 2, size.h / 2 });
    if (picture)
        FrameSendMsg(picture, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)drag.skill, nullptr);
    FrameDragBegin(card, 0, 0, GM_SKBAR_DRAG_SKILL, &drag, sizeof(drag));
}

uint32_t CSkCard::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // Removes the picture made in OnButtonDown, then lets the base class see the message as
        // well.
        case FRAME_MSG_DRAG_END:
            FrameDragDestroyFrame();
            break;
        case GM_CTL_SK_CARD_MSG_SET_AGENT: {
            const uint32_t agent = (uint32_t)(uintptr_t)data;
            if (agent != m_agent) {
                // Stored before the update, which reads it to choose the rank. Only the
                // description depends on the agent, so icon and badges are left alone.
                m_agent = agent;
                UpdateText();
            }
            return 0;
        }
        case GM_CTL_SK_CARD_MSG_SET_FLAGS: {
            const uint32_t flags = (uint32_t)(uintptr_t)data;
            // The exclusive or keeps just the bits that differ, so the icon and the texts are each
            // touched only when a flag of theirs has changed.
            const uint32_t changed = flags ^ m_flags;
            m_flags = flags;
            if ((changed & GM_CTL_SK_CARD_FLAG_DESATURATED) && Child(GM_CTL_SK_CARD_CHILD_ICON))
                FrameSendMsg(Child(GM_CTL_SK_CARD_CHILD_ICON), GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                    (void *)(uintptr_t)(flags & GM_CTL_SK_CARD_FLAG_DESATURATED), nullptr);
            if (changed & (GM_CTL_SK_CARD_FLAG_TAG_A | GM_CTL_SK_CARD_FLAG_TAG_B))
                UpdateText();
            return 0;
        }
        case GM_CTL_SK_CARD_MSG_SET_SKILL:
            SetSkill((uint32_t)(uintptr_t)data);
            return 0;
        case CHAR_UI_MSG_ATTRIB_CHANGED: {
            const CharCliAttribChanged * changed = (const CharCliAttribChanged *)data;
            // Attribute changes of other agents, or in attributes this skill doesn't use, can't
            // alter the text and are passed over.
            if (m_skill && changed && changed->agent == m_agent && changed->entry
                    && changed->entry->attrib == ConstSkillGetData(m_skill).attribute)
                UpdateText();
            return 0;
        }
        case CHAR_UI_MSG_TITLE:
            // Here the data is the title's value itself, not a pointer to it.
            if (m_skill && (uintptr_t)data == ConstSkillGetData(m_skill).title)
                UpdateText();
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (data && ((const uint32_t *)data)[0] == PREF_FLAG_CONCISE_SKILL_TEXT)
                UpdateText();
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

uint32_t GmCtlSkCardProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkCard>(hdr, data, result);
}
