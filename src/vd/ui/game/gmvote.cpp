// The vote dialog (see gmvote.h).
#include "vd/ui/game/gmvote.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uitip.h"

namespace {

// A reason's number is its row index in s_reasons, and that number is what the preference stores
// and the vote sends. The child is only the code of its button in the dialog, so the two must not
// be mixed: reason 0 has child 3, while child 0 belongs to reason 2.
struct Reason {
    uint32_t child;
    uint32_t label;
    uint32_t description;
};
const Reason s_reasons[] = {
    { 3, 77608, 77609 },
    { 1, 77610, 77611 },
    { 0, 77613, 77614 },
    { 5, 77615, 77616 },        // GM_VOTE_REASON_LEECH
    { 2, 77617, 77618 },
    { 4, 83740, 83741 },
};
// Loops and lookups index the table up to GM_VOTE_REASONS, so a shorter table would be read past
// its end.
static_assert(ARRSIZE(s_reasons) == GM_VOTE_REASONS, "one row per reason");

const uint32_t TEXT_INTRO        = 77607;
const uint32_t TEXT_LEECH_TIP    = 77612;
const uint32_t TEXT_CANCEL       = 24;
const uint32_t TEXT_OK           = 77606;
const uint32_t REASON_STYLES     = 0x40300;
const uint32_t CANCEL_STYLES     = 0x22300;
const uint32_t OK_STYLES         = 0x20300;
const uint32_t FALLBACK_REASON   = 2;
const unsigned NAME_CHARS        = 32;
const float    MIN_WIDTH         = 450;
const float    IMAGE_COLUMN      = 56;
const float    MIN_DESC_HEIGHT   = 80;
const float    LINE              = 16;

// The inverse of the table: child 5 gives reason 3. A code that is no reason's button, such as OK
// or Cancel, gives GM_VOTE_REASONS, which callers test as "none".
uint32_t ReasonOfChild (uint32_t child) {
    for (uint32_t reason = 0; reason < GM_VOTE_REASONS; ++reason)
        if (s_reasons[reason].child == child)
            return reason;
    return GM_VOTE_REASONS;
}

class CGmVote : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    bool     Create (void * data);
    uint32_t CurrentReason () const;
    void     UpdateReason ();
    float    Stack (float width, float height, bool place);

    // Empty until Create accepts a record. Layout and measure test the first character to know
    // whether there are children to stack.
    wchar_t m_name[NAME_CHARS] = {};
};

bool CGmVote::Create (void * data) {
    // The message data points to a pointer to the record, hence the double indirection.
    const GmVoteCreate * create = data ? *(const GmVoteCreate * const *)data : nullptr;
    if (!create || !create->name || !create->name[0]) {
        LogMsg(2, "Vote dialog: a vote without a name; closed");
        return false;
    }
    // The dialog keeps its own copy because OK sends the name long after the creation message has
    // been handled.
    StrCopy(m_name, create->name, ARRSIZE(m_name));
    const FrameId frame = m_frameId;
    FrameCreate(frame, 0x300, GM_VOTE_CHILD_IMAGE, FrameDefProc, nullptr, nullptr);
    const FrameId intro = FrameCreate(frame, 0x300, GM_VOTE_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
    CtlTextMlSetText(intro, TextEncode(TEXT_INTRO, TEXT_PARAM_STR_FIRST, m_name, 0));
    for (uint32_t reason = 0; reason < GM_VOTE_REASONS; ++reason) {
        const CtlBtnCreateParam label = { TextFromId(s_reasons[reason].label) };
        const FrameId button = FrameCreate(frame, REASON_STYLES, s_reasons[reason].child, UiCtlBtnProc, (void *)&label, nullptr);
        // This is the one button that can be disabled, and CurrentReason asserts as much.
        if (reason == GM_VOTE_REASON_LEECH && !create->flag) {
            FrameEnable(button, false);
            const CodedString * tip = TextFromId(TEXT_LEECH_TIP);
            // The size is in bytes and counts the terminator: a tip of 5 characters passes 6 *
            // sizeof(wchar_t).
            FrameSetTip(button, 0, UiTipProc, tip, (StrLen(tip) + 1) * (unsigned)sizeof(wchar_t));
            FrameSetTipOptions(button, 10, 5, nullptr);
        }
    }
    FrameCreate(frame, 0x300, GM_VOTE_CHILD_DESC, CtlTextMlProc, nullptr, nullptr);
    // Must come after the reason buttons and the description exist, since it asks whether the
    // stored reason's button is enabled, sets the checks and fills the description.
    UpdateReason();
    const CtlBtnCreateParam cancel = { TextFromId(TEXT_CANCEL) };
    FrameCreate(frame, CANCEL_STYLES, GM_VOTE_CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, nullptr);
    const CtlBtnCreateParam ok = { TextFromId(TEXT_OK) };
    FrameCreate(frame, OK_STYLES, GM_VOTE_CHILD_OK, UiCtlBtnProc, (void *)&ok, nullptr);
    return true;
}

// The stored reason, or 2 when the stored one cannot be chosen in this vote.
uint32_t CGmVote::CurrentReason () const {
    uint32_t reason = PrefGetValue(PREF_VALUE_VOTE);
    // A stored number above 5 becomes GM_VOTE_REASONS, meaning no choice: no button is checked,
    // the description is cleared and OK closes without voting.
    if (reason >= GM_VOTE_REASONS)
        reason = GM_VOTE_REASONS;
    if (reason < GM_VOTE_REASONS && !FrameIsEnabled(FrameGetChild(m_frameId, s_reasons[reason].child))) {
        ASSERT(reason == GM_VOTE_REASON_LEECH);
        // The preference itself is left alone. With 3 stored and the flag 0, this vote shows and
        // sends 2, and a later vote that allows 3 preselects it again unless another reason was
        // clicked meanwhile.
        reason = FALLBACK_REASON;
    }
    return reason;
}

void CGmVote::UpdateReason () {
    const uint32_t reason = CurrentReason();
    for (uint32_t r = 0; r < GM_VOTE_REASONS; ++r)
        FrameSendMsg(FrameGetChild(m_frameId, s_reasons[r].child), CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)(r == reason), nullptr);
    CtlTextMlSetText(FrameGetChild(m_frameId, GM_VOTE_CHILD_DESC),
        reason < GM_VOTE_REASONS ? TextFromId(s_reasons[reason].description) : nullptr);
}

// Measuring and placing share this walk so that the height asked for matches the rows laid out.
// With place false no frame is moved and height is not used.
float CGmVote::Stack (float width, float height, bool place) {
    float used = 0;
    const float column = width - IMAGE_COLUMN - LINE;
    FrameSizeF ok = {}, cancel = {};
    FrameMeasure(FrameGetChild(m_frameId, GM_VOTE_CHILD_OK), &ok, { 0, 0 });
    FrameMeasure(FrameGetChild(m_frameId, GM_VOTE_CHILD_CANCEL), &cancel, { 0, 0 });
    // The numbers are child codes, not reasons, so the rows show reasons 2, 1, 4, 0, 5 and 3 in
    // that order.
    for (uint32_t code : { GM_VOTE_CHILD_TEXT, 0u, 1u, 2u, 3u, 4u, 5u, GM_VOTE_CHILD_DESC }) {
        const FrameId child = FrameGetChild(m_frameId, code);
        FrameSizeF size = {};
        FrameMeasure(child, &size, { column, 0 });
        if (code == GM_VOTE_CHILD_DESC && size.h < MIN_DESC_HEIGHT)
            size.h = MIN_DESC_HEIGHT;
        // The first row ends at y = height and each later one sits lower, towards the OK and
        // Cancel buttons at y = 0.
        if (place)
            FrameSetRect(child, { IMAGE_COLUMN + LINE, height - used - size.h }, { column, size.h });
        used += size.h + LINE / 2;
    }
    if (place) {
        FrameSetRect(FrameGetChild(m_frameId, GM_VOTE_CHILD_CANCEL), { width - cancel.w, 0 }, cancel);
        FrameSetRect(FrameGetChild(m_frameId, GM_VOTE_CHILD_OK), { width - cancel.w - LINE / 2 - ok.w, 0 }, ok);
        FrameSetRect(FrameGetChild(m_frameId, GM_VOTE_CHILD_IMAGE), { 0, height / 2 - IMAGE_COLUMN / 2 },
            { IMAGE_COLUMN, IMAGE_COLUMN });
    }
    return used + ok.h + LINE;
}

uint32_t CGmVote::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            UiCtlInstance::OnMsg(hdr, data, result);
            // A frame cannot end inside its own creation: hidden now, gone at the next turn.
            if (!Create(data)) {
                CloseSoon();
            }
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
                return 0;
            if (notify.childCode == GM_VOTE_CHILD_CANCEL) {
                FrameDestroy(m_frameId);
            }
            else if (notify.childCode == GM_VOTE_CHILD_OK) {
                const uint32_t reason = CurrentReason();
                if (reason < GM_VOTE_REASONS)
                    CharCliVote(m_name, reason);
                // Destroyed last, because the vote above still reads m_name, which belongs to this
                // dialog.
                FrameDestroy(m_frameId);
            }
            else if (ReasonOfChild(notify.childCode) < GM_VOTE_REASONS) {
                // Stored at the click, not at OK, so the choice is remembered even when the vote
                // is cancelled.
                PrefSetValue(PREF_VALUE_VOTE, ReasonOfChild(notify.childCode));
                UpdateReason();
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            if (m_name[0])
                Stack(layout.width, layout.height, true);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            // 450 + 8 + 56 gives 514, which leaves Stack a column of 514 - 56 - 16 = 442.
            const float width = MIN_WIDTH + LINE / 2 + IMAGE_COLUMN;
            *measure.answer = { width, m_name[0] ? Stack(width, 0, false) : 0 };
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

// The reason must be below GM_VOTE_REASONS, as it indexes the table directly.
uint32_t GmVoteReasonChild (uint32_t reason) {
    ASSERT(reason < GM_VOTE_REASONS && "vote < CHAR_VOTES");
    return s_reasons[reason].child;
}

uint32_t GmVoteProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGmVote>(hdr, data, result);
}
