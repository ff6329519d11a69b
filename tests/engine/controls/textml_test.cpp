/*
 * Checks the markup text control by sending it messages and reading back its text, measured size,
 * text models and child frames. The first fixtures record what the parent is notified of in
 * m_notified, while the last runs the whole frame system and clicks by screen position. Decoding
 * may complete later than the request, so a test waits for the text to arrive, then renders, and
 * only then looks for children. Those children are told apart by code: 2 for an anchor's text
 * button, 1 for an image inside an anchor, 0 for an image outside one.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/controls/controls.h"
#include "engine/frame/frametext.h"
#include "ctltest.h"

using namespace ctltest;

namespace {

// A copy made while the notification is being handled. The anchors are flattened into a string at
// that point, so tests need not follow value1 as a pointer afterwards.
struct Notified {
    uint32_t     notifyId;
    uintptr_t    value1;
    uintptr_t    value2;
    std::wstring anchors;           // notification 6: "id:text " per anchor
};

class TextMlTest : public CtlTest {
protected:
    void SetUp () override {
        CtlTest::SetUp();
        s_parentReact = [this] (const FrameMsgHdr & hdr, void * data) {
            if (hdr.msgId != FRAME_MSG_CHILD_NOTIFY)
                return;
            const FrameNotifyMsg & n = *(const FrameNotifyMsg *)data;
            Notified entry = { n.notifyId, n.value1, n.value2, L"" };
            // For this notification value1 is a pointer to the anchor list. Anchors 1 and 2
            // reading "one" and "two" become "1:one 2:two ", with the trailing space.
            if (n.notifyId == CTL_TEXTML_NOTIFY_ANCHORS) {
                const CtlTextMlAnchorList & list = *(const CtlTextMlAnchorList *)n.value1;
                for (uint32_t i = 0; i < list.count; ++i)
                    entry.anchors += std::to_wstring(list.anchors[i].anchorId) + L":" + list.anchors[i].text + L" ";
            }
            // The filter hands over the text in value2 for the parent to change in place. The
            // count includes the terminator, so "mine" is assigned as 5 characters. With no
            // replacement set the decoded text passes unchanged.
            if (n.notifyId == CTL_TEXTML_NOTIFY_FILTER && m_replacement)
                ((TArray<wchar_t> *)n.value2)->Assign(m_replacement, (unsigned)wcslen(m_replacement) + 1);
            m_notified.push_back(entry);
        };
    }
    // A control of the given size showing markup; the decode has not completed.
    FrameId Create (const wchar_t markup[], uint32_t styles = 0, FrameSizeF size = { 400, 300 }) {
        // Null markup makes a control with no text, for tests that must set up filtering or image
        // files before the text.
        struct { const wchar_t * coded; } param = { markup ? Coded(markup) : nullptr };
        const FrameId id = FrameCreate(m_parent, styles, 0, CtlTextMlProc, &param, nullptr);
        FrameSetRect(id, { 10, 10 }, size);
        return id;
    }
    // Counts arrivals from any control since m_notified was last cleared. A test that creates a
    // second control has to clear the list first, or this returns at once on the earlier arrival.
    bool Arrived () {
        return Until([this] { return Count(CTL_TEXTML_NOTIFY_ARRIVED) != 0; });
    }
    unsigned Count (uint32_t notifyId) const {
        unsigned count = 0;
        for (const Notified & n : m_notified)
            count += n.notifyId == notifyId;
        return count;
    }
    // The last notification of that id (the frame layer's own come in between: a decode
    // may complete while the control is still being created).
    Notified Last (uint32_t notifyId) const {
        // The index is tested before it is decremented, so the body sees size - 1 down to 0 and an
        // empty list is skipped without wrapping round.
        for (size_t i = m_notified.size(); i-- > 0;)
            if (m_notified[i].notifyId == notifyId)
                return m_notified[i];
        // value1 is 0 here too, so a check for a value of 0 means something only after Arrived()
        // or Count() has shown that the notification came.
        return Notified { 0, 0, 0, L"<none>" };
    }
    static std::wstring Text (FrameId id, uint32_t msg = CTL_TEXTML_MSG_GET_TEXT) {
        TArray<wchar_t> text;
        FrameSendMsg(id, msg, nullptr, &text);
        return text.Count() ? std::wstring(text.Ptr()) : L"<none>";
    }
    // The answer starts at -1, so a measured 0 is the control's own reply and not a message left
    // unanswered.
    static FrameSizeF Measured (FrameId id) {
        FrameSizeF answer = { -1, -1 };
        FrameMsgMeasure measure = { 0, 0, &answer };
        FrameMsgSend(FrameFromId(id), FRAME_MSG_MEASURE, &measure, nullptr);
        return answer;
    }
    // Several children can share a code, such as the two buttons of an anchor broken over two
    // lines, so all matches are collected in sibling order.
    static std::vector<FrameId> Children (FrameId id, uint32_t code) {
        std::vector<FrameId> children;
        for (FrameId c = FrameGetRelative(id, FRAME_REL_CHILD_FIRST, 0); c; c = FrameGetRelative(id, FRAME_REL_CHILD_NEXT, c))
            if (FrameGetChildCode(c) == code)
                children.push_back(c);
        return children;
    }
    // A frame may not have a layer 6 yet; that counts as no models.
    static unsigned TextModels (FrameId id) {
        const FrameContentPart & content = FrameFromId(id)->content;
        return content.layers.Count() > 6 ? content.layers[6].Count() : 0;
    }
    // Sends the press and the release straight to the frame, without hit testing, so the frame
    // need not lie under any pointer position.
    static void Click (FrameId id) {
        FrameMouseMsg mouse = { 0, 0, 1, 1, 1, 1, 0 };
        FrameMsgSend(FrameFromId(id), FRAME_MSG_BUTTON_DOWN, &mouse, nullptr);
        mouse.buttonState = 0;
        FrameMsgSend(FrameFromId(id), FRAME_MSG_BUTTON_UP, &mouse, nullptr);
    }

    std::vector<Notified> m_notified;
    // What the parent puts in place of a filtered text; null leaves the text alone. Only the
    // pointer is kept, so the string must last until the decode arrives.
    const wchar_t *       m_replacement = nullptr;
};

// The string files arrive after the control asked for its text.
class PendingTextMlTest : public TextMlTest {
protected:
    void SetUp () override {
        // Has to be cleared before the base SetUp runs, so that the string files stay out until
        // the test adds them itself.
        m_addFiles = false;
        TextMlTest::SetUp();
    }
};

TEST_F(PendingTextMlTest, NothingUntilTheDecodeCompletesThenTheTextArrives) {
    const FrameId id = Create(L"Hello <b>world</b>");
    // While the decode waits, the control answers with an empty text and a zero size; it does not
    // fail the message or show the coded form.
    EXPECT_EQ(L"", Text(id));
    EXPECT_EQ(0, Measured(id).w);
    EXPECT_EQ(0, Measured(id).h);
    ASSERT_TRUE(m_files.AddAllFiles());
    ASSERT_TRUE(Arrived());
    EXPECT_EQ(L"Hello <b>world</b>", Text(id));
    EXPECT_EQ(std::wstring(Coded(L"Hello <b>world</b>")), Text(id, CTL_TEXTML_MSG_GET_CODED_TEXT));
    EXPECT_GT(Measured(id).w, 0);
    EXPECT_FLOAT_EQ(H, Measured(id).h);
    Render();
    EXPECT_EQ(2u, TextModels(id)) << "one model per snippet";
    EXPECT_EQ(0u, Last(CTL_TEXTML_NOTIFY_ARRIVED).value1) << "notification 9 carries the key";
}

TEST_F(TextMlTest, CollectedAnchorsAreReportedAndNotDrawn) {
    const FrameId collect = Create(L"see <a=1>one</a> and <a=2 text=x>two</a>", CTL_TEXTML_STYLE_COLLECT);
    ASSERT_TRUE(Arrived());
    ASSERT_EQ(1u, Count(CTL_TEXTML_NOTIFY_ANCHORS));
    // The reported text is what lies between the tags; the text=x of the second anchor is its
    // parameter and does not appear.
    EXPECT_EQ(L"1:one 2:two ", Last(CTL_TEXTML_NOTIFY_ANCHORS).anchors);
    Render();
    // The two models are the plain runs "see " and " and ". The anchors' own words get neither a
    // model nor a button here.
    EXPECT_EQ(2u, TextModels(collect));
    EXPECT_TRUE(Children(collect, 2).empty());

    m_notified.clear();
    const FrameId shown = Create(L"see <a=1>one</a> and <a=2 text=x>two</a>");
    ASSERT_TRUE(Arrived());
    EXPECT_EQ(0u, Count(CTL_TEXTML_NOTIFY_ANCHORS)) << "only with the collecting style";
    Render();
    EXPECT_EQ(2u, TextModels(shown)) << "the buttons draw the anchors";
    EXPECT_EQ(2u, Children(shown, 2).size());
    wchar_t buffer[64];
    CtlTextMlAnchorQuery query = { 2, 64 };
    FrameSendMsg(shown, CTL_TEXTML_MSG_ANCHOR_PARAM, &query, buffer);
    EXPECT_STREQ(L"x", buffer);
}

TEST_F(TextMlTest, AnAnchorOverTwoLinesIsTwoButtonsAndAClickOnEitherReportsIt) {
    // The width of 40 forces a break between the two words, and each line's part of the anchor
    // becomes a button of its own.
    const FrameId id = Create(L"<a=5>alpha beta</a>", 0, { 40, 300 });
    ASSERT_TRUE(Arrived());
    Render();
    const std::vector<FrameId> buttons = Children(id, 2);
    ASSERT_EQ(2u, buttons.size());
    wchar_t buffer[64];
    CtlTextMlAnchorQuery query = { 5, 64 };
    FrameSendMsg(id, CTL_TEXTML_MSG_ANCHOR_TEXTS, &query, buffer);
    // The parts are joined without the space at which the line was broken.
    EXPECT_STREQ(L"alphabeta", buffer);
    // The count includes the terminator: 4 leaves room for three characters, "alp".
    query.chars = 4;
    FrameSendMsg(id, CTL_TEXTML_MSG_ANCHOR_TEXTS, &query, buffer);
    EXPECT_STREQ(L"alp", buffer) << "cut at the buffer";

    m_notified.clear();
    Click(buttons[1]);
    ASSERT_EQ(1u, Count(CTL_TEXTML_NOTIFY_CLICKED));
    EXPECT_EQ(5u, Last(CTL_TEXTML_NOTIFY_CLICKED).value1);
}

TEST_F(TextMlTest, AnImageInsideAnAnchorReportsTheAnchorWhenPressed) {
    const FrameId id = Create(nullptr);
    const wchar_t * files[] = { L"art\\missing.tga" };
    // img=0 picks the first entry of files, and the markup gives each image its size.
    CtlTextMlSetTextMsg msg = { Coded(L"<a=9><img=0 size=(16,16)></a> and <img=0 size=(8,8)>"), 1, files };
    FrameSendMsg(id, CTL_TEXTML_MSG_SET_TEXT_IMAGES, &msg, nullptr);
    ASSERT_TRUE(Arrived());
    Render();
    const std::vector<FrameId> images = Children(id, 1);
    ASSERT_EQ(1u, images.size());
    EXPECT_EQ(1u, Children(id, 0).size()) << "the image outside the anchor";
    m_notified.clear();
    // Only the press is sent: an image inside an anchor reports the click without waiting for a
    // release.
    FrameMouseMsg mouse = { 0, 0, 1, 1, 1, 1, 0 };
    FrameMsgSend(FrameFromId(images[0]), FRAME_MSG_BUTTON_DOWN, &mouse, nullptr);
    ASSERT_EQ(1u, Count(CTL_TEXTML_NOTIFY_CLICKED));
    EXPECT_EQ(9u, Last(CTL_TEXTML_NOTIFY_CLICKED).value1);
}

TEST_F(TextMlTest, TheFilteringParentSeesItsOwnTextDrawn) {
    const FrameId id = Create(nullptr);
    FrameSendMsg(id, CTL_TEXTML_MSG_FILTER, (void *)1, nullptr);
    // Set before the text is, because a decode may complete before the test gets to wait for it.
    m_replacement = L"mine";
    CtlTextMlSetText(id, Coded(L"theirs"));
    ASSERT_TRUE(Arrived());
    EXPECT_EQ(1u, Count(CTL_TEXTML_NOTIFY_FILTER));
    TArray<wchar_t> text;
    CtlTextMlGetText(id, &text);
    EXPECT_STREQ(L"mine", text.Ptr());
}

// Filtering again keeps the shown text and its anchors until the new text arrives, but a
// new decode that fails replaces them with its empty text: the old one does not linger.
TEST_F(TextMlTest, FilteringAgainKeepsTheTextUntilTheNewOneArrivesEvenAnEmptyOne) {
    const FrameId id = Create(nullptr);
    FrameSendMsg(id, CTL_TEXTML_MSG_FILTER, (void *)1, nullptr);
    CtlTextMlSetText(id, Coded(L"<a=1>Some Name</a>: hello"));
    ASSERT_TRUE(Arrived());
    Render();
    // Laying out builds new buttons, so a changed frame id is the sign that it happened.
    const FrameId button = Children(id, 2).at(0);
    // The buffer is zeroed first, so an anchor that is no longer there reads as an empty string.
    auto anchorText = [id] {
        wchar_t buffer[64] = {};
        CtlTextMlAnchorQuery query = { 1, 64 };
        FrameSendMsg(id, CTL_TEXTML_MSG_ANCHOR_TEXTS, &query, buffer);
        return std::wstring(buffer);
    };

    // A language whose files are not named yet: the new decode waits for them, and the
    // control lays itself out meanwhile.
    const unsigned WAITING_LANGUAGE = 2, FAILING_LANGUAGE = 1;
    m_notified.clear();
    TextSetLanguage(WAITING_LANGUAGE);
    FrameSendMsg(id, CTL_TEXTML_MSG_FILTER_AGAIN, nullptr, nullptr);
    FrameInvalidateLayout(id);
    Render();
    EXPECT_EQ(0u, Count(CTL_TEXTML_NOTIFY_ARRIVED));
    ASSERT_EQ(1u, Children(id, 2).size());
    EXPECT_NE(button, Children(id, 2).at(0)) << "laid out again";
    EXPECT_EQ(L"Some Name", anchorText());
    EXPECT_EQ(L"<a=1>Some Name</a>: hello", Text(id));
    EXPECT_GT(Measured(id).w, 0);

    // A language whose one file cannot hold the string: the decode fails at once, and
    // its empty text takes the old one's place (it replaces the waiting decode too).
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(textfiles::FILE_ID_FIRST, path);
    const wchar_t * files[] = { path };
    TextSetLanguageFiles(FAILING_LANGUAGE, 1, files);
    TextSetLanguage(FAILING_LANGUAGE);
    FrameSendMsg(id, CTL_TEXTML_MSG_FILTER_AGAIN, nullptr, nullptr);
    // The language is switched back only after the failing decode was asked for, so that decode
    // used the failing language. The count of 1, checked with no waiting, shows that the failure
    // arrived within the message.
    TextSetLanguage(0);
    EXPECT_EQ(1u, Count(CTL_TEXTML_NOTIFY_ARRIVED));
    EXPECT_EQ(L"", Text(id));
    EXPECT_EQ(0, Measured(id).w);
    Render();
    EXPECT_TRUE(Children(id, 2).empty());
    EXPECT_EQ(L"", anchorText());
    EXPECT_EQ(std::wstring(Coded(L"<a=1>Some Name</a>: hello")), Text(id, CTL_TEXTML_MSG_GET_CODED_TEXT))
        << "the coded text stays for the next decode";

    // Decoded again where the strings are, the text comes back.
    FrameSendMsg(id, CTL_TEXTML_MSG_FILTER_AGAIN, nullptr, nullptr);
    // The list was last cleared before the waiting decode, so 2 means the failed arrival and this
    // one; the waiting decode delivered nothing.
    ASSERT_TRUE(Until([&] { return Count(CTL_TEXTML_NOTIFY_ARRIVED) == 2; }));
    EXPECT_EQ(L"<a=1>Some Name</a>: hello", Text(id));
}

// Compares button frame ids across renders: setting the colour already in use must keep the same
// button, and a different colour must replace it.
TEST_F(TextMlTest, AnUnchangedBaseValueLaysNothingOutAgain) {
    const FrameId id = Create(L"<a=1>link</a>");
    ASSERT_TRUE(Arrived());
    Render();
    const FrameId button = Children(id, 2).at(0);
    const uint32_t same = 0xFF64BEEB;
    FrameSendMsg(id, CTL_TEXTML_MSG_LINK_COLOR, (void *)&same, nullptr);
    Render();
    EXPECT_EQ(button, Children(id, 2).at(0)) << "the default colour again: the buttons stay";
    const uint32_t other = 0xFF102030;
    FrameSendMsg(id, CTL_TEXTML_MSG_LINK_COLOR, (void *)&other, nullptr);
    Render();
    EXPECT_NE(button, Children(id, 2).at(0)) << "a new colour builds the buttons again";
}

} // namespace

//===========================================================================
// Through the frame system's input handlers
//===========================================================================
#include "support/framesys.h"

namespace {

// At file scope because ClickParent is a plain function with no fixture to reach; SetUp empties it
// for each test.
std::vector<FrameNotifyMsg> s_clicks;

uint32_t ClickParent (const FrameMsgHdr & hdr, void * data, void *) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && ((const FrameNotifyMsg *)data)->notifyId == CTL_TEXTML_NOTIFY_CLICKED)
        s_clicks.push_back(*(const FrameNotifyMsg *)data);
    return 0;
}

void NoDownload (uint32_t) {}

// Runs the frame system with its input handlers, so a click has to find its target by position.
// The font is registered with H as its line height, which the test uses to aim at the middle of a
// line.
class PostedClickTest : public ::testing::Test {
protected:
    void SetUp () override {
        s_clicks.clear();
        FrameIdReclaim();
        FrameFontSetScale(0);
        m_sys.Start(EVENT_CONTEXT_FLAG_INTERACTIVE);
        ASSERT_TRUE(m_files.OpenArchive(NoDownload));
        ASSERT_TRUE(m_files.AddAllFiles());
        FrameFontRegistryClear();
        FrameFontRegister(0, 0, 0, 0, 12, (uint32_t)H, 0, nullptr, nullptr);
        m_sys.Resize(1000, 800);
    }
    // The frame system stops before the frame ids, the fonts and the string archive that it was
    // using are given up.
    void TearDown () override {
        m_sys.Stop();
        FrameIdReclaim();
        FrameFontRegistryClear();
        m_files.CloseArchive();
    }
    // Declared first and so destroyed last, after the frame system and the string files.
    ddirec::CRecorder      m_driver;
    framesys::CFrameSystem m_sys;
    textfiles::CTextFiles  m_files;
};

TEST_F(PostedClickTest, AClickOnAnAnchorsTextReportsItsId) {
    const FrameId parent = FrameCreate(0, 0, 0, ClickParent, nullptr, nullptr);
    FrameSetRect(parent, { 0, 0 }, { 1000, 800 });
    struct { const wchar_t * coded; } param = { TextEncode(textfiles::TEXT_ID_STR1, 7, L"go <a=42>there</a>", 0) };
    const FrameId control = FrameCreate(parent, 0, 0, CtlTextMlProc, &param, nullptr);
    FrameSetRect(control, { 100, 100 }, { 300, 100 });
    TArray<wchar_t> text;
    // An empty text counts 1 for its terminator, so more than 1 means that the decoded text is
    // there.
    ASSERT_TRUE(m_files.UpdateUntil([&] { CtlTextMlGetText(control, &text); return text.Count() > 1; }));
    m_sys.Turn(16);
    m_sys.Turn(16);
    // The button is built by layout, not by the decode, which is why turns are run between the
    // text's arrival and this lookup.
    const FrameId button = FrameGetChild(control, 2);
    ASSERT_TRUE(button);
    // The placement is relative to the control, which sits at (100, 100), hence the added 100s.
    // With placement.a at 20 the click's x would be (100 + 20 + 3) / 1000 = 0.123.
    FramePlacement placement;
    FrameGetPlacement(button, &placement);
    // The middle of the button's first characters, as fractions of the 1000 x 800 screen.
    m_sys.Click((100 + placement.a + 3) / 1000, (100 + placement.b + H / 2) / 800);
    ASSERT_EQ(1u, s_clicks.size());
    EXPECT_EQ(42u, s_clicks[0].value1);
    // The parent sees the click as coming from the text control, not from the button inside it;
    // the anchor is known only by the id in value1.
    EXPECT_EQ(control, s_clicks[0].childId);
}

} // namespace
