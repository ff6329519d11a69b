// Id objects, the eleven id managers and the per-device resource bits.
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/img/imgblt.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/idmgr.h"
#include "base/rtl/log.h"

namespace {

// A set of ids in 32-bit words that grows in whole words, new words zero. Unlike
// CBitArray it keeps its length when cleared: a device's used set, once grown, is
// sent with every flush.
class CIdBits {
public:
    CIdBits () : m_words(64) {}
    // An id past the end counts as clear and does not grow the set.
    bool Test (uint32_t id) const {
        const unsigned word = id >> 5;
        return word < m_words.Count() && (m_words[word] & (1u << (id & 31)));
    }
    bool Set (uint32_t id) {                    // true when the bit was clear
        // The upper bits pick the word and the low five the bit: id 100 is bit 4 of word 3.
        const unsigned word = id >> 5;
        if (word >= m_words.Count()) {
            const unsigned old = m_words.Count();
            m_words.SetCount(word + 1);
            memset(m_words.Ptr() + old, 0, (word + 1 - old) * sizeof(uint32_t));
        }
        const uint32_t bit = 1u << (id & 31);
        const bool wasClear = !(m_words[word] & bit);
        m_words[word] |= bit;
        return wasClear;
    }
    void Clear (uint32_t id) {
        // An id past the end was never set, so there is nothing to clear and no need to grow.
        if ((id >> 5) < m_words.Count())
            m_words[id >> 5] &= ~(1u << (id & 31));
    }
    void Zero () {
        if (m_words.Count())
            memset(m_words.Ptr(), 0, m_words.Bytes());
    }
    // Unlike Zero, this gives up the length as well, so GrIdSendUsed has nothing to send for the
    // device until an id is marked again.
    void Free () { m_words.Clear(); }
    unsigned         WordCount () const { return m_words.Count(); }
    const uint32_t * Words () const     { return m_words.Ptr(); }

private:
    TArray<uint32_t> m_words;
};

struct GrIdDeviceRecord {
    // Set through DdiIdSetDeviceBit and cleared when a destroy command is queued for the id.
    CIdBits  present[DDI_IDS];   // the driver holds a resource for these ids
    CIdBits  used;               // texture ids used by the frame being built
    // Counts distinct ids, because it rises only when Set finds the bit clear.
    uint32_t usedCount;

    GrIdDeviceRecord () : usedCount(0) {}
};

struct GrIdState {
    TArray<GrIdDeviceRecord> records;           // by device id, grown on first touch
    TIdMgr<GrIdObject>       mgrs[DDI_IDS];
    // Set when any device first reports holding an id of the type: until then,
    // releasing an id of that type visits no device.
    uint32_t                 typeHeld[DDI_IDS];

    GrIdState () : typeHeld() {}
};

// Exists only between IGrIdStartup and IGrIdShutdown. The functions below use it without a null
// check.
GrIdState * s_state;

TIdMgr<GrIdObject> & Mgr (uint32_t type) {
    ASSERT(type < DDI_IDS);
    return s_state->mgrs[type];
}

// Growing the array may move the records, so a returned reference must not be kept across a call
// for a higher device id.
GrIdDeviceRecord & Record (uint32_t deviceId) {
    TArray<GrIdDeviceRecord> & records = s_state->records;
    if (deviceId >= records.Count()) {
        ASSERT(deviceId < DDI_INVALID_ID);
        records.SetCount(deviceId + 1);
    }
    return records[deviceId];
}

} // namespace

void IGrIdStartup () {
    s_state = new GrIdState;
}

// Objects that still hold an id must be gone or have released it by now, since their destructor
// reaches the managers through s_state.
void IGrIdShutdown () {
    delete s_state;
    s_state = nullptr;
}

//===========================================================================
// GrIdObject
//===========================================================================
GrIdObject::~GrIdObject () {
    // The id and the type are set and reset together, so one being valid without the other means
    // the object is corrupt.
    ASSERT((m_id != DDI_INVALID_ID) == (m_type < DDI_IDS));
    if (m_id != DDI_INVALID_ID)
        ReleaseId();
}

// An object holds at most one id. It must call ReleaseId before it can be assigned another, even
// of the same type.
void GrIdObject::AssignId (uint32_t type) {
    ASSERT(type < DDI_IDS);
    ASSERT(m_id == DDI_INVALID_ID);
    ASSERT(m_type == DDI_IDS);
    m_id   = Mgr(type).Add(this);
    m_type = type;
}

void GrIdObject::ReleaseId () {
    ASSERT(m_id != DDI_INVALID_ID);
    ASSERT(m_type < DDI_IDS);
    // Must come before Remove. Once the manager has the id back it may give it to another object,
    // whose device bits would then be cleared instead.
    GrIdReleaseOnDevices(m_type, m_id);
    Mgr(m_type).Remove(m_id);
    m_id   = DDI_INVALID_ID;
    m_type = DDI_IDS;
}

GrIdObject * GrIdDeref (uint32_t type, uint32_t id) {
    TIdMgr<GrIdObject> & mgr = Mgr(type);
    // A dead id is logged with its type before the assertion, so the type reaches
    // the crash report.
    GrIdObject * ptr = mgr.IsValid(id) ? mgr.Get(id) : nullptr;
    if (!ptr) {
        LogMsg(2, "Dereferenced id object of type %u is null.\n", type);
        ASSERT(ptr);
    }
    ASSERT(ptr->m_type == type);
    return ptr;
}

// The cast is unchecked, so the handle must refer to a GrIdObject. The type comparison afterwards
// only tells the kinds of id object apart.
GrIdObject * GrIdFromHandle (HHandle handle, uint32_t accessKey, uint32_t type) {
    GrIdObject * ptr = static_cast<GrIdObject *>(HandleGetObject(handle, accessKey));
    ASSERT(ptr);
    if (ptr->m_type != type) {
        LogMsg(2, "Unexpected type on id object.  Expected %u, got %u.\n", type, ptr->m_type);
        ASSERT(ptr->m_type == type);
    }
    return ptr;
}

bool GrIdIsLive (uint32_t type, uint32_t id) {
    return Mgr(type).IsValid(id);
}

//===========================================================================
// Per-device bits
//===========================================================================
void DdiIdSetDeviceBit (uint32_t deviceId, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    Record(deviceId).present[type].Set(id);
    // Without this flag GrIdReleaseOnDevices would return early and no device would be told to
    // destroy its resource. It is not reset later, even when the last such id is gone.
    s_state->typeHeld[type] = 1;
}

void GrIdReleaseOnDevices (uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    if (!s_state->typeHeld[type])
        return;
    TArray<GrIdDeviceRecord> & records = s_state->records;
    // Counts down from the last record to device 1. With three records it visits 2 and 1; device 0
    // is skipped, and an empty array ends the loop at once.
    for (unsigned device = records.Count(); device-- > 1; ) {
        CIdBits & present = records[device].present[type];
        if (!present.Test(id))
            continue;
        // Clearing the bit means a second release of the same id queues no further destroy command
        // for this device.
        present.Clear(id);
        const DdiCmdDestroy record = { { sizeof(DdiCmdDestroy), DDI_CMD_DESTROY }, type, id };
        IGrDeviceQueueRecord(device, GR_QUEUE_DESTROY, &record, sizeof(record));
    }
}

// Marks the ids in the device's used set and returns count, however many were skipped or already
// marked. The depth is only checked, not stored.
uint32_t GrIdMarkUsed (uint32_t deviceId, uint32_t count, const uint32_t ids[], uint32_t mask, float depth) {
    ASSERT(depth >= 0);
    GrIdDeviceRecord & record = Record(deviceId);
    for (uint32_t i = 0; i < count; ++i) {
        if (ids[i] == DDI_INVALID_ID)
            continue;
        // The mask applies to lists of fewer than 32 ids; longer lists are marked whole. With
        // count 3 and mask 5, ids[0] and ids[2] are marked.
        if (count < 32 && !(mask & (1u << i)))
            continue;
        if (record.used.Set(ids[i]))
            ++record.usedCount;
    }
    return count;
}

// Queues the whole used set as a header followed by its words, and leaves the set unchanged.
// GrIdClearUsed has to empty it before the next frame is built.
void GrIdSendUsed (uint32_t deviceId) {
    if (deviceId >= s_state->records.Count())
        return;
    const CIdBits & used = s_state->records[deviceId].used;
    const uint32_t words = used.WordCount();
    if (!words)
        return;
    // The size covers the header and the words, so the two copies below fill the allocation
    // exactly.
    const uint32_t bytes = sizeof(DdiCmdUsedTextures) + words * sizeof(uint32_t);
    uint8_t * dest = (uint8_t *)IGrDeviceQueueAlloc(deviceId, GR_QUEUE_RESOURCE, bytes);
    const DdiCmdUsedTextures header = { { bytes, DDI_CMD_USED_TEXTURES }, words };
    memcpy(dest, &header, sizeof(header));
    memcpy(dest + sizeof(header), used.Words(), words * sizeof(uint32_t));
}

void GrIdClearUsed (uint32_t deviceId) {
    if (deviceId >= s_state->records.Count())
        return;
    GrIdDeviceRecord & record = s_state->records[deviceId];
    record.used.Zero();
    // Reset together with the bits, or the count would include ids of earlier frames.
    record.usedCount = 0;
}

// Forgets what the device held without queueing destroy commands. Later releases and texture
// updates then pass the device by until new bits are set.
void GrIdFreeDevice (uint32_t deviceId) {
    if (deviceId >= s_state->records.Count())
        return;
    GrIdDeviceRecord & record = s_state->records[deviceId];
    for (CIdBits & present : record.present)
        present.Free();
    record.used.Free();
    record.usedCount = 0;
}

// Tells each device that holds the texture which rectangle changed. The present bits stay set,
// since the resource itself lives on.
void GrIdNotifyTextureUpdate (uint32_t textureId, const Rect2u & rect) {
    if (!s_state->typeHeld[DDI_TYPE_TEXTURE])
        return;
    TArray<GrIdDeviceRecord> & records = s_state->records;
    for (unsigned device = records.Count(); device-- > 1; ) {
        if (!records[device].present[DDI_TYPE_TEXTURE].Test(textureId))
            continue;
        const DdiCmdTextureChanged record = { { sizeof(DdiCmdTextureChanged), DDI_CMD_TEXTURE_CHANGED },
            textureId, rect.x0, rect.y0, rect.x1, rect.y1 };
        IGrDeviceQueueRecord(device, GR_QUEUE_RESOURCE, &record, sizeof(record));
    }
}
