// Material constants: named values of one or more four-float registers that material
// shader programs read. A name gets a small id, stable for the run and dense from 0 in
// the order of first request; game code sets values by id on the device
// (GrDeviceSetMaterialConstant) and the driver asks for ids while it reads compiled
// programs. Names are case-sensitive.
//
// Threads: the rendering thread (the driver asks from inside its entry); no lock.
#pragma once
#include <cstdint>

// The id of a one-register constant.
uint32_t     GrMatConstGetId (const char name[]);
// Call-back 24. A name asked again with another register count is logged, and the
// smaller count is kept.
uint32_t     DdiMatConstGetId (const char name[], uint32_t registers);
// Call-back 25: the name of an id, "" for an id never handed out.
const char * DdiMatConstGetName (uint32_t id);
