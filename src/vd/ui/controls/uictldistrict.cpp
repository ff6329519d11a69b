// The district chooser and its selection dialog (see uictldistrict.h).
#include "vd/ui/controls/uictldistrict.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "net/gamelib/gamelib.h"
#include "vd/const/constmission.h"
#include "vd/lang/lang.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uidistrict.h"
#include "vd/ui/uimsg.h"

namespace {

// Texts.
const TextId TEXT_ENTRY           = 68159;     // 10 district name, 11 the number text
const TextId TEXT_DISTRICT_NAME   = 68160;     // 10 region name, 11 language name
const TextId TEXT_ANY_NUMBER      = 68155;
const TextId TEXT_NUMBER          = 68157;     // 1 the number
const TextId TEXT_OTHER           = 68165;
const TextId TEXT_CONFIRM         = 1144;
const TextId TEXT_CONFIRM_YES     = 25;
const TextId TEXT_CONFIRM_NO      = 26;
const TextId TEXT_OK_IN_GAME      = 687;
const TextId TEXT_OK              = 35;
const TextId TEXT_CANCEL          = 24;
const TextId TEXT_INTERNATIONAL_LANGUAGE = 3;
// Indexed by region number. Regions 1, 2 and 3 share one text, so an entry relies on the language
// name beside it to say more.
const TextId REGION_TEXTS[DISTRICT_REGIONS] = { 68161, 68162, 68162, 68162, 68163, 68164 };

const float    LIST_WIDTH         = 150;
const uint32_t TIMER_COUNTS       = 0;
const uint32_t DIALOG_STYLES_IN_GAME = 0x1010;
const uint32_t DIALOG_STYLES      = 0x10;
const uint32_t CONFIRM_STYLES     = 0x254000;
const uint32_t OK_STYLES          = 0x24300;
const uint32_t CANCEL_STYLES      = 0x22300;
const uint32_t BUTTON_CLASS_FLAGS = UI_CTLBTN_WIDTH_100;
const uint32_t DIALOG_STYLE_OK_TEXT = 0x1000;
const uint32_t NOTIFY_CLICKED     = 6;

// Territories looked through for another visitable district, in this order.
const int32_t SEARCH_ORDER[] = { 0, 2, 1, 4, 3, 6, 5, DISTRICT_TERRITORY_INTERNATIONAL };
// The dialog's regions, in this order.
const uint32_t REGION_ORDER[DISTRICT_REGIONS] = { 0, 4, 3, 1, 2, 5 };

// Each field holds its "none" value, one that real districts do not use. The entry builder tests
// mission against MISSIONS to tell that no choice is pending.
const UiDistrict NO_DISTRICT = { MISSIONS, TERRITORIES, LANGUAGES, DISTRICT_INSTANCE_NONE };

// Instance takes part in the comparison, so "any district" (instance 0) and district 3 of the same
// region and language count as different.
bool Same (const UiDistrict & a, const UiDistrict & b) {
    return a.mission == b.mission && a.territory == b.territory && a.language == b.language
        && a.instance == b.instance;
}

// Player counts are requested, looked up and matched against replies under this key, so all of
// those places must go through the same conversion.
uint32_t CountsKind (int32_t territory) {
    return (uint32_t)territory;
}

// The check hands back a language for the territory. Getting the same one back means it was
// accepted as it stood.
bool LanguageValid (int32_t territory, uint32_t language) {
    return GameTerritoryCheckLanguage(territory, language) == language;
}

// The territory of a region and display language; TERRITORIES for none.
int32_t TerritoryOf (uint32_t region, uint32_t language) {
    switch (region) {
        case 0: return 0;
        case 1: return 6;
        case 2: return 5;
        // Region 3 covers three territories, told apart only by display language: 1 gives
        // territory 1, 6 gives 3 and 8 gives 4. Any other language, say 2, names no territory. The
        // cases must stay the reverse of UiDistrictRegion and UiDistrictDisplayLanguage.
        case 3: return language == 1 ? 1 : language == 6 ? 3 : language == 8 ? 4 : TERRITORIES;
        case 4: return 2;
        case 5: return DISTRICT_TERRITORY_INTERNATIONAL;
        default: return TERRITORIES;
    }
}

//===========================================================================
// Coded texts
//===========================================================================
const CodedString * DistrictName (int32_t territory, uint32_t language) {
    const uint32_t region = UiDistrictRegion(territory);
    // An unknown territory maps to DISTRICT_REGIONS, one past the end of REGION_TEXTS, so it must
    // leave before the table is read.
    if (region >= DISTRICT_REGIONS)
        return TextFromId(TEXT_ID_NONE);
    if (region == DISTRICT_REGION_INTERNATIONAL)
        return TextFromId(REGION_TEXTS[region]);
    // The language shown is the display language, not the stored one: territory 5 is labelled with
    // language 7 whatever language the district carries.
    return TextEncode(TEXT_DISTRICT_NAME, TEXT_PARAM_CODED_FIRST, TextFromId(REGION_TEXTS[region]),
        TEXT_PARAM_CODED_FIRST + 1, TextFromId(LangGetLanguageText(UiDistrictDisplayLanguage(territory, language))), 0);
}

const CodedString * EntryText (uint32_t value) {
    int32_t territory;
    uint32_t language, kind, number;
    UiDistrictEntryDecode(value, &territory, &language, &kind, &number);
    // Tested before the rest because the territory, language and number bits of this entry
    // describe no district to name.
    if (kind == DISTRICT_KIND_OTHER)
        return TextFromId(TEXT_OTHER);
    const CodedString * numberText = kind == DISTRICT_KIND_NUMBER ? TextEncode(TEXT_NUMBER, 1, number, 0)
                                                                  : TextFromId(TEXT_ANY_NUMBER);
    return TextEncode(TEXT_ENTRY, TEXT_PARAM_CODED_FIRST, DistrictName(territory, language),
        TEXT_PARAM_CODED_FIRST + 1, numberText, 0);
}

// A number the entry's twelve bits cannot hold (the server's) is listed as any district
// of its region and language rather than cut to another district's number.
bool Listable (uint32_t instance) {
    // Zero is left out because it stands for any district and has an entry kind of its own.
    return instance && instance <= DISTRICT_NUMBER_MAX;
}

// Packs a district the way the list holds it. Instance 5 becomes a number entry, while 5000 does
// not fit twelve bits and becomes the "any" entry; masked, it would have read as district 904.
uint32_t EntryOf (const UiDistrict & district) {
    return Listable(district.instance)
        ? UiDistrictEntryValue(district.territory, district.language, DISTRICT_KIND_NUMBER, district.instance)
        : UiDistrictEntryValue(district.territory, district.language, DISTRICT_KIND_ANY, 0);
}

// A district whose language has no players goes to any district of it.
UiDistrict WithCounts (UiDistrict target) {
    const uint32_t kind = CountsKind(target.territory);
    // The number is dropped only when counts are held and show zero for the language. Without
    // counts a zero would mean nothing, so the chosen number stands. The language test keeps the
    // lookup within the counted languages.
    if (target.mission < MISSIONS && target.language < DISTRICT_COUNTS_LANGUAGES
        && DistrictCountsGetStatus(target.mission, kind) && !DistrictCountsGet(target.mission, kind, target.language))
        target.instance = 0;
    return target;
}

//===========================================================================
// Drop lists
//===========================================================================
void ListValues (FrameId list, TArray<uint32_t> * values) {
    // Values are copied in list order, so an index found in the array is also the index to select
    // in the list.
    values->Clear();
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i)
        values->Add(CtlDropListGetValue(list, i));
}


// Entry texts decode after the list is placed: a list that measures anew tells its
// parent, which sizes to it again, so the current district's name is not cut.
FrameId CreateList (FrameId parent, uint32_t code, const wchar_t name[]) {
    const FrameId list = FrameCreate(parent, FRAME_STYLE_INVALIDATE_PARENT, code, UiCtlDropListProc, nullptr, name);
    FrameSetMinSize(list, { (int32_t)LIST_WIDTH, 0 });
    return list;
}

// The index of a value in a dialog list; -1 when none.
int FindValue (const TArray<uint32_t> & values, uint32_t value) {
    for (unsigned i = 0; i < values.Count(); ++i) {
        if (values[i] == value)
            return (int)i;
    }
    return -1;
}

// Selects the entry of value (looked up as a chooser's entry or as a plain value); when
// the list does not offer it (the server decided the district), the entry of fallback,
// else the first. False when it had to fall back.
bool SelectValue (FrameId list, uint32_t value, uint32_t fallback, bool entries = false) {
    TArray<uint32_t> values(16);
    ListValues(list, &values);
    // Chooser entries are compared field by field, so that an "any" entry matches whatever its
    // number bits hold. The dialog's lists hold plain numbers and are compared whole.
    int (* find) (const TArray<uint32_t> &, uint32_t) = entries ? UiDistrictFindEntry : FindValue;
    int index = find(values, value);
    if (index >= 0) {
        CtlDropListSelect(list, (uint32_t)index);
        return true;
    }
    // The result is false from here on, even when the fallback itself is found. An empty list is
    // left without a selection.
    index = find(values, fallback);
    LogMsg(2, "District chooser: entry 0x%08X not offered; entry %d selected instead", value, index < 0 ? 0 : index);
    if (values.Count())
        CtlDropListSelect(list, index < 0 ? 0 : (uint32_t)index);
    return false;
}

//===========================================================================
// The control
//===========================================================================
struct UiDistrictCtl : public UiCtlInstance {
    void     OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    // The district the owner last set with UI_CTLDISTRICT_MSG_SET. The entries are built around
    // it, and the selection returns to it when a choice comes to nothing.
    UiDistrict current = NO_DISTRICT;
    // The user's latest choice, or the current district once a choice is dropped. It must hold the
    // target before the confirmation opens, since the yes button travels to whatever is here.
    UiDistrict pending = NO_DISTRICT;
    // One DISTRICT_WAIT_ bit for each thing being waited for. The list stays disabled while any
    // bit is set.
    uint32_t   waitFlags = 0;
    bool       askAgain = false;        // the last count wait ended without a reply
};

FrameId CtlList (const UiDistrictCtl * ctl) {
    // The list is made in OnCreate, so this may be called only after that has run.
    const FrameId list = FrameGetChild(ctl->m_frameId, UI_CTLDISTRICT_CHILD_LIST);
    ASSERT(list && "droplistFrameId");
    return list;
}

void UpdateEnabled (UiDistrictCtl * ctl) {
    // Both conditions are worked out afresh each time, so this has to run after a change of
    // waitFlags and after the chooser itself is enabled or disabled.
    FrameEnable(CtlList(ctl), FrameIsEnabled(ctl->m_frameId) && !ctl->waitFlags);
}

// Waits can overlap, so one bit changes and the others stand: if counts and travel are both
// pending, the arrival of the counts leaves the list disabled until the travel wait ends.
void SetWait (UiDistrictCtl * ctl, uint32_t bit, bool on) {
    // The argument is a mask and not a wait's index, hence the upper limit of 1 << WAIT_TYPES.
    ASSERT(bit && bit < (1u << WAIT_TYPES) && "waitType < WAIT_TYPES");
    ctl->waitFlags = on ? ctl->waitFlags | bit : ctl->waitFlags & ~bit;
    UpdateEnabled(ctl);
}

// Rebuilds the entries from current and pending and keeps the user's selection where it can. The
// old index means nothing in the new list, so the selected value is read before the clear and
// searched for afterwards.
void Refill (UiDistrictCtl * ctl) {
    const FrameId list = CtlList(ctl);
    const uint32_t selected = CtlDropListGetSelection(list);
    const bool remembered = selected != CTL_DROPLIST_INDEX_NULL;
    const uint32_t rememberedValue = remembered ? CtlDropListGetValue(list, selected) : 0;
    CtlDropListClear(list);
    TArray<uint32_t> values(16);
    UiDistrictBuildEntries(ctl->current, ctl->pending, &values);
    for (unsigned i = 0; i < values.Count(); ++i)
        CtlDropListAddItem(list, EntryText(values[i]), values[i]);
    const UiDistrict & c = ctl->current;
    const uint32_t regionEntry = UiDistrictEntryValue(c.territory, c.language, DISTRICT_KIND_ANY, 0);
    // A remembered entry that is no longer offered gives way to the current district, and that in
    // turn to "any district" of its region and language.
    if (remembered && UiDistrictFindEntry(values, rememberedValue) >= 0)
        SelectValue(list, rememberedValue, regionEntry, true);
    else
        SelectValue(list, EntryOf(c), regionEntry, true);
}

// Only moves the selection and forgets the pending choice. It does not rebuild the list, so the
// entries must already belong to the current district.
void SelectCurrent (UiDistrictCtl * ctl) {
    ctl->pending = ctl->current;
    const UiDistrict & c = ctl->current;
    SelectValue(CtlList(ctl), EntryOf(c), UiDistrictEntryValue(c.territory, c.language, DISTRICT_KIND_ANY, 0), true);
}

void Travel (UiDistrictCtl * ctl, const UiDistrict & target) {
    const UiDistrict district = WithCounts(target);
    UiMsgTravelDistrict msg = { district.mission, district.territory, (int32_t)district.language, district.instance };
    // The bit is set before the broadcast, so that a refusal arriving while the message is being
    // handled finds a wait to clear. If it came first, the list would stay disabled.
    SetWait(ctl, DISTRICT_WAIT_TRAVEL, true);
    FrameBroadcastMsg(UI_MSG_TRAVEL_DISTRICT, &msg, nullptr);
}

void Report (UiDistrictCtl * ctl, const UiDistrict & target) {
    const UiDistrict district = WithCounts(target);
    // The parent receives a pointer to a local, so it must copy the district while it handles the
    // notification.
    FrameNotifyParent(ctl->m_frameId, UI_CTLDISTRICT_NOTIFY_CHOSEN, (uintptr_t)&district, 0);
}

// The style decides what a choice leads to: in game the chooser confirms and travels itself,
// elsewhere it only reports the choice to its parent.
bool InGame (const FrameMsgHdr & hdr) {
    return (hdr.styles & UI_CTLDISTRICT_STYLE_IN_GAME) != 0;
}

void Choose (const FrameMsgHdr & hdr, UiDistrictCtl * ctl, uint32_t index) {
    if (index == CTL_DROPLIST_INDEX_NULL)
        return;
    int32_t territory;
    uint32_t language, kind, number;
    UiDistrictEntryDecode(CtlDropListGetValue(CtlList(ctl), index), &territory, &language, &kind, &number);
    // Starting from the current district carries the mission over, because an entry has no room
    // for it.
    UiDistrict target = ctl->current;
    switch (kind) {
        case DISTRICT_KIND_ANY:
            target.territory = territory;
            target.language = language;
            target.instance = 0;
            break;
        // Keeps the current region and language and drops the number, which gives the dialog its
        // starting point.
        case DISTRICT_KIND_OTHER:
            target.instance = 0;
            break;
        case DISTRICT_KIND_NUMBER:
            target.territory = territory;
            target.language = language;
            target.instance = number;
            break;
        default:
            ErrAssert("No valid case for switch variable '\"\"'", __FILE__, __LINE__);
    }
    // Stored before any dialog is made, for the confirmation reads it back later and Refill keeps
    // an entry for it in the list.
    ctl->pending = target;
    if (kind == DISTRICT_KIND_OTHER) {
        ASSERT(!FrameGetChild(ctl->m_frameId, CHILD_SELECTION_DIALOG)
            && "!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG)");
        const FrameId dialog = FrameCreate(ctl->m_frameId, InGame(hdr) ? DIALOG_STYLES_IN_GAME : DIALOG_STYLES,
            CHILD_SELECTION_DIALOG, UiCtlDistrictDlgProc, nullptr, nullptr);
        // The dialog is created with empty lists. This message fills them, and it also tells the
        // dialog which map it is for.
        FrameSendMsg(dialog, UI_CTLDISTRICT_MSG_SET, &target, nullptr);
        SetWait(ctl, DISTRICT_WAIT_DIALOG, true);
        return;
    }
    if (!InGame(hdr)) {
        Report(ctl, target);
        return;
    }
    // The comparison is with where the player really is, as the mission and network clients report
    // it, and not with the district the chooser was given. Choosing that very place needs neither
    // question nor travel.
    const UiDistrict here = { MissionCliGetMapId(), (int32_t)NetCliGetTerritory(), MissionCliGetDistrictLanguage(),
                              MissionCliGetDistrict() };
    if (Same(target, here))
        return;
    const CodedString * text = TextFromId(TEXT_CONFIRM);
    const FrameId confirm = FrameCreate(ctl->m_frameId, CONFIRM_STYLES, UI_CTLDISTRICT_CHILD_CONFIRM, UiCtlMsgDlgProc,
        &text, nullptr);
    FrameAddClass(confirm, UiCtlDlgProc, 0);
    // Label 6 is the yes and label 4 the no. OnCtlNotify relies on this pairing when it handles
    // buttons 6 and 4.
    FrameSendMsg(confirm, DLG_MSG_MSG_LABEL6, (void *)TextFromId(TEXT_CONFIRM_YES), nullptr);
    FrameSendMsg(confirm, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_CONFIRM_NO), nullptr);
    SetWait(ctl, DISTRICT_WAIT_CONFIRM, true);
}

// Runs each time the user opens the list. With up-to-date counts the list is refilled and opened
// again at once. Otherwise it is closed and disabled until the reply or the timer arrives.
void AskCounts (UiDistrictCtl * ctl) {
    const FrameId list = CtlList(ctl);
    const UiDistrict & c = ctl->current;
    // Status 1 is the one value that needs no request. Without a valid mission there is nothing to
    // look up, so that case takes the same value.
    const unsigned status = c.mission < MISSIONS ? DistrictCountsGetStatus(c.mission, CountsKind(c.territory)) : 1;
    CtlDropListClose(list);
    // After a wait that timed out, askAgain forces one more request even if the status reads 1.
    if (status == 1 && !ctl->askAgain) {
        Refill(ctl);
        CtlDropListOpen(list);
        return;
    }
    ctl->askAgain = false;
    DistrictCountsRequest(c.mission, CountsKind(c.territory));
    SetWait(ctl, DISTRICT_WAIT_COUNTS, true);
    // Limits the wait: should no reply come, the timer clears the bit and gives the list back to
    // the user.
    FrameTimerSet(ctl->m_frameId, TIMER_COUNTS, DISTRICT_CHOOSER_WAIT_SECONDS);
}

// A dialog declined, cancelled or gone without an answer: the current district again.
// Nothing while the chooser itself goes, nor for a dialog that already answered.
void EndDialogWait (UiDistrictCtl * ctl, uint32_t bit) {
    if (!(ctl->waitFlags & bit) || FrameIsDestroying(ctl->m_frameId))
        return;
    SetWait(ctl, bit, false);
    SelectCurrent(ctl);
}

void OnCtlNotify (const FrameMsgHdr & hdr, UiDistrictCtl * ctl, const FrameNotifyMsg & notify) {
    switch (notify.childCode) {
        case UI_CTLDISTRICT_CHILD_LIST:
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN)
                Choose(hdr, ctl, (uint32_t)notify.value1);
            else if (notify.notifyId == CTL_DROPLIST_NOTIFY_OPENED)
                AskCounts(ctl);
            break;
        case CHILD_SELECTION_DIALOG:
            if (notify.notifyId == UI_CTLDISTRICTDLG_NOTIFY_OK && notify.value1) {
                // Copied at once, because the pointer leads to a local of the dialog's DlgOk.
                const UiDistrict target = *(const UiDistrict *)notify.value1;
                // The bit is cleared first because the dialog destroys itself right after this
                // notification. The destroying notice then finds no wait and leaves the new choice
                // alone, where it would otherwise reset pending and the selection to the current
                // district.
                SetWait(ctl, DISTRICT_WAIT_DIALOG, false);
                ctl->pending = target;
                if (InGame(hdr))
                    Travel(ctl, target);
                else
                    Report(ctl, target);
            }
            else if (notify.notifyId == UI_CTLDISTRICTDLG_NOTIFY_CANCEL)
                EndDialogWait(ctl, DISTRICT_WAIT_DIALOG);
            else if (notify.notifyId == FRAME_NOTIFY_DESTROYING)
                EndDialogWait(ctl, DISTRICT_WAIT_DIALOG);      // closed without an answer (key 9)
            break;
        case UI_CTLDISTRICT_CHILD_CONFIRM:
            if (notify.notifyId == DLG_MSG_NOTIFY_BUTTON6) {
                // Cleared before the travel starts, so that the closing of the confirmation is not
                // taken for a refusal. Travel then disables the list again under its own bit.
                SetWait(ctl, DISTRICT_WAIT_CONFIRM, false);
                Travel(ctl, ctl->pending);
            }
            else if (notify.notifyId == DLG_MSG_NOTIFY_BUTTON4 || notify.notifyId == FRAME_NOTIFY_DESTROYING)
                EndDialogWait(ctl, DISTRICT_WAIT_CONFIRM);
            break;
    }
}

//===========================================================================
// The selection dialog
//===========================================================================
struct UiDistrictDlg : public UiCtlInstance {
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    float    widths[3] = {};            // number, language and region columns; only grown
    // Set by DlgSet. Until then it holds MISSIONS, with which no counts are requested and OK
    // reports nothing.
    uint32_t mapId = MISSIONS;
    // True between a request for counts and its reply or timeout. Meanwhile all three lists are
    // disabled, so the user cannot move to another territory before the reply is matched.
    bool     m_waitingForDistrictCountUpdate = false;
};

FrameId DlgChild (const UiDistrictDlg * dlg, uint32_t code) {
    return FrameGetChild(dlg->m_frameId, code);
}

// The caller supplies its own "none", chosen outside the list's real values, such as
// DISTRICT_REGIONS for the regions list.
uint32_t SelectedValue (FrameId list, uint32_t none) {
    const uint32_t index = CtlDropListGetSelection(list);
    return index == CTL_DROPLIST_INDEX_NULL ? none : CtlDropListGetValue(list, index);
}

void DlgUpdateEnabled (UiDistrictDlg * dlg) {
    static const uint32_t s_lists[3] = { UI_CTLDISTRICTDLG_CHILD_NUMBERS, UI_CTLDISTRICTDLG_CHILD_LANGUAGES,
                                         UI_CTLDISTRICTDLG_CHILD_REGIONS };
    for (uint32_t code : s_lists) {
        const FrameId list = DlgChild(dlg, code);
        // A list with one entry leaves nothing to choose, so two are needed. The count makes it
        // necessary to call this after the lists are filled.
        FrameEnable(list, CtlDropListGetCount(list) >= 2 && !dlg->m_waitingForDistrictCountUpdate);
    }
}

// The territory and language of the selected region and language; TERRITORIES when none.
void DlgSelection (UiDistrictDlg * dlg, int32_t * territory, uint32_t * language) {
    // Neither list names a territory alone. Region 3 with shown language 8 gives territory 4,
    // whose own language then comes from the territory check. When either selection is missing,
    // both results are their "none" values.
    const uint32_t region = SelectedValue(DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_REGIONS), DISTRICT_REGIONS);
    const uint32_t shown = SelectedValue(DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_LANGUAGES), LANGUAGES);
    *territory = region < DISTRICT_REGIONS && shown < LANGUAGES ? TerritoryOf(region, shown) : TERRITORIES;
    *language = *territory != TERRITORIES ? GameTerritoryCheckLanguage(*territory, shown) : LANGUAGES;
}

// Reads the selected region, so the regions list must be settled first. Passing LANGUAGES as
// select asks for the first language without the log line that SelectValue writes when it falls
// back.
void DlgFillLanguages (UiDistrictDlg * dlg, uint32_t select) {
    const FrameId list = DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_LANGUAGES);
    CtlDropListClear(list);
    const uint32_t region = SelectedValue(DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_REGIONS), DISTRICT_REGIONS);
    if (region < DISTRICT_REGIONS) {
        TArray<uint32_t> languages(16);
        UiDistrictDialogLanguages(region, &languages);
        for (unsigned i = 0; i < languages.Count(); ++i) {
            const TextId name = region == DISTRICT_REGION_INTERNATIONAL ? TEXT_INTERNATIONAL_LANGUAGE
                                                                        : LangGetLanguageText(languages[i]);
            CtlDropListAddItem(list, TextFromId(name), languages[i]);
        }
        if (languages.Count() && select == LANGUAGES)
            CtlDropListSelect(list, 0);            // a new region: its first language
        else if (languages.Count())
            SelectValue(list, select, languages[0]);
    }
    // For the international region the list is hidden but still holds one selected value, which
    // DlgSelection needs in order to find the territory.
    FrameShow(list, region != DISTRICT_REGION_INTERNATIONAL);
}

// Depends on the selected region and language, so it comes last whenever several lists change.
// With no territory the list stays empty and is therefore disabled.
void DlgFillNumbers (UiDistrictDlg * dlg, uint32_t select) {
    const FrameId list = DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_NUMBERS);
    CtlDropListClear(list);
    int32_t territory;
    uint32_t language;
    DlgSelection(dlg, &territory, &language);
    if (territory != TERRITORIES) {
        // Value 0 is "any district", the same meaning it has as an instance.
        CtlDropListAddItem(list, TextFromId(TEXT_ANY_NUMBER), 0);
        const uint32_t n = UiDistrictCount(dlg->mapId, territory, language);
        for (uint32_t number = 1; number <= n; ++number)
            CtlDropListAddItem(list, TextEncode(TEXT_NUMBER, 1, number, 0), number);
        // The district asked for may lie past the known count and is then added at the end: with 3
        // known and 7 selected the list reads any, 1, 2, 3, 7. Values here are plain numbers, so
        // the twelve-bit limit of the chooser's entries does not apply.
        if (select != DISTRICT_INSTANCE_NONE && select > n)
            CtlDropListAddItem(list, TextEncode(TEXT_NUMBER, 1, select, 0), select);
        SelectValue(list, select, 0);
    }
    DlgUpdateEnabled(dlg);
}

// Fills the lists from left to right of the dependency: region, then language, then number. Each
// step reads the selection made by the one before, so the order cannot change.
void DlgSet (UiDistrictDlg * dlg, const UiDistrict & district) {
    dlg->mapId = district.mission;
    const FrameId regions = DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_REGIONS);
    CtlDropListClear(regions);
    TArray<uint32_t> offered(8);
    UiDistrictDialogRegions(&offered);
    for (unsigned i = 0; i < offered.Count(); ++i)
        CtlDropListAddItem(regions, TextFromId(REGION_TEXTS[offered[i]]), offered[i]);
    if (offered.Count())
        SelectValue(regions, UiDistrictRegion(district.territory), offered[0]);
    // For territories 0 and 2 the languages list holds their own languages. For the others it
    // holds display languages, so the value is converted first: territory 6 is looked up as 7.
    const bool ownLanguage = district.territory == 0 || district.territory == 2;
    DlgFillLanguages(dlg, ownLanguage ? district.language
                                      : UiDistrictDisplayLanguage(district.territory, district.language));
    DlgFillNumbers(dlg, district.instance);
    // The language column may just have been shown or hidden, which moves the columns after it.
    FrameUpdateLayout(dlg->m_frameId);
}

void DlgAskCounts (UiDistrictDlg * dlg) {
    int32_t territory;
    uint32_t language;
    DlgSelection(dlg, &territory, &language);
    const FrameId numbers = DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_NUMBERS);
    if (territory == TERRITORIES || dlg->mapId >= MISSIONS)
        return;
    const unsigned status = DistrictCountsGetStatus(dlg->mapId, CountsKind(territory));
    CtlDropListClose(numbers);
    if (status == 1) {
        // The selected number is read as the argument, before the function clears the list, and so
        // survives the refill.
        DlgFillNumbers(dlg, SelectedValue(numbers, 0));
        CtlDropListOpen(numbers);
        return;
    }
    ASSERT(!dlg->m_waitingForDistrictCountUpdate && "!m_waitingForDistrictCountUpdate");
    DistrictCountsRequest(dlg->mapId, CountsKind(territory));
    dlg->m_waitingForDistrictCountUpdate = true;
    FrameTimerSet(dlg->m_frameId, TIMER_COUNTS, DISTRICT_CHOOSER_WAIT_SECONDS);
    DlgUpdateEnabled(dlg);
}

void DlgEndWait (UiDistrictDlg * dlg, bool open) {
    // Must be cleared before the refill, because DlgFillNumbers ends by updating the enabled state
    // and would otherwise leave the lists disabled.
    dlg->m_waitingForDistrictCountUpdate = false;
    FrameTimerKill(dlg->m_frameId, TIMER_COUNTS);
    const FrameId numbers = DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_NUMBERS);
    DlgFillNumbers(dlg, SelectedValue(numbers, 0));
    // Only a reply opens the list, as the user had asked. After a timeout it stays closed with
    // whatever counts are held.
    if (open)
        CtlDropListOpen(numbers);
}

void DlgOk (UiDistrictDlg * dlg) {
    UiDistrict district = { dlg->mapId, TERRITORIES, LANGUAGES, DISTRICT_INSTANCE_NONE };
    DlgSelection(dlg, &district.territory, &district.language);
    // An instance of 0 is a proper answer meaning any district; only a missing selection gives
    // DISTRICT_INSTANCE_NONE. On that or another missing part the dialog stays open.
    district.instance = SelectedValue(DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_NUMBERS), DISTRICT_INSTANCE_NONE);
    if (district.mission == MISSIONS || district.territory == TERRITORIES || district.language == LANGUAGES
        || district.instance == DISTRICT_INSTANCE_NONE) {
        // The lists offered nothing to choose (no visitable territory): nothing to report.
        LogMsg(2, "District dialog: nothing chosen for map %u", district.mission);
        return;
    }
    const FrameId frameId = dlg->m_frameId;
    // The notification must come before the destruction: the chooser drops its dialog wait while
    // handling it, and so ignores the destroying notice that follows.
    FrameNotifyParent(frameId, UI_CTLDISTRICTDLG_NOTIFY_OK, (uintptr_t)&district, 0);
    FrameDestroy(frameId);
}

// Serves both measuring and layout, so the two use the same sizes. With measured given it only
// writes the size wanted and moves nothing; client matters for layout alone.
void DlgLayout (UiDistrictDlg * dlg, const FrameSizeF & client, FrameSizeF * measured) {
    FrameSizeF ok, cancel;
    FrameMeasure(DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_OK), &ok, { 0, 0 });
    FrameMeasure(DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_CANCEL), &cancel, { 0, 0 });
    const float buttonHeight = std::max(ok.h, cancel.h);
    static const uint32_t s_columns[3] = { UI_CTLDISTRICTDLG_CHILD_NUMBERS, UI_CTLDISTRICTDLG_CHILD_LANGUAGES,
                                           UI_CTLDISTRICTDLG_CHILD_REGIONS };
    float listHeight = 0;
    FrameSizeF sizes[3];
    for (unsigned i = 0; i < 3; ++i) {
        const FrameId list = DlgChild(dlg, s_columns[i]);
        FrameMeasure(list, &sizes[i], { 0, 0 });
        // Keeps the widest size seen so far, so that the columns do not shrink and jump when a
        // list is refilled with shorter texts.
        dlg->widths[i] = std::max(dlg->widths[i], sizes[i].w);
        listHeight = std::max(listHeight, sizes[i].h);
    }
    const bool languagesShown = FrameIsShown(DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_LANGUAGES));
    if (measured) {
        // With three columns of 150 and two buttons of 80 the width is max(160, 450) = 450. With
        // the languages hidden it is max(160, 300) = 300.
        const float columns = dlg->widths[0] + (languagesShown ? dlg->widths[1] : 0) + dlg->widths[2];
        *measured = { std::max(ok.w + cancel.w, columns), listHeight + buttonHeight };
        return;
    }
    FrameSetRect(DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_OK), { 0, 0 }, { ok.w, buttonHeight });
    FrameSetRect(DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_CANCEL), { ok.w, 0 }, { cancel.w, buttonHeight });
    float x = 0;
    FrameSetRect(DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_NUMBERS), { x, buttonHeight }, { dlg->widths[0], listHeight });
    x += dlg->widths[0];
    if (languagesShown) {
        FrameSetRect(DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_LANGUAGES), { x, buttonHeight },
            { dlg->widths[1], listHeight });
        x += dlg->widths[1];
    }
    // The last column takes what is left of the width but no less than its own: with x at 300 and
    // a client width of 500 it gets 200 rather than 150.
    FrameSetRect(DlgChild(dlg, UI_CTLDISTRICTDLG_CHILD_REGIONS), { x, buttonHeight },
        { std::max(dlg->widths[2], client.w - x), listHeight });
}

void DlgCreate (const FrameMsgHdr & hdr) {
    const FrameId frameId = hdr.frameId;
    // DIALOG_STYLES_IN_GAME contains this style bit and DIALOG_STYLES does not, so the caller's
    // choice of styles picks the button text.
    const CodedString * okText = TextFromId((hdr.styles & DIALOG_STYLE_OK_TEXT) ? TEXT_OK_IN_GAME : TEXT_OK);
    CtlBtnCreateParam okParam = { okText };
    const FrameId ok = FrameCreate(frameId, OK_STYLES, UI_CTLDISTRICTDLG_CHILD_OK, UiCtlBtnProc, &okParam, nullptr);
    FrameSetClassFlags(ok, UiCtlBtnProc, BUTTON_CLASS_FLAGS, 0);
    CtlBtnCreateParam cancelParam = { TextFromId(TEXT_CANCEL) };
    const FrameId cancel = FrameCreate(frameId, CANCEL_STYLES, UI_CTLDISTRICTDLG_CHILD_CANCEL, UiCtlBtnProc,
        &cancelParam, nullptr);
    FrameSetClassFlags(cancel, UiCtlBtnProc, BUTTON_CLASS_FLAGS, 0);
    CreateList(frameId, UI_CTLDISTRICTDLG_CHILD_NUMBERS, nullptr);
    CreateList(frameId, UI_CTLDISTRICTDLG_CHILD_LANGUAGES, nullptr);
    CreateList(frameId, UI_CTLDISTRICTDLG_CHILD_REGIONS, nullptr);
    // Without the subscription a request for counts would always end by the timer.
    FrameSubscribeMsg(frameId, UI_MSG_DISTRICT_COUNTS);
}

void DlgNotify (UiDistrictDlg * dlg, const FrameNotifyMsg & notify) {
    switch (notify.childCode) {
        case UI_CTLDISTRICTDLG_CHILD_OK:
            if (notify.notifyId == NOTIFY_CLICKED)
                DlgOk(dlg);
            break;
        case UI_CTLDISTRICTDLG_CHILD_CANCEL:
            if (notify.notifyId == NOTIFY_CLICKED) {
                const FrameId frameId = dlg->m_frameId;
                // Told first and destroyed second, as in DlgOk: the chooser returns to its current
                // district once, and the destroying notice then finds no wait.
                FrameNotifyParent(frameId, UI_CTLDISTRICTDLG_NOTIFY_CANCEL, 0, 0);
                FrameDestroy(frameId);
            }
            break;
        case UI_CTLDISTRICTDLG_CHILD_REGIONS:
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN) {
                // A new region starts at its first language and at any number, since the old
                // selections may not exist there. The layout follows because the language column
                // can appear or vanish.
                DlgFillLanguages(dlg, LANGUAGES);
                DlgFillNumbers(dlg, 0);
                FrameUpdateLayout(dlg->m_frameId);
            }
            break;
        case UI_CTLDISTRICTDLG_CHILD_LANGUAGES:
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN)
                DlgFillNumbers(dlg, 0);
            break;
        case UI_CTLDISTRICTDLG_CHILD_NUMBERS:
            // An opening reported while a reply is awaited must not send a second request, which
            // DlgAskCounts asserts against.
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_OPENED && !dlg->m_waitingForDistrictCountUpdate)
                DlgAskCounts(dlg);
            break;
    }
}

} // namespace

//===========================================================================
// Entries and tables
//===========================================================================
uint32_t UiDistrictEntryValue (int32_t territory, uint32_t language, uint32_t kind, uint32_t number) {
    // The territory takes bits 24 to 31, the language 16 to 23, the kind 12 to 15 and the number 0
    // to 11. Each field is masked so that an oversized or negative value cannot spill into its
    // neighbours; a territory of -1 is stored as 0xFF.
    return ((uint32_t)territory & 0xFF) << 24 | (language & 0xFF) << 16 | (kind & 0xF) << 12 | (number & 0xFFF);
}

// The reverse of UiDistrictEntryValue. The territory goes through a signed byte so that negative
// ones come back as they were: 0xFF is read as -1 and not as 255.
void UiDistrictEntryDecode (uint32_t value, int32_t * territory, uint32_t * language, uint32_t * kind,
                            uint32_t * number) {
    *territory = (int8_t)(value >> 24);
    *language = value >> 16 & 0xFF;
    *kind = value >> 12 & 0xF;
    *number = value & 0xFFF;
}

// Several territories can share a region, and one that is not listed gives DISTRICT_REGIONS, which
// callers use as "none". A change here needs the matching change in TerritoryOf.
uint32_t UiDistrictRegion (int32_t territory) {
    switch (territory) {
        case 0: return 0;
        case 1: case 3: case 4: return 3;
        case 2: return 4;
        case 5: return 2;
        case 6: return 1;
        case DISTRICT_TERRITORY_INTERNATIONAL: return DISTRICT_REGION_INTERNATIONAL;
        default: return DISTRICT_REGIONS;
    }
}

// Territories 1, 3, 4, 5 and 6 are shown under one fixed language each. The others show the
// district's own.
uint32_t UiDistrictDisplayLanguage (int32_t territory, uint32_t language) {
    switch (territory) {
        case 1: return 1;
        case 3: return 6;
        case 4: return 8;
        case 5: case 6: return 7;
        default: return language;
    }
}

bool UiDistrictCanVisit (int32_t territory) {
    // What may be visited depends on the territory of the account, not on where the player is at
    // the moment.
    return GameTerritoryIsCompatible((int)NetCliGetAccountTerritory(), territory);
}

uint32_t UiDistrictCount (uint32_t map, int32_t territory, uint32_t language) {
    // Without counts one district is still assumed, so that number 1 can be offered before a reply
    // has arrived.
    if (map >= MISSIONS || language >= DISTRICT_COUNTS_LANGUAGES || !DistrictCountsGetStatus(map, CountsKind(territory)))
        return 1;
    const uint32_t count = DistrictCountsGet(map, CountsKind(territory), language);
    if (count > DISTRICT_NUMBER_MAX) {
        // The server's count: a list entry holds twelve bits of district number.
        LogMsg(2, "District chooser: %u districts of map %u listed as %u", count, map, DISTRICT_NUMBER_MAX);
        return DISTRICT_NUMBER_MAX;
    }
    // A count of zero also gives one. The dialog's number list thus has at least two entries once
    // a territory is selected, stays enabled, and can be opened to ask for counts.
    return count ? count : 1;
}

int UiDistrictFindEntry (const TArray<uint32_t> & values, uint32_t value) {
    int32_t territory;
    uint32_t language, kind, number;
    UiDistrictEntryDecode(value, &territory, &language, &kind, &number);
    // Searches from the end, so the last of several equal entries wins. The loop's test lowers the
    // index before use, which also makes an empty array fall straight through to -1.
    for (unsigned i = values.Count(); i--;) {
        int32_t t;
        uint32_t l, k, n;
        UiDistrictEntryDecode(values[i], &t, &l, &k, &n);
        if (k != kind)
            continue;
        if (kind == DISTRICT_KIND_OTHER)
            return (int)i;
        // For an "any" entry the territory and language decide; the number is compared only
        // between number entries.
        if (t == territory && l == language && (kind != DISTRICT_KIND_NUMBER || n == number))
            return (int)i;
    }
    return -1;
}

// Builds the chooser's entries in display order: any district of the current region and language,
// its numbers, the pending choice, other languages of the territory, a way into or out of the
// international district, and last the entry that opens the dialog.
void UiDistrictBuildEntries (const UiDistrict & c, const UiDistrict & p, TArray<uint32_t> * values) {
    values->Clear();
    values->Add(UiDistrictEntryValue(c.territory, c.language, DISTRICT_KIND_ANY, 0));
    const uint32_t n = UiDistrictCount(c.mission, c.territory, c.language);
    for (uint32_t number = 1; number <= n; ++number)
        values->Add(UiDistrictEntryValue(c.territory, c.language, DISTRICT_KIND_NUMBER, number));
    // The current district can lie past the known count and still needs an entry to be selected:
    // with 3 known and the player in 7, entry 7 follows 3.
    if (c.instance != DISTRICT_INSTANCE_NONE && c.instance > n) {
        if (Listable(c.instance))
            values->Add(UiDistrictEntryValue(c.territory, c.language, DISTRICT_KIND_NUMBER, c.instance));
        else
            LogMsg(2, "District chooser: district %u of map %u listed as any district", c.instance, c.mission);
    }
    // The pending choice gets an entry only if the ones above do not cover it. With 3 districts
    // known, a pending 2 of the same region and language is already there, while a pending 9 is
    // added.
    if (p.mission != MISSIONS && (p.territory != c.territory || p.language != c.language
            || (Listable(p.instance) && p.instance > n && p.instance != c.instance)))
        values->Add(EntryOf(p));

    unsigned count = 0;
    const unsigned * languages = GameTerritoryGetLanguages(c.territory, &count);
    for (unsigned i = 0; i < count; ++i) {
        // Of the territory's other languages only language 0 and the player's text language are
        // offered here. The rest are reached through the dialog.
        if (languages[i] != c.language && (languages[i] == 0 || languages[i] == TextGetLanguage()))
            values->Add(UiDistrictEntryValue(c.territory, languages[i], DISTRICT_KIND_ANY, 0));
    }

    const bool internationalVisitable = UiDistrictCanVisit(DISTRICT_TERRITORY_INTERNATIONAL);
    // On a map of this type the list ends here when the international district can be visited:
    // neither the shortcut nor the dialog entry is added. The mission is checked first because it
    // indexes the mission data.
    if (c.mission < MISSIONS && ConstMissionGetClientData(c.mission).mapType == DISTRICT_MAP_TYPE_ALL && internationalVisitable)
        return;
    bool another = false;
    for (int32_t territory : SEARCH_ORDER) {
        if (!UiDistrictCanVisit(territory))
            continue;
        const unsigned * offered = GameTerritoryGetLanguages(territory, &count);
        // A place counts as different when its territory or its language differs, so a second
        // language of the current territory is enough.
        for (unsigned i = 0; i < count && !another; ++i)
            another = territory != c.territory || offered[i] != c.language;
        if (another)
            break;
    }
    // With nowhere else to go, the dialog would have nothing further to offer.
    if (!another)
        return;
    if (c.territory == DISTRICT_TERRITORY_INTERNATIONAL) {
        int32_t territory = (int32_t)PrefGetValue(PREF_VALUE_DISTRICT_NON_INTL_TERRITORY);
        uint32_t language = PrefGetValue(PREF_VALUE_DISTRICT_NON_INTL_LANGUAGE);
        // The saved preference may not fit this account or may be out of range, so it is tested
        // before use. The range tests come first, so that the territory functions are asked only
        // about values within limits.
        if (territory < 0 || territory > 6 || language > 10 || !UiDistrictCanVisit(territory)
            || !LanguageValid(territory, language)) {
            // The fallback is the account's own territory, in the player's text language as far as
            // the territory check accepts it.
            territory = (int32_t)NetCliGetAccountTerritory();
            language = GameTerritoryCheckLanguage(territory, TextGetLanguage());
        }
        values->Add(UiDistrictEntryValue(territory, language, DISTRICT_KIND_ANY, 0));
    }
    else if (internationalVisitable)
        values->Add(UiDistrictEntryValue(DISTRICT_TERRITORY_INTERNATIONAL, 0, DISTRICT_KIND_ANY, 0));
    values->Add(DISTRICT_ENTRY_OTHER);
}

void UiDistrictDialogRegions (TArray<uint32_t> * regions) {
    regions->Clear();
    for (uint32_t region : REGION_ORDER) {
        bool offered = false;
        // One visitable territory is enough to offer a region; region 3 appears if any of
        // territories 1, 3 and 4 can be visited.
        for (int32_t territory = 0; territory < TERRITORIES && !offered; ++territory)
            offered = UiDistrictRegion(territory) == region && UiDistrictCanVisit(territory);
        // The international region is decided by its own test alone, which overrides whatever the
        // loop found.
        if (region == DISTRICT_REGION_INTERNATIONAL)
            offered = UiDistrictCanVisit(DISTRICT_TERRITORY_INTERNATIONAL);
        if (offered)
            regions->Add(region);
    }
}

void UiDistrictDialogLanguages (uint32_t region, TArray<uint32_t> * languages) {
    languages->Clear();
    if (region == DISTRICT_REGION_INTERNATIONAL) {
        // A single value is still needed although the list is hidden, since the dialog reads its
        // selection to find the territory.
        languages->Add(GameTerritoryCheckLanguage(DISTRICT_TERRITORY_INTERNATIONAL, 0));
        return;
    }
    // Collecting flags first removes duplicates between territories and gives the languages in
    // ascending order.
    bool seen[LANGUAGES] = {};
    for (int32_t territory = 0; territory < TERRITORIES; ++territory) {
        if (UiDistrictRegion(territory) != region || !UiDistrictCanVisit(territory))
            continue;
        // These two territories offer languages of their own. The others contribute the one
        // display language by which TerritoryOf can find them again.
        if (territory == 0 || territory == 2) {
            unsigned count = 0;
            const unsigned * offered = GameTerritoryGetLanguages(territory, &count);
            for (unsigned i = 0; i < count; ++i) {
                // The bound protects the array of flags from a language number outside the table.
                if (offered[i] < LANGUAGES)
                    seen[offered[i]] = true;
            }
        }
        else
            seen[UiDistrictDisplayLanguage(territory, 0)] = true;
    }
    for (uint32_t language = 0; language < LANGUAGES; ++language) {
        if (seen[language])
            languages->Add(language);
    }
}

//===========================================================================
// Procedures
//===========================================================================
void UiDistrictCtl::OnCreate (void *) {
    FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
    CreateList(m_frameId, UI_CTLDISTRICT_CHILD_LIST, L"District");
    // The notice, server state and abandoned messages end a travel wait, and the counts message
    // ends a counts wait.
    static const uint32_t s_msgs[] = { PARTY_UI_MSG_NOTICE, PARTY_UI_MSG_SERVER_STATE,
                                       UI_MSG_DISTRICT_COUNTS, UI_MSG_TRAVEL_ABANDONED };
    for (uint32_t msg : s_msgs)
        FrameSubscribeMsg(m_frameId, msg);
    UpdateEnabled(this);
}

uint32_t UiDistrictCtl::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_ENABLED:
            UpdateEnabled(this);
            break;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            const FrameId list = CtlList(this);
            FrameSizeF size;
            FrameMeasure(list, &size, { layout.width, 0 });
            // By default the list keeps its measured width; this style stretches it across the
            // whole control.
            if (hdr.styles & UI_CTLDISTRICT_STYLE_FILL_W)
                size.w = layout.width;
            FrameSetRect(list, { 0, 0 }, size);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            FrameMeasure(CtlList(this), measure.answer, { measure.width, 0 });
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            OnCtlNotify(hdr, this, *(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_TIMER: {
            UiDistrictCtl * ctl = this;
            // A timer that fires after the wait has ended finds the bit clear and does nothing.
            if (((const FrameMsgTimer *)data)->code == TIMER_COUNTS && (ctl->waitFlags & DISTRICT_WAIT_COUNTS)) {
                // No reply came: the counts held so far serve, and the next opening asks again.
                LogMsg(2, "District chooser: no district counts for map %u after %g s", ctl->current.mission,
                    (double)DISTRICT_CHOOSER_WAIT_SECONDS);
                ctl->askAgain = true;
                SetWait(ctl, DISTRICT_WAIT_COUNTS, false);
                Refill(ctl);
            }
            return 0;
        }
        case UI_CTLDISTRICT_MSG_SET: {
            ASSERT(data);
            UiDistrictCtl * ctl = this;
            const UiDistrict & district = *(const UiDistrict *)data;
            // Setting the same district again changes nothing, so an open list is not closed and a
            // choice in progress is kept.
            if (Same(district, ctl->current))
                return 0;
            ctl->current = district;
            const FrameId list = CtlList(ctl);
            CtlDropListClose(list);
            Refill(ctl);
            // Refill keeps the remembered selection, so the new district has to be selected
            // explicitly. While the list is disabled, by a wait for instance, this is skipped and
            // the selection and pending choice stay.
            if (FrameIsEnabled(list))
                SelectCurrent(ctl);
            return 0;
        }
        case PARTY_UI_MSG_SERVER_STATE:
            // Only a server state of zero goes on to the shared handling below; other states and a
            // message without data are ignored.
            if (!data || *(const uint32_t *)data)
                return 0;
            [[fallthrough]];
        case PARTY_UI_MSG_NOTICE:
        case UI_MSG_TRAVEL_ABANDONED: {
            UiDistrictCtl * ctl = this;
            // No travel follows from here on, so the list is released and shows the current
            // district again instead of the target.
            SetWait(ctl, DISTRICT_WAIT_TRAVEL, false);
            SelectCurrent(ctl);
            return 0;
        }
        case UI_MSG_DISTRICT_COUNTS: {
            UiDistrictCtl * ctl = this;
            const DistrictCountsMsg * counts = (const DistrictCountsMsg *)data;
            // The reply must be for the mission and territory shown now. If the district was
            // changed during the wait, a reply for the old one is ignored and the timer ends the
            // wait.
            if (!counts || counts->map != ctl->current.mission || counts->kind != CountsKind(ctl->current.territory)
                || !(ctl->waitFlags & DISTRICT_WAIT_COUNTS))
                return 0;
            FrameTimerKill(hdr.frameId, TIMER_COUNTS);
            // The wait ends before the list is opened, because the list is disabled for as long as
            // the bit is set.
            SetWait(ctl, DISTRICT_WAIT_COUNTS, false);
            Refill(ctl);
            CtlDropListOpen(CtlList(ctl));
            return 0;
        }
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

uint32_t UiCtlDistrictProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<UiDistrictCtl>(hdr, data, result);
}

uint32_t UiDistrictDlg::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            DlgCreate(hdr);
            return 0;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            DlgLayout(this, { layout.width, layout.height }, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            DlgLayout(this, { measure.width, measure.height }, measure.answer);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            DlgNotify(this, *(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_TIMER:
            if (((const FrameMsgTimer *)data)->code == TIMER_COUNTS && this->m_waitingForDistrictCountUpdate) {
                LogMsg(2, "District dialog: no district counts for map %u", this->mapId);
                // Ends the wait without opening the list; the lists are enabled again with the
                // counts held so far.
                DlgEndWait(this, false);
            }
            return 0;
        case UI_CTLDISTRICT_MSG_SET:
            ASSERT(data);
            DlgSet(this, *(const UiDistrict *)data);
            return 0;
        case UI_MSG_DISTRICT_COUNTS: {
            UiDistrictDlg * dlg = this;
            const DistrictCountsMsg * counts = (const DistrictCountsMsg *)data;
            int32_t territory;
            uint32_t language;
            DlgSelection(dlg, &territory, &language);
            // Counts for another map or territory, or ones this dialog did not ask for, are left
            // alone, so the list does not open by itself.
            if (counts && dlg->m_waitingForDistrictCountUpdate && counts->map == dlg->mapId
                && counts->kind == CountsKind(territory))
                DlgEndWait(dlg, true);
            return 0;
        }
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

// Handles the base class query and leaves every other message to the dialog instance by returning
// false.
bool DistrictDlgPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
    // Puts the selection dialog on the same dialog procedure that the confirmation receives
    // through FrameAddClass, and the popup style is added to whatever styles the creator passed.
    base.baseProc = UiCtlDlgProc;
    base.baseFlags = 0;
    *base.styles |= FRAME_STYLE_POPUP;
    *answer = 0;
    return true;
}

uint32_t UiCtlDistrictDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<UiDistrictDlg, DistrictDlgPre>(hdr, data, result);
}
