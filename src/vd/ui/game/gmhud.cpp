// The game view's heads-up display and floating dialogs (see gmview.h): the dialog
// table, opening, toggling and closing dialogs with their remembered open state and
// placement, the HUD's creation lists, the movable HUD windows and the start-menu items'
// desktop icons and actions.
#include <algorithm>
#include <cmath>
#include <utility>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/const/constui.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/param/param.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictldistrict.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/controls/gmstartmenu.h"
#include "vd/ui/game/controls/gmweaponbar.h"
#include "vd/ui/game/attributes/attributes.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/game/compass/compass.h"
#include "vd/ui/game/feat/feat.h"
#include "vd/ui/game/gmagentselection.h"
#include "vd/ui/game/gmagentstatus.h"
#include "vd/ui/game/gmblurb.h"
#include "vd/ui/game/gmbundle.h"
#include "vd/ui/game/gmdmgmonitor.h"
#include "vd/ui/game/gmlevelprogress.h"
#include "vd/ui/game/gmmissionprogress.h"
#include "vd/ui/game/gmmissionstatus.h"
#include "vd/ui/game/gmperf.h"
#include "vd/ui/game/gmskbar.h"
#include "vd/ui/game/gmviewlocal.h"
#include "vd/ui/game/inventory/gmdye.h"
#include "vd/ui/game/inventory/inv.h"
#include "vd/ui/game/map/map.h"
#include "vd/ui/game/quest/quest.h"
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/game/pvpitem/pvpitem.h"
#include "vd/ui/game/tourn/atn.h"
#include "vd/ui/game/trade/gmtrade.h"
#include "vd/ui/game/vendor/vendor.h"
#include "vd/ui/uiframequeue.h"
#include "vd/ui/uistatus.h"

namespace {

// Drives the game view's child windows from tables. A dialog is a row of s_floatingDialogs, and
// its child code is GM_VIEW_DIALOG_CHILD_BASE plus that row; GmViewShowDialog creates it, and
// toggling, reopening and the start-menu items that stand for dialogs go through that function.
// GmViewCreateHud makes the HUD windows for a player or an observer and keeps those that already
// exist. ApplyWindowPref brings stored positions back, GmViewOnDialogMoved stores new ones, and
// CurrentSet picks the list of movable windows for the present mode.
const uint32_t NO_MENU_ITEM      = START_MENU_ITEMS;
// One past the last preference, so the test windowPref < NO_WINDOW_PREF separates rows with a
// stored window from those without.
const unsigned NO_WINDOW_PREF    = PREF_WINDOWS;
// Remember bits: the open state is kept and the dialog reopened at build; reopened even
// without a start-menu item.
const uint32_t REMEMBER_OPEN     = 0x1;
// PartyMinions has 3, both bits, and is reopened although it has no menu item. The hero commanders
// have 1 and are passed over by GmViewReopenDialogs; GmHeroCommanderSync announces theirs instead.
const uint32_t REMEMBER_NO_ITEM  = 0x2;
// Dialog flags: the remembered width, height is applied.
const uint32_t DIALOG_KEEP_WIDTH  = 0x8;
// Both bits are tested against dialogFlags. 0x59 contains 0x8 and 0x10, so the remembered width
// and height stay; 0x41 and 0x63 contain neither, so both sizes are set to 0 after the placement.
const uint32_t DIALOG_KEEP_HEIGHT = 0x10;

// One row feeds GmViewShowDialog. style goes to the frame itself, while dialogFlags go to the
// UiCtlDlgProc class added on top and also decide which remembered sizes survive. The last four
// columns can each hold a "none" value.
struct FloatingDialogDef {
    FrameProc       proc;
    const wchar_t * name;
    uint32_t        dialogFlags;
    uint32_t        style;
    uint32_t        remember;
    TextId          title;
    uint32_t        keyCommand;
    uint32_t        menuItem;
    unsigned        windowPref;
};

// The "none" of each column, short to keep the table's rows on one line each.
const TextId   NT = TEXT_ID_NONE;
const uint32_t NK = GM_KEY_NONE;
const uint32_t NM = NO_MENU_ITEM;
const unsigned NP = NO_WINDOW_PREF;

// A row's position is its identity: it gives the child code, and the DLG_ constants index it, so a
// row cannot be moved or inserted without changing them too. Names need not be unique; NPCInteract
// appears twice with different procs. Preferences 51 to 53 and 94 to 97 of the first seven rows
// are the ones GmHeroCommanderWindowPref computes for slots 0 to 6, and the two must stay equal.
const FloatingDialogDef s_floatingDialogs[] = {
    { GmAgentCommanderProc,  L"AgentCommander0",    0x63, 0x20, 1, NT, 220, NM, 51 },
    { GmAgentCommanderProc,  L"AgentCommander1",    0x63, 0x20, 1, NT, 221, NM, 52 },
    { GmAgentCommanderProc,  L"AgentCommander2",    0x63, 0x20, 1, NT, 222, NM, 53 },
    { GmAgentCommanderProc,  L"AgentCommander3",    0x63, 0x20, 1, NT, 294, NM, 94 },
    { GmAgentCommanderProc,  L"AgentCommander4",    0x63, 0x20, 1, NT, 295, NM, 95 },
    { GmAgentCommanderProc,  L"AgentCommander5",    0x63, 0x20, 1, NT, 296, NM, 96 },
    { GmAgentCommanderProc,  L"AgentCommander6",    0x63, 0x20, 1, NT, 297, NM, 97 },
    { GmAnnouncementProc,    L"Announcement",       0x59, 0x20, 0, 823, NK, NM, NP },
    { AttribFrameProc,       L"Attributes",         0x59, 0x20, 1, 706, 138, 1, 54 },
    { AtnMainProc,           L"AutoTourn",          0x59, 0x20, 0, NT, NK, NM, 55 },
    { GmDeckBuilderProc,     L"DeckBuilder",        0x59, 0x20, 1, NT, 143, 2, 56 },
    { GmDyeProc,             L"Dye",                0x59, 0x20, 0, 56399, NK, NM, 57 },
    { FeatBoardProc,         L"FeatBoard",          0x59, 0x20, 0, NT, NK, NM, NP },
    { GmFriendsProc,         L"Friends",            0x59, 0x20, 1, 1343, 185, 4, 58 },
    { GuildWndProc,          L"Guild",              0x59, 0x20, 1, 1344, 186, 5, 59 },
    { GmHairStyleProc,       L"HairStyle",          0x41, 0x20, 0, 84433, NK, NM, 60 },
    { GmHelpGuideProc,       L"HelpGuide",          0x59, 0x20, 1, 69097, 228, 6, 61 },
    { InventoryProc,         L"Inventory",          0x41, 0x20, 1, NT, 139, 7, 62 },
    { InvAccountProc,        L"InvAccount",         0x41, 0x20, 0, 795, NK, NM, 63 },
    { InvAggregateProc,      L"InvAggregate",       0x59, 0x20, 1, 843, 184, 0, 64 },
    // Style 0 and remember bits 0x20: the auxiliary bag is opened by the HUD in an outpost
    // whose bag slot holds a bag, never reopened from its preference.
    { InvAuxiliaryProc,      L"InvAuxiliary",       0x41, 0x0,  0x20, 802, NK, NM, 65 },
    { InvEquipSetProc,       L"InvEquipSet",        0x41, 0x20, 0, 1161, NK, NM, NP },
    { InvUpgradeProc,        L"InvUpgrade",         0x41, 0x30, 0, 39909, NK, NM, 91 },
    { GmMapWindowProc,       L"MapWindow",          0x59, 0x20, 1, NT, 182, 9, 66 },
    { GmMercenaryRosterProc, L"MercenaryRoster",    0x41, 0x20, 0, 93655, NK, NM, NP },
    { GmNpcInteractProc,     L"NPCInteract",        0x1,  0x20, 0, NT, NK, NM, NP },
    { ObSelectProc,          L"ObserveSelect",      0x59, 0x20, 1, 827, 194, 10, 68 },
    { PtBattleGuideProc,     L"PartyBattle",        0x59, 0x20, 0, NT, NK, NM, 71 },
    { PtMinionsProc,         L"PartyMinions",       0x59, 0x20, 3, 88052, 253, NM, 93 },
    { PtSearchProc,          L"PartySearch",        0x59, 0x20, 1, 52266, 191, 14, 73 },
    { GmPetCommanderProc,    L"PetCommanderPlayer", 0x63, 0x20, 0, NT, 223, NM, 74 },
    { GmPetCommanderProc,    L"PetCommanderHero0",  0x63, 0x20, 0, NT, 224, NM, 75 },
    { GmPetCommanderProc,    L"PetCommanderHero1",  0x63, 0x20, 0, NT, 225, NM, 76 },
    { GmPetCommanderProc,    L"PetCommanderHero2",  0x63, 0x20, 0, NT, 226, NM, 77 },
    { GmPetCommanderProc,    L"PetCommanderHero3",  0x63, 0x20, 0, NT, 254, NM, 98 },
    { GmPetCommanderProc,    L"PetCommanderHero4",  0x63, 0x20, 0, NT, 255, NM, 99 },
    { GmPetCommanderProc,    L"PetCommanderHero5",  0x63, 0x20, 0, NT, 256, NM, 100 },
    { GmPetCommanderProc,    L"PetCommanderHero6",  0x63, 0x20, 0, NT, 257, NM, 101 },
    { PvpItemCreateProc,     L"PvpItemCreate",      0x59, 0x20, 0, 50515, 218, NM, 78 },
    { QuestLogProc,          L"Quest",              0x59, 0x20, 1, 1116, 142, 15, 79 },
    { SalvageProc,           L"Salvage",            0x41, 0x30, 0, 38526, NK, NM, 80 },
    { ScoreChartProc,        L"ScoreChart",         0x59, 0x20, 1, 1151, 189, 16, 81 },
    { GmSelectMissionProc,   L"SelectMission",      0x59, 0x20, 0, 836, NK, NM, 83 },
    { GmSkCaptureProc,       L"DlgSkillCapture",    0x59, 0x20, 0, 860, NK, NM, NP },
    { GmSkPlaceProc,         L"DlgSkillPlace",      0x1,  0x20, 0, NT, NK, NM, NP },
    { GmSkTomeProc,          L"SkillTome",          0x59, 0x20, 0, NT, NK, NM, 84 },
    { TemplatesCodeProc,     L"TempltCodeEquip",    0x41, 0x20, 0, 50525, 209, NM, NP },
    { TemplatesCodeProc,     L"TempltCodeSkill",    0x41, 0x20, 0, 50526, 210, NM, NP },
    { TemplatesLoadProc,     L"TempltLoadEquip",    0x59, 0x20, 0, 50525, 209, NM, 85 },
    { TemplatesLoadProc,     L"TempltLoadSkill",    0x59, 0x20, 0, 50526, 210, NM, 85 },
    { TemplatesManageProc,   L"TempltManage",       0x59, 0x20, 0, 54203, 211, NM, 87 },
    { TemplatesSaveProc,     L"TempltSaveEquip",    0x59, 0x20, 0, 50530, 212, NM, 88 },
    { TemplatesSaveProc,     L"TempltSaveSkill",    0x59, 0x20, 0, 50531, 213, NM, 89 },
    { GmTradeProc,           L"DlgTrade",           0x41, 0x20, 0, NT, NK, NM, 90 },
    { VnFrameTabsProc,       L"Vendor",             0x59, 0x20, 0, NT, NK, NM, NP },
    { VnFrameTabsProc,       L"NPCInteract",        0x41, 0x20, 0, NT, NK, NM, NP },
    { GmVoteProc,            L"Vote",               0x0,  0x30, 0, NT, NK, NM, NP },
};
// Checks the number of rows only; two swapped rows would still compile.
static_assert(sizeof(s_floatingDialogs) / sizeof(s_floatingDialogs[0]) == GM_VIEW_DIALOGS, "one row per dialog");

const uint32_t NPC_DIALOG_ROWS[] = { DLG_NPC_INTERACT, DLG_NPC_INTERACT_MERCHANT };
// The chat window's message that ends its edit line (data 0).
const uint32_t CHAT_MSG_CLOSE_EDIT = FRAME_MSG_EX;
// The merchant's placement is kept in a preference of its own; so is the party window's.
const unsigned PREF_WINDOW_VENDOR = 92;
const unsigned PREF_WINDOW_PARTY  = 72;

//===========================================================================
// Placement from window preferences
//===========================================================================
bool IsFinite (const PrefWindow & window) {
    // A NaN or an infinity in a stored record would run through the anchor arithmetic and make the
    // comparisons in IsOnScreen meaningless.
    return std::isfinite(window.x1) && std::isfinite(window.y1) && std::isfinite(window.x2)
        && std::isfinite(window.y2);
}

// The span an axis of a placement covers in a parent of length `length`, as the layout
// computes it from the anchors.
void PlacedSpan (bool low, bool high, float a, float c, float length, float * from, float * to) {
    // In a parent 800 long: both anchors with a = 10, c = 20 cover 10 to 780; low alone with 10,
    // 200 covers 10 to 200; high alone with 200, 10 covers 600 to 790; neither, with 100, 100,
    // covers 300 to 500 around the middle. The maximum keeps a stretched span from turning inside
    // out in a parent smaller than its margins.
    if (low && high)
        *from = a, *to = std::max(a, length - c);
    else if (low)
        *from = a, *to = c;
    else if (high)
        *from = length - a, *to = length - c;
    else
        *from = length / 2 - a, *to = length / 2 + c;
    // Anchors stored the other way round still give an ordered span, which the tests in IsOnScreen
    // rely on.
    if (*from > *to)
        std::swap(*from, *to);
}

// Whether a placement leaves any of the frame on the screen; a form placement always
// does, and so does any before the screen has a size.
bool IsOnScreen (const FramePlacement & placement) {
    if (placement.flags & FRAME_PLACE_FORM)
        return true;
    FrameSizeF screen;
    FrameGetRootSize(&screen);
    if (screen.w <= 0 || screen.h <= 0)
        return true;
    float x0, x1, y0, y1;
    PlacedSpan(placement.flags & FRAME_PLACE_LEFT, placement.flags & FRAME_PLACE_RIGHT, placement.a, placement.c,
        screen.w, &x0, &x1);
    // Bottom is passed as the low side and top as the high one, because y grows upwards.
    PlacedSpan(placement.flags & FRAME_PLACE_BOTTOM, placement.flags & FRAME_PLACE_TOP, placement.b, placement.d,
        screen.h, &y0, &y1);
    // A span from -300 to -50 fails x1 >= 0 and is off the screen, while -300 to 20 still leaves a
    // strip and passes. Ending exactly at 0 passes; starting exactly at the screen's width does
    // not.
    return x1 >= 0 && x0 < screen.w && y1 >= 0 && y0 < screen.h;
}

// Applies the window preference's placement to the frame. A record of the archive or
// the account block that is not finite, or that would put the window off the screen, is
// logged and the form's placement stands.
void ApplyWindowPref (FrameId frame, unsigned pref) {
    PrefWindow window;
    PrefGetWindow(pref, &window);
    FramePlacement placement;
    PrefWindowToPlacement(window, &placement);
    // The finite test comes first and cuts the condition short, so the span arithmetic sees finite
    // input only.
    if (!IsFinite(window) || !IsOnScreen(placement)) {
        LogMsg(2, "Window preference %u: placement {%g, %g, %g, %g} flags 0x%x is off the screen; the form's is used",
            pref, (double)window.x1, (double)window.y1, (double)window.x2, (double)window.y2, window.flags);
        // Only the frame falls back to the form; the stored preference is not rewritten, so the
        // same message can come again at the next opening.
        placement = { FRAME_PLACE_FORM, 0, 0, 0, 0 };
    }
    FrameSetPlacement(frame, placement);
}

//===========================================================================
// Dialogs
//===========================================================================
void SetLabels (FrameId dialog, const FloatingDialogDef & def) {
    // Rows with TEXT_ID_NONE get no title here.
    if (def.title < TEXT_ID_NONE)
        FrameSetTitle(dialog, TextFromId(def.title));
    if (def.keyCommand == GM_KEY_NONE)
        return;
    // The enumeration is asked once, from index 0, so the label shows the first key bound to the
    // command. The key must be below CONST_KEYS before its name is looked up.
    unsigned index = 0;
    uint32_t osKey = 0;
    if (FrameKeyEnumOsKeys(def.keyCommand, &index, &osKey) && osKey < CONST_KEYS)
        FrameSetHotkey(dialog, ConstKeyGetName(osKey));
}

//===========================================================================
// The HUD
//===========================================================================
struct HudWindow {
    uint32_t        code;
    const wchar_t * name;
    FrameProc       proc;
    TextId          title;
    uint32_t        styles;
    int32_t         layer;
};
// Layer 0 cannot be asked for explicitly: a window listed with it gets no FrameSetLayer call.
// Negative and positive layers are both passed on.
const int32_t NO_LAYER = 0;

// The queues' priorities (their create param).
const uint32_t s_queueBlurb       = 0;
// These are objects and not plain literals because a queue's create param is the address of its
// priority.
const uint32_t s_queueNotify      = 0;
const uint32_t s_queueHint        = 2;
const uint32_t s_queueNpcDialogue = 3;

const uint32_t PLAY_STYLE_SKILL_BAR_OUTPOST = 0xE000;
const uint32_t PLAY_STYLE_SKILL_BAR         = 0xC000;
const TextId   TEXT_TRADE_BUTTON            = 1094;
const uint32_t AUXILIARY_BAG_SLOT           = 6;

// Messages the HUD's windows are sent at creation.
const uint32_t HUD_MSG_SET_AGENT     = FRAME_MSG_EX;        // effects panels, status bars
const uint32_t HUD_MSG_SKILL_BAR_SET = FRAME_MSG_EX + 1;    // the skill bar

// An existing child comes back untouched: createParam, title and layer count only at the first
// creation, which lets the creation lists run again. A caller that also sends the new window a
// first entry or message has to test for the child itself, or a second run would send it twice.
FrameId CreateHudWindow (FrameId view, const HudWindow & window, void * createParam = nullptr) {
    if (const FrameId existing = FrameGetChild(view, window.code))
        return existing;
    const FrameId frame = FrameCreate(view, window.styles, window.code, window.proc, createParam, window.name);
    if (window.title < TEXT_ID_NONE)
        FrameSetTitle(frame, TextFromId(window.title));
    if (window.layer != NO_LAYER)
        FrameSetLayer(frame, window.layer);
    return frame;
}

// The controlled agent's id travels as the message's data value. A window that does not exist is
// skipped, so one call serves every mode, but a window created later has to be sent the agent
// again.
void SendAgent (FrameId view, uint32_t code, uint32_t msg) {
    const uintptr_t agent = CharCliAgentGetControlled();
    if (const FrameId child = FrameGetChild(view, code))
        FrameSendMsg(child, msg, (void *)agent, nullptr);
}

// The movable HUD windows of each set: child code, always shown, window preference.
struct MovableSet {
    // The three arrays run in parallel under one index: in the playing set, index 1 is child 12,
    // which the player can hide, with preference 4. Only the first count entries are valid, 9 of
    // the 26 in the observer set.
    uint32_t count;
    uint32_t codes[26];
    uint32_t alwaysShown[26];       // DLG_CUSTOMIZE_NO_BOX when the player cannot hide it
    uint32_t prefs[26];
};
const uint32_t AS = DLG_CUSTOMIZE_NO_BOX;
const MovableSet s_playingSet = {
    26,
    { 11, 12, 13, 14, 15, 76, 77, 75, 79, 84, 85, 92, 93, 94, 95, 96, 101, 102, 103, 104, 110, 108, 109, 111, 112, 113 },
    { AS, 0,  0,  0,  0,  0,  0,  0,  0,  0,  AS, 0,  0,  0,  0,  0,  0,   0,   0,   0,   AS,  0,   0,   0,   0,   0 },
    { 3,  4,  7,  8,  6,  10, 11, 12, 29, 14, 15, 0,  1,  2,  13, 17, 20,  21,  23,  24,  26,  28,  30,  31,  33,  34 },
};
const MovableSet s_observerSet = {
    9,
    { 12, 14, 85, 86, 88, 102, 104, 110, 111 },
    { 0,  0,  0,  0,  0,  0,   0,   AS,  0 },
    { 5,  9,  16, 18, 19, 22,  25,  27,  32 },
};
const uint32_t CUSTOMIZE_FIRST_OVERLAY = 135;

const MovableSet & CurrentSet () {
    // Asked anew at each call, so an index has a meaning only in the mode it was taken from: index
    // 0 is child 11 while playing and child 12 while observing.
    return GmViewIsObserving() ? s_observerSet : s_playingSet;
}

} // namespace

//===========================================================================
// Dialogs
//===========================================================================
FrameId DialogGetFrame (FrameId view, uint32_t row) {
    return FrameGetChild(view, GM_VIEW_DIALOG_CHILD_BASE + row);
}

FrameId GmViewShowDialog (FrameId view, uint32_t row, bool show, void * createData) {
    ASSERT(row < GM_VIEW_DIALOGS && "dialog < arrsize(s_floatingDialogs)");
    const FloatingDialogDef & def = s_floatingDialogs[row];
    // The wish is stored before the frame is looked at, so it is kept even if the dialog is
    // already in the wanted state. Rows without the bit leave the stored open state alone.
    if ((def.remember & REMEMBER_OPEN) && def.windowPref < NO_WINDOW_PREF)
        PrefSetWindowVisible(def.windowPref, show);
    FrameId dialog = DialogGetFrame(view, row);
    if (!show) {
        if (dialog)
            FrameDestroy(dialog);
        return 0;
    }
    if (dialog) {
        // Opening an open dialog without data only activates it. With data it has to be rebuilt,
        // because createData reaches a dialog through FrameCreate alone.
        if (!createData) {
            FrameActivate(dialog);
            return dialog;
        }
        FrameDestroy(dialog);
    }
    const uint32_t code = GM_VIEW_DIALOG_CHILD_BASE + row;
    // The code indexes the view's hide array just below, so a table grown past GM_VIEW_HIDE_CODES
    // must stop here.
    ASSERT(code < GM_VIEW_HIDE_CODES && "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    dialog = FrameCreate(view, def.style, code, def.proc, createData, def.name);
    // Hide reasons are kept in the view by child code, not in the frame, so a dialog opened while
    // its code is hidden has to start hidden.
    if (GmViewGetState().hide[code])
        FrameShow(dialog, false);
    FrameAddClass(dialog, UiCtlDlgProc, def.dialogFlags);
    SetLabels(dialog, def);
    FrameSetName(view, L"GmView-Dialog");
    if (def.windowPref < NO_WINDOW_PREF) {
        // The order matters: the stored placement brings a width and a height with it, and a size
        // the dialog does not remember is set to 0 only afterwards. The other way round, the
        // placement would put the stored size back.
        ApplyWindowPref(dialog, def.windowPref);
        if (!(def.dialogFlags & DIALOG_KEEP_WIDTH))
            FrameSetWidth(dialog, 0);
        if (!(def.dialogFlags & DIALOG_KEEP_HEIGHT))
            FrameSetHeight(dialog, 0);
    }
    return dialog;
}

uint32_t GmViewTemplatesRow (uint32_t dialog) {
    // The index is the caller's templates dialog number: 0 and 1 give the code rows, 2 and 3 the
    // load rows, 4 the manager, 5 and 6 the save rows; 7 or more asserts.
    static const uint32_t templateToDialogMap[] = {
        DLG_TEMPLATE_CODE_EQUIP, DLG_TEMPLATE_CODE_SKILL, DLG_TEMPLATE_LOAD_EQUIP, DLG_TEMPLATE_LOAD_SKILL,
        DLG_TEMPLATES_MANAGE, DLG_TEMPLATE_SAVE_EQUIP, DLG_TEMPLATE_SAVE_SKILL,
    };
    ASSERT(dialog < sizeof(templateToDialogMap) / sizeof(templateToDialogMap[0])
        && "templatesDialog < arrsize(templateToDialogMap)");
    return templateToDialogMap[dialog];
}

// An open dialog makes show false, so it is closed and createData goes unused; the data matters
// only when the toggle opens the dialog.
void GmViewToggleDialog (FrameId view, uint32_t row, void * createData) {
    GmViewShowDialog(view, row, !DialogGetFrame(view, row), createData);
}

void GmViewCloseNpcDialogs (FrameId view) {
    for (uint32_t row : NPC_DIALOG_ROWS) {
        const FloatingDialogDef & def = s_floatingDialogs[row];
        // The same rule as in GmViewShowDialog: the open state is cleared only for rows that
        // remember it, whether or not their dialog exists just now.
        if ((def.remember & REMEMBER_OPEN) && def.windowPref < NO_WINDOW_PREF)
            PrefSetWindowVisible(def.windowPref, false);
        if (const FrameId dialog = DialogGetFrame(view, row))
            FrameDestroy(dialog);
    }
}

void GmViewCloseAllDialogs (FrameId view) {
    for (uint32_t row = 0; row < GM_VIEW_DIALOGS; ++row)
        if (row != DLG_TRADE)
            if (const FrameId dialog = DialogGetFrame(view, row))
                FrameClose(dialog);
    // The chat is a HUD window without a row in the table, so the loop does not reach it. Only its
    // edit line is ended; the window stays.
    if (const FrameId chat = FrameGetChild(view, GM_VIEW_CHILD_CHAT))
        FrameSendMsg(chat, CHAT_MSG_CLOSE_EDIT, nullptr, nullptr);
}

void GmViewReopenDialogs (FrameId view) {
    for (uint32_t row = 0; row < GM_VIEW_DIALOGS; ++row) {
        const FloatingDialogDef & def = s_floatingDialogs[row];
        if (!(def.remember & REMEMBER_OPEN) || def.windowPref >= NO_WINDOW_PREF)
            continue;
        if (def.menuItem == NO_MENU_ITEM && !(def.remember & REMEMBER_NO_ITEM))
            continue;
        // The stored value is a set of bits, so the open bit is masked out instead of testing the
        // whole value.
        if (!(PrefGetWindowVisible(def.windowPref) & PREF_WINDOW_OPEN))
            continue;
        // A dialog whose menu item is unavailable now stays closed, but its preference is not
        // cleared, so it can come back at a later build.
        if (def.menuItem == NO_MENU_ITEM || GmStartMenuIsItemAvailable(def.menuItem))
            GmViewShowDialog(view, row, true, nullptr);
    }
}

void GmViewRefreshDialogLabels (FrameId view) {
    // Closed dialogs need nothing, since GmViewShowDialog sets the labels of each one it creates.
    for (uint32_t row = 0; row < GM_VIEW_DIALOGS; ++row)
        if (const FrameId dialog = DialogGetFrame(view, row))
            SetLabels(dialog, s_floatingDialogs[row]);
}

void GmViewOnDialogMoved (FrameId view, FrameId frame) {
    // Child codes have this meaning only directly under the view; a frame nested deeper could
    // carry the same number and would be stored under the wrong preference.
    if (!frame || FrameGetParent(frame) != view)
        return;
    const uint32_t code = FrameGetChildCode(frame);
    unsigned pref = NO_WINDOW_PREF;
    // The party window lies outside the dialog codes and has no row to take a preference from, so
    // it is matched by its own code.
    if (code == GM_VIEW_CHILD_PARTY)
        pref = PREF_WINDOW_PARTY;
    else if (code >= GM_VIEW_DIALOG_CHILD_BASE && code < GM_VIEW_DIALOG_CHILD_BASE + GM_VIEW_DIALOGS) {
        const uint32_t row = code - GM_VIEW_DIALOG_CHILD_BASE;
        pref = row == DLG_VENDOR ? PREF_WINDOW_VENDOR : s_floatingDialogs[row].windowPref;
    }
    // Other HUD children and rows without a preference end here, and their move is not stored.
    if (pref >= NO_WINDOW_PREF)
        return;
    FramePlacement placement;
    FrameGetPlacement(frame, &placement);
    PrefWindow window;
    PrefWindowFromPlacement(pref, placement, &window);
    PrefSetWindow(pref, window);
}

//===========================================================================
// The HUD
//===========================================================================
void GmViewCreatePlayHud (FrameId view) {
    const bool outpost = MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
    const HudWindow windows[] = {
        { GM_VIEW_CHILD_NPC_DIALOGUE_1, L"NpcDialogue1", UiFrameQueueProc, 731, 0, NO_LAYER },
        { GM_VIEW_CHILD_NPC_DIALOGUE_2, L"NpcDialogue2", UiFrameQueueProc, 732, 0, NO_LAYER },
    };
    for (const HudWindow & window : windows)
        CreateHudWindow(view, window, (void *)&s_queueNpcDialogue);
    const HudWindow rest[] = {
        { GM_VIEW_CHILD_BUNDLE,           L"Bundle",          GmBundleProc,          734, 0, 2 },
        { GM_VIEW_CHILD_COMPASS,          L"Compass",         CompassProc,           735, 0, -1 },
        { GM_VIEW_CHILD_EFFECTS,          L"Effects",         GmEffectProc,          737, 0x1000, -2 },
    };
    for (const HudWindow & window : rest)
        CreateHudWindow(view, window);
    CreateHudWindow(view, { GM_VIEW_CHILD_HINT, L"Hint", UiFrameQueueProc, 741, 0, NO_LAYER }, (void *)&s_queueHint);
    const HudWindow more[] = {
        { GM_VIEW_CHILD_LEVEL_PROGRESS,   L"LevelProgress",   GmLevelProgressProc,   739, 0, NO_LAYER },
        { GM_VIEW_CHILD_MISSION_PROGRESS, L"MissionProgress", GmMissionProgressProc, 742, 0, NO_LAYER },
        { GM_VIEW_CHILD_SKILL_BAR,        L"SkillBar",        GmSkBarProc,           745,
          outpost ? PLAY_STYLE_SKILL_BAR_OUTPOST : PLAY_STYLE_SKILL_BAR, NO_LAYER },
        { GM_VIEW_CHILD_SKILL_WARMUP,     L"SkillWarmup",     GmSkWarmupProc,        747, 0, 1 },
        { GM_VIEW_CHILD_SKILL_UPKEEP,     L"SkillUpkeep",     GmEffectProc,          748, 0x3000, NO_LAYER },
        { GM_VIEW_CHILD_STAT_ENERGY,      L"StatEnergy",      GmAgentStatusProc,     738, 0x92000, 1 },
        { GM_VIEW_CHILD_STAT_HEALTH,      L"StatHealth",      GmAgentStatusProc,     740, 0xA2000, 1 },
    };
    for (const HudWindow & window : more)
        CreateHudWindow(view, window);
    // Has to follow the creation of the stat, effect and skill windows, because SendAgent passes
    // over a child that does not exist yet.
    GmViewHudSetCharacter(view);
    // The trade button shows only while a trade partner is near.
    const CodedString * tradeText = TextFromId(TEXT_TRADE_BUTTON);
    // The create param is the address of the text pointer, a local that lasts through the call.
    CreateHudWindow(view, { GM_VIEW_CHILD_TRADE_BUTTON, L"BtnTrade", UiCtlTipBtnProc, 39368, 0x20000, NO_LAYER },
        (void *)&tradeText);
    // The button starts hidden under GM_VIEW_HIDE_OWN, a reason separate from the
    // GM_VIEW_HIDE_PLAYER that GmViewRestoreHudWindow uses.
    GmViewSetHide(view, GM_VIEW_CHILD_TRADE_BUTTON, false, GM_VIEW_HIDE_OWN);
    // The map id is compared with MISSIONS before the kind is asked for. An id out of range
    // therefore counts as not of this kind, and the weapon bar is made.
    const bool kind5 = MissionCliGetMap() == MISSION_CLI_MAP_GAME && MissionCliGetMapId() < MISSIONS
        && MissionCliMapIsKind5();
    if (!kind5)
        CreateHudWindow(view, { GM_VIEW_CHILD_WEAPON_BAR, L"WeaponBar", GmWeaponBarProc, 752, 0, NO_LAYER });
}

void GmViewCreateHud (FrameId view) {
    const bool observing = GmViewIsObserving();
    const bool outpost = MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
    // An observer gets these two windows in place of the playing HUD; the windows after this
    // branch do not depend on the observing flag.
    if (observing) {
        CreateHudWindow(view, { GM_VIEW_CHILD_OBSERVE_AUTO, L"ObserveAuto", ObAutoProc, 743, 0, NO_LAYER });
        CreateHudWindow(view, { GM_VIEW_CHILD_OBSERVED_PARTIES, L"ObservedPartiesHud", PtObservedPartiesHudProc, 744,
            0, -3 });
    }
    else
        GmViewCreatePlayHud(view);

    // Tested here as well as in CreateHudWindow, because the entry belongs to the creation:
    // without the test, each further run would queue another GmBlurbProc.
    if (!FrameGetChild(view, GM_VIEW_CHILD_BLURB)) {
        const FrameId blurb = CreateHudWindow(view, { GM_VIEW_CHILD_BLURB, L"Blurb", UiFrameQueueProc, 733, 0,
            NO_LAYER }, (void *)&s_queueBlurb);
        UiQueueItemParams entry = { 0, 0, GmBlurbProc, nullptr };
        FrameSendMsg(blurb, UI_QUEUE_MSG_ENQUEUE, &entry, nullptr);
    }
    CreateHudWindow(view, { GM_VIEW_CHILD_CHAT, L"Chat", GmChatProc, 845, 0, NO_LAYER });
    CreateHudWindow(view, { GM_VIEW_CHILD_DAMAGE_MONITOR, L"DamageMonitor", GmDmgMonitorProc, 51742, 0, 1 });
    // 0 and -1 both count as no district, and then no chooser is made.
    const uint32_t district = MissionCliGetDistrict();
    // The chooser lists the districts of a known map.
    if (outpost && district != 0 && district != (uint32_t)-1 && MissionCliGetMapId() < MISSIONS
        && !FrameGetChild(view, GM_VIEW_CHILD_DISTRICT)) {
        const FrameId chooser = CreateHudWindow(view, { GM_VIEW_CHILD_DISTRICT, L"District", UiCtlDistrictProc, 736,
            0x2000, NO_LAYER });
        const UiDistrict current = { MissionCliGetMapId(), (int32_t)NetCliGetTerritory(),
                                     MissionCliGetDistrictLanguage(), district };
        FrameSendMsg(chooser, UI_CTLDISTRICT_MSG_SET, (void *)&current, nullptr);
    }
    CreateHudWindow(view, { GM_VIEW_CHILD_DN_STAT, L"DnStat", DnStatProc, 57883, 0, NO_LAYER });
    CreateHudWindow(view, { GM_VIEW_CHILD_CLOCK, L"StClock", StClockProc, 78872, 0x800, 9 });
    // The inventory's existence is checked before its bag slot is read. The row lacks
    // REMEMBER_OPEN, so opening the dialog here changes no stored open state.
    if (outpost && ItemCliHasPlayerInventory() && ItemCliInvGetBagItem((int)AUXILIARY_BAG_SLOT))
        GmViewShowDialog(view, DLG_INV_AUXILIARY, true, nullptr);
    // Guarded like the blurb: the container is given its one item together with its creation, so a
    // second run must not add it again.
    if (!FrameGetChild(view, GM_VIEW_CHILD_MISSION_STATUS)) {
        const FrameId status = CreateHudWindow(view, { GM_VIEW_CHILD_MISSION_STATUS, L"MissionStatus",
            UiPlacementContainerProc, 59866, 0, 4 });
        UiQueueItemParams inner = { 0, 0, GmMissionStatusProc, nullptr };
        FrameSendMsg(status, UI_PLACE_MSG_ADD_ITEM, &inner, nullptr);
    }
    CreateHudWindow(view, { GM_VIEW_CHILD_NOTIFY_TEXT, L"NotifyText", UiFrameQueueProc, 51771, 0, NO_LAYER },
        (void *)&s_queueNotify);
    if (ParamGetFlag(PARAM_FLAG_PERF))
        CreateHudWindow(view, { GM_VIEW_CHILD_PERF, L"Perf", GmPerfProc, TEXT_ID_NONE, 0, 8 });
    CreateHudWindow(view, { GM_VIEW_CHILD_SKILL_MONITOR, L"SkillMonitor", GmSkMonitorProc, 746, 0, 1 });
    CreateHudWindow(view, { GM_VIEW_CHILD_START_MENU, L"StartMenuBar", GmStartMenuBarProc, 749, 0x20, 7 });
    CreateHudWindow(view, { GM_VIEW_CHILD_TARGET, L"Target", GmAgentSelectionProc, 750, 0, NO_LAYER });
    GmViewCreateStartMenuIcons(view);
}

void GmViewHudSetCharacter (FrameId view) {
    for (uint32_t code : { GM_VIEW_CHILD_STAT_ENERGY, GM_VIEW_CHILD_STAT_HEALTH })
        SendAgent(view, code, AGENT_STATUS_MSG_SET_AGENT);
    SendAgent(view, GM_VIEW_CHILD_EFFECTS, HUD_MSG_SET_AGENT);
    SendAgent(view, GM_VIEW_CHILD_SKILL_UPKEEP, HUD_MSG_SET_AGENT);
    // The skill bar takes the agent under a message number of its own, FRAME_MSG_EX + 1, where the
    // two effect panels use FRAME_MSG_EX.
    SendAgent(view, GM_VIEW_CHILD_SKILL_BAR, HUD_MSG_SKILL_BAR_SET);
}

//===========================================================================
// Movable HUD windows
//===========================================================================
void GmViewRestoreHudWindow (FrameId view, unsigned index) {
    const MovableSet & set = CurrentSet();
    ASSERT(index < set.count && "customizeIndex < create.codeCount");
    const uint32_t code = set.codes[index];
    const FrameId child = FrameGetChild(view, code);
    // The set also lists windows that need not exist, such as the weapon bar on some maps; these
    // are passed over.
    if (!child)
        return;
    const unsigned pref = set.prefs[index];
    ApplyWindowPref(child, pref);
    // The table overrides the stored state: while playing, child 11 is shown even when its
    // preference lacks the open bit. The result is passed as "shown", so false hides the window
    // for the player's reason.
    const bool shown = set.alwaysShown[index] || (PrefGetWindowVisible(pref) & PREF_WINDOW_OPEN);
    GmViewSetHide(view, code, shown, GM_VIEW_HIDE_PLAYER);
}

void GmViewRestoreHud (FrameId view) {
    for (unsigned index = 0; index < CurrentSet().count; ++index)
        GmViewRestoreHudWindow(view, index);
}

void GmViewOnWindowPrefChanged (FrameId view, unsigned pref) {
    const MovableSet & set = CurrentSet();
    // No preference occurs twice in a set, so the first match is the only one and the direction of
    // the search does not matter. The two sets share no preference either: one that belongs to the
    // other mode matches nothing here and moves no window.
    for (unsigned index = set.count; index-- > 0; )
        if (set.prefs[index] == pref) {
            GmViewRestoreHudWindow(view, index);
            return;
        }
}

void GmViewAnswerCustomize (FrameId view, DlgCustomizeQuery * query) {
    const MovableSet & set = CurrentSet();
    query->parent = view;
    query->count = set.count;
    // The answer points straight into the static tables, so nothing has to be freed. The three
    // arrays are valid for count entries and belong to the mode at the time of the query; a switch
    // between playing and observing needs a new query.
    query->childCodes = set.codes;
    query->flags = set.alwaysShown;
    query->prefs = set.prefs;
    query->firstOverlayCode = CUSTOMIZE_FIRST_OVERLAY;
}

//===========================================================================
// Start-menu items
//===========================================================================
void GmViewCreateStartMenuIcons (FrameId view) {
    // The counter is compared before it is decremented, so it runs from START_MENU_ITEMS - 1 down
    // to 0 and the body never sees a wrapped unsigned value.
    for (uint32_t item = START_MENU_ITEMS; item-- > 0; ) {
        const uint32_t code = GM_VIEW_CHILD_START_ICON_FIRST + item;
        // An icon that already exists is kept, so another call adds only those that are missing.
        if (GmStartMenuIsItemShown(item) && GmStartMenuIsIconPlaced(item) && !FrameGetChild(view, code))
            GmStartMenuCreateIcon(item, view, code);
    }
}

namespace {

const uint32_t OPTIONS_PROMPT_STYLE = 0x254000;
const TextId   TEXT_OPTIONS_PROMPT  = 830;
const TextId   TEXT_PROMPT_FIRST    = 25;
const TextId   TEXT_PROMPT_SECOND   = 26;

// The reverse of the menuItem column in s_floatingDialogs: item 15 gives DLG_QUEST, and the Quest
// row names item 15, so a change in one needs the same change in the other. GM_VIEW_DIALOGS marks
// items 3, 8, 11, 12 and 13, which have no row. Each of them needs its own case in
// GmViewActivateStartMenuItem, since the default branch would run into the row assertion of
// GmViewShowDialog.
const uint32_t s_itemDialogs[START_MENU_ITEMS] = {
    DLG_INV_AGGREGATE, DLG_ATTRIBUTES, DLG_DECK_BUILDER, GM_VIEW_DIALOGS, DLG_FRIENDS, DLG_GUILD, DLG_HELP_GUIDE,
    DLG_INVENTORY, GM_VIEW_DIALOGS, DLG_MAP_WINDOW, DLG_OBSERVE_SELECT, GM_VIEW_DIALOGS, GM_VIEW_DIALOGS,
    GM_VIEW_DIALOGS, DLG_PARTY_SEARCH, DLG_QUEST, DLG_SCORE_CHART,
};

} // namespace

void GmViewOpenOptionsPrompt (FrameId view) {
    // One prompt at a time: a second request leaves the open one as it is.
    if (FrameGetChild(view, GM_VIEW_CHILD_OPTIONS_PROMPT))
        return;
    const CodedString * text = TextFromId(TEXT_OPTIONS_PROMPT);
    const FrameId prompt = FrameCreate(view, OPTIONS_PROMPT_STYLE, GM_VIEW_CHILD_OPTIONS_PROMPT, UiCtlMsgDlgProc,
        (void *)&text, nullptr);
    FrameAddClass(prompt, UiCtlDlgProc, 0);
    FrameSendMsg(prompt, DLG_MSG_MSG_LABEL6, (void *)TextFromId(TEXT_PROMPT_FIRST), nullptr);
    FrameSendMsg(prompt, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_PROMPT_SECOND), nullptr);
}

void GmViewActivateStartMenuItem (FrameId view, uint32_t item) {
    ASSERT(item < START_MENU_ITEMS && "item < START_MENU_ITEMS");
    // A number out of range is a caller's error and asserts above, while an item that is merely
    // unavailable at the moment is ignored quietly.
    if (!GmStartMenuIsItemAvailable(item))
        return;
    switch (item) {
        case 3:
            FrameBroadcastMsg(UI_MSG_OPEN_EXIT_QUESTION, nullptr, nullptr);
            return;
        case 8:
            GmViewToggleWorldMap(view);
            return;
        case 11:
            GmViewOpenOptionsPrompt(view);
            return;
        case 12:
            FrameBroadcastMsg(UI_MSG_OPEN_OPTIONS, nullptr, nullptr);
            return;
        case 13:
            GmViewPartyWindowAction(view);
            return;
        default:
            // Only items with a real row arrive here; choosing the same item again closes its
            // dialog.
            GmViewToggleDialog(view, s_itemDialogs[item], nullptr);
            return;
    }
}
