// Graphics devices: the engine's side of one rendering window. Every request becomes
// a command record (engine/gr/ddi.h) in one of the device's three queues; the queues
// reach the driver when the device flushes (GrDeviceFlush, the end of a frame, and
// the operations that need an answer at once). The device keeps the display modes
// and their metrics with the changes not yet applied by the driver, a stack of fog
// states, the material constants, the frame state, the title and the frame-time graph.
//
// A null device handle stands for the default device: the first one created, or the
// one chosen with GrDeviceSetDefault. Misuse (no device, a bad mode or metric, a call
// not allowed while drawing) asserts.
//
// Threads: the one rendering thread only.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

struct GrDeviceHandle;
typedef GrDeviceHandle * HGrDevice;
struct GrTextureHandle;
typedef GrTextureHandle * HGrTexture;
struct GrMaterialHandle;
struct MathPlane;
struct HWND__;

// Display modes.
const uint32_t GR_MODE_FULLSCREEN = 0;
const uint32_t GR_MODE_HIDDEN     = 1;
const uint32_t GR_MODE_WINDOWED   = 2;
const uint32_t GR_MODES           = 3;   // also "no mode yet"

// Metrics, one set per mode. The driver reports 17 to 25; the device only stores the
// values it does not interpret and hands them to the driver.
const uint32_t GR_METRIC_COLOR_BITS        = 0;    // full-screen colour bits
const uint32_t GR_METRIC_DRIVER_MODE       = 1;    // driver's own mode setting
const uint32_t GR_METRIC_LOCKABLE_BUFFER   = 2;    // lockable back buffer
const uint32_t GR_METRIC_FRAME_RATE_LIMIT  = 3;    // frames per second, 0 none
const uint32_t GR_METRIC_GAMMA             = 4;    // 16.16 fixed point, 0 means 1.0
const uint32_t GR_METRIC_ANTIALIAS         = 5;    // multisample level, 0 none
const uint32_t GR_METRIC_WINDOW_X          = 6;
const uint32_t GR_METRIC_WINDOW_Y          = 7;
const uint32_t GR_METRIC_REFRESH_RATE      = 8;    // full screen, 0 default
const uint32_t GR_METRIC_MATERIAL_QUALITY  = 9;    // 3 unless set
const uint32_t GR_METRIC_WIDTH             = 10;   // back buffer
const uint32_t GR_METRIC_HEIGHT            = 11;
const uint32_t GR_METRIC_TEXTURE_FILTER    = 12;   // 1 selects the stronger filter
const uint32_t GR_METRIC_TEXTURE_QUALITY   = 13;
const uint32_t GR_METRIC_DRIVER_SHADING    = 14;
const uint32_t GR_METRIC_VSYNC             = 15;
const uint32_t GR_METRIC_BORDERLESS        = 16;   // windowed mode
const uint32_t GR_METRIC_DEVICE_ID         = 17;
const uint32_t GR_METRIC_VENDOR_ID         = 18;
const uint32_t GR_METRIC_CAPS              = 19;   // see GrDeviceDisableCaps
const uint32_t GR_METRIC_COMPAT_CLASS      = 20;
const uint32_t GR_METRIC_COMPAT_SUBCLASS   = 21;
const uint32_t GR_METRIC_MONITOR_REFRESH   = 22;
const uint32_t GR_METRIC_TEXTURE_MAX_CX    = 23;   // reported by the driver only
const uint32_t GR_METRIC_TEXTURE_MAX_CY    = 24;   // reported by the driver only
const uint32_t GR_METRIC_VIDEO_MEMORY      = 25;   // bytes
const uint32_t GR_METRICS                  = 26;

// Settings changed but not yet applied by the driver (the argument of command 17).
const uint32_t GR_PENDING_CLIP_PLANES = 0x2;       // set outside a frame
const uint32_t GR_PENDING_FOG         = 0x40;      // fog or haze set outside a frame
const uint32_t GR_PENDING_TITLE       = 0x10000;
const uint32_t GR_PENDING_VIEWPORT    = 0x40000;   // set outside a frame
const uint32_t GR_PENDING_ALL         = 0xFFF7FFFF;

const uint32_t GR_CLEAR_COLOR   = 1;
const uint32_t GR_CLEAR_DEPTH   = 2;
const uint32_t GR_CLEAR_STENCIL = 4;

const uint32_t GR_DEBUGS = 6;                      // debug drawing modes

//===========================================================================
// Creation, choice and destruction
//===========================================================================
// Interface 0 chooses the default interface. With copyFrom the new device takes its
// metrics, current mode and title. Null when the driver refuses the device. Only in
// an interactive property context.
HGrDevice GrDeviceCreate (uint32_t interfaceId, uint32_t adapter, HGrDevice copyFrom);
void      GrDeviceDestroy (HGrDevice device);      // closes the handle
bool      GrDeviceExists ();                       // whether a default device exists
void      GrDeviceSetDefault (HGrDevice device);
uint32_t  GrDeviceGetInterface (HGrDevice device);

// Queries sent to an interface directly (no device needed); true when it answered 0.
// Outputs that are given are cleared first.
bool GrDeviceGetAdapterInfo (uint32_t interfaceId, uint32_t adapter, uint32_t nameChars, wchar_t name[],
    uint32_t * flags, uint32_t * videoMemory);
bool GrDeviceEnumMode (uint32_t interfaceId, uint32_t adapter, uint32_t mode, uint32_t * width,
    uint32_t * height, uint32_t * colorBits, uint32_t * refreshRate);

//===========================================================================
// Modes and metrics (outside a frame, reads apply pending changes first)
//===========================================================================
uint32_t GrDeviceGetMode (HGrDevice device);               // GR_MODES when none
uint32_t GrDeviceGetMetric (HGrDevice device, uint32_t metric);   // of the current mode, 0 unless set
uint32_t GrDeviceGetModeMetric (HGrDevice device, uint32_t mode, uint32_t metric);
void     GrDeviceSetMode (HGrDevice device, uint32_t mode);
void     GrDeviceSetModeMetric (HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value);
// Applies pending changes now; false (changes kept) when the driver refused them.
bool     GrDeviceValidate (HGrDevice device);

//===========================================================================
// Frames and drawing state
//===========================================================================
void GrDeviceClear (HGrDevice device, uint32_t flags, uint32_t color);
bool GrDeviceFlush (HGrDevice device);             // true when the driver accepted the queues
void GrDeviceEndFrame (HGrDevice device);          // presents, flushes, runs the modules' frame steps
// Fog is on when end is not 0 and end >= start; haze when end > start.
void GrDeviceSetFog (HGrDevice device, uint32_t color, float start, float end);
void GrDeviceSetHaze (HGrDevice device, float start, float end);
void GrDevicePushFog (HGrDevice device);
void GrDevicePopFog (HGrDevice device);            // the bottom record stays
void GrDeviceSetViewport (HGrDevice device, float x0, float y0, float x1, float y1);  // 0..1, y up
void GrDeviceSetClipPlanes (HGrDevice device, uint32_t count, const MathPlane planes[]);
// A texture (not while drawing) or null for the back buffer, which needs the depth buffer.
void GrDeviceSetRenderTarget (HGrDevice device, HGrTexture texture, bool useDepthBuffer);
bool GrDeviceCopyBackBuffer (HGrDevice device, HGrTexture texture);
// Reads the back buffer into bits: dims.x x dims.y pixels of an uncompressed format.
void GrDeviceCaptureScreen (HGrDevice device, EGrFormat format, Coord2u dims, void * bits);
// A 32 x 32 cursor texture, or null to hide the cursor.
void GrDeviceSetCursor (HGrDevice device, HGrTexture texture, int32_t hotX, int32_t hotY);
void GrDeviceSetTitle (HGrDevice device, const wchar_t title[]);
HWND__ * GrDeviceGetWindow (HGrDevice device);     // null when the driver did not answer
bool GrDeviceImeCommand (HGrDevice device, uint32_t command, uint32_t param1, uint32_t param2);
void GrDeviceDisableCaps (HGrDevice device, uint32_t caps);   // bits within 0xC08000
uint32_t GrDeviceReset (HGrDevice device);         // the driver's result
uint32_t GrDeviceGetResetCount (HGrDevice device); // changes at every reset: rebuild render targets
void GrDevicePreloadTextures (HGrDevice device, uint32_t count, const HGrTexture textures[]);
// Whether the driver can draw the material: it prepares the material's programs now
// (not inside a sub-frame). False for a material that is not valid or not ready yet.
bool GrDeviceValidateMaterial (HGrDevice device, GrMaterialHandle * material);
void GrDeviceSetDebugMode (HGrDevice device, uint32_t mode);  // below GR_DEBUGS
uint32_t GrDeviceGetDebugMode (HGrDevice device);
// Material constant ids come from GrMatConstGetId.
void GrDeviceSetMaterialConstant (HGrDevice device, uint32_t id, const float value[4]);
