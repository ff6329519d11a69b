// On Wine's Direct3D 9 device: the deck builder of the controlled character in its build
// view, captured (ui_deckbuilder.png) with each build-view row's image and text and each
// attribute row's name, level and rank buttons placed as the client laid them out, with
// the rank, cost and refund the client holds and the points to spend
// (ui_deckbuilder.args), for deckbuildershot.py, which decides by its own rules which rank
// buttons must show and checks the rows' order and what the picture draws in them.
#include <gtest/gtest.h>
#include "controls/gmctltest.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "vd/char/charlocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/attributes/attributes.h"
#include "vd/ui/game/gmdeckbuilder.h"

namespace deckbuildershottest {

using namespace gmctltest;

const uint32_t OWN    = 33;    // the controlled character when the fixture names none
const uint32_t PRIMARY = 1, SECONDARY = 2;
const int32_t  POINTS = 4;
// Flag numbers handed to PrefGetFlag and PrefSetFlag. SetUp sets this one to 1 and the next to 0,
// and TearDown puts back what was held.
const uint32_t PREF_ATTRIBS_OPEN = 11;
const uint32_t PREF_LIST_VIEW = 12;
// Attribute, rank: rank 0 (no lowering), 3 (raise costs 4: just affordable), 5 (costs 6:
// too dear) and 12 (the last rank: no raising).
const uint32_t RANKS[][2] = { { 17, 0 }, { 18, 3 }, { 19, 5 }, { 20, 12 } };
// Indexed by the current rank: COSTS[r] is the price of going from r to r + 1, and COSTS[r - 1] is
// what lowering from r gives back. At rank 3 that is 4 to raise, exactly POINTS, and 3 refunded.
const uint32_t COSTS[] = { 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20 };
// The bar: skills on every hot key but 5 (an empty slot's row).
const uint32_t BAR[8] = { 13, 14, 15, 16, 17, 0, 19, 20 };

// Shared by the capture procedure, which fills it after a draw, and the test, which empties it to
// tell a new picture from an earlier one.
std::vector<uint32_t> s_deckPixels;

uint32_t DeckCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_deckPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_deckPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Swaps the character's professions, bar and attributes, the map kind and two preferences for
// fixed values. Whatever SetUp overwrites in shared state has to be saved first, since TearDown
// restores from the members.
class GmViewUiDeckBuilderShotTest : public GmViewUiControlTest {
protected:
    GmViewUiDeckBuilderShotTest () : GmViewUiControlTest(true) {}
    void SetUp () override {
        GmViewUiControlTest::SetUp();
        m_map = missiontest::Context().map;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        m_listView = PrefGetFlag(PREF_LIST_VIEW);
        m_attribsOpen = PrefGetFlag(PREF_ATTRIBS_OPEN);
        PrefSetFlag(PREF_LIST_VIEW, 0);
        PrefSetFlag(PREF_ATTRIBS_OPEN, 1);
        m_savedValueAgent = CharCliGetContext()->valueAgent;
        // The fallback applies only when no character is controlled, so the agent is asked for
        // again afterwards.
        if (!CharCliAgentGetControlled())
            CharCliGetContext()->valueAgent = OWN;
        m_agent = CharCliAgentGetControlled();
        // With no professions held, the saved pair stays 0, 0, and that is what TearDown sets.
        if (const CharCliProfessions * held = CharCliProfessionsFind(m_agent)) {
            m_savedPrimary = held->primary;
            m_savedSecondary = held->secondary;
        }
        CharCliAgentSetProfessions(m_agent, PRIMARY, SECONDARY, 0);
        CharCliHotKeyState * slots = CharCliSkillBarCreate(m_agent);
        for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
            m_savedBar[k] = slots->hotKey[k];
        // Each slot is emptied before its skill is set, so nothing else from the old slot carries
        // over.
        for (uint32_t k = 0; k < 8; ++k) {
            slots->hotKey[k] = {};
            slots->hotKey[k].skill = BAR[k];
        }
        CharCliAttribState state;
        state.agent = m_agent;
        // Every attribute gets an entry at rank 0 that can't be raised; only those in RANKS are
        // then given values and listed.
        for (uint32_t a = 0; a < CHAR_ATTRIBS; ++a)
            state.attrib[a] = { a, 0, 0, 0, CHAR_ATTRIB_NO_RAISE };
        state.nextSequence = 0;
        state.attribPointsAvail = POINTS;
        state.attribPointsTotal = 200;
        for (const auto & pair : RANKS) {
            CharCliAttribEntry & entry = state.attrib[pair[0]];
            entry.baseValue = entry.value = pair[1];
            entry.refund = pair[1] ? COSTS[pair[1] - 1] : 0;
            // The test against 12 keeps the index inside COSTS, whose last entry is COSTS[11].
            // Rank 0 costs 1 and refunds 0; rank 12 refunds 20 and has no raise.
            entry.cost = pair[1] < 12 ? COSTS[pair[1]] : CHAR_ATTRIB_NO_RAISE;
            state.listed.Add(pair[0]);
        }
        CharCliGetContext()->attribStates.Add(state);
    }
    void TearDown () override {
        // Empties the whole array, not just the state SetUp added.
        CharCliGetContext()->attribStates.Clear();
        CharCliHotKeyState * slots = CharCliSkillBarCreate(m_agent);
        for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
            slots->hotKey[k] = m_savedBar[k];
        CharCliAgentSetProfessions(m_agent, m_savedPrimary, m_savedSecondary, 0);
        CharCliGetContext()->valueAgent = m_savedValueAgent;
        PrefSetFlag(PREF_LIST_VIEW, m_listView);
        PrefSetFlag(PREF_ATTRIBS_OPEN, m_attribsOpen);
        missiontest::Context().map = m_map;
        GmViewUiControlTest::TearDown();
    }
    // Appends left, top, right and bottom in picture pixels. Frame y grows upward and picture y
    // downward, so the upper edge y1 gives the top: at scale 1, a frame from y 100 to 140 is
    // written as HEIGHT - 140 and HEIGHT - 100.
    void WriteRect (FILE * args, FrameId frame) const {
        const FrameRectF r = RootRect(frame);
        const float scale = WIDTH / m_root.w;
        fprintf(args, " %.2f %.2f %.2f %.2f", r.x0 * scale, HEIGHT - r.y1 * scale, r.x1 * scale, HEIGHT - r.y0 * scale);
    }

    uint32_t m_agent = 0;
    CharCliHotKey m_savedBar[CHAR_SKILL_HOTKEYS] = {};
    uint32_t m_savedPrimary = 0, m_savedSecondary = 0;
    uint32_t m_savedValueAgent = 0;
    uint32_t m_map = 0;
    uint32_t m_listView = 0;
    uint32_t m_attribsOpen = 0;
};

TEST_F(GmViewUiDeckBuilderShotTest, BuildRowsAndAttributeRowsStandInOrder) {
    // Removed first, so a run that stops early leaves no older picture or arguments to be
    // measured.
    DeleteFileW(diskfile::ExeFile(L"ui_deckbuilder.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_deckbuilder.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, DeckCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const FrameId window = FrameCreate(m_parent, 0, 0x7D40, GmDeckBuilderProc, (void *)(uintptr_t)m_agent, nullptr);
    FrameSetRect(window, { 40, 40 }, { 700, 660 });
    // Outside the window, whose corner is at 40, 40.
    MoveTo({ 10, 10 });
    for (int i = 0; i < 10; ++i)
        Turn(17);
    // Drops the pictures taken during the ten turns, so the wait below ends only on a draw made
    // after them.
    s_deckPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_deckPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_deckbuilder.png").c_str(), s_deckPixels.data(), WIDTH, HEIGHT));

    FILE * args = _wfopen(diskfile::ExeFile(L"ui_deckbuilder.args").c_str(), L"w");
    ASSERT_TRUE(args);
    fprintf(args, "--points %d\n", POINTS);
    const FrameId skills = FrameGetChild(window, GM_DECK_CHILD_SKILLS);
    const FrameId view = FrameGetChild(skills, GM_DECK_SKILLS_CHILD_VIEW);
    // Depends on SetUp having cleared PREF_LIST_VIEW.
    ASSERT_TRUE(FrameIsShown(view)) << "the build view, not the list";
    fprintf(args, "--view");
    WriteRect(args, view);
    fprintf(args, "\n");
    const FrameId build = CtlViewGetPage(view);
    // In the page, child h is a row's image and child GM_DECK_BUILD_ROWS + h its text. BAR is read
    // with the same index, so there can't be more rows than its 8 entries. Row 5 is written with
    // skill 0.
    for (uint32_t h = 0; h < GM_DECK_BUILD_ROWS; ++h) {
        fprintf(args, "--slot %u %u", h, BAR[h]);
        WriteRect(args, FrameGetChild(build, h));
        WriteRect(args, FrameGetChild(build, GM_DECK_BUILD_ROWS + h));
        fprintf(args, "\n");
    }
    const FrameId list = FrameGetChild(FrameGetChild(window, GM_DECK_CHILD_ATTRIBS), 0);
    const FrameId rows = CtlViewGetPage(FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW));
    unsigned written = 0;
    FrameId item = 0;
    uint32_t attrib = 0;
    // The walk is keyed by attribute: each step asks for the item after the one just written and
    // overwrites both item and attrib. An item of 0 ends it.
    for (CtlFrameListGetRelativeItem(rows, CTL_FLIST_REL_FIRST, 0, &item, &attrib); item;
         CtlFrameListGetRelativeItem(rows, CTL_FLIST_REL_AFTER, attrib, &item, &attrib)) {
        const CharCliAttribEntry * entry = CharCliAttribGet(m_agent, attrib);
        ASSERT_TRUE(entry);
        // A missing raise is written as -1. Attribute 18 begins "18 3 3 4" and attribute 20 "20 12
        // 20 -1", each followed by four rectangles in the order name, level, lower, raise.
        fprintf(args, "--attrib %u %u %u %d", attrib, entry->baseValue, entry->refund,
            entry->cost == CHAR_ATTRIB_NO_RAISE ? -1 : (int)entry->cost);
        for (uint32_t code : { ATTRIB_ROW_CHILD_NAME, ATTRIB_ROW_CHILD_LEVEL, ATTRIB_ROW_CHILD_DEC, ATTRIB_ROW_CHILD_INC })
            WriteRect(args, FrameGetChild(item, code));
        fprintf(args, "\n");
        ++written;
    }
    fclose(args);
    // One row for each entry of RANKS; the unlisted attributes must not appear.
    EXPECT_EQ(4u, written);
    FrameDestroy(window);
    Turn();
}

} // namespace deckbuildershottest
