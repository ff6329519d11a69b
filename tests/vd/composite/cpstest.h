// What the composite tests share: the writer's fixture (VD_COMPOSITE_FILES: the realm's
// composite set, its facts, the data file variants and the game data), an archive that
// holds the set for a whole test program, and test fixtures with a clock and the
// composite module started on that archive (one also with the recording driver); the
// pixels of a texture once its queued work is done.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexlocal.h"
#include "engine/model/model.h"
#include "support/ddirecorder.h"
#include "support/compositefiles.h"
#include "support/diskfile.h"
#include "support/loglines.h"
#include "support/scopeddevice.h"
#include "support/testclock.h"
#include "vd/composite/cpslocal.h"
#include "vd/const/constgamedata.h"
#include "vd/item/itemcli.h"

namespace cpstest {

using compositefiles::Folder;
using compositefiles::Read;
using compositefiles::Variant;

// facts.txt: each line's words after its key, by key, in file order.
class CFacts {
public:
    CFacts () {
        const std::vector<uint8_t> text = Read(L"facts.txt");
        std::istringstream lines(std::string(text.begin(), text.end()));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string key, word;
            words >> key;
            std::vector<std::string> values;
            while (words >> word)
                values.push_back(word);
            m_lines[key].push_back(values);
        }
    }
    const std::vector<std::vector<std::string>> & Lines (const std::string & key) const {
        static const std::vector<std::vector<std::string>> s_none;
        auto found = m_lines.find(key);
        return found == m_lines.end() ? s_none : found->second;
    }
    // The number at index of the first line of key whose first word is first ("" any).
    uint32_t Number (const std::string & key, unsigned index, const std::string & first = "") const {
        for (const auto & line : Lines(key))
            if ((first.empty() || (!line.empty() && line[0] == first)) && index < line.size())
                return (uint32_t)std::stoul(line[index], nullptr, 0);
        ADD_FAILURE() << "no fact " << key << " " << first << " [" << index << "]";
        return 0;
    }

private:
    std::map<std::string, std::vector<std::vector<std::string>>> m_lines;
};

inline const CFacts & Facts () {
    static const CFacts s_facts;
    return s_facts;
}

// The default archive is set from the default context, which the test clock leaves.
inline void SetDefaultArchive (HArchive archive) {
    PropContext * mine = PropContextGet();
    PropContextSet(nullptr);
    FileSetDefaultArchive(archive);
    PropContextSet(mine);
}

inline void Store (uint32_t fileId, const std::vector<uint8_t> & bytes) {
    HFile file = FileOpenStream(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file) << fileId;
    EXPECT_TRUE(FileWrite(file, bytes.data(), (unsigned)bytes.size()));
    EXPECT_TRUE(FileWaitWrites(file));
    FileClose(file);
}

// The archive with every file of the set, made once per program.
class CSetArchive {
public:
    static CSetArchive & Get () {
        static CSetArchive s_archive;
        return s_archive;
    }
    ~CSetArchive () {
        if (!m_archive)
            return;
        FileCloseArchive(m_archive);
        diskfile::WaitClosed(m_path.c_str());
        DeleteFileW(m_path.c_str());
    }
    HArchive Archive () const { return m_archive; }

private:
    CSetArchive () {
        m_path = diskfile::TempPath(L"cps");
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!m_archive)
            return;
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((Folder() + L"*.bin").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return;
        do {
            const uint32_t fileId = (uint32_t)wcstoul(found.cFileName, nullptr, 10);
            if (!fileId)
                continue;
            const std::vector<uint8_t> bytes = Read(found.cFileName);
            HFile file = FileOpenStream(m_archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
            if (file) {
                FileWrite(file, bytes.data(), (unsigned)bytes.size());
                FileWaitWrites(file);
                FileClose(file);
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }

    std::wstring m_path;
    HArchive     m_archive = nullptr;
};

// The realm's game data loaded, the set's archive the default one and the composite
// module started on it; every test's handles must be closed by its end. The test makes
// its device.
class CompositeDataTest : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_FALSE(Folder().empty()) << "VD_COMPOSITE_FILES names no fixture";
        const std::vector<uint8_t> gameData = Read(L"gamedata.bin");
        ASSERT_TRUE(ConstGameDataLoad(gameData.data(), (unsigned)gameData.size()));
        ASSERT_TRUE(CSetArchive::Get().Archive());
        SetDefaultArchive(CSetArchive::Get().Archive());
        CompositeStartup();
        ASSERT_TRUE(CompositeDataIsLoaded());
    }
    void TearDown () override {
        CompositeShutdown();
        EXPECT_TRUE(CompositeAllList().Empty()) << "a composite was left open";
        CompositeDataUnload();
        ModelShutdown();
        ConstGameDataUnload();
        SetDefaultArchive(nullptr);
    }

    // A composite's blit texture (a new handle) or null.
    static HGrTexture BlitTexture (HModel model, unsigned slot) {
        HGrTexture texture = nullptr;
        ModelGetTexture(model, slot, &texture, nullptr);
        return texture;
    }

    CTestClock m_clock{ 1000 };
};

// The same on the recording driver.
class CompositeTest : public CompositeDataTest {
protected:
    ddirec::CRecorder m_driver;
    CScopedDevice     m_device{ GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr) };
};

// The same with items of the item client, which it forgets at the end.
class CompositeItemTest : public CompositeTest {
protected:
    void TearDown () override {
        ItemCliReset();
        CompositeTest::TearDown();
    }
    static CICompositePlayer * Player (HComposite composite) {
        return dynamic_cast<CICompositePlayer *>(CompositeFromHandle(composite));
    }
};

// A texture's level 0 as ARGB words, rows top down, once its file is in and its queued
// work done.
struct CPixels {
    Coord2u               dims = {};
    EGrFormat             format = GR_FORMATS;
    std::vector<uint32_t> argb;

    uint32_t At (uint32_t x, uint32_t y) const { return argb[(size_t)y * dims.x + x]; }
};

inline CPixels Pixels (HGrTexture texture) {
    CPixels out;
    CIGrTexture2dData * data = IGrTexture2dFromHandle(texture);
    data->Prepare();
    out.dims = data->m_dims;
    out.format = data->m_format;
    out.argb.assign((size_t)out.dims.x * out.dims.y, 0);
    if (!data->m_bits)
        return out;
    void * dest[1] = { out.argb.data() };
    const void * source[1] = { data->m_bits[0] };
    GrImageBlt(dest, nullptr, GR_FORMAT_ARGB8888, source, nullptr, data->m_format, out.dims, 1, 0);
    return out;
}

inline int Channel (uint32_t argb, unsigned shift) {
    return (int)(argb >> shift & 0xFF);
}

} // namespace cpstest
