// The account wizards' rows: every page and button of a wizard is a row of a fixed table,
// shown in the states whose bit its mask holds. Rows are hidden, never destroyed, so a
// page keeps what was typed while the wizard goes back and forth.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/frame/frameimagelist.h"
#include "engine/text/text.h"
#include "vd/ui/uiart.h"

struct ActWizardRow {
    uint32_t        code;           // child code
    const wchar_t * name;
    FrameProc       proc;
    uint32_t        states;         // bit s: shown in state s
    int             layer;
    bool            focus;          // focused when shown and the focus is outside it
    bool            enableByNext;   // enabled only while the state has a next link
    bool            artPanel;       // UiArtPanelProc chained
};
const uint32_t ACT_WIZARD_ALL_STATES = 0xFFFFFFFF;

// Shows (creating when needed) the rows of the state and hides the others.
void ActWizardRefresh (FrameId frame, const ActWizardRow rows[], unsigned count, int state, bool hasNext);
// Enables every existing row; rows enabled by the next link follow hasNext as well.
void ActWizardEnableAll (FrameId frame, const ActWizardRow rows[], unsigned count, bool enable, bool hasNext);

// The wizards' buttons: the game button with its label and styles (cancel 24, next 28,
// previous 27, create 447).
uint32_t ActBtnCancelProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActBtnNextProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActBtnPrevProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActBtnCreateProc (const FrameMsgHdr & hdr, void * data, void * result);
// A row's class query that names a base with its own coded text as the base's create
// param (a button's label, a text's text) and adds styles.
void     ActWizardBase (void * baseClassData, FrameProc base, TextId text, uint32_t styles);
// The status images shared by the frames of one page class (a UiArtClassImageList the
// page's class messages make and free): four 32 x 32 images of art 64 x 64.
constexpr UiArtImages ACT_STATUS_IMAGES = { 157942, GR_FORMAT_DXT3, 7, 18, { 32, 32 }, { 64, 64 }, 4 };
FrameId ActStatusImageCreate (FrameId parent, uint32_t code, const wchar_t name[], HFrameImageList list);
void    ActStatusImageSet (FrameId image, HFrameImageList list, uint32_t index);
// A labelled field of an account page.
struct ActField {
    uint32_t        labelCode;
    const wchar_t * labelName;
    TextId          label;
    uint32_t        editCode;
    const wchar_t * editName;
    uint32_t        styles;         // the edit box's
    unsigned        chars;          // the edit box's, with the terminator
};
// The field's label and edit box; the label.
FrameId ActFieldCreate (FrameId parent, const ActField & field);
// The class messages of an account page with status images (4, 5, 6): the base
// CtlDefDlgProc, the image list made on 5 and freed on 6. True when answered.
bool    ActPageClassMsg (const FrameMsgHdr & hdr, void * data, UiArtClassImageList * images);
// A label (ActTextClassProc) and an edit box (ActEditBoxClassProc) of an account page.
FrameId ActLabelCreate (FrameId parent, uint32_t code, const wchar_t name[], const wchar_t codedText[],
            uint32_t styles = 0);
FrameId ActEditCreate (FrameId parent, uint32_t code, const wchar_t name[], unsigned chars, uint32_t styles = 0);
// The frame art behind a page's fields: no mouse input, layer -1.
FrameId ActBorderCreate (FrameId parent, uint32_t code, const wchar_t name[]);
// The style bits a wizard's class query adds to its frame.
const uint32_t ACT_SCREEN_STYLES = 0x80;
void ActScreenStyles (void * baseClassData);
