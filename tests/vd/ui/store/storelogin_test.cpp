// The store login pages: the link page's choice and fields, the personal data page's
// requirements (age by the forms' rule against dateutil, the phone's filter, the
// address and e-mail), the login name page's rules with a repetition that must match
// exactly, what the pages write into the records, and the forms' country order against
// the rule read independently (store_forms.py).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <windows.h>
#include "base/rtl/str.h"
#include "storetest.h"

using namespace storetest;

namespace {

// Exercises the login pages by typing and choosing in their fields, then reading back what they
// report. Results are seen three ways: the last completeness answer, the icon of a rule's notice,
// and the record a page fills on request. Most tests put a single page on a plain holder, while
// the link page is reached through the whole store by a checkout. The age and country tests
// compare with lines of a text file named by an environment variable. The personal data tests run
// on a pinned date, which is taken back after each test.
const uint32_t LOGIN_HOLDER = 961;

// Returns the lines of one kind with the kind and its space cut off, so "country US" gives "US"
// when asked for "country". An unset variable or an unreadable file gives an empty list, so
// callers must check the size before they compare.
std::vector<std::string> FormsLines (const char kind[]) {
    char path[MAX_PATH] = "";
    std::vector<std::string> lines;
    if (!GetEnvironmentVariableA("VD_STORE_FORMS", path, MAX_PATH))
        return lines;
    std::ifstream in(path);
    const std::string prefix = std::string(kind) + " ";
    for (std::string line; std::getline(in, line);)
        if (!line.compare(0, prefix.size(), prefix))
            lines.push_back(line.substr(prefix.size()));
    return lines;
}

// The tests read 1 as a rule that is met and 3 as one that is not. The result stays 0 if nothing
// writes the icon.
uint32_t NoticeIcon (FrameId page, uint32_t code) {
    uint32_t icon = 0;
    FrameSendMsg(FrameGetChild(page, code), STORE_ERROR_MSG_ICON, nullptr, &icon);
    return icon;
}

std::wstring FieldText (FrameId page, uint32_t code) {
    wchar_t text[64];
    StoreFieldText(page, code, text, 64);
    return text;
}

class StoreLoginTest : public StoreTest {
protected:
    void SetUp () override {
        StoreTest::SetUp();
        StoreSetNetCalls(&RecorderCalls());
    }
    void TearDown () override {
        // The date is shared by the whole store code, so one left set here would reach later
        // tests.
        StoreSetToday(nullptr);
        StoreTest::TearDown();
    }
    FrameId NewPage (FrameProc proc, uint32_t code) {
        const FrameId holder = Holder(LOGIN_HOLDER, { 0, 0 }, { 600, 900 });
        return FrameCreate(holder, 0x300, code, proc, nullptr, nullptr);
    }
    // The personal data page filled but for what a test leaves out.
    FrameId FilledNewLogin () {
        // A fixed day keeps the age checks independent of the clock.
        const StoreDate today = { 2026, 6, 15 };
        StoreSetToday(&today);
        const FrameId page = NewPage(StoreNewLoginProc, STORE_CHILD_CREATE_NEW);
        TypeInto(page, STORE_NEW_CHILD_FIRST_NAME, L"Ada");
        TypeInto(page, STORE_NEW_CHILD_LAST_NAME, L"Shopper");
        // Choose takes positions counted from zero: 4, 16 and 90 stand for May, the 17th and 1990,
        // the years starting at 1900.
        Choose(page, STORE_NEW_CHILD_MONTH, 4);
        Choose(page, STORE_NEW_CHILD_DAY, 16);
        Choose(page, STORE_NEW_CHILD_YEAR, 90);
        TypeInto(page, STORE_NEW_CHILD_ADDRESS, L"1 Realm Road");
        TypeInto(page, STORE_NEW_CHILD_CITY, L"Loopback");
        TypeInto(page, STORE_NEW_CHILD_POSTAL, L"12345");
        EXPECT_TRUE(ChooseValue(page, STORE_NEW_CHILD_COUNTRY, L"US"));
        TypeInto(page, STORE_NEW_CHILD_PHONE, L"555 123 4567");
        TypeInto(page, STORE_NEW_CHILD_EMAIL, L"ada@realm.example");
        return page;
    }
};

TEST_F(StoreLoginTest, AgesFollowTheFormsRule) {
    const std::vector<std::string> lines = FormsLines("age");
    // An empty list would let the loop below pass without comparing anything.
    ASSERT_GT(lines.size(), 300u) << "store_forms.py's file";
    for (const std::string & line : lines) {
        std::istringstream in(line);
        StoreDate birth, today;
        uint32_t age;
        in >> birth.year >> birth.month >> birth.day >> today.year >> today.month >> today.day >> age;
        // Each line holds seven numbers: the birth date, the date of the day, both as year, month
        // and day, and the expected age.
        EXPECT_EQ(age, StoreAgeOn(birth, today)) << line;
    }
}

// Thirteen on the birthday passes; a birthday tomorrow does not.
TEST_F(StoreLoginTest, ThePersonalDataPageWantsThirteenYearsOnTodaysDate) {
    const FrameId page = FilledNewLogin();
    EXPECT_EQ(1, LastDone());
    // The notices have consecutive codes; the second one belongs to the age.
    const uint32_t ageNotice = STORE_NEW_CHILD_NOTICES + 1;
    EXPECT_EQ(1u, NoticeIcon(page, ageNotice));
    const uint32_t year2013 = 2013 - 1900;
    // Positions 113, 5 and 14 give 15 June 2013, exactly thirteen years before the pinned date.
    // Position 15 is the 16th, which leaves the age at twelve.
    Choose(page, STORE_NEW_CHILD_YEAR, year2013);
    Choose(page, STORE_NEW_CHILD_MONTH, 5);
    Choose(page, STORE_NEW_CHILD_DAY, 14);
    EXPECT_EQ(1, LastDone()) << "13 today";
    Choose(page, STORE_NEW_CHILD_DAY, 15);
    EXPECT_EQ(0, LastDone()) << "13 tomorrow";
    EXPECT_EQ(3u, NoticeIcon(page, ageNotice));
    // The first notice stays met, so the age alone holds the page back.
    EXPECT_EQ(1u, NoticeIcon(page, STORE_NEW_CHILD_NOTICES));
    // Both ends count, so 1900 to 2013 makes 114 entries.
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(page, STORE_NEW_CHILD_YEAR)), 2013u - 1900u + 1)
        << "years up to this year less 13";
}

// The phone keeps digits and what writes a number; nine digits pass.
TEST_F(StoreLoginTest, ThePhoneIsFilteredAndWantsNineDigits) {
    const FrameId page = FilledNewLogin();
    // Digits are counted after filtering, not characters: " 555 1234" is nine characters long but
    // has seven digits and fails. The last case loses its "t" and colon but keeps the leading
    // space, the slash and the "x", and passes with twelve digits.
    const struct {
        const wchar_t * typed;
        const wchar_t * kept;
        int             complete;
    } cases[] = {
        { L"+44 (20) 7946-0958", L"+44 (20) 7946-0958", 1 },
        { L"12345678", L"12345678", 0 },
        { L"call 555 12ab34", L" 555 1234", 0 },
        { L"t: 020/7946 0958x1", L" 020/7946 0958x1", 1 },
    };
    for (const auto & c : cases) {
        TypeInto(page, STORE_NEW_CHILD_PHONE, c.typed);
        EXPECT_EQ(std::wstring(c.kept), FieldText(page, STORE_NEW_CHILD_PHONE));
        EXPECT_EQ(c.complete, LastDone()) << std::string(c.kept, c.kept + StrLen(c.kept));
    }
}

// The state list and its "Ot" name follow the country; the record holds what was typed.
TEST_F(StoreLoginTest, ThePersonalDataPageWritesItsRecord) {
    const FrameId page = FilledNewLogin();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, STORE_NEW_CHILD_STATE)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, STORE_NEW_CHILD_REGION)));
    // Choosing "Ot" opens the region field and makes it required, so a page that was complete
    // becomes incomplete until a name is typed.
    ASSERT_TRUE(ChooseValue(page, STORE_NEW_CHILD_STATE, L"Ot"));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, STORE_NEW_CHILD_REGION)));
    EXPECT_EQ(0, LastDone()) << "the state's name is wanted";
    TypeInto(page, STORE_NEW_CHILD_REGION, L"Province");
    EXPECT_EQ(1, LastDone());
    TypeInto(page, STORE_NEW_CHILD_EMAIL, L"no address");
    EXPECT_EQ(0, LastDone());
    TypeInto(page, STORE_NEW_CHILD_EMAIL, L"ada@realm.example");
    StoreNewLoginRecord record = {};
    FrameSendMsg(page, STORE_LOGIN_MSG_FILL, &record, nullptr);
    // The record holds calendar values, not list positions: 90 becomes 1990, 4 becomes 5 and 16
    // becomes 17.
    EXPECT_EQ(1990u, record.birthYear);
    EXPECT_EQ(5u, record.birthMonth);
    EXPECT_EQ(17u, record.birthDay);
    EXPECT_EQ(std::wstring(L"US"), record.countryCode);
    EXPECT_EQ(std::wstring(L"Ot"), record.stateCode);
    EXPECT_EQ(std::wstring(L"Province"), record.region);
    EXPECT_EQ(std::wstring(L"555 123 4567"), record.phone);
    EXPECT_EQ(std::wstring(L"ada@realm.example"), record.email);
    ASSERT_TRUE(ChooseValue(page, STORE_NEW_CHILD_COUNTRY, L"FR"));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, STORE_NEW_CHILD_STATE)));
    // Emptied first, so that the values checked below come from the second fill. With FR chosen
    // the hidden state list still gives its code, but the region's text is left out.
    record = {};
    FrameSendMsg(page, STORE_LOGIN_MSG_FILL, &record, nullptr);
    EXPECT_EQ(std::wstring(L"Ot"), record.stateCode);
    EXPECT_EQ(std::wstring(), record.region);
}

// The rules of the login name, the password and the question; a repetition that
// differs in letter case is refused.
TEST_F(StoreLoginTest, TheLoginNamePageChecksItsRules) {
    const FrameId page = NewPage(StoreLoginNameProc, STORE_CHILD_CREATE_LOGIN);
    // Question and answer are filled first, so that completeness in the cases depends on the name
    // and the password alone.
    TypeInto(page, STORE_NAME_CHILD_QUESTION, L"Pet?");
    TypeInto(page, STORE_NAME_CHILD_ANSWER, L"Cat");
    // A set bit means that the notice is off, so 3 is the only complete case. The five letters of
    // "adash" pass where the four of "adas" fail, and a leading digit fails both a name and a
    // password. A repetition that does not match counts against the password's notice.
    const struct {
        const wchar_t * name;
        const wchar_t * password;
        const wchar_t * repeat;
        uint32_t        noticesOff;     // bits 1 name, 2 password
    } cases[] = {
        { L"adashop", L"secret-1", L"secret-1", 3 },
        { L"adashop", L"secret-1", L"SECRET-1", 1 },
        { L"adash", L"secret1", L"secret1", 1 },           // seven characters
        { L"adas", L"secret-1", L"secret-1", 2 },
        { L"1adashop", L"secret-1", L"secret-1", 2 },
        { L"adashop", L"1secret-", L"1secret-", 1 },
        { L"adashop", L"secretpw", L"secretpw", 1 },       // letters only
    };
    for (const auto & c : cases) {
        TypeInto(page, STORE_NAME_CHILD_LOGIN, c.name);
        TypeInto(page, STORE_NAME_CHILD_PASSWORD, c.password);
        TypeInto(page, STORE_NAME_CHILD_REPEAT, c.repeat);
        const std::string label(c.password, c.password + StrLen(c.password));
        EXPECT_EQ(c.noticesOff & 1 ? 1u : 3u, NoticeIcon(page, STORE_NAME_CHILD_NOTICES)) << label;
        EXPECT_EQ(c.noticesOff & 2 ? 1u : 3u, NoticeIcon(page, STORE_NAME_CHILD_NOTICES + 1)) << label;
        EXPECT_EQ(c.noticesOff == 3 ? 1 : 0, LastDone()) << label;
    }
    // Two characters are too few for the question, whereas "Pet?" was accepted.
    TypeInto(page, STORE_NAME_CHILD_QUESTION, L"Pe");
    EXPECT_EQ(3u, NoticeIcon(page, STORE_NAME_CHILD_NOTICES + 2));
    StoreNewLoginRecord record = {};
    // The page fills the record even while its rules are unmet: the refused password of the last
    // case and the short question both arrive as typed.
    FrameSendMsg(page, STORE_LOGIN_MSG_FILL, &record, nullptr);
    EXPECT_EQ(std::wstring(L"adashop"), record.loginName);
    EXPECT_EQ(std::wstring(L"secretpw"), record.password);
    EXPECT_EQ(std::wstring(L"Pe"), record.question);
}

// The new-login choice greys the fields and leads to the personal data page; the
// existing-login choice opens them and answers whether both are filled.
TEST_F(StoreLoginTest, TheLinkPagesChoiceGreysItsFields) {
    OpenToStart(false);
    Browse(0);
    // The checkout that leads to the link page is made with a line in the cart.
    Cart()->Add(7);
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    ASSERT_EQ(STORE_STATE_LINK_NEW, State());
    const FrameId link = Page(STORE_CHILD_LINK);
    const FrameId name = FrameGetChild(link, STORE_LINK_CHILD_NAME);
    const FrameId password = FrameGetChild(link, STORE_LINK_CHILD_PASSWORD);
    Check(link, STORE_LINK_CHILD_NEW, true);
    EXPECT_FALSE(FrameIsEnabled(name));
    EXPECT_FALSE(FrameIsEnabled(password));
    EXPECT_EQ(STORE_STATE_CREATE_NEW, Status().next);

    // The test sets each choice by itself, so the old one is cleared before the other is checked.
    Check(link, STORE_LINK_CHILD_NEW, false);
    Check(link, STORE_LINK_CHILD_EXISTING, true);
    EXPECT_EQ(STORE_STATE_LINK_EXISTING, State());
    EXPECT_TRUE(FrameIsEnabled(name));
    EXPECT_EQ(-1, Status().next) << "nothing typed yet";
    TypeInto(link, STORE_LINK_CHILD_NAME, L"realmshopper");
    TypeInto(link, STORE_LINK_CHILD_PASSWORD, L"shop-secret");
    // STORE_STATES is one past the last state, so no further page follows. Next sends the name and
    // the password as a request instead.
    EXPECT_EQ(STORE_STATES, Status().next);
    NotifyPage(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_DONE);
    ASSERT_EQ("text", Requests().back().name);
    EXPECT_EQ(L"realmshopper", Requests().back().texts[0]);
    EXPECT_EQ(L"shop-secret", Requests().back().texts[1]);
    // Clearing empties the password only; the name stays for another try.
    FrameSendMsg(link, STORE_LINK_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(std::wstring(), FieldText(link, STORE_LINK_CHILD_PASSWORD));
    EXPECT_EQ(std::wstring(L"realmshopper"), FieldText(link, STORE_LINK_CHILD_NAME));
}

// The forms' country list in the order of the rule as store_forms.py reads it.
TEST_F(StoreLoginTest, TheCountryListFollowsTheFormsOrder) {
    const std::vector<std::string> expected = FormsLines("country");
    // The size is checked first, so a file that was not found shows up as such and not as a wrong
    // order.
    ASSERT_EQ(197u, expected.size()) << "store_forms.py's file";
    const FrameId holder = Holder(LOGIN_HOLDER, { 0, 0 }, { 600, 900 });
    const FrameId form = FrameCreate(holder, 0x300, 0, StoreBillingFormProc, nullptr, nullptr);
    const FrameId list = FrameGetChild(form, STORE_BILLING_CHILD_COUNTRY);
    std::vector<std::string> codes;
    // Until may call this repeatedly, so each call starts from an empty list; otherwise codes of
    // an earlier try would pile up and never match.
    const auto read = [&] {
        codes.clear();
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            // Two letters and the terminator; only the letters go into the string.
            wchar_t code[3];
            StoreCodeText(CtlDropListGetValue(list, i), code);
            codes.push_back(std::string(code, code + 2));
        }
        return codes == expected;
    };
    EXPECT_TRUE(Until(read));
    // Repeats the comparison on the last codes read, so that a failure prints both lists.
    EXPECT_EQ(expected, codes);
}

} // namespace
