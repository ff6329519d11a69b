// Feat lists, observable games and automated tournaments of the mission client (see
// missionlocal.h). Still to come: their messages are logged and dropped.
#include "base/rtl/log.h"
#include "vd/mission/missionlocal.h"

namespace {

int Dropped (const void * msg) {
    LogMsgSrc(3, __FILE__, __LINE__, "Mission message %u not handled yet: dropped", *(const uint32_t *)msg);
    return 1;
}

} // namespace

int MissionCliRecvFeatEntry (const void * msg, void *)        { return Dropped(msg); }
int MissionCliRecvFeatEnd (const void * msg, void *)          { return Dropped(msg); }
int MissionCliRecvObserveGame (const void * msg, void *)      { return Dropped(msg); }
int MissionCliRecvObserveEnd (const void * msg, void *)       { return Dropped(msg); }
int MissionCliRecvTournBatchBegin (const void * msg, void *)  { return Dropped(msg); }
int MissionCliRecvTournBatchEnd (const void * msg, void *)    { return Dropped(msg); }
int MissionCliRecvTournAdd (const void * msg, void *)         { return Dropped(msg); }
int MissionCliRecvTournRemove (const void * msg, void *)      { return Dropped(msg); }
int MissionCliRecvTournClearRounds (const void * msg, void *) { return Dropped(msg); }
int MissionCliRecvTournReplace (const void * msg, void *)     { return Dropped(msg); }
int MissionCliRecvTournEntryAdd (const void * msg, void *)    { return Dropped(msg); }
int MissionCliRecvTournEntryRemove (const void * msg, void *) { return Dropped(msg); }
int MissionCliRecvTournEntryChange (const void * msg, void *) { return Dropped(msg); }
int MissionCliRecvTournMatch (const void * msg, void *)       { return Dropped(msg); }
int MissionCliRecvTournRound (const void * msg, void *)       { return Dropped(msg); }
int MissionCliRecvScoreSet (const void * msg, void *)         { return Dropped(msg); }
int MissionCliRecvScoreRemove (const void * msg, void *)      { return Dropped(msg); }
int MissionCliRecvScoreStart (const void * msg, void *)       { return Dropped(msg); }
int MissionCliRecvScoreStop (const void * msg, void *)        { return Dropped(msg); }

// Nothing is stored yet.
void MissionCliFeatsClear (MissionCliFeats *) {}
void MissionCliObserveClear (MissionCliObserveTable *) {}
void MissionCliScoresClear (MissionCliScores *) {}

void MissionCliTournClear (MissionCliTournaments * tournaments) {
    tournaments->current = 0;
    tournaments->batch = 0;
    tournaments->noticeFlags = 0;
}
