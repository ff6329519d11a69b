// The account screens of the pre-game: the message of the day on the login screen, the
// login screen's e-mail dialogs (validation problem and change of e-mail), the account
// creation wizard (child 1 of the Game frame), the account editing wizard (child 2) with
// the account's content list, and the offer of concise skill descriptions (child 7).
//
// Each screen raises its notifications to its parent, named below (by custom 6 done,
// 7 cancelled or a request of its own); records from the login server are read within
// their size, and a result that does not fit is logged and dropped, never asserted.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"

struct GrMaterialHandle;
typedef GrMaterialHandle * HGrMaterial;

//===========================================================================
// Message of the day ("Motd", child 4 of the login screen)
//===========================================================================
uint32_t MotdPanelProc (const FrameMsgHdr & hdr, void * data, void * result);
// A list item; create param: a MotdItemData.
uint32_t MotdItemProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t MOTD_FILE_ID        = 10;
const uint32_t MOTD_CHILD_ANNOUNCE = 0;
const uint32_t MOTD_CHILD_LIST     = 1;
const uint32_t MOTD_ITEM_CHILD_BUTTON = 0;
const uint32_t MOTD_ITEM_CHILD_HEADER = 1;
const uint32_t MOTD_ITEM_CHILD_BODY   = 2;
const unsigned MOTD_TOKEN_CHARS    = 255;
const unsigned MOTD_NOTICES        = 14;

// With text id TEXT_ID_NONE the text itself is shown, else the id's text.
struct MotdItemData {
    const wchar_t * header;
    const wchar_t * body;
    TextId          headerId;
    TextId          bodyId;
    bool            expanded;
};

// The flag tokens of a text ("exact" or "partial"): true and their bits when every token
// is known; the first unknown one is logged and the parse fails.
bool     MotdParseFlags (const wchar_t text[], uint32_t * mask);
// The viewer's mask: the territory's bit (0x10000 << t) and the language's (1 << l); a
// territory of -1 counts as 0, and values past the bits give none.
uint32_t MotdViewerMask (int32_t territory, unsigned language);
// Whether an entry with these masks is shown to a viewer.
bool     MotdIsShown (uint32_t exact, uint32_t partial, uint32_t viewer);
// A dated notice's window in the UTC year, as whole seconds since 2001-01-01 00:00 UTC
// (row < MOTD_NOTICES, year 2001 and on).
void     MotdNoticeWindow (unsigned row, unsigned year, int64_t * start, int64_t * end);
// The rows in effect at a time (seconds since 2001), one bit each: strictly inside.
uint32_t MotdNoticesAt (int64_t seconds);
// Whether a link target of a message-of-the-day text may be opened as a web address:
// http: or https:, no control characters.
bool     MotdIsOpenableUrl (const wchar_t url[]);

//===========================================================================
// The login screen's e-mail dialogs
//===========================================================================
// "ValidationError": create param the login dialog's ActLoginDone (e-mail status 2 or
// 3, asserted). Raises change the e-mail, cancel, continue the login, or the validation
// mail was sent.
uint32_t ActDlgValidationErrorProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t ACTVALIDATION_NOTIFY_CHANGE = 6;
const uint32_t ACTVALIDATION_NOTIFY_CANCEL = 7;
const uint32_t ACTVALIDATION_NOTIFY_GO_ON  = 8;
const uint32_t ACTVALIDATION_NOTIFY_SENT   = 9;
const uint32_t ACTVALIDATION_CHILD_TITLE  = 0;
const uint32_t ACTVALIDATION_CHILD_CHANGE = 1;
const uint32_t ACTVALIDATION_CHILD_RESEND = 2;
const uint32_t ACTVALIDATION_CHILD_GO_ON  = 3;
const uint32_t ACTVALIDATION_CHILD_CANCEL = 4;
const uint32_t ACTVALIDATION_CHILD_ERROR  = 5;
const uint32_t ACTVALIDATION_CHILD_WAIT   = 6;

// "Rename" (form "ActCtlChangeEmail"): raises changed or cancelled.
uint32_t ActCtlChangeEmailProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t ACTCHANGEEMAIL_NOTIFY_CHANGED   = 6;    // value1: const NetCliEmailChanged *
const uint32_t ACTCHANGEEMAIL_NOTIFY_CANCELLED = 7;
const uint32_t ACTCHANGEEMAIL_CHILD_TITLE  = 0;
const uint32_t ACTCHANGEEMAIL_CHILD_EMAIL1 = 1;
const uint32_t ACTCHANGEEMAIL_CHILD_EMAIL2 = 2;
const uint32_t ACTCHANGEEMAIL_CHILD_PASS   = 3;
const uint32_t ACTCHANGEEMAIL_CHILD_SUBMIT = 7;
const uint32_t ACTCHANGEEMAIL_CHILD_CANCEL = 8;
const uint32_t ACTCHANGEEMAIL_CHILD_WAIT   = 9;
const uint32_t ACTCHANGEEMAIL_CHILD_BOX    = 10;

//===========================================================================
// Account creation (child 1 of the Game frame): create param the address of the
// territory (int32_t) or null. Raises ACTCREATE_NOTIFY_CLOSED when it closes.
//===========================================================================
uint32_t ActCreateProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t ACTCREATE_NOTIFY_CLOSED = 6;
uint32_t ActCrAddressProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActCrEmailProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActCreateStartPageProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActCreateBottomBarProc (const FrameMsgHdr & hdr, void * data, void * result);
// The side art of the account pages (class param: bit 0 the second art, bit 2 and 3 the
// colour variant).
uint32_t ActPanelArtProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActTextClassProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ActEditBoxClassProc (const FrameMsgHdr & hdr, void * data, void * result);

const unsigned ACTCREATE_STATES       = 10;
const int      ACTCREATE_STATE_START  = 2;
const int      ACTCREATE_STATE_ADDRESS = 3;
const int      ACTCREATE_STATE_EMAIL  = 5;
const int      ACTCREATE_STATE_READY  = 10;     // a marker past the states: "BtnCreate" enabled
const uint32_t ACTCREATE_ROW_ADDRESS  = 0;
const uint32_t ACTCREATE_ROW_BOTTOM_BAR = 1;
const uint32_t ACTCREATE_ROW_EMAIL    = 5;
const uint32_t ACTCREATE_ROW_CANCEL   = 7;
const uint32_t ACTCREATE_ROW_CREATE   = 8;
const uint32_t ACTCREATE_ROW_START    = 9;
const uint32_t ACTCREATE_ROW_NEXT     = 11;
const uint32_t ACTCREATE_ROW_PREV     = 13;
const uint32_t ACTCREATE_ROW_TITLE    = 14;
const uint32_t ACTCREATE_CHILD_WAIT   = 16;
const uint32_t ACTCREATE_CHILD_ERROR  = 18;
const uint32_t ACTCREATE_CHILD_SUCCESS = 19;
const uint32_t ACTCREATE_START_CHILD_CREATE = 3;
const uint32_t ACTCREATE_START_NOTIFY_CHOSEN = 8;    // value1: 1, create an account
// The wizard's current state, for its tests (message to the wizard frame; result int32_t).
const uint32_t ACTCREATE_MSG_GET_STATE = 80;

// The postal address (UTF-16 fields, terminators included).
struct ACCOUNT_ADDRESS {
    wchar_t firstName[28];
    wchar_t lastName[28];
    wchar_t address1[32];
    wchar_t address2[32];
    wchar_t postalCode[12];
    wchar_t city[28];
    wchar_t country[28];
};
// The address page: 70 fills an ACCOUNT_ADDRESS, 71 applies one. It notifies whether
// the address is complete.
const uint32_t ACTCRADDRESS_MSG_GET = 70;
const uint32_t ACTCRADDRESS_MSG_SET = 71;
const uint32_t ACTCRADDRESS_NOTIFY_COMPLETE   = 6;
const uint32_t ACTCRADDRESS_NOTIFY_INCOMPLETE = 7;
const uint32_t ACTCRADDRESS_CHILD_FIRST    = 1;
const uint32_t ACTCRADDRESS_CHILD_LAST     = 3;
const uint32_t ACTCRADDRESS_CHILD_ADDRESS1 = 6;
const uint32_t ACTCRADDRESS_CHILD_ADDRESS2 = 8;
const uint32_t ACTCRADDRESS_CHILD_CITY     = 10;
const uint32_t ACTCRADDRESS_CHILD_POSTAL   = 12;
const uint32_t ACTCRADDRESS_CHILD_COUNTRY  = 14;
const uint32_t ACTCRADDRESS_CHILD_STATUS   = 16;
// Complete: first and last name, city and postal code, and one of the address lines.
bool ActCrAddressIsComplete (const ACCOUNT_ADDRESS & address);
// The country list's order: "__", CA, FR, DE, IT, ES, GB, US first, then by name
// ignoring case. Negative, 0 or positive as a sorts before, with or after b.
int  ActCrAddressCompareCountry (const wchar_t codeA[], const wchar_t nameA[], const wchar_t codeB[],
         const wchar_t nameB[]);
// A country code packed as the list's value: two UTF-16 units.
uint32_t ActCrCountryValue (const wchar_t code[]);

// The e-mail page: 70 fills an ActCrEmailRecord. It notifies whether all four checks
// pass.
const uint32_t ACTCREMAIL_MSG_GET = 70;
const uint32_t ACTCREMAIL_NOTIFY_PASSED = 6;
const uint32_t ACTCREMAIL_NOTIFY_FAILED = 7;
const unsigned ACT_EMAIL_CHARS    = 64;
const unsigned ACT_PASSWORD_FIELD = 101;
struct ActCrEmailRecord {
    wchar_t email[ACT_EMAIL_CHARS];
    wchar_t password[ACT_PASSWORD_FIELD];
};
const uint32_t ACTCREMAIL_CHILD_EMAIL           = 3;
const uint32_t ACTCREMAIL_CHILD_EMAIL_VERIFY    = 5;
const uint32_t ACTCREMAIL_CHILD_PASSWORD        = 7;
const uint32_t ACTCREMAIL_CHILD_PASSWORD_VERIFY = 9;
const uint32_t ACTCREMAIL_CHILD_STATUS_FIRST    = 11;   // 11..14 in the order of the checks
// The four checks, in order; bit n set when check n passes.
uint32_t ActCrEmailChecks (const wchar_t email[], const wchar_t emailVerify[], const wchar_t password[],
             const wchar_t passwordVerify[]);
// The status image of the address and e-mail pages: 1 good, 3 needs attention.
const uint32_t ACTCR_IMAGE_GOOD = 1;
const uint32_t ACTCR_IMAGE_BAD  = 3;

// The side art's file and colour for a class param.
struct ActPanelArt {
    uint32_t file;
    float    hue, saturation;
};
ActPanelArt ActPanelArtGet (uint32_t param);
// The side art's one-layer material for a class param: the art's colour-adjusted copy,
// shared by every frame of that file and variant until the class shuts down.
HGrMaterial ActPanelArtMaterial (uint32_t param);

//===========================================================================
// Account editing (child 2 of the Game frame; style 0x4000 after a login without owned
// content). Raises closed, or more content asked for by the content list.
//===========================================================================
uint32_t ActEditProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t ACTEDIT_NOTIFY_CLOSED       = 6;
const uint32_t ACTEDIT_NOTIFY_MORE_CONTENT = 7;
const unsigned ACTEDIT_STATES          = 24;
const uint32_t ACTEDIT_STYLE_NO_CONTENT = 0x4000;
const uint32_t ACTEDIT_ROW_CANCEL      = 7;
const uint32_t ACTEDIT_ROW_NEXT        = 10;
const uint32_t ACTEDIT_ROW_TITLE       = 13;
const uint32_t ACTEDIT_ROW_ACCOUNT_NAME = 18;
const uint32_t ACTEDIT_ROW_PASSWORD    = 20;
const uint32_t ACTEDIT_ROW_ADDRESS     = 21;
const uint32_t ACTEDIT_ROW_EXPLAIN_LINK = 23;
const uint32_t ACTEDIT_ROW_CONTENT     = 24;
// The state the wizard opens in for a frame style and account type.
int      ActEditStartState (uint32_t styles, unsigned accountType);
const uint32_t ACTEDIT_MSG_GET_STATE   = 80;       // result: int32_t

//===========================================================================
// The content list ("Content" row of the editing wizard). Raises
// ACTEDCONTENT_NOTIFY_STORE when the store link is followed.
//===========================================================================
uint32_t ActEdContentProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t ACTEDCONTENT_NOTIFY_STORE  = 6;
const uint32_t ACTEDCONTENT_CHILD_MAJOR   = 1;
const uint32_t ACTEDCONTENT_CHILD_MINOR   = 3;
const uint32_t ACTEDCONTENT_CHILD_STORE   = 5;
const uint32_t ACTEDCONTENT_CHILD_BILLING = 6;

struct PRODUCT_RECORD {
    uint32_t territoryMask;     // bit t; 0 every territory
    uint32_t typeMask;          // bit k of the account type; 0 every type
    uint64_t accessMask;        // 0 no condition
    uint64_t contentMask;       // 0 no condition
    uint64_t usedMask;
    uint32_t chapter;
    TextId   firstText;
    TextId   secondText;        // TEXT_ID_NONE: none
    uint32_t reserved;
};
const unsigned PRODUCT_TABLES = 4;
// Calls func for every matching record of a table in order; true when a call answered
// true. An unknown table answers false.
typedef bool (* ProductFunc) (const PRODUCT_RECORD & record, void * data);
bool ProductTableForEach (unsigned table, unsigned territory, uint64_t access, uint64_t content, unsigned accountType,
         ProductFunc func, void * data);

struct ACCOUNT_UNLOCK_RECORD {
    uint32_t unlockId;
    TextId   textId;            // 0: not listed
    bool     showCount;
};
const unsigned ACCOUNT_UNLOCKS = 134;
// Ids 1..ACCOUNT_UNLOCKS; null for any other.
const ACCOUNT_UNLOCK_RECORD * AccountUnlockTableGet (uint32_t unlockId);
// The major list's text when it stays empty.
TextId ActEdContentFallbackText (unsigned accountType, bool unlock68, bool unlock70);

//===========================================================================
// The offer of concise skill descriptions (child 7 of the Game frame): raises the form
// chosen, concise or full, and then destroys itself.
//===========================================================================
uint32_t ActDlgConciseSkillTextOfferProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t ACTCONCISE_CHILD_CONCISE = 0;
const uint32_t ACTCONCISE_CHILD_FULL    = 1;
const uint32_t ACTCONCISE_NOTIFY_CONCISE = 6;
const uint32_t ACTCONCISE_NOTIFY_FULL    = 7;
const uint32_t ACTCONCISE_SKILL         = 345;
const float    ACTCONCISE_MIN_WRAP      = 400;
