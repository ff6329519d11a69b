// Debug drawing modes: substitute materials on one-colour textures, the forced clear
// and the performance overlay switch.
#include "engine/gr/grbuild.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmatlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"

namespace {

const uint32_t FORCED_CLEAR_COLOR = 0x00000080;
// The two values differ only in bit 7 (0x80), the bit that Choose reads to find the place within a
// pair.
const uint32_t PAIR_FLAGS[2] = { 0x100, 0x180 };          // opaque and translucent entry of a pair
const uint32_t MATERIAL_FLAGS_THIRD_PAIR = 0xE0000;
const unsigned SHADER_FLAG_SECOND_PAIR_BIT = 26;
const unsigned MAX_LAYERS = 2;
const unsigned MAX_ENTRIES = 6;

struct DebugLayer {
    uint32_t color;
    uint32_t op;
    uint32_t flags;
};

// What one mode draws with: the layers of every entry's material, or for the last
// mode one layer per entry in the entry's colour.
struct DebugMode {
    // Must be 2 or MAX_ENTRIES: Choose reads exactly six entries as three pairs and otherwise uses
    // the first pair alone.
    unsigned   entryCount;
    unsigned   layerCount;
    DebugLayer layers[MAX_LAYERS];
    bool       forceClear;
};

const DebugMode s_modes[] = {
    { 2, 1, { { 0x202020, 3, 0 } }, true },                                                     // 2: flat grey
    { 2, 2, { { 0x202020, 3, 0 }, { 0x202020, 3, GR_TEXFLAG_NEW_PASS } }, true },               // 3: two passes
    { 2, 2, { { 0xE0E0FF, 0, 0x22 }, { 0x303040, 0, GR_TEXFLAG_NEW_PASS } }, false },           // 4
    { 6, 1, { { 0, 0, 0x22 } }, false },                                                         // 5: by kind
};
// s_modes is indexed by mode - 2, so modes 2 to 5 have a table entry.
const uint32_t FIRST_MODE = 2;
// Mode 5's entries: plain (opaque, translucent), second kind (shader flag bit 26), and
// materials with any of the flags 0xE0000.
const uint32_t s_kindColors[MAX_ENTRIES] = { 0xE0E0E0, 0x00A0FF, 0xFF0000, 0xFF0000, 0xE000E0, 0xE000E0 };

struct DebugEntry {
    // A counted reference, taken in GrDebugCreate and dropped by the destructor of GrDebugDraw.
    CIGrMaterial * m_material;
    uint32_t       shaderId;
    uint32_t       shaderFlags;
    uint32_t       textureSetId;
    uint32_t       materialFlags;
};

} // namespace

class GrDebugDraw : public CRefObject {
public:
    ~GrDebugDraw () override {
        // Only the first m_count entries hold a material; the rest of the array stays null in the
        // two-entry modes.
        for (unsigned i = 0; i < m_count; ++i) {
            ASSERT(m_entries[i].m_material);
            IGrMaterialRelease(m_entries[i].m_material);
        }
    }
    // The index is 2 * pair + inPair. With six entries, material flags 0x20080 match the third
    // pair and have bit 7 set, which gives entry 5. The material flags win over the shader flag
    // bit, which is looked at only when none of 0xE0000 is set.
    const DebugEntry & Choose (uint32_t shaderFlags, uint32_t materialFlags) const {
        const unsigned inPair = (materialFlags >> 7) & 1;
        unsigned pair = 0;
        if (m_count == MAX_ENTRIES)
            pair = (materialFlags & MATERIAL_FLAGS_THIRD_PAIR) ? 2 : (shaderFlags >> SHADER_FLAG_SECOND_PAIR_BIT) & 1;
        return m_entries[2 * pair + inPair];
    }

    bool       m_forceClear = false;
    unsigned   m_count = 0;
    DebugEntry m_entries[MAX_ENTRIES] = {};
};

// Returns an object with one reference for the caller, to be given back through GrDebugRelease, or
// null for a mode outside the table. The overlay switch below is handled for every mode, with or
// without an object.
GrDebugDraw * GrDebugCreate (uint32_t mode) {
    GrDebugDraw * draw = nullptr;
    if (mode >= FIRST_MODE && mode - FIRST_MODE < sizeof(s_modes) / sizeof(s_modes[0])) {
        const DebugMode & m = s_modes[mode - FIRST_MODE];
        draw = new GrDebugDraw;
        draw->AddRef();
        draw->m_forceClear = m.forceClear;
        for (unsigned index = 0; index < m.entryCount; ++index) {
            HGrTexture textures[MAX_LAYERS];
            uint32_t ops[MAX_LAYERS];
            uint32_t flags[MAX_LAYERS];
            const int32_t args[MAX_LAYERS] = { -1, -1 };
            for (unsigned layer = 0; layer < m.layerCount; ++layer) {
                const DebugLayer & l = m.layers[layer];
                // With six entries the colour belongs to the entry, and the layer's own colour is
                // ignored.
                const uint32_t color = m.entryCount == MAX_ENTRIES ? s_kindColors[index] : l.color;
                uint32_t block[4];
                // Alpha is forced to opaque, so 0x202020 becomes 0xFF202020.
                const EGrFormat format = GrBuildSolidBlock(0xFF000000 | color, block);
                void * bits[1] = { block };
                textures[layer] = GrTextureCreate(bits, format, { 4, 4 }, 1, GR_TEXTURE_FORCE_MIP_LEVELS);
                ops[layer] = l.op;
                flags[layer] = l.flags;
            }
            HGrMaterial material = GrMaterialCreate(m.layerCount, textures, ops, flags, args, nullptr,
                PAIR_FLAGS[index & 1], 0);
            ASSERT(material);
            for (unsigned layer = 0; layer < m.layerCount; ++layer)
                GrTextureDestroy(textures[layer]);
            // Entries are filled in index order with alternating PAIR_FLAGS, which is the layout
            // that Choose computes its index for.
            DebugEntry & entry = draw->m_entries[draw->m_count++];
            entry.m_material = IGrMaterialFromHandle(material);
            // The entry needs its own reference before GrMaterialDestroy gives up the handle
            // below.
            entry.m_material->AddRef();
            uint32_t sortOrder;
            IGrMaterialGetDrawInfo(entry.m_material, &entry.shaderId, &entry.shaderFlags, &entry.textureSetId,
                &entry.materialFlags, &sortOrder);
            GrMaterialDestroy(material);
        }
    }
    const uint32_t deviceId = IGrDeviceGetDefaultId();
    if (deviceId != DDI_INVALID_ID) {
        // Sent with 0 for every mode but 1, so leaving mode 1 turns the overlay off again.
        const DdiCmdPerfDisplay overlay = { { sizeof(DdiCmdPerfDisplay), DDI_CMD_PERF_DISPLAY }, mode == 1 ? 1u : 0u };
        IGrDeviceQueueRecord(deviceId, GR_QUEUE_RESOURCE, &overlay, sizeof(overlay));
    }
    return draw;
}

void GrDebugRelease (GrDebugDraw * draw) {
    if (draw)
        draw->Release();
}

// draw must not be null, so the caller tests it first. Bit 0 is added to the flags, the other bits
// stay, and the caller's colour is replaced.
void GrDebugFilterClear (GrDebugDraw * draw, uint32_t * flags, uint32_t * color) {
    if (!draw->m_forceClear)
        return;
    *flags |= 1;
    *color = FORCED_CLEAR_COLOR;
}

void GrDebugGetMaterial (const GrDebugDraw * draw, uint32_t * shaderId, uint32_t * shaderFlags,
                         uint32_t * textureSetId, uint32_t * materialFlags) {
    // The flags are input as well as output: the entry has to be chosen before the four values are
    // overwritten.
    const DebugEntry & entry = draw->Choose(*shaderFlags, *materialFlags);
    ASSERT(entry.m_material);
    *shaderId = entry.shaderId;
    *shaderFlags = entry.shaderFlags;
    *textureSetId = entry.textureSetId;
    *materialFlags = entry.materialFlags;
}
