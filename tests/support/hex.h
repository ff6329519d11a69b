// Hex text of bytes and of UTF-16 units, for test programs that talk to the realm.
#pragma once
#include <cstdint>
#include <string>

namespace hex {

inline std::string Of (const void * data, size_t bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        uint8_t b = ((const uint8_t *)data)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The UTF-16LE units of a wide string; "-" stands for an empty one on a control line.
inline std::string OfUnits (const std::wstring & text) {
    if (text.empty())
        return "-";
    std::string out;
    for (wchar_t ch : text) {
        uint8_t le[2] = { (uint8_t)ch, (uint8_t)(ch >> 8) };
        out += Of(le, 2);
    }
    return out;
}

} // namespace hex
