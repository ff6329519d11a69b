// Nested progress spans of map loads and conversions.
#include "engine/map/services/msprogress.h"
#include "base/rtl/err.h"

MsProgress::MsProgress () : m_tasks(32) {
    Init(nullptr, nullptr);
}

void MsProgress::Init (MsProgressCallback callback, void * userData) {
    m_callback = callback;
    m_userData = userData;
    m_current = m_base = m_lastReported = 0;
    m_tasks.SetCount(0);
    m_tasks.Add({ 0, 1 });
}

void MsProgress::Push (float cost) {
    ASSERT(cost <= 1.0f);
    ASSERT(m_tasks.Count());
    const Span & top = m_tasks.Last();
    // Never past the enclosing span's end: steps whose shares add up to more than 1
    // stop there instead of reporting beyond it and falling back at its pop.
    const float end = m_base + cost * (top.end - top.start);
    m_tasks.Add({ m_base, end < top.end ? end : top.end });
}

void MsProgress::Pop () {
    ASSERT(m_tasks.Count() > 1);
    m_current = m_base = m_tasks.Last().end;
    m_tasks.Pop();
    Report();
}

void MsProgress::RestartTopSpan () {
    m_current = m_tasks.Last().start;
    Report();
}

void MsProgress::Report () {
    if (!m_callback)
        return;
    m_lastReported = m_current;
    m_callback(0, m_userData, m_current);
}
