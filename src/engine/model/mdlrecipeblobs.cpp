// The built-in pixel-program materials of model materials and the model pixel program.
// The data is generated from the shader texts in shaders/ by the material writer of the
// tests, which also checks that it matches them.
#include "engine/model/mdlmtl_local.h"
#include "base/rtl/err.h"

namespace IModel {

namespace {

#include "engine/model/mdlrecipeblobdata.inc"

const char * const s_programConstants[MDL_MODEL_PROGRAM_CONSTANTS] = {
    "grConstColor", "mdlGlowExtrude", "grCamera", "mdlGlowAnim", "mdlGlowColor", "grZhot",
    "grViewProjT0", "grViewProjT1", "grViewProjT2", "grViewProjT3", "grOne", "grHalf",
};

HGrMaterialProgram s_modelProgram;

} // namespace

const MdlCode & IMdlGetBlob (uint32_t blob) {
    ASSERT(blob < MDL_BLOBS);
    return s_blobs[blob];
}

const MdlCode & IMdlGetModelProgram () {
    return s_program;
}

const char * const * IMdlModelProgramConstants () {
    return s_programConstants;
}

HGrMaterialProgram MdlModelProgram () {
    if (!s_modelProgram)
        s_modelProgram = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, s_program.words * 4, s_program.tokens,
            MDL_MODEL_PROGRAM_CONSTANTS, s_programConstants);
    return s_modelProgram;
}

void MdlModelProgramDestroy () {
    GrMaterialProgramDestroy(s_modelProgram);
    s_modelProgram = nullptr;
}

} // namespace IModel
