// What the option pages share: their base, making their labelled controls and reading
// them back.
#pragma once
#include <cstdint>
#include "engine/controls/ctllayout.h"
#include "engine/frame/frame.h"
#include "vd/ui/controls/uictlinstance.h"

// An option page: a game-control object (uictlinstance.h) built on message 10, once
// every class of its frame exists (in its slot, so the children it makes notify it at
// once), whose children's notifications go to OnChild and whose layout message goes to
// Layout; what it leaves goes on to UiCtlInstance::OnMsg. A page answers its own
// messages in an OnMsg of its own and passes the rest to CDlgOptPage::OnMsg.
class CDlgOptPage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

protected:
    FrameId      Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    virtual void Build () = 0;
    virtual void OnChild (const FrameNotifyMsg & notify) = 0;
    // The page's client size; by default m_layout arranges the children in it.
    virtual void Layout (float width, float height);

    Ui::CLayout m_layout;
};

// A text control of the page with the text id's text.
FrameId DlgOptText (FrameId page, uint32_t code, uint32_t styles, uint32_t text, const wchar_t name[]);
// A game check box or push button labelled with the text id's text.
FrameId DlgOptButton (FrameId page, uint32_t code, uint32_t styles, uint32_t text, const wchar_t name[]);
// A game slider over {minimum, maximum}.
FrameId DlgOptSlider (FrameId page, uint32_t code, int32_t minimum, int32_t maximum, const wchar_t name[]);
bool    DlgOptIsChecked (FrameId box);
void    DlgOptSetChecked (FrameId box, bool checked);
void    DlgOptSetSlider (FrameId slider, int32_t value);
// The widest of the page's children by code (measured unbounded).
float   DlgOptWidest (FrameId page, unsigned count, const uint32_t codes[]);
