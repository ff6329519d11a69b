#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <type_traits>
#include <vector>
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxlocal.h"
#include "base/os/win32/osfpu.h"
#include "dxtest.h"

namespace {

// What a test procedure saw of one record.
struct Seen {
    uint32_t    command;
    uint32_t    ddiIndex;
    DxContext * context;
    uint32_t    bytes;
    uint32_t    precision;
};

std::vector<Seen> s_seen;
uint32_t          s_results[DDI_COMMANDS];

uint32_t Recording (uint32_t ddiIndex, DxContext * context, const void * record, uint32_t bytes) {
    DdiCommand hdr;
    DdiRecordRead(&hdr, record);
    s_seen.push_back({ hdr.command, ddiIndex, context, bytes, OsFpuGetPrecision() });
    return s_results[hdr.command];
}

// Puts the recording procedure in command slots for one test.
class CRecordingSlots {
public:
    explicit CRecordingSlots (std::initializer_list<uint32_t> commands) {
        s_seen.clear();
        memset(s_results, 0, sizeof(s_results));
        for (uint32_t command : commands)
            m_saved.push_back({ command, IDxSetCommandProc(command, Recording) });
    }
    ~CRecordingSlots () {
        for (const Saved & saved : m_saved)
            IDxSetCommandProc(saved.command, saved.proc);
    }
private:
    struct Saved {
        uint32_t      command;
        DxCommandProc proc;
    };
    std::vector<Saved> m_saved;
};

// A buffer of records as the core writes them.
class CBuffer {
public:
    template <class T>
    CBuffer & Add (T record) {
        static_assert(std::is_class<T>::value, "a record; Cmd() for a bare command");
        const uint8_t * bytes = (const uint8_t *)&record;
        m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof(T));
        return *this;
    }
    CBuffer & Cmd (uint32_t command) { return Add(DdiCommand{ sizeof(DdiCommand), command }); }
    CBuffer & Create (uint32_t adapter) {
        return Add(DdiCmdCreateDevice{ { sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE }, adapter, &s_callbacks });
    }
    uint32_t Send (uint32_t ddiIndex) const { return DxDdiEntry(ddiIndex, (uint32_t)m_bytes.size(), m_bytes.data()); }
private:
    static const DdiCallbacks s_callbacks;
    std::vector<uint8_t> m_bytes;
};
const DdiCallbacks CBuffer::s_callbacks = DxTestCallbacks();

std::vector<uint32_t> SeenCommands () {
    std::vector<uint32_t> commands;
    for (const Seen & seen : s_seen)
        commands.push_back(seen.command);
    return commands;
}

// An adapter query whose answer is stubbed: the entry still trims the table after it,
// which unbinds the thread when no device is left.
void TrimTable () {
    CRecordingSlots slots({ DDI_CMD_ADAPTER_INFO });
    CBuffer().Cmd(DDI_CMD_ADAPTER_INFO).Send(0);
}

DWORD WINAPI QueryOnOtherThread (void * result) {
    const DdiCmdAdapterInfo query = { { sizeof(DdiCmdAdapterInfo), DDI_CMD_ADAPTER_INFO }, 0, 0, nullptr, nullptr,
        nullptr };
    *(uint32_t *)result = DxDdiEntry(0, sizeof(query), &query);
    return 0;
}

DWORD WINAPI EmptyCall (void *) {
    DxDdiEntry(0, 0, nullptr);
    return 0;
}

// A context as command 12 leaves it (Direct3D loaded, the window made, no Direct3D device yet).
class DxEntryContextTest : public ::testing::Test {
protected:
    void SetUp () override {
        CBuffer().Create(0).Send(INDEX);
        m_context = DxContextGet(INDEX);
        ASSERT_TRUE(m_context);
    }
    void TearDown () override {
        CBuffer().Cmd(DDI_CMD_DESTROY_DEVICE).Send(INDEX);
        EXPECT_EQ(0u, IDxContextCount());
    }
    static const uint32_t INDEX = 1;
    DxContext * m_context = nullptr;
};

TEST(DxDdiEntry, EmptyCallGrowsTheTableAndAnswersDone) {
    EXPECT_EQ(DDI_RESULT_OK, DxDdiEntry(5, 0, nullptr));
    EXPECT_EQ(6u, IDxContextCount());
    EXPECT_EQ(nullptr, DxContextGet(5));
    EXPECT_EQ(GetCurrentThreadId(), IDxBoundThread());
    TrimTable();
    EXPECT_EQ(0u, IDxContextCount());
    EXPECT_EQ(0u, IDxBoundThread());
}

TEST(DxDdiEntry, AnswersTheLastRecordWithLostReadAsDone) {
    // Commands 26 and 27 stand for any record: they need no device.
    const uint32_t A = DDI_CMD_ADAPTER_INFO, B = DDI_CMD_ENUM_MODE;
    static const struct Case {
        std::vector<uint32_t> commands;
        uint32_t              resultA, resultB;
        uint32_t              expected;
    } s_cases[] = {
        { { DDI_CMD_RESERVED_19, DDI_CMD_RESERVED_31, 40, DDI_CMD_SHADER }, 0, 0, DDI_RESULT_UNKNOWN_COMMAND },
        { { A }, DDI_RESULT_DEVICE_LOST, 0, DDI_RESULT_OK },
        { { A }, DDI_RESULT_TARGET_LOST, 0, DDI_RESULT_OK },
        { { A }, DDI_RESULT_OUT_OF_VIDMEM, 0, DDI_RESULT_OUT_OF_VIDMEM },
        { { A, DDI_CMD_RESERVED_19 }, DDI_RESULT_DEVICE_LOST, 0, DDI_RESULT_UNKNOWN_COMMAND },
        { { DDI_CMD_RESERVED_19, A }, DDI_RESULT_DEVICE_LOST, 0, DDI_RESULT_OK },
        // Every record runs, whatever the ones before answered.
        { { A, B, A }, DDI_RESULT_NO_MODE, DDI_RESULT_OK, DDI_RESULT_NO_MODE },
        { { B, A, B }, DDI_RESULT_NO_MODE, DDI_RESULT_NOT_SUPPORTED, DDI_RESULT_NOT_SUPPORTED },
    };
    for (const Case & c : s_cases) {
        CRecordingSlots slots({ A, B });
        s_results[A] = c.resultA;
        s_results[B] = c.resultB;
        CBuffer buffer;
        std::vector<uint32_t> known;
        for (uint32_t command : c.commands) {
            buffer.Cmd(command);
            if (command == A || command == B)
                known.push_back(command);
        }
        EXPECT_EQ(c.expected, buffer.Send(0)) << "case " << &c - s_cases;
        EXPECT_EQ(known, SeenCommands()) << "case " << &c - s_cases;
    }
    EXPECT_EQ(0u, IDxBoundThread());
}

TEST(DxDdiEntry, RecordsRunAtSinglePrecisionAndTheCallersSettingReturns) {
    CRecordingSlots slots({ DDI_CMD_ENUM_MODE });
    for (uint32_t precision : { OS_FPU_PRECISION_EXTENDED, OS_FPU_PRECISION_DOUBLE }) {
        const uint32_t old = OsFpuSetPrecision(precision);
        CBuffer().Cmd(DDI_CMD_ENUM_MODE).Send(0);
        EXPECT_EQ(precision, OsFpuGetPrecision());
        OsFpuSetPrecision(old);
        ASSERT_FALSE(s_seen.empty());
        EXPECT_EQ(OS_FPU_PRECISION_SINGLE, s_seen.back().precision);
    }
    TrimTable();
}

TEST(DxDdiEntry, DrawBatchAdvancesByItsWholeLength) {
    CRecordingSlots slots({ DDI_CMD_DRAW_BATCH, DDI_CMD_ENUM_MODE });
    // An item inside the batch would assert if the entry ran it on its own.
    const DdiCmdShader item = { { sizeof(DdiCmdShader), DDI_CMD_DRAW_GEOSET }, 1, 0 };
    const DdiCmdDrawBatch batch = { { sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH }, 0xFF000000,
        sizeof(DdiCmdDrawBatch) + sizeof(item) };
    CBuffer().Create(0).Send(2);
    EXPECT_EQ(DDI_RESULT_OK, CBuffer().Add(batch).Add(item).Cmd(DDI_CMD_ENUM_MODE).Send(2));
    EXPECT_EQ((std::vector<uint32_t>{ DDI_CMD_DRAW_BATCH, DDI_CMD_ENUM_MODE }), SeenCommands());
    EXPECT_EQ(batch.totalBytes, s_seen[0].bytes);
    CBuffer().Cmd(DDI_CMD_DESTROY_DEVICE).Send(2);
}

TEST(DxDdiEntry, DeviceThreeFirstGivesFourEntriesAndItsDestructionUnbinds) {
    EXPECT_EQ(DDI_RESULT_OK, CBuffer().Create(0).Send(3));
    ASSERT_EQ(4u, IDxContextCount());
    for (uint32_t index = 0; index < 3; ++index)
        EXPECT_EQ(nullptr, DxContextGet(index));
    DxContext * context = DxContextGet(3);
    ASSERT_TRUE(context);
    EXPECT_EQ(3u, context->ddiIndex);
    DxAdapter adapter;
    ASSERT_TRUE(DxAdapterGet(0, &adapter));
    EXPECT_EQ(0, memcmp(&adapter, &context->adapter, sizeof(adapter)));     // the adapter's record, copied
    EXPECT_EQ(GetCurrentThreadId(), IDxBoundThread());

    EXPECT_EQ(DDI_RESULT_OK, CBuffer().Cmd(DDI_CMD_DESTROY_DEVICE).Send(3));
    EXPECT_EQ(0u, IDxContextCount());
    EXPECT_EQ(0u, IDxBoundThread());
}

TEST(DxDdiEntry, CreateWithoutTheAdapterAnswersNoDevice) {
    EXPECT_EQ(DDI_RESULT_NO_DEVICE, CBuffer().Create(DxAdapterCount() + 7).Send(0));
    EXPECT_TRUE(DxContextGet(0));
    EXPECT_EQ(DDI_RESULT_OK, CBuffer().Cmd(DDI_CMD_DESTROY_DEVICE).Send(0));
    EXPECT_EQ(0u, IDxContextCount());
}

TEST(DxDdiEntry, AdapterQueryAloneLeavesTheDriverUnbound) {
    uint32_t flags = 0;
    const DdiCmdAdapterInfo query = { { sizeof(DdiCmdAdapterInfo), DDI_CMD_ADAPTER_INFO }, 0, 0, nullptr, &flags,
        nullptr };
    EXPECT_EQ(DDI_RESULT_OK, DxDdiEntry(0, sizeof(query), &query));
    EXPECT_NE(0u, flags);
    EXPECT_EQ(0u, IDxContextCount());
    EXPECT_EQ(0u, IDxBoundThread());

    // So another thread may use the driver now.
    uint32_t result = DDI_RESULT_UNKNOWN_COMMAND;
    HANDLE thread = CreateThread(nullptr, 0, QueryOnOtherThread, &result, 0, nullptr);
    ASSERT_TRUE(thread);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
    CloseHandle(thread);
    EXPECT_EQ(DDI_RESULT_OK, result);
    EXPECT_EQ(0u, IDxBoundThread());
    DxTestReset();
}

TEST(DxDdiEntry, RecordAfterCreateOrDestroyInOneCallSeesTheTableAsItIsNow) {
    CRecordingSlots slots({ DDI_CMD_RESERVED_19 });
    CBuffer().Create(0).Cmd(DDI_CMD_RESERVED_19).Cmd(DDI_CMD_DESTROY_DEVICE).Cmd(DDI_CMD_RESERVED_19)
        .Create(0).Cmd(DDI_CMD_RESERVED_19).Send(2);
    ASSERT_EQ(3u, s_seen.size());
    ASSERT_TRUE(s_seen[0].context);
    EXPECT_EQ(2u, s_seen[0].context->ddiIndex);
    EXPECT_EQ(nullptr, s_seen[1].context);       // the destroyed context is never handed on
    ASSERT_TRUE(s_seen[2].context);
    EXPECT_EQ(DxContextGet(2), s_seen[2].context);
    // The destruction emptied the table and unbound the thread; the new context binds it
    // again, so no other thread may take the driver while the device lives.
    EXPECT_EQ(GetCurrentThreadId(), IDxBoundThread());
    CBuffer().Cmd(DDI_CMD_DESTROY_DEVICE).Send(2);
    EXPECT_EQ(0u, IDxContextCount());
}

TEST_F(DxEntryContextTest, CommandsWithoutDeviceOrWhileLostAreAnswered) {
    CRecordingSlots slots({ DDI_CMD_COPY_BACK_BUFFER, DDI_CMD_USED_TEXTURES, DDI_CMD_PREPARE_SHADER });
    // Without a Direct3D device: 32 answers no device, 33 is skipped.
    EXPECT_EQ(DDI_RESULT_NO_DEVICE, CBuffer().Cmd(DDI_CMD_PREPARE_SHADER).Send(INDEX));
    EXPECT_EQ(DDI_RESULT_OK, CBuffer().Cmd(DDI_CMD_USED_TEXTURES).Send(INDEX));
    EXPECT_TRUE(s_seen.empty());
    CBuffer().Cmd(DDI_CMD_COPY_BACK_BUFFER).Send(INDEX);
    EXPECT_EQ(1u, s_seen.size());

    // While lost, 3 is answered (device lost, read as done) without running.
    s_seen.clear();
    m_context->devLost = true;
    EXPECT_EQ(DDI_RESULT_OK, CBuffer().Cmd(DDI_CMD_COPY_BACK_BUFFER).Cmd(DDI_CMD_USED_TEXTURES).Send(INDEX));
    EXPECT_TRUE(s_seen.empty());
    m_context->devLost = false;
}

TEST_F(DxEntryContextTest, DrawBatchIsSkippedWhileTheOpenSceneCannotBeShown) {
    const DdiCmdDrawBatch batch = { { sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH }, 0, sizeof(DdiCmdDrawBatch) };
    static const struct Case {
        bool     inScene, devLost, rebuild;
        uint32_t expected;
    } s_cases[] = {
        { true,  true,  false, DDI_RESULT_OK },
        { true,  false, true,  DDI_RESULT_OK },
    };
    for (const Case & c : s_cases) {
        m_context->inScene          = c.inScene;
        m_context->devLost          = c.devLost;
        m_context->rebuildRequested = c.rebuild;
        EXPECT_EQ(c.expected, CBuffer().Add(batch).Send(INDEX)) << c.inScene << c.devLost << c.rebuild;
    }
    m_context->inScene = m_context->devLost = m_context->rebuildRequested = false;
}

TEST_F(DxEntryContextTest, CommandsThatDrawOpenTheSceneFirst) {
    // A Direct3D device of the test's own in the context, as the first mode application
    // would leave it.
    HWND window = CreateWindowExW(0, L"STATIC", L"dx9 test", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth  = 16;
    params.BackBufferHeight = 16;
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    params.SwapEffect       = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow    = window;
    params.Windowed         = TRUE;
    IDirect3DDevice9 * device = nullptr;
    ASSERT_EQ(D3D_OK, DxBindGet()->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
        &params, &device));
    m_context->device = device;

    CRecordingSlots slots({ DDI_CMD_CLEAR });
    // A lost device is restored first; while that fails (no window to reset it in) the
    // clear is not run.
    HWND devWindow = m_context->devWindow;
    m_context->devWindow = nullptr;
    m_context->devLost = true;
    CBuffer().Cmd(DDI_CMD_CLEAR).Send(INDEX);
    EXPECT_TRUE(s_seen.empty());
    EXPECT_FALSE(m_context->inScene);
    m_context->devLost = false;
    m_context->devWindow = devWindow;
    CBuffer().Cmd(DDI_CMD_CLEAR).Send(INDEX);
    EXPECT_EQ(1u, s_seen.size());
    EXPECT_TRUE(m_context->inScene);
    // An open scene is not begun again (Direct3D would refuse a second BeginScene).
    CBuffer().Cmd(DDI_CMD_CLEAR).Send(INDEX);
    EXPECT_EQ(2u, s_seen.size());

    EXPECT_EQ(D3D_OK, device->EndScene());
    m_context->inScene = false;
    m_context->device  = nullptr;
    device->Release();
    DestroyWindow(window);
}

TEST(DxNullDdiEntry, AnswersNotSupportedToEveryRecord) {
    const DdiCmdDrawBatch batch = { { sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH }, 0, sizeof(DdiCmdDrawBatch) };
    std::vector<uint8_t> create(sizeof(DdiCmdCreateDevice), 0xCD);   // never read
    const DdiCommand present = { sizeof(DdiCmdPresent), DDI_CMD_PRESENT };
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, DxNullDdiEntry(0, (uint32_t)create.size(), create.data()));
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, DxNullDdiEntry(1, sizeof(present), &present));
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, DxNullDdiEntry(2, sizeof(batch), &batch));
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, DxNullDdiEntry(3, 0, nullptr));
}

TEST(DxDdiEntryDeathTest, MisuseAsserts) {
    // A second thread while the first is bound.
    EXPECT_EXIT({
        DxDdiEntry(0, 0, nullptr);
        HANDLE thread = CreateThread(nullptr, 0, EmptyCall, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
    }, ::testing::ExitedWithCode(1), "s_threadId == threadId");
    // A command that needs the Direct3D device before it exists.
    EXPECT_EXIT(CBuffer().Create(0).Cmd(DDI_CMD_PRESENT).Send(0), ::testing::ExitedWithCode(1), "context->device");
    // A batch that is not skipped runs, and needs the Direct3D device.
    EXPECT_EXIT(CBuffer().Create(0).Add(DdiCmdDrawBatch{ { sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH }, 0,
        sizeof(DdiCmdDrawBatch) }).Send(0), ::testing::ExitedWithCode(1), "context->device");
    // Batch items outside a batch.
    EXPECT_EXIT(CBuffer().Cmd(DDI_CMD_TEXTURE_SET).Send(0), ::testing::ExitedWithCode(1),
        "Encountered draw command outside of draw batch");
    // A destroyed object of a type the driver holds nothing for.
    EXPECT_EXIT(CBuffer().Create(0).Add(DdiCmdDestroy{ { sizeof(DdiCmdDestroy), DDI_CMD_DESTROY }, DDI_TYPE_MODEL, 1 })
        .Send(0), ::testing::ExitedWithCode(1), "No valid case for switch variable 'cmd.type'");
}

} // namespace
