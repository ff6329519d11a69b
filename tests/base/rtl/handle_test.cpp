/*
 * Checks reference-counted objects behind handles, from creation through duplication to the close
 * that destroys them. Each handle holds one reference, and the test object's destructor bumps a
 * shared counter, which shows whether the object died at the right close. The fixture zeroes that
 * counter before each of its tests and insists that no handle or chunk is left over, so a test has
 * to close all it opens. Misuse runs in child processes, which are expected to exit with a
 * message.
 */
#include <gtest/gtest.h>
#include <set>
#include <vector>
#include "base/rtl/handle.h"

namespace {

unsigned s_destroyed;

// The count starts at 0, not 1: the first handle brings it to 1, and a Release before any AddRef
// is an error.
class CThing : public CRefObject {
public:
    explicit CThing (int value = 0) : m_value(value) {}
    ~CThing () override { ++s_destroyed; }
    int m_value;
};

const uint32_t KEY_TEST = HandleKey("test");

class HandleTest : public ::testing::Test {
protected:
    void SetUp () override {
        s_destroyed = 0;
        unsigned chunks, inUse;
        HandleGetCounts(&chunks, &inUse);
        ASSERT_EQ(0u, inUse) << "a test left handles open";
        ASSERT_EQ(0u, chunks);
    }
};

// The first character lands in the highest byte used, and a code of three characters leaves the
// top byte 0.
TEST(HandleKey, MultiCharacterCodes) {
    EXPECT_EQ(0x66696C65u, HANDLE_KEY_FILE);
    EXPECT_EQ(0x00636D64u, HANDLE_KEY_CMD);
    EXPECT_EQ(0x6D646C20u, HANDLE_KEY_MODEL);
}

TEST_F(HandleTest, CreateGetCloseLifetime) {
    CThing * thing = new CThing(42);
    HHandle h = HandleCreate(thing, "HThing", KEY_TEST);
    EXPECT_EQ(1, thing->RefCount());
    EXPECT_EQ(thing, HandleGetObject(h, KEY_TEST));
    EXPECT_EQ(nullptr, HandleGetObject(nullptr, KEY_TEST));

    // A duplicate keeps the object alive after the first handle closes.
    HHandle dup = HandleDuplicate(h);
    EXPECT_NE(h, dup);
    EXPECT_EQ(2, thing->RefCount());
    HandleClose(h);
    EXPECT_EQ(0u, s_destroyed);
    EXPECT_EQ(42, ((CThing *)HandleGetObject(dup, KEY_TEST))->m_value);
    HandleClose(dup);
    EXPECT_EQ(1u, s_destroyed);

    // Accepts null and does nothing, whereas HandleClose ends the process on null.
    HandleCloseSafe(nullptr);

    // A key of 0 accepts any key.
    CThing * open = new CThing;
    HHandle any = HandleCreate(open, "HProfile", HANDLE_KEY_NONE);
    EXPECT_EQ(open, HandleGetObject(any, HANDLE_KEY_FILE));
    EXPECT_EQ(open, HandleGetObject(any, 0));
    HandleCloseSafe(any);
    EXPECT_EQ(2u, s_destroyed);
}

TEST_F(HandleTest, ProceduresRunAndAreCopied) {
    // Static because lambdas that convert to plain procedure pointers cannot capture a local. It
    // is cleared first in case the test runs more than once in a process.
    static std::vector<std::pair<HHandle, HHandle>> s_events;   // (closed, null) or (old, new)
    s_events.clear();
    // The record has already given up its object when the procedure runs, so a close procedure
    // cannot reach it through the handle.
    HandleCloseProc onClose = [](HHandle h) {
        EXPECT_EQ(nullptr, h->object);
        s_events.push_back({ h, nullptr });
    };
    HandleDupProc onDup = [](HHandle oldH, HHandle newH) { s_events.push_back({ oldH, newH }); };
    CThing * thing = new CThing;
    HHandle h = HandleCreate(thing, "HThing", KEY_TEST, onClose, onDup);
    HHandle dup = HandleDuplicate(h);
    EXPECT_EQ(onClose, dup->closeProc);
    EXPECT_STREQ("HThing", dup->typeName);
    HandleClose(h);
    HandleClose(dup);
    // One event for the duplication and one for each close. The duplicate's close is reported only
    // because it took over the procedure.
    ASSERT_EQ(3u, s_events.size());
    EXPECT_EQ(std::make_pair(h, dup), s_events[0]);
    EXPECT_EQ(h, s_events[1].first);
    EXPECT_EQ(dup, s_events[2].first);
    EXPECT_EQ(1u, s_destroyed);
}

TEST_F(HandleTest, ChunksAndRecordReuse) {
    CThing * thing = new CThing;
    thing->AddRef();                           // held by the test across all handles
    std::vector<HHandle> handles;
    for (unsigned i = 0; i < 256; ++i)
        handles.push_back(HandleCreate(thing, "HThing", KEY_TEST));
    unsigned chunks, inUse;
    HandleGetCounts(&chunks, &inUse);
    EXPECT_EQ(1u, chunks);
    EXPECT_EQ(256u, inUse);
    handles.push_back(HandleCreate(thing, "HThing", KEY_TEST));
    HandleGetCounts(&chunks, &inUse);
    EXPECT_EQ(2u, chunks);
    // 257 handles and the test's own reference make 258.
    EXPECT_EQ(257, thing->RefCount() - 1);

    // A closed record comes back only once the other free list has run dry: the
    // second chunk has 255 fresh records.
    std::set<HHandle> closed;
    // Takes the one handle in the second chunk and nine from the first, leaving 247 open. The two
    // chunks then have 265 free records: 255 fresh and 10 closed.
    for (unsigned i = 0; i < 10; ++i) {
        closed.insert(handles.back());
        HandleClose(handles.back());
        handles.pop_back();
    }
    for (unsigned i = 0; i < 255; ++i) {
        HHandle h = HandleCreate(thing, "HThing", KEY_TEST);
        EXPECT_EQ(0u, closed.count(h)) << "record reused early at create " << i;
        handles.push_back(h);
    }
    HHandle reused = HandleCreate(thing, "HThing", KEY_TEST);
    EXPECT_EQ(1u, closed.count(reused));
    handles.push_back(reused);
    HandleGetCounts(&chunks, &inUse);
    EXPECT_EQ(2u, chunks);

    // Closing the last handle frees every chunk; the next create takes a fresh one.
    for (HHandle h : handles)
        HandleClose(h);
    HandleGetCounts(&chunks, &inUse);
    EXPECT_EQ(0u, chunks);
    EXPECT_EQ(0u, inUse);
    HHandle again = HandleCreate(thing, "HThing", KEY_TEST);
    HandleGetCounts(&chunks, &inUse);
    EXPECT_EQ(1u, chunks);
    HandleClose(again);
    EXPECT_EQ(0u, s_destroyed);
    // The test's reference is the last one left, so the object outlived all its handles until
    // here.
    thing->Release();
    EXPECT_EQ(1u, s_destroyed);
}

// Only a record's own key of 0 accepts any key; a caller passing 0 for a record with another key
// is refused.
TEST(HandleDeathTest, Misuse) {
    // Wrong key, with the record's key and object in the text.
    EXPECT_EXIT({
        HHandle h = HandleCreate(new CThing, "HFile", HANDLE_KEY_FILE);
        HandleGetObject(h, 0);
    }, ::testing::ExitedWithCode(1), "accessKey \\(0x0\\) != rec->accessKey \\(0x66696c65\\),  recObject \\(0x");
    // The second handle keeps the chunk allocated. Without it, closing h would free the chunk, and
    // the stale handle would point into freed memory instead of at a record with a null object.
    EXPECT_EXIT({
        HHandle keep = HandleCreate(new CThing, "HThing", KEY_TEST);
        HHandle h = HandleCreate(new CThing, "HThing", KEY_TEST);
        HandleClose(h);
        HandleGetObject(h, KEY_TEST);
        HandleClose(keep);
    }, ::testing::ExitedWithCode(1), "rec->object");
    // A second close meets the same null object, again with another handle holding the chunk.
    EXPECT_EXIT({
        HHandle keep = HandleCreate(new CThing, "HThing", KEY_TEST);
        HHandle h = HandleCreate(new CThing, "HThing", KEY_TEST);
        HandleClose(h);
        HandleClose(h);
        HandleClose(keep);
    }, ::testing::ExitedWithCode(1), "rec->object");
    EXPECT_EXIT(HandleClose(nullptr), ::testing::ExitedWithCode(1), "handle");
    EXPECT_EXIT(HandleDuplicate(nullptr), ::testing::ExitedWithCode(1), "handle");
    EXPECT_EXIT(HandleCreate(nullptr, "HThing", KEY_TEST), ::testing::ExitedWithCode(1), "object");
    EXPECT_EXIT({
        CThing * thing = new CThing;
        thing->Release();
    }, ::testing::ExitedWithCode(1), "prevCount");
    // Deleting an object directly while a reference is held trips the check in its destructor.
    EXPECT_EXIT({
        CThing * thing = new CThing;
        thing->AddRef();
        delete thing;
    }, ::testing::ExitedWithCode(1), "!m_refCount");
}

} // namespace
