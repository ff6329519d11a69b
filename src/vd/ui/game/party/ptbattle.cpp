// The battle guide: in a tournament outpost the leader picks the battle the party enters
// (floating dialog "PartyBattle"). Joining closes the window and keeps the party in the
// queue; the player's own close or the leave button takes it out of the queue.
#include "vd/ui/game/party/ptlocal.h"
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/game/tourn/atn.h"
#include "vd/ui/uiart.h"

namespace {

// The two map types that have battle lines. A map of any other type lists nothing, because
// PtBattleEntryTexts refuses every battle there.
const uint32_t MAP_TYPE_A            = 4;
const uint32_t MAP_TYPE_B            = 15;
const uint32_t BUTTON_STYLES         = 0x20100;
const uint32_t EDIT_STYLES           = 0x2C100;
const uint32_t DIALOG_STYLES         = 0x94000;
const uint32_t LABEL_STYLES          = 0x100;
const uint32_t TITLE_STYLES          = 0x80300;
const uint32_t DESC_STYLES           = 0x300;
const uint32_t TEXT_LEAVE            = 24;
const uint32_t TEXT_DETAILS          = 63141;
const uint32_t TEXT_YES              = 25;
const uint32_t TEXT_NO               = 26;
const uint32_t MSGDLG_MSG_OK_TEXT    = 78;
const uint32_t MSGDLG_MSG_CANCEL_TEXT = 76;
const uint32_t MSGDLG_NOTIFY_CONFIRM = 11;
// Raised by an entry towards the list. The guide receives it wrapped inside a
// CTL_FLIST_NOTIFY_ITEM, so it compares this id with the inner notification's and not with its own
// notifyId.
const uint32_t ENTRY_NOTIFY_ACTIVATE = 8;
const float    BUTTON_WIDTH          = 100;
// Equals the image size in s_iconList, so icons are drawn unscaled.
const float    ICON_SIZE             = 64;

// Chooses the column of the text table: type 4 gives 0, type 15 gives 1, anything else -1.
// PtBattleNameSlot numbers the same two types the other way round, so the two results must not be
// exchanged.
int MapTypeIndex (uint32_t mapType) {
    return mapType == MAP_TYPE_A ? 0 : mapType == MAP_TYPE_B ? 1 : -1;
}

} // namespace

//===========================================================================
// Rules
//===========================================================================
uint32_t PtBattleSortCode (uint32_t type) {
    // Indexed by battle type. Type 6 has code 0 and type 7 code 1, so the tournament battles rank
    // ahead of type 0 with code 2. A type of 8 or more is logged and gets 0, which ties with type
    // 6.
    static const uint32_t s_codes[8] = { 2, 3, 5, 4, 7, 6, 0, 1 };
    if (type < 8)
        return s_codes[type];
    LogMsg(2, "Battle type %u is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!", type);
    return 0;
}

// Asks the entry's own text lookup and drops the texts, so a battle is listed exactly when its
// entry can be described.
bool PtBattleListed (uint32_t type, uint32_t mapType) {
    PtBattleTexts texts;
    return PtBattleEntryTexts(type, mapType, &texts);
}

// Writes *texts only when it answers true, so callers must test the result first. Type 2 on a map
// of type 15, for example, gives title 59811, description 59812 and icon 0.
bool PtBattleEntryTexts (uint32_t type, uint32_t mapType, PtBattleTexts * texts) {
    // {title, description} on type-4 maps, then on type-15 maps, and the icon; 0 none.
    static const struct { uint32_t a[2], b[2], icon; } s_rows[PT_BATTLE_TYPES] = {
        { { 59785, 59786 }, { 59787, 59788 }, 1 },
        { { 0, 0 },         { 59892, 59893 }, 0 },
        { { 59807, 59808 }, { 59811, 59812 }, 0 },
        { { 59805, 59806 }, { 59809, 59810 }, 0 },
        { { 59791, 59792 }, { 59874, 59875 }, 0 },
        { { 59789, 59790 }, { 59872, 59873 }, 0 },
        { { 59795, 59796 }, { 59801, 59802 }, 2 },
        { { 59797, 59798 }, { 59803, 59804 }, 3 },
        { { 0, 0 },         { 0, 0 },         0 },
        { { 0, 0 },         { 0, 0 },         0 },
        { { 63135, 63136 }, { 63137, 63138 }, 2 },
    };
    const int map = MapTypeIndex(mapType);
    // These cases are refused without a log line, while the two refusals below are logged. The
    // test also keeps a map index of -1 away from the column choice.
    if (type == 8 || type == 9 || map < 0)
        return false;
    // The type comes from a battle record, so its range is checked before it indexes s_rows.
    if (type >= PT_BATTLE_TYPES) {
        LogMsg(2, "Battle guide: battle type %u is unknown: not listed", type);
        return false;
    }
    // A title of 0 marks a missing line: type 1 has texts on maps of type 15 but none on maps of
    // type 4.
    const uint32_t * row = map == 0 ? s_rows[type].a : s_rows[type].b;
    if (!row[0]) {
        LogMsg(2, "Battle guide: battle type %u has no line on maps of type %u: not listed", type, mapType);
        return false;
    }
    *texts = { row[0], row[1], s_rows[type].icon };
    return true;
}

// A pure function of its arguments: Renew gathers the window's state and applies the answer. The
// initial values, text 59780 with everything off, serve for no selection and for the types without
// a case.
PtBattleButtons PtBattleButtonState (uint32_t type, bool teamNameEmpty, uint32_t ticketType) {
    PtBattleButtons b = { 59780, false, false, false };
    switch (type) {
        case 0: case 1: case 2: case 4:
            b.mainText = 59871;
            b.mainEnabled = true;
            break;
        // The one type that takes a team name. It shows the name row and keeps the main button off
        // until something is typed.
        case 3:
            b.mainText = 63140;
            b.mainEnabled = !teamNameEmpty;
            b.nameRow = true;
            break;
        case 5:
            b.mainText = 63140;
            b.mainEnabled = true;
            break;
        case 6:
            b.mainText = 59783;
            b.mainEnabled = true;
            break;
        case 7:
            b.mainText = 59784;
            // Ticket type 1 turns the button off; a tournament without a known ticket type leaves
            // it on.
            b.mainEnabled = ticketType != 1;
            break;
        // Shares its label with type 6, but mainEnabled stays false.
        case 10:
            b.mainText = 59783;
            break;
        default:
            return b;
    }
    // Types 8 and 9 fall in this range but have already returned through the default case, so the
    // details button shows for 6, 7 and 10.
    b.details = type >= 6 && type <= 10;
    return b;
}

int PtBattleNameSlot (uint32_t mapType) {
    // The game context keeps map type 15's name first.
    return mapType == MAP_TYPE_B ? 0 : mapType == MAP_TYPE_A ? 1 : -1;
}

// Counts characters without the terminator; callers add 1 for it. The larger answer, 32, is why
// the name buffers in this file hold 33.
unsigned PtBattleNameChars (uint32_t mapType) {
    return mapType == MAP_TYPE_A ? 32 : 20;
}

namespace {

// The battle's tournament as the guide reads it: its name text, two numbers and ticket.
struct Tournament {
    // Tells an unknown tournament, whose battles Fill leaves out, from a known one that merely
    // lacks a usable ticket type.
    bool     found;
    uint32_t nameText;
    uint32_t first, second;
    uint32_t ticketType;    // PT_BATTLE_TICKET_NONE outside the table
};

// Answers a usable record in every case: without a tournament the name is PT_TEXT_NONE and the
// ticket PT_BATTLE_TICKET_NONE, so callers may encode nameText without checking found.
Tournament BattleTournament (const PartyBattle & battle) {
    Tournament t = { false, PT_TEXT_NONE, 0, 0, PT_BATTLE_TICKET_NONE };
    AtnTourn tourn;
    // Id 0 means the battle has no tournament and skips the lookup.
    if (!battle.tournamentId || !AtnTournFind(battle.tournamentId, &tourn))
        return t;
    t.found = true;
    t.nameText = tourn.nameText;
    // The two numbers the tournament's notice names too.
    t.first = tourn.roundTotal;
    t.second = tourn.roundCurrent;
    // Ticket types from PT_BATTLE_TICKET_NONE up stay at that value, which keeps them from
    // reaching ConstTournamentGetTicketText in the entry.
    if (tourn.ticketType < PT_BATTLE_TICKET_NONE)
        t.ticketType = tourn.ticketType;
    else
        LogMsg(2, "Battle guide: tournament %u has ticket type %u: no ticket line", tourn.id, tourn.ticketType);
    return t;
}

// Reads the current map on each call. Entries use it while they are created; the window keeps the
// value it read at its own creation in m_mapType.
uint32_t MapType () {
    return PtUtilMap().mapType;
}

//===========================================================================
// Battle entry (item id: the battle id)
//===========================================================================
const uint32_t ICON_IMAGES = 4;

// Four 64 x 64 images of art 128 x 128.
UiArtClassImageList s_iconList({ 283989, GR_FORMAT_ARGB8888, 7, 0, { 64, 64 }, { 128, 128 }, ICON_IMAGES });

// One line of the battle list: an icon, a title and a description over a selection highlight. The
// texts are set once at creation, and changes reach the screen because the guide removes all
// entries and creates them anew. An entry changes no selection itself; it reports clicks upwards
// and draws what the list tells it.
class CPtBattleEntry : public UiCtlInstance {
public:
    // Class messages go to the shared image list first, so the icons belong to the entry class and
    // not to a single entry. What the list does not take gets the default handling.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        if (s_iconList.OnClassMsg(hdr))
            return 0;
        return FrameDefProc(hdr, data, result);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // Both messages end in the same send: the value is 1 for select and 0 for unselect.
            case CTL_FLIST_ITEM_MSG_SELECT:
            case CTL_FLIST_ITEM_MSG_UNSELECT:
                FrameSendMsg(Child(1), GM_CTL_SELECTION_MSG_SELECT,
                    (void *)(uintptr_t)(hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT), nullptr);
                return 0;
            case PT_BATTLE_ENTRY_MSG_ICON:
                *(uint32_t *)result = m_icon;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        // The list gives each item its battle id as child code. It has to be read before Renew,
        // which looks the battle up by it.
        m_battleId = FrameGetChildCode(m_frameId);
        FrameCreate(m_frameId, 0x300, PT_BATTLE_ENTRY_CHILD_ICON, CtlImageListProc, nullptr, nullptr);
        // The highlight has the bare child code 1, which OnMsg, OnMouseOver and OnLayout use to
        // find it again. Its layer of -1 puts it behind the icon and the texts.
        const FrameId highlight = FrameCreate(m_frameId, 0, 1, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetLayer(highlight, -1);
        FrameCreate(m_frameId, DESC_STYLES, PT_BATTLE_ENTRY_CHILD_DESC, CtlTextProc, nullptr, nullptr);
        FrameCreate(m_frameId, TITLE_STYLES, PT_BATTLE_ENTRY_CHILD_TITLE, CtlTextProc, nullptr, nullptr);
        // Clears the mouse flags of the four children, so that presses and hovering over the icon
        // or the texts count for the entry as a whole.
        for (uint32_t code : { 0u, 1u, 2u, 3u })
            FrameSetMouseFlags(Child(code), 0, 0xFFFFFFFF);
        Renew();
    }
    // The left button selects; a double click also activates.
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        if (!mouse || mouse->button != 0)
            return;
        // The selection is reported before the activation because the guide's Press acts on the
        // list's selected battle, not on the id sent here. In the other order a double click could
        // act on the battle selected before.
        FrameNotifyParent(m_frameId, CTL_FLIST_ITEM_NOTIFY_SELECT, m_battleId, 0);
        if (mouse->flag & 1)
            FrameNotifyParent(m_frameId, ENTRY_NOTIFY_ACTIVATE, m_battleId, 0);
    }
    void OnMouseOver (void * data) override {
        if (const FrameId highlight = Child(1))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_HIGHLIGHT, data, nullptr);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // The highlight covers the whole entry, insets included, while Stack places the other
        // three children inside them.
        FrameSetRect(Child(1), { 0, 0 }, { layout.width, layout.height });
        Stack(layout.width, layout.height, true);
    }
    // Takes the width offered and answers the height Stack finds for it. Measuring and layout
    // share Stack, so the height asked for is the height the children need.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, Stack(measure.width, 0, false) };
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    float Stack (float width, float height, bool place);
    void Renew ();

    uint32_t m_battleId = 0;
    // Index into s_iconList; stays 0 while the battle has no texts.
    uint32_t m_icon = 0;
};

// Within an inset of half a text line (rounded up): the icon at the top left, the title
// and under it the description beside the icon. Answers the height they take: the
// taller of the icon and the texts, with the insets.
float CPtBattleEntry::Stack (float width, float height, bool place) {
    // With a text height of 15 the inset is 8 and the texts start at x = 72. An entry 300 wide
    // then leaves them 300 - 72 - 8 = 220.
    const float inset = std::ceil(FrameGetTextHeight(m_frameId) / 2);
    const float x = inset + ICON_SIZE;
    // An entry too narrow for the icon and the insets gives the texts a width of 0 instead of a
    // negative one.
    const float textWidth = width > x + inset ? width - x - inset : 0;
    FrameSizeF title = {}, desc = {};
    FrameMeasure(Child(PT_BATTLE_ENTRY_CHILD_TITLE), &title, { textWidth, 0 });
    FrameMeasure(Child(PT_BATTLE_ENTRY_CHILD_DESC), &desc, { textWidth, 0 });
    if (place) {
        // Rectangles are given by their lower left corner with y counting upwards. In an entry 80
        // high with an inset of 8, top is 72 and the icon's lower edge lies at 72 - 64 = 8.
        const float top = height - inset;
        FrameSetRect(Child(PT_BATTLE_ENTRY_CHILD_ICON), { inset, top - ICON_SIZE }, { ICON_SIZE, ICON_SIZE });
        FrameSetRect(Child(PT_BATTLE_ENTRY_CHILD_TITLE), { x, top - title.h }, { textWidth, title.h });
        FrameSetRect(Child(PT_BATTLE_ENTRY_CHILD_DESC), { x, top - title.h - desc.h }, { textWidth, desc.h });
    }
    // Texts of 16 and 30 add up to 46, less than the icon's 64, so the entry is 64 + 16 = 80 high
    // at an inset of 8.
    return std::max(ICON_SIZE, title.h + desc.h) + 2 * inset;
}

// Fills the children from the party client's battle record. When the battle is gone or has no
// texts on this map, the entry stays blank.
void CPtBattleEntry::Renew () {
    const PartyBattle * battle = PartyCliBattleGet(m_battleId);
    PtBattleTexts texts;
    if (!battle || !PtBattleEntryTexts(battle->type, MapType(), &texts))
        return;
    m_icon = texts.icon;
    // Skips the icon when the image list is not there or the index lies outside its four images;
    // the texts are set all the same.
    if (s_iconList && m_icon < ICON_IMAGES)
        CtlImageListSetImage(Child(PT_BATTLE_ENTRY_CHILD_ICON), s_iconList, m_icon);
    const CodedString * title = nullptr;
    const CodedString * desc = nullptr;
    const Tournament tourn = BattleTournament(*battle);
    const CodedString * tournName = TextFromId(tourn.nameText);
    // The types differ in what their texts take as parameters: the battle's own name, the
    // tournament's name, or nothing. TextEncode reads pairs of parameter id and value up to a
    // closing 0, so each call needs that 0.
    switch (battle->type) {
        case 2:
            title = TextEncode(texts.title, TEXT_PARAM_STR_FIRST, battle->name, 0);
            desc = TextEncode(texts.description, TEXT_PARAM_STR_FIRST, battle->name, 0);
            break;
        case 4:
            title = TextEncode(texts.title, TEXT_PARAM_STR_FIRST, battle->name, 0);
            desc = TextEncode(texts.description, TEXT_PARAM_STR_FIRST, battle->name, TEXT_PARAM_NUM_FIRST,
                battle->value1, 0);
            break;
        case 6:
            title = TextEncode(texts.title, TEXT_PARAM_CODED_FIRST, tournName, 0);
            // The description names the ticket, so without a known ticket type it is left null and
            // becomes PT_TEXT_NONE below. The parameters are the round total, the ticket's text
            // and the current round, in that order.
            desc = tourn.ticketType < PT_BATTLE_TICKET_NONE
                ? TextEncode(texts.description, TEXT_PARAM_NUM_FIRST, tourn.first, TEXT_PARAM_CODED_FIRST,
                      TextFromId(ConstTournamentGetTicketText(tourn.ticketType)), TEXT_PARAM_NUM_FIRST + 1,
                      tourn.second, 0)
                : nullptr;
            break;
        case 7:
            title = TextEncode(texts.title, TEXT_PARAM_CODED_FIRST, tournName, 0);
            desc = TextFromId(texts.description);
            break;
        default:
            title = TextFromId(texts.title);
            desc = TextFromId(texts.description);
            break;
    }
    CtlTextSetCodedText(Child(PT_BATTLE_ENTRY_CHILD_TITLE), title);
    CtlTextSetCodedText(Child(PT_BATTLE_ENTRY_CHILD_DESC), desc ? desc : TextFromId(PT_TEXT_NONE));
}

// Compares two list items through their battles' sort codes; an item whose battle is gone answers
// false. Type 0 (code 2) sorts after type 6 (code 0), and equal codes answer true.
bool BattleSortsAfter (FrameId a, FrameId b) {
    const PartyBattle * ba = PartyCliBattleGet(FrameGetChildCode(a));
    const PartyBattle * bb = PartyCliBattleGet(FrameGetChildCode(b));
    if (!ba || !bb)
        return false;
    return PtBattleSortCode(ba->type) >= PtBattleSortCode(bb->type);
}

//===========================================================================
// The window
//===========================================================================
class CPtBattleGuide : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // The party client's battles changed. The whole list is built again, since entries do not
        // follow changes themselves.
        if (hdr.msgId == PARTY_UI_MSG_BATTLES) {
            Rebuild();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override;
    void OnCloseQuery (void * result) override;
    void OnChildNotify (void * data) override;
    void OnLayout (void * data) override;

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The entries are children of the scrolling view's page, not of the view, so looking up a
    // battle id or walking the items has to start here.
    FrameId List () const { return CtlViewGetPage(Child(PT_BATTLE_CHILD_LIST)); }
    // Whether the list, the name box and the main button are all there: not while the
    // window is taken apart (with the game view), when the name box losing its focus can
    // still report a change after the list has gone.
    bool Whole () const {
        const FrameId view = Child(PT_BATTLE_CHILD_LIST);
        return view && CtlViewGetPage(view) && Child(PT_BATTLE_CHILD_NAME) && Child(PT_BATTLE_CHILD_MAIN);
    }
    // Null without a selection and also when the selected battle has left the party client. The
    // record belongs to the client, so it is fetched anew for each use and not kept.
    const PartyBattle * Selected () const;
    void Fill ();
    void Rebuild ();
    void Renew ();
    void Press ();
    void Join (uint32_t battleId, const wchar_t name[]);
    void Leave ();
    bool TeamNameEmpty () const;
    void RememberName ();

    // Read once in OnCreate. The length limit of the name, its slot in the game context and the
    // window's texts all follow this one value.
    uint32_t m_mapType = 0;
    bool     m_done = false;        // joined or left: closing sends nothing more
};

// Builds the children, then restores the earlier name and the earlier kind of battle from the game
// context. The name box and the list must exist before that, and the final Renew brings the
// buttons in line with whatever got selected.
void CPtBattleGuide::OnCreate (void *) {
    m_mapType = MapType();
    // Read before any child's notification renews the buttons and writes it again.
    GmContext * context = GmContextGet();
    const uint32_t rememberedType = context ? context->partyBattleKind : PT_BATTLE_TYPE_NONE;
    const CtlBtnCreateParam main = { TextFromId(59780) };
    FrameCreate(m_frameId, BUTTON_STYLES, PT_BATTLE_CHILD_MAIN, UiCtlBtnProc, (void *)&main, nullptr);
    const CtlBtnCreateParam leave = { TextFromId(TEXT_LEAVE) };
    FrameCreate(m_frameId, BUTTON_STYLES, PT_BATTLE_CHILD_LEAVE, UiCtlBtnProc, (void *)&leave, nullptr);
    const CtlBtnCreateParam details = { TextFromId(TEXT_DETAILS) };
    FrameCreate(m_frameId, BUTTON_STYLES, PT_BATTLE_CHILD_DETAILS, UiCtlBtnProc, (void *)&details, nullptr);
    const FrameId edit = FrameCreate(m_frameId, EDIT_STYLES, PT_BATTLE_CHILD_NAME, UiCtlEditBoxProc, nullptr, nullptr);
    // The limit includes the terminator: 33 on a map of type 4, otherwise 21. RememberName and
    // Press read the box with the same count.
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(PtBattleNameChars(m_mapType) + 1), nullptr);
    const CtlViewChildParams page = { 0, CtlFrameListSelProc, nullptr };
    FrameCreate(m_frameId, 0x20000, PT_BATTLE_CHILD_LIST, UiCtlViewProc, (void *)&page, nullptr);
    // Set before Fill, which sorts the list as its last step.
    CtlFrameListSetSortFunc(List(), BattleSortsAfter);
    FrameCreate(m_frameId, LABEL_STYLES, PT_BATTLE_CHILD_LABEL, CtlTextProc, nullptr, nullptr);

    const int slot = PtBattleNameSlot(m_mapType);
    // The window still opens on such a map, with an empty list and without a title or a remembered
    // name.
    if (slot < 0)
        LogMsg(2, "Battle guide: opened on a map of type %u, which has no battles", m_mapType);
    // A stored name includes its terminator, so a count of 0 means that nothing was stored yet,
    // and Ptr() gives a terminated string otherwise.
    if (context && slot >= 0 && context->battleName[slot].Count())
        CtlEditSetText(edit, context->battleName[slot].Ptr());
    Fill();
    // Battle ids are not remembered, just the type, so the first listed battle of that type is
    // selected. If there is none, the window opens without this selection.
    if (rememberedType != PT_BATTLE_TYPE_NONE) {
        uint32_t cursor = 0;
        for (FrameId item = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(List(), FRAME_REL_CHILD_NEXT, item)) {
            const PartyBattle * battle = PartyCliBattleGet(FrameGetChildCode(item));
            if (battle && battle->type == rememberedType) {
                cursor = battle->battleId;
                break;
            }
        }
        if (cursor)
            CtlFrameListSelect(List(), cursor);
    }
    if (slot >= 0)
        FrameSetTitle(m_frameId, TextFromId(m_mapType == MAP_TYPE_A ? 61770 : 61771));
    Renew();
    // Subscribed last, when the children that Rebuild works on exist.
    FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_BATTLES);
}

// The choices outlive the window in the game context: the team name as typed, the type
// of the battle selected.
void CPtBattleGuide::RememberName () {
    GmContext * context = GmContextGet();
    const int slot = PtBattleNameSlot(m_mapType);
    if (!context || slot < 0)
        return;
    // Zeroed and sized for the longer limit of 32 characters plus the terminator, so the copy
    // below finds an end.
    wchar_t name[33] = {};
    CtlEditGetText(Child(PT_BATTLE_CHILD_NAME), PtBattleNameChars(m_mapType) + 1, name);
    TArray<wchar_t> & stored = context->battleName[slot];
    stored.SetCount(0);
    // Copies up to and including the terminator: "Ab" is stored as three elements and an emptied
    // box as one. OnCreate relies on the terminator when it hands the array back as a string.
    for (const wchar_t * c = name; ; ++c) {
        stored.Add(*c);
        if (!*c)
            break;
    }
}

void CPtBattleGuide::OnCloseQuery (void *) {
    // Closing by any means but a join takes the party out of the queue.
    if (!m_done) {
        // Set before the request goes out, so a further close query sends no second one.
        m_done = true;
        PartyCliCancelWait();
    }
}

// Goes from the list's selected id to the client's record; the two can disagree between a change
// of the battles and the rebuild.
const PartyBattle * CPtBattleGuide::Selected () const {
    uint32_t id = 0;
    return CtlFrameListGetSelection(List(), &id) ? PartyCliBattleGet(id) : nullptr;
}

bool CPtBattleGuide::TeamNameEmpty () const {
    // Room for one character and the terminator is enough to tell whether the box is empty. A
    // blank counts as a name.
    wchar_t first[2] = {};
    CtlEditGetText(Child(PT_BATTLE_CHILD_NAME), 2, first);
    return first[0] == 0;
}

// Adds the battles this map can show and does not clear the list first; Rebuild does that before
// it calls.
void CPtBattleGuide::Fill () {
    uint32_t cursor = 0;
    while (const PartyBattle * battle = PartyCliBattleGetNext(&cursor)) {
        // Id 0 stands for no battle in this window's selection handling, so it cannot be an item.
        // The last test skips a battle already listed, since its id is the item's child code.
        if (!battle->battleId || !PtBattleListed(battle->type, m_mapType) || FrameGetChild(List(), battle->battleId))
            continue;
        // A tournament battle needs its tournament to describe it.
        if ((battle->type == 6 || battle->type == 7) && !BattleTournament(*battle).found) {
            LogMsg(2, "Battle guide: battle %u names tournament %u, which is unknown: not listed", battle->battleId,
                battle->tournamentId);
            continue;
        }
        // The extra template argument brings CPtBattleEntry's class message handler in, which
        // looks after the shared icons.
        CtlFrameListAddItem(List(), 0, battle->battleId,
            UiCtlInstanceProc<CPtBattleEntry, UiCtlClassMsgPre<CPtBattleEntry>>, nullptr);
    }
    CtlFrameListSort(List());
}

void CPtBattleGuide::Rebuild () {
    // The selection is saved first because removing the entries drops it. It is set again only if
    // that battle is still listed after Fill.
    uint32_t selected = 0;
    CtlFrameListGetSelection(List(), &selected);
    FrameSendMsg(List(), CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    Fill();
    if (selected && FrameGetChild(List(), selected))
        CtlFrameListSelect(List(), selected);
    // A confirmation for a tournament no battle offers any more goes.
    if (const FrameId confirm = Child(PT_BATTLE_CHILD_CONFIRM)) {
        // Press stored the tournament id in the dialog's user data. The dialog stays open as long
        // as some battle of type 7 names that tournament, even if it is not the battle first
        // chosen.
        const uint32_t tournament = FrameGetUserData(confirm);
        bool offered = false;
        uint32_t cursor = 0;
        while (const PartyBattle * battle = PartyCliBattleGetNext(&cursor))
            offered = offered || (battle->type == 7 && battle->tournamentId == tournament);
        if (!offered)
            FrameDestroy(confirm);
    }
    // Needed even when the same battle is selected again, as its record may have changed.
    Renew();
}

// Brings the buttons, the name row and the remembered type in line with the selection and the
// typed name. Whatever changes one of those two has to end up here.
void CPtBattleGuide::Renew () {
    const PartyBattle * battle = Selected();
    const uint32_t type = battle ? battle->type : PT_BATTLE_TYPE_NONE;
    // The ticket matters to the main button for type 7 alone, so other battles skip the tournament
    // lookup.
    const uint32_t ticket = battle && type == 7 ? BattleTournament(*battle).ticketType : PT_BATTLE_TICKET_NONE;
    const PtBattleButtons b = PtBattleButtonState(type, TeamNameEmpty(), ticket);
    const FrameId main = Child(PT_BATTLE_CHILD_MAIN);
    FrameSendMsg(main, CTLBTN_MSG_SET_TEXT, (void *)TextFromId(b.mainText), nullptr);
    // Press reads this enabled state back, so it decides about the Enter key and double clicks
    // too.
    FrameEnable(main, b.mainEnabled);
    FrameShow(Child(PT_BATTLE_CHILD_DETAILS), b.details);
    FrameShow(Child(PT_BATTLE_CHILD_NAME), b.nameRow);
    FrameShow(Child(PT_BATTLE_CHILD_LABEL), b.nameRow);
    if (b.nameRow)
        CtlTextSetCodedText(Child(PT_BATTLE_CHILD_LABEL), TextFromId(m_mapType == MAP_TYPE_A ? 59813 : 59814));
    // Written on each renewal, including the value for no selection. OnCreate therefore reads the
    // old one before it creates children.
    if (GmContext * context = GmContextGet())
        context->partyBattleKind = type;
    // Showing or hiding the name row and the details button moves the list's lower edge and the
    // buttons.
    FrameInvalidateLayout(m_frameId);
}

void CPtBattleGuide::Join (uint32_t battleId, const wchar_t name[]) {
    // Has to come before FrameClose: otherwise the close query would cancel the wait and take the
    // party out of the queue it just joined.
    m_done = true;
    PartyCliJoinBattle(battleId, name);
    FrameClose(m_frameId);
}

void CPtBattleGuide::Leave () {
    // Marks the cancel as sent, so the close query that follows does not repeat it.
    m_done = true;
    PartyCliCancelWait();
    FrameClose(m_frameId);
}

// Reached by the main button, by Enter in the name box and by a double click on an entry. The last
// two do not pass through the button, hence the test of its enabled state.
void CPtBattleGuide::Press () {
    const PartyBattle * battle = Selected();
    if (!battle || !FrameIsEnabled(Child(PT_BATTLE_CHILD_MAIN)))
        return;
    if (battle->type == 7) {
        // The dialog has a fixed child code, so an earlier one is removed before the new one is
        // created.
        if (const FrameId earlier = Child(PT_BATTLE_CHILD_CONFIRM))
            FrameDestroy(earlier);
        const CodedString * text = TextEncode(m_mapType == MAP_TYPE_A ? 63142 : 63143, TEXT_PARAM_CODED_FIRST,
            TextFromId(BattleTournament(*battle).nameText), 0);
        const FrameId dialog = FrameCreate(m_frameId, DIALOG_STYLES, PT_BATTLE_CHILD_CONFIRM, UiCtlMsgDlgProc,
            (void *)&text, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        FrameSendMsg(dialog, MSGDLG_MSG_OK_TEXT, (void *)TextFromId(TEXT_YES), nullptr);
        FrameSendMsg(dialog, MSGDLG_MSG_CANCEL_TEXT, (void *)TextFromId(TEXT_NO), nullptr);
        // Keeps the tournament and not the battle: the battles may change while the dialog is
        // open, and the confirmation looks for a matching one again.
        FrameSetUserData(dialog, battle->tournamentId);
        return;
    }
    // Stays empty for every type but 3, even if the hidden name box still holds a remembered name.
    wchar_t name[33] = {};
    if (battle->type == 3)
        CtlEditGetText(Child(PT_BATTLE_CHILD_NAME), PtBattleNameChars(m_mapType) + 1, name);
    Join(battle->battleId, name);
}

void CPtBattleGuide::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    if (!Whole())
        return;
    switch (notify.childCode) {
        case PT_BATTLE_CHILD_MAIN:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                Press();
            break;
        case PT_BATTLE_CHILD_LEAVE:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                Leave();
            break;
        case PT_BATTLE_CHILD_DETAILS:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                const PartyBattle * battle = Selected();
                if (battle) {
                    uint32_t tournament = battle->tournamentId;
                    // Passes the address of a local, which receivers may read only during the
                    // broadcast.
                    FrameBroadcastMsg(ATN_UI_MSG_SHOW_DETAILS, &tournament, nullptr);
                }
            }
            break;
        case PT_BATTLE_CHILD_NAME:
            if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                // The name is stored on each change, so it outlives the window however it closes.
                // Renew follows because the first character typed or the last one erased switches
                // the main button for type 3.
                RememberName();
                Renew();
            }
            else if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER)
                Press();
            break;
        case PT_BATTLE_CHILD_LIST:
            // Losing the selection counts as well, since the buttons then have to go back to their
            // state without a battle. The branch below unpacks an entry's own notification from
            // value1 to find a double click.
            if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED || notify.notifyId == CTL_FLIST_NOTIFY_UNSELECTED)
                Renew();
            else if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM && notify.value1
                     && ((const FrameNotifyMsg *)notify.value1)->notifyId == ENTRY_NOTIFY_ACTIVATE)
                Press();
            break;
        case PT_BATTLE_CHILD_CONFIRM:
            if (notify.notifyId == MSGDLG_NOTIFY_CONFIRM) {
                // Read before the dialog is destroyed, because the id is stored in the dialog
                // itself.
                const uint32_t tournament = FrameGetUserData(notify.childId);
                FrameDestroy(notify.childId);
                uint32_t cursor = 0;
                // Takes the first battle of type 7 for the tournament. It returns right after
                // Join, which has closed the window. If none is left, the dialog is gone but the
                // guide stays open.
                while (const PartyBattle * battle = PartyCliBattleGetNext(&cursor)) {
                    if (battle->type == 7 && battle->tournamentId == tournament) {
                        Join(battle->battleId, L"");
                        return;
                    }
                }
                LogMsg(2, "Battle guide: no battle of tournament %u to join", tournament);
            }
            break;
        default:
            break;
    }
}

// Leave, main and details (when shown) along the bottom from the right edge, each at
// least BUTTON_WIDTH wide and as high as the tallest; above them, when shown, the label
// and the team name box beside it; the list above.
void CPtBattleGuide::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    // In order from the right edge. At a width of 400, a leave button measured at 80 is widened to
    // 100 and placed at 300; a main button of 120 follows at 180.
    static const uint32_t s_buttons[] = { PT_BATTLE_CHILD_LEAVE, PT_BATTLE_CHILD_MAIN, PT_BATTLE_CHILD_DETAILS };
    FrameSizeF sizes[ARRSIZE(s_buttons)] = {};
    float h = 0;
    for (unsigned i = 0; i < ARRSIZE(s_buttons); ++i) {
        // Hidden buttons are measured too, so the row keeps its height when the details button
        // appears or goes.
        FrameMeasure(Child(s_buttons[i]), &sizes[i], { 0, 0 });
        h = std::max(h, sizes[i].h);
    }
    float right = layout.width;
    for (unsigned i = 0; i < ARRSIZE(s_buttons); ++i) {
        if (!FrameIsShown(Child(s_buttons[i])))
            continue;
        const float w = std::max(sizes[i].w, BUTTON_WIDTH);
        right -= w;
        FrameSetRect(Child(s_buttons[i]), { right, 0 }, { w, h });
    }
    float bottom = h;
    // Renew shows the label and the name box together, so the box's state stands for the whole
    // row.
    if (FrameIsShown(Child(PT_BATTLE_CHILD_NAME))) {
        FrameSizeF label = {}, edit = {};
        FrameMeasure(Child(PT_BATTLE_CHILD_LABEL), &label, { 0, 0 });
        FrameMeasure(Child(PT_BATTLE_CHILD_NAME), &edit, { 0, 0 });
        const float row = std::max(label.h, edit.h);
        // Cut to the window's width, which keeps the width left for the name box from going below
        // 0.
        const float labelWidth = std::min(label.w, layout.width);
        // Centres the label on the row: a label 16 high in a row of 24 is raised by 4.
        FrameSetRect(Child(PT_BATTLE_CHILD_LABEL), { 0, bottom + (row - label.h) / 2 }, { labelWidth, label.h });
        FrameSetRect(Child(PT_BATTLE_CHILD_NAME), { labelWidth, bottom }, { layout.width - labelWidth, row });
        bottom += row;
    }
    // The list gets what remains above the rows, or a height of 0 when they already fill the
    // window.
    FrameSetRect(Child(PT_BATTLE_CHILD_LIST), { 0, bottom }, { layout.width, layout.height > bottom ? layout.height - bottom : 0 });
}

} // namespace

uint32_t PtBattleGuideProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtBattleGuide>(hdr, data, result);
}
