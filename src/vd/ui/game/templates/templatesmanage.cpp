// The template manager (templates.h): a page per type that deletes and renames stored
// templates, and the rename prompt. What it did is told on the chat's system channel.
#include "vd/ui/game/templates/templateslocal.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/account/acctstore.h"
#include "vd/comm/commcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"

namespace {

// Rename and Delete both report here, because the prompt closes itself whether or not the store
// did the work, and the message has to outlive it.
const uint32_t CHANNEL_SYSTEM      = 10;
const TextId   TEXT_CANCEL         = 24;
// This text and TEXT_OPEN_FOLDER belong to one button; Refresh picks between them by whether the
// selected folder has an id.
const TextId   TEXT_UP             = 27;
const TextId   TEXT_CLOSE_PAGE     = 40;
const TextId   TEXT_DELETED        = 54102;
const TextId   TEXT_NOT_DELETED    = 54100;
const TextId   TEXT_DELETE_FAILED  = 54101;
const TextId   TEXT_DELETE         = 54202;
const TextId   TEXT_PAGE_EQUIP     = 54205;
const TextId   TEXT_PAGE_SKILLS    = 54206;
const TextId   TEXT_RELOAD         = 59046;
const TextId   TEXT_OPEN_FOLDER    = 59775;
const TextId   TEXT_RENAME         = 63266;
const TextId   TEXT_RENAME_LABEL   = 63267;
const TextId   TEXT_RENAME_TITLE   = 63268;
const TextId   TEXT_RENAMED        = 63269;
const TextId   TEXT_NOT_RENAMED    = 63270;
// Children are found by code, so this value must differ from the TEMPLATES_PROMPT_CHILD codes used
// in the same frame.
const uint32_t PROMPT_CHILD_LABEL  = 3;
// Both questions pass a pointer to a local variable of Rename, so the page has to write its answer
// before FrameNotifyParent returns.
const uint32_t PAGE_NOTIFY_PATH    = 6;     // the prompt asks its page: value1 a 260-character buffer
const uint32_t PAGE_NOTIFY_TYPE    = 7;     // value1: uint32_t * out
const float    BUTTON_MIN          = 80;
const float    GAP                 = 6;
const FrameSizeF MANAGE_MAX        = { 370, 200 };
// Used twice: the prompt answers it when measured, and the page starts from it when it centres the
// prompt, shrinking it to fit a small page.
const FrameSizeF PROMPT_SIZE       = { 320, 110 };

const CodedString * TypeName (uint32_t type) {
    return TextFromId(TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, type));
}

// A missing frame measures 0 by 0, so the layout code can ask for a child without testing for it
// first.
FrameSizeF Measure (FrameId frame, float width = 0) {
    FrameSizeF size = {};
    if (frame)
        FrameMeasure(frame, &size, { width, 0 });
    return size;
}

//============================================================================
// The rename prompt
//============================================================================
class CRenamePrompt : public UiCtlInstance {
public:
    // The create data is a pointer to the creator's pointer, hence the double step to reach the
    // id. The id is copied into the member because OpenPrompt passes the address of a local
    // variable that is gone once it returns.
    void OnCreate (void * data) override {
        const uint32_t * templateId = data ? *(const uint32_t * const *)data : nullptr;
        // Id 0 stands for "no template selected" in this code, so a prompt must never be opened on
        // it.
        ASSERT(templateId && *templateId && "msg.createParam");
        m_templateId = *templateId;
        FrameAddClass(m_frameId, UiCtlDlgProc, UI_CTLDLG_TITLE);
        FrameSetTitle(m_frameId, TextEncode(TEXT_RENAME_TITLE, TEXT_PARAM_STR_FIRST, AccountCliTemplateGetFileName(m_templateId), 0));
        const CtlTextCreateParam label = { TextFromId(TEXT_RENAME_LABEL) };
        FrameCreate(m_frameId, 0, PROMPT_CHILD_LABEL, CtlTextProc, (void *)&label, nullptr);
        const FrameId edit = FrameCreate(m_frameId, 0, TEMPLATES_PROMPT_CHILD_NAME, UiCtlEditBoxProc, nullptr, nullptr);
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)ACCOUNT_TEMPLATE_NAME_CHARS, nullptr);
        const CtlBtnCreateParam cancel = { TextFromId(TEXT_CANCEL) };
        FrameCreate(m_frameId, 0, TEMPLATES_PROMPT_CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, nullptr);
        const CtlBtnCreateParam rename = { TextFromId(TEXT_RENAME) };
        // The name box starts empty, so Rename starts disabled; OnChildNotify enables it on the
        // first change that leaves some text.
        FrameEnable(FrameCreate(m_frameId, 0, TEMPLATES_PROMPT_CHILD_RENAME, UiCtlBtnProc, (void *)&rename, nullptr), false);
        FrameSetFocus(edit);
        // Without this subscription OnMsg would not hear of removals, and the prompt could stay
        // open on an id that no longer names its template.
        FrameSubscribeMsg(m_frameId, ACCOUNT_TEMPLATE_UI_MSG_REMOVED);
    }
    // The page stays usable under the prompt: its template deleted, or the store
    // reloaded (which hands every id out again), the prompt has nothing left to rename.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == ACCOUNT_TEMPLATE_UI_MSG_REMOVED) {
            // The removed id travels in the data pointer itself, not behind it. Removals of other
            // templates leave the prompt open.
            if ((uint32_t)(uintptr_t)data == m_templateId)
                FrameDestroy(m_frameId);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case TEMPLATES_PROMPT_CHILD_CANCEL:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameDestroy(m_frameId);
                return;
            case TEMPLATES_PROMPT_CHILD_RENAME:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Rename();
                return;
            // Each change of the text decides again whether the button is enabled. Enter does not
            // go through the button, so it needs its own test for an empty name.
            case TEMPLATES_PROMPT_CHILD_NAME:
                if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    FrameEnable(FrameGetChild(m_frameId, TEMPLATES_PROMPT_CHILD_RENAME), !Typed().empty());
                else if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER && !Typed().empty())
                    Rename();
                return;
            default:
                return;
        }
    }
    void OnMeasure (void * data) override { *((const FrameMsgMeasure *)data)->answer = PROMPT_SIZE; }
    // The buttons go at y 0 and the name row against the opposite edge. In a 320 by 110 layout
    // with 80 wide buttons and a row 20 high, Cancel lands at x 240, Rename at 320 - 160 - 6 =
    // 154, and the row at y 90.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Only the Rename button is measured; Cancel takes the same size so that the two match.
        const FrameSizeF button = Measure(FrameGetChild(m_frameId, TEMPLATES_PROMPT_CHILD_RENAME));
        const float w = std::max(BUTTON_MIN, button.w);
        FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_PROMPT_CHILD_CANCEL), { layout.width - w, 0 }, { w, button.h });
        FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_PROMPT_CHILD_RENAME), { layout.width - 2 * w - GAP, 0 }, { w, button.h });
        const FrameSizeF label = Measure(FrameGetChild(m_frameId, PROMPT_CHILD_LABEL));
        // The edit box is measured against the full width, but only the height of the answer is
        // used; its real width is what the label leaves over.
        const FrameSizeF edit = Measure(FrameGetChild(m_frameId, TEMPLATES_PROMPT_CHILD_NAME), layout.width);
        const float row = std::max(label.h, edit.h);
        // The clamp keeps the row from getting a negative position when the layout is lower than
        // the row itself.
        const float y = std::max(0.0f, layout.height - row);
        FrameSetRect(FrameGetChild(m_frameId, PROMPT_CHILD_LABEL), { 0, y }, { label.w, row });
        FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_PROMPT_CHILD_NAME), { label.w + GAP, y },
            { std::max(0.0f, layout.width - label.w - GAP), row });
    }

private:
    std::wstring Typed () const {
        wchar_t typed[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
        FrameSendMsg(FrameGetChild(m_frameId, TEMPLATES_PROMPT_CHILD_NAME), CTL_EDIT_MSG_GET_TEXT,
            (void *)(uintptr_t)ACCOUNT_TEMPLATE_NAME_CHARS, typed);
        // Forcing the last element to zero guarantees that the string ends inside the buffer,
        // whatever the edit box wrote.
        typed[ACCOUNT_TEMPLATE_NAME_CHARS - 1] = 0;
        return typed;
    }
    // The prompt knows just the template id, so it asks the page for folder and type, has the
    // store rename, posts the outcome and closes, on failure as well as on success.
    void Rename () {
        const std::wstring typed = Typed();
        if (typed.empty())
            return;
        // The folder the page's list shows, then the typed name; the store cleans it.
        wchar_t path[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
        // If nobody answers, the buffer stays empty and the new name is the typed text alone.
        FrameNotifyParent(m_frameId, PAGE_NOTIFY_PATH, (uintptr_t)path, 0);
        path[ACCOUNT_TEMPLATE_NAME_CHARS - 1] = 0;
        uint32_t type = TEMPLATES_TYPE_SKILL;
        FrameNotifyParent(m_frameId, PAGE_NOTIFY_TYPE, (uintptr_t)&type, 0);
        // Copied before the rename, because both messages name the template as it was called until
        // now.
        const std::wstring oldName = AccountCliTemplateGetFileName(m_templateId);
        // One leading backslash is dropped and no separator is added, so the folder path must
        // bring its own at the end: with path "\a\" and typed text "b" the store gets "a\b".
        const std::wstring newName = std::wstring(path[0] == L'\\' ? path + 1 : path) + typed;
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        // The return value is not looked at; the error alone decides the message, which is why it
        // has to start out as ACCOUNT_TEMPLATE_ERROR_NONE.
        AccountCliTemplateRename(m_templateId, newName.c_str(), &error);
        // The store's "no error" is its own value, not 0 (0 is a code that did not read).
        const CodedString * text = error == ACCOUNT_TEMPLATE_ERROR_NONE
            ? TextEncode(TEXT_RENAMED, TEXT_PARAM_CODED_FIRST, TypeName(type), TEXT_PARAM_STR_FIRST + 1, oldName.c_str(),
                  TEXT_PARAM_STR_FIRST + 2, typed.c_str(), 0)
            : TextEncode(TEXT_NOT_RENAMED, TEXT_PARAM_CODED_FIRST, TypeName(type), TEXT_PARAM_STR_FIRST + 1, oldName.c_str(), 0);
        CommCliPostText(CHANNEL_SYSTEM, text);
        // Destroying the frame stays the last step, so that no member is used after it; the
        // callers return at once as well.
        FrameDestroy(m_frameId);
    }

    // Set once in OnCreate and compared with each removal the store announces.
    uint32_t m_templateId = 0;
};

//============================================================================
// A page of one type
//============================================================================
class CManagePage : public UiCtlInstance {
public:
    // The parameter leads to one entry of s_pageTypes, and the page keeps that type for good. The
    // buttons and the list have to exist before the closing Refresh, which asks the list for its
    // selection and sets the buttons by it.
    void OnCreate (void * data) override {
        const uint32_t * type = data ? *(const uint32_t * const *)data : nullptr;
        ASSERT(type && *type < TEMPLATES_TYPE_NONE && "msg.createParam");
        m_type = *type;
        const struct { uint32_t code; TextId text; } buttons[] = {
            { TEMPLATES_PAGE_CHILD_CLOSE, TEXT_CLOSE_PAGE }, { TEMPLATES_PAGE_CHILD_DELETE, TEXT_DELETE },
            { TEMPLATES_PAGE_CHILD_FOLDER, TEXT_OPEN_FOLDER }, { TEMPLATES_PAGE_CHILD_RELOAD, TEXT_RELOAD },
            { TEMPLATES_PAGE_CHILD_RENAME, TEXT_RENAME },
        };
        for (const auto & button : buttons) {
            const CtlBtnCreateParam label = { TextFromId(button.text) };
            FrameCreate(m_frameId, 0, button.code, UiCtlBtnProc, (void *)&label, nullptr);
        }
        // These states are provisional: there is no list to ask yet, and the Refresh at the end
        // sets them again from the real selection.
        FrameEnable(Child(TEMPLATES_PAGE_CHILD_DELETE), false);
        FrameEnable(Child(TEMPLATES_PAGE_CHILD_RENAME), false);
        FrameShow(Child(TEMPLATES_PAGE_CHILD_FOLDER), false);
        const FrameId list = FrameCreate(m_frameId, 0, TEMPLATES_PAGE_CHILD_LIST, TemplatesListProc, nullptr, nullptr);
        // The list is created without a type and told it here, before Refresh asks for a
        // selection.
        FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE, (void *)(uintptr_t)m_type, nullptr);
        Refresh();
    }
    // The child code is tested first and the notify id second, since buttons, list and prompt each
    // send ids of their own.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const bool clicked = notify.notifyId == CTLBTN_NOTIFY_CLICKED;
        switch (notify.childCode) {
            case TEMPLATES_PAGE_CHILD_CLOSE:
                // The page's close closes the whole manager, through the game view.
                if (clicked)
                    FrameBroadcastMsg(TEMPLATES_UI_MSG_CLOSE, (void *)(uintptr_t)TEMPLATES_DIALOG_MANAGE, nullptr);
                return;
            case TEMPLATES_PAGE_CHILD_DELETE:
                if (clicked)
                    Delete();
                return;
            case TEMPLATES_PAGE_CHILD_FOLDER:
                if (clicked) {
                    FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
                    // Opening a folder can change what is selected, so the shared button may have
                    // to turn from "open" to "up" or back into Delete.
                    Refresh();
                }
                return;
            // No Refresh here: the buttons follow when the list itself reports a change or a new
            // selection.
            case TEMPLATES_PAGE_CHILD_RELOAD:
                if (clicked)
                    FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
                return;
            case TEMPLATES_PAGE_CHILD_RENAME:
                if (clicked)
                    OpenPrompt();
                return;
            case TEMPLATES_PAGE_CHILD_LIST:
                if (notify.notifyId == TEMPLATES_LIST_NOTIFY_CHANGED || notify.notifyId == TEMPLATES_LIST_NOTIFY_SEL)
                    Refresh();
                return;
            // The prompt's questions are answered by writing through value1, and a null pointer is
            // ignored. The path request goes straight on to the list with no length, so the
            // asker's buffer must hold ACCOUNT_TEMPLATE_NAME_CHARS characters.
            case TEMPLATES_PAGE_CHILD_PROMPT:
                if (notify.notifyId == PAGE_NOTIFY_PATH && notify.value1)
                    FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_PATH, (void *)notify.value1, nullptr);
                else if (notify.notifyId == PAGE_NOTIFY_TYPE && notify.value1)
                    *(uint32_t *)notify.value1 = m_type;
                return;
            default:
                return;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        float w = BUTTON_MIN, h = 0;
        // The loop counts through child codes, so a button whose code lies outside the range from
        // CLOSE to RENAME would not count towards the common size.
        for (uint32_t code = TEMPLATES_PAGE_CHILD_CLOSE; code <= TEMPLATES_PAGE_CHILD_RENAME; ++code) {
            const FrameSizeF size = Measure(Child(code));
            w = std::max(w, size.w);
            h = std::max(h, size.h);
        }
        // Close at the right; delete (or the folder button in its place), rename, reload.
        FrameSetRect(Child(TEMPLATES_PAGE_CHILD_CLOSE), { layout.width - w, 0 }, { w, h });
        FrameSetRect(Child(TEMPLATES_PAGE_CHILD_DELETE), { 0, 0 }, { w, h });
        FrameSetRect(Child(TEMPLATES_PAGE_CHILD_FOLDER), { 0, 0 }, { w, h });
        // With buttons 80 wide, Rename starts at 86 and Reload at 172 and ends at 252; in a page
        // 370 wide Close starts at 290.
        FrameSetRect(Child(TEMPLATES_PAGE_CHILD_RENAME), { w + GAP, 0 }, { w, h });
        FrameSetRect(Child(TEMPLATES_PAGE_CHILD_RELOAD), { 2 * (w + GAP), 0 }, { w, h });
        // The list takes what the button row leaves: in a page 200 high with buttons 20 high it
        // starts at 26 and is 174 high, and never less than 0.
        FrameSetRect(Child(TEMPLATES_PAGE_CHILD_LIST), { 0, h + GAP }, { layout.width, std::max(0.0f, layout.height - h - GAP) });
        // The prompt is there only while a rename is open. At full size in a 370 by 200 page it
        // goes to x 25, y 45.
        if (const FrameId prompt = Child(TEMPLATES_PAGE_CHILD_PROMPT)) {
            const FrameSizeF size = { std::min(PROMPT_SIZE.w, layout.width), std::min(PROMPT_SIZE.h, layout.height) };
            FrameSetRect(prompt, { (layout.width - size.w) / 2, (layout.height - size.h) / 2 }, size);
        }
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The answer has four meanings: a template with an id is that template, a template with id 0
    // is no selection, a folder with an id is that folder, and a folder with id 0 is the way up.
    // The start value { 0, 1 } means no selection, should the list leave it untouched.
    TemplatesListSel Selection () const {
        TemplatesListSel sel = { 0, 1 };
        FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_SEL, nullptr, &sel);
        return sel;
    }
    // Delete and the folder button share one place, so exactly one of them is shown. A selection
    // of { 5, 0 } shows the folder button with the "open" text, { 0, 0 } shows it with "up", and {
    // 0, 1 } shows Delete but disabled.
    void Refresh () {
        const TemplatesListSel sel = Selection();
        const bool isFolder = !sel.isTemplate;
        FrameShow(Child(TEMPLATES_PAGE_CHILD_DELETE), !isFolder);
        FrameShow(Child(TEMPLATES_PAGE_CHILD_FOLDER), isFolder);
        if (isFolder)
            FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_FOLDER), CTLBTN_MSG_SET_TEXT,
                (void *)TextFromId(sel.id ? TEXT_OPEN_FOLDER : TEXT_UP), nullptr);
        FrameEnable(Child(TEMPLATES_PAGE_CHILD_DELETE), sel.isTemplate && sel.id);
        // Rename depends on the folder test alone, so it is also enabled with no selection;
        // OpenPrompt then turns the click away.
        FrameEnable(Child(TEMPLATES_PAGE_CHILD_RENAME), !isFolder);
    }
    void Delete () {
        const TemplatesListSel sel = Selection();
        if (!sel.isTemplate || !sel.id)
            return;
        // Name and type are read before the delete, because afterwards the id can no longer be
        // asked for them, and the message needs both.
        const std::wstring name = AccountCliTemplateGetFileName(sel.id);
        const uint32_t type = AccountCliTemplateGetType(sel.id);
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const bool deleted = AccountCliTemplateDelete(sel.id, &error);
        // A file error gets its own text, and any other failure shares the general one.
        const TextId text = deleted ? TEXT_DELETED : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_NOT_DELETED : TEXT_DELETE_FAILED;
        CommCliPostText(CHANNEL_SYSTEM, TextEncode(text, TEXT_PARAM_CODED_FIRST, TypeName(type),
            TEXT_PARAM_STR_FIRST + 1, name.c_str(), 0));
        // The deleted template may have been the selection, so the buttons are set again from what
        // the list now reports.
        Refresh();
    }
    // Rename works on the selected template; with nothing selected it does nothing.
    void OpenPrompt () {
        const TemplatesListSel sel = Selection();
        if (!sel.isTemplate || !sel.id)
            return;
        // The page has one child code for the prompt, so an open prompt gives way to the new one,
        // which may be for another template.
        if (const FrameId old = Child(TEMPLATES_PAGE_CHILD_PROMPT))
            FrameDestroy(old);
        const FrameId prompt = FrameCreate(m_frameId, 0, TEMPLATES_PAGE_CHILD_PROMPT, TemplatesRenameProc, (void *)&sel.id, nullptr);
        FrameSetLayer(prompt, 1);
        // The page places the prompt in its own OnLayout, so a new prompt has no rectangle until
        // the layout runs again.
        FrameUpdateLayout(m_frameId);
    }

    uint32_t m_type = TEMPLATES_TYPE_SKILL;
};

//============================================================================
// The manager
//============================================================================
const uint32_t s_pageTypes[TEMPLATES_TYPE_NONE] = { TEMPLATES_TYPE_SKILL, TEMPLATES_TYPE_EQUIP };

// Holds one page control that fills it. The pages do the work; this class only creates them and
// chooses the one to start with.
class CManage : public UiCtlInstance {
public:
    // Without a request, or with the type TEMPLATES_TYPE_NONE, the manager opens on the skills
    // page; a type beyond that value trips the assertion.
    void OnCreate (void * data) override {
        const TemplatesOpenRequest * request = data ? *(const TemplatesOpenRequest * const *)data : nullptr;
        uint32_t type = request ? request->type : TEMPLATES_TYPE_NONE;
        ASSERT(type <= TEMPLATES_TYPE_NONE);
        if (type == TEMPLATES_TYPE_NONE)
            type = TEMPLATES_TYPE_SKILL;
        const FrameId pages = FrameCreate(m_frameId, 0, TEMPLATES_MANAGE_CHILD_PAGES, UiCtlPagesProc, nullptr, nullptr);
        // The page number doubles as the template type: it picks the title, indexes s_pageTypes
        // and is the code that the selection below uses. The entries of s_pageTypes must therefore
        // stand in the order of their type values.
        for (uint32_t page = 0; page < TEMPLATES_TYPE_NONE; ++page) {
            // The item carries the address of a static array entry, which stays valid however late
            // the page is created.
            const CtlPageItem item = { TextFromId(page == TEMPLATES_TYPE_SKILL ? TEXT_PAGE_SKILLS : TEXT_PAGE_EQUIP), 0,
                                       (int32_t)page, UiCtlInstanceProc<CManagePage>, (void *)&s_pageTypes[page] };
            FrameId added = 0;
            FrameSendMsg(pages, CTL_PAGE_MSG_ADD, (void *)&item, &added);
        }
        // Comes after the loop, since a page can be selected only once it has been added.
        FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)type, nullptr);
    }
    void OnMeasure (void * data) override { *((const FrameMsgMeasure *)data)->answer = MANAGE_MAX; }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_MANAGE_CHILD_PAGES), { 0, 0 }, { layout.width, layout.height });
    }
};

} // namespace

// OpenPrompt creates the prompt through this function; the class itself cannot be named outside
// this file.
uint32_t TemplatesRenameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CRenamePrompt>(hdr, data, result);
}

uint32_t TemplatesManageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CManage>(hdr, data, result);
}
