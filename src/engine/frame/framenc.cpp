// The non-client area: title and hotkey texts, and the elements a frame's hit test
// answers. The frame under the mouse has its pressed and hovered elements tracked;
// a title bar moves it, a border sizes it, the close element closes it, each only once
// the mouse went more than 4 units from the press (a plain click does neither).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include "base/rtl/err.h"
#include "engine/event/event.h"
#include "engine/frame/frame_local.h"
#include "engine/text/text.h"

namespace {

// A coded string with its terminator, followed once decoded by the text and its terminator.
typedef std::vector<wchar_t> FrameNcText;

// Entries lie by value in a sorted vector, so an insertion or erasure moves others: keep the key
// across such a change, not a pointer or iterator to an entry.
struct FrameTitleEntry {
    const FrameNcPart * key;
    Frame *             frame;
    FrameNcText         hotkey;
    FrameNcText         title;
};

std::vector<FrameTitleEntry> s_titleTable;      // sorted by key

Frame *     s_tracked;                  // the frame whose elements are tracked
uint32_t    s_clickElement;
uint32_t    s_trackElement;
FramePointF s_pressPoint;
FramePointF s_startPosition;            // from the parent's client top-left corner
// An axis left at 0 is one the drag is not to give a length; FrameNonclientButtonDown decides this
// for edge drags.
FrameSizeF  s_startSize;
// Set once a drag passed the threshold. From then on moves are applied even back inside the 4
// units, and the release sends the end message.
bool        s_started;
unsigned    s_cursorArt;

// Compared with the squared distance: 3 across and 3 up give 18 and start a drag, 4 across alone
// gives 16 and does not.
const float MOVE_THRESHOLD_SQUARED = 16;
const float SIZE_FLOOR = 10;

// Gives the key's entry or the place where it must be inserted to keep the order, so callers
// compare the key before using it. std::less orders unrelated pointers, which a plain < does not
// promise.
std::vector<FrameTitleEntry>::iterator Find (const FrameNcPart * key) {
    return std::lower_bound(s_titleTable.begin(), s_titleTable.end(), key,
        [](const FrameTitleEntry & entry, const FrameNcPart * k) { return std::less<const FrameNcPart *>()(entry.key, k); });
}

FrameTitleEntry * Lookup (const FrameNcPart * key) {
    auto it = Find(key);
    return it != s_titleTable.end() && it->key == key ? &*it : nullptr;
}

// The decoded text behind the coded one; empty while there is none.
const wchar_t * Decoded (const FrameNcText & text) {
    // With "ab" coded and "xyz" decoded the size is 7 and the first terminator sits at 2, so the
    // decoded text starts at 3. Before a decode the size is 3, and 2 + 1 < 3 fails.
    const size_t coded = std::find(text.begin(), text.end(), L'\0') - text.begin();
    return coded + 1 < text.size() ? text.data() + coded + 1 : L"";
}

void Append (FrameNcText * text, const wchar_t decoded[]) {
    const size_t coded = std::find(text->begin(), text->end(), L'\0') - text->begin();
    // Cuts back to the coded text and its terminator, so that a second answer replaces the earlier
    // one instead of following it.
    text->resize(std::min(coded + 1, text->size()));
    text->insert(text->end(), decoded, decoded + wcslen(decoded) + 1);
}

void OnDecoded (void * param, const wchar_t text[], bool title) {
    // Looked up by key because entries may have moved since the decode was asked for; a key
    // without an entry is ignored.
    FrameTitleEntry * entry = Lookup((const FrameNcPart *)param);
    if (!entry)
        return;
    Append(title ? &entry->title : &entry->hotkey, text);
    FrameContentInvalidateElement(entry->frame, FRAME_ELEMENT_LAYERS, FRAME_CONTENT_ALL);
}

// One callback for each kind of text: the pair of callback and key lets TextCancelDecode drop a
// title's decode without touching the hotkey's.
void OnTitle (void * param, const wchar_t text[]) {
    OnDecoded(param, text, true);
}

void OnHotkey (void * param, const wchar_t text[]) {
    OnDecoded(param, text, false);
}

// Both setters come through here. Storing the coded text drops the earlier decoded one, so the
// getters answer an empty text until the new decode calls back.
void SetText (Frame * frame, const wchar_t coded[], bool title) {
    ASSERT(coded);
    const FrameNcPart * key = &frame->nc;
    auto it = Find(key);
    if (it == s_titleTable.end() || it->key != key)
        it = s_titleTable.insert(it, FrameTitleEntry{ key, frame, {}, {} });
    FrameNcText & text = title ? it->title : it->hotkey;
    text.assign(coded, coded + wcslen(coded) + 1);
    // A decode of the text this one replaces, still waiting for its strings, must not
    // answer for it (the earlier title would show for the later one).
    TextCancelDecode(title ? OnTitle : OnHotkey, (void *)key);
    // A decode may answer at once, inserting nothing but moving no entry.
    TextDecode(coded, title ? OnTitle : OnHotkey, (void *)key);
}

unsigned CursorArt (uint32_t element) {
    static const unsigned ARTS[] = { 0, 0, 0, 0, 5, 4, 5, 4, 3, 2, 3, 2, 0 };
    return element < sizeof(ARTS) / sizeof(ARTS[0]) ? ARTS[element] : 0;
}

void SetCursor (uint32_t element) {
    const unsigned art = CursorArt(element);
    // s_cursorArt starts at 0, so moving over elements of art 0 before any other sets no cursor.
    if (art != s_cursorArt) {
        s_cursorArt = art;
        FrameCursorSetSystem(art);
    }
}

// Stores the pressed and hovered elements first, so a handler asking for them sees the new ones,
// then sends one message if either changed. The handler may destroy the frame: callers check its
// id before using it again.
void Notify (Frame * frame, uint32_t click, uint32_t track, uint32_t flag) {
    if (click == s_clickElement && track == s_trackElement)
        return;
    // Elements come from hit tests; a bit past the mask's width is no element to mark.
    auto bit = [](uint32_t element) { return element < 32 ? 1u << element : 0; };
    // Holds the element left as well as the one entered: a hover going from 0 to 5 sets bits 0 and
    // 5, 0x21.
    uint32_t changed = 0;
    if (click != s_clickElement) {
        changed |= bit(click) | bit(s_clickElement);
        s_clickElement = click;
    }
    if (track != s_trackElement) {
        changed |= bit(track) | bit(s_trackElement);
        s_trackElement = track;
    }
    FrameNonclientMsg msg = { flag, changed, s_clickElement, s_trackElement };
    FrameMsgSend(frame, FRAME_MSG_MOUSE_TRACK, &msg, nullptr);
}

// Needs the eight border elements to be consecutive in the enumeration, from top left to left.
bool IsBorder (uint32_t element) {
    return element >= FRAME_NC_TOP_LEFT && element <= FRAME_NC_LEFT;
}

FramePointF Clamped (const EventMouseData & event) {
    return { std::fmin(std::fmax(event.x, 0.0f), 1.0f), std::fmin(std::fmax(event.y, 0.0f), 1.0f) };
}

// With an interface 1600 units wide, going from 0.50 to 0.51 gives 16 units. Positive y is upward.
FramePointF Movement (const FramePointF & point) {
    float width, height;
    FrameScreenGetUnits(&width, &height);
    return { (point.x - s_pressPoint.x) * width, (point.y - s_pressPoint.y) * height };
}

// Works from the size and position at the press, not from the last move, so clamped steps do not
// add up over a drag.
void Resize (Frame * frame, uint32_t element, const FramePointF & point) {
    const FramePointF d = Movement(point);
    if (!s_started && d.x * d.x + d.y * d.y <= MOVE_THRESHOLD_SQUARED)
        return;
    float width = s_startSize.w;
    float height = s_startSize.h;
    switch (element) {
    case FRAME_NC_TOP_LEFT:     width -= d.x; height += d.y; break;
    case FRAME_NC_TOP_RIGHT:    width += d.x; height += d.y; break;
    case FRAME_NC_BOTTOM_RIGHT: width += d.x; height -= d.y; break;
    case FRAME_NC_BOTTOM_LEFT:  width -= d.x; height -= d.y; break;
    case FRAME_NC_TOP:          height += d.y; break;
    case FRAME_NC_RIGHT:        width += d.x; break;
    case FRAME_NC_BOTTOM:       height -= d.y; break;
    case FRAME_NC_LEFT:         width -= d.x; break;
    }
    // A length the drag did not change is left alone, so a start size of 0 is not forced up to the
    // floor.
    if (width != s_startSize.w && width < SIZE_FLOOR)
        width = SIZE_FLOOR;
    if (height != s_startSize.h && height < SIZE_FLOOR)
        height = SIZE_FLOOR;
    // The limit is applied after the minimum and wins where the two conflict; 0 stands for none in
    // both.
    const FrameSizeI minimum = FrameRectGetMinSize(frame);
    if (minimum.w && width < minimum.w)
        width = (float)minimum.w;
    if (minimum.h && height < minimum.h)
        height = (float)minimum.h;
    if (frame->rect.maxW && width > frame->rect.maxW)
        width = frame->rect.maxW;
    if (frame->rect.maxH && height > frame->rect.maxH)
        height = frame->rect.maxH;
    // Keeps the opposite edge in place, using the clamped size. A frame 200 wide at x 50 whose
    // left edge goes 30 left becomes 230 wide at x 20; a height of 100 at 40 from the top, pulled
    // up by 20, becomes 120 at 20.
    FramePointF position = s_startPosition;
    if (element == FRAME_NC_TOP_LEFT || element == FRAME_NC_BOTTOM_LEFT || element == FRAME_NC_LEFT)
        position.x -= width - s_startSize.w;
    if (element == FRAME_NC_TOP_LEFT || element == FRAME_NC_TOP_RIGHT || element == FRAME_NC_TOP)
        position.y += s_startSize.h - height;
    if (!s_started) {
        s_started = true;
        const FrameId id = frame->msg.m_id;
        FrameStateChange(frame, FRAME_STATE_SIZING, 0, 0);
        FrameMsgSend(frame, FRAME_MSG_SIZE_BEGIN, nullptr, nullptr);
        if (!FrameIdIsValid(id))
            return;
    }
    // The move goes first: it rewrites the placement as anchored left and top, even for an axis
    // stretched between both edges, and the new size then extends right and down from that corner.
    FrameRectMoveFromTop(frame, position);
    FrameRectSetSize(frame, { width, height });
}

} // namespace

//===========================================================================
// Tracking, fed by the mouse router
//===========================================================================
void FrameNonclientButtonDown (Frame * frame, const EventMouseData & event, uint32_t element) {
    if (event.buttons != 1)
        return;
    s_tracked = frame;
    s_pressPoint = Clamped(event);
    s_started = false;
    if (IsBorder(element)) {
        s_startPosition = FrameRectGetPositionFromTop(frame);
        const FrameRectF & outer = frame->rect.outer;
        ASSERT(outer.x1 >= outer.x0 && outer.y1 >= outer.y0);
        s_startSize = { outer.x1 - outer.x0, outer.y1 - outer.y0 };
        // On an axis anchored to one edge, equal distances are a zero length, whose real size
        // comes from the form control or measuring. Dragging the other axis starts it at 0, or the
        // size of this moment would be fixed in the placement.
        const FramePlacement & placement = frame->rect.placement;
        if ((element == FRAME_NC_TOP || element == FRAME_NC_BOTTOM) && placement.a == placement.c)
            s_startSize.w = 0;
        if ((element == FRAME_NC_RIGHT || element == FRAME_NC_LEFT) && placement.b == placement.d)
            s_startSize.h = 0;
    }
    else if (element == FRAME_NC_TITLE) {
        s_startPosition = FrameRectGetPositionFromTop(frame);
    }
    else if (element != FRAME_NC_CLOSE) {
        return;
    }
    SetCursor(element);
    Notify(frame, element, element, event.value);
}

void FrameNonclientMove (Frame * frame, const EventMouseData & event, uint32_t element) {
    s_tracked = frame;
    const FramePointF point = Clamped(event);
    const FrameId id = frame->msg.m_id;
    if (IsBorder(s_clickElement)) {
        Resize(frame, s_clickElement, point);
        if (FrameIdIsValid(id))
            Notify(frame, s_clickElement, s_clickElement, event.value);
    }
    else if (s_clickElement == FRAME_NC_CLOSE) {
        // Close stays the pressed element while the hover follows the mouse, so a handler can show
        // that letting go elsewhere will not close.
        Notify(frame, FRAME_NC_CLOSE, element, event.value);
    }
    else if (s_clickElement == FRAME_NC_TITLE) {
        const FramePointF d = Movement(point);
        if (s_started || d.x * d.x + d.y * d.y > MOVE_THRESHOLD_SQUARED) {
            if (!s_started) {
                s_started = true;
                FrameStateChange(frame, FRAME_STATE_MOVING, 0, 0);
                FrameMsgSend(frame, FRAME_MSG_MOVE_BEGIN, nullptr, nullptr);
                if (!FrameIdIsValid(id))
                    return;
            }
            // d.y is upward while the start position counts down from the parent's top, hence the
            // minus.
            FrameRectMoveFromTop(frame, { s_startPosition.x + d.x, s_startPosition.y - d.y });
        }
        Notify(frame, FRAME_NC_TITLE, FRAME_NC_TITLE, event.value);
    }
    else {
        SetCursor(element);
        Notify(frame, s_clickElement, element, event.value);
    }
}

// Ends what the press began. End messages go out only for a drag that started, so each pairs with
// its begin message.
void FrameNonclientButtonUp (Frame * frame, const EventMouseData & event, uint32_t element) {
    s_tracked = frame;
    const FrameId id = frame->msg.m_id;
    const uint32_t click = s_clickElement;
    if (IsBorder(click) && s_started) {
        FrameStateChange(frame, 0, FRAME_STATE_SIZING, 0);
        FrameMsgSend(frame, FRAME_MSG_SIZE_END, nullptr, nullptr);
    }
    else if (click == FRAME_NC_CLOSE && element == FRAME_NC_CLOSE) {
        // Closing needs the press and the release on the close element, but no movement. When this
        // answers true the frame is not touched again.
        if (FrameClosePtr(frame))
            return;
    }
    else if (click == FRAME_NC_TITLE && s_started) {
        FrameStateChange(frame, 0, FRAME_STATE_MOVING, 0);
        FrameMsgSend(frame, FRAME_MSG_MOVE_END, nullptr, nullptr);
    }
    s_started = false;
    if (!FrameIdIsValid(id))
        return;
    SetCursor(element);
    Notify(frame, 0, element, event.value);
}

void FrameNonclientLeave (Frame * frame) {
    // The frame leaves tracking before it hears of it: its handler may destroy it.
    if (FrameIdIsValid(frame->msg.m_id))
        Notify(frame, 0, 0, 0);
    if (s_tracked == frame) {
        s_tracked = nullptr;
        s_clickElement = s_trackElement = 0;
    }
}

void FrameNonclientGetElements (const Frame * frame, uint32_t * clickElement, uint32_t * trackElement) {
    ASSERT(clickElement);
    ASSERT(trackElement);
    const bool tracked = frame == s_tracked;
    *clickElement = tracked ? s_clickElement : 0;
    *trackElement = tracked ? s_trackElement : 0;
}

void FrameNonclientRedecodeTitles () {
    // By key: a decode answered at once may not move entries, but the key stays valid.
    std::vector<const FrameNcPart *> keys;
    for (const FrameTitleEntry & entry : s_titleTable) {
        if (!entry.title.empty())
            keys.push_back(entry.key);
    }
    for (const FrameNcPart * key : keys) {
        FrameTitleEntry * entry = Lookup(key);
        if (!entry)
            continue;
        const size_t coded = std::find(entry->title.begin(), entry->title.end(), L'\0') - entry->title.begin();
        entry->title.resize(std::min(coded + 1, entry->title.size()));
        // The decoder reads a copy, because an answer given at once appends to entry->title and
        // may reallocate the buffer being read.
        const FrameNcText copy = entry->title;
        TextDecode(copy.data(), OnTitle, (void *)key);
    }
}

void FrameNonclientDestroy (Frame * frame) {
    // Tracking must have left the frame by now, or s_tracked would point at a destroyed one.
    ASSERT(frame != s_tracked);
    const FrameNcPart * key = &frame->nc;
    auto it = Find(key);
    if (it == s_titleTable.end() || it->key != key)
        return;                     // no text ever asked for a decode
    s_titleTable.erase(it);
    // The key is an address that a later frame may get again, so an answer still pending must not
    // reach that frame's entry.
    TextCancelDecode(OnTitle, (void *)key);
    TextCancelDecode(OnHotkey, (void *)key);
}

//===========================================================================
// Public calls
//===========================================================================
void FrameSetTitle (FrameId frameId, const wchar_t codedTitle[]) {
    SetText(FrameFromPublicId(frameId), codedTitle, true);
}

void FrameSetHotkey (FrameId frameId, const wchar_t codedHotkey[]) {
    SetText(FrameFromPublicId(frameId), codedHotkey, false);
}

// An entry made for a hotkey alone has an empty title: it reads as an empty text.
const wchar_t * FrameGetTitleText (FrameId frameId) {
    // The pointer leads into the entry's own buffer: it holds until the text is set or decoded
    // again or the frame is destroyed.
    const FrameTitleEntry * entry = Lookup(&FrameFromPublicId(frameId)->nc);
    return entry ? Decoded(entry->title) : L"";
}

const wchar_t * FrameGetHotkeyText (FrameId frameId) {
    const FrameTitleEntry * entry = Lookup(&FrameFromPublicId(frameId)->nc);
    return entry ? Decoded(entry->hotkey) : L"";
}
