// The storage menu: the deck builder's and the equipment pane's way to the template
// dialogs (templates.h).
#include "vd/ui/game/templates/templateslocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlflist.h"
#include "engine/frame/frameservice.h"
#include "vd/account/acctstore.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictlface.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"

namespace {

// Shows a drop-down of template actions and turns the chosen entry into a broadcast that carries
// the menu's template type and, for some actions, its agent. The menu object keeps that type and
// agent; a free function works out from them, from the open dialogs and from the map which entries
// are listed and which can be used. The list is filled when the drop-down opens. While it is open,
// it is emptied and filled again when the agent or type changes, or when a template dialog message
// touches this menu's type.
const uint32_t CHILD_MENU  = 0;
const uint32_t MENU_STYLES = 0x80;

// The entries' faces: a round back (raised, pressed) and an icon at rest and lit for
// each entry icon; a disabled entry dims its icon.
const uint32_t FILE_BACKGROUND   = 143040;      // 64 x 32: two 24 x 24 backs
const uint32_t FILE_ICONS        = 143041;      // 128 x 64: ten 24 x 24 icons, five a row
const Coord2u  ENTRY_DIMS        = { 24, 24 };
const float    ENTRY_SIDE        = 23;
const uint32_t BUTTON_ICON       = 0;           // the entries use 1 to 4

// The icon sheet holds two pictures for each entry icon, side by side: at rest on the even index,
// lit on the odd one. Entry icon 3 is therefore pictures 6 and 7.
class CEntryFace : public CUiCtlIconFace {
public:
    CEntryFace () : CUiCtlIconFace({ FILE_BACKGROUND, ENTRY_DIMS, { 64, 32 }, 2 },
                                   { FILE_ICONS, ENTRY_DIMS, { 128, 64 }, 2 * TEMPLATES_MENU_ICONS }, ENTRY_SIDE) {}
    uint32_t FrameImage (bool on, bool) const override { return on ? 1 : 0; }
    // An icon past the sheet is refused with false and leaves the output untouched. The second
    // output field asks for dimming, so it is the reverse of enabled.
    bool     IconImage (uint32_t icon, bool on, bool enabled, UiCtlFaceIcon * shown) const override {
        if (icon >= TEMPLATES_MENU_ICONS)
            return false;
        *shown = { 2 * icon + (on ? 1 : 0), !enabled };
        return true;
    }
};
// One object serves the button and the list entries alike, since both are created with
// TemplatesStorageMenuEntryProc. It holds no state per entry.
CEntryFace s_entryFace;

struct EntryRow {
    uint32_t id;
    TextId   text;
    uint32_t icon;
};
// In the order the menu lists them.
const EntryRow ENTRY_ROWS[TEMPLATES_MENU_ENTRIES] = {
    { TEMPLATES_MENU_LOAD,   54455, 1 },
    { TEMPLATES_MENU_SAVE,   54457, 2 },
    { TEMPLATES_MENU_MANAGE, 54456, 3 },
    { TEMPLATES_MENU_CODE,   59953, 4 },
};

// Each of these can change which dialogs are open, and so which entries are enabled. A message
// added here also needs a case in OnMsg and in TemplatesStorageMenuConcerns, which answers false
// for those it does not know.
const uint32_t SUBSCRIBED[] = {
    TEMPLATES_UI_MSG_CLOSE, TEMPLATES_UI_MSG_LOAD, TEMPLATES_UI_MSG_MANAGE, TEMPLATES_UI_MSG_SAVE, TEMPLATES_UI_MSG_CODE,
};

class CStorageMenu : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnChildNotify (void * data) override;
    void     OnMeasure (void * data) override;

private:
    FrameId  Menu () const { return FrameGetChild(m_frameId, CHILD_MENU); }
    void     Fill ();
    void     Rebuild ();
    void     Choose (uint32_t id);

    // Zero stands for no agent; the load and save entries are then left out.
    uint32_t m_agent = 0;
    // TEMPLATES_TYPE_NONE lies just past the real types, so "below NONE" is the test for having a
    // type.
    uint32_t m_type = TEMPLATES_TYPE_NONE;
};

void CStorageMenu::OnCreate (void *) {
    // The button's face is an entry's, with the menu's own icon (0).
    const uint32_t face[2] = { 0, BUTTON_ICON };
    // Both the parameter and the face are locals, so the pointers handed over here hold no longer
    // than this call.
    UiCtlDropMenuParam param = { TemplatesStorageMenuEntryProc, (void *)face };
    FrameCreate(m_frameId, MENU_STYLES, CHILD_MENU, UiCtlDropMenuProc, &param, nullptr);
    for (uint32_t msg : SUBSCRIBED)
        FrameSubscribeMsg(m_frameId, msg);
}

void CStorageMenu::OnChildNotify (void * data) {
    const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
    if (notify->childCode != CHILD_MENU)
        return;
    // The menu tells its closing with the same notification: only an open list is filled.
    if (notify->notifyId == UI_CTLMENU_NOTIFY_OPENED && FrameGetChild(notify->childId, UI_CTLMENU_CHILD_LIST))
        Fill();
    else if (notify->notifyId == UI_CTLMENU_NOTIFY_CHOSEN)
        Choose((uint32_t)notify->value1);
}

void CStorageMenu::OnMeasure (void * data) {
    FrameMsgMeasure * measure = (FrameMsgMeasure *)data;
    // With no menu child the answer is left as the caller set it.
    if (const FrameId menu = Menu())
        FrameMeasure(menu, measure->answer, { measure->width, measure->height });
}

void CStorageMenu::Fill () {
    const FrameId menu = Menu();
    // NONE is no type that could be loaded, so a menu without a type skips this.
    if (m_type < TEMPLATES_TYPE_NONE)
        AccountCliTemplateLoadType(m_type);
    bool shown[TEMPLATES_DIALOGS];
    for (uint32_t dialog = 0; dialog < TEMPLATES_DIALOGS; ++dialog) {
        // The answer starts at zero, so a dialog that nobody answers for counts as closed.
        uint32_t open = 0;
        FrameBroadcastMsg(TEMPLATES_UI_MSG_IS_OPEN, (void *)(uintptr_t)dialog, &open);
        shown[dialog] = open != 0;
    }
    TemplatesMenuEntry entries[TEMPLATES_MENU_ENTRIES];
    const unsigned count = TemplatesStorageMenuEntries(m_type, m_agent, shown,
        MissionCliGetMap() == MISSION_CLI_MAP_GAME, entries);
    for (unsigned i = 0; i < count; ++i) {
        // The entry copies its parameters when it is made.
        const uint32_t face[2] = { 0, entries[i].icon };       // {toggle flags, icon}
        UiCtlDropMenuItem item = { entries[i].id, { nullptr, TemplatesStorageMenuEntryProc, (void *)face,
                                                    TextFromId(entries[i].text) } };
        // An entry that can't be used now is still added, by another message, so the list shows it
        // disabled rather than dropping it.
        FrameSendMsg(menu, entries[i].enabled ? UI_CTLMENU_MSG_ADD : UI_CTLMENU_MSG_ADD_DISABLED, &item, nullptr);
    }
}

void CStorageMenu::Rebuild () {
    const FrameId menu = Menu();
    const FrameId list = menu ? FrameGetChild(menu, UI_CTLMENU_CHILD_LIST) : 0;
    // A closed menu has no list child. Nothing is lost by leaving here, because the next opening
    // runs Fill with the values of that moment.
    if (!list)
        return;
    // Fill just adds, so without this the old entries would stay and each would appear twice.
    FrameSendMsg(list, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    Fill();
}

// The requests below are locals passed by address. A receiver that needs one after the broadcast
// has to copy it.
void CStorageMenu::Choose (uint32_t id) {
    switch (id) {
        case TEMPLATES_MENU_CODE: {
            TemplatesCodeRequest request = { m_agent, m_type, L"", nullptr };
            FrameBroadcastMsg(TEMPLATES_UI_MSG_CODE, &request, nullptr);
            break;
        }
        case TEMPLATES_MENU_LOAD: {
            TemplatesOpenRequest request = { m_type, m_agent };
            FrameBroadcastMsg(TEMPLATES_UI_MSG_LOAD, &request, nullptr);
            break;
        }
        case TEMPLATES_MENU_MANAGE: {
            // The manage request carries the type but no agent, matching its entry, which is
            // listed without an agent too.
            TemplatesOpenRequest request = { m_type, 0 };
            FrameBroadcastMsg(TEMPLATES_UI_MSG_MANAGE, &request, nullptr);
            break;
        }
        case TEMPLATES_MENU_SAVE: {
            // No data: the save dialog reads the agent's own build.
            TemplatesSaveRequest request = { { m_type, m_agent }, {} };
            FrameBroadcastMsg(TEMPLATES_UI_MSG_SAVE, &request, nullptr);
            break;
        }
        default:
            ASSERT_SWITCH(id);
            break;
    }
}

uint32_t CStorageMenu::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // This number has a meaning for the agent and type messages alone; the dialog messages hand
    // the untouched data on to TemplatesStorageMenuConcerns.
    const uint32_t value = (uint32_t)(uintptr_t)data;
    switch (hdr.msgId) {
        case TEMPLATES_MENU_MSG_AGENT:
            // A repeated value is ignored, which spares an open list from being emptied and
            // refilled for nothing.
            if (value != m_agent) {
                m_agent = value;
                Rebuild();
            }
            return 0;
        case TEMPLATES_MENU_MSG_TYPE:
            ASSERT(value <= TEMPLATES_TYPE_NONE);
            if (value != m_type) {
                m_type = value;
                Rebuild();
            }
            return 0;
        case TEMPLATES_UI_MSG_CLOSE:
        case TEMPLATES_UI_MSG_LOAD:
        case TEMPLATES_UI_MSG_MANAGE:
        case TEMPLATES_UI_MSG_SAVE:
        case TEMPLATES_UI_MSG_CODE:
            if (TemplatesStorageMenuConcerns(m_type, hdr.msgId, data))
                Rebuild();
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

uint32_t TemplatesDialogOf (uint32_t kind, uint32_t type) {
    // The choices below treat whatever is not the skill type as equipment, so NONE has to be
    // stopped here. Callers test for a type first.
    ASSERT(type < TEMPLATES_TYPE_NONE);
    switch (kind) {
        case TEMPLATES_KIND_CODE: return type == TEMPLATES_TYPE_SKILL ? TEMPLATES_DIALOG_CODE_SKILL : TEMPLATES_DIALOG_CODE_EQUIP;
        case TEMPLATES_KIND_LOAD: return type == TEMPLATES_TYPE_SKILL ? TEMPLATES_DIALOG_LOAD_SKILL : TEMPLATES_DIALOG_LOAD_EQUIP;
        case TEMPLATES_KIND_SAVE: return type == TEMPLATES_TYPE_SKILL ? TEMPLATES_DIALOG_SAVE_SKILL : TEMPLATES_DIALOG_SAVE_EQUIP;
        default:
            ASSERT_SWITCH(kind);
            // This is the number of dialogs, so it is no valid index into an array of that size.
            return TEMPLATES_DIALOGS;
    }
}

// Walks the rows in menu order and writes those that apply without gaps, returning how many. A row
// adds at most one entry, so the array can't overflow. With no type just the manage entry results;
// with a type but no agent, manage and code.
unsigned TemplatesStorageMenuEntries (uint32_t type, uint32_t agent, const bool shown[TEMPLATES_DIALOGS], bool gameMap,
             TemplatesMenuEntry entries[TEMPLATES_MENU_ENTRIES]) {
    ASSERT(type <= TEMPLATES_TYPE_NONE);
    const bool typed = type < TEMPLATES_TYPE_NONE;
    unsigned count = 0;
    for (const EntryRow & row : ENTRY_ROWS) {
        bool enabled;
        switch (row.id) {
            case TEMPLATES_MENU_LOAD:
                // The continue leaves the switch and moves on to the next row, so the entry is
                // left out rather than disabled.
                if (!typed || !agent)
                    continue;
                // Loading is the one action the game map disables; saving and the rest look just
                // at their dialog.
                enabled = !shown[TemplatesDialogOf(TEMPLATES_KIND_LOAD, type)] && !gameMap;
                break;
            case TEMPLATES_MENU_SAVE:
                if (!typed || !agent)
                    continue;
                enabled = !shown[TemplatesDialogOf(TEMPLATES_KIND_SAVE, type)];
                break;
            case TEMPLATES_MENU_MANAGE:
                enabled = !shown[TEMPLATES_DIALOG_MANAGE];
                break;
            // The code row lands here. It needs a type to pick its dialog, but no agent.
            default:
                if (!typed)
                    continue;
                enabled = !shown[TemplatesDialogOf(TEMPLATES_KIND_CODE, type)];
                break;
        }
        entries[count++] = { row.id, row.text, row.icon, enabled };
    }
    return count;
}

// The meaning of data depends on the message: a dialog number for the close message, a pointer to
// a request for load, save and code.
bool TemplatesStorageMenuConcerns (uint32_t menuType, uint32_t msgId, const void * data) {
    switch (msgId) {
        case TEMPLATES_UI_MSG_CLOSE: {
            const uint32_t dialog = (uint32_t)(uintptr_t)data;
            if (dialog == TEMPLATES_DIALOG_MANAGE)
                return true;
            // TemplatesDialogOf asserts on a missing type, so this has to come before the
            // comparisons.
            if (menuType >= TEMPLATES_TYPE_NONE)
                return false;
            return dialog == TemplatesDialogOf(TEMPLATES_KIND_CODE, menuType)
                || dialog == TemplatesDialogOf(TEMPLATES_KIND_LOAD, menuType)
                || dialog == TemplatesDialogOf(TEMPLATES_KIND_SAVE, menuType);
        }
        case TEMPLATES_UI_MSG_LOAD:
        case TEMPLATES_UI_MSG_SAVE:
            // A save request is read here as an open request. That works because it begins with
            // the same type and agent pair, which must stay its first member.
            return data && ((const TemplatesOpenRequest *)data)->type == menuType;
        case TEMPLATES_UI_MSG_CODE:
            return data && ((const TemplatesCodeRequest *)data)->type == menuType;
        case TEMPLATES_UI_MSG_MANAGE:
            // The manage entry is listed for every type, so its dialog concerns each menu.
            return true;
        default:
            return false;
    }
}

uint32_t TemplatesStorageMenuProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStorageMenu>(hdr, data, result);
}

uint32_t TemplatesStorageMenuEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return s_entryFace.Proc(hdr, data, result);
}
