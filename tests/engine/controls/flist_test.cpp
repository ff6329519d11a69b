// The frame list: stacking, sorted adding, the merge sort's stability, relative items,
// and the selection class following its items.
#include <string>
#include "ctltest.h"
#include "engine/controls/ctlflist.h"
#include "engine/frame/frameservice.h"

using namespace ctltest;

namespace {

std::string s_log;

void Log (const std::string & line) {
    s_log += (s_log.empty() ? "" : " | ") + line;
}

// An item measuring 10 x (the item id) high, its sort key (the create param) in its user
// data; it logs the selection messages the list sends it.
uint32_t ItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetUserData(hdr.frameId, (uint32_t)(uintptr_t)*(void **)data);
            return 0;
        case FRAME_MSG_MEASURE:
            *((FrameMsgMeasure *)data)->answer = { 10, (float)FrameGetChildCode(hdr.frameId) };
            return 0;
        case CTL_FLIST_ITEM_MSG_UNSELECT:
            Log("unselect " + std::to_string(FrameGetChildCode(hdr.frameId)));
            return 0;
        case CTL_FLIST_ITEM_MSG_SELECT:
            Log("select " + std::to_string(FrameGetChildCode(hdr.frameId)));
            return 0;
    }
    return FrameDefProc(hdr, data, result);
}

bool ByKey (FrameId a, FrameId b) {
    return FrameGetUserData(a) > FrameGetUserData(b);
}

class FrameListTest : public CtlTest {
protected:
    void SetUp () override {
        CtlTest::SetUp();
        s_log.clear();
        s_parentReact = [] (const FrameMsgHdr & hdr, void * data) {
            if (hdr.msgId != FRAME_MSG_CHILD_NOTIFY)
                return;
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM) {
                const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
                Log("item " + std::to_string(item.childCode) + " " + std::to_string(item.notifyId));
            }
            else if (notify.notifyId >= FRAME_NOTIFY_EX)
                Log("n " + std::to_string(notify.notifyId) + " " + std::to_string(notify.value1));
        };
    }
    FrameId List (uint32_t styles, FrameProc proc = CtlFrameListProc) {
        const FrameId list = FrameCreate(m_parent, styles, 1, proc, nullptr, nullptr);
        FrameSetRect(list, { 100, 100 }, { 200, 300 });
        return list;
    }
    static FrameId Add (FrameId list, uint32_t itemId, char key = 0) {
        return CtlFrameListAddItem(list, 0, itemId, ItemProc, (void *)(uintptr_t)key);
    }
    // Items in sibling order, by id.
    static std::string Order (FrameId list) {
        std::string out;
        for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item))
            out += (out.empty() ? "" : ",") + std::to_string(FrameGetChildCode(item));
        return out;
    }
    static std::string Keys (FrameId list) {
        std::string out;
        for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item))
            out += (char)FrameGetUserData(item);
        return out;
    }
};

TEST_F(FrameListTest, StacksShownItemsFromTheTop) {
    const FrameId list = List(0);
    const FrameId a = Add(list, 20);
    const FrameId b = Add(list, 30);
    const FrameId c = Add(list, 40);
    uint32_t empty = 9;
    FrameSendMsg(list, CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(0u, empty);
    Render();
    FramePointF pos;
    FrameSizeF size;
    FrameGetRects(c, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(300 - 20 - 30 - 40, pos.y);
    EXPECT_FLOAT_EQ(200, size.w);

    // Hiding b re-lays out at once: c moves up to b's place.
    CtlFrameListShowItem(list, 30, false);
    Render();
    FrameGetRects(c, &pos, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(300 - 20 - 40, pos.y);
    FrameSizeF measured = { 0, 0 };
    FrameMeasure(list, &measured, { 500, 0 });
    EXPECT_FLOAT_EQ(500, measured.w);
    EXPECT_FLOAT_EQ(60, measured.h);

    // The item's rectangle in the root.
    FrameRectF rect;
    CtlFrameListGetItemRect(list, 20, &rect);
    EXPECT_FLOAT_EQ(100, rect.x0);
    EXPECT_FLOAT_EQ(100 + 280, rect.y0);
    EXPECT_FLOAT_EQ(300, rect.x1);
    EXPECT_FLOAT_EQ(100 + 300, rect.y1);

    // Relative items: the shown walk skips b both ways; first and last shown.
    FrameId frame = 1;
    uint32_t id = 1;
    CtlFrameListGetRelativeShownItem(list, CTL_FLIST_REL_AFTER, 20, &frame, &id);
    EXPECT_EQ(c, frame);
    EXPECT_EQ(40u, id);
    CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, 20, &frame, &id);
    EXPECT_EQ(b, frame);
    CtlFrameListGetRelativeShownItem(list, CTL_FLIST_REL_BEFORE, 40, &frame, &id);
    EXPECT_EQ(a, frame);
    CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, 40, &frame, &id);
    EXPECT_EQ(0u, frame);
    EXPECT_EQ(0u, id);
    CtlFrameListShowItem(list, 20, false);
    CtlFrameListShowItem(list, 40, false);
    CtlFrameListGetRelativeShownItem(list, CTL_FLIST_REL_FIRST, 0, &frame, &id);
    EXPECT_EQ(0u, frame);
    EXPECT_EQ(0u, id);

    // With hidden items laid out too, the fit-width measure takes the widest item.
    const FrameId all = List(CTL_FLIST_STYLE_HIDDEN_ITEMS | CTL_FLIST_STYLE_FIT_WIDTH);
    Add(all, 5);
    CtlFrameListShowItem(all, 5, false);
    FrameMeasure(all, &measured, { 500, 0 });
    EXPECT_FLOAT_EQ(10, measured.w);
    EXPECT_FLOAT_EQ(5, measured.h);

    // Moving: to the front, after a sibling; removing.
    CtlFrameListMoveItem(list, 40, CTL_FLIST_REL_FIRST, 0);
    EXPECT_EQ("40,20,30", Order(list));
    CtlFrameListMoveItem(list, 40, CTL_FLIST_REL_AFTER, 30);
    EXPECT_EQ("20,30,40", Order(list));
    CtlFrameListMoveItem(list, 20, CTL_FLIST_REL_LAST, 0);
    EXPECT_EQ("30,40,20", Order(list));
    FrameSendMsg(list, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)30, nullptr);
    EXPECT_EQ(0u, CtlFrameListGetItemFrameId(list, 30));
    FrameSendMsg(list, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    FrameSendMsg(list, CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(1u, empty);
}

TEST_F(FrameListTest, SortCallbackOrdersAndKeepsEqualItemsInOrder) {
    // b, a, c added under the callback give a, b, c; an item equal to the last goes after it.
    const FrameId list = List(0);
    CtlFrameListSetSortFunc(list, ByKey);
    Add(list, 1, 'b');
    Add(list, 2, 'a');
    Add(list, 3, 'c');
    EXPECT_EQ("abc", Keys(list));
    Add(list, 4, 'c');
    EXPECT_EQ("2,1,3,4", Order(list));
    Add(list, 5, 'b');
    EXPECT_EQ("2,1,5,3,4", Order(list));

    // Sorting all: equal keys keep their order, whatever the run boundaries.
    const FrameId unsorted = List(0);
    const char keys[] = "dbacbdaabc";
    for (uint32_t i = 0; keys[i]; ++i)
        Add(unsorted, 10 + i, keys[i]);
    CtlFrameListSort(unsorted);
    EXPECT_EQ("dbacbdaabc", Keys(unsorted));        // no callback: ignored
    CtlFrameListSetSortFunc(unsorted, ByKey);
    EXPECT_EQ("aaabbbccdd", Keys(unsorted));
    EXPECT_EQ("12,16,17,11,14,18,13,19,10,15", Order(unsorted));
    // A changed key re-placed on its own, forward and backward.
    FrameSetUserData(CtlFrameListGetItemFrameId(unsorted, 12), 'c');
    FrameSendMsg(unsorted, CTL_FLIST_MSG_PLACE, (void *)(uintptr_t)12, nullptr);
    EXPECT_EQ("aabbbcccdd", Keys(unsorted));
    EXPECT_EQ(12u, FrameGetChildCode(FrameGetRelative(unsorted, FRAME_REL_CHILD_PREV,
        CtlFrameListGetItemFrameId(unsorted, 13))));
    FrameSetUserData(CtlFrameListGetItemFrameId(unsorted, 15), 'a');
    FrameSendMsg(unsorted, CTL_FLIST_MSG_PLACE, (void *)(uintptr_t)15, nullptr);
    EXPECT_EQ("aaabbbcccd", Keys(unsorted));
    EXPECT_EQ("16,17,15", Order(unsorted).substr(0, 8));
}

TEST_F(FrameListTest, ItemNotificationsReachTheParentAsSix) {
    const FrameId list = List(0);
    const FrameId item = Add(list, 3);
    s_log.clear();
    FrameNotifyParent(item, 9, 0, 0);
    FrameNotifyParent(item, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ("item 3 9 | item 3 6", s_log);
}

TEST_F(FrameListTest, SelectionFollowsItems) {
    // Without 0x8000: hiding the selected item clears the selection.
    const FrameId plain = List(0, CtlFrameListSelProc);
    Add(plain, 1);
    const FrameId item2 = Add(plain, 2);
    s_log.clear();
    FrameNotifyParent(item2, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
    EXPECT_EQ("select 2 | n 8 2", s_log);
    s_log.clear();
    CtlFrameListSelect(plain, 2);                       // already selected: nothing
    EXPECT_EQ("", s_log);
    CtlFrameListShowItem(plain, 2, false);
    EXPECT_EQ("unselect 2 | n 7 2", s_log);
    uint32_t selected = 9;
    EXPECT_FALSE(CtlFrameListGetSelection(plain, &selected));

    // With 0x8000: to the next shown item, else the previous one.
    const FrameId moving = List(CTL_FLIST_STYLE_SEL_MOVES, CtlFrameListSelProc);
    for (uint32_t id = 1; id <= 4; ++id)
        Add(moving, id);
    CtlFrameListShowItem(moving, 3, false);
    CtlFrameListSelect(moving, 2);
    s_log.clear();
    CtlFrameListShowItem(moving, 2, false);
    EXPECT_EQ("unselect 2 | n 7 2 | select 4 | n 8 4", s_log);
    // The item itself says it lost its selectable state; it is the last shown one.
    s_log.clear();
    FrameNotifyParent(CtlFrameListGetItemFrameId(moving, 4), CTL_FLIST_ITEM_NOTIFY_LOST, 0, 0);
    EXPECT_EQ("unselect 4 | n 7 4 | select 1 | n 8 1", s_log);
    EXPECT_TRUE(CtlFrameListGetSelection(moving, &selected));
    EXPECT_EQ(1u, selected);
    // Removing the selected item moves the selection first; removing all clears it first.
    CtlFrameListShowItem(moving, 3, true);
    FrameSendMsg(moving, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)1, nullptr);
    EXPECT_TRUE(CtlFrameListGetSelection(moving, &selected));
    EXPECT_EQ(3u, selected);
    s_log.clear();
    FrameSendMsg(moving, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    EXPECT_EQ("unselect 3 | n 7 3", s_log);
    EXPECT_FALSE(CtlFrameListGetSelection(moving, &selected));

    // 0x10000: the first item of an empty list is selected when added, no later one.
    const FrameId first = List(CTL_FLIST_STYLE_SEL_FIRST, CtlFrameListSelProc);
    s_log.clear();
    Add(first, 7);
    Add(first, 8);
    EXPECT_EQ("select 7 | n 8 7", s_log);
    CtlFrameListClearSelection(first);
    EXPECT_FALSE(CtlFrameListGetSelection(first, &selected));
}

} // namespace
