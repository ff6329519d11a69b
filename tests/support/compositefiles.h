// The realm's composite set that tests/vd/composite/gen_fixture.py writes once per build
// (tests/realm/compositewriter.py) into the folder VD_COMPOSITE_FILES names: every file
// as <id>.bin, the data file variants as variants/<name>.bin, facts.txt and the game data
// as gamedata.bin. Header only, for test programs that link the composite module.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "support/diskfile.h"
#include "vd/composite/data/cpsdata.h"

namespace compositefiles {

// The folder with a trailing backslash ("" when the variable is unset).
inline std::wstring Folder () {
    wchar_t dir[MAX_PATH] = L"";
    if (!GetEnvironmentVariableW(L"VD_COMPOSITE_FILES", dir, MAX_PATH))
        return L"";
    return std::wstring(dir) + L"\\";
}

inline std::vector<uint8_t> Read (const std::wstring & name) {
    return diskfile::Read(Folder() + name);
}

inline std::vector<uint8_t> Variant (const char name[]) {
    const std::string narrow = std::string("variants\\") + name + ".bin";
    return Read(std::wstring(narrow.begin(), narrow.end()));
}

// A variant parsed into the composite data while the object lives.
class CLoadedVariant {
public:
    explicit CLoadedVariant (const char name[]) {
        const std::vector<uint8_t> bytes = Variant(name);
        EXPECT_FALSE(bytes.empty()) << "VD_COMPOSITE_FILES holds no variant " << name;
        EXPECT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size())) << name;
    }
    ~CLoadedVariant () { CompositeDataUnload(); }
    CLoadedVariant (const CLoadedVariant &) = delete;
    CLoadedVariant & operator= (const CLoadedVariant &) = delete;
};

} // namespace compositefiles
