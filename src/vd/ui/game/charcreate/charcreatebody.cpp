// The body scale slider and the equipment colour pickers (see charcreatebody.h).
#include "vd/ui/game/charcreate/charcreatebody.h"
#include <cmath>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/game/charcreate/charcreatectx.h"
#include "vd/ui/game/charcreate/charcreatepick.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uipregame.h"
#include "vd/ui/ui.h"

namespace {

// Runs two wizard pages: a slider that sets the character's height, and a column of dye pickers
// for five equipment slots. Both write the player's choice into the shared CharCreateContext and
// read it back when a broadcast arrives, so the controls hold no character data of their own. On
// the scale page the slider notifies the page and also sends it the thumb's model, whose texture
// the page moves on each draw. On the colour page a picker knows just its slot and reports a dye
// index; the group turns that into a colour for the context. The Pre functions pass messages from
// FRAME_MSG_EX upward to an instance's OnMessage, once the instance exists.
const uint32_t ART_OP              = 7;
const uint32_t LABEL_TEXT_STYLE    = 8;
const uint32_t LABEL_COLOR         = 0xFFFFEAB8;
const uint32_t LABEL_DRAW_FLAGS    = 16;

void PlayFileSound (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    UiPlaySound(path, false);
}

// The source rectangle runs from 0 to dims, so the whole picture is stretched over rect. A caller
// that passes out receives a model handle that it must hand on or close; pass null when the model
// is not needed.
void AddArt (FrameId frame, const FrameRectF & rect, uint32_t fileId, Coord2u dims, unsigned layer, HGrModel * out) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    FrameContentAddArt(frame, rect, path, dims, { 0, 0, dims.x, dims.y }, ART_OP, 0, layer, out);
}

// The two messages take their data differently: the colour goes by address, the draw flags as the
// value itself packed into the pointer.
FrameId CreateLabel (FrameId parent, uint32_t styles, uint32_t code, TextId text, const wchar_t name[]) {
    CtlTextCreateParam param = { TextFromId(text) };
    const FrameId label = FrameCreate(parent, styles, code, CtlTextProc, &param, name);
    FrameSetTextStyle(label, LABEL_TEXT_STYLE);
    uint32_t color = LABEL_COLOR;
    FrameSendMsg(label, CTLTEXT_MSG_COLOR, &color, nullptr);
    FrameSendMsg(label, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)LABEL_DRAW_FLAGS, nullptr);
    return label;
}

// data is the address of the create param, which is itself the context pointer, hence one
// dereference. Null data gives a null context, which the callers assert against before they use
// it.
CharCreateContext * TakeContext (void * data) {
    return data ? *(CharCreateContext * const *)data : nullptr;
}

//===========================================================================
// Body scale page
//===========================================================================
const uint32_t LABEL_STYLE         = 0x24000;
const TextId   TEXT_BODY_LABEL     = 418;
const uint32_t SLIDER_STYLE        = CTL_SLIDER_STYLE_VERTICAL;
const uint32_t ART_MARKER          = 164463;
const FrameRectF MARKER_BORDERS    = { 1, 3, 1, 3 };
const uint32_t ART_EDGE            = 164461;
const float    EDGE_WIDTH          = 16;
const uint32_t ART_TRACK           = 164459;
const Coord2u  TRACK_DIMS          = { 256, 32 };
const uint32_t SOUND_SCALE         = 175332;
const float    PAGE_FADE_SECONDS   = 1;
const float    SLIDER_FADE_SECONDS = 1;
// Below this opacity the slider counts as faded out, and Place positions it again even if the
// character has not moved.
const float    SLIDER_FAINT        = 0.2f;
// Placement around the character's extent, in the parent's units.
const float    SLIDER_ABOVE        = 48;
const float    SLIDER_EXTRA        = 32;
const float    MARKER_SIZE         = 32;
const float    LABEL_LEFT_OF_EDGE  = 144;
const float    LABEL_ABOVE         = 82;
const float    SLIDER_TRACK        = 16;
const float    SLIDER_THUMB        = 32;

// Clearing the pointer after the close lets the same handle variable be closed again without harm,
// so both the destructor and the replacement of the track can call this.
void CloseModel (HGrModel * model) {
    if (*model)
        HandleClose((HHandle)*model);
    *model = nullptr;
}

// Reads the root size on each call instead of caching it, so the page's rectangle, the slider and
// its metrics follow a change of screen size.
float HalfScreenWidth () {
    FrameSizeF root;
    FrameGetRootSize(&root);
    return root.w / 2;
}

// The page follows a moving character: each draw asks the scene where the character is and places
// the slider, marker and label only when that has changed enough. The height itself stays in the
// context, and SetSlider copies it into the control.
class CBodyScalePage : public UiCtlInstance {
public:
    // The page owns the duplicate handle that the slider sent with CHARCREATE_BODY_MSG_TRACK and
    // must release it.
    ~CBodyScalePage () { CloseModel(&m_track); }

    void OnCreate (void * data) override {
        // The context has to be stored first, because SetSlider below and the slider's
        // notifications both go through it.
        m_context = TakeContext(data);
        ASSERT(m_context && "msg.createParam");
        const FrameId label = CreateLabel(m_frameId, LABEL_STYLE, CHARCREATE_BODY_CHILD_LABEL, TEXT_BODY_LABEL,
            L"Label");
        FrameSetMouseFlags(label, 0, FRAME_MOUSE_ALL);
        CtlSliderRange range = { CHARCREATE_HEIGHT_MIN, CHARCREATE_HEIGHT_MAX };
        FrameCreate(m_frameId, SLIDER_STYLE, CHARCREATE_BODY_CHILD_SLIDER, CharCreateScaleSliderProc, &range,
            L"ScaleSlider");
        const FrameId marker = FrameCreate(m_frameId, 0, CHARCREATE_BODY_CHILD_MARKER, FrameDefProc, nullptr,
            L"SliderMarker");
        // MarkerProc is put on top of FrameDefProc, so it only adds drawing and leaves all other
        // behaviour to the default.
        FrameAddClass(marker, MarkerProc, 0);
        // The marker covers the right 32 units of the slider's rectangle, so it must not take the
        // mouse from the slider beneath it.
        FrameSetMouseFlags(marker, 0, FRAME_MOUSE_ALL);
        SetSlider();
        FrameSetName(m_frameId, L"CharCreate-AppearanceBodyScale");
        // No form places the page: its own layout puts it over the right half.
        FrameInvalidateLayout(m_frameId);
        // The draw message drives Place and the sway; the others can change the height or show a
        // different character, so OnMessage answers them by setting the slider again.
        for (uint32_t msg : { (uint32_t)FRAME_MSG_BEFORE_DRAW, CR_MSG_APPEARANCE, CR_MSG_SEX, CR_MSG_PROFESSION,
                              CR_MSG_SEX_STORE })
            FrameSubscribeMsg(m_frameId, msg);
    }

    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // Bit 0 of layers asks for layer 0, the layer the art is added to. The strip is 16 wide
        // along the right side: on a page 800 wide it covers 784 to 800.
        if (render.layers & 1u)
            AddArt(m_frameId, { render.width - EDGE_WIDTH, 0, render.width, render.height }, ART_EDGE, { 16, 16 },
                0, nullptr);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != CHARCREATE_BODY_CHILD_SLIDER
            || (notify.notifyId != CTL_SLIDER_NOTIFY_CHANGED && notify.notifyId != CTL_SLIDER_NOTIFY_RELEASED))
            return;
        // The height is signed and is stored as two's complement. A slider value of -3 becomes
        // 0xFFFFFFFD, whose low four bits are 13, and CharCreateHeightOf turns 13 back into -3.
        m_context->SetAppearance(CHAR_APPEARANCE_HEIGHT, (uint32_t)(int32_t)notify.value1);
        PlayFileSound(SOUND_SCALE);
    }

    void OnShow (void * data) override {
        // Null data means the page is being hidden; only showing it needs the fade and a fresh
        // slider value.
        if (!data)
            return;
        FrameFade(m_frameId, 0, 1, PAGE_FADE_SECONDS, FRAME_FADE_FLAG_FROM_SOURCE);
        SetSlider();
    }

    void OnLayout (void *) override {
        // Forgets the last placement, so Place compares the next extent with 1. A second height of
        // 0.5 then counts as a move of -0.5, although the character itself may have stood still.
        m_top = m_bottom = 1;
        const float half = HalfScreenWidth();
        FrameSizeF root;
        FrameGetRootSize(&root);
        FramePointF position;
        FrameSizeF size;
        FrameGetRects(m_frameId, &position, &size, nullptr, nullptr);
        // The rectangle is set only when it differs, so a page that already fits does not move
        // itself again from inside its own layout.
        if (position.x != half || position.y != 0 || size.w != half || size.h != root.h)
            FrameSetRect(m_frameId, { half, 0 }, { half, root.h });
        SetSlider();
        Place();
    }

    // Runs before each draw. The sway clock advances even while there is no track model, so a
    // model that arrives later joins the motion at the current phase. Null data counts as no time
    // passed.
    void OnRenderElapsed (void * data) override {
        const float seconds = data ? ((const FrameMsgBeforeDraw *)data)->elapsed : 0;
        Place();
        m_swayTime += seconds;
        if (!m_track)
            return;
        // The push and pop keep the translation away from everything else that uses the texture
        // stack. The model has to take the transform before the pop, while the sway offset is
        // still on top.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE,
            { CHARCREATE_SWAY_AMPLITUDE * sinf(CHARCREATE_SWAY_PACE * m_swayTime), 0, 0 });
        GrModelSetTextureTransform(m_track, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }

    // True means the message was handled and BodyPre's answer of 0 stands; false leaves it to the
    // normal handling.
    bool OnMessage (uint32_t msgId, void * data) {
        switch (msgId) {
            case CHARCREATE_BODY_MSG_TRACK:
                // data is the handle itself and becomes the page's property. A new one comes each
                // time the thumb's content is built, so the previous one is closed first.
                CloseModel(&m_track);
                m_track = (HGrModel)data;
                return true;
            case CR_MSG_APPEARANCE:
            case CR_MSG_SEX:
            case CR_MSG_PROFESSION:
            case CR_MSG_SEX_STORE:
                SetSlider();
                return true;
            default:
                return false;
        }
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void SetSlider () {
        // The cast through intptr_t keeps the sign, so a height of -3 reaches the slider as -3 and
        // not as a large positive number.
        FrameSendMsg(Child(CHARCREATE_BODY_CHILD_SLIDER), CTL_SLIDER_MSG_SET_VALUE,
            (void *)(intptr_t)CharCreateHeightOf(m_context->GetAppearance()), nullptr);
    }

    // The scene names the character's extent as normalised heights, the smaller first:
    // the slider runs from 48 below the first to 16 below the second.
    void Place () {
        // The zeros matter: if nothing fills in the extent, both heights stay 0 and the test below
        // treats that as no character to stand beside.
        float extent[2] = { 0, 0 };
        FrameSendMsg(m_context->GetSceneFrame(), UI_PREGAME_MSG_CREATION_EXTENT, nullptr, extent);
        const FrameId slider = Child(CHARCREATE_BODY_CHILD_SLIDER);
        const float top = extent[0], bottom = extent[1];
        // With no extent, or with one that reaches beyond the normalised range of -1 to 1, the
        // slider fades out. The remembered heights stay as they were, and the faint opacity is
        // what later brings it back.
        if ((top == 0 && bottom == 0) || bottom > 1 || top < -1) {
            SetSlider();
            FrameFade(slider, 1, 0, SLIDER_FADE_SECONDS, 0);
            return;
        }
        // The change is relative to the last placed height: from 0.5 to 0.55 gives 0.1. From -0.5
        // to -0.45 the divisor is negative and gives -0.1, so both signs are tested below. A last
        // height of 0 cannot be a divisor and counts as a full move of 1.
        const float moved = m_bottom != 0 ? (bottom - m_bottom) / m_bottom : 1;
        if (moved <= CHARCREATE_BODY_MOVE && moved >= -CHARCREATE_BODY_MOVE && FrameGetOpacity(slider) >= SLIDER_FAINT)
            return;
        m_top = top;
        m_bottom = bottom;
        Replace();
    }

    // Converts the two remembered heights into units and sets the three children around them,
    // fading the slider in first if it is not fully opaque.
    void Replace () {
        const FrameId slider = Child(CHARCREATE_BODY_CHILD_SLIDER);
        if (FrameGetOpacity(slider) != 1)
            FrameFade(slider, 0, 1, SLIDER_FADE_SECONDS, 0);
        // The heights are converted in the parent's units but used inside the page. That works
        // because OnLayout puts the page at height 0 of its parent, so y means the same in both.
        const FrameId parent = FrameGetParent(m_frameId);
        FramePointF a, b;
        FrameNormalizedToLocal(&a, parent, { 0, m_top });
        FrameNormalizedToLocal(&b, parent, { 0, m_bottom });
        const float w = HalfScreenWidth();
        // With a at 100 and b at 500 the slider starts at 52 and is 432 high, so it ends at 484.
        // SLIDER_EXTRA is the 48 taken off the start less the 16 left free at the end.
        FrameSetRect(slider, { 0, a.y - SLIDER_ABOVE }, { w, b.y - a.y + SLIDER_EXTRA });
        // The marker keeps the full span but sits 32 lower: for 100 and 500 it covers 68 to 468.
        FrameSetRect(Child(CHARCREATE_BODY_CHILD_MARKER), { w - MARKER_SIZE, a.y - MARKER_SIZE },
            { MARKER_SIZE, b.y - a.y });
        FrameMove(Child(CHARCREATE_BODY_CHILD_LABEL), { w - LABEL_LEFT_OF_EDGE, a.y + LABEL_ABOVE });
    }

    static uint32_t MarkerProc (const FrameMsgHdr & hdr, void * data, void * result) {
        if (hdr.msgId == FRAME_MSG_RENDER) {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (render.layers & 1u) {
                wchar_t path[FILE_ID_MAX_PATH];
                FileIdToPath(ART_MARKER, path);
                FrameContentAddArtRect(hdr.frameId, render.frame, MARKER_BORDERS, path, { 32, 32 }, ART_OP, 0, 0,
                    nullptr);
            }
        }
        // Render messages are passed on as well, after the art has been added.
        return FrameDefProc(hdr, data, result);
    }

    CharCreateContext * m_context = nullptr;
    // The normalised heights of the last placement, not the latest ones asked for; Place updates
    // them only when it really moves the children.
    float    m_top = 1;
    float    m_bottom = 1;
    HGrModel m_track = nullptr;
    float    m_swayTime = 0;
};

bool BodyPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // hdr.param leads to the instance pointer, which is null while no instance exists. Such
    // messages, and the frame system's own below FRAME_MSG_EX, must not reach OnMessage.
    if (hdr.msgId < FRAME_MSG_EX || !hdr.param || !*hdr.param)
        return false;
    *answer = 0;
    return static_cast<CBodyScalePage *>(UiCtlInstanceGet(hdr))->OnMessage(hdr.msgId, data);
}

//===========================================================================
// Colour picker
//===========================================================================
const uint32_t COLORS_STYLE        = 0x100;
const uint32_t SHOW_HEAD_STYLE     = CTLBTN_STYLE_CHECKBOX;
const TextId   TEXT_SHOW_HEAD      = 409;
const CtlBtnBoxMetrics SHOW_HEAD_BOX = { 16, 16, 2 };
const uint32_t COLOR_ROWS          = 2;
const uint32_t NO_SELECTION        = 0xFFFFFFFF;
const uint32_t SOUND_PICK          = 175330;
const uint32_t HEAD_SLOT           = 0;
const float    PICKER_ICON         = 48;
const float    PICKER_GAP          = 4;
const float    PICKER_SWATCH       = 24;

// Only the head has a second layout, for when its dyes are hidden; for the other slots noHelmColor
// makes no difference.
const wchar_t * PickerLayout (uint32_t slot, bool noHelmColor) {
    if (slot != HEAD_SLOT)
        return L"CharCreate-ItemColorPick";
    return noHelmColor ? L"CharCreate-ItemColorNoHelmColor" : L"CharCreate-ItemColorPickHead";
}

// Built on the styled button: the base class answer makes UiCtlBtnProc handle whatever falls
// through. The box metrics are written into data, unlike the slider's metrics, which go into
// result.
uint32_t ShowHeadProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = UiCtlBtnProc;
        return 0;
    }
    if (hdr.msgId == CTLBTN_MSG_BOX_METRICS) {
        *(CtlBtnBoxMetrics *)data = SHOW_HEAD_BOX;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// A picker has no context. It learns its item and colour from the group's messages and reports
// choices by notification, so it never changes the character itself.
class CColorPicker : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The create param is the slot number packed into a pointer, not an address. Null data
        // gives slot 0, the head.
        m_slot = data ? (uint32_t)(uintptr_t)*(void * const *)data : 0;
        ASSERT(m_slot < EQUIPMENT_SLOTS && "m_slot < EQUIPMENT_SLOTS");
        // The picker reports positions in this list and the group looks them up in its own copy,
        // so both must come from CharCreateGetDyes in the same order.
        m_dyeCount = CharCreateGetDyes(m_dyes);
        GmCtlItemCreate icon = { 0, 0, GM_ITEM_NO_FRAME_B, GM_CTL_ITEM_INVENTORY };
        const FrameId iconId = FrameCreate(m_frameId, 0, CHARCREATE_PICKER_CHILD_ICON, GmCtlItemImageProc, &icon,
            L"ItemIcon");
        FrameSetMouseFlags(iconId, 0, FRAME_MOUSE_ALL);
        GmColorPickCreate colors = { m_dyes, GM_COLOR_KIND_ITEM, 0, m_dyeCount, COLOR_ROWS, NO_SELECTION };
        // Everything the pick reports while it is built is not the player's choice.
        m_quiet = true;
        FrameCreate(m_frameId, COLORS_STYLE, CHARCREATE_PICKER_CHILD_COLORS, GmCtlColorPickProc, &colors, L"Colors");
        m_quiet = false;
        // Only the head picker gets this child, which is why layout and measuring test whether it
        // exists.
        if (m_slot == HEAD_SLOT) {
            const CtlBtnCreateParam check = { TextFromId(TEXT_SHOW_HEAD) };
            FrameCreate(m_frameId, SHOW_HEAD_STYLE, CHARCREATE_PICKER_CHILD_SHOW_HEAD, ShowHeadProc, (void *)&check,
                L"ShowHead");
        }
        FrameSetName(m_frameId, PickerLayout(m_slot, false));
        FrameSubscribeMsg(m_frameId, UI_MSG_MAP_LEFT);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Drops notifications caused by the picker's own calls into its children. Without this,
        // setting a colour from the context would come back as a new choice by the player.
        if (m_quiet)
            return;
        if (notify.childCode == CHARCREATE_PICKER_CHILD_SHOW_HEAD
            && (notify.notifyId == CTLBTN_NOTIFY_CHECKED || notify.notifyId == CTLBTN_NOTIFY_UNCHECKED)) {
            PlayFileSound(SOUND_PICK);
            FrameNotifyParent(m_frameId, CHARCREATE_PICKER_NOTIFY_SHOW_HEAD,
                notify.notifyId == CTLBTN_NOTIFY_CHECKED ? 1 : 0, 0);
            return;
        }
        if (notify.childCode != CHARCREATE_PICKER_CHILD_COLORS || notify.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        // Passes on the slot and the dye's index, not the colour.
        FrameNotifyParent(m_frameId, CHARCREATE_PICKER_NOTIFY_DYE, m_slot, notify.value1);
        // A helmet dye is meant to be seen: the helmet preview comes on with it.
        if (m_slot == HEAD_SLOT) {
            // The check box is set quietly and the parent is told once, explicitly, below. The
            // helmet is thus reported even when the box was already checked, and is not reported
            // twice.
            m_quiet = true;
            FrameSendMsg(Child(CHARCREATE_PICKER_CHILD_SHOW_HEAD), CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)1,
                nullptr);
            m_quiet = false;
            FrameNotifyParent(m_frameId, CHARCREATE_PICKER_NOTIFY_SHOW_HEAD, 1, 0);
        }
    }

    // Where no form places them: the icon on the left, the dyes beside it, the head's
    // check box under the dyes.
    void OnLayout (void * data) override {
        // Heights count from the bottom, so height less the child's own height puts the icon and
        // the dyes at the top, while the check box sits at 0.
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(Child(CHARCREATE_PICKER_CHILD_ICON), { 0, layout.height - PICKER_ICON },
            { PICKER_ICON, PICKER_ICON });
        FrameSizeF check = { 0, 0 };
        const FrameSizeF colors = ColorsSize();
        FrameSetRect(Child(CHARCREATE_PICKER_CHILD_COLORS), { PICKER_ICON + PICKER_GAP, layout.height - colors.h },
            colors);
        if (const FrameId box = Child(CHARCREATE_PICKER_CHILD_SHOW_HEAD)) {
            FrameMeasure(box, &check, { 0, 0 });
            FrameSetRect(box, { PICKER_ICON + PICKER_GAP, 0 }, check);
        }
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF check = { 0, 0 };
        const FrameSizeF colors = ColorsSize();
        if (const FrameId box = Child(CHARCREATE_PICKER_CHILD_SHOW_HEAD))
            FrameMeasure(box, &check, { 0, 0 });
        // The icon and dyes share a row as high as the taller of them. Nine dyes make 120 by 48;
        // with a check box of 80 by 16 the picker measures 52 + 120 = 172 wide and 48 + 16 + 4 =
        // 68 high.
        const float top = colors.h > PICKER_ICON ? colors.h : PICKER_ICON;
        *measure.answer = { PICKER_ICON + PICKER_GAP + (colors.w > check.w ? colors.w : check.w),
                            top + (check.h ? check.h + PICKER_GAP : 0) };
    }

    bool OnMessage (uint32_t msgId, void * data) {
        switch (msgId) {
            case CHARCREATE_PICKER_MSG_COLOR:
                SelectColor((uint32_t)(uintptr_t)data);
                return true;
            case CHARCREATE_PICKER_MSG_ITEM:
                SetItem((uint32_t)(uintptr_t)data);
                return true;
            case UI_MSG_MAP_LEFT:
                // Leaving the map takes the item off the icon; item 0 has no known detail to hide
                // the dyes for.
                SetItem(0);
                return true;
            case CHARCREATE_PICKER_MSG_REFRESH:
                FrameInvalidateContent(Child(CHARCREATE_PICKER_CHILD_ICON));
                return true;
            default:
                return false;
        }
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The dye row in its two rows of swatches.
    FrameSizeF ColorsSize () const {
        // Rounds up so that an odd dye gets its own column: 9 dyes give (9 + 1) / 2 = 5 per row.
        const uint32_t perRow = (m_dyeCount + COLOR_ROWS - 1) / COLOR_ROWS;
        return { (float)perRow * PICKER_SWATCH, (float)COLOR_ROWS * PICKER_SWATCH };
    }

    // A colour outside the dye list selects nothing.
    void SelectColor (uint32_t color) {
        // The context speaks in colours and the control in positions, so the colour is looked up
        // here and its index is sent.
        for (uint32_t i = 0; i < m_dyeCount; ++i) {
            if (m_dyes[i] != color)
                continue;
            m_quiet = true;
            FrameSendMsg(Child(CHARCREATE_PICKER_CHILD_COLORS), GM_COLOR_MSG_SELECT, (void *)(uintptr_t)i, nullptr);
            m_quiet = false;
            return;
        }
        LogMsg(2, "Creation colour picker %u: colour %u is no creation dye; none selected", m_slot, color);
    }

    void SetItem (uint32_t item) {
        GmCtlItemSet set = { 0, item, GM_CTL_ITEM_INVENTORY };
        FrameSendMsg(Child(CHARCREATE_PICKER_CHILD_ICON), GM_ITEM_MSG_SET_ITEM, &set, nullptr);
        // The profession is read only once the item's detail is known. Until then the dyes stay
        // visible, even for a helmet that turns out to have no colours.
        const bool noColor = m_slot == HEAD_SLOT && ItemCliIsDetailKnown(item)
                             && CharCreateColorNoHelmColor(ItemCliGetProfession(item));
        FrameShow(Child(CHARCREATE_PICKER_CHILD_COLORS), !noColor);
        FrameSetName(m_frameId, PickerLayout(m_slot, noColor));
        // Comes last, so the layout is worked out with both the new visibility and the new layout
        // name.
        FrameUpdateLayout(m_frameId);
    }

    uint32_t m_slot = 0;
    uint32_t m_dyes[CHAR_CREATE_DYES_MAX] = {};
    uint32_t m_dyeCount = 0;
    // Set around calls into the children that may make them notify, and cleared straight
    // afterwards.
    bool     m_quiet = false;
};

bool PickerPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId < FRAME_MSG_EX || !hdr.param || !*hdr.param)
        return false;
    *answer = 0;
    return static_cast<CColorPicker *>(UiCtlInstanceGet(hdr))->OnMessage(hdr.msgId, data);
}

//===========================================================================
// Colour group
//===========================================================================
const float    PICKER_FADE_SECONDS = 0.25f;
const float    GROUP_LEFT          = 20;
const float    GROUP_TOP           = 120;
const float    GROUP_GAP           = 16;
const float    STRIP_LEFT          = 5;
const float    STRIP_DOWN          = 8;
// This table and the two name tables are indexed by slot, so their entries must stay in the same
// order: 0 is the head, 1 the torso and so on.
const TextId   s_pickerTexts[CHARCREATE_COLOR_PICKERS] = { 385, 386, 387, 388, 389 };
const wchar_t * const s_pickerNames[CHARCREATE_COLOR_PICKERS] = { L"Head", L"Torso", L"Legs", L"Hands", L"Feet" };
const wchar_t * const s_labelNames[CHARCREATE_COLOR_PICKERS] = {
    L"HeadLabel", L"TorsoLabel", L"LegsLabel", L"HandsLabel", L"FeetLabel",
};

// The label strip of the colour page reaches 5 further left and 8 further down.
uint32_t ColorLabelStripProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // The whole strip is shifted down, top edge included: for a label 100 by 20 it runs from
        // (-5, -8) to (100, 12).
        if (render.layers & 1u)
            CharCreateDrawLabelStrip(hdr.frameId,
                { -STRIP_LEFT, -STRIP_DOWN, render.width, render.height - STRIP_DOWN });
    }
    return FrameDefProc(hdr, data, result);
}

// Stands between the five pickers and the context: choices go up as SetSlotColor and the helmet
// flag, and broadcasts come down as item and colour messages. It also keeps one picker bright and
// the others dim.
class CColorGroup : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        m_context = TakeContext(data);
        ASSERT(m_context && "m_context");
        for (uint32_t slot = 0; slot < CHARCREATE_COLOR_PICKERS; ++slot) {
            // The slot serves as both child code and create param. Picker() and the childCode
            // tests rely on that, and the labels start at their own base so that the codes do not
            // meet.
            const FrameId picker = FrameCreate(m_frameId, 0, slot, CharCreateColorPickerProc, (void *)(uintptr_t)slot,
                s_pickerNames[slot]);
            FrameAddClass(picker, UiCtlTipProc, 0);
            const FrameId label = CreateLabel(m_frameId, 0, CHARCREATE_COLOR_CHILD_LABEL + slot, s_pickerTexts[slot],
                s_labelNames[slot]);
            FrameAddClass(label, ColorLabelStripProc, 0);
            // Broadcasts tell only of later changes, so the current colour and item are sent once
            // by hand.
            FrameSendMsg(picker, CHARCREATE_PICKER_MSG_COLOR, (void *)(uintptr_t)m_context->GetSlotColor(slot).color,
                nullptr);
            FrameSendMsg(picker, CHARCREATE_PICKER_MSG_ITEM, (void *)(uintptr_t)CharCreateSlotGetItem(slot), nullptr);
        }
        SetOpacities();
        for (uint32_t msg : { CR_MSG_SEX, CR_MSG_EQUIPMENT, CR_MSG_PROFESSION, (uint32_t)FRAME_MSG_MOUSE_FRAME })
            FrameSubscribeMsg(m_frameId, msg);
        SetLayoutName();
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Codes below the picker count are slots; notifications from the labels end here.
        if (notify.childCode >= CHARCREATE_COLOR_PICKERS)
            return;
        if (notify.notifyId == CHARCREATE_PICKER_NOTIFY_SHOW_HEAD) {
            Click();
            if (notify.value1)
                m_context->SetFlags(CHAR_CREATE_FLAG_HELMET);
            else
                m_context->ClearFlags(CHAR_CREATE_FLAG_HELMET);
        }
        else if (notify.notifyId == CHARCREATE_PICKER_NOTIFY_DYE) {
            Click();
            // The notification carries an index, so the list is fetched again to get the colour.
            // Both values are checked before use, because they index the slots and this array.
            uint32_t dyes[CHAR_CREATE_DYES_MAX];
            const unsigned count = CharCreateGetDyes(dyes);
            const unsigned slot = (unsigned)notify.value1, index = (unsigned)notify.value2;
            if (slot < CHARCREATE_COLOR_PICKERS && index < count)
                m_context->SetSlotColor(slot, dyes[index]);
        }
    }

    // Where no form places them: a column of labels and pickers down the left side.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // The column is filled from the top down. With a height of 600 it starts at 480; a label
        // 20 high goes to 460, a picker 48 high to 460 - 52 = 408, and the next label's top is
        // 392.
        float top = layout.height - GROUP_TOP;
        for (uint32_t slot = 0; slot < CHARCREATE_COLOR_PICKERS; ++slot) {
            FrameSizeF label, picker;
            const FrameId labelId = FrameGetChild(m_frameId, CHARCREATE_COLOR_CHILD_LABEL + slot);
            FrameMeasure(labelId, &label, { 0, 0 });
            FrameMeasure(Picker(slot), &picker, { 0, 0 });
            top -= label.h;
            FrameSetRect(labelId, { GROUP_LEFT, top }, label);
            top -= picker.h + PICKER_GAP;
            FrameSetRect(Picker(slot), { GROUP_LEFT, top }, picker);
            top -= GROUP_GAP;
        }
    }

    void OnMouseFrame (const FrameMouseFrameMsg & msg) {
        // The picker count stands for no hit. Moving to a frame outside the pickers, or to none,
        // returns early and leaves the opacities alone, so the last picker pointed at stays
        // bright.
        uint32_t hit = CHARCREATE_COLOR_PICKERS;
        for (uint32_t slot = 0; slot < CHARCREATE_COLOR_PICKERS && hit == CHARCREATE_COLOR_PICKERS; ++slot)
            if (msg.newId && FrameIsAncestor(Picker(slot), msg.newId))
                hit = slot;
        if (hit == CHARCREATE_COLOR_PICKERS)
            return;
        for (uint32_t slot = 0; slot < CHARCREATE_COLOR_PICKERS; ++slot) {
            if (slot == hit)
                FrameFade(Picker(slot), CHARCREATE_COLOR_DIM, 1, PICKER_FADE_SECONDS, 0);
            else
                FrameFade(Picker(slot), 1, CHARCREATE_COLOR_DIM, PICKER_FADE_SECONDS, 0);
        }
    }

    bool OnMessage (uint32_t msgId, void * data) {
        switch (msgId) {
            case CR_MSG_SEX:
                // A change of sex only asks for the icons to be drawn again; items and colours are
                // not sent.
                for (uint32_t slot = 0; slot < CHARCREATE_COLOR_PICKERS; ++slot)
                    FrameSendMsg(Picker(slot), CHARCREATE_PICKER_MSG_REFRESH, nullptr, nullptr);
                return true;
            case CR_MSG_EQUIPMENT: {
                // Missing data becomes the picker count, which the range test then rejects like
                // any other slot without a picker.
                const uint32_t slot = data ? *(const uint32_t *)data : CHARCREATE_COLOR_PICKERS;
                if (slot < CHARCREATE_COLOR_PICKERS) {
                    SendItemAndColor(slot);
                    FrameSendMsg(Picker(slot), CHARCREATE_PICKER_MSG_REFRESH, nullptr, nullptr);
                }
                return true;
            }
            case CR_MSG_PROFESSION: {
                const bool noHelm = CharCreateColorNoHelmColor(m_context->GetProfession());
                for (uint32_t slot = 0; slot < CHARCREATE_COLOR_PICKERS; ++slot) {
                    // A slot without an item keeps what its picker shows now.
                    if (CharCreateSlotGetItem(slot))
                        SendItemAndColor(slot);
                    // Has to follow SendItemAndColor, because the item message makes the picker
                    // choose its layout from the item; here the character's profession has the
                    // last word.
                    FrameSetName(Picker(slot), PickerLayout(slot, noHelm));
                    FrameSendMsg(Picker(slot), CHARCREATE_PICKER_MSG_REFRESH, nullptr, nullptr);
                }
                SetOpacities();
                SetLayoutName();
                return true;
            }
            default:
                return false;
        }
    }

private:
    FrameId Picker (uint32_t slot) const { return FrameGetChild(m_frameId, slot); }

    void Click () const {
        // Silent in the other states, so a notification that arrives while another step is current
        // makes no sound.
        if (m_context->GetState() == CREATE_STATE_BODY)
            PlayFileSound(SOUND_PICK);
    }

    void SendItemAndColor (uint32_t slot) const {
        FrameSendMsg(Picker(slot), CHARCREATE_PICKER_MSG_ITEM, (void *)(uintptr_t)CharCreateSlotGetItem(slot), nullptr);
        FrameSendMsg(Picker(slot), CHARCREATE_PICKER_MSG_COLOR, (void *)(uintptr_t)m_context->GetSlotColor(slot).color,
            nullptr);
    }

    void SetOpacities () const {
        // One slot is bright at a time. This sets the opacity at once, where OnMouseFrame fades to
        // it, so a new profession also replaces the brightness left by the mouse.
        const uint32_t bright = CharCreateColorBrightSlot(m_context->GetProfession());
        for (uint32_t slot = 0; slot < CHARCREATE_COLOR_PICKERS; ++slot)
            FrameSetOpacity(Picker(slot), slot == bright ? 1 : CHARCREATE_COLOR_DIM);
    }

    void SetLayoutName () const {
        FrameSetName(m_frameId, CharCreateColorNoHelmColor(m_context->GetProfession())
            ? L"CharCreate-ItemColorGroupNoHelmColor" : L"CharCreate-ItemColorGroup");
    }

    CharCreateContext * m_context = nullptr;
};

bool GroupPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // The pickers' column stands in the whole creation frame.
    if (CharCreateGroupFillsParent(hdr, data, answer))
        return true;
    if (!hdr.param || !*hdr.param)
        return false;
    CColorGroup * group = static_cast<CColorGroup *>(UiCtlInstanceGet(hdr));
    // Taken out before the range test below, so it reaches the group even if its number is under
    // FRAME_MSG_EX.
    if (hdr.msgId == FRAME_MSG_MOUSE_FRAME && data) {
        group->OnMouseFrame(*(const FrameMouseFrameMsg *)data);
        *answer = 0;
        return true;
    }
    if (hdr.msgId < FRAME_MSG_EX)
        return false;
    *answer = 0;
    return group->OnMessage(hdr.msgId, data);
}

//===========================================================================
// Slider
//===========================================================================
uint32_t ScaleSliderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Changes two things about the standard slider, the thumb's art and its metrics; whatever
    // breaks out of the switch goes to CtlSliderProc through the base class.
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlSliderProc;
            return 0;
        case FRAME_MSG_CONTENT: {
            // The thumb is a strip across the whole slider; the page sways its texture.
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            // Parts other than the thumb keep the standard slider's art.
            if (content.selector != CTL_SLIDER_PART_THUMB)
                break;
            HGrModel model = nullptr;
            AddArt(hdr.frameId, content.rect, ART_TRACK, TRACK_DIMS, content.layer, &model);
            if (content.out)
                *content.out = model;
            // The page gets a duplicate because the first handle belongs to whoever asked for the
            // content. Each side can then close its own without taking the model from the other.
            if (model)
                FrameSendMsg(FrameGetParent(hdr.frameId), CHARCREATE_BODY_MSG_TRACK,
                    HandleDuplicate((HHandle)model), nullptr);
            // With no out to receive it the first handle has no other owner, so it is closed here,
            // after the duplicate was made.
            if (!content.out && model)
                HandleClose((HHandle)model);
            return 0;
        }
        // The thumb is as wide as half the screen, the same width that Replace gives the slider.
        case CTL_SLIDER_MSG_METRICS:
            *(CtlSliderMetrics *)result = { SLIDER_TRACK, SLIDER_THUMB, HalfScreenWidth() };
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

//===========================================================================
// Exports
//===========================================================================
uint32_t CharCreateBodyScaleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The template ties the frame to its instance class, and BodyPre handles the page's own
    // messages for it.
    return UiCtlInstanceProc<CBodyScalePage, BodyPre>(hdr, data, result);
}

uint32_t CharCreateScaleSliderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return ScaleSliderProc(hdr, data, result);
}

uint32_t CharCreateItemColorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CColorGroup, GroupPre>(hdr, data, result);
}

uint32_t CharCreateColorPickerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CColorPicker, PickerPre>(hdr, data, result);
}

int32_t CharCreateHeightOf (uint32_t appearance) {
    // The height is a signed four-bit number: 0 to 7 stand for themselves and 8 to 15 for -8 to
    // -1. A field of 13 has bit 3 set and gives 13 - 16 = -3.
    const uint32_t field = CharCliAppearanceDecode(CHAR_APPEARANCE_HEIGHT, appearance) & 0xF;
    return field & 0x8 ? (int32_t)field - 16 : (int32_t)field;
}

uint32_t CharCreateColorBrightSlot (uint32_t profession) {
    // Slot 1 is the torso. Profession 6 is also one of those without helmet colours, whose head
    // picker can have its dyes hidden.
    return profession == 6 ? 1 : 0;
}

// Asked about two different things: the character's profession for the layout names, and the
// item's profession for hiding the head's dyes.
bool CharCreateColorNoHelmColor (uint32_t profession) {
    return profession == 6 || profession == 9;
}
