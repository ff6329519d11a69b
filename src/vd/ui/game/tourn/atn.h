// The automated tournaments window (AtnMainProc, floating dialog "AutoTourn") and its
// parties page: the tournaments the mission client knows, one instance of a tournament
// at a time, its parties paired by opponent in categories by standing.
//
// The mission client keeps a tournament's fields and a match's fields as the server
// numbers them; AtnTournRead and AtnPartyRead are the one place that names them. An
// instance is a round of the mission client, its parties the round's matches.
//
// Server values are checked here, never asserted: a type, period or ticket type outside
// the tables leaves its line out; an opponent index naming a missing party leaves the
// party unpaired; a tournament without instances shows none.
//
// Contract: game thread only.
#pragma once
#include <cstdint>
#include <vector>
#include "engine/frame/frame.h"

// The window (floating dialog "AutoTourn").
uint32_t AtnMainProc (const FrameMsgHdr & hdr, void * data, void * result);

struct MissionCliTourn;
struct MissionCliTournMatch;

// A tournament as the window reads it.
struct AtnTourn {
    uint32_t id;
    uint32_t type;              // 0 or 1
    uint32_t nameText;
    uint32_t descText;          // 100298: none
    uint32_t start, end, third; // seconds since 2001-01-01 UTC, this computer's clock
    uint32_t roundTotal, roundCurrent, nameKind;
    uint32_t instances;
    uint32_t typeNumber1, typeNumber2;
    uint32_t optionalNumber;    // shown when not 0
    uint32_t ticketNumber, ticketType;
    uint32_t period;            // 0..5
};
AtnTourn AtnTournRead (const MissionCliTourn & tourn);
// The tournament of that id, false when the mission client has none.
bool     AtnTournFind (uint32_t id, AtnTourn * tourn);

const uint32_t ATN_OPPONENT_NONE = 0xFFFFFFFF;
struct AtnParty {
    const wchar_t * name;
    const wchar_t * tag;        // may be empty
    uint32_t opponent;          // index in the instance, ATN_OPPONENT_NONE none
    uint32_t n[2][6];           // the first set, and the second read in state 1
    uint32_t nameNumber;        // 0 none
    uint32_t flag;              // 0 keeps the party out of category 1
    uint32_t firstColumn;       // 0 none
    uint32_t status;            // 1..13
};
AtnParty AtnPartyRead (const MissionCliTournMatch & match);

// The player's instance of a tournament: the mission client learns none from the
// server, so it answers 0 and the window falls back to instance 1.
uint32_t AtnTournGetPlayerInstance (uint32_t id);

//===========================================================================
// Rules
//===========================================================================
const uint32_t ATN_TEXT_NONE = 100298;
// 0 while signing up (period 1), 1 before the first round, 2 during, 3 after the last.
uint32_t AtnTournGetState (const AtnTourn & tourn);
// The instance shown: the one passed, else the remembered one when the tournament still
// has it, else the player's, else 1.
uint32_t AtnChooseInstance (uint32_t passed, uint32_t remembered, uint32_t instances, uint32_t player);
// The five texts {a, b, c, d, e} a type-1 description takes for the month 1..12 of its
// end; any other month gives 10666 five times.
struct AtnMonthTexts {
    uint32_t a, b, c, d, e;
};
AtnMonthTexts AtnMonthTextsOf (uint32_t month);
// The month 1..12 of a time in seconds since 2001-01-01, in local time as the dates show.
uint32_t AtnMonthOf (uint32_t seconds2001);
// The row of a party: its index and its position (0 and 1 a pair, 2 and 3 the next,
// 4 unpaired).
struct AtnRow {
    unsigned index;
    uint32_t position;
};
const uint32_t ATN_STATUS_BOTH_OUT = 5;     // a would-be pair whose parties both have it stays apart
// Mutual opponents pair in index order with positions 0, 2, 0, 2 ...; the rest follow
// with position 4, in index order. parties[i] is read for opponent and status only.
std::vector<AtnRow> AtnPairParties (const std::vector<AtnParty> & parties);
// The status column's text (100298 for values outside the table).
uint32_t AtnStatusText (uint32_t status);
// The page title's text by period (73505 takes the display name).
uint32_t AtnTitleText (uint32_t period);
// The detail's period line: its text, and whether it is known (periods above 5 are not).
bool     AtnPeriodText (uint32_t period, uint32_t * text);
// The detail's type line: 59856 for type 0, 61748 for type 1; false for another type.
bool     AtnTypeText (uint32_t type, uint32_t * text);

//===========================================================================
// Window messages and children
//===========================================================================
const uint32_t ATN_MAIN_CHILD_PARTIES   = 0;
const uint32_t ATN_MAIN_CHILD_LIST_PAGE = 1;
const uint32_t ATN_MAIN_MSG_SHOW        = 70;       // value: tournament id
const uint32_t ATN_MAIN_MSG_MODE        = 71;       // result: uint32_t mode (0 parties, 1 list)
const uint32_t ATN_MAIN_MSG_INSTANCE    = 72;       // result: uint32_t
const uint32_t ATN_MAIN_TIMER_POLL      = 0;
const float    ATN_POLL_SECONDS         = 5;
// The window's global messages: whether it is open (a query the mission status panel
// asks before it enables its redirect button), its opening and closing (the value itself
// as data, 1 created, 0 destroyed), and the request to show a tournament's details (the
// mission status panel's redirect and the party battles' details button; the game view
// opens the window and passes the tournament on as ATN_MAIN_MSG_SHOW).
const uint32_t ATN_UI_MSG_IS_OPEN       = 0x10000186;   // result: uint32_t 1 while open
const uint32_t ATN_UI_MSG_OPEN_CHANGED  = 0x10000188;   // data: the value itself
const uint32_t ATN_UI_MSG_SHOW_DETAILS  = 0x10000187;   // const uint32_t * tournament id

// List page: 0 close, 1 choose, 2 header, 3 the list (a view over the tournaments with
// the detail as its child 1).
const uint32_t ATN_SELECT_CHILD_CLOSE  = 0;
const uint32_t ATN_SELECT_CHILD_CHOOSE = 1;
const uint32_t ATN_SELECT_CHILD_HEADER = 2;
const uint32_t ATN_SELECT_CHILD_LIST   = 3;
const uint32_t ATN_LIST_CHILD_VIEW     = 0;
const uint32_t ATN_LIST_CHILD_DETAIL   = 1;
const uint32_t ATN_ENTRY_CHILD_TEXT    = 1;
const uint32_t ATN_ENTRY_CHILD_MARKER  = 2;
const unsigned ATN_DETAIL_LINES        = 6;

// Parties page.
const uint32_t ATN_PARTIES_CHILD_DETAIL = 0;
const uint32_t ATN_PARTIES_CHILD_BACK   = 1;
const uint32_t ATN_PARTIES_CHILD_CLOSE  = 2;
const uint32_t ATN_PARTIES_CHILD_TITLE  = 3;
const uint32_t ATN_PARTIES_CHILD_DROP   = 4;
const uint32_t ATN_PARTIES_CHILD_FILTER = 5;
const uint32_t ATN_PARTIES_CHILD_LIST   = 6;
const uint32_t ATN_PARTIES_MSG_BACK     = 70;   // value: shown
const uint32_t ATN_PARTIES_MSG_CHANGED  = 71;
const uint32_t ATN_PARTIES_MSG_INSTANCE = 72;   // value
const uint32_t ATN_PARTIES_MSG_FILTER   = 73;   // value
const uint32_t ATN_PARTIES_MSG_TOURN    = 74;
const uint32_t ATN_PARTIES_MSG_SET      = 75;   // value: tournament id
const uint32_t ATN_PARTIES_NOTIFY_BACK     = 6;
const uint32_t ATN_PARTIES_NOTIFY_CLOSE    = 7;
const uint32_t ATN_PARTIES_NOTIFY_INSTANCE = 8;  // value1
const uint32_t ATN_PARTIES_NOTIFY_FILTER   = 9;  // value1
// Party list: a view (child 0) over the categories, child 1 the empty notice.
const uint32_t ATN_PLIST_CHILD_VIEW   = 0;
const uint32_t ATN_PLIST_CHILD_EMPTY  = 1;
const uint32_t ATN_PLIST_CHILD_HEADER = 2;
const uint32_t ATN_CATEGORY_CHILD_HEADER = 0;
const uint32_t ATN_CATEGORY_CHILD_ROWS   = 1;
const uint32_t ATN_ROW_CHILD_NAME   = 0;
const uint32_t ATN_ROW_CHILD_FIRST  = 1;
const uint32_t ATN_ROW_CHILD_SCORE  = 2;
const uint32_t ATN_ROW_CHILD_POINTS = 3;
const uint32_t ATN_ROW_CHILD_STATUS = 4;
const uint32_t ATN_ROW_MSG_GET      = 71;   // result: AtnRowInfo
struct AtnRowInfo {
    uint32_t index;             // the party's index in the instance
    uint32_t position;
    uint32_t band;              // the background band's colour, 0 none
};
const uint32_t ATN_PREF_FILTER = 0;         // value preference
// The filter menu's face (the menu's button): message 90 {filter} shows that filter's icon
// (0 paired, 1 all), 91 answers it (result: uint32_t); the button's own messages run to
// 80, and the menu uses its checked state (71) to open and close.
const uint32_t ATN_FILTER_FACE_MSG_SET = 90;
const uint32_t ATN_FILTER_FACE_MSG_GET = 91;
const unsigned ATN_FILTER_FACE_ICONS   = 2;
uint32_t AtnFilterFaceProc (const FrameMsgHdr & hdr, void * data, void * result);

uint32_t AtnViewPartiesProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AtnTournSelectProc (const FrameMsgHdr & hdr, void * data, void * result);
