// On Wine's Direct3D 9 device: the skill template load dialog on a folder of this run's
// own, one template selected, captured (ui_templates.png) with every list entry's name,
// kind (a template with its primary profession), selection and rectangle
// (ui_templates.args) for templatesshot.py, which tells usable templates (the agent's
// primary) from unusable ones, orders the names itself (the parent entry, folders, usable
// templates, unusable ones, each in natural order) and reads each row's text colour from
// the picture.
#include <gtest/gtest.h>
#include "../controls/gmctltest.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/ospath.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "vd/account/acctstore.h"
#include "vd/char/charcli.h"
#include "vd/ui/game/templates/templateslocal.h"

namespace templatesshottest {

using namespace gmctltest;

// SetUp gives the agent PRIMARY, so files written with PRIMARY are the usable ones and files
// written with OTHER are not. In the args file they come out as the kinds template1 and template4.
const uint32_t PRIMARY = 1, OTHER = 4;
const uint32_t AGENT   = 31;

// The latest captured frame. Its size also serves as a signal: the test clears it and waits for
// WIDTH * HEIGHT pixels, which only a new capture brings back.
std::vector<uint32_t> s_templatesPixels;

uint32_t TemplatesCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        // The buffer must have its full size before the capture, which writes straight into its
        // memory. Later frames overwrite earlier ones.
        s_templatesPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_templatesPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Narrows a name for the args file: characters below 0x80 stay as they are and each other one
// becomes a single question mark, so no encoding has to be agreed with the script.
std::string Utf8 (const wchar_t text[]) {
    std::string out;
    for (const wchar_t * c = text; *c; ++c)
        out += *c < 0x80 ? (char)*c : '?';
    return out;
}

class GmViewUiTemplatesShotTest : public GmViewUiControlTest {
protected:
    GmViewUiTemplatesShotTest () : GmViewUiControlTest(true) {}
    void SetUp () override {
        GmViewUiControlTest::SetUp();
        wchar_t user[MAX_PATH];
        InstallGetUserDataPath(user, MAX_PATH);
        // The process id keeps test runs that overlap in time out of each other's folder, and
        // Folder() finds the directory again by this same name.
        m_name = L"Shot " + std::to_wstring(GetCurrentProcessId());
        m_folder = std::wstring(user) + L"\\Templates\\Skills\\" + m_name;
        // Process ids are reused, so a folder left by an interrupted run could add rows to the
        // list.
        RemoveTree(m_folder);
        AccountCliTemplateUnloadType(TEMPLATES_TYPE_SKILL);
        // The mission context outlives the fixture, so its map is kept here for TearDown to put
        // back.
        m_map = missiontest::Context().map;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        CharCliAgentSetProfessions(AGENT, PRIMARY, 0, 0);
    }
    // Undoes SetUp in reverse order, with the base class last.
    void TearDown () override {
        CharCliAgentSetProfessions(AGENT, 0, 0, 0);
        missiontest::Context().map = m_map;
        AccountCliTemplateUnloadType(TEMPLATES_TYPE_SKILL);
        RemoveTree(m_folder);
        GmViewUiControlTest::TearDown();
    }
    // Writes one template file whose only filled field is the primary profession. The name may
    // hold a subfolder, as "Folder 2\\inner.txt" does.
    void Write (const std::wstring & name, uint32_t primary) {
        AccountTemplateDataSkill data = {};
        data.profPrimary = primary;
        wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
        AccountTemplateEncodeSkills(data, code);
        // The wide code is narrowed character by character, which keeps it whole as long as each
        // character fits in one byte. The terminator is not part of the text and is not written.
        const std::string text(code, code + wcslen(code));
        const std::wstring path = m_folder + L"\\" + name;
        // CreateFileW makes no directories, so the whole path above the file is created first. The
        // flag marks the last part as a file name, so that no directory of that name appears.
        PathCreateDirectory(path.c_str(), PATH_CREATE_ALL_LEVELS | PATH_CREATE_PATH_IS_FILE);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
        CloseHandle(file);
    }
    // Empties the folder depth first, because RemoveDirectoryW removes only empty directories. A
    // folder that does not exist fails the search and then the removal, and both are ignored.
    static void RemoveTree (const std::wstring & folder) {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                // Following "." would recurse without end, and ".." would climb out and delete the
                // neighbouring folders.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &data));
            // The search handle is closed before the directory is removed, since an open one can
            // hold the directory in place.
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }
    // Walks the store's directories from id 0, each call moving id on to the next, and returns 0
    // when none has this run's name.
    uint32_t Folder () const {
        for (uint32_t id = 0; AccountCliTemplateGetNextDir(TEMPLATES_TYPE_SKILL, L"", &id); )
            if (m_name == AccountCliTemplateGetDirName(id))
                return id;
        return 0;
    }
    // Looks only inside this run's folder. Names compare exactly and without the extension, so
    // "build 9.txt" is found as "build 9".
    uint32_t TemplateNamed (const wchar_t name[]) const {
        const std::wstring filter = m_name + L"\\";
        for (uint32_t id = 0; AccountCliTemplateGetNextInDir(TEMPLATES_TYPE_SKILL, filter.c_str(), &id); )
            if (!wcscmp(AccountCliTemplateGetFileName(id), name))
                return id;
        return 0;
    }
    // Turns a rectangle in root units into picture pixels. Frame y grows upwards and picture rows
    // grow downwards, so y1 gives the top edge: at a scale of 2, y0 = 10 and y1 = 30 become HEIGHT
    // - 60 for the top and HEIGHT - 20 for the bottom.
    void WriteRect (FILE * args, const FrameRectF & r) const {
        const float scale = WIDTH / m_root.w;
        fprintf(args, "%.2f %.2f %.2f %.2f", r.x0 * scale, HEIGHT - r.y1 * scale, r.x1 * scale, HEIGHT - r.y0 * scale);
    }

    std::wstring m_name;
    std::wstring m_folder;
    uint32_t     m_map = 0;
};

TEST_F(GmViewUiTemplatesShotTest, RowsStandInTheirOrderInTheirColours) {
    // Old output goes first, so a run that fails early leaves no earlier picture for the script to
    // read.
    DeleteFileW(diskfile::ExeFile(L"ui_templates.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_templates.args").c_str());
    // Usable: of the agent's primary; unusable: of another profession.
    for (const wchar_t * name : { L"build 10.txt", L"build 9.txt", L"Arena 2.txt", L"team 1.txt" })
        Write(name, PRIMARY);
    for (const wchar_t * name : { L"other 3.txt", L"another.txt" })
        Write(name, OTHER);
    // The numbers tell natural order from plain order: Folder 2 belongs before Folder 12, while a
    // plain text comparison puts 12 first. The inner files only make the folders exist and get no
    // rows of their own.
    Write(L"Folder 12\\inner.txt", PRIMARY);
    Write(L"Folder 2\\inner.txt", PRIMARY);
    AccountCliTemplateLoadType(TEMPLATES_TYPE_SKILL);
    ASSERT_TRUE(AccountCliTemplateIsReady(TEMPLATES_TYPE_SKILL));
    FrameSubscribeMsg(FrameCreate(0, 0, 0, TemplatesCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);

    const TemplatesOpenRequest request = { TEMPLATES_TYPE_SKILL, AGENT };
    const FrameId load = FrameCreate(m_parent, 0, 0x7E30, TemplatesLoadProc, (void *)&request, nullptr);
    FrameSetRect(load, { 100, 60 }, { 360, 560 });
    const FrameId list = FrameGetChild(load, TEMPLATES_LOAD_CHILD_LIST);
    // The second member tells a folder (0) from a template (1), matching the low bit of the entry
    // codes read below.
    const TemplatesListSel folder = { Folder(), 0 };
    ASSERT_TRUE(folder.id);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, (void *)&folder, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    const uint32_t selected = TemplateNamed(L"build 9");
    ASSERT_TRUE(selected);
    const TemplatesListSel pick = { selected, 1 };
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, (void *)&pick, nullptr);
    // The pointer rests at x 10 while the dialog is placed at x 100, so that no row is drawn as
    // hovered.
    MoveTo({ 10, m_root.h / 2 });
    for (int i = 0; i < 10; ++i)
        Turn(17);
    // Pictures taken during the turns above are dropped, so the one saved was drawn after the list
    // settled.
    s_templatesPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_templatesPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_templates.png").c_str(), s_templatesPixels.data(), WIDTH, HEIGHT));

    // Every entry of the list as the client placed it.
    FILE * args = _wfopen(diskfile::ExeFile(L"ui_templates.args").c_str(), L"w");
    ASSERT_TRUE(args);
    fprintf(args, "--scale %.4f\n--primary %u\n", WIDTH / m_root.w, PRIMARY);
    const FrameId entries = CtlViewGetPage(FrameGetChild(list, 0));
    ASSERT_TRUE(entries);
    unsigned rows = 0;
    FrameId item = 0;
    uint32_t code = 0;
    // Steps from entry to entry by code: each call takes the last code and replaces it together
    // with the item, until no item comes back.
    for (CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_FIRST, 0, &item, &code); item;
         CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_AFTER, code, &item, &code)) {
        std::string kind, name;
        // An entry's code is 0 for the parent, otherwise twice the id, plus 1 for a template: id 5
        // is 10 as a folder and 11 as a template.
        if (!code) {
            kind = "parent";
            name = "..";
        }
        else if (!(code & 1)) {
            kind = "folder";
            // Only the last part of the path is the row's name. Without a backslash, npos + 1
            // wraps to 0 and the whole name is kept.
            const std::wstring path = AccountCliTemplateGetDirName(code / 2);
            name = Utf8(path.substr(path.find_last_of(L'\\') + 1).c_str());
        }
        else {
            // The template's primary profession, as the store reads it.
            AccountTemplateDataSkill data = {};
            ASSERT_TRUE(AccountCliTemplateLoadSkills(code / 2, &data, nullptr));
            kind = "template" + std::to_string(data.profPrimary);
            name = Utf8(AccountCliTemplateGetFileName(code / 2));
        }
        // The low bit has to be checked too, because a folder and a template with the same id
        // share code / 2.
        fprintf(args, "--row %s %d ", kind.c_str(), code / 2 == selected && (code & 1) ? 1 : 0);
        WriteRect(args, RootRect(item));
        // Names hold spaces, so they are quoted to stay one argument.
        fprintf(args, " \"%s\"\n", name.c_str());
        ++rows;
    }
    fclose(args);
    EXPECT_EQ(9u, rows) << "the parent entry, two folders and six templates";
    FrameDestroy(load);
}

} // namespace templatesshottest
