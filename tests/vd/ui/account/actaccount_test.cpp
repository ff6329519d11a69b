// The account screens on a started interface, without a server: the message of the day's
// flag tokens, windows and rotations (against values from Python's datetime); the account
// creation's rules and pages; the account editing wizard by account type; the content
// list's tables; the change of e-mail's refusals; the validation dialog's place in a
// login; the concise skill text offer.
#include "vd/ui/uitest.h"
#include <cstring>
#include <string>
#include <vector>
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/char/charcli.h"
#include "vd/const/constskill.h"
#include "vd/const/constmission.h"
#include "vd/const/constui.h"
#include "vd/const/consttime.h"
#include "vd/net/cli/gclocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/account/account.h"
#include "vd/ui/account/actlogin.h"

using namespace uitest;

namespace {

//===========================================================================
// Message of the day: rules
//===========================================================================
TEST(MotdRules, FlagTokens) {
    // Both texts are 300 characters long, past the 255 that are read. The first still matches
    // LocAmerica at its start; the second begins with no known token and fails.
    const std::wstring longKnown = L"LocAmerica" + std::wstring(290, L'x');
    const std::wstring longUnknown(300, L'x');
    // Each token is matched by its beginning, ignoring case, and the bits found are combined with
    // OR: LangGerman LocEurope gives 0x8 | 0x40000 = 0x40008. One unknown token makes the whole
    // text fail, even after a known one. A quoted group is one token, so in the quoted row LocCHN
    // adds nothing.
    static const struct { const wchar_t * text; bool ok; uint32_t mask; } s_cases[] = {
        { L"", true, 0 },
        { L"  \t ", true, 0 },
        { L"LangGerman LocEurope", true, 0x8 | 0x40000 },
        { L"langgerman\tLOCEUROPE", true, 0x8 | 0x40000 },        // any case, tabs
        { L"LangGermany LocKoreaX", true, 0x8 | 0x20000 },        // letters after the token
        { L"\"LangEnglish LocCHN\"", true, 0x1 },                 // one token: quotes group
        { L"LocJPN", true, 0x100000 },
        { L"LocJP", false, 0 },                                    // shorter than every token
        { L"Lang", false, 0 },
        { L"LangEnglish LangKlingon", false, 0 },
        { L"LangCHS LangPolish LangRussian LocCHT LocCHS", true, 0x80 | 0x200 | 0x400 | 0x80000 | 0x200000 },
        { longKnown.c_str(), true, 0x10000 },                      // cut at 255 characters
        { longUnknown.c_str(), false, 0 },
        { L"Lang\x01" L"English", false, 0 },
    };
    for (const auto & c : s_cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.text).substr(0, 40).c_str());
        uint32_t mask = 0xDEAD;
        EXPECT_EQ(c.ok, MotdParseFlags(c.text, &mask));
        if (c.ok) {
            EXPECT_EQ(c.mask, mask);
        }
    }
}

TEST(MotdRules, ViewerMaskAndFilters) {
    // Language n gives bit n and territory t bit 16 + t, so territory 2 with language 3 gives
    // 0x40000 | 0x8. Territory -1 yields the same bit as territory 0. An index past its bits adds
    // nothing and leaves the other half intact.
    EXPECT_EQ(0x10000u | 0x1u, MotdViewerMask(-1, 0));
    EXPECT_EQ(0x40000u | 0x8u, MotdViewerMask(2, 3));
    EXPECT_EQ(0x1u, MotdViewerMask(7 + 16, 0)) << "a territory past the bits gives none";
    EXPECT_EQ(0x10000u, MotdViewerMask(0, 40)) << "a language past the bits gives none";
    uint32_t exact, partial;
    ASSERT_TRUE(MotdParseFlags(L"LangGerman LocEurope", &exact));
    ASSERT_TRUE(MotdParseFlags(L"LocKorea LocCHT", &partial));
    for (int32_t territory = 0; territory < 7; ++territory)
        for (unsigned language = 0; language < 11; ++language) {
            SCOPED_TRACE(testing::Message() << "territory " << territory << " language " << language);
            const uint32_t viewer = MotdViewerMask(territory, language);
            // The first mask needs all its bits in the viewer's mask, the second needs just one.
            // LangGerman LocEurope thus fits only territory 2 with language 3, while LocKorea
            // LocCHT fits territory 1 or 3 in any language. A mask of 0 sets no condition.
            EXPECT_TRUE(MotdIsShown(0, 0, viewer));
            EXPECT_EQ(territory == 2 && language == 3, MotdIsShown(exact, 0, viewer));
            EXPECT_EQ(territory == 1 || territory == 3, MotdIsShown(0, partial, viewer));
        }
}

TEST(MotdRules, NoticeWindowsAsPythonComputesThem) {
    // datetime(Y, m, d, h, tzinfo=utc) - datetime(2001, 1, 1, tzinfo=utc), in seconds.
    static const struct { unsigned year; int64_t starts[MOTD_NOTICES], ends[MOTD_NOTICES]; } s_years[] = {
        { 2001, { 2059200, 14756400, 24519600, 29880000, 0, 5684400, 7801200, 8017200, 9054000, 17089200, 19854000,
                  21495600, 23612400, 27460800 },
                { 3268800, 15966000, 26424000, 31694400, 158400, 6894000, 7887600, 9226800, 10868400, 18298800,
                  21063600, 22705200, 26294400, 28670400 } },
        { 2024, { 727819200, 740602800, 750366000, 755726400, 725760000, 731530800, 733647600, 733863600, 734900400,
                  742935600, 745700400, 747342000, 749458800, 753307200 },
                { 729028800, 741812400, 752270400, 757540800, 725918400, 732740400, 733734000, 735073200, 736714800,
                  744145200, 746910000, 748551600, 752140800, 754516800 } },
        { 2027, { 822513600, 835210800, 844974000, 850334400, 820454400, 826138800, 828255600, 828471600, 829508400,
                  837543600, 840308400, 841950000, 844066800, 847915200 },
                { 823723200, 836420400, 846878400, 852148800, 820612800, 827348400, 828342000, 829681200, 831322800,
                  838753200, 841518000, 843159600, 846748800, 849124800 } },
    };
    // Row 3 runs past the end of its year: for 2001 it starts 345 days and 20 hours in and ends at
    // second 31694400, 366 days and 20 hours in, which is 2 January 2002. Row 4 covers the start
    // of the year itself, from second 0 to 158400, 44 hours later.
    for (const auto & y : s_years)
        for (unsigned row = 0; row < MOTD_NOTICES; ++row) {
            SCOPED_TRACE(testing::Message() << y.year << " row " << row);
            int64_t start, end;
            MotdNoticeWindow(row, y.year, &start, &end);
            EXPECT_EQ(y.starts[row], start);
            EXPECT_EQ(y.ends[row], end);
        }
    // Both ends of a window are left out: second 727819200 shows nothing, 727819201 shows row 0,
    // and at 729028800 it is over. Windows may overlap, which sets two bits, as on 2026-04-16. On
    // 1 January only row 4 answers, although the row 3 that began in December has not ended, so a
    // time is looked up among the windows of its own year.
    static const struct { int64_t seconds; uint32_t rows; const char * what; } s_times[] = {
        { 788961600, 1u << 4, "2026-01-01 12:00: row 4 only, row 3 is December's" },
        { 820411200, 1u << 3, "2026-12-31 12:00: row 3 only" },
        { 728784000, 1u << 0, "2024-02-05 00:00: row 0" },
        { 797990400, (1u << 7) | (1u << 8), "2026-04-16 00:00: rows 7 and 8" },
        { 727819200, 0, "2024-01-24 20:00: row 0's start itself" },
        { 727819201, 1u << 0, "a second later" },
        { 729028800, 0, "row 0's end itself" },
        { 729028799, 1u << 0, "a second before" },
        { 725760000, 0, "2024-01-01 00:00: row 4's start itself" },
    };
    for (const auto & t : s_times) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(t.rows, MotdNoticesAt(t.seconds));
    }
}

TEST(MotdRules, WeeklyRotationsAsPythonComputesThem) {
    // minutes = (datetime - datetime(2001, 1, 1, tzinfo=utc)) // 60; week = (minutes - 222660) // 10080.
    static const struct { int64_t minutes; uint32_t a, b; } s_weeks[] = {
        { 222660, 12, 28 },                     // the first week's first minute
        { 222660 + 10079, 12, 28 },             // its last
        { 222660 + 10080, 130, 9 },             // the second week
        { 222660 + 8 * 10080, 128, 14 },
        { 222660 + 9 * 10080, 12, 92 },         // A starts over, B does not
        { 224100, 12, 28 },                     // 2001-06-05 15:00
        { 13649760, 12, 28 },                   // 2026-12-15 00:00
        { 15252480, 23, 92 },                   // 2030-01-01 00:00
    };
    // Minute 222660 is 154 days and 15 hours after the start of 2001, Monday 4 June at 15:00 UTC,
    // so a week turns there and not at midnight. Rotation A repeats after nine weeks: 13649760
    // lies in week 1332, which is 148 times 9, and gives 12 again.
    for (const auto & w : s_weeks) {
        SCOPED_TRACE(w.minutes);
        EXPECT_EQ(w.a, ConstCharWeeklyRotationA(w.minutes));
        EXPECT_EQ(w.b, ConstCharWeeklyRotationB(w.minutes));
    }
    // The argument counts 100-nanosecond units from 1601, as Windows file times do; 146097 days
    // are the 400 years up to 2001. One unit before that moment gives -1 and not 0, so the
    // division rounds down rather than towards zero.
    EXPECT_EQ(0, ConstTimeSecondsSince2001(146097ull * 86400 * 10000000));
    EXPECT_EQ(-1, ConstTimeSecondsSince2001(146097ull * 86400 * 10000000 - 1));
}

TEST(MotdRules, OnlyWebLinksOpen) {
    static const struct { const wchar_t * url; bool open; } s_urls[] = {
        { L"https://realm.example/news", true },
        { L"http://realm.example/", true },
        { L"HTTPS://REALM.EXAMPLE", true },
        { L"file:///C:/realm.txt", false },
        { L"C:\\Windows\\notepad.exe", false },
        { L"javascript:alert(1)", false },
        { L"httpx://realm.example", false },
        { L"http://realm.example/\x07", false },
        { L"", false },
    };
    // The scheme decides, in any case of its letters: http and https pass, while file, javascript,
    // a drive path and the near miss httpx do not. A control character fails a link whose scheme
    // is right, and an empty or null link fails too.
    for (const auto & u : s_urls)
        EXPECT_EQ(u.open, MotdIsOpenableUrl(u.url)) << std::wstring(u.url).size();
    EXPECT_FALSE(MotdIsOpenableUrl(nullptr));
}

//===========================================================================
// Account creation: rules
//===========================================================================
ACCOUNT_ADDRESS Address (const wchar_t first[], const wchar_t last[], const wchar_t line1[], const wchar_t line2[],
    const wchar_t postal[], const wchar_t city[]) {
    // Zeroing leaves the country empty, so a caller that needs one sets it afterwards. Each copy
    // is bounded by the size of its own field.
    ACCOUNT_ADDRESS address = {};
    StrCopy(address.firstName, first, ARRSIZE(address.firstName));
    StrCopy(address.lastName, last, ARRSIZE(address.lastName));
    StrCopy(address.address1, line1, ARRSIZE(address.address1));
    StrCopy(address.address2, line2, ARRSIZE(address.address2));
    StrCopy(address.postalCode, postal, ARRSIZE(address.postalCode));
    StrCopy(address.city, city, ARRSIZE(address.city));
    return address;
}

TEST(ActCreateRules, AddressCountriesAndChecks) {
    // The first name, the postal code and at least one of the two street lines are each required.
    // The country is no part of this check, as these addresses have none; the page test below
    // shows that it is asked for separately.
    EXPECT_TRUE(ActCrAddressIsComplete(Address(L"Ann", L"Lee", L"1 Road", L"", L"123", L"Town")));
    EXPECT_TRUE(ActCrAddressIsComplete(Address(L"Ann", L"Lee", L"", L"Flat 2", L"123", L"Town")));
    EXPECT_FALSE(ActCrAddressIsComplete(Address(L"Ann", L"Lee", L"1 Road", L"", L"", L"Town")));
    EXPECT_FALSE(ActCrAddressIsComplete(Address(L"Ann", L"Lee", L"", L"", L"123", L"Town")));
    EXPECT_FALSE(ActCrAddressIsComplete(Address(L"", L"Lee", L"1 Road", L"", L"123", L"Town")));

    // "__" and the seven first, then by name ignoring case.
    static const wchar_t * const s_order[][2] = {
        { L"__", L"" }, { L"CA", L"Canada" }, { L"FR", L"France" }, { L"DE", L"Germany" }, { L"IT", L"Italy" },
        { L"ES", L"Spain" }, { L"GB", L"United Kingdom" }, { L"US", L"United States" }, { L"AR", L"argentina" },
        { L"AT", L"Austria" }, { L"ZA", L"South Africa" },
    };
    // Neighbours are compared in both directions, so a comparison that gets the sign wrong one way
    // is caught. The small a of argentina would sort after Austria in plain character order, which
    // shows that case is ignored.
    for (unsigned i = 0; i + 1 < ARRSIZE(s_order); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(ActCrAddressCompareCountry(s_order[i][0], s_order[i][1], s_order[i + 1][0], s_order[i + 1][1]), 0);
        EXPECT_GT(ActCrAddressCompareCountry(s_order[i + 1][0], s_order[i + 1][1], s_order[i][0], s_order[i][1]), 0);
    }
    // Codes outside the fixed group do not break a tie: names that differ only in case compare as
    // equal.
    EXPECT_EQ(0, ActCrAddressCompareCountry(L"XX", L"Nowhere", L"YY", L"NOWHERE"));
    EXPECT_NE(ActCrCountryValue(L"__"), ActCrCountryValue(L"US"));
    EXPECT_EQ(ActCrCountryValue(L"US"), ActCrCountryValue(L"USA"));

    static const struct { const wchar_t * email, * again, * password, * passwordAgain; uint32_t passed; } s_checks[] = {
        { L"new@realm.example", L"new@realm.example", L"sevench", L"sevench", 0xF },
        { L"new@realm.example", L"New@realm.example", L"sevench", L"sevench", 0xD },   // case counts
        { L"new@realm.example", L"new@realm.example", L"sixchr", L"sixchr", 0x3 },     // 6 characters fail
        { L"new@realm.example", L"new@realm.example", L"sevench", L"sevenCH", 0x7 },
        { L"not an address!", L"not an address!", L"sevench", L"sevench", 0xC },       // invalid: no match either
        { L"", L"", L"", L"", 0 },
    };
    // Bit 0 is a valid e-mail, bit 1 its repetition, bit 2 the password's length and bit 3 its
    // repetition. Bits 1 and 3 depend on the bit before them: the same six characters twice give
    // 0x3, without bit 3, and the same invalid address twice gives 0xC. Seven characters are
    // enough.
    for (const auto & c : s_checks) {
        SCOPED_TRACE(testing::Message() << c.passed);
        EXPECT_EQ(c.passed, ActCrEmailChecks(c.email, c.again, c.password, c.passwordAgain));
    }
    const ActPanelArt art5 = ActPanelArtGet(5), art4 = ActPanelArtGet(4), art8 = ActPanelArtGet(8),
        art1 = ActPanelArtGet(1);
    EXPECT_EQ(191400u, art5.file);
    EXPECT_FLOAT_EQ(-3, art5.hue);
    EXPECT_EQ(191398u, art4.file);
    EXPECT_FLOAT_EQ(-3, art4.hue);
    EXPECT_FLOAT_EQ(-1.6f, art8.hue);
    EXPECT_FLOAT_EQ(0.46f, art8.saturation);
    EXPECT_EQ(191400u, art1.file);
    EXPECT_FLOAT_EQ(0, art1.hue);
}

//===========================================================================
// Content list: tables
//===========================================================================
struct Collected {
    std::vector<TextId> first;
};

// Notes every record it is called for and answers true for text 86 alone, so the tests can tell
// whether that answer comes back through ProductTableForEach.
bool Collect (const PRODUCT_RECORD & record, void * data) {
    ((Collected *)data)->first.push_back(record.firstText);
    return record.firstText == 86;
}

TEST(ActContentRules, TablesUnlocksAndFallbacks) {
    Collected major;
    // Both masks contribute to one walk: bits 0 to 2 of the first and bit 17 of the second give
    // four records. No call answers true, so the walk answers false.
    EXPECT_FALSE(ProductTableForEach(1, 0, 0x7, 1ull << 17, 4, Collect, &major));
    EXPECT_EQ((std::vector<TextId>{ 91, 92, 51763, 57877 }), major.first);
    Collected timed;
    EXPECT_TRUE(ProductTableForEach(1, 0, 1ull << 62, 0, 4, Collect, &timed)) << "any call answering true";
    EXPECT_EQ((std::vector<TextId>{ 86 }), timed.first);
    // Content bits 7 to 13 by territory.
    static const struct { unsigned territory; TextId first; } s_territories[] = {
        { 1, 118 }, { 4, 8812 }, { 3, 8813 }, { 5, 8813 }, { 6, 8813 }, { 0, 31829 }, { 2, 31829 }, { 7, 0 },
        { 0xFFFFFFFF, 0 },
    };
    // One content bit stands for different records by territory: 3, 5 and 6 share 8813, 0 and 2
    // share 31829, and 7 and 0xFFFFFFFF get no record.
    for (const auto & t : s_territories) {
        SCOPED_TRACE(t.territory);
        Collected minor;
        ProductTableForEach(0, t.territory, 0, 1ull << 7, 4, Collect, &minor);
        EXPECT_EQ(t.first ? std::vector<TextId>{ t.first } : std::vector<TextId>{}, minor.first);
    }
    Collected all;
    ProductTableForEach(0, 1, 0, ~0ull, 4, Collect, &all);
    EXPECT_EQ(7u + 7u + 10u, all.first.size());
    Collected none;
    EXPECT_FALSE(ProductTableForEach(4, 0, ~0ull, ~0ull, 4, Collect, &none));
    EXPECT_FALSE(ProductTableForEach(0xFFFFFFFF, 0, ~0ull, ~0ull, 4, Collect, &none));
    EXPECT_TRUE(none.first.empty());

    // Unlock ids start at 1, so 0 is as much out of range as 135 and both give null.
    EXPECT_FALSE(AccountUnlockTableGet(0));
    EXPECT_FALSE(AccountUnlockTableGet(135));
    for (uint32_t id = 1; id <= ACCOUNT_UNLOCKS; ++id) {
        SCOPED_TRACE(id);
        const ACCOUNT_UNLOCK_RECORD * unlock = AccountUnlockTableGet(id);
        ASSERT_TRUE(unlock);
        EXPECT_EQ(id, unlock->unlockId);
        // A text id of 0 marks a hidden unlock. The two id lists repeat the table's contents by
        // hand, so a row added or changed there needs a change here too.
        const bool hidden = id == 35 || id == 36 || (id >= 42 && id <= 86) || id == 96 || id == 97 || id == 100
            || id == 133;
        EXPECT_EQ(hidden, unlock->textId == 0);
        const bool counted = id == 1 || id == 2 || (id >= 89 && id <= 92) || id == 118 || id == 119 || id == 134;
        EXPECT_EQ(counted, unlock->showCount);
    }
    // For account types 10 and 12 the flags make no difference in these calls. For type 4 they are
    // tried in order: the first gives 82857, failing that the second gives 91381, and with neither
    // the text is 123.
    EXPECT_EQ(59770u, ActEdContentFallbackText(10, true, true));
    EXPECT_EQ(59770u, ActEdContentFallbackText(12, false, false));
    EXPECT_EQ(82857u, ActEdContentFallbackText(4, true, true));
    EXPECT_EQ(91381u, ActEdContentFallbackText(4, false, true));
    EXPECT_EQ(123u, ActEdContentFallbackText(4, false, false));
}

//===========================================================================
// Screens
//===========================================================================
struct AccountNotice {
    uint32_t  childCode;
    uint32_t  notifyId;
    uintptr_t value1;
};
// The host's procedure is a plain function without an object, so the notices and the destroy
// switch are shared through globals, which SetUp resets.
std::vector<AccountNotice> s_accountNotices;
bool s_destroyOnNotify = false;

uint32_t AccountHostProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        // Notices below FRAME_NOTIFY_EX are answered with 0 and not recorded. The others are
        // stored before the sender is destroyed, which happens inside the sender's own
        // notification: the sender has to cope with being gone when its call returns.
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId < FRAME_NOTIFY_EX)
            return 0;
        s_accountNotices.push_back({ notify.childCode, notify.notifyId, notify.value1 });
        if (s_destroyOnNotify)
            FrameDestroy(notify.childId);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

const uint32_t ACCOUNT_HOST_CODE = 62;
const unsigned PREF_FLAG_CONCISE_SKILL_TEXT = 50;


// The coded texts of a list view's items, in order.
std::vector<std::wstring> ListTexts (FrameId view) {
    std::vector<std::wstring> texts;
    const FrameId page = CtlViewGetPage(view);
    FrameId item = 0;
    uint32_t id = 0;
    // On an empty list item stays 0 and the result is empty. The walk goes on by id: each step
    // asks for the item after the last id, until next is left at 0.
    CtlFrameListGetRelativeItem(page, CTL_FLIST_REL_FIRST, 0, &item, &id);
    while (item) {
        texts.push_back(CodedText(item));
        FrameId next = 0;
        uint32_t nextId = 0;
        CtlFrameListGetRelativeItem(page, CTL_FLIST_REL_AFTER, id, &next, &nextId);
        item = next, id = nextId;
    }
    return texts;
}

// Builds the expected line the way a list item carries it: the product text with the chapter's
// name as its first coded parameter.
std::wstring WithChapter (TextId text, unsigned chapter) {
    return TextEncode(text, TEXT_PARAM_CODED_FIRST, TextFromId(ConstChapterGetNameText(chapter)), 0);
}

// Each screen is created as a child of one host frame, whose procedure notes what the screens
// report; the child code given at creation tells the senders apart in NotifiedWith. The account
// state is a process-wide record, so the fixture saves it whole, hands the test a zeroed one and
// puts the old one back.
class ActAccountTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        s_accountNotices.clear();
        s_destroyOnNotify = false;
        m_account = g_netCliAccount;
        memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
        // Zero is a real territory, so having none is written as 0xFFFFFFFF.
        g_netCliAccount.accountTerritory = 0xFFFFFFFF;
        // Web pages open without the question first.
        PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 0);
        PrefSetFlag(PREF_FLAG_WARN_URL_WIKI, 0);
        m_host = FrameCreate(Root(), 0, ACCOUNT_HOST_CODE, AccountHostProc, nullptr, nullptr);
        FrameSetRect(m_host, { 0, 0 }, { 1024, 768 });
    }
    void TearDown () override {
        // The host goes first, while the test's account state is still in place for its children.
        // The validity check covers a host that is already gone.
        if (m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        CharCliStandInReset();
        g_netCliAccount = m_account;
        UiTest::TearDown();
    }
    bool NotifiedWith (uint32_t childCode, uint32_t notifyId) const {
        for (const auto & n : s_accountNotices)
            if (n.childCode == childCode && n.notifyId == notifyId)
                return true;
        return false;
    }
    // The message goes straight to the button, so its enabled state is checked here. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    static void Click (FrameId button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(FrameIsEnabled(button));
        FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    }
    // Setting the text is followed by the change notice that typing would bring, so that the page
    // checks its fields again and updates its buttons.
    static void Type (FrameId edit, const wchar_t text[]) {
        ASSERT_TRUE(edit);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    // The state stays -2 if the frame does not answer, which then fails the caller's comparison.
    static int32_t State (FrameId wizard, uint32_t msg) {
        int32_t state = -2;
        FrameSendMsg(wizard, msg, nullptr, &state);
        return state;
    }

    FrameId       m_host = 0;
    NetCliAccount m_account = {};      // the account state before the test
};

TEST_F(ActAccountTest, CreationPagesBackAndForth) {
    int32_t territory = -1;
    const FrameId wizard = FrameCreate(m_host, 0, 1, ActCreateProc, &territory, nullptr);
    ASSERT_TRUE(wizard);
    EXPECT_EQ(ACTCREATE_STATE_START, State(wizard, ACTCREATE_MSG_GET_STATE));
    const FrameId next = FrameGetChild(wizard, ACTCREATE_ROW_NEXT);
    ASSERT_TRUE(next);
    EXPECT_FALSE(FrameIsEnabled(next)) << "no next link at the start";
    EXPECT_TRUE(FrameIsShown(FrameGetChild(wizard, ACTCREATE_ROW_CANCEL)));
    Click(FrameGetChild(FrameGetChild(wizard, ACTCREATE_ROW_START), ACTCREATE_START_CHILD_CREATE));
    EXPECT_TRUE(FrameIsEnabled(next));
    Click(next);
    ASSERT_EQ(ACTCREATE_STATE_ADDRESS, State(wizard, ACTCREATE_MSG_GET_STATE));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(wizard, ACTCREATE_ROW_START))) << "hidden, not destroyed";
    EXPECT_FALSE(FrameIsShown(FrameGetChild(wizard, ACTCREATE_ROW_CANCEL)));
    EXPECT_FALSE(FrameIsEnabled(next));

    // The address: complete only with a country other than "__".
    const FrameId address = FrameGetChild(wizard, ACTCREATE_ROW_ADDRESS);
    ASSERT_TRUE(address);
    // Only the second street line is filled, which is enough, so the missing country is the one
    // thing that keeps Next disabled.
    Type(FrameGetChild(address, ACTCRADDRESS_CHILD_FIRST), L"Ann");
    Type(FrameGetChild(address, ACTCRADDRESS_CHILD_LAST), L"Lee");
    Type(FrameGetChild(address, ACTCRADDRESS_CHILD_ADDRESS2), L"Flat 2");
    Type(FrameGetChild(address, ACTCRADDRESS_CHILD_CITY), L"Town");
    Type(FrameGetChild(address, ACTCRADDRESS_CHILD_POSTAL), L"12345");
    EXPECT_FALSE(FrameIsEnabled(next)) << "no country yet";
    ACCOUNT_ADDRESS applied = Address(L"Ann", L"Lee", L"", L"Flat 2", L"12345", L"Town");
    // The country is set in capitals and read back below as Canada: the page looks it up in its
    // list and returns the list's own name.
    StrCopy(applied.country, L"CANADA", ARRSIZE(applied.country));
    FrameSendMsg(address, ACTCRADDRESS_MSG_SET, &applied, nullptr);
    const FrameId countries = FrameGetChild(address, ACTCRADDRESS_CHILD_COUNTRY);
    // The reply comes back through the pointer. Starting from the null index, an unanswered
    // message cannot pass for a selection.
    uint32_t selected = CTL_DROPLIST_INDEX_NULL;
    FrameSendMsg(countries, CTL_DROPLIST_MSG_GET_SELECTION, &selected, nullptr);
    EXPECT_EQ(1u, selected) << "Canada follows \"__\"";
    FrameNotifyParent(countries, CTL_DROPLIST_NOTIFY_CHOSEN, selected, 0);
    EXPECT_TRUE(FrameIsEnabled(next));
    ACCOUNT_ADDRESS filled = {};
    FrameSendMsg(address, ACTCRADDRESS_MSG_GET, &filled, nullptr);
    EXPECT_STREQ(L"Canada", filled.country);
    EXPECT_STREQ(L"Flat 2", filled.address2);
    Type(FrameGetChild(address, ACTCRADDRESS_CHILD_POSTAL), L"");
    EXPECT_FALSE(FrameIsEnabled(next)) << "no postal code";
    Type(FrameGetChild(address, ACTCRADDRESS_CHILD_POSTAL), L"12345");
    Click(next);
    ASSERT_EQ(ACTCREATE_STATE_EMAIL, State(wizard, ACTCREATE_MSG_GET_STATE));

    const FrameId create = FrameGetChild(wizard, ACTCREATE_ROW_CREATE);
    const FrameId email = FrameGetChild(wizard, ACTCREATE_ROW_EMAIL);
    ASSERT_TRUE(create && email);
    EXPECT_FALSE(FrameIsEnabled(create));
    Type(FrameGetChild(email, ACTCREMAIL_CHILD_EMAIL), L"new@realm.example");
    Type(FrameGetChild(email, ACTCREMAIL_CHILD_EMAIL_VERIFY), L"new@realm.example");
    Type(FrameGetChild(email, ACTCREMAIL_CHILD_PASSWORD), L"sixchr");
    Type(FrameGetChild(email, ACTCREMAIL_CHILD_PASSWORD_VERIFY), L"sixchr");
    EXPECT_FALSE(FrameIsEnabled(create)) << "6 characters are too few";
    // Both password fields have to be replaced, as the create button needs all checks passed: with
    // the first one changed alone, the two would no longer match.
    Type(FrameGetChild(email, ACTCREMAIL_CHILD_PASSWORD), L"sevench");
    Type(FrameGetChild(email, ACTCREMAIL_CHILD_PASSWORD_VERIFY), L"sevench");
    EXPECT_TRUE(FrameIsEnabled(create));

    // Back to the address and forward again: what was typed stays.
    Click(FrameGetChild(wizard, ACTCREATE_ROW_PREV));
    ASSERT_EQ(ACTCREATE_STATE_ADDRESS, State(wizard, ACTCREATE_MSG_GET_STATE));
    EXPECT_FALSE(FrameIsShown(email));
    FrameSendMsg(address, ACTCRADDRESS_MSG_GET, &filled, nullptr);
    EXPECT_STREQ(L"Ann", filled.firstName);
    Type(FrameGetChild(address, ACTCRADDRESS_CHILD_CITY), L"Town");
    Click(next);
    ASSERT_EQ(ACTCREATE_STATE_EMAIL, State(wizard, ACTCREATE_MSG_GET_STATE));
    ActCrEmailRecord record = {};
    FrameSendMsg(email, ACTCREMAIL_MSG_GET, &record, nullptr);
    EXPECT_STREQ(L"new@realm.example", record.email);
    EXPECT_STREQ(L"sevench", record.password);

    // Back twice and cancel: the wizard closes.
    Click(FrameGetChild(wizard, ACTCREATE_ROW_PREV));
    Click(FrameGetChild(wizard, ACTCREATE_ROW_PREV));
    ASSERT_EQ(ACTCREATE_STATE_START, State(wizard, ACTCREATE_MSG_GET_STATE));
    // Cancelling on the start page reports 6 to the host, under the child code 1 the wizard was
    // created with.
    Click(FrameGetChild(wizard, ACTCREATE_ROW_CANCEL));
    EXPECT_TRUE(NotifiedWith(1, 6));
}

TEST_F(ActAccountTest, SideArtMaterialByFileAndVariant) {
    // One colour-adjusted material per file and variant, shared by the pages that use it.
    const HGrMaterial address = ActPanelArtMaterial(5), email = ActPanelArtMaterial(4);
    const HGrMaterial plain = ActPanelArtMaterial(0), explain = ActPanelArtMaterial(8), content = ActPanelArtMaterial(1);
    ASSERT_TRUE(address && email && plain && explain && content);
    // Handles are compared, not looks: a second request for the same variant must return the
    // material made before, and 8 | 2 = 10 counts as 8.
    EXPECT_EQ(address, ActPanelArtMaterial(5));
    EXPECT_EQ(email, ActPanelArtMaterial(4 | 0x100)) << "other bits choose nothing";
    EXPECT_EQ(explain, ActPanelArtMaterial(8 | 2));
    const HGrMaterial all[] = { address, email, plain, explain, content };
    for (unsigned i = 0; i < ARRSIZE(all); ++i)
        for (unsigned j = i + 1; j < ARRSIZE(all); ++j)
            EXPECT_NE(all[i], all[j]) << i << " " << j;
    // The pages draw through them.
    int32_t territory = 0;
    const FrameId wizard = FrameCreate(m_host, 0, 1, ActCreateProc, &territory, nullptr);
    Click(FrameGetChild(FrameGetChild(wizard, ACTCREATE_ROW_START), ACTCREATE_START_CHILD_CREATE));
    Click(FrameGetChild(wizard, ACTCREATE_ROW_NEXT));
    Turn();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(wizard, ACTCREATE_ROW_ADDRESS)));
    EXPECT_EQ(address, ActPanelArtMaterial(5));
    FrameDestroy(wizard);
}

TEST_F(ActAccountTest, EditingStatesByAccountType) {
    static const struct { uint32_t styles; unsigned type; int state; bool accountName, content; } s_types[] = {
        { 0, 1, 15, true, false },   { 0, 4, 19, false, false },  { 0, 13, 19, false, false },
        { 0, 8, 21, false, false },  { 0, 9, 18, false, false },  { 0, 10, 16, false, true },
        { 0, 12, 16, false, true },  { 0, 77, 15, true, false },  { ACTEDIT_STYLE_NO_CONTENT, 4, 23, false, true },
    };
    // An unknown type, 77, starts like type 1 at state 15. Type 4 normally starts at 19 without a
    // content list; with ACTEDIT_STYLE_NO_CONTENT it starts at 23 and does have one. The account
    // name and content rows are looked up as children, where 0 means that the page was not made.
    for (const auto & t : s_types) {
        SCOPED_TRACE(testing::Message() << "type " << t.type << " styles " << t.styles);
        EXPECT_EQ(t.state, ActEditStartState(t.styles, t.type));
        g_netCliAccount.accountType = t.type;
        OpenedUrls().clear();
        const FrameId wizard = FrameCreate(m_host, t.styles, 2, ActEditProc, nullptr, nullptr);
        ASSERT_TRUE(wizard);
        EXPECT_EQ(t.state, State(wizard, ACTEDIT_MSG_GET_STATE));
        EXPECT_EQ(t.accountName, FrameGetChild(wizard, ACTEDIT_ROW_ACCOUNT_NAME) != 0);
        EXPECT_EQ(t.content, FrameGetChild(wizard, ACTEDIT_ROW_CONTENT) != 0);
        if (!t.content) {
            const FrameId next = FrameGetChild(wizard, ACTEDIT_ROW_NEXT);
            EXPECT_FALSE(FrameIsEnabled(next)) << "no choice yet";
            // Next needs a choice first. Opening the web page leaves the wizard in its state with
            // Next still enabled, which is why the second Click passes its enabled check.
            Click(FrameGetChild(wizard, ACTEDIT_ROW_ADDRESS));
            EXPECT_TRUE(FrameIsEnabled(next));
            Click(next);
            Click(next);
            EXPECT_EQ(2u, OpenedUrls().size()) << "every press opens the account page";
            EXPECT_EQ(t.state, State(wizard, ACTEDIT_MSG_GET_STATE)) << "the wizard stays";
        }
        FrameDestroy(wizard);
    }
}

TEST_F(ActAccountTest, ContentListsByAccount) {
    // Content bit 28 used (bit 60): the used text; no products, no unlocks: the fallbacks.
    g_netCliAccount.accountType = 4;
    g_netCliAccount.accountTerritory = 0;
    // The used mark lies 32 bits above the content bit: 28 + 32 = 60. With both set the list shows
    // text 43668, with bit 28 alone 43667.
    g_netCliAccount.content = (1ull << 28) | (1ull << 60);
    FrameId wizard = FrameCreate(m_host, ACTEDIT_STYLE_NO_CONTENT, 2, ActEditProc, nullptr, nullptr);
    FrameId content = FrameGetChild(wizard, ACTEDIT_ROW_CONTENT);
    ASSERT_TRUE(content);
    std::vector<std::wstring> minor = ListTexts(FrameGetChild(content, ACTEDCONTENT_CHILD_MINOR));
    ASSERT_EQ(1u, minor.size());
    EXPECT_EQ(WithChapter(43668, 1), minor[0]);
    std::vector<std::wstring> major = ListTexts(FrameGetChild(content, ACTEDCONTENT_CHILD_MAJOR));
    ASSERT_EQ(1u, major.size());
    EXPECT_EQ(TextFromId(123), major[0]) << "nothing owned, none available";
    EXPECT_TRUE(FrameGetChild(content, ACTEDCONTENT_CHILD_STORE));
    FrameNotifyParent(FrameGetChild(content, ACTEDCONTENT_CHILD_STORE), CTL_TEXTML_NOTIFY_CLICKED, 1, 0);
    EXPECT_TRUE(NotifiedWith(2, 7)) << "the store link becomes the wizard's 7";
    FrameDestroy(wizard);

    // Content bit 28 unused: available, not owned.
    g_netCliAccount.content = 1ull << 28;
    wizard = FrameCreate(m_host, ACTEDIT_STYLE_NO_CONTENT, 2, ActEditProc, nullptr, nullptr);
    content = FrameGetChild(wizard, ACTEDIT_ROW_CONTENT);
    EXPECT_EQ((std::vector<std::wstring>{ WithChapter(43667, 1) }),
        ListTexts(FrameGetChild(content, ACTEDCONTENT_CHILD_MINOR)));
    // Content that is available but unused changes the fallback of the major list from 123 to 125,
    // although still nothing is owned.
    EXPECT_EQ((std::vector<std::wstring>{ TextFromId(125) }), ListTexts(FrameGetChild(content, ACTEDCONTENT_CHILD_MAJOR)));
    FrameDestroy(wizard);

    // Nothing at all; then a billing account.
    static const struct { unsigned type; TextId fallback; uint32_t link; } s_accounts[] = {
        { 4, 123, ACTEDCONTENT_CHILD_STORE }, { 10, 59770, ACTEDCONTENT_CHILD_BILLING },
        { 12, 59770, ACTEDCONTENT_CHILD_BILLING },
    };
    for (const auto & a : s_accounts) {
        SCOPED_TRACE(a.type);
        g_netCliAccount.content = 0;
        g_netCliAccount.access = 1ull << 0;     // chapter 1 owned
        g_netCliAccount.accountType = a.type;
        wizard = FrameCreate(m_host, 0, 2, ActEditProc, nullptr, nullptr);
        content = FrameGetChild(wizard, ACTEDIT_ROW_CONTENT);
        // Type 4 gets no content page from a plain wizard, so content is 0 here and the wizard is
        // made again with the style; types 10 and 12 open on their content at once.
        if (a.type == 4) {
            FrameDestroy(wizard);
            wizard = FrameCreate(m_host, ACTEDIT_STYLE_NO_CONTENT, 2, ActEditProc, nullptr, nullptr);
            content = FrameGetChild(wizard, ACTEDIT_ROW_CONTENT);
        }
        ASSERT_TRUE(content);
        // Bit 0 of access gives product 91 with the name of chapter 1. The minor list has nothing
        // of its own to show and falls back to 124.
        EXPECT_EQ((std::vector<std::wstring>{ WithChapter(91, 1) }),
            ListTexts(FrameGetChild(content, ACTEDCONTENT_CHILD_MAJOR)));
        EXPECT_EQ((std::vector<std::wstring>{ TextFromId(124) }),
            ListTexts(FrameGetChild(content, ACTEDCONTENT_CHILD_MINOR)));
        // Just one of the two links exists: billing for types 10 and 12, the store for type 4.
        EXPECT_TRUE(FrameGetChild(content, a.link));
        EXPECT_FALSE(FrameGetChild(content, a.link == ACTEDCONTENT_CHILD_STORE ? ACTEDCONTENT_CHILD_BILLING
            : ACTEDCONTENT_CHILD_STORE));
        g_netCliAccount.access = 0;
        FrameDestroy(wizard);
        wizard = FrameCreate(m_host, ACTEDIT_STYLE_NO_CONTENT, 2, ActEditProc, nullptr, nullptr);
        content = FrameGetChild(wizard, ACTEDIT_ROW_CONTENT);
        EXPECT_EQ((std::vector<std::wstring>{ TextFromId(a.fallback) }),
            ListTexts(FrameGetChild(content, ACTEDCONTENT_CHILD_MAJOR)));
        FrameDestroy(wizard);
    }
}

TEST_F(ActAccountTest, ChangeEmailRefusalsSendNothing) {
    StrCopy(g_netCliAccount.accountEmail, L"old@realm.example", ARRSIZE(g_netCliAccount.accountEmail));
    const FrameId dialog = FrameCreate(m_host, 0, 3, ActCtlChangeEmailProc, nullptr, nullptr);
    ASSERT_TRUE(dialog);
    const FrameId submit = FrameGetChild(dialog, ACTCHANGEEMAIL_CHILD_SUBMIT);
    EXPECT_FALSE(FrameIsEnabled(submit));
    // Submit asks only that the fields are filled; a malformed address passes here and is refused
    // after the click.
    Type(FrameGetChild(dialog, ACTCHANGEEMAIL_CHILD_EMAIL1), L"bad address");
    Type(FrameGetChild(dialog, ACTCHANGEEMAIL_CHILD_EMAIL2), L"bad address");
    EXPECT_FALSE(FrameIsEnabled(submit)) << "the password is empty";
    Type(FrameGetChild(dialog, ACTCHANGEEMAIL_CHILD_PASS), L"realm-secret");
    EXPECT_TRUE(FrameIsEnabled(submit));
    static const struct { const wchar_t * email, * again; TextId text; } s_refusals[] = {
        { L"bad address", L"bad address", 1276 },
        { L"old@realm.example", L"old@realm.example", 317 },
        { L"new@realm.example", L"neW@realm.example", 316 },
    };
    // Each row fails one check: a malformed address, the present address again, and a repetition
    // that differs in case. All three fields are typed anew because a refusal clears the password
    // and so disables submit.
    for (const auto & r : s_refusals) {
        SCOPED_TRACE(r.text);
        Type(FrameGetChild(dialog, ACTCHANGEEMAIL_CHILD_EMAIL1), r.email);
        Type(FrameGetChild(dialog, ACTCHANGEEMAIL_CHILD_EMAIL2), r.again);
        Type(FrameGetChild(dialog, ACTCHANGEEMAIL_CHILD_PASS), L"realm-secret");
        Click(submit);
        const FrameId box = FrameGetChild(dialog, ACTCHANGEEMAIL_CHILD_BOX);
        ASSERT_TRUE(box);
        EXPECT_FALSE(FrameGetChild(dialog, ACTCHANGEEMAIL_CHILD_WAIT)) << "nothing is sent";
        FrameNotifyParent(box, 6, 0, 0);
        EXPECT_FALSE(FrameGetChild(dialog, ACTCHANGEEMAIL_CHILD_BOX));
        // Starts at 1, so a query that goes unanswered fails the check for 0.
        uint32_t length = 1;
        FrameSendMsg(FrameGetChild(dialog, ACTCHANGEEMAIL_CHILD_PASS), CTL_EDIT_MSG_GET_LENGTH, nullptr, &length);
        EXPECT_EQ(0u, length) << "the password is cleared";
        EXPECT_FALSE(FrameIsEnabled(submit));
        EXPECT_TRUE(FrameIsEnabled(dialog));
    }
    Click(FrameGetChild(dialog, ACTCHANGEEMAIL_CHILD_CANCEL));
    EXPECT_TRUE(NotifiedWith(3, 7));
}

TEST_F(ActAccountTest, ValidationDialogComesBeforeTheTerms) {
    // Territory 2's terms (version 23) are not accepted: they follow the dialog.
    g_netCliAccount.accountTerritory = 2;
    const FrameId screen = FrameCreate(m_host, 0x80, 0, ActFrLoginProc, nullptr, L"ActFrLogin");
    // A dialog's child code is a base plus its enum value; a result of 0 means that the dialog is
    // not open.
    auto dialog = [screen] (EActDialog d) { return FrameGetChild(screen, ACTFRLOGIN_CHILD_DIALOG + d); };
    NetCliLoginResult result = {};
    wcscpy(result.email, L"one@realm.example");
    // 5 has to come last: it goes straight to the terms and breaks off with them open, while 2 and
    // 3 bring the login back for the next round.
    for (const uint32_t status : { 2u, 3u, 5u }) {
        SCOPED_TRACE(status);
        // done and result live on the stack, which works because the notice is handled before
        // FrameNotifyParent returns.
        ActLoginDone done = { &result, status };
        FrameNotifyParent(dialog(DLG_LOGIN), ACTDLGLOGIN_NOTIFY_DONE, (uintptr_t)&done, 0);
        const FrameId validation = dialog(DLG_VALIDATION_ERROR);
        if (status == 5) {
            EXPECT_FALSE(validation) << "other statuses go on";
            EXPECT_TRUE(dialog(DLG_EULA));
            break;
        }
        ASSERT_TRUE(validation);
        EXPECT_FALSE(FrameIsShown(dialog(DLG_LOGIN)));
        EXPECT_FALSE(dialog(DLG_EULA));
        EXPECT_EQ(std::wstring(TextEncode(334, TEXT_PARAM_STR_FIRST, L"one@realm.example", 0)),
            CodedText(FrameGetChild(validation, ACTVALIDATION_CHILD_TITLE)));
        // The two statuses leave by different ways: 2 goes on to the terms, which then get notice
        // 7, and 3 cancels the dialog. Both must end at the login with the other dialogs gone.
        if (status == 2) {
            FrameNotifyParent(FrameGetChild(validation, ACTVALIDATION_CHILD_GO_ON), CTL_TEXTML_NOTIFY_CLICKED, 1, 0);
            EXPECT_FALSE(dialog(DLG_VALIDATION_ERROR));
            ASSERT_TRUE(dialog(DLG_EULA)) << "going on reaches the terms";
            FrameNotifyParent(dialog(DLG_EULA), 7, 0, 0);
        }
        else
            Click(FrameGetChild(validation, ACTVALIDATION_CHILD_CANCEL));
        EXPECT_FALSE(dialog(DLG_VALIDATION_ERROR));
        EXPECT_FALSE(dialog(DLG_EULA));
        EXPECT_TRUE(FrameIsShown(dialog(DLG_LOGIN)));
    }
}

TEST_F(ActAccountTest, ConciseOfferMeasuredAndChosenOnce) {
    ConstSkill skill = ConstSkillEmptyRow(ACTCONCISE_SKILL);
    skill.title = 1;
    ConstSkillStandIn(skill);
    {
        const FrameId offer = FrameCreate(m_host, 0, 7, ActDlgConciseSkillTextOfferProc, nullptr, nullptr);
        ASSERT_TRUE(offer);
        Turn();
        // One text height is the unit of the dialog's spacing; six of them are added to the
        // children's heights below.
        const float t = FrameGetTextHeight(offer);
        // Its own answer, inside the dialog class's margins.
        FrameSizeF size = {}, sum = { 0, 0 };
        FrameMeasure(offer, &size, { 2000, 2000 });
        FrameRectF insets = {};
        FrameGetInsets(&insets, offer);
        size.w -= insets.x0 + insets.x1;
        size.h -= insets.y0 + insets.y1;
        float widest = 0;
        // The five children are measured with the widths the offer uses: codes 0 and 1 without a
        // wrap width, 2 to 4 wrapped at ACTCONCISE_MIN_WRAP. Heights add up, and the widest child
        // sets the width.
        for (uint32_t code = 0; code < 5; ++code) {
            FrameSizeF child = {};
            FrameMeasure(FrameGetChild(offer, code), &child, { code < 2 ? 0.0f : ACTCONCISE_MIN_WRAP, 0 });
            sum.h += child.h;
            widest = child.w > widest ? child.w : widest;
        }
        EXPECT_FLOAT_EQ(sum.h + 6 * t, size.h);
        EXPECT_FLOAT_EQ(widest, size.w);
        EXPECT_LE(size.w, ACTCONCISE_MIN_WRAP + 1) << "the texts wrap at 400 with narrow buttons";
        FrameDestroy(offer);
    }
    // A long question wraps at 400 beside narrow buttons, and at the button's width once
    // one button is wider than that.
    const std::wstring words = [] {
        std::wstring text;
        // Sixty times 16 characters make 960, far more than one line holds. The first 160 of them,
        // ten repeats, serve below as a label wider than the minimum wrap.
        for (unsigned i = 0; i < 60; ++i)
            text += L"concise or full ";
        return text;
    }();
    for (const bool wideButton : { false, true }) {
        SCOPED_TRACE(wideButton);
        const FrameId offer = FrameCreate(m_host, 0, 7, ActDlgConciseSkillTextOfferProc, nullptr, nullptr);
        ASSERT_TRUE(offer);
        const std::wstring question(TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, words.c_str(), 0));
        FrameSendMsg(FrameGetChild(offer, 2), CTL_TEXTML_MSG_SET_TEXT, (void *)question.c_str(), nullptr);
        if (wideButton) {
            const std::wstring label(TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, words.substr(0, 160).c_str(),
                0));
            FrameSendMsg(FrameGetChild(offer, ACTCONCISE_CHILD_FULL), CTLBTN_MSG_SET_TEXT, (void *)label.c_str(),
                nullptr);
        }
        // New texts are laid out once their glyphs are ready, a turn or more later on a
        // loaded machine: wait for the question's lines and, with the long label, its button.
        auto width = [offer] (uint32_t code, float wrapAt) {
            FrameSizeF measured = {};
            FrameMeasure(FrameGetChild(offer, code), &measured, { wrapAt, 0 });
            return measured.w;
        };
        // Without the wait a measurement could still give 0 or the width of the old label. The
        // margin of 20 is the same as in the check after it, so the button's case is settled
        // before sizes are compared.
        ASSERT_TRUE(Until([&] {
            return width(2, ACTCONCISE_MIN_WRAP) > 0
                && (!wideButton || width(ACTCONCISE_CHILD_FULL, 0) > ACTCONCISE_MIN_WRAP + 20);
        }));
        FrameSizeF button = {};
        FrameMeasure(FrameGetChild(offer, ACTCONCISE_CHILD_FULL), &button, { 0, 0 });
        ASSERT_EQ(wideButton, button.w > ACTCONCISE_MIN_WRAP + 20) << button.w;
        // A wide button raises the wrap width of the question to its own width; otherwise the
        // minimum holds.
        const float wrap = wideButton ? button.w : ACTCONCISE_MIN_WRAP;
        FrameSizeF size = {}, text = {};
        FrameMeasure(offer, &size, { 4000, 4000 });
        FrameRectF insets = {};
        FrameGetInsets(&insets, offer);
        FrameMeasure(FrameGetChild(offer, 2), &text, { wrap, 0 });
        EXPECT_LE(text.w, wrap + 1);
        // Wrapped lines end at a word, so the widest line may fall short of the wrap width. 60
        // allows for that gap, while a question wrapped much narrower would fail.
        EXPECT_GT(text.w, wrap - 60) << "the question fills its lines";
        EXPECT_FLOAT_EQ(text.w > button.w ? text.w : button.w, size.w - insets.x0 - insets.x1);
        FrameDestroy(offer);
    }
    // Each choice is tried with a host that leaves the offer alone and with one that destroys it
    // inside the notice; either way the offer must end up gone with one notice sent.
    for (const bool concise : { true, false }) {
        for (const bool parentDestroys : { false, true }) {
            SCOPED_TRACE(testing::Message() << concise << parentDestroys);
            s_accountNotices.clear();
            s_destroyOnNotify = parentDestroys;
            // Both flags start opposite to what the click has to leave: the offer flag at 1 and
            // the text flag at the other choice, so a flag that is not written fails.
            PrefSetFlag(PREF_FLAG_CONCISE_SKILL_OFFER, 1);
            PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, concise ? 0 : 1);
            const FrameId offer = FrameCreate(m_host, 0, 7, ActDlgConciseSkillTextOfferProc, nullptr, nullptr);
            ASSERT_TRUE(offer);
            Click(FrameGetChild(offer, concise ? ACTCONCISE_CHILD_CONCISE : ACTCONCISE_CHILD_FULL));
            EXPECT_EQ(concise ? 1u : 0u, PrefGetFlag(PREF_FLAG_CONCISE_SKILL_TEXT));
            EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_CONCISE_SKILL_OFFER));
            EXPECT_TRUE(NotifiedWith(7, concise ? 6 : 7));
            EXPECT_EQ(1u, s_accountNotices.size());
            EXPECT_FALSE(FrameIsValid(offer)) << "the offer removes itself once";
            // A turn reclaims the ids of destroyed frames and may give this one to a new
            // frame: after it the host is asked, not the old id.
            Turn();
            EXPECT_FALSE(FrameGetChild(m_host, 7)) << "and stays gone";
        }
    }
    s_destroyOnNotify = false;
}

} // namespace
