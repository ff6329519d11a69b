// Image lists: equally sized images addressed by index, living in pages of textures
// (one or two texture layers each), drawn through one material per page.
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frameimagelist.h"

namespace {

// Cuts textures into equal cells and finds a cell from its number alone. The blit, material and
// texture calls first pass the index through CheckIndex, then derive page and position from the
// same page dimensions, which are fixed when the list is made. Blits bring missing page textures
// into being and drop the page's cached material; FrameImageListGetImage builds that material
// again from the layers present by then. Freeing an index touches no texture. A second layer has
// to be pushed before a blit may name it.
const unsigned LAYERS              = 2;
const uint32_t PAGE_TEXTURE_FLAGS  = 112;
const uint32_t LAYER_ARGUMENT_BITS = 0x180;
const uint32_t MATERIAL_FLAGS      = 0x3E0;
const uint32_t EMPTY_PAGE_LIMIT    = 512;

// Doubles from least, so the result is a power of two only if least is one: with 4, a value of 3
// gives 4 and 100 gives 128. The value must not exceed 0x80000000, as the next doubling would wrap
// to 0 and the loop could not end.
uint32_t RoundUpPow2 (uint32_t value, uint32_t least) {
    uint32_t result = least;
    while (result < value)
        result <<= 1;
    return result;
}

class CFrameImageList : public CRefObject {
public:
    ~CFrameImageList () override {
        // The layers can hold different numbers of pages and the materials a third number, so each
        // array is walked by its own count.
        for (unsigned layer = 0; layer < m_layerCount; ++layer) {
            for (unsigned page = 0; page < m_pages[layer].Count(); ++page)
                GrTextureDestroy(m_pages[layer][page]);
        }
        for (unsigned page = 0; page < m_materials.Count(); ++page)
            GrMaterialDestroy(m_materials[page]);
    }

    unsigned            m_layerCount = 1;
    EGrFormat           m_format[LAYERS] = {};
    uint32_t            m_op[LAYERS] = {};
    uint32_t            m_arg[LAYERS] = {};
    // Indexed by page number. A null entry is a page that no blit has needed yet, and a layer's
    // array may be shorter than the other's.
    TArray<HGrTexture>  m_pages[LAYERS];
    // A cache by page number. Null means that Material builds the entry at the next request.
    TArray<HGrMaterial> m_materials;
    Coord2u             m_imgDims = {};
    Coord2u             m_pageDims = {};
    // One past the highest index in use so far. An index below it is either live or on
    // m_freeIndices.
    uint32_t            m_nextIndex = 0;
    TArray<uint32_t>    m_freeIndices;
    uint32_t            m_materialFlags = 0;
    uint32_t            m_sortOrder = 0;

    // Whole images only: a page 100 wide with images 32 wide holds 3 per row and leaves 4 texels
    // unused. Image dimensions of zero would divide by zero, hence the asserts in the create
    // functions.
    unsigned PerRow () const  { return m_pageDims.x / m_imgDims.x; }
    // Must be at least 1, since PageOf and PositionOf divide by it. Both create functions keep the
    // page no smaller than the image.
    unsigned PerPage () const { return PerRow() * (m_pageDims.y / m_imgDims.y); }
    unsigned PageOf (uint32_t index) const { return index / PerPage(); }

    void CheckIndex (uint32_t index) const {
        ASSERT(index < m_nextIndex);
        // Walks the whole free list, so the cost of each checked call grows with the number of
        // freed indices.
        for (unsigned free = 0; free < m_freeIndices.Count(); ++free) {
            const uint32_t * ptr = m_freeIndices.Ptr() + free;
            ASSERT(index != *ptr);
        }
    }

    // With 128 x 64 pages and 32 x 32 images there are 4 per row and 8 per page. Index 13 is then
    // on page 1 in slot 5, which is column 1 of row 1, so its corner is at 32, 32.
    Coord2u PositionOf (uint32_t index) const {
        const uint32_t slot = index % PerPage();
        const Coord2u pos = { m_imgDims.x * (slot % PerRow()), m_imgDims.y * (slot / PerRow()) };
        ASSERT(pos.x < m_pageDims.x);
        ASSERT(pos.y < m_pageDims.y);
        return pos;
    }

    HGrTexture ExistingPage (unsigned layer, unsigned page) const {
        return page < m_pages[layer].Count() ? m_pages[layer][page] : nullptr;
    }

    // The page texture of (layer, index), created blank on first need; a new page
    // texture drops the page's material so that the next one includes it.
    HGrTexture Page (unsigned layer, uint32_t index) {
        ASSERT(layer < m_layerCount);
        const unsigned page = PageOf(index);
        if (HGrTexture texture = ExistingPage(layer, page))
            return texture;
        TArray<HGrTexture> & pages = m_pages[layer];
        // Images may be blitted in any order, so the pages skipped on the way to this one get null
        // entries.
        while (pages.Count() <= page)
            pages.Add(nullptr);
        pages[page] = GrTextureCreateBlank(m_format[layer], m_pageDims, 0, PAGE_TEXTURE_FLAGS);
        // The material array grows only in Material, so it can be shorter than the page array.
        if (page < m_materials.Count() && m_materials[page]) {
            GrMaterialDestroy(m_materials[page]);
            m_materials[page] = nullptr;
        }
        return pages[page];
    }

    // Builds the page's material once and returns the same one until Page drops it. Changed flags
    // or sort order therefore do not reach a material that is already cached.
    HGrMaterial Material (unsigned page) {
        while (m_materials.Count() <= page)
            m_materials.Add(nullptr);
        if (!m_materials[page]) {
            HGrTexture textures[LAYERS];
            uint32_t ops[LAYERS];
            uint32_t args[LAYERS];
            unsigned count = 0;
            for (unsigned layer = 0; layer < m_layerCount; ++layer) {
                // Layers without a texture on this page are left out and the rest move up: if only
                // layer 1 exists here, its texture, op and argument go in slot 0 and count is 1.
                if (HGrTexture texture = ExistingPage(layer, page)) {
                    textures[count] = texture;
                    ops[count]      = m_op[layer];
                    args[count]     = m_arg[layer];
                    ++count;
                }
            }
            m_materials[page] = GrMaterialCreate(count, textures, ops, args, nullptr, nullptr,
                                                 m_materialFlags | MATERIAL_FLAGS, m_sortOrder);
            ASSERT(m_materials[page]);
        }
        return m_materials[page];
    }
};

CFrameImageList * ListOf (HFrameImageList imgList) {
    ASSERT(imgList);
    // The cast checks no type, so the handle must be one that NewList made.
    return static_cast<CFrameImageList *>(HandleGetObject((HHandle)imgList, HANDLE_KEY_NONE));
}

// Sets up layer 0 only; m_layerCount keeps its initial 1 until a layer is pushed.
// LAYER_ARGUMENT_BITS are added here and in FrameImageListPushLayer, so both layers carry them.
HFrameImageList NewList (EGrFormat format, uint32_t op, uint32_t arg, Coord2u imgDims, Coord2u pageDims) {
    CFrameImageList * list = new CFrameImageList;
    list->m_format[0] = format;
    list->m_op[0]     = op;
    list->m_arg[0]    = arg | LAYER_ARGUMENT_BITS;
    list->m_imgDims   = imgDims;
    list->m_pageDims  = pageDims;
    return (HFrameImageList)HandleCreate(list, "HFrameImageList", HANDLE_KEY_NONE);
}

} // namespace

HFrameImageList FrameImageListCreate (EGrFormat format, uint32_t op, uint32_t arg, Coord2u imgDims, Coord2u artDims,
                                      const wchar_t artFilename[], uint32_t imageCount) {
    ASSERT(artFilename);
    ASSERT(imgDims.x);
    ASSERT(imgDims.y);
    ASSERT(artDims.x >= imgDims.x);
    ASSERT(artDims.y >= imgDims.y);
    // Pages have the art's size, so indices allocated later continue its grid. Art of 128 x 128
    // with 32 x 32 images has 16 cells: with an imageCount of 10, the next index, 10, still lies
    // on the art page, while index 16 starts a blank page 1.
    HFrameImageList handle = NewList(format, op, arg, imgDims, artDims);
    CFrameImageList * list = ListOf(handle);
    // The art becomes page 0 at once, so Page finds it there and does not create a blank texture
    // in its place.
    list->m_pages[0].Add(GrTextureCreateFromFile(artFilename, PAGE_TEXTURE_FLAGS));
    list->m_nextIndex = imageCount;
    return handle;
}

HFrameImageList FrameImageListCreateEmpty (EGrFormat format, uint32_t op, uint32_t arg, Coord2u imgDims,
                                           uint32_t count) {
    (void)count;    // each page holds one image
    ASSERT(imgDims.x);
    ASSERT(imgDims.y);
    // A larger image would fit on no page.
    ASSERT(imgDims.x <= EMPTY_PAGE_LIMIT);
    ASSERT(imgDims.y <= EMPTY_PAGE_LIMIT);
    // A 100 x 40 image gets a 128 x 64 page with room for one cell. Because of the minimum of 4,
    // very small images share a page: 2 x 2 images sit four to a page.
    const Coord2u pageDims = { RoundUpPow2(imgDims.x, 4), RoundUpPow2(imgDims.y, 4) };
    return NewList(format, op, arg, imgDims, pageDims);
}

void FrameImageListDestroy (HFrameImageList imgList) {
    ASSERT(imgList);
    HandleClose((HHandle)imgList);
}

uint32_t FrameImageListPushLayer (HFrameImageList imgList, EGrFormat format, uint32_t op, uint32_t arg) {
    CFrameImageList * list = ListOf(imgList);
    // The first push gets layer 1, and a further push asserts. Materials built before stay valid,
    // since a page's material is dropped when that page first gets a texture in the new layer.
    const unsigned layer = list->m_layerCount;
    ASSERT(layer < LAYERS);
    list->m_format[layer] = format;
    list->m_op[layer]     = op;
    list->m_arg[layer]    = arg | LAYER_ARGUMENT_BITS;
    list->m_layerCount    = layer + 1;
    return list->m_arg[layer];
}

// Creates no texture. A reused index still shows the texels of its former image until something is
// blitted over them.
uint32_t FrameImageListAllocImage (HFrameImageList imgList) {
    CFrameImageList * list = ListOf(imgList);
    if (list->m_freeIndices.Count()) {
        const uint32_t index = list->m_freeIndices.Last();
        list->m_freeIndices.Pop();
        return index;
    }
    return list->m_nextIndex++;
}

void FrameImageListFreeImage (HFrameImageList imgList, uint32_t index) {
    CFrameImageList * list = ListOf(imgList);
    // Also catches a double free, because the index would already be on the free list.
    list->CheckIndex(index);
    list->m_freeIndices.Add(index);
}

FrameSizeF FrameImageListGetDims (HFrameImageList imgList) {
    const CFrameImageList * list = ListOf(imgList);
    return { (float)list->m_imgDims.x, (float)list->m_imgDims.y };
}

EGrFormat FrameImageListGetFormat (HFrameImageList imgList, unsigned layer) {
    const CFrameImageList * list = ListOf(imgList);
    ASSERT(layer < list->m_layerCount);
    return list->m_format[layer];
}

HGrMaterial FrameImageListGetImage (HFrameImageList imgList, uint32_t index, FramePointF * imgDims,
                                    FramePointF * imgPos) {
    CFrameImageList * list = ListOf(imgList);
    ASSERT(imgDims);
    ASSERT(imgPos);
    list->CheckIndex(index);
    const Coord2u pos = list->PositionOf(index);
    // For a 32 wide image at x 32 on a 128 wide page, the extent is 31/128 and the corner
    // 32.5/128. Sampling thus runs from the centre of the first texel to that of the last, and
    // filtering does not pull in the neighbouring images.
    const float pw = (float)list->m_pageDims.x;
    const float ph = (float)list->m_pageDims.y;
    // The image's rectangle inset by half a texel on every side.
    *imgDims = { (float)list->m_imgDims.x / pw - 1 / pw, (float)list->m_imgDims.y / ph - 1 / ph };
    *imgPos  = { (float)pos.x / pw + 0.5f / pw, (float)pos.y / ph + 0.5f / ph };
    // The caller gets a handle of its own to close, while the list keeps the cached one for later
    // calls.
    return (HGrMaterial)HandleDuplicate((HHandle)list->Material(list->PageOf(index)));
}

HGrTexture FrameImageListGetTexture (HFrameImageList imgList, uint32_t index, FramePointF * texDims,
                                     FramePointF * texPos) {
    CFrameImageList * list = ListOf(imgList);
    ASSERT(texDims);
    ASSERT(texPos);
    list->CheckIndex(index);
    // A 24 x 24 image gets a 32 x 32 texture, with its corner at 0.5/32 and an extent of 23/32 on
    // each axis.
    const Coord2u dims = { RoundUpPow2(list->m_imgDims.x, 4), RoundUpPow2(list->m_imgDims.y, 4) };
    HGrTexture texture = GrTextureCreateBlank(GR_FORMAT_ARGB8888, dims, 0, PAGE_TEXTURE_FLAGS);
    const Coord2u pos = list->PositionOf(index);
    const Rect2u rect = { pos.x, pos.y, pos.x + list->m_imgDims.x, pos.y + list->m_imgDims.y };
    for (unsigned layer = 0; layer < list->m_layerCount; ++layer) {
        // Looks without creating, so reading an image that was never blitted adds no page to the
        // list. If no layer has the page, the texture stays as it was created.
        HGrTexture page = list->ExistingPage(layer, list->PageOf(index));
        if (!page)
            continue;
        // Through a copy of the page's format into the texture's, the second layer over the first.
        // A page still waiting for its art queues both steps: the copy stays open until they land.
        HGrTexture temp = GrTextureCreateBlank(GR_FORMAT_ARGB8888, dims, 0, PAGE_TEXTURE_FLAGS);
        GrTextureBlt(temp, { 0, 0 }, page, rect, 0, 0);
        GrTextureCopy(texture, { 0, 0 }, temp, layer ? GR_BLT_BLEND : 0);
        GrTextureDestroyWhenDone(temp);
    }
    *texPos  = { 0.5f / (float)dims.x, 0.5f / (float)dims.y };
    *texDims = { (float)(list->m_imgDims.x - 1) / (float)dims.x, (float)(list->m_imgDims.y - 1) / (float)dims.y };
    return texture;
}

void FrameImageListBlit (HFrameImageList imgList, uint32_t index, Coord2u offset, HGrTexture source,
                         const Rect2u & sourceRect, uint32_t bltFlags, uint32_t mode) {
    CFrameImageList * list = ListOf(imgList);
    list->CheckIndex(index);
    const Coord2u pos = list->PositionOf(index);
    // Mode 0 replaces in layer 0, 1 blends in layer 0, 2 replaces in layer 1 and 3 blends in layer
    // 1. The offset and source size are not checked against the image size, so the caller has to
    // keep the result inside the image's own cell.
    HGrTexture page = list->Page(mode >> 1 & 1, index);
    // Mode bit 0 draws the source over the image instead of replacing it.
    GrTextureBlt(page, { pos.x + offset.x, pos.y + offset.y }, source, sourceRect, 0,
                 bltFlags | ((mode & 1) ? GR_BLT_BLEND : 0));
}

void FrameImageListBlitRect (HFrameImageList imgList, uint32_t index, HGrTexture source, Coord2u sourcePos,
                             uint32_t bltFlags, uint32_t mode) {
    const CFrameImageList * list = ListOf(imgList);
    const Rect2u rect = { sourcePos.x, sourcePos.y, sourcePos.x + list->m_imgDims.x, sourcePos.y + list->m_imgDims.y };
    FrameImageListBlit(imgList, index, { 0, 0 }, source, rect, bltFlags, mode);
}

void FrameImageListCopyImage (HFrameImageList imgList, uint32_t destIndex, HFrameImageList srcList,
                              uint32_t srcIndex, uint32_t mode) {
    CFrameImageList * list = ListOf(imgList);
    CFrameImageList * source = ListOf(srcList);
    ASSERT(list->m_imgDims.x == source->m_imgDims.x && list->m_imgDims.y == source->m_imgDims.y
           && "m_imgDims == srcList.m_imgDims");
    source->CheckIndex(srcIndex);
    const Coord2u pos = source->PositionOf(srcIndex);
    const Rect2u rect = { pos.x, pos.y, pos.x + source->m_imgDims.x, pos.y + source->m_imgDims.y };
    // Page creates the source's layer 0 page if it has none, so copying an image that was never
    // blitted copies blank texels. The destination index is checked inside FrameImageListBlit.
    FrameImageListBlit(imgList, destIndex, { 0, 0 }, source->Page(0, srcIndex), rect, 0, mode);
}

void FrameImageListSetMaterial (HFrameImageList imgList, uint32_t flags, uint32_t sortOrder) {
    CFrameImageList * list = ListOf(imgList);
    list->m_materialFlags = flags;
    list->m_sortOrder = sortOrder;
}
