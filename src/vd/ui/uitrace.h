// Events of the screen-state trace: a window tells a run driven from outside (tools/run)
// that it has finished what that run waits for before taking its picture.
//
// Test builds: a line "MS event NAME" in the screen-state trace (uilocal.h), NAME of
// letters, digits and '-'. Other builds: nothing (callers keep their calls under
// VD_TEST_BUILD all the same, so the product does no work for the trace).
//
// Threads: the UI thread.
#pragma once

void UiTraceEvent (const char name[]);
