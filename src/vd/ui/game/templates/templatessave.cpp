// The template save dialog (templates.h): the current build, or a template handed over,
// written to a file of the store under a typed name. What it did is told on the chat's
// system channel.
#include "vd/ui/game/templates/templateslocal.h"
#include <algorithm>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/account/acctstore.h"
#include "vd/char/charcli.h"
#include "vd/comm/commcli.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/inventory/gmitem.h"

namespace {

const uint32_t CHANNEL_SYSTEM      = 10;
// Serves both as the source's name when the agent has none and as the summary title when there is
// neither a typed name nor a source.
const TextId   TEXT_NO_NAME        = 3;
// Wraps the typed name as coded text, the form in which the summary gets its other titles too.
const TextId   TEXT_LITERAL        = 8;
const TextId   TEXT_CLOSE          = 24;
const TextId   TEXT_UP             = 27;
const TextId   TEXT_SAVE           = 50492;
const TextId   TEXT_SAVED          = 50529;
const TextId   TEXT_NAME_LABEL     = 50801;
const TextId   TEXT_NOT_WRITTEN    = 54103;
const TextId   TEXT_NOT_SAVED      = 54104;
const TextId   TEXT_SOURCE_LEFT    = 55528;
const TextId   TEXT_TITLE_EQUIP    = 58903;
const TextId   TEXT_TITLE_SKILLS   = 58904;
const TextId   TEXT_RELOAD         = 59046;
const TextId   TEXT_OPEN_FOLDER    = 59775;
const uint32_t COLOR_LABEL         = 0xFFFFEAB8;
const FrameSizeF NATURAL           = { 360, 460 };

// Holds the data to be saved in m_skills or m_equip, whichever m_templateType selects, and m_valid
// says whether it is there. Skills and handed-over data are settled in Create; an agent's
// equipment can arrive later through SpecArrived, and until then nothing can be saved.
class CTemplatesSave : public CTemplatesDialog {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnChildNotify (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override { *((const FrameMsgMeasure *)data)->answer = NATURAL; }

private:
    static const TemplatesDialogParts & Parts ();
    bool     Create (const void * param) override;
    // Gives 0 for data handed over in the request, and also once the source has left.
    uint32_t Agent () const override { return m_sourceAgentId; }
    void     AgentLeft () override;
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    std::wstring Typed () const;
    TemplatesListSel Selection () const;
    void     RefreshButtons ();
    void     RefreshSummary ();
    void     Refresh () override { RefreshButtons(); RefreshSummary(); }
    void     LookUp ();
    void     Save ();
    void     SpecArrived (uint32_t inventory);
    // The result may point into m_sourceName, so it holds only as long as that string is not
    // changed.
    const wchar_t * SourceName () const { return m_sourceName.empty() ? TextFromId(TEXT_NO_NAME) : m_sourceName.c_str(); }

    uint32_t                 m_sourceAgentId = 0;
    // Not 0 only when an agent's equipment is wanted; SpecArrived uses it to pick out the right
    // announcement.
    uint32_t                 m_inventory = 0;
    // Kept when the agent leaves, so that the warning and the title can still name the source.
    std::wstring             m_sourceName;
    uint32_t                 m_templateType = TEMPLATES_TYPE_NONE;
    // While this is false, Save does nothing and its button stays disabled. Once an agent's build
    // has been read it stays true, even if the agent leaves.
    bool                     m_valid = false;
    AccountTemplateDataEquip m_equip = {};
    AccountTemplateDataSkill m_skills = {};
};

// Settles the source first, then builds the children, then refreshes, and subscribes last.
// Returning false refuses the dialog, which happens only for a type that is not a real one.
bool CTemplatesSave::Create (const void * param) {
    const TemplatesSaveRequest * request = (const TemplatesSaveRequest *)param;
    ASSERT(request && "msg.createParam");
    // Unlike the manager, which falls back to skills, saving needs a definite type, because it
    // decides which structure is filled and which store call is made.
    if (request->open.type >= TEMPLATES_TYPE_NONE) {
        LogMsg(2, "Template save: type %u refused", request->open.type);
        return false;
    }
    m_templateType = request->open.type;
    // An agent id means the build is read from that agent; 0 means the request carries the data
    // itself.
    m_sourceAgentId = request->open.agent;
    if (m_sourceAgentId) {
        // An agent without a name leaves m_sourceName empty, and SourceName then falls back to the
        // "no name" text.
        if (const wchar_t * name = CharCliAgentGetName(m_sourceAgentId))
            m_sourceName = name;
        // Skills can be read from the agent at once, so the dialog is ready to save from the
        // start.
        if (m_templateType == TEMPLATES_TYPE_SKILL) {
            TemplatesSkillsFromAgent(m_sourceAgentId, &m_skills);
            m_valid = true;
        }
        else {
            // The equipment comes with the inventory's equipment record, asked for now.
            m_inventory = GmItemGetAgentInventory(m_sourceAgentId);
            if (m_inventory)
                ItemCliRequestEquipSpec(m_inventory);
        }
    }
    else {
        // The request's data is copied as raw bytes, so it must hold a complete structure of the
        // type the request names.
        if (m_templateType == TEMPLATES_TYPE_SKILL)
            memcpy(&m_skills, request->data, sizeof(m_skills));
        else
            memcpy(&m_equip, request->data, sizeof(m_equip));
        // Data past the code's limits could not be written: nothing to save then.
        m_valid = m_templateType == TEMPLATES_TYPE_SKILL ? TemplatesSkillDataFits(m_skills) : TemplatesEquipDataFits(m_equip);
        if (!m_valid) {
            LogMsg(2, "Template save: the data handed over is no template");
            // The dialog still opens after a refusal; the cleared structures and the false m_valid
            // make sure that none of the refused data is shown or written.
            m_skills = {};
            m_equip = {};
        }
    }
    const TemplatesButton buttons[] = {
        { TEMPLATES_SAVE_CHILD_CLOSE, TEXT_CLOSE }, { TEMPLATES_SAVE_CHILD_FOLDER, TEXT_OPEN_FOLDER },
        { TEMPLATES_SAVE_CHILD_SAVE, TEXT_SAVE }, { TEMPLATES_SAVE_CHILD_RELOAD, TEXT_RELOAD },
    };
    TemplatesCreateButtons(m_frameId, buttons, sizeof(buttons) / sizeof(buttons[0]));
    const FrameId edit = FrameCreate(m_frameId, 0, TEMPLATES_SAVE_CHILD_NAME, UiCtlEditBoxProc, nullptr, nullptr);
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)ACCOUNT_TEMPLATE_NAME_CHARS, nullptr);
    const FrameId list = FrameCreate(m_frameId, 0, TEMPLATES_SAVE_CHILD_LIST, TemplatesListProc, nullptr, nullptr);
    // The list has to know its type before Refresh and LookUp ask it for a selection or a path.
    FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE, (void *)(uintptr_t)m_templateType, nullptr);
    const FrameId summary = FrameCreate(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON, TEMPLATES_SAVE_CHILD_SUMMARY,
        TemplatesSummaryProc, nullptr, nullptr);
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, (void *)(uintptr_t)m_sourceAgentId, nullptr);
    const CtlTextCreateParam label = { TextFromId(TEXT_NAME_LABEL) };
    const FrameId text = FrameCreate(m_frameId, 0, TEMPLATES_SAVE_CHILD_LABEL, CtlTextProc, (void *)&label, nullptr);
    uint32_t color = COLOR_LABEL;
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
    // Refresh reads the name box and the list and writes to the buttons and the summary, so it has
    // to wait until these children exist.
    Refresh();
    FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_HERO_DEACTIVATED);
    // Subscribing comes before the check below. A record that came in earlier is found by the
    // check, and a later one is announced, so neither is missed.
    FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_EQUIP_SPEC);
    // An equipment record the client holds already will not be announced again.
    if (m_inventory && ItemCliHasEquipSpec(m_inventory))
        SpecArrived(m_inventory);
    return true;
}

// A missing name box gives an empty name, which the callers treat as nothing typed.
std::wstring CTemplatesSave::Typed () const {
    wchar_t typed[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
    if (const FrameId edit = Child(TEMPLATES_SAVE_CHILD_NAME))
        FrameSendMsg(edit, CTL_EDIT_MSG_GET_TEXT, (void *)(uintptr_t)ACCOUNT_TEMPLATE_NAME_CHARS, typed);
    typed[ACCOUNT_TEMPLATE_NAME_CHARS - 1] = 0;
    return typed;
}

TemplatesListSel CTemplatesSave::Selection () const {
    // Means "no template selected", and is what the callers get when there is no list to ask.
    TemplatesListSel sel = { 0, 1 };
    if (const FrameId list = Child(TEMPLATES_SAVE_CHILD_LIST))
        FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SEL, nullptr, &sel);
    return sel;
}

// Save and the folder button take turns. With valid data a selection of { 7, 0 } shows the folder
// button and { 0, 1 } shows Save; without valid data Save stays visible but disabled, even when a
// folder is selected.
void CTemplatesSave::RefreshButtons () {
    const FrameId save = Child(TEMPLATES_SAVE_CHILD_SAVE);
    const FrameId folder = Child(TEMPLATES_SAVE_CHILD_FOLDER);
    if (!save || !folder)
        return;
    const TemplatesListSel sel = Selection();
    const bool isFolder = m_valid && !sel.isTemplate;
    FrameShow(save, !isFolder);
    FrameShow(folder, isFolder);
    if (isFolder)
        FrameSendMsg(folder, CTLBTN_MSG_SET_TEXT, (void *)TextFromId(sel.id ? TEXT_OPEN_FOLDER : TEXT_UP), nullptr);
    // Saving needs both data and a name, the same two conditions that Save tests again for itself.
    FrameEnable(save, m_valid && !Typed().empty());
}

void CTemplatesSave::RefreshSummary () {
    const FrameId summary = Child(TEMPLATES_SAVE_CHILD_SUMMARY);
    if (!summary)
        return;
    // The title has three sources in order: the typed name, then a title with the source's name,
    // then "no name". The second also applies after the agent has left, because its name is kept.
    const std::wstring typed = Typed();
    std::wstring title;
    if (!typed.empty())
        title = TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, typed.c_str(), 0);
    else if (m_sourceAgentId || !m_sourceName.empty())
        title = TextEncode(m_templateType == TEMPLATES_TYPE_SKILL ? TEXT_TITLE_SKILLS : TEXT_TITLE_EQUIP,
            TEXT_PARAM_CODED_FIRST, SourceName(), 0);
    else
        title = TextFromId(TEXT_NO_NAME);
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TITLE, (void *)title.c_str(), nullptr);
    // With no valid data the summary gets a null template instead of an empty structure that would
    // look like a real build.
    if (!m_valid)
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_STORED, nullptr, nullptr);
    else if (m_templateType == TEMPLATES_TYPE_SKILL)
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILLS, &m_skills, nullptr);
    else
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, &m_equip, nullptr);
}

// The typed name selects what it names in the folder shown.
void CTemplatesSave::LookUp () {
    // Runs on each change of the name box: it collects the folders and templates of the folder
    // shown, lets TemplatesLookupName compare the typed text with them, and turns the verdict into
    // a selection in the list.
    const FrameId list = Child(TEMPLATES_SAVE_CHILD_LIST);
    wchar_t path[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, path, nullptr);
    // The store's enumeration filters by the folder without its leading backslash.
    const wchar_t * filter = path[0] == L'\\' ? path + 1 : path;
    std::vector<TemplatesNamed> folders, templates;
    std::vector<std::wstring> folderNames;
    // Id 0 starts the enumeration and the call itself moves the id on, so the loop has no step of
    // its own.
    for (uint32_t id = 0; AccountCliTemplateGetNextDir(m_templateType, filter, &id); ) {
        const wchar_t * name = AccountCliTemplateGetDirName(id);
        // Only the last part of a folder's name is compared: "a\b" is entered as "b", a name
        // without a backslash as it stands, and a missing name as an empty string.
        const wchar_t * last = name ? wcsrchr(name, L'\\') : nullptr;
        folders.push_back({ id, last ? last + 1 : (name ? name : L"") });
    }
    for (uint32_t id = 0; AccountCliTemplateGetNextInDir(m_templateType, filter, &id); )
        templates.push_back({ id, AccountCliTemplateGetFileName(id) });
    const std::wstring typed = Typed();
    uint32_t id = 0;
    const TemplatesLookupKind kind = TemplatesLookupName(typed.c_str(), folders.data(), (unsigned)folders.size(),
        templates.data(), (unsigned)templates.size(), &id);
    TemplatesListSel sel = { 0, 0 };
    switch (kind) {
        case TEMPLATES_LOOKUP_FOLDER:
        case TEMPLATES_LOOKUP_PARENT:
            // A folder is selected by its id, and the parent as { 0, 0 }. The name box is then
            // emptied, because the text named a place and not a file to write.
            sel = { kind == TEMPLATES_LOOKUP_FOLDER ? id : 0, 0 };
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
            FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_NAME), CTL_EDIT_MSG_SET_TEXT, (void *)L"", nullptr);
            break;
        case TEMPLATES_LOOKUP_TEMPLATE:
            // Here the text stays in the box, since it is the name the template will be saved
            // under.
            sel = { id, 1 };
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
            break;
        case TEMPLATES_LOOKUP_CLEAR:
            // Takes back any earlier selection but keeps the typed text.
            sel = { 0, 1 };
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
            break;
        case TEMPLATES_LOOKUP_NOTHING:
            break;
    }
    // Needed even when the selection did not change, because the Save button and the summary title
    // depend on the typed text too.
    Refresh();
}

void CTemplatesSave::Save () {
    const std::wstring typed = Typed();
    // Tested here again so that the method can be called from the button, from Enter or from a
    // choice in the list.
    if (!m_valid || typed.empty())
        return;
    wchar_t path[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
    FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_PATH, path, nullptr);
    // The store cleans the name and keeps it inside the type's folder; the dialog builds
    // no path of its own.
    const std::wstring name = std::wstring(path[0] == L'\\' ? path + 1 : path) + typed;
    // The return value decides between success and failure; the error only tells a file that could
    // not be written from the other failures.
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
    const bool saved = m_templateType == TEMPLATES_TYPE_SKILL
        ? AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, name.c_str(), m_skills, &error)
        : AccountCliTemplateSaveEquipment(ACCOUNT_TEMPLATE_STORE_LOCAL, name.c_str(), m_equip, &error);
    const TextId text = saved ? TEXT_SAVED : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_NOT_WRITTEN : TEXT_NOT_SAVED;
    // The message carries the name as typed, without the folder.
    CommCliPostText(CHANNEL_SYSTEM, TextEncode(text,
        TEXT_PARAM_CODED_FIRST, TextFromId(TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, m_templateType)),
        TEXT_PARAM_STR_FIRST + 1, typed.c_str(), 0));
    // The dialog closes after a failure as well, so the chat message is the only report; nothing
    // may use the members after this.
    FrameDestroy(m_frameId);
}

// Called by Create for a record already held and by OnMsg for an announced one. It takes the first
// record of the expected inventory only: later ones find m_valid set, so the build cannot change
// while the dialog is open. Inventory 0, other inventories and a departed agent are turned away
// too.
void CTemplatesSave::SpecArrived (uint32_t inventory) {
    if (m_valid || m_templateType != TEMPLATES_TYPE_EQUIP || !m_sourceAgentId || !inventory || inventory != m_inventory)
        return;
    uint32_t block[TEMPLATES_EQUIP_WORDS];
    // On failure m_valid stays false, so a later announcement can still deliver the record.
    if (!ItemCliGetEquipSpec(inventory, block)) {
        LogMsg(2, "Template save: inventory %u announced no equipment record", inventory);
        return;
    }
    TemplatesEquipFromSpec(block, &m_equip);
    // Set only after m_equip is filled, and before Refresh, which reads both.
    m_valid = true;
    Refresh();
}

void CTemplatesSave::AgentLeft () {
    // Cleared first, so that Agent reports no source from here on and SpecArrived refuses a record
    // that comes too late.
    m_sourceAgentId = 0;
    // The data is the dialog's own copy by now and can be saved without the agent, so no warning
    // is needed.
    if (m_valid)
        return;
    TemplatesShowWarning(m_frameId, TEMPLATES_SAVE_CHILD_WARN, TextEncode(TEXT_SOURCE_LEFT, TEXT_PARAM_CODED_FIRST, SourceName(), 0));
    FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_AGENT, nullptr, nullptr);
    // The buttons alone are refreshed; the summary keeps the title with the source's name.
    RefreshButtons();
    // The warning is a new child and gets its place only when the dialog is laid out again.
    FrameUpdateLayout(m_frameId);
}

void CTemplatesSave::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    // The shared dialog code looks at the notice first, and what it reports as handled does not
    // reach the switch.
    if (OnListButton(notify, Parts()))
        return;
    const bool clicked = notify.notifyId == CTLBTN_NOTIFY_CLICKED;
    switch (notify.childCode) {
        case TEMPLATES_SAVE_CHILD_SAVE:
            if (clicked)
                Save();
            return;
        case TEMPLATES_SAVE_CHILD_NAME:
            if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                LookUp();
            else if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER) {
                // Enter presses the button that shows.
                const FrameId save = Child(TEMPLATES_SAVE_CHILD_SAVE);
                // A visible but disabled Save button takes the Enter without doing anything; the
                // folder branch is for a hidden one.
                if (FrameIsShown(save)) {
                    if (FrameIsEnabled(save))
                        Save();
                }
                else {
                    FrameSendMsg(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
                    Refresh();
                }
            }
            else if (notify.notifyId == CTL_EDIT_NOTIFY_ESCAPE)
                FrameSetFocus(0);
            return;
        case TEMPLATES_SAVE_CHILD_LIST:
            // The selection is taken from the notice itself: value1 is the id and value2 tells a
            // template from a folder. A selection with id 0 leaves the name box alone, so a
            // cleared selection does not wipe what is being typed.
            if (notify.notifyId == TEMPLATES_LIST_NOTIFY_SEL) {
                // A template names the file to replace; a folder empties the name.
                const TemplatesListSel sel = { (uint32_t)notify.value1, (uint32_t)notify.value2 };
                const FrameId edit = Child(TEMPLATES_SAVE_CHILD_NAME);
                if (sel.isTemplate && sel.id)
                    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)AccountCliTemplateGetFileName(sel.id), nullptr);
                else if (!sel.isTemplate && sel.id)
                    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)L"", nullptr);
                Refresh();
            }
            else if (notify.notifyId == TEMPLATES_LIST_NOTIFY_CHOSEN) {
                const FrameId save = Child(TEMPLATES_SAVE_CHILD_SAVE);
                // A choice in the list saves under the same conditions as a click, and under the
                // name in the box.
                if (FrameIsShown(save) && FrameIsEnabled(save))
                    Save();
            }
            else if (notify.notifyId == TEMPLATES_LIST_NOTIFY_CHANGED)
                Refresh();
            return;
        default:
            return;
    }
}

// One table tells both the shared button handling and the layout which child plays which part. The
// entries are matched by position, so their order must follow the fields of TemplatesDialogParts.
const TemplatesDialogParts & CTemplatesSave::Parts () {
    static const TemplatesDialogParts s_parts = { TEMPLATES_SAVE_CHILD_CLOSE, TEMPLATES_SAVE_CHILD_SAVE, TEMPLATES_SAVE_CHILD_FOLDER,
        TEMPLATES_SAVE_CHILD_RELOAD, TEMPLATES_SAVE_CHILD_LABEL, TEMPLATES_SAVE_CHILD_NAME, TEMPLATES_SAVE_CHILD_WARN,
        TEMPLATES_SAVE_CHILD_SUMMARY, TEMPLATES_SAVE_CHILD_LIST };
    return s_parts;
}

void CTemplatesSave::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    TemplatesLayoutDialog(m_frameId, Parts(), layout.width, layout.height);
}

// Only the equipment announcement is handled here; the others, including the hero message
// subscribed to in Create, go to the base class.
uint32_t CTemplatesSave::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_ITEM_EQUIP_SPEC:
            // Missing data becomes inventory 0, which SpecArrived refuses.
            SpecArrived(data ? *(const uint32_t *)data : 0);
            return 0;
        default:
            return CTemplatesDialog::OnMsg(hdr, data, result);
    }
}

} // namespace

// Makes the dialog available outside this file, where its class cannot be named.
uint32_t TemplatesSaveProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTemplatesSave>(hdr, data, result);
}
