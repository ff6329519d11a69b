// String files for tests that decode coded strings: a temporary default archive that
// holds the text tests' generated string files (language 0, built from
// tests/engine/text/strings.txt into the folder VD_TEXT_FILES names), a text context of
// the test's own, and a pump that updates the text cache until a condition holds.
// Header only, for test programs.
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "support/diskfile.h"

namespace textfiles {

const unsigned STRINGS_PER_FILE = 16;
const unsigned FILES = 3;
const uint32_t FILE_ID_FIRST = 200;   // archive file id of language 0's file 0
const TextId   TEXT_ID_STR1 = 34;     // the string "%str1%": shows its literal parameter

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

class CTextFiles {
public:
    // A fresh archive as the default one and a text context current on this thread
    // (a property context of contextFlags), with language 0's files named (not yet added).
    bool Open (TextDownloadFunc download, unsigned contextFlags = 0) {
        m_context = PropContextCreate(contextFlags);
        PropContextSet(m_context);
        return OpenArchive(download);
    }
    // The same on the text context current now.
    bool OpenArchive (TextDownloadFunc download) {
        // The default archive is set from the default property context only.
        PropContext * current = PropContextGet();
        PropContextSet(nullptr);
        m_archivePath = diskfile::TempPath(L"txa");
        unsigned error = 0;
        m_archive = FileOpenArchive(m_archivePath.c_str(), FILE_OPEN_WRITE, &error, nullptr);
        if (m_archive)
            FileSetDefaultArchive(m_archive);
        PropContextSet(current);
        if (!m_archive)
            return false;
        TextSetDownloadFunc(download, STRINGS_PER_FILE);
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
        return true;
    }

    void Close () {
        if (m_context) {
            PropContextSet(nullptr);
            PropContextDestroy(m_context);
        }
        m_context = nullptr;
        CloseArchive();
    }
    void CloseArchive () {
        PropContext * current = PropContextGet();
        PropContextSet(nullptr);
        FileSetDefaultArchive(nullptr);
        PropContextSet(current);
        if (m_archive) {
            FileCloseArchive(m_archive);
            diskfile::WaitClosed(m_archivePath.c_str());
            DeleteFileW(m_archivePath.c_str());
        }
        m_archive = nullptr;
    }

    // Adds generated file n of language 0 to the archive.
    bool AddFile (unsigned n) {
        return WriteArchiveFile(FILE_ID_FIRST + n, GeneratedFile("lang0_" + std::to_string(n) + ".bin"));
    }
    bool AddAllFiles () {
        bool all = true;
        for (unsigned n = 0; n < FILES; ++n)
            all = AddFile(n) && all;
        return all;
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

    PropContext * m_context = nullptr;
    std::wstring  m_archivePath;
    HArchive      m_archive = nullptr;
};

} // namespace textfiles
