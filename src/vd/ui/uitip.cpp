// Tip frames and the wizard state (see uitip.h).
#include "vd/ui/uitip.h"
#include "base/rtl/err.h"
#include "engine/controls/controls.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

//===========================================================================
// Tips
//===========================================================================
namespace {

const uint32_t TIP_TEXT_STYLES = 0x280;

// Both kinds of tip: a text child that takes no mouse, measured within the tip's width.
class CTip : public UiCtlInstance {
public:
    // Frees what Start stored for a content tip; a text tip leaves the pointer null, and deleting
    // null does nothing.
    ~CTip () { delete m_provider; }
    // The create param must be there (data: its address).
    void OnCreate (void * data) override {
        const void * createParam = data ? *(const void * const *)data : nullptr;
        ASSERT(createParam && "msg.createParam");
        // The child has to exist before Start runs, because both kinds of tip set their text from
        // there and SetText does nothing without the child.
        const FrameId text = FrameCreate(m_frameId, TIP_TEXT_STYLES, UI_TIP_CHILD_TEXT, CtlTextMlProc, nullptr,
            nullptr);
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        Start(createParam);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == FRAME_MSG_MEASURE) {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            // The text child writes its size straight into the message's answer. The width is cut
            // to the tip's limit while the height passes through; the message then still goes on
            // to the base class.
            if (const FrameId text = FrameGetChild(m_frameId, UI_TIP_CHILD_TEXT))
                FrameMeasure(text, measure.answer, { UiTipWidth(hdr.styles, measure.width), measure.height });
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

protected:
    virtual void Start (const void * createParam) = 0;
    void SetText (const CodedString * text) {
        if (const FrameId child = FrameGetChild(m_frameId, UI_TIP_CHILD_TEXT))
            CtlTextMlSetText(child, text ? text : L"");
    }

    UiTipProvider * m_provider = nullptr;
};

// A tip of a fixed text: the create param is the coded text.
class CTextTip : public CTip {
    void Start (const void * createParam) override { SetText((const CodedString *)createParam); }
};

// A tip whose provider gives the text and says when it changed.
class CContentTip : public CTip {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // The provider is null until Start has run, so the pointer is tested before the call.
        // Create, destroy and measure messages are kept from it.
        if (hdr.msgId != FRAME_MSG_CREATE && hdr.msgId != FRAME_MSG_DESTROY && hdr.msgId != FRAME_MSG_MEASURE
            && m_provider && m_provider->OnMessage(hdr, data, result)) {
            // The provider may have destroyed the tip while handling the message, and this object
            // may be gone with it. The test therefore reads the id from the header, and no member
            // is touched once it fails.
            if (!FrameIsValid(hdr.frameId))
                return 0;
            SetText(m_provider->GetText());
        }
        return CTip::OnMsg(hdr, data, result);
    }

private:
    void Start (const void * createParam) override {
        const UiTipContentParam & param = *(const UiTipContentParam *)createParam;
        ASSERT(param.factory && "createParam.factory");
        // The factory gets the address of the record itself, so it can read fields that follow the
        // factory pointer. What it returns is deleted by the destructor.
        m_provider = param.factory(&param);
        ASSERT(m_provider);
        SetText(m_provider->GetText());
        TArray<uint32_t> msgIds(64);
        m_provider->GetSubscriptions(&msgIds);
        for (unsigned i = 0; i < msgIds.Count(); ++i)
            FrameSubscribeMsg(m_frameId, msgIds[i]);
    }
};

} // namespace

// Narrow wins when both style bits are set. A wide tip offered 900 units takes 600, offered 300
// takes 300, and offered 0 takes 600.
float UiTipWidth (uint32_t styles, float available) {
    float limit = UI_TIP_WIDTH;
    if (styles & UI_TIP_STYLE_NARROW)
        limit = UI_TIP_WIDTH_NARROW;
    else if (styles & UI_TIP_STYLE_WIDE)
        limit = UI_TIP_WIDTH_WIDE;
    // Unbounded space (0 or less) leaves the limit.
    return (available > 0 && available < limit) ? available : limit;
}

uint32_t UiTipProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTextTip, UiCtlBasePre<UiCtlTipProc>>(hdr, data, result);
}

uint32_t UiTipContentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CContentTip, UiCtlBasePre<UiCtlTipProc>>(hdr, data, result);
}

//===========================================================================
// Wizard state
//===========================================================================
UiInterfaceState::UiInterfaceState (unsigned count, int initial) : m_links(count, Links { NONE, NONE }),
                                                                   m_current(initial) {
    const int newState = initial;
    ASSERT(ValidateState(newState));
}

UiInterfaceState::UiInterfaceState (unsigned count) : m_links(count, Links { NONE, NONE }), m_current(NONE) {
}

bool UiInterfaceState::ValidateState (int state) const {
    return state >= 0 && (unsigned)state < m_links.size();
}

int UiInterfaceState::GetNextState () const {
    const int fromState = m_current;
    ASSERT(ValidateState(fromState));
    return m_links[fromState].next;
}

int UiInterfaceState::GetPrevState () const {
    const int fromState = m_current;
    ASSERT(ValidateState(fromState));
    return m_links[fromState].prev;
}

void UiInterfaceState::SetState (int state) {
    const int newState = state;
    ASSERT(ValidateState(newState));
    m_current = newState;
}

void UiInterfaceState::SetNextState (int to) {
    SetNextStateOf(m_current, to);
}

void UiInterfaceState::SetNextStateOf (int from, int to) {
    const int fromState = from, toState = to;
    ASSERT(ValidateState(fromState));
    // The target is not range checked, so NONE is accepted and clears the link; a state linked to
    // itself asserts.
    ASSERT(fromState != toState);
    m_links[fromState].next = toState;
}

void UiInterfaceState::SetPrevStateOf (int from, int to) {
    const int fromState = from, toState = to;
    ASSERT(ValidateState(fromState));
    ASSERT(fromState != toState);
    m_links[fromState].prev = toState;
}

int UiInterfaceState::GoToNextState () {
    const int next = GetNextState();
    // The back link is written while m_current is still the state being left. With 0 current and 2
    // as its next, state 2 gets 0 as its prev and then becomes current. Without a next link, NONE
    // arrives here as the source state and asserts.
    SetPrevStateOf(next, m_current);
    SetState(next);
    return next;
}

int UiInterfaceState::GoToPrevState () {
    // No link changes, so the state arrived at keeps its next link and GoToNextState can go
    // forward again.
    SetState(GetPrevState());
    return m_current;
}

int UiInterfaceState::JumpToState (int to) {
    if (to == m_current)
        return 0;
    // With 0 leading to 1 and 1 current, a jump to 3 sets the next of 0 to 3 and the prev of 3 to
    // 0; state 1 keeps its own links. Jumping to the previous state itself asserts, since that
    // state would have to link to itself.
    const int prev = GetPrevState();
    if (ValidateState(prev))
        SetNextStateOf(prev, to);
    SetPrevStateOf(to, prev);
    SetState(to);
    return 1;
}
