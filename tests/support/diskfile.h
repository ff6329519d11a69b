// Disk files that the platform's file I/O has closed. The system handle of a platform
// file closes on a worker thread just after the file's last queued operation has been
// reported, so a test that opens, reads or deletes the file itself right after closing
// it waits for that first.
//
// Also small helpers for tests that look at files on disk themselves.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

namespace diskfile {

// True once the file at path can be opened with no sharing, or does not exist; false
// after about 20 s.
inline bool WaitClosed (const wchar_t path[]) {
    for (int i = 0; i < 4000; ++i) {
        HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
        Sleep(5);
    }
    return false;
}

// The full path of a file beside the test program (in the build folder), whatever the
// working directory.
inline std::wstring ExeFile (const wchar_t name[]) {
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, length);
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + name;
}

// A folder of this run's files beside the test program (under the build folder), with
// the trailing backslash.
inline std::wstring ExeFolder (const wchar_t name[]) {
    const std::wstring folder = ExeFile(name);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\";
}

// A new empty file of its own under the system's temporary folder, by its full path.
inline std::wstring TempPath (const wchar_t prefix[]) {
    wchar_t dir[MAX_PATH], name[MAX_PATH], full[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, prefix, 0, name);
    GetFullPathNameW(name, MAX_PATH, full, nullptr);
    return full;
}

// The whole file, or nothing when it cannot be opened.
inline std::vector<uint8_t> Read (const std::wstring & path) {
    std::vector<uint8_t> data;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return data;
    LARGE_INTEGER size;
    GetFileSizeEx(h, &size);
    data.resize((size_t)size.QuadPart);
    DWORD got = 0;
    if (!data.empty())
        ReadFile(h, data.data(), (DWORD)data.size(), &got, nullptr);
    CloseHandle(h);
    data.resize(got);
    return data;
}

// Replaces the file's content; false when it cannot be written.
inline bool Write (const std::wstring & path, const void * data, size_t bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    bool ok = !bytes || (WriteFile(h, data, (DWORD)bytes, &done, nullptr) && done == bytes);
    CloseHandle(h);
    return ok;
}

// Overwrites bytes at offset.
inline bool Patch (const std::wstring & path, uint64_t offset, const void * data, size_t bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)offset;
    DWORD done = 0;
    bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && WriteFile(h, data, (DWORD)bytes, &done, nullptr)
        && done == bytes;
    CloseHandle(h);
    return ok;
}

} // namespace diskfile
