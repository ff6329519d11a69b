#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <vector>
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/mem.h"
#include "support/realm.h"

static uint32_t Ip (unsigned a, unsigned b, unsigned c, unsigned d) {
    return htonl((a << 24) | (b << 16) | (c << 8) | d);
}

TEST(ExeAddrFromString, ParsesAndRefuses) {
    static const struct Case {
        const wchar_t * text;
        bool            ok;
        uint32_t        addr;   // host order
        unsigned        port;
    } s_cases[] = {
        { L"10",                 true,  0x0A000000, 6112 },   // missing low bytes stay 0
        { L"1.2.3.4",            true,  0x01020304, 6112 },
        { L" \t1.2.3.4",         true,  0x01020304, 6112 },
        { L"1.2.3.4:80",         true,  0x01020304, 80 },
        { L"0x7f.1:0x50",        true,  0x7F010000, 80 },     // C notation
        { L"010.0.0.1:010",      true,  0x08000001, 8 },      // leading zero: octal
        { L"1.2.3.4 trailing",   true,  0x01020304, 6112 },   // white space ends the address
        { L"1.2.3.4:65535",      true,  0x01020304, 65535 },
        { L"1.2.3.4:0",          false, 0, 0 },
        { L"1.2.3.4:65536",      false, 0, 0 },
        { L"1.2.3.4.5",          false, 0, 0 },
        { L"0.0.0.0",            false, 0, 0 },
        { L"256.1.1.1",          false, 0, 0 },
        { L"1..2",               false, 0, 0 },
        { L"a.b.c.d",            false, 0, 0 },
        { L"1.2.3.4:",           false, 0, 0 },
        { L"1.2.3.4:80x",        false, 0, 0 },
        { L"1.2.3.4;80",         false, 0, 0 },
        { L"",                   false, 0, 0 },
        { L"99999999999.1",      false, 0, 0 },
    };
    for (const Case & c : s_cases) {
        ExeAddr addr;
        memset(&addr, 0xCC, sizeof(addr));
        ASSERT_EQ(c.ok, ExeAddrFromString(&addr, c.text, 6112)) << "\"" << testing::PrintToString(std::wstring(c.text)) << "\"";
        if (!c.ok) {
            ExeAddr zero = {};
            EXPECT_EQ(0, memcmp(&addr, &zero, sizeof(addr)));
            continue;
        }
        EXPECT_EQ(2, addr.family);
        EXPECT_EQ(htonl(c.addr), addr.addr) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(c.port, ExeAddrGetPort(addr));
        for (uint8_t b : addr.zero)
            EXPECT_EQ(0, b);
    }
    // A default port outside 1..65535 fails an address without one.
    ExeAddr addr;
    EXPECT_FALSE(ExeAddrFromString(&addr, L"1.2.3.4", 0));
}

TEST(ExeAddrToString, FormatsAndCuts) {
    ExeAddr addr;
    ASSERT_TRUE(ExeAddrFromString(&addr, L"192.168.10.200:6112", 1));
    wchar_t text[32];
    EXPECT_EQ(14u, ExeAddrToString(addr, text, ARRAYSIZE(text), EXE_ADDR_FORMAT_ADDR));
    EXPECT_STREQ(L"192.168.10.200", text);
    EXPECT_EQ(19u, ExeAddrToString(addr, text, ARRAYSIZE(text), EXE_ADDR_FORMAT_ADDR_PORT));
    EXPECT_STREQ(L"192.168.10.200:6112", text);
    EXPECT_EQ(5u, ExeAddrToString(addr, text, 6, EXE_ADDR_FORMAT_ADDR_PORT));
    EXPECT_STREQ(L"192.1", text);
    EXPECT_DEATH(ExeAddrToString(addr, text, ARRAYSIZE(text), EXE_ADDR_FORMATS), "format < ");
}

TEST(ExeAddr, CompareEqualAndPort) {
    ExeAddr a, b, c;
    ASSERT_TRUE(ExeAddrFromString(&a, L"1.2.3.4:100", 1));
    ASSERT_TRUE(ExeAddrFromString(&b, L"1.2.3.4:90", 1));
    ASSERT_TRUE(ExeAddrFromString(&c, L"4.3.2.1:100", 1));
    EXPECT_TRUE(ExeAddrEqual(a, b));            // ports ignored
    EXPECT_FALSE(ExeAddrEqual(a, c));
    EXPECT_EQ(0, ExeAddrCompare(a, a));
    // Same address: the difference of the stored (network order) port words.
    EXPECT_EQ((int)htons(100) - (int)htons(90), ExeAddrCompare(a, b));
    // Different addresses: the stored words compared unsigned.
    int expected = a.addr < c.addr ? -1 : 1;
    EXPECT_EQ(expected, ExeAddrCompare(a, c));
    EXPECT_EQ(-expected, ExeAddrCompare(c, a));
    ExeAddrSetPort(&a, 0xABCD);
    EXPECT_EQ(0xABCDu, ExeAddrGetPort(a));
    EXPECT_EQ(htons(0xABCD), a.port);
}

//============================================================================
// Lookups
//============================================================================

namespace {

struct LookupResult {
    HANDLE               done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE               release = nullptr;   // when set, the procedure waits for it
    HANDLE               entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int>     calls{ 0 };
    std::wstring         name;
    std::vector<ExeAddr> addrs;

    ~LookupResult () {
        CloseHandle(done);
        CloseHandle(entered);
        if (release)
            CloseHandle(release);
    }
};

void LookupProc (void * param, const wchar_t name[], unsigned count, const ExeAddr addrs[]) {
    LookupResult * result = (LookupResult *)param;
    SetEvent(result->entered);
    if (result->release)
        WaitForSingleObject(result->release, 10000);
    result->name = name;
    result->addrs.assign(addrs, addrs + count);
    if (count)
        EXPECT_NE(nullptr, addrs);
    else
        EXPECT_EQ(nullptr, addrs);
    ++result->calls;
    SetEvent(result->done);
}

} // namespace

TEST(ExeAddrLookup, ResolvesLocalhostWithPort) {
    static const struct Case { const wchar_t * name; unsigned port; } s_cases[] = {
        { L"localhost",       6112 },
        { L"localhost:0x50",  80 },
        { L"localhost:0",     6112 },   // port 0 takes the default
    };
    for (const Case & c : s_cases) {
        LookupResult result;
        unsigned started = ExeIoPerfGet(IOPERF_LOOKUPS_STARTED);
        unsigned id = 0;
        ExeAddrLookup(&id, LookupProc, c.name, 6112, &result);
        EXPECT_EQ(1u, id & 1);
        EXPECT_GE(id, 3u);
        EXPECT_EQ(started + 1, ExeIoPerfGet(IOPERF_LOOKUPS_STARTED));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(result.done, 20000)) << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(L"localhost", result.name);
        ASSERT_FALSE(result.addrs.empty());
        bool loopback = false;
        for (const ExeAddr & addr : result.addrs) {
            EXPECT_EQ(2, addr.family);
            EXPECT_EQ(c.port, ExeAddrGetPort(addr));
            loopback |= addr.addr == Ip(127, 0, 0, 1);
        }
        EXPECT_TRUE(loopback);
    }
}

TEST(ExeAddrLookup, CancelIdsCountByTwo) {
    LookupResult a, b;
    unsigned idA = 0, idB = 0;
    ExeAddrLookup(&idA, LookupProc, L"localhost", 1, &a);
    ExeAddrLookup(&idB, LookupProc, L"localhost", 1, &b);
    EXPECT_EQ(idA + 2, idB);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a.done, 20000));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(b.done, 20000));
}

// Holding the lookup thread inside one procedure keeps the next answer unhandled, so
// the cancel meets a lookup that is still pending.
TEST(ExeAddrLookup, CancelPendingReportsOnceWithNoAddresses) {
    LookupResult blocker, pending;
    blocker.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    unsigned blockerId = 0, pendingId = 0;
    ExeAddrLookup(&blockerId, LookupProc, L"localhost", 1, &blocker);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(blocker.entered, 20000));

    ExeAddrLookup(&pendingId, LookupProc, L"localhost", 1, &pending);
    // The blocker's answer has been taken off the list: cancelling it changes nothing.
    ExeAddrLookupCancel(LookupProc, blockerId);
    ExeAddrLookupCancel(LookupProc, pendingId);
    SetEvent(blocker.release);

    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(blocker.done, 20000));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pending.done, 20000));
    EXPECT_FALSE(blocker.addrs.empty());
    EXPECT_TRUE(pending.addrs.empty());
    EXPECT_EQ(L"localhost", pending.name);

    // Each procedure ran once: a later lookup finishing proves the thread moved on.
    LookupResult last;
    ExeAddrLookup(nullptr, LookupProc, L"localhost", 1, &last);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(last.done, 20000));
    EXPECT_EQ(1, blocker.calls.load());
    EXPECT_EQ(1, pending.calls.load());
}

TEST(ExeAddrLookup, UnknownHostGivesNoAddresses) {
    LookupResult result;
    ExeAddrLookup(nullptr, LookupProc, L"no-such-host.invalid", 1, &result);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(result.done, 60000));
    EXPECT_TRUE(result.addrs.empty());
}

// A test build answers the names of the realm's host table from it, with the addresses
// in the table's order and the lookup's port, trailing dot or not, in any case; a name
// the table lists without addresses fails without asking the system.
TEST(ExeAddrLookup, TestBuildAnswersTheRealmsHostTableFirst) {
    sockaddr_in auth1, auth2;
    ASSERT_TRUE(realm::SplitAddress(realm::Address("auth1"), &auth1));
    ASSERT_TRUE(realm::SplitAddress(realm::Address("auth2"), &auth2));
    for (const wchar_t * name : { L"Auth1.game.vd-online.example", L"AUTH1.GAME.VD-ONLINE.EXAMPLE.:77" }) {
        LookupResult result;
        ExeAddrLookup(nullptr, LookupProc, name, 6112, &result);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(result.done, 20000));
        ASSERT_EQ(2u, result.addrs.size());
        EXPECT_EQ(auth1.sin_addr.s_addr, result.addrs[0].addr);
        EXPECT_EQ(auth2.sin_addr.s_addr, result.addrs[1].addr);
        EXPECT_EQ(wcschr(name, L':') ? 77u : 6112u, ExeAddrGetPort(result.addrs[1]));
    }
    ASSERT_EQ("ok", realm::Control("auth dns none"));
    LookupResult none;
    ExeAddrLookup(nullptr, LookupProc, L"Auth1.game.vd-online.example.", 6112, &none);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(none.done, 20000));
    EXPECT_TRUE(none.addrs.empty());
    ASSERT_EQ("ok", realm::Control("auth reset"));
}

//============================================================================
// Late answers. A stand-in for the system's lookup gives every request the same
// handle, as the system may once a handle's answer has been posted, and the test
// decides when the answers arrive.
//============================================================================

namespace {

const uintptr_t FAKE_REQUEST = 0x77;

struct FakeRequest {
    HWND   window;
    UINT   msg;
    char * buffer;
    int    bytes;
};
std::vector<FakeRequest> s_fakeRequests;

void * FakeAsyncLookup (void * window, unsigned msg, const char name[], char * buffer, int bytes) {
    if (!strcmp(name, "unmade"))
        return nullptr;                     // a request the system refuses
    memset(buffer, 0xCC, bytes);            // an entry the system has not filled yet
    s_fakeRequests.push_back({ (HWND)window, msg, buffer, bytes });
    return (void *)FAKE_REQUEST;
}

// Fills a request's buffer with a host entry of one address and posts the answer.
void FakeAnswer (const FakeRequest & request, uint32_t addr) {
    struct Entry {
        hostent  host;
        char *   addrList[2];
        char *   aliases[1];
        uint32_t addr;
        char     name[4];
    };
    ASSERT_GE(request.bytes, (int)sizeof(Entry));
    Entry * entry = (Entry *)request.buffer;
    memset(entry, 0, sizeof(*entry));
    entry->addr            = addr;
    entry->name[0]         = 'h';
    entry->addrList[0]     = (char *)&entry->addr;
    entry->host.h_name      = entry->name;
    entry->host.h_aliases   = entry->aliases;
    entry->host.h_addrtype  = AF_INET;
    entry->host.h_length    = 4;
    entry->host.h_addr_list = entry->addrList;
    PostMessageW(request.window, request.msg, (WPARAM)FAKE_REQUEST, WSAMAKEASYNCREPLY(sizeof(Entry), 0));
}

// The stand-in serves the lookups made while this lives.
struct FakeLookupScope {
    FakeLookupScope ()  { s_fakeRequests.clear(); ExeAddrSetAsyncLookup(FakeAsyncLookup); }
    ~FakeLookupScope () { ExeAddrSetAsyncLookup(nullptr); }
};

} // namespace

TEST(ExeAddrLookup, LateAnswerOfACancelledLookupReachesNoOther) {
    LookupResult cancelled, next, unmade;
    FakeLookupScope fake;
    unsigned id = 0;
    ExeAddrLookup(&id, LookupProc, L"first", 1, &cancelled);
    ExeAddrLookupCancel(LookupProc, id);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(cancelled.done, 20000));   // reported without an answer
    EXPECT_TRUE(cancelled.addrs.empty());

    // The next request gets the same handle, and then the cancelled one's answer comes.
    ExeAddrLookup(nullptr, LookupProc, L"second", 1, &next);
    ASSERT_EQ(2u, s_fakeRequests.size());
    FakeAnswer(s_fakeRequests[0], Ip(10, 0, 0, 1));
    // A lookup whose request cannot be made fails after the answer has been handled.
    ExeAddrLookup(nullptr, LookupProc, L"unmade", 1, &unmade);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(unmade.done, 20000));
    EXPECT_TRUE(unmade.addrs.empty());
    EXPECT_EQ(0, next.calls.load()) << "the late answer completed another lookup";

    FakeAnswer(s_fakeRequests[1], Ip(10, 0, 0, 2));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(next.done, 20000));
    EXPECT_EQ(L"second", next.name);
    ASSERT_EQ(1u, next.addrs.size());
    EXPECT_EQ(Ip(10, 0, 0, 2), next.addrs[0].addr);
    EXPECT_EQ(1, cancelled.calls.load());
    EXPECT_EQ(1, next.calls.load());
}

// A lookup still unanswered when the lookup thread stops fails at once; its host
// entry stays the system's to write into, as the system may do after any cancel.
TEST(ExeAddrLookup, StopLeavesAnUnansweredEntryToTheSystem) {
    LookupResult pending;
    {
        FakeLookupScope fake;
        ExeAddrLookup(nullptr, LookupProc, L"pending", 1, &pending);
    }
    ExeAddrLookupStop(20000);
    EXPECT_EQ(1, pending.calls.load());
    EXPECT_TRUE(pending.addrs.empty());

    // The heap must not have taken the entry back: no block it hands out lies over it.
    ASSERT_EQ(1u, s_fakeRequests.size());
    const uintptr_t entry = (uintptr_t)s_fakeRequests[0].buffer;
    const uintptr_t entryEnd = entry + s_fakeRequests[0].bytes;
    std::vector<void *> blocks;
    unsigned overBytes = 0;
    for (unsigned bytes = 64; bytes <= 4096; bytes += 64) {
        for (unsigned i = 0; i < 4; ++i) {
            void * block = MemAlloc(bytes, 0, __FILE__, __LINE__);
            blocks.push_back(block);
            if (!overBytes && (uintptr_t)block < entryEnd && (uintptr_t)block + bytes > entry)
                overBytes = bytes;
        }
    }
    for (void * block : blocks)
        MemFree(block);
    ASSERT_EQ(0u, overBytes) << "a block of " << overBytes << " bytes was handed out over the entry";
    // The late answer fills the entry and goes to a window that is gone.
    memset(s_fakeRequests[0].buffer, 0xEE, s_fakeRequests[0].bytes);
    FakeAnswer(s_fakeRequests[0], Ip(10, 0, 0, 3));

    // The next lookup starts the thread again.
    LookupResult next;
    ExeAddrLookup(nullptr, LookupProc, L"localhost", 1, &next);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(next.done, 20000));
    EXPECT_FALSE(next.addrs.empty());
}
