// The sound options page (see dialog.h): six volumes, quality, background play, the
// output's switches and kind, the defaults button and the music library's status. Every
// control works on the sound system at once and stores what it set in the preferences.
#include "vd/ui/dialog/dialog.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/sound/snd.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/dialog/dlgoptlocal.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

using Ui::CLayout;

// Shows the sound settings and applies each change as it is made. Build creates the controls,
// Refresh fills them and BuildLayout places them by child code. From then on OnChild carries a
// user's change to the sound system and then to the preferences. ResetDefaults runs the other way:
// it resets the sound system, copies the result into the preferences and refreshes the controls.
// The child codes tie all these steps together.
const uint32_t CHILD_HEADER      = 0;
// Codes 1 to 12 are taken by the volume rows and 14 to 16 by the quality texts, which Build and
// BuildLayout write as plain numbers. A new control needs a code outside these.
const uint32_t CHILD_BACKGROUND  = 13;
const uint32_t CHILD_QUALITY     = 17;
const uint32_t CHILD_STEREO      = 18;
const uint32_t CHILD_OUTPUT      = 19;
const uint32_t CHILD_HARDWARE_3D = 20;
const uint32_t CHILD_EAX         = 21;
const uint32_t CHILD_DEFAULTS    = 22;
const uint32_t CHILD_STATUS      = 23;
// The slider of the first volume row, label 1 + 1 = 2; it has to follow that row if its label
// changes.
const uint32_t CHILD_MASTER      = 2;

const uint32_t TEXT_STYLES       = 0x300;
const uint32_t CHECK_STYLES      = CTLBTN_STYLE_CHECKBOX | 0x300;
const uint32_t BUTTON_STYLES     = 0x220300;
const unsigned HEADER_TEXT_STYLE = 8;
const int32_t  VOLUME_MAX        = 100;
const int32_t  QUALITY_MAX       = 4;
const float    EAX_INDENT        = 20;
const float    SLIDER_WIDTH      = 300;

const uint32_t TEXT_OUTPUT       = 83470;
const uint32_t TEXT_OUTPUT_OTHER = 83471;

// The volume rows: label code, slider code (label + 1), text, sound type (-1: master), value.
struct Volume {
    uint32_t        label;
    uint32_t        text;
    int             type;
    // The preference holds the slider's whole number from 0 to 100, while the sound system works
    // with that number divided by 100.
    unsigned        pref;
    const wchar_t * name;
};
const Volume s_volumes[] = {
    { 1, 78870, -1, PREF_VALUE_VOL_MASTER, L"SliderMaster" },
    { 3, 1413, SND_TYPE_MUSIC, PREF_VALUE_VOL_MUSIC, L"SliderMusic" },
    { 5, 1411, SND_TYPE_BACKGROUND, PREF_VALUE_VOL_BACKGROUND, L"SliderBackground" },
    { 7, 1412, SND_TYPE_EFFECT, PREF_VALUE_VOL_EFFECT, L"SliderEffect" },
    { 9, 38705, SND_TYPE_DIALOG, PREF_VALUE_VOL_DIALOG, L"SliderDialog" },
    { 11, 38706, SND_TYPE_INTERFACE, PREF_VALUE_VOL_UI, L"SliderUi" },
};

struct Check {
    uint32_t        code;
    uint32_t        text;
    const wchar_t * name;
};
// The order here is only that of creation; BuildLayout decides where each box stands.
const Check s_checks[] = {
    { CHILD_BACKGROUND, 50543, L"CheckBackgroundPlay" },
    { CHILD_HARDWARE_3D, 38707, L"CheckHardware3d" },
    { CHILD_EAX, 38708, L"CheckEax" },
    { CHILD_STEREO, 83476, L"CheckOptimizeStereo" },
};

//===========================================================================
// The music library's status: an icon with a tooltip, nothing without a library.
//===========================================================================
// Four 64 x 64 images of art 128 x 128.
const UiArtImages STATUS_ART     = { 205460, GR_FORMAT_DXT3, 7, 18, { 64, 64 }, { 128, 128 }, 4 };
const uint32_t STATUS_IMAGE_STYLES = 0x280;
const uint32_t STATUS_CHILD_ICON   = 0;
const uint32_t STATUS_MOUSE_FLAGS  = 16;

struct Status {
    int      status;
    uint32_t image;
    uint32_t tipText;
};
// The image is an index into the art's four images, not the status number: status 2 shows image 3
// with tip 482. A status that is not listed gets no icon.
const Status s_statuses[] = { { 1, 1, 481 }, { 2, 3, 482 }, { 3, 0, 483 } };

class CMusicStatus : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        // The status is read once, at creation, so a later change does not alter the icon of a
        // page that is already open.
        const int status = SndGetMusicLibraryStatus();
        for (const Status & entry : s_statuses) {
            if (entry.status != status)
                continue;
            const HFrameImageList list = UiArtCreateImageList(STATUS_ART);
            const CtlImageListImage image = { list, entry.image };
            const CtlImageListCreateParam param = { &image };
            const FrameId icon = FrameCreate(m_frameId, STATUS_IMAGE_STYLES, STATUS_CHILD_ICON, CtlImageListProc,
                (void *)&param, L"ImgStatus");
            // The image control keeps its own duplicate.
            FrameImageListDestroy(list);
            FrameSetMouseFlags(icon, STATUS_MOUSE_FLAGS, 0);
            const CodedString * tip = TextFromId(entry.tipText);
            // The size is in bytes and includes the terminator: a tip of 10 characters gives 11 *
            // 2 = 22 where wchar_t has two bytes.
            FrameSetTip(icon, 0, UiTipProc, tip, (unsigned)((StrLen(tip) + 1) * sizeof(wchar_t)));
        }
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // Without an icon the answer is left as it came.
        if (const FrameId icon = FrameGetChild(m_frameId, STATUS_CHILD_ICON))
            FrameMeasure(icon, measure.answer, { measure.width, measure.height });
    }
};

//===========================================================================
// The page
//===========================================================================
class CSoundPage : public CDlgOptPage {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void Build () override;
    void BuildLayout ();
    void Refresh ();
    void ResetDefaults ();
    void OnChild (const FrameNotifyMsg & notify) override;
};

uint32_t OutputKindText () {
    static const uint32_t s_kindTexts[] = { 83472, 83473, 83474, 83475 };   // kinds 1..4
    const int kind = SndGetOutputKind();
    // Kinds count from 1 and the table from 0, so kind 3 takes entry 2, text 83474. Kinds such as
    // 0 or 5 fall outside the table and get the general text.
    return kind >= 1 && kind <= (int)ARRSIZE(s_kindTexts) ? s_kindTexts[kind - 1] : TEXT_OUTPUT_OTHER;
}

void CSoundPage::Build () {
    FrameSetTextStyle(DlgOptText(m_frameId, CHILD_HEADER, TEXT_STYLES, 1410, L"TxtHeader"), HEADER_TEXT_STYLE);
    for (const Volume & volume : s_volumes) {
        DlgOptText(m_frameId, volume.label, TEXT_STYLES, volume.text, nullptr);
        DlgOptSlider(m_frameId, volume.label + 1, 0, VOLUME_MAX, volume.name);
    }
    for (const Check & check : s_checks)
        DlgOptButton(m_frameId, check.code, CHECK_STYLES, check.text, check.name);
    DlgOptText(m_frameId, 14, TEXT_STYLES, 1414, L"TxtQualityHeader");
    DlgOptText(m_frameId, 15, TEXT_STYLES, 50541, L"TxtQualityHint");
    DlgOptText(m_frameId, 16, TEXT_STYLES, 50542, L"TxtQuality");
    DlgOptSlider(m_frameId, CHILD_QUALITY, 0, QUALITY_MAX, L"SliderQuality");
    // The kind's text is nested in the surrounding one as a parameter. It is put together here
    // only; Refresh does not renew it.
    const CtlTextCreateParam output = { TextEncode(TEXT_OUTPUT, TEXT_PARAM_CODED_FIRST, TextFromId(OutputKindText()),
        0) };
    FrameCreate(m_frameId, TEXT_STYLES, CHILD_OUTPUT, CtlTextProc, (void *)&output, L"TxtOutput");
    DlgOptButton(m_frameId, CHILD_DEFAULTS, BUTTON_STYLES, 22, L"BtnDefaults");
    FrameCreate(m_frameId, 0, CHILD_STATUS, UiCtlInstanceProc<CMusicStatus>, nullptr, L"AubrelStatus");
    FrameSetLayer(Child(CHILD_STATUS), 1);
    // Refresh finds the controls by code, so it has to come after all of them are created.
    Refresh();
    BuildLayout();
}

void CSoundPage::Refresh () {
    // The master volume is read from the preference, unlike the other volumes, which come from the
    // sound system; the loop below therefore skips the row with type -1.
    DlgOptSetSlider(Child(CHILD_MASTER), (int32_t)PrefGetValue(PREF_VALUE_VOL_MASTER));
    for (const Volume & volume : s_volumes)
        if (volume.type >= 0)
            DlgOptSetSlider(Child(volume.label + 1), (int32_t)(SndGetTypeVolume((unsigned)volume.type) * 100 + 0.5f));
    // The box shows the opposite of the global focus setting; OnChild inverts it again when
    // storing.
    DlgOptSetChecked(Child(CHILD_BACKGROUND), !SndGetGlobalFocus());
    DlgOptSetSlider(Child(CHILD_QUALITY), SndGetQuality());
    // EAX depends on hardware 3D: with hardware off its box is disabled and unchecked, whatever
    // SndGetEax answers. The hardware box in turn is checked only if the system can do it.
    const bool hardware = SndGetHardware3d();
    FrameEnable(Child(CHILD_HARDWARE_3D), SndCanHardware3d());
    DlgOptSetChecked(Child(CHILD_HARDWARE_3D), hardware && SndCanHardware3d());
    FrameEnable(Child(CHILD_EAX), hardware && SndCanEax());
    DlgOptSetChecked(Child(CHILD_EAX), hardware && SndGetEax());
    FrameEnable(Child(CHILD_STEREO), true);
    DlgOptSetChecked(Child(CHILD_STEREO), SndGetOptimizeStereo());
}

void CSoundPage::BuildLayout () {
    // Half a text line separates the groups, so the gaps grow with the font.
    const float space = FrameGetTextHeight(m_frameId) / 2;
    m_layout.Clear();
    m_layout.SetFrame(m_frameId);
    m_layout.BeginColumn(0, 0, true);
    m_layout.AddFrame(CHILD_HEADER, 0, 0, true);
    m_layout.AddSpace(space, 0, 0);
    for (const Volume & volume : s_volumes) {
        m_layout.AddFrame(volume.label, 0, 0, true);
        // Every slider gets the same fixed width of 300, whatever the length of its label.
        m_layout.AddFrame(volume.label + 1, 0, 0, true)->SetDims({ SLIDER_WIDTH, 0 }, CLayout::DIMS_FIXED);
        m_layout.AddSpace(space, 0, 0);
    }
    m_layout.AddFrame(CHILD_BACKGROUND, 0, 0, true);
    m_layout.AddSpace(space, 0, 0);
    for (uint32_t code : { 14u, 15u, 16u })
        m_layout.AddFrame(code, 0, 0, true);
    m_layout.AddFrame(CHILD_QUALITY, 0, 0, true)->SetDims({ SLIDER_WIDTH, 0 }, CLayout::DIMS_FIXED);
    m_layout.AddSpace(space, 0, 0);
    m_layout.AddFrame(CHILD_HARDWARE_3D, 0, 0, true);
    // A row nested in the column indents the EAX box by 20 under the hardware box it depends on.
    // The first End closes this row and the last one the column, so the calls must stay paired.
    m_layout.BeginRow(0, 0, true);
    m_layout.AddSpace(EAX_INDENT, 0, 0);
    m_layout.AddFrame(CHILD_EAX, 0, 0, true);
    m_layout.End();
    m_layout.AddSpace(space, 0, 0);
    m_layout.AddFrame(CHILD_STEREO, 0, 0, true);
    m_layout.AddSpace(space, 0, 0);
    m_layout.AddFrame(CHILD_OUTPUT, 0, 0, true);
    m_layout.AddFrame(CHILD_DEFAULTS, 0, 0, true);
    m_layout.AddFrame(CHILD_STATUS, 0, 0, true);
    m_layout.End();
}

void CSoundPage::ResetDefaults () {
    // The reset comes first, because everything below reads the sound system's new values back to
    // store them.
    SndResetSettings();
    PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, SndGetOptimizeStereo());
    PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, SndGetHardware3d());
    PrefSetFlag(PREF_FLAG_SOUND_EAX, SndGetEax());
    PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, SndGetGlobalFocus());
    for (const Volume & volume : s_volumes) {
        // The master row has no sound type to ask, so it is stored as full volume, 1.0 * 100 =
        // 100. A type at 0.8 is stored as 80.
        const float level = volume.type < 0 ? 1.0f : SndGetTypeVolume((unsigned)volume.type);
        PrefSetValue(volume.pref, (uint32_t)(level * 100 + 0.5f));
    }
    PrefSetValue(PREF_VALUE_SOUND_QUALITY, (uint32_t)SndGetQuality());
    // Comes after the loop because Refresh takes the master slider from the preference; called
    // earlier, it would show the old value.
    Refresh();
}

void CSoundPage::OnChild (const FrameNotifyMsg & notify) {
    const bool checked = notify.notifyId == CTLBTN_NOTIFY_CHECKED;
    // Check boxes react only to these two notifications; others from the same box change nothing.
    const bool toggled = checked || notify.notifyId == CTLBTN_NOTIFY_UNCHECKED;
    for (const Volume & volume : s_volumes) {
        // The slider's code leads back to its row: code 8 is label 7 + 1, the effects. A value of
        // 45 sets the level 0.45 and stores 45.
        if (notify.childCode != volume.label + 1 || notify.notifyId != CTL_SLIDER_NOTIFY_CHANGED)
            continue;
        const int32_t value = (int32_t)notify.value1;
        if (volume.type < 0)
            SndSetMasterVolume((float)value / 100);
        else
            SndSetTypeVolume((unsigned)volume.type, (float)value / 100);
        PrefSetValue(volume.pref, (uint32_t)value);
        return;
    }
    switch (notify.childCode) {
        case CHILD_BACKGROUND:
            if (toggled) {
                // Checked means global focus off, so both the sound system and the preference
                // receive the inverted flag.
                SndSetGlobalFocus(!checked);
                PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, !checked);
            }
            break;
        case CHILD_QUALITY:
            if (notify.notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
                SndSetQuality((int)(int32_t)notify.value1);
                PrefSetValue(PREF_VALUE_SOUND_QUALITY, (uint32_t)notify.value1);
            }
            break;
        case CHILD_STEREO:
            if (toggled) {
                SndSetOptimizeStereo(checked);
                PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, checked);
            }
            break;
        case CHILD_HARDWARE_3D:
            if (!toggled)
                break;
            // The EAX box follows at once, without a full Refresh: it is enabled only while
            // hardware is on and EAX is possible, and switching hardware off clears it, the same
            // picture Refresh would give.
            FrameEnable(Child(CHILD_EAX), checked && SndCanEax());
            if (!checked)
                DlgOptSetChecked(Child(CHILD_EAX), false);
            SndSetHardware3d(checked);
            PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, checked);
            break;
        case CHILD_EAX:
            if (toggled) {
                SndSetEax(checked);
                PrefSetFlag(PREF_FLAG_SOUND_EAX, checked);
            }
            break;
        case CHILD_DEFAULTS:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                ResetDefaults();
            break;
        default:
            break;
    }
}

uint32_t CSoundPage::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // The page's size comes from its layout. FrameDefProc runs first and the layout's size is
    // written afterwards, so the layout has the last word; in the other order the default handling
    // could overwrite it. This message does not reach CDlgOptPage::OnMsg.
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        const uint32_t answer = FrameDefProc(hdr, data, result);
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = m_layout.Measure({ measure.width, measure.height });
        return answer;
    }
    return CDlgOptPage::OnMsg(hdr, data, result);
}

} // namespace

// The frame procedure that the options window's page table names for the sound page; the template
// connects the frame's messages to a CSoundPage object.
uint32_t DlgOptSoundProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSoundPage>(hdr, data, result);
}
