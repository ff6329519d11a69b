/*
 * Exercises the graphics device on a driver that records command buffers as bytes. Device calls
 * append records to one of three queues, a flush hands the non-empty queues over in order as
 * separate buffers, and the recorder splits them into records that are compared word by word;
 * queries, resets and captures go to the driver directly. Changed settings collect as pending
 * bits, which a validate, or the opening of a frame, sends as one APPLY record and clears once the
 * driver accepts it. The recorder has to exist before a device is created, and tests clear it
 * before the step they measure.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "engine/gr/ddi.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mathutil.h"
#include "support/ddirecorder.h"
#include "support/scopeddevice.h"
#include "support/testclock.h"
#include "grtest.h"

using ddirec::CRecorder;
using ddirec::FloatWord;
using ddirec::Record;
using ddirec::Words;

namespace {

using grtest::DeviceId;

// Gives the id of the texture's data, which is what the driver's commands carry in place of the
// handle.
uint32_t TextureId (HGrTexture texture) {
    return IGrTextureGetData(texture)->GetId();
}

// A device on the recording driver with its start-up changes applied, and the
// recording cleared.
class DeviceTest : public ::testing::Test {
protected:
    // A fresh device has nearly all its changes pending. Validating here uses them up, so that a
    // later APPLY record shows just the bits a test caused, and the clear then drops the creation
    // records.
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        m_id = DeviceId(m_device);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        m_driver.Clear();
    }
    // Runs after a fatal failure in SetUp too, when the handle may still be null. The last check
    // catches a default device that outlives its test.
    void TearDown () override {
        if (m_device)
            GrDeviceDestroy(m_device);
        EXPECT_FALSE(GrDeviceExists());
    }

    // The single record the driver saw since the last Clear.
    Record Only () {
        const std::vector<Record> records = m_driver.Records();
        EXPECT_EQ(1u, records.size());
        // EXPECT_EQ does not stop the test, so an empty recording yields an empty record here in
        // place of an index past the end.
        return records.empty() ? Record() : records[0];
    }
    // Finds the pending bits by having them applied: the validate sends them as the payload of a
    // 12-byte APPLY record, or sends no buffer if there are none. The check consumes what it looks
    // at, so with an accepting driver a second call has to expect 0. Whatever was recorded before
    // the call is lost.
    void ExpectPending (uint32_t bits) {
        m_driver.Clear();
        EXPECT_TRUE(GrDeviceValidate(m_device));
        if (!bits) {
            EXPECT_TRUE(m_driver.buffers.empty());
            return;
        }
        EXPECT_EQ(Words({ 12, DDI_CMD_APPLY, bits }), Only().bytes);
        m_driver.Clear();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it is there to receive
    // both the create and the destroy command of the device.
    CRecorder m_driver;
    HGrDevice m_device = nullptr;
    uint32_t  m_id = 0;
};

//===========================================================================
// Creation and the choice of interface
//===========================================================================
TEST(GrDeviceCreate, HandsTheCallbacksInItsOwnBuffer) {
    // Declared before the device because locals are destroyed in reverse order: the device still
    // has its driver when it goes.
    CRecorder driver;
    CScopedDevice device(GrDeviceCreate(DDI_INTERFACE_DX9, 3, nullptr));
    ASSERT_TRUE(device);
    EXPECT_TRUE(GrDeviceExists());
    EXPECT_EQ(DDI_INTERFACE_DX9, GrDeviceGetInterface(nullptr));

    ASSERT_EQ(1u, driver.buffers.size());
    EXPECT_EQ(DeviceId(device), driver.buffers[0].deviceId);
    const Record create = driver.Records()[0];
    EXPECT_EQ(sizeof(DdiCmdCreateDevice), create.bytes.size());
    EXPECT_EQ((uint32_t)DDI_CMD_CREATE_DEVICE, create.Word(1));
    EXPECT_EQ(3u, create.Word(2));

    // Every entry of the table answers.
    const DdiCallbacks & callbacks = driver.Callbacks();
    EXPECT_TRUE(callbacks.DdiTrace && callbacks.DdiDeviceGetConstants && callbacks.DdiDeviceGetMetric
        && callbacks.DdiDeviceGetMode && callbacks.DdiDeviceGetParentWindow && callbacks.DdiDeviceGetTitle
        && callbacks.DdiDeviceSetMetric && callbacks.DdiDeviceSetMode && callbacks.DdiDeviceNotifyReset
        && callbacks.DdiIdSetHeld && callbacks.DdiPerfAddCounter && callbacks.DdiPerfGraphGetInfo
        && callbacks.DdiPerfGraphSetToggles && callbacks.DdiMatConstGetId && callbacks.DdiMatConstGetName
        && callbacks.DdiFrustumGetTransforms && callbacks.DdiDynasetGetFormat && callbacks.DdiDynasetGetIndexCount
        && callbacks.DdiDynasetGetVertexCount && callbacks.DdiDynasetFill && callbacks.DdiFvfPlaneDistances
        && callbacks.DdiFvfConvert && callbacks.DdiGeosetGetIndices && callbacks.DdiGeosetGetVertices
        && callbacks.DdiTextureReleaseBits && callbacks.DdiTextureBlt && callbacks.DdiTextureBltRect
        && callbacks.DdiTextureCubeBlt && callbacks.DdiTextureGetDesc && callbacks.DdiTextureGetFormat
        && callbacks.DdiTextureGetType && callbacks.DdiTextureExists && callbacks.DdiTextureSetGetTextures
        && callbacks.DdiShaderGetStage && callbacks.DdiShaderGetBinary && callbacks.DdiProgram8GetInfo
        && callbacks.DdiProgram9GetInfo && callbacks.DdiShaderIsBinary && callbacks.DdiModelGetDebugId
        && callbacks.DdiModelGetDepthPlanes && callbacks.DdiModelGetWorldTransforms
        && callbacks.DdiModelGetWorldMatrices && callbacks.DdiModelGetBumpMatrices
        && callbacks.DdiModelGetTextureMatrices);
    // The title has a default before any is set, and the driver reads it as a narrow string
    // although GrDeviceSetTitle takes a wide one.
    EXPECT_STREQ("Untitled", callbacks.DdiDeviceGetTitle(DeviceId(device)));
    EXPECT_EQ(nullptr, callbacks.DdiDeviceGetParentWindow(DeviceId(device)));

    driver.Clear();
    device.Destroy();
    EXPECT_FALSE(GrDeviceExists());
    // The destroy command is a bare 8-byte header, size and command. It is looked for at the end,
    // since a flush may put other records before it.
    EXPECT_EQ(Words({ 8, DDI_CMD_DESTROY_DEVICE }), driver.Records().back().bytes);
}

TEST(GrDeviceCreate, RefusedCreateGivesNullAfterDestroyingTheDriverSide) {
    CRecorder driver;
    // Sets the answer the recorder will give to this command from now on; the device layer sees it
    // as a driver that refuses.
    driver.SetResult(DDI_CMD_CREATE_DEVICE, DDI_RESULT_NO_DEVICE);
    EXPECT_EQ(nullptr, GrDeviceCreate(DDI_INTERFACE_DX9, 7, nullptr));
    EXPECT_FALSE(GrDeviceExists());
    // The driver may have built its side before refusing: it hears the destruction too.
    EXPECT_EQ((std::vector<uint32_t>{ DDI_CMD_CREATE_DEVICE, DDI_CMD_DESTROY_DEVICE }), driver.Commands());
    EXPECT_EQ(0u, IGrDeviceGetCount());
}

TEST(GrDeviceCreate, NullInterfaceRefusesEveryDevice) {
    CRecorder driver;
    EXPECT_EQ(nullptr, GrDeviceCreate(DDI_INTERFACE_NULL, 0, nullptr));
    // The recorder hears nothing, so the refusal does not come from the Direct3D 9 entry.
    EXPECT_TRUE(driver.buffers.empty());

    // Whatever it is handed, the null driver answers "not supported" and reads nothing.
    const DdiCommand present[] = { { 12, DDI_CMD_PRESENT }, { 8, DDI_CMD_CREATE_DEVICE } };
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, DxNullDdiEntry(1, sizeof(present), present));
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, DxNullDdiEntry(0, 0, nullptr));
}

TEST(GrDeviceCreate, DefaultInterfaceResolvesToDirect3D) {
    // The rows cover an adapter that qualifies, one flagged as not to be the default, and a failed
    // query. The choice comes out the same for the three, so a caller gets interface 1 even when
    // the query gives no support for it.
    static const struct Case {
        uint32_t adapterResult;
        uint32_t adapterFlags;
    } s_cases[] = {
        { DDI_RESULT_OK, 0 },
        { DDI_RESULT_OK, DDI_ADAPTER_NOT_DEFAULT },     // nothing qualifies: still interface 1
        { DDI_RESULT_NO_API, 0 },
    };
    for (const Case & c : s_cases) {
        CRecorder driver;                               // a new driver: chosen again
        driver.SetResult(DDI_CMD_ADAPTER_INFO, c.adapterResult);
        driver.adapterFlags = c.adapterFlags;
        EXPECT_EQ(DDI_INTERFACE_DX9, IGrDeviceChooseInterface()) << c.adapterResult << " " << c.adapterFlags;

        // One adapter query of adapter 0 without a name buffer, sent directly.
        ASSERT_EQ(1u, driver.buffers.size());
        // The query belongs to no device, as none exists yet, and therefore carries device id 0.
        EXPECT_EQ(0u, driver.buffers[0].deviceId);
        const DdiCmdAdapterInfo query = driver.Records()[0].As<DdiCmdAdapterInfo>();
        EXPECT_EQ((uint32_t)DDI_CMD_ADAPTER_INFO, query.hdr.command);
        EXPECT_EQ(0u, query.adapter);
        EXPECT_EQ(nullptr, query.name);

        // Decided once.
        HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DEFAULT, 0, nullptr);
        ASSERT_TRUE(device);
        EXPECT_EQ(DDI_INTERFACE_DX9, GrDeviceGetInterface(device));
        // One buffer for the query above and one for the creation. A second adapter query would
        // make it three.
        EXPECT_EQ(2u, driver.buffers.size());
        GrDeviceDestroy(device);
    }
}

TEST(GrDeviceCreate, CopyTakesMetricsModeAndTitle) {
    CRecorder driver;
    CScopedDevice first(GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr));
    ASSERT_TRUE(first);
    GrDeviceSetMode(first, GR_MODE_WINDOWED);
    // Set for fullscreen while the device is windowed, to show that the copy takes the metrics of
    // modes other than the current one.
    GrDeviceSetModeMetric(first, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, 32);
    GrDeviceSetTitle(first, L"Copied");
    CScopedDevice second(GrDeviceCreate(DDI_INTERFACE_DX9, 0, first));
    ASSERT_TRUE(second);
    EXPECT_NE(DeviceId(first), DeviceId(second));
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetMode(second));
    EXPECT_EQ(32u, GrDeviceGetModeMetric(second, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS));
    EXPECT_STREQ("Copied", driver.Callbacks().DdiDeviceGetTitle(DeviceId(second)));

    // The first device stays the default until another is chosen.
    EXPECT_EQ(DeviceId(first), IGrDeviceGetDefaultId());
    GrDeviceSetDefault(second);
    EXPECT_EQ(DeviceId(second), IGrDeviceGetDefaultId());
    second.Destroy();
    // The first device is still alive here. GrDeviceExists goes by the default device, which was
    // the second one, and destroying the default does not promote another.
    EXPECT_FALSE(GrDeviceExists());
}

//===========================================================================
// Queues
//===========================================================================
TEST_F(DeviceTest, QueuesReachTheDriverInOrderAsSeparateBuffers) {
    // The first number of a record is its full size in bytes: an 8-byte header plus 4 for each
    // payload word. Two words make 16 here, five make 28 and one makes 12.
    const DdiCmdDestroy destroy = { { 16, DDI_CMD_DESTROY }, DDI_TYPE_GEOSET, 4 };
    const DdiCmdTextureChanged changed = { { 28, DDI_CMD_TEXTURE_CHANGED }, 9, 0, 0, 4, 4 };
    const DdiCmdPresent present = { { 12, DDI_CMD_PRESENT }, 0 };
    // Queued in the reverse of the order in which the queues are read, so the buffer order checked
    // below can only come from the queue numbers: destroy 0, resource 1, device 2. The two destroy
    // records share a queue and so arrive together in the first buffer.
    IGrDeviceQueueRecord(m_id, GR_QUEUE_DEVICE, &present, sizeof(present));
    IGrDeviceQueueRecord(m_id, GR_QUEUE_RESOURCE, &changed, sizeof(changed));
    IGrDeviceQueueRecord(m_id, GR_QUEUE_DESTROY, &destroy, sizeof(destroy));
    IGrDeviceQueueRecord(m_id, GR_QUEUE_DESTROY, &destroy, sizeof(destroy));
    EXPECT_TRUE(GrDeviceFlush(m_device));

    ASSERT_EQ(3u, m_driver.buffers.size());
    EXPECT_EQ((std::vector<uint32_t>{ DDI_CMD_DESTROY, DDI_CMD_DESTROY }),
        (std::vector<uint32_t>{ CRecorder::Split(m_driver.buffers[0])[0].command, CRecorder::Split(m_driver.buffers[0])[1].command }));
    EXPECT_EQ(DDI_CMD_TEXTURE_CHANGED, CRecorder::Split(m_driver.buffers[1])[0].command);
    EXPECT_EQ(DDI_CMD_PRESENT, CRecorder::Split(m_driver.buffers[2])[0].command);
    for (const ddirec::Buffer & buffer : m_driver.buffers)
        EXPECT_EQ(m_id, buffer.deviceId);

    // Empty queues are not handed over.
    m_driver.Clear();
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_TRUE(m_driver.buffers.empty());
}

TEST_F(DeviceTest, FlushAnswersWithTheLastNonEmptyQueue) {
    const DdiCmdDestroy destroy = { { 16, DDI_CMD_DESTROY }, DDI_TYPE_GEOSET, 4 };
    const DdiCmdPresent present = { { 12, DDI_CMD_PRESENT }, 0 };
    m_driver.SetResult(DDI_CMD_DESTROY, DDI_RESULT_NOT_SUPPORTED);
    IGrDeviceQueueRecord(m_id, GR_QUEUE_DESTROY, &destroy, sizeof(destroy));
    IGrDeviceQueueRecord(m_id, GR_QUEUE_DEVICE, &present, sizeof(present));
    // The destroy buffer is refused, but the device queue is read after it and its success
    // replaces that answer.
    EXPECT_TRUE(GrDeviceFlush(m_device));

    // The present is queued first this time and is still read last, so its failure decides the
    // result even though the destroy now succeeds.
    IGrDeviceQueueRecord(m_id, GR_QUEUE_DEVICE, &present, sizeof(present));
    IGrDeviceQueueRecord(m_id, GR_QUEUE_DESTROY, &destroy, sizeof(destroy));
    m_driver.SetResult(DDI_CMD_PRESENT, DDI_RESULT_OUT_OF_VIDMEM);
    m_driver.SetResult(DDI_CMD_DESTROY, DDI_RESULT_OK);
    EXPECT_FALSE(GrDeviceFlush(m_device));

    // A lost device is not a failed flush.
    m_driver.SetResult(DDI_CMD_PRESENT, DDI_RESULT_DEVICE_LOST);
    IGrDeviceQueueRecord(m_id, GR_QUEUE_DEVICE, &present, sizeof(present));
    EXPECT_TRUE(GrDeviceFlush(m_device));
}

TEST_F(DeviceTest, RecordsAddedByCallBacksGoToTheNextQueue) {
    const DdiCmdDestroy destroy = { { 16, DDI_CMD_DESTROY }, DDI_TYPE_GEOSET, 4 };
    const DdiCmdPresent present = { { 12, DDI_CMD_PRESENT }, 0 };
    const DdiCmdPerfDisplay added = { { 12, DDI_CMD_PERF_DISPLAY }, 1 };
    unsigned addTo = GR_QUEUES;                 // the queue a call-back appends to, once
    // Runs while the driver is reading a buffer, which is when appending to the same queue
    // matters. GR_QUEUES means no queue; the hook resets itself to that after one record, or the
    // record it adds would set it off again.
    m_driver.onRecord = [&] (const Record &) {
        if (addTo < GR_QUEUES)
            IGrDeviceQueueRecord(m_id, addTo, &added, sizeof(added));
        addTo = GR_QUEUES;
    };

    // While queue 0 is read, a record for queue 0 waits in queue 1 of the same flush.
    IGrDeviceQueueRecord(m_id, GR_QUEUE_DESTROY, &destroy, sizeof(destroy));
    addTo = GR_QUEUE_DESTROY;
    GrDeviceDisableCaps(m_device, 0);           // one flush of the queues
    // The added record moves from queue 0 to queue 1 and goes out as a buffer of its own. The
    // DISABLE_CAPS record is sent directly after the queues, which marks where this flush ended.
    ASSERT_EQ(3u, m_driver.buffers.size());
    EXPECT_EQ((std::vector<uint32_t>{ DDI_CMD_DESTROY, DDI_CMD_PERF_DISPLAY, DDI_CMD_DISABLE_CAPS }),
        m_driver.Commands());

    // While queue 2 is read, records for queue 2 wait in queue 0 of the next flush.
    m_driver.Clear();
    IGrDeviceQueueRecord(m_id, GR_QUEUE_DEVICE, &present, sizeof(present));
    addTo = GR_QUEUE_DEVICE;
    GrDeviceDisableCaps(m_device, 0);
    // The target wraps round, from queue 2 to queue 0. Queue 0 had already been read in this
    // flush, so the added record does not show up yet.
    EXPECT_EQ((std::vector<uint32_t>{ DDI_CMD_PRESENT, DDI_CMD_DISABLE_CAPS }), m_driver.Commands());
    m_driver.Clear();
    // Puts a record in queue 1, so that the waiting record can be seen to leave from queue 0,
    // ahead of it.
    IGrDeviceQueueRecord(m_id, GR_QUEUE_RESOURCE, &present, sizeof(present));
    GrDeviceDisableCaps(m_device, 0);
    ASSERT_EQ(3u, m_driver.buffers.size());
    EXPECT_EQ((std::vector<uint32_t>{ DDI_CMD_PERF_DISPLAY, DDI_CMD_PRESENT, DDI_CMD_DISABLE_CAPS }),
        m_driver.Commands());
    // The hook refers to a local variable, while the recorder lives on through TearDown, where
    // destroying the device sends more records. Without this line it would touch a variable that
    // is gone.
    m_driver.onRecord = nullptr;
}

//===========================================================================
// Records of the device's commands
//===========================================================================
TEST_F(DeviceTest, FrameRecords) {
    const MathPlane planes[] = { { 1, 0, 0, -2 }, { 0, -1, 0, 0.5f } };
    GrDeviceSetClipPlanes(m_device, 2, planes);
    GrDeviceSetFog(m_device, 0xFF203040, 10, 200);
    GrDeviceSetHaze(m_device, 50, 150);
    GrDeviceSetViewport(m_device, 0, 0.5f, 1, 1);
    // The clear opens the frame. The settings before it are sent with a last or first payload word
    // of 0 and wait for the APPLY; the viewport set after it carries 1 and leaves no pending bit.
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF102030);
    GrDeviceSetViewport(m_device, 0.25f, 0, 0.75f, 1);
    // Ending the frame hands the queues over by itself, so no flush is needed before reading the
    // records.
    GrDeviceEndFrame(m_device);

    const std::vector<Record> records = m_driver.Records();
    // Settings outside the frame carry applies-now 0 and become pending; opening the
    // frame applies them before the clear.
    const std::vector<std::vector<uint8_t>> expected = {
        Words({ 48, DDI_CMD_CLIP_PLANES, 0, 2, FloatWord(1), 0, 0, FloatWord(-2), 0, FloatWord(-1), 0, FloatWord(0.5f) }),
        Words({ 24, DDI_CMD_FOG, 0xFF203040, FloatWord(10), FloatWord(200), 0 }),
        Words({ 20, DDI_CMD_HAZE, FloatWord(50), FloatWord(150), 0 }),
        Words({ 28, DDI_CMD_VIEWPORT, 0, FloatWord(0.5f), FloatWord(1), FloatWord(1), 0 }),
        Words({ 12, DDI_CMD_APPLY, GR_PENDING_CLIP_PLANES | GR_PENDING_FOG | GR_PENDING_VIEWPORT }),
        Words({ 16, DDI_CMD_CLEAR, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF102030 }),
        Words({ 28, DDI_CMD_VIEWPORT, FloatWord(0.25f), 0, FloatWord(0.75f), FloatWord(1), 1 }),
    };
    // Guards the indexing below, including the two records after the list. The exact count is
    // checked at the end, so that an extra record is reported after the others have been compared.
    ASSERT_GE(records.size(), expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], records[i].bytes) << "record " << i;
    // Then the frame-time sample and the present, in the same buffer.
    EXPECT_EQ(DDI_CMD_PERF_GRAPH_SAMPLE, records[expected.size()].command);
    EXPECT_EQ(Words({ 12, DDI_CMD_PRESENT, 0 }), records[expected.size() + 1].bytes);
    EXPECT_EQ(expected.size() + 2, records.size());
    // Nothing set inside the frame stayed pending.
    ExpectPending(0);
}

TEST_F(DeviceTest, ResetNoticeFlagsTheNextPresentOnly) {
    const uint32_t before = GrDeviceGetResetCount(m_device);
    // Plays the driver telling the device about a reset. The count rises at once, while the flag
    // waits for a present record and is used up by it.
    m_driver.NotifyReset(m_id);
    EXPECT_EQ(before + 1, GrDeviceGetResetCount(m_device));
    GrDeviceEndFrame(m_device);
    GrDeviceEndFrame(m_device);
    std::vector<uint32_t> flags;
    for (const Record & record : m_driver.Records()) {
        if (record.command == DDI_CMD_PRESENT)
            flags.push_back(record.Word(2));
    }
    EXPECT_EQ((std::vector<uint32_t>{ 1, 0 }), flags);

    // A reset of our own is sent directly, alone, and counted.
    m_driver.Clear();
    m_driver.SetResult(DDI_CMD_RESET, DDI_RESULT_NOT_SUPPORTED);
    // The caller gets the driver's own result code. The attempt counts although it was refused:
    // one for the notice above and one for this call make before + 2.
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, GrDeviceReset(m_device));
    EXPECT_EQ(before + 2, GrDeviceGetResetCount(m_device));
    ASSERT_EQ(1u, m_driver.buffers.size());
    EXPECT_EQ(m_id, m_driver.buffers[0].deviceId);
    EXPECT_EQ(Words({ 8, DDI_CMD_RESET }), m_driver.buffers[0].bytes);
}

TEST_F(DeviceTest, CommandsThatAnswerAtOnce) {
    // Command 8's word is window-handle sized: a handle above 32 bits comes back whole.
    m_driver.window = (HWND__ *)(uintptr_t)(sizeof(void *) == 8 ? 0x123456789ABCull : 0x12345678u);
    EXPECT_EQ(m_driver.window, GrDeviceGetWindow(m_device));
    const Record window = Only();
    EXPECT_EQ(sizeof(DdiCmdGetWindow), window.bytes.size());
    EXPECT_EQ((uint32_t)DDI_CMD_GET_WINDOW, window.Word(1));

    m_driver.Clear();
    // The driver's result code becomes a yes or no: OK gives true, and the refusal set below gives
    // false.
    EXPECT_TRUE(GrDeviceImeCommand(m_device, 3, 2, 9));
    EXPECT_EQ(Words({ 20, DDI_CMD_IME, 3, 2, 9 }), Only().bytes);
    m_driver.SetResult(DDI_CMD_IME, DDI_RESULT_NOT_SUPPORTED);
    EXPECT_FALSE(GrDeviceImeCommand(m_device, 0, 0, 0));

    m_driver.Clear();
    GrDeviceDisableCaps(m_device, 0x8000);
    EXPECT_EQ(Words({ 12, DDI_CMD_DISABLE_CAPS, 0x8000 }), Only().bytes);

    // The cursor waits for the next flush.
    m_driver.Clear();
    GrDeviceSetCursor(m_device, nullptr, -3, 7);
    EXPECT_TRUE(m_driver.buffers.empty());
    GrDeviceFlush(m_device);
    // A null texture travels as DDI_INVALID_ID, and the negative hot-spot coordinate as its 32-bit
    // two's complement pattern.
    EXPECT_EQ(Words({ 20, DDI_CMD_CURSOR, DDI_INVALID_ID, (uint32_t)-3, 7 }), Only().bytes);

    // Back to the back buffer: the command, then the sub-frame closes at once.
    m_driver.Clear();
    GrDeviceSetRenderTarget(m_device, nullptr, true);
    EXPECT_EQ(Words({ 16, DDI_CMD_RENDER_TARGET, DDI_INVALID_ID, 1 }), Only().bytes);
    GrDeviceGetWindow(m_device);                // allowed: not drawing any more

    // Not while drawing.
    GrDeviceClear(m_device, GR_CLEAR_DEPTH, 0);
    // The clear above left a sub-frame open, which the query asserts against. The death test runs
    // the call in a child process, so this process keeps its device for TearDown. The pattern is a
    // regular expression, hence the escaped parentheses.
    EXPECT_DEATH(GrDeviceGetWindow(m_device), "!ptr->InSubFrame\\(\\)");
}

TEST_F(DeviceTest, TextureCommandsNameTheDataAndHoldIt) {
    const Coord2u dims = { 64, 64 };
    HGrTexture texture = GrTextureCreateRenderTarget(dims, true);
    const uint32_t textureId = TextureId(texture);
    GrDeviceSetRenderTarget(m_device, texture, false);   // drawing into it from here
    GrDeviceFlush(m_device);
    GrDeviceSetCursor(m_device, texture, 16, 16);
    // Has to come before the copy: returning to the back buffer closes the sub-frame that the
    // texture target opened. The cursor record queued just before is flushed on the way, which is
    // why it comes first in the list.
    GrDeviceSetRenderTarget(m_device, nullptr, true);
    EXPECT_TRUE(GrDeviceCopyBackBuffer(m_device, texture));
    const HGrTexture preload[] = { texture };
    GrDevicePreloadTextures(m_device, 1, preload);

    std::vector<std::vector<uint8_t>> seen;
    for (const Record & record : m_driver.Records())
        seen.push_back(record.bytes);
    // The last word of the used-textures record has a bit per texture id, so id 5 would give 0x20.
    // This expectation holds for ids below 32.
    const std::vector<std::vector<uint8_t>> expected = {
        Words({ 16, DDI_CMD_RENDER_TARGET, textureId, 0 }),
        Words({ 20, DDI_CMD_CURSOR, textureId, 16, 16 }),
        Words({ 16, DDI_CMD_RENDER_TARGET, DDI_INVALID_ID, 1 }),
        Words({ 12, DDI_CMD_COPY_BACK_BUFFER, textureId }),
        Words({ 16, DDI_CMD_USED_TEXTURES, 1, 1u << textureId }),
    };
    EXPECT_EQ(expected, seen);

    // The device keeps the cursor texture alive after its handle is closed.
    HandleClose((HHandle)texture);
    EXPECT_TRUE(GrIdIsLive(DDI_TYPE_TEXTURE, textureId));
    // The device's reference was the last one: the render target is the back buffer again and the
    // handle is closed. Replacing the cursor therefore ends the texture's id at once, without
    // waiting for a flush.
    GrDeviceSetCursor(m_device, nullptr, 0, 0);
    EXPECT_FALSE(GrIdIsLive(DDI_TYPE_TEXTURE, textureId));
}

TEST_F(DeviceTest, DirectQueriesWriteThroughTheirAddresses) {
    m_driver.adapterName  = L"Adapter";
    m_driver.adapterFlags = 0x40;
    m_driver.videoMemory  = 0x10000000;
    m_driver.adapterCount = 2;
    m_driver.modes        = { { 800, 600, 16, 60 }, { 1024, 768, 32, 75 } };

    // Room for five characters cuts "Adapter" to four and a terminator. The outputs start with
    // other values, so that a write, or a clearing on refusal, can be told from no write at all.
    wchar_t name[5] = L"old";
    uint32_t flags = 1, memory = 1;
    EXPECT_TRUE(GrDeviceGetAdapterInfo(DDI_INTERFACE_DX9, 1, ARRSIZE(name), name, &flags, &memory));
    EXPECT_STREQ(L"Adap", name);
    EXPECT_EQ(0x40u, flags);
    EXPECT_EQ(0x10000000u, memory);
    const Record info = Only();
    EXPECT_EQ(0u, m_driver.buffers[0].deviceId);
    // Compares the first four words alone, because what follows holds the addresses of the
    // outputs, which change from run to run.
    EXPECT_EQ(Words({ sizeof(DdiCmdAdapterInfo), DDI_CMD_ADAPTER_INFO, 1, ARRSIZE(name) }),
        std::vector<uint8_t>(info.bytes.begin(), info.bytes.begin() + 16));

    // A refused query leaves the outputs cleared.
    EXPECT_FALSE(GrDeviceGetAdapterInfo(DDI_INTERFACE_DX9, 2, ARRSIZE(name), name, &flags, &memory));
    EXPECT_EQ(0, name[0]);
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(0u, memory);
    // Outputs are optional: a caller may pass null for those it does not want, with a name
    // capacity of 0.
    EXPECT_TRUE(GrDeviceGetAdapterInfo(DDI_INTERFACE_DX9, 0, 0, nullptr, nullptr, nullptr));

    static const struct Case {
        uint32_t adapter, mode;
        bool     found;
        uint32_t width, height, bits, refresh;
    } s_cases[] = {
        { 0, 0, true,  800, 600, 16, 60 },
        { 1, 1, true,  1024, 768, 32, 75 },
        { 0, 2, false, 0, 0, 0, 0 },     // past the last mode: 6
        { 2, 0, false, 0, 0, 0, 0 },     // past the last adapter: 4
    };
    for (const Case & c : s_cases) {
        m_driver.Clear();
        // Starting from 9 makes the zeros of the refused rows mean that the outputs were cleared.
        uint32_t width = 9, height = 9, bits = 9, refresh = 9;
        EXPECT_EQ(c.found, GrDeviceEnumMode(DDI_INTERFACE_DX9, c.adapter, c.mode, &width, &height, &bits, &refresh));
        EXPECT_EQ((std::vector<uint32_t>{ c.width, c.height, c.bits, c.refresh }),
            (std::vector<uint32_t>{ width, height, bits, refresh })) << c.adapter << " " << c.mode;
        const Record query = Only();
        EXPECT_EQ(Words({ sizeof(DdiCmdEnumMode), DDI_CMD_ENUM_MODE, c.adapter, c.mode }),
            std::vector<uint8_t>(query.bytes.begin(), query.bytes.begin() + 16));
    }
}

TEST_F(DeviceTest, CaptureConvertsTheOverlapOrZeroFills) {
    // A 4 x 2 back buffer with padded rows, read into a 2 x 3 RGB 565 buffer.
    m_driver.backBufferFormat = GR_FORMAT_ARGB8888;
    m_driver.backBufferDims   = { 4, 2 };
    // Four pixels take 16 bytes, and the fifth word of a row is padding. If the pitch were
    // ignored, the second row would start on that padding word and its pixels would come out
    // shifted by one.
    m_driver.backBufferPitch  = 20;
    const uint32_t rows[2][5] = {
        { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0 },
        { 0xFF000000, 0xFFFFFFFF, 0xFF00FF00, 0xFF00FF00, 0 },
    };
    m_driver.backBuffer.assign((const uint8_t *)rows, (const uint8_t *)rows + sizeof(rows));
    uint16_t bits[3][2];
    memset(bits, 0xAB, sizeof(bits));
    GrDeviceClear(m_device, GR_CLEAR_COLOR, 0);    // capturing closes the sub-frame first
    GrDeviceCaptureScreen(m_device, GR_FORMAT_RGB565, { 2, 3 }, bits);
    // The overlap is two columns by two rows, the smaller of 4 and 2 and of 2 and 3. Red 0xFF
    // becomes 31 << 11 = 0xF800 and green becomes 63 << 5 = 0x07E0; the alpha byte has no place in
    // 565.
    EXPECT_EQ(0xF800, bits[0][0]);
    EXPECT_EQ(0x07E0, bits[0][1]);
    EXPECT_EQ(0x0000, bits[1][0]);
    EXPECT_EQ(0xFFFF, bits[1][1]);
    EXPECT_EQ(0xABAB, bits[2][0]);                 // outside the back buffer: untouched
    EXPECT_EQ(0xABAB, bits[2][1]);

    const std::vector<Record> records = m_driver.Records();
    // The record carries the caller's buffer and a conversion function. The driver calls that
    // function with its rows, so the pixel conversion happens on the engine's side.
    const DdiCmdCapture capture = records.back().As<DdiCmdCapture>();
    EXPECT_EQ(DDI_CMD_CAPTURE, records.back().command);
    EXPECT_EQ(sizeof(DdiCmdCapture), records.back().bytes.size());
    EXPECT_EQ(GrDeviceCaptureConvert, capture.callback);
    EXPECT_EQ((uint32_t)GR_FORMAT_RGB565, capture.format);
    EXPECT_EQ(2u, capture.width);
    EXPECT_EQ(3u, capture.height);
    EXPECT_EQ((void *)bits, capture.bits);
    // The clear was flushed when the sub-frame closed, before the capture.
    ASSERT_EQ(2u, m_driver.buffers.size());
    EXPECT_EQ(DDI_CMD_CLEAR, CRecorder::Split(m_driver.buffers[0])[0].command);

    // A driver without rows hands over nothing: the whole buffer becomes zeros.
    m_driver.backBuffer.clear();
    GrDeviceCaptureScreen(m_device, GR_FORMAT_RGB565, { 2, 3 }, bits);
    // This includes the third row, which the first capture left at 0xABAB: without source rows the
    // fill covers the requested size, not the overlap.
    for (const auto & row : bits)
        EXPECT_EQ(0u, (unsigned)(row[0] | row[1]));
}

//===========================================================================
// Modes, metrics and pending changes
//===========================================================================
TEST_F(DeviceTest, NewDeviceDefaults) {
    // GR_MODES is one past the last mode and stands for none chosen.
    EXPECT_EQ(GR_MODES, GrDeviceGetMode(m_device));
    EXPECT_EQ(0u, GrDeviceGetMetric(m_device, GR_METRIC_MATERIAL_QUALITY));   // no mode yet
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        EXPECT_EQ(3u, GrDeviceGetModeMetric(m_device, mode, GR_METRIC_MATERIAL_QUALITY)) << mode;
        EXPECT_EQ(0u, GrDeviceGetModeMetric(m_device, mode, GR_METRIC_WIDTH)) << mode;
    }
    // Unlike the metric query above, this one does not answer 0 while no mode is set; it gives the
    // default of 3.
    EXPECT_EQ(3u, IGrDeviceGetMaterialQuality(m_id));
    EXPECT_EQ(0u, GrDeviceGetDebugMode(m_device));
    GrDeviceSetDebugMode(m_device, GR_DEBUGS - 1);
    EXPECT_EQ(GR_DEBUGS - 1, GrDeviceGetDebugMode(m_device));
    uint32_t mode = 0;
    // With no mode chosen the call-back returns 0, to tell the driver there is nothing to read.
    EXPECT_EQ(0u, m_driver.Callbacks().DdiDeviceGetMode(m_id, &mode));

    // A fresh device starts with every change pending but 0x80000.
    HGrDevice other = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    m_driver.Clear();
    EXPECT_TRUE(GrDeviceValidate(other));
    EXPECT_EQ(Words({ 12, DDI_CMD_APPLY, GR_PENDING_ALL }), Only().bytes);
    GrDeviceDestroy(other);
    // The fixture's device is still the default one, so destroying the other leaves the answer at
    // true.
    EXPECT_TRUE(GrDeviceExists());
}

TEST_F(DeviceTest, MetricsSetPendingBitsOfTheCurrentModeOnly) {
    // Switching to a mode marks all of GR_PENDING_ALL, whereas choosing the current mode again
    // marks nothing.
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    ExpectPending(GR_PENDING_ALL);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    ExpectPending(0);

    static const struct Case {
        uint32_t metric;
        uint32_t pending;
    } s_cases[] = {
        { GR_METRIC_COLOR_BITS, 0x1 },
        { GR_METRIC_DRIVER_MODE, 0x4 },
        { GR_METRIC_FRAME_RATE_LIMIT, 0x10 },
        { GR_METRIC_WINDOW_Y, 0x400 },
        { GR_METRIC_VSYNC, 0x800 },
        { GR_METRIC_MATERIAL_QUALITY, 0x1000 },
        { GR_METRIC_HEIGHT, 0x2000 },
        { GR_METRIC_DRIVER_SHADING, 0x20000 },
        { GR_METRIC_BORDERLESS, 0x82400 },
        { GR_METRIC_CAPS, 0 },
    };
    for (const Case & c : s_cases) {
        GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, c.metric, 77);   // another mode: no bit
        ExpectPending(0);
        EXPECT_EQ(77u, GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, c.metric));
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, c.metric, 5);
        // Reading a metric applies what is pending first, so nothing is left for the check after
        // it. The value then changes from 5 to 6 to raise the bits again and look at them.
        EXPECT_EQ(5u, GrDeviceGetMetric(m_device, c.metric)) << c.metric;   // applies the change first
        ExpectPending(0);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, c.metric, 6);
        ExpectPending(c.pending);
    }
    // The loop left 6 in the windowed mode, which is the current one; the 77 stored for fullscreen
    // does not reach it.
    EXPECT_EQ(6u, IGrDeviceGetMaterialQuality(m_id));

    // The driver's reports mark nothing; its call-backs read the current mode.
    const DdiCallbacks & callbacks = m_driver.Callbacks();
    m_driver.ReportMetric(m_id, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_MAX_CX, 4096);
    ExpectPending(0);
    uint32_t value = 0;
    EXPECT_EQ(1u, callbacks.DdiDeviceGetMetric(m_id, GR_METRIC_TEXTURE_MAX_CX, &value));
    EXPECT_EQ(4096u, value);
    value = 9;
    // This metric was not reported, so the call-back returns 0 and leaves the output at 9. A
    // driver has to check the return value before using the result.
    EXPECT_EQ(0u, callbacks.DdiDeviceGetMetric(m_id, GR_METRIC_TEXTURE_MAX_CY, &value));
    EXPECT_EQ(9u, value);
    // The final argument asks for the change to be marked as pending. Width shares the bit 0x2000
    // with height.
    callbacks.DdiDeviceSetMetric(m_id, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640, 1);
    ExpectPending(0x2000);

    // The driver switching modes marks everything only when asked to.
    m_driver.ReportMode(m_id, GR_MODE_HIDDEN);
    EXPECT_EQ(GR_MODE_HIDDEN, GrDeviceGetMode(m_device));
    ExpectPending(0);
    callbacks.DdiDeviceSetMode(m_id, GR_MODE_WINDOWED, 1);
    ExpectPending(GR_PENDING_ALL);
    uint32_t mode = 0;
    EXPECT_EQ(1u, callbacks.DdiDeviceGetMode(m_id, &mode));
    EXPECT_EQ(GR_MODE_WINDOWED, mode);
}

TEST_F(DeviceTest, RefusedApplyKeepsTheChangesForTheNextTry) {
    GrDeviceSetTitle(m_device, L"Title");
    m_driver.SetResult(DDI_CMD_APPLY, DDI_RESULT_APPLY_FAILED);
    EXPECT_FALSE(GrDeviceValidate(m_device));
    EXPECT_EQ(Words({ 12, DDI_CMD_APPLY, GR_PENDING_TITLE }), Only().bytes);
    m_driver.Clear();
    // The second attempt is refused as well, and the clear is still sent after it: a failed apply
    // does not hold up the drawing commands.
    GrDeviceClear(m_device, GR_CLEAR_DEPTH, 0);     // opening the frame retries
    GrDeviceFlush(m_device);
    EXPECT_EQ((std::vector<uint32_t>{ DDI_CMD_APPLY, DDI_CMD_CLEAR }), m_driver.Commands());
    m_driver.SetResult(DDI_CMD_APPLY, DDI_RESULT_OK);
    // The title bit has outlived two refusals. The first call sees it applied at last, and the
    // second shows that success is what removes it.
    ExpectPending(GR_PENDING_TITLE);
    ExpectPending(0);
    EXPECT_STREQ("Title", m_driver.Callbacks().DdiDeviceGetTitle(m_id));
}

//===========================================================================
// Fog, material constants, smoothing
//===========================================================================
TEST_F(DeviceTest, FogStackRestoresThePushedRecord) {
    GrDeviceSetFog(m_device, 0x11223344, 1, 2);
    GrDeviceSetHaze(m_device, 3, 4);
    // Saves fog and haze together, so one pop brings back both. The values set next are different
    // and set inside a frame, to show that the pop sends the saved numbers with the frame's
    // applies-now word of 1.
    GrDevicePushFog(m_device);
    GrDeviceClear(m_device, GR_CLEAR_DEPTH, 0);     // inside a frame from here
    GrDeviceSetFog(m_device, 0x55667788, 5, 6);
    GrDeviceSetHaze(m_device, 7, 8);
    GrDeviceFlush(m_device);
    m_driver.Clear();
    GrDevicePopFog(m_device);
    GrDeviceFlush(m_device);
    const std::vector<Record> records = m_driver.Records();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(Words({ 24, DDI_CMD_FOG, 0x11223344, FloatWord(1), FloatWord(2), 1 }), records[0].bytes);
    EXPECT_EQ(Words({ 20, DDI_CMD_HAZE, FloatWord(3), FloatWord(4), 1 }), records[1].bytes);
    GrDeviceEndFrame(m_device);
    // Outside the frame again: applies-now 0 and the fog bit.
    m_driver.Clear();
    GrDevicePushFog(m_device);
    GrDevicePopFog(m_device);
    GrDeviceFlush(m_device);
    EXPECT_EQ(Words({ 24, DDI_CMD_FOG, 0x11223344, FloatWord(1), FloatWord(2), 0 }), m_driver.Records()[0].bytes);
    // The fog and haze records are sent again even though nothing changed between push and pop.
    // The flush then applies the pending bit, which puts the APPLY at index 2; haze has no bit
    // apart from fog's.
    EXPECT_EQ(Words({ 12, DDI_CMD_APPLY, GR_PENDING_FOG }), m_driver.Records()[2].bytes);
}

TEST_F(DeviceTest, MaterialConstantsGrowWithZeros) {
    const uint32_t id = GrMatConstGetId("GrDeviceTestConstant");
    const float value[4] = { 1, 2, 3, 4 };
    // Writing past the end grows the table to id + 3 constants of four floats. With id 0 that is
    // 12 floats: indexes 0 to 7 must read zero and the value starts at index 8.
    GrDeviceSetMaterialConstant(m_device, id + 2, value);
    uint32_t count = 0;
    const float * values = nullptr;
    m_driver.Callbacks().DdiDeviceGetConstants(m_id, &count, &values);
    ASSERT_EQ(id + 3, count);
    for (uint32_t i = 0; i < 4 * (id + 2); ++i)
        EXPECT_EQ(0, values[i]);
    EXPECT_EQ(0, memcmp(values + 4 * (id + 2), value, sizeof(value)));
}

TEST_F(DeviceTest, FrameTimeSmoothingOnASetClock) {
    // Replaces the running clock with one that moves only when told to, starting from the present
    // time. Frame lengths are then exact and the samples can be compared without slack for real
    // delays.
    CTestClock clock(TimeGetRealMs());

    // The sample of each frame: {milliseconds, smoothed milliseconds}.
    auto frame = [&] (unsigned ms) {
        clock.Advance(ms);
        m_driver.Clear();
        GrDeviceEndFrame(m_device);
        for (const Record & record : m_driver.Records()) {
            if (record.command == DDI_CMD_PERF_GRAPH_SAMPLE) {
                const float * samples = record.As<DdiCmdPerfGraphSample>().samples;
                return std::vector<float>{ samples[0], samples[1] };
            }
        }
        ADD_FAILURE() << "no frame-time sample";
        return std::vector<float>();
    };
    // Sets the starting point for the next difference. Its own sample depends on when the device
    // was created, so it is ignored.
    frame(0);
    // A long frame is shown as it was (with the carried error) and clears the error.
    std::vector<float> sample = frame(500);
    EXPECT_EQ(500.0f, sample[0]);
    // The smoothed value is checked on this second long frame, not the first, because the first
    // may still carry error from before.
    sample = frame(500);
    EXPECT_EQ((std::vector<float>{ 500, 500 }), sample);

    // Short frames move the smoothed time an eighth of the way each time; the output
    // carries an eighth of the accumulated error.
    const float smoothed = frame(16)[1] / 1000.0f;   // A' = A + (0.016 - A) / 8, error 0
    float a = smoothed;
    float e = 0.016f - smoothed;
    for (unsigned i = 0; i < 4; ++i) {
        sample = frame(16);
        // Continuing those numbers, a becomes 0.3866, and the output is that minus 0.0529, about
        // 333.6 ms. The error is taken from the output, not from a, and has to be updated after
        // the output has used the old value.
        a += (0.016f - a) * 0.125f;
        const float output = a + 0.125f * e;
        e += 0.016f - output;
        EXPECT_EQ(16.0f, sample[0]);
        EXPECT_NEAR(output * 1000.0f, sample[1], 1e-3f) << i;
    }
}

} // namespace
