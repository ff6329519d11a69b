// What the gadget client's tests share: a recorder of the map commands it gives props,
// one line a command, in place of the map's.
#pragma once
#include <cstdio>
#include <string>
#include <vector>
#include "vd/agentview/avcalls.h"
#include "vd/gadget/gadgetcli.h"

namespace gadgettest {

// The gadget views' calls after the first `from`, as "call agent value" (the call's first
// word; a removal gives the view's type word).
inline std::vector<std::string> ViewCalls (unsigned from) {
    static const struct { uint32_t call; const char * name; } s_names[] = {
        { AV_CALL_CREATE_GADGET_VIEW, "create" }, { AV_CALL_DESTROY_VIEW, "destroy" }, { AV_CALL_GADGET_OPEN, "open" },
        { AV_CALL_GADGET_CLOSE, "close" }, { AV_CALL_GADGET_LAUNCH, "launch" },
        { AV_CALL_GADGET_SET_TEAM_COLOR, "team" }, { AV_CALL_GADGET_SET_PARTY, "party" },
        { AV_CALL_GADGET_SET_UNSELECTABLE, "unselectable" },
    };
    unsigned count = 0;
    const AvCall * calls = AvCallsGet(&count);
    std::vector<std::string> lines;
    for (unsigned i = from; i < count; ++i) {
        for (const auto & n : s_names)
            if (n.call == calls[i].call)
                lines.push_back(std::string(n.name) + " " + std::to_string(calls[i].agent) + " " +
                    std::to_string(calls[i].words[0]));
    }
    return lines;
}

// What the props were told, one line a command.
inline std::vector<std::string> s_props;

inline void Line (const char format[], uint32_t a, uint32_t b, uint32_t c) {
    char text[96];
    snprintf(text, sizeof(text), format, a, b, c);
    s_props.push_back(text);
}

inline MapPropTeamTextureProc s_teamProc;

inline const GadgetCliMapOps s_recorder = {
    [] (uint32_t prop, uint32_t sequence, uint32_t mode) { Line("sequence %u %#x %u", prop, sequence, mode); },
    [] (uint32_t prop, unsigned slot) { Line("reset %u %u%.0u", prop, slot, 0); },
    [] (uint32_t prop, const float shift[5]) {
        char text[96];
        snprintf(text, sizeof(text), "shift %u %g %g %g %g %g", prop, shift[0], shift[1], shift[2], shift[3], shift[4]);
        s_props.push_back(text);
    },
    [] (uint32_t prop, uint32_t token, MapPropTeamTextureProc proc) {
        s_teamProc = proc;
        Line("team %u %u %u", prop, token, proc != nullptr);
    },
    [] (uint32_t prop, unsigned element, bool clear) { Line("path %u %u %u", prop, element, clear); },
    [] (uint32_t prop, uint32_t state) { Line("sight %u %u%.0u", prop, state, 0); },
};

} // namespace gadgettest
