// The download tracker: turns the file client's counters into what the splash and the
// loading screens show: a smooth progress value out of 4096 that never recedes and
// reaches 4096 only when every file is stored, a percentage, the bytes received, a
// transfer rate over the last samples, a stage and the files left. One per process,
// on the client context's thread.
#pragma once
#include <cstdint>
#include "net/filecli/filecli.h"

const uint32_t DNTRACK_VALUE_MAX = 4096;

enum EDnTrackStage {
    DNTRACK_STAGE_CONNECTING    = 0,
    DNTRACK_STAGE_DOWNLOADING   = 2,
    DNTRACK_STAGE_DECOMPRESSING = 3,
    DNTRACK_STAGE_LOADING       = 4,
    DNTRACK_STAGE_FAILED        = 5,
};

struct DnTrackProgress {
    uint32_t signature;   // changes whenever something shown changes
    uint32_t percent;
    uint32_t value;       // out of DNTRACK_VALUE_MAX
    uint32_t stage;       // EDnTrackStage
    uint32_t bytes;       // received since the start
    uint32_t rate;        // bytes a second
    int32_t  filesLeft;   // -1 when not known or hidden
    uint32_t bytesLeft;   // the estimate of the bytes still to come, while downloading
};

// Starts tracking from the file client's counters as they are now. hidden: show no
// progress until DnTrackClearHidden; loadingScreen: the loading screen is up. The
// archive batches its commits meanwhile (one every 5 s while tracking).
void     DnTrackStart (bool hidden, bool loadingScreen);
void     DnTrackStop ();
bool     ITrackIsLoadingScreenActive ();
void     DnTrackClearHidden ();
// Bytes received since the start while connected or finished, else 0.
uint32_t DnTrackGetBytesDone (EFileCliState state, const FileCliProgress & progress);
void     DnTrackGetProgress (EFileCliState state, const FileCliProgress & progress, DnTrackProgress * out);
// The smoothed value out of 4096: one step at a time, each paid for by received bytes at
// an even share of the estimated total, never ahead of the files stored.
uint32_t DnTrackSmooth (const FileCliProgress & progress);

// For tests: the millisecond clock (null: ExeTimeGetMs) and the archive's commit
// switch (null: DownloadArchiveSetAutoCommit) that the tracker uses.
void     DnTrackSetHooks (unsigned (* clock) (), void (* setAutoCommit) (bool on));
