// The login through the signed stand-in login library against the realm's login server:
// the login result and its effects, the library's notifications, how the library is
// written, checked and loaded, and the requests that follow a login.
#include <windows.h>
#include <shlobj.h>
#include <cstring>
#include "netclitest.h"
#include "base/crypt/cptsha.h"
#include "base/os/win32/osinstall.h"
#include "base/rtl/file.h"
#include "support/diskfile.h"
#include "support/loglines.h"
#include "support/portal.h"

using namespace netclitest;

namespace {

const uint32_t LIBRARY_FILE     = 376457;
const wchar_t  PASSWORD[]       = L"realm-secret";      // the realm's PORTAL_PASSWORD
const wchar_t  ONE[]            = L"one@realm.example";
const wchar_t  LIBRARY_NAME[]   = L"VdLoginClient.dll";

void StoreLibrary (const std::vector<uint8_t> & bytes) {
    ASSERT_FALSE(bytes.empty()) << "the stand-in's files: " << portal::Path(portal::SIGNED);
    HFile file = FileOpenStream(nullptr, LIBRARY_FILE, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileWrite(file, bytes.data(), (unsigned)bytes.size()));
    EXPECT_TRUE(FileWaitWrites(file));
    FileClose(file);
}

// The portal user id the realm gives an account (realmconst.portal_user_id).
std::vector<uint8_t> UserId (const char email[]) {
    const std::string text = std::string("user:") + email;
    Sha256Info info;
    Sha256Init(&info);
    Sha256Update(&info, text.data(), (unsigned)text.size());
    uint8_t digest[SHA256_DIGEST_BYTES];
    Sha256Final(&info, digest);
    return std::vector<uint8_t>(digest, digest + 16);
}

class NetCliLoginTest : public NetCliTest {
protected:
    void SetUp () override {
        NetCliTest::SetUp();
        m_folder = diskfile::TempPath(L"ncp");
        DeleteFileW(m_folder.c_str());
        ASSERT_TRUE(CreateDirectoryW(m_folder.c_str(), nullptr));
        const std::wstring folder = m_folder;
        OnGame([folder] { NetCliLibrarySetFolder(folder.c_str()); });
        FileDelete(nullptr, LIBRARY_FILE);
        FileDelete(nullptr, 10);
        InstallSetAdminRightsOverride(-1);
    }

    void TearDown () override {
        NetCliTest::TearDown();
        OnGame([] { NetCliLibrarySetFolder(nullptr); });
        InstallSetAdminRightsOverride(-1);
        const std::wstring library = m_folder + L"\\" + LIBRARY_NAME;
        if (!DeleteFileW(library.c_str()))
            RemoveDirectoryW(library.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }

    // Starts with the signed stand-in in the archive and waits for the hello.
    void StartWithLibrary (const char name[] = portal::SIGNED) {
        StoreLibrary(portal::Read(name));
        StartCurrent();
    }

    Result Login (const wchar_t email[], const wchar_t character[] = L"Aria") {
        OnGame([email, character] { NetCliLogin(email, PASSWORD, character, L"second"); });
        Result result;
        EXPECT_TRUE(WaitResult(NET_RESULT_LOGIN, &result));
        return result;
    }

    NetCliLoginResult LoginRecord (const Result & result) {
        NetCliLoginResult record;
        memset(&record, 0, sizeof(record));
        EXPECT_EQ(sizeof(record), result.data.size());
        if (result.data.size() == sizeof(record))
            memcpy(&record, result.data.data(), sizeof(record));
        return record;
    }

    unsigned LoginError (const wchar_t email[]) {
        return LoginRecord(Login(email)).error;
    }

    std::wstring m_folder;
};

} // namespace

//============================================================================
// The login
//============================================================================

TEST_F(NetCliLoginTest, FullLoginGivesItsRecordEffectsAndTheCharacterList) {
    StartWithLibrary();
    OnGame([] { NetCliSetLanguage(8); });
    const unsigned logins = RealmCount("auth", "logins");
    const Result result = Login(ONE);
    const NetCliLoginResult record = LoginRecord(result);
    ASSERT_EQ(0u, record.error);
    EXPECT_EQ(logins + 1, RealmCount("auth", "logins"));
    EXPECT_EQ("one@realm.example/RealmOne", RealmInfo("auth", "login"));
    EXPECT_STREQ(ONE, record.email);
    EXPECT_STREQ(L"Aria", record.character);
    EXPECT_STREQ(L"second", record.secondField);
    EXPECT_EQ(2u, record.territory);
    EXPECT_EQ(2u, record.accountStatus);
    EXPECT_EQ(0x1234u, record.w2);
    EXPECT_EQ(4u, record.accountType);
    EXPECT_EQ(0x4000000000000001ull, record.access);
    EXPECT_EQ(0x10ull, record.content);
    EXPECT_EQ(9u, record.value);
    EXPECT_EQ(41u, record.counter);
    EXPECT_EQ(UserId("one@realm.example"), std::vector<uint8_t>(record.accountId, record.accountId + 16));

    // Status first, then the login, then the session.
    Result status, session;
    ASSERT_TRUE(WaitResult(NET_RESULT_ACCOUNT_STATUS, &status));
    EXPECT_EQ(2u, status.Word(0));
    ASSERT_TRUE(WaitResult(NET_RESULT_SESSION, &session));
    EXPECT_EQ(1u, session.Word(0));
    EXPECT_EQ("92/" + RealmInfo("auth", "clientid"), RealmInfo("auth", "sysinfo"));
    EXPECT_EQ("-", RealmInfo("auth", "friendstatus"));

    OnGame([&record] {
        EXPECT_EQ(2u, NetCliGetAccountTerritory());
        EXPECT_EQ(2u, NetCliGetTerritory());
        EXPECT_EQ(4u, NetCliGetAccountType());
        EXPECT_EQ(0x4000000000000001ull, NetCliGetAccountAccess(0));
        EXPECT_EQ(0x400000000000003Full, NetCliGetAccountAccess(1));
        EXPECT_EQ(0x10ull | 1ull << 17 | 1ull << 32, NetCliGetAccountContent(1));
        EXPECT_EQ(41u, NetCliGetAccountCounter());
        EXPECT_EQ(9u, NetCliGetAccountUnlockCount(5));
        EXPECT_EQ(3u, NetCliGetAccountUnlockCount(7));
        EXPECT_EQ(1u, NetCliGetAccountUnlockCount(2));
        EXPECT_EQ(0u, NetCliGetAccountUnlockCount(4));
        EXPECT_TRUE(NetCliIsAuthSessionActive());
        EXPECT_EQ(0, memcmp(g_netCliAccount.characterId, record.characterId, 16));
        wchar_t email[NET_EMAIL_CHARS];
        NetCliGetAccountEmail(email, ARRSIZE(email));
        EXPECT_STREQ(ONE, email);
        NetCliCharacterInfo info;
        ASSERT_TRUE(NetCliGetCharacter(0, &info));
        EXPECT_STREQ(L"Aria", info.name);
        EXPECT_EQ(3u, info.value);
        EXPECT_EQ(10u, info.summaryBytes);
        ASSERT_TRUE(NetCliGetCharacter(1, &info));
        EXPECT_STREQ(L"Bram", info.name);
        EXPECT_FALSE(NetCliGetCharacter(2, &info));
        EXPECT_EQ(0u, info.summaryBytes);
        TArray<uint8_t> data;
        NetCliGetAccountData(&data);
        EXPECT_EQ(std::string("realm account data"), std::string(data.Ptr(), data.Ptr() + data.Count()));
        // The library got the language's code.
        typedef const wchar_t * (* LastLanguageFn) ();
        LastLanguageFn last = (LastLanguageFn)(void (*)())
            GetProcAddress(GetModuleHandleW(L"VdLoginClient.dll"), "StandInLastLanguage");
        ASSERT_TRUE(last);
        EXPECT_STREQ(L"ja", last());
    });
    EXPECT_EQ("-", Realm("auth faults"));
}

TEST_F(NetCliLoginTest, LoginWithoutCharacterTakesTheFirstAndSendsFriendStatus1) {
    StartWithLibrary();
    OnGame([] { NetCliLogin(ONE, PASSWORD, nullptr, nullptr); });
    Result result;
    ASSERT_TRUE(WaitResult(NET_RESULT_LOGIN, &result));
    EXPECT_EQ(0u, result.Word(0));
    ASSERT_TRUE(WaitResult(NET_RESULT_SESSION));
    OnGame([] { EXPECT_STREQ(L"Aria", g_netCliAccount.characterName); });
    // Sent at once after the login: a request behind it arrives after it.
    OnGame([] { NetCliRequestEmailValidation(); });
    ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION));
    EXPECT_EQ("1", RealmInfo("auth", "friendstatus"));

    // Logging out forgets the account and reports the session.
    OnGame([] { NetCliLogout(); });
    Result session;
    ASSERT_TRUE(WaitResult(NET_RESULT_SESSION, &session));
    EXPECT_EQ(0u, session.Word(0));
    OnGame([] {
        NetCliCharacterInfo info;
        EXPECT_FALSE(NetCliGetCharacter(0, &info));
        EXPECT_EQ(0u, NetCliGetAccountAccess(1));
    });
    EXPECT_EQ(1u, RealmWait("auth", "logouts", 1));
}

// Every path of the library's notifications: the error, and what the status words carry.
TEST_F(NetCliLoginTest, LibraryNotificationsBecomeLoginResults) {
    StartWithLibrary();
    struct Case {
        const wchar_t * email;
        unsigned        error;
        uint16_t        status0;      // the library's own error code
    };
    const Case cases[] = {
        { L"none@realm.example", NET_ERROR_LIBRARY_NO_ACCOUNT, 0 },
        { L"listerror@realm.example", NET_ERROR_LIBRARY_LIST_FAILED, 17 },
        { L"locked@realm.example", NET_ERROR_LIBRARY_LOCKED, 42 },
        { L"tokenerror@realm.example", 6, 6 },
        { L"noticeerror@realm.example", 9, 9 },
        { L"unknown@realm.example", NET_ERROR_LIBRARY_NOTIFY, 0 },
        { L"nobody@realm.example", 3, 3 },                      // no such account
        { L"two@realm.example", NET_ERROR_LIBRARY_ACCOUNTS, 0 },
    };
    CLogLines log;
    const unsigned logins = RealmCount("auth", "logins");
    for (const Case & c : cases) {
        const NetCliLoginResult record = LoginRecord(Login(c.email));
        EXPECT_EQ(c.error, record.error) << c.email;
        EXPECT_EQ(c.status0, record.libraryStatus[0]) << c.email;
    }
    EXPECT_TRUE(log.Saw(L"Unknown PortalNotify code = PORTAL_NOTIFY_AUTH_PORTAL_ID"));
    EXPECT_TRUE(log.Saw(L"Too many Vd1 accounts associated with this portal account (n=2)"));
    EXPECT_TRUE(log.Saw(L"No Vd1 account associated with this portal account"));
    EXPECT_EQ(logins, RealmCount("auth", "logins"));

    // After two accounts, a choice gets the token of the one chosen.
    OnGame([] {
        uintptr_t count = 0;
        const wchar_t * const * names = nullptr;
        NetCliGetGameAccountList(&count, &names);
        ASSERT_EQ(2u, count);
        EXPECT_STREQ(L"RealmTwoB", names[1]);
        NetCliChooseGameAccount(names[1]);
    });
    Result result;
    ASSERT_TRUE(WaitResult(NET_RESULT_LOGIN, &result));
    EXPECT_EQ(0u, result.Word(0));
    EXPECT_EQ("two@realm.example/RealmTwoB", RealmInfo("auth", "login"));

    // A notice without an error reaches the interface as result 205, and no login result.
    OnGame([] { NetCliLogin(L"notice@realm.example", PASSWORD, L"", L""); });
    Result notice;
    ASSERT_TRUE(WaitResult(NET_RESULT_PORTAL_NOTICE, &notice));
    EXPECT_EQ(4660u, notice.Word(0));
}

//============================================================================
// Writing, checking and loading the library
//============================================================================

TEST_F(NetCliLoginTest, AnIdenticalLibraryIsNotRewritten) {
    const std::vector<uint8_t> bytes = portal::Read(portal::SIGNED);
    const std::wstring path = m_folder + L"\\" + LIBRARY_NAME;
    ASSERT_TRUE(diskfile::Write(path, bytes.data(), bytes.size()));
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    const FILETIME old = { 0x12345678, 0x01C00000 };
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &old));
    CloseHandle(file);
    StartWithLibrary();
    EXPECT_EQ(0u, Login(ONE).Word(0));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(old.dwLowDateTime, data.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(old.dwHighDateTime, data.ftLastWriteTime.dwHighDateTime);
}

// A library that is not the program's signer's, or lacks a function, stays unloaded:
// the log says why and every login reports 248.
TEST_F(NetCliLoginTest, RefusedLibrariesLeaveLoginsFailingWith248) {
    std::vector<uint8_t> flipped = portal::Read(portal::SIGNED);
    ASSERT_GT(flipped.size(), 0x1000u);
    flipped[0x1000] ^= 1;
    struct Case {
        const char *         name;
        std::vector<uint8_t> bytes;
        const wchar_t *      logged;
    };
    const unsigned logins = RealmCount("auth", "logins");
    const Case cases[] = {
        { "a flipped byte", flipped, L"Refused Portal .dll" },
        { "another signer", portal::Read(portal::OTHER), L"another signer" },
        { "unsigned", portal::Read(portal::UNSIGNED), L"unsigned" },
        { "no PortalGetGameAccountList", portal::Read(portal::NO_LIST),
          L"Portal function PortalGetGameAccountList not found in DLL" },
    };
    for (const Case & c : cases) {
        CLogLines log;
        StoreLibrary(c.bytes);
        Start();
        EXPECT_EQ(NET_ERROR_LIBRARY_NOT_LOADED, Login(ONE).Word(0)) << c.name;
        EXPECT_TRUE(log.Saw(c.logged)) << c.name;
        EXPECT_TRUE(log.Saw(L"Portal initialized = 0")) << c.name;
        Stop();
        EXPECT_EQ(nullptr, GetModuleHandleW(LIBRARY_NAME)) << c.name;
    }
    EXPECT_EQ(logins, RealmCount("auth", "logins"));
}

// A folder named like the library refuses the file (access denied): with administrator
// rights a temporary copy in the private folder is used and deleted at unload; without,
// the client does not start.
TEST_F(NetCliLoginTest, AnUnwritableLibraryPathNeedsRights) {
    const std::wstring blocked = m_folder + L"\\" + LIBRARY_NAME;
    ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
    StoreLibrary(portal::Read(portal::SIGNED));

    InstallSetAdminRightsOverride(0);
    bool started = true;
    OnGame([&started] { started = NetCliInit(6112); });
    EXPECT_FALSE(started);
    EXPECT_EQ(nullptr, GetModuleHandleW(LIBRARY_NAME));

    InstallSetAdminRightsOverride(1);
    StartCurrent();
    EXPECT_EQ(0u, Login(ONE).Word(0));
    wchar_t local[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local)));
    const std::wstring pattern = std::wstring(local) + L"\\Veldrune\\Portal\\VdA*.dll";
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    EXPECT_NE(INVALID_HANDLE_VALUE, find) << "no temporary copy";
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    Stop();
    find = FindFirstFileW(pattern.c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, find) << "the temporary copy is left";
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    RemoveDirectoryW(blocked.c_str());
}
