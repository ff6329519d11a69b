// The blurb entry (see gmblurb.h).
#include "vd/ui/game/gmblurb.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlflist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/char/charcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/ui.h"
#include "vd/ui/uiframequeue.h"

namespace {

// Keeps a list of lines and tells the parent queue, by notifications, when it wants a turn, is
// finished or may be hidden. A line reaches AddLine either from the enumeration in OnCreate or by
// message through OnLine. The queue's shown message runs Show, and two timers then lead through
// the fade out to the hide notification. m_state carries two facts between these steps: that the
// list has ended, and that a sound is owed.
const uint32_t CHILD_LIST        = 0;
const uint32_t LIST_STYLES       = 0x4280;
const float    MAX_WIDTH         = 500;
const float    STAY_SECONDS      = 21;
const float    FADE_SECONDS      = 1;
const uint32_t SOUND_ARRIVAL     = 144773;
const uint32_t TIMER_DONE        = 0;
const uint32_t TIMER_GONE        = 1;

const uint32_t STATE_ENDED       = 0x1;     // the next line starts a new list
const uint32_t STATE_SOUND       = 0x2;     // the arrival sound plays when next shown

// A line's flags.
const uint32_t LINE_HEADING      = 0x1;
const uint32_t LINE_NEW_LIST     = 0x2;

// Line items.
const uint32_t LINE_CHILD_TEXT   = 0;
const uint32_t LINE_CHILD_BULLET = 1;
const uint32_t LINE_TEXT_STYLES  = 0x200;
const uint32_t LINE_BULLET_STYLES = 0x300;
const unsigned LINE_TEXT_STYLE   = 7;
const unsigned HEADING_TEXT_STYLE = 8;
const uint32_t HEADING_COLOR     = 0xFFFFEAB8;
const uint32_t LINE_MSG_BULLET   = 70;      // value: show the bullet
const uint32_t PLACE_BULLET      = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
const uint32_t PLACE_TEXT        = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;
const float    LINE_BORDER       = 2;
const uint32_t TEXTML_MSG_COLOR3 = 78;

//===========================================================================
// Line item
//===========================================================================
// The bullet is looked up only by the messages of a live line: class messages carry no
// frame, and the last of them comes after the root is gone.
FrameId LineBullet (FrameId line) {
    const FrameId bullet = FrameGetChild(line, LINE_CHILD_BULLET);
    // A hidden bullet counts as none, so layout and measuring give it no room.
    return bullet && FrameIsShown(bullet) ? bullet : 0;
}

// Creation makes the children and the later messages look them up by child id, so a line keeps no
// data of its own. A heading is made without a bullet child, which is why the other cases test for
// one.
uint32_t GmBlurbLineProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // AddLine passes its line's address as the create parameter, and data points to that
            // parameter. The line is read only here, during creation.
            const CharCliTextValueOut * line = data ? *(const CharCliTextValueOut * const *)data : nullptr;
            ASSERT(line && "data.createParam");
            const wchar_t * coded = line->text ? line->text : L"";
            const FrameId text = FrameCreate(hdr.frameId, LINE_TEXT_STYLES, LINE_CHILD_TEXT, CtlTextMlProc, &coded,
                nullptr);
            FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
            if (line->value & LINE_HEADING) {
                FrameSetTextStyle(text, HEADING_TEXT_STYLE);
                uint32_t color = HEADING_COLOR;
                FrameSendMsg(text, TEXTML_MSG_COLOR3, &color, nullptr);
            }
            else {
                FrameSetTextStyle(text, LINE_TEXT_STYLE);
                const FrameId mark = FrameCreate(hdr.frameId, LINE_BULLET_STYLES, LINE_CHILD_BULLET, UiCtlBulletProc,
                    nullptr, nullptr);
                FrameSendMsg(mark, UI_CTLBULLET_MSG_SET_ON, nullptr, nullptr);
            }
            FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
            break;
        }
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = { 0, LINE_BORDER, 0, LINE_BORDER };
            return 0;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            FrameRectF rect = { 0, 0, layout.width, layout.height };
            // Both placements work on the same rect, so the bullet goes first and the text fills
            // what it leaves.
            if (const FrameId bullet = LineBullet(hdr.frameId))
                FrameSetMargins(bullet, PLACE_BULLET, &rect, nullptr);
            FrameSetMargins(FrameGetChild(hdr.frameId, LINE_CHILD_TEXT), PLACE_TEXT, &rect, nullptr);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            FrameRectF rect = { 0, -10000, measure.width, measure.height };
            FrameSizeF occupied = { 0, 0 };
            if (const FrameId bullet = LineBullet(hdr.frameId))
                FrameMarginsMeasure(bullet, PLACE_BULLET, &rect, &occupied, nullptr);
            FrameMarginsMeasure(FrameGetChild(hdr.frameId, LINE_CHILD_TEXT), PLACE_BULLET, &rect, &occupied, nullptr);
            *measure.answer = occupied;
            return 0;
        }
        // A non-null data shows the bullet, null hides it. The layout is renewed because the
        // text's room depends on whether the bullet is shown.
        case LINE_MSG_BULLET:
            if (const FrameId bullet = FrameGetChild(hdr.frameId, LINE_CHILD_BULLET)) {
                FrameShow(bullet, data != nullptr);
                FrameInvalidateLayout(hdr.frameId);
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Entry
//===========================================================================
class CBlurb : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case UI_QUEUE_ITEM_MSG_SHOWN:
                Show();
                return 0;
            case UI_QUEUE_ITEM_MSG_REMOVE:
                // Answers 0 and only starts the fade; the frame is not destroyed here.
                if (result)
                    *(uint32_t *)result = 0;
                FadeOut();
                return 0;
            case CHAR_UI_MSG_NOTE_ADDED:
                if (data)
                    OnLine(*(const CharCliTextValueOut *)data);
                return 0;
            case CHAR_UI_MSG_NOTES_CLEARED:
                // The old lines stay in the list during the fade. The flag makes the next AddLine
                // empty it, whether that line comes before or after the entry is hidden.
                m_state |= STATE_ENDED;
                FadeOut();
                FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_CANCEL, 0, 0);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

    void OnCreate (void *) override {
        const FrameId list = FrameCreate(m_frameId, LIST_STYLES, CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
        FrameSetMouseFlags(list, 0, FRAME_MOUSE_ALL);
        FrameAddClass(m_frameId, UiCtlTipProc, 0);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_NOTE_ADDED);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_NOTES_CLEARED);
        unsigned cursor = 0;
        CharCliTextValueOut line;
        bool any = false;
        // Lines collected before this entry existed are read here; later ones come by message.
        while (CharCliTextValueEnum(&cursor, &line)) {
            AddLine(line);
            any = true;
        }
        // The entry stays invisible until the queue's shown message runs Show.
        FrameSetOpacity(m_frameId, 0);
        if (!any)
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_DONE, 0, 0);
    }

    void OnCloseQuery (void * result) override {
        if (result)
            *(uint32_t *)result = 1;
        Close();
    }

    // A double click on the entry closes it.
    void OnButtonDown (void * data) override {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        if (mouse.button == 0 && (mouse.flag & 1) && mouse.over)
            Close();
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // The width is capped: 800 on offer gives 500, 320 gives 320.
        FrameMeasure(FrameGetChild(m_frameId, CHILD_LIST), measure.answer, { std::min(measure.width, MAX_WIDTH), 0 });
    }

    // With Show at second 0, the fade in ends at 1, TIMER_DONE fires at 21 and starts the fade
    // out, and TIMER_GONE sends the hide notification at 22, when the fade has run.
    void OnTimer (void * data) override {
        const uint32_t timer = ((const FrameMsgTimer *)data)->code;
        if (timer == TIMER_DONE) {
            FadeOut();
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_CANCEL, 0, 0);
        }
        else if (timer == TIMER_GONE)
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_HIDE, 0, 0);
    }

private:
    // Show, FadeOut and Close call this first. Without it a TIMER_GONE left from an earlier fade
    // out could hide an entry that has just been shown again.
    void StopTimers () {
        FrameTimerKill(m_frameId, TIMER_DONE);
        FrameTimerKill(m_frameId, TIMER_GONE);
    }

    void Show () {
        StopTimers();
        FrameFade(m_frameId, 0, 1, FADE_SECONDS, 0);
        FrameTimerSet(m_frameId, TIMER_DONE, STAY_SECONDS);
        if (m_state & STATE_SOUND) {
            // Cleared as it is used, so showing the entry again is silent until OnLine or a new
            // list sets it.
            m_state &= ~STATE_SOUND;
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(SOUND_ARRIVAL, path);
            UiPlaySound(path, false);
        }
        FrameActivate(m_frameId);
    }

    // The entry stays in its queue for the next lines: it only hides.
    void FadeOut () {
        StopTimers();
        FrameFade(m_frameId, 1, 0, FADE_SECONDS, 0);
        FrameTimerSet(m_frameId, TIMER_GONE, FADE_SECONDS);
    }

    // Unlike FadeOut this vanishes at once and reports done rather than cancel, with no timer left
    // to fire.
    void Close () {
        StopTimers();
        FrameSetOpacity(m_frameId, 0);
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_DONE, 0, 0);
    }

    // The line is added before the queue is asked, so the list is up to date whichever way it
    // goes. An entry on display starts its fade in and its 21 seconds afresh; otherwise a sound is
    // owed and the entry asks for a new turn.
    void OnLine (const CharCliTextValueOut & line) {
        AddLine(line);
        uint32_t showNow = 0;
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&showNow);
        if (showNow)
            Show();
        else {
            m_state |= STATE_SOUND;
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_REQUEUE, 0, 0);
        }
    }

    void AddLine (const CharCliTextValueOut & line) {
        const FrameId list = FrameGetChild(m_frameId, CHILD_LIST);
        // The ended flag is used up here, so only the first line after an end clears the list; a
        // line with LINE_NEW_LIST does so each time.
        if ((m_state & STATE_ENDED) || (line.value & LINE_NEW_LIST)) {
            m_state &= ~STATE_ENDED;
            FrameSendMsg(list, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        }
        // Asked before the new line goes in, so that empty means this line is the first. Of three
        // lines, the first gets its bullet hidden, the second makes !empty 1 and shows the first
        // line's bullet, and the third repeats that.
        uint32_t empty = 0;
        FrameSendMsg(list, CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
        if (empty)
            m_state |= STATE_SOUND;
        CtlFrameListAddItem(list, 0, 0, GmBlurbLineProc, (void *)&line);
        // A single line has no bullet; the first line's appears with the second.
        if (const FrameId first = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0))
            FrameSendMsg(first, LINE_MSG_BULLET, (void *)(uintptr_t)!empty, nullptr);
    }

    uint32_t m_state = 0;
};

} // namespace

uint32_t GmBlurbProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBlurb>(hdr, data, result);
}
