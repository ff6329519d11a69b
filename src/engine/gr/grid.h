// Id objects: every graphics object that a driver may hold a resource for, or read
// back while it executes a command, carries a DDI type and an id from that type's id
// manager. Commands name objects by (type, id) and the call-backs turn ids back into
// objects. Per device, the module remembers which ids the driver holds a resource for
// (so that releasing an id tells exactly those devices, command 28) and which texture
// ids the frame being built uses (command 33).
//
// Threads: ids may be assigned and released on any thread (each id manager locks);
// the per-device records are touched only on the rendering thread.
#pragma once
#include <cstdint>
#include "base/rtl/handle.h"
#include "engine/gr/ddi.h"

struct Rect2u;

// Base of every id-carrying object; its reference count is CRefObject's. The
// destructor releases an id that is still held.
class GrIdObject : public CRefObject {
public:
    GrIdObject () : m_id(DDI_INVALID_ID), m_type(DDI_IDS) {}
    ~GrIdObject () override;

    void     AssignId (uint32_t type);   // the object must have no id
    void     ReleaseId ();               // tells the devices that hold it, then frees the id
    uint32_t GetId () const   { return m_id; }
    uint32_t GetType () const { return m_type; }

private:
    friend GrIdObject * GrIdDeref (uint32_t type, uint32_t id);
    friend GrIdObject * GrIdFromHandle (HHandle handle, uint32_t accessKey, uint32_t type);

    uint32_t m_id;                       // DDI_INVALID_ID when none
    uint32_t m_type;                     // DDI_IDS when none
};

// The live object of that type and id; a dead id is logged and asserts, as does an
// object of another type. Every call-back that receives an id starts here.
GrIdObject * GrIdDeref (uint32_t type, uint32_t id);
// The object behind a handle, which must be of that type (logged and asserted).
GrIdObject * GrIdFromHandle (HHandle handle, uint32_t accessKey, uint32_t type);
bool         GrIdIsLive (uint32_t type, uint32_t id);

// Call-back 18 (DdiIdSetHeld): the driver now holds a resource for (type, id).
void     DdiIdSetDeviceBit (uint32_t deviceId, uint32_t type, uint32_t id);
// Queues command 28 to every device that reported holding (type, id), highest device
// first, and forgets those reports.
void     GrIdReleaseOnDevices (uint32_t type, uint32_t id);

// Marks ids as used in the frame being built: entry i when bit i of mask is set, every
// entry when count is 32 or more; DDI_INVALID_ID entries are skipped. The depth has no
// effect beyond its check (depth >= 0). Returns count.
uint32_t GrIdMarkUsed (uint32_t deviceId, uint32_t count, const uint32_t ids[], uint32_t mask, float depth);
void     GrIdSendUsed (uint32_t deviceId);    // start of a flush: command 33 once the set has grown
void     GrIdClearUsed (uint32_t deviceId);   // end of a flush: the set is zeroed, its length kept
void     GrIdFreeDevice (uint32_t deviceId);  // the device is gone: all its records freed
// Queues command 34 with the rectangle to every device that holds the texture.
void     GrIdNotifyTextureUpdate (uint32_t textureId, const Rect2u & rect);
