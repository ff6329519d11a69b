// The frame state word. It changes only through FrameStateChange, which tells the parts
// of the record that care (render cache, content, key, mouse, text, in that order) the
// new word and the changed bits.
#pragma once
#include <cstdint>

struct Frame;

const uint32_t FRAME_STATE_SCROLLED       = 0x1;      // shifts its children by its scroll offset
const uint32_t FRAME_STATE_CLIPPED        = 0x2;      // wholly outside its clip rectangle at its last layout
const uint32_t FRAME_STATE_CREATED        = 0x4;      // creation finished
const uint32_t FRAME_STATE_DESTROYING     = 0x8;
const uint32_t FRAME_STATE_DISABLED       = 0x10;
const uint32_t FRAME_STATE_FOCUSED        = 0x20;
const uint32_t FRAME_STATE_MOUSE_OVER     = 0x40;
const uint32_t FRAME_STATE_DROP_HOVER     = 0x80;     // a dragged item hovers over it
const uint32_t FRAME_STATE_NEW            = 0x100;    // set at creation; nothing reads it
const uint32_t FRAME_STATE_HIDDEN         = 0x200;
const uint32_t FRAME_STATE_CUSTOM_OPACITY = 0x400;    // gets message 33 instead of fading its models
const uint32_t FRAME_STATE_LAID_OUT       = 0x800;
const uint32_t FRAME_STATE_NO_CUSTOM_DRAW = 0x1000;
const uint32_t FRAME_STATE_LAYOUT_PENDING = 0x2000;
const uint32_t FRAME_STATE_HIDDEN_MARKED  = 0x4000;   // not drawn while the interface is hidden; on at creation
const uint32_t FRAME_STATE_MOVING         = 0x8000;   // moved by its caption with the mouse
const uint32_t FRAME_STATE_SIZING         = 0x10000;  // sized by a border with the mouse
const uint32_t FRAME_STATE_TRANSPARENT    = 0x20000;  // opacity rounds to alpha 0

const uint32_t FRAME_STATE_INITIAL   = FRAME_STATE_HIDDEN_MARKED | FRAME_STATE_NEW;
// Any of these on the frame or an ancestor makes it invisible.
const uint32_t FRAME_STATE_INVISIBLE = FRAME_STATE_CLIPPED | FRAME_STATE_HIDDEN | FRAME_STATE_TRANSPARENT;

class FrameState {
public:
    uint32_t Test (uint32_t mask) const { return m_bits & mask; }
    uint32_t Get () const               { return m_bits; }

private:
    friend void FrameStateInit (Frame * frame);
    friend void FrameStateChange (Frame * frame, uint32_t set, uint32_t clear, uint32_t toggle);
    uint32_t m_bits = 0;
};

// The parts told of every change, in calling order.
enum EFrameStatePart {
    FRAME_STATE_PART_CACHE,
    FRAME_STATE_PART_CONTENT,
    FRAME_STATE_PART_KEY,
    FRAME_STATE_PART_MOUSE,
    FRAME_STATE_PART_TEXT,
    FRAME_STATE_PARTS
};
typedef void (* FrameStateHook) (Frame * frame, uint32_t state, uint32_t changed);

// Each part sets its hook once from a static initialiser; returns the previous one.
FrameStateHook FrameStateSetHook (unsigned part, FrameStateHook hook);

void FrameStateInit (Frame * frame);                  // FRAME_STATE_INITIAL
// new = (set | (old & ~clear)) ^ toggle; then every part's hook with (new, old ^ new).
void FrameStateChange (Frame * frame, uint32_t set, uint32_t clear, uint32_t toggle);
// Once the class chain is built: style 0x1 starts hidden, 0x2 disabled.
void FrameStateFromStyles (Frame * frame);
// Whether a change crossed between visible and invisible as far as the frame's own bits go.
bool FrameStateVisibilityChanged (uint32_t state, uint32_t changed);
bool FrameStateIsVisibleInherited (const Frame * frame);
bool FrameStateIsEnabledInherited (const Frame * frame);
