// The guild window's status page (see guild.h): the message of the day with its author,
// which officers and the leader edit, and the guild's history, newest on top.
#include "vd/ui/game/guild/guild.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "vd/const/consttime.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctledit.h"
#include "vd/ui/game/guild/guildlocal.h"
#include "vd/ui/uierror.h"

namespace {

// Builds two bordered panels of equal height, the message of the day above and the guild history
// below, each subscribing to the guild messages it handles. The upper panel switches between
// viewing and editing and keeps that mode in the enabled state of its cancel button. Cancelling
// reloads the text from the guild client, while submitting shows the new text at once and takes it
// back if a refusal arrives. The lower panel loads the events the client already holds, then puts
// each new one on top.
const uint32_t CHILD_MOTD        = 0;
const uint32_t CHILD_HISTORY     = 1;

// These codes serve both to look children up and to tell their notifications apart, so they must
// stay unique within the message panel. The history panel numbers its own children separately.
const uint32_t MOTD_TITLE        = 0;
const uint32_t MOTD_AUTHOR       = 1;
const uint32_t MOTD_EDIT         = 2;
const uint32_t MOTD_EDIT_BUTTON  = 3;
const uint32_t MOTD_CANCEL       = 4;
const uint32_t MOTD_SUBMIT       = 5;
const uint32_t MOTD_ERROR        = 6;

const uint32_t TITLE_STYLES      = 0x80000;
const uint32_t BUTTON_STYLES     = 0x20000;
const uint32_t EDIT_STYLES       = 0x2e0000;
const uint32_t AUTHOR_STYLES     = 0xc8000;
const uint32_t LIST_VIEW_STYLES  = 0x20000;
const uint32_t TITLE_TEXT_STYLE  = 8;
const TextId   TEXT_MOTD_TITLE   = 580;
const TextId   TEXT_AUTHOR       = 579;
const TextId   TEXT_EDITING      = 578;
const TextId   TEXT_HISTORY      = 577;
const TextId   TEXT_EVENT        = 31279;
const TextId   TEXT_REFUSED      = 617;
const TextId   TEXT_EDIT         = 18;
const TextId   TEXT_SUBMIT       = 23;
const TextId   TEXT_CANCEL       = 24;
// Height of a title, author or button row; both panels subtract it to find the room left for their
// main part.
const float    LINE              = 24;

FrameId Child (FrameId frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

//===========================================================================
// Message of the day
//===========================================================================
class CGuildMotd : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GUILD_UI_MSG_ANNOUNCEMENT:
                // While the player is typing, a new announcement must not overwrite the edit box.
                // Cancelling loads it later, since View reads the client again.
                if (!IsEditing()) {
                    FillEdit();
                    ShowAuthor();
                }
                return 0;
            case GUILD_UI_MSG_RANK:
                // Must run before UpdateButtons: that call disables the cancel button for lower
                // ranks, after which IsEditing would be false and the edit box would stay writable
                // with the typed text in it.
                if (GuildCliGetPlayerRank() < GUILD_RANK_OFFICER && IsEditing())
                    View();
                UpdateButtons();
                return 0;
            case GUILD_UI_MSG_RESULT:
                OnResult((const uint32_t *)data);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        const FrameId title = GuildCreateText(m_frameId, TITLE_STYLES, MOTD_TITLE, CtlTextProc,
            TextFromId(TEXT_MOTD_TITLE), L"TxtTitle");
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        GuildCreateButton(m_frameId, BUTTON_STYLES, MOTD_EDIT_BUTTON, TEXT_EDIT, L"BtnEdit");
        GuildCreateButton(m_frameId, BUTTON_STYLES, MOTD_SUBMIT, TEXT_SUBMIT, L"BtnSubmit");
        GuildCreateButton(m_frameId, BUTTON_STYLES, MOTD_CANCEL, TEXT_CANCEL, L"BtnCancel");
        const FrameId edit = FrameCreate(m_frameId, EDIT_STYLES, MOTD_EDIT, GmCtlEditProc, nullptr, L"EditMessage");
        // The same limit sizes the buffer in Submit, so the two have to change together.
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)GUILD_ANNOUNCE_CHARS, nullptr);
        GuildCreateText(m_frameId, AUTHOR_STYLES, MOTD_AUTHOR, CtlTextProc, nullptr, L"TxtAuthor");
        FrameSetName(m_frameId, L"GuildMotd");
        // Needs the children created above, as it reaches them by code. It also fills the author
        // line, made without text, and sets the buttons for the player's rank.
        View();
        FrameSubscribeMsg(m_frameId, GUILD_UI_MSG_ANNOUNCEMENT);
        FrameSubscribeMsg(m_frameId, GUILD_UI_MSG_RANK);
        FrameSubscribeMsg(m_frameId, GUILD_UI_MSG_RESULT);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case MOTD_EDIT_BUTTON:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Edit();
                break;
            case MOTD_CANCEL:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    View();
                break;
            case MOTD_SUBMIT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Submit();
                break;
            case MOTD_EDIT:
                // The edit box exists in both modes, so its keys count only while editing, where
                // escape acts as cancel and enter as submit.
                if (notify.notifyId == CTL_EDIT_NOTIFY_ESCAPE && IsEditing())
                    View();
                else if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER && IsEditing())
                    Submit();
                break;
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Rows are placed from the bottom: buttons at 0, author at 24, edit box at 48, title at
        // the top. With a height of 240 the edit box gets 240 - 72 = 168 and ends at 216, where
        // the title begins. At 72 or less its height is 0.
        const float w = layout.width, h = layout.height, third = w / 3;
        FrameSetRect(Child(m_frameId, MOTD_TITLE), { 0, h - LINE }, { w, LINE });
        FrameSetRect(Child(m_frameId, MOTD_AUTHOR), { 0, LINE }, { w, LINE });
        FrameSetRect(Child(m_frameId, MOTD_EDIT), { 0, 2 * LINE }, { w, h > 3 * LINE ? h - 3 * LINE : 0 });
        FrameSetRect(Child(m_frameId, MOTD_EDIT_BUTTON), { 0, 0 }, { third, LINE });
        FrameSetRect(Child(m_frameId, MOTD_SUBMIT), { third, 0 }, { third, LINE });
        FrameSetRect(Child(m_frameId, MOTD_CANCEL), { 2 * third, 0 }, { third, LINE });
    }

private:
    // Editing and viewing are told apart by the cancel button.
    bool IsEditing () const {
        // Enabling or disabling that button anywhere therefore changes the mode; SetEditing and
        // UpdateButtons are the places that do it here.
        return FrameIsEnabled(Child(m_frameId, MOTD_CANCEL));
    }
    // The cancel button has to be set before UpdateButtons is called, because UpdateButtons reads
    // the mode back from it.
    void SetEditing (bool editing) {
        FrameEnable(Child(m_frameId, MOTD_CANCEL), editing);
        FrameEnable(Child(m_frameId, MOTD_SUBMIT), editing);
        FrameSendMsg(Child(m_frameId, MOTD_EDIT), CTL_EDIT_MSG_SET_READ_ONLY, (void *)(uintptr_t)!editing, nullptr);
        UpdateButtons();
    }
    void UpdateButtons () {
        const bool officer = GuildCliGetPlayerRank() >= GUILD_RANK_OFFICER;
        // Read once before the changes below, the last of which writes to the very button the mode
        // is read from. Below officer rank all three buttons end up hidden and disabled, which
        // also ends editing.
        const bool editing = IsEditing();
        for (uint32_t code : { MOTD_EDIT_BUTTON, MOTD_SUBMIT, MOTD_CANCEL })
            FrameShow(Child(m_frameId, code), officer);
        FrameEnable(Child(m_frameId, MOTD_EDIT_BUTTON), officer && !editing);
        FrameEnable(Child(m_frameId, MOTD_SUBMIT), officer && editing);
        FrameEnable(Child(m_frameId, MOTD_CANCEL), officer && editing);
    }
    // Replaces whatever the box holds with the client's text, or empties it when the client has
    // none.
    void FillEdit () {
        const wchar_t * text = GuildCliGetAnnouncement();
        FrameSendMsg(Child(m_frameId, MOTD_EDIT), CTL_EDIT_MSG_SET_TEXT, (void *)(text ? text : L""), nullptr);
    }
    void ShowAuthor () {
        const wchar_t * author = GuildCliGetAnnouncementAuthor();
        ShowAuthorName(author);
    }
    // A null or empty name clears the line instead of showing the author text without a name.
    void ShowAuthorName (const wchar_t * author) {
        GuildSetText(Child(m_frameId, MOTD_AUTHOR), author && author[0]
            ? TextEncode(TEXT_AUTHOR, TEXT_PARAM_STR_FIRST, author, 0) : TextFromId(0));
    }
    void View () {
        SetEditing(false);
        FillEdit();
        ShowAuthor();
    }
    void Edit () {
        SetEditing(true);
        // Starts from the client's text, which may differ from a submitted one that is still on
        // show and not yet confirmed.
        FillEdit();
        GuildSetText(Child(m_frameId, MOTD_AUTHOR), TextFromId(TEXT_EDITING));
        FrameSetFocus(Child(m_frameId, MOTD_EDIT));
    }
    void Submit () {
        // One character more than the limit, for the terminator. The message takes the buffer size
        // in data and the buffer itself as the result.
        wchar_t text[GUILD_ANNOUNCE_CHARS + 1] = {};
        FrameSendMsg(Child(m_frameId, MOTD_EDIT), CTL_EDIT_MSG_GET_TEXT, (void *)(uintptr_t)ARRSIZE(text), text);
        text[GUILD_ANNOUNCE_CHARS] = 0;
        // Not View, which would put the client's old announcement back over the text just typed.
        SetEditing(false);
        // Shown at once; the server's 0x100000DA confirms it, a refusal restores it.
        const wchar_t * own = GuildCliGetOwnMemberName();
        // An empty message has no author, so submitting one clears the line.
        ShowAuthorName(text[0] ? own : nullptr);
        // Set before the request goes out, so that a result arriving during the call would still
        // be recognised.
        m_submitted = true;
        GuildCliSetAnnouncement(0, text);
    }
    // A message of the day goes out as transaction 0, which the window's manager does
    // not keep: its refusal is followed here, so the author line shown at once does not
    // outlive it.
    void OnResult (const uint32_t * words) {
        // Other results belong to the transaction manager, whose ids start at 1. A zero id counts
        // only while a submission is waiting.
        if (!words || words[0] != 0 || !m_submitted)
            return;
        // Cleared for success and refusal alike; a result of zero then needs nothing more, as the
        // text is already shown.
        m_submitted = false;
        if (!words[1])
            return;
        // If the player has started editing again, the typed text is kept and only the message box
        // appears.
        if (!IsEditing()) {
            FillEdit();
            ShowAuthor();
        }
        // Fills the same slots as the manager's generic error: the action's name, a name that is
        // empty here, and the result number.
        const CodedString * text = TextEncode(TEXT_REFUSED, TEXT_PARAM_CODED_FIRST, TextFromId(TEXT_MOTD_TITLE),
            TEXT_PARAM_STR_FIRST + 1, L"", TEXT_PARAM_NUM_FIRST, words[1], 0);
        // An earlier box is removed first so that two children never share the code MOTD_ERROR.
        if (const FrameId old = Child(m_frameId, MOTD_ERROR))
            FrameDestroy(old);
        UiMessageBoxCreate(m_frameId, MOTD_ERROR, text, false, false);
    }

    // True from Submit until the next result for transaction 0.
    bool m_submitted = false;
};

//===========================================================================
// History
//===========================================================================
const CtlViewChildParams s_eventList = { 0, CtlFrameListProc, nullptr };
const float HISTORY_ITEM_PAD = 4;

// An event's text with room above and below it, so that the events stand apart.
uint32_t GuildHistoryItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Text behaviour comes from the base procedure; this one changes only the insets.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = CtlTextMlProc;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_INSETS && result) {
        *(FrameRectF *)result = { 0, HISTORY_ITEM_PAD, 0, HISTORY_ITEM_PAD };
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class CGuildHistory : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == GUILD_UI_MSG_EVENT) {
            if (data)
                Add(*(const GuildEvent *)data);
            else
                LogMsg(2, "Guild: history event without data dropped");
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        const FrameId title = GuildCreateText(m_frameId, TITLE_STYLES, 0, CtlTextProc, TextFromId(TEXT_HISTORY),
            L"TxtTitle");
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        FrameCreate(m_frameId, LIST_VIEW_STYLES, 1, UiCtlViewProc, (void *)&s_eventList, L"ListEvents");
        FrameSetName(m_frameId, L"GuildHistory");
        // Ids run from 0 up to the first one the client does not have. Each event goes on top, so
        // the highest id ends up first.
        for (uint32_t id = 0; const GuildEvent * event = GuildCliGetEvent(id); ++id)
            Add(*event);
        FrameSubscribeMsg(m_frameId, GUILD_UI_MSG_EVENT);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(Child(m_frameId, 0), { 0, layout.height - LINE }, { layout.width, LINE });
        FrameSetRect(Child(m_frameId, 1), { 0, 0 }, { layout.width, layout.height > LINE ? layout.height - LINE : 0 });
    }

private:
    // Serves both the first filling and later events. Without a list page the event is not shown.
    void Add (const GuildEvent & event) {
        const FrameId list = CtlViewGetPage(Child(m_frameId, 1));
        if (!list)
            return;
        // The text is limited to GUILD_TEXT_CHARS characters, and the check below tests this copy
        // because the copy is what gets shown.
        wchar_t text[GUILD_TEXT_CHARS + 1] = {};
        StrCopy(text, event.text, ARRSIZE(text));
        // The event is the server's coded string; one that is not well formed is shown
        // as the plain text it holds.
        const bool coded = TextValidateCoded(text);
        if (!coded)
            LogMsg(2, "Guild: history event %u is no coded string, shown plainly", event.eventId);
        const CodedString * date = ConstTimeFormatDate(OsTimeFromDayMinute(event.value));
        // The date is always nested as a coded string, but the event only if it passed the check;
        // otherwise it goes in as a plain string, so a malformed one is never nested in the line.
        const CodedString * line = coded
            ? TextEncode(TEXT_EVENT, TEXT_PARAM_CODED_FIRST, date, TEXT_PARAM_CODED_FIRST + 1, text, 0)
            : TextEncode(TEXT_EVENT, TEXT_PARAM_CODED_FIRST, date, TEXT_PARAM_STR_FIRST + 1, text, 0);
        const CtlTextCreateParam param = { line };
        // Counts up from 1 and is never reused, so each item can be addressed by its own id.
        const uint32_t itemId = ++m_count;
        CtlFrameListAddItem(list, 0, itemId, GuildHistoryItemProc, (void *)&param);
        // Moving needs the item to be in the list already, hence adding first and then placing it
        // before the others.
        CtlFrameListMoveItem(list, itemId, CTL_FLIST_REL_FIRST, 0);
    }

    uint32_t m_count = 0;
};

// Holds no state of its own: it creates the two panels and divides the height, and the panels
// handle their messages themselves.
class CGuildStatus : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const FrameId motd = FrameCreate(m_frameId, 0, CHILD_MOTD, UiCtlInstanceProc<CGuildMotd>, nullptr, L"MOTD");
        FrameAddClass(motd, UiCtlBorderProc, 0);
        const FrameId history = FrameCreate(m_frameId, 0, CHILD_HISTORY, UiCtlInstanceProc<CGuildHistory>, nullptr,
            L"History");
        FrameAddClass(history, UiCtlBorderProc, 0);
        FrameSetName(m_frameId, L"GuildStatus");
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Vertical positions count from the bottom, so the message panel starts at half and the
        // history at 0.
        const float half = layout.height / 2;
        FrameSetRect(Child(m_frameId, CHILD_MOTD), { 0, half }, { layout.width, half });
        FrameSetRect(Child(m_frameId, CHILD_HISTORY), { 0, 0 }, { layout.width, half });
    }
};

} // namespace

uint32_t GuildStatusProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGuildStatus>(hdr, data, result);
}
