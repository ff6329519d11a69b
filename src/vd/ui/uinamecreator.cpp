// The name entry control and its rule lines (see uinamecreator.h).
#include "vd/ui/uinamecreator.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "net/gamelib/gamelib.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uiart.h"

namespace {

// The 33 leave room for 32 characters and the terminator. Validate reads that much of the edit
// text and marks any character beyond it as failed.
const unsigned NAME_CHARS        = 33;      // what is validated, terminator included
// One past the last mode, so it must never index a table with NAME_MODES columns. UpdateText
// returns before its lookup for this reason.
const uint32_t NAME_MODE_NONE    = NAME_MODES;
const uint32_t STYLE_CHILD       = 0x300;
const uint32_t STYLE_EDIT        = 0x92E300;
const uint32_t STYLE_EDIT_TAG    = 0x922300;
const uint32_t STYLE_RULE_TEXT   = 0x20300;
const uint32_t PLACE_FLAGS       = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;  // 0x114
const uint32_t RULE_PLACE_FLAGS  = 0x86;
const float    EDIT_MAX_WIDTH    = 250.0f;
// Each bit set here needs a row in s_ruleRows, or ForEachRuleRow asserts.
const uint32_t TAG_RULE_FLAGS    = 115;

const TextId   TEXT_MODES_LABEL  = 1165;
// The mode number is added to this id: mode 0 gives 1166 and mode 4 gives 1170, right below
// TEXT_VACANT. A further mode would need its name elsewhere.
const TextId   TEXT_MODE_FIRST   = 1166;    // names of the modes 0..4
const TextId   TEXT_NO_MODE      = 3;
const TextId   TEXT_VACANT       = 1171;
const TextId   TEXT_NO_VACANT    = 1172;
const TextId   TEXT_TOO_LONG     = 1173;

// The marks' art: four 32 x 32 images, passed and failed among them.
const UiArtImages RULE_MARKS     = { 134701, GR_FORMAT_DXT3, 7, 0, { 32, 32 }, { 64, 64 }, 4 };

// A mode's rule flags become rule lines row by row, each row taking its flags at once.
const struct RuleRow {
    // The bits this row takes together. The row counts as failed if any one of them failed.
    uint32_t flags;
    // Index into s_ruleTexts and offset of the line's child code. It is separate from the row's
    // position: the last row has check 2.
    uint32_t rulesCheck;
} s_ruleRows[] = {
    { NAME_RULE_FLAG_MAXIMUM_CHARS, 0 },
    { NAME_RULE_FLAG_MINIMUM_CHARS, 1 },
    { NAME_RULE_FLAG_NATIVE_CHARS, 3 },
    { NAME_RULE_FLAG_TWO_WORDS, 4 },
    { NAME_RULE_FLAG_NO_SPACES, 5 },
    { NAME_RULE_FLAG_NO_FOREIGN_CHARS | NAME_RULE_FLAG_NO_DIGITS, 2 },
};

// Failed and passed texts (passed = failed + 1) by rule check and mode; 0 where the
// pair has none.
const TextId s_ruleTexts[RULE_CHECKS][NAME_MODES] = {
    { 1179, 1179, 1179, 1179, 1179 },      // 0: at most the maximum length
    { 1181, 1181, 1181, 1181, 1181 },      // 1: at least the minimum length
    { 1193, 1195, 1197, 1199, 1201 },      // 2: allowed characters (mode 4: tags 1203)
    { 18430, 1185, 0, 1187, 1189 },        // 3: the mode's script
    { 1191, 1191, 1191, 1191, 1191 },      // 4: two words
    { 1205, 1205, 1205, 1205, 1205 },      // 5: no spaces
};
// Replaces the 1201 of check 2 when the creator is for tags. The passed text is again one higher,
// 1204.
const TextId TEXT_TAG_CHARS_MODE_4 = 1203;

// The rules, lengths and modes of a creator type.
uint32_t RuleFlags (uint32_t creatorType, uint32_t nameMode) {
    // Tags have one fixed rule set whatever the mode; character and guild names take the rules of
    // their mode.
    return creatorType == UI_NAME_CREATOR_TAG ? TAG_RULE_FLAGS : GameNameGetRules(nameMode);
}

void Lengths (uint32_t creatorType, uint32_t nameMode, unsigned * cchMin, unsigned * cchMax) {
    switch (creatorType) {
        case UI_NAME_CREATOR_CHARACTER: GameNameGetCharacterLimits(nameMode, cchMin, cchMax); break;
        case UI_NAME_CREATOR_GUILD:     GameNameGetGuildLimits(nameMode, cchMin, cchMax); break;
        case UI_NAME_CREATOR_TAG:       GameNameGetTagLimits(nameMode, cchMin, cchMax); break;
        default: ASSERT_SWITCH(creatorType);
    }
}

// Each rule row that the flags take, in row order; ends when none are left.
template <class Visit>
void ForEachRuleRow (uint32_t ruleFlags, Visit visit) {
    // Every turn clears at least one bit, so the loop ends, and a row whose bits are cleared
    // cannot match again. With the minimum length and no-digits flags set, the first turn visits
    // check 1, the second check 2, and then nothing is left.
    while (ruleFlags) {
        const RuleRow * row = nullptr;
        // The search restarts at the top each time, and the first row sharing a bit wins. This
        // makes the table order the order of the visits.
        for (const RuleRow & candidate : s_ruleRows)
            if (candidate.flags & ruleFlags) {
                row = &candidate;
                break;
            }
        // An unmatched flag would leave row null and could never be cleared, so this is tested
        // before row is read.
        ASSERT(row && "consumedNameRuleFlags");  // a flag that no row takes
        ASSERT(row->rulesCheck < RULE_CHECKS);
        // Clears all the row's bits, even when only one was set. Foreign characters and digits
        // therefore share one line instead of showing it twice.
        ruleFlags &= ~row->flags;
        visit(*row);
    }
}

//===========================================================================
// Rule line
//===========================================================================
UiArtClassImageList sm_imageList(RULE_MARKS);

// One rule line, driven by its parent: it is told the mode and then whether the rule passed, and
// rebuilds its text from these and the two values fixed at creation. It does no checking of names
// itself.
class CNameRule final : public UiCtlInstance {
public:
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result);

private:
    void UpdateText ();
    void Place (float width, float height, FrameSizeF * measured);

    // This and m_rulesCheck start out of range and are valid only once OnCreate has copied them
    // from the create param.
    uint32_t m_creatorType = NAME_CREATOR_TYPES;
    uint32_t m_rulesCheck = RULE_CHECKS;
    bool     m_passed = false;
    // Stays at none until the parent sends UI_NAME_RULE_MSG_SET_MODE; until then the line shows
    // TEXT_NO_MODE.
    uint32_t m_nameMode = NAME_MODE_NONE;
};

// The data is the address of the param pointer, hence the double indirection. The fields are
// copied because UpdateRules passes a param that lives on its stack.
void CNameRule::OnCreate (void * data) {
    const UiNameRuleCreateParam * msg = data ? *(const UiNameRuleCreateParam * const *)data : nullptr;
    ASSERT(msg && "msg.createParam");
    m_creatorType = msg->creatorType;
    m_rulesCheck = msg->rulesCheck;
    ASSERT(m_creatorType < NAME_CREATOR_TYPES);
    ASSERT(m_rulesCheck < RULE_CHECKS);
    // The failed image agrees with the initial m_passed of false. A first message saying "failed"
    // changes nothing and the mark is still right.
    const CtlImageListImage image = { sm_imageList, UI_NAME_RULE_IMAGE_FAILED };
    const CtlImageListCreateParam mark = { sm_imageList ? &image : nullptr };
    FrameCreate(m_frameId, STYLE_CHILD, UI_NAME_RULE_CHILD_MARK, CtlImageListProc, (void *)&mark, nullptr);
    const CtlTextCreateParam text = { nullptr };
    FrameCreate(m_frameId, STYLE_RULE_TEXT, UI_NAME_RULE_CHILD_TEXT, CtlTextProc, (void *)&text, nullptr);
    // Must follow the creation of the text child, which UpdateText looks up by its code.
    UpdateText();
}

// Picks the failed text from s_ruleTexts by check and mode, then steps to the passed text if
// needed. It has to run after every change of m_nameMode or m_passed, since both decide the id.
void CNameRule::UpdateText () {
    const FrameId text = FrameGetChild(m_frameId, UI_NAME_RULE_CHILD_TEXT);
    if (m_nameMode == NAME_MODE_NONE) {
        CtlTextSetCodedText(text, TextFromId(TEXT_NO_MODE));
        return;
    }
    TextId id = 0;
    // Only the two length checks replace this value; for the other checks it goes to TextEncode as
    // it stands.
    unsigned number = 4294967295u;
    switch (m_rulesCheck) {
        case 0:
        case 1: {
            unsigned cchMin = 0, cchMax = 0;
            Lengths(m_creatorType, m_nameMode, &cchMin, &cchMax);
            // Check 0 states the upper limit and check 1 the lower one, so only one of the two
            // lengths reaches the text.
            number = m_rulesCheck == 0 ? cchMax : cchMin;
            id = s_ruleTexts[m_rulesCheck][m_nameMode];
            break;
        }
        case 2:
        case 3:
            id = m_rulesCheck == 2 && m_nameMode == NAME_MODE_KOREAN && m_creatorType == UI_NAME_CREATOR_TAG
                ? TEXT_TAG_CHARS_MODE_4 : s_ruleTexts[m_rulesCheck][m_nameMode];
            // A zero in s_ruleTexts means the rule has no text in this mode, as for check 3 in the
            // third column. Such a pair should not be asked for.
            if (!id)
                ASSERT_SWITCH(m_nameMode);
            break;
        case 4:
        case 5:
            id = s_ruleTexts[m_rulesCheck][m_nameMode];
            break;
        default:
            ASSERT_SWITCH(m_rulesCheck);
    }
    // Texts come in pairs, failed first: for check 4, 1191 is shown while the rule fails and 1192
    // once it passes.
    CtlTextSetCodedText(text, TextEncode(id + (m_passed ? 1 : 0), TEXT_PARAM_NUM_FIRST, number, 0));
}

// Serves both layout and measuring, so that the size reported and the placement follow from the
// same flags and rectangle.
void CNameRule::Place (float width, float height, FrameSizeF * measured) {
    for (uint32_t code : { UI_NAME_RULE_CHILD_MARK, UI_NAME_RULE_CHILD_TEXT }) {
        const FrameId child = FrameGetChild(m_frameId, code);
        if (!child)
            continue;
        // Made anew for each child, so nothing done to the rectangle for the mark carries over to
        // the text.
        FrameRectF rect = { 0, 0, width, height };
        if (measured)
            FrameMarginsMeasure(child, RULE_PLACE_FLAGS, &rect, measured, nullptr);
        else
            FrameSetMargins(child, RULE_PLACE_FLAGS, &rect, nullptr);
    }
}

uint32_t CNameRule::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_NAME_RULE_MSG_SET_MODE: {
            // The mode travels in the pointer value itself, not behind it. NAME_MODES is accepted
            // too and means no mode.
            const uint32_t nameMode = (uint32_t)(uintptr_t)data;
            ASSERT(nameMode <= NAME_MODES);
            if (nameMode != m_nameMode) {
                m_nameMode = nameMode;
                UpdateText();
            }
            return 0;
        }
        case UI_NAME_RULE_MSG_SET_PASSED: {
            // Any non-null value means passed.
            const bool passed = data != nullptr;
            // The parent sends this after every edit, so an unchanged result skips the new image
            // and text.
            if (passed != m_passed) {
                m_passed = passed;
                CtlImageListSetImage(FrameGetChild(m_frameId, UI_NAME_RULE_CHILD_MARK), sm_imageList,
                    passed ? UI_NAME_RULE_IMAGE_PASSED : UI_NAME_RULE_IMAGE_FAILED);
                UpdateText();
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            Place(layout.width, layout.height, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            Place(measure.width, measure.height, measure.answer);
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

// Handles messages for the class as a whole. The marks' image list is shared by all rule lines, so
// it follows the class's registration and shutdown rather than any single line.
uint32_t CNameRule::OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            sm_imageList.OnClassMsg(hdr);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The control
//===========================================================================
class CNameCreator final : public UiCtlInstance {
public:
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Gives the mode number stored with the selected item, not the item's position in the list.
    uint32_t SelectedMode () const;
    void     UpdateRules ();
    void     UpdateModeHint ();
    bool     Validate ();
    // Places the children top down in {0, 0, width, height}; with measured, measures
    // them instead and grows measured by what they occupy.
    void     Layout (float width, float height, FrameSizeF * measured);

    uint32_t m_creatorType = NAME_CREATOR_TYPES;
    // Result of the last Validate, kept so that UI_NAME_CREATOR_MSG_IS_VALID can answer without
    // another check.
    bool     m_nameValid = false;
};

void CNameCreator::OnCreate (void * data) {
    // Here the data points at the type value itself, unlike in CNameRule::OnCreate. Without data
    // the control is for character names.
    m_creatorType = data ? (uint32_t)*(const uintptr_t *)data : UI_NAME_CREATOR_CHARACTER;
    ASSERT(m_creatorType < NAME_CREATOR_TYPES);
    const bool tag = m_creatorType == UI_NAME_CREATOR_TAG;

    FrameCreate(m_frameId, STYLE_CHILD, UI_NAME_CREATOR_CHILD_MODES, UiCtlDropListProc, nullptr, nullptr);
    FrameCreate(m_frameId, tag ? STYLE_EDIT_TAG : STYLE_EDIT, UI_NAME_CREATOR_CHILD_EDIT, UiCtlEditBoxProc, nullptr,
        nullptr);
    const CtlTextCreateParam none = { nullptr };
    FrameCreate(m_frameId, STYLE_CHILD, UI_NAME_CREATOR_CHILD_HINT, CtlTextProc, (void *)&none, nullptr);
    const CtlTextCreateParam label = { TextFromId(TEXT_MODES_LABEL) };
    FrameCreate(m_frameId, STYLE_CHILD, UI_NAME_CREATOR_CHILD_LABEL, CtlTextProc, (void *)&label, nullptr);
    FrameCreate(m_frameId, STYLE_CHILD, UI_NAME_CREATOR_CHILD_SUMMARY, CtlTextMlProc, nullptr, nullptr);

    unsigned nameModeCount = 0;
    const int territory = (int)NetCliGetAccountTerritory();
    const unsigned * nameModes = tag ? GameNameGetTagModes(territory, &nameModeCount)
                                     : GameNameGetModes(territory, &nameModeCount);
    ASSERT(nameModes);
    ASSERT(nameModeCount);
    const FrameId modes = Child(UI_NAME_CREATOR_CHILD_MODES);
    // The item's value is the mode, since a territory may offer only some modes: if its second
    // entry is mode 4, position 1 yields 4 in SelectedMode.
    for (unsigned i = 0; i < nameModeCount; ++i) {
        TextId id = TEXT_ID_NONE;
        if (nameModes[i] < NAME_MODES)
            id = TEXT_MODE_FIRST + nameModes[i];
        else
            ErrAssert("TEXTSTRS != nameModeTextStr", __FILE__, __LINE__);
        CtlDropListAddItem(modes, TextFromId(id), nameModes[i]);
    }
    // SelectedMode reads the selection, so one must exist before the three updates at the end of
    // OnCreate.
    CtlDropListSelect(modes, 0);
    // With a single mode there is nothing to choose. The hidden list still holds its selection,
    // from which SelectedMode keeps reading the mode.
    if (nameModeCount == 1) {
        FrameShow(modes, false);
        FrameShow(Child(UI_NAME_CREATOR_CHILD_LABEL), false);
    }

    // UpdateRules comes before Validate because Validate expects a line for every rule row of the
    // current mode.
    UpdateRules();
    UpdateModeHint();
    Validate();
}

uint32_t CNameCreator::SelectedMode () const {
    const FrameId modes = Child(UI_NAME_CREATOR_CHILD_MODES);
    const uint32_t mode = CtlDropListGetValue(modes, CtlDropListGetSelection(modes));
    ASSERT(mode < NAME_MODES);
    return mode;
}

void CNameCreator::UpdateRules () {
    // Hides every line made so far, codes 5 to 10; the walk below shows again those the new mode
    // uses.
    for (uint32_t code = UI_NAME_CREATOR_CHILD_RULES; code < CHILD_RULES_CHECK_TERM; ++code)
        if (const FrameId line = Child(code))
            FrameShow(line, false);
    const uint32_t nameMode = SelectedMode();
    ForEachRuleRow(RuleFlags(m_creatorType, nameMode), [&] (const RuleRow & row) {
        // The check fixes the code, so a line is found again after mode changes: check 2 is child
        // 7 in every mode.
        const uint32_t childCode = UI_NAME_CREATOR_CHILD_RULES + row.rulesCheck;
        ASSERT(childCode < CHILD_RULES_CHECK_TERM);
        FrameId line = Child(childCode);
        if (line) {
            FrameShow(line, true);
            // Layout walks the siblings, so a reused line has to be reordered along with the walk.
            // Left alone, it would keep its place from an earlier mode.
            FrameSetSiblingOrder(line, FRAME_ORDER_BEFORE, 0);
        }
        else {
            UiNameRuleCreateParam param = { row.rulesCheck, m_creatorType };
            line = FrameCreate(m_frameId, STYLE_CHILD, childCode, UiNameRuleProc, &param, nullptr);
        }
        // Sent to new and reused lines alike: a new one has no mode yet, and a reused one may
        // still show the text of the previous mode.
        FrameSendMsg(line, UI_NAME_RULE_MSG_SET_MODE, (void *)(uintptr_t)nameMode, nullptr);
    });
    FrameInvalidateLayout(m_frameId);
}

// Shows the selected mode's hint or hides it. Tags never have one, and neither does the simplified
// Chinese mode.
void CNameCreator::UpdateModeHint () {
    const FrameId hint = Child(UI_NAME_CREATOR_CHILD_HINT);
    const bool wasShown = FrameIsShown(hint);
    bool show = false;
    if (m_creatorType != UI_NAME_CREATOR_TAG) {
        static const TextId s_hints[NAME_MODES] = { 0, 1175, 1176, 1177, 1178 };
        const uint32_t nameMode = SelectedMode();
        switch (nameMode) {
            case NAME_MODE_CHINESE_SIMPLIFIED:
                break;
            case NAME_MODE_CHINESE_TRADITIONAL:
            case NAME_MODE_ENGLISH:
            case NAME_MODE_JAPANESE:
            case NAME_MODE_KOREAN:
                CtlTextSetCodedText(hint, TextFromId(s_hints[nameMode]));
                show = true;
                break;
            default:
                ASSERT_SWITCH(nameMode);
        }
    }
    FrameShow(hint, show);
    // A layout is requested only when the hint appears or goes, because Layout leaves out a hidden
    // hint and its gap.
    if (show != wasShown)
        FrameInvalidateLayout(m_frameId);
}

// Runs the game library's check for the creator type and spreads its answer over the edit box
// marks, the summary and the rule lines. Call it after UpdateRules whenever the mode has changed,
// since it looks up the lines that UpdateRules made.
bool CNameCreator::Validate () {
    const FrameId edit = Child(UI_NAME_CREATOR_CHILD_EDIT);
    wchar_t name[NAME_CHARS];
    CtlEditGetText(edit, NAME_CHARS, name);
    const uint32_t nameMode = SelectedMode();
    wchar_t checked[NAME_CHARS];
    unsigned failedRuleFlags = 0, vacantEnglishCount = 0;
    switch (m_creatorType) {
        case UI_NAME_CREATOR_CHARACTER:
            GameNameCheckCharacter(checked, name, NAME_CHARS, nameMode, &failedRuleFlags, &vacantEnglishCount);
            break;
        case UI_NAME_CREATOR_GUILD:
            GameNameCheckGuild(checked, name, NAME_CHARS, nameMode, &failedRuleFlags, &vacantEnglishCount);
            break;
        case UI_NAME_CREATOR_TAG:
            GameNameCheckTag(checked, name, NAME_CHARS, nameMode, &failedRuleFlags, &vacantEnglishCount);
            break;
        default:
            ASSERT_SWITCH(m_creatorType);
    }

    // One mark per character of the edit text: what the check replaced by '#', and
    // everything past the checked copy's end (all of it when the copy is empty).
    uint32_t length = 0;
    // The length of the whole edit text, which can exceed the checked copy; marks has one entry
    // for each of these characters.
    FrameSendMsg(edit, CTL_EDIT_MSG_GET_LENGTH, nullptr, &length);
    TArray<uint32_t> marks;
    marks.SetCount(length);
    bool inside = checked[0] != 0;
    for (uint32_t i = 0; i < length; ++i) {
        // Once false, inside stays false, so nothing after the terminator is read. The bound is
        // tested before checked[i] for texts longer than the buffer.
        inside = inside && i < NAME_CHARS && checked[i] != 0;
        // With five characters typed and a checked copy of "Ab#", the marks are 0, 0, 1, 1, 1: the
        // third for the '#', the last two for lying past the copy's end.
        marks[i] = !inside || checked[i] == L'#' ? 1 : 0;
    }
    const CtlEditAttributes attributes = { length, marks.Ptr() };
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_ATTRIBUTES, (void *)&attributes, nullptr);

    const FrameId summary = Child(UI_NAME_CREATOR_CHILD_SUMMARY);
    // The summary has room for one statement: too long comes first, then the vacant count, and the
    // "no vacant" text is left for a count of zero.
    if (failedRuleFlags & NAME_RULE_FLAG_MAXIMUM_CHARS)
        CtlTextMlSetText(summary, TextFromId(TEXT_TOO_LONG));
    else if (vacantEnglishCount)
        CtlTextMlSetText(summary, TextEncode(TEXT_VACANT, TEXT_PARAM_NUM_FIRST, vacantEnglishCount, 0));
    else
        CtlTextMlSetText(summary, TextFromId(TEXT_NO_VACANT));

    // Walks the same flags as UpdateRules did for this mode, so each row visited has its line.
    ForEachRuleRow(RuleFlags(m_creatorType, nameMode), [&] (const RuleRow & row) {
        const FrameId line = Child(UI_NAME_CREATOR_CHILD_RULES + row.rulesCheck);
        ASSERT(line && "childFrameId");
        // A row passes only if none of its flags failed; a digit alone fails the line that covers
        // both foreign characters and digits.
        FrameSendMsg(line, UI_NAME_RULE_MSG_SET_PASSED, (void *)(uintptr_t)!(failedRuleFlags & row.flags), nullptr);
    });

    // Takes every failed flag into account, not just those with a row on display.
    m_nameValid = failedRuleFlags == 0;
    return m_nameValid;
}

// Works downwards from the top of the rectangle, and the order of the calls is the order on
// screen. Measuring takes the same path, so a change to a gap or child here affects both.
void CNameCreator::Layout (float width, float height, FrameSizeF * measured) {
    FrameRectF rect = { 0, 0, width, height };
    // Gaps are fractions of the text height and so grow with the font: at a height of 20 they are
    // 5 below the modes, 10 before the summary, 20 before the hint and 10 before each rule line.
    const float h = FrameGetTextHeight(m_frameId);
    auto gap = [&] (float size) {
        if (measured)
            FrameMarginsAdjust(size, FRAME_MARGINS_TOP, &rect, measured);
        else
            FrameMarginsInset(size, FRAME_MARGINS_TOP, &rect);
    };
    auto place = [&] (FrameId child, FrameMarginsParams * params) {
        if (measured)
            FrameMarginsMeasure(child, PLACE_FLAGS, &rect, measured, params);
        else
            FrameSetMargins(child, PLACE_FLAGS, &rect, params);
    };

    const FrameId label = Child(UI_NAME_CREATOR_CHILD_LABEL);
    // The label stands for the mode list as well, as OnCreate hides the two together. Both and
    // their gap are skipped when there is one mode.
    if (FrameIsShown(label)) {
        place(label, nullptr);
        place(Child(UI_NAME_CREATOR_CHILD_MODES), nullptr);
        gap(0.25f * h);
    }
    FrameMarginsParams editParams = {};
    // The width is given as a maximum, not a fixed size.
    editParams.inputMask = FrameMarginsParams::INPUT_WIDTH_MAX;
    editParams.width = EDIT_MAX_WIDTH;
    place(Child(UI_NAME_CREATOR_CHILD_EDIT), &editParams);
    gap(0.5f * h);
    place(Child(UI_NAME_CREATOR_CHILD_SUMMARY), nullptr);
    const FrameId hint = Child(UI_NAME_CREATOR_CHILD_HINT);
    if (FrameIsShown(hint)) {
        gap(h);
        place(hint, nullptr);
    }
    // The rule lines in sibling order, which UpdateRules keeps as the rows run.
    for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
        const uint32_t code = FrameGetChildCode(child);
        // Codes 0 to 4 were placed above and would otherwise be placed twice. Hidden rule lines
        // are passed over so that they leave no gap.
        if (code < UI_NAME_CREATOR_CHILD_RULES || code >= CHILD_RULES_CHECK_TERM || !FrameIsShown(child))
            continue;
        gap(0.5f * h);
        place(child, nullptr);
    }
}

uint32_t CNameCreator::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_ENABLED:
            // Enabling reaches every child, hidden rule lines included, so a line shown later
            // matches the control's state.
            for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
                 child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child))
                FrameEnable(child, data != nullptr);
            return 0;
        case FRAME_MSG_FOCUS:
            // The focus comes back here when the edit box goes first in a teardown.
            if (data)
                if (const FrameId edit = Child(UI_NAME_CREATOR_CHILD_EDIT))
                    FrameSetFocus(edit);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // Leaving the switch hands other notifications, and those of other children, to the
            // base class.
            if (notify.notifyId != FRAME_NOTIFY_EX)
                break;
            if (notify.childCode == UI_NAME_CREATOR_CHILD_MODES) {
                // The lines must fit the new mode before Validate sends them their results.
                UpdateRules();
                UpdateModeHint();
                Validate();
            }
            else if (notify.childCode == UI_NAME_CREATOR_CHILD_EDIT) {
                // An edit box that loses the focus in its own teardown has no text to check.
                if (!Child(UI_NAME_CREATOR_CHILD_EDIT) || FrameIsDestroying(notify.childId))
                    return 0;
                Validate();
            }
            else {
                break;
            }
            // Sent last, so a parent that asks for validity while handling it gets the result for
            // the new text or mode.
            FrameNotifyParent(m_frameId, UI_NAME_CREATOR_NOTIFY_CHANGED, 0, 0);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            Layout(layout.width, layout.height, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            Layout(measure.width, measure.height, measure.answer);
            return 0;
        }
        case UI_NAME_CREATOR_MSG_GET_NAME:
            ASSERT(result && "dest");
            // The data is the capacity of the result buffer in characters, terminator included, so
            // the sender must supply at least that much room.
            CtlEditGetText(Child(UI_NAME_CREATOR_CHILD_EDIT), (unsigned)(uintptr_t)data, (wchar_t *)result);
            return 0;
        case UI_NAME_CREATOR_MSG_GET_LENGTH:
            ASSERT(result && "textLen");
            // The result pointer is passed straight on, and the edit box writes the length into
            // it.
            FrameSendMsg(Child(UI_NAME_CREATOR_CHILD_EDIT), CTL_EDIT_MSG_GET_LENGTH, nullptr, result);
            return 0;
        case UI_NAME_CREATOR_MSG_IS_VALID:
            ASSERT(result && "nameIsValid");
            *(uint32_t *)result = m_nameValid ? 1 : 0;
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

uint32_t UiNameCreatorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CNameCreator>(hdr, data, result);
}

uint32_t UiNameRuleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The extra argument names CNameRule for class messages, which its OnClassMsg needs for the
    // shared marks. CNameCreator has no such handler and goes without.
    return UiCtlInstanceProc<CNameRule, UiCtlClassMsgPre<CNameRule>>(hdr, data, result);
}
