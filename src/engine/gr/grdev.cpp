// Graphics devices: command queues toward the driver, modes and metrics with pending
// changes, frame state, fog stack, capture and the driver's device call-backs.
#include "engine/gr/grdev.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grglyph.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/img/imgblt.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"

namespace {

// Collects commands for the driver as records in per-device queues and sends them in batches,
// while the driver reads device state back through a table of call-backs. Settings changed between
// frames are stored in the device and marked in a mask of pending bits, which one apply record
// hands over when a sub-frame opens or a caller needs the driver's answer. Drawing calls open a
// sub-frame on demand; EndFrame adds the present record, flushes and closes the frame. The public
// functions turn a handle into its device, a null handle meaning the default one, and then work on
// the queues and the pending mask.
const char     DEVICE_HANDLE_NAME[] = "HGrDevice";
const unsigned QUEUE_GROWTH         = 65536;    // bytes; queues keep their storage between frames
const unsigned LAYERS               = 9;        // model layers 0 to 8 keep triangle totals

// The pending bit that a change of each metric of the current mode sets.
const uint32_t s_metricPending[] = {
    0x1,        // GR_METRIC_COLOR_BITS
    0x4,        // GR_METRIC_DRIVER_MODE
    0x8,        // GR_METRIC_LOCKABLE_BUFFER
    0x10,       // GR_METRIC_FRAME_RATE_LIMIT
    0x20,       // GR_METRIC_GAMMA
    0x100,      // GR_METRIC_ANTIALIAS
    0x400,      // GR_METRIC_WINDOW_X
    0x400,      // GR_METRIC_WINDOW_Y
    0x800,      // GR_METRIC_REFRESH_RATE
    0x1000,     // GR_METRIC_MATERIAL_QUALITY
    0x2000,     // GR_METRIC_WIDTH
    0x2000,     // GR_METRIC_HEIGHT
    0x4000,     // GR_METRIC_TEXTURE_FILTER
    0x8000,     // GR_METRIC_TEXTURE_QUALITY
    0x20000,    // GR_METRIC_DRIVER_SHADING
    0x800,      // GR_METRIC_VSYNC
    0x82400,    // GR_METRIC_BORDERLESS
    0, 0, 0, 0, 0, 0, 0, 0, 0,   // 17 to 25: reported by the driver
};
// The array takes its size from its initialisers, so a metric added without an entry stops the
// build here instead of making SetModeMetric read past the end.
static_assert(ARRSIZE(s_metricPending) == GR_METRICS, "s_metricPending out of step with the metrics");

// One fog state; the top of the stack is current.
struct GrFogRecord {
    // Fog and haze share one record, so a push or pop covers both.
    uint32_t color;
    float    fogStart;
    float    fogEnd;
    float    hazeEnd;
    float    hazeStart;
};

// Must stay four packed floats: DdiDeviceGetConstants hands the whole array to the driver as a
// plain float pointer.
struct GrVec4 {
    float v[4];
};

// One device as the engine sees it. The driver side is known only by the object's id, and
// everything sent there goes through m_queues except the reset command. References keep the object
// alive; the destructor sends the driver its last command, so it still needs a working interface
// entry.
class CIGrDevice : public GrIdObject {
public:
    explicit CIGrDevice (uint32_t interfaceId);
    ~CIGrDevice () override;

    void     CopySettings (const CIGrDevice & source);
    bool     InFrame () const    { return m_inFrame != 0; }
    bool     InSubFrame () const { return m_inSubFrame != 0; }
    uint32_t InterfaceId () const { return m_interfaceId; }

    void *   QueueAlloc (unsigned queue, uint32_t bytes);
    // T has to begin with a DdiCommand whose byte count is sizeof(T), because the copy overwrites
    // the count that QueueAlloc wrote.
    template <class T>
    void     QueueRecord (unsigned queue, const T & record) { memcpy(QueueAlloc(queue, sizeof(T)), &record, sizeof(T)); }
    bool     FlushQueues ();
    void     HoldUntilFlushed (GrIdObject * object);
    void     ReleaseFlushHolds (unsigned count);
    bool     ApplyPending ();             // true when nothing was pending or the driver applied it
    void     OpenSubFrame ();
    bool     CloseSubFrame ();

    uint32_t GetModeMetric (uint32_t mode, uint32_t metric) const;
    void     SetModeMetric (uint32_t mode, uint32_t metric, uint32_t value, bool mark);
    void     SetMode (uint32_t mode, bool markAll);
    void     SetTitle (const char title[]);
    void     HoldTexture (GrIdObject ** slot, GrIdObject * data);
    void     QueueFog (const GrFogRecord & fog);
    void     QueueHaze (const GrFogRecord & fog);
    void     EndFrame ();

    GrDebugDraw *        m_debug;
    uint32_t             m_debugMode;
    // Set by DdiDeviceNotifyReset, passed along with the next present record and then cleared.
    uint32_t             m_resetSincePresent;
    TArray<GrFogRecord>  m_fogStack;            // never empty
    // Stays set from the first sub-frame until EndFrame, also while no sub-frame is open. Fog,
    // haze, viewport and clip plane records carry it to the driver.
    uint32_t             m_inFrame;
    // While it is set, further drawing calls do not apply pending changes again.
    uint32_t             m_inSubFrame;
    uint32_t             m_interfaceId;         // fixed at creation
    TArray<GrVec4>       m_constants;           // by material constant id
    uint32_t             m_metrics[GR_MODES][GR_METRICS];
    // One bit per metric that has been set in that mode; a metric without its bit counts as
    // unknown, whatever m_metrics holds.
    uint32_t             m_validMasks[GR_MODES];
    uint32_t             m_mode;                // GR_MODES: none yet
    HWND__ *             m_parentWindow;        // no operation sets it: a top-level window
    // Sent in index order, so records in a lower queue reach the driver before those in a higher
    // one, whatever order they were queued in.
    CByteArray           m_queues[GR_QUEUES];
    uint32_t             m_queueFlushing;       // GR_QUEUES when none
    GrIdObject *         m_cursor;              // texture data held while set
    GrIdObject *         m_renderTarget;
    // Counts resets reported by the driver as well as those asked for through GrDeviceReset.
    uint32_t             m_resetCount;
    char *               m_title;
    // Starts with everything set, so the first apply covers the whole state of a new device.
    uint32_t             m_pending;
    uint64_t             m_lastFrameTime;       // 100 ns units
    CIGrPerfGraph *      m_frameGraph;
    float                m_layerTriangles[LAYERS];
    // Objects whose memory queued records point into (graph samples): each stays
    // alive until a flush has handed the records that were queued before it over.
    TArray<GrIdObject *> m_flushHolds;
};

// Driver entries by interface id; an empty slot answers DDI_RESULT_NO_API.
DdiEntryProc s_entries[DDI_INTERFACES] = {
    nullptr,            // DDI_INTERFACE_DEFAULT: resolved before any call
    DxDdiEntry,         // DDI_INTERFACE_DX9
    DxNullDdiEntry,     // DDI_INTERFACE_NULL
};

// When it falls back to 0, the destructor also shuts down the frustum and font state that devices
// share.
unsigned     s_deviceCount;
// Not a counted reference: the destructor of the device clears it.
CIGrDevice * s_default;
// Remembers the answer of IGrDeviceChooseInterface; replacing a driver entry clears it.
uint32_t     s_defaultInterface;        // 0 until chosen
// Frame-time smoothing, shared by every device: the smoothed time in seconds and the
// error that the output carries so that the outputs add up to the real time.
float        s_smoothTime = 0.03f;
float        s_smoothError;

// The default id must have been resolved by the caller. Queries about adapters pass device id 0,
// as they need no device.
uint32_t SendToInterface (uint32_t interfaceId, uint32_t deviceId, uint32_t bytes, const void * records) {
    ASSERT(interfaceId != DDI_INTERFACE_DEFAULT && interfaceId < DDI_INTERFACES);
    DdiEntryProc entry = s_entries[interfaceId];
    return entry ? entry(deviceId, bytes, records) : DDI_RESULT_NO_API;
}

CIGrDevice * DeviceFromId (uint32_t deviceId) {
    return static_cast<CIGrDevice *>(GrIdDeref(DDI_TYPE_DEVICE, deviceId));
}

CIGrDevice * DeviceGet (HGrDevice device) {
    // A null handle stands for the default device, which must then exist.
    if (!device) {
        CIGrDevice * ptr = s_default;
        ASSERT(ptr);
        return ptr;
    }
    return static_cast<CIGrDevice *>(GrIdFromHandle((HHandle)device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE));
}

//===========================================================================
// Call-backs answered here and the table handed to the driver
//===========================================================================
void DdiDeviceGetConstants (uint32_t deviceId, uint32_t * count, const float ** values) {
    // The count is in constants of four floats. The pointer leads into the device's own array, so
    // it holds only until GrDeviceSetMaterialConstant grows that array.
    CIGrDevice * device = DeviceFromId(deviceId);
    *count  = device->m_constants.Count();
    *values = device->m_constants.Count() ? device->m_constants.Ptr()->v : nullptr;
}

uint32_t DdiDeviceGetMetric (uint32_t deviceId, uint32_t metric, uint32_t * value) {
    CIGrDevice * device = DeviceFromId(deviceId);
    const uint32_t mode = device->m_mode;
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    // An unset metric answers 0 and leaves *value untouched, so the driver can tell it from a
    // metric set to 0. GetModeMetric does not make that difference.
    if (!(device->m_validMasks[mode] & (1u << metric)))
        return 0;
    *value = device->m_metrics[mode][metric];
    return 1;
}

uint32_t DdiDeviceGetMode (uint32_t deviceId, uint32_t * mode) {
    // The mode is written even when none has been chosen yet (GR_MODES); the return value tells
    // the two cases apart.
    CIGrDevice * device = DeviceFromId(deviceId);
    *mode = device->m_mode;
    return device->m_mode < GR_MODES;
}

HWND__ * DdiDeviceGetParentWindow (uint32_t deviceId) {
    return DeviceFromId(deviceId)->m_parentWindow;
}

const char * DdiDeviceGetTitle (uint32_t deviceId) {
    // The title still belongs to the device and is freed when a new one is set.
    CIGrDevice * device = DeviceFromId(deviceId);
    return device->m_title ? device->m_title : "Untitled";
}

// With mark 0 the value is stored without a pending bit, so a value that the driver itself reports
// does not cause another apply.
void DdiDeviceSetMetric (uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value, uint32_t mark) {
    DeviceFromId(deviceId)->SetModeMetric(mode, metric, value, mark != 0);
}

void DdiDeviceSetMode (uint32_t deviceId, uint32_t mode, uint32_t markAll) {
    DeviceFromId(deviceId)->SetMode(mode, markAll != 0);
}

void DdiDeviceNotifyReset (uint32_t deviceId) {
    // The count lets callers notice a reset later; the flag goes out with the next present.
    CIGrDevice * device = DeviceFromId(deviceId);
    ++device->m_resetCount;
    device->m_resetSincePresent = 1;
}

// Every entry, in table order.
const DdiCallbacks s_callbacks = {
    DdiTextureSetGetTextures,
    DdiTrace,
    DdiDeviceGetConstants,
    DdiDeviceGetMetric,
    DdiDeviceGetMode,
    DdiDeviceGetParentWindow,
    DdiDeviceGetTitle,
    DdiDeviceSetMetric,
    DdiDeviceSetMode,
    DdiDeviceNotifyReset,
    DdiDynasetGetFormat,
    DdiDynasetGetIndexCount,
    DdiDynasetGetVertexCount,
    DdiDynasetFill,
    DdiFvfPlaneDistances,
    DdiFvfConvert,
    DdiGeosetGetIndices,
    DdiGeosetGetVertices,
    DdiIdSetDeviceBit,          // DdiIdSetHeld
    DdiModelGetDebugId,
    DdiPerfAddCounter,
    DdiPerfGraphGetInfo,
    DdiPerfGraphSetToggles,
    DdiShaderGetStage,
    DdiMatConstGetId,
    DdiMatConstGetName,
    DdiShaderGetBinary,
    DdiProgram8GetInfo,
    DdiProgram9GetInfo,
    DdiShaderIsBinary,
    DdiTextureReleaseBits,
    DdiTextureBlt,
    DdiTextureBltRect,
    DdiTextureCubeBlt,
    DdiTextureGetDesc,
    DdiTextureGetFormat,
    DdiTextureGetType,
    DdiTextureExists,
    DdiFrustumGetTransforms,
    DdiModelGetDepthPlanes,
    DdiModelGetWorldTransforms,
    DdiModelGetWorldMatrices,
    DdiModelGetBumpMatrices,
    DdiModelGetTextureMatrices,
};

//===========================================================================
// CIGrDevice
//===========================================================================
CIGrDevice::CIGrDevice (uint32_t interfaceId)
    : m_debug(nullptr), m_debugMode(0), m_resetSincePresent(0), m_fogStack(12), m_inFrame(0),
      m_inSubFrame(0), m_interfaceId(interfaceId), m_constants(16), m_metrics(), m_validMasks(),
      m_mode(GR_MODES), m_parentWindow(nullptr), m_queueFlushing(GR_QUEUES), m_cursor(nullptr),
      m_renderTarget(nullptr), m_resetCount(0), m_title(nullptr), m_pending(GR_PENDING_ALL),
      m_lastFrameTime(0), m_frameGraph(nullptr), m_layerTriangles(), m_flushHolds(16) {
    AssignId(DDI_TYPE_DEVICE);
    ++s_deviceCount;
    // Material quality is valid from the start in every mode, so it reads as 3 and not as the 0 of
    // an unset metric.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        m_metrics[mode][GR_METRIC_MATERIAL_QUALITY] = 3;
        m_validMasks[mode] = 1u << GR_METRIC_MATERIAL_QUALITY;
    }
    for (CByteArray & queue : m_queues)
        queue.SetGrowth(QUEUE_GROWTH);
    // The bottom record makes Last() valid at any time; GrDevicePopFog refuses to remove it.
    const GrFogRecord noFog = {};
    m_fogStack.Add(noFog);

    static const wchar_t * const s_seriesNames[]  = { L"Time", L"Smooth time" };
    static const uint32_t        s_seriesColors[] = { 0xFF4040FF, 0xFFFFFF00 };
    const GrPerfRange range = { 0, 100 };
    // EndFrame passes its samples in the order of these series names.
    m_frameGraph = IGrPerfGraphCreate(L"Frame Time (ms)", ARRSIZE(s_seriesNames), s_seriesNames, s_seriesColors,
        range, 0, nullptr);
}

// The order matters. The destroy record goes out through a last flush while the id is still valid;
// only then is the id's device state freed, and the objects the device holds are released after
// that. The shared default pointer is cleared last, so no later call can reach this object through
// it.
CIGrDevice::~CIGrDevice () {
    const uint32_t id = GetId();
    IGrModelReleaseDrawQueue(id);
    GrFontEndFrame();
    const DdiCommand destroy = { sizeof(DdiCommand), DDI_CMD_DESTROY_DEVICE };
    QueueRecord(GR_QUEUE_DEVICE, destroy);
    FlushQueues();
    // FlushQueues releases only the holds that existed when it started; this takes the ones added
    // during the flush.
    ReleaseFlushHolds(m_flushHolds.Count());
    // The driver has dropped everything it held for this device: nothing released
    // from here on queues a destruction to it.
    GrIdFreeDevice(id);
    GrDebugRelease(m_debug);
    HoldTexture(&m_cursor, nullptr);
    HoldTexture(&m_renderTarget, nullptr);
    IGrPerfGraphRelease(m_frameGraph);
    MemFree(m_title);
    if (s_default == this)
        s_default = nullptr;
    if (!--s_deviceCount) {
        IGrFrustumShutdown();
        FontRampAge(1);
    }
}

// Meant for a device that has not been applied yet: no pending bits are set here, since the
// constructor has already set them all. Fog, material constants and the debug mode are not copied.
void CIGrDevice::CopySettings (const CIGrDevice & source) {
    memcpy(m_metrics, source.m_metrics, sizeof(m_metrics));
    memcpy(m_validMasks, source.m_validMasks, sizeof(m_validMasks));
    m_mode = source.m_mode;
    SetTitle(source.m_title);
}

// Reserves room for one record and writes its byte count; the caller fills in the rest at once, as
// the next record in the same queue may move the storage. A record diverted during a flush goes
// out in that same flush if the next queue is still to come. One diverted from the last queue
// wraps to queue 0, which has already been sent, and waits for the next flush.
void * CIGrDevice::QueueAlloc (unsigned queue, uint32_t bytes) {
    ASSERT(queue < GR_QUEUES);
    ASSERT(bytes >= sizeof(DdiCommand));
    // The driver is reading that queue right now (a call-back is appending): the
    // record waits in the next one, so the buffer being read never moves.
    if (queue == m_queueFlushing)
        queue = (queue + 1) % GR_QUEUES;
    uint8_t * record = m_queues[queue].AddCount(bytes);
    memcpy(record, &bytes, sizeof(bytes));
    return record;
}

// Sends each queue that holds records as one batch and empties it. The return value is the
// driver's answer for the last such queue, and true when there was nothing to send.
bool CIGrDevice::FlushQueues () {
    // A call-back that runs during a flush may queue records but must not flush again.
    ASSERT(m_queueFlushing == GR_QUEUES);
    const uint32_t id = GetId();
    // Holds taken from here on are for records that may wait for the next flush.
    const unsigned holds = m_flushHolds.Count();
    // Both calls come before the loop, while no queue is marked as being read, so records they add
    // are still sent in this flush.
    GrIdSendUsed(id);
    IGrTextureFlushChanges();
    bool accepted = true;
    for (unsigned queue = 0; queue < GR_QUEUES; ++queue) {
        // Set before the driver is called, so that QueueAlloc keeps call-backs away from the
        // buffer being read.
        m_queueFlushing = queue;
        CByteArray & bytes = m_queues[queue];
        if (!bytes.Count())
            continue;
        uint32_t result;
        {
            // The inner block ends the timing step right after the driver call.
            CGrPerfStep step(GR_STAT_US_DEVICE);
            result = SendToInterface(m_interfaceId, id, bytes.Count(), bytes.Ptr());
        }
        // The records are dropped even when the driver refuses them. What must be retried has to
        // be kept elsewhere, as ApplyPending does with its bits.
        bytes.SetCount(0);
        accepted = result == DDI_RESULT_OK;
    }
    // Cleared before the holds go, because releasing an object may queue new records, and these
    // belong in their own queue again.
    m_queueFlushing = GR_QUEUES;
    GrIdClearUsed(id);
    ReleaseFlushHolds(holds);
    return accepted;
}

// Each call adds a reference of its own, so holding the same object twice is fine.
void CIGrDevice::HoldUntilFlushed (GrIdObject * object) {
    object->AddRef();
    m_flushHolds.Add(object);
}

void CIGrDevice::ReleaseFlushHolds (unsigned count) {
    if (!count)
        return;
    // Taken out of the array first: the last release of an object destroys it, and
    // that may queue records on this device.
    TArray<GrIdObject *> done;
    done.Assign(m_flushHolds.Ptr(), count);
    // The first count holds are the oldest. With five holds and a count of 3, the last two move to
    // the front and stay for the next flush.
    const unsigned rest = m_flushHolds.Count() - count;
    memmove(m_flushHolds.Ptr(), m_flushHolds.Ptr() + count, rest * sizeof(GrIdObject *));
    m_flushHolds.SetCount(rest);
    for (unsigned i = 0; i < count; ++i)
        done[i]->Release();
}

bool CIGrDevice::ApplyPending () {
    // A copy is taken because call-backs may change m_pending during the flush. With 0x2400 sent
    // and 0x800 added meanwhile, the mask is 0x2C00 afterwards and 0x800 remains.
    const uint32_t pending = m_pending;
    if (!pending)
        return true;
    const DdiCmdApply apply = { { sizeof(DdiCmdApply), DDI_CMD_APPLY }, pending };
    QueueRecord(GR_QUEUE_DEVICE, apply);
    // A refused apply keeps the bits, so the next opportunity retries it. Bits that a
    // call-back set during the flush were not sent and stay too.
    if (!FlushQueues())
        return false;
    m_pending &= ~pending;
    return true;
}

// Called by whatever draws, so a frame needs no explicit start. Only the first call of a sub-frame
// applies pending changes; a change made while it is open waits for the next one. A refused apply
// does not stop the drawing, and its bits stay for a later try.
void CIGrDevice::OpenSubFrame () {
    m_inFrame = 1;
    if (!m_inSubFrame) {
        ApplyPending();
        m_inSubFrame = 1;
    }
}

bool CIGrDevice::CloseSubFrame () {
    // The queued records go out before the draw queue and the light slots are released.
    const bool accepted = FlushQueues();
    IGrModelReleaseDrawQueue(GetId());
    GrLightReleaseSlots();
    // m_inFrame is left alone: the frame can go on with another sub-frame.
    m_inSubFrame = 0;
    return accepted;
}

uint32_t CIGrDevice::GetModeMetric (uint32_t mode, uint32_t metric) const {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    // An unset metric reads as 0.
    return (m_validMasks[mode] & (1u << metric)) ? m_metrics[mode][metric] : 0;
}

void CIGrDevice::SetModeMetric (uint32_t mode, uint32_t metric, uint32_t value, bool mark) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    m_metrics[mode][metric] = value;
    m_validMasks[mode] |= 1u << metric;
    // A change to a mode that is not current needs no bit, as SetMode with markAll marks
    // everything when that mode is chosen.
    if (mark && mode == m_mode)
        m_pending |= s_metricPending[metric];
}

void CIGrDevice::SetMode (uint32_t mode, bool markAll) {
    ASSERT(mode < GR_MODES);
    m_mode = mode;
    if (markAll)
        m_pending |= GR_PENDING_ALL;
}

void CIGrDevice::SetTitle (const char title[]) {
    // The old string is freed before the new one is copied, so title must not be this device's own
    // m_title. No pending bit is set here.
    MemFree(m_title);
    m_title = title ? StrDupA(title) : nullptr;
}

void CIGrDevice::HoldTexture (GrIdObject ** slot, GrIdObject * data) {
    // The new reference is taken before the old one is dropped, so setting the object that is
    // already in the slot cannot destroy it.
    if (data)
        data->AddRef();
    if (*slot)
        (*slot)->Release();
    *slot = data;
}

void CIGrDevice::QueueFog (const GrFogRecord & fog) {
    const DdiCmdFog record = { { sizeof(DdiCmdFog), DDI_CMD_FOG }, fog.color, fog.fogStart, fog.fogEnd, m_inFrame };
    QueueRecord(GR_QUEUE_DEVICE, record);
    // Outside a frame the driver re-reads the state when the changes are applied.
    if (!m_inFrame)
        m_pending |= GR_PENDING_FOG;
}

void CIGrDevice::QueueHaze (const GrFogRecord & fog) {
    // Haze has no pending bit of its own and shares the one for fog.
    const DdiCmdHaze record = { { sizeof(DdiCmdHaze), DDI_CMD_HAZE }, fog.hazeStart, fog.hazeEnd, m_inFrame };
    QueueRecord(GR_QUEUE_DEVICE, record);
    if (!m_inFrame)
        m_pending |= GR_PENDING_FOG;
}

void CIGrDevice::EndFrame () {
    // Needed even if nothing was drawn: it applies pending changes and puts the device in a frame,
    // so the present record is sent either way.
    OpenSubFrame();

    if (m_frameGraph) {
        const uint64_t now = TimeGetFileTime();
        // From 100 ns units to milliseconds: a difference of 160000 is 16 ms.
        const float ms = (float)(now - m_lastFrameTime) / 10000.0f;
        const float seconds = ms / 1000.0f;
        float output;
        if (seconds < 0.25f) {
            // The smoothed time moves an eighth of the way to the new one, and an eighth of the
            // carried error is added to the output. From 0.03 s with no error, a frame of 0.022 s
            // gives 0.029 and leaves an error of -0.007. A next frame of 0.029 s gives 0.028125
            // and leaves -0.006125, which is exactly the real total of 0.051 minus the shown
            // 0.057125.
            s_smoothTime += (seconds - s_smoothTime) * 0.125f;
            output = s_smoothTime + 0.125f * s_smoothError;
            s_smoothError += seconds - output;
        }
        else {
            // A long frame (loading, a breakpoint) is shown as it was, with the
            // carried error, and does not drag the smoothed value along.
            output = seconds + s_smoothError;
            s_smoothError = 0;
        }
        const float samples[] = { ms, output * 1000.0f };
        IGrPerfGraphAddSample(m_frameGraph, samples);
        m_lastFrameTime = now;
    }

    const DdiCmdPresent present = { { sizeof(DdiCmdPresent), DDI_CMD_PRESENT }, m_resetSincePresent };
    QueueRecord(GR_QUEUE_DEVICE, present);
    // Cleared before the flush, so a reset that the driver reports while handling the present
    // counts for the next frame.
    m_resetSincePresent = 0;
    CloseSubFrame();
    // Only after the flush; from here on fog, viewport and clip plane changes set pending bits
    // again.
    m_inFrame = 0;

    // The end-of-frame work of the other modules follows the flush, when this frame's records have
    // been handed over.
    GrFontEndFrame();
    GrLightEndFrame();
    GrPerfEndFrame();
    GrTextureResetBudget();
    IGrMaterialPollFiles();
    GrTextureEndFrame();
    GrTextureCubeLoadPending();
    FontRampAge(0);
}

} // namespace

//===========================================================================
// Module interface
//===========================================================================
unsigned IGrDeviceGetCount () {
    return s_deviceCount;
}

uint32_t IGrDeviceGetDefaultId () {
    // Callers compare with DDI_INVALID_ID before queuing anything, as GrDebugCreate does.
    return s_default ? s_default->GetId() : DDI_INVALID_ID;
}

// Asks the interfaces in the order of s_order and takes the first that answers and does not
// decline to be the default. If none qualifies, DirectX 9 is used. The choice is remembered until
// a driver entry is replaced.
uint32_t IGrDeviceChooseInterface () {
    if (s_defaultInterface)
        return s_defaultInterface;
    static const uint32_t s_order[] = { DDI_INTERFACE_NULL, DDI_INTERFACE_DX9 };
    uint32_t chosen = DDI_INTERFACE_DX9;
    for (uint32_t interfaceId : s_order) {
        uint32_t flags = 0;
        // Only the flags are wanted, so the name and video memory pointers are null.
        const DdiCmdAdapterInfo query = { { sizeof(DdiCmdAdapterInfo), DDI_CMD_ADAPTER_INFO }, 0, 0, nullptr,
            &flags, nullptr };
        if (SendToInterface(interfaceId, 0, sizeof(query), &query) == DDI_RESULT_OK
            && !(flags & DDI_ADAPTER_NOT_DEFAULT)) {
            chosen = interfaceId;
            break;
        }
    }
    s_defaultInterface = chosen;
    return chosen;
}

uint32_t IGrDeviceGetMaterialQuality (uint32_t deviceId) {
    CIGrDevice * device = DeviceFromId(deviceId);
    // With no mode chosen, m_mode is GR_MODES and would index past the tables.
    if (device->m_mode >= GR_MODES)
        return 3;
    return (device->m_validMasks[device->m_mode] & (1u << GR_METRIC_MATERIAL_QUALITY))
        ? device->m_metrics[device->m_mode][GR_METRIC_MATERIAL_QUALITY] : 3;
}

void * IGrDeviceQueueAlloc (uint32_t deviceId, unsigned type, uint32_t bytes) {
    ASSERT(type < GR_QUEUES);
    return DeviceFromId(deviceId)->QueueAlloc(type, bytes);
}

void IGrDeviceHoldUntilFlushed (uint32_t deviceId, GrIdObject * object) {
    DeviceFromId(deviceId)->HoldUntilFlushed(object);
}

// Returns the previous entry so that the caller can put it back. The table is read at every send,
// so existing devices on this interface use the new entry from their next flush on.
DdiEntryProc IGrDeviceSetDriverEntry (uint32_t interfaceId, DdiEntryProc entry) {
    ASSERT(interfaceId != DDI_INTERFACE_DEFAULT && interfaceId < DDI_INTERFACES);
    DdiEntryProc old = s_entries[interfaceId];
    s_entries[interfaceId] = entry;
    // The new entry may answer the default query differently, so the choice has to be made again.
    s_defaultInterface = 0;
    return old;
}

// The conversion routine that GrDeviceCaptureScreen sends along: callerData is the destination
// buffer, callerValue its format and callerWords its width and height.
void GrDeviceCaptureConvert (void * callerData, uint32_t callerValue, const uint32_t callerWords[2],
                             const void * pixels, uint32_t pixelFormat, const Coord2u * pixelDims, uint32_t pitch) {
    const EGrFormat format = (EGrFormat)callerValue;
    // Destination rows are packed without padding: 640 pixels of 24 bits take 1920 bytes.
    const uint32_t  destPitch = callerWords[0] * ImgFmtGetBitCount(format) / 8;
    // Without source pixels the whole destination is zeroed, so the caller does not get
    // uninitialised memory.
    if (!pixels) {
        memset(callerData, 0, (size_t)destPitch * callerWords[1]);
        return;
    }
    // Only the area that both images have is copied. A 640 x 480 source into an 800 x 600
    // destination fills 640 x 480 pixels and leaves the rest as it was.
    const Coord2u overlap = {
        pixelDims->x < callerWords[0] ? pixelDims->x : callerWords[0],
        pixelDims->y < callerWords[1] ? pixelDims->y : callerWords[1],
    };
    if (!overlap.x || !overlap.y)
        return;
    void * const       dest[]   = { callerData };
    const void * const source[] = { pixels };
    ImgBlt(dest, nullptr, format, &destPitch, source, nullptr, (EGrFormat)pixelFormat, &pitch, overlap, 1, 0, nullptr);
}

//===========================================================================
// Creation, choice and destruction
//===========================================================================
HGrDevice GrDeviceCreate (uint32_t interfaceId, uint32_t adapter, HGrDevice copyFrom) {
    ASSERT(PropIsInteractive());
    if (interfaceId == DDI_INTERFACE_DEFAULT)
        interfaceId = IGrDeviceChooseInterface();
    ASSERT(interfaceId < DDI_INTERFACES);
    // A null copyFrom means no source; passing it to DeviceGet would pick the default device
    // instead.
    const CIGrDevice * source = copyFrom ? DeviceGet(copyFrom) : nullptr;

    CIGrDevice * device = new CIGrDevice(interfaceId);
    // This reference covers the creation; it is released once the handle exists or the driver has
    // refused.
    device->AddRef();
    if (source)
        device->CopySettings(*source);
    // Carries the call-back table, so it has to be the first record that the driver gets for this
    // device.
    const DdiCmdCreateDevice create = { { sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE }, adapter, &s_callbacks };
    device->QueueRecord(GR_QUEUE_DEVICE, create);
    if (!device->FlushQueues()) {
        // The driver may have set up its side before refusing: the destruction
        // still sends it the device's last command.
        device->Release();
        return nullptr;
    }
    // The first device that the driver accepts becomes the default; later ones need
    // GrDeviceSetDefault.
    if (!s_default)
        s_default = device;
    HGrDevice handle = (HGrDevice)HandleCreate(device, DEVICE_HANDLE_NAME, HANDLE_KEY_GR_DEVICE);
    device->Release();
    return handle;
}

void GrDeviceDrawModels (HGrDevice device, uint32_t count, const HGrModel models[], uint32_t flags) {
    CIGrDevice * ptr = DeviceGet(device);
    ptr->OpenSubFrame();
    IGrPerfAddCounter(0, 1);
    IGrPerfAddCounter(8, count);
    GrDrawState * state = IGrDrawGetState();
    // The sort lists are shared state, emptied at each call so that only this call's models end up
    // in the batches.
    for (CGrSortList & list : state->lists)
        list.SetCount(0);
    static_assert(LAYERS == GR_LAYERS, "the device sums the layers that models count");
    // Models are first spread over the sort lists; batches are built once from the complete lists,
    // with the debug materials if a mode has any.
    for (uint32_t index = 0; index < count; ++index)
        IGrModelQueueForDraw(ptr->GetId(), IGrModelFromHandle(models[index]), ptr->m_layerTriangles, 0xFFFFFFFF,
                             flags, state->lists);
    IGrDrawListsToBatches(ptr->GetId(), flags, ptr->m_debug);
}

void GrDeviceDestroy (HGrDevice device) {
    HandleClose((HHandle)device);
}

bool GrDeviceExists () {
    return s_default != nullptr;
}

void GrDeviceSetDefault (HGrDevice device) {
    // No reference is taken, so the default does not keep a device alive.
    s_default = DeviceGet(device);
}

uint32_t GrDeviceGetInterface (HGrDevice device) {
    return DeviceGet(device)->InterfaceId();
}

bool GrDeviceGetAdapterInfo (uint32_t interfaceId, uint32_t adapter, uint32_t nameChars, wchar_t name[],
                             uint32_t * flags, uint32_t * videoMemory) {
    // Outputs are cleared first, so they are defined even when the driver refuses the query.
    if (name && nameChars)
        name[0] = 0;
    if (flags)
        *flags = 0;
    if (videoMemory)
        *videoMemory = 0;
    if (interfaceId == DDI_INTERFACE_DEFAULT)
        interfaceId = IGrDeviceChooseInterface();
    const DdiCmdAdapterInfo query = { { sizeof(DdiCmdAdapterInfo), DDI_CMD_ADAPTER_INFO }, adapter,
        name ? nameChars : 0, name, flags, videoMemory };
    return SendToInterface(interfaceId, 0, sizeof(query), &query) == DDI_RESULT_OK;
}

bool GrDeviceEnumMode (uint32_t interfaceId, uint32_t adapter, uint32_t mode, uint32_t * width,
                       uint32_t * height, uint32_t * colorBits, uint32_t * refreshRate) {
    ASSERT(width);
    ASSERT(height);
    ASSERT(refreshRate);
    // All four outputs are required, unlike those of GrDeviceGetAdapterInfo, and are zeroed before
    // the query.
    ASSERT(colorBits);
    *width = *height = *colorBits = *refreshRate = 0;
    if (interfaceId == DDI_INTERFACE_DEFAULT)
        interfaceId = IGrDeviceChooseInterface();
    const DdiCmdEnumMode query = { { sizeof(DdiCmdEnumMode), DDI_CMD_ENUM_MODE }, adapter, mode,
        width, height, colorBits, refreshRate };
    return SendToInterface(interfaceId, 0, sizeof(query), &query) == DDI_RESULT_OK;
}

//===========================================================================
// Modes and metrics
//===========================================================================
uint32_t GrDeviceGetMode (HGrDevice device) {
    CIGrDevice * ptr = DeviceGet(device);
    // Applying first lets the driver correct the mode through its call-backs before it is read.
    // Inside a frame the stored value is returned as it is. The result can be GR_MODES if no mode
    // has been set.
    if (!ptr->InFrame())
        ptr->ApplyPending();
    return ptr->m_mode;
}

uint32_t GrDeviceGetMetric (HGrDevice device, uint32_t metric) {
    CIGrDevice * ptr = DeviceGet(device);
    ASSERT(metric < GR_METRICS);
    if (!ptr->InFrame())
        ptr->ApplyPending();
    // With no mode chosen there is nothing to look up, and the answer is 0.
    return ptr->m_mode < GR_MODES ? ptr->GetModeMetric(ptr->m_mode, metric) : 0;
}

uint32_t GrDeviceGetModeMetric (HGrDevice device, uint32_t mode, uint32_t metric) {
    CIGrDevice * ptr = DeviceGet(device);
    if (!ptr->InFrame())
        ptr->ApplyPending();
    return ptr->GetModeMetric(mode, metric);
}

void GrDeviceSetMode (HGrDevice device, uint32_t mode) {
    CIGrDevice * ptr = DeviceGet(device);
    ASSERT(mode < GR_MODES);
    // Choosing the current mode again does nothing, which avoids a full apply.
    if (mode != ptr->m_mode)
        ptr->SetMode(mode, true);
}

void GrDeviceSetModeMetric (HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value) {
    // Callers may not set the two texture maxima; the driver's call-back goes straight to
    // SetModeMetric and is not held to this.
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CX);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CY);
    DeviceGet(device)->SetModeMetric(mode, metric, value, true);
}

bool GrDeviceValidate (HGrDevice device) {
    CIGrDevice * ptr = DeviceGet(device);
    ASSERT(!ptr->InSubFrame());
    // False means the driver refused and the bits are still pending, so the call can be repeated.
    return ptr->ApplyPending();
}

//===========================================================================
// Frames and drawing state
//===========================================================================
void GrDeviceClear (HGrDevice device, uint32_t flags, uint32_t color) {
    CIGrDevice * ptr = DeviceGet(device);
    ptr->OpenSubFrame();
    // m_debug is null in modes without materials, and the clear then goes out unchanged.
    if (ptr->m_debug)
        GrDebugFilterClear(ptr->m_debug, &flags, &color);
    const DdiCmdClear clear = { { sizeof(DdiCmdClear), DDI_CMD_CLEAR }, flags, color };
    ptr->QueueRecord(GR_QUEUE_DEVICE, clear);
}

bool GrDeviceFlush (HGrDevice device) {
    CIGrDevice * ptr = DeviceGet(device);
    ptr->OpenSubFrame();
    // Flushed here to get the driver's answer for the work so far; the flush inside CloseSubFrame
    // then sends only what was queued meanwhile.
    const bool accepted = ptr->FlushQueues();
    ptr->CloseSubFrame();
    return accepted;
}

void GrDeviceEndFrame (HGrDevice device) {
    DeviceGet(device)->EndFrame();
}

void GrDeviceSetFog (HGrDevice device, uint32_t color, float start, float end) {
    CIGrDevice * ptr = DeviceGet(device);
    // Only the top record changes, so a later pop brings back the earlier values.
    GrFogRecord & top = ptr->m_fogStack.Last();
    top.color    = color;
    top.fogStart = start;
    top.fogEnd   = end;
    ptr->QueueFog(top);
}

void GrDeviceSetHaze (HGrDevice device, float start, float end) {
    CIGrDevice * ptr = DeviceGet(device);
    GrFogRecord & top = ptr->m_fogStack.Last();
    top.hazeStart = start;
    top.hazeEnd   = end;
    ptr->QueueHaze(top);
}

void GrDevicePushFog (HGrDevice device) {
    CIGrDevice * ptr = DeviceGet(device);
    // The copy leaves the current fog as it is, so the driver needs no record.
    ptr->m_fogStack.Add(ptr->m_fogStack.Last());
}

void GrDevicePopFog (HGrDevice device) {
    CIGrDevice * ptr = DeviceGet(device);
    ASSERT(ptr->m_fogStack.Count() > 1);
    ptr->m_fogStack.Pop();
    const GrFogRecord & top = ptr->m_fogStack.Last();
    // The driver knows nothing of the stack, so both halves of the restored record are sent again.
    ptr->QueueFog(top);
    ptr->QueueHaze(top);
}

void GrDeviceSetViewport (HGrDevice device, float x0, float y0, float x1, float y1) {
    CIGrDevice * ptr = DeviceGet(device);
    const struct { float x0, y0, x1, y1; } viewport = { x0, y0, x1, y1 };
    // The corners are fractions of the target, from 0 to 1; an empty viewport is allowed.
    ASSERT(viewport.x0 >= 0);
    ASSERT(viewport.y0 >= 0);
    ASSERT(viewport.x0 <= viewport.x1);
    ASSERT(viewport.y0 <= viewport.y1);
    ASSERT(viewport.x1 <= 1);
    ASSERT(viewport.y1 <= 1);
    const DdiCmdViewport record = { { sizeof(DdiCmdViewport), DDI_CMD_VIEWPORT }, x0, y0, x1, y1, ptr->m_inFrame };
    ptr->QueueRecord(GR_QUEUE_DEVICE, record);
    if (!ptr->InFrame())
        ptr->m_pending |= GR_PENDING_VIEWPORT;
}

void GrDeviceSetClipPlanes (HGrDevice device, uint32_t count, const MathPlane planes[]) {
    CIGrDevice * ptr = DeviceGet(device);
    ASSERT(!count || planes);
    // Keeps the 32-bit record size below from wrapping around.
    ASSERT(count <= (0xFFFFFFFF - sizeof(DdiCmdClipPlanes)) / sizeof(MathPlane));
    static_assert(sizeof(MathPlane) == 16, "a plane is four floats");
    // The planes follow the header in the same record: two planes add 32 bytes. The size varies,
    // so QueueRecord cannot be used.
    const uint32_t bytes = sizeof(DdiCmdClipPlanes) + count * (uint32_t)sizeof(MathPlane);
    uint8_t * record = (uint8_t *)ptr->QueueAlloc(GR_QUEUE_DEVICE, bytes);
    const DdiCmdClipPlanes header = { { bytes, DDI_CMD_CLIP_PLANES }, ptr->m_inFrame, count };
    memcpy(record, &header, sizeof(header));
    if (count)
        memcpy(record + sizeof(header), planes, count * sizeof(MathPlane));
    if (!ptr->InFrame())
        ptr->m_pending |= GR_PENDING_CLIP_PLANES;
}

void GrDeviceSetRenderTarget (HGrDevice device, HGrTexture texture, bool useDepthBuffer) {
    CIGrDevice * ptr = DeviceGet(device);
    // Drawing to the back buffer, which a null texture selects, always comes with the depth
    // buffer.
    ASSERT(texture || useDepthBuffer);
    if (texture)
        ASSERT(!ptr->InSubFrame());
    GrIdObject * data = texture ? IGrTextureGetData(texture) : nullptr;
    // Whatever was queued for the old target is sent before HoldTexture gives up the reference to
    // it.
    ptr->ApplyPending();
    ptr->FlushQueues();
    ptr->HoldTexture(&ptr->m_renderTarget, data);
    const DdiCmdRenderTarget record = { { sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET },
        data ? data->GetId() : DDI_INVALID_ID, useDepthBuffer ? 1u : 0u };
    ptr->QueueRecord(GR_QUEUE_DEVICE, record);
    ptr->OpenSubFrame();
    // With a texture the sub-frame stays open for drawing into it; going back to the back buffer
    // ends it at once, which also sends the record.
    if (!texture)
        ptr->CloseSubFrame();
}

bool GrDeviceCopyBackBuffer (HGrDevice device, HGrTexture texture) {
    CIGrDevice * ptr = DeviceGet(device);
    ASSERT(!ptr->InSubFrame());
    ASSERT(texture);
    const DdiCmdCopyBackBuffer record = { { sizeof(DdiCmdCopyBackBuffer), DDI_CMD_COPY_BACK_BUFFER },
        IGrTextureGetData(texture)->GetId() };
    ptr->QueueRecord(GR_QUEUE_DEVICE, record);
    // Flushed at once because the record holds only the texture's id and no reference to the
    // texture.
    return ptr->FlushQueues();
}

bool GrDeviceValidateMaterial (HGrDevice device, GrMaterialHandle * material) {
    CIGrDevice * ptr = DeviceGet(device);
    ASSERT(!ptr->InSubFrame());
    CIGrMaterial * mat = IGrMaterialFromHandle(material);
    ASSERT(mat);
    // Such a material is turned down without asking the driver.
    if (!IGrMaterialIsValid(mat) || !IGrMaterialIsReady(mat))
        return false;
    const DdiCmdPrepareShader record = { { sizeof(DdiCmdPrepareShader), DDI_CMD_PREPARE_SHADER },
        mat->m_shader->GetId() };
    ptr->QueueRecord(GR_QUEUE_DEVICE, record);
    return ptr->FlushQueues();
}

void GrDeviceCaptureScreen (HGrDevice device, EGrFormat format, Coord2u dims, void * bits) {
    CIGrDevice * ptr = DeviceGet(device);
    const uint32_t flags = ImgFmtClassify(format);
    // The destination pitch is worked out from bits per pixel, which does not fit block-compressed
    // formats.
    ASSERT(!(flags & IMG_FMT_COMPRESSED));
    ASSERT(bits);
    // Drawing queued so far has to reach the driver before the capture does.
    if (ptr->InSubFrame())
        ptr->CloseSubFrame();
    const DdiCmdCapture record = { { sizeof(DdiCmdCapture), DDI_CMD_CAPTURE }, GrDeviceCaptureConvert,
        (uint32_t)format, dims.x, dims.y, bits };
    ptr->QueueRecord(GR_QUEUE_DEVICE, record);
    // bits belongs to the caller, so the record that points to it must not stay queued after the
    // return.
    ptr->FlushQueues();
}

void GrDeviceSetCursor (HGrDevice device, HGrTexture texture, int32_t hotX, int32_t hotY) {
    CIGrDevice * ptr = DeviceGet(device);
    if (texture)
        ASSERT(!ptr->InSubFrame());
    ptr->ApplyPending();
    // Records that may name the old cursor texture go out before its reference is dropped. The new
    // cursor record is only queued and waits for the next flush.
    ptr->FlushQueues();
    GrIdObject * data = nullptr;
    if (texture) {
        IGrTexturePrepare(texture);
        data = IGrTextureGetData(texture);
    }
    ptr->HoldTexture(&ptr->m_cursor, data);
    const DdiCmdCursor record = { { sizeof(DdiCmdCursor), DDI_CMD_CURSOR }, data ? data->GetId() : DDI_INVALID_ID,
        hotX, hotY };
    ptr->QueueRecord(GR_QUEUE_DEVICE, record);
}

void GrDeviceSetTitle (HGrDevice device, const wchar_t title[]) {
    CIGrDevice * ptr = DeviceGet(device);
    ASSERT(title);
    char probe;
    // A first call with room for 0 characters gives the length without the terminator: "Abc" needs
    // 3 + 1 bytes.
    const unsigned chars = OsWideToAnsi(&probe, title, 0);
    char * narrow = (char *)MEMALLOC(chars + 1, 0);
    OsWideToAnsi(narrow, title, chars + 1);
    MemFree(ptr->m_title);
    ptr->m_title = narrow;
    // The driver fetches the text itself through DdiDeviceGetTitle, so a pending bit is enough.
    ptr->m_pending |= GR_PENDING_TITLE;
}

HWND__ * GrDeviceGetWindow (HGrDevice device) {
    CIGrDevice * ptr = DeviceGet(device);
    ASSERT(!ptr->InSubFrame());
    ptr->ApplyPending();
    HWND__ * window = nullptr;
    // The driver writes through a pointer to the local variable, so the flush must come before the
    // return. If it writes nothing, the result is null.
    const DdiCmdGetWindow record = { { sizeof(DdiCmdGetWindow), DDI_CMD_GET_WINDOW }, &window };
    ptr->QueueRecord(GR_QUEUE_DEVICE, record);
    ptr->FlushQueues();
    return window;
}

bool GrDeviceImeCommand (HGrDevice device, uint32_t command, uint32_t param1, uint32_t param2) {
    CIGrDevice * ptr = DeviceGet(device);
    ASSERT(!ptr->InSubFrame());
    const DdiCmdIme record = { { sizeof(DdiCmdIme), DDI_CMD_IME }, command, param1, param2 };
    ptr->QueueRecord(GR_QUEUE_DEVICE, record);
    return ptr->FlushQueues();
}

void GrDeviceDisableCaps (HGrDevice device, uint32_t caps) {
    CIGrDevice * ptr = DeviceGet(device);
    const DdiCmdDisableCaps record = { { sizeof(DdiCmdDisableCaps), DDI_CMD_DISABLE_CAPS }, caps };
    ptr->QueueRecord(GR_QUEUE_DEVICE, record);
    ptr->FlushQueues();
}

uint32_t GrDeviceReset (HGrDevice device) {
    CIGrDevice * ptr = DeviceGet(device);
    // Queued records are sent first so that they do not end up behind the reset.
    ptr->FlushQueues();
    const DdiCommand reset = { sizeof(DdiCommand), DDI_CMD_RESET };
    // Sent directly and not queued, because the caller wants the driver's own result code and
    // FlushQueues only gives a bool.
    const uint32_t result = SendToInterface(ptr->InterfaceId(), ptr->GetId(), sizeof(reset), &reset);
    // Counted whatever the result was.
    ++ptr->m_resetCount;
    return result;
}

uint32_t GrDeviceGetResetCount (HGrDevice device) {
    return DeviceGet(device)->m_resetCount;
}

void GrDevicePreloadTextures (HGrDevice device, uint32_t count, const HGrTexture textures[]) {
    CIGrDevice * ptr = DeviceGet(device);
    ASSERT(!count || textures);
    // Marks each texture as used by this device; the flush below then passes the marks on through
    // GrIdSendUsed.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = IGrTextureGetData(textures[i])->GetId();
        GrIdMarkUsed(ptr->GetId(), 1, &id, 1, 0.0f);
    }
    ptr->FlushQueues();
}

void GrDeviceSetDebugMode (HGrDevice device, uint32_t mode) {
    CIGrDevice * ptr = DeviceGet(device);
    ASSERT(mode < GR_DEBUGS);
    GrDebugRelease(ptr->m_debug);
    // The device must not point to the released object while GrDebugCreate runs.
    ptr->m_debug     = nullptr;
    ptr->m_debugMode = mode;
    ptr->m_debug     = GrDebugCreate(mode);
}

uint32_t GrDeviceGetDebugMode (HGrDevice device) {
    return DeviceGet(device)->m_debugMode;
}

void GrDeviceSetMaterialConstant (HGrDevice device, uint32_t id, const float value[4]) {
    CIGrDevice * ptr = DeviceGet(device);
    TArray<GrVec4> & constants = ptr->m_constants;
    if (id >= constants.Count()) {
        const unsigned old = constants.Count();
        ASSERT(id < DDI_INVALID_ID);
        constants.SetCount(id + 1);
        // Ids skipped by the growth read as zero. Going from 2 constants to id 5 makes 6 entries
        // and clears 4 of them, 64 bytes, before the last one is filled.
        memset(constants.Ptr() + old, 0, (id + 1 - old) * sizeof(GrVec4));
    }
    // No record is queued: the driver sees the value when it next reads the array through
    // DdiDeviceGetConstants.
    memcpy(constants[id].v, value, sizeof(GrVec4));
}
