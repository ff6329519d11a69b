// The model writer's files for the model benchmarks: the folder VD_MODEL_FILES names,
// else build/win64/modelfiles beside the benchmark's own folder.
#pragma once
#include <windows.h>
#include <string>
#include "../tests/support/modelfiles.h"

inline std::wstring BenchModelFolder () {
    std::wstring folder = modelfiles::Folder();
    if (!folder.empty())
        return folder;
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"..\\modelfiles\\";
}
