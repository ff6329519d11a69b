// The advanced graphics options page (see dlgoptgr.h).
#include "vd/ui/dialog/dlgoptgr.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "engine/services/postproc/postproc.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/param/param.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dlgoptgrlocal.h"
#include "vd/ui/dialog/dlgoptlocal.h"
#include "vd/ui/ui.h"

namespace {

using Ui::CLayout;

const uint32_t CHILD_HEADER            = 0;
const uint32_t CHILD_LABELS_FIRST      = 1;     // labels 1..7, each beside list 14 + code
const uint32_t CHILD_LABELS_END        = 8;
// Codes below this are the header, the labels, the check boxes, the interface line and the detect
// button. The lists and the slider, 15 to 21, stay out, so a change in their size does not queue a
// new layout.
const uint32_t CHILD_RELAYOUT_BELOW    = 15;

// Changed-settings bits: what is applied only when it changed.
const uint32_t CHANGED_GAMMA           = 1;
const uint32_t CHANGED_SHADERS         = 2;
const uint32_t CHANGED_TEXTURE         = 4;
const uint32_t CHANGED_VSYNC           = 8;
// Used by automatic detection, which moves many controls at once and needs every gated block of
// Apply to run.
const uint32_t CHANGED_ALL             = 0xFFFFFFFF;

const uint32_t TEXT_TITLE              = 1349;
const uint32_t TEXT_HEADER             = 1366;
const uint32_t TEXT_INTERFACE          = 1370;
const uint32_t TEXT_INTERFACE_DX9      = 1372;
const unsigned HEADER_TEXT_STYLE       = 8;
const unsigned INTERFACE_TEXT_STYLE    = 3;
const uint32_t LABEL_STYLE             = CTLTEXT_STYLE_CENTER_V;
const uint32_t LABEL_COLOR             = 0xFFFFEAB8;
const uint32_t AUTODETECT_STYLES       = 0x220000;
const float    LABEL_PAD               = 25;
const float    LABEL_MAX_WIDTH         = 300;
const int32_t  GAMMA_RANGE_MAX         = 1000;
const int32_t  GAMMA_DETECTED          = 166;       // floor(166.666...): gamma 1.0
// Value of the last entry in s_fps. A larger stored preference is shown as this one.
const int32_t  FPS_LIMIT_MAX_ITEM      = 3;

// One list entry. The value travels with the entry as its data and is what the device, map, agent
// view or preferences receive; the entry's index is used only for selecting.
struct Item {
    uint32_t text;
    uint32_t value;
};
// One row of the page. A null items pointer marks the slider row, where listName names the slider
// and count is 0.
struct ListDef {
    uint32_t        labelText;
    const wchar_t * labelName;
    const wchar_t * listName;
    const Item *    items;
    unsigned        count;
};
const Item s_terrain[]     = { { 1389, 1 }, { 1390, 2 }, { 1391, 3 } };
const Item s_reflections[] = { { 1384, 0 }, { 1385, 1 }, { 1386, 2 }, { 1387, 3 } };
// Here index and value run in opposite directions: index 0 carries value 2 and index 2 carries
// value 0. Code that confused the two would turn the choice upside down.
const Item s_texture[]     = { { 1407, 2 }, { 1408, 1 }, { 1409, 0 } };    // least detail first
const Item s_shadows[]     = { { 1401, 0 }, { 1402, 1 }, { 1403, 2 }, { 1404, 3 }, { 100274, 4 } };
const Item s_shaders[]     = { { 44169, 1 }, { 44170, 2 }, { 44171, 3 } };
const Item s_fps[]         = { { 1360, 0 }, { 78866, 1 }, { 78867, 2 }, { 78868, 3 } };
// Label code n (1..7) sits beside list 14 + n; the seventh is the gamma slider's.
const ListDef s_lists[] = {
    { 1388, L"TxtTerrainQlty", L"CboTerrainQlty", s_terrain, ARRSIZE(s_terrain) },
    { 1383, L"TxtReflectQlty", L"CboReflectQlty", s_reflections, ARRSIZE(s_reflections) },
    { 1406, L"TxtTextureQlty", L"CboTextureQlty", s_texture, ARRSIZE(s_texture) },
    { 1400, L"TxtShadowQlty", L"CboShadowQlty", s_shadows, ARRSIZE(s_shadows) },
    { 44168, L"TxtShaderQlty", L"CboShaderQlty", s_shaders, ARRSIZE(s_shaders) },
    { 78865, L"TxtFps", L"CboFpsLimit", s_fps, ARRSIZE(s_fps) },
    { 1368, L"TxtGamma", L"SliderGamma", nullptr, 0 },
};
// Seven rows for codes 1 to 7. Only the count is checked here; the order of the rows must also
// follow the child codes 15 to 21, because Build and SelectValue find a row by arithmetic on the
// code.
static_assert(ARRSIZE(s_lists) == CHILD_LABELS_END - CHILD_LABELS_FIRST, "one row per label");

struct Check {
    uint32_t        code;
    uint32_t        text;
    const wchar_t * name;
};
// Order of creation only. BuildLayout has its own list for the order on the page, so a new box has
// to be entered in both.
const Check s_checks[] = {
    { DLG_OPTGRADV_CHILD_FILTERING, 73189, L"ChkForceFiltering" },
    { DLG_OPTGRADV_CHILD_POSTPROCESS, 1365, L"ChkPostProcess" },
    { DLG_OPTGRADV_CHILD_VSYNC, 1369, L"ChkVsync" },
    { DLG_OPTGRADV_CHILD_PLAYER_RES, 94122, L"ChkPlayerResolution" },
    { DLG_OPTGRADV_CHILD_NO_LOD, 78869, L"ChkNoLod" },
};

// The controls hold the page's working state. SetFromState fills them from the live settings,
// OnChild turns a player's change into a call of Apply, and Apply reads the controls back and
// writes them out. Build must have run before any of the three, since they reach the children by
// code.
class CAdvancedPage : public CDlgOptPage {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    // The data of list code's selected item; the list's first item's when none is selected.
    uint32_t ListValue (uint32_t code) const;
    void     SelectValue (uint32_t code, uint32_t value);
    bool     IsChecked (uint32_t code) const;
    void     SetChecked (uint32_t code, bool checked);
    void     Build () override;
    void     BuildLayout ();
    void     SetFromState ();
    void     AutoDetect ();
    void     Apply ();
    void     OnChild (const FrameNotifyMsg & notify) override;

    // Set at the start of Build, before the first child exists and before SetFromState and Apply
    // read it.
    bool     m_postProcessAvailable;
    // CHANGED_ bits gathered since the last Apply. They gate shaders, texture, vertical sync and
    // gamma; the other settings are written on every Apply.
    uint32_t m_changed = 0;
    // Handed by address to DlgOptGrQueueRelayout and cleared in OnMsg when the layout is rebuilt.
    bool     m_relayoutPending = false;
};

// On message 10, once the instance is in its slot: the children notify the page as they come.
void CAdvancedPage::Build () {
    // Post-processing is offered only where its own capability test passes.
    m_postProcessAvailable = PostProcIsSupported();
    FrameSetTitle(m_frameId, TextFromId(TEXT_TITLE));
    const CtlTextCreateParam header = { TextFromId(TEXT_HEADER) };
    FrameSetTextStyle(FrameCreate(m_frameId, 0, CHILD_HEADER, CtlTextProc, (void *)&header, L"TxtHeader"),
        HEADER_TEXT_STYLE);
    for (uint32_t i = 0; i < ARRSIZE(s_lists); ++i) {
        const ListDef & def = s_lists[i];
        const CtlTextCreateParam label = { TextFromId(def.labelText) };
        const FrameId labelId = FrameCreate(m_frameId, LABEL_STYLE, CHILD_LABELS_FIRST + i, CtlTextProc, (void *)&label,
            def.labelName);
        uint32_t color = LABEL_COLOR;
        FrameSendMsg(labelId, CTLTEXT_MSG_COLOR, &color, nullptr);
        // The first row gives label 1 and list 15 (terrain), the seventh label 7 and slider 21
        // (gamma).
        const uint32_t code = CHILD_LABELS_FIRST + i + 14;
        if (!def.items) {
            const FrameId slider = FrameCreate(m_frameId, 0, code, UiCtlSliderProc, nullptr, def.listName);
            const CtlSliderRange range = { 0, GAMMA_RANGE_MAX };
            // The range has to be in place before SetFromState, further down in Build, sends a
            // position within it.
            FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, (void *)&range, nullptr);
            continue;
        }
        const FrameId list = FrameCreate(m_frameId, 0, code, UiCtlDropListProc, nullptr, def.listName);
        for (unsigned k = 0; k < def.count; ++k) {
            // Entries go in table order, so an index in the table is also the index in the list.
            // SelectValue depends on that.
            CtlDropListAddItem(list, TextFromId(def.items[k].text), def.items[k].value);
        }
    }
    // With a nonzero frame rate parameter the player cannot change this list. It is still filled
    // and selected, because Apply reads it each time.
    FrameEnable(Child(DLG_OPTGRADV_CHILD_FPS), ParamGetValue(PARAM_VALUE_FPS) == 0);
    for (const Check & check : s_checks) {
        const FrameId box = FrameCreate(m_frameId, CTLBTN_STYLE_CHECKBOX, check.code, UiCtlBtnProc, nullptr, check.name);
        FrameSendMsg(box, CTLBTN_MSG_SET_TEXT, (void *)TextFromId(check.text), nullptr);
    }
    const FrameId detect = FrameCreate(m_frameId, AUTODETECT_STYLES, DLG_OPTGRADV_CHILD_AUTODETECT, UiCtlBtnProc, nullptr,
        L"BtnAutoDetect");
    FrameSendMsg(detect, CTLBTN_MSG_SET_TEXT, (void *)TextFromId(1367), nullptr);
    if (GrDeviceGetInterface(nullptr) == DDI_INTERFACE_DX9) {
        const CtlTextCreateParam text = { TextEncode(TEXT_INTERFACE, TEXT_PARAM_CODED_FIRST,
            TextFromId(TEXT_INTERFACE_DX9), 0) };
        FrameSetTextStyle(FrameCreate(m_frameId, 0, DLG_OPTGRADV_CHILD_INTERFACE, CtlTextProc, (void *)&text,
            L"TxtInterface"), INTERFACE_TEXT_STYLE);
    }
    // Label widths are measured from their text, so a new font makes the column width stale. OnMsg
    // rebuilds the layout on this message.
    FrameSubscribeMsg(m_frameId, FRAME_MSG_FONT_SET);
    // Needs the finished lists, boxes and slider, so it comes after all of them are created.
    SetFromState();
    BuildLayout();
}

// Runs at the end of Build and again for each queued relayout or font change, so it describes the
// whole page from an empty layout every time.
void CAdvancedPage::BuildLayout () {
    float labelWidth = 0;
    for (uint32_t code = CHILD_LABELS_FIRST; code < CHILD_LABELS_END; ++code) {
        FrameSizeF size = { 0, 0 };
        FrameMeasure(Child(code), &size, { CLayout::UNBOUNDED, CLayout::UNBOUNDED });
        labelWidth = std::max(labelWidth, size.w);
    }
    // The widest label sets the column for all rows. A widest label of 210 gives 235; one of 290
    // would give 315 and is held at 300.
    labelWidth = std::min(labelWidth + LABEL_PAD, LABEL_MAX_WIDTH);

    m_layout.Clear();
    m_layout.SetFrame(m_frameId);
    m_layout.BeginColumn(0, 0, true);
    m_layout.AddFrame(CHILD_HEADER, 0, 0, true);
    m_layout.AddSpace(3, 0, 0);
    m_layout.BeginColumn(0, 0, true)->SetMargins({ 5, 5, 5, 5 });
    for (uint32_t code = CHILD_LABELS_FIRST; code < CHILD_LABELS_END; ++code) {
        m_layout.BeginRow(0, 0, true);
        // The same fixed width in each row makes the lists and the slider line up at one left
        // edge.
        m_layout.AddFrame(code, 0, 0, true)->SetDims({ labelWidth, 0 }, CLayout::DIMS_FIXED);
        m_layout.AddFrame(code + 14, 0, 0, true);
        m_layout.End();
    }
    for (uint32_t code : { DLG_OPTGRADV_CHILD_VSYNC, DLG_OPTGRADV_CHILD_POSTPROCESS, DLG_OPTGRADV_CHILD_FILTERING,
                           DLG_OPTGRADV_CHILD_NO_LOD, DLG_OPTGRADV_CHILD_PLAYER_RES, DLG_OPTGRADV_CHILD_AUTODETECT }) {
        m_layout.AddFrame(code, 0, 0, true);
        m_layout.AddSpace(3, 0, 0);
    }
    m_layout.End();
    // This child is created only when the device runs on DX9, so its presence is tested and not
    // assumed.
    if (Child(DLG_OPTGRADV_CHILD_INTERFACE))
        m_layout.AddFrame(DLG_OPTGRADV_CHILD_INTERFACE, 0, 0, true);
    // Closes the outer column. Each BeginColumn and BeginRow above has its own End, and a block
    // added here must keep them paired.
    m_layout.End();
}

uint32_t CAdvancedPage::ListValue (uint32_t code) const {
    const uint32_t index = CtlDropListGetSelection(Child(code));
    // Without a selection the first entry counts: for the texture list that is value 2, for the
    // frame rate list value 0.
    return CtlDropListGetValue(Child(code), index == CTL_DROPLIST_INDEX_NULL ? 0 : index);
}

// Finds the index for a value by searching the table, as values need not start at 0 or rise.
// Texture value 0 with code 17 leads to row 17 - 14 - 1 = 2 and there to index 2. The code must be
// that of a list, 15 to 20.
void CAdvancedPage::SelectValue (uint32_t code, uint32_t value) {
    const ListDef & def = s_lists[code - 14 - CHILD_LABELS_FIRST];
    uint32_t index = 0;             // a value outside the table selects the first item
    for (uint32_t k = 0; k < def.count; ++k)
        if (def.items[k].value == value)
            index = k;
    CtlDropListSelect(Child(code), index);
}

bool CAdvancedPage::IsChecked (uint32_t code) const {
    uint32_t checked = 0;
    // The answer starts at 0, so a control that leaves it untouched reads as not checked.
    FrameSendMsg(Child(code), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

void CAdvancedPage::SetChecked (uint32_t code, bool checked) {
    // The state itself travels in the data pointer, 0 or 1, and not the address of a variable.
    FrameSendMsg(Child(code), CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)checked, nullptr);
}

// Reads the settings in force, partly from the device, map and agent view and partly from the
// preferences. It serves both the first fill and DLG_OPTGR_MSG_REFRESH, when something outside
// this page has changed them. It neither calls Apply nor sets changed bits itself.
void CAdvancedPage::SetFromState () {
    // Only the upper end is capped here: a stored 7 becomes 3. A negative value turns into a huge
    // unsigned one, matches no entry and so selects the first.
    SelectValue(DLG_OPTGRADV_CHILD_FPS, (uint32_t)std::min(PrefGetEnum(PREF_ENUM_FPS_LIMIT), FPS_LIMIT_MAX_ITEM));
    SelectValue(DLG_OPTGRADV_CHILD_SHADERS, GrDeviceGetMetric(nullptr, GR_METRIC_MATERIAL_QUALITY));
    SelectValue(DLG_OPTGRADV_CHILD_SHADOWS, AvPrefGet(AV_PREF_SHADOW_QUALITY));
    SelectValue(DLG_OPTGRADV_CHILD_TERRAIN, MapPrefGet(MAP_PREF_TEX_QUALITY));
    SelectValue(DLG_OPTGRADV_CHILD_REFLECTIONS, MapPrefGet(MAP_PREF_REFLECTIONS));
    SelectValue(DLG_OPTGRADV_CHILD_TEXTURE, GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_QUALITY));
    SetChecked(DLG_OPTGRADV_CHILD_FILTERING, GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_FILTER) != 0);
    // The box shows whether the service is running and not what the preference says.
    SetChecked(DLG_OPTGRADV_CHILD_POSTPROCESS, m_postProcessAvailable && PostProcIsInitialized());
    SetChecked(DLG_OPTGRADV_CHILD_PLAYER_RES, PrefGetFlag(DLG_OPTGR_FLAG_PLAYER_RESOLUTION) != 0);
    SetChecked(DLG_OPTGRADV_CHILD_VSYNC, GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC) != 0);
    SetChecked(DLG_OPTGRADV_CHILD_NO_LOD, PrefGetFlag(PREF_FLAG_NO_LOD) != 0);
    // Gamma is read from the full-screen mode explicitly, matching the full-screen gamma
    // preference that Apply stores.
    const int32_t position =
        DlgOptGrPositionFromGamma(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA));
    // The position is held within the slider's range before it is sent: 1200 would go out as 1000
    // and -40 as 0.
    FrameSendMsg(Child(DLG_OPTGRADV_CHILD_GAMMA), CTL_SLIDER_MSG_SET_VALUE,
        (void *)(intptr_t)std::max(0, std::min(position, GAMMA_RANGE_MAX)), nullptr);
}

// Puts the detected values into the controls and then applies them all in one pass. The frame rate
// and shader lists are not touched, so Apply writes their present choice again.
void CAdvancedPage::AutoDetect () {
    PrefGraphics detected;
    PrefDetectGraphics(true, &detected);
    SelectValue(DLG_OPTGRADV_CHILD_SHADOWS, (uint32_t)detected.shadowQuality);
    SelectValue(DLG_OPTGRADV_CHILD_TERRAIN, (uint32_t)detected.terrainQuality);
    SelectValue(DLG_OPTGRADV_CHILD_REFLECTIONS, (uint32_t)detected.reflections);
    SelectValue(DLG_OPTGRADV_CHILD_TEXTURE, (uint32_t)detected.textureLod);
    SetChecked(DLG_OPTGRADV_CHILD_FILTERING, detected.advancedShaders != 0);
    SetChecked(DLG_OPTGRADV_CHILD_POSTPROCESS, detected.postProcess != 0);
    // From here to the gamma slider the values are fixed and do not depend on the detection
    // result.
    SetChecked(DLG_OPTGRADV_CHILD_VSYNC, true);
    SetChecked(DLG_OPTGRADV_CHILD_PLAYER_RES, false);
    SetChecked(DLG_OPTGRADV_CHILD_NO_LOD, false);
    FrameSendMsg(Child(DLG_OPTGRADV_CHILD_GAMMA), CTL_SLIDER_MSG_SET_VALUE, (void *)(intptr_t)GAMMA_DETECTED, nullptr);
    // The gated settings were changed by code and not through OnChild's cases, which normally set
    // the bits. Without this, Apply could leave texture, vertical sync and gamma as they were.
    m_changed = CHANGED_ALL;
    Apply();
}

// Takes everything from the controls, whichever of them changed. Each setting goes to its
// preference as well as to the part of the program that uses it, so the two stay in step. The
// frame rate, agent view and map settings are written each time; the four with a changed bit only
// when it is set.
void CAdvancedPage::Apply () {
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, (int32_t)ListValue(DLG_OPTGRADV_CHILD_FPS));
    UiSetFrameCap(0);
    if (m_changed & CHANGED_SHADERS) {
        const uint32_t shaders = ListValue(DLG_OPTGRADV_CHILD_SHADERS);
        DlgOptGrSetBothModes(GR_METRIC_MATERIAL_QUALITY, shaders);
        PrefSetEnum(PREF_ENUM_SHADER_QUALITY, (int32_t)shaders);
    }
    const uint32_t shadows = ListValue(DLG_OPTGRADV_CHILD_SHADOWS);
    AvPrefSet(AV_PREF_SHADOW_QUALITY, shadows);
    PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, (int32_t)shadows);
    const uint32_t terrain = ListValue(DLG_OPTGRADV_CHILD_TERRAIN);
    MapPrefSet(MAP_PREF_TEX_QUALITY, terrain);
    PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, (int32_t)terrain);
    const uint32_t reflections = ListValue(DLG_OPTGRADV_CHILD_REFLECTIONS);
    MapPrefSet(MAP_PREF_REFLECTIONS, reflections);
    PrefSetEnum(PREF_ENUM_REFLECTIONS, (int32_t)reflections);
    const bool noLod = IsChecked(DLG_OPTGRADV_CHILD_NO_LOD);
    MapPrefSet(MAP_PREF_LOW_DETAIL, noLod ? 1 : 0);
    PrefSetFlag(PREF_FLAG_NO_LOD, noLod);
    if (m_changed & CHANGED_TEXTURE) {
        const uint32_t texture = ListValue(DLG_OPTGRADV_CHILD_TEXTURE);
        DlgOptGrSetBothModes(GR_METRIC_TEXTURE_QUALITY, texture);
        PrefSetValue(PREF_VALUE_TEXTURE_LOD, texture);
    }
    const uint32_t filtering = IsChecked(DLG_OPTGRADV_CHILD_FILTERING) ? 1 : 0;
    DlgOptGrSetBothModes(GR_METRIC_TEXTURE_FILTER, filtering);
    PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, filtering);
    // Where post-processing is not available, neither the service nor the stored preference is
    // touched, so the preference survives.
    if (m_postProcessAvailable) {
        const bool postProcess = IsChecked(DLG_OPTGRADV_CHILD_POSTPROCESS);
        if (postProcess)
            PostProcessEnable();
        else
            PostProcessDisable();
        PrefSetFlag(PREF_FLAG_POST_PROCESS, postProcess);
    }
    // Called once, after terrain quality, reflections and low detail have all been set. A further
    // map preference belongs above this line.
    MapApplyTerrainPrefs();
    if (m_changed & CHANGED_VSYNC) {
        const bool vsync = IsChecked(DLG_OPTGRADV_CHILD_VSYNC);
        DlgOptGrSetBothModes(GR_METRIC_VSYNC, vsync ? 1 : 0);
        PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, vsync);
    }
    // The slider is coarser than the setting: a span of 3.0 in 16.16 is 196608 units over 1000
    // steps, about 197 units a step. Writing gamma back on each Apply could shift a value the
    // player never touched.
    if (m_changed & CHANGED_GAMMA) {
        int32_t position = 0;
        FrameSendMsg(Child(DLG_OPTGRADV_CHILD_GAMMA), CTL_SLIDER_MSG_GET_VALUE, nullptr, &position);
        const uint32_t gamma = DlgOptGrGammaFromPosition(position);
        DlgOptGrSetBothModes(GR_METRIC_GAMMA, gamma);
        PrefSetValue(PREF_VALUE_FULLSCREEN_GAMMA, gamma);
    }
    PrefSetFlag(DLG_OPTGR_FLAG_PLAYER_RESOLUTION, IsChecked(DLG_OPTGRADV_CHILD_PLAYER_RES));
    // Sent after the last write, so the parent finds the new settings in place when it reads them.
    FrameNotifyParent(m_frameId, DLG_OPTGR_NOTIFY_CHANGED, 0, 0);
    // Cleared only after all gated blocks have read the bits, so that the next Apply starts with
    // none.
    m_changed = 0;
}

void CAdvancedPage::OnChild (const FrameNotifyMsg & notify) {
    // Handled before the switch, as boxes and the detect button have codes in this range too and
    // their size notices must not be taken for clicks.
    if (notify.childCode < CHILD_RELAYOUT_BELOW && notify.notifyId == DLG_OPTGR_NOTIFY_RECT_CHANGED) {
        DlgOptGrQueueRelayout(m_frameId, &m_relayoutPending);
        return;
    }
    switch (notify.childCode) {
        case DLG_OPTGRADV_CHILD_AUTODETECT:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                AutoDetect();
            break;
        case DLG_OPTGRADV_CHILD_TERRAIN:
        case DLG_OPTGRADV_CHILD_REFLECTIONS:
        case DLG_OPTGRADV_CHILD_SHADOWS:
        case DLG_OPTGRADV_CHILD_FPS:
        case DLG_OPTGRADV_CHILD_TEXTURE:
        case DLG_OPTGRADV_CHILD_SHADERS:
            if (notify.notifyId != CTL_DROPLIST_NOTIFY_CHOSEN)
                break;
            // Of the six lists only these two have a changed bit. The remaining four need none,
            // because Apply writes them regardless.
            if (notify.childCode == DLG_OPTGRADV_CHILD_TEXTURE)
                m_changed |= CHANGED_TEXTURE;
            else if (notify.childCode == DLG_OPTGRADV_CHILD_SHADERS)
                m_changed |= CHANGED_SHADERS;
            Apply();
            break;
        case DLG_OPTGRADV_CHILD_GAMMA:
            if (notify.notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
                m_changed |= CHANGED_GAMMA;
                Apply();
            }
            break;
        case DLG_OPTGRADV_CHILD_FILTERING:
        case DLG_OPTGRADV_CHILD_POSTPROCESS:
        case DLG_OPTGRADV_CHILD_VSYNC:
        case DLG_OPTGRADV_CHILD_PLAYER_RES:
        case DLG_OPTGRADV_CHILD_NO_LOD:
            // Ticking and clearing arrive as separate notices, and both must lead to Apply. Any
            // other notice from a box is dropped.
            if (notify.notifyId != CTLBTN_NOTIFY_CHECKED && notify.notifyId != CTLBTN_NOTIFY_UNCHECKED)
                break;
            if (notify.childCode == DLG_OPTGRADV_CHILD_VSYNC)
                m_changed |= CHANGED_VSYNC;
            Apply();
            break;
        default:
            break;
    }
}

// A refresh and a measure request are answered completely here. Timer and font messages do their
// work and then continue to the base class, as does everything else, including the messages that
// lead to Build and OnChild.
uint32_t CAdvancedPage::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case DLG_OPTGR_MSG_REFRESH:
            SetFromState();
            return 0;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = m_layout.Measure({ measure.width, measure.height });
            return 0;
        }
        case FRAME_MSG_TIMER:
        case FRAME_MSG_FONT_SET:
            // Cleared before the rebuild, so that a size change arising from the new layout can
            // queue another pass.
            m_relayoutPending = false;
            BuildLayout();
            // Has to follow BuildLayout, so that the frame is arranged by the new rows and label
            // width.
            FrameUpdateLayout(m_frameId);
            break;
        default:
            break;
    }
    return CDlgOptPage::OnMsg(hdr, data, result);
}

} // namespace

// The page's only entry from outside, as the class itself is local to this source. It passes each
// message to the instance helper for CAdvancedPage.
uint32_t DlgOptGrAdvProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAdvancedPage>(hdr, data, result);
}
