// The template list control (templates.h): the path above, the folder's entries below.
#include "vd/ui/game/templates/templateslocal.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "vd/ui/controls/uictl.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grdev.h"
#include "vd/ui/uiart.h"
#include "vd/account/acctstore.h"
#include "vd/char/charcli.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// This child is the scrolling view; the list of entries is the page inside it, which Entries()
// fetches.
const uint32_t CHILD_ENTRIES       = 0;
const uint32_t CHILD_PATH          = 1;
const unsigned PATH_TEXT_STYLE     = 3;
const uint32_t TIMER_WAIT          = 0;
const uint32_t ENTRY_CHILD_NAME    = 0;
const uint32_t ENTRY_NOTIFY_DOUBLE = 9;     // an entry double-clicked (above the list's own 6)
const TextId   TEXT_LITERAL        = 8;
const float    ENTRY_MIN_HEIGHT    = 20;
const float    ENTRY_NAME_EXTRA    = 20;    // room for the icon

const uint32_t COLOR_NAME          = 0xFFF0F0F0;
const uint32_t COLOR_SELECTED      = 0xFFFFEAB8;
const uint32_t COLOR_UNUSABLE      = 0xFFA0A0A0;
const uint32_t COLOR_UNUSABLE_SEL  = 0xFFB4B4B4;

// Wraps plain text as a parameter of a coded string, since the text controls take coded strings
// and names and paths are ordinary characters.
const CodedString * Literal (const wchar_t text[]) {
    return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
}

// What CTemplatesList::Fill hands to a new entry. The name points into the item being added and
// isn't owned here, so an entry can't keep the pointer.
struct EntryParam {
    uint32_t        group;
    const wchar_t * name;
    uint32_t        templateId;     // 0 for a folder
    uint32_t        agent;
};
const float    TIP_WIDE_ENTRY      = 250;
const uint32_t CHILD_WAIT          = 2;
const float    WAIT_FADE_SECONDS   = 0.25f;

// The entries' icons: a folder, the parent entry, a template.
constexpr Coord2u ENTRY_ICON_DIMS  = { 16, 16 };
const uint32_t ICON_FOLDER         = 0;
const uint32_t ICON_PARENT         = 1;
const uint32_t ICON_TEMPLATE       = 2;
const float    ENTRY_ICON_LEFT     = 2;
const unsigned ENTRY_LAYER_ICON    = 0;

// Three 16 x 16 icons of art 64 x 16.
UiArtClassImageList s_entryIconList({ 143042, GR_FORMAT_ARGB8888, 7, 0, ENTRY_ICON_DIMS, { 64, 16 }, 3 });

// One row of the list: an icon it paints itself and a text child for the name. It doesn't decide
// its own selection; it reports a press to the frame list and changes colour when the list answers
// with a select or unselect message.
class CEntry : public UiCtlInstance {
public:
    // The icon list lives from the class's registration to its shutdown.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void *, void *) {
        s_entryIconList.OnClassMsg(hdr);
        return 0;
    }
    void OnCreate (void * data) override {
        // The message's data points to the pointer given at creation, so it is followed twice.
        const EntryParam * param = data ? *(const EntryParam * const *)data : nullptr;
        ASSERT(param && "msg.createParam");
        m_group = param->group;
        m_icon = m_group == TEMPLATES_LIST_PARENT ? ICON_PARENT : m_group == TEMPLATES_LIST_FOLDER ? ICON_FOLDER
                                                                                                  : ICON_TEMPLATE;
        const CtlTextCreateParam text = { Literal(param->name) };
        const FrameId name = FrameCreate(m_frameId, 0, ENTRY_CHILD_NAME, CtlTextProc, (void *)&text, nullptr);
        // Takes the mouse away from the name, so that presses and hovering over the text reach the
        // entry and its tip.
        FrameSetMouseFlags(name, 0, FRAME_MOUSE_ALL);
        // Must follow the creation of the name child, which is what receives the colour.
        Color();
        // A template shows its summary when the mouse rests on it.
        if (param->templateId) {
            const TemplatesTipParam tip = { param->templateId, param->agent };
            FrameSetTip(m_frameId, 0, TemplatesTipProc, &tip, sizeof(tip));
        }
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        if (!mouse || mouse->button != 0)
            return;
        // The selection is reported before the double click, so the list has this entry selected
        // by the time the parent is told to open or choose it.
        FrameNotifyParent(m_frameId, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
        if (mouse->flag & 1)
            FrameNotifyParent(m_frameId, ENTRY_NOTIFY_DOUBLE, 0, 0);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!s_entryIconList || !(render.layers & (1u << ENTRY_LAYER_ICON)))
            return;
        // Left in the room before the name, centred on the entry's height.
        const float top = 0.5f * (render.frame.y1 - render.frame.y0 - (float)ENTRY_ICON_DIMS.y);
        // In an entry 24 high the icon starts 4 from the edge. It spans 2 to 18 across, which
        // leaves a gap of 2 before the name at 20.
        const FrameRectF rect = { render.frame.x0 + ENTRY_ICON_LEFT, render.frame.y0 + top,
                                  render.frame.x0 + ENTRY_ICON_LEFT + (float)ENTRY_ICON_DIMS.x,
                                  render.frame.y0 + top + (float)ENTRY_ICON_DIMS.y };
        FrameContentAddImage(m_frameId, s_entryIconList, m_icon, rect, ENTRY_LAYER_ICON, nullptr);
    }
    // The name's own size plus the icon's room, with a least height that still fits the 16 high
    // icon.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF name = {};
        FrameMeasure(FrameGetChild(m_frameId, ENTRY_CHILD_NAME), &name, { 0, 0 });
        *measure.answer = { name.w + ENTRY_NAME_EXTRA, std::max(ENTRY_MIN_HEIGHT, name.h) };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // A wide entry shows its tip beside its start, a narrow one beside its end.
        FrameSetTipOptions(m_frameId, layout.width >= TIP_WIDE_ENTRY ? 3 : 5, 3, nullptr);
        FrameSetRect(FrameGetChild(m_frameId, ENTRY_CHILD_NAME), { ENTRY_NAME_EXTRA, 0 },
            { std::max(0.0f, layout.width - ENTRY_NAME_EXTRA), layout.height });
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // The list's verdict is consumed here; all other messages go on to the base class.
        if (hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT || hdr.msgId == CTL_FLIST_ITEM_MSG_UNSELECT) {
            m_selected = hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT;
            Color();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    // Unusable templates keep a greyer pair of colours, so they can be told apart even while
    // selected.
    void Color () {
        const bool unusable = m_group == TEMPLATES_LIST_UNUSABLE;
        uint32_t color = unusable ? (m_selected ? COLOR_UNUSABLE_SEL : COLOR_UNUSABLE)
                                  : (m_selected ? COLOR_SELECTED : COLOR_NAME);
        FrameSendMsg(FrameGetChild(m_frameId, ENTRY_CHILD_NAME), CTLTEXT_MSG_COLOR, &color, nullptr);
    }
    uint32_t m_group = TEMPLATES_LIST_USABLE;
    uint32_t m_icon = ICON_TEMPLATE;
    bool     m_selected = false;
};

// Shows one folder of one template type. m_content holds the type, path, agent and adopted
// templates, and the child frames only mirror it, so a change goes into m_content first and is
// followed by ShowPath or Fill. Entries carry the codes of CTemplatesListContent, and
// notifications to the parent split these into an id and a template bit.
class CTemplatesList : public UiCtlInstance {
public:
    void     OnCreate (void * data) override;
    void     OnChildNotify (void * data) override;
    void     OnLayout (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    // The frame list inside the scrolling view.
    FrameId  Entries () const {
        const FrameId view = FrameGetChild(m_frameId, CHILD_ENTRIES);
        return view ? CtlViewGetPage(view) : 0;
    }
    bool     Selected (uint32_t * code) const { return CtlFrameListGetSelection(Entries(), code); }
    void     ShowPath ();
    void     Fill ();
    void     Reload ();
    void     Enter (uint32_t code);
    void     RemoveWait (bool fade);

    CTemplatesListContent m_content;
    // Set while Fill rebuilds the entries. OnChildNotify drops what the list reports in that time,
    // so the parent doesn't take the rebuilding for a choice by the user.
    bool                  m_filling = false;
};

void CTemplatesList::OnCreate (void *) {
    const CtlTextCreateParam path = { nullptr };
    // The path starts without text; ShowPath sets it once a type is known.
    FrameSetTextStyle(FrameCreate(m_frameId, 0, CHILD_PATH, CtlTextProc, (void *)&path, nullptr), PATH_TEXT_STYLE);
    const CtlViewChildParams list = { 0, CtlFrameListSelProc, nullptr };
    const FrameId view = FrameCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, CHILD_ENTRIES, UiCtlViewProc, (void *)&list, nullptr);
    FrameAddClass(view, UiCtlBorderProc, 0);
    // The store's messages keep the entries in step with the templates, and the profession message
    // keeps their grouping in step with the agent. OnMsg has a case for each.
    for (uint32_t msg : { ACCOUNT_TEMPLATE_UI_MSG_ADDED, ACCOUNT_TEMPLATE_UI_MSG_REMOVED, ACCOUNT_TEMPLATE_UI_MSG_LOADED,
                          ACCOUNT_TEMPLATE_UI_MSG_REPLACED, CHAR_UI_MSG_SECONDARY_BITS })
        FrameSubscribeMsg(m_frameId, msg);
}

void CTemplatesList::ShowPath () {
    std::wstring shown;
    if (m_content.Type() < TEMPLATES_TYPE_NONE) {
        wchar_t folder[ACCOUNT_TEMPLATE_NAME_CHARS];
        AccountCliTemplateGetFolderPath(m_content.Type(), folder);
        // The content's path brings its own leading backslash, so the two parts join without a
        // separator. With no type the shown text stays empty.
        shown = std::wstring(folder) + m_content.Path();
    }
    FrameSendMsg(FrameGetChild(m_frameId, CHILD_PATH), CTLTEXT_MSG_SET_CODED, (void *)Literal(shown.c_str()), nullptr);
}

// Rebuilds all entries and carries the selection over by its code, since the entry frames
// themselves don't survive.
void CTemplatesList::Fill () {
    const FrameId entries = Entries();
    uint32_t selected = 0;
    const bool hadSelection = Selected(&selected);
    m_filling = true;
    FrameSendMsg(entries, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    std::vector<TemplatesListItem> items;
    // Items stay empty with no type or while the store is still loading, which leaves a blank list
    // and respects the assertion in the content's Fill.
    if (m_content.Type() < TEMPLATES_TYPE_NONE && AccountCliTemplateIsReady(m_content.Type()))
        m_content.Fill(&items);
    bool found = false;
    for (const TemplatesListItem & item : items) {
        // Code 15 is template 7. An even code such as 14 is a folder and passes 0, so that entry
        // gets no tip.
        const EntryParam param = { item.group, item.name.c_str(), item.code & 1 ? item.code / 2 : 0, m_content.Agent() };
        CtlFrameListAddItem(entries, 0, item.code, UiCtlInstanceProc<CEntry, UiCtlClassMsgPre<CEntry>>, (void *)&param);
        found |= hadSelection && item.code == selected;
    }
    if (found)
        CtlFrameListSelect(entries, selected);
    m_filling = false;
    // The selected entry is gone, so the parent hears of id 0 with the template bit set, the same
    // pair that GET_SEL answers when nothing is selected. It is sent once m_filling is clear, so
    // that the parent's reaction isn't swallowed.
    if (hadSelection && !found)
        FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_SEL, 0, 1);
    FrameUpdateLayout(m_frameId);
}

// Has the store read the type again. The load may finish at once or later; in the second case
// ACCOUNT_TEMPLATE_UI_MSG_LOADED completes the job.
void CTemplatesList::Reload () {
    const uint32_t type = m_content.Type();
    ShowPath();
    if (type >= TEMPLATES_TYPE_NONE) {
        Fill();
        return;
    }
    AccountCliTemplateUnloadType(type);
    AccountCliTemplateLoadType(type);
    if (AccountCliTemplateIsReady(type)) {
        Fill();
        return;
    }
    // The scan goes on: the wait panel covers the list until the store says it is done.
    Fill();
    // A reload during a running scan keeps the panel that is already there and doesn't stack
    // another on top.
    if (!FrameGetChild(m_frameId, CHILD_WAIT)) {
        const TemplatesWaitParam wait = { type, 0 };
        const FrameId panel = FrameCreate(m_frameId, 0, CHILD_WAIT, TemplatesWaitProc, (void *)&wait, nullptr);
        FrameSetLayer(panel, 1);
    }
}

void CTemplatesList::RemoveWait (bool fade) {
    const FrameId wait = FrameGetChild(m_frameId, CHILD_WAIT);
    if (!wait)
        return;
    if (!fade) {
        FrameDestroy(wait);
        return;
    }
    // A fading panel still exists, so the timer is set to the length of the fade and its message
    // calls RemoveWait again without fading to destroy it.
    FrameFade(wait, 1, 0, WAIT_FADE_SECONDS, FRAME_FADE_FLAG_FROM_SOURCE);
    FrameTimerSet(m_frameId, TIMER_WAIT, WAIT_FADE_SECONDS);
}

void CTemplatesList::Enter (uint32_t code) {
    if (!m_content.Enter(code))
        return;
    // With the selection cleared, Fill has none to look for in the new folder or to report as
    // lost.
    CtlFrameListClearSelection(Entries());
    ShowPath();
    Fill();
    FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_CHANGED, 0, 0);
}

void CTemplatesList::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    // The path child and the wait panel have nothing to report here, and neither has a list that
    // is being refilled.
    if (notify.childCode != CHILD_ENTRIES || m_filling)
        return;
    if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED) {
        const uint32_t code = (uint32_t)notify.value1;
        FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_SEL, code / 2, code & 1);
    }
    else if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM) {
        // The frame list wraps an entry's own notification in one of its own, with value1 as a
        // pointer to the inner message.
        const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
        if (item.notifyId != ENTRY_NOTIFY_DOUBLE)
            return;
        // A double click on a template is left to the parent to act on, while one on a folder or
        // the parent entry is dealt with here.
        if (item.childCode & 1)
            FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_CHOSEN, item.childCode / 2, 0);
        else
            Enter(item.childCode);
    }
}

void CTemplatesList::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    const FrameId path = FrameGetChild(m_frameId, CHILD_PATH);
    FrameSizeF size = {};
    FrameMeasure(path, &size, { layout.width, 0 });
    // Heights count from the bottom. In a control 300 high with a path of 18, the path sits at 282
    // and the entries take 0 to 282.
    FrameSetRect(path, { 0, std::max(0.0f, layout.height - size.h) }, { layout.width, size.h });
    FrameSetRect(FrameGetChild(m_frameId, CHILD_ENTRIES), { 0, 0 }, { layout.width, std::max(0.0f, layout.height - size.h) });
    // The wait panel covers the entries only, so the path stays readable during a scan.
    if (const FrameId wait = FrameGetChild(m_frameId, CHILD_WAIT))
        FrameSetRect(wait, { 0, 0 }, { layout.width, std::max(0.0f, layout.height - size.h) });
}

uint32_t CTemplatesList::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // Some messages carry a number in the pointer itself, such as a type, an agent or a template
    // id. Only those cases may use value; the others treat data as an address.
    const uint32_t value = (uint32_t)(uintptr_t)data;
    switch (hdr.msgId) {
        case TEMPLATES_LIST_MSG_GET_PATH:
            ASSERT(data);
            // The receiver's buffer must hold ACCOUNT_TEMPLATE_NAME_CHARS characters. wcsncpy
            // writes no terminator when it cuts the text, hence the explicit one after it.
            wcsncpy((wchar_t *)data, m_content.Path().c_str(), ACCOUNT_TEMPLATE_NAME_CHARS - 1);
            ((wchar_t *)data)[ACCOUNT_TEMPLATE_NAME_CHARS - 1] = 0;
            return 0;
        case TEMPLATES_LIST_MSG_GET_SEL: {
            ASSERT(result);
            // No selection answers id 0 with the template bit set, which can't be mistaken for the
            // parent entry, id 0 with the bit clear.
            uint32_t code = 0;
            *(TemplatesListSel *)result = Selected(&code) ? TemplatesListSel { code / 2, code & 1 } : TemplatesListSel { 0, 1 };
            return 0;
        }
        case TEMPLATES_LIST_MSG_OPEN: {
            uint32_t code = 0;
            // Only folders and the parent entry open; a selected template is left alone.
            if (Selected(&code) && !(code & 1))
                Enter(code);
            return 0;
        }
        case TEMPLATES_LIST_MSG_RELOAD:
            Reload();
            return 0;
        case TEMPLATES_LIST_MSG_SELECT: {
            ASSERT(data);
            const TemplatesListSel & sel = *(const TemplatesListSel *)data;
            // The parent entry exists only below the root, so at the root the same pair clears the
            // selection. An id of 7 with the template bit selects code 15.
            const bool parent = !sel.id && !sel.isTemplate && m_content.Path().size() > 1;
            if (sel.id || parent)
                CtlFrameListSelect(Entries(), sel.id * 2 + (sel.isTemplate ? 1 : 0));
            else
                CtlFrameListClearSelection(Entries());
            return 0;
        }
        case TEMPLATES_LIST_MSG_AGENT:
            // The agent decides each template's group, so a new one needs a refill, while the same
            // one again costs nothing.
            if (value != m_content.Agent()) {
                m_content.SetAgent(value);
                Fill();
            }
            return 0;
        case FRAME_MSG_TIMER:
            // The timer is stopped by hand so that it can't fire again and take away a later
            // panel.
            FrameTimerKill(m_frameId, TIMER_WAIT);
            RemoveWait(false);
            return 0;
        case TEMPLATES_LIST_MSG_TYPE:
            ASSERT(value <= TEMPLATES_TYPE_NONE);
            // The old panel waits for the old type. It has to go before Reload, which would
            // otherwise find it and create none for the new type.
            RemoveWait(false);
            m_content.SetType(value);
            CtlFrameListClearSelection(Entries());
            Reload();
            return 0;
        case CHAR_UI_MSG_SECONDARY_BITS: {
            // The agent's unlocked professions decide which templates it can use: regroup.
            const CharCliAgentPair * pair = (const CharCliAgentPair *)data;
            if (pair && m_content.Agent() && pair->agent == m_content.Agent()
                && m_content.Type() < TEMPLATES_TYPE_NONE && AccountCliTemplateIsReady(m_content.Type()))
                Fill();
            return 0;
        }
        case ACCOUNT_TEMPLATE_UI_MSG_LOADED:
            // The end of another type's scan is ignored; the panel belongs to the type shown.
            if (value == m_content.Type()) {
                RemoveWait(true);
                Fill();
            }
            return 0;
        case ACCOUNT_TEMPLATE_UI_MSG_ADDED:
        case ACCOUNT_TEMPLATE_UI_MSG_REMOVED:
        case ACCOUNT_TEMPLATE_UI_MSG_REPLACED:
            // The store tells ids; the folder shown is filled again (cheap: one folder),
            // with a template added into another folder among its own.
            if (m_content.Type() >= TEMPLATES_TYPE_NONE || !AccountCliTemplateIsReady(m_content.Type()))
                return 0;
            // The adopted ids are brought up to date before the refill reads them. Adopt itself
            // turns down templates of another type or already in this folder, and a replaced
            // template needs no change here.
            if (hdr.msgId == ACCOUNT_TEMPLATE_UI_MSG_ADDED)
                m_content.Adopt(value);
            else if (hdr.msgId == ACCOUNT_TEMPLATE_UI_MSG_REMOVED)
                m_content.Forget(value);
            Fill();
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

uint32_t TemplatesListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTemplatesList>(hdr, data, result);
}
