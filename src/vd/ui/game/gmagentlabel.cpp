// The agent name label (see gmagentlabel.h).
#include "vd/ui/game/gmagentlabel.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/frame/frameservice.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/gadget/gadgetcli.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Blank is written as this text id, not as null: for a reset label, an unknown profession, and a
// character with neither profession nor level to show.
const TextId   TEXT_EMPTY         = 1;
const TextId   TEXT_TWO           = 826;
const TextId   TEXT_ONE           = 825;
const TextId   TEXT_LEVEL         = 705;
const uint32_t PROFESSION_LAST    = 10;
const uint32_t TEXT_STYLES        = 0x2300;
const uintptr_t TEXT_OPTION       = 16;
// Used by both OnLayout and OnMeasure; the two must agree, or the measured width no longer fits
// what is laid out.
const float    GAP                = 6;
// Stops RefreshName and RefreshProfessions. Messages that write a text directly do not look at it.
const uint32_t FLAG_FROZEN        = 0x1;
const uint32_t MARGINS_LEFT_MIDDLE = 0x86;

// Keeps the lookup within 0..10: profession 11 is logged and yields the empty text, so a bad
// number from a server costs an abbreviation and nothing more.
const CodedString * Abbreviation (uint32_t profession) {
    if (profession > PROFESSION_LAST) {
        LogMsg(2, "Name label: profession %u has no abbreviation", profession);
        return TextFromId(TEXT_EMPTY);
    }
    return TextFromId(ConstCharGetProfessionAbbrevText(profession));
}

// Holds whom the label shows and turns that into the two child texts. The set messages go through
// Reset and then Refresh; later broadcasts are matched against m_agent and refresh just the part
// they concern. The texts are found by child code at each use, because the name child may not
// exist.
class CGmAgentLabel : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;

private:
    void     Reset ();
    bool     ProfessionsApply () const;
    void     RefreshName ();
    void     RefreshProfessions ();
    void     Refresh () { RefreshName(); RefreshProfessions(); }
    FrameId  Text (uint32_t child) const { return FrameGetChild(m_frameId, child); }

    // The agent shown and the key for matching broadcasts; 0 when there is none, also for a player
    // without an agent.
    uint32_t m_agent = 0;
    // Nonzero when the label was set by player; the name then comes from the player, even while
    // m_agent is 0.
    uint32_t m_player = 0;
    uint32_t m_flags = 0;
};

// The profession text is created in any case, the name text unless the style forbids it, so users
// of the name child must allow for it being absent. Mouse flags are cleared on the texts and on
// the label itself, which leaves the mouse to other frames.
void CGmAgentLabel::OnCreate (void *) {
    const uint32_t styles = FrameTestStyles(m_frameId, 0xFFFFFFFF);
    for (uint32_t child : { AGENT_LABEL_CHILD_PROFESSION, AGENT_LABEL_CHILD_NAME }) {
        if (child == AGENT_LABEL_CHILD_NAME && (styles & AGENT_LABEL_STYLE_NO_NAME))
            continue;
        const FrameId text = FrameCreate(m_frameId, TEXT_STYLES, child, CtlTextMlProc, nullptr, nullptr);
        FrameSendMsg(text, CTL_TEXTML_MSG_DRAW_FLAGS, (void *)TEXT_OPTION, nullptr);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    }
    if (styles & AGENT_LABEL_STYLE_DIM)
        FrameSetOpacity(m_frameId, 0.5f);
    FrameSubscribeMsg(m_frameId, AV_UI_MSG_VIEW_CREATED);
    FrameSubscribeMsg(m_frameId, AV_UI_MSG_LEVEL);
    FrameSubscribeMsg(m_frameId, AV_UI_MSG_PROFESSIONS);
    if (!(styles & AGENT_LABEL_STYLE_NO_NAME))
        FrameSubscribeMsg(m_frameId, UI_MSG_CHAR_AGENT_NAMED);
    FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
}

// Also lifts a freeze, since m_flags is cleared whole. Setting an agent or player therefore
// refreshes even on a label that was frozen before.
void CGmAgentLabel::Reset () {
    m_agent = 0;
    m_player = 0;
    m_flags = 0;
    for (uint32_t child : { AGENT_LABEL_CHILD_NAME, AGENT_LABEL_CHILD_PROFESSION })
        if (const FrameId text = Text(child))
            CtlTextMlSetText(text, TextFromId(TEXT_EMPTY));
}

// Tells whether the agent is treated as a character. A player or the style is enough by itself,
// without asking the agent view for a type, so this also holds for an agent whose view does not
// exist yet.
bool CGmAgentLabel::ProfessionsApply () const {
    return m_player || FrameTestStyles(m_frameId, AGENT_LABEL_STYLE_ANY_PROFESSIONS)
        || (m_agent && AvGetType(m_agent) == AV_TYPE_CHAR);
}

// Picks the name source, the player first, then the agent by type. A null or empty name leaves the
// present text standing; the view-created or named broadcast brings a later chance.
void CGmAgentLabel::RefreshName () {
    const FrameId text = Text(AGENT_LABEL_CHILD_NAME);
    if ((m_flags & FLAG_FROZEN) || !text)
        return;
    const wchar_t * name = nullptr;
    if (m_player)
        name = CharCliPlayerGetDisplayName(m_player);
    else if (!m_agent)
        return;
    else if (ProfessionsApply())
        name = CharCliAgentGetName(m_agent);
    else if (AvGetType(m_agent) == AV_TYPE_GADGET)
        name = GadgetCliAgentGetName(m_agent);
    else if (AvGetType(m_agent) == AV_TYPE_ITEM)
        name = ItemCliGetName(AvGetItemId(m_agent), 255, 0);
    if (name && *name)
        CtlTextMlSetText(text, name);
}

// Unlike the name, this text is blanked when there is no agent or it is no character, so a gadget
// or item shows its name alone.
void CGmAgentLabel::RefreshProfessions () {
    const FrameId text = Text(AGENT_LABEL_CHILD_PROFESSION);
    if ((m_flags & FLAG_FROZEN) || !text)
        return;
    if (m_agent && ProfessionsApply()) {
        const bool withLevel = !FrameTestStyles(m_frameId, AGENT_LABEL_STYLE_NO_LEVEL);
        CtlTextMlSetText(text, GmAgentLabelGetProfessionText(m_agent, withLevel));
    }
    else
        CtlTextMlSetText(text, TextFromId(TEXT_EMPTY));
}

uint32_t CGmAgentLabel::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const uint32_t value = (uint32_t)(uintptr_t)data;
    switch (hdr.msgId) {
        case AGENT_LABEL_MSG_SET_AGENT:
            Reset();
            if (value) {
                m_agent = value;
                Refresh();
            }
            return 0;
        case AGENT_LABEL_MSG_SET_COLOR:
            for (uint32_t child : { AGENT_LABEL_CHILD_NAME, AGENT_LABEL_CHILD_PROFESSION })
                if (const FrameId text = Text(child))
                    FrameSendMsg(text, CTL_TEXTML_MSG_TEXT_COLOR, data, nullptr);
            return 0;
        // Freezing leaves the texts as they are. Broadcasts that arrive meanwhile are dropped, so
        // the step from frozen to active must refresh once to catch up; activating an active label
        // does nothing.
        case AGENT_LABEL_MSG_SET_ACTIVE: {
            const bool wasFrozen = (m_flags & FLAG_FROZEN) != 0;
            if (value)
                m_flags &= ~FLAG_FROZEN;
            else
                m_flags |= FLAG_FROZEN;
            if (wasFrozen && value)
                Refresh();
            return 0;
        }
        case AGENT_LABEL_MSG_SET_TEXT_FLAGS:
            for (uint32_t child : { AGENT_LABEL_CHILD_NAME, AGENT_LABEL_CHILD_PROFESSION })
                if (const FrameId text = Text(child))
                    FrameSendMsg(text, CTL_TEXTML_MSG_DRAW_FLAGS, data, nullptr);
            return 0;
        // Reset comes first because it clears both ids. If the player has no agent, the name is
        // still shown and the professions stay blank.
        case AGENT_LABEL_MSG_SET_PLAYER:
            Reset();
            if (value) {
                m_agent = CharCliPlayerGetAgent(value);
                m_player = value;
                Refresh();
            }
            return 0;
        // Written even while frozen and not stored: the next RefreshName that finds a name
        // replaces it.
        case AGENT_LABEL_MSG_SET_NAME:
            if (const FrameId text = Text(AGENT_LABEL_CHILD_NAME))
                CtlTextMlSetText(text, (const wchar_t *)data);
            return 0;
        case AGENT_LABEL_MSG_SET_PROFESSIONS: {
            const GmAgentProfessions * professions = (const GmAgentProfessions *)data;
            if (professions)
                CtlTextMlSetText(Text(AGENT_LABEL_CHILD_PROFESSION),
                    GmAgentLabelFormatProfessions(professions->primary, professions->secondary, professions->level));
            return 0;
        }
        // This message carries the agent id as its value, while the level, profession and name
        // broadcasts below carry a pointer whose first word is the id.
        case AV_UI_MSG_VIEW_CREATED:
            if (m_agent && value == m_agent)
                Refresh();
            return 0;
        case AV_UI_MSG_LEVEL:
        case AV_UI_MSG_PROFESSIONS:
            if (data && m_agent && *(const uint32_t *)data == m_agent)
                RefreshProfessions();
            return 0;
        case UI_MSG_CHAR_AGENT_NAMED:
            if (data && m_agent && *(const uint32_t *)data == m_agent)
                RefreshName();
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

// The profession is placed first, then the gap is inset on the left of the same rectangle before
// the name is placed in it. A hidden profession leaves no gap.
void CGmAgentLabel::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    FrameRectF rect = { 0, -1, layout->width, layout->height - 1 };
    const FrameId profession = Text(AGENT_LABEL_CHILD_PROFESSION);
    if (profession && FrameIsShown(profession)) {
        FrameSetMargins(profession, MARGINS_LEFT_MIDDLE, &rect, nullptr);
        FrameMarginsInset(GAP, FRAME_MARGINS_LEFT, &rect);
    }
    const FrameId name = Text(AGENT_LABEL_CHILD_NAME);
    if (name && FrameIsShown(name))
        FrameSetMargins(name, MARGINS_LEFT_MIDDLE, &rect, nullptr);
}

// Measures in layout order, giving the name the width the profession leaves. Offered 200, a
// profession 40 wide makes 46 with the gap and leaves 154; a name 100 wide then gives 146. The
// height is that of the taller text.
void CGmAgentLabel::OnMeasure (void * data) {
    const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
    float width = 0, height = 0, left = measure->width;
    for (uint32_t child : { AGENT_LABEL_CHILD_PROFESSION, AGENT_LABEL_CHILD_NAME }) {
        const FrameId text = Text(child);
        if (!text || !FrameIsShown(text))
            continue;
        FrameSizeF size = {};
        FrameMeasure(text, &size, { left > 0 ? left : 0, measure->height });
        width += size.w;
        if (child == AGENT_LABEL_CHILD_PROFESSION)
            width += GAP;
        if (left > 0)
            left = std::max(measure->width - width, 0.0f);
        height = std::max(height, size.h);
    }
    *measure->answer = { width, height };
}

} // namespace

// A negative level leaves the number out; level 0 is still printed. The parameter lists end with
// 0. Professions 1 and 2 at level 20 use TEXT_TWO with both abbreviations and 20, profession 1
// alone uses TEXT_ONE, and neither gives TEXT_LEVEL with 20.
const CodedString * GmAgentLabelFormatProfessions (uint32_t primary, uint32_t secondary, int32_t level) {
    const unsigned NUM = TEXT_PARAM_NUM_FIRST, FIRST = TEXT_PARAM_CODED_FIRST, SECOND = TEXT_PARAM_CODED_FIRST + 1;
    if (secondary) {
        // Both abbreviations are fetched before either is encoded: each is a buffer of its own.
        const CodedString * a = Abbreviation(primary);
        const CodedString * b = Abbreviation(secondary);
        return level < 0 ? TextEncode(TEXT_TWO, FIRST, a, SECOND, b, 0)
                         : TextEncode(TEXT_TWO, FIRST, a, SECOND, b, NUM, (unsigned)level, 0);
    }
    // Reached without a secondary profession. With no primary either, just the level remains, or
    // the empty text at -1.
    if (!primary)
        return level < 0 ? TextFromId(TEXT_EMPTY) : TextEncode(TEXT_LEVEL, NUM, (unsigned)level, 0);
    const CodedString * a = Abbreviation(primary);
    return level < 0 ? TextEncode(TEXT_ONE, FIRST, a, 0) : TextEncode(TEXT_ONE, FIRST, a, NUM, (unsigned)level, 0);
}

// Both professions start at 0, which the formatter reads as none.
const CodedString * GmAgentLabelGetProfessionText (uint32_t agent, bool withLevel) {
    uint32_t primary = 0, secondary = 0;
    AvGetCharProfessions(agent, &primary, &secondary);
    return GmAgentLabelFormatProfessions(primary, secondary, withLevel ? (int32_t)AvGetCharLevel(agent) : -1);
}

uint32_t GmAgentLabelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGmAgentLabel>(hdr, data, result);
}
