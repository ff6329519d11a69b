// The script's state, shared by its parts (cicliscript.cpp: parsing, groups, events and
// keys; ciclicamera.cpp: the capture of the game camera).
//
// Game thread only.
#pragma once
#include "vd/cinematic/cli/ciclilocal.h"

// Script flags.
const uint32_t CINE_SCRIPT_MOVING  = 0x2;      // the look-at moves toward its next key
const uint32_t CINE_SCRIPT_VOLUMES = 0x4;      // sound-type volumes were changed
const uint32_t CINE_SCRIPT_BEGUN   = 0x8;
const uint32_t CINE_SCRIPT_FINISH  = 0x10;     // over once the timed events are done

// One statement as parsed: A..D hold integers or float bits as the statement's fields say.
struct CineRecord {
    uint32_t statement;
    uint32_t loopId;
    uint32_t group;
    float    time;                     // seconds from the group's start
    uint32_t a, b, c, d;
};
struct CineGroup {
    uint32_t first;
    uint32_t count;
};
struct CineEvent {
    float    time;                     // on the script clock
    uint32_t statement;
    uint32_t loopId;
    uint32_t a, b, c;
};
struct CineAngle {
    float    distance;
    float    yaw;                      // radians
    float    pitch;
    uint32_t motion;                   // the motion byte of the key it came from
};
struct CineAngleKey {
    float     time;
    uint32_t  statement;
    uint32_t  flags;
    CineAngle angle;
};
struct CineFovKey {
    float    time;
    uint32_t statement;
    uint32_t flags;
    float    fov;
    uint32_t motion;
};
struct CineLookAtKey {
    float    time;
    uint32_t statement;
    uint32_t flags;
    uint32_t token;
    uint32_t motion;
    uint32_t token2;
    MathVec3 point;
};
struct CineCharToken {
    uint32_t token;
    AgentId  agent;
    uint32_t name;                     // pool index
};
struct CinePositionToken {
    uint32_t token;
    MathVec3 point;
};

struct CineScript {
    // Camera: current and starting angle, field of view and look-at.
    float      heightOffset = 0;
    CineAngle  angle = {};
    CineAngle  startAngle = {};
    float      fov = 0;
    float      startFov = 0;
    MathVec3   lookAt = {};
    MathVec3   startLookAt = {};

    TArray<CineGroup>         groups{32};
    TArray<CineRecord>        records{8};
    // The key lists in time order of scheduling; the first is the current key once set.
    TArray<CineAngleKey>      angles{16};
    TArray<CineFovKey>        fovs{16};
    TArray<CineEvent>         events{32};
    TArray<CineLookAtKey>     lookAts{16};
    bool                      currentAngle = false;
    bool                      currentFov = false;
    bool                      currentLookAt = false;
    uint32_t                  flags = 0;
    TArray<AgentId>           lipSyncAgents{64};
    TArray<HSound>            sounds{64};
    float                     savedVolumes[SND_NUM_TYPES] = {};
    TArray<wchar_t>           pool{128};       // NUL-terminated strings
    float                     clock = 0;
    unsigned                  repeats = 0;     // statements a Repeat scheduled
    TArray<CineCharToken>     characters{64};
    TArray<CinePositionToken> positions{8};
};

void ScriptUpdateAngle (CineScript * script, float t);
void ScriptUpdateFov (CineScript * script, float t);
void ScriptUpdateLookAt (CineScript * script, float t);
void ScriptResolveLookAt (CineScript * script, CineLookAtKey * key);
void ScriptRunEvent (CineScript * script, const CineEvent & event);
const CineCharToken *     ScriptFindCharacter (const CineScript * script, uint32_t token);
const CinePositionToken * ScriptFindPosition (const CineScript * script, uint32_t token);
