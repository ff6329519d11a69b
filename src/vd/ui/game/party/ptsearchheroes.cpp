// The party search window's heroes and henchmen pages: one line per hero record or
// henchman offered here, greyed while it is in the party (see ptsearch.cpp for the window).
#include "vd/ui/game/party/ptlocal.h"
#include <initializer_list>
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

const uint32_t TEXT_IN_PARTY         = 57760;
const float    COLUMN_IN_PARTY       = 100;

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
        FrameSetMouseFlags(PtSearchCreateText(m_frameId, PT_SEARCH_ITEM_CHILD_NAME), 0, 0xFFFFFFFF);
        const FrameId inParty = PtSearchCreateText(m_frameId, PT_SEARCH_ITEM_CHILD_IN_PARTY);
        FrameSetMouseFlags(inParty, 0, 0xFFFFFFFF);
        CtlTextSetCodedText(inParty, TextFromId(TEXT_IN_PARTY));
        FrameShow(inParty, false);
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        FrameNotifyParent(m_frameId, mouse && mouse->flag ? PT_SEARCH_NOTIFY_DOUBLE : CTL_FLIST_ITEM_NOTIFY_SELECT, m_id, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float right = layout.width > COLUMN_IN_PARTY ? layout.width - COLUMN_IN_PARTY : 0;
        FrameSetRect(FrameGetChild(m_frameId, PT_SEARCH_ITEM_CHILD_NAME), { 4, 0 },
            { right > 4 ? right - 4 : 0, layout.height });
        FrameSetRect(FrameGetChild(m_frameId, PT_SEARCH_ITEM_CHILD_IN_PARTY), { right, 0 }, { COLUMN_IN_PARTY, layout.height });
    }
    void OnMeasure (void * data) override {
        ((const FrameMsgMeasure *)data)->answer->h = PT_SEARCH_LINE;
    }

private:
    void Color () {
        const uint32_t color = PtSearchLineColor(m_selected, m_inParty);
        for (uint32_t code : { PT_SEARCH_ITEM_CHILD_NAME, PT_SEARCH_ITEM_CHILD_IN_PARTY })
            PtSearchSetColor(FrameGetChild(m_frameId, code), color);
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
        FrameCreate(m_frameId, PT_SEARCH_LIST_STYLES, PT_SEARCH_PAGE_CHILD_LIST, CtlFrameListSelProc, nullptr, nullptr);
        Subscribe();
        Fill();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED)
            FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECT, notify.value1, 0);
        else if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM) {
            const FrameNotifyMsg * item = (const FrameNotifyMsg *)notify.value1;
            if (item && item->notifyId == PT_SEARCH_NOTIFY_DOUBLE)
                FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_ACTIVATE, item->childCode, 0);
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
                AddItem(hero->hero, TextEncode(PT_SEARCH_TEXT_LABEL_NAME, TEXT_PARAM_CODED_FIRST,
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
            AddItem(agent, name ? TextEncode(PT_SEARCH_TEXT_LABEL_NAME, TEXT_PARAM_CODED_FIRST, profession,
                                      TEXT_PARAM_CODED_FIRST + 1, name, 0)
                                : TextEncode(PT_SEARCH_TEXT_LABEL_NAME, TEXT_PARAM_CODED_FIRST, profession,
                                      TEXT_PARAM_STR_FIRST + 1, L"", 0),
                PartyCliPartyFindHenchman(0, agent));
        }
    }
};

} // namespace

uint32_t PtSearchHeroesProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtSearchHeroList>(hdr, data, result);
}

uint32_t PtSearchHenchmenProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtSearchHenchmanList>(hdr, data, result);
}
