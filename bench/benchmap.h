// A map file beside the benchmark program, loaded into a scratch archive on a graphics
// core whose driver takes every command; unloaded and cleaned up when it goes.
#pragma once
#include <windows.h>
#include <cstdio>
#include <string>
#include "base/rtl/file.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlocal.h"
#include "engine/map/map.h"
#include "engine/map/maplocal.h"

class CBenchMap {
public:
    // relative: the map's path from the program's folder; scratch: the archive's name.
    CBenchMap (const wchar_t relative[], const wchar_t scratch[]) {
        wchar_t exe[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring file(exe, length);
        file = file.substr(0, file.find_last_of(L"\\/") + 1) + relative;
        if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
            printf("no %ls beside the program\n", relative);
            return;
        }
        GetTempPathW(MAX_PATH, m_archivePath);
        wcscat(m_archivePath, scratch);
        unsigned error = 0;
        m_archive = FileOpenArchive(m_archivePath, FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(m_archive);
        IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, TakeEverything);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        m_loaded = MapLoad(file.c_str(), nullptr, nullptr) && MapGetCurrent()->terrain;
        if (!m_loaded)
            printf("the map did not load\n");
    }
    ~CBenchMap () {
        if (m_loaded)
            MapUnload();
        if (m_device)
            GrDeviceDestroy(m_device);
        if (m_archive) {
            FileSetDefaultArchive(nullptr);
            FileCloseArchive(m_archive);
            DeleteFileW(m_archivePath);
        }
    }
    bool Loaded () const { return m_loaded; }

private:
    static uint32_t TakeEverything (uint32_t, uint32_t, const void *) { return 0; }

    wchar_t   m_archivePath[MAX_PATH] = {};
    HArchive  m_archive = nullptr;
    HGrDevice m_device = nullptr;
    bool      m_loaded = false;
};
