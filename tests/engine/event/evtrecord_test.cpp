// Recording and playback: the event log's layout, the two recorders, a session replayed
// turn for turn, and damaged or foreign files refused before anything is replayed.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "evttest.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/program.h"
#include "../../support/child.h"
#include "../../support/loglines.h"
#include "../../support/realm.h"

using namespace evttest;

namespace {

// Sessions are recorded to a temporary file or a stream, then read back, replayed or deliberately
// damaged. Start registers the handlers and remembers its context in s_context, through which the
// tests inject input, posts and sync points. The handlers write to s_log, and a replay is right
// when its log equals the recorded one. Record and Replay each run a session to its end, reset the
// scheduler and hand over the log, so that the next session starts with an empty one.
float s_renderBias;            // added to the render result: a replay that draws otherwise
EventContext * s_context;      // the context whose start handler ran last

// Whole 32-bit words only; up to three bytes left at the end are not printed.
std::string Words (const void * data, unsigned bytes) {
    std::string text;
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        memcpy(&word, (const uint8_t *)data + i, 4);
        text += " " + std::to_string(word);
    }
    return text;
}

// Modes are left out: a replayed copy and its live original log alike.
void LogEvent (const EventHandlerHdr & hdr, const void * data) {
    if (hdr.id == EVENT_NET) {
        const EventNetHdr * net = (const EventNetHdr *)data;
        // Posts with a key arrive live in a replay too; their recorded copies are not acted on.
        if (net->key && (hdr.mode & EVENT_MODE_COPY))
            return;
        // The payload follows the head directly and has no terminator, so its length comes from
        // the head.
        Log("net " + std::to_string(net->key) + " " + std::string((const char *)(net + 1), net->bytes));
        return;
    }
    Log("event " + std::to_string(hdr.id) + Words(data, hdr.bytes));
}

// A chain of three: key 1 sets key 2, key 2 sets key 3, and key 3 sets nothing. A replay must
// reproduce the times as well as the events for these lines to land in the same places.
void LogTimer (const EventHandlerHdr &, const void * data) {
    EventTimerData timer;
    memcpy(&timer, data, sizeof(timer));
    Log("timer " + std::to_string(timer.key));
    if (timer.key < 3)
        EventTimerSet(0.03f, LogTimer, timer.key + 1);
}

void Render (const EventHandlerHdr & hdr, const void * data) {
    LogEvent(hdr, data);
    EventRenderResult * result = (EventRenderResult *)hdr.result;
    // The log size makes the result depend on everything handled so far, so a replay that lost or
    // added one event also reports another value here. LogEvent has already run, so the render's
    // own line is counted.
    result->a = (uint32_t)s_log.size() + (uint32_t)s_renderBias;
    result->b = 7;
}

void Start (const EventHandlerHdr & hdr, const void *) {
    s_context = EventContextGetActive();
    // The copy flag tells the two kinds of session apart: 0 for a live start, 1 for a replayed
    // one.
    Log("start " + std::to_string(hdr.mode & EVENT_MODE_COPY ? 1 : 0) + " bytes " + std::to_string(hdr.bytes));
    const unsigned ids[] = { EVENT_TICK, EVENT_CHAR, EVENT_KEY_DOWN, EVENT_KEY_UP, EVENT_NET, EVENT_BUTTON_DOWN,
        EVENT_PLAYBACK_MISMATCH, EVENT_QUIT };
    for (unsigned id : ids)
        EventRegisterHandler(id, LogEvent, 0);
    EventRegisterHandler(EVENT_RENDER, Render, 0);
    EventTimerSet(0.02f, LogTimer, 1);
}

void Convert (EventContext * context, uint32_t kind, uint32_t value, uint32_t value2 = 0, int32_t x = 0, int32_t y = 0) {
    OsInputRecord record = { kind, x, y, value, value2, 0 };
    EventOsInputConvert(context, record);
}

// The thread is joined at once. That fixes the order of successive posts and keeps the text
// pointer valid for as long as the thread uses it.
void PostFromThread (EventContext * context, unsigned key, const char text[]) {
    std::thread([=] { EXPECT_TRUE(EventPost(context, key, 1, text, (unsigned)strlen(text))); }).join();
}

class RecordTest : public EventTest {
protected:
    void SetUp () override {
        EventTest::SetUp();
        EventInputReset();
        s_renderBias = 0;
        s_context = nullptr;
        m_folder = child::MakeTempFolder("vdrec");
        m_file = m_folder + "\\session.rec";
    }
    void TearDown () override {
        EventTest::TearDown();
        EventInputReset();
        child::RemoveFolder(m_folder);
    }

    // Widens byte by byte, which is correct for ASCII paths.
    std::wstring Wide (const std::string & text) { return std::wstring(text.begin(), text.end()); }

    // Turn i of a session: what the user and the other threads do before pass i.
    void SessionStep (int i, bool live) {
        EventContext * context = s_context;
        switch (i) {
            // Input is injected only live; in a replay the same events must come out of the file.
            case 2:
                if (live) {
                    Convert(context, OS_INPUT_RESIZED, 0, 0, 640, 480);
                    Convert(context, OS_INPUT_KEY_DOWN, OS_KEY_A);
                    Convert(context, OS_INPUT_CHAR, 'a');
                    Convert(context, OS_INPUT_KEY_UP, OS_KEY_A);
                }
                break;
            case 3:
                // Posted in the replay too, yet the logs must match, so the live keyless post may
                // not show up as a second line.
                PostFromThread(context, 0, "zero");    // replayed from the recording
                PostFromThread(context, 7, "seven");   // arrives live in the replay too
                break;
            case 5:
                // The replay does not repeat this sync point here; Replay raises marker 9 itself
                // when its hold is over.
                if (live)
                    std::thread([=] { EventSyncPoint(context, 9); }).join();
                break;
            case 6:
                if (live)
                    Convert(context, OS_INPUT_BUTTON_DOWN, OS_BUTTON_LEFT, 0, 10, 20);
                break;
        }
    }

    // A live session of turns recorded into the file.
    std::vector<std::string> Record (int turns) {
        std::wstring file = Wide(m_file);
        EventContextCreate(Start, 0, nullptr, file.c_str());
        for (int i = 1; i <= turns; ++i) {
            // The first pass runs Start, which sets s_context, so there is nothing to act on
            // before it.
            if (i > 1)
                SessionStep(i, true);
            s_platform.nowMs += 16;
            Pass();
        }
        { CUseContext use(s_context); EventContextQuit(); }
        Pass();
        EXPECT_EQ(0u, EventContextCount());
        // Both the recording and the replay end with no context left and a reset scheduler, ready
        // for the next session.
        EventSchedulerReset();
        std::vector<std::string> log = s_log;
        s_log.clear();
        return log;
    }

    // Replays the file; before turn holdAt the sync marker is not yet reached live.
    // With mayWait, a replay still waiting for a marker after its turns is ended.
    std::vector<std::string> Replay (const std::string & path, int holdAt = 0, bool mayWait = false) {
        std::wstring file = Wide(path);
        EventContextCreatePlayback(Start, file.c_str());
        // A replay ends by itself when its file is used up. The bound of 200 turns keeps one that
        // waits for a marker from looping forever.
        for (int i = 1; i <= 200 && EventContextCount(); ++i) {
            if (i > 1 && s_context)
                SessionStep(i, false);
            if (i == holdAt) {
                // The replay waits at the marker: its turns render nothing more.
                size_t renders = 0;
                // The first extra pass may still add lines, so the log size is taken after it. The
                // other two must add nothing, although the clock moves on.
                for (int k = 0; k < 3; ++k) {
                    s_platform.nowMs += 16;
                    Pass();
                    if (k == 0)
                        renders = s_log.size();
                }
                EXPECT_EQ(renders, s_log.size());
                // Marker 9 now arrives from another thread, as it did in the recording, and the
                // replay can go on.
                std::thread([] { EventSyncPoint(s_context, 9); }).join();
            }
            s_platform.nowMs += 16;
            Pass();
        }
        if (mayWait && EventContextCount()) {
            // Nobody will signal the marker any more, so the context is ended from outside.
            EventQuit();
            Pass();
        }
        EXPECT_EQ(0u, EventContextCount());
        EventSchedulerReset();
        std::vector<std::string> log = s_log;
        s_log.clear();
        return log;
    }

    std::string m_folder;
    std::string m_file;
};

// Matches part of a line. Event numbers are therefore searched with the space after them, as in
// "event 7 ", so that a longer number cannot match.
bool Contains (const std::vector<std::string> & log, const std::string & entry) {
    for (const std::string & line : log) {
        if (line.find(entry) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(RecordTest, ASessionReplaysTurnForTurn) {
    std::vector<std::string> recorded = Record(10);
    // These checks make sure the session really held posts, timers, a character and a button
    // press; otherwise equal logs would prove little.
    ASSERT_TRUE(Contains(recorded, "net 0 zero"));
    ASSERT_TRUE(Contains(recorded, "net 7 seven"));
    ASSERT_TRUE(Contains(recorded, "timer 3"));
    ASSERT_TRUE(Contains(recorded, "event 3 97"));
    ASSERT_TRUE(Contains(recorded, "event 29 0"));
    EXPECT_EQ("start 0 bytes 16", recorded.front());

    std::vector<std::string> replayed = Replay(m_file, 5);
    ASSERT_FALSE(replayed.empty());
    EXPECT_EQ("start 1 bytes 16", replayed.front());
    // The start lines differ by design in their copy flag, so that one line is made equal before
    // the logs are compared.
    replayed.front() = recorded.front();
    EXPECT_EQ(recorded, replayed);
    EXPECT_FALSE(Contains(replayed, "event 7 "));

    // A render that reports other values shows both pairs.
    s_renderBias = 1000;
    std::vector<std::string> changed = Replay(m_file, 5);
    EXPECT_TRUE(Contains(changed, "event 7 "));
    for (const std::string & line : changed) {
        unsigned ra, rb, la, lb;
        // The first pair is the recorded result and the second the one from this replay.
        if (sscanf(line.c_str(), "event 7 %u %u %u %u", &ra, &rb, &la, &lb) == 4) {
            EXPECT_LT(ra, 1000u);
            // At least 1000 more, not exactly: each mismatch line also lengthens the log, and with
            // it the value of later renders.
            EXPECT_GE(la, ra + 1000);
            EXPECT_EQ(7u, rb);
            EXPECT_EQ(7u, lb);
        }
    }
}

TEST_F(RecordTest, TheFileHasTheLogLayout) {
    // Three turns are enough: SessionStep acts in turns 2 and 3, and the quit follows in a last
    // pass.
    Record(3);
    std::string data = child::ReadFile(m_file);
    ASSERT_GE(data.size(), 8u);
    EXPECT_EQ("rtve", data.substr(0, 4));
    // The file is binary, so it is sent to the realm as hex inside a text command.
    std::string hex;
    for (unsigned char c : data) {
        char pair[3];
        snprintf(pair, sizeof(pair), "%02x", c);
        hex += pair;
    }
    // The realm's reader, written from the file format alone: the build, then id/data
    // bytes/live of each record. Turn 1 starts the context; turn 2 ticks, takes the
    // input (resize, key down, character, key up) and renders with its check; turn 3
    // has the two posts; the last ticks and quits.
    std::string reply = realm::Control("eventlog read " + hex);
    // The two posts are 16 and 17 bytes: a 12-byte head plus "zero" or "seven". The 41/8 after
    // each render is its check, the two 32-bit result values.
    EXPECT_EQ("ok " + std::to_string(ProgramGetBuild()) + " 4/16/1 1/4/1 37/8/1 25/12/1 3/12/1 26/12/1 2/4/1 41/8/1"
        " 1/4/1 35/16/1 35/17/1 2/4/1 41/8/1 1/4/1 6/0/1", reply);
}

TEST_F(RecordTest, TheFileRecorderRefusesTheRecordThatPassesTheLimit) {
    CEventRecorder recorder;
    recorder.SetLimit(EVENT_RECORD_FILE_LIMIT);
    // A record of this kind costs 3 bytes beyond its data, one for the id and two for the size, so
    // each append adds exactly 60000.
    std::vector<uint8_t> payload(60000 - 3);
    unsigned total = 0;
    // Keeps 5 bytes free for the tick record below: one id byte and 4 data bytes, without a size.
    while (total + 60000 <= EVENT_RECORD_FILE_LIMIT - 5) {
        ASSERT_TRUE(recorder.Append(EVENT_NET, (unsigned)payload.size(), payload.data(), true));
        total += 60000;
    }
    // The last large record fills what is left, so that the tick ends exactly on the limit.
    unsigned rest = EVENT_RECORD_FILE_LIMIT - 5 - total;
    ASSERT_TRUE(recorder.Append(EVENT_NET, rest - 3, payload.data(), true));
    uint32_t tick = 1;
    EXPECT_TRUE(recorder.Append(EVENT_TICK, 4, &tick, true));     // exactly at the limit
    EXPECT_EQ(EVENT_RECORD_FILE_LIMIT, recorder.Buffered());
    // The limit itself is allowed; the next record, however small, is not.
    EXPECT_FALSE(recorder.Append(EVENT_TICK, 4, &tick, true));

    // In a context the refusal ends the recording for good: no file, a log line.
    CLogLines log;
    std::wstring file = Wide(m_file);
    EventContextCreate(Start, 0, nullptr, file.c_str());
    Pass();
    std::vector<char> big(60000, 'x');
    // The posts wait in the queue until the next pass, where 90 * 60000 = 5,400,000 bytes go to
    // the recorder at once.
    for (int i = 0; i < 90; ++i)
        ASSERT_TRUE(EventPost(s_context, 1, 1, big.data(), (unsigned)big.size()));
    s_platform.nowMs += 16;
    Pass();
    { CUseContext use(s_context); EventContextQuit(); }
    Pass();
    EXPECT_EQ(0u, EventContextCount());
    // The records taken before the refusal are not written either: a stopped recording leaves no
    // file behind.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_file.c_str()));
    EXPECT_TRUE(log.Saw(L"stopped"));
}

// Keeps the written bytes in memory, across as many writes as the recorder makes.
struct CollectStream : CEventRecordStream {
    std::string bytes;
    EventContext * attached = nullptr;
    bool destroyed = false;
    // The test owns this object on its stack, so Destroy only notes the call and must not delete.
    void Destroy () override { destroyed = true; }
    void Attach (EventContext * context) override { attached = context; }
    void Write (unsigned count, const void * data) override { bytes.append((const char *)data, count); }
};

TEST_F(RecordTest, TheStreamRecorderWritesTheHeaderOnce) {
    CollectStream stream;
    EventContextCreateParams params = {};
    params.flags        = EVENT_CONTEXT_FLAG_INTERACTIVE;
    params.startHandler = Start;
    params.recordStream = &stream;
    EventContext * context = EventContextInit(params);
    // The stream is attached while the context is being set up, before any pass has run.
    EXPECT_EQ(context, stream.attached);
    for (int i = 0; i < 4; ++i) {
        s_platform.nowMs += 16;
        Pass();
    }
    ASSERT_GT(stream.bytes.size(), 8u);
    EXPECT_EQ("rtve", stream.bytes.substr(0, 4));
    // The search starts behind the first signature, so a header repeated by a later write would be
    // found.
    EXPECT_EQ(std::string::npos, stream.bytes.find("rtve", 4));
    // The records after the header read back whole.
    const uint8_t * p = (const uint8_t *)stream.bytes.data() + 8;
    const uint8_t * term = (const uint8_t *)stream.bytes.data() + stream.bytes.size();
    unsigned offset;
    // A null result means that no fault was found in the records.
    EXPECT_EQ(nullptr, EventLogCheck(p, term, &offset));
    EventQuit();
    // The context lets go of the stream in this pass, so the stream must live until after it.
    Pass();
    EXPECT_TRUE(stream.destroyed);
}

TEST_F(RecordTest, SecretInputNeverReachesTheFile) {
    std::wstring file = Wide(m_file);
    EventContextCreate(Start, 0, nullptr, file.c_str());
    Pass();
    { CUseContext use(s_context); EventSetSecretInput(true); }
    const char secret[] = "Qz7";
    // Key codes for letters and digits are consecutive, so each is reached as an offset from A or
    // 0.
    const unsigned keys[] = { OS_KEY_A + 'Q' - 'A', OS_KEY_A + 'Z' - 'A', OS_KEY_0 + 7 };
    for (int i = 0; i < 3; ++i) {
        Convert(s_context, OS_INPUT_KEY_DOWN, keys[i]);
        Convert(s_context, OS_INPUT_CHAR, (uint8_t)secret[i]);
        Convert(s_context, OS_INPUT_KEY_UP, keys[i]);
    }
    // Backspace is the one key here that stays recognizable in the file, so it is counted apart
    // from the masked ones.
    Convert(s_context, OS_INPUT_KEY_DOWN, OS_KEY_BACKSPACE);
    s_platform.nowMs += 16;
    Pass();
    // Handlers saw the real characters.
    EXPECT_TRUE(Contains(s_log, "event 3 81"));
    { CUseContext use(s_context); EventSetSecretInput(false); EventContextQuit(); }
    Pass();
    EventSchedulerReset();

    std::string data = child::ReadFile(m_file);
    ASSERT_GT(data.size(), 8u);
    const uint8_t * p = (const uint8_t *)data.data() + 8;
    const uint8_t * term = (const uint8_t *)data.data() + data.size();
    unsigned id, bytes, chars = 0, otherKeys = 0, backspaces = 0;
    bool source;
    const uint8_t * record;
    while (EventLogReadRecord(&p, term, &id, &source, &bytes, &record)) {
        uint32_t first;
        memcpy(&first, record, 4);
        if (id == EVENT_CHAR) {
            // Only the low 16 bits are compared, with the mask character that replaces the real
            // one.
            EXPECT_EQ((uint32_t)'*', first & 0xFFFF);
            ++chars;
        }
        if (id == EVENT_KEY_DOWN || id == EVENT_KEY_UP) {
            otherKeys += first == OS_KEY_OTHER;
            backspaces += first == OS_KEY_BACKSPACE;
            EXPECT_TRUE(first == OS_KEY_OTHER || first == OS_KEY_BACKSPACE) << first;
        }
    }
    EXPECT_EQ(3u, chars);
    // Three keys, each with a press and a release. Backspace was only pressed, so it counts once.
    EXPECT_EQ(6u, otherKeys);
    EXPECT_EQ(1u, backspaces);
}

//============================================================================
// Damaged and foreign files
//============================================================================

void Put (std::string & file, unsigned id, const std::string & data, bool withSize) {
    // Writes one record by hand: the id with its high bit set, a 16-bit size with the low byte
    // first where the event needs one, then the data. Ticks and renders go without a size, as
    // their data is 4 bytes.
    file += (char)(id | 0x80);
    if (withSize) {
        file += (char)(data.size() & 0xFF);
        file += (char)(data.size() >> 8);
    }
    file += data;
}
std::string U32 (uint32_t value) {
    return std::string((const char *)&value, 4);
}
// The signature 0x65767472 is stored low byte first, which gives the "rtve" seen at the start of
// recorded files.
std::string Header (uint32_t build = ProgramGetBuild(), uint32_t signature = 0x65767472) {
    return U32(signature) + U32(build);
}
// Four words, 16 bytes in all. The first may not be 0; the "start without time" case relies on
// that.
std::string StartRecord (uint32_t realTime = 12345) {
    std::string file;
    Put(file, EVENT_START, U32(realTime) + U32(0) + U32(1000) + U32(0), true);
    return file;
}

TEST_F(RecordTest, DamagedFilesAreRefusedAndNothingIsReplayed) {
    std::string good = Header() + StartRecord();
    Put(good, EVENT_TICK, U32(16), false);
    Put(good, EVENT_RENDER, U32(16), false);
    std::string net;
    Put(net, EVENT_NET, U32(1) + U32(0) + U32(2) + "hi", true);
    std::string shortNet;
    // The head promises 9 payload bytes, but only 2 follow.
    Put(shortNet, EVENT_NET, U32(1) + U32(0) + U32(9) + "hi", true);
    std::string shortStart;
    // The fourth word says 8, yet the record ends right after it.
    Put(shortStart, EVENT_START, U32(1) + U32(0) + U32(1000) + U32(8), true);
    std::string shortCandidates, shortReading, shortComposition;
    // The record is 32 bytes long, while its last word names 40.
    Put(shortCandidates, EVENT_IME_CANDIDATES, std::string(28, '\0') + U32(40), true);
    Put(shortReading, EVENT_IME_READING, std::string(12, '\0'), true);
    Put(shortComposition, EVENT_IME_COMPOSITION, std::string(32, '\0'), true);
    std::string badRuns;   // text and run bytes of the head disagree with the data that follows
    Put(badRuns, EVENT_IME_COMPOSITION, std::string(24, '\0') + U32(2) + U32(9) + U32(4) + "abcd", true);
    std::string earlyTick, earlyRender;
    Put(earlyTick, EVENT_TICK, U32(16), false);
    Put(earlyRender, EVENT_RENDER, U32(16), false);

    struct Case {
        const char *  name;
        std::string   data;
        const wchar_t * message;
    } cases[] = {
        { "signature", Header(ProgramGetBuild(), 0x12345678) + StartRecord(), L"Invalid playback file" },
        { "short header", Header().substr(0, 6), L"Invalid playback file" },
        { "build", Header(ProgramGetBuild() + 1) + StartRecord(), L"found " },
        { "unknown id", Header() + StartRecord() + std::string(1, (char)0x2A), L"Invalid playback file" },
        { "cut size", Header() + StartRecord() + std::string(1, (char)0x84) + "\x10", L"Invalid playback file" },
        { "cut data", good.substr(0, good.size() - 2), L"Invalid playback file" },
        { "cut post", Header() + StartRecord() + net.substr(0, net.size() - 1), L"Invalid playback file" },
        { "short post", Header() + StartRecord() + shortNet, L"Invalid playback file" },
        { "short start", Header() + shortStart, L"Invalid playback file" },
        { "start without time", Header() + StartRecord(0), L"Invalid playback file" },
        { "second start", Header() + StartRecord() + StartRecord(), L"Invalid playback file" },
        { "short candidates", Header() + StartRecord() + shortCandidates, L"Invalid playback file" },
        { "short reading", Header() + StartRecord() + shortReading, L"Invalid playback file" },
        { "short composition", Header() + StartRecord() + shortComposition, L"Invalid playback file" },
        { "composition runs", Header() + StartRecord() + badRuns, L"Invalid playback file" },
        { "tick before start", Header() + earlyTick + StartRecord(), L"Invalid playback file" },
        { "render without start", Header() + earlyRender, L"Invalid playback file" },
    };
    // Several cases put valid records in front of the damage. The replay log must still be empty,
    // so the whole file has to be checked before its first event is raised.
    for (Case & c : cases) {
        SCOPED_TRACE(c.name);
        FILE * file = fopen(m_file.c_str(), "wb");
        ASSERT_TRUE(file);
        fwrite(c.data.data(), 1, c.data.size(), file);
        fclose(file);
        CLogLines log;
        std::vector<std::string> replayed = Replay(m_file);
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(replayed.empty()) << replayed.front();
        EXPECT_TRUE(log.Saw(c.message));
        EXPECT_TRUE(log.Saw(L"session.rec"));
    }
    {
        CLogLines log;
        EXPECT_TRUE(Replay(m_folder + "\\missing.rec").empty());
        EXPECT_TRUE(log.Saw(L"Failed to open playback file"));
    }
    // A build mismatch names both numbers.
    {
        FILE * file = fopen(m_file.c_str(), "wb");
        // The header alone is enough, because the build is compared before the missing records
        // could matter.
        std::string data = Header(ProgramGetBuild() + 1);
        fwrite(data.data(), 1, data.size(), file);
        fclose(file);
        CLogLines log;
        Replay(m_file);
        char text[64];
        snprintf(text, sizeof(text), "found %u, expected %u", ProgramGetBuild() + 1, ProgramGetBuild());
        EXPECT_TRUE(log.Saw(std::wstring(text, text + strlen(text))));
    }
    // A file cut between records replays what precedes the cut; the header alone nothing.
    {
        // A render record is 5 bytes, so the file now ends cleanly after the tick. This is not
        // damage: the replay runs to that point and then quits, although the file holds no quit
        // record.
        std::string cut = good.substr(0, good.size() - 5);   // without the render
        FILE * file = fopen(m_file.c_str(), "wb");
        fwrite(cut.data(), 1, cut.size(), file);
        fclose(file);
        std::vector<std::string> replayed = Replay(m_file);
        EXPECT_EQ((std::vector<std::string>{ "start 1 bytes 16", "event 1 16", "event 6" }), replayed);
        file = fopen(m_file.c_str(), "wb");
        // The 8 header bytes without a start record give no events, not even a quit.
        fwrite(good.data(), 1, 8, file);
        fclose(file);
        EXPECT_TRUE(Replay(m_file).empty());
    }
}

// Checks no replayed result, only that each broken file is either refused or played to an end
// without a crash.
TEST_F(RecordTest, FuzzedFilesNeverAssert) {
    Record(8);
    std::string recorded = child::ReadFile(m_file);
    ASSERT_GT(recorded.size(), 40u);
    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(34);
    for (int round = 0; round < 40; ++round) {
        std::string data = recorded;
        int flips = 1 + (int)(random() % 4);
        // Changes start at offset 8. With the signature and build intact, the damage reaches the
        // record checks and is not turned away at the header.
        for (int k = 0; k < flips; ++k)
            data[8 + random() % (data.size() - 8)] = (char)random();
        // In every third round the file is also cut, at the earliest right behind the header.
        if (round % 3 == 0)
            data.resize(8 + random() % (data.size() - 8));
        FILE * file = fopen(m_file.c_str(), "wb");
        fwrite(data.data(), 1, data.size(), file);
        fclose(file);
        // The recording holds sync marker 9, which is not signalled here, so a replay may wait at
        // it and has to be ended.
        Replay(m_file, 0, true);
    }
}

} // namespace
