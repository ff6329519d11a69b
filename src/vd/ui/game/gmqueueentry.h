// A timed entry of the game view's pop-up queues (hints, notify texts): once its time is
// known it asks the queue whether it may show, fades in, stays its time, fades out and
// tells the queue it is done; the queue may show it later (message 70) or dismiss it at
// any time (message 71). What an entry holds and how long a show lasts is the derived
// class's.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "vd/ui/controls/uictlinstance.h"

class CGmTimedEntry : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnTimer (void * data) override;

protected:
    // The time is known (seconds): the queue is asked with a word that starts at
    // showByDefault, and the entry shows when the word is non-zero afterwards.
    void Ready (float seconds, uint32_t showByDefault);
    // Fades in over a second and (re)starts the timer that ends the show after seconds.
    void StartShow (float seconds);
    // An entry that cannot be built: invisible, and gone at once so that it holds no queue.
    void Drop ();
    // Called with m_seconds known.
    virtual void Show () = 0;

    float m_seconds = 0;        // 0 until the time is known
};
