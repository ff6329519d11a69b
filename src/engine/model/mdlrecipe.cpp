// The recipes by which one material record of a geometry becomes one graphics
// material: plain, with a material effect's layers, faded (while a model fades in or
// out) and for an impostor capture; the pixel-program forms by the device's
// capabilities and the material mode, and fixed-function forms where those are
// missing. A form the device cannot draw falls back to the next. Game thread only.
#include <algorithm>
#include "engine/model/mdlmtl_local.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatlocal.h"

namespace IModel {

namespace {

// Builds a graphics material from one material record by gathering the record's layers into a
// LayerRun and offering that run to a chain of creation functions. MdlLayeredRun fills the run for
// the layered, faded and capture recipes, which may add layers or replace textures before choosing
// a form. A null result from a form means the next one is tried, so the order of calls in a recipe
// is its order of preference. CStages assembles the multi-pass forms. Binary materials skip the
// run: they load a material file with textures picked from the geometry or from an effect table.
const unsigned PATH_CHARS = 260;
const uint32_t SORT_OPAQUE = 2;
const uint32_t SORT_FADED_LOW = 11;
const uint32_t SORT_FADED_HIGH = 15;
const uint32_t FRAME_BLEND_OPAQUE = 0;
const uint32_t FRAME_BLEND_ALPHA = 7;
const uint32_t TEX_FLAGS_ALPHA_KIND = 0x22;      // 0x2 with 0x20: the layer's alpha is its glow

// Both bits must be set: 0x22 passes, while 0x2 or 0x20 alone does not.
bool GlowLayer (uint32_t texFlags) {
    return (texFlags & TEX_FLAGS_ALPHA_KIND) == TEX_FLAGS_ALPHA_KIND;
}

// Yields 13 in mode 0 and 14 in any other mode.
uint32_t ModeColorOp () {
    return 13 + (MdlMaterialMode() ? 1 : 0);
}

// A multi-pass material kept only when the device can draw it.
struct CStages {
    // The arrays start uninitialised, so only the first passes and total entries hold data. The
    // largest form built here is the four-layer one in MdlMaterialCreateFallback, with three
    // passes and five stages; a form with a fourth pass needs larger arrays first.
    uint32_t   passes = 0, total = 0;
    uint32_t   blends[3], counts[3];
    uint32_t   args[8], colorOps[8], alphaOps[8], flags[8];
    HGrTexture textures[8];
    int32_t    texArray[8], transforms[8];

    // Stages recorded from here on are counted to this pass until the next call opens another.
    void Pass (uint32_t blend) {
        blends[passes] = blend;
        counts[passes++] = 0;
    }
    // Copies one layer of the run into the next stage slot. The same layer may be recorded several
    // times, as the fallback form does with layer 1 in each of its passes.
    void Stage (const LayerRun & run, uint32_t layer, uint32_t arg, uint32_t colorOp, uint32_t alphaOp,
        uint32_t texFlags) {
        // A pass must be open already, because the last line counts the stage into counts[passes -
        // 1].
        ASSERT(passes && total < ARRSIZE(args));
        textures[total] = run.textures[layer];
        texArray[total] = run.texArray[layer];
        transforms[total] = run.transforms[layer];
        args[total] = arg;
        colorOps[total] = colorOp;
        alphaOps[total] = alphaOp;
        flags[total++] = texFlags;
        ++counts[passes - 1];
    }
    // The stages' coordinate sets come from the model file: the graphics core takes a
    // multi-pass form only when they are below 32 and leave no set unused below the
    // highest; another form is tried when they do not.
    bool SetsUsable () const {
        // One bit per coordinate set in use, and one more than the highest set. Sets 0 and 2 give
        // used 0b101 and range 3, which needs 0b111, so the form is refused; sets 0, 1 and 0 again
        // give 0b11 on both sides and pass.
        uint32_t used = 0, range = 0;
        for (uint32_t i = 0; i < total; ++i) {
            // A negative set means that the stage uses none, so it neither fills nor leaves a gap.
            // With nothing but such stages both sides of the final test are 0 and the form is
            // accepted.
            if (texArray[i] < 0)
                continue;
            // Must come before the shift below, which is undefined for 32 and above.
            if (texArray[i] >= 32)
                return false;
            used |= 1u << texArray[i];
            range = std::max(range, (uint32_t)texArray[i] + 1);
        }
        // Range 32 has its own constant because shifting a 32-bit value by 32 is undefined.
        return used == (range >= 32 ? 0xFFFFFFFFu : (1u << range) - 1);
    }
    // Returns null when the sets are unusable, when creation fails or when the device refuses the
    // result. A refused material is destroyed here, so the caller has nothing to release before it
    // tries another form.
    HGrMaterial Create (uint32_t materialFlags, uint32_t sortOrder) const {
        if (!SetsUsable())
            return nullptr;
        HGrMaterial material = GrMaterialCreateMultiPass(passes, blends, counts, total, args, textures, colorOps,
            alphaOps, flags, texArray, transforms, materialFlags, sortOrder);
        if (material && !GrDeviceValidateMaterial(nullptr, material)) {
            GrMaterialDestroy(material);
            material = nullptr;
        }
        return material;
    }
};

// Only the run's textures and their count reach the material. The layers' operations, texture
// flags, coordinate sets and transforms are not passed on, nor is a sort order. The size is given
// in bytes, four per word.
HGrMaterial FromBlob (EMdlBlob blob, const LayerRun & run, uint32_t flags) {
    const MdlCode & code = IMdlGetBlob(blob);
    return GrMaterialCreateFromData(code.words * 4, code.tokens, run.count, run.textures, 0, nullptr, flags);
}

} // namespace

//===========================================================================
// Layers
//===========================================================================
void MdlLayeredRun (const CGeometry * g, const LayeredMtl & mtl, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
    LayerRun * run) {
    const GeomData & d = g->d;
    // The limit is strict so that a slot stays free for the layer MdlCreateCaptureMaterial
    // appends: a record of MDL_MAX_LAYERS - 1 layers still fits after it.
    if (mtl.shaderCount >= MDL_MAX_LAYERS)
        ASSERTMSG("layerCount < MDLEXP_MAX_MTL_SHADERS");
    // The build binds the layers to the skeleton: generated coordinates then carry a
    // transform of their own.
    const bool bound = g->m_layerTexOp.Count() == d.layerCount && g->m_layerTexArray.Count() == d.layerCount;
    run->count = mtl.shaderCount;
    for (uint32_t i = 0; i < mtl.shaderCount; ++i) {
        // The layers of all records share one table, and the bound arrays use the same index as
        // that table.
        const uint32_t at = mtl.layerStart + i;
        const Layer & layer = d.layers[at];
        run->textures[i] = MdlPickTexture(g, layer.texPathIndex, layer.texArg, blitTexs);
        run->ops[i] = bound ? g->m_layerTexOp[at] : layer.texOp;
        run->flags[i] = bound ? g->m_layerTexFlags[at] : layer.texFlags;
        run->texArray[i] = bound ? g->m_layerTexArray[at] : layer.texArray;
        run->transforms[i] = bound ? (int32_t)g->m_layerAnimSlot[at] : 0;
    }
}

//===========================================================================
// Creation functions
//===========================================================================
HGrMaterial MdlMaterialCreate (const LayerRun & run, uint32_t flags, uint32_t sortOrder) {
    // The call below recurses once at most, since the white run has a count of 1. Its other fields
    // are zero from the initialiser.
    if (!run.count) {
        // A material without layers shows white.
        LayerRun white = {};
        white.count = 1;
        white.textures[0] = MdlSolidTexture(MDL_SOLID_WHITE);
        return MdlMaterialCreate(white, flags, sortOrder);
    }
    // The layers come from a model or effects file: flags the stage rules refuse draw
    // the fallback rather than stop the client.
    if (const char * rule = IGrMaterialCheckTexFlagsAll(run.count, run.flags)) {
        LogMsg(2, "Model material refused (%s): drawn white", rule);
        return MdlNewHandle(MdlFallbackMaterial());
    }
    uint32_t texFlags[MDL_MAX_LAYERS];
    for (uint32_t i = 0; i < run.count; ++i) {
        texFlags[i] = run.flags[i];
        // With a non-zero mode a glow layer's alpha is doubled instead of taken as it is.
        if (MdlMaterialMode() && GlowLayer(texFlags[i])) {
            // Bit 0x2 is exchanged for 0x4, so 0x22 becomes 0x24. The work is done on a copy
            // because the run is const and the caller may still need it. The added material flag
            // marks that a rewrite took place.
            texFlags[i] = (texFlags[i] & ~0x2u) | 0x4;
            flags |= MDL_MTL_FLAG_MODE_REWRITE;
        }
    }
    return GrMaterialCreate(run.count, run.textures, run.ops, texFlags, run.texArray, run.transforms, flags,
        sortOrder);
}

// Picks a form by capabilities and layer count. Without the model program, two layers use a
// built-in blob, and three do so only if the third operation is 14 and the mode is non-zero. With
// the model program only two-layer runs are programmable. Everything else goes to the
// fixed-function form. A null from a blob or from the programmable form is returned directly,
// without trying the fixed-function form, and the recipe moves on.
HGrMaterial MdlMaterialCreateShaded (const LayerRun & run, uint32_t flags, uint32_t sortOrder,
    const uint8_t * effectRecord, bool faded) {
    // A fading model is never treated as opaque, whatever its sort order, because it has to blend
    // with what lies behind it.
    const bool opaque = sortOrder == SORT_OPAQUE && !faded;
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const bool mode = MdlMaterialMode() != 0;
    if ((caps & MDL_CAPS_PIXEL_PROGRAMS) && !(caps & MDL_CAPS_MODEL_PROGRAM)) {
        if (run.count == 2)
            return FromBlob(opaque ? (mode ? MDL_BLOB_PS_A1 : MDL_BLOB_PS_A0) : (mode ? MDL_BLOB_PS_B1 : MDL_BLOB_PS_B0),
                run, flags);
        if (run.count == 3 && run.ops[2] == 14 && mode)
            return FromBlob(MDL_BLOB_PS_C1, run, flags);
    }
    else if ((caps & MDL_CAPS_PIXEL_PROGRAMS) && run.count == 2) {
        const HGrMaterialProgram program = MdlModelProgram();
        const uint32_t textureCount = 2;
        const uint32_t blend = opaque ? FRAME_BLEND_OPAQUE : FRAME_BLEND_ALPHA;
        return GrMaterialCreateProgrammable(1, &program, nullptr, &textureCount, run.textures, run.flags,
            run.texArray, run.transforms, &blend, flags | MDL_MTL_FLAG_PROGRAM, sortOrder);
    }
    return MdlMaterialCreateFallback(run, flags, sortOrder, effectRecord, faded);
}

// Builds one pass for two layers, two for three and three for four or more. Layer 0 gets no stage,
// and layers past the fourth are ignored. Four layers record layers 1, 2, 1, 3, 1 with stage
// counts 1, 2 and 2. SetsUsable sees just these stages, so a two-layer run whose layer 1 uses set
// 1 is refused because set 0 is unused.
HGrMaterial MdlMaterialCreateFallback (const LayerRun & run, uint32_t flags, uint32_t sortOrder,
    const uint8_t * effectRecord, bool faded) {
    if (run.count < 2)
        return nullptr;
    const bool opaque = sortOrder == SORT_OPAQUE && !faded;
    const uint32_t b0 = opaque ? FRAME_BLEND_OPAQUE : FRAME_BLEND_ALPHA;
    const bool glow = effectRecord && MdlEffectRecordGlows(effectRecord);
    // A layer drawn in a pass of its own turns its operation into that pass's blend: 3 becomes 4
    // and the others keep their number.
    const auto blendOf = [] (uint32_t op) { return op == 3 ? 4 : op; };
    const auto alphaOf = [] (uint32_t op) { return op == 7 ? 21u : 16u; };
    const uint32_t carry = 0x80000;
    CStages s;
    s.Pass(b0);
    if (run.count == 2) {
        s.Stage(run, 1, 0x603, 14, 14, run.flags[1]);
        return s.Create(flags, sortOrder);
    }
    s.Stage(run, 1, 0xC03, ModeColorOp(), 14, run.flags[1]);
    s.Pass(blendOf(run.ops[2]));
    // The glow form belongs to one layer: layer 2 in a three-layer run, layer 3 in a longer one.
    const bool glow2 = glow && run.count == 3;
    s.Stage(run, 2, glow2 ? 0x303 : 3, glow2 ? 13 : 0, alphaOf(run.ops[2]), run.flags[2] | carry);
    // Each later pass repeats layer 1 after its own layer.
    s.Stage(run, 1, 2, 16, 14, run.flags[1] | carry);
    if (run.count >= 4) {
        s.Pass(blendOf(run.ops[3]));
        s.Stage(run, 3, glow ? 0x303 : 3, glow ? 13 : 0, alphaOf(run.ops[3]), run.flags[3] | carry);
        s.Stage(run, 1, 2, 16, 14, run.flags[1] | carry);
    }
    return s.Create(flags, sortOrder);
}

// Takes one to four layers in a single alpha-blended pass. The first operation must be 0, 1, 2, 7
// or 8 and the later ones 13 or 14; otherwise the result is null and the recipe tries another
// form.
HGrMaterial MdlMaterialCreateFadedStages (const LayerRun & run, uint32_t flags, uint32_t sortOrder) {
    if (run.count == 0 || run.count >= 5)
        return nullptr;
    const uint32_t first = run.ops[0];
    if (first != 0 && first != 1 && first != 2 && first != 7 && first != 8)
        return nullptr;
    bool glow = false;
    for (uint32_t i = 0; i < run.count; ++i) {
        if (i && run.ops[i] != 13 && run.ops[i] != 14)
            return nullptr;
        // Glow is gathered from the original flags before any stage is recorded, since the mask
        // below clears the 0x22 bits. A layer left out further down still counts here.
        glow = glow || GlowLayer(run.flags[i]);
    }
    // Clears 0x40000 and, in the low byte, everything except 0x80 and 0x4.
    const uint32_t keep = 0xFFFBFF84;
    CStages s;
    s.Pass(FRAME_BLEND_ALPHA);
    // The argument combines two choices: a run without glow gives 0x221 for first operation 0 and
    // 0x203 for the others; with glow these become 0x621 and 0x603.
    s.Stage(run, 0, (glow ? 0x601 : 0x201) | (first == 0 ? 0x20 : 0x2), glow ? ModeColorOp() : 0, 13,
        run.flags[0] & keep);
    for (uint32_t i = 1; i < run.count; ++i) {
        // A glow layer that also carries 0x200000 gets no stage; either part alone does not drop
        // it.
        if ((run.flags[i] & 0x200022) == 0x200022)
            continue;
        s.Stage(run, i, 1, run.ops[i], 16, run.flags[i] & keep);
    }
    return s.Create(flags, sortOrder);
}

// Handles runs in which each layer has operation 3 and none of the low three flag bits. One layer
// that differs rejects the whole run. The edits go to a copy, so the caller's run is intact for
// the next form.
HGrMaterial MdlMaterialCreateFadedTint (const LayerRun & run, uint32_t flags, uint32_t sortOrder) {
    if (!run.count)
        return nullptr;
    LayerRun tint = run;
    for (uint32_t i = 0; i < run.count; ++i) {
        if (run.ops[i] != 3 || (run.flags[i] & 0x7))
            return nullptr;
        tint.ops[i] = 4;
        tint.flags[i] |= 0x12;
    }
    return GrMaterialCreate(tint.count, tint.textures, tint.ops, tint.flags, tint.texArray, tint.transforms, flags,
        sortOrder);
}

// Gives 15 when the record already sorts at 11 or its first operation is 1, 2, 7 or 8, and 11
// otherwise. Sort order 2 with first operation 0 gives 11; with first operation 7 it gives 15.
uint32_t MdlFadedSortOrder (uint32_t sortOrder, uint32_t firstOp) {
    if (sortOrder == SORT_FADED_LOW || firstOp == 1 || firstOp == 2 || firstOp == 7 || firstOp == 8)
        return SORT_FADED_HIGH;
    return SORT_FADED_LOW;
}

//===========================================================================
// Recipes
//===========================================================================
HGrMaterial MdlCreateLayeredMaterial (const CGeometry * g, const LayeredMtl & mtl, uint32_t key,
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t transformBase, uint32_t added, uint32_t * setFlags) {
    LayerRun run;
    MdlLayeredRun(g, mtl, blitTexs, &run);
    const uint8_t * record = nullptr;
    // Records sorted at 11 and runs that begin with operation 3 stay without effect layers even
    // when a key is given; this is not treated as an error.
    if (key != MDL_KEY_PLAIN && mtl.sortOrder != SORT_FADED_LOW && !(run.count && run.ops[0] == 3)) {
        const EffectTable * table = MdlEffectTable((g->d.geometryFlags & MODEL_GEOMETRY_FLAG_FROM_DISK) != 0);
        // Has to run before the form is chosen, because appended layers change the layer count
        // that MdlMaterialCreateShaded tests. With the plain key this is not reached, so setFlags
        // may then be null.
        record = MdlEffectAppendLayers(table, key, &run, MdlProjectionTransform(g, transformBase), setFlags);
        if (!record) {
            LogMsgW(1, L"no effect found for 0x%x", key);
            return MdlNewHandle(MdlFallbackMaterial());
        }
    }
    const uint32_t flags = mtl.flags | added;
    switch (mtl.pixelShaderId) {
        case 0:
            break;
        case 1:
        case 2:
            if (HGrMaterial material = MdlMaterialCreateShaded(run, flags, mtl.sortOrder, record, false))
                return material;
            break;
        default:
            ASSERT_SWITCH(mtlData->pixelShaderId);
    }
    // Also the last resort for shader ids 1 and 2 when no shaded form could be made.
    HGrMaterial material = MdlMaterialCreate(run, flags, mtl.sortOrder);
    if (!material)
        ASSERTMSG("material");
    return material;
}

// Tries the shaded form, the single-pass stages, a special two-layer glow form and the tint form
// in turn. If all of them refuse, the record is drawn unfaded through MdlCreateLayeredMaterial.
HGrMaterial MdlCreateFadedMaterial (const CGeometry * g, const LayeredMtl & mtl,
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t added) {
    LayerRun run;
    MdlLayeredRun(g, mtl, blitTexs, &run);
    const uint32_t flags = mtl.flags | added;
    // An empty run counts as operation 0, so its unset slots are not read.
    const uint32_t first = run.count ? run.ops[0] : 0;
    const uint32_t sort = MdlFadedSortOrder(mtl.sortOrder, first);
    HGrMaterial material = nullptr;
    // This form sorts at 15 regardless of what MdlFadedSortOrder chose for the others.
    if (mtl.pixelShaderId == 1 || mtl.pixelShaderId == 2)
        material = MdlMaterialCreateShaded(run, flags, SORT_FADED_HIGH, nullptr, true);
    if (!material)
        material = MdlMaterialCreateFadedStages(run, flags, sort);
    // MdlMaterialCreateFadedStages refuses this pair, since its second operation is 5 rather than
    // 13 or 14. The stages are recorded in reverse, with the glow layer first and the base layer
    // after it.
    if (!material && run.count == 2 && run.ops[0] == 0 && run.ops[1] == 5 && GlowLayer(run.flags[1])) {
        CStages s;
        s.Pass(FRAME_BLEND_ALPHA);
        s.Stage(run, 1, 0xC03, ModeColorOp(), 0, run.flags[1] & 0xFFFFFF84);
        s.Stage(run, 0, 9, 19, 0, run.flags[0] & 0xFFFFFF84);
        material = s.Create(flags, MdlFadedSortOrder(mtl.sortOrder, 0));
    }
    if (!material)
        material = MdlMaterialCreateFadedTint(run, flags, sort);
    // The plain key keeps effect layers out, which is why transform base 0 and a null setFlags are
    // enough.
    if (!material)
        material = MdlCreateLayeredMaterial(g, mtl, MDL_KEY_PLAIN, blitTexs, 0, added, nullptr);
    return material;
}

HGrMaterial MdlCreateCaptureMaterial (const CGeometry * g, const LayeredMtl & mtl,
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t added) {
    LayerRun run;
    MdlLayeredRun(g, mtl, blitTexs, &run);
    const uint32_t n = run.count;
    // A transparent black layer last: the capture keeps the model's alpha.
    run.textures[n] = MdlSolidTexture(MDL_SOLID_CLEAR);
    // The extra layer counts when the form is chosen: a one-layer record enters
    // MdlMaterialCreateShaded as a two-layer run. A two-layer record becomes three layers with
    // third operation 1, so it misses the blob that wants 14.
    run.ops[n] = 1;
    run.flags[n] = 0;
    run.texArray[n] = -1;
    run.transforms[n] = 0;
    run.count = n + 1;
    // The record's own flags are left out here, unlike in the other recipes.
    const uint32_t flags = added | MDL_MTL_FLAG_CAPTURE;
    switch (mtl.pixelShaderId) {
        case 0:
            break;
        case 1:
        case 2:
            if (HGrMaterial material = MdlMaterialCreateShaded(run, flags, mtl.sortOrder, nullptr, false))
                return material;
            break;
        default:
            ASSERT_SWITCH(mtlData->pixelShaderId);
    }
    // When the first operation is 0 the plain form shrinks to one white layer, dropping the clear
    // layer as well. Layer 0 keeps its flags, coordinate set and transform.
    if (n && run.ops[0] == 0) {
        run.textures[0] = MdlSolidTexture(MDL_SOLID_WHITE);
        run.count = 1;
    }
    HGrMaterial material = MdlMaterialCreate(run, flags, 0);
    if (!material)
        ASSERTMSG("material");
    return material;
}

// Returns null when the path cannot be resolved. A null basePath is for a path that is already
// complete, as MdlCreateBinaryMaterial passes for an effect's file.
HGrMaterial MdlCreateFileMaterial (const wchar_t basePath[], const wchar_t materialPath[], uint32_t textureCount,
    const HGrTexture textures[], uint32_t transformCount, const uint32_t transforms[], uint32_t flags) {
    wchar_t path[PATH_CHARS];
    if (!MdlResolvePath(basePath ? basePath : L"", materialPath, path, PATH_CHARS))
        return nullptr;
    // The flag is added in mode 0, the reverse of the rewrite flag in MdlMaterialCreate, which is
    // added in the other modes.
    if (!MdlMaterialMode())
        flags |= MDL_MTL_FLAG_FILE_MODE0;
    return GrMaterialCreateFromFile(path, textureCount, textures, transformCount, transforms, flags);
}

// Uses the geometry's own material file when there is no key or no loaded table, and otherwise the
// file and textures named by the effect entry. Once an effect is asked for, a failed lookup draws
// the fallback, not the geometry's own material. entryOut is non-null only if an entry was found
// and its textures resolved.
HGrMaterial MdlCreateBinaryMaterial (const CGeometry * g, const BinaryMtl & mtl,
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t added, uint32_t key, const EffectTable * table,
    const uint8_t ** entryOut) {
    const GeomData & d = g->d;
    *entryOut = nullptr;
    const uint32_t layers = mtl.layerCount < MDL_MAX_LAYERS ? mtl.layerCount : MDL_MAX_LAYERS;
    HGrTexture own[MDL_MAX_LAYERS];
    for (uint32_t i = 0; i < layers; ++i) {
        const BinaryLayer & layer = d.binaryLayers[mtl.layerStart + i];
        own[i] = MdlPickTexture(g, layer.texPathIndex, layer.texArg, blitTexs);
    }
    TArray<uint32_t> transforms;
    // The second test stops at the end of the reference table: start 6 and count 4 in a table of 8
    // add two transforms.
    for (uint32_t i = 0; i < mtl.refCount && mtl.refStart + i < d.refCount; ++i)
        transforms.Add(d.refs[mtl.refStart + i].transform);
    const uint32_t flags = mtl.flags | added;
    const wchar_t * materialName = mtl.amatIndex < d.materialFiles.count ? d.materialFiles.names[mtl.amatIndex] : L"";

    if (key == MDL_KEY_PLAIN || !table || !table->header) {
        HGrMaterial material = MdlCreateFileMaterial(g->m_name, materialName, layers, own, transforms.Count(),
            transforms.Ptr(), flags);
        if (!material)
            ASSERTMSG("material");
        return material;
    }

    wchar_t resolved[PATH_CHARS];
    const uint8_t * entry = nullptr;
    if (MdlResolvePath(g->m_name, materialName, resolved, PATH_CHARS))
        entry = MdlEffectFindBinary(table, key, resolved, g->m_name);
    wchar_t file[PATH_CHARS];
    // From here on a null entry stands for any failure, and the texture loop and the fallback
    // below both test it.
    if (entry && !MdlEffectEntryFile(table, entry, file, PATH_CHARS))
        entry = nullptr;
    HGrTexture textures[MDL_MAX_LAYERS];
    const uint32_t count = entry ? MdlEffectEntryTextureCount(entry) : 0;
    for (uint32_t i = 0; entry && i < count && i < MDL_MAX_LAYERS; ++i) {
        uint32_t type, index;
        MdlEffectEntryTexture(entry, i, &type, &index);
        // Type 1 indexes the effect table's textures; other types index the geometry's own layers,
        // so index 3 of 3 layers is refused. Clearing the entry ends the loop, and the partly
        // filled array is then never used.
        if (type == 1)
            textures[i] = MdlEffectTexture(table, index);
        else if (index < layers)
            textures[i] = own[index];
        else {
            LogMsgW(1, L"binary material entry for 0x%x names layer %u of %u", key, index, layers);
            entry = nullptr;
        }
    }
    if (!entry)
        return MdlNewHandle(MdlFallbackMaterial());
    *entryOut = entry;
    HGrMaterial material = MdlCreateFileMaterial(nullptr, file, count < MDL_MAX_LAYERS ? count : MDL_MAX_LAYERS,
        textures, transforms.Count(), transforms.Ptr(), flags);
    if (!material)
        ASSERTMSG("material");
    return material;
}

} // namespace IModel
