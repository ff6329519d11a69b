// The frame state word, its one setter and the tests that inherit along the parent chain.
#include "base/rtl/err.h"
#include "engine/frame/frame_local.h"

// Set before the entry by the parts' static initialisers, read on the game thread.
static FrameStateHook s_hooks[FRAME_STATE_PARTS];

FrameStateHook FrameStateSetHook (unsigned part, FrameStateHook hook) {
    ASSERT(part < FRAME_STATE_PARTS);
    FrameStateHook previous = s_hooks[part];
    s_hooks[part] = hook;
    return previous;
}

void FrameStateInit (Frame * frame) {
    frame->state.m_bits = FRAME_STATE_INITIAL;
}

void FrameStateChange (Frame * frame, uint32_t set, uint32_t clear, uint32_t toggle) {
    const uint32_t old = frame->state.m_bits;
    const uint32_t state = (set | (old & ~clear)) ^ toggle;
    frame->state.m_bits = state;
    for (FrameStateHook hook : s_hooks) {
        if (hook)
            hook(frame, state, old ^ state);
    }
}

void FrameStateFromStyles (Frame * frame) {
    uint32_t set = 0;
    if (frame->styles & FRAME_STYLE_HIDDEN)
        set |= FRAME_STATE_HIDDEN;
    if (frame->styles & FRAME_STYLE_DISABLED)
        set |= FRAME_STATE_DISABLED;
    if (set)
        FrameStateChange(frame, set, 0, 0);
}

bool FrameStateVisibilityChanged (uint32_t state, uint32_t changed) {
    const uint32_t old = state ^ changed;
    return !(old & FRAME_STATE_INVISIBLE) != !(state & FRAME_STATE_INVISIBLE);
}

bool FrameStateIsVisibleInherited (const Frame * frame) {
    for (; frame; frame = FrameRelationGetParent(frame)) {
        if (frame->state.Test(FRAME_STATE_INVISIBLE))
            return false;
    }
    return true;
}

bool FrameStateIsEnabledInherited (const Frame * frame) {
    // Popups and overlays bound the inheritance: a disabled dialog leaves its popups alone.
    for (; frame; frame = FrameRelationGetParent(frame)) {
        if (frame->state.Test(FRAME_STATE_DISABLED))
            return false;
        if (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            return true;
    }
    return true;
}

//===========================================================================
// Public calls
//===========================================================================
bool FrameIsDestroying (FrameId frameId) {
    return FrameFromPublicId(frameId)->state.Test(FRAME_STATE_DESTROYING) != 0;
}

bool FrameIsEnabled (FrameId frameId) {
    return !FrameFromPublicId(frameId)->state.Test(FRAME_STATE_DISABLED);
}

bool FrameIsEnabledInherited (FrameId frameId) {
    return FrameStateIsEnabledInherited(FrameFromPublicId(frameId));
}

bool FrameIsShown (FrameId frameId) {
    return !FrameFromPublicId(frameId)->state.Test(FRAME_STATE_HIDDEN);
}

bool FrameIsVisible (FrameId frameId) {
    return FrameStateIsVisibleInherited(FrameFromPublicId(frameId));
}

bool FrameIsFocused (FrameId frameId) {
    return FrameFromPublicId(frameId)->state.Test(FRAME_STATE_FOCUSED) != 0;
}

bool FrameIsMouseOver (FrameId frameId) {
    return FrameFromPublicId(frameId)->state.Test(FRAME_STATE_MOUSE_OVER) != 0;
}
