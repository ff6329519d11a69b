// The credits on the interface's test fixture (the recording driver): the rolling form's
// rise and end, a category's names split at ";" into its columns or centred, and the
// chapter dialog's drop list.
#include <string>
#include <vector>
#include "base/rtl/array.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constcredits.h"
#include "vd/ui/game/credits/credits.h"
#include "vd/ui/uitest.h"

namespace creditstest {

using namespace uitest;

// The chapter the hand-made rows carry and the one the fill tests ask for. Chapter numbers start
// at 1, while the drop list's indices start at 0, so chapter 2 is index 1 there.
const uint32_t CHAPTER = 2;

// Fixture that hangs the frame under test below the root as child 960. A test either builds one
// category from a row through Category or creates the whole credits frame itself, and leaves the
// handle in m_frame for TearDown to destroy.
class CreditsTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
    }
    void TearDown () override {
        // The rolling credits can destroy themselves, which leaves m_frame naming a frame that is
        // gone. Looking up child 960 first keeps a test that stopped early from destroying it
        // twice.
        for (FrameId frame : { m_frame })
            if (frame && FrameGetChild(Root(), 960))
                FrameDestroy(frame);
        UiTest::TearDown();
    }
    FrameId Category (const ConstCredit & row) {
        m_frame = FrameCreate(Root(), 0, 960, CreditsCategoryProc, (void *)&row, nullptr);
        FrameSetRect(m_frame, { 0, 0 }, { 400, 300 });
        // The names become children once their text has decoded, which takes turns of the loop, so
        // nothing may be read from the category before this wait.
        EXPECT_TRUE(Until([] { return FrameTextPendingDecodes() == 0; }));
        Turn();
        return m_frame;
    }
    // A missing frame and an empty text both give an empty string, so a child that was not made
    // shows up as a failed comparison with its expected name.
    static std::wstring Text (FrameId frame) {
        TArray<wchar_t> text;
        if (frame)
            CtlTextGetText(frame, &text);
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }

    FrameId m_frame = 0;
};

TEST_F(CreditsTest, NamesSplitIntoTwoColumnsAndALoneNameIsCentred) {
    // The four text ids are the title, the subtitle, one left at TEXT_ID_NONE throughout these
    // tests, and the names in a single string.
    const ConstCredit three = { CHAPTER, { 95401, 95403, TEXT_ID_NONE, 95404 } };
    const FrameId category = Category(three);
    EXPECT_EQ(L"Design", Text(FrameGetChild(category, CREDITS_CODE_TITLE)));
    EXPECT_EQ(L"Lead", Text(FrameGetChild(category, CREDITS_CODE_SUBTITLE)));
    EXPECT_EQ(L"Ana Brook", Text(FrameGetChild(category, CREDITS_CODE_COLUMNS)));
    EXPECT_EQ(L"Bo Stone", Text(FrameGetChild(category, CREDITS_CODE_COLUMNS + 1)));
    EXPECT_EQ(L"Cy Vale", Text(FrameGetChild(category, CREDITS_CODE_COLUMNS + 2)));
    EXPECT_EQ(0u, FrameGetChild(category, CREDITS_CODE_CENTRED));
    // First and third in the left column, the second on the right.
    FramePointF first, second, third;
    FrameGetRects(FrameGetChild(category, CREDITS_CODE_COLUMNS), &first, nullptr, nullptr, nullptr);
    FrameGetRects(FrameGetChild(category, CREDITS_CODE_COLUMNS + 1), &second, nullptr, nullptr, nullptr);
    FrameGetRects(FrameGetChild(category, CREDITS_CODE_COLUMNS + 2), &third, nullptr, nullptr, nullptr);
    // The category is 400 wide, so its columns meet at 200. The added unit rejects a name that
    // starts just short of the middle, such as 199.5.
    EXPECT_LT(first.x + 1, 200.0f);
    EXPECT_GE(second.x, 200.0f);
    EXPECT_LT(third.x + 1, 200.0f);
    // y grows upward here, so the lower name has the smaller y.
    EXPECT_LT(third.y, first.y) << "the third name under the first";

    // The next category takes the same child id 960, so this one has to go first.
    FrameDestroy(category);
    m_frame = 0;

    const ConstCredit lone = { CHAPTER, { 95402, TEXT_ID_NONE, TEXT_ID_NONE, 95405 } };
    const FrameId single = Category(lone);
    EXPECT_EQ(L"Dee Marsh", Text(FrameGetChild(single, CREDITS_CODE_CENTRED)));
    EXPECT_EQ(0u, FrameGetChild(single, CREDITS_CODE_COLUMNS));
    EXPECT_EQ(0u, FrameGetChild(single, CREDITS_CODE_SUBTITLE));
}

// A text decoded again (after a font change) re-splits the names: children past the new
// tokens go, and a lone name stands centred only while it is alone.
TEST_F(CreditsTest, ANewTextReplacesTheNamesAndDestroysTheSurplus) {
    // Starts with three names, so the first case below already has one child too many.
    const ConstCredit row = { CHAPTER, { 95402, TEXT_ID_NONE, TEXT_ID_NONE, 95404 } };
    const FrameId category = Category(row);
    ASSERT_NE(0u, FrameGetChild(category, CREDITS_CODE_COLUMNS + 2));
    const auto decoded = [this, category] (const wchar_t * text) {
        FrameDecodeText(category, TextEncode(8, TEXT_PARAM_STR_FIRST, text, 0), CREDITS_CODE_COLUMNS);
        EXPECT_TRUE(Until([] { return FrameTextPendingDecodes() == 0; }));
        Turn();
    };
    struct Case {
        const wchar_t * text;
        std::vector<std::wstring> centred, columns;
    };
    // The cases run in order on one category, each starting from the children the one before left:
    // three names shrink to two, then to a lone centred one, grow to four columns and shrink to
    // two again.
    const Case cases[] = {
        { L"Ana Brook;Bo Stone", {}, { L"Ana Brook", L"Bo Stone" } },
        { L"Cy Vale", { L"Cy Vale" }, {} },
        { L"Dee Marsh;Ed Fenn;Flo Reed;Gil Park", {}, { L"Dee Marsh", L"Ed Fenn", L"Flo Reed", L"Gil Park" } },
        { L"Hal Moor;Ida Lane", {}, { L"Hal Moor", L"Ida Lane" } },
    };
    for (const Case & c : cases) {
        decoded(c.text);
        std::vector<std::wstring> centred, columns;
        // Children have consecutive codes, so counting stops at the first gap. A surplus child
        // right behind the expected ones lengthens the vector and fails the comparison.
        for (uint32_t code = CREDITS_CODE_CENTRED; FrameGetChild(category, code); ++code)
            centred.push_back(Text(FrameGetChild(category, code)));
        for (uint32_t code = CREDITS_CODE_COLUMNS; FrameGetChild(category, code); ++code)
            columns.push_back(Text(FrameGetChild(category, code)));
        EXPECT_EQ(c.centred, centred) << c.text;
        EXPECT_EQ(c.columns, columns) << c.text;
    }
}

TEST_F(CreditsTest, RollingCreditsRiseSixteenUnitsASecondAndEndOnceThrough) {
    const FrameId credits = FrameCreate(Root(), 0x80, 960, GmCreditsProc, nullptr, nullptr);
    m_frame = credits;
    FrameSetRect(credits, { 0, 0 }, { 800, 600 });
    const uint32_t chapter = CHAPTER;
    FrameSendMsg(credits, CREDITS_MSG_FILL, (void *)&chapter, nullptr);
    EXPECT_TRUE(Until([] { return FrameTextPendingDecodes() == 0; }));
    Turn();
    float offset = 0, limit = 0;
    CreditsGetScrollForTests(credits, &offset, &limit);
    // The limit is the window's height plus the list's, so with a 600 high window an empty list
    // would give just 600.
    ASSERT_GT(limit, 600.0f) << "the list has height";
    const float start = offset;
    Turn(1000);
    CreditsGetScrollForTests(credits, &offset, &limit);
    EXPECT_NEAR(16.0f, offset - start, 0.5f);

    // It lasts (window + list) / 16 seconds.
    const unsigned seconds = (unsigned)((limit - offset) / CREDITS_UNITS_PER_S);
    // Written as i + 1 < seconds because seconds - 1 would wrap around if seconds were 0.
    for (unsigned i = 0; i + 1 < seconds; ++i)
        Turn(1000);
    EXPECT_NE(0u, FrameGetChild(Root(), 960)) << "still rising a second before its end";
    Turn(1000);
    Turn(1000);
    EXPECT_EQ(0u, FrameGetChild(Root(), 960));
    // The credits destroyed their own frame, so the handle is dropped.
    m_frame = 0;
}

TEST_F(CreditsTest, TheChapterDialogFillsTheChosenChapter) {
    const FrameId credits = FrameCreate(Root(), 0x1020, 960, GmCreditsProc, nullptr, nullptr);
    m_frame = credits;
    FrameSetRect(credits, { 362, 234 }, { 300, 300 });
    const uint32_t five = 5;
    FrameSendMsg(credits, CREDITS_MSG_FILL, (void *)&five, nullptr);
    Turn();
    const FrameId drop = FrameGetChild(credits, CREDITS_CHILD_CHAPTERS);
    // The list child is a scroll view; the frame list that answers the item messages is the page
    // inside it.
    const FrameId list = CtlViewGetPage(FrameGetChild(credits, CREDITS_CHILD_LIST));
    uint32_t count = 0, selection = 0, empty = 0;
    FrameSendMsg(drop, CTL_DROPLIST_MSG_COUNT, &count, nullptr);
    FrameSendMsg(drop, CTL_DROPLIST_MSG_GET_SELECTION, &selection, nullptr);
    FrameSendMsg(list, CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(5u, count);
    EXPECT_EQ(4u, selection);
    EXPECT_EQ(1u, empty) << "chapter 5 has no rows";

    // Choosing chapter 2 fills its rows.
    FrameSendMsg(drop, CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)1, nullptr);
    // The test itself sends the drop list's parent the notice of a choice, with index 1 for
    // chapter 2.
    FrameNotifyParent(drop, CTL_DROPLIST_NOTIFY_CHOSEN, 1, 0);
    Turn();
    FrameSendMsg(list, CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(0u, empty);
    uint32_t rows = 0, cursor = 0;
    // Counts the chapter's rows straight from the table. With n rows, item n must exist in the
    // list, so a fill that stops early fails.
    while (ConstCreditsGetNext(CHAPTER, &cursor))
        ++rows;
    EXPECT_NE(0u, CtlFrameListGetItemFrameId(list, rows)) << "the last row's item id is its cursor";
}

} // namespace creditstest
