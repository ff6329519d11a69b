// The loading screen (see uiloading.h).
#include "vd/ui/loading/uiloading.h"
#include <cstring>
#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/const/constmission.h"
#include "vd/download/dntrack.h"
#include "vd/download/download.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictlprogress.h"
#include "vd/ui/uiart.h"

namespace {

// Texts.
const TextId TEXT_LITERAL        = 8;
const TextId TEXT_NONE_LEFT      = 1;
const TextId TEXT_CONNECTING     = 680;
const TextId TEXT_KB             = 681;     // 1 = KB done, 2 = KB total
const TextId TEXT_MB             = 682;     // 1 = MB done, 2 = tenths, 3 = KB total
const TextId TEXT_DECOMPRESSING  = 683;
const TextId TEXT_LOADING        = 684;
const TextId TEXT_FAILED         = 685;
const TextId TEXT_FILES_LEFT     = 686;     // 1 = files left
// Serves both as the limit where the status text leaves KB and as the divisor that gives whole MB,
// so the two have to stay one number. At 999 KB done the text is still in KB; at 1000 it reads 1
// and 0 tenths.
const unsigned KB_TO_MB          = 1000;

// Children's settings.
const uint32_t STYLE_STRIP       = 0x100;
const uint32_t STYLE_SERVER_IP   = 0;
const uint32_t STYLE_BAR         = 0x2100;
const uint32_t STYLE_MISSION     = 0x24000;
const uint32_t STYLE_STATUS      = 0x80100;
const uint32_t STYLE_COUNT       = 0x8100;
const uint32_t STYLE_BACKGROUND  = 0x2080;
const uint32_t STYLE_ART         = 0x80;
const int      LAYER_CONTENT     = 1;
const int      LAYER_SERVER_IP   = 2;
const int      LAYER_BACKGROUND  = -1;
const uint32_t COLOR_SERVER_IP   = 0xFF7F7F7F;
const uint32_t COLOR_MISSION     = 0xFFFFFFFF;
const unsigned STYLE_TEXT_SERVER = 2;
const unsigned STYLE_TEXT_MISSION = 8;
const uint32_t STATUS_DRAW_FLAGS = 8;
const uint32_t BAR_SKIN          = 1;

// The strip along the top: a texture of 8 x 32 stretched over the width.
const uint32_t STRIP_FILE        = 205453;
const uint32_t STRIP_TEXTURE_FLAGS = 48;
const uint32_t STRIP_OP          = 7;
const uint32_t STRIP_TEX_FLAGS   = 410;
const uint32_t STRIP_FLAGS       = 0x3E0;
const FrameSizeF STRIP_SIZE      = { 8, 32 };
// A fraction of the client height, multiplied out in UiLoadingLayout: a client 768 high gives a
// strip of 100, one 1080 high about 140.6.
const float    STRIP_HEIGHT      = 100.0f / 768;

// Layout.
const float    BAR_WIDTH         = 0.8f;
const float    BAR_BOTTOM        = 1.0f / 48;
const float    TEXT_GAP          = 4;

// The background: snapshot or art, one texture stage.
const float    SNAPSHOT_FOV      = 1.3089970f;
const float    SNAPSHOT_DISTANCE = 48000;
const MathVec3 SNAPSHOT_UP       = { 0, 0, -1 };
const uint32_t BACKGROUND_TEXTURE_FLAGS = 48;
// One texture layer as the interface's other art is drawn.
const uint32_t BACKGROUND_OP     = 7;
const uint32_t BACKGROUND_TEX_FLAGS = 410;
const uint32_t BACKGROUND_FLAGS  = 0x3E0;
const FrameSizeF ART_SIZE        = { 1024, 768 };
// The picture is sampled slightly inside its edges. ShowBackground turns the two corners into an
// origin and an extent, here 1 - 1.5/1024 across and 1 - 1.5/512 down.
const FramePointF ART_NEAR       = { 0.5f / 1024, 0.5f / 512 };
const FramePointF ART_FAR        = { 1 - 1.0f / 1024, 1 - 1.0f / 512 };

// Art by loading-art code; index 0 is the default picture.
const uint32_t ART_FILES[] = {
    134761,
    134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522, 164516, 164520,
    164518, 205497, 205495, 205491, 205493, 205499, 283969, 283975, 283971, 283973,
    293929, 337363, 337357, 337361, 337359, 369352,
};
// Entry 0 is left out of the count, so this is also the highest valid index: 27 entries give 26. A
// new picture goes at the end and needs the assertion below raised with it.
const uint32_t ART_CODES = sizeof(ART_FILES) / sizeof(ART_FILES[0]) - 1;
static_assert(ART_CODES == 26, "one art file per loading-art code");

struct LoadingState {
    // Nonzero only while the screen exists. The child lookups go through it, and the functions
    // that build content and background assert it.
    FrameId  frameId = 0;
    unsigned count = 0;
    uint32_t mapId = MISSIONS;
    bool     fading = false;
    uint32_t savedFps = 0;
    // Signature of the last progress that was put on screen; OnTick skips a report that carries
    // the same one.
    uint32_t lastStamp = 0;
    uint32_t lastTextMs = 0;
    uint32_t clockMs = 0;           // the frame ticks' time since creation
    // True only when a captured view was really handed to the background child, not merely when
    // one was attempted.
    bool     snapshot = false;
    TArray<wchar_t> shownText;      // scratch of SetText
};
LoadingState s_loading;

// The last screen's pictures outlive it: travel shows the same bar art and mostly the
// same region's art again and again, and a texture still held is found by its file,
// neither read nor uploaded again.
struct KeptArt {
    HGrTexture bar = nullptr;
    HGrTexture background = nullptr;
};
// Kept apart from s_loading because OnDestroy must leave it alone; UiLoadingReleaseArt is what
// empties it.
KeptArt s_kept;

// Holds texture (a new handle) in place of what *kept held: the new one is had first, so
// that the same file stays the same texture.
void Keep (HGrTexture * kept, HGrTexture texture) {
    // The slot gets a duplicate, so the caller still owns the handle it passed and has to destroy
    // it. A null texture just empties the slot, which is how UiLoadingReleaseArt uses this.
    HGrTexture old = *kept;
    *kept = texture ? GrTextureDuplicate(texture) : nullptr;
    GrTextureDestroy(old);
}

FrameId Child (uint32_t code) {
    return FrameGetChild(s_loading.frameId, code);
}

FrameId CreateText (uint32_t styles, uint32_t code, const wchar_t name[], const CodedString * coded, int layer) {
    CtlTextCreateParam param = { coded };
    const FrameId text = FrameCreate(s_loading.frameId, styles, code, CtlTextProc, &param, name);
    FrameSetLayer(text, layer);
    return text;
}

// The map's client-data row, or none for an id outside the tables (logged).
const ConstMissionClientData * MissionRow (uint32_t mapId) {
    // The id may come from a server, so it is checked before it indexes the table. Callers have to
    // handle the null row: no name is shown and the art code becomes 0.
    if (mapId < CONST_MAPS)
        return &ConstMissionGetClientData(mapId);
    LogMsg(2, "Loading screen for map %u, outside the map tables: the default art", mapId);
    return nullptr;
}

// Progress comes many times a second, mostly with the texts unchanged: a text is set
// only when it differs, since each new one is decoded, laid out and drawn into a new
// glyph page that the device uploads.
void SetText (uint32_t code, const CodedString * coded) {
    // The status and count children do not exist until UiLoadingShowContent has run, so a missing
    // child is simply passed over.
    const FrameId child = Child(code);
    if (!child)
        return;
    TArray<wchar_t> & shown = s_loading.shownText;
    CtlTextGetCodedText(child, &shown);
    if (StrCmp(shown.Ptr(), coded) != 0)
        CtlTextSetCodedText(child, coded);
}

// The image record to the background child; false when the driver cannot draw the
// material (logged: the background stays empty).
bool ShowBackground (FrameId background, HGrTexture texture, const FramePointF & texNear, const FramePointF & texFar,
                     const FrameSizeF & size) {
    // The caller's texture handle is consumed here: it is destroyed below whether or not the
    // picture can be shown. A caller that wants the texture for longer must take its own handle
    // first, as UiLoadingSetBackground does through Keep.
    const uint32_t op = BACKGROUND_OP;
    const uint32_t texFlags = BACKGROUND_TEX_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, BACKGROUND_FLAGS, 0);
    // A picture whose file still loads draws once it has arrived; one the driver cannot
    // prepare is never drawn.
    const bool valid = material && (!GrMaterialIsReady(material) || GrDeviceValidateMaterial(nullptr, material));
    if (valid) {
        CtlImgImage image = { material, { texFar.x - texNear.x, texFar.y - texNear.y }, texNear, size };
        FrameSendMsg(background, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    }
    else
        LogMsg(2, "Loading screen: the device cannot draw the background; left empty");
    // Both handles go only after the message has been sent, since the image record refers to the
    // material and the material was built from the texture.
    GrTextureDestroy(texture);
    GrMaterialDestroy(material);
    return valid;
}

// The current view of the map, drawn once, captured and scaled into a texture of powers
// of two; null when no image could be had.
HGrTexture Snapshot (unsigned w, unsigned h) {
    // The interface's own transforms come back afterwards.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    // These two pushes are matched by the two pops at the end, in reverse order. The function has
    // no early return in between: a failed allocation or texture must fall through with a null
    // result, or the transforms and the selection would stay changed.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, SNAPSHOT_FOV, SNAPSHOT_DISTANCE, (float)w / (float)h,
        GR_PERSPECTIVE_FIT);
    MathVec3 eye, target;
    MapGetCamera(&eye, &target);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // A map that has not been looked at yet has its eye on its target: no direction.
    if (eye.x != target.x || eye.y != target.y || eye.z != target.z)
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, SNAPSHOT_UP);

    // Selection is off only while the map is drawn and captured, and comes back on below on every
    // path.
    AvDisableSelection();
    MapRenderFrame(eye, target, SNAPSHOT_UP, nullptr);
    // The flush stands between drawing and capturing so that the capture reads a screen with the
    // map already on it.
    GrDeviceFlush(nullptr);
    HGrTexture texture = nullptr;
    const Coord2u dims = { w, h };
    // Each side is rounded on its own, so the texture loses the screen's proportions: 1920 x 1080
    // becomes 1024 x 1024. They come back when the picture is drawn, because ShowBackground is
    // given the screen's width and height as its size.
    const Coord2u side = { UiLoadingSnapshotSide(w), UiLoadingSnapshotSide(h) };
    void ** capture = ImgAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    void ** scaled = ImgAlloc(GR_FORMAT_ARGB8888, side, 1, nullptr);
    // Either buffer may be null; then nothing is captured, the texture stays null and the caller
    // falls back to the art. The deletes below accept null.
    if (capture && scaled) {
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, dims, capture[0]);
        GrImageScale(scaled[0], nullptr, GR_FORMAT_ARGB8888, side, capture[0], nullptr, GR_FORMAT_ARGB8888, dims, 1.0f);
        texture = GrTextureCreate(scaled, GR_FORMAT_ARGB8888, side, 1, BACKGROUND_TEXTURE_FLAGS);
    }
    operator delete(capture);
    operator delete(scaled);
    AvEnableSelection();
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    return texture;
}

// Filled by position, so the order has to follow the members of UiLoadingDownloads.
// DownloadRequestStandardSet takes the place of requestBaseFiles.
const UiLoadingDownloads s_downloadLayer = {
    DownloadCancelAll, DownloadRequestStandardSet, DownloadTrackBegin, DownloadTrackEnd, DownloadGetProgress,
};
// Not null at any time, since UiLoadingSetDownloads puts the default layer in place of null; the
// calls through it therefore go unchecked.
const UiLoadingDownloads * s_downloads = &s_downloadLayer;

void ShowServerAddress () {
    // The child's visibility doubles as the "done" mark: OnCreate hides it, the first known
    // address fills and shows it, and later ticks return here without asking again.
    const FrameId child = Child(UI_LOADING_CHILD_SERVER_IP);
    if (!child || FrameIsShown(child))
        return;
    ExeAddr address;
    MissionCliGetServerBlock(&address);
    if (!((const uint8_t *)&address)[0])
        return;                     // not known yet: asked again next tick
    wchar_t text[UI_LOADING_ADDRESS_CHARS + 1] = {};
    ExeAddrToString(address, text, UI_LOADING_ADDRESS_CHARS + 1, EXE_ADDR_FORMAT_ADDR_PORT);
    // The buffer holds 32 characters and a terminator. Writing the terminator at index 32 ends the
    // text there whatever the conversion left behind.
    text[UI_LOADING_ADDRESS_CHARS] = 0;
    CtlTextSetCodedText(child, TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0));
    FrameShow(child, true);
}

void OnTick (const FrameMsgTick * tick) {
    // Seconds become milliseconds, rounded to the nearest: a tick of 0.0166 gives 16.6 + 0.5, cut
    // to 17. Without tick data the clock stands still.
    if (tick)
        s_loading.clockMs += (uint32_t)(tick->raw * 1000 + 0.5f);
    // Once the fade has begun, the address, bar and texts stay as they are; only the clock above
    // still moves.
    if (s_loading.fading)
        return;
    ShowServerAddress();
    DnTrackProgress progress = {};
    s_downloads->getProgress(&progress);
    // Two gates: 100 ms since the last update, and a new signature. After an update at 250 ms, a
    // change seen at 300 ms waits, and because lastStamp is left untouched it is picked up by the
    // first tick from 350 ms on. The unsigned difference stays right if the clock wraps.
    if (s_loading.clockMs - s_loading.lastTextMs < UI_LOADING_TEXT_MIN_MS || progress.signature == s_loading.lastStamp)
        return;
    // Stored before the stage is looked at, so an unknown stage is logged once for its signature
    // and not again on every tick.
    s_loading.lastStamp = progress.signature;
    s_loading.lastTextMs = s_loading.clockMs;
    // The percentage travels in the pointer argument itself, not as an address to read from.
    if (const FrameId bar = Child(UI_LOADING_CHILD_BAR))
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_PERCENT, (void *)(uintptr_t)progress.percent, nullptr);
    if (const CodedString * status = UiLoadingStatusText(progress))
        SetText(UI_LOADING_CHILD_STATUS, status);
    else
        LogMsg(2, "Loading screen: unknown progress stage %u; the last text kept", progress.stage);
    // -1 is a value of its own and has to be caught before the cast, which would turn it into a
    // huge unsigned count.
    if (progress.filesLeft == -1)
        SetText(UI_LOADING_CHILD_COUNT, TextFromId(TEXT_NONE_LEFT));
    else
        SetText(UI_LOADING_CHILD_COUNT, TextEncode(TEXT_FILES_LEFT, 1, (unsigned)progress.filesLeft, 0));
}

void OnCreate (FrameId frameId, const UiLoadingParams & params) {
    ASSERT(!s_loading.count++ && "!count++");
    FrameSetMouseFlags(frameId, 0, FRAME_MOUSE_ALL);
    // Read before the two writes below replace it. OnDestroy writes this one value back to both
    // modes.
    s_loading.savedFps = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, UI_LOADING_METRIC_FPS);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, UI_LOADING_METRIC_FPS, UI_LOADING_FPS);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, UI_LOADING_METRIC_FPS, UI_LOADING_FPS);

    // Set before the first child is created: CreateText and Child find the screen through it.
    s_loading.frameId = frameId;
    const FrameId serverIp = CreateText(STYLE_SERVER_IP, UI_LOADING_CHILD_SERVER_IP, L"ServerIp", nullptr,
        LAYER_SERVER_IP);
    const uint32_t color = COLOR_SERVER_IP;
    FrameSendMsg(serverIp, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
    FrameSetTextStyle(serverIp, STYLE_TEXT_SERVER);
    FrameShow(serverIp, false);

    s_loading.fading = false;
    // The background and the content both look the map up from here, so it has to be stored before
    // UiLoadingSetBackground and UiLoadingShowContent are called.
    s_loading.mapId = params.mapId;
    s_loading.clockMs = 0;
    s_loading.lastTextMs = 0;
    UiLoadingSetBackground(params.sameMap != 0);
    FrameSubscribeMsg(frameId, FRAME_MSG_TICK);

    // Cancelling comes first; in the other order it would also drop the base files just asked for.
    s_downloads->cancelAll();
    s_downloads->requestBaseFiles();
    // Cleared so that a signature left from the previous screen cannot hide this one's first
    // report.
    s_loading.lastStamp = 0;
    s_downloads->trackBegin(params.downloadTracking != 0, true);
    UiLoadingShowContent();
}

void OnDestroy (FrameId frameId) {
    ASSERT(s_loading.count && "!--count");
    --s_loading.count;
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, UI_LOADING_METRIC_FPS, s_loading.savedFps);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, UI_LOADING_METRIC_FPS, s_loading.savedFps);
    s_downloads->trackEnd();
    FrameUnsubscribeMsg(frameId, FRAME_MSG_TICK);
    // From here on the assertions catch a call to UiLoadingShowContent or UiLoadingSetBackground
    // made without a screen.
    s_loading.frameId = 0;
    s_loading.snapshot = false;
}

} // namespace

uint32_t UiLoadingArtFile (uint32_t code) {
    // Code 26 gives the last entry; 27 or more falls back to entry 0. The code is unsigned, so one
    // comparison covers the whole range.
    return ART_FILES[code <= ART_CODES ? code : 0];
}

unsigned UiLoadingSnapshotSide (unsigned side) {
    unsigned power = 1;
    // 600 gives 1024, 512 stays 512, and 0 or 1 gives 1. The second condition stops 1920 at 1024
    // and also keeps the shift from running over.
    while (power < side && power < UI_LOADING_SNAPSHOT_MAX)
        power <<= 1;
    return power;
}

const CodedString * UiLoadingStatusText (const DnTrackProgress & progress) {
    switch (progress.stage) {
        case DNTRACK_STAGE_CONNECTING:
            return TextFromId(TEXT_CONNECTING);
        case DNTRACK_STAGE_DOWNLOADING: {
            // The tracker knows no total: what arrived plus its estimate of what is to come.
            const uint64_t total = (uint64_t)progress.bytes + progress.bytesLeft;
            // What is done is rounded down, the total to the nearest KB. With 1536 bytes done and
            // 1000 to come, k is 1 and t is (2536 + 512) / 1024 = 2. The 64-bit sum keeps two
            // large counts from wrapping.
            const unsigned k = progress.bytes / 1024;
            const unsigned t = (unsigned)((total + 512) / 1024);
            if (k < KB_TO_MB)
                return TextEncode(TEXT_KB, 1, k, 2, t, 0);
            // For k = 1234 the parameters are 1 and 2, that is 1.2 MB; the tenth is cut, not
            // rounded. The total is still passed in KB.
            return TextEncode(TEXT_MB, 1, k / KB_TO_MB, 2, (k / 100) % 10, 3, t, 0);
        }
        case DNTRACK_STAGE_DECOMPRESSING:
            return TextFromId(TEXT_DECOMPRESSING);
        case DNTRACK_STAGE_LOADING:
            return TextFromId(TEXT_LOADING);
        case DNTRACK_STAGE_FAILED:
            return TextFromId(TEXT_FAILED);
        default:
            // The tracker's stage is data this screen does not own: the caller keeps its text.
            return nullptr;
    }
}

void UiLoadingSetDownloads (const UiLoadingDownloads * downloads) {
    // Only the pointer is stored, so a table put in place here has to live until it is replaced.
    s_downloads = downloads ? downloads : &s_downloadLayer;
}

bool UiLoadingIsSnapshot () {
    return s_loading.snapshot;
}

void UiLoadingShowContent () {
    const FrameId frameId = s_loading.frameId;
    ASSERT(frameId);
    const ConstMissionClientData * row = MissionRow(s_loading.mapId);

    // Without a row, or with a row that has no name, the child is still created, just with no
    // text.
    const FrameId mission = CreateText(STYLE_MISSION, UI_LOADING_CHILD_MISSION, L"Mission",
        row && row->nameText != TEXT_ID_NONE ? TextFromId(row->nameText) : nullptr, LAYER_CONTENT);
    const uint32_t white = COLOR_MISSION;
    FrameSendMsg(mission, CTLTEXT_MSG_COLOR, (void *)&white, nullptr);
    FrameSetTextStyle(mission, STYLE_TEXT_MISSION);

    const FrameId bar = FrameCreate(frameId, STYLE_BAR, UI_LOADING_CHILD_BAR, UiCtlProgressActionProc, nullptr,
        nullptr);
    FrameSetLayer(bar, LAYER_CONTENT);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SKIN, (void *)(uintptr_t)BAR_SKIN, nullptr);

    // Both texts start out as the connecting message, the count included, and keep it until OnTick
    // accepts a first progress report.
    const uint32_t codes[2] = { UI_LOADING_CHILD_STATUS, UI_LOADING_CHILD_COUNT };
    const uint32_t styles[2] = { STYLE_STATUS, STYLE_COUNT };
    for (unsigned i = 0; i < 2; ++i) {
        const FrameId text = CreateText(styles[i], codes[i], nullptr, TextFromId(TEXT_CONNECTING), LAYER_CONTENT);
        FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)STATUS_DRAW_FLAGS, nullptr);
    }

    FrameCreate(frameId, STYLE_ART, UI_LOADING_CHILD_ART, UiLoadingArtProc, nullptr, nullptr);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(UI_FILE_BAR, path);
    // Nothing here draws with this handle: it is made for Keep to hold, and the local one is
    // released right after.
    HGrTexture barArt = GrTextureCreateFromFile(path, 0);     // as the bar art draws it
    Keep(&s_kept.bar, barArt);
    GrTextureDestroy(barArt);

    FileIdToPath(STRIP_FILE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, STRIP_TEXTURE_FLAGS);
    const uint32_t op = STRIP_OP;
    const uint32_t texFlags = STRIP_TEX_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, STRIP_FLAGS, 0);
    // The local texture handle can go once the material is built from it. The material in turn is
    // released only after the strip child has been created with it.
    GrTextureDestroy(texture);
    const CtlImgImage strip = { material, { 1, 1 }, { 0, 0 }, STRIP_SIZE };
    CtlImgCreateParam stripParam = { &strip };
    FrameCreate(frameId, STYLE_STRIP, UI_LOADING_CHILD_STRIP, CtlImgProc, &stripParam, nullptr);
    GrMaterialDestroy(material);

    FrameSetName(frameId, L"Loading");
}

void UiLoadingSetBackground (bool sameMap) {
    const FrameId frameId = s_loading.frameId;
    ASSERT(frameId);
    // The old child goes before the new one is made under the same code, so this can be called
    // again while the screen is up and Child still finds a single background.
    if (const FrameId old = Child(UI_LOADING_CHILD_BACKGROUND))
        FrameDestroy(old);
    const FrameId background = FrameCreate(frameId, STYLE_BACKGROUND, UI_LOADING_CHILD_BACKGROUND, CtlImgProc, nullptr,
        nullptr);
    FrameSetLayer(background, LAYER_BACKGROUND);
    FrameSetDragTarget(background, false);
    // Cleared first, so every path that ends with the art, or with nothing, reports no snapshot.
    s_loading.snapshot = false;

    if (s_loading.mapId != UI_LOADING_NO_SNAPSHOT_MAP && sameMap) {
        // The mission client sets the flag only while the map to load is the current one.
        ASSERT(MapIsCreated());
        const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
        const unsigned w = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
        const unsigned h = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
        // A device without the capture bit falls through to the art, and so does a zero width or
        // height, which would spoil the aspect ratio in Snapshot.
        if ((caps & UI_LOADING_CAPTURE_CAP) && w && h) {
            if (HGrTexture texture = Snapshot(w, h)) {
                // Once a snapshot texture exists the art is no longer tried: if the device cannot
                // draw it, the background stays empty and the flag false.
                s_loading.snapshot = ShowBackground(background, texture, { 0, 0 }, { 1, 1 },
                    { (float)w, (float)h });
                return;
            }
        }
    }
    const ConstMissionClientData * row = MissionRow(s_loading.mapId);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(UiLoadingArtFile(row ? row->region : 0), path);
    HGrTexture art = GrTextureCreateFromFile(path, BACKGROUND_TEXTURE_FLAGS);
    // Has to come before ShowBackground, which destroys the handle.
    Keep(&s_kept.background, art);
    ShowBackground(background, art, ART_NEAR, ART_FAR, ART_SIZE);
}

void UiLoadingReleaseArt () {
    Keep(&s_kept.bar, nullptr);
    Keep(&s_kept.background, nullptr);
}

void UiLoadingLayout (const FrameSizeF & client) {
    const float W = client.w;
    const float H = client.h;
    const FrameId bar = Child(UI_LOADING_CHILD_BAR);
    const FrameId status = Child(UI_LOADING_CHILD_STATUS);
    const FrameId count = Child(UI_LOADING_CHILD_COUNT);
    // A layout can arrive before the content has been created; the bar and its two texts are
    // placed together or not at all.
    if (bar && status && count) {
        FrameSizeF barSize;
        FrameMeasure(bar, &barSize, { BAR_WIDTH * W, 0 });
        // Centres the bar by its measured width, which need not be the width offered: at W = 1000
        // a bar measuring 800 runs from x0 = 100 to x1 = 900.
        const float x0 = (W - barSize.w) / 2;
        const float y0 = BAR_BOTTOM * H;
        FrameSetRect(bar, { x0, y0 }, barSize);
        const float x1 = x0 + barSize.w;
        const float y1 = barSize.h + y0;
        FrameSizeF s4, s5;
        FrameMeasure(status, &s4, { W, H });
        FrameMeasure(count, &s5, { W, H });
        FrameMove(status, { x0, y1 + TEXT_GAP });
        // The status starts at the bar's left edge and the count ends at its right. With the bar
        // from 100 to 900 and a status 500 wide, a count of 350 would start at 550, under the
        // status that ends at 600, and is hidden; one of 250 starts at 650 and fits.
        if (x0 + s4.w > x1 - s5.w)
            FrameShow(count, false);
        else {
            // Shown again explicitly, as an earlier layout with longer texts may have hidden it.
            FrameShow(count, true);
            FrameMove(count, { x1 - s5.w, y1 + TEXT_GAP });
        }
    }
    if (const FrameId strip = Child(UI_LOADING_CHILD_STRIP))
        FrameSetRect(strip, { 0, 0 }, { W, STRIP_HEIGHT * H });
}

uint32_t UiLoadingProc (const FrameMsgHdr & hdr, void * data, void * result) {
    (void)result;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The create data points to a pointer to the parameters, and either may be null. The
            // defaults then ask for neither a snapshot nor download tracking.
            const UiLoadingParams * params = data ? *(const UiLoadingParams * const *)data : nullptr;
            OnCreate(hdr.frameId, params ? *params : UiLoadingParams { MISSIONS, 0, 0 });
            return 0;
        }
        case FRAME_MSG_DESTROY:
            OnDestroy(hdr.frameId);
            return 0;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            UiLoadingLayout({ layout.width, layout.height });
            return 0;
        }
        case FRAME_MSG_TICK:
            OnTick((const FrameMsgTick *)data);
            return 0;
        case UI_LOADING_MSG_DONE:
            // Stops OnTick's updates for the length of the fade. The flag passed to FrameFade
            // destroys the frame at the end, and the destroy message then leads to OnDestroy,
            // which restores the frame rate and ends the tracking.
            s_loading.fading = true;
            FrameFade(hdr.frameId, 1, 0, UI_LOADING_FADE_SECONDS, FRAME_FADE_FLAG_DESTROY);
            return 0;
        default:
            return 0;
    }
}

uint32_t UiLoadingArtProc (const FrameMsgHdr & hdr, void * data, void * result) {
    (void)result;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            // Draws only in the pass that has the lowest layer bit set; other render passes leave
            // the bar art out.
            if (render.layers & 1u)
                UiArtDrawBar(hdr.frameId, { render.width, render.height }, 0);
            return 0;
        }
        default:
            return 0;
    }
}
