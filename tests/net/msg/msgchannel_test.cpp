/*
 * Tests how message definitions are measured, validated and registered by channel. A definition is
 * an array of words, the message id first and then one word per field; MsgDefValidate walks it and
 * returns the largest size in bytes, or asserts. Registration takes send and receive tables, and
 * the rows are then reached between MsgChannelAcquire and MsgChannelRelease. Channels registered
 * in the ordinary tests are unregistered before the test ends, and the death tests register in a
 * child process, so later tests find the ids free.
 */
#include <gtest/gtest.h>
#include "msgtest.h"

using namespace msgtest;

// Pastes the short type name onto its prefix. For strings and counted arrays the index is the
// element size as a power of two: W(STRING, 1, 32) takes 32 x 2 = 64 bytes, and W(ARRAY_COUNT, 2,
// 10) allows 10 x 4 = 40.
#define W(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)

namespace {

// Fills the dispatch slot, which registration does not let a receive row leave null.
int Accept (const void *, void *) {
    return 1;
}

// Channel ids of these tests only (the test channel is 1).
const unsigned SPARSE_CHANNEL = 20;
const unsigned LIMITS_CHANNEL = 21;

} // namespace

// limit bounds a single field and not the message: with 4096 two fields may still add up to a
// message of 8192 bytes.
TEST(MsgDefValidate, StructSizes) {
    static const uint32_t idOnly[]   = { 7 };
    static const uint32_t words[]    = { 1, W(DWORD, 0, 0), W(DWORD_X1, 0, 0), W(DWORD_X2, 0, 0), W(DWORD_X3, 0, 0) };
    // An INT with a count of 1 still takes 4 bytes, while blobs take their exact length without
    // padding: 4 + 4 + 4 + 5 + 1 = 18.
    static const uint32_t ints[]     = { 1, W(INT, 0, 1), W(INT_B, 0, 4), W(BLOB, 0, 5), W(BLOB_B, 0, 1) };
    static const uint32_t string32[] = { 1, W(STRING, 1, 32) };
    // A count takes 4 bytes of its own and sets the maximum for the blob right after it, whose own
    // word carries no size: 10 x 4 = 40 for the first and 3 x 1 = 3 for the second.
    static const uint32_t var[]      = { 1, W(ARRAY_COUNT, 2, 10), W(VAR_BLOB, 0, 0), W(ARRAY_COUNT, 0, 3), W(VAR_BLOB_B, 0, 0) };
    // Maximum 16 of {4-byte int, 2-byte int}: the group counts 17 times.
    static const uint32_t structs[]  = { 1, W(STRUCT_ARRAY, 0, 16), W(INT, 0, 4), W(INT, 0, 2) };
    // The string makes each item 8 bytes, and a maximum of 2 counts 3 times, so the total is 4 + 3
    // + 4 + 24 = 35.
    static const uint32_t fieldThenStruct[] = { 1, W(BLOB, 0, 3), W(STRUCT_ARRAY, 0, 2), W(STRING, 1, 4) };
    static const uint32_t block4000[] = { 1, W(BLOB, 0, 4000) };
    // 4 + 4096 + 4092 is exactly 8192. One byte more in the last field fails, as tooLarge shows in
    // the death tests.
    static const uint32_t atLimit[]  = { 1, W(BLOB, 0, 4096), W(BLOB, 0, 4092) };
    struct Case { const char * name; const uint32_t * cmds; unsigned count; unsigned limit; unsigned size; };
    const Case cases[] = {
        { "id only",               idOnly,          1,                   512,  4 },
        { "dword types",           words,           ARRSIZE(words),      512,  4 + 4 + 4 + 8 + 12 },
        { "ints and blobs",        ints,            ARRSIZE(ints),       512,  4 + 4 + 4 + 5 + 1 },
        { "string of 32",          string32,        ARRSIZE(string32),   512,  4 + 64 },
        { "array counts",          var,             ARRSIZE(var),        512,  4 + 4 + 40 + 4 + 3 },
        { "struct array 16x{4,2}", structs,         ARRSIZE(structs),    512,  4 + 4 + 8 * 17 },
        { "fields before a group", fieldThenStruct, ARRSIZE(fieldThenStruct), 512, 4 + 3 + 4 + 8 * 3 },
        { "4000-byte block",       block4000,       ARRSIZE(block4000),  4096, 4004 },
        { "8192 in all",           atLimit,         ARRSIZE(atLimit),    4096, 8192 },
        { "the test channel",      s_everyCmds,     ARRSIZE(s_everyCmds), 512, 150 + 44 * 5 },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.size, MsgDefValidate(c.cmds, c.count, c.limit)) << c.name;
}

// Rows are found by message id and not by position: the table lists 9 before 5, and ids in the
// gaps or above 9 give null.
TEST(MsgChannel, RowsUpToTheHighestId) {
    static const uint32_t five[] = { 5, W(DWORD, 0, 0) };
    static const uint32_t nine[] = { 9 };
    const MsgDef defs[] = { { nine, 1, Accept }, { five, 2, Accept } };
    MsgChannelRegister(SPARSE_CHANNEL, nullptr, nullptr, 0, defs, 2);
    unsigned maxRecvBytes = 0;
    MsgChannel * channel = MsgChannelAcquire(SPARSE_CHANNEL, nullptr, &maxRecvBytes);
    ASSERT_NE(nullptr, channel);
    // The largest receive message decides: id 5 takes 4 + 4 = 8 bytes, id 9 only 4.
    EXPECT_EQ(8u, maxRecvBytes);
    for (unsigned id = 0; id <= 12; ++id) {
        const MsgDef * def = MsgChannelGetRecvDef(channel, id);
        EXPECT_EQ(id == 5 || id == 9, def != nullptr) << id;
        if (def) {
            EXPECT_EQ(id, def->cmds[0]);
        }
    }
    MsgChannelRelease(channel);
    MsgChannelUnregister(SPARSE_CHANNEL, nullptr);
    // maxRecvBytes still holds 8 from the first acquire, so the 0 below shows that a failed
    // acquire resets it.
    EXPECT_EQ(nullptr, MsgChannelAcquire(SPARSE_CHANNEL, nullptr, &maxRecvBytes));
    EXPECT_EQ(0u, maxRecvBytes);
}

TEST(MsgChannel, StaticRegistrationIsInPlace) {
    unsigned maxRecvBytes = 0;
    MsgChannel * channel = MsgChannelAcquire(TEST_CHANNEL, nullptr, &maxRecvBytes);
    ASSERT_NE(nullptr, channel);
    EXPECT_EQ(sizeof(BulkMsg), maxRecvBytes);
    // Both sides are pointers, so the row must refer to the caller's own words and not to a copy.
    // Command tables therefore have to live as long as their registration.
    EXPECT_EQ(s_everyCmds, MsgChannelGetSendDef(channel, MSG_EVERY)->cmds);
    EXPECT_EQ(nullptr, MsgChannelGetRecvDef(channel, 3));
    MsgChannelRelease(channel);
}

// There are no expectations because a refused field ends the process, so getting through the calls
// is the pass. The 4000-byte field is far above the 600 bytes refused in the death test below.
TEST(MsgChannel, FieldLimitsByDirectionOwnerAndChannelBit) {
    static const uint32_t block4000[] = { 1, W(BLOB, 0, 4000) };
    const MsgDef large[] = { { block4000, 2, Accept } };
    const int owner = 0;
    // Receives take 4096-byte fields unless an owner is given on a channel without bit 7;
    // sends take them with an owner or with bit 7.
    MsgChannelRegister(LIMITS_CHANNEL, nullptr, nullptr, 0, large, 1);
    MsgChannelRegister(LIMITS_CHANNEL | MSG_CHANNEL_LARGE_SENDS, nullptr, large, 1, large, 1);
    // Registers under the same id while the ownerless entries are still in place; it is removed at
    // the end by passing the same owner again.
    MsgChannelRegister(LIMITS_CHANNEL, &owner, large, 1, nullptr, 0);
    MsgChannelUnregister(LIMITS_CHANNEL, nullptr);
    MsgChannelUnregister(LIMITS_CHANNEL | MSG_CHANNEL_LARGE_SENDS, nullptr);
    MsgChannelUnregister(LIMITS_CHANNEL, &owner);
}

// Broken tables end the process at registration, with the rule's own text.
TEST(MsgChannelDeathTest, BrokenTables) {
    static const uint32_t block600[]    = { 1, W(BLOB, 0, 600) };
    static const uint32_t one[]         = { 1 };
    static const uint32_t noVarBlob[]   = { 1, W(ARRAY_COUNT, 0, 4), W(DWORD, 0, 0) };
    static const uint32_t lastCount[]   = { 1, W(ARRAY_COUNT, 0, 4) };
    static const uint32_t oddString[]   = { 1, W(STRING, 1, 7) };
    static const uint32_t twoStructs[]  = { 1, W(STRUCT_ARRAY, 0, 2), W(DWORD, 0, 0), W(STRUCT_ARRAY, 0, 2), W(DWORD, 0, 0) };
    static const uint32_t emptyGroup[]  = { 1, W(DWORD, 0, 0), W(STRUCT_ARRAY, 0, 2) };
    static const uint32_t tooLarge[]    = { 1, W(BLOB, 0, 4096), W(BLOB, 0, 4093) };
    static const uint32_t badType[]     = { 1, 13 };
    static const uint32_t wideInt[]     = { 1, W(INT, 0, 5) };
    const MsgDef smallFields[] = { { block600, 2, Accept } };
    const MsgDef twice[]       = { { one, 1, Accept }, { one, 1, Accept } };
    const MsgDef noHandler[]   = { { one, 1, nullptr } };
    const MsgDef emptyRow[]    = { { one, 0, Accept } };

    // The call runs in a child process, so no failed registration reaches the tests that follow.
    // This send has neither an owner nor the large-send bit, so 600 bytes is too much for one
    // field.
    EXPECT_DEATH(MsgChannelRegister(3, nullptr, smallFields, 1, nullptr, 0), "cmdBytes <= maxFieldBytes");
    EXPECT_DEATH(MsgChannelRegister(30, nullptr, nullptr, 0, twice, 2), "!dst->count");
    EXPECT_DEATH(MsgChannelRegister(30, nullptr, nullptr, 0, noHandler, 1), "src->dispatch");
    EXPECT_DEATH(MsgChannelRegister(30, nullptr, emptyRow, 1, nullptr, 0), "msgs\\[i\\].count");
    // A count must be followed directly by its blob. Here a DWORD comes next, and in the line
    // after that the table simply ends.
    EXPECT_DEATH(MsgDefValidate(noVarBlob, 3, 512), "!lastFieldMaxVarBytes");
    EXPECT_DEATH(MsgDefValidate(lastCount, 2, 512), "!lastFieldMaxVarBytes");
    EXPECT_DEATH(MsgDefValidate(oddString, 2, 512), "strChars & ");
    // A group takes in the fields after it, so a second group word is refused, and so is a group
    // with no fields behind it.
    EXPECT_DEATH(MsgDefValidate(twoStructs, 5, 512), "!structCmdStartBytes");
    EXPECT_DEATH(MsgDefValidate(emptyGroup, 3, 512), "structItemBytes");
    EXPECT_DEATH(MsgDefValidate(tooLarge, 3, 4096), "bytes <= MSG_MAX_BUFFER_SIZE");
    EXPECT_DEATH(MsgDefValidate(badType, 2, 512), "No valid case for switch variable 'cmds\\[i\\]'");
    EXPECT_DEATH(MsgDefValidate(wideInt, 2, 512), "cmdBytes <= sizeof\\(dword\\)");
}

// A live connection holds a reference to its channel, and registration asserts that the count is
// 1. All tables of a channel must therefore be registered before its first connection is made.
TEST(MsgChannelDeathTest, RegisteringWhileAConnectionHoldsTheChannel) {
    static const uint32_t one[] = { 2 };
    const MsgDef late[] = { { one, 1, Accept } };
    EXPECT_DEATH({
        MsgConn * conn = MsgConnCreate(nullptr, TEST_CHANNEL, Callback, NO_RECORD_BYTES, nullptr, 0, nullptr);
        (void)conn;
        MsgChannelRegister(TEST_CHANNEL, nullptr, nullptr, 0, late, 1);
    }, "GetRefCount\\(\\) == 1");
}

#undef W
