// Travel between game servers (see missioncli.h): the three map requests to the login
// server, the game-server connection each positive answer leads to, the moves the game
// server orders (426, 406), the end of a connection, after which every game-state client
// forgets the game, and the reconnect record (archive file 11).
//
// Every value here may come from a server: map ids outside the mission table, game types
// past GAME_TYPES, a second connection success while connected and records that do not
// read back are logged and dropped, never asserted. Assertions guard the callers' own
// arguments only.
//
// The reconnect record holds the game server's block and key: it is kept wrapped by the
// user's data protection (DPAPI, user scope), so another account on the machine cannot
// read it, and a blob that does not unwrap is no record.
#include <windows.h>
#include <wincrypt.h>
#include "base/rtl/crc.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "net/msg/msg.h"
#include "vd/account/accountcli.h"
#include "vd/char/charcli.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/comm/commcli.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missiontravel.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partycli.h"
#include "vd/trade/tradecli.h"
#include "vd/ui/uimsg.h"

namespace {

const uint32_t REQUEST_DEFAULT = 1;
const uint32_t REQUEST_BY_TYPE = 2;
const uint32_t REQUEST_TO_MAP  = 3;

const unsigned CANCEL_MAP_REQUESTS = 15;        // NetCliCancel's groups
const unsigned CANCEL_CONNECTIONS  = 16;
const int32_t  TERRITORY_CURRENT   = -3;
const uint32_t VALUE_NONE          = (uint32_t)-1;
// A named map (or a request by type) the login server has no game server for is asked
// for once more as game type 1 and no map: the login server chooses one (as it does for
// the return to the last outpost).
const uint32_t MAP_ERROR_NO_SERVER = 20;
const uint32_t GAME_TYPE_ANY_MAP   = 1;
const uint32_t GAME_TYPE_BITS      = 0x1F;
const uint32_t GAME_TYPE_DEFAULT   = 11;       // the login server chooses the map
const uint32_t GAME_TYPE_GUILD_HALL = 2;       // map type 4's: a guild's hall, named by its key
const unsigned MAP_TYPES_LISTED = 21;  // map types 0..20 have a row

const uint32_t RECORD_FILE       = 11;
const unsigned RECORD_BYTES      = 73;
const uint8_t  RECORD_VERSION    = 1;
const unsigned RECORD_CRC_AT     = 69;
const unsigned RECORD_MINUTES    = 10;         // valid for 0..10 whole minutes
const float    RECORD_SECONDS    = 60.0f;      // rewritten this often while the map is ready

// The records as the message layer lays them out (missionmsg.cpp registers their rows).
struct RedirectMsg {
    uint32_t id;
    uint32_t mapId;
};
struct MoveMsg {
    uint32_t id;
    ExeAddr  block;
    uint32_t connValue;
    uint32_t territory;         // a signed byte
    uint32_t mapId;
    uint32_t mapTypeFlag;
    uint32_t key;
};

// Interface calls and answers the context does not hold.
unsigned               s_answersOwed;         // map requests made whose answers have not come
MissionCliTravelCalls  s_calls;
MissionCliResetTrace   s_resetTrace;
MissionCliTravelTrace  s_travelTrace;

MissionCliContext & Context () {
    return *MissionCliGetContext();
}

// Every report to the interface goes through here.
void Broadcast (uint32_t msgId, void * data) {
    if (s_travelTrace)
        s_travelTrace(msgId, data);
    FrameBroadcastMsg(msgId, data, nullptr);
}

// Maps of these types are entered with the map-type flag (the game type's second column).
uint32_t MapTypeFlag (uint32_t mapId) {
    if (mapId >= MISSIONS)
        return 0;
    const uint32_t type = ConstMissionGetClientData(mapId).mapType;
    return type == 2 || type == 14 || type == 18 ? 1 : 0;
}

//===========================================================================
// Map requests
//===========================================================================
// Zeroes the last request, then stores and sends it; false when the login server cannot
// be asked (nothing is then pending).
bool StartRequest (const MissionCliMapRequest & request) {
    MissionCliContext & context = Context();
    MemZero(&context.travel.lastRequest, sizeof(context.travel.lastRequest));
    context.travel.lastRequest = request;
    // A login-server connection that is down or being made is the request's own business:
    // it waits for the connection, and its answer (or the failure) comes as for any other.
    if (!NetCliIsStarted()) {
        LogMsg(2, "Map %u asked for before the login-server client started: no request made", request.mapId);
        return false;
    }
    // An earlier cancel was of the request before this one, whose answer is still owed.
    context.travelFlags = (context.travelFlags | MISSION_TRAVEL_REQUESTING) & ~MISSION_TRAVEL_REQUEST_CANCELLED;
    ++s_answersOwed;
    switch (request.kind) {
        case REQUEST_DEFAULT:
            NetCliRequestMapDefault();
            break;
        case REQUEST_BY_TYPE:
            NetCliRequestMap(request.gameType, 0, 0, (uint32_t)TERRITORY_CURRENT, context.characterName,
                context.characterId, request.block, VALUE_NONE);
            break;
        case REQUEST_TO_MAP: {
            const uint8_t none[16] = {};
            NetCliRequestMap(request.gameType, request.mapId, request.district, (uint32_t)request.territory,
                context.characterName, context.characterId, none, request.value);
            break;
        }
        default:
            ErrAssert("No valid case for switch variable 'request.kind'", __FILE__, __LINE__);
    }
    return true;
}

bool RequestToMap (uint32_t gameType, uint32_t mapId, int32_t territory, uint32_t district, uint32_t value) {
    if ((gameType & GAME_TYPE_BITS) >= GAME_TYPES) {
        LogMsg(2, "RedirectMission: %d %08x", mapId, gameType);
        return false;
    }
    MissionCliMapRequest request = {};
    request.kind      = REQUEST_TO_MAP;
    request.gameType  = gameType;
    request.mapId     = mapId;
    request.territory = territory;
    request.district  = district;
    request.value     = value;
    return StartRequest(request);
}

//===========================================================================
// The reconnect record
//===========================================================================
// The wrapped form of a record, or of anything: false when the system refuses.
bool Protect (const uint8_t * data, unsigned bytes, DATA_BLOB * out, bool wrap) {
    DATA_BLOB in = { bytes, const_cast<BYTE *>(data) };
    const BOOL done = wrap
        ? CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, out)
        : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, out);
    return done != FALSE;
}

void RecordDelete () {
    if (FileHasDefaultArchive())
        FileDelete(nullptr, RECORD_FILE);
}

// A map of the first column, or one entered without a report, is never rejoined.
bool RecordKeepable () {
    const MissionCliContext & context = Context();
    return context.travel.connect.mapTypeFlag && !(context.travelFlags & MISSION_TRAVEL_NO_REPORT);
}

void RecordWrite () {
    const MissionCliContext & context = Context();
    const MissionCliConnectRequest & request = context.travel.connect;
    if (!RecordKeepable()) {
        RecordDelete();
        return;
    }
    uint8_t bytes[MISSION_RECORD_BYTES];
    MissionCliRecordPack(request, context.characterId, TimeGetMinutes(), bytes);
    DATA_BLOB wrapped = {};
    if (!Protect(bytes, sizeof(bytes), &wrapped, true)) {
        LogMsg(2, "Reconnect record not wrapped (error %u): none kept", (unsigned)GetLastError());
        RecordDelete();
        return;
    }
    unsigned error = 0;
    HFile file = FileHasDefaultArchive() ? FileOpenById(RECORD_FILE, FILE_OPEN_WRITE, &error) : nullptr;
    const bool written = file && FileWrite(file, wrapped.pbData, wrapped.cbData) && FileWaitWrites(file);
    if (file)
        FileClose(file);
    MemZeroSecure(wrapped.pbData, wrapped.cbData);
    LocalFree(wrapped.pbData);
    if (!written)
        LogMsg(2, "Reconnect record not written (error %u)", error);
}

// The stored record when it is valid now.
bool RecordRead (MissionCliRecord * record) {
    MemZero(record, sizeof(*record));
    HFile file = FileHasDefaultArchive() ? FileOpenById(RECORD_FILE, FILE_OPEN_READ, nullptr) : nullptr;
    if (!file)
        return false;
    unsigned bytes = 0;
    const void * data = FileLock(file, &bytes);
    DATA_BLOB plain = {};
    const bool unwrapped = !FileLockFailed(file, data) && bytes && Protect((const uint8_t *)data, bytes, &plain, false);
    FileUnlock(file, data);
    FileClose(file);
    if (!unwrapped) {
        LogMsg(2, "Reconnect record of %u bytes does not unwrap: ignored", bytes);
        return false;
    }
    const bool valid = MissionCliRecordUnpack(plain.pbData, plain.cbData, TimeGetMinutes(), record);
    MemZeroSecure(plain.pbData, plain.cbData);
    LocalFree(plain.pbData);
    return valid;
}

//===========================================================================
// Connections
//===========================================================================
void Connect (const MissionCliConnectRequest & request, bool notice) {
    MissionCliContext & context = Context();
    UiLoadingParams loading = { request.mapId, 0, notice ? 1u : 0u };
    loading.sameMap = MapIsCreated() && request.mapId == context.mapId && context.map == MISSION_CLI_MAP_OUTPOST
        && request.mapTypeFlag == 1;
    Broadcast(UI_MSG_LOADING, &loading);
    context.travelFlags |= MISSION_TRAVEL_CONNECTING;
    context.travel.connect = request;
    context.travel.connect.guildValue = GuildCliGetHighMark();
    EventContextSetMapId(request.mapId);
    const MissionCliConnectRequest & made = context.travel.connect;
    NetCliConnectGameServer(made.connValue, made.mapId, made.serverBlock, made.key, made.guildValue,
        made.extraValue);
}

void BroadcastError (uint32_t code, const ExeAddr & block, uint32_t value) {
    UiMsgError error = { code, {}, value };
    static_assert(sizeof(error.address) == sizeof(block), "the error carries the whole server block");
    MemCopy(error.address, &block, sizeof(error.address));
    Broadcast(UI_MSG_ERROR, &error);
}

void OnMapReply (const void * payload, unsigned bytes) {
    MissionCliContext & context = Context();
    const bool cancelled = (context.travelFlags & MISSION_TRAVEL_REQUEST_CANCELLED) != 0;
    context.travelFlags &= ~(MISSION_TRAVEL_REQUESTING | MISSION_TRAVEL_REQUEST_CANCELLED);
    NetCliMapReply reply;
    if (bytes != sizeof(reply)) {
        LogMsg(2, "Map answer of %u bytes: dropped", bytes);
        return;
    }
    MemCopy(&reply, payload, sizeof(reply));
    const MissionCliMapRequest & last = context.travel.lastRequest;
    if (reply.error == 0) {
        // The player gave the request up: its answer connects nowhere.
        if (cancelled) {
            LogMsg(2, "Map answer for map %u after its request was cancelled: dropped", reply.mapId);
            return;
        }
        MissionCliConnectRequest request = {};
        request.connValue   = reply.gameType;
        request.mapId       = reply.mapId;
        request.mapTypeFlag = MapTypeFlag(reply.mapId);
        request.serverBlock = reply.address;
        request.key         = reply.serverValue;
        request.extraValue  = last.kind == REQUEST_DEFAULT ? last.defaultFlag : 0;
        Connect(request, true);
        return;
    }
    if (reply.error == MAP_ERROR_NO_SERVER && (last.kind == REQUEST_BY_TYPE || last.mapId != 0)) {
        LogMsg(2, "Map %u has no game server: any map of game type %u asked for", reply.mapId, GAME_TYPE_ANY_MAP);
        RequestToMap(GAME_TYPE_ANY_MAP, 0, TERRITORY_CURRENT, 0, VALUE_NONE);
        return;
    }
    if (reply.error == NET_ERROR_CANCELLED)
        return;
    LogMsg(2, "Map request refused with error %u", reply.error);
    BroadcastError(reply.error, reply.address, reply.value);
}

void OnConnected (const void * payload, unsigned bytes) {
    MissionCliContext & context = Context();
    context.travelFlags &= ~(MISSION_TRAVEL_CONNECTING | MISSION_TRAVEL_CONNECT_CANCELLED);
    NetCliGameConnected result;
    if (bytes != sizeof(result)) {
        LogMsg(2, "Game connection result of %u bytes: dropped", bytes);
        return;
    }
    MemCopy(&result, payload, sizeof(result));
    if (result.error == 0) {
        // One connection at a time: a second success ends the first one's game state before
        // the new one begins. A move still waiting is the new connection's.
        if (context.playerFlags & MISSION_PLAYER_CONNECTED) {
            LogMsg(2, "Game connection made while connected: the old game state ends first");
            const uint32_t kept = context.travelFlags & (MISSION_TRAVEL_MOVE_DEFERRED | MISSION_TRAVEL_RECORD_KEPT);
            MissionCliConnectionEnd();
            context.travelFlags |= kept;
        }
        context.playerFlags |= MISSION_PLAYER_CONNECTED;
        GuildCliClearPlayerGuild();
        MissionCliBuildSkillFiles();
    }
    BroadcastError(result.error, result.address, 0);
    if (context.travelFlags & MISSION_TRAVEL_MOVE_DEFERRED) {
        context.travelFlags &= ~MISSION_TRAVEL_MOVE_DEFERRED;
        const MissionCliConnectRequest deferred = context.travel.deferred;
        Connect(deferred, true);
        return;
    }
    context.travelFlags |= MISSION_TRAVEL_SETTLED;
    MissionCliReadyCheck();
}

void OnClosed (const void * payload, unsigned bytes) {
    MissionCliContext & context = Context();
    context.travelFlags |= MISSION_TRAVEL_SETTLED;
    uint32_t reason = NET_ERROR_CONN_LOST;
    if (bytes == sizeof(reason))
        MemCopy(&reason, payload, sizeof(reason));
    else
        LogMsg(2, "Game connection end of %u bytes", bytes);
    // Only a lost connection may be rejoined, and only one whose map was ready.
    if (reason == NET_ERROR_CONN_LOST && (context.travelFlags & MISSION_TRAVEL_RECORD_KEPT))
        RecordWrite();
    else
        RecordDelete();
    if (context.travelFlags & MISSION_TRAVEL_RECORD_KEPT) {
        context.travelFlags &= ~MISSION_TRAVEL_RECORD_KEPT;
        EventTimerKill(MissionCliRecordTimer, 0);
    }
    Broadcast(UI_MSG_MAP_LEFT, &reason);
    if (context.playerFlags & MISSION_PLAYER_CONNECTED)
        MissionCliConnectionEnd();
}

// The game-state clients, in the order they forget a game that ended.
struct ResetStep {
    const char * name;
    void      (* reset) ();
};
const ResetStep s_resetChain[] = {
    { "MissionCliManifestReset", MissionCliManifestReset },
    { "MissionCliContextReset",  MissionCliContextReset },
    { "AccountCliReset",         AccountCliReset },
    { "CinematicReset",          CinematicReset },
    { "CommCliResetHistory",     CommCliResetHistory },
    { "PartyCliReset",           PartyCliReset },
    { "CharCliContextReset",     CharCliContextReset },
    { "ItemCliReset",            ItemCliReset },
    { "GuildCliResetGuilds",     GuildCliResetGuilds },
    { "TradeCliReset",           TradeCliReset },
};

} // namespace

//===========================================================================
// Exports
//===========================================================================
uint32_t MissionCliGameTypeFromMapType (bool flag, uint32_t mapType) {
    // {flag 0, flag non-zero} by map type; GAME_TYPES where the type has none.
    const uint32_t N = GAME_TYPES;
    static const uint8_t s_types[][2] = {
        { 5, 6 }, { 5, 6 }, { N, 1 }, { N, 10 }, { 2, N }, { 3, 4 }, { 5, 6 }, { 5, 6 }, { 3, 4 }, { 3, 4 },
        { 3, N }, { 3, 4 }, { 7, 8 }, { 0, N }, { N, 1 }, { 5, N }, { N, 6 }, { N, N }, { N, 1 }, { 15, N },
        { N, 16 },
    };
    static_assert(ARRSIZE(s_types) == MAP_TYPES_LISTED, "a row for every listed map type");
    return mapType < ARRSIZE(s_types) ? s_types[mapType][flag ? 1 : 0] : GAME_TYPES;
}

void MissionCliRecordPack (const MissionCliConnectRequest & request, const uint8_t characterId[16], uint32_t minutes,
    uint8_t bytes[MISSION_RECORD_BYTES]) {
    ASSERT(characterId && bytes);
    bytes[0] = RECORD_VERSION;
    MemPutLe32(bytes + 1, ProgramGetBuild());
    MemPutLe32(bytes + 5, request.connValue);
    MemPutLe32(bytes + 9, request.mapId);
    MemPutLe32(bytes + 13, request.mapTypeFlag);
    MemCopy(bytes + 17, &request.serverBlock, sizeof(request.serverBlock));
    MemPutLe32(bytes + 41, request.key);
    MemPutLe32(bytes + 45, request.extraValue);
    MemCopy(bytes + 49, characterId, 16);
    MemPutLe32(bytes + 65, minutes);
    MemPutLe32(bytes + RECORD_CRC_AT, CrcCompute(0, bytes, RECORD_CRC_AT));
}

bool MissionCliRecordUnpack (const uint8_t bytes[], unsigned count, uint32_t minutes, MissionCliRecord * record) {
    ASSERT(record);
    MemZero(record, sizeof(*record));
    if (count != RECORD_BYTES || !bytes) {
        LogMsg(2, "Reconnect record of %u bytes: ignored", count);
        return false;
    }
    if (bytes[0] != RECORD_VERSION || MemGetLe32(bytes + 1) != ProgramGetBuild()) {
        LogMsg(2, "Reconnect record of version %u, build %u: ignored", bytes[0], MemGetLe32(bytes + 1));
        return false;
    }
    if (MemGetLe32(bytes + RECORD_CRC_AT) != CrcCompute(0, bytes, RECORD_CRC_AT)) {
        LogMsg(2, "Reconnect record damaged: ignored");
        return false;
    }
    const uint32_t written = MemGetLe32(bytes + 65);
    if (minutes < written || minutes - written > RECORD_MINUTES) {
        LogMsg(2, "Reconnect record written at minute %u, now %u: ignored", written, minutes);
        return false;
    }
    MissionCliConnectRequest & request = record->request;
    request.connValue   = MemGetLe32(bytes + 5);
    request.mapId       = MemGetLe32(bytes + 9);
    request.mapTypeFlag = MemGetLe32(bytes + 13);
    MemCopy(&request.serverBlock, bytes + 17, sizeof(request.serverBlock));
    request.key         = MemGetLe32(bytes + 41);
    request.extraValue  = MemGetLe32(bytes + 45);
    MemCopy(record->characterId, bytes + 49, sizeof(record->characterId));
    return true;
}

int MissionCliRecvRedirect (const void * data, void *) {
    const RedirectMsg & msg = *(const RedirectMsg *)data;
    const uint32_t flag = MapTypeFlag(msg.mapId);
    const uint32_t gameType = msg.mapId < MISSIONS
        ? MissionCliGameTypeFromMapType(flag != 0, ConstMissionGetClientData(msg.mapId).mapType) : GAME_TYPES;
    if (gameType >= GAME_TYPES) {
        LogMsg(2, "OnErrorRedirect: ms%d mp%d", msg.mapId, flag);
        return 1;
    }
    MissionCliTravelToMap(gameType, msg.mapId, TERRITORY_CURRENT, 0, VALUE_NONE);
    return 1;
}

int MissionCliRecvMove (const void * data, void *) {
    const MoveMsg & msg = *(const MoveMsg *)data;
    MissionCliContext & context = Context();
    // A move is ordered by the game server the client is on (or is joining): one that
    // arrives with no such connection, or names no map, is the server's mistake.
    if (!(context.playerFlags & MISSION_PLAYER_CONNECTED) && !(context.travelFlags & MISSION_TRAVEL_CONNECTING)) {
        LogMsg(2, "Move to map %u without a game connection: dropped", msg.mapId);
        return 1;
    }
    if (msg.mapId >= MISSIONS) {
        LogMsg(2, "Move to map %u outside the mission table: dropped", msg.mapId);
        return 1;
    }
    NetCliSetTerritory((uint32_t)(int32_t)(int8_t)(msg.territory & 0xFF));
    MissionCliObserveRequestEnded(true);
    MissionCliConnectRequest request = {};
    request.connValue   = msg.connValue;
    request.mapId       = msg.mapId;
    request.mapTypeFlag = msg.mapTypeFlag;
    request.serverBlock = msg.block;
    request.key         = msg.key;
    if (context.travelFlags & MISSION_TRAVEL_CONNECTING) {
        // Started once the connection being made has settled.
        request.guildValue = GuildCliGetHighMark();
        context.travel.deferred = request;
        context.travelFlags |= MISSION_TRAVEL_MOVE_DEFERRED;
        return 1;
    }
    Connect(request, true);
    return 1;
}

void MissionCliRecordTimer (const EventHandlerHdr &, const void *) {
    if (!(Context().travelFlags & MISSION_TRAVEL_RECORD_KEPT))
        return;
    RecordWrite();
    EventTimerSet(RECORD_SECONDS, MissionCliRecordTimer, 0);
}

void MissionCliOnNetEvent (const EventHandlerHdr & hdr, const void * data) {
    EventNetHdr head;
    if (!data || hdr.bytes < sizeof(head))
        return;
    MemCopy(&head, data, sizeof(head));
    if (head.key != 0 || head.bytes > hdr.bytes - sizeof(head))
        return;
    if (head.code == NET_RESULT_MAP) {
        // A request ends the one before it, whose answer still comes, cancelled: that answer
        // leaves the newer request waiting.
        uint32_t error = 0;
        if (head.bytes >= sizeof(error))
            MemCopy(&error, (const uint8_t *)data + sizeof(head), sizeof(error));
        const bool superseded = error == NET_ERROR_CANCELLED && s_answersOwed > 1;
        s_answersOwed = superseded ? s_answersOwed - 1 : 0;
        if (superseded)
            return;
    }
    MissionCliOnTravelResult(head.code, (const uint8_t *)data + sizeof(head), head.bytes);
}

bool MissionCliOnTravelResult (uint32_t code, const void * payload, unsigned bytes) {
    switch (code) {
        case NET_RESULT_MAP:            OnMapReply(payload, bytes); return true;
        case NET_RESULT_GAME_CONNECTED: OnConnected(payload, bytes); return true;
        case NET_RESULT_GAME_CLOSED:    OnClosed(payload, bytes); return true;
        default:                        return false;
    }
}

void MissionCliNetAttach () {
    EventRegisterHandler(EVENT_NET, MissionCliOnNetEvent, 0);
}

void MissionCliNetDetach () {
    EventUnregisterHandler(EVENT_NET, MissionCliOnNetEvent);
    // The connection's end will not be heard: it ends here for the game state.
    if (Context().playerFlags & MISSION_PLAYER_CONNECTED)
        MissionCliConnectionEnd();
    RecordDelete();
}

void MissionCliTravelDefault (const void * record) {
    MissionCliMapRequest request = {};
    request.kind        = REQUEST_DEFAULT;
    request.gameType    = GAME_TYPE_DEFAULT;
    request.territory   = TERRITORY_CURRENT;
    request.defaultFlag = record != nullptr;
    StartRequest(request);
}

void MissionCliTravelByType (uint32_t gameType, const uint8_t block[16]) {
    ASSERT(block);
    MissionCliMapRequest request = {};
    request.kind      = REQUEST_BY_TYPE;
    request.gameType  = gameType;
    request.territory = TERRITORY_CURRENT;
    request.value     = VALUE_NONE;
    MemCopy(request.block, block, sizeof(request.block));
    StartRequest(request);
}

void MissionCliTravelToMap (uint32_t gameType, uint32_t mapId, int32_t territory, uint32_t district, uint32_t value) {
    RequestToMap(gameType, mapId, territory, district, value);
}

bool MissionCliTravelRetry () {
    const MissionCliMapRequest last = Context().travel.lastRequest;
    if (last.kind == 0)
        return false;
    if (last.kind == REQUEST_TO_MAP)
        return RequestToMap(last.gameType, last.mapId, last.territory, last.district, last.value);
    return StartRequest(last);
}

void MissionCliTravelCancel () {
    MissionCliContext & context = Context();
    if ((context.travelFlags & MISSION_TRAVEL_REQUESTING) && !(context.travelFlags & MISSION_TRAVEL_REQUEST_CANCELLED)) {
        context.travelFlags |= MISSION_TRAVEL_REQUEST_CANCELLED;
        NetCliCancel(CANCEL_MAP_REQUESTS);
    }
    if ((context.travelFlags & MISSION_TRAVEL_CONNECTING) && !(context.travelFlags & MISSION_TRAVEL_CONNECT_CANCELLED)) {
        context.travelFlags |= MISSION_TRAVEL_CONNECT_CANCELLED;
        NetCliCancel(CANCEL_CONNECTIONS);
    }
}

void MissionCliDisconnect () {
    MissionCliContext & context = Context();
    if ((context.travelFlags & MISSION_TRAVEL_CONNECTING) && !(context.travelFlags & MISSION_TRAVEL_CONNECT_CANCELLED)) {
        context.travelFlags |= MISSION_TRAVEL_CONNECT_CANCELLED;
        NetCliCancel(CANCEL_CONNECTIONS);
    }
    NetCliCloseGameServer();
}

bool MissionCliIsTravelling () {
    return (Context().travelFlags & (MISSION_TRAVEL_REQUESTING | MISSION_TRAVEL_CONNECTING)) != 0;
}

void MissionCliGetServerBlock (ExeAddr * out) {
    ASSERT(out);
    *out = Context().travel.connect.serverBlock;
}

bool MissionCliReconnect () {
    MissionCliRecord record;
    if (!RecordRead(&record))
        return false;
    GuildCliClearPlayerGuild();
    Connect(record.request, false);
    return true;
}

bool MissionCliReconnectMatches (const uint8_t characterId[16]) {
    ASSERT(characterId);
    MissionCliRecord record;
    return RecordRead(&record) && MemCmp(record.characterId, characterId, sizeof(record.characterId)) == 0;
}

void MissionCliReconnectGetBlock (ExeAddr * out) {
    ASSERT(out);
    MissionCliRecord record;
    RecordRead(&record);
    *out = record.request.serverBlock;
}

void MissionCliReconnectForget () {
    RecordDelete();
}

void MissionCliReconnectStart () {
    MissionCliContext & context = Context();
    // The record names the connection the map is ready on: a 403 before any connection
    // was made has none to keep (and no game thread timer to run on).
    if (!(context.playerFlags & MISSION_PLAYER_CONNECTED)) {
        LogMsg(2, "Map ready without a game connection: no reconnect record kept");
        return;
    }
    context.travelFlags |= MISSION_TRAVEL_RECORD_KEPT;
    RecordWrite();
    // Neither the flags nor the request change before the connection ends: a record
    // that is not kept now never is, and needs no timer.
    if (!RecordKeepable())
        return;
    EventTimerKill(MissionCliRecordTimer, 0);
    EventTimerSet(RECORD_SECONDS, MissionCliRecordTimer, 0);
}

void MissionCliConnectionEnd () {
    for (const ResetStep & step : s_resetChain) {
        if (s_resetTrace)
            s_resetTrace(step.name);
        step.reset();
    }
    Context().playerFlags &= ~MISSION_PLAYER_CONNECTED;
}

//===========================================================================
// The interface's calls
//===========================================================================
void MissionCliRequestMap (uint32_t gameType, uint32_t map, int32_t territory, uint32_t district, int32_t language) {
    ++s_calls.mapRequests;
    MissionCliTravelToMap(gameType, map, territory, district, (uint32_t)language);
}

void MissionCliRequestGuildHall (const uint32_t request[9]) {
    ASSERT(request);
    ++s_calls.guildHallRequests;
    // The hall is the guild's whose key leads the record: the only request that carries a
    // block to the login server (its game type makes it message 37).
    uint8_t key[16];
    MemCopy(key, request, sizeof(key));
    MissionCliTravelByType(GAME_TYPE_GUILD_HALL, key);
}

void MissionCliRequestOutpost () {
    ++s_calls.outpostRequests;
    MissionCliTravelToMap(GAME_TYPE_ANY_MAP, 0, TERRITORY_CURRENT, 0, VALUE_NONE);
}

void MissionCliPrepareCreation (const NetCliCharacterInfo * record) {
    ++s_calls.creations;
    s_calls.creationPvp = record != nullptr;
    // The login server chooses creation's map and server; the game server learns from the
    // connection's extra value whether a record came with it.
    MissionCliTravelDefault(record);
}

void MissionCliContinue () {
    ++s_calls.continues;
    MissionCliTravelRetry();
}

void MissionCliCancelRequest () {
    ++s_calls.cancels;
    MissionCliTravelCancel();
}

bool MissionCliIsBusy () {
    return MissionCliIsTravelling();
}

bool MissionCliHasResumableGame () {
    return MissionCliReconnectMatches(Context().characterId);
}

bool MissionCliRejoinSavedGame () {
    ++s_calls.rejoins;
    return MissionCliReconnect();
}

void MissionCliDeleteSavedGame () {
    ++s_calls.deletes;
    MissionCliReconnectForget();
}

void MissionCliNoteConnectionEnded () {
    MissionCliConnectionEnd();
}

MissionCliTravelCalls & MissionCliTravelGetCalls () {
    return s_calls;
}

void MissionCliSetResetTrace (MissionCliResetTrace trace) {
    s_resetTrace = trace;
}

void MissionCliSetTravelTrace (MissionCliTravelTrace trace) {
    s_travelTrace = trace;
}
