// A temporary archive for the benchmark programs: made empty in the temporary folder and
// set as the default archive; closed and deleted with the object.
#pragma once
#include <windows.h>
#include "base/rtl/file.h"

class CBenchArchive {
public:
    // prefix: up to three letters of the file's name.
    explicit CBenchArchive (const wchar_t prefix[]) {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        GetTempFileNameW(dir, prefix, 0, m_path);
        m_archive = FileOpenArchive(m_path, FILE_OPEN_WRITE, nullptr, nullptr);
        FileSetDefaultArchive(m_archive);
    }
    ~CBenchArchive () {
        FileSetDefaultArchive(nullptr);
        FileCloseArchive(m_archive);
        // The archive's writer may hold the file a moment after the close.
        for (int i = 0; i < 2000 && !DeleteFileW(m_path) && GetLastError() != ERROR_FILE_NOT_FOUND; ++i)
            Sleep(1);
    }
    CBenchArchive (const CBenchArchive &) = delete;
    CBenchArchive & operator= (const CBenchArchive &) = delete;

    HArchive Get () const { return m_archive; }

private:
    wchar_t  m_path[MAX_PATH] = L"";
    HArchive m_archive = nullptr;
};
