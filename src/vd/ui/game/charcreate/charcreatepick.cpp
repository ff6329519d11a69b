// The appearance pick grids of character creation (see charcreatepick.h).
#include "vd/ui/game/charcreate/charcreatepick.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/composite/composite.h"
#include "vd/const/constcharcolor.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/game/charcreate/charcreatectx.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/ui.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uismooth.h"

namespace {

// Passed as the style of the four grid frames the group creates. The label, background and
// selection frames inside a grid are created with style 0.
const uint32_t GRID_STYLE          = 0x100;
const uint32_t CELL_STYLE          = 0x18200;
// Stacking inside a grid: background on layer 0, resting cells on 1, a grown cell on 2 so that it
// covers its neighbours, and the selection frame on 4, above even a grown cell.
const int      CELL_LAYER          = 1;
const int      CELL_LAYER_RAISED   = 2;
const int      SELECTION_LAYER     = 4;
// Opacity of the background while the grid is inactive. Activate fades between this and 1, and
// OnCreate starts from it.
const float    BACKGROUND_DIM      = 0.1f;
const FrameRectF BACKGROUND_BORDERS = { 13, 10, 11, 13 };
const Coord2u  BACKGROUND_DIMS     = { 128, 128 };
const float    FADE_SECONDS        = 0.5f;
const float    CELL_TIMER_STEP     = 1.0f / 60;
// The fill and fade timers can share code 0 because they are set on different frames: the fill
// timer on the grid, the fade timer on a cell. A second timer on either frame would need a code of
// its own.
const uint32_t TIMER_FILL          = 0;
const uint32_t TIMER_FADE          = 0;
const float    HOLD_MAX            = 2;      // seconds a cell's pose stays frozen: out of step
// As an unsigned value this is 0xFFFFFFF0: the low four bits are clear and the rest are set.
const uint32_t HIDE_MASK           = (uint32_t)-16;
const uint32_t SOUND_PICK          = 175330;
const uint32_t ART_CELL_FRAME      = 164435;
const float    CELL_FRAME_GROWTH   = 2.5f;
const uint32_t ART_LABEL_STRIP     = 164439;
const uint32_t ART_OP              = 7;
const uint32_t LABEL_TEXT_STYLE    = 8;
const uint32_t LABEL_COLOR         = 0xFFFFEAB8;
const uint32_t LABEL_DRAW_FLAGS    = 16;
const float    LABEL_LEFT          = 8;
const float    LABEL_BELOW_TOP     = 24;
const uint32_t KEY_FLAGS           = FRAME_KEY_ANY_MODIFIERS;
// The four arrow codes must stay consecutive, from KEY_DOWN to KEY_UP: the grid registers them
// with a loop over that range and OnKeyDown filters with the same two bounds.
const uint32_t KEY_DOWN            = 28;
const uint32_t KEY_LEFT            = 29;
const uint32_t KEY_RIGHT           = 30;
const uint32_t KEY_UP              = 31;
const uint32_t STATE_UNSEEN        = 3;     // the grid is made in the appearance state

// Grid geometry beyond the header's.
const float    GRID_LEFT           = 8;
const float    GRID_TOP            = 23;
const float    GRID_EXTRA          = 27;
const float    SELECTION_LEFT      = 8.099999f;
const float    SELECTION_DOWN      = 7.0999994f;
const float    SELECTION_EDGE      = 85.1f;

// The group's layout.
const float    GROUP_SIDE          = 20;
const float    GROUP_BOTTOM        = 36;
const float    GROUP_GAP           = 40;

// One grid of the group. The group takes name, property and zoom from here and hands the last two
// to the grid in its create param; the grid then looks its row up again by property, to find the
// title.
struct GridRow {
    const wchar_t * name;
    uint32_t        property;
    uint32_t        zoom;
    TextId          title;
};
// The row index is also the grid's child code in the group, so the order must follow the
// CHARCREATE_APPEARANCE_ codes noted beside the rows. The assertion below compares the number of
// rows, not their order.
const GridRow s_grids[] = {
    { L"HairStyle", CHAR_APPEARANCE_HAIR_STYLE, GM_DOLL_FRAMING_HAIR, 415 },   // CHARCREATE_APPEARANCE_HAIR_STYLE
    { L"HairColor", CHAR_APPEARANCE_HAIR_COLOR, GM_DOLL_FRAMING_HAIR, 416 },   // CHARCREATE_APPEARANCE_HAIR_COLOR
    { L"FaceType",  CHAR_APPEARANCE_FACE,       GM_DOLL_FRAMING_FACE, 419 },   // CHARCREATE_APPEARANCE_FACE
    { L"SkinColor", CHAR_APPEARANCE_SKIN_COLOR, GM_DOLL_FRAMING_HEAD, 417 },   // CHARCREATE_APPEARANCE_SKIN_COLOR
};
static_assert(ARRSIZE(s_grids) == CHARCREATE_APPEARANCE_GRIDS, "s_grids out of step with the grid codes");

void PlayFileSound (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    UiPlaySound(path, false);
}

// The appearance word stores a value, while the grids work with positions in the list offered for
// the race, sex and profession; this converts the stored value to such a position. Callers compare
// the result with the count before using it as a cell index.
uint32_t Current (const CharCreateContext & context, unsigned property) {
    const uint32_t word = context.GetAppearance();
    return CharCreateAppearanceChoiceOf(property, CharCliAppearanceDecode(property, word),
        CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, word), context.GetSex(), context.GetProfession());
}

// The cells a count can show.
unsigned Shown (unsigned count) {
    // With 20 choices 16 cells are shown. The arrow keys still reach choices 16 to 19, because
    // OnKeyDown works with the uncapped count.
    return count < CHARCREATE_PICK_CELLS ? count : CHARCREATE_PICK_CELLS;
}

// The grid's background: the panel art drawn with borders of its own, never hit.
uint32_t BackgroundProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // Answering 0 and returning without FrameDefProc keeps the background, which covers the
        // whole grid, from taking the mouse from the cells.
        case FRAME_MSG_HIT_FRAME:
            *((const FrameMsgHit *)data)->answer = 0;
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (render.layers & 1u) {
                wchar_t path[FILE_ID_MAX_PATH];
                FileIdToPath(UI_FILE_PANEL, path);
                FrameContentAddArtRect(hdr.frameId, render.frame, BACKGROUND_BORDERS, path, BACKGROUND_DIMS, ART_OP,
                    0, 0, nullptr);
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Cell
//===========================================================================
class CPickCell : public UiCtlInstance {
public:
    // The create data points to a pointer to the parameter block. The block is a local of the
    // grid's creation loop, so its fields are copied here; the context is kept by pointer and must
    // outlive the cell.
    void OnCreate (void * data) override {
        const CharCreatePickCellParam * param = data ? *(const CharCreatePickCellParam * const *)data : nullptr;
        ASSERT(param && param->context);
        m_context = param->context;
        m_property = param->property;
        m_index = param->index;
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        // The cell sends the doll message to itself: its base class is GmDollProc (see CellPre).
        // The word shows the character as it is now, with this cell's choice put in.
        FrameSendMsg(m_frameId, DOLL_MSG_SET_APPEARANCE,
            (void *)(uintptr_t)CharCreatePickCellWord(*m_context, m_property, m_index), nullptr);
    }

    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!(render.layers & 1u))
            return;
        // The frame art reaches 2.5 units past the cell on every side: a cell 80 wide gets art
        // from -2.5 to 82.5, 85 wide.
        const FrameRectF rect = { -CELL_FRAME_GROWTH, -CELL_FRAME_GROWTH, render.width + CELL_FRAME_GROWTH,
                                  render.height + CELL_FRAME_GROWTH };
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(ART_CELL_FRAME, path);
        FrameContentAddArt(m_frameId, rect, path, { 64, 64 }, { 0, 0, 64, 64 }, ART_OP, 0, 0, nullptr);
    }

    // Only the context is changed here. The cell does not mark itself as selected; that comes back
    // from the grid as CHARCREATE_PICK_MSG_SELECTED, so a mouse pick and a key press take the same
    // way.
    void OnButtonDown (void *) override {
        m_context->SetAppearance(m_property, m_index);
        PlayFileSound(SOUND_PICK);
    }

    // Non-null data means that the pointer entered. A selected cell is already grown and must stay
    // so, hence it ignores the pointer.
    void OnMouseOver (void * data) override {
        if (m_selected)
            return;
        m_hovered = data != nullptr;
        Grow(m_hovered);
    }

    // One step of the opacity fade. The elapsed time is capped at the duration, so the last step
    // lands exactly on the end opacity, and the timer is set again only while time is left. A fade
    // of duration 0 ends after one step.
    void OnTimer (void * data) override {
        const FrameMsgTimer & timer = *(const FrameMsgTimer *)data;
        if (timer.code != TIMER_FADE)
            return;
        m_fadeElapsed += timer.elapsed;
        if (m_fadeElapsed > m_fade.duration)
            m_fadeElapsed = m_fade.duration;
        // The doll draws itself, past the frame's opacity: it is told the cell's.
        float opacity = Opacity();
        FrameSetOpacity(m_frameId, opacity);
        FrameSendMsg(m_frameId, DOLL_MSG_SET_OPACITY, &opacity, nullptr);
        if (m_fadeElapsed < m_fade.duration)
            FrameTimerSet(m_frameId, TIMER_FADE, CELL_TIMER_STEP);
    }

    // Runs on each tick, not just during growth, so the cell also follows a change of the grid's
    // height. Without tick data the followers advance by 0 seconds and the cell is merely placed
    // again.
    void OnFrameTick (void * data) override {
        const float seconds = data ? ((const FrameMsgTick *)data)->smoothed : 0;
        UiSmoothDamp(&m_offset, seconds);
        UiSmoothDamp(&m_edge, seconds);
        Place();
    }

    // Returns whether the message was handled; CellPre passes that on. The selected flag travels
    // in the data pointer itself, while a fade is passed by address and is ignored when null.
    bool OnMessage (uint32_t msgId, void * data) {
        if (msgId == CHARCREATE_PICK_MSG_SELECTED) {
            const bool selected = data != nullptr;
            // The pointer's leaving went unheard while the cell was selected, so a
            // deselected cell shrinks and counts as not hovered.
            if (selected != m_selected) {
                m_selected = selected;
                m_hovered = false;
                Grow(selected);
            }
            return true;
        }
        if (msgId == CHARCREATE_PICK_MSG_FADE && data) {
            StartFade(*(const CharCreatePickFade *)data);
            return true;
        }
        return false;
    }

private:
    // Linear between start and end: a fade from 0 to 1 over 0.5 seconds stands at 0.25 after 0.125
    // seconds. The test for a duration of 0 gives the end value at once and avoids a division by
    // zero.
    float Opacity () const {
        if (m_fade.duration <= 0)
            return m_fade.end;
        return m_fade.start + m_fadeElapsed / m_fade.duration * (m_fade.end - m_fade.start);
    }

    // Goes on from the opacity reached so far: a fade back halfway takes half the time.
    void StartFade (const CharCreatePickFade & fade) {
        m_fade = fade;
        const float now = FrameGetOpacity(m_frameId);
        float elapsed = 0;
        // Finds the time at which the new fade would have the present opacity. Example: a fade
        // from 1 to 0 over 0.5 seconds, begun at opacity 0.25, gives (0.25 - 1) / (0 - 1) * 0.5 =
        // 0.375, so 0.125 seconds are left. Equal ends or no duration leave the elapsed time at 0,
        // since the division would fail.
        if (fade.end != fade.start && fade.duration > 0)
            elapsed = (now - fade.start) / (fade.end - fade.start) * fade.duration;
        // An opacity outside the range of the new fade would give a time before its start or after
        // its end. Even a fade that is already complete sets the timer once, which sends the final
        // opacity to the doll.
        m_fadeElapsed = elapsed < 0 ? 0 : elapsed > fade.duration ? fade.duration : elapsed;
        FrameTimerSet(m_frameId, TIMER_FADE, CELL_TIMER_STEP);
    }

    // Sets the targets only; OnFrameTick moves the cell towards them. The layer changes at once,
    // so a growing cell is above its neighbours from the first step and a shrinking one drops back
    // immediately.
    void Grow (bool big) {
        m_offset.target = big ? CHARCREATE_PICK_GROWTH : 0;
        m_edge.target = big ? CHARCREATE_PICK_EDGE_BIG : CHARCREATE_PICK_EDGE;
        FrameSetLayer(m_frameId, big ? CELL_LAYER_RAISED : CELL_LAYER);
    }

    // The position is worked out from the parent's current height, because rows are counted down
    // from the grid's top edge. The offset moves the corner out to the left and down while the
    // edge length grows.
    void Place () {
        FrameSizeF grid;
        FrameGetSize(FrameGetParent(m_frameId), &grid);
        const FramePointF at = CharCreatePickCellPosition(m_index, grid.h);
        FrameSetRect(m_frameId, { at.x - m_offset.value, at.y - m_offset.value }, { m_edge.value, m_edge.value });
    }

    CharCreateContext * m_context = nullptr;
    uint32_t       m_property = 0;
    uint32_t       m_index = 0;
    bool           m_hovered = false;
    bool           m_selected = false;
    // Until a fade arrives the duration is 0, for which Opacity returns the end value, 1.
    CharCreatePickFade m_fade = { 0, 1, 0 };
    float          m_fadeElapsed = 0;
    SmoothFollower m_offset = { CHARCREATE_PICK_SMOOTH, 0, 0, 0 };
    // Value and target start equal, so a new cell has its resting size without an animation.
    SmoothFollower m_edge = { CHARCREATE_PICK_SMOOTH, CHARCREATE_PICK_EDGE, CHARCREATE_PICK_EDGE, 0 };
};

// Sees messages before the instance does. The base class question is answered without touching the
// instance. The two pick messages need one, so with an empty slot they are left to the normal
// handling.
bool CellPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
        base.baseProc = GmDollProc;
        base.baseParam = nullptr;
        *answer = 0;
        return true;
    }
    if ((hdr.msgId != CHARCREATE_PICK_MSG_SELECTED && hdr.msgId != CHARCREATE_PICK_MSG_FADE) || !hdr.param
        || !*hdr.param)
        return false;
    *answer = 0;
    return static_cast<CPickCell *>(UiCtlInstanceGet(hdr))->OnMessage(hdr.msgId, data);
}

//===========================================================================
// Grid
//===========================================================================
const uint32_t PICK_MSG_GET_INFO = 90;

// A grid of up to 16 dolls, each showing the character with one choice of one property. The
// context holds the choice; cells and keys write to it, and the CR_MSG_ notices make the grid
// follow. Changes that arrive while the grid is inactive are only noted in m_refill and m_refresh,
// and Activate catches up on them, so that hidden dolls are not rebuilt for nothing.
class CPickGrid : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        const CharCreatePickParam * param = data ? *(const CharCreatePickParam * const *)data : nullptr;
        ASSERT(param && param->context);
        m_context = param->context;
        m_property = param->property;
        const GridRow * row = nullptr;
        for (const GridRow & r : s_grids)
            if (r.property == m_property)
                row = &r;
        // A property without a row in s_grids has no title, so such a grid cannot be made.
        ASSERT(row);

        CtlTextCreateParam text = { TextFromId(row->title) };
        const FrameId label = FrameCreate(m_frameId, 0, CHARCREATE_PICK_CHILD_LABEL, CtlTextProc, &text, L"Label");
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        // The colour is sent by address, the draw flags on the next line as a value in the pointer
        // argument.
        uint32_t color = LABEL_COLOR;
        FrameSendMsg(label, CTLTEXT_MSG_COLOR, &color, nullptr);
        FrameSendMsg(label, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)LABEL_DRAW_FLAGS, nullptr);
        FrameAddClass(label, CharCreateLabelStripProc, 0);

        GmDollFraming framing = { param->zoom, 1 };
        GmDollControl control = { 0, 0, param->zoom };
        for (uint32_t i = 0; i < CHARCREATE_PICK_CELLS; ++i) {
            wchar_t name[16];
            StrPrintf(name, ARRSIZE(name), L"Face%u", i + 1);
            CharCreatePickCellParam cellParam = { m_context, m_property, i };
            // Cell() finds a cell by adding its index to this code, so the codes from
            // CHARCREATE_PICK_CHILD_CELL up must stay free for the 16 cells. All 16 are made at
            // once, hidden; a later change of the count needs no new frames.
            const FrameId cell = FrameCreate(m_frameId, CELL_STYLE, CHARCREATE_PICK_CHILD_CELL + i,
                CharCreatePickCellProc, &cellParam, name);
            FrameSetLayer(cell, CELL_LAYER);
            // The framing made active first: applied to the active framing, it zooms all in.
            FrameSendMsg(cell, DOLL_MSG_SET_CONTROL, &control, nullptr);
            FrameSendMsg(cell, DOLL_MSG_SET_FRAMING, &framing, nullptr);
            FrameSendMsg(cell, DOLL_MSG_SET_HIDDEN_PARTS, (void *)(uintptr_t)HIDE_MASK, nullptr);
            FrameShow(cell, false);
            FrameInvalidateLayout(cell);
        }
        const FrameId background = FrameCreate(m_frameId, 0, CHARCREATE_PICK_CHILD_BACKGROUND, BackgroundProc,
            nullptr, L"Background");
        FrameSetLayer(background, 0);
        FrameSetOpacity(background, BACKGROUND_DIM);
        const FrameId selection = FrameCreate(m_frameId, 0, CHARCREATE_PICK_CHILD_SELECTION, UiCtlAnimSelectionProc,
            nullptr, L"Selection");
        // Starts invisible; Activate fades it in and out with the grid.
        FrameSetOpacity(selection, 0);
        FrameSetLayer(selection, SELECTION_LAYER);

        for (uint32_t msg : { CR_MSG_SEX, CR_MSG_APPEARANCE, CR_MSG_PROFESSION, CR_MSG_SEX_STORE, CR_MSG_STATE })
            FrameSubscribeMsg(m_frameId, msg);
        FrameSetName(m_frameId, L"CharCreate-AppearancePick");
        // The grid is made after the wizard entered the appearance state: the current
        // choice's cell is the selected one from the start, not cell 0.
        MoveSelection();
        for (uint32_t key = KEY_DOWN; key <= KEY_UP; ++key)
            FrameRegisterKey(m_frameId, key, KEY_FLAGS);
    }

    // All four grids register the arrow keys, and only the active one acts on them. The return on
    // a count of 0 is needed because CharCreatePickNavigate asserts a count. The result goes to
    // the context, from where the selection follows.
    void OnKeyDown (void * data) override {
        const FrameKeyMsg & key = *(const FrameKeyMsg *)data;
        if (!m_active || key.key < KEY_DOWN || key.key > KEY_UP)
            return;
        const unsigned count = Count();
        if (!count)
            return;
        const uint32_t current = Current(*m_context, m_property);
        if (current >= count)
            LogMsg(2, "Appearance grid %u: stored choice %u outside its %u choices; moving from 0", m_property,
                current, count);
        m_context->SetAppearance(m_property, CharCreatePickNavigate(key.key, current, count));
    }

    void OnTimer (void * data) override {
        if (((const FrameMsgTimer *)data)->code == TIMER_FILL)
            FillStep();
    }

    // The label and the selection frame are placed from the height given here, because both hang
    // from the top edge: y grows upwards, so the label's lower edge lies 24 below the top.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(Child(CHARCREATE_PICK_CHILD_BACKGROUND), { 0, 0 }, { layout.width, layout.height });
        FrameSizeF label;
        FrameMeasure(Child(CHARCREATE_PICK_CHILD_LABEL), &label, { 0, 0 });
        FrameSetRect(Child(CHARCREATE_PICK_CHILD_LABEL), { LABEL_LEFT, layout.height - LABEL_BELOW_TOP }, label);
        PlaceSelection(layout.height);
    }

    // The height depends on the number of rows, so a change of sex or profession can change it;
    // the group lays out its columns again for that reason.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { CHARCREATE_PICK_WIDTH, CharCreatePickGridHeight(Count()) };
    }

    bool OnMessage (uint32_t msgId, void * data, void * result) {
        switch (msgId) {
            case CHARCREATE_PICK_MSG_ACTIVATE:
                Activate((uint32_t)(uintptr_t)data);
                return true;
            // A change of the grid's own property moves the selection only, since
            // CharCreatePickCellWord replaces that field in every cell. Another property shows on
            // all the dolls, so they are rebuilt. Height is left out because the cell word fixes
            // it, and profession because CR_MSG_PROFESSION brings a full refresh. Missing data is
            // read as CHAR_APPEARANCES, which no row of s_grids names.
            case CR_MSG_APPEARANCE: {
                const uint32_t property = data ? *(const uint32_t *)data : CHAR_APPEARANCES;
                if (property == m_property)
                    MoveSelection();
                else if (property != CHAR_APPEARANCE_HEIGHT && property != CHAR_APPEARANCE_PROFESSION) {
                    m_refill = true;
                    if (m_active)
                        RestartFill();
                }
                return true;
            }
            case CR_MSG_SEX:
            case CR_MSG_PROFESSION:
            case CR_MSG_SEX_STORE:
                // The list of choices itself may be different now, so the layout is updated for
                // the new row count before the cells get their new words. An inactive grid keeps
                // the flag until it is activated.
                m_refresh = true;
                FrameUpdateLayout(m_frameId);
                if (m_active)
                    Refresh();
                return true;
            case CR_MSG_STATE: {
                // The state is read from the context, not from the message. Only the step into the
                // appearance state counts; a repeated notice while in it does nothing more.
                const uint32_t state = m_context->GetState();
                const bool entering = state == CREATE_STATE_APPEARANCE && m_state != CREATE_STATE_APPEARANCE;
                m_state = state;
                if (entering) {
                    // Activate outside the appearance state records the flag and returns, so it is
                    // run again here with the recorded value. m_state must already be updated, or
                    // it would return early again.
                    Activate(m_active);
                    MoveSelection();
                    for (unsigned i = 0; i < Shown(Count()); ++i)
                        FrameInvalidateLayout(Cell(i));
                }
                return true;
            }
            case PICK_MSG_GET_INFO:
                if (!result)
                    return false;
                *(CharCreatePickInfo *)result = { m_property, m_active, m_state, m_refill, m_refresh, m_filled };
                return true;
            default:
                return false;
        }
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId Cell (unsigned index) const { return Child(CHARCREATE_PICK_CHILD_CELL + index); }
    unsigned Count () const { return CharCreatePickGetCount(*m_context, m_property); }

    // Switches the grid between bright and usable, and dimmed with its dolls faded out. Repeating
    // a value is allowed: the group sends it on every change of the frame under the mouse within a
    // grid, and the cells carry on from their present opacity.
    void Activate (uint32_t active) {
        m_active = active;
        if (m_state != CREATE_STATE_APPEARANCE)
            return;
        const unsigned shown = Shown(Count());
        const CharCreatePickFade fade = active ? CharCreatePickFade { 0, 1, FADE_SECONDS }
                                               : CharCreatePickFade { 1, 0, FADE_SECONDS };
        for (unsigned i = 0; i < CHARCREATE_PICK_CELLS; ++i) {
            const FrameId cell = Cell(i);
            // Cells past the last choice are hidden outright and get no fade.
            if (i >= shown) {
                FrameShow(cell, false);
                continue;
            }
            FrameSendMsg(cell, CHARCREATE_PICK_MSG_FADE, (void *)&fade, nullptr);
            if (active) {
                FrameShow(cell, true);
                float hold = RandFloatRange(0, HOLD_MAX);
                FrameSendMsg(cell, DOLL_MSG_HOLD_POSE, &hold, nullptr);
            }
        }
        // Work put off while inactive is done now: first the refresh, which sets all shown cells
        // at once, then the refill, one cell a step. Taking the focus brings the arrow keys to
        // this grid.
        if (active) {
            if (m_refresh)
                Refresh();
            if (m_refill)
                RestartFill();
            FrameFade(Child(CHARCREATE_PICK_CHILD_BACKGROUND), BACKGROUND_DIM, 1, FADE_SECONDS, 0);
            FrameFade(Child(CHARCREATE_PICK_CHILD_SELECTION), 0, 1, FADE_SECONDS, 0);
            FrameSetFocus(m_frameId);
        }
        else {
            FrameFade(Child(CHARCREATE_PICK_CHILD_BACKGROUND), 1, BACKGROUND_DIM, FADE_SECONDS, 0);
            FrameFade(Child(CHARCREATE_PICK_CHILD_SELECTION), 1, 0, FADE_SECONDS, 0);
        }
    }

    // Killing the timer first keeps a single chain of steps running when several changes follow
    // each other quickly; the filling simply starts over. The first cell is rebuilt at once, the
    // others by timer.
    void RestartFill () {
        m_refill = false;
        FrameTimerKill(m_frameId, TIMER_FILL);
        m_filled = 0;
        FillStep();
    }

    // One cell a step, so that rebuilding up to 16 dolls spreads over half a second.
    void FillStep () {
        // The count is read anew at every step. If it has dropped to m_filled or below, the chain
        // ends here without another timer.
        const unsigned shown = Shown(Count());
        if (m_filled >= shown)
            return;
        FrameSendMsg(Cell(m_filled), DOLL_MSG_SET_APPEARANCE,
            (void *)(uintptr_t)CharCreatePickCellWord(*m_context, m_property, m_filled), nullptr);
        if (++m_filled < shown)
            FrameTimerSet(m_frameId, TIMER_FILL, CHARCREATE_PICK_FILL_STEP);
    }

    // Unlike the stepwise fill, this sets all shown cells in one go, so that none is left with a
    // choice from the old sex or profession.
    void Refresh () {
        m_refresh = false;
        const unsigned shown = Shown(Count());
        for (unsigned i = 0; i < shown; ++i)
            FrameSendMsg(Cell(i), DOLL_MSG_SET_APPEARANCE,
                (void *)(uintptr_t)CharCreatePickCellWord(*m_context, m_property, i), nullptr);
        MoveSelection();
    }

    // Tells each shown cell whether it is the current choice; a cell ignores a repeated value, so
    // calling this often is cheap. Cells beyond the count are hidden here, while showing them is
    // left to Activate.
    void MoveSelection () {
        const unsigned shown = Shown(Count());
        const uint32_t current = Current(*m_context, m_property);
        for (unsigned i = 0; i < CHARCREATE_PICK_CELLS; ++i) {
            if (i < shown)
                FrameSendMsg(Cell(i), CHARCREATE_PICK_MSG_SELECTED, (void *)(uintptr_t)(i == current), nullptr);
            else
                FrameShow(Cell(i), false);
        }
        FrameSizeF size;
        FrameGetSize(m_frameId, &size);
        PlaceSelection(size.h);
    }

    // A choice without a cell (beyond 16, or outside the list) leaves the frame where it was.
    void PlaceSelection (float height) {
        const uint32_t current = Current(*m_context, m_property);
        if (current >= Shown(Count()))
            return;
        // The frame is larger than a resting cell's offset from the grid's edge: for choice 0 the
        // cell starts at x = 8 and the frame at 8 - 8.1, about -0.1.
        const FramePointF at = CharCreatePickCellPosition(current, height);
        FrameSetRect(Child(CHARCREATE_PICK_CHILD_SELECTION), { at.x - SELECTION_LEFT, at.y - SELECTION_DOWN },
            { SELECTION_EDGE, SELECTION_EDGE });
    }

    CharCreateContext * m_context = nullptr;
    uint32_t m_property = 0;
    uint32_t m_active = 0;
    uint32_t m_state = STATE_UNSEEN;
    // Set when another property changed; the dolls still show the old one. Cleared by RestartFill.
    bool     m_refill = false;
    // Set when sex or profession changed and the list of choices may differ. Cleared by Refresh.
    bool     m_refresh = false;
    // Number of cells done in the running fill, and so the index of the next one.
    unsigned m_filled = 0;
};

// Messages below FRAME_MSG_EX, such as creation, layout and keys, go on to the instance's own
// handlers. From there up they are offered to OnMessage, provided the instance exists.
bool GridPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (hdr.msgId < FRAME_MSG_EX || !hdr.param || !*hdr.param)
        return false;
    *answer = 0;
    return static_cast<CPickGrid *>(UiCtlInstanceGet(hdr))->OnMessage(hdr.msgId, data, result);
}

//===========================================================================
// Group
//===========================================================================
class CAppearanceGroup : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        m_context = data ? *(CharCreateContext * const *)data : nullptr;
        ASSERT(m_context && "msg.createParam");
        // The loop index is child code and row of s_grids at once. The parameter block lives for
        // one pass only, so the grid copies what it needs.
        for (uint32_t code = 0; code < CHARCREATE_APPEARANCE_GRIDS; ++code) {
            CharCreatePickParam param = { m_context, s_grids[code].property, s_grids[code].zoom };
            FrameCreate(m_frameId, GRID_STYLE, code, CharCreatePickProc, &param, s_grids[code].name);
        }
        FrameSetName(m_frameId, L"CharCreate-AppearanceGroup");
        for (uint32_t msg : { CR_MSG_SEX, CR_MSG_PROFESSION, FRAME_MSG_MOUSE_FRAME })
            FrameSubscribeMsg(m_frameId, msg);
        for (uint32_t code = 0; code < CHARCREATE_APPEARANCE_GRIDS; ++code)
            FrameInvalidateLayout(FrameGetChild(m_frameId, code));
        // One grid has to start active, as the mouse may not yet be over any; the hair style grid
        // is chosen.
        FrameSendMsg(FrameGetChild(m_frameId, CHARCREATE_APPEARANCE_HAIR_STYLE), CHARCREATE_PICK_MSG_ACTIVATE,
            (void *)(uintptr_t)1, nullptr);
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        Column(CHARCREATE_APPEARANCE_HAIR_STYLE, CHARCREATE_APPEARANCE_HAIR_COLOR, false, layout.width);
        Column(CHARCREATE_APPEARANCE_FACE, CHARCREATE_APPEARANCE_SKIN_COLOR, true, layout.width);
    }

    // The first grid that is or holds the frame under the mouse becomes the active one.
    void OnMouseFrame (const FrameMouseFrameMsg & msg) {
        // With no frame under the mouse the active grid stays as it is. The same holds further
        // down for a frame outside all grids.
        if (!msg.newId)
            return;
        // The number of grids serves as "none found": it is no valid code, and the loop runs on as
        // long as it is still there.
        uint32_t hit = CHARCREATE_APPEARANCE_GRIDS;
        for (uint32_t code = 0; code < CHARCREATE_APPEARANCE_GRIDS && hit == CHARCREATE_APPEARANCE_GRIDS; ++code)
            if (FrameIsAncestor(FrameGetChild(m_frameId, code), msg.newId))
                hit = code;
        if (hit == CHARCREATE_APPEARANCE_GRIDS)
            return;
        // Every grid is told, not just the one that was hit, so the formerly active one is
        // switched off in the same pass.
        for (uint32_t code = 0; code < CHARCREATE_APPEARANCE_GRIDS; ++code)
            FrameSendMsg(FrameGetChild(m_frameId, code), CHARCREATE_PICK_MSG_ACTIVATE,
                (void *)(uintptr_t)(code == hit), nullptr);
    }

    void OnRelayout () { FrameInvalidateLayout(m_frameId); }

private:
    // Places two grids one above the other, at their measured sizes, from the bottom up. In a
    // group 1000 wide, a right-hand lower grid of 300 by 200 goes to x = 1000 - 20 - 300 = 680, y
    // = 36, and the upper one to y = 36 + 200 + 40 = 276.
    void Column (uint32_t lower, uint32_t upper, bool right, float width) {
        FrameSizeF low, high;
        const FrameId lowId = FrameGetChild(m_frameId, lower), highId = FrameGetChild(m_frameId, upper);
        FrameMeasure(lowId, &low, { 0, 0 });
        FrameMeasure(highId, &high, { 0, 0 });
        FrameSetRect(lowId, { right ? width - GROUP_SIDE - low.w : GROUP_SIDE, GROUP_BOTTOM }, low);
        FrameSetRect(highId, { right ? width - GROUP_SIDE - high.w : GROUP_SIDE, GROUP_BOTTOM + low.h + GROUP_GAP },
            high);
    }

    CharCreateContext * m_context = nullptr;
};

bool GroupPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // The group's layout places the grids in the whole creation frame.
    if (CharCreateGroupFillsParent(hdr, data, answer))
        return true;
    if (!hdr.param || !*hdr.param)
        return false;
    CAppearanceGroup * group = static_cast<CAppearanceGroup *>(UiCtlInstanceGet(hdr));
    // A mouse notice without data falls through to the return of false, like any message the group
    // does not know.
    if (hdr.msgId == FRAME_MSG_MOUSE_FRAME && data)
        group->OnMouseFrame(*(const FrameMouseFrameMsg *)data);
    else if (hdr.msgId == CR_MSG_SEX || hdr.msgId == CR_MSG_PROFESSION)
        group->OnRelayout();
    else
        return false;
    *answer = 0;
    return true;
}

} // namespace

//===========================================================================
// Exports
//===========================================================================
uint32_t CharCreateAppearanceProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAppearanceGroup, GroupPre>(hdr, data, result);
}

uint32_t CharCreatePickProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The instance slot must exist and still be empty when the frame is created.
    if (hdr.msgId == FRAME_MSG_CREATE)
        ASSERT(hdr.param && !*hdr.param && "!obj");
    return UiCtlInstanceProc<CPickGrid, GridPre>(hdr, data, result);
}

uint32_t CharCreatePickCellProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        ASSERT(hdr.param && !*hdr.param && "!obj");
    return UiCtlInstanceProc<CPickCell, CellPre>(hdr, data, result);
}

uint32_t CharCreateLabelStripProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1u)
            CharCreateDrawLabelStrip(hdr.frameId, render.frame);
    }
    return FrameDefProc(hdr, data, result);
}

void CharCreateDrawLabelStrip (FrameId frame, const FrameRectF & rect) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(ART_LABEL_STRIP, path);
    FrameContentAddArt(frame, rect, path, { 256, 64 }, { 0, 0, 256, 64 }, ART_OP, 0, 0, nullptr);
}

// Shared helper for a frame's message filter: it adds the fill-parent style when the base class is
// asked for, keeping the styles already set, and returns false for everything else so that the
// caller goes on.
bool CharCreateGroupFillsParent (const FrameMsgHdr & hdr, void * data, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    *((FrameMsgBaseClass *)data)->styles |= FRAME_STYLE_FILL_PARENT;
    *answer = 0;
    return true;
}

// The number of choices for the race, sex and profession of the character; the race comes from the
// appearance word. A profession out of range gives 0 before any table is asked, and so does an
// unknown property. With 0 the grid shows no cells and ignores the arrow keys.
unsigned CharCreatePickGetCount (const CharCreateContext & context, unsigned property) {
    const uint32_t word = context.GetAppearance();
    const uint32_t race = CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, word);
    const uint32_t sex = context.GetSex();
    const uint32_t profession = context.GetProfession();
    if (profession >= CHAR_CREATE_PROFESSIONS)
        return 0;
    unsigned count = 0;
    uint32_t colors = 0;
    switch (property) {
        case CHAR_APPEARANCE_FACE:
            CompositeGetIds(sex == 1 ? COMPOSITE_TYPE_FACE_1 : COMPOSITE_TYPE_FACE_0, race,
                profession, &count);
            return count;
        case CHAR_APPEARANCE_HAIR_STYLE:
            CompositeGetIds(sex == 1 ? COMPOSITE_TYPE_HAIR_1 : COMPOSITE_TYPE_HAIR_0, race,
                profession, &count);
            return count;
        case CHAR_APPEARANCE_HAIR_COLOR:
            ConstColorHairGetColors(race, sex, profession, &colors);
            return colors;
        case CHAR_APPEARANCE_SKIN_COLOR:
            ConstColorSkinGetColors(race, sex, profession, &colors);
            return colors;
        default:
            return 0;
    }
}

// Moves within rows of four and wraps around; the 4 must agree with CHARCREATE_PICK_COLUMNS, which
// places the cells. Left and right run through the whole list, up and down stay in the column.
// With 10 choices, down from 6 gives 10, which is too far, so 6 % 4 = 2.
uint32_t CharCreatePickNavigate (uint32_t key, uint32_t current, uint32_t count) {
    ASSERT(count);
    const int n = (int)count;
    const int l = current < count ? (int)current : 0;
    int next = l;
    switch (key) {
        case KEY_DOWN:
            next = l + 4 >= n ? l % 4 : l + 4;
            break;
        case KEY_LEFT:
            next = l - 1 < 0 ? n - 1 : l - 1;
            break;
        case KEY_RIGHT:
            next = l + 1 >= n ? 0 : l + 1;
            break;
        case KEY_UP:
            next = l - 4;
            if (next < 0) {
                // Adds the full rows, rounded up, to wrap to the last row. With 10 choices that is
                // 12: up from 1 gives -3 + 12 = 9. From 2 it gives 10, an empty place in the last
                // row, so one row less leads to 6. One step back is enough, as only the last row
                // can be incomplete.
                next += (n + 3) / 4 * 4;
                if (next >= n)
                    next -= 4;
            }
            break;
        default:
            break;
    }
    ASSERT(next >= 0 && next < n && "newValue >= 0 && newValue < (signed)valueCount");
    return (uint32_t)next;
}

// The lower left corner of a cell. Since y grows upwards, row 0 is the highest, and the corner is
// a whole step plus 23 below the grid's top.
FramePointF CharCreatePickCellPosition (unsigned choice, float gridHeight) {
    return { (float)(choice % CHARCREATE_PICK_COLUMNS) * CHARCREATE_PICK_STEP + GRID_LEFT,
             gridHeight - (float)(choice / CHARCREATE_PICK_COLUMNS + 1) * CHARCREATE_PICK_STEP - GRID_TOP };
}

// Rounds up to whole rows. The 27 extra units cover the 23 above the cells and leave the last
// row's corner at y = 4; without choices the height is just 27.
float CharCreatePickGridHeight (unsigned count) {
    return (float)((count + CHARCREATE_PICK_COLUMNS - 1) / CHARCREATE_PICK_COLUMNS) * CHARCREATE_PICK_STEP
        + GRID_EXTRA;
}

uint32_t CharCreatePickCellWord (const CharCreateContext & context, unsigned property, uint32_t choice) {
    const uint32_t word = context.GetAppearance();
    const uint32_t race = CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, word);
    const uint32_t value = CharCreateAppearanceValueOf(property, choice, race, context.GetSex(),
        context.GetProfession());
    // Encoding all ones yields the mask of the property's field. The field must be cleared first,
    // because the new value is put in with OR: an old 5 and a new 2 would otherwise become 7.
    // Height needs no clearing, since all its bits are set, which gives every doll the same
    // height.
    const uint32_t cleared = word & ~CharCliAppearanceEncode(property, ~0u);
    return cleared | CharCliAppearanceEncode(property, value) | CharCliAppearanceEncode(CHAR_APPEARANCE_HEIGHT, ~0u);
}

// Returns false for an invalid frame or one that is not a pick grid. The info is cleared before
// the message is sent, so it holds zeros if the grid does not answer.
bool CharCreatePickGetInfo (FrameId grid, CharCreatePickInfo * info) {
    ASSERT(info);
    if (!FrameIsValid(grid) || !FrameHasClass(grid, CharCreatePickProc))
        return false;
    *info = {};
    FrameSendMsg(grid, PICK_MSG_GET_INFO, nullptr, info);
    return true;
}
