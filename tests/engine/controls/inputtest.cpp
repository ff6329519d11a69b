/*
 * Runs real frame controls against posted window input and records what they ask for and report.
 * SetUp builds a temporary archive of string files, a device and an event context whose start
 * handler calls FrameInit; TearDown takes them down again in dependency order. Input is only
 * posted, so it reaches the frames in a later Turn, which advances the game clock and runs the
 * scheduler. SkinProc and DialogLogProc append lines to the shared g_log, which tests read through
 * Log::Joined and Log::Of.
 */
#include "inputtest.h"
#include <cstdio>
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/event/evt_local.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtexlocal.h"
#include "engine/text/text.h"
#include "support/diskfile.h"
#include "support/framesys.h"
#include "support/textfiles.h"

namespace ctlinput {

Log       g_log;
SkinSetup g_skin;

namespace {

const unsigned STRINGS_PER_FILE = 16;
const unsigned LANGUAGES = 2;
const uint32_t FILE_ID_FIRST = 300;     // language n's one file
const int      WIDTH = 1000;
const int      HEIGHT = 800;
const wchar_t  CLASS_NAME[] = L"VdControlsTest";

// Carries the device to Start, which gets nothing of the fixture; it must be set before Open.
HGrDevice s_device;

void Start (const EventHandlerHdr &, const void *) {
    FrameInit(s_device);
}

void NoDownload (uint32_t) {}

// Tags are child codes, not frame ids, so frames with equal codes under different parents log
// alike.
std::string Tag (FrameId frameId) {
    return std::to_string(FrameGetChildCode(frameId));
}

// %g drops trailing zeros, so 8.0f logs as "8" and 0.5f as "0.5".
std::string Num (float value) {
    char text[32];
    snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string Rect (const FrameRectF & r) {
    return Num(r.x0) + "," + Num(r.y0) + "," + Num(r.x1) + "," + Num(r.y1);
}

// A negative length reads up to the terminator; otherwise whichever of the two comes first ends
// the text.
std::string Narrow (const wchar_t * text, int length) {
    std::string out;
    for (int i = 0; text[i] && (length < 0 || i < length); ++i)
        out += text[i] < 128 ? (char)text[i] : '?';
    return out;
}

} // namespace

std::string Log::Joined () const {
    std::string out;
    for (const std::string & line : lines)
        out += (out.empty() ? "" : " | ") + line;
    return out;
}

// The match is on characters, not words: "req 1" also picks up "req 10 ...", so end a tag with a
// space.
std::string Log::Of (const std::string & prefix) const {
    std::string out;
    for (const std::string & line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            out += (out.empty() ? "" : " | ") + line;
    }
    return out;
}

uint32_t SkinProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & request = *(const FrameMsgContent *)data;
            g_log.lines.push_back("req " + Tag(hdr.frameId) + " " + std::to_string(request.selector) + " L"
                + std::to_string(request.layer) + " " + Rect(request.rect));
            break;
        }
        case FRAME_MSG_RENDER:
            g_log.lines.push_back("render " + Tag(hdr.frameId) + " " + std::to_string(((FrameRenderMsg *)data)->layers));
            break;
        case FRAME_MSG_NOTIFY:
            if (((FrameNotifyMsg *)data)->notifyId < FRAME_NOTIFY_EX)
                break;
            g_log.lines.push_back("notify " + Tag(hdr.frameId) + " " + std::to_string(((FrameNotifyMsg *)data)->notifyId));
            break;
        // Messages 79 and 80 are a button's label and box metrics; other controls number
        // their own messages from 70 too.
        case CTLBTN_MSG_DRAW_TEXT: {
            if (!FrameHasClass(hdr.frameId, CtlBtnProc))
                break;
            const FrameTextDrawMsg & rec = *(const FrameTextDrawMsg *)data;
            g_log.lines.push_back("text " + Tag(hdr.frameId) + " '" + Narrow(rec.text, rec.length) + "' "
                + Rect(rec.rect) + " f" + std::to_string(rec.formatFlags) + " d" + std::to_string(rec.drawFlags)
                + " v" + std::to_string(rec.value));
            break;
        }
        case CTLBTN_MSG_BOX_METRICS:
            // A boxHeight of 0 leaves the answer to the classes below. Otherwise data receives
            // three floats in the order height, width, gap, and returning at once keeps the
            // message from going further down.
            if (g_skin.boxHeight != 0 && FrameHasClass(hdr.frameId, CtlBtnProc)) {
                float * metrics = (float *)data;
                metrics[0] = g_skin.boxHeight;
                metrics[1] = g_skin.boxWidth;
                metrics[2] = g_skin.gap;
                return 0;
            }
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t DialogLogProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = CtlDefDlgProc;
        return 0;
    }
    // Logging does not consume the notification: it still goes on to FrameDefProc below.
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && ((const FrameNotifyMsg *)data)->notifyId >= FRAME_NOTIFY_EX) {
        const FrameNotifyMsg & msg = *(const FrameNotifyMsg *)data;
        g_log.lines.push_back("child " + std::to_string(msg.childCode) + " " + std::to_string(msg.notifyId) + " "
            + std::to_string(msg.value1));
    }
    return FrameDefProc(hdr, data, result);
}

void CtlInputTest::SetUp () {
    g_log.Clear();
    // Back to zeros, so box metrics set by one test do not reach the next.
    g_skin = SkinSetup();

    m_archivePath = diskfile::TempPath(L"cta");
    unsigned error = 0;
    HArchive archive = FileOpenArchive(m_archivePath.c_str(), FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive);
    m_archive = archive;
    FileSetDefaultArchive(archive);
    for (unsigned language = 0; language < LANGUAGES; ++language) {
        // Language 0 takes ctl0_0.bin into file id 300, language 1 takes ctl1_0.bin into 301.
        const std::vector<uint8_t> data = textfiles::GeneratedFile("ctl" + std::to_string(language) + "_0.bin");
        ASSERT_FALSE(data.empty()) << "string file of language " << language;
        ASSERT_TRUE(textfiles::WriteArchiveFile(FILE_ID_FIRST + language, data));
    }

    m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(m_device);
    s_device = m_device;
    ASSERT_NO_FATAL_FAILURE(Open(framesys::Platform(), CLASS_NAME, WIDTH, HEIGHT, Start, m_recordStream,
        m_playbackSource));
    // Turn uses m_context only while this is set, so it waits until Open has succeeded.
    m_live = true;
    // With 16 strings to a file, text ids 1 to 7 all lie in a language's first file, so one path
    // per language is enough.
    TextSetDownloadFunc(NoDownload, STRINGS_PER_FILE);
    for (unsigned language = 0; language < LANGUAGES; ++language) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(FILE_ID_FIRST + language, path);
        const wchar_t * paths[1] = { path };
        TextSetLanguageFiles(language, 1, paths);
    }
    TextSetLanguage(0);
    // Lets start-up work run, then drops whatever it logged so a test begins with an empty log.
    Turn();
    g_log.Clear();
}

void CtlInputTest::TearDown () {
    FrameShutdown();
    // The root goes last, so its id comes first again: tests of a root of their own
    // (ctltest.h) count on id 1.
    FrameIdReclaim();
    // Cleared before the closing turns, so that they neither poll text nor select the property
    // context of a context that is ending.
    m_live = false;
    PropContextSet(m_previous);
    EventQuit();
    // The context needs turns to finish quitting. The limit of ten makes one that never ends a
    // failed expectation rather than a hang.
    for (int i = 0; i < 10 && EventContextCount(); ++i)
        Turn();
    EXPECT_EQ(0u, EventContextCount());
    Close();
    GrDeviceDestroy(m_device);
    FileSetDefaultArchive(nullptr);
    FileCloseArchive((HArchive)m_archive);
    // Windows can refuse to delete a file that is still open, so the wait comes before the delete.
    diskfile::WaitClosed(m_archivePath.c_str());
    DeleteFileW(m_archivePath.c_str());
}

void CtlInputTest::Turn () {
    // Time moves before the scheduler runs, so timers due within these 16 ms can fire in this
    // turn.
    framesys::NowMs() += 16;
    if (m_live)
        TextUpdate(16);
    EventSchedulerIdleProc(framesys::NowMs(), 1);
    // The scheduler leaves the thread without a property context: the test works in the
    // context's between turns, as its handlers do.
    if (m_live)
        PropContextSet(m_context->property);
}

bool CtlInputTest::TurnUntil (const std::function<bool ()> & done) {
    // Bounded by wall time, not by turns: on a loaded machine the input method's messages
    // take many more turns to arrive.
    const DWORD start = GetTickCount();
    // The condition is tested first, so one that already holds costs no turn. The unsigned tick
    // difference stays right when GetTickCount wraps.
    while (!done()) {
        if (GetTickCount() - start > TURN_UNTIL_MS)
            return false;
        Turn();
        Sleep(1);
    }
    return true;
}

FrameId CtlInputTest::Dialog (FrameId parent, uint32_t styles) {
    const FrameId id = FrameCreate(parent, styles, 0, DialogLogProc, nullptr, nullptr);
    FrameSetRect(id, { 0, 0 }, { (float)WIDTH, (float)HEIGHT });
    return id;
}

// The skin is added after FrameCreate, so nothing the control sends itself during creation is
// logged. The rect's corners become position and size: 10,20,110,50 gives 100 by 30 at 10,20.
FrameId CtlInputTest::Control (FrameId parent, FrameProc proc, uint32_t styles, uint32_t childCode, void * createParam,
    const FrameRectF & rect, const char *) {
    const FrameId id = FrameCreate(parent, styles, childCode, proc, createParam, nullptr);
    FrameAddClass(id, SkinProc, 0);
    FrameSetRect(id, { rect.x0, rect.y0 }, { rect.x1 - rect.x0, rect.y1 - rect.y0 });
    return id;
}

// Interface y grows upwards and window y downwards, hence the flip: y 0 posts as 799 and y 799 as
// 0. The button indexes the table, 0 left, 1 right, 2 middle, and must not exceed 2.
void CtlInputTest::Press (float x, float y, unsigned button) {
    static const UINT downs[] = { WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN };
    PostMessageW(m_window, downs[button], 0, MAKELPARAM((int)x, (int)(HEIGHT - 1 - y)));
}

void CtlInputTest::Release (float x, float y, unsigned button) {
    static const UINT ups[] = { WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP };
    PostMessageW(m_window, ups[button], 0, MAKELPARAM((int)x, (int)(HEIGHT - 1 - y)));
}

void CtlInputTest::Move (float x, float y, bool held) {
    PostMessageW(m_window, WM_MOUSEMOVE, held ? MK_LBUTTON : 0, MAKELPARAM((int)x, (int)(HEIGHT - 1 - y)));
}

namespace {

// The scan code and repeat count of a key message; the arrows and the keys of their block
// carry the extended flag, without which they are the numeric pad's.
LPARAM KeyParam (UINT vk) {
    // The range VK_PRIOR to VK_DOWN takes in Page Up, Page Down, End, Home and the four arrows.
    const bool extended = (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE;
    // Scan code from bit 16, extended flag in bit 24, repeat count 1 at the bottom: Tab, scan code
    // 0x0F, gives 0x000F0001.
    return (LPARAM)MapVirtualKeyW(vk, 0) << 16 | (extended ? 1 << 24 : 0) | 1;
}

} // namespace

void CtlInputTest::KeyDown (UINT vk) {
    PostMessageW(m_window, WM_KEYDOWN, vk, KeyParam(vk));
}

void CtlInputTest::KeyUp (UINT vk) {
    // The top two bits mark a key that was down and is now being released.
    PostMessageW(m_window, WM_KEYUP, vk, (LPARAM)0xC0000000 | KeyParam(vk));
}

// Modifiers go down before the key and come up after it, all handled by the one Turn at the end,
// so callers can check the effect at once.
void CtlInputTest::Key (UINT vk, std::initializer_list<UINT> modifiers) {
    for (UINT modifier : modifiers)
        KeyDown(modifier);
    KeyDown(vk);
    KeyUp(vk);
    for (UINT modifier : modifiers)
        KeyUp(modifier);
    Turn();
}

void CtlInputTest::SetLanguage (unsigned language) {
    TextSetLanguage(language);
    FrameSetFontSet(language, 0);
}

FramePointF CtlInputTest::Centre (FrameId frameId) {
    FramePointF position;
    FrameSizeF size;
    FrameGetRects(frameId, &position, &size, nullptr, nullptr);
    FramePointF screen;
    // The position is relative to the parent, so the centre is mapped from there to frame 0. A 150
    // by 150 control at 20,10 has its centre at 95,85 in its parent.
    FrameMapPointBetween(&screen, FrameGetParent(frameId), { position.x + size.w / 2, position.y + size.h / 2 }, 0);
    return screen;
}

// Reads the texture back through the recording driver, so the layer must already have been filled
// by a turn. A black texel also gives 0; LayerCount tells it from an empty layer.
uint32_t CtlInputTest::LayerColor (FrameId frameId, unsigned layer) {
    if (!LayerCount(frameId, layer))
        return 0;
    const CIGrModel * model = IGrModelFromHandle(FrameFromId(frameId)->content.layers[layer][0]);
    CIGrTexture * texture = model->m_submodel.Ptr()[0].material->m_textureSet->m_textures[0];
    // Row 0 at a pitch of 16 bytes; the buffer holds far more rows than any texture here.
    std::vector<uint32_t> pixels(1 << 20);
    m_driver.Callbacks().DdiTextureBlt(texture->m_data->GetId(), pixels.data(), GR_FORMAT_ARGB8888, 16, 0);
    // The mask drops alpha, leaving RGB.
    return pixels[0] & 0xFFFFFF;
}

// Compares blue, green and red separately and ignores alpha. A difference of 8 passes and 9 fails:
// 0xF8 matches 0xFF, 0xF0 does not.
bool CtlInputTest::SameColor (uint32_t argb, uint32_t rgb) {
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const int a = (int)(argb >> shift & 0xFF), b = (int)(rgb >> shift & 0xFF);
        if (a - b > 8 || b - a > 8)
            return false;
    }
    return true;
}

// A layer index past the end counts as empty, which also guards LayerColor's indexing.
unsigned CtlInputTest::LayerCount (FrameId frameId, unsigned layer) {
    const FrameContentPart & content = FrameFromId(frameId)->content;
    return layer < content.layers.Count() ? content.layers[layer].Count() : 0;
}

} // namespace ctlinput
