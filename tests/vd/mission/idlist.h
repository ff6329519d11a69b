// The wire form of a manifest's id list, written from the list's description for the
// tests and the benchmark: u16 count, u32 first id, then one step per further id (a byte
// b < 254 adds b + 1; 254 and a u16 v add v + 255; 255 and a u32 v add v). Header only.
#pragma once
#include <cstdint>
#include <vector>

namespace idlist {

inline std::vector<uint8_t> Encode (const std::vector<uint32_t> & ids) {
    std::vector<uint8_t> out = { (uint8_t)ids.size(), (uint8_t)(ids.size() >> 8) };
    if (ids.empty())
        return out;
    const auto put = [&out] (uint32_t value, unsigned bytes) {
        for (unsigned i = 0; i < bytes; ++i)
            out.push_back((uint8_t)(value >> (8 * i)));
    };
    put(ids[0], 4);
    for (size_t i = 1; i < ids.size(); ++i) {
        const uint32_t step = ids[i] - ids[i - 1];
        if (step >= 1 && step <= 254)
            put(step - 1, 1);
        else if (step >= 255 && step <= 255 + 0xFFFF) {
            put(254, 1);
            put(step - 255, 2);
        }
        else {
            put(255, 1);
            put(step, 4);
        }
    }
    return out;
}

} // namespace idlist
