// The district chooser: the drop list ("District") with which the player picks the
// district of a map to go to: the current one, another district number, the same map in
// another language of the region, the international district, or "other", which opens
// a selection dialog of region, language and district number.
//
// Before the game a choice is reported to the parent (notification 6, value1 the address
// of the UiDistrict); in the game (frame style 0x2000) it is confirmed and then asked of
// the Game frame (UI_MSG_TRAVEL_DISTRICT). District numbers come from the district counts
// (vd/ui/uidistrict.h), asked for when the list opens; while the chooser waits for them,
// for a travel or for one of its dialogs, its list is disabled.
//
// The current district and the counts come from servers: a district the list does not
// offer selects the region's entry (else the first, logged), a count reply that never
// comes ends the wait after DISTRICT_CHOOSER_WAIT_SECONDS with the counts held, and the
// next opening asks again.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "vd/ui/uilanguage.h"

// The target of a choice.
struct UiDistrict {
    uint32_t mission;       // map id; MISSIONS (877) none
    int32_t  territory;     // 0..6, -2 international; TERRITORIES (7) none
    uint32_t language;      // 0..17; LANGUAGES (18) none
    uint32_t instance;      // district number; 0 any, (unsigned)-1 none
};

const int32_t  TERRITORIES        = 7;
const uint32_t DISTRICT_REGIONS   = 6;
const uint32_t DISTRICT_INSTANCE_NONE = 0xFFFFFFFF;
const int32_t  DISTRICT_TERRITORY_INTERNATIONAL = -2;
const uint32_t DISTRICT_REGION_INTERNATIONAL = 5;
const uint32_t DISTRICT_MAP_TYPE_ALL = 19;      // maps whose districts span every territory

// Entry kinds of the drop list's values.
const uint32_t DISTRICT_KIND_ANY    = 0;        // a region and language, any number
const uint32_t DISTRICT_KIND_OTHER  = 2;        // opens the selection dialog
const uint32_t DISTRICT_KIND_NUMBER = 3;        // one district number
const uint32_t DISTRICT_ENTRY_OTHER = 0x07122000;
const uint32_t DISTRICT_NUMBER_MAX  = 0xFFF;    // the entry's twelve bits

// Frame styles and children.
const uint32_t UI_CTLDISTRICT_STYLE_IN_GAME = 0x2000;
const uint32_t UI_CTLDISTRICT_STYLE_FILL_W  = 0x1000;
const uint32_t UI_CTLDISTRICT_CHILD_LIST    = 0;
const uint32_t CHILD_SELECTION_DIALOG       = 1;
const uint32_t UI_CTLDISTRICT_CHILD_CONFIRM = 2;
const uint32_t UI_CTLDISTRICT_MSG_SET       = 70;   // data: const UiDistrict *
const uint32_t UI_CTLDISTRICT_NOTIFY_CHOSEN = 6;    // value1: const UiDistrict *

// Wait bits.
const uint32_t DISTRICT_WAIT_COUNTS   = 0x1;
const uint32_t DISTRICT_WAIT_TRAVEL   = 0x2;
const uint32_t DISTRICT_WAIT_DIALOG   = 0x4;
const uint32_t DISTRICT_WAIT_CONFIRM  = 0x8;
const unsigned WAIT_TYPES             = 4;
const float    DISTRICT_CHOOSER_WAIT_SECONDS = 31;

// The selection dialog's children and notifications.
const uint32_t UI_CTLDISTRICTDLG_CHILD_OK       = 0;
const uint32_t UI_CTLDISTRICTDLG_CHILD_CANCEL   = 1;
const uint32_t UI_CTLDISTRICTDLG_CHILD_NUMBERS  = 2;
const uint32_t UI_CTLDISTRICTDLG_CHILD_LANGUAGES = 3;
const uint32_t UI_CTLDISTRICTDLG_CHILD_REGIONS  = 4;
const uint32_t UI_CTLDISTRICTDLG_NOTIFY_OK      = 70;   // value1: const UiDistrict *
const uint32_t UI_CTLDISTRICTDLG_NOTIFY_CANCEL  = 71;

// The chooser ends its travel wait on the party client's notice (PARTY_UI_MSG_NOTICE), its
// server state going off (PARTY_UI_MSG_SERVER_STATE {0}) and an abandoned travel
// (UI_MSG_TRAVEL_ABANDONED).

uint32_t UiCtlDistrictProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlDistrictDlgProc (const FrameMsgHdr & hdr, void * data, void * result);

// The building blocks, for the chooser and its tests.
uint32_t UiDistrictEntryValue (int32_t territory, uint32_t language, uint32_t kind, uint32_t number);
void     UiDistrictEntryDecode (uint32_t value, int32_t * territory, uint32_t * language, uint32_t * kind,
             uint32_t * number);
uint32_t UiDistrictRegion (int32_t territory);              // DISTRICT_REGIONS for none
uint32_t UiDistrictDisplayLanguage (int32_t territory, uint32_t language);
bool     UiDistrictCanVisit (int32_t territory);             // from the account's territory
// The number of districts listed: 1 unless counts for the map and territory are known
// and the language's is above 0; at most DISTRICT_NUMBER_MAX.
uint32_t UiDistrictCount (uint32_t map, int32_t territory, uint32_t language);
// The values of the chooser's list for the current district and the pending one.
void     UiDistrictBuildEntries (const UiDistrict & current, const UiDistrict & pending, TArray<uint32_t> * values);
// The index of the value's entry, looked up from the last entry back; -1 when none.
int      UiDistrictFindEntry (const TArray<uint32_t> & values, uint32_t value);
// The regions the dialog offers, in its order.
void     UiDistrictDialogRegions (TArray<uint32_t> * regions);
// The display languages the dialog offers for a region, lowest first.
void     UiDistrictDialogLanguages (uint32_t region, TArray<uint32_t> * languages);
