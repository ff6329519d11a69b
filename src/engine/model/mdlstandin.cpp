// The neighbours of model loading and instances that are not built yet, each the least
// its callers need, behind the names their owners will fill in: textures and one plain
// material per material record (the material recipes come later), impostors that never
// stand in, and the effects file, combination and debug views that do nothing.
#include <algorithm>
#include "engine/model/model_local.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtrans.h"

namespace IModel {

namespace {

const unsigned PATH_CHARS = 260;
const uint32_t TEX_ARG_SLOT_MASK = 0x1F;
const uint32_t TEX_PATH_MASK     = 0x7F;
const uint32_t TEX_PATH_CUBE     = 0x80;
// The layer flags a plain material keeps: the argument operation and its arguments,
// which the flag conversion leaves consistent.
const uint32_t PLAIN_TEX_FLAGS   = 0x7B;

bool         s_texInitialized;
unsigned     s_materialMode;
HGrTexture   s_white;
HGrTexture   s_darkRed;          // stands in for a missing texture
TList<MtlSet> s_unusedSets;

struct CStandInInit {
    CStandInInit () { s_unusedSets.SetLinkOffset(&MtlSet::m_unusedLink); }
} s_standInInit;

void TexInitialize () {
    ASSERT(!s_texInitialized);
    s_white = GrBuildSolidTexture(0xFFFFFFFF);
    s_darkRed = GrBuildSolidTexture(0xFF300000);
    s_texInitialized = true;
}

// A texture named by a model file: archive names as they stand, relative names of a
// disk file in the file's folder.
HGrTexture LoadTexture (const wchar_t modelPath[], const wchar_t texturePath[]) {
    wchar_t path[PATH_CHARS];
    StrCopy(path, texturePath, PATH_CHARS);
    if (!ExtractArchiveFileId(modelPath, nullptr)) {
        wchar_t folder[PATH_CHARS];
        PathGetDirectory(folder, modelPath, PATH_CHARS);
        if (*folder && PathIsRelative(texturePath)) {
            wchar_t joined[PATH_CHARS];
            PathCombine(joined, folder, texturePath, PATH_CHARS);
            if (!PathFromString(path, joined, PATH_CHARS))
                StrCopy(path, joined, PATH_CHARS);
            StrLower(path, PATH_CHARS);
        }
    }
    return GrTextureCreateFromFile(path, 0);
}

HGrTexture PickTexture (const CGeometry * g, uint32_t texPathIndex, uint32_t texArg,
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS]) {
    const uint32_t index = texPathIndex & TEX_PATH_MASK, slot = texArg & TEX_ARG_SLOT_MASK;
    if (index >= g->m_baseTexs.Count())
        return s_darkRed;
    if (slot < MODEL_NUM_TEX_BLITIDS && blitTexs[slot])
        return blitTexs[slot];
    return g->m_baseTexs[index] ? g->m_baseTexs[index] : s_white;
}

void LoadLayerTexture (CGeometry * g, uint32_t texPathIndex, uint32_t texArg, HGrTexture blitTexs[], uint32_t flags) {
    const uint32_t index = texPathIndex & TEX_PATH_MASK, slot = texArg & TEX_ARG_SLOT_MASK;
    const NameList & names = g->d.textureNames;
    if (index >= names.count || index >= g->m_baseTexs.Count())
        return;
    // Cube textures come with the material recipes.
    if (texPathIndex & TEX_PATH_CUBE)
        return;
    if (slot >= MODEL_NUM_TEX_BLITIDS) {
        if (!g->m_baseTexs[index])
            g->m_baseTexs[index] = LoadTexture(g->m_name, names.names[index]);
        return;
    }
    if (blitTexs[slot])
        return;
    if (!g->m_fileBlitTexs[slot] && !(flags & MODEL_CREATE_DROP_EMPTY_BLITS))
        g->m_fileBlitTexs[slot] = LoadTexture(g->m_name, names.names[index]);
    if ((texArg & 0x20) && !g->m_altBlitTexs[slot] && index + 1 < names.count)
        g->m_altBlitTexs[slot] = LoadTexture(g->m_name, names.names[index + 1]);
    if (g->m_fileBlitTexs[slot])
        blitTexs[slot] = GrTextureDuplicate(g->m_fileBlitTexs[slot]);
}

uint32_t AddedFlags (uint32_t instanceFlags) {
    uint32_t flags = 0;
    if (!(instanceFlags & MODEL_CREATE_MATERIALS_READY))
        flags |= 2;
    if (instanceFlags & MODEL_CREATE_IMPOSTOR_OPTION)
        flags |= 0x1000;
    if (instanceFlags & MODEL_CREATE_TEXTURE_OPTION)
        flags |= 0x100;
    if (instanceFlags & 0x100)
        flags |= 0x800;
    return flags;
}

// One layer of the texture on coordinate set 0, loaded, lit when the layer asks for it.
HGrMaterial PlainMaterial (HGrTexture texture, uint32_t texFlags, uint32_t materialFlags, uint32_t sortOrder) {
    const uint32_t op = GR_TEXOP_LOAD;
    const uint32_t flags = texFlags & PLAIN_TEX_FLAGS;
    const int32_t source = 0;
    return GrMaterialCreate(1, &texture, &op, &flags, &source, nullptr, materialFlags, sortOrder);
}

HGrMaterial LayeredMaterial (const CGeometry * g, const LayeredMtl & mtl, const HGrTexture blitTexs[]) {
    if (!mtl.shaderCount)
        return PlainMaterial(s_white, 0, mtl.flags, mtl.sortOrder);
    const Layer & layer = g->d.layers[mtl.layerStart];
    return PlainMaterial(PickTexture(g, layer.texPathIndex, layer.texArg, blitTexs), layer.texFlags, mtl.flags,
        mtl.sortOrder);
}

HGrMaterial BinaryMaterial (const CGeometry * g, const BinaryMtl & mtl, const HGrTexture blitTexs[]) {
    TArray<HGrTexture> textures;
    for (uint32_t i = 0; i < mtl.layerCount; ++i) {
        const BinaryLayer & layer = g->d.binaryLayers[mtl.layerStart + i];
        textures.Add(PickTexture(g, layer.texPathIndex, layer.texArg, blitTexs));
    }
    wchar_t path[PATH_CHARS];
    StrCopy(path, g->d.materialFiles.names[mtl.amatIndex], PATH_CHARS);
    if (!ExtractArchiveFileId(g->m_name, nullptr) && PathIsRelative(path)) {
        wchar_t folder[PATH_CHARS];
        PathGetDirectory(folder, g->m_name, PATH_CHARS);
        if (*folder)
            PathCombine(path, folder, g->d.materialFiles.names[mtl.amatIndex], PATH_CHARS);
    }
    HGrMaterial material = GrMaterialCreateFromFile(path, textures.Count(), textures.Ptr(), 0, nullptr, 0);
    return material ? material : PlainMaterial(s_white, 0, 0, 0);
}

void DestroySet (MtlSet * set) {
    ASSERT(!set->m_refCount);
    for (uint32_t i = 0; i < set->m_count; ++i)
        GrMaterialDestroy(set->m_mtls[i]);
    MemFree(set->m_mtls);
    delete set;
}

} // namespace

//===========================================================================
// Textures and material sets
//===========================================================================
void MdlLoadTextures (CGeometry * g, bool blitFlag, HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t flags) {
    ASSERT(blitTexs);
    (void)blitFlag;
    for (uint32_t i = 0; i < g->d.layerCount; ++i)
        LoadLayerTexture(g, g->d.layers[i].texPathIndex, g->d.layers[i].texArg, blitTexs, flags);
    for (uint32_t i = 0; i < g->d.binaryLayerCount; ++i)
        LoadLayerTexture(g, g->d.binaryLayers[i].texPathIndex, g->d.binaryLayers[i].texArg, blitTexs, flags);
}

void MdlBuildMaterials (CGeometry * g, uint32_t key, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
    uint32_t transformBase, MtlSet ** held, uint32_t * instanceFlags) {
    (void)transformBase;
    if (!s_texInitialized)
        TexInitialize();
    const uint32_t added = AddedFlags(*instanceFlags);
    MtlSet * set = nullptr;
    for (MtlSet * s = g->m_lMtls.Head(); s && !set; s = g->m_lMtls.Next(s)) {
        if (s->m_key == key && s->m_addedFlags == added
            && !memcmp(s->m_blitTexs, blitTexs, sizeof(s->m_blitTexs)))
            set = s;
    }
    if (set) {
        if (!set->m_refCount)
            s_unusedSets.Unlink(set);
        ++set->m_refCount;
    }
    else {
        set = new MtlSet;
        set->m_key = key;
        memcpy(set->m_blitTexs, blitTexs, sizeof(set->m_blitTexs));
        set->m_addedFlags = added;
        set->m_instanceFlags = key == 1 ? MODEL_FLAG_COLOR_PENDING : 0;
        set->m_count = g->d.layeredCount + g->d.binaryCount;
        set->m_mtls = (HGrMaterial *)MEMALLOC(sizeof(HGrMaterial) * (set->m_count ? set->m_count : 1), MEM_ZERO);
        set->m_refCount = 1;
        for (uint32_t i = 0; i < g->d.layeredCount; ++i)
            set->m_mtls[i] = LayeredMaterial(g, g->d.layered[i], blitTexs);
        for (uint32_t i = 0; i < g->d.binaryCount; ++i)
            set->m_mtls[g->d.layeredCount + i] = BinaryMaterial(g, g->d.binary[i], blitTexs);
        g->m_lMtls.LinkTail(set);
    }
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
    ASSERT(set->m_refCount > 0);
    g->m_lMtls.LinkTail(set);
    if (!--set->m_refCount)
        s_unusedSets.LinkTail(set);
}

void MdlDestroyMaterialSets (CGeometry * g) {
    while (MtlSet * set = g->m_lMtls.Head())
        DestroySet(set);
}

bool MdlMaterialsReady (const CModel * model) {
    const MtlSet * set = model->m_iOpaqueMtls;
    if (!set)
        return true;
    for (uint32_t i = 0; i < model->m_geom->d.meshCount; ++i) {
        HGrMaterial material = set->m_mtls[model->m_geom->d.meshes[i].material];
        ASSERT(material);
        if (!GrMaterialIsReady(material))
            return false;
    }
    return true;
}

void MdlFlushMaterials () {
    while (MtlSet * set = s_unusedSets.Head())
        DestroySet(set);
}

void MdlTexPurge () {
    MdlFlushMaterials();
    if (!s_texInitialized)
        return;
    GrTextureDestroy(s_white);
    GrTextureDestroy(s_darkRed);
    s_white = s_darkRed = nullptr;
    s_texInitialized = false;
}

uint32_t MdlEffectKey (const CModel * model) {
    return (uint32_t)model->m_effectIds[0] | (uint32_t)model->m_effectIds[1] << 8
         | (uint32_t)model->m_effectIds[2] << 16 | (uint32_t)model->m_effectIds[3] << 24;
}

//===========================================================================
// The rest
//===========================================================================
void MdlRefreshEffectModel (CModel * model) {
    (void)model;
}

uint32_t MdlImpostorCreate (CGeometry * geometry, CSkeleton * skeleton, const CModel * model, uint32_t flags) {
    (void)geometry;
    (void)skeleton;
    (void)model;
    (void)flags;
    return 1;
}

void MdlImpostorRelease (uint32_t impostor) {
    (void)impostor;
}

bool ImpostorsEnabled () {
    return false;
}

bool ImpostorQuery (uint32_t impostor, const MathVec3 & eye, float distanceSquared, int64_t clock, uint32_t flags,
    bool * reported) {
    (void)impostor;
    (void)eye;
    (void)distanceSquared;
    (void)clock;
    (void)flags;
    *reported = false;
    return false;
}

float ImpostorGetFade (uint32_t impostor) {
    (void)impostor;
    return -1;
}

HGrModel ImpostorGetModel (uint32_t impostor) {
    (void)impostor;
    return nullptr;
}

void ImpostorDraw (uint32_t impostor, const float rows[3][4], const MathVec2 & direction, float scale) {
    (void)impostor;
    (void)rows;
    (void)direction;
    (void)scale;
}

bool ImpostorApplyAlpha (uint32_t impostor, uint32_t alpha, uint32_t * modelAlpha) {
    (void)impostor;
    *modelAlpha = alpha;
    return false;
}

void ImpostorMove (uint32_t impostor, const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up) {
    (void)impostor;
    (void)position;
    (void)forward;
    (void)up;
}

void ImpostorUpdate (int64_t clock) {
    (void)clock;
}

// Unused material sets go when the last instance does or the material mode changes.
void MdlPurgeMaterials (int32_t units) {
    (void)units;
}

void MdlCombine::Combine (CGeometry * target, CSkeleton * skeleton, unsigned count, CGeometry * const sources[],
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t out[]) {
    (void)target;
    (void)skeleton;
    (void)sources;
    (void)blitTexs;
    for (unsigned i = 0; out && i < count; ++i)
        out[i] = 0;
}

} // namespace IModel

using namespace IModel;

void ModelEffectsLoad (const wchar_t path[]) {
    ASSERT(path);
}

void ImpostorStart () {
}

void ImpostorStop () {
}

void ModelSetMaterialMode (unsigned mode) {
    ASSERT(mode < MODEL_MATERIAL_MODES);
    if (mode != s_materialMode)
        MdlFlushMaterials();
    s_materialMode = mode;
}

unsigned ModelGetMaterialMode () {
    return s_materialMode;
}
