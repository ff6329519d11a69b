// A fake IMM32 for the input-method layer's function table: one context with a
// composition, a candidate list and private data, all set by the test, and a log of the
// commands the layer sends (NotifyIME) and of the contexts it associates and destroys.
//
//     imefake::FakeImm fake;
//     fake.candidates = imefake::CandidateList({ L"a", L"b" }, 0, 0, 9);
//     imefake::Install(&fake, &ImeGetModule().api);   // every function of the table
//     ...
//     imefake::Uninstall();                           // the test puts its table back
//
// or imefake::CScopedInstall, which puts the table back itself.
//
// Header only, for test programs linked with the input-method layer. One fake at a time.
#pragma once
#include <windows.h>
#include <imm.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>
#include "base/os/win32/ime/ime_local.h"

namespace imefake {

struct FakeImm {
    HIMC                  context = (HIMC)0x5150;
    bool                  haveContext = true;
    BOOL                  open = TRUE;
    DWORD                 conversion = IME_CMODE_NATIVE;
    std::wstring          comp;
    std::wstring          result;
    std::string           narrowComp;
    std::vector<uint8_t>  attributes;
    std::vector<uint32_t> clauses;
    LONG                  cursor = 0;
    std::vector<uint8_t>  candidates;        // the raw list
    ImeInputContext       inputContext = {};
    std::vector<uint8_t>  privateBlock;
    bool                  privateNull = false;
    std::string           fileName;
    int                   fileNameCalls = 0;
    UINT                  virtualKey = 0;
    int                   releases = 0;
    std::vector<DWORD>    notifies;          // action, index, value
    std::vector<HIMC>     associated;
    std::vector<HIMC>     destroyed;

    static inline FakeImm * s_current;
};

const HIMCC FAKE_PRIVATE = (HIMCC)0x7770;

inline FakeImm & Fake () {
    return *FakeImm::s_current;
}

inline HIMC WINAPI FakeGetContext (HWND) {
    return Fake().haveContext ? Fake().context : nullptr;
}
inline BOOL WINAPI FakeReleaseContext (HWND, HIMC) {
    ++Fake().releases;
    return TRUE;
}
inline void * WINAPI FakeLockIMC (HIMC) {
    Fake().inputContext.hPrivate = FAKE_PRIVATE;
    return &Fake().inputContext;
}
inline BOOL WINAPI FakeUnlock (HIMC) {
    return TRUE;
}
inline void * WINAPI FakeLockIMCC (HIMCC) {
    return Fake().privateNull ? nullptr : Fake().privateBlock.data();
}
inline BOOL WINAPI FakeUnlockIMCC (HIMCC) {
    return TRUE;
}
inline DWORD WINAPI FakeGetIMCCSize (HIMCC) {
    return (DWORD)Fake().privateBlock.size();
}
inline BOOL WINAPI FakeGetOpenStatus (HIMC) {
    return Fake().open;
}
inline BOOL WINAPI FakeGetConversionStatus (HIMC, DWORD * conversion, DWORD * sentence) {
    *conversion = Fake().conversion;
    *sentence = 0;
    return TRUE;
}

inline LONG CopyOut (const void * data, size_t bytes, void * buffer, DWORD room) {
    if (!room)
        return (LONG)bytes;
    if (room < bytes)
        return -1;   // as IMM32 does for a buffer too small
    memcpy(buffer, data, bytes);
    return (LONG)bytes;
}

inline LONG WINAPI FakeGetCompositionStringW (HIMC, DWORD index, void * buffer, DWORD room) {
    const FakeImm & f = Fake();
    switch (index) {
        case GCS_COMPSTR:    return CopyOut(f.comp.data(), f.comp.size() * 2, buffer, room);
        case GCS_RESULTSTR:  return CopyOut(f.result.data(), f.result.size() * 2, buffer, room);
        case GCS_COMPATTR:   return CopyOut(f.attributes.data(), f.attributes.size(), buffer, room);
        case GCS_COMPCLAUSE: return CopyOut(f.clauses.data(), f.clauses.size() * 4, buffer, room);
        case GCS_CURSORPOS:  return f.cursor;
        default:             return -1;
    }
}

inline LONG WINAPI FakeGetCompositionStringA (HIMC, DWORD index, void * buffer, DWORD room) {
    switch (index) {
        case GCS_COMPSTR:    return CopyOut(Fake().narrowComp.data(), Fake().narrowComp.size(), buffer, room);
        case GCS_RESULTSTR:  return 0;
        default:             return FakeGetCompositionStringW(nullptr, index, buffer, room);
    }
}

inline DWORD WINAPI FakeGetCandidateList (HIMC, DWORD, CANDIDATELIST * list, DWORD room) {
    const std::vector<uint8_t> & raw = Fake().candidates;
    if (raw.empty())
        return 0;
    if (!room)
        return (DWORD)raw.size();
    DWORD n = std::min<DWORD>(room, (DWORD)raw.size());
    memcpy(list, raw.data(), n);
    return n;
}

inline UINT WINAPI FakeGetIMEFileNameA (HKL, char * file, UINT chars) {
    ++Fake().fileNameCalls;
    if (Fake().fileName.empty() || !chars)
        return 0;
    lstrcpynA(file, Fake().fileName.c_str(), (int)chars);
    return (UINT)strlen(file);
}

inline HIMC WINAPI FakeAssociateContext (HWND, HIMC context) {
    Fake().associated.push_back(context);
    return nullptr;
}

inline BOOL WINAPI FakeDestroyContext (HIMC context) {
    Fake().destroyed.push_back(context);
    return TRUE;
}

inline UINT WINAPI FakeGetVirtualKey (HWND) {
    return Fake().virtualKey;
}

inline BOOL WINAPI FakeNotifyIME (HIMC, DWORD action, DWORD index, DWORD value) {
    Fake().notifies.insert(Fake().notifies.end(), { action, index, value });
    return TRUE;
}

// A wide candidate list; reportedCount in place of the strings' count when given.
inline std::vector<uint8_t> CandidateList (const std::vector<std::wstring> & strings, DWORD selection,
    DWORD pageStart, DWORD pageSize, DWORD reportedCount = (DWORD)-1) {
    DWORD count = (DWORD)strings.size();
    DWORD header = (DWORD)offsetof(CANDIDATELIST, dwOffset) + 4 * count;
    std::vector<uint8_t> raw(header);
    for (DWORD i = 0; i < count; ++i) {
        DWORD offset = (DWORD)raw.size();
        memcpy(raw.data() + offsetof(CANDIDATELIST, dwOffset) + 4 * i, &offset, 4);
        const uint8_t * s = (const uint8_t *)strings[i].c_str();
        raw.insert(raw.end(), s, s + 2 * (strings[i].size() + 1));
    }
    DWORD words[] = { (DWORD)raw.size(), IME_CAND_READ, reportedCount == (DWORD)-1 ? count : reportedCount,
        selection, pageStart, pageSize };
    memcpy(raw.data(), words, sizeof(words));
    return raw;
}

// Makes fake the current one and puts its functions in the table; the functions the
// fake has no part of (creating a context, the text services' switches) become null.
inline void Install (FakeImm * fake, ImeImmApi * api) {
    FakeImm::s_current = fake;
    *api = ImeImmApi();
    api->GetContext = FakeGetContext;
    api->ReleaseContext = FakeReleaseContext;
    api->LockIMC = FakeLockIMC;
    api->UnlockIMC = FakeUnlock;
    api->LockIMCC = FakeLockIMCC;
    api->UnlockIMCC = FakeUnlockIMCC;
    api->GetIMCCSize = FakeGetIMCCSize;
    api->GetOpenStatus = FakeGetOpenStatus;
    api->GetConversionStatus = FakeGetConversionStatus;
    api->GetCompositionStringW = FakeGetCompositionStringW;
    api->GetCompositionStringA = FakeGetCompositionStringA;
    api->GetCandidateListW = FakeGetCandidateList;
    api->GetCandidateListA = FakeGetCandidateList;
    api->GetIMEFileNameA = FakeGetIMEFileNameA;
    api->GetVirtualKey = FakeGetVirtualKey;
    api->NotifyIME = FakeNotifyIME;
    api->AssociateContext = FakeAssociateContext;
    api->DestroyContext = FakeDestroyContext;
}

inline void Uninstall () {
    FakeImm::s_current = nullptr;
}

// Install for a scope: the table is put back as it was when the scope ends.
class CScopedInstall {
public:
    CScopedInstall (FakeImm * fake, ImeImmApi * api) : m_api(api), m_saved(*api) { Install(fake, api); }
    ~CScopedInstall () {
        *m_api = m_saved;
        Uninstall();
    }
    CScopedInstall (const CScopedInstall &) = delete;
    CScopedInstall & operator= (const CScopedInstall &) = delete;

private:
    ImeImmApi * m_api;
    ImeImmApi   m_saved;
};

} // namespace imefake
