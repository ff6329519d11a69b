// The sky on shader devices: the dome programs and the second dome. Devices with
// programmable materials get pass programs; the others draw stored compiled materials
// of the same arithmetic. The data is generated from the shader texts in shaders/ by
// the material writer of the tests, which also checks that it matches them.
#include "engine/map/environment/envlocal.h"
#include "engine/gr/grbuild.h"
#include "base/rtl/err.h"

namespace {

#include "engine/map/environment/envskyblobdata.inc"

const uint32_t CAPS_PROGRAMMABLE = ENV_CAPS_PROGRAMS;
const uint32_t DOME_A_FLAGS      = 192;
const uint32_t DOME_A_SORT       = 3;
const uint32_t DOME_B_FLAGS      = 449;
const uint32_t DOME_B_SORT       = 7;
const uint32_t TEXTURE_FLAGS     = 768;
const uint32_t FRAME_LOAD        = 0;      // dome A covers the frame
const uint32_t FRAME_BLEND_ALPHA = 7;      // dome B over it by its alpha

// A material the device draws, else null.
HGrMaterial Accepted (HGrMaterial material) {
    if (material && GrDeviceValidateMaterial(nullptr, material))
        return material;
    GrMaterialDestroy(material);
    return nullptr;
}

bool Programmable () {
    return (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_PROGRAMMABLE) != 0;
}

// Builds a one-pass material, which is why the count and the frame blend go in as addresses of
// single values. Null when either program is null, as after a failed creation in
// EnvSkyShaderCreate or after EnvSkyShaderDestroy.
HGrMaterial ProgramMaterial (const CEnvSky * sky, uint32_t pixel, uint32_t vertex, uint32_t count,
    const HGrTexture textures[], uint32_t frameBlend, uint32_t flags, uint32_t sort) {
    if (!sky->pixelProgram[pixel] || !sky->vertexProgram[vertex])
        return nullptr;
    const uint32_t texFlags[] = { TEXTURE_FLAGS, TEXTURE_FLAGS, TEXTURE_FLAGS, TEXTURE_FLAGS };
    // Each texture needs its own entry in texFlags. Dome A with two layers uses all four: 2 * 2 =
    // 4.
    ASSERT(count <= ARRSIZE(texFlags));
    return Accepted(GrMaterialCreateProgrammable(1, &sky->pixelProgram[pixel], &sky->vertexProgram[vertex], &count,
        textures, texFlags, nullptr, nullptr, &frameBlend, flags, sort));
}

HGrMaterial StoredMaterial (uint32_t blob, uint32_t count, const HGrTexture textures[], uint32_t flags) {
    const EnvSkyCode & code = IEnvSkyGetBlob(blob);
    // The stored size is in 32-bit words and the call takes bytes, hence the factor 4. Only the
    // flags are passed beside the textures; the frame blend and the sort value go to program
    // materials alone.
    return Accepted(GrMaterialCreateFromData(code.words * 4, code.tokens, count, textures, 0, nullptr, flags));
}

} // namespace

// Every pixel and vertex program is created with this one list in this order, so a change here
// reaches all of them.
const char * const ENV_SKY_CONSTANTS[ENV_SKY_PROGRAM_CONSTANTS] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "skyCloudScroll1", "skyHazeScale",
    "skyCloudScroll2", "grFogColor", "skyBlendWeights0",
};

const EnvSkyCode & IEnvSkyGetPixelProgram (uint32_t program) {
    ASSERT(program < ENV_SKY_PIXEL_PROGRAMS);
    return s_pixelPrograms[program];
}

const EnvSkyCode & IEnvSkyGetVertexProgram (uint32_t program) {
    ASSERT(program < ENV_SKY_VERTEX_PROGRAMS);
    return s_vertexPrograms[program];
}

const EnvSkyCode & IEnvSkyGetBlob (uint32_t blob) {
    ASSERT(blob < ENV_SKY_BLOBS);
    return s_blobs[blob];
}

// Needs the dome geometry to exist already. The program slots are overwritten without destroying
// what they hold, so EnvSkyShaderDestroy has to run before a second call.
void EnvSkyShaderCreate (CEnvSky * sky) {
    ASSERT(sky->m_useShaders);
    ASSERT(sky->domeGeoset);
    // The model needs a material at creation, so a solid one fills the place; this handle is
    // released whether or not the model was made.
    HGrMaterial solid = GrBuildSolidMaterial(0);
    GrGeosetHandle * geosets[] = { sky->domeGeoset };
    sky->domeB = GrModelCreate(1, geosets, &solid, nullptr, nullptr);
    GrMaterialDestroy(solid);
    if (sky->domeB)
        GrModelSetLayer(sky->domeB, ENV_DRAW_LAYER);      // its scale is set before each draw
    // The programs are created even when domeB is null, because dome A's materials use them too. A
    // failed creation shows only later, as a null material from ProgramMaterial.
    for (uint32_t i = 0; i < ENV_SKY_PIXEL_PROGRAMS; ++i) {
        const EnvSkyCode & code = s_pixelPrograms[i];
        sky->pixelProgram[i] = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, code.words * 4, code.tokens,
            ENV_SKY_PROGRAM_CONSTANTS, ENV_SKY_CONSTANTS);
    }
    for (uint32_t i = 0; i < ENV_SKY_VERTEX_PROGRAMS; ++i) {
        const EnvSkyCode & code = s_vertexPrograms[i];
        sky->vertexProgram[i] = GrMaterialProgramCreate(GR_PROGRAM_VERTEX, code.words * 4, code.tokens,
            ENV_SKY_PROGRAM_CONSTANTS, ENV_SKY_CONSTANTS);
    }
}

void EnvSkyShaderDestroy (CEnvSky * sky) {
    GrMaterialDestroy(sky->domeBMaterial);
    sky->domeBMaterial = nullptr;
    // Iterating by reference lets the null reach the array itself, so no slot keeps a destroyed
    // handle. The domeB model is not released here.
    for (HGrMaterialProgram & program : sky->pixelProgram) {
        GrMaterialProgramDestroy(program);
        program = nullptr;
    }
    for (HGrMaterialProgram & program : sky->vertexProgram) {
        GrMaterialProgramDestroy(program);
        program = nullptr;
    }
}

HGrMaterial EnvSkyShaderMaterialA (CEnvSky * sky, unsigned layers, const HGrTexture ramps[],
    const HGrTexture clouds[]) {
    ASSERT(layers == 1 || layers == 2);
    // Ramp and cloud alternate per layer. With one layer the count is 2, the last two entries stay
    // null, and ramps[1] and clouds[1] are not read, so the caller may pass arrays of one.
    const HGrTexture textures[] = { ramps[0], clouds[0], layers == 2 ? ramps[1] : nullptr,
        layers == 2 ? clouds[1] : nullptr };
    const uint32_t count = 2 * layers;
    if (!Programmable())
        return StoredMaterial(layers == 1 ? ENV_SKY_BLOB_A1 : ENV_SKY_BLOB_A2, count, textures, DOME_A_FLAGS);
    return ProgramMaterial(sky, layers == 1 ? ENV_SKY_PS_A1 : ENV_SKY_PS_A2, ENV_SKY_VS_A, count, textures,
        FRAME_LOAD, DOME_A_FLAGS, DOME_A_SORT);
}

// Takes one texture per layer, so the layer count is also the texture count and domes goes through
// unchanged. The result may be null and otherwise belongs to the caller.
HGrMaterial EnvSkyShaderMaterialB (CEnvSky * sky, unsigned layers, const HGrTexture domes[]) {
    ASSERT(layers == 1 || layers == 2);
    if (!Programmable())
        return StoredMaterial(layers == 1 ? ENV_SKY_BLOB_B1 : ENV_SKY_BLOB_B2, layers, domes, DOME_B_FLAGS);
    return ProgramMaterial(sky, layers == 1 ? ENV_SKY_PS_B1 : ENV_SKY_PS_B2, ENV_SKY_VS_B, layers, domes,
        FRAME_BLEND_ALPHA, DOME_B_FLAGS, DOME_B_SORT);
}
