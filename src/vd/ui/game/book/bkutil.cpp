// The page picture control (bklocal.h).
#include "vd/ui/game/book/bklocal.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

const FrameSizeF PICTURE_SIZE = { 64, 64 };

class CBkPicture : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_PICTURE_MSG_SET:
                if (data)
                    m_picture = *(const BkPictureMsg *)data;
                FrameInvalidateContent(m_frameId);
                return 0;
            case BK_PICTURE_MSG_GET:
                if (result)
                    *(BkPictureMsg *)result = m_picture;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnMeasure (void * data) override {
        BkMeasureAnswer(data, PICTURE_SIZE);
    }

private:
    BkPictureMsg m_picture = { 0, 0, ~0u, 0 };
};

} // namespace

uint32_t BkPictureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkPicture>(hdr, data, result);
}
