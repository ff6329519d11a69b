// What the account folder's tests share: the game-data fixture and our packer's cases,
// which templatecode.py writes into the folder that VD_ACCOUNT_DATA names, and raw bit
// fields for codes the client's writers would refuse to make.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/bits.h"
#include "vd/account/accttemplate.h"
#include "vd/const/constgamedata.h"

namespace accttest {

inline std::string DataPath (const char name[]) {
    char dir[MAX_PATH] = {};
    GetEnvironmentVariableA("VD_ACCOUNT_DATA", dir, MAX_PATH);
    return std::string(dir) + "\\" + name;
}

// The realm's game data: the skills and attributes the codes are checked against.
inline void LoadGameData () {
    std::ifstream in(DataPath("gamedata.bin"), std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(ConstGameDataLoad(file.data(), (unsigned)file.size())) << "VD_ACCOUNT_DATA names templatecode.py's folder";
}

// The code of raw fields, {bit count, value} in stream order.
inline std::wstring FieldsToCode (const std::vector<std::pair<unsigned, uint32_t>> & fields) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    for (const auto & field : fields)
        writer.Write(field.first, field.second);
    writer.Flush();
    wchar_t code[256];
    AccountTemplateBitsToText(bytes.Ptr(), bytes.Count(), code, 256);
    return code;
}

inline AccountTemplateDataSkill Skills (uint32_t primary, uint32_t secondary,
                                        std::vector<std::pair<uint32_t, uint32_t>> attribs = {},
                                        std::vector<uint32_t> skills = {}) {
    AccountTemplateDataSkill data = {};
    data.profPrimary = primary;
    data.profSecondary = secondary;
    data.attribCount = (uint32_t)attribs.size();
    for (size_t i = 0; i < attribs.size(); ++i) {
        data.attrib[i] = attribs[i].first;
        data.attribValue[i] = attribs[i].second;
    }
    for (size_t i = 0; i < skills.size(); ++i)
        data.skill[i] = skills[i];
    return data;
}

} // namespace accttest
