// The item client's context and table: slot 16, the message table registered whole, and
// the items' life through their server messages.
#include <gtest/gtest.h>
#include "base/rtl/prop.h"
#include "net/msg/msg.h"
#include "vd/item/itemfeed.h"

namespace {

// Checks the item message tables' row counts, id ranges and receive procedures, then feeds one
// item through a receive procedure and checks that a reset removes it.
TEST(ItemTable, ThirtyFourSendRowsWithout124AndFiftySixReceiveRows) {
    unsigned sendCount, recvCount;
    const MsgDef * send = ItemMsgSendDefs(&sendCount);
    const MsgDef * recv = ItemMsgRecvDefs(&recvCount);
    EXPECT_EQ(34u, sendCount);
    EXPECT_EQ(56u, recvCount);
    for (unsigned i = 0; i < sendCount; ++i) {
        // Ids 107 to 141 are 35 values; without 124 they match the 34 rows.
        EXPECT_NE(124u, send[i].cmds[0]);
        EXPECT_TRUE(send[i].cmds[0] >= 107 && send[i].cmds[0] <= 141) << send[i].cmds[0];
    }
    for (unsigned i = 0; i < recvCount; ++i) {
        EXPECT_TRUE(recv[i].cmds[0] >= 312 && recv[i].cmds[0] <= 369) << recv[i].cmds[0];
        // itemfeed::Deliver calls this pointer without a null check.
        EXPECT_TRUE(recv[i].dispatch != nullptr) << recv[i].cmds[0];
    }
}

TEST(ItemContext, LivesInItsSlotAndTheResetEmptiesIt) {
    // Called beforehand because EXPECT_EQ's arguments have no fixed evaluation order, so PropGet
    // could otherwise run first.
    ItemCliGetContext();
    EXPECT_EQ(ItemCliGetContext(), PropGet(PROP_SLOT_ITEM));
    // Sends message 357 for item 5: file 100, flags 0, type 2.
    itemfeed::Item(5, 100, 0, 2);
    EXPECT_TRUE(ItemCliValidate(5));
    ItemCliReset();
    EXPECT_FALSE(ItemCliValidate(5));
    EXPECT_EQ(nullptr, ItemCliGetData(5));
}

} // namespace
