// Texel sampling: the alpha of one texel of a DXT5 level at a texture coordinate,
// read straight from its block without decoding the image. Any thread.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

// A texture coordinate, each component 0 .. 1.
struct ImgTexCoord {
    float x;
    float y;
};

// Alpha 0 .. 255 of the texel nearest below uv in the DXT5 level `bits` of dims pixels.
unsigned ImgSampleAlphaDxt5 (const void * bits, EGrFormat format, Coord2u dims, ImgTexCoord uv);
