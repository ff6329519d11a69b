// The template load dialog (templates.h): a stored template applied to a character or
// hero. What it did is told on the chat's system channel.
#include "vd/ui/game/templates/templateslocal.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/account/acctstore.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/comm/commcli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uitip.h"

namespace {

// Runs a dialog that lists stored templates of one type, previews the selected one and applies it
// to a single character or hero. Creation fixes the type and target, builds the child frames and
// passes the target to the list and summary. Afterwards list notifications, a party lock or the
// target's departure lead to Refresh, which derives the button state from the current selection.
// Load reads the selection again, repeats the checks, applies the template, posts the outcome to
// chat and destroys the dialog. The target id is shared by these steps, and 0 in it blocks
// loading.
const uint32_t CHANNEL_SYSTEM      = 10;
const TextId   TEXT_CLOSE          = 24;
const TextId   TEXT_LOAD           = 50491;
const TextId   TEXT_OPEN_FOLDER    = 59775;
const TextId   TEXT_UP             = 27;
const TextId   TEXT_RELOAD         = 59046;
const TextId   TEXT_LOADED         = 50524;
const TextId   TEXT_NOT_A_CODE     = 54096;
const TextId   TEXT_UNREADABLE     = 54097;
const TextId   TEXT_NOT_LOADED     = 54098;
const TextId   TEXT_TARGET_LEFT    = 54099;
const TextId   TEXT_NO_NAME        = 3;
// Given as the answer to every measure request, whatever the content; OnLayout then works with the
// size it is handed.
const FrameSizeF NATURAL           = { 360, 420 };

class CTemplatesLoad : public CTemplatesDialog {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnChildNotify (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override { *((const FrameMsgMeasure *)data)->answer = NATURAL; }

private:
    static const TemplatesDialogParts & Parts ();
    bool     Create (const void * param) override;
    uint32_t Agent () const override { return m_targetAgentId; }
    void     AgentLeft () override;
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    TemplatesListSel Selection () const;
    bool     CanLoad (uint32_t templateId) const;
    bool     Applies (const AccountTemplateDataSkill & data) const;
    bool     Applies (const AccountTemplateDataEquip & data) const;
    const CodedString * Reason (uint32_t templateId) const;
    void     Refresh () override;
    void     Load ();
    // The pointer may refer to m_targetName's own buffer, so it must be used before that string
    // changes or the dialog is destroyed.
    const wchar_t * TargetName () const { return m_targetName.empty() ? TextFromId(TEXT_NO_NAME) : m_targetName.c_str(); }

    uint32_t     m_templateType = TEMPLATES_TYPE_NONE;
    // Set by Create and zeroed by AgentLeft; 0 means there is no target, and CanLoad, Applies,
    // Reason and Load all refuse on it.
    uint32_t     m_targetAgentId = 0;
    // A copy taken at creation, so the warning and the chat line can still name the target once
    // its id has been cleared.
    std::wstring m_targetName;
};

bool CTemplatesLoad::Create (const void * param) {
    const TemplatesOpenRequest * request = (const TemplatesOpenRequest *)param;
    ASSERT(request && "msg.createParam");
    // Valid types lie below TEMPLATES_TYPE_NONE. The check comes before any child or member is set
    // up, so a refused request leaves nothing half built.
    if (request->type >= TEMPLATES_TYPE_NONE || !request->agent) {
        LogMsg(2, "Template load: type %u for agent %u refused", request->type, request->agent);
        return false;
    }
    m_templateType = request->type;
    m_targetAgentId = request->agent;
    if (const wchar_t * name = CharCliAgentGetName(m_targetAgentId))
        m_targetName = name;
    const TemplatesButton buttons[] = {
        { TEMPLATES_LOAD_CHILD_CLOSE, TEXT_CLOSE }, { TEMPLATES_LOAD_CHILD_LOAD, TEXT_LOAD },
        { TEMPLATES_LOAD_CHILD_FOLDER, TEXT_OPEN_FOLDER }, { TEMPLATES_LOAD_CHILD_RELOAD, TEXT_RELOAD },
    };
    TemplatesCreateButtons(m_frameId, buttons, sizeof(buttons) / sizeof(buttons[0]));
    const FrameId list = FrameCreate(m_frameId, 0, TEMPLATES_LOAD_CHILD_LIST, TemplatesListProc, nullptr, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_AGENT, (void *)(uintptr_t)m_targetAgentId, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE, (void *)(uintptr_t)m_templateType, nullptr);
    const FrameId summary = FrameCreate(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON, TEMPLATES_LOAD_CHILD_SUMMARY,
        TemplatesSummaryProc, nullptr, nullptr);
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, (void *)(uintptr_t)m_targetAgentId, nullptr);
    // Needs the buttons and the list to exist already: Refresh returns early without the load and
    // folder buttons, and it asks the list for the selection.
    Refresh();
    FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_HERO_DEACTIVATED);
    FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_MEMBERSHIP_LOCK);
    return true;
}

TemplatesListSel CTemplatesLoad::Selection () const {
    // This initial value is what callers get when the list child does not exist, so the result is
    // never uninitialised.
    TemplatesListSel sel = { 0, 1 };
    if (const FrameId list = Child(TEMPLATES_LOAD_CHILD_LIST))
        FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SEL, nullptr, &sel);
    return sel;
}

// The template reads and applies to the target now; for skills the party must not be
// locked. Unreadable, gone or refused: no.
bool CTemplatesLoad::CanLoad (uint32_t templateId) const {
    if (!templateId || !m_targetAgentId)
        return false;
    if (m_templateType == TEMPLATES_TYPE_SKILL) {
        AccountTemplateDataSkill data;
        return AccountCliTemplateLoadSkills(templateId, &data, nullptr) && Applies(data);
    }
    AccountTemplateDataEquip data;
    return AccountCliTemplateLoadEquipment(templateId, &data, nullptr) && Applies(data);
}

bool CTemplatesLoad::Applies (const AccountTemplateDataSkill & data) const {
    // The party lock is tested here and not in Reason. With a locked party and an otherwise
    // suitable template, CanLoad is false and Reason returns null, so the load button is disabled
    // without a tip.
    return m_targetAgentId && TemplatesSkillsCanApply(m_targetAgentId, data, nullptr) && !PartyCliIsMembershipLocked();
}

bool CTemplatesLoad::Applies (const AccountTemplateDataEquip & data) const {
    return m_targetAgentId && TemplatesEquipmentCanApply(m_targetAgentId, data, nullptr, nullptr);
}

// Why the template cannot be applied to the target, when a text tells it.
const CodedString * CTemplatesLoad::Reason (uint32_t templateId) const {
    if (!templateId || !m_targetAgentId)
        return nullptr;
    uint32_t flags = 0;
    if (m_templateType == TEMPLATES_TYPE_SKILL) {
        AccountTemplateDataSkill data;
        // The read must come first, since the check uses its data; the check also fills flags for
        // the text below. An unreadable template and one that does apply both give null.
        if (!AccountCliTemplateLoadSkills(templateId, &data, nullptr) || TemplatesSkillsCanApply(m_targetAgentId, data, &flags))
            return nullptr;
        return TemplatesGetCanApplyErrorText(m_targetAgentId, flags, data.profPrimary, data.profSecondary);
    }
    AccountTemplateDataEquip data;
    uint32_t profession = TEMPLATES_PROFESSION_ANY;
    if (!AccountCliTemplateLoadEquipment(templateId, &data, nullptr)
        || TemplatesEquipmentCanApply(m_targetAgentId, data, &flags, &profession))
        return nullptr;
    // A profession outside the table, which the initial TEMPLATES_PROFESSION_ANY may leave here,
    // is passed as 0 so that the text never gets an out-of-range value.
    return TemplatesGetCanApplyErrorText(m_targetAgentId, flags, profession < CHAR_PROFESSIONS ? profession : 0, 0);
}

// Recomputes everything from the list's selection and keeps no state of its own, so it can be
// called after any change, in any order and repeatedly.
void CTemplatesLoad::Refresh () {
    const TemplatesListSel sel = Selection();
    const FrameId load = Child(TEMPLATES_LOAD_CHILD_LOAD);
    const FrameId folder = Child(TEMPLATES_LOAD_CHILD_FOLDER);
    if (!load || !folder)
        return;
    const bool isFolder = !sel.isTemplate;
    // The load and folder buttons occupy the same place in the layout, so exactly one of them is
    // shown at a time.
    FrameShow(load, !isFolder);
    FrameShow(folder, isFolder);
    // A folder entry with id 0 is the parent entry and reads as going up; any other id opens that
    // folder.
    if (isFolder)
        FrameSendMsg(folder, CTLBTN_MSG_SET_TEXT, (void *)TextFromId(sel.id ? TEXT_OPEN_FOLDER : TEXT_UP), nullptr);
    else {
        const bool can = CanLoad(sel.id);
        FrameEnable(load, can);
        // Looked up only on refusal. When there is no text the tip is cleared below, as otherwise
        // the reason for an earlier selection would remain on the button.
        const CodedString * reason = can ? nullptr : Reason(sel.id);
        if (reason)
            FrameSetTip(load, 0, UiTipProc, reason, StrBytes(reason));
        else
            FrameClearTip(load);
    }
}

void CTemplatesLoad::Load () {
    const TemplatesListSel sel = Selection();
    // Repeats the selection test because a double click can also lead here, and the button's
    // enabled state may date from an earlier selection.
    if (!sel.isTemplate || !sel.id || !m_targetAgentId) {
        Refresh();
        return;
    }
    // The file as it is now, not as it was listed: one damaged, unreadable or gone since
    // is told as such (and nothing is applied).
    AccountCliTemplateForgetData(sel.id);
    // Starts as no error, so a failed read that reports neither a code nor a file error ends in
    // the general TEXT_NOT_LOADED.
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
    bool read;
    if (m_templateType == TEMPLATES_TYPE_SKILL) {
        AccountTemplateDataSkill data;
        read = AccountCliTemplateLoadSkills(sel.id, &data, &error);
        // The state may have changed since the button was enabled: a template that no
        // longer applies is not applied.
        if (read && !Applies(data)) {
            // Nothing is posted and the dialog stays open; Refresh brings the button and its tip
            // in line with the changed state.
            Refresh();
            return;
        }
        if (read)
            TemplatesSkillsApply(m_targetAgentId, data);
    }
    else {
        AccountTemplateDataEquip data;
        read = AccountCliTemplateLoadEquipment(sel.id, &data, &error);
        if (read && !Applies(data)) {
            Refresh();
            return;
        }
        if (read)
            TemplatesEquipmentApply(m_targetAgentId, data);
    }
    // Example: a failed read with ACCOUNT_TEMPLATE_ERROR_CODE gives text 54096, one with
    // ACCOUNT_TEMPLATE_ERROR_FILE gives 54097, and a successful read gives 50524 whatever error
    // holds.
    const TextId text = read ? TEXT_LOADED
        : error == ACCOUNT_TEMPLATE_ERROR_CODE ? TEXT_NOT_A_CODE
        : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_UNREADABLE : TEXT_NOT_LOADED;
    // Parameters 0 and 1 are coded texts, parameter 2 is a plain string, and the final 0 ends the
    // list. This must precede FrameDestroy because it reads the dialog's members.
    CommCliPostText(CHANNEL_SYSTEM, TextEncode(text,
        TEXT_PARAM_CODED_FIRST, TargetName(),
        TEXT_PARAM_CODED_FIRST + 1, TextFromId(TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, m_templateType)),
        TEXT_PARAM_STR_FIRST + 2, AccountCliTemplateGetFileName(sel.id), 0));
    // Reached after a failed read as well as after an apply, so the dialog closes in both cases.
    // Nothing may touch the members after this call.
    FrameDestroy(m_frameId);
}

// Clears the id first so that the Refresh below finds no target and disables loading. The dialog
// stays open with its warning, and the null data in the two messages sets the agent of the list
// and summary to 0.
void CTemplatesLoad::AgentLeft () {
    m_targetAgentId = 0;
    TemplatesShowWarning(m_frameId, TEMPLATES_LOAD_CHILD_WARN, TextEncode(TEXT_TARGET_LEFT, TEXT_PARAM_CODED_FIRST, TargetName(), 0));
    FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_AGENT, nullptr, nullptr);
    FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_AGENT, nullptr, nullptr);
    Refresh();
    // The warning line may just have been created and takes its place above the bottom rows, so
    // the children have to be arranged again.
    FrameUpdateLayout(m_frameId);
}

void CTemplatesLoad::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    // Close, folder and reload clicks are dealt with by the base class, which leaves the load
    // button and the list's own notifications for the switch.
    if (OnListButton(notify, Parts()))
        return;
    const bool clicked = notify.notifyId == CTLBTN_NOTIFY_CLICKED;
    switch (notify.childCode) {
        case TEMPLATES_LOAD_CHILD_LOAD:
            if (clicked)
                Load();
            return;
        case TEMPLATES_LOAD_CHILD_LIST:
            if (notify.notifyId == TEMPLATES_LIST_NOTIFY_CHANGED || notify.notifyId == TEMPLATES_LIST_NOTIFY_SEL) {
                // A template selected shows in the summary; anything else clears it.
                const TemplatesListSel sel = Selection();
                // Example: TEMPLATES_LIST_NOTIFY_SEL on template 7 sends 7 to the summary; the
                // same on a folder, or TEMPLATES_LIST_NOTIFY_CHANGED with any selection, sends 0.
                const bool shown = notify.notifyId == TEMPLATES_LIST_NOTIFY_SEL && sel.isTemplate && sel.id;
                FrameSendMsg(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_STORED,
                    (void *)(uintptr_t)(shown ? sel.id : 0), nullptr);
                Refresh();
            }
            else if (notify.notifyId == TEMPLATES_LIST_NOTIFY_CHOSEN) {
                // A double click presses the load button, when it may be pressed.
                const FrameId load = Child(TEMPLATES_LOAD_CHILD_LOAD);
                // Refresh does not touch the enabled state while a folder is selected, so this
                // test alone does not prove that a template is chosen; Load checks that itself.
                if (load && FrameIsEnabled(load))
                    Load();
            }
            return;
        default:
            return;
    }
}

const TemplatesDialogParts & CTemplatesLoad::Parts () {
    // The initialiser is positional and must follow the field order of TemplatesDialogParts. The
    // two TEMPLATES_NO_CHILD entries are the label and name, as this dialog has no name row.
    static const TemplatesDialogParts s_parts = { TEMPLATES_LOAD_CHILD_CLOSE, TEMPLATES_LOAD_CHILD_LOAD, TEMPLATES_LOAD_CHILD_FOLDER,
        TEMPLATES_LOAD_CHILD_RELOAD, TEMPLATES_NO_CHILD, TEMPLATES_NO_CHILD, TEMPLATES_LOAD_CHILD_WARN,
        TEMPLATES_LOAD_CHILD_SUMMARY, TEMPLATES_LOAD_CHILD_LIST };
    return s_parts;
}

void CTemplatesLoad::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    TemplatesLayoutDialog(m_frameId, Parts(), layout.width, layout.height);
}

uint32_t CTemplatesLoad::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // A lock change alters what Applies answers for skills, so the button is evaluated again.
        // All other messages, the hero's deactivation included, go on to the base class.
        case PARTY_UI_MSG_MEMBERSHIP_LOCK:
            Refresh();
            return 0;
        default:
            return CTemplatesDialog::OnMsg(hdr, data, result);
    }
}

} // namespace

uint32_t TemplatesLoadProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTemplatesLoad>(hdr, data, result);
}
