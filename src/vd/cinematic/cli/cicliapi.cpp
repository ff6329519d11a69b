// The cinematic client (see cinematiccli.h): its context in slot 12, the server's eight
// cinematic messages, the skip request, and the start, frame and end of a scene.
#include <cstring>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/map/map.h"
#include "net/msg/msg.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/cinematic/cli/ciclilocal.h"
#include "vd/net/cli/netcli.h"

namespace {

// Bounds a single chunk, in the definition of message 262 and in ScriptDataMsg alike, so both
// change with it. The whole script has its own bound, CINEMATIC_SCRIPT_MAX_BYTES.
const uint32_t SCRIPT_CHUNK_MAX = 1024;
// Counts the terminator too: a name keeps at most 79 characters.
const unsigned NAME_CHARS       = 80;

// Between messages either a script exists or chunks are gathering, not both: the first chunk ends
// the old script, and building a script empties the data.
struct Context {
    CineScript *    script = nullptr;
    TArray<uint8_t> data{256};          // chunks of the script being received
    // Stays set until the closing empty chunk, a message 259 or a reset. Without it, the chunks
    // after the discarded ones would gather as a script that starts in its middle.
    bool            overflow = false;   // the script outgrew the bound: its chunks are dropped
};

// Both ways to a new context, the slot's create procedure and the first use in Ctx, pass here, so
// the cinematic agent class is defined whenever a context exists.
Context * ContextCreate () {
    CineAgentDefine();
    return new Context;
}

void * ContextCreateProc () {
    return ContextCreate();
}

// Does not go through EndScript: no mode is switched back, no message goes out and the download
// hold is not lifted.
void ContextDestroyProc (void * value) {
    Context * context = (Context *)value;
    ScriptFree(context->script);
    delete context;
}

// The constructor runs while the program's statics are initialised, so the slot has its procedures
// without any explicit setup call.
struct ContextRegistration {
    ContextRegistration () {
        PropRegisterCreateProc(PROP_SLOT_CINEMATIC, ContextCreateProc);
        PropRegisterDestroyProc(PROP_SLOT_CINEMATIC, ContextDestroyProc);
    }
} s_contextRegistration;

// Only the default context is filled on demand; in any other, an empty slot is a broken
// precondition and asserts.
Context & Ctx () {
    Context * context = (Context *)PropGet(PROP_SLOT_CINEMATIC);
    if (!context && PropIsDefault()) {
        // The process's default context fills its slots on first use.
        context = ContextCreate();
        PropSet(PROP_SLOT_CINEMATIC, context);
    }
    ASSERT(context);
    return *context;
}

// The scene's modes end: only a begun script switched them on, so a script that was
// built but never begun is just destroyed.
void EndScript (Context & c, bool announce) {
    CineScript * script = c.script;
    // Cleared before the end steps, so code they call already sees CinematicIsRunning answer false
    // and cannot end the same script again.
    c.script = nullptr;
    if (!ScriptIsBegun(script)) {
        ScriptDestroy(script);
        return;
    }
    ScriptEnd(script);
    CineMapEnd();
    CineAvEnd();
    ScriptDestroy(script);
    // By now the script is destroyed, so a receiver of this message finds no scene. A map change
    // passes false here, yet the modes and the download hold are still undone.
    if (announce)
        CineBroadcast(CINEMATIC_UI_MSG_END, nullptr);
    CineDownloadHold(false);
}

// A new scene arrives while one exists: the old one goes first.
void ReplaceScript (Context & c) {
    if (!c.script)
        return;
    // Only a begun script is stopped and logged; one merely built goes quietly through EndScript.
    // The log shows -1 when there is no map.
    if (ScriptIsBegun(c.script)) {
        LogMsg(0, "Cinematic already running (map #%d)", MapIsCreated() ? MapGetId() : -1);
        ScriptStop(c.script);
    }
    EndScript(c, true);
}

// Takes what EndScript gives back: map mode, agent view mode and download hold. A step added here
// needs its counterpart there. The caller provides a script that has not begun.
void BeginScene (Context & c, uint32_t withScript) {
    ScriptBegin(c.script);
    CineMapBegin();
    CineAvBegin();
    CineBroadcast(CINEMATIC_UI_MSG_BEGIN, (void *)(uintptr_t)withScript);
    CineDownloadHold(true);
}

// Messages naming a script that does not exist are the server's fault.
bool HaveScript (const Context & c, unsigned msgId) {
    if (c.script)
        return true;
    LogMsg(2, "Cinematic message %u without a script; ignored", msgId);
    return false;
}

//===========================================================================
// Server messages
//===========================================================================
struct SkipCountMsg {
    // The message structs follow the s_recv tables below field by field. An integer fills a 32-bit
    // word here whatever its size in the table, so the order and number of fields must agree.
    uint32_t id, votes, needed;
};
struct WordMsg {
    uint32_t id, value;
};
struct CharacterMsg {
    uint32_t id, token, agent;
    wchar_t  name[NAME_CHARS];
};
struct ScriptDataMsg {
    uint32_t id, count;
    uint8_t  bytes[SCRIPT_CHUNK_MAX];
};

// The script stays in the context after the stop; CinematicUpdateCamera removes it once
// ScriptIsOver answers true. With no script the message is ignored without a log line.
int RecvStop (const void *, void *) {
    Context & c = Ctx();
    if (c.script)
        ScriptStop(c.script);
    return 1;
}

int RecvSkipCount (const void * data, void *) {
    const SkipCountMsg & msg = *(const SkipCountMsg *)data;
    Context & c = Ctx();
    if (c.script && ScriptIsBegun(c.script)) {
        // The array lives on this stack frame, so receivers may use it only during the broadcast.
        uint32_t words[] = { msg.votes, msg.needed };
        CineBroadcast(CINEMATIC_UI_MSG_SKIP_COUNT, words);
    }
    return 1;
}

int RecvStartGroup (const void * data, void *) {
    Context & c = Ctx();
    if (HaveScript(c, 258))
        ScriptStartGroup(c.script, ((const WordMsg *)data)->value);
    return 1;
}

int RecvBeginEmpty (const void * data, void *) {
    Context & c = Ctx();
    ReplaceScript(c);
    c.script = ScriptCreate(nullptr, 0);
    // Chunks of a script still being received are dropped too; otherwise they would become the
    // front of the next script.
    c.data.Clear();
    c.overflow = false;
    BeginScene(c, 0);
    // Sent after the begin message, so the panel learns of the new scene before it is told that
    // there is no skipping.
    if (((const WordMsg *)data)->value)
        CineBroadcast(CINEMATIC_UI_MSG_NO_SKIP, nullptr);
    return 1;
}

int RecvDefineCharacter (const void * data, void *) {
    const CharacterMsg & msg = *(const CharacterMsg *)data;
    Context & c = Ctx();
    if (!HaveScript(c, 260))
        return 1;
    wchar_t name[NAME_CHARS];
    // The message is const and its name may fill all 80 characters, so the terminator is forced in
    // a copy. An 80-character name loses its last one.
    memcpy(name, msg.name, sizeof(name));
    name[NAME_CHARS - 1] = 0;
    ScriptDefineCharacter(c.script, msg.token, msg.agent, name);
    return 1;
}

int RecvBegin (const void *, void *) {
    Context & c = Ctx();
    if (!HaveScript(c, 261))
        return 1;
    // A second begin would switch the modes and the download hold on again, while EndScript undoes
    // them once.
    if (ScriptIsBegun(c.script)) {
        LogMsg(2, "Cinematic script begun twice; ignored");
        return 1;
    }
    BeginScene(c, 1);
    return 1;
}

// Gathers chunks until one with count 0 closes the script. A script of 1500 bytes may come as
// 1024, 476 and 0: the first two are appended, the third builds it. The built script then waits
// for message 261.
int RecvScriptData (const void * data, void *) {
    const ScriptDataMsg & msg = *(const ScriptDataMsg *)data;
    Context & c = Ctx();
    // Comes before the checks, so even a chunk that is then dropped ends the scene that was there.
    ReplaceScript(c);
    if (msg.count > SCRIPT_CHUNK_MAX) {
        LogMsg(2, "Cinematic script chunk of %u bytes; dropped", msg.count);
        return 1;
    }
    if (msg.count) {
        // The rest of an oversized script is no script either: it waits for the end.
        if (c.overflow)
            return 1;
        // Exactly the bound still fits: 1024 full chunks make 1048576 bytes and pass, and one byte
        // more discards everything.
        if (c.data.Count() + msg.count > CINEMATIC_SCRIPT_MAX_BYTES) {
            LogMsg(2, "Cinematic script data past %u bytes; discarded", CINEMATIC_SCRIPT_MAX_BYTES);
            c.data.Clear();
            c.overflow = true;
            return 1;
        }
        c.data.AddRange(msg.bytes, msg.count);
        return 1;
    }
    // After an overflow the data is empty, so this builds an empty script and the messages that
    // follow still find one.
    c.script = ScriptCreate(c.data.Ptr(), c.data.Count());
    c.data.Clear();
    c.overflow = false;
    return 1;
}

// Only marks the script; what is left in it still runs, and the camera update ends the scene
// afterwards.
int RecvFinish (const void *, void *) {
    Context & c = Ctx();
    if (HaveScript(c, 263))
        ScriptSetFinish(c.script);
    return 1;
}

//===========================================================================
// The table
//===========================================================================
#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)
const uint32_t U8 = FIELD(INT, 0, 1);

const uint32_t s_send105[] = { 105 };

const uint32_t s_recv256[] = { 256 };
const uint32_t s_recv257[] = { 257, U8, U8 };
const uint32_t s_recv258[] = { 258, U8 };
const uint32_t s_recv259[] = { 259, U8 };
// Token in 4 bytes, agent in 2, then the name, bounded by the same NAME_CHARS as the array in
// CharacterMsg.
const uint32_t s_recv260[] = { 260, FIELD(INT, 0, 4), FIELD(INT, 0, 2), FIELD(STRING, 1, NAME_CHARS) };
const uint32_t s_recv261[] = { 261 };
const uint32_t s_recv262[] = { 262, FIELD(ARRAY_COUNT, 0, SCRIPT_CHUNK_MAX), FIELD(VAR_BLOB, 0, 0) };
const uint32_t s_recv263[] = { 263 };
#undef FIELD

// Takes the length from the array itself, so a definition can gain fields without a count to
// adjust. It needs the named array, not a pointer to it.
#define ROW(def, proc) { def, ARRSIZE(def), proc }
const MsgDef s_sendDefs[] = {
    ROW(s_send105, nullptr),
};
const MsgDef s_recvDefs[] = {
    ROW(s_recv256, RecvStop),
    ROW(s_recv257, RecvSkipCount),
    ROW(s_recv258, RecvStartGroup),
    ROW(s_recv259, RecvBeginEmpty),
    ROW(s_recv260, RecvDefineCharacter),
    ROW(s_recv261, RecvBegin),
    ROW(s_recv262, RecvScriptData),
    ROW(s_recv263, RecvFinish),
};
#undef ROW
static_assert(ARRSIZE(s_recvDefs) == 8, "the cinematic client receives 8 messages");

void Register () {
    NetCliGameRegisterRows(s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}

const NetCliGameRegistration s_registration(Register);

} // namespace

//===========================================================================
// Interface
//===========================================================================
uint32_t CinematicRequestSkip () {
    if (Ctx().script)
        CineSendSkip();
    return 0;
}

bool CinematicIsRunning () {
    return Ctx().script != nullptr;
}

void CinematicUpdateCamera (float seconds, MathVec3 * position, MathVec3 * lookAt, float * fov,
        uint32_t * cameraFlags) {
    Context & c = Ctx();
    ASSERT(c.script);
    *cameraFlags = 0;
    // Time moves first, so the camera read next belongs to the new moment and not to the last
    // frame.
    ScriptAdvance(c.script, seconds);
    ScriptGetCamera(c.script, position, lookAt, fov, cameraFlags);
    // Checked after the camera was read, because EndScript destroys the script. The last frame
    // thus still gets a camera, along with the ended flag.
    if (ScriptIsOver(c.script)) {
        *cameraFlags |= CINEMATIC_CAMERA_ENDED;
        EndScript(c, true);
    }
}

void CinematicReset () {
    Context & c = Ctx();
    if (c.script)
        EndScript(c, false);
    // Needed even without a script: a transfer cut off by the map change would otherwise run into
    // the next map's first chunk.
    c.data.Clear();
    c.overflow = false;
}

#if defined(VD_TEST_BUILD)
const MsgDef * CinematicCliRecvDefsForTests (unsigned * count) {
    *count = ARRSIZE(s_recvDefs);
    return s_recvDefs;
}
#endif
