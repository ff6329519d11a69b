// Pixel values for image tests, written out independently of the library's own
// channel helpers.
#pragma once

#include <cstdint>

namespace pixel {

// An A8R8G8B8 pixel from its channels, each 0..255.
inline uint32_t Argb (uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

} // namespace pixel
