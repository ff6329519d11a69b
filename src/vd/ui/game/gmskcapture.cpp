// The skill capture dialog (see gmskcapture.h).
#include "vd/ui/game/gmskcapture.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlsklist.h"
#include "vd/ui/uitip.h"

namespace {

// Turns an offer record into a dialog and sends back one answer to it. The create message hands
// the record to Create, which drops bad skill ids, makes the child controls, fills the list and
// subscribes to two broadcasts. From then on UpdateButton follows the list's selection and decides
// whether the capture button can be clicked. The class keeps no copy of the offer: the list
// control holds the entries, and the other methods find their controls by child code, so the
// record is read during creation only.
const uint32_t BUTTON_STYLES    = 0x220000;
const uint32_t BOSS_STYLES      = 0x80000;
const uint32_t TEXT_STYLES      = 0x300;
const unsigned INTRO_TEXT_STYLE = 8;
const TextId   TEXT_CAPTURE     = 863;
const TextId   TEXT_CANCEL      = 864;
const TextId   TEXT_INTRO       = 861;
const TextId   TEXT_SOME_NEW    = 865;
const TextId   TEXT_ALL_KNOWN   = 866;
const TextId   TEXT_NONE        = 867;
const TextId   TEXT_HEADER_TWO  = 868;
const TextId   TEXT_HEADER_ONE  = 869;
const TextId   TEXT_CAMPAIGN    = 71304;
const uint32_t PREF_TYPE        = 0;
const float    BUTTON_MIN       = 120;
const float    BOSS_INDENT      = 20;
const float    GAP              = 6;
const FrameSizeF NATURAL        = { 460, 480 };

// Frame messages carry a pointer, so a plain 32-bit value travels in it; the step through
// uintptr_t widens it to pointer size first.
void * P (uint32_t value) {
    return (void *)(uintptr_t)value;
}

// Zero and values from CHAR_PROFESSION_NONE up count as no profession, which keeps them away from
// the profession text lookup.
bool HasProfession (uint32_t profession) {
    return profession && profession < CHAR_PROFESSION_NONE;
}

// The list's header: the player's professions.
const CodedString * Header () {
    // Without a valid primary profession the first name is the TEXT_ID_NONE text; without a valid
    // secondary one the header with a single name is used.
    const uint32_t agent = CharCliAgentGetControlled();
    const uint32_t primary = CharCliAgentGetPrimaryProfession(agent);
    const uint32_t secondary = CharCliAgentGetSecondaryProfession(agent);
    const CodedString * first = TextFromId(HasProfession(primary) ? ConstCharGetProfessionText(primary) : TEXT_ID_NONE);
    if (!HasProfession(secondary))
        return TextEncode(TEXT_HEADER_ONE, TEXT_PARAM_CODED_FIRST, first, 0);
    // The first name gets a buffer of its own, terminator included (StrLen + 1), before the second
    // name is fetched.
    TArray<wchar_t> primaryText;
    primaryText.Assign(first, StrLen(first) + 1);
    return TextEncode(TEXT_HEADER_TWO, TEXT_PARAM_CODED_FIRST, primaryText.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
        TextFromId(ConstCharGetProfessionText(secondary)), 0);
}

class CSkCapture : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    // A request to close counts as declining, just as the cancel button does.
    void     OnCloseQuery (void *) override { CharCliSkillCaptureCancel(); }
    void     OnChildNotify (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;

private:
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool     Create (const GmSkCaptureCreate * create);
    void     UpdateButton ();
    void     OnLearned (uint32_t skill);
};

// Returns false, before a child exists or a message is subscribed, when the offer has neither a
// boss nor a usable skill. Bosses without usable skills still open the dialog, with an empty list
// and the TEXT_NONE status.
bool CSkCapture::Create (const GmSkCaptureCreate * create) {
    ASSERT(create && "msg.createParam");
    const FrameId frame = m_frameId;
    if (!create->bossCount)
        LogMsg(2, "Skill capture: an offer without bosses");
    // Usable ids are counted ahead of building, since both the refusal below and the status text
    // depend on the count. Ids { 0, 5, SKILLS } count as 1, and the other two are logged.
    unsigned skills = 0;
    for (uint32_t i = 0; i < create->skillCount; ++i) {
        if (create->skills[i] && create->skills[i] < SKILLS)
            ++skills;
        else
            LogMsg(2, "Skill capture: skill %u beyond the skill table dropped", create->skills[i]);
    }
    if (!create->bossCount && !skills)
        return false;

    const CtlBtnCreateParam capture = { TextFromId(TEXT_CAPTURE) };
    FrameCreate(frame, BUTTON_STYLES, GM_SK_CAPTURE_CHILD_CAPTURE, UiCtlBtnProc, (void *)&capture, nullptr);
    const CtlBtnCreateParam cancel = { TextFromId(TEXT_CANCEL) };
    FrameCreate(frame, BUTTON_STYLES, GM_SK_CAPTURE_CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, nullptr);
    const FrameId bosses = FrameCreate(frame, TEXT_STYLES, GM_SK_CAPTURE_CHILD_BOSSES, CtlFrameListProc, nullptr,
        nullptr);
    for (uint32_t i = 0; i < create->bossCount; ++i) {
        // Every boss is item 0 of the list: the first one found answers for all.
        const FrameId line = CtlFrameListAddItem(bosses, BOSS_STYLES, 0, CtlTextMlProc, nullptr);
        // A boss whose name the client can't give still gets its line, with the TEXT_ID_NONE text.
        const wchar_t * name = CharCliAgentGetName(create->bosses[i]);
        CtlTextMlSetText(line, name ? name : TextFromId(TEXT_ID_NONE));
    }
    const FrameId list = FrameCreate(frame, 0, GM_SK_CAPTURE_CHILD_LIST, GmCtlSkListProc, nullptr, nullptr);
    const FrameId intro = FrameCreate(frame, TEXT_STYLES, GM_SK_CAPTURE_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
    FrameSetTextStyle(intro, INTRO_TEXT_STYLE);
    CtlTextMlSetText(intro, TextFromId(TEXT_INTRO));
    const FrameId status = FrameCreate(frame, TEXT_STYLES, GM_SK_CAPTURE_CHILD_STATUS, CtlTextMlProc, nullptr, nullptr);

    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REFRESH, P(0), nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, P(CharCliAgentGetControlled()), nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF, P(PREF_TYPE), nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_HEADER, (void *)Header(), nullptr);
    bool anyNew = false;
    for (uint32_t i = 0; i < create->skillCount; ++i) {
        const uint32_t skill = create->skills[i];
        // The same test as in the counting loop, so the entries added match the count; the dropped
        // ids were logged there.
        if (!skill || skill >= SKILLS)
            continue;
        const bool known = CharCliSkillGetLearned(skill) != 0;
        anyNew |= !known;
        // Known skills are listed too, but flagged. Bit 0 is what UpdateButton tests:
        // GM_SK_ENTRY_KNOWN (3) has it set, GM_SK_ENTRY_NEW (0) has not.
        const SkillListEntry entry = { skill, known ? GM_SK_ENTRY_KNOWN : GM_SK_ENTRY_NEW };
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
    }
    // An empty list is tested first, because anyNew is false there as well and would otherwise
    // read as all known. One known and one new skill give TEXT_SOME_NEW.
    CtlTextMlSetText(status, TextFromId(!skills ? TEXT_NONE : anyNew ? TEXT_SOME_NEW : TEXT_ALL_KNOWN));
    // Sets the button's first state, which needs both the button and the filled list.
    UpdateButton();
    FrameSubscribeMsg(frame, CHAR_UI_MSG_SKILL_COPIES_ADDED);
    FrameSubscribeMsg(frame, CHAR_UI_MSG_CAPTURE_ENDED);
    return true;
}

// Enabled for a selected new skill of a campaign the account owns; a new skill of
// another campaign says which one the account lacks.
void CSkCapture::UpdateButton () {
    const FrameId button = Child(GM_SK_CAPTURE_CHILD_CAPTURE);
    const FrameId list = Child(GM_SK_CAPTURE_CHILD_LIST);
    if (!button || !list)
        return;
    // Zeroed beforehand, so if the list writes nothing the skill id stays 0, and the button ends
    // up disabled with its tip cleared.
    SkillListEntry selected = {};
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SEL, nullptr, &selected);
    const bool isNew = selected.skillId && !(selected.flags & 1);
    // The skill table is read for a new selection only, so id 0 is not looked up here.
    const uint32_t campaign = isNew ? ConstSkillGetData(selected.skillId).campaign : 0;
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    // Campaign 2 tests mask bit 4; a campaign of 32 or more counts as not owned.
    const bool owned = campaign < 32 && (MissionCliGetCampaignMask() & (1u << campaign));
    FrameEnable(button, isNew && owned);
    if (isNew && !owned) {
        TArray<wchar_t> name;
        const CodedString * skillName = TextFromId(ConstSkillGetData(selected.skillId).nameText);
        name.Assign(skillName, StrLen(skillName) + 1);
        const CodedString * tip = TextEncode(TEXT_CAMPAIGN, TEXT_PARAM_CODED_FIRST, name.Ptr(),
            TEXT_PARAM_CODED_FIRST + 1, TextFromId(ConstChapterGetMessageText(campaign)), 0);
        // The size is in bytes and takes in the terminator, hence (length + 1) times the character
        // size.
        FrameSetTip(button, 0, UiTipProc, tip, (StrLen(tip) + 1) * (unsigned)sizeof(wchar_t));
    }
    else
        FrameClearTip(button);
}

// A skill learned elsewhere: its entry becomes a known one.
void CSkCapture::OnLearned (uint32_t skill) {
    const FrameId list = Child(GM_SK_CAPTURE_CHILD_LIST);
    if (!list || !skill || skill >= SKILLS)
        return;
    // The broadcast can name a skill that is not on offer; a count of 0 then leaves the list as it
    // is.
    uint32_t copies = 0;
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, P(skill), &copies);
    if (!copies)
        return;
    // The entry is replaced to change its flag. Removal goes by skill id, so it has to come before
    // the add, or it would match the new entry as well.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, P(skill), nullptr);
    const SkillListEntry entry = { skill, GM_SK_ENTRY_KNOWN };
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
    // The replaced entry may have been the selected one, so the button is worked out again.
    UpdateButton();
}

void CSkCapture::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    switch (notify.childCode) {
        case GM_SK_CAPTURE_CHILD_CAPTURE:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                SkillListEntry selected = {};
                FrameSendMsg(Child(GM_SK_CAPTURE_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SEL, nullptr, &selected);
                // UpdateButton enables the button for a selected new skill only, so a click
                // implies a selection.
                ASSERT(selected.skillId && "selection.skillId");
                // The choice is sent while the dialog still exists; after FrameDestroy the handler
                // returns without touching the object.
                CharCliSkillCaptureChoose(selected.skillId);
                FrameDestroy(m_frameId);
            }
            return;
        case GM_SK_CAPTURE_CHILD_CANCEL:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                CharCliSkillCaptureCancel();
                FrameDestroy(m_frameId);
            }
            return;
        case GM_SK_CAPTURE_CHILD_LIST:
            if (notify.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
                UpdateButton();
            return;
        default:
            return;
    }
}

// The buttons along the bottom, the two texts above them, the bosses at the top and the
// list in the rest.
void CSkCapture::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    // The list is missing when Create refused the offer, and then there is nothing to place.
    if (layout.width <= 0 || layout.height <= 0 || !Child(GM_SK_CAPTURE_CHILD_LIST))
        return;
    // The y axis points up: y0 is the lower edge of the free space and rises as rows are stacked,
    // y1 is the upper edge and comes down for the bosses.
    FrameRectF rect = { 0, 0, layout.width, layout.height };
    FrameSizeF capture = {}, cancel = {};
    FrameMeasure(Child(GM_SK_CAPTURE_CHILD_CAPTURE), &capture, { 0, 0 });
    FrameMeasure(Child(GM_SK_CAPTURE_CHILD_CANCEL), &cancel, { 0, 0 });
    // Both buttons take the larger size. With measured widths of 90 and 140 in a dialog 460 wide,
    // each is 140: cancel starts at 320 and capture at 460 - 280 - 6 = 174.
    const float buttonW = std::max(BUTTON_MIN, std::max(capture.w, cancel.w));
    const float buttonH = std::max(capture.h, cancel.h);
    FrameSetRect(Child(GM_SK_CAPTURE_CHILD_CANCEL), { layout.width - buttonW, 0 }, { buttonW, buttonH });
    FrameSetRect(Child(GM_SK_CAPTURE_CHILD_CAPTURE), { layout.width - 2 * buttonW - GAP, 0 }, { buttonW, buttonH });
    rect.y0 += buttonH + GAP;
    // Placed from the bottom up, so the status text lies below the intro. Each is measured at the
    // full width, since its wrapped height depends on it.
    for (uint32_t code : { GM_SK_CAPTURE_CHILD_STATUS, GM_SK_CAPTURE_CHILD_TEXT }) {
        FrameSizeF size = {};
        FrameMeasure(Child(code), &size, { layout.width, 0 });
        FrameSetRect(Child(code), { 0, rect.y0 }, { layout.width, size.h });
        rect.y0 += size.h + GAP;
    }
    FrameSizeF bosses = {};
    // Measured at the width left after the indent, the same width it is given below.
    FrameMeasure(Child(GM_SK_CAPTURE_CHILD_BOSSES), &bosses, { layout.width - BOSS_INDENT, 0 });
    FrameSetRect(Child(GM_SK_CAPTURE_CHILD_BOSSES), { BOSS_INDENT, rect.y1 - bosses.h },
        { layout.width - BOSS_INDENT, bosses.h });
    rect.y1 -= bosses.h + GAP;
    // In a low dialog the fixed parts can use up the height; the list then gets height 0 instead
    // of a negative one.
    FrameSetRect(Child(GM_SK_CAPTURE_CHILD_LIST), { 0, rect.y0 }, { layout.width, std::max(0.0f, rect.y1 - rect.y0) });
}

// The wanted size is fixed and does not depend on the content; OnLayout fits the children into
// whatever size is given.
void CSkCapture::OnMeasure (void * data) {
    *((const FrameMsgMeasure *)data)->answer = NATURAL;
}

uint32_t CSkCapture::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // The base class handles the creation first, before Create uses m_frameId as the
            // children's parent.
            UiCtlInstance::OnMsg(hdr, data, result);
            // Nothing to offer: declined at once; a frame cannot end inside its own
            // creation, so it hides now and goes at the next turn.
            if (!Create(*(const GmSkCaptureCreate * const *)data)) {
                CharCliSkillCaptureCancel();
                CloseSoon();
            }
            return 0;
        case CHAR_UI_MSG_SKILL_COPIES_ADDED:
            if (data)
                OnLearned(((const CharCliSkillCopiesAdded *)data)->skill);
            return 0;
        case CHAR_UI_MSG_CAPTURE_ENDED:
            // The offer has already ended, so the dialog goes without sending a choice or a
            // refusal.
            FrameDestroy(m_frameId);
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

uint32_t GmSkCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkCapture>(hdr, data, result);
}
