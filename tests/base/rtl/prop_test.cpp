/*
 * Checks property contexts: sets of slots, one set current per thread, with a default context in
 * use while the current one is null. The fixture registers create and destroy procedures that log
 * into s_calls, so one vector shows which procedures ran and in what order. The tests make
 * contexts, switch between them and destroy them, then compare the log, the slot values and the
 * current context. Slots of the default context outlive a test, so a test that fills one empties
 * it again.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <vector>
#include "base/rtl/prop.h"

// The tests use the unused slots 4, 7, 13 and 23 and unregister what they register.
namespace {

// Create procedures push the plain slot number and destroy procedures push slot + 100, so 13 and
// 113 are the two ends of slot 13.
std::vector<unsigned> s_calls;                 // slot numbers, in call order
PropContext *         s_seenContext;
// The addresses of these elements serve as slot values. The integers themselves are not read.
int                   s_values[PROP_SLOTS];

void * Create4 ()  { s_calls.push_back(4);  s_seenContext = PropContextGet(); return &s_values[4]; }
void * Create13 () { s_calls.push_back(13); return &s_values[13]; }
void Destroy4 (void * value)  { EXPECT_EQ(&s_values[4], value);  s_calls.push_back(104); }
// Slot 7 has no create procedure and stays null, so 107 must not turn up in the log.
void Destroy7 (void *)        { s_calls.push_back(107); }
void Destroy13 (void * value) { EXPECT_EQ(&s_values[13], value); s_calls.push_back(113); }
void Destroy23 (void *)       { s_calls.push_back(123); }

class PropTest : public ::testing::Test {
protected:
    void SetUp () override {
        s_calls.clear();
        s_seenContext = nullptr;
        PropRegisterCreateProc(4, Create4);
        PropRegisterCreateProc(13, Create13);
        PropRegisterDestroyProc(4, Destroy4);
        PropRegisterDestroyProc(7, Destroy7);
        PropRegisterDestroyProc(13, Destroy13);
        PropRegisterDestroyProc(23, Destroy23);
    }
    // Registrations and the current context outlive the fixture object, so both are reset here.
    // Otherwise the next test would start with this test's procedures or context.
    void TearDown () override {
        for (unsigned slot : { 4u, 7u, 13u, 23u }) {
            PropRegisterCreateProc(slot, nullptr);
            PropRegisterDestroyProc(slot, nullptr);
        }
        PropContextSet(nullptr);
    }
};

TEST_F(PropTest, CreateFillsSlotsAndRestoresCaller) {
    EXPECT_EQ(nullptr, PropContextGet());
    PropContext * outer = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(outer);
    // The log is not cleared between the two creations, so the expected list holds 4, 13 twice.
    // s_seenContext is overwritten by the second pass and therefore names this context, not outer.
    PropContext * context = PropContextCreate(0);

    // Create procedures run in slot order with the new context current; afterwards
    // the caller's context is current again.
    EXPECT_EQ((std::vector<unsigned>{ 4, 13, 4, 13 }), s_calls);
    EXPECT_EQ(context, s_seenContext);
    EXPECT_EQ(outer, PropContextGet());
    EXPECT_TRUE(PropIsInteractive());

    PropContextSet(context);
    EXPECT_FALSE(PropIsInteractive());
    EXPECT_EQ(&s_values[4], PropGet(4));
    EXPECT_EQ(&s_values[13], PropGet(13));
    EXPECT_EQ(nullptr, PropGet(7));
    PropSet(23, &s_values[23]);
    EXPECT_EQ(&s_values[23], PropGet(23));

    // Destroy runs the procedures of non-null slots from 23 down; slot 7 is empty.
    s_calls.clear();
    // Makes outer current first, so that the check after the destruction shows that destroying
    // another context leaves the current one alone.
    PropContextSet(outer);
    PropContextDestroy(context);
    EXPECT_EQ((std::vector<unsigned>{ 123, 113, 104 }), s_calls);
    EXPECT_EQ(outer, PropContextGet());

    // Destroying the current context leaves the thread on the default one.
    PropContextDestroy(outer);
    EXPECT_EQ(nullptr, PropContextGet());
}

TEST_F(PropTest, BareContextHasEmptySlots) {
    PropContext * context = PropContextCreate(PROP_CONTEXT_BARE);
    EXPECT_TRUE(s_calls.empty());
    PropContextSet(context);
    for (unsigned slot = 0; slot < PROP_SLOTS; ++slot)
        EXPECT_EQ(nullptr, PropGet(slot)) << "slot " << slot;
    EXPECT_FALSE(PropIsInteractive());
    PropContextDestroy(context);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(PropTest, DefaultContextIsSharedAndContextsArePerThread) {
    // The default context keeps this stack address, so slot 4 is set back to null before the test
    // returns.
    int shared = 0;
    PropSet(4, &shared);                       // no context: the default one
    EXPECT_TRUE(PropIsInteractive());
    PropContext * mine = PropContextCreate(PROP_CONTEXT_BARE);
    PropContextSet(mine);
    PropSet(4, &s_values[4]);

    // Carries the worker's observations back. It lives on this stack, so it is read after the wait
    // has shown that the thread ended.
    struct Seen { PropContext * context; void * slot4; void * random; bool interactive; } seen = {};
    HANDLE thread = CreateThread(nullptr, 0, [](void * param) -> DWORD {
        Seen * s = (Seen *)param;
        s->context = PropContextGet();
        s->slot4 = PropGet(4);
        s->random = PropGet(PROP_SLOT_RANDOM);
        s->interactive = PropIsInteractive();
        return 0;
    }, &seen, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
    CloseHandle(thread);

    EXPECT_EQ(nullptr, seen.context);
    EXPECT_EQ(&shared, seen.slot4);
    // The default context must be current for this read, because the bare context has null in its
    // random slot.
    PropContextSet(nullptr);
    EXPECT_EQ(PropGet(PROP_SLOT_RANDOM), seen.random);    // the default random state
    EXPECT_NE(nullptr, seen.random);
    PropContextSet(mine);
    EXPECT_TRUE(seen.interactive);
    EXPECT_EQ(&s_values[4], PropGet(4));

    PropContextSet(nullptr);
    PropContextDestroy(mine);
    PropSet(4, nullptr);
}

TEST_F(PropTest, NoContextReadsNull) {
    PropSet(13, &s_values[13]);
    // PropContextNone is not the same as null: null selects the default context, where slot 13 is
    // filled, while this marker reads as null.
    PropContextSet(PropContextNone());
    EXPECT_EQ(nullptr, PropGet(13));
    EXPECT_FALSE(PropIsInteractive());
    PropContextSet(nullptr);
    EXPECT_EQ(&s_values[13], PropGet(13));
    PropSet(13, nullptr);
}

TEST_F(PropTest, ExitReleasesDefaultSlots) {
    // The exit-time clean-up calls the default context's destroy procedures.
    EXPECT_EXIT({
        PropRegisterDestroyProc(13, [](void * value) { fprintf(stderr, "released %s\n", (const char *)value); fflush(stderr); });
        PropSet(13, (void *)"slot13");
        exit(0);
    }, ::testing::ExitedWithCode(0), "released slot13");
}

TEST_F(PropTest, MisuseDeathTest) {
    // EXPECT_EXIT runs its statement in a child process and matches the text against its stderr,
    // so neither the exit nor a changed context reaches the tests that follow.
    EXPECT_EXIT(PropContextDestroy(GetContextSafe()), ::testing::ExitedWithCode(1), "context != GetContextSafe");
    EXPECT_EXIT({
        PropContextSet(PropContextNone());
        PropSet(4, nullptr);
    }, ::testing::ExitedWithCode(1), "PropContextNone");
    // The statement asks for exit code 0, but a context still current at exit makes the process
    // end with 1.
    EXPECT_EXIT({
        PropContextSet(PropContextCreate(PROP_CONTEXT_BARE));
        exit(0);
    }, ::testing::ExitedWithCode(1), "context == &s_defaultContext");
}

} // namespace
