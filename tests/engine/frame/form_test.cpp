// Forms: code forms, form files by path and from the archive, reloads, the placement
// rules and the handling of bad files.
#include <random>
#include <string>
#include "frametest.h"
#include "base/rtl/file.h"
#include "support/diskfile.h"
#include "support/loglines.h"

using namespace frametest;

namespace {

// Outer rectangle from the parent's client top-left corner: {x, distance from the top, w, h}.
FrameRectF FromTop (FrameId id) {
    const FrameRectF outer = Outer(id);
    const FrameRectF & pc = FrameFromId(FrameGetParent(id))->rect.client;
    return { outer.x0 - pc.x0, pc.y1 - outer.y1, outer.x1 - outer.x0, outer.y1 - outer.y0 };
}

void ExpectFromTop (const FrameRectF & expected, FrameId id) {
    const FrameRectF actual = FromTop(id);
    EXPECT_EQ(expected.x0, actual.x0);
    EXPECT_EQ(expected.y0, actual.y0);
    EXPECT_EQ(expected.x1, actual.x1);
    EXPECT_EQ(expected.y1, actual.y1);
}

std::string Bytes (const std::wstring & text) {
    const std::wstring marked = L"\xFEFF" + text;
    return std::string((const char *)marked.data(), marked.size() * sizeof(wchar_t));
}

// Form files on disk, removed at the end.
class CFormFiles {
public:
    ~CFormFiles () {
        for (const std::wstring & path : m_paths) {
            diskfile::WaitClosed(path.c_str());
            DeleteFileW(path.c_str());
        }
    }
    std::wstring Disk (const std::wstring & text) {
        const std::wstring path = diskfile::TempPath(L"frm");
        Rewrite(path, text);
        m_paths.push_back(path);
        return path;
    }
    void Rewrite (const std::wstring & path, const std::wstring & text) {
        const std::string bytes = Bytes(text);
        diskfile::WaitClosed(path.c_str());
        EXPECT_TRUE(diskfile::Write(path, bytes.data(), bytes.size()));
    }
private:
    std::vector<std::wstring> m_paths;
};

FrameId Parent (float w, float h) {
    const FrameId id = FrameCreate(0, 0, 0, Proc('P'), nullptr, nullptr);
    FrameSetRect(id, { 0, 0 }, { w, h });
    return id;
}

FrameId Named (FrameId parent, const wchar_t name[], uint32_t code = 0) {
    return FrameCreate(parent, 0, code, Proc('C'), nullptr, name);
}

} // namespace

TEST_F(LayoutTest, CodeFormsPlaceChildrenByTheirRules) {
    const FrameId parent = Parent(500, 300);
    FrameId children[6];
    for (uint32_t code = 1; code <= 5; ++code)
        children[code] = FrameCreate(parent, 0, code, Proc('C'), nullptr, nullptr);
    const FrameId stranger = FrameCreate(parent, 0, 9, Proc('C'), nullptr, nullptr);
    const FrameFormControl controls[] = {
        { 1, 50, 10, 100, 20, FRAME_FORM_LEFT | FRAME_FORM_RIGHT, 0, 0 },        // stretches
        { 2, 50, 10, 100, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0 },        // keeps its right margin
        { 3, 150, 10, 100, 20, FRAME_FORM_TOP, 0, 0 },                          // keeps its centre
        { 4, 0, 30, 100, 20, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0 },       // keeps its bottom margin
        { 5, 10, 10, 30, 20, FRAME_FORM_SCREEN | FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0 },
        { 8, 0, 0, 10, 10, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0 },            // names no child
    };
    FrameFormRegister(parent, L"CodeRulesForm", { 0x10190, 300 }, ARRSIZE(controls), controls);
    FrameLayoutUpdate();
    EXPECT_EQ(400, FrameFormGetDesignSize(FrameFromId(parent)).w);     // the low 16 bits
    ExpectFromTop({ 50, 10, 200, 20 }, children[1]);
    ExpectFromTop({ 150, 10, 100, 20 }, children[2]);
    ExpectFromTop({ 200, 10, 100, 20 }, children[3]);
    ExpectFromTop({ 0, 30, 100, 20 }, children[4]);
    EXPECT_FALSE(FrameFormHasControl(FrameFromId(stranger)));
    // Placed on the screen: 10 from the interface's left and top edges.
    FrameSetRect(parent, { 100, 100 }, { 500, 300 });
    FrameLayoutUpdate();
    const FrameRectF screen = Outer(children[5]);
    EXPECT_EQ(10, screen.x0);
    EXPECT_EQ(800 - 10, screen.y1);

    // A stretched size that would fall to 0 or below becomes 1.
    const FrameId narrow = Parent(250, 300);
    const FrameId squeezed = FrameCreate(narrow, 0, 1, Proc('C'), nullptr, nullptr);
    FrameSetName(narrow, L"CodeRulesForm");
    FrameLayoutUpdate();
    EXPECT_EQ(1, FromTop(squeezed).x1);

    // The same name again changes nothing.
    const FrameFormControl other[] = { { 1, 0, 0, 10, 10, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0 } };
    FrameFormRegister(parent, L"coderulesform", { 10, 10 }, 1, other);
    FrameRectResetAll();
    FrameLayoutUpdate();
    ExpectFromTop({ 50, 10, 200, 20 }, children[1]);
}

TEST_F(LayoutTest, FormFilesFromDiskAndArchiveReloadAndLogTheirFaults) {
    CFormFiles files;
    CLogLines log;
    const std::wstring path = files.Disk(
        L"[FileFormA]\r\nDefSize = 400, 300\r\n"
        L"Title = 10, 20, 100, 30, lt, 50, 35\r\n"
        L"Button = 0, 0, 80, 20, BxR\r\n"
        L"[FileFormB]\r\nWide = 0, 0, 80, 20, R\r\nLeft = 0, 0, 80, 20, LT\r\n");
    FrameFormsLoad(path.c_str());
    const std::vector<std::wstring> lines = log.Take();
    EXPECT_EQ((std::vector<std::wstring>{
        L"2:Control 'Wide' in form 'FileFormB' requires a non-zero 'DefSize' width value",
        L"2:Control 'Wide' in form 'FileFormB' requires a non-zero 'DefSize' height value" }), lines);

    const FrameId parent = Parent(500, 300);
    const FrameId title = Named(parent, L"TITLE");
    const FrameId button = Named(parent, L"Button");
    FrameSetName(parent, L"FileFormA");
    FrameLayoutUpdate();
    ExpectFromTop({ 10, 20, 100, 35 }, title);      // raised to its minimum height
    ExpectFromTop({ 100, 0, 80, 20 }, button);
    FrameSizeI minimum;
    FrameGetMinSize(&minimum, title);
    EXPECT_EQ(50, minimum.w);
    EXPECT_EQ(35, minimum.h);

    // From the archive by file id: a section equal to a known form but for case is refused.
    const std::wstring archivePath = diskfile::TempPath(L"fra");
    HArchive archive = FileOpenArchive(archivePath.c_str(), FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(nullptr, archive);
    FileSetDefaultArchive(archive);
    HFile file = FileOpenById(77, FILE_OPEN_WRITE, nullptr);
    const std::string bytes = Bytes(L"[ArchForm]\r\nDefSize = 200, 100\r\nItem = 5, 6, 20, 10, LT\r\n"
                                    L"[fileforma]\r\nDefSize = 1, 1\r\n");
    EXPECT_TRUE(FileWrite(file, bytes.data(), (unsigned)bytes.size()));
    FileClose(file);
    wchar_t idPath[FILE_ID_MAX_PATH];
    FileIdToPath(77, idPath);
    FrameFormsLoad(idPath);
    EXPECT_EQ((std::vector<std::wstring>{ L"2:Frame: Form 'fileforma' hashes to same value as an existing form." }),
        log.Take());
    const FrameId box = Parent(200, 100);
    const FrameId item = Named(box, L"Item");
    FrameSetName(box, L"ArchForm");
    FrameLayoutUpdate();
    ExpectFromTop({ 5, 6, 20, 10 }, item);

    // Files that cannot be read: by path and by archive file id.
    FrameFormsLoad(L"c:\\no such folder\\forms.txt");
    FileIdToPath(0x63, idPath);
    FrameFormsLoad(idPath);
    EXPECT_EQ((std::vector<std::wstring>{ L"2:Frame: Failed to load form file c:\\no such folder\\forms.txt",
                                          L"2:Frame: Failed to load form file 0x000063" }), log.Take());
    FileCloseArchive(archive);
    diskfile::WaitClosed(archivePath.c_str());
    DeleteFileW(archivePath.c_str());

    // A reload changes values of known controls only: no new forms, no new controls.
    files.Rewrite(path, L"[FileFormA]\r\nDefSize = 400, 300\r\nTitle = 30, 40, 100, 30, LT\r\nExtra = 1, 1, 1, 1, LT\r\n"
                        L"[FreshForm]\r\nDefSize = 10, 10\r\nFresh = 1, 1, 5, 5, LT\r\n");
    FrameFormsLoadFile(path.c_str(), true);
    const FrameId extra = Named(parent, L"Extra");
    FrameSetName(parent, L"FileFormA");
    const FrameId fresh = Named(box, L"Fresh");
    FrameSetName(box, L"FreshForm");
    FrameRectResetAll();
    FrameLayoutUpdate();
    ExpectFromTop({ 30, 40, 100, 30 }, title);
    EXPECT_FALSE(FrameFormHasControl(FrameFromId(extra)));
    EXPECT_FALSE(FrameFormHasControl(FrameFromId(fresh)));
    EXPECT_EQ(200, FrameFormGetDesignSize(FrameFromId(box)).w);
}

TEST_F(LayoutTest, ValuesOutsideTheirFieldsAreClampedAndMutatedFilesNeverAssert) {
    CFormFiles files;
    CLogLines log;
    const std::wstring path = files.Disk(L"[ClampForm]\r\nDefSize = 70000, -3\r\nBig = -40000, 40000, 99999, 5, LT, -1, 1\r\n");
    FrameFormsLoad(path.c_str());
    EXPECT_EQ(6u, log.Take().size());       // two design values, four of the control's
    const FrameId parent = Parent(500, 300);
    const FrameId big = Named(parent, L"Big");
    FrameSetName(parent, L"ClampForm");
    EXPECT_EQ(65535, FrameFormGetDesignSize(FrameFromId(parent)).w);
    EXPECT_EQ(0, FrameFormGetDesignSize(FrameFromId(parent)).h);
    FrameLayoutUpdate();
    EXPECT_EQ(-32768, FromTop(big).x0);

    // Seeded mutations of a valid file: each loads, binds and lays out.
    const std::wstring base = L"[Fuzz]\r\nDefSize = 400, 300\r\nA = 10, 20, 100, 30, LT, 5, 6\r\nB = 0, 0, 80, 20, BR\r\n"
                              L"C = -5, 7, 0, 0, \r\n";
    static const wchar_t s_alphabet[] = L"0123456789-,=[]; BLRST\r\nx";
    std::mt19937 rng(49);
    for (unsigned run = 0; run < 60; ++run) {
        std::wstring text = base;
        const unsigned edits = 1 + rng() % 6;
        for (unsigned i = 0; i < edits; ++i)
            text[rng() % text.size()] = s_alphabet[rng() % (ARRSIZE(s_alphabet) - 1)];
        // Each run's forms by their own names.
        const std::wstring name = L"Fuzz" + std::to_wstring(run);
        text.replace(1, 4, name);
        files.Rewrite(path, text);
        FrameFormsLoad(path.c_str());
        const FrameId box = Parent((float)(rng() % 600), (float)(rng() % 600));
        for (const wchar_t * child : { L"A", L"B", L"C" })
            Named(box, child);
        FrameSetName(box, name.c_str());
        FrameLayoutUpdate();
        FrameDestroy(box);
    }
}

// Fills the control table, then asks for one form and one control more: true when both
// were refused with their log lines and the file's form still came in, without the control.
static bool FillTheControlTable () {
    CFormFiles files;
    CLogLines log;
    std::vector<FrameFormControl> controls(0xFFFF, FrameFormControl{ 1, 0, 0, 10, 10, FRAME_FORM_LEFT, 0, 0 });
    const FrameId parent = Parent(100, 100);
    FrameFormRegister(parent, L"FillForm", { 10, 10 }, (unsigned)controls.size(), controls.data());
    FrameFormRegister(parent, L"OverForm", { 10, 10 }, 1, controls.data());
    FrameFormsLoad(files.Disk(L"[FileOver]\r\nDefSize = 10, 10\r\nItem = 1, 2, 3, 4, LT\r\n").c_str());
    const FrameId box = Parent(100, 100);
    const FrameId item = Named(box, L"Item");
    FrameSetName(box, L"FileOver");
    FrameLayoutUpdate();
    const std::vector<std::wstring> expected = {
        L"2:Frame: Form 'OverForm' refused: the control table is full",
        L"2:Frame: Control 'Item' in form 'FileOver' refused: the control table is full" };
    return log.Take() == expected && FrameFormGetDesignSize(FrameFromId(box)).w == 10
        && !FrameFormHasControl(FrameFromId(item));
}

// The control table fills up for good, so this runs in a process of its own.
TEST_F(LayoutTest, FormsAndControlsPastTheTableAreRefusedWithALogLine) {
    EXPECT_EXIT(exit(FillTheControlTable() ? 0 : 2), ::testing::ExitedWithCode(0), "");
}
