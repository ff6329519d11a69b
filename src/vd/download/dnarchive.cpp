// The local archive as the download layer holds it, from its opening at start-up to its
// closing at shutdown, with a progress window while a damaged archive is repaired.
#include <windows.h>
#include <cstdint>
#include <string>
#include "vd/download/download.h"
#include "vd/download/dndlg.h"
#include "vd/download/dnlocal.h"
#include "vd/download/dntrack.h"
#include "vd/const/consttxt.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/osprocess.h"
#include "base/os/win32/ospatch.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "base/rtl/program.h"
#include "base/rtl/prop.h"

static const unsigned ARCHIVE_TRIES    = 10;
// Waited before each try but the first: ten tries sleep 9 * 500 ms, or 4.5 seconds in all.
static const unsigned ARCHIVE_RETRY_MS = 500;

static HArchive      s_archive;
// Comes from the open archive or from DownloadArchiveSet, so it can be set while s_archive is
// null.
static CExeArchive * s_archiveInterface;
// Counts calls of DownloadArchiveOpen, including those that failed or were told not to open.
static int           s_archiveRefCount;
static CDnPageDlg *  s_repairDlg;
static wchar_t       s_archivePath[MAX_PATH];

// A path set beforehand wins; otherwise it is the program's short name with the extension dat, in
// the folder of the executable.
static void GetArchivePath (wchar_t path[], unsigned chars) {
    if (s_archivePath[0]) {
        lstrcpynW(path, s_archivePath, (int)chars);
        return;
    }
    wchar_t folder[MAX_PATH];
    PathGetExeDir(folder, MAX_PATH);
    PathMake(path, chars, nullptr, folder, ProgramGetShortName(), L"dat");
}

void DownloadArchiveSetPath (const wchar_t path[]) {
    lstrcpynW(s_archivePath, path ? path : L"", MAX_PATH);
}

void DownloadArchiveSet (CExeArchive * archive) {
    s_archiveInterface = archive;
}

CExeArchive * DownloadArchiveGet () {
    ASSERT(s_archiveInterface);
    ASSERT(s_archiveRefCount || !s_archive);
    return s_archiveInterface;
}

void DownloadArchiveSetAutoCommit (bool on) {
    ASSERT(s_archiveInterface);
    ExeFileSetAutoCommit(s_archiveInterface, on);
}

bool DownloadArchiveIsOpen () {
    return s_archive != nullptr;
}

// A repair that failed before its end leaves its window: it goes with the failed try.
static void RepairWindowClose () {
    delete s_repairDlg;
    s_repairDlg = nullptr;
}

// The window is created at the first unfinished report, so a repair whose only report is done ==
// total shows none.
void DownloadArchiveRepairProgress (unsigned done, unsigned total) {
    if (done != total) {
        if (!s_repairDlg) {
            s_repairDlg = new CDnPageDlg;
            s_repairDlg->AddControls({
                new CAlertText(0, { 80, 298, 404, 326 }, 0xFF464646, 0, ConstTxtEmbGetString(7)),
                new CDnCtlBar(1, { 80, 330, 404, 334 }, 0xFF464646),
            });
        }
    }
    else if (!s_repairDlg)
        return;
    // Widened to 64 bits so the product cannot overflow: 1 of 4 gives a quarter of
    // DNTRACK_VALUE_MAX. The comparison also keeps a total of 0 out of the division.
    uint32_t value = done < total ? (uint32_t)((uint64_t)done * DNTRACK_VALUE_MAX / total) : DNTRACK_VALUE_MAX;
    s_repairDlg->SetControlData(1, &value, sizeof(value));
    OsWindowPrepareDc(s_repairDlg);
    // The repair reports from inside the opening call, so messages are handled here, without
    // waiting for one.
    OsWindowPumpMessage(false);
    if (done == total)
        RepairWindowClose();
}

// The text with its "%S" replaced by the path.
static std::string FormatWithPath (const char text[], const wchar_t path[]) {
    char narrow[MAX_PATH * 2];
    // A path that cannot be converted becomes empty, and the message is still shown.
    if (!WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, sizeof(narrow), nullptr, nullptr))
        narrow[0] = 0;
    std::string result = text;
    // Replaced by hand rather than by a printf call, so other percent signs in the text or path
    // stay as they are. Only the first "%S" is replaced.
    size_t at = result.find("%S");
    if (at != std::string::npos)
        result.replace(at, 2, narrow);
    return result;
}

// Takes a reference whatever the outcome, so each call needs one DownloadArchiveClose. It returns
// true without opening anything if the archive is already open or open is false.
bool DownloadArchiveOpen (bool open) {
    ++s_archiveRefCount;
    if (s_archive || !open)
        return true;
    wchar_t path[MAX_PATH];
    GetArchivePath(path, MAX_PATH);
    HArchive archive = nullptr;
    for (unsigned tries = 0; tries < ARCHIVE_TRIES; ++tries) {
        if (tries)
            Sleep(ARCHIVE_RETRY_MS);
        unsigned error;
        archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, DownloadArchiveRepairProgress);
        // FileOpenArchive has returned, so a window still up belongs to a repair that did not
        // reach its end.
        RepairWindowClose();
        if (archive)
            break;
        // Without administrator rights the archive may lie where this user cannot write.
        if (!tries && !InstallHasAdminRights())
            return false;
    }
    if (!archive) {
        DownloadShowError(FormatWithPath(ConstTxtEmbGetString(10), path).c_str());
        return false;
    }
    // The archive keeps the access list its folder passes on: whoever installed the
    // program decided who may change it.
    s_archive          = archive;
    s_archiveInterface = FileGetExeObject(archive);
    FileSetDefaultArchive(archive);
    return true;
}

void DownloadArchiveClose () {
    ASSERT(s_archiveRefCount > 0);
    if (--s_archiveRefCount)
        return;
    // The last reference may belong to an open that failed or was skipped.
    if (!s_archive)
        return;
    // DownloadArchiveSetAutoCommit may have turned this off. It is turned on again before the
    // close, while the interface can still be used.
    ExeFileSetAutoCommit(s_archiveInterface, true);
    FileCloseArchive(s_archive);
    s_archive          = nullptr;
    s_archiveInterface = nullptr;
}

// Drops one reference, and does nothing at 0, so shutdown may call it even if start-up never got
// as far as the archive.
void DownloadArchiveRelease () {
    if (s_archiveRefCount)
        DownloadArchiveClose();
}

// The archive is opened last, once the patch step is done and no other instance was found. The
// early exits call DownloadArchiveOpen(false) to take the reference that DownloadArchiveRelease
// gives back at shutdown.
bool DownloadOpenArchive () {
    ASSERT(PropIsDefault());
    DnSetEnd(DOWNLOAD_END_NONE);
    if (!OsPatchFinish()) {
        DnSetEnd(DOWNLOAD_END_UPDATED);
        DownloadArchiveOpen(false);
        return false;
    }
    bool unanswered = false;
    if (OsSingleInstance("Veldrune", &unanswered)) {
        DnSetEnd(unanswered ? DOWNLOAD_END_ALREADY_RUNNING : DOWNLOAD_END_ANOTHER_COPY);
        DownloadArchiveOpen(false);
        if (unanswered)
            DownloadShowError(ConstTxtEmbGetString(11));
        return false;
    }
    if (!DownloadArchiveOpen(true)) {
        DnSetEnd(DOWNLOAD_END_ARCHIVE);
        return false;
    }
    return true;
}
