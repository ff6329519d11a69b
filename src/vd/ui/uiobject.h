// The life of a shell control's per-frame object: TCtlInstance's, except that the object
// is in its slot before its creation runs, so that the children it makes meanwhile may
// notify the frame and reach the object.
//
// T provides: T(FrameId); void Create(void * createMsgData); uint32_t OnMsg(hdr, data,
// result); static uint32_t OnClassMsg(hdr, data, result) for messages 4, 5 and 6.
#pragma once
#include "base/rtl/err.h"
#include "engine/controls/ctlinstance.h"

template <class T>
uint32_t UiObjectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT(!*hdr.param);
            T * ptr = new T(hdr.frameId);
            *hdr.param = ptr;
            ASSERT(TCtlInstance<T>::Ptr(hdr) == ptr);
            ptr->Create(data);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete TCtlInstance<T>::Ptr(hdr);
            *hdr.param = nullptr;
            return FrameDefProc(hdr, data, result);
        default:
            if (!hdr.param)
                return T::OnClassMsg(hdr, data, result);
            return TCtlInstance<T>::Ptr(hdr)->OnMsg(hdr, data, result);
    }
}
