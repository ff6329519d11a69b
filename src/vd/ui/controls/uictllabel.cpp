// The labelled edit and the animated selection (see uictlsmall.h).
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/controls/uictlinstance.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctllayout.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

namespace {

//===========================================================================
// Labelled edit
//===========================================================================
const uint32_t LABEL_EDIT_STYLES_ADDED = 0x300;
const uint32_t LABEL_DRAW_FLAGS       = 16;
const uint32_t LABEL_PLACE_FLAGS      = 0x94;
const uint32_t EDIT_PLACE_FLAGS       = 0x30;
// Both ends belong to the range. OnMsg tests it before its switch, so a message this control
// answers itself must have an id outside it, or it would go to the edit instead.
const uint32_t FORWARD_FIRST          = FRAME_MSG_EX;
const uint32_t FORWARD_LAST           = 81;
// Both ends count: notifications 6 to 11 of the edit are repeated to the parent under the same id,
// others stay here.
const uint32_t EDIT_NOTIFY_FIRST      = 6;
const uint32_t EDIT_NOTIFY_LAST       = 11;

// A frame with two children, the edit and its label. Callers talk to it as if it were the edit: a
// range of messages goes down to the edit, a range of the edit's notifications goes up to the
// parent, and this object adds just the placing, the measuring and two messages about the label.
struct LabelEdit : public UiCtlInstance {
    // In its slot: the children's notifications reach it at once.
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    // The children are looked up by code at each use instead of being kept, so no stale id can
    // remain here; callers test the result for 0.
    FrameId Edit () const  { return FrameGetChild(m_frameId, UI_CTLLABEL_CHILD_EDIT); }
    FrameId Label () const { return FrameGetChild(m_frameId, UI_CTLLABEL_CHILD_LABEL); }
    FrameSizeF LabelSize () const;
    void Layout (float width, float height);

    Ui::CLayout layout;
};

void LabelEdit::OnCreate (void * data) {
    layout.SetFrame(m_frameId);
    // data is the address of the create param, hence the double indirection. The param itself may
    // be null: the edit then gets just the added styles and the label a null text.
    const UiCtlLabelEditParam * param = *(const UiCtlLabelEditParam * const *)data;
    const uint32_t styles = param ? param->editStyles : 0;
    FrameCreate(m_frameId, styles | LABEL_EDIT_STYLES_ADDED, UI_CTLLABEL_CHILD_EDIT, UiCtlEditBoxProc, nullptr, nullptr);
    const wchar_t * text = param ? param->codedLabel : nullptr;
    const FrameId label = FrameCreate(m_frameId, 0, UI_CTLLABEL_CHILD_LABEL, CtlTextMlProc, &text, nullptr);
    FrameSendMsg(label, CTL_TEXTML_MSG_DRAW_FLAGS, (void *)(uintptr_t)LABEL_DRAW_FLAGS, nullptr);
    // The label never takes the mouse: a click beside the field is the field's.
    FrameSetMouseFlags(label, 0, FRAME_MOUSE_ALL);
}

// The size is zero when the label does not exist, so callers can use it without a test.
FrameSizeF LabelEdit::LabelSize () const {
    FrameSizeF size = { 0, 0 };
    if (const FrameId label = Label())
        FrameMeasure(label, &size, { 0, 0 });
    return size;
}

// Places both children or neither. The edit is measured at the full width first because its height
// decides where the label goes.
void LabelEdit::Layout (float width, float height) {
    const FrameId edit = Edit(), label = Label();
    if (!edit || !label)
        return;
    FrameSizeF editSize = { 0, 0 };
    FrameMeasure(edit, &editSize, { width, 0 });
    // Half the difference in height centres the label: an edit 24 high and a label 16 high give y0
    // = 4. A label taller than the edit gives a negative y0 and sticks out equally above and
    // below.
    const FrameSizeF labelSize = LabelSize();
    // The label centred on the field, then the field after it.
    FrameRectF margins = { 0, 0.5f * (editSize.h - labelSize.h), width, height };
    FrameSetMargins(label, LABEL_PLACE_FLAGS, &margins, nullptr);
    // Just y0 and y1 are set anew. x0 keeps what the label's placement left in the rectangle and
    // then gains half a text line as the gap, 8 for a text height of 16, so the two
    // FrameSetMargins calls cannot change places.
    margins.y0 = 0;
    margins.y1 = height;
    margins.x0 += 0.5f * FrameGetTextHeight(m_frameId);
    FrameSetMargins(edit, EDIT_PLACE_FLAGS, &margins, nullptr);
}

// Three kinds of message pass here. Those in the forward range go to the edit, the ones that
// return are answered in full, and the ones that break are acted on and then still reach the bound
// handler and FrameDefProc.
uint32_t LabelEdit::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId >= FORWARD_FIRST && hdr.msgId <= FORWARD_LAST) {
        const FrameId edit = Edit();
        // The edit's answer becomes this frame's answer. Neither the bound handlers nor this
        // frame's FrameDefProc see the message, and without an edit it is answered with 0.
        return edit ? FrameSendMsg(edit, hdr.msgId, data, result) : 0;
    }
    switch (hdr.msgId) {
        case FRAME_MSG_ENABLED:
            // data is used as a flag: null disables the edit, anything else enables it.
            if (const FrameId edit = Edit())
                FrameEnable(edit, data != nullptr);
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode == UI_CTLLABEL_CHILD_EDIT && notify.notifyId >= EDIT_NOTIFY_FIRST
                && notify.notifyId <= EDIT_NOTIFY_LAST) {
                FrameNotifyParent(m_frameId, notify.notifyId, notify.value1, notify.value2);
                // The parent may destroy this frame while it handles the notification, and the
                // object goes with it. The test therefore reads hdr.frameId and not m_frameId, and
                // the return keeps the code from calling OnMsg on a dead object.
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & msg = *(const FrameMsgLayout *)data;
            Layout(msg.width, msg.height);
            break;
        }
        case FRAME_MSG_MEASURE: {
            // The default procedure runs first, so that the size written below is the one that
            // stays. For the same reason the case returns instead of breaking: the way through
            // UiCtlInstance::OnMsg would run FrameDefProc a second time, after the answer.
            const uint32_t answer = FrameDefProc(hdr, data, result);
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            FrameSizeF editSize = { 0, 0 };
            if (const FrameId edit = Edit())
                FrameMeasure(edit, &editSize, { measure.width, 0 });
            // The width offered is taken whole and the height is that of the taller child: an edit
            // of 24 and a label of 16 give 24.
            const FrameSizeF labelSize = LabelSize();
            *measure.answer = { measure.width, editSize.h > labelSize.h ? editSize.h : labelSize.h };
            return answer;
        }
        case UI_CTLLABEL_MSG_LABEL_SIZE:
            ASSERT(result);
            *(FrameSizeF *)result = LabelSize();
            return 0;
        // data is handed to the label unread, so it must have the form CTL_TEXTML_MSG_TEXT_COLOR
        // takes.
        case UI_CTLLABEL_MSG_LABEL_COLOR:
            if (const FrameId label = Label())
                FrameSendMsg(label, CTL_TEXTML_MSG_TEXT_COLOR, data, nullptr);
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

//===========================================================================
// Animated selection
//===========================================================================
const uint32_t FILE_SELECTION         = 164397;
const uint32_t SEL_TEXTURE_FLAGS      = 32;
const uint32_t SEL_BLEND              = 1;
// The stage of the second ring follows the texture transform that runs the band.
const uint32_t SEL_STAGE_FLAGS        = 0x31A;
const uint32_t SEL_STAGE_MOVING       = GR_TEXFLAG_TRANSFORM;
const uint32_t SEL_MATERIAL_FLAGS     = 0x1E0;
const uint32_t SEL_SORT_ORDER         = 15;
// Speeds are in turns of the texture per unit of elapsed time: at 0.5 the band is back at its
// start after 2 units, at 0.2 after 5.
const float    SEL_SPEED_SMALL        = 0.2f;
const float    SEL_SPEED              = 0.5f;
// Bands are a share of the side, not a fixed width, because the unit square is stretched to the
// frame: 4/77 is 4 wide in a frame of 77 and 8 in one of 154.
const float    SEL_BAND_SMALL         = 4.0f / 77;
const float    SEL_BAND               = 10.0f / 77;
// A bit number, not a mask: the render message is tested against 1 << 9, while
// FrameContentSetModels takes the number itself.
const unsigned SEL_LAYER              = 9;
const uint32_t SEL_TIMER              = 0;
const uint32_t SEL_MSG_PHASE          = FRAME_MSG_EX;   // result: float
// Four corners and the first one again: the seam needs two vertices at one place, one with u = 0
// and one with u = 1.
const unsigned SEL_RING_VERTICES      = 5;

// Passed to GrGeosetCreate as raw memory, so the order and size of the fields must match the
// position, diffuse and texcoord flags given there.
struct SelVertex {
    float    x, y, z;
    uint32_t color;
    float    u, v;
};

// A frame drawn as two rings on the same band, one still and one whose texture runs round. The
// timer moves the phase, SetTexture hands it to the model, and the render message fits the model
// to the frame's size.
class CSelection : public UiCtlInstance {
public:
    // The object owns the model handle. UiCtlInstanceProc runs this destructor after the destroy
    // message.
    ~CSelection () { HandleClose((HHandle)m_model); }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void SetTexture () const;

    // How far the texture has run round the ring, in turns; the timer keeps it below 1.
    float    m_phase = 0;
    float    m_speed = 0;
    HGrModel m_model = nullptr;
};

// A band between the unit square's edge and the square inset by band, its texture's v
// from outer to inner.
HGrGeoset SelectionRing (float band, float outerV, float innerV) {
    // Goes once round the square and ends where it began, so that u grows by 0.25 a side, from 0
    // to 1, without a jump back.
    static const float s_corners[SEL_RING_VERTICES][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 }, { 0, 1 } };
    SelVertex vertices[2 * SEL_RING_VERTICES];
    for (unsigned i = 0; i < SEL_RING_VERTICES; ++i) {
        const float x = s_corners[i][0], y = s_corners[i][1], u = 0.25f * (float)i;
        vertices[2 * i] = { x, y, 0, 0xFFFFFFFF, u, outerV };
        // The inner corner lies band in from each edge: with a band of 0.1, corner (1, 1) becomes
        // (0.9, 0.9) and (0, 1) becomes (0.1, 0.9). Even vertices are outer and odd ones inner,
        // which the indices below rely on.
        vertices[2 * i + 1] = { band + x * (1 - 2 * band), band + y * (1 - 2 * band), 0, 0xFFFFFFFF, u, innerV };
    }
    uint16_t indices[6 * (SEL_RING_VERTICES - 1)];
    // Each side uses its own pair of vertices and the next, so the loop stops one pair early. Side
    // 0 gives 0 1 2 and 2 1 3; side 3 starts at 6 and ends at 9, the last of the ten vertices.
    for (unsigned i = 0; i + 1 < SEL_RING_VERTICES; ++i) {
        const uint16_t o = (uint16_t)(2 * i);
        const uint16_t quad[6] = { o, (uint16_t)(o + 1), (uint16_t)(o + 2), (uint16_t)(o + 2), (uint16_t)(o + 1),
                                   (uint16_t)(o + 3) };
        for (unsigned k = 0; k < 6; ++k)
            indices[6 * i + k] = quad[k];
    }
    return GrGeosetCreate(ARRSIZE(vertices), GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, vertices,
        ARRSIZE(indices), indices, 0);
}

// Builds the model and releases every part it made on the way, so the caller gets one handle to
// close.
HGrModel SelectionModel (float band) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(FILE_SELECTION, path);
    HGrTexture texture = GrTextureCreateFromFile(path, SEL_TEXTURE_FLAGS);
    const uint32_t op = SEL_BLEND, stageFlags = SEL_STAGE_FLAGS, movingFlags = SEL_STAGE_FLAGS | SEL_STAGE_MOVING;
    // The second material takes its texture transform from index 0, the index SetTexture fills.
    // The two must change together.
    const int32_t transform = 0;
    HGrMaterial materials[2] = {
        GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, SEL_MATERIAL_FLAGS, SEL_SORT_ORDER),
        GrMaterialCreate(1, &texture, &op, &movingFlags, nullptr, &transform, SEL_MATERIAL_FLAGS, SEL_SORT_ORDER),
    };
    // The materials go on being used after this, so the local handle is needed just until both
    // exist.
    if (texture)
        GrTextureDestroy(texture);
    // Both rings cover the same band but show different halves of the texture: the still one v 0.5
    // to 1, the moving one v 0 to 0.5. Ring i is paired with material i, so the order of the two
    // arrays matters.
    HGrGeoset rings[2] = { SelectionRing(band, 0.5f, 1.0f), SelectionRing(band, 0.0f, 0.5f) };
    ASSERT(materials[0] && materials[1] && rings[0] && rings[1]);
    HGrModel model = GrModelCreate(2, rings, materials, nullptr, nullptr);
    ASSERT(model);
    for (unsigned i = 0; i < 2; ++i) {
        HandleClose((HHandle)rings[i]);
        GrMaterialDestroy(materials[i]);
    }
    return model;
}

// Shifts u by minus the phase. At 0.25, what was drawn at the first corner appears at the second,
// one side further on. Push and pop leave the transform stack as it was, and the model must take
// the transform before the pop.
void CSelection::SetTexture () const {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, { -m_phase, 0, 0 });
    GrModelSetTextureTransform(m_model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Create, timer and phase messages are answered here and go no further; a render message also goes
// on to FrameDefProc.
uint32_t CSelection::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const bool small = (hdr.styles & UI_CTLSEL_STYLE_SMALL) != 0;
            m_speed = small ? SEL_SPEED_SMALL : SEL_SPEED;
            m_model = SelectionModel(small ? SEL_BAND_SMALL : SEL_BAND);
            // The first timer is set here and each timer message sets the next, which keeps the
            // animation going.
            FrameTimerSet(m_frameId, SEL_TIMER, UI_CTLSEL_PERIOD_S);
            return 0;
        }
        case FRAME_MSG_TIMER:
            FrameTimerSet(m_frameId, SEL_TIMER, UI_CTLSEL_PERIOD_S);
            // Taking the remainder keeps the phase from growing, since a large float would lose
            // the small steps: 0.9 + 0.5 * 0.4 = 1.1 becomes 0.1.
            m_phase = std::fmod(m_phase + m_speed * ((const FrameMsgTimer *)data)->elapsed, 1.0f);
            SetTexture();
            FrameInvalidateContent(m_frameId);
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            // The render message names the wanted layers as bits. Without this one there is
            // nothing to add, and the message takes the default way.
            if (!(render.layers & (1u << SEL_LAYER)))
                break;
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            // The rings are built on a unit square; this scale stretches them to the frame's
            // present size. It is redone at each render of the layer, so a resized frame needs no
            // new model.
            GrTransformScaleVector(GR_TRANSFORM_WORLD, { render.width, render.height, 1 });
            GrModelSetTransform(m_model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            FrameContentSetModels(m_frameId, 1, &m_model, SEL_LAYER);
            break;
        }
        // A private message by which UiCtlAnimSelectionPhase reaches the object from outside;
        // result must point to a float.
        case SEL_MSG_PHASE:
            ASSERT(result);
            *(float *)result = m_phase;
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

//===========================================================================
// Labelled edit
//===========================================================================
uint32_t UiCtlLabelEditProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<LabelEdit>(hdr, data, result);
}

// Measures the label alone, not the edit beside it. The message id is answered by LabelEdit, so
// frameId should be a labelled edit.
FrameSizeF UiCtlGetPreferredSize (FrameId frameId) {
    FrameSizeF size = { 0, 0 };
    FrameSendMsg(frameId, UI_CTLLABEL_MSG_LABEL_SIZE, nullptr, &size);
    return size;
}

//===========================================================================
// Animated selection
//===========================================================================
float UiCtlAnimSelectionPhase (FrameId frameId) {
    // Stays 0 if nothing answers the message.
    float phase = 0;
    FrameSendMsg(frameId, SEL_MSG_PHASE, nullptr, &phase);
    return phase;
}

uint32_t UiCtlAnimSelectionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSelection>(hdr, data, result);
}
