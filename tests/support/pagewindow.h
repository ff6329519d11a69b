// The program's own page windows (the self-drawn dialogs titled "Veldrune") answered
// as a player would, from a thread of the test while the test's thread runs the page.
// Header only, for test programs; every wait is bounded.
#pragma once

#include <windows.h>
#include <atomic>
#include <thread>

namespace pagewindow {

const DWORD PAGE_WAIT_MS = 30000;

inline HWND Find () {
    return FindWindowW(nullptr, L"Veldrune");
}

// A key pressed and released, as the keyboard posts it.
inline void PressKey (HWND window, WPARAM vKey, unsigned scan) {
    PostMessageW(window, WM_KEYDOWN, vKey, (LPARAM)(1 | scan << 16));
    PostMessageW(window, WM_KEYUP, vKey, (LPARAM)(1 | scan << 16 | 3u << 30));
}

inline void PressEnter (HWND window) {
    PressKey(window, VK_RETURN, 0x1C);
}

// A left click at a point of the window's client area.
inline void Click (HWND window, int x, int y) {
    const LPARAM at = MAKELPARAM(x, y);
    PostMessageW(window, WM_MOUSEMOVE, 0, at);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
}

// A thread that waits for the page and acts on it once (join it after the page ran). An
// answer that was not taken leaves the window up: it is closed in the end, and the
// expected answer fails instead of the run hanging. With done, the thread also stops
// waiting once done is set (for a page that may not come).
template <class Act>
std::thread Answer (Act act, const std::atomic<bool> * done = nullptr) {
    return std::thread([act, done] {
        for (DWORD start = GetTickCount(); GetTickCount() - start < PAGE_WAIT_MS && !(done && *done); Sleep(20))
            if (HWND window = Find()) {
                act(window);
                for (DWORD acted = GetTickCount(); IsWindow(window); Sleep(20))
                    if (GetTickCount() - acted > PAGE_WAIT_MS) {
                        PostMessageW(window, WM_CLOSE, 0, 0);
                        break;
                    }
                return;
            }
    });
}

}  // namespace pagewindow
