// The party search window: its button, tab, filter, order, size and advertising rules as
// tables, and the window itself over the recording driver with the party client's board
// filled by its own receive rows (482, 483, 480) and its requests traced.
#include "vd/ui/uitest.h"
#include "vd/const/constchar.h"
#include "vd/const/consthero.h"
#include <algorithm>
#include <cstring>
#include <tuple>
#include <random>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "vd/char/charlocal.h"
#include "vd/const/constmission.h"
#include "vd/lang/lang.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/gmagentlabel.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/game/party/ptlocal.h"

using namespace uitest;

namespace ptsearchtest {

const uint32_t PLAYER    = 1;
const uint32_t OWN_PARTY = 5;
const uint32_t MAP       = 300;
// The size limit the rules are fed and the fixture's map row carries. The own party of two leaves
// room for six: an entry of 7 makes 2 + 7 = 9 and is refused, while 4 + 4 = 8 still fits.
const uint32_t MAX_PARTY = 8;

// Requests the party client sent, oldest first, as 32-bit words with the message id at index 0.
// The list outlives a test, so SetUp clears it, and a test clears it again just before an action
// whose requests it compares exactly.
inline std::vector<std::vector<uint32_t>> s_sent;

// Installed by SetUp as the party client's send trace. It copies the record, so the words can
// still be read after the call has returned. The size is divided by 4, so bytes beyond the last
// whole word would be dropped.
void OnSend (unsigned bytes, const void * record) {
    std::vector<uint32_t> words(bytes / 4);
    // An empty vector may give a null data pointer, which must not go to memcpy even for a length
    // of zero. The empty record is still stored, so the number of requests stays right.
    if (!words.empty())
        memcpy(words.data(), record, words.size() * 4);
    s_sent.push_back(words);
}
// Reduces the trace to message ids, so a test can compare both which requests went out and that no
// others did. A record without words counts as id 0.
std::vector<uint32_t> SentIds () {
    std::vector<uint32_t> ids;
    for (const auto & words : s_sent)
        ids.push_back(words.empty() ? 0 : words[0]);
    return ids;
}

// Finds the receive row whose first command equals the record's first word and runs its dispatch,
// so messages take the client's own receive path. No length is passed, so the record must be as
// long as its row expects. Returns the dispatch result, or -1 when no row has that id.
int Deliver (const void * record) {
    unsigned count;
    const MsgDef * defs = PartyCliRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == *(const uint32_t *)record)
            return defs[i].dispatch(record, nullptr);
    return -1;
}
// For messages that can be written as plain words; the first is the id, so the list must not be
// empty. The vector is held by value and stays alive until the dispatch returns. Entries with text
// go through EntryMsg instead.
int PartyMsg (std::vector<uint32_t> words) {
    return Deliver(words.data());
}

// Server message 482 as the receive table lays it out.
struct EntryMsg {
    // The defaults describe an entry in the fixture's own district 1 and language 0, so neither
    // the language filter nor the district rule touches it unless a test asks for that. entryId
    // has no default and must be set before delivery. The member order is the wire order and
    // cannot be rearranged.
    uint32_t id = 482;
    uint32_t entryId;
    uint32_t district = 1;
    uint32_t language = 0;
    uint32_t size = 1;
    uint32_t heroes = 0;
    uint32_t category = 1;
    uint32_t flags = 0;
    wchar_t  text[PARTY_SEARCH_TEXT_CHARS] = {};
    wchar_t  name[PARTY_NAME_CHARS] = {};
    uint32_t primary = 1;
    uint32_t secondary = 2;
    uint32_t level = 20;
    uint32_t order = 0;
};

//===========================================================================
// Rules
//===========================================================================
std::string Mask (uint32_t mask) {
    // Turns a button mask into the button numbers in rising order, so buttons 0, 3, 8 and 9 read
    // "0389". The close button has no bit and therefore cannot appear here, whatever the mask
    // holds.
    std::string s;
    for (uint32_t button = 0; button < PT_SEARCH_BUTTONS; ++button)
        if (mask & PtSearchButtonBit(button))
            s += std::to_string(button);
    return s;
}

// Runs the party button rules as a table. The two sizes are added and held against 8: with 5 + 4 =
// 9 button 5 stays shown but is disabled, with 4 + 4 = 8 it is enabled. Accepting follows the same
// sum, 6 + 3 = 9 disabling button 0 while declining stays possible.
TEST(PtSearchRules, PartyButtonsFollowLeadershipRequestsAndSize) {
    const uint32_t OWN = 7, OTHER = 9;
    static const struct {
        const char * what;
        bool leader; uint32_t selected; bool in, out; uint32_t district; unsigned ownSize, entrySize;
        const char * shown; const char * enabled;
    } s_cases[] = {
        { "no selection",                    true,  0,     false, false, 1, 2, 2, "",    "" },
        { "a non-leader sees 8 and 9 only",  false, OTHER, true,  false, 1, 2, 2, "89",  "89" },
        { "own advertisement, leader",       true,  OWN,   false, false, 1, 2, 2, "8",   "" },
        { "own advertisement, member",       false, OWN,   false, false, 1, 2, 2, "8",   "8" },
        { "no request: request to join",     true,  OTHER, false, false, 1, 2, 2, "589", "589" },
        { "request to join over the maximum", true, OTHER, false, false, 1, 5, 4, "589", "89" },
        { "filling the party exactly",       true,  OTHER, false, false, 1, 4, 4, "589", "589" },
        { "asked by them: accept, decline",  true,  OTHER, true,  false, 1, 2, 2, "0389", "0389" },
        { "accept over the maximum",         true,  OTHER, true,  false, 1, 6, 3, "0389", "389" },
        { "asked by us: cancel",             true,  OTHER, false, true,  1, 2, 2, "789", "789" },
        { "both ways: nothing more",         true,  OTHER, true,  true,  1, 2, 2, "89",  "89" },
        { "another district: 9 disabled",    false, OTHER, false, false, 3, 2, 2, "89",  "8" },
    };
    for (const auto & c : s_cases) {
        // The fields are filled by position, so the order matters: the selection comes before the
        // own advertisement, and the literal 1 after c.district is the district it is compared
        // with. That literal makes the row with district 3 the one from another district.
        PtSearchPartyFacts facts = { c.selected, OWN, c.leader, c.in, c.out, c.district, 1, c.ownSize, c.entrySize,
                                     MAX_PARTY };
        const PtSearchButtons b = PtSearchPartyButtons(facts);
        EXPECT_EQ(c.shown, Mask(b.shown)) << c.what;
        // The shown mask is cut by the disabled one, so a disabled bit for a button that is not
        // shown cannot affect the result.
        EXPECT_EQ(c.enabled, Mask(b.shown & ~b.disabled)) << c.what;
        // PtSearchButtonEnabled must agree with the masks for every button. The close button has
        // bit 0, so the left side is false for it and the function has to say the same.
        for (uint32_t button = 0; button < PT_SEARCH_BUTTONS; ++button)
            EXPECT_EQ((b.shown & ~b.disabled & PtSearchButtonBit(button)) != 0, PtSearchButtonEnabled(b, button));
    }
    // The masks' bits: button 0 is bit 2, button 1 bit 0, close none.
    EXPECT_EQ(4u, PtSearchButtonBit(0));
    EXPECT_EQ(1u, PtSearchButtonBit(1));
    EXPECT_EQ(0u, PtSearchButtonBit(PT_SEARCH_BTN_CLOSE));
    EXPECT_EQ(0x100u, PtSearchButtonBit(9));
}

// Covers the heroes and henchmen tabs and the button an activated line stands for. The first
// argument of PtSearchDefaultButton is the tab, 0 parties, 1 heroes, 2 henchmen, and the answer
// follows from which buttons are enabled, so the same line adds or hires at first and dismisses
// once its subject is in the party.
TEST(PtSearchRules, HeroAndHenchmanButtonsAndTheDefaultOfAnActivation) {
    EXPECT_EQ("", Mask(PtSearchHeroButtons(0, false).shown));
    PtSearchButtons b = PtSearchHeroButtons(12, false);
    EXPECT_EQ("16", Mask(b.shown));
    EXPECT_EQ("1", Mask(b.shown & ~b.disabled));
    EXPECT_EQ(PT_SEARCH_BTN_ADD_HERO, PtSearchDefaultButton(1, b));
    b = PtSearchHeroButtons(12, true);
    EXPECT_EQ("6", Mask(b.shown & ~b.disabled));
    EXPECT_EQ(PT_SEARCH_BTN_DISMISS, PtSearchDefaultButton(1, b));

    EXPECT_EQ("", Mask(PtSearchHenchmanButtons(false, 30, false).shown)) << "members hire nobody";
    b = PtSearchHenchmanButtons(true, 30, false);
    EXPECT_EQ("26", Mask(b.shown));
    EXPECT_EQ(PT_SEARCH_BTN_HIRE, PtSearchDefaultButton(2, b));
    b = PtSearchHenchmanButtons(true, 30, true);
    EXPECT_EQ(PT_SEARCH_BTN_DISMISS, PtSearchDefaultButton(2, b));

    // Parties: request to join when enabled, else accept; none when neither is.
    PtSearchPartyFacts facts = { 9, 0, true, true, false, 1, 1, 2, 2, MAX_PARTY };
    // With a request coming in, the request button is not among the shown ones, so the choice
    // falls to accept. Clearing requestIn below brings the request button back, and it is then the
    // default.
    EXPECT_EQ(PT_SEARCH_BTN_ACCEPT, PtSearchDefaultButton(0, PtSearchPartyButtons(facts)));
    facts.requestIn = false;
    EXPECT_EQ(PT_SEARCH_BTN_REQUEST, PtSearchDefaultButton(0, PtSearchPartyButtons(facts)));
    // 2 + 7 = 9 is over 8, which disables the request button, and without an incoming request
    // accept is not offered either. PT_SEARCH_BUTTONS, one past the last button, is the answer for
    // no default.
    facts.entrySize = 7;
    EXPECT_EQ(PT_SEARCH_BUTTONS, PtSearchDefaultButton(0, PtSearchPartyButtons(facts)));
}

TEST(PtSearchRules, TheRememberedTabOrTheNextEnabledOne) {
    // The search starts at the remembered tab and steps forward, wrapping after the third.
    // Remembering 2 with only tab 1 enabled goes 2, 0, 1 and stops there; with none enabled it
    // comes back to where it began.
    static const struct { unsigned remembered; bool enabled[3]; unsigned chosen; } s_cases[] = {
        { 1, { true, true, true },   1 },
        { 1, { true, false, true },  2 },   // a map without heroes: the next one
        { 1, { true, false, false }, 0 },   // cycling past the end
        { 2, { false, true, false }, 1 },
        { 0, { false, false, false }, 0 },  // none enabled: stays
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.chosen, PtSearchChooseTab(c.remembered, c.enabled)) << c.remembered;
}

TEST(PtSearchRules, LanguageFilterOrderSizeTextsAndHeaders) {
    // The columns follow the arguments of PtSearchIsFiltered, whose last one, the district's
    // language, is fixed at 2 in the loop below. An entry is hidden when the territory filters,
    // the all-languages flag is off, no request runs either way and the languages differ; changing
    // any one of these shows it.
    static const struct { bool territory, all, in, out; uint32_t language; bool hidden; } s_filter[] = {
        { true,  false, false, false, 3, true },
        { true,  false, false, false, 2, false },   // the district's own language
        { true,  true,  false, false, 3, false },   // flag 43: all languages
        { true,  false, true,  false, 3, false },   // a request keeps it
        { true,  false, false, true,  3, false },
        { false, false, false, false, 3, false },   // other territories never filter
    };
    for (const auto & c : s_filter)
        EXPECT_EQ(c.hidden, PtSearchIsFiltered(c.territory, c.all, c.in, c.out, c.language, 2))
            << c.territory << c.all << c.in << c.out << c.language;

    // Both ways, asked by us, asking us, none; then by key.
    EXPECT_EQ(0u, PtSearchRank(true, true));
    EXPECT_EQ(1u, PtSearchRank(false, true));
    EXPECT_EQ(2u, PtSearchRank(true, false));
    EXPECT_EQ(3u, PtSearchRank(false, false));
    // The rank decides before the key: rank 2 with key 90 still comes before rank 3 with key 1.
    // Equal pairs give false both ways round, as a strict ordering for sorting has to.
    EXPECT_TRUE(PtSearchBefore(2, 90, 3, 1));
    EXPECT_TRUE(PtSearchBefore(3, 1, 3, 2));
    EXPECT_FALSE(PtSearchBefore(3, 2, 3, 2));

    // The text depends on the sum of both sizes against 8: 2 + 3 = 5 leaves room, 4 + 4 = 8 fills
    // the party and 5 + 4 = 9 is too many, each with its own text. An entry with heroes uses a
    // separate set of texts, where the detailed flag picks between two forms: 2 + 3 with one hero
    // gives 57787 detailed and 57788 short.
    static const struct { bool own; unsigned ownSize, size, heroes; bool detailed; uint32_t text; } s_sizes[] = {
        { false, 2, 3, 0, false, 52271 }, { false, 4, 4, 0, false, 52272 }, { false, 5, 4, 0, false, 52273 },
        { true,  5, 4, 0, false, 52271 },   // the own advertisement always fits
        { false, 2, 3, 1, true,  57787 }, { false, 2, 3, 1, false, 57788 },
        { false, 4, 4, 2, true,  57789 }, { false, 6, 4, 2, false, 57792 },
    };
    for (const auto & c : s_sizes)
        EXPECT_EQ(c.text, PtSearchSizeTextId(c.own, c.ownSize, c.size, MAX_PARTY, c.heroes, c.detailed))
            << c.ownSize << "+" << c.size << " heroes " << c.heroes;

    // The first argument is the tab. For the parties tab these four lines clear one more flag each
    // time, from the first to the last, and each step gives a different header. The henchmen tab,
    // 2, changes its header with the first flag.
    EXPECT_EQ(52135u, PtSearchHeaderTextId(0, true, true, true));
    EXPECT_EQ(57317u, PtSearchHeaderTextId(0, false, true, true));
    EXPECT_EQ(57764u, PtSearchHeaderTextId(0, false, true, false));
    EXPECT_EQ(57318u, PtSearchHeaderTextId(0, false, false, false));
    EXPECT_EQ(57769u, PtSearchHeaderTextId(1, false, false, false));
    EXPECT_EQ(57766u, PtSearchHeaderTextId(2, true, false, false));
    EXPECT_EQ(57767u, PtSearchHeaderTextId(2, false, false, false));

    // The flags do not simply count up with the category: category 4 has flag 38. Computing 39 +
    // category would give 43 for it, which is the flag for showing all languages.
    const uint32_t prefs[] = { 39, 40, 41, 42, 38 };
    for (uint32_t category = 0; category < PT_SEARCH_CATEGORIES; ++category)
        EXPECT_EQ(prefs[category], PtSearchCategoryPref(category));
}

// The step compares the typed text and category with the own entry on the board. A changed text
// needs a full post, a changed category with the same text needs just the category message, and
// when both match nothing is sent. Without an own entry there is nothing to compare with, so it
// posts.
TEST(PtSearchRules, ARetypedDescriptionSendsOnlyAChangedCategory) {
    PartySearchEntry own = {};
    own.kind = 2;
    wcscpy(own.text, L"Farming the swamp");
    EXPECT_EQ(PT_SEARCH_AD_NOTHING, PtSearchAdvertiseStep(&own, L"Farming the swamp", 2));
    EXPECT_EQ(PT_SEARCH_AD_CATEGORY, PtSearchAdvertiseStep(&own, L"Farming the swamp", 4));
    EXPECT_EQ(PT_SEARCH_AD_POST, PtSearchAdvertiseStep(&own, L"Farming the marsh", 2));
    EXPECT_EQ(PT_SEARCH_AD_POST, PtSearchAdvertiseStep(nullptr, L"Farming the swamp", 2)) << "not advertising yet";
    // Only the stored text's characters count.
    wmemset(own.text, L'x', PARTY_SEARCH_TEXT_CHARS - 1);
    own.text[PARTY_SEARCH_TEXT_CHARS - 1] = 0;
    // The typed text is two characters longer than the board can keep. The stored copy is its cut
    // form, so a comparison of the full strings would find a difference and post the same
    // advertisement again.
    std::wstring longer(PARTY_SEARCH_TEXT_CHARS - 1, L'x');
    EXPECT_EQ(PT_SEARCH_AD_NOTHING, PtSearchAdvertiseStep(&own, (longer + L"yz").c_str(), 2));
}

//===========================================================================
// The window
//===========================================================================
class PtSearchTest : public UiTest {
protected:
    // Prepares the client state but opens no window: a test first delivers its party and board
    // messages and then calls Open, so the window has to build itself from what is already there.
    // The send trace is installed after the reset and emptied, so a test starts without recorded
    // requests.
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        PartyCliReset();
        PartyCliSetTraces(nullptr, OnSend);
        s_sent.clear();
        missiontest::Context().playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        missiontest::Context().mapId = MAP;
        missiontest::Context().district = 1;
        missiontest::Context().districtLanguage = 0;
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.mapType = 1;
        row.maxPartySize = MAX_PARTY;
        row.minPartySize = 1;
        row.partySizeValue = MAX_PARTY;
        ConstMissionStandIn(MAP, row);
        m_parent = FrameCreate(Root(), 0, 961, FrameDefProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 700, 500 });
    }
    // The frames are destroyed before the client state is reset, and the send trace is taken out
    // before the reset, so nothing done here is recorded in s_sent.
    void TearDown () override {
        FrameDestroy(m_parent);
        PartyCliSetTraces(nullptr, nullptr);
        PartyCliReset();
        // Message 483 names the own advertisement by its entry id. Zero stands for none, so the
        // next test does not take one of its entries for its own.
        PartyMsg({ 483, 0 });
        CharCliContextReset();
        ConstMissionStandInReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // The own party of two, led by the player or not.
    static void OwnParty (bool leader) {
        // The order is that of a party arriving: 471 with the party id, one 464 per member, then
        // 472 with the same id. Message 439 then sets whether the player leads. The two members
        // give the size of 2 that the size checks in the tests add to.
        PartyMsg({ 471, OWN_PARTY });
        PartyMsg({ 464, OWN_PARTY, PLAYER, PARTY_PLAYER_FLAG_0 });
        PartyMsg({ 464, OWN_PARTY, 2, PARTY_PLAYER_FLAG_0 });
        PartyMsg({ 472, OWN_PARTY });
        PartyMsg({ 439, OWN_PARTY, leader ? 1u : 0u });
    }
    // Delivers a board entry for which district, language, heroes, flags, professions and level
    // stay at EntryMsg's defaults. The arrays start zeroed and the copies stop one character
    // short, so a text that is too long is cut and still terminated.
    static void Entry (uint32_t id, uint32_t category, uint32_t size, const wchar_t name[], uint32_t order = 0,
                       const wchar_t text[] = L"") {
        EntryMsg msg;
        msg.entryId = id;
        msg.category = category;
        msg.size = size;
        msg.order = order;
        wcsncpy(msg.name, name, PARTY_NAME_CHARS - 1);
        wcsncpy(msg.text, text, PARTY_SEARCH_TEXT_CHARS - 1);
        Deliver(&msg);
    }
    // Has to run before Child, Page and the helpers built on them, since they all start from
    // m_window. A test that opens a second window destroys the first one itself, because both use
    // child code 29 under the same parent.
    FrameId Open () {
        m_window = FrameCreate(m_parent, 0, 29, PtSearchProc, nullptr, L"PartySearch");
        FrameSetRect(m_window, { 0, 0 }, { 700, 500 });
        return m_window;
    }
    FrameId Child (uint32_t code) const { return FrameGetChild(m_window, code); }
    // Asks the tab control for the content frame of tab 0 parties, 1 heroes or 2 henchmen. The
    // index travels in the pointer-sized data argument and the frame comes back through the result
    // pointer; page stays 0 if nothing is written.
    FrameId Page (unsigned list) const {
        FrameId page = 0;
        FrameSendMsg(Child(PT_SEARCH_CHILD_TABS), CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)list, &page);
        return page;
    }
    // The groups on the parties page are found by the index PtUtilGetCategoryIndex gives, not by
    // the category number itself. The list is a child inside that group, so the lookup takes two
    // steps.
    FrameId CategoryList (uint32_t category) const {
        return FrameGetChild(FrameGetChild(Page(0), (uint32_t)PtUtilGetCategoryIndex(category)),
            PT_SEARCH_CATEGORY_CHILD_LIST);
    }
    FrameId CategoryGroup (uint32_t category) const {
        return FrameGetChild(Page(0), (uint32_t)PtUtilGetCategoryIndex(category));
    }
    // Selecting an entry as a click on it does.
    void Select (uint32_t category, uint32_t id) {
        FrameNotifyParent(CtlFrameListGetItemFrameId(CategoryList(category), id), CTL_FLIST_ITEM_NOTIFY_SELECT, id, 0);
    }
    // Writes the shown buttons in rising order with a minus after a disabled one: "5-89" means 5
    // is shown but disabled while 8 and 9 can be used. Close is passed over, as in Mask, so both
    // notations can be compared by eye.
    std::string Shown () const {
        std::string s;
        for (uint32_t button = 0; button < PT_SEARCH_BUTTONS; ++button)
            if (button != PT_SEARCH_BTN_CLOSE && FrameIsShown(Child(button)))
                s += std::to_string(button) + (FrameIsEnabled(Child(button)) ? "" : "-");
        return s;
    }
    // Tells the window that the button was clicked, without looking at whether it is shown or
    // enabled. A caller that must not press an unusable button has to test that first, as the fuzz
    // loop does.
    void Click (uint32_t code) {
        FrameNotifyParent(Child(code), CTLBTN_NOTIFY_CLICKED, 0, 0);
    }
    // Sets the state before sending the notification, so that a handler reading the checkbox
    // already finds the new value, as after a real click.
    void Check (uint32_t code, bool checked) {
        FrameSendMsg(Child(code), CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)checked, nullptr);
        FrameNotifyParent(Child(code), checked ? CTLBTN_NOTIFY_CHECKED : CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    }
    // The relation icon's image of an entry, PT_SEARCH_RELATION_NONE while it is hidden.
    uint32_t Relation (uint32_t category, uint32_t id) const {
        const FrameId icon = FrameGetChild(CtlFrameListGetItemFrameId(CategoryList(category), id),
            PT_SEARCH_ENTRY_CHILD_RELATION);
        // Image 0 is a real one, the entry asking us, so a hidden or missing icon needs a value of
        // its own.
        uint32_t image = PT_SEARCH_RELATION_NONE;
        if (icon && FrameIsShown(icon))
            FrameSendMsg(icon, CTL_IMAGELIST_MSG_GET_INDEX, nullptr, &image);
        return image;
    }
    // Walks the list's child frames from first to last and returns the codes of the shown ones,
    // which are the entry ids. A line that exists but is hidden does not count, so this is what
    // the player sees from top to bottom.
    std::vector<uint32_t> Order (uint32_t category) const {
        std::vector<uint32_t> ids;
        const FrameId list = CategoryList(category);
        for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item))
            if (FrameIsShown(item))
                ids.push_back(FrameGetChildCode(item));
        return ids;
    }

    FrameId m_parent = 0;
    FrameId m_window = 0;
};

TEST_F(PtSearchTest, EntriesGoToTheirCategoriesRequestsFirstAndButtonsFollowTheSelection) {
    OwnParty(true);
    Entry(3, 1, 2, L"Ada", 5);
    Entry(4, 1, 2, L"Bo", 1);
    Entry(6, 1, 7, L"Cy", 9);          // too big for a party of two
    Entry(8, 0, 1, L"Di", 0);
    PartyMsg({ 483, 8 });               // the own advertisement
    // In message 480 the first id asks the second. With 8 as the own advertisement, { 8, 6 } is
    // our request to Cy and { 3, 8 } is Ada's request to us.
    PartyMsg({ 480, 8, 6 });            // we asked Cy
    PartyMsg({ 480, 3, 8 });            // Ada asked us
    Open();
    // Entry 6 has rank 1, entry 3 rank 2 and entry 4 rank 3. Entry 4 comes last although its order
    // value of 1 is the lowest of the three, so the request state outweighs it.
    EXPECT_EQ((std::vector<uint32_t>{ 6, 3, 4 }), Order(1)) << "asked by us, asking us, then by key";
    EXPECT_EQ((std::vector<uint32_t>{ 8 }), Order(0));
    EXPECT_FALSE(FrameIsShown(CategoryGroup(2))) << "an empty category hides";
    EXPECT_EQ(1u, Relation(1, 6)) << "asked by us";
    EXPECT_EQ(0u, Relation(1, 3)) << "asking us";
    EXPECT_EQ(PT_SEARCH_RELATION_NONE, Relation(1, 4));

    Select(1, 4);
    EXPECT_EQ("589", Shown());
    Click(PT_SEARCH_BTN_REQUEST);
    ASSERT_FALSE(s_sent.empty());
    EXPECT_EQ((std::vector<uint32_t>{ 179, 4 }), s_sent.back());

    Select(1, 6);
    // Cy's party of 7 would make 2 + 7 = 9, yet cancel is enabled: the size limit holds back
    // requesting and accepting, not taking a request back.
    EXPECT_EQ("789", Shown());
    s_sent.clear();
    Click(PT_SEARCH_BTN_CANCEL);
    EXPECT_EQ((std::vector<uint32_t>{ 180 }), SentIds());

    Select(1, 3);
    EXPECT_EQ("0389", Shown());
    Select(0, 8);
    EXPECT_EQ("8-", Shown()) << "the own advertisement: 8 disabled, no 9";

    // A new size keeps the selection; a new category moves the entry.
    Select(1, 4);
    // Message 485 changes an entry's size and 487 its category while the window is open. The
    // buttons and lists have to follow without a new selection or a reopened window.
    PartyMsg({ 485, 4, 7, 0 });
    EXPECT_EQ("5-89", Shown()) << "2 + 7 is over 8";
    PartyMsg({ 485, 4, 2, 0 });
    PartyMsg({ 487, 4, 2, 0 });
    EXPECT_EQ((std::vector<uint32_t>{ 4 }), Order(2));
    PartyMsg({ 487, 4, 1, 0 });
    EXPECT_EQ((std::vector<uint32_t>{ 6, 3, 4 }), Order(1));

    // The board drops an entry: it leaves its category and the selection with it.
    Select(1, 4);
    PartyMsg({ 484, 4 });
    EXPECT_EQ((std::vector<uint32_t>{ 6, 3 }), Order(1));
    EXPECT_EQ("", Shown());

    // Our own request to Cy from the start of the test still stands, so this one completes the
    // pair and the icon changes from image 1 to image 2.
    PartyMsg({ 480, 6, 8 });            // Cy asks us too
    EXPECT_EQ(2u, Relation(1, 6)) << "both ways";
}

TEST_F(PtSearchTest, ANonLeaderSeesTheMessageButtonsOnlyAndAnOversizedPartyCannotBeAccepted) {
    OwnParty(false);
    Entry(3, 2, 2, L"Ada");
    PartyMsg({ 480, 3, 0 });
    Open();
    Select(2, 3);
    EXPECT_EQ("89", Shown());
    EXPECT_FALSE(FrameIsShown(Child(PT_SEARCH_CHILD_ADVERTISE))) << "only the leader advertises";
    FrameDestroy(m_window);

    OwnParty(true);
    Entry(9, 2, 7, L"Eve");
    PartyMsg({ 483, 1 });
    Entry(1, 3, 1, L"Own");
    PartyMsg({ 483, 1 });
    PartyMsg({ 480, 9, 1 });            // Eve asks to join: 2 + 7 is over 8
    Open();
    // Eve's request brings up accept and decline. 2 + 7 = 9 is over 8, so accept is disabled while
    // decline and the two message buttons stay usable.
    Select(2, 9);
    EXPECT_EQ("0-389", Shown());
}

TEST_F(PtSearchTest, AdvertisingPostsThenARetypedDescriptionSendsOnlyTheCategory) {
    OwnParty(true);
    Open();
    const FrameId editor = Child(PT_SEARCH_CHILD_EDITOR);
    ASSERT_TRUE(FrameIsShown(editor));
    // The text is put in before the box is checked, since checking it is what sends the post.
    CtlEditSetText(FrameGetChild(editor, PT_SEARCH_EDITOR_CHILD_EDIT), L"Farming");
    Check(PT_SEARCH_CHILD_ADVERTISE, true);
    ASSERT_EQ((std::vector<uint32_t>{ 177 }), SentIds());
    EXPECT_EQ(1u, s_sent[0][1]) << "category 1 when none is chosen";

    // The server lists the advertisement as ours.
    Entry(12, 1, 2, L"Me", 0, L"Farming");
    PartyMsg({ 483, 12 });
    s_sent.clear();
    // The same words as on the board are typed again and a different category is chosen. The
    // advertise step then finds an equal text and sends 181 with category 4, not a second post.
    CtlEditSetText(FrameGetChild(editor, PT_SEARCH_EDITOR_CHILD_EDIT), L"Farming");
    CtlDropListSelectValue(FrameGetChild(editor, PT_SEARCH_EDITOR_CHILD_DROP), 4);
    FrameNotifyParent(FrameGetChild(editor, PT_SEARCH_EDITOR_CHILD_DROP), CTL_DROPLIST_NOTIFY_CHOSEN, 0, 0);
    EXPECT_EQ((std::vector<uint32_t>{ 181 }), SentIds());
    EXPECT_EQ(4u, s_sent[0][1]);

    s_sent.clear();
    Check(PT_SEARCH_CHILD_ADVERTISE, false);
    EXPECT_EQ((std::vector<uint32_t>{ 178 }), SentIds());

    // The editor takes no more than the board keeps.
    CtlEditSetText(FrameGetChild(editor, PT_SEARCH_EDITOR_CHILD_EDIT), std::wstring(40, L'x').c_str());
    // The read buffer holds 64 characters and 40 were set, so a shorter result can come only from
    // the editor's own limit and not from the reading.
    wchar_t typed[64] = {};
    CtlEditGetText(FrameGetChild(editor, PT_SEARCH_EDITOR_CHILD_EDIT), 64, typed);
    EXPECT_EQ(PARTY_SEARCH_TEXT_CHARS - 1, wcslen(typed));
}

TEST_F(PtSearchTest, OtherLanguagesAreCountedApartAndTheTabIsRemembered) {
    OwnParty(true);
    // In territory 2 the language filter applies, and with the flag off an entry in language 4 is
    // hidden in this district of language 0. Entry 3 is therefore left out, 5 is in the district's
    // language, and 7 is kept by its request to the own advertisement 5.
    NetCliSetTerritory(2);
    PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, 0);
    EntryMsg msg;
    msg.entryId = 3;
    msg.language = 4;
    Deliver(&msg);
    msg.entryId = 5;
    msg.language = 0;
    Deliver(&msg);
    msg.entryId = 7;
    msg.language = 4;
    Deliver(&msg);
    PartyMsg({ 483, 5 });
    PartyMsg({ 480, 7, 5 });            // a request keeps an entry of another language
    Open();
    EXPECT_EQ((std::vector<uint32_t>{ 7, 5 }), Order(1));
    // A row names the other language by its short name.
    EXPECT_EQ(std::wstring(TextEncode(57761, TEXT_PARAM_CODED_FIRST, TextFromId(LangGetLanguageText2(4)),
        TEXT_PARAM_NUM_FIRST, 1, 0)), CodedText(FrameGetChild(CtlFrameListGetItemFrameId(CategoryList(1), 7), 4)));
    // The flag is changed while the window is open, so the list must react to the preference
    // itself. Entry 3 appears without a new board message.
    PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, 1);
    EXPECT_EQ((std::vector<uint32_t>{ 7, 5, 3 }), Order(1)) << "flag 43 shows every language";
    PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, 0);
    NetCliSetTerritory(0);
    FrameDestroy(m_window);

    // A map without heroes starts on the next enabled tab after the remembered one.
    GmContextGet()->partySearchTab = 1;
    Open();
    // Starts at a value that is no tab, so the 0 expected below must have been written by the
    // control. The search goes from the remembered 1 past 2 to 0.
    uint32_t current = 9;
    FrameSendMsg(Child(PT_SEARCH_CHILD_TABS), CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ(0u, current) << "heroes and henchmen disabled: cycling to the parties";
    EXPECT_EQ(0u, GmContextGet()->partySearchTab);
}

TEST_F(PtSearchTest, TheStatusFlagShowsItsLineWithOrWithoutADescription) {
    OwnParty(true);
    struct Case {
        uint32_t       id;
        uint32_t       flags;
        const wchar_t * text;
        uint32_t       line;            // 0: the description alone
    };
    const Case cases[] = {
        { 3, 1, L"",     64056 },       // flagged without words: the line alone
        { 4, 1, L"Go",   64056 },
        { 6, 0, L"Go",   0 },
        { 7, 0, L"",     0 },           // nothing to show
        { 9, 1, L"Mine", 64898 },       // the own advertisement
    };
    // The whole board is delivered before the window opens, with 9 then named as the own
    // advertisement. The second loop checks the finished lines, so the cases also stand side by
    // side in one list.
    for (const Case & c : cases) {
        EntryMsg msg;
        msg.entryId = c.id;
        msg.flags = c.flags;
        wcsncpy(msg.text, c.text, PARTY_SEARCH_TEXT_CHARS - 1);
        Deliver(&msg);
    }
    PartyMsg({ 483, 9 });
    Open();
    for (const Case & c : cases) {
        SCOPED_TRACE(c.id);
        const FrameId item = CtlFrameListGetItemFrameId(CategoryList(1), c.id);
        ASSERT_TRUE(item);
        const FrameId text = FrameGetChild(item, 5);
        // The text line is shown when there is a flag or a description. Entry 7 has neither and
        // must hide it.
        EXPECT_EQ(c.flags || c.text[0], FrameIsShown(text));
        // The expected text is built from the inside out: the description is wrapped in 57736, and
        // a flag line takes that as its parameter. Entry 4 gives 64056 around "Go", entry 3 the
        // bare 64056, entry 6 just the wrapped "Go".
        const CodedString * description = c.text[0] ? TextEncode(57736, TEXT_PARAM_STR_FIRST, c.text, 0) : nullptr;
        std::wstring expected;
        if (c.line)
            expected = description ? TextEncode(c.line, TEXT_PARAM_CODED_FIRST, description, 0) : TextFromId(c.line);
        else if (description)
            expected = description;
        if (!expected.empty()) {
            EXPECT_EQ(expected, CodedText(text));
        }
    }
}

// A character message of plain words through the client's receive rows.
int CharMsg (std::vector<uint32_t> words) {
    // Works like Deliver but on the character client's table; a result of -1 means that no row
    // takes the id. The tests assert 1, so an unknown id or a refused message stops them at once.
    unsigned count;
    const MsgDef * defs = CharMsgRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == words[0])
            return defs[i].dispatch(words.data(), nullptr);
    return -1;
}

TEST_F(PtSearchTest, SummoningAHeroTurnsItsButtonsOver) {
    OwnParty(true);
    ASSERT_EQ(1, CharMsg({ 115, 5, 3, 1, 2, 3, 4, 5, 0 }));
    ASSERT_TRUE(CharCliHeroFind(5));
    GmContextGet()->partySearchTab = 1;
    Open();
    const FrameId list = FrameGetChild(Page(1), 0);
    FrameNotifyParent(CtlFrameListGetItemFrameId(list, 5), CTL_FLIST_ITEM_NOTIFY_SELECT, 5, 0);
    EXPECT_EQ("16-", Shown());
    // Message 114 puts hero 5 into the party under the number 12, and 117 below takes it out by
    // that number, not by the hero id. The selection stays on the hero throughout, so the buttons
    // have to change by themselves.
    ASSERT_EQ(1, CharMsg({ 114, 5, 12, 77, 1 }));
    EXPECT_EQ("1-6", Shown()) << "summoned: dismiss, not add";
    const FrameId inParty = FrameGetChild(CtlFrameListGetItemFrameId(list, 5), PT_SEARCH_ITEM_CHILD_IN_PARTY);
    EXPECT_TRUE(FrameIsShown(inParty)) << "a summoned hero is in the party";
    EXPECT_EQ(std::wstring(TextFromId(57760)), CodedText(inParty));
    ASSERT_EQ(1, CharMsg({ 117, 12 }));
    EXPECT_EQ("16-", Shown());
    // The remembered tab lives in the game context and not in the window, so it is put back for
    // the tests that follow.
    GmContextGet()->partySearchTab = 0;
}

// The heroes tab lists the hero records by primary profession 1 to 10, each by its
// profession and its own name (a hired look's custom one); a hero of no profession 1 to 10
// is not listed.
TEST_F(PtSearchTest, TheHeroesTabNamesEachHeroInProfessionOrder) {
    OwnParty(true);
    // The fourth word is the primary profession: 3 for hero 6, 12 for hero 8 and 1 for hero 5.
    // They arrive in the order 6, 8, 5 but are listed as 5, 6, since 1 comes before 3 and 12 lies
    // outside 1 to 10.
    ASSERT_EQ(1, CharMsg({ 115, 6, 3, 3, 0, 0, 0, 0, 0 }));
    ASSERT_EQ(1, CharMsg({ 115, 8, 3, 12, 0, 0, 0, 0, 0 }));
    ASSERT_EQ(1, CharMsg({ 115, 5, 3, 1, 2, 0, 0, 0, 0 }));
    GmContextGet()->partySearchTab = 1;
    Open();
    const FrameId list = FrameGetChild(Page(1), 0);
    FrameId item = 0;
    uint32_t id = 0;
    std::vector<uint32_t> order;
    // Steps through the list by the control's own order. The id found last is the anchor for the
    // next step, and an item of 0 ends the walk.
    CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, &item, &id);
    while (item) {
        order.push_back(id);
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, id, &item, &id);
    }
    EXPECT_EQ((std::vector<uint32_t> { 5, 6 }), order);
    const FrameId maren = CtlFrameListGetItemFrameId(list, 5);
    ASSERT_TRUE(maren);
    EXPECT_EQ(std::wstring(TextEncode(1222, TEXT_PARAM_CODED_FIRST, TextFromId(ConstCharGetProfessionText(1)),
        TEXT_PARAM_CODED_FIRST + 1, TextFromId(ConstHeroGetClientData(5).nameText), 0)), CodedText(FrameGetChild(maren, 0)));
    GmContextGet()->partySearchTab = 0;
}

// The henchmen tab lists the agents the server offers for hire: open while one is listed,
// its buttons hire or dismiss as the own party holds the henchman (the leader's alone),
// and when the last one goes the window leaves it for the next enabled tab.
TEST_F(PtSearchTest, TheHenchmenTabListsTheOfferedAgentsAndClosesWithTheLast) {
    const uint32_t HENCH = 40;
    OwnParty(true);
    // With tab 2 remembered and no henchman offered, the search wraps from 2 to 0. Opening the
    // window also writes the tab it chose back to the context.
    GmContextGet()->partySearchTab = 2;
    Open();
    EXPECT_EQ(0u, GmContextGet()->partySearchTab) << "no henchman offered: the parties tab";
    ASSERT_EQ(1, CharMsg({ 113, HENCH }));
    ASSERT_EQ(1, CharMsg({ 113, HENCH + 1 }));
    FrameNotifyParent(Child(PT_SEARCH_CHILD_TABS), CTL_PAGE_NOTIFY_SELECTED, 2, 0);
    EXPECT_EQ(2u, GmContextGet()->partySearchTab);
    const FrameId list = FrameGetChild(Page(2), 0);
    ASSERT_TRUE(CtlFrameListGetItemFrameId(list, HENCH));
    ASSERT_TRUE(CtlFrameListGetItemFrameId(list, HENCH + 1));
    FrameNotifyParent(CtlFrameListGetItemFrameId(list, HENCH), CTL_FLIST_ITEM_NOTIFY_SELECT, HENCH, 0);
    EXPECT_EQ("26-", Shown());
    // The own party takes the henchman (452 {party, agent, name, values}).
    std::vector<uint32_t> hired = { 452, 0, HENCH };
    // The ten zero words fill the place of the name, which stands between the agent and the two
    // closing values. Without them the values would be read as part of the name.
    hired.resize(3 + 10, 0);
    hired.insert(hired.end(), { 1, 2 });
    ASSERT_EQ(1, PartyMsg(hired));
    EXPECT_EQ("2-6", Shown()) << "in the party: dismiss, not hire";
    const FrameId inParty = FrameGetChild(CtlFrameListGetItemFrameId(list, HENCH), PT_SEARCH_ITEM_CHILD_IN_PARTY);
    EXPECT_TRUE(FrameIsShown(inParty));
    s_sent.clear();
    Click(6);
    EXPECT_EQ(1u, s_sent.size()) << "dismissing kicks the henchman";
    // Message 62 removes an agent from the offer and so from the list. The window stays on this
    // tab as long as the other henchman is offered; taking that one away as well makes it move on
    // to tab 0.
    ASSERT_EQ(1, CharMsg({ 62, HENCH }));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, HENCH));
    EXPECT_EQ(2u, GmContextGet()->partySearchTab) << "one is still offered";
    ASSERT_EQ(1, CharMsg({ 62, HENCH + 1 }));
    EXPECT_EQ(0u, GmContextGet()->partySearchTab) << "none left: the next enabled tab";
    GmContextGet()->partySearchTab = 0;
}

// What the entries' highlights were told (70 the mouse over, 71 the selection), in order.
std::vector<std::tuple<FrameId, uint32_t, uintptr_t>> s_lights;
// Added as a further class to a highlight frame. It notes the frame, the message and the on or off
// value carried in the data pointer, and hands every message on to FrameDefProc so that watching
// does not end its handling.
uint32_t LightSpy (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == 70 || hdr.msgId == 71)
        s_lights.push_back({ hdr.frameId, hdr.msgId, (uintptr_t)data });
    return FrameDefProc(hdr, data, result);
}
uint32_t TextColor (FrameId text) {
    uint32_t color = 0;
    FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    return color;
}

// A party's line lights its highlight while the mouse is over it and shows its
// selection there; the left button chooses it, the right one nothing.
TEST_F(PtSearchTest, AnEntryLightsUnderTheMouseAndTheLeftButtonChoosesIt) {
    OwnParty(true);
    Entry(3, 1, 2, L"Ada", 1);
    Entry(4, 1, 2, L"Bo", 2);
    Open();
    const FrameId ada = CtlFrameListGetItemFrameId(CategoryList(1), 3);
    const FrameId bo = CtlFrameListGetItemFrameId(CategoryList(1), 4);
    const FrameId adaLight = FrameGetChild(ada, PT_SEARCH_ENTRY_CHILD_SELECTION);
    const FrameId boLight = FrameGetChild(bo, PT_SEARCH_ENTRY_CHILD_SELECTION);
    ASSERT_TRUE(adaLight && boLight);
    // The spies go on after the window has opened and the record is emptied, so the selection made
    // at the start is not in it. The mouse message below must then be the only cause of what is
    // found.
    FrameAddClass(adaLight, LightSpy, 0);
    FrameAddClass(boLight, LightSpy, 0);
    s_lights.clear();
    FrameMsgSend(FrameFromPublicId(bo), FRAME_MSG_MOUSE_OVER, (void *)1, nullptr);
    EXPECT_EQ((std::vector<std::tuple<FrameId, uint32_t, uintptr_t>>{ { boLight, 70, 1 } }), s_lights);
    FrameMouseMsg right = { 1, 0, 5, 5, 1, 4, 0 };
    FrameMsgSend(FrameFromPublicId(bo), FRAME_MSG_BUTTON_DOWN, &right, nullptr);
    uint32_t chosen = 0;
    CtlFrameListGetSelection(CategoryList(1), &chosen);
    EXPECT_EQ(3u, chosen) << "the first line, chosen at the start; the right button chooses nothing";
    FrameMouseMsg left = { 0, 0, 5, 5, 1, 1, 0 };
    FrameMsgSend(FrameFromPublicId(bo), FRAME_MSG_BUTTON_DOWN, &left, nullptr);
    CtlFrameListGetSelection(CategoryList(1), &chosen);
    EXPECT_EQ(4u, chosen);
    // Moving the selection tells both lines: Ada's highlight gets 71 with 0 and Bo's gets 71 with
    // 1. Each is searched for on its own, so the order of the two and other highlight messages do
    // not matter.
    EXPECT_NE(s_lights.end(), std::find(s_lights.begin(), s_lights.end(), std::make_tuple(adaLight, 71u, (uintptr_t)0)));
    EXPECT_NE(s_lights.end(), std::find(s_lights.begin(), s_lights.end(), std::make_tuple(boLight, 71u, (uintptr_t)1)));
    EXPECT_EQ(0xFFFFEAB8u, TextColor(FrameGetChild(bo, 1)));
}

// A henchman's line shows its selection in its colours: 0xFFFFEAB8 chosen, 0xFFB4B4B4
// chosen while in the party, and 0xFFF0F0F0 / 0xFFA0A0A0 when not chosen.
TEST_F(PtSearchTest, AHenchmansLineShowsItsSelectionInItsColours) {
    const uint32_t HENCH = 40;
    OwnParty(true);
    ASSERT_EQ(1, CharMsg({ 113, HENCH }));
    ASSERT_EQ(1, CharMsg({ 113, HENCH + 1 }));
    Open();
    FrameNotifyParent(Child(PT_SEARCH_CHILD_TABS), CTL_PAGE_NOTIFY_SELECTED, 2, 0);
    const FrameId list = FrameGetChild(Page(2), 0);
    // Looks the line up again on each call, so the colour is right even if the list has replaced
    // the line's frame in between.
    auto color = [list] (uint32_t agent) {
        return TextColor(FrameGetChild(CtlFrameListGetItemFrameId(list, agent), 0));
    };
    FrameNotifyParent(CtlFrameListGetItemFrameId(list, HENCH), CTL_FLIST_ITEM_NOTIFY_SELECT, HENCH, 0);
    EXPECT_EQ(0xFFFFEAB8u, color(HENCH));
    EXPECT_EQ(0xFFF0F0F0u, color(HENCH + 1));
    std::vector<uint32_t> hired = { 452, 0, HENCH };
    hired.resize(3 + 10, 0);
    hired.insert(hired.end(), { 1, 2 });
    ASSERT_EQ(1, PartyMsg(hired));
    EXPECT_EQ(0xFFB4B4B4u, color(HENCH)) << "chosen and in the party";
    // Selecting the other henchman leaves the first one in the party but not chosen, the last of
    // the four combinations.
    FrameNotifyParent(CtlFrameListGetItemFrameId(list, HENCH + 1), CTL_FLIST_ITEM_NOTIFY_SELECT, HENCH + 1, 0);
    EXPECT_EQ(0xFFA0A0A0u, color(HENCH));
    EXPECT_EQ(0xFFFFEAB8u, color(HENCH + 1));
    GmContextGet()->partySearchTab = 0;
}

// The leader's line carries both professions and the level as a name label shows them;
// a level the label cannot show is left out. A header row names the columns.
TEST_F(PtSearchTest, TheLeaderLineShowsBothProfessionsAndTheLevelUnderAColumnHeader) {
    OwnParty(true);
    EntryMsg msg;
    msg.entryId = 7;
    msg.primary = 3;
    msg.secondary = 5;
    msg.level = 17;
    wcscpy(msg.name, L"Ysolde");
    Deliver(&msg);
    msg.entryId = 9;
    msg.secondary = 0;
    // All bits set is -1 as a signed level, which is what the expected label below is given. The
    // name and the primary profession are kept from the first message, so only the second
    // profession and the level differ.
    msg.level = 0xFFFFFFFF;
    Deliver(&msg);
    Open();
    auto leader = [this] (uint32_t id) {
        return CodedText(FrameGetChild(CtlFrameListGetItemFrameId(CategoryList(1), id), 1));
    };
    EXPECT_EQ(std::wstring(TextEncode(1222, TEXT_PARAM_CODED_FIRST, GmAgentLabelFormatProfessions(3, 5, 17),
        TEXT_PARAM_STR_FIRST + 1, L"Ysolde", 0)), leader(7));
    EXPECT_EQ(std::wstring(TextEncode(1222, TEXT_PARAM_CODED_FIRST, GmAgentLabelFormatProfessions(3, 0, -1),
        TEXT_PARAM_STR_FIRST + 1, L"Ysolde", 0)), leader(9));
    const FrameId header = FrameGetChild(Page(0), PT_SEARCH_PARTIES_CHILD_HEADER);
    ASSERT_TRUE(header);
    const uint32_t texts[4] = { 47766, 47767, 47768, 47769 };
    for (uint32_t code = 0; code < 4; ++code)
        EXPECT_EQ(std::wstring(TextFromId(texts[code])), CodedText(FrameGetChild(header, code))) << code;
    // Lets a turn of the frame loop pass so that the layout is done before positions are read.
    Turn();
    FramePointF headerAt = {}, groupAt = {};
    FrameSizeF headerSize = {}, groupSize = {};
    FrameGetRects(header, &headerAt, &headerSize, nullptr, nullptr);
    FrameGetRects(FrameGetChild(Page(0), (uint32_t)PtUtilGetCategoryIndex(1)), &groupAt, &groupSize, nullptr, nullptr);
    EXPECT_GT(headerSize.h, 0.f);
    // Vertical positions grow upwards and a frame's position is its lower edge. The group's top, y
    // plus height, may therefore be at most the header's lower edge; 0.01 allows for rounding.
    EXPECT_LE(groupAt.y + groupSize.h, headerAt.y + 0.01f) << "the categories stand under the header";
}

TEST_F(PtSearchTest, AnEntrysTipIsItsDetailedFormWithTheRequestsStackedUnderTheLeader) {
    OwnParty(true);
    Entry(8, 0, 1, L"Di");
    PartyMsg({ 483, 8 });               // the own advertisement
    EntryMsg msg;
    msg.size = 2;
    msg.heroes = 2;
    const struct {
        uint32_t        id;
        const wchar_t * name;
        uint32_t        relation;       // the relation line's text, 0 hidden
    } cases[] = {
        { 3, L"Ada", 57770 },           // asks us
        { 6, L"Cy",  57771 },           // we asked
        { 5, L"Ed",  57772 },           // both ways
        { 4, L"Bo",  0 },
    };
    for (const auto & c : cases) {
        msg.entryId = c.id;
        wcscpy(msg.name, c.name);
        wcscpy(msg.text, L"Go");
        Deliver(&msg);
    }
    // In each pair the first id asks the second, and 8 is the own advertisement. Entry 5 appears
    // in both directions and entry 4 in none, which gives the four relation cases of the table.
    PartyMsg({ 480, 3, 8 });
    PartyMsg({ 480, 8, 6 });
    PartyMsg({ 480, 5, 8 });
    PartyMsg({ 480, 8, 5 });
    Open();
    uint32_t code = 950;
    for (const auto & c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(FrameHasTip(CtlFrameListGetItemFrameId(CategoryList(1), c.id))) << "the list entry's tip";
        // The tip gets the entry id through a pointer to this local, which stays alive until the
        // end of the loop pass. The tip is created directly under the root, with a new child code
        // each time.
        const PtSearchPartyTip param = { c.id };
        const FrameId tip = FrameCreate(Root(), PT_SEARCH_ENTRY_STYLE_DETAILED, code++, PtSearchPartyTipProc,
            (void *)&param, nullptr);
        ASSERT_TRUE(tip);
        const FrameId relation = FrameGetChild(tip, PT_SEARCH_ENTRY_CHILD_RELATION_TEXT);
        EXPECT_EQ(c.relation != 0, FrameIsShown(relation));
        if (c.relation) {
            EXPECT_EQ(std::wstring(TextEncode(c.relation, TEXT_PARAM_STR_FIRST, c.name, 0)), CodedText(relation));
        }
        // Two of a party of two with two heroes fit a party of eight: the detailed column,
        // wrapped; the whole language name; the detailed description.
        EXPECT_EQ(std::wstring(TextEncode(57778, TEXT_PARAM_CODED_FIRST, TextEncode(57787, TEXT_PARAM_NUM_FIRST, 2,
            TEXT_PARAM_NUM_FIRST + 1, MAX_PARTY, TEXT_PARAM_NUM_FIRST + 2, 2, 0), 0)), CodedText(FrameGetChild(tip, 3)));
        EXPECT_EQ(std::wstring(TextEncode(57776, TEXT_PARAM_CODED_FIRST, TextEncode(52270, TEXT_PARAM_CODED_FIRST,
            TextFromId(LangGetLanguageText(0)), TEXT_PARAM_NUM_FIRST, 1, 0), 0)), CodedText(FrameGetChild(tip, 4)));
        EXPECT_EQ(std::wstring(TextEncode(57775, TEXT_PARAM_STR_FIRST, L"Go", 0)), CodedText(FrameGetChild(tip, 5)));
        // The lines' texts decode in the background: measured once every shown one has its
        // height.
        ASSERT_TRUE(Until([tip] {
            // A shown line without height has not been decoded yet, so the wait goes on. Hidden
            // lines are passed over, since waiting for them might never end.
            for (uint32_t line : { 1u, 2u, 3u, 4u, 5u }) {
                const FrameId text = FrameGetChild(tip, line);
                FrameSizeF dims = {};
                if (FrameIsShown(text))
                    FrameMeasure(text, &dims, { 400, 0 });
                if (FrameIsShown(text) && dims.h <= 0)
                    return false;
            }
            return true;
        }));
        FrameSizeF size = {};
        FrameMeasure(tip, &size, { 0, 0 });
        EXPECT_GT(size.h, 0.f);
        EXPECT_LE(size.w, 400.f);
        FrameSetRect(tip, { 0, 0 }, size);
        Turn();
        // The lines stand from the top down, none over another.
        float above = 1e9f;
        // The codes are in their order from top to bottom. The limit starts far above any
        // position, so the first shown line always passes; after that each line's top must not be
        // higher than the lower edge of the line before it. Hidden lines leave the limit as it is.
        for (uint32_t line : { 1u, 2u, 3u, 4u, 5u }) {
            const FrameId text = FrameGetChild(tip, line);
            if (!FrameIsShown(text))
                continue;
            FramePointF at = {};
            FrameSizeF dims = {};
            FrameGetRects(text, &at, &dims, nullptr, nullptr);
            EXPECT_LE(at.y + dims.h, above + 0.01f) << line;
            EXPECT_GE(at.y, -0.01f) << line;
            above = at.y;
        }
        FrameDestroy(tip);
    }
}

TEST_F(PtSearchTest, UnknownCategoriesAreLeftOutAndAFuzzedBoardNeverBreaksTheWindow) {
    OwnParty(true);
    // Collects log lines from here on, so it has to exist before the entry with the unknown
    // category is delivered and the window opens.
    CLogLines logs;
    Entry(3, 9, 2, L"Odd");
    Open();
    for (uint32_t category = 0; category < PT_SEARCH_CATEGORIES; ++category)
        EXPECT_TRUE(Order(category).empty());
    EXPECT_TRUE(logs.Saw(L"category 9 not listed"));

    const unsigned seed = FuzzSeed();
    // Puts the seed into the message of any failure, so that the same sequence of random steps can
    // be run again.
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    for (unsigned i = 0; i < 400; ++i) {
        // Just twelve ids are in use, so the messages often meet an entry that exists, replace it
        // or name one that is gone. Id 0, which stands for no selection, is among them.
        const uint32_t id = rng() % 12;
        switch (rng() % 6) {
            case 0: {
                EntryMsg msg;
                msg.entryId = id;
                // The values reach past the valid ones on purpose: categories run to 6 although
                // the preference table above has five, and sizes to 11 against a maximum of 8.
                msg.category = rng() % 7;
                msg.size = rng() % 12;
                msg.heroes = rng() % 4;
                msg.language = rng() % 20;
                msg.district = rng() % 4;
                msg.primary = rng() % 14;
                for (unsigned c = 0; c < 8; ++c)
                    msg.text[c] = (wchar_t)(1 + rng() % 0x2FF);
                msg.name[0] = L'A' + (wchar_t)(rng() % 26);
                Deliver(&msg);
                break;
            }
            case 1: PartyMsg({ 484, id }); break;
            case 2: PartyMsg({ 483, id }); break;
            case 3: PartyMsg({ 480, id, rng() % 12 }); break;
            case 4: PartyMsg({ 481, id, rng() % 12 }); break;
            default: {
                // A new category is sent just for an entry the board holds, while removals and
                // requests above may also name unknown ids.
                if (PartyCliSearchGet(id))
                    PartyMsg({ 487, id, rng() % 7, rng() % 2 });
                if (const FrameId item = CtlFrameListGetItemFrameId(CategoryList(1), id))
                    FrameNotifyParent(item, CTL_FLIST_ITEM_NOTIFY_SELECT, id, 0);
                // Shown and enabled are asked again for each button, since a click may change the
                // state of those after it.
                for (uint32_t button = 0; button < PT_SEARCH_BUTTONS; ++button)
                    if (button != PT_SEARCH_BTN_CLOSE && FrameIsShown(Child(button)) && FrameIsEnabled(Child(button)))
                        Click(button);
                break;
            }
        }
    }
    // The main test is that the loop runs through without a failure; this confirms that the window
    // is still there and shown afterwards.
    EXPECT_TRUE(FrameIsShown(m_window));
}

} // namespace ptsearchtest
