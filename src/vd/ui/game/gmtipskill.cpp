// The skill tooltip (see gmtipskill.h).
#include "vd/ui/game/gmtipskill.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "engine/controls/controls.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/const/constskill.h"
#include "vd/const/constui.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlskstat.h"
#include "vd/ui/game/gmskhelpers.h"

namespace {

// Lays out a skill's name at the top left, its stat badges at the top right and its description
// below them. OnCreate copies the record, creates the children and subscribes to the notices that
// can alter the description. OnMsg filters those notices and calls UpdateText, which replaces the
// description alone; name and badges stay as created. OnMeasure and OnLayout both take the height
// of the top line from the name and StatsHeight, so the two have to agree.
const uint32_t CHILD_STYLES    = FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_INVALIDATE_PARENT;
// Right to left along the top.
const uint32_t s_statOrder[]   = { GM_CTL_SKILL_STAT_RECHARGE, GM_CTL_SKILL_STAT_ACTIVATION,
                                   GM_CTL_SKILL_STAT_ADRENALINE, GM_CTL_SKILL_STAT_ENERGY,
                                   GM_CTL_SKILL_STAT_EXTRA_COST, GM_CTL_SKILL_STAT_SACRIFICE,
                                   GM_CTL_SKILL_STAT_UPKEEP };
const float    STAT_OVERLAP    = 4;     // the badges' own top margin the name line takes
const float    NAME_GAP        = 2;
const float    DESC_GAP        = 5;
const TextId   TEXT_LINE_BREAK = 7;
const TextId   TEXT_HINT_DISABLE_AI = 54515;
const TextId   TEXT_HINT_ENABLE_AI  = 56680;
const uint32_t KEY_HOLD_ACTIONS = 208;
const unsigned TEXT_WORDS      = 512;

// A missing frame measures 0 by 0, so callers need not test for absent children. A maxWidth of 0
// sets no width limit.
FrameSizeF Measure (FrameId frame, float maxWidth = 0) {
    FrameSizeF size = { 0, 0 };
    if (frame)
        FrameMeasure(frame, &size, { maxWidth, 0 });
    return size;
}

class CSkillTip : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    float   StatsHeight () const;
    void    UpdateText ();

    // A copy of the create record, so later rebuilds do not depend on the creator's memory.
    TipSkillMsgCreate m_record = {};
};

void CSkillTip::OnCreate (void * data) {
    const TipSkillMsgCreate * record = data ? *(const TipSkillMsgCreate * const *)data : nullptr;
    ASSERT(record && "msg.createParam");
    m_record = *record;
    // Skill 0 and ids from SKILLS upward are refused, because the constant data is looked up by
    // this id from here on.
    ASSERT(m_record.skill && m_record.skill < SKILLS && "m_skillId");
    ASSERT(!((m_record.tipFlags & TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT)
        && (m_record.tipFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)));
    const ConstSkill & row = ConstSkillGetData(m_record.skill);
    const FrameId name = FrameCreate(m_frameId, CHILD_STYLES, GM_TIP_SKILL_CHILD_NAME, CtlTextMlProc, nullptr,
        nullptr);
    FrameSetMouseFlags(name, 0, FRAME_MOUSE_ALL);
    CtlTextMlSetText(name, TextFromId(row.nameText));
    const FrameId desc = FrameCreate(m_frameId, CHILD_STYLES, GM_TIP_SKILL_CHILD_DESC, CtlTextMlProc, nullptr,
        nullptr);
    FrameSetMouseFlags(desc, 0, FRAME_MOUSE_ALL);
    for (uint32_t stat : s_statOrder) {
        // Only stats the skill has get a badge. The stat's code is also the child's code, which is
        // how the measuring and layout loops find the badges and pass over the absent ones.
        if (!GmCtlSkStatPresent(m_record.skill, stat))
            continue;
        // This record lives for one pass of the loop, so the badge must not hold on to its
        // address.
        const GmCtlSkStatCreate create = { m_record.skill, stat };
        const FrameId badge = FrameCreate(m_frameId, CHILD_STYLES, stat, GmCtlSkStatProc, (void *)&create, nullptr);
        FrameSetMouseFlags(badge, 0, FRAME_MOUSE_ALL);
    }
    UpdateText();
    // Only this power type takes its rank from an agent; the others do not change with attributes
    // or titles. The preference notice below is needed for every type.
    if (m_record.powerType == TIP_SKILL_POWER_AGENT) {
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ATTRIB_CHANGED);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_TITLE);
    }
    FrameSubscribeMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
}

void CSkillTip::UpdateText () {
    TArray<wchar_t> text(TEXT_WORDS);
    GmTipSkillBuildText(m_record, &text);
    if (const FrameId desc = Child(GM_TIP_SKILL_CHILD_DESC))
        CtlTextMlSetText(desc, text.Ptr());
}

float CSkillTip::StatsHeight () const {
    float tallest = 0;
    for (uint32_t stat : s_statOrder)
        if (const FrameId badge = Child(stat))
            tallest = std::max(tallest, Measure(badge).h);
    // Badges 24 high count as 20. With no badges at all the difference would be -4, so it is held
    // at 0.
    return std::max(0.0f, tallest - STAT_OVERLAP);
}

void CSkillTip::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    float nameHeight = 0;
    if (const FrameId name = Child(GM_TIP_SKILL_CHILD_NAME)) {
        const FrameSizeF size = Measure(name);
        nameHeight = size.h;
        // Positions count from the bottom: in a height of 120, a name 18 high sits at 102 and
        // touches the upper edge.
        FrameSetRect(name, { 0, layout.height - size.h }, size);
    }
    // Moves left by each badge's width. In a width of 300, badges of 40 and 36 are placed at 260
    // and 224.
    float right = layout.width;
    for (uint32_t stat : s_statOrder) {
        const FrameId badge = Child(stat);
        if (!badge)
            continue;
        const FrameSizeF size = Measure(badge);
        right -= size.w;
        FrameSetRect(badge, { right, layout.height - size.h }, size);
    }
    // The taller of name and badges sets where the description begins. With 18 and 20 in a height
    // of 120, 20 + 5 is taken off and the description gets the lower 95. The clamp below keeps a
    // tip that is too short from giving a negative height.
    const float top = std::max(nameHeight, StatsHeight()) + DESC_GAP;
    if (const FrameId desc = Child(GM_TIP_SKILL_CHILD_DESC))
        FrameSetRect(desc, { 0, 0 }, { layout.width, std::max(0.0f, layout.height - top) });
}

void CSkillTip::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    const FrameSizeF name = Measure(Child(GM_TIP_SKILL_CHILD_NAME));
    // The top line's width is the name, a gap and the badges, each counted with at least the
    // minimum width even if it is drawn narrower.
    float width = name.w + NAME_GAP;
    for (uint32_t stat : s_statOrder)
        if (const FrameId badge = Child(stat))
            width += std::max(GM_TIP_SKILL_STAT_MIN_WIDTH, Measure(badge).w);
    const FrameId desc = Child(GM_TIP_SKILL_CHILD_DESC);
    // A narrow top line may be widened by the description, up to the minimum description width. A
    // top line of 120 over a description that needs 180 gives 180, if the minimum allows it; a
    // short description adds nothing.
    if (width < GM_TIP_SKILL_DESC_MIN_WIDTH)
        width = std::max(width, Measure(desc, GM_TIP_SKILL_DESC_MIN_WIDTH).w);
    // Measured last, because wrapping, and so the height, depends on the final width.
    const float descHeight = Measure(desc, width).h;
    *measure.answer = { width, std::max(name.h, StatsHeight()) + DESC_GAP + descHeight };
}

uint32_t CSkillTip::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case CHAR_UI_MSG_ATTRIB_CHANGED: {
            const CharCliAttribChanged * changed = (const CharCliAttribChanged *)data;
            // Only the attribute this skill depends on, on the agent being described, can change
            // the text.
            if (changed && changed->agent == m_record.agent && changed->entry
                    && changed->entry->attrib == ConstSkillGetData(m_record.skill).attribute)
                UpdateText();
            break;
        }
        case CHAR_UI_MSG_TITLE:
            // This notice carries the title's id in the pointer value itself, so data must not be
            // dereferenced here.
            if ((uintptr_t)data == ConstSkillGetData(m_record.skill).title)
                UpdateText();
            break;
        case UI_MSG_PREF_FLAG_CHANGED:
            // The first word says which preference flag changed; only the concise text setting
            // affects the description.
            if (data && ((const uint32_t *)data)[0] == PREF_FLAG_CONCISE_SKILL_TEXT)
                UpdateText();
            break;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

void GmTipSkillBuildText (const TipSkillMsgCreate & record, TArray<wchar_t> * text) {
    const CodedString * description = nullptr;
    switch (record.powerType) {
        case TIP_SKILL_POWER_AGENT:
            // The rank is looked up on each call, so a rebuild after a notice picks up the agent's
            // current rank.
            description = GmSkGetDescriptionAtRank(record.skill, GmSkGetAttributeRank(record.skill, record.agent));
            break;
        case TIP_SKILL_POWER_GENERAL:
            description = GmSkGetDescription(record.skill);
            break;
        case TIP_SKILL_POWER_RANK:
            description = GmSkGetDescriptionAtRank(record.skill, record.rank);
            break;
        default:
            ErrAssert("No valid case for switch variable 'm_powerType'", __FILE__, __LINE__);
            return;
    }
    // Emptied only after the power type was accepted; the default case returns without touching
    // the caller's text.
    text->SetCount(0);
    const uint32_t flags = record.tipFlags;
    // Repeats the check from OnCreate because this function can be called without a tip.
    ASSERT(!((flags & TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT)
        && (flags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)));
    if (!(flags & (TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT | TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT))) {
        TextAppendCoded(text, description);
        return;
    }
    TextAppendCoded(text, TextConcatId(description, TEXT_LINE_BREAK));
    const TextId hint = (flags & TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT) ? TEXT_HINT_DISABLE_AI
                                                                               : TEXT_HINT_ENABLE_AI;
    // The key that holds actions back, or the command's own name when no key is bound.
    unsigned cursor = 0;
    uint32_t key = KEY_HOLD_ACTIONS;
    uint32_t osKey;
    // Only the first bound key is asked for, so further bindings are not shown. osKey has no value
    // unless the call succeeds and must not be read otherwise.
    if (FrameKeyEnumOsKeys(KEY_HOLD_ACTIONS, &cursor, &osKey))
        key = osKey;
    TextAppendEncode(text, hint, TEXT_PARAM_CODED_FIRST, ConstKeyGetName(key), 0);
}

uint32_t GmTipSkillProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkillTip, UiCtlBasePre<UiCtlTipProc>>(hdr, data, result);
}
