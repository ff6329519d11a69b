// The template code window (templates.h): one template as code text, to copy out of the
// game or paste in, applied to the controlled character, saved, or posted into the chat
// line as a link.
#include "vd/ui/game/templates/templateslocal.h"
#include <algorithm>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/account/acctstore.h"
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/game/inventory/gmitem.h"

namespace {

const TextId   TEXT_CLOSE          = 24;
const TextId   TEXT_APPLY          = 50491;
const TextId   TEXT_SAVE           = 50492;
const TextId   TEXT_LINK           = 59954;
const TextId   TEXT_CODE_LABEL     = 59956;
const TextId   TEXT_NAME_LABEL     = 50801;
const TextId   TEXT_LINK_SKILLS    = 44160;
const TextId   TEXT_LINK_EQUIP     = 59955;
const TextId   TEXT_TITLE_EQUIP    = 58903;
const TextId   TEXT_TITLE_SKILLS   = 58904;
// Key given to FrameDecodeText by FillCode and checked in OnDecodedText, so that no other decoded
// text lands in the name edit.
const uint32_t DECODE_LINK_NAME    = 5;
const float    EDIT_WIDTH          = 300;
const float    BUTTON_MIN          = 100;
const float    GAP                 = 6;

// Keeps one template in step with the code edit, the summary and the buttons. Data enters from the
// source agent (OnCreate for skills, SpecArrived for equipment) and is written out by FillCode, or
// it enters as text and is read by Decode. Both ways end in UpdateButtons and UpdateSummary. The
// source agent only supplies the build; applying goes to the controlled character.
class CTemplatesCode : public UiCtlInstance {
public:
    void     OnCreate (void * data) override;
    void     OnChildNotify (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;
    void     OnDecodedText (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    std::wstring EditText (uint32_t code) const;
    void     FillCode ();
    void     Decode ();
    void     UpdateButtons (bool result);
    void     UpdateSummary ();
    void     SpecArrived (uint32_t inventory);
    void     Encode (wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS]) const;
    void     Link ();

    // Only the member that matches m_templateType is filled and shown. UpdateButtons clears both
    // when the code does not decode.
    AccountTemplateDataEquip m_equip = {};
    AccountTemplateDataSkill m_skills = {};
    std::wstring             m_sourceName;
    // 0 when the window was opened with a code and name instead of an agent. Decode and
    // UpdateSummary branch on this.
    uint32_t                 m_sourceAgentId = 0;
    // Set only for an agent's equipment template. SpecArrived compares it with the announced
    // inventory, and 0 matches nothing.
    uint32_t                 m_inventory = 0;
    // True once the data has been settled by a source or by a decode, even a failed one; it never
    // returns to false. While it is false, FillCode does nothing and the summary is kept clear.
    // Whether the data is a usable template is m_holds.
    bool                     m_valid = false;
    bool                     m_holds = false;     // the data holds a template
    uint32_t                 m_templateType = TEMPLATES_TYPE_SKILL;
};

void CTemplatesCode::OnCreate (void * data) {
    // The message data points to the create param, which is itself the pointer to the request,
    // hence the double indirection. No pointer from the request is kept: its strings are handed on
    // during this call.
    const TemplatesCodeRequest * request = data ? *(const TemplatesCodeRequest * const *)data : nullptr;
    ASSERT(request && "msg.createParam");
    // The rest of the class tests only for the skill type and treats anything else as equipment,
    // so NONE must not get in.
    ASSERT(request->type < TEMPLATES_TYPE_NONE);
    m_templateType = request->type;
    m_sourceAgentId = request->agent;
    const TemplatesButton buttons[] = {
        { TEMPLATES_CODE_CHILD_CLOSE, TEXT_CLOSE }, { TEMPLATES_CODE_CHILD_APPLY, TEXT_APPLY },
        { TEMPLATES_CODE_CHILD_SAVE, TEXT_SAVE }, { TEMPLATES_CODE_CHILD_LINK, TEXT_LINK },
    };
    TemplatesCreateButtons(m_frameId, buttons, sizeof(buttons) / sizeof(buttons[0]));
    // Both edits get the limit that sizes EditText's buffer, so the two have to change together.
    for (uint32_t code : { TEMPLATES_CODE_CHILD_CODE, TEMPLATES_CODE_CHILD_NAME }) {
        const FrameId edit = FrameCreate(m_frameId, 0, code, UiCtlEditBoxProc, nullptr, nullptr);
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)ACCOUNT_TEMPLATE_NAME_CHARS, nullptr);
    }
    for (const TemplatesButton & label : { TemplatesButton { TEMPLATES_CODE_CHILD_CODE_LABEL, TEXT_CODE_LABEL },
                                           TemplatesButton { TEMPLATES_CODE_CHILD_NAME_LABEL, TEXT_NAME_LABEL } }) {
        const CtlTextCreateParam param = { TextFromId(label.text) };
        FrameCreate(m_frameId, 0, label.code, CtlTextProc, (void *)&param, nullptr);
    }
    const FrameId summary = FrameCreate(m_frameId, 0, TEMPLATES_CODE_CHILD_SUMMARY, TemplatesSummaryProc, nullptr, nullptr);
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, (void *)(uintptr_t)m_sourceAgentId, nullptr);
    // Relies on apply, save and link having consecutive codes (1 to 3). They stay disabled until
    // UpdateButtons finds a template; close (0) is left enabled.
    for (uint32_t code = TEMPLATES_CODE_CHILD_APPLY; code <= TEMPLATES_CODE_CHILD_LINK; ++code)
        FrameEnable(Child(code), false);

    if (m_sourceAgentId) {
        // Without a name m_sourceName stays empty, and FillCode then asks for no link name.
        if (const wchar_t * name = CharCliAgentGetName(m_sourceAgentId))
            m_sourceName = name;
        if (m_templateType == TEMPLATES_TYPE_EQUIP) {
            // Not valid until the inventory's equipment record arrives.
            m_inventory = GmItemGetAgentInventory(m_sourceAgentId);
            if (m_inventory)
                ItemCliRequestEquipSpec(m_inventory);
        }
        else {
            // An agent's skills can be read at once, so the data is valid before FillCode runs.
            // For equipment the FillCode call below returns without effect, and SpecArrived calls
            // it again later.
            TemplatesSkillsFromAgent(m_sourceAgentId, &m_skills);
            m_valid = true;
        }
        FillCode();
    }
    else {
        // A link's name and code, of any length or character: they only fill the edits
        // (the edits keep at most their limit).
        const wchar_t * name = request->name ? request->name : L"";
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_NAME, (void *)name, nullptr);
        FrameSendMsg(Child(TEMPLATES_CODE_CHILD_NAME), CTL_EDIT_MSG_SET_TEXT, (void *)name, nullptr);
        FrameSendMsg(Child(TEMPLATES_CODE_CHILD_CODE), CTL_EDIT_MSG_SET_TEXT, (void *)(request->code ? request->code : L""), nullptr);
        // Reads the code back out of the edit, so the template comes from the text the edit kept
        // and not from the request's string.
        Decode();
    }
    UpdateSummary();
    FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_EQUIP_SPEC);
    FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_MEMBERSHIP_LOCK);
    // Takes up a record that is already held without waiting for a message. Should the same record
    // be announced again, SpecArrived ignores it because m_valid is set.
    if (m_inventory && ItemCliHasEquipSpec(m_inventory))
        SpecArrived(m_inventory);
}

// The buffer starts zeroed and its last character is forced to 0, so the result is terminated
// whatever the edit writes, and holds at most ACCOUNT_TEMPLATE_NAME_CHARS - 1 characters.
std::wstring CTemplatesCode::EditText (uint32_t code) const {
    wchar_t text[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
    FrameSendMsg(Child(code), CTL_EDIT_MSG_GET_TEXT, (void *)(uintptr_t)ACCOUNT_TEMPLATE_NAME_CHARS, text);
    text[ACCOUNT_TEMPLATE_NAME_CHARS - 1] = 0;
    return text;
}

// Turns the current data into code text. The array parameter is only a pointer to the compiler, so
// the caller must really provide ACCOUNT_TEMPLATE_CODE_CHARS characters.
void CTemplatesCode::Encode (wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS]) const {
    if (m_templateType == TEMPLATES_TYPE_SKILL)
        AccountCliTemplateEncodeSkills(m_skills, code);
    else
        AccountCliTemplateEncodeEquipment(m_equip, code);
}

// The direction from data to text: writes the code of an agent's build into the edit and enables
// the buttons. Callers set m_valid first, otherwise nothing happens.
void CTemplatesCode::FillCode () {
    if (!m_valid)
        return;
    wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    Encode(code);
    FrameSendMsg(Child(TEMPLATES_CODE_CHILD_CODE), CTL_EDIT_MSG_SET_TEXT, code, nullptr);
    // The controlled character's build gets a link name of its own; a hero's does not.
    if (m_sourceAgentId && m_sourceAgentId == CharCliAgentGetControlled() && !m_sourceName.empty())
        FrameDecodeText(m_frameId, TextEncode(m_templateType == TEMPLATES_TYPE_SKILL ? TEXT_LINK_SKILLS : TEXT_LINK_EQUIP,
            TEXT_PARAM_CODED_FIRST, m_sourceName.c_str(), 0), DECODE_LINK_NAME);
    // If the name edit is still empty at this point, link stays disabled until OnDecodedText or a
    // typed name brings another update.
    UpdateButtons(true);
}

// The direction from text to data. It also serves as the general refresh: a changed name or party
// lock comes through here, which decodes the unchanged code again and so re-evaluates all three
// buttons.
void CTemplatesCode::Decode () {
    // An agent's equipment waits for its equipment record: nothing typed replaces it before.
    if (!m_valid && m_sourceAgentId)
        return;
    const std::wstring code = EditText(TEMPLATES_CODE_CHILD_CODE);
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
    const bool decoded = m_templateType == TEMPLATES_TYPE_SKILL
        ? AccountCliTemplateDecodeSkills(code.c_str(), &m_skills, &error)
        : AccountCliTemplateDecodeEquipment(code.c_str(), &m_equip, &error);
    // Must come before UpdateSummary: on a failed decode it empties the data, so the summary shows
    // an empty template and not what the decoder left behind.
    UpdateButtons(decoded);
    // Set even when the decode failed; m_holds carries the failure.
    m_valid = true;
    UpdateSummary();
}

// Records whether the data holds a template and sets the buttons from that. Save needs only a
// template, link also needs a name, and apply needs a controlled character that the template rules
// accept. A false result also wipes the data.
void CTemplatesCode::UpdateButtons (bool result) {
    m_holds = result;
    bool canApply = false;
    if (result) {
        const uint32_t controlled = CharCliAgentGetControlled();
        // The membership lock blocks skill templates only; equipment is judged by its own rule
        // alone.
        canApply = m_templateType == TEMPLATES_TYPE_SKILL
            ? controlled && TemplatesSkillsCanApply(controlled, m_skills, nullptr) && !PartyCliIsMembershipLocked()
            : controlled && TemplatesEquipmentCanApply(controlled, m_equip, nullptr, nullptr);
    }
    else {
        m_skills = {};
        m_equip = {};
    }
    FrameEnable(Child(TEMPLATES_CODE_CHILD_APPLY), canApply);
    FrameEnable(Child(TEMPLATES_CODE_CHILD_SAVE), result);
    FrameEnable(Child(TEMPLATES_CODE_CHILD_LINK), result && !EditText(TEMPLATES_CODE_CHILD_NAME).empty());
}

void CTemplatesCode::UpdateSummary () {
    const FrameId summary = Child(TEMPLATES_CODE_CHILD_SUMMARY);
    // A window opened from a link has neither an agent nor a source name, so no title is sent and
    // the summary keeps the name given to it in OnCreate.
    if (m_sourceAgentId || !m_sourceName.empty()) {
        const std::wstring title = TextEncode(m_templateType == TEMPLATES_TYPE_SKILL ? TEXT_TITLE_SKILLS : TEXT_TITLE_EQUIP,
            TEXT_PARAM_CODED_FIRST, m_sourceName.c_str(), 0);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TITLE, (void *)title.c_str(), nullptr);
    }
    // A null datum is stored template id 0, which clears the summary while equipment is awaited.
    if (!m_valid)
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_STORED, nullptr, nullptr);
    else if (m_templateType == TEMPLATES_TYPE_SKILL)
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILLS, &m_skills, nullptr);
    else
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, &m_equip, nullptr);
    FrameUpdateLayout(m_frameId);
}

// Accepts only the awaited inventory's record, and only once: after m_valid is set, a later record
// cannot overwrite what the user has typed since. If the record cannot be read, m_valid stays
// false and a later announcement is tried again.
void CTemplatesCode::SpecArrived (uint32_t inventory) {
    if (m_valid || !m_sourceAgentId || m_templateType != TEMPLATES_TYPE_EQUIP || !inventory || inventory != m_inventory)
        return;
    uint32_t block[TEMPLATES_EQUIP_WORDS];
    if (!ItemCliGetEquipSpec(inventory, block)) {
        LogMsg(2, "Template code: inventory %u announced no equipment record", inventory);
        return;
    }
    TemplatesEquipFromSpec(block, &m_equip);
    // Has to precede FillCode, which returns early while the data is not valid.
    m_valid = true;
    FillCode();
    UpdateSummary();
}

// "[name;code]" into the chat line; the line keeps it only within its own limit.
void CTemplatesCode::Link () {
    wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    // The link carries the code encoded afresh from the data, not the characters in the code edit.
    Encode(code);
    const std::wstring name = EditText(TEMPLATES_CODE_CHILD_NAME);
    const std::wstring link = L"[" + name + L";" + code + L"]";
    FrameBroadcastMsg(GMCHAT_UI_MSG_INSERT, (void *)link.c_str(), nullptr);
}

void CTemplatesCode::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    // The name edit matters as well, because the link button depends on it being non-empty.
    if (notify.childCode == TEMPLATES_CODE_CHILD_CODE || notify.childCode == TEMPLATES_CODE_CHILD_NAME) {
        if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            Decode();
        return;
    }
    if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
        return;
    const uint32_t controlled = CharCliAgentGetControlled();
    switch (notify.childCode) {
        case TEMPLATES_CODE_CHILD_CLOSE:
            FrameDestroy(m_frameId);
            return;
        case TEMPLATES_CODE_CHILD_APPLY:
            // Always the controlled character, never the source agent; the state may have
            // changed since the button was enabled.
            if (m_templateType == TEMPLATES_TYPE_SKILL) {
                if (controlled && TemplatesSkillsCanApply(controlled, m_skills, nullptr) && !PartyCliIsMembershipLocked())
                    TemplatesSkillsApply(controlled, m_skills);
            }
            else if (controlled && TemplatesEquipmentCanApply(controlled, m_equip, nullptr, nullptr))
                TemplatesEquipmentApply(controlled, m_equip);
            return;
        case TEMPLATES_CODE_CHILD_SAVE: {
            TemplatesSaveRequest save = {};
            // Agent 0 tells the save dialog to use the data words, so edits made to the code are
            // saved and not the source agent's build. For skills the words after the copied data
            // stay zero.
            save.open = { m_templateType, 0 };
            if (m_templateType == TEMPLATES_TYPE_SKILL)
                memcpy(save.data, &m_skills, sizeof(m_skills));
            else
                memcpy(save.data, &m_equip, sizeof(m_equip));
            // The request lives on the stack, so its address is good only until this case returns.
            FrameBroadcastMsg(TEMPLATES_UI_MSG_SAVE, &save, nullptr);
            return;
        }
        case TEMPLATES_CODE_CHILD_LINK:
            Link();
            return;
        default:
            return;
    }
}

void CTemplatesCode::OnDecodedText (void * data) {
    const FrameMsgTextDecoded & decoded = *(const FrameMsgTextDecoded *)data;
    // A failed decode (null text) leaves the name edit as it is.
    if (decoded.key != DECODE_LINK_NAME || !decoded.text)
        return;
    FrameSendMsg(Child(TEMPLATES_CODE_CHILD_NAME), CTL_EDIT_MSG_SET_TEXT, (void *)decoded.text, nullptr);
    // The text must be set first, since UpdateButtons reads the name edit to decide on link.
    // Passing m_holds keeps the template's state unchanged.
    UpdateButtons(m_holds);
}

// A missing frame measures as zero size, so callers need not test for it.
FrameSizeF Measure (FrameId frame, float width = 0) {
    FrameSizeF size = {};
    if (frame)
        FrameMeasure(frame, &size, { width, 0 });
    return size;
}

// The width is the largest of the summary, a label with its edit, and the four buttons. With a
// button 80 wide and a label 60 wide, the buttons need 4 * 100 + 3 * 6 = 418 and the edit row 60 +
// 6 + 300 = 366. The height must stay the sum of what OnLayout stacks.
void CTemplatesCode::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    const FrameSizeF summary = Measure(Child(TEMPLATES_CODE_CHILD_SUMMARY));
    const FrameSizeF label = Measure(Child(TEMPLATES_CODE_CHILD_CODE_LABEL));
    const FrameSizeF edit = Measure(Child(TEMPLATES_CODE_CHILD_CODE), EDIT_WIDTH);
    const FrameSizeF button = Measure(Child(TEMPLATES_CODE_CHILD_APPLY));
    const float row = std::max(label.h, edit.h);
    *measure.answer = { std::max({ summary.w, label.w + GAP + EDIT_WIDTH, 4 * std::max(BUTTON_MIN, button.w) + 3 * GAP }),
                        summary.h + 2 * (row + GAP) + button.h + GAP };
}

// Summary at the top, the name row, the code row, the buttons along the bottom.
void CTemplatesCode::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    float buttonW = BUTTON_MIN, buttonH = 0;
    // All four buttons share the widest one's width and the tallest one's height.
    for (uint32_t code = TEMPLATES_CODE_CHILD_CLOSE; code <= TEMPLATES_CODE_CHILD_LINK; ++code) {
        const FrameSizeF size = Measure(Child(code));
        buttonW = std::max(buttonW, size.w);
        buttonH = std::max(buttonH, size.h);
    }
    // Apply, save, link from the left; close at the right.
    const uint32_t order[] = { TEMPLATES_CODE_CHILD_APPLY, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_CHILD_LINK };
    // With buttons 100 wide these start at 0, 106 and 212. In a window 418 wide close then starts
    // at 318, which leaves the same gap of 6.
    for (unsigned i = 0; i < 3; ++i)
        FrameSetRect(Child(order[i]), { i * (buttonW + GAP), 0 }, { buttonW, buttonH });
    FrameSetRect(Child(TEMPLATES_CODE_CHILD_CLOSE), { std::max(0.0f, layout.width - buttonW), 0 }, { buttonW, buttonH });
    // y grows upward from the buttons, so the code row, first in the table, lies below the name
    // row. With buttons 24 high and rows 20 high, the rows start at 30 and 56 and the summary
    // takes everything above 82.
    float y = buttonH + GAP;
    float labelW = 0;
    for (uint32_t code : { TEMPLATES_CODE_CHILD_CODE_LABEL, TEMPLATES_CODE_CHILD_NAME_LABEL })
        labelW = std::max(labelW, Measure(Child(code)).w);
    const struct { uint32_t label, edit; } rows[] = {
        { TEMPLATES_CODE_CHILD_CODE_LABEL, TEMPLATES_CODE_CHILD_CODE },
        { TEMPLATES_CODE_CHILD_NAME_LABEL, TEMPLATES_CODE_CHILD_NAME },
    };
    for (const auto & row : rows) {
        const float h = std::max(Measure(Child(row.label)).h, Measure(Child(row.edit), EDIT_WIDTH).h);
        FrameSetRect(Child(row.label), { 0, y }, { labelW, h });
        // The edit shrinks in a narrow window but never grows past EDIT_WIDTH: with a label 60
        // wide, a width of 418 leaves 352 and gives 300, while a width of 200 gives 134.
        FrameSetRect(Child(row.edit), { labelW + GAP, y }, { std::min(EDIT_WIDTH, std::max(0.0f, layout.width - labelW - GAP)), h });
        y += h + GAP;
    }
    FrameSetRect(Child(TEMPLATES_CODE_CHILD_SUMMARY), { 0, y }, { layout.width, std::max(0.0f, layout.height - y) });
}

uint32_t CTemplatesCode::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_ITEM_EQUIP_SPEC:
            // Missing data becomes inventory 0, which SpecArrived rejects.
            SpecArrived(data ? *(const uint32_t *)data : 0);
            return 0;
        case PARTY_UI_MSG_MEMBERSHIP_LOCK:
            // The lock decides whether skills may be applied, so the apply button is worked out
            // again.
            Decode();
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

uint32_t TemplatesCodeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTemplatesCode>(hdr, data, result);
}
