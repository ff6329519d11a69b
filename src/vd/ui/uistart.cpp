// The interface's start and stop: the graphics device in the saved display mode with its
// fall-backs, the hardware check, the frame system with its languages, fonts and forms,
// the saved settings handed to the other layers, and the frame cap.
#include "vd/ui/uilocal.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/ddi.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/snd.h"
#include "vd/agentview/agentview.h"
#include "vd/alert/alert.h"
#include "vd/const/consttxt.h"
#include "vd/const/constui.h"
#include "vd/param/param.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/uilanguage.h"

namespace {

// Archive files of the interface.
const uint32_t UI_FILE_FORMS        = 96337;
const uint32_t UI_FILE_MODEL_EFFECTS = 206255;
const uint32_t UI_FILE_TEXT_IMAGES  = 192402;
const float    UI_TEXT_IMAGE_CELL   = 16;
const float    UI_TEXT_IMAGE_OFFSET = 3.0f;

const wchar_t  UI_PRODUCT_NAME[]    = L"Veldrune";  // the window's title
const uint32_t UI_URL_NO_3D          = 1;
const uint32_t UI_URL_UNSUPPORTED    = 2;
const uint32_t UI_URL_DRIVER_FAILURE = 6;

const uint32_t UI_MASKED_FEATURES    = 0xC08000;   // the shader features of "noshaders"
const uint32_t UI_DEPTH_TRUE_COLOR   = 24;         // as modes are enumerated
// An exclusive bound: ChooseLanguage counts from 0 and stops before 11.
const unsigned UI_LANGUAGES_TRIED    = 11;         // languages 0..10

// The frame cap's limits (turns a second).
const unsigned UI_CAP_MAX            = 400;
const unsigned UI_CAP_MIN            = 15;
// Stands in for the refresh rate when there is no device or the monitor reports 0, so the cap
// arithmetic in UiSetFrameCap does not start from a zero refresh.
const unsigned UI_CAP_REFRESH_NONE   = 60;

// Graphics hardware: {PCI vendor, first device, last device}.
struct HardwareRange {
    // Both ends belong to the range; a single device is written with first equal to last.
    uint32_t vendor, first, last;
};
const uint32_t VENDOR_ATI    = 0x1002;
const uint32_t VENDOR_NVIDIA = 0x10DE;
const uint32_t VENDOR_S3     = 0x5333;
const uint32_t VENDOR_INTEL  = 0x8086;
// Always questioned.
const HardwareRange s_hardwareAlways[] = {
    { VENDOR_NVIDIA, 0x0020, 0x0020 }, { VENDOR_NVIDIA, 0x0028, 0x002D }, { VENDOR_NVIDIA, 0x002E, 0x002F },
    { VENDOR_NVIDIA, 0x00A0, 0x00A0 }, { VENDOR_S3, 0x8A26, 0x8A26 },     { VENDOR_S3, 0x8D04, 0x8D04 },
};
// Questioned when the device is new.
const HardwareRange s_hardwareNew[] = {
    { VENDOR_ATI, 0x4337, 0x4337 },    { VENDOR_ATI, 0x4C59, 0x4C5A },    { VENDOR_ATI, 0x4C57, 0x4C57 },
    { VENDOR_ATI, 0x5159, 0x515A },    { VENDOR_ATI, 0x5144, 0x5144 },    { VENDOR_ATI, 0x5157, 0x5157 },
    { VENDOR_INTEL, 0x7800, 0x7800 },  { VENDOR_INTEL, 0x7120, 0x712A },  { VENDOR_INTEL, 0x1132, 0x1132 },
    { VENDOR_INTEL, 0x2562, 0x2562 },  { VENDOR_INTEL, 0x3582, 0x3582 },  { VENDOR_INTEL, 0x2572, 0x2572 },
    { VENDOR_NVIDIA, 0x0100, 0x010F }, { VENDOR_NVIDIA, 0x0110, 0x011F }, { VENDOR_NVIDIA, 0x0150, 0x015F },
};
// A vendor missing here, S3 among them, is questioned whenever its device differs from the
// remembered one, whatever the range tables say.
const uint32_t s_knownVendors[] = { VENDOR_ATI, VENDOR_NVIDIA, VENDOR_INTEL };

// A linear scan that needs vendor and device to match in the same row. NVIDIA 0x002A passes the
// row 0x0028 to 0x002D; the same device number under another vendor does not.
bool InRanges (const HardwareRange ranges[], unsigned count, uint32_t vendor, uint32_t device) {
    for (unsigned i = 0; i < count; ++i)
        if (ranges[i].vendor == vendor && device >= ranges[i].first && device <= ranges[i].last)
            return true;
    return false;
}

// One display mode of the adapter, with the refresh rates offered at it (ascending,
// each once).
struct ModeEntry {
    uint32_t          width, height, depth;
    TArray<uint32_t>  refreshRates;
};

// What UiStart brought up, so that UiStop (and a failure) undoes just that.
enum EStage {
    // The order matters: UiStop enters its switch at the stage reached and falls through to the
    // lower ones, so a new stage must sit where its undoing belongs.
    STAGE_NONE,
    STAGE_CONTEXT,          // the UI context
    STAGE_FRAMES,           // the frame system and the driver-error handler
    STAGE_COMPLETE,         // sound window, post-processing, impostors, text images
};

const UiAlertHooks s_realAlerts = { AlertShow, AlertAskYesNo };
// Not null: UiSetAlertHooks puts the real alerts back when it is handed null, so callers use it
// unchecked.
const UiAlertHooks * s_alerts = &s_realAlerts;

EStage          s_stage;
// A copy of the caller's parameters, password included. The password is cleared by
// UiWipeStartPassword or, at the latest, by UiStop; the other fields stay readable.
MainLoginParams s_startParams;
EUiEnd          s_end;

// Writes the value to both modes, so an attempt that moves from full screen to the window, or
// back, finds the same setting.
void SetBothModes (HGrDevice device, uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, metric, value);
}

// Leaves the refresh rate alone: in TryFallBacks these sizes are tried with the 0 set before the
// loop.
void SetFullScreenMode (HGrDevice device, uint32_t width, uint32_t height, uint32_t depth) {
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, depth);
}

// The entry returned still belongs to the list and dies with FreeModes; null means the adapter
// does not offer that size at that depth.
ModeEntry * FindMode (const TArray<ModeEntry *> & modes, uint32_t width, uint32_t height, uint32_t depth) {
    for (unsigned i = 0; i < modes.Count(); ++i) {
        ModeEntry * m = modes[i];
        if (m->width == width && m->height == height && m->depth == depth)
            return m;
    }
    return nullptr;
}

// The adapter's modes, grouped by size and depth.
void EnumModes (TArray<ModeEntry *> * modes) {
    uint32_t width, height, depth, refresh;
    // Indexes run from 0 until the device refuses one, and the same size and depth may come back
    // several times with different rates.
    for (uint32_t index = 0; GrDeviceEnumMode(DDI_INTERFACE_DEFAULT, 0, index, &width, &height, &depth, &refresh);
         ++index) {
        ModeEntry * entry = FindMode(*modes, width, height, depth);
        if (!entry) {
            entry = new ModeEntry;
            entry->width = width;
            entry->height = height;
            entry->depth = depth;
            modes->Add(entry);
        }
        // Finds the sorted place of the rate. With 60 and 85 stored, 75 stops at index 1 and goes
        // between them; a second 60 stops at index 0, is found equal and is left out.
        unsigned at = 0;
        while (at < entry->refreshRates.Count() && entry->refreshRates[at] < refresh)
            ++at;
        if (at == entry->refreshRates.Count() || entry->refreshRates[at] != refresh)
            entry->refreshRates.Insert(refresh, at);
    }
}

// The array holds plain pointers, so the entries must be deleted before Clear drops them.
void FreeModes (TArray<ModeEntry *> * modes) {
    for (unsigned i = 0; i < modes->Count(); ++i)
        delete (*modes)[i];
    modes->Clear();
}

// Hands the fall-backs their turn: each changes the settings and validates.
bool TryFallBacks (HGrDevice device) {
    // The changes add up: antialiasing stays off and the refresh rate stays 0 through all later
    // attempts. The first attempt keeps the full-screen size already set, and only then are the
    // fixed sizes tried.
    SetBothModes(device, GR_METRIC_ANTIALIAS, 0);
    // UiCreateDevice comes here with the windowed mode selected, so full screen has to be chosen
    // again before validating.
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0);
    if (GrDeviceValidate(device))
        return true;
    static const struct { uint32_t width, height, depth; } s_sizes[] = {
        { 1024, 768, 32 }, { 1024, 768, 16 }, { 800, 600, 32 }, { 800, 600, 16 }, { 640, 480, 16 },
    };
    // The first size that validates wins, so the table's order is the order of preference. After a
    // failure the device is left with the last row's settings.
    for (const auto & size : s_sizes) {
        SetFullScreenMode(device, size.width, size.height, size.depth);
        if (GrDeviceValidate(device))
            return true;
    }
    return false;
}

void PathOf (uint32_t fileId, wchar_t path[FILE_ID_MAX_PATH]) {
    FileIdToPath(fileId, path);
}

// The saved language of a use, else the first of 0..10 allowed for it.
void ChooseLanguage (unsigned use, uint32_t saved) {
    unsigned reason;
    // The reason for a refusal is filled in but not used; a refusal just moves on to the search
    // below. If that finds nothing either, the caller is not told.
    if (UiLanguageSet(saved, use, &reason))
        return;
    for (unsigned language = 0; language < UI_LANGUAGES_TRIED; ++language)
        if (UiLanguageSet(language, use, &reason))
            return;
}

void RegisterFonts () {
    // A font set, scale and style is registered once: a later row naming it again (game
    // data) is left out.
    bool registered[CONST_FONT_SETS * CONST_FONT_SCALES * CONST_FONT_STYLES] = {};
    for (unsigned i = 0; i < CONST_FONTS; ++i) {
        const ConstFont & font = ConstFontGetRow(i);
        // A mixed-radix index, unique for each combination. With 4 scales and 3 styles, set 2,
        // scale 1, style 2 would give (2 * 4 + 1) * 3 + 2 = 29. It stays inside the array as long
        // as each field is below its own count.
        const uint32_t key = (font.fontSet * CONST_FONT_SCALES + font.scale) * CONST_FONT_STYLES + font.fontStyle;
        if (registered[key]) {
            LogMsg(2, "Font row %u repeats set %u, scale %u, style %u", i, font.fontSet, font.scale, font.fontStyle);
            continue;
        }
        registered[key] = true;
        // The frame system draws its own fonts at the row's cell size: the face names
        // have no font files behind them.
        FrameFontRegister(font.fontSet, font.scale, font.fontStyle, font.flags, font.value, font.size, 0, nullptr,
            nullptr);
    }
    for (unsigned i = 0; i < CONST_TEXT_STYLES; ++i) {
        const ConstTextStyle & style = ConstTextStyleGet(i);
        // Packs an opaque colour with alpha in the top byte: red 0x12, green 0x34, blue 0x56
        // become 0xFF123456. The row number serves as the style's id, so reordering the table
        // renumbers the styles.
        const uint32_t color = 0xFF000000u | (uint32_t)style.red << 16 | (uint32_t)style.green << 8 | style.blue;
        FrameTextRegisterStyle(i, style.fontStyle, style.drawFlags, color, style.name);
    }
}

} // namespace

//===========================================================================
// Seams
//===========================================================================
void UiSetAlertHooks (const UiAlertHooks * hooks) {
    // Only the pointer is kept, so the caller's hooks must live until they are replaced.
    s_alerts = hooks ? hooks : &s_realAlerts;
}

//===========================================================================
// The device
//===========================================================================
bool UiCreateDevice (GrDeviceHandle ** outDevice, bool safeMode) {
    ASSERT(outDevice);
    // The handle is handed out before anything is validated. On false it may therefore be
    // non-null, and the caller must destroy it, as UiStart does.
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DEFAULT, 0, nullptr);
    *outDevice = device;
    if (!device)
        return false;

    TArray<ModeEntry *> modes;
    EnumModes(&modes);
    uint32_t width = PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), height = PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y);
    uint32_t refresh = PrefGetValue(PREF_VALUE_REFRESH);
    // The saved size counts only if the adapter lists it at this depth now; a changed monitor or
    // card sends it to 800 by 600, just as safe mode does.
    const ModeEntry * saved = FindMode(modes, width, height, UI_DEPTH_TRUE_COLOR);
    if (!saved || safeMode) {
        width = 800;
        height = 600;
        refresh = 0;
    }
    else {
        // A rate saved for another monitor may not exist at this size. With 144 saved and only 60
        // and 120 listed, the request becomes 0, while the size is kept.
        bool offered = false;
        for (unsigned i = 0; i < saved->refreshRates.Count(); ++i)
            offered = offered || saved->refreshRates[i] == refresh;
        if (!offered)
            refresh = 0;
    }
    // The saved entry points into this list, so it must not be used past this point.
    FreeModes(&modes);

    // The window's settings are filled in even when full screen is tried first, because a refused
    // full screen goes on to the window without setting them again.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, PrefGetValue(PREF_VALUE_WINDOW_POS_X));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, PrefGetValue(PREF_VALUE_WINDOW_POS_Y));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, PrefGetValue(PREF_VALUE_WINDOW_SIZE_X));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, PrefGetValue(PREF_VALUE_WINDOW_SIZE_Y));
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, UI_DEPTH_TRUE_COLOR);
    SetBothModes(device, GR_METRIC_GAMMA, PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA));
    SetBothModes(device, GR_METRIC_VSYNC, PrefGetFlag(PREF_FLAG_VERTICAL_SYNC) ? 1 : 0);
    SetBothModes(device, GR_METRIC_ANTIALIAS, (uint32_t)PrefGetEnum(PREF_ENUM_MULTI_SAMPLE));
    SetBothModes(device, GR_METRIC_MATERIAL_QUALITY, (uint32_t)PrefGetEnum(PREF_ENUM_SHADER_QUALITY));
    SetBothModes(device, GR_METRIC_TEXTURE_FILTER, PrefGetValue(PREF_VALUE_TEX_FILTER_MODE));
    GrDeviceSetTitle(device, UI_PRODUCT_NAME);

    // The MCE switch forces the full-screen attempt over both windowed flags; otherwise either the
    // saved flag or the command-line one is enough to skip it.
    if (ParamGetFlag(PARAM_FLAG_MCE) || (!PrefGetFlag(PREF_FLAG_WINDOWED) && !ParamGetFlag(PARAM_FLAG_WINDOWED))) {
        GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
        if (GrDeviceValidate(device))
            return true;
    }
    // A window next, also when full screen was refused. The older "windowed full screen"
    // setting becomes the borderless window, once.
    if (PrefGetFlag(PREF_FLAG_WINDOWED_FULLSCREEN)) {
        // Must come before the borderless metric is set below, which reads this value back. A run
        // whose full screen validated returned earlier and leaves the old setting unconverted.
        PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, 2);
        PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, 0);
    }
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS));
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    if (GrDeviceValidate(device))
        return true;
    return TryFallBacks(device);
}

//===========================================================================
// Hardware check
//===========================================================================
bool UiHardwareIsQuestioned (uint32_t vendor, uint32_t device) {
    // Checked before the remembered device and without storing it, so these cards are questioned
    // at each start.
    if (InRanges(s_hardwareAlways, ARRSIZE(s_hardwareAlways), vendor, device))
        return true;
    if (device == PrefGetValue(PREF_VALUE_LAST_DEVICE))
        return false;
    // Stored before the player has answered, so the answer plays no part in later starts. A second
    // call with the same device returns false unless the card is in the first table; call this
    // once a start.
    PrefSetValue(PREF_VALUE_LAST_DEVICE, device);
    bool known = false;
    for (uint32_t v : s_knownVendors)
        known = known || v == vendor;
    // NVIDIA 0x0112 falls in 0x0110 to 0x011F and is questioned; NVIDIA 0x0200 is in no range and
    // passes.
    return !known || InRanges(s_hardwareNew, ARRSIZE(s_hardwareNew), vendor, device);
}

//===========================================================================
// Start and stop
//===========================================================================
void UiOnDriverError (const EventHandlerHdr &, const void *) {
    s_alerts->show(ConstTxtEmbGetString(TEXTEMB_DRIVER_FAILURE), UI_URL_DRIVER_FAILURE);
    LogMsg(2, "Driver internal error encountered.");
    // Set before the quit is requested, so that whoever reads UiGetEnd once the event loop ends
    // finds the cause.
    s_end = UI_END_DRIVER_ERROR;
    EventContextQuit();
}

EUiEnd UiGetEnd () {
    // UiStop leaves this value alone, so it can still be read after the stop; the next UiStart
    // resets it.
    return s_end;
}

int UiStart (const MainLoginParams & params) {
    // A second start needs a UiStop between. UiStart returns 1 when everything is up; on 0 it has
    // already undone its work, set the end reason and asked the event context to quit.
    ASSERT(s_stage == STAGE_NONE);
    s_end = UI_END_NONE;
    UiContextCreate();
    s_startParams = params;
    // Raised as soon as the context and the parameter copy exist, so that UiStop on the failure
    // paths below destroys the one and wipes the password in the other.
    s_stage = STAGE_CONTEXT;

    HGrDevice device = nullptr;
    if (!UiCreateDevice(&device, params.safeMode != 0)) {
        s_alerts->show(ConstTxtEmbGetString(TEXTEMB_NO_3D), UI_URL_NO_3D);
        // Null when creation itself failed; otherwise the device exists but took none of the
        // modes.
        if (device)
            GrDeviceDestroy(device);
        UiStop();
        s_end = UI_END_NO_DEVICE;
        EventContextQuit();
        return 0;
    }

    const uint32_t vendor = GrDeviceGetMetric(device, GR_METRIC_VENDOR_ID);
    const uint32_t deviceId = GrDeviceGetMetric(device, GR_METRIC_DEVICE_ID);
    if (UiHardwareIsQuestioned(vendor, deviceId)) {
        HWND__ * window = GrDeviceGetWindow(device);
        // The question is asked with the game's window minimized, and the window comes back only
        // if the player accepts.
        OsWindowMinimize(window);
        const bool accepted = s_alerts->ask(ConstTxtEmbGetString(TEXTEMB_UNSUPPORTED_VIDEO_CARD),
            ConstTxtEmbGetString(TEXTEMB_CONTINUE), UI_URL_UNSUPPORTED);
        if (accepted)
            OsWindowRestore(window);
        // Accepted, the card must still take its mode; declined, the player ends the run.
        if (!accepted || !GrDeviceValidate(device)) {
            // The stage is still STAGE_CONTEXT here, so UiStop knows nothing of the device and it
            // has to be destroyed by hand.
            GrDeviceDestroy(device);
            UiStop();
            s_end = accepted ? UI_END_NO_DEVICE : UI_END_HARDWARE_DECLINED;
            EventContextQuit();
            return 0;
        }
    }

    EventRegisterHandler(EVENT_DRIVER_ERROR, UiOnDriverError, 0);
    // The null handles passed further down, and in UiSetFrameCap, rely on this default device.
    GrDeviceSetDefault(device);
    // The features are masked before the frame system gets the device.
    if (ParamGetFlag(PARAM_FLAG_NOSHADERS))
        GrDeviceDisableCaps(device, UI_MASKED_FEATURES);
    FrameInit(device);
    s_stage = STAGE_FRAMES;

    ChooseLanguage(UI_LANGUAGE_USE_TEXT, PrefGetValue(PREF_VALUE_LANGUAGE));
    // With the match flag set, the audio language follows the text setting and the separately
    // saved audio language is ignored.
    ChooseLanguage(UI_LANGUAGE_USE_AUDIO, PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH)
        ? PrefGetValue(PREF_VALUE_LANGUAGE) : PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO));
    UiLanguageRegisterFiles();
    FrameSetInterfaceSize(PrefGetEnum(PREF_ENUM_UI_SCALE));

    // The frame system and the event layer keep the device; this handle is done.
    SndSetWindow(GrDeviceGetWindow(device));
    GrDeviceDestroy(device);
    // Raised before the remaining steps, none of which returns early. UiStop will therefore undo
    // all of them, including PostProcShutdown when params.postProcess was 0 and PostProcInit never
    // ran.
    s_stage = STAGE_COMPLETE;

    if (ParamGetFlag(PARAM_FLAG_NOUI)) {
        FrameShowInterface(false);
        AvDisableSelection();
    }
    FrameKeySetRemapTable(CONST_KEYS, ConstKeyGetDefaultMap());
    if (params.postProcess)
        PostProcInit();
    MapPrefSet(MAP_PREF_REFLECTIONS, params.reflections);
    MapPrefSet(MAP_PREF_TEX_QUALITY, params.terrainQuality);
    MapPrefSet(MAP_PREF_LOW_DETAIL, params.noLod ? 1 : 0);
    MapApplyTerrainPrefs();
    GmCamSetFov((float)PrefGetValue(PREF_VALUE_CAMERA_FOV));
    // Saved as a percentage: 150 becomes a factor of 1.5. The volumes below are scaled the same
    // way.
    GmCamSetRotateSpeed((float)PrefGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED) / 100.0f);
    AvPrefSet(AV_PREF_SHADOW_QUALITY, params.shadowQuality);

    SndSetMasterVolume((float)params.volMaster / 100.0f);
    SndSetTypeVolume(SND_TYPE_MUSIC, (float)params.volMusic / 100.0f);
    SndSetTypeVolume(SND_TYPE_BACKGROUND, (float)params.volBackground / 100.0f);
    SndSetTypeVolume(SND_TYPE_EFFECT, (float)params.volEffect / 100.0f);
    SndSetTypeVolume(SND_TYPE_DIALOG, (float)params.volDialog / 100.0f);
    SndSetTypeVolume(SND_TYPE_INTERFACE, (float)params.volUi / 100.0f);
    SndSetQuality((int)params.soundQuality);
    SndSetOptimizeStereo(params.soundOptimizeStereo != 0);
    SndSetHardware3d(params.soundHardware3d != 0);
    SndSetEax(params.soundEax != 0);
    SndSetGlobalFocus(params.soundGlobalFocus != 0);

    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_QUALITY, params.textureLod);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_QUALITY, params.textureLod);
    ImpostorStart();
    // One local buffer serves three files in turn, so a callee that needs the name after its call
    // must keep its own copy.
    wchar_t path[FILE_ID_MAX_PATH];
    PathOf(UI_FILE_MODEL_EFFECTS, path);
    ModelEffectsLoad(path);
    RegisterFonts();

    PathOf(UI_FILE_TEXT_IMAGES, path);
    const float cell[2] = { UI_TEXT_IMAGE_CELL, UI_TEXT_IMAGE_CELL }, origin[2] = { 0, 0 };
    const float offset[2] = { 0, UI_TEXT_IMAGE_OFFSET };
    // The same 16 by 16 pair is passed twice, as the second and the fourth argument; the offset
    // moves only the second coordinate, by 3.
    CtlTextMlSetBulletImage(path, cell, origin, cell, offset);
    PathOf(UI_FILE_FORMS, path);
    FrameFormsLoad(path);
    return 1;
}

void UiStop () {
    // Undoes the start in reverse, beginning at the stage reached: after a failed device only the
    // context goes and the password is wiped, while a complete start runs through all the cases.
    switch (s_stage) {
        case STAGE_COMPLETE:
            CtlTextMlFreeBulletImage();
            SndSetWindow(nullptr);
            PostProcShutdown();
            ImpostorStop();
            [[fallthrough]];
        case STAGE_FRAMES:
            EventUnregisterHandler(EVENT_DRIVER_ERROR, UiOnDriverError);
            FrameShutdown();
            [[fallthrough]];
        case STAGE_CONTEXT:
            UiContextDestroy();
            MemZeroSecure(s_startParams.password, sizeof(s_startParams.password));
            [[fallthrough]];
        case STAGE_NONE:
            break;
        default:
            ASSERT_SWITCH(s_stage);
    }
    // Makes a repeated UiStop do nothing and lets UiStart pass its assertion again.
    s_stage = STAGE_NONE;
}

// UiStart does not call this; the caller does so once the frame system is up.
void UiCreateRoot () {
    FrameCreate(0, 0, 0, UiRootProc, nullptr, L"Root");
    FrameSetName(0, L"SCREEN");
}

// A reference to the stored copy, not a snapshot: after a wipe or a stop the password seen through
// it is zeros.
const MainLoginParams & UiGetStartParams () {
    return s_startParams;
}

void UiWipeStartPassword () {
    MemZeroSecure(s_startParams.password, sizeof(s_startParams.password));
}

//===========================================================================
// Frame cap
//===========================================================================
unsigned UiFrameCapCompute (unsigned rate, unsigned fpsSwitch, int32_t fpsLimit, unsigned refresh, bool device,
                            bool vsync) {
    // A rate of 0 asks for no particular cap and becomes 400, so that the minimums below have a
    // number to work on.
    if (!rate)
        rate = UI_CAP_MAX;
    bool clamp = true;
    // The command-line value overrides the saved limit and can only lower the rate. A switch of 5
    // gives 5, which the clamp then raises to 15.
    if (fpsSwitch)
        rate = rate < fpsSwitch ? rate : fpsSwitch;
    else if (fpsLimit == 1 || fpsLimit == 2) {
        // 30 or 60: a rate at or above the cap takes it without the clamp.
        const unsigned cap = fpsLimit == 1 ? 30 : 60;
        // A lower rate is kept: 20 with a limit of 60 stays 20 and goes through the clamp. Both
        // caps lie within 15 to 400, so skipping the clamp does not change them.
        if (rate >= cap) {
            rate = cap;
            clamp = false;
        }
    }
    else if (fpsLimit == 3)
        rate = rate < refresh ? rate : refresh;
    if (clamp) {
        // Zero gets here only through limit 3 with a refresh of 0, which UiSetFrameCap does not
        // pass.
        if (!rate || rate > UI_CAP_MAX)
            rate = UI_CAP_MAX;
        else if (rate < UI_CAP_MIN)
            rate = UI_CAP_MIN;
    }
    // The display's vertical sync paces the turns.
    if (device && rate >= refresh && vsync)
        rate = 0;
    // With a device, vertical sync and a 75 Hz refresh, limit 3 turns 400 into 75 and then 0,
    // while limit 1 gives 30, which is below the refresh and stays.
    return rate;
}

void UiSetFrameCap (unsigned rate) {
    // The metrics are queried only when a device exists; without one the refresh is taken as 60
    // and vertical sync as off, so the result cannot become 0.
    const bool device = GrDeviceExists();
    const uint32_t monitor = device ? GrDeviceGetMetric(nullptr, GR_METRIC_MONITOR_REFRESH) : 0;
    const unsigned refresh = monitor ? monitor : UI_CAP_REFRESH_NONE;
    const bool vsync = device && GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC) != 0;
    EventSetFrameRate(UiFrameCapCompute(rate, ParamGetValue(PARAM_VALUE_FPS), PrefGetEnum(PREF_ENUM_FPS_LIMIT),
        refresh, device, vsync));
}
