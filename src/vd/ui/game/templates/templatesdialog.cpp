// The pieces the load and save dialogs share (templateslocal.h).
#include "vd/ui/game/templates/templateslocal.h"
#include <algorithm>
#include "engine/controls/ctlstatic.h"
#include "vd/ui/controls/uictl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charcli.h"

namespace {

const uint32_t COLOR_WARNING = 0xFFFC423B;
const float    BUTTON_MIN    = 90;
const float    GAP           = 6;

// A frame of 0 measures as zero by zero, so the layout can treat a child that is absent like one
// that takes no room.
FrameSizeF Measure (FrameId frame, float width) {
    FrameSizeF size = {};
    if (frame)
        FrameMeasure(frame, &size, { width, 0 });
    return size;
}

} // namespace

// The code given to each button becomes its child code, which the layout looks up and OnListButton
// compares.
void TemplatesCreateButtons (FrameId parent, const TemplatesButton buttons[], unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const CtlBtnCreateParam label = { TextFromId(buttons[i].text) };
        FrameCreate(parent, 0, buttons[i].code, UiCtlBtnProc, (void *)&label, nullptr);
    }
}

// A second call with the same code changes nothing: the first warning keeps its text until that
// child is gone.
void TemplatesShowWarning (FrameId parent, uint32_t code, const CodedString * text) {
    if (FrameGetChild(parent, code))
        return;
    const CtlTextCreateParam param = { text };
    const FrameId warning = FrameCreate(parent, 0, code, CtlTextProc, (void *)&param, nullptr);
    uint32_t color = COLOR_WARNING;
    FrameSendMsg(warning, CTLTEXT_MSG_COLOR, &color, nullptr);
    FrameSetLayer(warning, 1);
    FrameUpdateLayout(parent);
}

// Heights are counted from the bottom edge. The buttons sit at 0, the name row and the warning
// stack upward, the summary hangs from the top and the list takes what is left. With height 400,
// buttons 24 high, no name or warning and a summary of 100, bottom is 30, top is 294 and the list
// is 264 high.
void TemplatesLayoutDialog (FrameId dialog, const TemplatesDialogParts & parts, float width, float height) {
    auto child = [dialog] (uint32_t code) { return code == TEMPLATES_NO_CHILD ? 0 : FrameGetChild(dialog, code); };
    if (width <= 0 || height <= 0 || !child(parts.list))
        return;
    // All four buttons share the widest and the highest measure, so one long caption widens them
    // all.
    float buttonW = BUTTON_MIN, buttonH = 0;
    for (uint32_t code : { parts.close, parts.action, parts.folder, parts.reload }) {
        const FrameSizeF size = Measure(child(code), 0);
        buttonW = std::max(buttonW, size.w);
        buttonH = std::max(buttonH, size.h);
    }
    FrameSetRect(child(parts.close), { width - buttonW, 0 }, { buttonW, buttonH });
    FrameSetRect(child(parts.action), { width - 2 * buttonW - GAP, 0 }, { buttonW, buttonH });
    // This is the same rectangle as the action button's, so only one of the two can be in view at
    // a time.
    FrameSetRect(child(parts.folder), { width - 2 * buttonW - GAP, 0 }, { buttonW, buttonH });
    FrameSetRect(child(parts.reload), { 0, 0 }, { buttonW, buttonH });
    float bottom = buttonH + GAP;
    if (const FrameId name = child(parts.name)) {
        const FrameSizeF label = Measure(child(parts.label), 0);
        const float row = std::max(label.h, Measure(name, width).h);
        if (const FrameId text = child(parts.label))
            FrameSetRect(text, { 0, bottom }, { label.w, row });
        FrameSetRect(name, { label.w + GAP, bottom }, { std::max(0.0f, width - label.w - GAP), row });
        bottom += row + GAP;
    }
    if (const FrameId warning = child(parts.warning)) {
        const FrameSizeF size = Measure(warning, width);
        FrameSetRect(warning, { 0, bottom }, { width, size.h });
        bottom += size.h + GAP;
    }
    FrameSizeF summary = Measure(child(parts.summary), width);
    // The summary gives way first: it is cut to the room above the rows already placed, which can
    // leave the list with no height but keeps the buttons clear.
    summary.h = std::min(summary.h, std::max(0.0f, height - bottom));
    if (const FrameId frame = child(parts.summary))
        FrameSetRect(frame, { 0, height - summary.h }, { width, summary.h });
    const float top = height - summary.h - (summary.h ? GAP : 0);
    FrameSetRect(child(parts.list), { 0, bottom }, { width, std::max(0.0f, top - bottom) });
}

uint32_t CTemplatesDialog::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            UiCtlInstance::OnMsg(hdr, data, result);
            // The message's data points to the pointer handed to FrameCreate, hence the double
            // dereference.
            if (!Create(*(const void * const *)data)) {
                CloseSoon();
            }
            return 0;
        case CHAR_UI_MSG_HERO_DEACTIVATED: {
            const CharCliActiveHero * hero = (const CharCliActiveHero *)data;
            // An Agent() of 0 matches no hero, so a dialog without an agent ignores the message.
            if (hero && Agent() && hero->agent == Agent())
                AgentLeft();
            return 0;
        }
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

// True means the notification came from one of these three buttons, even when it was no click, and
// needs no more handling. The action button is left to the caller.
bool CTemplatesDialog::OnListButton (const FrameNotifyMsg & notify, const TemplatesDialogParts & parts) {
    const FrameId list = FrameGetChild(m_frameId, parts.list);
    if (notify.childCode != parts.close && notify.childCode != parts.folder && notify.childCode != parts.reload)
        return false;
    if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
        return true;
    // The branch reads no member after the frame is destroyed.
    if (notify.childCode == parts.close)
        FrameDestroy(m_frameId);
    else if (notify.childCode == parts.folder) {
        FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
        // The list has handled the message by now, so a refresh sees the folder just entered.
        Refresh();
    }
    else
        FrameSendMsg(list, TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
    return true;
}
