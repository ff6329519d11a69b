// The party search window: the search board's parties by category, the player's heroes
// and the henchmen here, with buttons that act on the active tab's selection and the
// leader's advertisement (see party.h). The board belongs to the party client: the window
// shows it and sends requests.
#include "vd/ui/game/party/ptlocal.h"
#include <cwchar>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/game/controls/gmctledit.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/uimsg.h"

namespace {

// Presents parties, heroes and henchmen as three tabs and turns button presses into client
// requests. Pages report their selections, which are kept per tab; Buttons combines the active one
// with fresh client data, and the rule functions near the end decide which buttons show, which are
// enabled and what the header says. Requests do not update the window themselves: client messages
// come back through OnMsg and renew what depends on them. A nested editor hands over the
// advertisement through messages 70, 72 and 73. Header, tabs and buttons must exist before the
// first tab is selected.
const uint32_t LIST_PARTIES  = 0;
const uint32_t LIST_HEROES   = 1;
const uint32_t LIST_HENCHMEN = 2;

// Button n's bit in the masks; close (4) has none.
const uint32_t s_buttonBit[PT_SEARCH_BUTTONS] = { 1u << 2, 1u << 0, 1u << 1, 1u << 3, 0, 1u << 4, 1u << 5, 1u << 6,
                                                  1u << 7, 1u << 8 };
// Indexed by button number like the bits above, so the two tables have to be kept in the same
// order.
const uint32_t s_buttonText[PT_SEARCH_BUTTONS] = { 1219, 57768, 57765, 1220, 40, 1210, 1209, 1211, 39926, 77606 };
// Bottom row, left to right after 8 and 9.
const uint32_t s_buttonOrder[] = { 4, 6, 2, 1, 5, 7, 3, 0 };
// Indexed by category and not in ascending order: category 0 gives 39, category 4 gives 38.
const uint32_t s_categoryPref[PT_SEARCH_CATEGORIES] = { 39, 40, 41, 42, 38 };
// Rows: fits, fills exactly, too big; columns: no heroes, heroes (detailed), heroes (list).
const uint32_t s_sizeText[3][3] = { { 52271, 57787, 57788 }, { 52272, 57789, 57790 }, { 52273, 57791, 57792 } };
// Indexed by list number, in the same order as the page procedures in OnCreate.
const uint32_t s_tabText[PT_SEARCH_LISTS] = { 52140, 52139, 52138 };

const uint32_t MAP_TYPE_NO_PARTIES   = 4;
const uint32_t MAP_FLAG_NO_HEROES    = 0x4000000;
const uint32_t TEXT_LITERAL          = 8;
const uint32_t TEXT_HEADER_LEADER    = 52135;
const uint32_t TEXT_HEADER_AD        = 57317;
const uint32_t TEXT_HEADER_AD_PLAIN  = 57764;
const uint32_t TEXT_HEADER_NO_AD     = 57318;
const uint32_t TEXT_HEADER_HEROES    = 57769;
const uint32_t TEXT_HEADER_HIRE      = 57766;
const uint32_t TEXT_HEADER_HIRE_NOT  = 57767;
const uint32_t TEXT_LANGUAGES        = 57829;
const uint32_t TEXT_ADVERTISE        = 53637;
const uint32_t CHECK_STYLES          = 0x8100;
const uint32_t BUTTON_STYLES         = 0x20100;
const uint32_t HEADER_STYLES         = 0x100;
const float    BUTTON_WIDTH          = 100;
const float    EDITOR_WIDTH          = 400;
const float    DROP_WIDTH            = 120;
const TextId   TEXT_EDITOR_PROMPT    = 57316;
const uint32_t COLOR_SELECTED        = 0xFFFFEAB8;
const uint32_t COLOR_NORMAL          = 0xFFF0F0F0;
const uint32_t COLOR_GREYED_SELECTED = 0xFFB4B4B4;
const uint32_t COLOR_GREYED          = 0xFFA0A0A0;

bool Leader () {
    // Somebody without a party counts as a leader, so a lone player can advertise, request and
    // hire.
    return PartyCliGetPartyId() == 0 || PartyCliIsLeader();
}

const PartySearchEntry * OwnEntry () {
    // Id 0 means there is no own entry. The result can be null in both steps, and callers use that
    // as the test for whether the party advertises.
    const uint32_t own = PartyCliSearchGetOwnEntryId();
    return own ? PartyCliSearchGet(own) : nullptr;
}

bool PartiesAllowed () {
    const ConstMissionClientData & map = PtUtilMap();
    // A limit of one player in either field leaves no room for a party, so parties can be neither
    // listed nor advertised there.
    return map.mapType != MAP_TYPE_NO_PARTIES && map.maxPartySize != 1 && map.partySizeValue != 1;   // the row's player count
}

const CodedString * Literal (const wchar_t text[]) {
    // Wraps plain text so that it can be a parameter of another coded text; null becomes an empty
    // string.
    return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text ? text : L"", 0);
}

const wchar_t * LeaderName () {
    // Party 0 is the own party, and its first player is taken as the leader. A missing player or
    // name gives an empty string, so the result can be used without a test.
    const PartyPlayer * leader = PartyCliPartyGetPlayer(0, 0);
    const wchar_t * name = leader ? CharCliPlayerGetName(leader->playerId) : nullptr;
    return name ? name : L"";
}

//===========================================================================
// Advertisement editor
//===========================================================================
class CPtSearchDescription : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // The numbered messages are the window's access to this editor: 70 copies the text
            // into a buffer that must hold PARTY_SEARCH_TEXT_CHARS characters, 72 returns the
            // category, and 73 reloads the fields, with data saying whether to clear them.
            case 70:
                CtlEditGetText(Edit(), PARTY_SEARCH_TEXT_CHARS, (wchar_t *)result);
                return 0;
            case 72:
                *(uint32_t *)result = Category();
                return 0;
            case 73:
                Renew((uintptr_t)data != 0);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        const FrameId edit = FrameCreate(m_frameId, 0x20000, PT_SEARCH_EDITOR_CHILD_EDIT, GmCtlEditProc, nullptr,
            nullptr);
        // No longer than the board keeps, so a re-typed description compares as sent.
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)PARTY_SEARCH_TEXT_CHARS, nullptr);
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_PLACEHOLDER, (void *)TextFromId(TEXT_EDITOR_PROMPT), nullptr);
        const FrameId drop = FrameCreate(m_frameId, 0x2300, PT_SEARCH_EDITOR_CHILD_DROP, UiCtlDropListProc, nullptr,
            nullptr);
        for (unsigned i = 0; i < PT_SEARCH_CATEGORIES; ++i) {
            // The position in the drop list and the category are different numbers; the category
            // is stored as the item's value, and Category reads it back from there.
            const uint32_t category = PtUtilGetCategoryByIndex(i);
            CtlDropListAddItem(drop, TextFromId(PtUtilGetCategoryTextId(category)), category);
        }
        // Needs both children in place, as it fills the text and the chosen category.
        Renew(true);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Passed on under the editor's own numbers: 6 for Enter in the text, 7 for a newly chosen
        // category. CPtSearch::OnChildNotify depends on the two.
        if (notify.childCode == PT_SEARCH_EDITOR_CHILD_EDIT && notify.notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameNotifyParent(m_frameId, 6, 0, 0);
        else if (notify.childCode == PT_SEARCH_EDITOR_CHILD_DROP && notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN)
            FrameNotifyParent(m_frameId, 7, Category(), 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // The drop list takes 120 units, or half the width when that is less than 240. A width of
        // 400 splits into 120 and 280, a width of 200 into 100 and 100.
        const float drop = layout.width < 2 * DROP_WIDTH ? layout.width / 2 : DROP_WIDTH;
        FrameSetRect(FrameGetChild(m_frameId, PT_SEARCH_EDITOR_CHILD_DROP), { 0, 0 }, { drop, layout.height });
        // The edit box keeps a line's height beside a taller drop list, centred on it.
        const float edit = layout.height < PT_SEARCH_LINE ? layout.height : PT_SEARCH_LINE;
        FrameSetRect(Edit(), { drop, (layout.height - edit) / 2 }, { layout.width - drop, edit });
    }
    // A line, or the drop list's own height where its frame and label need more (its label
    // sits between insets; squeezed into a line it drops below its field's middle).
    void OnMeasure (void * data) override {
        // Answers with 400 when no width is offered. The drop list is measured at its full 120
        // units, even where the layout later makes it narrower.
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF drop = {};
        FrameMeasure(FrameGetChild(m_frameId, PT_SEARCH_EDITOR_CHILD_DROP), &drop, { DROP_WIDTH, 0 });
        *measure.answer = { measure.width > 0 ? measure.width : EDITOR_WIDTH,
                            drop.h > PT_SEARCH_LINE ? drop.h : PT_SEARCH_LINE };
    }

private:
    FrameId Edit () const { return FrameGetChild(m_frameId, PT_SEARCH_EDITOR_CHILD_EDIT); }
    uint32_t Category () const {
        const FrameId drop = FrameGetChild(m_frameId, PT_SEARCH_EDITOR_CHILD_DROP);
        const uint32_t index = CtlDropListGetSelection(drop);
        // Falls back to category 1 when the selection is no valid position, the same category
        // Renew sets for an empty editor.
        return index < PT_SEARCH_CATEGORIES ? CtlDropListGetValue(drop, index) : 1;
    }
    // An own entry overwrites the fields whatever reset says. Without one the fields are cleared
    // just on reset, so a description being typed survives the many renewals that come from the
    // client.
    void Renew (bool reset) {
        const FrameId drop = FrameGetChild(m_frameId, PT_SEARCH_EDITOR_CHILD_DROP);
        if (const PartySearchEntry * own = OwnEntry()) {
            CtlEditSetText(Edit(), own->text);
            // A category outside the known range has no item in the drop list, so 1 is chosen in
            // its place.
            CtlDropListSelectValue(drop, PtSearchEntryCategory(*own) < PT_SEARCH_CATEGORIES ? PtSearchEntryCategory(*own) : 1);
        }
        else if (reset) {
            CtlEditSetText(Edit(), L"");
            CtlDropListSelectValue(drop, 1);
        }
    }
};

//===========================================================================
// The window
//===========================================================================
class CPtSearch : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void OnCreate (void *) override;
    void OnDestroy () override {
        // The counterpart of the opened message that ends OnCreate.
        FrameBroadcastMsg(PT_UI_MSG_SEARCH_CLOSED, nullptr, nullptr);
    }
    void OnChildNotify (void * data) override;
    void OnLayout (void * data) override;

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId Tabs () const { return Child(PT_SEARCH_CHILD_TABS); }
    FrameId Page (unsigned list) const {
        // Stays 0 if the tab control does not fill it in; SelectTab tests for that before it asks
        // the page.
        FrameId page = 0;
        FrameSendMsg(Tabs(), CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)list, &page);
        return page;
    }
    bool TabEnabled (unsigned list) const;
    // Enables or disables a tab as it now stands, leaving it for the next enabled one
    // when it is the active tab and no longer enabled.
    void RenewTab (unsigned list);
    void SelectTab (unsigned list);
    PtSearchButtons Buttons () const;
    void RenewButtons ();
    void RenewHeader ();
    void RenewAdvertise ();
    void Press (uint32_t button);
    void Advertise (uint32_t reference);

    // One selection per tab, 0 for none: a search entry id, a hero id or an agent id depending on
    // the list. Buttons and Press must read it together with m_activeList.
    uint32_t m_selection[PT_SEARCH_LISTS] = {};
    unsigned m_activeList = LIST_PARTIES;
};

bool CPtSearch::TabEnabled (unsigned list) const {
    switch (list) {
        case LIST_PARTIES:
            return PartiesAllowed();
        case LIST_HEROES:
            return !(PtUtilMap().flags & MAP_FLAG_NO_HEROES) && CharCliHeroDataGetCount() != 0;
        default: {
            unsigned cursor = 0;
            uint32_t agent = 0;
            // Only asks whether the enumeration yields a first agent; one is enough for the
            // henchmen tab.
            return CharCliListedAgentEnum(&cursor, &agent);
        }
    }
}

void CPtSearch::RenewTab (unsigned list) {
    const bool enabled = TabEnabled(list);
    FrameSendMsg(Tabs(), enabled ? CTL_PAGE_MSG_ENABLE_TAB : CTL_PAGE_MSG_DISABLE_TAB, (void *)(uintptr_t)list, nullptr);
    if (!enabled && m_activeList == list) {
        bool tabs[PT_SEARCH_LISTS];
        // The tab being left is ruled out explicitly. If no other is enabled, PtSearchChooseTab
        // returns the same list and it stays active.
        for (unsigned i = 0; i < PT_SEARCH_LISTS; ++i)
            tabs[i] = i != list && TabEnabled(i);
        SelectTab(PtSearchChooseTab(list, tabs));
    }
}

// Order matters here: the pages and buttons come first because SelectTab talks to both, and the
// size goes out after the pages are added. The opened message is last, so its receivers find a
// finished window.
void CPtSearch::OnCreate (void *) {
    PtSearchCreateText(m_frameId, PT_SEARCH_CHILD_HEADER, HEADER_STYLES);
    const CtlBtnCreateParam languages = { TextFromId(TEXT_LANGUAGES) };
    FrameCreate(m_frameId, CHECK_STYLES, PT_SEARCH_CHILD_LANGUAGES, UiCtlBtnProc, (void *)&languages, nullptr);
    const CtlBtnCreateParam advertise = { TextFromId(TEXT_ADVERTISE) };
    FrameCreate(m_frameId, CHECK_STYLES, PT_SEARCH_CHILD_ADVERTISE, UiCtlBtnProc, (void *)&advertise, nullptr);
    FrameCreate(m_frameId, 0, PT_SEARCH_CHILD_EDITOR, UiCtlInstanceProc<CPtSearchDescription>, nullptr, nullptr);
    const FrameId tabs = FrameCreate(m_frameId, 0, PT_SEARCH_CHILD_TABS, UiCtlPagesProc, nullptr, nullptr);
    static const FrameProc s_pages[PT_SEARCH_LISTS] = { PtSearchPartiesProc, PtSearchHeroesProc, PtSearchHenchmenProc };
    bool enabled[PT_SEARCH_LISTS];
    for (unsigned list = 0; list < PT_SEARCH_LISTS; ++list) {
        CtlPageItem item = { TextFromId(s_tabText[list]), 0, (int32_t)list, s_pages[list], nullptr };
        FrameSendMsg(tabs, CTL_PAGE_MSG_ADD, &item, nullptr);
        // Remembered in an array so that the choice of the first tab below works on the same
        // answers as the tabs' own state.
        enabled[list] = TabEnabled(list);
        FrameSendMsg(tabs, enabled[list] ? CTL_PAGE_MSG_ENABLE_TAB : CTL_PAGE_MSG_DISABLE_TAB, (void *)(uintptr_t)list,
            nullptr);
    }
    for (uint32_t button = 0; button < PT_SEARCH_BUTTONS; ++button) {
        const CtlBtnCreateParam label = { TextFromId(s_buttonText[button]) };
        FrameCreate(m_frameId, BUTTON_STYLES, button, UiCtlBtnProc, (void *)&label, nullptr);
    }
    GmContext * context = GmContextGet();
    ASSERT(context->partySearchTab < PT_SEARCH_LISTS);
    // Goes back to the tab used last, or to the next enabled one if that tab is not available
    // here.
    SelectTab(PtSearchChooseTab(context->partySearchTab, enabled));
    const uint32_t size = PtUtilGetPartySizeNoHeroes(0);
    for (unsigned list = 0; list < PT_SEARCH_LISTS; ++list)
        FrameSendMsg(Page(list), PT_SEARCH_PAGE_MSG_SIZE, (void *)(uintptr_t)size, nullptr);
    FrameShow(Child(PT_SEARCH_CHILD_LANGUAGES), PtUtilHasLanguageFilter());
    FrameSendMsg(Child(PT_SEARCH_CHILD_LANGUAGES), CTLBTN_MSG_SET_CHECKED,
        (void *)(uintptr_t)(PrefGetFlag(PT_SEARCH_PREF_ALL_LANGUAGES) != 0), nullptr);
    PtUtilSubscribePartyMsgs(m_frameId);
    for (uint32_t msg : { PT_UI_MSG_SEARCH_IS_OPEN, UI_MSG_CHAR_AGENT_LISTED, UI_MSG_CHAR_AGENT_FORGOTTEN,
                          CHAR_UI_MSG_HERO_ADDED, CHAR_UI_MSG_HERO_ACTIVATED,
                          CHAR_UI_MSG_HERO_DEACTIVATED, PARTY_UI_MSG_JOINED, PARTY_UI_MSG_NOTICE,
                          PARTY_UI_MSG_LEADER, PARTY_UI_MSG_SEARCH_OWN, PARTY_UI_MSG_SEARCH_CHANGED,
                          PARTY_UI_MSG_SEARCH_MARKED_BY, PARTY_UI_MSG_SEARCH_UNMARKED, PARTY_UI_MSG_SEARCH_MARKED,
                          PARTY_UI_MSG_SEARCH_REMOVED, UI_MSG_PREF_FLAG_CHANGED })
        FrameSubscribeMsg(m_frameId, msg);
    RenewAdvertise();
    FrameBroadcastMsg(PT_UI_MSG_SEARCH_OPENED, nullptr, nullptr);
}

void CPtSearch::SelectTab (unsigned list) {
    // Set before anything is renewed, because both the buttons and the header are chosen by the
    // active list.
    m_activeList = list;
    GmContextGet()->partySearchTab = list;
    FrameSendMsg(Tabs(), CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)list, nullptr);
    if (const FrameId page = Page(list))
        FrameSendMsg(page, PT_SEARCH_PAGE_MSG_SELECTION, nullptr, &m_selection[list]);
    RenewButtons();
    RenewHeader();
}

uint32_t CPtSearch::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case PT_UI_MSG_SEARCH_IS_OPEN:
            // Answered just while a window exists, so a sender that starts with 0 reads 0 when
            // none is open.
            if (result)
                *(uint32_t *)result = 1;
            return 0;
        case CHAR_UI_MSG_HERO_ADDED:
            RenewTab(LIST_HEROES);
            return 0;
        case UI_MSG_CHAR_AGENT_LISTED:
        case UI_MSG_CHAR_AGENT_FORGOTTEN:
            RenewTab(LIST_HENCHMEN);
            return 0;
        case CHAR_UI_MSG_HERO_ACTIVATED:
        case CHAR_UI_MSG_HERO_DEACTIVATED:
            // A summoned hero is dismissed, not added: the heroes tab's buttons turn over.
            if (m_activeList == LIST_HEROES)
                RenewButtons();
            return 0;
        case PARTY_UI_MSG_NOTICE: {
            const uint32_t * words = (const uint32_t *)data;
            // After these two notices the advertise row is set again from the board, so a tick
            // without an own entry behind it is taken back.
            if (words && (words[0] == 62 || words[0] == 72))
                RenewAdvertise();
            return 0;
        }
        case PARTY_UI_MSG_SEARCH_REMOVED:
            // The selection has to be dropped before the buttons are renewed, or they would still
            // be worked out for an entry that is gone.
            if (data && *(const uint32_t *)data == m_selection[LIST_PARTIES])
                m_selection[LIST_PARTIES] = 0;
            RenewButtons();
            RenewHeader();
            return 0;
        case PARTY_UI_MSG_JOINED:
        case PARTY_UI_MSG_LEADER:
        case PARTY_UI_MSG_SEARCH_OWN:
        case PARTY_UI_MSG_SEARCH_CHANGED:
        case PARTY_UI_MSG_SEARCH_MARKED_BY:
        case PARTY_UI_MSG_SEARCH_UNMARKED:
        case PARTY_UI_MSG_SEARCH_MARKED:
            RenewButtons();
            RenewHeader();
            // Just these three can change who leads or whether an own entry exists, on which the
            // advertise row depends. The other messages leave it, and the text in the editor,
            // alone.
            if (hdr.msgId == PARTY_UI_MSG_SEARCH_OWN || hdr.msgId == PARTY_UI_MSG_LEADER || hdr.msgId == PARTY_UI_MSG_JOINED)
                RenewAdvertise();
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED: {
            const uint32_t * words = (const uint32_t *)data;
            // The first word is the flag and the second its new value, so the check box also
            // follows changes made outside this window.
            if (words && words[0] == PT_SEARCH_PREF_ALL_LANGUAGES) {
                FrameShow(Child(PT_SEARCH_CHILD_LANGUAGES), PtUtilHasLanguageFilter());
                FrameSendMsg(Child(PT_SEARCH_CHILD_LANGUAGES), CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)(words[1] != 0),
                    nullptr);
            }
            return 0;
        }
        default:
            // Changes to the party can alter its size, which decides whether another party still
            // fits. The pages get the new number, and the buttons are worked out again.
            if (PtUtilIsPartyMsg(hdr.msgId)) {
                const uint32_t size = PtUtilGetPartySizeNoHeroes(0);
                for (unsigned list = 0; list < PT_SEARCH_LISTS; ++list)
                    FrameSendMsg(Page(list), PT_SEARCH_PAGE_MSG_SIZE, (void *)(uintptr_t)size, nullptr);
                RenewButtons();
                return 0;
            }
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

// Worked out from the clients on each call and not stored, so a click can be checked against the
// state at that moment.
PtSearchButtons CPtSearch::Buttons () const {
    const uint32_t id = m_selection[m_activeList];
    switch (m_activeList) {
        case LIST_PARTIES: {
            PtSearchPartyFacts facts = {};
            const PartySearchEntry * entry = id ? PartyCliSearchGet(id) : nullptr;
            // An entry that has left the board gives no buttons, even if its id is still selected.
            if (!entry)
                return {};
            facts.searchId = id;
            facts.ownId = PartyCliSearchGetOwnEntryId();
            facts.leader = Leader();
            facts.requestIn = PartyCliSearchIsMarkedBy(id);
            facts.requestOut = PartyCliSearchIsMarked(id);
            // The entry's valueA is compared with the current district, and valueC below is added
            // up as the size of the entry's party.
            facts.entryDistrict = entry->valueA;
            facts.district = MissionCliGetDistrict();
            facts.ownSize = PtUtilGetPartySizeNoHeroes(0);
            facts.entrySize = entry->valueC;
            facts.maxSize = PtUtilGetMaxPartySize();
            return PtSearchPartyButtons(facts);
        }
        case LIST_HEROES: {
            const CharCliHeroData * hero = id ? CharCliHeroFind(id) : nullptr;
            // A hero with an agent id is out in the world and counts as summoned. An id the client
            // does not know is passed as 0 and gives no buttons.
            return PtSearchHeroButtons(hero ? id : 0, hero && hero->agentId);
        }
        default:
            return PtSearchHenchmanButtons(Leader(), id, id && PartyCliPartyFindHenchman(0, id));
    }
}

void CPtSearch::RenewButtons () {
    const PtSearchButtons buttons = Buttons();
    for (uint32_t button = 0; button < PT_SEARCH_BUTTONS; ++button) {
        // Close has no bit in the masks, so the two calls below would hide and disable it.
        if (button == PT_SEARCH_BTN_CLOSE)
            continue;
        FrameShow(Child(button), PtSearchButtonShown(buttons, button));
        FrameEnable(Child(button), PtSearchButtonEnabled(buttons, button));
    }
    // Hidden buttons leave no gap in the bottom row, so a change in what is shown moves the
    // others.
    FrameInvalidateLayout(m_frameId);
}

void CPtSearch::RenewHeader () {
    const bool leader = Leader();
    const PartySearchEntry * own = OwnEntry();
    // The short-circuit on own keeps the text from being read when there is no entry.
    const uint32_t text = PtSearchHeaderTextId(m_activeList, leader, own != nullptr, own && own->text[0]);
    const CodedString * coded;
    switch (text) {
        case TEXT_HEADER_AD:
            // Safe to use own without a test: the rule returns this id and the next just when an
            // own entry exists.
            coded = TextEncode(text, TEXT_PARAM_STR_FIRST, own->name, TEXT_PARAM_STR_FIRST + 1, own->text, 0);
            break;
        case TEXT_HEADER_AD_PLAIN:
            coded = TextEncode(text, TEXT_PARAM_STR_FIRST, own->name, 0);
            break;
        case TEXT_HEADER_NO_AD:
        case TEXT_HEADER_HIRE_NOT:
            coded = TextEncode(text, TEXT_PARAM_CODED_FIRST, Literal(LeaderName()), 0);
            break;
        default:
            coded = TextFromId(text);
            break;
    }
    CtlTextSetCodedText(Child(PT_SEARCH_CHILD_HEADER), coded);
}

void CPtSearch::RenewAdvertise () {
    const bool shown = Leader() && PartiesAllowed();
    FrameSendMsg(Child(PT_SEARCH_CHILD_ADVERTISE), CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)(OwnEntry() != nullptr),
        nullptr);
    const FrameId editor = Child(PT_SEARCH_CHILD_EDITOR);
    // Read before the row is shown or hidden below. The editor is cleared only when the row
    // appears anew; if it was already visible, the draft stays.
    const bool wasShown = FrameIsShown(editor);
    FrameShow(Child(PT_SEARCH_CHILD_ADVERTISE), shown);
    FrameShow(editor, shown);
    FrameSendMsg(editor, 73, (void *)(uintptr_t)(shown && !wasShown), nullptr);
    RenewHeader();
    FrameInvalidateLayout(m_frameId);
}

void CPtSearch::Advertise (uint32_t reference) {
    // Zeroed at the size message 70 is told to copy, so it holds an empty string if the editor
    // gives nothing.
    wchar_t text[PARTY_SEARCH_TEXT_CHARS] = {};
    uint32_t category = 1;
    const FrameId editor = Child(PT_SEARCH_CHILD_EDITOR);
    FrameSendMsg(editor, 70, nullptr, text);
    FrameSendMsg(editor, 72, nullptr, &category);
    // Sends the least that brings the board in line: nothing, a new category alone, or the full
    // advertisement. The reference goes along with a full post only.
    switch (PtSearchAdvertiseStep(OwnEntry(), text, category)) {
        case PT_SEARCH_AD_CATEGORY:
            PartyCliSearchSetKind((uint8_t)category);
            break;
        case PT_SEARCH_AD_POST:
            PartyCliSearchPost((uint8_t)category, text, reference);
            break;
        default:
            break;
    }
}

void CPtSearch::Press (uint32_t button) {
    const uint32_t id = m_selection[m_activeList];
    switch (button) {
        case PT_SEARCH_BTN_ACCEPT:
        case PT_SEARCH_BTN_REQUEST:
            ASSERT(m_activeList == LIST_PARTIES && id && "searchId");
            // Requesting needs an own entry. Without one, an advertisement is posted that carries
            // the wanted entry as its reference; as there is no own entry to compare with, that
            // step is a full post. With one, marking the other entry is enough.
            if (button == PT_SEARCH_BTN_REQUEST && !OwnEntry())
                Advertise(id);
            else
                PartyCliSearchMark(id);
            break;
        case PT_SEARCH_BTN_DECLINE:
        case PT_SEARCH_BTN_CANCEL:
            ASSERT(m_activeList == LIST_PARTIES && id && "searchId");
            // Declining a request received and withdrawing one sent are the same call to the
            // client.
            PartyCliSearchUnmark(id);
            break;
        case PT_SEARCH_BTN_ADD_HERO:
            ASSERT(m_activeList == LIST_HEROES && id && "hero");
            CharCliHeroAdd(id);
            break;
        case PT_SEARCH_BTN_HIRE:
            ASSERT(m_activeList == LIST_HENCHMEN && id && "agentId");
            PartyCliInviteAgent(id);
            break;
        case PT_SEARCH_BTN_DISMISS:
            // The dismiss button is shared by heroes and henchmen, so the active list decides
            // which client gets the request. The parties tab does not offer it.
            if (m_activeList == LIST_HEROES)
                CharCliHeroKick(id);
            else if (m_activeList == LIST_HENCHMEN)
                PartyCliKickHenchman(id);
            else
                ASSERT(!"No valid case for switch variable 'm_activeList'");
            break;
        case PT_SEARCH_BTN_CLOSE:
            FrameClose(m_frameId);
            break;
        case PT_SEARCH_BTN_MESSAGE:
        case PT_SEARCH_BTN_REPORT: {
            const PartySearchEntry * entry = PartyCliSearchGet(id);
            ASSERT(entry && "party");
            if (button == PT_SEARCH_BTN_MESSAGE)
                FrameBroadcastMsg(GMCHAT_UI_MSG_WHISPER, (void *)entry->name, nullptr);
            else {
                UiMsgOpenVote vote = { 0, entry->name };
                FrameBroadcastMsg(UI_MSG_OPEN_VOTE, &vote, nullptr);
            }
            break;
        }
        default:
            break;
    }
}

void CPtSearch::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    if (notify.childCode < PT_SEARCH_BUTTONS && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
        // Asks the rules again and does not rely on how the button looks, which protects the
        // asserts in Press if the state changed before the click arrived. Close is let through by
        // number because it has no bit.
        if (notify.childCode == PT_SEARCH_BTN_CLOSE || PtSearchButtonEnabled(Buttons(), notify.childCode))
            Press(notify.childCode);
    }
    else if (notify.childCode == PT_SEARCH_CHILD_LANGUAGES
             && (notify.notifyId == CTLBTN_NOTIFY_CHECKED || notify.notifyId == CTLBTN_NOTIFY_UNCHECKED))
        PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, notify.notifyId == CTLBTN_NOTIFY_CHECKED);
    else if (notify.childCode == PT_SEARCH_CHILD_ADVERTISE && notify.notifyId == CTLBTN_NOTIFY_CHECKED)
        Advertise(0);
    else if (notify.childCode == PT_SEARCH_CHILD_ADVERTISE && notify.notifyId == CTLBTN_NOTIFY_UNCHECKED)
        PartyCliSearchCancel();
    else if (notify.childCode == PT_SEARCH_CHILD_EDITOR && notify.notifyId == 6) {
        // Enter in the text works like ticking the box, so the box is set to match before the
        // advertisement goes out.
        FrameSendMsg(Child(PT_SEARCH_CHILD_ADVERTISE), CTLBTN_MSG_SET_CHECKED, (void *)1, nullptr);
        Advertise(0);
    }
    else if (notify.childCode == PT_SEARCH_CHILD_EDITOR && notify.notifyId == 7) {
        // A new category is sent at once only for an advertisement already on the board; otherwise
        // it waits in the editor for the next post.
        if (OwnEntry())
            Advertise(0);
    }
    else if (notify.childCode == PT_SEARCH_CHILD_TABS && notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
        if (notify.value1 < PT_SEARCH_LISTS)
            SelectTab((unsigned)notify.value1);
    }
    else if (notify.childCode == PT_SEARCH_CHILD_TABS && notify.notifyId == CTL_PAGE_NOTIFY_PAGE && notify.value1) {
        const CtlPageNotify & page = *(const CtlPageNotify *)notify.value1;
        // The code is signed and indexes m_selection, so both ends of the range are tested.
        if (page.code < 0 || (unsigned)page.code >= PT_SEARCH_LISTS)
            return;
        if (page.notifyId == PT_SEARCH_NOTIFY_SELECT) {
            // Stored for a page in the background too, but the buttons change only if that page is
            // the active one.
            m_selection[page.code] = (uint32_t)page.value;
            if ((unsigned)page.code == m_activeList)
                RenewButtons();
        }
        else if (page.notifyId == PT_SEARCH_NOTIFY_ACTIVATE && (unsigned)page.code == m_activeList) {
            // The selection is taken over first, since Buttons and Press on the following lines
            // read it.
            m_selection[page.code] = (uint32_t)page.value;
            const uint32_t button = PtSearchDefaultButton(m_activeList, Buttons());
            // PT_SEARCH_BUTTONS itself means that no default is enabled, and activating the line
            // then does nothing.
            if (button < PT_SEARCH_BUTTONS)
                Press(button);
        }
    }
}

// Works down from the top edge with y counted upwards, takes the bottom row separately and gives
// the tabs what is left. Hidden rows take no space.
void CPtSearch::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    const float w = layout.width;
    float top = layout.height;
    FrameSetRect(Child(PT_SEARCH_CHILD_HEADER), { 0, top - PT_SEARCH_LINE }, { w, PT_SEARCH_LINE });
    // Takes off two lines for a header one line high, which leaves an empty line under it. If a
    // line were 20, a height of 500 would put the header at 480 and go on from 460.
    top -= 2 * PT_SEARCH_LINE;
    if (FrameIsShown(Child(PT_SEARCH_CHILD_ADVERTISE))) {
        // The editor gets what the check box leaves, up to 400: a width of 450 gives it 350, a
        // width of 600 gives it 400.
        const float editor = w - BUTTON_WIDTH < EDITOR_WIDTH ? w - BUTTON_WIDTH : EDITOR_WIDTH;
        FrameSizeF row = {};
        FrameMeasure(Child(PT_SEARCH_CHILD_EDITOR), &row, { editor > 0 ? editor : 0, 0 });
        const float h = row.h > PT_SEARCH_LINE ? row.h : PT_SEARCH_LINE;
        // Centres the one-line check box beside a taller editor. With a line of 20, a row of 30
        // and top at 460, the row starts at 430 and the box at 435.
        FrameSetRect(Child(PT_SEARCH_CHILD_ADVERTISE), { 0, top - h + (h - PT_SEARCH_LINE) / 2 },
            { BUTTON_WIDTH, PT_SEARCH_LINE });
        FrameSetRect(Child(PT_SEARCH_CHILD_EDITOR), { BUTTON_WIDTH, top - h }, { editor > 0 ? editor : 0, h });
        top -= h;
    }
    if (FrameIsShown(Child(PT_SEARCH_CHILD_LANGUAGES))) {
        FrameSetRect(Child(PT_SEARCH_CHILD_LANGUAGES), { 0, top - PT_SEARCH_LINE }, { w, PT_SEARCH_LINE });
        top -= PT_SEARCH_LINE;
    }
    // The bottom row: 8 and 9 at the left, the rest from the right edge.
    float left = 0;
    for (uint32_t button : { PT_SEARCH_BTN_MESSAGE, PT_SEARCH_BTN_REPORT })
        if (FrameIsShown(Child(button))) {
            FrameSetRect(Child(button), { left, 0 }, { BUTTON_WIDTH, PT_SEARCH_LINE });
            left += BUTTON_WIDTH;
        }
    float right = w;
    for (uint32_t button : s_buttonOrder)
        if (FrameIsShown(Child(button))) {
            // Places from the right edge inwards, so the first shown button of the order ends up
            // rightmost. At a width of 600 it starts at 500 and the next at 400.
            right -= BUTTON_WIDTH;
            FrameSetRect(Child(button), { right, 0 }, { BUTTON_WIDTH, PT_SEARCH_LINE });
        }
    // Starts above the bottom row. The height is held at 0 when the rows leave nothing, so it
    // cannot turn negative in a very low window.
    FrameSetRect(Tabs(), { 0, PT_SEARCH_LINE }, { w, top > PT_SEARCH_LINE ? top - PT_SEARCH_LINE : 0 });
}

} // namespace

//===========================================================================
// Shared with the pages
//===========================================================================
FrameId PtSearchCreateText (FrameId parent, uint32_t code, uint32_t styles) {
    return FrameCreate(parent, styles, code, CtlTextProc, nullptr, nullptr);
}

void PtSearchSetColor (FrameId text, uint32_t color) {
    // The colour is passed by the address of the parameter, which is valid just for the length of
    // this call.
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
}

uint32_t PtSearchLineColor (bool selected, bool greyed) {
    // Selection and greying combine into four colours, so a greyed line that is selected still
    // differs from its greyed neighbours.
    if (selected)
        return greyed ? COLOR_GREYED_SELECTED : COLOR_SELECTED;
    return greyed ? COLOR_GREYED : COLOR_NORMAL;
}

//===========================================================================
// Rules
//===========================================================================
uint32_t PtSearchButtonBit (uint32_t button) {
    // Close and numbers past the end both give 0, so the mask tests below answer false for them.
    return button < PT_SEARCH_BUTTONS ? s_buttonBit[button] : 0;
}

bool PtSearchButtonShown (const PtSearchButtons & buttons, uint32_t button) {
    return (buttons.shown & PtSearchButtonBit(button)) != 0;
}

bool PtSearchButtonEnabled (const PtSearchButtons & buttons, uint32_t button) {
    // A button must be shown as well as not disabled; a disabled bit for a button that is not
    // shown has no effect.
    return (buttons.shown & ~buttons.disabled & PtSearchButtonBit(button)) != 0;
}

PtSearchButtons PtSearchPartyButtons (const PtSearchPartyFacts & f) {
    PtSearchButtons b = {};
    // No entry means no buttons. The rest builds up in steps: what everybody gets, then what is
    // left to leaders, then the state of the requests.
    if (!f.searchId)
        return b;
    const bool own = f.searchId == f.ownId;
    b.shown |= PtSearchButtonBit(PT_SEARCH_BTN_MESSAGE);
    if (!own) {
        b.shown |= PtSearchButtonBit(PT_SEARCH_BTN_REPORT);
        // Reporting stays visible but greyed for a party in another district.
        if (f.entryDistrict != f.district)
            b.disabled |= PtSearchButtonBit(PT_SEARCH_BTN_REPORT);
    }
    if (!f.leader)
        return b;
    if (own) {
        // A leader's own entry would lead to a message to oneself, so the button is greyed. Other
        // members of the party keep it enabled.
        b.disabled |= PtSearchButtonBit(PT_SEARCH_BTN_MESSAGE);
        return b;
    }
    // Exactly full still fits: with a maximum of 8, sizes 4 and 4 pass while 5 and 4 are too big.
    // It greys accepting and requesting, but not declining or cancelling.
    const bool tooBig = f.ownSize + f.entrySize > f.maxSize;
    // With requests in both directions there is nothing left to ask, accept or take back, so
    // message and report remain alone.
    if (f.requestIn && f.requestOut)
        return b;
    if (f.requestOut)
        b.shown |= PtSearchButtonBit(PT_SEARCH_BTN_CANCEL);
    else if (f.requestIn) {
        b.shown |= PtSearchButtonBit(PT_SEARCH_BTN_ACCEPT) | PtSearchButtonBit(PT_SEARCH_BTN_DECLINE);
        if (tooBig)
            b.disabled |= PtSearchButtonBit(PT_SEARCH_BTN_ACCEPT);
    }
    else {
        b.shown |= PtSearchButtonBit(PT_SEARCH_BTN_REQUEST);
        if (tooBig)
            b.disabled |= PtSearchButtonBit(PT_SEARCH_BTN_REQUEST);
    }
    return b;
}

PtSearchButtons PtSearchHeroButtons (uint32_t heroId, bool summoned) {
    if (!heroId)
        return {};
    const uint32_t add = PtSearchButtonBit(PT_SEARCH_BTN_ADD_HERO), dismiss = PtSearchButtonBit(PT_SEARCH_BTN_DISMISS);
    // Both buttons are shown and exactly one is greyed, so the row does not shift when the hero
    // comes or goes.
    return { add | dismiss, summoned ? add : dismiss };
}

PtSearchButtons PtSearchHenchmanButtons (bool leader, uint32_t agentId, bool inParty) {
    // Unlike heroes, henchmen can be hired and dismissed by the leader alone; others see neither
    // button.
    if (!leader || !agentId)
        return {};
    const uint32_t hire = PtSearchButtonBit(PT_SEARCH_BTN_HIRE), dismiss = PtSearchButtonBit(PT_SEARCH_BTN_DISMISS);
    return { hire | dismiss, inParty ? hire : dismiss };
}

uint32_t PtSearchDefaultButton (unsigned list, const PtSearchButtons & buttons) {
    static const uint32_t s_defaults[PT_SEARCH_LISTS][2] = {
        { PT_SEARCH_BTN_REQUEST, PT_SEARCH_BTN_ACCEPT },
        { PT_SEARCH_BTN_ADD_HERO, PT_SEARCH_BTN_DISMISS },
        { PT_SEARCH_BTN_HIRE, PT_SEARCH_BTN_DISMISS },
    };
    if (list >= PT_SEARCH_LISTS)
        return PT_SEARCH_BUTTONS;
    // The first enabled button of the list's pair wins. A party that has sent a request offers
    // accept instead of request, and a selected hero already summoned is dismissed.
    for (uint32_t button : s_defaults[list])
        if (PtSearchButtonEnabled(buttons, button))
            return button;
    return PT_SEARCH_BUTTONS;
}

unsigned PtSearchChooseTab (unsigned remembered, const bool enabled[PT_SEARCH_LISTS]) {
    ASSERT(remembered < PT_SEARCH_LISTS);
    for (unsigned step = 0; step < PT_SEARCH_LISTS; ++step) {
        // Starts at the remembered tab and wraps round. With 2 remembered and only tab 0 enabled,
        // it tries 2, then 0, and returns 0; with none enabled the remembered tab comes back
        // unchanged.
        const unsigned list = (remembered + step) % PT_SEARCH_LISTS;
        if (enabled[list])
            return list;
    }
    return remembered;
}

bool PtSearchIsFiltered (bool languageFilter, bool allLanguages, bool requestIn, bool requestOut, uint32_t entryLanguage,
                         uint32_t districtLanguage) {
    // Hides an entry in another language only while the filter applies and not all languages are
    // wanted. A request in either direction keeps the entry visible, so it can still be answered
    // or cancelled.
    return languageFilter && !requestIn && !requestOut && !allLanguages && entryLanguage != districtLanguage;
}

unsigned PtSearchRank (bool requestIn, bool requestOut) {
    // Lower ranks sort first: mutual requests 0, sent 1, received 2, none 3.
    if (requestIn && requestOut)
        return 0;
    if (requestOut)
        return 1;
    return requestIn ? 2 : 3;
}

uint32_t PtSearchRelationImage (bool requestIn, bool requestOut) {
    if (requestIn && requestOut)
        return 2;
    if (requestIn || requestOut)
        return requestIn ? 0 : 1;
    return PT_SEARCH_RELATION_NONE;
}

bool PtSearchBefore (unsigned rankA, uint32_t keyA, unsigned rankB, uint32_t keyB) {
    // The key decides only between equal ranks: rank 1 with key 90 comes before rank 2 with key 5.
    // Two equal pairs give false both ways, as a strict sort order needs.
    return rankA != rankB ? rankA < rankB : keyA < keyB;
}

uint32_t PtSearchSizeTextId (bool own, unsigned ownSize, unsigned entrySize, unsigned maxSize, unsigned heroes,
                             bool detailed) {
    const unsigned total = ownSize + entrySize;
    // The own entry counts as fitting, since adding the own party to itself would mean nothing.
    // Sizes 4 and 4 of 8 give row 1; with two heroes in the plain list that is column 2, hence
    // text 57790.
    const unsigned row = own || total < maxSize ? 0 : total == maxSize ? 1 : 2;
    const unsigned column = !heroes ? 0 : detailed ? 1 : 2;
    return s_sizeText[row][column];
}

uint32_t PtSearchCategoryPref (uint32_t category) {
    // The category must be tested by the caller before, for instance with PtSearchEntryListable;
    // out of range it would read past the table.
    ASSERT(category < PT_SEARCH_CATEGORIES && "prefFlag != PREF_FLAGS");
    return s_categoryPref[category];
}

uint32_t PtSearchAdvertiseStep (const PartySearchEntry * own, const wchar_t typed[], uint32_t category) {
    // Compares one character less than the buffer holds, leaving out the place of the terminator,
    // and treats null as empty. If the text is the same, a different category can be sent alone; a
    // changed text or a missing entry needs a full post.
    if (own && !wcsncmp(own->text, typed ? typed : L"", PARTY_SEARCH_TEXT_CHARS - 1))
        return PtSearchEntryCategory(*own) != category ? PT_SEARCH_AD_CATEGORY : PT_SEARCH_AD_NOTHING;
    return PT_SEARCH_AD_POST;
}

uint32_t PtSearchHeaderTextId (unsigned list, bool leader, bool advertises, bool described) {
    switch (list) {
        case LIST_PARTIES:
            // A leader gets the same header with or without an advertisement; the variants below
            // are for the other members, who see what their party has posted.
            if (leader)
                return TEXT_HEADER_LEADER;
            if (advertises)
                return described ? TEXT_HEADER_AD : TEXT_HEADER_AD_PLAIN;
            return TEXT_HEADER_NO_AD;
        case LIST_HEROES:
            return TEXT_HEADER_HEROES;
        default:
            return leader ? TEXT_HEADER_HIRE : TEXT_HEADER_HIRE_NOT;
    }
}

uint32_t PtSearchEntryCategory (const PartySearchEntry & entry) {
    // The entry keeps its category in kind. The value comes unchecked, so callers test the range
    // before they use it as an index.
    return entry.kind;
}

bool PtSearchEntryListable (const PartySearchEntry & entry) {
    // Keeps entries with an unknown category out of the lists, where the category serves as an
    // index; the log names the entry and the value.
    if (entry.kind < PT_SEARCH_CATEGORIES)
        return true;
    LogMsg(2, "Party search: entry %u of category %u not listed", entry.entryId, entry.kind);
    return false;
}

uint32_t PtSearchProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtSearch>(hdr, data, result);
}
