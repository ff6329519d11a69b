// The hint entry (see gmhint.h).
#include "vd/ui/game/gmhint.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/gmapi.h"
#include "vd/ui/game/gmqueueentry.h"
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/uimsg.h"

namespace {

// Carries one hint box from its create param to its turn on the screen. OnCreate builds the
// children, a text and at most one side child (picture or skill icon); OnChildNotify passes the
// reading time to Ready once the text has arrived, and Show starts the timed display and
// broadcasts the kind. OnMeasure and OnLayout both take the side child from Side and its edge from
// m_left, so the size asked for agrees with the placement; OnMoved keeps m_left current.
const uint32_t CHILD_TEXT        = 0;
const uint32_t CHILD_PICTURE     = 1;
const uint32_t CHILD_SKILL       = 2;
const uint32_t TEXT_STYLES       = 0x300;
const uint32_t PICTURE_STYLES    = CTL_IMG_STYLE_FIT;
const unsigned FRAME_TEXT_STYLE  = 7;
const float    PICTURE_SIZE      = 96;
const float    SKILL_SIZE        = 64;
const float    GAP               = 4;
const float    FADE_SECONDS      = 1;

// Kinds 6..13 name a skill bar slot of the controlled character.
const uint32_t KIND_SKILL_FIRST  = 6;
// Inclusive: kinds 6 to 13 give slots 0 to 7, so kind 9 shows the skill of slot 3.
const uint32_t KIND_SKILL_LAST   = 13;

const uint32_t PICTURE_TEXFLAGS  = 0x10;
const uint32_t PICTURE_TEXOP     = 7;
const uint32_t PICTURE_LAYERFLAGS = 0x12;
const uint32_t PICTURE_MATERIAL  = 0x3E0;

// The side picture or icon sits on the side nearest the screen's edge.
const uint32_t PLACE_SIDE_LEFT   = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
const uint32_t PLACE_SIDE_RIGHT  = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT;
const uint32_t PLACE_TEXT        = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H;
const uint32_t MEASURE_TEXT      = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
const uint32_t SIDE_EXACT        = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
// Lower edge of the measuring rectangle. With y growing upwards, a bottom far below zero leaves
// the text room to wrap to the height it needs.
const float    UNBOUNDED         = -10000;

class CHint : public CGmTimedEntry {
public:
    void OnCreate (void * data) override {
        // The create param is the address of a hint pointer, so the hint is two steps away, and
        // both steps must be non-null.
        const UiMsgHint * hint = data ? *(const UiMsgHint * const *)data : nullptr;
        ASSERT(hint && "data.createParam");
        m_kind = hint->flags;
        // 2500 ms gives 2.5. A result of 0 marks a time that is still to come from the text.
        m_seconds = (float)hint->durationMs / 1000;
        // Transparent from the start, so nothing is seen while the entry waits for its turn.
        FrameSetOpacity(m_frameId, 0);
        // Hints come from servers: one with neither a text nor a time would never show
        // nor finish, and would hold every queue; it is dropped and goes at once.
        if (!hint->coded && m_seconds == 0) {
            LogMsg(2, "Hint %u: no text and no time; not shown", hint->hint);
            Drop();
            return;
        }
        FrameSetTextStyle(m_frameId, FRAME_TEXT_STYLE);
        // The kind wins over the picture: a skill kind whose slot is empty gets no side child,
        // even when value names a file.
        if (m_kind >= KIND_SKILL_FIRST && m_kind <= KIND_SKILL_LAST)
            AddSkill(m_kind - KIND_SKILL_FIRST);
        else if (hint->value)
            AddPicture(hint->value);
        if (hint->coded) {
            // FrameCreate gets the address of this local pointer, which is valid only while the
            // call runs.
            const wchar_t * coded = hint->coded;
            const FrameId text = FrameCreate(m_frameId, TEXT_STYLES, CHILD_TEXT, CtlTextMlProc, &coded, nullptr);
            FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        }
    }

    // Once the text is decoded its reading time is known, unless the hint gave one.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != CHILD_TEXT || notify.notifyId != CTL_TEXTML_NOTIFY_ARRIVED || m_seconds != 0)
            return;
        TArray<wchar_t> text;
        CtlTextMlGetText(notify.childId, &text);
        // An empty array may have no buffer to point to, so an empty literal is used for it.
        Ready(GmCalcTextReadSeconds(text.Count() ? text.Ptr() : L""), 0);
    }

    void OnMoved (void * data) override {
        const FrameMsgPlaced & placed = *(const FrameMsgPlaced *)data;
        FramePointF centre;
        // Only x matters here. The middle of the box is mapped out of the parent's coordinates to
        // compare it with the middle of the screen: at a width of 1600, a centre at 700 counts as
        // left and one at 800 as right.
        FrameMapPointBetween(&centre, FrameGetParent(m_frameId), { placed.x + placed.width / 2, 0 }, 0);
        FrameSizeF screen;
        FrameGetRootSize(&screen);
        const bool left = centre.x < screen.w / 2;
        // A new layout is asked for only when the side changes, so moves within one half of the
        // screen cost none.
        if (left != m_left) {
            m_left = left;
            FrameInvalidateLayout(m_frameId);
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF rect = { 0, 0, layout.width, layout.height };
        float size = 0;
        if (const FrameId side = Side(&size)) {
            // The side child is placed first because it takes its width off the rectangle, and the
            // gap takes 4 more: in a box 300 wide, a picture leaves the text 300 - 96 - 4 = 200.
            FrameMarginsParams params = { SIDE_EXACT, size, size, 0, 0, 0, 0 };
            FrameSetMargins(side, m_left ? PLACE_SIDE_LEFT : PLACE_SIDE_RIGHT, &rect, &params);
            FrameMarginsInset(GAP, m_left ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT, &rect);
        }
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT))
            FrameSetMargins(text, PLACE_TEXT, &rect, nullptr);
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameRectF rect = { 0, UNBOUNDED, measure.width, measure.height };
        FrameSizeF occupied = { 0, 0 };
        float size = 0;
        // Same order and sizes as in OnLayout. Measured before the side child, the text would be
        // wrapped at the full width and come out too low for its real place.
        if (const FrameId side = Side(&size)) {
            FrameMarginsParams params = { SIDE_EXACT, size, size, 0, 0, 0, 0 };
            const uint32_t place = m_left ? PLACE_SIDE_LEFT : PLACE_SIDE_RIGHT;
            FrameMarginsMeasure(side, place, &rect, &occupied, &params);
            FrameMarginsAdjust(GAP, place, &rect, &occupied);
        }
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT))
            FrameMarginsMeasure(text, MEASURE_TEXT, &rect, &occupied, nullptr);
        *measure.answer = occupied;
    }

private:
    // The fade-in's second comes on top of the reading time.
    void Show () override {
        // A hint with 5 seconds is therefore started with 6.
        StartShow(m_seconds + FADE_SECONDS);
        FrameBroadcastMsg(UI_MSG_HINT_SHOWN, (void *)(uintptr_t)m_kind, nullptr);
        FrameActivate(m_frameId);
    }

    // The picture, else the skill icon, with its size; 0 for neither.
    FrameId Side (float * size) const {
        // OnCreate makes a picture or an icon but not both, so the order of the two lookups hides
        // nothing. The size is written even when 0 is returned; callers use it only with a child.
        if (const FrameId picture = FrameGetChild(m_frameId, CHILD_PICTURE)) {
            *size = PICTURE_SIZE;
            return picture;
        }
        *size = SKILL_SIZE;
        return FrameGetChild(m_frameId, CHILD_SKILL);
    }

    void AddSkill (unsigned slot) {
        // The slot is read once, at creation; a later change of the skill bar does not reach the
        // icon.
        const uint32_t agent = CharCliAgentGetControlled();
        uint32_t skill = 0, copy = 0;
        if (agent)
            CharCliSkillBarGetSlot(agent, slot, &skill, &copy);
        if (!skill)
            return;
        const FrameId icon = FrameCreate(m_frameId, 0, CHILD_SKILL, GmCtlSkImageProc, nullptr, nullptr);
        FrameSetMouseFlags(icon, 0, FRAME_MOUSE_ALL);
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
    }

    // The picture's file comes with the server's hint: one that cannot be read shows none.
    void AddPicture (uint32_t fileId) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(fileId, path);
        HGrTexture texture = GrTextureCreateFromFile(path, PICTURE_TEXFLAGS);
        if (!texture) {
            LogMsg(2, "Hint: picture file %u cannot be read; the hint shows none", fileId);
            return;
        }
        HGrMaterial material = GrMaterialCreate(1, &texture, &PICTURE_TEXOP, &PICTURE_LAYERFLAGS, nullptr, nullptr,
            PICTURE_MATERIAL, 0);
        // The local texture handle is given up as soon as the material has been made from it; the
        // material's handle goes the same way once the control has been sent the image.
        HandleClose((HHandle)texture);
        ASSERT(material);
        const FrameId picture = FrameCreate(m_frameId, PICTURE_STYLES, CHILD_PICTURE, CtlImgProc, nullptr, nullptr);
        FrameSetMouseFlags(picture, 0, FRAME_MOUSE_ALL);
        CtlImgImage image = {};
        image.material = material;
        // An extent of 1 by 1 from origin 0, 0 covers the whole texture, whatever its pixel size;
        // it is shown at 96 by 96.
        image.texExtent = { 1, 1 };
        image.texOrigin = { 0, 0 };
        image.naturalSize = { PICTURE_SIZE, PICTURE_SIZE };
        FrameSendMsg(picture, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
        HandleClose((HHandle)material);
    }

    uint32_t m_kind = 0;
    // Left is only the starting value; OnMoved corrects it once the box has a place on the screen.
    bool     m_left = true;
};

// Answers the base class question with UiCtlHintProc and returns true; for other messages it
// returns false without touching the answer.
bool HintPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
    base.baseProc = UiCtlHintProc;
    *answer = 0;
    return true;
}

} // namespace

uint32_t GmHintProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CHint, HintPre>(hdr, data, result);
}
