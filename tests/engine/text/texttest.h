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
#include "support/textfiles.h"

namespace texttest {

using textfiles::STRINGS_PER_FILE;
using textfiles::FILES;
using textfiles::FILE_ID_FIRST;
using textfiles::GeneratedFile;
using textfiles::WriteArchiveFile;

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
        Download::Asked().clear();
        ASSERT_TRUE(m_files.Open(Download::Func));
    }

    void TearDown () override {
        m_files.Close();
    }

    // Adds generated file n of language 0 to the archive.
    void AddFile (unsigned n) {
        ASSERT_TRUE(m_files.AddFile(n));
    }

    // Updates the cache in steps of stepMs until done() holds; false after many steps.
    template <class Done>
    bool UpdateUntil (Done done, unsigned stepMs = 32) {
        return m_files.UpdateUntil(done, stepMs);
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

    textfiles::CTextFiles m_files;
    PropContext *&        m_context = m_files.m_context;   // a test may destroy it itself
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
