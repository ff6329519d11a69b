// Model clusters: what each of a list of model files gives a map that merges many
// copies of small static models into combined geometry. A file qualifies when it is as
// simple as the merge can take: one mesh, one material, a plain first layer and no
// blit-slot texture. Files that use the same texture file share one texture. The
// geometry records are loaded for the question and released at its end. Game thread
// only.
#include "engine/model/mdlmtl_local.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

namespace IModel {

namespace {

const uint32_t CLUSTER_DISABLE_CULLING = 0x80;        // the only material flag a cluster may carry
const uint32_t CLUSTER_LAYER_FLAGS     = 0x40000;     // the only texture flag of its first layer
const uint32_t CLUSTER_LAYER_OP        = 7;
const uint32_t CLUSTER_FLAG_CLASS_1000 = 0x1;
const uint32_t CLUSTER_FLAG_FORMAT     = 0x2;
const uint32_t CLUSTER_FORMAT_BITS     = 0x300;
const uint32_t CLUSTER_TEXTURE_FLAGS   = 2;

struct CDisplayName {
    explicit CDisplayName (const wchar_t name[]) { ModelFileDisplayName(name, text, PATH_CHARS); }
    wchar_t text[PATH_CHARS];
};

// One distinct texture of a call.
struct ClusterTexture {
    const wchar_t * base;           // the model file name, or the texture path when absolute
    unsigned        folderChars;    // of base's folder part
    const wchar_t * path;
};

unsigned FolderChars (const wchar_t base[]) {
    return (unsigned)(PathGetFileName(base) - base);
}

bool UsesBlitSlot (const GeomData & d) {
    for (uint32_t i = 0; i < d.layerCount; ++i) {
        if ((d.layers[i].texArg & MDL_TEX_ARG_SLOT_MASK) < MODEL_NUM_TEX_BLITIDS)
            return true;
    }
    for (uint32_t i = 0; i < d.binaryLayerCount; ++i) {
        if ((d.binaryLayers[i].texArg & MDL_TEX_ARG_SLOT_MASK) < MODEL_NUM_TEX_BLITIDS)
            return true;
    }
    return false;
}

bool Qualifies (const GeomData & d) {
    if (d.meshCount != 1 || d.layeredCount + d.binaryCount != 1 || UsesBlitSlot(d))
        return false;
    if (!d.layeredCount)
        return true;
    const LayeredMtl & mtl = d.layered[0];
    if ((mtl.flags & ~CLUSTER_DISABLE_CULLING) || !mtl.shaderCount)
        return false;
    const Layer & first = d.layers[mtl.layerStart];
    return !(first.texFlags & ~CLUSTER_LAYER_FLAGS) && first.texOp == CLUSTER_LAYER_OP;
}

} // namespace

void MdlClusterLoadFiles (uint32_t count, const wchar_t * const names[], CGeometry * out[]) {
    TArray<HFile> files;
    for (uint32_t i = 0; i < count; ++i)
        files.Add(ModelFileOpen(names[i], 1));
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = nullptr;
        if (!files[i])
            continue;
        CGeometry * geometry = nullptr;
        ModelFileLoad(names[i], &geometry, nullptr, nullptr);
        ModelFileAddRef(geometry);
        FileClose(files[i]);
        if (!geometry->ComponentCount()) {
            ModelFileRelease(geometry, true);
            continue;
        }
        out[i] = geometry;
    }
}

} // namespace IModel

using namespace IModel;

void ModelGetClusterInfo (uint32_t fileNameCount, const wchar_t * const fileNames[], HGrGeoset geosets[],
    uint32_t * textureCount, uint32_t textureIndices[], HGrTexture textures[], uint32_t clusterFlags[]) {
    ASSERT(fileNameCount && fileNames && geosets && textureIndices && textures && clusterFlags && textureCount);
    TArray<CGeometry *> loaded;
    loaded.SetCount(fileNameCount);
    MdlClusterLoadFiles(fileNameCount, fileNames, loaded.Ptr());
    TArray<ClusterTexture> table;
    for (uint32_t i = 0; i < fileNameCount; ++i) {
        geosets[i] = nullptr;
        textureIndices[i] = 0;
        clusterFlags[i] = 0;
        textures[i] = nullptr;
    }
    for (uint32_t i = 0; i < fileNameCount; ++i) {
        CGeometry * g = loaded[i];
        if (!g)
            continue;
        const GeomData & d = g->d;
        if (!Qualifies(d)) {
            LogMsg(2, "Model: GetClusterInfo failed on '%S' %s", CDisplayName(fileNames[i]).text, "(undefined)");
            continue;
        }
        if (d.layeredCount && !(d.layered[0].flags & CLUSTER_DISABLE_CULLING))
            LogMsg(1, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING", CDisplayName(fileNames[i]).text);
        if (!MdlBuildGeosets(g) || !g->m_geosets[0]) {
            LogMsg(2, "Model: GetClusterInfo failed on '%S' %s", CDisplayName(fileNames[i]).text, "(no geoset)");
            continue;
        }
        geosets[i] = (HGrGeoset)HandleDuplicate((HHandle)g->m_geosets[0]);

        const wchar_t * path = d.textureNames.count ? d.textureNames.names[0] : nullptr;
        if (path) {
            const wchar_t * base = PathIsRelative(path) ? fileNames[i] : path;
            const unsigned folderChars = FolderChars(base);
            uint32_t index = table.Count();
            for (unsigned t = 0; t < table.Count() && index == table.Count(); ++t) {
                const ClusterTexture & known = table[t];
                if (!StrCmpI(known.path, path) && known.folderChars == folderChars
                    && !StrCmpI(known.base, base, folderChars))
                    index = t;
            }
            if (index == table.Count()) {
                table.Add({ base, folderChars, path });
                wchar_t full[PATH_CHARS];
                if (folderChars && base != path) {
                    wchar_t folder[PATH_CHARS];
                    PathGetDirectory(folder, base, PATH_CHARS);
                    PathCombine(full, folder, path, PATH_CHARS);
                }
                else
                    StrCopy(full, path, PATH_CHARS);
                textures[index] = GrTextureCreateFromFile(full, CLUSTER_TEXTURE_FLAGS);
            }
            textureIndices[i] = index;
        }
        if (d.geometryFlags & MODEL_GEOMETRY_FLAG_CLASS_1000)
            clusterFlags[i] |= CLUSTER_FLAG_CLASS_1000;
        if (d.meshes[0].fvf & CLUSTER_FORMAT_BITS)
            clusterFlags[i] |= CLUSTER_FLAG_FORMAT;
    }
    *textureCount = table.Count();
    for (uint32_t i = 0; i < fileNameCount; ++i) {
        if (loaded[i])
            ModelFileRelease(loaded[i], true);
    }
}
