// The frame services whose behaviour the frame layer decides itself: the base
// procedure's content, the content adders, the state switches and the font set.
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mathutil.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"

namespace {

// Default colour of each content layer (ARGB).
const uint32_t s_layerColor[] = {
    0xFF000000, 0xFF202020, 0xFF808080, 0xFFFFFFFF, 0xFF808080,
    0xFF808080, 0xFFFFFFFF, 0xFFFFFFFF, 0x20000000, 0x20000000,
};
// FrameDefaultProc indexes this table by layer, so a new content layer needs a colour here before
// the file builds again.
static_assert(sizeof(s_layerColor) / sizeof(s_layerColor[0]) == FRAME_CONTENT_LAYERS, "a colour per layer");

const uint32_t SOLID_MATERIAL_FLAGS = 0x3E0;

// The negated comparisons make a reversed rectangle count as empty, and a NaN edge too, since any
// comparison with NaN is false.
bool IsEmpty (const FrameRectF & rect) {
    return !(rect.x1 > rect.x0) || !(rect.y1 > rect.y0);
}

// A nine-slice may run either way on each axis (x1 left of x0 mirrors it): only a zero
// extent draws nothing.
bool IsFlat (const FrameRectF & rect) {
    // The absolute extent lets a mirrored panel through: x0 = 50 with x1 = 10 has an extent of 40
    // and is drawn.
    return !(std::fabs(rect.x1 - rect.x0) > 0) || !(std::fabs(rect.y1 - rect.y0) > 0);
}

// The layer takes the model; out gets a handle of its own.
void AddModel (Frame * frame, unsigned layer, HGrModel model, HGrModel * out) {
    FrameContentAppendModels(frame, layer, 1, &model, true);
    if (out)
        *out = (HGrModel)HandleDuplicate((HHandle)model);
}

// Common entry check of the content adders: it resolves the id and asserts the layer before a
// material or model is built, so a bad call stops before it has created anything.
Frame * ContentFrame (FrameId frameId, unsigned layer) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(layer < FRAME_CONTENT_LAYERS);
    return frame;
}

void AddSolid (Frame * frame, const FrameRectF & rect, uint32_t color, unsigned layer, HGrModel * out) {
    // The material handle made here belongs to this function and is given up once the quad has
    // been built from it. The texture corners 0,0 to 1,1 span the whole texture.
    HGrMaterial material = GrBuildSolidMaterialEx(color, SOLID_MATERIAL_FLAGS, 0);
    AddModel(frame, layer, FrameModelCreateQuad(rect, { 0, 0 }, { 1, 1 }, material), out);
    GrMaterialDestroy(material);
}

// Art of 256 x 128 or 128 x 128 passes; 128 x 256 fails the last check and 200 x 100 the
// power-of-two checks.
void AssertArtDims (const wchar_t artFilename[], Coord2u artDims) {
    ASSERT(artFilename);
    ASSERT(MathIsPow2(artDims.x));
    ASSERT(MathIsPow2(artDims.y));
    ASSERT(artDims.x >= artDims.y);
}

// Sets or clears state bits; true when anything changed.
bool SetState (Frame * frame, uint32_t bit, bool on) {
    // Both sides are negated so that they compare as plain truth values, even if Test answers with
    // a mask instead of 0 or 1.
    if (!frame->state.Test(bit) == !on)
        return false;
    // The bit is passed as a toggle, which gives the wanted state only because the test above has
    // established that it differs from on.
    FrameStateChange(frame, 0, 0, bit);
    return true;
}

} // namespace

uint32_t FrameDefaultProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId != FRAME_MSG_CONTENT)
        return FrameDefProc(hdr, data, result);
    const FrameMsgContent & add = *(const FrameMsgContent *)data;
    // Must precede the table lookup below, which has no other bounds check.
    ASSERT(add.layer < sizeof(s_layerColor) / sizeof(s_layerColor[0]));
    FrameRectF rect;
    FrameSnapRectToPixels(&rect, add.rect);
    // The message carries out as a GrModelHandle pointer, cast in FrameRequestContent; it is cast
    // back here. A null out is fine, as AddModel skips it.
    AddSolid(FrameFromId(hdr.frameId), rect, s_layerColor[add.layer], add.layer, (HGrModel *)add.out);
    return 0;
}

void FrameRequestContent (FrameId frameId, uint32_t selector, uint32_t value, const FrameRectF & rect,
    unsigned layer, HGrModel * out) {
    Frame * frame = FrameFromPublicId(frameId);
    // The rectangle goes out unsnapped and the layer unchecked; FrameDefaultProc does both when
    // the message gets down to it. A class that answers the message itself has to fill out, since
    // nothing is written to it here.
    FrameMsgContent msg = { selector, value, rect, layer, (GrModelHandle **)out };
    FrameMsgSend(frame, FRAME_MSG_CONTENT, &msg, nullptr);
}

void FrameContentAddImage (FrameId frameId, HFrameImageList imgList, uint32_t index, const FrameRectF & rect,
    unsigned layer, HGrModel * out) {
    Frame * frame = ContentFrame(frameId, layer);
    FramePointF dims, pos;
    HGrMaterial material = FrameImageListGetImage(imgList, index, &dims, &pos);
    ASSERT(material);
    FrameRectF snapped;
    FrameSnapRectToPixels(&snapped, rect);
    // The image list gives a position and a size, while the quad wants two corners: position 0.25
    // and size 0.5 give a far corner of 0.75.
    AddModel(frame, layer, FrameModelCreateQuad(snapped, pos, { pos.x + dims.x, pos.y + dims.y }, material), out);
    GrMaterialDestroy(material);
}

void FrameContentAddMaterial (FrameId frameId, const FrameRectF & rect, HGrMaterial material,
    const FramePointF & texPos, const FramePointF & texDims, unsigned layer, HGrModel * out) {
    Frame * frame = ContentFrame(frameId, layer);
    ASSERT(material);
    FrameRectF snapped;
    FrameSnapRectToPixels(&snapped, rect);
    // Unlike in FrameContentAddImage, the material is not destroyed afterwards: the handle stays
    // the caller's.
    AddModel(frame, layer,
        FrameModelCreateQuad(snapped, texPos, { texPos.x + texDims.x, texPos.y + texDims.y }, material), out);
}

void FrameContentAddArt (FrameId frameId, const FrameRectF & rect, const wchar_t artFilename[], Coord2u artDims,
    const Rect2u & region, uint32_t operation, uint32_t texFlags, unsigned layer, HGrModel * out) {
    Frame * frame = ContentFrame(frameId, layer);
    AssertArtDims(artFilename, artDims);
    FrameRectF snapped;
    FrameSnapRectToPixels(&snapped, rect);
    // Tested after snapping, because a thin rectangle can collapse when both of its edges land on
    // the same pixel boundary.
    if (IsEmpty(snapped)) {
        // Clearing out keeps the caller from taking a leftover value for a new model handle.
        if (out)
            *out = nullptr;
        return;
    }
    // The region comes as two corners and is passed on as origin and size: x0 = 64 and x1 = 96
    // become origin 64 and width 32.
    const HGrModel model = FrameModelCreateArt(snapped, artFilename, artDims, { region.x0, region.y0 },
        { region.x1 - region.x0, region.y1 - region.y0 }, operation, texFlags);
    AddModel(frame, layer, model, out);
}

void FrameContentAddArtRect (FrameId frameId, const FrameRectF & rect, const FrameRectF & borders,
    const wchar_t artFilename[], Coord2u artDims, uint32_t operation, uint32_t texFlags, unsigned layer,
    HGrModel * out) {
    Frame * frame = ContentFrame(frameId, layer);
    AssertArtDims(artFilename, artDims);
    FrameRectF snapped;
    FrameSnapRectToPixels(&snapped, rect);
    if (IsFlat(snapped)) {
        if (out)
            *out = nullptr;
        return;
    }
    // Borders is not a rectangle but four border sizes stored in its fields, handed over in the
    // order x0, y0, x1, y1.
    const float sides[4] = { borders.x0, borders.y0, borders.x1, borders.y1 };
    AddModel(frame, layer, FrameModelCreateNineSlice(snapped, sides, artFilename, artDims, operation, texFlags), out);
}

void FrameContentAddArtScaled (FrameId frameId, const FrameRectF & rect, const wchar_t artFilename[],
    Coord2u artDims, uint32_t operation, uint32_t texFlags, unsigned layer, HGrModel * out) {
    // The conversion to float comes before the division, so art 64 wide gets borders of 21.33
    // instead of a truncated 21.
    const float bx = (float)artDims.x / 3;
    const float by = (float)artDims.y / 3;
    FrameContentAddArtRect(frameId, rect, { bx, by, bx, by }, artFilename, artDims, operation, texFlags, layer, out);
}

void FrameContentAddColor (const FrameContentColor & add) {
    // The string literal is always true and merely adds a word to the assertion text.
    ASSERT(add.frameId && "frame");
    Frame * frame = ContentFrame(add.frameId, add.layer);
    FrameRectF snapped;
    FrameSnapRectToPixels(&snapped, add.rect);
    AddSolid(frame, snapped, add.color, add.layer, add.out);
}

void FrameContentAddRect (FrameId frameId, const FrameRectF & rect, uint32_t color, uint32_t pattern,
    unsigned layer, HGrModel * out) {
    Frame * frame = ContentFrame(frameId, layer);
    FrameRectF snapped;
    FrameSnapRectToPixels(&snapped, rect);
    AddModel(frame, layer, FrameModelCreateOutline(snapped, color, pattern), out);
}

void FrameReleaseModels () {
    FrameModelCacheClear();
}

//===========================================================================
// State switches
//===========================================================================
bool FrameEnable (FrameId frameId, bool enable) {
    Frame * frame = FrameFromPublicId(frameId);
    // Read before the change, as this is the answer. The bit stores the opposite of the argument,
    // hence the negations here and in the SetState call.
    const bool enabled = !frame->state.Test(FRAME_STATE_DISABLED);
    // The message follows the state change, so its handler already sees the new state, and a call
    // that changes nothing sends none. The value travels in the data pointer itself as 1 or 0, so
    // a handler must not dereference it.
    if (SetState(frame, FRAME_STATE_DISABLED, !enable))
        FrameMsgSend(frame, FRAME_MSG_ENABLED, (void *)(uintptr_t)(enable ? 1 : 0), nullptr);
    return enabled;
}

bool FrameShow (FrameId frameId, bool show) {
    Frame * frame = FrameFromPublicId(frameId);
    const bool shown = !frame->state.Test(FRAME_STATE_HIDDEN);
    // Same scheme as FrameEnable: hiding a shown frame sets the bit, sends 0 and returns true;
    // hiding it again sends nothing and returns false.
    if (SetState(frame, FRAME_STATE_HIDDEN, !show))
        FrameMsgSend(frame, FRAME_MSG_SHOWN, (void *)(uintptr_t)(show ? 1 : 0), nullptr);
    return shown;
}

void FrameSetCustomOpacity (FrameId frameId, bool on) {
    // The result of SetState is dropped: this switch and the two below neither report the old
    // state nor send a message of their own.
    SetState(FrameFromPublicId(frameId), FRAME_STATE_CUSTOM_OPACITY, on);
}

void FrameSuppressCustomDraw (FrameId frameId, bool on) {
    SetState(FrameFromPublicId(frameId), FRAME_STATE_NO_CUSTOM_DRAW, on);
}

void FrameSetHiddenMark (FrameId frameId, bool on) {
    SetState(FrameFromPublicId(frameId), FRAME_STATE_HIDDEN_MARKED, on);
}

void FrameSetFontSet (uint32_t fontSet, uint32_t flags) {
    // The order matters. FrameScreenReapply derives the units from the font scale, so the font set
    // must be selected first. It reapplies an unchanged pixel size, for which FrameSetScreenSize
    // broadcasts nothing, so the rectangles have to be reset explicitly, after the units are new.
    if (!(flags & FRAME_FONT_SET_KEEP)) {
        FrameFontSetFontSet(fontSet);
        FrameScreenReapply();
        FrameRectResetAll();
    }
    // Done with FRAME_FONT_SET_KEEP as well, and ahead of the broadcast.
    FrameNonclientRedecodeTitles();
    // The masked bit is reduced to 1 or 0: flags of 0x3 skip the selection above and send a flag
    // of 1. The fontSet sent is the argument, even when KEEP left the selection untouched.
    FrameMsgFontSet msg = { fontSet, (flags & FRAME_FONT_SET_FLAG) ? 1u : 0u };
    FrameMsgBroadcast(FRAME_MSG_FONT_SET, &msg, nullptr);
}

