// Guild tabards and their cache.
#include "vd/ui/uitabard.h"
#include <cstring>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vd/composite/composite.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

//===========================================================================
// Cache
//===========================================================================
struct TabardEntry {
    // Hashed and compared as raw bytes, so two equal designs share an entry only if their unused
    // fields are filled alike too.
    TabardKey               m_key;
    THashLink<TabardEntry>  m_hash;
    uint32_t                m_hashKey;      // unused by finds: they match the whole key
    // One count for each Acquire not yet matched by a Release. The entry is deleted when it falls
    // to 0.
    uint32_t                m_refCount = 0;
    // Stays null until TabardGetMaterial first asks for it, so a tabard that is acquired but never
    // painted costs no baking.
    HGrMaterial             m_material = nullptr;
    // The entry's index in CTabardCache::m_refArray.
    uint32_t                m_tabardId = 0;
};

// Keeps each entry in two places: the hash table finds it by key, the array by id. Both must
// change together. The entries are owned here, and users hold only ids.
class CTabardCache {
public:
    CTabardCache () {
        m_table.Init(&TabardEntry::m_hash, &TabardEntry::m_hashKey);
        m_refArray.Add(nullptr);            // id 0 is never given
    }
    ~CTabardCache () {
        // At exit the graphics core has gone: the entries are freed, their materials left.
        for (unsigned i = 0; i < m_refArray.Count(); ++i)
            delete m_refArray[i];
        m_table.Clear();
    }

    // Returns the id for a key and adds one reference, making the entry if the key is new. In an
    // empty cache the first key gets id 1 and a second key id 2; asking for the first again
    // returns 1 and raises its count to 2.
    uint32_t Acquire (const TabardKey & key) {
        const uint32_t hash = HashBytes(&key, sizeof(key));
        TabardEntry * entry = m_table.FindMatch(hash, [&key] (const TabardEntry * e) {
            return !std::memcmp(&e->m_key, &key, sizeof(key));
        });
        if (!entry) {
            entry = new TabardEntry;
            entry->m_key = key;
            entry->m_hashKey = hash;
            m_table.Add(entry, hash);
            if (m_freeIds.Count()) {
                // Freed slots are used before the array grows. After ids 1 and then 2 are freed,
                // the next new key gets 2.
                entry->m_tabardId = m_freeIds[m_freeIds.Count() - 1];
                m_freeIds.RemoveAt(m_freeIds.Count() - 1);
                m_refArray[entry->m_tabardId] = entry;
            }
            else {
                entry->m_tabardId = m_refArray.Count();
                m_refArray.Add(entry);
            }
        }
        // Shared by both paths: a new entry starts at 0 and leaves here with 1.
        ++entry->m_refCount;
        return entry->m_tabardId;
    }

    // Id 0 passes the checks and yields null, so callers that need an entry must rule it out
    // themselves. A freed or unknown id asserts.
    TabardEntry * Get (uint32_t tabardId) const {
        ASSERT(tabardId < m_refArray.Count() && "m_idMgr.Validate(tabardId)");
        ASSERT(!tabardId || m_refArray[tabardId]);
        return m_refArray[tabardId];
    }

    // Drops one reference. The last one frees the id for reuse, so an id must not be kept after
    // its release: it may soon name another design.
    void Release (uint32_t tabardId) {
        TabardEntry * entry = Get(tabardId);
        ASSERT(entry && entry->m_refCount);
        if (--entry->m_refCount)
            return;
        m_refArray[tabardId] = nullptr;
        m_freeIds.Add(tabardId);
        GrMaterialDestroy(entry->m_material);
        // The hash link lives inside the entry, so it has to leave the table before the delete.
        m_table.Remove(entry);
        delete entry;
    }

    // Counts living entries only: slot 0 and the slots of freed ids are null.
    unsigned Count () const {
        unsigned count = 0;
        for (unsigned i = 1; i < m_refArray.Count(); ++i)
            count += m_refArray[i] != nullptr;
        return count;
    }
    // Unlike Get, this accepts any number: 0, freed ids and ids past the end all give false.
    bool Holds (uint32_t tabardId) const { return tabardId < m_refArray.Count() && m_refArray[tabardId]; }

private:
    THash<TabardEntry>     m_table;
    TArray<TabardEntry *>  m_refArray;      // by tabard id
    TArray<uint32_t>       m_freeIds;       // the last freed is given first
};

CTabardCache s_tabards;

//===========================================================================
// Baking
//===========================================================================
const uint32_t TABARD_TEXFLAGS       = GR_TEXFLAG_TRANSFORM;
const uint32_t TABARD_MATERIAL_FLAGS = 0x3E0;
const uint32_t TABARD_BUFFER_OP      = 7;
const uint32_t TABARD_OVERLAY_TEX_FLAGS = 16;

// Composes the cape and team colour into a texture and wraps it in a material, with the overlay as
// a second layer if the key asks for it. The caller owns the result; the cache keeps it in the
// entry.
HGrMaterial Bake (const TabardKey & key) {
    const uint32_t resolution = key.flags & TABARD_FLAG_LOW_RES ? COMPOSITE_RESOLUTION_REDUCED : COMPOSITE_RESOLUTION_FULL;
    HGrTexture textures[2] = { CompositeCreateTeamTexture(resolution), nullptr };
    // Without a cape the key's cape field is only zero filler, so null is passed and the team
    // colour alone decides the texture.
    CompositeBuildTeamTexture(textures[0], resolution, key.flags & TABARD_FLAG_NO_CAPE ? nullptr : &key.cape,
        key.teamColor);
    GrTextureUnpackAlpha(textures[0], 1);
    uint32_t layers = 1;
    HGrMaterial material = nullptr;
    if (key.flags & TABARD_FLAG_OVERLAY) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(TABARD_FILE_OVERLAY, path);
        textures[1] = GrTextureCreateFromFile(path, TABARD_OVERLAY_TEX_FLAGS);
        layers = 2;
        // One pass of both stages when the device takes it.
        const uint32_t bufferOp[] = { TABARD_BUFFER_OP };
        const uint32_t stageCount[] = { 2 };
        const uint32_t argMask[] = { 3, 3 };
        const uint32_t colorOp[] = { 0, 13 };
        const uint32_t alphaOp[] = { 0, 13 };
        const uint32_t texFlags[] = { TABARD_TEXFLAGS, TABARD_TEXFLAGS };
        const int32_t texArray[] = { 0, 0 };
        material = GrMaterialCreateMultiPass(1, bufferOp, stageCount, 2, argMask, textures, colorOp, alphaOp, texFlags,
            texArray, nullptr, TABARD_MATERIAL_FLAGS, 0);
        // A material that could be created may still be refused by the device. Setting it back to
        // null leads into the plain creation below.
        if (material && !GrDeviceValidateMaterial(nullptr, material)) {
            GrMaterialDestroy(material);
            material = nullptr;
        }
    }
    // Serves two cases: a tabard without overlay, with layers at 1, and an overlay whose single
    // pass was not available, with layers at 2. The arrays hold values for two layers, and layers
    // tells how many count.
    if (!material) {
        const uint32_t texOp[] = { 7, 13 };
        const uint32_t texFlags[] = { TABARD_TEXFLAGS, TABARD_TEXFLAGS };
        const int32_t texArray[] = { 0, 0 };
        material = GrMaterialCreate(layers, textures, texOp, texFlags, texArray, nullptr, TABARD_MATERIAL_FLAGS, 0);
    }
    // The local texture handles end here on each path, after the last attempt to build a material
    // from them.
    GrTextureDestroy(textures[0]);
    GrTextureDestroy(textures[1]);
    return material;
}

//===========================================================================
// The control
//===========================================================================
class CTabard : public UiCtlInstance {
public:
    // Gives back the one reference that a nonzero m_tabardId stands for.
    ~CTabard () {
        if (m_tabardId)
            TabardCacheRelease(m_tabardId);
    }

    void SetDesign (const UiTabardDesign & design, uint32_t styles) {
        // Team colours come from servers through the panels: without a cape, colour 0
        // names nothing to bake. The control then shows nothing.
        if (!design.cape && !design.teamColor) {
            LogMsg(2, "Tabard: a design without a cape nor a team colour");
            if (m_tabardId)
                TabardCacheRelease(m_tabardId);
            // The reference is gone, so the id must go too, or the destructor would release it a
            // second time.
            m_tabardId = 0;
            FrameInvalidateContent(m_frameId);
            return;
        }
        // Starts from zeros because the cache compares raw bytes: fields not set below, such as
        // the cape of a design without one, must be the same each time.
        TabardKey key = {};
        key.teamColor = design.teamColor;
        if (design.cape)
            key.cape = *design.cape;
        else
            key.flags |= TABARD_FLAG_NO_CAPE;
        if (styles & UI_TABARD_STYLE_OVERLAY)
            key.flags |= TABARD_FLAG_OVERLAY;
        if (styles & UI_TABARD_STYLE_LOW_RES)
            key.flags |= TABARD_FLAG_LOW_RES;
        // The new design is acquired before the old is released. If both are the same, the count
        // goes from 1 to 2 and back to 1 and the baked material survives; the other order would
        // delete the entry and bake it again.
        const uint32_t tabardId = TabardCacheAcquire(key);
        if (m_tabardId)
            TabardCacheRelease(m_tabardId);
        m_tabardId = tabardId;
        FrameInvalidateContent(m_frameId);
    }

    // A design that needs neither server nor player input: the player's own guild cape.
    bool SetOwnCape (uint32_t styles) {
        GuildCape cape;
        // Without a guild cape the control keeps whatever it showed before. The false result is
        // not used by the callers here.
        if (!GuildCliGetCape(0, &cape))
            return false;
        // The pointer to the local cape is good only for this call, which is enough because
        // SetDesign copies the cape into the key.
        SetDesign({ 0, &cape }, styles);
        return true;
    }

    void OnCreate (void * data) override {
        const uint32_t styles = FrameTestStyles(m_frameId, 0xFFFFFFFF);
        // With this style the creation data is ignored. The design comes from the player's guild,
        // and the subscription renews it when the guild changes.
        if (styles & UI_TABARD_STYLE_OWN_GUILD) {
            FrameSubscribeMsg(m_frameId, UI_MSG_GUILD_CHANGED);
            SetOwnCape(styles);
        }
        else if (const UiTabardDesign * design = *(const UiTabardDesign * const *)data) {
            // The creation data holds a pointer to the design, which may be null. The control then
            // stays empty until UI_TABARD_MSG_SET brings one.
            SetDesign(*design, styles);
        }
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        UiTabardMeasure(measure.width, measure.height, &measure.answer->w, &measure.answer->h);
    }

    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // The height test also guards the division w / h below.
        if (!m_tabardId || !(render.layers & 1u << TABARD_LAYER) || render.height <= 0)
            return;
        // An area of 100 x 100 has the ratio 1, so the height limits: 50 x 100, starting at x 25.
        // An area of 40 x 100 has the ratio 0.4, so the width limits: 40 x 80, starting at y 10.
        const float w = render.width, h = render.height;
        // The tabard is twice as high as wide, centred.
        const float iw = w / h > 0.5f ? h / 2 : w, ih = w / h > 0.5f ? h : 2 * w;
        const float x0 = (w - iw) / 2, y0 = (h - ih) / 2;
        // The first paint of a design bakes it here. The handle is a duplicate of the cache's, so
        // it is destroyed below without harm to the entry.
        HGrMaterial material = TabardGetMaterial(m_tabardId);
        HGrModel model = nullptr;
        FrameContentAddMaterial(m_frameId, { x0, y0, x0 + iw, y0 + ih }, material, { 0, 0 }, { 1, 1 }, TABARD_LAYER,
            &model);
        GrMaterialDestroy(material);
        if (!model)
            return;
        // The cape texture is stored on its side.
        static const float s_rows[3][4] = { { 0, -1, 0, 0 }, { 1, 0, 0, 0 }, { 0, 0, 1, 0 } };
        // The quarter turn is built on the texture transform stack between a push and a pop, so
        // whatever transform was current before is back afterwards.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiply(GR_TRANSFORM_TEXTURE, s_rows[0], s_rows[1], s_rows[2]);
        GrModelSetTextureTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        HandleClose((HHandle)model);
    }

    // 0 shows nothing; any other value holds one reference in the cache.
    uint32_t m_tabardId = 0;
};

CTabard * TabardOf (const FrameMsgHdr & hdr) {
    return static_cast<CTabard *>(UiCtlInstanceGet(hdr));
}

} // namespace

// Handles the tabard's own two messages and leaves the rest to the generic control code. Both need
// a control that already exists. The class messages need no work, as the cache is a static object.
uint32_t UiTabardProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            return 0;
        case UI_TABARD_MSG_SET:
            ASSERT(data);
            TabardOf(hdr)->SetDesign(*(const UiTabardDesign *)data, hdr.styles);
            return 0;
        case UI_MSG_GUILD_CHANGED:
            TabardOf(hdr)->SetOwnCape(hdr.styles);
            return 0;
        default:
            return UiCtlInstanceProc<CTabard>(hdr, data, result);
    }
}

uint32_t TabardCacheAcquire (const TabardKey & key) {
    return s_tabards.Acquire(key);
}

void TabardCacheRelease (uint32_t tabardId) {
    s_tabards.Release(tabardId);
}

// Bakes on first use and keeps the result in the entry, so all controls with the same design share
// one baking. The caller gets a duplicate handle and must destroy it; id 0 is not allowed.
HGrMaterial TabardGetMaterial (uint32_t tabardId) {
    ASSERT(tabardId && "m_tabardId");
    TabardEntry * entry = s_tabards.Get(tabardId);
    if (!entry->m_material) {
        entry->m_material = Bake(entry->m_key);
        ASSERT(entry->m_material && "material");
    }
    return (HGrMaterial)HandleDuplicate((HHandle)entry->m_material);
}

unsigned TabardCacheCount () {
    return s_tabards.Count();
}

uint32_t TabardCacheRefCount (uint32_t tabardId) {
    return s_tabards.Holds(tabardId) ? s_tabards.Get(tabardId)->m_refCount : 0;
}

// Fits a shape twice as high as wide into the space, at most 64 wide. Offered 100 x 0 it gives 64
// x 128. Offered 100 x 100, the 128 exceeds 100, so the width becomes 100 / 128 * 64 = 50 and the
// height 100. The width is scaled first because it needs the old height.
void UiTabardMeasure (float width, float height, float * w, float * h) {
    const float TABARD_WIDTH_MAX = 64;
    *w = width < TABARD_WIDTH_MAX ? width : TABARD_WIDTH_MAX;
    *h = 2 * *w;
    // A height of 0 leaves the height free.
    if (height > 0 && *h > height) {
        *w = height / *h * *w;
        *h = height;
    }
}
