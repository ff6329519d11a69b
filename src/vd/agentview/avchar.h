// The character view: the view of a player, hero, henchman, non-player character or
// monster, with its private copy of the character data (m_dataVisible, which trails the
// shared record by the effects still queued), its fade, the water it stands in and the
// fraction its overhead bar shows. Private to the agent views.
//
// Until the action and effect queues are built, a change of the character data reaches
// m_dataVisible at once (AvCharSyncVisible) and the view draws nothing.
//
// Game thread only.
#pragma once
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

class CCharView : public CAgentView {
public:
    CCharView (AgentId agent, uint32_t classId, uint32_t allegiance, uint32_t player);
    ~CCharView () override;

    void GetRingStyle (uint32_t bright, AvRingStyle * style) override;
    void Update (float seconds) override;
    bool HitTest (const MathVec3 & origin, const MathVec3 & direction, float * distance) override;
    bool Draw (bool, float, TArray<GrModelHandle *> *) override { return false; }
    bool Match (uint32_t mask, float * score) override;

    // Whether the overhead bar shows at a distance from the camera.
    bool     ShowsBar (float distance) const;
    uint32_t GetNameColor (bool light) const;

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
    uint32_t                m_playerId;
    uint8_t                 m_allegiance;

private:
    void StepFade (float seconds);
    void ApplyAlpha ();
    void UpdateBar ();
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

CCharView * AvFindCharView (AgentId agent);
// The view's copy of the character data takes the shared record (a change applies at once).
void        AvCharSyncVisible (AgentId agent);
// The null view: holds the actions and effects that belong to no agent (between
// AvCharStartup and AvCharShutdown).
CCharView * AvCharGetNullView ();
