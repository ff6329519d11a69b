// Performance graphs: the charts that the driver's performance display draws.
#include "engine/gr/grperf.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

namespace {
const char GRAPH_HANDLE_NAME[] = "HGrPerfGraph";
}

// A chart's description and its latest samples. The driver knows it by id and reads its arrays in
// place, so their storage must stay put while the graph lives; nothing here resizes them after
// construction.
class CIGrPerfGraph : public GrIdObject {
public:
    CIGrPerfGraph (const wchar_t title[], uint32_t seriesCount, const wchar_t * const seriesName[],
        const uint32_t seriesColor[], const GrPerfRange & range, uint32_t toggleCount,
        const wchar_t * const toggleName[]);
    ~CIGrPerfGraph () override;

    wchar_t *          m_title;
    // Each string is a copy owned by the graph, as are the title and the toggle names.
    TArray<wchar_t *>  m_seriesNames;
    TArray<uint32_t>   m_seriesColors;
    GrPerfRange        m_range;
    TArray<wchar_t *>  m_toggleNames;
    // Set by the driver through DdiPerfGraphSetToggles and given back to it by
    // DdiPerfGraphGetInfo; kept here, the choice lasts as long as the graph.
    uint32_t           m_toggleBits;
    TArray<float>      m_samples;       // the latest sample of each series
};

CIGrPerfGraph::CIGrPerfGraph (const wchar_t title[], uint32_t seriesCount, const wchar_t * const seriesName[],
                              const uint32_t seriesColor[], const GrPerfRange & range, uint32_t toggleCount,
                              const wchar_t * const toggleName[])
    : m_title(StrDup(title)), m_range(range), m_toggleBits(0) {
    // The same type value is used by every lookup below, by id and by handle.
    AssignId(DDI_TYPE_PERF_GRAPH);
    for (uint32_t i = 0; i < seriesCount; ++i)
        m_seriesNames.Add(StrDup(seriesName[i]));
    m_seriesColors.Assign(seriesColor, seriesCount);
    for (uint32_t i = 0; i < toggleCount; ++i)
        m_toggleNames.Add(StrDup(toggleName[i]));
    // One slot per series, which also fixes how many floats each later sample copies. Zeroed so
    // that the values are defined before the first sample arrives.
    m_samples.SetCount(seriesCount);
    memset(m_samples.Ptr(), 0, m_samples.Bytes());
}

// The arrays free only their own storage, so the strings they point to are freed one by one.
CIGrPerfGraph::~CIGrPerfGraph () {
    MemFree(m_title);
    for (unsigned i = 0; i < m_seriesNames.Count(); ++i)
        MemFree(m_seriesNames[i]);
    for (unsigned i = 0; i < m_toggleNames.Count(); ++i)
        MemFree(m_toggleNames[i]);
}

// Returns the graph with one reference that belongs to the caller, to be dropped with
// IGrPerfGraphRelease or Release.
CIGrPerfGraph * IGrPerfGraphCreate (const wchar_t title[], uint32_t seriesCount, const wchar_t * const seriesName[],
                                    const uint32_t seriesColor[], const GrPerfRange & range, uint32_t toggleCount,
                                    const wchar_t * const toggleName[]) {
    ASSERT(title);
    ASSERT(seriesCount);
    ASSERT(seriesName);
    ASSERT(seriesColor);
    ASSERT(toggleCount <= 32);              // one bit each in the toggle word
    ASSERT(!toggleCount || toggleName);
    CIGrPerfGraph * graph = new CIGrPerfGraph(title, seriesCount, seriesName, seriesColor, range, toggleCount,
        toggleName);
    graph->AddRef();
    return graph;
}

// The caller must pass at least as many floats as the graph has series, since that many are copied
// without a count to check against.
void IGrPerfGraphAddSample (CIGrPerfGraph * graph, const float samples[]) {
    ASSERT(samples);
    memcpy(graph->m_samples.Ptr(), samples, graph->m_samples.Bytes());
    // The record carries the address of the graph's own sample array, not the values. That is why
    // the samples are copied into the graph first: the caller's array may be gone by the time the
    // driver reads.
    const DdiCmdPerfGraphSample record = { { sizeof(DdiCmdPerfGraphSample), DDI_CMD_PERF_GRAPH_SAMPLE },
        graph->GetId(), graph->m_samples.Ptr() };
    // Read once, so that the record and the hold on the graph go to the same device.
    const uint32_t deviceId = IGrDeviceGetDefaultId();
    IGrDeviceQueueRecord(deviceId, GR_QUEUE_DEVICE, &record, sizeof(record));
    // The driver reads the samples when the queue is flushed: a graph closed before
    // then (or another device's frame-time graph) must not take them with it.
    IGrDeviceHoldUntilFlushed(deviceId, graph);
}

// Accepts null, so an owner can call it for a graph it never created.
void IGrPerfGraphRelease (CIGrPerfGraph * graph) {
    if (graph)
        graph->Release();
}

HGrPerfGraph GrPerfGraphCreate (const wchar_t title[], uint32_t seriesCount, const wchar_t * const seriesName[],
                                const uint32_t seriesColor[], GrPerfRange range, uint32_t toggleCount,
                                const wchar_t * const toggleName[]) {
    ASSERT(PropIsInteractive());
    CIGrPerfGraph * graph = IGrPerfGraphCreate(title, seriesCount, seriesName, seriesColor, range, toggleCount,
        toggleName);
    // The handle keeps the graph alive from here on, so the creation reference is dropped right
    // after; closing the handle then lets the graph go, unless a device still holds it for a
    // queued sample.
    HHandle handle = HandleCreate(graph, GRAPH_HANDLE_NAME, HANDLE_KEY_GR_PERF);
    graph->Release();
    return (HGrPerfGraph)handle;
}

void GrPerfGraphAddSample (HGrPerfGraph graph, const float samples[]) {
    IGrPerfGraphAddSample(static_cast<CIGrPerfGraph *>(
        GrIdFromHandle((HHandle)graph, HANDLE_KEY_GR_PERF, DDI_TYPE_PERF_GRAPH)), samples);
}

void DdiPerfGraphGetInfo (uint32_t graphId, DdiPerfGraphInfo * info) {
    // The driver may ask about a chart whose graph is already gone.
    if (!GrIdIsLive(DDI_TYPE_PERF_GRAPH, graphId)) {
        // Only the two counts are written for a graph that is gone. The other fields keep whatever
        // they held, so the names and colours mean something only when the counts are non-zero.
        info->seriesCount = 0;
        info->toggleCount = 0;
        return;
    }
    const CIGrPerfGraph * graph = static_cast<CIGrPerfGraph *>(GrIdDeref(DDI_TYPE_PERF_GRAPH, graphId));
    // The pointers lead into the graph itself and are not copies, so they are valid only while the
    // graph lives.
    info->title        = graph->m_title;
    info->seriesCount  = graph->m_seriesNames.Count();
    info->seriesNames  = graph->m_seriesNames.Ptr();
    info->seriesColors = graph->m_seriesColors.Ptr();
    info->minValue     = graph->m_range.minValue;
    info->maxValue     = graph->m_range.maxValue;
    info->toggleCount  = graph->m_toggleNames.Count();
    info->toggleNames  = graph->m_toggleNames.Ptr();
    info->toggleBits   = graph->m_toggleBits;
}

// Replaces the whole toggle word rather than merging bits. The id must belong to a live graph, as
// there is no fallback like the one in DdiPerfGraphGetInfo.
void DdiPerfGraphSetToggles (uint32_t graphId, uint32_t bits) {
    static_cast<CIGrPerfGraph *>(GrIdDeref(DDI_TYPE_PERF_GRAPH, graphId))->m_toggleBits = bits;
}
