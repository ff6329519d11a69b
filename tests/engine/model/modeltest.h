// What the model tests share: a clock and an interactive context of their own, a
// device on the recording driver, the writer's files and manifest, records read from a file's bytes as the loader reads
// them, a look inside instances and graphics models, and the colour the pictures on the
// device are cleared to.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include "base/rtl/handle.h"
#include "engine/gr/grmodellocal.h"
#include "engine/model/model_local.h"
#include "support/ddirecorder.h"
#include "support/diskfile.h"
#include "support/loglines.h"
#include "support/modelfiles.h"
#include "support/scopeddevice.h"
#include "support/testclock.h"

using namespace IModel;

namespace modeltest {

inline std::wstring Wide (const std::string & text) {
    return std::wstring(text.begin(), text.end());
}

// The geometry and skeleton of a file's bytes, read as the loader reads a file it has
// just opened, outside the cache.
class CRecords {
public:
    CRecords (const std::wstring & name, const std::vector<uint8_t> & bytes)
        : CRecords(name, bytes.data(), (unsigned)bytes.size()) {}
    CRecords (const std::wstring & name, const void * data, unsigned bytes)
        : geometry(new CGeometry(name.c_str())), skeleton(new CSkeleton(name.c_str())) {
        HRiff riff = RiffOpen(RIFF_OPEN_USE_BUFFER, bytes, data);
        if (!riff) {
            opened = false;
            return;
        }
        skeletonResult = MdlReadSkeleton(riff, name.c_str(), skeleton);
        geometryResult = MdlReadGeometry(riff, name.c_str(), true, geometry);
        MdlDecideImpostor(geometry, skeleton);
        RiffClose(riff);
    }
    ~CRecords () {
        delete geometry;
        delete skeleton;
    }
    CRecords (const CRecords &) = delete;
    CRecords & operator= (const CRecords &) = delete;

    CGeometry * geometry;
    CSkeleton * skeleton;
    bool        opened = true;
    uint32_t    geometryResult = 0, skeletonResult = 0;
};

// The default archive is set from the default context, which the test clock leaves.
inline void SetDefaultArchive (HArchive archive) {
    PropContext * mine = PropContextGet();
    PropContextSet(nullptr);
    FileSetDefaultArchive(archive);
    PropContextSet(mine);
}

// Writes a stream of an archive (null: the default one) and waits for the write.
inline void StoreStream (HArchive archive, uint32_t fileId, unsigned stream, const std::vector<uint8_t> & bytes) {
    HFile file = FileOpenStream(archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileWrite(file, bytes.data(), (unsigned)bytes.size()));
    EXPECT_TRUE(FileWaitWrites(file));
    FileClose(file);
}

// The animation reference's lines of one kind (VD_ANIM_REFERENCE), each as its numbers.
inline std::vector<std::vector<double>> AnimReference (const std::string & kind) {
    wchar_t path[MAX_PATH] = L"";
    if (!GetEnvironmentVariableW(L"VD_ANIM_REFERENCE", path, MAX_PATH))
        return {};
    const std::vector<uint8_t> bytes = diskfile::Read(path);
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::vector<std::vector<double>> lines;
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream fields(line);
        std::string head;
        fields >> head;
        if (head != kind)
            continue;
        std::vector<double> values;
        for (double v; fields >> v;)
            values.push_back(v);
        lines.push_back(values);
    }
    return lines;
}

// The colour the pictures on Wine's device are cleared to.
const uint32_t BACKGROUND = 0xFF000000;

class ModelTest : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_FALSE(m_manifest.Empty()) << "no model files: VD_MODEL_FILES names the writer's folder";
    }
    void TearDown () override {
        EXPECT_EQ(0u, MdlLiveInstances()) << "an instance was left open";
        ModelSetKeepUnusedFiles(false);
        ModelShutdown();
    }

    static std::wstring File (const std::string & name) { return modelfiles::Path(Wide(name)); }
    static CModel * Object (HModel model) { return ModelFromHandle(model); }
    static CIGrModel * Graphics (HModel model) { return IGrModelFromHandle(ModelFromHandle(model)->m_grModel); }
    HModel Create (const std::string & name, uint32_t flags = MODEL_CREATE_NO_IMPOSTOR) {
        return ModelCreate(File(name).c_str(), { 0, 0, 0 }, flags, nullptr);
    }
    static void Close (HModel model) { HandleClose((HHandle)model); }

    CTestClock            m_clock{ 1000 };
    ddirec::CRecorder     m_driver;
    CScopedDevice         m_device{ GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr) };
    modelfiles::CManifest m_manifest;
};

// A model test with a fresh archive of its own as the default one.
class ArchiveModelTest : public ModelTest {
protected:
    void SetUp () override {
        ModelTest::SetUp();
        m_path = diskfile::TempPath(L"mda");
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(m_archive);
        SetDefaultArchive(m_archive);
    }
    void TearDown () override {
        ModelTest::TearDown();
        SetDefaultArchive(nullptr);
        FileCloseArchive(m_archive);
        diskfile::WaitClosed(m_path.c_str());
        DeleteFileW(m_path.c_str());
    }
    static std::wstring IdPath (uint32_t fileId) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(fileId, path);
        return path;
    }

    std::wstring m_path;
    HArchive     m_archive = nullptr;
};

} // namespace modeltest
