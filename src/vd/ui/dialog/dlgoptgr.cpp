// The graphics options page (see dlgoptgr.h).
#include "vd/ui/dialog/dlgoptgr.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "engine/services/postproc/postproc.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/alert/alert.h"
#include "vd/const/consttxt.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dlgoptgrlocal.h"
#include "vd/ui/dialog/dlgoptlocal.h"
#include "vd/ui/dialog/dlgtimeout.h"
#include "vd/ui/uilocal.h"

namespace {

using Ui::CLayout;

// Label codes stay below CHILD_RELAYOUT_BELOW, because OnChild recognises a label by that
// comparison alone. A new label with a code of 8 or more would change size without causing a
// relayout.
const uint32_t CHILD_LABEL_RESOLUTION  = 1;
const uint32_t CHILD_LABEL_REFRESH     = 2;
const uint32_t CHILD_LABEL_MULTISAMPLE = 3;
const uint32_t CHILD_LABEL_QUALITY     = 4;
const uint32_t CHILD_LABEL_LOW         = 5;
const uint32_t CHILD_LABEL_HIGH        = 6;
const uint32_t CHILD_LABEL_SCALE       = 7;
const uint32_t CHILD_RELAYOUT_BELOW    = 8;     // children below this code relayout the page

const uint32_t MSG_DEVICE_SETTINGS     = 62;    // broadcast; second word 3: the multisample setting changed
const uint32_t DEVICE_SETTINGS_MULTISAMPLE = 3;

const uint32_t LABEL_STYLE             = CTLTEXT_STYLE_CENTER_V;
const unsigned HEADER_TEXT_STYLE       = 8;
const float    COLUMN_WIDTH            = 300;

const uint32_t TEXT_HEADER             = 1349;
const uint32_t TEXT_DEFAULT_REFRESH    = 1355;
const uint32_t TEXT_REFRESH_RATE       = 1354;
const uint32_t TEXT_SIZE               = 1352;
const uint32_t TEXT_CONFIRM_KEEP       = 1374;
const uint32_t TEXT_CONFIRM_REVERT     = 30;
const uint32_t TEXT_OK                 = 23;
const uint32_t FAILED_DIALOG_STYLES    = 0x88020;
const uint32_t CONFIRM_DIALOG_STYLES   = 32;

const uint32_t MIN_COLOR_BITS          = 24;
// The size floor has two uses. DlgOptGrBuildResolutions keeps a mode of exactly 800 x 600, while
// OnScreenSize wants a screen strictly larger in both directions before it offers a choice of
// scale.
const uint32_t MIN_WIDTH               = 800;
const uint32_t MIN_HEIGHT              = 600;
// The slot count affects just the speed of the lookup. The sizes are sorted after grouping, so
// another count gives the same list.
const unsigned SIZE_SLOTS              = 8;

// Apply results.
const uint32_t APPLY_FAILED            = 1;
// The results are bits and can come together: a new size that the device then rejects gives 3.
// Test APPLY_FAILED first, as ApplyAndConfirm does.
const uint32_t APPLY_CONFIRM           = 2;

struct Label {
    uint32_t code;
    uint32_t text;
    uint32_t styles;
};
// Build pairs these rows by index with s_labelNames. The static_assert there compares just the
// lengths, so a reordered row must be moved in both tables.
const Label s_labels[] = {
    { CHILD_LABEL_RESOLUTION, 1350, LABEL_STYLE },
    { CHILD_LABEL_REFRESH, 1353, LABEL_STYLE },
    { CHILD_LABEL_MULTISAMPLE, 1364, LABEL_STYLE },
    { CHILD_LABEL_SCALE, 1395, LABEL_STYLE },
    { CHILD_LABEL_QUALITY, 1357, LABEL_STYLE },
    { CHILD_LABEL_LOW, 1358, LABEL_STYLE },
    { CHILD_LABEL_HIGH, 1359, LABEL_STYLE | CTLTEXT_STYLE_RIGHT },
};

// The windowed choices, each a window style of mode 2.
const uint32_t s_windowedTexts[DLG_OPTGR_WINDOWED_ENTRIES] = { 1351, 78864, 100267 };

// Multisample values offered by capability bit.
struct MultiSample {
    uint32_t capability;        // 0: always
    uint32_t text;
};
// The row index is the multisample value itself: Build stores it as the item's value, Apply passes
// it to the device, and OnMultiSampleChanged looks the device's level up by it. Append new rows;
// inserting one would shift the meaning of stored preferences.
const MultiSample s_multiSamples[] = {
    { 0, 1360 }, { 1024, 1361 }, { 2048, 1362 }, { 4096, 1363 }, { 8192, 100268 },
};
const unsigned MULTISAMPLE_VALUES = ARRSIZE(s_multiSamples);

struct Scale {
    uint32_t text;
    // Signed because of the -1 row. The value travels through the drop list as a uint32_t and is
    // cast back in OnChild.
    int32_t  preset;
};
// Row 0 is also the item OnScreenSize shows, disabled, when no scale can be chosen.
const Scale s_scales[] = { { 1397, -1 }, { 1396, 0 }, { 1398, 1 }, { 1399, 2 } };

//===========================================================================
// Quality steps
//===========================================================================
struct QualityStep {
    // One number drives three settings in DlgOptGrApplyQuality: the map's texture quality, the
    // device's material quality and the shader preference.
    uint32_t terrain;           // terrain texture and shader quality
    uint32_t reflections;
    uint32_t shadows;
    uint32_t filtering;
    uint32_t reducedDetail;
    bool     postProcess;
    bool     playerResolution;
};
// The slider position is the index into this table. DlgOptGrQualityFromState recognises a step by
// the terrain, reflection, shadow and post-processing values written here, so a changed row needs
// a matching change there.
const QualityStep s_steps[] = {
    { 1, 0, 1, 0, 1, false, false },
    { 2, 1, 2, 0, 0, false, false },
    { 3, 2, 3, 0, 0, true, false },
    { 3, 3, 4, 1, 0, true, true },
};

//===========================================================================
// The page
//===========================================================================
class CGraphicsPage : public CDlgOptPage {
public:
    CGraphicsPage () : m_refresh(64), m_entries(10) {}
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void    Build () override;
    void    BuildResolutionList ();
    void    BuildLayout ();
    void    FillRefresh (uint32_t entry);
    void    SetFromDevice ();
    void    RememberConfirmed ();
    void    OnMultiSampleChanged ();
    void    OnScreenSize ();
    uint32_t Apply ();
    void    ApplyAndConfirm ();
    void    Revert ();
    void    OnChild (const FrameNotifyMsg & notify) override;
    void    Layout (float width, float height) override;

    // Maps a multisample value to its item index, since unsupported values get no item. With
    // capabilities 1024 and 4096 alone, values 0, 1 and 3 become items 0, 1 and 2. A value not
    // offered keeps 0 and so selects the first item.
    uint32_t                     m_multiSampleItem[MULTISAMPLE_VALUES] = {};
    // The rates of the entries, one run after another. An entry finds its own run through
    // firstRefresh and refreshCount, so this array and m_entries must be rebuilt together.
    TArray<uint32_t>             m_refresh;
    // Indexed by the item index of the resolution list. The windowed entries come first, then the
    // full-screen sizes in ascending order.
    TArray<DlgOptGrResolution>   m_entries;
    // True from the first queued relayout until OnMsg handles the timer or a font change, so that
    // several labels resizing together cause one layout.
    bool                         m_relayoutPending = false;
};

// On message 10, once the instance is in its slot: the children notify the page as they come.
void CGraphicsPage::Build () {
    const CtlTextCreateParam header = { TextFromId(TEXT_HEADER) };
    FrameSetTextStyle(FrameCreate(m_frameId, 0, DLG_OPTGR_CHILD_HEADER, CtlTextProc, (void *)&header, L"TxtHeader"),
        HEADER_TEXT_STYLE);
    static const wchar_t * const s_labelNames[] = { L"TxtResolution", L"TxtRefresh", L"TxtMultiSample", L"TxtScale",
        L"TxtQualityLabel", L"TxtQualityLow", L"TxtQualityHigh" };
    static_assert(ARRSIZE(s_labelNames) == ARRSIZE(s_labels), "s_labelNames out of step with s_labels");
    for (unsigned i = 0; i < ARRSIZE(s_labels); ++i) {
        const CtlTextCreateParam param = { TextFromId(s_labels[i].text) };
        FrameCreate(m_frameId, s_labels[i].styles, s_labels[i].code, CtlTextProc, (void *)&param, s_labelNames[i]);
    }
    FrameCreate(m_frameId, 0, DLG_OPTGR_CHILD_RESOLUTION, UiCtlDropListProc, nullptr, L"DropResolution");
    FrameCreate(m_frameId, 0, DLG_OPTGR_CHILD_REFRESH, UiCtlDropListProc, nullptr, L"DropRefresh");
    FrameCreate(m_frameId, 0, DLG_OPTGR_CHILD_MULTISAMPLE, UiCtlDropListProc, nullptr, L"DropMultiSample");
    FrameCreate(m_frameId, 0, DLG_OPTGR_CHILD_SCALE, UiCtlDropListProc, nullptr, L"DropScale");
    const FrameId slider = FrameCreate(m_frameId, 0, DLG_OPTGR_CHILD_QUALITY, UiCtlSliderProc, nullptr,
        L"SliderQuality");
    // The range follows the table's length, here 0 to 3, which keeps the slider's positions valid
    // as steps for DlgOptGrApplyQuality.
    const CtlSliderRange range = { 0, (int32_t)ARRSIZE(s_steps) - 1 };
    FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, (void *)&range, nullptr);
    FrameCreate(m_frameId, 0, DLG_OPTGR_CHILD_ADVANCED, DlgOptGrAdvProc, nullptr, L"Advanced");

    FrameSubscribeMsg(m_frameId, FRAME_MSG_FONT_SET);
    FrameSubscribeMsg(m_frameId, MSG_DEVICE_SETTINGS);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_SCREEN_SIZE);

    const FrameId multiSample = Child(DLG_OPTGR_CHILD_MULTISAMPLE);
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    uint32_t items = 0;
    // Items are numbered without gaps while the value goes in as the item's data. Code that
    // selects needs m_multiSampleItem, and code that reads the choice needs CtlDropListGetValue.
    for (uint32_t value = 0; value < MULTISAMPLE_VALUES; ++value) {
        if (s_multiSamples[value].capability && !(caps & s_multiSamples[value].capability))
            continue;
        m_multiSampleItem[value] = items++;
        CtlDropListAddItem(multiSample, TextFromId(s_multiSamples[value].text), value);
    }
    const FrameId scale = Child(DLG_OPTGR_CHILD_SCALE);
    for (const Scale & item : s_scales)
        CtlDropListAddItem(scale, TextFromId(item.text), (uint32_t)item.preset);
    // The order matters from here on. OnScreenSize selects among the scale items just added,
    // SetFromDevice indexes the entries that BuildResolutionList makes, and RememberConfirmed
    // copies the selections that SetFromDevice leaves.
    OnScreenSize();
    BuildResolutionList();
    SetFromDevice();
    RememberConfirmed();
    BuildLayout();
}

// Describes the page as one column: header, paired rows of labels and lists, then the quality
// slider with its end labels and the advanced panel. Children are named by code, and each Begin
// call is closed by its own End.
void CGraphicsPage::BuildLayout () {
    m_layout.SetFrame(m_frameId);
    m_layout.BeginColumn(0, 0, true);
    m_layout.AddFrame(DLG_OPTGR_CHILD_HEADER, 0, 0, true);
    m_layout.AddSpace(3, 0, 0);
    const uint32_t rows[][2] = {
        { CHILD_LABEL_RESOLUTION, CHILD_LABEL_REFRESH },
        { DLG_OPTGR_CHILD_RESOLUTION, DLG_OPTGR_CHILD_REFRESH },
        { 0, 0 },
        { CHILD_LABEL_SCALE, CHILD_LABEL_MULTISAMPLE },
        { DLG_OPTGR_CHILD_SCALE, DLG_OPTGR_CHILD_MULTISAMPLE },
    };
    for (const auto & row : rows) {
        // A pair of zeros stands for a vertical gap between two groups of rows.
        if (!row[0]) {
            m_layout.AddSpace(3, 0, 0);
            continue;
        }
        m_layout.BeginRow(0, 0, true);
        // The fixed width of the first cell makes the second cell start at the same place in label
        // rows and list rows, whatever the length of the text.
        m_layout.AddFrame(row[0], 0, 0, true)->SetDims({ COLUMN_WIDTH, 0 }, CLayout::DIMS_FIXED);
        m_layout.AddFrame(row[1], 0, 0, true);
        m_layout.End();
    }
    m_layout.AddSpace(3, 0, 0);
    m_layout.AddFrame(CHILD_LABEL_QUALITY, 0, 0, true);
    m_layout.AddSpace(1, 0, 0);
    m_layout.BeginRow(0, 0, true);
    m_layout.AddFrame(CHILD_LABEL_LOW, 0, 0, true);
    m_layout.AddFrame(CHILD_LABEL_HIGH, 0, 0, true);
    m_layout.End();
    m_layout.AddFrame(DLG_OPTGR_CHILD_QUALITY, 0, 0, true);
    m_layout.AddFrame(DLG_OPTGR_CHILD_ADVANCED, 0, 0, true);
    m_layout.End();
}

// Collects the device's modes, has DlgOptGrBuildResolutions group them, and fills the list in
// entry order. The item index therefore equals the index into m_entries, which Apply, Revert and
// OnChild rely on; sorting or skipping items here would break them.
void CGraphicsPage::BuildResolutionList () {
    TArray<DlgOptGrMode> modes;
    const uint32_t interfaceId = GrDeviceGetInterface(nullptr);
    // The number of modes isn't known beforehand: the loop asks for successive indices until the
    // enumeration returns false.
    for (uint32_t index = 0;; ++index) {
        DlgOptGrMode mode;
        if (!GrDeviceEnumMode(interfaceId, 0, index, &mode.width, &mode.height, &mode.colorBits, &mode.refresh))
            break;
        modes.Add(mode);
    }
    DlgOptGrBuildResolutions(modes.Count(), modes.Ptr(), &m_entries, &m_refresh);

    const FrameId list = Child(DLG_OPTGR_CHILD_RESOLUTION);
    CtlDropListClear(list);
    for (uint32_t entry = 0; entry < m_entries.Count(); ++entry) {
        if (entry < DLG_OPTGR_WINDOWED_ENTRIES) {
            CtlDropListAddItem(list, TextFromId(s_windowedTexts[entry]), entry);
            continue;
        }
        // Two 32-bit numbers of at most ten digits, three characters between them and the
        // terminator need 24 characters, so 32 are enough.
        wchar_t size[32];
        StrPrintf(size, ARRSIZE(size), L"%u x %u", m_entries[entry].width, m_entries[entry].height);
        CtlDropListAddItem(list, TextEncode(TEXT_SIZE, TEXT_PARAM_STR_FIRST, size, 0), entry);
    }
}

// Refills the rate list for one entry and leaves item 0 selected. The entry must be a valid index
// into m_entries. Callers that want another rate select it afterwards, because the refill discards
// the earlier selection.
void CGraphicsPage::FillRefresh (uint32_t entry) {
    const DlgOptGrResolution & res = m_entries[entry];
    ASSERT(res.refreshCount && "res.refreshCount");
    const FrameId list = Child(DLG_OPTGR_CHILD_REFRESH);
    CtlDropListClear(list);
    for (uint32_t i = 0; i < res.refreshCount; ++i) {
        // A rate of 0 means the default and gets its own text. The rate is also the item's value,
        // so Apply can read it without going back to m_refresh.
        const uint32_t rate = m_refresh[res.firstRefresh + i];
        CtlDropListAddItem(list, rate ? TextEncode(TEXT_REFRESH_RATE, TEXT_PARAM_NUM_FIRST, rate, 0)
                           : TextFromId(TEXT_DEFAULT_REFRESH), rate);
    }
    CtlDropListSelect(list, 0);
    // A windowed entry has just the default rate, so there is nothing to choose.
    FrameEnable(list, res.mode == GR_MODE_FULLSCREEN);
}

// Brings the lists and the slider in line with the device: it finds the entry for the current
// mode, fills that entry's rates, then selects the rate in use. When no entry matches, entry 0 is
// shown. It changes no device setting.
void CGraphicsPage::SetFromDevice () {
    const uint32_t mode = GrDeviceGetMode(nullptr);
    uint32_t selected = 0;
    for (uint32_t entry = 0; entry < m_entries.Count(); ++entry) {
        const DlgOptGrResolution & res = m_entries[entry];
        // The mode is compared first, so a mode that no entry has never reaches the metric call
        // and ends at the fallback entry 0.
        if (res.mode != mode || res.windowStyle != GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_BORDERLESS))
            continue;
        // Windowed entries carry a size of 0 x 0, so mode and window style alone identify them;
        // the size counts for full screen.
        if (mode != GR_MODE_WINDOWED && (res.width != GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH) ||
                                         res.height != GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT)))
            continue;
        selected = entry;
        break;
    }
    CtlDropListSelect(Child(DLG_OPTGR_CHILD_RESOLUTION), selected);
    FillRefresh(selected);
    const DlgOptGrResolution & res = m_entries[selected];
    const uint32_t refresh = mode < GR_MODES ? GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_REFRESH_RATE) : 0;
    // A rate missing from the entry's run falls back to item 0, the default. With rates 0, 60 and
    // 75, a device at 75 selects item 2 and a device at 72 selects item 0.
    uint32_t refreshItem = 0;
    for (uint32_t i = 0; i < res.refreshCount; ++i)
        if (m_refresh[res.firstRefresh + i] == refresh)
            refreshItem = i;
    CtlDropListSelect(Child(DLG_OPTGR_CHILD_REFRESH), refreshItem);
    OnMultiSampleChanged();
    FrameSendMsg(Child(DLG_OPTGR_CHILD_QUALITY), CTL_SLIDER_MSG_SET_VALUE,
        (void *)(uintptr_t)DlgOptGrQualityFromState(), nullptr);
}

// Shows the device's own level instead of the last choice in the list. It runs from SetFromDevice
// and also when the settings broadcast reports a multisample change. A level beyond the table
// selects item 0.
void CGraphicsPage::OnMultiSampleChanged () {
    const FrameId list = Child(DLG_OPTGR_CHILD_MULTISAMPLE);
    const uint32_t level = GrDeviceGetMetric(nullptr, GR_METRIC_ANTIALIAS);
    CtlDropListSelect(list, level < MULTISAMPLE_VALUES ? m_multiSampleItem[level] : 0);
    // The list is disabled just for full screen with a lockable buffer, the case in which Apply
    // also leaves the full-screen multisample value alone.
    FrameEnable(list, GrDeviceGetMode(nullptr) != GR_MODE_FULLSCREEN ||
                      !GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BUFFER));
}

// Selects the current scale, or item 0 in a disabled list when the screen is too small or the
// interface size is automatic. A 1024 x 600 screen counts as too small, since both sides must
// exceed the minimum.
void CGraphicsPage::OnScreenSize () {
    const uint32_t mode = GrDeviceGetMode(nullptr);
    const bool large = mode < GR_MODES && GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH) > MIN_WIDTH &&
                       GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT) > MIN_HEIGHT;
    const FrameId list = Child(DLG_OPTGR_CHILD_SCALE);
    uint32_t item = 0;
    const bool choose = large && !FrameIsInterfaceSizeAuto();
    if (choose) {
        for (uint32_t i = 0; i < ARRSIZE(s_scales); ++i)
            if (s_scales[i].preset == FrameGetInterfaceSize())
                item = i;
    }
    CtlDropListSelect(list, item);
    FrameEnable(list, choose);
}

// Saves the selected item indices as user data on the three lists, where Revert finds them. The
// saved rate is an index into the rates of the saved resolution and means nothing with another
// entry.
void CGraphicsPage::RememberConfirmed () {
    for (uint32_t code : { DLG_OPTGR_CHILD_RESOLUTION, DLG_OPTGR_CHILD_REFRESH, DLG_OPTGR_CHILD_MULTISAMPLE })
        FrameSetUserData(Child(code), CtlDropListGetSelection(Child(code)));
}

// Compares the three lists with the device, writes what differs and validates the result. The
// returned bits ask for confirmation after a new full-screen size, a new rate or a switch to full
// screen. A change of window style or multisampling alone returns 0 unless validation fails.
uint32_t CGraphicsPage::Apply () {
    uint32_t answer = 0;
    const uint32_t resIndex = CtlDropListGetSelection(Child(DLG_OPTGR_CHILD_RESOLUTION));
    ASSERT(resIndex != CTL_DROPLIST_INDEX_NULL && "resIndex != CTL_DROPLIST_INDEX_NULL");
    const DlgOptGrResolution & res = m_entries[resIndex];
    const uint32_t multiSampleIndex = CtlDropListGetSelection(Child(DLG_OPTGR_CHILD_MULTISAMPLE));
    ASSERT(multiSampleIndex != CTL_DROPLIST_INDEX_NULL && "multiSampleIndex != CTL_DROPLIST_INDEX_NULL");
    const uint32_t multiSample = CtlDropListGetValue(Child(DLG_OPTGR_CHILD_MULTISAMPLE), multiSampleIndex);

    // Every reading first: a reading applies the changes made before it, and the driver's
    // answer to the whole change must come from the validation below.
    const uint32_t current       = GrDeviceGetMode(nullptr);
    const uint32_t windowStyle   = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS);
    const uint32_t width         = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH);
    const uint32_t height        = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT);
    const uint32_t refresh       = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE);
    const uint32_t lockable      = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BUFFER);
    // Read for the mode about to be entered, not the current one, because the two modes hold
    // separate multisample values.
    const uint32_t multiSampleOf = GrDeviceGetModeMetric(nullptr, res.mode, GR_METRIC_ANTIALIAS);

    if (res.mode == GR_MODE_WINDOWED) {
        // The windowed entries are added in style order, so the entry's index is the window style:
        // item 2 sets style 2.
        const uint32_t style = resIndex < DLG_OPTGR_WINDOWED_ENTRIES ? resIndex : 0;
        if (style != windowStyle) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, style);
            PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, style);
        }
    }
    else {
        // Width and height are written as a pair even if just one differs, so that the device is
        // given a complete size.
        if (res.width != width || res.height != height) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, res.width);
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, res.height);
            answer |= APPLY_CONFIRM;
        }
        const uint32_t refreshIndex = CtlDropListGetSelection(Child(DLG_OPTGR_CHILD_REFRESH));
        ASSERT(refreshIndex != CTL_DROPLIST_INDEX_NULL && "refreshIndex != CTL_DROPLIST_INDEX_NULL");
        // This is the rate itself, not an item index. OnChild refills the list before applying a
        // new resolution, so the value belongs to the chosen entry.
        const uint32_t rate = CtlDropListGetValue(Child(DLG_OPTGR_CHILD_REFRESH), refreshIndex);
        if (rate != refresh) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, rate);
            PrefSetValue(PREF_VALUE_REFRESH, rate);
            answer |= APPLY_CONFIRM;
        }
    }
    if (res.mode != current) {
        GrDeviceSetMode(nullptr, res.mode);
        if (res.mode == GR_MODE_WINDOWED)
            PrefSetFlag(PREF_FLAG_WINDOWED, 1);
        else
            answer |= APPLY_CONFIRM;
    }
    if (multiSample != multiSampleOf) {
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS, multiSample);
        if (!lockable)
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, multiSample);
        PrefSetEnum(PREF_ENUM_MULTI_SAMPLE, (int32_t)multiSample);
    }
    // Validation comes after the last write so that it judges the whole change. Its failure bit is
    // added to the answer and doesn't clear a request for confirmation.
    if (!GrDeviceValidate(nullptr))
        answer |= APPLY_FAILED;
    return answer;
}

// Ends a change in one of three ways: a rejected one is undone and reported, a risky one stays in
// force while a dialog asks about it, and any other is remembered at once. The dialog's answer
// comes back later through OnChild.
void CGraphicsPage::ApplyAndConfirm () {
    const uint32_t answer = Apply();
    if (answer & APPLY_FAILED) {
        // The lists still hold the rejected choice, but their user data holds the last remembered
        // one, which Revert puts back before the message appears.
        Revert();
        const wchar_t * param[1] = { TextFromId(DLG_OPTGR_TEXT_FAILED) };
        const FrameId dialog = FrameCreate(m_frameId, FAILED_DIALOG_STYLES, DLG_OPTGR_CHILD_FAILED, UiCtlMsgDlgProc,
            param, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        FrameSendMsg(dialog, DLG_MSG_MSG_LABEL5, (void *)TextFromId(TEXT_OK), nullptr);
    }
    else if (answer & APPLY_CONFIRM) {
        // A second change can arrive while the first still waits for an answer. The old dialog
        // goes first so that one child at most uses this code. Nothing was remembered meanwhile,
        // so a revert leads back to the settings before the first change.
        UiDestroyChild(m_frameId, DLG_OPTGR_CHILD_CONFIRM);
        const wchar_t * param[1] = { TextFromId(DLG_OPTGR_TEXT_CONFIRM) };
        const FrameId dialog = FrameCreate(m_frameId, CONFIRM_DIALOG_STYLES, DLG_OPTGR_CHILD_CONFIRM, DlgTimeoutProc,
            param, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        FrameSendMsg(dialog, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_CONFIRM_REVERT), nullptr);
        FrameSendMsg(dialog, DLG_MSG_MSG_LABEL6, (void *)TextFromId(TEXT_CONFIRM_KEEP), nullptr);
        DlgTimeoutStart(dialog, DLG_OPTGR_CONFIRM_SECONDS);
    }
    else
        RememberConfirmed();
}

// Puts the remembered selections back into the lists and applies them through Apply, like an
// ordinary change. The confirmation bit is ignored here, so going back raises no new question.
void CGraphicsPage::Revert () {
    const FrameId resolution = Child(DLG_OPTGR_CHILD_RESOLUTION);
    uint32_t entry = FrameGetUserData(resolution);
    // The saved index is checked before use, because FillRefresh and Apply index m_entries with
    // it. One out of range becomes entry 0, a windowed entry.
    if (entry >= m_entries.Count())
        entry = 0;
    CtlDropListSelect(resolution, entry);
    // This must precede the selection of the saved rate: it replaces the items and selects item 0.
    // The saved index fits just the rates of the restored entry.
    FillRefresh(entry);
    CtlDropListSelect(Child(DLG_OPTGR_CHILD_REFRESH), FrameGetUserData(Child(DLG_OPTGR_CHILD_REFRESH)));
    CtlDropListSelect(Child(DLG_OPTGR_CHILD_MULTISAMPLE), FrameGetUserData(Child(DLG_OPTGR_CHILD_MULTISAMPLE)));
    // If the remembered settings are rejected as well, there is nothing further to fall back on,
    // so the player is told and the program quits.
    if (Apply() & APPLY_FAILED) {
        AlertShow(ConstTxtEmbGetString(DLG_OPTGR_EMB_REVERT_FAILED), 0);
        EventQuit();
    }
}

// Routes the children's notifications. Choices in the resolution, rate and multisample lists go
// through ApplyAndConfirm, while quality and scale take effect directly, with no confirmation.
void CGraphicsPage::OnChild (const FrameNotifyMsg & notify) {
    if (notify.childCode < CHILD_RELAYOUT_BELOW && notify.notifyId == DLG_OPTGR_NOTIFY_RECT_CHANGED) {
        DlgOptGrQueueRelayout(m_frameId, &m_relayoutPending);
        return;
    }
    switch (notify.childCode) {
        case DLG_OPTGR_CHILD_ADVANCED:
            // The advanced panel has changed settings that this page shows too, so the lists and
            // the slider are read again.
            if (notify.notifyId == DLG_OPTGR_NOTIFY_CHANGED)
                SetFromDevice();
            break;
        case DLG_OPTGR_CHILD_CONFIRM:
            if (notify.notifyId == DLG_OPTGR_NOTIFY_KEEP)
                RememberConfirmed();
            else if (notify.notifyId == DLG_OPTGR_NOTIFY_REVERT)
                Revert();
            break;
        case DLG_OPTGR_CHILD_RESOLUTION:
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN) {
                // Refill before applying: Apply takes the rate from this list, and the old items
                // belong to the previous resolution. A newly chosen size thus starts at the
                // default rate.
                FillRefresh(CtlDropListGetSelection(Child(DLG_OPTGR_CHILD_RESOLUTION)));
                ApplyAndConfirm();
            }
            break;
        case DLG_OPTGR_CHILD_REFRESH:
        case DLG_OPTGR_CHILD_MULTISAMPLE:
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN)
                ApplyAndConfirm();
            break;
        case DLG_OPTGR_CHILD_QUALITY:
            if (notify.notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
                // The step changes settings shown in the advanced panel, which is told to refresh
                // afterwards so that it reads the new values.
                DlgOptGrApplyQuality((uint32_t)notify.value1);
                FrameSendMsg(Child(DLG_OPTGR_CHILD_ADVANCED), DLG_OPTGR_MSG_REFRESH, nullptr, nullptr);
            }
            break;
        case DLG_OPTGR_CHILD_SCALE:
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN) {
                // The notification carries the item index; the preset is that item's value. The
                // cast restores the -1 that Build stored as 0xFFFFFFFF.
                const int32_t preset = (int32_t)CtlDropListGetValue(Child(DLG_OPTGR_CHILD_SCALE), (uint32_t)notify.value1);
                FrameSetInterfaceSize(preset);
                PrefSetEnum(PREF_ENUM_UI_SCALE, preset);
            }
            break;
        default:
            break;
    }
}

// The device's settings are read again at every layout; what the player confirmed is
// remembered unless a confirmation is pending.
void CGraphicsPage::Layout (float width, float height) {
    SetFromDevice();
    // A change under confirmation may itself cause a layout. Remembering the selections then would
    // overwrite the settings that Revert must return to.
    if (!Child(DLG_OPTGR_CHILD_CONFIRM))
        RememberConfirmed();
    CDlgOptPage::Layout(width, height);
}

// Messages the page answers itself return 0 at once. Timer and font messages relayout the page and
// then go on to the base class, as do those not listed here.
uint32_t CGraphicsPage::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case MSG_DEVICE_SETTINGS:
            // The first word isn't looked at; the second tells which setting changed. A broadcast
            // without data is ignored.
            if (data && ((const uint32_t *)data)[1] == DEVICE_SETTINGS_MULTISAMPLE)
                OnMultiSampleChanged();
            return 0;
        case FRAME_MSG_SCREEN_SIZE:
            OnScreenSize();
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = m_layout.Measure({ measure.width, measure.height });
            return 0;
        }
        case FRAME_MSG_TIMER:
        case FRAME_MSG_FONT_SET:
            // Cleared before the layout starts, so that a label whose rectangle changes during it
            // can queue another one. Left set, it would block later relayouts.
            m_relayoutPending = false;
            FrameUpdateLayout(m_frameId);
            break;
        default:
            break;
    }
    return CDlgOptPage::OnMsg(hdr, data, result);
}

} // namespace

//===========================================================================
// Exported
//===========================================================================
void DlgOptGrSetBothModes (uint32_t metric, uint32_t value) {
    // Each mode keeps its own copy of a metric. Writing both makes the setting survive a switch
    // between windowed and full screen.
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

// Joins repeated requests into one timer of zero delay. The flag belongs to the caller, whose
// timer handler must clear it, or later calls do nothing.
void DlgOptGrQueueRelayout (FrameId page, bool * pending) {
    if (*pending)
        return;
    *pending = true;
    FrameTimerSet(page, DLG_OPTGR_TIMER_RELAYOUT, 0);
}

uint32_t DlgOptGrProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGraphicsPage>(hdr, data, result);
}

// Turns the raw mode list into entries and one shared array of rates, replacing the previous
// contents of both. With 1920 x 1080 at 60 and 1280 x 720 at 60 and 75, entry 3 is 1280 x 720 with
// first rate 1 and count 3, entry 4 is 1920 x 1080 with first rate 4 and count 2, and the rates
// are 0, 0, 60, 75, 0, 60. With no modes, just the windowed entries remain.
void DlgOptGrBuildResolutions (unsigned modeCount, const DlgOptGrMode modes[], TArray<DlgOptGrResolution> * entries,
                               TArray<uint32_t> * refresh) {
    entries->Clear();
    refresh->Clear();
    // The windowed entries share this one default rate at index 0, which gives them the nonzero
    // count that FillRefresh asserts.
    refresh->Add(0);
    for (uint32_t style = 0; style < DLG_OPTGR_WINDOWED_ENTRIES; ++style)
        entries->Add({ GR_MODE_WINDOWED, style, 0, 0, 0, 1 });

    // Sizes with their rates, grouped by size in a few hash slots.
    struct Size {
        uint32_t              width, height;
        std::vector<uint32_t> rates;
    };
    std::vector<Size> slots[SIZE_SLOTS];
    for (unsigned i = 0; i < modeCount; ++i) {
        const DlgOptGrMode & mode = modes[i];
        if (mode.colorBits < MIN_COLOR_BITS || mode.width < MIN_WIDTH || mode.height < MIN_HEIGHT)
            continue;
        // Different sizes may share a slot, so the search compares width and height. For instance,
        // 1280 x 720 gives 40400 and 1920 x 1080 gives 60600, both slot 0.
        std::vector<Size> & slot = slots[(mode.width * 31 + mode.height) % SIZE_SLOTS];
        auto found = std::find_if(slot.begin(), slot.end(),
            [&] (const Size & size) { return size.width == mode.width && size.height == mode.height; });
        if (found == slot.end()) {
            // A new size starts with rate 0, so the default is offered even if the device lists
            // just explicit rates. The iterator is taken anew because push_back may move the
            // elements.
            slot.push_back({ mode.width, mode.height, { 0 } });
            found = slot.end() - 1;
        }
        // A rate listed twice (the same size in another format, or a mode at the default
        // rate) is offered once.
        if (std::find(found->rates.begin(), found->rates.end(), mode.refresh) == found->rates.end())
            found->rates.push_back(mode.refresh);
    }
    // Pointers are collected once grouping is finished; another push_back into a slot could leave
    // them dangling.
    std::vector<const Size *> sizes;
    for (const std::vector<Size> & slot : slots)
        for (const Size & size : slot)
            sizes.push_back(&size);
    // Orders by width, then height. Each size occurs once, so the result doesn't depend on slots
    // or on the device's order.
    std::sort(sizes.begin(), sizes.end(), [] (const Size * a, const Size * b) {
        return a->width != b->width ? a->width < b->width : a->height < b->height;
    });
    for (const Size * size : sizes) {
        std::vector<uint32_t> rates = size->rates;
        // Ascending order puts the default rate 0 first, where FillRefresh and SetFromDevice
        // expect it as item 0.
        std::sort(rates.begin(), rates.end());
        // The entry is added before its rates, because the current count of the array is the index
        // where they will start.
        entries->Add({ GR_MODE_FULLSCREEN, 0, size->width, size->height, refresh->Count(), (uint32_t)rates.size() });
        refresh->AddRange(rates.data(), (unsigned)rates.size());
    }
}

// Applies one row of s_steps, setting the live value in the map, device, agent view or
// post-processing and storing the matching preference. Step 2, for example, sets terrain 3,
// reflections 2 and shadows 3 and turns post-processing on. The step must be below the table's
// length.
void DlgOptGrApplyQuality (uint32_t step) {
    if (step >= ARRSIZE(s_steps))
        ErrAssert("No valid case for switch variable 'quality'", __FILE__, __LINE__);
    const QualityStep & q = s_steps[step];
    MapPrefSet(MAP_PREF_TEX_QUALITY, q.terrain);
    PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, (int32_t)q.terrain);
    MapPrefSet(MAP_PREF_REFLECTIONS, q.reflections);
    PrefSetEnum(PREF_ENUM_REFLECTIONS, (int32_t)q.reflections);
    DlgOptGrSetBothModes(GR_METRIC_MATERIAL_QUALITY, q.terrain);
    PrefSetEnum(PREF_ENUM_SHADER_QUALITY, (int32_t)q.terrain);
    DlgOptGrSetBothModes(GR_METRIC_TEXTURE_FILTER, q.filtering);
    PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, q.filtering);
    AvPrefSet(AV_PREF_SHADOW_QUALITY, q.shadows);
    PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, (int32_t)q.shadows);
    DlgOptGrSetBothModes(GR_METRIC_TEXTURE_QUALITY, q.reducedDetail);
    PrefSetValue(PREF_VALUE_TEXTURE_LOD, q.reducedDetail);
    if (q.postProcess)
        PostProcessEnable();
    else
        PostProcessDisable();
    PrefSetFlag(PREF_FLAG_POST_PROCESS, q.postProcess);
    PrefSetFlag(DLG_OPTGR_FLAG_PLAYER_RESOLUTION, q.playerResolution);
    // Comes last, once the texture and reflection preferences of the map have their new values.
    MapApplyTerrainPrefs();
}

// Estimates the slider position from the live settings. Settings changed one by one may match no
// row, and texture filtering and reduced detail aren't consulted, so the answer is the nearest
// step by these rules and not proof that the whole row is in force.
uint32_t DlgOptGrQualityFromState () {
    // The terrain preference comes from stored settings (the map keeps 0..4): a value the
    // slider has no step for reads as the lowest step rather than ending the program.
    const uint32_t terrain = MapPrefGet(MAP_PREF_TEX_QUALITY);
    // Terrain 1, 2 and 3 give steps 0, 1 and 2, while 0 and 4 give step 0. The tests below can
    // only raise this.
    uint32_t step = terrain >= 1 && terrain <= 3 ? terrain - 1 : 0;
    if (step < 2 && PostProcIsInitialized())
        step = 2;
    // Reflections 3 together with shadows 4 occur just in the last row, so the pair decides for
    // step 3 whatever the terrain value is.
    if (MapPrefGet(MAP_PREF_REFLECTIONS) == 3 && AvPrefGet(AV_PREF_SHADOW_QUALITY) == 4)
        step = 3;
    return step;
}

// Maps positions 0 to 1000 linearly onto factors 0.5 to 3.5 in 16.16 fixed point, rounding down.
// Position 0 gives 32768 and position 1000 gives 229376.
uint32_t DlgOptGrGammaFromPosition (int32_t position) {
    return (uint32_t)std::floor(((double)position / 1000 * 3 + 0.5) * 65536);
}

// The reverse mapping, also rounded down. A gamma of 0 counts as the neutral factor 1.0, so both 0
// and 65536 give position 166.
int32_t DlgOptGrPositionFromGamma (uint32_t gamma) {
    const double f = gamma ? gamma / 65536.0 : 1.0;
    return (int32_t)std::floor((f - 0.5) / 3 * 1000);
}
