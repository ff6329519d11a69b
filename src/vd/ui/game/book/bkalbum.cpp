// The album: sheets turned by dragging their corners or halves, or one by one toward a
// chosen page (bklocal.h).
#include "vd/ui/game/book/bklocal.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Smoothing times of the follower that moves the turning sheet's edge. A held sheet trails the
// mouse with the longer one; a released or started sheet uses the shorter.
const float    SMOOTH_TURN  = 0.1f;
const float    SMOOTH_DRAG  = 0.15f;
const float    SNAP         = 1.0f;
// GoTo turns at most this many sheets when fast, jumping over the rest: from page 2 to page 10 it
// shows page 7 at once, then turns to 8, 9 and 10.
const int32_t  FAST_LAST    = 3;        // the fast go-to turns the last three sheets
const int32_t  RIFFLE_FROM  = 3;        // from this far the sheets turn silently after a riffle

// Half-open rectangle in album coordinates: x0 and y0 belong to it, x1 and y1 do not, so
// neighbours never both match a point.
struct ElementRect {
    float x0, y0, x1, y1;
};
// Order matters. Entries 0-3 are the corners and 4-5 the left and right halves. The corners lie
// inside the halves, so they must be found first, and Release relies on an index below 4 meaning a
// corner.
const ElementRect ELEMENTS[BK_ELEMENT_NONE] = {
    { 0, 0, 64, 64 }, { 448, 0, 512, 64 }, { 0, 386, 64, 450 }, { 448, 386, 512, 450 },
    { 0, 0, 256, 450 }, { 256, 0, 512, 450 },
};

float Clamp (float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}

} // namespace

void BkSmoothStep (SmoothFollower * follower, float dt) {
    // The follower's series holds for short steps only: a long frame is taken in parts.
    const float STEP = 1.0f / 30;
    // Written as a negated comparison so that a NaN step is refused along with zero and negative
    // ones.
    if (!(dt > 0))
        return;
    // A step of 0.05 s becomes one of 1/30 s and one of the remaining 1/60 s. The limit of 300
    // parts bounds the work after a long stall: time beyond ten seconds is dropped.
    for (unsigned i = 0; dt > 0 && i < 300; ++i, dt -= STEP)
        UiSmoothDamp(follower, std::min(dt, STEP));
}

// The first match wins: (500, 10) lies in both entry 1 and entry 5 and gives 1, the corner.
unsigned BkAlbumElementAt (float x, float y) {
    for (unsigned e = 0; e < BK_ELEMENT_NONE; ++e)
        if (x >= ELEMENTS[e].x0 && x < ELEMENTS[e].x1 && y >= ELEMENTS[e].y0 && y < ELEMENTS[e].y1)
            return e;
    return BK_ELEMENT_NONE;
}

//===========================================================================
// CBkAlbumTurn
//===========================================================================
void CBkAlbumTurn::Reset (int32_t page, uint32_t pageCount) {
    // A count of at least one keeps page 0 valid and the upper bound of the clamp below from going
    // negative.
    m_pageCount = pageCount ? pageCount : 1;
    // Front and target equal means that no turn is pending; Tick starts another sheet whenever
    // they differ after a landing.
    m_front = m_target = std::min(std::max(page, 0), (int32_t)m_pageCount - 1);
    m_angle = { SMOOTH_TURN, BK_ALBUM_WIDTH, BK_ALBUM_WIDTH, 0 };
    m_dir = BK_TURN_NONE;
    m_dragging = false;
    m_soundPerPage = false;
    m_grabElement = BK_ELEMENT_NONE;
}

// A sheet is moving by itself, after a release or a go-to. Grab refuses during this time, so there
// is never more than one sheet under way.
bool CBkAlbumTurn::Settling () const {
    return m_dir != BK_TURN_NONE && !m_dragging;
}

// Takes hold of a sheet at an element. It changes nothing and returns false while another sheet is
// moving or held, outside the elements, or when there is no page on that side.
bool CBkAlbumTurn::Grab (unsigned element, float x, uint32_t nowMs) {
    if (Settling() || m_dragging || element >= BK_ELEMENT_NONE)
        return false;
    EBkTurnDir dir;
    // The right side turns forward and needs a page after the front one; the left side turns back
    // and needs one before it.
    if (BkAlbumElementIsRight(element)) {
        if (m_front + 1 >= (int32_t)m_pageCount)
            return false;
        dir = BK_TURN_FORWARD;
    }
    else {
        if (m_front <= 0)
            return false;
        dir = BK_TURN_BACKWARD;
    }
    m_dir = dir;
    m_dragging = true;
    m_soundPerPage = false;
    m_grabElement = element;
    // Release measures from here to choose between the quick and the slow page sound.
    m_grabMs = nowMs;
    m_angle.smoothTime = SMOOTH_DRAG;
    // Value and target are both set, so the sheet's edge appears under the mouse at once instead
    // of gliding there from its last resting place.
    m_angle.value = m_angle.target = Clamp(x, 0, BK_ALBUM_WIDTH);
    m_angle.velocity = 0;
    return true;
}

// Moves only the target; the edge follows in Tick. Called for every mouse move, so it must do
// nothing without a held sheet.
void CBkAlbumTurn::Drag (float x) {
    if (m_dragging)
        m_angle.target = Clamp(x, 0, BK_ALBUM_WIDTH);
}

// Ends a drag by choosing where the sheet goes. The page itself does not change here: m_dir stays
// set, and Tick changes m_front when the sheet lands.
void CBkAlbumTurn::Release (unsigned element, float x, uint32_t nowMs) {
    if (!m_dragging)
        return;
    m_dragging = false;
    // A release outside the elements counts as one over a half, so it can never pass for a click
    // on a corner.
    if (element >= BK_ELEMENT_NONE)
        element = x < BK_ALBUM_WIDTH / 2 ? 4 : 5;
    const bool forward = m_dir == BK_TURN_FORWARD;
    // Letting go in the corner that was grabbed turns the sheet however little it was pulled, so a
    // plain click on a corner is enough. A half has to be pulled past the limit.
    const bool corner = m_grabElement < 4 && element == m_grabElement;
    const bool pulled = forward ? x < BK_ALBUM_TURN_RIGHT : x > BK_ALBUM_TURN_LEFT;
    m_angle.smoothTime = SMOOTH_TURN;
    if (corner || pulled) {
        m_target = m_front + (forward ? 1 : -1);
        m_angle.target = forward ? 0 : BK_ALBUM_WIDTH;
        // The unsigned difference stays right when the millisecond clock wraps around between grab
        // and release.
        Play(nowMs - m_grabMs <= BK_ALBUM_QUICK_MS ? BK_SOUND_PAGE : BK_SOUND_PAGE_SLOW);
    }
    else {
        // Too short a pull: the edge goes back to the side it came from. Tick then sees it resting
        // away from the turned position and leaves m_front alone.
        m_target = m_front;
        m_angle.target = forward ? BK_ALBUM_WIDTH : 0;
        Play(BK_SOUND_PAGE_SLOW);
    }
}

// Sends one sheet across from its resting edge: forward from the full width to 0, backward from 0
// to the full width. The caller sets m_target and m_soundPerPage first.
void CBkAlbumTurn::StartSheet (EBkTurnDir dir, float smoothTime) {
    m_dir = dir;
    m_angle.smoothTime = smoothTime;
    m_angle.velocity = 0;
    m_angle.value = dir == BK_TURN_FORWARD ? BK_ALBUM_WIDTH : 0;
    m_angle.target = dir == BK_TURN_FORWARD ? 0 : BK_ALBUM_WIDTH;
    if (m_soundPerPage)
        Play(BK_SOUND_PAGE);
}

// Heads for a page, clamped into the book. Only the first sheet can start here; Tick starts each
// following one when its predecessor lands. A held sheet makes the request void.
void CBkAlbumTurn::GoTo (int32_t page, bool fast) {
    if (m_dragging)
        return;
    page = std::min(std::max(page, 0), (int32_t)m_pageCount - 1);
    int32_t distance = std::abs(page - m_front);
    // With a sheet still moving, a request for the front page must go on: it resets the target, so
    // that a sheet which lands on the next page is followed by one turning back.
    if (page == m_front && m_dir == BK_TURN_NONE)
        return;
    // Jumps to three sheets short of the page, on the side it is approached from, so the last
    // turns still run in the right direction.
    if (fast && distance > FAST_LAST) {
        // Shown at once: no sheet is under way any more.
        m_front = page > m_front ? page - FAST_LAST : page + FAST_LAST;
        m_dir = BK_TURN_NONE;
        m_angle = { SMOOTH_TURN, BK_ALBUM_WIDTH, BK_ALBUM_WIDTH, 0 };
        distance = FAST_LAST;
    }
    // One or two sheets sound one by one in StartSheet; three or more share the single riffle. A
    // fast jump sets the distance to 3 and so always riffles.
    m_soundPerPage = distance < RIFFLE_FROM;
    if (!m_soundPerPage)
        Play(BK_SOUND_RIFFLE);
    m_target = page;
    // A sheet already under way is not disturbed: it lands first, and Tick then compares the new
    // target with the front page.
    if (m_dir == BK_TURN_NONE && m_target != m_front)
        StartSheet(m_target > m_front ? BK_TURN_FORWARD : BK_TURN_BACKWARD, SMOOTH_TURN);
}

// Moves the edge and, on landing, commits the page. This is the only place where a turned sheet
// changes m_front, by one page at a time.
void CBkAlbumTurn::Tick (float dt) {
    if (m_dir == BK_TURN_NONE)
        return;
    BkSmoothStep(&m_angle, dt);
    // The follower only creeps up on its target. Snapping within one unit makes the exact
    // comparison below succeed and ends the turn.
    if (std::fabs(m_angle.value - m_angle.target) < SNAP) {
        m_angle.value = m_angle.target;
        m_angle.velocity = 0;
    }
    // A held sheet never lands, even when its edge has caught up with a resting mouse.
    if (m_dragging || m_angle.value != m_angle.target)
        return;
    // The sheet lies still: turned over, or fallen back where it was taken from.
    const float turnedAt = m_dir == BK_TURN_FORWARD ? 0 : BK_ALBUM_WIDTH;
    // Only the far edge counts as turned: 0 for a forward sheet, the full width for a backward
    // one. A sheet that fell back rests at the opposite edge.
    if (m_angle.value == turnedAt)
        m_front += m_dir == BK_TURN_FORWARD ? 1 : -1;
    // The turn is cleared before the next sheet starts, since StartSheet sets direction and angle
    // anew.
    m_dir = BK_TURN_NONE;
    m_angle = { SMOOTH_TURN, BK_ALBUM_WIDTH, BK_ALBUM_WIDTH, 0 };
    if (m_target != m_front)
        StartSheet(m_target > m_front ? BK_TURN_FORWARD : BK_TURN_BACKWARD, SMOOTH_TURN);
}

//===========================================================================
// Sheet halves
//===========================================================================
BkSheetLayout BkSheetPlace (float angle, EBkSheetRole role, EBkTurnDir state) {
    // Everything starts out hidden, which is the answer for the turning side while nothing turns.
    BkSheetLayout out = {};
    const float half = BK_ALBUM_WIDTH / 2;
    // The side beneath lies flat: two full halves, no shadow strips, whatever the angle.
    if (role == BK_SHEET_BENEATH) {
        out.halvesShown[0] = out.halvesShown[1] = true;
        out.x[0] = 0;
        out.x[1] = half;
        out.width = half;
        return out;
    }
    if (state == BK_TURN_NONE)
        return out;
    const bool forward = state == BK_TURN_FORWARD;
    // Width of one half of the turning sheet. The sheet spans from the angle to the right edge
    // when going forward, and from the left edge to the angle when going backward; the fold is in
    // the middle of that span. A forward angle of half the album gives halves a quarter of the
    // album wide.
    const float c = forward ? (BK_ALBUM_WIDTH - angle) / 2 : angle / 2;
    out.width = MathRound(c);
    out.x[0] = MathRound(forward ? angle : 0);
    out.x[1] = out.x[0] + out.width;      // no seam at the fold
    // The width the right half has lost. Place moves the half's inside left by this much, so that
    // the outer part of the page shows and not the part at the fold.
    out.rightShift = half - out.width;
    // Very narrow halves are hidden, and the strips go with them.
    out.halvesShown[0] = out.halvesShown[1] = c > BK_SHEET_HALF_MIN;
    out.stripsShown = out.halvesShown[0];
    // A strip is never wider than the half it shades; one strip ends at the fold and the other
    // begins there.
    out.stripWidth = std::min(out.width, BK_SHEET_STRIP_MAX);
    out.stripX[0] = out.x[1] - out.stripWidth;
    out.stripX[1] = out.x[1];
    // The shadow fades near both edges and is gone 20 units before them. An angle of 52 gives (52
    // - 20) / 64 = 0.5; an angle of 10 would give a negative value, hence the clamp.
    float opacity = 1;
    if (angle + 20 > 448)
        opacity = (BK_ALBUM_WIDTH - angle - 20) / 64;
    else if (angle - 20 < 64)
        opacity = (angle - 20) / 64;
    out.stripOpacity = Clamp(opacity, 0, 1);
    return out;
}

float BkSheetStripX (const BkSheetLayout & layout, uint32_t strip, EBkTurnDir state) {
    const bool swapped = state == BK_TURN_BACKWARD;
    // The strips trade places when the sheet turns backward: strip 0 lies left of the fold going
    // forward and right of it going backward.
    return layout.stripX[(strip != 0) != swapped ? 1 : 0];
}

//===========================================================================
// Sheet side: two halves and two shadow strips over one spread
//===========================================================================
namespace {

// The halves must be 0 and 1, as they also index m_shift and the layout's arrays; the strips
// follow as 2 and 3.
const uint32_t SHEET_HALF_LEFT   = 0;
const uint32_t SHEET_HALF_RIGHT  = 1;
const uint32_t SHEET_STRIP_FIRST = 2;

// An empty frame with default handling, standing in for a half while its side has no page.
uint32_t BkPlainProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

// A shadow strip of the turning sheet: its art (create param) over its whole rect, the
// 450 rows of the 512 high art, mirrored while the sheet turns backward.
class CBkStrip : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The value is copied out, so the strip does not depend on the creator's variable
        // afterwards.
        m_art = **(const unsigned * const *)data;
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId != BK_STRIP_MSG_DIRECTION)
            return UiCtlInstance::OnMsg(hdr, data, result);
        const bool forward = (uintptr_t)data != 0;
        // The direction arrives with every placement, so the strip is redrawn only when it really
        // changes.
        if (forward != m_forward) {
            m_forward = forward;
            FrameInvalidateContent(m_frameId);
        }
        return 0;
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!(render.layers & 1))
            return;
        const float rows = BK_ALBUM_HEIGHT / (float)BkArtGet(m_art).height;
        // Mirroring runs the horizontal texture range from 1 by -1 instead of from 0 by 1; the
        // rows stay the same.
        BkPaintArt(m_frameId, render.frame, m_art, { m_forward ? 0.0f : 1.0f, 0 }, { m_forward ? 1.0f : -1.0f, rows });
    }

private:
    unsigned m_art = BK_ART_STRIP_A;
    bool     m_forward = true;
};

uint32_t StripProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkStrip>(hdr, data, result);
}

class CBkSheet : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        // The album takes the presses that turn its sheets and shows its cursor over
        // them: a side, its halves and strips take no mouse (the halves' controls do).
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        for (uint32_t code = SHEET_HALF_LEFT; code <= SHEET_HALF_RIGHT; ++code)
            Transparent(FrameCreate(m_frameId, 0, code, BkPlainProc, nullptr, nullptr));
        // The strips lie over the halves: a layer above them, so that they draw after the
        // halves rather than sharing their draws.
        for (unsigned art : { BK_ART_STRIP_A, BK_ART_STRIP_B }) {
            // The child code comes from the art's distance to the first strip art, so the two art
            // ids must be consecutive for Place to find both strips.
            const FrameId strip = FrameCreate(m_frameId, 0, SHEET_STRIP_FIRST + art - BK_ART_STRIP_A, StripProc, &art,
                nullptr);
            Transparent(strip);
            FrameSetLayer(strip, 1);
        }
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_SHEET_MSG_PLACE:
                if (data)
                    Place(*(const BkSheetPlaceMsg *)data);
                return 0;
            // The page number travels in the pointer itself. The signed casts matter, as -1 means
            // no page.
            case BK_SHEET_MSG_PAGE:
                Build((int32_t)(intptr_t)data);
                return 0;
            case BK_SHEET_MSG_GET:
                if (result)
                    *(int32_t *)result = m_page;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

    // Translates what a half reports into the album's side codes. Since the same notification
    // means different things on the contents and on a page, the held page decides; strips and
    // empty sides report nothing.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode > SHEET_HALF_RIGHT || m_page < 0)
            return;
        // Contents: put the held page in (12), turn to the page (13); page views: put in
        // (9), use the book (6), take the page out (10).
        uint32_t code = 0;
        if (m_page == 0)
            code = notify.notifyId == 6 ? 12 : notify.notifyId == 7 ? 13 : 0;
        else
            code = notify.notifyId == 6 ? 9 : notify.notifyId == 7 ? 6 : notify.notifyId == 8 ? 10 : 0;
        if (code)
            FrameNotifyParent(m_frameId, code, notify.value1, 0);
    }

private:
    // Hides the frame and lets the mouse pass; Place shows it again when the layout asks for it.
    static void Transparent (FrameId frame) {
        FrameShow(frame, false);
        FrameSetMouseFlags(frame, 0, FRAME_MOUSE_ALL);
    }
    // Gives both halves their page: -1 empty, 0 the contents on both halves, above 0 the picture
    // on the left and the text on the right. A different page means new child frames, the same
    // page only new content.
    void Build (int32_t page) {
        // The spread takes no presses itself: they go on to the album, which turns its
        // sheets, unless a page's own buttons take them.
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_LEFT | FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT);
        // The same page again is a refresh: its halves fill anew in place, so that a
        // page's text keeps its scroll position and the contents find their entries.
        const bool refresh = page == m_page && FrameGetChild(m_frameId, SHEET_HALF_LEFT);
        m_page = page;
        for (uint32_t half = SHEET_HALF_LEFT; half <= SHEET_HALF_RIGHT; ++half) {
            FrameId frame = FrameGetChild(m_frameId, half);
            if (!refresh) {
                // The new frame takes over the old one's visibility, so a replaced half neither
                // vanishes nor appears before Place next decides.
                const bool shown = frame && FrameIsShown(frame);
                if (frame)
                    FrameDestroy(frame);
                const FrameProc proc = page < 0 ? BkPlainProc : page == 0 ? BkContentsPageProc
                    : half == SHEET_HALF_LEFT ? BkPictureViewProc : BkTextViewProc;
                frame = FrameCreate(m_frameId, 0, half, proc, nullptr, nullptr);
                FrameShow(frame, shown);
                FrameSetMouseFlags(frame, 0, FRAME_MOUSE_ALL);
                // A scrolled frame clips its children to itself: a narrowed turning half
                // must not show the rest of its page over its neighbour.
                FrameSetScrollOffset(frame, { 0, 0 });
                // Must match the new frame's zero offset; with the old value kept, Place could
                // take a needed shift for one already applied.
                m_shift[half] = 0;
            }
            if (page == 0) {
                const BkRangeMsg range = BkAlbumContentsRange(BkContextGet().pageCount, half);
                FrameSendMsg(frame, BK_CONTENTS_MSG_FILL, (void *)&range, nullptr);
            }
            else if (page > 0) {
                FrameSendMsg(frame, BK_VIEW_MSG_SHOW, (void *)(uintptr_t)page, nullptr);
            }
        }
    }
    // Applies the layout for the current angle to halves and strips. It runs on every tick, so the
    // costlier content redraw is kept to real changes of the shift.
    void Place (const BkSheetPlaceMsg & msg) {
        const EBkTurnDir state = (EBkTurnDir)msg.state;
        const BkSheetLayout layout = BkSheetPlace(msg.angle, (EBkSheetRole)msg.role, state);
        // A side without a page keeps everything hidden, even where the layout would show it.
        const bool content = m_page >= 0;
        for (uint32_t half = SHEET_HALF_LEFT; half <= SHEET_HALF_RIGHT; ++half) {
            const FrameId frame = FrameGetChild(m_frameId, half);
            FrameShow(frame, content && layout.halvesShown[half]);
            // A hidden half keeps its old rectangle and shift; both are brought up to date when it
            // shows again.
            if (!layout.halvesShown[half])
                continue;
            FrameSetRect(frame, { layout.x[half], 0 }, { layout.width, BK_ALBUM_HEIGHT });
            // The frame system places children at their place plus the offset: the right
            // half's inside goes left, so a negative offset.
            const float shift = half == SHEET_HALF_RIGHT ? -layout.rightShift : 0;
            if (shift != m_shift[half]) {
                m_shift[half] = shift;
                FrameSetScrollOffset(frame, { shift, 0 });
                FrameInvalidateContent(frame);
            }
        }
        for (uint32_t strip = 0; strip < 2; ++strip) {
            const FrameId frame = FrameGetChild(m_frameId, SHEET_STRIP_FIRST + strip);
            FrameShow(frame, content && layout.stripsShown);
            if (!layout.stripsShown)
                continue;
            FrameSetRect(frame, { BkSheetStripX(layout, strip, state), 0 }, { layout.stripWidth, BK_ALBUM_HEIGHT });
            FrameSetOpacity(frame, layout.stripOpacity);
            FrameSendMsg(frame, BK_STRIP_MSG_DIRECTION, (void *)(uintptr_t)(state == BK_TURN_FORWARD ? 1 : 0), nullptr);
        }
    }

    // The offset last given to each half, kept to tell when it changes.
    float   m_shift[2] = { 0, 0 };
    int32_t m_page = -1;
};

} // namespace

uint32_t BkSheetProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkSheet>(hdr, data, result);
}

//===========================================================================
// The album frame
//===========================================================================
namespace {

const uint32_t ALBUM_SIDE_FIRST   = 0;
const uint32_t ALBUM_CORNER_CLOSE = 2;
const uint32_t ALBUM_CORNER_TOC   = 3;
// These must agree with the codes CBkSheet::OnChildNotify sends; 12 and 13 come from the contents,
// the others from page views.
const uint32_t SIDE_NOTIFY_USE    = 6;
const uint32_t SIDE_NOTIFY_PUT    = 9;
const uint32_t SIDE_NOTIFY_TAKE   = 10;
const uint32_t SIDE_NOTIFY_PUT_HELD = 12;
const uint32_t SIDE_NOTIFY_TURN_TO  = 13;
const FramePointI CURSOR_HOT_SPOT   = { 7, 14 };

class CBkAlbum : public UiCtlInstance {
public:
    CBkAlbum () : m_turn(BkPlaySound) {}
    void OnCreate (void *) override {
        // Two sides are enough, as at most one sheet turns at a time: one side lies beneath, the
        // other turns, and Assign swaps the roles.
        for (uint32_t side = 0; side < 2; ++side)
            FrameCreate(m_frameId, 0, ALBUM_SIDE_FIRST + side, BkSheetProc, nullptr, nullptr);
        FrameSetRect(FrameCreate(m_frameId, BK_BUTTON_STYLE_CLOSE, ALBUM_CORNER_CLOSE, BkButtonProc, nullptr, nullptr),
            { 506, 380 }, BK_BUTTON_WIDE_SIZE);
        FrameSetRect(FrameCreate(m_frameId, BK_BUTTON_STYLE_CONTENTS, ALBUM_CORNER_TOC, BkButtonProc, nullptr, nullptr),
            { -58, 380 }, BK_BUTTON_WIDE_SIZE);
        wchar_t cursor[FILE_ID_MAX_PATH];
        FileIdToPath(BK_ALBUM_CURSOR_FILE, cursor);
        FrameSetCursorFile(m_frameId, cursor, CURSOR_HOT_SPOT);
        // The tick drives all movement: without it a grabbed sheet would not follow the mouse and
        // a released one would never land.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // Opening always starts at the contents, with any turn dropped.
            case BK_BOOK_MSG_OPEN:
                m_turn.Reset(0, BkContextGet().pageCount);
                Assign(true);
                return 0;
            case BK_BOOK_MSG_RELOAD:
                m_turn.SetPageCount(BkContextGet().pageCount);
                Assign(true);
                return 0;
            // The pages are the same but their content may not be, so they are sent again; each
            // side then fills its halves in place.
            case BK_BOOK_MSG_REFRESH:
                Assign(true);
                return 0;
#ifdef VD_TEST_BUILD
            case BK_BOOK_MSG_PROBE:
                if (result) {
                    BookProbe & probe = *(BookProbe *)result;
                    probe.albumFront = m_turn.Front();
                    probe.albumTurning = m_turn.Turning();
                }
                return 0;
#endif
            case FRAME_MSG_TICK:
                // The second float of the tick's data is the time step handed to the turn.
                if (data) {
                    m_turn.Tick(((const float *)data)[1]);
                    // After each step the sides are placed anew, while pages are sent only where
                    // they changed.
                    Assign(false);
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnMeasure (void * data) override {
        BkMeasureAnswer(data, { BK_ALBUM_WIDTH, BK_ALBUM_HEIGHT });
    }
    void OnLayout (void *) override {
        // Both sides always cover the whole album; the narrowing of a turning sheet happens inside
        // it, in Place.
        for (uint32_t side = 0; side < 2; ++side)
            FrameSetRect(FrameGetChild(m_frameId, ALBUM_SIDE_FIRST + side), { 0, 0 }, { BK_ALBUM_WIDTH, BK_ALBUM_HEIGHT });
    }
    void OnButtonDown (void * data) override {
        // Only the left button turns sheets: another button's release would end its turn.
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        if (mouse.button == 0)
            m_turn.Grab(BkAlbumElementAt(mouse.x, mouse.y), mouse.x, TimeGetMs());
    }
    void OnMouseMove (void * data) override {
        m_turn.Drag(((const FrameMouseMsg *)data)->x);
    }
    void OnButtonUp (void * data) override {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        // A release without a held sheet, such as after a refused grab, is ignored by the turn.
        if (mouse.button == 0)
            m_turn.Release(BkAlbumElementAt(mouse.x, mouse.y), mouse.x, TimeGetMs());
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == ALBUM_CORNER_CLOSE && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
            FrameNotifyParent(m_frameId, BK_NOTIFY_CLOSE, 0, 0);
            return;
        }
        if (notify.childCode == ALBUM_CORNER_TOC && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
            m_turn.GoTo(0, true);
            return;
        }
        // Past the two corner buttons only the sides are listened to.
        if (notify.childCode > ALBUM_SIDE_FIRST + 1)
            return;
        switch (notify.notifyId) {
            case SIDE_NOTIFY_USE:
                FrameNotifyParent(m_frameId, BK_NOTIFY_USE, 0, 0);
                break;
            case SIDE_NOTIFY_PUT:
            case SIDE_NOTIFY_PUT_HELD:
                FrameNotifyParent(m_frameId, BK_NOTIFY_PUT, notify.value1, 0);
                break;
            case SIDE_NOTIFY_TAKE: {
                int32_t page = -1;
                // The page is asked of the side that reported, not taken from the turn: during a
                // turn the two sides hold different pages.
                FrameSendMsg(notify.childId, BK_SHEET_MSG_GET, nullptr, &page);
                // The contents (0) and an empty side (-1) cannot be taken out.
                if (page > 0)
                    FrameNotifyParent(m_frameId, BK_NOTIFY_TAKE, (uintptr_t)page, 0);
                break;
            }
            case SIDE_NOTIFY_TURN_TO:
                m_turn.GoTo((int32_t)notify.value1, true);
                break;
            default:
                break;
        }
    }

private:
    // Gives the sides their pages, keeping what a side already shows where it can.
    void Assign (bool rebuild) {
        const int32_t beneath = m_turn.Front();
        const int32_t turning = m_turn.Turning();
        // Set to -1 beforehand, so a side that gives no answer counts as empty.
        int32_t shown[2];
        for (uint32_t side = 0; side < 2; ++side) {
            shown[side] = -1;
            FrameSendMsg(FrameGetChild(m_frameId, ALBUM_SIDE_FIRST + side), BK_SHEET_MSG_GET, nullptr, &shown[side]);
        }
        uint32_t beneathSide = 1;
        // Roles go to the sides that already hold the pages. With 4 on side 1 and a turn to 5,
        // side 1 stays beneath and only side 0 is built. Once 5 is the front page, side 0 already
        // holds it and becomes the side beneath, so the landed page is not built again.
        if (shown[0] == beneath || (turning >= 0 && shown[1] == turning))
            beneathSide = 0;
        const int32_t want[2] = { beneathSide == 0 ? beneath : turning, beneathSide == 1 ? beneath : turning };
        for (uint32_t side = 0; side < 2; ++side)
            if (want[side] != shown[side] || rebuild)
                FrameSendMsg(FrameGetChild(m_frameId, ALBUM_SIDE_FIRST + side), BK_SHEET_MSG_PAGE,
                    (void *)(intptr_t)want[side], nullptr);
        // Placement follows the page messages, since a side only shows its halves and strips once
        // it has a page.
        for (uint32_t side = 0; side < 2; ++side) {
            const BkSheetPlaceMsg place = { m_turn.Angle(), side == beneathSide ? (uint32_t)BK_SHEET_BENEATH
                : (uint32_t)BK_SHEET_TURNING, (uint32_t)m_turn.Direction() };
            const FrameId frame = FrameGetChild(m_frameId, ALBUM_SIDE_FIRST + side);
            FrameSendMsg(frame, BK_SHEET_MSG_PLACE, (void *)&place, nullptr);
            // The side beneath goes one layer down, so the turning sheet draws over it whichever
            // side has that role.
            FrameSetLayer(frame, side == beneathSide ? -1 : 0);
        }
    }

    CBkAlbumTurn m_turn;
};

} // namespace

uint32_t BkAlbumProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkAlbum>(hdr, data, result);
}
