// The chat log, the state button and the tab strip of the chat window (see gmchat.h).
#include "vd/ui/game/chat/gmchat.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/account/acctstore.h"
#include "vd/account/accttemplate.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/chat/chat.h"
#include "vd/const/consttime.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/chat/gmchatlocal.h"
#include "vd/ui/game/templates/templates.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uimsg.h"
#include <cmath>

namespace {

// SetLine starts each line either with the timestamp text or with TEXT_EMPTY, so the parts that
// follow always have a coded text to be appended to. The TEXT_LINE ids take the name as first
// parameter and the spoken text as second.
const TextId TEXT_EMPTY          = 1;
const TextId TEXT_LITERAL        = 8;
const TextId TEXT_LINE           = 1643;
const TextId TEXT_LINE_OBSERVED  = 1644;
const TextId TEXT_LINE_TAGGED    = 2067;
const TextId TEXT_LINE_PARTY     = 36304;
const TextId TEXT_TIMESTAMP      = 100270;
const TextId TEXT_NOTICE_SUFFIX  = 57736;
// Indexed by template type. The same index is the key of the decode request and the place in the
// log's decoded disclaimers, so the three must keep one order.
const TextId TEXT_DISCLAIMERS[ACCOUNT_TEMPLATE_CODE_INVALID] = { 75648, 75647 };
// ARGB with alpha 200. SetLine passes it to the timestamp text as decimal digits, "3372220415".
const uint32_t TIMESTAMP_COLOR   = 0xC8FFFFFF;
const unsigned PREF_FLAG_TIMESTAMPS = 86;
// A line in a closed log stays for 18.5 seconds and then fades for 2.5, so it is gone 21 seconds
// after it was added.
const float    LINE_FRESH_S      = 18.5f;
const float    LINE_FADE_S       = 2.5f;

const uint32_t LOG_CHILD_VIEW    = 0;
const uint32_t VIEW_STYLES       = 0x92080;
const uint32_t LINE_CHILD_TEXT   = 0;
const uint32_t LINE_TEXT_STYLES  = 0x8200;
const uint32_t LINK_COLOR        = 0xFFFF0000;
const uint32_t TEXT_OPTIONS      = 24;
const unsigned NAME_CHARS        = 256;

// Raised in the line's create message and lowered in its destroy message. There is no lock, so
// both must stay on the game thread.
unsigned s_lineCount;                   // GmChatLogLine records alive

// Notifications of a line to the log, relayed by the list and the view.
const uint32_t LINE_NOTIFY_DISCLAIMER = 46;     // value1: type, value2: TArray<wchar_t> *
// The name lies in a local buffer of OnLinkClicked. A receiver that needs it after the
// notification must copy it.
const uint32_t LINE_NOTIFY_WHISPER    = 47;     // value1: the name
// The item id is the line frame's child code in the list.
const uint32_t LINE_NOTIFY_HIDE       = 48;     // value1: the item id
const uint32_t LOG_NOTIFY_WHISPER     = 6;

// For this message and the next one the state value itself travels in the data pointer; it is not
// an address.
const uint32_t BUTTON_MSG_STATE  = 81;
const uint32_t PAGES_MSG_STATE   = 79;
const uint32_t BUTTON_ART        = 143014;
const uint32_t TAB_ART           = 134756;

//===========================================================================
// A line
//===========================================================================
struct GmChatLogLine {
    // The record belongs to its frame: created and deleted with it, and found again through the
    // frame's parameter slot.
    FrameId                    frame;
    // Must be set before the text is, because the filter notification reads it to decide how the
    // decoded text is rewritten.
    uint32_t                   commType = GMCHAT_COMM_NONE;
    // Says that the fresh time is over. The log reads it to choose the lines a closed log may
    // still show.
    bool                       expired = false;
    // Filled while the decoded text is rewritten. A click reports only an anchor number, which is
    // looked up here.
    TArray<GmChatTemplateLink> links;
    // The text's last measure: the log's list measures every line on each of its layouts,
    // and a full log relays out for every line posted. Kept until the text lays itself
    // out again (its rectangle notification) or the font changes.
    bool                       measured = false;
    // One result is kept, and it serves only a request with exactly this width and height.
    FrameSizeF                 measureLimit = { 0, 0 };
    FrameSizeF                 measureSize = { 0, 0 };
};

// Null when the frame has no slot or the slot is empty, so the message handlers test it before
// use.
GmChatLogLine * Line (const FrameMsgHdr & hdr) {
    return hdr.param ? (GmChatLogLine *)*hdr.param : nullptr;
}

uint32_t TemplateType (const wchar_t code[]) {
    return AccountCliTemplateGetCodeType(code);
}

// Lives on the stack for one rewriting of a line. It owns the text that Disclaimer hands out, so
// that pointer ends with it.
struct DisclaimerAsk {
    FrameId          line;
    TArray<wchar_t>  text;
};

// Asks upward: the notification passes through the list and the view to GmChatLog::OnNotify, which
// fills ask->text before the call returns. A log that has no decoded disclaimer yet answers with a
// lone terminator, so the result is then an empty text; null means that nobody answered. Each call
// clears the text, which ends the pointer returned by the call before.
const wchar_t * Disclaimer (uint32_t type, void * param) {
    DisclaimerAsk * ask = (DisclaimerAsk *)param;
    ask->text.Clear();
    FrameNotifyParent(ask->line, LINE_NOTIFY_DISCLAIMER, type, (uintptr_t)&ask->text);
    return ask->text.Count() ? ask->text.Ptr() : nullptr;
}

// Builds one coded text (timestamp or empty text, the extra text of comm type 13, then the line
// itself) and gives it to the text child. Used for new lines, for reused frames and when the
// timestamp preference changes, so it must replace everything that depends on the comm type.
void SetLine (GmChatLogLine * line, const GmChatLineSet & set) {
    TArray<wchar_t> coded;
    if (PrefGetFlag(PREF_FLAG_TIMESTAMPS)) {
        wchar_t color[16];
        // The text parameter is a string, so the colour goes in as decimal digits; ten digits and
        // the terminator fit the 16 characters.
        StrPrintf(color, ARRSIZE(color), L"%u", TIMESTAMP_COLOR);
        const CodedString * clock = ConstTimeFormatClock(set.time, OsTimeGetFormatFlags());
        TextEncodeToBufferV(&coded, TEXT_TIMESTAMP, TEXT_PARAM_STR_FIRST, color, TEXT_PARAM_CODED_FIRST + 1, clock, 0);
        TextAppendEncode(&coded, TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L" ", 0);
    }
    else
        TextEncodeToBuffer(&coded, TEXT_EMPTY);
    // Despite the constant's name this text stands before the line's own text, after the
    // timestamp.
    if (set.commType == 13)
        TextAppendId(&coded, TEXT_NOTICE_SUFFIX);
    TextAppendCoded(&coded, set.coded);
    // Stored ahead of CtlTextMlSetText, since decoding the new text leads to the filter
    // notification that reads it.
    line->commType = set.commType;
    const FrameId text = FrameGetChild(line->frame, LINE_CHILD_TEXT);
    // Links are drawn in the channel's colour and the rest in the text colour. Both are sent each
    // time because a reused frame may have held a line of another comm type.
    const uint32_t channel = GmChatGetChannelColor(set.commType);
    const uint32_t color = GmChatGetTextColor(set.commType);
    FrameSendMsg(text, CTL_TEXTML_MSG_LINK_COLOR, (void *)&channel, nullptr);
    FrameSendMsg(text, CTL_TEXTML_MSG_TEXT_COLOR, (void *)&color, nullptr);
    CtlTextMlSetText(text, coded.Ptr());
}

// Anchor 1 is the name link: with a nonzero value the click targets the player's agent, with zero
// it asks for a whisper. Any other anchor is looked up among the line's template links.
void OnLinkClicked (GmChatLogLine * line, uint32_t anchor, uintptr_t value) {
    if (anchor == 1) {
        wchar_t name[NAME_CHARS];
        // Leaves an empty name if the query writes nothing; the terminator set after the query
        // bounds whatever it did write.
        name[0] = 0;
        const CtlTextMlAnchorQuery query = { anchor, NAME_CHARS };
        FrameSendMsg(FrameGetChild(line->frame, LINE_CHILD_TEXT), CTL_TEXTML_MSG_ANCHOR_TEXTS, (void *)&query, name);
        name[NAME_CHARS - 1] = 0;
        if (value) {
            // The lookup uses a name of at most 19 characters and the terminator, not the anchor's
            // whole text of up to 255.
            wchar_t leading[GMCHAT_NAME_CHARS];
            ChatCopyName(leading, name, GMCHAT_NAME_CHARS);
            const uint32_t player = CharCliPlayerFindByName(leading);
            // An unknown player gives agent 0, and an agent that the view does not know fails
            // AvValidate. In both cases the click does nothing, and focus and target stay as they
            // were.
            const AgentId agent = player ? CharCliPlayerGetAgent(player) : 0;
            if (agent && AvValidate(agent)) {
                FrameSetFocus(0);
                AvSetTarget(agent);
            }
        }
        else
            FrameNotifyParent(line->frame, LINE_NOTIFY_WHISPER, (uintptr_t)name, 0);
        return;
    }
    for (unsigned i = 0; i < line->links.Count(); ++i) {
        const GmChatTemplateLink & link = line->links[i];
        if (link.anchor != anchor)
            continue;
        ASSERT(link.type < ACCOUNT_TEMPLATE_CODE_INVALID);
        // The request borrows the code and title from the line's link record. They hold only as
        // long as that record does, so a receiver must copy what it keeps.
        TemplatesCodeRequest msg = { 0, link.type, link.code.Ptr(), link.title.Ptr() };
        FrameBroadcastMsg(TEMPLATES_UI_MSG_CODE, &msg, nullptr);
    }
}

} // namespace

unsigned GmChatLogGetLineCount () {
    return s_lineCount;
}

// Procedure of one log line. The frame holds a single text child, and the log drives it with the
// GMCHAT_LINE_MSG messages. After decoding, the child hands its text back here for rewriting, and
// clicks and measures pass through here as well.
uint32_t GmChatLogLineProc (const FrameMsgHdr & hdr, void * data, void * result) {
    GmChatLogLine * line = Line(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT(!line);
            line = new GmChatLogLine;
            ++s_lineCount;
            line->frame = hdr.frameId;
            *hdr.param = line;
            const FrameId text = FrameCreate(hdr.frameId, LINE_TEXT_STYLES, LINE_CHILD_TEXT, CtlTextMlProc, nullptr,
                nullptr);
            FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
            // Makes the text child offer its decoded text through CTL_TEXTML_NOTIFY_FILTER.
            // Without it neither quoting nor template links would be applied.
            FrameSendMsg(text, CTL_TEXTML_MSG_FILTER, (void *)1, nullptr);
            FrameSendMsg(text, CTL_TEXTML_MSG_DRAW_FLAGS, (void *)(uintptr_t)TEXT_OPTIONS, nullptr);
            FrameSendMsg(text, CTL_TEXTML_MSG_ANCHOR_FLAGS, (void *)(uintptr_t)TEXT_OPTIONS, nullptr);
            FrameSendMsg(text, CTL_TEXTML_MSG_HOVER_COLOR, (void *)&LINK_COLOR, nullptr);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            // The count falls only when there is a record, to match the increment made when one
            // was created.
            if (line)
                --s_lineCount;
            delete line;
            *hdr.param = nullptr;
            return 0;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = { 0, GmChatGetLineSpacing(TextGetLanguage()), 0, 0 };
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (!line || notify.childCode != LINE_CHILD_TEXT)
                return 0;
            // The text was laid out again, so the kept size may no longer be true and the next
            // measure must ask the child.
            if (notify.notifyId == FRAME_NOTIFY_RECT)
                line->measured = false;
            if (notify.notifyId == CTL_TEXTML_NOTIFY_FILTER && notify.value2) {
                // The array is the control's own decoded text, changed in place. Quoting comes
                // first because the linking searches the quoted part, which quoting may have
                // rewritten.
                TArray<wchar_t> * text = (TArray<wchar_t> *)notify.value2;
                GmChatQuoteText(line->commType, text);
                DisclaimerAsk ask = { hdr.frameId, {} };
                GmChatLinkTemplates(line->commType, PrefGetChatFilterLevel(), text, &line->links, TemplateType,
                    Disclaimer, &ask);
                // When the rewriting leaves no characters, either an empty array or a lone
                // terminator, the log is asked to hide the item so that no blank row stays in the
                // list.
                if (!text->Count() || !(*text)[0])
                    FrameNotifyParent(hdr.frameId, LINE_NOTIFY_HIDE, FrameGetChildCode(hdr.frameId), 0);
            }
            else if (notify.notifyId == CTL_TEXTML_NOTIFY_CLICKED)
                OnLinkClicked(line, (uint32_t)notify.value1, notify.value2);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            FrameSetRect(FrameGetChild(hdr.frameId, LINE_CHILD_TEXT), { 0, 0 }, { layout.width, layout.height });
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            // The limits are compared for exact equality. A list that lays out again at the same
            // width asks with the same numbers, so a full log answers from the records instead of
            // measuring 512 texts.
            if (line && line->measured && line->measureLimit.w == measure.width && line->measureLimit.h == measure.height) {
                *measure.answer = line->measureSize;
                return 0;
            }
            FrameMeasure(FrameGetChild(hdr.frameId, LINE_CHILD_TEXT), measure.answer, { measure.width, measure.height });
            // The frame is checked again after the call into the child, because the record is
            // deleted with the frame and must not be written once that is gone.
            if (line && FrameIsValid(hdr.frameId)) {
                line->measured = true;
                line->measureLimit = { measure.width, measure.height };
                line->measureSize = *measure.answer;
            }
            return 0;
        }
        // The new font also has to reach the default procedure, hence the break instead of a
        // return.
        case FRAME_MSG_FONT_SET:
            if (line)
                line->measured = false;
            FrameInvalidateLayout(hdr.frameId);
            break;
        // Runs the filter again over the text already set. Needed when a disclaimer or the chat
        // filter level changes, as both go into the rewriting and not into the coded text.
        case GMCHAT_LINE_MSG_DECODE:
            if (line)
                line->measured = false;
            FrameSendMsg(FrameGetChild(hdr.frameId, LINE_CHILD_TEXT), CTL_TEXTML_MSG_FILTER_AGAIN, (void *)1, nullptr);
            return 0;
        // Answers twice, through result and as the return value, so a caller may use either.
        case GMCHAT_LINE_MSG_EXPIRED:
            if (result)
                *(uint32_t *)result = line && line->expired;
            return line && line->expired;
        // The data pointer is the flag itself: null clears it, anything else sets it.
        case GMCHAT_LINE_MSG_EXPIRE:
            if (line)
                line->expired = data != nullptr;
            return 0;
        case GMCHAT_LINE_MSG_SET:
            if (line && data) {
                // Dropped before the new text is set, so a measure asked for during the change
                // cannot return the old line's size.
                line->measured = false;
                SetLine(line, *(const GmChatLineSet *)data);
            }
            return 0;
        case GMCHAT_LINE_MSG_SHOWABLE:
            if (result)
                *(uint32_t *)result = 1;
            return 1;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The log
//===========================================================================
namespace {

// Keeps one line frame for each chat line up to CHAT_LOG_SIZE and then reuses the oldest. Lines
// enter through AddLine, either from the history in Create or from OnChatMessage. The open log
// shows every line its filters allow; the closed log shows fresh lines, which OnTimer fades. Line
// frames report back through OnNotify.
class GmChatLog {
public:
    explicit GmChatLog (FrameId frame) : m_frame(frame) {}
    void Create ();
    void AddLine (uint32_t commType, const wchar_t coded[], uint64_t time, bool expired);
    void SetExpanded (bool expanded);
    void OnNotify (const FrameNotifyMsg & notify);
    void OnTimer (uint32_t itemId);
    void OnDisclaimer (uint32_t type, const wchar_t text[]);
    void DecodeDisclaimers ();
    void OnPrefFlag (uint32_t id);
    void DecodeAll ();
    void OnChatMessage (uint32_t msgId, const void * data);

private:
    // The view and the list inside it are looked up on each use, so no second frame id has to be
    // kept in step.
    FrameId View () const { return FrameGetChild(m_frame, LOG_CHILD_VIEW); }
    FrameId List () const { return CtlViewGetPage(View()); }
    FrameId ItemFrame (uint32_t itemId) const;
    bool    Hidden (uint32_t commType) const;
    bool    AtEnd () const;
    void    ScrollToEnd ();
    template <class Fn> void ForEachLine (Fn fn);
    void    ShowLine (uint32_t itemId, FrameId item);

    FrameId         m_frame;
    // True while the chat window is open. It decides whether expiry hides lines and whether
    // AddLine scrolls to the end itself.
    bool            m_expanded = false;
    // Count of line frames and also the next item id. It never falls, so the ids run from 0 to
    // m_itemCount - 1. An id stays with its frame when the frame is reused, so after the first
    // reuse the order of ids is no longer the order of age.
    unsigned        m_itemCount = 0;
    // One text for each template type, stored with its terminator. An entry without elements has
    // not been decoded yet.
    TArray<wchar_t> m_decodedTemplateDisclaimers[ACCOUNT_TEMPLATE_CODE_INVALID];
};

// The scroll position at which the last page is in view. With min 0, max 999 and page 200 it is
// 800; with max 99 and the same page the sum gives -100, so min is returned.
int32_t EndPos (const CtlViewScrollData & scroll) {
    const int32_t end = scroll.max - (int32_t)scroll.page + 1;
    return end > scroll.min ? end : scroll.min;
}

uint32_t GmChatLogPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_INSETS) {
        *(FrameRectF *)result = { 12, 0, 0, 0 };
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Gives 0 when the list does not answer for the id.
FrameId GmChatLog::ItemFrame (uint32_t itemId) const {
    FrameId item = 0;
    FrameSendMsg(List(), CTL_FLIST_MSG_ITEM_FRAME, (void *)(uintptr_t)itemId, &item);
    return item;
}

// The range test comes first, so ChatLogIsTypeHidden is asked only about types 0 to 14; any other
// type counts as not hidden.
bool GmChatLog::Hidden (uint32_t commType) const {
    return commType < GMCHAT_COMM_TYPES && ChatLogIsTypeHidden(commType);
}

bool GmChatLog::AtEnd () const {
    CtlViewScrollData scroll = { 0, 0, 0, 0 };
    CtlViewGetScrollRange(View(), &scroll);
    return scroll.pos >= EndPos(scroll);
}

void GmChatLog::ScrollToEnd () {
    CtlViewScrollData scroll = { 0, 0, 0, 0 };
    CtlViewGetScrollRange(View(), &scroll);
    CtlViewSetVScrollPos(View(), EndPos(scroll));
}

// Visits the lines by item id, not by their place in the list, and skips ids without a frame. Work
// that depends on age must walk the list instead, as OnPrefFlag does.
template <class Fn> void GmChatLog::ForEachLine (Fn fn) {
    for (uint32_t itemId = 0; itemId < m_itemCount; ++itemId)
        if (const FrameId item = ItemFrame(itemId))
            fn(itemId, item);
}

void GmChatLog::Create () {
    FrameSetMouseFlags(m_frame, 0, FRAME_MOUSE_ALL);
    const CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
    const FrameId view = FrameCreate(m_frame, VIEW_STYLES, LOG_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
    FrameAddClass(CtlViewGetPage(view), GmChatLogPageProc, 0);
    // No lines exist yet, so this only sets the mouse flags and scroll bars of the closed state;
    // AddLine then relies on m_expanded being false.
    SetExpanded(false);

    // Replays the stored history with expired set: the lines are added with opacity 0 and become
    // visible when the chat window opens.
    unsigned cursor = 0;
    uint32_t commType;
    uint64_t time;
    while (const wchar_t * coded = ChatLogGetLine(&cursor, &commType, &time))
        AddLine(commType, coded, time, true);
    // The results arrive later as FRAME_MSG_TEXT_DECODED, and each one makes the lines added above
    // run their filter again.
    DecodeDisclaimers();
    FrameSubscribeMsg(m_frame, FRAME_MSG_FONT_SET);
    // Relies on the four chat line messages having consecutive ids. The subscriptions stand before
    // the release of held whispers, so that lines posted by it can reach OnChatMessage.
    for (uint32_t msg = UI_MSG_CHAT_POST; msg <= UI_MSG_CHAT_PLAYER; ++msg)
        FrameSubscribeMsg(m_frame, msg);
    FrameSubscribeMsg(m_frame, UI_MSG_CHAT_FILTER_CHANGED);
    FrameSubscribeMsg(m_frame, UI_MSG_PREF_FLAG_CHANGED);
    // Whispers that came while no log could show them are delivered now.
    if (ChatLogExists())
        ChatLogRelease();
}

// Requests only; OnDisclaimer receives each text with its template type as the key. Also run when
// the font changes.
void GmChatLog::DecodeDisclaimers () {
    for (uint32_t type = 0; type < ACCOUNT_TEMPLATE_CODE_INVALID; ++type)
        FrameDecodeText(m_frame, TextFromId(TEXT_DISCLAIMERS[type]), type);
}

// Stores one decoded text and refreshes all lines, since lines filtered earlier were given the
// previous text or an empty one. The text must not be null; the procedure turns null into an empty
// text.
void GmChatLog::OnDisclaimer (uint32_t templateType, const wchar_t text[]) {
    ASSERT(templateType < ARRSIZE(m_decodedTemplateDisclaimers));
    TArray<wchar_t> & stored = m_decodedTemplateDisclaimers[templateType];
    stored.Clear();
    stored.AddRange(text, StrLen(text) + 1);
    DecodeAll();
}

void GmChatLog::DecodeAll () {
    ForEachLine([] (uint32_t, FrameId item) { FrameSendMsg(item, GMCHAT_LINE_MSG_DECODE, nullptr, nullptr); });
}

// Puts one line at the end of the list, in a new frame or in the oldest one. The coded text must
// already be valid. As a frame may be reused, its text, expiry, opacity, user data and timer are
// all set here; leaving one out would carry over the old line's state.
void GmChatLog::AddLine (uint32_t commType, const wchar_t coded[], uint64_t time, bool expired) {
    ASSERT(m_itemCount <= CHAT_LOG_SIZE);
    // Notices leave before a frame is taken, so they cannot push an older line out.
    if (commType == GMCHAT_COMM_NOTICE)
        return;
    const FrameId list = List();
    FrameId item = 0;
    uint32_t itemId = 0;
    if (m_itemCount < CHAT_LOG_SIZE) {
        itemId = m_itemCount;
        CtlFrameListAddMsg add = { 0, itemId, GmChatLogLineProc, nullptr };
        FrameSendMsg(list, CTL_FLIST_MSG_ADD, &add, &item);
        FrameSetMouseFlags(item, 0, FRAME_MOUSE_ALL);
        ++m_itemCount;
    }
    else {
        FrameId itemFrameId = 0;
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, &itemFrameId, &itemId);
        ASSERT(itemFrameId);
        item = itemFrameId;
        if (m_expanded && FrameIsShown(item) && !AtEnd()) {
            // The oldest line leaves the top: the lines in view keep their place.
            FrameSizeF size = { 0, 0 };
            // Only a shown line takes up height. With the position at 300 and a height of 17.6 the
            // view moves to 282. At the end no correction is made, since OnNotify follows the new
            // line.
            FrameGetSize(item, &size);
            CtlViewScrollData scroll = { 0, 0, 0, 0 };
            CtlViewGetScrollRange(View(), &scroll);
            CtlViewSetVScrollPos(View(), scroll.pos - (int32_t)std::lround(size.h));
        }
        // The frame keeps its id and only its place changes, so its timer and its lookup by id
        // still work.
        CtlFrameListMoveItem(list, itemId, CTL_FLIST_REL_LAST, 0);
    }
    // Only the comm type filter decides here; an expired line is kept from view by its opacity.
    CtlFrameListShowItem(list, itemId, !Hidden(commType));
    const GmChatLineSet set = { coded, commType, time };
    FrameSendMsg(item, GMCHAT_LINE_MSG_SET, (void *)&set, nullptr);
    FrameSendMsg(item, GMCHAT_LINE_MSG_EXPIRE, (void *)(uintptr_t)expired, nullptr);
    FrameSetOpacity(item, expired ? 0.0f : 1.0f);
    // A closed log cannot be scrolled back by the player, so it goes to the end for each line.
    if (!m_expanded)
        ScrollToEnd();
    // The comm type is kept on the frame as well, so ShowLine and OnPrefFlag can apply the filters
    // without asking the line.
    FrameSetUserData(item, commType);
    // A reused id may still have the old line's timer running, which would expire the new text too
    // early.
    FrameTimerKill(m_frame, itemId);
    FrameTimerSet(m_frame, itemId, LINE_FRESH_S);
}

// The expiry is recorded even while the log is open, but the fade is left out. Such a line stays
// readable and is hidden by ShowLine when the log closes.
void GmChatLog::OnTimer (uint32_t itemId) {
    const FrameId item = ItemFrame(itemId);
    if (!item)
        return;
    FrameSendMsg(item, GMCHAT_LINE_MSG_EXPIRE, (void *)1, nullptr);
    if (!m_expanded)
        FrameFade(item, 1, 0, LINE_FADE_S, FRAME_FADE_FLAG_FROM_SOURCE);
}

// Applies the open or closed state to one line. Opening restores full opacity, because faded lines
// stand at 0; closing keeps only unexpired lines. The filters apply in both states.
void GmChatLog::ShowLine (uint32_t itemId, FrameId item) {
    bool candidate = m_expanded;
    if (m_expanded)
        FrameSetOpacity(item, 1);
    else {
        uint32_t expired = 0;
        FrameSendMsg(item, GMCHAT_LINE_MSG_EXPIRED, nullptr, &expired);
        candidate = !expired;
    }
    // Starts at 0, so an item that does not answer is hidden.
    uint32_t showable = 0;
    FrameSendMsg(item, GMCHAT_LINE_MSG_SHOWABLE, nullptr, &showable);
    const bool show = candidate && showable && !Hidden(FrameGetUserData(item));
    CtlFrameListShowItem(List(), itemId, show);
}

// Sets the new state first, since ShowLine reads m_expanded for each line. Mouse flags and scroll
// bars go with it: the closed log takes neither clicks nor scrolling.
void GmChatLog::SetExpanded (bool expanded) {
    m_expanded = expanded;
    const FrameId view = View();
    const FrameId page = CtlViewGetPage(view);
    if (expanded) {
        FrameSetMouseFlags(view, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, FRAME_MOUSE_DROP | FRAME_MOUSE_WHEEL);
        FrameSetMouseFlags(page, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, FRAME_MOUSE_DROP | FRAME_MOUSE_WHEEL);
    }
    else {
        FrameSetMouseFlags(view, 0, FRAME_MOUSE_ALL);
        FrameSetMouseFlags(page, 0, FRAME_MOUSE_ALL);
    }
    CtlViewShowScrollBars(view, expanded);
    ForEachLine([this] (uint32_t itemId, FrameId item) { ShowLine(itemId, item); });
}

void GmChatLog::OnPrefFlag (uint32_t id) {
    // These flags change which comm types are hidden, so each line is shown or hidden again by its
    // type and brought to full opacity.
    if (id >= 4 && id <= 10) {
        ForEachLine([this] (uint32_t itemId, FrameId item) {
            FrameSetOpacity(item, 1);
            CtlFrameListShowItem(List(), itemId, !Hidden(FrameGetUserData(item)));
        });
    }
    else if (id == PREF_FLAG_TIMESTAMPS) {
        // The lines are set again from the history, oldest first as the list holds them.
        TArray<FrameId> items;
        // Walks the list itself, because after a reuse the ids no longer tell which line is older.
        // The walk ends when no item follows and next stays 0.
        FrameId item = 0;
        uint32_t itemId = 0;
        CtlFrameListGetRelativeItem(List(), CTL_FLIST_REL_FIRST, 0, &item, &itemId);
        while (item) {
            items.Add(item);
            FrameId next = 0;
            uint32_t nextId = 0;
            CtlFrameListGetRelativeItem(List(), CTL_FLIST_REL_AFTER, itemId, &next, &nextId);
            item = next;
            itemId = nextId;
        }
        // The history is read once only to count it, as frames and history are matched from their
        // newest ends.
        unsigned total = 0;
        {
            unsigned cursor = 0;
            uint32_t commType;
            uint64_t time;
            while (ChatLogGetLine(&cursor, &commType, &time))
                ++total;
        }
        unsigned cursor = 0;
        uint32_t commType;
        uint64_t time;
        unsigned index = 0;
        while (const wchar_t * coded = ChatLogGetLine(&cursor, &commType, &time)) {
            // The history may hold more lines than frames: the newest ones match.
            if (index + items.Count() >= total) {
                // With 600 stored lines and 512 frames, index 88 goes to frame 0 and index 599 to
                // frame 511. The test above adds instead of subtracting, so that unsigned numbers
                // cannot wrap for indexes 0 to 87.
                const unsigned at = index + items.Count() - total;
                if (at < items.Count()) {
                    // Only the text is set again; expiry, opacity and running timers stay as they
                    // are.
                    const GmChatLineSet set = { coded, commType, time };
                    FrameSendMsg(items[at], GMCHAT_LINE_MSG_SET, (void *)&set, nullptr);
                }
            }
            ++index;
        }
    }
}

// Null and malformed texts are logged and refused. Callers drop the line, because these texts come
// from outside and must not reach the encoder or an assertion.
bool CodedFromServer (const wchar_t coded[]) {
    if (coded && TextValidateCoded(coded))
        return true;
    LogMsg(2, "Invalid coded string received from server");
    return false;
}

// Turns each of the four chat messages into one coded line and a comm type, then adds it as a
// fresh line. The parts are checked before they are encoded, and any return on the way drops the
// line.
void GmChatLog::OnChatMessage (uint32_t msgId, const void * data) {
    if (!data)
        return;
    TArray<wchar_t> line;
    uint32_t commType = GMCHAT_COMM_NONE;
    switch (msgId) {
        case UI_MSG_CHAT_POST: {
            const UiMsgChatPost & post = *(const UiMsgChatPost *)data;
            if (!CodedFromServer(post.coded))
                return;
            commType = post.channel;
            TextAppendCoded(&line, post.coded);
            break;
        }
        // The senders' records (the character client's): the text comes before the name.
        case UI_MSG_CHAT_SAY: {
            const CharCliAgentText & say = *(const CharCliAgentText *)data;
            // Both parts go in as coded parameters, so both must be valid.
            if (!CodedFromServer(say.text) || !CodedFromServer(say.name))
                return;
            commType = say.value;
            TextEncodeToBufferV(&line, TEXT_LINE, TEXT_PARAM_CODED_FIRST, say.name, TEXT_PARAM_CODED_FIRST + 1,
                say.text, 0);
            break;
        }
        case UI_MSG_CHAT_GUILD: {
            // The name and its suffix are plain texts.
            const CharCliNamedText & guild = *(const CharCliNamedText *)data;
            if (!CodedFromServer(guild.text))
                return;
            // The name is plain text, so null is the only case to refuse.
            if (!guild.name) {
                LogMsg(2, "Chat line without a name dropped");
                return;
            }
            commType = guild.value;
            // TEXT_LINE takes a coded name. The plain name is therefore wrapped first, together
            // with its tag when that is not empty, or as a literal.
            TArray<wchar_t> name;
            if (guild.tag && guild.tag[0])
                TextEncodeToBufferV(&name, TEXT_LINE_TAGGED, TEXT_PARAM_STR_FIRST, guild.name,
                    TEXT_PARAM_STR_FIRST + 1, guild.tag, 0);
            else
                TextEncodeToBufferV(&name, TEXT_LITERAL, TEXT_PARAM_STR_FIRST, guild.name, 0);
            TextEncodeToBufferV(&line, TEXT_LINE, TEXT_PARAM_CODED_FIRST, name.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                guild.text, 0);
            break;
        }
        case UI_MSG_CHAT_PLAYER: {
            const CharCliPlayerText & player = *(const CharCliPlayerText *)data;
            if (!CodedFromServer(player.text))
                return;
            commType = player.value;
            // Comm type 1 gets the party form; type 11 gets the observer form, but only while
            // observing; everything else gets the common form.
            const TextId id = commType == 1 ? TEXT_LINE_PARTY
                            : commType == 11 && MissionCliIsObserver() ? TEXT_LINE_OBSERVED : TEXT_LINE;
            // A missing or invalid name does not drop the line: the name parameter then becomes an
            // empty plain string and the text is still shown.
            const wchar_t * name = CharCliPlayerGetDisplayName(player.player);
            if (name && !TextValidateCoded(name))
                name = nullptr;
            if (name)
                TextEncodeToBufferV(&line, id, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1, player.text, 0);
            else
                TextEncodeToBufferV(&line, id, TEXT_PARAM_STR_FIRST, L"", TEXT_PARAM_CODED_FIRST + 1, player.text, 0);
            break;
        }
        default:
            return;
    }
    // The type comes from the message, so it is checked and not asserted: 14 passes, 15 is logged
    // and dropped.
    if (commType >= GMCHAT_COMM_TYPES) {
        LogMsg(2, "Chat line of comm type %u dropped", commType);
        return;
    }
    // The line is stamped with the time of its arrival here, and it starts unexpired and fully
    // opaque.
    AddLine(commType, line.Ptr(), TimeGetFileTime(), false);
}

// Receives the view's own notifications and, wrapped in CTL_FLIST_NOTIFY_ITEM, those of the line
// frames; value1 then points to the line's notification.
void GmChatLog::OnNotify (const FrameNotifyMsg & notify) {
    if (notify.childCode != LOG_CHILD_VIEW)
        return;
    if (notify.notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE && notify.value1) {
        // The log follows new lines unless the player scrolled back.
        const CtlViewLayoutRecord & record = *(const CtlViewLayoutRecord *)notify.value1;
        // Uses the position from before the layout. With range 0 to 999, page 200 and position 800
        // the view was at the end, and if max grows to 1016 it moves to 817. From position 700 it
        // stays.
        if (!(record.vBefore.pos < EndPos(record.vBefore)))
            CtlViewSetVScrollPos(View(), EndPos(record.vAfter));
        return;
    }
    if (notify.notifyId != CTL_FLIST_NOTIFY_ITEM || !notify.value1)
        return;
    const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
    switch (item.notifyId) {
        case LINE_NOTIFY_DISCLAIMER: {
            const uint32_t templateType = (uint32_t)item.value1;
            ASSERT(templateType < ARRSIZE(m_decodedTemplateDisclaimers));
            // The array belongs to the asking line's DisclaimerAsk and has to be filled before
            // this call returns.
            TArray<wchar_t> * decodedDisclaimerText = (TArray<wchar_t> *)item.value2;
            ASSERT(decodedDisclaimerText);
            const TArray<wchar_t> & stored = m_decodedTemplateDisclaimers[templateType];
            decodedDisclaimerText->Clear();
            // Without a decoded text the answer is a lone terminator. The line is filtered again
            // once OnDisclaimer has the real one.
            if (stored.Count())
                decodedDisclaimerText->AddArray(stored);
            else
                decodedDisclaimerText->Add(0);
            break;
        }
        case LINE_NOTIFY_WHISPER:
            FrameNotifyParent(m_frame, LOG_NOTIFY_WHISPER, item.value1, 0);
            break;
        case LINE_NOTIFY_HIDE:
            CtlFrameListShowItem(List(), (uint32_t)item.value1, false);
            break;
        default:
            break;
    }
}

GmChatLog * Log (const FrameMsgHdr & hdr) {
    return hdr.param ? (GmChatLog *)*hdr.param : nullptr;
}

} // namespace

// Procedure of the log frame: it owns the GmChatLog object and passes messages on to it. Child
// notifications and other messages may arrive without an object, so each use tests for it.
uint32_t GmChatLogProc (const FrameMsgHdr & hdr, void * data, void * result) {
    GmChatLog * log = Log(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT(!log);
            // The object goes into the slot before Create runs, because frames made in Create can
            // notify this procedure while it is still at work.
            GmChatLog * obj = new GmChatLog(hdr.frameId);
            *hdr.param = obj;
            obj->Create();
            return 0;
        }
        case FRAME_MSG_DESTROY:
            // Whispers wait for the next log.
            ChatLogHold();
            delete log;
            *hdr.param = nullptr;
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            if (log && data)
                log->OnNotify(*(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_TEXT_DECODED:
            if (log && data) {
                const FrameMsgTextDecoded & decoded = *(const FrameMsgTextDecoded *)data;
                log->OnDisclaimer(decoded.key, decoded.text ? decoded.text : L"");
            }
            return 0;
        case FRAME_MSG_TIMER:
            if (log && data)
                log->OnTimer(((const FrameMsgTimer *)data)->code);
            return 0;
        // The disclaimers are decoded again, and through their results all lines are filtered
        // again. The default procedure still gets the message.
        case FRAME_MSG_FONT_SET:
            if (log)
                log->DecodeDisclaimers();
            break;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            FrameSetRect(FrameGetChild(hdr.frameId, LOG_CHILD_VIEW), { 0, 0 }, { layout.width, layout.height });
            return 0;
        }
        case GMCHAT_LOG_MSG_EXPAND:
            if (log)
                log->SetExpanded(data != nullptr);
            return 0;
        case UI_MSG_CHAT_POST:
        case UI_MSG_CHAT_SAY:
        case UI_MSG_CHAT_GUILD:
        case UI_MSG_CHAT_PLAYER:
            if (log)
                log->OnChatMessage(hdr.msgId, data);
            return 0;
        // The linking of templates depends on the filter level, so the lines already shown must be
        // rewritten too.
        case UI_MSG_CHAT_FILTER_CHANGED:
            if (log)
                log->DecodeAll();
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (log && data)
                log->OnPrefFlag(*(const uint32_t *)data);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The state button: its image follows the chat window's state.
//===========================================================================
namespace {

UiArtClassImageList s_buttonImages({ BUTTON_ART, GR_FORMAT_ARGB8888, 7, 0, { 40, 32 }, { 64, 64 }, 2 });

// Shared by the state button and the tab strip. It starts at GMCHAT_STATE_NONE, so the first real
// state counts as a change and causes a redraw.
struct ChatStateHolder {
    uint32_t state = GMCHAT_STATE_NONE;
};

} // namespace

// A standard button that adds an image for the chat state. The chat window sends the state with
// BUTTON_MSG_STATE, and the next render picks the image from it.
uint32_t GmChatBtnProc (const FrameMsgHdr & hdr, void * data, void * result) {
    ChatStateHolder * holder = hdr.param ? (ChatStateHolder *)*hdr.param : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiCtlBtnProc;
            return 0;
        // The image list is shared by all frames of this class, so it follows the class messages
        // and not the creation of a single button.
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            s_buttonImages.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_CREATE:
            *hdr.param = new ChatStateHolder;
            return 0;
        case FRAME_MSG_DESTROY:
            delete holder;
            *hdr.param = nullptr;
            return 0;
        // Answered here so that the base button does not handle them.
        case FRAME_MSG_CONTENT:
        case FRAME_MSG_INSETS:
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            // Image 0 stands for idle and image 1 for open and typing alike. Nothing is added
            // before a state has arrived or while the image list is not ready.
            if ((render.layers & 0x20) && holder && holder->state != GMCHAT_STATE_NONE && s_buttonImages)
                FrameContentAddImage(hdr.frameId, s_buttonImages, holder->state == GMCHAT_STATE_IDLE ? 0 : 1,
                    render.frame, 5, nullptr);
            break;
        }
        case BUTTON_MSG_STATE:
            // An unchanged state is ignored, which saves building the content again.
            if (holder && holder->state != (uint32_t)(uintptr_t)data) {
                holder->state = (uint32_t)(uintptr_t)data;
                FrameInvalidateContent(hdr.frameId);
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The tab strip: pages without content, tabs in the chat's art.
//===========================================================================
uint32_t GmChatPageTabProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            // Adds the tab's art in this one layer only; the default procedure then does its own
            // part of the render.
            if (render.layers & 0x80) {
                wchar_t path[FILE_ID_MAX_PATH];
                FileIdToPath(TAB_ART, path);
                FrameContentAddArtScaled(hdr.frameId, render.frame, path, { 32, 32 }, 7, 0, 7, nullptr);
            }
            break;
        }
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = { 0, 0, 0, 0 };
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Builds on the standard pages control, replaces the class of its tabs and redraws when the chat
// state changes.
uint32_t GmChatPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    ChatStateHolder * holder = hdr.param ? (ChatStateHolder *)*hdr.param : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiCtlPagesProc;
            return 0;
        case FRAME_MSG_CREATE:
            *hdr.param = new ChatStateHolder;
            FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
            return 0;
        case FRAME_MSG_DESTROY:
            delete holder;
            *hdr.param = nullptr;
            return 0;
        case CTL_PAGE_MSG_METRICS: {
            // The base fills in the metrics first; setting the tab class before this call would
            // let the base overwrite it.
            const uint32_t r = FrameDefProc(hdr, data, result);
            if (result)
                ((CtlPageMetrics *)result)->tabClass = GmChatPageTabProc;
            return r;
        }
        case PAGES_MSG_STATE:
            if (holder && holder->state != (uint32_t)(uintptr_t)data) {
                holder->state = (uint32_t)(uintptr_t)data;
                FrameInvalidateContent(hdr.frameId);
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
