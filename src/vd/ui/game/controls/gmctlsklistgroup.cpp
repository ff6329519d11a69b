// The skill list's groups, entries and icon grid (see gmctlsklistlocal.h).
//
// A group is a collapsible header over a frame list of entries, one entry per copy of a
// skill. An entry shows its copy as a large icon, a small icon or a row with its name and
// costs; its children are rebuilt on every view change. Its name is decoded once at
// creation (the entries' list re-places it then) and again on font changes (it stays).
#include "vd/ui/game/controls/gmctlsklistlocal.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/const/constskill.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/controls/gmctlskstat.h"
#include "vd/ui/game/gmskbar.h"
#include "vd/ui/game/gmskhelpers.h"
#include "vd/ui/game/gmtipskill.h"

namespace {

const uint32_t ITEM_STYLES          = 0x300;
const uint32_t HEADER_STYLES        = 0x300;
const uint32_t ENTRIES_STYLES       = 0x8300;
const uint32_t NAME_STYLES          = 0x80100;
const uint32_t TAG_STYLES           = 0x88100;
const uint32_t STAT_STYLES          = 0x100;
const unsigned TAG_TEXT_STYLE       = 2;
const uint32_t FLAG_DESATURATED     = 0x1;
const uint32_t FLAG_TAG_A           = 0x2;
const uint32_t FLAG_TAG_B           = 0x4;
const TextId   TEXT_TAG_A           = 903;
const TextId   TEXT_TAG_B           = 904;
const TextId   TEXT_NAME_TAGGED     = 31485;
const uint32_t DECODE_FIRST         = 0;   // the creation's decode: the entry is re-placed
const uint32_t DECODE_FONT          = 1;   // a font change's: it stays where it is
const uint32_t ROW_MAP_LIMITED      = 0x2000000;
const float    DRAG_ICON            = 56;
const uint32_t TIMER_PLACE          = 0;
const uint32_t PLACE_STACK          = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H;   // 304
const uint32_t PLACE_FILL           = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;                          // 96
const uint32_t PLACE_CELL           = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;     // 148
const uint32_t PLACE_IMAGE          = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;  // 134
const uint32_t PLACE_COLUMN         = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER; // 138
const uint32_t PLACE_TAG            = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT;    // 152
// Tooltip options {anchor, alignment}: rows right of the screen's middle open to the
// left, the others to the right; icons above.
const uint32_t TIP_ROW_RIGHT[2]     = { 3, 12 };
const uint32_t TIP_ROW_LEFT[2]      = { 5, 10 };
const uint32_t TIP_ICON[2]          = { 12, 3 };

// Packs a number into a message's data pointer; handlers cast it back the same way, and 0 arrives
// as a null pointer.
void * P (uint32_t value) {
    return (void *)(uintptr_t)value;
}

// The stat of each row column; 0 for an empty one.
uint32_t CostStat (uint32_t skill) {
    // The column has room for one cost, so energy wins when a skill has both, and the clash is
    // logged. With neither, the result is 0 and BuildChildren creates no frame.
    const bool energy = GmCtlSkStatPresent(skill, GM_CTL_SKILL_STAT_ENERGY);
    const bool adrenaline = GmCtlSkStatPresent(skill, GM_CTL_SKILL_STAT_ADRENALINE);
    if (energy && adrenaline)
        LogMsg(2, "Skill %u costs energy and adrenaline: energy shown", skill);
    return energy ? GM_CTL_SKILL_STAT_ENERGY : adrenaline ? GM_CTL_SKILL_STAT_ADRENALINE : 0;
}

uint32_t UpkeepStat (uint32_t skill, uint32_t flags) {
    const bool sacrifice = GmCtlSkStatPresent(skill, GM_CTL_SKILL_STAT_SACRIFICE);
    const bool upkeep = GmCtlSkStatPresent(skill, GM_CTL_SKILL_STAT_UPKEEP);
    if (sacrifice && upkeep)
        LogMsg(2, "Skill %u has an energy upkeep and a health sacrifice: the sacrifice shown", skill);
    // Three costs compete for one column, in this order: sacrifice, upkeep, extra cost.
    if (sacrifice)
        return GM_CTL_SKILL_STAT_SACRIFICE;
    if (upkeep)
        return GM_CTL_SKILL_STAT_UPKEEP;
    // The extra cost needs both the flag in the skill's row and a stat that is present; otherwise
    // the column stays empty.
    return (flags & SKILLFLAG_EXTRA_COST) && GmCtlSkStatPresent(skill, GM_CTL_SKILL_STAT_EXTRA_COST)
        ? GM_CTL_SKILL_STAT_EXTRA_COST : 0;
}

//===========================================================================
// Entry
//===========================================================================
class CEntry : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnButtonDown (void * data) override;
    void     OnMouseOver (void * data) override;
    // The side a row's tip opens to depends on where the row lies on the screen, so it is chosen
    // again after each move.
    void     OnMoved (void *) override { PlaceTip(); }
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;
    void     OnDecodedText (void * data) override;
    void     OnFontChange (void *) override { Decode(DECODE_FONT); }

private:
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void     Decode (uint32_t key);
    void     SetTip ();
    void     PlaceTip ();
    void     SetView (uint32_t view);
    void     BuildChildren ();
    void     SetupImage (FrameId image);
    void     UpdateName ();
    void     SetSelected (bool selected);

    uint32_t        m_skill = 0;
    uint32_t        m_flags = 0;
    uint32_t        m_agent = 0;
    // Terminated from OnCreate on, so its pointer can be read as a string before the name has been
    // decoded. Count() includes the terminator.
    TArray<wchar_t> m_name{128};
    // Starts at no view, so the first real mode differs from it and SetView builds the children.
    uint32_t        m_view = SKILL_LIST_VIEW_NONE;
};

void CEntry::OnCreate (void * data) {
    // The create message's first field is the pointer to the record, hence the double indirection.
    // The record's values are copied here, so the entry does not keep the pointer.
    const SkillListEntry * entry = *(const SkillListEntry * const *)data;
    ASSERT(entry && "msg.createParam");
    ASSERT(entry->skillId && "m_skillId");
    ASSERT(entry->skillId < SKILLS);
    m_skill = entry->skillId;
    m_flags = entry->flags;
    // The sort function may ask for the name before the decoded text arrives, so it has to be a
    // valid empty string by then.
    m_name.Assign(L"", 1);
    Decode(DECODE_FIRST);
    SetTip();
    FrameSubscribeMsg(m_frameId, FRAME_MSG_FONT_SET);
}

// The key comes back with the decoded text and tells OnDecodedText which request it answers.
void CEntry::Decode (uint32_t key) {
    FrameDecodeText(m_frameId, TextFromId(ConstSkillGetData(m_skill).nameText), key);
}

void CEntry::OnDecodedText (void * data) {
    const FrameMsgTextDecoded & decoded = *(const FrameMsgTextDecoded *)data;
    const wchar_t * text = decoded.text ? decoded.text : L"";
    m_name.Assign(text, StrLen(text) + 1);
    // The new name is stored and shown before the group is told, because the group then places the
    // entry by that name. A font change's decode stops short of the notification, so it cannot
    // disturb the order.
    UpdateName();
    if (decoded.key == DECODE_FIRST)
        FrameNotifyParent(m_frameId, GM_SKLIST_ENTRY_NOTIFY_NAMED, 0, 0);
}

// An agent id of 0 stands for no agent and gives the general form of the skill tip. The tip holds
// the agent as it was when set, so SET_AGENT has to call this again.
void CEntry::SetTip () {
    const TipSkillMsgCreate tip = { m_skill, 0, m_agent ? TIP_SKILL_POWER_AGENT : TIP_SKILL_POWER_GENERAL, m_agent, 0 };
    FrameSetTip(m_frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
}

void CEntry::PlaceTip () {
    const uint32_t * options = nullptr;
    switch (m_view) {
        case SKILL_LIST_VIEW_LARGE:
        case SKILL_LIST_VIEW_SMALL:
            options = TIP_ICON;
            break;
        case SKILL_LIST_VIEW_ROWS: {
            FrameSizeF size = {}, root = {};
            FrameGetSize(m_frameId, &size);
            FrameGetRootSize(&root);
            FramePointF centre = {};
            FrameMapPointBetween(&centre, m_frameId, { size.w / 2, size.h / 2 }, 0);
            // The row's centre is mapped to root coordinates and compared with half the root
            // width. With a root 1600 wide, a centre at 1000 takes TIP_ROW_RIGHT; one at exactly
            // 800 is not past the middle and takes TIP_ROW_LEFT.
            options = centre.x > root.w / 2 ? TIP_ROW_RIGHT : TIP_ROW_LEFT;
            break;
        }
        default:
            return;
    }
    FrameSetTipOptions(m_frameId, options[0], options[1], nullptr);
}

// The drag picture in OnButtonDown is set up with the same three messages; a state added here has
// to be added there too, or the picture will differ from the entry.
void CEntry::SetupImage (FrameId image) {
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, P(!GmSkIsAvailable(m_skill)), nullptr);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, P(m_flags & FLAG_DESATURATED), nullptr);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, P(m_skill), nullptr);
}

// Builds the children for m_view and expects none to exist, which SetView ensures by destroying
// the old ones first. The image is common to the three visible views; the rest belongs to rows.
void CEntry::BuildChildren () {
    if (m_view == SKILL_LIST_VIEW_NONE)
        return;
    const FrameId image = FrameCreate(m_frameId, 0, GM_SKLIST_ENTRY_CHILD_IMAGE, GmCtlSkImageProc, nullptr, nullptr);
    FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
    SetupImage(image);
    if (m_view != SKILL_LIST_VIEW_ROWS)
        return;
    const FrameId highlight = FrameCreate(m_frameId, 0, GM_SKLIST_ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, nullptr,
        nullptr);
    FrameSetLayer(highlight, -1);
    const CtlTextCreateParam none = { nullptr };
    const FrameId name = FrameCreate(m_frameId, NAME_STYLES, GM_SKLIST_ENTRY_CHILD_NAME, CtlTextProc, (void *)&none,
        nullptr);
    FrameSetTextStyle(name, 0);
    const ConstSkill & row = ConstSkillGetData(m_skill);
    // The map limit is tested first, so an elite skill with that flag takes the map colour and not
    // the elite one.
    if (row.flags & ROW_MAP_LIMITED) {
        uint32_t color = GM_SKLIST_ENTRY_COLOR_MAP_LIMITED;
        FrameSendMsg(name, CTLTEXT_MSG_COLOR, &color, nullptr);
    }
    else if (row.flags & SKILLFLAG_ELITE) {
        uint32_t color = GM_SKLIST_ENTRY_COLOR_ELITE;
        FrameSendMsg(name, CTLTEXT_MSG_COLOR, &color, nullptr);
    }
    // The text frame was created empty. If the name is already decoded it appears now; otherwise
    // OnDecodedText calls UpdateName again when it arrives.
    UpdateName();
    // A desaturated entry with a tag shows the tag in place of its stat columns. Flags 3 give text
    // 903 and no columns, and flags 7 also give 903 because tag A is tested first. Flags 2 or
    // flags 1 keep the columns.
    if ((m_flags & FLAG_DESATURATED) && (m_flags & (FLAG_TAG_A | FLAG_TAG_B))) {
        const CtlTextCreateParam tagText = { TextFromId((m_flags & FLAG_TAG_A) ? TEXT_TAG_A : TEXT_TAG_B) };
        const FrameId tag = FrameCreate(m_frameId, TAG_STYLES, GM_SKLIST_ENTRY_CHILD_TAG, CtlTextProc,
            (void *)&tagText, nullptr);
        FrameSetTextStyle(tag, TAG_TEXT_STYLE);
        return;
    }
    const struct { uint32_t code, stat; } columns[] = {
        { GM_SKLIST_ENTRY_CHILD_COST, CostStat(m_skill) },
        { GM_SKLIST_ENTRY_CHILD_ACTIVATION,
          GmCtlSkStatPresent(m_skill, GM_CTL_SKILL_STAT_ACTIVATION) ? GM_CTL_SKILL_STAT_ACTIVATION : 0 },
        { GM_SKLIST_ENTRY_CHILD_RECHARGE,
          GmCtlSkStatPresent(m_skill, GM_CTL_SKILL_STAT_RECHARGE) ? GM_CTL_SKILL_STAT_RECHARGE : 0 },
        { GM_SKLIST_ENTRY_CHILD_UPKEEP, UpkeepStat(m_skill, row.flags) },
    };
    // A stat of 0 creates no child; OnLayout recognises the gap by the missing child code.
    for (const auto & column : columns) {
        if (!column.stat)
            continue;
        const GmCtlSkStatCreate create = { m_skill, column.stat };
        FrameCreate(m_frameId, STAT_STYLES, column.code, GmCtlSkStatProc, (void *)&create, nullptr);
    }
}

// Rows name the skill, with its tag when the owner tags it without marking it known.
void CEntry::UpdateName () {
    // There is no name child in the icon views or before a view is set, so a name decoded then
    // just waits in m_name.
    const FrameId name = Child(GM_SKLIST_ENTRY_CHILD_NAME);
    if (!name)
        return;
    const uint32_t tag = m_flags & (FLAG_TAG_A | FLAG_TAG_B);
    // The complement of the tag case in BuildChildren: flags 2 put the tag into the name's text,
    // while flags 3 show the plain name because the tag has a frame of its own.
    if (tag && !(m_flags & FLAG_DESATURATED))
        CtlTextSetCodedText(name, TextEncode(TEXT_NAME_TAGGED, TEXT_PARAM_STR_FIRST, m_name.Ptr(),
            TEXT_PARAM_CODED_FIRST + 1, TextFromId((tag & FLAG_TAG_A) ? TEXT_TAG_A : TEXT_TAG_B), 0));
    else
        CtlTextSetText(name, m_name.Ptr());
}

// Changes the view by rebuilding the children. Setting the current view again does nothing.
// SKILL_LIST_VIEW_NONE is allowed and leaves the entry without children and without size; 4 and
// above assert.
void CEntry::SetView (uint32_t view) {
    if (view == m_view)
        return;
    if (view > SKILL_LIST_VIEW_NONE)
        ErrAssert("No valid case for switch variable 'm_viewMode'", __FILE__, __LINE__);
    // BuildChildren, PlaceTip and OnMeasure all read m_view, so it changes before any of them
    // runs.
    m_view = view;
    FrameDestroyChildren(m_frameId);
    BuildChildren();
    PlaceTip();
    // Each view has its own entry size, so the layout is invalidated and brought up to date, not
    // just redrawn.
    FrameInvalidateLayout(m_frameId);
    FrameUpdateLayout(m_frameId);
}

void CEntry::SetSelected (bool selected) {
    // In a list without a card, selected entries are not marked. Clearing is still let through.
    if (selected && FrameTestStyles(m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD))
        return;
    if (m_view == SKILL_LIST_VIEW_ROWS) {
        if (const FrameId highlight = Child(GM_SKLIST_ENTRY_CHILD_HIGHLIGHT))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_SELECT, P(selected), nullptr);
    }
    else if (const FrameId image = Child(GM_SKLIST_ENTRY_CHILD_IMAGE))
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DROP_HIGHLIGHT, P(selected), nullptr);
}

// Rows show hovering on their highlight frame, icon views on the image itself, the same split as
// in SetSelected.
void CEntry::OnMouseOver (void * data) {
    const uint32_t over = (uint32_t)(uintptr_t)data;
    if (m_view == SKILL_LIST_VIEW_ROWS) {
        if (const FrameId highlight = Child(GM_SKLIST_ENTRY_CHILD_HIGHLIGHT))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_HIGHLIGHT, P(over), nullptr);
    }
    else if (const FrameId image = Child(GM_SKLIST_ENTRY_CHILD_IMAGE))
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, P(over), nullptr);
}

// The press selects the entry; the owner may allow a drag and size its picture. It may
// also destroy the entry while it answers: only locals are read after each question.
void CEntry::OnButtonDown (void * data) {
    const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
    if (mouse.button != 0)
        return;
    const FrameId entry = m_frameId;
    // Copied before the first notification, so that the drag can still be described without
    // reading members afterwards.
    const GmSkBarDrag drag = { m_skill, m_agent, GM_SKBAR_HOTKEY_LIST };
    const uint32_t flags = m_flags;
    FrameNotifyParent(entry, GM_SKLIST_ENTRY_NOTIFY_PRESSED, 0, 0);
    if (!FrameIsValid(entry) || FrameIsDestroying(entry))
        return;
    // Stays 0 when nobody answers, so a drag needs an owner's explicit consent. The address
    // travels in value2; the group passes it on unchanged, and the answer lands in this local.
    uint32_t allowed = 0;
    FrameNotifyParent(entry, GM_SKLIST_ENTRY_NOTIFY_CAN_DRAG, 0, (uintptr_t)&allowed);
    if (!allowed || !FrameIsValid(entry) || FrameIsDestroying(entry))
        return;
    // This size stands unless the owner overwrites it through the pointer.
    FrameSizeF size = { DRAG_ICON, DRAG_ICON };
    FrameNotifyParent(entry, GM_SKLIST_ENTRY_NOTIFY_ICON_SIZE, 0, (uintptr_t)&size);
    if (!FrameIsValid(entry) || FrameIsDestroying(entry))
        return;
    // The hot spot is the picture's centre: (28, 28) for the default 56 by 56. If no picture can
    // be made, the drag still begins.
    if (const FrameId picture = FrameDragCreateFrame(0, GmCtlSkImageProc, nullptr, size, { size.w / 2, size.h / 2 })) {
        FrameSendMsg(picture, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, P(!GmSkIsAvailable(drag.skill)), nullptr);
        FrameSendMsg(picture, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, P(flags & FLAG_DESATURATED), nullptr);
        FrameSendMsg(picture, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, P(drag.skill), nullptr);
    }
    FrameDragBegin(entry, mouse.button, 0, GM_SKBAR_DRAG_SKILL, &drag, sizeof(drag));
}

// Rows: the highlight under everything, the image square at the left, the stat columns
// from the right (a missing one keeps its place so that the columns line up) or the tag
// at the top right, and the name at the top left of what remains.
void CEntry::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    FrameRectF rect = { 0, 0, layout.width, layout.height };
    // An icon view's entry is its image alone: unplaced, it would have no size and draw
    // nothing.
    if (m_view == SKILL_LIST_VIEW_LARGE || m_view == SKILL_LIST_VIEW_SMALL) {
        if (const FrameId image = Child(GM_SKLIST_ENTRY_CHILD_IMAGE))
            FrameSetMargins(image, PLACE_FILL, &rect, nullptr);
        return;
    }
    if (m_view != SKILL_LIST_VIEW_ROWS)
        return;
    // The unit taken off the bottom leaves a gap between rows, as the highlight is placed after
    // it.
    FrameMarginsInset(1, FRAME_MARGINS_BOTTOM, &rect);
    if (const FrameId highlight = Child(GM_SKLIST_ENTRY_CHILD_HIGHLIGHT)) {
        FrameRectF all = rect;
        FrameSetMargins(highlight, PLACE_FILL, &all, nullptr);
    }
    FrameMarginsInset(1, FRAME_MARGINS_LEFT, &rect);
    if (const FrameId image = Child(GM_SKLIST_ENTRY_CHILD_IMAGE)) {
        // The square is two units less than the row: 24 in a row 26 high. The lower limit keeps a
        // row less than 2 high from asking for a negative side.
        const float side = std::fmax(0.0f, layout.height - 2);
        FrameMarginsParams params = { FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                                      side, side, 0, 0, 0, 0 };
        FrameSetMargins(image, PLACE_IMAGE, &rect, &params);
    }
    FrameMarginsInset(2, FRAME_MARGINS_RIGHT, &rect);
    if (const FrameId tag = Child(GM_SKLIST_ENTRY_CHILD_TAG)) {
        // The tag is placed in a copy of the rectangle because its inset from the top must not
        // reach the name, which gets its own further down. Only the new right edge is carried
        // back.
        FrameRectF corner = rect;
        FrameMarginsInset(8, FRAME_MARGINS_TOP, &corner);
        FrameSetMargins(tag, PLACE_TAG, &corner, nullptr);
        rect.x1 = corner.x1;
    }
    else {
        // Placing goes from the right edge inwards, so recharge ends up outermost, then
        // activation, then cost. Reordering this array reorders the columns on screen.
        const uint32_t columns[] = { GM_SKLIST_ENTRY_CHILD_RECHARGE, GM_SKLIST_ENTRY_CHILD_ACTIVATION,
                                     GM_SKLIST_ENTRY_CHILD_COST };
        for (uint32_t code : columns) {
            if (const FrameId stat = Child(code)) {
                FrameMarginsParams params = { FrameMarginsParams::INPUT_WIDTH_EXACT, GM_SKLIST_ENTRY_COLUMN, 0,
                                              0, 0, 0, 0 };
                FrameSetMargins(stat, PLACE_COLUMN, &rect, &params);
            }
            else
                FrameMarginsInset(GM_SKLIST_ENTRY_COLUMN, FRAME_MARGINS_RIGHT, &rect);
        }
        // The upkeep column comes last and takes its own width instead of a fixed one. A missing
        // one reserves nothing, so the name gains the room without moving the other columns.
        if (const FrameId upkeep = Child(GM_SKLIST_ENTRY_CHILD_UPKEEP))
            FrameSetMargins(upkeep, PLACE_COLUMN, &rect, nullptr);
    }
    FrameMarginsInset(3, FRAME_MARGINS_LEFT, &rect);
    FrameMarginsInset(5, FRAME_MARGINS_RIGHT, &rect);
    FrameMarginsInset(8, FRAME_MARGINS_TOP, &rect);
    if (const FrameId name = Child(GM_SKLIST_ENTRY_CHILD_NAME))
        FrameSetMargins(name, PLACE_CELL, &rect, nullptr);
}

// The size depends on the view and the offered width alone, so a name that arrives later never
// changes it.
void CEntry::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    *measure.answer = GmCtlSkListEntrySize(m_view, measure.width);
}

uint32_t CEntry::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // Removes the picture that OnButtonDown created for the drag.
        case FRAME_MSG_DRAG_END:
            FrameDragDestroyFrame();
            return 0;
        case CTL_FLIST_ITEM_MSG_UNSELECT:
            SetSelected(false);
            return 0;
        case CTL_FLIST_ITEM_MSG_SELECT:
            SetSelected(true);
            return 0;
        // Appends to the caller's array without clearing it, and the terminator goes along because
        // m_name counts it.
        case GM_SKLIST_ENTRY_MSG_GET_NAME: {
            ASSERT(result && "decodedText");
            ((TArray<wchar_t> *)result)->AddRange(m_name.Ptr(), m_name.Count());
            return 0;
        }
        // Lends the entry's own buffer so that sorting need not copy names. The pointer holds
        // until the next decoded text or the entry's end, so callers must not keep it.
        case GM_SKLIST_ENTRY_MSG_NAME_PTR:
            ASSERT(result);
            *(const wchar_t **)result = m_name.Ptr();
            return 0;
        case GM_SKLIST_ENTRY_MSG_GET_ENTRY:
            ASSERT(result && "entry");
            *(SkillListEntry *)result = { m_skill, m_flags };
            return 0;
        case GM_SKLIST_ENTRY_MSG_SET_AGENT: {
            const uint32_t agent = (uint32_t)(uintptr_t)data;
            // An unchanged agent does not set the tip again.
            if (agent != m_agent) {
                m_agent = agent;
                SetTip();
            }
            return 0;
        }
        case GM_SKLIST_ENTRY_MSG_SET_VIEW:
            SetView((uint32_t)(uintptr_t)data);
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

//===========================================================================
// Group
//===========================================================================
class CGroup : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnChildNotify (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;
    void     OnTimer (void * data) override;

private:
    FrameId  Header () const { return FrameGetChild(m_frameId, GM_SKLIST_GROUP_CHILD_HEADER); }
    FrameId  Entries () const { return FrameGetChild(m_frameId, GM_SKLIST_GROUP_CHILD_ENTRIES); }
    uint32_t CopyCount (uint32_t skill) const;
    void     UpdateHeader ();
    void     ReportSelected (uint32_t itemId);
    void     AddCopy (const SkillListEntry & entry);
    void     RemoveCopy (uint32_t skill);
    void     SetOpen (uint32_t state);
    void     EachEntry (uint32_t msgId, uint32_t value);
    void     OnNamed (uint32_t itemId);

    uint32_t        m_agent = 0;
    // Also tells whether the placing timer is pending: OnNamed starts it when this leaves 0, and
    // OnTimer sets it back to 0.
    uint32_t        m_named = 0;          // entries named since the last placing
    uint32_t        m_namedItem = 0;      // the last of them
    TArray<wchar_t> m_title{128};
    // Counts copies, not different skills: two copies of one skill make 2. AddCopy and RemoveCopy
    // keep it in step, and both the header text and the empty test rely on it.
    uint32_t        m_entryCount = 0;
    // Groups begin closed, with their entries hidden, until SET_OPEN arrives. This holds for a
    // group without a title too.
    uint32_t        m_open = 0;
    uint32_t        m_sortKey = 0xFFFFFFFF;
    uint32_t        m_view = SKILL_LIST_VIEW_NONE;
    bool            m_quiet = false;      // selecting for message 80
};

void CGroup::OnCreate (void * data) {
    const GmCtlSkListGroupCreate * create = *(const GmCtlSkListGroupCreate * const *)data;
    ASSERT(create && "msg.createParam");
    const wchar_t * title = create->title ? create->title : L"";
    m_title.Assign(title, StrLen(title) + 1);
    m_sortKey = create->sortKey;
    // A group without a title gets no header, so the player has nothing to open or close it with.
    // Header() returns 0 for it, and each use of the header has to allow for that.
    if (*title) {
        const CtlTextCreateParam name = { m_title.Ptr() };
        const FrameId header = FrameCreate(m_frameId, HEADER_STYLES, GM_SKLIST_GROUP_CHILD_HEADER,
            UiCtlGroupHeaderProc, (void *)&name, nullptr);
        FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, P(m_open), nullptr);
    }
    const FrameId entries = FrameCreate(m_frameId, ENTRIES_STYLES, GM_SKLIST_GROUP_CHILD_ENTRIES, CtlFrameListSelProc,
        nullptr, nullptr);
    // Set while the list is still empty, so that no entry is added under another order.
    CtlFrameListSetSortFunc(entries, GmCtlSkListEntrySortsAfter);
    FrameShow(entries, m_open != 0);
    UpdateHeader();
}

void CGroup::UpdateHeader () {
    if (const FrameId header = Header())
        FrameSendMsg(header, UI_CTLGROUP_MSG_SET_NAME, (void *)TextEncode(GM_SKLIST_GROUP_TEXT_HEADER,
            TEXT_PARAM_CODED_FIRST, m_title.Ptr(), TEXT_PARAM_NUM_FIRST, m_entryCount, 0), nullptr);
}

// Probes copy indexes from 0 until one is missing, so it relies on the copies having no gaps. For
// skill 5 with three copies, ids 5, 65541 and 131077 are found and 196613 is not, which gives 3.
// The limit keeps the index within the upper 16 bits of the id.
uint32_t CGroup::CopyCount (uint32_t skill) const {
    const FrameId entries = Entries();
    uint32_t copies = 0;
    while (copies < (1u << 16) && CtlFrameListGetItemFrameId(entries, GmCtlSkListEntryItemId(skill, copies)))
        ++copies;
    return copies;
}

void CGroup::AddCopy (const SkillListEntry & entry) {
    // A larger id would run into the copy index: 65541 would look like skill 5, copy 1.
    ASSERT(entry.skillId < (1u << 16) && "skillId < (1 << 16)");
    // The number of copies present is also the next free index, since indexes run from 0 without
    // gaps.
    const uint32_t copy = CopyCount(entry.skillId);
    ASSERT(copy < (1u << 16) && "copyIndex < (1 << 16)");
    // Hands the group's no-card style on to the entry, where SetSelected tests it.
    const uint32_t styles = FrameTestStyles(m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD);
    const FrameId item = CtlFrameListAddItem(Entries(), styles, GmCtlSkListEntryItemId(entry.skillId, copy),
        GmCtlSkListEntryProc, (void *)&entry);
    // A new entry has no agent and no view. Without these two messages it would keep the general
    // tip and measure 0 by 0, whatever the rest of the group shows.
    if (FrameIsValid(item)) {
        FrameSendMsg(item, GM_SKLIST_ENTRY_MSG_SET_AGENT, P(m_agent), nullptr);
        FrameSendMsg(item, GM_SKLIST_ENTRY_MSG_SET_VIEW, P(m_view), nullptr);
    }
    ++m_entryCount;
    UpdateHeader();
}

void CGroup::RemoveCopy (uint32_t skill) {
    const uint32_t copies = CopyCount(skill);
    ASSERT(copies && "skillCopyCount");
    ASSERT(m_entryCount && "m_entryCount");
    // Takes the copy with the highest index, so the remaining ones still run from 0 without a gap,
    // as CopyCount needs. With three copies of skill 5, id 131077 goes.
    FrameSendMsg(Entries(), CTL_FLIST_MSG_REMOVE, P(GmCtlSkListEntryItemId(skill, copies - 1)), nullptr);
    --m_entryCount;
    UpdateHeader();
}

// The state is stored even without a header and shown on both children. Opening or closing changes
// the group's measured height, so the layout is redone at once.
void CGroup::SetOpen (uint32_t state) {
    m_open = state;
    if (const FrameId header = Header())
        FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, P(state), nullptr);
    if (const FrameId entries = Entries())
        FrameShow(entries, state != 0);
    FrameInvalidateLayout(m_frameId);
    FrameUpdateLayout(m_frameId);
}

void CGroup::EachEntry (uint32_t msgId, uint32_t value) {
    const FrameId entries = Entries();
    // The next entry is looked up from the current one after it has handled the message, so the
    // message must not destroy or move entries.
    for (FrameId item = FrameGetRelative(entries, FRAME_REL_CHILD_FIRST, 0); item;
         item = FrameGetRelative(entries, FRAME_REL_CHILD_NEXT, item))
        FrameSendMsg(item, msgId, P(value), nullptr);
}

// An entry was selected: the list hears it before and with the entry, unless the group
// went while it answered.
void CGroup::ReportSelected (uint32_t itemId) {
    // The id is held in a local because the group's members may be gone once the parent has
    // answered the first notification.
    const FrameId group = m_frameId;
    FrameNotifyParent(group, GM_SKLIST_GROUP_NOTIFY_SELECTING, 0, 0);
    if (!FrameIsValid(group) || FrameIsDestroying(group))
        return;
    const FrameId item = CtlFrameListGetItemFrameId(Entries(), itemId);
    // A group that survives the first notification must still have the entry: the receiver may
    // destroy the whole group, but not remove just this item.
    ASSERT(item && "itemFrameId");
    SkillListEntry entry = {};
    FrameSendMsg(item, GM_SKLIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
    // The record lives on this stack, so the receiver has to copy what it wants to keep.
    FrameNotifyParent(group, GM_SKLIST_GROUP_NOTIFY_SELECTED, (uintptr_t)&entry, 0);
}

void CGroup::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    if (notify.childCode == GM_SKLIST_GROUP_CHILD_HEADER) {
        // The group does not change its own state on a click. It reports it, and opens or closes
        // when SET_OPEN arrives.
        if (notify.notifyId == UI_CTLGROUP_NOTIFY_OPEN)
            FrameNotifyParent(m_frameId, GM_SKLIST_GROUP_NOTIFY_HEADER, 0, 0);
        else if (notify.notifyId == UI_CTLGROUP_NOTIFY_NAME && notify.value1 == 0)
            FrameNotifyParent(m_frameId, GM_SKLIST_GROUP_NOTIFY_TITLE, 0, 0);
        return;
    }
    if (notify.childCode != GM_SKLIST_GROUP_CHILD_ENTRIES)
        return;
    switch (notify.notifyId) {
        case CTL_FLIST_NOTIFY_ITEM: {
            // The entries' list wraps an entry's notification in its own: value1 points to the
            // original, whose childCode is the item id. The original's values are passed on
            // untouched because value2 may point to a local in CEntry::OnButtonDown that the owner
            // fills in.
            const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
            if (item.notifyId == GM_SKLIST_ENTRY_NOTIFY_ICON_SIZE)
                FrameNotifyParent(m_frameId, GM_SKLIST_GROUP_NOTIFY_ICON_SIZE, item.value1, item.value2);
            else if (item.notifyId == GM_SKLIST_ENTRY_NOTIFY_CAN_DRAG)
                FrameNotifyParent(m_frameId, GM_SKLIST_GROUP_NOTIFY_CAN_DRAG, item.value1, item.value2);
            else if (item.notifyId == GM_SKLIST_ENTRY_NOTIFY_NAMED)
                OnNamed(item.childCode);
            return;
        }
        case CTL_FLIST_NOTIFY_UNSELECTED:
            // While SELECT runs, the changes it causes in the entries' list are kept from the
            // parent, here and in the case below.
            if (!m_quiet)
                FrameNotifyParent(m_frameId, GM_SKLIST_GROUP_NOTIFY_CLEARED, 0, 0);
            return;
        case CTL_FLIST_NOTIFY_SELECTED:
            if (!m_quiet)
                ReportSelected((uint32_t)notify.value1);
            return;
        default:
            return;
    }
}

// A name arrived: the entry takes its place by it at the next timer turn. One arrival
// re-places its entry; many (a group filled at once) sort the group in one merge, so
// that filling n entries never walks the list n times.
void CGroup::OnNamed (uint32_t itemId) {
    // The post-increment starts the timer for the first name only. If 40 entries are named before
    // it fires, m_named reaches 40 and one sort follows; a single name leads to one placing.
    if (!m_named++)
        FrameTimerSet(m_frameId, TIMER_PLACE, 0);
    m_namedItem = itemId;
}

void CGroup::OnTimer (void *) {
    // One turn per batch: the timer is stopped here and started again by the next name.
    FrameTimerKill(m_frameId, TIMER_PLACE);
    const FrameId entries = Entries();
    // The entry may have been removed between its name's arrival and this turn, so it is looked up
    // before it is placed.
    if (m_named == 1 && CtlFrameListGetItemFrameId(entries, m_namedItem))
        FrameSendMsg(entries, CTL_FLIST_MSG_PLACE, P(m_namedItem), nullptr);
    else if (m_named > 1)
        FrameSendMsg(entries, CTL_FLIST_MSG_SORT, nullptr, nullptr);
    // Back to 0, or OnNamed would not start the timer for the next batch.
    m_named = 0;
}

// The header on top, full width; the entries below it, indented under a header.
void CGroup::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    if (layout.width <= 0 || layout.height <= 0)
        return;
    FrameRectF rect = { 0, 0, layout.width, layout.height };
    const FrameId header = Header();
    // Placing the header also takes its strip off the rectangle, so the entries get what is left.
    if (header)
        FrameSetMargins(header, PLACE_STACK, &rect, nullptr);
    const FrameId entries = Entries();
    if (entries && FrameIsShown(entries)) {
        if (header)
            FrameMarginsInset(GM_SKLIST_GROUP_INDENT, FRAME_MARGINS_LEFT, &rect);
        FrameSetMargins(entries, PLACE_FILL, &rect, nullptr);
    }
}

// Follows the same steps as OnLayout, and an inset changed in one must change in the other. The
// entries are measured stacked, for their own height, though the layout lets them fill the rest. A
// closed group measures as its header alone, and without a title as 0 by 0.
void CGroup::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    FrameRectF rect = { 0, 0, measure.width, measure.height };
    FrameSizeF occupied = { 0, 0 };
    const FrameId header = Header();
    if (header)
        FrameMarginsMeasure(header, PLACE_STACK, &rect, &occupied, nullptr);
    const FrameId entries = Entries();
    if (entries && FrameIsShown(entries)) {
        if (header)
            FrameMarginsAdjust(GM_SKLIST_GROUP_INDENT, FRAME_MARGINS_LEFT, &rect, &occupied);
        FrameMarginsMeasure(entries, PLACE_STACK, &rect, &occupied, nullptr);
    }
    *measure.answer = occupied;
}

uint32_t CGroup::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const uint32_t value = (uint32_t)(uintptr_t)data;
    switch (hdr.msgId) {
        // 70 and 71 are also the groups' list's unselect and select: a group that loses
        // the list's selection clears its own, one that gains it selects an entry.
        case GM_SKLIST_GROUP_MSG_CLEAR_SEL:
            CtlFrameListClearSelection(Entries());
            return 0;
        case GM_SKLIST_GROUP_MSG_SELECT_ANY: {
            uint32_t itemId = 0;
            // An existing selection is kept; otherwise the first entry in sorted order is chosen.
            // In an empty group first stays 0 and nothing is selected.
            if (!CtlFrameListGetSelection(Entries(), &itemId)) {
                FrameId first = 0;
                CtlFrameListGetRelativeItem(Entries(), CTL_FLIST_REL_FIRST, 0, &first, &itemId);
                if (first)
                    CtlFrameListSelect(Entries(), itemId);
            }
            return 0;
        }
        case GM_SKLIST_GROUP_MSG_ADD:
            ASSERT(data);
            AddCopy(*(const SkillListEntry *)data);
            return 0;
        case GM_SKLIST_GROUP_MSG_REMOVE:
            RemoveCopy(value);
            return 0;
        case GM_SKLIST_GROUP_MSG_IS_EMPTY:
            ASSERT(result && "isEmpty");
            *(uint32_t *)result = m_entryCount == 0;
            return 0;
        case GM_SKLIST_GROUP_MSG_GET_TITLE: {
            ASSERT(result && "decodedText");
            TArray<wchar_t> & out = *(TArray<wchar_t> *)result;
            // The title comes from the header, while m_title holds the coded form. A group without
            // a header answers with an empty string, whose count of 1 is the terminator.
            if (const FrameId header = Header())
                FrameSendMsg(header, UI_CTLGROUP_MSG_GET_NAME, nullptr, &out);
            else
                out.Assign(L"", 1);
            return 0;
        }
        case GM_SKLIST_GROUP_MSG_GET_SEL: {
            ASSERT(result && "selection");
            SkillListEntry & entry = *(SkillListEntry *)result;
            // Cleared first, so no selection reads as skill id 0, which no entry can have because
            // CEntry::OnCreate asserts on it.
            entry = {};
            uint32_t itemId = 0;
            if (CtlFrameListGetSelection(Entries(), &itemId))
                if (const FrameId item = CtlFrameListGetItemFrameId(Entries(), itemId))
                    FrameSendMsg(item, GM_SKLIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
            return 0;
        }
        case GM_SKLIST_GROUP_MSG_COPY_COUNT:
            ASSERT(result && "copyCount");
            *(uint32_t *)result = CopyCount(value);
            return 0;
        // Appends one record per copy, in the entries' order, without clearing the array, so one
        // array can collect several groups in turn.
        case GM_SKLIST_GROUP_MSG_GATHER: {
            ASSERT(result && "skillEntries");
            TArray<SkillListEntry> & out = *(TArray<SkillListEntry> *)result;
            const FrameId entries = Entries();
            for (FrameId item = FrameGetRelative(entries, FRAME_REL_CHILD_FIRST, 0); item;
                 item = FrameGetRelative(entries, FRAME_REL_CHILD_NEXT, item))
                FrameSendMsg(item, GM_SKLIST_ENTRY_MSG_GET_ENTRY, nullptr, out.New());
            return 0;
        }
        case GM_SKLIST_GROUP_MSG_SORT_KEY:
            ASSERT(result && "sortCode");
            *(uint32_t *)result = m_sortKey;
            return 0;
        case GM_SKLIST_GROUP_MSG_SELECT: {
            // The owner chose the skill itself: the entries' selection notices are not
            // passed on, only the request to become the list's selected group.
            const uint32_t itemId = GmCtlSkListEntryItemId(value, 0);
            if (CtlFrameListGetItemFrameId(Entries(), itemId)) {
                m_quiet = true;
                CtlFrameListSelect(Entries(), itemId);
                // Selecting can reach code that destroys the group. The flag is a member, so it is
                // reset only if the frame still exists, and the check is repeated before the
                // notification.
                if (FrameIsValid(hdr.frameId))
                    m_quiet = false;
                if (FrameIsValid(hdr.frameId))
                    FrameNotifyParent(hdr.frameId, GM_SKLIST_GROUP_NOTIFY_SELECTING, 0, 0);
            }
            return 0;
        }
        case GM_SKLIST_GROUP_MSG_SET_AGENT:
            // Stored as well as sent, because AddCopy gives it to entries that come later.
            // SET_VIEW does the same with the view.
            m_agent = value;
            EachEntry(GM_SKLIST_ENTRY_MSG_SET_AGENT, value);
            return 0;
        case GM_SKLIST_GROUP_MSG_SET_VIEW: {
            m_view = value;
            EachEntry(GM_SKLIST_ENTRY_MSG_SET_VIEW, value);
            // The two icon views flow in a grid. Rows and the hidden state pass null functions,
            // which takes the grid functions off the list again.
            const bool grid = value == SKILL_LIST_VIEW_LARGE || value == SKILL_LIST_VIEW_SMALL;
            FrameSendMsg(Entries(), CTL_FLIST_MSG_LAYOUT_FUNC, grid ? (void *)GmCtlSkListGridLayout : nullptr, nullptr);
            FrameSendMsg(Entries(), CTL_FLIST_MSG_MEASURE_FUNC, grid ? (void *)GmCtlSkListGridMeasure : nullptr,
                nullptr);
            // The entries' list may keep its size while the arrangement inside it changes, so it
            // is invalidated itself before the group's layout is updated.
            FrameInvalidateLayout(Entries());
            FrameUpdateLayout(m_frameId);
            return 0;
        }
        case GM_SKLIST_GROUP_MSG_SET_OPEN:
            SetOpen(value);
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

// Falls back to an empty string for a frame that does not answer the message, so the comparison
// always has two strings.
const wchar_t * EntryName (FrameId entry) {
    const wchar_t * name = nullptr;
    FrameSendMsg(entry, GM_SKLIST_ENTRY_MSG_NAME_PTR, nullptr, &name);
    return name ? name : L"";
}

} // namespace

//===========================================================================
// Exported
//===========================================================================
FrameSizeF GmCtlSkListEntrySize (uint32_t viewMode, float offeredWidth) {
    switch (viewMode) {
        case SKILL_LIST_VIEW_LARGE: return { 84, 84 };
        case SKILL_LIST_VIEW_SMALL: return { 44, 44 };
        case SKILL_LIST_VIEW_ROWS:  return { offeredWidth, 26 };
        default:                    return { 0, 0 };
    }
}

// By name; equal names (copies of a skill, names not decoded yet) by item id, which for
// copies is the order they were added in.
bool GmCtlSkListEntrySortsAfter (FrameId a, FrameId b) {
    const int order = StrCmp(EntryName(a), EntryName(b));
    // Equal names never leave two different entries tied, since item ids in a group are unique.
    // For two copies of skill 5 the ids 5 and 65541 decide, and the second sorts after the first.
    return order ? order > 0 : FrameGetChildCode(a) > FrameGetChildCode(b);
}

// Works out how many cells fit in a row and centres the block. Seven cells 84 wide in a width of
// 300 give 3 per row, a left margin of (300 - 252) / 2 = 24 and 3 rows.
GmSkListGrid GmCtlSkListGridCompute (float width, const FrameSizeF & cell, unsigned count) {
    GmSkListGrid grid = { 1, 0, 0 };
    // Guards the division by the cell width, which is 0 while entries are hidden. One per row is
    // still returned, so callers can divide by it.
    if (!count || cell.w <= 0)
        return grid;
    // At least one cell per row, even in a width too small for it. At width 60 an 84 wide cell
    // gets a left margin of -12 and sticks out equally on both sides.
    grid.perRow = (unsigned)std::fmax(1.0f, std::floor(width / cell.w));
    grid.left = (width - grid.perRow * cell.w) / 2;
    // Rounds up, so a partly filled last row counts.
    grid.rows = (count + grid.perRow - 1) / grid.perRow;
    return grid;
}

// The first entry's size stands for all, which holds because the group gives its entries one
// common view.
static FrameSizeF CellSize (FrameId first, float width, float height) {
    FrameSizeF cell = { 0, 0 };
    FrameMeasure(first, &cell, { width, height });
    return cell;
}

void GmCtlSkListGridLayout (TArray<FrameId> * items, const FrameMsgLayout & layout) {
    if (!items->Count())
        return;
    const FrameSizeF cell = CellSize((*items)[0], layout.width, layout.height);
    const GmSkListGrid grid = GmCtlSkListGridCompute(layout.width, cell, items->Count());
    FrameMarginsParams params = { FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                                  cell.w, cell.h, 0, 0, 0, 0 };
    FrameRectF row = {};
    for (unsigned i = 0; i < items->Count(); ++i) {
        if (i % grid.perRow == 0) {
            // Vertical positions count upwards, so rows are laid from the top edge down. At height
            // 252 with cells 84 high, the first row spans 168 to 252 and the second 84 to 168.
            const float top = layout.height - (i / grid.perRow) * cell.h;
            row = { grid.left, top - cell.h, layout.width, top };
        }
        // Each placement takes its cell off the left of the row rectangle, which puts the next
        // entry beside it. The rectangle therefore has to outlive the loop turn and is renewed at
        // each row's start.
        FrameSetMargins((*items)[i], PLACE_CELL, &row, &params);
    }
}

void GmCtlSkListGridMeasure (TArray<FrameId> * items, const FrameMsgMeasure & measure) {
    if (!items->Count()) {
        *measure.answer = { 0, 0 };
        return;
    }
    const FrameSizeF cell = CellSize((*items)[0], measure.width, measure.height);
    // Uses the same computation as the layout, so the height asked for matches the rows placed.
    // Seven cells of 84 at width 300 answer 252 by 252: the width is that of the full rows,
    // without the side margins.
    const GmSkListGrid grid = GmCtlSkListGridCompute(measure.width, cell, items->Count());
    *measure.answer = { cell.w * grid.perRow, grid.rows * cell.h };
}

uint32_t GmCtlSkListEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CEntry>(hdr, data, result);
}

uint32_t GmCtlSkListGroupProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGroup>(hdr, data, result);
}
