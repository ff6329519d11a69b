// Control instances: the one object a control keeps per frame in its class's param
// slot, created on message 9 and freed on message 11 by the control that owns it.
//
// TCtlInstance<T> runs that life for a panel that keeps a class object per frame:
//     uint32_t CPanel::FrameProc (const FrameMsgHdr & hdr, void * data, void * result) {
//         return TCtlInstance<CPanel>::Proc(hdr, data, result);
//     }
// T is built from (hdr, create data) on message 9 and destroyed on message 11 (which
// then goes on down the chain); every message in between goes to
// T::OnMsg(hdr, data, result), and the class-wide messages 4, 5 and 6, which have no
// slot, to the static T::OnClassMsg(hdr, data, result). (The game's windows keep their
// objects as game-control objects instead, vd/ui/controls/uictlinstance.h.)
#pragma once
#include "base/rtl/err.h"
#include "engine/frame/frame.h"

// The instance in the receiving class's slot; asserts that the slot exists and holds one.
void * CtlInstanceGet (const FrameMsgHdr & hdr);

template <class T>
class TCtlInstance {
public:
    static T * Ptr (const FrameMsgHdr & hdr) { return (T *)CtlInstanceGet(hdr); }

    static uint32_t Proc (const FrameMsgHdr & hdr, void * data, void * result) {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE: {
                ASSERT(!*hdr.param);
                T * ptr = new T(hdr, data);
                *hdr.param = ptr;
                ASSERT(Ptr(hdr) == ptr);
                return 0;
            }
            case FRAME_MSG_DESTROY:
                delete Ptr(hdr);
                *hdr.param = nullptr;
                return FrameDefProc(hdr, data, result);
            default:
                if (!hdr.param)
                    return T::OnClassMsg(hdr, data, result);
                ASSERT(hdr.param == NULL || *hdr.param != NULL);
                return ((T *)*hdr.param)->OnMsg(hdr, data, result);
        }
    }
};
