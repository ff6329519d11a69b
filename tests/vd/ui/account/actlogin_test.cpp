// The login screen and its dialogs on a started interface: the steps after a login (terms,
// matrix card) by account territory, accepted version and challenge, with the server's
// bad values; the login dialog's results, fields and suffixes; the matrix card's grid,
// keypad and answer; the terms text in its encodings; the game-account choice and the
// security code.
#include "vd/ui/uitest.h"
#include "vd/param/param.h"
#include <cstring>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charcli.h"
#include "vd/chat/chat.h"
#include "vd/const/consteula.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/account/actlogin.h"

using namespace uitest;

namespace {

// A notification copied out of its message, so a test can examine it after the send has returned.
// value1 is kept as the raw number; where it carries an address, it can be read only while the
// sender still holds what it points at.
struct LoginNotice {
    uint32_t  childCode;
    uint32_t  notifyId;
    uintptr_t value1;
};
// Filled by LoginHostProc and shared by the whole suite. SetUp empties it, and tests that run
// several cases empty it again before each one, because HasNotified searches everything collected
// since the last clear.
std::vector<LoginNotice> s_loginNotices;

// Parent of the frames under test. It records child notifications and answers them itself, without
// passing them on; other messages get the default handling.
uint32_t LoginHostProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        s_loginNotices.push_back({ notify.childCode, notify.notifyId, notify.value1 });
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

const uint32_t LOGIN_HOST_CODE = 60;
// A territory with no terms. Zero cannot play that part, since territory 0 has terms of its own.
const uint32_t TERRITORY_NONE = 0xFFFFFFFF;

// Looks at the id alone, whichever child sent it and however many notifications came after it.
bool HasNotified (uint32_t notifyId) {
    for (const auto & n : s_loginNotices)
        if (n.notifyId == notifyId)
            return true;
    return false;
}


// The data pointer carries the buffer size in characters, not an address. 512 leaves room for the
// longest text the tests type (500), so a field that failed to cut it would show up as a wrong
// length.
std::wstring EditText (FrameId edit) {
    wchar_t text[512] = {};
    FrameSendMsg(edit, CTL_EDIT_MSG_GET_TEXT, (void *)(uintptr_t)ARRSIZE(text), text);
    return text;
}

// The message gets a pointer into the caller's string, which lasts for the length of the send.
void SetEdit (FrameId edit, const std::wstring & text) {
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)text.c_str(), nullptr);
}

// Puts a login screen under a recording host. The screen is made on first use, so a test can set
// territory, preferences or parameters beforehand; a test that destroys the screen must also zero
// m_screen, or Screen() would hand back the dead id.
class ActLoginTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        s_loginNotices.clear();
        memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
        // Needed after the memset, which leaves 0: a valid territory whose terms would open after
        // a login.
        g_netCliAccount.accountTerritory = TERRITORY_NONE;
        m_host = FrameCreate(Root(), 0, LOGIN_HOST_CODE, LoginHostProc, nullptr, nullptr);
        FrameSetRect(m_host, { 0, 0 }, { 1024, 768 });
    }
    void TearDown () override {
        // The host goes before the base class shuts the interface down, and the screen needs no
        // destroy of its own because it was created beneath it. The check covers a host that is
        // already gone.
        if (m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        CharCliStandInReset();
        UiTest::TearDown();
    }

    // A network result as the login-server client posts it, heard by every subscriber.
    void Post (FrameId, uint32_t code, const void * payload, uint32_t bytes) {
        // The event goes to the context and the frame argument is ignored, so the frame named in a
        // call only tells the reader who is meant to hear it. RaisePosted delivers before Post
        // returns, so callers can check the effect on their next line and pass local payloads.
        ASSERT_TRUE(EventPost(m_context, 0, code, payload, bytes));
        RaisePosted();
    }
    FrameId Screen () {
        if (!m_screen)
            m_screen = FrameCreate(m_host, 0x80, 0, ActFrLoginProc, nullptr, L"ActFrLogin");
        return m_screen;
    }
    // Opens the screen if there is none yet, so a bare check such as EXPECT_FALSE(Dialog(...)) can
    // create one. The result is 0 while that dialog is not open.
    FrameId Dialog (EActDialog dialog) {
        return FrameGetChild(Screen(), ACTFRLOGIN_CHILD_DIALOG + dialog);
    }
    // The fields lie several levels down: login dialog, its login container, the page control at
    // child 0, that control's page 0, then the field. The page has to be asked for by message
    // because it is not reached by a child code here.
    FrameId LoginField (uint32_t code) {
        const FrameId container = FrameGetChild(Dialog(DLG_LOGIN), ACTDLGLOGIN_CHILD_LOGIN);
        const FrameId pages = FrameGetChild(container, 0);
        FrameId page = 0;
        FrameSendMsg(pages, CTL_PAGE_MSG_GET_PAGE, (void *)0, &page);
        return FrameGetChild(page, code);
    }
    // The login dialog reports a login with this result.
    void LoginDone (const NetCliLoginResult & result, uint32_t emailStatus = 0) {
        // Both the record and the result it points to live on the caller's stack. That works
        // because the notification is handled before FrameNotifyParent returns and the screen
        // keeps its own copy of the result.
        ActLoginDone done = { &result, emailStatus };
        FrameNotifyParent(Dialog(DLG_LOGIN), ACTDLGLOGIN_NOTIFY_DONE, (uintptr_t)&done, 0);
    }
    // Builds a successful result: everything not set here, the error included, is zero. The three
    // cells matter when matrix is nonzero, which asks for the matrix card step.
    static NetCliLoginResult Result (uint32_t acceptedTerms, uint32_t matrix = 0, uint32_t a = 0, uint32_t b = 0,
        uint32_t c = 0) {
        NetCliLoginResult result;
        memset(&result, 0, sizeof(result));
        result.value = acceptedTerms;
        result.extraFlag = matrix;
        const uint32_t cells[3] = { a, b, c };
        // Fills the first 12 bytes of extra, three 32-bit cell numbers in the order in which the
        // card marks them.
        memcpy(result.extra, cells, sizeof(cells));
        return result;
    }

    FrameId m_host = 0;
    FrameId m_screen = 0;
};

//===========================================================================
// Pure rules
//===========================================================================
TEST(ActLoginRules, SuffixesReadinessAndCells) {
    // Logins 1 and 2 have a suffix with language 0 and server -1. Login 3 depends on the other two
    // values: language 6 gives @mvtaiwan with server -1, while language 0 leaves it to the server,
    // where 3 gives @mvtaiwan and 2 gives none.
    static const struct { unsigned login; int32_t language, server; const wchar_t * suffix; } s_suffixes[] = {
        { 1, 0, -1, L"@dudov-ez" }, { 2, 0, -1, L"@ruriv-uru" }, { 3, 1, -1, L"@marovane" },
        { 3, 6, -1, L"@mvtaiwan" }, { 3, 8, -1, L"@mvjapan" }, { 3, 0, 3, L"@mvtaiwan" }, { 3, 0, 2, nullptr },
        { 0, 0, 4, L"@mvjapan" }, { 3, -1, -1, nullptr },
    };
    for (const auto & c : s_suffixes) {
        const wchar_t * got = ActLoginGetSuffix(ActLoginSuffixTerritory(c.login, c.language, c.server));
        // A missing suffix is compared as "-", since a std::wstring cannot be built from a null
        // pointer.
        EXPECT_EQ(std::wstring(c.suffix ? c.suffix : L"-"), std::wstring(got ? got : L"-"))
            << c.login << " " << c.language << " " << c.server;
    }
    // An account with a backslash is ready without a password; an ordinary one needs both parts,
    // and a password alone is not enough.
    EXPECT_TRUE(ActLoginIsReady(L"a@b.c", L"secret"));
    EXPECT_TRUE(ActLoginIsReady(L"domain\\user", L""));
    EXPECT_FALSE(ActLoginIsReady(L"a@b.c", L""));
    EXPECT_FALSE(ActLoginIsReady(L"", L"secret"));

    // The card has 9 cells to a row, but the grid numbers its items by tens to leave room for the
    // headings: item = (n / 9 + 1) * 10 + n % 9 + 1. Challenge 40 is row 4, column 4 counted from
    // 0, which gives 50 + 5 = 55.
    static const struct { unsigned challenge, item; } s_cells[] = { { 0, 11 }, { 8, 19 }, { 9, 21 }, { 40, 55 },
        { 80, 99 } };
    for (const auto & c : s_cells)
        EXPECT_EQ(c.item, ActMatrixCellItem(c.challenge)) << c.challenge;
    // Cells run from 0 to 80, and one outside that range spoils the whole challenge. 0xFFFFFFFF
    // would pass as -1 in a signed comparison, so it gets a case of its own.
    const uint32_t good[3] = { 0, 40, 80 }, bad[3] = { 0, 81, 3 }, huge[3] = { 0xFFFFFFFF, 1, 2 };
    EXPECT_TRUE(ActMatrixIsValid(good));
    EXPECT_FALSE(ActMatrixIsValid(bad));
    EXPECT_FALSE(ActMatrixIsValid(huge));

    // Every shuffle is an order of the ten digits.
    for (int round = 0; round < 50; ++round) {
        unsigned order[10];
        ActMatrixShuffle(order);
        // One bit per digit. Ten entries below 10 can fill all ten bits (0x3FF) only if none
        // repeats; the assertion on the range also keeps the shift within the mask.
        unsigned seen = 0;
        for (unsigned e : order) {
            ASSERT_LT(e, 10u);
            seen |= 1u << e;
        }
        EXPECT_EQ(0x3FFu, seen);
    }

    // Language 11 and above read the terms of language 0.
    for (unsigned language : { 11u, 12u, 0xFFFFFFFFu })
        EXPECT_EQ(ConstEulaGetRow(0).files[0], ActEulaGetFile(0, language)) << language;

    // Room for 19 characters and the terminator, which is why the long name in the table ends at
    // "th".
    wchar_t name[20];
    // The name ends before the space that leads to a bracketed tag, and whatever follows the tag
    // goes too: "\tAb (x) Cd" becomes "\tAb". Leading blanks stay.
    static const struct { const wchar_t * in, * out; } s_names[] = {
        { L"Aria Vell (Guild)", L"Aria Vell" }, { L"Bram [GM]", L"Bram" }, { L"Plain", L"Plain" }, { L"", L"" },
        { L"  Cato Ren [Guard]", L"  Cato Ren" }, { L"\tAb (x) Cd", L"\tAb" },
        { L"A very long name that goes on", L"A very long name th" },
    };
    for (const auto & c : s_names) {
        ChatCopyName(name, c.in, ARRSIZE(name));
        EXPECT_EQ(std::wstring(c.out), name) << c.in;
    }
}

//===========================================================================
// The screen's steps after a login
//===========================================================================
TEST_F(ActLoginTest, TermsAndMatrixFollowTheLoginByTerritoryAndVersion) {
    // The first thing the screen does with a successful login: finish it, open one of the two
    // steps, or show the error for a card it cannot use.
    enum EOutcome { DONE, TERMS, MATRIX, MATRIX_ERROR };
    static const struct {
        uint32_t territory, accepted, matrix, a, b, c;
        EOutcome outcome;
    } s_cases[] = {
        { 0, 16, 0, 0, 0, 0, TERMS },          // version 17 not accepted
        { 0, 17, 0, 0, 0, 0, DONE },           // accepted: straight on
        { 0, 17 + 256, 0, 0, 0, 0, DONE },     // only the low byte counts
        { 2, 0, 0, 0, 0, 0, TERMS },
        { 4, 3, 0, 0, 0, 0, DONE },            // territories 4 to 6 have no terms
        { 6, 0, 0, 0, 0, 0, DONE },
        { TERRITORY_NONE, 0, 0, 0, 0, 0, DONE },
        { 7, 0, 0, 0, 0, 0, DONE },            // the server's territory off the table: logged, no terms
        { 200, 0, 1, 0, 40, 80, MATRIX },
        { 0, 17, 1, 0, 40, 80, MATRIX },
        { 0, 17, 1, 0, 81, 80, MATRIX_ERROR }, // a cell off the card ends the login
        { 0, 17, 1, 0xFFFFFFFF, 0, 0, MATRIX_ERROR },
    };
    for (const auto & c : s_cases) {
        SCOPED_TRACE(testing::Message() << "territory " << c.territory << " accepted " << c.accepted << " cells "
                     << c.a << " " << c.b << " " << c.c);
        s_loginNotices.clear();
        // Set before LoginDone, whose call to Dialog creates the screen for this case.
        g_netCliAccount.accountTerritory = c.territory;
        LoginDone(Result(c.accepted, c.matrix, c.a, c.b, c.c));
        // Each check compares two truths, so it also fails when a dialog opens in a row that does
        // not expect it.
        EXPECT_EQ(c.outcome == TERMS, Dialog(DLG_EULA) != 0);
        EXPECT_EQ(c.outcome == MATRIX, Dialog(DLG_MATRIX_CARD) != 0);
        EXPECT_EQ(c.outcome == MATRIX_ERROR, FrameGetChild(Screen(), ACTFRLOGIN_CHILD_MATRIX_ERROR) != 0);
        EXPECT_EQ(c.outcome == DONE, HasNotified(ACTFRLOGIN_NOTIFY_DONE));
        // Hidden in the MATRIX_ERROR rows as well: the login dialog does not come back until the
        // error box has been answered.
        EXPECT_EQ(c.outcome == DONE, FrameIsShown(Dialog(DLG_LOGIN))) << "the login dialog hides for a step";
        if (c.outcome == DONE) {
            // The value is the address of a pointer to the screen's copy.
            const NetCliLoginResult * copy = *(const NetCliLoginResult * const *)s_loginNotices.back().value1;
            // The accepted value arrives whole although only its low byte decides about the terms:
            // the row with 17 + 256 finishes the login and reads back 273. It is read before the
            // destroy below because the copy belongs to the screen.
            EXPECT_EQ(c.accepted, copy->value);
        }
        // Every row starts from a new screen, so a step left open by one cannot satisfy the next.
        FrameDestroy(Screen());
        m_screen = 0;
    }
}

TEST_F(ActLoginTest, TermsAcceptGoesOnToTheMatrixAndDeclineLogsOut) {
    g_netCliAccount.accountTerritory = 0;
    // Accepted version 3 is not the 17 that territory 0 asks for, and the result wants a matrix
    // card too. The terms come first and the card has to wait for them.
    LoginDone(Result(3, 1, 1, 2, 3));
    ASSERT_TRUE(Dialog(DLG_EULA));
    // The screen shown again (the pre-game frame shows it once the login has run): the
    // step stays in front, the login dialog hidden.
    FrameShow(Screen(), false);
    FrameShow(Screen(), true);
    EXPECT_FALSE(FrameIsShown(Dialog(DLG_LOGIN)));
    // Sends by hand what the terms dialog raises when its accept button is clicked: notification 6
    // with the accepted version as its value.
    FrameNotifyParent(Dialog(DLG_EULA), 6, 17, 0);
    EXPECT_FALSE(Dialog(DLG_EULA));
    EXPECT_TRUE(Dialog(DLG_MATRIX_CARD)) << "accepting goes on to the matrix card";

    FrameDestroy(Screen());
    m_screen = 0;
    // Set again so that the second login does not depend on what the first one left in the
    // account.
    g_netCliAccount.accountTerritory = 0;
    LoginDone(Result(3));
    ASSERT_TRUE(Dialog(DLG_EULA));
    // Notification 7 is the decline. This result has no matrix challenge, so accepting would have
    // completed the login, and a missing completion can be put down to the refusal.
    FrameNotifyParent(Dialog(DLG_EULA), 7, 0, 0);
    EXPECT_FALSE(Dialog(DLG_EULA));
    EXPECT_TRUE(FrameIsShown(Dialog(DLG_LOGIN))) << "declining logs out and shows the login again";
    // The notices were not cleared between the halves, so this covers the first one too: accepting
    // the terms must not complete a login that still waits for its matrix card.
    EXPECT_FALSE(HasNotified(ACTFRLOGIN_NOTIFY_DONE));
}

TEST_F(ActLoginTest, MatrixAnswersAndServerResultsOutOfPlace) {
    // The server's answer is one 32-bit word: 0 accepts the matrix code, and a nonzero word such
    // as 17 refuses it.
    const uint32_t error = 0, refused = 17;
    // A 191 without a matrix card, a short one and a territory of the wrong size: dropped.
    Post(Screen(), NET_RESULT_CODE_SUBMITTED, &error, sizeof(error));
    EXPECT_FALSE(HasNotified(ACTFRLOGIN_NOTIFY_DONE));
    Post(Screen(), NET_RESULT_HELLO, &error, 2);

    // Territory 5 has no terms, so the login goes straight to the card even with accepted version
    // 0.
    g_netCliAccount.accountTerritory = 5;
    LoginDone(Result(0, 1, 0, 40, 80));
    ASSERT_TRUE(Dialog(DLG_MATRIX_CARD));
    // Three bytes of a four-byte word. Had it been read as an answer, the card would have closed
    // or an error box would have opened.
    Post(Screen(), NET_RESULT_CODE_SUBMITTED, &error, 3);
    EXPECT_TRUE(Dialog(DLG_MATRIX_CARD));
    Post(Screen(), NET_RESULT_CODE_SUBMITTED, &refused, sizeof(refused));
    // The id is kept to prove further down that later answers leave this very box standing,
    // neither closing it nor opening another in its place.
    const FrameId box = FrameGetChild(Screen(), ACTFRLOGIN_CHILD_MATRIX_ERROR);
    EXPECT_TRUE(box) << "a refused answer shows its error";
    // Answers after the refused one, while its box shows: dropped, the login still ends.
    Post(Screen(), NET_RESULT_CODE_SUBMITTED, &refused, sizeof(refused));
    Post(Screen(), NET_RESULT_CODE_SUBMITTED, &error, sizeof(error));
    EXPECT_FALSE(HasNotified(ACTFRLOGIN_NOTIFY_DONE));
    EXPECT_TRUE(Dialog(DLG_MATRIX_CARD));
    EXPECT_EQ(box, FrameGetChild(Screen(), ACTFRLOGIN_CHILD_MATRIX_ERROR));
    // Confirming the box is what ends the refused login: the card closes and the login dialog
    // returns.
    FrameNotifyParent(FrameGetChild(Screen(), ACTFRLOGIN_CHILD_MATRIX_ERROR), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_FALSE(Dialog(DLG_MATRIX_CARD));
    EXPECT_TRUE(FrameIsShown(Dialog(DLG_LOGIN)));

    g_netCliAccount.accountTerritory = 5;
    LoginDone(Result(0, 1, 0, 40, 80));
    // The same word that was dropped while the error box showed now completes the login, because
    // the card is waiting for it.
    Post(Screen(), NET_RESULT_CODE_SUBMITTED, &error, sizeof(error));
    EXPECT_FALSE(Dialog(DLG_MATRIX_CARD));
    EXPECT_TRUE(HasNotified(ACTFRLOGIN_NOTIFY_DONE));
    EXPECT_FALSE(FrameIsEnabled(Screen())) << "the screen waits disabled for its parent";
}

// The hello result carries the server's territory as one word. Value 1 brings up the notice with
// its reason and text, and another value takes the notice down again. The frame id is compared
// after a repeat to show that the notice was not built a second time.
TEST_F(ActLoginTest, RatingNoticeFollowsTheServerTerritory) {
    Screen();
    const uint32_t korea = 1, other = 3;
    EXPECT_FALSE(FrameGetChild(Screen(), ACTFRLOGIN_CHILD_RATING));
    Post(Screen(), NET_RESULT_HELLO, &korea, sizeof(korea));
    const FrameId notice = FrameGetChild(Screen(), ACTFRLOGIN_CHILD_RATING);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(FrameGetChild(Screen(), ACTFRLOGIN_CHILD_RATING_REASON));
    EXPECT_TRUE(FrameGetChild(Screen(), ACTFRLOGIN_CHILD_RATING_TEXT));
    Post(Screen(), NET_RESULT_HELLO, &korea, sizeof(korea));
    EXPECT_EQ(notice, FrameGetChild(Screen(), ACTFRLOGIN_CHILD_RATING)) << "a repeated territory leaves it";
    Post(Screen(), NET_RESULT_HELLO, &other, sizeof(other));
    EXPECT_FALSE(FrameGetChild(Screen(), ACTFRLOGIN_CHILD_RATING));
    EXPECT_FALSE(FrameGetChild(Screen(), ACTFRLOGIN_CHILD_RATING_TEXT));
}

TEST_F(ActLoginTest, LibraryStepsOpenOnceAndLeaveTheLoginUsable) {
    // A second security request (the library's) while one is asked: dropped.
    FrameNotifyParent(Dialog(DLG_LOGIN), ACTDLGLOGIN_NOTIFY_SECURITY, 4, 0);
    FrameNotifyParent(Dialog(DLG_LOGIN), ACTDLGLOGIN_NOTIFY_SECURITY, 4, 0);
    ASSERT_TRUE(Dialog(DLG_SECURITY_CODE));
    EXPECT_FALSE(FrameIsShown(Dialog(DLG_LOGIN)));
    // The screen's form has no place for it: it measures 400 x 200 and sits in the middle.
    Turn();
    // The dialog's middle is worked out in the screen's coordinates and mapped to the root, so the
    // comparison holds wherever the screen lies. The layout turn before this is needed for the
    // rectangles to be current, and one unit of tolerance allows for rounding.
    FrameSizeF root, size;
    FrameGetRootSize(&root);
    FramePointF position, middle;
    FrameGetRects(Dialog(DLG_SECURITY_CODE), &position, &size, nullptr, nullptr);
    FrameMapPointBetween(&middle, Screen(), { position.x + size.w / 2, position.y + size.h / 2 }, 0);
    EXPECT_LE(400.0f, size.w);
    EXPECT_LE(200.0f, size.h);
    EXPECT_NEAR(root.w / 2, middle.x, 1.0f);
    EXPECT_NEAR(root.h / 2, middle.y, 1.0f);
    const FrameId code = FrameGetChild(Dialog(DLG_SECURITY_CODE), ACTSECURITY_CHILD_CODE);
    // Twelve characters go in and the first eight stay.
    SetEdit(code, L"123456789012");
    EXPECT_EQ(L"12345678", EditText(code)) << "the code holds 8 characters";
    // Starts at 0, so a 1 can only have come from the button.
    uint32_t checked = 0;
    FrameSendMsg(FrameGetChild(Dialog(DLG_SECURITY_CODE), ACTSECURITY_CHILD_REMEMBER), CTLBTN_MSG_IS_CHECKED, nullptr,
        &checked);
    EXPECT_EQ(1u, checked) << "remember this computer starts checked";

    // The login runs; the player cancels the code: the login dialog is usable again.
    FrameSendMsg(Dialog(DLG_LOGIN), ACTDLGLOGIN_MSG_RESUME, nullptr, nullptr);
    // Resuming puts the login dialog into its waiting state, disabled while the login runs.
    // Without that, the checks after the cancel would pass on a dialog that had been usable all
    // along.
    EXPECT_FALSE(FrameIsEnabled(Dialog(DLG_LOGIN)));
    FrameSendMsg(FrameGetChild(Dialog(DLG_SECURITY_CODE), ACTSECURITY_CHILD_CANCEL), CTLBTN_MSG_CLICK, nullptr,
        nullptr);
    EXPECT_FALSE(Dialog(DLG_SECURITY_CODE));
    EXPECT_TRUE(FrameIsShown(Dialog(DLG_LOGIN)));
    EXPECT_TRUE(FrameIsEnabled(Dialog(DLG_LOGIN))) << "a cancelled library step leaves no login waiting";
    // The waiting display has to go together with the disabled state, or the player would face a
    // usable dialog that still looks busy.
    EXPECT_FALSE(FrameGetChild(Dialog(DLG_LOGIN), ACTDLGLOGIN_CHILD_WAIT));

    // The choice of a game account, asked twice: one dialog; with no account listed only
    // cancel works, and cancelling leaves the login usable.
    FrameSendMsg(Dialog(DLG_LOGIN), ACTDLGLOGIN_MSG_RESUME, nullptr, nullptr);
    FrameNotifyParent(Dialog(DLG_LOGIN), ACTDLGLOGIN_NOTIFY_CHOOSE, 0, 0);
    FrameNotifyParent(Dialog(DLG_LOGIN), ACTDLGLOGIN_NOTIFY_CHOOSE, 0, 0);
    ASSERT_TRUE(Dialog(DLG_CHOOSE_ACCOUNT));
    // With no account listed there is nothing to choose, so the button is off and cancel is the
    // way out.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Dialog(DLG_CHOOSE_ACCOUNT), ACTCHOOSE_CHILD_CHOOSE)));
    FrameSendMsg(FrameGetChild(Dialog(DLG_CHOOSE_ACCOUNT), ACTCHOOSE_CHILD_CANCEL), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_FALSE(Dialog(DLG_CHOOSE_ACCOUNT));
    EXPECT_TRUE(FrameIsEnabled(Dialog(DLG_LOGIN)));
}

//===========================================================================
// The login dialog
//===========================================================================
TEST_F(ActLoginTest, LoginResultsBecomeNotificationsOrErrorBoxes) {
    Screen();
    const FrameId dialog = Dialog(DLG_LOGIN);
    // For each error: the child frame that must appear (0 where none is looked for), whether the
    // screen completes the login, and whether the login dialog is usable straight after the
    // result, before any box is answered.
    static const struct { uint32_t error; uint32_t box; bool done, enabled; } s_cases[] = {
        { 0, 0, true, false },
        { 1, 0, false, true },                                  // no message
        { 3039, ACTDLGLOGIN_CHILD_ERROR, false, true },         // shown as 247, usable at once
        { 8, ACTDLGLOGIN_CHILD_BOX, false, false },             // logs out, waits for the box
        { 248, ACTDLGLOGIN_CHILD_BOX, false, false },
        { 245, 0, false, false },                               // several game accounts: a choice
    };
    for (const auto & c : s_cases) {
        SCOPED_TRACE(testing::Message() << "error " << c.error);
        s_loginNotices.clear();
        // Starts a waiting login for each row, since the dialog ignores results that nobody waits
        // for.
        FrameSendMsg(dialog, ACTDLGLOGIN_MSG_RESUME, nullptr, nullptr);
        const uint32_t status = 1;          // one that asks nothing of the screen
        Post(dialog, NET_RESULT_ACCOUNT_STATUS, &status, sizeof(status));
        NetCliLoginResult result = Result(0);
        result.error = c.error;
        Post(dialog, NET_RESULT_LOGIN, &result, sizeof(result));
        if (c.box) {
            EXPECT_TRUE(FrameGetChild(dialog, c.box));
        }
        EXPECT_EQ(c.enabled, FrameIsEnabled(dialog));
        // The login dialog only notifies for error 245; the choice is a child of the screen, which
        // opens it in response.
        EXPECT_EQ(c.error == 245, Dialog(DLG_CHOOSE_ACCOUNT) != 0) << "the screen opens the choice";
        EXPECT_EQ(c.done, HasNotified(ACTFRLOGIN_NOTIFY_DONE)) << "the screen completes the login";
        // The two boxes are cleared differently. ERROR leaves the dialog usable and can simply be
        // destroyed, while BOX keeps it disabled until the confirmation arrives, so that one has
        // to be answered.
        UiDestroyChild(dialog, ACTDLGLOGIN_CHILD_ERROR);
        if (FrameGetChild(dialog, ACTDLGLOGIN_CHILD_BOX))
            FrameNotifyParent(FrameGetChild(dialog, ACTDLGLOGIN_CHILD_BOX), FRAME_NOTIFY_EX, 0, 0);
        // Notification 7 cancels the choice and gives the login dialog back.
        if (Dialog(DLG_CHOOSE_ACCOUNT))
            FrameNotifyParent(Dialog(DLG_CHOOSE_ACCOUNT), 7, 0, 0);
        // Matters for the row with error 0: the completed screen disables itself to wait for its
        // parent, and the dialog counts as disabled with it. The next row needs both usable again.
        FrameEnable(Screen(), true);
        EXPECT_TRUE(FrameIsEnabled(dialog)) << "usable after the box";
    }
    // Results nobody waits for, and short ones, change nothing.
    const uint32_t word = 0;
    // Two bytes and then four, both far short of a whole result with its text fields. The second
    // is also a complete word of 0, which must not pass for a success.
    Post(dialog, NET_RESULT_LOGIN, &word, 2);
    Post(dialog, NET_RESULT_LOGIN, &word, sizeof(word));
    EXPECT_TRUE(FrameIsEnabled(dialog));
}

TEST_F(ActLoginTest, SuccessRemembersOrForgetsTheAccount) {
    for (uint32_t remember : { 1u, 0u }) {
        PrefSetFlag(PREF_FLAG_EMAIL_ADDRESS, remember);
        // An old address is stored first so that both outcomes are visible: replaced by the new
        // one when remembering, emptied when not.
        PrefSetString(PREF_STRING_EMAIL, L"old@realm.example");
        const FrameId dialog = Dialog(DLG_LOGIN);
        FrameSendMsg(dialog, ACTDLGLOGIN_MSG_RESUME, nullptr, nullptr);
        NetCliLoginResult result = Result(0);
        // The account and character name to be remembered come from the server's result; nothing
        // was typed into the fields.
        wcscpy(result.email, L"new@realm.example");
        wcscpy(result.secondField, L"Aria");
        Post(dialog, NET_RESULT_LOGIN, &result, sizeof(result));
        EXPECT_EQ(std::wstring(remember ? L"new@realm.example" : L""), PrefGetString(PREF_STRING_EMAIL));
        EXPECT_EQ(std::wstring(remember ? L"Aria" : L""), PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME));
        // The next round gets a new screen, created after its own preferences have been set.
        FrameDestroy(Screen());
        m_screen = 0;
    }
    PrefSetFlag(PREF_FLAG_EMAIL_ADDRESS, 0);
}

TEST_F(ActLoginTest, FieldsAtTheirLimitsAndTheAccountSuffix) {
    const FrameId dialog = Dialog(DLG_LOGIN);
    const FrameId account = LoginField(ACTCTLLOGIN_CHILD_ACCOUNT);
    const FrameId password = LoginField(ACTCTLLOGIN_CHILD_PASSWORD);
    ASSERT_TRUE(account && password);
    // Each field takes what the credentials hold, and a login sends all of it: 100
    // password characters, 63 of the account (with the terminator, 64), 19 of the third
    // field. Longer text is cut in the field, where the player sees it.
    const FrameId security = LoginField(ACTCTLLOGIN_CHILD_SECURITY);
    SetEdit(password, std::wstring(500, L'p'));
    SetEdit(account, std::wstring(80, L'a'));
    SetEdit(security, std::wstring(30, L'c'));
    // The password constant counts characters alone, while the other two include the terminator,
    // hence the - 1: 100, 63 and 19 characters remain of the 500, 80 and 30 typed.
    EXPECT_EQ(ACT_PASSWORD_CHARS, EditText(password).size());
    EXPECT_EQ(ACT_ACCOUNT_CHARS - 1, EditText(account).size());
    EXPECT_EQ(ACT_CHARACTER_CHARS - 1, EditText(security).size());
    LoginCredentials credentials;
    // Filled with a nonzero pattern so that a missing terminator or a field left unwritten shows
    // up in the comparisons. In zeroed memory a password without its terminator would still look
    // complete.
    memset(&credentials, 0xCC, sizeof(credentials));
    FrameSendMsg(dialog, ACTDLGLOGIN_MSG_GET_CREDENTIALS, &credentials, nullptr);
    EXPECT_EQ(EditText(password), credentials.password);
    EXPECT_EQ(EditText(account), credentials.account);
    EXPECT_EQ(EditText(security), credentials.character);
    // Index 100, just past the last character of a full password, has to hold the terminator.
    EXPECT_EQ(0, credentials.password[ACT_PASSWORD_CHARS]);

    // Territory entry 1: an account without '@' is sent with the suffix; with '@' bare.
    FrameSendMsg(FrameGetChild(dialog, ACTDLGLOGIN_CHILD_LOGIN), ACTCTLLOGIN_MSG_SET_TERRITORY, (void *)1, nullptr);
    // The suffix is added to the credentials that are sent and depends on the '@' alone: "player"
    // goes out as "player@dudov-ez", while an address passes unchanged.
    SetEdit(account, L"player");
    FrameSendMsg(dialog, ACTDLGLOGIN_MSG_GET_CREDENTIALS, &credentials, nullptr);
    EXPECT_EQ(std::wstring(L"player@dudov-ez"), credentials.account);
    SetEdit(account, L"player@realm.example");
    FrameSendMsg(dialog, ACTDLGLOGIN_MSG_GET_CREDENTIALS, &credentials, nullptr);
    EXPECT_EQ(std::wstring(L"player@realm.example"), credentials.account);

    // Ready with a backslash and no password; clearing empties both fields.
    SetEdit(password, L"");
    SetEdit(account, L"domain\\user");
    uint32_t ready = 0;
    // Readiness is answered by the login container, not by the dialog around it.
    FrameSendMsg(FrameGetChild(dialog, ACTDLGLOGIN_CHILD_LOGIN), ACTCTLLOGIN_MSG_IS_READY, nullptr, &ready);
    EXPECT_EQ(1u, ready);
    FrameSendMsg(dialog, ACTDLGLOGIN_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(L"", EditText(account));

    // A bad account never reaches the server: box 1276 and the dialog stays disabled
    // until it is confirmed.
    FrameSendMsg(dialog, ACTDLGLOGIN_MSG_LOGIN, (void *)L"password", nullptr);
    // The clear above left the account empty, so the login fails on the account although the
    // message brings a password.
    EXPECT_TRUE(FrameGetChild(dialog, ACTDLGLOGIN_CHILD_BOX));
    EXPECT_FALSE(FrameIsEnabled(dialog));
    FrameNotifyParent(FrameGetChild(dialog, ACTDLGLOGIN_CHILD_BOX), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(dialog));
}

//===========================================================================
// Matrix card
//===========================================================================
TEST_F(ActLoginTest, MatrixCardMarksCellsAndTakesTheKeypad) {
    // The three corners of the numbering: cells 0, 40 and 80 are grid items 11, 55 and 99, the
    // first, middle and last of the card.
    const uint32_t challenge[3] = { 0, 40, 80 };
    // Created directly under the host, without the login screen, so the card's notifications land
    // in s_loginNotices. The challenge array stays in scope for the whole test.
    const FrameId matrix = FrameCreate(m_host, 0, 1, ActDlgMatrixCardProc, (void *)challenge, nullptr);
    FrameSetRect(matrix, { 0, 0 }, { 600, 400 });
    Turn();
    const FrameId grid = FrameGetChild(FrameGetChild(matrix, ACTMATRIX_CHILD_GRID), 0);
    // A cell packs two things into one number: its kind in the high 16 bits (2 for a marked cell,
    // 1 for a heading) and its character in the low 16. An ordinary cell answers 0.
    auto cell = [&](unsigned item) {
        uint32_t value = 0;
        FrameSendMsg(CtlFrameListGetItemFrameId(grid, item), ACTMATRIXCELL_MSG_GET, nullptr, &value);
        return value;
    };
    // The mark's character is the cell's place in the challenge, counted from 1, so the player
    // knows the order in which to enter the three values.
    EXPECT_EQ(2u << 16 | L'1', cell(11)) << "row 1, column A";
    EXPECT_EQ(2u << 16 | L'2', cell(55)) << "row 5, column E";
    EXPECT_EQ(2u << 16 | L'3', cell(99)) << "row 9, column I";
    // Items 1 and 90 lie outside the 9 by 9 cells: the heading over column A and the one beside
    // row 9.
    EXPECT_EQ(1u << 16 | L'A', cell(1));
    EXPECT_EQ(1u << 16 | L'9', cell(90));
    EXPECT_EQ(0u, cell(12));

    const FrameId keypad = FrameGetChild(matrix, ACTMATRIX_CHILD_KEYPAD);
    const FrameId answer = FrameGetChild(matrix, ACTMATRIX_CHILD_ANSWER);
    const FrameId submit = FrameGetChild(matrix, ACTMATRIX_CHILD_SUBMIT);
    // Submit follows the answer: off while it is empty, on after digits, off again after the clear
    // key.
    EXPECT_FALSE(FrameIsEnabled(submit));
    uint32_t readOnly = 0;
    FrameSendMsg(answer, CTL_EDIT_MSG_GET_READ_ONLY, nullptr, &readOnly);
    EXPECT_EQ(1u, readOnly) << "the answer comes from the keypad, not the keyboard";
    // Forty clicks run through the ten digits four times, nine more than the answer can hold.
    for (int i = 0; i < 40; ++i)
        FrameSendMsg(FrameGetChild(keypad, (uint32_t)i % 10), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(MATRIX_ANSWER_CHARS, EditText(answer).size()) << "the keypad stops at 31";
    EXPECT_TRUE(FrameIsEnabled(submit));
    // The field is read-only for the keyboard, so this key is how the player takes digits back.
    FrameSendMsg(FrameGetChild(keypad, ACTMATRIX_KEY_CLEAR), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(L"", EditText(answer));
    EXPECT_FALSE(FrameIsEnabled(submit));

    // Submit raises the answer and empties the field.
    for (uint32_t digit : { 4u, 2u, 7u })
        FrameSendMsg(FrameGetChild(keypad, digit), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // Cleared just before the click so that the last notice must come from submit. Ids are private
    // to each dialog: 7 means an answer here but a decline in the terms dialog.
    s_loginNotices.clear();
    FrameSendMsg(submit, CTLBTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_FALSE(s_loginNotices.empty());
    EXPECT_EQ(7u, s_loginNotices.back().notifyId);
    EXPECT_EQ(L"", EditText(answer));

    // The digits move between layouts; the clear key stays in the fourth row.
    std::vector<std::vector<float>> layouts;
    // Slot 0 keeps the first layout's position and slot 1 is overwritten by each later one, so the
    // comparison at the end is between the first and the last round.
    FramePointF clearAt[2];
    // A shuffle may by chance repeat the order before it. Seven further layouts are each compared
    // with the first, and one difference is enough, which makes a false failure very unlikely.
    for (int round = 0; round < 8; ++round) {
        // The digits are placed anew when the keypad is laid out, so the layout has to be
        // invalidated before each turn.
        FrameInvalidateLayout(keypad);
        Turn();
        std::vector<float> xs;
        for (uint32_t digit = 0; digit < 10; ++digit) {
            FramePointF position;
            FrameSizeF size;
            FrameGetRects(FrameGetChild(keypad, digit), &position, &size, nullptr, nullptr);
            // Folds a position into one number for comparison: x 120, y 50 becomes 120050. The
            // card is 400 high, so y stays below the step of 1000.
            xs.push_back(position.x * 1000 + position.y);
        }
        layouts.push_back(xs);
        FrameSizeF size;
        FrameGetRects(FrameGetChild(keypad, ACTMATRIX_KEY_CLEAR), &clearAt[round ? 1 : 0], &size, nullptr, nullptr);
    }
    bool moved = false;
    for (size_t i = 1; i < layouts.size(); ++i)
        moved |= layouts[i] != layouts[0];
    EXPECT_TRUE(moved);
    EXPECT_EQ(clearAt[0].x, clearAt[1].x);
    EXPECT_EQ(clearAt[0].y, clearAt[1].y);
}

//===========================================================================
// Terms
//===========================================================================
std::string Utf16 (const std::wstring & text, bool bigEndian, bool mark) {
    // Encodes the text byte by byte, so the result does not depend on the byte order of the
    // machine that runs the test. The mark is given with its length of 2, the form used for raw
    // bytes.
    std::string bytes;
    if (mark)
        bytes += bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    for (wchar_t ch : text) {
        // 'T' is 0x0054: bytes 54 00 in little-endian order, 00 54 in big-endian. The pair is
        // added as a list of two characters because a C string would stop at the zero byte.
        const char lo = (char)(ch & 0xFF), hi = (char)(ch >> 8);
        bytes += bigEndian ? std::string{ hi, lo } : std::string{ lo, hi };
    }
    return bytes;
}

TEST_F(ActLoginTest, TermsTextInItsEncodings) {
    const std::wstring terms = L"Terms of the realm.\nSecond line.";
    // Accept tells whether the terms can be agreed to. It is false exactly where there is no text
    // to show, for an empty file and for a missing one; damaged or unmarked text still counts.
    static const struct { const char * name; int kind; bool accept; } s_files[] = {
        { "UTF-16 with mark", 0, true },
        { "swapped UTF-16", 1, true },
        { "ANSI", 2, true },
        { "no mark", 3, true },
        { "empty", 4, false },
        { "odd length", 5, true },
        { "1 MB", 6, true },
        { "missing", 7, false },
    };
    // The file the dialog reads for territory 0 in language 0. The test replaces it in the archive
    // for every case.
    const uint32_t fileId = ConstEulaGetRow(0).files[0];
    for (const auto & c : s_files) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        switch (c.kind) {
            case 0: bytes = Utf16(terms, false, true); break;
            case 1: bytes = Utf16(terms, true, true); break;
            case 2: bytes = "Terms of the realm.\nSecond line."; break;
            case 3: bytes = Utf16(terms, false, false); break;
            case 4: break;
            // One byte too many for whole 16-bit characters; the terms before it must still be
            // shown.
            case 5: bytes = Utf16(terms, false, true) + "x"; break;
            // A megabyte broken into lines of 80 characters: line breaks fall on bytes 80, 161,
            // 242 and so on.
            case 6: bytes = std::string(1 << 20, 'w'); for (size_t i = 80; i < bytes.size(); i += 81) bytes[i] = '\n';
                break;
            default: break;
        }
        // Removes what the case before wrote. For the "missing" case this is the whole
        // preparation.
        FileDelete(m_archive, fileId);
        if (c.kind != 7) {
            HFile file = FileOpenStream(m_archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
            ASSERT_TRUE(file);
            FileWrite(file, bytes.data(), (unsigned)bytes.size());
            // The dialog below reads this file as soon as it is created, so the writes must have
            // finished before the stream is closed.
            FileWaitWrites(file);
            FileClose(file);
        }
        const FrameId eula = FrameCreate(m_host, 0, 2, ActDlgEulaProc, (void *)0, nullptr);
        FrameSetRect(eula, { 0, 0 }, { 500, 400 });
        Turn();
        EXPECT_EQ(c.accept, FrameIsEnabled(FrameGetChild(eula, ACTDLGEULA_CHILD_ACCEPT)));
        const FrameId page = CtlViewGetPage(FrameGetChild(eula, ACTDLGEULA_CHILD_TEXT));
        uint32_t empty = 0;
        FrameSendMsg(page, CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
        // An empty text page and a disabled accept button go together: the player cannot agree to
        // terms that were not shown.
        EXPECT_EQ(!c.accept, empty != 0);
        if (c.kind <= 2) {
            // Decoded whatever the encoding: two lines.
            EXPECT_TRUE(CtlFrameListGetItemFrameId(page, 1));
            EXPECT_FALSE(CtlFrameListGetItemFrameId(page, 2));
        }
        if (c.kind == 0) {
            // A new font reloads the text and lays its lines out again.
            FrameSetFontSet(0, FRAME_FONT_SET_KEEP);
            Turn();
            // Asked for again instead of using the page found earlier, because the reload may have
            // replaced it.
            const FrameId again = CtlViewGetPage(FrameGetChild(eula, ACTDLGEULA_CHILD_TEXT));
            EXPECT_TRUE(CtlFrameListGetItemFrameId(again, 1));
            EXPECT_FALSE(CtlFrameListGetItemFrameId(again, 2));
            EXPECT_TRUE(FrameIsEnabled(FrameGetChild(eula, ACTDLGEULA_CHILD_ACCEPT)));
        }
        s_loginNotices.clear();
        if (c.accept) {
            FrameSendMsg(FrameGetChild(eula, ACTDLGEULA_CHILD_ACCEPT), CTLBTN_MSG_CLICK, nullptr, nullptr);
            ASSERT_FALSE(s_loginNotices.empty());
            EXPECT_EQ(6u, s_loginNotices.back().notifyId);
            // The value is the version from the terms table, the number that the login screen's
            // own test sends by hand when it accepts.
            EXPECT_EQ(ConstEulaGetRow(0).version, s_loginNotices.back().value1);
            // Once accepted, the dialog can no longer be declined, so its parent does not get a
            // second, opposite answer.
            EXPECT_FALSE(FrameIsEnabled(FrameGetChild(eula, ACTDLGEULA_CHILD_DECLINE)));
        }
        // The next case creates its dialog under the same child code, so this one has to go first.
        FrameDestroy(eula);
    }
    FileDelete(m_archive, fileId);
}

// An account filled in from the switches (or the remembered one) leaves the password to
// type: the login dialog's own focus placement is not undone by its dialog base.
TEST_F(ActLoginTest, AnAccountFilledInLeavesTheFocusOnThePassword) {
    // Must come before the screen exists, since the account is filled in when the login dialog is
    // set up.
    ParamSetString(PARAM_STRING_EMAIL, L"create@realm.example");
    Screen();
    // Several turns, so that a focus change made later by the dialog base would have happened by
    // the time the focus is checked.
    for (int i = 0; i < 4; ++i)
        Turn();
    EXPECT_EQ(L"create@realm.example", EditText(LoginField(ACTCTLLOGIN_CHILD_ACCOUNT)));
    EXPECT_EQ(LoginField(ACTCTLLOGIN_CHILD_PASSWORD), FrameGetFocus());
    // Emptied again so that the address does not fill in the account for tests that run later.
    ParamSetString(PARAM_STRING_EMAIL, L"");
}

} // namespace
