// The feat board on the interface's test fixture (the recording driver): what it asks of
// the mission client (the shown tab, the 30 s refresh, the client's minute-long cache),
// the entries' medals, rank numbers and row shades, the tooltip's side and the member
// names' flow, and bad feat messages reaching the board without an assertion.
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/str.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/feat/featlocal.h"
#include "vd/ui/uitest.h"

namespace featboardtest {

using namespace uitest;

const uint32_t FEAT = 3;
const uint32_t MSG_FEAT_REQUEST = 147;

// The feat entry record as the message layer hands 407 to the mission client.
struct FeatEntryRecord {
    uint32_t id, feat, smallValue, page, index, value;
    wchar_t  text[64];
    uint32_t nameCount;
    wchar_t  names[MISSION_FEAT_NAMES][20];
};
struct FeatEndRecord {
    uint32_t id, feat, page;
};

class FeatBoardTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        missiontest::s_sent.clear();
        MissionCliSetSendTrace(missiontest::RecordSend);
    }
    void TearDown () override {
        if (m_board)
            FrameDestroy(m_board);
        MissionCliSetSendTrace(nullptr);
        MissionCliFeatsClear(&missiontest::Context().feats);
        UiTest::TearDown();
    }
    FrameId Open (float x = 100) {
        m_board = FrameCreate(Root(), 0x20, 940, FeatBoardProc, nullptr, nullptr);
        FrameSetRect(m_board, { x, 50 }, { 420, 600 });
        Turn();
        return m_board;
    }
    void Show (uint32_t feat) {
        const uint32_t show[2] = { 0, feat };
        FrameSendMsg(m_board, CHAR_UI_MSG_SHOW_FEAT, (void *)show, nullptr);
        Turn();
    }
    static void Entry (uint32_t feat, uint32_t page, uint32_t index, const std::vector<std::wstring> & names = {},
                       const wchar_t * text = nullptr) {
        FeatEntryRecord msg = {};
        msg.id = 407;
        msg.feat = feat;
        msg.smallValue = names.empty() ? 0 : 1;
        msg.page = page;
        msg.index = index;
        msg.value = 1000 + index;
        StrCopy(msg.text, text ? text : TextEncode(8, TEXT_PARAM_STR_FIRST, (L"Party " + std::to_wstring(index)).c_str(),
            0), 64);
        msg.nameCount = (uint32_t)names.size();
        for (unsigned i = 0; i < names.size() && i < MISSION_FEAT_NAMES; ++i)
            StrCopy(msg.names[i], names[i].c_str(), 20);
        MissionCliRecvFeatEntry(&msg, nullptr);
    }
    static void End (uint32_t feat, uint32_t page) {
        const FeatEndRecord msg = { 408, feat, page };
        MissionCliRecvFeatEnd(&msg, nullptr);
    }
    // The 147 requests since the last call, as {feat, type}.
    static std::vector<std::vector<uint32_t>> Requests () {
        std::vector<std::vector<uint32_t>> out;
        for (const std::vector<uint32_t> & sent : missiontest::s_sent)
            if (!sent.empty() && sent[0] == MSG_FEAT_REQUEST)
                out.push_back({ sent[1], sent[2] });
        missiontest::s_sent.clear();
        return out;
    }
    FeatBoardProbe Probe () {
        FeatBoardProbe probe;
        EXPECT_TRUE(FeatBoardProbeForTests(m_board, &probe));
        return probe;
    }
    void Seconds (unsigned seconds) {
        for (unsigned i = 0; i < seconds; ++i)
            Turn(1000);
    }

    FrameId m_board = 0;
};

typedef std::vector<std::vector<uint32_t>> Sent;

TEST_F(FeatBoardTest, AsksForTheShownTabAndRefreshesEveryThirtySecondsFromTheCacheWithinAMinute) {
    Open();
    EXPECT_EQ(FEAT_NONE, Probe().feat);
    EXPECT_TRUE(Requests().empty()) << "nothing is asked before a feat is shown";

    Show(FEAT);
    EXPECT_EQ(FEAT, Probe().feat);
    EXPECT_EQ((Sent{ { FEAT, 0 } }), Requests());
    for (uint32_t rank = 0; rank < 3; ++rank)
        Entry(FEAT, 0, rank);
    End(FEAT, 0);
    Turn();
    EXPECT_EQ(3u, Probe().entries[0]);

    // Another tab asks for its own list; back to the first within a minute, the client's
    // table answers and nothing goes to the server.
    FeatBoardSelectTabForTests(m_board, 1);
    EXPECT_EQ((Sent{ { FEAT, 1 } }), Requests());
    Entry(FEAT, 1, 0);
    End(FEAT, 1);
    Turn();
    EXPECT_EQ(1u, Probe().entries[1]);
    FeatBoardSelectTabForTests(m_board, 0);
    Turn();
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(3u, Probe().entries[0]) << "refilled from the table";

    // The refresh after 30 s still finds the list fresh; the one after 60 s asks again.
    Seconds(31);
    EXPECT_TRUE(Requests().empty());
    Seconds(31);
    EXPECT_EQ((Sent{ { FEAT, 0 } }), Requests());

    // A list of another feat or of a type without a tab leaves the tabs alone.
    Entry(FEAT + 1, 0, 0);
    End(FEAT + 1, 0);
    Entry(FEAT, 7, 0);
    End(FEAT, 7);
    Turn();
    const FeatBoardProbe probe = Probe();
    EXPECT_EQ(3u, probe.entries[0]);
    EXPECT_EQ(1u, probe.entries[1]);
    EXPECT_EQ(0u, probe.entries[2]);
}

TEST_F(FeatBoardTest, RanksShowMedalsThenNumbersAndEveryOtherRowIsShaded) {
    Open();
    Show(FEAT);
    for (uint32_t rank = 0; rank < 6; ++rank)
        Entry(FEAT, 0, rank, rank == 1 ? std::vector<std::wstring>{ L"Ysolde" } : std::vector<std::wstring>{});
    End(FEAT, 0);
    Turn();
    Turn();
    EXPECT_TRUE(Until([] { return FrameTextPendingDecodes() == 0; }));
    const FeatBoardProbe probe = Probe();
    ASSERT_EQ(6u, probe.entries[0]);
    struct { uint32_t medal; bool shaded; bool tip; } const expected[6] = {
        { 0, true, false }, { 1, false, true }, { 2, true, false },
        { CTL_IMAGELIST_NO_INDEX, false, false }, { CTL_IMAGELIST_NO_INDEX, true, false },
        { CTL_IMAGELIST_NO_INDEX, false, false },
    };
    for (uint32_t rank = 0; rank < 6; ++rank) {
        const FeatEntryProbe & entry = probe.entry[0][rank];
        EXPECT_EQ(rank, entry.rank);
        EXPECT_EQ(expected[rank].medal, entry.medal) << "rank " << rank;
        EXPECT_EQ(expected[rank].shaded, entry.shaded) << "rank " << rank;
        EXPECT_EQ(expected[rank].tip, entry.hasTip) << "rank " << rank;
    }
    // Rank 3 (the fourth) shows its place as a number.
    TArray<wchar_t> text;
    CtlTextGetText(FrameGetChild(FeatBoardEntryForTests(m_board, 0, 3), 0), &text);
    EXPECT_STREQ(L"#4", text.Count() ? text.Ptr() : L"");
}

TEST_F(FeatBoardTest, TheTipOpensTowardTheScreensCentre) {
    struct { float x, root; uint32_t anchor, align; } const cases[] = {
        { 100, 1024, FRAME_TIP_RIGHT, FRAME_TIP_LEFT },
        { 511, 1024, FRAME_TIP_RIGHT, FRAME_TIP_LEFT },
        { 513, 1024, FRAME_TIP_LEFT, FRAME_TIP_RIGHT },
        { 1000, 1024, FRAME_TIP_LEFT, FRAME_TIP_RIGHT },
    };
    for (const auto & c : cases) {
        const FeatTipSide side = FeatEntryTipSide(c.x, c.root);
        EXPECT_EQ(c.anchor, side.anchor) << c.x;
        EXPECT_EQ(c.align, side.align) << c.x;
    }
}

TEST_F(FeatBoardTest, MemberNamesWrapAndTheSeparatorAtALineBreakIsHidden) {
    struct Case {
        std::vector<float> widths;
        float width;
        std::vector<FeatNamePlace> places;
    };
    const Case cases[] = {
        { { 50, 50, 50 }, 200, { { 0, 0, false }, { 59, 0, true }, { 118, 0, true } } },
        { { 80, 80, 80 }, 200, { { 0, 0, false }, { 89, 0, true }, { 0, 1, false } } },
        // A name that ends exactly at the edge fits.
        { { 91, 100, 10 }, 200, { { 0, 0, false }, { 100, 0, true }, { 0, 1, false } } },
        // A name wider than the line takes a line of its own.
        { { 30, 300, 30 }, 200, { { 0, 0, false }, { 0, 1, false }, { 0, 2, false } } },
    };
    for (const Case & c : cases) {
        std::vector<FeatNamePlace> places(c.widths.size());
        FeatDetailFlowNames(c.widths.data(), (unsigned)c.widths.size(), c.width, places.data());
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(c.places[i].x, places[i].x) << "name " << i << " of width " << c.widths[0];
            EXPECT_EQ(c.places[i].line, places[i].line) << "name " << i << " of width " << c.widths[0];
            EXPECT_EQ(c.places[i].separator, places[i].separator) << "name " << i << " of width " << c.widths[0];
        }
    }
}

TEST_F(FeatBoardTest, TheDetailLaysOutEightNamesAndIsEmptyOnceItsEntryIsGone) {
    std::vector<std::wstring> names;
    for (unsigned i = 0; i < MISSION_FEAT_NAMES; ++i)
        names.push_back(L"Member" + std::to_wstring(i));
    Entry(FEAT, 0, 2, names);
    End(FEAT, 0);
    const FeatDetailParam present = { FEAT, 0, 2 }, gone = { FEAT, 0, 9 };
    const FrameId tip = FrameCreate(Root(), 0, 950, FeatDetailProc, (void *)&present, nullptr);
    FrameSetRect(tip, { 100, 100 }, { 300, 200 });
    const FrameId empty = FrameCreate(Root(), 0, 951, FeatDetailProc, (void *)&gone, nullptr);
    FrameSetRect(empty, { 100, 400 }, { 300, 200 });
    Turn();
    for (uint32_t code = 3; code <= 10; ++code)
        EXPECT_NE(0u, FrameGetChild(tip, code)) << "name at " << code;
    for (uint32_t code = 12; code <= 18; ++code)
        EXPECT_NE(0u, FrameGetChild(tip, code)) << "separator at " << code;
    for (uint32_t code : { 11u, 19u })
        EXPECT_EQ(0u, FrameGetChild(tip, code)) << code;
    for (uint32_t code = 0; code <= 18; ++code)
        EXPECT_EQ(0u, FrameGetChild(empty, code)) << code;
    FrameDestroy(tip);
    FrameDestroy(empty);
    Turn();
}

// Each member name keeps its extent margins {2, 4, 2, 4}: room around it in the flow
// (the map and rank lines have none).
TEST_F(FeatBoardTest, TheDetailNamesHaveTheirExtentMargins) {
    Entry(FEAT, 0, 2, { L"Ayla", L"Bran" });
    End(FEAT, 0);
    const FeatDetailParam param = { FEAT, 0, 2 };
    const FrameId tip = FrameCreate(Root(), 0, 950, FeatDetailProc, (void *)&param, nullptr);
    for (uint32_t code : { 3u, 4u }) {
        ASSERT_TRUE(FrameGetChild(tip, code)) << code;
        FrameRectF insets = { -1, -1, -1, -1 };
        FrameGetInsets(&insets, FrameGetChild(tip, code));
        EXPECT_EQ(2.0f, insets.x0) << code;
        EXPECT_EQ(4.0f, insets.y0) << code;
        EXPECT_EQ(2.0f, insets.x1) << code;
        EXPECT_EQ(4.0f, insets.y1) << code;
    }
    FrameRectF line = { -1, -1, -1, -1 };
    FrameGetInsets(&line, FrameGetChild(tip, 2));
    EXPECT_EQ(0.0f, line.x0 + line.y0 + line.x1 + line.y1) << "the map line";
    FrameDestroy(tip);
    Turn();
}

// The tip's measured size is what its layout takes: the names flow in the same width as
// when they are placed, and the lowest line of names ends at the tip's bottom.
TEST_F(FeatBoardTest, TheDetailMeasuresTheRoomItsNamesTake) {
    std::vector<std::wstring> names;
    for (unsigned i = 0; i < MISSION_FEAT_NAMES; ++i)
        names.push_back(L"Member of party " + std::to_wstring(i));
    Entry(FEAT, 0, 1, names);
    End(FEAT, 0);
    const FeatDetailParam param = { FEAT, 0, 1 };
    const FrameId tip = FrameCreate(Root(), 0, 950, FeatDetailProc, (void *)&param, nullptr);
    // The names' texts decode over the next turns.
    const auto decoded = [tip] {
        TArray<wchar_t> text;
        CtlTextGetText(FrameGetChild(tip, 10), &text);
        return text.Count() > 1;
    };
    ASSERT_TRUE(Until(decoded));
    FrameSizeF size = { 0, 0 };
    FrameMeasure(tip, &size, { 0, 0 });
    FrameSetRect(tip, { 100, 100 }, size);
    Turn();
    float lowest = size.h, nameHeight = 0, right = 0, lastY = -1;
    unsigned lines = 0;
    for (uint32_t code = 3; code <= 10; ++code) {
        FramePointF at = { 0, 0 };
        FrameSizeF name = { 0, 0 };
        FrameGetRects(FrameGetChild(tip, code), &at, &name, nullptr, nullptr);
        if (at.y != lastY)
            ++lines;
        lastY = at.y;
        lowest = at.y < lowest ? at.y : lowest;
        nameHeight = name.h;
        right = at.x + name.w > right ? at.x + name.w : right;
    }
    ASSERT_GT(nameHeight, 0.0f);
    ASSERT_GT(lines, 1u) << "the names should need more than one line";
    EXPECT_LE(right, size.w);
    // Within the tip, and no room for another line of names below them (the tip's own
    // border aside).
    EXPECT_GE(lowest, 0.0f);
    if (size.h > 96) {
        EXPECT_LT(lowest, nameHeight) << "room below the last line of names";
    }
    FrameDestroy(tip);
    Turn();
}

TEST_F(FeatBoardTest, BadFeatMessagesAreLoggedAndDropped) {
    Open();
    // A feat index past the table is ignored.
    Show(13);
    Show(0xFFFFFFFF);
    EXPECT_EQ(FEAT_NONE, Probe().feat);
    EXPECT_TRUE(Requests().empty());

    // A name that is no coded string shows blank.
    Show(FEAT);
    Entry(FEAT, 0, 0, {}, L"\x0101\x0102 not coded");
    End(FEAT, 0);
    Turn();
    EXPECT_EQ(1u, Probe().entries[0]);

    // A seeded storm of entries, ends and shows, the tooltip of each entry opened.
    std::mt19937 rng(166);
    for (unsigned round = 0; round < 300; ++round) {
        const uint32_t feat = rng() % 16, page = rng() % 5, index = rng() % 40;
        switch (rng() % 4) {
            case 0: {
                std::vector<std::wstring> names(rng() % 12, std::wstring(rng() % 19, (wchar_t)(L'a' + rng() % 26)));
                std::wstring text(rng() % 63, (wchar_t)(rng() % 0x10000));
                Entry(feat, page, index, names, text.c_str());
                break;
            }
            case 1:
                End(feat, page);
                break;
            case 2:
                Show(rng() % 2 ? feat : (uint32_t)rng());
                break;
            default:
                FeatBoardSelectTabForTests(m_board, rng() % FEAT_TYPES);
                break;
        }
        if (round % 25 == 0) {
            const FeatBoardProbe probe = Probe();
            for (uint32_t type = 0; type < FEAT_TYPES; ++type)
                for (unsigned i = 0; i < probe.entries[type]; ++i) {
                    const FeatEntryProbe & entry = probe.entry[type][i];
                    const FeatDetailParam detail = { probe.feat, type, entry.rank };
                    const FrameId tip = FrameCreate(Root(), 0, 950, FeatDetailProc, (void *)&detail, nullptr);
                    FrameSetRect(tip, { 10, 10 }, { 300, 200 });
                    Turn();
                    FrameDestroy(tip);
                }
        }
        Turn();
    }
    EXPECT_LT(Probe().feat, FEAT_NONE);
}

} // namespace featboardtest
