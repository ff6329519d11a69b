// What the cinematic tests share: the scripts and camera samples that gen_cinematic.py
// writes with the realm's encoder (VD_CINEMATIC_CASES), and a test frame that stands for
// the game view's cinematic camera and effects panel: it answers the camera query with a
// fixed game camera, records every scene broadcast, and runs the scene camera.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "engine/frame/frame.h"
#include "engine/frame/frame_local.h"
#include "net/msg/msg.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/ui/uimsg.h"

namespace cinetest {

// Stands on both sides of the client. On the way in, Recv packs an id and a body into a message
// buffer and calls the client's own handler for that id, and the other Recv helpers build bodies
// for it. On the way out, TestFrameProc copies the scene's broadcasts into SceneFrame().heard,
// stamped with a clock that Update advances. Scripts and camera samples come from a file that
// GetCases reads once. OpenFrame has to run before a scene so that its broadcasts are heard, and
// CloseFrame undoes it.
struct Sample {
    float t;
    MathVec3 position, lookAt;
};
// Filled once by GetCases and not changed afterwards, so the references that Stream hands out stay
// valid for the whole run.
struct Cases {
    std::map<std::string, std::vector<uint8_t>> streams;
    MathVec3 startPosition = {}, startLookAt = {};
    std::vector<Sample> samples;
};

inline const Cases & GetCases () {
    static Cases s_cases;
    static bool s_read;
    if (s_read)
        return s_cases;
    // Set before the file is opened: a missing file is reported once, and later calls return the
    // empty cases without another try.
    s_read = true;
    const char * path = getenv("VD_CINEMATIC_CASES");
    FILE * file = path ? fopen(path, "r") : nullptr;
    EXPECT_TRUE(file) << "VD_CINEMATIC_CASES: " << (path ? path : "(unset)");
    if (!file)
        return s_cases;
    // The widths in the fscanf formats are one less than these sizes, which leaves room for the
    // closing zero. 8191 hex digits hold 4095 whole bytes, the longest stream this can read.
    char kind[16], name[32], hex[8192];
    while (fscanf(file, "%15s", kind) == 1) {
        if (!strcmp(kind, "stream") && fscanf(file, "%31s %8191s", name, hex) == 2) {
            std::vector<uint8_t> bytes;
            // A '-' marks an empty stream, since %s cannot read an empty word. Digits are taken in
            // pairs, so "1f80" gives 0x1f and 0x80.
            for (size_t i = 0; hex[0] != '-' && hex[i] && hex[i + 1]; i += 2) {
                const char pair[3] = { hex[i], hex[i + 1], 0 };
                bytes.push_back((uint8_t)strtoul(pair, nullptr, 16));
            }
            s_cases.streams[name] = bytes;
        }
        else if (!strcmp(kind, "start")) {
            MathVec3 & p = s_cases.startPosition;
            MathVec3 & l = s_cases.startLookAt;
            EXPECT_EQ(6, fscanf(file, "%f %f %f %f %f %f", &p.x, &p.y, &p.z, &l.x, &l.y, &l.z));
        }
        else if (!strcmp(kind, "sample")) {
            Sample s;
            EXPECT_EQ(7, fscanf(file, "%f %f %f %f %f %f %f", &s.t, &s.position.x, &s.position.y, &s.position.z,
                &s.lookAt.x, &s.lookAt.y, &s.lookAt.z));
            s_cases.samples.push_back(s);
        }
    }
    fclose(file);
    return s_cases;
}

inline const std::vector<uint8_t> & Stream (const char name[]) {
    const Cases & cases = GetCases();
    const auto found = cases.streams.find(name);
    EXPECT_NE(cases.streams.end(), found) << name;
    // Static because a reference is returned: an unknown name fails the test but still yields a
    // valid, empty script.
    static const std::vector<uint8_t> s_none;
    return found == cases.streams.end() ? s_none : found->second;
}

// memcpy takes the bit pattern without breaking the language's aliasing rules; 1.0f gives
// 0x3F800000. Float is the way back.
inline uint32_t Bits (float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline float Float (uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// A broadcast as the test frame heard it: its words (floats as bits) and its text.
struct Heard {
    uint32_t              msgId;
    std::vector<uint32_t> words;
    std::wstring          text;
    float                 clock;        // the test's scene clock then
};

struct TestFrame {
    std::vector<Heard> heard;
    bool               answerCamera = true;
    float              clock = 0;
    FrameId            frame = 0;
};

// One instance shared by the frame procedure and the helpers. It outlives a test, so OpenFrame
// sets its fields back.
inline TestFrame & SceneFrame () {
    static TestFrame s_frame;
    return s_frame;
}

inline uint32_t TestFrameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    TestFrame & f = SceneFrame();
    Heard h = { hdr.msgId, {}, L"", f.clock };
    const uint32_t * words = (const uint32_t *)data;
    switch (hdr.msgId) {
        case UI_MSG_CAMERA_VIEW:
            // The answer is written through the query's own pointers. An unanswered query is still
            // recorded below, so a test can count it either way.
            if (f.answerCamera) {
                const UiMsgCameraView & query = *(const UiMsgCameraView *)data;
                *query.position = GetCases().startPosition;
                *query.target = GetCases().startLookAt;
                *query.fov = 0.9f;
            }
            break;
        case CINEMATIC_UI_MSG_FADE_IN:
            h.words.assign(words, words + 1);
            break;
        case UI_MSG_CAMERA_SHAKE:
        case CINEMATIC_UI_MSG_SKIP_COUNT:
            h.words.assign(words, words + 2);
            break;
        case UI_MSG_CAMERA_SHAKE_SMOOTH:
        case CINEMATIC_UI_MSG_FADE_OUT:
            h.words.assign(words, words + 3);
            break;
        case CINEMATIC_UI_MSG_BEGIN:
            // The pointer value is itself the argument here, 0 or 1 in the tests, and must not be
            // followed.
            h.words = { (uint32_t)(uintptr_t)data };
            break;
        case CINEMATIC_UI_MSG_SUBTITLE: {
            const CinematicSubtitle & s = *(const CinematicSubtitle *)data;
            h.text = s.text;
            h.words = { s.milliseconds };
            break;
        }
        case CINEMATIC_UI_MSG_TITLE: {
            const CinematicTitle & t = *(const CinematicTitle *)data;
            h.text = std::wstring(t.title) + L"|" + t.subtitle;
            h.words = { t.milliseconds };
            break;
        }
        case CINEMATIC_UI_MSG_END:
        case CINEMATIC_UI_MSG_NO_SKIP:
            break;
        default:
            return FrameDefProc(hdr, data, result);
    }
    f.heard.push_back(h);
    return 1;
}

// Has to match the cases of TestFrameProc: an id added here alone would end in the default branch
// and never reach the heard list.
const uint32_t s_sceneMsgs[] = {
    UI_MSG_CAMERA_VIEW, UI_MSG_CAMERA_SHAKE, UI_MSG_CAMERA_SHAKE_SMOOTH, CINEMATIC_UI_MSG_SKIP_COUNT,
    CINEMATIC_UI_MSG_BEGIN, CINEMATIC_UI_MSG_SUBTITLE, CINEMATIC_UI_MSG_TITLE, CINEMATIC_UI_MSG_END,
    CINEMATIC_UI_MSG_NO_SKIP, CINEMATIC_UI_MSG_FADE_IN, CINEMATIC_UI_MSG_FADE_OUT,
};

// The frame under a root of its own (the tests run no game view).
inline void OpenFrame () {
    TestFrame & f = SceneFrame();
    f.heard.clear();
    f.answerCamera = true;
    f.clock = 0;
    FrameRootCreate();
    f.frame = FrameCreate(0, 0, 0, TestFrameProc, nullptr, nullptr);
    for (uint32_t msgId : s_sceneMsgs)
        FrameSubscribeMsg(f.frame, msgId);
}

inline void CloseFrame () {
    // The reverse of OpenFrame: the frame goes before the root it was created under.
    FrameDestroy(SceneFrame().frame);
    FrameRootDestroy();
}

inline unsigned HeardCount (uint32_t msgId) {
    unsigned count = 0;
    for (const Heard & h : SceneFrame().heard)
        count += h.msgId == msgId;
    return count;
}

// Returns copies in the order they were heard, so a result stays usable after the list is cleared.
inline std::vector<Heard> HeardOf (uint32_t msgId) {
    std::vector<Heard> of;
    for (const Heard & h : SceneFrame().heard) {
        if (h.msgId == msgId)
            of.push_back(h);
    }
    return of;
}

// The camera controller's step.
struct Camera {
    MathVec3 position, lookAt;
    float    fov;
    uint32_t flags;
};
inline Camera Update (float seconds) {
    Camera c = {};
    // Advanced before the client runs, so a broadcast carries the time at the end of its step:
    // after two steps of 0.3 s, a fade due at 0.5 s is stamped 0.6.
    SceneFrame().clock += seconds;
    CinematicUpdateCamera(seconds, &c.position, &c.lookAt, &c.fov, &c.flags);
    return c;
}

//===========================================================================
// The server's messages, handed to the client's handlers as the message layer would
//===========================================================================
inline void Recv (uint32_t id, const void * body = nullptr, size_t bytes = 0) {
    unsigned count = 0;
    const MsgDef * defs = CinematicCliRecvDefsForTests(&count);
    for (unsigned i = 0; i < count; ++i) {
        if (defs[i].cmds[0] != id)
            continue;
        // Zeroed and larger than the body, so a handler that reads a full-size message finds
        // zeroes past the words given. The body follows the 4-byte id and may take up to 2056
        // bytes; the copy does not check this.
        std::vector<uint8_t> msg(4 + 4 + 4 + 2048, 0);
        memcpy(msg.data(), &id, 4);
        if (bytes)
            memcpy(msg.data() + 4, body, bytes);
        EXPECT_EQ(1, defs[i].dispatch(msg.data(), nullptr));
        return;
    }
    ADD_FAILURE() << "no handler for " << id;
}

inline void RecvWords (uint32_t id, std::vector<uint32_t> words) {
    Recv(id, words.data(), words.size() * 4);
}

// The body is the count followed by that many bytes. A count of 0 marks the end of the data, and
// bytes may then be null.
inline void RecvChunk (const uint8_t bytes[], uint32_t count) {
    std::vector<uint8_t> body(4 + count);
    memcpy(body.data(), &count, 4);
    if (count)
        memcpy(body.data() + 4, bytes, count);
    Recv(262, body.data(), body.size());
}

// A script in chunks of up to chunk bytes, then the end of the data.
inline void RecvScript (const std::vector<uint8_t> & data, size_t chunk = 1024) {
    // 2500 bytes at the default size go out as 1024, 1024 and 452. The chunk size must not be 0,
    // or the loop would not advance. Empty data sends only the end marker.
    for (size_t at = 0; at < data.size(); at += chunk) {
        const size_t n = data.size() - at < chunk ? data.size() - at : chunk;
        RecvChunk(data.data() + at, (uint32_t)n);
    }
    RecvChunk(nullptr, 0);
}

inline void RecvToken (uint32_t token, uint32_t agent, const wchar_t name[]) {
    // Token, agent, then room for 80 two-byte characters. The zeroes end a shorter name, so a name
    // should stay below 80 characters.
    std::vector<uint8_t> body(8 + 80 * 2, 0);
    memcpy(body.data(), &token, 4);
    memcpy(body.data() + 4, &agent, 4);
    memcpy(body.data() + 8, name, wcslen(name) * 2);
    Recv(260, body.data(), body.size());
}

} // namespace cinetest
