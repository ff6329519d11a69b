// The water layer: its chunk, the waves, the choice and building of a technique
// (textures, materials, the disc), the reflection target and the per-frame animation.
#include <cmath>
#include <cstring>
#include "engine/map/mapwaterlocal.h"
#include "engine/map/maplocal.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/services/msreader.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"

namespace {

const float    PI = 3.14159265358979f;
const float    TWO_PI = 2 * PI;
// At these speeds the three waves come round in about 22, 6.7 and 2.7 seconds, and as the periods
// share no short multiple the surface does not visibly repeat.
const float    WAVE_SPEED[3] = { 0.28611958f, 0.9336085f, 2.3271058f };     // radians per second, waves 1..3
const float    WAVE_WEIGHT[3] = { 0.25f, 0.5f, 0.75f };
const uint32_t CHUNK_VERSION = 1;
// Four bytes of version followed by one byte of reflection quality; MapWaterLoad reads them in
// that order.
const unsigned CHUNK_BYTES   = 5;
const uint32_t LOW_VIDEO_MEMORY = 0x4000000;
const uint32_t CAP_PROGRAMMABLE = 0x200;
const uint32_t CAP_RENDER_TARGETS = 0x80000;
const uint32_t CAP_FRESNEL_A = 0x8000, CAP_FRESNEL_B = 0x800000;
const uint32_t GREY_NOISE  = 0xFF808080;
const uint32_t BLACK_PATTERN = 0xFF000000;
const uint32_t WATER_LAYER = 7;
// A ring's first and last vertex share one position (angles 0 and 2 pi), so 24 vertices span 23
// segments. That gives 1 + 16 * 24 = 385 vertices and 3 * 24 + 6 * 15 * 23 = 2142 indices, and
// vertex numbers fit 16 bits.
const unsigned DISC_RINGS = 16, RING_VERTICES = 24;
const unsigned DISC_VERTICES = 1 + DISC_RINGS * RING_VERTICES;
const unsigned DISC_INDICES  = 3 * RING_VERTICES + 6 * (DISC_RINGS - 1) * (RING_VERTICES - 1);
static_assert(DISC_INDICES == 2142, "the disc's index count");
const uint32_t DISC_FVF = 0x105;            // position, normal, one coordinate pair
const float    NOISE_LOOP_SECONDS = 3;
const uint32_t MATERIAL_FLAGS = 0;
const uint32_t FRAME_BLEND_ALPHA = 7;          // source alpha over the frame

// Slots of CMapWater::textures. The noise layers must stay last, because layer n is addressed as
// TEX_NOISE + n and FreeTextures treats everything from TEX_NOISE on as noise.
enum ETexture : unsigned {
    TEX_ABSORPTION,
    TEX_FRESNEL,
    TEX_PATTERN,
    TEX_PERTURB,
    TEX_REFLECTION,
    TEX_SPECULAR,
    TEX_NOISE,                              // 32 of them from here
    TEXTURES = TEX_NOISE + MAP_WATER_NOISE_LAYERS
};

// What each technique keeps beside the pattern.
struct TechniqueInfo {
    // FreeTextures keeps textures by these flags; reflection also decides whether a changed target
    // forces new materials and whether the caller is asked for a reflection pass, and absorption
    // whether Animate refreshes that texture.
    bool reflection, absorption, noise, perturb, fresnel, specular;
};
// Indexed by technique number. Each row must agree with the textures BuildMaterial lists for the
// same number, or FreeTextures would destroy one that a material still refers to.
const TechniqueInfo s_techniques[] = {
    { false, false, false, false, false, false },   // 0: the pattern alone
    { true,  true,  true,  false, false, false },   // 1
    { true,  true,  false, true,  false, false },   // 2
    { true,  false, false, true,  true,  false },   // 3
    { true,  false, false, true,  true,  true  },   // 4
};
static_assert(ARRSIZE(s_techniques) == MAP_WATER_TECHNIQUES, "s_techniques out of step with the techniques");

// Module state: one map's water at a time.
struct WaterPhases {
    // Radians, brought back by one full turn whenever a step passes 2 pi.
    float    wave[3];
    MathVec2 pattern;
    MathVec2 perturb;
    // Position in the noise loop, from 0 up to but not including 32; its whole part is the layer
    // to show.
    float    noise;
    // The layer the model was last given. BuildGeometry starts a new model with it, since Animate
    // changes the material only when the layer changes.
    unsigned noiseLayer;
};
// Kept outside CMapWater, so the motion carries on unbroken when the model is dropped and built
// again, and also when one water replaces another, until IMapWaterResetPhases.
WaterPhases s_phases;

// Packs bytes stored as B, G, R, A into one word: { 0x10, 0x20, 0x30, 0x40 } becomes 0x40302010.
uint32_t Argb (const uint8_t bgra[4]) {
    return (uint32_t)bgra[3] << 24 | (uint32_t)bgra[2] << 16 | (uint32_t)bgra[1] << 8 | bgra[0];
}

// The largest power of two not above n, and 1 for n = 0. Comparing with n / 2 rather than doubling
// first keeps p from overflowing for large n. For n = 1000 the loop goes on while p <= 500 and
// ends at 512.
unsigned FloorPow2 (uint32_t n) {
    unsigned p = 1;
    while (p <= n / 2)
        p *= 2;
    return p;
}

// Builds a texture with its full chain of levels, asking fill to compute each level from its own
// size instead of averaging the level above.
HGrTexture MakeTexture (EGrFormat format, Coord2u dims, void (* fill) (unsigned level, unsigned w, unsigned h, void * out)) {
    const unsigned levels = ImgCalcLevelCount(dims);
    void ** bits = ImgAlloc(format, dims, levels, nullptr);
    for (unsigned level = 0; level < levels; ++level) {
        // The shorter side runs out first and is held at 1: for 256 x 64, level 7 is 2 x 1.
        const unsigned w = dims.x >> level ? dims.x >> level : 1;
        const unsigned h = dims.y >> level ? dims.y >> level : 1;
        fill(level, w, h, bits[level]);
    }
    // The flag passes the image memory to the texture, which is why bits is not freed here.
    return GrTextureCreate(bits, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

} // namespace

class CMapWater {
public:
    // No device object is made here; the first MapWaterUpdate builds textures, materials and the
    // disc.
    CMapWater () {
        for (uint32_t & flag : available)
            flag = 1;
        memset(absorption, 0xC0, sizeof(absorption));
    }
    // The model and materials go before the textures and programs they were made from. The
    // programs are released only here: Drop leaves them, so a rebuild reuses them.
    ~CMapWater () {
        ReleaseModel();
        FreeTextures(true);
        for (HGrMaterialProgram & program : programs) {
            GrMaterialProgramDestroy(program);
            program = nullptr;
        }
    }
    // The class owns raw handles and closes them in its destructor; a copy would close them a
    // second time.
    CMapWater (const CMapWater &) = delete;
    CMapWater & operator= (const CMapWater &) = delete;

    void ReleaseModel ();
    void FreeTextures (bool all, unsigned keepTechnique = 0);
    void Drop ();
    void ChooseTechnique (const MapWaterState & state);
    void BuildTextures ();
    bool BuildReflectionTarget ();
    bool BuildMaterial (unsigned technique, unsigned layer);
    void BuildGeometry ();
    void Animate (float elapsed, const MathVec3 & focus, const MathVec3 & sun, uint32_t light,
        const MapWaterState & state);

    // One flag per technique, 1 until the device turns out not to manage it. Flags are only ever
    // cleared, so a technique that failed is not tried again for the life of this object.
    uint32_t           available[MAP_WATER_TECHNIQUES];
    // The colour the absorption texture holds. It outlasts Drop, and BuildTextures fills the new
    // texture from it, so the comparison in Animate stays true after a rebuild.
    uint8_t            absorption[4];        // B, G, R, A
    // The radius the present disc was made with; a state with another radius makes ChooseTechnique
    // start over.
    float              builtRadius = MAP_WATER_RADIUS_DEFAULT;
    // Technique 1 fills all 32 slots, one for each noise layer; the others use slot 0 alone.
    HGrMaterial        material[MAP_WATER_NOISE_LAYERS] = {};
    HGrModel           model = nullptr;
    HGrGeoset          geoset = nullptr;
    TArray<wchar_t>    noiseNames;           // 32 NUL-ended names, or none
    TArray<wchar_t>    patternName;
    TArray<wchar_t>    perturbName;
    uint32_t           reflectQuality = 0;
    float              height = 0;
    // The row of s_techniques in use, valid as an index only once ChooseTechnique has built
    // something. Drop sets it back to MAP_WATER_TECHNIQUE_NONE.
    uint32_t           technique = MAP_WATER_TECHNIQUE_NONE;
    HGrTexture         textures[TEXTURES] = {};
    Coord2u            reflectionDims = { 0, 0 };
    HGrMaterialProgram programs[MAP_WATER_PROGRAMS] = {};
    // Set by Animate and read by MapWaterAddToRenderList: 0 while both colours are fully
    // transparent.
    uint32_t           draw = 1;
};

// The pointers are cleared because ChooseTechnique takes a null model as the sign to build, and
// BuildGeometry closes whatever handles it still finds.
void CMapWater::ReleaseModel () {
    if (model)
        HandleClose((HHandle)model);
    model = nullptr;
    if (geoset)
        HandleClose((HHandle)geoset);
    geoset = nullptr;
    for (HGrMaterial & m : material) {
        GrMaterialDestroy(m);
        m = nullptr;
    }
}

// All textures, or those that technique keepTechnique does not use.
void CMapWater::FreeTextures (bool all, unsigned keep) {
    // When all is set the row is not consulted; row 0 merely gives the reference something valid
    // to bind to.
    const TechniqueInfo & info = s_techniques[all ? 0 : keep];
    for (unsigned t = 0; t < TEXTURES; ++t) {
        bool kept = !all && t == TEX_PATTERN;
        if (!all) {
            // Folds the 32 noise slots into one case, so they are kept or freed together.
            switch (t < TEX_NOISE ? t : (unsigned)TEX_NOISE) {
                case TEX_ABSORPTION: kept = info.absorption; break;
                case TEX_FRESNEL:    kept = info.fresnel; break;
                case TEX_PATTERN:    kept = true; break;
                case TEX_PERTURB:    kept = info.perturb; break;
                case TEX_REFLECTION: kept = info.reflection; break;
                case TEX_SPECULAR:   kept = info.specular; break;
                case TEX_NOISE:      kept = info.noise; break;
                default: ASSERT_SWITCH(t);
            }
        }
        if (!kept) {
            GrTextureDestroy(textures[t]);
            textures[t] = nullptr;
            if (t == TEX_REFLECTION)
                reflectionDims = { 0, 0 };
        }
    }
}

// Returns to the unbuilt state. The names, the availability flags and the programs survive, and
// the next ChooseTechnique finds no model and builds again.
void CMapWater::Drop () {
    ReleaseModel();
    technique = MAP_WATER_TECHNIQUE_NONE;
    FreeTextures(true);
}

//===========================================================================
// Textures
//===========================================================================
void CMapWater::BuildTextures () {
    // Unlike the slots below, which are asserted empty, this one is released before it is
    // refilled. Callers are expected to have dropped the old textures first.
    GrTextureDestroy(textures[TEX_ABSORPTION]);
    void ** bits = ImgAlloc(GR_FORMAT_ARGB8888, { 4, 4 }, 1, nullptr);
    for (unsigned i = 0; i < 16; ++i)
        ((uint32_t *)bits[0])[i] = Argb(absorption);
    // Animate later copies new colours into this texture, hence the modification flag.
    textures[TEX_ABSORPTION] = GrTextureCreate(bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1,
        GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_ENABLE_MODIFICATION);

    ASSERT(!textures[TEX_FRESNEL]);
    textures[TEX_FRESNEL] = MakeTexture(GR_FORMAT_A8, { MAP_WATER_FRESNEL_CX, MAP_WATER_FRESNEL_CY },
        [] (unsigned, unsigned w, unsigned h, void * out) { IMapWaterFresnelLevel(w, h, (uint8_t *)out); });

    // The names lie end to end in one block, so each step passes a name and its NUL. The block
    // holds either 32 names or none, which lets the loop walk it without a check for its end.
    const wchar_t * name = noiseNames.Count() ? noiseNames.Ptr() : nullptr;
    for (unsigned layer = 0; layer < MAP_WATER_NOISE_LAYERS; ++layer) {
        ASSERT(!textures[TEX_NOISE + layer]);
        if (name) {
            textures[TEX_NOISE + layer] = GrTextureCreateFromFile(name, 0);
            name += StrLen(name) + 1;
        }
        else
            textures[TEX_NOISE + layer] = GrBuildSolidTexture(GREY_NOISE);
    }

    ASSERT(!textures[TEX_PATTERN]);
    textures[TEX_PATTERN] = patternName.Count() ? GrTextureCreateFromFile(patternName.Ptr(), 0)
        : GrBuildSolidTexture(BLACK_PATTERN);

    ASSERT(!textures[TEX_PERTURB]);
    textures[TEX_PERTURB] = perturbName.Count() ? GrTextureCreateFromFile(perturbName.Ptr(), 0)
        : MakeTexture(GR_FORMAT_VU88, { MAP_WATER_PERTURB_CX, MAP_WATER_PERTURB_CY },
            [] (unsigned level, unsigned w, unsigned h, void * out) { IMapWaterPerturbLevel(level, w, h, (int8_t *)out); });

    BuildReflectionTarget();

    ASSERT(!textures[TEX_SPECULAR]);
    textures[TEX_SPECULAR] = MakeTexture(GR_FORMAT_L8, { MAP_WATER_SPECULAR_CX, MAP_WATER_SPECULAR_CY },
        [] (unsigned, unsigned w, unsigned h, void * out) { IMapWaterSpecularLevel(w, h, (uint8_t *)out); });

    // Programs depend on neither the state nor the file names, so those already made are kept.
    for (uint32_t index = 0; index < MAP_WATER_PROGRAMS; ++index) {
        if (programs[index])
            continue;
        const MapWaterProgram & program = IMapWaterGetProgram(index);
        programs[index] = GrMaterialProgramCreate(program.kind, program.words * 4, program.tokens,
            program.constantCount, program.constants);
    }
}

// True when the target had to be made anew.
bool CMapWater::BuildReflectionTarget () {
    if (reflectQuality == 1 && GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY) < LOW_VIDEO_MEMORY)
        reflectQuality = 0;             // for good
    if (reflectQuality > 1)
        ASSERT_SWITCH(m_reflectQuality);
    const Coord2u dims = IMapWaterReflectionSize(GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH),
        GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT), reflectQuality);
    // The usual outcome on a frame: same size, nothing to do. False tells ChooseTechnique that the
    // materials still point at a live target.
    if (textures[TEX_REFLECTION] && dims.x == reflectionDims.x && dims.y == reflectionDims.y)
        return false;
    GrTextureDestroy(textures[TEX_REFLECTION]);
    textures[TEX_REFLECTION] = nullptr;
    reflectionDims = dims;
    // Too small to be useful, or 0 x 0 from IMapWaterReflectionSize. The slot stays null, and
    // BuildMaterial then refuses the techniques that need a reflection. True is still returned,
    // because the old target is gone.
    if (dims.x < 4 || dims.y < 4)
        return true;
    textures[TEX_REFLECTION] = GrTextureCreateRenderTarget(dims, false);
    GrDevicePreloadTextures(nullptr, 1, &textures[TEX_REFLECTION]);
    return true;
}

//===========================================================================
// Materials and geometry
//===========================================================================
bool CMapWater::BuildMaterial (unsigned tech, unsigned layer) {
    GrMaterialDestroy(material[layer]);
    material[layer] = nullptr;
    // The order in which list is filled is the order the material receives its textures in, so it
    // has to match the blob or programs of the technique.
    HGrTexture * t = textures;
    HGrTexture list[5];
    uint32_t count = 0;
    uint32_t role = MAP_WATER_BLOB_PATTERN;
    switch (tech) {
        case 0:
            list[count++] = t[TEX_PATTERN];
            break;
        case 1:
            role = MAP_WATER_BLOB_NOISE;
            list[count++] = t[TEX_REFLECTION];
            list[count++] = t[TEX_ABSORPTION];
            list[count++] = t[TEX_PATTERN];
            list[count++] = t[TEX_NOISE + layer];
            break;
        case 2:
            role = MAP_WATER_BLOB_PERTURB;
            list[count++] = t[TEX_PERTURB];
            list[count++] = t[TEX_REFLECTION];
            list[count++] = t[TEX_ABSORPTION];
            list[count++] = t[TEX_PATTERN];
            break;
        case 3:
        case 4:
            role = tech == 3 ? MAP_WATER_BLOB_FRESNEL : MAP_WATER_BLOB_SPECULAR;
            list[count++] = t[TEX_PERTURB];
            list[count++] = t[TEX_REFLECTION];
            list[count++] = t[TEX_FRESNEL];
            list[count++] = t[TEX_PATTERN];
            if (tech == 4)
                list[count++] = t[TEX_SPECULAR];
            break;
        default:
            ASSERT_SWITCH(m_technique);
    }
    for (uint32_t i = 0; i < count; ++i)
        if (!list[i])
            return false;                   // no reflection target on this device
    static const uint32_t s_stages[] = { 0, 1, 2, 3, 4 };
    // Techniques 3 and 4 have two forms: vertex and pixel programs where the device has them,
    // otherwise a stored material blob like techniques 0 to 2.
    if (tech >= 3 && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAP_PROGRAMMABLE)) {
        const uint32_t vs = tech == 3 ? MAP_WATER_PROGRAM_VS_FRESNEL : MAP_WATER_PROGRAM_VS_SPECULAR;
        const uint32_t ps = tech == 3 ? MAP_WATER_PROGRAM_PS_FRESNEL : MAP_WATER_PROGRAM_PS_SPECULAR;
        // The programs place every texture themselves: no stage transforms; the pass
        // blends over the frame by its alpha.
        static const uint32_t s_frameBlend[] = { FRAME_BLEND_ALPHA };
        material[layer] = GrMaterialCreateProgrammable(1, &programs[ps], &programs[vs], &count, list, nullptr,
            nullptr, nullptr, s_frameBlend, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    }
    else {
        const MapWaterBlob * blob = IMapWaterGetBlob(role);
        // A role without stored data counts as a failed build, not an error, so that the next
        // simpler technique gets its turn.
        if (!blob->bytes)
            return false;
        material[layer] = GrMaterialCreateFromData(blob->bytes, blob->data, count, list, ARRSIZE(s_stages),
            s_stages, MATERIAL_FLAGS);
    }
    return material[layer] != nullptr;
}

// Builds a flat disc of builtRadius round the origin in the plane z = 0; Animate moves it to the
// water's height. The materials must exist already, as the model is created with one.
void CMapWater::BuildGeometry () {
    struct Vertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    Vertex vertices[DISC_VERTICES];
    uint16_t indices[DISC_INDICES];
    // The normal is (0, 0, -1) because z grows downward, so this points up.
    vertices[0] = { 0, 0, 0, 0, 0, -1, 0, 0 };
    for (unsigned ring = 0; ring < DISC_RINGS; ++ring) {
        // The radius grows with the square of the ring number, which packs the rings near the
        // centre: ring 0 has radius 0, ring 1 lies at 1/225 of builtRadius, ring 8 at 64/225 and
        // ring 15 at the full radius.
        const float r = (float)ring / (DISC_RINGS - 1) * ((float)ring / (DISC_RINGS - 1)) * builtRadius;
        for (unsigned j = 0; j < RING_VERTICES; ++j) {
            const float angle = (float)j / (RING_VERTICES - 1) * TWO_PI;
            const float x = r * cosf(angle), y = r * sinf(angle);
            // The texture coordinates are simply the position in map units; the texture transforms
            // set in Animate scale them down to repeats.
            vertices[1 + ring * RING_VERTICES + j] = { x, y, 0, 0, 0, -1, x, y };
        }
    }
    unsigned n = 0;
    for (unsigned j = 0; j + 1 < RING_VERTICES; ++j) {
        indices[n++] = 0;
        indices[n++] = (uint16_t)(j + 2);
        indices[n++] = (uint16_t)(j + 1);
    }
    // Closes the fan from the ring's last vertex (24) back to its first (1), which makes 24
    // triangles, or 72 indices.
    indices[n++] = 0;
    indices[n++] = 1;
    indices[n++] = RING_VERTICES;
    for (unsigned ring = 0; ring + 1 < DISC_RINGS; ++ring)
        for (unsigned j = 0; j + 1 < RING_VERTICES; ++j) {
            // a and b are neighbours on this ring, c and d the same two places on the next one
            // out. For ring 0, j = 0 they are 1, 2, 25 and 26, giving triangles (1, 26, 25) and
            // (1, 2, 26).
            const uint16_t a = (uint16_t)(1 + ring * RING_VERTICES + j), b = (uint16_t)(a + 1);
            const uint16_t c = (uint16_t)(a + RING_VERTICES), d = (uint16_t)(c + 1);
            indices[n++] = a;
            indices[n++] = d;
            indices[n++] = c;
            indices[n++] = a;
            indices[n++] = b;
            indices[n++] = d;
        }
    ASSERT(n == DISC_INDICES);

    // ChooseTechnique also comes here with a model still in place, after a new reflection target,
    // so the old handles are closed before they are overwritten.
    if (model)
        HandleClose((HHandle)model);
    if (geoset)
        HandleClose((HHandle)geoset);
    geoset = GrGeosetCreate(DISC_VERTICES, DISC_FVF, vertices, DISC_INDICES, indices, 0);
    GrGeosetHandle * geometry = geoset;
    GrMaterialHandle * first = material[technique == 1 ? s_phases.noiseLayer : 0];
    model = GrModelCreate(1, &geometry, &first, nullptr, nullptr);
    ASSERT(model);
    GrModelSetLayer(model, WATER_LAYER);
}

void CMapWater::ChooseTechnique (const MapWaterState & state) {
    // Technique 1 is the least ever asked for; 0 is reached only as the fallback when nothing from
    // the desired one downwards can be built.
    unsigned desired = 1;
    if (state.param[2] > 0)
        desired = 2;
    if (state.param[6] > 0)
        desired = state.param[7] != 0 ? 4 : 3;
    // Testing available stops a rebuild on each frame: if 4 is desired but failed and 2 was built
    // instead, available[4] is 0 and 2 stays. It also means that an unavailable wish leaves the
    // present technique in use. A new radius always rebuilds, since it is baked into the vertices.
    if ((desired != technique && available[desired]) || state.radius != builtRadius) {
        Drop();
        builtRadius = state.radius;
    }

    if (model) {
        // With a model in place only the reflection target can go out of date, when the device's
        // size changes. The materials were made with the old target, so they must be made again
        // before the model.
        if (s_techniques[technique].reflection && BuildReflectionTarget()) {
            const unsigned layers = technique == 1 ? MAP_WATER_NOISE_LAYERS : 1;
            bool built = true;
            for (unsigned layer = 0; layer < layers && built; ++layer)
                built = BuildMaterial(technique, layer);
            if (!built) {
                // The device no longer gives a target: the next update starts over.
                available[technique] = 0;
                Drop();
                return;
            }
            BuildGeometry();
        }
        return;
    }

    // Every texture is made first, as it is not yet known which technique will pass; those the
    // chosen one does not need are freed at the end.
    BuildTextures();
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    if (!(caps & CAP_RENDER_TARGETS))
        available[1] = available[2] = available[3] = available[4] = 0;
    // Techniques 3 and 4 need both capability bits.
    if (!(caps & CAP_FRESNEL_A) || !(caps & CAP_FRESNEL_B))
        available[3] = available[4] = 0;
    technique = 0;
    // Tries from the richest technique down, skipping those above the desired one. If 3 is desired
    // and fails validation, it is marked unavailable and 2 is tried next.
    for (unsigned candidate = 4; candidate >= 1; --candidate) {
        if (candidate > desired || !available[candidate])
            continue;
        if (BuildMaterial(candidate, 0) && GrDeviceValidateMaterial(nullptr, material[0])) {
            technique = candidate;
            break;
        }
        GrMaterialDestroy(material[0]);
        material[0] = nullptr;
        available[candidate] = 0;
    }
    // The trial built layer 0 only; the other 31 follow once technique 1 has been chosen.
    if (technique == 1)
        for (unsigned layer = 1; layer < MAP_WATER_NOISE_LAYERS; ++layer)
            BuildMaterial(1, layer);
    else if (technique == 0)
        BuildMaterial(0, 0);
    // Must come after the trials, which may need any of the textures.
    FreeTextures(false, technique);
    BuildGeometry();
}

//===========================================================================
// Animation
//===========================================================================
void CMapWater::Animate (float elapsed, const MathVec3 & focus, const MathVec3 & sun, uint32_t light,
    const MapWaterState & state) {
    const uint32_t colorB = Argb(state.colorB);
    GrModelSetColor(model, colorB);
    // An invisible surface returns early, so the scrolling and the noise loop stand still until it
    // shows again. The colour is set on the model either way.
    draw = state.colorA[3] != 0 || state.colorB[3] != 0;
    if (!draw)
        return;

    // Push and pop leave the caller's world transform as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, { 0, 0, height });
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    const float * p = state.param;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    // The offset is accumulated instead of computed from total time, so a change of wind or speed
    // alters the motion without a jump. With p[5] = 10, windX = 2 and half a second elapsed it
    // grows by 10 * 0.5 * 0.01 * 2 = 0.1.
    s_phases.pattern.x += p[5] * elapsed * 0.01f * state.windX;
    s_phases.pattern.y += p[5] * elapsed * 0.01f * state.windY;
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, { s_phases.pattern.x, s_phases.pattern.y, 0 });
    // The coordinates are map units, so p[4] = 40 gives a scale of 0.01, one repeat per 100 units.
    GrTransformScale(GR_TRANSFORM_TEXTURE, p[4] * 0.00025f);
    GrModelSetTextureTransform(model, MAP_WATER_STAGE_PATTERN);

    if (technique >= 1) {
        // The programs project each vertex into the target themselves (the mirrored
        // camera sees a surface point upside down): the stage's own transform is none.
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(model, MAP_WATER_STAGE_REFLECTION);
    }

    // The test on p[8] also guards the division below; at 0 or less the highlight's last transform
    // stays.
    if (technique == 4 && p[8] > 0) {
        // A point one disc radius from the focus, against the sun's direction, stands in for the
        // sun.
        MathVec3 spot = { focus.x - builtRadius * sun.x, focus.y - builtRadius * sun.y,
                          focus.z - builtRadius * sun.z };
        // Mirrors the point in the water plane: with height 5, z = -95 becomes 105.
        spot.z = 2 * height - spot.z;
        // Uses the view and projection current at this moment, so the frame's camera must be set
        // before MapWaterUpdate is called.
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &spot);
        GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &spot);
        const float s = 1 / (2 * p[8]);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, { -0.5f * s * spot.x, -0.5f * s * spot.y, 0 });
        GrTransformScale(GR_TRANSFORM_TEXTURE, s);
        GrModelSetTextureTransform(model, MAP_WATER_STAGE_SPECULAR);
    }

    if (technique >= 2) {
        // The minus sign and the factor 0.02 make the perturbation drift against the pattern, at
        // twice its rate for equal speeds, so the two do not slide along as one.
        s_phases.perturb.x -= p[3] * elapsed * 0.02f * state.windX;
        s_phases.perturb.y -= p[3] * elapsed * 0.02f * state.windY;
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, { s_phases.perturb.x, s_phases.perturb.y, 0 });
        GrTransformScale(GR_TRANSFORM_TEXTURE, p[1] * 0.0005f);
        GrModelSetTextureTransform(model, MAP_WATER_STAGE_PERTURB);
        // This transform carries no placement; its scale hands the strength of the distortion to
        // the material.
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformScale(GR_TRANSFORM_TEXTURE, p[2] * 0.04f);
        GrModelSetTextureTransform(model, MAP_WATER_STAGE_STRENGTH);
    }
    else if (technique == 1) {
        // Technique 1 uses the perturbation stage to scale its noise texture. There is no
        // scrolling: the motion comes from stepping through the layers below.
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformScale(GR_TRANSFORM_TEXTURE, p[1] * 0.001f);
        GrModelSetTextureTransform(model, MAP_WATER_STAGE_PERTURB);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);

    // The absorption's alpha stays inside 1..254, so that its texture keeps one format.
    uint8_t colorA[4];
    memcpy(colorA, state.colorA, sizeof(colorA));
    colorA[3] = colorA[3] == 0 ? 1 : colorA[3] == 255 ? 254 : colorA[3];
    // The texture is touched only when the colour differs from what it holds. Comparing the
    // clamped copy matters: a raw alpha of 0 or 255 would never equal the stored 1 or 254, and
    // each frame would upload again.
    if (s_techniques[technique].absorption && memcmp(colorA, absorption, sizeof(colorA))) {
        memcpy(absorption, colorA, sizeof(colorA));
        void ** bits = ImgAlloc(GR_FORMAT_ARGB8888, { 4, 4 }, 1, nullptr);
        for (unsigned i = 0; i < 16; ++i)
            ((uint32_t *)bits[0])[i] = Argb(absorption);
        // The new colour goes through a temporary texture and is copied in, so the handle the
        // materials refer to stays the same and none has to be rebuilt.
        HGrTexture fill = GrTextureCreate(bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
        GrTextureCopy(textures[TEX_ABSORPTION], { 0, 0 }, fill, 0);
        GrTextureDestroy(fill);
    }

    if (technique >= 3) {
        // Techniques 3 and 4 take their colours as material constants by name. The ids are looked
        // up on first use and kept.
        static uint32_t s_absorptionId = GrMatConstGetId("waterAbsorption");
        static uint32_t s_patternId = GrMatConstGetId("waterPattern");
        static uint32_t s_fresnelId = GrMatConstGetId("waterFresnel");
        // The indices 2, 1, 0, 3 turn the stored B, G, R, A into R, G, B, A, scaled to 0..1.
        const float absorb[4] = { colorA[2] / 255.0f, colorA[1] / 255.0f, colorA[0] / 255.0f, colorA[3] / 255.0f };
        const float pattern[4] = { state.colorB[2] / 255.0f, state.colorB[1] / 255.0f, state.colorB[0] / 255.0f,
                                   state.colorB[3] / 255.0f };
        const float fresnel[4] = { p[6], p[6], p[6], p[6] };
        GrDeviceSetMaterialConstant(nullptr, s_absorptionId, absorb);
        GrDeviceSetMaterialConstant(nullptr, s_patternId, pattern);
        GrDeviceSetMaterialConstant(nullptr, s_fresnelId, fresnel);
        if (technique == 4) {
            static uint32_t s_specularId = GrMatConstGetId("waterSpecularColor");
            // light holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. With p[7] =
            // 0.5 a red byte of 255 gives 0.5.
            const float specular[4] = { p[7] * (float)(light >> 16 & 0xFF) / 255, p[7] * (float)(light >> 8 & 0xFF) / 255,
                                        p[7] * (float)(light & 0xFF) / 255, 1 };
            GrDeviceSetMaterialConstant(nullptr, s_specularId, specular);
        }
    }

    if (technique == 1 && p[1] != 0) {
        // 32 layers in 3 seconds is about 10.7 layers a second, so 0.3 seconds moves the position
        // by 3.2. fmodf wraps it below 32 however long the step was.
        s_phases.noise = fmodf(s_phases.noise + elapsed * MAP_WATER_NOISE_LAYERS / NOISE_LOOP_SECONDS,
            (float)MAP_WATER_NOISE_LAYERS);
        // Written as a negation so that it catches NaN as well as a negative position; either
        // would make the conversion to unsigned below undefined.
        if (!(s_phases.noise >= 0))
            s_phases.noise = 0;
        // The mask relies on the layer count being a power of two.
        const unsigned layer = (unsigned)floorf(s_phases.noise) & (MAP_WATER_NOISE_LAYERS - 1);
        if (layer != s_phases.noiseLayer) {
            s_phases.noiseLayer = layer;
            ASSERT(material[layer]);
            GrModelSetMaterial(model, material[layer]);
        }
    }
}

//===========================================================================
// Procedural textures and sizes
//===========================================================================
void IMapWaterFresnelLevel (unsigned width, unsigned height, uint8_t out[]) {
    for (unsigned x = 0; x < width; ++x) {
        // Depends on x alone and falls steeply: 255 at the left edge, 255 / 1.5^8 = 9.95, stored
        // as 9, in the middle.
        const double value = 255.0 / pow(1.0 + (double)x / width, 8);
        for (unsigned y = 0; y < height; ++y)
            out[y * width + x] = (uint8_t)floor(value);
    }
}

void IMapWaterPerturbLevel (unsigned level, unsigned width, unsigned height, int8_t out[]) {
    // Each level is weaker by a quarter, so the distortion fades with distance instead of
    // shimmering.
    const double e = pow(0.75, level);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const double u = (double)x / width - 0.5, v = (double)y / height - 0.5;
            const double a = (v + u) * 55, b = (0.85 * v - u) * 80, c = (v + u) * 140, d = (0.85 * u - v) * 150;
            // Two signed bytes per texel, cosines in the first and sines in the second. At level 0
            // the sum reaches at most 32 * 2 + 24 * 2 = 112, which fits int8_t.
            out[2 * (y * width + x)] = (int8_t)lround(32 * e * (cos(a) + cos(b)) + 24 * e * (cos(c) + cos(d)));
            out[2 * (y * width + x) + 1] = (int8_t)lround(32 * e * (sin(a) + sin(b)) + 24 * e * (sin(c) + sin(d)));
        }
}

void IMapWaterSpecularLevel (unsigned width, unsigned height, uint8_t out[]) {
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const double u = (double)x / width - 0.5, v = (double)y / height - 0.5;
            const double r = sqrt(u * u + v * v);
            // A round spot: 255 at the centre, 109 at r = 0.06 and already 0 at r = 0.3. Beyond r
            // = 0.6 the base turns negative and the even power makes it positive again, but at the
            // corners (r about 0.71) it is still far below 1 and stored as 0.
            const double value = 255 * pow(1 - r / 0.6, 8);
            out[y * width + x] = (uint8_t)floor(value < 0 ? 0 : value > 255 ? 255 : value);
        }
}

// Powers of two that fit the display, capped by quality. For 1280 x 1024 the high setting gives
// 1024 x 512 and the low one 512 x 256.
Coord2u IMapWaterReflectionSize (uint32_t w, uint32_t h, uint32_t highQuality) {
    if (w < 2 || h < 2)
        return { 0, 0 };
    unsigned width, height;
    if (highQuality) {
        width = FloorPow2(w) < 1024 ? FloorPow2(w) : 1024;
        height = FloorPow2(h) < 512 ? FloorPow2(h) : 512;
    }
    else {
        width = FloorPow2(w) / 2 < 512 ? FloorPow2(w) / 2 : 512;
        height = FloorPow2(h) / 2 < 256 ? FloorPow2(h) / 2 : 256;
    }
    // Keeps the target no taller than wide and at most 8 times as wide as high: a high-quality
    // 1024 x 64 becomes 512 x 64.
    if (width < height)
        height = width;
    else if (width > 8 * height)
        width = 8 * height;
    return { width, height };
}

// A snapshot for inspection. The handles in it still belong to the water and go stale when it is
// dropped or rebuilt.
void IMapWaterInspect (const CMapWater * water, MapWaterInspect * out) {
    ASSERT(water);
    out->reflectQuality = water->reflectQuality;
    memcpy(out->available, water->available, sizeof(out->available));
    out->reflectionDims = water->reflectionDims;
    out->reflection = water->textures[TEX_REFLECTION];
    out->model = water->model;
    out->draw = water->draw;
    out->absorption = Argb(water->absorption);
    out->noiseNames = water->noiseNames.Count() ? MAP_WATER_NOISE_LAYERS : 0;
    out->textures = 0;
    for (HGrTexture texture : water->textures)
        out->textures += texture != nullptr;
}

void IMapWaterResetPhases () {
    s_phases = WaterPhases();
}

//===========================================================================
// Interface
//===========================================================================
CMapWater * MapWaterCreate () {
    return new CMapWater;
}

// Never fails on its data: no chunk at all means high reflection quality, while a chunk that is
// too short or of another version leaves the low setting.
CMapWater * MapWaterLoad (unsigned bytes, const void * data, const wchar_t names[]) {
    CMapWater * water = new CMapWater;
    if (!data || !bytes)
        water->reflectQuality = 1;
    else if (bytes >= CHUNK_BYTES) {
        CMsReader reader(data, bytes);
        if (reader.Read<uint32_t>() == CHUNK_VERSION)
            water->reflectQuality = reader.Read<uint8_t>() != 0;
    }
    // The noise layers come as one block of 32 names; a list without them gives grey
    // layers.
    unsigned count = 0, chars = 0;
    // names is a run of NUL-ended strings closed by an empty one. chars counts the NULs too, so
    // that the block can be copied whole; names after the 32nd are ignored.
    for (const wchar_t * name = names; name && *name && count < MAP_WATER_NOISE_LAYERS; name += StrLen(name) + 1) {
        ++count;
        chars += StrLen(name) + 1;
    }
    if (count == MAP_WATER_NOISE_LAYERS)
        water->noiseNames.Assign(names, chars);
    return water;
}

void MapWaterDestroy (CMapWater * water) {
    delete water;
}

float MapWaterGetHeight (const CMapWater * water) {
    ASSERT(water);
    return water->height;
}

uint32_t MapWaterGetTechnique (const CMapWater * water) {
    ASSERT(water);
    return water->technique;
}

// The per-frame entry. The order matters: the height is set first because Animate places the disc
// by it, and ChooseTechnique comes before Animate because that works on the built model.
void MapWaterUpdate (CMapWater * water, float elapsed, const MathVec3 & focus, const MathVec3 & sunDirection,
    uint32_t lightColor, const MapWaterState & state, bool * reflectionWanted) {
    ASSERT(water);
    ASSERT(reflectionWanted);
    float sum = 0;
    for (unsigned k = 3; k--; ) {
        s_phases.wave[k] += elapsed * WAVE_SPEED[k];
        // One subtraction is enough while a step is shorter than a turn, 2.7 seconds for the
        // fastest wave. After a longer step the phase is merely larger for a while, which sinf
        // accepts.
        if (s_phases.wave[k] >= TWO_PI)
            s_phases.wave[k] -= TWO_PI;
        sum += WAVE_WEIGHT[k] * sinf(s_phases.wave[k]);
    }
    // The weights add up to 1.5, so the surface swings by at most 3 * param[0] either way. As z
    // grows downward, a positive baseHeight raises the water: param[0] = 10 and baseHeight = 100
    // keep it between -130 and -70.
    water->height = sum * 2 * state.param[0] - state.baseHeight;

    water->ChooseTechnique(state);
    water->Animate(elapsed, focus, sunDirection, lightColor, state);
    *reflectionWanted = s_techniques[water->technique].reflection && state.colorA[3] != 0 && state.colorB[3] != 255;
}

// A null or empty name goes back to the built-in texture. Dropping everything is what makes the
// change show, as textures are read from their files only during a build.
static void SetName (CMapWater * water, TArray<wchar_t> * target, const wchar_t name[]) {
    target->Clear();
    if (name && *name)
        target->Assign(name, StrLen(name) + 1);
    water->Drop();
}

void MapWaterSetPatternFile (CMapWater * water, const wchar_t name[]) {
    ASSERT(water);
    SetName(water, &water->patternName, name);
}

void MapWaterSetPerturbationFile (CMapWater * water, const wchar_t name[]) {
    ASSERT(water);
    SetName(water, &water->perturbName, name);
}

void MapWaterAddToRenderList (CMapWater * water, TArray<GrModelHandle *> * models) {
    ASSERT(water);
    ASSERT(models);
    if (!water->draw)
        return;
    // After a file name is set there is no model until the next MapWaterUpdate, so update before
    // collecting models.
    ASSERT(water->model);
    models->Add(water->model);
}

void MapWaterRenderReflection (CMapWater * water, uint32_t count, GrModelHandle * const models[]) {
    ASSERT(water);
    // Null under technique 0, whose textures do not include a reflection.
    HGrTexture target = water->textures[TEX_REFLECTION];
    if (!target)
        return;
    GrDeviceSetRenderTarget(nullptr, target, true);
    // Keeps what lies above a plane one unit below the surface (z grows downward).
    const MathPlane plane = { 0, 0, -1, water->height + 1 };
    // With height -20 the plane is (0, 0, -1, -19), which keeps points with z <= -19. The extra
    // unit lets geometry reach slightly under the surface, so no gap opens along the shore.
    GrDeviceSetClipPlanes(nullptr, 1, &plane);
    // Only the depth: it still holds the last frame's main pass.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
    if (count)
        GrDeviceDrawModels(nullptr, count, models, 0);
    // Both the target and the clip plane are put back, or the passes that follow would draw into
    // the reflection or be cut at the water.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}

//===========================================================================
// Chunk kind 6
//===========================================================================
void MapWaterChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    // A map owns at most one water; it is made by either this routine or MapWaterChunkLoad, and
    // released by MapWaterChunkDestroy.
    ASSERT(!map->water);
    map->water = MapWaterCreate();
}

void MapWaterChunkDestroy (unsigned stage, CMap * map) {
    if (stage != MAP_STAGE_BLOAT)
        ASSERT_SWITCH(stage);
    ASSERT(map->water);
    MapWaterDestroy(map->water);
    map->water = nullptr;
}

int MapWaterChunkLoad (unsigned stage, const wchar_t *, unsigned, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress *, CMap * map) {
    if (stage != MAP_STAGE_BLOAT)
        ASSERT_SWITCH(stage);
    ASSERT(!map->water);
    map->water = MapWaterLoad(bytes, data, names);
    return 1;
}
