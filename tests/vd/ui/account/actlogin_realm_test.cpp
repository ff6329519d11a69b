// The login screen against the realm's login server through the signed stand-in login
// library: a plain login; the terms when the accepted version differs (accept stores the
// version, so the next login skips them; decline logs out); the matrix card answered
// right, wrong and challenged off the card; two game accounts and the one chosen; the
// security code right and wrong; the server's errors.
#include "vd/ui/uitest.h"
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "support/charplayers.h"
#include "support/portallogin.h"
#include "support/realm.h"
#include "vd/char/charcli.h"
#include "vd/const/consteula.h"
#include "vd/const/constui.h"
#include "vd/const/consttime.h"
#include "vd/net/cli/gclocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/account/account.h"
#include "vd/ui/account/actlogin.h"

using namespace uitest;

namespace {

// Child code of the host frame under the root. The login screen sits below that host, so its
// notifications arrive in RealmHostProc.
const uint32_t REALM_HOST_CODE = 61;

// Error code of each login the screen has reported as done, in order of arrival. Empty means no
// login has completed since the last clear; SetUp and Restart clear it, and the tests wait on it,
// count it and read its first entry.
std::vector<uint32_t> s_done;

// Plays the screen's parent. Child notifications stop here with 0, whether or not they are the
// done notification; other messages go on to FrameDefProc.
uint32_t RealmHostProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        // For the done notification, value1 is the address of a pointer to the result, hence the
        // two dereferences below. The error is copied out at once, so no pointer to the result is
        // kept after the call.
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == ACTFRLOGIN_NOTIFY_DONE)
            s_done.push_back((*(const NetCliLoginResult * const *)notify.value1)->error);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Writes one whole file and waits for the write to finish before closing it. A failed open ends
// this helper, not its caller, but the fatal failure it records in SetUp still keeps the test body
// from running.
void WriteFile (uint32_t fileId, const std::string & bytes) {
    HFile file = FileOpenStream(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileWrite(file, bytes.data(), (unsigned)bytes.size()));
    EXPECT_TRUE(FileWaitWrites(file));
    FileClose(file);
}

// Each test gets a reset realm, a connected client and a fresh login screen. The helpers find
// frames by child code at every call, because the dialogs come and go as the login advances.
class ActLoginRealmTest : public UiTest {
protected:
    // The order matters: the realm is reset before anything connects, the login library, terms
    // files and server address are in place before NetCliInit, and the screen is created last,
    // once the login server is current.
    void SetUp () override {
        UiTest::SetUp();
        ASSERT_EQ("", Realm("auth reset"));
        s_done.clear();
        StartRoot();
        memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
        NetCliForgetRunState();
        ASSERT_TRUE(portal::Install(L"acl", &m_folder)) << "the stand-in login library of VD_PORTAL_DIR";
        // Rows whose first file id is 0 are passed over, so those territories get no terms text.
        // The others all get the same two lines.
        for (unsigned territory = 0; territory < CONST_EULA_ROWS; ++territory)
            if (const uint32_t file = ConstEulaGetRow(territory).files[0])
                WriteFile(file, "Terms of the realm.\nPlay fair.");
        // The address is widened character by character, which is right for plain ASCII text such
        // as a host name or number.
        const std::string address = realm::Address("auth1");
        NetCliSetAuthServer(std::wstring(address.begin(), address.end()).c_str());
        ASSERT_TRUE(NetCliInit(6112));
        // Set after NetCliInit has succeeded: the assertion above leaves SetUp on failure, and
        // TearDown then skips the logout and shutdown of a client that did not start.
        m_started = true;
        ASSERT_TRUE(Pump([] { return NetCliGetAuthState() == 0; })) << "the login server is current";
        // Host and screen come after the wait, so a server that is not reached leaves both ids at
        // 0, which TearDown checks for.
        m_host = FrameCreate(Root(), 0, REALM_HOST_CODE, RealmHostProc, nullptr, nullptr);
        FrameSetRect(m_host, { 0, 0 }, { 1024, 768 });
        m_screen = FrameCreate(m_host, 0x80, 0, ActFrLoginProc, nullptr, L"ActFrLogin");
    }
    // Runs even when SetUp stopped halfway, hence the checks on m_host and m_started. The frames
    // go first, while the client is still up; the library is uninstalled after the client has shut
    // down, and the realm is reset for the next test.
    void TearDown () override {
        if (m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        if (m_started) {
            NetCliLogout();
            NetCliShutdown();
        }
        CharCliStandInReset();
        CharTestClearAcctName();
        UiTest::TearDown();
        portal::Uninstall(m_folder);
        Realm("auth reset");
    }
    template <class Done>
    bool Pump (Done done) {
        return UntilPosted(done);
    }

    // The dialogs are children of the screen at consecutive codes, the base plus the enum value.
    // The result is 0 while that dialog is not open, so tests use it as the check for open or
    // closed.
    FrameId Dialog (EActDialog dialog) const {
        return FrameGetChild(m_screen, ACTFRLOGIN_CHILD_DIALOG + dialog);
    }
    // An edit of the login dialog lies several levels down: the dialog, its login child, that
    // child's page control, page 0, then the edit. If the page control does not answer, page stays
    // 0.
    FrameId Field (uint32_t code) const {
        const FrameId pages = FrameGetChild(FrameGetChild(Dialog(DLG_LOGIN), ACTDLGLOGIN_CHILD_LOGIN), 0);
        FrameId page = 0;
        FrameSendMsg(pages, CTL_PAGE_MSG_GET_PAGE, (void *)0, &page);
        return FrameGetChild(page, code);
    }
    // The message goes straight to the button, so the enabled state is asserted first, as a user
    // could not press a disabled one. A failed assertion leaves Click but not the test that called
    // it, which runs on.
    static void Click (FrameId button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(FrameIsEnabled(button));
        FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    }
    // Types the account and password and presses "BtnLogin".
    void LogIn (const wchar_t account[], const wchar_t password[] = PASSWORD) {
        FrameSendMsg(Field(ACTCTLLOGIN_CHILD_ACCOUNT), CTL_EDIT_MSG_SET_TEXT, (void *)account, nullptr);
        FrameSendMsg(Field(ACTCTLLOGIN_CHILD_PASSWORD), CTL_EDIT_MSG_SET_TEXT, (void *)password, nullptr);
        // The button is enabled by hand so that Click's check passes whatever the dialog made of
        // texts set by message. No test of the button's own enabling rule is meant here.
        FrameEnable(FrameGetChild(Dialog(DLG_LOGIN), ACTDLGLOGIN_CHILD_BTN_LOGIN), true);
        Click(FrameGetChild(Dialog(DLG_LOGIN), ACTDLGLOGIN_CHILD_BTN_LOGIN));
    }
    // Waits until the screen has moved on: done, a step or an error box.
    bool Settle () {
        // Whatever is already true ends the wait at once, so a box or done entry left from an
        // earlier login must be cleared before the next one. The security code dialog is not in
        // the list: a test that expects it has to pump for it itself.
        return Pump([this] {
            return !s_done.empty() || Dialog(DLG_EULA) || Dialog(DLG_MATRIX_CARD) || Dialog(DLG_CHOOSE_ACCOUNT)
                || Dialog(DLG_VALIDATION_ERROR)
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
    // The realm's running count of logouts. It does not start from 0 at a given step, so tests
    // read it before the action and wait for a larger value.
    unsigned Logouts () {
        return (unsigned)atoi(Realm("auth count logouts").c_str());
    }
    // Back to the login dialog after a complete login, as the shell would.
    void Restart () {
        // The connection stays up, unlike in Reconnect; the account is logged out and the screen
        // replaced. s_done is cleared after the old screen is gone, so the new login's entries are
        // counted from zero.
        NetCliLogout();
        FrameDestroy(m_screen);
        s_done.clear();
        m_screen = FrameCreate(m_host, 0x80, 0, ActFrLoginProc, nullptr, L"ActFrLogin");
    }

    // RealmOne's e-mail was refused (status 2): the validation dialog comes first, and
    // going on from it leads to the next step.
    void GoOnPastValidation () {
        ASSERT_TRUE(Dialog(DLG_VALIDATION_ERROR));
        // Stands in for a click on the text's link number 1. The login then moves on, and Settle
        // waits for the step that follows.
        FrameNotifyParent(FrameGetChild(Dialog(DLG_VALIDATION_ERROR), ACTVALIDATION_CHILD_GO_ON),
            CTL_TEXTML_NOTIFY_CLICKED, 1, 0);
        ASSERT_TRUE(Settle());
    }

    // The login server again from a new run: the message of the day the realm serves now
    // comes after the hello.
    void Reconnect () {
        // The screen is kept, so the same frames receive what the new run brings. The server
        // address is not set again: the one from SetUp has to survive the shutdown. If NetCliInit
        // fails here, m_started is still true.
        NetCliShutdown();
        NetCliForgetRunState();
        ASSERT_TRUE(NetCliInit(6112));
        ASSERT_TRUE(Pump([] { return NetCliGetAuthState() == 0; }));
    }

    // True once NetCliInit has succeeded in SetUp; TearDown logs out and shuts down on it.
    bool         m_started = false;
    // Filled in by portal::Install and handed back to portal::Uninstall.
    std::wstring m_folder;
    FrameId      m_host = 0;
    FrameId      m_screen = 0;
};

TEST_F(ActLoginRealmTest, TermsAcceptedOnceDeclineLogsOut) {
    // RealmOne (territory 2) accepted version 9 of 23: the terms come next.
    LogIn(L"one@realm.example");
    ASSERT_TRUE(Settle());
    GoOnPastValidation();
    ASSERT_TRUE(Dialog(DLG_EULA));
    EXPECT_FALSE(FrameIsShown(Dialog(DLG_LOGIN)));
    // Read before the click, since a count taken afterwards could already include the logout being
    // waited for.
    const unsigned logouts = Logouts();
    Click(FrameGetChild(Dialog(DLG_EULA), ACTDLGEULA_CHILD_DECLINE));
    EXPECT_TRUE(Pump([&] { return Logouts() > logouts; })) << "declining logs out";
    EXPECT_TRUE(FrameIsShown(Dialog(DLG_LOGIN)));
    EXPECT_TRUE(s_done.empty());
    // Declining leaves the stored version as it was, which is why the second login below meets the
    // terms again.
    EXPECT_EQ("9", Realm("auth terms RealmOne"));

    LogIn(L"one@realm.example");
    ASSERT_TRUE(Settle());
    GoOnPastValidation();
    ASSERT_TRUE(Dialog(DLG_EULA));
    Click(FrameGetChild(Dialog(DLG_EULA), ACTDLGEULA_CHILD_ACCEPT));
    // The wait is fatal on failure because the next line reads s_done[0], which must exist.
    ASSERT_TRUE(Pump([] { return !s_done.empty(); }));
    EXPECT_EQ(0u, s_done[0]);
    // Polled instead of compared once: the login may be reported as done before the realm has
    // stored the new version.
    EXPECT_TRUE(Pump([] { return Realm("auth terms RealmOne") == "23"; })) << "accepting sends message 38";

    Restart();
    LogIn(L"one@realm.example");
    ASSERT_TRUE(Settle());
    GoOnPastValidation();
    EXPECT_FALSE(Dialog(DLG_EULA)) << "the next login skips the terms";
    // Restart emptied the list, so the single entry belongs to this login and not to the one that
    // accepted the terms.
    EXPECT_EQ(1u, s_done.size());
}

TEST_F(ActLoginRealmTest, MatrixCardRightWrongAndOffTheCard) {
    // The realm's card: two digits per cell, (cell x 37 + 11) mod 100.
    LogIn(L"matrix@realm.example");
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Dialog(DLG_MATRIX_CARD));
    const unsigned logouts = Logouts();
    // Three cells of two digits make six digits; none of the cells asked for holds 00.
    Answer(L"000000");
    ASSERT_TRUE(Pump([this] { return FrameGetChild(m_screen, ACTFRLOGIN_CHILD_MATRIX_ERROR) != 0; }));
    EXPECT_EQ("000000", AuthInfo("code"));
    // Confirms the error box on its behalf. The card dialog must be gone right after this, while
    // the logout is waited for because it has to reach the realm.
    FrameNotifyParent(FrameGetChild(m_screen, ACTFRLOGIN_CHILD_MATRIX_ERROR), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_FALSE(Dialog(DLG_MATRIX_CARD));
    EXPECT_TRUE(Pump([&] { return Logouts() > logouts; })) << "a wrong answer logs out";
    EXPECT_TRUE(s_done.empty());

    LogIn(L"matrix@realm.example");
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Dialog(DLG_MATRIX_CARD));
    // 0 x 37 + 11 = 11; 40 x 37 + 11 = 1491, which leaves 91; 80 x 37 + 11 = 2971, which leaves
    // 71. The answer joins them in the order of the cells.
    Answer(L"119171");      // cells 0, 40 and 80: 11, 91 and 71
    ASSERT_TRUE(Pump([] { return !s_done.empty(); }));
    EXPECT_FALSE(Dialog(DLG_MATRIX_CARD));

    Restart();
    // Cell 81 is one past cell 80, which was answered above. Cells 0 and 3 are on the card, so one
    // bad cell is enough to turn down the whole challenge. It is set before the login that will
    // receive it.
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
    // Both rows must exist before they are selected by index. Row 0 is RealmTwoA and row 1
    // RealmTwoB, as the checks below bear out.
    ASSERT_TRUE(CtlFrameListGetItemFrameId(page, 0) && CtlFrameListGetItemFrameId(page, 1));
    // The account the character client plays now is not chosen again.
    CharTestSetAcctName(L"RealmTwoA");
    // Going to row 1 first makes the step to row 0 a real change of selection made after the name
    // was set, even if row 0 was selected from the start.
    CtlFrameListSelect(page, 1);
    CtlFrameListSelect(page, 0);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(choose, ACTCHOOSE_CHILD_CHOOSE)));
    CtlFrameListSelect(page, 1);
    Click(FrameGetChild(choose, ACTCHOOSE_CHILD_CHOOSE));
    EXPECT_FALSE(Dialog(DLG_CHOOSE_ACCOUNT));
    // RealmTwoB (territory 3) has not accepted version 10: its terms follow.
    ASSERT_TRUE(Pump([this] { return Dialog(DLG_EULA) != 0; }));
    // The realm names the login as account/game account, which shows that the chosen row reached
    // the server and not merely the dialog.
    EXPECT_EQ("two@realm.example/RealmTwoB", AuthInfo("login"));
    Click(FrameGetChild(Dialog(DLG_EULA), ACTDLGEULA_CHILD_ACCEPT));
    EXPECT_TRUE(Pump([] { return !s_done.empty(); }));
}

TEST_F(ActLoginRealmTest, SecurityCodeRightAndWrong) {
    // The wrong code goes first, on the same screen and without a Restart: a failed login adds
    // nothing to s_done, so an entry in the second round can come from the right code alone. The
    // first digit tells the two apart.
    for (const wchar_t * code : { L"13579", L"24680" }) {
        const bool right = code[0] == L'2';
        SCOPED_TRACE(right ? "right" : "wrong");
        LogIn(L"code@realm.example");
        // Pumped for directly, as Settle does not look for this dialog. Settle is used further
        // down, for the result of the code.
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
        // The box has to be closed before the next round, or Settle would find it and return
        // before the second result has arrived.
        if (box)
            FrameNotifyParent(box, FRAME_NOTIFY_EX, 0, 0);
    }
    EXPECT_EQ("code@realm.example/RealmCode", AuthInfo("login"));
}

TEST_F(ActLoginRealmTest, ServerErrorsShowTheirBoxes) {
    // Two kinds of error display: 3039 opens the error child and leaves the login dialog usable,
    // while 248 opens a box that keeps the dialog disabled until it is confirmed.
    static const struct { uint32_t error, box; bool enabled; } s_cases[] = {
        { 3039, ACTDLGLOGIN_CHILD_ERROR, true },
        { 248, ACTDLGLOGIN_CHILD_BOX, false },
    };
    for (const auto & c : s_cases) {
        SCOPED_TRACE(c.error);
        // The reply mode holds until it is changed, so each round puts it back to ok at its end.
        Realm("auth reply error " + std::to_string(c.error));
        LogIn(L"one@realm.example");
        ASSERT_TRUE(Settle());
        const FrameId box = FrameGetChild(Dialog(DLG_LOGIN), c.box);
        EXPECT_TRUE(box);
        EXPECT_EQ(c.enabled, FrameIsEnabled(Dialog(DLG_LOGIN)));
        EXPECT_TRUE(s_done.empty());
        // The box is confirmed through its notification, the error child is simply destroyed.
        // Either way the dialog must be enabled afterwards and no child may be left for the next
        // round's Settle to find.
        if (c.box == ACTDLGLOGIN_CHILD_BOX)
            FrameNotifyParent(box, FRAME_NOTIFY_EX, 0, 0);
        else
            FrameDestroy(box);
        EXPECT_TRUE(FrameIsEnabled(Dialog(DLG_LOGIN)));
        Realm("auth reply ok");
    }
}

//===========================================================================
// The account screens against the realm
//===========================================================================
std::vector<uint8_t> s_address;

// Keeps the postal address the login server sends back.
uint32_t AddressCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Posted events arrive here because the test subscribes the frame to them. Of these, a payload
    // is kept for the address result with key 0; the bytes are copied so that the test can read
    // them after the handler has returned.
    if (hdr.msgId == FRAME_MSG_POSTED_EVENT) {
        const FrameMsgPostedEvent & posted = *(const FrameMsgPostedEvent *)data;
        if (posted.key == 0 && posted.code == NET_RESULT_ACCOUNT_ADDRESS && posted.payload)
            s_address.assign((const uint8_t *)posted.payload, (const uint8_t *)posted.payload + posted.bytes);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Reads a text frame's coded text, the form before decoding, for comparison with what TextEncode
// builds. The caller gives the message because the two text controls used here have different
// ones. An empty answer becomes an empty string instead of a read through the array's pointer.
std::wstring CodedOf (FrameId text, uint32_t msg) {
    TArray<wchar_t> coded;
    FrameSendMsg(text, msg, nullptr, &coded);
    return coded.Count() ? coded.Ptr() : L"";
}

// The login screen's bottom bar is 64 high: what stands above it starts there.
const float MOTD_ABOVE_BAR = 64;

// Wraps plain text in the coded form, so that it can be compared with CodedOf. The closing 0 ends
// the parameter list.
const CodedString * Literal (const wchar_t text[]) {
    return TextEncode(8, TEXT_PARAM_STR_FIRST, text, 0);
}

TEST_F(ActLoginRealmTest, MotdProfileInFileOrder) {
    // What the realm serves is set before Reconnect, as the message of the day comes after the
    // hello of a new run.
    Realm("auth motd profile");
    Realm("auth selector 0");
    // The check at the end compares the whole list, so addresses opened earlier must not be in it.
    OpenedUrls().clear();
    PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 0);
    Reconnect();
    const FrameId motd = FrameGetChild(m_screen, ACTFRLOGIN_CHILD_MOTD);
    ASSERT_TRUE(motd);
    // Every rebuild makes a new page: the file's arrival (result 51) rebuilds.
    auto page = [motd] { return CtlViewGetPage(FrameGetChild(motd, MOTD_CHILD_LIST)); };
    ASSERT_TRUE(Pump([&] { return page() && CtlFrameListGetItemFrameId(page(), 4) != 0; }))
        << "the profile's five entries";
    ASSERT_TRUE(Pump([&] { return FrameGetOpacity(motd) > 0.99f; })) << "it fades in";
    // Placed by the screen's form above the bottom bar (frames count y upward), its title
    // and items apart. The list scrolls: an item at its edge may be cut, none covered.
    FramePointF corner;
    // Maps the lower left corner, since y counts upward. With a bar 64 high, a corner at y 64 just
    // touches it and one at 63 fails.
    FrameMapPointBetween(&corner, motd, { 0, 0 }, 0);
    EXPECT_GE(corner.y, MOTD_ABOVE_BAR) << "the announcements reach into the bottom bar";
    // Overlaps alone count as failures; other faults, such as an item cut at the list's edge, are
    // passed over.
    for (const std::string & fault : TextFaults(motd)) {
        if (fault.find(" overlaps ") != std::string::npos)
            ADD_FAILURE() << fault;
    }
    // English in territory 0: the German entry, the chat filter and the mistyped entry go.
    static const wchar_t * const s_headers[] = { L"Realm news for everyone", L"English news", L"America and Korea",
        L"Links", L"A long story" };
    for (uint32_t i = 0; i < ARRSIZE(s_headers); ++i) {
        SCOPED_TRACE(i);
        const FrameId item = CtlFrameListGetItemFrameId(page(), i);
        ASSERT_TRUE(item);
        // The expected text is copied into a wstring at once, and the page is looked up anew in
        // each round because a rebuild replaces it.
        EXPECT_EQ(std::wstring(Literal(s_headers[i])),
            CodedOf(FrameGetChild(item, MOTD_ITEM_CHILD_HEADER), CTL_TEXTML_MSG_GET_CODED_TEXT));
        EXPECT_EQ(i == 0, FrameIsShown(FrameGetChild(item, MOTD_ITEM_CHILD_BODY))) << "the first one opens";
    }
    // The links: the web page opens, the file does not.
    const FrameId links = FrameGetChild(CtlFrameListGetItemFrameId(page(), 3), MOTD_ITEM_CHILD_BODY);
    // Asks for the target of anchor 2, the last one clicked below. An empty target means the text
    // is not decoded yet, and a click would then have nothing to open.
    ASSERT_TRUE(Pump([&] {
        wchar_t target[64] = {};
        CtlTextMlAnchorQuery query = { 2, ARRSIZE(target) };
        FrameSendMsg(links, CTL_TEXTML_MSG_ANCHOR_PARAM, &query, target);
        return target[0] != 0;
    })) << "the links' text decoded";
    // Both anchors are clicked before the list is checked, so its single entry shows that one
    // opened and the other did not.
    FrameNotifyParent(links, CTL_TEXTML_NOTIFY_CLICKED, 1, 0);
    FrameNotifyParent(links, CTL_TEXTML_NOTIFY_CLICKED, 2, 0);
    EXPECT_EQ((std::vector<std::string>{ "https://realm.example/news" }), OpenedUrls());
    Realm("auth motd none");
}

TEST_F(ActLoginRealmTest, ValidationMailCancelledFailedAndResent) {
    LogIn(L"refused@realm.example");
    ASSERT_TRUE(Settle());
    const FrameId dialog = Dialog(DLG_VALIDATION_ERROR);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(FrameIsShown(Dialog(DLG_LOGIN)));
    // The baseline for resend, which waits for the count to pass it and then adds one. From 4, the
    // first resend waits for 5 and the second for 6. The try again further down does not go
    // through resend and is not counted.
    unsigned requests = (unsigned)atoi(Realm("auth count requests").c_str());
    auto resend = [&] {
        FrameNotifyParent(FrameGetChild(dialog, ACTVALIDATION_CHILD_RESEND), CTL_TEXTML_NOTIFY_CLICKED, 1, 0);
        // The dialog is disabled as soon as the link is clicked, before the server has seen the
        // request.
        EXPECT_FALSE(FrameIsEnabled(dialog));
        EXPECT_TRUE(Pump([&] { return (unsigned)atoi(Realm("auth count requests").c_str()) > requests; }));
        ++requests;
    };
    // The wait's cancel ends the mail request itself (its kind, 3): the dialog is usable
    // again at once, though the server has not answered.
    Realm("auth reply late");
    resend();
    ASSERT_TRUE(FrameGetChild(dialog, ACTVALIDATION_CHILD_WAIT));
    // Notification 7 is the cancel of the wait; from the error box below the same number means try
    // again.
    FrameNotifyParent(FrameGetChild(dialog, ACTVALIDATION_CHILD_WAIT), 7, 0, 0);
    EXPECT_TRUE(Pump([&] { return FrameIsEnabled(dialog); }));
    EXPECT_FALSE(FrameGetChild(dialog, ACTVALIDATION_CHILD_WAIT));
    EXPECT_FALSE(FrameGetChild(dialog, ACTVALIDATION_CHILD_ERROR));
    Realm("auth release");
    // An error of the server: its box, and a try again from there.
    Realm("auth reply error 5");
    // The request reaches the server as before, but the answer is now error 5, so the wait ends in
    // the error box.
    resend();
    ASSERT_TRUE(Pump([&] { return FrameGetChild(dialog, ACTVALIDATION_CHILD_ERROR) != 0; }));
    // Set before the try again, which would otherwise get error 5 once more.
    Realm("auth reply ok");
    FrameNotifyParent(FrameGetChild(dialog, ACTVALIDATION_CHILD_ERROR), 7, 0, 0);      // try again
    ASSERT_TRUE(Pump([this] { return FrameGetChild(m_screen, ACTFRLOGIN_CHILD_NOTICE) != 0; }));
    EXPECT_FALSE(Dialog(DLG_VALIDATION_ERROR));
    EXPECT_TRUE(FrameIsShown(Dialog(DLG_LOGIN)));
    // Confirming the notice goes on with the login: terms accepted, no matrix card.
    FrameNotifyParent(FrameGetChild(m_screen, ACTFRLOGIN_CHILD_NOTICE), FRAME_NOTIFY_EX, 0, 0);
    // Checked without pumping: the login must be done by the time the notice's confirmation has
    // been handled.
    EXPECT_EQ(1u, s_done.size());
}

TEST_F(ActLoginRealmTest, EmailChangedNamesBothAddresses) {
    LogIn(L"returned@realm.example");
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Dialog(DLG_VALIDATION_ERROR));
    FrameNotifyParent(FrameGetChild(Dialog(DLG_VALIDATION_ERROR), ACTVALIDATION_CHILD_CHANGE),
        CTL_TEXTML_NOTIFY_CLICKED, 1, 0);
    const FrameId rename = Dialog(DLG_RENAME);
    ASSERT_TRUE(rename);
    EXPECT_FALSE(Dialog(DLG_VALIDATION_ERROR));
    const unsigned requests = (unsigned)atoi(Realm("auth count requests").c_str());
    // Sets the text and then sends the change notification itself. Nothing here enables the submit
    // button, so Click's check also shows that the dialog enabled it from these changes.
    auto type = [rename] (uint32_t code, const wchar_t text[]) {
        const FrameId edit = FrameGetChild(rename, code);
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)text, nullptr);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    };
    type(ACTCHANGEEMAIL_CHILD_EMAIL1, L"Moved@Realm.Example");
    type(ACTCHANGEEMAIL_CHILD_EMAIL2, L"moved@realm.example");
    type(ACTCHANGEEMAIL_CHILD_PASS, PASSWORD);
    Click(FrameGetChild(rename, ACTCHANGEEMAIL_CHILD_SUBMIT));
    // Looked for without pumping, since the dialog compares the two addresses itself before it
    // sends anything.
    ASSERT_TRUE(FrameGetChild(rename, ACTCHANGEEMAIL_CHILD_BOX)) << "a repetition that differs in case";
    FrameNotifyParent(FrameGetChild(rename, ACTCHANGEEMAIL_CHILD_BOX), 6, 0, 0);
    EXPECT_EQ(requests, (unsigned)atoi(Realm("auth count requests").c_str())) << "nothing was sent";
    // The first address now matches the second, which still holds its text from before; the
    // password is typed again.
    type(ACTCHANGEEMAIL_CHILD_EMAIL1, L"moved@realm.example");
    type(ACTCHANGEEMAIL_CHILD_PASS, PASSWORD);
    Click(FrameGetChild(rename, ACTCHANGEEMAIL_CHILD_SUBMIT));
    // Child code of the box the login screen puts up once the e-mail has been changed.
    const uint32_t CHILD_EMAIL_CHANGED = 8;
    ASSERT_TRUE(Pump([this] { return FrameGetChild(m_screen, CHILD_EMAIL_CHANGED) != 0; }));
    EXPECT_EQ("ok", AuthInfo("proof"));
    EXPECT_FALSE(Dialog(DLG_RENAME));
    EXPECT_TRUE(FrameIsShown(Dialog(DLG_LOGIN)));
    EXPECT_TRUE(s_done.empty()) << "a change of e-mail logs out";
}

TEST_F(ActLoginRealmTest, AccountCreatedRefusedAndCorrected) {
    s_address.clear();
    // The wizard's parent: the host takes its notification 6 for a login.
    const FrameId capture = FrameCreate(m_host, 0, 70, AddressCaptureProc, nullptr, nullptr);
    FrameSetRect(capture, { 0, 0 }, { 1024, 768 });
    // Without the subscription AddressCaptureProc would not see the posted address, and the wait
    // near the end would fail.
    FrameSubscribeMsg(capture, FRAME_MSG_POSTED_EVENT);
    int32_t territory = 0;
    const FrameId wizard = FrameCreate(capture, 0, 1, ActCreateProc, &territory, nullptr);
    Click(FrameGetChild(FrameGetChild(wizard, ACTCREATE_ROW_START), ACTCREATE_START_CHILD_CREATE));
    Click(FrameGetChild(wizard, ACTCREATE_ROW_NEXT));
    const FrameId address = FrameGetChild(wizard, ACTCREATE_ROW_ADDRESS);
    ACCOUNT_ADDRESS sent = {};
    wcscpy(sent.firstName, L"Ann");
    wcscpy(sent.lastName, L"Lee");
    wcscpy(sent.address1, L"1 Realm Road");
    wcscpy(sent.postalCode, L"12345");
    wcscpy(sent.city, L"Town");
    wcscpy(sent.country, L"united states");
    // The message fills the rows; the notification that follows tells the page a country was
    // chosen, as picking it from the list would.
    FrameSendMsg(address, ACTCRADDRESS_MSG_SET, &sent, nullptr);
    FrameNotifyParent(FrameGetChild(address, ACTCRADDRESS_CHILD_COUNTRY), CTL_DROPLIST_NOTIFY_CHOSEN, 0, 0);
    Click(FrameGetChild(wizard, ACTCREATE_ROW_NEXT));
    const FrameId email = FrameGetChild(wizard, ACTCREATE_ROW_EMAIL);
    ASSERT_TRUE(email);
    // Fills both e-mail rows with the same address and both password rows with the same password,
    // so that the repetitions match. Each edit reports its change, which lets the wizard judge the
    // rows.
    auto fill = [email] (const wchar_t address[]) {
        const wchar_t * const texts[] = { address, address, L"sevench", L"sevench" };
        const uint32_t codes[] = { ACTCREMAIL_CHILD_EMAIL, ACTCREMAIL_CHILD_EMAIL_VERIFY, ACTCREMAIL_CHILD_PASSWORD,
            ACTCREMAIL_CHILD_PASSWORD_VERIFY };
        for (unsigned i = 0; i < 4; ++i) {
            FrameSendMsg(FrameGetChild(email, codes[i]), CTL_EDIT_MSG_SET_TEXT, (void *)texts[i], nullptr);
            FrameNotifyParent(FrameGetChild(email, codes[i]), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        }
    };
    // An e-mail that has an account: the error, then the rows again.
    fill(L"one@realm.example");
    Click(FrameGetChild(wizard, ACTCREATE_ROW_CREATE));
    // Has to be checked before the pump, while the request is still open; the answer removes the
    // wait.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(wizard, ACTCREATE_ROW_PREV))) << "every row waits";
    ASSERT_TRUE(Pump([&] { return FrameGetChild(wizard, ACTCREATE_CHILD_ERROR) != 0; }));
    EXPECT_FALSE(FrameGetChild(wizard, ACTCREATE_CHILD_WAIT));
    FrameNotifyParent(FrameGetChild(wizard, ACTCREATE_CHILD_ERROR), 6, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(wizard, ACTCREATE_ROW_PREV)));
    // The dash stands for no account created, so the refused e-mail left nothing behind on the
    // realm.
    EXPECT_EQ("-", Realm("auth created"));

    fill(L"Fresh@Realm.Example");
    Click(FrameGetChild(wizard, ACTCREATE_ROW_CREATE));
    ASSERT_TRUE(Pump([&] { return FrameGetChild(wizard, ACTCREATE_CHILD_SUCCESS) != 0; }));
    // The mixed case typed above comes back in lower case.
    EXPECT_EQ("fresh@realm.example", Realm("auth created"));
    // The address went out after the success; the server gives it back.
    NetCliRequestAccountAddress();
    // Waits for exactly the size of the structure, so the copy below fills all of it and reads
    // nothing past the end of the vector.
    ASSERT_TRUE(Pump([] { return s_address.size() == sizeof(NetCliAccountAddress); }));
    NetCliAccountAddress back;
    memcpy(&back, s_address.data(), sizeof(back));
    EXPECT_EQ(0u, back.error);
    // text1, text3, text5 and text7 match the first name, street, postal code and country entered
    // above. The country went in as "united states" and comes back with capitals.
    EXPECT_STREQ(L"Ann", back.text1);
    EXPECT_STREQ(L"1 Realm Road", back.text3);
    EXPECT_STREQ(L"12345", back.text5);
    EXPECT_STREQ(L"United States", back.text7);
    FrameNotifyParent(FrameGetChild(wizard, ACTCREATE_CHILD_SUCCESS), 6, 0, 0);
}

TEST_F(ActLoginRealmTest, PlayTimePackagesInTheContentList) {
    LogIn(L"type12@realm.example");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(1u, s_done.size()) << "territory 4 has no terms";
    // Set before the wizard is created: 0 minutes left, one package of 10 hours and two of 20
    // hours, as the expected texts below show.
    Realm("auth content 0 10:1 20:2");
    const FrameId wizard = FrameCreate(m_host, 0, 72, ActEditProc, nullptr, nullptr);
    const FrameId content = FrameGetChild(wizard, ACTEDIT_ROW_CONTENT);
    ASSERT_TRUE(content) << "type 12 opens the content list";
    EXPECT_TRUE(FrameGetChild(content, ACTEDCONTENT_CHILD_BILLING));
    const FrameId major = CtlViewGetPage(FrameGetChild(content, ACTEDCONTENT_CHILD_MAJOR));
    ASSERT_TRUE(Pump([&] { return CtlFrameListGetItemFrameId(major, 1) != 0; }));
    // A count of 1 uses text 89 and larger counts text 88. The length is given in seconds, so 10
    // hours are 36000 and 20 hours 72000.
    const std::wstring one = TextEncode(89, TEXT_PARAM_NUM_FIRST, 1, TEXT_PARAM_CODED_FIRST,
        ConstTimeFormatSimpleElapsed(10 * 3600), 0);
    const std::wstring two = TextEncode(88, TEXT_PARAM_NUM_FIRST, 2, TEXT_PARAM_CODED_FIRST,
        ConstTimeFormatSimpleElapsed(20 * 3600), 0);
    EXPECT_EQ(one, CodedOf(CtlFrameListGetItemFrameId(major, 0), CTLTEXT_MSG_GET_CODED));
    EXPECT_EQ(two, CodedOf(CtlFrameListGetItemFrameId(major, 1), CTLTEXT_MSG_GET_CODED));
    // Two packages fill rows 0 and 1; a row 2 would mean that the 0 minutes had been listed as
    // well.
    EXPECT_FALSE(CtlFrameListGetItemFrameId(major, 2)) << "no minutes left: only the packages";
}

} // namespace
