// Disk files that the platform's file I/O has closed. The system handle of a platform
// file closes on a worker thread just after the file's last queued operation has been
// reported, so a test that opens, reads or deletes the file itself right after closing
// it waits for that first.
#pragma once
#include <windows.h>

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

} // namespace diskfile
