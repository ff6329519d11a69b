// Mailing a report to the test realm's relay (tests/realm/servers/smtp.py), in the test
// process: the relay records each session and message in the realm's folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "base/os/win32/exe/errdump/errdump_local.h"
#include "support/child.h"
#include "support/realm.h"
#include "support/waitscale.h"

namespace {

const DWORD MAIL_WAIT_MS = waitscale::Ms(30000);

// A report buffer as the crash report hands it over: text, then room for the mail.
struct MailBuffer {
    std::vector<char> bytes;
    explicit MailBuffer (const std::string & text) : bytes(text.size() + 1 + ERR_MAIL_PARAMS_BYTES) {
        memcpy(bytes.data(), text.c_str(), text.size() + 1);
    }
};

struct MailResult {
    DWORD       exitCode = STILL_ACTIVE;
    DWORD       ms = 0;
    std::string session;     // the relay's transcript
    std::string message;     // the message as received, unstuffed
};

MailResult Mail (const std::string & mode, const std::string & report, const char notes[], bool sign,
    const char relay[] = nullptr) {
    MailResult result;
    std::string before = realm::Control("smtp last");
    EXPECT_EQ("ok", realm::Control("smtp mode " + mode));
    std::string address = relay ? relay : realm::Address("smtp");
    MailBuffer buffer(report);
    DWORD start = GetTickCount();
    HANDLE thread = ErrMailReport("game.exe", address.c_str(), "Assertion", "src\\base\\thing.cpp", 42, notes,
        buffer.bytes.size(), buffer.bytes.data(), false, sign);
    EXPECT_NE(nullptr, thread);
    if (!thread)
        return result;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, MAIL_WAIT_MS)) << mode;
    result.ms = GetTickCount() - start;
    GetExitCodeThread(thread, &result.exitCode);
    CloseHandle(thread);
    // The relay writes its record as the session ends, which may be after our end.
    std::string last = before;
    if (!relay)
        last = realm::Control("smtp next " + (before.compare(0, 3, "ok ") ? std::string("-") : before.substr(3)));
    if (last.compare(0, 3, "ok ") == 0 && last != before) {
        std::string base = realm::Folder() + last.substr(3);
        result.session = child::ReadFile(base + ".session");
        result.message = child::ReadFile(base + ".eml");
    }
    return result;
}

} // namespace

TEST(ErrMail, MessageAndDialogue) {
    // Lines that begin with a dot, a lone dot, in the report and in the notes.
    std::string report = "*--> Crash <--*\r\n.hidden\r\n..two\r\n.\r\nend of report";
    ErrSetReplyAddress(L"player@realm.test\r\n.\r\nrcpt to:<evil@elsewhere.test>");
    MailResult sent = Mail("normal", report, ".note one\r\n.\r\nbare\nfeed and bare\rreturn", true);
    ASSERT_EQ(0u, sent.exitCode) << sent.session;

    EXPECT_EQ("prefix 08\n"
              "helo client.realm.test\n"
              "mail from:<noreply@realm.test>\n"
              "rcpt to:<crash@realm.test>\n"
              "rcpt to:<triage@realm.test>\n"
              "data\n"
              "<message " + std::to_string(sent.message.size()) + " bytes>\n"
              "quit\n", sent.session);
    EXPECT_EQ("From: noreply@realm.test <noreply@realm.test>\r\n"
              "To: crash@realm.test; triage@realm.test\r\n"
              "Subject: Error:Assertion game.exe (thing.cpp:42) (notes)\r\n"
              "Content-Type: text/plain; charset=\"utf-8\"\r\n"
              "\r\n" + report + "\r\n"
              "*--> Email from <--*\r\n"
              "player@realm.test\r\n"
              "\r\n"
              "User notes:\r\n"
              ".note one\r\n.\r\nbare\r\nfeed and bare\r\nreturn\r\n"
              "\r\n", sent.message);
}

TEST(ErrMail, NoNotesAndNoReplyAddress) {
    MailResult sent = Mail("normal", "report text", "", false);
    ASSERT_EQ(0u, sent.exitCode) << sent.session;
    EXPECT_NE(std::string::npos, sent.message.find("Subject: Error:Assertion game.exe (thing.cpp:42)\r\n"));
    EXPECT_NE(std::string::npos, sent.message.find("report text\r\n*--> Email from <--*\r\nnoreply@realm.test\r\n\r\n"));
    EXPECT_EQ(std::string::npos, sent.message.find("User notes:"));
}

TEST(ErrMail, RelayBehaviours) {
    static const struct Case {
        const char * mode;
        DWORD        exitCode;
        bool         message;
    } s_cases[] = {
        { "multiline",  0, true },    // only the line with a blank after the code advances
        { "longline",   0, true },    // lines longer than the reply buffer are dropped whole
        { "refuse",     1, false },
        { "fail",       1, false },   // 550 to everything: never advances, ends when the relay hangs up
        { "garbage",    1, false },
        { "earlyclose", 1, false },
        { "reject",     1, true },    // received, then refused: not sent
    };
    for (const Case & c : s_cases) {
        MailResult sent = Mail(c.mode, "report text", "note", true);
        EXPECT_EQ(c.exitCode, sent.exitCode) << c.mode << "\n" << sent.session;
        EXPECT_EQ(c.message, sent.message.find("report text\r\n*--> Email from <--*") != std::string::npos) << c.mode;
        EXPECT_LT(sent.ms, 15000u) << c.mode;
    }

    // Nobody listening on the port: the connect fails at once.
    MailResult none = Mail("normal", "report text", "", false, "127.0.0.1:1");
    EXPECT_EQ(1u, none.exitCode);
}
