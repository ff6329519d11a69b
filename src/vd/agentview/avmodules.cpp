// The modules the views call that are not built yet, in their least forms: the music
// plays the server's cues.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/sound/snd.h"
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avlocal.h"
#include "vd/const/constmission.h"

//===========================================================================
// Combat music
//===========================================================================
void AvMusicCreate () {
}

void AvMusicDestroy () {
}

void AvMusicUpdate (float) {
}

void AvMusicPlayCue (uint32_t cue) {
    if (cue >= CONST_MUSIC_STATES)
        return;
    int32_t values[2];
    ConstMusicStateGet(cue, values);
    SndSetMusicValues(values[0], values[1]);
}
