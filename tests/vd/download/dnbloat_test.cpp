// Expansion of downloaded files by type, and what becomes of files that cannot be expanded.
#include <windows.h>
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "vd/download/download.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/maptest.h"
#include "engine/map/terrain/trntexlocal.h"

namespace {

std::vector<uint8_t> Bytes (const std::string & text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Container (unsigned type) {
    std::vector<uint8_t> data = Bytes("ffvr");
    data.push_back((uint8_t)type);
    return data;
}

// A 16 x 16 DXT1 texture file holding its first level only.
std::vector<uint8_t> TextureFile () {
    void ** bits = ImgAlloc(GR_FORMAT_DXT1, { 16, 16 }, 1, nullptr);
    memset(bits[0], 0x5A, 16 * 16 / 2);
    TArray<uint8_t> out;
    EXPECT_TRUE(ImgAtexWrite(bits, GR_FORMAT_DXT1, { 16, 16 }, 1, ATEX_MAGIC, &out));
    MemFree(bits);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

struct Outcome {
    bool                 done;
    bool                 failed;
    unsigned             steps;
    std::vector<uint8_t> newData;
};

// A default archive of its own for the streams that expansions write.
class CScopedArchive {
public:
    CScopedArchive () {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + L"dnbloat-" + std::to_wstring(GetCurrentProcessId()) + L".dat";
        DeleteFileW(m_path.c_str());
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_WRITE, nullptr, nullptr);
        FileSetDefaultArchive(m_archive);
    }
    ~CScopedArchive () {
        FileSetDefaultArchive(nullptr);
        FileCloseArchive(m_archive);
        DeleteFileW(m_path.c_str());
    }
    CScopedArchive (const CScopedArchive &) = delete;
    CScopedArchive & operator= (const CScopedArchive &) = delete;

private:
    std::wstring m_path;
    HArchive     m_archive;
};

// Expands at once (stepped: one step per call until the state clears).
Outcome Bloat (const std::vector<uint8_t> & data, bool stepped) {
    Outcome outcome = {};
    CByteArray newData;
    void * state = nullptr;
    do {
        outcome.failed = true;
        outcome.done = DownloadBloat(0x1234, (unsigned)data.size(), data.data(), &outcome.failed, &newData,
            stepped ? &state : nullptr);
        ++outcome.steps;
    } while (!outcome.done && !outcome.failed && outcome.steps < 1000);
    EXPECT_EQ(nullptr, state);
    outcome.newData.assign(newData.Ptr(), newData.Ptr() + newData.Bytes());
    return outcome;
}

TEST(DownloadBloat, ClassifiesByContainerTypeOrFirstWord) {
    struct Case {
        std::vector<uint8_t> data;
        EDownloadFileType    type;
    };
    std::vector<uint8_t> unknownHeader = Container(9);
    const Case cases[] = {
        { {},                   DOWNLOAD_FILE_PLAIN },
        { Bytes("ATE"),         DOWNLOAD_FILE_PLAIN },          // too short for the word
        { Bytes("ATEX"),        DOWNLOAD_FILE_TEXTURE },
        { Bytes("ATTX...."),    DOWNLOAD_FILE_TEXTURE_EXTRA },
        { Bytes("atex"),        DOWNLOAD_FILE_PLAIN },
        { Bytes("ffvr"),        DOWNLOAD_FILE_PLAIN },          // no type byte
        { Container(0),         DOWNLOAD_FILE_PLAIN },
        { unknownHeader,        DOWNLOAD_FILE_PLAIN },          // not a valid header
        { Container(1),         DOWNLOAD_FILE_SERVER_MAP },
        { Container(2),         DOWNLOAD_FILE_MODEL },
        { Container(3),         DOWNLOAD_FILE_CLIENT_MAP },
        { Container(4),         DOWNLOAD_FILE_INVALID },
        { Container(5),         DOWNLOAD_FILE_ANIMATION },
        { Container(6),         DOWNLOAD_FILE_INVALID },
        { Container(7),         DOWNLOAD_FILE_INVALID },
        { Container(8),         DOWNLOAD_FILE_STORED },
    };
    for (const Case & c : cases) {
        std::string shown(c.data.begin(), c.data.end());
        EXPECT_EQ(c.type, DownloadFileType((unsigned)c.data.size(), c.data.data())) << shown;
        EXPECT_EQ(c.type == DOWNLOAD_FILE_CLIENT_MAP ? DOWNLOAD_BLOAT_CLIENT_THREAD | DOWNLOAD_BLOAT_MAY_YIELD : 0u,
            DownloadBloatFlags((unsigned)c.data.size(), c.data.data())) << shown;
    }
    EXPECT_EQ(DOWNLOAD_FILE_PLAIN, DownloadFileType(0, nullptr));
}

// Files of every type but the refused ones are stored, as they came or expanded (an
// animation file in two steps when stepped: its image streams come second); a refused type, or a client map that cannot be converted (here one
// without chunks), is a failed expansion for the storing pipeline to fetch again, never
// the end of the process.
TEST(DownloadBloat, StoresOrRefusesByType) {
    CScopedArchive archive;
    struct Case {
        std::vector<uint8_t> data;
        bool                 failed;
    };
    const Case cases[] = {
        { Bytes("ATE"),       false },
        { Bytes("plain data"), false },
        { Container(8),       false },
        { Container(2),       false },
        { Container(3),       true },
        { Container(5),       false },
        { Bytes("ATTX"),      false },
        { Container(1),       true },
        { Container(4),       true },
        { Container(6),       true },
        { Container(7),       true },
    };
    for (const Case & c : cases) {
        for (bool stepped : { false, true }) {
            SCOPED_TRACE(std::string(c.data.begin(), c.data.end()) + (stepped ? " stepped" : ""));
            Outcome outcome = Bloat(c.data, stepped);
            EXPECT_TRUE(outcome.done);
            EXPECT_EQ(c.failed, outcome.failed);
            const bool twoSteps = stepped && c.data == Container(5);
            EXPECT_EQ(twoSteps ? 2u : 1u, outcome.steps);
            EXPECT_TRUE(outcome.newData.empty());
        }
    }
}

// A terrain tile texture is stored converted; one that is no 256 x 256 DXT3 image is
// stored as it came (the terrain reads it as solid white).
TEST(DownloadBloat, TerrainTilesStoredConverted) {
    static const struct { const char * name; bool converted; } s_cases[] = {
        { "quads", true }, { "onelevel", true }, { "small", false }, { "dxt1", false },
    };
    for (const auto & c : s_cases) {
        std::vector<uint8_t> file;
        if (FILE * f = fopen((maptest::FilesDir("VD_TERRAIN_TEX") + "\\" + c.name + ".attx").c_str(), "rb")) {
            uint8_t buffer[4096];
            for (size_t n; (n = fread(buffer, 1, sizeof(buffer), f)) > 0; )
                file.insert(file.end(), buffer, buffer + n);
            fclose(f);
        }
        ASSERT_GT(file.size(), 12u) << c.name << ": the tile writer did not run";
        const Outcome outcome = Bloat(file, false);
        EXPECT_TRUE(outcome.done) << c.name;
        EXPECT_FALSE(outcome.failed) << c.name;
        EXPECT_EQ(!outcome.newData.empty(), c.converted) << c.name;
        const std::vector<uint8_t> & stored = outcome.newData.empty() ? file : outcome.newData;
        ITerrain::TileTexture tile;
        bool trailer = false;
        EXPECT_EQ(ITerrain::TerrainTexFileParse((unsigned)stored.size(), stored.data(), &tile, &trailer), c.converted)
            << c.name;
        ITerrain::TileTextureFreeImages(&tile);
    }
}

TEST(DownloadBloat, TextureChainCompletedAtOnceOrInSteps) {
    std::vector<uint8_t> file = TextureFile();
    Outcome whole = Bloat(file, false);
    Outcome stepped = Bloat(file, true);
    EXPECT_FALSE(whole.failed);
    EXPECT_FALSE(stepped.failed);
    EXPECT_EQ(1u, whole.steps);
    EXPECT_GT(stepped.steps, 1u);
    EXPECT_GT(whole.newData.size(), file.size());
    EXPECT_EQ(whole.newData, stepped.newData);
}

// A texture that cannot be read fails, with its state released and nothing to store.
TEST(DownloadBloat, CorruptTextureFails) {
    std::vector<uint8_t> file = TextureFile();
    std::vector<uint8_t> cut(file.begin(), file.begin() + 14);
    std::vector<uint8_t> garbage = Bytes("ATEX");
    garbage.resize(64, 0xEE);
    for (const std::vector<uint8_t> * data : { &cut, &garbage }) {
        for (bool stepped : { false, true }) {
            Outcome outcome = Bloat(*data, stepped);
            EXPECT_TRUE(outcome.done);
            EXPECT_TRUE(outcome.failed);
            EXPECT_TRUE(outcome.newData.empty());
        }
    }
}

}  // namespace
