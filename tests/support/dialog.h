// Dialog boxes of a program the test started, handled as a user would: found on the
// desktop, read and pressed. Header only, for test programs; every wait is bounded.
#pragma once

#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

namespace dialog {

const int ID_MESSAGE_TEXT = 0xFFFF;    // the static text of a message box

// The running test program's folder, with a trailing backslash.
inline std::string ExeFolder () {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// Not SMTO_ABORTIFHUNG: on a loaded machine the other program's thread may go seconds
// without reading messages and count as hung, and the text would read as empty.
inline std::string Text (HWND window) {
    const UINT TEXT_WAIT_MS = 20000;
    DWORD_PTR length = 0;
    SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, TEXT_WAIT_MS, &length);
    std::vector<char> text(length + 1);
    DWORD_PTR got = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, text.size(), (LPARAM)text.data(), SMTO_NORMAL, TEXT_WAIT_MS, &got);
    return std::string(text.data(), got);
}

inline std::string ItemText (HWND dialog, int id) {
    return Text(GetDlgItem(dialog, id));
}

inline void Press (HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

struct Search {
    DWORD process;
    int   item;        // a control the window must have
    HWND  found;
};

inline BOOL CALLBACK FindDialogOf (HWND window, LPARAM param) {
    Search * search = (Search *)param;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = {};
    GetClassNameA(window, className, sizeof(className));
    if (process != search->process || strcmp(className, "#32770") || !IsWindowVisible(window)
        || !GetDlgItem(window, search->item))
        return TRUE;
    search->found = window;
    return FALSE;
}

// A visible dialog box of process processId that has the control item; null after
// timeoutMs, or as soon as the process (when its handle is given) has ended.
inline HWND WaitFor (DWORD processId, int item, DWORD timeoutMs, HANDLE process = nullptr) {
    DWORD start = GetTickCount();
    do {
        Search search = { processId, item, nullptr };
        EnumWindows(FindDialogOf, (LPARAM)&search);
        if (search.found)
            return search.found;
        if (process) {
            if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0)
                return nullptr;
        }
        else {
            Sleep(50);
        }
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

} // namespace dialog
