/*
 * Checks how long Direct3D stays loaded, judged by whether d3d9.dll is in the process. The binding
 * tests start from DxTestReset and assert that the module is absent, because a leftover one would
 * spoil the later checks. Replaceable creation functions make loading fail by exception or by a
 * null result, and a log queue tells the two apart. A death test covers the report of a failed
 * result check.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "engine/gr/dx9/dxlocal.h"
#include "base/rtl/log.h"
#include "dxtest.h"

namespace {

// GetModuleHandleA adds no reference, so asking does not keep the module loaded.
bool D3dLoaded () {
    return GetModuleHandleA("d3d9.dll") != nullptr;
}

IDirect3D9 * WINAPI FaultingCreate (UINT) {
    DxTestWriteNull();
    return nullptr;
}

IDirect3D9 * WINAPI RaisingCreate (UINT) {
    RaiseException(0xE0000035, 0, 0, nullptr);
    return nullptr;
}

IDirect3D9 * WINAPI NullCreate (UINT) {
    return nullptr;
}

// Messages logged while a queue lives.
std::wstring LogText (CLogQueue * queue) {
    std::wstring text;
    int severity;
    // Each entry becomes "severity:text" on its own line, which is why the fault test searches for
    // a "2:" prefix.
    while (const wchar_t * line = LogQueueGetNext(queue, &severity))
        text += std::to_wstring(severity) + L":" + line + L"\n";
    return text;
}

} // namespace

TEST(DxBind, DevicesHoldDirect3DUntilTheLastRelease) {
    DxTestReset();
    ASSERT_FALSE(D3dLoaded());
    EXPECT_TRUE(DxBindAcquire());
    EXPECT_TRUE(DxBindAcquire());
    IDirect3D9 * d3d = DxBindGet();
    EXPECT_TRUE(d3d);
    EXPECT_LT(0u, DxAdapterCount());
    DxBindRelease();
    EXPECT_TRUE(D3dLoaded());
    EXPECT_EQ(d3d, DxBindGet());               // the same object for the process
    // Two acquires are matched by two releases; the DxBindGet calls in between add nothing to
    // release.
    DxBindRelease();
    EXPECT_FALSE(D3dLoaded());
    EXPECT_EQ(0u, DxAdapterCount());
}

TEST(DxBind, FaultWhileLoadingAnswersNoDirect3D) {
    DxTestReset();
    ASSERT_FALSE(D3dLoaded());
    for (DxCreateProc create : { FaultingCreate, RaisingCreate }) {
        CLogQueue * log = LogQueueCreate(0);
        const DxCreateProc old = IDxBindSetCreateProc(create);
        EXPECT_FALSE(DxBindAcquire());           // a device would answer "no Direct3D"
        // Restored before the ASSERT below, which leaves the test on failure and would otherwise
        // keep the substitute installed.
        IDxBindSetCreateProc(old);
        // A failed acquire is still paired with a release.
        DxBindRelease();
        const std::wstring text = LogText(log);
        LogQueueDestroy(log);
        EXPECT_NE(std::wstring::npos, text.find(L"2:Direct3D9 initialization exception caught")) << text;
        // The binding forgot the module without unloading it: what faulted is not trusted.
        HMODULE module = GetModuleHandleA("d3d9.dll");
        ASSERT_TRUE(module);
        FreeLibrary(module);
        EXPECT_FALSE(D3dLoaded());
    }
    // A creation that answers nothing is no exception: nothing is logged.
    CLogQueue * log = LogQueueCreate(0);
    const DxCreateProc old = IDxBindSetCreateProc(NullCreate);
    EXPECT_FALSE(DxBindAcquire());
    IDxBindSetCreateProc(old);
    EXPECT_TRUE(DxBindGet());                    // loaded once the export answers
    DxBindRelease();
    EXPECT_FALSE(D3dLoaded());
    EXPECT_EQ(L"", LogText(log));
    LogQueueDestroy(log);
}

TEST(DxCheckResultDeathTest, AssertsTheResultWithTheCallersFileAndLine) {
    // The EXPECT_EXIT must stay on the very next line, or the expected number no longer matches.
    const int line = __LINE__ + 1;
    EXPECT_EXIT(DX_CHECK((HRESULT)0x8876086c), ::testing::ExitedWithCode(1),
        "Assertion failed: !FAILED\\(result\\), result = 0x8876086c\\s+File: .*dx9.dxbind_test\\.cpp\\s+Line: "
        + std::to_string(line));
}
