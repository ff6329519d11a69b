// Tip frames and the wizard state.
//
// UiTipProc and UiTipContentProc are tooltip procedures for FrameSetTip: a box in tooltip
// style (base UiCtlTipProc) holding one marked-up text (child 0) that takes no mouse. The
// first shows a fixed coded string (create param: the string with its terminator, its
// byte size given to FrameSetTip); the second asks a provider for its text and fetches
// it again when the provider says a message it sees calls for that. A tip measures its
// text within 200 units (style 0x1000), 600 (style 0x2000) or else 400, or the narrower
// space offered.
//
// UiInterfaceState: the steps of a wizard, with per step the link to the next and the
// previous one, so that going back retraces the way taken.
//
// Game thread only. Misuse asserts.
#pragma once
#include <cstdint>
#include <vector>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

//===========================================================================
// Tips
//===========================================================================
const uint32_t UI_TIP_STYLE_NARROW   = 0x1000;     // at most 200 units wide
const uint32_t UI_TIP_STYLE_WIDE     = 0x2000;     // at most 600
const float    UI_TIP_WIDTH_NARROW   = 200;
const float    UI_TIP_WIDTH_WIDE     = 600;
const float    UI_TIP_WIDTH          = 400;
const uint32_t UI_TIP_CHILD_TEXT     = 0;

// The text source of a content tip, made by the create param's factory when the tip
// frame is created and deleted with it.
class UiTipProvider {
public:
    virtual ~UiTipProvider () = default;
    virtual const CodedString * GetText () = 0;
    // Every message the tip frame receives that it does not handle itself: non-zero
    // when the text must be fetched again.
    virtual uint32_t OnMessage (const FrameMsgHdr & hdr, void * data, void * result) = 0;
    // The global message ids the tip frame subscribes to, appended to an empty array.
    virtual void GetSubscriptions (TArray<uint32_t> * msgIds) = 0;
};

// The create param of a content tip (FrameSetTip copies it, so it is plain data): the
// factory first, then whatever the factory reads from the record it is given.
struct UiTipContentParam;
typedef UiTipProvider * (* UiTipProviderFactory) (const UiTipContentParam * param);
struct UiTipContentParam {
    UiTipProviderFactory factory;
};

uint32_t UiTipProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiTipContentProc (const FrameMsgHdr & hdr, void * data, void * result);
// The width a tip of those styles lays its text out in, within the space offered.
float    UiTipWidth (uint32_t styles, float available);

//===========================================================================
// Wizard state
//===========================================================================
class UiInterfaceState {
public:
    static constexpr int NONE = -1;

    UiInterfaceState (unsigned count, int initial);     // asserts the initial state
    explicit UiInterfaceState (unsigned count);         // no current state

    bool ValidateState (int state) const;               // below the count (NONE is not)
    int  GetState () const { return m_current; }
    int  GetNextState () const;
    int  GetPrevState () const;
    void SetState (int state);
    void SetNextState (int to);                         // of the current state
    void SetNextStateOf (int from, int to);
    void SetPrevStateOf (int from, int to);
    // To the next state, which then leads back to this one; the new state.
    int  GoToNextState ();
    int  GoToPrevState ();
    // Puts to in the current state's place in the chain: the state before the current
    // one leads to it and back. 0 when to is already current, else 1.
    int  JumpToState (int to);

private:
    struct Links {
        int next;
        int prev;
    };
    std::vector<Links> m_links;
    int m_current;
};
