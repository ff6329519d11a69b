// Mouse cursors and the drag frame. Six system cursors and any frame's own cursor; the
// one shown is handed to the device as its hardware cursor, or drawn as a model over
// the interface where the adapter has no hardware cursor. Cursor resources exist while
// frames do: the first frame makes them on the interactive thread of a device (else the
// first render does, once there is one) and the last frame frees them.
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_local.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

struct FrameCursorArt {
    int32_t     hotX = 0, hotY = 0;     // texels from the image's top-left
    HGrMaterial material = nullptr;     // made when first drawn
    HGrTexture  texture = nullptr;      // null: the built-in arrow
    bool        dirty = true;           // the device has not been given this art yet
    bool        pending = false;        // made of layers still loading: given again once made
};

namespace {

const unsigned ARROW_SIZE = 32;
const uint32_t ADAPTER_HARDWARE_CURSOR = 0x40;

FrameCursorArt  s_sysArt[FRAME_CURSORS];
FrameCursorArt *s_activeArt = &s_sysArt[0];
Frame *         s_cursorFrame;
unsigned        s_cursorCount;          // frames alive
unsigned        s_systemCursor;
int             s_showCount;
bool            s_resourcesBuilt;
bool            s_software;             // the adapter has no hardware cursor
HGrModel        s_swModel;
FrameCursorArt *s_swModelArt;
FramePointF     s_position;
FrameId         s_dragFrame;
FramePointF     s_dragGrab;
HGrTexture      s_arrow;

struct Caseless {
    size_t operator() (const std::wstring & name) const { return StrHashI(name.c_str()); }
    bool operator() (const std::wstring & a, const std::wstring & b) const { return !StrCmpI(a.c_str(), b.c_str()); }
};
std::unordered_map<std::wstring, HGrTexture, Caseless, Caseless> s_fileCache;

// The arrow: 8 x 8 DXT1 blocks, colour 0 black, colour 1 white, index 3 transparent.
// Row r of the picture (from the top) covers columns 0..r: the outline on its edges.
void ArrowBlocks (uint8_t out[64 * 8]) {
    for (unsigned by = 0; by < 8; ++by) {
        for (unsigned bx = 0; bx < 8; ++bx) {
            uint8_t * block = out + (by * 8 + bx) * 8;
            block[0] = block[1] = 0x00;     // colour 0: black (0x0000 <= 0xFFFF: 3-colour mode)
            block[2] = block[3] = 0xFF;     // colour 1: white
            for (unsigned y = 0; y < 4; ++y) {
                uint8_t row = 0;
                for (unsigned x = 0; x < 4; ++x) {
                    const unsigned px = bx * 4 + x;
                    const unsigned py = by * 4 + y;
                    unsigned index = 3;
                    if (py < 24 && px <= py / 2 + py / 4)
                        index = (px == 0 || px == py / 2 + py / 4 || py == 23) ? 0 : 1;
                    row |= (uint8_t)(index << (x * 2));
                }
                block[4 + y] = row;
            }
        }
    }
}

HGrTexture ArrowTexture () {
    if (!s_arrow) {
        void * bits[1] = { const_cast<uint8_t *>(FrameCursorArrowBlocks()) };
        s_arrow = GrTextureCreate(bits, GR_FORMAT_DXT1, Coord2u{ ARROW_SIZE, ARROW_SIZE }, 1, 0);
    }
    return s_arrow;
}

HGrTexture FileTexture (const wchar_t filename[]) {
    auto it = s_fileCache.find(filename);
    if (it != s_fileCache.end())
        return it->second;
    // A missing or damaged file gives the texture layer's placeholder.
    HGrTexture texture = GrTextureCreateFromFile(filename, 0);
    s_fileCache.emplace(filename, texture);
    return texture;
}

HGrTexture ArtTexture (const FrameCursorArt & art) {
    return art.texture ? art.texture : ArrowTexture();
}

// Each art holds its own reference to its texture (none: the arrow) and its material.
void SetArtTexture (FrameCursorArt * art, HGrTexture texture) {
    GrMaterialDestroy(art->material);
    art->material = nullptr;
    HGrTexture previous = art->texture;
    art->texture = texture ? GrTextureDuplicate(texture) : nullptr;
    GrTextureDestroy(previous);
    art->dirty = true;
    art->pending = false;
}

void CloseArt (FrameCursorArt * art) {
    SetArtTexture(art, nullptr);
}

void Activate (FrameCursorArt * art);

// The arrow for the system cursors, the adapter's kind of cursor, and the current
// system cursor shown.
void BuildResources () {
    if (s_resourcesBuilt || !s_cursorCount || !GrDeviceExists() || !PropIsInteractive())
        return;
    s_resourcesBuilt = true;
    ArrowTexture();
    const HGrDevice device = nullptr;
    uint32_t flags = 0;
    GrDeviceGetAdapterInfo(GrDeviceGetInterface(device), 0, 0, nullptr, &flags, nullptr);
    s_software = !(flags & ADAPTER_HARDWARE_CURSOR);
    Activate(&s_sysArt[s_systemCursor]);
    s_activeArt->dirty = true;
}

HGrMaterial ArtMaterial (FrameCursorArt * art) {
    if (!art->material) {
        const HGrTexture texture = ArtTexture(*art);
        const uint32_t op = 0;
        art->material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0x3E0, 11);
    }
    return art->material;
}

void Activate (FrameCursorArt * art) {
    if (art == s_activeArt)
        return;
    s_activeArt = art;
    art->dirty = true;
}

// Gives the frame its own art when it has none, a copy of system cursor 0 at first.
void GiveArt (Frame * frame, HGrTexture texture, bool setHot, int32_t hotX, int32_t hotY, bool activate) {
    const bool created = !frame->cursor.art;
    if (created) {
        frame->cursor.art = new FrameCursorArt;
        frame->cursor.art->hotX = s_sysArt[0].hotX;
        frame->cursor.art->hotY = s_sysArt[0].hotY;
    }
    FrameCursorArt * art = frame->cursor.art;
    SetArtTexture(art, texture);
    if (setHot) {
        art->hotX = hotX;
        art->hotY = hotY;
    }
    if (frame == s_cursorFrame && (created || activate))
        Activate(art);
    else if (activate)
        FrameCursorActivate(frame->msg.m_id);
}

} // namespace

const uint8_t * FrameCursorArrowBlocks () {
    static uint8_t s_blocks[64 * 8];
    static const bool s_built = (ArrowBlocks(s_blocks), true);
    (void)s_built;
    return s_blocks;
}

//===========================================================================
// Per frame
//===========================================================================
void FrameCursorInit (Frame * frame) {
    frame->cursor.art = nullptr;
    if (!s_cursorCount++)
        BuildResources();
}

void FrameCursorFree (Frame * frame) {
    if (frame == s_cursorFrame) {
        s_cursorFrame = nullptr;
        Activate(&s_sysArt[s_systemCursor]);
    }
    if (FrameCursorArt * art = frame->cursor.art) {
        if (s_activeArt == art)
            Activate(&s_sysArt[s_systemCursor]);
        CloseArt(art);
        delete art;
        frame->cursor.art = nullptr;
    }
    ASSERT(s_cursorCount);
    if (--s_cursorCount)
        return;
    // The last frame: everything the cursors made goes.
    if (s_swModel)
        HandleClose((HHandle)s_swModel);
    s_swModel = nullptr;
    s_swModelArt = nullptr;
    for (FrameCursorArt & art : s_sysArt) {
        CloseArt(&art);
        art = FrameCursorArt();
    }
    for (auto & entry : s_fileCache)
        GrTextureDestroy(entry.second);
    s_fileCache.clear();
    GrTextureDestroy(s_arrow);
    s_arrow = nullptr;
    s_activeArt = &s_sysArt[0];
    s_resourcesBuilt = false;
}

bool FrameIsDragFrame (const Frame * frame) {
    return frame && frame->msg.m_id == s_dragFrame && s_dragFrame;
}

//===========================================================================
// Per render
//===========================================================================
void FrameCursorUpdate () {
    BuildResources();
    // A hardware cursor takes the picture as it is when given: a layered one again once
    // its layers are in.
    if (s_activeArt->pending && s_activeArt->texture && !GrTextureIsPending(s_activeArt->texture)) {
        s_activeArt->pending = false;
        s_activeArt->dirty = true;
    }
    if (s_software || s_showCount < 0 || !s_activeArt->dirty)
        return;
    GrDeviceSetCursor(nullptr, ArtTexture(*s_activeArt), s_activeArt->hotX, s_activeArt->hotY);
    s_activeArt->dirty = false;
}

void FrameCursorDraw () {
    BuildResources();
    if (!s_software || s_showCount < 0)
        return;
    float width, height;
    FrameScreenGetUnits(&width, &height);
    const float s = ARROW_SIZE * FrameGetPixelScale();
    if (!s_swModel || s_swModelArt != s_activeArt || s_activeArt->dirty) {
        s_activeArt->dirty = false;
        if (s_swModel)
            HandleClose((HHandle)s_swModel);
        s_swModelArt = s_activeArt;
        // The hot spot's texel centre on the cursor point; frame coordinates grow upward.
        const float x = -(s_activeArt->hotX + 0.5f) / ARROW_SIZE * s;
        const float y = -(1 - (s_activeArt->hotY + 0.5f) / ARROW_SIZE) * s;
        s_swModel = FrameModelCreateQuad({ x, y, x + s, y + s }, { 0, 0 }, { 1, 1 }, ArtMaterial(s_activeArt));
    }
    FrameRectSetProjection(FrameGetRoot()->rect.clip);
    GrTransformTranslate(GR_TRANSFORM_VIEW, { s_position.x * width, s_position.y * height, 1 });
    GrModelSetFrustum(s_swModel);
    GrDeviceDrawModels(nullptr, 1, &s_swModel, 0);
}

void FrameCursorRebuild () {
    if (s_swModel)
        HandleClose((HHandle)s_swModel);
    s_swModel = nullptr;
    s_swModelArt = nullptr;
}

//===========================================================================
// Public calls
//===========================================================================
void FrameCursorActivate (FrameId frameId) {
    if (frameId && FrameIdIsValid(frameId)) {
        Frame * frame = FrameFromId(frameId);
        s_cursorFrame = frame;
        Activate(frame->cursor.art ? frame->cursor.art : &s_sysArt[0]);
    }
    else {
        s_cursorFrame = nullptr;
        Activate(&s_sysArt[s_systemCursor]);
    }
}

void FrameCursorSetSystem (unsigned cursor) {
    ASSERT(cursor < FRAME_CURSORS);
    s_systemCursor = cursor;
    if (!s_cursorFrame)
        Activate(&s_sysArt[cursor]);
}

void FrameSetSystemCursorFile (unsigned cursor, const wchar_t filename[], const FramePointI & hotSpot) {
    ASSERT(filename);
    ASSERT(cursor < FRAME_CURSORS);
    FrameCursorArt & art = s_sysArt[cursor];
    SetArtTexture(&art, FileTexture(filename));
    art.hotX = hotSpot.x;
    art.hotY = hotSpot.y;
}

void FrameSetCursor (FrameId frameId, unsigned cursor) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(cursor < FRAME_CURSORS);
    const FrameCursorArt & source = s_sysArt[cursor];
    GiveArt(frame, source.texture, true, source.hotX, source.hotY, false);
}

void FrameSetCursorTexture (FrameId frameId, GrTextureHandle * texture) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(texture);
    GiveArt(frame, texture, false, 0, 0, false);
}

void FrameSetCursorFromFile (FrameId frameId, const wchar_t filename[]) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(filename);
    GiveArt(frame, FileTexture(filename), false, 0, 0, false);
}

void FrameSetCursorFile (FrameId frameId, const wchar_t filename[], const FramePointI & hotSpot) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(filename);
    GiveArt(frame, FileTexture(filename), true, hotSpot.x, hotSpot.y, true);
}

GrTextureHandle * FrameGetCursorTexture (FrameId frameId) {
    const Frame * frame = FrameFromPublicId(frameId);
    const FrameCursorArt * art = frame->cursor.art;
    return art && art->texture ? GrTextureDuplicate(art->texture) : nullptr;
}

void FrameSetCursorLayers (FrameId frameId, const wchar_t art[], GrTextureHandle * picture, const wchar_t mark[],
        const FramePointI & hotSpot) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(art);
    // The files come from the cache, which keeps them while they load.
    const HGrTexture blank = GrTextureCreateBlank(GR_FORMAT_ARGB8888, { GR_TEXTURE_CURSOR_SIDE,
        GR_TEXTURE_CURSOR_SIDE }, 0, GR_TEXTURE_CURSOR | GR_TEXTURE_SINGLE_LEVEL);
    GiveArt(frame, blank, true, hotSpot.x, hotSpot.y, false);
    GrTextureDestroy(blank);
    // Drawn into the art's own handle, which keeps the queued blits.
    FrameCursorArt * own = frame->cursor.art;
    GrTextureCopy(own->texture, { 0, 0 }, FileTexture(art), 0);
    if (picture)
        GrTextureCopy(own->texture, { 0, 0 }, picture, GR_BLT_BLEND);
    if (mark)
        GrTextureCopy(own->texture, { 0, 0 }, FileTexture(mark), GR_BLT_BLEND);
    own->pending = GrTextureIsPending(own->texture);
}

void FrameClearCursor (FrameId frameId) {
    Frame * frame = FrameFromPublicId(frameId);
    if (FrameCursorArt * art = frame->cursor.art) {
        if (s_activeArt == art)
            s_activeArt = nullptr;
        CloseArt(art);
        delete art;
        frame->cursor.art = nullptr;
    }
    if (frame == s_cursorFrame || !s_activeArt) {
        s_activeArt = nullptr;
        Activate(frame == s_cursorFrame ? &s_sysArt[0] : &s_sysArt[s_systemCursor]);
    }
}

bool FrameIsCursorShown () {
    return s_showCount >= 0;
}

void FrameShowCursor (bool show) {
    const int before = s_showCount;
    s_showCount += show ? 1 : -1;
    if (s_software)
        return;
    if (show && before < 0)
        s_activeArt->dirty = true;
    else if (!show && before >= 0 && GrDeviceExists())
        GrDeviceSetCursor(nullptr, nullptr, 0, 0);
}

void FrameCursorMoved (const FramePointF & position) {
    s_position = position;
    if (!s_dragFrame || !FrameIdIsValid(s_dragFrame))
        return;
    float width, height;
    FrameScreenGetUnits(&width, &height);
    // Top-left corner at the cursor minus the grab offset.
    Frame * drag = FrameFromId(s_dragFrame);
    const FrameRectF & outer = drag->rect.outer;
    const float x = position.x * width - s_dragGrab.x;
    const float top = position.y * height + s_dragGrab.y;
    FrameRectMove(drag, { x, top - (outer.y1 - outer.y0) });
}

FrameId FrameDragCreateFrame (uint32_t styles, FrameProc frameProc, void * createParam, const FrameSizeF & size,
    const FramePointF & grabOffset) {
    ASSERT(frameProc && !(s_dragFrame && FrameIdIsValid(s_dragFrame)));
    Frame * frame = FrameCreatePtr(FrameGetRoot(), styles | FRAME_STYLE_POPUP, FRAME_CODE_DRAG, frameProc,
        createParam, nullptr);
    if (!frame)
        return 0;
    FrameMouseSetFlagsPtr(frame, 0, FRAME_MOUSE_ALL);
    s_dragFrame = frame->msg.m_id;
    s_dragGrab = grabOffset;
    float width, height;
    FrameScreenGetUnits(&width, &height);
    const float x = s_position.x * width - grabOffset.x;
    const float top = s_position.y * height + grabOffset.y;
    FrameRectSetAnchored(frame, { x, top - size.h }, size, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
    return s_dragFrame;
}

unsigned FrameDragDestroyFrame () {
    const FrameId id = s_dragFrame;
    s_dragFrame = 0;
    if (!id || !FrameIdIsValid(id))
        return 0;
    return FrameClosePtr(FrameFromId(id));
}
