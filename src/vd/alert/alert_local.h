// The alert dialogs behind AlertShow and AlertAskYesNo, for their tests.
#pragma once
#include "vd/alert/alertdlg.h"

// Both dialogs share one command handler and differ in the controls they add; the handler ends the
// modal loop through m_done and leaves the answer in m_result.
const int ALERT_CMD_LINK = 1;
const int ALERT_CMD_YES  = 2;   // also OK
const int ALERT_CMD_NO   = 3;

const unsigned ALERT_WIDTH  = 600;
const unsigned ALERT_HEIGHT = 200;

class CAlertBaseDlg : public CAlertDlg {
public:
    explicit CAlertBaseDlg (unsigned pageId);
    void OnCommand (int id) override;
    bool     m_done;
    unsigned m_pageId;
    // Stays false unless Yes or OK is chosen.
    bool     m_result;
};

class CAlertOkDlg : public CAlertBaseDlg {
public:
    CAlertOkDlg (const char message[], unsigned pageId);
};

class CAlertYesNoDlg : public CAlertBaseDlg {
public:
    CAlertYesNoDlg (const char message[], const char question[], unsigned pageId);
};
