// The game-data fixture that gen_fixture.py writes, read and taken apart by the constant
// tables' tests: words, the CRC, directory entries and rows, and a fixture that loads it.
// Header only.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "base/rtl/crc.h"
#include "vd/const/constgamedata.h"
#include "support/loglines.h"

// The folder gen_fixture.py wrote.
inline std::string FixtureDir () {
    char dir[MAX_PATH] = {};
    GetEnvironmentVariableA("VD_CHAR_DATA", dir, MAX_PATH);
    return dir;
}

// The path of a file the fixture step wrote.
inline std::string FixtureFile (const char name[]) {
    return FixtureDir() + "\\" + name;
}

inline std::vector<uint8_t> ReadFixture () {
    std::ifstream in(FixtureFile("gamedata.bin"), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t Get32 (const std::vector<uint8_t> & data, size_t at) {
    uint32_t v;
    memcpy(&v, &data[at], 4);
    return v;
}

inline void Put32 (std::vector<uint8_t> & data, size_t at, uint32_t v) {
    memcpy(&data[at], &v, 4);
}

inline void FixCrc (std::vector<uint8_t> & data) {
    Put32(data, 8, CrcCompute(0, data.data() + 16, data.size() - 16));
}

// The directory entry (its byte offset) of a table.
inline size_t DirEntry (const std::vector<uint8_t> & data, uint32_t table) {
    for (uint32_t t = 0; t < Get32(data, 12); ++t)
        if (Get32(data, 16 + 16 * t) == table)
            return 16 + 16 * t;
    ADD_FAILURE() << "no table " << table;
    return 0;
}

// The byte offset of a table's row with the index.
inline size_t RowAt (const std::vector<uint8_t> & data, uint32_t table, uint32_t index) {
    const size_t entry = DirEntry(data, table);
    const uint32_t rows = Get32(data, entry + 4), rowBytes = Get32(data, entry + 8), offset = Get32(data, entry + 12);
    for (uint32_t r = 0; r < rows; ++r)
        if (Get32(data, offset + r * rowBytes) == index)
            return offset + r * rowBytes;
    ADD_FAILURE() << "no row " << index << " in table " << table;
    return 0;
}

// Tests on the fixture loaded into the tables in use, which they leave empty.
class GameDataFixture : public ::testing::Test {
public:
    void SetUp () override {
        m_file = ReadFixture();
        ASSERT_GT(m_file.size(), 16u) << "VD_CHAR_DATA: " << FixtureDir();
        ASSERT_TRUE(ConstGameDataLoad(m_file.data(), (unsigned)m_file.size()));
    }
    void TearDown () override {
        ConstGameDataUnload();
    }
    // The byte offset of a word of the pool.
    size_t PoolWord (uint32_t index) const {
        return Get32(m_file, DirEntry(m_file, CONST_TABLE_POOL) + 12) + 4 * (size_t)index;
    }
    // A fault put into a copy of the fixture (the CRC mended after), and the log line
    // that must name its place.
    struct Fault {
        const char *    what;
        void         (* mutate) (GameDataFixture & test, std::vector<uint8_t> & data);
        const wchar_t * log;
    };
    // Each fault refuses the whole file, says where, and leaves the tables as unchanged()
    // finds them.
    template <size_t N>
    void ExpectRefused (const Fault (& faults)[N], void (* unchanged) ()) {
        for (const Fault & fault : faults) {
            SCOPED_TRACE(fault.what);
            std::vector<uint8_t> file = m_file;
            fault.mutate(*this, file);
            FixCrc(file);
            CLogLines log;
            EXPECT_FALSE(ConstGameDataLoad(file.data(), (unsigned)file.size()));
            EXPECT_TRUE(log.Saw(fault.log)) << (log.Take().empty() ? "nothing logged" : "another reason");
            unchanged();
        }
    }
    std::vector<uint8_t> m_file;
};
