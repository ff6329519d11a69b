// The developer sound dialog (see dialog.h): four sliders for the 3-D distance model and
// one volume slider per sound category, their values kept for the session.
#include "vd/ui/dialog/dialog.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "vd/const/constui.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dlgoptlocal.h"

namespace {

// Builds a fixed form of label, slider and value text rows and connects it to the sound module.
// Child codes run in threes, so a code alone tells the row and the column. A slider change goes
// through OnSlider, which stores the value in s_distances or s_categories, passes it to the sound
// module and rewrites the texts it affects. Those arrays outlive the dialog, and Build sets the
// sliders from them at each opening.
const uint32_t DIALOG_STYLES      = FRAME_STYLE_POPUP;
const uint32_t LABEL_STYLES_FIRST = 0xA0000;
const uint32_t LABEL_STYLES       = 0x20000;
const uint32_t VALUE_STYLES       = 0x20000;
const unsigned TEXT_CHARS         = 64;

// The form: rows ROW_STEP apart from ROW_FIRST, each row a label, a slider and a value.
const wchar_t  FORM_NAME[]        = L"GmView-DlgDevSound";
const int      ROW_FIRST          = 24;
const int      ROW_STEP           = 24;
const int      ROW_HEIGHT         = 24;
// The columns touch: 20 + 64 = 84, 84 + 256 = 340, and 340 + 64 = 404, the dialog's width.
// Changing one width means moving what follows.
const int      LABEL_X = 20,  LABEL_WIDTH  = 64;
const int      SLIDER_X = 84, SLIDER_WIDTH = 256;
const int      VALUE_X = 340, VALUE_WIDTH  = 64;
// Each text is 192 wide, so the second starts where the first ends (20 + 192 = 212) and ends at
// the dialog's edge, 404.
const int      RANGE_X[2]         = { 20, 212 };   // the two distance texts share a row
const int      RANGE_WIDTH        = 192;
const int      DIALOG_WIDTH       = 404;
const int      DIALOG_BOTTOM      = 48;            // below the last row's y
const unsigned DISTANCES          = 4;
const unsigned RANGE_ROW          = DISTANCES;     // the row of texts 12 and 13
const unsigned FIRST_CATEGORY_ROW = RANGE_ROW + 1;
// Three per distance, the two range texts and three per category: 12 + 2 + 69 = 83. It sizes the
// array that Build fills.
const unsigned FORM_CONTROLS      = 3 * DISTANCES + 2 + 3 * DLG_DEV_SOUND_CATEGORIES;
static_assert(FORM_CONTROLS == 83, "the form places every child");

const int32_t  CATEGORY_MIN       = -4000;
const int32_t  CATEGORY_MAX       = 0;
const float    FEET_PER_UNIT      = 12;

// How a slider's whole number is written out: 100 as 1.00, 30 as 30%, 90 as 90'.
enum EShown { SHOWN_HUNDREDTHS, SHOWN_PERCENT, SHOWN_FEET };
struct Distance {
    const wchar_t * name;
    int32_t         value;          // kept for the session
    int32_t         minimum, maximum;
    EShown          shown;
};
// The index is both the DLG_DEV_SOUND_ constant and the row number used in child codes. The check
// below covers only the number of rows, so their order has to be kept by hand.
Distance s_distances[] = {
    { L"FallOff", 100, 0, 1000, SHOWN_HUNDREDTHS },    // DLG_DEV_SOUND_FALLOFF
    { L"MinDist", 30, 0, 100, SHOWN_PERCENT },         // DLG_DEV_SOUND_MIN_DIST
    { L"MaxDist", 1200, 1, 10000, SHOWN_PERCENT },     // DLG_DEV_SOUND_MAX_DIST
    { L"DefDist", 90, 1, 500, SHOWN_FEET },            // DLG_DEV_SOUND_DEF_DIST
};
static_assert(sizeof(s_distances) / sizeof(s_distances[0]) == DISTANCES, "s_distances out of step");

// The name serves twice, as the row's label and as the key given to SndCategoryId, so rewording a
// label would change which category the slider controls.
struct Category {
    const wchar_t * name;
    bool            read = false;   // value taken from the sound module once
    int32_t         value = 0;
};
Category s_categories[] = {
    { L"default" }, { L"fires" }, { L"watfall" }, { L"shrine" }, { L"skillb" }, { L"skills" }, { L"skillw" },
    { L"axehit" }, { L"hamhit" }, { L"swohit" }, { L"arrhit" }, { L"maghit" }, { L"woosh" }, { L"plyvoc" },
    { L"monvoc" }, { L"ambloop" }, { L"ambone" }, { L"feet" }, { L"chamhit" }, { L"caxehit" }, { L"cmaghit" },
    { L"carrhit" }, { L"speech" },
};
static_assert(sizeof(s_categories) / sizeof(s_categories[0]) == DLG_DEV_SOUND_CATEGORIES, "s_categories out of step");

unsigned s_instance;

// Column 0 is the label, 1 the slider, 2 the value text. Distance 2 has its slider at 3 * 2 + 1 =
// 7.
uint32_t DistanceCode (unsigned v, unsigned column) { return 3 * v + column; }
// Same columns, after the 14 codes of the distance part: category 5 has its slider at 14 + 15 + 1
// = 30.
uint32_t CategoryCode (unsigned k, unsigned column) { return DLG_DEV_SOUND_CHILD_FIRST_CATEGORY + 3 * k + column; }

// The arguments must match the format, as with printf. The longest text made here, the maximum
// distance at 50000.00', takes 21 characters of the buffer.
void SetText (FrameId dialog, uint32_t code, const wchar_t format[], ...) {
    wchar_t text[TEXT_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, TEXT_CHARS, format, args);
    va_end(args);
    CtlTextSetText(FrameGetChild(dialog, code), text);
}

// Rewrites every distance text, not just the one that changed, because the two range texts each
// combine the distance unit with another slider.
void ShowDistances (FrameId dialog) {
    for (unsigned v = 0; v < DISTANCES; ++v) {
        const Distance & d = s_distances[v];
        const uint32_t code = DistanceCode(v, 2);
        switch (d.shown) {
            case SHOWN_HUNDREDTHS: SetText(dialog, code, L"%.2f", d.value / 100.0); break;
            case SHOWN_PERCENT:    SetText(dialog, code, L"%u%%", (unsigned)d.value); break;
            case SHOWN_FEET:       SetText(dialog, code, L"%u'", (unsigned)d.value); break;
            default: ASSERT_SWITCH(d.shown);
        }
    }
    // Held as a double so that the products below keep their fraction. The starting values give 90
    // * 30 / 100 = 27.00' and 90 * 1200 / 100 = 1080.00'.
    const double unit = s_distances[DLG_DEV_SOUND_DEF_DIST].value;
    SetText(dialog, DLG_DEV_SOUND_CHILD_MIN_TEXT, L"DefMinDist: %.2f'",
        unit * s_distances[DLG_DEV_SOUND_MIN_DIST].value / 100);
    SetText(dialog, DLG_DEV_SOUND_CHILD_MAX_TEXT, L"DefMaxDist: %.2f'",
        unit * s_distances[DLG_DEV_SOUND_MAX_DIST].value / 100);
}

// The sound module takes the four values in one call, so all are sent when one changes. The
// starting values go out as 1.0, 0.3, 12.0 and 90 * 12 = 1080.
void ApplyDistances () {
    SndSetListenerParams(s_distances[DLG_DEV_SOUND_FALLOFF].value / 100.0f,
        s_distances[DLG_DEV_SOUND_MIN_DIST].value / 100.0f, s_distances[DLG_DEV_SOUND_MAX_DIST].value / 100.0f,
        s_distances[DLG_DEV_SOUND_DEF_DIST].value * FEET_PER_UNIT);
}

// A null name makes a label without text; Build uses that for the value texts, which SetText fills
// in later.
FrameId Label (FrameId dialog, uint32_t code, uint32_t styles, const wchar_t name[]) {
    const CtlTextCreateParam param = { name ? TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, name, 0) : nullptr };
    return FrameCreate(dialog, styles, code, CtlTextProc, (void *)&param, nullptr);
}

// Turns a row number into a position: row 5, the first category, lies at 24 + 24 * 5 = 144.
FrameFormControl Control (uint32_t code, int x, unsigned row, int width) {
    return { code, (uint32_t)x, (uint32_t)(ROW_FIRST + ROW_STEP * (int)row), (uint32_t)width, (uint32_t)ROW_HEIGHT,
        FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0 };
}

// Relies on a row's three codes being consecutive. It advances count by three, and the caller's
// array must have room for them.
void AddRow (FrameFormControl * controls, unsigned * count, uint32_t firstCode, unsigned row) {
    controls[(*count)++] = Control(firstCode, LABEL_X, row, LABEL_WIDTH);
    controls[(*count)++] = Control(firstCode + 1, SLIDER_X, row, SLIDER_WIDTH);
    controls[(*count)++] = Control(firstCode + 2, VALUE_X, row, VALUE_WIDTH);
}

// Children come first, then the form that places them by code, then the values, since filling in a
// text or slider looks the child up.
void Build (FrameId dialog) {
    FrameSetTitle(dialog, TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L"DlgDevSound", 0));
    for (unsigned v = 0; v < DISTANCES; ++v) {
        Label(dialog, DistanceCode(v, 0), v == 0 ? LABEL_STYLES_FIRST : LABEL_STYLES, s_distances[v].name);
        DlgOptSlider(dialog, DistanceCode(v, 1), s_distances[v].minimum, s_distances[v].maximum, nullptr);
        Label(dialog, DistanceCode(v, 2), VALUE_STYLES, nullptr);
    }
    Label(dialog, DLG_DEV_SOUND_CHILD_MIN_TEXT, VALUE_STYLES, nullptr);
    Label(dialog, DLG_DEV_SOUND_CHILD_MAX_TEXT, VALUE_STYLES, nullptr);
    for (unsigned k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k) {
        Label(dialog, CategoryCode(k, 0), LABEL_STYLES, s_categories[k].name);
        DlgOptSlider(dialog, CategoryCode(k, 1), CATEGORY_MIN, CATEGORY_MAX, nullptr);
        Label(dialog, CategoryCode(k, 2), VALUE_STYLES, nullptr);
    }

    FrameFormControl controls[FORM_CONTROLS];
    unsigned count = 0;
    for (unsigned v = 0; v < DISTANCES; ++v)
        AddRow(controls, &count, DistanceCode(v, 0), v);
    controls[count++] = Control(DLG_DEV_SOUND_CHILD_MIN_TEXT, RANGE_X[0], RANGE_ROW, RANGE_WIDTH);
    controls[count++] = Control(DLG_DEV_SOUND_CHILD_MAX_TEXT, RANGE_X[1], RANGE_ROW, RANGE_WIDTH);
    for (unsigned k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k)
        AddRow(controls, &count, CategoryCode(k, 0), FIRST_CATEGORY_ROW + k);
    ASSERT(count == FORM_CONTROLS);
    // The last row is 5 + 23 - 1 = 27, at 24 + 24 * 27 = 672, which makes the dialog 720 high.
    // Another category makes it taller by itself.
    const int lastRowY = ROW_FIRST + ROW_STEP * (int)(FIRST_CATEGORY_ROW + DLG_DEV_SOUND_CATEGORIES - 1);
    const FrameSizeI size = { DIALOG_WIDTH, lastRowY + DIALOG_BOTTOM };
    FrameFormRegister(dialog, FORM_NAME, size, count, controls);
    FrameSetRect(dialog, { 0, 0 }, { (float)size.w, (float)size.h });

    for (unsigned v = 0; v < DISTANCES; ++v)
        DlgOptSetSlider(FrameGetChild(dialog, DistanceCode(v, 1)), s_distances[v].value);
    ShowDistances(dialog);
    for (unsigned k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k) {
        Category & category = s_categories[k];
        // The sound module is asked only at the first opening; afterwards the kept value counts.
        // The reading is limited to the slider's range, so 200 becomes 0 and -5000 becomes -4000.
        if (!category.read) {
            category.read = true;
            category.value = std::min(std::max(SndDevGetCategoryVolume(SndCategoryId(category.name)), CATEGORY_MIN),
                CATEGORY_MAX);
        }
        DlgOptSetSlider(FrameGetChild(dialog, CategoryCode(k, 1)), category.value);
        SetText(dialog, CategoryCode(k, 2), L"%d", category.value);
    }
}

// Works back from the child code to the row and ignores codes that are not sliders.
void OnSlider (FrameId dialog, uint32_t code, int32_t value) {
    if (code >= DLG_DEV_SOUND_CHILD_FIRST_CATEGORY) {
        // Code 30 gives (30 - 14) / 3 = 5, and CategoryCode(5, 1) is 30 again, so it is accepted;
        // 29 and 31 also give 5 but fail the comparison.
        const unsigned k = (code - DLG_DEV_SOUND_CHILD_FIRST_CATEGORY) / 3;
        if (k >= DLG_DEV_SOUND_CATEGORIES || code != CategoryCode(k, 1))
            return;
        s_categories[k].value = value;
        SndDevSetCategoryVolume(SndCategoryId(s_categories[k].name), value);
        SetText(dialog, CategoryCode(k, 2), L"%d", value);
        return;
    }
    // Code 7 leaves remainder 1 and gives distance 2. Code 13 also leaves 1 but is a range text;
    // 13 / 3 = 4 keeps it out.
    if (code % 3 != 1 || code / 3 >= DISTANCES)
        return;
    s_distances[code / 3].value = value;
    ShowDistances(dialog);
    ApplyDistances();
}

} // namespace

uint32_t DlgDevSoundProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
            // The style is added to those the creator passed, not put in their place.
            base.baseProc = UiCtlTipProc;
            *base.styles |= DIALOG_STYLES;
            return 0;
        }
        case FRAME_MSG_CREATE:
            ASSERT(!s_instance++);
            Build(hdr.frameId);
            return 0;
        case FRAME_MSG_DESTROY:
            ASSERT(!--s_instance);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.notifyId == CTL_SLIDER_NOTIFY_CHANGED)
                OnSlider(hdr.frameId, notify.childCode, (int32_t)notify.value1);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
