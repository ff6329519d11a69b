// Shared inside the download layer.
#pragma once

// Releases the archive reference the start-up counted, when one is counted.
void DownloadArchiveRelease ();

// Pumps the window's messages every 10 ms until its state word leaves -1 or the window
// goes away (then -1).
class CDnDlg;
int DnDlgRunModal (CDnDlg * dlg);
