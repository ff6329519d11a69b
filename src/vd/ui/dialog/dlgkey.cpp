// The key-binding page (see dialog.h). The player picks an action, sees the keys bound to
// it, presses a key in the capture field and assigns it, removes a key, restores the
// built-in map or undoes everything since the page opened; every change is stored and
// applied at once through PrefSetKeys, which also sends it with the account.
//
// The key map: entry k is what input key k produces, an action CONST_KEY_FIRST..
// CONST_KEY_TERM - 1, or k itself while the key is unbound. A map from an account block
// may hold other values: such keys show as unbound and are never named.
#include "vd/ui/dialog/dialog.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constui.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dlgkeycapture.h"
#include "vd/ui/dialog/dlgoptlocal.h"

namespace {

// Edits a working copy of the key map and shows the keys of the selected action. Assign, Remove,
// and the Defaults and Undo branch of OnChild take the same path: change s_keys, bring the list of
// bound keys into line, call Update for the buttons and the binding text, then Store. Selecting an
// action or pressing a key changes only what is shown. The maps and the current key are shared by
// the whole file, so the page is written for one instance at a time.
const uint32_t CHILD_HEADER      = 0;
const uint32_t CHILD_ACTION_TEXT = 1;
const uint32_t CHILD_ACTIONS     = 2;
const uint32_t CHILD_DESCRIPTION = 3;
const uint32_t CHILD_BOUND_TEXT  = 4;
const uint32_t CHILD_BOUND       = 5;
const uint32_t CHILD_KEY_TEXT    = 6;
const uint32_t CHILD_BINDING     = 7;
const uint32_t CHILD_CAPTURE     = 8;
const uint32_t CHILD_ASSIGN      = 9;
const uint32_t CHILD_REMOVE      = 10;
const uint32_t CHILD_DEFAULTS    = 11;
const uint32_t CHILD_UNDO        = 12;

const uint32_t HEADER_STYLES     = 0x100;
const unsigned HEADER_TEXT_STYLE = 8;
const uint32_t TEXT_STYLES       = 0x40100;
const uint32_t LABEL_COLOR       = 0xFFFFEAB8;
const uint32_t ACTIONS_STYLES    = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const uint32_t ASSIGN_STYLES     = 0x224102;
const uint32_t REMOVE_STYLES     = 0x220102;
const uint32_t PUSH_STYLES       = 0x220100;

const uint32_t TEXT_NO_KEY       = 1;
const uint32_t TEXT_KEY_BINDING  = 164;
const uint32_t TEXT_UNBOUND      = 165;

// This equals DLG_KEYCAPTURE_CLEARED once cast to uint32_t, so a cleared capture field arrives in
// Update as "no key" without a special case.
const uint32_t KEY_NONE          = 0xFFFFFFFF;
const uint32_t KEY_UNASSIGNABLE  = 116;     // a key the platform cannot name
const uint32_t ROW_FIELDS        = FIELD_VALUE | FIELD_TEXT;

// Layout, in interface units and lines.
const float RIGHT_MIN_WIDTH      = 162;
const float BUTTON_WIDTH         = 130;
// Counted in text lines; Layout multiplies by the page's text height, so at a height of 12 the
// binding text gets 30 units.
const float BINDING_LINES        = 2.5f;
const float DESCRIPTION_LINES    = 4.5f;
const float COLUMN_GAP           = 10;

// The working map. Edits go here first and reach the preferences through Store.
uint32_t s_keys[PREF_KEYS];
// The map as it was when Build ran. Edits leave it alone, so undo goes back to the opening of the
// page and not by one step.
uint32_t s_undo[PREF_KEYS];
// The key shown in the capture field and waiting to be assigned, or KEY_NONE. Update sets it on
// each call.
uint32_t s_currKey = KEY_NONE;
unsigned s_instance;

bool IsAction (uint32_t entry) {
    return entry >= CONST_KEY_FIRST && entry < CONST_KEY_TERM;
}

// Compares all PREF_KEYS entries; Defaults and Undo are enabled only while their map differs from
// the working one.
bool SameMap (const uint32_t a[], const uint32_t b[]) {
    return std::equal(a, a + PREF_KEYS, b);
}

// The overrides plug into the base options page; the key maps they work on are file variables, not
// members.
class CKeyPage : public CDlgOptPage {
public:
    CKeyPage () { ASSERT(!s_instance++); }
    ~CKeyPage () { ASSERT(!--s_instance); }

private:
    FrameId  ActionList () const;
    // The selected action; false when none is.
    bool     SelectedAction (uint32_t * action) const;
    void     Build () override;
    void     FillBound ();
    void     AddRow (uint32_t key);
    void     Update (uint32_t key, bool buttons);
    void     Store ();
    void     OnActionSelected ();
    void     Assign ();
    void     Remove ();
    void     Layout (float width, float height) override;
    void     OnChild (const FrameNotifyMsg & notify) override;
};

// CHILD_ACTIONS is the scrolling view, and the list is the page inside it, so list messages must
// go to the frame answered here.
FrameId CKeyPage::ActionList () const {
    FrameId list = 0;
    FrameSendMsg(Child(CHILD_ACTIONS), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    return list;
}

// The item id is the action number because Build adds each item under its action. The output is
// written even when nothing is selected, so callers must test the result before using it.
bool CKeyPage::SelectedAction (uint32_t * action) const {
    CtlFrameListSelAnswer answer = { 0, 0 };
    FrameSendMsg(ActionList(), CTL_FLIST_MSG_GET_SEL, nullptr, &answer);
    *action = answer.itemId;
    return answer.selected != 0;
}

FrameId Label (FrameId page, uint32_t code, uint32_t styles, uint32_t text, const wchar_t name[]) {
    const FrameId label = DlgOptText(page, code, styles, text, name);
    uint32_t color = LABEL_COLOR;
    FrameSendMsg(label, CTLTEXT_MSG_COLOR, &color, nullptr);
    return label;
}

// Creates the controls first, then loads the maps, then selects the first action. The order
// matters, as the selection handler reads s_keys and writes to the description, the bound list,
// the binding text and the buttons.
void CKeyPage::Build () {
    FrameSetTextStyle(DlgOptText(m_frameId, CHILD_HEADER, HEADER_STYLES, 38703, L"TxtHeader"), HEADER_TEXT_STYLE);
    Label(m_frameId, CHILD_ACTION_TEXT, 0, 167, L"TxtAction");
    const CtlViewChildParams listParams = { 0, CtlFrameListSelProc, nullptr };
    const FrameId view = FrameCreate(m_frameId, ACTIONS_STYLES, CHILD_ACTIONS, UiCtlViewProc, (void *)&listParams,
        L"ListActions");
    FrameAddClass(view, UiCtlBorderProc, 0);
    const FrameId list = ActionList();
    // Set before the items are added. A name may be decoded only later, so OnChild has the list
    // place an item again when its text arrives.
    FrameSendMsg(list, CTL_FLIST_MSG_SORT_FUNC, (void *)CtlTextSelectableSortFunc, nullptr);
    for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action) {
        const CodedString * name = ConstKeyGetName(action);
        // The second field is the item's code. Using the action number lets SelectedAction and the
        // placing in OnChild work without a lookup table.
        CtlFrameListAddMsg add = { 0, action, UiCtlSelectTextProc, &name };
        FrameSendMsg(list, CTL_FLIST_MSG_ADD, &add, nullptr);
    }
    DlgOptText(m_frameId, CHILD_DESCRIPTION, TEXT_STYLES, 0, L"TxtDescription");
    FrameCreate(m_frameId, 0, CHILD_CAPTURE, DlgKeyCaptureProc, nullptr, L"EditCapture");
    Label(m_frameId, CHILD_KEY_TEXT, 0, 168, L"TxtKey");
    Label(m_frameId, CHILD_BINDING, TEXT_STYLES, 0, L"TxtBinding");
    Label(m_frameId, CHILD_BOUND_TEXT, 0, 169, L"TxtBound");
    const FrameId bound = FrameCreate(m_frameId, 0, CHILD_BOUND, UiCtlListProc, nullptr, L"ListBound");
    FrameAddClass(bound, UiCtlBorderProc, 0);
    DlgOptButton(m_frameId, CHILD_ASSIGN, ASSIGN_STYLES, 20, L"BtnAssign");
    DlgOptButton(m_frameId, CHILD_REMOVE, REMOVE_STYLES, 21, L"BtnRemove");
    DlgOptButton(m_frameId, CHILD_DEFAULTS, PUSH_STYLES, 41930, L"BtnDefaults");
    // Starts disabled because the undo map is about to be made equal to the working map.
    FrameEnable(DlgOptButton(m_frameId, CHILD_UNDO, PUSH_STYLES, 41982, L"BtnUndo"), false);

    // The variable outlives the page, so a key left from an earlier opening must be dropped before
    // the handlers below use it.
    s_currKey = KEY_NONE;
    // A copy is taken so that edits do not touch the preferences' own map before Store. The undo
    // map is then taken from this copy.
    MemCopy(s_keys, PrefGetKeys(), sizeof(s_keys));
    MemCopy(s_undo, s_keys, sizeof(s_undo));
    // Selecting raises the selection notification, which shows the action's keys.
    FrameSendMsg(list, CTL_FLIST_MSG_SELECT, (void *)(uintptr_t)CONST_KEY_FIRST, nullptr);
    // Running this after the notification adds no duplicate rows, since FillBound empties the list
    // before it fills it.
    OnActionSelected();
    // Needed here because OnActionSelected calls Update without the check of Defaults and Undo.
    FrameEnable(Child(CHILD_DEFAULTS), !SameMap(s_keys, ConstKeyGetDefaultMap()));
}

// The row's value holds the key number, which Remove reads back to find the map entry; the text is
// only for display.
void CKeyPage::AddRow (uint32_t key) {
    CtlListItem row = {};
    row.fieldMask = ROW_FIELDS;
    row.index = CTL_LIST_INDEX_NULL;
    row.value = key;
    row.text = const_cast<wchar_t *>(ConstKeyGetName(key));
    FrameSendMsg(Child(CHILD_BOUND), CTL_LIST_MSG_ADD_ROW, &row, nullptr);
}

// Needs a selected action. The whole map is scanned because several keys may carry one action: if
// entries 5 and 9 both hold it, two rows appear. Remove is disabled first, since emptying the list
// leaves no row to remove.
void CKeyPage::FillBound () {
    uint32_t action = 0;
    const bool actionSelected = SelectedAction(&action);
    ASSERT(actionSelected);
    FrameEnable(Child(CHILD_REMOVE), false);
    FrameSendMsg(Child(CHILD_BOUND), CTL_LIST_MSG_REMOVE_ALL, nullptr, nullptr);
    for (uint32_t key = 0; key < PREF_KEYS; ++key)
        if (s_keys[key] == action)
            AddRow(key);
}

// Makes key the current key and refreshes what depends on it. The buttons argument is true after
// the map has changed, when Defaults and Undo must be compared again; selecting an action or
// capturing a key passes false.
void CKeyPage::Update (uint32_t key, bool buttons) {
    s_currKey = key;
    if (buttons) {
        FrameEnable(Child(CHILD_DEFAULTS), !SameMap(s_keys, ConstKeyGetDefaultMap()));
        FrameEnable(Child(CHILD_UNDO), !SameMap(s_keys, s_undo));
    }
    uint32_t action = 0;
    const bool selected = SelectedAction(&action);
    // The range test must come before s_keys[key] is read. The last condition keeps Assign
    // disabled for a key that already carries the selected action, so Assign cannot add a second
    // row for it.
    FrameEnable(Child(CHILD_ASSIGN), key != KEY_NONE && key != KEY_UNASSIGNABLE && key < PREF_KEYS && selected
        && s_keys[key] != action);
    const CodedString * text;
    // The capture field can report a key beyond the map, which is shown like no key because there
    // is no entry to read.
    if (key == KEY_NONE || key >= PREF_KEYS)
        text = TextFromId(TEXT_NO_KEY);
    else
        text = TextEncode(TEXT_KEY_BINDING, TEXT_PARAM_CODED_FIRST,
            IsAction(s_keys[key]) ? ConstKeyGetName(s_keys[key]) : TextFromId(TEXT_UNBOUND), 0);
    FrameSendMsg(Child(CHILD_BINDING), CTLTEXT_MSG_SET_CODED, (void *)text, nullptr);
}

void CKeyPage::Store () {
    PrefSetKeys(PREF_KEYS, s_keys);
}

// Returning when nothing is selected keeps FillBound's assertion true. The current key is passed
// on unchanged, as a new action can change whether that key may be assigned.
void CKeyPage::OnActionSelected () {
    uint32_t action = 0;
    if (!SelectedAction(&action))
        return;
    FrameSendMsg(Child(CHILD_DESCRIPTION), CTLTEXT_MSG_SET_CODED, (void *)ConstKeyGetShortName(action), nullptr);
    FillBound();
    Update(s_currKey, false);
}

// Overwriting the entry also takes the key from its former action, since a key has one entry. The
// bound list shows the selected action, so adding one row is enough and no refill is needed.
void CKeyPage::Assign () {
    uint32_t action = 0;
    if (!SelectedAction(&action) || s_currKey == KEY_NONE)
        return;
    ASSERT(s_currKey < ARRSIZE(s_keys));
    s_keys[s_currKey] = action;
    AddRow(s_currKey);
    CtlEditSetText(Child(CHILD_CAPTURE), L"");
    // Forgetting the key disables Assign until another key is pressed.
    Update(KEY_NONE, true);
    Store();
}

void CKeyPage::Remove () {
    CtlListItem item = {};
    item.fieldMask = FIELD_VALUE;
    // The selected row's index is written straight into item, so the next message reads the value
    // of that same row.
    FrameSendMsg(Child(CHILD_BOUND), CTL_LIST_MSG_SELECTION, nullptr, &item.index);
    FrameSendMsg(Child(CHILD_BOUND), CTL_LIST_MSG_GET_ITEM, &item, nullptr);
    ASSERT(item.index != CTL_LIST_INDEX_NULL);
    ASSERT(item.value < ARRSIZE(s_keys));
    // An entry equal to its own index means unbound: removing key 50 stores 50 in entry 50.
    s_keys[item.value] = item.value;
    FrameSendMsg(Child(CHILD_BOUND), CTL_LIST_MSG_REMOVE_ROW, (void *)(uintptr_t)item.index, nullptr);
    FrameEnable(Child(CHILD_REMOVE), false);
    // The key just unbound may also be the one in the capture field, so its binding text and the
    // Assign button are worked out again.
    Update(s_currKey, true);
    Store();
}

// Places the child with its top at top; answers the bottom.
float Place (FrameId page, uint32_t code, float x, float top, float width, float height) {
    // Rectangles start at their lower edge: a top of 100 and a height of 20 give y 80, which is
    // returned as the top for the next child down.
    FrameSetRect(FrameGetChild(page, code), { x, top - height }, { width, height });
    return top - height;
}

// The width is fixed and the height left open, so wrapped text reports the height it needs at that
// width.
float Height (FrameId page, uint32_t code, float width) {
    FrameSizeF size = { 0, 0 };
    FrameMeasure(FrameGetChild(page, code), &size, { width, Ui::CLayout::UNBOUNDED });
    return size.h;
}

// Works from the top edge down to 0 in two columns that share one top under the header. The right
// column comes first because its width decides what is left for the actions. In each column the
// list is placed last and takes the remaining height.
void CKeyPage::Layout (float width, float height) {
    const float line = FrameGetTextHeight(m_frameId);
    const float half = line / 2;
    float top = Place(m_frameId, CHILD_HEADER, 0, height, width, Height(m_frameId, CHILD_HEADER, width)) - line;

    const uint32_t rightLabels[] = { CHILD_BOUND_TEXT, CHILD_KEY_TEXT, CHILD_BINDING };
    const float right = std::max(RIGHT_MIN_WIDTH, DlgOptWidest(m_frameId, ARRSIZE(rightLabels), rightLabels));
    // With a width of 600 and a right column of 162, x is 438, the buttons start at 454 and the
    // left column is 428 wide. The clamp keeps x from going negative on a narrow page.
    const float x = std::max(0.0f, width - right);
    float y = Place(m_frameId, CHILD_BOUND_TEXT, x, top, right, Height(m_frameId, CHILD_BOUND_TEXT, right));
    // The buttons one above the other, centred in the column.
    const float buttonX = x + (right - BUTTON_WIDTH) / 2;
    for (uint32_t code : { CHILD_UNDO, CHILD_DEFAULTS })
        y = Place(m_frameId, code, buttonX, y, BUTTON_WIDTH, Height(m_frameId, code, BUTTON_WIDTH));
    y -= half;
    for (uint32_t code : { CHILD_REMOVE, CHILD_ASSIGN })
        y = Place(m_frameId, code, buttonX, y, BUTTON_WIDTH, Height(m_frameId, code, BUTTON_WIDTH));
    y -= half;
    y = Place(m_frameId, CHILD_BINDING, x, y, right, BINDING_LINES * line) - half;
    const float fieldHeight = std::max(Height(m_frameId, CHILD_CAPTURE, right / 2), line);
    Place(m_frameId, CHILD_KEY_TEXT, x, y, right / 2, fieldHeight);
    y = Place(m_frameId, CHILD_CAPTURE, x + right / 2, y, right / 2, fieldHeight) - half;
    // y is now both the top of the list and the height left above 0; the clamp gives an empty list
    // when the other controls have used it up.
    Place(m_frameId, CHILD_BOUND, x, y, right, std::max(0.0f, y));

    const float left = std::max(0.0f, x - COLUMN_GAP);
    y = Place(m_frameId, CHILD_ACTION_TEXT, 0, top, left, Height(m_frameId, CHILD_ACTION_TEXT, left));
    y = Place(m_frameId, CHILD_DESCRIPTION, 0, y, left, DESCRIPTION_LINES * line);
    Place(m_frameId, CHILD_ACTIONS, 0, y, left, std::max(0.0f, y));
}

void CKeyPage::OnChild (const FrameNotifyMsg & notify) {
    switch (notify.childCode) {
        case CHILD_ACTIONS:
            if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED)
                OnActionSelected();
            else if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM) {
                // An action's name arrived: it takes its place in the order by name.
                const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
                // The nested message comes from the list item, whose child code is its action
                // number. The validity test skips an item whose frame is gone.
                if (item.notifyId == CTL_TEXTSEL_NOTIFY_DECODED && FrameIsValid(item.childId))
                    FrameSendMsg(ActionList(), CTL_FLIST_MSG_PLACE, (void *)(uintptr_t)item.childCode, nullptr);
            }
            break;
        case CHILD_BOUND:
            // The value is the selected row, or the null index when the selection is lost, and
            // Remove needs a row to work on.
            if (notify.notifyId == CTL_LIST_NOTIFY_SELECTION)
                FrameEnable(Child(CHILD_REMOVE), (uint32_t)notify.value1 != CTL_LIST_INDEX_NULL);
            break;
        case CHILD_CAPTURE:
            // A press only shows the key and its present binding; the map changes when Assign is
            // clicked.
            if (notify.notifyId == DLG_KEYCAPTURE_NOTIFY_KEY)
                Update((uint32_t)notify.value1, false);
            break;
        case CHILD_ASSIGN:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                Assign();
            break;
        case CHILD_REMOVE:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                Remove();
            break;
        case CHILD_DEFAULTS:
        case CHILD_UNDO:
            if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
                break;
            // The buttons differ only in the map they copy from. Many entries may change at once,
            // so the bound list is refilled, and Update then disables the button whose map is now
            // in use.
            MemCopy(s_keys, notify.childCode == CHILD_DEFAULTS ? ConstKeyGetDefaultMap() : s_undo, sizeof(s_keys));
            FillBound();
            Update(s_currKey, true);
            Store();
            break;
        default:
            break;
    }
}

} // namespace

uint32_t DlgKeyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CKeyPage>(hdr, data, result);
}
