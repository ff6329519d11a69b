// Inside the cinematic client: the statement table, the script with its camera, and the
// calls the scene makes outside the client.
//
// Game thread only.
#pragma once
#include <cstdint>
#include <cstring>
#include "base/rtl/array.h"
#include "engine/sound/snd.h"
#include "base/rtl/mathutil.h"
#include "engine/agent/agent.h"

// Cinematic object agents (cicliagent.cpp): registered with the context.
void CineAgentDefine ();

//===========================================================================
// Statement table (cicommand.cpp)
//===========================================================================
const unsigned CINE_STATEMENTS = 95;

// Field encodings on the wire.
const uint8_t CINE_ENC_BYTE   = 0;
const uint8_t CINE_ENC_U16    = 1;
const uint8_t CINE_ENC_U32    = 2;
const uint8_t CINE_ENC_STRING = 3;
const uint8_t CINE_ENC_U32B   = 4;

// Field targets: where a value goes in the record.
const uint8_t CINE_TO_STATEMENT  = 0;
const uint8_t CINE_TO_GROUP      = 1;
const uint8_t CINE_TO_TIME       = 2;     // ms -> seconds
const uint8_t CINE_TO_A_FLOAT    = 7;
const uint8_t CINE_TO_B_ANGLE16  = 8;
const uint8_t CINE_TO_C_ANGLE8   = 9;
const uint8_t CINE_TO_D          = 10;
const uint8_t CINE_TO_A_ANGLE8   = 11;
const uint8_t CINE_TO_B          = 12;
const uint8_t CINE_TO_B2         = 13;
const uint8_t CINE_TO_A          = 14;
const uint8_t CINE_TO_C          = 15;
const uint8_t CINE_TO_A2         = 16;
const uint8_t CINE_TO_B3         = 17;
const uint8_t CINE_TO_C2         = 18;
const uint8_t CINE_TO_A3         = 19;
const uint8_t CINE_TO_B_FLOAT    = 20;
const uint8_t CINE_TO_C_FLOAT    = 21;
const uint8_t CINE_TO_D_FLOAT    = 22;
const uint8_t CINE_TO_LOOP_ID    = 23;
const uint8_t CINE_TO_END        = 24;

struct CineField {
    uint8_t encoding;
    uint8_t target;
};
const unsigned CINE_FIELDS_MAX = 10;
struct CineStatementDef {
    const char * name;
    CineField    fields[CINE_FIELDS_MAX];   // up to a CINE_TO_END field
};
// Null for a number without a definition (or past the table).
const CineStatementDef * CineStatementFind (uint32_t statement);

// Statement numbers the script treats apart.
const uint32_t CINE_WAIT                = 1;
const uint32_t CINE_POSITION_DEFINE     = 8;
const uint32_t CINE_POSITION_GROUND     = 9;
const uint32_t CINE_CAMERA_ANGLE        = 23;
const uint32_t CINE_CAMERA_ANGLE_START  = 24;
const uint32_t CINE_CAMERA_FOV          = 25;
const uint32_t CINE_CAMERA_FOV_START    = 26;
const uint32_t CINE_LOOK_AT_CHARACTER   = 29;
const uint32_t CINE_LOOK_AT_POSITION    = 30;
const uint32_t CINE_LOOK_AT_RELATIVE    = 31;
const uint32_t CINE_LOOK_AT_START       = 32;
const uint32_t CINE_LOOK_AT_FOLLOW      = 33;
const uint32_t CINE_REPEAT              = 90;

//===========================================================================
// The script (cicliscript.cpp, ciclicamera.cpp)
//===========================================================================
struct CineScript;

// Parses data (null with 0 bytes: an empty script); never fails.
CineScript * ScriptCreate (const uint8_t data[], unsigned bytes);
void         ScriptDestroy (CineScript * script);
// Frees the script without its end steps: for a context going away (at the process's end
// the sound, agent and post-processing modules it would call are gone before it).
void         ScriptFree (CineScript * script);
void         ScriptBegin (CineScript * script);
void         ScriptEnd (CineScript * script);
void         ScriptStop (CineScript * script);
void         ScriptStartGroup (CineScript * script, uint32_t group);
void         ScriptAdvance (CineScript * script, float seconds);
void         ScriptDefineCharacter (CineScript * script, uint32_t token, AgentId agent, const wchar_t name[]);
void         ScriptGetCamera (CineScript * script, MathVec3 * position, MathVec3 * lookAt, float * fov,
    uint32_t * cameraFlags);
void         ScriptCaptureCamera (CineScript * script);
bool         ScriptIsBegun (const CineScript * script);
void         ScriptSetFinish (CineScript * script);
// Finishing and nothing left to run.
bool         ScriptIsOver (const CineScript * script);

const float  CINE_DEFAULT_FOV = 1.308997f;       // 75 degrees

// A float's bits, as records and traces carry floats.
inline uint32_t CineFloatBits (float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}
// Radians into -pi..pi.
float CineWrapAngle (float radians);

//===========================================================================
// Outside calls (cicliout.cpp): each traced, then made
//===========================================================================
void   CineBroadcast (uint32_t msgId, void * data);
void   CineMapBegin ();
void   CineMapEnd ();
void   CineAvBegin ();
void   CineAvEnd ();
void   CineDownloadHold (bool hold);
void   CineSendSkip ();
uint32_t CineMapId ();

HSound CinePlaySound (uint32_t fileId, uint32_t flags, const MathVec3 * at);
void   CineSoundSetVolume (HSound sound, float volume);
void   CineSoundStop (HSound sound);                   // 500 ms fade, then closed
float  CineTypeVolumeGet (unsigned type);
void   CineTypeVolumeSet (unsigned type, float volume);
void   CineTypeFade (unsigned type, float scale, uint32_t ms);
void   CineGlobalValueSet (uint32_t key, int value);
void   CineCallbackAdd (uint32_t key, void (* proc) (void *));
void   CineCallbackRemove (uint32_t key);

void   CineCharFade (AgentId agent, float alpha, uint32_t ms);
void   CineCharWeaponsHidden (AgentId agent, bool hidden);
void   CineCharAnimate (AgentId agent, uint32_t animation, bool loop, uint32_t offset);
void   CineCharAnimateLoopEnd (AgentId agent);
void   CineCharSequencePlay (AgentId agent, uint32_t sequence, bool loop);
void   CineCharSequenceStop (AgentId agent, uint32_t sequence);
void   CineCharSequenceValue (AgentId agent, uint32_t sequence, float weight);
void   CineCharLipSync (AgentId agent, HSound sound);
void   CineCharStopLipSync (AgentId agent);

void   CineEnvFade (uint32_t from, uint32_t to, float seconds);
void   CineTerrainFlag (uint32_t value);
float  CineGroundAltitude (float x, float y);
void   CinePostFadeIn (float seconds);
void   CinePostFadeOut (float seconds);
void   CinePostLevel (float level);
void   CinePostSaturation (float a, float b);
void   CinePostTint (float amount, uint32_t rgb, float factor);
