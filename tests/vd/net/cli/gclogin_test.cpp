// The login through the signed stand-in login library against the realm's login server:
// the login result and its effects, the library's notifications, how the library is
// written, checked and loaded, and the requests that follow a login.
#include <windows.h>
#include <shlobj.h>
#include <cstring>
#include "netclitest.h"
#include "base/crypt/cptsha.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/install/install.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "support/diskfile.h"
#include "support/loglines.h"
#include "support/portallogin.h"

using namespace netclitest;

namespace {

const wchar_t  PASSWORD[]       = L"realm-secret";      // the realm's PORTAL_PASSWORD
const wchar_t  ONE[]            = L"one@realm.example";
const wchar_t  LIBRARY_NAME[]   = L"VdLoginClient.dll";

void StoreLibrary (const std::vector<uint8_t> & bytes) {
    ASSERT_FALSE(bytes.empty()) << "the stand-in's files: " << portal::Path(portal::SIGNED);
    HFile file = FileOpenStream(nullptr, portal::ARCHIVE_FILE, 0, FILE_OPEN_WRITE, nullptr);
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
        FileDelete(nullptr, portal::ARCHIVE_FILE);
        FileDelete(nullptr, 10);
        InstallSetAdminRightsForTest(1);
    }

    void TearDown () override {
        NetCliTest::TearDown();
        OnGame([] { NetCliLibrarySetFolder(nullptr); });
        InstallSetAdminRightsForTest(1);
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

//============================================================================
// The login
//============================================================================

TEST_F(NetCliLoginTest, FullLoginGivesItsRecordEffectsAndTheCharacterList) {
    StartWithLibrary();
    OnGame([] { NetCliSetLanguage(8); });
    const unsigned logins = RealmCount("auth", "logins");
    const unsigned friendStatuses = RealmCount("auth", "friendstatuses");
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
    EXPECT_EQ(friendStatuses, RealmCount("auth", "friendstatuses"));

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
    const unsigned logouts = RealmCount("auth", "logouts");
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
    EXPECT_EQ(logouts + 1, RealmWait("auth", "logouts", logouts + 1));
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

    InstallSetAdminRightsForTest(0);
    bool started = true;
    OnGame([&started] { started = NetCliInit(6112); });
    EXPECT_FALSE(started);
    EXPECT_EQ(nullptr, GetModuleHandleW(LIBRARY_NAME));

    InstallSetAdminRightsForTest(1);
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

//============================================================================
// Requests after a login
//============================================================================

TEST_F(NetCliLoginTest, AccountDataGoesInChunksAndSameDataStartsNothing) {
    StartWithLibrary();
    ASSERT_EQ(0u, Login(ONE).Word(0));
    std::vector<uint8_t> data(1200);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)(i * 7);
    bool started = false;
    OnGame([&] { started = NetCliSetAccountData((unsigned)data.size(), data.data()); });
    EXPECT_TRUE(started);
    Result stored;
    ASSERT_TRUE(WaitResult(NET_RESULT_ACCOUNT_DATA, &stored));
    EXPECT_EQ(0u, stored.Word(0));
    EXPECT_EQ("512/512/176", RealmInfo("auth", "chunks"));
    // What the server holds already starts no request.
    const unsigned requests = RealmCount("auth", "requests");
    OnGame([&] { EXPECT_TRUE(NetCliSetAccountData((unsigned)data.size(), data.data())); });
    OnGame([&] { EXPECT_TRUE(NetCliSetAccountData(0, nullptr)); });
    ASSERT_TRUE(WaitResult(NET_RESULT_ACCOUNT_DATA, &stored));
    EXPECT_EQ(0u, stored.Word(0));
    EXPECT_EQ("0", RealmInfo("auth", "chunks"));
    EXPECT_EQ(requests + 1, RealmCount("auth", "requests"));
    EXPECT_EQ("-", Realm("auth faults"));
}

TEST_F(NetCliLoginTest, ProofsMapPlayAndPurchase) {
    StartWithLibrary();
    ASSERT_EQ(0u, Login(ONE).Word(0));
    ASSERT_TRUE(WaitResult(NET_RESULT_SESSION));

    OnGame([] { NetCliChangePassword(PASSWORD, PASSWORD); });
    Result result;
    ASSERT_TRUE(WaitResult(NET_RESULT_PASSWORD_CHANGED, &result));
    EXPECT_EQ(0u, result.Word(0));
    EXPECT_EQ("ok", RealmInfo("auth", "proof"));
    OnGame([] { NetCliChangeEmail(L"New@Realm.Example", PASSWORD); });
    ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_CHANGED, &result));
    EXPECT_EQ(0u, result.Word(0));
    OnGame([] {
        wchar_t email[NET_EMAIL_CHARS];
        NetCliGetAccountEmail(email, ARRSIZE(email));
        EXPECT_STREQ(L"new@realm.example", email);     // status 2: the new one is kept
    });

    // The map reply names the game server, the map and a connection value of its own
    // (the realm's: the game type + 1000); the session result follows.
    const uint8_t id[16] = { 1, 2, 3 }, extra[16] = { 9 };
    OnGame([&] { NetCliRequestMap(5, 20, 1, (uint32_t)-3, L"Bram", id, extra, 3); });
    ASSERT_TRUE(WaitResult(NET_RESULT_MAP, &result));
    NetCliMapReply map;
    ASSERT_EQ(sizeof(map), result.data.size());
    memcpy(&map, result.data.data(), sizeof(map));
    EXPECT_EQ(0u, map.error);
    EXPECT_EQ(1005u, map.gameType);
    EXPECT_EQ(20u, map.mapId);
    EXPECT_EQ(2u, map.territory);
    EXPECT_EQ(0, memcmp(map.extra, extra, 16));
    const ExeAddr game = RealmAddr("game");
    EXPECT_EQ(game.addr, map.address.addr);
    EXPECT_EQ("5/20/1/2", RealmInfo("auth", "map"));
    ASSERT_TRUE(WaitResult(NET_RESULT_SESSION));

    const uint8_t summary[3] = { 7, 8, 9 };
    OnGame([&] { NetCliPlayCharacter(L"Bram", id, sizeof(summary), summary); });
    ASSERT_TRUE(WaitResult(NET_RESULT_CHARACTER_PLAYED, &result));
    EXPECT_EQ(0u, result.Word(0));
    OnGame([&] {
        NetCliCharacterInfo info;
        NetCliFindCharacter(L"Bram", &info);
        EXPECT_EQ(3u, info.summaryBytes);
        EXPECT_EQ(0, memcmp(info.summary, summary, 3));
        EXPECT_EQ(0, memcmp(info.characterId, id, 16));
    });

    // The card text and the code reach the realm only inside the encrypted pair.
    const uint32_t ids[2] = { 101, 102 }, values[2] = { 1, 2 }, words[5] = { 1, 2, 3, 4, 5 };
    const wchar_t * texts[14] = { L"a", L"b", L"c", L"d", L"e", L"4111222233334444", L"g", L"1/29", L"i", L"j",
        L"k", L"l", L"m", L"123" };
    OnGame([&] { NetCliStorePurchase(2, ids, values, words, texts); });
    ASSERT_TRUE(WaitResult(NET_RESULT_PURCHASE, &result));
    EXPECT_EQ(0u, result.Word(0));
    EXPECT_EQ(1u, result.Word(1));      // message 30's first word, after message 28's value
    EXPECT_EQ("4111222233334444:123", RealmInfo("auth", "decrypted"));
    EXPECT_EQ("-", Realm("auth faults"));
}

//============================================================================
// The message of the day
//============================================================================

std::vector<uint8_t> ReadMotd () {
    return ReadStream(nullptr, 10, 0);
}

TEST_F(NetCliLoginTest, MessageOfTheDayArrivesInChunksAndBadOnesChangeNothing) {
    ASSERT_EQ("", Realm("auth motd file 20000"));
    StartCurrent();
    ASSERT_TRUE(WaitResult(NET_RESULT_MOTD));
    const std::vector<uint8_t> file = ReadMotd();
    ASSERT_EQ(20000u, file.size());
    const std::string crc = RealmInfo("auth", "motdcrc");
    EXPECT_EQ(std::to_string(CrcCompute(0, file.data(), file.size())), crc);
    OnGame([] { EXPECT_EQ(0, NetCliGetMotdState()); });
    Stop();

    // The next connection sends its checksum; whatever is wrong leaves the file alone.
    for (const char * mode : { "empty", "oversize", "badcrc", "badsize", "badstream" }) {
        ASSERT_EQ("", Realm(std::string("auth motd ") + mode + " 3000"));
        StartCurrent();
        ASSERT_TRUE(WaitResult(NET_RESULT_MOTD)) << mode;
        EXPECT_EQ(crc, RealmInfo("auth", "motd")) << mode;
        EXPECT_EQ(file, ReadMotd()) << mode;
        Stop();
    }
    // A file of 0 bytes with a good checksum deletes it.
    ASSERT_EQ("", Realm("auth motd zero"));
    StartCurrent();
    ASSERT_TRUE(WaitResult(NET_RESULT_MOTD));
    EXPECT_TRUE(ReadMotd().empty());
    EXPECT_EQ("-", Realm("auth faults"));
}

// A message of the day that could not be stored is not claimed by the next hello: on an
// archive whose disk writes fail, the client keeps no checksum for the file it lost.
TEST_F(NetCliLoginTest, MessageOfTheDayNotStoredIsNotClaimed) {
    const std::wstring path = diskfile::TempPath(L"ncm");
    unsigned error = 99;
    HArchive archive = FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive) << error;
    UseArchive(archive);
    // A first start writes the client's records (its id, the address that worked), which
    // the later starts keep: the file's is then the first disk write.
    StartCurrent();
    Stop();
    ExeArchiveWaitIdle(FileGetExeObject(archive));

    ASSERT_EQ("", Realm("auth motd file 3000"));
    CLogLines log;
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 1);
    StartCurrent();
    ASSERT_TRUE(WaitResult(NET_RESULT_MOTD));
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 0);
    EXPECT_NE("0", RealmInfo("auth", "motdcrc"));
    EXPECT_TRUE(log.Saw(L"2:Message of the day not stored"));

    // The next connection of this run says it holds no file.
    ASSERT_EQ("", Realm("auth motd none"));
    const unsigned hellos = RealmCount("auth", "hellos");
    ASSERT_EQ("1", Realm("auth close"));
    // A request sent before the client has seen the close ends with "connection lost"
    // and opens nothing; asked again, it connects anew.
    for (unsigned attempt = 0; attempt < 3; ++attempt) {
        OnGame([] { NetCliRequestEmailValidation(); });
        Result result;
        ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
        if (result.Word(0) != NET_ERROR_CONN_LOST)
            break;
    }
    ASSERT_EQ(hellos + 1, RealmWait("auth", "hellos", hellos + 1));
    EXPECT_EQ("0", RealmInfo("auth", "motd"));
    Stop();
    UseArchive(nullptr);
    FileCloseArchive(archive);
    diskfile::WaitClosed(path.c_str());
    DeleteFileW(path.c_str());
}

//============================================================================
// Bad input
//============================================================================

// A message's wire bytes as hex: the id, then the fields already encoded.
std::string Message (uint16_t id, const std::vector<uint8_t> & fields) {
    static const char digits[] = "0123456789abcdef";
    std::vector<uint8_t> bytes = { (uint8_t)id, (uint8_t)(id >> 8) };
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    std::string hex;
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::vector<uint8_t> Cat (std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t> & part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

void Put32 (std::vector<uint8_t> * out, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

// Replies for no waiting transaction or of another kind, and values the tables cannot
// refuse: logged or ignored, never asserted; only unequal quote arrays end the connection.
TEST_F(NetCliLoginTest, BadAndOutOfOrderRepliesAssertNothing) {
    StartWithLibrary();
    ASSERT_EQ(0u, Login(ONE).Word(0));
    ASSERT_TRUE(WaitResult(NET_RESULT_SESSION));
    const uint32_t serial = 999;
    std::vector<uint8_t> s;
    Put32(&s, serial);
    auto with = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> fields = s;
        fields.insert(fields.end(), tail.begin(), tail.end());
        return fields;
    };
    const std::vector<std::string> messages = {
        Message(3, with({ 0, 0, 0, 0 })),                              // done, for nothing
        Message(4, with({ 2, 0, 'a', 0, 'b', 0 })),                    // text
        Message(20, with({ 1, 0, 0, 0 })),                             // status
        Message(22, with({ 3, 0, 1, 2, 3 })),                          // account data
        Message(7, with(std::vector<uint8_t>(16 + 4 + 2 + 2, 0))),     // a character
        Message(27, with(std::vector<uint8_t>(12, 0))),
        Message(34, with(std::vector<uint8_t>(12, 0))),
        Message(9, with(std::vector<uint8_t>(4 + 4 + 24 + 4, 0))),     // map reply
        Message(26, with({ 2, 0, 1, 20, 5 })),                         // districts
        Message(29, with(std::vector<uint8_t>(8, 0))),
        Message(35, with(std::vector<uint8_t>(4 + 48 + 2, 0))),        // a shop item
        Message(30, with(std::vector<uint8_t>(32, 0))),
        Message(36, with(std::vector<uint8_t>(4 + 4 + 6, 0))),
        Message(38, with({ 1, 0, 0, 0 })),
        Message(14, with({ 0, 0, 0, 0, 3, 0, 1, 2, 3 })),              // content list: 3 bytes
        Message(17, with(Cat({ { 1, 0, 0, 0 }, std::vector<uint8_t>(56, 0), { 3, 0, 1, 2, 3 }, { 0 },
            { 0, 0, 0, 0 } }))),                                       // 3 unlock bytes
        Message(24, Cat({ { 0, 0, 0, 0 }, { 1, 0, 0, 0, 0, 0, 0, 0 }, std::vector<uint8_t>(8, 0),
            { 5, 0 }, { 0, 0, 9, 0, 4 } })),                           // 5 unlock bytes
        Message(23, { 5, 0, 1, 2, 3, 4, 5 }),                           // a motd chunk, never ended here
        Message(19, { 0, 0, 0, 0 }),
    };
    for (const std::string & hex : messages)
        ASSERT_EQ("", Realm("auth inject " + hex));
    // The connection is still up: a request gets its answer.
    OnGame([] { NetCliRequestEmailValidation(); });
    ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION));
    EXPECT_EQ(0u, AuthState());
    OnGame([] {
        EXPECT_EQ(9u, NetCliGetAccountUnlockCount(0));   // message 24: {0, 9} kept, the odd byte dropped
        EXPECT_EQ(0u, NetCliGetAccountUnlockCount(5));
        EXPECT_EQ(1u, NetCliGetAccountAccess(0));
    });

    // Quote arrays of different counts end the connection.
    const unsigned ended = RealmCount("auth", "ended");
    ASSERT_EQ("", Realm("auth inject " + Message(31, with({ 1, 0, 5, 0, 0, 0, 0, 0 }))));
    EXPECT_EQ(ended + 1, RealmWait("auth", "ended", ended + 1));
}

TEST_F(NetCliLoginTest, ShutdownLeavesNoLibrary) {
    StartWithLibrary();
    ASSERT_EQ(0u, Login(ONE).Word(0));
    EXPECT_NE(nullptr, GetModuleHandleW(LIBRARY_NAME));
    Stop();
    EXPECT_EQ(nullptr, GetModuleHandleW(LIBRARY_NAME));
    const std::wstring path = m_folder + L"\\" + LIBRARY_NAME;
    EXPECT_TRUE(DeleteFileW(path.c_str()));     // nothing holds it
}

} // namespace
