// The game's control classes: control objects (every handler row with its data or result,
// then the default procedure; pre-handlers that stop a message; the object's life), the
// standard dialog, buttons, tip boxes, drop lists, lists and borders (their art, insets
// and hit tests as tables over class flags and states, and on frames: key 9 and the
// preference, the fill colour, minimum widths, the tip button's inner button).
#include "vd/ui/uitest.h"
#include <cstring>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "support/death.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

using namespace uitest;

namespace {

//===========================================================================
// A recording base class: what reaches it through FrameDefProc.
//===========================================================================
struct BaseCall {
    uint32_t msgId;
    // Only the addresses of data and result are kept. A test compares them with the pointers it
    // sent and should not read through them once the message has returned.
    void *   data;
    void *   result;
};
std::vector<BaseCall> s_baseCalls;
// These are copies, unlike the pointers in s_baseCalls, so they can still be read after the
// control that raised the notification has dropped its own data.
std::vector<FrameNotifyMsg> s_baseNotified;
unsigned s_renders;

// Stands in as the class below the one under test: it records, then hands the message to the
// engine's default procedure so that the frame goes on behaving as a frame. Content requests are
// the exception and are answered with 0.
uint32_t RecordBase (const FrameMsgHdr & hdr, void * data, void * result) {
    // Messages sent with frame id 0, as MisuseAsserts does for class registration, belong to no
    // frame and stay out of the record.
    if (hdr.frameId)
        s_baseCalls.push_back({ hdr.msgId, data, result });
    // Child notifications below FRAME_NOTIFY_EX are left out, so a test can expect an exact count
    // of the notifications a control raises itself.
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && ((const FrameNotifyMsg *)data)->notifyId >= FRAME_NOTIFY_EX)
        s_baseNotified.push_back(*(const FrameNotifyMsg *)data);
    if (hdr.msgId == FRAME_MSG_RENDER)
        ++s_renders;
    // No background: the dispatch test sends content requests outside a rebuild.
    return hdr.msgId == FRAME_MSG_CONTENT ? 0 : FrameDefaultProc(hdr, data, result);
}

//===========================================================================
// A control object that records which handler saw what.
//===========================================================================
struct HandlerCall {
    // Points to a string literal, which lives as long as the program, so the record outlasts the
    // probe that wrote it.
    const char * name;
    void *       data;
    void *       result;
};
std::vector<HandlerCall> s_calls;
// Starts as all ones because the expected value is 0: the test passes only if the constructor
// really ran and found the id not yet set. SetUp resets none of these three ids.
FrameId s_idInConstructor = 0xFFFFFFFF;
FrameId s_idInCreate = 0;
FrameId s_idInDestroy = 0;

// Each override logs its own name and the pointer it was given in the matching position, leaving
// the other null, so a handler called with data and result mixed up shows in s_calls. The override
// keyword turns a renamed or retyped base handler into a compile error instead of a row that
// silently never fires.
class CProbe : public UiCtlInstance {
public:
    CProbe () { s_idInConstructor = m_frameId; }
    // The log is a global, not a member, so this last entry can still be read after the object is
    // gone.
    ~CProbe () { s_calls.push_back({ "~CProbe", nullptr, nullptr }); }

    void Seen (const char name[], void * data = nullptr, void * result = nullptr) { s_calls.push_back({ name, data, result }); }
    void OnFrameRender (void * data) override   { Seen("OnFrameRender", data); }
    void OnFrameTick (void * data) override     { Seen("OnFrameTick", data); }
    void OnContent (void * data) override       { Seen("OnContent", data); }
    void OnChar (void * data) override          { Seen("OnChar", data); }
    void OnCloseQuery (void * result) override  { Seen("OnCloseQuery", nullptr, result); }
    void OnPaint (void * data) override         { Seen("OnPaint", data); }
    void OnCreate (void * data) override        { s_idInCreate = m_frameId; Seen("OnCreate", data); }
    // The id is read here to prove that the object still knows its frame while OnDestroy runs,
    // before the destructor.
    void OnDestroy () override                  { s_idInDestroy = m_frameId; Seen("OnDestroy"); }
    void OnEnable (void * data) override        { Seen("OnEnable", data); }
    void OnInsets (void * result) override      { Seen("OnInsets", nullptr, result); }
    void OnKeyDown (void * data) override       { Seen("OnKeyDown", data); }
    void OnKeyRemap () override                 { Seen("OnKeyRemap"); }
    void OnFontChange (void * data) override    { Seen("OnFontChange", data); }
    void OnButtonDown (void * data) override    { Seen("OnButtonDown", data); }
    void OnMouseOver (void * data) override     { Seen("OnMouseOver", data); }
    void OnMouseMove (void * data) override     { Seen("OnMouseMove", data); }
    void OnButtonUp (void * data) override      { Seen("OnButtonUp", data); }
    void OnNetEvent (void * data) override      { Seen("OnNetEvent", data); }
    void OnChildNotify (void * data) override   { Seen("OnChildNotify", data); }
    void OnNotify (void * data, void * result) override { Seen("OnNotify", data, result); }
    void OnMoved (void * data) override         { Seen("OnMoved", data); }
    void OnRenderElapsed (void * data) override { Seen("OnRenderElapsed", data); }
    void OnDrawCustom (void * data) override    { Seen("OnDrawCustom", data); }
    void OnShow (void * data) override          { Seen("OnShow", data); }
    void OnLayout (void * data) override        { Seen("OnLayout", data); }
    void OnMeasure (void * data) override       { Seen("OnMeasure", data); }
    void OnDecodedText (void * data) override   { Seen("OnDecodedText", data); }
    void OnTimer (void * data) override         { Seen("OnTimer", data); }
};

// The row table below uses FRAME_MSG_EX + 6 as an unbound message, so the two must stay different:
// this one is stopped, that one has to reach the base.
const uint32_t PROBE_MSG_STOPPED = FRAME_MSG_EX + 5;
const uint32_t PROBE_ANSWER = 42;

// Names the recording base, stops its own message PROBE_MSG_STOPPED with an answer and
// lets every other message go on.
bool ProbePre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // Without this answer the default procedure would not lead to RecordBase, and s_baseCalls
    // would stay empty for messages sent to the probe. Returning true ends the message here, with
    // the answer left untouched.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = RecordBase;
        return true;
    }
    // The value written to answer becomes the return value of the whole procedure, and neither the
    // probe nor the class below sees the message.
    if (hdr.msgId == PROBE_MSG_STOPPED) {
        *answer = PROBE_ANSWER;
        return true;
    }
    return false;
}

// One instantiation serves both as the class of a real frame and as a plain function that the
// tests call with headers of their own.
const FrameProc PROBE_PROC = UiCtlInstanceProc<CProbe, ProbePre>;

// Gives each test a started root and empty records. The records are file globals that outlive a
// test, so whatever a test counts has to be cleared here or in the test itself.
class UiCtlTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        // Cleared after StartRoot, so that messages caused by building the root do not count
        // towards a test.
        s_baseCalls.clear();
        s_baseNotified.clear();
        s_calls.clear();
        s_renders = 0;
    }
    void TearDown () override {
        // Put back even when an assertion ends the preference test early; otherwise later tests
        // would find dialogs that ignore key 9. It runs before the base teardown, while the test
        // environment is still up.
        PrefSetFlag(UI_PREF_FLAG_DIALOG_NO_ESCAPE, 0);
        UiTest::TearDown();
    }
    // A frame under the root whose base records, with a class added on top.
    FrameId Dressed (FrameProc proc, uint32_t classFlags, uint32_t styles = 0) {
        // RecordBase is the frame's first class and the tested class is added over it, so whatever
        // the tested class passes down arrives at the recorder.
        const FrameId frame = FrameCreate(Root(), styles, 900, RecordBase, nullptr, nullptr);
        FrameAddClass(frame, proc, classFlags);
        FrameSetRect(frame, { 100, 100 }, { 300, 200 });
        // Lets the frame's first build finish here, so a test that then sets s_renders to 0 counts
        // only what it causes itself.
        Turn();
        return frame;
    }
    // Raises the key's press and its release, so no key is left held down for the next case.
    void Key (uint32_t key) {
        EventKeyData data = { key, 0, 0 };
        Raise(EVENT_KEY_DOWN, sizeof(data), &data);
        Raise(EVENT_KEY_UP, sizeof(data), &data);
    }
};

//===========================================================================
// Control objects
//===========================================================================
TEST_F(UiCtlTest, EachHandlerRowThenTheDefaultProcedure) {
    // Any non-null address would do: the probe logs the pointer it receives and never reads
    // through it.
    const void * createParam = &s_calls;
    const FrameId frame = FrameCreate(Root(), 0, 900, PROBE_PROC, (void *)createParam, nullptr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(0u, s_idInConstructor) << "the id is set after construction";
    EXPECT_EQ(frame, s_idInCreate);

    // The procedure called directly on a slot of the test's own, as the frame's class 1
    // (its base, the recorder, is class 0).
    void * slot = nullptr;
    // The third member points to the slot where the procedure keeps its object, the fifth carries
    // the class flags and the last is the class index. The same header is reused below with
    // another msgId, so all those messages reach the object created here.
    FrameMsgHdr hdr = { frame, FRAME_MSG_CREATE, &slot, 0, 0, 1 };
    // A create message's data points to the create param, which is itself a pointer, hence the
    // extra level. CSoon::OnCreate below undoes it with two dereferences.
    void * param = (void *)createParam;
    // This makes a second probe, held by slot, beside the one the frame created for itself. The
    // test must destroy this one through the same slot.
    PROBE_PROC(hdr, &param, nullptr);
    ASSERT_TRUE(slot);
    EXPECT_EQ(frame, ((UiCtlInstance *)slot)->m_frameId);

    enum EArg { DATA, RESULT, BOTH, NONE };
    // Message ids are written as numbers, so a renumbered constant or a handler bound to the wrong
    // message fails its row instead of moving the table along with it. Create and destroy are
    // missing because they make and end the object, and are checked separately.
    static const struct Row {
        uint32_t     msgId;
        const char * handler;       // null: no row, straight to the default procedure
        EArg         arg;
    } rows[] = {
        { 60, "OnFrameRender", DATA }, { 61, "OnFrameTick", DATA }, { 1, "OnContent", DATA },
        { 3, "OnChar", DATA }, { 7, "OnCloseQuery", RESULT }, { 8, "OnPaint", DATA },
        { 12, "OnEnable", DATA }, { 19, "OnInsets", RESULT }, { 30, "OnKeyDown", DATA },
        { 63, "OnKeyRemap", NONE }, { 64, "OnFontChange", DATA }, { 34, "OnButtonDown", DATA },
        { 35, "OnMouseOver", DATA }, { 42, "OnMouseMove", DATA }, { 44, "OnButtonUp", DATA },
        { 66, "OnNetEvent", DATA }, { 46, "OnChildNotify", DATA }, { 47, "OnNotify", BOTH },
        { 48, "OnMoved", DATA }, { 67, "OnRenderElapsed", DATA }, { 49, "OnDrawCustom", DATA },
        { 50, "OnShow", DATA }, { 51, "OnLayout", DATA }, { 52, "OnMeasure", DATA },
        { 54, "OnDecodedText", DATA }, { 55, "OnTimer", DATA },
        { 2, nullptr, NONE }, { 31, nullptr, NONE }, { 45, nullptr, NONE }, { 53, nullptr, NONE },
        { 68, nullptr, NONE }, { FRAME_MSG_EX + 6, nullptr, NONE },
    };
    for (const Row & row : rows) {
        s_calls.clear();
        s_baseCalls.clear();
        // RecordBase passes these buffers on to the engine's default procedure for all messages
        // but the content request, so they are real, zeroed memory of 64 bytes each and not dummy
        // addresses.
        uint64_t data[8] = {}, result[8] = {};
        hdr.msgId = row.msgId;
        PROBE_PROC(hdr, data, result);
        if (row.handler) {
            ASSERT_EQ(1u, s_calls.size()) << row.msgId;
            EXPECT_STREQ(row.handler, s_calls[0].name) << row.msgId;
            // The argument a handler does not take must have been logged as null. OnInsets is a
            // RESULT row, so its data is expected null and its result is the buffer; OnNotify is
            // BOTH and must see the two buffers, each in its own place.
            EXPECT_EQ(row.arg == DATA || row.arg == BOTH ? (void *)data : nullptr, s_calls[0].data) << row.msgId;
            EXPECT_EQ(row.arg == RESULT || row.arg == BOTH ? (void *)result : nullptr, s_calls[0].result) << row.msgId;
        }
        else
            EXPECT_TRUE(s_calls.empty()) << row.msgId;
        // Unchanged, bound or not, to the class below.
        ASSERT_EQ(1u, s_baseCalls.size()) << row.msgId;
        EXPECT_EQ(row.msgId, s_baseCalls[0].msgId);
        // The same addresses must arrive below, so a handler row may not swap in a copy or drop
        // the argument its handler does not use.
        EXPECT_EQ((void *)data, s_baseCalls[0].data) << row.msgId;
        EXPECT_EQ((void *)result, s_baseCalls[0].result) << row.msgId;
    }

    // The pre-handler's answer stops its message before the default procedure.
    s_baseCalls.clear();
    // Both records have to stay out of this: the answer comes back from the pre-handler, and null
    // data is fine because nothing reads it.
    hdr.msgId = PROBE_MSG_STOPPED;
    EXPECT_EQ(PROBE_ANSWER, PROBE_PROC(hdr, nullptr, nullptr));
    EXPECT_TRUE(s_baseCalls.empty());

    // Destruction: OnDestroy with the object whole, then the destructor; the slot empties
    // and later messages reach neither the object nor the class below.
    s_calls.clear();
    hdr.msgId = FRAME_MSG_DESTROY;
    PROBE_PROC(hdr, nullptr, nullptr);
    ASSERT_EQ(2u, s_calls.size());
    EXPECT_STREQ("OnDestroy", s_calls[0].name);
    EXPECT_EQ(frame, s_idInDestroy);
    EXPECT_STREQ("~CProbe", s_calls[1].name);
    EXPECT_EQ(nullptr, slot);
    s_calls.clear();
    s_baseCalls.clear();
    hdr.msgId = FRAME_MSG_RENDER;
    // With the slot empty the procedure answers 0 quietly, whereas asking for the object itself
    // through UiCtlInstanceGet asserts, as MisuseAsserts shows.
    EXPECT_EQ(0u, PROBE_PROC(hdr, nullptr, nullptr));
    EXPECT_TRUE(s_calls.empty());
    EXPECT_TRUE(s_baseCalls.empty());
    // The frame still owns the probe from its own creation, which goes now. Its entries land in
    // s_calls after the last check and are cleared by the next SetUp.
    FrameDestroy(frame);
}

TEST_F(UiCtlTest, MisuseAsserts) {
    const FrameId frame = FrameCreate(Root(), 0, 900, PROBE_PROC, nullptr, nullptr);
    void * slot = nullptr;
    FrameMsgHdr hdr = { frame, FRAME_MSG_CREATE, &slot, 0, 0, 1 };
    // Null data is enough here because the probe's OnCreate only logs the pointer.
    PROBE_PROC(hdr, nullptr, nullptr);
    // EXPECT_EXIT runs its statement in a child process, so the failed second create ends that
    // process alone. In this one the slot still holds the first object.
    EXPECT_EXIT(PROBE_PROC(hdr, nullptr, nullptr), ::testing::ExitedWithCode(1), death::Prints("!\\*hdr.param"));
    void * empty = nullptr;
    // A header whose slot exists but holds no object, so it is the missing object that asserts and
    // not a missing slot.
    const FrameMsgHdr emptyHdr = { frame, FRAME_MSG_RENDER, &empty, 0, 0, 1 };
    EXPECT_EXIT(UiCtlInstanceGet(emptyHdr), ::testing::ExitedWithCode(1), death::Prints("ptr"));
    // The dialog class's close images exist once the class is in use.
    Dressed(UiCtlDlgProc, 0);
    const FrameMsgHdr registerHdr = { 0, FRAME_MSG_CLASS_REGISTER, nullptr, 0, 0, 0 };
    EXPECT_EXIT(UiCtlDlgProc(registerHdr, nullptr, nullptr), ::testing::ExitedWithCode(1),
                death::Prints("a class registered twice"));
    // The object in the test's own slot is unknown to the frame, so destroying the frame would not
    // free it.
    hdr.msgId = FRAME_MSG_DESTROY;
    PROBE_PROC(hdr, nullptr, nullptr);
}

// A window whose creation fails: it asks to end, through the close query when its create
// param says so, and vetoes that query when told to.
struct SoonParam {
    // Whether CloseSoon ends the window through the close query or destroys it outright.
    bool query;
    // Matters only together with query: without the query OnCloseQuery is not called, so there is
    // nothing to veto.
    bool veto;
};
unsigned s_soonQueries;
unsigned s_soonTimers;

// Calls CloseSoon from inside its own creation, the hardest moment for it, because the frame must
// stay valid until FrameCreate has returned. Queries and timers are counted in globals since the
// object may be gone when the test looks.
class CSoon : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // Copied into the object because the query comes at a later turn; the handler then does
        // not depend on the caller's struct still being there.
        m_param = **(const SoonParam * const *)data;
        CloseSoon(m_param.query);
    }
    void OnCloseQuery (void * result) override {
        ++s_soonQueries;
        // A nonzero result vetoes the close; left alone, the result lets the window end.
        if (m_param.veto)
            *(uint32_t *)result = 1;
    }
    // Expected never to run: the timer behind CloseSoon must be consumed before it reaches the
    // window's own handler.
    void OnTimer (void *) override { ++s_soonTimers; }

private:
    SoonParam m_param = {};
};

TEST_F(UiCtlTest, CloseSoonHidesAtOnceAndEndsTheWindowAtTheNextTurn) {
    const struct {
        SoonParam param;
        unsigned  queries;
        bool      lives;
    } cases[] = {
        { { false, false }, 0, false },     // destroyed outright, no query
        { { true, false }, 1, false },      // closed through the query
        { { true, true }, 1, true },        // a vetoed query keeps the hidden window
    };
    for (const auto & c : cases) {
        s_soonQueries = 0;
        s_soonTimers = 0;
        const FrameId frame = FrameCreate(Root(), 0, 901, UiCtlInstanceProc<CSoon>, (void *)&c.param, nullptr);
        ASSERT_TRUE(FrameIsValid(frame)) << "no window ends inside its own creation";
        // Checked before the turn: the window is hidden at once, while its end waits for Turn.
        EXPECT_FALSE(FrameIsShown(frame));
        Turn();
        EXPECT_EQ(c.lives, FrameIsValid(frame)) << "query " << c.param.query << " veto " << c.param.veto;
        EXPECT_EQ(c.queries, s_soonQueries);
        EXPECT_EQ(0u, s_soonTimers) << "the timer is CloseSoon's own, not the window's";
        // Only the vetoed window is still there, hidden, and nothing else would remove it before
        // the next case.
        if (FrameIsValid(frame))
            FrameDestroy(frame);
    }
}

//===========================================================================
// Standard dialog
//===========================================================================
TEST_F(UiCtlTest, DialogArtInsetsAndHitsByClassFlags) {
    static const struct Case {
        // Flag 0x20 takes 5 off left and right and 6 off the bottom: 14, 16, 14 become 9, 10, 9.
        // It also takes 7 off the top, so 10 becomes 3 and a titled 30 becomes 23, but an untitled
        // dialog with a close button keeps its 16 either way.
        uint32_t   flags;
        // Only the alpha byte decides whether there is a fill: 0x80102030 changes the art of a
        // titled dialog to 158484, 0x00FFFFFF does not. The grip flags go before the fill, as 0x18
        // with a colour still gives 134711.
        uint32_t   color;
        uint32_t   art;
        FrameRectF insets;      // {left, bottom, right, top}
    } cases[] = {
        { 0, 0, 134710, { 14, 16, 14, 10 } },
        { 0x01, 0, 134710, { 14, 16, 14, 16 } },            // untitled with close: top 16
        { 0x21, 0, 134710, { 9, 10, 9, 16 } },              // ... without margins too
        { 0x20, 0, 134710, { 9, 10, 9, 3 } },
        { 0x40, 0, 134712, { 14, 16, 14, 30 } },
        { 0x40, 0x80102030, 158484, { 14, 16, 14, 30 } },
        { 0x40, 0x00FFFFFF, 134712, { 14, 16, 14, 30 } },   // alpha 0: no fill
        { 0x08, 0, 293020, { 14, 16, 14, 30 } },            // a grip gives a title bar
        { 0x10, 0, 293021, { 14, 16, 14, 30 } },
        { 0x18, 0x80102030, 134711, { 14, 16, 14, 30 } },
        { 0x89, 0, 293020, { 14, 16, 14, 30 } },
        { 0x61, 0, 134712, { 9, 10, 9, 23 } },
    };
    for (const Case & c : cases) {
        EXPECT_EQ(c.art, UiCtlDlgBodyArt(c.flags, c.color)) << std::hex << c.flags << " " << c.color;
        const FrameRectF insets = UiCtlDlgInsets(c.flags);
        EXPECT_EQ(c.insets.x0, insets.x0) << std::hex << c.flags;
        EXPECT_EQ(c.insets.y0, insets.y0) << std::hex << c.flags;
        EXPECT_EQ(c.insets.x1, insets.x1) << std::hex << c.flags;
        EXPECT_EQ(c.insets.y1, insets.y1) << std::hex << c.flags;
    }
    // Each grip flag implies the title bar bit, so 0x08 becomes 0x48, while a close button alone
    // adds nothing.
    EXPECT_EQ(0x48u, UiCtlDlgFlags(0x08));
    EXPECT_EQ(0x01u, UiCtlDlgFlags(0x01));

    // A 300 x 200 dialog: grip, close and title in that order.
    static const struct Hit {
        // Coordinates count from the bottom left corner. The grip covers x from 272 and y below
        // 24: 272 hits and 271 misses, 23 hits and 24 misses. The title bar starts at y 180, the
        // top 20 of 200. Right edges are exclusive, so x 292 lies beside the titled close button.
        // The untitled one reaches up to 202, beyond the dialog's own top.
        uint32_t flags;
        float    x, y;
        uint32_t element;
    } hits[] = {
        { 0x18, 290, 10, FRAME_NC_BOTTOM_RIGHT }, { 0x08, 272, 0, FRAME_NC_RIGHT }, { 0x10, 299, 23, FRAME_NC_BOTTOM },
        { 0x08, 271, 10, FRAME_NC_NONE }, { 0x08, 290, 24, FRAME_NC_NONE },
        { 0x41, 280, 190, FRAME_NC_CLOSE },     // titled close: {276, 182, 292, 198}
        { 0x41, 292, 190, FRAME_NC_TITLE },     // beside it: the title bar
        { 0x41, 150, 180, FRAME_NC_TITLE }, { 0x41, 150, 179, FRAME_NC_NONE },
        { 0x01, 280, 195, FRAME_NC_CLOSE },     // untitled close: {274, 186, 290, 202}
        { 0x01, 150, 195, FRAME_NC_NONE },      // no title bar
        { 0x00, 280, 195, FRAME_NC_NONE },
    };
    for (const Hit & h : hits)
        EXPECT_EQ(h.element, UiCtlDlgHitTest(h.flags, h.x, h.y, 300, 200)) << std::hex << h.flags << " " << h.x << "," << h.y;
}

TEST_F(UiCtlTest, DialogTitleText) {
    // One more than the character limit, for the terminating zero.
    wchar_t out[UI_CTLDLG_TITLE_CHARS + 1];
    UiCtlDlgTitleText(L"Options", L"", out);
    EXPECT_STREQ(L"Options", out);
    UiCtlDlgTitleText(L"Options", nullptr, out);
    EXPECT_STREQ(L"Options", out);
    UiCtlDlgTitleText(L"Options", L"F11", out);
    EXPECT_STREQ(L"Options  [F11]", out);
    const std::wstring longTitle(80, L'T');
    // The title alone passes the limit, so the result is its first 64 characters and the key hint
    // is lost entirely.
    UiCtlDlgTitleText(longTitle.c_str(), L"K", out);
    EXPECT_EQ(std::wstring(64, L'T'), out);
}

TEST_F(UiCtlTest, DialogFrameInsetsKeyAndPreference) {
    // 0x08 does not name the title bar, yet the frame reports the titled top of 30, so the class
    // must complete its flags before it works out the insets.
    const FrameId titled = Dressed(UiCtlDlgProc, 0x08);
    FrameRectF insets;
    FrameGetInsets(&insets, titled);
    EXPECT_EQ(30, insets.y1);
    FrameDestroy(titled);

    // Key 9 closes a dialog with a close button (the login screen's field, focused on the
    // first screen, would take it first).
    FrameSetFocus(0);
    FrameId dialog = Dressed(UiCtlDlgProc, UI_CTLDLG_CLOSE);
    FrameGetInsets(&insets, dialog);
    EXPECT_EQ(16, insets.y1);
    Key(FRAME_KEY_CODE_CANCEL);
    EXPECT_FALSE(FrameIsValid(dialog));

    // Not with the preference on; turned off while the dialog is open, at once.
    PrefSetFlag(UI_PREF_FLAG_DIALOG_NO_ESCAPE, 1);
    dialog = Dressed(UiCtlDlgProc, UI_CTLDLG_CLOSE);
    Key(FRAME_KEY_CODE_CANCEL);
    EXPECT_TRUE(FrameIsValid(dialog));
    // The dialog that just ignored the key is kept, not rebuilt: it closes on the next press,
    // which shows that the preference is read when the key arrives and not remembered from
    // creation.
    PrefSetFlag(UI_PREF_FLAG_DIALOG_NO_ESCAPE, 0);
    Key(FRAME_KEY_CODE_CANCEL);
    EXPECT_FALSE(FrameIsValid(dialog));

    // Never with 0x02, nor without a close button.
    for (uint32_t flags : { UI_CTLDLG_CLOSE | UI_CTLDLG_NO_ESCAPE, 0x40u }) {
        dialog = Dressed(UiCtlDlgProc, flags);
        Key(FRAME_KEY_CODE_CANCEL);
        EXPECT_TRUE(FrameIsValid(dialog)) << std::hex << flags;
        FrameDestroy(dialog);
    }
}

TEST_F(UiCtlTest, TheFillColourRebuildsOnlyWhenItChanges) {
    // Dialogs and tip boxes answer the same colour message, so both go through the same steps.
    for (FrameProc proc : { UiCtlDlgProc, UiCtlTipProc }) {
        const FrameId frame = Dressed(proc, 0x40);
        s_renders = 0;
        uint32_t color = 0x80FF0000;
        FrameSendMsg(frame, UI_CTL_MSG_SET_COLOR, &color, nullptr);
        // The message only stores the colour and asks for a rebuild; the render message that
        // RecordBase counts comes with the turn.
        Turn();
        EXPECT_EQ(1u, s_renders);
        FrameSendMsg(frame, UI_CTL_MSG_SET_COLOR, &color, nullptr);
        Turn();
        EXPECT_EQ(1u, s_renders) << "the same colour again";
        FrameDestroy(frame);
    }
}

TEST_F(UiCtlTest, MovingADialogIsBroadcastUnlessFlag4) {
    // Static so that the lambda below can use it without a capture: only a lambda that captures
    // nothing converts to a plain frame procedure pointer. It also outlives the test, hence the
    // clear.
    static std::vector<FrameId> s_moving;
    s_moving.clear();
    const FrameId listener = FrameCreate(Root(), 0, 901, [] (const FrameMsgHdr & hdr, void * data, void * result) {
        if (hdr.msgId == UI_MSG_DIALOG_MOVING)
            s_moving.push_back(*(const FrameId *)data);
        return FrameDefaultProc(hdr, data, result);
    }, nullptr, nullptr);
    // The broadcast goes to subscribers, so without this the listener would record nothing and the
    // case with the flag set would pass for the wrong reason.
    FrameSubscribeMsg(listener, UI_MSG_DIALOG_MOVING);
    for (uint32_t flags : { 0u, UI_CTLDLG_NO_MOVE_MSG }) {
        const FrameId dialog = Dressed(UiCtlDlgProc, flags);
        void * slot = nullptr;
        for (uint32_t msgId : { FRAME_MSG_MOVE_END, FRAME_MSG_SIZE_END }) {
            // The end of a move and the end of a sizing are handed straight to the class, with its
            // flags in the header, so no mouse drag is needed.
            const FrameMsgHdr hdr = { dialog, msgId, &slot, 0, flags, 1 };
            UiCtlDlgProc(hdr, nullptr, nullptr);
        }
        // One broadcast for each of the two messages without the flag, none with it. The data of
        // the broadcast is the id of the dialog that moved.
        EXPECT_EQ(flags ? 0u : 2u, s_moving.size()) << flags;
        if (!flags) {
            EXPECT_EQ(dialog, s_moving[0]);
        }
        s_moving.clear();
        FrameDestroy(dialog);
    }
}

// The game's message dialogs, such as 0x89000: the icon its style asks for from the root's
// icons, and the game's button and view classes over the engine's.
TEST_F(UiCtlTest, AMessageDialogShowsItsIconInTheGamesClasses) {
    const FrameId dialog = UiDlgCreate(Root(), 905, 0x89000, UiCtlMsgDlgProc, TextFromId(47343));
    ASSERT_TRUE(dialog);
    // The message dialog procedure supplies the children; the standard dialog class is added over
    // it here for the window's own look.
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    Turn();
    EXPECT_TRUE(FrameGetChild(dialog, DLG_MSG_CHILD_ICON));
    const FrameId ok = FrameGetChild(dialog, 5);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(FrameHasClass(ok, UiCtlBtnProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(dialog, DLG_MSG_CHILD_TEXT), UiCtlViewProc));
    FrameDestroy(dialog);
}

//===========================================================================
// Buttons
//===========================================================================
TEST_F(UiCtlTest, ButtonArtAndCheckImages) {
    static const struct Case {
        // Disabled is decided first: with flag 0 even style 0x404000 gives 134703, and with flag 1
        // a disabled button that is on gives 134707. Among enabled buttons with flag 0, style
        // 0x400000 outranks 0x004000, so both together give 195338, and the on state picks between
        // 134704 and 134705 when neither is set.
        uint32_t flags, styles;
        bool     enabled, on;
        uint32_t art;
    } cases[] = {
        { 1, 0, false, true, 134707 }, { 1, 0x404000, true, true, 134708 }, { 1, 0, true, false, 134709 },
        { 0, 0x404000, true, true, 195338 }, { 0, 0x004000, true, false, 134702 }, { 0, 0x400000, true, true, 195338 },
        { 0, 0, true, true, 134704 }, { 0, 0, true, false, 134705 },
        { 0, 0, false, true, 134703 }, { 0, 0x404000, false, false, 134703 },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.art, UiCtlBtnBackgroundArt(c.flags, c.styles, c.enabled, c.on))
            << c.flags << " " << std::hex << c.styles << " " << c.enabled << c.on;

    // {enabled, checked, pushed}: 2 x checked + pushed; disabled 4 checked, else 5.
    static const struct Check {
        bool     enabled, checked, pushed;
        // Once disabled, pushed no longer matters: a checked box gives 4 whether it is pushed or
        // not.
        uint32_t image;
    } checks[] = {
        { true, false, false, 0 }, { true, false, true, 1 }, { true, true, false, 2 }, { true, true, true, 3 },
        { false, true, false, 4 }, { false, true, true, 4 }, { false, false, false, 5 }, { false, false, true, 5 },
    };
    for (const Check & c : checks)
        EXPECT_EQ(c.image, UiCtlBtnCheckImage(c.enabled, c.checked, c.pushed)) << c.enabled << c.checked << c.pushed;

    // The label follows the pressed art.
    static const struct Insets {
        // Insets are left, bottom, right, top. Pressing an ordinary button turns 10, 11, 10, 9
        // into 11, 10, 9, 10: the label moves one right and one down while its room stays the
        // same, as 10 + 10 equals 11 + 9. With flag 1 it moves down only.
        uint32_t   flags;
        bool       pressed;
        FrameRectF insets;
    } insets[] = {
        { 0, false, { 10, 11, 10, 9 } }, { 0, true, { 11, 10, 9, 10 } },
        { 1, false, { 6, 5, 8, 6 } }, { 1, true, { 6, 4, 8, 7 } },
    };
    for (const Insets & c : insets) {
        const FrameRectF got = UiCtlBtnInsets(c.flags, c.pressed);
        EXPECT_TRUE(got.x0 == c.insets.x0 && got.y0 == c.insets.y0 && got.x1 == c.insets.x1 && got.y1 == c.insets.y1)
            << c.flags << " " << c.pressed << ": " << got.x0 << "," << got.y0 << "," << got.x1 << "," << got.y1;
    }
}

TEST_F(UiCtlTest, ButtonWidthsInsetsAndMetrics) {
    const CtlBtnCreateParam label = { TextFromId(25) };
    static const struct Case {
        // With both width flags set the smaller one wins, giving 100 and not 120.
        uint32_t flags;
        float    minWidth;
    } cases[] = { { 0, 0 }, { UI_CTLBTN_WIDTH_100, 100 }, { UI_CTLBTN_WIDTH_120, 120 },
                  { UI_CTLBTN_WIDTH_100 | UI_CTLBTN_WIDTH_120, 100 } };
    for (const Case & c : cases) {
        const FrameId button = FrameCreate(Root(), UI_CTLBTN_STYLE_FRAMED, 902, UiCtlBtnProc, (void *)&label, nullptr);
        FrameSetClassFlags(button, UiCtlBtnProc, c.flags, 0);
        FrameSizeF size = {};
        // Measured without a size limit from the caller, so the result is what the button asks
        // for: 100 + 20 = 120 with the first width flag.
        FrameMeasure(button, &size, { 0, 0 });
        // The answer lies inside the framed insets, 10 on either side.
        if (c.minWidth)
            EXPECT_EQ(c.minWidth + 20, size.w) << c.flags;
        else
            EXPECT_LT(size.w, 100 + 20) << "a short label";
        FrameRectF insets;
        FrameGetInsets(&insets, button);
        // Left 10 and top 9 are the unpressed insets of flag 0 from the table above, now read
        // through a real frame.
        EXPECT_EQ(10, insets.x0);
        EXPECT_EQ(9, insets.y1);
        CtlBtnBoxMetrics metrics = {};
        FrameSendMsg(button, CTLBTN_MSG_BOX_METRICS, &metrics, nullptr);
        EXPECT_TRUE(metrics.boxHeight == 18 && metrics.boxWidth == 18 && metrics.gap == 4);
        FrameDestroy(button);
    }
}

//===========================================================================
// Tip box and tip button
//===========================================================================
TEST_F(UiCtlTest, TipBoxArtAndInsets) {
    EXPECT_EQ(143005u, UiCtlTipArt(0));
    // White with alpha 0 counts as no colour, while black with alpha 1 already counts as a fill:
    // the alpha byte decides, not the colour.
    EXPECT_EQ(143005u, UiCtlTipArt(0x00FFFFFF));
    EXPECT_EQ(284000u, UiCtlTipArt(0x01000000));
    for (uint32_t flags : { 0u, UI_CTLTIP_CLOSE }) {
        const FrameId tip = Dressed(UiCtlTipProc, flags);
        FrameRectF insets;
        FrameGetInsets(&insets, tip);
        // A close button needs room at the top only, raising that inset from 9 to 20 and leaving
        // the other three alone.
        EXPECT_TRUE(insets.x0 == 7 && insets.y0 == 9 && insets.x1 == 7 && insets.y1 == (flags ? 20 : 9)) << flags;
        FrameDestroy(tip);
    }
}

TEST_F(UiCtlTest, ATipButtonsMessagesReachItsButton) {
    // The recorder is the parent's class here, so s_baseNotified shows what the tip sends to its
    // parent, not what the inner button sends to the tip.
    const FrameId parent = FrameCreate(Root(), 0, 903, RecordBase, nullptr, nullptr);
    const CtlBtnCreateParam label = { TextFromId(25) };
    const FrameId tip = FrameCreate(parent, 0x4040, 7, UiCtlTipBtnProc, (void *)&label, nullptr);
    const FrameId button = FrameGetChild(tip, 0);
    ASSERT_TRUE(button);
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    // Worked out from the tip's 0x4040: cutting the low 12 bits leaves 0x4000, and adding 0x280
    // gives 0x4280. The 0x40 falls in the cut part, so the button must not have it.
    EXPECT_EQ(0x4280u, FrameTestStyles(button, 0x4280)) << "the tip's styles above the low 12 bits, and 0x280";
    EXPECT_EQ(0u, FrameTestStyles(button, 0x40));

    // Message 70 is the button's click, whose notification 6 the tip raises again.
    FrameSendMsg(tip, CTLBTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_EQ(1u, s_baseNotified.size());
    // The parent sees the tip as the sender, under the code 7 the tip was created with; the inner
    // button, child 0, stays hidden from it.
    EXPECT_EQ(tip, s_baseNotified[0].childId);
    EXPECT_EQ(7u, s_baseNotified[0].childCode);
    EXPECT_EQ((uint32_t)CTLBTN_NOTIFY_CLICKED, s_baseNotified[0].notifyId);

    // Disabled: neither the button nor its clicks.
    FrameEnable(tip, false);
    EXPECT_FALSE(FrameIsEnabled(button));
    s_baseNotified.clear();
    // The click is forwarded as before, but the disabled button raises nothing, so there is
    // nothing for the tip to pass on.
    FrameSendMsg(tip, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_TRUE(s_baseNotified.empty());
    FrameEnable(tip, true);
    EXPECT_TRUE(FrameIsEnabled(button));

    // Insets: the tip box's, each 2 smaller.
    FrameRectF insets;
    FrameGetInsets(&insets, tip);
    EXPECT_TRUE(insets.x0 == 5 && insets.y0 == 7 && insets.x1 == 5 && insets.y1 == 7);
    FrameDestroy(parent);
}

//===========================================================================
// Drop lists, lists and borders
//===========================================================================
TEST_F(UiCtlTest, DropListArtAndInsets) {
    // The arguments are open, then enabled. Open is tested first, so the enabled state matters
    // only for a closed list: 134713 when enabled, 300838 when not.
    EXPECT_EQ(134715u, UiCtlDropListArt(true, false)) << "open shows its art even while disabled";
    EXPECT_EQ(134715u, UiCtlDropListArt(true, true));
    EXPECT_EQ(134713u, UiCtlDropListArt(false, true));
    EXPECT_EQ(300838u, UiCtlDropListArt(false, false));

    const FrameId drop = FrameCreate(Root(), 0, 904, UiCtlDropListProc, nullptr, nullptr);
    FrameRectF insets;
    FrameGetInsets(&insets, drop);
    EXPECT_TRUE(insets.x0 == 14 && insets.y0 == 9 && insets.x1 == 36 && insets.y1 == 11);
    CtlDropListMetrics metrics = {};
    FrameSendMsg(drop, CTL_DROPLIST_MSG_METRICS, &metrics, nullptr);
    EXPECT_EQ((FrameProc)UiCtlDropListPopupProc, metrics.listProc);
    EXPECT_TRUE(metrics.leftOffset == 4 && metrics.widthAdjust == -4 && metrics.offsetBelow == 5
                && metrics.offsetAbove == -5);

    // Opened while disabled: its list is the game's popup.
    CtlDropListAddItem(drop, TextFromId(25), 1);
    FrameSetRect(drop, { 100, 300 }, { 200, 24 });
    Turn();
    // Disabled before it is opened, as opening from code must work regardless of the enabled
    // state.
    FrameEnable(drop, false);
    CtlDropListOpen(drop);
    const FrameId list = FrameGetChild(drop, CTL_DROPLIST_CHILD_LIST);
    ASSERT_TRUE(list);
    // The popup class sits on top of the game's ordinary list class, so the child has to carry
    // both.
    EXPECT_TRUE(FrameHasClass(list, UiCtlDropListPopupProc));
    EXPECT_TRUE(FrameHasClass(list, UiCtlListProc));
    FrameGetInsets(&insets, list);
    EXPECT_TRUE(insets.x0 == 4 && insets.y0 == 4 && insets.x1 == 4 && insets.y1 == 2);
    Turn();
    FrameDestroy(drop);
}

TEST_F(UiCtlTest, BorderRowsFirstMatchWins) {
    static const struct Case {
        // The flags are tried in the order 0x01, 0x08, 0x02, 0x04, 0x10. So 0x09 takes the art of
        // 0x01, 0x0A that of 0x08, 0x06 that of 0x02 and 0x14 that of 0x04. A flag outside that
        // list, such as 0x20, falls through to the same art as no flags.
        uint32_t flags;
        uint32_t renderFlag, art, blend;
        unsigned layer;
    } cases[] = {
        { 0x00, 0x01, 134698, 7, 0 }, { 0x01, 0x200, 144524, 7, 9 }, { 0x09, 0x200, 144524, 7, 9 },
        { 0x08, 0x01, 156340, 4, 0 }, { 0x0A, 0x01, 156340, 4, 0 }, { 0x02, 0x01, 134696, 7, 0 },
        { 0x06, 0x01, 134696, 7, 0 }, { 0x04, 0x01, 134697, 7, 0 }, { 0x14, 0x01, 134697, 7, 0 },
        { 0x10, 0x01, 191395, 7, 0 }, { 0x20, 0x01, 134698, 7, 0 },
    };
    for (const Case & c : cases) {
        const UiCtlBorderArt art = UiCtlBorderGetArt(c.flags);
        EXPECT_TRUE(art.renderFlag == c.renderFlag && art.art == c.art && art.blend == c.blend && art.layer == c.layer)
            << std::hex << c.flags << ": " << std::dec << art.art << " blend " << art.blend;
    }
    static const struct Insets {
        // The 0x01 border, which is drawn with render flag 0x200 on layer 9, takes no room from
        // the content, so its insets are 0 on each side.
        uint32_t   flags;
        FrameRectF insets;
    } insets[] = { { 0x08, { 4, 9, 4, 10 } }, { 0x02, { 6, 4, 6, 4 } }, { 0x01, { 0, 0, 0, 0 } } };
    for (const Insets & c : insets) {
        const FrameId frame = Dressed(UiCtlBorderProc, c.flags);
        FrameRectF got;
        FrameGetInsets(&got, frame);
        EXPECT_TRUE(got.x0 == c.insets.x0 && got.y0 == c.insets.y0 && got.x1 == c.insets.x1 && got.y1 == c.insets.y1)
            << c.flags;
        FrameDestroy(frame);
    }
}

} // namespace
