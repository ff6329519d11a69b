// Model instances: the least the model controls need until models load from files.
#include "engine/mdl/mdl.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"

namespace {

const uint32_t MODEL_COLOR = 0xFFD0A040;
const float    HALF_SIZE   = 1.0f;

// The constructor builds the one graphics model an instance keeps; later calls change only the
// clock and the sequence record.
class CModel : public CRefObject {
public:
    CModel (const MathVec3 & offset) {
        // An offset of (10, 0, 0) gives corners (9, -1, -1) and (11, 1, 1).
        const MathVec3 low = { offset.x - HALF_SIZE, offset.y - HALF_SIZE, offset.z - HALF_SIZE };
        const MathVec3 high = { offset.x + HALF_SIZE, offset.y + HALF_SIZE, offset.z + HALF_SIZE };
        HGrGeoset geoset = GrBuildBox(low, high);
        ASSERT(geoset);
        HGrTexture texture = GrBuildSolidTexture(MODEL_COLOR);
        HGrMaterial material = GrBuildLitMaterial(texture);
        ASSERT(material);
        m_model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        ASSERT(m_model);
        // Released only after GrModelCreate has used them; the instance keeps m_model alone.
        HandleClose((HHandle)geoset);
        GrMaterialDestroy(material);
        GrTextureDestroy(texture);
    }
    ~CModel () override {
        HandleClose((HHandle)m_model);
    }

    HGrModel m_model;
    float    m_time = 0;
    bool     m_played = false;
    uint32_t m_sequence = 0;
    uint32_t m_sequenceFlags = 0;
};

// The cast relies on the key: ModelCreate registers its CModel under the same HANDLE_KEY_MODEL.
CModel * ModelFromHandle (HModel model) {
    ASSERT(model);
    return static_cast<CModel *>(HandleGetObject((HHandle)model, HANDLE_KEY_MODEL));
}

} // namespace

HModel ModelCreate (const wchar_t filename[], const MathVec3 & offset, uint32_t value,
    const HGrTexture textures[MODEL_BLIT_SLOTS]) {
    ASSERT(filename);
    (void)value;
    (void)textures;
    return (HModel)HandleCreate(new CModel(offset), "HModel", HANDLE_KEY_MODEL);
}

void ModelAnimate (HModel model, float seconds, TArray<HGrModel> * models, uint32_t flags) {
    CModel * object = ModelFromHandle(model);
    ASSERT(models);
    (void)flags;
    // Zero, negative and NaN seconds fail this test and leave the clock alone, but the model is
    // still appended.
    if (seconds > 0)
        object->m_time += seconds;
    models->Add(object->m_model);
}

void ModelPlaySequence (HModel model, uint32_t sequence, uint32_t flags) {
    CModel * object = ModelFromHandle(model);
    object->m_played = true;
    object->m_sequence = sequence;
    object->m_sequenceFlags = flags;
    // Replaying the same sequence also restarts the clock: after 2.5 seconds it reads 0 again.
    object->m_time = 0;
}

// Either output may be null. Before the first play both give 0, so only the return value tells
// that from a played sequence 0.
bool ModelGetLastSequence (HModel model, uint32_t * sequence, uint32_t * flags) {
    const CModel * object = ModelFromHandle(model);
    if (sequence)
        *sequence = object->m_sequence;
    if (flags)
        *flags = object->m_sequenceFlags;
    return object->m_played;
}

float ModelGetTime (HModel model) {
    return ModelFromHandle(model)->m_time;
}
