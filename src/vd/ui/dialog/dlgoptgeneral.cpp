// The general options page (see dialog.h): languages, chat filter, clock, the
// switches of many screens and three sliders, each bound to one preference: the page
// shows the preference when it is built and writes it when the player changes the
// control.
#include "vd/ui/dialog/dialog.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/chat/chat.h"
#include "vd/lang/lang.h"
#include "vd/net/cli/netcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/dialog/dlgoptlocal.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilanguage.h"

namespace {

using Ui::CLayout;

// Creates the controls, loads them from the preferences and stores changes as OnChild receives
// them, with tables describing the check boxes and sliders. The language lists are filled at once
// but stay disabled until the native names requested by DecodeNativeNames have reached
// OnNativeName. A choice of language can be refused, in which case the list returns to the
// language in effect. Size changes of labels and check boxes are gathered by a timer into one new
// layout.
const uint32_t CHILD_LANGUAGES_TEXT = 0;
const uint32_t CHILD_AUDIO_TEXT     = 1;
const uint32_t CHILD_FILTER_TEXT    = 2;
const uint32_t CHILD_CLOCK_TEXT     = 3;
const uint32_t CHILD_CLOCK          = 4;
const uint32_t CHILD_RATINGS        = 9;
const uint32_t CHILD_FLOATER_LABEL  = 26;
const uint32_t CHILD_FOV_LABEL      = 27;
const uint32_t CHILD_ROTATE_LABEL   = 28;
const uint32_t CHILD_HEADER         = 29;
const uint32_t CHILD_LANGUAGES      = 30;
const uint32_t CHILD_AUDIO          = 31;
const uint32_t CHILD_FILTER         = 32;
const uint32_t CHILD_FLOATER        = 33;
const uint32_t CHILD_FOV            = 34;
const uint32_t CHILD_ROTATE         = 35;
const uint32_t CHILD_REFUSAL        = 36;   // the message box of a refused language
const uint32_t CHILD_RELAYOUT_LAST  = 28;   // children up to this one relayout the page

const uint32_t TIMER_RELAYOUT       = 0;
const uint32_t NOTIFY_RECT_CHANGED  = 4;
const uint32_t LIST_LABEL_STYLES    = 0x20000;
const uint32_t CHECK_STYLES         = CTLBTN_STYLE_CHECKBOX;
const unsigned HEADER_TEXT_STYLE    = 8;
const float    LABEL_PAD            = 10;
const float    SPACE                = 3;
const float    CONTROL_WIDTH        = 300;

const unsigned NATIVE_LANGUAGES     = 11;   // languages 0..10 have their own name decoded
const unsigned NATIVE_NAME_CHARS    = 128;  // a decoded name is cut to this, terminator included
const uint32_t LANGUAGE_REGIONAL    = 7;
// Value of the audio list's first entry, which stands for "same as the text language" and so must
// not equal a language number.
const uint32_t AUDIO_FOLLOWS        = 0xFFFF;
const unsigned FLAG_AUDIO_FOLLOWS   = PREF_FLAG_LANGUAGE_AUDIO_MATCH;
const unsigned TERRITORY_RATINGS    = 1;
const unsigned TERRITORY_REGIONAL_A = 5;
const unsigned TERRITORY_REGIONAL_B = 6;
const uint32_t LIST_ITEM_MAX        = 2;    // the clock and filter lists have three items

const uint32_t TEXT_REGIONAL_NAME   = 2573;
const uint32_t TEXT_NAME_AND_NATIVE = 71289;
const uint32_t TEXT_AUDIO_FOLLOWS   = 56291;
const uint32_t TEXT_REFUSED_REGIONAL = 1382;
const uint32_t TEXT_REFUSED_STORE   = 40930;
// The position in the list is the stored preference value: mode 1 shows the second text.
// Reordering these would change what saved settings mean.
const uint32_t s_clockTexts[]       = { 78874, 78875, 78876 };
// Indexed by the chat filter level in the same way, for levels 0 to 2.
const uint32_t s_filterTexts[]      = { 1379, 1380, 1381 };

// One entry serves both directions: Build turns the flag into the check mark and OnChild turns the
// mark back into the flag, both through inverted.
struct Check {
    uint32_t        code;
    uint32_t        text;
    unsigned        flag;
    bool            inverted;       // checked while the flag is clear
    const wchar_t * name;
};
// In the order they are made.
const Check s_checks[] = {
    { 7, 1393, 23, true, L"CheckMouseDisableWalk" },
    { 8, 1394, 22, false, L"CheckMouseInvertVertical" },
    { 23, 1415, 66, false, L"CheckWalkDoubleTap" },
    { 5, 78871, 92, false, L"CheckCompassLock" },
    { 6, 1392, 21, true, L"CheckMouseDisableAction" },
    { 19, 73529, 57, false, L"CheckTargetEnableAutoForCombat" },
    { 20, 73530, 58, false, L"CheckTargetEnableAutoForNonCombat" },
    { 21, 1405, 59, false, L"CheckTargetHighlight" },
    { 24, 55111, 69, false, L"CheckWindowDisableClose" },
    { 14, 55110, 52, false, L"CheckSkillHotkeyDisableTip" },
    { 10, 76863, 50, false, L"CheckSkillDescriptionUseConciseText" },
    { 11, 100269, 85, false, L"CheckIgnoreNonFriendWhispers" },
    { 12, 100271, 86, false, L"CheckChatTimestamps" },
    { 15, 100286, 87, false, L"CheckInventoryCollapseBags" },
    { 16, 100287, 88, false, L"CheckInventoryShowRarity" },
    { 17, 1476, 89, false, L"CheckNameplatesShowOther" },
    { 18, 1478, 90, false, L"CheckNameplatesShowTargets" },
    { 22, 78225, 60, true, L"CheckTargetTagDistanceFadeEnable" },
    { 13, 55297, 51, false, L"CheckSkillEffectDisableTip" },
    { 25, 56289, 17, false, L"CheckFloaterSkillShowText" },
    { CHILD_RATINGS, 73953, PREF_FLAG_RATING_PANEL, false, L"CheckShowKoreanRatings" },
};
// The order the check boxes are laid out in.
const uint32_t s_checkLayout[] = { 5, 7, 8, 23, 6, 21, 24, 14, 13, 25, 19, 20, 22, 10, 11, 12, 15, 16, 17, 18, 9 };
// Only the counts are compared, so a new check box needs its own code added to both tables.
static_assert(ARRSIZE(s_checkLayout) == ARRSIZE(s_checks), "every check box is laid out");

// The slider's number is stored as it is; the limits are in the units of the preference.
struct Slider {
    uint32_t        label, code, text;
    int32_t         minimum, maximum;
    unsigned        pref;
    const wchar_t * labelName;
    const wchar_t * name;
};
const Slider s_sliders[] = {
    { CHILD_FLOATER_LABEL, CHILD_FLOATER, 31686, 0, 100, PREF_VALUE_FLOATER_SCALE, L"FloaterScaleLabel",
      L"FloaterScaleSlider" },
    { CHILD_FOV_LABEL, CHILD_FOV, 100272, 50, 100, PREF_VALUE_CAMERA_FOV, L"CameraFovLabel", L"CameraFovSlider" },
    { CHILD_ROTATE_LABEL, CHILD_ROTATE, 100273, 25, 175, PREF_VALUE_CAMERA_ROTATION_SPEED, L"CameraRotateLabel",
      L"CameraRotateSlider" },
};

// The label beside each control, in layout order.
const uint32_t s_rows[][2] = {
    { CHILD_LANGUAGES_TEXT, CHILD_LANGUAGES }, { CHILD_AUDIO_TEXT, CHILD_AUDIO }, { CHILD_FILTER_TEXT, CHILD_FILTER },
    { CHILD_CLOCK_TEXT, CHILD_CLOCK }, { CHILD_FLOATER_LABEL, CHILD_FLOATER }, { CHILD_FOV_LABEL, CHILD_FOV },
    { CHILD_ROTATE_LABEL, CHILD_ROTATE },
};
// The labels whose widest sets the common label column. These are the labels of s_rows, and a new
// row needs its label here too, or its text may not fit the column.
const uint32_t s_labelCodes[] = { CHILD_LANGUAGES_TEXT, CHILD_AUDIO_TEXT, CHILD_FILTER_TEXT, CHILD_CLOCK_TEXT,
    CHILD_FLOATER_LABEL, CHILD_FOV_LABEL, CHILD_ROTATE_LABEL };

// Keeps the decoded language names and three flags that tame re-entry: one gathers layout
// requests, the other two keep fills of the language lists from nesting.
class CGeneralPage : public CDlgOptPage {
public:
    void     OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void    Build () override;
    void    BuildLayout ();
    void    Relayout ();
    void    DecodeNativeNames ();
    void    OnNativeName (const FrameMsgTextDecoded & decoded);
    bool    NamesDecoded () const;
    const CodedString * DisplayName (uint32_t language) const;
    void    FillLanguageLists ();
    void    FillLanguageListsOnce ();
    void    SelectAudio ();
    void    OnInterfaceChosen (uint32_t index);
    void    OnAudioChosen (uint32_t index);
    void    OnChild (const FrameNotifyMsg & notify) override;

    // 1 when the page was created with a non-null parameter; Build then disables the chat filter
    // list.
    uint32_t        m_createParam = 0;
    // Indexed by language. The count includes the terminator, so an entry of fewer than two
    // characters has no usable name yet.
    TArray<wchar_t> m_decodedNativeLanguageNames[NATIVE_LANGUAGES];
    // True from the moment the layout timer is set until it fires, so that further size changes do
    // not set it again.
    bool            m_relayoutPending = false;
    bool            m_filling = false;      // FillLanguageLists is running
    // Set when a fill is requested during a fill; the running one then starts over.
    bool            m_refillPending = false;
};

void CGeneralPage::OnCreate (void * data) {
    // The creation data points to the parameter pointer, so both levels are tested; a null at
    // either gives 0.
    m_createParam = data && *(void **)data ? 1 : 0;
}

// The refusal of a language, shown for the reasons the player can act on.
void ShowRefusal (FrameId page, uint32_t language, unsigned reason) {
    uint32_t text;
    if (reason == UI_LANGUAGE_REASON_REGIONAL)
        text = TEXT_REFUSED_REGIONAL;
    else if (reason == UI_LANGUAGE_REASON_STORE)
        text = TEXT_REFUSED_STORE;
    else
        return;
    const CodedString * name = TextFromId(LangGetLanguageText(language));
    // Both boxes would use the same child code, so an earlier refusal is removed before the new
    // one is made.
    if (const FrameId shown = FrameGetChild(page, CHILD_REFUSAL))
        FrameDestroy(shown);
    UiMessageBoxCreate(page, CHILD_REFUSAL, TextEncode(text, TEXT_PARAM_CODED_FIRST, name, 0), false, false);
}

// Creates the controls, sets them from the preferences and requests the native names before the
// first fill of the language lists. The layout is built last, because it measures the labels and
// leaves out controls that were not created.
void CGeneralPage::Build () {
    FrameSetTextStyle(DlgOptText(m_frameId, CHILD_HEADER, 0, 38702, L"HeaderText"), HEADER_TEXT_STYLE);
    const unsigned territory = NetCliGetAccountTerritory();
    DlgOptText(m_frameId, CHILD_LANGUAGES_TEXT, LIST_LABEL_STYLES, 1377, L"LanguagesText");
    FrameCreate(m_frameId, 0, CHILD_LANGUAGES, UiCtlDropListProc, nullptr, L"LanguagesDropList");
    DlgOptText(m_frameId, CHILD_AUDIO_TEXT, LIST_LABEL_STYLES, 56290, L"LanguagesAudioText");
    FrameCreate(m_frameId, 0, CHILD_AUDIO, UiCtlDropListProc, nullptr, L"LanguagesAudioDropList");
    DlgOptText(m_frameId, CHILD_FILTER_TEXT, LIST_LABEL_STYLES, 1378, L"FilterText");
    FrameCreate(m_frameId, 0, CHILD_FILTER, UiCtlDropListProc, nullptr, L"FilterDropList");
    DlgOptText(m_frameId, CHILD_CLOCK_TEXT, LIST_LABEL_STYLES, 78873, L"ClockText");
    FrameCreate(m_frameId, 0, CHILD_CLOCK, UiCtlDropListProc, nullptr, L"ClockDropList");
    // OnNativeName enables both lists once the last native name is in.
    FrameEnable(Child(CHILD_LANGUAGES), false);
    FrameEnable(Child(CHILD_AUDIO), false);
    if (m_createParam || territory == TERRITORY_REGIONAL_A || territory == TERRITORY_REGIONAL_B)
        FrameEnable(Child(CHILD_FILTER), false);

    for (const Check & check : s_checks) {
        // The box exists only for one territory; BuildLayout finds no child under its code
        // elsewhere and leaves out its line.
        if (check.code == CHILD_RATINGS && territory != TERRITORY_RATINGS)
            continue;
        const FrameId box = DlgOptButton(m_frameId, check.code, CHECK_STYLES, check.text, check.name);
        // Comparing with inverted flips the mark where needed: an inverted flag that is set gives
        // true != true, so the box is unchecked.
        DlgOptSetChecked(box, (PrefGetFlag(check.flag) != 0) != check.inverted);
    }
    for (const Slider & slider : s_sliders) {
        DlgOptText(m_frameId, slider.label, 0, slider.text, slider.labelName);
        const FrameId control = DlgOptSlider(m_frameId, slider.code, slider.minimum, slider.maximum, slider.name);
        DlgOptSetSlider(control, (int32_t)PrefGetValue(slider.pref));
    }
    DecodeNativeNames();

    for (uint32_t text : s_clockTexts)
        CtlDropListAddItem(Child(CHILD_CLOCK), TextFromId(text), text);
    // The limit maps a stored value beyond the list to the last entry: 7 selects item 2.
    CtlDropListSelect(Child(CHILD_CLOCK), std::min(PrefGetValue(PREF_VALUE_CLOCK_MODE), LIST_ITEM_MAX));
    for (uint32_t text : s_filterTexts)
        CtlDropListAddItem(Child(CHILD_FILTER), TextFromId(text), text);
    // The regional territories filter at level 3, which the list cannot show.
    CtlDropListSelect(Child(CHILD_FILTER), std::min((uint32_t)PrefGetChatFilterLevel(), LIST_ITEM_MAX));
    // Names not decoded yet are left out of this fill, so entries show the plain language name
    // until the complete set triggers another.
    FillLanguageLists();
    // A font change alters text widths, so OnMsg answers this message with a refill and a new
    // layout.
    FrameSubscribeMsg(m_frameId, FRAME_MSG_FONT_SET);
    BuildLayout();
}

// Each language's name in its own language: the text language is switched while the
// request is made, since decoding reads the strings of the language current then.
void CGeneralPage::DecodeNativeNames () {
    // The switch affects text requests beyond this page, so the former language must be put back
    // after the loop.
    const unsigned saved = TextGetLanguage();
    // Counts from 10 down to 0; testing before the decrement lets the unsigned counter stop
    // without wrapping below zero.
    for (uint32_t language = NATIVE_LANGUAGES; language-- > 0;) {
        TextSetLanguage(language);
        // The language is passed as the request key, which is how OnNativeName knows whose name
        // has arrived.
        FrameDecodeText(m_frameId, TextFromId(LangGetLanguageText(language)), language);
    }
    TextSetLanguage(saved);
}

void CGeneralPage::OnNativeName (const FrameMsgTextDecoded & decoded) {
    ASSERT(decoded.key < ARRSIZE(m_decodedNativeLanguageNames));
    TArray<wchar_t> & name = m_decodedNativeLanguageNames[decoded.key];
    // Leaves room for the terminator: a name of 200 characters is cut to 127 and stored with a
    // count of 128.
    const unsigned chars = std::min((unsigned)StrLen(decoded.text), NATIVE_NAME_CHARS - 1);
    name.SetCount(chars + 1);
    MemCopy(name.Ptr(), decoded.text, chars * sizeof(wchar_t));
    // The copy above takes only the characters, so the end is written separately; this also ends a
    // name that was cut.
    name[chars] = 0;
    // Nothing is refilled for a partial set, so the names together cost one refill and not eleven.
    if (!NamesDecoded())
        return;
    FrameEnable(Child(CHILD_LANGUAGES), true);
    FrameEnable(Child(CHILD_AUDIO), true);
    FillLanguageLists();
}

bool CGeneralPage::NamesDecoded () const {
    // A count of 0 means not arrived and 1 means only a terminator; both hold the lists back.
    for (const TArray<wchar_t> & name : m_decodedNativeLanguageNames)
        if (name.Count() < 2)
            return false;
    return true;
}

// Builds the text of a list entry. The native name is added for languages other than the current
// text language, whose ordinary name is already in that language, and only where one has been
// stored.
const CodedString * CGeneralPage::DisplayName (uint32_t language) const {
    const CodedString * name = TextFromId(LangGetLanguageText(language));
    if (language == LANGUAGE_REGIONAL)
        name = TextEncode(TEXT_REGIONAL_NAME, TEXT_PARAM_CODED_FIRST, name, 0);
    // The range test must stand before the array access, as only languages 0 to 10 have an entry.
    // The cast matches the signed result of UiLanguageGet, which can be negative when no language
    // is set.
    if ((int32_t)language != UiLanguageGet(UI_LANGUAGE_USE_TEXT) && language < NATIVE_LANGUAGES
        && m_decodedNativeLanguageNames[language].Count() >= 2)
        name = TextEncode(TEXT_NAME_AND_NATIVE, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_STR_FIRST + 1,
            m_decodedNativeLanguageNames[language].Ptr(), 0);
    return name;
}

void CGeneralPage::FillLanguageLists () {
    // Adding an item decodes its text, and a decode runs the text cache, which may hand
    // the page a native name that completes the set and asks for a fill from inside
    // this one: that fill is done again after this one instead of interleaving with it.
    if (m_filling) {
        m_refillPending = true;
        return;
    }
    m_filling = true;
    // The flag is cleared before each pass, so a request made during the pass is seen at the end.
    // If the last native name arrives while items are being added, the nested call only sets the
    // flag, and a second pass fills the lists with all names.
    do {
        m_refillPending = false;
        FillLanguageListsOnce();
    } while (m_refillPending);
    m_filling = false;
}

// Rebuilds both lists from the languages that are valid and allowed at this moment. The reason for
// leaving one out is not used here.
void CGeneralPage::FillLanguageListsOnce () {
    unsigned reason = 0;
    const FrameId text = Child(CHILD_LANGUAGES);
    CtlDropListClear(text);
    for (unsigned i = 0; i < LangGetCount(); ++i) {
        const uint32_t language = LangGetByIndex(i);
        if (ChatLogLanguageIsValid(language) && UiLanguageIsAllowed(language, UI_LANGUAGE_USE_TEXT, &reason))
            CtlDropListAddItem(text, DisplayName(language), language);
    }
    // Selected by value, since the position depends on which languages were left out.
    CtlDropListSelectValue(text, (uint32_t)UiLanguageGet(UI_LANGUAGE_USE_TEXT));

    const FrameId audio = Child(CHILD_AUDIO);
    CtlDropListClear(audio);
    // Added first so that it is item 0, which SelectAudio and OnAudioChosen rely on when they
    // select it by position.
    CtlDropListAddItem(audio, TextFromId(TEXT_AUDIO_FOLLOWS), AUDIO_FOLLOWS);
    for (unsigned i = 0; i < LangGetCount(); ++i) {
        const uint32_t language = LangGetByIndex(i);
        if (ChatLogLanguageIsValid(language) && LangIsAudioLanguage(language)
            && UiLanguageIsAllowed(language, UI_LANGUAGE_USE_AUDIO, &reason))
            CtlDropListAddItem(audio, DisplayName(language), language);
    }
    SelectAudio();
}

// While audio follows the text language the list shows that entry, even if the audio language in
// effect also has one of its own.
void CGeneralPage::SelectAudio () {
    const FrameId audio = Child(CHILD_AUDIO);
    if (PrefGetFlag(FLAG_AUDIO_FOLLOWS))
        CtlDropListSelect(audio, 0);
    else
        CtlDropListSelectValue(audio, (uint32_t)UiLanguageGet(UI_LANGUAGE_USE_AUDIO));
}

// The index is a list position and must be turned into a language through the item's value.
// Choosing the language already in effect does nothing.
void CGeneralPage::OnInterfaceChosen (uint32_t index) {
    const FrameId list = Child(CHILD_LANGUAGES);
    const uint32_t language = CtlDropListGetValue(list, index);
    if ((int32_t)language == UiLanguageGet(UI_LANGUAGE_USE_TEXT))
        return;
    unsigned reason = UI_LANGUAGE_REASON_NONE;
    if (UiLanguageSet(language, UI_LANGUAGE_USE_TEXT, &reason)) {
        // The audio language is brought along after the text language has changed. A refusal of
        // the audio part is not reported.
        if (PrefGetFlag(FLAG_AUDIO_FOLLOWS))
            UiLanguageSet(language, UI_LANGUAGE_USE_AUDIO, &reason);
        return;
    }
    // The list already shows the player's choice, so it is set back to the language still in
    // effect before the refusal appears.
    CtlDropListSelectValue(list, (uint32_t)UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    ShowRefusal(m_frameId, language, reason);
}

// Handles both kinds of entry: "follow" takes the text language, another entry its own value.
// Choosing "follow" while already following changes nothing and returns early.
void CGeneralPage::OnAudioChosen (uint32_t index) {
    const FrameId list = Child(CHILD_AUDIO);
    const bool follow = CtlDropListGetValue(list, index) == AUDIO_FOLLOWS;
    const bool wasFollowing = PrefGetFlag(FLAG_AUDIO_FOLLOWS) != 0;
    if (follow && wasFollowing)
        return;
    // The flag is stored before the language, so it is kept even when the chosen entry means the
    // audio language already in use and the function returns without a switch.
    PrefSetFlag(FLAG_AUDIO_FOLLOWS, follow);
    const int32_t textLanguage = UiLanguageGet(UI_LANGUAGE_USE_TEXT);
    // A negative number means there is no text language to follow, so only the flag is kept.
    if (follow && textLanguage < 0)
        return;
    const uint32_t language = follow ? (uint32_t)textLanguage : CtlDropListGetValue(list, index);
    if ((int32_t)language == UiLanguageGet(UI_LANGUAGE_USE_AUDIO))
        return;
    unsigned reason = UI_LANGUAGE_REASON_NONE;
    if (UiLanguageSet(language, UI_LANGUAGE_USE_AUDIO, &reason))
        return;
    CtlDropListSelectValue(list, (uint32_t)UiLanguageGet(UI_LANGUAGE_USE_AUDIO));
    // When the player left "follow" for a language that was refused, following is turned on again
    // and item 0 replaces the selection made just above.
    if (wasFollowing) {
        PrefSetFlag(FLAG_AUDIO_FOLLOWS, true);
        CtlDropListSelect(list, 0);
    }
    ShowRefusal(m_frameId, language, reason);
}

// Starts from an empty layout, so it can run again whenever the texts change. The header is
// followed by one row for each labelled control and then the check boxes, one to a line.
void CGeneralPage::BuildLayout () {
    // A common width lines the controls up: if the widest label takes 120 units, the label column
    // is 130.
    const float labelWidth = DlgOptWidest(m_frameId, ARRSIZE(s_labelCodes), s_labelCodes) + LABEL_PAD;
    m_layout.Clear();
    m_layout.SetFrame(m_frameId);
    m_layout.BeginColumn(0, 0, true);
    m_layout.AddFrame(CHILD_HEADER, 0, 0, true);
    m_layout.AddSpace(SPACE, 0, 0);
    for (const uint32_t (& row)[2] : s_rows) {
        m_layout.BeginRow(0, 0, true);
        m_layout.AddFrame(row[0], 0, 0, true)->SetDims({ labelWidth, 0 }, CLayout::DIMS_FIXED);
        m_layout.AddFrame(row[1], 0, 0, true)->SetDims({ CONTROL_WIDTH, 0 }, CLayout::DIMS_FIXED);
        m_layout.End();
    }
    for (uint32_t code : s_checkLayout) {
        // A check box that Build did not make has no frame; skipping it here also leaves out the
        // space before it.
        if (!Child(code))
            continue;
        m_layout.AddSpace(SPACE, 0, 0);
        m_layout.AddFrame(code, 0, 0, true);
    }
    m_layout.End();
}

// The layout is built anew because the label width is fixed inside it, then applied at once
// instead of waiting for the next pass.
void CGeneralPage::Relayout () {
    BuildLayout();
    FrameInvalidateLayout(m_frameId);
    FrameUpdateLayout(m_frameId);
}

void CGeneralPage::OnChild (const FrameNotifyMsg & notify) {
    // The codes up to this limit cover the labels, the check boxes and the clock list. A size
    // change is dealt with here and goes no further.
    if (notify.childCode <= CHILD_RELAYOUT_LAST && notify.notifyId == NOTIFY_RECT_CHANGED) {
        // Several texts may change size together; the first sets a timer and the others find the
        // flag set, so the page is laid out once. The delay of 0 moves the work out of the
        // notification.
        if (!m_relayoutPending) {
            m_relayoutPending = true;
            FrameTimerSet(m_frameId, TIMER_RELAYOUT, 0);
        }
        return;
    }
    for (const Check & check : s_checks) {
        if (check.code != notify.childCode)
            continue;
        // Applies the same comparison as Build, which undoes itself: checking an inverted box
        // gives true != true and clears the flag.
        if (notify.notifyId == CTLBTN_NOTIFY_CHECKED || notify.notifyId == CTLBTN_NOTIFY_UNCHECKED)
            PrefSetFlag(check.flag, (notify.notifyId == CTLBTN_NOTIFY_CHECKED) != check.inverted);
        return;
    }
    // Carries the chosen index for the drop lists and the slider position for the sliders.
    const uint32_t value = (uint32_t)notify.value1;
    switch (notify.childCode) {
        case CHILD_CLOCK:
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN)
                PrefSetValue(PREF_VALUE_CLOCK_MODE, value);
            break;
        case CHILD_FILTER:
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN) {
                PrefSetChatFilterLevel(value);
                // The broadcast takes a pointer, so the level is passed through a local that lives
                // until the call returns.
                uint32_t level = value;
                FrameBroadcastMsg(UI_MSG_CHAT_FILTER_CHANGED, &level, nullptr);
            }
            break;
        case CHILD_FLOATER:
            // Stored on release, so dragging does not write a preference for each step on the way.
            if (notify.notifyId == CTL_SLIDER_NOTIFY_RELEASED)
                PrefSetValue(PREF_VALUE_FLOATER_SCALE, value);
            break;
        case CHILD_FOV:
            if (notify.notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
                PrefSetValue(PREF_VALUE_CAMERA_FOV, value);
                // The preference alone is not relied on to move the camera; the new value is also
                // handed to it here.
                GmCamSetFov((float)value);
            }
            break;
        case CHILD_ROTATE:
            if (notify.notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
                PrefSetValue(PREF_VALUE_CAMERA_ROTATION_SPEED, value);
                // The preference is a percentage and the camera takes a factor: the range 25 to
                // 175 becomes 0.25 to 1.75.
                GmCamSetRotateSpeed((float)value / 100);
            }
            break;
        case CHILD_LANGUAGES:
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN)
                OnInterfaceChosen(value);
            break;
        case CHILD_AUDIO:
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN)
                OnAudioChosen(value);
            break;
        default:
            break;
    }
}

uint32_t CGeneralPage::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_MEASURE: {
            // The default handling runs first and the layout's size then replaces its answer. A
            // layout that measures zero both ways leaves the default in place.
            const uint32_t answer = FrameDefProc(hdr, data, result);
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            const FrameSizeF size = m_layout.Measure({ measure.width, measure.height });
            if (size.w != 0 || size.h != 0)
                *measure.answer = size;
            return answer;
        }
        case FRAME_MSG_TEXT_DECODED:
            OnNativeName(*(const FrameMsgTextDecoded *)data);
            break;
        case FRAME_MSG_TIMER:
            // Cleared before the layout runs, so size changes caused by the layout itself can set
            // the timer again.
            m_relayoutPending = false;
            Relayout();
            break;
        case FRAME_MSG_FONT_SET:
            // The lists are refilled before the layout so that their entries are made again under
            // the new font.
            FillLanguageLists();
            Relayout();
            break;
        default:
            break;
    }
    return CDlgOptPage::OnMsg(hdr, data, result);
}

} // namespace

uint32_t DlgOptGeneralProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGeneralPage>(hdr, data, result);
}
