// The skill unlock page (service 16): a profession's skills the account has and can
// unlock, their price in reward points or a free unlock, and the unlock as a dialog
// answer (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "vd/account/accountcli.h"
#include "vd/char/charstats.h"
#include "vd/const/constchar.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/controls/gmctlsklist.h"

namespace {

// Codes 8 to 17 are the ten profession buttons and must stay contiguous, since a code minus 8
// indexes PROFESSIONS.
const uint32_t US_CHILD_SUMMARY = VN_UNLOCK_CHILD_SUMMARY, US_CHILD_UNLOCK = VN_UNLOCK_CHILD_UNLOCK,
               US_CHILD_CLOSE = VN_UNLOCK_CHILD_CLOSE, US_CHILD_BOX = 3, US_CHILD_LIST = 4,
               US_CHILD_POINTS = 5, US_CHILD_PRICE = 6, US_CHILD_HELP = 7, US_CHILD_FIRST_PROFESSION = 8,
               US_CHILD_LAST_PROFESSION = 17;
const TextId   TEXT_UNLOCK = 1078, TEXT_CLOSE = 967, TEXT_HELP = 1079, TEXT_CAPTION = 58902;
const uint32_t LIST_PREF_UNLOCK = 4;
// Bit 0 is what the page tests: 5 has it set and marks a skill the account has, 0 leaves the skill
// open to be unlocked.
const uint32_t FLAGS_LOCKED = 0, FLAGS_UNLOCKED = 5;
// These go to the same summary and price controls as the item page's kinds 0 and 1, so the four
// numbers must stay distinct.
const uint32_t COST_KIND_NORMAL = 2, COST_KIND_ELITE = 3;
// Skill prices are fixed here by kind, while the item page reads its price from the item.
const uint32_t PRICE_NORMAL = 1000, PRICE_ELITE = 3000;
const unsigned STAT_REWARD_POINTS = 11;
const uint32_t PLAYER_WORD_PROFESSION = 5;
// Child code c's profession is PROFESSIONS[c - 8].
const uint32_t PROFESSIONS[] = { 1, 2, 3, 4, 5, 6, 7, 8, 10, 9 };

// A checked profession button leads to Filter, which asks the server for that profession's skills;
// the reply fills the list through Lists. The list's selection then sets the price in
// SelectionChanged, and the price child decides in CanUnlock whether Unlock may send. The list
// control holds the skills and the selection; the page itself keeps just the pending state.
class CUnlockSkillPage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // The kind is checked because the message is not specific to this page. It carries two
            // lists, where the item page gets one.
            case CHAR_UI_MSG_LISTS:
                if (data && ((const CharCliIntLists *)data)->kind == CHAR_TRANSACTION_UNLOCK_SKILL)
                    Lists(*(const CharCliIntLists *)data);
                return 0;
            case ACCOUNT_UI_MSG_SKILL_UNLOCKED:
                if (data)
                    SkillUnlocked(((const AccountMsgSkill *)data)->skill);
                return 0;
            case CHAR_UI_MSG_STAT:
                if ((uintptr_t)data == STAT_REWARD_POINTS)
                    UpdateUnlockButton();
                return 0;
            case ACCOUNT_UI_MSG_FEATURE:
                FrameInvalidateLayout(m_frameId);
                return 0;
            case CHAR_UI_MSG_SERVICE_DONE:
            case CHAR_UI_MSG_SERVICE_REFUSED:
                if (m_pending.Handle(m_frameId, hdr.msgId, data))
                    UpdateUnlockButton();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        VnPageDesc(data, CHAR_TRANSACTION_UNLOCK_SKILL);
        const FrameId summary = FrameCreate(m_frameId, 0x1100, US_CHILD_SUMMARY, VnAccountFeaturesSummaryProc, nullptr,
            L"Summary");
        FrameAddClass(summary, UiCtlBorderProc, 8);
        VnCreateButton(m_frameId, 0x20100, US_CHILD_UNLOCK, TEXT_UNLOCK, L"BtnUnlock");
        VnCreateButton(m_frameId, 0x20100, US_CHILD_CLOSE, TEXT_CLOSE, L"BtnClose");
        const FrameId list = FrameCreate(m_frameId, 0x100, US_CHILD_LIST, GmCtlSkListProc, nullptr, L"ListSkills");
        // The list gets its agent and preference before any skill can arrive to fill it.
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, (void *)(uintptr_t)CharCliAgentGetControlled(), nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF, (void *)(uintptr_t)LIST_PREF_UNLOCK, nullptr);
        FrameCreate(m_frameId, 0x100 | VN_REWARD_STYLE_SHOW_POINTS, US_CHILD_POINTS, VnRewardPointsProc, nullptr,
            L"Points");
        FrameCreate(m_frameId, 0x100 | VN_REWARD_STYLE_COLOR_BY_AFFORD | FRAME_STYLE_HIDDEN, US_CHILD_PRICE,
            VnRewardPointsProc, nullptr, L"Price");
        const FrameId help = FrameCreate(m_frameId, 0x100, US_CHILD_HELP, CtlTextMlProc, nullptr, L"TxtHelp");
        FrameSendMsg(help, CTL_TEXTML_MSG_SET_TEXT, (void *)TextFromId(TEXT_HELP), nullptr);
        // Runs from 17 down to 8, the order in which VnUnlockLayout places the buttons from the
        // top. Code 17 carries profession 9 and code 8 profession 1.
        for (uint32_t code = US_CHILD_LAST_PROFESSION + 1; code-- > US_CHILD_FIRST_PROFESSION;) {
            const FrameId button = FrameCreate(m_frameId, code == US_CHILD_LAST_PROFESSION ? 0xC0100 : 0x40100, code,
                VnProfessionButtonProc, nullptr, L"BtnProfession");
            FrameSendMsg(button, VN_PROF_MSG_SET, (void *)(uintptr_t)PROFESSIONS[code - US_CHILD_FIRST_PROFESSION],
                nullptr);
        }
        FrameSetName(m_frameId, L"VnUnlockSkill");

        const CharCliClassData * player = CharCliPlayerGetData(MissionCliGetPlayerId());
        // Without player data the value is CHAR_PROFESSIONS, which matches no button and which
        // SetCaption rejects with a log line.
        const uint32_t profession = player ? player->words[PLAYER_WORD_PROFESSION] : CHAR_PROFESSIONS;
        // Starts the page on the player's own profession. When the button reports its check,
        // OnChildNotify calls Filter, so the list and price children have to exist by now.
        for (uint32_t code = US_CHILD_FIRST_PROFESSION; code <= US_CHILD_LAST_PROFESSION; ++code)
            if (PROFESSIONS[code - US_CHILD_FIRST_PROFESSION] == profession)
                FrameSendMsg(FrameGetChild(m_frameId, code), CTLBTN_MSG_SET_CHECKED, (void *)1, nullptr);
        UpdateUnlockButton();
        SetCaption(profession);
        VnPending::Subscribe(m_frameId);
        FrameSubscribeMsg(m_frameId, ACCOUNT_UI_MSG_FEATURE);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_STAT);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_LISTS);
        FrameSubscribeMsg(m_frameId, ACCOUNT_UI_MSG_SKILL_UNLOCKED);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode >= US_CHILD_FIRST_PROFESSION && notify.childCode <= US_CHILD_LAST_PROFESSION) {
            if (notify.notifyId == CTLBTN_NOTIFY_CHECKED)
                Filter(FrameSendMsg(notify.childId, VN_PROF_MSG_GET, nullptr, nullptr));
            return;
        }
        switch (notify.childCode) {
            case US_CHILD_LIST:
                // value1 points to the chosen entry, or is null, which SelectionChanged takes as
                // no selection.
                if (notify.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
                    SelectionChanged((const SkillListEntry *)notify.value1);
                break;
            case US_CHILD_UNLOCK:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Unlock();
                break;
            case US_CHILD_CLOSE:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        // VN_UNLOCK_NO_CHILD in the detail's place also tells VnUnlockLayout to use the minimum
        // list height of the skill page.
        const VnUnlockCodes codes = { US_CHILD_LIST, VN_UNLOCK_NO_CHILD, US_CHILD_POINTS, US_CHILD_PRICE, US_CHILD_HELP,
                                      US_CHILD_FIRST_PROFESSION, US_CHILD_LAST_PROFESSION };
        VnUnlockLayout(m_frameId, *(const FrameMsgLayout *)data, codes);
    }

private:
    FrameId List () const { return FrameGetChild(m_frameId, US_CHILD_LIST); }

    void SetCaption (uint32_t profession) {
        // The profession is the server's word: none outside the ten leaves the caption.
        if (profession >= CHAR_PROFESSIONS) {
            LogMsg(2, "Vendor: player profession %u has no skills to list", profession);
            return;
        }
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_SET_HEADER, (void *)TextEncode(TEXT_CAPTION, TEXT_PARAM_CODED_FIRST,
            TextFromId(ConstCharGetProfessionText(profession)), 0), nullptr);
    }
    // The old skills and their price go before the request is sent, so nothing of the former
    // profession can be unlocked while the reply is on its way.
    void Filter (uint32_t profession) {
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        SelectionChanged(nullptr);
        CharCliDialogSendAnswer(VnUnlockSkillListAnswer(profession));
        SetCaption(profession);
    }
    void Add (uint32_t skill, uint32_t flags) {
        // The ids come from the server, and ConstSkillGetData is later called with the listed id,
        // so 0 and anything from SKILLS up is kept out.
        if (!skill || skill >= SKILLS) {
            LogMsg(2, "Vendor: unlock list names skill %u the client does not know; skipped", skill);
            return;
        }
        // The list holds the id given by VnSkillLinked. Anything compared with the list must go
        // through the same mapping, as SkillUnlocked does, and Unlock converts with VnSkillSent
        // before sending.
        const SkillListEntry entry = { VnSkillLinked(skill), flags };
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
    }
    // The first list holds the skills the account has, the second those it can unlock; a null list
    // counts as empty. The old entries are removed first, so a repeated message does not double
    // them.
    void Lists (const CharCliIntLists & lists) {
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        for (uint32_t i = 0; lists.list0 && i < lists.count0; ++i)
            Add(lists.list0[i], FLAGS_UNLOCKED);
        for (uint32_t i = 0; lists.list1 && i < lists.count1; ++i)
            Add(lists.list1[i], FLAGS_LOCKED);
        // The list may have chosen an entry as it filled: the price follows what it shows.
        const SkillListEntry selection = Selection();
        SelectionChanged(&selection);
    }
    void SelectionChanged (const SkillListEntry * selection) {
        const FrameId summary = FrameGetChild(m_frameId, US_CHILD_SUMMARY);
        const FrameId price = FrameGetChild(m_frameId, US_CHILD_PRICE);
        // No price is shown for an empty selection, an id out of range or a skill with bit 0 set.
        // The range test must stand before the ConstSkillGetData call in the other branch.
        if (!selection || !selection->skillId || selection->skillId >= SKILLS || (selection->flags & 1)) {
            FrameSendMsg(summary, VN_FEATURES_MSG_SET_KIND, (void *)(uintptr_t)VN_REWARD_COST_NONE, nullptr);
            FrameSendMsg(price, VN_REWARD_MSG_SET_KIND, (void *)(uintptr_t)VN_REWARD_COST_NONE, nullptr);
            FrameShow(price, false);
        }
        else {
            // An elite skill gets kind 3 at 3000 points, any other kind 2 at 1000.
            const bool elite = (ConstSkillGetData(selection->skillId).flags & SKILLFLAG_ELITE) != 0;
            const uint32_t kind = elite ? COST_KIND_ELITE : COST_KIND_NORMAL;
            FrameSendMsg(summary, VN_FEATURES_MSG_SET_KIND, (void *)(uintptr_t)kind, nullptr);
            FrameSendMsg(price, VN_REWARD_MSG_SET_KIND, (void *)(uintptr_t)kind, nullptr);
            FrameSendMsg(price, VN_REWARD_MSG_SET_COST, (void *)(uintptr_t)(elite ? PRICE_ELITE : PRICE_NORMAL), nullptr);
            FrameShow(price, true);
        }
        // Must come last: CanUnlock asks the price child, which has to hold the new kind and cost
        // by then.
        UpdateUnlockButton();
    }
    SkillListEntry Selection () const {
        // Zeroed first, so skill id 0 means that nothing is selected.
        SkillListEntry selection = {};
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_GET_SEL, nullptr, &selection);
        return selection;
    }
    // Needs no pending unlock and a selected skill without bit 0; then the price child says
    // whether the points or a free unlock cover it. If it is not asked, the answer stays no.
    bool CanUnlock () const {
        const SkillListEntry selection = Selection();
        uint32_t affordable = 0;
        if (!m_pending.IsPending() && selection.skillId && !(selection.flags & 1))
            FrameSendMsg(FrameGetChild(m_frameId, US_CHILD_PRICE), VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
        return affordable != 0;
    }
    void UpdateUnlockButton () {
        FrameEnable(FrameGetChild(m_frameId, US_CHILD_UNLOCK), CanUnlock());
    }
    void Unlock () {
        if (!CanUnlock())
            return;
        const uint32_t skill = VnSkillSent(Selection().skillId);
        // The skill takes the low 16 bits of the answer code, while a list request puts the
        // profession in bits 16 to 23. A nonzero return means nothing was sent, so the page must
        // not start waiting.
        if (CharCliDialogSendAnswer(VN_ANSWER_UNLOCK_SKILL + (skill & 0xFFFF)) != 0) {
            LogMsg(2, "Vendor: skill %u not unlocked: no living character to send for", skill);
            return;
        }
        m_pending.Set();
        UpdateUnlockButton();
    }
    // Turns a listed skill into its unlocked form. The flags are part of the entry, so it is
    // removed and added again with the new ones. A skill that is not in the list, for example one
    // of another profession, is ignored and not added.
    void SkillUnlocked (uint32_t skill) {
        if (!skill || skill >= SKILLS)
            return;
        const uint32_t shown = VnSkillLinked(skill);
        uint32_t copies = 0;
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_COPY_COUNT, (void *)(uintptr_t)shown, &copies);
        if (!copies)
            return;
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_REMOVE, (void *)(uintptr_t)shown, nullptr);
        const SkillListEntry entry = { shown, FLAGS_UNLOCKED };
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
    }

    VnPending m_pending { CHAR_TRANSACTION_UNLOCK_SKILL, US_CHILD_BOX };
};

} // namespace

// Puts the profession in bits 16 to 23: profession 9 adds 0x90000. The mask keeps a larger value
// from spilling into the top byte.
uint32_t VnUnlockSkillListAnswer (uint32_t profession) {
    return VN_ANSWER_UNLOCK_SKILL | (profession & 0xFF) << 16;
}

uint32_t VnUnlockSkillProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CUnlockSkillPage>(hdr, data, result);
}

// Shares the height between summary, detail and list, where a negative height means the part is
// absent. The summary is given up first, then the detail. With a minimum of 100, room 200, summary
// 60 and detail 70, the list would get 70; without the summary it gets 130 and the detail stays.
// With room 150 it goes from 20 to 80 to 150, and both are dropped. The list may still end below
// the minimum when the room itself is smaller.
VnUnlockFit VnUnlockFitList (float room, float summary, float detail, bool itemPage) {
    VnUnlockFit fit = { summary >= 0, detail >= 0, room };
    const float minimum = itemPage ? VN_UNLOCK_ITEM_LIST_MIN : VN_UNLOCK_SKILL_LIST_MIN;
    fit.list = room - (fit.summary ? summary : 0) - (fit.detail ? detail : 0);
    if (fit.summary && fit.list < minimum) {
        fit.summary = false;
        fit.list += summary;
    }
    if (itemPage && fit.detail && fit.list < minimum) {
        fit.detail = false;
        fit.list += detail;
    }
    return fit;
}

// Works from the top down, with y growing downwards; VnPlaceTop converts. The filter buttons form
// a column at the left, the help text stands at the top right, the points, price and buttons at
// the bottom, and the list gets what remains between them.
void VnUnlockLayout (FrameId page, const FrameMsgLayout & layout, const VnUnlockCodes & codes) {
    const float GAP = 4, BUTTON = 32, ROW = 30, LINE = 20;
    float y = GAP;
    // The highest code stands at the top, at 4, the next at 40, then 76. A missing button leaves
    // no gap.
    for (uint32_t code = codes.lastButton + 1; code-- > codes.firstButton;)
        if (const FrameId button = FrameGetChild(page, code)) {
            VnPlaceTop(button, layout.height, GAP, y, BUTTON, BUTTON);
            y += BUTTON + GAP;
        }
    // The right part starts at 40, so a page 300 wide leaves it 256; a page too narrow gives 0.
    const float x = 2 * GAP + BUTTON, width = layout.width - x - GAP > 0 ? layout.width - x - GAP : 0;
    const FrameId help = FrameGetChild(page, codes.help);
    FrameSizeF size = {};
    // The help is measured at its final width, since its height depends on how the text wraps, and
    // the space below it starts from that height.
    FrameMeasure(help, &size, { width, 0 });
    VnPlaceTop(help, layout.height, x, GAP, width, size.h);
    float top = 2 * GAP + size.h;
    // Counted up from the lower edge: in a height of 400 the buttons start at 366 and the points
    // line at 342, which puts bottom at 338.
    const float buttons = layout.height - GAP - ROW, points = buttons - GAP - LINE;
    VnPlaceTop(FrameGetChild(page, VN_UNLOCK_CHILD_UNLOCK), layout.height, x, buttons, width / 2 - GAP, ROW);
    VnPlaceTop(FrameGetChild(page, VN_UNLOCK_CHILD_CLOSE), layout.height, x + width / 2, buttons, width / 2, ROW);
    VnPlaceTop(FrameGetChild(page, codes.points), layout.height, x, points, width / 2 - GAP, LINE);
    VnPlaceTop(FrameGetChild(page, codes.price), layout.height, x + width / 2, points, width / 2, LINE);
    float bottom = points - GAP;

    const FrameId summary = FrameGetChild(page, VN_UNLOCK_CHILD_SUMMARY);
    uint32_t usedUp = 0;
    FrameSendMsg(summary, VN_FEATURES_MSG_USED_UP, nullptr, &usedUp);
    // -1 tells VnUnlockFitList that a part is absent; a height that is present includes one gap,
    // which is taken off again when the part is placed.
    float summaryHeight = -1, detailHeight = -1;
    if (!usedUp) {
        size = {};
        FrameMeasure(summary, &size, { width, 0 });
        summaryHeight = size.h + GAP;
    }
    const FrameId detail = codes.detail != VN_UNLOCK_NO_CHILD ? FrameGetChild(page, codes.detail) : 0;
    // The detail takes part only while it holds an item. Its id is asked for instead of its
    // visibility, because this function may itself have hidden it in a smaller layout and must be
    // able to show it again.
    const bool detailHeld = detail && FrameSendMsg(detail, VN_ITEM_MSG_GET_ID, nullptr, nullptr) != 0;
    if (detailHeld) {
        size = {};
        FrameMeasure(detail, &size, { width, 0 });
        detailHeight = size.h + GAP;
    }
    const VnUnlockFit fit = VnUnlockFitList(bottom - top, summaryHeight, detailHeight, codes.detail != VN_UNLOCK_NO_CHILD);
    FrameShow(summary, fit.summary);
    if (fit.summary) {
        VnPlaceTop(summary, layout.height, x, top, width, summaryHeight - GAP);
        top += summaryHeight;
    }
    if (detailHeld) {
        FrameShow(detail, fit.detail);
        if (fit.detail) {
            // The detail stands at the lower end of the space. With bottom at 338 and a detail 50
            // high, bottom becomes 284 and the detail runs from 288 to 338, leaving a gap of 4
            // below the list.
            bottom -= detailHeight;
            VnPlaceTop(detail, layout.height, x, bottom + GAP, width, detailHeight - GAP);
        }
    }
    // The fit can leave less than nothing for the list, so the height is held at 0 or more.
    VnPlaceTop(FrameGetChild(page, codes.list), layout.height, x, top, width, bottom - top > 0 ? bottom - top : 0);
}

// Frame positions count from the parent's lower edge, while callers here count from the top. In a
// parent 400 high, a row 30 high at top 366 gets the position 4.
void VnPlaceTop (FrameId child, float parentHeight, float x, float top, float width, float height) {
    FrameSetRect(child, { x, parentHeight - top - height }, { width, height });
}
