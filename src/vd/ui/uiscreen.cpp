// Screenshots (see uiscreen.h).
#include "vd/ui/uiscreen.h"
#include <cstring>
#include "base/os/win32/install/install.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/comm/commcli.h"
#include "vd/param/param.h"

namespace {

// Also the size of the table of used numbers and ParseNumber's answer for a name to skip, so a
// number below it is a valid index.
const unsigned SCREEN_NUMBERS   = 1000;     // three digits; 0 is never written
const uint32_t SCREEN_MIN_SHADOWS = 3;
const uint32_t SCREEN_MAP_DETAIL  = 3;

// Set at the end of UiScreenCaptureBegin and cleared at the end of UiScreenCaptureEnd. While it is
// set, s_saved holds the player's own values, so a second begin has to be refused: it would save
// the raised values over them.
bool s_waitComplete;
// Lets the end of the capture show the interface and enable selection only when the beginning
// turned them off.
bool s_interfaceHidden;

// The detail in force before the capture raised it.
struct SavedDetail {
    uint32_t reflections;
    uint32_t terrainQuality;
    uint32_t shadowQuality;
    uint32_t textureLevel[GR_MODES];
} s_saved;

// Sets the two visible modes only. GR_MODE_HIDDEN is neither read nor written by the capture; its
// slot in s_saved just holds 0.
void SetTextureLevel (uint32_t fullScreen, uint32_t windowed) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_QUALITY, fullScreen);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_QUALITY, windowed);
}

// The number in the three characters before the extension; anything but digits counts 0.
unsigned ParseNumber (const wchar_t name[]) {
    const wchar_t * ext = PathGetExt(name);
    // The difference is the count of characters before the extension. With fewer than three, ext -
    // 3 below would point in front of the name.
    if (ext - name <= 2)
        return SCREEN_NUMBERS;      // too short to hold a number: ignored
    unsigned number = 0;
    // For "vd042.jpg" the loop reads 0, 4 and 2, and number goes 0, 4, 42. For "vd04x.jpg" the x
    // ends it with 0.
    for (const wchar_t * digit = ext - 3; digit < ext; ++digit) {
        if (*digit < L'0' || *digit > L'9')
            return 0;
        number = number * 10 + (unsigned)(*digit - L'0');
    }
    return number;
}

void PostChat (const CodedString text[]) {
    CommCliPostText(COMM_CHANNEL_SYSTEM, text);
}

} // namespace

void UiScreenCaptureBegin (bool withInterface) {
    if (s_waitComplete)
        return;
    s_interfaceHidden = !withInterface;
    if (s_interfaceHidden) {
        FrameShowInterface(false);
        AvDisableSelection();
    }
    FrameShowCursor(false);
    ModelEnableHiddenAnimation(true);

    // All settings are read before the first one is changed; otherwise the end of the capture
    // would restore raised values.
    s_saved.reflections    = MapPrefGet(MAP_PREF_REFLECTIONS);
    s_saved.terrainQuality = MapPrefGet(MAP_PREF_TEX_QUALITY);
    s_saved.shadowQuality  = AvPrefGet(AV_PREF_SHADOW_QUALITY);
    for (uint32_t mode = 0; mode < GR_MODES; ++mode)
        s_saved.textureLevel[mode] = mode == GR_MODE_HIDDEN ? 0 : GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_TEXTURE_QUALITY);

    MapPrefSet(MAP_PREF_TEX_QUALITY, SCREEN_MAP_DETAIL);
    MapPrefSet(MAP_PREF_REFLECTIONS, SCREEN_MAP_DETAIL);
    // Raises shadows but does not lower them: a setting of 1 becomes 3, while one already at 3 or
    // above stays.
    if (s_saved.shadowQuality < SCREEN_MIN_SHADOWS)
        AvPrefSet(AV_PREF_SHADOW_QUALITY, SCREEN_MIN_SHADOWS);
    SetTextureLevel(0, 0);
    // Runs after both map preferences are written, so one apply covers the two; the restore keeps
    // the same order.
    MapApplyTerrainPrefs();
    s_waitComplete = true;
}

void UiScreenCaptureEnd () {
    ASSERT(s_waitComplete);
    wchar_t path[PATH_CHARS];
    // The file is made while the raised detail is still in force. No outcome returns early, so the
    // restore below runs even when no path or file could be made.
    if (!UiScreenPathNext(ARRSIZE(path), path))
        PostChat(TextFromId(UI_TEXT_SCREEN_FAILED));
    else if (UiScreenSave(ARRSIZE(path), path))
        PostChat(TextEncode(UI_TEXT_SCREEN_SAVED, TEXT_PARAM_STR_FIRST, path, 0));

    if (s_interfaceHidden) {
        FrameShowInterface(true);
        AvEnableSelection();
        s_interfaceHidden = false;
    }
    FrameShowCursor(true);
    ModelEnableHiddenAnimation(false);
    MapPrefSet(MAP_PREF_TEX_QUALITY, s_saved.terrainQuality);
    MapPrefSet(MAP_PREF_REFLECTIONS, s_saved.reflections);
    // Written back even if the beginning left shadows alone; the saved value is then the one found
    // at that time.
    AvPrefSet(AV_PREF_SHADOW_QUALITY, s_saved.shadowQuality);
    SetTextureLevel(s_saved.textureLevel[GR_MODE_FULLSCREEN], s_saved.textureLevel[GR_MODE_WINDOWED]);
    MapApplyTerrainPrefs();
    // Cleared last, so a new capture cannot begin and overwrite s_saved while it is still being
    // read.
    s_waitComplete = false;
}

bool UiScreenCaptureIsWaiting () {
    return s_waitComplete;
}

bool UiScreenPathNext (unsigned chars, wchar_t path[]) {
    ASSERT(chars && path);
    wchar_t folder[PATH_CHARS];
    InstallGetUserDataPath(folder, ARRSIZE(folder));
    PathCombine(folder, folder, L"Screens", ARRSIZE(folder));
    // An existing folder is the normal result after the first screenshot, so it counts as success.
    const unsigned made = PathCreateDirectory(folder, PATH_CREATE_ALL_LEVELS);
    if (made != PATH_CREATE_OK && made != PATH_CREATE_FOLDER_EXISTS)
        return false;

    wchar_t pattern[PATH_CHARS];
    // The extension is a wildcard too, so .jpg and .bmp files share one numbering and a number
    // taken by either is not given out again.
    PathCombine(pattern, folder, L"vd???.???", ARRSIZE(pattern));
    TArray<PathFindEntry> entries;
    PathFindFiles(&entries, pattern, PATH_FIND_FILES);

    // Slot 0 gathers the names without a number. It does not affect the choice, as both ways of
    // choosing start at 1.
    bool used[SCREEN_NUMBERS] = {};
    unsigned largest = 0;
    for (unsigned i = 0; i < entries.Count(); ++i) {
        const unsigned number = ParseNumber(PathGetFileName(entries[i].path));
        if (number >= SCREEN_NUMBERS)
            continue;
        used[number] = true;
        if (number > largest)
            largest = number;
    }

    // An empty folder gives 1. With 001 and 007 present the result is 8, since gaps are left alone
    // while higher numbers remain. With 001, 003 and 999 present it is 1000, so the search from 1
    // runs and finds 2.
    unsigned next = largest + 1;
    if (next >= SCREEN_NUMBERS) {
        next = 1;
        while (next < SCREEN_NUMBERS && used[next])
            ++next;
        // The test on the bound comes first in the loop, so used is not read past its end;
        // reaching the bound means 1 to 999 are all taken.
        if (next == SCREEN_NUMBERS)
            return false;
    }
    wchar_t name[16];
    StrPrintf(name, ARRSIZE(name), L"vd%03u.jpg", next);
    PathCombine(path, folder, name, chars);
    return true;
}

namespace {

// The back buffer of the current mode as ARGB 8888 (freed with operator delete); null
// without a size or when the mode is too large for one block (logged by the allocator).
void ** CaptureBackBuffer (Coord2u * dims) {
    *dims = {
        GrDeviceGetModeMetric(nullptr, GrDeviceGetMode(nullptr), GR_METRIC_WIDTH),
        GrDeviceGetModeMetric(nullptr, GrDeviceGetMode(nullptr), GR_METRIC_HEIGHT),
    };
    if (!dims->x || !dims->y)
        return nullptr;
    void ** bits = ImgAlloc(GR_FORMAT_ARGB8888, *dims, 1, nullptr);
    if (!bits)
        return nullptr;
    ASSERT(bits[0]);
    GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, *dims, bits[0]);
    return bits;
}

// Converts into a second buffer of its own, which it frees whether or not the write succeeds.
// srcBits stays with the caller, who must free it.
bool WriteBmp (const wchar_t path[], void ** srcBits, Coord2u dims) {
    void ** dstBits = ImgAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
    if (!dstBits)
        return false;
    ASSERT(dstBits[0]);
    ImgBlt(dstBits, nullptr, GR_FORMAT_RGB888, nullptr, srcBits, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0,
        nullptr);
    const bool written = GrImageWriteFile(path, dstBits, nullptr, GR_FORMAT_RGB888, dims, 1);
    operator delete(dstBits);
    return written;
}

} // namespace

// Owns the captured pixels and frees them on both ways out, JPEG or BMP.
bool UiScreenSave (unsigned chars, wchar_t path[]) {
    Coord2u dims;
    void ** srcBits = CaptureBackBuffer(&dims);
    if (!srcBits)
        return false;
    // The pixels were captured as ARGB but are passed as XRGB, the same 32-bit layout with the
    // alpha byte ignored. The switch is tested first, so no JPEG is tried under it; a failed JPEG
    // falls through to the BMP with the same pixels.
    if (!ParamGetFlag(PARAM_FLAG_BMP) && GrImageWriteFile(path, srcBits, nullptr, GR_FORMAT_XRGB8888, dims, 1)) {
        operator delete(srcBits);
        return true;
    }
    // Changes the caller's buffer in place, so "vd042.jpg" becomes "vd042.bmp", and it stays that
    // way even if the BMP write fails.
    PathReplaceExt(path, path, L".bmp", chars);
    const bool written = WriteBmp(path, srcBits, dims);
    operator delete(srcBits);
    return written;
}

// Uses path as given, without touching its extension.
bool UiScreenSaveBmp (const wchar_t path[]) {
    Coord2u dims;
    void ** srcBits = CaptureBackBuffer(&dims);
    if (!srcBits)
        return false;
    const bool written = WriteBmp(path, srcBits, dims);
    operator delete(srcBits);
    return written;
}
