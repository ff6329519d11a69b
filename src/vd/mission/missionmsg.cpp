// The mission client's message table on game channel 0: client messages 142-148 and
// 150-157, server messages 371-386 and 388-438. This file owns the descriptions and
// registers them once; the handlers live with the state they change (missionlocal.h).
// 402 is read and ignored.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "net/msg/msg.h"
#include "vd/mission/missionlocal.h"
#include "vd/net/cli/netcli.h"

namespace {

// Each table is a list of words: the message id as a plain number, then one packed word per field.
// The macro pastes the type onto MSG_FIELD_, so a misspelt type fails to compile. It is undefined
// again after the last table.
#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)
// For INT the last argument is the size on the wire in bytes. In memory the value takes a full u32
// slot whatever that size, which is why handlers read a U8 or U16 field through a uint32_t member.
constexpr uint32_t U8   = FIELD(INT, 0, 1);
constexpr uint32_t U16  = FIELD(INT, 0, 2);
constexpr uint32_t U32  = FIELD(INT, 0, 4);
// Stands in 425 where 414 has U32 for the same slot. Both fill EnterMsg::playerId, so the two
// words have to keep laying out one 32-bit value.
constexpr uint32_t WORD = FIELD(DWORD, 0, 0);
constexpr uint32_t VEC2 = FIELD(DWORD_X2, 0, 0);
// The limit counts the terminator and is also the size of the inline wchar_t array in the
// handler's record. Changing one without the other shifts the fields that follow the string in the
// record.
constexpr uint32_t Str (unsigned chars) { return FIELD(STRING, 1, chars); }
// A fixed run of raw bytes, placed inline in the record without a count: Blob(8) at the end of 410
// is ReloadMsg::serverTime.
constexpr uint32_t Blob (unsigned bytes) { return FIELD(BLOB, 0, bytes); }
// The count is the most elements a message may carry, and the words after it describe one element.
// So 420 carries up to 16 pairs of U16 and U32, and the group has to stay the last thing in its
// table.
constexpr uint32_t Group (unsigned count) { return FIELD(STRUCT_ARRAY, 0, count); }

// Text limits ("a string of fewer than n characters": n units with the terminator).
const unsigned NOTICE_CHARS     = 122;
const unsigned TOURNAMENT_CHARS = 64;
// With the terminator counted, a tag has at most five characters. 381 and 435 share this limit.
const unsigned TAG_CHARS        = 6;
const unsigned FEAT_CHARS       = 64;
const unsigned FEAT_NAMES       = 8;
const unsigned OBSERVE_TEAMS    = 2;
const unsigned OBSERVE_CHARS    = 48;
const unsigned PARTY_NAME_CHARS = 20;
const unsigned GUILD_NAME_CHARS = 32;

//===========================================================================
// Client messages
//===========================================================================
const uint32_t s_send142[] = { 142 };                               // the map's files are in place
const uint32_t s_send143[] = { 143 };                               // ready, entered without a report
const uint32_t s_send144[] = { 144 };                               // creation opened
// Has to match CreateMsg in the creation code: the name inline at MISSION_CREATE_NAME_CHARS, then
// eight raw bytes.
const uint32_t s_send145[] = { 145, Str(MISSION_CREATE_NAME_CHARS), Blob(8) };
const uint32_t s_send146[] = { 146 };                               // the map could not be loaded
const uint32_t s_send147[] = { 147, U16, U8 };                      // feat list {feat, page}
const uint32_t s_send148[] = { 148, U32 };                          // observe {game key}
const uint32_t s_send150[] = { 150 };                               // observable games
const uint32_t s_send151[] = { 151, Blob(MISSION_CONNECTION_ID_BYTES) };   // the map was reloaded
const uint32_t s_send152[] = { 152, U8, U8 };                       // ready {language of use 0, of use 1}
// A variable run takes two words, a count and then the bytes, both with the same maximum. In the
// record the count is a u32 slot followed by an array of the full maximum size, as in CreatedMsg
// for 397.
const uint32_t s_send153[] = { 153, FIELD(ARRAY_COUNT, 0, MISSION_MASK_BYTES), FIELD(VAR_BLOB, 0, MISSION_MASK_BYTES) };
const uint32_t s_send154[] = { 154, U16 };                          // a map's manifest
const uint32_t s_send155[] = { 155, U8 };                           // text language
const uint32_t s_send156[] = { 156, U8 };                           // second language
const uint32_t s_send157[] = { 157, U32, U16, U8 };                 // tournament round

//===========================================================================
// Server messages
//===========================================================================
const uint32_t s_recv371[] = { 371, U8 };
const uint32_t s_recv372[] = { 372 };
const uint32_t s_recv373[] = { 373 };
// Field for field the same list as 377, which replaces what this one adds. A field added to one of
// them belongs in the other as well.
const uint32_t s_recv374[] = { 374, U32, U8, U32, U32, U32, U32, U32, U32, U8, U8, U8, U8, U8, U16, U16, U16, U16,
    U16, U32, U8, U8, U32, U8 };
const uint32_t s_recv375[] = { 375, U32 };
const uint32_t s_recv376[] = { 376, U32 };
const uint32_t s_recv377[] = { 377, U32, U8, U32, U32, U32, U32, U32, U32, U8, U8, U8, U8, U8, U16, U16, U16, U16,
    U16, U32, U8, U8, U32, U8 };
// 380 has the same fields, so an entry reads alike whether it is added or changed.
const uint32_t s_recv378[] = { 378, U32, U16, U8, Str(TOURNAMENT_CHARS) };
const uint32_t s_recv379[] = { 379, U32, U16 };
const uint32_t s_recv380[] = { 380, U32, U16, U8, Str(TOURNAMENT_CHARS) };
const uint32_t s_recv381[] = { 381, U16, Str(TOURNAMENT_CHARS), Str(TAG_CHARS), U16, U8, U8, U8, U8, U16, U16, U8,
    U8, U8, U8, U16, U16, U32, U32, U32, U8 };
const uint32_t s_recv382[] = { 382, U32, U16, U8 };
const uint32_t s_recv383[] = { 383, U8 };
const uint32_t s_recv384[] = { 384 };
// The four bytes arrive as four u32 slots, which is how MasksMsg can read them as an array.
const uint32_t s_recv385[] = { 385, U8, U8, U8, U8 };
const uint32_t s_recv386[] = { 386, Str(MISSION_NAME_CHARS) };
const uint32_t s_recv388[] = { 388 };
const uint32_t s_recv389[] = { 389, U32 };
const uint32_t s_recv390[] = { 390, Str(NOTICE_CHARS), U8, U32, U32 };
const uint32_t s_recv391[] = { 391, U32 };
const uint32_t s_recv392[] = { 392, Str(NOTICE_CHARS), U8 };
// 393 and 395 go to the same handler, which can work only while their fields are identical.
const uint32_t s_recv393[] = { 393, Str(MISSION_CONFIG_NAME_CHARS), U32 };
const uint32_t s_recv394[] = { 394, Str(MISSION_CONFIG_NAME_CHARS), Str(MISSION_CONFIG_TEXT_CHARS) };
const uint32_t s_recv395[] = { 395, Str(MISSION_CONFIG_NAME_CHARS), U32 };
const uint32_t s_recv396[] = { 396, U32 };
const uint32_t s_recv397[] = { 397, Blob(16), Str(MISSION_CREATE_NAME_CHARS), U16,
    FIELD(ARRAY_COUNT, 0, MISSION_CREATED_BYTES_MAX), FIELD(VAR_BLOB, 0, MISSION_CREATED_BYTES_MAX) };
const uint32_t s_recv398[] = { 398 };
const uint32_t s_recv399[] = { 399 };
const uint32_t s_recv400[] = { 400, U32 };
const uint32_t s_recv401[] = { 401, U8 };
const uint32_t s_recv402[] = { 402, U16 };
const uint32_t s_recv403[] = { 403 };
const uint32_t s_recv404[] = { 404, U16, U16, U32 };
const uint32_t s_recv405[] = { 405, U8, U32 };
const uint32_t s_recv406[] = { 406, U16 };
const uint32_t s_recv407[] = { 407, U16, U8, U8, U8, U32, Str(FEAT_CHARS), Group(FEAT_NAMES), Str(MISSION_NAME_CHARS) };
const uint32_t s_recv408[] = { 408, U16, U8 };
const uint32_t s_recv409[] = { 409, U8 };
// After the id come the members of LoadFields in order (file id, spawn, plane, facing, load
// value), then the server time. 425 repeats the same run behind its entry fields, so both messages
// can hand a LoadFields to the map load request.
const uint32_t s_recv410[] = { 410, U32, VEC2, U16, U8, U8, Blob(8) };
const uint32_t s_recv411[] = { 411, FIELD(ARRAY_COUNT, 0, MANIFEST_DATA_BYTES), FIELD(VAR_BLOB, 0, MANIFEST_DATA_BYTES) };
const uint32_t s_recv412[] = { 412, U8, U16, U32 };
const uint32_t s_recv413[] = { 413, U8 };
// The six fields fill EnterMsg. 425 begins with the same six, and that shared beginning lets one
// function apply both entries, so a field changed here has to change there too.
const uint32_t s_recv414[] = { 414, U32, U16, U8, U32, U8, U8 };
// The U32 carries the bits of a float, which the handler converts. The table has no float type of
// its own for such values, and the bar messages 421 and 423 send their rate and fill the same way.
const uint32_t s_recv415[] = { 415, U32 };
const uint32_t s_recv416[] = { 416, U16 };
const uint32_t s_recv417[] = { 417, Str(NOTICE_CHARS) };
const uint32_t s_recv418[] = { 418, U32, U16, U16, U8, U8, U8, Group(OBSERVE_TEAMS), U8, U8, U8, U8, U8, U8, U8, U16,
    U8, Str(OBSERVE_CHARS) };
const uint32_t s_recv419[] = { 419 };
const uint32_t s_recv420[] = { 420, Group(MANIFEST_STAMPS_MAX), U16, U32 };
// The two strings sit between the bar id and the numbers, while 423 sends the same numbers without
// texts. That is why the add and update handlers use different records but share the code that
// stores the values.
const uint32_t s_recv421[] = { 421, U8, Str(NOTICE_CHARS), Str(NOTICE_CHARS), U8, U32, U32, U32, U32 };
const uint32_t s_recv422[] = { 422, U8 };
const uint32_t s_recv423[] = { 423, U8, U8, U32, U32, U32, U32 };
const uint32_t s_recv424[] = { 424, U8, Str(NOTICE_CHARS), Str(NOTICE_CHARS) };
const uint32_t s_recv425[] = { 425, WORD, U16, U8, U32, U8, U8, U32, VEC2, U16, U8, U8, Str(MISSION_NAME_CHARS),
    Blob(8) };
const uint32_t s_recv426[] = { 426, Blob(sizeof(ExeAddr)), U32, U8, U16, U8, U32 };
const uint32_t s_recv427[] = { 427, U8, U8, U32, Str(NOTICE_CHARS), U32, Str(NOTICE_CHARS), U32, U8, U8 };
const uint32_t s_recv428[] = { 428, U8 };
const uint32_t s_recv429[] = { 429, U8, U32 };
const uint32_t s_recv430[] = { 430, U8, U32 };
const uint32_t s_recv431[] = { 431, U8 };
const uint32_t s_recv432[] = { 432, U32 };
const uint32_t s_recv433[] = { 433, U16, U32, U32, Str(PARTY_NAME_CHARS) };
const uint32_t s_recv434[] = { 434, U16, U32, U8, U8, U8, Str(PARTY_NAME_CHARS) };
const uint32_t s_recv435[] = { 435, U16, U8, U8, U8, U8, U8, U16, U8, U32, U32, Str(GUILD_NAME_CHARS), Str(TAG_CHARS) };
const uint32_t s_recv436[] = { 436, Str(NOTICE_CHARS) };
const uint32_t s_recv437[] = { 437, U32 };
const uint32_t s_recv438[] = { 438, U16, U8, U32 };
#undef FIELD

// Gives 402 a handler that discards the field. It returns 1 as the other handlers do, including
// when they drop a message.
int RecvIgnored (const void *, void *) {
    return 1;
}

// Builds a row from the array's name, with the id word included in the count. Client messages are
// only described for sending, so their handler is null.
#define SEND(id) { s_send##id, ARRSIZE(s_send##id), nullptr }
// The id here picks the array and thus the layout, but the id in the array's first word is written
// by hand: the two have to agree, and nothing in this file checks that they do.
#define RECV(id, proc) { s_recv##id, ARRSIZE(s_recv##id), proc }
const MsgDef s_sendDefs[] = {
    SEND(142), SEND(143), SEND(144), SEND(145), SEND(146), SEND(147), SEND(148), SEND(150), SEND(151), SEND(152),
    SEND(153), SEND(154), SEND(155), SEND(156), SEND(157),
};
// The row of 371 goes first: the game client's registration looks for it to know
// whether the table is there.
const MsgDef s_recvDefs[] = {
    RECV(371, MissionCliRecvPlayerFlags),
    RECV(372, MissionCliRecvTournBatchBegin),
    RECV(373, MissionCliRecvTournBatchEnd),
    RECV(374, MissionCliRecvTournAdd),
    RECV(375, MissionCliRecvTournRemove),
    RECV(376, MissionCliRecvTournClearRounds),
    RECV(377, MissionCliRecvTournReplace),
    RECV(378, MissionCliRecvTournEntryAdd),
    RECV(379, MissionCliRecvTournEntryRemove),
    RECV(380, MissionCliRecvTournEntryChange),
    RECV(381, MissionCliRecvTournMatch),
    RECV(382, MissionCliRecvTournRound),
    RECV(383, MissionCliRecvNoticeLine),
    RECV(384, MissionCliRecvNoticeText),
    RECV(385, MissionCliRecvCampaignMasks),
    RECV(386, MissionCliRecvCharacterName),
    RECV(388, MissionCliRecvClockRemove),
    RECV(389, MissionCliRecvClockCorrect),
    RECV(390, MissionCliRecvClockSet),
    RECV(391, MissionCliRecvClockStop),
    RECV(392, MissionCliRecvClockText),
    RECV(393, MissionCliRecvConfigNumber),
    RECV(394, MissionCliRecvConfigText),
    RECV(395, MissionCliRecvConfigNumber),
    RECV(396, MissionCliRecvResultValue),
    RECV(397, MissionCliRecvCharCreated),
    RECV(398, MissionCliRecvEnteredOnly),
    RECV(399, MissionCliRecvCharCreateOpen),
    RECV(400, MissionCliRecvCharRefused),
    RECV(401, MissionCliRecvValueRelay),
    RECV(402, RecvIgnored),
    RECV(403, MissionCliRecvMapReady),
    RECV(404, MissionCliRecvEnvFade),
    RECV(405, MissionCliRecvResult),
    RECV(406, MissionCliRecvRedirect),
    RECV(407, MissionCliRecvFeatEntry),
    RECV(408, MissionCliRecvFeatEnd),
    RECV(409, MissionCliRecvValuePairRelay),
    RECV(410, MissionCliRecvReload),
    RECV(411, MissionCliRecvManifestData),
    RECV(412, MissionCliRecvManifestEnd),
    RECV(413, MissionCliRecvManifestPhase),
    RECV(414, MissionCliRecvEnter),
    RECV(415, MissionCliRecvServerCpu),
    RECV(416, MissionCliRecvMusicState),
    RECV(417, MissionCliRecvServerMessage),
    RECV(418, MissionCliRecvObserveGame),
    RECV(419, MissionCliRecvObserveEnd),
    RECV(420, MissionCliRecvMapStamps),
    RECV(421, MissionCliRecvProgressAdd),
    RECV(422, MissionCliRecvProgressRemove),
    RECV(423, MissionCliRecvProgressUpdate),
    RECV(424, MissionCliRecvProgressTexts),
    RECV(425, MissionCliRecvEnterLoad),
    RECV(426, MissionCliRecvMove),
    RECV(427, MissionCliRecvScoreSet),
    RECV(428, MissionCliRecvScoreRemove),
    RECV(429, MissionCliRecvScoreStart),
    RECV(430, MissionCliRecvScoreStop),
    RECV(431, MissionCliRecvFireworks),
    RECV(432, MissionCliRecvMapValue),
    RECV(433, MissionCliRecvTeamAccount),
    RECV(434, MissionCliRecvTeamParty),
    RECV(435, MissionCliRecvTeamGuild),
    RECV(436, MissionCliRecvNoticeFragment),
    RECV(437, MissionCliRecvDistrict),
    RECV(438, MissionCliRecvCharSummary),
};
#undef SEND
#undef RECV
// 142-148 are 7 messages and 150-157 are 8, together 15. The assert catches a row left out or
// added, but not one listed twice in place of another.
static_assert(ARRSIZE(s_sendDefs) == 15, "client messages 142-148 and 150-157");
// 371-386 are 16 messages and 388-438 are 51, together 67; 387 has no row here.
static_assert(ARRSIZE(s_recvDefs) == 67, "server messages 371-386 and 388-438");

// Passes both tables in one call. The object that triggers it is defined below the tables, so
// within this file they are initialised before it whatever the order between files.
void Register () {
    NetCliGameRegisterRows(s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}

// Static initialisation: registering is the one call of the message layer that is safe
// this early.
const NetCliGameRegistration s_registration(Register);

// Null until a test sets it, so a normal run skips the trace.
MissionCliSendTrace s_sendTrace;

} // namespace

// Takes the record as it lies in memory, starting with the u32 id, and its memory size rather than
// its wire size: the ready message is 12 bytes here though its two languages take one byte each on
// the wire. Callers often pass a local, so a trace may use msg only during the call.
void MissionCliSend (unsigned bytes, const void * msg) {
    if (s_sendTrace)
        s_sendTrace(bytes, msg);
    // The connection is looked up for every send. Without one the message is dropped silently and
    // the caller is not told, so code that must know has to ask NetCliGetGameConn itself.
    if (MsgConn * conn = NetCliGetGameConn())
        MsgConnSend(conn, bytes, msg);
}

// There is one slot: a new trace replaces the former one.
void MissionCliSetSendTrace (MissionCliSendTrace trace) {
    s_sendTrace = trace;
}

// Lets a caller keep the current trace and put it back after using its own.
MissionCliSendTrace MissionCliGetSendTrace () {
    return s_sendTrace;
}
