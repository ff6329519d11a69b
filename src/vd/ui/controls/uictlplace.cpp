// The window placement overlay and the styled label (see uictlplace.h).
#include "vd/ui/controls/uictlplace.h"
#include "base/rtl/err.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/ui.h"

namespace {

// Keeps an overlay frame and its target in the same place, in both directions. Follow copies the
// target's rectangle to the overlay, and a wait on the tick repeats it until the target has a
// size. A mouse drag runs the other way: OnTrack notes the element, OnPlaced lays the target out
// from the overlay's new rectangle, and the end of the drag schedules a BEFORE_DRAW pass that
// follows the target again and stores its placement. Arrow keys move both frames and store at
// once.
const uint32_t OVERLAY_STYLES     = FRAME_STYLE_POPUP;
const uint32_t TITLE_COLOR        = 0xFFFFFF00;
const uint32_t TITLE_DRAW_FLAGS   = 64;
const unsigned LAYER_OUTLINE      = 0;
const unsigned LAYER_TITLE        = 3;
const uint32_t LABEL_TEXT_STYLE   = 3;
// A target with this style is anchored to its nearest edges even where it is centred.
const uint32_t STYLE_NO_CENTRE    = 0x800;

struct Rect {
    FramePointF position;
    FrameSizeF  size;
};

Rect GetRect (FrameId frame) {
    Rect rect = { { 0, 0 }, { 0, 0 } };
    FrameGetRects(frame, &rect.position, &rect.size, nullptr, nullptr);
    return rect;
}

// The overlay and its target have the same parent, so either frame may be asked.
FrameSizeF ContainerSize (FrameId frame) {
    FrameRectF parent = { 0, 0, 0, 0 };
    FrameGetRects(frame, nullptr, nullptr, &parent, nullptr);
    return { parent.x1 - parent.x0, parent.y1 - parent.y0 };
}

bool NoCentre (FrameId target) {
    return FrameTestStyles(target, STYLE_NO_CENTRE) != 0;
}

// The lower edges belong to the rectangle and the upper ones do not: with x0 = 0 and x1 = 8, x = 0
// hits and x = 8 misses.
bool Inside (const FrameRectF & r, float x, float y) {
    return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
}

class CPlace : public UiCtlInstance {
public:
    // The object is in its slot: following may lay the overlay out at once.
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result);

private:
    // Looked up at each use and not cached, so a target that is missing now can be found later.
    // Each caller tests the result for null.
    FrameId Target () const { return FrameGetChild(FrameGetParent(m_frameId), m_targetCode); }
    void Follow ();
    void StartWaiting ();
    void StorePlacement ();
    void OnKey (const FrameKeyMsg & key);
    void OnTrack (const FrameNonclientMsg & track);
    void OnPlaced (const FrameMsgPlaced & placed);
    void Draw (const FrameRenderMsg & render);

    // True exactly while the tick subscription made by StartWaiting is held. OnPlaced ignores
    // layouts during that time.
    bool       m_waitingForClientPosition = false;
    // Set when the target's preference changed: the next tick then puts Follow off to BEFORE_DRAW
    // instead of calling it directly.
    bool       m_followAfterLayout = false;
    // A drag let go: its last movement is laid out in this turn's render, with the drag's
    // element still in force; then the overlay follows and stores the placement.
    bool       m_storeAfterLayout = false;
    // The button came up while a store was still pending, so the BEFORE_DRAW pass has to clear
    // m_clickElement itself.
    bool       m_released = false;
    uint32_t   m_targetCode = 0;
    // The element being dragged. OnPlaced touches the target only while this lies in
    // FRAME_NC_TOP_LEFT..FRAME_NC_TITLE.
    uint32_t   m_clickElement = FRAME_NC_NONE;
    uint32_t   m_pref = 0;
    // The window preference as it was at creation, written back by OnTrack.
    PrefWindow m_saved;
};

// The data points to a pointer to the param, hence the double dereference. The target code must be
// set before Follow runs, since Target searches by it.
void CPlace::OnCreate (void * data) {
    const UiCtlPlaceParam * param = *(const UiCtlPlaceParam * const *)data;
    ASSERT(param);
    m_targetCode = param->targetCode;
    m_pref = param->pref;
    PrefGetWindow(m_pref, &m_saved);
    Follow();
    FrameSubscribeMsg(m_frameId, UI_MSG_CUSTOMIZE_END);
    FrameSubscribeMsg(m_frameId, UI_MSG_CUSTOMIZE_SHOW);
    FrameSubscribeMsg(m_frameId, UI_MSG_PREF_WINDOW_CHANGED);
}

// Runs without an object. The popup style is or-ed in, so styles already set stay.
uint32_t CPlace::OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        *((FrameMsgBaseClass *)data)->styles |= OVERLAY_STYLES;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Lays the overlay exactly over the target. A target that is missing, or zero in both directions,
// cannot be followed yet: the tick wait is then started, once, and the first call that succeeds
// ends it. One positive side is enough, so a target of 100 by 0 is followed.
void CPlace::Follow () {
    const FrameId target = Target();
    const Rect rect = target ? GetRect(target) : Rect{ { 0, 0 }, { 0, 0 } };
    if (target && (rect.size.w > 0 || rect.size.h > 0)) {
        const uint32_t anchors = UiGetAnchorFlags(rect.position, rect.size, ContainerSize(target),
            NoCentre(target));
        FrameSetRectAnchored(m_frameId, rect.position, rect.size, anchors);
        if (m_waitingForClientPosition) {
            m_waitingForClientPosition = false;
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
        }
        return;
    }
    if (!m_waitingForClientPosition)
        StartWaiting();
}

void CPlace::StartWaiting () {
    m_waitingForClientPosition = true;
    FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
}

// Reads the placement back from the target and not from the overlay, so the preference gets what
// the target was laid out with.
void CPlace::StorePlacement () {
    const FrameId target = Target();
    if (!target)
        return;
    FramePlacement placement;
    FrameGetPlacement(target, &placement);
    PrefWindow window;
    PrefWindowFromPlacement(m_pref, placement, &window);
    PrefSetWindow(m_pref, window);
}

// Starts from the overlay's rectangle and gives the result to both frames, so the target also
// takes the overlay's size. Y grows upward: the down key subtracts. OnMsg lets only the four arrow
// keys through, which is why any other key is an assertion.
void CPlace::OnKey (const FrameKeyMsg & key) {
    const float pixel = FrameGetPixelScale();
    Rect rect = GetRect(m_frameId);
    switch (key.key) {
        case UI_CTLPLACE_KEY_DOWN:  rect.position.y -= pixel; break;
        case UI_CTLPLACE_KEY_LEFT:  rect.position.x -= pixel; break;
        case UI_CTLPLACE_KEY_RIGHT: rect.position.x += pixel; break;
        case UI_CTLPLACE_KEY_UP:    rect.position.y += pixel; break;
        default: ASSERT_SWITCH(key.key);
    }
    const FrameId target = Target();
    if (!target)
        return;
    const uint32_t anchors = UiGetAnchorFlags(rect.position, rect.size, ContainerSize(m_frameId),
        NoCentre(target));
    FrameSetRectAnchored(target, rect.position, rect.size, anchors);
    FrameSetRectAnchored(m_frameId, rect.position, rect.size, anchors);
    StorePlacement();
}

// Notes the pressed element for OnPlaced. A press also takes the keyboard focus, so that the arrow
// keys reach this overlay afterwards.
void CPlace::OnTrack (const FrameNonclientMsg & track) {
    if (track.clickElement != FRAME_NC_NONE)
        FrameSetFocus(m_frameId);
    if ((track.flag & 1) && track.clickElement == FRAME_NC_TITLE) {
        // Back to the placement the page opened with; open or closed stays as it is now.
        const bool open = PrefGetWindowVisible(m_pref) != 0;
        // Writing the saved window back can change the open state too, so the current state is
        // read before this and set again after it.
        PrefSetWindow(m_pref, m_saved);
        PrefSetWindowVisible(m_pref, open);
    }
    // With a store pending the element must stay in force until BEFORE_DRAW, or OnPlaced would
    // ignore the last movement, so only the release is noted. In every other case the new element
    // counts at once, and a new press cancels a release noted earlier.
    if (track.clickElement == FRAME_NC_NONE && m_storeAfterLayout)
        m_released = true;
    else {
        m_clickElement = track.clickElement;
        m_released = false;
    }
    // The outline's colour depends on the tracked element and on the focus.
    FrameInvalidateLayers(m_frameId, 1u << LAYER_OUTLINE);
}

void CPlace::OnPlaced (const FrameMsgPlaced & placed) {
    // Only the player's drag sizes the target: the overlay's own layouts (following the
    // target, a new parent size) leave it alone.
    if (m_waitingForClientPosition || m_clickElement < FRAME_NC_TOP_LEFT || m_clickElement > FRAME_NC_TITLE)
        return;
    const FrameId target = Target();
    if (!target)
        return;
    // The target may refuse the dragged size: it keeps what it measures, held against the
    // edges opposite the handle.
    FrameSizeF measured = { 0, 0 };
    FrameMeasure(target, &measured, { placed.width, placed.height });
    // A measure of zero sets no size in that direction, so the dragged size stands.
    if (measured.w == 0)
        measured.w = placed.width;
    if (measured.h == 0)
        measured.h = placed.height;
    const uint32_t e = m_clickElement;
    FramePointF position = { placed.x, placed.y };
    // A left handle keeps the right edge: with x = 100, width 50 and a measured width of 60, x
    // becomes 100 + 50 - 60 = 90 and the right edge stays at 150.
    if (e == FRAME_NC_TOP_LEFT || e == FRAME_NC_BOTTOM_LEFT || e == FRAME_NC_LEFT)
        position.x = placed.x + placed.width - measured.w;
    // All elements but the three top ones keep the upper edge, the side handles and the body
    // included: with y = 200, height 40 and a measured height of 30, y becomes 210 and the top
    // stays at 240.
    if (!(e == FRAME_NC_TOP_LEFT || e == FRAME_NC_TOP_RIGHT || e == FRAME_NC_TOP))
        position.y = placed.y + placed.height - measured.h;
    const uint32_t anchors = UiGetAnchorFlags(position, measured, { placed.parentWidth, placed.parentHeight },
        NoCentre(target));
    FrameSetRectAnchored(target, position, measured, anchors);
    // The outline shows the target's rectangle relative to the overlay, so it is out of date once
    // the target has moved.
    FrameInvalidateLayers(m_frameId, 1u << LAYER_OUTLINE);
}

void CPlace::Draw (const FrameRenderMsg & render) {
    const FrameId target = Target();
    if ((render.layers & (1u << LAYER_OUTLINE)) && target) {
        const bool focused = FrameIsFocused(m_frameId);
        const uint32_t color = focused ? UI_CTLPLACE_COLOR_FOCUS
                             : render.trackElement ? UI_CTLPLACE_COLOR_TRACK : UI_CTLPLACE_COLOR_REST;
        const Rect own = GetRect(m_frameId);
        const Rect other = GetRect(target);
        // The target's rectangle in the overlay's own coordinates: an overlay at x = 100 and a
        // target at x = 110 give an outline that starts at 10.
        const FrameRectF outline = { other.position.x - own.position.x, other.position.y - own.position.y,
            other.position.x - own.position.x + other.size.w, other.position.y - own.position.y + other.size.h };
        FrameContentAddRect(m_frameId, outline, color, UI_CTLPLACE_SOLID, LAYER_OUTLINE, nullptr);
        // Compares squares and so needs no root: sizes that differ by 8 and 0 give 64 and add
        // nothing, while 8 and 1 give 65 and add the dashed outline.
        const float dw = other.size.w - own.size.w, dh = other.size.h - own.size.h;
        if (dw * dw + dh * dh > UI_CTLPLACE_SIZE_SLACK)
            FrameContentAddRect(m_frameId, render.client, color, UI_CTLPLACE_DASHED, LAYER_OUTLINE, nullptr);
        if (focused) {
            FrameRectF handles[8];
            UiCtlPlaceHandles(render.client, handles);
            for (const FrameRectF & handle : handles)
                FrameContentAddRect(m_frameId, handle, color, UI_CTLPLACE_SOLID, LAYER_OUTLINE, nullptr);
        }
    }
    if ((render.layers & (1u << LAYER_TITLE)) && target) {
        const wchar_t * title = FrameGetTitleText(target);
        const FrameRectF rect = { render.client.x0 + 1, render.client.y0 + 1, render.client.x1 + 1,
            render.client.y1 + 1 };
        FrameContentAddText(m_frameId, title, FRAME_TEXT_ALL, rect, 0, FRAME_TEXT_STYLE_DEFAULT, TITLE_DRAW_FLAGS,
            TITLE_COLOR, nullptr, nullptr, LAYER_TITLE);
    }
}

uint32_t CPlace::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER:
            Draw(*(const FrameRenderMsg *)data);
            break;
        case FRAME_MSG_HIT_FRAME: {
            const FrameMsgHit & hit = *(const FrameMsgHit *)data;
            // The answer is written only on a hit, so a miss leaves the value that is already
            // there.
            if (const uint32_t element = UiCtlPlaceHitTest(hit.x, hit.y, hit.width, hit.height))
                *hit.answer = element;
            return 0;
        }
        case FRAME_MSG_KEY_DOWN: {
            const FrameKeyMsg & key = *(const FrameKeyMsg *)data;
            // The range test relies on the four key codes being consecutive, 28 to 31.
            if (key.key >= UI_CTLPLACE_KEY_DOWN && key.key <= UI_CTLPLACE_KEY_UP) {
                OnKey(key);
                return 0;
            }
            break;
        }
        case FRAME_MSG_FOCUS:
            // Focus changes the outline's colour and decides whether the handles are drawn.
            FrameInvalidateContent(m_frameId);
            break;
        case FRAME_MSG_MOUSE_TRACK:
            OnTrack(*(const FrameNonclientMsg *)data);
            break;
        case FRAME_MSG_PLACED:
            OnPlaced(*(const FrameMsgPlaced *)data);
            break;
        case FRAME_MSG_MOVE_END:
        case FRAME_MSG_SIZE_END:
            // The button may come up in the turn of the last movement, which only this
            // turn's layout hands on to the target.
            m_storeAfterLayout = true;
            FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
            break;
        case FRAME_MSG_TICK:
            ASSERT(m_waitingForClientPosition);
            // A window that follows its preference is laid out in this turn's render,
            // after the tick: the overlay follows it once that layout is done.
            if (m_followAfterLayout)
                FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
            else
                Follow();
            return 0;
        case FRAME_MSG_BEFORE_DRAW:
            // Serves both a changed preference and the end of a drag. The subscription is dropped
            // first, so one request gives one pass. Follow runs before the store and brings the
            // overlay to the size the target took.
            m_followAfterLayout = false;
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
            Follow();
            if (m_storeAfterLayout) {
                m_storeAfterLayout = false;
                // The element was kept only for the last movement. Without a release, a new drag
                // may have begun, and its element must stay.
                if (m_released)
                    m_clickElement = FRAME_NC_NONE;
                m_released = false;
                StorePlacement();
            }
            return 0;
        case UI_MSG_PREF_WINDOW_CHANGED: {
            const PrefWindowChanged & changed = *(const PrefWindowChanged *)data;
            // Changes of other windows are ignored. The wait is started even when the target
            // already has a size, because the tick handler is what passes the work on to
            // BEFORE_DRAW.
            if (changed.id == m_pref) {
                m_followAfterLayout = true;
                if (!m_waitingForClientPosition)
                    StartWaiting();
            }
            return 0;
        }
        case UI_MSG_CUSTOMIZE_END:
            FrameDestroy(m_frameId);
            return 0;
        case UI_MSG_CUSTOMIZE_SHOW:
            // The data is the value itself and not a pointer to one: anything but null shows the
            // overlay.
            FrameShow(m_frameId, data != nullptr);
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

// Handles are tried before the body because they reach 4 units into it. At 100 by 50, handle 0
// covers x -4..4 and y 46..54, so (2, 48) gives FRAME_NC_TOP_LEFT, while (50, 25) is in no handle
// and gives FRAME_NC_TITLE.
uint32_t UiCtlPlaceHitTest (float x, float y, float width, float height) {
    FrameRectF handles[8];
    UiCtlPlaceHandles({ 0, 0, width, height }, handles);
    for (uint32_t i = 0; i < 8; ++i)
        if (Inside(handles[i], x, y))
            return FRAME_NC_TOP_LEFT + i;
    if (0 <= x && x < width && 0 <= y && y < height)
        return FRAME_NC_TITLE;
    return FRAME_NC_NONE;
}

// The order of the points is a contract with UiCtlPlaceHitTest, which adds the index to
// FRAME_NC_TOP_LEFT. The top edge is y1.
void UiCtlPlaceHandles (const FrameRectF & r, FrameRectF handles[8]) {
    const float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
    const FramePointF points[8] = {
        { r.x0, r.y1 },     // FRAME_NC_TOP_LEFT
        { r.x1, r.y1 },     // FRAME_NC_TOP_RIGHT
        { r.x1, r.y0 },     // FRAME_NC_BOTTOM_RIGHT
        { r.x0, r.y0 },     // FRAME_NC_BOTTOM_LEFT
        { mx, r.y1 },       // FRAME_NC_TOP
        { r.x1, my },       // FRAME_NC_RIGHT
        { mx, r.y0 },       // FRAME_NC_BOTTOM
        { r.x0, my },       // FRAME_NC_LEFT
    };
    const float half = UI_CTLPLACE_HANDLE / 2;
    for (unsigned i = 0; i < 8; ++i)
        handles[i] = { points[i].x - half, points[i].y - half, points[i].x + half, points[i].y + half };
}

uint32_t UiCtlPlaceProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPlace, UiCtlClassMsgPre<CPlace>>(hdr, data, result);
}

uint32_t UiCtlStyledLabelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_CREATE:
            FrameSetTextStyle(hdr.frameId, LABEL_TEXT_STYLE);
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}
