// The game's small controls, in the conventions of uictl.h: hint box, gap, group header,
// web link, shy text, slider and spinner; bullets, the auto-completing edit, drop menus,
// toggles, tabbed pages, text labels and fading layouts; the hide-interface button, the
// expand and arrow buttons, the game edit box with its input-method windows; the
// labelled edit, the animated selection and the URL label.
//
// Values that callers take from servers (quest, map, skill and profession ids, guild
// names) are checked: one out of range is logged and leaves the link as it was.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

//===========================================================================
// Hint box: added with FrameAddClass (class flags below) or used as a base.
//===========================================================================
const uint32_t UI_CTLHINT_CLOSE       = 0x01;
const uint32_t UI_CTLHINT_WARNING     = 0x02;   // wins over the second variant
const uint32_t UI_CTLHINT_SECOND      = 0x04;

uint32_t UiCtlHintProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlHintArt (uint32_t classFlags);
FrameRectF UiCtlHintInsets (uint32_t classFlags);

//===========================================================================
// Gap: a separator line with no base class; takes no mouse input.
//===========================================================================
const uint32_t UI_CTLGAP_STYLE_LIGHT    = 0x1000;   // the lighter line
const uint32_t UI_CTLGAP_STYLE_FRAMED   = 0x2000;   // the framed bar, 12 pixels thick
const uint32_t UI_CTLGAP_STYLE_VERTICAL = 0x4000;

uint32_t UiCtlGapProc (const FrameMsgHdr & hdr, void * data, void * result);
// Insets {left, bottom, right, top} and thickness for a screen pixel of p units.
FrameRectF UiCtlGapInsets (uint32_t styles, float p);
float      UiCtlGapThickness (uint32_t styles, float p);

//===========================================================================
// Panel art: the background of an inventory pane, added with FrameAddClass; no state.
//===========================================================================
uint32_t UiCtlPanelArtProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Group header: the expand button "CheckOpen" (child 0) and the name "TxtName" (child 1).
// Create param: a pointer whose first word is the coded name. Notifications: 6 opened
// (value 1) or closed (value 0); 7 {mouse button} when the name was pressed.
//===========================================================================
const uint32_t UI_CTLGROUP_STYLE_NAME_NO_MOUSE = 0x2000;
const uint32_t UI_CTLGROUP_STYLE_FIXED         = 0x1000;    // no expand button, name disabled
const uint32_t UI_CTLGROUP_CHILD_OPEN    = 0;
const uint32_t UI_CTLGROUP_CHILD_NAME    = 1;
const uint32_t UI_CTLGROUP_MSG_IS_OPEN   = 70;      // result: uint32_t
const uint32_t UI_CTLGROUP_MSG_GET_NAME  = 71;      // result: TArray<wchar_t> *
const uint32_t UI_CTLGROUP_MSG_SET_OPEN  = 72;      // value
const uint32_t UI_CTLGROUP_MSG_SET_NAME  = 73;      // data: coded name
const uint32_t UI_CTLGROUP_NOTIFY_OPEN   = 6;
const uint32_t UI_CTLGROUP_NOTIFY_NAME   = 7;

uint32_t UiCtlGroupHeaderProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Web link: a text button (child 0) that opens a page built from its link, with the
// address as its tooltip. Created as a link to URL id 4.
//===========================================================================
enum EUiLinkType : uint32_t {
    UI_LINK_URL,            // a URL id, 1..51
    UI_LINK_QUEST,          // a challenge id below 1440
    UI_LINK_GUILD,          // a guild name
    UI_LINK_MAP,            // a map id below 877 with its variant
    UI_LINK_SKILL,          // a skill id below 3422
    UI_LINK_PROFESSION,     // a profession id below 11
    UI_LINK_TYPES
};
const uint32_t UI_CTLLINK_STYLE_TALL     = 0x1000;  // measures 8 higher
const uint32_t UI_CTLLINK_MSG_URL        = 70;      // value: URL id
const uint32_t UI_CTLLINK_MSG_QUEST      = 71;      // value: challenge id
const uint32_t UI_CTLLINK_MSG_GUILD      = 72;      // data: const wchar_t * guild name
const uint32_t UI_CTLLINK_MSG_MAP        = 73;      // data: const UiCtlLinkMap *
const uint32_t UI_CTLLINK_MSG_SKILL      = 74;      // value: skill id
const uint32_t UI_CTLLINK_MSG_PROFESSION = 75;      // value: profession id
const uint32_t UI_CTLLINK_MSG_GET_TEXT   = 76;      // data: TArray<wchar_t> *, the decoded label
const uint32_t UI_CTLLINK_MSG_AVAILABLE  = 77;      // result: uint32_t 1
const uint32_t UI_CTLLINK_MSG_SET_LABEL  = 78;      // data: coded label
const uint32_t UI_CTLLINK_NOTIFY_PRESSED = 7;       // value1: the label's first value
const unsigned UI_CTLLINK_ADDRESS_CHARS  = 256;
const unsigned UI_CTLLINK_CHALLENGES     = 1440;
const unsigned UI_CTLLINK_SKILLS         = 3422;
const unsigned UI_CTLLINK_PROFESSIONS    = 11;
const unsigned UI_CTLLINK_MAP_VARIANTS   = 2;       // 0 outpost, 1 mission map
const uint32_t UI_CTLLINK_MAP_EXPLORABLE = 2;       // the map type shown as "Explorable"

struct UiCtlLinkMap {
    uint32_t map;
    uint32_t variant;
};
// The link as the control keeps it.
struct UiCtlLink {
    EUiLinkType     type;
    uint32_t        value;
    uint32_t        variant;
    const wchar_t * guildName;      // UI_LINK_GUILD only
};

uint32_t UiCtlWebLinkProc (const FrameMsgHdr & hdr, void * data, void * result);
// The page address of a link, at most chars - 1 characters; the guild page name is the
// name with blanks as "_", in UTF-8 and escaped but for A-Z a-z 0-9 "-._~"; a name too
// long for the address is cut between escapes.
void UiCtlWebLinkAddress (const UiCtlLink & link, unsigned chars, char address[]);
// The tooltip's address: without a leading "http://" or "https://", a wiki address
// only up to its first "/".
void UiCtlWebLinkTipAddress (const char address[], unsigned chars, char out[]);

//===========================================================================
// Shy text (base CtlTextProc): fades while the mouse is over a watched sibling.
//===========================================================================
const uint32_t UI_CTLSHY_MSG_WATCH       = 78;      // value: the sibling's child code

uint32_t UiCtlTextShyProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Slider (base CtlSliderProc) and spinner (base CtlScrollProc, also the scroll bar of
// views, lists and the candidate window). Spinner style 0x2000 takes the second art.
//===========================================================================
uint32_t UiCtlSliderProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlSpinnerProc (const FrameMsgHdr & hdr, void * data, void * result);
// The arrow images by the pressed element (CtlScrollElement).
uint32_t UiCtlSpinnerArrowImage (uint32_t part, uint32_t pressed);

//===========================================================================
// Bullet (base CtlImageListProc): message 74 {value: on}.
//===========================================================================
const uint32_t UI_CTLBULLET_MSG_SET_ON   = 74;
uint32_t UiCtlBulletProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Auto-completing name edit, its popup and its rows (the selectable text in game art).
//===========================================================================
uint32_t UiCtlEditAutoCompleteProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlAutoCompletePopupProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlSelectTextProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Drop menu: a button (child 0) that opens a list of entries (child 1) below it.
// Notifications: 6 {0} opened or closed, 7 {entry id} an entry chosen.
//===========================================================================
const uint32_t UI_CTLMENU_CHILD_BUTTON   = 0;
const uint32_t UI_CTLMENU_CHILD_LIST     = 1;
const uint32_t UI_CTLMENU_MSG_ADD        = 70;      // data: const UiCtlDropMenuItem *
const uint32_t UI_CTLMENU_MSG_ADD_DISABLED = 71;
const uint32_t UI_CTLMENU_MSG_SEPARATOR  = 72;      // result: the separator's FrameProc, or null
const uint32_t UI_CTLMENU_MSG_BUTTON     = 73;      // result: FrameId
const uint32_t UI_CTLMENU_MSG_CLOSE      = 74;
const uint32_t UI_CTLMENU_MSG_BUTTON_71  = 75;      // data passed to the button's message 71
const uint32_t UI_CTLMENU_NOTIFY_OPENED  = 6;
const uint32_t UI_CTLMENU_NOTIFY_CHOSEN  = 7;
const uint32_t UI_CTLMENU_SEPARATOR_ID   = 1;

struct UiCtlDropMenuParam {
    FrameProc buttonProc;
    void *    buttonParam;
};
// The create param of an entry.
struct UiCtlDropMenuEntryParam {
    FrameProc       entryProc;      // read by the menu only
    FrameProc       iconProc;       // may be null
    void *          iconParam;
    const wchar_t * codedText;      // may be null
};
struct UiCtlDropMenuItem {
    uint32_t                id;     // the entry's user value
    UiCtlDropMenuEntryParam entry;  // entryProc null: UiCtlDropMenuEntryProc
};

uint32_t UiCtlDropMenuProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlDropMenuEntryProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Toggle base: draws by asking its own frame for content parts 1/2 (on/off, layer 0),
// 4/5 with the value (layer 1) and 3 (off and highlighted, layer 2). Create param: a
// pointer whose first word is the initial flags. Notifications 7 on, 6 off.
//===========================================================================
const uint32_t UI_CTLBASE_HIGHLIGHT      = 0x1;
const uint32_t UI_CTLBASE_ON             = 0x2;
const uint32_t UI_CTLBASE_STYLE_PASSIVE  = 0x1000;  // no mouse, no parts 1/2
const uint32_t UI_CTLBASE_MSG_HIGHLIGHT  = 70;      // value
const uint32_t UI_CTLBASE_MSG_VALUE      = 71;      // value
const uint32_t UI_CTLBASE_MSG_ON         = 72;      // value
const uint32_t UI_CTLBASE_PART_ON        = 1;
const uint32_t UI_CTLBASE_PART_OFF       = 2;
const uint32_t UI_CTLBASE_PART_HOT       = 3;
const uint32_t UI_CTLBASE_PART_VALUE_ON  = 4;
const uint32_t UI_CTLBASE_PART_VALUE_OFF = 5;

uint32_t UiCtlBaseProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Tabbed pages, text labels and the fading layout.
//===========================================================================
uint32_t UiCtlPagesProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlTabProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlPageProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t UI_CTLTEXT_STYLE_LINE_MARGINS = 0x20000;   // half a line above and below
uint32_t UiCtlTextProc (const FrameMsgHdr & hdr, void * data, void * result);

const float    UI_CTLFADE_OPACITY        = 0.7f;
const float    UI_CTLFADE_SECONDS        = 0.2f;
uint32_t UiCtlFadeLayoutProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Hide-interface button (base UiCtlBtnProc): checked, it hides the interface and the
// cursor 10 s after the last input that came 1 s after the check; the next input shows
// them. Message 71 {value} checks or unchecks it. One at a time: a second destroys the
// first.
//===========================================================================
const uint32_t UI_CTLHIDEUI_MSG_ARM      = 71;
const uint32_t UI_CTLHIDEUI_TIMER_DELAY  = 1;
const float    UI_CTLHIDEUI_DELAY_S      = 1.0f;
const int      UI_CTLHIDEUI_COUNTDOWN_S  = 10;
const uint32_t UI_CTLHIDEUI_TEXT         = 50513;

uint32_t UiCtlHideUiProc (const FrameMsgHdr & hdr, void * data, void * result);
FrameId  UiCtlHideUiGetInstance ();                 // 0 for none

//===========================================================================
// Expand, arrow and input-method page buttons (base UiCtlBtnProc).
//===========================================================================
uint32_t UiCtlBtnExpandProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlArrowBtnProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlImePageNextProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlImePagePrevProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Game edit box (base CtlEditProc) with its look (UiCtlEditBoxExProc, added on create)
// and input-method windows.
//===========================================================================
const uint32_t UI_CTLEDIT_IMAGES         = 24;      // input-method indicator images
const uint32_t UI_CTLEDIT_NO_IMAGE       = 0xFFFFFFFF;

uint32_t UiCtlEditBoxProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlEditBoxExProc (const FrameMsgHdr & hdr, void * data, void * result);
// The indicator image of an input-method language (IME_LANG_*) and state, or
// UI_CTLEDIT_NO_IMAGE for a combination without one.
uint32_t UiCtlEditImeImage (unsigned language, uint32_t state);

uint32_t UiCtlImeCandProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlImeReadingProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlImeCandEntryProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlImePageTextProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Labelled edit: the game edit box (child 0) after a label (child 1). Messages 70 to 81
// go to the edit box; its notifications 6 to 11 are raised again.
//===========================================================================
const uint32_t UI_CTLLABEL_CHILD_EDIT    = 0;
const uint32_t UI_CTLLABEL_CHILD_LABEL   = 1;
const uint32_t UI_CTLLABEL_MSG_LABEL_SIZE = 82;     // result: FrameSizeF
const uint32_t UI_CTLLABEL_MSG_LABEL_COLOR = 83;    // data: to the label's message 78

struct UiCtlLabelEditParam {
    uint32_t        editStyles;
    const wchar_t * codedLabel;
};

uint32_t   UiCtlLabelEditProc (const FrameMsgHdr & hdr, void * data, void * result);
FrameSizeF UiCtlGetPreferredSize (FrameId frameId);

//===========================================================================
// Animated selection: a band of art running round the frame's edge.
//===========================================================================
const uint32_t UI_CTLSEL_STYLE_SMALL     = 0x1000;
const float    UI_CTLSEL_PERIOD_S        = 0.01666f;

uint32_t UiCtlAnimSelectionProc (const FrameMsgHdr & hdr, void * data, void * result);
float    UiCtlAnimSelectionPhase (FrameId frameId);      // 0..1

//===========================================================================
// URL label (base CtlTextBtnProc): create param and message 81 {value}: the row of
// the game's page table (below UI_CTLURL_ROWS).
//===========================================================================
const unsigned UI_CTLURL_ROWS            = 26;
const uint32_t UI_CTLURL_MSG_SET_ROW     = 81;

uint32_t UiCtlUrlProc (const FrameMsgHdr & hdr, void * data, void * result);
unsigned UiCtlUrlGetUrlId (unsigned row);
uint32_t UiCtlUrlGetTextId (unsigned row);
