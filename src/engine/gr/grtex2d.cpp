// 2-D textures: texture data and handle objects, creation from bits, blank, render
// targets and files, change tracking toward the drivers and the texture call-backs.
#include "engine/gr/grtexlocal.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgsample.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

// Keeps 2-D texture data separate from the texture objects that own it, so several handles can
// share one set of bits. Bits arrive through SetBits, straight from a caller or by way of
// DecodeFile when the loader has read a file, and drivers then pull descriptions, formats and
// pixels by texture id through the Ddi call-backs. Changes travel the other way: MarkChanged makes
// the devices drop the whole texture, while AddChangedRect collects rectangles that
// IGrTextureFlushChanges announces later. The loader, the list of changed textures and the object
// count live in s_state, so IGrTextureStartup must run before the first 2-D texture data is made.
const uint8_t g_grTexturePlaceholder[8] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };

namespace {

const char TEXTURE_HANDLE_NAME[] = "HGrTexture";

// Shared by all 2-D textures from IGrTextureStartup to IGrTextureShutdown; count follows the
// CIGrTexture2dData objects alive, not the handles.
struct GrTexture2dState {
    CIGrTextureLoader         loader;
    TList<CIGrTexture2dData>  changed;      // data with a changed rectangle to announce
    unsigned                  count;

    // The list threads through m_changedLink inside the data objects, so the offset has to be set
    // before anything is linked.
    GrTexture2dState () : count(0) { changed.SetLinkOffset(&CIGrTexture2dData::m_changedLink); }
};

GrTexture2dState * s_state;

// Clearing the lowest set bit leaves nothing only for a power of two: 8 & 7 is 0, but 12 & 11 is
// 8. Zero would pass that test too, hence the first operand.
bool IsPowerOfTwo (uint32_t value) {
    return value && !(value & (value - 1));
}

} // namespace

//===========================================================================
// Shared helpers
//===========================================================================
uint32_t IGrTextureNormalizeFlags (uint32_t flags) {
    // Ownership transfer concerns one creation call and is not kept with the data; CreateFromBits
    // reads it from the caller's own flags instead.
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    // The order of these tests matters: a cursor or render target first becomes single level, and
    // the next test then turns that into GR_TEXTURE_DRIVER_SINGLE.
    if (flags & (GR_TEXTURE_CURSOR | DDI_TEXTURE_RENDER_TARGET))
        flags |= GR_TEXTURE_SINGLE_LEVEL;
    if (flags & GR_TEXTURE_SINGLE_LEVEL)
        flags |= GR_TEXTURE_DRIVER_SINGLE;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        flags |= GR_TEXTURE_BLIT_SOURCE;
    return flags;
}

bool IGrTextureCheckDimsError (Coord2u dims) {
    return IGrTextureFileDimsProblem(dims) != nullptr;
}

bool GrTextureDimsValid (Coord2u dims) {
    return !IGrTextureCheckDimsError(dims);
}

// Returns null when the dimensions are usable, otherwise text that can go to
// CIGrTextureFile::Fail. Size is tested first, so a zero side is reported as too small.
const wchar_t * IGrTextureFileDimsProblem (Coord2u dims) {
    if (dims.x < GR_TEXTURE_MIN_SIDE || dims.y < GR_TEXTURE_MIN_SIDE)
        return L"dimensions too small";
    if (!IsPowerOfTwo(dims.x) || !IsPowerOfTwo(dims.y))
        return L"dimensions not a power of two";
    return nullptr;
}

// A forced, non-zero request wins even over GR_TEXTURE_SINGLE_LEVEL, but is held to the full
// chain: with a chain of 7, asking for 3 gives 3 and asking for 9 gives 7. Without the force flag
// levelsWanted is ignored.
unsigned IGrTextureLevelCount (uint32_t flags, Coord2u dims, unsigned levelsWanted) {
    const unsigned chain = ImgCalcLevelCount(dims);
    if (levelsWanted && (flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        return levelsWanted < chain ? levelsWanted : chain;
    return (flags & GR_TEXTURE_SINGLE_LEVEL) ? 1 : chain;
}

// Converts one level into driver memory; a null source writes the placeholder block instead.
void IGrTextureBltLevel (const char caller[], void * destBits, uint32_t destFormat, uint32_t destPitch,
    const void * source, EGrFormat format, Coord2u dims) {
    ASSERT(destFormat < GR_FORMATS);
    if (!source) {
        source = g_grTexturePlaceholder;
        format = GR_FORMAT_DXT1;
        // The placeholder is a single DXT1 block, so the size is cut to what one block covers and
        // the blit cannot read past its 8 bytes. Smaller levels keep their size: 2x1 stays 2x1.
        dims.x = dims.x < GR_TEXTURE_MIN_SIDE ? dims.x : GR_TEXTURE_MIN_SIDE;
        dims.y = dims.y < GR_TEXTURE_MIN_SIDE ? dims.y : GR_TEXTURE_MIN_SIDE;
    }
    void * const destTable[] = { destBits };
    const void * const sourceTable[] = { source };
    const uint32_t pitches[] = { destPitch };
    unsigned result = 0;
    ImgBlt(destTable, nullptr, (EGrFormat)destFormat, pitches, sourceTable, nullptr, format, nullptr, dims, 1, 0,
        &result);
    if (result == IMG_BLT_TWO_PASS)
        GrPerfTraceNoBlitter(__FILE__, __LINE__, caller, (EGrFormat)destFormat, format, 0);
}

// Fills levels from levelsGiven up to levels. Formats for which there is no shrink routine are
// left alone, so their remaining levels keep whatever they held.
void IGrTextureGenerateLevels (void * const bits[], EGrFormat format, Coord2u dims, unsigned levelsGiven,
    unsigned levels) {
    if (levelsGiven >= levels || !ImgMipFindShrink(format))
        return;
    ImgMipGenerate(bits, format, dims, nullptr, levelsGiven, levels);
}

// Copies the levels both sides have, then rebuilds the destination's remaining levels, but only
// the blocks the rectangle touches.
void IGrTextureBltRect (void * const destBits[], EGrFormat destFormat, Coord2u destPos, Coord2u destDims,
    unsigned destLevels, const void * const sourceBits[], EGrFormat sourceFormat, Rect2u sourceRect,
    Coord2u sourceDims, unsigned sourceLevels, uint32_t bltFlags, unsigned * result) {
    const unsigned copied = sourceLevels < destLevels ? sourceLevels : destLevels;
    ImgBltRect(destBits, nullptr, destFormat, destPos, destDims, nullptr, sourceBits, nullptr, sourceFormat,
        sourceRect, sourceDims, nullptr, copied, bltFlags, result);
    if (copied >= destLevels || !ImgMipFindShrink(destFormat))
        return;

    // The destination rectangle as ImgBltRect clipped it.
    uint32_t width  = sourceRect.x1 - sourceRect.x0;
    uint32_t height = sourceRect.y1 - sourceRect.y0;
    // Both clips use unsigned differences, so destPos must lie inside destDims and the source
    // corner inside sourceDims. A 32 wide rectangle placed at 48 in a 64 wide destination is cut
    // to 16.
    width  = width < destDims.x - destPos.x ? width : destDims.x - destPos.x;
    height = height < destDims.y - destPos.y ? height : destDims.y - destPos.y;
    width  = width < sourceDims.x - sourceRect.x0 ? width : sourceDims.x - sourceRect.x0;
    height = height < sourceDims.y - sourceRect.y0 ? height : sourceDims.y - sourceRect.y0;
    // An empty rectangle has to stop here, because the rounding up below would still give it a
    // block: position 5 with width 0 at level 1 spans texels 2 to 3.
    if (!width || !height)
        return;
    Coord2u block;
    ImgFmtGetBlockSize(&block, destFormat);
    // Bits per texel times texels per block: DXT1 has 4 bits and 4x4 blocks, which makes 8 bytes.
    const uint32_t blockBytes = ImgFmtGetBitCount(destFormat) * block.x * block.y / 8;
    uint32_t pitches[MAX_LEVEL_COUNT];
    ImgCalcLevelPitches(destFormat, destDims.x, destLevels, pitches);
    for (unsigned level = copied; level < destLevels; ++level) {
        // Texels of this level that the rectangle touches, rounded out to whole blocks.
        const Coord2u levelDims = IGrTextureLevelDims(destDims, level);
        // The start rounds down and the end rounds up, first to texels of this level and then to
        // blocks. For position 5, width 6, level 1 and 4-texel blocks, the start is (5 >> 1) / 4 =
        // 0 and the end is ((5 + 6 + 1) >> 1 = 6, + 3) / 4 = 2, so blocks 0 and 1 are rebuilt.
        const uint32_t round = (1u << level) - 1;
        const uint32_t x1 = (((destPos.x + width + round) >> level) + block.x - 1) / block.x;
        const uint32_t y1 = (((destPos.y + height + round) >> level) + block.y - 1) / block.y;
        // Rounded up as well, so a level narrower than a block still counts one: (2 + 3) / 4 = 1.
        // It caps the end computed above.
        const uint32_t xMax = (levelDims.x + block.x - 1) / block.x;
        const uint32_t yMax = (levelDims.y + block.y - 1) / block.y;
        const Rect2u rect = { (destPos.x >> level) / block.x, (destPos.y >> level) / block.y,
            x1 < xMax ? x1 : xMax, y1 < yMax ? y1 : yMax };
        ImgBltRebuildRect(destBits, destFormat, destDims, pitches, block, blockBytes, rect, level);
    }
}

//===========================================================================
// CIGrTextureData and CIGrTexture
//===========================================================================
CIGrTextureData::CIGrTextureData (uint32_t flags)
    : m_dims(), m_flags(IGrTextureNormalizeFlags(flags)), m_format(GR_FORMATS), m_levels(0), m_ownerCount(0),
      m_readOnlyTexture(nullptr), m_ready(0), m_changed(0) {
    // The id is what drivers hold; IGrTextureDataFromId turns it back into this object.
    AssignId(DDI_TYPE_TEXTURE);
}

CIGrTextureData::~CIGrTextureData () {}

// Takes one reference for the owner and counts it. At most one read-only texture may be attached
// at a time, and it is remembered so that GrTextureCreateFromFile can hand it out again.
void CIGrTextureData::AttachOwner (CIGrTexture * texture, bool readOnly) {
    // Data that cannot be modified has a single owner; further handles are made on that same
    // texture object.
    if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERT(!m_ownerCount);
    AddRef();
    ++m_ownerCount;
    if (readOnly) {
        ASSERT(!m_readOnlyTexture);
        m_readOnlyTexture = texture;
    }
}

void CIGrTextureData::DetachOwner (CIGrTexture * texture) {
    // Cleared so that a later creation from the same file does not pick up a texture that is being
    // destroyed.
    if (m_readOnlyTexture == texture)
        m_readOnlyTexture = nullptr;
    ASSERT(m_ownerCount);
    --m_ownerCount;
    // Must come last, since it may drop the final reference and destroy this object.
    Release();
}

CIGrTexture::CIGrTexture (CIGrTextureData * data, bool readOnly)
    : m_data(data), m_releaseProc(nullptr), m_releaseData(nullptr) {
    // This attaches the reference that keeps m_data valid for the whole life of the texture; the
    // destructor gives it back through DetachOwner.
    data->AttachOwner(this, readOnly);
}

CIGrTexture::~CIGrTexture () {
    // The release call-back runs while the texture still holds its data.
    if (m_releaseProc)
        m_releaseProc(m_releaseData);
    m_data->DetachOwner(this);
}

CIGrTexture * IGrTextureFromHandle (HGrTexture texture) {
    CIGrTexture * ptr = static_cast<CIGrTexture *>(HandleGetObject((HHandle)texture, HANDLE_KEY_GR_TEXTURE));
    ASSERT(ptr);
    return ptr;
}

HGrTexture IGrTextureMakeHandle (CIGrTexture * texture) {
    ASSERT(PropIsInteractive());
    return (HGrTexture)HandleCreate(texture, TEXTURE_HANDLE_NAME, HANDLE_KEY_GR_TEXTURE);
}

CIGrTextureData * IGrTextureDataFromId (uint32_t textureId) {
    return static_cast<CIGrTextureData *>(GrIdDeref(DDI_TYPE_TEXTURE, textureId));
}

CIGrTexture2dData * IGrTexture2dFromHandle (HGrTexture texture) {
    CIGrTextureData * data = IGrTextureFromHandle(texture)->m_data;
    // The cast below is valid only for 2-D data, so the type is checked first.
    ASSERT(data->GetTextureType() == DDI_TEXTURE_2D);
    return static_cast<CIGrTexture2dData *>(data);
}

GrIdObject * IGrTextureGetData (HGrTexture texture) {
    return IGrTextureFromHandle(texture)->m_data;
}

void IGrTexturePrepare (HGrTexture texture) {
    IGrTextureFromHandle(texture)->m_data->Prepare();
}

//===========================================================================
// CIGrTexture2dData
//===========================================================================
CIGrTexture2dData::CIGrTexture2dData (uint32_t flags)
    : CIGrTextureData(flags), m_bits(nullptr), m_changedRects(), m_changedRectCount(0), m_file(nullptr), m_sourceValid(1),
      m_modHead(nullptr), m_modTail(nullptr) {
    // Balanced by the destructor, which is why s_state has to outlive the 2-D data objects.
    ++s_state->count;
}

CIGrTexture2dData::~CIGrTexture2dData () {
    // Queued modifications must be gone by now; DetachOwner drops them when the last owner leaves.
    ASSERT(!m_modHead);
    GrImageFree(m_bits);
    delete m_file;
    ASSERT(s_state->count);
    --s_state->count;
}

void CIGrTexture2dData::DetachOwner (CIGrTexture * texture) {
    // The last owner's queued work goes with it; the nodes may hold the last other
    // reference on this data.
    AddRef();
    // The base call releases the owner's reference; the extra one taken above keeps m_ownerCount
    // readable afterwards.
    CIGrTextureData::DetachOwner(texture);
    if (!m_ownerCount)
        DropMods();
    Release();
}

// Frees the memory copy only where Prepare can bring it back: the texture came from a file, is
// flagged for transfer to the device, has no queued modifications and is neither a blit source nor
// modifiable. Otherwise the call does nothing.
void CIGrTexture2dData::ReleaseBits () {
    if (m_modHead || !(m_flags & DDI_TEXTURE_TRANSFER_DEVICE) || !m_file
        || (m_flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION)))
        return;
    GrImageFree(m_bits);
    m_bits = nullptr;
}

// Finishes an outstanding file load on the spot. Textures without a file, or already ready, pass
// straight through.
void CIGrTexture2dData::FinishLoad () {
    if (!m_ready && m_file)
        m_file->Load(true, nullptr);
}

void CIGrTexture2dData::Prepare () {
    // Bits the engine dropped once the driver had them come back from the file.
    if (m_ready && !m_bits && m_file && m_sourceValid && (m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && !IsRenderTarget())
        Reload(true);
    // The order matters: a reload leaves m_ready at 0, this call completes it, and only then are
    // queued modifications applied to the bits.
    FinishLoad();
    ApplyMods(true);
}

// Describes the texture to a driver after bringing it up to date. With no bits it reports one
// level of the minimum size, matching the placeholder that DdiTextureBlt and DdiTextureGetFormat
// deliver in that state.
void CIGrTexture2dData::GetDesc (Coord2u * dims, uint32_t * levels, uint32_t * flags) {
    Prepare();
    if (!m_bits && !IsRenderTarget()) {
        dims->x = dims->y = GR_TEXTURE_MIN_SIDE;
        *levels = 1;
    }
    else {
        *dims   = m_dims;
        *levels = m_levels;
    }
    *flags = m_flags;
    // The driver now has the current description, so the next MarkChanged must reach the devices
    // again. This stays after Prepare, which can itself set the flag through SetBits.
    m_changed = 0;
}

// Installs the texture's bits and description. With adopt set, the block belongs to this method on
// every path: it is either kept or freed. The result is true only when adoption was asked for but
// the block had to be copied.
bool CIGrTexture2dData::SetBits (void ** bits, EGrFormat format, Coord2u dims, unsigned levelsGiven,
    unsigned levelsWanted, bool adopt) {
    ASSERT(!m_bits);
    if ((m_flags & GR_TEXTURE_CURSOR) && (dims.x != GR_TEXTURE_CURSOR_SIDE || dims.y != GR_TEXTURE_CURSOR_SIDE)) {
        LogMsg(2, "Cursor dimensions must be %ux%u", GR_TEXTURE_CURSOR_SIDE, GR_TEXTURE_CURSOR_SIDE);
        if (adopt)
            GrImageFree(bits);
        return false;
    }
    const unsigned levels = IGrTextureLevelCount(m_flags, dims, levelsWanted);
    m_format = format;
    m_dims   = dims;
    m_levels = levels;

    bool refused = false;
    // Render targets and calls without bits get only a format, size and level count; m_bits stays
    // null.
    if (!bits || IsRenderTarget()) {
        if (adopt)
            GrImageFree(bits);
    }
    else if (adopt && (ImgIsAllocBlock(bits, format, dims, levels, nullptr) || ImgIsAllocBlock(bits, format, dims, 0, nullptr))) {
        // A block of exactly these levels, or of the whole chain of which the texture
        // uses the first ones.
        m_bits = bits;
    }
    else {
        refused = adopt;
        m_bits = ImgAlloc(format, dims, levels, nullptr);
        // Only levels present on both sides can be copied. With 1 level given and 5 needed, one is
        // copied here and the other four are left to IGrTextureGenerateLevels below.
        const unsigned copied = levelsGiven < levels ? levelsGiven : levels;
        if (m_bits && copied) {
            unsigned result;
            ImgBlt(m_bits, nullptr, format, nullptr, bits, nullptr, format, nullptr, dims, copied, 0, &result);
        }
        if (adopt)
            GrImageFree(bits);
    }
    if (m_bits && levelsGiven && levelsGiven < levels)
        IGrTextureGenerateLevels(m_bits, format, dims, levelsGiven, levels);
    // Readiness is set once the bits are in place, and queued modifications are applied after
    // that.
    m_ready = 1;
    MarkChanged();
    ApplyMods(false);
    return refused;
}

// Turns the loaded file into bits. A format or size problem is reported to the file record, and a
// block already decoded is freed first, because only SetBits takes it over.
void CIGrTexture2dData::DecodeFile (CIGrTextureFile * file, unsigned bytes, const void * data) {
    void ** bits = nullptr;
    EGrFormat format = GR_FORMATS;
    Coord2u dims = { 0, 0 };
    unsigned levels = 0;
    if (!GrImageRead(bytes, data, &bits, nullptr, &format, &dims, &levels)) {
        file->Fail(L"format unrecognized");
        return;
    }
    if (const wchar_t * problem = IGrTextureFileDimsProblem(dims)) {
        GrImageFree(bits);
        file->Fail(problem);
        return;
    }
    // The reader's block holds the whole chain; a texture that keeps fewer levels
    // adopts it all the same, and any block it cannot adopt is copied.
    SetBits(bits, format, dims, levels, levels, true);
}

void CIGrTexture2dData::SetPlaceholder () {
    ASSERT(!m_bits);
    // Keeps Prepare from reloading the file and makes GrTextureSampleAlpha return 0 for this
    // texture.
    m_sourceValid = 0;
    m_format = GR_FORMAT_DXT1;
    m_dims.x = m_dims.y = GR_TEXTURE_MIN_SIDE;
    m_levels = 1;
    // One level of one DXT1 block takes 8 bytes, exactly the size of the table copied in.
    m_bits = ImgAlloc(GR_FORMAT_DXT1, m_dims, 1, nullptr);
    memcpy(m_bits[0], g_grTexturePlaceholder, sizeof(g_grTexturePlaceholder));
    m_ready = 1;
    MarkChanged();
    ApplyMods(false);
}

// Sends the file through the loader again, at once when force is set, otherwise leaving it pending
// for FinishLoad or the loader. The old bits must already be gone, because SetBits and
// SetPlaceholder assert that there are none.
void CIGrTexture2dData::Reload (bool force) {
    ASSERT(m_file);
    char text[400];
    StrPrintfA(text, ARRSIZE(text), "CIGrTexture2dData::Reload() Forcing reload of texture data from file '%S'",
        m_file->m_name);
    DdiTrace(text);
    // FinishLoad skips textures that are ready, so without this a pending reload would not be
    // completed there.
    m_ready = 0;
    m_file->MakePending();
    if (force)
        m_file->Load(true, nullptr);
}

// Announces a change of the whole texture. Repeated calls cost nothing until GetDesc clears the
// flag, since the devices have already been told to let go of it.
void CIGrTexture2dData::MarkChanged () {
    if (m_changed)
        return;
    m_changed = 1;
    // Collected rectangles are pointless once the whole texture is to be rebuilt, so it leaves the
    // list to be flushed.
    m_changedLink.Unlink();
    GrIdReleaseOnDevices(DDI_TYPE_TEXTURE, GetId());
}

namespace {

Rect2u Union (const Rect2u & a, const Rect2u & b) {
    return { a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1,
        a.y1 > b.y1 ? a.y1 : b.y1 };
}

// Widened before multiplying: 65536 x 65536 texels would wrap to 0 in 32 bits.
uint64_t Area (const Rect2u & r) {
    return (uint64_t)(r.x1 - r.x0) * (r.y1 - r.y0);
}

// Overlapping or sharing a side (not a corner alone): uploaded as one rectangle.
bool Touching (const Rect2u & a, const Rect2u & b) {
    // Strict comparisons, because the end coordinates are exclusive and equal values mean a shared
    // side.
    if (a.x0 > b.x1 || b.x0 > a.x1 || a.y0 > b.y1 || b.y0 > a.y1)
        return false;
    // {0,0,4,4} and {4,0,8,4} meet on x only and count as touching; {0,0,4,4} and {4,4,8,8} meet
    // on both axes, at a corner, and do not.
    const bool cornerX = a.x1 == b.x0 || b.x1 == a.x0;
    const bool cornerY = a.y1 == b.y0 || b.y1 == a.y0;
    return !(cornerX && cornerY);
}

} // namespace

// Adds a rectangle while keeping the stored ones apart from each other and at most CHANGED_RECTS
// in number, merging where needed.
void CIGrTexture2dData::AddChangedRect (const Rect2u & rect) {
    if (m_changed)
        return;         // the driver rebuilds the whole texture anyway
    if (!m_changedLink.IsLinked()) {
        // Being linked is what makes the stored rectangles valid. MarkChanged unlinks without
        // resetting the count, so stale entries are discarded here.
        m_changedRectCount = 0;
        s_state->changed.LinkTail(this);
    }
    Rect2u added = rect;
    for (;;) {
        // What the new rectangle touches joins it (and may then touch another).
        unsigned i = 0;
        while (i < m_changedRectCount) {
            if (Touching(added, m_changedRects[i])) {
                added = Union(added, m_changedRects[i]);
                // The last entry fills the gap, and the scan restarts because the grown rectangle
                // may now touch entries already passed.
                m_changedRects[i] = m_changedRects[--m_changedRectCount];
                i = 0;
            }
            else
                ++i;
        }
        if (m_changedRectCount < CHANGED_RECTS)
            break;
        // No room: it joins the rectangle whose union adds the fewest texels not changed.
        unsigned best = 0;
        uint64_t bestWaste = UINT64_MAX;
        for (unsigned j = 0; j < m_changedRectCount; ++j) {
            // The new rectangle's own area is included, but it adds the same amount to every
            // candidate and leaves the choice unchanged. For {0,0,4,4} against {8,0,12,4} the
            // union is 48 texels, less 16 gives 32: 16 new ones and 16 in the gap.
            const uint64_t waste = Area(Union(added, m_changedRects[j])) - Area(m_changedRects[j]);
            if (waste < bestWaste) {
                bestWaste = waste;
                best = j;
            }
        }
        // The union goes round the loop again, as it may touch others. Each such pass removes an
        // entry, so room is certain to appear.
        added = Union(added, m_changedRects[best]);
        m_changedRects[best] = m_changedRects[--m_changedRectCount];
    }
    m_changedRects[m_changedRectCount++] = added;
}

void CIGrTexture2dData::AddChangedLevel0 () {
    const Rect2u whole = { 0, 0, m_dims.x, m_dims.y };
    AddChangedRect(whole);
}

//===========================================================================
// Module state and hooks
//===========================================================================
void IGrTextureStartup () {
    s_state = new GrTexture2dState;
    IGrTextureModStartup();
}

void IGrTextureShutdown () {
    // Taken down in the reverse order of startup, while s_state still exists.
    IGrTextureModShutdown();
    delete s_state;
    s_state = nullptr;
}

// Announces the collected rectangles to the devices and empties the list.
void IGrTextureFlushChanges () {
    while (CIGrTexture2dData * data = s_state->changed.Head()) {
        // Unlinked first, so that the loop moves on and the next AddChangedRect starts a new
        // collection.
        s_state->changed.Unlink(data);
        for (unsigned i = 0; i < data->m_changedRectCount; ++i)
            GrIdNotifyTextureUpdate(data->GetId(), data->m_changedRects[i]);
        data->m_changedRectCount = 0;
    }
}

void GrTextureEndFrame () {
    s_state->loader.EndFrame();
    IGrTextureModEndFrame();
}

unsigned IGrTextureGetCount () {
    return s_state->count;
}

// Unlike IGrTextureGetCount, this may be called before startup and after shutdown, when it gives
// 0.
unsigned GrTextureGetLiveCount () {
    return s_state ? s_state->count : 0;
}

bool IGrTextureIsFinal (HGrTexture texture) {
    return IGrTexture2dFromHandle(texture)->IsReadyNoMods();
}

bool GrTextureIsPending (HGrTexture texture) {
    return !IGrTexture2dFromHandle(texture)->IsReadyNoMods();
}

//===========================================================================
// Creation
//===========================================================================
void IGrTextureTraceRefused (const char caller[], const char what[], Coord2u dims, unsigned levels) {
    char text[128];
    StrPrintfA(text, ARRSIZE(text), "%s(): Transfer of %s ownership rejected (%ux%u, %u levels)", caller, what,
        dims.x, dims.y, levels);
    DdiTrace(text);
}

namespace {

// Shared by both creators from bits. Dimensions and format must already be valid, as they are only
// asserted, and paletted formats are not accepted.
CIGrTexture * CreateFromBits (const char caller[], void ** bits, EGrFormat format, Coord2u dims, unsigned levels,
    uint32_t flags) {
    ASSERT(bits);
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(!IGrTextureCheckDimsError(dims));
    ASSERT(levels);
    CIGrTexture2dData * data = new CIGrTexture2dData(flags);
    // The ownership flag comes from the caller's flags, since the data's copy has been stripped of
    // it. A true result means the block was copied and freed, which is only worth a trace.
    if (data->SetBits(bits, format, dims, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0))
        IGrTextureTraceRefused(caller, "texture", dims, levels);
    CIGrTexture * texture = new CIGrTexture(data, !(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION));
    // This reference belongs to the caller, who must release it.
    texture->AddRef();
    return texture;
}

} // namespace

CIGrTexture * IGrTextureCreate (void ** bits, EGrFormat format, Coord2u dims, unsigned levels, uint32_t flags) {
    return CreateFromBits("IGrTextureCreate", bits, format, dims, levels, flags);
}

HGrTexture GrTextureCreate (void ** bits, EGrFormat format, Coord2u dims, unsigned levels, uint32_t flags) {
    ASSERT(PropIsInteractive());
    CIGrTexture * texture = CreateFromBits("GrTextureCreate", bits, format, dims, levels, flags);
    HGrTexture handle = IGrTextureMakeHandle(texture);
    // Drops the reference from CreateFromBits, leaving the handle to keep the texture alive.
    texture->Release();
    return handle;
}

// Makes a modifiable texture with a description but no bits. An explicit level count goes together
// with GR_TEXTURE_FORCE_MIP_LEVELS; otherwise levels must be 0 and the count follows from the
// flags and dimensions.
HGrTexture GrTextureCreateBlank (EGrFormat format, Coord2u dims, unsigned levels, uint32_t flags) {
    ASSERT(PropIsInteractive());
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(!IGrTextureCheckDimsError(dims));
    ASSERT(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS));
    CIGrTexture2dData * data = new CIGrTexture2dData(flags | GR_TEXTURE_ENABLE_MODIFICATION);
    data->m_format = format;
    data->m_dims   = dims;
    if (flags & GR_TEXTURE_FORCE_MIP_LEVELS)
        data->m_levels = levels;
    else
        data->m_levels = (data->m_flags & GR_TEXTURE_SINGLE_LEVEL) ? 1 : ImgCalcLevelCount(dims);
    // There is nothing to load, so the texture counts as ready although m_bits is null.
    data->m_ready = 1;
    return IGrTextureMakeHandle(new CIGrTexture(data, false));
}

HGrTexture GrTextureCreateRenderTargetFormat (Coord2u dims, EGrFormat format, bool extra) {
    ASSERT(PropIsInteractive());
    ASSERT(format < GR_FORMATS);
    const uint32_t flags = DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_DRIVER_SINGLE
        | (extra ? GR_TEXTURE_DRIVER_EXTRA : 0);
    CIGrTexture2dData * data = new CIGrTexture2dData(flags);
    // Null bits make SetBits record only the description, and with the force flag the one level
    // asked for is the one level used.
    data->SetBits(nullptr, format, dims, 1, 1, false);
    return IGrTextureMakeHandle(new CIGrTexture(data, true));
}

HGrTexture GrTextureCreateRenderTarget (Coord2u dims, bool withAlpha) {
    return GrTextureCreateRenderTargetFormat(dims, withAlpha ? GR_FORMAT_ARGB8888 : GR_FORMAT_XRGB8888, false);
}

// Shares data between requests for the same file and makes a new file record only when the loader
// has none.
HGrTexture GrTextureCreateFromFile (const wchar_t filename[], uint32_t flags) {
    ASSERT(PropIsInteractive());
    ASSERT(filename);
    ASSERT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    // The same file loaded with one level and with a full chain needs different data, so the two
    // are looked up under separate keys.
    const uint32_t key = (IGrTextureNormalizeFlags(flags) & GR_TEXTURE_SINGLE_LEVEL) ? 0 : 1;
    CIGrTextureFile * found = s_state->loader.Find(filename, key);
    CIGrTexture2dData * data;
    CIGrTextureFile * record = nullptr;
    if (found) {
        data = static_cast<CIGrTexture2dData *>(found->m_data);
        // Flags accumulate over requests: data shared by several callers has to satisfy them all.
        data->m_flags |= IGrTextureNormalizeFlags(flags);
        if ((data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
            // A texture that is read back keeps its bits for good.
            data->m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
            // If the bits were already dropped after upload they are fetched again, without
            // blocking here.
            if (data->m_sourceValid && data->m_ready && !data->m_bits)
                data->Reload(false);
        }
    }
    else {
        data = new CIGrTexture2dData(flags);
        record = new CIGrTextureFile(&s_state->loader, filename, key, data);
        s_state->loader.Add(record);
    }

    const bool modifiable = (IGrTextureNormalizeFlags(flags) & GR_TEXTURE_ENABLE_MODIFICATION) != 0;
    // Decided by this request's flags, not the accumulated ones. A modifiable request gets its own
    // texture object; a read-only one reuses the existing read-only object if there is one.
    CIGrTexture * texture = (modifiable || !data->m_readOnlyTexture) ? new CIGrTexture(data, !modifiable)
        : data->m_readOnlyTexture;
    HGrTexture handle = IGrTextureMakeHandle(texture);

    // Loading starts only after the data has an owner and a handle. The record is kept for later
    // reloads if Load returns true and deleted otherwise.
    if (record) {
        if (record->Load(false, nullptr)) {
            ASSERT(!data->m_file);
            data->m_file = record;
        }
        else
            delete record;
    }
    return handle;
}

// Copies no bits. Modifiable 2-D data gets another texture object as an additional owner, while
// other textures just get a second handle on the same object.
HGrTexture GrTextureDuplicate (HGrTexture texture) {
    CIGrTexture * ptr = IGrTextureFromHandle(texture);
    CIGrTextureData * data = ptr->m_data;
    if (data->GetTextureType() == DDI_TEXTURE_2D && (data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
        return IGrTextureMakeHandle(new CIGrTexture(data, false));
    return IGrTextureMakeHandle(ptr);
}

void GrTextureDestroy (HGrTexture texture) {
    HandleCloseSafe((HHandle)texture);
}

//===========================================================================
// Queries
//===========================================================================
unsigned GrTextureSampleAlpha (HGrTexture texture, float u, float v, unsigned level) {
    CIGrTexture2dData * data = IGrTexture2dFromHandle(texture);
    if (!data->m_ready && data->m_file)
        DdiTrace("GrTextureSampleAlpha blocking on texture data.");
    data->Prepare();
    // A texture whose file failed holds the DXT1 placeholder: it is transparent.
    if (!data->m_bits || !data->m_sourceValid)
        return 0;
    // Levels past the end use the smallest one: level 9 of a 7-level texture samples level 6.
    const unsigned used = level < data->m_levels ? level : data->m_levels - 1;
    const ImgTexCoord uv = { u, v };
    return ImgSampleAlphaDxt5(data->m_bits[used], data->m_format, IGrTextureLevelDims(data->m_dims, used), uv);
}

void GrTextureResizeRenderTarget (HGrTexture texture, Coord2u dims, EGrFormat format) {
    CIGrTexture2dData * data = IGrTexture2dFromHandle(texture);
    ASSERT(data->GetFlags() & DDI_TEXTURE_RENDER_TARGET);
    ASSERT(format < GR_FORMATS);
    data->m_dims   = dims;
    data->m_format = format;
    // Cleared so that MarkChanged does not return early: the devices must drop the old target even
    // if an earlier change is still waiting to be read.
    data->m_changed = 0;
    data->MarkChanged();
}

//===========================================================================
// Driver call-backs
//===========================================================================
namespace {

CIGrTexture2dData * Data2d (uint32_t textureId) {
    CIGrTextureData * data = IGrTextureDataFromId(textureId);
    ASSERT(data->GetTextureType() == DDI_TEXTURE_2D);
    return static_cast<CIGrTexture2dData *>(data);
}

// The fall-back formats after the texture's own, by rule.
unsigned FallbackFormats (EGrFormat format, EGrFormat out[8]) {
    const uint32_t kind = ImgFmtClassify(format);
    unsigned count = 0;
    if (kind & IMG_FMT_SIGNED)
        return 0;
    const bool alpha = (kind & IMG_FMT_ALPHA) != 0;
    if (kind & IMG_FMT_PACKED_LUMINANCE)
        out[count++] = GR_FORMAT_AL88;
    else if (format == GR_FORMAT_RGB888)
        out[count++] = GR_FORMAT_ARGB8888;
    else if (format == GR_FORMAT_RGB555)
        out[count++] = GR_FORMAT_ARGB1555;
    else if (format == GR_FORMAT_DXT1)
        out[count++] = GR_FORMAT_DXT3;
    else if (format == GR_FORMAT_DXTA)
        out[count++] = GR_FORMAT_DXT5;
    if (!alpha) {
        if (format != GR_FORMAT_RGB565)
            out[count++] = GR_FORMAT_RGB565;
        if (format != GR_FORMAT_RGB555)
            out[count++] = GR_FORMAT_RGB555;
    }
    // ARGB1555 keeps a single alpha bit, so formats with full alpha skip it. RGB555 is left out
    // because it already listed ARGB1555 as its first choice.
    if (!(kind & IMG_FMT_ALPHA_FULL) && format != GR_FORMAT_RGB555 && format != GR_FORMAT_ARGB1555)
        out[count++] = GR_FORMAT_ARGB1555;
    if (format != GR_FORMAT_ARGB4444)
        out[count++] = GR_FORMAT_ARGB4444;
    if (!alpha && format != GR_FORMAT_RGB888) {
        out[count++] = GR_FORMAT_RGB888;
        if (format != GR_FORMAT_XRGB8888)
            out[count++] = GR_FORMAT_XRGB8888;
    }
    // RGB888 is excluded because ARGB8888 is already at the head of its list.
    if (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_RGB888)
        out[count++] = GR_FORMAT_ARGB8888;
    return count;
}

} // namespace

void DdiTextureReleaseBits (uint32_t textureId) {
    IGrTextureDataFromId(textureId)->ReleaseBits();
}

void DdiTextureBlt (uint32_t textureId, void * destBits, uint32_t destFormat, uint32_t destPitch, uint32_t level) {
    CIGrTexture2dData * data = Data2d(textureId);
    ASSERT(!data->IsRenderTarget());
    if (data->m_bits) {
        ASSERT(level < data->m_levels);
        IGrTextureBltLevel("DdiTextureBlt()", destBits, destFormat, destPitch, data->m_bits[level], data->m_format,
            IGrTextureLevelDims(data->m_dims, level));
    }
    else {
        // Without bits the driver was told of a minimum-size texture, so level sizes are derived
        // from that and not from m_dims.
        const Coord2u four = { GR_TEXTURE_MIN_SIDE, GR_TEXTURE_MIN_SIDE };
        IGrTextureBltLevel("DdiTextureBlt()", destBits, destFormat, destPitch, nullptr, GR_FORMAT_DXT1,
            IGrTextureLevelDims(four, level));
    }
}

void DdiTextureBltRect (uint32_t textureId, void * const destBits[], uint32_t destFormat, const Coord2u * destPos,
    const Coord2u * destDims, const uint32_t destPitches[], const Rect2u * sourceRect, uint32_t levels) {
    // The id may have died before the driver gets to the update; such a request is dropped, as is
    // one for a texture without bits.
    if (!GrIdIsLive(DDI_TYPE_TEXTURE, textureId))
        return;
    CIGrTexture2dData * data = Data2d(textureId);
    ASSERT(!(data->m_flags & DDI_TEXTURE_RENDER_TARGET));
    if (!data->m_bits)
        return;
    unsigned result = 0;
    ImgBltRect(destBits, nullptr, (EGrFormat)destFormat, *destPos, *destDims, destPitches, data->m_bits, nullptr,
        data->m_format, *sourceRect, data->m_dims, nullptr, levels, 0, &result);
    if (result == IMG_BLT_TWO_PASS)
        GrPerfTraceNoBlitter(__FILE__, __LINE__, "DdiTextureBltRect()", (EGrFormat)destFormat, data->m_format, 0);
}

void DdiTextureGetDesc (uint32_t textureId, Coord2u * dims, uint32_t * levels, uint32_t * flags) {
    IGrTextureDataFromId(textureId)->GetDesc(dims, levels, flags);
}

// Lets a driver walk the formats until one suits: index 0 is the texture's own, index n is
// fallback n - 1, and 0 is returned past the end. For RGB888, index 1 gives ARGB8888.
uint32_t DdiTextureGetFormat (uint32_t textureId, uint32_t index, uint32_t * format, uint32_t * bitsPerPixel) {
    CIGrTextureData * data = IGrTextureDataFromId(textureId);
    EGrFormat own = data->GetFormat();
    // Without bits the driver will be given the DXT1 placeholder, so the format must agree with
    // it. Render targets have no bits by nature and keep their own format.
    if (data->GetTextureType() == DDI_TEXTURE_2D && !static_cast<CIGrTexture2dData *>(data)->m_bits
        && !data->IsRenderTarget())
        own = GR_FORMAT_DXT1;
    // GR_FORMATS is the value set at construction and means that no format is known yet.
    if (own >= GR_FORMATS)
        return 0;
    EGrFormat chosen = own;
    if (index) {
        EGrFormat list[8];
        if (index > FallbackFormats(own, list))
            return 0;
        chosen = list[index - 1];
    }
    *format = chosen;
    *bitsPerPixel = ImgFmtGetBitCount(chosen);
    return 1;
}

uint32_t DdiTextureGetType (uint32_t textureId) {
    return IGrTextureDataFromId(textureId)->GetTextureType();
}

uint32_t DdiTextureExists (uint32_t textureId) {
    return GrIdIsLive(DDI_TYPE_TEXTURE, textureId) ? 1 : 0;
}
