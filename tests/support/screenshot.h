// Screenshots for a person to look at: pixels read back from a device, written as a
// bitmap beside the test program, or as a binary PPM where a test compares them with a
// screen grab. Header only, for test programs linked with the graphics core.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "base/rtl/array.h"
#include "engine/gr/grimage.h"
#include "support/diskfile.h"

namespace screenshot {

// pixels: XRGB 8888, width x height, top row first.
inline void WriteBesideProgram (const wchar_t filename[], const uint32_t pixels[], uint32_t width, uint32_t height) {
    const std::wstring name = diskfile::ExeFile(filename);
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

// Writes 32-bit pixels (rows top down) as a binary PPM at path.
inline void WritePpm (const char path[], const std::vector<uint32_t> & pixels, uint32_t width, uint32_t height) {
    FILE * file = fopen(path, "wb");
    ASSERT_TRUE(file) << path;
    fprintf(file, "P6\n%u %u\n255\n", width, height);
    for (uint32_t pixel : pixels) {
        const unsigned char rgb[3] = { (unsigned char)(pixel >> 16), (unsigned char)(pixel >> 8), (unsigned char)pixel };
        fwrite(rgb, 1, 3, file);
    }
    fclose(file);
}

} // namespace screenshot
