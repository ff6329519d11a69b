// The OK and Yes/No alerts, each a modal loop over the program's windows.
#include "vd/alert/alert.h"
#include "vd/alert/alert_local.h"
#include "vd/const/consttxt.h"
#include "base/services/url.h"
#include "engine/gr/grdev.h"

namespace {

// Each alert is a dialog on the caller's stack, filled with controls by its constructor and then
// pumped until a button marks it done or no window is left. Buttons and link reach one shared
// command handler through their ids. The Yes/No answer stays in the dialog object and is read
// after the loop.
const uint32_t ALERT_FACE       = 0xFFECE9D8;
const uint32_t ALERT_TEXT       = 0xFF000000;
const uint32_t ALERT_LINK       = 0xFF003399;
const uint32_t ALERT_LINK_HOVER = 0xFFFF3300;
const unsigned URL_CHARS        = 260;

uintptr_t (* s_openPage) (unsigned pageId) = UrlOpenById;

// The link shows the page's web address.
CAlertLink * NewLink (const OsRect & rect, unsigned pageId) {
    char address[URL_CHARS];
    UrlGet(pageId, URL_CHARS, address);
    return new CAlertLink(ALERT_CMD_LINK, rect, ALERT_LINK, ALERT_LINK_HOVER, ALERT_TEXT_UNDERLINE, address);
}

CAlertButton * NewButton (int id, const OsRect & rect, uint32_t extraFlags, unsigned textEmb) {
    return new CAlertButton(id, rect, ALERT_FACE, ALERT_TEXT, extraFlags, ConstTxtEmbGetString(textEmb));
}

// Pumps until the alert is done or no program window is left.
void Run (CAlertBaseDlg * dialog) {
    // m_done is tested before each pump, so the click that closes the alert needs no further
    // message to end the loop.
    while (!dialog->m_done && OsWindowPumpMessage(true)) {}
}

} // namespace

CAlertBaseDlg::CAlertBaseDlg (unsigned pageId)
    : CAlertDlg(ConstTxtEmbGetString(TEXTEMB_PRODUCT_NAME), ALERT_WIDTH, ALERT_HEIGHT, false),
      m_done(false), m_pageId(pageId), m_result(false) {}

void CAlertBaseDlg::OnCommand (int id) {
    switch (id) {
        case ALERT_CMD_LINK:
            // The page opens in front of a minimised game, and the alert stays.
            if (GrDeviceExists())
                OsWindowMinimize(GrDeviceGetWindow(nullptr));
            s_openPage(m_pageId);
            break;
        case ALERT_CMD_YES:
        case ALERT_CMD_NO:
            // AlertShow and AlertAskYesNo hold the dialog on the stack, so its fields can still be
            // written once the window is gone.
            OsWindowDestroy(this);
            m_done = true;
            m_result = id == ALERT_CMD_YES;
            break;
        default:
            break;
    }
}

CAlertOkDlg::CAlertOkDlg (const char message[], unsigned pageId) : CAlertBaseDlg(pageId) {
    // The dialog takes ownership of these controls. They are drawn in this order and hit-tested in
    // reverse, so the panel that fills the window has to come first.
    AddControls({
        new CAlertPanel(0, OsRect{ 0, 0, 600, 200 }, ALERT_FACE),
        new CAlertText(0, OsRect{ 16, 16, 584, 128 }, ALERT_TEXT, ALERT_TEXT_WRAP, message),
        NewButton(ALERT_CMD_YES, OsRect{ 262, 167, 338, 190 }, ALERT_CTL_DEFAULT, TEXTEMB_OK),
        NewLink(OsRect{ 16, 128, 584, 144 }, pageId),
    });
}

CAlertYesNoDlg::CAlertYesNoDlg (const char message[], const char question[], unsigned pageId)
    : CAlertBaseDlg(pageId) {
    // The order also sets the tab order: Yes, which gets the first focus, then No, then the link.
    // The buttons leave a gap of 8 pixels around the middle, x = 300.
    AddControls({
        new CAlertPanel(0, OsRect{ 0, 0, 600, 200 }, ALERT_FACE),
        new CAlertText(0, OsRect{ 16, 16, 584, 96 }, ALERT_TEXT, ALERT_TEXT_WRAP, message),
        new CAlertText(0, OsRect{ 16, 128, 584, 144 }, ALERT_TEXT, ALERT_TEXT_WRAP, question),
        NewButton(ALERT_CMD_YES, OsRect{ 220, 167, 296, 190 }, ALERT_CTL_DEFAULT, TEXTEMB_YES),
        NewButton(ALERT_CMD_NO, OsRect{ 304, 167, 380, 190 }, 0, TEXTEMB_NO),
        NewLink(OsRect{ 16, 96, 584, 128 }, pageId),
    });
}

void AlertShow (const char message[], unsigned pageId) {
    CAlertOkDlg dialog(message, pageId);
    Run(&dialog);
}

bool AlertAskYesNo (const char message[], const char question[], unsigned pageId) {
    CAlertYesNoDlg dialog(message, question, pageId);
    Run(&dialog);
    return dialog.m_result;
}

void AlertSetPageOpener (uintptr_t (* open) (unsigned pageId)) {
    s_openPage = open ? open : UrlOpenById;
}
