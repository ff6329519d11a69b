// The score summary in its least form (see scoresummary.h).
#include "vd/ui/game/score/scoresummary.h"

uint32_t ScoreSummaryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}
