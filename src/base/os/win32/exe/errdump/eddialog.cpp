// The crash dialog: built in memory, run modally on the failing thread, mailing the
// report on request with a deadline.
#include <windows.h>
#include "base/os/win32/exe/errdump/errdump_local.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

// Shows a modal crash dialog and mails the report if the user agrees. ErrShowReportDialog builds
// the template on the stack, fills a DialogState and runs the dialog, whose procedure finds that
// state through the window's user data. The send button calls StartSend, which starts a mail
// thread; OnTimer watches that thread and its deadline from the dialog's own thread. FinishSend or
// a cancel ends the dialog with a button id as the result, and WM_DESTROY then stops the mail
// thread and deletes the font.
static const char * s_dialogTexts[ERR_DIALOG_TEXTS] = {
    "&Send report to Tolvaren",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, your help can help "
        "prevent this error from occurring in the future by reporting the error to Tolvaren. Please press the send "
        "button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will not be used for any "
        "purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Tolvaren. Your help is appreciated!",
    "An error prevented your email from being sent to Tolvaren!",
    "Cancel send:%u",
    "Sho&w details >>",
};

// Replaced texts live here: the dialog may come at any moment, with the heap in any state.
const unsigned DIALOG_TEXT_CHARS = 512;
// One fixed slot per text. A slot is used only once its text has been replaced; until then
// s_dialogTexts points at the literal.
static char s_dialogTextStore[ERR_DIALOG_TEXTS][DIALOG_TEXT_CHARS];

// Copies the text, so the caller's buffer need not outlive the call. A bad index or a null text
// changes nothing. Most texts are put into the controls at WM_INITDIALOG, so replace them before
// the dialog is shown.
void ErrSetDialogText (unsigned index, const char text[]) {
    if (index >= ERR_DIALOG_TEXTS || !text)
        return;
    StrCopyA(s_dialogTextStore[index], text, DIALOG_TEXT_CHARS);
    s_dialogTexts[index] = s_dialogTextStore[index];
}

static const char GAME_WINDOW_CLASS[] = "Tolvaren_Dx_Window_Class";

enum {
    ID_INTRO      = 1000,
    ID_ASSURANCE  = 1001,
    ID_NOTES_TEXT = 1002,
    ID_REPORT     = 1003,
    ID_NOTES      = 1004,
    ID_SIGN       = 1005,
    ID_DETAILS    = 1006,
};
const UINT_PTR SEND_TIMER    = 1;
// Far shorter than a second, so the countdown changes on time and the end of the mail thread is
// noticed quickly.
const UINT     SEND_TIMER_MS = 50;

namespace {
// Lives in the frame of ErrShowReportDialog for as long as the modal call runs. The strings and
// the report are borrowed from the caller.
struct DialogState {
    // Relays started so far, and so the index of the next one. Non-zero also means that the IDOK
    // button now cancels instead of sending.
    unsigned     attempts;
    HANDLE       mailThread;
    DWORD        deadline;        // tick count
    // The number now on the button; -1 matches no real value and forces the next update to write
    // it.
    int          secondsShown;
    const char * title;
    const char * file;
    int          line;
    size_t       reportBytes;
    char *       report;
    const char * caption;
    HFONT        font;
};
} // namespace

//============================================================================
// The template
//============================================================================

namespace {
// Writes a DLGTEMPLATEEX and its items into a buffer of words.
struct TemplateWriter {
    // Must stay the first member: the struct is aligned for its unsigned count, so words starts on
    // a dword boundary and an even count means an aligned position.
    WORD     words[1024];
    unsigned count;

    void Word (unsigned value) {
        ASSERT(count < ARRSIZE(words));
        words[count++] = (WORD)value;
    }
    void Dword (DWORD value) {
        Word(value & 0xFFFF);
        Word(value >> 16);
    }
    // The loop tests after writing, so the terminating zero goes in too; an empty text is one zero
    // word.
    void Text (const wchar_t text[]) {
        do
            Word(*text);
        while (*text++);
    }
    void AlignDword () {
        if (count & 1)
            Word(0);
    }
};
} // namespace

// Items must start on a dword boundary, hence the alignment first; the field order is that of
// DLGITEMTEMPLATEEX. Positions and sizes are in dialog units, not pixels.
static void AddItem (TemplateWriter * t, unsigned id, WORD windowClass, short x, short y, short cx, short cy,
    DWORD style) {
    t->AlignDword();
    t->Dword(0);                                  // help id
    t->Dword(0);                                  // extended style
    t->Dword(WS_CHILD | WS_VISIBLE | style);
    t->Word(x); t->Word(y); t->Word(cx); t->Word(cy);
    t->Dword(id);
    t->Word(0xFFFF);                              // a predefined class by atom
    t->Word(windowClass);
    t->Text(L"");                                 // the texts are set at initialisation
    t->Word(0);                                   // no creation data
}

// Fields follow the order of DLGTEMPLATEEX, and each must have its exact width, as Windows reads
// the words in sequence. The result points into t, which must outlive the dialog's creation.
static const void * BuildTemplate (TemplateWriter * t) {
    const WORD BUTTON = 0x0080, EDIT = 0x0081, STATIC = 0x0082;
    t->count = 0;
    t->Word(1);                                   // version
    t->Word(0xFFFF);                              // extended template
    t->Dword(0);                                  // help id
    t->Dword(WS_EX_TOPMOST);
    t->Dword(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND | DS_CENTER
        | DS_SETFONT);
    // Must equal the number of AddItem calls below.
    t->Word(9);                                   // items
    t->Word(0); t->Word(0); t->Word(420); t->Word(122);
    t->Word(0);                                   // no menu
    t->Word(0);                                   // the dialog class
    t->Text(L"");                                 // title
    t->Word(8);                                   // point size
    t->Word(FW_NORMAL);
    // Two byte fields in one word: italic in the low byte, which stays 0, and the character set in
    // the high byte.
    t->Word(DEFAULT_CHARSET << 8);                // not italic; the default character set
    t->Text(L"MS Shell Dlg");

    // The order of the items is also the tab order.
    AddItem(t, ID_INTRO,     STATIC, 10, 3, 399, 24, SS_LEFT);
    AddItem(t, ID_ASSURANCE, STATIC, 10, 30, 399, 16, SS_LEFT);
    AddItem(t, ID_DETAILS,   BUTTON, 10, 49, 66, 14, BS_PUSHBUTTON | WS_TABSTOP);
    AddItem(t, IDOK,         BUTTON, 212, 49, 120, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    AddItem(t, IDCANCEL,     BUTTON, 339, 49, 70, 14, BS_PUSHBUTTON | WS_TABSTOP);
    AddItem(t, ID_SIGN,      BUTTON, 212, 64, 185, 10, BS_AUTOCHECKBOX | WS_TABSTOP);
    // This label must come directly before the notes field: its mnemonic moves the focus to the
    // next control that can take it.
    AddItem(t, ID_NOTES_TEXT, STATIC, 10, 73, 399, 8, SS_LEFT);
    AddItem(t, ID_NOTES,     EDIT, 10, 84, 399, 33, WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN);
    // Starts at 121 in a dialog 122 units high, so it lies practically outside the window until
    // ShowDetails enlarges it.
    AddItem(t, ID_REPORT,    EDIT, 10, 121, 399, 126, WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY);
    return t->words;
}

//============================================================================
// The procedure
//============================================================================

typedef HFONT (WINAPI * CreateFontAFn) (int, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
    DWORD, const char *);
typedef BOOL (WINAPI * DeleteObjectFn) (HGDIOBJ);

// Looks up GDI at run time, loading it if it is not there yet. A null result is allowed: the
// report then keeps the dialog's own font.
static HFONT CreateReportFont () {
    HMODULE gdi = GetModuleHandleW(L"Gdi32.dll");
    if (!gdi)
        gdi = LoadLibraryW(L"Gdi32.dll");
    auto create = gdi ? (CreateFontAFn)(void (*)())GetProcAddress(gdi, "CreateFontA") : nullptr;
    if (!create)
        return nullptr;
    // A negative height asks for characters 12 units high rather than for a line cell of that
    // height.
    return create(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
        DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
}

// Does not load the library: if a font exists, CreateReportFont has already found or loaded it. A
// null font is ignored.
static void DeleteReportFont (HFONT font) {
    HMODULE gdi = GetModuleHandleW(L"Gdi32.dll");
    auto destroy = gdi ? (DeleteObjectFn)(void (*)())GetProcAddress(gdi, "DeleteObject") : nullptr;
    if (font && destroy)
        destroy(font);
}

static void ShowSecondsLeft (HWND dialog, DialogState * state) {
    // Unsigned subtraction followed by a signed cast gives the right distance even when the tick
    // count wraps past zero before the deadline.
    int left = (int)(state->deadline - GetTickCount());
    // Rounds up: 30000 ms left shows 30, 29001 still 30, 29000 shows 29 and 1 shows 1, so 0
    // appears only when time is up.
    int seconds = left > 0 ? (left + 999) / 1000 : 0;     // from the full time down to 0
    // The timer ticks many times a second; without this the button would be redrawn on every tick
    // and flicker.
    if (seconds == state->secondsShown)
        return;
    state->secondsShown = seconds;
    char text[256];
    // The text serves as a format with one unsigned argument, so a replacement set through
    // ErrSetDialogText must fit that.
    StrPrintfA(text, ARRSIZE(text), s_dialogTexts[ERR_TEXT_CANCEL_SEND], (unsigned)seconds);
    SetDlgItemTextA(dialog, IDOK, text);
}

static void StopMailThread (DialogState * state) {
    if (!state->mailThread)
        return;
    if (WaitForSingleObject(state->mailThread, 0) == WAIT_TIMEOUT)
        TerminateThread(state->mailThread, 1);
    CloseHandle(state->mailThread);
    // Cleared so that a second call, such as the one at WM_DESTROY, finds nothing to do and does
    // not close the handle twice.
    state->mailThread = nullptr;
}

// One attempt per relay; false when every relay has been tried.
static bool StartSend (HWND dialog, DialogState * state) {
    unsigned relayCount;
    const ErrMailRelay * relays = ErrMailGetRelays(&relayCount);
    // With no relay left nothing is touched, and the caller must finish the dialog itself.
    if (state->attempts >= relayCount)
        return false;
    StopMailThread(state);
    const ErrMailRelay & relay = relays[state->attempts];
    if (!state->attempts++)
        SetTimer(dialog, SEND_TIMER, SEND_TIMER_MS, nullptr);

    // The cancel button goes because the send button turns into "Cancel send" for the time of the
    // attempt.
    ShowWindow(GetDlgItem(dialog, ID_SIGN), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
    bool sign = IsDlgButtonChecked(dialog, ID_SIGN) == BST_CHECKED;
    EnableWindow(GetDlgItem(dialog, ID_SIGN), FALSE);
    char ansi[ERR_MAIL_NOTES_CHARS * 3];
    GetDlgItemTextA(dialog, ID_NOTES, ansi, ARRSIZE(ansi));
    wchar_t wide[ERR_MAIL_NOTES_CHARS];
    OsAnsiToWide(wide, ansi, ARRSIZE(wide));
    // A UTF-16 unit takes at most three bytes in UTF-8, so this holds whatever fits into wide.
    char notes[ERR_MAIL_NOTES_CHARS * 3];
    StrToUtf8(notes, wide, ARRSIZE(notes));
    EnableWindow(GetDlgItem(dialog, ID_NOTES), FALSE);

    state->mailThread = (HANDLE)ErrMailReport(state->caption, relay.relay, state->title, state->file, state->line,
        notes, state->reportBytes, state->report, false, sign);
    // Taken after the mail call has returned, so time spent inside that call does not shorten the
    // relay's timeout.
    state->deadline = GetTickCount() + relay.timeoutMs;
    state->secondsShown = -1;
    ShowSecondsLeft(dialog, state);
    return true;
}

static void FinishSend (HWND dialog, DialogState * state, bool sent) {
    // The timer must stop first: the message box runs its own message loop, in which further ticks
    // would reach OnTimer and finish the dialog a second time.
    KillTimer(dialog, SEND_TIMER);
    if (sent)
        ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
    MessageBoxA(dialog, s_dialogTexts[sent ? ERR_TEXT_SENT : ERR_TEXT_SEND_FAILED], state->caption,
        MB_OK | MB_TASKMODAL);
    // The result tells the caller what happened: IDOK for sent, IDABORT for a failed send. A
    // cancel gives IDCANCEL.
    EndDialog(dialog, sent ? IDOK : IDABORT);
}

static void OnTimer (HWND dialog, DialogState * state) {
    ShowSecondsLeft(dialog, state);
    // STILL_ACTIVE is not zero, so if there is no thread or its exit code cannot be read, the
    // attempt counts as failed.
    DWORD exitCode = STILL_ACTIVE;
    bool ended = !state->mailThread || WaitForSingleObject(state->mailThread, 0) == WAIT_OBJECT_0;
    if (ended && state->mailThread)
        GetExitCodeThread(state->mailThread, &exitCode);
    // The signed difference survives a wrap of the tick count: at tick 0xFFFFFFF0 with deadline
    // 0x10 it is -32, so not late yet.
    bool late = (int)(GetTickCount() - state->deadline) >= 0;
    if (!ended && !late)
        return;
    // Exit code 0 means sent. A thread that has ended well counts as a success even if the
    // deadline has passed too.
    if (ended && exitCode == 0) {
        FinishSend(dialog, state, true);
        return;
    }
    KillTimer(dialog, SEND_TIMER);
    if (!StartSend(dialog, state))
        FinishSend(dialog, state, false);
}

// Shows the report: the dialog grows by as much at its top as at its bottom.
static void ShowDetails (HWND dialog) {
    RECT report, notes, window;
    GetWindowRect(GetDlgItem(dialog, ID_REPORT), &report);
    GetWindowRect(GetDlgItem(dialog, ID_NOTES), &notes);
    GetWindowRect(dialog, &window);
    // In template units the notes end at 117 and the report at 247, a gap of 130, so the top moves
    // up by 65 and the height grows by 130. The code works with the same distances in pixels.
    int d = (report.bottom - notes.bottom) / 2;
    MoveWindow(dialog, window.left, window.top - d, window.right - window.left, window.bottom - window.top + 2 * d,
        TRUE);
    ShowWindow(GetDlgItem(dialog, ID_DETAILS), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, ID_REPORT), SW_SHOW);
}

static INT_PTR CALLBACK DialogProc (HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer; earlier messages do reach this procedure,
    // hence the checks below.
    DialogState * state = (DialogState *)GetWindowLongPtrA(dialog, GWLP_USERDATA);
    switch (message) {
        case WM_INITDIALOG: {
            state = (DialogState *)lParam;
            SetWindowLongPtrA(dialog, GWLP_USERDATA, (LONG_PTR)state);
            SetWindowTextA(dialog, state->caption);
            state->font = CreateReportFont();
            if (state->font)
                SendDlgItemMessageA(dialog, ID_REPORT, WM_SETFONT, (WPARAM)state->font, FALSE);
            SetDlgItemTextA(dialog, ID_REPORT, state->report);
            SendDlgItemMessageA(dialog, ID_NOTES, EM_LIMITTEXT, ERR_MAIL_NOTES_CHARS, 0);
            static const struct { int id; unsigned text; } s_controls[] = {
                { IDOK, ERR_TEXT_SEND }, { IDCANCEL, ERR_TEXT_DONT_SEND }, { ID_INTRO, ERR_TEXT_INTRO },
                { ID_ASSURANCE, ERR_TEXT_ASSURANCE }, { ID_NOTES_TEXT, ERR_TEXT_NOTES_LABEL },
                { ID_SIGN, ERR_TEXT_INCLUDE_ADDRESS }, { ID_DETAILS, ERR_TEXT_DETAILS },
            };
            for (const auto & control : s_controls)
                SetDlgItemTextA(dialog, control.id, s_dialogTexts[control.text]);
            ShowWindow(GetDlgItem(dialog, ID_REPORT), SW_HIDE);
            CheckDlgButton(dialog, ID_SIGN, BST_CHECKED);
            // Returning FALSE goes with this call: TRUE would make Windows move the focus to the
            // first control that can take it.
            SetFocus(GetDlgItem(dialog, ID_NOTES));
            return FALSE;                         // the focus is set
        }
        case WM_COMMAND:
            if (!state)
                return FALSE;
            switch (LOWORD(wParam)) {
                case IDOK:
                    // The same button sends first and cancels later; attempts tells the two apart.
                    if (!state->attempts) {
                        if (!StartSend(dialog, state))
                            FinishSend(dialog, state, false);
                    }
                    else {
                        // Only ends the dialog; the running mail thread is dealt with at
                        // WM_DESTROY.
                        EndDialog(dialog, IDCANCEL);   // the button read "Cancel send"
                    }
                    return TRUE;
                // Escape and the caption's close button also arrive as IDCANCEL, so this way out
                // remains while the button is hidden.
                case IDCANCEL:
                    EndDialog(dialog, IDCANCEL);
                    return TRUE;
                case ID_DETAILS:
                    ShowDetails(dialog);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_TIMER:
            if (state && wParam == SEND_TIMER)
                OnTimer(dialog, state);
            return TRUE;
        // Comes on every way out of the dialog, so this is the one place that has to clean up.
        case WM_DESTROY:
            if (state) {
                KillTimer(dialog, SEND_TIMER);
                StopMailThread(state);
                DeleteReportFont(state->font);
                state->font = nullptr;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

//============================================================================
// Showing it
//============================================================================

int ErrShowReportDialog (const char caption[], const char title[], const char file[], int line, size_t reportBytes,
    char report[]) {
    // Over the game's window when it is ours; a topmost full-screen window would hide the
    // dialog, so it goes and the next window comes forward.
    HWND owner = FindWindowA(GAME_WINDOW_CLASS, nullptr);
    // Stays 0 when no window is found; that is never this process's id, so the test below also
    // covers a missing window.
    DWORD process = 0;
    if (owner)
        GetWindowThreadProcessId(owner, &process);
    if (process != GetCurrentProcessId()) {
        owner = nullptr;
    }
    else if (GetWindowLongA(owner, GWL_EXSTYLE) & WS_EX_TOPMOST) {
        ShowWindow(owner, SW_HIDE);
        if (HWND next = GetWindow(owner, GW_HWNDNEXT))
            SetForegroundWindow(next);
    }
    // ShowCursor adjusts a counter and shows the pointer from 0 upwards. If the game has it at -3,
    // three calls bring it to 0.
    while (ShowCursor(TRUE) < 0) {
    }

    DialogState state = {};
    state.secondsShown = -1;
    state.title        = title ? title : "";
    state.file         = file ? file : "";
    state.line         = line;
    state.reportBytes  = reportBytes;
    state.report       = report;
    state.caption      = caption ? caption : "";
    // On the stack like the state, so showing the dialog takes no heap memory here; both last
    // until the modal call returns.
    TemplateWriter writer;
    const void * dialogTemplate = BuildTemplate(&writer);
    INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleW(nullptr), (const DLGTEMPLATE *)dialogTemplate, owner,
        DialogProc, (LPARAM)&state);
    // -1 means that the dialog could not be created; the caller gets 0, which is no button id.
    return result == -1 ? 0 : (int)result;
}
