// The mission clock, progress bars, notices and game results (see missionlocal.h).
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "vd/mission/missionlocal.h"

namespace {

int Dropped (const void * msg) {
    LogMsgSrc(3, __FILE__, __LINE__, "Mission message %u not handled yet: dropped", *(const uint32_t *)msg);
    return 1;
}

} // namespace

int MissionCliRecvClockRemove (const void * msg, void *)      { return Dropped(msg); }
int MissionCliRecvClockCorrect (const void * msg, void *)     { return Dropped(msg); }
int MissionCliRecvClockSet (const void * msg, void *)         { return Dropped(msg); }
int MissionCliRecvClockStop (const void * msg, void *)        { return Dropped(msg); }
int MissionCliRecvClockText (const void * msg, void *)        { return Dropped(msg); }
int MissionCliRecvProgressAdd (const void * msg, void *)      { return Dropped(msg); }
int MissionCliRecvProgressRemove (const void * msg, void *)   { return Dropped(msg); }
int MissionCliRecvProgressUpdate (const void * msg, void *)   { return Dropped(msg); }
int MissionCliRecvProgressTexts (const void * msg, void *)    { return Dropped(msg); }
int MissionCliRecvNoticeFragment (const void * msg, void *)   { return Dropped(msg); }
int MissionCliRecvNoticeLine (const void * msg, void *)       { return Dropped(msg); }
int MissionCliRecvNoticeText (const void * msg, void *)       { return Dropped(msg); }
int MissionCliRecvResultValue (const void * msg, void *)      { return Dropped(msg); }
int MissionCliRecvResult (const void * msg, void *)           { return Dropped(msg); }
int MissionCliRecv401 (const void * msg, void *)              { return Dropped(msg); }
int MissionCliRecvEnvFade (const void * msg, void *)          { return Dropped(msg); }
int MissionCliRecv409 (const void * msg, void *)              { return Dropped(msg); }
int MissionCliRecvServerCpu (const void * msg, void *)        { return Dropped(msg); }
int MissionCliRecvMusicState (const void * msg, void *)       { return Dropped(msg); }
int MissionCliRecv417 (const void * msg, void *)              { return Dropped(msg); }
int MissionCliRecvFireworks (const void * msg, void *)        { return Dropped(msg); }
int MissionCliRecv438 (const void * msg, void *)              { return Dropped(msg); }

void MissionCliShowClear (MissionCliContext * context) {
    MemFree(context->clock ? context->clock->text : nullptr);
    delete context->clock;
    context->clock = nullptr;
    context->noticeText.Clear();
}
