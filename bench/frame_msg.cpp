// Frame message delivery: a tick broadcast to 2000 subscribers and sends down a
// four-class chain, each against a std::vector of std::function doing the same work
// in the same run. Prints nanoseconds per delivery and the ratio.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>
#include "benchtime.h"
#include "engine/frame/frame_local.h"

namespace {

const unsigned SUBSCRIBERS = 2000;
const unsigned CHAIN = 4;

// Adds the frame's id to the sum the result points at.
uint32_t Subscriber (const FrameMsgHdr & hdr, void *, void * result) {
    if (hdr.msgId == FRAME_MSG_TICK)
        *(uint64_t *)result += hdr.frameId;
    return 0;
}

// Each class adds one and passes the message to the class below.
template <unsigned N>
uint32_t ChainProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        if constexpr (N + 1 < CHAIN)
            ((FrameMsgBaseClass *)data)->baseProc = ChainProc<N + 1>;
        return 0;
    }
    return hdr.msgId >= FRAME_MSG_EX ? FrameDefProc(hdr, data, result) + 1 : 0;
}

} // namespace

int main () {
    FrameRootCreate();

    // Broadcast.
    std::vector<std::function<void (uint64_t *)>> listeners;
    for (unsigned i = 0; i < SUBSCRIBERS; ++i) {
        const FrameId id = FrameCreate(0, 0, i, Subscriber, nullptr, nullptr);
        FrameSubscribeMsg(id, FRAME_MSG_TICK);
        listeners.push_back([id] (uint64_t * sum) { *sum += id; });
    }
    uint64_t sumFrames = 0;
    uint64_t sumFunctions = 0;
    const double frameBroadcast = BenchTime([&] { FrameMsgBroadcast(FRAME_MSG_TICK, nullptr, &sumFrames); });
    const double functionBroadcast = BenchTime([&] {
        for (const auto & listener : listeners)
            listener(&sumFunctions);
    });
    printf("broadcast to %u: frames %8.1f ns/subscriber, std::function %8.1f ns, ratio %.2f\n", SUBSCRIBERS,
        frameBroadcast * 1e9 / SUBSCRIBERS, functionBroadcast * 1e9 / SUBSCRIBERS, frameBroadcast / functionBroadcast);

    // A four-class chain.
    const FrameId chained = FrameCreate(0, 0, 0, ChainProc<0>, nullptr, nullptr);
    std::vector<std::function<uint32_t (uint32_t)>> classes;
    for (unsigned i = 0; i < CHAIN; ++i)
        classes.push_back([] (uint32_t answer) { return answer + 1; });
    const unsigned SENDS = 1000;
    uint64_t answersFrames = 0;
    uint64_t answersFunctions = 0;
    const double frameSends = BenchTime([&] {
        for (unsigned i = 0; i < SENDS; ++i)
            answersFrames += FrameSendMsg(chained, FRAME_MSG_EX, nullptr, nullptr);
    });
    const double functionSends = BenchTime([&] {
        for (unsigned i = 0; i < SENDS; ++i) {
            uint32_t answer = 0;
            for (unsigned c = CHAIN; c-- > 0; )
                answer = classes[c](answer);
            answersFunctions += answer;
        }
    });
    printf("send down %u classes: frames %8.1f ns/send, std::function %8.1f ns, ratio %.2f\n", CHAIN,
        frameSends * 1e9 / SENDS, functionSends * 1e9 / SENDS, frameSends / functionSends);
    printf("(checks: %llu %llu %llu %llu)\n", (unsigned long long)(sumFrames != 0), (unsigned long long)(sumFunctions != 0),
        (unsigned long long)(answersFrames % 7), (unsigned long long)(answersFunctions % 7));

    FrameRootDestroy();
    return 0;
}
