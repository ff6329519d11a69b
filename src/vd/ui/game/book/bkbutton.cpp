// Book buttons (bklocal.h): push buttons over the game's button base drawn from the
// book's button art instead of the game's skin.
#include "vd/ui/game/book/bklocal.h"
#include <algorithm>
#include "base/rtl/file.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uiart.h"

namespace {

// The small buttons' 256 x 64 art of 32 x 32 images, and the 64 x 36 close and contents
// buttons' arts of three images each, one under the other.
UiArtClassImageList s_imgList({ 274460, GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, { 256, 64 }, 3 * BK_BUTTON_STYLES });
// Three images of 36 rows take 108 of the art's 128 rows.
UiArtClassImageList s_imgListClose({ 274461, GR_FORMAT_ARGB8888, 7, 0, { 64, 36 }, { 64, 128 }, 3 });
UiArtClassImageList s_imgListToc({ 274462, GR_FORMAT_ARGB8888, 7, 0, { 64, 36 }, { 64, 128 }, 3 });
// A contents entry's button: the small art drawn at 22 x 22.
const FrameSizeF SMALL_SIZE     = { 22, 22 };

// Asks a frame a yes-or-no question by message. The answer starts at 0, so a message that nobody
// answers counts as no.
bool Answers (FrameId frame, uint32_t msgId) {
    uint32_t answer = 0;
    FrameSendMsg(frame, msgId, nullptr, &answer);
    return answer != 0;
}

// Replaces the look, insets and size of the base button. The styles are only stored when set and
// take effect at the next draw; messages without a case here go on to UiCtlInstance.
class CBkButton : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_BUTTON_MSG_STYLE:
                // The value travels in the data pointer itself. Clamping it to the last style, so
                // that 9 becomes 4, keeps the image index inside the art.
                m_style = std::min((uint32_t)(uintptr_t)data, BK_BUTTON_STYLES - 1);
                FrameInvalidateContent(m_frameId);
                return 0;
            case BK_BUTTON_MSG_HOVER_STYLE:
                m_hoverStyle = std::min((uint32_t)(uintptr_t)data, BK_BUTTON_STYLES - 1);
                FrameInvalidateContent(m_frameId);
                return 0;
            case BK_BUTTON_MSG_GET_STYLES:
                if (result) {
                    ((uint32_t *)result)[0] = m_style;
                    ((uint32_t *)result)[1] = m_hoverStyle;
                }
                return 0;
            case FRAME_MSG_CONTENT: {
                const FrameMsgContent & content = *(const FrameMsgContent *)data;
                // Content requests with another selector are left to the inherited handling.
                if (content.selector != 0)
                    break;
                Draw(hdr.styles, content);
                return 0;
            }
            case FRAME_MSG_INSETS:
                *(FrameRectF *)result = { 0, 0, 0, 0 };
                return 0;
            case FRAME_MSG_MEASURE:
                BkMeasureAnswer(data, (hdr.styles & (BK_BUTTON_STYLE_CLOSE | BK_BUTTON_STYLE_CONTENTS))
                    ? BK_BUTTON_WIDE_SIZE : SMALL_SIZE);
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    void Draw (uint32_t styles, const FrameMsgContent & content) {
        const bool enabled = FrameIsEnabled(m_frameId);
        const bool over = FrameIsMouseOver(m_frameId);
        // This class keeps no pushed state of its own, so it asks its own frame for it.
        const bool pressed = Answers(m_frameId, CTLBTN_MSG_IS_PUSHED);
        HFrameImageList list = s_imgList;
        uint32_t image = BkButtonImage(enabled, over, pressed, m_style, m_hoverStyle);
        if (styles & (BK_BUTTON_STYLE_CLOSE | BK_BUTTON_STYLE_CONTENTS)) {
            // With both style bits set, the close art wins.
            list = (styles & BK_BUTTON_STYLE_CLOSE) ? s_imgListClose : s_imgListToc;
            // The wide lists hold three images and have no styles, so the index worked out for the
            // small art, which can reach 14, must be replaced along with the list.
            image = BkButtonWideImage(enabled, over, pressed);
        }
        if (list)
            FrameContentAddImage(m_frameId, list, image, content.rect, content.layer, content.out);
    }

    uint32_t m_style = 0;
    uint32_t m_hoverStyle = 0;
};

// Handles the class-level messages: it names the base button and passes registration and shutdown
// to the image lists. True means the message was answered with 0; false leaves it to the instance.
bool BkButtonPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // Static because the base class is handed a pointer to it, which must stay valid after this
    // function returns.
    static const CtlBtnCreateParam s_noCaption = { nullptr };
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
            base.baseProc = UiCtlBtnProc;
            base.baseParam = (void *)&s_noCaption;
            break;
        }
        // Both messages go to the same helper with the same three lists, so a list added to this
        // file belongs here too.
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            UiArtClassImageListMsg(hdr, { &s_imgList, &s_imgListClose, &s_imgListToc });
            break;
        default:
            return false;
    }
    *answer = 0;
    return true;
}

} // namespace

uint32_t BkButtonWideImage (bool enabled, bool over, bool pressed) {
    // Tested before the mouse, so a disabled or pressed button keeps image 2 even while hovered.
    if (!enabled || pressed)
        return 2;
    return over ? 1 : 0;
}

uint32_t BkButtonImage (bool enabled, bool over, bool pressed, uint32_t style, uint32_t hoverStyle) {
    const uint32_t state = BkButtonWideImage(enabled, over, pressed);
    // A disabled button keeps its normal style under the mouse.
    const uint32_t shown = enabled && over ? hoverStyle : style;
    // Each style is a run of three images. Hovered and enabled with hover style 3 gives 1 + 9 =
    // 10; disabled with style 4 gives 2 + 12 = 14, the last of the 15.
    return state + 3 * std::min(shown, BK_BUTTON_STYLES - 1);
}

uint32_t BkButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkButton, BkButtonPre>(hdr, data, result);
}
