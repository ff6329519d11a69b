// Helpers of the text tests: a fresh text context per test, a test archive that holds
// the generated string files by archive file id, and a download procedure that records
// the ids asked for and adds those files to the archive when the test says so.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/textint.h"
#include "support/diskfile.h"

namespace texttest {

const unsigned STRINGS_PER_FILE = 16;
const unsigned FILES = 3;
const uint32_t FILE_ID_FIRST = 200;   // archive file id of language 0's file 0

// The generated file of that name, from the folder the build wrote them to.
inline std::vector<uint8_t> GeneratedFile (const std::string & name) {
    char dir[MAX_PATH] = "";
    GetEnvironmentVariableA("VD_TEXT_FILES", dir, MAX_PATH);
    std::vector<uint8_t> data;
    if (FILE * file = fopen((std::string(dir) + "\\" + name).c_str(), "rb")) {
        int ch;
        while ((ch = fgetc(file)) != EOF)
            data.push_back((uint8_t)ch);
        fclose(file);
    }
    return data;
}

inline bool WriteArchiveFile (uint32_t fileId, const std::vector<uint8_t> & data) {
    unsigned error = 0;
    HFile file = FileOpenById(fileId, FILE_OPEN_WRITE, &error);
    if (!file)
        return false;
    bool written = FileWrite(file, data.data(), (unsigned)data.size()) && FileWaitWrites(file);
    FileClose(file);
    return written;
}

struct Download {
    static std::vector<uint32_t> & Asked () {
        static std::vector<uint32_t> s_asked;
        return s_asked;
    }
    static void Func (uint32_t fileId) { Asked().push_back(fileId); }
};

// One decode's results.
struct Result {
    std::vector<std::wstring> texts;
    static void Func (void * param, const wchar_t text[]) {
        ((Result *)param)->texts.push_back(text);
    }
};

class TextTest : public ::testing::Test {
protected:
    void SetUp () override {
        m_archivePath = diskfile::TempPath(L"txa");
        unsigned error = 0;
        m_archive = FileOpenArchive(m_archivePath.c_str(), FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive);
        FileSetDefaultArchive(m_archive);
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        Download::Asked().clear();
        TextSetDownloadFunc(Download::Func, STRINGS_PER_FILE);
        std::vector<std::wstring> paths;
        for (unsigned i = 0; i < FILES; ++i) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(FILE_ID_FIRST + i, path);
            paths.push_back(path);
        }
        const wchar_t * table[FILES];
        for (unsigned i = 0; i < FILES; ++i)
            table[i] = paths[i].c_str();
        TextSetLanguageFiles(0, FILES, table);
    }

    void TearDown () override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        FileSetDefaultArchive(nullptr);
        FileCloseArchive(m_archive);
        diskfile::WaitClosed(m_archivePath.c_str());
        DeleteFileW(m_archivePath.c_str());
    }

    // Adds generated file n of language 0 to the archive.
    void AddFile (unsigned n) {
        ASSERT_TRUE(WriteArchiveFile(FILE_ID_FIRST + n, GeneratedFile("lang0_" + std::to_string(n) + ".bin")));
    }

    // Updates the cache in steps of stepMs until done() holds; false after many steps.
    template <class Done>
    bool UpdateUntil (Done done, unsigned stepMs = 32) {
        for (unsigned i = 0; i < 2000; ++i) {
            if (done())
                return true;
            TextUpdate(stepMs);
            Sleep(1);
        }
        return done();
    }

    // The display text of a coded string whose files are all present.
    std::wstring Decode (const CodedString coded[]) {
        Result result;
        TextDecode(coded, Result::Func, &result);
        EXPECT_TRUE(UpdateUntil([&] { return !result.texts.empty(); }));
        EXPECT_EQ(1u, result.texts.size());
        return result.texts.empty() ? L"<none>" : result.texts[0];
    }

    void AddAllFiles () {
        for (unsigned n = 0; n < FILES; ++n)
            AddFile(n);
    }

    PropContext * m_context = nullptr;
    std::wstring  m_archivePath;
    HArchive      m_archive = nullptr;
};

// A coded string as a vector of words, with its final 0.
inline std::vector<uint16_t> Words (const CodedString coded[]) {
    std::vector<uint16_t> words;
    do
        words.push_back((uint16_t)*coded);
    while (*coded++);
    return words;
}

} // namespace texttest
