// Score boxes and their panel (see scorebox.h).
#include "vd/ui/game/score/scorebox.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "vd/const/constcolor.h"
#include "vd/const/consttime.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/compass/compass.h"
#include "vd/ui/uiart.h"

namespace {

// Keeps a panel of score boxes in step with the records sent to it. The panel uses a record's
// index as the child code, so a set message either creates the box or goes on to the existing one,
// and a removal destroys that child. In a box both routes end in Update, which creates or destroys
// child frames to match the record and asks for a new layout. Layout and measuring then work from
// which children exist. The panel's layout depends on m_flags, which OnMoved refreshes from its
// place on the screen.
enum : uint32_t {
    CHILD_PULSE, CHILD_ICON, CHILD_COUNTDOWN, CHILD_NAME, CHILD_CAPTION,
};

const uint32_t FLAG_NAME_STYLE  = 0x01;
const uint32_t FLAG_COUNTDOWN   = 0x02;
const uint32_t FLAG_TIP_LOOK    = 0x04;
const uint32_t TIMER_COUNTDOWN  = 0;
const float    COUNTDOWN_SECONDS = 0.5f;
const float    GAP              = 8;
const float    CAPTION_GAP      = 4;
const uint32_t ICON_TEX_OP      = 7;
const uint32_t ICON_TEX_ARG     = 18;
const uint32_t ICON_MATERIAL_FLAGS = 0x3E0;
// The icons' art: a 512 x 128 sheet of 52 x 52 images, row by row. Its archive id is
// this client's own choice (nothing else fixes it); the content has to provide it.
const uint32_t ICON_IMAGES      = 18;
const uint32_t TEXT_STYLE_CAPTION = 8;
const uint32_t TEXT_STYLE_NAME  = 10;
const uint32_t DRAW_FLAGS       = 8;
const uint32_t PLACE_FILL_TOP   = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_FILL_H | FRAME_MARGINS_TOP;   // 0x130
const uint32_t PLACE_CENTRED    = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER;  // 0x112
const uint32_t PLACE_ROW        = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;    // 0x94

// The icons: 52 x 52 images of art 512 x 128.
UiArtClassImageList s_iconImageList({ 265606, GR_FORMAT_ARGB8888, 7, 0, { 52, 52 }, { 512, 128 }, ICON_IMAGES });

FrameMarginsParams Exact (const FrameSizeF & size) {
    FrameMarginsParams params = {};
    params.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
    params.width = size.w;
    params.height = size.h;
    return params;
}

// Returns the child with this code, creating it on first use. The styles and text style are
// applied at creation and not to a child that already exists, so a caller whose style can change,
// such as UpdateName, must set it again itself.
FrameId Text (FrameId parent, uint32_t code, uint32_t styles, uint32_t textStyle) {
    FrameId text = FrameGetChild(parent, code);
    if (text)
        return text;
    CtlTextCreateParam param = { nullptr };
    text = FrameCreate(parent, styles, code, CtlTextProc, &param, nullptr);
    FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
    FrameSetTextStyle(text, textStyle);
    FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)DRAW_FLAGS, nullptr);
    return text;
}

void DestroyChild (FrameId parent, uint32_t code) {
    if (const FrameId child = FrameGetChild(parent, code))
        FrameDestroy(child);
}

bool Empty (const wchar_t * text) {
    return !text || !text[0];
}

class CScoreBox : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == SCORE_BOX_MSG_UPDATE) {
            const UiMsgScore * score = (const UiMsgScore *)data;
            if (!score || !score->values) {
                LogMsg(2, "Score box: a record without values dropped");
                return 0;
            }
            // Set before Update, which looks up the countdown's time by m_code.
            m_code = score->index;
            // Asks for the pulse on a changed name; a box just created shows its name without one.
            Update(*score->values, true);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    void OnCreate (void * data) override {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        // The create data is the address of the pointer the panel gave to FrameCreate, hence the
        // extra dereference.
        const UiMsgScore * score = data ? *(const UiMsgScore * const *)data : nullptr;
        ASSERT(score && score->values && "create.data");
        m_code = score->index;
        Update(*score->values, false);
    }

    // Sets the timer again after each tick. Dividing by 1000 cuts off the fraction, so 61999 gives
    // 61, and a tick that finds 61 again leaves the text alone.
    void OnTimer (void *) override {
        const uint32_t seconds = MissionCliScoreGetTime(m_code) / 1000;
        if (seconds != m_seconds) {
            m_seconds = seconds;
            if (const FrameId countdown = FrameGetChild(m_frameId, CHILD_COUNTDOWN))
                CtlTextSetCodedText(countdown, ConstTimeFormatDuration(seconds));
        }
        FrameTimerSet(m_frameId, TIMER_COUNTDOWN, COUNTDOWN_SECONDS);
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF r = { 0, 0, layout.width, layout.height };
        if (const FrameId caption = FrameGetChild(m_frameId, CHILD_CAPTION)) {
            // The caption takes its height off the top; its 4 units of room come off the
            // bottom, so the content stands right under the caption.
            FrameSetMargins(caption, PLACE_FILL_TOP, &r, nullptr);
            FrameMarginsInset(CAPTION_GAP, FRAME_MARGINS_BOTTOM, &r);
        }
        const FrameId name = FrameGetChild(m_frameId, CHILD_NAME);
        const FrameId countdown = FrameGetChild(m_frameId, CHILD_COUNTDOWN);
        // The same choice as in OnMeasure; the two must agree, or the measured height would belong
        // to another text than the one placed.
        const FrameId text = name ? name : countdown;
        const FrameId pulse = name ? FrameGetChild(m_frameId, CHILD_PULSE) : 0;
        // A name takes the countdown's place: the countdown is laid out, and so shown,
        // only in a box without one (it keeps counting, to show when the name goes).
        if (countdown)
            FrameShow(countdown, !name);
        const FrameId icon = FrameGetChild(m_frameId, CHILD_ICON);
        const FrameSizeF iconSize = { SCORE_BOX_ICON, SCORE_BOX_ICON };
        if (!text) {
            if (icon) {
                FrameMarginsParams params = Exact(iconSize);
                FrameSetMargins(icon, PLACE_CENTRED, &r, &params);
            }
            return;
        }
        const bool tip = m_tipClass != 0;
        FrameSizeF size = {};
        // With the tooltip look the text gets the width the icon leaves, 98 of 150; the lower
        // bound of 0 covers a box narrower than the icon.
        if (icon && tip)
            FrameMeasure(text, &size, { std::max(r.x1 - r.x0 - SCORE_BOX_ICON, 0.0f), r.y1 - r.y0 });
        else
            FrameMeasure(text, &size, { 0, 0 });
        FrameMarginsParams params = Exact(size);
        if (icon) {
            // The text centred, the icon to its right (the pair centred with the tooltip look).
            FrameMarginsInset(std::max((r.x1 - r.x0 - size.w) / 2 - (tip ? SCORE_BOX_ICON / 2 : 0), 0.0f),
                FRAME_MARGINS_LEFT, &r);
            // Placing the text moves `at` past it, so the icon has to come second to land on the
            // right.
            FrameRectF at = r;
            FrameSetMargins(text, PLACE_ROW, &at, &params);
            params = Exact(iconSize);
            FrameSetMargins(icon, PLACE_ROW, &at, &params);
        }
        else
            FrameSetMargins(text, PLACE_CENTRED, &r, &params);
        // Done last, because the pulse copies the rectangle the text has just been given.
        if (pulse) {
            FramePointF position;
            FrameSizeF textSize;
            FrameGetRects(text, &position, &textSize, nullptr, nullptr);
            FrameSetRect(pulse, position, textSize);
        }
    }

    // Takes the offered width as it is and adds up the height: a caption 20 high with an icon and
    // a text 30 high gives 20 + 4 + 52 = 76. The panel uses this height to place the box in its
    // slot.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        float height = 0;
        if (const FrameId caption = FrameGetChild(m_frameId, CHILD_CAPTION)) {
            FrameSizeF size = {};
            FrameMeasure(caption, &size, { measure.width, 0 });
            height += size.h + CAPTION_GAP;
        }
        const FrameId name = FrameGetChild(m_frameId, CHILD_NAME);
        const FrameId text = name ? name : FrameGetChild(m_frameId, CHILD_COUNTDOWN);
        const FrameId icon = FrameGetChild(m_frameId, CHILD_ICON);
        if (text) {
            FrameSizeF size = {};
            FrameMeasure(text, &size, { icon ? std::max(measure.width - SCORE_BOX_ICON, 0.0f) : measure.width, 0 });
            height += icon ? std::max(SCORE_BOX_ICON, size.h) : size.h;
        }
        else if (icon)
            height += SCORE_BOX_ICON;
        *measure.answer = { measure.width, height };
    }

    // The box owns the tinted texture and the material made from it; both are still null if no
    // icon was ever shown.
    void OnDestroy () override {
        GrMaterialDestroy(m_iconMaterial);
        GrTextureDestroy(m_iconTexture);
    }

private:
    // Treats a record as the box's whole state: a caption, name, icon or countdown it does not ask
    // for is removed, not left as it was.
    void Update (const MissionCliScoreValues & data, bool pulse) {
        // Tooltip look.
        if (data.flags & FLAG_TIP_LOOK) {
            // A non-zero m_tipClass means the class is already on the frame, so repeated records
            // do not add it twice.
            if (!m_tipClass) {
                m_tipClass = FrameAddClass(m_frameId, UiCtlTipProc, 0);
                FrameInvalidateLayout(m_frameId);
            }
        }
        else if (m_tipClass) {
            FramePopClass(m_frameId, m_tipClass);
            m_tipClass = 0;
            FrameInvalidateLayout(m_frameId);
        }
        // Stopped first so that no tick is left running when the record has no countdown; the
        // branch below starts it afresh.
        FrameTimerKill(m_frameId, TIMER_COUNTDOWN);
        if (data.flags & FLAG_COUNTDOWN) {
            const FrameId countdown = Text(m_frameId, CHILD_COUNTDOWN, 0x80300, TEXT_STYLE_CAPTION);
            m_seconds = MissionCliScoreGetTime(m_code) / 1000;
            CtlTextSetCodedText(countdown, ConstTimeFormatDuration(m_seconds));
            FrameTimerSet(m_frameId, TIMER_COUNTDOWN, COUNTDOWN_SECONDS);
        }
        else
            DestroyChild(m_frameId, CHILD_COUNTDOWN);
        UpdateName(data, pulse);
        UpdateIcon(data.value3, data.value4);
        // Caption.
        if (!Empty(data.text1)) {
            const FrameId caption = Text(m_frameId, CHILD_CAPTION, 0x4300, TEXT_STYLE_CAPTION);
            uint32_t color = data.value1;
            FrameSendMsg(caption, CTLTEXT_MSG_COLOR, &color, nullptr);
            CtlTextSetCodedText(caption, data.text1);
        }
        else
            DestroyChild(m_frameId, CHILD_CAPTION);
        FrameInvalidateLayout(m_frameId);
    }

    // Sets the name and, on request, starts the pulse if the text differs from the one on show.
    // The old text has to be read before the new one is set, or no change would be found.
    void UpdateName (const MissionCliScoreValues & data, bool pulse) {
        if (Empty(data.text2)) {
            DestroyChild(m_frameId, CHILD_NAME);
            return;
        }
        const FrameId name = Text(m_frameId, CHILD_NAME, 0x20300, 0);
        TArray<wchar_t> shown;
        CtlTextGetCodedText(name, &shown);
        const bool renamed = StrCmp(shown.Count() ? shown.Ptr() : L"", data.text2) != 0;
        uint32_t color = data.value2;
        FrameSendMsg(name, CTLTEXT_MSG_COLOR, &color, nullptr);
        // Set on each update because the flag can differ between records and Text does not restyle
        // an existing child.
        FrameSetTextStyle(name, data.flags & FLAG_NAME_STYLE ? TEXT_STYLE_NAME : 0);
        CtlTextSetCodedText(name, data.text2);
        if (pulse && renamed) {
            // An effect left from an earlier change is removed so that a new one can start under
            // the same code.
            DestroyChild(m_frameId, CHILD_PULSE);
            // The effect's create parameter is the size's address.
            float size = 2 * FrameGetStyleTextHeight(data.flags & FLAG_NAME_STYLE ? TEXT_STYLE_NAME : 0);
            const FrameId effect = FrameCreate(m_frameId, 0x100, CHILD_PULSE, CompassQuestEffectProc, &size, nullptr);
            FrameSetLayer(effect, 1);
        }
    }

    // Tints a texture for the team and hands it to the image child, releasing the old pair after
    // the control has its new image. If the icon is unlisted or no texture is available the child
    // goes, while the members keep the last pair until the next image or OnDestroy.
    void UpdateIcon (uint32_t icon, uint32_t teamColor) {
        if (!ScoreBoxIconListed(icon) || !s_iconImageList) {
            DestroyChild(m_frameId, CHILD_ICON);
            return;
        }
        FramePointF texDims = {}, texPos = {};
        HGrTexture texture = FrameImageListGetTexture(s_iconImageList, icon, &texDims, &texPos);
        if (!texture) {
            DestroyChild(m_frameId, CHILD_ICON);
            return;
        }
        float shift[CONST_COLOR_SHIFT_VALUES];
        ConstColorGetTeamColorShift(teamColor, shift);
        GrTextureAdjustColor(texture, shift[0], shift[1], shift[2], shift[3], shift[4]);
        const uint32_t op = ICON_TEX_OP, arg = ICON_TEX_ARG;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, ICON_MATERIAL_FLAGS, 0);
        FrameId image = FrameGetChild(m_frameId, CHILD_ICON);
        if (!image) {
            CtlImgCreateParam param = { nullptr };
            image = FrameCreate(m_frameId, 0x300, CHILD_ICON, CtlImgProc, &param, nullptr);
            FrameSetMouseFlags(image, 0, FRAME_MOUSE_ALL);
        }
        CtlImgImage shown = { material, texDims, texPos, { SCORE_BOX_ICON, SCORE_BOX_ICON } };
        FrameSendMsg(image, CTL_IMG_MSG_SET_IMAGE, &shown, nullptr);
        // The control keeps its own duplicate; the previous tint goes.
        GrMaterialDestroy(m_iconMaterial);
        GrTextureDestroy(m_iconTexture);
        m_iconMaterial = material;
        m_iconTexture = texture;
    }

    uint32_t    m_code = 0;
    // Handle from FrameAddClass, needed to pop the class again; 0 while the tooltip look is off.
    unsigned    m_tipClass = 0;
    uint32_t    m_seconds = 0;
    HGrTexture  m_iconTexture = nullptr;
    HGrMaterial m_iconMaterial = nullptr;
};

class CScoreBoxPanel : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case UI_MSG_SCORE_SET: {
                UiMsgScore * score = (UiMsgScore *)data;
                if (!score || !score->values) {
                    LogMsg(2, "Score boxes: a record without values dropped");
                    return 0;
                }
                // The child code is the score index, so no separate list of boxes is kept. A new
                // box reads the same record in its OnCreate.
                if (const FrameId box = FrameGetChild(m_frameId, score->index))
                    FrameSendMsg(box, SCORE_BOX_MSG_UPDATE, score, nullptr);
                else
                    FrameCreate(m_frameId, 0x100, score->index, ScoreBoxItemProc, score, nullptr);
                FrameInvalidateLayout(m_frameId);
                return 0;
            }
            case UI_MSG_SCORE_REMOVED:
                if (data)
                    DestroyChild(m_frameId, *(const uint32_t *)data);
                return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    void OnCreate (void *) override {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameSubscribeMsg(m_frameId, UI_MSG_SCORE_SET);
        FrameSubscribeMsg(m_frameId, UI_MSG_SCORE_REMOVED);
    }

    // The centre is mapped from the parent's coordinates to the root's so that it can be compared
    // with the root size. A move that leaves the flags as they were asks for no layout.
    void OnMoved (void *) override {
        FramePointF position, centre;
        FrameSizeF size, root;
        FrameGetRects(m_frameId, &position, &size, nullptr, nullptr);
        FrameMapPointBetween(&centre, FrameGetParent(m_frameId),
            { position.x + size.w / 2, position.y + size.h / 2 }, 0);
        FrameGetRootSize(&root);
        const uint32_t flags = ScoreBoxPanelFlags(centre, root, size);
        if (flags != m_flags) {
            m_flags = flags;
            FrameInvalidateLayout(m_frameId);
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        for (uint32_t code = 0; code < SCORE_BOX_PLACED; ++code) {
            const FrameId box = FrameGetChild(m_frameId, code);
            if (!box)
                continue;
            FrameSizeF size = {};
            FrameMeasure(box, &size, { SCORE_BOX_WIDTH, SCORE_BOX_HEIGHT });
            FramePointF at;
            if (ScoreBoxPanelPosition(m_flags, { layout.width, layout.height }, code, size.h, &at))
                FrameSetRect(box, at, { SCORE_BOX_WIDTH, size.h });
        }
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = ScoreBoxPanelMeasure((m_flags & SCORE_BOX_PANEL_TALL) != 0);
    }

private:
    uint32_t m_flags = 0;
};

} // namespace

// The comparisons are strict: a centre exactly in the middle sets neither side flag and a square
// panel is not tall. In a 1280 x 720 root, a 308 x 316 panel centred at 1100, 300 gets all three
// flags, 7.
uint32_t ScoreBoxPanelFlags (const FramePointF & centre, const FrameSizeF & root, const FrameSizeF & panel) {
    return (centre.x > root.w / 2 ? SCORE_BOX_PANEL_RIGHT : 0) | (centre.y < root.h / 2 ? SCORE_BOX_PANEL_LOWER : 0)
         | (panel.w < panel.h ? SCORE_BOX_PANEL_TALL : 0);
}

// Works out the place along the panel's long side and across it, then swaps the two for a tall
// panel. For a 466 x 208 panel with no flags, row is 233 - 233 = 0, so the slots of boxes 1, 0 and
// 2 start at 0, 158 and 316 with y 108, and that of box 3 at 158, 0. A box 0 that is 60 high then
// moves up by 40 to y 148.
bool ScoreBoxPanelPosition (uint32_t flags, const FrameSizeF & panel, uint32_t code, float boxHeight,
        FramePointF * at) {
    if (code >= SCORE_BOX_PLACED)
        return false;
    const bool tall = (flags & SCORE_BOX_PANEL_TALL) != 0;
    const float length = tall ? panel.h : panel.w;
    const float e = tall ? SCORE_BOX_HEIGHT : SCORE_BOX_WIDTH;
    float c, d, g;
    // c is the row's offset across the panel, d and g the signed step and gap from there to box 3.
    // Both signs flip with the edge, so that box 3 moves into the panel.
    if (tall) {
        const bool right = (flags & SCORE_BOX_PANEL_RIGHT) != 0;
        c = right ? panel.w - SCORE_BOX_WIDTH : 0;
        d = right ? -SCORE_BOX_WIDTH : SCORE_BOX_WIDTH;
        g = right ? -GAP : GAP;
    }
    else {
        const bool lower = (flags & SCORE_BOX_PANEL_LOWER) != 0;
        c = lower ? 0 : panel.h - SCORE_BOX_HEIGHT;
        d = lower ? SCORE_BOX_HEIGHT : -SCORE_BOX_HEIGHT;
        g = lower ? GAP : -GAP;
    }
    const float middle = length / 2;
    // Half of three boxes and two gaps, so that the row is centred whatever the panel's length.
    const float row = middle - (1.5f * e + GAP);
    float along = 0, across = c;
    switch (code) {
        case 1: along = row; break;
        case 0: along = row + (e + GAP); break;
        case 2: along = row + 2 * (e + GAP); break;
        case 4: along = middle - (e + 4); break;
        case 5: along = middle + 4; break;
        case 3: along = middle - e / 2; across = c + d + g; break;
    }
    *at = tall ? FramePointF{ across, along } : FramePointF{ along, across };
    // Each box sits against the far edge of its 100-high slot.
    at->y += SCORE_BOX_HEIGHT - boxHeight;
    return true;
}

// The sizes are what the slots fill: 466 = 3 * 150 + 2 * 8 and 208 = 2 * 100 + 8, or 308 = 2 * 150
// + 8 and 316 = 3 * 100 + 2 * 8. Being literals, they have to be changed along with the box size
// or gap.
FrameSizeF ScoreBoxPanelMeasure (bool tall) {
    return tall ? FrameSizeF{ 308, 316 } : FrameSizeF{ 466, 208 };
}

// Guards the image list lookup: 11 to 13, 15 and values from 18 up make UpdateIcon remove the
// icon.
bool ScoreBoxIconListed (uint32_t icon) {
    return icon <= 10 || icon == 14 || icon == 16 || icon == 17;
}

uint32_t ScoreBoxProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CScoreBoxPanel>(hdr, data, result);
}

uint32_t ScoreBoxItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CScoreBox, UiArtClassImageListPre<s_iconImageList>>(hdr, data, result);
}
