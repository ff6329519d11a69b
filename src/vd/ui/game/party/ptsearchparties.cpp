// The party search window's first page: the search board's parties, one collapsible
// group per category under a row of column titles, each party a line whose tip is its
// detailed form (see ptsearch.cpp for the window).
#include "vd/ui/game/party/ptlocal.h"
#include <cwchar>
#include <initializer_list>
#include "base/rtl/err.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/chat/chat.h"
#include "vd/lang/lang.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/gmagentlabel.h"
#include "vd/ui/uiart.h"

namespace {

const uint32_t TEXT_GROUP            = 57884;
const uint32_t TEXT_GROUP_FILTERED   = 57885;
const uint32_t TEXT_DESCRIPTION      = 57736;
const uint32_t TEXT_STATUS           = 64056;
const uint32_t TEXT_STATUS_MODE      = 64057;
const uint32_t TEXT_STATUS_OWN       = 64898;
const uint32_t TEXT_SAME_DISTRICT    = 52270;
const uint32_t TEXT_SAME_DISTRICT_L  = 57762;
const uint32_t TEXT_OTHER_DISTRICT   = 52269;
const uint32_t TEXT_OTHER_DISTRICT_L = 57761;
// These three widths are shared by the entries' OnLayout and PtSearchHeaderProc, each column
// followed by a gap of 2. The description has no width of its own and takes what is left of the
// line.
const float    COLUMN_LEADER         = 200;
const float    COLUMN_SIZE           = 50;
const float    COLUMN_PLACE          = 60;
// Where the first column starts: the icon's inset of 4, its width of 32 and a gap of 2 make 38. A
// change to the RELATION_ sizes needs this one changed with them.
const float    HEADER_INSET          = 38;

//===========================================================================
// Party entry (item id: the search id)
//===========================================================================
const float    RELATION_W         = 32;
const float    RELATION_H         = 16;
const float    RELATION_INSET     = 4;
const float    HIGHLIGHT_INSET    = 2;
const uint32_t ENTRY_CHILD_LEADER = 1;
const uint32_t ENTRY_CHILD_SIZE   = 3;
const uint32_t ENTRY_CHILD_PLACE  = 4;
const uint32_t ENTRY_CHILD_TEXT   = 5;
// Has the same number as CATEGORY_MSG_REFRESH below. The two do not clash, since this one is sent
// to the entries and that one to the groups.
const uint32_t ENTRY_MSG_RENEW    = 80;
const uint32_t ENTRY_FLAG_STATUS  = 0x1;   // the entry's flags: the status line stands
const uint32_t ENTRY_STYLE_DETAILED = PT_SEARCH_ENTRY_STYLE_DETAILED;
// The widest the detailed form measures itself; a narrower offer is taken as it is.
const float    DETAILED_WIDTH     = 400;
const float    DETAILED_GAP       = 2;
const uint32_t TEXT_SIZE_DETAILED  = 57778;
const uint32_t TEXT_PLACE_DETAILED = 57776;
const uint32_t TEXT_DESC_DETAILED  = 57775;
const uint32_t TEXT_RELATION_BOTH  = 57772;
const uint32_t TEXT_RELATION_IN    = 57770;
const uint32_t TEXT_RELATION_OUT   = 57771;
// The detailed form's lines, top to bottom.
const uint32_t s_detailedLines[] = { ENTRY_CHILD_LEADER, PT_SEARCH_ENTRY_CHILD_RELATION_TEXT, ENTRY_CHILD_SIZE,
                                     ENTRY_CHILD_PLACE, ENTRY_CHILD_TEXT };

// Four 32 x 16 images of art 128 x 16.
UiArtClassImageList s_relationList({ 265576, GR_FORMAT_ARGB8888, 7, 0, { 32, 16 }, { 128, 16 }, 4 });

// One class serves two forms, told apart at creation by ENTRY_STYLE_DETAILED: a line in a group's
// list, with highlight, icon and fixed columns, and the tip, with stacked text lines. Both keep
// just the search id and look the entry up on the board again in each Renew, so no entry pointer
// outlives a call.
class CPtSearchParty : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        // Class messages go to the shared image list first; the ones it does not take get the
        // default handling. CPtSearchCategory::Add names UiCtlClassMsgPre for its lines, while
        // PtSearchPartyTipProc does not, as the tip shows the relation in words and needs no
        // images.
        if (s_relationList.OnClassMsg(hdr))
            return 0;
        return FrameDefProc(hdr, data, result);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CTL_FLIST_ITEM_MSG_SELECT:
            case CTL_FLIST_ITEM_MSG_UNSELECT:
                // Both messages come here, so the flag is taken from which of the two it is. It is
                // set before Renew because the line's color depends on it.
                m_selected = hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT;
                if (const FrameId highlight = Child(PT_SEARCH_ENTRY_CHILD_SELECTION))
                    FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_SELECT, (void *)(uintptr_t)m_selected, nullptr);
                Renew();
                return 0;
            case ENTRY_MSG_RENEW:
                Renew();
                return 0;
            case FRAME_MSG_PLACED:
                // The side the tip opens on depends on where the line stands, so it is chosen
                // again each time the line is placed. The message still goes on to the base class.
                if (!m_detailed)
                    PlaceTip();
                return UiCtlInstance::OnMsg(hdr, data, result);
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    // The two forms get their id in different ways: the tip from its create param, a line from its
    // own child code, which the list set to the search id.
    void OnCreate (void * data) override {
        m_detailed = FrameTestStyles(m_frameId, ENTRY_STYLE_DETAILED) != 0;
        if (m_detailed) {
            // The create data points to the param pointer, not to the param itself, hence the
            // second dereference.
            const PtSearchPartyTip * tip = data ? *(const PtSearchPartyTip * const *)data : nullptr;
            ASSERT(tip && "msg.createParam");
            m_searchId = tip->searchId;
            for (uint32_t code : s_detailedLines)
                PtSearchCreateText(m_frameId, code);
            Renew();
            return;
        }
        m_searchId = FrameGetChildCode(m_frameId);
        const FrameId highlight = FrameCreate(m_frameId, 0, PT_SEARCH_ENTRY_CHILD_SELECTION, GmCtlSelectionProc,
            nullptr, nullptr);
        FrameSetLayer(highlight, -1);
        const FrameId icon = FrameCreate(m_frameId, 0, PT_SEARCH_ENTRY_CHILD_RELATION, CtlImageListProc, nullptr,
            nullptr);
        // The icon and the texts get no mouse flags, because the line as a whole answers clicks
        // and hover in OnButtonDown and OnMouseOver.
        FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
        // Hidden until Renew finds a relation. Renew can also return early when the board has no
        // such entry, and the icon then stays hidden.
        FrameShow(icon, false);
        for (uint32_t code : { ENTRY_CHILD_LEADER, ENTRY_CHILD_SIZE, ENTRY_CHILD_PLACE, ENTRY_CHILD_TEXT })
            FrameSetMouseFlags(PtSearchCreateText(m_frameId, code), 0, 0xFFFFFFFF);
        // The entry's own detailed form is its tip.
        const PtSearchPartyTip tip = { m_searchId };
        FrameSetTip(m_frameId, ENTRY_STYLE_DETAILED, PtSearchPartyTipProc, &tip, sizeof(tip));
        Renew();
    }
    // The left button held chooses the line; a double click activates it.
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        if (m_detailed || !mouse || mouse->button != 0 || !mouse->buttonState)
            return;
        // The notice goes to the list that holds the line, with the search id as its value. A
        // double click reaches the group wrapped in CTL_FLIST_NOTIFY_ITEM, where
        // CPtSearchCategory::OnChildNotify unpacks it.
        FrameNotifyParent(m_frameId, mouse->flag ? PT_SEARCH_NOTIFY_DOUBLE : CTL_FLIST_ITEM_NOTIFY_SELECT, m_searchId, 0);
    }
    void OnMouseOver (void * data) override {
        // The detailed form creates no highlight, so it has nothing to pass the hover state to.
        if (const FrameId highlight = m_detailed ? 0 : Child(PT_SEARCH_ENTRY_CHILD_SELECTION))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_HIGHLIGHT, data, nullptr);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (m_detailed) {
            StackDetailed(layout.width, layout.height, true);
            return;
        }
        const float w = layout.width, h = layout.height;
        // The highlight is inset on all four sides, so it loses twice the inset each way: a line
        // of 500 x 20 gives 496 x 16. The tests keep the size from going negative on a very small
        // line.
        FrameSetRect(Child(PT_SEARCH_ENTRY_CHILD_SELECTION), { HIGHLIGHT_INSET, HIGHLIGHT_INSET },
            { w > 2 * HIGHLIGHT_INSET ? w - 2 * HIGHLIGHT_INSET : 0, h > 2 * HIGHLIGHT_INSET ? h - 2 * HIGHLIGHT_INSET : 0 });
        FrameSetRect(Child(PT_SEARCH_ENTRY_CHILD_RELATION), { RELATION_INSET, (h - RELATION_H) / 2 },
            { RELATION_W, RELATION_H });
        // The columns stand under the header's, which starts past the icon.
        float x = HEADER_INSET;
        FrameSetRect(Child(ENTRY_CHILD_LEADER), { x, 0 }, { COLUMN_LEADER, h });
        x += COLUMN_LEADER + 2;
        FrameSetRect(Child(ENTRY_CHILD_SIZE), { x, 0 }, { COLUMN_SIZE, h });
        x += COLUMN_SIZE + 2;
        FrameSetRect(Child(ENTRY_CHILD_PLACE), { x, 0 }, { COLUMN_PLACE, h });
        x += COLUMN_PLACE + 2;
        FrameSetRect(Child(ENTRY_CHILD_TEXT), { x, 0 }, { w > x ? w - x : 0, h });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        if (!m_detailed) {
            // Every line has the same height. CPtSearchCategory::Height and
            // CPtSearchPartyList::OnLayout count on this when they multiply the number of visible
            // entries by PT_SEARCH_LINE.
            measure.answer->h = PT_SEARCH_LINE;
            return;
        }
        // A width of zero or less counts as no limit: 300 stays 300, while 0 and 900 both give
        // 400.
        const float width = measure.width > 0 && measure.width < DETAILED_WIDTH ? measure.width : DETAILED_WIDTH;
        *measure.answer = StackDetailed(width, 0, false);
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Renew ();
    void PlaceTip ();
    FrameSizeF StackDetailed (float width, float height, bool place);

    uint32_t m_searchId = 0;
    bool     m_selected = false;
    bool     m_detailed = false;
};

// The tip opens on the side of the screen with room: right of the middle it hangs to the
// entry's left.
void CPtSearchParty::PlaceTip () {
    if (PtUtilRightOfMiddle(m_frameId))
        FrameSetTipOptions(m_frameId, 3, 12, nullptr);
    else
        FrameSetTipOptions(m_frameId, 5, 10, nullptr);
}

// The detailed form's shown lines from the top, each as tall as it measures at the width,
// placed in a form of the given height when asked; the size they take: the widest line a
// whole unit more (so that none wraps again when laid out at the width it measured) and
// their stacked height.
FrameSizeF CPtSearchParty::StackDetailed (float width, float height, bool place) {
    float used = 0, widest = 0;
    for (uint32_t code : s_detailedLines) {
        const FrameId text = Child(code);
        // Renew hides the relation and description lines when they have nothing to say. A hidden
        // line takes neither height nor gap.
        if (!text || !FrameIsShown(text))
            continue;
        FrameSizeF size = {};
        FrameMeasure(text, &size, { width, 0 });
        if (used > 0)
            used += DETAILED_GAP;
        if (place)
            FrameSetRect(text, { 0, height - used - size.h }, { width, size.h });
        used += size.h;
        if (size.w > widest)
            widest = size.w;
    }
    // The fraction is cut off before one is added, so the result is always more than the widest
    // line: 123.4 and 123 both give 124. With no line shown the size is 0 by 0.
    return { widest > 0 ? (float)(int)widest + 1 : 0, used };
}

// Writes the whole entry anew from the board: relation, leader, size, place, description and
// color. It can be called at any time, and calling it twice does no harm. With the entry gone it
// leaves the old texts as they are.
void CPtSearchParty::Renew () {
    // The board drops an entry before its removal reaches the list, which unselects it.
    const PartySearchEntry * entry = PartyCliSearchGet(m_searchId);
    if (!entry)
        return;
    const bool own = m_searchId == PartyCliSearchGetOwnEntryId();
    const bool requestIn = PartyCliSearchIsMarkedBy(m_searchId), requestOut = PartyCliSearchIsMarked(m_searchId);
    const uint32_t relation = PtSearchRelationImage(requestIn, requestOut);
    if (m_detailed) {
        const FrameId line = Child(PT_SEARCH_ENTRY_CHILD_RELATION_TEXT);
        // The choice falls to TEXT_RELATION_OUT even when neither mark is set, so the text is
        // written and the line shown only when there is a relation image.
        const uint32_t id = requestIn && requestOut ? TEXT_RELATION_BOTH : requestIn ? TEXT_RELATION_IN
                                                                                      : TEXT_RELATION_OUT;
        if (relation != PT_SEARCH_RELATION_NONE)
            CtlTextSetCodedText(line, TextEncode(id, TEXT_PARAM_STR_FIRST, entry->name, 0));
        FrameShow(line, relation != PT_SEARCH_RELATION_NONE);
    }
    else {
        const FrameId icon = Child(PT_SEARCH_ENTRY_CHILD_RELATION);
        // The list is tested as well as the relation, so without loaded images the icon stays
        // hidden.
        if (relation != PT_SEARCH_RELATION_NONE && s_relationList)
            CtlImageListSetImage(icon, s_relationList, relation);
        FrameShow(icon, relation != PT_SEARCH_RELATION_NONE && s_relationList);
    }
    const uint32_t color = PtSearchLineColor(m_selected, own);
    // The leader's professions and level as a name label shows them ("P/S20"); a level
    // past the label's range shows none.
    const int32_t level = entry->valueI <= 0x7FFFFFFF ? (int32_t)entry->valueI : -1;
    CtlTextSetCodedText(Child(ENTRY_CHILD_LEADER), TextEncode(PT_SEARCH_TEXT_LABEL_NAME, TEXT_PARAM_CODED_FIRST,
        GmAgentLabelFormatProfessions(entry->valueG, entry->valueH, level), TEXT_PARAM_STR_FIRST + 1, entry->name, 0));
    const unsigned ownSize = PtUtilGetPartySizeNoHeroes(0);
    // The numbers that choose the size text also fill it: the entry's valueC, the largest party
    // size and its valueD, in that order. The own party's size and the detailed flag only affect
    // the choice.
    const CodedString * size = TextEncode(PtSearchSizeTextId(own, ownSize, entry->valueC, PtUtilGetMaxPartySize(),
        entry->valueD, m_detailed), TEXT_PARAM_NUM_FIRST, entry->valueC, TEXT_PARAM_NUM_FIRST + 1,
        PtUtilGetMaxPartySize(), TEXT_PARAM_NUM_FIRST + 2, entry->valueD, 0);
    // The detailed form puts the same size text inside a longer one; a line shows it bare. The
    // place below is done the same way.
    CtlTextSetCodedText(Child(ENTRY_CHILD_SIZE), m_detailed ? TextEncode(TEXT_SIZE_DETAILED, TEXT_PARAM_CODED_FIRST,
        size, 0) : size);
    // Number and language must both match: district 2 in another language is another district.
    const bool same = entry->valueA == MissionCliGetDistrict() && entry->valueB == MissionCliGetDistrictLanguage();
    const bool territory = PtUtilHasLanguageFilter();
    const uint32_t place = same ? (territory ? TEXT_SAME_DISTRICT_L : TEXT_SAME_DISTRICT)
                                : (territory ? TEXT_OTHER_DISTRICT_L : TEXT_OTHER_DISTRICT);
    // Short language names in a row, whole ones in the detailed form.
    const CodedString * where = TextEncode(place, TEXT_PARAM_CODED_FIRST, TextFromId(m_detailed
        ? LangGetLanguageText(entry->valueB) : LangGetLanguageText2(entry->valueB)), TEXT_PARAM_NUM_FIRST,
        entry->valueA, 0);
    CtlTextSetCodedText(Child(ENTRY_CHILD_PLACE), m_detailed ? TextEncode(TEXT_PLACE_DETAILED,
        TEXT_PARAM_CODED_FIRST, where, 0) : where);
    const FrameId text = Child(ENTRY_CHILD_TEXT);
    const bool flagged = (entry->valueF & ENTRY_FLAG_STATUS) != 0;
    // Without a description and without the status flag nothing below writes to this text, so it
    // is hidden and does not show its earlier words.
    FrameShow(text, entry->text[0] != 0 || flagged);
    const CodedString * description = nullptr;
    if (entry->text[0]) {
        // Another party's words pass the player's chat filter.
        wchar_t filtered[PARTY_SEARCH_TEXT_CHARS];
        // The filter changes the text in place, so it works on a copy and the board's entry keeps
        // its words. wcsncpy writes no terminator when the source fills the count, hence the
        // explicit zero in the last place.
        wcsncpy(filtered, entry->text, PARTY_SEARCH_TEXT_CHARS - 1);
        filtered[PARTY_SEARCH_TEXT_CHARS - 1] = 0;
        ChatFilterText(filtered, PrefGetChatFilterLevel());
        description = TextEncode(m_detailed ? TEXT_DESC_DETAILED : TEXT_DESCRIPTION, TEXT_PARAM_STR_FIRST, filtered,
            0);
    }
    if (flagged) {
        // The status line stands even without a description, which it then wraps.
        const uint32_t line = own ? TEXT_STATUS_OWN : PartyCliGetMode() ? TEXT_STATUS_MODE : TEXT_STATUS;
        CtlTextSetCodedText(text, description ? TextEncode(line, TEXT_PARAM_CODED_FIRST, description, 0)
                                              : TextFromId(line));
    }
    else if (description)
        CtlTextSetCodedText(text, description);
    for (uint32_t code : { ENTRY_CHILD_LEADER, ENTRY_CHILD_SIZE, ENTRY_CHILD_PLACE, ENTRY_CHILD_TEXT })
        PtSearchSetColor(Child(code), color);
    if (m_detailed) {
        PtSearchSetColor(Child(PT_SEARCH_ENTRY_CHILD_RELATION_TEXT), color);
        // The new texts may wrap to other heights, and lines may have been shown or hidden, so the
        // stack has to be laid out again. A line in the list has fixed columns and needs no such
        // step.
        FrameUpdateLayout(m_frameId);
    }
}

//===========================================================================
// Category group (create param: the category)
//===========================================================================
const uint32_t CATEGORY_MSG_ADD     = 70;   // value: search id
// The result is the number of unfiltered entries, not a yes or no, and it is the same whether the
// group is open or closed. The page uses it to work out the group's height.
const uint32_t CATEGORY_MSG_VISIBLE = 75;   // result: uint32_t
const uint32_t CATEGORY_MSG_REMOVE  = 76;   // value: search id; result: uint32_t was there
const uint32_t CATEGORY_MSG_FIRST   = 77;   // result: uint32_t the first visible entry, 0 none
const uint32_t CATEGORY_MSG_FILTER  = 81;
const uint32_t CATEGORY_MSG_CLEAR   = 79;
const uint32_t CATEGORY_MSG_REFRESH = 80;
const uint32_t CATEGORY_MSG_SELECT  = 72;   // value: search id

// The sort function of the groups' lists: true when a belongs after b. It asks PtSearchBefore with
// b's rank and valueJ first and a's second, so the arguments are swapped on purpose. If either
// entry is gone from the board it returns false and asks for no swap.
bool CategorySortsAfter (FrameId a, FrameId b) {
    const uint32_t idA = FrameGetChildCode(a), idB = FrameGetChildCode(b);
    const PartySearchEntry * ea = PartyCliSearchGet(idA);
    const PartySearchEntry * eb = PartyCliSearchGet(idB);
    if (!ea || !eb)
        return false;
    return PtSearchBefore(PtSearchRank(PartyCliSearchIsMarkedBy(idB), PartyCliSearchIsMarked(idB)), eb->valueJ,
        PtSearchRank(PartyCliSearchIsMarkedBy(idA), PartyCliSearchIsMarked(idA)), ea->valueJ);
}

// A group joins a header to a list of entries and keeps two counts of them. Commands come down
// from the page as CATEGORY_MSG_ messages, with search ids carried in the data pointer itself.
// Selections and double clicks come up from the list through OnChildNotify and go on to the page.
// Changes to the counts end in Renew, which updates the title, hides an empty group and asks the
// page for a new layout.
class CPtSearchCategory : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CATEGORY_MSG_ADD:
                Add((uint32_t)(uintptr_t)data);
                return 0;
            case CATEGORY_MSG_REMOVE:
                *(uint32_t *)result = Remove((uint32_t)(uintptr_t)data);
                return 0;
            case CATEGORY_MSG_VISIBLE:
                *(uint32_t *)result = m_countUnfiltered;
                return 0;
            case CATEGORY_MSG_FIRST:
                *(uint32_t *)result = First();
                return 0;
            case CATEGORY_MSG_FILTER:
                Filter();
                return 0;
            case CATEGORY_MSG_CLEAR:
                CtlFrameListClearSelection(List());
                return 0;
            case CATEGORY_MSG_SELECT:
                CtlFrameListSelect(List(), (uint32_t)(uintptr_t)data);
                return 0;
            case CATEGORY_MSG_REFRESH:
                // A changed mark can alter an entry's rank, whether it is filtered and how it
                // looks, so all three are done again. The loop goes over hidden entries too, so
                // they are up to date when a later filter shows them.
                CtlFrameListSort(List());
                Filter();
                for (FrameId item = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0); item;
                     item = FrameGetRelative(List(), FRAME_REL_CHILD_NEXT, item))
                    FrameSendMsg(item, ENTRY_MSG_RENEW, nullptr, nullptr);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        // The param arrives as a pointer to the pointer the page passed, hence the two
        // dereferences.
        m_category = **(const uint32_t * const *)data;
        const CodedString * name = TextFromId(PtUtilGetCategoryTextId(m_category));
        const FrameId header = FrameCreate(m_frameId, 0, PT_SEARCH_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc,
            (void *)&name, nullptr);
        // The preference flag stores the closed state, so an unset flag means open. The header's
        // mark and the list's visibility are set from the same flag and must agree.
        FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, (void *)(uintptr_t)!PrefGetFlag(PtSearchCategoryPref(m_category)),
            nullptr);
        const FrameId list = FrameCreate(m_frameId, PT_SEARCH_LIST_STYLES, PT_SEARCH_CATEGORY_CHILD_LIST, CtlFrameListSelProc,
            nullptr, nullptr);
        // Set before the first Add, so no entry enters the list without an order.
        CtlFrameListSetSortFunc(list, CategorySortsAfter);
        FrameShow(list, !PrefGetFlag(PtSearchCategoryPref(m_category)));
        // Both counts are still 0, so this hides the group. It appears with its first unfiltered
        // entry.
        Renew();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == PT_SEARCH_CATEGORY_CHILD_HEADER && notify.notifyId == UI_CTLGROUP_NOTIFY_OPEN) {
            // value1 says open while the flag says closed, so it is stored inverted. The group's
            // height changes with its list, which is why the parent is laid out again and not just
            // this frame.
            PrefSetFlag(PtSearchCategoryPref(m_category), notify.value1 ? 0 : 1);
            FrameShow(List(), notify.value1 != 0);
            FrameInvalidateLayout(FrameGetParent(m_frameId));
        }
        else if (notify.childCode == PT_SEARCH_CATEGORY_CHILD_LIST && notify.notifyId == CTL_FLIST_NOTIFY_SELECTED)
            FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECT, notify.value1, 0);
        else if (notify.childCode == PT_SEARCH_CATEGORY_CHILD_LIST && notify.notifyId == CTL_FLIST_NOTIFY_ITEM) {
            // The list passes an entry's own notice on inside value1. Its child code is the search
            // id, because Add creates each item under that code.
            const FrameNotifyMsg * item = (const FrameNotifyMsg *)notify.value1;
            if (item && item->notifyId == PT_SEARCH_NOTIFY_DOUBLE) {
                // Selected before the activation goes up, so the line is already the chosen one
                // when the window acts on it.
                CtlFrameListSelect(List(), item->childCode);
                FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_ACTIVATE, item->childCode, 0);
            }
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Positions count from the bottom, so the header is placed at the top and the list fills
        // the space from 0 up to it.
        FrameSetRect(Child(PT_SEARCH_CATEGORY_CHILD_HEADER), { 0, layout.height - PT_SEARCH_LINE },
            { layout.width, PT_SEARCH_LINE });
        FrameSetRect(List(), { 0, 0 }, { layout.width, layout.height > PT_SEARCH_LINE ? layout.height - PT_SEARCH_LINE : 0 });
    }
    void OnMeasure (void * data) override {
        ((const FrameMsgMeasure *)data)->answer->h = Height();
    }
    float Height () const {
        // One line for the header plus one for each visible entry while the list is open: 5
        // visible entries make 6 lines open and 1 line closed. CPtSearchPartyList::OnLayout works
        // out the same height by itself, so the two must change together.
        return PT_SEARCH_LINE * (1 + (FrameIsShown(List()) ? m_countUnfiltered : 0));
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId List () const { return Child(PT_SEARCH_CATEGORY_CHILD_LIST); }
    void Add (uint32_t searchId) {
        CtlFrameListAddItem(List(), 0, searchId, UiCtlInstanceProc<CPtSearchParty, UiCtlClassMsgPre<CPtSearchParty>>,
            nullptr);
        // The new entry is counted as visible first, and FilterEntry takes it off again if it is
        // filtered out. From 4 of 4, a filtered entry gives 4 of 5. Nothing here looks for an id
        // already in the list; CPtSearchPartyList::Changed removes an entry before it adds it
        // again.
        ++m_countTotal;
        ++m_countUnfiltered;
        FilterEntry(searchId);
        Renew();
    }
    bool Remove (uint32_t searchId) {
        const FrameId item = CtlFrameListGetItemFrameId(List(), searchId);
        // A missing id is a normal answer, not an error: the page asks the groups one after
        // another until one of them had the entry.
        if (!item)
            return false;
        ASSERT(m_countTotal);
        --m_countTotal;
        // Whether the item is shown must be read before it is removed, since only shown items are
        // in m_countUnfiltered.
        if (FrameIsShown(item)) {
            ASSERT(m_countUnfiltered);
            --m_countUnfiltered;
        }
        FrameSendMsg(List(), CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)searchId, nullptr);
        Renew();
        return true;
    }
    void FilterEntry (uint32_t searchId) {
        const FrameId item = CtlFrameListGetItemFrameId(List(), searchId);
        const PartySearchEntry * entry = PartyCliSearchGet(searchId);
        if (!item || !entry)
            return;
        const bool hidden = PtSearchIsFiltered(PtUtilHasLanguageFilter(), PrefGetFlag(PT_SEARCH_PREF_ALL_LANGUAGES) != 0,
            PartyCliSearchIsMarkedBy(searchId), PartyCliSearchIsMarked(searchId), entry->valueB,
            MissionCliGetDistrictLanguage());
        const bool shown = FrameIsShown(item);
        // The count moves only when the item really changes between shown and hidden. Without this
        // test each repeated Filter would count the same entry again.
        if (shown == !hidden)
            return;
        CtlFrameListShowItem(List(), searchId, !hidden);
        if (hidden) {
            ASSERT(m_countUnfiltered);
            --m_countUnfiltered;
        }
        else
            ++m_countUnfiltered;
    }
    void Filter () {
        // Entries are only shown or hidden here, never removed, so the walk can go on from the
        // current item. The title is renewed once, after all of them.
        for (FrameId item = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0); item; item = FrameGetRelative(List(), FRAME_REL_CHILD_NEXT, item))
            FilterEntry(FrameGetChildCode(item));
        Renew();
    }
    // The first shown entry in the list's child order. 0 means none, so 0 cannot serve as a search
    // id.
    uint32_t First () const {
        for (FrameId item = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0); item; item = FrameGetRelative(List(), FRAME_REL_CHILD_NEXT, item))
            if (FrameIsShown(item))
                return FrameGetChildCode(item);
        return 0;
    }
    void Renew () {
        const CodedString * name = TextFromId(PtUtilGetCategoryTextId(m_category));
        // The title names both numbers only when some entries are filtered out: 3 of 5 uses the
        // filtered text, 5 of 5 the plain one with the total.
        const CodedString * text = m_countUnfiltered != m_countTotal
            ? TextEncode(TEXT_GROUP_FILTERED, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_NUM_FIRST, m_countUnfiltered,
                TEXT_PARAM_NUM_FIRST + 1, m_countTotal, 0)
            : TextEncode(TEXT_GROUP, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_NUM_FIRST, m_countTotal, 0);
        FrameSendMsg(Child(PT_SEARCH_CATEGORY_CHILD_HEADER), UI_CTLGROUP_MSG_SET_NAME, (void *)text, nullptr);
        // A group whose entries are all filtered out disappears with its header, even though
        // m_countTotal is not 0.
        FrameShow(m_frameId, m_countUnfiltered != 0);
        FrameInvalidateLayout(FrameGetParent(m_frameId));
    }

    uint32_t m_category = 0;
    // Entries in the list, hidden ones included. It is never less than m_countUnfiltered.
    unsigned m_countTotal = 0;
    // The entries the filter lets through. Closing the list does not change it.
    unsigned m_countUnfiltered = 0;
};

//===========================================================================
// Column header row over the parties: leader, size, place, description
//===========================================================================
const uint32_t s_headerText[4]   = { 47766, 47767, 47768, 47769 };
// Indexed like s_headerText by the title's child code, 0 to 3, so both arrays must keep the order
// of the columns.
const uint32_t s_headerStyles[4] = { 0x82000, 0x84000, 0x84000, 0x82000 };
// The header's column titles (leader, size, place, description) and the gap under them.
const uint32_t HEADER_CHILD_DESCRIPTION = 3;
const uint32_t HEADER_CHILD_GAP  = 4;

float HeaderHeight () {
    // Of the 6 extra units, 2 go to the gap at the bottom and 4 to the titles.
    return PT_SEARCH_LINE + 6;
}

// A plain frame procedure without an instance, as the row keeps no state. Creation goes on to the
// default procedure after the children are made; layout is fully handled here.
uint32_t PtSearchHeaderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            for (uint32_t code = 0; code < 4; ++code) {
                const FrameId text = PtSearchCreateText(hdr.frameId, code, s_headerStyles[code]);
                FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
                CtlTextSetCodedText(text, TextFromId(s_headerText[code]));
            }
            FrameCreate(hdr.frameId, 0, HEADER_CHILD_GAP, UiCtlGapProc, nullptr, nullptr);
            break;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            const float widths[3] = { COLUMN_LEADER, COLUMN_SIZE, COLUMN_PLACE };
            float x = HEADER_INSET;
            // The titles start at 38, 240 and 292, and the description at 354, the same places
            // CPtSearchParty::OnLayout gives its columns. The steps of width plus 2 must stay
            // equal in both.
            for (uint32_t code = 0; code < 3; ++code) {
                FrameSetRect(FrameGetChild(hdr.frameId, code), { x, 2 }, { widths[code], layout.height - 2 });
                x += widths[code] + 2;
            }
            FrameSetRect(FrameGetChild(hdr.frameId, HEADER_CHILD_DESCRIPTION), { x, 2 },
                { layout.width > x ? layout.width - x : 0, layout.height - 2 });
            FrameSetRect(FrameGetChild(hdr.frameId, HEADER_CHILD_GAP), { 0, 0 }, { layout.width, 2 });
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Party list (page 0): one category group per category, child code = display index
//===========================================================================
class CPtSearchPartyList : public UiCtlInstance {
public:
    // The page passes board events down to the groups and keeps the one selection they share.
    // Added and changed events carry a PartyUiSearchEntry, a removed one only a pointer to the id.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case PT_SEARCH_PAGE_MSG_SELECTION:
                *(uint32_t *)result = m_selection;
                return 0;
            case PT_SEARCH_PAGE_MSG_SIZE:
            case PT_SEARCH_PAGE_MSG_REFRESH:
                ForEach(CATEGORY_MSG_REFRESH);
                return 0;
            case PARTY_UI_MSG_SEARCH_ADDED:
                if (data)
                    Add(((const PartyUiSearchEntry *)data)->entry);
                return 0;
            case PARTY_UI_MSG_SEARCH_REMOVED:
                if (data)
                    Remove(*(const uint32_t *)data);
                return 0;
            case PARTY_UI_MSG_SEARCH_CHANGED:
                if (data)
                    Changed(*(const PartyUiSearchEntry *)data);
                return 0;
            case PARTY_UI_MSG_SEARCH_OWN:
            case PARTY_UI_MSG_SEARCH_MARKED_BY:
            case PARTY_UI_MSG_SEARCH_UNMARKED:
            case PARTY_UI_MSG_SEARCH_MARKED:
            case UI_MSG_PREF_FLAG_CHANGED:
                // A mark, the own entry or a preference can affect the order, filter and look of
                // entries in any group, so all groups are refreshed.
                ForEach(CATEGORY_MSG_REFRESH);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    // The order matters: Add sends to the groups, so they must exist before the board is read, and
    // the first selection needs the entries in place. Later changes arrive through the messages
    // subscribed to in between.
    void OnCreate (void *) override {
        FrameCreate(m_frameId, 0, PT_SEARCH_PARTIES_CHILD_HEADER, PtSearchHeaderProc, nullptr, nullptr);
        for (unsigned i = 0; i < PT_SEARCH_CATEGORIES; ++i) {
            // The child code is the display index, not the category. Add turns a category back
            // into that index with PtUtilGetCategoryIndex.
            const uint32_t category = PtUtilGetCategoryByIndex(i);
            FrameCreate(m_frameId, 0, i, UiCtlInstanceProc<CPtSearchCategory>, (void *)&category, nullptr);
        }
        uint32_t cursor = 0;
        while (const PartySearchEntry * entry = PartyCliSearchNext(&cursor))
            Add(entry);
        for (uint32_t msg : { PARTY_UI_MSG_SEARCH_ADDED, PARTY_UI_MSG_SEARCH_REMOVED, PARTY_UI_MSG_SEARCH_CHANGED,
                              PARTY_UI_MSG_SEARCH_OWN, PARTY_UI_MSG_SEARCH_MARKED_BY, PARTY_UI_MSG_SEARCH_UNMARKED,
                              PARTY_UI_MSG_SEARCH_MARKED, UI_MSG_PREF_FLAG_CHANGED })
            FrameSubscribeMsg(m_frameId, msg);
        // The first visible entry is selected without telling the window.
        for (unsigned i = 0; i < PT_SEARCH_CATEGORIES && !m_selection; ++i) {
            uint32_t first = 0;
            FrameSendMsg(Child(i), CATEGORY_MSG_FIRST, nullptr, &first);
            if (first) {
                // Selecting in the list comes back up through the group to OnChildNotify, which
                // would tell the window. The flag holds only for this one send.
                m_quiet = true;
                FrameSendMsg(Child(i), CATEGORY_MSG_SELECT, (void *)(uintptr_t)first, nullptr);
                m_quiet = false;
                m_selection = first;
            }
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == PT_SEARCH_NOTIFY_SELECT) {
            // Each group has a list with its own selection, so the other groups are cleared to
            // leave one chosen entry on the whole page.
            for (unsigned i = 0; i < PT_SEARCH_CATEGORIES; ++i)
                if (i != notify.childCode)
                    FrameSendMsg(Child(i), CATEGORY_MSG_CLEAR, nullptr, nullptr);
            m_selection = (uint32_t)notify.value1;
            if (!m_quiet)
                FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECT, m_selection, 0);
        }
        else if (notify.notifyId == PT_SEARCH_NOTIFY_ACTIVATE)
            FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_ACTIVATE, notify.value1, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float header = HeaderHeight();
        FrameSetRect(Child(PT_SEARCH_PARTIES_CHILD_HEADER), { 0, layout.height - header }, { layout.width, header });
        // The groups are stacked downwards from the header, and hidden ones take no space. If
        // PT_SEARCH_LINE were 20, a page 300 high would start at 274; an open group with 3 entries
        // would take 80 and stand at 194, and a closed one after it at 174.
        float top = layout.height - header;
        for (unsigned i = 0; i < PT_SEARCH_CATEGORIES; ++i) {
            const FrameId group = Child(i);
            if (!FrameIsShown(group))
                continue;
            uint32_t visible = 0;
            FrameSendMsg(group, CATEGORY_MSG_VISIBLE, nullptr, &visible);
            const bool open = FrameIsShown(FrameGetChild(group, PT_SEARCH_CATEGORY_CHILD_LIST));
            const float h = PT_SEARCH_LINE * (1 + (open ? visible : 0));
            top -= h;
            FrameSetRect(group, { 0, top }, { layout.width, h });
        }
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void ForEach (uint32_t msg) {
        for (unsigned i = 0; i < PT_SEARCH_CATEGORIES; ++i)
            FrameSendMsg(Child(i), msg, nullptr, nullptr);
        // A refresh can show or hide entries and whole groups, so their places are worked out
        // again.
        FrameInvalidateLayout(m_frameId);
    }
    void Add (const PartySearchEntry * entry) {
        // Entries that may not be listed are passed over without notice. If one later changes,
        // Changed finds no holder and tries it here again.
        if (!entry || !PtSearchEntryListable(*entry))
            return;
        FrameSendMsg(Child((uint32_t)PtUtilGetCategoryIndex(PtSearchEntryCategory(*entry))), CATEGORY_MSG_ADD,
            (void *)(uintptr_t)entry->entryId, nullptr);
        FrameInvalidateLayout(m_frameId);
    }
    bool Remove (uint32_t searchId) {
        bool found = false;
        // The board may already have dropped the entry, so its category cannot be looked up; the
        // groups are asked in turn until one had it.
        for (unsigned i = 0; i < PT_SEARCH_CATEGORIES && !found; ++i) {
            uint32_t there = 0;
            FrameSendMsg(Child(i), CATEGORY_MSG_REMOVE, (void *)(uintptr_t)searchId, &there);
            found = there != 0;
        }
        // When the chosen entry goes, the selection becomes 0 and the window is told so. No other
        // entry is chosen in its place.
        if (found && searchId == m_selection) {
            m_selection = 0;
            FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECT, 0, 0);
        }
        FrameInvalidateLayout(m_frameId);
        return found;
    }
    void Changed (const PartyUiSearchEntry & change) {
        if (!change.entry)
            return;
        const uint32_t id = change.entry->entryId;
        FrameId holder = 0;
        for (unsigned i = 0; i < PT_SEARCH_CATEGORIES && !holder; ++i)
            if (CtlFrameListGetItemFrameId(FrameGetChild(Child(i), PT_SEARCH_CATEGORY_CHILD_LIST), id))
                holder = Child(i);
        // A new category moves it; otherwise it keeps its place (and the selection) and is
        // sorted, filtered and drawn again.
        if ((change.changeBits & PARTY_SEARCH_CHANGED_KIND) || !holder) {
            Remove(id);
            Add(change.entry);
        }
        else
            FrameSendMsg(holder, CATEGORY_MSG_REFRESH, nullptr, nullptr);
        if (id == PartyCliSearchGetOwnEntryId() && (change.changeBits & PARTY_SEARCH_CHANGED_F))
            ForEach(CATEGORY_MSG_REFRESH);
        FrameInvalidateLayout(m_frameId);
    }

    // The search id of the chosen entry, 0 for none. It is the answer to
    // PT_SEARCH_PAGE_MSG_SELECTION.
    uint32_t m_selection = 0;
    bool     m_quiet = false;
};

} // namespace

uint32_t PtSearchPartiesProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtSearchPartyList>(hdr, data, result);
}

uint32_t PtSearchPartyTipProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The question for the base class is answered here and makes this frame a tip. Everything else
    // goes to the class that also draws the lines, which takes its detailed form from the style
    // set in FrameSetTip.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = UiCtlTipProc;
        return 0;
    }
    return UiCtlInstanceProc<CPtSearchParty>(hdr, data, result);
}
