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
#include "base/rtl/crc.h"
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

// pixels as WriteBesideProgram takes them, as a PNG of RGB rows kept in stored (not
// compressed) zlib blocks: any viewer reads it, and no encoder is needed.
inline void WritePngBesideProgram (const wchar_t filename[], const uint32_t pixels[], uint32_t width,
                                   uint32_t height) {
    std::vector<uint8_t> raw;
    raw.reserve((size_t)height * (width * 3 + 1));
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);                       // filter: none
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[(size_t)y * width + x];
            raw.push_back((uint8_t)(p >> 16));
            raw.push_back((uint8_t)(p >> 8));
            raw.push_back((uint8_t)p);
        }
    }
    auto put32 = [] (std::vector<uint8_t> & out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back((uint8_t)(v >> shift));
    };
    std::vector<uint8_t> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    auto chunk = [&] (const char type[4], const std::vector<uint8_t> & body) {
        put32(png, (uint32_t)body.size());
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        png.insert(png.end(), typed.begin(), typed.end());
        put32(png, CrcCompute(0, typed.data(), typed.size()));
    };
    std::vector<uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), { 8, 2, 0, 0, 0 });    // 8 bits, RGB
    chunk("IHDR", header);
    std::vector<uint8_t> zlib = { 0x78, 0x01 };
    const size_t BLOCK = 65535;
    for (size_t at = 0; at < raw.size() || raw.empty(); at += BLOCK) {
        const size_t n = raw.size() - at < BLOCK ? raw.size() - at : BLOCK;
        zlib.push_back(at + n == raw.size() ? 1 : 0);
        zlib.insert(zlib.end(), { (uint8_t)n, (uint8_t)(n >> 8), (uint8_t)~n, (uint8_t)(~n >> 8) });
        zlib.insert(zlib.end(), raw.begin() + (ptrdiff_t)at, raw.begin() + (ptrdiff_t)(at + n));
        if (raw.empty())
            break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(zlib, b << 16 | a);
    chunk("IDAT", zlib);
    chunk("IEND", {});
    const std::wstring name = diskfile::ExeFile(filename);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, png.data(), (DWORD)png.size(), &written, nullptr));
    EXPECT_EQ(png.size(), (size_t)written);
    CloseHandle(file);
}

} // namespace screenshot
