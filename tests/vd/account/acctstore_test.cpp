// The template store in this process's own user folder: saving under cleaned names, the
// scan of folders and files, ids handed out again, cached loads, renaming (which loads
// first), deleting, files that cannot be read, written or deleted, hostile names, and a
// seeded fuzz of template files. A listener frame records the store's announcements.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include "accttest.h"
#include "support/framesys.h"
#include "support/fuzzseed.h"
#include "support/install.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/ospath.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "vd/account/acctstore.h"

using accttest::Skills;

namespace {

// One announcement of the store. The value is the message's data pointer taken as a number: a
// template id, or the template type when a type was loaded.
struct StorePost {
    uint32_t msg;
    uint32_t value;
};

// Shared by the listener procedure and the tests. It outlives a single test, so SetUp clears it
// before the listener exists.
std::vector<StorePost> & StorePosts () {
    static std::vector<StorePost> s_posts;
    return s_posts;
}

uint32_t StoreListenerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId < FRAME_MSG_EX)
        return FrameDefProc(hdr, data, result);
    // The pointer itself carries the number and is never read through; going by way of uintptr_t
    // makes the narrowing to 32 bits explicit.
    StorePosts().push_back({ hdr.msgId, (uint32_t)(uintptr_t)data });
    return 0;
}

// Deletes a folder from the inside out, because RemoveDirectoryW takes only empty folders. A
// folder that does not exist is no error: the search finds nothing and the last call fails without
// effect.
void RemoveTree (const std::wstring & folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            // Following these two entries would recurse into the same folder without end or climb
            // out of it.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else {
                // DeleteFileW refuses a read-only file, and a test that stops halfway can leave
                // one behind.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &data));
        // An open search keeps the folder in use, so it is closed before the folder itself is
        // removed.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

std::string ReadFileText (const std::wstring & path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<none>";
    char buffer[4096];
    DWORD read = 0;
    ReadFile(file, buffer, sizeof(buffer), &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
}

// Replaces the whole file, written byte for byte with no line end added. The assertion leaves just
// this helper: the calling test is marked failed but runs on.
void WriteFileText (const std::wstring & path, const std::string & text) {
    // CreateFileW makes no folders, so those of a name such as Sub\Deeper\c.txt have to exist
    // first.
    PathCreateDirectory(path.c_str(), PATH_CREATE_ALL_LEVELS | PATH_CREATE_PATH_IS_FILE);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
    CloseHandle(file);
}

// Each character is cut to its low byte, which is enough for the plain ASCII names and codes
// compared here.
std::string StoreNarrow (const std::wstring & text) {
    return std::string(text.begin(), text.end());
}

class AccountStoreTest : public ::testing::Test {
protected:
    // The install is set up before its user folder is asked for, and the template folder is
    // emptied before the store can scan it. Frames come last, since the listener needs the running
    // frame system.
    void SetUp () override {
        testinstall::Init("VdAccount");
        accttest::LoadGameData();
        StorePosts().clear();
        wchar_t userData[MAX_PATH];
        InstallGetUserDataPath(userData, MAX_PATH);
        m_user = userData;
        // Files left by a run that was broken off would be scanned too and would shift the ids,
        // which the tests expect to start at 1.
        RemoveTree(m_user + L"\\Templates");
        CreateDirectoryW(m_user.c_str(), nullptr);
        // If the frame system does not start, SetUp returns here and the test body is skipped. The
        // listener is then still 0, which TearDown checks.
        ASSERT_NO_FATAL_FAILURE(m_sys.Start(EVENT_CONTEXT_FLAG_INTERACTIVE)) << "no device: no frames";
        m_listener = FrameCreate(0, 0, 0, StoreListenerProc, nullptr, nullptr);
        for (uint32_t msg : { ACCOUNT_TEMPLATE_UI_MSG_ADDED, ACCOUNT_TEMPLATE_UI_MSG_REMOVED,
                              ACCOUNT_TEMPLATE_UI_MSG_LOADED, ACCOUNT_TEMPLATE_UI_MSG_REPLACED })
            FrameSubscribeMsg(m_listener, msg);
    }
    // The listener goes before the frame system that holds it. The template folder is removed
    // again at the end, so the next test starts with no files.
    void TearDown () override {
        if (m_listener)
            FrameDestroy(m_listener);
        m_sys.Stop();
        ConstGameDataUnload();
        RemoveTree(m_user + L"\\Templates");
    }

    std::wstring Skill (const std::wstring & name) const { return m_user + L"\\Templates\\Skills\\" + name; }
    std::wstring Equip (const std::wstring & name) const { return m_user + L"\\Templates\\Equipment\\" + name; }
    // The names of the type's templates in a folder, in id order.
    std::vector<std::string> List (uint32_t type, const wchar_t filter[] = L"") const {
        std::vector<std::string> names;
        // The id is the cursor: 0 starts the walk, each call moves it to the next match, and false
        // ends it. An empty filter means the type's top folder alone, not the folders below it.
        for (uint32_t id = 0; AccountCliTemplateGetNextInDir(type, filter, &id); )
            names.push_back(StoreNarrow(AccountCliTemplateGetFileName(id)));
        return names;
    }
    // The same walk over folders. A folder's name comes back with its path under the type folder
    // ("Sub\Deeper"), whereas a template's comes back bare ("c").
    std::vector<std::string> Dirs (uint32_t type, const wchar_t filter[] = L"") const {
        std::vector<std::string> names;
        for (uint32_t id = 0; AccountCliTemplateGetNextDir(type, filter, &id); )
            names.push_back(StoreNarrow(AccountCliTemplateGetDirName(id)));
        return names;
    }
    // Looks in the type's top folder only and compares letter case too. Ids start at 1, so 0 can
    // stand for not found.
    uint32_t Find (uint32_t type, const char name[]) const {
        for (uint32_t id = 0; AccountCliTemplateGetNextInDir(type, L"", &id); ) {
            if (StoreNarrow(AccountCliTemplateGetFileName(id)) == name)
                return id;
        }
        return 0;
    }
    // The values of one message in the order they were posted. It hides no global: the record is
    // read through StorePosts.
    std::vector<uint32_t> PostsOf (uint32_t msg) const {
        std::vector<uint32_t> values;
        for (const StorePost & post : StorePosts()) {
            if (post.msg == msg)
                values.push_back(post.value);
        }
        return values;
    }
    // The text a saved file should hold, made by the client's own encoder. The tests thus compare
    // the file with the encoder's result and not with a fixed string.
    static std::string CodeOf (const AccountTemplateDataSkill & data) {
        wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
        AccountCliTemplateEncodeSkills(data, code);
        return StoreNarrow(code);
    }

    std::wstring           m_user;
    framesys::CFrameSystem m_sys;
    FrameId                m_listener = 0;
};

// Made before main runs, so before SetUp has loaded the game data. The tests save it, load it and
// compare it byte for byte.
const AccountTemplateDataSkill s_build = Skills(1, 2, { {17, 12}, {22, 3} }, { 13, 14, 7, 0, 1 });

// Cleaning works on the text alone, so this test needs no fixture: no user folder, no frames and
// no game data.
TEST(AccountStoreName, Cleaning) {
    // In the first case the outer blanks, the leading dots, the colon and the question mark go,
    // which leaves MyBuild. A device name is refused in any part of the path and in either letter
    // case, also once a trailing blank is gone ("con "). Console and COM10 merely begin like one
    // and pass.
    static const struct Case {
        const wchar_t * name;
        const wchar_t * cleaned;     // null: refused
    } s_cases[] = {
        { L"  ..My:Build? ", L"MyBuild" },
        { L"a.b*c<d>e|f\"g?h/i", L"abcdefghi" },
        { L"Folder\\Name", L"Folder\\Name" },
        { L"\\Root", L"Root" },                          // the drive's root
        { L"\\\\server\\share\\x", L"server\\share\\x" }, // a network path
        { L"a\\\\\\b\\", L"a\\b" },
        { L"a \\  b", L"a\\b" },
        { L"\t\x01x\x1f", L"x" },
        { L"..\\..\\up", L"up" },
        { L"C:\\Windows\\x", L"C\\Windows\\x" },
        { L". . .", nullptr },
        { L"\\\\", nullptr },
        { L"CON", nullptr },
        { L"con ", nullptr },
        { L"sub\\NUL", nullptr },
        { L"COM1", nullptr },
        { L"lpt9\\x", nullptr },
        { L"CONOUT$", nullptr },
        { L"Console", L"Console" },
        { L"COM10", L"COM10" },
    };
    for (const Case & c : s_cases) {
        wchar_t out[ACCOUNT_TEMPLATE_NAME_CHARS];
        const bool ok = AccountTemplateCleanName(c.name, out, ARRSIZE(out));
        EXPECT_EQ(c.cleaned != nullptr, ok) << StoreNarrow(c.name);
        // The buffer is compared only after a success; a refused name makes no promise about what
        // it holds.
        if (c.cleaned && ok) {
            EXPECT_STREQ(c.cleaned, out) << StoreNarrow(c.name);
        }
    }
    // Four characters hold three letters and the terminator. The leading blanks are dropped before
    // the cut, so the result is "abc", and a name cut short still counts as a success.
    wchar_t small[4];
    EXPECT_TRUE(AccountTemplateCleanName(L"  abcdef", small, ARRSIZE(small)));
    EXPECT_STREQ(L"abc", small);
}

TEST_F(AccountStoreTest, SaveWritesTheCodeAloneUnderTheCleanedName) {
    uint32_t error = 0;
    // No type has been loaded before this save: the store takes it all the same and gives the
    // template the first id, 1.
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, L"  ..My:Build? ", s_build, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NONE, error);
    EXPECT_EQ(CodeOf(s_build), ReadFileText(Skill(L"MyBuild.txt")));
    ASSERT_EQ(std::vector<uint32_t>{ 1 }, PostsOf(ACCOUNT_TEMPLATE_UI_MSG_ADDED));
    EXPECT_EQ(ACCOUNT_TEMPLATE_TYPE_SKILL, AccountCliTemplateGetType(1));
    EXPECT_EQ(ACCOUNT_TEMPLATE_STORE_LOCAL, AccountCliTemplateGetStore(1));

    // The same name in other letters replaces the file and keeps the one record.
    const AccountTemplateDataSkill other = Skills(2, 0, { {25, 1} }, { 14 });
    // The error pointer may be null. The record keeps the spelling of the first save, so the list
    // below still says MyBuild.
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, L"MYBUILD", other, nullptr));
    EXPECT_EQ(std::vector<uint32_t>{ 1 }, PostsOf(ACCOUNT_TEMPLATE_UI_MSG_REPLACED));
    EXPECT_EQ(CodeOf(other), ReadFileText(Skill(L"MyBuild.txt")));
    EXPECT_EQ(std::vector<std::string>{ "MyBuild" }, List(ACCOUNT_TEMPLATE_TYPE_SKILL));
    AccountTemplateDataSkill loaded;
    ASSERT_TRUE(AccountCliTemplateLoadSkills(1, &loaded, &error));
    // The comparison covers the whole record, so the unused slots must come back the same as well.
    EXPECT_EQ(0, memcmp(&other, &loaded, sizeof(loaded)));

    // Nothing left of the name; a name in a subfolder; an equipment template.
    EXPECT_FALSE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, L" .. . ", s_build, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NAME, error);
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, L"PvP\\Monk", s_build, &error));
    EXPECT_EQ(CodeOf(s_build), ReadFileText(Skill(L"PvP\\Monk.txt")));
    // A folder filter ends in a backslash, and the names it yields leave the folder out.
    EXPECT_EQ(std::vector<std::string>{ "Monk" }, List(ACCOUNT_TEMPLATE_TYPE_SKILL, L"PvP\\"));
    // Zeroed first, so that the fields and item slots not set here have known values when the
    // record is encoded.
    AccountTemplateDataEquip equip = {};
    equip.itemCount = 1;
    equip.items[0] = { 2, 300, 2, { 389, 4, 0 }, 13 };
    ASSERT_TRUE(AccountCliTemplateSaveEquipment(ACCOUNT_TEMPLATE_STORE_LOCAL, L"Armour", equip, &error));
    wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateEncodeEquipment(equip, code);
    EXPECT_EQ(StoreNarrow(code), ReadFileText(Equip(L"Armour.txt")));
    // Both types draw on one row of ids: the two skill templates have 1 and 2, the equipment
    // template 3. Neither the replacing save nor the refused one used up an id.
    EXPECT_EQ(std::vector<uint32_t>({ 1, 2, 3 }), PostsOf(ACCOUNT_TEMPLATE_UI_MSG_ADDED));
    EXPECT_EQ(ACCOUNT_TEMPLATE_TYPE_EQUIP, AccountCliTemplateGetType(3));

    wchar_t folder[ACCOUNT_TEMPLATE_NAME_CHARS];
    AccountCliTemplateGetFolderPath(ACCOUNT_TEMPLATE_TYPE_EQUIP, folder);
    // Windows paths do not tell letter case apart, so the comparison does not either.
    EXPECT_EQ(0, lstrcmpiW((m_user + L"\\Templates\\Equipment").c_str(), folder));
}

// A hostile name either lands inside the type folder or is refused; nothing appears
// anywhere else.
TEST_F(AccountStoreTest, HostileNamesStayInsideOrAreRefused) {
    static const struct Case {
        // A string object and not a pointer, because the last case builds its name of 300 letters
        // at run time.
        std::wstring name;
        const wchar_t * file;       // where it lands under Templates\Skills; null: refused
    } s_cases[] = {
        { L"\\Rooted", L"Rooted.txt" },
        { L"\\\\localhost\\C$\\Shared", L"localhost\\C$\\Shared.txt" },
        { L"Deep\\\\\\\\Twice", L"Deep\\Twice.txt" },
        { L"..\\..\\..\\Escape", L"Escape.txt" },
        { L"C:\\Drive", L"C\\Drive.txt" },
        { L"CON", nullptr },
        { L"x\\nul", nullptr },
        { L"AUX ", nullptr },
        { std::wstring(300, L'w'), nullptr },
    };
    for (const Case & c : s_cases) {
        // Set to a value the checks do not expect, so a call that leaves the error untouched is
        // noticed.
        uint32_t error = 99;
        // The 300 letters are refused as a name and not cut to fit, while the 120 letters at the
        // end of the test are accepted.
        const bool saved = AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, c.name.c_str(), s_build, &error);
        EXPECT_EQ(c.file != nullptr, saved) << StoreNarrow(c.name);
        if (c.file)
            EXPECT_EQ(CodeOf(s_build), ReadFileText(Skill(c.file))) << StoreNarrow(c.name);
        else
            EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NAME, error) << StoreNarrow(c.name);
    }
    // These are the places the names would reach if a leading backslash, a share, a climb or a
    // drive letter were obeyed. A file of that name already on the drive would fail the check as
    // well.
    for (const wchar_t * outside : { L"C:\\Rooted.txt", L"C:\\Shared.txt", L"C:\\Escape.txt", L"C:\\Drive.txt" })
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(outside)) << StoreNarrow(outside);
    // Seen from Templates\Skills, one step up is Templates and two steps up is the user folder;
    // this line and the next look in both.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((m_user + L"\\Escape.txt").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((m_user + L"\\Templates\\Escape.txt").c_str()));
    // A long name that still fits.
    EXPECT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, std::wstring(120, L'y').c_str(), s_build, nullptr));
}

// The scan lists folders, then "*.txt" files, recursively, once per type; unloading
// releases them and the next scan hands the released ids out again, the latest first.
TEST_F(AccountStoreTest, ScanOncePerTypeAndIdsHandedOutAgain) {
    const std::string code = CodeOf(s_build);
    // Three templates at three depths, a file with another extension that must not be listed, and
    // a folder without files that must be.
    WriteFileText(Skill(L"a.txt"), code);
    WriteFileText(Skill(L"Sub\\b.txt"), code);
    PathCreateDirectory(Skill(L"Sub\\Deeper").c_str(), PATH_CREATE_ALL_LEVELS);
    WriteFileText(Skill(L"Sub\\Deeper\\c.txt"), code);
    WriteFileText(Skill(L"notes.doc"), code);
    PathCreateDirectory(Skill(L"Empty").c_str(), PATH_CREATE_ALL_LEVELS);

    EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    AccountCliTemplateLoadType(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_EQUIP));
    EXPECT_EQ(std::vector<uint32_t>{ ACCOUNT_TEMPLATE_TYPE_SKILL }, PostsOf(ACCOUNT_TEMPLATE_UI_MSG_LOADED));
    // Empty and Sub lie in the top folder and Sub\Deeper lies under Sub: 2 + 1 = 3. The sum leaves
    // the order of the first two open.
    EXPECT_EQ(3u, Dirs(ACCOUNT_TEMPLATE_TYPE_SKILL).size() + Dirs(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Sub\\").size());
    EXPECT_EQ(std::vector<std::string>{ "Sub\\Deeper" }, Dirs(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Sub\\"));
    EXPECT_EQ(std::vector<std::string>{ "a" }, List(ACCOUNT_TEMPLATE_TYPE_SKILL));
    EXPECT_EQ(std::vector<std::string>{ "b" }, List(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Sub\\"));
    EXPECT_EQ(std::vector<std::string>{ "c" }, List(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Sub\\Deeper\\"));
    EXPECT_TRUE(List(ACCOUNT_TEMPLATE_TYPE_EQUIP).empty());

    // A second load does not scan again.
    WriteFileText(Skill(L"late.txt"), code);
    AccountCliTemplateLoadType(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(1u, PostsOf(ACCOUNT_TEMPLATE_UI_MSG_LOADED).size());
    // Find gives 0, so the file written after the scan has no record yet.
    EXPECT_EQ(0u, Find(ACCOUNT_TEMPLATE_TYPE_SKILL, "late"));

    // Unloading announces each template; the next scan takes the released ids before a
    // new one (which of them each file gets follows the folder's listing order).
    AccountCliTemplateUnloadType(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    // The order in which the templates are released is not part of the test, hence the sort. The
    // posts must name the three ids of the first scan once each.
    std::vector<uint32_t> removed = PostsOf(ACCOUNT_TEMPLATE_UI_MSG_REMOVED);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(std::vector<uint32_t>({ 1, 2, 3 }), removed);
    EXPECT_TRUE(Dirs(ACCOUNT_TEMPLATE_TYPE_SKILL).empty());
    AccountCliTemplateLoadType(ACCOUNT_TEMPLATE_TYPE_SKILL);
    std::vector<uint32_t> ids;
    // Find sees the top folder alone, so "b" and "c" give 0 here; the loop below collects their
    // ids through the folder filters.
    for (const char * name : { "a", "late", "b", "c" })
        ids.push_back(Find(ACCOUNT_TEMPLATE_TYPE_SKILL, name));
    for (const wchar_t * filter : { L"Sub\\", L"Sub\\Deeper\\" }) {
        for (uint32_t id = 0; AccountCliTemplateGetNextInDir(ACCOUNT_TEMPLATE_TYPE_SKILL, filter, &id); )
            ids.push_back(id);
    }
    // The list was { a, late, 0, 0, b, c }; without the zeros four ids remain. Three were released
    // by the unload, and the fourth file takes the new id 4.
    ids.erase(std::remove(ids.begin(), ids.end(), 0u), ids.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::vector<uint32_t>({ 1, 2, 3, 4 }), ids);
}

TEST_F(AccountStoreTest, DeletedIdIsHandedOutAgain) {
    // In a fresh store t1 to t6 get the ids 1 to 6, which the deletes below rely on.
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, (L"t" + std::to_wstring(i)).c_str(), s_build, nullptr));
    uint32_t error = 0;
    ASSERT_TRUE(AccountCliTemplateDelete(5, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NONE, error);
    EXPECT_EQ(std::vector<uint32_t>{ 5 }, PostsOf(ACCOUNT_TEMPLATE_UI_MSG_REMOVED));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Skill(L"t5.txt").c_str()));
    // Now 5 and then 2 are free. The id released last goes out first, so "again" gets 2 and "more"
    // gets 5, and no 7 is needed.
    ASSERT_TRUE(AccountCliTemplateDelete(2, nullptr));
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, L"again", s_build, nullptr));
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, L"more", s_build, nullptr));
    EXPECT_EQ(2u, Find(ACCOUNT_TEMPLATE_TYPE_SKILL, "again"));
    EXPECT_EQ(5u, Find(ACCOUNT_TEMPLATE_TYPE_SKILL, "more"));
}

// Loads read the file once; what follows the code is ignored; a file that is no code
// stays listed and fails with error 0; skills the templates may not hold are dropped.
TEST_F(AccountStoreTest, LoadsReadTheFileOnce) {
    const std::string code = CodeOf(s_build);
    WriteFileText(Skill(L"good.txt"), code + "\r\n");
    WriteFileText(Skill(L"bad.txt"), "not a template");
    WriteFileText(Skill(L"gone.txt"), code);
    // A skill code in the equipment folder: the scan lists it by its file name, and the mismatch
    // shows only at the load.
    WriteFileText(Equip(L"skills.txt"), code);
    AccountCliTemplateLoadType(ACCOUNT_TEMPLATE_TYPE_SKILL);
    AccountCliTemplateLoadType(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    // Removed after the scan, so the record still exists and the load fails at the file, not at
    // the lookup.
    DeleteFileW(Skill(L"gone.txt").c_str());

    AccountTemplateDataSkill data;
    uint32_t error = 99;
    // Type 0 is the skill templates and type 1, further down, the equipment.
    ASSERT_TRUE(AccountCliTemplateLoadSkills(Find(0, "good"), &data, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NONE, error);
    EXPECT_EQ(0, memcmp(&s_build, &data, sizeof(data)));
    WriteFileText(Skill(L"good.txt"), "changed on disk");
    // Filled with a pattern, so that a load that reports success without writing the record is
    // caught by the comparison.
    memset(&data, 0xCD, sizeof(data));
    ASSERT_TRUE(AccountCliTemplateLoadSkills(Find(0, "good"), &data, &error));
    EXPECT_EQ(0, memcmp(&s_build, &data, sizeof(data))) << "from the cache";

    memset(&data, 0xCD, sizeof(data));
    EXPECT_FALSE(AccountCliTemplateLoadSkills(Find(0, "bad"), &data, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_CODE, error);
    // A failed load leaves no old bytes behind: the record is zero from its first byte to its
    // last, and &data + 1 marks the end of that range.
    EXPECT_EQ(std::vector<uint8_t>(sizeof(data), 0), std::vector<uint8_t>((uint8_t *)&data, (uint8_t *)(&data + 1)));
    EXPECT_NE(0u, Find(0, "bad"));
    EXPECT_FALSE(AccountCliTemplateLoadSkills(Find(0, "gone"), &data, &error));
    // A file that cannot be read gives another error than one whose text is no code, so a caller
    // can tell the two apart.
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_FILE, error);
    AccountTemplateDataEquip equip;
    EXPECT_FALSE(AccountCliTemplateLoadEquipment(Find(1, "skills"), &equip, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_CODE, error);
}

// Renaming loads the template first: a template never loaded keeps its data, and one
// that cannot be loaded, or whose new name is taken, stays as it was.
TEST_F(AccountStoreTest, RenameLoadsFirstAndKeepsTheOldOnFailure) {
    const std::string code = CodeOf(s_build);
    WriteFileText(Skill(L"old.txt"), code);
    WriteFileText(Skill(L"bad.txt"), "#");
    WriteFileText(Skill(L"taken.txt"), "AAAA");
    AccountCliTemplateLoadType(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // The ids are taken before the first rename, while the three files still lie in the top folder
    // where Find looks.
    const uint32_t old = Find(0, "old"), bad = Find(0, "bad"), taken = Find(0, "taken");

    uint32_t error = 99;
    // The new name is in a folder that does not exist yet, and the rename creates it. The store
    // announces the old id as removed and the template under its new name as added.
    ASSERT_TRUE(AccountCliTemplateRename(old, L"Sub\\new", &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NONE, error);
    EXPECT_EQ(code, ReadFileText(Skill(L"Sub\\new.txt")));
    EXPECT_EQ("<none>", ReadFileText(Skill(L"old.txt")));
    EXPECT_EQ(std::vector<uint32_t>{ old }, PostsOf(ACCOUNT_TEMPLATE_UI_MSG_REMOVED));
    ASSERT_EQ(1u, PostsOf(ACCOUNT_TEMPLATE_UI_MSG_ADDED).size());
    AccountTemplateDataSkill data;
    // The id comes from the announcement because Find does not look in Sub.
    ASSERT_TRUE(AccountCliTemplateLoadSkills(PostsOf(ACCOUNT_TEMPLATE_UI_MSG_ADDED)[0], &data, nullptr));
    EXPECT_EQ(0, memcmp(&s_build, &data, sizeof(data)));

    // The load that comes first fails on the text "#", so neither the file nor the record is
    // touched and the id stays valid.
    EXPECT_FALSE(AccountCliTemplateRename(bad, L"fixed", &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_CODE, error);
    EXPECT_EQ("#", ReadFileText(Skill(L"bad.txt")));
    EXPECT_EQ("<none>", ReadFileText(Skill(L"fixed.txt")));
    EXPECT_EQ(bad, Find(0, "bad"));

    const uint32_t newId = PostsOf(ACCOUNT_TEMPLATE_UI_MSG_ADDED)[0];
    // The name differs from taken.txt in letter case alone and still counts as taken. Unlike a
    // save, a rename does not replace an existing file; both files keep their text.
    EXPECT_FALSE(AccountCliTemplateRename(newId, L"TAKEN", &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_FILE, error);
    EXPECT_EQ("AAAA", ReadFileText(Skill(L"taken.txt")));
    EXPECT_EQ(code, ReadFileText(Skill(L"Sub\\new.txt")));
    EXPECT_EQ(taken, Find(0, "taken"));
    // The name is refused before anything moves, so the source file is still under its old name.
    EXPECT_FALSE(AccountCliTemplateRename(newId, L"CON", &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NAME, error);
    EXPECT_EQ(code, ReadFileText(Skill(L"Sub\\new.txt")));
}

// A file held open without sharing, and a read-only one: file errors, and the template
// stays.
TEST_F(AccountStoreTest, FilesThatCannotBeUsedGiveFileErrors) {
    const std::string code = CodeOf(s_build);
    WriteFileText(Skill(L"held.txt"), code);
    WriteFileText(Skill(L"locked.txt"), code);
    AccountCliTemplateLoadType(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // Scanning needs the file names only, so both templates have ids although their contents have
    // not been read.
    const uint32_t held = Find(0, "held"), locked = Find(0, "locked");

    // Share mode 0 makes further attempts to open or delete the file fail until this handle is
    // closed.
    HANDLE other = CreateFileW(Skill(L"held.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    AccountTemplateDataSkill data;
    uint32_t error = 99;
    // This has to be the first load of the template: once loaded, it would be answered from the
    // cache and the held file would not matter.
    EXPECT_FALSE(AccountCliTemplateLoadSkills(held, &data, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_FILE, error);
    EXPECT_FALSE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, L"held", s_build, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_FILE, error);
    EXPECT_FALSE(AccountCliTemplateDelete(held, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_FILE, error);
    EXPECT_EQ(held, Find(0, "held"));
    CloseHandle(other);
    // The failure was not remembered: with the handle closed, the same id loads and can then be
    // deleted.
    EXPECT_TRUE(AccountCliTemplateLoadSkills(held, &data, &error));
    EXPECT_TRUE(AccountCliTemplateDelete(held, &error));

    ASSERT_TRUE(SetFileAttributesW(Skill(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    // A build other than the one in the file, so that the text read back would show it if the save
    // had gone through.
    EXPECT_FALSE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, L"locked", Skills(2, 0), &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_FILE, error);
    EXPECT_EQ(code, ReadFileText(Skill(L"locked.txt")));
    EXPECT_FALSE(AccountCliTemplateDelete(locked, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_FILE, error);
    EXPECT_EQ(locked, Find(0, "locked"));
    EXPECT_TRUE(AccountCliTemplateLoadSkills(locked, &data, &error)) << "read-only still reads";
    SetFileAttributesW(Skill(L"locked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Cut, flipped and random template files: every load is a valid record or error 0, and
// never writes past the record.
TEST_F(AccountStoreTest, FuzzedFiles) {
    // The seed decides every cut, flip and random byte below, and the trace puts it into each
    // failure message so that the run can be repeated.
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::string code = CodeOf(s_build);
    // The guard words stand behind the record, where a write past its end would land first.
    struct { AccountTemplateDataSkill data; uint32_t guard[8]; } skills;
    struct { AccountTemplateDataEquip data; uint32_t guard[8]; } equip;
    unsigned valid = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 10; ++i) {
            std::string text = code;
            switch (rng() % 3) {
                // The new length runs from 0 to the full length, so an empty file and an unharmed
                // code can both occur.
                case 0: text.resize(rng() % (text.size() + 1)); break;
                // Flips one bit of one character, so the text is certain to differ from the code.
                // The code is never empty, which the modulo needs.
                case 1: text[rng() % text.size()] ^= (char)(1 << (rng() % 8)); break;
                default:
                    // Between 0 and 199 bytes of any value, zero bytes included.
                    text.resize(rng() % 200);
                    for (char & c : text)
                        c = (char)rng();
                    break;
            }
            // Both types get the same text, so the equipment reader is also fed damaged and whole
            // skill codes.
            WriteFileText(Skill(L"f" + std::to_wstring(i) + L".txt"), text);
            WriteFileText(Equip(L"f" + std::to_wstring(i) + L".txt"), text);
        }
        // Without the unload the next load would not scan again, and the cache would answer with
        // the files of the round before.
        AccountCliTemplateUnloadType(ACCOUNT_TEMPLATE_TYPE_SKILL);
        AccountCliTemplateUnloadType(ACCOUNT_TEMPLATE_TYPE_EQUIP);
        AccountCliTemplateLoadType(ACCOUNT_TEMPLATE_TYPE_SKILL);
        AccountCliTemplateLoadType(ACCOUNT_TEMPLATE_TYPE_EQUIP);
        for (uint32_t type : { ACCOUNT_TEMPLATE_TYPE_SKILL, ACCOUNT_TEMPLATE_TYPE_EQUIP }) {
            for (uint32_t id = 0; AccountCliTemplateGetNextInDir(type, L"", &id); ) {
                // Set anew before each load, so a damaged guard points to the load that has just
                // run.
                memset(skills.guard, 0x5A, sizeof(skills.guard));
                memset(equip.guard, 0x5A, sizeof(equip.guard));
                uint32_t error = 99;
                const bool ok = type == ACCOUNT_TEMPLATE_TYPE_SKILL ? AccountCliTemplateLoadSkills(id, &skills.data, &error)
                                                                    : AccountCliTemplateLoadEquipment(id, &equip.data, &error);
                // Every file here can be opened, so a load that fails must blame the code and not
                // the file.
                EXPECT_EQ(ok ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_CODE, error);
                valid += ok;
                // A fatal check, because memory past the record has been overwritten and later
                // results would mean nothing.
                for (unsigned g = 0; g < 8; ++g)
                    ASSERT_TRUE(skills.guard[g] == 0x5A5A5A5A && equip.guard[g] == 0x5A5A5A5A) << round;
                if (ok && type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
                    // The attribute count stays strictly below its limit, whereas the item count
                    // further down may equal its own.
                    EXPECT_LT(skills.data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
                    EXPECT_LT(skills.data.profPrimary, 11u);
                }
                if (ok && type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
                    EXPECT_LE(equip.data.itemCount, ACCOUNT_TEMPLATE_ITEMS);
                }
            }
        }
    }
    // Guards against a run in which no file was valid: the range checks above would then have
    // tested nothing. There are 20 rounds of 10 files for two types, so 400 loads.
    EXPECT_GT(valid, 0u);
}


// The writer takes builds the reader refuses (skill 10 belongs to profession 5): saving one
// would leave a file that never loads again, hidden until then by the cache. It is refused
// and nothing reaches the disk, neither an existing file of the name is replaced.
TEST_F(AccountStoreTest, ABuildItsCodeCannotCarryIsNotWritten) {
    const AccountTemplateDataSkill unreadable = Skills(1, 0, {}, { 10 });
    const std::string good = CodeOf(s_build);
    WriteFileText(Skill(L"kept.txt"), good);
    AccountCliTemplateLoadType(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // Drops the announcement of the load above, so that the empty record checked below speaks for
    // the two refused saves alone.
    StorePosts().clear();
    // The first name has no file and the second has one: a refused save must neither create nor
    // replace.
    for (const wchar_t * name : { L"new", L"kept" }) {
        uint32_t error = 99;
        EXPECT_FALSE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, name, unreadable, &error));
        EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_CODE, error);
    }
    EXPECT_EQ("<none>", ReadFileText(Skill(L"new.txt")));
    EXPECT_EQ(good, ReadFileText(Skill(L"kept.txt")));
    EXPECT_EQ(0u, Find(0, "new"));
    EXPECT_TRUE(StorePosts().empty());

    // One item, zero but for its colour, is enough to show that equipment is held to the same
    // rule.
    AccountTemplateDataEquip badColor = {};
    badColor.itemCount = 1;
    badColor.items[0].color = 1;
    uint32_t error = 99;
    EXPECT_FALSE(AccountCliTemplateSaveEquipment(ACCOUNT_TEMPLATE_STORE_LOCAL, L"dyed", badColor, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_CODE, error);
    EXPECT_EQ("<none>", ReadFileText(Equip(L"dyed.txt")));

    // What is saved is what a load of the file gives.
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, L"fresh", s_build, &error));
    // The save leaves the template in the cache. Unloading the type drops it, so the load below
    // has to read the file from disk.
    AccountCliTemplateUnloadType(ACCOUNT_TEMPLATE_TYPE_SKILL);
    AccountCliTemplateLoadType(ACCOUNT_TEMPLATE_TYPE_SKILL);
    AccountTemplateDataSkill back;
    // The id is looked up again because the unload released the old one and the scan hands ids out
    // anew.
    ASSERT_TRUE(AccountCliTemplateLoadSkills(Find(0, "fresh"), &back, &error));
    EXPECT_EQ(0, memcmp(&s_build, &back, sizeof(back)));
}

} // namespace
