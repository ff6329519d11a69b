// The offer of concise skill descriptions (see account.h): one skill described both ways,
// each followed by the button that chooses it. The choice is kept in the preferences and
// the offer is not made again.
#include "vd/ui/account/account.h"
#include "vd/ui/account/actlocal.h"
#include "base/rtl/err.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frametext.h"
#include "vd/const/constskill.h"
#include "vd/const/constui.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmskhelpers.h"

namespace {

const uint32_t CHILD_QUESTION = 2, CHILD_CONCISE_TEXT = 3, CHILD_FULL_TEXT = 4;
const uint32_t BUTTON_STYLES = 0x20300;
const uint32_t TEXT_STYLES   = 0x300;
const uint32_t CLASS_STYLES  = 0x30;
const TextId   TEXT_CONCISE = 81865, TEXT_FULL = 81866, TEXT_QUESTION = 81867, TEXT_CONCISE_EXAMPLE = 81868,
               TEXT_FULL_EXAMPLE = 81869;
// The interface's flag: skill descriptions in the concise form.
const unsigned PREF_FLAG_CONCISE_SKILL_TEXT = 50;
const uint32_t MARGINS_FULL_WIDTH = 0x130;
const uint32_t MARGINS_CENTRED    = 0x112;

// Builds the sample text for one form: the template takes the skill's name as its first coded
// parameter and its description as the second. Both samples use the same skill, so the player
// compares nothing but the wording.
const CodedString * Example (TextId text, bool concise) {
    const ConstSkill & skill = ConstSkillGetData(ACTCONCISE_SKILL);
    // A skill without a name text gets an empty literal, so the template's first parameter is
    // still supplied.
    const CodedString * name = skill.nameText != TEXT_ID_NONE ? TextFromId(skill.nameText)
        : TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L"", 0);
    return TextEncode(text, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1,
        GmSkGetDescriptionForm(ACTCONCISE_SKILL, concise), 0);
}

// Each button answers for the text placed above it. A click stores the preference, tells the
// parent and then removes the offer.
class COffer : public UiCtlInstance {
public:
    FrameId Child (uint32_t code) const {
        return FrameGetChild(m_frameId, code);
    }

    void OnCreate (void *) override {
        const FrameId frame = m_frameId;
        const wchar_t * concise = Example(TEXT_CONCISE_EXAMPLE, true);
        const wchar_t * full = Example(TEXT_FULL_EXAMPLE, false);
        ActCreateButton(frame, BUTTON_STYLES, ACTCONCISE_CHILD_CONCISE, TextFromId(TEXT_CONCISE), nullptr);
        ActCreateButton(frame, BUTTON_STYLES, ACTCONCISE_CHILD_FULL, TextFromId(TEXT_FULL), nullptr);
        const wchar_t * question = TextFromId(TEXT_QUESTION);
        FrameCreate(frame, TEXT_STYLES, CHILD_QUESTION, CtlTextMlProc, &question, nullptr);
        FrameCreate(frame, TEXT_STYLES, CHILD_CONCISE_TEXT, CtlTextMlProc, &concise, nullptr);
        FrameCreate(frame, TEXT_STYLES, CHILD_FULL_TEXT, CtlTextMlProc, &full, nullptr);
    }

    // Only clicks on the two choice buttons count, and everything else leaves the offer open.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        if (notify.childCode != ACTCONCISE_CHILD_CONCISE && notify.childCode != ACTCONCISE_CHILD_FULL)
            return;
        const bool concise = notify.childCode == ACTCONCISE_CHILD_CONCISE;
        // Both preferences are written before the parent is told, so a parent that reads them in
        // its handler finds the new choice.
        PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, concise ? 1 : 0);
        PrefSetFlag(PREF_FLAG_CONCISE_SKILL_OFFER, 0);
        // Copied to a local because the parent's handler can destroy this object. After the
        // notification only the local may be used, not m_frameId.
        const FrameId frame = m_frameId;
        FrameNotifyParent(frame, concise ? ACTCONCISE_NOTIFY_CONCISE : ACTCONCISE_NOTIFY_FULL, 0, 0);
        // The parent may have destroyed the offer while it handled the choice.
        if (FrameIsValid(frame) && !FrameIsDestroying(frame))
            FrameDestroy(frame);
    }

    // A child that does not exist is skipped and the rectangle stays unchanged, so the next one
    // moves up into its place.
    void Place (uint32_t code, uint32_t flags, FrameRectF * rect) {
        if (const FrameId child = Child(code))
            FrameSetMargins(child, flags, rect, nullptr);
    }

    // From the top: the question, the full text with its button, then the concise text with its
    // button. A text and its button are one text height apart, and the groups two. These gaps add
    // up to the 6 text heights that OnMeasure reserves, so a change here needs the same change
    // there.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float t = FrameGetTextHeight(m_frameId);
        FrameRectF rect = { 0, 0, layout.width, layout.height };
        Place(CHILD_QUESTION, MARGINS_FULL_WIDTH, &rect);
        rect.y1 -= 2 * t;
        Place(CHILD_FULL_TEXT, MARGINS_FULL_WIDTH, &rect);
        rect.y1 -= t;
        Place(ACTCONCISE_CHILD_FULL, MARGINS_CENTRED, &rect);
        rect.y1 -= 2 * t;
        Place(CHILD_CONCISE_TEXT, MARGINS_FULL_WIDTH, &rect);
        rect.y1 -= t;
        Place(ACTCONCISE_CHILD_CONCISE, MARGINS_CENTRED, &rect);
    }

    // The buttons are measured first, without a given width. The wider of them, but at least
    // ACTCONCISE_MIN_WRAP, becomes the width at which the three texts wrap, so a text is not
    // wrapped narrower than a button.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const float t = FrameGetTextHeight(m_frameId);
        FrameSizeF sizes[5] = {};
        FrameMeasure(Child(ACTCONCISE_CHILD_CONCISE), &sizes[0], { 0, 0 });
        FrameMeasure(Child(ACTCONCISE_CHILD_FULL), &sizes[1], { 0, 0 });
        float wrap = sizes[0].w > sizes[1].w ? sizes[0].w : sizes[1].w;
        if (wrap < ACTCONCISE_MIN_WRAP)
            wrap = ACTCONCISE_MIN_WRAP;
        FrameMeasure(Child(CHILD_QUESTION), &sizes[2], { wrap, 0 });
        FrameMeasure(Child(CHILD_CONCISE_TEXT), &sizes[3], { wrap, 0 });
        FrameMeasure(Child(CHILD_FULL_TEXT), &sizes[4], { wrap, 0 });
        // Starts with the gaps of OnLayout, 2 + 1 + 2 + 1 text heights. With a text height of 16
        // that is 96, to which the five children's heights are added.
        FrameSizeF answer = { 0, 6 * t };
        for (const FrameSizeF & size : sizes) {
            // The children stand one above the other, so the widths give a maximum and the heights
            // a sum.
            if (size.w > answer.w)
                answer.w = size.w;
            answer.h += size.h;
        }
        *measure.answer = answer;
    }
};

} // namespace

uint32_t ActDlgConciseSkillTextOfferProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            const FrameMsgBaseClass & base = *(const FrameMsgBaseClass *)data;
            // The styles are added to those already there, and only if the message carries a place
            // for them. The message ends here and does not reach the instance.
            if (base.styles)
                *base.styles |= CLASS_STYLES;
            return 0;
        }
        // The dialog class is added once the frame exists. The break lets the same message go on
        // to the instance procedure below.
        case FRAME_MSG_CREATED:
            FrameAddClass(hdr.frameId, UiCtlDlgProc, 0);
            break;
        default:
            break;
    }
    return UiCtlInstanceProc<COffer>(hdr, data, result);
}
