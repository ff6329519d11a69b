// The login screen against the realm's login server through the signed stand-in login
// library: a plain login; the terms when the accepted version differs (accept stores the
// version, so the next login skips them; decline logs out); the matrix card answered
// right, wrong and challenged off the card; two game accounts and the one chosen; the
// security code right and wrong; the server's errors.
#include "uitest.h"
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>
#include "base/os/win32/install/install.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "support/diskfile.h"
#include "support/portal.h"
#include "support/realm.h"
#include "vd/char/charcli.h"
#include "vd/const/consteula.h"
#include "vd/net/cli/gclocal.h"
#include "vd/ui/account/actlogin.h"

using namespace uitest;

namespace {

const uint32_t LIBRARY_FILE = 376457;
const wchar_t PASSWORD[] = L"realm-secret";
const uint32_t HOST_CODE = 61;

// One entry for each done notification, holding its error code, 0 for success. An empty list means
// that no login has completed, so it has to be cleared before each login whose outcome is judged
// by it.
std::vector<uint32_t> s_done;

// Stands in for the shell as the parent of the login screen. The notification's value1 is the
// address of a pointer to the result, hence the double indirection. Only the error number is
// copied, so nothing here depends on how long the result lives.
uint32_t HostProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == ACTFRLOGIN_NOTIFY_DONE)
            s_done.push_back((*(const NetCliLoginResult * const *)notify.value1)->error);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Replaces the file's main stream and waits for the writes before closing. A failed ASSERT returns
// from this helper only; the calling SetUp carries on.
void WriteFile (uint32_t fileId, const std::string & bytes) {
    HFile file = FileOpenStream(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileWrite(file, bytes.data(), (unsigned)bytes.size()));
    EXPECT_TRUE(FileWaitWrites(file));
    FileClose(file);
}

// Each test drives one login screen under a host frame, with a real client talking to the realm's
// login server. Results come back while messages are pumped, so a test acts, waits with Pump or
// Settle, and only then looks at the dialogs, at s_done or at what the server recorded.
class ActLoginRealmTest : public UiTest {
protected:
    // The order matters: the library, the terms, the folder and the server address are all in
    // place before NetCliInit, and the screen is created only once the client reports state 0. A
    // failed ASSERT skips the test body but TearDown still runs, which is why it checks m_host and
    // m_started.
    void SetUp () override {
        UiTest::SetUp();
        ASSERT_EQ("", Realm("auth reset"));
        s_done.clear();
        StartRoot();
        // The account and the run state are process globals, so a login from an earlier test would
        // otherwise carry over into this one.
        memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
        NetCliForgetRunState();
        InstallSetAdminRightsOverride(1);
        const std::vector<uint8_t> library = portal::Read(portal::SIGNED);
        ASSERT_FALSE(library.empty()) << "the stand-in login library of VD_PORTAL_DIR";
        WriteFile(LIBRARY_FILE, std::string(library.begin(), library.end()));
        // A territory whose first file id is 0 has no terms to write.
        for (unsigned territory = 0; territory < CONST_EULA_ROWS; ++territory)
            if (const uint32_t file = ConstEulaGet(territory).files[0])
                WriteFile(file, "Terms of the realm.\nPlay fair.");
        m_folder = diskfile::TempPath(L"acl");
        // CreateDirectoryW fails when the name is already taken, so a file at that path goes
        // first. It is no error if there is none.
        DeleteFileW(m_folder.c_str());
        ASSERT_TRUE(CreateDirectoryW(m_folder.c_str(), nullptr));
        NetCliLibrarySetFolder(m_folder.c_str());
        const std::string address = realm::Address("auth1");
        NetCliSetAuthServer(std::wstring(address.begin(), address.end()).c_str());
        ASSERT_TRUE(NetCliInit(6112));
        m_started = true;
        ASSERT_TRUE(Pump([] { return NetCliGetAuthState() == 0; })) << "the login server is current";
        m_host = FrameCreate(Root(), 0, HOST_CODE, HostProc, nullptr, nullptr);
        FrameSetRect(m_host, { 0, 0 }, { 1024, 768 });
        m_screen = FrameCreate(m_host, 0x80, 0, ActFrLoginProc, nullptr, L"ActFrLogin");
    }
    void TearDown () override {
        if (m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        if (m_started) {
            NetCliLogout();
            NetCliShutdown();
        }
        NetCliLibrarySetFolder(nullptr);
        CharCliStandInReset();
        UiTest::TearDown();
        // RemoveDirectoryW removes only an empty directory, so the library's copy has to be
        // deleted before it.
        DeleteFileW((m_folder + L"\\VdLoginClient.dll").c_str());
        RemoveDirectoryW(m_folder.c_str());
        Realm("auth reset");
    }
    template <class Done>
    bool Pump (Done done) {
        return UntilPosted(done);
    }

    // Returns 0 while the dialog does not exist, so the tests also use it to ask whether a dialog
    // is open.
    FrameId Dialog (EActDialog dialog) const {
        return FrameGetChild(m_screen, ACTFRLOGIN_CHILD_DIALOG + dialog);
    }
    // The edit fields sit several levels down: the login dialog, its login control, that control's
    // child 0, and then page 0, which has to be asked for by message.
    FrameId Field (uint32_t code) const {
        const FrameId pages = FrameGetChild(FrameGetChild(Dialog(DLG_LOGIN), ACTDLGLOGIN_CHILD_LOGIN), 0);
        FrameId page = 0;
        FrameSendMsg(pages, CTL_PAGE_MSG_GET_PAGE, (void *)0, &page);
        return FrameGetChild(page, code);
    }
    static void Click (FrameId button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(FrameIsEnabled(button));
        FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    }
    // Types the account and password and presses "BtnLogin".
    void LogIn (const wchar_t account[], const wchar_t password[] = PASSWORD) {
        FrameSendMsg(Field(ACTCTLLOGIN_CHILD_ACCOUNT), CTL_EDIT_MSG_SET_TEXT, (void *)account, nullptr);
        FrameSendMsg(Field(ACTCTLLOGIN_CHILD_PASSWORD), CTL_EDIT_MSG_SET_TEXT, (void *)password, nullptr);
        // Enabled by hand because Click refuses a disabled button; when the screen itself enables
        // it is not covered by these tests.
        FrameEnable(FrameGetChild(Dialog(DLG_LOGIN), ACTDLGLOGIN_CHILD_BTN_LOGIN), true);
        Click(FrameGetChild(Dialog(DLG_LOGIN), ACTDLGLOGIN_CHILD_BTN_LOGIN));
    }
    // Waits until the screen has moved on: done, a step or an error box.
    bool Settle () {
        // Tells only that something happened, not what, so callers check for the step they expect.
        // A leftover box or an old entry in s_done satisfies it at once. The security code dialog
        // is not among the conditions.
        return Pump([this] {
            return !s_done.empty() || Dialog(DLG_EULA) || Dialog(DLG_MATRIX_CARD) || Dialog(DLG_CHOOSE_ACCOUNT)
                || FrameGetChild(m_screen, ACTFRLOGIN_CHILD_MATRIX_ERROR)
                || FrameGetChild(Dialog(DLG_LOGIN), ACTDLGLOGIN_CHILD_ERROR)
                || FrameGetChild(Dialog(DLG_LOGIN), ACTDLGLOGIN_CHILD_BOX);
        });
    }
    void Answer (const wchar_t text[]) {
        const FrameId matrix = Dialog(DLG_MATRIX_CARD);
        FrameSendMsg(FrameGetChild(matrix, ACTMATRIX_CHILD_ANSWER), CTL_EDIT_MSG_SET_TEXT, (void *)text, nullptr);
        FrameEnable(FrameGetChild(matrix, ACTMATRIX_CHILD_SUBMIT), true);
        Click(FrameGetChild(matrix, ACTMATRIX_CHILD_SUBMIT));
    }
    // A running total kept by the server, so tests compare it with a count taken before the
    // action.
    unsigned Logouts () {
        return (unsigned)atoi(Realm("auth count logouts").c_str());
    }
    // Back to the login dialog after a complete login, as the shell would.
    void Restart () {
        NetCliLogout();
        FrameDestroy(m_screen);
        s_done.clear();
        m_screen = FrameCreate(m_host, 0x80, 0, ActFrLoginProc, nullptr, L"ActFrLogin");
    }

    // Set only after NetCliInit succeeded, so that TearDown does not log out or shut down a client
    // that never started.
    bool         m_started = false;
    std::wstring m_folder;
    FrameId      m_host = 0;
    FrameId      m_screen = 0;
};

TEST_F(ActLoginRealmTest, TermsAcceptedOnceDeclineLogsOut) {
    // RealmOne (territory 2) accepted version 9 of 23: the terms come first.
    LogIn(L"one@realm.example");
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Dialog(DLG_EULA));
    EXPECT_FALSE(FrameIsShown(Dialog(DLG_LOGIN)));
    // Taken before the click, so a logout that arrives quickly is still counted as new.
    const unsigned logouts = Logouts();
    Click(FrameGetChild(Dialog(DLG_EULA), ACTDLGEULA_CHILD_DECLINE));
    EXPECT_TRUE(Pump([&] { return Logouts() > logouts; })) << "declining logs out";
    EXPECT_TRUE(FrameIsShown(Dialog(DLG_LOGIN)));
    EXPECT_TRUE(s_done.empty());
    EXPECT_EQ("9", Realm("auth terms RealmOne"));

    LogIn(L"one@realm.example");
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Dialog(DLG_EULA));
    Click(FrameGetChild(Dialog(DLG_EULA), ACTDLGEULA_CHILD_ACCEPT));
    ASSERT_TRUE(Pump([] { return !s_done.empty(); }));
    EXPECT_EQ(0u, s_done[0]);
    // Polled separately, because the login can be done before the server has stored the accepted
    // version.
    EXPECT_TRUE(Pump([] { return Realm("auth terms RealmOne") == "23"; })) << "accepting sends message 38";

    Restart();
    LogIn(L"one@realm.example");
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Dialog(DLG_EULA)) << "the next login skips the terms";
    EXPECT_EQ(1u, s_done.size());
}

TEST_F(ActLoginRealmTest, MatrixCardRightWrongAndOffTheCard) {
    // The realm's card: two digits per cell, (cell x 37 + 11) mod 100.
    LogIn(L"matrix@realm.example");
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Dialog(DLG_MATRIX_CARD));
    const unsigned logouts = Logouts();
    Answer(L"000000");
    // Settle would not do here: it accepts an open matrix card and could return before the
    // answer's result arrives.
    ASSERT_TRUE(Pump([this] { return FrameGetChild(m_screen, ACTFRLOGIN_CHILD_MATRIX_ERROR) != 0; }));
    EXPECT_EQ("000000", AuthInfo("code"));
    // Closes the error box by sending its parent the notification in the box's name.
    FrameNotifyParent(FrameGetChild(m_screen, ACTFRLOGIN_CHILD_MATRIX_ERROR), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_FALSE(Dialog(DLG_MATRIX_CARD));
    EXPECT_TRUE(Pump([&] { return Logouts() > logouts; })) << "a wrong answer logs out";
    EXPECT_TRUE(s_done.empty());

    LogIn(L"matrix@realm.example");
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Dialog(DLG_MATRIX_CARD));
    // The digits are joined in the order of the cells: 40 x 37 + 11 = 1491 leaves 91, and 80 x 37
    // + 11 = 2971 leaves 71.
    Answer(L"119171");      // cells 0, 40 and 80: 11, 91 and 71
    ASSERT_TRUE(Pump([] { return !s_done.empty(); }));
    EXPECT_FALSE(Dialog(DLG_MATRIX_CARD));

    Restart();
    // Cell 80 was answered above, so 81 is the first one past the card. The cells are set before
    // the login that will be challenged with them.
    Realm("auth matrix cells 0 81 3");
    LogIn(L"matrix@realm.example");
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Dialog(DLG_MATRIX_CARD)) << "a cell off the card is not shown";
    ASSERT_TRUE(FrameGetChild(m_screen, ACTFRLOGIN_CHILD_MATRIX_ERROR));
    FrameNotifyParent(FrameGetChild(m_screen, ACTFRLOGIN_CHILD_MATRIX_ERROR), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_TRUE(FrameIsShown(Dialog(DLG_LOGIN)));
    EXPECT_TRUE(s_done.empty());
}

TEST_F(ActLoginRealmTest, TwoGameAccountsOneChosen) {
    LogIn(L"two@realm.example");
    ASSERT_TRUE(Settle());
    const FrameId choose = Dialog(DLG_CHOOSE_ACCOUNT);
    ASSERT_TRUE(choose);
    const FrameId page = CtlViewGetPage(FrameGetChild(choose, ACTCHOOSE_CHILD_LIST));
    ASSERT_TRUE(CtlFrameListGetItemFrameId(page, 0) && CtlFrameListGetItemFrameId(page, 1));
    // The account the character client plays now is not chosen again.
    wcscpy(CharCliGetStandIn().acctName.name, L"RealmTwoA");
    // Selecting 1 first makes the selection of 0 a real change, whatever the list started with.
    CtlFrameListSelect(page, 1);
    CtlFrameListSelect(page, 0);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(choose, ACTCHOOSE_CHILD_CHOOSE)));
    CtlFrameListSelect(page, 1);
    // Click asserts that the button is enabled, so this also checks that selecting the other
    // account enables it again.
    Click(FrameGetChild(choose, ACTCHOOSE_CHILD_CHOOSE));
    EXPECT_FALSE(Dialog(DLG_CHOOSE_ACCOUNT));
    // RealmTwoB (territory 3) has not accepted version 10: its terms follow.
    ASSERT_TRUE(Pump([this] { return Dialog(DLG_EULA) != 0; }));
    EXPECT_EQ("two@realm.example/RealmTwoB", AuthInfo("login"));
    Click(FrameGetChild(Dialog(DLG_EULA), ACTDLGEULA_CHILD_ACCEPT));
    EXPECT_TRUE(Pump([] { return !s_done.empty(); }));
}

TEST_F(ActLoginRealmTest, SecurityCodeRightAndWrong) {
    // The wrong code comes first: it leads back to the login dialog, so the second round can log
    // in on the same screen without Restart.
    for (const wchar_t * code : { L"13579", L"24680" }) {
        const bool right = code[0] == L'2';
        SCOPED_TRACE(right ? "right" : "wrong");
        LogIn(L"code@realm.example");
        // Waits for the dialog itself, since Settle does not look for it.
        ASSERT_TRUE(Pump([this] { return Dialog(DLG_SECURITY_CODE) != 0; }));
        EXPECT_FALSE(FrameIsShown(Dialog(DLG_LOGIN)));
        const FrameId dialog = Dialog(DLG_SECURITY_CODE);
        FrameSendMsg(FrameGetChild(dialog, ACTSECURITY_CHILD_CODE), CTL_EDIT_MSG_SET_TEXT, (void *)code, nullptr);
        Click(FrameGetChild(dialog, ACTSECURITY_CHILD_SEND));
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(Dialog(DLG_SECURITY_CODE)) << "the login result closes the dialog";
        EXPECT_EQ(right, !s_done.empty());
        EXPECT_EQ(!right, FrameIsShown(Dialog(DLG_LOGIN))) << "a failed login shows the login again";
        const FrameId box = FrameGetChild(Dialog(DLG_LOGIN), ACTDLGLOGIN_CHILD_BOX);
        EXPECT_EQ(!right, box != 0) << "a wrong code comes back as a login error";
        // The box has to go before the next round, or Settle would take it for the new result.
        if (box)
            FrameNotifyParent(box, FRAME_NOTIFY_EX, 0, 0);
    }
    EXPECT_EQ("code@realm.example/RealmCode", AuthInfo("login"));
}

TEST_F(ActLoginRealmTest, ServerErrorsShowTheirBoxes) {
    // Each row pairs an error with the child that shows it and whether the login dialog stays
    // enabled meanwhile: 3039 leaves it usable, 248 blocks it until the box is answered.
    static const struct { uint32_t error, box; bool enabled; } s_cases[] = {
        { 3039, ACTDLGLOGIN_CHILD_ERROR, true },
        { 248, ACTDLGLOGIN_CHILD_BOX, false },
    };
    for (const auto & c : s_cases) {
        SCOPED_TRACE(c.error);
        Realm("auth reply error " + std::to_string(c.error));
        LogIn(L"one@realm.example");
        ASSERT_TRUE(Settle());
        const FrameId box = FrameGetChild(Dialog(DLG_LOGIN), c.box);
        EXPECT_TRUE(box);
        EXPECT_EQ(c.enabled, FrameIsEnabled(Dialog(DLG_LOGIN)));
        EXPECT_TRUE(s_done.empty());
        // The blocking box is answered through its parent, which enables the dialog again; the
        // other one never disabled it and is simply destroyed.
        if (c.box == ACTDLGLOGIN_CHILD_BOX)
            FrameNotifyParent(box, FRAME_NOTIFY_EX, 0, 0);
        else
            FrameDestroy(box);
        EXPECT_TRUE(FrameIsEnabled(Dialog(DLG_LOGIN)));
        Realm("auth reply ok");
    }
}

} // namespace
