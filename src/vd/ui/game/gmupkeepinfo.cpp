// The upkeep icon's tooltip (GmUpkeepInfoProc, see gmeffect.h): three texts stacked from
// the top, left aligned.
#include <algorithm>
#include "base/rtl/err.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/const/constskill.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmeffect.h"

namespace {

const uint32_t TEXT_STYLES      = 0x300;
const unsigned TEXTS            = 3;
const uint32_t TIP_CLASS_FLAGS  = 0x20;
const uint32_t COLOR_NAME       = 0xFFFFFF80;
const uint32_t COLOR_TEXT       = 0xFFFFFFFF;
const TextId   TEXT_NOT_CHAR    = 704;
const TextId   TEXT_HINT        = 1114;

// Answers the base class message by naming the tip frame as the base and adding to the flags
// already there. For other messages it returns false, which leaves them to the instance.
bool InfoPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
    base->baseProc = UiCtlTipProc;
    base->baseFlags |= TIP_CLASS_FLAGS;
    *answer = 0;
    return true;
}

class CUpkeepInfo : public UiCtlInstance {
public:
    // The parameter is the address of a pointer to the info, as with other tips. Three children
    // are made even when the name is null, because layout and measure fetch codes 0 to 2 without
    // checking for a missing one.
    void OnCreate (void * data) override {
        const GmUpkeepInfo * info = data ? *(const GmUpkeepInfo * const *)data : nullptr;
        ASSERT(info);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // The skill came through the panel's check; the name of one beyond the table is
        // simply left out.
        const CodedString * name = info->skill < SKILLS ? TextFromId(ConstSkillGetData(info->skill).nameText) : nullptr;
        // The name is asked for characters alone. Other targets, and a character without a name,
        // get the TEXT_NOT_CHAR text instead.
        const CodedString * target = AvGetType(info->target) == AV_TYPE_CHAR ? CharCliAgentGetName(info->target)
                                                                            : nullptr;
        Text(0, COLOR_NAME, name);
        Text(1, COLOR_TEXT, target ? target : TextFromId(TEXT_NOT_CHAR));
        Text(2, COLOR_TEXT, TextFromId(TEXT_HINT));
    }
    // Works down from the top edge, as heights count upwards. In a height of 60, texts 20, 16 and
    // 16 high get their bottoms at 40, 24 and 8. The width is the text's own, cut to the tip's.
    void OnLayout (void * data) override {
        const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
        float top = layout->height;
        for (unsigned i = 0; i < TEXTS; ++i) {
            const FrameId text = FrameGetChild(m_frameId, i);
            FrameSizeF size = {};
            FrameMeasure(text, &size, { layout->width, 0 });
            top -= size.h;
            FrameSetRect(text, { 0, top }, { std::min(size.w, layout->width), size.h });
        }
    }
    // The tip is as wide as its widest text and as high as the three together: widths 90, 120 and
    // 70 with heights 20, 16 and 16 give 120 by 52.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
        FrameSizeF total = {};
        for (unsigned i = 0; i < TEXTS; ++i) {
            FrameSizeF size = {};
            FrameMeasure(FrameGetChild(m_frameId, i), &size, { measure->width, 0 });
            total.w = std::max(total.w, size.w);
            total.h += size.h;
        }
        *measure->answer = total;
    }

private:
    // The child code is also the text's place in the stack, counted from the top.
    void Text (uint32_t code, uint32_t color, const CodedString * text) {
        const CtlTextCreateParam param = { text };
        const FrameId child = FrameCreate(m_frameId, TEXT_STYLES, code, CtlTextProc, (void *)&param, nullptr);
        FrameSetTextStyle(child, 0);
        FrameSendMsg(child, CTLTEXT_MSG_COLOR, &color, nullptr);
    }
};

} // namespace

uint32_t GmUpkeepInfoProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CUpkeepInfo, InfoPre>(hdr, data, result);
}
