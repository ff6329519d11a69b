// Progress of a map load or conversion as nested spans of [0, 1]: each step pushes its
// share of the span it runs in and pops it when done, and every pop reports the end of
// the popped span through the call-back. Steps may nest to any depth; a share is a
// fraction of the enclosing span, so the reported value rises, except where a failed
// step's span is restarted (RestartTopSpan).
//
// Threads: the owner's (the game thread); one tracker per load or conversion.
#pragma once
#include "base/rtl/array.h"

// Called with 0, the user data and the progress in [0, 1].
typedef void (* MsProgressCallback) (unsigned reserved, void * userData, float progress);

class MsProgress {
public:
    MsProgress ();
    // Back to the single span [0, 1] at 0; the call-back may be null.
    void  Init (MsProgressCallback callback, void * userData);
    // A span of cost (at most 1) times the enclosing span, from the current base.
    void  Push (float cost);
    // Ends the top span: its end becomes the current value and is reported.
    void  Pop ();
    // Back to the start of the top span (what a failed step leaves pushed), reported.
    void  RestartTopSpan ();

    float    GetCurrent () const      { return m_current; }
    float    GetLastReported () const { return m_lastReported; }
    unsigned GetDepth () const        { return m_tasks.Count(); }

private:
    struct Span {
        float start;
        float end;
    };
    void Report ();

    MsProgressCallback m_callback;
    void *             m_userData;
    float              m_current;
    float              m_base;
    float              m_lastReported;
    TArray<Span>       m_tasks;
};
