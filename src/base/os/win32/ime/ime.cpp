// The input-method layer over IMM32: loading, the keyboard language, the message
// filter and translations, the commands and the pump wrappers. The Text Services
// Framework path (ctf.h) takes over while the active keyboard is not an IMM32 input
// method on a system that has it.
#include <cstdlib>
#include <new>
#include "base/os/win32/ime/ime_local.h"
#include "base/os/win32/ime/ctf.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

namespace {

// One instance holds all of the layer's state, and the other parts reach it through ImeGetModule.
// tsfActive decides on nearly every entry point which path runs, while tsfCapable only says that a
// switch to the Text Services Framework is possible.
ImeModule s_ime;
ImeKeyEventProc s_keyEvent = keybd_event;   // tests replace it

// An IMM32 input method's layout has all of these bits set.
const uint32_t IME_LAYOUT_BITS = 0xE0000000;

// All three top bits must be set: 0xE0010411 passes, 0x04090409 does not.
bool IsImeLayout (uint32_t layout) {
    return (layout & IME_LAYOUT_BITS) == IME_LAYOUT_BITS;
}

// Thread 0 means the calling thread. The low 32 bits are enough: the language identifier is in the
// low word and the layout's device part in the high word.
uint32_t CurrentLayout () {
    return (uint32_t)(uintptr_t)GetKeyboardLayout(0);
}

bool IsPopupWindow (HWND window) {
    return (GetWindowLongA(window, GWL_STYLE) & WS_POPUP) != 0;
}

// Every IMM32 call goes through here: a missing function is a neutral result.
template <class R, class F, class... A>
R Call (F f, R neutral, A... args) {
    // The neutral value also fixes the return type, so callers cast it, as in (HIMC)nullptr. With
    // a null function the arguments go unused.
    return f ? f(args...) : neutral;
}

// Returns the context the window had before, which is how the default context is obtained. Passing
// null cuts the window off from the input method.
HIMC Associate (HIMC context) {
    return Call(s_ime.api.AssociateContext, (HIMC)nullptr, s_ime.window, context);
}

// Commands go to the layer's own context, whichever context the window has at the moment.
void Notify (DWORD action, DWORD index, DWORD value) {
    Call(s_ime.api.NotifyIME, FALSE, s_ime.ownContext, action, index, value);
}

// A missing export leaves the pointer null, which Call and the direct tests on the pointers rely
// on.
template <class F>
void Take (HMODULE module, F * f, const char name[]) {
    *f = (F)(void *)GetProcAddress(module, name);
}

// Fills one flag per byte value. With code page 932, for example, 0x81 is a lead byte and 0x41 is
// not.
void RebuildLeadBytes (unsigned codePage) {
    for (unsigned b = 0; b < 256; ++b)
        s_ime.leadBytes[b] = IsDBCSLeadByteEx(codePage, (BYTE)b) != 0;
}

// Gives the window its default context back and destroys the own one.
void DropOwnContext () {
    // The window must let go of the own context before it is destroyed. The null left behind makes
    // a later switch to an IMM32 layout create a new one.
    if (s_ime.window)
        Associate(s_ime.defaultContext);
    Call(s_ime.api.DestroyContext, FALSE, s_ime.ownContext);
    s_ime.ownContext = nullptr;
}

// Leaves barHidden set, so that ImeOnSetFocus knows to hide the bar again after a loss of focus.
void ShowLanguageBar () {
    if (s_ime.barHidden && s_ime.api.CtfImmRestoreToolbarWnd)
        s_ime.api.CtfImmRestoreToolbarWnd(s_ime.barState);
}

// Resets the whole record first, so fields the caller does not set hold their defaults and nothing
// from an earlier message.
void MakeRecord (OsInputRecord * record, uint32_t kind, uintptr_t payload) {
    *record = OsInputRecord();
    record->kind = kind;
    record->payload = payload;
}

// Kind 8 from open and conversion status; the layout is already the current one.
void StateRecord (bool haveContext, bool open, DWORD conversion, OsInputRecord * record) {
    MakeRecord(record, OS_INPUT_IME_STATE, 0);
    // Without a context the record keeps its default values and names no language either.
    if (!haveContext)
        return;
    unsigned lang = s_ime.curLang;
    // In Korean and Chinese an open input method outside native mode is typing plain characters,
    // so it is reported as closed. Japanese skips this test.
    if ((lang == IME_LANG_KOR || lang == IME_LANG_CHT || lang == IME_LANG_CHS) && !(conversion & IME_CMODE_NATIVE))
        open = false;
    if (open) {
        unsigned number = lang == IME_LANG_CHT ? ImeChtNumber() : lang == IME_LANG_CHS ? ImeChsNumber() : 0;
        // Bit 0 is the open flag and the upper half holds the input method's number: number 3
        // gives 0x00030001. Japanese and Korean report number 0.
        record->value = 1 | number << 16;
    }
    // The language is reported even when the input method is closed.
    record->value2 = lang;
}

// Keys that reach the pump as VK_PROCESSKEY and are dropped: the game's shortcuts must
// not reach the input method.
const struct DroppedKey {
    bool     ctrl;
    bool     shift;
    unsigned vKey;
} s_droppedKeys[] = {
    { true,  false, VK_BACK },
    { true,  false, '8' },
    { true,  false, 'Y' },
    { true,  false, VK_SPACE },
    { true,  false, VK_DELETE },
    { false, false, VK_APPS },
    { false, false, VK_F2 },
    { false, false, VK_F3 },
    { false, false, VK_F4 },
    { false, false, VK_F5 },
    { false, true,  VK_F6 },
    { true,  false, VK_F7 },
    { false, true,  VK_F7 },
    { false, true,  VK_F8 },
    { true,  false, VK_F9 },
    { true,  false, VK_F10 },
    { true,  true,  VK_F10 },
    { true,  false, VK_F11 },
    { true,  false, VK_F12 },
};

} // namespace

ImeModule & ImeGetModule () {
    return s_ime;
}

//============================================================================
// IMM32
//============================================================================

void ImeLoadImm () {
    // Both ImeInit and each switch to an IMM32 layout call this, so a repeat must do nothing.
    // After a failed load the pointers stay null, the calls give neutral results and the next call
    // tries again.
    if (s_ime.imm)
        return;
    s_ime.imm = LoadLibraryA("imm32.dll");
    if (!s_ime.imm)
        return;
    HMODULE m = s_ime.imm;
    ImeImmApi & api = s_ime.api;
    Take(m, &api.GetContext, "ImmGetContext");
    Take(m, &api.LockIMC, "ImmLockIMC");
    Take(m, &api.UnlockIMC, "ImmUnlockIMC");
    Take(m, &api.ReleaseContext, "ImmReleaseContext");
    Take(m, &api.AssociateContext, "ImmAssociateContext");
    Take(m, &api.CreateContext, "ImmCreateContext");
    Take(m, &api.DestroyContext, "ImmDestroyContext");
    Take(m, &api.LockIMCC, "ImmLockIMCC");
    Take(m, &api.UnlockIMCC, "ImmUnlockIMCC");
    Take(m, &api.GetIMCCSize, "ImmGetIMCCSize");
    Take(m, &api.GetConversionStatus, "ImmGetConversionStatus");
    Take(m, &api.GetOpenStatus, "ImmGetOpenStatus");
    Take(m, &api.GetIMEFileNameA, "ImmGetIMEFileNameA");
    Take(m, &api.GetVirtualKey, "ImmGetVirtualKey");
    Take(m, &api.NotifyIME, "ImmNotifyIME");
    Take(m, &api.DisableTextFrameService, "ImmDisableTextFrameService");
    Take(m, &api.CtfImmRestoreToolbarWnd, "CtfImmRestoreToolbarWnd");
    Take(m, &api.CtfImmHideToolbarWnd, "CtfImmHideToolbarWnd");

    // The wide functions work on NT, on Windows 98 and later, and on 95 OSR2.
    DWORD version = GetVersion();
    unsigned major = LOBYTE(LOWORD(version));
    unsigned minor = HIBYTE(LOWORD(version));
    // The top bit of the version is clear on NT. Windows 98 reports 4.10, so its non-zero minor
    // number selects the wide functions.
    s_ime.wide = !(version & 0x80000000) || major >= 5 || (major == 4 && minor != 0);
    // Only one pair is loaded and the other stays null, so code that reads strings or candidates
    // has to follow the wide flag.
    if (s_ime.wide) {
        Take(m, &api.GetCompositionStringW, "ImmGetCompositionStringW");
        Take(m, &api.GetCandidateListW, "ImmGetCandidateListW");
    }
    else {
        Take(m, &api.GetCompositionStringA, "ImmGetCompositionStringA");
        Take(m, &api.GetCandidateListA, "ImmGetCandidateListA");
    }

    // A system that can use the Text Services Framework must keep it running, because a later
    // layout change may hand input back to it.
    if (s_ime.tsfCapable)
        return;
    // The value -1 applies to all threads of the process.
    Call(api.DisableTextFrameService, FALSE, (DWORD)-1);
    s_ime.barHidden = false;
    if (api.CtfImmHideToolbarWnd && api.CtfImmRestoreToolbarWnd) {
        // Hiding returns a state that restoring needs back. It is kept only when bit 0 is set;
        // otherwise the hide is undone at once and barHidden stays false, so focus changes leave
        // the bar alone.
        DWORD state = api.CtfImmHideToolbarWnd();
        if (state & 1) {
            s_ime.barState = state;
            s_ime.barHidden = true;
        }
        else {
            api.CtfImmRestoreToolbarWnd(state);
        }
    }
}

void ImeUnloadImm () {
    if (!s_ime.imm)
        return;
    // The bar has to come back first, since the function that restores it lives in the library
    // about to be freed.
    ShowLanguageBar();
    s_ime.barHidden = false;
    FreeLibrary(s_ime.imm);
    s_ime.imm = nullptr;
    // Clearing the table turns later calls into neutral results instead of jumps into an unloaded
    // library.
    s_ime.api = ImeImmApi();
}

//============================================================================
// Set-up and shutdown
//============================================================================

// The layer serves one device window: a second one's set-up, attach and shutdown leave
// it alone.
void ImeInit () {
    if (s_ime.initialised)
        return;
    DWORD version = GetVersion();
    // Tries the Text Services Framework only on NT systems of version 6 or higher. This comes
    // before ImeLoadImm, which reads tsfCapable to decide whether to disable that framework.
    if (!(version & 0x80000000) && LOBYTE(LOWORD(version)) >= 6) {
        s_ime.tsfCapable = CtfInit();
        if (s_ime.tsfCapable)
            s_ime.tsfActive = !(CurrentLayout() & IME_LAYOUT_BITS);
    }
    // When the framework starts out active, IMM32 stays unloaded until ImeTranslateMessage sees a
    // change to an IMM32 layout.
    if (!s_ime.tsfActive) {
        ImeLoadImm();
        ImeLoadReadingFunctions(CurrentLayout());
    }
    // Starting values for the candidate list, a horizontal one with labels from 1; ImeUpdateState
    // adjusts them to the layout.
    s_ime.vertical = 0;
    s_ime.labelBase = 1;
    ImeCompCreate();
    s_ime.initialised = true;
}

void ImeAttachWindow (HWND__ * window) {
    // ImeInit has to come first: an attach before it is ignored, and so is one for a second
    // window.
    if (!s_ime.initialised || s_ime.window)
        return;
    s_ime.window = window;
    // Attaches even while an IMM32 layout is active, because the keyboard may change to the other
    // path later.
    if (s_ime.tsfCapable)
        CtfAttachWindow(window);
    if (s_ime.tsfActive)
        return;
    // The window keeps no context until the interface enables input-method input.
    s_ime.defaultContext = Associate(nullptr);
    // The own context is only created here; ImeEnable is what associates it with the window.
    s_ime.ownContext = Call(s_ime.api.CreateContext, (HIMC)nullptr);
}

void ImeShutdown (HWND__ * window) {
    // If no window was ever attached, any argument is accepted, so a set-up without an attach can
    // still be undone.
    if (s_ime.window && window != s_ime.window)
        return;
    // The order matters: the window gets its default context back, then the own context is
    // destroyed, and IMM32 is unloaded only after both calls have been made.
    if (s_ime.window)
        Associate(s_ime.defaultContext);
    if (s_ime.tsfCapable)
        CtfShutdown();
    Call(s_ime.api.DestroyContext, FALSE, s_ime.ownContext);
    ImeCompFree();
    ImeUnloadReadingFunctions();
    ImeUnloadImm();
    // Resets every field, including initialised and window, so ImeInit and ImeAttachWindow can run
    // again.
    s_ime = ImeModule();
}

void ImeSetUiLess (bool uiLess) {
    CtfSetUiLess(uiLess);
}

//============================================================================
// Commands
//============================================================================

void ImeDisable () {
    // The wish is stored as well as applied, because a layout change or a regained focus applies
    // it again, possibly on the other path.
    s_ime.enabled = false;
    if (s_ime.tsfActive)
        CtfFocusOff();
    else
        Associate(nullptr);
}

void ImeEnable () {
    s_ime.enabled = true;
    if (s_ime.tsfActive)
        CtfFocusOn();
    else
        Associate(s_ime.ownContext);
}

void ImeCloseCandidates (uint32_t list) {
    if (s_ime.tsfActive)
        CtfAbortCandidates();
    else
        Notify(NI_CLOSECANDIDATE, list, 0);
}

// The list index matters only to IMM32; the other path takes just the candidate.
void ImeSelectCandidate (uint32_t list, uint32_t candidate) {
    if (s_ime.tsfActive)
        CtfSelectCandidate(candidate);
    else
        Notify(NI_SELECTCANDIDATESTR, list, candidate);
}

// Selects the candidate and then makes the same index the first of the visible page. The Text
// Services Framework path does nothing here.
void ImeSelectCandidatePage (uint32_t list, uint32_t candidate) {
    if (s_ime.tsfActive)
        return;
    Notify(NI_SELECTCANDIDATESTR, list, candidate);
    Notify(NI_SETCANDIDATE_PAGESTART, list, candidate);
}

// On the Text Services Framework path cancelling and completing are the same operation; only IMM32
// tells them apart.
void ImeCancelComposition () {
    if (s_ime.tsfActive)
        CtfTerminateComposition();
    else
        Notify(NI_COMPOSITIONSTR, CPS_CANCEL, 0);
}

void ImeCompleteComposition () {
    if (s_ime.tsfActive)
        CtfTerminateComposition();
    else
        Notify(NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
}

//============================================================================
// Language and state
//============================================================================

unsigned ImeGetLanguage (uint32_t layout) {
    switch (PRIMARYLANGID(LOWORD(layout))) {
        case LANG_CHINESE:
            switch (SUBLANGID(LOWORD(layout))) {
                case SUBLANG_CHINESE_TRADITIONAL: return IME_LANG_CHT;
                case SUBLANG_CHINESE_SIMPLIFIED:  return IME_LANG_CHS;
                default:                          return IME_LANG_NONE;
            }
        case LANG_JAPANESE: return IME_LANG_JPN;
        case LANG_KOREAN:   return IME_LANG_KOR;
        default:            return IME_LANG_NONE;
    }
}

// Fills the record from the window's live context each time, but works out the layout's own
// settings again only when changeLayout is set and the layout differs from the stored one.
void ImeUpdateState (uint32_t layout, bool changeLayout, OsInputRecord * record) {
    HIMC context = Call(s_ime.api.GetContext, (HIMC)nullptr, s_ime.window);
    bool open = false;
    DWORD conversion = 0, sentence = 0;
    if (context) {
        open = Call(s_ime.api.GetOpenStatus, FALSE, context) != 0;
        Call(s_ime.api.GetConversionStatus, FALSE, context, &conversion, &sentence);
    }

    if (changeLayout && layout != s_ime.layout) {
        s_ime.layout = layout;
        // Goes back to 1 before the switch, so a base of 0 does not outlive the layout that asked
        // for it.
        s_ime.labelBase = 1;
        s_ime.curLang = ImeGetLanguage(layout);
        switch (s_ime.curLang) {
            case IME_LANG_CHT:
                // The mask in the test below strips the three top bits of the high word: layout
                // 0xE0060404 gives 0xE006, then 6.
                s_ime.vertical = 1;
                // This input method numbers its candidates from 0.
                if (((layout >> 16) & 0x1FFF) == 6)
                    s_ime.labelBase = 0;
                break;
            case IME_LANG_CHS: {
                // Vertical is the default for Simplified Chinese; an input method that ImeIdentify
                // recognises gets a horizontal list.
                s_ime.vertical = 1;
                ImeId id;
                if (ImeIdentify(&id))
                    s_ime.vertical = 0;
                break;
            }
            case IME_LANG_JPN:
                s_ime.vertical = 1;
                break;
            case IME_LANG_KOR:
                s_ime.vertical = 0;
                break;
            default:
                // Chinese layouts of other sublanguages have no language value here but still list
                // vertically. Other languages keep the earlier setting.
                if (PRIMARYLANGID(LOWORD(layout)) == LANG_CHINESE)
                    s_ime.vertical = 1;
                break;
        }
        char text[10];
        // The locale gives the code page as decimal text, such as "932". If the query fails, the
        // old code page and lead-byte table stay in use.
        if (GetLocaleInfoA(MAKELCID(LOWORD(layout), SORT_DEFAULT), LOCALE_IDEFAULTANSICODEPAGE, text, ARRSIZE(text))) {
            unsigned codePage = (unsigned)strtoul(text, nullptr, 10);
            if (codePage != s_ime.codePage) {
                s_ime.codePage = codePage;
                RebuildLeadBytes(codePage);
            }
        }
    }

    // Must follow the layout update, because StateRecord reads curLang.
    StateRecord(context != nullptr, open, conversion, record);
    if (context)
        Call(s_ime.api.ReleaseContext, FALSE, s_ime.window, context);
}

//============================================================================
// Message filter and translation
//============================================================================

bool ImeFilterMessage (OsMsgRecord * record) {
    // The Text Services Framework path does not use these messages, so nothing is held back while
    // it is active.
    if (!s_ime.initialised || s_ime.tsfActive)
        return false;
    switch (record->message) {
        case WM_INPUTLANGCHANGE:
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
            return true;

        case WM_IME_COMPOSITION:
            // The composition is taken in at this stage; ImeTranslateMessage later makes its
            // record from the stored state.
            ImeOnComposition(*record);
            return true;

        case WM_CHAR:
            // The extra message is posted beside the WM_CHAR, which still passes the filter
            // unchanged.
            if (s_ime.curLang == IME_LANG_CHS && ImeIsImeChar(record->window, (unsigned)record->wParam))
                OsInputPostRecord(OsMsgRecord{ record->window, OS_MSG_IME_CHAR, record->wParam, record->lParam, 0 });
            return false;

        case WM_IME_SETCONTEXT:
            return IsPopupWindow(record->window);

        case WM_IME_NOTIFY:
            switch (record->wParam) {
                case IMN_CLOSESTATUSWINDOW:
                case IMN_OPENSTATUSWINDOW:
                case IMN_SETCONVERSIONMODE:
                case IMN_SETOPENSTATUS:
                    return IsPopupWindow(record->window);

                case IMN_OPENCANDIDATE:
                case IMN_CHANGECANDIDATE:
                    // The parameter is a bit mask of candidate lists, so 1 means the first list
                    // alone. Other lists are not handled by the layer.
                    if (record->lParam != 1)
                        return false;
                    s_ime.candidateOpen = true;
                    return ImeBuildCandidates(record);

                case IMN_CLOSECANDIDATE: {
                    if (record->lParam != 1)
                        return false;
                    s_ime.candidateOpen = false;
                    if (s_ime.curLang != IME_LANG_CHS)
                        return true;
                    // This input method needs its own close to reset its candidate state.
                    ImeId id;
                    ImeIdentify(&id);
                    return id.index != 16;
                }

                case IMN_PRIVATE:
                    return ImeFilterPrivate(record);

                case IMN_SETSENTENCEMODE:
                case IMN_SETCANDIDATEPOS:
                case IMN_SETCOMPOSITIONFONT:
                case IMN_SETCOMPOSITIONWINDOW:
                case IMN_SETSTATUSWINDOWPOS:
                case IMN_GUIDELINE:
                    return true;

                default:
                    // The cases above cover the codes 1 to 14, so a code that gets here lies
                    // outside that range and yields true.
                    return record->wParam < 1 || record->wParam > 14;
            }

        default:
            return false;
    }
}

// Fills the record only when it returns true. On a system with both paths, a language change first
// switches the active path; an IMM32 layout then goes on to the normal handling below, while any
// other layout ends here without a record.
bool ImeTranslateMessage (const OsMsgRecord & msg, OsInputRecord * record) {
    if (msg.message == WM_INPUTLANGCHANGE && s_ime.initialised && s_ime.tsfCapable) {
        uint32_t layout = (uint32_t)msg.lParam;
        if (IsImeLayout(layout)) {
            s_ime.tsfActive = false;
            ImeLoadImm();
            // A change from one IMM32 layout to another keeps the existing context. Creating it
            // again would also overwrite defaultContext with the null that Associate returns for a
            // window already cut off.
            if (!s_ime.ownContext) {
                s_ime.defaultContext = Associate(nullptr);
                s_ime.ownContext = Call(s_ime.api.CreateContext, (HIMC)nullptr);
            }
            // Carries the last ImeEnable or ImeDisable over to the IMM32 path.
            Associate(s_ime.enabled ? s_ime.ownContext : nullptr);
        }
        else {
            s_ime.tsfActive = true;
            // Giving the context back needs IMM32 functions, so it has to happen before
            // ImeUnloadImm. The next IMM32 layout then fetches the default context anew.
            DropOwnContext();
            s_ime.defaultContext = nullptr;
            ImeUnloadReadingFunctions();
            ImeUnloadImm();
            if (s_ime.enabled)
                CtfFocusOn();
            else
                CtfFocusOff();
            return false;
        }
    }
    if (!s_ime.initialised || s_ime.tsfActive) {
        // No record will carry the payload onward, so it is freed here.
        MemFree((void *)msg.payload);
        return false;
    }

    switch (msg.message) {
        case WM_INPUTLANGCHANGE: {
            uint32_t layout = (uint32_t)msg.lParam;
            ImeLoadReadingFunctions(layout);
            if (s_ime.showReadingWindow) {
                // Asks the input method to keep its own reading window hidden. The context may be
                // null, and then there is nothing to release.
                HIMC context = Call(s_ime.api.GetContext, (HIMC)nullptr, s_ime.window);
                s_ime.showReadingWindow(context, FALSE);
                if (context)
                    Call(s_ime.api.ReleaseContext, FALSE, s_ime.window, context);
            }
            ImeUpdateState(layout, true, record);
            return true;
        }

        case WM_IME_ENDCOMPOSITION: {
            ImeCompState & comp = *s_ime.comp;
            // Collapses the selection onto its end: a start of 2 and an end of 5 become 5 and 5.
            // The record is made afterwards so that it reports the emptied composition.
            comp.start = comp.end;
            comp.caret = comp.composing = comp.interim = comp.runCount = 0;
            ImeMakeCompositionRecord(record);
            return true;
        }

        case WM_IME_COMPOSITION:
            ImeMakeCompositionRecord(record);
            return true;

        case WM_IME_SETCONTEXT:
            // A zero parameter means the window is being deactivated, which needs no state record.
            if (!msg.wParam)
                return false;
            ImeUpdateState(CurrentLayout(), true, record);
            return true;

        case WM_IME_NOTIFY:
            switch (msg.wParam) {
                case IMN_CHANGECANDIDATE:
                case IMN_OPENCANDIDATE:
                case IMN_PRIVATE:
                    // The payload is the content of these records, so without one there is nothing
                    // to report. Otherwise it passes on to the record and is not freed here.
                    if (!msg.payload)
                        return false;
                    MakeRecord(record, msg.wParam == IMN_CHANGECANDIDATE ? OS_INPUT_IME_CANDIDATE_CHANGE
                        : msg.wParam == IMN_OPENCANDIDATE ? OS_INPUT_IME_CANDIDATE_OPEN : OS_INPUT_IME_READING,
                        msg.payload);
                    return true;
                case IMN_CLOSECANDIDATE:
                    MakeRecord(record, OS_INPUT_IME_CANDIDATE_CLOSE, 0);
                    return true;
                case IMN_SETCONVERSIONMODE:
                case IMN_SETOPENSTATUS:
                    // These notifications change the mode and not the layout, so the stored layout
                    // is passed and its settings stay untouched.
                    ImeUpdateState(s_ime.layout, false, record);
                    return true;
                default:
                    MemFree((void *)msg.payload);
                    return false;
            }

        case OS_MSG_IME_READING:
            if (!msg.payload)
                return false;
            MakeRecord(record, OS_INPUT_IME_READING, msg.payload);
            return true;

        default:
            MemFree((void *)msg.payload);
            return false;
    }
}

// Handles messages of the application range in three ways: 0x8004 brings a finished record, the
// content kinds pass their payload on, and the two close kinds free whatever payload came along.
bool ImeTranslateAppMessage (const OsMsgRecord & msg, OsInputRecord * record) {
    uint32_t kind;
    switch (msg.message) {
        case 0x8004:
            if (!msg.payload)
                return false;
            *record = *(const OsInputRecord *)msg.payload;
            // The record has been copied out by now, so the block that carried it can go.
            MemFree((void *)msg.payload);
            return true;
        case 0x8005: kind = OS_INPUT_IME_COMPOSITION; break;
        case 0x8006: kind = OS_INPUT_IME_CANDIDATE_OPEN; break;
        case 0x8007: kind = OS_INPUT_IME_CANDIDATE_CHANGE; break;
        case 0x8009: kind = OS_INPUT_IME_READING; break;
        case 0x8008:
            MemFree((void *)msg.payload);
            MakeRecord(record, OS_INPUT_IME_CANDIDATE_CLOSE, 0);
            return true;
        case 0x800A:
            MemFree((void *)msg.payload);
            MakeRecord(record, OS_INPUT_IME_READING_CLOSE, 0);
            return true;
        default:
            MemFree((void *)msg.payload);
            return false;
    }
    // Shared end of the four content kinds, which are dropped when they carry nothing.
    if (!msg.payload)
        return false;
    MakeRecord(record, kind, msg.payload);
    return true;
}

//============================================================================
// Message pump
//============================================================================

bool ImeIsDroppedKey (unsigned vKey, bool ctrl, bool shift) {
    // Both modifiers must match exactly. Ctrl+Y is dropped but Ctrl+Shift+Y is not, and F7 is
    // dropped with Ctrl or Shift alone but not with both.
    for (const DroppedKey & row : s_droppedKeys) {
        if (row.vKey == vKey && row.ctrl == ctrl && row.shift == shift)
            return true;
    }
    return false;
}

bool ImePeekMessage (tagMSG * msg) {
    if (s_ime.tsfActive)
        return CtfPeekMessage(msg);
    // Only looks at the queue; the message stays there for ImeGetMessage to remove.
    return PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

int ImeGetMessage (tagMSG * msg, bool * drop) {
    *drop = false;
    if (s_ime.tsfActive)
        return CtfGetMessage(msg, drop);
    // Zero means WM_QUIT and -1 an error, so the message is examined only for a positive result.
    int result = GetMessageA(msg, nullptr, 0, 0);
    if (result > 0 && s_ime.initialised && msg->wParam == VK_PROCESSKEY
        && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)) {
        // The input method has replaced the key code with VK_PROCESSKEY, so the real key is asked
        // for. Without that function the result is 0, which matches no row of the table.
        unsigned vKey = Call(s_ime.api.GetVirtualKey, 0u, msg->hwnd);
        // The high bit tells whether the key is down. GetKeyState follows the messages already
        // retrieved, so it has to be read after GetMessageA.
        bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        *drop = ImeIsDroppedKey(vKey, ctrl, shift);
    }
    return result;
}

//============================================================================
// Focus, mirror and page keys
//============================================================================

void ImeOnSetFocus () {
    // Applies the stored enabled state again, since the interface may have changed it while the
    // window was in the background.
    if (s_ime.tsfActive) {
        if (s_ime.enabled)
            CtfFocusOn();
        else
            CtfFocusOff();
        return;
    }
    // Hides the bar that ImeOnKillFocus showed. The state saved at load time is kept and serves
    // every later restore.
    if (s_ime.barHidden && s_ime.api.CtfImmHideToolbarWnd)
        s_ime.api.CtfImmHideToolbarWnd();
}

void ImeOnKillFocus () {
    // Other programs get the language bar back while this window is not in use.
    if (!s_ime.tsfActive)
        ShowLanguageBar();
}

// Passes the edited text to whichever path is active. On the IMM32 path it is ignored until
// ImeInit has created the composition state.
void ImeSetText (const wchar_t text[], unsigned count) {
    if (s_ime.tsfActive)
        CtfSetText(text, count);
    else if (s_ime.comp)
        ImeCompSetText(text, count);
}

void ImeSetSelection (unsigned caret, unsigned start, unsigned end) {
    if (s_ime.tsfActive) {
        CtfSetSelection(caret, start, end);
    }
    else if (s_ime.comp) {
        // These are the same fields that the end of a composition resets in ImeTranslateMessage.
        s_ime.comp->caret = caret;
        s_ime.comp->start = start;
        s_ime.comp->end = end;
    }
}

// The IMM32 path makes no use of the caret's position.
void ImeSetCaretRect (int left, int top, int right, int bottom) {
    if (s_ime.tsfActive)
        CtfSetCaretRect(left, top, right, bottom);
}

// VK_NEXT is the Page Down key. It is sent as keyboard input, so it takes the same way as a key
// typed by the user.
void ImePageDown () {
    s_keyEvent(VK_NEXT, 0, 0, 0);
}

void ImePageUp () {
    s_keyEvent(VK_PRIOR, 0, 0, 0);
}

// Returns the previous function so a test can put it back. Passing null selects the system's
// keybd_event, so s_keyEvent is never null.
ImeKeyEventProc ImeSetKeyEventProc (ImeKeyEventProc proc) {
    ImeKeyEventProc old = s_keyEvent;
    s_keyEvent = proc ? proc : keybd_event;
    return old;
}
