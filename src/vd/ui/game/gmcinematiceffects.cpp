// The cinematic effects over the game view (see gmcinematiceffects.h).
#include "vd/ui/game/gmcinematiceffects.h"
#include <initializer_list>
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/text/text.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmlabel.h"

namespace {

// The letterbox on or off alone.
const uint32_t MSG_LETTERBOX        = 0x10000078;

const uint32_t SKIP_STYLES          = 0x222100;
const uint32_t SKIP_COUNT_STYLES    = 0x101;
const uint32_t BAR_STYLES           = 0x100;
const uint32_t FADE_STYLES          = 0x80;
const uint32_t CAPTION_STYLES       = 0x100;
const unsigned CAPTION_TEXT_STYLE   = 11;
const uint32_t CAPTION_DRAW_FLAGS   = 0x10;
// The skip button, its count and the caption lie inside the bars' area (see Layout), so they need
// a layer of their own, apart from the bars.
const int      LAYER_CONTROLS       = 2;
const int      LAYER_BARS           = 1;
const int      LAYER_TITLE          = 0;
const int      LAYER_FADE           = -1;

const TextId   TEXT_SKIP            = 755;
const TextId   TEXT_SKIP_COUNT      = 756;
const TextId   TEXT_TITLE           = 47340;
const TextId   TEXT_SUB_TITLE       = 47341;
const float    OWN_TITLE_SECONDS    = 5000;
const uint32_t TITLE_COLOR          = 0xFFFFFFFF;

// Ctrl+Shift+B, for a privileged player.
const uint32_t KEY_LETTERBOX        = 0x42;
const uint32_t KEY_FLAGS            = 0x29;
const uint32_t KEY_MODIFIERS        = FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT;

const uint32_t BLACK                = 0xFF000000;
const uint32_t SOLID_FLAGS          = 0x3E0;
const uint32_t FADE_ARGUMENT        = 0x12;
const uint32_t FADE_MODULATE        = 7;
const float    END_FADE_SECONDS     = 0.5f;

const uint32_t TIMER_CAPTION        = 0;

const float    PICTURE_ASPECT       = 1.85f;

// OnCreate subscribes to exactly these messages, and each has its case in OnMsg. A new message has
// to be added in both places, or its case is not reached through a subscription.
const uint32_t s_subscriptions[] = {
    CINEMATIC_UI_MSG_SKIP_COUNT, CINEMATIC_UI_MSG_BEGIN, CINEMATIC_UI_MSG_SUBTITLE, CINEMATIC_UI_MSG_TITLE,
    MSG_LETTERBOX, CINEMATIC_UI_MSG_END, CINEMATIC_UI_MSG_NO_SKIP, CINEMATIC_UI_MSG_FADE_IN,
    CINEMATIC_UI_MSG_FADE_OUT, UI_MSG_PLAYER_FLAGS_CHANGED,
};

// An image record that stretches the whole material over the frame.
void SetMaterial (FrameId image, HGrMaterial material) {
    CtlImgImage record = { material, { 1, 1 }, { 0, 0 }, { 1, 1 } };
    FrameSendMsg(image, CTL_IMG_MSG_SET_IMAGE, &record, nullptr);
}

// Keeps nearly all its state in which child frames exist: a skip button means a scene is running,
// a bottom bar means the letterbox is on, and a fade child means a colour overlay is present.
// Methods look children up by code each time instead of storing their ids, so a child that has
// gone is simply not found. Creating a child gives it no place; that is left to Layout, which is
// why the methods that add children invalidate the layout.
class CCinematicEffects : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void OnCreate (void * data) override;
    void OnKeyDown (void * data) override;
    void OnChildNotify (void * data) override;
    void OnLayout (void * data) override;
    void OnMeasure (void * data) override;
    void OnTimer (void * data) override;

    void SetLetterbox (bool on);
    void SetFade (uint32_t color, uint32_t operation, float seconds);
    void Layout (float width, float height);

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void RegisterKeys ();
    void Begin (uint32_t ownTitle);
    void End ();
    void ShowSkipCount (const uint32_t * words);
    void ShowCaption (const CinematicSubtitle * caption);
    void ShowTitle (const CinematicTitle * title);
    void DestroyCaption ();
    void FadeFromColor (float seconds);

    // The value of the last accepted Begin. Zero means that Begin put up the title itself, and so
    // End has to take it down.
    uint32_t m_ownTitle = 0;
};

uint32_t CCinematicEffects::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case CINEMATIC_UI_MSG_SKIP_COUNT:
            ShowSkipCount((const uint32_t *)data);
            return 0;
        case CINEMATIC_UI_MSG_BEGIN:
            // Here the pointer is the value itself, unlike the other messages with data, which
            // point to theirs.
            Begin((uint32_t)(uintptr_t)data);
            return 0;
        case CINEMATIC_UI_MSG_SUBTITLE:
            ShowCaption((const CinematicSubtitle *)data);
            return 0;
        case CINEMATIC_UI_MSG_TITLE:
            ShowTitle((const CinematicTitle *)data);
            return 0;
        case MSG_LETTERBOX:
            // Null data counts as off, just like a zero word.
            SetLetterbox(data && *(const uint32_t *)data != 0);
            return 0;
        case CINEMATIC_UI_MSG_END:
            End();
            return 0;
        case CINEMATIC_UI_MSG_NO_SKIP:
            // The button is disabled but kept, because Begin and End take its presence as the sign
            // of a running scene.
            if (const FrameId skip = Child(GM_CINEMATIC_CHILD_SKIP))
                FrameEnable(skip, false);
            return 0;
        case CINEMATIC_UI_MSG_FADE_IN:
            if (data)
                FadeFromColor(*(const float *)data);
            return 0;
        case CINEMATIC_UI_MSG_FADE_OUT:
            if (data) {
                const uint32_t * words = (const uint32_t *)data;
                // Three words: the first is read as a float of seconds, the second is the colour
                // and the third the texture operation.
                SetFade(words[1], words[2], *(const float *)data);
            }
            return 0;
        case UI_MSG_PLAYER_FLAGS_CHANGED:
            // Keys are dropped before registering again, so a player who has lost the privilege
            // loses the key and one who keeps it does not register it twice.
            FrameUnregisterAllKeys(m_frameId);
            RegisterKeys();
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

void CCinematicEffects::OnCreate (void *) {
    // A layer over the whole view: clicks, moves and the wheel go through to the view.
    FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
    RegisterKeys();
    if (FrameTestStyles(m_frameId, GM_CINEMATIC_STYLE_ENTRY))
        SetFade(BLACK, FADE_MODULATE, 0);
    for (uint32_t msgId : s_subscriptions)
        FrameSubscribeMsg(m_frameId, msgId);
}

void CCinematicEffects::RegisterKeys () {
    if (MissionCliIsPrivileged())
        FrameRegisterKey(m_frameId, KEY_LETTERBOX, KEY_FLAGS);
}

void CCinematicEffects::OnKeyDown (void * data) {
    const FrameKeyMsg & key = *(const FrameKeyMsg *)data;
    // The privilege is tested again at the key press, besides at registration. The bottom bar
    // alone tells whether the letterbox is on. Taking the bars off during a scene does no harm to
    // End, since switching off an absent letterbox returns early.
    if (key.key == KEY_LETTERBOX && key.modifiers == KEY_MODIFIERS && MissionCliIsPrivileged())
        SetLetterbox(!Child(GM_CINEMATIC_CHILD_BAR_BOTTOM));
}

void CCinematicEffects::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    if (notify.childCode != GM_CINEMATIC_CHILD_SKIP || notify.notifyId != CTLBTN_NOTIFY_CLICKED)
        return;
    // Disabled before the request goes out, so one button asks for one skip. Nothing here enables
    // it again; the next scene gets a new button.
    FrameEnable(notify.childId, false);
    CinematicRequestSkip();
}

void CCinematicEffects::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    Layout(layout.width, layout.height);
}

// Claims all the room offered, so that the layer can cover the whole view.
void CCinematicEffects::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    *measure.answer = { measure.width, measure.height };
}

void CCinematicEffects::OnTimer (void * data) {
    // DestroyCaption also kills the timer, so it does not fire again for a caption that has gone.
    if (((const FrameMsgTimer *)data)->code == TIMER_CAPTION)
        DestroyCaption();
}

//===========================================================================
// A scene's start and end
//===========================================================================
void CCinematicEffects::Begin (uint32_t ownTitle) {
    // Start and end come in pairs; a start inside a scene keeps the scene that runs.
    if (Child(GM_CINEMATIC_CHILD_SKIP) || Child(GM_CINEMATIC_CHILD_SKIP_COUNT)) {
        LogMsg(2, "Cinematic effects: a scene starts while one runs; ignored");
        return;
    }
    const CodedString * label = TextFromId(TEXT_SKIP);
    // The create parameter is the address of the text pointer, not the text itself.
    const FrameId skip = FrameCreate(m_frameId, SKIP_STYLES, GM_CINEMATIC_CHILD_SKIP, UiCtlBtnProc, (void *)&label,
        nullptr);
    FrameSetLayer(skip, LAYER_CONTROLS);
    const FrameId count = FrameCreate(m_frameId, SKIP_COUNT_STYLES, GM_CINEMATIC_CHILD_SKIP_COUNT, CtlTextProc,
        nullptr, nullptr);
    FrameSetLayer(count, LAYER_CONTROLS);
    // The count stays hidden until ShowSkipCount receives a number other than zero.
    FrameShow(count, false);
    // If the bars were already switched on by key or message, this leaves them as they are.
    SetLetterbox(true);
    // Without a title of its own, the scene opens on instant black with the standard title.
    // Otherwise Begin adds neither, and both are left to the title and fade messages.
    if (!ownTitle) {
        SetFade(BLACK, FADE_MODULATE, 0);
        const GmLabelDesc title = { TextFromId(TEXT_TITLE), TextFromId(TEXT_SUB_TITLE), 0, OWN_TITLE_SECONDS,
                                    TITLE_COLOR };
        GmLabelShow(m_frameId, GM_CINEMATIC_CHILD_TITLE, title);
    }
    m_ownTitle = ownTitle;
    FrameInvalidateLayout(m_frameId);
}

void CCinematicEffects::End () {
    // The skip button decides whether a scene is running, so it is looked up first and an
    // unmatched end changes nothing.
    const FrameId skip = Child(GM_CINEMATIC_CHILD_SKIP);
    if (!skip) {
        LogMsg(2, "Cinematic effects: a scene ends that never began; ignored");
        return;
    }
    FrameDestroy(skip);
    if (const FrameId count = Child(GM_CINEMATIC_CHILD_SKIP_COUNT))
        FrameDestroy(count);
    SetLetterbox(false);
    DestroyCaption();
    // Whatever overlay the scene left behind clears over half a second; if there is none, this
    // does nothing.
    FadeFromColor(END_FADE_SECONDS);
    // A title that came through ShowTitle in a scene with its own title is left alone here.
    if (!m_ownTitle)
        if (const FrameId title = Child(GM_CINEMATIC_CHILD_TITLE))
            FrameDestroy(title);
}

void CCinematicEffects::ShowSkipCount (const uint32_t * words) {
    const FrameId count = Child(GM_CINEMATIC_CHILD_SKIP_COUNT);
    if (!count || !words) {
        LogMsg(2, "Cinematic effects: a skip count without a scene; ignored");
        return;
    }
    // Zero hides the text but keeps the frame, ready for the next count.
    if (words[0] == 0) {
        FrameShow(count, false);
        return;
    }
    CtlTextSetCodedText(count, TextEncode(TEXT_SKIP_COUNT, TEXT_PARAM_NUM_FIRST, words[0], 0));
    FrameShow(count, true);
    // The count is centred by its measured width, so new text needs a new layout to stay in the
    // middle.
    FrameInvalidateLayout(m_frameId);
}

//===========================================================================
// Captions and the title
//===========================================================================
void CCinematicEffects::DestroyCaption () {
    if (const FrameId caption = Child(GM_CINEMATIC_CHILD_CAPTION))
        FrameDestroy(caption);
    // The timer goes together with the caption; left running, it would remove the next caption too
    // early.
    FrameTimerKill(m_frameId, TIMER_CAPTION);
}

void CCinematicEffects::ShowCaption (const CinematicSubtitle * caption) {
    // The old caption goes before the new message is checked, so a message without text works as a
    // plain clear. It also frees the child code for the frame created below.
    DestroyCaption();
    if (!caption || !caption->text)
        return;
    const wchar_t * coded = caption->text;
    const FrameId text = FrameCreate(m_frameId, CAPTION_STYLES, GM_CINEMATIC_CHILD_CAPTION, CtlTextMlProc, &coded,
        nullptr);
    FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
    FrameSetLayer(text, LAYER_CONTROLS);
    FrameSetTextStyle(text, CAPTION_TEXT_STYLE);
    FrameSendMsg(text, CTL_TEXTML_MSG_DRAW_FLAGS, (void *)(uintptr_t)CAPTION_DRAW_FLAGS, nullptr);
    // The message gives milliseconds and the timer takes seconds: 2500 becomes 2.5.
    FrameTimerSet(m_frameId, TIMER_CAPTION, (float)caption->milliseconds / 1000);
    FrameInvalidateLayout(m_frameId);
}

void CCinematicEffects::ShowTitle (const CinematicTitle * title) {
    if (!title || !title->title)
        return;
    const GmLabelDesc desc = { title->title, title->subtitle, 0, (float)title->milliseconds / 1000, TITLE_COLOR };
    GmLabelShow(m_frameId, GM_CINEMATIC_CHILD_TITLE, desc);
    // The label is looked up after GmLabelShow, as the child need not exist, and is then put on
    // the title's layer.
    if (const FrameId label = Child(GM_CINEMATIC_CHILD_TITLE))
        FrameSetLayer(label, LAYER_TITLE);
}

//===========================================================================
// Bars and fades
//===========================================================================
void CCinematicEffects::SetLetterbox (bool on) {
    // The bottom bar stands for the pair: both bars are made and destroyed together, so testing
    // one is enough. Asking for the state that already holds returns without any change.
    const FrameId bottom = Child(GM_CINEMATIC_CHILD_BAR_BOTTOM);
    if (!on) {
        if (!bottom)
            return;
        FrameDestroy(bottom);
        if (const FrameId top = Child(GM_CINEMATIC_CHILD_BAR_TOP))
            FrameDestroy(top);
        return;
    }
    if (bottom)
        return;
    HGrMaterial black = GrBuildSolidMaterialEx(BLACK, SOLID_FLAGS, 0);
    for (uint32_t code : { GM_CINEMATIC_CHILD_BAR_BOTTOM, GM_CINEMATIC_CHILD_BAR_TOP }) {
        const FrameId bar = FrameCreate(m_frameId, BAR_STYLES, code, CtlImgProc, nullptr, nullptr);
        FrameSetLayer(bar, LAYER_BARS);
        SetMaterial(bar, black);
    }
    // One material serves both bars, so it is released only after the loop has handed it to the
    // second.
    GrMaterialDestroy(black);
    FrameInvalidateLayout(m_frameId);
}

// Puts a full-screen colour up, either at once or over the given seconds. An overlay that already
// exists is reused and gets the new material, so there is at most one fade child. FadeFromColor is
// the counterpart that removes it.
void CCinematicEffects::SetFade (uint32_t color, uint32_t operation, float seconds) {
    FrameId overlay = Child(GM_CINEMATIC_CHILD_FADE);
    if (!overlay) {
        overlay = FrameCreate(m_frameId, FADE_STYLES, GM_CINEMATIC_CHILD_FADE, CtlImgProc, nullptr, nullptr);
        // A new overlay starts transparent, so its colour cannot show before the fade below sets
        // the opacity.
        FrameSetOpacity(overlay, 0);
        FrameSetLayer(overlay, LAYER_FADE);
        FrameInvalidateLayout(m_frameId);
    }
    HGrTexture texture = GrBuildSolidTexture(color);
    const uint32_t argument = FADE_ARGUMENT;
    HGrMaterial material = GrMaterialCreate(1, &texture, &operation, &argument, nullptr, nullptr, SOLID_FLAGS, 0);
    // The texture is needed until the material has been built from it, and the material until it
    // has been sent to the overlay; each is released right after that.
    HandleClose((HHandle)texture);
    SetMaterial(overlay, material);
    GrMaterialDestroy(material);
    // A fade of no time (or no number) shows the colour at once.
    if (seconds > 0)
        FrameFade(overlay, 0, 1, seconds, 0);
    else {
        FrameSetOpacity(overlay, 1);
        FrameFade(overlay, 1, 1, 0, FRAME_FADE_FLAG_FROM_SOURCE);
    }
}

// Fades the overlay from opaque to clear and has it destroyed at the end. Without an overlay
// nothing happens, so a fade-in that no fade-out preceded is harmless.
void CCinematicEffects::FadeFromColor (float seconds) {
    if (const FrameId overlay = Child(GM_CINEMATIC_CHILD_FADE))
        FrameFade(overlay, 1, 0, seconds, FRAME_FADE_FLAG_DESTROY);
}

//===========================================================================
// Layout
//===========================================================================
void CCinematicEffects::Layout (float width, float height) {
    FrameSizeF screen = {};
    FrameGetRootSize(&screen);
    // The bar height comes from the root's size and not from this frame's, which keeps it equal to
    // the insets that GmCinematicCalcLetterbox reports.
    const float bar = GmCinematicCalcBar(screen.w, screen.h);
    // Children that do not exist at the moment are skipped, so one layout serves every mix of
    // bars, fades and texts.
    const auto place = [this] (uint32_t code, const FramePointF & at, const FrameSizeF & size) {
        if (const FrameId child = Child(code))
            FrameSetRect(child, at, size);
    };
    place(GM_CINEMATIC_CHILD_BAR_BOTTOM, { 0, 0 }, { width, bar });
    // y grows upwards, so the top bar starts one bar below the frame's height, while the bottom
    // bar starts at 0.
    place(GM_CINEMATIC_CHILD_BAR_TOP, { 0, height - bar }, { width, bar });
    place(GM_CINEMATIC_CHILD_FADE, { 0, 0 }, { width, height });
    FrameSizeF size;
    if (const FrameId skip = Child(GM_CINEMATIC_CHILD_SKIP)) {
        FrameMeasure(skip, &size, { width, bar });
        // Puts the button at the right end of the bottom bar: in a width of 1000, a button 120
        // wide starts at 880.
        FrameSetRect(skip, { width - size.w, 0 }, size);
    }
    if (const FrameId count = Child(GM_CINEMATIC_CHILD_SKIP_COUNT)) {
        FrameMeasure(count, &size, { width, bar });
        // Centres the count in the top bar. With a height of 800, a bar of 100 and text 20 high, y
        // is 800 - 50 - 10 = 740.
        FrameSetRect(count, { width / 2 - size.w / 2, height - bar / 2 - size.h / 2 }, size);
    }
    if (const FrameId caption = Child(GM_CINEMATIC_CHILD_CAPTION)) {
        // The caption is offered four fifths of the width, 800 of 1000, and is then centred in the
        // bottom bar by its measured size.
        FrameMeasure(caption, &size, { 0.8f * width, bar });
        FrameSetRect(caption, { width / 2 - size.w / 2, bar / 2 - size.h / 2 }, size);
    }
}

} // namespace

uint32_t GmCinematicEffectsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCinematicEffects>(hdr, data, result);
}

float GmCinematicCalcBar (float width, float height) {
    // What the picture leaves over, for both bars together. At 1280 x 1024 the picture is about
    // 692 high, which leaves 332, within the limits of 128 and 512, so each bar is about 166. At
    // 1920 x 1080 only about 42 is left, so the lower limit of 135 applies and each bar is 67.5.
    float total = height - width / PICTURE_ASPECT;
    if (total > height / 2)
        total = height / 2;
    if (total < height / 8)
        total = height / 8;
    return total / 2;
}

// Works from the screen size alone, so it gives the same insets whether or not the bars are
// showing.
void GmCinematicCalcLetterbox (FrameRectF * out) {
    FrameSizeF screen = {};
    FrameGetRootSize(&screen);
    const float bar = GmCinematicCalcBar(screen.w, screen.h);
    *out = { 0, bar, 0, bar };
}
