// A row of doll icons, one per choice, for the dialogs that pick a look from small dolls
// (the hair stylist's pickers, the mercenary roster's slots). The picker keeps its icons,
// the selected one and their row; what each icon shows is the owner's. The row is a
// frame list (item id = choice) on the page of a scrolling view "Icons" (child 0) that
// the form "GmView-StylistOptions" places; a row wider than the view scrolls sideways,
// and the picker scrolls to the selected icon on request. Icons are 84 x 84 dolls side by
// side; a left press on one notifies the picker's parent 8 {its choice} (a choice past
// the icons asserts). An icon's background is 0xFF100060, 0xFFF0D050 while selected;
// its frame art is drawn over it (the selected frame 4 units larger on every side); it
// fades in from transparent over a second in steps of 1/60 second when its owner shows
// a look.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/ui/controls/uictlinstance.h"

const uint32_t GM_DOLL_PICKER_NOTIFY_CHOICE = 8;
const uint32_t GM_DOLL_PICKER_CHILD_ICONS   = 0;     // the scrolling view
const uint32_t GM_DOLL_ICON_MSG_SELECT      = 84;    // value: non-zero selected
const uint32_t GM_DOLL_ICON_CHILD_FRAME     = 0;     // the icon's frame art
const float    GM_DOLL_ICON_SIZE            = 84;

// The frame of a picker's icon for a choice; 0 when it has none.
FrameId GmDollPickerIcon (FrameId picker, uint32_t choice);

#if defined(VD_TEST_BUILD)
// For a run driven from outside (test builds): whether a doll is loaded and faded in
// whole; whether every icon of a picker that is in view is, with at least one in view.
bool GmDollIsSettled (FrameId doll);
bool GmDollPickerIsSettled (FrameId picker);
// Traces the event once settled and stops the owner's ticks (FRAME_MSG_TICK), which
// the owner subscribed to ask this.
void GmDollTraceSettled (FrameId owner, const char event[], bool settled);
#endif

class CGmDollIcon : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void OnButtonDown (void * data) override;
    void OnMeasure (void * data) override;

protected:
    void Select (bool selected);
    void FadeIn ();         // from transparent, rising
    void Hide ();           // transparent, no fade

private:
    float m_alpha = 1;
    bool  m_fading = false;
};

class CGmDollPicker : public UiCtlInstance {
public:
    void OnCreate (void * data) override;
    void OnChildNotify (void * data) override;

protected:
    // The icons' procedure (a class over CGmDollIcon on the doll).
    virtual FrameProc IconProc () const = 0;
    // count icons, made afresh when the count changes (the selection kept).
    void SetCount (uint32_t count);
    void Select (uint32_t choice);
    // Brings the selected icon into the view, now or once the row is laid out.
    void ScrollToSelected ();
    uint32_t Count () const { return m_count; }
    FrameId Icon (uint32_t choice) const;

private:
    FrameId List () const;

    uint32_t m_count = 0;
    uint32_t m_selected = 0;
    bool     m_scroll = false;
};
