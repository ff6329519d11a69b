// Colour conversions. Components are floats from 0 to 1 unless they are bytes.
#pragma once
#include <cstdint>

// Hue, saturation and lightness; every result component is clamped to [0, 1].
void ColorRgbToHsl (float r, float g, float b, float * h, float * s, float * l);
void ColorHslToRgb (float h, float s, float l, float * r, float * g, float * b);

// Per component 255 - sum(255 - c) / count over count > 0 byte triples {r, g, b}: the
// integer average rounded up.
void ColorAverage (unsigned count, const uint8_t rgbTriples[], uint8_t out[3]);
