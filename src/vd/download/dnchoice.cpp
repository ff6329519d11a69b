// The install-choice dialog: the program was started from somewhere other than its
// installed copy, and the player picks what to do.
#include <windows.h>
#include "vd/download/download.h"
#include "vd/download/dndlg.h"
#include "vd/const/consttxt.h"
#include "base/os/win32/oswindow.h"

static const unsigned CHOICE_PATH_CHARS = 780;

namespace {

// Turns the ids 1 to 3 of the choice controls into the states 0 to 2, which end the loop in
// DnInstallChoiceRun.
class CDnInstallChoiceDlg : public CDnPageDlg {
public:
    void OnCommand (int id) override {
        if (id >= 1 && id <= 3)
            m_state = id - 1;
    }
};

}  // namespace

// Returns 0 to 2 for the choice made, or 3 if the window was closed. With uninstall the first
// choice is not offered and patchMode has no effect.
int DnInstallChoiceRun (const wchar_t installedPath[], bool uninstall, bool patchMode) {
    char path[CHOICE_PATH_CHARS + 1];
    // The conversion fails if the path does not fit the buffer; the dialog then shows an empty
    // path.
    if (!WideCharToMultiByte(CP_ACP, 0, installedPath ? installedPath : L"", -1, path, sizeof(path), nullptr,
            nullptr))
        path[0] = 0;
    path[CHOICE_PATH_CHARS] = 0;
    const uint32_t TEXT = 0xFF464646, FOCUSED = 0xFFE0E0E0;
    CDnInstallChoiceDlg dlg;
    dlg.AddControls({
        new CAlertPanel(0, { 54, 204, 466, 228 }, 0xFF949088),
        new CDnCtlFrame(0, { 54, 204, 466, 228 }, 0xFF404040),
        new CDnCtlImage(0, { 61, 208, 77, 224 }, DnGetImage(DN_IMAGE_FOLDER)),
        new CAlertText(0, { 81, 208, 464, 226 }, 0xFF000000, 0, path),
        new CAlertText(0, { 54, 180, 502, 204 }, TEXT, ALERT_TEXT_MEDIUM, ConstTxtEmbGetString(0)),
    });
    if (uninstall)
        dlg.AddControls({ new CAlertText(0, { 54, 264, 502, 288 }, TEXT, ALERT_TEXT_MEDIUM, ConstTxtEmbGetString(1)) });
    else
        dlg.AddControls({
            new CAlertText(0, { 54, 240, 502, 264 }, patchMode ? 0xFFCF0000 : TEXT, ALERT_TEXT_MEDIUM,
                ConstTxtEmbGetString(patchMode ? 2 : 1)),
            new CDnCtlChoice(1, { 54, 264, 502, 288 }, TEXT, FOCUSED, ALERT_TEXT_MEDIUM, ALERT_CTL_HOVER,
                ConstTxtEmbGetString(patchMode ? 6 : 3)),
        });
    dlg.AddControls({
        new CDnCtlChoice(2, { 54, 288, 502, 312 }, TEXT, FOCUSED, ALERT_TEXT_MEDIUM, ALERT_CTL_HOVER,
            ConstTxtEmbGetString(4)),
        new CDnCtlChoice(3, { 54, 312, 502, 336 }, TEXT, FOCUSED, ALERT_TEXT_MEDIUM, ALERT_CTL_HOVER,
            ConstTxtEmbGetString(5)),
    });
    // Means no answer yet; 0 would not do, as it stands for the first choice.
    dlg.m_state = -1;
    // Ends on a choice, when the window is gone or when the message pump stops. If the pump stops
    // with the window still up, the result is -1.
    while (OsWindowGetHandle(&dlg) && dlg.m_state == -1)
        if (!OsWindowPumpMessage(true))
            break;
    // Must be read before the window is destroyed, since the handle tells a closed window from an
    // answered one.
    int result = OsWindowGetHandle(&dlg) ? dlg.m_state : 3;
    OsWindowDestroy(&dlg);
    return result;
}
