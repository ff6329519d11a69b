// The mission status panel and its cards (see gmmissionstatus.h).
#include "vd/ui/game/gmmissionstatus.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/const/consttime.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/game/party/party.h"
#include "vd/ui/game/tourn/atn.h"

namespace {

const uint32_t CHILD_STYLES     = 0x300;
const uint32_t BUTTON_STYLES    = 0x20300;
const uint32_t CLOCK_STYLES     = 0x80300;
const uint32_t TEXT_STYLES      = 0x4300;
const unsigned TEXT_STYLE       = 8;
const uintptr_t TEXT_DRAW_FLAGS = 8;
const uint32_t PLACE_TOP_CENTER = 0x112;
const uint32_t NOTIFY_PRESSED   = 6;
const uint32_t CLOCK_TIMER      = 0;
const float    CLOCK_PERIOD     = 0.25f;
const float    BLINK_SECONDS    = 0.5f;
// Compared with the unrounded time, so the change falls at exactly 30 seconds left, not when the
// displayed number changes.
const double   BLINK_FROM       = 30;
const float    TEXT_WIDTH_MAX   = 300;
const float    BUTTON_WIDTH_MIN = 100;
const float    ITEM_GAP         = 4;
const float    BAND_GAP         = 10;
const float    CENTRE_GAP       = 5;
const uint32_t TINT             = 0x40FF0000;
const uint32_t TIP_TINT_MSG     = 0x7FFFFFFF;
const uint32_t TEXT_ENTER       = 1210;
const uint32_t TEXT_START       = 24;
const uint32_t TEXT_REDIRECT    = 63139;
const uint32_t TEXT_NO_NAME     = 3;
const uint32_t MAP_TYPE_4       = 4;
const uint32_t PARTY_OWN        = 0;

bool HasText (const wchar_t * text) {
    return text && text[0];
}

//===========================================================================
// A card
//===========================================================================
class CItem : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    // RebuildButtons asks only once whether the window is open, when it makes the redirect button.
    // This subscription keeps the button's enabled state right afterwards.
    void     OnCreate (void *) override { FrameSubscribeMsg(m_frameId, ATN_UI_MSG_OPEN_CHANGED); }
    void     OnChildNotify (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;
    void     OnTimer (void * data) override;

private:
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void     Set (const GmMissionStatusItem & item);
    void     RebuildButtons ();
    void     Refresh (bool force, double dt);
    // Places the card's children in a stack from its upper edge.
    void     Stack (float width, float height);

    // Taken from the record in Set. After that only the BLINK bit changes, flipped by Refresh on a
    // countdown card with an enter button, so the flags message can answer differently from what
    // was sent.
    uint32_t m_flags = 0;
    // Kept as a float but converted to uint32_t before a button broadcasts it, so only whole,
    // non-negative values come back unchanged.
    float    m_value = 0;
    uint32_t m_timerType = TIMER_TYPE_NONE;
    // Seconds: what is left of a countdown, what has passed of a count up, or the last game time
    // read, depending on m_timerType.
    double   m_time = 0;
    long     m_shown = -1;          // the whole seconds the clock shows, -1 none yet
    unsigned m_background = 0;      // index of the added class, 0 none
    // The class now on the frame. Set compares it with the wanted one, so a repeated Set with the
    // same look does not pop and add the class again.
    FrameProc m_backgroundProc = nullptr;
};

// Brings the whole card in line with one record: background, clock, text, then buttons. It can run
// again on a live card: children still needed are reused, those no longer wanted are destroyed,
// and the buttons are remade each time.
void CItem::Set (const GmMissionStatusItem & item) {
    m_flags = item.flags;
    m_value = item.value;
    FrameProc wanted = (m_flags & MISSION_STATUS_FLAG_TIP_BACK) ? UiCtlTipProc : GmMissionStatusBorderProc;
    if (m_backgroundProc != wanted) {
        // The old background has to go before the new one is added, otherwise both classes would
        // stay on the frame and m_background would remember only the later one.
        if (m_background)
            FramePopClass(m_frameId, m_background);
        m_background = FrameAddClass(m_frameId, wanted, 0);
        m_backgroundProc = wanted;
        FrameInvalidateLayout(m_frameId);
    }
    // Only the tooltip background gets the tint; with the border class the flag has no effect
    // here.
    if (wanted == UiCtlTipProc && (m_flags & MISSION_STATUS_FLAG_TINT)) {
        uint32_t tint = TINT;
        FrameSendMsg(m_frameId, TIP_TINT_MSG, &tint, nullptr);
    }
    FrameInvalidateLayout(m_frameId);
    // Stops the previous clock first. Refresh sets the timer again only for a type that runs, so a
    // card changed to TIMER_TYPE_NONE stays still.
    FrameTimerKill(m_frameId, CLOCK_TIMER);

    // Seconds without a timer type are a caller's mistake. The reverse is allowed: a game clock
    // comes with 0 seconds, because its time is read elsewhere.
    ASSERT((item.clockSeconds == 0 || item.timerType != TIMER_TYPE_NONE)
        && "msg.clockSeconds == 0 || msg.timerType != TIMER_TYPE_NONE");
    m_timerType = item.timerType;
    m_shown = -1;
    if (m_timerType != TIMER_TYPE_NONE) {
        // A countdown must start above zero. The panel keeps to this by choosing TIMER_TYPE_NONE
        // whenever the seconds it received are 0.
        if (m_timerType == TIMER_TYPE_COUNTDOWN)
            ASSERT(item.clockSeconds > 0 && "m_timeSec > 0");
        // The 0 is the real start of a count up, but only a placeholder for the game clock, which
        // the Refresh below overwrites at once.
        m_time = m_timerType == TIMER_TYPE_COUNTDOWN ? item.clockSeconds : 0;
        if (!Child(MISSION_STATUS_ITEM_CLOCK)) {
            const FrameId clock = FrameCreate(m_frameId, CLOCK_STYLES, MISSION_STATUS_ITEM_CLOCK, CtlTextProc,
                                              nullptr, nullptr);
            FrameSetTextStyle(clock, TEXT_STYLE);
            FrameSendMsg(clock, CTLTEXT_MSG_DRAW_FLAGS, (void *)TEXT_DRAW_FLAGS, nullptr);
        }
        // Fills the clock immediately and starts the timer. It may also correct the BLINK bit: a
        // 20 second countdown with an enter button and no BLINK gets it here, so the
        // RebuildButtons at the end of Set already sees the final flags.
        Refresh(true, 0);
    }
    else if (const FrameId clock = Child(MISSION_STATUS_ITEM_CLOCK))
        FrameDestroy(clock);

    if (HasText(item.codedText)) {
        FrameId text = Child(MISSION_STATUS_ITEM_TEXT);
        if (!text) {
            text = FrameCreate(m_frameId, TEXT_STYLES, MISSION_STATUS_ITEM_TEXT, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(text, TEXT_STYLE);
            FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)TEXT_DRAW_FLAGS, nullptr);
        }
        CtlTextSetCodedText(text, item.codedText);
    }
    else if (const FrameId text = Child(MISSION_STATUS_ITEM_TEXT))
        FrameDestroy(text);
    RebuildButtons();
}

// Destroys whichever of the three buttons exist and makes new ones from m_flags alone. Set calls
// it for each record and Refresh when the blink state flips, so a change to a button's flag shows
// only after this has run.
void CItem::RebuildButtons () {
    for (uint32_t code : { MISSION_STATUS_ITEM_ENTER, MISSION_STATUS_ITEM_START, MISSION_STATUS_ITEM_REDIRECT })
        if (const FrameId button = Child(code))
            FrameDestroy(button);
    auto make = [this] (uint32_t code, uint32_t textId) {
        const CodedString * caption = TextFromId(textId);
        // The create parameter is the address of a local pointer, so the button must read the
        // caption during FrameCreate; the address is dead once the lambda returns.
        return FrameCreate(m_frameId, BUTTON_STYLES, code, UiCtlBtnProc, (void *)&caption, nullptr);
    };
    if (m_flags & MISSION_STATUS_FLAG_REDIRECT) {
        const FrameId redirect = make(MISSION_STATUS_ITEM_REDIRECT, TEXT_REDIRECT);
        // Starts at 0 so that the button is enabled when nobody answers the broadcast.
        uint32_t busy = 0;
        FrameBroadcastMsg(ATN_UI_MSG_IS_OPEN, nullptr, &busy);
        FrameEnable(redirect, busy == 0);
    }
    if (m_flags & MISSION_STATUS_FLAG_ENTER) {
        const FrameId enter = make(MISSION_STATUS_ITEM_ENTER, TEXT_ENTER);
        // BLINK matters only together with ENTER; no other button looks at it.
        if (m_flags & MISSION_STATUS_FLAG_BLINK) {
            float seconds = BLINK_SECONDS;
            FrameSendMsg(enter, CTLBTN_MSG_BLINK, &seconds, nullptr);
        }
    }
    if (m_flags & MISSION_STATUS_FLAG_START)
        make(MISSION_STATUS_ITEM_START, TEXT_START);
    FrameInvalidateLayout(m_frameId);
}

// Advances the time by dt seconds, updates the blink and the clock text, and sets the timer for
// the next round. Set calls it with dt 0 and force; OnTimer calls it with the elapsed time.
void CItem::Refresh (bool force, double dt) {
    switch (m_timerType) {
        case TIMER_TYPE_COUNTDOWN:
            // Held at 0, so a late tick cannot make the time negative, which the cast to uint32_t
            // below could not represent. The card stays up showing zero until the panel removes or
            // replaces it.
            m_time = std::max(0.0, m_time - dt);
            break;
        case TIMER_TYPE_COUNTUP:
            m_time += dt;
            break;
        case TIMER_TYPE_GAME_CLOCK: {
            uint32_t ms = 0;
            // The game clock ignores dt and is read afresh each time, so it cannot drift from the
            // mission's own time.
            MissionCliGetGameTime(&ms);
            m_time = ms / 1000.0;
            break;
        }
        default:
            // Without a timer type this leaves before FrameTimerSet, so such a card never starts
            // ticking.
            return;
    }
    // The blink follows the time at every refresh: checked only when the shown second
    // changes, it would start a second late (the clock shows 30 from 30.5 s on).
    if ((m_flags & MISSION_STATUS_FLAG_ENTER) && m_timerType == TIMER_TYPE_COUNTDOWN) {
        const bool blink = m_time <= BLINK_FROM;
        if (blink != ((m_flags & MISSION_STATUS_FLAG_BLINK) != 0)) {
            // The test has just shown that the bit differs from the wanted state, so flipping it
            // sets the right value. The buttons are therefore rebuilt only on a change, not on
            // every tick.
            m_flags ^= MISSION_STATUS_FLAG_BLINK;
            RebuildButtons();
        }
    }
    // Rounds to the nearest second, halves upward: from 10, ticks of 0.25 give 9.75 and 9.5, both
    // shown as 10, then 9.25, shown as 9.
    const long whole = std::lround(m_time);
    // With about four refreshes a second, most leave the shown second alone, and the text is set
    // only when it changes. Set forces it because a new record may need the text written
    // regardless.
    if (whole != m_shown || force) {
        m_shown = whole;
        if (const FrameId clock = Child(MISSION_STATUS_ITEM_CLOCK))
            CtlTextSetCodedText(clock, ConstTimeFormatDuration((uint32_t)whole));
    }
    FrameTimerSet(m_frameId, CLOCK_TIMER, CLOCK_PERIOD);
}

void CItem::OnTimer (void * data) {
    const FrameMsgTimer * timer = (const FrameMsgTimer *)data;
    if (timer->code == CLOCK_TIMER)
        Refresh(false, timer->elapsed);
}

// Turns a button press into its action. Enter and redirect broadcast the card's value for other
// windows to act on; start goes straight to the party client and carries no value.
void CItem::OnChildNotify (void * data) {
    const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
    if (notify->notifyId != NOTIFY_PRESSED)
        return;
    // Both broadcasts pass the address of this local, so a receiver must copy the number while
    // handling the message and not keep the pointer.
    uint32_t value = (uint32_t)m_value;
    switch (notify->childCode) {
        case MISSION_STATUS_ITEM_ENTER:
            FrameBroadcastMsg(PT_UI_MSG_ENTER_BATTLE, &value, nullptr);
            break;
        case MISSION_STATUS_ITEM_REDIRECT:
            FrameBroadcastMsg(ATN_UI_MSG_SHOW_DETAILS, &value, nullptr);
            break;
        case MISSION_STATUS_ITEM_START:
            // Disabled before the request goes out, so a second press cannot send another one from
            // the same button.
            FrameEnable(notify->childId, false);
            PartyCliRequestStart();
            break;
        default:
            break;
    }
}

// One rectangle is handed from child to child: text, clock, redirect, enter, start. OnMeasure
// walks the same order with the same gaps and width limits; change both together, or the card's
// size will no longer fit its contents.
void CItem::Stack (float width, float height) {
    FrameRectF r = { 0, 0, width, height };
    bool first = true;
    auto put = [&] (uint32_t code, FrameMarginsParams * params) {
        const FrameId child = Child(code);
        if (!child)
            return;
        // The gap goes before each child present except the first, so an absent child leaves no
        // hole.
        if (!first)
            FrameMarginsInset(ITEM_GAP, FRAME_MARGINS_TOP, &r);
        first = false;
        FrameSetMargins(child, PLACE_TOP_CENTER, &r, params);
    };
    FrameMarginsParams textWidth = { FrameMarginsParams::INPUT_WIDTH_MAX, TEXT_WIDTH_MAX, 0, 0, 0, 0, 0 };
    put(MISSION_STATUS_ITEM_TEXT, &textWidth);
    put(MISSION_STATUS_ITEM_CLOCK, nullptr);
    for (uint32_t code : { MISSION_STATUS_ITEM_REDIRECT, MISSION_STATUS_ITEM_ENTER, MISSION_STATUS_ITEM_START }) {
        FrameMarginsParams buttonWidth = { FrameMarginsParams::INPUT_WIDTH_MIN, BUTTON_WIDTH_MIN, 0, 0, 0, 0, 0 };
        put(code, &buttonWidth);
    }
}

void CItem::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    Stack(layout->width, layout->height);
}

// Measures the stack that Stack places. A card with text, a clock and one button has two gaps, so
// 8 units are added to the children's own sizes.
void CItem::OnMeasure (void * data) {
    const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
    FrameRectF r = { 0, 0, measure->width, measure->height };
    FrameSizeF used = { 0, 0 };
    bool first = true;
    auto add = [&] (uint32_t code, FrameMarginsParams * params) {
        const FrameId child = Child(code);
        if (!child)
            return;
        if (!first)
            FrameMarginsAdjust(ITEM_GAP, FRAME_MARGINS_TOP, &r, &used);
        first = false;
        FrameMarginsMeasure(child, PLACE_TOP_CENTER, &r, &used, params);
    };
    FrameMarginsParams textWidth = { FrameMarginsParams::INPUT_WIDTH_MAX, TEXT_WIDTH_MAX, 0, 0, 0, 0, 0 };
    add(MISSION_STATUS_ITEM_TEXT, &textWidth);
    add(MISSION_STATUS_ITEM_CLOCK, nullptr);
    for (uint32_t code : { MISSION_STATUS_ITEM_REDIRECT, MISSION_STATUS_ITEM_ENTER, MISSION_STATUS_ITEM_START }) {
        FrameMarginsParams buttonWidth = { FrameMarginsParams::INPUT_WIDTH_MIN, BUTTON_WIDTH_MIN, 0, 0, 0, 0, 0 };
        add(code, &buttonWidth);
    }
    *measure->answer = used;
}

uint32_t CItem::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // The record is read without a null check, and the two queries below write through result
        // the same way, so senders must supply valid pointers.
        case MISSION_STATUS_ITEM_MSG_SET:
            Set(*(const GmMissionStatusItem *)data);
            return 0;
        case MISSION_STATUS_ITEM_MSG_FLAGS:
            *(uint32_t *)result = m_flags;
            return 0;
        case MISSION_STATUS_ITEM_MSG_TIME:
            *(double *)result = m_time;
            return 0;
        case ATN_UI_MSG_OPEN_CHANGED:
            // Here data is the state itself, not a pointer to it: nonzero means open and disables
            // the button.
            if (const FrameId redirect = Child(MISSION_STATUS_ITEM_REDIRECT))
                FrameEnable(redirect, (uintptr_t)data == 0);
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

//===========================================================================
// The panel
//===========================================================================
class CPanel : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;
    void     OnTimer (void * data) override;

private:
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void     Add (uint32_t code, uint32_t seconds, uint32_t flags, const wchar_t * text, uint32_t timerType,
                 float value);
    void     Remove (uint32_t code);
    void     ScoreVisibility ();
    void     PartyWait (uint32_t value);
    // The cards present among 1, 3 and 2, in that order.
    unsigned Cards (FrameId out[3]) const;
    // The band of cards: placed (when place) within w x h, its height returned, the widest
    // arrangement's width in *width.
    float    Band (float w, float h, bool place, float * width);
};

void CPanel::OnCreate (void *) {
    // Only the cards' buttons take the mouse: the world shows through the rest.
    FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    // Made once and kept for the panel's life; the code below hides and shows it but does not
    // destroy it, unlike the cards.
    FrameCreate(m_frameId, CHILD_STYLES, MISSION_STATUS_CHILD_SCORE, ScoreBoxProc, nullptr, nullptr);
    // Each of these has a case in OnMsg, and a new broadcast needs an entry in both places.
    // MISSION_STATUS_MSG_PARTY_WAIT is missing from the list because it is sent to the panel
    // directly.
    for (uint32_t msg : { PARTY_UI_MSG_SERVER_TEXT, PARTY_UI_MSG_SERVER_STATE, UI_MSG_TOURN_NOTICE,
                          PARTY_UI_MSG_WAITING, UI_MSG_CLOCK_GONE, UI_MSG_CLOCK_CHANGED, UI_MSG_MISSION_STATUS_GET })
        FrameSubscribeMsg(m_frameId, msg);
}

// Works from which children exist, so it must run after a card is created or destroyed. The clock
// card does not count and can stand together with the score box.
void CPanel::ScoreVisibility () {
    if (const FrameId score = Child(MISSION_STATUS_CHILD_SCORE))
        FrameShow(score, !Child(MISSION_STATUS_CHILD_MESSAGE) && !Child(MISSION_STATUS_CHILD_REDIRECT));
}

// Replaces the card in slot code with a new one instead of updating it, so no time, flags or
// buttons carry over. A slot holds one card: a server text and the party wait notice share
// MESSAGE, and the later one wins.
void CPanel::Add (uint32_t code, uint32_t seconds, uint32_t flags, const wchar_t * text, uint32_t timerType,
    float value) {
    if (const FrameId old = Child(code))
        FrameDestroy(old);
    ScoreVisibility();
    const FrameId item = FrameCreate(m_frameId, CHILD_STYLES, code, GmMissionStatusItemProc, nullptr, nullptr);
    // TIP_BACK is added for every card the panel makes, so all of them use the tooltip background.
    const GmMissionStatusItem record = { seconds, 0, flags | MISSION_STATUS_FLAG_TIP_BACK, text, timerType, value };
    FrameSendMsg(item, MISSION_STATUS_ITEM_MSG_SET, (void *)&record, nullptr);
    // Needed again now that the new card exists: the call above ran while the slot was empty and
    // may have shown the score box.
    ScoreVisibility();
    FrameUpdateLayout(m_frameId);
}

void CPanel::Remove (uint32_t code) {
    if (const FrameId item = Child(code))
        FrameDestroy(item);
    ScoreVisibility();
    FrameUpdateLayout(m_frameId);
}

// Shows or removes the notice that the party is waiting for its leader. On the leader's own client
// it does nothing at all, whatever the value.
void CPanel::PartyWait (uint32_t value) {
    if (PartyCliIsLeader())
        return;
    if (!value) {
        Remove(MISSION_STATUS_CHILD_MESSAGE);
        return;
    }
    // Entry 0 of the own party is taken to be the leader. With no entry, or an empty name, the
    // text falls back to TEXT_NO_NAME.
    const PartyPlayer * leaderMember = PartyCliPartyGetPlayer(PARTY_OWN, 0);
    const CodedString * name = nullptr;
    if (leaderMember)
        name = CharCliPlayerGetDisplayName(leaderMember->playerId);
    else
        LogMsg(2, "Party wait: the party has no leader entry; shown without a name");
    const CodedString * text = TextEncode(MISSION_STATUS_TEXT_PARTY_WAIT, TEXT_PARAM_CODED_FIRST,
                                          HasText(name) ? name : TextFromId(TEXT_NO_NAME), 0);
    Add(MISSION_STATUS_CHILD_MESSAGE, 0, MISSION_STATUS_FLAG_TIP_BACK, text, TIMER_TYPE_NONE, 0);
}

// Fills out from the front without holes and returns the count; entries beyond it are left unset
// and must not be read. The order here is the order on screen, which is not the order of the child
// codes.
unsigned CPanel::Cards (FrameId out[3]) const {
    unsigned n = 0;
    for (uint32_t code : { MISSION_STATUS_CHILD_MESSAGE, MISSION_STATUS_CHILD_CLOCK, MISSION_STATUS_CHILD_REDIRECT })
        if (const FrameId card = Child(code))
            out[n++] = card;
    return n;
}

// Shared by OnLayout and OnMeasure so that both use the same arrangement; place decides whether
// rectangles are really set. The height returned does not depend on h, only on the cards.
float CPanel::Band (float w, float h, bool place, float * width) {
    FrameId cards[3];
    const unsigned n = Cards(cards);
    if (n == 3) {
        // Three servers' messages can make all three at once; the band still holds them.
        LogMsg(2, "Mission status: a message, a redirect and the clock at once; all three laid out");
    }
    FrameSizeF sizes[3] = {};
    for (unsigned i = 0; i < n; ++i)
        FrameMeasure(cards[i], &sizes[i], { 0, 0 });

    FrameId score = Child(MISSION_STATUS_CHILD_SCORE);
    FrameSizeF scoreSize = { 0, 0 };
    // Measured even while hidden, because its shape picks the arrangement: wider than tall puts
    // the cards side by side, anything else, including no score box, stacks them.
    if (score)
        FrameMeasure(score, &scoreSize, { w, h });
    float band = 0;
    *width = 0;
    if (scoreSize.w > scoreSize.h) {
        // Side by side about the centre: one centred; the first right-aligned 5 left of
        // the centre and the rest after one another from 5 right of it.
        float tallest = 0;
        // With w 800 and cards 200 and 150 wide, the first starts at 400 - 5 - 200 = 195 and the
        // second at 405, leaving 10 between them.
        float right = w / 2 + CENTRE_GAP;
        for (unsigned i = 0; i < n; ++i) {
            tallest = std::max(tallest, sizes[i].h);
            float x;
            if (n == 1)
                x = (w - sizes[i].w) / 2;
            else if (i == 0)
                x = w / 2 - CENTRE_GAP - sizes[i].w;
            else {
                x = right;
                right += sizes[i].w + CENTRE_GAP;
            }
            if (place)
                FrameSetRect(cards[i], { x, h - sizes[i].h }, sizes[i]);
        }
        for (unsigned i = 0; i < n; ++i)
            *width += sizes[i].w;
        if (n > 1)
            *width += 2 * CENTRE_GAP * (n - 1);
        // The extra 10 separates the cards from the score box below; with no cards the band takes
        // no height.
        band = n ? tallest + BAND_GAP : 0;
    }
    else {
        // y grows upward, so the stack starts at h and moves down. With h 600 and cards 60 and 40
        // tall, they sit at 540 and 490, and the band is 110.
        float y = h;
        for (unsigned i = 0; i < n; ++i) {
            if (i)
                y -= BAND_GAP;
            y -= sizes[i].h;
            if (place)
                FrameSetRect(cards[i], { (w - sizes[i].w) / 2, y }, sizes[i]);
            *width = std::max(*width, sizes[i].w);
        }
        band = h - y;
    }
    if (place && score && FrameIsShown(score))
        FrameSetRect(score, { (w - scoreSize.w) / 2, h - band - scoreSize.h }, scoreSize);
    return band;
}

void CPanel::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    float width;
    Band(layout->width, layout->height, true, &width);
}

// Asks for at least the size offered, and more if the cards or the score box need it. A hidden
// score box adds nothing, though Band still uses its shape.
void CPanel::OnMeasure (void * data) {
    const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
    float width;
    const float band = Band(measure->width, measure->height, false, &width);
    FrameSizeF scoreSize = { 0, 0 };
    const FrameId score = Child(MISSION_STATUS_CHILD_SCORE);
    if (score && FrameIsShown(score))
        FrameMeasure(score, &scoreSize, { measure->width, measure->height });
    *measure->answer = { std::max(measure->width, std::max(width, scoreSize.w)),
                         std::max(measure->height, band + scoreSize.h) };
}

void CPanel::OnTimer (void * data) {
    if (((const FrameMsgTimer *)data)->code != CLOCK_TIMER)
        return;
    FrameTimerKill(m_frameId, CLOCK_TIMER);
    for (uint32_t code : { MISSION_STATUS_CHILD_SCORE, MISSION_STATUS_CHILD_CLOCK })
        if (const FrameId child = Child(code))
            FrameFade(child, 0, 1, 0.25f, 0);
}

uint32_t CPanel::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case MISSION_STATUS_MSG_PARTY_WAIT:
        case PARTY_UI_MSG_WAITING:
            // The two messages carry the number differently: PARTY_UI_MSG_WAITING points to it,
            // with null counting as 0, while MISSION_STATUS_MSG_PARTY_WAIT holds it in the pointer
            // itself.
            PartyWait(hdr.msgId == PARTY_UI_MSG_WAITING ? (data ? *(const uint32_t *)data : 0)
                                                        : (uint32_t)(uintptr_t)data);
            return 0;
        case PARTY_UI_MSG_SERVER_TEXT: {
            const PartyUiServerText * msg = (const PartyUiServerText *)data;
            // The value is both the seconds and the choice of clock: 0 gives a card without one. A
            // null message or an empty text removes the card.
            if (msg && HasText(msg->text))
                Add(MISSION_STATUS_CHILD_MESSAGE, msg->value,
                    msg->flag ? MISSION_STATUS_FLAG_START : 0, msg->text,
                    msg->value ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE, 0);
            else
                Remove(MISSION_STATUS_CHILD_MESSAGE);
            return 0;
        }
        case PARTY_UI_MSG_SERVER_STATE:
            // Only a state of 0 matters. It clears the message card, then puts the party wait
            // notice back if the client bit still asks for it, since both use the same slot.
            if (data && *(const uint32_t *)data == 0) {
                Remove(MISSION_STATUS_CHILD_MESSAGE);
                if (PartyCliTestClientBit6())
                    PartyWait(1);
            }
            return 0;
        case UI_MSG_TOURN_NOTICE: {
            const UiMsgTournNotice * msg = (const UiMsgTournNotice *)data;
            if (msg && HasText(msg->text)) {
                // Moves bit 2 of kind to START (2 * 4 = 8). A kind of 7 gives 8 | 0x40 | 0x01 |
                // 0x02 = 0x4B: all three buttons and the tint.
                uint32_t flags = (msg->kind & 2) * 4;
                if (msg->kind & 4)
                    flags |= MISSION_STATUS_FLAG_REDIRECT;
                if (msg->kind & 1)
                    flags |= MISSION_STATUS_FLAG_TINT | MISSION_STATUS_FLAG_ENTER;
                // The tournament index becomes the card's value and returns in the enter and
                // redirect broadcasts.
                Add(MISSION_STATUS_CHILD_REDIRECT, msg->secondsLeft, flags, msg->text,
                    msg->secondsLeft ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE, (float)msg->tournIndex);
            }
            else
                Remove(MISSION_STATUS_CHILD_REDIRECT);
            return 0;
        }
        case UI_MSG_CLOCK_GONE:
            Remove(MISSION_STATUS_CHILD_CLOCK);
            return 0;
        case UI_MSG_CLOCK_CHANGED: {
            const UiMsgClock * msg = (const UiMsgClock *)data;
            if (!msg)
                return 0;
            uint32_t flags = msg->flag0 ? MISSION_STATUS_FLAG_TIP_BACK : 0;
            // The start button needs all four conditions: the outpost map, a map type other than
            // 4, a locked server, and this player leading the party.
            if (MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST && MissionCliGetMapType() != MAP_TYPE_4
                && PartyCliIsServerLocked() && PartyCliIsLeader())
                flags |= MISSION_STATUS_FLAG_START;
            Add(MISSION_STATUS_CHILD_CLOCK, 0, flags, msg->text,
                msg->flag1 ? TIMER_TYPE_NONE : TIMER_TYPE_GAME_CLOCK, 0);
            return 0;
        }
        case UI_MSG_MISSION_STATUS_GET:
            // Hands out the live object without giving up ownership. The receiver must read it as
            // a UiCtlInstance pointer, the type it is stored as.
            if (result)
                *(UiCtlInstance **)result = this;
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

} // namespace

uint32_t GmMissionStatusProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPanel>(hdr, data, result);
}

uint32_t GmMissionStatusItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CItem>(hdr, data, result);
}

uint32_t GmMissionStatusBorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_INSETS && result) {
        FrameRectF & insets = *(FrameRectF *)result;
        // Adds to the insets already in result instead of replacing them, then still passes the
        // message on. Starting from zero, the content loses 14 in width and 18 in height.
        insets.x0 += 7;
        insets.y0 += 9;
        insets.x1 += 7;
        insets.y1 += 9;
    }
    return FrameDefProc(hdr, data, result);
}
