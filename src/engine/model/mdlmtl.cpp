// Model textures and material sets: the textures a geometry's layers name, the choice
// between a geometry's texture and an instance's blit texture, and the sets of graphics
// materials built for one geometry under one key, shared by every instance that asks
// for the same key, blit textures and added flags, and kept for 10 s of model time
// after their last user. Game thread only.
#include "engine/model/mdlmtl_local.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

namespace IModel {

namespace {

// Size in characters of the stack buffers that hold one path. MdlLoadTexture passes the same limit
// to MdlResolvePath, so a path that does not fit there ends as a null texture.
const unsigned PATH_CHARS = 260;
// One second of model time is 100000 units, the unit of s_clock and m_releaseTime as well.
const int32_t  UNUSED_SET_UNITS = 1000000;         // 10 s of model time
const uint32_t MDL_BLIT_CUBE_SLOT = 4;              // the only blit slot of cube layers

// The index is the EMdlSolid value and the top byte is alpha: 0x60 is 96 of 255, about 38 percent.
// The assert below compares counts only, so a reordered enum needs its rows moved by hand.
const uint32_t s_solidColors[] = {
    0x00000000,   // MDL_SOLID_CLEAR
    0xFF300000,   // MDL_SOLID_DARK_RED: stands in for a texture that is missing
    0xFFFFFFFF,   // MDL_SOLID_WHITE
    0xFFFF0000,   // MDL_SOLID_RED
    0xFF00FF00,   // MDL_SOLID_GREEN
    0x60FF0000,   // MDL_SOLID_RED_60
    0x6000FF00,   // MDL_SOLID_GREEN_60
    0x600000FF,   // MDL_SOLID_BLUE_60
};
static_assert(ARRSIZE(s_solidColors) == MDL_SOLIDS, "s_solidColors out of step with EMdlSolid");

// The recipe of one built-in material. The texture is held as an index because s_solids is filled
// only when MdlTexInitialize runs.
struct BuiltIn {
    EMdlSolid texture;
    uint32_t  op, texFlags, materialFlags;
};
const BuiltIn s_builtIns[] = {
    { MDL_SOLID_RED,      0, 0,        MDL_MTL_FLAG_SOLID },   // MDL_BUILTIN_RED
    { MDL_SOLID_GREEN,    0, 0,        MDL_MTL_FLAG_SOLID },   // MDL_BUILTIN_GREEN
    { MDL_SOLID_WHITE,    0, 0,        MDL_MTL_FLAG_SOLID },   // MDL_BUILTIN_WHITE
    { MDL_SOLID_WHITE,    0, 0x400000, MDL_MTL_FLAG_SOLID },   // MDL_BUILTIN_WHITE_LINE
    { MDL_SOLID_RED_60,   7, 0,        MDL_MTL_FLAG_SOLID },   // MDL_BUILTIN_RED_60
    { MDL_SOLID_GREEN_60, 7, 0,        MDL_MTL_FLAG_SOLID },   // MDL_BUILTIN_GREEN_60
    { MDL_SOLID_BLUE_60,  7, 0,        MDL_MTL_FLAG_SOLID },   // MDL_BUILTIN_BLUE_60
    { MDL_SOLID_WHITE,    7, 0x1A,     0 },                    // MDL_BUILTIN_PLAIN_WHITE
};
static_assert(ARRSIZE(s_builtIns) == MDL_BUILTINS, "s_builtIns out of step with EMdlBuiltIn");

bool          s_texInitialized;
// Valid from MdlTexInitialize until MdlTexPurge, which destroys these handles and sets them to
// null, as it does with the materials below.
HGrTexture    s_solids[MDL_SOLIDS];
HGrMaterial   s_builtInMaterials[MDL_BUILTINS];
HGrMaterial   s_fallback;
int32_t       s_materialMode;
// A count of requests, not a flag. While it is non-zero, AddedFlags leaves out the wait for
// textures and MdlMaterialsReady answers true at once.
int32_t       s_immediate;
// Model time in units, advanced by MdlPurgeMaterials and put back to 0 when it would leave the
// range of int32_t.
int32_t       s_clock;
// Sets without a user, in order of release with the oldest at the head. A set on this list also
// stays on its geometry's m_lMtls, where MdlBuildMaterials can find it again.
TList<MtlSet> s_unusedSets;

// Tells the list which member of MtlSet links it, before any set can be released. Static objects
// of one file are constructed in order of definition, so s_mtlInit has to stay below s_unusedSets.
struct CMtlInit {
    CMtlInit () { s_unusedSets.SetLinkOffset(&MtlSet::m_unusedLink); }
} s_mtlInit;

HGrMaterial OneLayer (HGrTexture texture, uint32_t op, uint32_t texFlags, uint32_t materialFlags) {
    LayerRun run = {};
    run.count = 1;
    run.textures[0] = texture;
    run.ops[0] = op;
    run.flags[0] = texFlags;
    return MdlMaterialCreate(run, materialFlags, 0);
}

} // namespace

// Makes the solid textures first, since every material here is a single layer over one of them.
// The module must not be initialised already; after MdlTexPurge it can be initialised again.
void MdlTexInitialize () {
    if (s_texInitialized)
        ASSERTMSG("!s_texInitialized");
    for (uint32_t i = 0; i < MDL_SOLIDS; ++i)
        s_solids[i] = GrBuildSolidTexture(s_solidColors[i]);
    // From here on the asserts of the accessors pass, but s_builtInMaterials fills only in the
    // loop below and s_fallback after it.
    s_texInitialized = true;
    for (uint32_t i = 0; i < MDL_BUILTINS; ++i) {
        const BuiltIn & b = s_builtIns[i];
        s_builtInMaterials[i] = OneLayer(s_solids[b.texture], b.op, b.texFlags, b.materialFlags);
    }
    s_fallback = OneLayer(s_solids[MDL_SOLID_WHITE], 0, 0x400062, MDL_MTL_FLAG_SOLID);
    // The program is made on first use; this call makes it up front, and MdlTexPurge destroys it.
    MdlModelProgram();
}

namespace {

// The material flags a set adds, from the instance flags it is asked for with.
uint32_t AddedFlags (uint32_t instanceFlags) {
    uint32_t flags = 0;
    // Either the instance's own flag or the module-wide count drops the wait. The result is part
    // of what MdlBuildMaterials matches, so two instances that differ here get separate sets.
    if (!(instanceFlags & MODEL_CREATE_MATERIALS_READY) && !s_immediate)
        flags |= MDL_MTL_FLAG_WAIT_TEXTURES;
    if (instanceFlags & MODEL_CREATE_IMPOSTOR_OPTION)
        flags |= 0x1000;
    if (instanceFlags & MODEL_CREATE_TEXTURE_OPTION)
        flags |= 0x100;
    if (instanceFlags & 0x100)
        flags |= 0x800;
    return flags;
}

// Effect constants of an entry that animation drives: each an index among the
// geometry's constants (0 where it names none).
void AppendEntryConstants (const CGeometry * g, const EffectTable * table, const uint8_t * entry,
    const BinaryMtl & mtl, bool skipInvalid, TArray<uint32_t> * list) {
    for (uint32_t c = 0; c < MdlEffectEntryConstantCount(entry); ++c) {
        uint32_t type, value;
        const char * name;
        float values[4];
        MdlEffectEntryConstant(table, entry, c, &type, &value, &name, values);
        // Type 4 is the animated kind. The fixed constants, type 3, are written to the submodels
        // by MdlApplyEffectConstants instead.
        if (type != 4)
            continue;
        // Added in 64 bits so that a large value cannot wrap round to a valid index. With
        // constStart 10 and constCount 12, value 1 gives index 11 and is listed; value 3 gives 13,
        // which becomes 0 or is left out when skipInvalid is set.
        const uint64_t index = (uint64_t)value + mtl.constStart;
        if (index < g->d.constCount)
            list->Add((uint32_t)index);
        else if (!skipInvalid)
            list->Add(0);
    }
}

// Fills the set's parallel arrays, layered materials first and binary ones after them. Meshes
// index the set by this numbering, so with 3 layered materials the first binary one is material 3.
void FillSet (CGeometry * g, MtlSet * set, const HGrTexture blitTexs[], uint32_t transformBase) {
    const GeomData & d = g->d;
    const uint32_t key = set->m_key, added = set->m_addedFlags;
    for (uint32_t i = 0; i < d.layeredCount; ++i) {
        HGrMaterial material;
        if (key == MDL_KEY_FADED)
            material = MdlCreateFadedMaterial(g, d.layered[i], blitTexs, added);
        else if (key == MDL_KEY_CAPTURE)
            material = MdlCreateCaptureMaterial(g, d.layered[i], blitTexs, added);
        else
            material = MdlCreateLayeredMaterial(g, d.layered[i], key, blitTexs, transformBase, added,
                &set->m_instanceFlags);
        if (!material)
            ASSERTMSG("newMtls->mtls[i]");
        set->m_mtls[i] = material;
    }
    for (uint32_t i = 0; i < d.binaryCount; ++i) {
        const BinaryMtl & mtl = d.binary[i];
        const uint32_t m = d.layeredCount + i;
        const uint8_t * entry = nullptr;
        set->m_mtls[m] = MdlCreateBinaryMaterial(g, mtl, blitTexs, added, key, set->m_table, &entry);
        if (!set->m_mtls[m])
            ASSERTMSG("newMtls->mtls[m_layeredMtls.mtlCount + i]");
        set->m_effectEntries[m] = entry;
        // Each binary material owns the half-open range from m_firstConst to m_endConst of the
        // shared m_constants. If the first adds 3 constants and the second 2, their ranges are 0
        // to 3 and 3 to 5; one that adds nothing gets an empty range.
        set->m_firstConst[m] = set->m_constants.Count();
        if (key == MDL_KEY_CAPTURE)
            ;
        else if (entry)
            AppendEntryConstants(g, set->m_table, entry, mtl, key == MDL_KEY_FADED, &set->m_constants);
        else if (key != MDL_KEY_FADED) {
            // With no effect entry, the material lists its own run of constants, cut off at the
            // end of the geometry's table.
            for (uint32_t c = 0; c < mtl.constCount && mtl.constStart + c < d.constCount; ++c)
                set->m_constants.Add(mtl.constStart + c);
        }
        set->m_endConst[m] = set->m_constants.Count();
        // The flag is collected on the set, and MdlBuildMaterials copies it to each instance that
        // takes the set.
        if (key != MDL_KEY_FADED && key != MDL_KEY_CAPTURE && MdlEffectKeyGlows(set->m_table, key))
            set->m_instanceFlags |= MODEL_FLAG_NO_FADED_SET;
    }
    if (key == MDL_KEY_FADED)
        set->m_instanceFlags |= MODEL_FLAG_COLOR_PENDING;
}

// Takes a set without users and gives back its material handles, its arrays and the set itself.
// The loops that call this on a list's head end only because the delete unlinks the set.
void DestroySet (MtlSet * set) {
    ASSERT(!set->m_refCount);
    for (uint32_t i = 0; i < set->m_count; ++i)
        GrMaterialDestroy(set->m_mtls[i]);
    MemFree(set->m_mtls);
    MemFree(set->m_firstConst);
    MemFree(set->m_endConst);
    MemFree(set->m_effectEntries);
    delete set;       // its links leave both lists
}

} // namespace

//===========================================================================
// Module values
//===========================================================================
HGrTexture MdlSolidTexture (EMdlSolid solid) {
    ASSERT(s_texInitialized && solid < MDL_SOLIDS);
    return s_solids[solid];
}

// Returns the module's own handle without duplicating it. Code that puts such a material into a
// set needs MdlNewHandle, because DestroySet destroys every handle in m_mtls.
HGrMaterial MdlBuiltInMaterial (EMdlBuiltIn material) {
    ASSERT(s_texInitialized && material < MDL_BUILTINS);
    return s_builtInMaterials[material];
}

HGrMaterial MdlFallbackMaterial () {
    ASSERT(s_texInitialized);
    return s_fallback;
}

HGrMaterial MdlNewHandle (HGrMaterial material) {
    return (HGrMaterial)HandleDuplicate((HHandle)material);
}

int32_t MdlMaterialMode () {
    return s_materialMode;
}

//===========================================================================
// Textures
//===========================================================================
bool MdlResolvePath (const wchar_t modelPath[], const wchar_t path[], wchar_t out[], unsigned chars) {
    // The path is copied first, so the early returns below leave it just as the model names it,
    // with its case unchanged.
    StrCopy(out, path, chars);
    if (ExtractArchiveFileId(modelPath, nullptr))
        return true;
    wchar_t folder[PATH_CHARS];
    PathGetDirectory(folder, modelPath, PATH_CHARS);
    // A model path without a folder gives nothing to join to, and an absolute texture path needs
    // no joining.
    if (!*folder || !PathIsRelative(path))
        return true;
    wchar_t joined[PATH_CHARS];
    // For a model in art\props that names Bark.dds, the folder and the name are joined here, and
    // the result is lower-cased below.
    PathCombine(joined, folder, path, PATH_CHARS);
    if (!PathFromString(out, joined, chars))
        return false;
    StrLower(out, chars);
    return true;
}

HGrTexture MdlLoadTexture (const wchar_t modelPath[], const wchar_t texturePath[], bool cube, uint32_t texFlags) {
    wchar_t path[PATH_CHARS];
    if (!MdlResolvePath(modelPath, texturePath, path, PATH_CHARS))
        return nullptr;
    // A cube texture's handle is a texture handle too: materials take it as it is.
    if (cube)
        return (HGrTexture)GrTextureCubeCreateFromFile(path, texFlags);
    return GrTextureCreateFromFile(path, texFlags);
}

HGrTexture MdlPickTexture (const CGeometry * g, uint32_t texPathIndex, uint32_t texArg,
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS]) {
    // One word carries two things in each case. A texPathIndex of 0x83 is name 3 with the cube bit
    // set, and a texArg of 0x24 is slot 4 with the alternate bit set.
    const uint32_t index = texPathIndex & MDL_TEX_PATH_MASK, slot = texArg & MDL_TEX_ARG_SLOT_MASK;
    // Tested before the blit slot, so a layer with a bad name index draws dark red even when the
    // instance supplies a blit texture.
    if (index >= g->m_baseTexs.Count() || index >= g->d.textureNames.count)
        return MdlSolidTexture(MDL_SOLID_DARK_RED);
    // The instance's texture wins over the geometry's. A slot number at or beyond
    // MODEL_NUM_TEX_BLITIDS means that the layer has no blit slot.
    if (slot < MODEL_NUM_TEX_BLITIDS && blitTexs && blitTexs[slot])
        return blitTexs[slot];
    // A texture that could not be made draws as a missing one rather than stopping.
    if (!g->m_baseTexs[index])
        return MdlSolidTexture(MDL_SOLID_DARK_RED);
    return g->m_baseTexs[index];
}

uint32_t MdlProjectionTransform (const CGeometry * g, uint32_t transformBase) {
    // The build puts the identity first when the geometry reserves it, the projection
    // after it: effects that project take the same slot.
    return (g->d.geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? transformBase + 1
                                                                                     : transformBase;
}

HGrTexture MdlCreateWhiteTexture (uint32_t texFlags) {
    // 4 x 4 DXT1, three levels of one block each: both colours white, every index 2.
    const uint8_t block[8] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA };
    // The levels are 4 x 4, 2 x 2 and 1 x 1, yet each takes a whole 8-byte block. Equal end
    // colours select DXT1's three-colour mode, where index 2 is their mean, here white, while
    // index 3 would be transparent black.
    uint8_t levels[3][8];
    void * bits[3];
    for (unsigned i = 0; i < 3; ++i) {
        memcpy(levels[i], block, sizeof(block));
        bits[i] = levels[i];
    }
    return GrTextureCreate(bits, GR_FORMAT_DXT1, { 4, 4 }, 3, texFlags);
}

// Loads each texture that the layers name, once per geometry, and fills the empty entries of
// blitTexs with duplicates. Entries the caller has already set are left alone. MdlPickTexture
// later reads m_baseTexs and the blit textures as this leaves them.
void MdlLoadTextures (CGeometry * g, bool blitFlag, HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t flags) {
    if (!blitTexs)
        ASSERTMSG("blitTexs");
    const GeomData & d = g->d;
    const NameList & names = d.textureNames;
    const auto load = [&] (uint32_t texPathIndex, uint32_t texArg, uint32_t h) {
        const uint32_t index = texPathIndex & MDL_TEX_PATH_MASK, slot = texArg & MDL_TEX_ARG_SLOT_MASK;
        const bool cube = (texPathIndex & MDL_TEX_PATH_CUBE) != 0;
        if (index >= names.count || index >= g->m_baseTexs.Count())
            return;
        if (slot >= MODEL_NUM_TEX_BLITIDS) {
            // The first layer to name a texture decides its flags; a later layer with the same
            // index reuses it, whatever its own h.
            if (!g->m_baseTexs[index])
                g->m_baseTexs[index] = MdlLoadTexture(g->m_name, names.names[index], cube, h);
            return;
        }
        // The caller's own texture stands, and neither the file texture nor the alternate is
        // loaded on account of this layer.
        if (blitTexs[slot])
            return;
        // The model format keeps cube maps to their own slot. The other slots' file
        // textures are handed to callers that modify them (props tint them), which a
        // cube texture cannot take, so those stay plain textures.
        const bool cubeSlot = cube && slot == MDL_BLIT_CUBE_SLOT;
        // The file texture stays with the geometry for later instances. With h 0x20, a plain slot
        // and blitFlag set, the flags are 0x20, 0x40 and 0x80 together, 0xE0; a cube slot without
        // blitFlag gets 0x20 alone.
        if (!g->m_fileBlitTexs[slot] && !(flags & MODEL_CREATE_DROP_EMPTY_BLITS))
            g->m_fileBlitTexs[slot] = MdlLoadTexture(g->m_name, names.names[index], cubeSlot,
                h | (cubeSlot ? 0 : 0x40) | (blitFlag ? 0x80 : 0));
        // The alternate is the next name in the list, so a layer that names the last texture has
        // none.
        if ((texArg & MDL_TEX_ARG_ALTERNATE) && !g->m_altBlitTexs[slot] && index + 1 < names.count)
            g->m_altBlitTexs[slot] = MdlLoadTexture(g->m_name, names.names[index + 1], cubeSlot, 0);
        // A duplicate, so the geometry keeps its own handle. A texture loaded earlier is handed
        // out even when MODEL_CREATE_DROP_EMPTY_BLITS kept this call from loading one.
        if (g->m_fileBlitTexs[slot])
            blitTexs[slot] = GrTextureDuplicate(g->m_fileBlitTexs[slot]);
    };
    for (uint32_t m = 0; m < d.layeredCount; ++m) {
        const LayeredMtl & mtl = d.layered[m];
        const uint32_t h = (mtl.flags2 & 0x8) ? 0x20 : 0;
        for (uint32_t i = 0; i < mtl.shaderCount && mtl.layerStart + i < d.layerCount; ++i)
            load(d.layers[mtl.layerStart + i].texPathIndex, d.layers[mtl.layerStart + i].texArg, h);
    }
    for (uint32_t i = 0; i < d.binaryLayerCount; ++i)
        load(d.binaryLayers[i].texPathIndex, d.binaryLayers[i].texArg, 0);
}

//===========================================================================
// Material sets
//===========================================================================
void MdlBuildMaterials (CGeometry * g, uint32_t key, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
    uint32_t transformBase, MtlSet ** held, uint32_t * instanceFlags) {
    if (!blitTexs)
        ASSERTMSG("blitTexs");
    if (!s_texInitialized)
        MdlTexInitialize();
    const uint32_t added = AddedFlags(*instanceFlags);
    MtlSet * set = nullptr;
    for (MtlSet * s = g->m_lMtls.Head(); s && !set; s = g->m_lMtls.Next(s)) {
        // Compares the handles themselves and not what they refer to, so equal pictures under
        // different handles give separate sets.
        if (s->m_key == key && s->m_addedFlags == added && !memcmp(s->m_blitTexs, blitTexs, sizeof(s->m_blitTexs)))
            set = s;
    }
    if (set) {
        // A set without users waits on the unused list. It has to leave that list before it is
        // taken, or MdlPurgeMaterials would later destroy a set in use.
        if (!set->m_refCount)
            s_unusedSets.Unlink(set);
        ++set->m_refCount;
    }
    else {
        set = new MtlSet;
        set->m_key = key;
        memcpy(set->m_blitTexs, blitTexs, sizeof(set->m_blitTexs));
        set->m_addedFlags = added;
        set->m_instanceFlags = 0;
        set->m_count = g->d.layeredCount + g->d.binaryCount;
        // At least one slot, so a geometry without materials still gets real arrays.
        const unsigned slots = set->m_count ? set->m_count : 1;
        set->m_mtls = (HGrMaterial *)MEMALLOC(sizeof(HGrMaterial) * slots, MEM_ZERO);
        set->m_firstConst = (uint32_t *)MEMALLOC(sizeof(uint32_t) * slots, MEM_ZERO);
        set->m_endConst = (uint32_t *)MEMALLOC(sizeof(uint32_t) * slots, MEM_ZERO);
        set->m_effectEntries = (const uint8_t **)MEMALLOC(sizeof(uint8_t *) * slots, MEM_ZERO);
        set->m_table = MdlEffectTable((g->d.geometryFlags & MODEL_GEOMETRY_FLAG_FROM_DISK) != 0);
        set->m_constants.SetGrowth(64);
        set->m_refCount = 1;
        set->m_releaseTime = 0;
        if (key == MDL_KEY_MIP_VIEW || key == MDL_KEY_COMPLEXITY)
            MdlFillDebugSet(g, set);
        else
            FillSet(g, set, blitTexs, transformBase);
        g->m_lMtls.LinkTail(set);
    }
    // The new set is taken before the old one is released. If both are the same set, its count
    // goes from 1 to 2 and back to 1, so it never reaches the unused list. Clearing the old flags
    // before adding the new ones keeps a flag that both sets carry.
    if (*held) {
        *instanceFlags &= ~(*held)->m_instanceFlags;
        MdlReleaseMaterials(g, *held);
    }
    *held = set;
    *instanceFlags |= set->m_instanceFlags;
}

void MdlReleaseMaterials (CGeometry * g, MtlSet * set) {
    if (!set)
        return;
    if (!(set->m_refCount > 0))
        ASSERTMSG("mtl->refCount");
    if (!set->m_geometryLink.IsLinked())
        ASSERTMSG("m_lMtls.IsLinked(mtl)");
    g->m_lMtls.LinkTail(set);
    // Stamping the time and linking at the tail together keep the unused list in order of age,
    // which MdlPurgeMaterials relies on.
    if (!--set->m_refCount) {
        set->m_releaseTime = s_clock;
        s_unusedSets.LinkTail(set);
    }
}

// For a geometry that is going away: every set must be without users by now, as DestroySet
// asserts.
void MdlDestroyMaterialSets (CGeometry * g) {
    while (MtlSet * set = g->m_lMtls.Head())
        DestroySet(set);
    MdlReleaseDebugTextures(g);
}

bool MdlMaterialsReady (const CModel * model) {
    if (s_immediate)
        return true;
    const MtlSet * set = model->m_iOpaqueMtls;
    if (!set)
        return true;
    // Only materials that a mesh uses are asked, so a set can count as ready while another of its
    // materials is still loading.
    for (uint32_t i = 0; i < model->m_geom->d.meshCount; ++i) {
        const uint32_t index = model->m_geom->d.meshes[i].material;
        if (!(index < set->m_count && set->m_mtls[index]))
            ASSERTMSG("mtls[mtlIndex]");
        if (!GrMaterialIsReady(set->m_mtls[index]))
            return false;
    }
    return true;
}

void MdlPurgeMaterials (int32_t units) {
    // Summed in 64 bits to see the overflow: 2147000000 plus 1000000 is 2148000000, above
    // INT32_MAX, so the clock starts again at 0.
    const int64_t clock = (int64_t)s_clock + units;
    if (clock < 0 || clock > INT32_MAX) {
        // The clock ran over: ages can no longer be told, so every unused set goes.
        s_clock = 0;
        MdlFlushMaterials();
        return;
    }
    s_clock = (int32_t)clock;
    while (MtlSet * set = s_unusedSets.Head()) {
        // The head is the oldest, so the first set that is too young ends the search. A set
        // released at 500000 stays at clock 1499999 and goes at 1500000.
        if ((int64_t)s_clock - set->m_releaseTime < UNUSED_SET_UNITS)
            break;
        DestroySet(set);
    }
}

void MdlFlushMaterials () {
    while (MtlSet * set = s_unusedSets.Head())
        DestroySet(set);
}

// Gives back what the module holds and leaves it uninitialised, so the next MdlBuildMaterials sets
// it up again. Only sets without users are destroyed.
void MdlTexPurge () {
    MdlFlushMaterials();
    MdlEffectsClear(MdlEffectTable(false));
    MdlEffectsClear(MdlEffectTable(true));
    if (!s_texInitialized)
        return;
    for (HGrMaterial & material : s_builtInMaterials) {
        GrMaterialDestroy(material);
        material = nullptr;
    }
    GrMaterialDestroy(s_fallback);
    s_fallback = nullptr;
    for (HGrTexture & texture : s_solids) {
        GrTextureDestroy(texture);
        texture = nullptr;
    }
    MdlModelProgramDestroy();
    s_texInitialized = false;
}

uint32_t MdlEffectKey (const CModel * model) {
    // One byte for each id, the first lowest: ids 5, 1, 0, 0 give 0x105, which is 261. An id above
    // 255 would run into its neighbour's byte.
    return (uint32_t)model->m_effectIds[0] | (uint32_t)model->m_effectIds[1] << 8
         | (uint32_t)model->m_effectIds[2] << 16 | (uint32_t)model->m_effectIds[3] << 24;
}

void MdlApplyEffectConstants (CModel * model, const MtlSet * set) {
    if (!(set && model->m_iOpaqueMtls))
        ASSERTMSG("iMtls&&m_iOpaqueMtls");
    if (!model->m_grModel)
        return;
    const GeomData & d = model->m_geom->d;
    // Components include more than the meshes, so the material is looked up for each one. A
    // component whose material has no effect entry keeps its constants.
    for (uint32_t i = 0; i < model->m_geom->ComponentCount(); ++i) {
        const uint32_t material = MdlSubmodelMaterial(d, i);
        if (material >= set->m_count || !set->m_effectEntries[material])
            continue;
        const uint8_t * entry = set->m_effectEntries[material];
        for (uint32_t c = 0; c < MdlEffectEntryConstantCount(entry); ++c) {
            uint32_t type, value;
            const char * name;
            float values[4];
            MdlEffectEntryConstant(set->m_table, entry, c, &type, &value, &name, values);
            if (type == 3)
                GrModelSetSubmodelConstant(model->m_grModel, i, GrMatConstGetId(name), values);
        }
    }
}

} // namespace IModel

using namespace IModel;

void ModelSetMaterialMode (unsigned mode) {
    ASSERT(mode < MODEL_MATERIAL_MODES);
    // The mode is not part of what MdlBuildMaterials matches, so unused sets are dropped here
    // rather than found again under the new mode.
    if ((int32_t)mode != s_materialMode)
        MdlFlushMaterials();
    s_materialMode = (int32_t)mode;
}

unsigned ModelGetMaterialMode () {
    return (unsigned)s_materialMode;
}

void ModelEnableImmediateMaterials (bool on) {
    // Requests nest: after two calls with true, one with false still leaves immediate materials
    // on.
    s_immediate += on ? 1 : -1;
}
