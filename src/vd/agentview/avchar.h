// The character view: the view of a player, hero, henchman, non-player character or
// monster, with its private copy of the character data (m_dataVisible, which trails the
// shared record by the effects still queued), its fade, the water it stands in and the
// fraction its overhead bar shows. Private to the agent views.
//
// Until the action and effect queues are built, a change of the character data reaches
// m_dataVisible at once (AvCharSyncVisible). A view draws its model (when it has one)
// with its shadow, and over other living characters the overhead bar and, on the
// target, the bobbing pointer.
//
// Game thread only.
#pragma once
#include "engine/gr/grdynaset.h"
#include "vd/agentview/avlocal.h"

// m_charFlags.
const uint32_t CHAR_FLAG_ALERT        = 0x1;
const uint32_t CHAR_FLAG_OWN          = 0x4;        // the local player's character
const uint32_t CHAR_FLAG_DEAD         = 0x8;        // dead as shown
const uint32_t CHAR_FLAG_APPEARANCE_6 = 0x200;      // the class's appearance field 6 holds 1
const uint32_t CHAR_FLAG_IN_WATER     = 0x4000;
const uint32_t CHAR_FLAG_UNDER_WATER  = 0x8000;     // more than CHAR_WATER_DEPTH below the surface
const uint32_t CHAR_FLAG_PARTY        = 0x20000;    // counts for the party: keeps its data
const uint32_t CHAR_FLAG_FOCUS        = 0x400000;

const float    CHAR_WATER_DEPTH       = 24;
// The overhead bar is rebuilt when its fraction moves at least this far.
const float    CHAR_BAR_STEP          = 0.005f;
// An animation step at or past this is logged and not taken.
const float    CHAR_ANIM_STEP_MAX     = 10000;
const float    CHAR_BAR_HIGHLIGHT_SCALE = 2.25f;
const float    CHAR_BAR_RAISE         = 16;         // above the head
const float    CHAR_POINTER_RAISE     = 29;
const float    CHAR_POINTER_BOB       = 2.5f;
const float    CHAR_POINTER_SCALE     = 1.5f;
const float    CHAR_POINTER_RATE      = 8;          // radians a second
const uint32_t CHAR_STATUS_NO_SHADOW  = 0x1000;
const uint32_t TEXT_CHAR_GUILD_TAG    = 2067;       // "name [tag]"
const uint32_t TEXT_CHAR_GUILD_OWN    = 2068;
const uint32_t TEXT_CHAR_GUILD_ALLY   = 32577;
const uint32_t TEXT_CHAR_DEAD_NAME    = 2027;

class CCharView : public CAgentView {
public:
    CCharView (AgentId agent, uint32_t classId, uint32_t allegiance, uint32_t player);
    ~CCharView () override;

    void GetRingStyle (uint32_t bright, AvRingStyle * style) override;
    void GetLabel (AvLabel * label, AvLabelExtra * extra) override;
    void Update (float seconds) override;
    bool HitTest (const MathVec3 & origin, const MathVec3 & direction, float * distance) override;
    // A hidden pass only advances the model (and closes the shadow) and answers false.
    bool Draw (bool hidden, float seconds, TArray<GrModelHandle *> * drawList) override;
    bool Match (uint32_t mask, float * score) override;

    // Whether the overhead bar shows at a distance from the camera.
    bool     ShowsBar (float distance) const;
    // Whether the shadow is kept at a distance from the camera.
    bool     CastsShadow (float distance) const;
    uint32_t GetNameColor (bool light) const;
    // The coded name as shown over the character (guild tag, the dead's form); null
    // while the character client knows none. Valid until the text buffers recycle.
    const wchar_t * GetName () const;

    void FadeTo (float alpha, uint32_t milliseconds);
    void UpdatePartyFlag ();
    void SetFocus (bool on);
    // The water flags for the view's height against the water surface (z grows downward).
    void UpdateWater (float waterZ);
    // The dead flag and tilt follow the visible status.
    void ShowDeath ();

    uint32_t                m_classId;
    IAgentView::CCharData * m_data = nullptr;       // the shared record (none for agent 0)
    IAgentView::CCharData   m_dataVisible;
    float                   m_alphaNow = 1;         // opacity 0..1 (the base keeps its byte)
    float                   m_alphaRate = 0;        // a second
    float                   m_alphaTarget = 1;
    uint32_t                m_charFlags = 0;
    float                   m_barFraction = 1;      // the overhead bar's shown fraction
    unsigned                m_barBuilds = 0;        // times the bar was rebuilt
    bool                    m_barHighlighted = false;
    HGrDynaset              m_barGeometry = nullptr;    // none without a device
    GrModelHandle *         m_barModel = nullptr;
    GrModelHandle *         m_pointerModel = nullptr;
    float                   m_animSpeed = 0;        // 0 plays at 1
    HShadow                 m_shadow = nullptr;
    uint32_t                m_playerId;
    uint8_t                 m_allegiance;

private:
    void StepFade (float seconds);
    void ApplyAlpha ();
    void UpdateBar ();
    void BuildBar ();
    void DrawBar (const MathVec3 & head, uint32_t highlights, TArray<GrModelHandle *> * drawList);
    void CloseShadow ();
    bool IsPartyMember () const;
};

// The overhead bar: four quads (the caps, the filled middle, the empty rest) of
// position and two texture coordinate pairs, across y -13.5..13.5 and z -1.5..1.5.
struct AvBarVertex {
    float x, y, z;
    float u0, v0;
    float u1, v1;
};
const unsigned AV_BAR_VERTICES = 16;
void AvCharBarGeometry (float fraction, bool highlighted, AvBarVertex out[AV_BAR_VERTICES]);
// The bar's texture and the pointer, made when the module starts on a device.
void AvCharDrawStartup ();
void AvCharDrawShutdown ();
// The bar's model and dynaset of a view (none without the startup's material).
void AvCharBarCreate (HGrDynaset * geometry, GrModelHandle ** bar, GrModelHandle ** pointer);
float AvCharGetPointerPhase ();

CCharView * AvFindCharView (AgentId agent);
// The view's copy of the character data takes the shared record (a change applies at once).
void        AvCharSyncVisible (AgentId agent);
// The null view: holds the actions and effects that belong to no agent (between
// AvCharStartup and AvCharShutdown).
CCharView * AvCharGetNullView ();
