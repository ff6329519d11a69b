// The driver interface: the one contract between the graphics core and its drivers.
//
// The core never calls a graphics API. It appends command records to a device's three
// byte queues and hands each non-empty queue to the driver's entry as one buffer, in
// the order 0 (destructions), 1 (resource announcements), 2 (everything else). The
// driver reads object data back through the 44 call-backs handed over with the create
// command. Objects cross as (DDI type, DDI id), never as pointers.
//
// Records are little-endian words with no padding inside or between them. Address
// fields are pointer-sized: in the 32-bit product every field is one word and the
// record sizes below hold exactly; a 64-bit build widens only the address fields.
// The layouts below are packed, so read and write records with memcpy
// (DdiRecordRead), never through a cast.
//
// Threads: every call in both directions runs on the one rendering thread.
#pragma once
#include <cstdint>
#include <cstring>

struct Coord2u;
struct Rect2u;
struct GrMatrix;
struct HWND__;

//===========================================================================
// Interfaces, objects, results
//===========================================================================
// Interface ids: 0 lets the core choose (IGrDeviceChooseInterface).
const uint32_t DDI_INTERFACE_DEFAULT = 0;
const uint32_t DDI_INTERFACE_DX9     = 1;
const uint32_t DDI_INTERFACE_NULL    = 2;
const uint32_t DDI_INTERFACES        = 3;

// Ids start at 1; DDI_INVALID_ID names no object.
const uint32_t DDI_INVALID_ID = 0xFFFFFFFF;

enum EDdiType : uint32_t {
    DDI_TYPE_TEXTURE_SET,       // the textures of a material
    DDI_TYPE_DEVICE,            // its id is the device index of every driver call
    DDI_TYPE_DYNASET,           // dynamic geometry
    DDI_TYPE_FRUSTUM,           // view and projection of drawn models
    DDI_TYPE_GEOSET,
    DDI_TYPE_MODEL,
    DDI_TYPE_PERF_GRAPH,
    DDI_TYPE_SHADER,            // shader of a material
    DDI_TYPE_PIXEL_PROGRAM,
    DDI_TYPE_VERTEX_PROGRAM,
    DDI_TYPE_TEXTURE,           // 2-D or cube (DdiTextureGetType)
    DDI_IDS                     // also "no type"
};

// Result of a record; a buffer answers with its last record's result. The entry
// reads DEVICE_LOST and TARGET_LOST as OK: the driver restores itself and reports the
// reset through DdiDeviceNotifyReset.
const uint32_t DDI_RESULT_OK              = 0;
const uint32_t DDI_RESULT_APPLY_FAILED    = 1;   // command 17: the window exists, the changes failed
const uint32_t DDI_RESULT_DEVICE_LOST     = 2;
const uint32_t DDI_RESULT_TARGET_LOST     = 3;
const uint32_t DDI_RESULT_NO_DEVICE       = 4;   // or adapter index out of range
const uint32_t DDI_RESULT_NO_API          = 5;   // the graphics API is not available
const uint32_t DDI_RESULT_NO_MODE         = 6;   // command 27: no mode at that index
const uint32_t DDI_RESULT_NOT_SUPPORTED   = 7;
const uint32_t DDI_RESULT_OUT_OF_VIDMEM   = 8;
const uint32_t DDI_RESULT_UNKNOWN_COMMAND = 9;

// Adapter flags of command 26.
const uint32_t DDI_ADAPTER_NOT_DEFAULT = 0x40000;   // never chosen as the default interface

//===========================================================================
// Commands
//===========================================================================
enum EDdiCommand : uint32_t {
    DDI_CMD_CLEAR,              // 0
    DDI_CMD_CLIP_PLANES,
    DDI_CMD_DESTROY_WINDOW,     // not issued
    DDI_CMD_COPY_BACK_BUFFER,
    DDI_CMD_CURSOR,
    DDI_CMD_DESTROY_DEVICE,     // 5: last record of its buffer and of its device
    DDI_CMD_DISABLE_CAPS,
    DDI_CMD_GET_DESCRIPTION,    // not issued
    DDI_CMD_GET_WINDOW,
    DDI_CMD_FOG,
    DDI_CMD_HAZE,               // 10
    DDI_CMD_IME,
    DDI_CMD_CREATE_DEVICE,      // 12: last record of its buffer, first of its device
    DDI_CMD_RESET,              // sent directly
    DDI_CMD_PERF_DISPLAY,
    DDI_CMD_PRESENT,            // 15
    DDI_CMD_CAPTURE,
    DDI_CMD_APPLY,
    DDI_CMD_RENDER_TARGET,
    DDI_CMD_RESERVED_19,        // answered 9
    DDI_CMD_VIEWPORT,           // 20
    DDI_CMD_DRAW_BATCH,
    DDI_CMD_TEXTURE_SET,        // 22-25 only inside a batch
    DDI_CMD_DRAW_DYNASET,
    DDI_CMD_DRAW_GEOSET,
    DDI_CMD_SHADER,             // 25
    DDI_CMD_ADAPTER_INFO,       // sent directly, device index 0
    DDI_CMD_ENUM_MODE,          // sent directly, device index 0
    DDI_CMD_DESTROY,            // queue 0 of every device that holds the object
    DDI_CMD_LIGHT,
    DDI_CMD_PERF_GRAPH_SAMPLE,  // 30
    DDI_CMD_RESERVED_31,        // answered 9
    DDI_CMD_PREPARE_SHADER,
    DDI_CMD_USED_TEXTURES,      // queue 1
    DDI_CMD_TEXTURE_CHANGED,    // queue 1
    DDI_COMMANDS
};

struct DdiCallbacks;

// Called by the driver while it executes command 16, once: the caller's data, value
// and two words as recorded, then the back buffer's rows (null when it has none),
// their pixel format (EGrFormat), dimensions and pitch in bytes (0 without rows).
typedef void (* DdiCaptureProc) (void * callerData, uint32_t callerValue, const uint32_t callerWords[2],
    const void * pixels, uint32_t pixelFormat, const Coord2u * pixelDims, uint32_t pitch);

#pragma pack(push, 1)

// The two words every record starts with. `bytes` covers the whole record; for a
// draw batch it covers the header only (the batch length is in the header).
struct DdiCommand {
    uint32_t bytes;
    uint32_t command;
};

struct DdiCmdClear {                // 0
    DdiCommand hdr;
    uint32_t   flags;               // 1 colour, 2 depth, 4 stencil
    uint32_t   color;               // ARGB
};
struct DdiCmdClipPlanes {           // 1: followed by count planes of 4 floats (a, b, c, d)
    DdiCommand hdr;
    uint32_t   appliesNow;          // 1 when the device had a frame open
    uint32_t   count;
};
struct DdiCmdCopyBackBuffer {       // 3
    DdiCommand hdr;
    uint32_t   textureId;           // a render target of the back buffer's size
};
struct DdiCmdCursor {               // 4
    DdiCommand hdr;
    uint32_t   textureId;           // DDI_INVALID_ID hides the cursor
    int32_t    hotX;
    int32_t    hotY;
};
struct DdiCmdDisableCaps {          // 6
    DdiCommand hdr;
    uint32_t   caps;                // within 0xC08000
};
struct DdiCmdGetDescription {       // 7
    DdiCommand hdr;
    uint32_t * result;              // 1 when capability 0x400000 is off
    uint32_t   chars;
    wchar_t *  buffer;
};
struct DdiCmdGetWindow {            // 8
    DdiCommand hdr;
    HWND__ **  window;              // receives the window handle
};
struct DdiCmdFog {                  // 9: on when end is not 0 and end >= start
    DdiCommand hdr;
    uint32_t   color;
    float      start;
    float      end;
    uint32_t   appliesNow;
};
struct DdiCmdHaze {                 // 10: on when end > start
    DdiCommand hdr;
    float      start;
    float      end;
    uint32_t   appliesNow;
};
struct DdiCmdIme {                  // 11
    DdiCommand hdr;
    uint32_t   command;             // 0..6, passed through
    uint32_t   param1;
    uint32_t   param2;
};
struct DdiCmdCreateDevice {         // 12
    DdiCommand hdr;
    uint32_t   adapter;             // as numbered by command 26
    const DdiCallbacks * callbacks; // copied by the driver
};
struct DdiCmdPerfDisplay {          // 14
    DdiCommand hdr;
    uint32_t   on;
};
struct DdiCmdPresent {              // 15
    DdiCommand hdr;
    uint32_t   resetSincePresent;   // 1: end the scene but do not present
};
struct DdiCmdCapture {              // 16
    DdiCommand     hdr;
    DdiCaptureProc callback;
    uint32_t       format;          // caller value: EGrFormat of the destination
    uint32_t       width;           // caller words
    uint32_t       height;
    void *         bits;            // caller data: width x height pixels, no row padding
};
struct DdiCmdApply {                // 17
    DdiCommand hdr;
    uint32_t   pending;             // pending-change bits of the device
};
struct DdiCmdRenderTarget {         // 18
    DdiCommand hdr;
    uint32_t   textureId;           // DDI_INVALID_ID: the back buffer
    uint32_t   useDepth;
};
struct DdiCmdViewport {             // 20: 0..1 of the target, y up
    DdiCommand hdr;
    float      x0;
    float      y0;
    float      x1;
    float      y1;
    uint32_t   appliesNow;
};
struct DdiCmdDrawBatch {            // 21: followed by records 22-25 up to totalBytes
    DdiCommand hdr;
    uint32_t   ambient;             // ARGB
    uint32_t   totalBytes;          // this header and every record of the batch
};
struct DdiCmdTextureSet {           // 22
    DdiCommand hdr;
    uint32_t   textureSetId;
    float      depth;               // nearest depth of that texture set
};
struct DdiConstOverride {           // a submodel's material constant, sorted by id
    uint32_t id;
    float    value[4];
};
struct DdiCmdDraw {                 // 23 dynaset, 24 geoset
    DdiCommand hdr;
    uint32_t   modelId;
    uint32_t   submodel;
    uint32_t   geometryId;          // dynaset or geoset
    uint32_t   frustumId;
    uint32_t   materialFlags;
    uint32_t   color;               // ARGB
    uint32_t   drawGroup;
    uint32_t   lightMask;           // driver light slots of the draw
    const DdiConstOverride * overrides;
    uint32_t   overrideCount;
};
struct DdiCmdShader {               // 25
    DdiCommand hdr;
    uint32_t   shaderId;
    uint32_t   shaderFlags;
};
struct DdiCmdAdapterInfo {          // 26: each address may be null
    DdiCommand hdr;
    uint32_t   adapter;
    uint32_t   nameChars;
    wchar_t *  name;
    uint32_t * flags;
    uint32_t * videoMemory;
};
struct DdiCmdEnumMode {             // 27
    DdiCommand hdr;
    uint32_t   adapter;
    uint32_t   mode;
    uint32_t * width;
    uint32_t * height;
    uint32_t * colorBits;
    uint32_t * refreshRate;
};
struct DdiCmdDestroy {              // 28
    DdiCommand hdr;
    uint32_t   type;
    uint32_t   id;
};
struct DdiCmdLight {                // 29
    DdiCommand hdr;
    uint32_t   slot;                // below 32
    uint32_t   type;                // 0 directional, 1 omni
    float      diffuse[3];
    float      ambient[3];
    float      position[3];         // or direction
    float      nearDistance;
    float      farDistance;
};
struct DdiCmdPerfGraphSample {      // 30
    DdiCommand    hdr;
    uint32_t      graphId;
    const float * samples;          // one per series, read when the queue is flushed
};
struct DdiCmdPrepareShader {        // 32
    DdiCommand hdr;
    uint32_t   shaderId;
};
struct DdiCmdUsedTextures {         // 33: followed by count words, bit k of word w = id 32w + k
    DdiCommand hdr;
    uint32_t   count;
};
struct DdiCmdTextureChanged {       // 34: the changed rectangle of level 0
    DdiCommand hdr;
    uint32_t   textureId;
    uint32_t   x0;
    uint32_t   y0;
    uint32_t   x1;
    uint32_t   y1;
};

#pragma pack(pop)

// Each address field adds this much to a record on a 64-bit build.
const unsigned DDI_ADDRESS_EXTRA = sizeof(void *) - 4;

static_assert(sizeof(DdiCommand) == 8, "record header");
static_assert(sizeof(DdiCmdClear) == 16, "command 0");
static_assert(sizeof(DdiCmdClipPlanes) == 16, "command 1");
static_assert(sizeof(DdiCmdCopyBackBuffer) == 12, "command 3");
static_assert(sizeof(DdiCmdCursor) == 20, "command 4");
static_assert(sizeof(DdiCmdDisableCaps) == 12, "command 6");
static_assert(sizeof(DdiCmdGetDescription) == 20 + 2 * DDI_ADDRESS_EXTRA, "command 7");
static_assert(sizeof(DdiCmdGetWindow) == 12 + DDI_ADDRESS_EXTRA, "command 8");
static_assert(sizeof(DdiCmdFog) == 24, "command 9");
static_assert(sizeof(DdiCmdHaze) == 20, "command 10");
static_assert(sizeof(DdiCmdIme) == 20, "command 11");
static_assert(sizeof(DdiCmdCreateDevice) == 16 + DDI_ADDRESS_EXTRA, "command 12");
static_assert(sizeof(DdiCmdPerfDisplay) == 12, "command 14");
static_assert(sizeof(DdiCmdPresent) == 12, "command 15");
static_assert(sizeof(DdiCmdCapture) == 28 + 2 * DDI_ADDRESS_EXTRA, "command 16");
static_assert(sizeof(DdiCmdApply) == 12, "command 17");
static_assert(sizeof(DdiCmdRenderTarget) == 16, "command 18");
static_assert(sizeof(DdiCmdViewport) == 28, "command 20");
static_assert(sizeof(DdiCmdDrawBatch) == 16, "command 21");
static_assert(sizeof(DdiCmdTextureSet) == 16, "command 22");
static_assert(sizeof(DdiConstOverride) == 20, "draw override");
static_assert(sizeof(DdiCmdDraw) == 48 + DDI_ADDRESS_EXTRA, "commands 23 and 24");
static_assert(sizeof(DdiCmdShader) == 16, "command 25");
static_assert(sizeof(DdiCmdAdapterInfo) == 28 + 3 * DDI_ADDRESS_EXTRA, "command 26");
static_assert(sizeof(DdiCmdEnumMode) == 32 + 4 * DDI_ADDRESS_EXTRA, "command 27");
static_assert(sizeof(DdiCmdDestroy) == 16, "command 28");
static_assert(sizeof(DdiCmdLight) == 60, "command 29");
static_assert(sizeof(DdiCmdPerfGraphSample) == 16 + DDI_ADDRESS_EXTRA, "command 30");
static_assert(sizeof(DdiCmdPrepareShader) == 12, "command 32");
static_assert(sizeof(DdiCmdUsedTextures) == 12, "command 33");
static_assert(sizeof(DdiCmdTextureChanged) == 28, "command 34");

// A record's fields, copied out of (or into) a buffer that need not be aligned.
template <class T>
inline void DdiRecordRead (T * out, const void * record) { memcpy(out, record, sizeof(T)); }

//===========================================================================
// The driver's entry and the core's call-backs
//===========================================================================
// Executes `bytes` bytes of records for the device with that DDI id; returns the last
// record's result (0 for an empty buffer). Records never straddle two calls.
typedef uint32_t (* DdiEntryProc) (uint32_t deviceId, uint32_t bytes, const void * records);

const uint32_t DDI_TEXTURE_2D   = 0;
const uint32_t DDI_TEXTURE_CUBE = 2;

// A texture stage record of a shader pass, as the core's stage compiler completes it;
// the last record of a pass is its frame-buffer stage.
struct DdiStage {
    uint32_t argFlags;          // where the colour and alpha arguments come from
    uint32_t colorOp;           // in the frame-buffer stage: the frame-buffer operation
    uint32_t alphaOp;
    uint32_t texFlags;
    int32_t  layer;             // material layer of the stage's texture, -1: none
    int32_t  texArray;          // texture-coordinate set, or -1, -2, -3: generated
    int32_t  transform;         // texture transform, -1: none
    int32_t  reserved[2];       // -1 in the frame-buffer stage
};
const unsigned DDI_STAGES_MAX               = 7;          // records of one pass
const uint32_t DDI_TEXFLAG_PROCEDURAL_3D    = 0x1000000;

// A 4 x 4 matrix in the driver's form: row vectors, so a GrMatrix arrives transposed.
struct DdiMatrix4 {
    float m[4][4];
};

// What a performance graph shows (DdiPerfGraphGetInfo): strings and arrays belong to
// the graph and stay valid while its id is live.
struct DdiPerfGraphInfo {
    const wchar_t *         title;
    uint32_t                seriesCount;     // 0 for a graph that no longer exists
    const wchar_t * const * seriesNames;
    const uint32_t *        seriesColors;    // ARGB
    float                   minValue;
    float                   maxValue;
    uint32_t                toggleCount;
    const wchar_t * const * toggleNames;
    uint32_t                toggleBits;
};

// The 44 call-backs, copied by the driver from command 12. A call-back that takes an
// id of one DDI type asserts that the id is live and of that type.
struct DdiCallbacks {
    void (* DdiTextureSetGetTextures) (uint32_t textureSetId, uint32_t * count, const uint32_t ** textureIds);
    void (* DdiTrace) (const char text[]);                                  // ignores its text
    void (* DdiDeviceGetConstants) (uint32_t deviceId, uint32_t * count, const float ** values);  // 4 floats each
    uint32_t (* DdiDeviceGetMetric) (uint32_t deviceId, uint32_t metric, uint32_t * value);
    uint32_t (* DdiDeviceGetMode) (uint32_t deviceId, uint32_t * mode);
    HWND__ * (* DdiDeviceGetParentWindow) (uint32_t deviceId);
    const char * (* DdiDeviceGetTitle) (uint32_t deviceId);
    void (* DdiDeviceSetMetric) (uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value, uint32_t mark);
    void (* DdiDeviceSetMode) (uint32_t deviceId, uint32_t mode, uint32_t markAll);
    void (* DdiDeviceNotifyReset) (uint32_t deviceId);
    uint32_t (* DdiDynasetGetFormat) (uint32_t dynasetId);                  // 10
    uint32_t (* DdiDynasetGetIndexCount) (uint32_t dynasetId);
    uint32_t (* DdiDynasetGetVertexCount) (uint32_t dynasetId);
    void (* DdiDynasetFill) (uint32_t vertexCount, void * vertices, uint32_t format, uint32_t indexCount,
        uint16_t * indices, uint32_t dynasetId, uint32_t frustumId, const GrMatrix * transforms,
        uint32_t * changed, uint32_t materialFlags);
    void (* DdiFvfPlaneDistances) (float * distances, const void * vertices, uint32_t format, uint32_t count,
        const float * planes);
    void (* DdiFvfConvert) (void * dest, uint32_t destFormat, const void * source, uint32_t sourceFormat,
        uint32_t count, const GrMatrix * transforms);
    void (* DdiGeosetGetIndices) (uint32_t geosetId, uint32_t * indexCount, const uint16_t ** indices,
        uint32_t * drawVertexCount);
    void (* DdiGeosetGetVertices) (uint32_t geosetId, uint32_t * vertexCount, const void ** vertices,
        uint32_t * format);
    void (* DdiIdSetHeld) (uint32_t deviceId, uint32_t type, uint32_t id);
    uint32_t (* DdiModelGetDebugId) (uint32_t modelId);
    void (* DdiPerfAddCounter) (uint32_t counter, uint32_t delta);         // 20
    void (* DdiPerfGraphGetInfo) (uint32_t graphId, DdiPerfGraphInfo * info);
    void (* DdiPerfGraphSetToggles) (uint32_t graphId, uint32_t bits);
    uint32_t (* DdiShaderGetStage) (uint32_t shaderId, uint32_t pass, uint32_t * stageCounts, DdiStage * stages,
        uint32_t * shaderFlags, uint32_t * lastPass);
    uint32_t (* DdiMatConstGetId) (const char name[], uint32_t registers);
    const char * (* DdiMatConstGetName) (uint32_t id);
    const void * (* DdiShaderGetBinary) (uint32_t shaderId, uint32_t chunkTag, uint32_t * shaderFlags,
        uint32_t * transformCount, const uint32_t ** transformIndexes);
    void (* DdiProgram8GetInfo) (uint32_t programId, uint32_t * bytes, const void ** code,
        uint32_t * constantCount, const char * const ** constantNames);
    void (* DdiProgram9GetInfo) (uint32_t programId, uint32_t * bytes, const void ** code,
        uint32_t * constantCount, const char * const ** constantNames);
    uint32_t (* DdiShaderIsBinary) (uint32_t shaderId);
    void (* DdiTextureReleaseBits) (uint32_t textureId);                    // 30
    void (* DdiTextureBlt) (uint32_t textureId, void * destBits, uint32_t destFormat, uint32_t destPitch,
        uint32_t level);
    void (* DdiTextureBltRect) (uint32_t textureId, void * const destBits[], uint32_t destFormat,
        const Coord2u * destPos, const Coord2u * destDims, const uint32_t destPitches[],
        const Rect2u * sourceRect, uint32_t levels);
    void (* DdiTextureCubeBlt) (uint32_t textureId, uint32_t face, void * destBits, uint32_t destFormat,
        uint32_t destPitch, uint32_t level);
    void (* DdiTextureGetDesc) (uint32_t textureId, Coord2u * dims, uint32_t * levels, uint32_t * flags);
    uint32_t (* DdiTextureGetFormat) (uint32_t textureId, uint32_t index, uint32_t * format,
        uint32_t * bitsPerPixel);
    uint32_t (* DdiTextureGetType) (uint32_t textureId);                   // DDI_TEXTURE_2D or _CUBE
    uint32_t (* DdiTextureExists) (uint32_t textureId);
    void (* DdiFrustumGetTransforms) (uint32_t frustumId, DdiMatrix4 * view, DdiMatrix4 * projection,
        float eye[3]);
    void (* DdiModelGetDepthPlanes) (uint32_t frustumId, uint32_t modelId, uint32_t submodel,
        const float ** planes);
    void (* DdiModelGetWorldTransforms) (uint32_t modelId, uint32_t submodel, const GrMatrix ** transforms);  // 40
    void (* DdiModelGetWorldMatrices) (uint32_t modelId, uint32_t submodel, uint32_t * count,
        const DdiMatrix4 ** matrices);
    void (* DdiModelGetBumpMatrices) (uint32_t modelId, uint32_t count, const int32_t indexes[],
        const float ** matrices);                                           // 4 floats per stage
    void (* DdiModelGetTextureMatrices) (uint32_t modelId, uint32_t count, const int32_t indexes[],
        const int32_t threeD[], const DdiMatrix4 ** matrices);
};

const unsigned DDI_CALLBACKS = 44;
static_assert(sizeof(DdiCallbacks) == DDI_CALLBACKS * sizeof(void *), "one address per call-back");
static_assert(sizeof(void *) != 4 || sizeof(DdiCallbacks) == 176, "44 four-byte addresses in the product");
