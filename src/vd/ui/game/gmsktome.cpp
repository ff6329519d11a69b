// The skill tome dialog (see gmsktome.h).
#include "vd/ui/game/gmsktome.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "vd/account/accountcli.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/const/constchar.h"
#include "vd/const/constskill.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlsklist.h"
#include "vd/ui/game/gmskcapture.h"

namespace {

// Offers the skills a tome can teach and uses the tome on the chosen one. Create checks the offer,
// stores the item, profession and rarity that Fill filters by, builds the children and only then
// subscribes to messages. Changes in unlocked or learned skills lead back to Fill, which rebuilds
// the list; each rebuild and each selection change ends in UpdateButton, which decides whether
// Learn can be clicked. Learn, Cancel, the loss of the profession and the tome leaving its bag
// each destroy the frame.
const uint32_t LEARN_STYLES     = 0x20100;
const uint32_t CANCEL_STYLES    = 0x20000;
const uint32_t TEXT_STYLES      = 0x300;
const TextId   TEXT_LEARN       = 58763;
const TextId   TEXT_CANCEL      = 24;
const TextId   TEXT_INTRO       = 58764;
const TextId   TEXT_HEADER[2]   = { 58899, 58898 };    // by elite
const uint32_t LIST_REFRESH     = 0xFFFFFFFD;
const uint32_t PREF_TYPE        = 2;
const float    BUTTON_MIN       = 100;
const float    GAP              = 6;
const FrameSizeF NATURAL        = { 460, 480 };
// Read twice, by the subscriptions in Create and by the default case of OnMsg, so a message added
// here is both received and answered with a refill.
const uint32_t REFILLS[]        = { CHAR_UI_MSG_SKILL_COPIES_ADDED, CHAR_UI_MSG_SKILL_COPY_REMOVED,
                                    CHAR_UI_MSG_LEARNED_CHANGED, ACCOUNT_UI_MSG_SKILL_UNLOCKED,
                                    ACCOUNT_UI_MSG_SKILLS_REPLACED };

// Carries a number in the data pointer of a message; it is not an address.
void * P (uint32_t value) {
    return (void *)(uintptr_t)value;
}

class CSkTome : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnChildNotify (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override { *((const FrameMsgMeasure *)data)->answer = NATURAL; }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool    Create (const GmSkTomeCreate * create);
    void    Fill ();
    void    UpdateButton ();

    // Stays 0 until Create accepts an offer; OnMsg refills the list only when it is set.
    uint32_t m_tomeItemId = 0;
    uint32_t m_tomeProfession = 0;
    // Held as exactly 0 or 1, since it indexes TEXT_HEADER and is compared with the same form of a
    // skill's elite flag.
    uint32_t m_elite = 0;
};

// On a refused offer it returns false before any child, field or subscription is set, and the
// caller closes the empty frame.
bool CSkTome::Create (const GmSkTomeCreate * create) {
    ASSERT(create && "msg.createParam");
    // CHAR_PROFESSIONS itself is already out of range.
    if (!create->item || create->profession >= CHAR_PROFESSIONS) {
        LogMsg(2, "Skill tome: item %u of profession %u refused", create->item, create->profession);
        return false;
    }
    // These three must be set before the header is built and before Fill runs, as both read them.
    m_tomeItemId = create->item;
    m_tomeProfession = create->profession;
    m_elite = create->elite ? 1 : 0;
    const FrameId frame = m_frameId;
    const CtlBtnCreateParam learn = { TextFromId(TEXT_LEARN) };
    FrameCreate(frame, LEARN_STYLES, GM_SK_TOME_CHILD_LEARN, UiCtlBtnProc, (void *)&learn, nullptr);
    const CtlBtnCreateParam cancel = { TextFromId(TEXT_CANCEL) };
    FrameCreate(frame, CANCEL_STYLES, GM_SK_TOME_CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, nullptr);
    const FrameId list = FrameCreate(frame, 0, GM_SK_TOME_CHILD_LIST, GmCtlSkListProc, nullptr, nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REFRESH, P(LIST_REFRESH), nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, P(CharCliAgentGetControlled()), nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF, P(PREF_TYPE), nullptr);
    // The profession's name is encoded into the header text. An elite tome takes entry 1, text
    // 58898, and any other takes entry 0, text 58899.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_HEADER, (void *)TextEncode(TEXT_HEADER[m_elite],
        TEXT_PARAM_CODED_FIRST, TextFromId(ConstCharGetProfessionText(m_tomeProfession)), 0), nullptr);
    const FrameId intro = FrameCreate(frame, TEXT_STYLES, GM_SK_TOME_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
    CtlTextMlSetText(intro, TextFromId(TEXT_INTRO));
    UpdateButton();
    Fill();
    FrameSubscribeMsg(frame, UI_MSG_PROFESSION_CHANGED);
    for (uint32_t msg : REFILLS)
        FrameSubscribeMsg(frame, msg);
    FrameSubscribeMsg(frame, UI_MSG_ITEM_BAG_LEFT);
    return true;
}

// The unlocked skills of the tome's profession and rarity from owned campaigns, the ones
// the character knows marked; the selection stays on its skill.
void CSkTome::Fill () {
    const FrameId list = Child(GM_SK_TOME_CHILD_LIST);
    SkillListEntry selected = {};
    // The selection has to be read before the list is cleared; it is put back by skill id once the
    // entries are in again.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SEL, nullptr, &selected);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    const CBitArray * unlocked = nullptr;
    // Lends a pointer to the account's own bits; nothing here changes or frees them.
    AccountCliGetUnlockedSkills(&unlocked);
    ASSERT(unlocked && "unlockedSkills");
    const uint32_t mask = MissionCliGetCampaignMask();
    // Bounded on both sides: a short bit array is not read past its end, and a long one does not
    // lead to ids beyond the skill table. With 10 words at most ids 1 to 319 are tested.
    const uint32_t bits = std::min<uint32_t>(unlocked->WordCount() * 32, SKILLS);
    // Starts at 1 because skill id 0 stands for no skill, as in the selection checks below.
    for (uint32_t skill = 1; skill < bits; ++skill) {
        if (!unlocked->Test(skill))
            continue;
        const ConstSkill & row = ConstSkillGetData(skill);
        // The flag test gives the flag's own bit value, so it is reduced to 0 or 1 before the
        // comparison with m_elite.
        const uint32_t elite = (row.flags & SKILLFLAG_ELITE) ? 1 : 0;
        // The campaign is checked against 32 before the shift, since shifting a 32-bit value by 32
        // or more is undefined. Campaign 2 tests bit value 4 of the mask.
        if (row.profession != m_tomeProfession || elite != m_elite || row.campaign >= 32
            || !(mask & (1u << row.campaign)))
            continue;
        // Known skills are listed too, only with another mark.
        const SkillListEntry entry = { skill, CharCliSkillGetLearned(skill) ? GM_SK_ENTRY_KNOWN : GM_SK_ENTRY_NEW };
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
    }
    if (selected.skillId)
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, P(selected.skillId), nullptr);
    // Needed even when the same skill is selected again: its entry may have changed from new to
    // known, for example after the character learned it elsewhere.
    UpdateButton();
}

void CSkTome::UpdateButton () {
    const FrameId button = Child(GM_SK_TOME_CHILD_LEARN);
    const FrameId list = Child(GM_SK_TOME_CHILD_LIST);
    // Either child can be absent, as in a dialog whose offer was refused.
    if (!button || !list)
        return;
    // Starts zeroed, so if the list fills nothing in, that counts as no selection.
    SkillListEntry selected = {};
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SEL, nullptr, &selected);
    // Learn needs a selected skill whose entry does not have the bit of value 2: flags of 0 enable
    // it, flags of 2 or 3 do not.
    FrameEnable(button, selected.skillId && !(selected.flags & 2));
}

void CSkTome::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    switch (notify.childCode) {
        case GM_SK_TOME_CHILD_LEARN:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                SkillListEntry selected = {};
                // The selection is asked for at the click and not cached, so the list remains the
                // one place that holds it.
                FrameSendMsg(Child(GM_SK_TOME_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SEL, nullptr, &selected);
                // Relies on UpdateButton having kept Learn disabled while nothing was selected.
                ASSERT(selected.skillId && "selection.skillId");
                // The tome is used before the frame goes, while m_tomeItemId can still be read.
                ItemCliUseSkillTome(m_tomeItemId, selected.skillId);
                FrameDestroy(m_frameId);
            }
            return;
        case GM_SK_TOME_CHILD_CANCEL:
            // Nothing is sent on Cancel; the tome is simply not used.
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameDestroy(m_frameId);
            return;
        case GM_SK_TOME_CHILD_LIST:
            if (notify.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
                UpdateButton();
            return;
        default:
            return;
    }
}

// The buttons along the bottom, the text above them, the list in the rest.
void CSkTome::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    // Waits for a real size and for the children; a refused dialog has none to place.
    if (layout.width <= 0 || layout.height <= 0 || !Child(GM_SK_TOME_CHILD_LIST))
        return;
    FrameSizeF learn = {}, cancel = {};
    FrameMeasure(Child(GM_SK_TOME_CHILD_LEARN), &learn, { 0, 0 });
    FrameMeasure(Child(GM_SK_TOME_CHILD_CANCEL), &cancel, { 0, 0 });
    // Both buttons get the width of the wider one, and at least BUTTON_MIN.
    const float buttonW = std::max(BUTTON_MIN, std::max(learn.w, cancel.w));
    const float buttonH = std::max(learn.h, cancel.h);
    FrameSetRect(Child(GM_SK_TOME_CHILD_CANCEL), { layout.width - buttonW, 0 }, { buttonW, buttonH });
    // Placed from the right edge: in a width of 460 with buttons of 100, Cancel starts at 360 and
    // Learn at 254, which leaves the gap of 6 between them.
    FrameSetRect(Child(GM_SK_TOME_CHILD_LEARN), { layout.width - 2 * buttonW - GAP, 0 }, { buttonW, buttonH });
    // The lower edge of the next child, counted upwards from the bottom of the dialog: buttons 24
    // high put the text at 30, and a text 40 high puts the list at 76.
    float bottom = buttonH + GAP;
    FrameSizeF text = {};
    // Measured at the full width, because the height of a multi-line text depends on where it
    // wraps.
    FrameMeasure(Child(GM_SK_TOME_CHILD_TEXT), &text, { layout.width, 0 });
    FrameSetRect(Child(GM_SK_TOME_CHILD_TEXT), { 0, bottom }, { layout.width, text.h });
    bottom += text.h + GAP;
    // In a dialog too low for the rest the list gets height 0, never a negative one.
    FrameSetRect(Child(GM_SK_TOME_CHILD_LIST), { 0, bottom }, { layout.width, std::max(0.0f, layout.height - bottom) });
}

uint32_t CSkTome::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            UiCtlInstance::OnMsg(hdr, data, result);
            // A frame cannot end inside its own creation: hidden now, gone at the next turn.
            if (!Create(*(const GmSkTomeCreate * const *)data)) {
                CloseSoon();
            }
            return 0;
        case UI_MSG_PROFESSION_CHANGED: {
            const uint32_t * words = (const uint32_t *)data;
            // The first word is the agent, the next two its professions. The dialog stays while
            // either one matches: a tome of profession 3 survives 3 and 5 but not 1 and 5.
            if (words && words[0] == CharCliAgentGetControlled() && words[1] != m_tomeProfession
                && words[2] != m_tomeProfession)
                FrameDestroy(m_frameId);
            return 0;
        }
        case UI_MSG_ITEM_BAG_LEFT: {
            const uint32_t * words = (const uint32_t *)data;
            // The second word is the item; other items leaving a bag do not matter here.
            if (words && words[1] == m_tomeItemId)
                FrameDestroy(m_frameId);
            return 0;
        }
        default:
            for (uint32_t msg : REFILLS)
                if (hdr.msgId == msg) {
                    // Without an accepted tome there is nothing to filter by, so the message is
                    // taken without a refill.
                    if (m_tomeItemId)
                        Fill();
                    return 0;
                }
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

uint32_t GmSkTomeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkTome>(hdr, data, result);
}
