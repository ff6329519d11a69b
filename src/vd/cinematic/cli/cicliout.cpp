// Every call the scene makes outside the client, in one place: each is traced as its
// name and argument words, then made. The scene's post-processing level is the followed
// bloom level, its "saturation" pair the motion blur's amount and zoom (both rest at
// 0 and 1, as the pair does), and its terrain flag switches the terrain's building on
// (non-zero) or holds it (0).
#include <initializer_list>
#include "base/rtl/file.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/services/postproc/postproc.h"
#include "net/msg/msg.h"
#include "vd/agentview/agentview.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/cinematic/cli/ciclilocal.h"
#include "vd/download/download.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"

namespace {

// Set by the tests only.
void (* s_trace) (const char * call, unsigned count, const uint32_t words[]);

// Keeps the exact bits, where a plain conversion would lose the fraction: 1.0f becomes 0x3F800000,
// not 1.
uint32_t W (float value) {
    return CineFloatBits(value);
}

// The words sit in a temporary array that is gone when the traced call's statement ends, so a
// trace function must copy what it keeps. A call without arguments reports a count of 0.
void Trace (const char call[], std::initializer_list<uint32_t> words = {}) {
    if (s_trace)
        s_trace(call, (unsigned)words.size(), words.begin());
}

} // namespace

#if defined(VD_TEST_BUILD)
// Null turns tracing off again, which is also the state at the start.
void CinematicSetTraceForTests (CinematicTrace trace) {
    s_trace = trace;
}
#endif

// Makes no trace entry. The data goes on as it is: for some messages a pointer, for others the
// value itself in the pointer.
void CineBroadcast (uint32_t msgId, void * data) {
    FrameBroadcastMsg(msgId, data, nullptr);
}

//===========================================================================
// Modes, downloads and the server
//===========================================================================
void CineMapBegin () {
    // Traced before the map check, so a trace shows what the scene asked for, even where there was
    // no map to act on it.
    Trace("MapBeginCinematic");
    // A server beginning a scene before the map loaded: no map mode to switch.
    if (MapIsCreated())
        MapBeginCinematic();
}

void CineMapEnd () {
    Trace("MapEndCinematic");
    MapEndCinematic();
}

void CineAvBegin () {
    Trace("AvBeginCinematic");
    AvBeginCinematic();
}

void CineAvEnd () {
    Trace("AvEndCinematic");
    AvEndCinematic();
}

void CineDownloadHold (bool hold) {
    // The flag is traced as 1 for holding and 0 for letting go.
    Trace("DownloadSuspend", { hold });
    DownloadSuspend(hold);
}

void CineSendSkip () {
    Trace("Send105");
    // With no game connection the request is traced but nothing is sent. The message is its number
    // alone, a single word.
    if (MsgConn * conn = NetCliGetGameConn()) {
        const uint32_t msg[] = { 105 };
        MsgConnSend(conn, sizeof(msg), msg);
    }
}

// Asks the mission client, not the map module whose MapGetId the log line in ReplaceScript uses.
// Reads like this one are not traced.
uint32_t CineMapId () {
    return MissionCliGetMapId();
}

//===========================================================================
// Sound
//===========================================================================
HSound CinePlaySound (uint32_t fileId, uint32_t flags, const MathVec3 * at) {
    // A null position means a sound without a place. The trace tells the two apart by name and by
    // count, five words against two.
    if (at)
        Trace("SndPlayAt", { fileId, flags, W(at->x), W(at->y), W(at->z) });
    else
        Trace("SndPlay", { fileId, flags });
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    SndPlayInfo info;
    info.flags = flags;
    if (at) {
        // Added after the trace, which therefore shows the caller's flags without the 3D one.
        info.flags |= SND_FLAG_3D;
        info.position[0] = at->x;
        info.position[1] = at->y;
        info.position[2] = at->z;
    }
    // The handle passes to the caller; CineSoundStop is what closes it.
    return SndPlayEx(path, info);
}

void CineSoundSetVolume (HSound sound, float volume) {
    // The trace carries the volume alone; the sound's handle is not in it.
    Trace("SndSetVolume", { W(volume) });
    SndSetVolume(sound, volume);
}

void CineSoundStop (HSound sound) {
    Trace("SndStop", { 500 });
    SndStop(sound, 500);
    // Closed right after the fade is started, so the caller must forget the handle and not stop or
    // adjust the sound through it again.
    HandleClose(sound);
}

float CineTypeVolumeGet (unsigned type) {
    return SndGetTypeVolume(type);
}

void CineTypeVolumeSet (unsigned type, float volume) {
    Trace("SndSetTypeVolume", { type, W(volume) });
    SndSetTypeVolume(type, volume);
}

void CineTypeFade (unsigned type, float scale, uint32_t ms) {
    Trace("SndFadeType", { type, W(scale), ms });
    SndFadeType((int)type, scale, ms);
}

void CineGlobalValueSet (uint32_t key, int value) {
    // A negative value is traced as its two's complement word: -1 shows as 0xFFFFFFFF.
    Trace("SndSetGlobalValue", { key, (uint32_t)value });
    SndSetGlobalValue(key, value);
}

void CineCallbackAdd (uint32_t key, void (* proc) (void *)) {
    // Only the key is traced, not the procedure. The key is also what CineCallbackRemove takes, so
    // the caller has to keep it.
    Trace("SndRegisterCallback", { key });
    SndRegisterCallback(proc, key, nullptr);
}

void CineCallbackRemove (uint32_t key) {
    Trace("SndUnregisterCallback", { key });
    SndUnregisterCallback(key);
}

//===========================================================================
// Characters
//===========================================================================
void CineCharFade (AgentId agent, float alpha, uint32_t ms) {
    // The character calls trace the agent first and pass it on without checking it here.
    Trace("AvCharFadeTo", { agent, W(alpha), ms });
    AvCharFadeTo(agent, alpha, ms);
}

void CineCharWeaponsHidden (AgentId agent, bool hidden) {
    Trace("AvCharSetWeaponsHidden", { agent, hidden });
    AvCharSetWeaponsHidden(agent, hidden);
}

void CineCharAnimate (AgentId agent, uint32_t animation, bool loop, uint32_t offset) {
    // The loop flag takes a word of its own, so a trace function sees four words whether or not
    // the animation loops.
    Trace("AvCharAnimate", { agent, animation, loop, offset });
    AvCharAnimate(agent, animation, loop, offset);
}

void CineCharAnimateLoopEnd (AgentId agent) {
    Trace("AvCharAnimateLoopEnd", { agent });
    AvCharAnimateLoopEnd(agent);
}

void CineCharSequencePlay (AgentId agent, uint32_t sequence, bool loop) {
    Trace("AvCharPlaySequence", { agent, sequence, loop });
    AvCharPlaySequence(agent, sequence, loop);
}

void CineCharSequenceStop (AgentId agent, uint32_t sequence) {
    Trace("AvCharStopSequence", { agent, sequence });
    AvCharStopSequence(agent, sequence);
}

void CineCharSequenceValue (AgentId agent, uint32_t sequence, float weight) {
    Trace("AvCharSetSequenceValue", { agent, sequence, W(weight) });
    AvCharSetSequenceValue(agent, sequence, weight);
}

void CineCharLipSync (AgentId agent, HSound sound) {
    // The trace names the agent only; which sound drives the lips is left out.
    Trace("AvCharSetLipSync", { agent });
    AvCharSetLipSync(agent, sound);
}

void CineCharStopLipSync (AgentId agent) {
    Trace("AvCharStopLipSync", { agent });
    AvCharStopLipSync(agent);
}

//===========================================================================
// Map and post-processing
//===========================================================================
void CineEnvFade (uint32_t from, uint32_t to, float seconds) {
    // Without a map the fade is traced and then dropped; it is not kept for a map that loads
    // later.
    Trace("MapEnvFade", { from, to, W(seconds) });
    if (MapIsCreated())
        MapEnvFade(from, to, seconds);
}

void CineTerrainFlag (uint32_t value) {
    // Any non-zero value counts as on: 7 is traced as 1 and reaches the map as true.
    Trace("MapTerrainSetUpdate", { value != 0 });
    if (MapIsCreated())
        MapTerrainSetUpdate(value != 0);
}

// Without a map the ground counts as lying at 0, so a caller gets a usable height in either case.
// Not traced, as it changes nothing.
float CineGroundAltitude (float x, float y) {
    if (!MapIsCreated())
        return 0;
    const MapPoint point = { x, y, 0, 0 };
    return MapGetAltitude(point, 0);
}

void CinePostFadeIn (float seconds) {
    Trace("PostProcFadeIn", { W(seconds) });
    PostProcFadeIn(seconds);
}

void CinePostFadeOut (float seconds) {
    Trace("PostProcFadeOut", { W(seconds) });
    PostProcFadeOut(seconds);
}

void CinePostLevel (float level) {
    // Traced under the name of the function called, not of this wrapper, so tests match on the
    // outside module's names. The same holds for the calls around it.
    Trace("PostProcSetBloomTarget", { W(level) });
    PostProcSetBloomTarget(level);
}

void CinePostSaturation (float a, float b) {
    Trace("PostProcSetMotionBlur", { W(a), W(b) });
    PostProcSetMotionBlur(a, b);
}

void CinePostTint (float amount, uint32_t rgb, float factor) {
    Trace("PostProcSetTint", { W(amount), rgb, W(factor) });
    // The colour goes by address, and that address is this function's own parameter: it is valid
    // only until the call returns.
    PostProcSetTint(amount, &rgb, factor);
}
