// Install and uninstall in the shared Wine prefix: this program alone owns the program
// key and the uninstall entry; shortcut and folder names carry a game name unique to the run.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "base/os/win32/install/install.h"
#include "base/os/win32/install/install_local.h"
#include "base/os/win32/ospatch.h"
#include "base/rtl/program.h"
#include "support/child.h"

namespace {

const char ENV_GAME[]   = "VD_INSTALL_GAME";
const char ENV_TARGET[] = "VD_INSTALL_TARGET";
const char ENV_FAIL[]   = "VD_INSTALL_FAIL";
const char ENV_DONE[]   = "VD_INSTALL_DONE";
const char ENV_IMAGE[]  = "VD_INSTALL_IMAGE";   // "bad": bytes that are no program; "older": an older build
const char ENV_OPEN_FAIL[] = "VD_INSTALL_OPEN_FAIL";   // opens for writing that fail
const char INSTALL_TEST[]   = "InstallChild.DISABLED_Install";
const char UNINSTALL_TEST[] = "InstallChild.DISABLED_Uninstall";
const GUID GAME_ID = { 0x1C2E7A10, 0x5B3D, 0x4C8E, { 0x9A, 0x61, 0x27, 0x44, 0x0E, 0xB1, 0x7D, 0x32 } };

std::string EnvVar (const char name[]) {
    char value[1024];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof(value));
    return n && n < sizeof(value) ? std::string(value, n) : std::string();
}

std::string s_game;
std::string s_strings[INSTALL_STRINGS];
std::string s_lastMessage, s_lastCaption;

int RecordMessage (HWND__ *, const char text[], const char caption[], unsigned) {
    s_lastMessage = text;
    s_lastCaption = caption;
    return IDOK;
}

// Once per process: the game name from the parent, or one of our own.
void Init () {
    if (!s_game.empty())
        return;
    s_game = EnvVar(ENV_GAME);
    if (s_game.empty())
        s_game = "VdTest" + std::to_string(GetCurrentProcessId());
    const char * english[INSTALL_STRINGS] = {
        nullptr, "&Location", "&Folders", "Select installation folder", "Invalid folder name",
        "Error: unable to create folder.", "OK", "Cancel", "C:\\Program Files", "Web Site", "Support Web Site",
        "http://www.realm.test/", "http://support.realm.test/",
        "Not enough space.\n    Required:  %u MB\n    Available: %u MB\n", "Uninstall Successful" };
    const char * strings[INSTALL_STRINGS];
    for (unsigned i = 0; i < INSTALL_STRINGS; ++i) {
        s_strings[i] = i ? english[i] : s_game;
        strings[i] = s_strings[i].c_str();
    }
    InstallInit(strings, GAME_ID);
    InstallSetMessageBoxHookForTest(RecordMessage);
}

std::wstring Wide (const std::string & text) {
    return std::wstring(text.begin(), text.end());
}

std::string Narrow (const std::wstring & text) {
    std::string out;
    for (wchar_t ch : text)
        out += (char)ch;
    return out;
}

std::string ProgramKey () {
    return "Software\\Tolvaren\\" + Narrow(ProgramGetName());
}

std::string UninstallKey () {
    return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Narrow(ProgramGetName());
}

// The string value, or "<none>" when the key or value is missing.
std::string RegString (HKEY root, const std::string & key, const char value[]) {
    HKEY opened;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return "<none>";
    char data[1024] = "";
    DWORD bytes = sizeof(data) - 1, type = 0;
    LONG result = RegQueryValueExA(opened, value, nullptr, &type, (BYTE *)data, &bytes);
    RegCloseKey(opened);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::string(data) : std::string("<none>");
}

bool KeyExists (HKEY root, const std::string & key) {
    HKEY opened;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

void DeleteProgramKeys () {
    for (HKEY root : { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER }) {
        RegDeleteKeyA(root, ProgramKey().c_str());
        RegDeleteKeyA(root, UninstallKey().c_str());
    }
}

std::string SpecialFolder (int csidl) {
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, csidl, nullptr, 0, path);
    return path;
}

void WriteText (const std::string & path, const std::string & text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
    CloseHandle(file);
}

bool Exists (const std::string & path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ThisProgramPath () {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// Every place an installation leaves something, as present (1) or absent (0).
struct Traces {
    bool machinePath, userPath, machineUninstall, userUninstall;
    bool commonGroup, userGroup, commonDesktop, userDesktop, webShortcut;
};

Traces Look () {
    Traces t;
    t.machinePath      = RegString(HKEY_LOCAL_MACHINE, ProgramKey(), "Path") != "<none>";
    t.userPath         = RegString(HKEY_CURRENT_USER, ProgramKey(), "Path") != "<none>";
    t.machineUninstall = KeyExists(HKEY_LOCAL_MACHINE, UninstallKey());
    t.userUninstall    = KeyExists(HKEY_CURRENT_USER, UninstallKey());
    t.commonGroup   = Exists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\" + s_game + "\\" + s_game + ".lnk");
    t.userGroup     = Exists(SpecialFolder(CSIDL_PROGRAMS) + "\\" + s_game + "\\" + s_game + ".lnk");
    t.commonDesktop = Exists(SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\" + s_game + ".lnk");
    t.userDesktop   = Exists(SpecialFolder(CSIDL_DESKTOPDIRECTORY) + "\\" + s_game + ".lnk");
    t.webShortcut   = Exists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\" + s_game + "\\Web Site.url")
        || Exists(SpecialFolder(CSIDL_PROGRAMS) + "\\" + s_game + "\\Web Site.url");
    return t;
}

void RemoveShortcutFolders () {
    for (int csidl : { CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS }) {
        std::string folder = SpecialFolder(csidl) + "\\" + s_game;
        for (const char * name : { "\\Web Site.url", "\\Support Web Site.url" })
            DeleteFileA((folder + name).c_str());
        DeleteFileA((folder + "\\" + s_game + ".lnk").c_str());
        RemoveDirectoryA(folder.c_str());
    }
    for (int csidl : { CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY })
        DeleteFileA((SpecialFolder(csidl) + "\\" + s_game + ".lnk").c_str());
}

// Installs a copy of this program (or the image ENV_IMAGE names) as folder\Vd.exe from a
// child process, with registry writes under the roots of fail and the first openFails
// opens for writing failing. With waitStarted, waits for the installed copy to have
// started. Returns the installer's exit code.
DWORD RunInstaller (const std::string & folder, unsigned fail, bool waitStarted, const char image[] = "",
                    unsigned openFails = 0) {
    std::string eventName = "VdInstallDone-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    child::Process installer = child::Start(INSTALL_TEST, { { ENV_GAME, s_game }, { ENV_TARGET, folder + "\\Vd.exe" },
        { ENV_FAIL, std::to_string(fail) }, { ENV_DONE, eventName }, { ENV_IMAGE, image },
        { ENV_OPEN_FAIL, std::to_string(openFails) } });
    DWORD code = child::Wait(installer);
    if (waitStarted && code == 0) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done, child::CHILD_WAIT_MS)) << "the installed copy never started";
    }
    CloseHandle(done);
    return code;
}

// The image as the build before it: the file version of its version resource one lower
// (the record whose signature follows the resource's key).
void MakeOlderBuild (std::string * image) {
    const std::string key("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0", 32);
    size_t at = image->find(key);
    while (at != std::string::npos && image->compare(at + 34, 4, "\xBD\x04\xEF\xFE") != 0)
        at = image->find(key, at + 1);
    if (at != std::string::npos)
        --(*image)[at + 34 + 12];    // the low half of the file version, whose low byte is not 0
}

// Waits (bounded) until path is gone.
bool WaitGone (const std::string & path) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < child::CHILD_WAIT_MS; Sleep(50)) {
        if (!Exists(path))
            return true;
    }
    return false;
}

} // namespace

// The installer: installs its own image; as the installed copy, tells the parent it started.
TEST(InstallChild, DISABLED_Install) {
    if (!OsPatchFinish())
        ExitProcess(0);   // the patch copy, done
    Init();
    std::string target = EnvVar(ENV_TARGET);
    if (!_stricmp(ThisProgramPath().c_str(), target.c_str())) {
        HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, EnvVar(ENV_DONE).c_str());
        SetEvent(done);
        ExitProcess(0);
    }
    InstallSetRegistryFailForTest((unsigned)atoi(EnvVar(ENV_FAIL).c_str()));
    OsPatchSetOpenFailForTest((unsigned)atoi(EnvVar(ENV_OPEN_FAIL).c_str()));
    std::string image = EnvVar(ENV_IMAGE) == "bad" ? std::string(4096, 'x') : child::ReadFile(ThisProgramPath());
    if (EnvVar(ENV_IMAGE) == "older")
        MakeOlderBuild(&image);
    int installed = InstallProgram(image.data(), (unsigned)image.size(), Wide(target).c_str(), false);
    ExitProcess(installed ? 0 : 2);
}

// The installed program uninstalling itself.
TEST(InstallChild, DISABLED_Uninstall) {
    Init();
    InstallUninstall();
    ExitProcess(s_lastMessage == "Uninstall Successful" ? 0 : 3);
}

TEST(Install, InstallsStartsAndUninstallsMachineWide) {
    Init();
    DeleteProgramKeys();
    std::string folder = child::MakeTempFolder("VdInstall") + "\\Game";
    ASSERT_EQ(0u, RunInstaller(folder, 0, true));
    std::string program = folder + "\\Vd.exe";
    EXPECT_EQ(child::ReadFile(ThisProgramPath()), child::ReadFile(program));
    EXPECT_EQ(program, RegString(HKEY_LOCAL_MACHINE, ProgramKey(), "Path"));
    EXPECT_EQ(ThisProgramPath(), RegString(HKEY_LOCAL_MACHINE, ProgramKey(), "Src"));
    EXPECT_EQ(s_game, RegString(HKEY_LOCAL_MACHINE, UninstallKey(), "DisplayName"));
    EXPECT_EQ("\"" + program + "\" -uninstall", RegString(HKEY_LOCAL_MACHINE, UninstallKey(), "UninstallString"));
    Traces after = Look();
    EXPECT_TRUE(after.machinePath && after.machineUninstall && after.commonGroup && after.commonDesktop && after.webShortcut);
    EXPECT_FALSE(after.userPath || after.userUninstall || after.userGroup || after.userDesktop);

    wchar_t path[MAX_PATH];
    EXPECT_TRUE(InstallGetPath(MAX_PATH, path));
    EXPECT_EQ(Wide(program), path);
    EXPECT_EQ(-1, InstallGetTerritory());
    InstallSetTerritory(7);
    EXPECT_EQ(7, InstallGetTerritory());

    // A log and the local archive go with the program.
    WriteText(folder + "\\Crash.log", "log");
    WriteText(folder + "\\Vd.dat", "archive");
    s_lastMessage.clear();
    EXPECT_EQ(INSTALL_UNINSTALLED, InstallUninstall());
    EXPECT_EQ("Uninstall Successful", s_lastMessage);
    EXPECT_EQ(s_game, s_lastCaption);
    Traces gone = Look();
    EXPECT_FALSE(gone.machinePath || gone.machineUninstall || gone.commonGroup || gone.commonDesktop || gone.webShortcut);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ProgramKey()));
    EXPECT_FALSE(Exists(folder)) << "program, archive, log and folder are removed";
    RemoveShortcutFolders();
    child::RemoveFolder(folder.substr(0, folder.size() - 5));
}

TEST(Install, MachineWideWritesFailingFallBackToThePerUserFamily) {
    Init();
    DeleteProgramKeys();
    std::string folder = child::MakeTempFolder("VdInstallUser") + "\\Game";
    ASSERT_EQ(0u, RunInstaller(folder, INSTALL_FAIL_MACHINE, true));
    Traces after = Look();
    EXPECT_TRUE(after.userPath && after.userUninstall && after.userGroup && after.userDesktop);
    EXPECT_FALSE(after.machinePath || after.machineUninstall || after.commonGroup || after.commonDesktop);

    // A machine-wide entry of another installation is not the per-user uninstall's to remove.
    HKEY other;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, UninstallKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
        nullptr, &other, nullptr));
    RegSetValueExA(other, "DisplayName", 0, REG_SZ, (const BYTE *)"other", 6);
    RegCloseKey(other);

    InstallUninstall();
    Traces gone = Look();
    EXPECT_FALSE(gone.userPath || gone.userUninstall || gone.userGroup || gone.userDesktop);
    EXPECT_EQ("other", RegString(HKEY_LOCAL_MACHINE, UninstallKey(), "DisplayName"));
    EXPECT_FALSE(Exists(folder));
    DeleteProgramKeys();
    RemoveShortcutFolders();
    child::RemoveFolder(folder.substr(0, folder.size() - 5));
}

// Registry writes failing under both roots, or an image the self-update refuses at the
// end: either way nothing of the installation is left.
TEST(Install, AFailingRequiredStepRollsEverythingBack) {
    Init();
    const struct { unsigned fail; const char * image; } cases[] = {
        { INSTALL_FAIL_MACHINE | INSTALL_FAIL_USER, "" },
        { 0, "bad" },
        { 0, "older" },
    };
    for (const auto & c : cases) {
        DeleteProgramKeys();
        std::string parent = child::MakeTempFolder("VdInstallFail");
        EXPECT_EQ(2u, RunInstaller(parent + "\\Game\\Deeper", c.fail, false, c.image));
        Traces after = Look();
        EXPECT_FALSE(after.machinePath || after.userPath || after.machineUninstall || after.userUninstall
            || after.commonGroup || after.userGroup || after.commonDesktop || after.userDesktop || after.webShortcut)
            << c.fail << " " << c.image;
        EXPECT_FALSE(Exists(parent + "\\Game")) << "the program file and the folders made are gone";
        RemoveShortcutFolders();
        child::RemoveFolder(parent);
    }
}

// Reinstalling over an earlier program whose file cannot be written (it is moved aside,
// and the file in its place cannot be made either), or with an older build: the earlier
// program stays where it was, and nothing else is left.
TEST(Install, AFailedReinstallKeepsTheEarlierProgram) {
    Init();
    const struct { const char * image; unsigned openFails; } cases[] = {
        { "", 2 },
        { "older", 0 },
    };
    for (const auto & c : cases) {
        DeleteProgramKeys();
        std::string folder = child::MakeTempFolder("VdReinstall");
        WriteText(folder + "\\Vd.exe", "earlier program");
        EXPECT_EQ(2u, RunInstaller(folder, 0, false, c.image, c.openFails)) << c.image;
        EXPECT_EQ("earlier program", child::ReadFile(folder + "\\Vd.exe")) << c.image;
        EXPECT_FALSE(Exists(folder + "\\Vd.000")) << c.image;
        EXPECT_FALSE(Exists(folder + "\\Vd.tmp")) << c.image;
        EXPECT_FALSE(Look().machinePath || Look().userPath) << c.image;
        RemoveShortcutFolders();
        child::RemoveFolder(folder);
    }
}

TEST(Install, TheInstalledProgramUninstallingItselfIsDeletedAfterItEnds) {
    Init();
    DeleteProgramKeys();
    // Blanks, "&" and "%" in the folder stay literal in the batch file.
    std::string parent = child::MakeTempFolder("VdInstallSelf");
    std::string folder = parent + "\\Game 100% & %PATH%";
    ASSERT_EQ(0u, RunInstaller(folder, 0, true));
    std::string program = folder + "\\Vd.exe";
    child::Process self = child::StartProgram(program.c_str(), UNINSTALL_TEST, "", { { ENV_GAME, s_game } });
    EXPECT_EQ(0u, child::Wait(self));
    EXPECT_FALSE(Look().machinePath);
    EXPECT_TRUE(WaitGone(folder)) << "the batch file removes the program and its folder";
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    EXPECT_TRUE(WaitGone(std::string(temp) + "_uninvd$.bat"));
    RemoveShortcutFolders();
    child::RemoveFolder(parent);
}

// The running program's deletion once it has ended, in a folder whose name no ANSI code
// page holds, with a "%" and an "&" in it, beside a folder whose name differs only in the
// characters a narrow form would turn into "?". Only the program and its own folder go;
// while the program stays in use the deletion gives up after its tries.
TEST(Install, TheSelfDeleteKeepsTheFolderNameExact) {
    Init();
    const std::string parent = child::MakeTempFolder("VdSelfDelete");
    const std::wstring wideParent(parent.begin(), parent.end());
    const std::wstring folder = wideParent + L"\\\u0418\u0433\u0440\u0430 100% & x";   // "Igra" in Cyrillic
    const std::wstring sibling = wideParent + L"\\Game 100% & x";
    const std::wstring program = folder + L"\\Vd.exe", siblingProgram = sibling + L"\\Vd.exe";
    for (const std::wstring * dir : { &folder, &sibling })
        ASSERT_TRUE(CreateDirectoryW(dir->c_str(), nullptr));
    for (const std::wstring * file : { &program, &siblingProgram }) {
        HANDLE made = CreateFileW(file->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, made);
        CloseHandle(made);
    }
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string batch = std::string(temp) + "_uninvd$.bat";
    // In use (as a running program is) for longer than two tries: the batch ends without it.
    HANDLE running = CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, running);
    InstallScheduleSelfDelete(program.c_str(), 2);
    EXPECT_TRUE(WaitGone(batch)) << "the batch gave up and went";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(program.c_str()));
    // Let go of while the batch tries: the program and its folder go, nothing else.
    InstallScheduleSelfDelete(program.c_str(), INSTALL_SELF_DELETE_TRIES);
    CloseHandle(running);
    for (DWORD start = GetTickCount(); GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES
         && GetTickCount() - start < child::CHILD_WAIT_MS; Sleep(50)) {}
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.c_str())) << "the program's folder is gone";
    EXPECT_TRUE(WaitGone(batch));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(siblingProgram.c_str())) << "the other folder's program stays";
    DeleteFileW(siblingProgram.c_str());
    RemoveDirectoryW(sibling.c_str());
    DeleteFileW(program.c_str());
    RemoveDirectoryW(folder.c_str());
    child::RemoveFolder(parent);
}

TEST(Install, PathThatIsNotAFilesAbsolutePathIsNotInstalled) {
    Init();
    DeleteProgramKeys();
    // Files an uninstall of a path in this folder would delete.
    std::string folder = child::MakeTempFolder("VdInstallBadPath");
    for (const char * name : { "\\Keep.log", "\\Vd.dat", "\\Vd.exe" })
        WriteText(folder + name, "keep");
    CreateDirectoryA((folder + "\\Sub").c_str(), nullptr);
    const std::string bads[] = { "", "not a path", "Vd.exe", folder + "\\*", folder + "\\Vd?.exe",
        folder + "\\Vd.exe:stream", folder + "\\", folder + "\\Sub", folder + "\\Sub\\.." };
    for (const std::string & text : bads) {
        const char * bad = text.c_str();
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, ProgramKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
            nullptr, &key, nullptr));
        RegSetValueExA(key, "Path", 0, REG_SZ, (const BYTE *)bad, (DWORD)strlen(bad) + 1);
        RegCloseKey(key);
        wchar_t path[MAX_PATH] = L"x";
        EXPECT_FALSE(InstallGetPath(MAX_PATH, path)) << bad;
        EXPECT_EQ(std::wstring(), path);
        s_lastMessage.clear();
        EXPECT_EQ(INSTALL_NOT_INSTALLED, InstallUninstall()) << bad;
        EXPECT_EQ("", s_lastMessage) << "nothing to uninstall";
    }
    for (const char * name : { "\\Keep.log", "\\Vd.dat", "\\Vd.exe", "\\Sub" })
        EXPECT_TRUE(Exists(folder + name)) << name;
    DeleteProgramKeys();
    RemoveDirectoryA((folder + "\\Sub").c_str());
    child::RemoveFolder(folder);
}

// A "Path" that any program of the user may have set, naming a file that is not the
// program (by name, or by signer): the uninstall deletes nothing it names or lies beside
// it, and says so.
TEST(Install, UninstallOfAPathThatIsNotTheProgramDeletesNothing) {
    Init();
    std::string folder = child::MakeTempFolder("VdUninstallForeign");
    const std::string kept[] = { "\\Letter.doc", "\\Letter.dat", "\\Letter.tmp", "\\Notes.log", "\\Vd.exe",
        "\\Vd.dat", "\\Vd.tmp" };
    for (const std::string & name : kept)
        WriteText(folder + name, "the player's");
    const std::string signedOther = folder + "\\Other\\Vd.exe";
    CreateDirectoryA((folder + "\\Other").c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((EnvVar("VD_PORTAL_DIR") + "\\VdLoginClient-other.dll").c_str(), signedOther.c_str(), FALSE));
    const std::string paths[] = {
        folder + "\\Letter.doc",      // a document
        folder + "\\Vd.exe",          // the program's name, no signature
        signedOther,                   // the program's name, another signer
        folder + "\\Missing\\Vd.exe", // nothing there to check
    };
    for (const std::string & path : paths) {
        DeleteProgramKeys();
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, ProgramKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
            nullptr, &key, nullptr));
        RegSetValueExA(key, "Path", 0, REG_SZ, (const BYTE *)path.c_str(), (DWORD)path.size() + 1);
        RegCloseKey(key);
        s_lastMessage.clear();
        EXPECT_EQ(INSTALL_UNINSTALL_REFUSED, InstallUninstall()) << path;
        EXPECT_EQ("", s_lastMessage) << path;
        EXPECT_EQ(path, RegString(HKEY_CURRENT_USER, ProgramKey(), "Path")) << path;
        for (const std::string & name : kept)
            EXPECT_EQ("the player's", child::ReadFile(folder + name)) << path << ": " << name;
        EXPECT_TRUE(Exists(signedOther)) << path;
    }
    DeleteProgramKeys();
    DeleteFileA(signedOther.c_str());
    RemoveDirectoryA((folder + "\\Other").c_str());
    child::RemoveFolder(folder);
}

TEST(Install, AdminDecision) {
    struct Case { unsigned major, minor; bool member; unsigned lua; bool exe; int expected; };
    const Case cases[] = {
        { 5, 1, false, 1, true, INSTALL_ADMIN_YES },        // before Vista: no question
        { 6, 1, true, 1, true, INSTALL_ADMIN_YES },         // an administrator
        { 6, 0, false, 1, true, INSTALL_ADMIN_RELAUNCH },   // account control asks
        { 6, 2, false, 0, true, INSTALL_ADMIN_RELAUNCH },   // 6.2 and later always have it
        { 6, 1, false, 0, true, INSTALL_ADMIN_REFUSED },    // no account control to ask
        { 6, 1, false, 1, false, INSTALL_ADMIN_REFUSED },   // not started as a program file
    };
    for (const Case & c : cases) {
        EXPECT_EQ(c.expected, InstallAdminDecision(c.major, c.minor, c.member, c.lua, c.exe))
            << c.major << "." << c.minor << " member " << c.member << " lua " << c.lua << " exe " << c.exe;
    }
}

TEST(Install, ElevatedRestartKeepsTheArgumentsAfterTheProgram) {
    const struct { const wchar_t * line; const wchar_t * arguments; } cases[] = {
        { L"\"C:\\Program Files\\Vd\\Vd.exe\" -uninstall x", L"-uninstall x" },
        { L"C:\\Vd\\Vd.exe  -mce", L"-mce" },
        { L"  \"C:\\Vd\\Vd.exe\"", L"" },
        { L"Vd.exe", L"" },
        { L"\"C:\\unclosed -x", L"" },
    };
    for (const auto & c : cases)
        EXPECT_EQ(std::wstring(c.arguments), InstallCommandArguments(c.line)) << Narrow(c.line);
}

//============================================================================
// Folder check
//============================================================================

namespace {

// A folder that cannot be written: the name of its probe file is taken by a folder (file
// permissions do not stop the administrator that Wine runs as).
std::string MakeUnwritableFolder (const std::string & parent) {
    std::string folder = parent + "\\Locked";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\_temp$.dat").c_str(), nullptr);
    return folder;
}

void RemoveUnwritableFolder (const std::string & folder) {
    RemoveDirectoryA((folder + "\\_temp$.dat").c_str());
    RemoveDirectoryA(folder.c_str());
}

} // namespace

TEST(InstallFolder, RefusedFoldersAreExplainedAndLeaveNothingBehind) {
    Init();
    std::string parent = child::MakeTempFolder("VdFolder");
    std::string locked = MakeUnwritableFolder(parent);

    struct Case { std::string folder; unsigned requiredMb; const char * start; const char * end; };
    const Case cases[] = {
        { "", 0, "Invalid folder name ", "(3)" },
        { locked, 0, "Error: unable to create folder. ", "(5)" },
        { parent + "\\New\\Deeper", 4000000000u, "Not enough space.\n    Required:  4000000000 MB\n    Available: ", " MB\n" },
    };
    for (const Case & c : cases) {
        InstallSetRequiredMbForTest(c.requiredMb);
        std::wstring folder = Wide(c.folder);
        wchar_t buffer[MAX_PATH];
        wcscpy(buffer, folder.c_str());
        s_lastMessage.clear();
        EXPECT_EQ(0, InstallCheckFolder(nullptr, MAX_PATH, buffer)) << c.folder;
        EXPECT_EQ(0u, s_lastMessage.find(c.start)) << s_lastMessage;
        EXPECT_TRUE(s_lastMessage.size() >= strlen(c.end)
            && !s_lastMessage.compare(s_lastMessage.size() - strlen(c.end), strlen(c.end), c.end)) << s_lastMessage;
        EXPECT_EQ("Invalid folder name", s_lastCaption);
    }
    InstallSetRequiredMbForTest(0);
    EXPECT_FALSE(Exists(parent + "\\New")) << "the folders made are removed";
    EXPECT_TRUE(Exists(locked)) << "a folder that was there stays";

    // Accepted: made canonical, created and removed again, an existing parent kept.
    InstallSetRequiredMbForTest(1);
    std::wstring accepted = Wide(parent + "\\.\\Fine\\Sub\\..\\Game");
    wchar_t buffer[MAX_PATH];
    wcscpy(buffer, accepted.c_str());
    EXPECT_EQ(1, InstallCheckFolder(nullptr, MAX_PATH, buffer));
    EXPECT_EQ(Wide(parent + "\\Fine\\Game"), buffer);
    EXPECT_FALSE(Exists(parent + "\\Fine"));
    EXPECT_TRUE(Exists(parent));
    InstallSetRequiredMbForTest(0);
    RemoveUnwritableFolder(locked);
    child::RemoveFolder(parent);
}

TEST(InstallFolder, DefaultIsTheRunningProgramsFolderUnlessInstalled) {
    Init();
    DeleteProgramKeys();
    wchar_t folder[MAX_PATH];
    InstallGetDefaultFolder(MAX_PATH, folder);
    std::string self = ThisProgramPath();
    EXPECT_EQ(Wide(self.substr(0, self.find_last_of('\\') + 1)), folder);

    std::string parent = child::MakeTempFolder("VdDefault");
    wchar_t candidate[MAX_PATH];
    wcscpy(candidate, Wide(parent).c_str());
    EXPECT_TRUE(InstallTryDefaultFolder(MAX_PATH, candidate));
    EXPECT_EQ(Wide(parent + "\\" + s_game), candidate);
    EXPECT_FALSE(Exists(parent + "\\" + s_game)) << "only tried";
    child::RemoveFolder(parent);
}

//============================================================================
// Folder chooser
//============================================================================

namespace {

const int ID_CHOOSER_FOLDER = 103;
const int ID_CHOOSER_TREE   = 104;

HWND   s_chooser;
HANDLE s_chooserReady;
HHOOK  s_chooserHook;
bool   s_chooserGaveUp;

// The chooser's handle once its initialisation has run.
LRESULT CALLBACK WatchInitDialog (int code, WPARAM wParam, LPARAM lParam) {
    const CWPRETSTRUCT * call = (const CWPRETSTRUCT *)lParam;
    if (code == HC_ACTION && call->message == WM_INITDIALOG && !s_chooser) {
        s_chooser = call->hwnd;
        SetEvent(s_chooserReady);
    }
    return CallNextHookEx(s_chooserHook, code, wParam, lParam);
}

// A chooser that the steps left open ends after the bound, so that a failing test cannot hang.
void CALLBACK GiveUp (HWND, UINT, UINT_PTR, DWORD) {
    if (s_chooser && IsWindow(s_chooser)) {
        s_chooserGaveUp = true;
        EndDialog(s_chooser, 0);
    }
}

// The steps run on a thread of their own; each message they send is handled by the chooser's
// modal loop on the test thread, in order, before the send returns.
LRESULT Send (HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, child::CHILD_WAIT_MS, &result);
    return (LRESULT)result;
}

std::string WindowText (HWND window) {
    char text[MAX_PATH] = "";
    Send(window, WM_GETTEXT, sizeof(text), (LPARAM)text);
    return text;
}

std::string FolderText (HWND dialog) {
    return WindowText(GetDlgItem(dialog, ID_CHOOSER_FOLDER));
}

void Press (HWND dialog, int button) {
    Send(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)GetDlgItem(dialog, button));
}

void TypeFolder (HWND dialog, const std::string & folder) {
    Send(GetDlgItem(dialog, ID_CHOOSER_FOLDER), WM_SETTEXT, 0, (LPARAM)folder.c_str());
}

typedef void (* ChooserSteps) (HWND dialog);

DWORD WINAPI RunSteps (void * steps) {
    if (WaitForSingleObject(s_chooserReady, child::CHILD_WAIT_MS) != WAIT_OBJECT_0)
        return 1;
    ((ChooserSteps)steps)(s_chooser);
    return 0;
}

// Shows the chooser on folder while steps work it from another thread; the chooser's result.
int RunChooser (std::wstring * folder, ChooserSteps steps) {
    s_chooser = nullptr;
    s_chooserGaveUp = false;
    s_chooserReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    s_chooserHook = SetWindowsHookExA(WH_CALLWNDPROCRET, WatchInitDialog, nullptr, GetCurrentThreadId());
    UINT_PTR timer = SetTimer(nullptr, 0, child::CHILD_WAIT_MS, GiveUp);
    HANDLE driver = CreateThread(nullptr, 0, RunSteps, (void *)steps, 0, nullptr);
    wchar_t buffer[MAX_PATH];
    wcscpy(buffer, folder->c_str());
    int result = InstallBrowseFolder(MAX_PATH, buffer);
    *folder = buffer;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(driver, child::CHILD_WAIT_MS));
    DWORD driverCode = 1;
    GetExitCodeThread(driver, &driverCode);
    EXPECT_EQ(0u, driverCode) << "the chooser never showed";
    EXPECT_FALSE(s_chooserGaveUp) << "the steps left the chooser open";
    CloseHandle(driver);
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(s_chooserHook);
    CloseHandle(s_chooserReady);
    return result;
}

// What the tree walk saw: every item's proposal, and the proposal of the item above a drive root.
std::string s_firstFolder;
std::vector<std::string> s_proposals;
std::string s_driveParentProposal;
std::string s_texts;

HTREEITEM TreeNext (HWND tree, HTREEITEM item, unsigned relation) {
    return (HTREEITEM)Send(tree, TVM_GETNEXTITEM, relation, (LPARAM)item);
}

std::string Select (HWND dialog, HWND tree, HTREEITEM item) {
    Send(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)item);
    std::string proposal = FolderText(dialog);
    s_proposals.push_back(proposal);
    return proposal;
}

// Selects the desktop, the items below it and the items below those, then cancels.
void WalkTreeAndCancel (HWND dialog) {
    s_texts = WindowText(dialog) + "|" + WindowText(GetDlgItem(dialog, 101)) + "|"
        + WindowText(GetDlgItem(dialog, 102)) + "|" + WindowText(GetDlgItem(dialog, IDOK)) + "|"
        + WindowText(GetDlgItem(dialog, IDCANCEL));
    s_firstFolder = FolderText(dialog);
    HWND tree = GetDlgItem(dialog, ID_CHOOSER_TREE);
    HTREEITEM root = TreeNext(tree, nullptr, TVGN_ROOT);
    Send(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
    for (HTREEITEM item = TreeNext(tree, root, TVGN_CHILD); item; item = TreeNext(tree, item, TVGN_NEXT)) {
        std::string itemProposal = Select(dialog, tree, item);
        Send(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)item);
        for (HTREEITEM sub = TreeNext(tree, item, TVGN_CHILD); sub; sub = TreeNext(tree, sub, TVGN_NEXT)) {
            if (Select(dialog, tree, sub) == "C:\\" + s_game)
                s_driveParentProposal = itemProposal;
        }
    }
    Press(dialog, IDCANCEL);
}

const unsigned TYPED = 4;
std::string s_typed[TYPED];
std::string s_messages[TYPED];

// Presses OK on each typed folder in turn; only the last may be accepted (the chooser would
// otherwise have ended with another folder or none).
void TypeAndPressOk (HWND dialog) {
    for (unsigned i = 0; i < TYPED; ++i) {
        if (i == TYPED - 1)
            InstallSetRequiredMbForTest(1);
        s_lastMessage.clear();
        TypeFolder(dialog, s_typed[i]);
        Press(dialog, IDOK);
        s_messages[i] = s_lastMessage;
    }
}

} // namespace

TEST(InstallChooser, ADriveRootProposesTheRootWithTheGameNameAndCancelKeepsTheFolder) {
    Init();
    std::wstring folder = L"C:\\Games\\Start";
    s_proposals.clear();
    s_driveParentProposal = "<none>";
    EXPECT_EQ(0, RunChooser(&folder, WalkTreeAndCancel));
    EXPECT_EQ(L"C:\\Games\\Start", folder) << "cancel leaves the folder";
    EXPECT_EQ("Select installation folder|&Location|&Folders|OK|Cancel", s_texts);
    EXPECT_EQ("C:\\Games\\Start", s_firstFolder);
    std::string proposals;
    for (const std::string & proposal : s_proposals)
        proposals += proposal + "\n";
    EXPECT_NE(s_driveParentProposal, "<none>") << "no drive root C:\\ among\n" << proposals;
    EXPECT_EQ("C:\\Games\\Start", s_driveParentProposal) << "the computer has no folder: the caller's comes back";
    for (const std::string & proposal : s_proposals) {
        if (proposal != "C:\\Games\\Start") {
            EXPECT_EQ(s_game, proposal.substr(proposal.size() - std::min(proposal.size(), s_game.size())));
            EXPECT_EQ(std::string::npos, proposal.find("\\\\")) << proposal;
        }
    }
}

TEST(InstallChooser, RefusedFoldersKeepItOpenAndAGoodOneClosesIt) {
    Init();
    std::string parent = child::MakeTempFolder("VdChooser");
    s_typed[0] = "";
    s_typed[1] = MakeUnwritableFolder(parent);
    s_typed[2] = parent + "\\New";
    s_typed[3] = parent + "\\.\\Sub\\..\\Game";
    InstallSetRequiredMbForTest(4000000000u);
    std::wstring folder = L"C:\\Games\\Start";
    EXPECT_EQ(1, RunChooser(&folder, TypeAndPressOk));
    InstallSetRequiredMbForTest(0);

    const char * starts[] = { "Invalid folder name ", "Error: unable to create folder. ", "Not enough space.\n" };
    for (unsigned i = 0; i < TYPED - 1; ++i) {
        EXPECT_EQ(0u, s_messages[i].find(starts[i])) << s_typed[i] << ": " << s_messages[i];
    }
    EXPECT_NE(std::string::npos, s_messages[0].find("(3)")) << s_messages[0];
    EXPECT_EQ("", s_messages[3]);
    EXPECT_EQ(Wide(parent + "\\Game"), folder) << "the accepted folder, made canonical";
    EXPECT_FALSE(Exists(parent + "\\New") || Exists(parent + "\\Game")) << "checking made nothing that stays";
    RemoveUnwritableFolder(s_typed[1]);
    child::RemoveFolder(parent);
}
