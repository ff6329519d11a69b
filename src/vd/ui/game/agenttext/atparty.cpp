// Text over agents: the party tag over the leader of another player's group in an
// outpost, the leader's label or the group's icon and count (see agenttext.h).
#include "vd/ui/game/agenttext/atlocal.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/ui/game/gmagentlabel.h"
#include "vd/ui/uiart.h"

namespace {

const uint32_t CHILD_COUNT       = 4;
const uint32_t CHILD_LABEL       = 5;
const uint32_t CHILD_ICON        = 6;
const uint32_t LABEL_STYLES      = 0xA300;
const uint32_t ICON_STYLES       = 0x300;
const uint32_t COUNT_STYLES      = 0xA4000;
const uint32_t TEXT_OPTION       = 0x10;
const TextId   TEXT_COUNT        = 4;
const float    ICON_SIZE         = 16;
const uint32_t ICON_ART          = 9125;
const uint32_t ICON_FORMAT       = 17;
const uint32_t ICON_OP           = 7;

// One list shared by all party tags, made by AtPartyStartup and destroyed by AtPartyShutdown.
// While it is null, tags are still built, with an icon child that is given no image.
HFrameImageList s_iconList;

// A tag takes one of two forms at creation and keeps it: a label child for a single player, or a
// count child with an icon child for a group. Layout and Measure do not store which; they ask
// which children exist.
class CAtParty : public CAtAvoid {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void Create (const AtPartyCreate & create);
    void Layout (const FrameMsgLayout & layout);
    void Measure (const FrameMsgMeasure & measure);

    uint32_t        m_color = 0;
    TArray<wchar_t> m_text;

private:
    // Count and label are not created together, so this yields the one text the tag has, or 0 when
    // it has neither.
    FrameId TextChild () const {
        const FrameId count = FrameGetChild(m_frameId, CHILD_COUNT);
        return count ? count : FrameGetChild(m_frameId, CHILD_LABEL);
    }
};

void CAtParty::Create (const AtPartyCreate & create) {
    m_color = create.color;
    // A count of 0 is treated like 1 and gets the leader's label; the icon and number start at 2.
    if (create.count <= 1) {
        const FrameId label = FrameCreate(m_frameId, LABEL_STYLES, CHILD_LABEL, GmAgentLabelProc, nullptr, nullptr);
        FrameSendMsg(label, AGENT_LABEL_MSG_SET_PLAYER, (void *)(uintptr_t)create.player, nullptr);
        FrameSendMsg(label, AGENT_LABEL_MSG_SET_COLOR, &m_color, nullptr);
        FrameSendMsg(label, AGENT_LABEL_MSG_SET_TEXT_FLAGS, (void *)(uintptr_t)TEXT_OPTION, nullptr);
    }
    else {
        const CtlImageListImage image = { s_iconList, 0 };
        const CtlImageListCreateParam iconParam = { s_iconList ? &image : nullptr };
        FrameCreate(m_frameId, ICON_STYLES, CHILD_ICON, CtlImageListProc, (void *)&iconParam, nullptr);
        // The number is passed as a parameter of the coded text, and the closing 0 ends the
        // parameter list.
        const CtlTextCreateParam textParam = { TextEncode(TEXT_COUNT, TEXT_PARAM_NUM_FIRST, create.count, 0) };
        const FrameId count = FrameCreate(m_frameId, COUNT_STYLES, CHILD_COUNT, CtlTextProc, (void *)&textParam,
            nullptr);
        FrameSendMsg(count, CTLTEXT_MSG_COLOR, &m_color, nullptr);
        FrameSendMsg(count, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)TEXT_OPTION, nullptr);
    }
    FrameSetTextStyle(m_frameId, 0);
    m_flags |= AT_FLAG_HIDDEN | AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE | AT_FLAG_ABOVE_HEAD;
    Hide();
}

// Both parts are centred vertically, the text 2 units from the left and the icon 1 unit after it.
// With a text 10 wide the text ends at 12 and the icon covers 13 to 29, leaving 2 of the 31 units
// that Measure asks for.
void CAtParty::Layout (const FrameMsgLayout & layout) {
    float textWidth = 0;
    if (const FrameId text = TextChild()) {
        FrameSizeF size = {};
        FrameMeasure(text, &size, { layout.width, layout.height });
        FrameSetRect(text, { 2, (layout.height - size.h) / 2 }, size);
        textWidth = size.w;
    }
    if (const FrameId icon = FrameGetChild(m_frameId, CHILD_ICON)) {
        // Without a text the icon takes over the left margin of 2.
        const float x = TextChild() ? textWidth + 3 : 2;
        FrameSetRect(icon, { x, (layout.height - ICON_SIZE) / 2 }, { ICON_SIZE, ICON_SIZE });
    }
}

// Adds the icon and its gap of 1 to the text's width, takes the taller of the two, then adds a
// margin of 2 on every side. A text of 10 x 12 beside the icon gives 10 + 17 + 4 = 31 by 16 + 4 =
// 20.
void CAtParty::Measure (const FrameMsgMeasure & measure) {
    FrameSizeF size = {};
    if (const FrameId text = TextChild())
        FrameMeasure(text, &size, { measure.width, measure.height });
    if (FrameGetChild(m_frameId, CHILD_ICON)) {
        size.w += ICON_SIZE + 1;
        size.h = std::max(size.h, ICON_SIZE);
    }
    *measure.answer = { size.w + 4, size.h + 4 };
}


} // namespace

// Has to run before the first group tag is created, because Create reads the list at that moment.
void AtPartyStartup () {
    s_iconList = UiArtCreateImageList({ ICON_ART, (EGrFormat)ICON_FORMAT, ICON_OP, 0, { 16, 16 }, { 16, 16 }, 1 });
}

void AtPartyShutdown () {
    if (s_iconList)
        FrameImageListDestroy(s_iconList);
    // Clearing the handle makes a second shutdown harmless and lets a tag created afterwards take
    // the path without an image.
    s_iconList = nullptr;
}


uint32_t CAtParty::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const AtPartyCreate * create = data ? *(const AtPartyCreate * const *)data : nullptr;
            ASSERT(create && "msg.createParam");
            // The record names a player while the base works by agent, so the agent is looked up
            // here, once, before the children are made.
            m_agent = AtWorld().playerAgent(create->player);
            ASSERT(!m_text.Count());
            Create(*create);
            return 0;
        }
        // The tag adds no content of its own, and the message is not passed on to AtBaseProc.
        case FRAME_MSG_RENDER:
            return 0;
        case FRAME_MSG_LAYOUT:
            Layout(*(const FrameMsgLayout *)data);
            return 0;
        case FRAME_MSG_MEASURE:
            Measure(*(const FrameMsgMeasure *)data);
            return 0;
        default:
            return AtBaseProc(hdr, data, result);
    }
}

uint32_t AtPartyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAtParty>(hdr, data, result);
}
