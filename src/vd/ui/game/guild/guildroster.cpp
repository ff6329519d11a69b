// The guild roster (see guild.h): the guild's cape and its members grouped by rank, with
// their online state or time since last seen, a tooltip and the action menu the
// player's rank allows. Officers also see the invited members and the guests with an
// edit box to invite more.
#include "vd/ui/game/guild/guild.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "vd/const/consttime.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/guild/guildlocal.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitabard.h"

namespace {

// Guild messages and timer ticks enter at the page, which passes them to the member list as
// private messages. The list picks the category for a member's rank, creating or dropping
// categories as needed, and the category owns the rows and keeps the counts its title shows. Rows
// and tooltips hold a member key, not a pointer, and look the record up in the guild client
// whenever they act on their own. User actions run the other way: a row turns a menu choice into a
// whisper or a guild transaction, and the display changes when the client reports the result.
const uint32_t PAGE_CHILD_MEMBERS  = 0;
const uint32_t PAGE_CHILD_TABARD   = 1;
const uint32_t ROW_CHILD_MENU      = 0;
const uint32_t ROW_CHILD_NAME      = 1;
const uint32_t ROW_CHILD_STATUS    = 2;
const uint32_t ROW_CHILD_CONFIRM   = 3;

const uint32_t INNER_STYLES        = 0x300;
const uint32_t ROW_TEXT_STYLES     = 0x80300;
const uint32_t TABARD_STYLES       = 0x6000;
const uint32_t CONFIRM_STYLES      = 0x294030;
const uint32_t COLOR_ONLINE        = 0xFFFFEAB8;
const uint32_t COLOR_OFFLINE       = 0xFFA0A0A0;
const uint32_t DRAW_FLAGS          = 16;
const uint32_t TIMER_ROWS          = 0;
const float    ROWS_SECONDS        = 60;
// The same id as TIMER_ROWS does no harm, because this timer is set on the tooltip's frame and the
// other on the page's.
const uint32_t TIMER_TIP           = 0;
const float    TIP_SECONDS         = 30;
const float    LINE                = 20;
const float    MENU_WIDTH          = 32;
const float    MENU_HEIGHT         = 16;
const float    ROW_MIN_WIDTH       = 100;
// A member's tip opens away from the screen's nearer edge: {anchor, alignment}.
const uint32_t TIP_ROW_RIGHT[2]    = { 3, 12 };
const uint32_t TIP_ROW_LEFT[2]     = { 5, 10 };
const TextId   TEXT_OFFLINE        = 493;

// Messages of the member list, of a category and of a row.
const uint32_t LIST_MSG_ADD        = 70;    // data: const GuildMember *
// Adds without rewriting the category title, so a batch of these must be followed by
// LIST_MSG_HEADERS or the titles keep stale counts.
const uint32_t LIST_MSG_ADD_QUIET  = 71;
const uint32_t LIST_MSG_HEADERS    = 72;
const uint32_t LIST_MSG_REMOVE     = 73;    // value: member key
const uint32_t LIST_MSG_CHANGED    = 74;    // data: const GuildMember *
const uint32_t LIST_MSG_KEEP       = 76;    // value: keep the invited and guest categories
const uint32_t LIST_MSG_TIMES      = 78;
const uint32_t LIST_MSG_EXTRAS     = 79;    // re-test the information texts and edits
// These values overlap the list's (73 is also LIST_MSG_REMOVE). That works because list messages
// are sent to the list frame and these to row frames, so a message must not be forwarded from one
// to the other.
const uint32_t ROW_MSG_REFRESH     = 73;    // data: const GuildMember *
const uint32_t ROW_MSG_TIME        = 74;
const uint32_t ROW_MSG_ONLINE      = 72;    // result: uint32_t, the online state last shown

// One variable serves all rows. Each new row writes its own key here just before it registers its
// tip, so afterwards it holds the key of the row created last.
uint32_t s_tipKey;      // create param handed through FrameSetTip

FrameId Child (FrameId frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// The member a row or tooltip reads: null (logged) when the client no longer knows it,
// a removal that raced a timer or a click.
const GuildMember * Member (uint32_t key, const char what[]) {
    const GuildMember * member = GuildCliFindMember(key);
    if (!member)
        LogMsg(2, "Guild: member %u of a %s no longer known, nothing done", key, what);
    return member;
}

// Compares display names, not keys. While the client has no own name, no member counts as the
// player's own.
bool IsOwn (const GuildMember & member) {
    const wchar_t * own = GuildCliGetOwnMemberName();
    return own && !StrCmp(own, member.displayName);
}

bool ShowExtras () {
    return !MissionCliIsObserver();
}

//===========================================================================
// Tooltip
//===========================================================================
class CGuildMemberTip : public UiCtlInstance {
public:
    // Update messages arrive for every changed member. One for another key is dropped, but it
    // still ends here and does not reach the base class.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == GUILD_UI_MSG_MEMBER_UPDATED) {
            const GuildMsgMemberUpdated * update = (const GuildMsgMemberUpdated *)data;
            if (update && update->member && update->member->memberId == m_key)
                Refresh();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    // Creates all six text lines once; Refresh later shows or hides them, so line codes 0 to 5
    // stay valid for layout and measuring. Without a create parameter the key is 0, which Refresh
    // looks up like any other key.
    void OnCreate (void * data) override {
        const uint32_t * key = GuildCreateParam<uint32_t>(data);
        m_key = key ? *key : 0;
        GuildCreateText(m_frameId, 0, 0, UiCtlTextProc, nullptr, nullptr);
        for (uint32_t line = 1; line <= 5; ++line)
            GuildCreateText(m_frameId, 0, line, CtlTextProc, nullptr, nullptr);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameSubscribeMsg(m_frameId, GUILD_UI_MSG_MEMBER_UPDATED);
        Refresh();
    }
    void OnTimer (void *) override {
        Refresh();
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        float y = layout.height;
        for (uint32_t line = 0; line <= 5; ++line) {
            const FrameId text = Child(m_frameId, line);
            if (!FrameIsShown(text))
                continue;
            y -= LINE;
            FrameSetRect(text, { 0, y }, { layout.width, LINE });
            if (line == 1)
                y -= LINE;
        }
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        float h = 0;
        for (uint32_t line = 0; line <= 5; ++line)
            h += FrameIsShown(Child(m_frameId, line)) ? (line == 1 ? 2 * LINE : LINE) : 0;
        *measure.answer = { 240, h };
    }

private:
    // A null text hides the line, and that is how Refresh leaves out what does not apply to a
    // member.
    void Line (uint32_t line, const CodedString * text) {
        const FrameId frame = Child(m_frameId, line);
        FrameShow(frame, text != nullptr);
        if (text)
            GuildSetText(frame, text);
    }
    // Rebuilds every line from the client's current record. The timer is set before the lookup, so
    // a tip whose member is missing keeps its old text and tries again after TIP_SECONDS.
    void Refresh () {
        FrameTimerSet(m_frameId, TIMER_TIP, TIP_SECONDS);
        const GuildMember * member = Member(m_key, "tooltip");
        if (!member)
            return;
        wchar_t name[GUILD_MEMBER_CHARS + 1] = {}, display[GUILD_MEMBER_CHARS + 1] = {};
        wchar_t third[GUILD_MEMBER_CHARS + 1] = {}, note[GUILD_TEXT_CHARS + 1] = {};
        StrCopy(name, member->name, ARRSIZE(name));
        StrCopy(display, member->displayName, ARRSIZE(display));
        StrCopy(third, member->thirdName, ARRSIZE(third));
        StrCopy(note, member->text, ARRSIZE(note));
        const bool guest = member->rank == GUILD_RANK_INVITED || member->rank == GUILD_RANK_GUEST;
        Line(0, TextEncode(8, TEXT_PARAM_STR_FIRST, display, 0));
        Line(1, StrCmp(name, display) ? TextEncode(559, TEXT_PARAM_STR_FIRST, name, 0) : nullptr);
        Line(2, TextEncode(guest ? 553 : 554, TEXT_PARAM_CODED_FIRST, GuildDate(GuildMemberJoinDate(*member)), 0));
        Line(3, TextEncode(555, TEXT_PARAM_STR_FIRST, third, 0));
        Line(4, !guest && note[0] ? TextEncode(8, TEXT_PARAM_STR_FIRST, note, 0) : nullptr);
        const CodedString * status = TextFromId(GuildMemberStatusText(GuildMemberStatus(*member)));
        TimeDuration seen;
        // Invited members and guests get no status line. For the others the result of
        // GuildMemberLastSeen decides between the form with an elapsed time and the plain one; the
        // duration it fills in is not used here.
        if (guest)
            Line(5, nullptr);
        else if (GuildMemberLastSeen(*member, TimeGetMs(), &seen)) {
            // The record holds minutes offline as of its last update, so the time since that
            // update is added. A record updated 90000 ms ago with 10 minutes offline gives 90 +
            // 600 = 690 seconds. The 60ull keeps the product in 64 bits.
            const uint64_t seconds = (uint64_t)((TimeGetMs() - member->updateTime) / 1000)
                + 60ull * GuildMemberMinutesOffline(*member);
            Line(5, TextEncode(38395, TEXT_PARAM_CODED_FIRST, status, TEXT_PARAM_CODED_FIRST + 1,
                ConstTimeFormatSimpleElapsed(seconds), 0));
        }
        else
            Line(5, TextEncode(557, TEXT_PARAM_CODED_FIRST, status, 0));
        FrameInvalidateLayout(m_frameId);
    }

    uint32_t m_key = 0;
};

//===========================================================================
// Row
//===========================================================================
class CGuildMemberRow : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // Reports the state the row last displayed, not the record's. The category relies on
            // this to learn what a row was counted as before a change.
            case ROW_MSG_ONLINE:
                if (result)
                    *(uint32_t *)result = m_online;
                return 0;
            case ROW_MSG_REFRESH:
                if (data)
                    Refresh(*(const GuildMember *)data, true);
                return 0;
            // A timer tick brings no record, so the row looks its member up, and the unforced
            // refresh touches the texts just when the shown state or time has changed.
            case ROW_MSG_TIME:
                if (const GuildMember * member = Member(m_key, "row"))
                    Refresh(*member, false);
                return 0;
            case GUILD_UI_MSG_RANK:
                if (const GuildMember * member = Member(m_key, "row"))
                    UpdateEnabled(*member);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    // The parameter is the address of a pointer to the record, as CGuildMemberCategory::Add passes
    // it. That pointer is a local of Add, so everything needed from it is read here and the key
    // alone is kept.
    void OnCreate (void * data) override {
        const GuildMember * const * param = GuildCreateParam<const GuildMember *>(data);
        const GuildMember * member = param ? *param : nullptr;
        ASSERT(member);
        m_key = member->memberId;
        // RowSortsAfter reads the key back from the frame's user data to compare two rows, so it
        // must be set for sorting to work.
        FrameSetUserData(m_frameId, m_key);
        // The face is the small button's art: enabled, or greyed with the row.
        const UiCtlDropMenuParam menu = { UiSmallButtonProc, nullptr };
        FrameCreate(m_frameId, INNER_STYLES, ROW_CHILD_MENU, UiCtlDropMenuProc, (void *)&menu, nullptr);
        const FrameId name = GuildCreateText(m_frameId, ROW_TEXT_STYLES, ROW_CHILD_NAME, CtlTextProc, nullptr, nullptr);
        FrameSendMsg(name, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)DRAW_FLAGS, nullptr);
        // Invited members have no status text. OnLayout and Refresh test for the missing child
        // instead of the rank, and a rank change moves the member to a new row, so the choice made
        // here stays right for the row's lifetime.
        if (member->rank != GUILD_RANK_INVITED) {
            const FrameId status = GuildCreateText(m_frameId, ROW_TEXT_STYLES, ROW_CHILD_STATUS, CtlTextProc, nullptr,
                nullptr);
            FrameSendMsg(status, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)DRAW_FLAGS, nullptr);
        }
        s_tipKey = m_key;
        FrameSetTip(m_frameId, 0, UiCtlInstanceProc<CGuildMemberTip>, &s_tipKey, sizeof(s_tipKey));
        FrameSubscribeMsg(m_frameId, GUILD_UI_MSG_RANK);
        // Forced, because the zero-initialised fields already match an offline member with no
        // known time. An unforced refresh would see no change for such a member and leave the name
        // and status empty.
        Refresh(*member, true);
    }
    // Uses the last displayed online state as a quick test; Whisper then checks the current record
    // again.
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        if (mouse && (mouse->flag & 1) && mouse->button == 0 && m_online)
            Whisper();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == ROW_CHILD_MENU) {
            // The menu is filled when it opens rather than when the row is created, so its entries
            // follow the player's and the member's current rank and state.
            if (notify.notifyId == UI_CTLMENU_NOTIFY_OPENED && Child(notify.childId, UI_CTLMENU_CHILD_LIST))
                FillMenu(notify.childId);
            else if (notify.notifyId == UI_CTLMENU_NOTIFY_CHOSEN)
                Choose((uint32_t)notify.value1);
        }
        else if (notify.childCode == ROW_CHILD_CONFIRM) {
            // The code is copied first because m_pending is cleared and the dialog destroyed
            // before the action starts. Start therefore runs with no confirmation left open on
            // this row.
            const uint32_t code = m_pending;
            if (notify.notifyId == GUILD_DLG_NOTIFY_OK) {
                m_pending = 0;
                FrameDestroy(notify.childId);
                Start(code);
            }
            else if (notify.notifyId == GUILD_DLG_NOTIFY_CANCEL) {
                m_pending = 0;
                FrameDestroy(notify.childId);
            }
        }
    }
    // The status text is measured and set against the right edge, and the name gets what is left.
    // In a 300 by 20 row with a status 60 wide, the menu sits at y 2, the name starts at 34 with
    // width 300 - 34 - 68 = 198, and the status starts at 240.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float w = layout.width, h = layout.height;
        // The menu button keeps its own size, centred on the row (stretched to the row
        // its face's art was drawn out of shape).
        const float menuH = h < MENU_HEIGHT ? h : MENU_HEIGHT;
        FrameSetRect(Child(m_frameId, ROW_CHILD_MENU), { 0, (h - menuH) / 2 }, { MENU_WIDTH, menuH });
        const FrameId status = Child(m_frameId, ROW_CHILD_STATUS);
        FrameSizeF size = { 0, 0 };
        if (status) {
            FrameMeasure(status, &size, { w, h });
            FrameSetRect(status, { w - size.w, 0 }, { size.w, h });
        }
        const float nameX = MENU_WIDTH + 2;
        const float nameW = w - nameX - (status ? size.w + 8 : 0);
        // In a narrow row the menu and status can use up the whole width, so the name's width is
        // held at zero rather than going negative.
        FrameSetRect(Child(m_frameId, ROW_CHILD_NAME), { nameX, 0 }, { nameW > 0 ? nameW : 0, h });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width > ROW_MIN_WIDTH ? measure.width : ROW_MIN_WIDTH, LINE };
    }
    // Placed: the tip opens by the side of the screen the row's centre is on.
    void OnMoved (void *) override {
        FrameSizeF size = {}, root = {};
        FrameGetRects(m_frameId, nullptr, &size, nullptr, nullptr);
        FrameGetRootSize(&root);
        FramePointF centre = {};
        FrameMapPointBetween(&centre, m_frameId, { size.w / 2, size.h / 2 }, 0);
        // The constants are named for the side the row is on. With a root 1024 wide, a centre at
        // 700 takes TIP_ROW_RIGHT, and one at exactly 512 takes TIP_ROW_LEFT.
        const uint32_t * options = centre.x > root.w / 2 ? TIP_ROW_RIGHT : TIP_ROW_LEFT;
        FrameSetTipOptions(m_frameId, options[0], options[1], nullptr);
    }

private:
    // The menu is usable for an online member, for the player's own row, and for an offline member
    // of lower rank when the player is above GUILD_RANK_MEMBER. It depends on the player's rank as
    // well, so it also runs on GUILD_UI_MSG_RANK.
    void UpdateEnabled (const GuildMember & member) {
        const uint32_t rank = GuildCliGetPlayerRank();
        const bool enabled = GuildMemberIsOnline(member) || (rank > GUILD_RANK_MEMBER && member.rank < rank)
            || IsOwn(member);
        FrameEnable(Child(m_frameId, ROW_CHILD_MENU), enabled);
    }
    // With force the name and menu state are rewritten too, for a new row or a changed record.
    // Without it this is the periodic pass, which ends early when nothing visible has changed.
    void Refresh (const GuildMember & member, bool force) {
        const bool online = GuildMemberIsOnline(member);
        TimeDuration seen = { TIME_UNIT_SECONDS, 0 };
        const bool known = GuildMemberLastSeen(member, TimeGetMs(), &seen);
        // An unknown last-seen time is stored as unit 0 and count 0, and the zero count later
        // selects the plain offline text.
        const uint32_t unit = known ? (uint32_t)seen.unit : 0, count = known ? seen.count : 0;
        if (force) {
            wchar_t display[GUILD_MEMBER_CHARS + 1] = {};
            StrCopy(display, member.displayName, ARRSIZE(display));
            GuildSetText(Child(m_frameId, ROW_CHILD_NAME), TextEncode(8, TEXT_PARAM_STR_FIRST, display, 0));
            UpdateEnabled(member);
        }
        // For an online member the time is ignored. For an offline one the unit and the count are
        // both compared, so going from 59 of one unit to 1 of the next counts as a change, while a
        // tick that leaves both the same costs no new text or layout.
        const bool changed = force || online != (m_online != 0) || (!online && (unit != m_unit || count != m_count));
        m_online = online;
        m_unit = unit;
        m_count = count;
        if (!changed)
            return;
        const uint32_t color = online ? COLOR_ONLINE : COLOR_OFFLINE;
        // Rows of invited members keep the name's default colour, as they show no online state.
        if (member.rank != GUILD_RANK_INVITED)
            GuildSetColor(Child(m_frameId, ROW_CHILD_NAME), color);
        const FrameId status = Child(m_frameId, ROW_CHILD_STATUS);
        if (!status)
            return;
        const uint32_t state = GuildMemberStatus(member);
        if (online) {
            // An unexpected state is logged, and the row still asks GuildMemberStatusText for its
            // text.
            if (state >= 4)
                LogMsg(2, "Guild: member %u has online state %u, shown plainly", member.memberId, state);
            GuildSetText(status, TextFromId(GuildMemberStatusText(state)));
        }
        else if (!count)
            GuildSetText(status, TextFromId(TEXT_OFFLINE));
        else
            GuildSetText(status, ConstTimeFormatElapsed(seen));
        GuildSetColor(status, color);
        // The status is right-aligned by its measured width, so a new text moves both it and the
        // room left for the name.
        FrameInvalidateLayout(m_frameId);
    }
    // Asks GuildMemberMenu for the entries that fit this member and the player's rank, then adds
    // them in that order. If the member is gone, nothing is added.
    void FillMenu (FrameId menu) {
        const GuildMember * member = Member(m_key, "menu");
        if (!member)
            return;
        const bool own = IsOwn(*member);
        GuildMenuEntry entries[GUILD_MENU_ENTRIES];
        const unsigned count = GuildMemberMenu(*member, own, GuildCliGetPlayerRank(), entries);
        wchar_t display[GUILD_MEMBER_CHARS + 1] = {};
        StrCopy(display, member->displayName, ARRSIZE(display));
        const wchar_t * guildName = GuildCliGetName(0);
        for (unsigned i = 0; i < count; ++i) {
            // A separator goes in where the group number changes, never before the first entry.
            // Groups 1, 1, 2 give one separator, ahead of the third entry.
            if (i && entries[i].group != entries[i - 1].group)
                FrameSendMsg(menu, UI_CTLMENU_MSG_SEPARATOR, nullptr, nullptr);
            // Entries on the player's own row are worded with the guild's name, those on another
            // member's row with that member's display name.
            const wchar_t * param = own ? (guildName ? guildName : L"") : display;
            const UiCtlDropMenuItem item = { entries[i].code,
                { nullptr, nullptr, nullptr, TextEncode(entries[i].text, TEXT_PARAM_STR_FIRST, param, 0) } };
            FrameSendMsg(menu, entries[i].disabled ? UI_CTLMENU_MSG_ADD_DISABLED : UI_CTLMENU_MSG_ADD, (void *)&item,
                nullptr);
        }
    }
    // Reached from a mouse press and from the menu. Either can come after the member went offline
    // or was removed, so the current record decides, and nothing is sent when it fails.
    void Whisper () {
        const GuildMember * member = Member(m_key, "row");
        if (!member || !GuildMemberIsOnline(*member))
            return;
        wchar_t display[GUILD_MEMBER_CHARS + 1] = {};
        StrCopy(display, member->displayName, ARRSIZE(display));
        FrameBroadcastMsg(GMCHAT_UI_MSG_WHISPER, display, nullptr);
    }
    // Menu codes are transaction codes apart from the whisper, which is therefore handled before
    // the range check. A transaction without a confirmation text starts at once; the others wait
    // in m_pending for the dialog's answer.
    void Choose (uint32_t code) {
        if (code == GUILD_ACTION_WHISPER) {
            Whisper();
            return;
        }
        if (code == TRANSACTION_NONE || code >= TRANSACTIONS)
            return;
        const TextId confirm = GuildMenuConfirmText(code);
        if (!confirm) {
            Start(code);
            return;
        }
        const GuildMember * member = Member(m_key, "row");
        if (!member)
            return;
        // Every confirmation uses the same child code, so an unanswered one is removed before the
        // next is created. Its pending code is then overwritten below.
        if (const FrameId old = Child(m_frameId, ROW_CHILD_CONFIRM))
            FrameDestroy(old);
        wchar_t display[GUILD_MEMBER_CHARS + 1] = {};
        StrCopy(display, member->displayName, ARRSIZE(display));
        // Disbanding and leaving concern the guild and not the row's member, so their question
        // takes no name.
        const bool self = code == TRANSACTION_DISBAND || code == TRANSACTION_LEAVE;
        m_pending = code;
        GuildConfirmCreate(m_frameId, ROW_CHILD_CONFIRM, CONFIRM_STYLES,
            self ? TextFromId(confirm) : TextEncode(confirm, TEXT_PARAM_STR_FIRST, display, 0));
    }
    // Disband and leave need no target and go out with key 0 and the guild's name. Any other code
    // needs the member, who is looked up again because the record may have gone while the dialog
    // was open.
    void Start (uint32_t code) {
        if (code == TRANSACTION_DISBAND || code == TRANSACTION_LEAVE) {
            const wchar_t * guildName = GuildCliGetName(0);
            GuildTransactionRequest(code, { 0, nullptr }, guildName ? guildName : L"");
            return;
        }
        const GuildMember * member = Member(m_key, "row");
        if (!member)
            return;
        // The request carries the member's name field, whereas the menu and the confirmation show
        // displayName. The two can differ, so they must not be swapped.
        wchar_t name[GUILD_MEMBER_CHARS + 1] = {};
        StrCopy(name, member->name, ARRSIZE(name));
        GuildTransactionRequest(code, { member->memberId, name }, name);
    }

    uint32_t m_key = 0;
    uint32_t m_online = 0;
    uint32_t m_unit = 0;
    uint32_t m_count = 0;
    // Transaction code waiting for the open confirmation; cleared by either answer.
    uint32_t m_pending = 0;
};

//===========================================================================
// Category
//===========================================================================
bool RowSortsAfter (FrameId a, FrameId b) {
    // The rows carry keys, so both records are looked up for each comparison. If either member is
    // unknown the answer is false, which leaves the pair in its present order as far as this test
    // goes.
    const GuildMember * left = GuildCliFindMember(FrameGetUserData(a));
    const GuildMember * right = GuildCliFindMember(FrameGetUserData(b));
    return left && right && GuildMemberSortsAfter(*left, *right, TimeGetMs());
}

// One rank's rows under a collapsible title. The total and online counts are adjusted as rows
// come, go and change, so the title can be rewritten without walking the rows.
class CGuildMemberCategory : public CGuildCategory {
public:
    // The create parameter is the rank. Its bit in the shared context decides whether the category
    // starts open: with m_memberCollapsed at 4, rank 2 starts closed. The test against 32 keeps
    // the shift within the width of the mask.
    void OnCreate (void * data) override {
        const uintptr_t * rank = GuildCreateParam<uintptr_t>(data);
        m_rank = rank ? (uint32_t)*rank : 0;
        BuildCategory(GuildRankHeader(m_rank, 0, 0), RowSortsAfter,
            !(m_rank < 32 && (GuildContextGet()->m_memberCollapsed >> m_rank) & 1));
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        UpdateExtras();
    }

    bool Has (uint32_t key) const {
        return CtlFrameListGetItemFrameId(Rows(), key) != 0;
    }
    // With header false the counts change but the title does not, and the caller must call
    // UpdateHeader when the batch is done.
    void Add (const GuildMember & member, bool header) {
        const GuildMember * record = &member;
        CtlFrameListAddItem(Rows(), 0, member.memberId, UiCtlInstanceProc<CGuildMemberRow>, (void *)&record);
        ++m_total;
        m_online += GuildMemberIsOnline(member) ? 1 : 0;
        if (header)
            UpdateHeader();
    }
    // Returns false when this category has no such row, which lets the list try one category after
    // another.
    bool Remove (uint32_t key) {
        const FrameId row = CtlFrameListGetItemFrameId(Rows(), key);
        if (!row)
            return false;
        uint32_t online = 0;
        // The row is asked before it is removed, because it alone still knows the state it
        // displayed. The client's record may already be gone or hold the new state.
        FrameSendMsg(row, ROW_MSG_ONLINE, nullptr, &online);
        FrameSendMsg(Rows(), CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)key, nullptr);
        ASSERT(m_total > 0 && (!online || m_online > 0));
        --m_total;
        m_online -= online ? 1 : 0;
        UpdateHeader();
        return true;
    }
    // Returns false when the member has no row here, which tells the list that the member is new
    // or comes from another rank.
    bool Update (const GuildMember & member) {
        const FrameId row = CtlFrameListGetItemFrameId(Rows(), member.memberId);
        if (!row)
            return false;
        uint32_t before = 0;
        // Must come before the refresh, which overwrites the row's stored state. The difference
        // between before and after moves the online count: a row that was online and is now
        // offline takes 3 down to 2.
        FrameSendMsg(row, ROW_MSG_ONLINE, nullptr, &before);
        FrameSendMsg(row, ROW_MSG_REFRESH, (void *)&member, nullptr);
        FrameSendMsg(Rows(), CTL_FLIST_MSG_PLACE, (void *)(uintptr_t)member.memberId, nullptr);
        const bool online = GuildMemberIsOnline(member);
        if (online && !before)
            ++m_online;
        else if (!online && before)
            --m_online;
        ASSERT(m_online <= m_total);
        UpdateHeader();
        return true;
    }
    // Walks the rows by key. row is cleared before each step so the loop ends when no further item
    // is returned, and key is copied because the call writes its result into the same variable.
    void RefreshTimes () {
        FrameId row = 0;
        uint32_t key = 0;
        CtlFrameListGetRelativeItem(Rows(), CTL_FLIST_REL_FIRST, 0, &row, &key);
        while (row) {
            FrameSendMsg(row, ROW_MSG_TIME, nullptr, nullptr);
            const uint32_t after = key;
            row = 0;
            CtlFrameListGetRelativeItem(Rows(), CTL_FLIST_REL_AFTER, after, &row, &key);
        }
        // The sort order takes the current time into account, so it is redone once the texts are
        // fresh. Sorting after the walk keeps the order stable while stepping from key to key.
        FrameSendMsg(Rows(), CTL_FLIST_MSG_SORT, nullptr, nullptr);
    }
    void UpdateHeader () {
        SetTitle(GuildRankHeader(m_rank, m_total, m_online));
    }
    // The information text and the invitation edit of the invited and guest categories.
    void UpdateExtras () {
        if (m_rank != GUILD_RANK_INVITED && m_rank != GUILD_RANK_GUEST)
            return;
        const uint32_t rank = GuildCliGetPlayerRank();
        const uint32_t status = GuildCliGetGuildStatus(0);
        TextId info = 0;
        bool edit = false;
        // For an observer the text stays 0 and the edit false, and these still go to SetExtras so
        // that the category is set to show neither.
        if (ShowExtras()) {
            if (m_rank == GUILD_RANK_INVITED) {
                info = rank < GUILD_RANK_OFFICER ? 36693 : 516;
                edit = rank > GUILD_RANK_MEMBER;
            }
            else {
                // The player's rank is tested before the guild's status, as the edit needs both. A
                // player above GUILD_RANK_MEMBER in a guild below GUILD_STATUS_MAP gets text 36695
                // and no edit.
                info = rank <= GUILD_RANK_MEMBER ? 36694 : status < GUILD_STATUS_MAP ? 36695 : 515;
                edit = rank >= GUILD_RANK_OFFICER && status >= GUILD_STATUS_MAP;
            }
        }
        SetExtras(info, edit, m_rank == GUILD_RANK_INVITED ? 2 : 1);
    }

private:
    // Stores the state in the shared context, so a category that is dropped when empty and made
    // again later opens as the player left it. Closing rank 2 sets bit 4, opening it clears that
    // bit.
    void OnToggled (bool open) override {
        if (m_rank < 32) {
            uint32_t & bits = GuildContextGet()->m_memberCollapsed;
            bits = open ? bits & ~(1u << m_rank) : bits | (1u << m_rank);
        }
    }

    uint32_t m_rank = 0;
    // A count of online rows here, unlike the row's field of the same name, which holds a state.
    unsigned m_online = 0;
};

//===========================================================================
// Member list
//===========================================================================
class CGuildMemberList : public TGuildCategoryList<CGuildMemberCategory> {
public:
    // Add and change messages carry a pointer to the record and are ignored when it is null.
    // Remove carries the key itself in the pointer value, and keep is true for any non-null value.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case LIST_MSG_ADD:
            case LIST_MSG_ADD_QUIET:
                if (data)
                    Add(*(const GuildMember *)data, hdr.msgId == LIST_MSG_ADD);
                return 0;
            case LIST_MSG_HEADERS:
                ForEach([] (CGuildMemberCategory * category) { category->UpdateHeader(); });
                return 0;
            case LIST_MSG_REMOVE:
                Remove((uint32_t)(uintptr_t)data);
                return 0;
            case LIST_MSG_CHANGED:
                if (data)
                    Changed(*(const GuildMember *)data);
                return 0;
            case LIST_MSG_KEEP:
                SetKeep(data != nullptr);
                return 0;
            case LIST_MSG_TIMES:
                ForEach([] (CGuildMemberCategory * category) { category->RefreshTimes(); });
                return 0;
            case LIST_MSG_EXTRAS:
                ForEach([] (CGuildMemberCategory * category) { category->UpdateExtras(); });
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    // Visits the existing categories in order of rank number, which need not be their order on
    // screen; ranks without a category are skipped.
    template <class F>
    void ForEach (F func) {
        for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank) {
            if (CGuildMemberCategory * category = Category(rank))
                func(category);
        }
    }
    // The rank is the category's key in the list, the same key Drop removes it by, while a
    // separate sort key sets its position.
    CGuildMemberCategory * Make (uint32_t rank) {
        return TGuildCategoryList::Make(rank, GuildRankSortKey(rank));
    }
    void Add (const GuildMember & member, bool header) {
        if (member.rank >= GUILD_RANKS) {
            LogMsg(2, "Guild: member %u of rank %u skipped", member.memberId, member.rank);
            return;
        }
        Make(member.rank)->Add(member, header);
    }
    // Removes a category once its last row is gone. The invited and guest categories stay even
    // when empty while m_keep is set, since officers need their invitation edits.
    void Drop (uint32_t rank) {
        CGuildMemberCategory * category = Category(rank);
        if (!category || !category->Empty())
            return;
        if (m_keep && (rank == GUILD_RANK_INVITED || rank == GUILD_RANK_GUEST))
            return;
        FrameSendMsg(List(), CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)rank, nullptr);
    }
    // Searches every category because the caller has just a key, and after a rank change the
    // record no longer tells which category holds the row. An unknown key changes nothing.
    void Remove (uint32_t key) {
        for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank) {
            CGuildMemberCategory * category = Category(rank);
            if (category && category->Remove(key)) {
                Drop(rank);
                return;
            }
        }
    }
    // If the row is already under the member's rank it is updated in place. Otherwise the member
    // moves: going from rank 2 to 3, category 3 finds no row, Remove takes it out of 2 and drops
    // that category if it is empty, and Add builds a new row under 3. A member without a row is
    // simply added.
    void Changed (const GuildMember & member) {
        if (member.rank < GUILD_RANKS) {
            if (CGuildMemberCategory * category = Category(member.rank)) {
                if (category->Update(member))
                    return;
            }
        }
        Remove(member.memberId);
        Add(member, true);
    }
    void SetKeep (bool keep) {
        // Set before the calls below, because Drop reads it and would otherwise refuse to remove
        // the two categories.
        m_keep = keep;
        if (keep) {
            Make(GUILD_RANK_INVITED);
            Make(GUILD_RANK_GUEST);
        }
        else {
            Drop(GUILD_RANK_INVITED);
            Drop(GUILD_RANK_GUEST);
        }
        // Runs even when no category was made or dropped, since a change of rank can alter the
        // texts and edits of those already there.
        ForEach([] (CGuildMemberCategory * category) { category->UpdateExtras(); });
    }

    bool m_keep = false;
};

//===========================================================================
// Page
//===========================================================================
class CGuildRoster : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GUILD_UI_MSG_MEMBER_ADDED:
                if (data)
                    Send(LIST_MSG_ADD, data);
                else
                    LogMsg(2, "Guild: member added without data dropped");
                return 0;
            case GUILD_UI_MSG_MEMBER_REMOVED:
                // The page receives a pointer to the key, and the list expects the key itself, so
                // it is read out here while the pointer is valid.
                if (data)
                    Send(LIST_MSG_REMOVE, (void *)(uintptr_t)*(const uint32_t *)data);
                return 0;
            case GUILD_UI_MSG_MEMBER_UPDATED: {
                const GuildMsgMemberUpdated * update = (const GuildMsgMemberUpdated *)data;
                if (update && update->member)
                    Send(LIST_MSG_CHANGED, (void *)update->member);
                else
                    LogMsg(2, "Guild: member change without data dropped");
                return 0;
            }
            // The list refreshes the texts and edits as part of this message, so no
            // LIST_MSG_EXTRAS is needed. The rows subscribe to the rank message themselves to
            // update their menu buttons.
            case GUILD_UI_MSG_RANK:
                Send(LIST_MSG_KEEP, (void *)(uintptr_t)Keep());
                return 0;
            case GUILD_UI_MSG_STATUS:
                Send(LIST_MSG_EXTRAS, nullptr);
                return 0;
            case GUILD_UI_MSG_GUILD_FULL: {
                const GuildMsgGuild * guild = (const GuildMsgGuild *)data;
                // The message can concern any guild, so the cape is redrawn for the player's own
                // alone. The layout follows because the members' width depends on whether the cape
                // shows.
                if (guild && guild->guildId == GuildCliGetPlayerGuildId()) {
                    GuildShowCape(Child(m_frameId, PAGE_CHILD_TABARD), guild->guildId);
                    FrameInvalidateLayout(m_frameId);
                }
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    // The list frame must exist before the first Send. The members known so far are added first,
    // and the subscriptions come last, so later changes act on a filled list.
    void OnCreate (void *) override {
        FrameCreate(m_frameId, 0, PAGE_CHILD_MEMBERS, UiCtlInstanceProc<CGuildMemberList>, nullptr, L"Members");
        const UiTabardDesign design = { 0, nullptr };
        const FrameId tabard = FrameCreate(m_frameId, TABARD_STYLES, PAGE_CHILD_TABARD, UiTabardProc, (void *)&design,
            L"Tabard");
        FrameSetLayer(tabard, -1);
        FrameSetName(m_frameId, L"GuildRoster");
        unsigned cursor = 0;
        const wchar_t * name;
        uint32_t status;
        // The cursor starts at 0 and, after each step, is the key of the member found, so it is
        // used directly for the lookup. The name and status returned with it are not used.
        while (GuildCliNextMember(0, &cursor, &name, &status)) {
            if (const GuildMember * member = GuildCliFindMember(cursor))
                Send(LIST_MSG_ADD_QUIET, (void *)member);
        }
        // One title update per category replaces one per member: 100 members in 5 ranks cost 5
        // updates instead of 100.
        Send(LIST_MSG_HEADERS, nullptr);
        Send(LIST_MSG_KEEP, (void *)(uintptr_t)Keep());
        GuildShowCape(tabard, GuildCliGetPlayerGuildId());
        for (uint32_t msg : { GUILD_UI_MSG_MEMBER_ADDED, GUILD_UI_MSG_MEMBER_REMOVED, GUILD_UI_MSG_MEMBER_UPDATED,
                              GUILD_UI_MSG_RANK, GUILD_UI_MSG_GUILD_FULL, GUILD_UI_MSG_STATUS })
            FrameSubscribeMsg(m_frameId, msg);
        FrameTimerSet(m_frameId, TIMER_ROWS, ROWS_SECONDS);
    }
    // Times since last seen grow without any message from the client, so the rows are refreshed on
    // a timer that is set again after each tick.
    void OnTimer (void *) override {
        Send(LIST_MSG_TIMES, nullptr);
        FrameTimerSet(m_frameId, TIMER_ROWS, ROWS_SECONDS);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // The cape takes the right quarter while it shows; without one (a guild whose
        // status has no cape yet) the members have the whole width.
        const FrameId tabard = Child(m_frameId, PAGE_CHILD_TABARD);
        // On a page of 800 by 600 a shown cape is 200 by 200 at 600, 400, and the members get a
        // width of 600. A hidden one counts as 0, which leaves them all 800.
        const float cape = tabard && FrameIsShown(tabard) ? layout.width / 4 : 0;
        FrameSetRect(Child(m_frameId, PAGE_CHILD_TABARD), { layout.width - cape, layout.height - cape }, { cape, cape });
        FrameSetRect(Child(m_frameId, PAGE_CHILD_MEMBERS), { 0, 0 }, { layout.width - cape, layout.height });
    }

private:
    // Only a player of officer rank or above who is not observing keeps the empty invited and
    // guest categories. Others see them just while they contain someone.
    static bool Keep () {
        return !MissionCliIsObserver() && GuildCliGetPlayerRank() >= GUILD_RANK_OFFICER;
    }
    void Send (uint32_t msg, void * data) {
        FrameSendMsg(Child(m_frameId, PAGE_CHILD_MEMBERS), msg, data, nullptr);
    }
};

} // namespace

// The single entry point of this code, to be passed as the frame procedure when the roster page is
// created. Everything else is in the unnamed namespace and cannot be reached from outside.
uint32_t GuildRosterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGuildRoster>(hdr, data, result);
}
