// The damage monitor and its rows (see gmdmgmonitor.h).
#include "vd/ui/game/gmdmgmonitor.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/skillimage.h"
#include "vd/ui/game/gmtipskill.h"
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/uiicon.h"

namespace {

const uint32_t ROW_STYLES       = 0x100;
const uint32_t COUNT_STYLES     = 0x8101;
const uint32_t TEXT_COLOR       = 0xFFFF8080;
const unsigned TEXT_STYLE       = 7;
const uintptr_t TEXT_OPTION     = 0x10;
const uint32_t ICON_MOUSE       = 0x10;
const float    FADE_SECONDS     = 0.25f;
// A fading row counts as free once its opacity drops below this, so it can be reused slightly
// before it is fully transparent.
const float    FREE_OPACITY     = 0.05f;
const uint32_t FADE_FROM_SOURCE = 4;
const uint32_t STATUS_DEAD      = 0x10;
const float    ICON_SIZE        = 32;
const float    NAME_WIDTH_MIN   = 100;
const float    COUNT_WIDTH_MIN  = 25;
// A share of the root's width: with a root 1600 wide, a row whose right edge lies past 1200 is
// mirrored, with its icon on the right.
const float    RIGHT_SIDE       = 0.75f;
const uint32_t TIP_LEFT         = 10;
const uint32_t TIP_RIGHT        = 12;
const uint32_t PLACE_ICON       = 0x10;
const uint32_t PLACE_COUNT      = 0x82;
const uint32_t PLACE_NAME       = 2;

// The icon's tracks: opacity held at 1, the offset held at (16, 16), the size popping
// from 8 to 48 and settling at 32.
const GmFloaterKey OPACITY_KEYS[] = { { 0, GM_FLOATER_KEY_HOLD, { 1, 0 } } };
const GmFloaterKey OFFSET_KEYS[] = {
    { 0.00f, 2, { 16, 16 } }, { 0.05f, 2, { 16, 16 } }, { 0.10f, 2, { 16, 16 } }, { 0.15f, 2, { 16, 16 } },
    { 0.20f, 2, { 16, 16 } }, { 0.25f, 2, { 16, 16 } }, { 0.30f, 2, { 16, 16 } }, { 0.35f, 2, { 16, 16 } },
    { 0.40f, 2, { 16, 16 } }, { 0.45f, 2, { 16, 16 } },
};
const GmFloaterKey SIZE_KEYS[] = {
    { 0, GM_FLOATER_KEY_HOLD, { 8, 0 } }, { 0.05f, GM_FLOATER_KEY_LINEAR, { 48, 0 } },
    { 0.1f, GM_FLOATER_KEY_LINEAR, { 32, 0 } },
};

// Gives the count and the name the same look and clears their mouse flags, which leaves the icon
// as the part of a row that answers the mouse.
void DressText (FrameId text) {
    uint32_t color = TEXT_COLOR;
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
    FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)TEXT_OPTION, nullptr);
    FrameSetTextStyle(text, TEXT_STYLE);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
}

//===========================================================================
// A row
//===========================================================================
class CRow : public UiCtlInstance {
public:
    // The image list stays null until OnCreate has run, hence the test.
    ~CRow () {
        if (m_images)
            FrameImageListDestroy(m_images);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;
    void     OnRenderElapsed (void * data) override;

private:
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void     SetSkill (const GmDmgEvent & event);
    void     CountText ();
    bool     OnRight () const;

    // Seconds since the last hit. SetSkill zeroes it, OnRenderElapsed raises it, and the monitor
    // compares it to find the oldest row.
    float    m_age = 0;
    // Starts at 1 because a row is created by a hit.
    uint32_t m_count = 1;
    // The one slot in m_images that SetSkill refills for whichever skill the row shows.
    uint32_t m_image = 0;
    HFrameImageList m_images = nullptr;
    // Damage summed over the hits on this row. The monitor does the adding and sends the new total
    // back with DMG_ROW_MSG_SET.
    uint32_t m_total = 0;
    // 0 marks the row as free; the frame itself stays in the list, faded out, until it is reused
    // or removed.
    uint32_t m_skill = 0;
};

// The image list and both texts must exist before SetSkill, which fills them.
void CRow::OnCreate (void * data) {
    m_images = UiIconCreateImageList(10, 0);
    m_image = FrameImageListAllocImage(m_images);
    DressText(FrameCreate(m_frameId, COUNT_STYLES, DMG_ROW_CHILD_COUNT, CtlTextProc, nullptr, nullptr));
    DressText(FrameCreate(m_frameId, ROW_STYLES, DMG_ROW_CHILD_NAME, CtlTextProc, nullptr, nullptr));
    FrameShow(Child(DMG_ROW_CHILD_COUNT), false);
    ASSERT(data && *(void **)data && "msg.createParam");
    // The data points at the create parameter, which is itself a pointer to the event, so it takes
    // two dereferences to reach it.
    SetSkill(**(const GmDmgEvent * const *)data);
    // Brings the before-draw message whose elapsed time ages and fades the row.
    FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
    FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
}

void CRow::CountText () {
    if (const FrameId count = Child(DMG_ROW_CHILD_COUNT))
        CtlTextSetCodedText(count, TextEncode(DMG_TEXT_COUNT, TEXT_PARAM_NUM_FIRST, m_count, 0));
}

// By the row's left edge on the screen (not within its list, where it is always 0).
bool CRow::OnRight () const {
    // The test uses the right edge, left plus width: with a root 1600 wide, a row at 1000 that is
    // 250 wide ends at 1250, past 1200, and counts as right.
    FramePointF at;
    FrameSizeF size, root;
    FrameGetRects(m_frameId, nullptr, &size, nullptr, nullptr);
    FrameMapPointBetween(&at, m_frameId, { 0, 0 }, 0);
    FrameGetRootSize(&root);
    return at.x + size.w > RIGHT_SIDE * root.w;
}

// Serves a new row, a repeated hit and a reused row alike. It rebuilds the icon each time, so the
// popping animation starts again, and leaves m_count to the RESET and HIT messages.
void CRow::SetSkill (const GmDmgEvent & event) {
    // A reused or repeated row may be partly or wholly faded out, so it is brought back to full
    // opacity.
    FrameFade(m_frameId, 1, 1, FADE_SECONDS, FADE_FROM_SOURCE);
    m_age = 0;
    m_total = event.damage;
    m_skill = event.skill;
    // The skill must be below SKILLS; CMonitor::OnDamage checks this before any row sees the
    // event.
    const ConstSkill & skill = ConstSkillGetData(event.skill);

    HGrModel quad = nullptr;
    // Without the overlays or a material the quad stays null, and the icon child is still created,
    // so the tip has a frame to hang on.
    if (UiIconGetSkillOverlays()) {
        UiIconSetSkill(m_images, m_image, event.skill, 0);
        FramePointF texSize, position;
        HGrMaterial material = FrameImageListGetImage(m_images, m_image, &texSize, &position);
        if (material) {
            quad = Controls::SkillImage::BuildQuad({ 0, 0, 1, 1 }, material, position, texSize);
            GrMaterialDestroy(material);    // the quad holds its own
        }
    }
    // The new icon takes the same child code, so the old one has to go first.
    if (const FrameId old = Child(DMG_ROW_CHILD_ICON))
        FrameDestroy(old);
    // The numbers 1, 10 and 3 are the lengths of the key arrays and must change with them.
    GmEffectFloaterParams floater = {
        quad, { 0, 0, 1, 1 }, { 1, 1 },
        { { OPACITY_KEYS, 1 }, { OFFSET_KEYS, 10 }, { SIZE_KEYS, 3 } },
    };
    const FrameId icon = FrameCreate(m_frameId, ROW_STYLES, DMG_ROW_CHILD_ICON, GmEffectFloaterProc, &floater,
                                     nullptr);
    if (quad)
        HandleClose((HHandle)quad);     // the floater keeps its own
    if (const FrameId name = Child(DMG_ROW_CHILD_NAME))
        CtlTextSetCodedText(name, TextFromId(skill.nameText));
    const TipSkillMsgCreate tip = { event.skill, 0, TIP_SKILL_POWER_GENERAL, 0, 0 };
    FrameSetTip(icon, 0, GmTipSkillProc, &tip, sizeof(tip));
    const bool right = OnRight();
    const FramePointF offset = { right ? -ICON_SIZE : ICON_SIZE, 0 };
    FrameSetTipOptions(icon, right ? TIP_RIGHT : TIP_LEFT, right ? TIP_RIGHT : TIP_LEFT, &offset);
    FrameSetMouseFlags(icon, ICON_MOUSE, 0xFFFFFFFF & ~ICON_MOUSE);
    CountText();
    // The icon is a new frame without margins until OnLayout places it.
    FrameInvalidateLayout(m_frameId);
}

// Age keeps growing while a row is held; holding skips just the fade. A row whose 4.75 s ran out
// under the mouse therefore starts to fade as soon as the mouse leaves.
void CRow::OnRenderElapsed (void * data) {
    m_age += ((const FrameMsgBeforeDraw *)data)->elapsed;
    const uint32_t agent = CharCliAgentGetControlled();
    const bool dead = !MissionCliIsObserver() && agent && AvIsChar(agent) && (AvGetCharFlags(agent) & STATUS_DEAD);
    const FrameId icon = Child(DMG_ROW_CHILD_ICON);
    if (dead || (icon && FrameIsMouseOver(icon)))
        return;
    if (m_age > DMG_ROW_HOLD_SECONDS) {
        FrameFade(m_frameId, 1, 0, FADE_SECONDS, 0);
        // Clearing the skill hands the row back to OnDamage. Until then a new hit of the same
        // skill still finds this row and adds to its total.
        if (FrameGetOpacity(m_frameId) < FREE_OPACITY)
            m_skill = 0;
        FrameInvalidateContent(m_frameId);
    }
}

// Cuts the row's rectangle from one side inwards: icon, count, then name. The side is chosen anew
// on each layout, since the row may have moved across the screen since SetSkill set the tip.
void CRow::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    if (layout->width == 0 || layout->height == 0)
        return;
    const bool right = OnRight();
    const FramePointF offset = { right ? -ICON_SIZE : ICON_SIZE, 0 };
    const FrameId icon = Child(DMG_ROW_CHILD_ICON);
    if (icon)
        FrameSetTipOptions(icon, right ? TIP_RIGHT : TIP_LEFT, right ? TIP_RIGHT : TIP_LEFT, &offset);
    const float t = FrameGetTextHeight(m_frameId) / 2;
    FrameRectF r = { 0, 0, layout->width, layout->height };
    // The inset equals the half text height that GmDmgMonitorRowHeight adds to 32. With text 16
    // high the row is 40, and taking off 8 leaves exactly 32 for the icon.
    FrameMarginsInset(t, FRAME_MARGINS_BOTTOM, &r);
    const uint32_t side = right ? FRAME_MARGINS_RIGHT : FRAME_MARGINS_LEFT;
    if (icon) {
        FrameMarginsParams square = { FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                                      ICON_SIZE, ICON_SIZE, 0, 0, 0, 0 };
        FrameSetMargins(icon, side | PLACE_ICON, &r, &square);
    }
    FrameMarginsInset(t + ICON_SIZE, side, &r);
    if (const FrameId count = Child(DMG_ROW_CHILD_COUNT)) {
        // At least 25 wide: a larger count ("x100") takes what it measures.
        FrameMarginsParams width = { FrameMarginsParams::INPUT_WIDTH_MIN, COUNT_WIDTH_MIN, 0, 0, 0, 0, 0 };
        FrameSetMargins(count, side | PLACE_COUNT, &r, &width);
    }
    FrameMarginsInset(2 * t, side, &r);
    if (const FrameId name = Child(DMG_ROW_CHILD_NAME)) {
        // Below 100 units the name is hidden rather than squeezed; icon and count stay.
        const bool room = r.x1 - r.x0 >= NAME_WIDTH_MIN;
        FrameShow(name, room);
        if (room)
            FrameSetMargins(name, side | PLACE_NAME, &r, nullptr);
    }
}

void CRow::OnMeasure (void * data) {
    const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
    *measure->answer = { measure->width, GmDmgMonitorRowHeight(m_frameId) };
}

// The monitor drives a row solely through these messages. RESET and HIT change the count, SET
// changes skill, total and age, and the GET messages write to the result without checking it for
// null.
uint32_t CRow::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case DMG_ROW_MSG_RESET:
            m_count = 1;
            FrameShow(Child(DMG_ROW_CHILD_COUNT), false);
            return 0;
        case DMG_ROW_MSG_GET_AGE:
            *(float *)result = m_age;
            return 0;
        case DMG_ROW_MSG_GET_SKILL:
            ((uint32_t *)result)[0] = m_total;
            ((uint32_t *)result)[1] = m_skill;
            return 0;
        // The count goes from 1 to 2 on the first HIT, so 2 is the lowest number that becomes
        // visible.
        case DMG_ROW_MSG_HIT:
            ++m_count;
            CountText();
            FrameShow(Child(DMG_ROW_CHILD_COUNT), true);
            return 0;
        case DMG_ROW_MSG_SET:
            SetSkill(*(const GmDmgEvent *)data);
            return 0;
        case DMG_ROW_MSG_GET_COUNT:
            *(uint32_t *)result = m_count;
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

//===========================================================================
// The window
//===========================================================================
class CMonitor : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void *) override {
        m_layout.SetFrame(m_frameId);
        FrameSubscribeMsg(m_frameId, AV_UI_MSG_DAMAGE_TAKEN);
        const FrameId list = FrameCreate(m_frameId, 0, DMG_MONITOR_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameSetMouseFlags(list, 0, 0xFFFFFFFF);
    }
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;

private:
    FrameId  List () const { return FrameGetChild(m_frameId, DMG_MONITOR_CHILD_LIST); }
    void     OnDamage (const GmDmgEvent & event);

    Ui::CLayout m_layout;
    float    m_width = 0;
    // The last non-empty height laid out. It is 0 before the first layout, so OnDamage adds no row
    // until then.
    float    m_height = 0;
    // Counts up with each added row, so a new row does not take the item number of one removed
    // earlier.
    uint32_t m_nextItem = 0;
};

void CMonitor::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    if (layout->width == 0 || layout->height == 0)
        return;
    m_width = layout->width;
    m_height = layout->height;
    const FrameId list = List();
    FrameRectF r = { 0, 0, m_width, m_height };
    FrameSetMargins(list, FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &r, nullptr);
    // Rounds to the nearest row, while OnDamage adds a row only if it fits whole. With rows 40
    // high, a height of 110 gives 2.75, so three existing rows may stay, but a third would not be
    // added.
    const unsigned n = (unsigned)std::lround(m_height / GmDmgMonitorRowHeight(m_frameId));
    // Rows past the n-th go, from the end.
    for (;;) {
        FrameId last = 0;
        uint32_t lastItem = 0;
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_LAST, 0, &last, &lastItem);
        unsigned count = 0;
        // Counted afresh on each pass; the loop relies on the removal below having lowered the
        // number.
        for (FrameId row = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); row;
             row = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, row))
            ++count;
        if (!last || count <= n)
            break;
        FrameSendMsg(list, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)lastItem, nullptr);
    }
}

// The layout's size when it has one; otherwise the answer stays open and the window keeps
// the size its form gives it (the rows never size the window).
void CMonitor::OnMeasure (void * data) {
    const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
    const FrameSizeF size = m_layout.Measure({ measure->width, measure->height });
    if (size.w != 0 || size.h != 0)
        *measure->answer = size;
}

// Looks for a row in a fixed order: one already showing the skill, then the first free one, then a
// new one if it fits, and last the one longest without a hit.
void CMonitor::OnDamage (const GmDmgEvent & event) {
    // Free rows report skill 0, so an event with skill 0 must not reach the search, where it would
    // match one of them.
    if (!event.skill)
        return;
    if (event.skill >= SKILLS) {
        LogMsg(2, "Damage names skill %u, which the tables do not have: no row", event.skill);
        return;
    }
    HelpGuideAddSkill(event.skill);
    const FrameId list = List();
    FrameId free = 0, oldest = 0;
    float oldestAge = -1;
    unsigned rows = 0;
    for (FrameId row = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); row;
         row = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, row), ++rows) {
        uint32_t skill[2] = {};
        FrameSendMsg(row, DMG_ROW_MSG_GET_SKILL, nullptr, skill);
        if (skill[1] == event.skill) {
            // A row with 40 damage hit for 15 more is sent 55, because SET replaces the total. HIT
            // then raises the count, which SET leaves alone.
            const GmDmgEvent sum = { skill[0] + event.damage, event.skill };
            FrameSendMsg(row, DMG_ROW_MSG_SET, (void *)&sum, nullptr);
            FrameSendMsg(row, DMG_ROW_MSG_HIT, nullptr, nullptr);
            return;
        }
        if (!skill[1] && !free)
            free = row;
        float age = 0;
        FrameSendMsg(row, DMG_ROW_MSG_GET_AGE, nullptr, &age);
        // Starting from -1 lets a row of age 0 qualify, and the strict comparison keeps the
        // earlier row on a tie.
        if (age > oldestAge) {
            oldestAge = age;
            oldest = row;
        }
    }
    // With rows 40 high in a window of 130, a third row needs 120 and is added; a fourth would
    // need 160, so an old row is reused.
    if (!free && (float)(rows + 1) * GmDmgMonitorRowHeight(m_frameId) <= m_height) {
        CtlFrameListAddItem(list, ROW_STYLES, m_nextItem++, GmDmgMonitorRowProc, (void *)&event);
        return;
    }
    const FrameId reuse = free ? free : oldest;
    if (!reuse)
        return;     // a window too small for one row
    // SET does not touch the count, so without RESET the new skill would inherit the old row's
    // hits.
    FrameSendMsg(reuse, DMG_ROW_MSG_RESET, nullptr, nullptr);
    FrameSendMsg(reuse, DMG_ROW_MSG_SET, (void *)&event, nullptr);
}

uint32_t CMonitor::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == AV_UI_MSG_DAMAGE_TAKEN) {
        if (data)
            OnDamage(*(const GmDmgEvent *)data);
        return 0;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

// Rows measure themselves with this and the monitor divides its height by it, so both must keep
// using the same value. The 32 matches ICON_SIZE.
float GmDmgMonitorRowHeight (FrameId frame) {
    return FrameGetTextHeight(frame) / 2 + 32;
}

uint32_t GmDmgMonitorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CMonitor>(hdr, data, result);
}

uint32_t GmDmgMonitorRowProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CRow>(hdr, data, result);
}
