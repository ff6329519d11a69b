// The progress bars' fill sources (the textures of each skin, made once for every bar of
// a kind) and the fills, arrows and steps built from them (see uictlprogress.h).
#include "vd/ui/controls/uictlprogress.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vd/const/constcolor.h"
#include "vd/ui/controls/uictlprogresslocal.h"
#include "vd/ui/uiart.h"

using namespace IUiCtlProgress;

namespace {

//===========================================================================
// Class statics
//===========================================================================
struct CProgressStatics {
    // Each slot is filled by its Register function and emptied by the matching Shutdown function;
    // the getters at the end hand out references into these arrays, not copies.
    static FillSource      sm_actionFillSources[UI_CTL_PROGRESS_ACTION_SKINS];
    static FillSource      sm_statFillSources[FILL_SOURCE_INDICES];
    static FillSource      sm_fillBaseFillSource;
    static FillSource      sm_fillMarkerFillSource;
    static HFrameImageList sm_rateArrowImageList;
    // Counts only the users of the arrow list, which the colour and stat bars share; the fill
    // sources are not counted and belong to one kind of bar each.
    static unsigned        sm_referenceCount;
};
FillSource      CProgressStatics::sm_actionFillSources[UI_CTL_PROGRESS_ACTION_SKINS];
FillSource      CProgressStatics::sm_statFillSources[FILL_SOURCE_INDICES];
FillSource      CProgressStatics::sm_fillBaseFillSource;
FillSource      CProgressStatics::sm_fillMarkerFillSource;
HFrameImageList CProgressStatics::sm_rateArrowImageList;
unsigned        CProgressStatics::sm_referenceCount;
typedef CProgressStatics S;

// The zero initialisation leaves the material null and the texture bounds at 0, so SetSource has
// to set them afterwards.
FillSource MakeSource (uint32_t width, uint32_t height, uint32_t edgeStart, uint32_t edgeEnd) {
    FillSource source = {};
    source.width = width;
    source.height = height;
    source.edgeStart = edgeStart;
    source.edgeEnd = edgeEnd;
    return source;
}

// A fill source over the whole of its texture: a one-layer material of its own, as the
// colour bar's. (Pages of a shared image list drew nothing on the device: the blits of a
// file still loading never reached them.)
void SetSource (FillSource * ptr, HGrTexture texture, Coord2u dims, uint32_t edgeStart, uint32_t edgeEnd) {
    // The next statement overwrites the whole struct, so a material still held here would be lost
    // without being destroyed.
    ASSERT(!ptr->material && "!fillSource->material");
    *ptr = MakeSource(dims.x, dims.y, edgeStart, edgeEnd);
    const uint32_t op = ART_OP;
    const uint32_t texFlags = FILL_TEX_FLAGS;
    ptr->material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, SOLID_MATERIAL_FLAGS, 0);
    ASSERT(ptr->material && "ptr->material");
    ptr->texMin[0] = ptr->texMin[1] = 0;
    ptr->texMax[0] = ptr->texMax[1] = 1;
}

// The texture handle lives only for this call: SetSource builds the material from it, and the
// handle is destroyed once the material exists.
void SetFileSource (FillSource * ptr, uint32_t fileId, Coord2u dims, uint32_t edgeStart, uint32_t edgeEnd) {
    wchar_t path[FILE_ID_MAX_PATH];
    ArtPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, ACTION_TEXTURE_FLAGS);
    SetSource(ptr, texture, dims, edgeStart, edgeEnd);
    GrTextureDestroy(texture);
}

// Clearing the handle lets the slot be registered again, since SetSource asserts that it is null.
// The sizes and edges keep their old values.
void CloseSources (unsigned count, FillSource sources[]) {
    for (unsigned i = 0; i < count; ++i) {
        GrMaterialDestroy(sources[i].material);
        sources[i].material = nullptr;
    }
}

void RegisterActionSources () {
    for (unsigned skin = 0; skin < UI_CTL_PROGRESS_ACTION_SKINS; ++skin)
        SetFileSource(&S::sm_actionFillSources[skin], ACTION_FILES[skin], ACTION_DIMS, ACTION_EDGE_START, ACTION_EDGE_END);
}

// Fills the table in two runs: one source per file in STAT_FILES, then one per team colour, all
// made from a single texture. UiCtlProgressStatFillSource relies on this order when it turns a
// skin and colour into an index.
void RegisterStatSources () {
    for (unsigned index = 0; index < FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST; ++index)
        SetFileSource(&S::sm_statFillSources[index], STAT_FILES[index], STAT_DIMS, STAT_EDGE_START, STAT_EDGE_END);
    wchar_t teamPath[FILE_ID_MAX_PATH];
    ArtPath(STAT_TEAM_FILE, teamPath);
    HGrTexture team = GrTextureCreateFromFile(teamPath, STAT_TEAM_TEXTURE_FLAGS);
    for (uint32_t colorId = 0; colorId < COLOR_IDS; ++colorId) {
        // Colour id 0 has no shift of its own: it is tinted as the last team colour.
        float shift[5];
        ConstColorGetTeamColorShift(colorId ? colorId : COLOR_IDS - 1, shift);
        // The colour shift is applied to the texture in place, so each colour starts from a fresh
        // duplicate; adjusting the loaded texture itself would pile one shift on another.
        HGrTexture tinted = GrTextureDuplicate(team);
        GrTextureAdjustColor(tinted, shift[0], shift[1], shift[2], shift[3], shift[4]);
        SetSource(&S::sm_statFillSources[FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + colorId], tinted, STAT_DIMS,
            STAT_EDGE_START, STAT_EDGE_END);
        GrTextureDestroy(tinted);
    }
    GrTextureDestroy(team);
}

void RegisterColorSource (FillSource * source, uint32_t fileId) {
    SetFileSource(source, fileId, STAT_DIMS, COLOR_EDGE_START, COLOR_EDGE_END);
}

// The first taker creates the list and later ones only raise the count, so the colour and stat
// bars can register in either order. Each call needs one ReleaseArrowList.
void TakeArrowList () {
    if (!S::sm_referenceCount) {
        ASSERT(!S::sm_rateArrowImageList && "!sm_rateArrowImageList");
        S::sm_rateArrowImageList = UiArtCreateImageList({ ARROW_FILE, ARROW_LIST_FORMAT, ART_OP, ARROW_LIST_ARG,
            ARROW_IMAGE_DIMS, ARROW_ART_DIMS, ARROW_IMAGES });
    }
    ++S::sm_referenceCount;
}

void ReleaseArrowList () {
    ASSERT(S::sm_referenceCount && "sm_referenceCount");
    // Only the last release goes on to destroy the list; clearing the handle then satisfies the
    // assertion in TakeArrowList if the art is registered again.
    if (--S::sm_referenceCount)
        return;
    FrameImageListDestroy(S::sm_rateArrowImageList);
    S::sm_rateArrowImageList = nullptr;
}

// A fill model on the frame models' drawing layer, with an identity world transform.
HGrModel FinishFillModel (HGrModel model) {
    GrModelSetLayer(model, FILL_MODEL_LAYER);
    // The identity must be on the world stack while the model's transform is set; the pop then
    // gives the caller back its own transform.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

// A zero maximum counts as an empty bar. The result is not clamped, so 150 of 100 gives 1.5 and
// callers must keep current within maximum. The division is done in double because a float can't
// hold every 32-bit integer exactly.
float Fraction (uint32_t current, uint32_t maximum) {
    return maximum ? (float)((double)current / (double)maximum) : 0.0f;
}

} // namespace

//===========================================================================
// Shared art
//===========================================================================
void IUiCtlProgress::ArtPath (uint32_t fileId, wchar_t path[FILE_ID_MAX_PATH]) {
    FileIdToPath(fileId, path);
}

void IUiCtlProgress::RegisterActionArt () {
    RegisterActionSources();
}

void IUiCtlProgress::ShutdownActionArt () {
    CloseSources(UI_CTL_PROGRESS_ACTION_SKINS, S::sm_actionFillSources);
}

// Both slots must be empty, so a second registration needs ShutdownColorArt first. That call also
// returns the reference on the arrow list taken here.
void IUiCtlProgress::RegisterColorArt () {
    ASSERT(!S::sm_fillBaseFillSource.material && "!sm_fillBaseFillSource.material");
    ASSERT(!S::sm_fillMarkerFillSource.material && "!sm_fillMarkerFillSource.material");
    RegisterColorSource(&S::sm_fillBaseFillSource, COLOR_FILL_FILE);
    RegisterColorSource(&S::sm_fillMarkerFillSource, COLOR_MARKER_FILE);
    TakeArrowList();
}

void IUiCtlProgress::ShutdownColorArt () {
    CloseSources(1, &S::sm_fillBaseFillSource);
    CloseSources(1, &S::sm_fillMarkerFillSource);
    ReleaseArrowList();
}

void IUiCtlProgress::RegisterStatArt () {
    RegisterStatSources();
    TakeArrowList();
}

void IUiCtlProgress::ShutdownStatArt () {
    CloseSources(FILL_SOURCE_INDICES, S::sm_statFillSources);
    ReleaseArrowList();
}

//===========================================================================
// Shared fill construction
//===========================================================================
float UiCtlProgressEase (float t, float d) {
    // A zero or negative duration counts as finished, which also keeps the division below from
    // dividing by zero.
    if (d <= 0)
        return 1;
    // t is the time left, so c is the share already elapsed: t = d gives 0 and t = 0 gives 1. With
    // d = 0.5 and t = 0.125, c is 0.75 and the eased result 0.84375. Keep t within 0..d, because
    // outside that range the cubic turns back.
    const float c = 1 - t / d;
    return std::min(1.0f, std::max(0.0f, 3 * c * c - 2 * c * c * c));
}

// Here too t is the time left, counting down from COLOR_EASE_SECONDS: the full time returns the
// old colour and 0 the new one, both exact and without any rounding.
uint32_t UiCtlProgressBlendColor (float t, uint32_t from, uint32_t to) {
    if (t == 0)
        return to;
    if (t == COLOR_EASE_SECONDS)
        return from;
    const float k = UiCtlProgressEase(t, COLOR_EASE_SECONDS);
    uint32_t color = 0;
    // The four bytes are blended separately so that nothing carries from one channel into the
    // next. Halfway, at t = 0.25, a channel going from 0x00 to 0xFF reaches 127.5 and is floored
    // to 0x7F.
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const float a = (float)((from >> shift) & 0xFF);
        const float b = (float)((to >> shift) & 0xFF);
        color |= ((uint32_t)std::floor(a + k * (b - a)) & 0xFF) << shift;
    }
    return color;
}

// Lays the texture along x so that its edge band, edgeStart to edgeEnd, sits at the fill point,
// and cuts off what hangs outside the rectangle. For a 256 wide source with edges 180 and 186 in a
// bar from 0 to 300 at one half, the band covers 147..153 and the image -33..223. The part left of
// 0 is cut, and 223..300 is filled by stretching the last column.
void UiCtlProgressBuildFillGeometry (const FrameRectF & rect, const FillSource & source, uint32_t current,
                                     uint32_t maximum, UiCtlProgressFillGeometry * out) {
    ASSERT(out && source.width);
    const float f = Fraction(current, maximum);
    const float W = (float)source.width;
    // The subtraction is signed because edgeEnd may lie below edgeStart, as in the colour and stat
    // sources, where the gap is -1.
    const int32_t gap = (int32_t)source.edgeEnd - (int32_t)source.edgeStart;
    const float g = (float)gap;
    // Taking the gap off the travel keeps the band inside the bar at both ends: with a gap of 6 it
    // starts at x0 when empty and ends at x1 when full. Rounding puts it on whole units.
    const float e = std::round(rect.x0 + (rect.x1 - rect.x0 - g) * f);
    // With a negative gap the two ends trade places, so that a never exceeds b.
    const float a = gap < 0 ? e + g : e;
    const float b = gap < 0 ? e : e + g;
    const float L = a - (float)source.edgeStart;
    const float R = b + (W - (float)source.edgeEnd);
    const float left = std::max(rect.x0, L);
    const float right = std::min(rect.x1, R);
    const float uMin = source.texMin[0], vMin = source.texMin[1];
    const float uMax = source.texMax[0], vMax = source.texMax[1];
    // Clipping moves the texture coordinate by the same share as the position, so the image is cut
    // rather than squeezed. With 33 of 256 units cut on the left, uLeft is uMin plus 33/256 of the
    // range.
    const float uLeft = uMin + (uMax - uMin) * (left - L) / W;
    const float uRight = uMax - (uMax - uMin) * (R - right) / W;

    // Four columns of two vertices, the y1 vertex first. Where the image starts right of x0,
    // columns 0 and 1 have the same u, so the quad between them repeats the texture's first
    // column; columns 2 and 3 do the same at the right end.
    const UiCtlProgressVertex all[UI_CTL_PROGRESS_FILL_VERTICES] = {
        { rect.x0, rect.y1, 0, uMin, vMin },   { rect.x0, rect.y0, 0, uMin, vMax },
        { left, rect.y1, 0, uLeft, vMin },     { left, rect.y0, 0, uLeft, vMax },
        { right, rect.y1, 0, uRight, vMin },   { right, rect.y0, 0, uRight, vMax },
        { rect.x1, rect.y1, 0, uMax, vMin },   { rect.x1, rect.y0, 0, uMax, vMax },
    };
    // Pairs of vertices kept: the stretched first column only when the image starts
    // right of x0, the stretched last column only when it ends left of x1.
    const bool first = L > rect.x0;
    const bool last = R < rect.x1;
    unsigned pairs[4];
    unsigned pairCount = 0;
    if (first)
        pairs[pairCount++] = 0;
    pairs[pairCount++] = 1;
    pairs[pairCount++] = 2;
    if (last)
        pairs[pairCount++] = 3;
    out->vertexCount = 0;
    out->indexCount = 0;
    for (unsigned p = 0; p < pairCount; ++p) {
        out->vertices[out->vertexCount++] = all[pairs[p] * 2];
        out->vertices[out->vertexCount++] = all[pairs[p] * 2 + 1];
    }
    // Neighbouring pairs form one quad each, so three pairs give 6 vertices, 2 quads and 12
    // indices. Both triangles, 0-2-1 and 2-3-1 in the first quad, wind the same way.
    for (unsigned q = 0; q + 1 < pairCount; ++q) {
        const uint16_t base = (uint16_t)(q * 2);
        const uint16_t quad[6] = { base, (uint16_t)(base + 2), (uint16_t)(base + 1), (uint16_t)(base + 2),
                                   (uint16_t)(base + 3), (uint16_t)(base + 1) };
        for (uint16_t index : quad)
            out->indices[out->indexCount++] = index;
    }
}

HGrModel UiCtlProgressBuildFill (const FrameRectF & rect, const FillSource & source, uint32_t current,
                                 uint32_t maximum) {
    UiCtlProgressFillGeometry geometry;
    UiCtlProgressBuildFillGeometry(rect, source, current, maximum, &geometry);
    HGrGeoset geoset = GrGeosetCreate(geometry.vertexCount, FILL_FVF, geometry.vertices, geometry.indexCount,
        geometry.indices, 0);
    ASSERT(geoset);
    HGrMaterial material = source.material;
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT(model);
    // Only the geoset was made here and is closed. The material belongs to the shared source and
    // must outlive this call, as every bar of the kind draws with it.
    HandleClose((HHandle)geoset);
    return FinishFillModel(model);
}

HGrModel UiCtlProgressBuildPlainFill (const FrameRectF & rect, uint32_t current, uint32_t maximum) {
    return UiCtlProgressBuildSolidFill(rect, current, maximum, PLAIN_FILLED, PLAIN_EMPTY, false);
}

// Splits the rectangle at the fill point into the filled part, parts[0], and the rest, parts[1],
// which share that border. A bar from 0 to 200 at 30 of 120 splits at 50. The split is not
// rounded, and an empty or full bar leaves one part with no extent.
void UiCtlProgressSolidFillRects (const FrameRectF & rect, uint32_t current, uint32_t maximum, bool upward,
                                  FrameRectF parts[2]) {
    const float f = Fraction(current, maximum);
    parts[0] = parts[1] = rect;
    if (upward)
        parts[0].y1 = parts[1].y0 = rect.y0 + (rect.y1 - rect.y0) * f;
    else
        parts[0].x1 = parts[1].x0 = rect.x0 + (rect.x1 - rect.x0) * f;
}

HGrModel UiCtlProgressBuildSolidFill (const FrameRectF & rect, uint32_t current, uint32_t maximum, uint32_t filled,
                                      uint32_t empty, bool upward) {
    FrameRectF parts[2];
    UiCtlProgressSolidFillRects(rect, current, maximum, upward, parts);
    HGrGeoset geosets[2];
    HGrMaterial materials[2];
    const uint32_t colors[2] = { filled, empty };
    for (unsigned i = 0; i < 2; ++i) {
        geosets[i] = GrBuildRect(parts[i].x0, parts[i].y0, parts[i].x1, parts[i].y1, 0, GR_BUILD_LAYOUT_UNIT);
        materials[i] = GrBuildSolidMaterialEx(colors[i], SOLID_MATERIAL_FLAGS, 0);
        ASSERT(geosets[i] && materials[i]);
    }
    HGrModel model = GrModelCreate(2, geosets, materials, nullptr, nullptr);
    ASSERT(model);
    // Unlike in UiCtlProgressBuildFill, the materials are made for this call too, so both they and
    // the geosets are released once the model exists.
    for (unsigned i = 0; i < 2; ++i) {
        HandleClose((HHandle)geosets[i]);
        GrMaterialDestroy(materials[i]);
    }
    return FinishFillModel(model);
}

// Places arrows in a row outward from the centred text, to the right for a positive count and to
// the left for a negative one. In a bar from 0 to 200 with arrows 10 wide and text 40 wide, a
// count of 2 gives 130..140 and 140..150, and -2 gives 60..70 and 50..60.
unsigned UiCtlProgressArrowRects (const FrameRectF & boundingRect, int32_t arrows, float arrowHeight, float textWidth,
                                  float ratio, unsigned maxRects, FrameRectF rects[]) {
    ASSERT(boundingRect.x1 >= boundingRect.x0 && boundingRect.y1 >= boundingRect.y0
        && "MathRectIsValid(boundingRect)");
    ASSERT(0 != arrows && "0 != arrows");
    ASSERT(arrowHeight > 0.0f && "arrowHeight > 0.0f");
    ASSERT(textWidth >= 0.0f && "textWidth >= 0.0f");
    // Widening before the negation keeps the smallest int32_t from overflowing.
    const unsigned n = (unsigned)(arrows < 0 ? -(int64_t)arrows : arrows);
    const float h = arrowHeight * ratio;
    const float cx = (boundingRect.x0 + boundingRect.x1) / 2;
    const float cy = (boundingRect.y0 + boundingRect.y1) / 2;
    // Distance from the centre to the nearest arrow: half the text plus one arrow width, or one
    // and a half arrow widths when there is no text.
    const float s = textWidth > 0 ? (textWidth + 2 * h) / 2 : 3 * h / 2;
    const float y0 = cy - arrowHeight / 2;
    const float y1 = y0 + arrowHeight;
    unsigned count = 0;
    for (unsigned i = 0; i < n && count < maxRects; ++i) {
        FrameRectF rect;
        if (arrows < 0) {
            const float right = std::max(boundingRect.x0 + h * (float)(n + 1), cx - s) - h * (float)i;
            rect = { right - h, y0, right, y1 };
        }
        else {
            // The row starts beside the text unless that would leave less than one arrow width
            // free at the bar's end; then it is moved back towards the text.
            const float left = std::min(boundingRect.x1 - h * (float)(n + 1), cx + s) + h * (float)i;
            rect = { left, y0, left + h, y1 };
        }
        // Stops at the first arrow that sticks out of the bar. A row too long for the bar can fail
        // at once: with arrows 10 wide, 20 of them in a bar from 0 to 200 would start at -10, so
        // the result is 0.
        if (rect.x0 < boundingRect.x0 || rect.x1 > boundingRect.x1)
            break;
        rects[count++] = rect;
    }
    return count;
}

// The arrow list must exist, so the colour or stat art has to be registered first. If models is
// given, the model of each arrow is appended to it.
void UiCtlProgressDrawArrows (FrameId frameId, unsigned contentLayer, const FrameRectF & boundingRect, int32_t arrows,
                              float arrowHeight, float textWidth, TArray<HGrModel> * models) {
    ASSERT(frameId && "frameId");
    ASSERT(contentLayer < CONTENT_LAYERS && "contentLayer < FRAME_CONTENT_LAYERS");
    ASSERT(S::sm_rateArrowImageList);
    const FrameSizeF dims = FrameImageListGetDims(S::sm_rateArrowImageList);
    // The count is the caller's (a server's rate): no more rectangles than fit the bar.
    const unsigned n = (unsigned)(arrows < 0 ? -(int64_t)arrows : arrows);
    const double h = arrowHeight > 0 ? (double)arrowHeight * dims.w / dims.h : 0;
    // One more than the number of arrow widths in the bar, so a huge count can't size the array: a
    // bar of 200 with arrows 10 wide allows at most 21. At least one rectangle is reserved.
    const double fit = h > 0 ? (boundingRect.x1 - boundingRect.x0) / h + 1 : 1;
    TArray<FrameRectF> rects(16);
    rects.SetCount(std::max(1u, (unsigned)std::min((double)n, std::max(1.0, fit))));
    const unsigned count = UiCtlProgressArrowRects(boundingRect, arrows, arrowHeight, textWidth, dims.w / dims.h,
        rects.Count(), rects.Ptr());
    const uint32_t image = arrows < 0 ? ARROW_LEFT : ARROW_RIGHT;
    for (unsigned i = 0; i < count; ++i) {
        HGrModel model = nullptr;
        FrameContentAddImage(frameId, S::sm_rateArrowImageList, image, rects[i], contentLayer,
            models ? &model : nullptr);
        if (models && model)
            models->Add(model);
    }
}

// Moves brightness towards target as a critically damped spring, carrying the velocity from call
// to call, so the caller must keep both values between steps. With easeTime 0.5, dt 0.25,
// brightness 1, target 0 and no velocity, x is 1, k 0.375, the new brightness 0.75 and the
// velocity -1.5.
void UiCtlProgressThinStep (float * brightness, float * velocity, float target, float easeTime, float dt) {
    ASSERT(brightness && velocity && easeTime > 0);
    const float omega = 2 / easeTime;
    const float x = omega * dt;
    // Approximates exp(-x) by a polynomial in the denominator, so k stays between 0 and 1 and a
    // long frame does not make the step blow up.
    const float k = 1 / (1 + x + 0.5f * x * x + 0.16666667f * x * x * x);
    const float d = *brightness - target;
    // Worked out from the old brightness and velocity before either is written, because both
    // updates below need it.
    const float m = (*velocity + omega * d) * dt;
    *brightness = target + (d + m) * k;
    *velocity = (*velocity - omega * m) * k;
}

// Works in screen pixels of p units, with a border one pixel wide around the foreground. A frame
// with no width or height returns false and leaves both rectangles unwritten.
bool UiCtlProgressThinLayout (float w, float h, float p, uint32_t current, uint32_t maximum,
                              FrameRectF * background, FrameRectF * foreground) {
    ASSERT(background && foreground && p > 0);
    if (w == 0 || h == 0)
        return false;
    const float W = std::round(w / p) * p;
    const float H = std::round(h / p) * p;
    // The fill is a whole number of pixels within the border: width 100 with p = 1 at one half
    // gives 49, so the foreground runs from 1 to 50. The minimum keeps an empty bar's foreground
    // from having zero width.
    const float n = std::max(THIN_MIN_FILL, std::round((W - 2 * p) / p * Fraction(current, maximum)));
    *background = { 0, 0, W, H };
    *foreground = { p, p, p + n * p, H - p };
    return true;
}

// A colorId of COLOR_IDS means no team colour, and the skin alone picks the source. With a real
// colour id only skin 5 has a source.
unsigned UiCtlProgressStatFillSource (uint32_t skin, uint32_t colorId) {
    ASSERT(skin <= UI_CTL_PROGRESS_STAT_SKINS && colorId <= COLOR_IDS);
    if (colorId == COLOR_IDS) {
        // Source 7 is the marker: skin 7 takes source 8, skin 8 source 9.
        static const unsigned s_bySkin[UI_CTL_PROGRESS_STAT_SKINS + 1] = { 0, 1, 2, 3, 4, 5, 6, 8, 9,
                                                                           FILL_SOURCE_INDEX_NONE };
        return s_bySkin[skin];
    }
    if (skin != 5)
        return FILL_SOURCE_INDEX_NONE;
    ASSERT(colorId < (FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)
        && "m_teamColorId < (FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)");
    // Matches the order in which RegisterStatSources fills the table: the team sources follow the
    // ten file sources, so colour 3 is index 13.
    return FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + colorId;
}

// The reference points at the shared slot, whose material is null before registration and again
// after shutdown.
const FillSource & UiCtlProgressGetActionSource (unsigned skin) {
    ASSERT(skin < UI_CTL_PROGRESS_ACTION_SKINS);
    return S::sm_actionFillSources[skin];
}

const FillSource & UiCtlProgressGetStatSource (unsigned index) {
    ASSERT(index < FILL_SOURCE_INDICES);
    return S::sm_statFillSources[index];
}

// 0 selects the base fill and 1 the marker.
const FillSource & UiCtlProgressGetColorSource (unsigned which) {
    ASSERT(which < 2);
    return which ? S::sm_fillMarkerFillSource : S::sm_fillBaseFillSource;
}

// Null while no colour or stat art is registered. The call adds no reference, so the caller must
// not destroy the list.
HFrameImageList UiCtlProgressGetArrowList () {
    return S::sm_rateArrowImageList;
}

unsigned UiCtlProgressGetArrowListRefs () {
    return S::sm_referenceCount;
}
