// Shared by the props tests: the files gen_props_cases.py writes into the folder that
// VD_PROPS_FILES names, and the map rectangle their props are imported over.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "engine/map/maptest.h"

namespace propstest {

const char  FILES[]     = "VD_PROPS_FILES";
const float MAP_RECT[4] = { -9216, -6144, 9216, 6144 };

// The names that go with a chunk ("main" reads main.names): UTF-16LE units.
inline std::vector<wchar_t> Names (const std::string & name) {
    const std::vector<uint8_t> bytes = maptest::WriterFile(name + ".names", FILES);
    std::vector<wchar_t> names(bytes.size() / 2);
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = (wchar_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return names;
}

} // namespace propstest
