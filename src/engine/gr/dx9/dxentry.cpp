// The Direct3D 9 driver's entry: the thread binding, the context table, the command
// table with the checks each command needs before it runs, and device creation and
// destruction around the contexts.
#include <windows.h>
#include <atomic>
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxlocal.h"
#include "base/os/win32/osfpu.h"
#include "base/rtl/array.h"

namespace {

// Checks of the command table, in this order, before a command runs.
const uint32_t NEEDS_CONTEXT = 0x1;     // a device exists at the index
const uint32_t NEEDS_DEVICE  = 0x2;     // the Direct3D device exists
const uint32_t HAS_DEVICE    = 0x4;     // without a Direct3D device: DDI_RESULT_NO_DEVICE
const uint32_t LOST_ANSWERS  = 0x8;     // while the device is lost: DDI_RESULT_DEVICE_LOST
const uint32_t READY_OR_SKIP = 0x10;    // without a usable device: DDI_RESULT_OK, not run
const uint32_t OPENS_SCENE   = 0x20;

const unsigned CONTEXT_GROWTH = 64;

struct DxCommand {
    DxCommandProc proc;
    uint32_t      checks;
};

uint32_t CmdUnknown (uint32_t, DxContext *, const void *, uint32_t) {
    return DDI_RESULT_UNKNOWN_COMMAND;
}

uint32_t CmdOutsideBatch (uint32_t, DxContext *, const void *, uint32_t) {
    ASSERTMSG("Encountered draw command outside of draw batch");
}

uint32_t CmdCreateDevice (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t CmdDestroyDevice (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t CmdDrawBatch (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t CmdDestroyResource (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);
uint32_t CmdPrepareShader (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes);

DxCommand s_commands[] = {
    { DxCmdClear,         NEEDS_CONTEXT | NEEDS_DEVICE | OPENS_SCENE },    // DDI_CMD_CLEAR
    { DxCmdClipPlanes,    NEEDS_CONTEXT | NEEDS_DEVICE },                  // DDI_CMD_CLIP_PLANES
    { DxCmdDestroyWindow, NEEDS_CONTEXT },                                 // DDI_CMD_DESTROY_WINDOW
    { DxCmdCopyBackBuffer, NEEDS_CONTEXT | LOST_ANSWERS },                 // DDI_CMD_COPY_BACK_BUFFER
    { DxCmdCursor,        NEEDS_CONTEXT },                                 // DDI_CMD_CURSOR
    { CmdDestroyDevice,   NEEDS_CONTEXT },                                 // DDI_CMD_DESTROY_DEVICE
    { DxCmdDisableCaps,   NEEDS_CONTEXT },                                 // DDI_CMD_DISABLE_CAPS
    { DxCmdGetDescription, NEEDS_CONTEXT },                                // DDI_CMD_GET_DESCRIPTION
    { DxCmdGetWindow,     NEEDS_CONTEXT },                                 // DDI_CMD_GET_WINDOW
    { DxCmdFog,           NEEDS_CONTEXT },                                 // DDI_CMD_FOG
    { DxCmdHaze,          NEEDS_CONTEXT },                                 // DDI_CMD_HAZE
    { DxCmdIme,           NEEDS_CONTEXT },                                 // DDI_CMD_IME
    { CmdCreateDevice,    0 },                                             // DDI_CMD_CREATE_DEVICE
    { DxCmdReset,         NEEDS_CONTEXT | NEEDS_DEVICE },                  // DDI_CMD_RESET
    { DxCmdPerfDisplay,   NEEDS_CONTEXT | NEEDS_DEVICE | LOST_ANSWERS },   // DDI_CMD_PERF_DISPLAY
    { DxCmdPresent,       NEEDS_CONTEXT | NEEDS_DEVICE },                  // DDI_CMD_PRESENT
    { DxCmdCapture,       NEEDS_CONTEXT | NEEDS_DEVICE | LOST_ANSWERS },   // DDI_CMD_CAPTURE
    { DxCmdApply,         NEEDS_CONTEXT },                                 // DDI_CMD_APPLY
    { DxCmdRenderTarget,  NEEDS_CONTEXT | NEEDS_DEVICE | LOST_ANSWERS },   // DDI_CMD_RENDER_TARGET
    { CmdUnknown,         0 },                                             // DDI_CMD_RESERVED_19
    { DxCmdViewport,      NEEDS_CONTEXT },                                 // DDI_CMD_VIEWPORT
    { CmdDrawBatch,       NEEDS_CONTEXT },                                 // DDI_CMD_DRAW_BATCH
    { CmdOutsideBatch,    0 },                                             // DDI_CMD_TEXTURE_SET
    { CmdOutsideBatch,    0 },                                             // DDI_CMD_DRAW_DYNASET
    { CmdOutsideBatch,    0 },                                             // DDI_CMD_DRAW_GEOSET
    { CmdUnknown,         0 },                                             // DDI_CMD_SHADER: batch items only
    { DxCmdAdapterInfo,   0 },                                             // DDI_CMD_ADAPTER_INFO
    { DxCmdEnumMode,      0 },                                             // DDI_CMD_ENUM_MODE
    { CmdDestroyResource, NEEDS_CONTEXT },                                 // DDI_CMD_DESTROY
    { DxCmdLight,         NEEDS_CONTEXT },                                 // DDI_CMD_LIGHT
    { DxCmdPerfGraphSample, NEEDS_CONTEXT },                               // DDI_CMD_PERF_GRAPH_SAMPLE
    { CmdUnknown,         0 },                                             // DDI_CMD_RESERVED_31
    { CmdPrepareShader,   NEEDS_CONTEXT | HAS_DEVICE | LOST_ANSWERS },     // DDI_CMD_PREPARE_SHADER
    { DxCmdUsedTextures,  NEEDS_CONTEXT | READY_OR_SKIP },                 // DDI_CMD_USED_TEXTURES
    { DxCmdTextureChanged, NEEDS_CONTEXT },                                // DDI_CMD_TEXTURE_CHANGED
};
static_assert(ARRSIZE(s_commands) == DDI_COMMANDS, "s_commands out of step with EDdiCommand");

// Contexts by DDI device index; null where no device exists. Grows on entry, shrinks
// from its end after a destruction or an adapter query.
TArray<DxContext *> s_contexts(CONTEXT_GROWTH);
// The thread bound to the entry, 0 when unbound. Other threads read it to be refused,
// and two first callers at once must not both take it.
std::atomic<DWORD>  s_threadId;
DdiCallbacks        s_callbacks;

void TableGrow (uint32_t ddiIndex) {
    const unsigned count = s_contexts.Count();
    if (ddiIndex < count)
        return;
    s_contexts.SetCount(ddiIndex + 1);
    for (unsigned i = count; i <= ddiIndex; ++i)
        s_contexts[i] = nullptr;
}

// Drops trailing empty entries; an empty table unbinds the thread, so that another
// thread may then use the driver.
void TableTrim () {
    unsigned count = s_contexts.Count();
    while (count && !s_contexts[count - 1])
        --count;
    s_contexts.SetCount(count);
    if (!count)
        s_threadId = 0;
}

uint32_t Execute (uint32_t ddiIndex, uint32_t command, const void * record, uint32_t bytes) {
    if (command >= DDI_COMMANDS)
        return DDI_RESULT_UNKNOWN_COMMAND;
    const DxCommand & entry = s_commands[command];
    // Read per record: a create or destroy earlier in the same buffer changes it.
    DxContext * context = DxContextGet(ddiIndex);
    if (entry.checks & NEEDS_CONTEXT)
        ASSERT(context);
    if (entry.checks & NEEDS_DEVICE)
        ASSERT(context->device);
    if ((entry.checks & HAS_DEVICE) && !context->device)
        return DDI_RESULT_NO_DEVICE;
    if ((entry.checks & LOST_ANSWERS) && context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    if ((entry.checks & READY_OR_SKIP) && (!context->device || context->devLost))
        return DDI_RESULT_OK;
    if (entry.checks & OPENS_SCENE) {
        const uint32_t result = DxSceneBegin(context);
        if (result != DDI_RESULT_OK)
            return result;
    }
    return entry.proc(ddiIndex, context, record, bytes);
}

uint32_t CmdCreateDevice (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdCreateDevice cmd = DxRecordRead<DdiCmdCreateDevice>(record, bytes);
    ASSERT(!context);
    ASSERT(cmd.callbacks);
    memcpy(&s_callbacks, cmd.callbacks, sizeof(s_callbacks));
    // A destruction or an adapter query earlier in the buffer may have trimmed the table
    // and unbound the thread; the new context binds the caller again.
    TableGrow(ddiIndex);
    s_threadId = GetCurrentThreadId();
    context = new DxContext();
    context->ddiIndex = ddiIndex;
    s_contexts[ddiIndex] = context;
    return DxDeviceCreate(context, cmd.adapter);
}

uint32_t CmdDestroyDevice (uint32_t ddiIndex, DxContext * context, const void *, uint32_t) {
    const uint32_t result = DxDeviceDestroy(context);
    delete context;
    s_contexts[ddiIndex] = nullptr;
    return result;
}

// The batch's items follow its header; they are skipped with the batch while a scene
// is open on a device that cannot show it.
uint32_t CmdDrawBatch (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    if (context->inScene && (context->devLost || context->rebuildRequested))
        return DDI_RESULT_OK;
    return DxBatchExecute(context, record, bytes);
}

uint32_t CmdDestroyResource (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdDestroy cmd = DxRecordRead<DdiCmdDestroy>(record, bytes);
    switch (cmd.type) {
        case DDI_TYPE_GEOSET:     return DxGeosetDestroy(context, cmd.id);
        case DDI_TYPE_PERF_GRAPH: return DxPerfGraphDestroy(context, cmd.id);
        case DDI_TYPE_SHADER:     return DxShaderDestroy(context, cmd.id);
        case DDI_TYPE_TEXTURE:    return DxTextureDestroy(context, cmd.id);
        default: ASSERT_SWITCH(cmd.type);
    }
}

uint32_t CmdPrepareShader (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    return DxShaderValidate(context, DxRecordRead<DdiCmdPrepareShader>(record, bytes).shaderId);
}

} // namespace

//===========================================================================
// Entry
//===========================================================================
uint32_t DxDdiEntry (uint32_t ddiIndex, uint32_t bytes, const void * records) {
    const DWORD threadId = GetCurrentThreadId();
    DWORD unbound = 0;
    s_threadId.compare_exchange_strong(unbound, threadId);
    ASSERT(s_threadId == threadId);
    TableGrow(ddiIndex);
    const uint32_t precision = OsFpuSetPrecision(OS_FPU_PRECISION_SINGLE);

    uint32_t result = DDI_RESULT_OK;
    const uint8_t * record = (const uint8_t *)records;
    while (bytes) {
        ASSERT(bytes >= sizeof(DdiCommand));
        DdiCommand hdr;
        DdiRecordRead(&hdr, record);
        ASSERT(hdr.bytes >= sizeof(DdiCommand));
        uint32_t length = hdr.bytes;
        uint32_t recordBytes = hdr.bytes < bytes ? hdr.bytes : bytes;
        if (hdr.command == DDI_CMD_DRAW_BATCH) {
            // The entry steps over the batch's items with the batch.
            const DdiCmdDrawBatch batch = DxRecordRead<DdiCmdDrawBatch>(record, recordBytes);
            ASSERT(batch.totalBytes >= sizeof(DdiCmdDrawBatch));
            length = batch.totalBytes;
            recordBytes = length < bytes ? length : bytes;
        }

        result = Execute(ddiIndex, hdr.command, record, recordBytes);
        if (result == DDI_RESULT_DEVICE_LOST || result == DDI_RESULT_TARGET_LOST)
            result = DDI_RESULT_OK;
        if (hdr.command == DDI_CMD_DESTROY_DEVICE || hdr.command == DDI_CMD_ADAPTER_INFO)
            TableTrim();

        const uint32_t step = length < bytes ? length : bytes;
        record += step;
        bytes  -= step;
    }

    OsFpuSetPrecision(precision);
    return result;
}

DxContext * DxContextGet (uint32_t ddiIndex) {
    return ddiIndex < s_contexts.Count() ? s_contexts[ddiIndex] : nullptr;
}

const DdiCallbacks & DxCallbacks () {
    return s_callbacks;
}

DxCommandProc IDxSetCommandProc (uint32_t command, DxCommandProc proc) {
    ASSERT(command < DDI_COMMANDS);
    ASSERT(proc);
    DxCommandProc old = s_commands[command].proc;
    s_commands[command].proc = proc;
    return old;
}

unsigned IDxContextCount () {
    return s_contexts.Count();
}

uint32_t IDxBoundThread () {
    return s_threadId;
}
