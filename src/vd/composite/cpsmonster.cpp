// Monster composites: the base composite with a model built once, from a character
// class (its model file, an optional skin texture and hue shift, its composite geometry)
// or from two files.
#include "vd/composite/cpslocal.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"

namespace {

const uint32_t CLASS_FLAG_COMPOSITE  = 0x4;
const uint32_t CLASS_FLAG_OUTPOST    = 0x8000;
const uint32_t MODEL_FLAG_OUTPOST    = 0x4;
const uint32_t ANIM_VALUE_OUTPOST    = 0xD0997AE3;
const unsigned CLASS_WORD_FLAGS      = 4;
const uint32_t MONSTER_LAYER         = 1;
const float    HUE_STEP              = 0.0628f;
const float    PERCENT               = 0.01f;
// The scale byte in hundredths: below 6 it is no size a model takes.
const uint32_t SCALE_UNIT            = 100;
const uint32_t SCALE_MIN             = 6;

void FileIdPath (uint32_t fileId, wchar_t path[FILE_ID_MAX_PATH]) {
    CompositeDataFileIdToPath(fileId, path, FILE_ID_MAX_PATH);
}

// Rejects 0 and ids with the reserved bit set; callers must check this before building a path from
// class data.
bool UsableFileId (uint32_t fileId) {
    return fileId && !(fileId & FILE_ID_RESERVED_BIT);
}

// The model of an agent's class.
HModel ICreateMonsterModel (uint32_t agentId, uint32_t classId, const MathVec3 & position) {
    // The word packs four bytes: signed hue, saturation and value from the lowest up, then the
    // scale, which CompositeMonsterCreateForAgent reads. For example 0x64F60A00 gives hue 0,
    // saturation 10, value -10 and scale 100.
    const uint32_t appearance = CharCliAgentGetCompositeVariant(agentId);
    const int8_t hue = (int8_t)(appearance & 0xFF), saturation = (int8_t)(appearance >> 8 & 0xFF);
    const int8_t value = (int8_t)(appearance >> 16 & 0xFF);
    const bool hueShift = (appearance & 0xFFFFFF) != 0;
    const CharCliClassData & classData = *CharCliClassGetData(classId);
    const uint32_t modelFile = classData.words[0], skinFile = classData.words[1];
    wchar_t path[FILE_ID_MAX_PATH] = L"";

    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    // A cached skin has already been through the colour adjustment below, so cachedSkin keeps it
    // from being shifted a second time.
    HGrTexture skin = CompositeSkinCacheFind(classId);
    const bool cachedSkin = skin != nullptr;
    if (!skin && UsableFileId(skinFile)) {
        FileIdPath(skinFile, path);
        skin = GrTextureCreateFromFile(path, COMPOSITE_TEXTURE_FLAGS);
    }
    textures[COMPOSITE_BLIT_SKIN] = skin;

    const uint32_t classFlags = CharCliAgentGetClassData(agentId)->words[CLASS_WORD_FLAGS];
    const uint32_t modelFlags = (classFlags & CLASS_FLAG_OUTPOST) && MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST
        ? MODEL_FLAG_OUTPOST : 0;
    if (UsableFileId(modelFile))
        FileIdPath(modelFile, path);
    else {
        LogMsg(2, "Monster class %u names model file %#x; the placeholder stands in", classId, modelFile);
        // The buffer may still hold the skin's path from above, which must not be passed on as the
        // model file. The cleared path also rules out the composite branch.
        path[0] = 0;
    }
    HModel model = nullptr;
    // A composite class needs both a usable model file and at least one geometry file. If either
    // is lacking, model stays null and the plain creation below takes over.
    if ((classFlags & CLASS_FLAG_COMPOSITE) && path[0]) {
        uint32_t files[COMPOSITE_AGENT_GEOMETRIES];
        if (const unsigned count = CompositeGetAgentGeometry(agentId, files)) {
            model = ModelCreateComposite(path, position, modelFlags, textures);
            ModelSetGeometryIds(model, count, files, nullptr);
        }
    }
    if (!model)
        model = ModelCreate(path, position, modelFlags, textures);
    ASSERT(model);
    if (classFlags & CLASS_FLAG_OUTPOST)
        ModelSetSoundValue(model, ANIM_VALUE_OUTPOST, 1);
    ModelSetLayer(model, MONSTER_LAYER);
    // Releases this function's own handle, whether it came from the cache or the file. It must
    // stay after model creation, which reads the handle through textures.
    GrTextureDestroy(skin);

    // Runs for a class whose skin is not cached yet. A skin file without a hue shift is cached
    // too, so that later models of the class need not read it again.
    if (!cachedSkin && (hueShift || skinFile)) {
        HGrTexture texture = nullptr;
        // The texture is taken from the model instead of from skin, so a class without a skin file
        // can still have the model's own skin shifted.
        ModelGetTexture(model, COMPOSITE_BLIT_SKIN, &texture, nullptr);
        if (!texture && hueShift)
            LogMsg(2, "Monster class %u specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN.  "
                "FileId=%x.", classId, modelFile);
        if (texture) {
            // Brightness and contrast are fixed at 0 and 1. Hue 50 becomes 50 * 0.0628 = 3.14,
            // saturation -20 becomes 0.8 and value 10 becomes 1.1.
            if (hueShift)
                GrTextureAdjustColor(texture, 0, 1, hue * HUE_STEP, 1 + saturation * PERCENT, 1 + value * PERCENT);
            // The cache stores a duplicate handle, so the one from ModelGetTexture is still
            // released here.
            CompositeSkinCacheAdd(classId, texture);
            GrTextureDestroy(texture);
        }
    }
    return model;
}

// Builds a composite with a single geometry file when both ids are usable, and a plain model
// otherwise. A geometry id without a usable model file is ignored.
HModel ICreateMonsterModelFromFiles (uint32_t modelFileId, uint32_t geometryFileId, const MathVec3 & position) {
    wchar_t path[FILE_ID_MAX_PATH] = L"";
    if (UsableFileId(modelFileId))
        FileIdPath(modelFileId, path);
    HModel model = nullptr;
    if (UsableFileId(geometryFileId) && path[0]) {
        model = ModelCreateComposite(path, position, 0, nullptr);
        ModelSetGeometryIds(model, 1, &geometryFileId, nullptr);
    }
    if (!model)
        model = ModelCreate(path, position, 0, nullptr);
    ModelSetLayer(model, MONSTER_LAYER);
    return model;
}

// The handle passed in becomes the monster's m_model. A caller that asks for the model gets a
// duplicate, so the two handles are separate.
HComposite Finish (HModel model, HModel * outModel) {
    ASSERT(model);
    CICompositeMonster * monster = new CICompositeMonster;
    monster->m_model = model;
    if (outModel)
        *outModel = (HModel)HandleDuplicate((HHandle)model);
    return CompositeMakeHandle(monster, false);
}

} // namespace

HComposite CompositeMonsterCreateForAgent (uint32_t agentId, uint32_t classId, const MathVec3 & position,
                                           HModel * outModel, float * outScale) {
    HModel model = ICreateMonsterModel(agentId, classId, position);
    // The top byte is the size in hundredths: 150 scales the model by 1.5, and 255, the largest,
    // by 2.55. At 100 the model is left untouched and the reported scale is 1.
    const uint32_t scaleByte = CharCliAgentGetCompositeVariant(agentId) >> 24;
    float scale = 1;
    if (scaleByte != SCALE_UNIT) {
        // A byte of 0..5 is no size a model can have: the server's fault.
        if (scaleByte < SCALE_MIN)
            LogMsg(2, "Monster agent %u: scale byte %u refused; drawn at 1", agentId, scaleByte);
        else {
            scale = scaleByte * PERCENT;
            ModelSetScale(model, scale);
        }
    }
    // Reports the scale in effect, so a refused byte yields 1 here and not the byte's own value.
    if (outScale)
        *outScale = scale;
    return Finish(model, outModel);
}

// No agent is involved, so there is no variant word to read: no colour shift is applied and the
// reported scale is fixed at 1.
HComposite CompositeMonsterCreate (uint32_t modelFileId, uint32_t geometryFileId, const MathVec3 & position,
                                   HModel * outModel, float * outScale) {
    HModel model = ICreateMonsterModelFromFiles(modelFileId, geometryFileId, position);
    if (outScale)
        *outScale = 1;
    return Finish(model, outModel);
}
