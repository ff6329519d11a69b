// Cube textures: six faces with their mip chains, from bits or from DDS cube files that
// load in the background; the driver pulls one face and level at a time (call-back 33).
#include "engine/gr/grtexlocal.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"

namespace {

// Keeps cube images as read-only data shared between handles and feeds them to the driver. Bits
// come straight from GrTextureCubeCreate or from a file record, whose Load calls DecodeFile; both
// paths lead to SetBits, while a file that fails ends in SetPlaceholder. Either one marks the data
// ready and drops the devices' copy, and GetDesc then describes it anew before DdiTextureCubeBlt
// hands out levels. Until bits exist, anything but a render target is described as a 4 x 4 DXT1
// texture with one level. The module state has to exist before the first data object, which counts
// itself there.
const char CUBE_HANDLE_NAME[] = "HGrTextureCube";

class CIGrTextureCubeData : public CIGrTextureData {
public:
    explicit CIGrTextureCubeData (uint32_t flags);
    ~CIGrTextureCubeData () override;

    void      GetDesc (Coord2u * dims, uint32_t * levels, uint32_t * flags) override;
    EGrFormat GetFormat () const override;
    uint32_t  GetTextureType () const override { return DDI_TEXTURE_CUBE; }
    void      DecodeFile (CIGrTextureFile * file, unsigned bytes, const void * data) override;
    void      SetPlaceholder () override;
    const wchar_t * Kind () const override { return L"Cube texture"; }

    bool SetBits (void *** faces, EGrFormat format, Coord2u dims, unsigned levelsGiven, unsigned levelsWanted,
        bool transfer);
    void MarkStale ();

    void ***          m_bits;               // six level tables in one block, or null
    // Set once the first load step has succeeded. The data owns the record and deletes it, which
    // also takes it out of the loader's cache and pending list.
    CIGrTextureFile * m_file;
};

struct GrTextureCubeState {
    CIGrTextureLoader loader;
    unsigned          count;

    GrTextureCubeState () : count(0) {}
};

GrTextureCubeState * s_cube;

void CIGrTextureCubeData::DecodeFile (CIGrTextureFile * file, unsigned bytes, const void * data) {
    void *** faces = nullptr;
    EGrFormat format = GR_FORMATS;
    Coord2u dims = { 0, 0 };
    unsigned levels = 0;
    const bool result = GrImageReadCube(bytes, data, &faces, &format, &dims, &levels);
    ASSERT(result == (faces != nullptr));
    if (!faces) {
        file->Fail(L"format unrecognized");
        return;
    }
    // The decoded block still belongs to this method here, so refusing its dimensions must free it
    // before Fail installs the placeholder.
    if (const wchar_t * problem = IGrTextureFileDimsProblem(dims)) {
        MemFree(faces);
        file->Fail(problem);
        return;
    }
    // With transfer on, SetBits either keeps the block or frees it, so faces must not be touched
    // afterwards.
    SetBits(faces, format, dims, levels, levels, true);
}

//===========================================================================
// CIGrTextureCubeData
//===========================================================================
CIGrTextureCubeData::CIGrTextureCubeData (uint32_t flags)
    : CIGrTextureData(flags), m_bits(nullptr), m_file(nullptr) {
    ++s_cube->count;
}

CIGrTextureCubeData::~CIGrTextureCubeData () {
    MemFree(m_bits);
    delete m_file;
    ASSERT(s_cube->count);
    --s_cube->count;
}

void CIGrTextureCubeData::MarkStale () {
    // The flag stays set until GetDesc clears it, so a run of changes releases the devices' copy
    // once only.
    if (m_changed)
        return;
    m_changed = 1;
    GrIdReleaseOnDevices(DDI_TYPE_TEXTURE, GetId());
}

// Returns true only when a transfer was asked for and the bits had to be copied instead. After a
// transfer the caller's block is gone in every case: adopted, or freed here.
bool CIGrTextureCubeData::SetBits (void *** faces, EGrFormat format, Coord2u dims, unsigned levelsGiven,
    unsigned levelsWanted, bool transfer) {
    ASSERT(!m_bits);
    const unsigned levels = IGrTextureLevelCount(m_flags, dims, levelsWanted);
    m_format = format;
    m_dims   = dims;
    m_levels = levels;

    bool rejected = false;
    // A render target keeps no bits in memory, so a block handed over for one is simply freed.
    if (!faces || IsRenderTarget()) {
        if (transfer)
            MemFree(faces);
    }
    else if (transfer && (ImgIsCubeAllocBlock(faces, format, dims, levels) || ImgIsCubeAllocBlock(faces, format, dims, 0)))
        m_bits = faces;
    else {
        rejected = transfer;
        m_bits = ImgAllocCube(format, dims, levels);
        // Copies only what both sides have. A 64 x 64 image given with 1 level for a chain of 7
        // copies level 0 here, and levels 1 to 6 are generated below.
        const unsigned copied = levelsGiven < levels ? levelsGiven : levels;
        for (unsigned face = 0; m_bits && copied && face < IMG_CUBE_FACES; ++face)
            ImgBlt(m_bits[face], nullptr, format, nullptr, faces[face], nullptr, format, nullptr, dims, copied, 0,
                nullptr);
        if (transfer)
            MemFree(faces);
    }
    if (m_bits && levelsGiven && levelsGiven < levels)
        for (unsigned face = 0; face < IMG_CUBE_FACES; ++face)
            IGrTextureGenerateLevels(m_bits[face], format, dims, levelsGiven, levels);
    m_ready = 1;
    MarkStale();
    return rejected;
}

void CIGrTextureCubeData::SetPlaceholder () {
    ASSERT(!m_bits);
    m_dims.x = m_dims.y = GR_TEXTURE_MIN_SIDE;
    m_format = GR_FORMAT_DXT1;
    m_levels = (m_flags & GR_TEXTURE_SINGLE_LEVEL) ? 1 : ImgCalcLevelCount(m_dims);
    if (!IsRenderTarget()) {
        m_bits = ImgAllocCube(GR_FORMAT_DXT1, m_dims, m_levels);
        for (unsigned face = 0; face < IMG_CUBE_FACES; ++face) {
            // A 4 x 4 DXT1 level is one block of 8 bytes, the size of the placeholder, so this
            // fills level 0; the 2 x 2 and 1 x 1 levels are left to the generator.
            memcpy(m_bits[face][0], g_grTexturePlaceholder, sizeof(g_grTexturePlaceholder));
            IGrTextureGenerateLevels(m_bits[face], GR_FORMAT_DXT1, m_dims, 1, m_levels);
        }
    }
    m_ready = 1;
    MarkStale();
}

void CIGrTextureCubeData::GetDesc (Coord2u * dims, uint32_t * levels, uint32_t * flags) {
    // An opened file is finished now, without waiting for its bytes, so that the driver gets the
    // real size. A file that is not open yet is left to later polls.
    if (!m_ready && m_file && m_file->m_file && !m_bits)
        m_file->Load(true, nullptr);
    // Cleared after the load, which sets it through MarkStale; left set, it would make MarkStale
    // ignore the next change.
    m_changed = 0;
    if (!m_bits && !IsRenderTarget()) {
        dims->x = dims->y = GR_TEXTURE_MIN_SIDE;
        *levels = 1;
    }
    else {
        *dims   = m_dims;
        *levels = m_levels;
    }
    *flags = m_flags;
}

EGrFormat CIGrTextureCubeData::GetFormat () const {
    // Has to test the same condition as GetDesc, so that size and format describe the same image.
    return (!m_bits && !IsRenderTarget()) ? GR_FORMAT_DXT1 : m_format;
}

HGrTextureCube MakeCubeHandle (CIGrTextureCubeData * data) {
    // Cube data has a single read-only owner: further handles on the same data reuse it, and only
    // the first one creates it.
    CIGrTexture * texture = data->m_readOnlyTexture ? data->m_readOnlyTexture : new CIGrTexture(data, true);
    ASSERT(PropIsInteractive());
    return (HGrTextureCube)HandleCreate(texture, CUBE_HANDLE_NAME, HANDLE_KEY_GR_TEXTURE);
}

} // namespace

//===========================================================================
// Module
//===========================================================================
void IGrTextureCubeStartup () {
    s_cube = new GrTextureCubeState;
}

void IGrTextureCubeShutdown () {
    delete s_cube;
    s_cube = nullptr;
}

unsigned IGrTextureCubeGetCount () {
    return s_cube->count;
}

void GrTextureCubeLoadPending () {
    // Cubes have a loader of their own, so its frame count and byte budget cover cube files only.
    s_cube->loader.EndFrame();
}

HGrTextureCube GrTextureCubeCreate (void ** const faces[], EGrFormat format, Coord2u dims, unsigned levels,
    uint32_t flags) {
    ASSERT(faces);
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(!IGrTextureCheckDimsError(dims));
    ASSERT(levels);
    ASSERT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    CIGrTextureCubeData * data = new CIGrTextureCubeData(flags);
    // The const is cast away because a transferred block may be adopted or freed; without the
    // transfer flag the faces are only read.
    if (data->SetBits((void ***)faces, format, dims, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0))
        IGrTextureTraceRefused("GrTextureCubeCreate", "cube texture", dims, levels);
    return MakeCubeHandle(data);
}

HGrTextureCube GrTextureCubeCreateFromFile (const wchar_t filename[], uint32_t flags) {
    ASSERT(filename);
    ASSERT(!(flags & GR_TEXTURE_CURSOR));
    ASSERT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    ASSERT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    // The level choice is part of the cache key: one file asked for both as single level and
    // mip-mapped gets two records and two data objects.
    const uint32_t key = (flags & GR_TEXTURE_SINGLE_LEVEL) ? 0 : 1;
    CIGrTextureFile * found = s_cube->loader.Find(filename, key);
    CIGrTextureCubeData * data;
    CIGrTextureFile * record = nullptr;
    if (found) {
        data = static_cast<CIGrTextureCubeData *>(found->m_data);
        // The data is shared, so flags of a later request are added for every handle on it.
        data->m_flags |= IGrTextureNormalizeFlags(flags);
    }
    else {
        data = new CIGrTextureCubeData(flags);
        record = new CIGrTextureFile(&s_cube->loader, filename, key, data);
        s_cube->loader.Add(record);
    }
    // Made before the load, so that the data already has its owner when Load decodes or fails.
    HGrTextureCube handle = MakeCubeHandle(data);
    if (record) {
        // True also covers a file still waiting and one whose contents were refused: that record
        // stays cached, and later requests share its placeholder.
        if (record->Load(false, nullptr)) {
            ASSERT(!data->m_file);
            data->m_file = record;
        }
        else {
            // Missing: the record goes, so a later request looks again.
            delete record;
        }
    }
    return handle;
}

void GrTextureCubeDestroy (HGrTextureCube texture) {
    HandleCloseSafe((HHandle)texture);
}

void DdiTextureCubeBlt (uint32_t textureId, uint32_t face, void * destBits, uint32_t destFormat, uint32_t destPitch,
    uint32_t level) {
    CIGrTextureData * base = IGrTextureDataFromId(textureId);
    ASSERT(base->GetTextureType() == DDI_TEXTURE_CUBE);
    CIGrTextureCubeData * data = static_cast<CIGrTextureCubeData *>(base);
    ASSERT(!(data->m_flags & DDI_TEXTURE_RENDER_TARGET));
    ASSERT(face < IMG_CUBE_FACES);
    const void * source = nullptr;
    // Without bits the source stays null, which converts the placeholder, and the level's size is
    // derived from 4 x 4: level 1 gives 2 x 2, level 2 and beyond 1 x 1.
    Coord2u dims = { GR_TEXTURE_MIN_SIDE, GR_TEXTURE_MIN_SIDE };
    if (data->m_bits) {
        // The level is checked only against real bits, since the placeholder answers for any
        // level.
        ASSERT(level < data->m_levels);
        source = data->m_bits[face][level];
        dims = data->m_dims;
    }
    IGrTextureBltLevel("DdiTextureCubeBlt()", destBits, destFormat, destPitch, source, data->m_format,
        IGrTextureLevelDims(dims, level));
}
