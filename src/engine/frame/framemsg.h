// Message dispatch under the public frame calls: frame ids, class chains, sends,
// passing down, notifications, subscriptions and broadcasts. The frame layer's other
// parts send their messages through FrameMsgSend, FrameMsgNotify and FrameMsgBroadcast.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "engine/frame/frame.h"

struct Frame;

// One entry of a class chain. A null procedure is an empty slot that nothing calls.
struct FrameClass {
    FrameProc proc;
    void *    param;            // the class's per-frame object
    uint32_t  flags;
};

const unsigned FRAME_CLASS_GROWTH = 21;     // entries per block of a class chain

// A frame's class chain, index 0 the deepest base. Entries live in blocks that never
// move and are freed only by Clear, so the param slot a procedure holds through its
// header stays put while classes are added or popped during its call (a class may add
// a mixed-in class to its own frame while it handles its create message).
class CFrameClasses {
public:
    CFrameClasses () : m_blocks(4), m_count(0) {}
    CFrameClasses (const CFrameClasses &) = delete;
    CFrameClasses & operator= (const CFrameClasses &) = delete;
    ~CFrameClasses () { Clear(); }

    unsigned Count () const { return m_count; }
    FrameClass & operator[] (unsigned index) {
        ASSERT(index < m_count);
        return m_blocks[index / FRAME_CLASS_GROWTH][index % FRAME_CLASS_GROWTH];
    }
    const FrameClass & operator[] (unsigned index) const {
        ASSERT(index < m_count);
        return m_blocks[index / FRAME_CLASS_GROWTH][index % FRAME_CLASS_GROWTH];
    }
    unsigned     IndexOf (const FrameClass * entry) const;   // asserts that it is one of these
    FrameClass * New ();                // a zeroed entry on top
    void         Pop ();                // drops the top entry; its storage stays
    void         Reverse ();
    void         Clear ();              // frees every block

private:
    TArray<FrameClass *> m_blocks;
    unsigned             m_count;
};

// A frame's subscription to one message id; linked into the table entry of the id and
// into the frame's own list.
struct FrameSubscription {
    TLink<FrameSubscription> msgLink;
    TLink<FrameSubscription> frameLink;
    Frame *                  frame;
    uint32_t                 id;
};

// The message part of the frame record.
struct CMsg {
    CMsg ();
    CFrameClasses            m_classes;         // index 0 the deepest base, the last the top
    FrameId                  m_id;
    TList<FrameSubscription> m_subscriptions;   // in the order of subscription
};

//===========================================================================
// Ids
//===========================================================================
bool    FrameIdIsValid (FrameId id);            // no assertion
Frame * FrameFromId (FrameId id);               // asserts "Validate(id)"
// Ids freed since the last call become reusable, the last freed first. Once per tick.
void    FrameIdReclaim ();
// Allocates the frame's id and counts it live; the frame is valid from here on.
void    FrameMsgPartInit (Frame * frame);
// Releases the id (dead until the next reclaim), ends every subscription and, when the
// last frame is gone, sends message 6 to every procedure ever used and forgets them.
void    FrameMsgPartFree (Frame * frame);

//===========================================================================
// Class chains
//===========================================================================
// Builds the chain of a new frame from proc and its bases (message 4), registering new
// procedures (message 5), lets the other parts see it, then sends message 9 to each
// class from the base up, each becoming dispatchable as its message starts.
void     FramePushClass (Frame * frame, FrameProc proc, void * param);
unsigned FrameClassesAppend (Frame * frame);    // a new empty top entry
void     FrameClassesSet (Frame * frame, unsigned index, FrameProc proc, uint32_t flags);
void     FrameClassesPop (Frame * frame, unsigned index);
void     FrameClassesSetFlags (Frame * frame, FrameProc proc, uint32_t set, uint32_t clear);
bool     FrameClassesHas (const Frame * frame, FrameProc proc);
// Message 11 to each class from the top down, each leaving dispatch after its call.
void     FrameClassesDestroy (Frame * frame);
// Calls proc with a header of zeros but msgId (messages 5 and 6).
void     FrameClassRegisterSend (FrameProc proc, uint32_t msgId);

//===========================================================================
// Delivery
//===========================================================================
// To the top dispatchable class; 0 with the result untouched when there is none.
uint32_t FrameMsgSend (Frame * frame, uint32_t msgId, void * data, void * result);
uint32_t FrameMsgSendClass (Frame * frame, FrameClass * curr, uint32_t msgId, void * data, void * result);
uint32_t FrameCallBase (const FrameMsgHdr & hdr, void * data, void * result);
// Message 47 to the frame, then 46 to its parent unless handled; the parent's answer.
// Nothing for a frame without a parent.
uint32_t FrameMsgNotify (Frame * frame, uint32_t notifyId, uintptr_t value1, uintptr_t value2);
void     FrameSubscribe (Frame * frame, uint32_t msgId);
void     FrameUnsubscribe (Frame * frame, uint32_t msgId);
void     FrameMsgBroadcast (uint32_t msgId, void * data, void * result);
