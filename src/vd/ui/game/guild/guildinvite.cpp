// Guild invitations (see guild.h): the incoming page with its lists by kind and their
// accept and decline buttons, and the invitation edit that the roster and the alliance
// page embed to invite by name, with its gold cost and confirmation.
#include "vd/ui/game/guild/guild.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctledit.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/guild/guildlocal.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uimsg.h"

namespace {

// The kinds index s_headerText and s_inviteDef, so a new or moved kind means changing both tables.
// KINDS also serves as the no-kind value: KindOf returns it without a create param and the m_kind
// fields start with it.
const uint32_t KIND_ALLIANCE      = 0;
const uint32_t KIND_GUEST         = 1;
const uint32_t KIND_MEMBER        = 2;
const uint32_t KINDS              = 3;

const uint32_t PAGE_CHILD_TITLE   = 0;
const uint32_t PAGE_CHILD_TEXT    = 1;
const uint32_t PAGE_CHILD_MEMBER  = 2;
const uint32_t PAGE_CHILD_GUEST   = 3;

const uint32_t ITEM_CHILD_GUILD   = 0;
const uint32_t ITEM_CHILD_INVITER = 1;
// Made for guest rows alone; OnLayout tests for the child before placing it.
const uint32_t ITEM_CHILD_TIME    = 2;
const uint32_t ITEM_CHILD_SELECT  = 3;

const uint32_t TEXT_STYLES        = 0x80000;
const uint32_t HEADER_STYLES      = 0xa0000;
const uint32_t BUTTON_STYLES      = 0x20000;
const uint32_t VIEW_STYLES        = 0x20000;
const uint32_t LIST_STYLES        = 0x18000;
const uint32_t TIME_STYLES        = 0x88000;
const uint32_t EDIT_STYLES        = 0x92e000;
const uint32_t GOLD_STYLES        = 0x21000;
const uint32_t CONFIRM_STYLES     = 0x254030;
const uint32_t COLOR_SELECTED     = 0xFFFFEAB8;
const uint32_t COLOR_NORMAL       = 0xFFF0F0F0;
const uint32_t DRAW_FLAGS         = 16;
const uint32_t SMALL_TEXT_STYLE   = 2;
const uint32_t TITLE_TEXT_STYLE   = 8;
const uint32_t TIMER_TIME         = 0;
const float    TIME_SECONDS       = 30;
const float    LINE               = 24;

const TextId   s_headerText[KINDS] = { 517, 530, 27727 };

// What inviting by name costs and says for one kind. Typed cuts the name at maxChars, Press uses
// the cost and the two texts, and Send the transaction. A cost of 0 means no gold display, no
// funds check that can fail and no confirmation.
struct InviteDef {
    uint32_t cost;
    TextId   poorText;
    // Must not exceed GUILD_NAME_CHARS: Typed writes a terminator at this index in a buffer of
    // GUILD_NAME_CHARS + 1.
    unsigned maxChars;
    TextId   hint;
    uint32_t transaction;
    TextId   confirmText;
};
const InviteDef s_inviteDef[] = {
    { 1000, 28231, 32, TEXT_ID_NONE, TRANSACTION_INVITE_GUILD, 523 },       // KIND_ALLIANCE
    { 100, 28232, 20, TEXT_ID_NONE, TRANSACTION_INVITE_GUEST, 524 },        // KIND_GUEST
    { 100, 28233, 20, TEXT_ID_NONE, TRANSACTION_INVITE_MEMBER, 525 },       // KIND_MEMBER
};
// Only the number of rows is checked here; their order still has to follow the KIND_ values by
// hand.
static_assert(ARRSIZE(s_inviteDef) == KINDS, "s_inviteDef out of step with the invitation kinds");

FrameId Child (FrameId frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

uint32_t KindOf (void * data) {
    // The creator must pass the address of a uintptr_t, as the incoming page does; a narrower
    // variable would be read past its end on a 64-bit build.
    const uintptr_t * kind = GuildCreateParam<uintptr_t>(data);
    return kind ? (uint32_t)*kind : KINDS;
}

//===========================================================================
// One invitation
//===========================================================================
class CGuildInvite : public UiCtlInstance {
public:
    // A row never selects itself. OnButtonDown reports the click upward, CGuildInviteList selects
    // the item, and the change comes back here as a message, so the title color and the selection
    // frame follow the list's state.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CTL_FLIST_ITEM_MSG_UNSELECT:
            case CTL_FLIST_ITEM_MSG_SELECT: {
                const bool selected = hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT;
                GuildSetColor(Child(m_frameId, ITEM_CHILD_GUILD), selected ? COLOR_SELECTED : COLOR_NORMAL);
                FrameSendMsg(Child(m_frameId, ITEM_CHILD_SELECT), GM_CTL_SELECTION_MSG_SELECT,
                    (void *)(uintptr_t)selected, nullptr);
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        // Two levels of pointer: Add passes the address of its record pointer, so what the param
        // points at is itself a pointer to the record.
        const GuildInvite * const * param = GuildCreateParam<const GuildInvite *>(data);
        const GuildInvite * invite = param ? *param : nullptr;
        ASSERT(invite);
        // Only the id outlives creation. The client can drop the record while the row still
        // stands, so UpdateTime looks it up anew each time.
        m_inviteId = invite->inviteId;
        wchar_t name[GUILD_NAME_CHARS + 1] = {}, tag[GUILD_TAG_CHARS + 1] = {}, sender[GUILD_NAME_CHARS + 1] = {};
        StrCopy(name, invite->guildName, ARRSIZE(name));
        StrCopy(tag, invite->tag, ARRSIZE(tag));
        StrCopy(sender, invite->senderName, ARRSIZE(sender));
        const FrameId guild = GuildCreateText(m_frameId, TEXT_STYLES, ITEM_CHILD_GUILD, CtlTextProc,
            TextEncode(510, TEXT_PARAM_STR_FIRST, name, TEXT_PARAM_STR_FIRST + 1, tag, 0), L"TxtGuild");
        FrameSendMsg(guild, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)DRAW_FLAGS, nullptr);
        GuildSetColor(guild, COLOR_NORMAL);
        const CodedString * date = GuildDate(GuildInviteDate(*invite));
        // The sender is a plain string in parameter 0, while the date is already coded text and so
        // goes in as the coded form of parameter 1.
        const FrameId inviter = GuildCreateText(m_frameId, TEXT_STYLES, ITEM_CHILD_INVITER, CtlTextProc,
            TextEncode(522, TEXT_PARAM_STR_FIRST, sender, TEXT_PARAM_CODED_FIRST + 1, date, 0), L"TxtInviter");
        FrameSetTextStyle(inviter, SMALL_TEXT_STYLE);
        if (invite->kind == KIND_GUEST) {
            const FrameId time = GuildCreateText(m_frameId, TIME_STYLES, ITEM_CHILD_TIME, CtlTextProc, nullptr,
                L"TxtTime");
            FrameSetTextStyle(time, SMALL_TEXT_STYLE);
            // This first call also starts the row's timer, so rows of the other kinds never run
            // one. It is forced because the time text was created empty.
            UpdateTime(true);
        }
        FrameCreate(m_frameId, 0, ITEM_CHILD_SELECT, GmCtlSelectionProc, nullptr, L"Select");
        // The selection frame covers the whole row, the same area as the texts, so its layer is
        // set apart.
        FrameSetLayer(Child(m_frameId, ITEM_CHILD_SELECT), -1);
        FrameSetName(m_frameId, L"GuildInvitation");
    }
    void OnTimer (void *) override {
        UpdateTime(false);
    }
    // Sends the invitation id with code 7 for a plain click, or 8 when bit 0 of the flag is set.
    // OnListNotify answers 7 by selecting the row and 8 by selecting and accepting it. Without
    // mouse data it counts as 7.
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        FrameNotifyParent(m_frameId, mouse && (mouse->flag & 1) ? 8 : 7, m_inviteId, 0);
    }
    // The message's value (not a pointer): 1 the mouse entered, 0 it left; the leaving
    // is also heard while the row goes, after its children.
    void OnMouseOver (void * data) override {
        if (const FrameId select = Child(m_frameId, ITEM_CHILD_SELECT))
            FrameSendMsg(select, GM_CTL_SELECTION_MSG_HIGHLIGHT, data, nullptr);
    }
    // In a row 48 high the guild line takes the half starting at 24 and the inviter line the half
    // starting at 0. A guest's time lies over the right half of the inviter line.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float half = layout.height / 2;
        FrameSetRect(Child(m_frameId, ITEM_CHILD_GUILD), { 0, half }, { layout.width, half });
        FrameSetRect(Child(m_frameId, ITEM_CHILD_INVITER), { 0, 0 }, { layout.width, half });
        if (const FrameId time = Child(m_frameId, ITEM_CHILD_TIME))
            FrameSetRect(time, { layout.width / 2, 0 }, { layout.width / 2, half });
        FrameSetRect(Child(m_frameId, ITEM_CHILD_SELECT), { 0, 0 }, { layout.width, layout.height });
    }
    // Takes the width offered and asks for two lines, 48, which OnLayout splits into halves of one
    // LINE each.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, 2 * LINE };
    }

private:
    void UpdateTime (bool force) {
        // Set again before anything can return, so the next update comes even when the record is
        // missing or the text has not changed.
        FrameTimerSet(m_frameId, TIMER_TIME, TIME_SECONDS);
        const GuildInvite * invite = GuildCliGetInvite(m_inviteId);
        if (!invite) {
            LogMsg(2, "Guild: invitation %u gone before its time was shown", m_inviteId);
            return;
        }
        TextId text;
        uint32_t count;
        GuildGuestTimeLeft(*invite, TimeGetMs(), &text, &count);
        // Both values must match, since the count alone is ambiguous: 60 minutes left gives text
        // 519 with 1, and one minute left gives text 520 with 1. From 119 down to 61 minutes the
        // result stays 519 with 2, and the text is left alone.
        if (!force && text == m_shownText && count == m_shownCount)
            return;
        m_shownText = text;
        m_shownCount = count;
        GuildSetText(Child(m_frameId, ITEM_CHILD_TIME), TextEncode(text, TEXT_PARAM_NUM_FIRST, count, 0));
    }

    uint32_t m_inviteId = 0;
    // The text and count last put on the frame, kept to skip updates that would change nothing.
    TextId   m_shownText = 0;
    uint32_t m_shownCount = 0;
};

//===========================================================================
// A list of one kind with its buttons
//===========================================================================
const CtlViewChildParams s_inviteList = { LIST_STYLES, CtlFrameListSelProc, nullptr };

class CGuildInviteList : public UiCtlInstance {
public:
    // Keeps the rows in step with the guild client while the list is open. OnCreate loads the
    // invitations already known, and these messages then add and remove single rows. Whatever can
    // alter the buttons ends in UpdateButtons, which works everything out afresh.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GUILD_UI_MSG_INVITE_ADDED:
                // Lists of different kinds hear the same message, so each takes only records of
                // its own kind.
                if (data && ((const GuildInvite *)data)->kind == m_kind) {
                    Add(*(const GuildInvite *)data);
                    UpdateButtons();
                }
                return 0;
            case GUILD_UI_MSG_INVITE_REMOVED:
                if (data) {
                    const uint32_t id = *(const uint32_t *)data;
                    // A removal carries just the id, without a kind, so having a row for it is
                    // what tells this list that the removal concerns it.
                    if (CtlFrameListGetItemFrameId(List(), id)) {
                        FrameSendMsg(List(), CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)id, nullptr);
                        UpdateButtons();
                    }
                }
                return 0;
            // The alliance list shows its buttons to the guild leader only, so a change of rank
            // can show or hide them.
            case GUILD_UI_MSG_RANK:
                UpdateButtons();
                return 0;
            case GUILD_UI_MSG_RESULT:
                // The data is a pair of numbers, the transaction id and then its result.
                if (data)
                    OnResult(((const uint32_t *)data)[0], ((const uint32_t *)data)[1]);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    // The children come first because Add reaches the rows through the view, and UpdateButtons
    // comes last because it reads both buttons and the selection.
    void OnCreate (void * data) override {
        m_kind = KindOf(data);
        ASSERT(m_kind < KINDS);
        GuildCreateText(m_frameId, HEADER_STYLES, GUILD_INVITE_LIST_CHILD_HEADER, UiCtlTextProc,
            TextFromId(s_headerText[m_kind]), L"TxtHeader");
        // The guest button has its own label because Accept does not accept a guest invitation but
        // starts travel to the hall.
        GuildCreateButton(m_frameId, BUTTON_STYLES, GUILD_INVITE_LIST_CHILD_ACCEPT, m_kind == KIND_GUEST ? 518 : 528,
            L"BtnAccept");
        // Made for guest lists too, where UpdateButtons keeps it hidden and disabled, so the other
        // methods need no test for a missing button.
        GuildCreateButton(m_frameId, BUTTON_STYLES, GUILD_INVITE_LIST_CHILD_DECLINE, 529, L"BtnDecline");
        const FrameId view = FrameCreate(m_frameId, VIEW_STYLES, GUILD_INVITE_LIST_CHILD_LIST, UiCtlViewProc,
            (void *)&s_inviteList, L"ListInvites");
        FrameAddClass(view, UiCtlBorderProc, 0);
        for (uint32_t msg : { GUILD_UI_MSG_RANK, GUILD_UI_MSG_INVITE_ADDED, GUILD_UI_MSG_INVITE_REMOVED,
                              GUILD_UI_MSG_RESULT })
            FrameSubscribeMsg(m_frameId, msg);
        // The cursor starts at 0 and is carried from call to call; a null record ends the walk.
        unsigned cursor = 0;
        while (const GuildInvite * invite = GuildCliNextInvite(&cursor)) {
            if (invite->kind == m_kind)
                Add(*invite);
        }
        UpdateButtons();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case GUILD_INVITE_LIST_CHILD_ACCEPT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Accept();
                break;
            case GUILD_INVITE_LIST_CHILD_DECLINE:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Decline();
                break;
            case GUILD_INVITE_LIST_CHILD_LIST:
                // The items' clicks come up through the view and the list.
                OnListNotify(notify);
                break;
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float w = layout.width, h = layout.height;
        FrameSetRect(Child(m_frameId, GUILD_INVITE_LIST_CHILD_HEADER), { 0, h - LINE }, { w, LINE });
        // The header and the button row take one LINE each and the list gets the rest: 52 at a
        // height of 100. At 48 or less it gets 0 instead of a negative height.
        FrameSetRect(Child(m_frameId, GUILD_INVITE_LIST_CHILD_LIST), { 0, LINE }, { w, h > 2 * LINE ? h - 2 * LINE : 0 });
        FrameSetRect(Child(m_frameId, GUILD_INVITE_LIST_CHILD_ACCEPT), { 0, 0 }, { w / 2, LINE });
        FrameSetRect(Child(m_frameId, GUILD_INVITE_LIST_CHILD_DECLINE), { w / 2, 0 }, { w / 2, LINE });
    }

private:
    FrameId List () const {
        // The rows belong to the page inside the view, not to the view itself, so every list call
        // must go through here.
        return CtlViewGetPage(Child(m_frameId, GUILD_INVITE_LIST_CHILD_LIST));
    }
    void Add (const GuildInvite & invite) {
        // The param is the address of this local pointer, so the row has to read it while being
        // created, as CGuildInvite::OnCreate does. Using the invitation id as item id is what lets
        // removal, selection and the transactions find the row again.
        const GuildInvite * record = &invite;
        CtlFrameListAddItem(List(), 0, invite.inviteId, UiCtlInstanceProc<CGuildInvite>, (void *)&record);
    }
    // True only when something is selected and its row still has a frame. After false, the outputs
    // may be unset and must not be used.
    bool Selected (uint32_t * inviteId, FrameId * item) const {
        if (!CtlFrameListGetSelection(List(), inviteId))
            return false;
        *item = CtlFrameListGetItemFrameId(List(), *inviteId);
        return *item != 0;
    }
    void OnListNotify (const FrameNotifyMsg & notify) {
        if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED || notify.notifyId == CTL_FLIST_NOTIFY_UNSELECTED)
            UpdateButtons();
        else if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM && notify.value1) {
            // The list wraps the row's own notification: value1 points at it, and the inner value1
            // is the invitation id sent by CGuildInvite::OnButtonDown.
            const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
            if (item.notifyId == 7)
                CtlFrameListSelect(List(), (uint32_t)item.value1);
            else if (item.notifyId == 8) {
                // Selecting comes first because Accept works on the selection and knows nothing of
                // the row clicked.
                CtlFrameListSelect(List(), (uint32_t)item.value1);
                // Being shown has to be tested as well, since UpdateButtons can leave a hidden
                // accept button enabled, for example in the alliance list of a player who is not
                // the leader. Accept itself tests only the enabled state.
                if (FrameIsShown(Child(m_frameId, GUILD_INVITE_LIST_CHILD_ACCEPT))
                    && FrameIsEnabled(Child(m_frameId, GUILD_INVITE_LIST_CHILD_ACCEPT)))
                    Accept();
            }
        }
    }
    // The invitation behind the selection, or null (logged) when the client no longer
    // knows it: a removal raced the click.
    const GuildInvite * SelectedInvite (FrameId * item) const {
        uint32_t inviteId;
        // Having nothing selected is an ordinary null and is not logged.
        if (!Selected(&inviteId, item))
            return nullptr;
        const GuildInvite * invite = GuildCliGetInvite(inviteId);
        if (!invite)
            LogMsg(2, "Guild: invitation %u no longer known, nothing done", inviteId);
        return invite;
    }
    // Starts the transaction for the selected invitation, one at a time for the whole list. The id
    // returned is kept in m_acceptPending and on the row until OnResult clears them.
    void Accept () {
        if (m_acceptPending || !FrameIsEnabled(Child(m_frameId, GUILD_INVITE_LIST_CHILD_ACCEPT)))
            return;
        FrameId item;
        const GuildInvite * invite = SelectedInvite(&item);
        if (!invite)
            return;
        // Guest invitations start no transaction. Nothing is marked as pending, and the button
        // stays usable.
        if (invite->kind == KIND_GUEST) {
            FrameBroadcastMsg(UI_MSG_TRAVEL_GUILD_HALL, (void *)invite->identifier, nullptr);
            return;
        }
        // The name and the id are copied out before the request, so that the record need not be
        // read afterwards, when it may be gone.
        wchar_t name[GUILD_NAME_CHARS + 1] = {};
        StrCopy(name, invite->guildName, ARRSIZE(name));
        const uint32_t type = invite->kind == KIND_ALLIANCE ? TRANSACTION_ACCEPT_ALLIANCE : TRANSACTION_ACCEPT_MEMBERSHIP;
        const uint32_t itemId = invite->inviteId;
        const uint32_t id = GuildTransactionRequest(type, { invite->inviteId, nullptr }, name);
        m_acceptPending = id;
        // The row is looked up again because the request may have removed it. Its user data holds
        // the transaction id, and anything but 0 there makes UpdateButtons treat the row as busy.
        if (CtlFrameListGetItemFrameId(List(), itemId))
            FrameSetUserData(item, id);
        UpdateButtons();
    }
    // Works like Accept but neither checks nor sets m_acceptPending, so other invitations can be
    // declined while an accept is still waiting. Only the declined row becomes busy.
    void Decline () {
        if (!FrameIsEnabled(Child(m_frameId, GUILD_INVITE_LIST_CHILD_DECLINE)))
            return;
        FrameId item;
        const GuildInvite * invite = SelectedInvite(&item);
        if (!invite)
            return;
        wchar_t name[GUILD_NAME_CHARS + 1] = {};
        StrCopy(name, invite->guildName, ARRSIZE(name));
        const uint32_t type = invite->kind == KIND_MEMBER ? TRANSACTION_DECLINE_MEMBERSHIP : TRANSACTION_DECLINE_INVITE;
        const uint32_t itemId = invite->inviteId;
        const uint32_t id = GuildTransactionRequest(type, { invite->inviteId, nullptr }, name);
        if (CtlFrameListGetItemFrameId(List(), itemId))
            FrameSetUserData(item, id);
        UpdateButtons();
    }
    // Frees what Accept and Decline marked for this transaction. A result of 0 leaves the marks as
    // they are, and transaction 0 is ignored because 0 stands for no transaction in both the field
    // and the row data.
    void OnResult (uint32_t transaction, uint32_t result) {
        if (!result || !transaction)
            return;
        if (transaction == m_acceptPending)
            m_acceptPending = 0;
        FrameId item = 0;
        uint32_t itemId = 0;
        CtlFrameListGetRelativeItem(List(), CTL_FLIST_REL_FIRST, 0, &item, &itemId);
        while (item) {
            if (FrameGetUserData(item) == transaction)
                FrameSetUserData(item, 0);
            // The id is both the starting point and an output of the next call, so it is copied
            // first. The item is cleared so that a call finding no further row ends the loop.
            const uint32_t after = itemId;
            item = 0;
            CtlFrameListGetRelativeItem(List(), CTL_FLIST_REL_AFTER, after, &item, &itemId);
        }
        UpdateButtons();
    }
    // Visibility follows the kind: alliance invitations need the guild leader, guest ones offer
    // only travel and only when GuildIsOutsideRegion1 holds, and member ones show both buttons.
    // Enabling then follows the selection and the pending transactions.
    void UpdateButtons () {
        bool showAccept = true, showDecline = true;
        if (m_kind == KIND_ALLIANCE)
            showAccept = showDecline = GuildCliGetPlayerRank() == GUILD_RANK_LEADER;
        else if (m_kind == KIND_GUEST) {
            showAccept = GuildIsOutsideRegion1();
            showDecline = false;
        }
        uint32_t inviteId;
        FrameId item;
        const bool selected = Selected(&inviteId, &item);
        // The item is read only behind the selected test, because Selected may not have set it
        // otherwise.
        const bool free = selected && FrameGetUserData(item) == 0;
        const FrameId accept = Child(m_frameId, GUILD_INVITE_LIST_CHILD_ACCEPT);
        const FrameId decline = Child(m_frameId, GUILD_INVITE_LIST_CHILD_DECLINE);
        FrameShow(accept, showAccept);
        FrameShow(decline, showDecline);
        FrameEnable(accept, free && !m_acceptPending);
        // Visibility counts here because Decline tests only whether the button is enabled.
        FrameEnable(decline, showDecline && free);
        // Testing decline first is enough to name the state with both buttons, since no kind shows
        // decline without accept.
        FrameSetName(m_frameId, showDecline ? L"GuildInvitationList-AcceptDecline"
                              : showAccept ? L"GuildInvitationList-Accept" : L"GuildInvitationList");
    }

    uint32_t m_kind = KINDS;
    // Transaction id of the accept under way, 0 for none. It blocks accepting throughout the list,
    // whereas the user data of a row blocks that row alone.
    uint32_t m_acceptPending = 0;
};

//===========================================================================
// The incoming page
//===========================================================================
class CGuildInviteIncoming : public UiCtlInstance {
public:
    // The guest list is made for everyone, the title, text and member list only for a player
    // without a guild. The guild is looked at once, here, and OnLayout later goes by which
    // children exist.
    void OnCreate (void *) override {
        // A local is enough for the param, since CGuildInviteList::OnCreate copies the kind out
        // while the child is being created.
        uintptr_t guest = KIND_GUEST;
        FrameCreate(m_frameId, 0, PAGE_CHILD_GUEST, GuildInviteListProc, &guest, L"InviteGuest");
        if (GuildCliGetPlayerGuildId()) {
            FrameSetName(m_frameId, L"GuildInviteIncoming-Guilded");
            return;
        }
        const FrameId title = GuildCreateText(m_frameId, TEXT_STYLES, PAGE_CHILD_TITLE, CtlTextProc, TextFromId(526),
            L"TxtCreateTitle");
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        GuildSetColor(title, COLOR_SELECTED);
        GuildCreateText(m_frameId, TEXT_STYLES, PAGE_CHILD_TEXT, CtlTextProc, TextFromId(527), L"TxtCreate");
        uintptr_t member = KIND_MEMBER;
        FrameCreate(m_frameId, 0, PAGE_CHILD_MEMBER, GuildInviteListProc, &member, L"InviteMember");
        FrameSetName(m_frameId, L"GuildInviteIncoming-Unguilded");
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float w = layout.width, h = layout.height;
        const FrameId member = Child(m_frameId, PAGE_CHILD_MEMBER);
        // No member list means the guilded form of the page, where the guest list fills the whole
        // frame.
        if (!member) {
            FrameSetRect(Child(m_frameId, PAGE_CHILD_GUEST), { 0, 0 }, { w, h });
            return;
        }
        // Two lines are set aside for the title and text, and the lists share the rest equally. At
        // a height of 248 that leaves 200: guests from 0 to 100, members from 100 to 200, the text
        // at 200 and the title at 224.
        const float lists = h > 2 * LINE ? h - 2 * LINE : 0;
        FrameSetRect(Child(m_frameId, PAGE_CHILD_TITLE), { 0, h - LINE }, { w, LINE });
        FrameSetRect(Child(m_frameId, PAGE_CHILD_TEXT), { 0, h - 2 * LINE }, { w, LINE });
        FrameSetRect(member, { 0, lists / 2 }, { w, lists / 2 });
        FrameSetRect(Child(m_frameId, PAGE_CHILD_GUEST), { 0, 0 }, { w, lists / 2 });
    }
};

//===========================================================================
// The invitation edit
//===========================================================================
class CGuildInviteEdit : public UiCtlInstance {
public:
    // The edit drives the rest: typing enables the button, and the button or Enter runs Press,
    // which checks the gold and asks for confirmation. Send then makes the request, directly from
    // Press when there is nothing to confirm.
    void OnCreate (void * data) override {
        m_kind = KindOf(data);
        ASSERT(m_kind < KINDS);
        const InviteDef & def = s_inviteDef[m_kind];
        const CodedString * plus = TextEncode(8, TEXT_PARAM_STR_FIRST, L"+", 0);
        const FrameId button = FrameCreate(m_frameId, 0, GUILD_INVITE_EDIT_CHILD_BUTTON, UiCtlBtnProc, (void *)&plus,
            L"BtnInvite");
        // The edit starts empty, so there is nobody to invite until its first change notification.
        FrameEnable(button, false);
        const FrameId edit = FrameCreate(m_frameId, EDIT_STYLES, GUILD_INVITE_EDIT_CHILD_EDIT, GmCtlEditProc, nullptr,
            L"EditInvite");
        // The control gets one more than maxChars, 33 for an alliance and 21 for the others; Typed
        // makes the binding cut at maxChars when it reads the text.
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(def.maxChars + 1), nullptr);
        if (def.hint != TEXT_ID_NONE)
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_PLACEHOLDER, (void *)TextFromId(def.hint), nullptr);
        if (def.cost) {
            const FrameId gold = FrameCreate(m_frameId, GOLD_STYLES, GUILD_INVITE_EDIT_CHILD_GOLD, GmGoldProc, nullptr,
                L"Gold");
            FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)def.cost, nullptr);
            FrameSetName(m_frameId, L"GuildInviteEdit");
        }
        else
            FrameSetName(m_frameId, L"GuildInviteEdit-NoGold");
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case GUILD_INVITE_EDIT_CHILD_EDIT:
                // Typed is called with no buffer here, just to learn whether there is any text.
                // Enter reaches Press even while the button is disabled, which is why Press tests
                // for an empty name itself.
                if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    FrameEnable(Child(m_frameId, GUILD_INVITE_EDIT_CHILD_BUTTON), Typed(nullptr, 0));
                else if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER)
                    Press();
                break;
            case GUILD_INVITE_EDIT_CHILD_BUTTON:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Press();
                break;
            case GUILD_INVITE_EDIT_CHILD_CONFIRM:
                if (notify.notifyId == GUILD_DLG_NOTIFY_OK) {
                    // The dialog goes before the request is made; Send takes the name from the
                    // edit, not from the dialog.
                    FrameDestroy(notify.childId);
                    Send();
                }
                else if (notify.notifyId == GUILD_DLG_NOTIFY_CANCEL)
                    FrameDestroy(notify.childId);
                break;
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float w = layout.width, h = layout.height;
        const FrameId gold = Child(m_frameId, GUILD_INVITE_EDIT_CHILD_GOLD);
        // The gold takes a third of the width only if it was made. At 300 by 24 the button is a
        // square of 24, the edit is 176 wide and the gold takes the last 100.
        const float goldW = gold ? w / 3 : 0;
        FrameSetRect(Child(m_frameId, GUILD_INVITE_EDIT_CHILD_BUTTON), { 0, 0 }, { h, h });
        FrameSetRect(Child(m_frameId, GUILD_INVITE_EDIT_CHILD_EDIT), { h, 0 }, { w - h - goldW, h });
        if (gold)
            FrameSetRect(gold, { w - goldW, 0 }, { goldW, h });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, LINE };
    }

private:
    // Reads the edit's text cut to the kind's limit, copies it out if a buffer is given, and tells
    // whether any is there. Nothing is trimmed, so a single space counts as text.
    bool Typed (wchar_t out[], unsigned chars) const {
        wchar_t text[GUILD_NAME_CHARS + 1] = {};
        FrameSendMsg(Child(m_frameId, GUILD_INVITE_EDIT_CHILD_EDIT), CTL_EDIT_MSG_GET_TEXT,
            (void *)(uintptr_t)ARRSIZE(text), text);
        text[s_inviteDef[m_kind].maxChars] = 0;
        if (out)
            StrCopy(out, text, chars);
        return text[0] != 0;
    }
    void Press () {
        // A box or confirmation left from an earlier press is removed first, even if this press
        // then does nothing. That frees their child codes and leaves no question open about an
        // older name.
        for (uint32_t code : { GUILD_INVITE_EDIT_CHILD_BOX, GUILD_INVITE_EDIT_CHILD_CONFIRM }) {
            if (const FrameId old = Child(m_frameId, code))
                FrameDestroy(old);
        }
        wchar_t name[GUILD_NAME_CHARS + 1];
        if (!Typed(name, ARRSIZE(name)))
            return;
        const InviteDef & def = s_inviteDef[m_kind];
        const uint32_t gold = ItemCliGetGold();
        // The message names the missing amount, not the price: with 750 gold and a cost of 1000 it
        // shows 250. The test also keeps the unsigned subtraction from wrapping.
        if (gold < def.cost) {
            const CodedString * text = TextEncode(def.poorText, TEXT_PARAM_CODED_FIRST,
                ItemCliFormatGold(def.cost - gold, 0), TEXT_PARAM_STR_FIRST + 1, name, 0);
            UiMessageBoxCreate(m_frameId, GUILD_INVITE_EDIT_CHILD_BOX, text, false, false);
            return;
        }
        if (!def.cost || def.confirmText == TEXT_ID_NONE) {
            Send();
            return;
        }
        const CodedString * text = TextEncode(def.confirmText, TEXT_PARAM_CODED_FIRST, ItemCliFormatGold(def.cost, 0),
            TEXT_PARAM_STR_FIRST + 1, name, 0);
        GuildConfirmCreate(m_frameId, GUILD_INVITE_EDIT_CHILD_CONFIRM, CONFIRM_STYLES, text);
    }
    // Reads the name afresh and tests it again, since the edit may have changed while the
    // confirmation was open.
    void Send () {
        wchar_t name[GUILD_NAME_CHARS + 1];
        if (!Typed(name, ARRSIZE(name)))
            return;
        // The invited party is known only by name, so the id is 0 and the name fills the second
        // slot; Accept and Decline pass an id and no name there.
        GuildTransactionRequest(s_inviteDef[m_kind].transaction, { 0, name }, name);
        FrameSendMsg(Child(m_frameId, GUILD_INVITE_EDIT_CHILD_EDIT), CTL_EDIT_MSG_SET_TEXT, (void *)L"", nullptr);
        // Disabled directly, so it does not matter whether clearing the text by message raises a
        // change notification.
        FrameEnable(Child(m_frameId, GUILD_INVITE_EDIT_CHILD_BUTTON), false);
    }

    uint32_t m_kind = KINDS;
};

} // namespace

// The classes are local to this file, so other files create these frames through the procs below.
// Invitation rows have none, because Add uses the class's proc directly.
uint32_t GuildInviteIncomingProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGuildInviteIncoming>(hdr, data, result);
}

uint32_t GuildInviteListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGuildInviteList>(hdr, data, result);
}

uint32_t GuildInviteEditProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGuildInviteEdit>(hdr, data, result);
}
