// Tip frames and the wizard state (see uitip.h).
#include "vd/ui/uitip.h"
#include "base/rtl/err.h"
#include "engine/controls/controls.h"
#include "vd/ui/controls/uictl.h"

//===========================================================================
// Tips
//===========================================================================
namespace {

const uint32_t TIP_TEXT_STYLES = 0x280;

struct TipObject {
    FrameId         frameId;
    UiTipProvider * provider;
};

TipObject * TipGet (const FrameMsgHdr & hdr) {
    return hdr.param ? (TipObject *)*hdr.param : nullptr;
}

// The create param of message 9 (data: its address).
struct TipCreateMsg {
    const void * createParam;
};

// The object of message 9, with the text child that takes no mouse; the create param
// must be there.
TipObject * TipCreate (const FrameMsgHdr & hdr, const TipCreateMsg & msg) {
    const TipObject * obj = TipGet(hdr);
    ASSERT(!obj);
    ASSERT(msg.createParam);
    TipObject * tip = new TipObject { hdr.frameId, nullptr };
    *hdr.param = tip;
    const FrameId text = FrameCreate(hdr.frameId, TIP_TEXT_STYLES, UI_TIP_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
    return tip;
}

void TipSetText (FrameId frameId, const CodedString * text) {
    if (const FrameId child = FrameGetChild(frameId, UI_TIP_CHILD_TEXT))
        CtlTextMlSetText(child, text ? text : L"");
}

void TipDestroy (const FrameMsgHdr & hdr) {
    TipObject * tip = TipGet(hdr);
    if (!tip)
        return;
    delete tip->provider;
    delete tip;
    *hdr.param = nullptr;
}

// Both kinds of tip: everything but their creation.
bool TipCommon (const FrameMsgHdr & hdr, void * data) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiCtlTipProc;
            return true;
        case FRAME_MSG_DESTROY:
            TipDestroy(hdr);
            return true;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            if (const FrameId text = FrameGetChild(hdr.frameId, UI_TIP_CHILD_TEXT))
                FrameMeasure(text, measure.answer, { UiTipWidth(hdr.styles, measure.width), measure.height });
            return true;
        }
        default:
            return false;
    }
}

} // namespace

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
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const TipCreateMsg msg = { data ? *(const void * const *)data : nullptr };
        TipCreate(hdr, msg);
        TipSetText(hdr.frameId, (const CodedString *)msg.createParam);
    }
    else
        TipCommon(hdr, data);
    return FrameDefProc(hdr, data, result);
}

uint32_t UiTipContentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const TipCreateMsg msg = { data ? *(const void * const *)data : nullptr };
        TipObject * tip = TipCreate(hdr, msg);
        const UiTipContentParam & createParam = *(const UiTipContentParam *)msg.createParam;
        ASSERT(createParam.factory);
        tip->provider = createParam.factory(&createParam);
        ASSERT(tip->provider);
        TipSetText(hdr.frameId, tip->provider->GetText());
        TArray<uint32_t> msgIds(64);
        tip->provider->GetSubscriptions(&msgIds);
        for (unsigned i = 0; i < msgIds.Count(); ++i)
            FrameSubscribeMsg(hdr.frameId, msgIds[i]);
    }
    else if (!TipCommon(hdr, data)) {
        TipObject * tip = TipGet(hdr);
        if (tip && tip->provider && tip->provider->OnMessage(hdr, data, result)) {
            if (!FrameIsValid(hdr.frameId))
                return 0;
            TipSetText(hdr.frameId, tip->provider->GetText());
        }
    }
    return FrameDefProc(hdr, data, result);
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
    SetPrevStateOf(next, m_current);
    SetState(next);
    return next;
}

int UiInterfaceState::GoToPrevState () {
    SetState(GetPrevState());
    return m_current;
}

int UiInterfaceState::JumpToState (int to) {
    if (to == m_current)
        return 0;
    const int prev = GetPrevState();
    if (ValidateState(prev))
        SetNextStateOf(prev, to);
    SetPrevStateOf(to, prev);
    SetState(to);
    return 1;
}
