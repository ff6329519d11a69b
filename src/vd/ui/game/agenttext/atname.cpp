// Text over agents: the name tag, a name line and an optional description line over an
// agent, faded with the camera's distance (see agenttext.h).
#include "vd/ui/game/agenttext/atlocal.h"
#include <algorithm>
#include <cstddef>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/img/imgblt.h"
#include "vd/agentview/agentview.h"
#include "vd/pref/pref.h"

// The views' label record is the tag's record.
static_assert(sizeof(AvUiLabel) == sizeof(AtNameCreate), "label record out of step");
// Equal sizes alone would still let fields trade places inside the record, so the offset of one
// field is compared as well.
static_assert(offsetof(AvUiLabel, extraValue) == offsetof(AtNameCreate, descStyle), "label record out of step");

namespace {

const uint32_t CHILD_NAME         = AT_CHILD_FIRST_LINE;
const uint32_t CHILD_DESC         = AT_CHILD_DESCRIPTION;
const uint32_t TEXT_STYLES        = 0x300;
const uint32_t NAME_OPTION        = 0x10;
const float    MAX_WIDTH          = 400;
const float    DESC_GAP           = 5;
const int32_t  DARK_LAYER         = -2;
const uint32_t MARK_BIT           = 0x80000000;
const unsigned MARK_LAYER         = 5;
const uint32_t ART_MARK           = 379423;
const uint32_t ART_FRAME          = 143005;
const uint32_t ART_OP             = 7;
// The fade runs between the squares of 1000 and 3000 units: it starts at 1000000 and ends at
// 1000000 + 8000000 = 9000000.
const float    FADE_NEAR          = 1000000;    // squared distances
const float    FADE_SPAN          = 8000000;
const float    FADE_FAR_OPACITY   = 0.55f;

// The tag owns two text children, name and description, found by child code each time they are
// needed. Creation and later updates both pass through Apply, and whether the description child is
// shown is the one state that Measure, Layout and Render read to choose between the one-line and
// the two-line form.
class CAtName : public CAtAvoid {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void Create (const AtNameCreate & create);
    void Update (const AtNameCreate & create);
    void Measure (const FrameMsgMeasure & measure);
    void Render (const FrameRenderMsg & render);
    void Layout (const FrameMsgLayout & layout);
    void UpdateFade ();

private:
    void Apply (const AtNameCreate & create);
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
};

bool HasText (const wchar_t text[]) {
    return text && text[0];
}

// The texts, colours, styles and flags the create and update records share.
void CAtName::Apply (const AtNameCreate & create) {
    const FrameId name = Child(CHILD_NAME), desc = Child(CHILD_DESC);
    const wchar_t * nameText = AtCodedText(create.name, "name");
    const wchar_t * descText = AtCodedText(create.description, "description");
    // A null name becomes an empty string, so an update without a name clears the old text instead
    // of leaving it.
    CtlTextMlSetText(name, nameText ? nameText : L"");
    // A colour whose top byte is zero counts as not given: no message goes out, and the child
    // keeps the colour it already had.
    if (create.nameColor >> 24)
        FrameSendMsg(name, CTL_TEXTML_MSG_TEXT_COLOR, (void *)&create.nameColor, nullptr);
    FrameSendMsg(name, CTL_TEXTML_MSG_DRAW_FLAGS, (void *)(uintptr_t)(create.nameOptions | NAME_OPTION), nullptr);
    FrameSetTextStyle(name, create.nameStyle);
    const bool described = HasText(descText);
    CtlTextMlSetText(desc, described ? descText : L"");
    if (create.descColor >> 24)
        FrameSendMsg(desc, CTL_TEXTML_MSG_TEXT_COLOR, (void *)&create.descColor, nullptr);
    FrameSetTextStyle(desc, create.descStyle);
    // An empty description hides its child, which also takes its height and gap out of Measure and
    // turns Render to the plain background.
    FrameShow(desc, described);
    FrameSetLayer(m_frameId, create.layer);
    // Apply also runs on updates, so the three flags that the record decides are cleared first;
    // otherwise a flag from the previous record would stay. The marked and hidden flags do not
    // come from the record and are left alone.
    m_flags &= ~(AT_FLAG_DARK_BACKGROUND | AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE);
    if (create.layer >= DARK_LAYER)
        m_flags |= AT_FLAG_DARK_BACKGROUND;
    if (create.background)
        m_flags |= AT_FLAG_BACKGROUND;
    if (create.clickable)
        m_flags |= AT_FLAG_CLICKABLE;
}

void CAtName::Create (const AtNameCreate & create) {
    for (uint32_t code : { CHILD_NAME, CHILD_DESC }) {
        // The comparison gives 0 or 1, so the hidden style is added for the description alone.
        // Apply shows that child once there is text for it.
        const FrameId text = FrameCreate(m_frameId, TEXT_STYLES | FRAME_STYLE_HIDDEN * (code == CHILD_DESC), code,
            CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    }
    // The views always name the agent; a record without one shows an empty line.
    if (!create.name)
        LogMsg(2, "Text over agents: the name tag of agent %u has no name", m_agent);
    // Apply looks the children up by code, so it has to come after the loop that creates them.
    Apply(create);
    // This is only the starting state of the mark; later changes arrive with AV_UI_MSG_STATUS.
    if (AtWorld().charFlags(m_agent) & MARK_BIT)
        m_flags |= AT_FLAG_MARKED;
    m_flags |= AT_FLAG_HIDDEN;
    Hide();
    // With the preference on, opacity is fixed at 1 and no ticks are requested. Otherwise each
    // tick recomputes the opacity, and the direct call gives the tag a right value before the
    // first tick.
    if (PrefGetFlag(AT_PREF_NO_NAME_FADE))
        FrameSetOpacity(m_frameId, 1);
    else {
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        UpdateFade();
    }
    FrameSubscribeMsg(m_frameId, AT_UI_MSG_NAME_UPDATE);
    FrameSubscribeMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
}

void CAtName::Update (const AtNameCreate & create) {
    ASSERT(Child(CHILD_NAME) && "name");
    ASSERT(Child(CHILD_DESC) && "description");
    if (!create.name)
        LogMsg(2, "Text over agents: the name tag of agent %u has no name", m_agent);
    Apply(create);
    // Layer 0 holds the background and is redrawn on every update. A marked tag adds bit 5 for its
    // mark, because the mark is placed from the tag's rectangle: 1 | 32 = 33.
    FrameInvalidateLayers(m_frameId, (m_flags & AT_FLAG_MARKED) ? (1u | 1u << MARK_LAYER) : 1u);
}

// The answer is the wider of the two texts plus 2, and both heights plus 1, with 5 more when there
// is a description. A name of 100 x 16 over a description of 140 x 12 gives 142 x 34; the name
// alone gives 102 x 17.
void CAtName::Measure (const FrameMsgMeasure & measure) {
    const float limit = std::min(measure.width, MAX_WIDTH);
    const FrameId name = Child(CHILD_NAME), desc = Child(CHILD_DESC);
    // The codes of the children that do exist are logged before the asserts, so the log tells
    // which one is absent.
    if (!name || !desc) {
        LogMsg(2, "AtName with no name or desc; child codes:");
        for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
                child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child))
            LogMsg(2, "%u", FrameGetChildCode(child));
        ASSERT(name && "name");
        ASSERT(desc && "desc");
    }
    FrameSizeF nameSize = {}, descSize = {};
    FrameMeasure(name, &nameSize, { limit, measure.height });
    if (FrameIsShown(desc))
        FrameMeasure(desc, &descSize, { limit, measure.height });
    *measure.answer = { std::max(nameSize.w, descSize.w) + 2,
                        descSize.h + nameSize.h + (descSize.h != 0 ? DESC_GAP : 0) + 1 };
}

// The name takes the top and the description the rest, undoing the sums of Measure. At height 34
// with a name 16 high, the name starts at y 17 and the description gets 34 - 16 - 6 = 12 units
// from y 1.
void CAtName::Layout (const FrameMsgLayout & layout) {
    const FrameId name = Child(CHILD_NAME), desc = Child(CHILD_DESC);
    if (!name)
        return;
    FrameSizeF size = {};
    FrameMeasure(name, &size, { std::min(layout.width - 2, MAX_WIDTH), layout.height - 1 });
    FrameSetRect(name, { 1, layout.height - size.h - 1 }, size);
    if (desc && FrameIsShown(desc))
        FrameSetRect(desc, { 1, 1 }, { layout.width - 2, layout.height - size.h - 6 });
}

void CAtName::Render (const FrameRenderMsg & render) {
    const FrameRectF & r = render.frame;
    if ((m_flags & AT_FLAG_MARKED) && (render.layers & (1u << MARK_LAYER))) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(ART_MARK, path);
        // The mark sits at the tag's right edge and grows with it. Its sides are both the tag's
        // height plus 10, so it stays square: a tag 34 high gets a mark of 44 x 44.
        FrameContentAddArt(m_frameId, { r.x1 - 2, r.y0 - 3, r.x1 + (r.y1 - r.y0) + 8, r.y1 + 7 }, path, { 32, 32 },
            { 0, 0, 32, 32 }, ART_OP, 0, MARK_LAYER, nullptr);
    }
    if (!(m_flags & AT_FLAG_BACKGROUND) || !(render.layers & 1))
        return;
    const FrameId desc = Child(CHILD_DESC);
    // A lone name gets a material over exactly the tag's rectangle, dark or not by the flag from
    // Apply; without a material nothing is drawn.
    if (!desc || !FrameIsShown(desc)) {
        if (const HGrMaterial material = AtBaseGetBackground((m_flags & AT_FLAG_DARK_BACKGROUND) != 0))
            FrameContentAddMaterial(m_frameId, r, material, { 0, 0 }, { 1, 1 }, 0, nullptr);
        return;
    }
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(ART_FRAME, path);
    // The frame art reaches past the tag, by 7 units at the sides and 9 at the top and bottom.
    FrameContentAddArtScaled(m_frameId, { r.x0 - 7, r.y0 - 9, r.x1 + 7, r.y1 + 9 }, path, { 32, 32 }, ART_OP, 0, 0,
        nullptr);
}

// Works on squared distance, so no root is needed and the fade is not linear in distance. At 1000
// units or nearer opacity is 1; at 2000, t is (4000000 - 1000000) / 8000000 = 0.375 and opacity
// 0.55 + 0.45 * 0.625 = 0.83; from 3000 on it stays 0.55.
void CAtName::UpdateFade () {
    MathVec3 eye, p;
    AtWorld().eye(&eye);
    AtWorld().position(&p, m_agent);
    const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
    const float s = dx * dx + dy * dy + dz * dz;
    const float t = std::clamp((s - FADE_NEAR) / FADE_SPAN, 0.0f, 1.0f);
    FrameSetOpacity(m_frameId, FADE_FAR_OPACITY + (1 - FADE_FAR_OPACITY) * (1 - t));
}

} // namespace

uint32_t CAtName::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The message data points to a pointer to the record, hence the double indirection.
            const AtNameCreate * create = data ? *(const AtNameCreate * const *)data : nullptr;
            ASSERT(create && "msg.createParam");
            // Create reads the agent's flags and position through m_agent, so it must be set
            // first.
            m_agent = create->agent;
            Create(*create);
            return 0;
        }
        case FRAME_MSG_RENDER:
            Render(*(const FrameRenderMsg *)data);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // The children live as long as the tag: one being destroyed while the tag itself is
            // not trips the assert.
            if (notify.notifyId == FRAME_NOTIFY_DESTROYING)
                ASSERT(FrameIsDestroying(hdr.frameId));
            return 0;
        }
        case FRAME_MSG_LAYOUT:
            Layout(*(const FrameMsgLayout *)data);
            return 0;
        case FRAME_MSG_MEASURE:
            Measure(*(const FrameMsgMeasure *)data);
            return 0;
        case FRAME_MSG_TICK:
            UpdateFade();
            return 0;
        case AV_UI_MSG_STATUS: {
            const uint32_t * status = (const uint32_t *)data;
            // The game view routes the record by its agent.
            ASSERT(status && status[0] == m_agent && "msg.agentId == m_agent");
            if (status[1] & MARK_BIT)
                m_flags |= AT_FLAG_MARKED;
            else
                m_flags &= ~AT_FLAG_MARKED;
            // The layer is redrawn in both cases, since a mark that was just cleared has to
            // disappear too.
            FrameInvalidateLayers(hdr.frameId, 1u << MARK_LAYER);
            return 0;
        }
        case AT_UI_MSG_NAME_UPDATE:
            // The update is sent to this tag alone; a broadcast for another agent is not ours.
            if (data && ((const AtNameCreate *)data)->agent == m_agent)
                Update(*(const AtNameCreate *)data);
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (data && ((const uint32_t *)data)[0] == AT_PREF_NO_NAME_FADE) {
                // Turning the preference on must also reset the opacity, or the tag would keep the
                // last faded value once the ticks stop.
                if (PrefGetFlag(AT_PREF_NO_NAME_FADE)) {
                    FrameUnsubscribeMsg(hdr.frameId, FRAME_MSG_TICK);
                    FrameSetOpacity(hdr.frameId, 1);
                }
                else {
                    FrameSubscribeMsg(hdr.frameId, FRAME_MSG_TICK);
                    UpdateFade();
                }
            }
            return 0;
        default:
            return AtBaseProc(hdr, data, result);
    }
}

uint32_t AtNameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAtName>(hdr, data, result);
}
