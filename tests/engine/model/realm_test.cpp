// End to end: the realm's stored model and animation files download through the file
// client, are expanded on the way into the archive (streams 2 and 11, and 1 and 12 for
// an animation file with an interface image), and load.
#include <windows.h>
#include "modeltest.h"
#include "support/realm.h"
#include "support/realmfiles.h"

using namespace modeltest;

TEST_F(ArchiveModelTest, RealmStoredFilesDownloadAndLoad) {
    ASSERT_EQ("ok", realm::Control("files reset"));
    std::vector<uint32_t> ids;
    for (const std::string & name : m_manifest.Files()) {
        // The bad file is not served.
        if (m_manifest.Number(name, "stored") >= 0 && m_manifest.Number(name, "failed") < 0)
            ids.push_back((uint32_t)m_manifest.Number(name, "stored"));
    }
    ASSERT_EQ(7u, ids.size());
    std::string said;
    ASSERT_TRUE(realm::FetchFiles(m_archive, ids.data(), (unsigned)ids.size(), &said)) << said;
    for (const std::string & name : m_manifest.Files()) {
        if (m_manifest.Number(name, "stored") < 0 || m_manifest.Number(name, "failed") >= 0)
            continue;
        const uint32_t fileId = (uint32_t)m_manifest.Number(name, "stored");
        EXPECT_TRUE(FileExists(nullptr, fileId, MDL_STREAM_STORED)) << name;
        EXPECT_TRUE(FileExists(nullptr, fileId, MDL_STREAM_EXPANDED)) << name;
        EXPECT_TRUE(FileExists(nullptr, fileId, MDL_STREAM_COLLISION)) << name;
        if (m_manifest.Number(name, "stored", 1) == MDL_RIFF_TYPE_ANIMATION) {
            const bool image = m_manifest.Number(name, "image") == 1;
            EXPECT_EQ(image, FileExists(nullptr, fileId, 1)) << name;
            EXPECT_EQ(image, FileExists(nullptr, fileId, 12)) << name;
            continue;
        }
        // A composite's part loads only joined on a skeleton.
        if (m_manifest.Number(name, "part") == 1)
            continue;
        CLogLines log;
        HModel model = ModelCreate(IdPath(fileId).c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        EXPECT_TRUE(ModelIsLoaded(model)) << name;
        EXPECT_FALSE(log.Saw(L"rebloating")) << name;
        Close(model);
    }
}
