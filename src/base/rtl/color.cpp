/*
 * Converts colours between RGB and HSL and averages byte triples. Hue is a fraction of a full
 * turn, with red at 0, green at 1/3 and blue at 2/3. The way back to RGB derives two levels, p and
 * q, from lightness and saturation, then samples one curve three times, a third of a turn apart.
 * No state is kept between calls.
 */
#include "base/rtl/color.h"
#include "base/rtl/err.h"

static inline float Clamp01 (float v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// Corrects by one turn at most, which is enough for a hue in [0, 1] shifted by a third.
static inline float Wrap01 (float t) {
    if (t < 0)
        return t + 1;
    if (t > 1)
        return t - 1;
    return t;
}

void ColorRgbToHsl (float r, float g, float b, float * h, float * s, float * l) {
    float max = r > g ? r : g;
    max = b > max ? b : max;
    float min = r < g ? r : g;
    min = b < min ? b : min;
    float lightness = (max + min) / 2;
    float hue = 0;
    float saturation = 0;
    // Equal components are a grey: d would be 0 and divide below, so hue and saturation stay 0.
    if (max != min) {
        float d = max - min;
        saturation = lightness < 0.5f ? d / (max + min) : d / (2 - max - min);
        float dr = ((max - r) / 6 + d / 2) / d;
        float dg = ((max - g) / 6 + d / 2) / d;
        float db = ((max - b) / 6 + d / 2) / d;
        if (r == max)
            hue = db - dg;
        else if (g == max)
            hue = 1.0f / 3 + dr - db;
        else
            hue = 2.0f / 3 + dg - dr;
        // With red the largest, the difference can be negative: r = 1, g = 0, b = 0.5 gives -1/12,
        // which wraps to 11/12.
        hue = Wrap01(hue);
    }
    *h = Clamp01(hue);
    *s = Clamp01(saturation);
    *l = Clamp01(lightness);
}

static float HueToComponent (float p, float q, float t) {
    t = Wrap01(t);
    if (6 * t < 1)
        return p + (q - p) * 6 * t;
    if (2 * t < 1)
        return q;
    if (3 * t < 2)
        return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

void ColorHslToRgb (float h, float s, float l, float * r, float * g, float * b) {
    if (s == 0) {
        *r = *g = *b = Clamp01(l);
        return;
    }
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    float p = 2 * l - q;
    *r = Clamp01(HueToComponent(p, q, h + 1.0f / 3));
    *g = Clamp01(HueToComponent(p, q, h));
    *b = Clamp01(HueToComponent(p, q, h - 1.0f / 3));
}

void ColorAverage (unsigned count, const uint8_t rgbTriples[], uint8_t out[3]) {
    ASSERT(count);
    for (unsigned component = 0; component < 3; ++component) {
        unsigned missing = 0;
        for (unsigned i = 0; i < count; ++i)
            missing += 255u - rgbTriples[3 * i + component];
        // The division truncates the shortfall from 255, so the average rounds up: 10 and 11 give
        // 489 / 2 = 244, hence 11.
        unsigned average = 255u - missing / count;
        out[component] = (uint8_t)(average > 255 ? 255 : average);
    }
}
