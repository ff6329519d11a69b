// Key dispatch: which frame each press, release and character reaches, focus changes
// and the modal stack.
#include <string>
#include "frametest.h"

using namespace frametest;

namespace {

std::string s_keys;

// Procedures A..D log the key messages they hear: "A30:5 B32:7 C3:x".
void LogKeys (char name) {
    Behave(name).react = [name](const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_KEY_DOWN || hdr.msgId == FRAME_MSG_KEY_UP) {
            const FrameKeyMsg * msg = (const FrameKeyMsg *)data;
            s_keys += std::string(s_keys.empty() ? "" : " ") + name + std::to_string(hdr.msgId) + ":" +
                std::to_string(msg->key);
        }
        else if (hdr.msgId == FRAME_MSG_CHAR) {
            s_keys += std::string(s_keys.empty() ? "" : " ") + name + "3:" + (char)((const FrameCharMsg *)data)->character;
        }
        else if (hdr.msgId == FRAME_MSG_FOCUS) {
            s_keys += std::string(s_keys.empty() ? "" : " ") + name + "31:" + std::to_string((uintptr_t)data);
        }
        return 0;
    };
}

class KeyTest : public LayoutTest {
protected:
    void SetUp () override {
        LayoutTest::SetUp();
        for (char name : { 'A', 'B', 'C', 'D' })
            LogKeys(name);
        s_keys.clear();
    }
    void TearDown () override {
        FrameSetFocus(0);
        LayoutTest::TearDown();
        uint32_t identity[FRAME_KEYS];
        for (unsigned i = 0; i < FRAME_KEYS; ++i)
            identity[i] = i;
        FrameKeySetRemapTable(FRAME_KEYS, identity);
    }
    static std::string Take () {
        std::string keys = s_keys;
        s_keys.clear();
        return keys;
    }
};

TEST_F(KeyTest, RegistrationsAgainstTheFocus) {
    struct Case {
        const char * what;
        uint32_t     key;
        uint32_t     flags;
        uint32_t     modifiers;
        bool         focus;
        const char * expected;
    };
    const Case cases[] = {
        { "the focus beats a plain registration", 50, 0, 0, true, "A30:50 A32:50" },
        { "priority beats the focus", 50, FRAME_KEY_PRIORITY, 0, true, "B30:50 B32:50" },
        { "codes 32..43 go to registrations", 35, 0, 0, true, "B30:35 B32:35" },
        { "without a focus the registration", 50, 0, 0, false, "B30:50 B32:50" },
        { "Alt wants exactly modifier 1", 50, FRAME_KEY_ALT, 1 | 4, false, "" },
        { "Alt exactly", 50, FRAME_KEY_ALT, 1, false, "B30:50 B32:50" },
        { "the Alt key itself needs modifier 1", FRAME_KEY_CODE_ALT, 0, 1, false, "B30:0 B32:0" },
        { "the Alt key without its modifier", FRAME_KEY_CODE_ALT, 0, 0, false, "" },
        { "any modifiers", 50, FRAME_KEY_ANY_MODIFIERS, 6, false, "B30:50 B32:50" },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        const FrameId a = Create(0, 'A');
        const FrameId b = Create(0, 'B');
        if (c.focus)
            FrameSetFocus(a);
        FrameRegisterKey(b, c.key, c.flags);
        Take();
        FrameKeyDown(c.key, 0, c.modifiers);
        FrameKeyUp(c.key, 0, c.modifiers);
        EXPECT_EQ(c.expected, Take());
        FrameDestroy(a);
        FrameDestroy(b);
        Take();
    }
}

TEST_F(KeyTest, BetweenEqualRegistrationsTheFrameDrawnInFrontWins) {
    const FrameId a = Create(0, 'A');
    const FrameId b = Create(0, 'B');       // a sibling drawn after A
    FrameRegisterKey(a, 50, 0);
    FrameRegisterKey(b, 50, 0);
    FrameRegisterKey(a, 51, FRAME_KEY_ANY_MODIFIERS);
    FrameRegisterKey(b, 51, FRAME_KEY_ANY_MODIFIERS);
    Take();
    FrameKeyDown(50, 0, 0);
    FrameKeyUp(50, 0, 0);
    FrameKeyDown(51, 0, 0);
    FrameKeyUp(51, 0, 0);
    EXPECT_EQ("B30:50 B32:50 B30:51 B32:51", Take());
}

TEST_F(KeyTest, RepeatsRemapAndReleasesToEachReceiver) {
    const FrameId a = Create(0, 'A');
    const FrameId b = Create(0, 'B');
    FrameSetFocus(a);
    Take();

    // A second press without a release is ignored; a repeat reaches the focus.
    FrameKeyDown(60, 0, 0);
    FrameKeyDown(60, 0, 0);
    FrameKeyDown(60, 1, 0);
    FrameKeyUp(60, 0, 0);
    EXPECT_EQ("A30:60 A30:60 A32:60", Take());

    // A repeat reaches a registration only with the repeat flag.
    FrameRegisterKey(b, 61, FRAME_KEY_PRIORITY);
    FrameKeyDown(61, 0, 0);
    FrameKeyDown(61, 1, 0);
    FrameKeyUp(61, 0, 0);
    EXPECT_EQ("B30:61 B32:61", Take());

    // A remapped code reaches a registration for it with that code; the focus never sees it.
    uint32_t table[FRAME_KEYS];
    FrameKeyGetRemapTable(FRAME_KEYS, table);
    table[70] = 71;
    FrameKeySetRemapTable(FRAME_KEYS, table);
    FrameRegisterKey(b, 71, FRAME_KEY_PRIORITY);
    FrameKeyDown(70, 0, 0);
    FrameKeyUp(70, 0, 0);
    EXPECT_EQ("B30:71 B32:71", Take());
    unsigned index = 0;
    uint32_t osKey = 0;
    ASSERT_TRUE(FrameKeyEnumOsKeys(71, &index, &osKey));
    EXPECT_EQ(70u, osKey);
    ASSERT_TRUE(FrameKeyEnumOsKeys(71, &index, &osKey));
    EXPECT_EQ(71u, osKey);
    EXPECT_FALSE(FrameKeyEnumOsKeys(71, &index, &osKey));
}

TEST_F(KeyTest, DisablingReleasesHeldKeysAndTheLaterReleaseSendsNothing) {
    const FrameId a = Create(0, 'A');
    FrameSetFocus(a);
    FrameKeyDown(80, 0, 0);
    Take();
    FrameStateChange(FrameFromId(a), FRAME_STATE_DISABLED, 0, 0);
    EXPECT_EQ("A32:80", Take());
    FrameKeyUp(80, 0, 0);
    EXPECT_EQ("", Take());
}

TEST_F(KeyTest, ModalFramesSaveAndRestoreTheFocus) {
    const FrameId a = Create(0, 'A');
    FrameSetFocus(a);
    const FrameId m = Create(0, 'B', FRAME_STYLE_MODAL);
    EXPECT_EQ(0u, FrameGetFocus());
    EXPECT_EQ("A31:1 A31:0", Take());
    // Keys registered outside the modal frame do not reach their frame.
    const FrameId c = Create(0, 'C');
    FrameRegisterKey(c, 50, FRAME_KEY_PRIORITY);
    FrameKeyDown(50, 0, 0);
    FrameKeyUp(50, 0, 0);
    EXPECT_EQ("", Take());
    FrameDestroy(m);
    EXPECT_EQ(a, FrameGetFocus());
    EXPECT_EQ("A31:1", Take());

    // A saved focus destroyed before the modal frame ends restores nothing.
    const FrameId m2 = Create(0, 'B', FRAME_STYLE_MODAL);
    FrameDestroy(a);
    FrameDestroy(m2);
    EXPECT_EQ(0u, FrameGetFocus());
}

TEST_F(KeyTest, NestedModalFramesGiveTheFocusBackInTurn) {
    const FrameId a = Create(0, 'A');
    FrameSetFocus(a);
    const FrameId m1 = Create(0, 'B', FRAME_STYLE_MODAL);
    const FrameId b = Create(m1, 'C');
    FrameSetFocus(b);
    const FrameId m2 = Create(0, 'D', FRAME_STYLE_MODAL);
    EXPECT_EQ(0u, FrameGetFocus());
    // Only the inner one's frames hear keys.
    FrameRegisterKey(b, 51, FRAME_KEY_PRIORITY);
    FrameRegisterKey(m2, 52, FRAME_KEY_PRIORITY);
    Take();
    for (uint32_t key : { 51, 52 }) {
        FrameKeyDown(key, 0, 0);
        FrameKeyUp(key, 0, 0);
    }
    EXPECT_EQ("D30:52 D32:52", Take());
    FrameDestroy(m2);
    EXPECT_EQ(b, FrameGetFocus());
    EXPECT_EQ("C31:1", Take());
    FrameKeyDown(51, 0, 0);
    FrameKeyUp(51, 0, 0);
    EXPECT_EQ("C30:51 C32:51", Take());
    FrameDestroy(m1);
    EXPECT_EQ(a, FrameGetFocus());

    // The frame given the focus back opens a modal frame of its own, then, given it back
    // again, closes the outer one: each end still finds its own entry.
    const FrameId n1 = Create(0, 'B', FRAME_STYLE_MODAL);
    const FrameId c = Create(n1, 'C');
    FrameSetFocus(c);
    const FrameId n2 = Create(0, 'D', FRAME_STYLE_MODAL);
    FrameId n3 = 0;
    unsigned gained = 0;
    Behave('C').react = [&](const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_FOCUS && data && ++gained == 1)
            n3 = Create(0, 'D', FRAME_STYLE_MODAL);
        else if (hdr.msgId == FRAME_MSG_FOCUS && data && gained == 2)
            FrameDestroy(n1);
        return 0;
    };
    FrameDestroy(n2);
    ASSERT_TRUE(FrameIsValid(n3));
    EXPECT_EQ(0u, FrameGetFocus());
    FrameDestroy(n3);
    EXPECT_FALSE(FrameIsValid(n1));
    EXPECT_EQ(a, FrameGetFocus());
    FrameKeyDown(50, 0, 0);          // no modal frame is left: the focus hears the key
    FrameKeyUp(50, 0, 0);
    EXPECT_NE(std::string::npos, Take().find("A30:50 A32:50"));
}

// The ending modal frame keeps its hold on the keys until the focus is back: a key that
// the restored frame's focus handler presses reaches the focus, not a registration that
// only the outer modal frame lets through.
TEST_F(KeyTest, AnEndingModalFrameHoldsTheKeysWhileTheFocusGoesBack) {
    const FrameId outer = Create(0, 'B', FRAME_STYLE_MODAL);
    const FrameId b = Create(outer, 'C');
    FrameRegisterKey(Create(outer, 'A'), 53, FRAME_KEY_PRIORITY);
    FrameSetFocus(b);
    const FrameId inner = Create(0, 'D', FRAME_STYLE_MODAL);
    const auto log = Behave('C').react;
    Behave('C').react = [log](const FrameMsgHdr & hdr, void * data, void * result) -> uint32_t {
        log(hdr, data, result);
        if (hdr.msgId == FRAME_MSG_FOCUS && data) {
            FrameKeyDown(53, 0, 0);
            FrameKeyUp(53, 0, 0);
        }
        return 0;
    };
    Take();
    FrameDestroy(inner);
    EXPECT_EQ(b, FrameGetFocus());
    EXPECT_EQ("C31:1 C30:53 C32:53", Take());
    FrameKeyDown(53, 0, 0);
    FrameKeyUp(53, 0, 0);
    EXPECT_EQ("A30:53 A32:53", Take());
    FrameDestroy(outer);
}

TEST_F(KeyTest, AHandlerDestroyingFramesDuringAReleaseIsSafe) {
    const FrameId a = Create(0, 'A');
    const FrameId b = Create(0, 'B');
    FrameSetFocus(a);
    FrameRegisterKey(b, 90, FRAME_KEY_PRIORITY);
    // B's priority registration takes the press from the focus; its release destroys A.
    FrameKeyDown(90, 0, 0);
    Behave('B').react = [a](const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_KEY_UP)
            FrameDestroy(a);
        return 0;
    };
    FrameKeyUp(90, 0, 0);
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_TRUE(FrameIsValid(b));
}

TEST_F(KeyTest, AKeyCaptureTakesEveryKeyUntilReleasedOrDestroyed) {
    const FrameId a = Create(0, 'A');
    const FrameId b = Create(0, 'B');
    const FrameId c = Create(0, 'C');
    const FrameId d = Create(0, 'D');
    FrameSetFocus(a);
    FrameRegisterKey(b, 50, FRAME_KEY_PRIORITY);
    // A capture without the all-keys flag takes nothing.
    FrameCaptureKeys(c, 0);
    Take();
    FrameKeyDown(50, 0, 0);
    FrameKeyUp(50, 0, 0);
    EXPECT_EQ("B30:50 B32:50", Take());

    // The capture beats the priority registration and the focus, repeats included; a key
    // held over the release goes up where it went down.
    FrameCaptureKeys(c, FRAME_KEY_CAPTURE_ALL);
    FrameKeyDown(50, 0, 0);
    FrameKeyDown(50, 1, 0);
    FrameKeyDown(51, 0, 0);
    FrameReleaseKeys(c);
    FrameReleaseKeys(c);            // a second release does nothing
    FrameKeyUp(50, 0, 0);
    FrameKeyUp(51, 0, 0);
    EXPECT_EQ("C30:50 C30:50 C30:51 C32:50 C32:51", Take());

    // The latest capture wins; one that cannot receive (disabled) is passed over; when
    // the latest is destroyed the earlier one takes over, then the focus again.
    FrameCaptureKeys(c, FRAME_KEY_CAPTURE_ALL);
    FrameCaptureKeys(d, FRAME_KEY_CAPTURE_ALL);
    FrameKeyDown(52, 0, 0);
    FrameKeyUp(52, 0, 0);
    FrameStateChange(FrameFromId(d), FRAME_STATE_DISABLED, 0, 0);
    FrameKeyDown(52, 0, 0);
    FrameKeyUp(52, 0, 0);
    FrameStateChange(FrameFromId(d), 0, FRAME_STATE_DISABLED, 0);
    FrameDestroy(d);
    FrameKeyDown(52, 0, 0);
    FrameKeyUp(52, 0, 0);
    FrameDestroy(c);
    FrameKeyDown(52, 0, 0);
    FrameKeyUp(52, 0, 0);
    EXPECT_EQ("D30:52 D32:52 C30:52 C32:52 C30:52 C32:52 A30:52 A32:52", Take());
}

} // namespace
