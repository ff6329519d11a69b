// Travel's internals, shared with its tests: the reconnect record's layout, the
// interface's calls as counted, and traces of the end-of-connection reset chain and of
// the reports to the interface.
//
// The record (archive file 11, kept wrapped by the user's data protection), 73 bytes,
// little-endian: u8 version 1; u32 the program's build; u32 connection value; u32 map id;
// u32 map-type flag; 24-byte server block; u32 key; u32 extra value; 16-byte character
// id; u32 minute written (TimeGetMinutes); u32 CRC-32 (seed 0) of the 69 bytes before it.
// It is valid for the same build, with a matching CRC, from its minute to 10 minutes on.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "vd/mission/missionlocal.h"

const unsigned MISSION_RECORD_BYTES = 73;

struct MissionCliRecord {
    MissionCliConnectRequest request;     // guild value 0: the record does not keep it
    uint8_t                  characterId[16];
};

// The bytes of a record written at minute `minutes`.
void MissionCliRecordPack (const MissionCliConnectRequest & request, const uint8_t characterId[16], uint32_t minutes,
         uint8_t bytes[MISSION_RECORD_BYTES]);
// The record of unwrapped bytes when they are valid at minute `minutes` (zeroed and
// false, with a log line, otherwise).
bool MissionCliRecordUnpack (const uint8_t bytes[], unsigned count, uint32_t minutes, MissionCliRecord * record);

// The receive procedures of server messages 406 {u16 map} and 426 {24-byte server block,
// u32 connection value, s8 territory, u16 map, u8 map-type flag, u32 key}.
int  MissionCliRecvRedirect (const void * msg, void * param);
int  MissionCliRecvMove (const void * msg, void * param);

// The record's 60-second timer (event timer key 0): writes it again while it is kept.
struct EventHandlerHdr;
void MissionCliRecordTimer (const EventHandlerHdr & hdr, const void * data);

// The interface's travel calls since the start (tests read and clear them).
struct MissionCliTravelCalls {
    unsigned mapRequests;
    unsigned guildHallRequests;
    unsigned outpostRequests;
    unsigned creations;
    bool     creationPvp;
    unsigned continues;
    unsigned cancels;
    unsigned rejoins;
    unsigned deletes;
};
MissionCliTravelCalls & MissionCliTravelGetCalls ();

// Called with each step's function name as the end of a connection runs it (null: none).
typedef void (* MissionCliResetTrace) (const char step[]);
void MissionCliSetResetTrace (MissionCliResetTrace trace);

// Called with each global UI message travel broadcasts (UI_MSG_LOADING, UI_MSG_ERROR,
// UI_MSG_MAP_LEFT) and its payload, just before the broadcast (null: none).
typedef void (* MissionCliTravelTrace) (uint32_t msgId, const void * data);
void MissionCliSetTravelTrace (MissionCliTravelTrace trace);
