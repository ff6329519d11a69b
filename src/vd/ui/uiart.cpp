// Art helpers and small frame procedures (see uiart.h).
#include "vd/ui/uiart.h"
#include <initializer_list>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

namespace {

// Art drawn with operation 7: texture flags of the scaled highlight, the panel and the
// banner.
const uint32_t ART_OP            = 7;
const uint32_t ART_FLAGS_PLAIN   = 0;
const uint32_t ART_FLAGS_BANNER  = 18;
const float    HIGHLIGHT_GROWTH  = 2;
const Coord2u  HIGHLIGHT_DIMS    = { 16, 16 };
// In the order x0, y0, x1, y1, as the panel hands them out for FRAME_MSG_INSETS.
const FrameRectF PANEL_MARGINS   = { 8, 14, 16, 10 };
const Coord2u  PANEL_DIMS        = { 128, 128 };
const Coord2u  BANNER_DIMS       = { 256, 64 };
const float    BANNER_HEIGHT     = 64;

// The bar: its height, cap width and the texture column where the middle is sampled.
const float    BAR_HEIGHT        = 128;
// Two whole caps need 768 units of width. UiArtBuildBar gives each cap half the width below that.
const float    BAR_CAP           = 384;
const float    BAR_CAP_U         = 0.75f;
const float    BAR_TEXELS_U      = 1024;
const float    BAR_TEXELS_V      = 256;
const uint32_t BAR_TEXTURE_FLAGS = 18;
const uint32_t BAR_MATERIAL_FLAGS = 992;
const uint32_t BAR_MODEL_LAYER   = 6;   // the frame models' own drawing layer

// Shared by the small button's image list and its measure answer, so the frame asks for exactly
// the size of one image.
const Coord2u  SMALL_IMAGE_DIMS  = { 32, 16 };

const Coord2u  MARKER_DIMS       = { 16, 16 };
const Coord2u  BULLET_DIMS       = { 16, 16 };
// The field marker and the bullet name the same archive file, but the marker is drawn with this
// operation and the bullet with ART_OP.
const uint32_t MARKER_OP         = 4;

const uint32_t CORNER_FVF        = GR_FVF_POSITION;

// The window buttons' six 21 x 21 images and the small button's three.
UiArtClassImageList s_windowButtons({ UI_FILE_WINDOW_BUTTONS, GR_FORMAT_DXT3, 7, 18, { 21, 21 }, { 128, 32 }, 6 });
// A 64 x 32 sheet cut into 32 x 16 cells has two cells in each of two rows. The first three are
// taken, and their indices 0 to 2 are the results of UiSmallButtonImage.
UiArtClassImageList s_smallButtons({ UI_FILE_SMALL_BUTTON, GR_FORMAT_DXT5, 7, 0, SMALL_IMAGE_DIMS, { 64, 32 }, 3 });

// Turns a file id into a path held in the object itself. Keep it in a named local for as long as
// the path pointer is in use.
struct ArtPath {
    explicit ArtPath (uint32_t fileId) { FileIdToPath(fileId, path); }
    wchar_t path[FILE_ID_MAX_PATH];
};

// The button answers through the result pointer. Starting from 0 makes a frame that leaves the
// message unanswered count as not pushed.
bool IsPushed (FrameId frameId) {
    uint32_t pushed = 0;
    FrameSendMsg(frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
    return pushed != 0;
}

} // namespace

//===========================================================================
// Highlight, panel and banner
//===========================================================================
bool UiArtDrawHighlight (FrameId frameId, const FrameRectF & rect, unsigned layer, bool selected, bool highlighted,
                         GrModelHandle ** out) {
    // Leaves before out is touched, so a caller has to check the result before it uses the model.
    if (!selected && !highlighted)
        return false;
    uint32_t fileId;
    if (selected)
        fileId = highlighted ? UI_FILE_HIGHLIGHT_BOTH : UI_FILE_HIGHLIGHT_SELECTED;
    else {
        ASSERT(highlighted);
        fileId = UI_FILE_HIGHLIGHT_HOVER;
    }
    // A rectangle from (10, 10) to (42, 42) becomes (8, 8) to (44, 44), so the art reaches outside
    // the item it surrounds.
    const FrameRectF grown = { rect.x0 - HIGHLIGHT_GROWTH, rect.y0 - HIGHLIGHT_GROWTH, rect.x1 + HIGHLIGHT_GROWTH,
                               rect.y1 + HIGHLIGHT_GROWTH };
    const ArtPath art(fileId);
    FrameContentAddArtScaled(frameId, grown, art.path, HIGHLIGHT_DIMS, ART_OP, ART_FLAGS_PLAIN, layer, out);
    return true;
}

// Insets and hit tests are answered here and go no further. A paint adds the art and then still
// goes on to FrameDefProc, as does every other message.
uint32_t UiArtPanelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = PANEL_MARGINS;
            return 0;
        // Writes 0 as the hit answer and returns at once, so the default handling cannot claim the
        // hit for the panel.
        case FRAME_MSG_HIT_FRAME:
            *((const FrameMsgHit *)data)->answer = 0;
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            // layers is a bit mask of what is being rebuilt, and bit 0 stands for layer 0. Without
            // the test the art would be added again on paints of other layers.
            if (render.layers & 1) {
                const ArtPath art(UI_FILE_PANEL);
                FrameContentAddArt(hdr.frameId, render.frame, art.path, PANEL_DIMS,
                    { 0, 0, PANEL_DIMS.x, PANEL_DIMS.y }, ART_OP, ART_FLAGS_PLAIN, 0, nullptr);
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiBulletProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1) {
            // With a height of 20 the middle is 10, and the square runs from y 2 to 18 and from x
            // -16 to 0. It lies wholly left of the frame's own area, so the text does not have to
            // make room for it.
            const float side = (float)BULLET_DIMS.x, middle = render.height / 2;
            const FrameRectF square = { -side, middle - side / 2, 0, middle + side / 2 };
            const ArtPath art(UI_FILE_BULLET);
            FrameContentAddArt(hdr.frameId, square, art.path, BULLET_DIMS, { 0, 0, BULLET_DIMS.x, BULLET_DIMS.y },
                ART_OP, ART_FLAGS_PLAIN, 0, nullptr);
        }
    }
    return FrameDefProc(hdr, data, result);
}

// Only the width stretches: the whole 256 x 64 image is mapped onto the given width at a fixed
// height of 64.
void UiArtDrawBanner (FrameId frameId, float width, unsigned layer) {
    const ArtPath art(UI_FILE_BANNER);
    FrameContentAddArt(frameId, { 0, 0, width, BANNER_HEIGHT }, art.path, BANNER_DIMS,
        { 0, 0, BANNER_DIMS.x, BANNER_DIMS.y }, ART_OP, ART_FLAGS_BANNER, layer, nullptr);
}

//===========================================================================
// The loading bar
//===========================================================================
void UiArtBuildBar (const FrameSizeF & size, float bottom, UiArtBarVertex vertices[UI_ART_BAR_VERTICES]) {
    const float w = size.w;
    float c = BAR_CAP;
    float e = BAR_CAP_U;
    // At a width of 600 each cap gets 300. The columns are then 0, 300, 300 and 600, and the
    // middle quad has no width.
    if (w - BAR_CAP < BAR_CAP) {            // too narrow for two whole caps: each takes half
        c = w / 2;
        e = c / BAR_CAP;
    }
    // At a width of 1000 the columns stand at 0, 384, 616 and 1000.
    const float xs[4] = { 0, c, w - c, w };
    // Both inner columns sample the same u, so the middle stretches a single texture column. The
    // right cap runs from that u back towards 0, which mirrors the left one.
    const float us[4] = { 1 / BAR_TEXELS_U, e, e, 0 };
    // The v range stays one texel inside the texture's top and bottom edges. The lower vertices
    // take the smaller v.
    const float vBottom = 1 / BAR_TEXELS_V;
    const float vTop = 255 / BAR_TEXELS_V;
    // Column k fills vertices 2k (lower) and 2k + 1 (upper). The index table in UiArtDrawBar
    // relies on this order.
    for (unsigned column = 0; column < 4; ++column) {
        vertices[column * 2]     = { xs[column], bottom, 0, us[column], vBottom };
        vertices[column * 2 + 1] = { xs[column], size.h, 0, us[column], vTop };
    }
}

// Builds the geometry, wraps it in a texture, material, geoset and model, and hands the model to
// the frame. The local handles are then given up, so nothing is left for the caller to close.
void UiArtDrawBar (FrameId frameId, const FrameSizeF & size, unsigned layer) {
    FramePointF bottom;
    // Only the lower edge is snapped. For a height of 600 it is 472 before snapping, and the upper
    // edge stays at size.h.
    FrameSnapPointToPixel(&bottom, { 0, size.h - BAR_HEIGHT });
    UiArtBarVertex vertices[UI_ART_BAR_VERTICES];
    UiArtBuildBar(size, bottom.y, vertices);
    // Three quads: left cap, middle, right cap.
    static const uint16_t indices[18] = { 0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 6, 6, 5, 7 };

    const ArtPath art(UI_FILE_BAR);
    HGrTexture texture = GrTextureCreateFromFile(art.path, 0);
    const uint32_t op = ART_OP;
    const uint32_t texFlags = BAR_TEXTURE_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, BAR_MATERIAL_FLAGS, 0);
    // The texture handle is needed only to make the material, so it is released as soon as that
    // exists.
    GrTextureDestroy(texture);
    // UiArtBarVertex must stay five packed floats, x, y, z, u, v, to match this position and
    // texture coordinate format.
    HGrGeoset geoset = GrGeosetCreate(UI_ART_BAR_VERTICES, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices,
        ARRSIZE(indices), indices, 0);
    ASSERT(material && geoset);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT(model);
    GrModelSetLayer(model, BAR_MODEL_LAYER);
    // The vertices are already placed within the frame's rectangle, so the model takes an identity
    // world transform. It must be set before GrModelSetTransform.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    FrameContentSetModels(frameId, 1, &model, layer);
    // The handles may be closed only after FrameContentSetModels has received the model.
    HandleClose((HHandle)model);
    HandleClose((HHandle)geoset);
    GrMaterialDestroy(material);
}

//===========================================================================
// The corner shape of the start-menu icons
//===========================================================================
unsigned UiArtCornerVertexCount (unsigned pointCount) {
    // One centre, four corners with their n points, and the repeated first corner: 1 + 4(n + 1) +
    // 1. No points gives 6 and three points give 18.
    return 4 * pointCount + 6;
}

// The caller supplies vertices with room for UiArtCornerVertexCount(pointCount) entries, since
// nothing here checks the size before writing.
void UiArtBuildCornerVertices (const FrameSizeF & size, unsigned pointCount, const FramePointF points[],
                               const FramePointF offsets[], FramePointF vertices[]) {
    // Both arrays may be null when there are no points, which leaves a plain rectangle.
    ASSERT(!pointCount || (points && offsets));
    // Far x and far y for each corner, in order around the rectangle. The fan joins neighbours in
    // this order, so swapping two rows would make its triangles cross.
    static const bool s_far[4][2] = { { false, false }, { true, false }, { true, true }, { false, true } };
    unsigned next = 0;
    vertices[next++] = { size.w / 2, size.h / 2 };
    for (unsigned corner = 0; corner < 4; ++corner) {
        const bool farX = s_far[corner][0];
        const bool farY = s_far[corner][1];
        vertices[next++] = { farX ? size.w : 0, farY ? size.h : 0 };
        // A point is used as given at the near sides and shifted at the far ones. A point at x 4
        // with an x offset of 56 lands at x 60 for the two corners on the far x side. The points
        // keep the same order at all four corners.
        for (unsigned i = 0; i < pointCount; ++i)
            vertices[next++] = { points[i].x + (farX ? offsets[i].x : 0), points[i].y + (farY ? offsets[i].y : 0) };
    }
    // Entry 0 is the centre, so entry 1 is the first corner. Repeating it gives the last triangle
    // its closing edge.
    vertices[next++] = vertices[1];
    ASSERT(next == UiArtCornerVertexCount(pointCount));
}

GrGeosetHandle * UiArtBuildCornerGeoset (const FrameSizeF & size, unsigned pointCount, const FramePointF points[],
                                         const FramePointF offsets[]) {
    const unsigned count = UiArtCornerVertexCount(pointCount);
    // The outline in the plane (32 n + 48 bytes), then the geoset's vertices and its fan.
    std::vector<FramePointF> outline(count);
    UiArtBuildCornerVertices(size, pointCount, points, offsets, outline.data());
    std::vector<float> vertices;
    vertices.reserve(count * 3);
    // The format holds positions only, so each outline point becomes exactly three floats, with z
    // at 0.
    for (const FramePointF & point : outline) {
        vertices.push_back(point.x);
        vertices.push_back(point.y);
        vertices.push_back(0);
    }
    std::vector<uint16_t> indices;
    // Each triangle joins the centre with vertices i and i + 1. Six vertices give i from 1 to 4,
    // which is four triangles and 12 indices. Indices are 16 bits wide, so the vertex count has to
    // stay within that range.
    for (unsigned i = 1; i + 1 < count; ++i) {
        indices.push_back(0);
        indices.push_back((uint16_t)i);
        indices.push_back((uint16_t)(i + 1));
    }
    return GrGeosetCreate(count, CORNER_FVF, vertices.data(), (uint32_t)indices.size(), indices.data(), 0);
}

// Each quad gets its own four vertices, even where neighbours touch, because the shared edge needs
// u1 on one side and u0 on the other.
GrGeosetHandle * UiArtCreateQuadGeoset (const FrameSizeF & size, unsigned count, const FramePointF & texDims,
                                        const FramePointF & texPos) {
    ASSERT(count);
    const float u0 = texPos.x, u1 = texPos.x + texDims.x, v0 = texPos.y, v1 = texPos.y + texDims.y;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    for (unsigned i = 0; i < count; ++i) {
        // With a width of 32, quad 2 spans x 64 to 96.
        const float x0 = size.w * (float)i, x1 = x0 + size.w;
        // Vertices go lower left, lower right, upper left, upper right, which is not the column
        // order of the bar. The v values are swapped against y because y grows upwards here while
        // v grows downwards.
        const float quad[4][5] = {
            { x0, 0, 0, u0, v1 }, { x1, 0, 0, u1, v1 }, { x0, size.h, 0, u0, v0 }, { x1, size.h, 0, u1, v0 },
        };
        for (const auto & vertex : quad)
            vertices.insert(vertices.end(), vertex, vertex + 5);
        // Quad 2 starts at vertex 8 and adds the indices 8, 10, 9 and 9, 10, 11. The casts to 16
        // bits limit one geoset to 16384 quads.
        const uint16_t first = (uint16_t)(4 * i);
        for (uint16_t corner : { 0, 2, 1, 1, 2, 3 })
            indices.push_back((uint16_t)(first + corner));
    }
    return GrGeosetCreate(4 * count, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices.data(), (uint32_t)indices.size(),
        indices.data(), 0);
}

// The model is the only handle that leaves this function. The texture, material and geoset are
// released here, and the caller closes the model.
GrModelHandle * UiArtCreateDragModel (HFrameImageList images, uint32_t image, const FrameSizeF & size,
        const FramePointF & grab, float texScale, uint32_t color) {
    static const uint32_t s_texOp = 7, s_texFlags = 18;
    const uint32_t materialFlags = 0x3E0, sort = 9;
    ASSERT(images);
    FramePointF texDims, texPos;
    HGrTexture texture = FrameImageListGetTexture(images, image, &texDims, &texPos);
    // Only the extent is scaled and the corner at texPos stays put. A scale of 0.5 therefore shows
    // the quarter of the image next to that corner.
    texDims.x *= texScale;
    texDims.y *= texScale;
    HGrMaterial material = GrMaterialCreate(1, &texture, &s_texOp, &s_texFlags, nullptr, nullptr, materialFlags,
        sort);
    GrGeosetHandle * geoset = UiArtCreateQuadGeoset(size, 1, texDims, texPos);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, &color);
    ASSERT(model);
    // The model takes its placement from the current world transform, so that is replaced only
    // between this push and the pop. The caller's transform is the same afterwards.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // A grab point of (8, 8) moves the quad by (-8, -8), which brings that point to the origin.
    GrTransformTranslate(GR_TRANSFORM_WORLD, { -grab.x, -grab.y, 0 });
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    HandleClose((HHandle)geoset);
    GrMaterialDestroy(material);
    GrTextureDestroy(texture);
    return model;
}

//===========================================================================
// Buttons and the field marker
//===========================================================================
uint32_t UiWindowButtonImage (uint32_t styles, bool pushed) {
    // Each kind of button owns a pair of images: 4 and 5 for the minimise style, 2 and 3 for
    // restore, 0 and 1 otherwise. The minimise style wins if both bits are set.
    const uint32_t b = (styles & UI_WINDOW_BUTTON_STYLE_MIN) ? 5 : (styles & UI_WINDOW_BUTTON_STYLE_RESTORE) ? 3 : 1;
    return pushed ? b : b - 1;
}

// Builds on CtlBtnProc, which keeps the button's behaviour, and replaces only its image and
// insets.
uint32_t UiWindowButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            // The result can be ignored, since these two cases are exactly the messages that the
            // list handles.
            s_windowButtons.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            // Content with a non-zero selector goes to the default handling, as does everything
            // while the class has no list.
            if (content.selector || !s_windowButtons)
                break;
            FrameContentAddImage(hdr.frameId, s_windowButtons, UiWindowButtonImage(hdr.styles, IsPushed(hdr.frameId)),
                content.rect, content.layer, content.out);
            return 0;
        }
        // Returns without writing to result and without asking the base, so the button adds no
        // insets of its own.
        case FRAME_MSG_INSETS:
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiSmallButtonImage (bool enabled, bool mouseOver, bool checked, bool pushed) {
    // Disabled is tested first, so a disabled button shows image 2 even while it is checked or
    // under the mouse.
    if (!enabled)
        return 2;
    return (mouseOver || checked || pushed) ? 1 : 0;
}

// Follows the same pattern as the window button, but also measures itself and takes its image from
// four states that are read afresh on each content message.
uint32_t UiSmallButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            s_smallButtons.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { (float)SMALL_IMAGE_DIMS.x, (float)SMALL_IMAGE_DIMS.y };
            return 0;
        }
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            if (content.selector || !s_smallButtons)
                break;
            // Starts at 0, so an unanswered query reads as unchecked.
            uint32_t checked = 0;
            FrameSendMsg(hdr.frameId, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
            const uint32_t image = UiSmallButtonImage(FrameIsEnabled(hdr.frameId), FrameIsMouseOver(hdr.frameId),
                checked != 0, IsPushed(hdr.frameId));
            FrameContentAddImage(hdr.frameId, s_smallButtons, image, content.rect, content.layer, content.out);
            return 0;
        }
        case FRAME_MSG_INSETS:
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiFieldMarkerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1) {
            // For a frame 100 wide and 30 high the square runs from x 84 to 100 and y 18 to 34.
            // Its top four units stick out above the frame.
            const FrameRectF square = { render.width - (float)MARKER_DIMS.x, render.height - 12, render.width,
                                        render.height + 4 };
            const ArtPath art(UI_FILE_FIELD_MARKER);
            FrameContentAddArt(hdr.frameId, square, art.path, MARKER_DIMS, { 0, 0, MARKER_DIMS.x, MARKER_DIMS.y },
                MARKER_OP, 0, 0, nullptr);
        }
    }
    return FrameDefProc(hdr, data, result);
}

HFrameImageList UiArtCreateImageList (const UiArtImages & art) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(art.fileId, path);
    return FrameImageListCreate(art.format, art.op, art.arg, art.imgDims, art.artDims, path, art.count);
}

bool UiArtClassImageList::OnClassMsg (const FrameMsgHdr & hdr) {
    if (hdr.msgId == FRAME_MSG_CLASS_REGISTER) {
        // A list still held here would be overwritten and its handle lost.
        ASSERT(!m_list && "a class registered twice");
        // A make function takes precedence over the art description, which that constructor leaves
        // empty.
        m_list = m_make ? m_make() : UiArtCreateImageList(m_art);
        return true;
    }
    // Shutdown counts as handled even when no list was made. Clearing the pointer lets the class
    // register again and makes the content handlers fall back to their default.
    if (hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN) {
        if (m_list)
            FrameImageListDestroy(m_list);
        m_list = nullptr;
        return true;
    }
    return false;
}

bool UiArtClassImageListMsg (const FrameMsgHdr & hdr, std::initializer_list<UiArtClassImageList *> lists) {
    bool classMsg = false;
    for (UiArtClassImageList * list : lists)
        classMsg = list->OnClassMsg(hdr) || classMsg;
    return classMsg;
}
