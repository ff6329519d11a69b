// The modal error window of the start-up and the data archive.
#include <windows.h>
#include "vd/download/download.h"
#include "vd/download/dndlg.h"
#include "vd/download/dnlocal.h"
#include "vd/const/consttxt.h"
#include "base/os/win32/oswindow.h"

static const unsigned DN_PUMP_MS = 10;

int DnDlgRunModal (CDnDlg * dlg) {
    dlg->m_state = -1;
    while (dlg->m_state == -1 && OsWindowGetHandle(dlg)) {
        // What is waiting now, then a pause: the windows are drawn as their state changes.
        MSG msg;
        while (dlg->m_state == -1 && PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
            if (!OsWindowPumpMessage(false))
                break;
        if (dlg->m_state == -1 && OsWindowGetHandle(dlg)) {
            OsWindowPumpMessage(false);   // an idle pass
            Sleep(DN_PUMP_MS);
        }
    }
    return OsWindowGetHandle(dlg) ? dlg->m_state : -1;
}

void DownloadShowError (const char text[]) {
    CDnPageDlg dlg;
    dlg.AddControls({
        new CAlertPanel(0, { 32, 158, 480, 294 }, 0xF0804040),
        new CDnCtlFrame(0, { 32, 158, 480, 294 }, 0xFF000000),
        new CAlertText(0, { 36, 162, 476, 290 }, 0xFFFFFFFF, ALERT_TEXT_WRAP, text),
        new CDnCtlButton(1, { 388, 258, 468, 282 }, 0xFFD4D0C8, 0xFF000000, ALERT_CTL_DEFAULT,
            ConstTxtEmbGetString(13)),
    });
    DnDlgRunModal(&dlg);
}
