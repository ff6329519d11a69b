// The tournaments window's rules and its reading of the mission client's records (see
// atn.h).
#include "vd/ui/game/tourn/atn.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "vd/mission/missioncli.h"

// Turns the mission client's raw tournament and match records into the window's own structures,
// and holds the rules that derive states, instances, pairings and text ids from them. AtnTournFind
// looks a record up and converts it with AtnTournRead, so that AtnTournGetState can work on the
// converted rounds and period; AtnPairParties works in the same way on parties converted by
// AtnPartyRead. Nothing is kept between calls. The table lookups check their index first and
// answer a value out of range with a fallback or with false.
AtnTourn AtnTournRead (const MissionCliTourn & t) {
    AtnTourn tourn = {};
    tourn.id             = t.index;
    tourn.type           = t.type;
    tourn.nameText       = t.nameTextId;
    tourn.descText       = t.secondTextId;
    // The server's times on this computer's clock (the offset may be negative).
    tourn.start          = t.time1 + t.clockOffset;
    tourn.end            = t.time2 + t.clockOffset;
    tourn.third          = t.eventTime + t.clockOffset;
    tourn.roundTotal     = t.firstNumber;
    tourn.roundCurrent   = t.secondNumber;
    tourn.nameKind       = t.value5;
    tourn.instances      = t.value3;
    tourn.typeNumber1    = t.value6;
    tourn.typeNumber2    = t.value7;
    tourn.optionalNumber = t.value8;
    tourn.ticketNumber   = t.value9;
    tourn.ticketType     = t.value10;
    tourn.period         = t.period;
    return tourn;
}

// Id 0 stands for no tournament and is not looked up. On false, *tourn is left as it was, so test
// the result before reading it.
bool AtnTournFind (uint32_t id, AtnTourn * tourn) {
    const MissionCliTourn * t = id ? MissionCliTournGet(id) : nullptr;
    if (!t)
        return false;
    *tourn = AtnTournRead(*t);
    return true;
}

AtnParty AtnPartyRead (const MissionCliTournMatch & m) {
    AtnParty party = {};
    party.name        = m.name;
    party.tag         = m.tag;
    party.opponent    = m.g4;
    // The record's twelve loose numbers become a table of 2 by 6: g5 to g10 fill row 0 and g11 to
    // g16 row 1, so g13 lands in n[1][2].
    const uint32_t first[6]  = { m.g5, m.g6, m.g7, m.g8, m.g9, m.g10 };
    const uint32_t second[6] = { m.g11, m.g12, m.g13, m.g14, m.g15, m.g16 };
    for (unsigned i = 0; i < 6; ++i) {
        party.n[0][i] = first[i];
        party.n[1][i] = second[i];
    }
    party.nameNumber  = m.g17;
    party.firstColumn = m.g18;
    party.status      = m.g19;
    party.flag        = m.g20;
    return party;
}

uint32_t AtnTournGetPlayerInstance (uint32_t) {
    return 0;
}

// Period 1 decides before the rounds are looked at. With 5 rounds in total, current round 0 gives
// 1, round 4 gives 2 and round 5 gives 3.
uint32_t AtnTournGetState (const AtnTourn & tourn) {
    if (tourn.period == 1)
        return 0;
    if (tourn.roundCurrent == 0)
        return 1;
    return tourn.roundCurrent < tourn.roundTotal ? 2 : 3;
}

// The passed instance wins without being compared with the count. A remembered one must still
// exist: 3 of 2 instances is dropped, and the player's own is used, or 1 if that is 0.
uint32_t AtnChooseInstance (uint32_t passed, uint32_t remembered, uint32_t instances, uint32_t player) {
    if (passed)
        return passed;
    if (remembered >= 1 && remembered <= instances)
        return remembered;
    return player ? player : 1;
}

AtnMonthTexts AtnMonthTextsOf (uint32_t month) {
    // {a, b, c, d, e} by month.
    static const AtnMonthTexts s_months[12] = {
        { 41160, 10666, 10690, 10696, 39732 },
        { 39738, 10696, 22078, 22072, 22084 },
        { 10660, 10690, 39732, 41564, 10666 },
        { 10702, 39738, 22084, 22078, 41564 },
        { 39738, 10666, 10690, 22072, 22078 },
        { 22066, 39732, 22078, 10690, 22084 },
        { 10660, 39738, 41564, 39732, 22078 },
        { 10702, 41160, 10666, 22072, 10690 },
        { 41564, 39732, 22066, 41160, 10696 },
        { 22072, 41564, 10702, 22084, 39732 },
        { 41160, 22084, 22072, 10678, 22078 },
        { 10660, 39732, 10666, 10690, 10696 },
    };
    // Months count from 1. Without this test month 0 would wrap to a huge index in the subtraction
    // below.
    if (month < 1 || month > 12)
        return { 10666, 10666, 10666, 10666, 10666 };
    return s_months[month - 1];
}

// In local time, as the detail shows the tournament's dates.
uint32_t AtnMonthOf (uint32_t seconds2001) {
    TimeDesc desc = {};
    OsTimeToLocalDesc(TimeSecondsToFileTime(seconds2001), &desc);
    return desc.month;
}

// Two parties become a pair only if each names the other. Pairs take positions 0 and 1, then 2 and
// 3, in turn; the rest follow at position 4. With 0 and 2 paired and 1 and 3 paired, the rows are
// {0,0}, {2,1}, {1,2}, {3,3}.
std::vector<AtnRow> AtnPairParties (const std::vector<AtnParty> & parties) {
    const unsigned count = (unsigned)parties.size();
    std::vector<bool> placed(count, false);
    std::vector<AtnRow> rows;
    uint32_t position = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (placed[i])
            continue;
        const uint32_t opponent = parties[i].opponent;
        // A party naming itself would pass the mutual test below and be listed twice.
        if (opponent == ATN_OPPONENT_NONE || opponent == i)
            continue;
        if (opponent >= count) {
            LogMsg(2, "Tournament parties: party %u names party %u of %u as its opponent: listed unpaired", i,
                opponent, count);
            continue;
        }
        // Indexing by opponent relies on the range check above.
        if (placed[opponent] || parties[opponent].opponent != i)
            continue;
        // Such a pair stays unplaced, so both parties end up in the closing loop at position 4.
        if (parties[i].status == ATN_STATUS_BOTH_OUT && parties[opponent].status == ATN_STATUS_BOTH_OUT)
            continue;
        rows.push_back({ i, position });
        rows.push_back({ opponent, position + 1 });
        placed[i] = placed[opponent] = true;
        // Switches between 0 and 2, the first position of the next pair.
        position ^= 2;
    }
    for (unsigned i = 0; i < count; ++i)
        if (!placed[i])
            rows.push_back({ i, 4 });
    return rows;
}

uint32_t AtnStatusText (uint32_t status) {
    static const uint32_t s_texts[14] = { ATN_TEXT_NONE, 61760, 61761, 61762, 61763, 63121, 63126, 61764, 61765,
                                          63123, 63122, ATN_TEXT_NONE, 63125, 63247 };
    return status < 14 ? s_texts[status] : ATN_TEXT_NONE;
}

uint32_t AtnTitleText (uint32_t period) {
    if (period == 0 || period == 5)
        return 59860;
    return period == 1 ? 59858 : 73505;
}

// Periods 2 and 3 share a text. On false, *text is not written.
bool AtnPeriodText (uint32_t period, uint32_t * text) {
    static const uint32_t s_texts[6] = { 59861, 59862, 73510, 73510, 73511, 59879 };
    if (period >= 6)
        return false;
    *text = s_texts[period];
    return true;
}

bool AtnTypeText (uint32_t type, uint32_t * text) {
    if (type > 1)
        return false;
    *text = type == 0 ? 59856 : 61748;
    return true;
}
