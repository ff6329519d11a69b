// The skill trainer page (service 10): the skills a trainer offers in a skill list, the
// ones the character knows marked, the price of the next one (a skill point and gold by
// the character's skill count) and the purchase as a dialog answer (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charskill.h"
#include "vd/char/charstats.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/controls/gmctlsklist.h"

namespace {

// Sells one skill at a time: the page fills its list from the offers in the opening post, sends
// the selected skill as a dialog answer, then waits for that skill to arrive or for a refusal. The
// id sent is kept as the pending mark, and while it is set neither the button nor Buy lets a
// second request out. Changes to the selection, gold or skill points lead to UpdatePrice, which
// reads them all again instead of keeping copies. The free functions before the page turn a skill
// id into its shown or sent form and work out and format the price.
const uint32_t LS_CHILD_ACCEPT = 0, LS_CHILD_CANCEL = 1, LS_CHILD_BOX = 2, LS_CHILD_LIST = 3, LS_CHILD_COST = 4;
const uint32_t LS_BUTTON_STYLES = 0x220000;
const TextId   TEXT_ACCEPT = 1039, TEXT_CANCEL = 967, TEXT_COST = 1047;
const TextId   TEXT_CAPTION_TWO = 58900, TEXT_CAPTION_ONE = 58901;
const TextId   TEXT_LITERAL = 8, TEXT_POINTS = 2507, TEXT_SEPARATOR = 9;
const uint32_t COLOR_COST = 0xFFF0F0F0;
// As 32 bits this is 0xFFFFFFFD, every bit set except bit 1.
const uint32_t LIST_REFRESH = (uint32_t)-3;     // every refresh but the rarity preference's
const uint32_t LIST_PREF_TRAINER = 3;
const uint32_t SKILL_FLAG_OFFERED_WORD = 0x4;   // the offer's second word is set
const uint32_t SKILL_FLAG_KNOWN = 0x3;          // bit 0: cannot be bought
// Skill 3's additions are not the trainer's (the server reports it on its own).
const uint32_t SKILL_NOT_TRAINED = 3;
const unsigned STAT_SKILL_POINTS = 13, STAT_SKILLS_BOUGHT = 14;

} // namespace

// For a row with a usable link, the deck flag decides which function follows it. If skill 100
// links to 200 without the flag, this gives 200 and VnSkillSent gives 100; with the flag, this
// gives 100 and VnSkillSent gives 200. A link of 0 or past the table is ignored in both.
uint32_t VnSkillLinked (uint32_t skill) {
    if (skill >= SKILLS)
        return skill;
    const ConstSkill & row = ConstSkillGetData(skill);
    if (row.linkedSkill && row.linkedSkill < SKILLS && !(row.flags & SKILLFLAG_DECK_LINKED))
        return row.linkedSkill;
    return skill;
}

// A skill shown in its linked form on maps that use linked skills.
uint32_t VnSkillShown (uint32_t skill) {
    return VnLinkedSkillMaps() ? VnSkillLinked(skill) : skill;
}

// The skill a purchase or unlock of a listed skill names: its linked skill when the row
// says sealed decks test that one.
uint32_t VnSkillSent (uint32_t skill) {
    // Ids past the table are returned before the row is read. Buy passes the id from the list,
    // which may already be a linked one, so it is that skill's row that decides here.
    if (skill >= SKILLS)
        return skill;
    const ConstSkill & row = ConstSkillGetData(skill);
    if (row.linkedSkill && row.linkedSkill < SKILLS && (row.flags & SKILLFLAG_DECK_LINKED))
        return row.linkedSkill;
    return skill;
}

bool VnLinkedSkillMaps () {
    // A page opened before a map is known shows skills as they are.
    if (MissionCliGetMapId() >= MISSIONS)
        return false;
    // Either the flag or the map type is enough.
    return (MissionCliGetMapFlags() & VN_MAP_FLAG_LINKED_SKILLS) || MissionCliGetMapType() == VN_MAP_TYPE_LINKED_SKILLS;
}

uint32_t VnSkillPrice () {
    // With statistic 14 at 20 and statistic 13 at 3, the table is read at 17. Unspent skill points
    // therefore lower the index, and the price does not depend on which skill is selected.
    return CharCliGetLevelValue(CharCliStatGet(STAT_SKILLS_BOUGHT) - CharCliStatGet(STAT_SKILL_POINTS));
}

bool VnSkillCostAppend (TArray<wchar_t> * buffer, uint32_t gold, uint32_t skillPoints, bool warn) {
    // Starts true so that a price without skill points is judged by the gold alone.
    bool pointsOk = true;
    if (skillPoints) {
        pointsOk = CharCliStatGet(STAT_SKILL_POINTS) >= skillPoints;
        // The opening and closing tags depend on the same condition, so the markup stays balanced.
        // Here and for the gold below, warn changes only the look, never the answer.
        if (!pointsOk && warn)
            TextAppendEncode(buffer, TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L"<c=@Warning>", 0);
        TextAppendEncode(buffer, TEXT_POINTS, TEXT_PARAM_NUM_FIRST, skillPoints, 0);
        if (!pointsOk && warn)
            TextAppendEncode(buffer, TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L"</c>", 0);
        TextAppendId(buffer, TEXT_SEPARATOR);
    }
    // Without an inventory the character counts as having no gold, so only a price of 0 can be
    // paid.
    const uint32_t onHand = ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0;
    const bool goldOk = onHand >= gold;
    if (!goldOk && warn)
        TextAppendEncode(buffer, TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L"<c=@Warning>", 0);
    TextAppendCoded(buffer, ItemCliFormatGold(gold, 1));
    if (!goldOk && warn)
        TextAppendEncode(buffer, TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L"</c>", 0);
    // With 2 points and 300 gold against a price of 1 point and 500 gold, the points appear plain,
    // the gold appears as a warning when warn is set, and the answer is false.
    return pointsOk && goldOk;
}

namespace {

class CLearnSkillPage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case UI_MSG_PROFESSION_CHANGED:
                // The offers and the caption are read only when the page is created, so a change
                // of the controlled character's profession closes the page instead of refreshing
                // it. Changes to other agents are ignored.
                if (data && ((const UiMsgProfessionChanged *)data)->agent == CharCliAgentGetControlled())
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                return 0;
            case CHAR_UI_MSG_SKILL_COPIES_ADDED:
                if (data)
                    SkillAdded(((const CharCliSkillCopiesAdded *)data)->skill);
                return 0;
            case CHAR_UI_MSG_STAT:
                // The statistic's number travels in the pointer value itself, so data is compared
                // and not dereferenced.
                if ((uintptr_t)data == STAT_SKILL_POINTS)
                    UpdatePrice();
                return 0;
            case UI_MSG_ITEM_GOLD:
                UpdatePrice();
                return 0;
            case CHAR_UI_MSG_SERVICE_REFUSED:
                if (data)
                    Refused(((const uint32_t *)data)[0], ((const uint32_t *)data)[1]);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        // Called for its check of the service kind; the answer is not used, and the next line
        // reads the description from the same param.
        VnPageDesc(data, CHAR_TRANSACTION_LEARN_SKILL);
        const VnTabDesc * desc = *(const VnTabDesc * const *)data;
        VnCreateButton(m_frameId, LS_BUTTON_STYLES, LS_CHILD_ACCEPT, TEXT_ACCEPT, L"BtnAccept");
        VnCreateButton(m_frameId, LS_BUTTON_STYLES, LS_CHILD_CANCEL, TEXT_CANCEL, L"BtnCancel");
        const uint32_t agent = CharCliAgentGetControlled();
        const FrameId list = FrameCreate(m_frameId, 0, LS_CHILD_LIST, GmCtlSkListProc, nullptr, L"ListStock");
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REFRESH, (void *)(uintptr_t)LIST_REFRESH, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF, (void *)(uintptr_t)LIST_PREF_TRAINER, nullptr);
        const FrameId cost = FrameCreate(m_frameId, 0, LS_CHILD_COST, CtlTextMlProc, nullptr, L"TxtCost");
        // The colour is passed by address, unlike the list settings above, which travel in the
        // pointer value.
        FrameSendMsg(cost, CTL_TEXTML_MSG_TEXT_COLOR, (void *)&COLOR_COST, nullptr);
        FrameSetName(m_frameId, L"VnLearnSkill");

        AddOffers(list, desc);
        // Needs the list, the accept button and the cost text to exist, since it reads the
        // selection from the first and writes to the other two.
        UpdatePrice();
        const uint32_t primary = CharCliAgentGetPrimaryProfession(agent);
        const uint32_t secondary = CharCliAgentGetSecondaryProfession(agent);
        // A secondary profession of 0 means there is none, and the caption then names only the
        // primary.
        const CodedString * caption = secondary
            ? TextEncode(TEXT_CAPTION_TWO, TEXT_PARAM_CODED_FIRST, TextFromId(ConstCharGetProfessionText(primary)),
                  TEXT_PARAM_CODED_FIRST + 1, TextFromId(ConstCharGetProfessionText(secondary)), 0)
            : TextEncode(TEXT_CAPTION_ONE, TEXT_PARAM_CODED_FIRST, TextFromId(ConstCharGetProfessionText(primary)), 0);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_HEADER, (void *)caption, nullptr);

        FrameSubscribeMsg(m_frameId, UI_MSG_PROFESSION_CHANGED);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SKILL_COPIES_ADDED);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_STAT);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SERVICE_REFUSED);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_GOLD);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case LS_CHILD_LIST:
                // The price is the same for every skill, but whether the accept button is enabled
                // depends on the selected one.
                if (notify.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
                    UpdatePrice();
                break;
            case LS_CHILD_ACCEPT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Buy();
                break;
            case LS_CHILD_CANCEL:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }

private:
    FrameId List () const { return FrameGetChild(m_frameId, LS_CHILD_LIST); }

    // The offers travel as pairs {skill, second word} only in the trainer's own post;
    // skills the client has no row for are the server's mistake.
    void AddOffers (FrameId list, const VnTabDesc * desc) {
        // This must be checked before the cast below, because only a post of pairs has the layout
        // that is read there.
        if (!CharCliDialogIsPairs()) {
            LogMsg(2, "Vendor: trainer opened without its offers; shown empty");
            return;
        }
        const CharCliDialogValues * offers = (const CharCliDialogValues *)desc;
        for (uint32_t i = 0; i < offers->count; ++i) {
            // The count is in pairs while the values lie flat, so offer 3 is read from values 6
            // and 7.
            const uint32_t skill = offers->values[2 * i], second = offers->values[2 * i + 1];
            // Id 0 is skipped too. One bad offer does not stop the rest from being listed.
            if (!skill || skill >= SKILLS) {
                LogMsg(2, "Vendor: trainer offers skill %u the client does not know; skipped", skill);
                continue;
            }
            SkillListEntry entry = { VnSkillShown(skill), second ? SKILL_FLAG_OFFERED_WORD : 0 };
            // The row holds the shown id, but this test uses the offered one. A skill with the
            // multi-slot flag is never marked as known here, so having learned it does not block
            // buying it.
            if (!(ConstSkillGetData(skill).flags & SKILLFLAG_MULTI_SLOT) && CharCliSkillGetLearned(skill))
                entry.flags |= SKILL_FLAG_KNOWN;
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
        }
    }
    SkillListEntry Selection () const {
        // Zeroed first, so a list that writes no answer reads as no selection, skill 0.
        SkillListEntry selection = {};
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_GET_SEL, nullptr, &selection);
        return selection;
    }
    void UpdatePrice () {
        const uint32_t price = VnSkillPrice();
        const SkillListEntry selection = Selection();
        const uint32_t onHand = ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0;
        // Accept needs a selected skill, no purchase under way, bit 0 of the row's flags clear,
        // enough gold and at least one skill point.
        FrameEnable(FrameGetChild(m_frameId, LS_CHILD_ACCEPT), selection.skillId && !m_transactionSkillId &&
            !(selection.flags & 1) && price <= onHand && CharCliStatGet(STAT_SKILL_POINTS) != 0);
        TArray<wchar_t> cost;
        // The cost is always one skill point plus the gold, and is shown even with nothing
        // selected. The answer is dropped because the button was already decided above.
        VnSkillCostAppend(&cost, price, 1, true);
        const CodedString * text = TextEncode(TEXT_COST, TEXT_PARAM_CODED_FIRST, cost.Ptr(), 0);
        FrameSendMsg(FrameGetChild(m_frameId, LS_CHILD_COST), CTL_TEXTML_MSG_SET_TEXT, (void *)text, nullptr);
    }
    void Buy () {
        const SkillListEntry selection = Selection();
        // The button is disabled while a purchase is out or nothing can be bought.
        if (m_transactionSkillId || !selection.skillId || (selection.flags & 1))
            return;
        const uint32_t skill = VnSkillSent(selection.skillId);
        // The service sits in the top byte and the skill below it, so skill 0x123 goes out as
        // 0x0A000123. A nonzero result means nothing was sent; the pending mark stays 0 and the
        // player can try again.
        if (CharCliDialogSendAnswer(VN_ANSWER_LEARN_SKILL | skill) != 0) {
            LogMsg(2, "Vendor: skill %u not bought: no living character to send for", skill);
            return;
        }
        // Stores the id as sent, not as listed, because SkillAdded compares it with the id the
        // server reports.
        m_transactionSkillId = skill;
        FrameEnable(FrameGetChild(m_frameId, LS_CHILD_ACCEPT), false);
    }
    void SkillAdded (uint32_t skill) {
        if (skill != SKILL_NOT_TRAINED && skill && skill < SKILLS) {
            // The rows are stored under the shown id, so the reported skill is converted before it
            // is looked up. This part also runs for skills gained without a purchase from this
            // page.
            const uint32_t shown = VnSkillShown(skill);
            uint32_t copies = 0;
            FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_COPY_COUNT, (void *)(uintptr_t)shown, &copies);
            // A count of 0 means the list has no such row, and none is added for it.
            if (copies) {
                // The row is replaced, not changed in place, so it comes back as known and without
                // the flag for the offer's second word.
                FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_REMOVE, (void *)(uintptr_t)shown, nullptr);
                const SkillListEntry entry = { shown, SKILL_FLAG_KNOWN };
                FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
            }
        }
        // Compares the unconverted id with the one sent. The test for a nonzero skill keeps a
        // report of skill 0 from matching the idle value 0.
        if (skill && skill == m_transactionSkillId) {
            // Cleared before UpdatePrice, which would otherwise still see a purchase under way and
            // leave the button disabled.
            m_transactionSkillId = 0;
            VnPlaySound(VnCompletionSound(CHAR_TRANSACTION_LEARN_SKILL));
            UpdatePrice();
        }
    }
    // Every refusal of a purchase is shown, pending or not.
    void Refused (uint32_t service, uint32_t reason) {
        // Refusals reach the page for other services as well, and those are ignored.
        if (service != CHAR_TRANSACTION_LEARN_SKILL)
            return;
        // The button and price need refreshing only if a purchase was pending; the box below
        // appears either way.
        if (m_transactionSkillId) {
            m_transactionSkillId = 0;
            UpdatePrice();
        }
        m_box.ShowBox(m_frameId, VnTransactErrorText(service, reason));
    }

    // Used here only to show the message box. Its own pending flag is never set, because the page
    // needs to know which skill is out and keeps that in the next member.
    VnPending m_box { CHAR_TRANSACTION_LEARN_SKILL, LS_CHILD_BOX };
    uint32_t  m_transactionSkillId = 0;
};

} // namespace

uint32_t VnLearnSkillProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CLearnSkillPage>(hdr, data, result);
}
