// What a game shows (see missioncli.h): the mission clock, the progress bars, notice
// lines and game results, character creation's relay, and the server's map effects,
// music states and load. The records the message layer hands the handlers: u32 id, then
// one slot per field (bytes and u16 as u32, strings inline at their limit).
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/const/constcolor.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partycli.h"
#include "vd/ui/uimsg.h"

namespace {

// Has to equal the limit that the message table gives these strings. The records hold the text
// inline, so a different size here would move every field behind it.
const unsigned TEXT_CHARS  = 122;           // "a string of fewer than 122 characters"
// A notice the server never closes would grow without end: fragments past this many
// units are dropped.
const unsigned NOTICE_MAX_CHARS = 4096;
const uint32_t MSG_CREATE  = 145;
const uint32_t MSG_CREATE_OPENED = 144;

// The context has to exist before a handler runs: the pointer is used without a check.
MissionCliContext & Ctx () {
    return *MissionCliGetContext();
}

// The handlers mostly pass the address of a local or of the message record, so a receiver has to
// use or copy the data during the call.
void Broadcast (uint32_t msgId, void * data) {
    FrameBroadcastMsg(msgId, data, nullptr);
}

// A server text as the client keeps it: a copy, or null for an empty one.
wchar_t * DupText (const wchar_t text[]) {
    // Null thus means "no text" for a bar. The clock copies its text with StrDup directly, so an
    // empty clock text stays an empty string.
    return text[0] ? StrDup(text) : nullptr;
}

// The old text is freed before the new one is copied, so text must not point into the slot's own
// string.
void ReplaceText (wchar_t ** slot, const wchar_t text[]) {
    MemFree(*slot);
    *slot = DupText(text);
}

// Reinterprets rather than converts: 0x3F800000 becomes 1.0, not 1065353216.0. Nothing is checked
// here, so NaN and infinity pass through to the caller.
float FloatFromBits (uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

//===========================================================================
// The clock
//===========================================================================
struct ClockSetMsg {
    uint32_t id;
    wchar_t  text[TEXT_CHARS];
    uint32_t flags, elapsed, duration;
};
struct ClockTextMsg {
    uint32_t id;
    wchar_t  text[TEXT_CHARS];
    uint32_t flag;
};
// Serves every one-field message handled here, since a U8, U16 or U32 on the wire fills the same
// u32 slot.
struct WordMsg {
    uint32_t id, value;
};

// The clock owns its text. Clearing the pointer makes a second call harmless, and the clean-up at
// the end relies on being able to call this without a clock.
void FreeClock (MissionCliContext & c) {
    if (c.clock) {
        MemFree(c.clock->text);
        delete c.clock;
        c.clock = nullptr;
    }
}

// Needs a clock to exist. Bits 0 and 1 of the flags go out as two separate 0 or 1 values, so flags
// of 3 give 1 and 1.
void BroadcastClock (const wchar_t text[]) {
    const MissionCliClock & clock = *Ctx().clock;
    UiMsgClock data = { clock.flags & 1, clock.flags >> 1 & 1, text };
    Broadcast(UI_MSG_CLOCK_CHANGED, &data);
}

// The field start has two meanings. While the clock runs it is the tick at which the elapsed time
// was zero; once stopped it is the elapsed time itself. A start of 95000 read at tick 103000 gives
// 8000 ms when running and 95000 ms when stopped, so the flag and start must change together.
uint32_t ClockElapsed (const MissionCliClock & clock) {
    return clock.flags & MISSION_CLOCK_FLAG_RUNNING ? TimeGetMs() - clock.start : clock.start;
}

//===========================================================================
// Progress bars
//===========================================================================
typedef MissionCliProgressBar Bar;
// Checked only where pointers are four bytes; elsewhere the two text pointers make the record
// larger.
static_assert(sizeof(void *) != 4 || sizeof(MissionCliProgressInfo) == 32, "the bar record is 32 bytes");

// Rate and fill are declared as words because they arrive as float bits; SetBarValues converts
// them.
struct BarAddMsg {
    uint32_t id, barId;
    wchar_t  text1[TEXT_CHARS];
    wchar_t  text2[TEXT_CHARS];
    uint32_t orientation, rate, fill, value1, value2;
};
struct BarUpdateMsg {
    uint32_t id, barId, orientation, rate, fill, value1, value2;
};
struct BarTextsMsg {
    uint32_t id, barId;
    wchar_t  text1[TEXT_CHARS];
    wchar_t  text2[TEXT_CHARS];
};

// The array is indexed by bar id and holds null for ids not in use, so an id past its end and an
// empty slot give the same answer. A bar is in both the array and the list, and the two have to be
// changed together.
Bar * FindBar (uint32_t barId) {
    const MissionCliProgressBars & bars = Ctx().progressBars;
    return barId < bars.m_array.Count() ? bars.m_array[barId] : nullptr;
}

// The bar a change names, or null (logged) when the server named none.
Bar * ChangedBar (uint32_t msgId, uint32_t barId) {
    Bar * bar = FindBar(barId);
    if (!bar)
        LogMsg(2, "Progress bar %u of message %u does not exist: dropped", barId, msgId);
    return bar;
}

// The fill is stored as sent and is not limited here. The next MissionCliProgressUpdate brings it
// into 0 to 1; until then a reader can see a value outside that range.
void SetBarValues (Bar * bar, uint32_t orientation, uint32_t rate, uint32_t fill, uint32_t value1, uint32_t value2) {
    // The byte is taken as signed: 255 is stored as -1, and 1 stays 1.
    bar->orientation = (int8_t)(uint8_t)orientation;
    bar->rate = FloatFromBits(rate);
    bar->fill = FloatFromBits(fill);
    bar->value1 = value1;
    bar->value2 = value2;
}

// The bar must already be out of both the array and the list, or they would keep a pointer to
// freed memory.
void FreeBar (Bar * bar) {
    MemFree(bar->codedContentText);
    MemFree(bar->text2);
    delete bar;
}

//===========================================================================
// Notices and results
//===========================================================================
struct TextMsg {
    uint32_t id;
    wchar_t  text[TEXT_CHARS];
};
struct ResultMsg {
    uint32_t id, kind, partyKey;
};

// A null secondText means there is no second line. Notices pass server text here and results pass
// text built from text ids.
void ShowLine (const wchar_t text[], const wchar_t secondText[], uint32_t color) {
    UiMsgNoticeLine line = { text, secondText, 0, -1.0f, color };
    Broadcast(UI_MSG_NOTICE_LINE, &line);
}

// The notice text as one terminated string; the caller frees it with ClearNotice.
const wchar_t * CloseNotice () {
    // The terminator goes into the same array that collects the fragments. The pointer holds until
    // that array changes, and the array has to be cleared after use, or the next fragment would
    // land behind the zero and never be seen. Without any fragments the result is an empty string.
    TArray<wchar_t> & text = Ctx().noticeText;
    text.Add(0);
    return text.Ptr();
}

void ClearNotice () {
    Ctx().noticeText.Clear();
}

// How a result kind reads (text ids; 0 shows nothing).
enum EResultColor : uint8_t {
    RESULT_RED,
    RESULT_WHITE,
    RESULT_TEAM,            // the colour of the party (its team's for an observer)
    RESULT_TEAM_OBSERVED,   // red for a player, the team's colour for an observer
    RESULT_LOSS_RED,        // red when mine, white for an observer, else green
};
const uint8_t RESULT_PLAYER_ONLY = 0x1;     // a player sees it only for their own party
// Without this flag the "not mine" text is used as it is, with no team name put in.
const uint8_t RESULT_OTHER_TEAM  = 0x2;     // the "not mine" text names the team
// An observer then takes the same path as a player, so the row's observer text is not used and can
// be 0.
const uint8_t RESULT_OBSERVER_AS_PLAYER = 0x4;
const uint8_t RESULT_SECOND      = 0x8;     // the player's own line has the value as second text
const uint8_t RESULT_SECOND_2653 = 0x10;

// One row answers three viewers: the party concerned, another player and an observer. Flags and
// colour then adjust the chosen text.
struct ResultKind {
    TextId       mine;
    TextId       other;
    TextId       observer;      // with the team's name
    uint8_t      flags;
    EResultColor color;
};
// The row's position is the kind the server sends, so rows can be appended but not inserted or
// removed. Row 13 keeps its place with no texts and therefore shows nothing.
const ResultKind s_resultKinds[] = {
    { 2628,  0,     0,     RESULT_PLAYER_ONLY,                         RESULT_RED },            // 0
    { 2629,  0,     0,     RESULT_PLAYER_ONLY,                         RESULT_RED },            // 1
    { 2630,  2631,  2632,  0,                                          RESULT_TEAM },           // 2
    { 37712, 54519, 54520, 0,                                          RESULT_TEAM },           // 3
    { 2636,  2638,  0,     RESULT_OTHER_TEAM | RESULT_OBSERVER_AS_PLAYER, RESULT_TEAM },        // 4
    { 2633,  2634,  2635,  0,                                          RESULT_TEAM },           // 5
    { 2639,  0,     2640,  RESULT_PLAYER_ONLY,                         RESULT_TEAM_OBSERVED },  // 6
    { 2641,  2641,  0,     RESULT_OBSERVER_AS_PLAYER,                  RESULT_WHITE },          // 7
    { 2642,  2642,  0,     RESULT_OBSERVER_AS_PLAYER,                  RESULT_WHITE },          // 8
    { 2643,  2644,  2645,  0,                                          RESULT_TEAM },           // 9
    { 28139, 28139, 0,     RESULT_OBSERVER_AS_PLAYER,                  RESULT_TEAM },           // 10
    { 54746, 54745, 54747, 0,                                          RESULT_LOSS_RED },       // 11
    { 58608, 58608, 0,     RESULT_OBSERVER_AS_PLAYER,                  RESULT_LOSS_RED },       // 12
    { 0,     0,     0,     0,                                          RESULT_WHITE },          // 13
    { 2646,  2646,  0,     RESULT_OBSERVER_AS_PLAYER | RESULT_SECOND_2653, RESULT_WHITE },      // 14
    { 2647,  2647,  0,     RESULT_OBSERVER_AS_PLAYER,                  RESULT_WHITE },          // 15
    { 2648,  0,     2649,  RESULT_SECOND,                              RESULT_TEAM },           // 16
    { 2650,  0,     2651,  RESULT_SECOND,                              RESULT_TEAM },           // 17
};
// Names the team when the result has no party or the party has no team colour.
const TextId TEXT_NO_TEAM       = 3;
const TextId TEXT_RESULT_VALUE  = 2652;
const TextId TEXT_RESULT_SECOND = 2653;
// Goes before a value in the TextEncode argument list to say which parameter it fills; a final 0
// ends the list.
const unsigned PARAM_NUMBER     = 1;
const unsigned PARAM_TEAM       = 10;

// Null for an id past the table and for an empty slot alike, so callers need just one check.
const MissionCliTeamParty * TeamParty (uint32_t partyId) {
    const MissionCliTeams & teams = Ctx().teams;
    return partyId < teams.m_tableByPartyId.Count() ? teams.m_tableByPartyId[partyId] : nullptr;
}

// Map types whose results carry no value line.
bool MapShowsResultValue () {
    // Without a valid map id the map type is not asked for.
    if (Ctx().mapId >= MISSIONS)
        return false;
    const uint32_t type = MissionCliGetMapType();
    return type != 0 && type != 3 && type != 16;
}

//===========================================================================
// Relays
//===========================================================================
struct CreateMsg {
    // Has to follow the field order of 145 in the message table.
    uint32_t id;
    wchar_t  name[MISSION_CREATE_NAME_CHARS];
    uint8_t  bytes[8];
};
// Only the first count entries of bytes are filled by the message; the array always has its full
// size.
struct CreatedMsg {
    uint32_t id;
    uint8_t  block[16];
    wchar_t  name[MISSION_CREATE_NAME_CHARS];
    uint32_t value;
    uint32_t count;
    uint8_t  bytes[MISSION_CREATED_BYTES_MAX];
};
struct FadeMsg {
    uint32_t id, from, to, ms;
};
struct TripleMsg {
    uint32_t id, a, b, c;
};

// The fireworks' archive files: four particle textures, the sky, the sound.
const uint32_t FIREWORK_TEXTURES[4] = { 158346, 277110, 33265, 277110 };
const uint32_t FIREWORK_SKY         = 277110;
const uint32_t FIREWORK_SOUND       = 158358;
// 0 and 1 start the fireworks and are passed on as the start value; anything above 2 is ignored.
const uint32_t FIREWORKS_STOP       = 2;

} // namespace

//===========================================================================
// Clock messages
//===========================================================================
int MissionCliRecvClockSet (const void * data, void *) {
    const ClockSetMsg & msg = *(const ClockSetMsg *)data;
    MissionCliContext & c = Ctx();
    // A new clock replaces a running one. The interface hears of the end before the old clock is
    // freed, so a receiver that asks for the time still gets the old one; on removal the order is
    // reversed and it finds none. Receivers should therefore not depend on the clock's state in
    // that message.
    if (c.clock) {
        Broadcast(UI_MSG_CLOCK_GONE, nullptr);
        FreeClock(c);
    }
    c.clock = new MissionCliClock {};
    c.clock->duration = msg.duration;
    // A newly set clock always runs, whatever the server's flags say.
    c.clock->flags = msg.flags | MISSION_CLOCK_FLAG_RUNNING;
    // Dates the start back by the time already gone. Unsigned arithmetic keeps this right across
    // zero: at tick 3000 with 5000 ms elapsed the start wraps to 4294965296, and at tick 4000 the
    // difference is 6000.
    c.clock->start = TimeGetMs() - msg.elapsed;
    c.clock->text = StrDup(msg.text);
    BroadcastClock(c.clock->text);
    return 1;
}

int MissionCliRecvClockRemove (const void *, void *) {
    MissionCliContext & c = Ctx();
    // Without a clock there is no broadcast either.
    if (c.clock) {
        FreeClock(c);
        Broadcast(UI_MSG_CLOCK_GONE, nullptr);
    }
    return 1;
}

int MissionCliRecvClockCorrect (const void * data, void *) {
    const uint32_t t = ((const WordMsg *)data)->value;
    MissionCliClock * clock = Ctx().clock;
    if (!clock)
        return 1;
    // For a stopped clock start is the elapsed time, so the server's value is stored directly, in
    // either direction, and the interface is told only if it differs.
    if (!(clock->flags & MISSION_CLOCK_FLAG_RUNNING)) {
        if (clock->start != t) {
            clock->start = t;
            BroadcastClock(clock->text);
        }
        return 1;
    }
    // Only ever later: the server's clock showing more time gone is not taken back.
    const uint32_t start = TimeGetMs() - t;
    // At tick 100000 with start 95000, a server value of 4000 gives 96000, which is later and is
    // taken: elapsed falls from 5000 to 4000. A value of 6000 gives 94000 and is ignored.
    // Comparing the signed difference instead of the ticks keeps the order right when the tick
    // counter wraps.
    if ((int32_t)(clock->start - start) < 0) {
        clock->start = start;
        BroadcastClock(clock->text);
    }
    return 1;
}

// Freezes the clock at the server's elapsed time. Start changes meaning with the flag, so both are
// set here. No broadcast is sent: the interface sees the stop when it next asks for the time.
int MissionCliRecvClockStop (const void * data, void *) {
    if (MissionCliClock * clock = Ctx().clock) {
        clock->flags &= ~MISSION_CLOCK_FLAG_RUNNING;
        clock->start = ((const WordMsg *)data)->value;
    }
    return 1;
}

int MissionCliRecvClockText (const void * data, void *) {
    const ClockTextMsg & msg = *(const ClockTextMsg *)data;
    MissionCliClock * clock = Ctx().clock;
    if (!clock)
        return 1;
    // Replaces bit 0 alone and keeps the other flags; any nonzero value from the server counts as
    // 1.
    clock->flags = (clock->flags & ~1u) | (msg.flag ? 1 : 0);
    MemFree(clock->text);
    clock->text = StrDup(msg.text);
    BroadcastClock(msg.text);
    return 1;
}

// Gives the elapsed time. The result tells a clock at zero from no clock at all, since both set
// *ms to 0.
bool MissionCliGetGameTime (uint32_t * ms) {
    ASSERT(ms);
    const MissionCliClock * clock = Ctx().clock;
    *ms = clock ? ClockElapsed(*clock) : 0;
    return clock != nullptr;
}

// True means only that a clock exists. With a duration of 60000, 45000 elapsed gives 15000 and
// 70000 elapsed gives 0, still with true, so an expired clock has to be recognised by its value.
bool MissionCliClockGetRemaining (uint32_t * remainingMs) {
    ASSERT(remainingMs);
    *remainingMs = 0;
    const MissionCliClock * clock = Ctx().clock;
    if (!clock)
        return false;
    const uint32_t elapsed = ClockElapsed(*clock);
    // A clock without a duration counts up, so the caller receives the elapsed time in place of a
    // remaining one.
    if (!clock->duration)
        *remainingMs = elapsed;
    else if (elapsed < clock->duration)
        *remainingMs = clock->duration - elapsed;
    return true;
}

//===========================================================================
// Progress bar messages
//===========================================================================
int MissionCliRecvProgressAdd (const void * data, void *) {
    const BarAddMsg & msg = *(const BarAddMsg *)data;
    // The range check also bounds the array, which grows to barId + 1 slots below. A taken id is
    // refused rather than replaced, so an existing bar keeps its values.
    if (msg.barId >= MISSION_PROGRESS_BARS || FindBar(msg.barId)) {
        LogMsg(2, "Progress bar %u cannot be added (out of range or taken): dropped", msg.barId);
        return 1;
    }
    Bar * bar = new Bar {};
    bar->id = msg.barId;
    bar->codedContentText = DupText(msg.text1);
    bar->text2 = DupText(msg.text2);
    SetBarValues(bar, msg.orientation, msg.rate, msg.fill, msg.value1, msg.value2);
    MissionCliProgressBars & bars = Ctx().progressBars;
    // Adding bar 3 to an empty array makes four slots, of which 0 to 2 stay null until their own
    // bars arrive.
    while (bars.m_array.Count() <= msg.barId)
        bars.m_array.Add(nullptr);
    bars.m_array[msg.barId] = bar;
    // The per-frame update walks the list, so a bar missing from it would never advance.
    bars.list.LinkTail(bar);
    uint32_t barId = msg.barId;
    Broadcast(UI_MSG_PROGRESS_ADDED, &barId);
    return 1;
}

int MissionCliRecvProgressRemove (const void * data, void *) {
    const WordMsg & msg = *(const WordMsg *)data;
    Bar * bar = ChangedBar(msg.id, msg.value);
    if (!bar)
        return 1;
    uint32_t barId = msg.value;
    // Sent while the bar still exists, so a receiver can read it one last time.
    Broadcast(UI_MSG_PROGRESS_REMOVED, &barId);
    // The interface may have dropped every bar meanwhile: look again.
    if ((bar = FindBar(barId)) != nullptr) {
        // The slot is emptied but not removed, so the other bars keep their index.
        Ctx().progressBars.m_array[barId] = nullptr;
        Ctx().progressBars.list.Unlink(bar);
        FreeBar(bar);
    }
    return 1;
}

int MissionCliRecvProgressUpdate (const void * data, void *) {
    const BarUpdateMsg & msg = *(const BarUpdateMsg *)data;
    Bar * bar = ChangedBar(msg.id, msg.barId);
    if (!bar)
        return 1;
    // All values are replaced, including the fill that has been advancing locally; the server's
    // figure wins.
    SetBarValues(bar, msg.orientation, msg.rate, msg.fill, msg.value1, msg.value2);
    uint32_t barId = msg.barId;
    Broadcast(UI_MSG_PROGRESS_CHANGED, &barId);
    return 1;
}

int MissionCliRecvProgressTexts (const void * data, void *) {
    const BarTextsMsg & msg = *(const BarTextsMsg *)data;
    Bar * bar = ChangedBar(msg.id, msg.barId);
    if (!bar)
        return 1;
    // The old strings are freed here, so a text pointer obtained earlier from
    // MissionCliProgressGet is no longer valid.
    ReplaceText(&bar->codedContentText, msg.text1);
    ReplaceText(&bar->text2, msg.text2);
    uint32_t barId = msg.barId;
    Broadcast(UI_MSG_PROGRESS_CHANGED, &barId);
    return 1;
}

// Moves each bar by its rate times dt without any broadcast; the interface reads the result with
// MissionCliProgressGet. A fill of 0.9 with rate 0.25 and dt 1 would reach 1.15 and stops at 1. A
// negative rate runs down to 0 in the same way.
void MissionCliProgressUpdate (float dt) {
    const TList<Bar> & list = Ctx().progressBars.list;
    for (Bar * bar = list.Head(); bar; bar = list.Next(bar)) {
        // A server's NaN or infinite rate or fill ends at a bound, never as NaN.
        const float fill = bar->fill + dt * bar->rate;
        // The order of the comparisons matters: NaN > 0 is false, so NaN ends as 0.
        bar->fill = fill > 0 ? (fill < 1 ? fill : 1) : 0;
    }
}

// The record is cleared first, so an unknown id leaves zeros and null texts. The texts are not
// copied: they belong to the bar and last until they are replaced or the bar is removed.
bool MissionCliProgressGet (uint32_t id, MissionCliProgressInfo * out) {
    ASSERT(out);
    *out = MissionCliProgressInfo {};
    const Bar * bar = FindBar(id);
    if (!bar)
        return false;
    out->id = bar->id;
    out->text1 = bar->codedContentText;
    out->text2 = bar->text2;
    // Widening the signed byte extends its sign, so a stored -1 comes out as 0xFFFFFFFF.
    out->orientation = (uint32_t)bar->orientation;
    out->rate = bar->rate;
    out->fill = bar->fill;
    out->value1 = bar->value1;
    out->value2 = bar->value2;
    return true;
}

//===========================================================================
// Notices and results
//===========================================================================
int MissionCliRecvNoticeFragment (const void * data, void *) {
    const wchar_t * text = ((const TextMsg *)data)->text;
    TArray<wchar_t> & notice = Ctx().noticeText;
    const unsigned chars = StrLen(text);
    // A fragment that does not fit is dropped whole, not cut. With 4000 units collected, 96 more
    // are accepted and 97 are not; a shorter fragment after that can still be added. The
    // terminator added at the end is not counted.
    if (notice.Count() + chars > NOTICE_MAX_CHARS) {
        LogMsg(2, "Notice fragment past %u characters: dropped", NOTICE_MAX_CHARS);
        return 1;
    }
    // Copied without its terminator, so that the next fragment continues the same string.
    notice.AddRange(text, chars);
    return 1;
}

// Ends the collected notice and shows it as one line, green for any nonzero value and red for 0.
int MissionCliRecvNoticeLine (const void * data, void *) {
    const uint32_t good = ((const WordMsg *)data)->value;
    ShowLine(CloseNotice(), nullptr, good ? MISSION_COLOR_GREEN : MISSION_COLOR_RED);
    ClearNotice();
    return 1;
}

// Ends the same collected notice but sends it as a text instead of a line. The array is cleared
// only after the broadcast because the receivers read straight from it.
int MissionCliRecvNoticeText (const void *, void *) {
    Broadcast(UI_MSG_NOTICE_TEXT, (void *)CloseNotice());
    ClearNotice();
    return 1;
}

// Kept for a later result message to show, so it has to arrive before that one. It stays until the
// next value replaces it.
int MissionCliRecvResultValue (const void * data, void *) {
    Ctx().resultValue = ((const WordMsg *)data)->value;
    return 1;
}

int MissionCliRecvResult (const void * data, void *) {
    const ResultMsg & msg = *(const ResultMsg *)data;
    const MissionCliTeamParty * party = nullptr;
    // A key of 0 means the result names no party. Otherwise the party is looked up by key and its
    // own token compared again, and a result for a party that cannot be confirmed is dropped.
    if (msg.partyKey) {
        party = TeamParty(MissionCliGameFindParty(msg.partyKey, 0));
        if (!party || party->teamToken != msg.partyKey)
            return 1;
    }
    if (msg.kind >= ARRSIZE(s_resultKinds))
        return 1;
    const ResultKind & kind = s_resultKinds[msg.kind];
    const bool observer = (Ctx().playerFlags & MISSION_PLAYER_OBSERVER) != 0;
    const MissionCliTeamParty * own = TeamParty(PartyCliGetPartyId());
    // Needs a named party, so a result without one is never the player's own.
    const bool mine = party && own && own->teamToken == msg.partyKey;

    // An observer sees the team's own colour, or green if the team has none or no party is named.
    // A player sees green for their own party and red for others.
    uint32_t teamColor;
    if (observer && party)
        teamColor = party->teamColorId ? ConstColorGetTeamColorLight(party->teamColorId) : MISSION_COLOR_GREEN;
    else
        teamColor = mine || observer ? MISSION_COLOR_GREEN : MISSION_COLOR_RED;
    const CodedString * team = TextFromId(party && party->teamColorId
        ? ConstColorGetTeamColorText(party->teamColorId) : TEXT_NO_TEAM);

    // Picks the text by viewer. For kind 6 the party concerned gets 2639, an observer gets 2640
    // with the team's name, and other players get nothing because of RESULT_PLAYER_ONLY. For kind
    // 4 an observer is treated as a player and so normally gets 2638 with the team's name.
    const CodedString * text = nullptr;
    const CodedString * second = nullptr;
    if (observer && !(kind.flags & RESULT_OBSERVER_AS_PLAYER)) {
        if (kind.observer)
            text = TextEncode(kind.observer, PARAM_TEAM, team, 0);
    }
    else if (mine) {
        // The value line is built for the player's own party alone, and only on map types that
        // show one.
        text = kind.mine ? TextFromId(kind.mine) : nullptr;
        if ((kind.flags & RESULT_SECOND) && MapShowsResultValue())
            second = TextEncode(TEXT_RESULT_VALUE, PARAM_NUMBER, Ctx().resultValue, 0);
    }
    else if (!(kind.flags & RESULT_PLAYER_ONLY) && kind.other) {
        text = kind.flags & RESULT_OTHER_TEAM ? TextEncode(kind.other, PARAM_TEAM, team, 0) : TextFromId(kind.other);
    }
    // Several rows have no text for some viewers: kind 16 shows nothing to a player of another
    // party.
    if (!text)
        return 1;
    if (kind.flags & RESULT_SECOND_2653)
        second = TextFromId(TEXT_RESULT_SECOND);

    uint32_t color = teamColor;
    // Starts from the team colour, which RESULT_TEAM keeps. A new EResultColor value needs its own
    // case here, or it ends in the assert.
    switch (kind.color) {
        case RESULT_RED:           color = MISSION_COLOR_RED; break;
        case RESULT_WHITE:         color = MISSION_COLOR_WHITE; break;
        case RESULT_TEAM:          break;
        case RESULT_TEAM_OBSERVED: color = observer ? teamColor : MISSION_COLOR_RED; break;
        case RESULT_LOSS_RED:
            color = mine ? MISSION_COLOR_RED : observer ? MISSION_COLOR_WHITE : MISSION_COLOR_GREEN;
            break;
        default: ErrAssert("No valid case for switch variable 'kind.color'", __FILE__, __LINE__);
    }
    ShowLine(text, second, color);
    return 1;
}

//===========================================================================
// Character creation
//===========================================================================
int MissionCliRecvCharCreated (const void * data, void *) {
    const CreatedMsg & msg = *(const CreatedMsg *)data;
    // The block is copied, but name and summary point into the message record and last only for
    // the broadcast.
    UiMsgCharCreated created;
    memcpy(created.block, msg.block, sizeof(created.block));
    created.name         = msg.name;
    created.value        = msg.value;
    created.summaryBytes = msg.count;
    created.summary      = msg.bytes;
    Broadcast(UI_MSG_CHAR_CREATED, &created);
    return 1;
}

int MissionCliRecvCharCreateOpen (const void *, void *) {
    // The server is answered before the interface is told, so 144 goes out ahead of anything the
    // interface sends in response.
    const uint32_t id = MSG_CREATE_OPENED;
    MissionCliSend(sizeof(id), &id);
    Broadcast(UI_MSG_CHAR_CREATE_READY, nullptr);
    return 1;
}

int MissionCliRecvCharRefused (const void * data, void *) {
    uint32_t code = ((const WordMsg *)data)->value;
    Broadcast(UI_MSG_CHAR_NAME_REFUSED, &code);
    return 1;
}

void MissionCliCharCreate (const wchar_t name[], const uint8_t bytes[8]) {
    ASSERT(name && bytes);
    // The code goes on after the log line: MissionCliSend still shows the record to a test's
    // trace, and without a connection nothing is sent.
    if (!NetCliGetGameConn())
        LogMsg(2, "Character creation request without a game server: dropped");
    CreateMsg msg;
    // Clears the whole record so that the unused end of the name does not carry leftover stack
    // contents.
    MemZero(&msg, sizeof(msg));
    msg.id = MSG_CREATE;
    StrCopy(msg.name, name, ARRSIZE(msg.name));
    memcpy(msg.bytes, bytes, sizeof(msg.bytes));
    MissionCliSend(sizeof(msg), &msg);
}

//===========================================================================
// Relays
//===========================================================================
int MissionCliRecvValueRelay (const void * data, void *) {
    uint32_t value = ((const WordMsg *)data)->value;
    Broadcast(UI_MSG_CREDITS_ROLL, &value);
    return 1;
}

int MissionCliRecvValuePairRelay (const void * data, void *) {
    // The receivers of this message get two words; the first is always 0 and the second is the
    // server's value.
    uint32_t values[2] = { 0, ((const WordMsg *)data)->value };
    Broadcast(UI_MSG_MISSION_409, values);
    return 1;
}

int MissionCliRecvServerMessage (const void * data, void *) {
    Broadcast(UI_MSG_SERVER_MESSAGE, (void *)((const TextMsg *)data)->text);
    // The server explains a refused observe request with its text.
    MissionCliObserveRequestEnded(false);
    return 1;
}

int MissionCliRecvCharSummary (const void * data, void *) {
    const TripleMsg & msg = *(const TripleMsg *)data;
    UiMsgCharSummary summary = { msg.a, msg.b, msg.c };
    Broadcast(UI_MSG_CHAR_SUMMARY, &summary);
    return 1;
}

int MissionCliRecvEnvFade (const void * data, void *) {
    const FadeMsg & msg = *(const FadeMsg *)data;
    // There is no environment to fade until a map exists, and the request is not kept for later.
    if (!MapIsCreated()) {
        LogMsg(2, "Environment fade without a map: dropped");
        return 1;
    }
    // The server sends milliseconds and the map takes seconds: 1500 becomes 1.5.
    MapEnvFade(msg.from, msg.to, msg.ms / 1000.0f);
    return 1;
}

int MissionCliRecvFireworks (const void * data, void *) {
    const uint32_t value = ((const WordMsg *)data)->value;
    if (value > FIREWORKS_STOP)
        return 1;
    // Comes after the range check, so an unknown value is ignored without a log line even when
    // there is no map.
    if (!MapIsCreated()) {
        LogMsg(2, "Fireworks without a map: dropped");
        return 1;
    }
    if (value == FIREWORKS_STOP) {
        MapEnvFireworksStop();
        return 1;
    }
    // The paths live on the stack and textures points into them, so they are gone once the handler
    // returns.
    wchar_t paths[4][FILE_ID_MAX_PATH];
    const wchar_t * textures[4];
    for (unsigned i = 0; i < 4; ++i) {
        FileIdToPath(FIREWORK_TEXTURES[i], paths[i]);
        textures[i] = paths[i];
    }
    wchar_t sky[FILE_ID_MAX_PATH];
    wchar_t sound[FILE_ID_MAX_PATH];
    FileIdToPath(FIREWORK_SKY, sky);
    FileIdToPath(FIREWORK_SOUND, sound);
    MapEnvFireworksStart(textures, sky, sound, value);
    return 1;
}

int MissionCliRecvServerCpu (const void * data, void *) {
    // The word holds float bits, not a whole number, so it has to be reinterpreted before it is
    // passed on.
    NetCliSetServerCpu(FloatFromBits(((const WordMsg *)data)->value));
    return 1;
}

// A cue past the table changes nothing.
int MissionCliRecvMusicState (const void * data, void *) {
    AvMusicCue(((const WordMsg *)data)->value);
    return 1;
}

//===========================================================================
// Lifecycle
//===========================================================================
void MissionCliShowClear (MissionCliContext * c) {
    // Works on the context it is given instead of asking for the current one, and sends no
    // broadcasts. The last result value is left as it is.
    FreeClock(*c);
    MissionCliProgressBars & bars = c->progressBars;
    // Every bar is in the list, so emptying it frees them all. The array still holds their
    // pointers meanwhile and is cleared right after; nothing may look up a bar in between.
    while (Bar * bar = bars.list.Head()) {
        bars.list.Unlink(bar);
        FreeBar(bar);
    }
    bars.m_array.Clear();
    c->noticeText.Clear();
}
