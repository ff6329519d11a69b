// Installing the data archive from the discs of a boxed copy: each disc's archive is
// copied into the local archive, the discs asked for in turn. The disc description
// "..\CDROM.ini" is outside data: a description that is missing, incomplete or does not
// fit the series so far makes a bad disc, asked for again like a missing one.
#include <windows.h>
#include <cstdio>
#include <string>
#include "vd/download/download.h"
#include "vd/download/dndlg.h"
#include "vd/download/dnlocal.h"
#include "vd/const/consttxt.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/program.h"

// The shortest time between two redraws of the bar, apart from the first and last report of a
// disc.
static const unsigned DISC_PROGRESS_MS = 500;
static const int      DISC_BAR_ID      = 2;

static void (* s_askHook) (unsigned number);
static wchar_t s_discFolder[MAX_PATH];
// Kept apart from the path, so that a folder set as blank counts as an answer and stops the lookup
// through InstallGetDiscPath.
static bool    s_discFolderSet;

void DownloadInstallSetDiscFolder (const wchar_t folder[]) {
    s_discFolderSet = folder != nullptr;
    lstrcpynW(s_discFolder, folder ? folder : L"", MAX_PATH);
}

void DownloadInstallSetAskHook (void (* hook) (unsigned number)) {
    s_askHook = hook;
}

static void GetDiscFolder (wchar_t folder[], unsigned chars) {
    if (s_discFolderSet)
        lstrcpynW(folder, s_discFolder, (int)chars);
    else
        InstallGetDiscPath(folder, chars);
}

// True only says that the file could be read; DnDiscFits judges the values. "Bytes" and "Disc"
// each hold two values: at index 0 the one for this disc, at index 1 the one for the whole series.
bool DnDiscRead (const wchar_t iniPath[], DnDiscInfo * info) {
    *info = {};
    HProfile profile = ProfileCreate();
    bool read = ProfileAddFile(profile, iniPath) != 0;
    if (read) {
        info->discBytes   = ProfileGetUnsigned(profile, L"CDROM", L"Bytes", 0, 0);
        info->seriesBytes = ProfileGetUnsigned(profile, L"CDROM", L"Bytes", 0, 1);
        info->number      = ProfileGetUnsigned(profile, L"CDROM", L"Disc", 0, 0);
        info->count       = ProfileGetUnsigned(profile, L"CDROM", L"Disc", 0, 1);
        info->chapter     = ProfileGetUnsigned(profile, L"CDROM", L"Chapter", 0, 0);
    }
    ProfileClose(profile);
    return read;
}

// For disc 1 the caller passes the disc itself as first, so the comparison with the series cannot
// fail there.
bool DnDiscFits (const DnDiscInfo & disc, unsigned number, const DnDiscInfo & first, uint64_t sectionStart) {
    if (!disc.discBytes || !disc.seriesBytes || !disc.number || !disc.count)
        return false;
    if (disc.number != number || disc.number > disc.count)
        return false;
    if (disc.count != first.count || disc.chapter != first.chapter || disc.seriesBytes != first.seriesBytes)
        return false;
    // With 1000 bytes in the series and 600 already copied, a disc of 400 fits and one of 500 is
    // refused. The sum is made in 64 bits, so it does not wrap.
    return sectionStart + disc.discBytes <= disc.seriesBytes;
}

unsigned DnDiscPercent (uint64_t copied, uint64_t total, uint32_t discBytes, uint64_t sectionStart,
    uint32_t seriesBytes) {
    if (!seriesBytes)
        return 0;
    // The copy's own count is scaled to the size the disc states. With 600 bytes done before, a
    // disc of 400, a series of 1000 and 50 of 200 copied, done is 600 + 100 = 700, so 70 percent.
    // A total of 0 stays at the start of the disc.
    uint64_t done = total ? sectionStart + copied * discBytes / total : sectionStart;
    uint64_t percent = done * 100 / seriesBytes;
    return percent > 100 ? 100 : (unsigned)percent;
}

namespace {

// The window and the progress figures of one installation, filled in by DownloadInstallFromDisc
// for each disc and read by CopyProgress through its context pointer.
struct DiscInstall {
    CDnPageDlg dlg;
    uint32_t   discBytes = 0;
    uint32_t   seriesBytes = 0;
    // The sum of discBytes over the discs already copied.
    uint64_t   sectionStart = 0;
    unsigned   lastShownMs = 0;
    // False makes the next progress report draw at once, whatever the time.
    bool       shown = false;

    void ShowInstalling () {
        dlg.ClearControls();
        dlg.AddBackground();
        dlg.AddControls({
            new CAlertText(0, { 28, 234, 484, 254 }, 0xFFE0E0E0, 0, ConstTxtEmbGetString(24)),
            new CAlertText(0, { 56, 310, 484, 350 }, 0xFFE0E0E0, ALERT_TEXT_WRAP, ConstTxtEmbGetString(26)),
            new CDnCtlPercentBar(DISC_BAR_ID, { 28, 254, 484, 278 }, 0xFF464646, 0xFFE0E0E0),
        });
        OsWindowPrepareDc(&dlg);
    }

    // True for "try again", false when the window went away.
    bool AskForDisc (unsigned number) {
        static const uint32_t PATTERN[] = { 0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D };
        char text[256];
        std::string format = ConstTxtEmbGetString(25);
        size_t at = format.find("%u");
        // Only the first "%u" is replaced, as plain text; snprintf then cuts the result to the 255
        // characters that fit.
        if (at != std::string::npos)
            format.replace(at, 2, std::to_string(number));
        snprintf(text, sizeof(text), "%s", format.c_str());
        dlg.ClearControls();
        dlg.AddBackground();
        dlg.AddControls({
            new CDnCtlPattern(0, { 0, 230, 512, 360 }, ARRSIZE(PATTERN), PATTERN),
            new CAlertText(0, { 28, 250, 484, 300 }, 0xFFE0E0E0, ALERT_TEXT_WRAP, text),
            new CDnCtlButton(1, { 350, 308, 484, 332 }, 0xFFD4D0C8, 0xFF000000, ALERT_CTL_DEFAULT,
                ConstTxtEmbGetString(13)),
        });
        OsWindowPrepareDc(&dlg);
        // Called once the question is drawn and before the modal loop waits for an answer.
        if (s_askHook)
            s_askHook(number);
        bool again = DnDlgRunModal(&dlg) != -1;
        // The question removed the progress bar, and CopyProgress needs it back under DISC_BAR_ID.
        if (again)
            ShowInstalling();
        return again;
    }

    bool Alive () { return OsWindowGetHandle(&dlg) != nullptr; }
};

// Returns 0 once the window is gone, otherwise 1. Messages are handled here because the copy runs
// on the thread that owns the window.
int CopyProgress (void * context, uint64_t copied, uint64_t total) {
    DiscInstall * install = (DiscInstall *)context;
    unsigned now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
    // is 512 ms.
    if (!install->shown || now - install->lastShownMs >= DISC_PROGRESS_MS || copied == total) {
        install->shown = true;
        install->lastShownMs = now;
        uint32_t percent = DnDiscPercent(copied, total, install->discBytes, install->sectionStart,
            install->seriesBytes);
        install->dlg.SetControlData(DISC_BAR_ID, &percent, sizeof(percent));
        OsWindowPrepareDc(&install->dlg);
    }
    MSG msg;
    // Looks without removing, so that OsWindowPumpMessage takes the message itself. The window is
    // tested each time, as a message may have closed it.
    while (install->Alive() && PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
        if (!OsWindowPumpMessage(false))
            break;
    return install->Alive();
}

}  // namespace

// True when all discs were copied or there is no disc folder, false when the user gave up or the
// copy was canceled.
bool DownloadInstallFromDisc () {
    wchar_t folder[MAX_PATH] = {};
    GetDiscFolder(folder, MAX_PATH);
    if (!folder[0])
        return true;
    wchar_t iniPath[MAX_PATH];
    PathMake(iniPath, MAX_PATH, nullptr, folder, L"..\\CDROM", L"ini");

    DiscInstall install;
    install.ShowInstalling();
    DnDiscInfo first = {};
    bool canceled = false;
    for (unsigned number = 1; !canceled; ++number) {
        DnDiscInfo disc;
        // Repeats for the same disc number until its archive was handed to the copy or the user
        // closes the window; the description is read again each time, as the disc may have been
        // changed.
        for (;;) {
            bool read = DnDiscRead(iniPath, &disc);
            if (read && DnDiscFits(disc, number, number == 1 ? disc : first, install.sectionStart)) {
                wchar_t name[64];
                // The first disc's archive bears the plain short name; later ones add their
                // number, so disc 2 ends in "2.dat".
                if (number == 1)
                    lstrcpynW(name, ProgramGetShortName(), ARRSIZE(name));
                else
                    _snwprintf(name, ARRSIZE(name), L"%s%u", ProgramGetShortName(), number);
                // _snwprintf writes no terminator when the name fills the buffer.
                name[ARRSIZE(name) - 1] = 0;
                wchar_t archivePath[MAX_PATH];
                PathMake(archivePath, MAX_PATH, nullptr, folder, name, L"dat");
                unsigned error;
                CExeArchive * source = ExeArchiveOpen(archivePath, FILE_OPEN_READ, &error, nullptr);
                TArray<ArchiveEnumRecord> files;
                if (source)
                    ExeFileEnum(source, &files);
                // An archive without a single file is no disc of the series (a damaged
                // one lists nothing), and there would be nothing to copy.
                if (files.Count()) {
                    // Taken only once the archive has proved to hold files, so a refused first
                    // disc does not set the terms for the series.
                    if (number == 1)
                        first = disc;
                    install.discBytes    = disc.discBytes;
                    install.seriesBytes  = disc.seriesBytes;
                    install.shown        = false;
                    // A cancellation comes back through canceled, which is tested after the inner
                    // loop.
                    ExeArchiveCopy(source, DownloadArchiveGet(), &files, CopyProgress, &install, &canceled);
                    ExeArchiveRelease(source);
                    break;
                }
                // The source is released before the user is asked, so the archive is not held open
                // while the disc is changed.
                if (source) {
                    ExeArchiveRelease(source);
                    LogMsg(2, "Disc %u: its archive holds no files", number);
                }
                else
                    LogMsg(2, "Disc %u: its archive cannot be opened (%u)", number, error);
            }
            else if (read)
                LogMsg(2, "Disc %u: the disc description does not fit the series", number);
            if (!install.AskForDisc(number)) {
                canceled = true;
                break;
            }
        }
        if (canceled)
            break;
        // The chapter is stored only after the last disc. DnDiscFits refuses numbers above the
        // count, so the loop cannot run past this point.
        if (number == first.count) {
            InstallSetChapter(first.chapter);
            break;
        }
        install.sectionStart += disc.discBytes;
    }
    OsWindowDestroy(&install.dlg);
    return !canceled;
}
