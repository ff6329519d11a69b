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
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/chat/chat.h"
#include "vd/const/constchar.h"
#include "vd/lang/lang.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/game/controls/gmctledit.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/gmagentlabel.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uiart.h"

namespace {

const uint32_t LIST_PARTIES  = 0;
const uint32_t LIST_HEROES   = 1;
const uint32_t LIST_HENCHMEN = 2;

// Button n's bit in the masks; close (4) has none.
const uint32_t s_buttonBit[PT_SEARCH_BUTTONS] = { 1u << 2, 1u << 0, 1u << 1, 1u << 3, 0, 1u << 4, 1u << 5, 1u << 6,
                                                  1u << 7, 1u << 8 };
const uint32_t s_buttonText[PT_SEARCH_BUTTONS] = { 1219, 57768, 57765, 1220, 40, 1210, 1209, 1211, 39926, 77606 };
// Bottom row, left to right after 8 and 9.
const uint32_t s_buttonOrder[] = { 4, 6, 2, 1, 5, 7, 3, 0 };
const uint32_t s_categoryPref[PT_SEARCH_CATEGORIES] = { 39, 40, 41, 42, 38 };
// Rows: fits, fills exactly, too big; columns: no heroes, heroes (detailed), heroes (list).
const uint32_t s_sizeText[3][3] = { { 52271, 57787, 57788 }, { 52272, 57789, 57790 }, { 52273, 57791, 57792 } };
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
const uint32_t TEXT_PROMPT           = 57316;
const uint32_t TEXT_GROUP            = 57884;
const uint32_t TEXT_GROUP_FILTERED   = 57885;
const uint32_t TEXT_LEADER           = 1222;
const uint32_t TEXT_DESCRIPTION      = 57736;
const uint32_t TEXT_STATUS           = 64056;
const uint32_t TEXT_STATUS_MODE      = 64057;
const uint32_t TEXT_STATUS_OWN       = 64898;
const uint32_t TEXT_IN_PARTY         = 57760;
const uint32_t TEXT_SAME_DISTRICT    = 52270;
const uint32_t TEXT_SAME_DISTRICT_L  = 57762;
const uint32_t TEXT_OTHER_DISTRICT   = 52269;
const uint32_t TEXT_OTHER_DISTRICT_L = 57761;
const uint32_t CHECK_STYLES          = 0x8100;
const uint32_t BUTTON_STYLES         = 0x20100;
const uint32_t HEADER_STYLES         = 0x100;
const uint32_t LIST_STYLES           = 0x4200;
const uint32_t NOTIFY_ACTIVATE       = 6;
const uint32_t NOTIFY_SELECT         = 7;
const uint32_t NOTIFY_DOUBLE         = 8;
const unsigned NO_SELECTION          = (unsigned)-1;
const float    LINE                  = 24;
const float    BUTTON_WIDTH          = 100;
const float    EDITOR_WIDTH          = 400;
const float    DROP_WIDTH            = 120;
const float    COLUMN_LEADER         = 200;
const float    COLUMN_SIZE           = 50;
const float    COLUMN_PLACE          = 60;
const float    COLUMN_IN_PARTY       = 100;
const float    HEADER_INSET          = 38;
const TextId   TEXT_EDITOR_PROMPT    = 57316;
const uint32_t COLOR_SELECTED        = 0xFFFFEAB8;
const uint32_t COLOR_NORMAL          = 0xFFF0F0F0;
const uint32_t COLOR_OWN_SELECTED    = 0xFFB4B4B4;
const uint32_t COLOR_OWN             = 0xFFA0A0A0;

bool Leader () {
    return PartyCliGetPartyId() == 0 || PartyCliIsLeader();
}

const PartySearchEntry * OwnEntry () {
    const uint32_t own = PartyCliSearchGetOwnEntryId();
    return own ? PartyCliSearchGet(own) : nullptr;
}

bool PartiesAllowed () {
    const ConstMissionClientData & map = PtUtilMap();
    return map.mapType != MAP_TYPE_NO_PARTIES && map.maxPartySize != 1 && map.partySizeValue != 1;   // the row's player count
}

const CodedString * Literal (const wchar_t text[]) {
    return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text ? text : L"", 0);
}

const wchar_t * LeaderName () {
    const PartyPlayer * leader = PartyCliPartyGetPlayer(0, 0);
    const wchar_t * name = leader ? CharCliPlayerGetName(leader->playerId) : nullptr;
    return name ? name : L"";
}

void SetColor (FrameId text, uint32_t color) {
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
}

FrameId CreateText (FrameId parent, uint32_t code, uint32_t styles = 0) {
    return FrameCreate(parent, styles, code, CtlTextProc, nullptr, nullptr);
}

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
const uint32_t ENTRY_MSG_RENEW    = 80;
const uint32_t ENTRY_FLAG_STATUS  = 0x1;   // the entry's flags: the status line stands
const uint32_t ENTRY_STYLE_DETAILED = PT_SEARCH_ENTRY_STYLE_DETAILED;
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

class CPtSearchParty : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        if (s_relationList.OnClassMsg(hdr))
            return 0;
        return FrameDefProc(hdr, data, result);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CTL_FLIST_ITEM_MSG_SELECT:
            case CTL_FLIST_ITEM_MSG_UNSELECT:
                m_selected = hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT;
                if (const FrameId highlight = Child(PT_SEARCH_ENTRY_CHILD_SELECTION))
                    FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_SELECT, (void *)(uintptr_t)m_selected, nullptr);
                Renew();
                return 0;
            case ENTRY_MSG_RENEW:
                Renew();
                return 0;
            case FRAME_MSG_PLACED:
                if (!m_detailed)
                    PlaceTip();
                return UiCtlInstance::OnMsg(hdr, data, result);
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        m_detailed = FrameTestStyles(m_frameId, ENTRY_STYLE_DETAILED) != 0;
        if (m_detailed) {
            const PtSearchPartyTip * tip = data ? *(const PtSearchPartyTip * const *)data : nullptr;
            ASSERT(tip && "msg.createParam");
            m_searchId = tip->searchId;
            for (uint32_t code : s_detailedLines)
                CreateText(m_frameId, code);
            Renew();
            return;
        }
        m_searchId = FrameGetChildCode(m_frameId);
        const FrameId highlight = FrameCreate(m_frameId, 0, PT_SEARCH_ENTRY_CHILD_SELECTION, GmCtlSelectionProc,
            nullptr, nullptr);
        FrameSetLayer(highlight, -1);
        const FrameId icon = FrameCreate(m_frameId, 0, PT_SEARCH_ENTRY_CHILD_RELATION, CtlImageListProc, nullptr,
            nullptr);
        FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
        FrameShow(icon, false);
        for (uint32_t code : { ENTRY_CHILD_LEADER, ENTRY_CHILD_SIZE, ENTRY_CHILD_PLACE, ENTRY_CHILD_TEXT })
            FrameSetMouseFlags(CreateText(m_frameId, code), 0, 0xFFFFFFFF);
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
        FrameNotifyParent(m_frameId, mouse->flag ? NOTIFY_DOUBLE : CTL_FLIST_ITEM_NOTIFY_SELECT, m_searchId, 0);
    }
    void OnMouseOver (void * data) override {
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
            measure.answer->h = LINE;
            return;
        }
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
    return { widest > 0 ? (float)(int)widest + 1 : 0, used };
}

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
        const uint32_t id = requestIn && requestOut ? TEXT_RELATION_BOTH : requestIn ? TEXT_RELATION_IN
                                                                                      : TEXT_RELATION_OUT;
        if (relation != PT_SEARCH_RELATION_NONE)
            CtlTextSetCodedText(line, TextEncode(id, TEXT_PARAM_STR_FIRST, entry->name, 0));
        FrameShow(line, relation != PT_SEARCH_RELATION_NONE);
    }
    else {
        const FrameId icon = Child(PT_SEARCH_ENTRY_CHILD_RELATION);
        if (relation != PT_SEARCH_RELATION_NONE && s_relationList)
            CtlImageListSetImage(icon, s_relationList, relation);
        FrameShow(icon, relation != PT_SEARCH_RELATION_NONE && s_relationList);
    }
    const uint32_t color = m_selected ? (own ? COLOR_OWN_SELECTED : COLOR_SELECTED) : (own ? COLOR_OWN : COLOR_NORMAL);
    // The leader's professions and level as a name label shows them ("P/S20"); a level
    // past the label's range shows none.
    const int32_t level = entry->valueI <= 0x7FFFFFFF ? (int32_t)entry->valueI : -1;
    CtlTextSetCodedText(Child(ENTRY_CHILD_LEADER), TextEncode(TEXT_LEADER, TEXT_PARAM_CODED_FIRST,
        GmAgentLabelFormatProfessions(entry->valueG, entry->valueH, level), TEXT_PARAM_STR_FIRST + 1, entry->name, 0));
    const unsigned ownSize = PtUtilGetPartySizeNoHeroes(0);
    const CodedString * size = TextEncode(PtSearchSizeTextId(own, ownSize, entry->valueC, PtUtilGetMaxPartySize(),
        entry->valueD, m_detailed), TEXT_PARAM_NUM_FIRST, entry->valueC, TEXT_PARAM_NUM_FIRST + 1,
        PtUtilGetMaxPartySize(), TEXT_PARAM_NUM_FIRST + 2, entry->valueD, 0);
    CtlTextSetCodedText(Child(ENTRY_CHILD_SIZE), m_detailed ? TextEncode(TEXT_SIZE_DETAILED, TEXT_PARAM_CODED_FIRST,
        size, 0) : size);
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
    FrameShow(text, entry->text[0] != 0 || flagged);
    const CodedString * description = nullptr;
    if (entry->text[0]) {
        // Another party's words pass the player's chat filter.
        wchar_t filtered[PARTY_SEARCH_TEXT_CHARS];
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
        SetColor(Child(code), color);
    if (m_detailed) {
        SetColor(Child(PT_SEARCH_ENTRY_CHILD_RELATION_TEXT), color);
        FrameUpdateLayout(m_frameId);
    }
}

//===========================================================================
// Category group (create param: the category)
//===========================================================================
const uint32_t CATEGORY_MSG_ADD     = 70;   // value: search id
const uint32_t CATEGORY_MSG_VISIBLE = 75;   // result: uint32_t
const uint32_t CATEGORY_MSG_REMOVE  = 76;   // value: search id; result: uint32_t was there
const uint32_t CATEGORY_MSG_FIRST   = 77;   // result: uint32_t the first visible entry, 0 none
const uint32_t CATEGORY_MSG_FILTER  = 81;
const uint32_t CATEGORY_MSG_CLEAR   = 79;
const uint32_t CATEGORY_MSG_REFRESH = 80;
const uint32_t CATEGORY_MSG_SELECT  = 72;   // value: search id

bool CategorySortsAfter (FrameId a, FrameId b) {
    const uint32_t idA = FrameGetChildCode(a), idB = FrameGetChildCode(b);
    const PartySearchEntry * ea = PartyCliSearchGet(idA);
    const PartySearchEntry * eb = PartyCliSearchGet(idB);
    if (!ea || !eb)
        return false;
    return PtSearchBefore(PtSearchRank(PartyCliSearchIsMarkedBy(idB), PartyCliSearchIsMarked(idB)), eb->valueJ,
        PtSearchRank(PartyCliSearchIsMarkedBy(idA), PartyCliSearchIsMarked(idA)), ea->valueJ);
}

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
        m_category = **(const uint32_t * const *)data;
        const CodedString * name = TextFromId(PtUtilGetCategoryTextId(m_category));
        const FrameId header = FrameCreate(m_frameId, 0, PT_SEARCH_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc,
            (void *)&name, nullptr);
        FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, (void *)(uintptr_t)!PrefGetFlag(PtSearchCategoryPref(m_category)),
            nullptr);
        const FrameId list = FrameCreate(m_frameId, LIST_STYLES, PT_SEARCH_CATEGORY_CHILD_LIST, CtlFrameListSelProc,
            nullptr, nullptr);
        CtlFrameListSetSortFunc(list, CategorySortsAfter);
        FrameShow(list, !PrefGetFlag(PtSearchCategoryPref(m_category)));
        Renew();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == PT_SEARCH_CATEGORY_CHILD_HEADER && notify.notifyId == UI_CTLGROUP_NOTIFY_OPEN) {
            PrefSetFlag(PtSearchCategoryPref(m_category), notify.value1 ? 0 : 1);
            FrameShow(List(), notify.value1 != 0);
            FrameInvalidateLayout(FrameGetParent(m_frameId));
        }
        else if (notify.childCode == PT_SEARCH_CATEGORY_CHILD_LIST && notify.notifyId == CTL_FLIST_NOTIFY_SELECTED)
            FrameNotifyParent(m_frameId, NOTIFY_SELECT, notify.value1, 0);
        else if (notify.childCode == PT_SEARCH_CATEGORY_CHILD_LIST && notify.notifyId == CTL_FLIST_NOTIFY_ITEM) {
            const FrameNotifyMsg * item = (const FrameNotifyMsg *)notify.value1;
            if (item && item->notifyId == NOTIFY_DOUBLE) {
                CtlFrameListSelect(List(), item->childCode);
                FrameNotifyParent(m_frameId, NOTIFY_ACTIVATE, item->childCode, 0);
            }
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(Child(PT_SEARCH_CATEGORY_CHILD_HEADER), { 0, layout.height - LINE }, { layout.width, LINE });
        FrameSetRect(List(), { 0, 0 }, { layout.width, layout.height > LINE ? layout.height - LINE : 0 });
    }
    void OnMeasure (void * data) override {
        ((const FrameMsgMeasure *)data)->answer->h = Height();
    }
    float Height () const {
        return LINE * (1 + (FrameIsShown(List()) ? m_countUnfiltered : 0));
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId List () const { return Child(PT_SEARCH_CATEGORY_CHILD_LIST); }
    void Add (uint32_t searchId) {
        CtlFrameListAddItem(List(), 0, searchId, UiCtlInstanceProc<CPtSearchParty, UiCtlClassMsgPre<CPtSearchParty>>,
            nullptr);
        ++m_countTotal;
        ++m_countUnfiltered;
        FilterEntry(searchId);
        Renew();
    }
    bool Remove (uint32_t searchId) {
        const FrameId item = CtlFrameListGetItemFrameId(List(), searchId);
        if (!item)
            return false;
        ASSERT(m_countTotal);
        --m_countTotal;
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
        for (FrameId item = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0); item; item = FrameGetRelative(List(), FRAME_REL_CHILD_NEXT, item))
            FilterEntry(FrameGetChildCode(item));
        Renew();
    }
    uint32_t First () const {
        for (FrameId item = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0); item; item = FrameGetRelative(List(), FRAME_REL_CHILD_NEXT, item))
            if (FrameIsShown(item))
                return FrameGetChildCode(item);
        return 0;
    }
    void Renew () {
        const CodedString * name = TextFromId(PtUtilGetCategoryTextId(m_category));
        const CodedString * text = m_countUnfiltered != m_countTotal
            ? TextEncode(TEXT_GROUP_FILTERED, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_NUM_FIRST, m_countUnfiltered,
                TEXT_PARAM_NUM_FIRST + 1, m_countTotal, 0)
            : TextEncode(TEXT_GROUP, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_NUM_FIRST, m_countTotal, 0);
        FrameSendMsg(Child(PT_SEARCH_CATEGORY_CHILD_HEADER), UI_CTLGROUP_MSG_SET_NAME, (void *)text, nullptr);
        FrameShow(m_frameId, m_countUnfiltered != 0);
        FrameInvalidateLayout(FrameGetParent(m_frameId));
    }

    uint32_t m_category = 0;
    unsigned m_countTotal = 0;
    unsigned m_countUnfiltered = 0;
};

//===========================================================================
// Column header row over the parties: leader, size, place, description
//===========================================================================
const uint32_t s_headerText[4]   = { 47766, 47767, 47768, 47769 };
const uint32_t s_headerStyles[4] = { 0x82000, 0x84000, 0x84000, 0x82000 };
// The header's column titles (leader, size, place, description) and the gap under them.
const uint32_t HEADER_CHILD_DESCRIPTION = 3;
const uint32_t HEADER_CHILD_GAP  = 4;

float HeaderHeight () {
    return LINE + 6;
}

uint32_t PtSearchHeaderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            for (uint32_t code = 0; code < 4; ++code) {
                const FrameId text = CreateText(hdr.frameId, code, s_headerStyles[code]);
                FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
                CtlTextSetCodedText(text, TextFromId(s_headerText[code]));
            }
            FrameCreate(hdr.frameId, 0, HEADER_CHILD_GAP, UiCtlGapProc, nullptr, nullptr);
            break;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            const float widths[3] = { COLUMN_LEADER, COLUMN_SIZE, COLUMN_PLACE };
            float x = HEADER_INSET;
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
                ForEach(CATEGORY_MSG_REFRESH);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        FrameCreate(m_frameId, 0, PT_SEARCH_PARTIES_CHILD_HEADER, PtSearchHeaderProc, nullptr, nullptr);
        for (unsigned i = 0; i < PT_SEARCH_CATEGORIES; ++i) {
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
                m_quiet = true;
                FrameSendMsg(Child(i), CATEGORY_MSG_SELECT, (void *)(uintptr_t)first, nullptr);
                m_quiet = false;
                m_selection = first;
            }
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == NOTIFY_SELECT) {
            for (unsigned i = 0; i < PT_SEARCH_CATEGORIES; ++i)
                if (i != notify.childCode)
                    FrameSendMsg(Child(i), CATEGORY_MSG_CLEAR, nullptr, nullptr);
            m_selection = (uint32_t)notify.value1;
            if (!m_quiet)
                FrameNotifyParent(m_frameId, NOTIFY_SELECT, m_selection, 0);
        }
        else if (notify.notifyId == NOTIFY_ACTIVATE)
            FrameNotifyParent(m_frameId, NOTIFY_ACTIVATE, notify.value1, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float header = HeaderHeight();
        FrameSetRect(Child(PT_SEARCH_PARTIES_CHILD_HEADER), { 0, layout.height - header }, { layout.width, header });
        float top = layout.height - header;
        for (unsigned i = 0; i < PT_SEARCH_CATEGORIES; ++i) {
            const FrameId group = Child(i);
            if (!FrameIsShown(group))
                continue;
            uint32_t visible = 0;
            FrameSendMsg(group, CATEGORY_MSG_VISIBLE, nullptr, &visible);
            const bool open = FrameIsShown(FrameGetChild(group, PT_SEARCH_CATEGORY_CHILD_LIST));
            const float h = LINE * (1 + (open ? visible : 0));
            top -= h;
            FrameSetRect(group, { 0, top }, { layout.width, h });
        }
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void ForEach (uint32_t msg) {
        for (unsigned i = 0; i < PT_SEARCH_CATEGORIES; ++i)
            FrameSendMsg(Child(i), msg, nullptr, nullptr);
        FrameInvalidateLayout(m_frameId);
    }
    void Add (const PartySearchEntry * entry) {
        if (!entry || !PtSearchEntryListable(*entry))
            return;
        FrameSendMsg(Child((uint32_t)PtUtilGetCategoryIndex(PtSearchEntryCategory(*entry))), CATEGORY_MSG_ADD,
            (void *)(uintptr_t)entry->entryId, nullptr);
        FrameInvalidateLayout(m_frameId);
    }
    bool Remove (uint32_t searchId) {
        bool found = false;
        for (unsigned i = 0; i < PT_SEARCH_CATEGORIES && !found; ++i) {
            uint32_t there = 0;
            FrameSendMsg(Child(i), CATEGORY_MSG_REMOVE, (void *)(uintptr_t)searchId, &there);
            found = there != 0;
        }
        if (found && searchId == m_selection) {
            m_selection = 0;
            FrameNotifyParent(m_frameId, NOTIFY_SELECT, 0, 0);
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

    uint32_t m_selection = 0;
    bool     m_quiet = false;
};

//===========================================================================
// Heroes (page 1) and henchmen (page 2): one line per hero record or henchman
//===========================================================================
const uint32_t ITEM_MSG_IN_PARTY = 80;     // value: in the party (non-zero) or not

// A line's colours show its choice, greyed while what it names is in the party.
class CPtSearchSimpleItem : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CTL_FLIST_ITEM_MSG_SELECT:
            case CTL_FLIST_ITEM_MSG_UNSELECT:
                m_selected = hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT;
                Color();
                return 0;
            case ITEM_MSG_IN_PARTY:
                m_inParty = data != nullptr;
                FrameShow(FrameGetChild(m_frameId, PT_SEARCH_ITEM_CHILD_IN_PARTY), m_inParty);
                Color();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        (void)data;
        m_id = FrameGetChildCode(m_frameId);
        FrameSetMouseFlags(CreateText(m_frameId, PT_SEARCH_ITEM_CHILD_NAME), 0, 0xFFFFFFFF);
        const FrameId inParty = CreateText(m_frameId, PT_SEARCH_ITEM_CHILD_IN_PARTY);
        FrameSetMouseFlags(inParty, 0, 0xFFFFFFFF);
        CtlTextSetCodedText(inParty, TextFromId(TEXT_IN_PARTY));
        FrameShow(inParty, false);
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        FrameNotifyParent(m_frameId, mouse && mouse->flag ? NOTIFY_DOUBLE : CTL_FLIST_ITEM_NOTIFY_SELECT, m_id, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float right = layout.width > COLUMN_IN_PARTY ? layout.width - COLUMN_IN_PARTY : 0;
        FrameSetRect(FrameGetChild(m_frameId, PT_SEARCH_ITEM_CHILD_NAME), { 4, 0 },
            { right > 4 ? right - 4 : 0, layout.height });
        FrameSetRect(FrameGetChild(m_frameId, PT_SEARCH_ITEM_CHILD_IN_PARTY), { right, 0 }, { COLUMN_IN_PARTY, layout.height });
    }
    void OnMeasure (void * data) override {
        ((const FrameMsgMeasure *)data)->answer->h = LINE;
    }

private:
    void Color () {
        const uint32_t color = m_selected ? (m_inParty ? COLOR_OWN_SELECTED : COLOR_SELECTED)
                                          : (m_inParty ? COLOR_OWN : COLOR_NORMAL);
        for (uint32_t code : { PT_SEARCH_ITEM_CHILD_NAME, PT_SEARCH_ITEM_CHILD_IN_PARTY })
            SetColor(FrameGetChild(m_frameId, code), color);
    }

    uint32_t m_id = 0;
    bool     m_selected = false;
    bool     m_inParty = false;
};

// The list of a simple page: one line per id, renewed whole on every message it follows
// (all of them UI messages), keeping the selection while its id is still listed.
class CPtSearchSimpleList : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == PT_SEARCH_PAGE_MSG_SELECTION) {
            uint32_t id = 0;
            CtlFrameListGetSelection(List(), &id);
            *(uint32_t *)result = id;
            return 0;
        }
        if (hdr.msgId >= FRAME_MSG_GAME) {
            Fill();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        FrameCreate(m_frameId, LIST_STYLES, PT_SEARCH_PAGE_CHILD_LIST, CtlFrameListSelProc, nullptr, nullptr);
        Subscribe();
        Fill();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED)
            FrameNotifyParent(m_frameId, NOTIFY_SELECT, notify.value1, 0);
        else if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM) {
            const FrameNotifyMsg * item = (const FrameNotifyMsg *)notify.value1;
            if (item && item->notifyId == NOTIFY_DOUBLE)
                FrameNotifyParent(m_frameId, NOTIFY_ACTIVATE, item->childCode, 0);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(List(), { 0, 0 }, { layout.width, layout.height });
    }

protected:
    virtual void Subscribe () = 0;
    virtual void AddItems () = 0;
    // A line: the profession and the name, greyed and marked while in the party.
    void AddItem (uint32_t id, const CodedString * text, bool inParty) {
        const FrameId item = CtlFrameListAddItem(List(), 0, id, UiCtlInstanceProc<CPtSearchSimpleItem>, nullptr);
        CtlTextSetCodedText(FrameGetChild(item, PT_SEARCH_ITEM_CHILD_NAME), text);
        FrameSendMsg(item, ITEM_MSG_IN_PARTY, (void *)(uintptr_t)inParty, nullptr);
    }

private:
    FrameId List () const { return FrameGetChild(m_frameId, PT_SEARCH_PAGE_CHILD_LIST); }
    void Fill () {
        uint32_t selected = 0;
        CtlFrameListGetSelection(List(), &selected);
        FrameSendMsg(List(), CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        AddItems();
        if (selected && CtlFrameListGetItemFrameId(List(), selected))
            CtlFrameListSelect(List(), selected);
        FrameInvalidateLayout(m_frameId);
    }
};

class CPtSearchHeroList : public CPtSearchSimpleList {
    void Subscribe () override {
        for (uint32_t msg : { CHAR_UI_MSG_HERO_ADDED, CHAR_UI_MSG_HERO_ACTIVATED, CHAR_UI_MSG_HERO_DEACTIVATED,
                              PARTY_UI_MSG_JOINED })
            FrameSubscribeMsg(m_frameId, msg);
    }
    void AddItems () override {
        // By primary profession 1 to 10; a summoned hero is in the party.
        for (uint32_t profession = PT_HERO_PROFESSION_FIRST; profession <= PT_HERO_PROFESSION_LAST; ++profession) {
            unsigned cursor = 0;
            while (const CharCliHeroData * hero = CharCliHeroDataEnum(&cursor)) {
                if (hero->data[PT_HERO_DATA_PRIMARY] != profession)
                    continue;
                AddItem(hero->hero, TextEncode(TEXT_LEADER, TEXT_PARAM_CODED_FIRST,
                    TextFromId(ConstCharGetProfessionText(profession)), TEXT_PARAM_CODED_FIRST + 1,
                    PtUtilHeroName(*hero), 0), hero->agentId != 0);
            }
        }
    }
};

// The henchmen available here are the agents the game server lists for the character
// (its watch set), in agent order; one the own party holds is in the party.
class CPtSearchHenchmanList : public CPtSearchSimpleList {
    void Subscribe () override {
        for (uint32_t msg : { UI_MSG_CHAR_AGENT_LISTED, UI_MSG_CHAR_AGENT_FORGOTTEN, PARTY_UI_MSG_JOINED,
                              PARTY_UI_MSG_HENCH_ADDED, PARTY_UI_MSG_HENCH_REMOVED, PARTY_UI_MSG_HENCH_CLEARED })
            FrameSubscribeMsg(m_frameId, msg);
    }
    void AddItems () override {
        unsigned cursor = 0;
        uint32_t agent = 0;
        while (CharCliListedAgentEnum(&cursor, &agent)) {
            // The name is coded as the server gave it; an agent without one shows none.
            const CodedString * name = CharCliAgentGetName(agent);
            const CodedString * profession = TextFromId(ConstCharGetProfessionText(
                CharCliAgentGetPrimaryProfession(agent)));
            AddItem(agent, name ? TextEncode(TEXT_LEADER, TEXT_PARAM_CODED_FIRST, profession, TEXT_PARAM_CODED_FIRST + 1,
                name, 0) : TextEncode(TEXT_LEADER, TEXT_PARAM_CODED_FIRST, profession, TEXT_PARAM_STR_FIRST + 1, L"", 0),
                PartyCliPartyFindHenchman(0, agent));
        }
    }
};

//===========================================================================
// Advertisement editor
//===========================================================================
class CPtSearchDescription : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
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
            const uint32_t category = PtUtilGetCategoryByIndex(i);
            CtlDropListAddItem(drop, TextFromId(PtUtilGetCategoryTextId(category)), category);
        }
        Renew(true);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == PT_SEARCH_EDITOR_CHILD_EDIT && notify.notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameNotifyParent(m_frameId, 6, 0, 0);
        else if (notify.childCode == PT_SEARCH_EDITOR_CHILD_DROP && notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN)
            FrameNotifyParent(m_frameId, 7, Category(), 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float drop = layout.width < 2 * DROP_WIDTH ? layout.width / 2 : DROP_WIDTH;
        FrameSetRect(FrameGetChild(m_frameId, PT_SEARCH_EDITOR_CHILD_DROP), { 0, 0 }, { drop, layout.height });
        // The edit box keeps a line's height beside a taller drop list, centred on it.
        const float edit = layout.height < LINE ? layout.height : LINE;
        FrameSetRect(Edit(), { drop, (layout.height - edit) / 2 }, { layout.width - drop, edit });
    }
    // A line, or the drop list's own height where its frame and label need more (its label
    // sits between insets; squeezed into a line it drops below its field's middle).
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF drop = {};
        FrameMeasure(FrameGetChild(m_frameId, PT_SEARCH_EDITOR_CHILD_DROP), &drop, { DROP_WIDTH, 0 });
        *measure.answer = { measure.width > 0 ? measure.width : EDITOR_WIDTH, drop.h > LINE ? drop.h : LINE };
    }

private:
    FrameId Edit () const { return FrameGetChild(m_frameId, PT_SEARCH_EDITOR_CHILD_EDIT); }
    uint32_t Category () const {
        const FrameId drop = FrameGetChild(m_frameId, PT_SEARCH_EDITOR_CHILD_DROP);
        const uint32_t index = CtlDropListGetSelection(drop);
        return index < PT_SEARCH_CATEGORIES ? CtlDropListGetValue(drop, index) : 1;
    }
    void Renew (bool reset) {
        const FrameId drop = FrameGetChild(m_frameId, PT_SEARCH_EDITOR_CHILD_DROP);
        if (const PartySearchEntry * own = OwnEntry()) {
            CtlEditSetText(Edit(), own->text);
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
        FrameBroadcastMsg(PT_UI_MSG_SEARCH_CLOSED, nullptr, nullptr);
    }
    void OnChildNotify (void * data) override;
    void OnLayout (void * data) override;

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId Tabs () const { return Child(PT_SEARCH_CHILD_TABS); }
    FrameId Page (unsigned list) const {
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
            return CharCliListedAgentEnum(&cursor, &agent);
        }
    }
}

void CPtSearch::RenewTab (unsigned list) {
    const bool enabled = TabEnabled(list);
    FrameSendMsg(Tabs(), enabled ? CTL_PAGE_MSG_ENABLE_TAB : CTL_PAGE_MSG_DISABLE_TAB, (void *)(uintptr_t)list, nullptr);
    if (!enabled && m_activeList == list) {
        bool tabs[PT_SEARCH_LISTS];
        for (unsigned i = 0; i < PT_SEARCH_LISTS; ++i)
            tabs[i] = i != list && TabEnabled(i);
        SelectTab(PtSearchChooseTab(list, tabs));
    }
}

void CPtSearch::OnCreate (void *) {
    CreateText(m_frameId, PT_SEARCH_CHILD_HEADER, HEADER_STYLES);
    const CtlBtnCreateParam languages = { TextFromId(TEXT_LANGUAGES) };
    FrameCreate(m_frameId, CHECK_STYLES, PT_SEARCH_CHILD_LANGUAGES, UiCtlBtnProc, (void *)&languages, nullptr);
    const CtlBtnCreateParam advertise = { TextFromId(TEXT_ADVERTISE) };
    FrameCreate(m_frameId, CHECK_STYLES, PT_SEARCH_CHILD_ADVERTISE, UiCtlBtnProc, (void *)&advertise, nullptr);
    FrameCreate(m_frameId, 0, PT_SEARCH_CHILD_EDITOR, UiCtlInstanceProc<CPtSearchDescription>, nullptr, nullptr);
    const FrameId tabs = FrameCreate(m_frameId, 0, PT_SEARCH_CHILD_TABS, UiCtlPagesProc, nullptr, nullptr);
    static const FrameProc s_pages[PT_SEARCH_LISTS] = { UiCtlInstanceProc<CPtSearchPartyList>,
        UiCtlInstanceProc<CPtSearchHeroList>, UiCtlInstanceProc<CPtSearchHenchmanList> };
    bool enabled[PT_SEARCH_LISTS];
    for (unsigned list = 0; list < PT_SEARCH_LISTS; ++list) {
        CtlPageItem item = { TextFromId(s_tabText[list]), 0, (int32_t)list, s_pages[list], nullptr };
        FrameSendMsg(tabs, CTL_PAGE_MSG_ADD, &item, nullptr);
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
            if (words && (words[0] == 62 || words[0] == 72))
                RenewAdvertise();
            return 0;
        }
        case PARTY_UI_MSG_SEARCH_REMOVED:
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
            if (hdr.msgId == PARTY_UI_MSG_SEARCH_OWN || hdr.msgId == PARTY_UI_MSG_LEADER || hdr.msgId == PARTY_UI_MSG_JOINED)
                RenewAdvertise();
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED: {
            const uint32_t * words = (const uint32_t *)data;
            if (words && words[0] == PT_SEARCH_PREF_ALL_LANGUAGES) {
                FrameShow(Child(PT_SEARCH_CHILD_LANGUAGES), PtUtilHasLanguageFilter());
                FrameSendMsg(Child(PT_SEARCH_CHILD_LANGUAGES), CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)(words[1] != 0),
                    nullptr);
            }
            return 0;
        }
        default:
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

PtSearchButtons CPtSearch::Buttons () const {
    const uint32_t id = m_selection[m_activeList];
    switch (m_activeList) {
        case LIST_PARTIES: {
            PtSearchPartyFacts facts = {};
            const PartySearchEntry * entry = id ? PartyCliSearchGet(id) : nullptr;
            if (!entry)
                return {};
            facts.searchId = id;
            facts.ownId = PartyCliSearchGetOwnEntryId();
            facts.leader = Leader();
            facts.requestIn = PartyCliSearchIsMarkedBy(id);
            facts.requestOut = PartyCliSearchIsMarked(id);
            facts.entryDistrict = entry->valueA;
            facts.district = MissionCliGetDistrict();
            facts.ownSize = PtUtilGetPartySizeNoHeroes(0);
            facts.entrySize = entry->valueC;
            facts.maxSize = PtUtilGetMaxPartySize();
            return PtSearchPartyButtons(facts);
        }
        case LIST_HEROES: {
            const CharCliHeroData * hero = id ? CharCliHeroFind(id) : nullptr;
            return PtSearchHeroButtons(hero ? id : 0, hero && hero->agentId);
        }
        default:
            return PtSearchHenchmanButtons(Leader(), id, id && PartyCliPartyFindHenchman(0, id));
    }
}

void CPtSearch::RenewButtons () {
    const PtSearchButtons buttons = Buttons();
    for (uint32_t button = 0; button < PT_SEARCH_BUTTONS; ++button) {
        if (button == PT_SEARCH_BTN_CLOSE)
            continue;
        FrameShow(Child(button), PtSearchButtonShown(buttons, button));
        FrameEnable(Child(button), PtSearchButtonEnabled(buttons, button));
    }
    FrameInvalidateLayout(m_frameId);
}

void CPtSearch::RenewHeader () {
    const bool leader = Leader();
    const PartySearchEntry * own = OwnEntry();
    const uint32_t text = PtSearchHeaderTextId(m_activeList, leader, own != nullptr, own && own->text[0]);
    const CodedString * coded;
    switch (text) {
        case TEXT_HEADER_AD:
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
    const bool wasShown = FrameIsShown(editor);
    FrameShow(Child(PT_SEARCH_CHILD_ADVERTISE), shown);
    FrameShow(editor, shown);
    FrameSendMsg(editor, 73, (void *)(uintptr_t)(shown && !wasShown), nullptr);
    RenewHeader();
    FrameInvalidateLayout(m_frameId);
}

void CPtSearch::Advertise (uint32_t reference) {
    wchar_t text[PARTY_SEARCH_TEXT_CHARS] = {};
    uint32_t category = 1;
    const FrameId editor = Child(PT_SEARCH_CHILD_EDITOR);
    FrameSendMsg(editor, 70, nullptr, text);
    FrameSendMsg(editor, 72, nullptr, &category);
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
            if (button == PT_SEARCH_BTN_REQUEST && !OwnEntry())
                Advertise(id);
            else
                PartyCliSearchMark(id);
            break;
        case PT_SEARCH_BTN_DECLINE:
        case PT_SEARCH_BTN_CANCEL:
            ASSERT(m_activeList == LIST_PARTIES && id && "searchId");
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
        FrameSendMsg(Child(PT_SEARCH_CHILD_ADVERTISE), CTLBTN_MSG_SET_CHECKED, (void *)1, nullptr);
        Advertise(0);
    }
    else if (notify.childCode == PT_SEARCH_CHILD_EDITOR && notify.notifyId == 7) {
        if (OwnEntry())
            Advertise(0);
    }
    else if (notify.childCode == PT_SEARCH_CHILD_TABS && notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
        if (notify.value1 < PT_SEARCH_LISTS)
            SelectTab((unsigned)notify.value1);
    }
    else if (notify.childCode == PT_SEARCH_CHILD_TABS && notify.notifyId == CTL_PAGE_NOTIFY_PAGE && notify.value1) {
        const CtlPageNotify & page = *(const CtlPageNotify *)notify.value1;
        if (page.code < 0 || (unsigned)page.code >= PT_SEARCH_LISTS)
            return;
        if (page.notifyId == NOTIFY_SELECT) {
            m_selection[page.code] = (uint32_t)page.value;
            if ((unsigned)page.code == m_activeList)
                RenewButtons();
        }
        else if (page.notifyId == NOTIFY_ACTIVATE && (unsigned)page.code == m_activeList) {
            m_selection[page.code] = (uint32_t)page.value;
            const uint32_t button = PtSearchDefaultButton(m_activeList, Buttons());
            if (button < PT_SEARCH_BUTTONS)
                Press(button);
        }
    }
}

void CPtSearch::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    const float w = layout.width;
    float top = layout.height;
    FrameSetRect(Child(PT_SEARCH_CHILD_HEADER), { 0, top - LINE }, { w, LINE });
    top -= 2 * LINE;
    if (FrameIsShown(Child(PT_SEARCH_CHILD_ADVERTISE))) {
        const float editor = w - BUTTON_WIDTH < EDITOR_WIDTH ? w - BUTTON_WIDTH : EDITOR_WIDTH;
        FrameSizeF row = {};
        FrameMeasure(Child(PT_SEARCH_CHILD_EDITOR), &row, { editor > 0 ? editor : 0, 0 });
        const float h = row.h > LINE ? row.h : LINE;
        FrameSetRect(Child(PT_SEARCH_CHILD_ADVERTISE), { 0, top - h + (h - LINE) / 2 }, { BUTTON_WIDTH, LINE });
        FrameSetRect(Child(PT_SEARCH_CHILD_EDITOR), { BUTTON_WIDTH, top - h }, { editor > 0 ? editor : 0, h });
        top -= h;
    }
    if (FrameIsShown(Child(PT_SEARCH_CHILD_LANGUAGES))) {
        FrameSetRect(Child(PT_SEARCH_CHILD_LANGUAGES), { 0, top - LINE }, { w, LINE });
        top -= LINE;
    }
    // The bottom row: 8 and 9 at the left, the rest from the right edge.
    float left = 0;
    for (uint32_t button : { PT_SEARCH_BTN_MESSAGE, PT_SEARCH_BTN_REPORT })
        if (FrameIsShown(Child(button))) {
            FrameSetRect(Child(button), { left, 0 }, { BUTTON_WIDTH, LINE });
            left += BUTTON_WIDTH;
        }
    float right = w;
    for (uint32_t button : s_buttonOrder)
        if (FrameIsShown(Child(button))) {
            right -= BUTTON_WIDTH;
            FrameSetRect(Child(button), { right, 0 }, { BUTTON_WIDTH, LINE });
        }
    FrameSetRect(Tabs(), { 0, LINE }, { w, top > LINE ? top - LINE : 0 });
}

} // namespace

//===========================================================================
// Rules
//===========================================================================
uint32_t PtSearchButtonBit (uint32_t button) {
    return button < PT_SEARCH_BUTTONS ? s_buttonBit[button] : 0;
}

bool PtSearchButtonShown (const PtSearchButtons & buttons, uint32_t button) {
    return (buttons.shown & PtSearchButtonBit(button)) != 0;
}

bool PtSearchButtonEnabled (const PtSearchButtons & buttons, uint32_t button) {
    return (buttons.shown & ~buttons.disabled & PtSearchButtonBit(button)) != 0;
}

PtSearchButtons PtSearchPartyButtons (const PtSearchPartyFacts & f) {
    PtSearchButtons b = {};
    if (!f.searchId)
        return b;
    const bool own = f.searchId == f.ownId;
    b.shown |= PtSearchButtonBit(PT_SEARCH_BTN_MESSAGE);
    if (!own) {
        b.shown |= PtSearchButtonBit(PT_SEARCH_BTN_REPORT);
        if (f.entryDistrict != f.district)
            b.disabled |= PtSearchButtonBit(PT_SEARCH_BTN_REPORT);
    }
    if (!f.leader)
        return b;
    if (own) {
        b.disabled |= PtSearchButtonBit(PT_SEARCH_BTN_MESSAGE);
        return b;
    }
    const bool tooBig = f.ownSize + f.entrySize > f.maxSize;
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
    return { add | dismiss, summoned ? add : dismiss };
}

PtSearchButtons PtSearchHenchmanButtons (bool leader, uint32_t agentId, bool inParty) {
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
    for (uint32_t button : s_defaults[list])
        if (PtSearchButtonEnabled(buttons, button))
            return button;
    return PT_SEARCH_BUTTONS;
}

unsigned PtSearchChooseTab (unsigned remembered, const bool enabled[PT_SEARCH_LISTS]) {
    ASSERT(remembered < PT_SEARCH_LISTS);
    for (unsigned step = 0; step < PT_SEARCH_LISTS; ++step) {
        const unsigned list = (remembered + step) % PT_SEARCH_LISTS;
        if (enabled[list])
            return list;
    }
    return remembered;
}

bool PtSearchIsFiltered (bool languageFilter, bool allLanguages, bool requestIn, bool requestOut, uint32_t entryLanguage,
                         uint32_t districtLanguage) {
    return languageFilter && !requestIn && !requestOut && !allLanguages && entryLanguage != districtLanguage;
}

unsigned PtSearchRank (bool requestIn, bool requestOut) {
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
    return rankA != rankB ? rankA < rankB : keyA < keyB;
}

uint32_t PtSearchSizeTextId (bool own, unsigned ownSize, unsigned entrySize, unsigned maxSize, unsigned heroes,
                             bool detailed) {
    const unsigned total = ownSize + entrySize;
    const unsigned row = own || total < maxSize ? 0 : total == maxSize ? 1 : 2;
    const unsigned column = !heroes ? 0 : detailed ? 1 : 2;
    return s_sizeText[row][column];
}

uint32_t PtSearchCategoryPref (uint32_t category) {
    ASSERT(category < PT_SEARCH_CATEGORIES && "prefFlag != PREF_FLAGS");
    return s_categoryPref[category];
}

uint32_t PtSearchAdvertiseStep (const PartySearchEntry * own, const wchar_t typed[], uint32_t category) {
    if (own && !wcsncmp(own->text, typed ? typed : L"", PARTY_SEARCH_TEXT_CHARS - 1))
        return PtSearchEntryCategory(*own) != category ? PT_SEARCH_AD_CATEGORY : PT_SEARCH_AD_NOTHING;
    return PT_SEARCH_AD_POST;
}

uint32_t PtSearchHeaderTextId (unsigned list, bool leader, bool advertises, bool described) {
    switch (list) {
        case LIST_PARTIES:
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
    return entry.kind;
}

bool PtSearchEntryListable (const PartySearchEntry & entry) {
    if (entry.kind < PT_SEARCH_CATEGORIES)
        return true;
    LogMsg(2, "Party search: entry %u of category %u not listed", entry.entryId, entry.kind);
    return false;
}

uint32_t PtSearchProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtSearch>(hdr, data, result);
}

uint32_t PtSearchPartyTipProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = UiCtlTipProc;
        return 0;
    }
    return UiCtlInstanceProc<CPtSearchParty>(hdr, data, result);
}
