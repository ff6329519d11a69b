// Shared inside the download layer.
#pragma once
#include <cstdint>
#include "vd/download/download.h"

// Releases the archive reference the start-up counted, when one is counted.
void DownloadArchiveRelease ();

// Notes why the start-up ends the process (DownloadGetEnd).
void DnSetEnd (EDownloadEnd end);

// Pumps the window's messages every 10 ms until its state word leaves -1 or the window
// goes away (then -1).
class CDnDlg;
int DnDlgRunModal (CDnDlg * dlg);

// A disc's description: its archive's bytes and the series', its number and the number
// of discs, the chapter the series installs; 0 for what is missing. False when the
// description cannot be read.
struct DnDiscInfo {
    uint32_t discBytes;
    uint32_t seriesBytes;
    uint32_t number;
    uint32_t count;
    uint32_t chapter;
};
bool     DnDiscRead (const wchar_t iniPath[], DnDiscInfo * info);
// Whether a description read as disc number fits the series that the first disc began,
// its archive starting sectionStart bytes into the series.
bool     DnDiscFits (const DnDiscInfo & disc, unsigned number, const DnDiscInfo & first, uint64_t sectionStart);
// The series' percentage done at copied of total bytes of a disc's archive.
unsigned DnDiscPercent (uint64_t copied, uint64_t total, uint32_t discBytes, uint64_t sectionStart,
             uint32_t seriesBytes);

// The start-up splash's connecting bar (out of 4096) t milliseconds after its page came
// up: fast at first, ever slower while the connection is awaited.
uint32_t DnSplashConnectingValue (uint32_t t);
// For tests: a procedure called on every pass of the splash before its page steps, and
// one told of a refused program file in place of the error window (with the EOsSign
// result, or DN_REFUSED_PROGRAM plus the EOsPatchProgram result when it is signed but
// not a program that may replace this one); null for none.
const unsigned DN_REFUSED_PROGRAM = 0x100;
void     DnSplashSetHooks (void (* pass) (), void (* refused) (unsigned result));
// For tests: the splash's state word (-1 without a splash) and its window.
class OsWindow;
int        DnSplashGetState ();
// The error of the start-up data file refused twice that ended the last start-up (0:
// none did).
unsigned   DnSplashGetDataError ();
OsWindow * DnSplashGetWindow ();
