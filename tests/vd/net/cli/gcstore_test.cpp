// The store's requests: the link request's password is kept by its transaction while it
// waits for the login server, and nothing of it is left in the transaction's memory when
// the transaction ends (the heap's free watch searches every block freed meanwhile).
#include <atomic>
#include <cstring>
#include "base/os/win32/exe/exeheapcli.h"
#include "netclitest.h"

using namespace netclitest;

namespace {

// The block whose freeing is awaited, and what the watch found.
std::atomic<const void *> s_storeWatchBlock { nullptr };
std::atomic<bool>         s_storeWatchBlockFreed { false };
std::atomic<unsigned>     s_storeWatchHits { 0 };
const wchar_t             STORE_WATCH_PASSWORD[] = L"wipe-9Qz7";

bool StoreHolds (const void * block, size_t bytes) {
    const size_t needle = wcslen(STORE_WATCH_PASSWORD) * sizeof(wchar_t);
    const uint8_t * at = (const uint8_t *)block;
    for (size_t i = 0; i + needle <= bytes; ++i)
        if (!memcmp(at + i, STORE_WATCH_PASSWORD, needle))
            return true;
    return false;
}

void StoreWatchFree (const void * block, size_t bytes) {
    if (StoreHolds(block, bytes))
        ++s_storeWatchHits;
    if (block == s_storeWatchBlock.load())
        s_storeWatchBlockFreed = true;
}

} // namespace

TEST_F(NetCliTest, TheLinkRequestsPasswordIsWipedWhenItsTransactionEnds) {
    StartCurrent();
    ASSERT_EQ("", Realm("auth reply late"));
    const unsigned requests = RealmCount("auth", "requests");
    s_storeWatchBlock = nullptr;
    s_storeWatchBlockFreed = false;
    s_storeWatchHits = 0;
    HeapClientWatchFreesForTest(StoreWatchFree);
    OnGame([] { NetCliStoreSubmitText(L"realmshopper", STORE_WATCH_PASSWORD); });
    RealmWait("auth", "requests", requests + 1);
    // Waiting, the transaction holds the password.
    OnGame([] {
        const NetCliTrans * found = nullptr;
        for (NetCliTrans * trans = NetCliTransGetHead(); trans; trans = trans->m_link.Next())
            if (trans->m_code == NET_TRANS_STORE_TEXT)
                found = trans;
        ASSERT_TRUE(found);
        EXPECT_TRUE(StoreHolds(found, MemSize(found)));
        s_storeWatchBlock = found;
    });
    ASSERT_EQ("1", Realm("auth release"));
    const bool answered = WaitResult(NET_RESULT_STORE_VALUE);
    // The turn after the result's: the transaction that posted it is gone.
    OnGame([] {});
    HeapClientWatchFreesForTest(nullptr);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(s_storeWatchBlockFreed.load()) << "the transaction ended";
    EXPECT_EQ(0u, s_storeWatchHits.load()) << "blocks freed with the password in them";
    EXPECT_EQ("-", Realm("auth faults"));
}
