// The attribute tooltip (see gmtipcharattrib.h).
#include "vd/ui/game/gmtipcharattrib.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "engine/controls/controls.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Shows one multi-line text child whose content depends on the tip's style bits and the agent's
// attribute entry. Create stores the agent and attribute, makes the child, fills it and then
// subscribes to the two attribute notices. A matching notice runs Build again, which has
// GmTipCharAttribBuildText compose the whole text afresh. The entry itself is never kept between
// builds, so each build reads the character client's current numbers.
const uint32_t TEXT_STYLES    = 0x280;
const unsigned BUFFER_WORDS   = 256;
const TextId   TEXT_LINE      = 2;
const TextId   TEXT_RANK      = 707;
const TextId   TEXT_RANK_MODIFIED = 708;
const TextId   TEXT_LOWER     = 709;
const TextId   TEXT_LOWER_BARRED = 710;
const TextId   TEXT_RAISE     = 711;
const TextId   TEXT_RAISE_SHORT = 712;

// Two line breaks between sections.
void Separate (TArray<wchar_t> * text) {
    // An empty text gets no breaks, so whichever section comes first starts at the top of the tip.
    if (text->Count()) {
        TextAppendId(text, TEXT_LINE);
        TextAppendId(text, TEXT_LINE);
    }
}

class CAttribTip : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                Create(hdr.styles, data);
                break;
            case FRAME_MSG_MEASURE: {
                const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
                if (const FrameId text = FrameGetChild(m_frameId, GM_TIP_CHAR_ATTRIB_CHILD_TEXT)) {
                    // An offered width of 250 is used as it is, 600 is cut to 400, and 0 or less
                    // means no limit was offered and also gives 400.
                    const float width = measure.width > 0 ? std::min(measure.width, GM_TIP_CHAR_ATTRIB_WIDTH)
                        : GM_TIP_CHAR_ATTRIB_WIDTH;
                    FrameMeasure(text, measure.answer, { width, measure.height });
                }
                break;
            }
            case CHAR_UI_MSG_ATTRIB_POINTS: {
                const uint32_t * notice = (const uint32_t *)data;
                // The notice's first word is the agent; points of other agents do not touch this
                // tip.
                if (notice && notice[0] == m_agent)
                    Build(hdr.styles);
                return 0;
            }
            case CHAR_UI_MSG_ATTRIB_CHANGED: {
                const CharCliAttribChanged * changed = (const CharCliAttribChanged *)data;
                // Both agent and attribute must match, and a notice without an entry is ignored.
                if (changed && changed->agent == m_agent && changed->entry && changed->entry->attrib == m_attrib)
                    Build(hdr.styles);
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    void Create (uint32_t styles, void * data) {
        // The create message's data points to a pointer to the record, hence the double
        // dereference; null data ends in the assert below.
        const GmTipCharAttribParam * param = data ? *(const GmTipCharAttribParam * const *)data : nullptr;
        ASSERT(param && "data.createParam");
        m_agent = param->agent;
        m_attrib = param->attrib;
        ASSERT(m_attrib < (unsigned)CHAR_ATTRIBS && "m_attrib < (unsigned)CHAR_ATTRIBS");
        const FrameId text = FrameCreate(m_frameId, TEXT_STYLES, GM_TIP_CHAR_ATTRIB_CHILD_TEXT, CtlTextMlProc,
            nullptr, nullptr);
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        // Build finds the text child by its code, so it has to run after the child is created.
        Build(styles);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ATTRIB_POINTS);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ATTRIB_CHANGED);
    }

    // Styles are not stored: callers pass those of the message being handled, and they select the
    // sections for this build.
    void Build (uint32_t styles) {
        TArray<wchar_t> text(BUFFER_WORDS);
        GmTipCharAttribBuildText(m_agent, m_attrib, styles, &text);
        if (const FrameId child = FrameGetChild(m_frameId, GM_TIP_CHAR_ATTRIB_CHILD_TEXT))
            CtlTextMlSetText(child, text.Ptr());
    }

    uint32_t m_agent = 0;
    // One past the last valid attribute until Create sets it.
    uint32_t m_attrib = CHAR_ATTRIBS;
};

} // namespace

void GmTipCharAttribBuildText (uint32_t agent, uint32_t attrib, uint32_t styles, TArray<wchar_t> * text) {
    const CharCliAttribEntry * found = CharCliAttribGet(agent, attrib);
    // An agent without an entry for this attribute gets rank 0 here, so the requested sections are
    // still written.
    const CharCliAttribEntry entry = found ? *found : CharCliAttribEntry{ attrib, 0, 0, 0, CHAR_ATTRIB_NO_RAISE };
    const CodedString * name = TextFromId(ConstAttribGetNameText(attrib));
    const uint32_t rank = entry.baseValue;
    // The value is read as signed: an effective rank of -2 is shown as 0, not as a huge unsigned
    // number.
    const uint32_t modified = (int32_t)entry.value < 0 ? 0 : entry.value;
    text->SetCount(0);
    if (styles & GM_TIP_CHAR_ATTRIB_STYLE_RANK) {
        // Rank 12 with an effective 12 takes TEXT_RANK; rank 12 raised to 14 takes
        // TEXT_RANK_MODIFIED. The closing 0 ends the parameter list.
        TextAppendEncode(text, modified == rank ? TEXT_RANK : TEXT_RANK_MODIFIED, TEXT_PARAM_NUM_FIRST, rank,
            TEXT_PARAM_NUM_FIRST + 1, modified, TEXT_PARAM_CODED_FIRST, name, 0);
    }
    if (styles & GM_TIP_CHAR_ATTRIB_STYLE_LOWER) {
        Separate(text);
        // Gives the refund, the rank and the rank below: 5 and 4, for example. Rank 0 stays at 0
        // instead of wrapping around.
        TextAppendEncode(text, TEXT_LOWER, TEXT_PARAM_NUM_FIRST, entry.refund, TEXT_PARAM_NUM_FIRST + 1, rank,
            TEXT_PARAM_NUM_FIRST + 2, rank ? rank - 1 : 0, TEXT_PARAM_CODED_FIRST, name, 0);
        // The same condition that disables the lowering button.
        if (MissionCliGetMap() != MISSION_CLI_MAP_OUTPOST && !MissionCliTestGameFlag1())
            TextAppendId(text, TEXT_LOWER_BARRED);
    }
    if (styles & GM_TIP_CHAR_ATTRIB_STYLE_RAISE) {
        Separate(text);
        TextAppendEncode(text, TEXT_RAISE, TEXT_PARAM_NUM_FIRST, entry.cost, TEXT_PARAM_NUM_FIRST + 1, rank,
            TEXT_PARAM_NUM_FIRST + 2, rank + 1, TEXT_PARAM_CODED_FIRST, name, 0);
        const uint32_t unspent = (uint32_t)CharCliAttribGetPointsAvail(agent);
        // Comparing first keeps the unsigned subtraction from wrapping. A cost of 13 with 8 points
        // unspent reports 5 missing; exactly enough points adds nothing.
        if (unspent < entry.cost)
            TextAppendEncode(text, TEXT_RAISE_SHORT, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_NUM_FIRST,
                entry.cost - unspent, 0);
    }
    // Reached with text still empty, since none of the sections above ran; other style bits do not
    // matter here.
    if (!(styles & (GM_TIP_CHAR_ATTRIB_STYLE_RANK | GM_TIP_CHAR_ATTRIB_STYLE_LOWER
            | GM_TIP_CHAR_ATTRIB_STYLE_RAISE))) {
        TextAppendCoded(text, name);
        TextAppendId(text, TEXT_LINE);
        TextAppendId(text, ConstAttribGetDescText(attrib));
    }
}

uint32_t GmTipCharAttribProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAttribTip, UiCtlBasePre<UiCtlTipProc>>(hdr, data, result);
}
