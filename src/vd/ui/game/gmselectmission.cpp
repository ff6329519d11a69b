// The map selection dialog (see gmselectmission.h).
#include "vd/ui/game/gmselectmission.h"
#include <initializer_list>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/const/constmission.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

const uint32_t TEXT_SELECT        = 31436;
const uint32_t TEXT_CANCEL        = 24;
const uint32_t TEXT_LABEL         = 837;
const uint32_t TEXT_RANDOM_FOE    = 838;
const uint32_t TEXT_RANDOM_FOE_DESC = 839;
const uint32_t TEXT_RANDOM_MAP_DESC = 840;
const uint32_t TEXT_RANDOM_MAP    = 841;
const uint32_t BUTTON_STYLES      = 0x20100;
const uint32_t PAGE_STYLES        = 0x18000;
const uint32_t FOE_STYLES         = 0x100;
// Words per foe option: the value reported to the dialog's parent, the text id of its list item
// and the text id of its description.
const uint32_t FOE_WORDS          = 3;
// Preset in Confirm before the foe panel is asked, so the answer has a defined value even if the
// panel writes none.
const uint32_t NO_FOE             = 0xFFFFFFFF;
const float    BUTTON_WIDTH       = 100;
const float    ENTRY_HEIGHT       = 100;
const float    FOE_HEIGHT         = 160;
const uint32_t ENTRY_NOTIFY_SELECT  = 7;
const uint32_t ENTRY_NOTIFY_CONFIRM = 8;
const uint32_t ENTRY_CHILD_DESC   = 1;     // a map entry's description, under its name
const uint32_t ENTRY_CHILD_NAME   = 2;
const uint32_t FOE_CHILD_DESC     = 1;
const uint32_t FOE_CHILD_LABEL    = 2;
const uint32_t FOE_CHILD_MAP      = 3;

// Map 0 stands for the random choice and gets its own text instead of a table entry.
const CodedString * MapName (uint32_t map) {
    ASSERT(map < MISSIONS && "mission < MISSIONS");
    return TextFromId(map ? ConstMissionGetClientData(map).nameText : TEXT_RANDOM_MAP);
}

//===========================================================================
// The dialog
//===========================================================================
class CGmSelectMission : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    bool    Create (void * data);
    // The list is the page inside the scroll view, not a direct child of the dialog, so it is
    // fetched through the view each time.
    FrameId List () const { return CtlViewGetPage(FrameGetChild(m_frameId, GM_SELECT_CHILD_LIST)); }
    void    Confirm ();
    void    Layout (float width, float height);

    // Real map numbers only, without 0 but possibly with duplicates. Not empty once Create has
    // succeeded, which the modulo in Confirm relies on.
    TArray<uint32_t> m_missionList;
    // Flat, FOE_WORDS words per option; divide the count by FOE_WORDS to get the number of
    // options.
    TArray<uint32_t> m_foeOptions;
};

// Copies the offered maps and foes, then builds the buttons, the list and the foe panel. It
// returns false before making a child if either offer is empty, since both random picks divide by
// their count.
bool CGmSelectMission::Create (void * data) {
    const PartyUiFormation * formation = data ? *(const PartyUiFormation * const *)data : nullptr;
    // 0 is dropped because it stands for the random map, and numbers off the mission table because
    // they have no name. If 5 and 12 are on the table, values {0, 5, 5, 12} leave {5, 5, 12}.
    if (formation)
        for (unsigned i = 0; i < formation->valueCount; ++i)
            if (formation->values[i] < MISSIONS && formation->values[i])
                m_missionList.Add(formation->values[i]);
    if (formation && formation->records)
        for (unsigned i = 0; i < formation->recordCount * FOE_WORDS; ++i)
            m_foeOptions.Add(formation->records[i]);
    if (!m_missionList.Count() || !m_foeOptions.Count()) {
        LogMsg(2, "Map selection: %u maps and %u foe options offered; closed", m_missionList.Count(),
            m_foeOptions.Count() / FOE_WORDS);
        return false;
    }
    const CtlBtnCreateParam select = { TextFromId(TEXT_SELECT) };
    FrameCreate(m_frameId, BUTTON_STYLES, GM_SELECT_CHILD_SELECT, UiCtlBtnProc, (void *)&select, nullptr);
    const CtlBtnCreateParam cancel = { TextFromId(TEXT_CANCEL) };
    FrameCreate(m_frameId, BUTTON_STYLES, GM_SELECT_CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, nullptr);
    const CtlViewChildParams page = { PAGE_STYLES | CTL_FLIST_STYLE_SEL_FIRST, CtlFrameListSelProc, nullptr };
    FrameCreate(m_frameId, 0x20000, GM_SELECT_CHILD_LIST, UiCtlViewProc, (void *)&page, nullptr);
    // Points into the dialog's own array; the foe panel copies the words while it is being
    // created.
    const GmFoeOptions foes = { m_foeOptions.Ptr(), m_foeOptions.Count() / FOE_WORDS };
    FrameCreate(m_frameId, FOE_STYLES, GM_SELECT_CHILD_FOE, GmSelectMissionFoeProc, (void *)&foes, nullptr);
    const FrameId list = List();
    // The entry's create parameter is the map number itself, cast to a pointer. The number is also
    // the child code, so the list reports a selection directly as a map.
    CtlFrameListAddItem(list, 0, GM_SELECT_RANDOM_ENTRY, GmSelectMissionEntryProc, (void *)(uintptr_t)GM_SELECT_RANDOM_ENTRY);
    // A child code can be used once, so a repeated map gets a single row. It stays repeated in
    // m_missionList, though, and so weighs more in the random pick: with {5, 5, 12}, map 5 fills
    // two of three places.
    for (unsigned i = 0; i < m_missionList.Count(); ++i)
        if (!FrameGetChild(list, m_missionList[i]))
            CtlFrameListAddItem(list, 0, m_missionList[i], GmSelectMissionEntryProc, (void *)(uintptr_t)m_missionList[i]);
    CtlFrameListSelect(list, GM_SELECT_RANDOM_ENTRY);
    // The panel is told directly, so the map name it starts with does not depend on a selection
    // notice arriving during creation.
    FrameSendMsg(FrameGetChild(m_frameId, GM_SELECT_CHILD_FOE), GM_FOE_MSG_MAP, (void *)(uintptr_t)GM_SELECT_RANDOM_ENTRY, nullptr);
    return true;
}

// Settles both random choices before reporting: the parent receives a real map number, and the foe
// panel answers with the value of a concrete option.
void CGmSelectMission::Confirm () {
    uint32_t map = 0;
    const bool haveSelection = CtlFrameListGetSelection(List(), &map);
    ASSERT(haveSelection);
    if (map == GM_SELECT_RANDOM_ENTRY)
        map = m_missionList[RandGet() % m_missionList.Count()];
    uint32_t foe = NO_FOE;
    FrameSendMsg(FrameGetChild(m_frameId, GM_SELECT_CHILD_FOE), GM_FOE_MSG_VALUE, nullptr, &foe);
    // The parent's handler may do anything with the dialog, so after the notification the frame is
    // reached through this copy and no member is read.
    const FrameId frame = m_frameId;
    FrameNotifyParent(frame, GM_SELECT_NOTIFY_CHOSEN, map, foe);
    FrameDestroy(frame);
}

// Stacks the parts from the bottom up: buttons at y 0, the foe panel above them, the list in what
// remains. For 400 by 500 with buttons 20 high, Cancel is at x 300 and Select at x 200, the panel
// spans y 20 to 180, and the list gets the upper 320.
void CGmSelectMission::Layout (float width, float height) {
    // Gives the button its width before it is measured; the height found then serves both buttons.
    FrameSetRect(FrameGetChild(m_frameId, GM_SELECT_CHILD_CANCEL), { width - BUTTON_WIDTH, 0 }, { BUTTON_WIDTH, 0 });
    FrameSizeF button = {};
    FrameMeasure(FrameGetChild(m_frameId, GM_SELECT_CHILD_CANCEL), &button, { BUTTON_WIDTH, 0 });
    FrameSetRect(FrameGetChild(m_frameId, GM_SELECT_CHILD_CANCEL), { width - BUTTON_WIDTH, 0 }, { BUTTON_WIDTH, button.h });
    FrameSetRect(FrameGetChild(m_frameId, GM_SELECT_CHILD_SELECT), { width - 2 * BUTTON_WIDTH, 0 }, { BUTTON_WIDTH, button.h });
    FrameSetRect(FrameGetChild(m_frameId, GM_SELECT_CHILD_FOE), { 0, button.h }, { width, FOE_HEIGHT });
    const float top = button.h + FOE_HEIGHT;
    // In a dialog too low for the buttons and the panel the list gets height 0 instead of a
    // negative one.
    FrameSetRect(FrameGetChild(m_frameId, GM_SELECT_CHILD_LIST), { 0, top }, { width, height > top ? height - top : 0 });
}

uint32_t CGmSelectMission::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // The base class handles the creation first, so that the frame is set up before Create
            // adds children to it.
            UiCtlInstance::OnMsg(hdr, data, result);
            // A frame cannot end inside its own creation: hidden now, gone at the next turn.
            if (!Create(data)) {
                CloseSoon();
            }
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode == GM_SELECT_CHILD_SELECT && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                Confirm();
            }
            else if (notify.childCode == GM_SELECT_CHILD_CANCEL && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                FrameDestroy(m_frameId);
            }
            else if (notify.childCode == GM_SELECT_CHILD_LIST && notify.notifyId == CTL_FLIST_NOTIFY_ITEM && notify.value1) {
                if (((const FrameNotifyMsg *)notify.value1)->notifyId == ENTRY_NOTIFY_CONFIRM)
                    FrameSendMsg(FrameGetChild(m_frameId, GM_SELECT_CHILD_SELECT), 70, nullptr, nullptr);
            }
            else if (notify.childCode == GM_SELECT_CHILD_LIST && notify.notifyId == CTL_FLIST_NOTIFY_SELECTED) {
                FrameSendMsg(FrameGetChild(m_frameId, GM_SELECT_CHILD_FOE), GM_FOE_MSG_MAP, (void *)notify.value1, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            // An empty map list means that Create gave up before making children, so there is
            // nothing to place.
            if (m_missionList.Count())
                Layout(layout.width, layout.height);
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

//===========================================================================
// Map entry
//===========================================================================
uint32_t EntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId entry = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // data points to the create parameter, and that parameter is the map number in pointer
            // form. Missing data gives 0, the random entry.
            const uint32_t map = data ? (uint32_t)(uintptr_t)*(void * const *)data : 0;
            const CtlTextCreateParam name = { MapName(map) };
            FrameCreate(entry, 0x80100, ENTRY_CHILD_NAME, CtlTextProc, (void *)&name, nullptr);
            const FrameId desc = FrameCreate(entry, 0x100, ENTRY_CHILD_DESC, CtlTextMlProc, nullptr, nullptr);
            CtlTextMlSetText(desc, TextFromId(map ? ConstMissionGetClientData(map).descText : TEXT_RANDOM_MAP_DESC));
            // Neither text takes the mouse, so a press anywhere on the row reaches the entry,
            // which handles it below.
            FrameSetMouseFlags(FrameGetChild(entry, ENTRY_CHILD_NAME), 0, 0xFFFFFFFF);
            FrameSetMouseFlags(desc, 0, 0xFFFFFFFF);
            break;
        }
        case FRAME_MSG_BUTTON_DOWN: {
            const uint32_t * press = (const uint32_t *)data;
            // Selection goes first so that a confirm applies to this row. The handler may destroy
            // the entry, hence the FrameIsValid test before the second notification, which is sent
            // only if bit 0 of the second word is set.
            FrameNotifyParent(entry, ENTRY_NOTIFY_SELECT, 0, 0);
            if (press && FrameIsValid(entry) && (press[1] & 1))
                FrameNotifyParent(entry, ENTRY_NOTIFY_CONFIRM, 0, 0);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { measure.width, ENTRY_HEIGHT };
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Foe panel
//===========================================================================
class CGmFoe : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void ShowOption (uint32_t index);
    // The panel's own copy, in the same three-word layout; its count stays above 0 after creation,
    // which the random pick needs.
    TArray<uint32_t> m_foeOptions;
};

// Index 0 is the random choice and real options count from 1, as in the drop list. Index 2 is the
// second option, so its description is word (2 - 1) * 3 + 2 = 5.
void CGmFoe::ShowOption (uint32_t index) {
    uint32_t text = TEXT_RANDOM_FOE_DESC;
    if (index) {
        ASSERT(index - 1 < m_foeOptions.Count() / FOE_WORDS && "foeOptionIndex < m_foeOptions.Count()");
        text = m_foeOptions[(index - 1) * FOE_WORDS + 2];
    }
    CtlTextMlSetText(FrameGetChild(m_frameId, FOE_CHILD_DESC), TextFromId(text));
}

uint32_t CGmFoe::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            UiCtlInstance::OnMsg(hdr, data, result);
            const GmFoeOptions * foes = data ? *(const GmFoeOptions * const *)data : nullptr;
            // The dialog does not create the panel without foe options, so an empty set here is a
            // caller's error.
            ASSERT(foes && foes->count && "createParam.Count()");
            // Copied because later messages need the words, while the parameter belongs to the
            // caller.
            for (unsigned i = 0; i < foes->count * FOE_WORDS; ++i)
                m_foeOptions.Add(foes->records[i]);
            const FrameId list = FrameCreate(m_frameId, 0x100, GM_FOE_CHILD_LIST, UiCtlDropListProc, nullptr, nullptr);
            // Value 0 is the random choice; the options follow as i + 1, the numbering ShowOption
            // and GM_FOE_MSG_VALUE expect.
            CtlDropListAddItem(list, TextFromId(TEXT_RANDOM_FOE), 0);
            for (unsigned i = 0; i < foes->count; ++i)
                CtlDropListAddItem(list, TextFromId(foes->records[i * FOE_WORDS + 1]), i + 1);
            CtlDropListSelect(list, 0);
            FrameCreate(m_frameId, 0x20100, FOE_CHILD_DESC, CtlTextMlProc, nullptr, nullptr);
            const CtlTextCreateParam label = { TextFromId(TEXT_LABEL) };
            FrameCreate(m_frameId, 0x80100, FOE_CHILD_LABEL, CtlTextProc, (void *)&label, nullptr);
            // Starts without text; the name comes with the first GM_FOE_MSG_MAP, which the dialog
            // sends at the end of its Create.
            const CtlTextCreateParam map = { nullptr };
            FrameCreate(m_frameId, 0x80100, FOE_CHILD_MAP, CtlTextProc, (void *)&map, nullptr);
            // Needs the description child, so it comes after that has been created.
            ShowOption(0);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode == GM_FOE_CHILD_LIST && notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN)
                ShowOption((uint32_t)notify.value1);
            return 0;
        }
        case GM_FOE_MSG_VALUE: {
            ASSERT(result && "selectedOptionValue");
            const unsigned count = m_foeOptions.Count() / FOE_WORDS;
            uint32_t index = CtlDropListGetSelection(FrameGetChild(m_frameId, GM_FOE_CHILD_LIST));
            // Turns the list's numbering into an array index. With 3 options, selection 2 gives
            // index 1 and so word 3; selection 0, or one above 3, picks at random.
            index = index == 0 || index > count ? RandGet() % count : index - 1;
            ASSERT(index < count && "foeOptionIndex < m_foeOptions.Count()");
            *(uint32_t *)result = m_foeOptions[index * FOE_WORDS];
            return 0;
        }
        case GM_FOE_MSG_MAP:
            // The map number is packed into data itself and must not be dereferenced.
            CtlTextSetCodedText(FrameGetChild(m_frameId, FOE_CHILD_MAP), MapName((uint32_t)(uintptr_t)data));
            return 0;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            const float line = 16;
            FrameSizeF map = {}, label = {};
            FrameMeasure(FrameGetChild(m_frameId, FOE_CHILD_MAP), &map, { layout.width, 0 });
            FrameMeasure(FrameGetChild(m_frameId, FOE_CHILD_LABEL), &label, { layout.width, 0 });
            // Works down from the top, y growing upward. With height 160 and both texts 20 high:
            // the map name sits at 124, the label and drop list at 96, and the description fills 8
            // to 88.
            float top = layout.height - line;
            FrameSetRect(FrameGetChild(m_frameId, FOE_CHILD_MAP), { line / 2, top - map.h }, { layout.width - line, map.h });
            top -= map.h + line / 2;
            FrameSetRect(FrameGetChild(m_frameId, FOE_CHILD_LABEL), { line / 2, top - label.h }, label);
            // The list starts half a line right of the label, has the label's height and ends one
            // line (16) short of the right edge.
            FrameSetRect(FrameGetChild(m_frameId, GM_FOE_CHILD_LIST), { line + label.w, top - label.h },
                { layout.width - 2 * line - label.w, label.h });
            top -= label.h + line / 2;
            // Gets whatever height is left, and 0 when the rows above have used it up.
            FrameSetRect(FrameGetChild(m_frameId, FOE_CHILD_DESC), { line / 2, line / 2 },
                { layout.width - line, top > line / 2 ? top - line / 2 : 0 });
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { measure.width, FOE_HEIGHT };
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

uint32_t GmSelectMissionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGmSelectMission>(hdr, data, result);
}

// Only forwards, giving the entry procedure a name that can be used outside the unnamed namespace;
// unlike its two neighbours it needs no instance.
uint32_t GmSelectMissionEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EntryProc(hdr, data, result);
}

uint32_t GmSelectMissionFoeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGmFoe>(hdr, data, result);
}
