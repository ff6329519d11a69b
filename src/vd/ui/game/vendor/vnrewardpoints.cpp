// The reward-points display and the profession button (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charstats.h"
#include "vd/const/constchar.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/uiaccount.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

const unsigned STAT_REWARD_POINTS = 11;
const uint32_t TEXT_STYLES = 0x380;
const uint32_t CHILD_TEXT  = 0;     // the cost's text, the control's only child
const uint32_t COLOR_SHORT = 0xFFFC423B;
const TextId   TEXT_NONE = 3, TEXT_POINTS = 1070, TEXT_FEATURE_NAME_NONE = 100298;
// Stands for a cost kind without an unlock type. HasFree rejects it before it can be used to look
// up a feature count.
const uint32_t NO_UNLOCK = 0xFFFFFFFF;

// {free-unlock text, price text} by cost kind 0..3.
const TextId COST_TEXTS[4][2] = { { 1074, 1075 }, { 1074, 1075 }, { 1080, 1081 }, { 1080, 1081 } };

bool HasFree (uint32_t type) {
    return type != NO_UNLOCK && UiAccountFeatureGetCount(type) != 0;
}

} // namespace

// Kinds 0 and 1 prefer a type of their own, 0 or 2, and fall back to type 1, which they share. The
// fallback is returned without a check: with no free unlocks of type 0 or 1, kind 0 still gives 1.
// Callers therefore have to test HasFree on the result.
uint32_t VnRewardUnlockType (uint32_t costKind) {
    switch (costKind) {
        case 0:  return HasFree(0) ? 0 : 1;
        case 1:  return HasFree(2) ? 2 : 1;
        case 2:  return 3;
        case 3:  return 4;
        default: return NO_UNLOCK;
    }
}

// A free unlock settles it whatever the points. Otherwise points equal to the cost are enough, and
// a kind from VN_REWARD_COST_NONE up is refused even at cost 0.
bool VnRewardCanAfford (uint32_t costKind, uint32_t cost, uint32_t points) {
    if (costKind >= VN_REWARD_COST_NONE)
        return false;
    return HasFree(VnRewardUnlockType(costKind)) || points >= cost;
}

// Shows the free unlock's name while there is one and the cost otherwise, by the same HasFree test
// as VnRewardCanAfford, so text and colour agree. COST_TEXTS has four rows, so the guard works as
// a bounds check only while VN_REWARD_COST_NONE is at most 4.
const CodedString * VnRewardText (uint32_t costKind, uint32_t cost) {
    if (costKind >= VN_REWARD_COST_NONE)
        return TextFromId(TEXT_NONE);
    const uint32_t type = VnRewardUnlockType(costKind);
    if (HasFree(type)) {
        const TextId name = UiAccountFeatureGetName(type);
        ASSERT(name != TEXT_FEATURE_NAME_NONE && "TEXTSTRS != accountUnlockTextStr");
        return TextEncode(COST_TEXTS[costKind][0], 1, 1, 10, TextFromId(name), 0);
    }
    return TextEncode(COST_TEXTS[costKind][1], 1, cost, 0);
}

namespace {

// Runs in one of two modes chosen by VN_REWARD_STYLE_SHOW_POINTS. With the style, m_cost mirrors
// the character's own points and the kind plays no part. Without it, the owner sets cost and kind
// by message and can ask whether the cost can be met.
class CRewardPoints : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // Tests m_frameId first, so that no styles are read from frame 0.
        const bool showPoints = m_frameId && FrameTestStyles(m_frameId, VN_REWARD_STYLE_SHOW_POINTS) != 0;
        switch (hdr.msgId) {
            case VN_REWARD_MSG_CAN_AFFORD:
                ASSERT(!showPoints && "!FrameTestStyles(m_frameId, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)");
                // The answer goes out through result; the return value is 0 whether or not the
                // cost can be met.
                ASSERT(result && "canBeAfforded");
                *(uint32_t *)result = VnRewardCanAfford(m_kind, m_cost, CharCliStatGet(STAT_REWARD_POINTS));
                return 0;
            case VN_REWARD_MSG_SET_COST:
            case VN_REWARD_MSG_SET_KIND: {
                ASSERT(!showPoints && "!FrameTestStyles(m_frameId, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)");
                // Cost and kind arrive separately and each change refreshes at once, so between
                // the two messages the control shows the new value beside the old one.
                uint32_t & field = hdr.msgId == VN_REWARD_MSG_SET_COST ? m_cost : m_kind;
                const uint32_t value = (uint32_t)(uintptr_t)data;
                if (value != field) {
                    field = value;
                    Update();
                }
                return 0;
            }
            case CHAR_UI_MSG_STAT:
                if ((uint32_t)(uintptr_t)data == STAT_REWARD_POINTS) {
                    if (showPoints) {
                        m_cost = CharCliStatGet(STAT_REWARD_POINTS);
                        UpdateText();
                    }
                    // Done in both modes: a cost's text does not depend on the points, but whether
                    // they cover it may have changed.
                    UpdateColor();
                }
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        VnCreateText(m_frameId, TEXT_STYLES, CHILD_TEXT, nullptr, nullptr);
        if (FrameTestStyles(m_frameId, VN_REWARD_STYLE_SHOW_POINTS))
            m_cost = CharCliStatGet(STAT_REWARD_POINTS);
        // Needs the text child and the cost from above. Without the points style the kind is still
        // VN_REWARD_COST_NONE, so TEXT_NONE shows until the owner sets a kind.
        Update();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_STAT);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // The child writes straight into the parent's answer, so the control is as large as its
        // text.
        FrameMeasure(FrameGetChild(m_frameId, CHILD_TEXT), measure.answer, { measure.width, measure.height });
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, CHILD_TEXT), { 0, 0 }, { layout.width, layout.height });
    }

private:
    void Update () {
        UpdateText();
        UpdateColor();
    }
    void UpdateText () {
        const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT);
        if (FrameTestStyles(m_frameId, VN_REWARD_STYLE_SHOW_POINTS))
            CtlTextSetCodedText(text, TextEncode(TEXT_POINTS, 1, m_cost, 0));
        else
            CtlTextSetCodedText(text, VnRewardText(m_kind, m_cost));
    }
    void UpdateColor () {
        uint32_t color = GM_GOLD_COLOR;
        if (FrameTestStyles(m_frameId, VN_REWARD_STYLE_COLOR_BY_AFFORD)) {
            // For the character's own points the question is just whether there are any: 0 is
            // drawn in COLOR_SHORT.
            const bool affordable = FrameTestStyles(m_frameId, VN_REWARD_STYLE_SHOW_POINTS)
                ? CharCliStatGet(STAT_REWARD_POINTS) != 0
                : VnRewardCanAfford(m_kind, m_cost, CharCliStatGet(STAT_REWARD_POINTS));
            color = affordable ? GM_GOLD_COLOR : COLOR_SHORT;
        }
        FrameSendMsg(FrameGetChild(m_frameId, CHILD_TEXT), CTLTEXT_MSG_COLOR, &color, nullptr);
    }

    uint32_t m_cost = 0;
    uint32_t m_kind = VN_REWARD_COST_NONE;
};

//===========================================================================
// Profession button
//===========================================================================
const uint32_t PROFESSION_NONE = 11;
// 22 images of 32 x 32 in 256 x 128.
UiArtClassImageList s_professionList({ 116979, GR_FORMAT_ARGB8888, 7, 18, { 32, 32 }, { 256, 128 }, 22 });
// Shared by the profession buttons: OnClassMsg hands it to the image list handling, and each
// button's render draws from it.
VnFilterOverlays s_professionOverlays;

// A button that keeps just a profession and the image last set. Pushing, clicking and image
// drawing come from CtlBtnProc, which ClassAndBtnBase puts underneath.
class CProfessionButton : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        if (UiArtClassImageListMsg(hdr, { &s_professionList, &s_professionOverlays.check,
                                          &s_professionOverlays.highlight }))
            return 0;
        return FrameDefProc(hdr, data, result);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                UiCtlInstance::OnMsg(hdr, data, result);
                FrameSetTipOptions(m_frameId, 8, 1, nullptr);
                return 0;
            // The size of one image in s_professionList.
            case FRAME_MSG_MEASURE:
                *((const FrameMsgMeasure *)data)->answer = { 32, 32 };
                return 0;
            case FRAME_MSG_INSETS:
                if (result) {
                    *(FrameRectF *)result = { 0, 0, 0, 0 };
                    return 0;
                }
                break;
            case FRAME_MSG_RENDER: {
                uint32_t pushed = 0;
                FrameSendMsg(m_frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
                // The images come in pairs, the pushed one right after the normal one: profession
                // 3 gives 10, or 11 while pushed.
                const uint32_t image = VnProfessionImage(m_profession) + (pushed ? 1 : 0);
                // The button gets its image again only when it differs. m_image starts at
                // 0xFFFFFFFF, which is no image index, so the first render sets it.
                if (image != m_image) {
                    m_image = image;
                    FrameSendMsg(m_frameId, CTLBTN_MSG_SET_IMAGE_LIST, s_professionList, nullptr);
                    FrameSendMsg(m_frameId, CTLBTN_MSG_SET_IMAGE_INDEX, (void *)(uintptr_t)image, nullptr);
                }
                VnFilterOverlaysRender(m_frameId, *(const FrameRenderMsg *)data, s_professionOverlays);
                break;
            }
            case VN_PROF_MSG_GET:
                return m_profession;
            case VN_PROF_MSG_SET: {
                m_profession = (uint32_t)(uintptr_t)data;
                VnProfessionImage(m_profession);    // asserts a profession past 11
                const CodedString * name = TextFromId(ConstCharGetProfessionText(m_profession));
                // The tip's size is in bytes and takes in the terminator. Without a name the
                // earlier tip stays.
                if (name)
                    FrameSetTip(m_frameId, 0, UiTipProc, name, (StrLen(name) + 1) * (unsigned)sizeof(wchar_t));
                // The image is chosen while rendering, so a new profession shows only after a
                // redraw.
                FrameInvalidateContent(m_frameId);
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    uint32_t m_profession = PROFESSION_NONE;
    uint32_t m_image = 0xFFFFFFFF;
};

// CtlBtnProc gets each message first, and the class messages of T are tried only if it did not
// settle the matter. True means that the answer is already filled in.
template <class T>
bool ClassAndBtnBase (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (UiCtlBasePre<CtlBtnProc>(hdr, data, result, answer))
        return true;
    return UiCtlClassMsgPre<T>(hdr, data, result, answer);
}

} // namespace

// Gives the unpushed image. Ten professions and the shared entry for 0 and 11 make eleven pairs,
// which is the list's 22 images; a new profession needs both a table entry and a pair of images.
uint32_t VnProfessionImage (uint32_t profession) {
    static const uint32_t s_images[] = { 20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20 };
    ASSERT(profession < sizeof(s_images) / sizeof(s_images[0]) && "No valid case for switch variable 'm_profession'");
    return s_images[profession];
}

uint32_t VnRewardPointsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CRewardPoints>(hdr, data, result);
}

uint32_t VnProfessionButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CProfessionButton, ClassAndBtnBase<CProfessionButton>>(hdr, data, result);
}
