// Screenshots for a person to look at: pixels read back from a device, written as a
// bitmap beside the test program. Header only, for test programs linked with the
// graphics core.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include "base/rtl/array.h"
#include "engine/gr/grimage.h"

namespace screenshot {

// pixels: XRGB 8888, width x height, top row first.
inline void WriteBesideProgram (const wchar_t filename[], const uint32_t pixels[], uint32_t width, uint32_t height) {
    wchar_t path[MAX_PATH];
    std::wstring name(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    name = name.substr(0, name.find_last_of(L"\\/") + 1) + filename;
    TArray<uint8_t> data;
    const void * const bits[] = { pixels };
    ASSERT_TRUE(GrImageWrite(&data, name.c_str(), bits, nullptr, GR_FORMAT_XRGB8888, { width, height }, 1));
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, data.Ptr(), data.Count(), &written, nullptr));
    EXPECT_EQ(data.Count(), written);
    CloseHandle(file);
}

} // namespace screenshot
