// Screenshots of device tests, written beside the test program for a person to look at.
#pragma once

#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace ppm {

// Writes 32-bit pixels (rows top down) as a binary PPM.
inline void Write (const char path[], const std::vector<uint32_t> & pixels, uint32_t width, uint32_t height) {
    FILE * file = fopen(path, "wb");
    ASSERT_TRUE(file) << path;
    fprintf(file, "P6\n%u %u\n255\n", width, height);
    for (uint32_t pixel : pixels) {
        const unsigned char rgb[3] = { (unsigned char)(pixel >> 16), (unsigned char)(pixel >> 8), (unsigned char)pixel };
        fwrite(rgb, 1, 3, file);
    }
    fclose(file);
}

} // namespace ppm
