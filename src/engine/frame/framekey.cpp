// Keyboard focus and key dispatch: which frame gets each key, character and input-method
// event. Registrations let a frame ask for a key whether or not it has the focus; the
// keys held are remembered with the frames their presses reached, so that each release
// goes to exactly those frames with the code each one got.
//
// Handlers may change the focus, registrations or frames: every loop re-checks ids.
#include <cstdint>
#include <cstring>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "engine/frame/frame_local.h"

namespace {

// Turns input events into messages for one chosen frame. FrameKeyDown weighs the focus, the
// registrations for the key and for its remapped code, and the captures, then links a node into
// both the key's held list and the receiver's dispatch list. FrameKeyUp or FrameKeyReleaseHeld
// uses that node up, so a release does not depend on where the focus is by then. Modal frames
// narrow who can receive and give the focus back when they close. FrameKeyRelease has to run
// before FrameKeyPartDestroy, which asserts that nothing still refers to the frame.
const uint32_t KEY_CHARS = 0xFFFFFFFF;      // the key of a character registration

// Null when nobody has the focus. Change it through ClearFocus or FrameKeySetFocus, which keep
// FRAME_STATE_FOCUSED in step and tell the frames.
Frame *            s_focus;
// Runs parallel to s_modalFocusStack: the same index in both belongs to the same modal frame, so
// entries must be added and removed in pairs.
TArray<Frame *>    s_modalStack(8);
TArray<Frame *>    s_modalFocusStack(8);    // the focus when each modal frame began
// Per key code: the key registrations, and the presses while the key is held.
struct CKeyEntry {
    CFrameKeyList list { false };
};
// Registrations are kept for the input keys and for the key commands the remap table
// turns them into (128..306), which reach registrations only.
CKeyEntry          s_registerTable[FRAME_KEY_CODES];
CKeyEntry          s_downTable[FRAME_KEYS];
// Set on the first press even if no frame takes it, so a true entry does not mean that the key's
// list has a node.
bool               s_down[FRAME_KEYS];      // the entry of a held key exists
CFrameKeyList      s_charList(false);
// The code each pressed key also counts as; a key mapped to itself is not remapped.
uint32_t           s_remapTable[FRAME_KEYS];
uint32_t           s_imeMode;
// Key captures, the latest last.
struct KeyCapture {
    Frame *  frame;
    uint32_t flags;
};
// Holds at most one entry per frame, because FrameCaptureKeys removes the old one first.
TArray<KeyCapture> s_captures(4);

struct CRemapInit {
    CRemapInit () {
        // Starts with each key mapped to itself. Left zeroed, the table would turn every key into
        // key 0.
        for (unsigned index = 0; index < FRAME_KEYS; ++index)
            s_remapTable[index] = index;
    }
} s_remapInit;

// The node comes back unlinked. The caller links it into one list of the frame and one list of the
// key or characters, and FreeNode later takes it out of both.
FrameKeyNode * NewNode (uint32_t key, uint32_t flags, Frame * frame) {
    FrameKeyNode * node = new FrameKeyNode;
    node->key = key;
    node->flags = flags;
    node->frame = frame;
    return node;
}

void FreeNode (FrameKeyNode * node) {
    node->frameLink.Unlink();
    node->listLink.Unlink();
    delete node;
}

bool FrameKeyCanReceive (const Frame * frame) {
    if (!frame || !FrameStateIsVisibleInherited(frame) || !FrameStateIsEnabledInherited(frame))
        return false;
    // The focus receives keys even when it lies outside the topmost modal frame. Other frames must
    // pass the ancestor test against that modal frame, and modal frames further down the stack
    // play no part.
    if (frame == s_focus)
        return true;
    return !s_modalStack.Count() || FrameRelationIsAncestor(s_modalStack[s_modalStack.Count() - 1], frame);
}

uint32_t DrawIndex (Frame * frame) {
    return FrameCacheGetPlace(frame);
}

// Whether the candidate takes the key from the current receiver.
bool FrameKeyBeats (Frame * current, uint32_t currentFlags, Frame * candidate, uint32_t candidateFlags, uint32_t key) {
    if (!FrameKeyCanReceive(candidate))
        return false;
    // A null current receiver counts as unable to receive, so the first candidate that can receive
    // wins here.
    if (!FrameKeyCanReceive(current))
        return true;
    // The tests run from strongest to weakest, and each XOR lets a flag decide only when exactly
    // one side has it. For keys 32 to 43 a registration beats the focus, which FrameKeyDown enters
    // with flags 0; for key 50 it would need FRAME_KEY_PRIORITY to do so.
    if (key >= 32 && key <= 43 && ((currentFlags ^ candidateFlags) & FRAME_KEY_REGISTERED))
        return (candidateFlags & FRAME_KEY_REGISTERED) != 0;
    if ((currentFlags ^ candidateFlags) & FRAME_KEY_PRIORITY)
        return (candidateFlags & FRAME_KEY_PRIORITY) != 0;
    if (current == s_focus)
        return false;
    if (candidate == s_focus)
        return true;
    // A registration for exact modifiers beats one that accepts any.
    if ((currentFlags ^ candidateFlags) & FRAME_KEY_ANY_MODIFIERS)
        return !(candidateFlags & FRAME_KEY_ANY_MODIFIERS);
    // The comparison is strict, so at equal places the current receiver stays and the earlier
    // registration wins.
    return DrawIndex(candidate) > DrawIndex(current);
}

// Visits a list in order, each node moved back to the tail so the order survives, and
// answers the best node that matches.
template <class Match>
FrameKeyNode * FindBest (CFrameKeyList & list, uint32_t pressedKey, Match match) {
    FrameKeyNode * best = nullptr;
    // The nodes are collected first, because moving each one to the tail while walking the list
    // would keep giving the walk another node to visit.
    TArray<FrameKeyNode *> nodes(16);
    for (FrameKeyNode * node = list.Head(); node; node = list.Next(node))
        nodes.Add(node);
    for (unsigned index = 0; index < nodes.Count(); ++index) {
        FrameKeyNode * node = nodes[index];
        // Comes before the match test: if nodes that do not match stayed where they are, the order
        // would change.
        list.LinkTail(node);
        if (!match(node))
            continue;
        // The first best is chosen against a null receiver, so a node that cannot receive is not
        // returned even when it is the only match.
        if (FrameKeyBeats(best ? best->frame : nullptr, best ? best->flags : 0, node->frame, node->flags, pressedKey))
            best = node;
    }
    return best;
}

FrameKeyNode * FrameKeyFindRegistration (uint32_t key, uint32_t modifiers, uint32_t pressedKey) {
    // Accepts command codes beyond the input keys, since a remapped code is looked up here too.
    // pressedKey stays the physical key, so the rule for keys 32 to 43 in FrameKeyBeats goes by
    // what was pressed.
    if (key >= FRAME_KEY_CODES)
        return nullptr;
    return FindBest(s_registerTable[key].list, pressedKey, [key, modifiers](const FrameKeyNode * node) {
        ASSERT(node->key == key);
        if (node->flags & FRAME_KEY_ANY_MODIFIERS)
            return true;
        // The modifiers must match exactly: a registration with FRAME_KEY_CTRL alone fails while
        // Shift is held as well. A registration for a modifier key itself expects that key's own
        // modifier in the event, without needing the flag.
        uint32_t wanted = 0;
        if ((node->flags & FRAME_KEY_ALT) || key == FRAME_KEY_CODE_ALT)
            wanted |= FRAME_MODIFIER_ALT;
        if ((node->flags & FRAME_KEY_CTRL) || key == FRAME_KEY_CODE_CTRL)
            wanted |= FRAME_MODIFIER_CTRL;
        if ((node->flags & FRAME_KEY_SHIFT) || key == FRAME_KEY_CODE_SHIFT)
            wanted |= FRAME_MODIFIER_SHIFT;
        return modifiers == wanted;
    });
}

// The latest capture that takes every key and can receive it, or null.
Frame * CaptureReceiver () {
    for (unsigned index = s_captures.Count(); index--; ) {
        if ((s_captures[index].flags & FRAME_KEY_CAPTURE_ALL) && FrameKeyCanReceive(s_captures[index].frame))
            return s_captures[index].frame;
    }
    return nullptr;
}

void RemoveCapture (const Frame * frame) {
    // Walks backwards because RemoveAt moves the later entries down.
    for (unsigned index = s_captures.Count(); index--; ) {
        if (s_captures[index].frame == frame)
            s_captures.RemoveAt(index);
    }
}

void SendFocus (Frame * frame, uintptr_t gained) {
    // The flag travels as the pointer value itself, 1 for gained and 0 for lost, so a receiver
    // must not dereference it.
    FrameMsgSend(frame, FRAME_MSG_FOCUS, (void *)gained, nullptr);
}

// The focus goes to nobody; the old focus hears it.
void ClearFocus () {
    Frame * old = s_focus;
    // Cleared before anything is sent, so a handler that asks for the focus sees none and can set
    // a new one.
    s_focus = nullptr;
    if (!old)
        return;
    // The id is kept because the state change can run code that destroys the frame, after which
    // its memory must not be read.
    const FrameId id = old->msg.m_id;
    FrameStateChange(old, 0, FRAME_STATE_FOCUSED, 0);
    if (FrameIdIsValid(id))
        SendFocus(old, 0);
}

// Returns the frame that has taken the focus, or null if nothing changed, the frame was refused or
// the focus was only cleared. If a handler picked another frame on the way, that one is returned.
Frame * FrameKeySetFocus (Frame * frame) {
    if (frame == s_focus)
        return nullptr;
    // Only visibility is tested here. A disabled frame can hold the focus, but FrameKeyCanReceive
    // then turns it down.
    if (frame && !FrameStateIsVisibleInherited(frame))
        return nullptr;
    // Stays 0 when there is no old focus: ClearFocus then sends nothing, so no handler can have
    // interfered and the checks below are not needed.
    const FrameId newId = frame && s_focus ? frame->msg.m_id : 0;
    ClearFocus();
    if (newId) {
        // A focus handler that chose a new focus has the last word.
        if (s_focus)
            return s_focus;
        if (!FrameIdIsValid(newId))
            return nullptr;
    }
    s_focus = frame;
    if (!frame)
        return nullptr;
    const FrameId id = frame->msg.m_id;
    FrameStateChange(frame, FRAME_STATE_FOCUSED, 0, 0);
    if (FrameIdIsValid(id))
        SendFocus(frame, 1);
    return frame;
}

// Ends the frame's held presses early, with repeat and modifiers of 0. s_down stays set, so the
// key's real release later finds no node for this frame and sends it nothing more.
void FrameKeyReleaseHeld (Frame * frame) {
    const FrameId id = frame->msg.m_id;
    while (FrameKeyNode * node = frame->key.dispatchList.Head()) {
        ASSERT(node->frame == frame);
        FrameKeyMsg msg = { node->key, 0, 0 };
        // Freed before the message goes out, so a handler that gets back here does not release the
        // same press twice. The loop takes the head afresh each time for the same reason.
        FreeNode(node);
        FrameMsgSend(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
        if (!FrameIdIsValid(id))
            return;
    }
}

// Character registrations hang on the same list and go too. Held presses are on dispatchList and
// stay until they are released.
void UnregisterAll (Frame * frame) {
    while (FrameKeyNode * node = frame->key.registerList.Head())
        FreeNode(node);
}

void OnState (Frame * frame, uint32_t state, uint32_t changed) {
    // Tests the focus and not the frame that changed, since hiding an ancestor hides the focus as
    // well.
    if (FrameStateVisibilityChanged(state, changed) && s_focus && !FrameStateIsVisibleInherited(s_focus))
        ClearFocus();
    // Both masks are needed: the bit changed and is now set, so enabling a frame releases nothing.
    if ((changed & state & FRAME_STATE_DISABLED) && FrameIdIsValid(frame->msg.m_id))
        FrameKeyReleaseHeld(frame);
}

struct CHooks {
    CHooks () { FrameStateSetHook(FRAME_STATE_PART_KEY, OnState); }
} s_hooks;

//===========================================================================
// Event handlers
//===========================================================================
template <class T>
bool Read (const EventHandlerHdr & hdr, const void * data, T * out) {
    // A longer record is accepted and its extra bytes are ignored.
    if (hdr.bytes < sizeof(T)) {
        LogMsg(1, "Frame: Input event %u of %u bytes dropped", hdr.id, hdr.bytes);
        return false;
    }
    memcpy(out, data, sizeof(T));
    return true;
}

bool ReadKey (const EventHandlerHdr & hdr, const void * data, EventKeyData * key) {
    if (!Read(hdr, data, key))
        return false;
    // The code indexes s_down, s_downTable and s_remapTable, each FRAME_KEYS long, so larger codes
    // stop here.
    if (key->code >= FRAME_KEYS) {
        LogMsg(1, "Frame: Key event %u for key %u dropped", hdr.id, key->code);
        return false;
    }
    return true;
}

void OnKeyDown (const EventHandlerHdr & hdr, const void * data) {
    EventKeyData key;
    if (ReadKey(hdr, data, &key))
        FrameKeyDown(key.code, key.repeat, key.modifiers);
}

void OnKeyUp (const EventHandlerHdr & hdr, const void * data) {
    EventKeyData key;
    if (ReadKey(hdr, data, &key))
        FrameKeyUp(key.code, key.repeat, key.modifiers);
}

void OnChar (const EventHandlerHdr & hdr, const void * data) {
    EventCharData event;
    if (!Read(hdr, data, &event))
        return;
    FrameCharMsg msg = { event.character, event.repeat, event.modifiers };
    // A capture comes before the registrations and the focus, and gets repeated characters without
    // asking for them.
    if (Frame * capture = CaptureReceiver()) {
        FrameMsgSend(capture, FRAME_MSG_CHAR, &msg, nullptr);
        return;
    }
    // KEY_CHARS as the pressed key lies outside 32 to 43, so that rule in FrameKeyBeats does not
    // apply to characters.
    FrameKeyNode * node = FindBest(s_charList, KEY_CHARS, [](const FrameKeyNode * candidate) {
        ASSERT(candidate->key == KEY_CHARS);
        return true;
    });
    if (node) {
        // An unwanted repeat is dropped, not passed on: once a registration wins, the focus does
        // not get the character.
        if (!event.repeat || (node->flags & FRAME_KEY_REPEAT))
            FrameMsgSend(node->frame, FRAME_MSG_CHAR, &msg, nullptr);
        return;
    }
    // A character whose key went to another frame is not typed into the focus.
    if (FrameKeyCanReceive(s_focus) && s_focus->key.dispatchList.Head())
        FrameMsgSend(s_focus, FRAME_MSG_CHAR, &msg, nullptr);
}

// Input-method events reach the focus only, forwarded as the event layer gives them.
void ToFocus (uint32_t msgId, void * data) {
    if (FrameKeyCanReceive(s_focus))
        FrameMsgSend(s_focus, msgId, data, nullptr);
}

struct ImeWords {
    // Nine words are enough for the longest head, the 36 bytes of a composition.
    uint32_t words[9];
    unsigned bytes;
    const uint8_t * data;
};

ImeWords ReadWords (const EventHandlerHdr & hdr, const void * data) {
    ImeWords out = {};
    out.bytes = hdr.bytes;
    out.data = (const uint8_t *)data;
    // Copies no more than the record holds. Words beyond a short record stay zero, so they can be
    // read before ImeFits has judged the length.
    memcpy(out.words, data, hdr.bytes < sizeof(out.words) ? hdr.bytes : sizeof(out.words));
    return out;
}

const void * After (const ImeWords & in, unsigned offset) {
    // A record that ends exactly at the offset gives a pointer to its end, with nothing to read
    // there. Null means that the record is shorter than the offset.
    return in.bytes >= offset ? in.data + offset : nullptr;
}

// A composition run: start, end and attribute words.
const unsigned IME_RUN_BYTES = 12;

// Whether the record holds its event's head and everything the head counts after it:
// the focus reads the texts by those counts.
bool ImeFits (unsigned id, const ImeWords & in) {
    unsigned head = 0;
    uint64_t follows = 0;
    switch (id) {
    case EVENT_IME_CANDIDATES:
    case EVENT_IME_CANDIDATES_OPEN:
        head = 32;
        // Counts bytes: with 20 in this word the record must have at least 32 + 20 = 52.
        follows = in.words[7];
        break;
    case EVENT_IME_CHAR:
        head = sizeof(EventCharData);
        break;
    case EVENT_IME_MODE:
        head = sizeof(EventImeState);
        break;
    case EVENT_IME_READING:
        head = 16;
        follows = in.words[3];
        break;
    case EVENT_IME_SELECTION:
        head = 12;
        break;
    case EVENT_IME_COMPOSITION:
        // Text bytes and run bytes, their sum, then the text and the runs.
        head = 36;
        // Added in 64 bits, because two large 32-bit counts could wrap to a small sum and pass the
        // length test.
        follows = (uint64_t)in.words[6] + in.words[7];
        // The run count must fit the run bytes too: 2 runs need at least 24.
        if (in.words[8] != follows || (uint64_t)in.words[5] * IME_RUN_BYTES > in.words[7])
            return false;
        break;
    default:
        break;
    }
    // The head is compared first because the subtraction is unsigned and would wrap for a shorter
    // record. Events without a case need no bytes at all.
    return in.bytes >= head && in.bytes - head >= follows;
}

void OnIme (const EventHandlerHdr & hdr, const void * data) {
    const ImeWords in = ReadWords(hdr, data);
    if (!ImeFits(hdr.id, in)) {
        LogMsg(1, "Frame: Input-method event %u of %u bytes dropped", hdr.id, hdr.bytes);
        return;
    }
    switch (hdr.id) {
    case EVENT_IME_CANDIDATES:
    case EVENT_IME_CANDIDATES_OPEN: {
        FrameImeCandidatesMsg msg;
        memcpy(msg.words, in.words, sizeof(msg.words));
        // The message is a local and its data points into the event record, so the focus has to
        // copy whatever it wants to keep after the call.
        msg.data = After(in, 32);
        ToFocus(hdr.id == EVENT_IME_CANDIDATES ? FRAME_MSG_IME_FIRST : FRAME_MSG_IME_FIRST + 2, &msg);
        break;
    }
    case EVENT_IME_CANDIDATES_CLOSED:
        ToFocus(FRAME_MSG_IME_FIRST + 1, nullptr);
        break;
    case EVENT_IME_CHAR: {
        FrameCharMsg msg = { (uint16_t)in.words[0], in.words[1], in.words[2] };
        ToFocus(FRAME_MSG_CHAR, &msg);
        break;
    }
    case EVENT_IME_MODE: {
        // Stored before the message, and also when no focus can receive it, so FrameKeyGetImeMode
        // follows the events and not the focus.
        s_imeMode = in.words[2];
        uint32_t msg[2] = { in.words[1], in.words[2] };
        ToFocus(FRAME_MSG_IME_FIRST + 3, msg);
        break;
    }
    case EVENT_IME_READING: {
        // A zero here is reported with the same message as EVENT_IME_READING_CLOSED, so the focus
        // handles one way of closing.
        if (!in.words[1]) {
            ToFocus(FRAME_MSG_IME_FIRST + 4, nullptr);
            break;
        }
        FrameImeReadingMsg msg;
        memcpy(msg.words, in.words, sizeof(msg.words));
        msg.data = After(in, 16);
        ToFocus(FRAME_MSG_IME_FIRST + 5, &msg);
        break;
    }
    case EVENT_IME_READING_CLOSED:
        ToFocus(FRAME_MSG_IME_FIRST + 4, nullptr);
        break;
    case EVENT_IME_SELECTION: {
        uint32_t msg[3] = { in.words[0], in.words[1], in.words[2] };
        ToFocus(FRAME_MSG_IME_FIRST + 6, msg);
        break;
    }
    case EVENT_IME_COMPOSITION: {
        FrameImeCompositionMsg msg;
        memcpy(msg.words, in.words, sizeof(msg.words));
        const uint8_t * text = (const uint8_t *)After(in, 36);
        const uint32_t textBytes = in.words[6];
        msg.text = text;
        // The text is in 2-byte characters and the runs follow it directly. With 10 text bytes
        // there are 5 characters, and the runs begin 46 bytes into the record.
        msg.characters = textBytes / 2;
        msg.clauses = in.words[5] ? text + textBytes : nullptr;
        msg.clauseCount = in.words[5];
        ToFocus(FRAME_MSG_IME_LAST, &msg);
        break;
    }
    default:
        break;
    }
}

} // namespace

//===========================================================================
// Dispatch
//===========================================================================
void FrameKeyDown (uint32_t key, uint32_t repeat, uint32_t modifiers) {
    // Comes before s_down is set, so a press used up here leaves no held entry and its release is
    // ignored.
    if (FrameMouseCancelKey(key))
        return;
    bool created = false;
    if (!repeat) {
        // A second press without a release is ignored.
        if (key < FRAME_KEYS && s_down[key])
            return;
        if (key < FRAME_KEYS) {
            s_down[key] = true;
            created = true;
        }
    }
    // The focus is the receiver to beat. It enters with flags 0, so registrations win or lose
    // against it by the rules of FrameKeyBeats.
    Frame * receiver = s_focus;
    uint32_t receiverFlags = 0;
    uint32_t delivered = key;
    if (FrameKeyNode * node = FrameKeyFindRegistration(key, modifiers, key)) {
        if (FrameKeyBeats(receiver, 0, node->frame, node->flags, key)) {
            receiver = node->frame;
            receiverFlags = node->flags;
        }
    }
    const uint32_t remapped = key < FRAME_KEYS ? s_remapTable[key] : key;
    if (Frame * capture = CaptureReceiver()) {
        // A capture takes the key as pressed, repeats included.
        receiver = capture;
        receiverFlags = FRAME_KEY_REPEAT;
    }
    else if (remapped != key) {
        FrameKeyNode * node = FrameKeyFindRegistration(remapped, modifiers, key);
        // The remapped registration must beat the winner so far, and only then does the code
        // change. If the table turns 65 into 130, a frame registered for 130 gets 130, while the
        // focus or a frame registered for 65 gets 65.
        if (node && FrameKeyBeats(receiver, receiverFlags, node->frame, node->flags, key)) {
            receiver = node->frame;
            receiverFlags = node->flags;
            delivered = remapped;
        }
    }
    if (!receiver)
        return;
    // The focus gets every repeat; a registered frame gets them only if it asked with
    // FRAME_KEY_REPEAT.
    if (repeat && !(receiverFlags & FRAME_KEY_REPEAT) && receiver != s_focus)
        return;
    if (created) {
        // Linked before the message, since the handler may disable or destroy the receiver, and
        // the cleanup must then find this press. The node keeps the delivered code, so the release
        // matches even if the remap table changes meanwhile.
        FrameKeyNode * node = NewNode(delivered, receiverFlags, receiver);
        s_downTable[key].list.LinkTail(node);
        receiver->key.dispatchList.LinkTail(node);
    }
    FrameKeyMsg msg = { delivered, repeat, modifiers };
    FrameMsgSend(receiver, FRAME_MSG_KEY_DOWN, &msg, nullptr);
}

void FrameKeyUp (uint32_t key, uint32_t second, uint32_t modifiers) {
    // Ignores a release without a recorded press, such as one whose press FrameMouseCancelKey used
    // up.
    if (key >= FRAME_KEYS || !s_down[key])
        return;
    // The entry goes before the messages: a handler's new press of the key starts afresh.
    // A node freed meanwhile (its frame destroyed or disabled) leaves the private list.
    s_down[key] = false;
    CFrameKeyList nodes(false);
    // LinkTail moves the node out of the key's list, which is what ends this loop.
    while (FrameKeyNode * node = s_downTable[key].list.Head())
        nodes.LinkTail(node);
    while (FrameKeyNode * node = nodes.Head()) {
        Frame * frame = node->frame;
        FrameKeyMsg msg = { node->key, second, modifiers };
        // The frame and code are read before this, and the message goes out after it, so no
        // handler can meet the node again.
        FreeNode(node);
        FrameMsgSend(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
    }
}

//===========================================================================
// Record hooks
//===========================================================================
void FrameKeyClassesBuilt (Frame * frame) {
    if (!(frame->styles & FRAME_STYLE_MODAL))
        return;
    s_modalStack.Add(frame);
    // The focus is saved before ClearFocus empties it. Null is stored when nobody had it, and
    // closing the frame then leaves the focus empty.
    s_modalFocusStack.Add(s_focus);
    ClearFocus();
}

// The place of a modal frame on the stack, from the top.
static unsigned ModalIndex (const Frame * frame) {
    ASSERT(s_modalStack.Count());
    unsigned index = s_modalStack.Count();
    // When nothing matches, the last decrement wraps the index to (unsigned)-1, which the assert
    // below catches.
    while (index-- && s_modalStack[index] != frame) {}
    ASSERT(index != (unsigned)-1);
    return index;
}

void FrameKeyRelease (Frame * frame) {
    if (frame->styles & FRAME_STYLE_MODAL) {
        // The focus goes back while the frame still holds its place; the handlers of the
        // restore may open or close other modal frames, so the place is looked up again.
        FrameKeySetFocus(s_modalFocusStack[ModalIndex(frame)]);
        // FrameKeySetFocus sends messages, so the index used for the restore may no longer be
        // right.
        const unsigned index = ModalIndex(frame);
        s_modalStack.RemoveAt(index);
        s_modalFocusStack.RemoveAt(index);
    }
    else if (frame == s_focus) {
        ClearFocus();
    }
    // The frame may have been focused again by a handler of the restore.
    if (frame == s_focus)
        ClearFocus();
    // Other modal frames may have saved this frame as the focus to restore. With null in its place
    // they clear the focus instead of using a frame that is gone.
    for (unsigned index = 0; index < s_modalFocusStack.Count(); ++index) {
        if (s_modalFocusStack[index] == frame)
            s_modalFocusStack[index] = nullptr;
    }
    UnregisterAll(frame);
    RemoveCapture(frame);
    // The last step because it sends messages; by now the frame's registrations and capture have
    // been removed.
    FrameKeyReleaseHeld(frame);
}

// Sends and frees nothing. It holds callers to running FrameKeyRelease first, which empties both
// lists.
void FrameKeyPartDestroy (Frame * frame) {
    ASSERT(frame != s_focus);
    ASSERT(!frame->key.dispatchList.Head());
    ASSERT(!frame->key.registerList.Head());
}

Frame * FrameKeyGetFocus () {
    return s_focus;
}

void FrameFocusSet (Frame * frame) {
    FrameKeySetFocus(frame);
}

//===========================================================================
// Input handlers
//===========================================================================
namespace {
const unsigned KEY_EVENTS[] = { EVENT_CHAR, EVENT_IME_CANDIDATES, EVENT_IME_CANDIDATES_CLOSED,
    EVENT_IME_CANDIDATES_OPEN, EVENT_IME_CHAR, EVENT_IME_MODE, EVENT_IME_READING, EVENT_IME_READING_CLOSED,
    EVENT_IME_SELECTION, EVENT_IME_COMPOSITION, EVENT_KEY_DOWN, EVENT_KEY_UP };

EventHandler KeyHandler (unsigned id) {
    switch (id) {
    case EVENT_CHAR:     return OnChar;
    case EVENT_KEY_DOWN: return OnKeyDown;
    case EVENT_KEY_UP:   return OnKeyUp;
    // Takes in every input-method event of KEY_EVENTS, and OnIme tells them apart by id. An id
    // newly added to that table also ends up there unless it gets a case here.
    default:             return OnIme;
    }
}
} // namespace

void FrameKeyRegisterHandlers (bool add) {
    for (unsigned id : KEY_EVENTS) {
        if (add)
            EventRegisterHandler(id, KeyHandler(id), 0);
        else
            EventUnregisterHandler(id, KeyHandler(id));
    }
}

//===========================================================================
// Public calls
//===========================================================================
void FrameSetFocus (FrameId frameId) {
    FrameKeySetFocus(frameId ? FrameFromId(frameId) : nullptr);
}

FrameId FrameGetFocus () {
    return FrameGetId(s_focus);
}

void FrameRegisterKey (FrameId frameId, uint32_t key, uint32_t flags) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(key < FRAME_KEY_CODES);
    CFrameKeyList & list = s_registerTable[key].list;
    // The added bit is how FrameKeyBeats tells a registration from the focus for keys 32 to 43.
    const uint32_t stored = flags | FRAME_KEY_REGISTERED;
    for (FrameKeyNode * node = list.Head(); node; ) {
        // Taken before the node may be freed below.
        FrameKeyNode * next = list.Next(node);
        ASSERT(node->key == key);
        if (node->frame == frame) {
            // A registration for any modifiers already covers the new one, which is dropped even
            // if its other flags differ; to change those, unregister first. The other way round, a
            // new registration for any modifiers replaces the frame's exact ones for this key.
            if (node->flags == stored || (node->flags & FRAME_KEY_ANY_MODIFIERS))
                return;
            if (flags & FRAME_KEY_ANY_MODIFIERS)
                FreeNode(node);
        }
        node = next;
    }
    FrameKeyNode * node = NewNode(key, stored, frame);
    frame->key.registerList.LinkTail(node);
    list.LinkTail(node);
}

void FrameUnregisterKey (FrameId frameId, uint32_t key, uint32_t flags) {
    Frame * frame = FrameFromPublicId(frameId);
    for (FrameKeyNode * node = frame->key.registerList.Head(); node; ) {
        FrameKeyNode * next = frame->key.registerList.Next(node);
        // The flags must be the same as at registration; the bit added there is masked out. Asking
        // with fewer flags removes nothing.
        if (node->key == key && (node->flags & ~FRAME_KEY_REGISTERED) == flags)
            FreeNode(node);
        node = next;
    }
}

void FrameUnregisterAllKeys (FrameId frameId) {
    UnregisterAll(FrameFromPublicId(frameId));
}

void FrameCaptureKeys (FrameId frameId, uint32_t flags) {
    Frame * frame = FrameFromPublicId(frameId);
    // Removing first also moves a frame that captures again to the end, where CaptureReceiver
    // looks first.
    RemoveCapture(frame);
    s_captures.Add({ frame, flags });
}

void FrameReleaseKeys (FrameId frameId) {
    RemoveCapture(FrameFromPublicId(frameId));
}

void FrameRegisterChars (FrameId frameId, uint32_t flags) {
    Frame * frame = FrameFromPublicId(frameId);
    // Keeps one character registration per frame, so a second call replaces the flags.
    // FrameUnregisterChars relies on this when it stops at the first match.
    FrameUnregisterChars(frameId);
    FrameKeyNode * node = NewNode(KEY_CHARS, flags, frame);
    frame->key.registerList.LinkTail(node);
    s_charList.LinkTail(node);
}

void FrameUnregisterChars (FrameId frameId) {
    Frame * frame = FrameFromPublicId(frameId);
    for (FrameKeyNode * node = s_charList.Head(); node; node = s_charList.Next(node)) {
        ASSERT(node->key == KEY_CHARS);
        if (node->frame == frame) {
            FreeNode(node);
            return;
        }
    }
}

void FrameKeyGetRemapTable (unsigned count, uint32_t table[]) {
    // The copy takes the whole table whatever count says, so the caller's array must have
    // FRAME_KEYS entries.
    ASSERT(count == FRAME_KEYS);
    memcpy(table, s_remapTable, sizeof(s_remapTable));
}

void FrameKeySetRemapTable (unsigned count, const uint32_t table[]) {
    ASSERT(count == FRAME_KEYS);
    memcpy(s_remapTable, table, sizeof(s_remapTable));
    // Sent after the copy, so a handler that reads the table gets the new one.
    FrameMsgBroadcast(FRAME_MSG_KEY_REMAP, nullptr, nullptr);
}

// Start with *enumIndex at 0 and call until it returns false. If key 20 is mapped to 10 and the
// others to themselves, asking for 10 gives 10, then 20, then false. After false, *osKey holds no
// match.
bool FrameKeyEnumOsKeys (uint32_t key, unsigned * enumIndex, uint32_t * osKey) {
    ASSERT(enumIndex);
    ASSERT(osKey);
    while (*enumIndex < FRAME_KEYS) {
        const unsigned index = (*enumIndex)++;
        *osKey = index;
        if (s_remapTable[index] == key)
            return true;
    }
    return false;
}

unsigned FrameKeyGetImeMode () {
    return s_imeMode;
}

bool FrameIsKeyDown (unsigned key) {
    // Asks the event layer and not s_down, so the answer does not depend on which presses were
    // dispatched here.
    return EventIsKeyDown(key);
}

bool FrameIsButtonDown (unsigned button) {
    return EventIsButtonDown(button);
}

bool FrameIsKeyToggled (unsigned key) {
    return EventOsGetKeyToggle(key);
}
