// A small pixel buffer behind an AlertSurface, for drawing tests of the dialog kit:
// every pixel starts as one background value, and a drawing is compared with a map
// of characters, each standing for an expected pixel. Header only, for test programs.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "vd/alert/alertdlg.h"

namespace surface {

// Blue, green, red of a 0xAARRGGBB colour as the buffer holds it.
inline uint32_t Rgb (uint32_t colour) {
    return colour & 0xFFFFFF;
}

class CBuffer {
public:
    CBuffer (unsigned width, unsigned height, uint32_t background)
        : m_width(width), m_height(height), m_pixels(width * height * 3) {
        for (unsigned i = 0; i < width * height; ++i)
            Set(i % width, i / width, background);
        m_surface = AlertSurface();
        m_surface.pixels   = m_pixels.data();
        m_surface.rowWidth = width;
        m_surface.height   = height;
    }
    void Set (unsigned x, unsigned y, uint32_t rgb) {
        uint8_t * p = &m_pixels[(y * m_width + x) * 3];
        p[0] = (uint8_t)rgb;
        p[1] = (uint8_t)(rgb >> 8);
        p[2] = (uint8_t)(rgb >> 16);
    }
    uint32_t At (unsigned x, unsigned y) const {
        const uint8_t * p = &m_pixels[(y * m_width + x) * 3];
        return p[0] | p[1] << 8 | p[2] << 16;
    }
    // Compares every pixel with rows of characters, each mapped to a 0xRRGGBB value.
    void Expect (const std::vector<std::string> & rows, const std::map<char, uint32_t> & legend,
        const char what[]) const {
        ASSERT_EQ(m_height, rows.size()) << what;
        for (unsigned y = 0; y < m_height; ++y) {
            ASSERT_EQ(m_width, rows[y].size()) << what << " row " << y;
            for (unsigned x = 0; x < m_width; ++x) {
                auto expected = legend.find(rows[y][x]);
                ASSERT_NE(legend.end(), expected) << "no legend for '" << rows[y][x] << "'";
                EXPECT_EQ(expected->second, At(x, y)) << what << ": pixel " << x << "," << y
                    << " got 0x" << std::hex << At(x, y) << " expected 0x" << expected->second << std::dec;
            }
        }
    }
    const AlertSurface & Surface () const { return m_surface; }

    unsigned             m_width;
    unsigned             m_height;
    std::vector<uint8_t> m_pixels;
    AlertSurface         m_surface;
};

// The client area of a window as it shows now, 0xRRGGBB per pixel, rows top-down.
inline std::vector<uint32_t> CaptureClient (HWND window, unsigned width, unsigned height) {
    std::vector<uint32_t> pixels(width * height);
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = (LONG)width;
    info.bmiHeader.biHeight = -(LONG)height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void * bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, (int)width, (int)height, dc, 0, 0, SRCCOPY);
        GdiFlush();
        const uint32_t * p = (const uint32_t *)bits;
        for (unsigned i = 0; i < width * height; ++i)
            pixels[i] = p[i] & 0xFFFFFF;
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return pixels;
}

// Writes 0xRRGGBB pixels as a 24-bit BMP for a person to look at.
inline bool SaveBmp (const std::string & path, const std::vector<uint32_t> & pixels, unsigned width, unsigned height) {
    const unsigned stride = (width * 3 + 3) & ~3u;
    std::vector<uint8_t> rows(stride * height);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            uint32_t c = pixels[(height - 1 - y) * width + x];
            uint8_t * p = &rows[y * stride + x * 3];
            p[0] = (uint8_t)c;
            p[1] = (uint8_t)(c >> 8);
            p[2] = (uint8_t)(c >> 16);
        }
    }
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = (LONG)width;
    header.biHeight = (LONG)height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + (DWORD)rows.size();
    FILE * out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    fwrite(&file, sizeof(file), 1, out);
    fwrite(&header, sizeof(header), 1, out);
    fwrite(rows.data(), rows.size(), 1, out);
    return fclose(out) == 0;
}

// The folder of the running test program, with its separator.
inline std::string ExeFolder () {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// Handles every message waiting for the thread, then one idle pass (the redraws).
inline void PumpAll () {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
        OsWindowPumpMessage(false);
    OsWindowPumpMessage(false);
}

} // namespace surface
