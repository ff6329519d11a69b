// The agent dialogue entry (see gmagentdialogue.h).
#include "vd/ui/game/gmagentdialogue.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/controls.h"
#include "engine/frame/frametext.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/gmapi.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmqueueentry.h"
#include "vd/ui/ui.h"
#include "vd/ui/uiframequeue.h"
#include "vd/ui/uimsg.h"

namespace {

// Plays one spoken line as a timed queue entry: it copies the line out of the create record,
// builds the text and portrait children, and waits invisibly until its turn. Show then starts the
// timer, plays the sound and broadcasts the line to the chat. The show's length comes from
// m_seconds and from whether the queue has others waiting, and a later arrival can shorten it
// through MakeRoom. Layout and measure share PlaceDoll, so the space asked for and the space used
// by the portrait agree.
const uint32_t TEXT_STYLES        = 0x300;
const unsigned NAME_TEXT_STYLE    = 8;
const unsigned LINE_TEXT_STYLE    = 7;
const uint32_t DOLL_STYLES        = 0x8000;
const uint32_t DOLL_STYLES_PLAYER = 0x28000;
const uint32_t STYLE_DOLL_RIGHT   = 0x1000;
const float    DOLL_SIZE          = 70;
const float    GAP                = 4;
const float    ROOM_SECONDS       = 4;      // a show cut short for a waiting line
const float    FADE_SECONDS       = 1;
const uint32_t TIMER_DONE         = 0;
const unsigned COMPOSITE_SLOTS    = 5;

const uint32_t PLACE_TOP          = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H;
// Unlike PLACE_TOP, the measuring flags advance the rectangle downward after each text, which lets
// the heights add up in one running size.
const uint32_t MEASURE_TOP        = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
const uint32_t DOLL_EXACT         = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
// The lower edge of the measuring rectangle, far enough down that a long line wraps at the given
// width without running out of height.
const float    UNBOUNDED          = -10000;

class CAgentDialogueEntry : public CGmTimedEntry {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // An arrival concerns only the entry being shown and is answered here; the timed base
        // class gets everything else.
        if (hdr.msgId == UI_QUEUE_ITEM_MSG_ARRIVED) {
            MakeRoom();
            return 0;
        }
        return CGmTimedEntry::OnMsg(hdr, data, result);
    }

    void OnCreate (void * data) override {
        // The create data is the address of a pointer to the record, hence the double indirection.
        // The record may be gone after this call, so whatever Show needs later has to be copied
        // here.
        const GmAgentDialogue * line = data ? *(const GmAgentDialogue * const *)data : nullptr;
        ASSERT(line && "msg.createParam");
        FrameSetOpacity(m_frameId, 0);
        FrameAddClass(m_frameId, UiCtlTipProc, 0);
        // Lines come from servers: one without text would never read, and is dropped.
        if (!line->codedText || !line->codedText[0]) {
            LogMsg(2, "Agent dialogue: a line of agent %u without text is not shown", line->agent);
            // This returns before any child exists, which is why layout and measure test each
            // child id before using it.
            Drop();
            return;
        }
        m_agent = line->agent;
        // Zero stays zero here and means the time is still unknown; OnChildNotify then supplies it
        // once the text has been decoded. For example 2500 ms gives 2.5 s.
        m_seconds = (float)line->milliseconds / 1000;
        // The count includes the terminator, so Ptr() can be passed on as a C string when the line
        // goes to the chat.
        m_text.Assign(line->codedText, StrLen(line->codedText) + 1);
        const wchar_t * name = line->codedName && line->codedName[0] ? line->codedName : nullptr;
        if (name)
            m_name.Assign(name, StrLen(name) + 1);
        // A missing name still makes a child, only an empty one, and the text keeps its place one
        // line below the top.
        AddText(GM_AGENT_DIALOGUE_CHILD_NAME, name, NAME_TEXT_STYLE);
        AddText(GM_AGENT_DIALOGUE_CHILD_TEXT, line->codedText, LINE_TEXT_STYLE);
        CreateDoll();
    }

    // A left click removes the line at once: any press on it, not only a double click
    // (the record's fifth word, set on every press, is the click flag).
    void OnButtonDown (void * data) override {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        if (mouse.button == 0 && mouse.over)
            FrameDestroy(m_frameId);
    }

    // Without a given time the line reads as long as its decoded text.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Only the line's own text counts, not the name's. A time given by the record wins, so the
        // decoded text is ignored when m_seconds is already set.
        if (notify.childCode != GM_AGENT_DIALOGUE_CHILD_TEXT || notify.notifyId != CTL_TEXTML_NOTIFY_ARRIVED ||
            m_seconds != 0)
            return;
        TArray<wchar_t> text;
        CtlTextMlGetText(notify.childId, &text);
        Ready(GmCalcTextReadSeconds(text.Count() ? text.Ptr() : L""), 0);
    }

    void OnFrameTick (void *) override {
        if (const FrameId doll = FrameGetChild(m_frameId, GM_AGENT_DIALOGUE_CHILD_DOLL)) {
            // The portrait is a 3-D view that takes its opacity by message, so the entry's current
            // value is handed on at each tick to keep both fading together.
            const float opacity = FrameGetOpacity(m_frameId);
            FrameSendMsg(doll, DOLL_MSG_SET_OPACITY, (void *)&opacity, nullptr);
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF rect = { 0, 0, layout.width, layout.height };
        // PlaceDoll narrows the rectangle by the portrait and the gap, 74 units in all. In a 300
        // wide entry the texts are left 226; without a portrait they get the full width.
        PlaceDoll(&rect, nullptr);
        if (const FrameId name = FrameGetChild(m_frameId, GM_AGENT_DIALOGUE_CHILD_NAME))
            FrameSetMargins(name, PLACE_TOP, &rect, nullptr);
        FrameMarginsInset(LineHeight(), FRAME_MARGINS_TOP, &rect);
        if (const FrameId text = FrameGetChild(m_frameId, GM_AGENT_DIALOGUE_CHILD_TEXT))
            FrameSetMargins(text, PLACE_TOP | FRAME_MARGINS_FILL_V, &rect, nullptr);
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameRectF rect = { 0, UNBOUNDED, measure.width, measure.height };
        FrameSizeF occupied = { 0, 0 };
        PlaceDoll(&rect, &occupied);
        FrameSizeF texts = { 0, 0 };
        if (const FrameId name = FrameGetChild(m_frameId, GM_AGENT_DIALOGUE_CHILD_NAME))
            FrameMarginsMeasure(name, MEASURE_TOP, &rect, &texts, nullptr);
        FrameMarginsAdjust(LineHeight(), FRAME_MARGINS_TOP, &rect, &texts);
        if (const FrameId text = FrameGetChild(m_frameId, GM_AGENT_DIALOGUE_CHILD_TEXT))
            FrameMarginsMeasure(text, MEASURE_TOP, &rect, &texts, nullptr);
        // The portrait stands beside the texts, so widths add while the taller of the two sets the
        // height: texts 54 high next to the 70 high portrait give 70.
        occupied.w += texts.w;
        occupied.h = std::max(occupied.h, texts.h);
        *measure.answer = occupied;
    }

private:
    void Show () override {
        // Tries again for a speaker that had no model when the entry was created; a portrait that
        // already exists is kept.
        CreateDoll();
        uint32_t othersWait = 0;
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_IS_WAITING, 0, (uintptr_t)&othersWait);
        // A 6 s line runs 7 s when nothing waits and 4 s when something does. A 3 s line runs 3 +
        // 1 = 4 s either way. Setting m_shown also marks the entry as shown, which MakeRoom relies
        // on.
        m_shown = othersWait && m_seconds > ROOM_SECONDS ? ROOM_SECONDS : m_seconds + 1;
        StartShow(m_shown);
        wchar_t sound[FILE_ID_MAX_PATH];
        FileIdToPath(GM_AGENT_DIALOGUE_SOUND, sound);
        UiPlaySound(sound, false);
        CharCliAgentText say = { GM_AGENT_DIALOGUE_COMM_TYPE, m_text.Ptr(), m_name.Count() ? m_name.Ptr() : nullptr,
                                 m_agent, 1 };
        FrameBroadcastMsg(UI_MSG_CHAT_SAY, &say, nullptr);
        m_start = TimeGetMs();
    }

    // Another line waits: a line shown 4 s or more ends now, a longer one is cut to 4 s.
    void MakeRoom () {
        uint32_t active = 0;
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&active);
        // An m_shown of 0 means Show has not run, so there is neither a timer to shorten nor a
        // start time to measure from.
        if (!active || m_shown == 0)
            return;
        const float shown = (float)(TimeGetMs() - m_start) / 1000;
        if (shown >= ROOM_SECONDS) {
            // The timer goes first, so that it cannot end the entry a second time during the fade.
            // The fade destroys the frame when it finishes, and the cancel tells the queue at once
            // that this entry is done.
            FrameTimerKill(m_frameId, TIMER_DONE);
            FrameFade(m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_FLAG_DESTROY);
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_CANCEL, 0, 0);
        }
        else if (m_shown > ROOM_SECONDS) {
            // From here m_shown holds the time left, not the whole length: after 1.5 s shown it
            // becomes 2.5. That is never above 4, so further arrivals do not restart the timer.
            m_shown = ROOM_SECONDS - shown;
            FrameTimerKill(m_frameId, TIMER_DONE);
            FrameTimerSet(m_frameId, TIMER_DONE, m_shown);
        }
    }

    void AddText (uint32_t code, const wchar_t coded[], unsigned style) {
        // The text control also takes the address of a pointer, here that of the parameter itself,
        // which lives only as long as this call.
        const FrameId text = FrameCreate(m_frameId, TEXT_STYLES, code, CtlTextMlProc, coded ? &coded : nullptr,
            nullptr);
        FrameSetTextStyle(text, style);
        // With its mouse flags cleared the child lets clicks through to the entry, whose
        // OnButtonDown removes the line. The portrait is treated the same way.
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
    }

    // The speaker's portrait, once: its composite look when it has one, else its model.
    void CreateDoll () {
        if (!m_agent || FrameGetChild(m_frameId, GM_AGENT_DIALOGUE_CHILD_DOLL))
            return;
        HModel model = nullptr;
        HComposite composite = nullptr;
        // Both handles belong to this function from here on and are closed below, whichever way
        // the portrait gets its look.
        AvCreateCharModel(m_agent, &model, &composite);
        if (!model && !composite) {
            Follow(false);
            return;
        }
        const FrameId doll = FrameCreate(m_frameId, AvIsPlayer(m_agent) ? DOLL_STYLES_PLAYER : DOLL_STYLES,
            GM_AGENT_DIALOGUE_CHILD_DOLL, GmDollProc, nullptr, nullptr);
        FrameAddClass(doll, UiCtlBorderProc, 1);
        FrameSetMouseFlags(doll, 0, FRAME_MOUSE_ALL);
        const GmDollControl control = { 0, 0, 14 };
        FrameSendMsg(doll, DOLL_MSG_SET_CONTROL, (void *)&control, nullptr);
        if (const uint32_t appearance = CharCliAgentGetCompositeData(m_agent)) {
            // The null composite comes before the appearance and the items, which then build the
            // look piece by piece.
            FrameSendMsg(doll, DOLL_MSG_SET_COMPOSITE, nullptr, nullptr);
            FrameSendMsg(doll, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)appearance, nullptr);
            for (unsigned slot = 0; slot < COMPOSITE_SLOTS; ++slot) {
                const uint32_t value = CharCliAgentGetCompositeItem(m_agent, slot);
                if (!(value & 0xFFFF))
                    continue;
                // A slot packs two numbers: 0x00020005 gives 5 from the low half and 2 from the
                // high half. A low half of zero marks an empty slot.
                const GmDollCompositeItem item = { value & 0xFFFF, value >> 16,
                                                   CharCliAgentGetCompositeItemColor(m_agent, slot) };
                FrameSendMsg(doll, DOLL_MSG_SET_COMPOSITE_ITEM, (void *)&item, nullptr);
            }
        }
        else if (composite)
            FrameSendMsg(doll, DOLL_MSG_SET_COMPOSITE, &composite, nullptr);
        HandleCloseSafe((HHandle)model);
        HandleCloseSafe((HHandle)composite);
        const GmDollFraming framing = { 3, 1 };
        FrameSendMsg(doll, DOLL_MSG_SET_FRAMING, (void *)&framing, nullptr);
        // A portrait made in the middle of a fade starts at the entry's present opacity instead of
        // waiting for the next tick.
        const float opacity = FrameGetOpacity(m_frameId);
        FrameSendMsg(doll, DOLL_MSG_SET_OPACITY, (void *)&opacity, nullptr);
        Follow(true);
    }

    // The portrait fades with the entry: it follows every frame tick while there is one.
    void Follow (bool on) {
        // Skipping a repeated state keeps subscribing and unsubscribing strictly paired.
        if (on == m_ticking)
            return;
        m_ticking = on;
        if (on)
            FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        else
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }

    // The portrait's square in the top corner and the gap beside it.
    void PlaceDoll (FrameRectF * rect, FrameSizeF * occupied) {
        const FrameId doll = FrameGetChild(m_frameId, GM_AGENT_DIALOGUE_CHILD_DOLL);
        if (!doll)
            return;
        const bool right = FrameTestStyles(m_frameId, STYLE_DOLL_RIGHT) != 0;
        const uint32_t side = right ? FRAME_MARGINS_RIGHT : FRAME_MARGINS_LEFT;
        FrameMarginsParams params = { DOLL_EXACT, DOLL_SIZE, DOLL_SIZE, 0, 0, 0, 0 };
        if (occupied) {
            FrameMarginsMeasure(doll, FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | side, rect, occupied, &params);
            FrameMarginsAdjust(GAP, side, rect, occupied);
        }
        else {
            FrameSetMargins(doll, FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | side, rect, &params);
            FrameMarginsInset(GAP, side, rect);
        }
    }

    float LineHeight () const {
        // The name's row takes the line style's height too, though the name is drawn in its own
        // style.
        return FrameGetStyleTextHeight(LINE_TEXT_STYLE);
    }

    uint32_t        m_agent = 0;
    float           m_shown = 0;        // the show's length, 0 until it shows
    unsigned        m_start = 0;
    bool            m_ticking = false;
    TArray<wchar_t> m_text;
    TArray<wchar_t> m_name;
};

} // namespace

uint32_t GmAgentDialogueEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAgentDialogueEntry>(hdr, data, result);
}
