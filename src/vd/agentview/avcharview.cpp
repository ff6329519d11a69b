// Character views: construction from the character client's class and party, the data
// copy the view shows, the fade, the water flags with the splash and the wading ghost,
// the overhead bar's fraction, and the module's null view. What the views are told is
// still recorded (avcalls.h).
#include <algorithm>
#include <cmath>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/map/map.h"
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"

namespace {

// These four are indexes into the class row's words array. The constructor reads the appearance
// and level words, GetProfession the flags and profession words, and IsPartyMember the flags word.
const unsigned CLASS_APPEARANCE_WORD = 3;
const unsigned CLASS_FLAGS_WORD      = 4;
const unsigned CLASS_PROFESSION_WORD = 5;
const unsigned CLASS_LEVEL_WORD      = 7;
// Classes whose characters show the class's profession until they are told their own.
const uint32_t CLASS_FLAGS_PROFESSION = 0x2030;
const uint32_t CLASS_PROFESSION_LAST = 10;
const unsigned APPEARANCE_FIELD_6    = 6;
const uint32_t CLASS_FLAG_HERO       = 0x10;
const uint32_t ALLEGIANCE_SAME_TEAM  = 1;
// Water by the environment's kind: the entry splash and the wading ghost.
const uint32_t WATER_KINDS            = 4;
// Both tables are indexed by the value of MapEnvGetWaterType, and 0 means that kind has no such
// effect. Kind 0 has neither, kind 3 has a wading ghost but no splash. A new kind needs an entry
// in both tables and a higher WATER_KINDS.
const uint32_t WATER_ENTRY_FILES[WATER_KINDS] = { 0, 43043, 74047, 0 };
const uint32_t WADING_FILES[WATER_KINDS]      = { 0, 42631, 74046, 143790 };
const uint32_t SEQ_WADING_MOVING      = 0x58EF8DB8;
const uint32_t SEQ_WADING_STILL       = 0xC45A93E0;
const uint32_t MODEL_FLAGS_GHOST      = 2;
const uint32_t MODEL_FLAGS_FOCUS      = 8;
const uint32_t MODEL_FLAGS_KIND       = 0xA;
const float    GHOST_RADIUS_UNIT      = 14;
// Status bits a new view shows: model effect 3, the weapon-draw pose, the status model.
const uint32_t CHAR_STATUS_EFFECT_3  = 0x4;
const uint32_t CHAR_STATUS_WEAPON_DRAWN = 0x1000;
const uint32_t CHAR_STATUS_MARKED    = 0x200;
const uint32_t EFFECT_STATUS         = 3;
const uint32_t CHAR_ATTACH_STATUS    = 6;
const uint32_t FILE_STATUS_MODEL     = 195371;

CCharView *         s_nullView;

// Item drops that wait for their source character's death.
struct DeathDrop {
    AgentId item;
    AgentId source;
};
// Unordered, with no pair held twice. AvCharAddDrop fills it and AvCharStartDrops empties it of
// one source at a time.
TArray<DeathDrop>   s_deathDrops;

} // namespace

//===========================================================================
// CCharView
//===========================================================================
CCharView::CCharView (AgentId agent, uint32_t classId, uint32_t allegiance, uint32_t player)
    : CAgentView(agent, AV_TYPE_CHAR), m_classId(classId), m_playerId(player), m_allegiance((uint8_t)allegiance) {
    SetPlaceholderBody();
    // The link offsets are set before the null view returns, since that view has queues too. Both
    // action queues link through the same member, so an action can stand in just one of them at a
    // time.
    m_actionQueue.SetLinkOffset(&IAgentView::ActionChar::queueLink);
    m_actionSidelineQueue.SetLinkOffset(&IAgentView::ActionChar::queueLink);
    m_effectList.SetLinkOffset(&IAgentView::EffectChar::queueLink);
    m_triggerList.SetLinkOffset(&IAgentView::CTrigger::ownerLink);
    // The null view holds queues only.
    if (!agent)
        return;
    // The first test matters: player 0 means no player, and without it such a character would
    // count as the player's own whenever the mission client's id is 0 as well.
    if (player && player == MissionCliGetPlayerId())
        m_charFlags |= CHAR_FLAG_OWN;
    // The class's flag chooses the model's animation bank.
    const CharCliClassData * row = CharCliClassGetData(classId);
    if (CharCliAppearanceDecode(APPEARANCE_FIELD_6, row->words[CLASS_APPEARANCE_WORD]) == 1)
        m_charFlags |= CHAR_FLAG_APPEARANCE_6;
    // Built after the flags above, so that the model is made with CHAR_FLAG_APPEARANCE_6 already
    // decided.
    BuildModel();
    m_data = AvCharDataGet(agent);
    // The class's level goes into the record itself before the copy, so m_data and m_dataVisible
    // agree. The cast keeps the low eight bits of the class's word. Without a record,
    // m_dataVisible keeps its initial values and the steps below work from those.
    if (m_data) {
        // A character of unknown level shows its class's level.
        if (m_data->level == AV_LEVEL_UNKNOWN)
            m_data->level = (uint8_t)row->words[CLASS_LEVEL_WORD];
        m_dataVisible = *m_data;
    }
    SetWeapons(0, 0);
    // This and the status tests below read m_dataVisible, so they must come after the copy above.
    ShowDeath();
    if (m_dataVisible.status & CHAR_STATUS_EFFECT_3)
        ModelAddEffect(m_model, EFFECT_STATUS);
    if (m_dataVisible.status & CHAR_STATUS_WEAPON_DRAWN)
        HoldWeaponPose();
    else
        PlayIdle();
    ScheduleFidget();
    if (m_dataVisible.status & CHAR_STATUS_MARKED)
        AttachModel(CHAR_ATTACH_STATUS, 0, FILE_STATUS_MODEL, 0, 0);
    // No alert is counted here; a later change of membership goes through UpdatePartyFlag, which
    // does count it.
    if (IsPartyMember())
        m_charFlags |= CHAR_FLAG_PARTY;
    AvCharBarCreate(&m_barGeometry, &m_barModel, &m_pointerModel);
    // The bar's and the pointer's art are tinted by the name colour: an enemy's bar is red.
    if (m_barModel) {
        const uint32_t color = GetNameColor(false);
        GrModelSetColor(m_barModel, color);
        GrModelSetColor(m_pointerModel, color);
    }
    BuildBar();
}

CCharView::~CCharView () {
    // Dead or not, a character gone lets its drops show rather than keep them hidden.
    AvCharStartDrops(m_agent);
    DismissDancer();
    FreeQueues();
    StopLipSync();
    if (m_sound)
        HandleClose(m_sound);
    // The wading ghost is created with an endless duration, so it has to be finished here or it
    // would outlast its character.
    StopWading();
    CloseShadow();
    for (HHandle handle : { (HHandle)m_barModel, (HHandle)m_pointerModel, (HHandle)m_barGeometry })
        if (handle)
            HandleClose(handle);
    ReleaseModelParts();
    // Party members keep their data for the party's windows; the module's shutdown may
    // have taken the records first.
    if (m_data && !(m_charFlags & CHAR_FLAG_PARTY) && AvCharDataFind(m_agent) == m_data)
        AvCharDataReset(m_agent);
    // The manager counts an alert while both flags are set, as UpdatePartyFlag keeps it. A view
    // that goes away in that state must give its count back.
    if ((m_charFlags & CHAR_FLAG_ALERT) && (m_charFlags & CHAR_FLAG_PARTY))
        ManagerRemoveAlert();
}

// Outside a game map there is no party lookup: players and characters of a hero class count as
// members. In a game map a player is looked up by player id, and the others by agent among heroes,
// henchmen and the character client's party agents. Without a party id nobody is a member there.
bool CCharView::IsPartyMember () const {
    if (AvMapGetKind() != MISSION_CLI_MAP_GAME)
        return m_playerId || (CharCliClassGetData(m_classId)->words[CLASS_FLAGS_WORD] & CLASS_FLAG_HERO);
    const uint32_t party = PartyCliGetPartyId();
    if (!party)
        return false;
    if (m_playerId)
        return PartyCliPartyFindPlayer(party, m_playerId);
    return PartyCliPartyFindHero(party, m_agent) || PartyCliPartyFindHenchman(party, m_agent)
        || CharCliIsPartyAgent(m_agent);
}

// A nonzero argument asks for the secondary profession, which has no fallback. For the primary,
// the character's own value wins, then the class's if the row has at least one bit of 0x2030. With
// primary 0, flags 0x2000 and class word 5 the result is 5; with class word 11 it is 0. The hero
// flag 0x10 is among those bits, so hero classes pass too.
uint32_t CCharView::GetProfession (uint32_t which) const {
    if (which)
        return m_dataVisible.secondary;
    if (m_dataVisible.primary)
        return m_dataVisible.primary;
    // The class's word comes from the server: only a profession 1..10 is shown.
    const CharCliClassData * row = CharCliClassGetData(m_classId);
    const uint32_t profession = row->words[CLASS_PROFESSION_WORD];
    if (!(row->words[CLASS_FLAGS_WORD] & CLASS_FLAGS_PROFESSION) || profession > CLASS_PROFESSION_LAST)
        return 0;
    return profession;
}

// Recomputes membership and keeps the manager's alert count in step. Nothing but the party bit can
// differ between old and m_charFlags, so comparing the whole words tells whether membership
// changed. Without that test, repeated calls would count the same alert twice.
void CCharView::UpdatePartyFlag () {
    const uint32_t old = m_charFlags;
    if (IsPartyMember())
        m_charFlags |= CHAR_FLAG_PARTY;
    else
        m_charFlags &= ~CHAR_FLAG_PARTY;
    if (!(m_charFlags & CHAR_FLAG_ALERT) || old == m_charFlags)
        return;
    if (m_charFlags & CHAR_FLAG_PARTY)
        ManagerAddAlert();
    else
        ManagerRemoveAlert();
}

// Sets the flag alone; its effects come where it is read: Update hands the position to the
// manager, UpdateWater starts the wading effects on entry, and SpawnGhost adds a model flag.
void CCharView::SetFocus (bool on) {
    if (on)
        m_charFlags |= CHAR_FLAG_FOCUS;
    else
        m_charFlags &= ~CHAR_FLAG_FOCUS;
}

// Works from the shown copy of the status, not from m_data. CHAR_FLAG_DEAD set here makes Update
// stop before the stats and the bar.
void CCharView::ShowDeath () {
    const bool dead = (m_dataVisible.status & AV_CHAR_STATUS_DEAD) != 0;
    if (dead)
        m_charFlags |= CHAR_FLAG_DEAD;
    else
        m_charFlags &= ~CHAR_FLAG_DEAD;
    SetTilt(dead);
}

// The rate is in alpha per second, measured from the present alpha, so a fade begun in the middle
// of another goes on from where that one stood. From 1 to 0 in 500 ms gives -1 / 0.5 = -2. Zero
// milliseconds jumps to the target and avoids the division by zero.
void CCharView::FadeTo (float alpha, uint32_t milliseconds) {
    m_alphaTarget = alpha;
    if (milliseconds) {
        m_alphaRate = (alpha - m_alphaNow) / ((float)milliseconds / 1000);
    }
    else {
        m_alphaNow = alpha;
        m_alphaRate = 0;
    }
    ApplyAlpha();
}

void CCharView::ApplyAlpha () {
    // Clamped first, because a float outside 0..255 has no defined conversion to a byte. The
    // fraction is cut off: 0.5 gives 127. Keep-alpha is on for anything below 255, so it goes off
    // when the fade reaches full opacity.
    const uint8_t byte = (uint8_t)(255 * std::min(1.0f, std::max(0.0f, m_alphaNow)));
    SetMaxAlpha(byte);
    SetKeepAlpha(byte < 255);
}

// With rate -2 and steps of 0.1 s, alpha goes 1, 0.8, 0.6 and so on. The last step assigns the
// target itself, which is why the exact float comparison at the top ends the fade. A zero rate
// could never arrive, so it jumps.
void CCharView::StepFade (float seconds) {
    if (m_alphaNow == m_alphaTarget)
        return;
    const float next = m_alphaNow + m_alphaRate * seconds;
    // Never past the target, whichever way it lies.
    if (m_alphaRate == 0 || (m_alphaRate > 0 ? next >= m_alphaTarget : next <= m_alphaTarget))
        m_alphaNow = m_alphaTarget;
    else
        m_alphaNow = next;
    ApplyAlpha();
}

// Height grows downward, so a z greater than waterZ lies below the surface. The under-water flag,
// for CHAR_WATER_DEPTH further down, is worked out afresh in each call. The in-water flag instead
// acts on the crossing, so the effects start once per entry; z equal to waterZ counts as out.
void CCharView::UpdateWater (float waterZ) {
    const float z = m_position.z;
    if (z > waterZ + CHAR_WATER_DEPTH)
        m_charFlags |= CHAR_FLAG_UNDER_WATER;
    else
        m_charFlags &= ~CHAR_FLAG_UNDER_WATER;
    if (z > waterZ && !(m_charFlags & CHAR_FLAG_IN_WATER)) {
        m_charFlags |= CHAR_FLAG_IN_WATER;
        if (m_charFlags & CHAR_FLAG_FOCUS)
            StartWading();
    }
    else if (z <= waterZ && (m_charFlags & CHAR_FLAG_IN_WATER)) {
        m_charFlags &= ~CHAR_FLAG_IN_WATER;
        StopWading();
    }
}

// Vertical speed is left out, so sinking or rising on the spot plays the still sequence.
uint32_t CCharView::WadingSequence () const {
    const bool moving = m_velocity.x != 0 || m_velocity.y != 0;
    return moving ? SEQ_WADING_MOVING : SEQ_WADING_STILL;
}

// The splash and the wading ghost are chosen separately: kind 1 gets both, kind 3 the wading ghost
// alone, kinds 0 and 4 upward nothing. An agent that already has a water effect gets no second
// one.
void CCharView::StartWading () {
    const uint32_t kind = MapEnvGetWaterType();
    if (kind < WATER_KINDS && WATER_ENTRY_FILES[kind])
        SpawnGhost(WATER_ENTRY_FILES[kind], 0, 0, 0);
    if (kind >= WATER_KINDS || !WADING_FILES[kind] || GhostFindWaterEffect(m_agent))
        return;
    if (CGhost * ghost = SpawnGhost(WADING_FILES[kind], WadingSequence(), INFINITY, GHOST_FLAG_WATER_EFFECT))
        GhostSetFaceAgent(ghost, m_agent);
}

// The destructor also calls this for the null view, whose agent is 0 and has no ghost to look for.
void CCharView::StopWading () {
    if (m_agent)
        if (CGhost * ghost = GhostFindWaterEffect(m_agent))
            GhostFinish(ghost, 0);
}

CGhost * CCharView::SpawnGhost (uint32_t fileId, uint32_t sequence, float duration, uint32_t ghostFlags,
        uint32_t creation) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    // MODEL_FLAGS_KIND is 0xA, which already holds both the ghost bit 2 and the focus bit 8. Focus
    // therefore makes a difference only to ghosts without GHOST_FLAG_MODEL_KIND.
    uint32_t modelFlags = (m_charFlags & CHAR_FLAG_FOCUS) ? MODEL_FLAGS_FOCUS : 0;
    modelFlags |= (ghostFlags & GHOST_FLAG_MODEL_KIND) ? MODEL_FLAGS_KIND : MODEL_FLAGS_GHOST;
    HModel model = ModelCreate(path, m_position, modelFlags, nullptr);
    ModelSetLayer(model, 2);
    CGhost * ghost = GhostCreateOnAgent(model, sequence, duration, m_agent, ghostFlags | GHOST_FLAG_NO_PRELOAD);
    // This function's own model handle is closed whether or not a ghost was made, so the early
    // return below leaks nothing.
    HandleClose((HHandle)model);
    if (!ghost)
        return nullptr;
    // A water effect follows its agent, on the surface.
    if ((creation & CHAR_GHOST_FOLLOW) || (ghostFlags & GHOST_FLAG_WATER_EFFECT))
        GhostFollowAgent(ghost, m_agent);
    // A character of radius 14 gives scale 1, one of radius 21 gives 1.5.
    if (creation & CHAR_GHOST_SCALED)
        GhostSetScale(ghost, Radius() / GHOST_RADIUS_UNIT);
    return ghost;
}

// Rebuilds the bar's geometry only when the change is worth it. A full bar without hover or target
// is left as it is. Otherwise the fraction must have moved by at least CHAR_BAR_STEP since the
// last build.
void CCharView::UpdateBar () {
    const uint32_t highlights = AV_FLAG_HOVER | AV_FLAG_TARGET | AV_FLAG_AUTO_TARGET;
    const float health = AvCharStatShown(m_dataVisible.stats[AV_CHAR_STAT_HEALTH]);
    if (!(m_flags & highlights) && health >= 1)
        return;
    const bool moved = std::fabs(health - m_barFraction) >= CHAR_BAR_STEP;
    // A last fall to zero may be smaller than a step, so it is let through on its own; otherwise
    // an empty bar could go on showing a sliver.
    if (!moved && !(health <= 0 && m_barFraction != 0))
        return;
    m_barFraction = health;
    ++m_barBuilds;
    BuildBar();
}

void CCharView::Update (float seconds) {
    CAgentView::Update(seconds);
    if (m_charFlags & CHAR_FLAG_FOCUS)
        ManagerSetFocusPoint(m_position);
    UpdateWater(MapGetWaterHeight());
    TakeLoadedBanks();
    ApplyUnlinkedEffects();
    PumpActions();
    UpdateMovement();
    UpdateLipSync();
    if ((m_charFlags & CHAR_FLAG_OWN) && !ManagerIsObserving())
        AvExploreMark(m_position.x, m_position.y);
    // UpdateWater above has settled the in-water flag for this update. The sequence is chosen
    // again every time, so the ghost follows the character's starts and stops.
    if (CGhost * wading = (m_charFlags & CHAR_FLAG_IN_WATER) ? GhostFindWaterEffect(m_agent) : nullptr)
        GhostPlaySequence(wading, WadingSequence());
    // The fade runs before the dead return below, so a corpse can still fade out.
    StepFade(seconds);
    EndEmoteExtras();
    if (m_charFlags & CHAR_FLAG_DEAD)
        return;
    // Taken by reference: the stats advance in the shown copy, and before UpdateBar, which reads
    // health from it.
    for (IAgentView::CCharStat & stat : m_dataVisible.stats)
        AvCharStatAdvance(&stat, seconds);
    UpdateBar();
}

//===========================================================================
// Reaching the views
//===========================================================================
CAgentView * AvCharCreateView (AgentId agent, uint32_t classId, uint32_t allegiance, uint32_t player) {
    return new CCharView(agent, classId, allegiance, player);
}

// This and the accessors below cast without a check, so the caller must pass a character view.
uint32_t AvCharGetPlayer (const CAgentView * character) {
    return static_cast<const CCharView *>(character)->m_playerId;
}

uint32_t AvCharGetClass (const CAgentView * character) {
    return static_cast<const CCharView *>(character)->m_classId;
}

uint32_t AvCharGetAllegiance (const CAgentView * character) {
    return static_cast<const CCharView *>(character)->m_allegiance;
}

CCharView * AvFindCharView (AgentId agent) {
    return static_cast<CCharView *>(ManagerFindChar(agent));
}

CCharView * AvCharGetNullView () {
    return s_nullView;
}

void AvCharSetFocus (CAgentView * character, bool focus) {
    static_cast<CCharView *>(character)->SetFocus(focus);
    AvCallsRecord(AV_CALL_CHAR_FOCUS, character->m_agent, true, { focus ? 1u : 0u });
}

void AvCharEndCinematic (CAgentView * character) {
    AvCallsRecord(AV_CALL_CHAR_END_CINEMATIC, character->m_agent, true);
    static_cast<CCharView *>(character)->EndCinematic();
}

// Keeps the item waiting until AvCharStartDrops is called for the character. Death is judged by
// the shown status. Telling the same pair twice has no further effect.
void AvCharAddDrop (CAgentView * character, AgentId item) {
    // The dead drop at once: their death has come already.
    if (static_cast<CCharView *>(character)->m_dataVisible.status & AV_CHAR_STATUS_DEAD) {
        ItemViewForgetSpawn(item);
        return;
    }
    for (unsigned i = 0; i < s_deathDrops.Count(); ++i)
        if (s_deathDrops[i].item == item && s_deathDrops[i].source == character->m_agent)
            return;
    s_deathDrops.Add({ item, character->m_agent });
}

// The last entry fills the gap, so i does not advance after a removal: the moved entry has yet to
// be tested. The item is copied out first because its slot is overwritten. The order of the list
// is not kept.
void AvCharStartDrops (AgentId character) {
    for (unsigned i = 0; i < s_deathDrops.Count(); ) {
        if (s_deathDrops[i].source != character) {
            ++i;
            continue;
        }
        const AgentId item = s_deathDrops[i].item;
        s_deathDrops[i] = s_deathDrops.Last();
        s_deathDrops.Pop();
        // Spawned where its view exists; else no longer awaited, so that it shows as it comes.
        ItemViewStartSpawn(item, true);
        ItemViewForgetSpawn(item);
    }
}

//===========================================================================
// The character views' module
//===========================================================================
void AvCharStartup () {
    ASSERT(!s_nullView);
    AvCharDrawStartup();
    // Agent 0 makes the constructor return early, so class 0 is never looked up and no model is
    // built.
    s_nullView = new CCharView(0, 0, ALLEGIANCE_SAME_TEAM, 0);
}

void AvCharShutdown () {
    ASSERT(s_nullView);
    // Runs the full destructor, which still searches s_deathDrops; the list is cleared further
    // down.
    delete s_nullView;
    s_nullView = nullptr;
    AvCharDestroyActions();
    AvCharDestroyPendingGhosts();
    s_deathDrops.Clear();
    AvCharDataDestroyAll();
    AvCharDrawShutdown();
}
