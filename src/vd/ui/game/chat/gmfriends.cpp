// The friends window (see gmchat.h): the player's own status, five groups of friend
// records with their add lines and action menus, and the rename dialog. Every change
// goes to the friend client; the window follows the client's UI messages.
#include "vd/ui/game/chat/gmchat.h"
#include "base/rtl/err.h"
#include <cstring>
#include <initializer_list>
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "net/const/const.h"
#include "net/gamelib/gamelib.h"
#include "vd/char/charcli.h"
#include "vd/comm/commcli.h"
#include "vd/const/constmission.h"
#include "vd/friend/friendcli.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmcharaction.h"
#include "vd/ui/game/chat/gmchatlocal.h"
#include "vd/ui/uireauth.h"

namespace {

const TextId TEXT_EMPTY          = 1;
const TextId TEXT_LITERAL        = 8;
const TextId TEXT_NAME_AND_CHAR  = 489;
const TextId TEXT_STATUS_LABEL   = 490;
const TextId TEXT_AWAY           = 495;
const TextId TEXT_BUSY           = 496;
const TextId TEXT_NAME_SUFFIX    = 2067;
const TextId TEXT_CHECK_FAILED   = 715;
const TextId TEXT_FILTERED       = 1275;

// At most one of these two children exists at a time; GmFriendsProc destroys the one before it
// creates the other.
const uint32_t CHILD_LIST        = 0;
const uint32_t CHILD_REAUTH      = 1;
// The list's view, a group's inner list, and the status row's name, label and drop list.
const uint32_t LIST_CHILD_VIEW   = 0;
const uint32_t GROUP_CHILD_INNER = 0;
const uint32_t STATUS_CHILD_NAME = 0;
const uint32_t STATUS_CHILD_LABEL = 1;
const uint32_t STATUS_CHILD_LIST = 2;
const uint32_t LIST_STYLES       = 0x80;
const uint32_t VIEW_STYLES       = 0x20080;
// The status bar and the groups are items of the same frame list. The groups take ids 2 to 6, so a
// group's index is its item id minus ITEM_FIRST_GROUP.
const uint32_t ITEM_STATUS       = 1;
const uint32_t ITEM_FIRST_GROUP  = 2;
const unsigned GROUPS            = 5;
// One past the last index. It must be tested for before s_groups is indexed.
const uint32_t GROUP_NONE        = GROUPS;

const uint32_t GROUP_ITEM_ADD       = 1;
const uint32_t GROUP_ITEM_ADD2      = 2;
const uint32_t GROUP_ITEM_ENTRIES   = 3;
const uint32_t GROUP_ITEM_HEADER    = 4;
const uint32_t GROUP_INNER_STYLES   = 0x300;
const uint32_t ADD_LINE_STYLES      = 0x92E000;
const uint32_t GROUP_FLAG_WHISPER   = 0x01;
// The part of a group's flags that goes to the action button. For the first group 0x6D & 0x3F is
// 0x2D, which leaves out GROUP_FLAG_ADD.
const uint32_t GROUP_ACTIONS        = 0x3F;
const uint32_t GROUP_FLAG_ADD       = 0x40;
const uint32_t GROUP_FLAG_ADD2      = 0x80;
// Compared with the count of the whole friend category, so online and offline friends share this
// limit.
const unsigned ADD_LIMIT            = 100;
const unsigned ADD2_LIMIT           = 20;

const uint32_t GROUP_MSG_ADD        = 70;   // data: const FriendRecord *
// For this message and the next two the data pointer is the value itself, not an address. Null
// means off or keep, anything else means on or clear.
const uint32_t GROUP_MSG_ENABLE     = 71;   // value
const uint32_t GROUP_MSG_REMOVE     = 72;   // value: friend id
const uint32_t GROUP_MSG_RESET      = 73;   // value: clear
// The same number as GROUP_MSG_ADD. They do not clash because one is sent to entries and the other
// to groups.
const uint32_t ENTRY_MSG_NAME       = 70;   // result: const wchar_t *

const uint32_t ENTRY_CHILD_ACTION   = 0;
const uint32_t ENTRY_CHILD_NAME     = 1;
const uint32_t ENTRY_CHILD_STATUS   = 2;
const uint32_t NAME_STYLES          = 0xA0000;
const uint32_t NAME_STYLES_PLAIN    = 0xA0002;
const uint32_t COLOR_HOVER          = 0xFFFFF5DF;
const uint32_t COLOR_SELECTED       = 0xFFFFEAB8;
const uint32_t COLOR_OFFLINE        = 0xFFA0A0A0;
const uint32_t COLOR_NORMAL         = 0xFFF0F0F0;
const uint32_t DRAW_FLAGS           = 16;

// What sets one group apart from another: its title, which actions and add lines it offers, and
// the friend category that a typed name is given.
struct GroupDef {
    uint32_t title;
    uint32_t flags;
    uint32_t category;
    uint32_t addHint;
};
// The index is the group number used by GroupOf, by the bits of s_expandedGroups and by the item
// ids. The first group has the 0x40 add line and the third the 0x80 one; the other three have none
// and appear only while they hold entries.
const GroupDef s_groups[GROUPS] = {
    { 486,   0x6D, 1, 497 },       // category 1, online
    { 487,   0x2C, 1, 0 },         // category 1, offline
    { 488,   0xB2, 2, 498 },
    { 59771, 0x0B, 3, 0 },
    { 59772, 0x0B, 4, 0 },
};
// Maps a row of the status drop list to a status: row 0 is status 3, row 1 is status 0. Choosing a
// row reads the table forwards, and showing the current status searches it for the row.
// s_statusText uses the same row order.
const uint32_t s_statusOf[FRIEND_STATUSES] = { 3, 0, 2, 1 };
const uint32_t s_statusText[FRIEND_STATUSES] = { 494, 491, 492, 493 };

// Expanded groups, one bit per group index: kept while the program runs.
uint32_t s_expandedGroups = 0x1F;
unsigned s_instanceCount;

// The value FRIEND_STATUSES, one past the real statuses, counts as offline as well.
bool IsOnline (uint32_t status) {
    return status != FRIEND_STATUS_OFFLINE && status != FRIEND_STATUSES;
}

// Chooses the group from the category, and for friends also from the status. One friend therefore
// moves between groups 0 and 1 without a change of category. An unknown category gives GROUP_NONE,
// and the record is not shown.
uint32_t GroupOf (const FriendRecord & record) {
    switch (record.category) {
        case FRIEND_CATEGORY_FRIEND:  return IsOnline(record.status) ? 0 : 1;
        case FRIEND_CATEGORY_IGNORED: return 2;
        case FRIEND_CATEGORY_LOCAL:   return 3;
        case FRIEND_CATEGORY_TRADE:   return 4;
        default:                      return GROUP_NONE;
    }
}

// The groups are not children of the list frame. They sit in the page of its view, so item lookups
// have to start from this frame.
FrameId ListPage (FrameId list) {
    return CtlViewGetPage(FrameGetChild(list, LIST_CHILD_VIEW));
}

// The answer starts as 0, so a list that writes none reads as having no such item. Callers rely on
// this to test whether a group has a certain add line.
FrameId ItemFrame (FrameId flist, uint32_t itemId) {
    FrameId item = 0;
    FrameSendMsg(flist, CTL_FLIST_MSG_ITEM_FRAME, (void *)(uintptr_t)itemId, &item);
    return item;
}

// The new frame's procedure receives param during FRAME_MSG_CREATE, with data pointing at it. That
// is why the create handlers here dereference data once to get the record or the group index.
FrameId AddItem (FrameId flist, uint32_t styles, uint32_t itemId, FrameProc proc, void * param) {
    CtlFrameListAddMsg add = { styles, itemId, proc, param };
    FrameId item = 0;
    FrameSendMsg(flist, CTL_FLIST_MSG_ADD, &add, &item);
    return item;
}

// Gives an empty string when the frame does not answer, so the sort always has two strings to
// compare.
const wchar_t * EntryName (FrameId entry) {
    const wchar_t * name = nullptr;
    FrameSendMsg(entry, ENTRY_MSG_NAME, nullptr, &name);
    return name ? name : L"";
}

// Friend names ascending, ASCII case ignored.
bool GmFriendsSortByName (FrameId a, FrameId b) {
    return StrCmpI(EntryName(a), EntryName(b)) > 0;
}

void Notify (FrameId frame, uint32_t notifyId, uintptr_t value) {
    FrameNotifyParent(frame, notifyId, value, 0);
}

} // namespace

//===========================================================================
// An entry: the action button, the name and the status.
//===========================================================================
namespace {

// One line for a friend. It takes what it needs from the record at creation and keeps its own copy
// of the name, not the record pointer. It reports clicks and chosen actions upwards and leaves
// acting on them to the group. A changed friend gets a new entry; this one has no update message.
struct GmFriendsEntry : public UiCtlInstance {
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    // Also read after creation: the group's flags decide whether a click on the line starts a
    // whisper.
    uint32_t        group = 0;
    // The color to go back to when the mouse leaves the line.
    uint32_t        nameColor = 0;
    // Handed out by address through ENTRY_MSG_NAME, so the pointer is good only as long as the
    // entry exists.
    wchar_t         friendName[NET_NAME_CHARS] = {};
};

void EntryCreate (GmFriendsEntry * entry, const FriendRecord & record) {
    const uint32_t group = GroupOf(record);
    // Keeps the index inside s_groups when the category is unknown. AddFriend has already dropped
    // such records.
    entry->group = group < GROUPS ? group : 0;
    StrCopy(entry->friendName, record.friendName, NET_NAME_CHARS);
    const GroupDef & def = s_groups[entry->group];
    entry->nameColor = entry->group == 0 ? COLOR_SELECTED : entry->group == 1 ? COLOR_OFFLINE : COLOR_NORMAL;

    TArray<wchar_t> name;
    // Groups 0, 3 and 4 may show the character name and the map. Offline friends and the third
    // group show the friend name alone.
    const bool full = entry->group == 0 || entry->group == 3 || entry->group == 4;
    // The character name is added only when it is set and differs from the friend name, so a
    // friend whose two names are equal is not listed with the name twice.
    if (full && record.characterName[0] && StrCmp(record.characterName, record.friendName))
        TextEncodeToBufferV(&name, TEXT_NAME_AND_CHAR, TEXT_PARAM_STR_FIRST, record.friendName,
            TEXT_PARAM_STR_FIRST + 1, record.characterName, 0);
    else
        TextEncodeToBufferV(&name, TEXT_LITERAL, TEXT_PARAM_STR_FIRST, record.friendName, 0);
    // Zero stands for no known map. The range test against MISSIONS comes before the map id is
    // used to fetch the mission data.
    const uint32_t mapId = record.hasPresence ? record.presence.value : 0;
    if (full && mapId && mapId < MISSIONS)
        TextAppendEncode(&name, TEXT_NAME_SUFFIX, TEXT_PARAM_STR_FIRST, L"", TEXT_PARAM_CODED_FIRST + 1,
            TextFromId(ConstMissionGetClientData(mapId).nameText), 0);

    // The button is given the character name, not the friend name. The structure lives on this
    // stack frame and is passed by address for the creation call.
    const GmCharActionParam action = { def.flags & GROUP_ACTIONS, record.characterName };
    const FrameId actionButton = FrameCreate(entry->m_frameId, 0, ENTRY_CHILD_ACTION, GmCharActionProc, (void *)&action,
        nullptr);
    ASSERT(actionButton);
    const CtlTextCreateParam nameParam = { name.Ptr() };
    const FrameId nameText = FrameCreate(entry->m_frameId, (def.flags & GROUP_FLAG_WHISPER) ? NAME_STYLES : NAME_STYLES_PLAIN,
        ENTRY_CHILD_NAME, CtlTextProc, (void *)&nameParam, nullptr);
    ASSERT(nameText);
    // The color message takes the address of the color, while the draw flags travel in the pointer
    // itself. The two forms must not be mixed up.
    FrameSendMsg(nameText, CTLTEXT_MSG_COLOR, &entry->nameColor, nullptr);
    FrameSendMsg(nameText, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)DRAW_FLAGS, nullptr);
    // Only statuses 2 and 3 get a text. For any other status no child is created, and the layout
    // must cope with its absence.
    const TextId statusText = record.status == 2 ? TEXT_BUSY : record.status == 3 ? TEXT_AWAY : 0;
    if (statusText) {
        const CtlTextCreateParam statusParam = { TextFromId(statusText) };
        const FrameId status = FrameCreate(entry->m_frameId, NAME_STYLES, ENTRY_CHILD_STATUS, CtlTextProc,
            (void *)&statusParam, nullptr);
        FrameSendMsg(status, CTLTEXT_MSG_COLOR, (void *)&COLOR_NORMAL, nullptr);
    }
}

} // namespace

uint32_t GmFriendsEntry::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const FriendRecord * record = data ? *(const FriendRecord * const *)data : nullptr;
            ASSERT(record && "msg.createParam");
            EntryCreate(this, *record);
            return 0;
        }
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = { 0, 1, 0, 1 };
            return 0;
        case FRAME_MSG_BUTTON_DOWN: {
            const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
            // A press of button 0 with flag 1 on the line reports action 0, the same value that
            // GmFriendsGroup::OnAction takes as a whisper. Groups without the whisper flag ignore
            // it.
            if (mouse && mouse->button == 0 && mouse->flag == 1 && (s_groups[group].flags & GROUP_FLAG_WHISPER))
                Notify(hdr.frameId, FRAME_NOTIFY_EX, 0);
            return 0;
        }
        case FRAME_MSG_MOUSE_OVER: {
            const FrameId nameText = FrameGetChild(hdr.frameId, ENTRY_CHILD_NAME);
            // A disabled name keeps its color. Otherwise data tells whether the mouse came or
            // went, and going restores nameColor.
            if (nameText && FrameIsEnabled(nameText)) {
                const uint32_t color = data ? COLOR_HOVER : nameColor;
                FrameSendMsg(nameText, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
            }
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // The chosen action is passed on unchanged as the notification's value. The friend id
            // need not be sent, because the entry's item id in the list already is that id.
            if (notify.childCode == ENTRY_CHILD_ACTION && notify.notifyId == GM_CHAR_ACTION_NOTIFY_CHOSE)
                Notify(hdr.frameId, FRAME_NOTIFY_EX, notify.value1);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            // Stays zero wide when there is no status text, so the name then takes that space as
            // well.
            FrameSizeF button = { 0, 0 }, status = { 0, 0 };
            const FrameId actionButton = FrameGetChild(hdr.frameId, ENTRY_CHILD_ACTION);
            const FrameId statusText = FrameGetChild(hdr.frameId, ENTRY_CHILD_STATUS);
            FrameMeasure(actionButton, &button, { layout.width, layout.height });
            if (statusText)
                FrameMeasure(statusText, &status, { layout.width, layout.height });
            FrameSetRect(actionButton, { 0, 0 }, { button.w, layout.height });
            if (statusText)
                FrameSetRect(statusText, { layout.width - status.w, 0 }, { status.w, layout.height });
            const float nameWidth = layout.width - button.w - status.w;
            FrameSetRect(FrameGetChild(hdr.frameId, ENTRY_CHILD_NAME), { button.w, 0 },
                { nameWidth > 1 ? nameWidth : 1, layout.height });
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            FrameSizeF button = { 0, 0 };
            // The action button sets the height of the line; the width is whatever was offered.
            FrameMeasure(FrameGetChild(hdr.frameId, ENTRY_CHILD_ACTION), &button, { measure.width, measure.height });
            *measure.answer = { measure.width, button.h };
            return 0;
        }
        case ENTRY_MSG_NAME:
            if (result)
                *(const wchar_t **)result = friendName;
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

uint32_t GmFriendsEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<GmFriendsEntry>(hdr, data, result);
}

//===========================================================================
// A group: its header, add lines and entries.
//===========================================================================
namespace {

// One group of the list. Its inner frame list holds the header, up to two add lines and a second
// frame list with the entries. Requests come down as GROUP_MSG messages. Clicks come up as nested
// notifications: entry actions are carried out here through the friend client, and typed names are
// passed on to the list.
struct GmFriendsGroup : public UiCtlInstance {
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    // Set in FRAME_MSG_CREATE before Create runs. Def and the expanded bit depend on it.
    uint32_t index = 0;

    FrameId Inner () const { return FrameGetChild(m_frameId, GROUP_CHILD_INNER); }
    FrameId Item (uint32_t itemId) const { return ItemFrame(Inner(), itemId); }
    const GroupDef & Def () const { return s_groups[index]; }

    // Shows or hides the rows under the header. A row needs both an open group and its own enabled
    // state, so an add line disabled at its limit disappears too. Run it after any change to
    // either.
    void UpdateItems () {
        const bool expanded = (s_expandedGroups >> index) & 1;
        for (uint32_t itemId : { GROUP_ITEM_ADD, GROUP_ITEM_ADD2, GROUP_ITEM_ENTRIES })
            if (const FrameId item = Item(itemId))
                CtlFrameListShowItem(Inner(), itemId, expanded && FrameIsEnabled(item));
    }
    // Hides the whole group when it has no entries and no enabled add line. A group with an
    // enabled add line stays visible while empty, since the player needs it to add the first name.
    void UpdateShown () {
        // Starts as empty, so a list that does not answer counts as having no entries.
        uint32_t empty = 1;
        FrameSendMsg(Item(GROUP_ITEM_ENTRIES), CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
        bool addEnabled = false;
        for (uint32_t itemId : { GROUP_ITEM_ADD, GROUP_ITEM_ADD2 })
            if (const FrameId item = Item(itemId))
                addEnabled = addEnabled || FrameIsEnabled(item);
        FrameShow(m_frameId, !empty || addEnabled);
    }
    // Makes the add lines usable again after the client has answered. With clear the typed text
    // goes as well; after an error it is kept so that the player can correct it.
    void Reset (bool clear) {
        for (uint32_t itemId : { GROUP_ITEM_ADD, GROUP_ITEM_ADD2 }) {
            const FrameId line = Item(itemId);
            if (!line)
                continue;
            FrameEnable(line, true);
            if (clear) {
                // Only a line that holds the focus gives it up, so the focus elsewhere is not
                // disturbed.
                if (FrameIsFocused(line))
                    FrameSetFocus(0);
                CtlEditSetText(line, L"");
            }
        }
        // Both read the enabled state that was just set, so they have to follow the loop.
        UpdateItems();
        UpdateShown();
    }
    // Carries out an action on one friend. The entries are not touched here: the client's message
    // about the change brings the list up to date later. The friend must still be known to the
    // client.
    void OnAction (uint32_t friendId, uint32_t action) {
        const FriendRecord * data = FriendGet(friendId);
        ASSERT(data);
        switch (action) {
            case 0:
                // The whisper goes by broadcast to whoever handles the message, and it carries the
                // character name, not the friend name.
                FrameBroadcastMsg(GMCHAT_UI_MSG_WHISPER, (void *)data->characterName, nullptr);
                break;
            case 1: FriendSetCategory(friendId, FRIEND_CATEGORY_FRIEND); break;
            case 2: FriendRemove(friendId); break;
            // Actions 2 and 4 do the same thing, as do the two removal choices a menu may offer
            // under different numbers.
            case 3: FriendSetCategory(friendId, FRIEND_CATEGORY_IGNORED); break;
            case 4: FriendRemove(friendId); break;
            case 5: {
                // Created without a parent, so the dialog does not go away with this group. It
                // copies the id and the name from the record while it is created and does not hold
                // on to the pointer.
                const FrameId dialog = FrameCreate(0, 0x30, 0, GmFriendsRenameProc, (void *)data, L"FriendsRename");
                FrameAddClass(dialog, UiCtlDlgProc, UI_CTLDLG_CLOSE);
                break;
            }
            default:
                LogMsg(2, "Friends: action %u dropped", action);
                break;
        }
    }
    // Enter sends the name, Escape discards it, and Tab leaves the line with its text kept.
    void OnAddLine (FrameId line, uint32_t notifyId) {
        switch (notifyId) {
            case CTL_EDIT_NOTIFY_ENTER: {
                wchar_t name[NET_NAME_CHARS];
                CtlEditGetText(line, NET_NAME_CHARS, name);
                // An empty line is not sent, and the line stays enabled.
                if (!name[0])
                    break;
                // Normalized before it is sent, so the lookup by name and the add both work with
                // the normalized form.
                GameNameNormalize(name);
                // The name lies in this function's own buffer. Whoever handles the notification
                // has to use or copy it before the call returns.
                Notify(m_frameId, FRAME_NOTIFY_EX, (uintptr_t)name);
                // Blocks a second request while the first is on its way. Reset enables the line
                // again when the client reports a result. The row stays visible meanwhile, since
                // UpdateItems is not run here.
                FrameEnable(line, false);
                FrameInvalidateContent(line);
                break;
            }
            case CTL_EDIT_NOTIFY_ESCAPE:
                CtlEditSetText(line, L"");
                FrameSetFocus(0);
                break;
            case CTL_EDIT_NOTIFY_TAB:
                FrameSetFocus(0);
                break;
            default:
                break;
        }
    }
    // A notification arrives wrapped once for each list it passed through. The inner list wraps
    // the item's message, and for an entry the entries list adds another layer, so value1 is
    // followed as a pointer at each step and checked for null first.
    void ChildNotify (const FrameNotifyMsg & notify) {
        if (notify.childCode != 0 || notify.notifyId != CTL_FLIST_NOTIFY_ITEM || !notify.value1)
            return;
        const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
        switch (item.childCode) {
            case GROUP_ITEM_ENTRIES:
                if (item.notifyId == CTL_FLIST_NOTIFY_ITEM && item.value1) {
                    const FrameNotifyMsg & entry = *(const FrameNotifyMsg *)item.value1;
                    // The entry's child code is the friend id it was added under, and value1 is
                    // the action number.
                    if (entry.notifyId == FRAME_NOTIFY_EX)
                        OnAction(entry.childCode, (uint32_t)entry.value1);
                }
                break;
            case GROUP_ITEM_HEADER:
                if (item.notifyId == UI_CTLGROUP_NOTIFY_OPEN) {
                    // The open state is kept as a bit outside the frame. For group 2 the mask is 1
                    // << 2 = 4, so closing it turns 0x1F into 0x1B, and a group created later
                    // starts from that state.
                    if (item.value1)
                        s_expandedGroups |= 1u << index;
                    else
                        s_expandedGroups &= ~(1u << index);
                    UpdateItems();
                }
                break;
            case GROUP_ITEM_ADD:
            case GROUP_ITEM_ADD2:
                // The child code only says which kind of row it is; the frame of the edit line
                // itself is in childId.
                OnAddLine(item.childId, item.notifyId);
                break;
            default:
                break;
        }
    }
    // Builds the rows once. Groups without an add flag get no such row at all, which is why the
    // other methods test each Item for 0.
    void Create () {
        const FrameId inner = FrameCreate(m_frameId, GROUP_INNER_STYLES, GROUP_CHILD_INNER, CtlFrameListProc, nullptr,
            nullptr);
        const CodedString * title = TextFromId(Def().title);
        const FrameId header = AddItem(inner, 0, GROUP_ITEM_HEADER, UiCtlGroupHeaderProc, (void *)&title);
        // The header does not know the saved state, so it is told, to match the rows that
        // UpdateItems is about to show or hide.
        FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, (void *)(uintptr_t)((s_expandedGroups >> index) & 1), nullptr);
        if (Def().flags & GROUP_FLAG_ADD) {
            const FrameId line = AddItem(inner, ADD_LINE_STYLES, GROUP_ITEM_ADD, UiCtlEditBoxProc, nullptr);
            FrameSendMsg(line, CTL_EDIT_MSG_SET_PLACEHOLDER, (void *)TextFromId(497), nullptr);
            FrameSendMsg(line, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)NET_NAME_CHARS, nullptr);
        }
        if (Def().flags & GROUP_FLAG_ADD2) {
            const FrameId line = AddItem(inner, ADD_LINE_STYLES, GROUP_ITEM_ADD2, UiCtlEditBoxProc, nullptr);
            FrameSendMsg(line, CTL_EDIT_MSG_SET_PLACEHOLDER, (void *)TextFromId(498), nullptr);
            FrameSendMsg(line, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)NET_NAME_CHARS, nullptr);
        }
        // The entries have their own list so that they can be sorted and tested for emptiness
        // apart from the header and the add lines.
        const FrameId entries = AddItem(inner, 0, GROUP_ITEM_ENTRIES, CtlFrameListProc, nullptr);
        CtlFrameListSetSortFunc(entries, GmFriendsSortByName);
        UpdateItems();
        UpdateShown();
    }
};

} // namespace

uint32_t GmFriendsGroup::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // Missing data turns into GROUPS, which the assertion below rejects before the index
            // is used.
            index = data ? (uint32_t)*(const uintptr_t *)data : GROUPS;
            ASSERT(index < GROUPS);
            Create();
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            if (data)
                ChildNotify(*(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            FrameSetRect(FrameGetChild(hdr.frameId, GROUP_CHILD_INNER), { 0, 0 }, { layout.width, layout.height });
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            FrameMeasure(FrameGetChild(hdr.frameId, GROUP_CHILD_INNER), measure.answer,
                { measure.width, measure.height });
            return 0;
        }
        case GROUP_MSG_ADD:
            if (data) {
                // The friend id becomes the item id. Removal finds the entry by it, and OnAction
                // receives it as the child code.
                AddItem(Item(GROUP_ITEM_ENTRIES), 0, ((const FriendRecord *)data)->friendId, GmFriendsEntryProc,
                    data);
                // The first entry may make a hidden group visible.
                UpdateShown();
            }
            return 0;
        case GROUP_MSG_ENABLE:
            for (uint32_t itemId : { GROUP_ITEM_ADD, GROUP_ITEM_ADD2 })
                if (const FrameId line = Item(itemId))
                    FrameEnable(line, data != nullptr);
            // Enabling alone does not change what is shown: the rows and the group itself both
            // depend on it.
            UpdateItems();
            UpdateShown();
            return 0;
        case GROUP_MSG_REMOVE: {
            const FrameId entries = Item(GROUP_ITEM_ENTRIES);
            // The list sends removals to all five groups, so most of them do not have this friend.
            // The lookup keeps the remove message from going to a list without the item.
            if (ItemFrame(entries, (uint32_t)(uintptr_t)data))
                FrameSendMsg(entries, CTL_FLIST_MSG_REMOVE, data, nullptr);
            // Taking out the last entry may hide the group.
            UpdateShown();
            return 0;
        }
        case GROUP_MSG_RESET:
            Reset(data != nullptr);
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

uint32_t GmFriendsGroupProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<GmFriendsGroup>(hdr, data, result);
}

//===========================================================================
// The status bar: the player's name and own status.
//===========================================================================
uint32_t GmFriendsStatusProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            FrameSetName(hdr.frameId, L"FriendsListStatus");
            const wchar_t * own = CharCliAgentGetName(CharCliAgentGetControlled());
            // The name is used only when it exists and is valid coded text. Otherwise the field is
            // created with the TEXT_EMPTY text.
            const CtlTextCreateParam name = { own && TextValidateCoded(own) ? own : TextFromId(TEXT_EMPTY) };
            const FrameId nameText = FrameCreate(hdr.frameId, NAME_STYLES, STATUS_CHILD_NAME, CtlTextProc, (void *)&name,
                L"CharName");
            FrameSendMsg(nameText, CTLTEXT_MSG_COLOR, (void *)&COLOR_SELECTED, nullptr);
            FrameSendMsg(nameText, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)DRAW_FLAGS, nullptr);
            const CtlTextCreateParam label = { TextFromId(TEXT_STATUS_LABEL) };
            FrameCreate(hdr.frameId, 0, STATUS_CHILD_LABEL, CtlTextProc, (void *)&label, L"StatusLabel");
            const FrameId list = FrameCreate(hdr.frameId, 0, STATUS_CHILD_LIST, UiCtlDropListProc, nullptr,
                L"StatusList");
            // Filled in table order, so the row numbers match s_statusOf, both for the selection
            // below and for the choice handler.
            for (uint32_t i = 0; i < FRIEND_STATUSES; ++i) {
                const CtlDropListItemMsg item = { TextFromId(s_statusText[i]), s_statusOf[i] };
                FrameSendMsg(list, CTL_DROPLIST_MSG_ADD_ITEM, (void *)&item, nullptr);
            }
            // Selects the row that stands for the current status; status 0, for instance, is found
            // in row 1. A status outside the range selects nothing.
            const uint32_t own_status = FriendGetStatus();
            for (uint32_t i = 0; i < FRIEND_STATUSES; ++i)
                if (own_status < FRIEND_STATUSES && s_statusOf[i] == own_status)
                    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)i, nullptr);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // The value is a row number and is checked against the table size before it is
            // translated into a status.
            if (notify.childCode == STATUS_CHILD_LIST && notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN
                && notify.value1 < FRIEND_STATUSES)
                FriendSetStatus(s_statusOf[notify.value1]);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            const float third = layout.width / 3;
            // The three child codes are consecutive from 0, so the code serves as the column
            // number too: at a width of 300 the drop list starts at 200.
            for (uint32_t i = STATUS_CHILD_NAME; i <= STATUS_CHILD_LIST; ++i)
                FrameSetRect(FrameGetChild(hdr.frameId, i), { third * i, 0 }, { third, layout.height });
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            FrameSizeF list = { 0, 0 };
            // The drop list decides the height, measured at the third of the width that the layout
            // will give it. The result is at least 20.
            FrameMeasure(FrameGetChild(hdr.frameId, STATUS_CHILD_LIST), &list, { measure.width / 3, 0 });
            *measure.answer = { measure.width, list.h > 20 ? list.h : 20 };
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The list: the status bar and the five groups.
//===========================================================================
namespace {

// Finds a group by its index. The view and its page have to exist already, so this works only
// after the first steps of the list's creation.
FrameId GroupFrame (FrameId list, uint32_t group) {
    const FrameId containerFrame = ListPage(list);
    ASSERT(containerFrame);
    return ItemFrame(containerFrame, ITEM_FIRST_GROUP + group);
}

// Passes the record to its group, which builds an entry from it. It does not look for an existing
// entry, so a changed friend must be removed first.
void AddFriend (FrameId list, const FriendRecord & record) {
    const uint32_t group = GroupOf(record);
    if (group == GROUP_NONE)
        return;
    const FrameId groupFrame = GroupFrame(list, group);
    ASSERT(groupFrame);
    FrameSendMsg(groupFrame, GROUP_MSG_ADD, (void *)&record, nullptr);
}

// Enables an add line while its category has room: with 99 friends the line is usable, with 100 it
// is off. The group then hides or shows the line and itself to match.
void UpdateAddLimits (FrameId list) {
    for (uint32_t group = 0; group < GROUPS; ++group) {
        if (s_groups[group].flags & GROUP_FLAG_ADD)
            FrameSendMsg(GroupFrame(list, group), GROUP_MSG_ENABLE,
                (void *)(uintptr_t)(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND) < ADD_LIMIT), nullptr);
        if (s_groups[group].flags & GROUP_FLAG_ADD2)
            FrameSendMsg(GroupFrame(list, group), GROUP_MSG_ENABLE,
                (void *)(uintptr_t)(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED) < ADD2_LIMIT), nullptr);
    }
}

// Resetting enables the add lines; the limits come after it, so that a line stays
// disabled at its limit (the server would refuse one more).
void ResetAddLines (FrameId list, bool clear) {
    // Groups without an add line are skipped, since they have nothing to reset.
    for (uint32_t group = 0; group < GROUPS; ++group)
        if (s_groups[group].flags & (GROUP_FLAG_ADD | GROUP_FLAG_ADD2))
            FrameSendMsg(GroupFrame(list, group), GROUP_MSG_RESET, (void *)(uintptr_t)clear, nullptr);
}

// Asks all groups, because the group an entry stands in cannot be worked out from the friend's new
// state.
void RemoveEverywhere (FrameId list, uint32_t friendId) {
    for (uint32_t group = 0; group < GROUPS; ++group)
        FrameSendMsg(GroupFrame(list, group), GROUP_MSG_REMOVE, (void *)(uintptr_t)friendId, nullptr);
}

// A name typed into a group's add line: moved when the friend list has it, else added.
void AddTyped (uint32_t itemId, const wchar_t name[]) {
    if (!name || !name[0])
        return;
    // Both friend groups map to the friend category; whether the entry lands under online or
    // offline is decided later from its status. For the other groups the table gives the category:
    // item 4 is group 2, category 2.
    const uint32_t category = itemId <= ITEM_FIRST_GROUP + 1 ? FRIEND_CATEGORY_FRIEND
                                                             : s_groups[itemId - ITEM_FIRST_GROUP].category;
    // Typing a known name moves that friend instead of adding a second record, for example from
    // one category to another.
    if (const FriendRecord * existing = FriendFindByName(name))
        FriendSetCategory(existing->friendId, category);
    else
        FriendAdd(name, name, category);
}

} // namespace

// Owns the groups and connects them to the friend client. Existing records are added once at
// creation, and after that the four client messages drive the changes. Names typed in a group come
// back here as notifications and go to the client; the visible result waits for the client's
// answer.
uint32_t GmFriendsListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId list = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The view creates its own page from these parameters, and that page is the frame list
            // that the items go into.
            const CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
            const FrameId view = FrameCreate(list, VIEW_STYLES, LIST_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
            const FrameId flist = CtlViewGetPage(view);
            AddItem(flist, 0, ITEM_STATUS, GmFriendsStatusProc, nullptr);
            // The index itself is passed in the pointer, not an address, which is why the loop
            // counts in uintptr_t.
            for (uintptr_t group = 0; group < GROUPS; ++group)
                AddItem(flist, 0, ITEM_FIRST_GROUP + (uint32_t)group, GmFriendsGroupProc, (void *)group);
            uint32_t cursor = 0;
            // All the groups must exist before this loop, since AddFriend asserts that it finds
            // the target group.
            while (const FriendRecord * record = FriendNext(&cursor))
                AddFriend(list, *record);
            // The add lines are created enabled, so a category that is already full has to be
            // applied here.
            UpdateAddLimits(list);
            for (uint32_t msg : { FRIEND_UI_MSG_ADDED, FRIEND_UI_MSG_ERROR, FRIEND_UI_MSG_REMOVED, FRIEND_UI_MSG_CHANGED })
                FrameSubscribeMsg(list, msg);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM && notify.value1) {
                const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
                // The status bar has a lower item id and is left out. value1 is the name typed in
                // the group, valid only during this call.
                if (item.notifyId == FRAME_NOTIFY_EX && item.childCode >= ITEM_FIRST_GROUP)
                    AddTyped(item.childCode, (const wchar_t *)item.value1);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            FrameSetRect(FrameGetChild(list, LIST_CHILD_VIEW), { 0, 0 }, { layout.width, layout.height });
            return 0;
        }
        case FRIEND_UI_MSG_ADDED:
            if (data && ((const FriendMsgRecord *)data)->record)
                AddFriend(list, *((const FriendMsgRecord *)data)->record);
            ResetAddLines(list, true);
            UpdateAddLimits(list);
            return 0;
        case FRIEND_UI_MSG_ERROR:
            // The typed text stays in the line after an error, while the other three messages
            // clear it.
            ResetAddLines(list, false);
            UpdateAddLimits(list);
            return 0;
        case FRIEND_UI_MSG_REMOVED:
            if (data)
                RemoveEverywhere(list, ((const FriendMsgRemoved *)data)->friendId);
            ResetAddLines(list, true);
            UpdateAddLimits(list);
            return 0;
        case FRIEND_UI_MSG_CHANGED:
            if (data && ((const FriendMsgChanged *)data)->record) {
                const FriendRecord & record = *((const FriendMsgChanged *)data)->record;
                // The record already has its new state, so the old group is unknown here. A friend
                // who goes offline is taken out of group 0 by the sweep over all groups and then
                // added to group 1. Without the removal both entries would remain.
                RemoveEverywhere(list, record.friendId);
                AddFriend(list, record);
            }
            ResetAddLines(list, true);
            UpdateAddLimits(list);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The window: the list while the login session lives, else the re-login panel.
//===========================================================================
uint32_t GmFriendsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            ASSERT(!s_instanceCount++);
            // The choice is made once here. Later changes of the login session arrive as posted
            // events and swap the child.
            if (NetCliIsAuthSessionActive())
                FrameCreate(hdr.frameId, LIST_STYLES, CHILD_LIST, GmFriendsListProc, nullptr, nullptr);
            else
                FrameCreate(hdr.frameId, LIST_STYLES, CHILD_REAUTH, UiReauthProc, nullptr, nullptr);
            FrameSubscribeMsg(hdr.frameId, FRAME_MSG_POSTED_EVENT);
            break;
        case FRAME_MSG_DESTROY:
            ASSERT(!--s_instanceCount);
            break;
        case FRAME_MSG_POSTED_EVENT: {
            const FrameMsgPostedEvent * posted = (const FrameMsgPostedEvent *)data;
            // Other posted events are none of this window's concern and go on to the default
            // handling.
            if (!posted || posted->code != NET_RESULT_SESSION)
                break;
            // Zero unless the payload says otherwise, so a missing or short payload leads to the
            // re-login panel.
            uint32_t again = 0;
            // Copied byte by byte, after the size check, so the payload need not be aligned.
            if (posted->payload && posted->bytes >= sizeof(again))
                memcpy(&again, posted->payload, sizeof(again));
            // The old child goes first; otherwise the list and the panel could both exist and lie
            // over each other. A new list reads all friend records again when it is created.
            FrameDestroyChildren(hdr.frameId);
            if (again)
                FrameCreate(hdr.frameId, LIST_STYLES, CHILD_LIST, GmFriendsListProc, nullptr, nullptr);
            else
                FrameCreate(hdr.frameId, LIST_STYLES, CHILD_REAUTH, UiReauthProc, nullptr, nullptr);
            break;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            // Whichever of the two children exists fills the window.
            for (uint32_t code : { CHILD_LIST, CHILD_REAUTH })
                if (const FrameId child = FrameGetChild(hdr.frameId, code))
                    FrameSetRect(child, { 0, 0 }, { layout.width, layout.height });
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The rename dialog
//===========================================================================
namespace {

const uint32_t RENAME_OK     = 0;
const uint32_t RENAME_CANCEL = 1;
const uint32_t RENAME_LABEL  = 2;
const uint32_t RENAME_OLD    = 3;
const uint32_t RENAME_LABEL2 = 4;
const uint32_t RENAME_NEW    = 5;
const uint32_t RENAME_ERROR  = 6;
const uint32_t ERROR_COLOR   = 0xFFFC423B;

// The dialog checks the new name on each edit, sends it on OK and then waits for the client's
// answer. OK is enabled only for a name that passes. While a request is on its way the input line
// and both buttons are disabled.
struct GmFriendsRename : public UiCtlInstance {
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    // Identifies the friend for as long as the dialog is open. The record is looked up again from
    // it on OK, because a record pointer kept from creation might no longer be valid by then.
    uint8_t  userId[16] = {};
    wchar_t  friendName[NET_NAME_CHARS] = {};
    // True while the visible error is the one for a failed text check. It keeps OnNameChanged from
    // setting the same message again on every further keystroke.
    bool     checkFailureShown = false;

    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Create () {
        // OK starts disabled, since the new name is still empty. OnNameChanged enables it.
        FrameCreate(m_frameId, 0x224000 | FRAME_STYLE_DISABLED, RENAME_OK, UiCtlBtnProc, nullptr, nullptr);
        FrameSendMsg(Child(RENAME_OK), CTLBTN_MSG_SET_TEXT, (void *)TextFromId(445), nullptr);
        FrameCreate(m_frameId, 0x222000, RENAME_CANCEL, UiCtlBtnProc, nullptr, nullptr);
        FrameSendMsg(Child(RENAME_CANCEL), CTLBTN_MSG_SET_TEXT, (void *)TextFromId(444), nullptr);
        const CtlTextCreateParam label = { TextFromId(87531) };
        FrameCreate(m_frameId, 0, RENAME_LABEL, CtlTextProc, (void *)&label, nullptr);
        const FrameId old = FrameCreate(m_frameId, 0x200000, RENAME_OLD, UiCtlEditBoxProc, nullptr, nullptr);
        CtlEditSetText(old, friendName);
        // The old name sits in an edit box for its looks only and cannot be changed.
        FrameSendMsg(old, CTL_EDIT_MSG_SET_READ_ONLY, (void *)1, nullptr);
        const CtlTextCreateParam label2 = { TextFromId(87532) };
        FrameCreate(m_frameId, 0, RENAME_LABEL2, CtlTextProc, (void *)&label2, nullptr);
        const FrameId line = FrameCreate(m_frameId, 0x220000, RENAME_NEW, UiCtlEditBoxProc, nullptr, nullptr);
        FrameSendMsg(line, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)NET_NAME_CHARS, nullptr);
        // Created hidden and without text; ShowError fills it before it is shown.
        const FrameId error = FrameCreate(m_frameId, 0x300 | FRAME_STYLE_HIDDEN, RENAME_ERROR, CtlTextProc, nullptr, nullptr);
        FrameSendMsg(error, CTLTEXT_MSG_COLOR, (void *)&ERROR_COLOR, nullptr);
        FrameSetRect(m_frameId, { 300, 300 }, { 270, 200 });
        FrameSetFocus(line);
    }
    // The name is inserted into the message text. Showing the line changes the spacing below the
    // input, so the layout has to be renewed.
    void ShowError (TextId text, const wchar_t name[]) {
        const FrameId error = Child(RENAME_ERROR);
        FrameSendMsg(error, CTLTEXT_MSG_SET_CODED,
            (void *)TextEncode(text, TEXT_PARAM_STR_FIRST, name, 0), nullptr);
        FrameShow(error, true);
        FrameInvalidateLayout(m_frameId);
    }
    // Runs two tests in a row on the typed name: the text check, then the word filter on the
    // result of the check. Characters that either of them altered are marked in the input line,
    // and one altered character is enough to keep OK disabled.
    void OnNameChanged () {
        wchar_t name[NET_NAME_CHARS];
        CtlEditGetText(Child(RENAME_NEW), NET_NAME_CHARS, name);
        wchar_t checked[NET_NAME_CHARS];
        unsigned failure = 0;
        GameChatTextCheck(checked, name, NET_NAME_CHARS, 0, true, &failure);
        // Remembered before the filter runs, so the two causes can be told apart when the error
        // text is chosen.
        const bool checkChanged = StrCmp(checked, name) != 0;
        wchar_t filtered[NET_NAME_CHARS];
        StrCopy(filtered, checked, NET_NAME_CHARS);
        ConstFilterChatText(filtered, 1);
        TArray<uint32_t> marks;
        // Compares the typed name with the final result, so the marks cover both tests at once.
        const unsigned count = GmChatCheckMarks(name, filtered, &marks);
        // Without a difference this is a count of 0 and a null pointer, which replaces the marks
        // set for an earlier text.
        const CtlEditAttributes attributes = { count ? marks.Count() : 0, count ? marks.Ptr() : nullptr };
        FrameSendMsg(Child(RENAME_NEW), CTL_EDIT_MSG_SET_ATTRIBUTES, (void *)&attributes, nullptr);
        if (!count) {
            // The layout is renewed only if the error was really visible, not on each accepted
            // keystroke. This also removes an error that OnRenamed left behind.
            if (FrameIsShown(Child(RENAME_ERROR))) {
                FrameShow(Child(RENAME_ERROR), false);
                FrameInvalidateLayout(m_frameId);
            }
            checkFailureShown = false;
            // An empty name has nothing to mark but is still no name to send.
            FrameEnable(Child(RENAME_OK), name[0] != 0);
            return;
        }
        FrameEnable(Child(RENAME_OK), false);
        // The same message is already on the screen. A name stopped by the filter does not return
        // here, because its message contains the name and has to follow the typing.
        if (checkFailureShown && checkChanged)
            return;
        checkFailureShown = checkChanged;
        // The check failure takes precedence when both tests changed something.
        ShowError(checkChanged ? TEXT_CHECK_FAILED : TEXT_FILTERED, name);
    }
    void OnOk () {
        const FriendRecord * record = FriendFindByGuid(userId);
        // The friend may have been removed while the dialog was open. Nothing is sent then and the
        // controls stay as they are, so the player can still cancel.
        if (!record)
            return;
        // Cancel is disabled too, which keeps the dialog from being closed by it before the answer
        // arrives in OnRenamed.
        FrameEnable(Child(RENAME_NEW), false);
        FrameEnable(Child(RENAME_CANCEL), false);
        FrameEnable(Child(RENAME_OK), false);
        wchar_t name[NET_NAME_CHARS];
        CtlEditGetText(Child(RENAME_NEW), NET_NAME_CHARS, name);
        FriendRename(record->friendId, name);
    }
    // Success closes the dialog, and nothing may touch this object after FrameDestroy, hence the
    // return. A failure gives the input line and Cancel back and shows the reason.
    void OnRenamed (const FriendMsgRenamed & renamed) {
        if (!renamed.error) {
            FrameDestroy(m_frameId);
            return;
        }
        // OK is not enabled again here. It comes back through OnNameChanged once the player has
        // edited the refused name.
        FrameEnable(Child(RENAME_NEW), true);
        FrameEnable(Child(RENAME_CANCEL), true);
        // The answer may come without a name, and the text then gets an empty one.
        ShowError(CommCliErrorText(renamed.error), renamed.name ? renamed.name : L"");
    }
    void Layout (const FrameMsgLayout & layout) {
        const float width = 250;
        // Rows are placed from the full height towards zero. At a height of 200 the first label is
        // at 182, the old name at 158, the second label at 130 and the new name at 106.
        float y = layout.height;
        // Moves y first and then places the child there, so y is always the edge of the last row
        // and gaps are made by subtracting between calls.
        const auto row = [&y, width] (FrameId child, float height) {
            y -= height;
            FrameSetRect(child, { 10, y }, { width, height });
        };
        row(Child(RENAME_LABEL), 18);
        row(Child(RENAME_OLD), 24);
        y -= 10;
        row(Child(RENAME_LABEL2), 18);
        row(Child(RENAME_NEW), 24);
        // The error line with its two gaps takes 26, the empty gap 15. From 106 the buttons
        // therefore end up at 56 with an error and at 67 without one, which is why showing or
        // hiding it must renew the layout.
        if (FrameIsShown(Child(RENAME_ERROR))) {
            y -= 4;
            row(Child(RENAME_ERROR), 18);
            y -= 4;
        }
        else
            y -= 15;
        y -= 24;
        FrameSetRect(Child(RENAME_OK), { 10, y }, { 110, 24 });
        FrameSetRect(Child(RENAME_CANCEL), { 125, y }, { 110, 24 });
    }
};

} // namespace

uint32_t GmFriendsRename::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const FriendRecord * record = data ? *(const FriendRecord * const *)data : nullptr;
            ASSERT(record && "msg.createParam");
            // Both values are copied before Create, which puts friendName into the box for the old
            // name.
            memcpy(userId, record->userId, sizeof(userId));
            StrCopy(friendName, record->friendName, NET_NAME_CHARS);
            Create();
            // The answer to FriendRename comes back as this message, not as a return value.
            FrameSubscribeMsg(m_frameId, FRIEND_UI_MSG_RENAMED);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // Cancel destroys the dialog during its own notification, so this branch does nothing
            // more than return.
            if (notify.childCode == RENAME_CANCEL && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameDestroy(hdr.frameId);
            else if (notify.childCode == RENAME_NEW && notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                OnNameChanged();
            else if (notify.childCode == RENAME_OK && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                OnOk();
            return 0;
        }
        case FRAME_MSG_LAYOUT:
            Layout(*(const FrameMsgLayout *)data);
            return 0;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { 270, 200 };
            return 0;
        }
        case FRIEND_UI_MSG_RENAMED:
            if (data)
                OnRenamed(*(const FriendMsgRenamed *)data);
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

uint32_t GmFriendsRenameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<GmFriendsRename>(hdr, data, result);
}
