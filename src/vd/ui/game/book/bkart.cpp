// The book's art (bklocal.h): the eleven files, of which an open book holds the
// materials of its type's set, and the drawing of a page half's background from them.
#include "vd/ui/game/book/bklocal.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"

namespace {

// The content's file ids of the eleven arts, in EBkArt's order.
const BkArtFile s_art[BK_ART_FILES] = {
    { 274432, 256, 512, 0x2 }, { 274433, 128, 512, 0x2 }, { 274434, 64, 64, 0x2 },
    { 274435, 256, 512, 0x1 }, { 274436, 256, 512, 0x1 }, { 274437, 128, 128, 0x1 },
    { 274438, 256, 512, 0x3 }, { 274439, 512, 512, 0x8 }, { 274440, 128, 512, 0x1 },
    { 274441, 128, 512, 0x1 }, { 274442, 64, 64, 0x1 },
};
const uint32_t ART_OP = 7;
const uint32_t ART_TEX_FLAGS = 402;
const uint32_t ART_MATERIAL_FLAGS = 0x3E0;

// The open book's set: the materials of its type's files, made as the book opens.
HGrMaterial s_materials[BK_ART_FILES];
int32_t     s_loadedType = BOOK_TYPES;
uint32_t    s_unloadedLogged;       // bit per art drawn while not in the set

HGrMaterial Material (unsigned art) {
    ASSERT(art < BK_ART_FILES && "file < ART_FILES");
    if (!s_materials[art] && !(s_unloadedLogged & 1u << art)) {
        s_unloadedLogged |= 1u << art;
        LogMsg(2, "Book: art %u (file %u) is not in the set of book type %d; not drawn", art, s_art[art].fileId,
            s_loadedType);
    }
    return s_materials[art];
}

} // namespace

void BkArtLoad (int32_t type) {
    BkArtRelease();
    s_loadedType = type;
    if (type < 0 || type >= BOOK_TYPES)
        return;
    for (unsigned art = 0; art < BK_ART_FILES; ++art) {
        if (!(s_art[art].typeMask & 1u << type))
            continue;
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(s_art[art].fileId, path);
        HGrTexture texture = GrTextureCreateFromFile(path, 0);
        if (!texture) {
            LogMsg(2, "Book: art file %u did not load; art %u is not drawn", s_art[art].fileId, art);
            continue;
        }
        s_materials[art] = GrMaterialCreate(1, &texture, &ART_OP, &ART_TEX_FLAGS, nullptr, nullptr,
            ART_MATERIAL_FLAGS, 0);
        GrTextureDestroy(texture);
    }
}

void BkArtRelease () {
    for (HGrMaterial & material : s_materials) {
        if (material)
            GrMaterialDestroy(material);
        material = nullptr;
    }
    s_loadedType = BOOK_TYPES;
    s_unloadedLogged = 0;
}

bool BkArtIsLoaded (unsigned art) {
    return art < BK_ART_FILES && s_materials[art];
}

const BkArtFile & BkArtGet (unsigned art) {
    ASSERT(art < BK_ART_FILES && "file < ART_FILES");
    return s_art[art];
}

void BkPaintArt (FrameId frame, const FrameRectF & rect, unsigned art, const FramePointF & texPos,
    const FramePointF & texDims) {
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return;
    if (const HGrMaterial material = Material(art))
        FrameContentAddMaterial(frame, rect, material, texPos, texDims, 0, nullptr);
}

void BkPaintPageArt (FrameId frame, const FrameRenderMsg & render, unsigned art) {
    if (!(render.layers & 1))
        return;
    // The page's 256 x 450 texels of the 256 x 512 art (from its top), over the frame from
    // its left edge: a half narrowed by its sheet is cropped by the box it sits in.
    const BkArtFile & file = BkArtGet(art);
    const float shown = std::min(BK_ALBUM_HEIGHT / (float)file.height, 1.0f);
    const float x1 = std::min(BK_PAGE_WIDTH, render.width);
    BkPaintArt(frame, { 0, 0, x1, BK_ALBUM_HEIGHT }, art, { 0, 0 }, { x1 / BK_PAGE_WIDTH, shown });
}
