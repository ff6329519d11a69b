// The performance panel (see gmperf.h).
#include "vd/ui/game/gmperf.h"
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "net/msg/msg.h"
#include "vd/net/cli/netcli.h"

namespace {

// Shows a line of performance figures in any number of panels and feeds one shared graph of sound
// statistics. A timer callback builds the coded line, stores a copy in each panel and asks the
// frame to decode it; the decoded text comes back as a message, is stored beside the coded one and
// is drawn at the next render. The first panel created makes the graph and starts the timer, and
// the last one destroyed ends both.
const uint32_t LINE_COLOR   = 0xFFFFFFFF;
const uint32_t LINE_FLAGS   = 16;
const uint32_t LINE_ALIGN   = 6;
const unsigned TIMER_KEY    = 0;
const float    MEBIBYTE     = 1048576.0f;

// The index is at once the series number, the color's index and the number passed to SndGetStat,
// so the names, colors and statistics must keep the same order.
const wchar_t * const SERIES_NAMES[GM_PERF_SERIES] = { L"Sounds", L"Streams", L"Scripts", L"Memory", L"Cache Misses" };
const uint32_t SERIES_COLORS[GM_PERF_SERIES] = { 0xFF00FF00, 0xFFFFFF40, 0xFF8080FF, 0xFFFF0000, 0xFFFF00FF };

// Allocated on create and deleted on destroy; s_panels holds the pointers and owns what they point
// to.
struct Panel {
    FrameId          frameId;
    TArray<wchar_t>  coded;         // the line last built
    TArray<wchar_t>  decoded;       // the line last decoded for the frame
};

TArray<Panel *> s_panels;
HGrPerfGraph    s_graph;

// The terminator is copied too, so even an empty text gives a count of 1, and a count of 0 means
// that no text has been stored yet.
void Copy (TArray<wchar_t> * out, const wchar_t text[]) {
    out->Assign(text, (unsigned)wcslen(text) + 1);
}

Panel * Find (FrameId frameId) {
    for (unsigned i = 0; i < s_panels.Count(); ++i)
        if (s_panels[i]->frameId == frameId)
            return s_panels[i];
    return nullptr;
}

void OnUpdate (const EventHandlerHdr &, const void *) {
    const unsigned net = std::max(MsgPerfGetBytesPerSec(1), MsgPerfGetBytesPerSec(0));
    const CodedString * line = TextEncode(GM_PERF_TEXT, 1, GrPerfGetCounter(12, 2), 2, GrPerfGetCounter(4, 3), 3,
                                          net, 0);
    // Starts at 0 because the call's result is not looked at: if it writes nothing, the line shows
    // 0.00%.
    float cpu = 0;
    NetCliGetServerCpu(&cpu);
    wchar_t percent[16];
    // The load is a fraction: 0.4275 becomes "42.75%".
    swprintf(percent, 16, L"%.2f%%", cpu * 100);
    line = TextConcatEncode(line, GM_PERF_TEXT_CPU, 7, L" SrvCpu", 8, percent, 0);
    for (unsigned i = 0; i < s_panels.Count(); ++i) {
        Panel * panel = s_panels[i];
        Copy(&panel->coded, line);
        FrameDecodeText(panel->frameId, panel->coded.Ptr(), 0);
    }
    // Sets the timer for the next update, under the same callback and key that the last panel's
    // destroy uses to kill it.
    EventTimerSet(1, OnUpdate, TIMER_KEY);
}

} // namespace

void GmPerfSample (const unsigned stats[GM_PERF_SERIES], float samples[GM_PERF_SERIES]) {
    for (unsigned i = 0; i < GM_PERF_SERIES; ++i)
        samples[i] = (float)stats[i];
    // Overwrites the plain byte count the loop stored: 3145728 bytes become 3.0.
    samples[SND_STAT_CACHE_BYTES] = (float)stats[SND_STAT_CACHE_BYTES] / MEBIBYTE;
}

HGrPerfGraph GmPerfGetGraph () {
    return s_graph;
}

unsigned GmPerfGetPanelCount () {
    return s_panels.Count();
}

uint32_t GmPerfProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // A frame being created has no panel yet. For other messages the search may also find none, so
    // the cases below test for null.
    Panel * panel = hdr.msgId == FRAME_MSG_CREATE ? nullptr : Find(hdr.frameId);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            FrameSubscribeMsg(hdr.frameId, FRAME_MSG_BEFORE_DRAW);
            s_panels.Add(new Panel { hdr.frameId, {}, {} });
            if (s_panels.Count() == 1) {
                s_graph = GrPerfGraphCreate(L"Sounds", GM_PERF_SERIES, SERIES_NAMES, SERIES_COLORS, { 0, 100 }, 0,
                                            nullptr);
                // A delay of 0 brings the first line without the one-second wait that OnUpdate
                // sets between lines.
                EventTimerSet(0, OnUpdate, TIMER_KEY);
            }
            break;
        case FRAME_MSG_DESTROY:
            // The panel must leave the list before the count is tested, or the last one would
            // never end the timer and the graph. If no panel was found, nothing matches and
            // deleting null does nothing.
            for (unsigned i = 0; i < s_panels.Count(); ++i)
                if (s_panels[i] == panel) {
                    s_panels.RemoveAt(i);
                    break;
                }
            delete panel;
            if (!s_panels.Count()) {
                EventTimerKill(OnUpdate, TIMER_KEY);
                if (s_graph)
                    HandleClose((HHandle)s_graph);
                // Cleared so that GmPerfGetGraph returns null and sampling stops until a new first
                // panel makes another graph.
                s_graph = nullptr;
            }
            break;
        case FRAME_MSG_TEXT_DECODED:
            if (panel && data) {
                Copy(&panel->decoded, ((const FrameMsgTextDecoded *)data)->text);
                FrameInvalidateContent(hdr.frameId);
                FrameUpdateLayout(hdr.frameId);
            }
            break;
        case FRAME_MSG_FONT_SET:
            // Decodes the stored line again at once instead of waiting for the next timer update;
            // before the first update there is nothing to decode.
            if (panel && panel->coded.Count())
                FrameDecodeText(hdr.frameId, panel->coded.Ptr(), 0);
            break;
        case FRAME_MSG_TEXT_STYLE:
            FrameUpdateLayout(hdr.frameId);
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg * render = (const FrameRenderMsg *)data;
            // Draws only in a render that includes layer 0 (bit 1), and not before the first
            // decoded text has arrived.
            if (panel && panel->decoded.Count() && (render->layers & 1))
                FrameContentAddText(hdr.frameId, panel->decoded.Ptr(), FRAME_TEXT_ALL, render->frame, LINE_ALIGN, 0,
                                    LINE_FLAGS, LINE_COLOR, nullptr, nullptr, 0);
            break;
        }
        case FRAME_MSG_BEFORE_DRAW:
            if (s_graph) {
                unsigned stats[GM_PERF_SERIES];
                for (unsigned i = 0; i < GM_PERF_SERIES; ++i)
                    stats[i] = SndGetStat(i);
                float samples[GM_PERF_SERIES];
                GmPerfSample(stats, samples);
                GrPerfGraphAddSample(s_graph, samples);
            }
            break;
        default:
            break;
    }
    // Handled messages go on to the default handler as well, and its answer is the one returned.
    return FrameDefProc(hdr, data, result);
}
