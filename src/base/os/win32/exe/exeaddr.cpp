// Network addresses: text forms, ordering, and host-name lookup on the thread
// "ExeLookup", which owns the hidden window "IoLookupWnd" that receives the system's
// asynchronous answers (message-only: never shown, needs no desktop).
#include <winsock2.h>
#include <windows.h>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

const UINT WM_LOOKUP_QUIT   = 0x8000;
const UINT WM_LOOKUP_DONE   = 0x8001;   // the system's answer: wParam the request handle
const UINT WM_LOOKUP_FAILED = 0x8002;   // ended without an answer: wParam the cancel id
const unsigned LOOKUP_NAME_CHARS  = 128;
const unsigned LOOKUP_ENTRY_BYTES = 1024;   // MAXGETHOSTSTRUCT
const unsigned LOOKUP_MAX_ADDRS   = LOOKUP_ENTRY_BYTES / sizeof(uint32_t);

// A record stays in the lookup list until the system has answered its request: the
// request handle is the only thing the answer carries, and a handle is free for reuse
// once its answer has been posted, so a record that let go of its handle early could
// have its late answer taken by a newer request. Answers are matched to the oldest
// record holding the handle; everything else is matched by the cancel id, which is
// never reused while a record lives.
struct ExeAddrLookupRec {
    TLink<ExeAddrLookupRec> link;
    unsigned                cancelId;
    HANDLE                  request;        // null once answered, or when none was made
    bool                    cancelled;      // reported as failed by its cancel id
    bool                    reported;       // its procedure has been called
    ExeAddrLookupProc       lookupProc;
    unsigned                port;           // host order
    void *                  param;
    wchar_t                 name[LOOKUP_NAME_CHARS];
    alignas(void *) char    hostEntry[LOOKUP_ENTRY_BYTES];
};

HANDLE SystemAsyncLookup (void * window, unsigned msg, const char name[], char * buffer, int bytes) {
    return WSAAsyncGetHostByName((HWND)window, msg, name, buffer, bytes);
}

#if defined(VD_TEST_BUILD)
#if !defined(_WIN64)
#error "the test realm's host table belongs to the x86_64 test build, never to the i686 product"
#endif
//============================================================================
// Test builds only: the test realm's host table. The realm's address file (named by
// VD_REALM) holds "dns:NAME A,B,..." lines ("-" for a name without addresses); a name
// found there is answered from it, as the system would answer, without asking the
// system. The product never reads it.
//============================================================================

const unsigned REALM_FILE_BYTES    = 16384;
const unsigned REALM_MAX_ADDRS     = 16;
const uintptr_t REALM_REQUEST_BASE = 0x7F000000;   // above the system's 16-bit request handles

// The addresses the realm gives name (without a trailing dot; ASCII case ignored):
// true when the realm knows the name, with *count addresses in network order.
bool RealmFindHost (const char name[], uint32_t addrs[REALM_MAX_ADDRS], unsigned * count) {
    *count = 0;
    char path[MAX_PATH];
    DWORD chars = GetEnvironmentVariableA("VD_REALM", path, sizeof(path));
    if (!chars || chars >= sizeof(path))
        return false;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    static char s_text[REALM_FILE_BYTES];   // lookups start under the lookup lock: one at a time
    DWORD read = 0;
    if (!ReadFile(file, s_text, sizeof(s_text) - 1, &read, nullptr))
        read = 0;
    CloseHandle(file);
    s_text[read] = 0;

    unsigned nameChars = StrLenA(name);
    if (nameChars && name[nameChars - 1] == '.')
        --nameChars;
    for (char * line = s_text; line && *line;) {
        char * next = StrChrA(line, '\n');
        if (next)
            *next++ = 0;
        if (!StrCmpA(line, "dns:", 4) && !StrCmpIA(line + 4, name, nameChars) && line[4 + nameChars] == ' ') {
            for (char * text = line + 5 + nameChars; *text && *count < REALM_MAX_ADDRS;) {
                char * end = text + strcspn(text, ",\r");
                char stop = *end;
                *end = 0;
                uint32_t addr = inet_addr(text);
                if (addr != INADDR_NONE)
                    addrs[(*count)++] = addr;
                if (stop != ',')
                    break;
                text = end + 1;
            }
            return true;
        }
        line = next;
    }
    return false;
}

// Answers from the realm's table when it knows the name: a host entry in the caller's
// buffer (the form the system writes) and the answer posted to the lookup window.
HANDLE RealmAsyncLookup (void * window, unsigned msg, const char name[], char * buffer, int bytes) {
    uint32_t addrs[REALM_MAX_ADDRS];
    unsigned count;
    if (!RealmFindHost(name, addrs, &count))
        return SystemAsyncLookup(window, msg, name, buffer, bytes);
    struct RealmHostEntry {
        hostent  entry;
        char *   aliases[1];
        char *   list[REALM_MAX_ADDRS + 1];
        uint32_t addrs[REALM_MAX_ADDRS];
    };
    static_assert(sizeof(RealmHostEntry) <= LOOKUP_ENTRY_BYTES, "a realm answer must fit the host entry");
    ASSERT((unsigned)bytes >= sizeof(RealmHostEntry));
    RealmHostEntry * host = (RealmHostEntry *)buffer;
    memset(host, 0, sizeof(*host));
    host->entry.h_addrtype  = AF_INET;
    host->entry.h_length    = 4;
    host->entry.h_aliases   = host->aliases;
    host->entry.h_addr_list = host->list;
    for (unsigned i = 0; i < count; ++i) {
        host->addrs[i] = addrs[i];
        host->list[i]  = (char *)&host->addrs[i];
    }
    static std::atomic<unsigned> s_requests;
    HANDLE request = (HANDLE)(REALM_REQUEST_BASE + (++s_requests & 0xFFFFFF));
    PostMessageW((HWND)window, msg, (WPARAM)request, count ? 0 : WSAMAKEASYNCREPLY(0, WSAHOST_NOT_FOUND));
    return request;
}

const ExeAddrAsyncLookup DEFAULT_ASYNC_LOOKUP = RealmAsyncLookup;
#else
const ExeAddrAsyncLookup DEFAULT_ASYNC_LOOKUP = SystemAsyncLookup;
#endif

} // namespace

static CCritSect s_lookupLock;
static TList<ExeAddrLookupRec> s_lookups;
static const bool s_listReady = (s_lookups.SetLinkOffset(&ExeAddrLookupRec::link), true);
static HANDLE s_lookupThread;
static std::atomic<HWND> s_lookupWindow;
static unsigned s_nextLookupCancelId = 1;   // always odd
static std::atomic<ExeAddrAsyncLookup> s_asyncLookup{ DEFAULT_ASYNC_LOOKUP };

void ExeAddrSetAsyncLookup (ExeAddrAsyncLookup lookup) {
    s_asyncLookup.store(lookup ? lookup : DEFAULT_ASYNC_LOOKUP);
}

//============================================================================
// Text forms
//============================================================================

static bool IsSpace (wchar_t ch) {
    return ch == L' ' || (ch >= L'\t' && ch <= L'\r');
}

// A number in C notation (decimal, 0x hexadecimal, leading-zero octal) that must start
// with a decimal digit. Returns false on overflow of 32 bits.
static bool ParseNumber (const wchar_t ** text, unsigned * value) {
    const wchar_t * p = *text;
    if (*p < L'0' || *p > L'9')
        return false;
    unsigned base = 10;
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        base = 16;
        p += 2;
    }
    else if (p[0] == L'0') {
        base = 8;
    }
    uint64_t result = 0;
    for (;; ++p) {
        unsigned digit;
        if (*p >= L'0' && *p <= L'9')
            digit = *p - L'0';
        else if (*p >= L'a' && *p <= L'f')
            digit = *p - L'a' + 10;
        else if (*p >= L'A' && *p <= L'F')
            digit = *p - L'A' + 10;
        else
            break;
        if (digit >= base)
            break;
        result = result * base + digit;
        if (result > 0xFFFFFFFFu)
            return false;
    }
    *text  = p;
    *value = (unsigned)result;
    return true;
}

bool ExeAddrFromString (ExeAddr * addr, const wchar_t str[], unsigned defaultPort) {
    ASSERT(addr);
    ASSERT(str);
    memset(addr, 0, sizeof(*addr));

    const wchar_t * p = str;
    while (IsSpace(*p))
        ++p;

    uint32_t ip = 0;
    for (unsigned part = 0; ; ++part) {
        unsigned value;
        if (!ParseNumber(&p, &value) || value > 255)
            return false;
        ip |= value << (24 - 8 * part);
        if (!*p || IsSpace(*p) || *p == L':')
            break;
        if (*p != L'.' || part == 3)
            return false;
        ++p;
    }
    if (!ip)
        return false;

    unsigned port = defaultPort;
    if (*p == L':') {
        ++p;
        if (!ParseNumber(&p, &port))
            return false;
        while (IsSpace(*p))
            ++p;
        if (*p)
            return false;
    }
    if (port < 1 || port > 0xFFFF)
        return false;

    addr->family = AF_INET;
    addr->port   = htons((u_short)port);
    addr->addr   = htonl(ip);
    return true;
}

unsigned ExeAddrToString (const ExeAddr & addr, wchar_t str[], unsigned chars, unsigned format) {
    static const wchar_t * const s_fmts[] = {
        L"%S",       // EXE_ADDR_FORMAT_ADDR
        L"%S:%u",    // EXE_ADDR_FORMAT_ADDR_PORT
    };
    static_assert(ARRSIZE(s_fmts) == EXE_ADDR_FORMATS, "s_fmts out of step with the formats");
    ASSERT(str);
    ASSERT(format < ARRSIZE(s_fmts));
    if (!chars)
        return 0;

    const uint8_t * b = (const uint8_t *)&addr.addr;
    char dotted[16];
    snprintf(dotted, sizeof(dotted), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    int written = _snwprintf(str, chars, s_fmts[format], dotted, ExeAddrGetPort(addr));
    if (written < 0 || (unsigned)written >= chars) {
        str[chars - 1] = 0;   // cut to fit
        return chars - 1;
    }
    return (unsigned)written;
}

int ExeAddrCompare (const ExeAddr & a, const ExeAddr & b) {
    if (a.addr != b.addr)
        return a.addr < b.addr ? -1 : 1;
    return (int)a.port - (int)b.port;
}

bool ExeAddrEqual (const ExeAddr & a, const ExeAddr & b) {
    return a.addr == b.addr;
}

unsigned ExeAddrGetPort (const ExeAddr & addr) {
    return ntohs(addr.port);
}

void ExeAddrSetPort (ExeAddr * addr, unsigned port) {
    ASSERT(addr);
    addr->port = htons((u_short)port);
}

//============================================================================
// Lookup thread
//============================================================================

// Calls the lookup's procedure with the addresses of its host entry, or with none.
static void LookupComplete (ExeAddrLookupRec * lookup, unsigned error) {
    ExeAddr addrs[LOOKUP_MAX_ADDRS];
    unsigned count = 0;
    const hostent * entry = (const hostent *)lookup->hostEntry;
    if (!error && entry->h_addrtype == AF_INET && entry->h_length == 4 && entry->h_addr_list) {
        for (char ** list = entry->h_addr_list; *list && count < LOOKUP_MAX_ADDRS; ++list) {
            ExeAddr & addr = addrs[count++];
            memset(&addr, 0, sizeof(addr));
            addr.family = AF_INET;
            addr.port   = htons((u_short)lookup->port);
            memcpy(&addr.addr, *list, 4);
        }
    }
    lookup->lookupProc(lookup->param, lookup->name, count, count ? addrs : nullptr);
    ExeIoPerfAdd(IOPERF_LOOKUPS_RUNNING, -1);
}

static void LookupFree (ExeAddrLookupRec * lookup) {
    ASSERT(!lookup->link.IsLinked());
    delete lookup;
}

// The system's answer to a request completes its lookup (as failed when it was
// cancelled), unless that has been reported already.
static void OnLookupDone (HANDLE request, unsigned error) {
    ExeAddrLookupRec * found = nullptr;
    bool report = false;
    s_lookupLock.Enter();
    for (ExeAddrLookupRec * lookup = s_lookups.Head(); lookup; lookup = s_lookups.Next(lookup)) {
        if (lookup->request && lookup->request == request) {
            found = lookup;
            found->request = nullptr;
            report = !found->reported;
            found->reported = true;
            s_lookups.Unlink(found);
            break;
        }
    }
    s_lookupLock.Leave();
    if (!found)
        return;
    if (report)
        LookupComplete(found, found->cancelled ? WSAECANCELLED : error);
    LookupFree(found);
}

// A lookup that ends without waiting for an answer: cancelled, or its request could
// not be made. A cancelled one stays in the list until the system's answer, which
// may still write into its host entry.
static void OnLookupFailed (unsigned cancelId) {
    ExeAddrLookupRec * found = nullptr;
    bool free = false;
    s_lookupLock.Enter();
    for (ExeAddrLookupRec * lookup = s_lookups.Head(); lookup; lookup = s_lookups.Next(lookup)) {
        if (lookup->cancelId == cancelId && !lookup->reported) {
            found = lookup;
            found->reported = true;
            free = !found->request;
            if (free)
                s_lookups.Unlink(found);
            break;
        }
    }
    s_lookupLock.Leave();
    if (!found)
        return;
    LookupComplete(found, WSAECANCELLED);
    if (free)
        LookupFree(found);
}

static unsigned LookupThreadProc (ExeThread * thread) {
    HANDLE started = (HANDLE)thread->param;

    HWND window = (HWND)ExeCreateThreadWindow(L"IoLookupWnd", (void *)DefWindowProcW);
    s_lookupWindow = window;
    SetEvent(started);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == window && msg.message == WM_LOOKUP_QUIT)
            break;
        if (msg.hwnd == window && msg.message == WM_LOOKUP_DONE) {
            OnLookupDone((HANDLE)msg.wParam, WSAGETASYNCERROR(msg.lParam));
            continue;
        }
        if (msg.hwnd == window && msg.message == WM_LOOKUP_FAILED) {
            OnLookupFailed((unsigned)msg.wParam);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    // Whatever is still pending fails; the window that answers would receive goes. A
    // record whose request is still out is not freed: as with any cancel, the system
    // may yet write its answer into the host entry. The process is ending.
    for (;;) {
        s_lookupLock.Enter();
        ExeAddrLookupRec * lookup = s_lookups.Head();
        bool report = false;
        bool answered = true;
        if (lookup) {
            if (lookup->request) {
                WSACancelAsyncRequest(lookup->request);
                answered = false;
            }
            lookup->request = nullptr;
            report = !lookup->reported;
            lookup->reported = true;
            s_lookups.Unlink(lookup);
        }
        s_lookupLock.Leave();
        if (!lookup)
            break;
        if (report)
            LookupComplete(lookup, WSAENETDOWN);
        if (answered)
            LookupFree(lookup);
    }
    DestroyWindow(window);
    s_lookupWindow = nullptr;
    return 0;
}

// Under the lookup lock.
static void LookupThreadStart () {
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!started)
        ExeFatal("CreateEvent %#lx", GetLastError());
    s_lookupThread = ExeThreadCreate(LookupThreadProc, started, L"ExeLookup");
    WaitForSingleObject(started, INFINITE);
    CloseHandle(started);
    ASSERT(s_lookupWindow);
}

void ExeAddrLookup (unsigned * cancelId, ExeAddrLookupProc proc, const wchar_t name[], unsigned defaultPort, void * param) {
    ASSERT(proc);   // lookupProc
    ASSERT(name);
    ExeIoInitialize();
    ExeIoPerfAdd(IOPERF_LOOKUPS_RUNNING, 1);
    ExeIoPerfAdd(IOPERF_LOOKUPS_STARTED, 1);

    ExeAddrLookupRec * lookup = new ExeAddrLookupRec;
    lookup->request    = nullptr;
    lookup->cancelled  = false;
    lookup->reported   = false;
    lookup->lookupProc = proc;
    lookup->port       = defaultPort;
    lookup->param      = param;

    // The port after the last ':' replaces the default unless it is 0.
    char ansi[LOOKUP_NAME_CHARS];
    OsWideToAnsi(ansi, name, sizeof(ansi));
    if (char * colon = strrchr(ansi, ':')) {
        wchar_t wport[LOOKUP_NAME_CHARS];
        OsAnsiToWide(wport, colon + 1, ARRSIZE(wport));
        const wchar_t * p = wport;
        unsigned port;
        if (ParseNumber(&p, &port) && port)
            lookup->port = port;
        *colon = 0;
    }
    OsAnsiToWide(lookup->name, ansi, ARRSIZE(lookup->name));

    // The request is made under the lock so that its answer cannot be looked for
    // before the record holds the request handle.
    s_lookupLock.Enter();
    if (!s_lookupThread)
        LookupThreadStart();
    s_lookups.LinkTail(lookup);
    ASSERT(s_nextLookupCancelId & 1);
    s_nextLookupCancelId += 2;
    lookup->cancelId = s_nextLookupCancelId;
    if (cancelId)
        *cancelId = lookup->cancelId;
    HWND window = s_lookupWindow;
    lookup->request = s_asyncLookup.load()(window, WM_LOOKUP_DONE, ansi, lookup->hostEntry, sizeof(lookup->hostEntry));
    if (!lookup->request)
        PostMessageW(window, WM_LOOKUP_FAILED, (WPARAM)lookup->cancelId, 0);
    s_lookupLock.Leave();
}

// The system's request is left to run: whether cancelling it stops its answer (and
// its write into the host entry) cannot be relied on, so the record waits for the
// answer while the lookup is reported at once as failed.
void ExeAddrLookupCancel (ExeAddrLookupProc proc, unsigned cancelId) {
    s_lookupLock.Enter();
    for (ExeAddrLookupRec * lookup = s_lookups.Head(); lookup; lookup = s_lookups.Next(lookup)) {
        if (proc && lookup->lookupProc != proc)
            continue;
        if (cancelId && lookup->cancelId != cancelId)
            continue;
        if (lookup->cancelled || lookup->reported || !lookup->request)
            continue;
        lookup->cancelled = true;
        PostMessageW(s_lookupWindow, WM_LOOKUP_FAILED, (WPARAM)lookup->cancelId, 0);
    }
    s_lookupLock.Leave();
}

void ExeAddrLookupStop (unsigned timeoutMs) {
    if (!s_lookupThread)
        return;
    PostMessageW(s_lookupWindow, WM_LOOKUP_QUIT, 0, 0);
    WaitForSingleObject(s_lookupThread, timeoutMs);
    CloseHandle(s_lookupThread);
    s_lookupThread = nullptr;
    ASSERT(!s_lookupWindow);
}
