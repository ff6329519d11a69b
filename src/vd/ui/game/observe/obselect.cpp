// The game selection window: its game list, categories, entries, card and automatic
// option (see observe.h).
//
// A choice travels up: an entry asks its category's list to select it, the category
// tells the game list {category, key}, which clears the other categories, shows the
// game on the card and tells the window. The window keeps the selected key and whether
// an observe request is pending; the Observe button is enabled only with a selection and
// no request pending.
#include "vd/ui/game/observe/observe.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constcolor.h"
#include "vd/const/constmission.h"
#include "vd/const/consttime.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlcollapsible.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/observe/obpicker.h"
#include "vd/ui/uireauth.h"
#include "vd/ui/uitabard.h"

namespace {

// Game text ids. TEXT_EVENT_NUMBER is also what HeaderName tests for, since it is the one header
// text that needs a number filled in; TEXT_LITERAL carries plain strings through the coded text
// functions.
enum : TextId {
    TEXT_CLOSE = 40, TEXT_OBSERVE = 827, TEXT_TIME = 829, TEXT_HINT = 831, TEXT_EMPTY = 832, TEXT_VERSUS = 833,
    TEXT_ONE_SIDE = 834, TEXT_TWO_SIDES = 835, TEXT_UNNAMED = 3, TEXT_LITERAL = 8, TEXT_EVENT_NUMBER = 2670,
    TEXT_AUTO = 50512, TEXT_AUTO_LABEL = 50511, TEXT_MIN_SEC = 1130,
};
const uint32_t COLOR_PLAIN    = 0xFFF0F0F0;
const uint32_t COLOR_SELECTED = 0xFFFFEAB8;
// The tabard color used when there is no team, or when the team's teamColorId is 0.
const uint32_t NO_TEAM_COLOR  = 7;
// Values of a game's value3. With any other value an entry is titled TEXT_UNNAMED, and the card
// treats the game as having a single side.
const uint32_t LAYOUT_ONE     = 1;
const uint32_t LAYOUT_TWO     = 2;

// Categories' and entries' messages.
const uint32_t CAT_MSG_CLEAR_SEL    = 70;
// Where a message takes a key, the key itself is cast into the data pointer; it is not an address.
// ADD and COLLECT do pass addresses, which need to be good only during the send.
const uint32_t CAT_MSG_ADD          = 72;   // data: const MissionCliObserveInfo *
const uint32_t CAT_MSG_COLLECT      = 73;   // data: ObCollect *
const uint32_t CAT_MSG_IS_EMPTY     = 74;   // result: uint32_t
const uint32_t CAT_MSG_SELECTED     = 76;   // result: uint32_t key, 0 none
const uint32_t CAT_MSG_REMOVE       = 77;   // value: the key
const uint32_t CAT_MSG_SELECT_FIRST = 78;   // result: uint32_t key, 0 none
const uint32_t CAT_MSG_SELECT_KEY   = 79;   // value: the key (when it is the category's)
const uint32_t CAT_NOTIFY_DOUBLE    = 8;
const uint32_t CAT_NOTIFY_TOGGLED   = 9;
const uint32_t CAT_NOTIFY_CHOSEN    = 11;   // value1 category, value2 key
// The same number as CAT_NOTIFY_DOUBLE without a clash: this one goes from an entry to its
// category, the other from a category to the game list, and each is read at its own level.
const uint32_t ENTRY_NOTIFY_DOUBLE  = 8;
const uint32_t ENTRY_CHILD_SELECT   = 1;
const uint32_t ENTRY_CHILD_EVENT    = 2;
const uint32_t ENTRY_CHILD_TITLE    = 3;

// The list's notifications to the window.
const uint32_t LIST_NOTIFY_TOGGLED  = 6;
const uint32_t LIST_NOTIFY_OBSERVE  = 7;
const uint32_t LIST_NOTIFY_SELECTED = 8;    // value1: the key, 0 none

// Both timers may have code 0 because they are set on different frames, the window and the card,
// and each frame checks only its own.
const uint32_t TIMER_REFRESH = 0;
const uint32_t TIMER_CARD    = 0;
const uint32_t MINUTE_MS     = 60000;
const float    BUTTON_MIN_W  = 120;
const float    GAP           = 4;

// A team name from the server is plain text: shown through the literal text.
const CodedString * TeamName (const MissionCliObserveTeam & team) {
    return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, team.name ? team.name : L"", 0);
}

// The coded header of a game's category.
const CodedString * HeaderName (uint32_t category, uint32_t gameType, uint32_t event) {
    const uint32_t text = ObCategoryHeaderText(category, gameType, event);
    // Only the numbered event text takes a parameter; every other header text is complete by its
    // id.
    if (text == TEXT_EVENT_NUMBER)
        return TextEncode(TEXT_EVENT_NUMBER, TEXT_PARAM_NUM_FIRST, event, 0);
    return TextFromId(text);
}

// Appends and never clears, so that several categories can add their keys in turn to one vector
// during a single OB_LIST_MSG_COLLECT.
void CollectKeys (const std::vector<uint32_t> & from, std::vector<uint32_t> * to) {
    to->insert(to->end(), from.begin(), from.end());
}

//===========================================================================
// Entry: a game's line; its frame's user data holds the game's minutes (the sort key)
//===========================================================================
class CObEntry : public UiCtlInstance {
public:
    // The create data arrives as the address of the pointer given to CtlFrameListAddItem, hence
    // the double indirection. Without a game the entry stays bare: no children and no sort key.
    void OnCreate (void * data) override {
        const MissionCliObserveInfo * game = data ? *(const MissionCliObserveInfo * const *)data : nullptr;
        if (!game)
            return;
        // Read later by EntryAfter. It is set only here: Rebuild adds just the keys not yet
        // listed, so an entry keeps the minutes its game had when it was added.
        FrameSetUserData(m_frameId, game->minutes);
        const uint32_t event = game->value2;
        // The same range 1..24 that puts a type 0 game into OB_CATEGORY_EVENT_GAMES, but only the
        // event is tested here, so a game of another type with such an event gets the event line
        // as well.
        const bool special = event >= 1 && event <= 24;
        if (special) {
            const CtlTextCreateParam param = { TextFromId(ObEventNameText(event)) };
            const FrameId text = FrameCreate(m_frameId, 0xa0000, ENTRY_CHILD_EVENT, CtlTextProc, (void *)&param,
                L"TxtEvent");
            FrameSetTextStyle(text, 7);
            // The texts give up the mouse so that presses and hovering go to the entry, whose
            // OnButtonDown and OnMouseOver handle them.
            FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        }
        const CtlTextCreateParam title = { Title(*game) };
        const FrameId text = FrameCreate(m_frameId, special ? 0xa0000 : 0x20000, ENTRY_CHILD_TITLE, CtlTextProc,
            (void *)&title, L"TxtTitle");
        FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)64, nullptr);
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        // Has to follow the title's creation: SetColor looks the title up by its child code and
        // does nothing when it is not there.
        SetColor(COLOR_PLAIN);
        // The selection frame lies on a lower layer so that it is drawn behind the texts.
        FrameSetLayer(FrameCreate(m_frameId, 0, ENTRY_CHILD_SELECT, GmCtlSelectionProc, nullptr, L"Select"), -2);
        FrameSetName(m_frameId, special ? L"ObGameEntry-SpecialEvent" : L"ObGameEntry");
    }
    // The look follows the list's select and unselect messages, not the click itself, so a
    // selection made by key or by the automatic pick colors the entry just the same.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == CTL_FLIST_ITEM_MSG_UNSELECT || hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT) {
            const bool on = hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT;
            SetColor(on ? COLOR_SELECTED : COLOR_PLAIN);
            if (const FrameId select = FrameGetChild(m_frameId, ENTRY_CHILD_SELECT))
                FrameSendMsg(select, GM_CTL_SELECTION_MSG_SELECT, (void *)(uintptr_t)on, nullptr);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    // Reacts to the press of button 0 only. The selection is notified before the double click,
    // because the window observes its m_selected: by the time ENTRY_NOTIFY_DOUBLE has travelled up
    // as CAT_NOTIFY_DOUBLE and LIST_NOTIFY_OBSERVE, that key has to be this game's.
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        if (!mouse || mouse->button != 0 || !mouse->buttonState)
            return;
        // Kept in a local because a handler of the first notification may destroy this frame and
        // the object with it; after the call only the local id may be used until FrameIsValid has
        // confirmed it.
        const FrameId self = m_frameId;
        FrameNotifyParent(self, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
        if (mouse->flag && FrameIsValid(self))
            FrameNotifyParent(self, ENTRY_NOTIFY_DOUBLE, 0, 0);
    }
    void OnMouseOver (void * data) override {
        // Also heard as the mouse leaves after the entry's children are gone (the list closed).
        if (const FrameId select = FrameGetChild(m_frameId, ENTRY_CHILD_SELECT))
            FrameSendMsg(select, GM_CTL_SELECTION_MSG_HIGHLIGHT, data, nullptr);
    }

private:
    // Only a two-sided game is titled by its teams' names. The nested coded strings take
    // consecutive parameter ids, and the 0 ends the parameter list.
    static const CodedString * Title (const MissionCliObserveInfo & game) {
        if (game.value3 == LAYOUT_TWO)
            return TextEncode(TEXT_TWO_SIDES, TEXT_PARAM_CODED_FIRST, TeamName(game.teams[0]),
                TEXT_PARAM_CODED_FIRST + 1, TeamName(game.teams[1]), 0);
        if (game.value3 == LAYOUT_ONE)
            return TextFromId(TEXT_ONE_SIDE);
        return TextFromId(TEXT_UNNAMED);
    }
    // Sends the address of the by-value parameter, which lives until the send returns.
    void SetColor (uint32_t color) {
        if (const FrameId title = FrameGetChild(m_frameId, ENTRY_CHILD_TITLE))
            FrameSendMsg(title, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
    }
};

// True when entry a sorts after entry b: by minutes running.
bool EntryAfter (FrameId a, FrameId b) {
    // Gives ascending minutes: a game 3 minutes old stands above one 12 minutes old. The
    // comparison is strict, so two games with equal minutes are not after one another in either
    // direction.
    return FrameGetUserData(a) > FrameGetUserData(b);
}

//===========================================================================
// Category: a header that collapses it and the list of its games
//===========================================================================
static_assert(OB_CATEGORY_CHILD_HEADER == UI_CTLCOLLAPSIBLE_CHILD_HEADER
              && OB_CATEGORY_CHILD_ENTRIES == UI_CTLCOLLAPSIBLE_CHILD_BODY, "a category is a collapsible group");

// Create data of a category, built on the stack by OB_LIST_MSG_ADD and read in
// CObCategory::OnCreate; the category keeps only the number.
struct CategoryCreate {
    uint32_t            category;
    const CodedString * name;
};

// One collapsible group in the game list. Its item id there, and so its frame's child code, is the
// category number, while the items of its own list are entries under their game keys. Commands
// come down as CAT_MSG messages to OnMsg; choices and double clicks come up from the entries
// through OnGroupNotify, which passes them on in the category's name.
class CObCategory : public UiCtlCollapsible {
public:
    void OnCreate (void * data) override {
        const CategoryCreate * create = data ? *(const CategoryCreate * const *)data : nullptr;
        if (!create)
            return;
        m_category = create->category;
        const uint32_t pref = ObCategoryCollapsePref(m_category);
        // The flag means collapsed, so it is negated. A category without a preference starts
        // expanded each time it is created.
        const bool expanded = pref == OB_PREF_NONE || !PrefGetFlag(pref);
        // Build returns the body, a list still empty here, so the sort function is in place before
        // the first CAT_MSG_ADD.
        CtlFrameListSetSortFunc(Build(create->name, 0x300, CtlFrameListSelProc, expanded), EntryAfter);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    // Stores the new state, so that a category removed when empty and created again later opens
    // the same way. The notification makes the window collect keys again through Expanded(), which
    // reads the body's visibility, so the body must already be shown or hidden when this is
    // called.
    void OnToggled (bool expanded) override {
        const uint32_t pref = ObCategoryCollapsePref(m_category);
        if (pref != OB_PREF_NONE)
            PrefSetFlag(pref, !expanded);
        FrameNotifyParent(m_frameId, CAT_NOTIFY_TOGGLED, 0, 0);
    }
    void OnGroupNotify (const FrameNotifyMsg & notify) override;
    FrameId Entries () const { return Body(); }
    // There is no flag of its own to keep in step: the body's visibility is the state.
    bool Expanded () const { return FrameIsShown(Entries()); }
    // Walks the list in its sort order, each step starting from the item id the previous one
    // returned, until no frame comes back. The front key is therefore the topmost entry, which
    // CAT_MSG_SELECT_FIRST relies on.
    std::vector<uint32_t> Keys () const {
        std::vector<uint32_t> keys;
        FrameId entry = 0;
        uint32_t itemId = 0;
        CtlFrameListGetRelativeItem(Entries(), CTL_FLIST_REL_FIRST, 0, &entry, &itemId);
        while (entry) {
            keys.push_back(itemId);
            CtlFrameListGetRelativeItem(Entries(), CTL_FLIST_REL_AFTER, itemId, &entry, &itemId);
        }
        return keys;
    }

    uint32_t m_category = OB_CATEGORY_NONE;
};

// Messages that carry a key are sent to all categories alike, so each first checks that the key is
// in its own list and otherwise ignores the message.
uint32_t CObCategory::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId entries = Entries();
    switch (hdr.msgId) {
        case CAT_MSG_CLEAR_SEL:
            CtlFrameListClearSelection(entries);
            return 0;
        case CAT_MSG_ADD: {
            const MissionCliObserveInfo * game = (const MissionCliObserveInfo *)data;
            // A key already listed is left alone, so a category holds at most one entry per game.
            // The game pointer becomes the entry's create data.
            if (game && !CtlFrameListGetItemFrameId(entries, game->gameKey))
                CtlFrameListAddItem(entries, 0, game->gameKey, UiCtlInstanceProc<CObEntry>, (void *)game);
            return 0;
        }
        case CAT_MSG_COLLECT: {
            const ObCollect & collect = *(const ObCollect *)data;
            // The second test compares two truths: for OB_COLLECT_EXPANDED it holds when the
            // category is expanded (true == true), for OB_COLLECT_COLLAPSED when it is not (false
            // == false).
            const bool wanted = collect.kind == OB_COLLECT_ALL
                || (collect.kind == OB_COLLECT_EXPANDED) == Expanded();
            if (wanted)
                CollectKeys(Keys(), collect.keys);
            return 0;
        }
        // The result is zeroed first, so the sender reads "not empty" should the list leave it
        // untouched, and a category is not removed by mistake.
        case CAT_MSG_IS_EMPTY:
            *(uint32_t *)result = 0;
            FrameSendMsg(entries, CTL_FLIST_MSG_IS_EMPTY, nullptr, result);
            return 0;
        case CAT_MSG_SELECTED: {
            // The key starts at 0 and is used only if the list reports a selection, so no
            // selection answers 0.
            uint32_t key = 0;
            *(uint32_t *)result = CtlFrameListGetSelection(entries, &key) ? key : 0;
            return 0;
        }
        case CAT_MSG_REMOVE: {
            const uint32_t key = (uint32_t)(uintptr_t)data;
            if (CtlFrameListGetItemFrameId(entries, key))
                FrameSendMsg(entries, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)key, nullptr);
            return 0;
        }
        case CAT_MSG_SELECT_KEY: {
            const uint32_t key = (uint32_t)(uintptr_t)data;
            if (CtlFrameListGetItemFrameId(entries, key))
                CtlFrameListSelect(entries, key);
            return 0;
        }
        case CAT_MSG_SELECT_FIRST: {
            // A collapsed or empty category answers 0 and the game list goes on to the next one,
            // so the first choice is never an entry the user cannot see.
            const std::vector<uint32_t> keys = Keys();
            *(uint32_t *)result = 0;
            // The key is stored before the selection is made, so the answer does not depend on
            // what the selection's notifications set off further up.
            if (!keys.empty() && Expanded()) {
                *(uint32_t *)result = keys.front();
                CtlFrameListSelect(entries, keys.front());
            }
            return 0;
        }
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

// Turns what the entries' list reports into the category's own notifications. Those from other
// children, such as the header, are not handled here.
void CObCategory::OnGroupNotify (const FrameNotifyMsg & notify) {
    if (notify.childCode != OB_CATEGORY_CHILD_ENTRIES)
        return;
    if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED) {
        // Two notifications follow one another, and the first may end with this frame destroyed.
        // The local id allows the check; m_category is read only once the frame is known to be
        // valid.
        const FrameId self = m_frameId;
        // Selects this category as an item of the outer list; the next notification then tells the
        // game list which category and key were chosen.
        FrameNotifyParent(self, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
        if (FrameIsValid(self))
            FrameNotifyParent(self, CAT_NOTIFY_CHOSEN, m_category, (uint32_t)notify.value1);
    }
    else if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM) {
        // A list wraps what its items notify: value1 points to the entry's original notification,
        // whose id is the one to test.
        const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
        if (item.notifyId == ENTRY_NOTIFY_DOUBLE)
            FrameNotifyParent(m_frameId, CAT_NOTIFY_DOUBLE, 0, 0);
    }
}

// Categories in ascending id.
bool CategoryAfter (FrameId a, FrameId b) {
    // A category's child code is its number, so event games (0) come first and unknown types (13)
    // last. OB_LIST_MSG_SELECT_FIRST tries the categories in this order too.
    return FrameGetChildCode(a) > FrameGetChildCode(b);
}

//===========================================================================
// Card: the selected game's teams, map and running time
//===========================================================================
class CObCard : public UiCtlInstance {
public:
    // Creates all children once; Show later only fills them in. The card starts with everything
    // hidden because no game is selected yet.
    void OnCreate (void *) override {
        Text(OB_CARD_CHILD_TEAM1, 0xa0000, 8, L"TxtTeam1");
        Text(OB_CARD_CHILD_TEAM2, 0xa0000, 8, L"TxtTeam2");
        const FrameId versus = Text(OB_CARD_CHILD_VERSUS, 0xa4000, 0, L"TxtVersus");
        CtlTextSetCodedText(versus, TextFromId(TEXT_VERSUS));
        FrameSendMsg(versus, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)64, nullptr);
        Text(OB_CARD_CHILD_MISSION, 0xa0000, 7, L"TxtMission");
        Text(OB_CARD_CHILD_TIME, 0xa0000, 0, L"TxtTime");
        const UiTabardDesign none = { NO_TEAM_COLOR, nullptr };
        FrameSetLayer(FrameCreate(m_frameId, 0, OB_CARD_CHILD_TABARD1, UiTabardProc, (void *)&none, L"TabardTeam1"),
            -2);
        FrameSetLayer(FrameCreate(m_frameId, 0, OB_CARD_CHILD_TABARD2, UiTabardProc, (void *)&none, L"TabardTeam2"),
            -1);
        // MISSIONS, one past the last valid mission, stands for no map; Show passes the same value
        // for a map id out of range.
        FrameCreate(m_frameId, 0, OB_CARD_CHILD_MAP, UiCtlThumbProc, (void *)(uintptr_t)MISSIONS, L"ImgMission");
        FrameSetName(m_frameId, L"ObGameCard");
        ShowAll(false);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == OB_CARD_MSG_SHOW) {
            Show((uint32_t)(uintptr_t)data);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    // Carries the running time on between refreshes, without asking the mission client. The timer
    // is set again at the end of each call, so it keeps going until Show kills it.
    void OnTimer (void * data) override {
        if (((const FrameMsgTimer *)data)->code != TIMER_CARD)
            return;
        // Unsigned subtraction, so the difference stays right when the millisecond clock wraps
        // around to 0.
        const uint32_t now = TimeGetMs();
        if (now - m_takenMs >= MINUTE_MS) {
            // Only whole minutes are taken over and the rest is kept. With m_takenMs 1000 and now
            // 131000, 130000 ms have passed: 2 minutes are added, m_takenMs becomes 121000, and
            // the remaining 10 s count towards the next minute.
            const uint32_t minutes = (now - m_takenMs) / MINUTE_MS;
            m_minutes += minutes;
            m_takenMs += minutes * MINUTE_MS;
            WriteTime();
        }
        FrameTimerSet(m_frameId, TIMER_CARD, OB_CARD_TIMER_S);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF r = { 0, 0, layout.width, layout.height };
        // Tabards left and right, the names beside them, "versus" between; the map and
        // time below.
        const float tabard = 32;
        FrameSetRect(Child(OB_CARD_CHILD_TABARD1), { 0, r.y1 - tabard }, { tabard, tabard });
        FrameSetRect(Child(OB_CARD_CHILD_TABARD2), { r.x1 - tabard, r.y1 - tabard }, { tabard, tabard });
        // At a width of 304 the two tabards take 64 and each third is 80: first team at 32,
        // "versus" at 112, second team at 192, right tabard at 272.
        const float third = (layout.width - 2 * tabard) / 3;
        FrameSetRect(Child(OB_CARD_CHILD_TEAM1), { tabard, r.y1 - tabard }, { third, tabard });
        FrameSetRect(Child(OB_CARD_CHILD_VERSUS), { tabard + third, r.y1 - tabard }, { third, tabard });
        FrameSetRect(Child(OB_CARD_CHILD_TEAM2), { tabard + 2 * third, r.y1 - tabard }, { third, tabard });
        // y grows upwards, so lowering y1 takes the teams' row and a gap off the top.
        r.y1 -= tabard + GAP;
        // With the measured height of 100, 64 are left here and the thumbnail has its full size. A
        // lower card shrinks it, down to 0 but never below.
        const float thumb = std::min(64.0f, std::max(r.y1 - r.y0, 0.0f));
        FrameSetRect(Child(OB_CARD_CHILD_MAP), { 0, r.y1 - thumb }, { thumb, thumb });
        const float textW = layout.width - thumb - GAP;
        // The mission's name takes the upper half beside the thumbnail and the time the lower
        // half, so both shrink along with it.
        FrameSetRect(Child(OB_CARD_CHILD_MISSION), { thumb + GAP, r.y1 - thumb / 2 }, { textW, thumb / 2 });
        FrameSetRect(Child(OB_CARD_CHILD_TIME), { thumb + GAP, r.y1 - thumb }, { textW, thumb / 2 });
    }
    void OnMeasure (void * data) override {
        // The height adds up what OnLayout places: a 32 high teams' row, the gap of 4 and a 64
        // high map, 100 in all. Change the two together.
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, 32 + GAP + 64 };
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Creates an empty text child. Style 0 means that no text style is set and the control keeps
    // its own.
    FrameId Text (uint32_t code, uint32_t styles, unsigned style, const wchar_t name[]) {
        const FrameId text = FrameCreate(m_frameId, styles, code, CtlTextProc, nullptr, name);
        if (style)
            FrameSetTextStyle(text, style);
        return text;
    }
    void ShowAll (bool show) {
        // Relies on the card's child codes running without a gap from TEAM1 to MAP; a child added
        // outside that range would not be hidden with the others.
        for (uint32_t code = OB_CARD_CHILD_TEAM1; code <= OB_CARD_CHILD_MAP; ++code)
            FrameShow(Child(code), show);
    }
    // Fills one side. Color and tabard start from the neutral values and are replaced only by what
    // the team has, so nothing of the previously shown game remains. A null team means there is no
    // second side.
    void SetTeam (uint32_t textCode, uint32_t tabardCode, const MissionCliObserveTeam * team) {
        const FrameId text = Child(textCode);
        uint32_t color = COLOR_PLAIN;
        UiTabardDesign design = { NO_TEAM_COLOR, nullptr };
        if (team) {
            CtlTextSetCodedText(text, TeamName(*team));
            if (team->teamColorId) {
                color = ConstColorGetTeamColorLight(team->teamColorId);
                design.teamColor = team->teamColorId;
            }
            // The cape is taken only when the team's guild block is marked valid; otherwise it
            // stays null. The pointer leads into the game's own record, not to a copy made here.
            if (team->guildBlockValid)
                design.cape = (const GuildCape *)team->guildBlock;
        }
        else {
            CtlTextSetCodedText(text, TextFromId(TEXT_ONE_SIDE));
        }
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
        FrameSendMsg(Child(tabardCode), UI_TABARD_MSG_SET, (void *)&design, nullptr);
    }
    void WriteTime () {
        // The formatter takes seconds. The minutes are widened to 64 bits before the
        // multiplication, which therefore cannot overflow; 12 minutes become 720.
        CtlTextSetCodedText(Child(OB_CARD_CHILD_TIME), TextEncode(TEXT_TIME, TEXT_PARAM_CODED_FIRST,
            ConstTimeFormatSimpleElapsed((uint64_t)m_minutes * 60), 0));
    }
    // Shows the game with this key, or clears the card for key 0. The game is looked up again on
    // every call and its pointer is not kept, so the card does not depend on the record lasting
    // beyond the call.
    void Show (uint32_t key) {
        // Comes before any return: an emptied card must not go on counting, and a new game starts
        // its own count.
        FrameTimerKill(m_frameId, TIMER_CARD);
        const MissionCliObserveInfo * game = key ? MissionCliObserveFindGame(key) : nullptr;
        if (!game) {
            // The list removes a game before the card can show it gone; logged should it not.
            if (key)
                LogMsg(2, "Observe: the card's game %08x is gone", key);
            ShowAll(false);
            return;
        }
        ShowAll(true);
        // The minutes and the moment they were read belong together; OnTimer adds to the one what
        // has passed since the other.
        m_minutes = game->minutes;
        m_takenMs = TimeGetMs();
        WriteTime();
        FrameTimerSet(m_frameId, TIMER_CARD, OB_CARD_TIMER_S);
        SetTeam(OB_CARD_CHILD_TEAM1, OB_CARD_CHILD_TABARD1, &game->teams[0]);
        SetTeam(OB_CARD_CHILD_TEAM2, OB_CARD_CHILD_TABARD2, game->value3 == LAYOUT_TWO ? &game->teams[1] : nullptr);
        // An id out of range becomes MISSIONS, which the next line tests so that
        // ConstMissionGetClientData is never asked for an index past its missions.
        const uint32_t map = game->mapId < MISSIONS ? game->mapId : MISSIONS;
        const uint32_t mapName = map < MISSIONS ? ConstMissionGetClientData(map).nameText : TEXT_ID_NONE;
        CtlTextSetCodedText(Child(OB_CARD_CHILD_MISSION), TextFromId(mapName));
        FrameSendMsg(Child(OB_CARD_CHILD_MAP), 70, (void *)(uintptr_t)map, nullptr);
        FrameInvalidateLayout(m_frameId);
    }

    uint32_t m_minutes = 0;
    // The clock time, in ms, at which m_minutes held; it moves on only by whole minutes.
    uint32_t m_takenMs = 0;
};

//===========================================================================
// Game list: the categories in a scrolling view, the card below
//===========================================================================
class CObGameList : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
        const FrameId view = FrameCreate(m_frameId, 0x20000, OB_LIST_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
        // Set while the list is still empty, so that categories are in order from the first one
        // on, whichever game creates them.
        CtlFrameListSetSortFunc(Categories(view), CategoryAfter);
        FrameCreate(m_frameId, 0, OB_LIST_CHILD_CARD, UiCtlInstanceProc<CObCard>, nullptr, nullptr);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void OnChildNotify (void * data) override;
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId card = FrameGetChild(m_frameId, OB_LIST_CHILD_CARD);
        FrameSizeF size = {};
        // The card is measured at the full width first, since its height decides how much is left
        // for the list.
        FrameMeasure(card, &size, { layout.width, 0 });
        // The card yields to the list when it would take more than half.
        const bool fits = size.h <= layout.height / 2;
        // With a card 100 high, a height of 300 shows it and the list gets 196 from y 104 up; at
        // 180 the card is above the half of 90, so it is hidden and the list gets all 180.
        FrameShow(card, fits);
        const float cardH = fits ? size.h + GAP : 0;
        if (fits)
            FrameSetRect(card, { 0, 0 }, { layout.width, size.h });
        FrameSetRect(FrameGetChild(m_frameId, OB_LIST_CHILD_VIEW), { 0, cardH },
            { layout.width, std::max(layout.height - cardH, 0.0f) });
    }

private:
    static FrameId Categories (FrameId view) { return CtlViewGetPage(view); }
    FrameId Categories () const { return Categories(FrameGetChild(m_frameId, OB_LIST_CHILD_VIEW)); }
    // Copies the frames out before anything is sent to them, so a loop may remove a category, as
    // OB_LIST_MSG_REMOVE does, without disturbing the walk through the list.
    std::vector<FrameId> CategoryFrames () const {
        std::vector<FrameId> frames;
        FrameId category = 0;
        uint32_t itemId = 0;
        CtlFrameListGetRelativeItem(Categories(), CTL_FLIST_REL_FIRST, 0, &category, &itemId);
        while (category) {
            frames.push_back(category);
            CtlFrameListGetRelativeItem(Categories(), CTL_FLIST_REL_AFTER, itemId, &category, &itemId);
        }
        return frames;
    }
    // Each category has a list with its own selection, so the others have to be cleared for the
    // window to show a single selected game. The key is then recorded, shown on the card and
    // reported, in that order.
    void Select (uint32_t category, uint32_t key) {
        for (FrameId frame : CategoryFrames())
            if (FrameGetChildCode(frame) != category)
                FrameSendMsg(frame, CAT_MSG_CLEAR_SEL, nullptr, nullptr);
        m_selected = key;
        FrameSendMsg(FrameGetChild(m_frameId, OB_LIST_CHILD_CARD), OB_CARD_MSG_SHOW, (void *)(uintptr_t)key, nullptr);
        FrameNotifyParent(m_frameId, LIST_NOTIFY_SELECTED, key, 0);
    }
    // The counterpart for a game that is gone. No category needs clearing, because both callers
    // have already had the entry removed.
    void Unselect () {
        m_selected = 0;
        FrameSendMsg(FrameGetChild(m_frameId, OB_LIST_CHILD_CARD), OB_CARD_MSG_SHOW, nullptr, nullptr);
        FrameNotifyParent(m_frameId, LIST_NOTIFY_SELECTED, 0, 0);
    }

    // The selected game's key. 0 means none here, in the messages and in the window, so 0 cannot
    // serve as a game's key.
    uint32_t m_selected = 0;
};

uint32_t CObGameList::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case OB_LIST_MSG_ADD: {
            const MissionCliObserveInfo * game = (const MissionCliObserveInfo *)data;
            if (!game)
                return 0;
            // Categories exist only while they have games: the first game creates one here, and
            // removing the last drops it in OB_LIST_MSG_REMOVE.
            const uint32_t category = ObCategoryOf(game->value1, game->value2);
            FrameId frame = CtlFrameListGetItemFrameId(Categories(), category);
            if (!frame) {
                // The header is worded after the game that creates the category; games added to it
                // later do not change it.
                const CategoryCreate create = { category, HeaderName(category, game->value1, game->value2) };
                frame = CtlFrameListAddItem(Categories(), 0, category, UiCtlInstanceProc<CObCategory>, (void *)&create);
            }
            FrameSendMsg(frame, CAT_MSG_ADD, data, nullptr);
            return 0;
        }
        case OB_LIST_MSG_CLEAR:
            FrameSendMsg(Categories(), CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
            // Without a selection there is nothing to report, so the window is not notified
            // needlessly.
            if (m_selected)
                Unselect();
            return 0;
        case OB_LIST_MSG_COLLECT:
            // All categories get the same request and append to the same vector; which of them
            // answer depends on its kind and on whether they are expanded.
            for (FrameId frame : CategoryFrames())
                FrameSendMsg(frame, CAT_MSG_COLLECT, data, nullptr);
            return 0;
        case OB_LIST_MSG_REMOVE: {
            const uint32_t key = (uint32_t)(uintptr_t)data;
            // The key does not tell its category, so every one is asked to remove it. A category
            // left empty is then taken out of the outer list by its child code, which is its item
            // id.
            for (FrameId frame : CategoryFrames()) {
                FrameSendMsg(frame, CAT_MSG_REMOVE, data, nullptr);
                uint32_t empty = 0;
                FrameSendMsg(frame, CAT_MSG_IS_EMPTY, nullptr, &empty);
                if (empty)
                    FrameSendMsg(Categories(), CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)FrameGetChildCode(frame),
                        nullptr);
            }
            // Comes after the removal, so the window hears of the lost selection once the entry is
            // gone. Rebuild counts on that notification: it resets the window's key to 0, and a
            // new first game is then chosen.
            if (key && key == m_selected)
                Unselect();
            return 0;
        }
        case OB_LIST_MSG_SELECT_FIRST: {
            uint32_t key = 0;
            // Stops at the first category that selects something. With category 0 collapsed and 3
            // expanded, 0 answers 0 and the topmost game of 3 is selected.
            for (FrameId frame : CategoryFrames()) {
                FrameSendMsg(frame, CAT_MSG_SELECT_FIRST, nullptr, &key);
                if (key)
                    break;
            }
            if (result)
                *(uint32_t *)result = key;
            return 0;
        }
        // Only the category holding the key acts on it; its list's selection then comes back up as
        // CAT_NOTIFY_CHOSEN and runs through Select like a click.
        case OB_LIST_MSG_SELECT:
            for (FrameId frame : CategoryFrames())
                FrameSendMsg(frame, CAT_MSG_SELECT_KEY, data, nullptr);
            return 0;
        case OB_LIST_MSG_SELECTED:
            if (result)
                *(uint32_t *)result = m_selected;
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

// Accepts only item notifications of the scrolling view. A category's notification arrives
// wrapped: value1 points to the original, which holds the category's id, its category number and
// the key.
void CObGameList::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    if (notify.childCode != OB_LIST_CHILD_VIEW || notify.notifyId != CTL_FLIST_NOTIFY_ITEM)
        return;
    const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
    switch (item.notifyId) {
        case CAT_NOTIFY_CHOSEN:
            Select((uint32_t)item.value1, (uint32_t)item.value2);
            break;
        case CAT_NOTIFY_DOUBLE:
            FrameNotifyParent(m_frameId, LIST_NOTIFY_OBSERVE, 0, 0);
            break;
        case CAT_NOTIFY_TOGGLED:
            FrameNotifyParent(m_frameId, LIST_NOTIFY_TOGGLED, 0, 0);
            break;
        default:
            break;
    }
}

//===========================================================================
// Automatic option: a check button and, while checked, a 15 s countdown
//===========================================================================
const uint32_t PREF_AUTO = 26;

// The countdown's state is m_left: zero or more while counting, with the frame subscribed to
// ticks, and negative while not. Start, Stop and OnFrameTick change the value and the subscription
// together; the preference keeps only whether the option is checked.
class CObAutoSelect : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const CtlBtnCreateParam label = { TextFromId(TEXT_AUTO) };
        const FrameId check = FrameCreate(m_frameId, 0x8300, OB_AUTO_CHILD_CHECK, UiCtlBtnProc, (void *)&label,
            nullptr);
        // Restores the stored choice. The countdown is started here directly; should the button's
        // own notification start it too, that would merely reset it to the full time.
        if (PrefGetFlag(PREF_AUTO)) {
            FrameSendMsg(check, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)1, nullptr);
            Start();
        }
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // Sent by the window when a countdown ended without a game to observe. The button is asked
        // again, so an option unchecked in the meantime stays stopped.
        if (hdr.msgId == OB_AUTO_MSG_RESTART) {
            if (Checked())
                Start();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnFrameTick (void * data) override {
        if (m_left < 0 || !data)
            return;
        // Held at 0, so that a long frame cannot make the value negative, which would mean "not
        // counting", before the end is handled below.
        m_left = std::max(m_left - ((const FrameMsgTick *)data)->smoothed, 0.0f);
        WriteCountdown();
        if (m_left > 0)
            return;
        // The countdown is fully ended before the parent is told, because the parent may send
        // OB_AUTO_MSG_RESTART from within the notification. Start then finds a negative m_left and
        // subscribes again; in the opposite order these two lines would undo the restart.
        m_left = -1;
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
        FrameNotifyParent(m_frameId, OB_AUTO_NOTIFY_DONE, 0, 0);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != OB_AUTO_CHILD_CHECK)
            return;
        if (notify.notifyId == CTLBTN_NOTIFY_CHECKED) {
            PrefSetFlag(PREF_AUTO, 1);
            Start();
        }
        else if (notify.notifyId == CTLBTN_NOTIFY_UNCHECKED) {
            PrefSetFlag(PREF_AUTO, 0);
            Stop();
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF r = { 0, 0, layout.width, layout.height };
        // The check button goes first and moves the left edge of r on, so the countdown gets only
        // the space that remains.
        FrameSetMargins(FrameGetChild(m_frameId, OB_AUTO_CHILD_CHECK),
            FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_V | FRAME_MARGINS_ADVANCE_H, &r, nullptr);
        if (const FrameId text = FrameGetChild(m_frameId, OB_AUTO_CHILD_COUNTDOWN))
            FrameSetMargins(text, FRAME_MARGINS_RIGHT | FRAME_MARGINS_FILL_V, &r, nullptr);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF check = {};
        // The height is the check button's alone, so the row stays equally high whether the
        // countdown text exists or not.
        FrameMeasure(FrameGetChild(m_frameId, OB_AUTO_CHILD_CHECK), &check, { measure.width, 0 });
        *measure.answer = { measure.width, check.h };
    }

private:
    bool Checked () const {
        uint32_t checked = 0;
        FrameSendMsg(FrameGetChild(m_frameId, OB_AUTO_CHILD_CHECK), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    void Start () {
        // The text exists from the first start until Stop. A restart after the countdown has run
        // out finds it still there and reuses it.
        if (!FrameGetChild(m_frameId, OB_AUTO_CHILD_COUNTDOWN)) {
            const FrameId text = FrameCreate(m_frameId, 0x24300, OB_AUTO_CHILD_COUNTDOWN, CtlTextProc, nullptr,
                nullptr);
            FrameSetTextStyle(text, 7);
            FrameInvalidateLayout(m_frameId);
        }
        // Subscribes only when not already counting, so each subscription is matched by one
        // unsubscribe; starting again in mid-count just resets the time.
        if (m_left < 0)
            FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        m_left = OB_AUTO_COUNTDOWN_S;
        // Forces the text to be written. Unchecking and checking again within the first second
        // would otherwise find the 15 already recorded as shown, and the newly created text would
        // stay empty.
        m_shown = -1;
        WriteCountdown();
    }
    void Stop () {
        // A countdown that ran out has unsubscribed already; m_left is then negative and this is
        // skipped.
        if (m_left >= 0)
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
        m_left = -1;
        if (const FrameId text = FrameGetChild(m_frameId, OB_AUTO_CHILD_COUNTDOWN))
            FrameDestroy(text);
        FrameInvalidateLayout(m_frameId);
    }
    void WriteCountdown () {
        // Rounded up, so 14.2 s show as 15 and 0 appears only when the time is really over. Ticks
        // come every frame, so the text is rebuilt only when the whole second changes.
        const int seconds = (int)std::ceil(m_left);
        if (seconds == m_shown)
            return;
        m_shown = seconds;
        wchar_t minutes[8], secs[8];
        swprintf(minutes, 8, L"%02i", seconds / 60);
        swprintf(secs, 8, L"%02i", seconds % 60);
        TArray<wchar_t> text;
        // Puts three coded pieces into one buffer: the label, a space, and minutes with seconds,
        // each padded to two digits, so 15 s give "00" and "15".
        TextEncodeToBuffer(&text, TEXT_AUTO_LABEL);
        TextAppendEncode(&text, TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L" ", 0);
        TextAppendEncode(&text, TEXT_MIN_SEC, TEXT_PARAM_STR_FIRST, minutes, TEXT_PARAM_STR_FIRST + 1, secs, 0);
        CtlTextSetCodedText(FrameGetChild(m_frameId, OB_AUTO_CHILD_COUNTDOWN), text.Ptr());
    }

    float m_left = -1;          // seconds; negative while not counting
    // The second last written; -1, which a running countdown cannot produce, forces the next
    // write.
    int   m_shown = -1;
};

//===========================================================================
// The window
//===========================================================================
class CObSelect : public UiCtlInstance {
public:
    void OnCreate (void *) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void OnChildNotify (void * data) override;
    void OnTimer (void * data) override {
        if (((const FrameMsgTimer *)data)->code != TIMER_REFRESH)
            return;
        // The timer is set anew on each call to keep the refresh going. The new list does not come
        // from this call's return but with UI_MSG_OBSERVE_GAMES, which leads to Rebuild.
        FrameTimerSet(m_frameId, TIMER_REFRESH, OB_SELECT_REFRESH_S);
        MissionCliObserveRefresh();
    }
    void OnLayout (void * data) override;
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { 320, 400 };
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Rebuild ();
    // The one place that decides whether Observe is enabled; to be called after every change of
    // m_selected or m_pending.
    void UpdateButton () { FrameEnable(Child(OB_SELECT_CHILD_OBSERVE), m_selected && !m_pending); }
    void Observe (uint32_t key);
    // Needed after a rebuild and after a category is toggled. Only Rebuild hands over the expanded
    // keys, so a toggle alone changes just what the picker leaves out.
    void UpdateExcluded () {
        std::vector<uint32_t> collapsed;
        ObCollect collect = { OB_COLLECT_COLLAPSED, &collapsed };
        FrameSendMsg(Child(OB_SELECT_CHILD_LIST), OB_LIST_MSG_COLLECT, &collect, nullptr);
        ObAutoPickerGet().SetExcluded(collapsed);
    }

    // True from a request being made until UI_MSG_OBSERVE_ENDED, or until the mission client turns
    // out not to know the game.
    bool     m_pending = false;
    // The window's copy of the list's selection, changed by LIST_NOTIFY_SELECTED alone once the
    // window is created.
    uint32_t m_selected = 0;
};

void CObSelect::OnCreate (void *) {
    const CtlTextCreateParam hint = { TextFromId(TEXT_HINT) };
    FrameCreate(m_frameId, 0x100, OB_SELECT_CHILD_TITLE, CtlTextProc, (void *)&hint, nullptr);
    const CtlTextCreateParam emptyText = { TextFromId(TEXT_EMPTY) };
    const CtlViewChildParams emptyPage = { 0, CtlTextProc, (void *)&emptyText };
    const FrameId empty = FrameCreate(m_frameId, 0x20000, OB_SELECT_CHILD_EMPTY, UiCtlViewProc, (void *)&emptyPage,
        nullptr);
    FrameAddClass(empty, UiCtlBorderProc, 0);
    FrameCreate(m_frameId, 0x100, OB_SELECT_CHILD_AUTO, UiCtlInstanceProc<CObAutoSelect>, nullptr, nullptr);
    const FrameId list = FrameCreate(m_frameId, 0, OB_SELECT_CHILD_LIST, UiCtlInstanceProc<CObGameList>, nullptr,
        nullptr);
    // The list and the "empty" page share one place and just one of them is shown. Starting with
    // the list hidden matches having no games, and Rebuild swaps them by testing the list's
    // visibility.
    FrameShow(list, false);
    const CtlBtnCreateParam close = { TextFromId(TEXT_CLOSE) };
    const CtlBtnCreateParam observe = { TextFromId(TEXT_OBSERVE) };
    FrameCreate(m_frameId, 0x20100, OB_SELECT_CHILD_CLOSE, UiCtlBtnProc, (void *)&close, nullptr);
    FrameEnable(FrameCreate(m_frameId, 0x20100, OB_SELECT_CHILD_OBSERVE, UiCtlBtnProc, (void *)&observe, nullptr),
        false);
    // Subscribed before the first refresh below, so its answer cannot be missed however soon it
    // comes.
    FrameSubscribeMsg(m_frameId, UI_MSG_OBSERVE_ENDED);
    FrameSubscribeMsg(m_frameId, UI_MSG_OBSERVE_GAMES);
    m_pending = false;
    m_selected = 0;
    FrameTimerSet(m_frameId, TIMER_REFRESH, OB_SELECT_REFRESH_S);
    MissionCliObserveRefresh();
}

uint32_t CObSelect::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_OBSERVE_GAMES:
            Rebuild();
            return 0;
        case UI_MSG_OBSERVE_ENDED:
            // Whatever way the request ended, another may now be made.
            m_pending = false;
            UpdateButton();
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

// Brings the list in line with the mission client by differences instead of refilling it, so
// unchanged entries, their categories and the selection survive each refresh. With {3, 5} listed
// and {3, 9} reported, 5 is removed, 9 added and 3 not touched.
void CObSelect::Rebuild () {
    const FrameId list = Child(OB_SELECT_CHILD_LIST);
    std::vector<uint32_t> listed;
    ObCollect all = { OB_COLLECT_ALL, &listed };
    FrameSendMsg(list, OB_LIST_MSG_COLLECT, &all, nullptr);
    // Sorted for the binary search below; the keys come grouped by category and ordered by
    // minutes.
    std::sort(listed.begin(), listed.end());

    std::vector<const MissionCliObserveInfo *> games;
    for (uint32_t i = 0, count = MissionCliObserveGetCount(); i < count; ++i)
        if (const MissionCliObserveInfo * game = MissionCliObserveGetGame(i))
            games.push_back(game);
    // Stable, so that among games with the same key the one with the lowest index stays first and
    // is the one std::unique keeps. Keys 7, 3, 7 become 3, 7, 7 and then 3, 7, with one game
    // counted as dropped.
    std::stable_sort(games.begin(), games.end(),
        [](const MissionCliObserveInfo * a, const MissionCliObserveInfo * b) { return a->gameKey < b->gameKey; });
    // One entry per key: a second game under a listed key would be a second entry of the
    // same item.
    const auto sameKey = [](const MissionCliObserveInfo * a, const MissionCliObserveInfo * b) {
        return a->gameKey == b->gameKey;
    };
    const size_t before = games.size();
    games.erase(std::unique(games.begin(), games.end(), sameKey), games.end());
    if (games.size() != before)
        LogMsg(2, "Observe: %u games repeat a key; the first of each shown", (unsigned)(before - games.size()));

    // Already in ascending order, since games was sorted by key, so it can be searched without
    // another sort.
    std::vector<uint32_t> keys;
    for (const MissionCliObserveInfo * game : games)
        keys.push_back(game->gameKey);
    // Removing the selected game sets m_selected to 0 through the list's notification, which the
    // check further down needs. A category emptied here and filled again by the additions is
    // created anew, with a header made from its new game.
    for (uint32_t key : listed)
        if (!std::binary_search(keys.begin(), keys.end(), key))
            FrameSendMsg(list, OB_LIST_MSG_REMOVE, (void *)(uintptr_t)key, nullptr);
    for (const MissionCliObserveInfo * game : games)
        if (!std::binary_search(listed.begin(), listed.end(), game->gameKey))
            FrameSendMsg(list, OB_LIST_MSG_ADD, (void *)game, nullptr);

    // Collected only after the removals and additions, so the picker's candidates are exactly the
    // games now listed in expanded categories.
    std::vector<uint32_t> expanded;
    ObCollect pool = { OB_COLLECT_EXPANDED, &expanded };
    FrameSendMsg(list, OB_LIST_MSG_COLLECT, &pool, nullptr);
    ObAutoPickerGet().Update(expanded);
    UpdateExcluded();

    // An existing selection is kept across refreshes. The returned key is not used, because
    // m_selected is set by the notification the selection sends up; it stays 0 when all categories
    // are collapsed.
    if (!m_selected) {
        uint32_t key = 0;
        FrameSendMsg(list, OB_LIST_MSG_SELECT_FIRST, nullptr, &key);
    }
    UpdateButton();
    const bool any = !games.empty();
    // Swaps the list and the empty page only when the answer changes, which spares a new layout on
    // every refresh.
    if (FrameIsShown(list) != any) {
        FrameShow(list, any);
        FrameShow(Child(OB_SELECT_CHILD_EMPTY), !any);
        FrameInvalidateLayout(m_frameId);
    }
}

// The common way for the button, a double click and the automatic pick. Key 0 and a second request
// while one is pending are dropped without effect.
void CObSelect::Observe (uint32_t key) {
    if (!key || m_pending)
        return;
    // Set before the call rather than after it, so that an end reported during the call would
    // clear the flag instead of being overwritten.
    m_pending = true;
    UpdateButton();
    if (!MissionCliObserveGame(key)) {
        // Gone from the mission client's table since it was listed: nothing was sent.
        m_pending = false;
        UpdateButton();
    }
}

void CObSelect::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    switch (notify.childCode) {
        case OB_SELECT_CHILD_LIST:
            if (notify.notifyId == LIST_NOTIFY_TOGGLED) {
                UpdateExcluded();
            }
            else if (notify.notifyId == LIST_NOTIFY_OBSERVE) {
                // A double click names no key; the entry's selection, notified just before, has
                // already set m_selected.
                Observe(m_selected);
            }
            else if (notify.notifyId == LIST_NOTIFY_SELECTED) {
                m_selected = (uint32_t)notify.value1;
                UpdateButton();
            }
            break;
        case OB_SELECT_CHILD_CLOSE:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameClose(m_frameId);
            break;
        case OB_SELECT_CHILD_OBSERVE:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                Observe(m_selected);
            break;
        case OB_SELECT_CHILD_AUTO:
            if (notify.notifyId == OB_AUTO_NOTIFY_DONE) {
                uint32_t key = 0;
                // While a request is pending Pick is not called, so no game is used up from the
                // picker's order. The picked key is looked up because the candidates date from the
                // last rebuild and the game may have ended since.
                if (!m_pending && ObAutoPickerGet().Pick(&key) && MissionCliObserveFindGame(key)) {
                    // Selected through the list, as a click would: the card shows it.
                    FrameSendMsg(Child(OB_SELECT_CHILD_LIST), OB_LIST_MSG_SELECT, (void *)(uintptr_t)key, nullptr);
                    Observe(key);
                }
                else {
                    // Nothing could be observed: the option counts down again and tries once more
                    // at the end.
                    FrameSendMsg(notify.childId, OB_AUTO_MSG_RESTART, nullptr, nullptr);
                }
            }
            break;
        default:
            break;
    }
}

void CObSelect::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    // r is what is still free: title and automatic option are taken off its top, the buttons off
    // its bottom, and the list or the empty page fills the rest.
    FrameRectF r = { 0, 0, layout.width, layout.height };
    FrameSetMargins(Child(OB_SELECT_CHILD_TITLE), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V,
        &r, nullptr);
    r.y1 -= GAP;
    FrameSetMargins(Child(OB_SELECT_CHILD_AUTO), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V,
        &r, nullptr);
    r.y1 -= GAP;
    // The buttons along the bottom, right to left, each at least 120 wide.
    FrameRectF row = r;
    float rowHeight = 0;
    // Each button moves the right edge of row inwards, so the one named first stands rightmost:
    // Observe in the corner, Close to its left. As row is a copy, r keeps its full width.
    for (uint32_t code : { OB_SELECT_CHILD_OBSERVE, OB_SELECT_CHILD_CLOSE }) {
        FrameMarginsParams params = {};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.width = BUTTON_MIN_W;
        FrameSetMargins(Child(code), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_ADVANCE_H, &row,
            &params);
        rowHeight = std::max(rowHeight, params.outHeight);
        row.x1 -= GAP;
    }
    // The bottom is raised by the taller button and a gap; with buttons 24 high the list starts at
    // y 28.
    r.y0 += rowHeight + GAP;
    const FrameId list = Child(OB_SELECT_CHILD_LIST);
    // Follows the visibility set by Rebuild, which asks for a new layout whenever it swaps the
    // two.
    const FrameId shown = FrameIsShown(list) ? list : Child(OB_SELECT_CHILD_EMPTY);
    FrameSetMargins(shown, FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &r, nullptr);
}

} // namespace

// The frame procedure through which the window is created; the classes above are local to this
// source and reached only by way of it.
uint32_t ObSelectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CObSelect>(hdr, data, result);
}
