// The download status and clock controls (see uistatus.h).
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uistatus.h"
#include <cmath>
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vd/const/constui.h"
#include "vd/const/consttime.h"
#include "vd/download/download.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

//===========================================================================
// DnStat
//===========================================================================
// The quality sheet: four 16 x 16 icons in a row, fastest first.
constexpr Coord2u QUALITY_DIMS      = { 16, 16 };
const UiArtImages QUALITY_ICONS     = { 277147, GR_FORMAT_DXT3, 7, 0, QUALITY_DIMS, { 64, 16 }, 3 };
// Both limits are exclusive upper bounds on the current ping: 249 picks image 0, 250 and 749 pick
// image 1, and 750 picks image 2.
const unsigned  PING_FAIR_MS        = 250;
const unsigned  PING_SLOW_MS        = 750;

// The busy icon: one texture through a one-layer material.
const uint32_t  FILE_BUSY           = 8976;
const uint32_t  BUSY_TEXTURE_FLAGS  = 16;
const uint32_t  BUSY_OP             = 7;
const uint32_t  BUSY_STAGE_FLAGS    = 0x180;
const uint32_t  BUSY_MATERIAL_FLAGS = 0x3E0;
const uint32_t  BUSY_SORT_ORDER     = 0;
const uint32_t  BUSY_STYLES         = 0x100;
const float     BUSY_SIZE           = 16.0f;
const float     BUSY_LINGER_S       = 3.0f;   // shown this long after the figures last changed

const uint32_t  MOUSE_SET           = 0x10;
const uint32_t  MOUSE_CLEAR         = 0x28;
const uint32_t  PLACE_FILL          = 2;
const uint32_t  TIMER_UPDATE        = 0;

const TextId    TEXT_FRAME_RATE     = 47357;
const TextId    TEXT_BREAK          = 2;
const TextId    TEXT_NESTED         = 8;
const TextId    TEXT_KILOBYTES      = 47336;
const TextId    TEXT_MEGABYTES      = 47337;
const TextId    TEXT_SERVER         = 47338;
const TextId    TEXT_PING           = 47339;
const uint32_t  TIP_ANCHOR          = 3;      // below and left of the control's
const uint32_t  TIP_ALIGN           = 12;     // bottom-left corner
const unsigned  ADDRESS_CHARS       = 32;

class CDnStat;

// Gates the download part only: while false, Tick neither starts nor polls the tracker, but the
// quality icon and the tooltip go on updating from the timer.
bool            s_enabled = true;
// The DnStat that started the download tracker, null while it is not running: only that
// one stops it, so that a second control hiding its icon early cannot cut the first's
// display short.
const CDnStat * s_trackerOwner;
UiArtClassImageList s_qualityImages(QUALITY_ICONS);
// Read at each timer message, so a change takes effect at the next one, within about a second.
DnStatPingProc  s_pingSource;
// The pointers are not owned. OnCreate adds a control and its destructor takes it out, so an entry
// does not outlive its control.
TArray<CDnStat *> s_live;         // for the tests' queries

class CDnStat final : public UiCtlInstance {
public:
    ~CDnStat ();
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result);

    FrameId         Frame () const { return m_frameId; }
    uint32_t        Quality () const { return m_quality; }
    const TArray<wchar_t> & Tip () const { return m_tip; }

private:
    void DefineLayout () {}
    void CreateBusyIcon ();
    void Tick (float dt);
    void Update ();

    Ui::CLayout     m_layout;
    // Update takes zero in both pings as no figures yet; the tooltip then has no ping line and no
    // quality image is drawn.
    unsigned        m_averagePing = 0;
    // The figure this control last showed. Tick compares each new poll with it, so each control
    // detects changes for itself, whoever owns the tracker.
    uint32_t        m_bytesLeft = 0;
    unsigned        m_currentPing = 0;
    bool            m_busyShown = false;
    uint32_t        m_quality = DNSTAT_QUALITY_NONE;
    // Infinity plus any frame time stays infinity, so the linger test fails until a tracker start
    // or a changed figure sets this to 0.
    float           m_sinceChange = INFINITY;
    TArray<wchar_t> m_tip;
};

void CDnStat::OnCreate (void *) {
    s_live.Add(this);
    m_layout.SetFrame(m_frameId);
    FrameSetMouseFlags(m_frameId, MOUSE_SET, MOUSE_CLEAR);
    // Takes the starting figure before the first tick, so that bytes already outstanding do not
    // count as a change and flash the busy icon.
    DownloadPoll(&m_bytesLeft);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    CreateBusyIcon();
    FrameTimerSet(m_frameId, TIMER_UPDATE, 1.0f);
    // Gives the control a tooltip at once instead of after the first second. Both pings are still
    // 0 here, so the quality stays at none until the timer reads them.
    Update();
    DefineLayout();
}

// Call it only while s_trackerOwner is set. Clearing the owner lets any DnStat whose Tick sees
// downloads busy start the tracker again.
void StopTracker () {
    s_trackerOwner = nullptr;
    DownloadTrackEnd();
}

CDnStat::~CDnStat () {
    // Without this the static owner pointer would outlive the control, and no other DnStat could
    // start the tracker, since Tick starts one only when the owner is null.
    if (s_trackerOwner == this)
        StopTracker();
    for (unsigned i = 0; i < s_live.Count(); ++i)
        if (s_live[i] == this) {
            s_live.RemoveAt(i);
            break;
        }
    if (!s_live.Count())
        s_live.Clear();     // no storage left behind for the leak checks
}

// Linear search by frame id, for the query functions at the end of the file. An id that belongs to
// no living DnStat asserts.
const CDnStat * Live (FrameId frameId) {
    for (unsigned i = 0; i < s_live.Count(); ++i)
        if (s_live[i]->Frame() == frameId)
            return s_live[i];
    ErrAssert("frameId is no DnStat", __FILE__, __LINE__);
    return nullptr;
}

void CDnStat::CreateBusyIcon () {
    const FrameId icon = FrameCreate(m_frameId, BUSY_STYLES, DNSTAT_CHILD_BUSY, CtlImgProc, nullptr, L"ImgBusy");
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(FILE_BUSY, path);
    HGrTexture texture = GrTextureCreateFromFile(path, BUSY_TEXTURE_FLAGS);
    const uint32_t op = BUSY_OP, stageFlags = BUSY_STAGE_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, BUSY_MATERIAL_FLAGS,
        BUSY_SORT_ORDER);
    // The material is still used below, so it has to keep the texture by itself; only the local
    // handle ends here.
    GrTextureDestroy(texture);
    const CtlImgImage image = { material, { 1.0f, 1.0f }, { 0.0f, 0.0f }, { BUSY_SIZE, BUSY_SIZE } };
    FrameSendMsg(icon, CTL_IMG_MSG_SET_IMAGE, (void *)&image, nullptr);
    GrMaterialDestroy(material);    // the image control keeps its own
    // Matches the initial m_busyShown of false. Tick touches the icon only when that flag changes,
    // so an icon left visible here would stay up until a download had come and gone.
    FrameShow(icon, false);
}

// Runs once per frame. It decides whether the busy icon shows, starts or stops the tracker to
// suit, and rebuilds the tooltip early when the outstanding bytes have changed.
void CDnStat::Tick (float dt) {
    m_sinceChange += dt;
    bool show = false;
    bool changed = false;
    uint32_t bytesLeft = m_bytesLeft;
    if (s_enabled) {
        if (!s_trackerOwner && DownloadIsBusy()) {
            // Restarting the linger time makes show true in this same tick, so the owner's icon is
            // sure to appear. Its later hiding is what stops the tracker.
            m_sinceChange = 0;
            s_trackerOwner = this;
            DownloadTrackBegin(false, false);
        }
        // Holds for each control while a tracker runs, not just for the owner, so the others poll
        // and show the same figures.
        if (s_trackerOwner) {
            DownloadPoll(&bytesLeft);
            changed = bytesLeft != m_bytesLeft;
            // The test of changed is needed because m_sinceChange is reset only further down. If a
            // figure moves 5 s after the last one with nothing busy, 5 exceeds the 3 s linger, and
            // the icon would otherwise miss this tick.
            show = changed || m_sinceChange <= BUSY_LINGER_S || DownloadIsBusy();
        }
    }
    // Acts on transitions only. While disabled, show stays false, so an icon still up is hidden at
    // the next tick.
    if (show != m_busyShown) {
        m_busyShown = show;
        if (const FrameId icon = FrameGetChild(m_frameId, DNSTAT_CHILD_BUSY))
            FrameShow(icon, show);
        if (!show && s_trackerOwner == this)
            StopTracker();
    }
    if (changed) {
        m_sinceChange = 0;
        m_bytesLeft = bytesLeft;
        Update();
    }
}

// Rebuilds the whole tooltip in m_tip: the first call overwrites the buffer and the later ones
// append. The frame rate is always there; the ping, server and download parts follow when they
// have something to say, each set off by two breaks. It also derives the quality image.
void CDnStat::Update () {
    TextEncodeToBufferV(&m_tip, TEXT_FRAME_RATE, TEXT_PARAM_NUM_FIRST,
        (unsigned)GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_LAST_SECOND), 0);

    uint32_t quality = DNSTAT_QUALITY_NONE;
    if (m_currentPing || m_averagePing) {
        TextAppendId(&m_tip, TEXT_BREAK);
        TextAppendId(&m_tip, TEXT_BREAK);
        TextAppendEncode(&m_tip, TEXT_PING, TEXT_PARAM_NUM_FIRST, m_currentPing, TEXT_PARAM_NUM_FIRST + 1,
            m_averagePing, 0);
        // Only the current ping counts here. A current ping of 0 with an average of 80 still
        // enters this block and gives image 0.
        quality = m_currentPing < PING_FAIR_MS ? 0 : m_currentPing < PING_SLOW_MS ? 1 : 2;
    }
    // The quality image is all this control draws itself, so a repaint is requested only when it
    // changes and not at each update.
    if (quality != m_quality) {
        m_quality = quality;
        FrameInvalidateContent(m_frameId);
    }

    ExeAddr address;
    MissionCliGetServerBlock(&address);
    // A first byte of zero is taken as no server address, and the server part is left out.
    if (*(const uint8_t *)&address) {
        wchar_t text[ADDRESS_CHARS];
        ExeAddrToString(address, text, ARRSIZE(text), 0);
        TextAppendId(&m_tip, TEXT_BREAK);
        TextAppendId(&m_tip, TEXT_BREAK);
        TextAppendEncode(&m_tip, TEXT_SERVER, TEXT_PARAM_STR_FIRST, text, 0);
    }

    if (m_bytesLeft) {
        // The amount is itself coded text, so it goes in as a coded parameter of the nesting text
        // and not as a plain string.
        const CodedString * amount = DnStatBytesText(m_bytesLeft);
        TextAppendId(&m_tip, TEXT_BREAK);
        TextAppendId(&m_tip, TEXT_BREAK);
        TextAppendEncode(&m_tip, TEXT_NESTED, TEXT_PARAM_CODED_FIRST, amount, 0);
    }

    // A count of 1 or less is treated as an empty text, and the tooltip is removed. The size
    // passed on is in bytes, hence the multiplication.
    if (m_tip.Count() > 1) {
        FrameSetTip(m_frameId, 0, UiTipProc, m_tip.Ptr(), m_tip.Count() * sizeof(wchar_t));
        const FramePointF offset = { 0, 0 };
        FrameSetTipOptions(m_frameId, TIP_ANCHOR, TIP_ALIGN, &offset);
    }
    else {
        FrameClearTip(m_frameId);
    }
}

uint32_t CDnStat::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER:
            // DNSTAT_QUALITY_NONE is 3, just past the images 0 to 2 that Update can pick, so this
            // comparison also keeps the index in range.
            if (m_quality < DNSTAT_QUALITY_NONE && s_qualityImages) {
                const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
                FrameContentAddImage(hdr.frameId, s_qualityImages, m_quality, render.client, 0, nullptr);
            }
            break;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            if (const FrameId icon = FrameGetChild(hdr.frameId, DNSTAT_CHILD_BUSY)) {
                FrameRectF rect = { 0, 0, layout.width, layout.height };
                FrameSetMargins(icon, PLACE_FILL, &rect, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The default handler runs first because its answer is then overwritten: the control
            // asks for 16 x 16 whatever space it is offered.
            const uint32_t answer = FrameDefProc(hdr, data, result);
            *((const FrameMsgMeasure *)data)->answer = { (float)QUALITY_DIMS.x, (float)QUALITY_DIMS.y };
            return answer;
        }
        case FRAME_MSG_TIMER:
            // The timer is set anew on each firing, which keeps the one-second cycle going. The
            // pings are read before Update, which builds both the tooltip and the quality from
            // them.
            FrameTimerSet(hdr.frameId, TIMER_UPDATE, 1.0f);
            (s_pingSource ? s_pingSource : NetCliGetPing)(&m_currentPing, &m_averagePing);
            Update();
            return 0;
        case FRAME_MSG_TICK:
            Tick(((const FrameMsgTick *)data)->smoothed);
            break;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

// Static because it works for the class and not for one control: registration and shutdown go to
// the one image list that all DnStats share.
uint32_t CDnStat::OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            s_qualityImages.OnClassMsg(hdr);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// StClock
//===========================================================================
const uint32_t CLOCK_TEXT_STYLES = 0xA4000;
const unsigned CLOCK_TEXT_STYLE  = 11;
const uint32_t CLOCK_DRAW_FLAGS  = 24;
const uint32_t CLOCK_PLACE       = 0x62;
// Any other preference value, such as 0, hides the clock text.
const uint32_t CLOCK_MODE_LOCAL  = 1;
const uint32_t CLOCK_MODE_SERVER = 2;
const uint32_t TIMER_CLOCK       = 0;

class CClock final : public UiCtlInstance {
public:
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void DefineLayout () {}
    void Tick ();

    Ui::CLayout m_layout;
};

void CClock::OnCreate (void *) {
    m_layout.SetFrame(m_frameId);
    const CtlTextCreateParam param = { nullptr };
    const FrameId text = FrameCreate(m_frameId, CLOCK_TEXT_STYLES, STCLOCK_CHILD_TEXT, CtlTextProc, (void *)&param,
        L"TxtClock");
    FrameSetTextStyle(text, CLOCK_TEXT_STYLE);
    FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)CLOCK_DRAW_FLAGS, nullptr);
    FrameSubscribeMsg(m_frameId, UI_MSG_PREF_VALUE_CHANGED);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    // The text is created empty and gets its first time when this timer fires, about a second
    // after creation.
    FrameTimerSet(m_frameId, TIMER_CLOCK, 1.0f);
    DefineLayout();
}

// Called for the timer message, about once a second, and not for FRAME_MSG_TICK, which goes on to
// the base class.
void CClock::Tick () {
    // Set before the early return below, so the clock keeps running even if the text child is not
    // there.
    FrameTimerSet(m_frameId, TIMER_CLOCK, 1.0f);
    uint32_t flags = OsTimeGetFormatFlags();
    uint64_t time = 0;
    const uint32_t mode = PrefGetValue(PREF_VALUE_CLOCK_MODE);
    if (mode == CLOCK_MODE_LOCAL) {
        time = TimeGetFileTime();
    }
    else if (mode == CLOCK_MODE_SERVER) {
        time = MissionCliGetServerTime();
        flags |= CONST_CLOCK_UNIVERSAL;
    }
    const FrameId text = FrameGetChild(m_frameId, STCLOCK_CHILD_TEXT);
    if (!text)
        return;
    const bool shown = mode == CLOCK_MODE_LOCAL || mode == CLOCK_MODE_SERVER;
    // The text is hidden and not destroyed, so a later change of the preference can bring it back.
    FrameShow(text, shown);
    if (shown)
        CtlTextSetCodedText(text, ConstTimeFormatClock(time, flags));
}

uint32_t CClock::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_PREF_VALUE_CHANGED:
            // Another value: nothing to do. The clock's own: redraw at once.
            if (((const uint32_t *)data)[0] == PREF_VALUE_CLOCK_MODE) {
                // Replacing the pending timer by one of no delay sends the redraw through the
                // usual timer path. Tick then sets the one-second timer again, so a single cycle
                // goes on.
                FrameTimerKill(hdr.frameId, TIMER_CLOCK);
                FrameTimerSet(hdr.frameId, TIMER_CLOCK, 0.0f);
            }
            return 0;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            if (const FrameId text = FrameGetChild(hdr.frameId, STCLOCK_CHILD_TEXT)) {
                FrameRectF rect = { 0, 0, layout.width, layout.height };
                FrameSetMargins(text, CLOCK_PLACE, &rect, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The default handler goes first; its answer is then replaced by the full size
            // offered, so the clock takes all the room it is given.
            const uint32_t answer = FrameDefProc(hdr, data, result);
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { measure.width, measure.height };
            return answer;
        }
        case FRAME_MSG_TIMER:
            Tick();
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

// The extra template argument routes class messages to CDnStat::OnClassMsg. The clock below has no
// shared images and does without it.
uint32_t DnStatProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CDnStat, UiCtlClassMsgPre<CDnStat>>(hdr, data, result);
}

uint32_t StClockProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CClock>(hdr, data, result);
}

// Disabling stops the tracker at once, but each control hides its icon in its own next Tick.
// Enabling starts nothing by itself: that waits for a Tick that sees downloads busy.
void DnStatSetEnabled (bool enable) {
    s_enabled = enable;
    if (!enable && s_trackerOwner)
        StopTracker();
}

bool DnStatIsEnabled () {
    return s_enabled;
}

void DnStatSetPingSource (DnStatPingProc source) {
    s_pingSource = source;
}

FrameId DnStatGetTrackerOwner () {
    return s_trackerOwner ? s_trackerOwner->Frame() : 0;
}

// Both forms round down. 1023999 bytes give 999 kilobytes, so that form never reaches 1000.
// 2560000 bytes give 2560000 / 1024000 = 2 and 2560000 / 102400 % 10 = 5, shown as 2 and 5 tenths.
const CodedString * DnStatBytesText (uint32_t bytesLeft) {
    if (bytesLeft < 1024000)
        return TextEncode(TEXT_KILOBYTES, TEXT_PARAM_NUM_FIRST, (unsigned)(bytesLeft / 1024), 0);
    // Megabytes of 1024000 bytes with one decimal.
    return TextEncode(TEXT_MEGABYTES, TEXT_PARAM_NUM_FIRST, (unsigned)(bytesLeft / 1024000),
        TEXT_PARAM_NUM_FIRST + 1, (unsigned)(bytesLeft / 102400 % 10), 0);
}

uint32_t DnStatGetQuality (FrameId frameId) {
    return Live(frameId)->Quality();
}

void DnStatGetTip (FrameId frameId, TArray<wchar_t> * tip) {
    const TArray<wchar_t> & own = Live(frameId)->Tip();
    // Hands out a copy, since the control's own buffer is rewritten at each Update.
    tip->Assign(own.Ptr(), own.Count());
}
