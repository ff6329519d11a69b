// Combat music: once a second the strength of the living hostile characters near the
// camera is weighed against the party's; with the party's alert state and the time since
// the party last exchanged blows, that switches the music into combat and back. The
// music itself is the sound system's: it is steered through keyed global values. The
// mission scripts' cues (AvMusicPlayCue) play through the same values, and combat
// neither interrupts a cue nor starts while one plays.
#include "vd/agentview/avchar.h"
#include "vd/agentview/avlocal.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"

namespace {

const uint32_t MASK_PARTY          = 0x1F981;     // living players and characters of allegiance 1 or 6
const uint32_t MASK_HOSTILE        = 0x1F808;     // living hostile characters
const float    HOSTILE_RANGE       = 2400;
const float    HOSTILE_NEAR        = 1200;        // beyond it a hostile counts a third
const uint32_t STRONG_FACTOR       = 4;
const float    EVALUATE_SECONDS    = 1;
const float    COMBAT_QUIET_SECONDS = 30;         // combat ends this long after the last blow...
const float    COMBAT_CALM_SECONDS = 5;           // ...or this long after it with nobody left
const float    COMBAT_START        = 0.5f;
const float    COMBAT_CALM         = 0.1f;
const float    SCRIPT_CALM         = 0.2f;
const float    STRONG_END          = 1.5f;

const int      MODE_NORMAL         = 0;
const int      MODE_COMBAT         = 2;

const uint32_t KEY_COMBAT          = 0x8F249BB0;
const uint32_t KEY_STRONG          = 0xCCBDD8BD;
const uint32_t KEY_INTENSE         = 0x44F40CE5;
const uint32_t CALLBACK_MUSIC      = 0x4F262824;

struct Music {
    float           timer = 0;
    float           intensity = 0;
    bool            combat = false;
    float           sinceCombat = COMBAT_QUIET_SECONDS;
    TArray<AgentId> agents{64};
};
Music s_music;

// The visible level of a character view; unknown counts nothing.
uint32_t Level (const CCharView * view) {
    const uint32_t level = view->m_dataVisible.level;
    return level == AV_LEVEL_UNKNOWN ? 0 : level;
}

// Hostile strength over party strength; strong: a strong hostile was near.
float Evaluate (bool * strong) {
    TArray<AgentId> & agents = s_music.agents;
    agents.SetCount(0);
    ManagerEnumAgents(MASK_PARTY, &agents);
    uint32_t party = 0;
    for (unsigned i = 0; i < agents.Count(); ++i) {
        const CCharView * view = AvFindCharView(agents[i]);
        if (view && (view->m_charFlags & CHAR_FLAG_PARTY))
            party += Level(view);
    }
    if (!agents.Count() || party < 2)
        party = 1;

    agents.SetCount(0);
    ManagerEnumAgents(MASK_HOSTILE, &agents);
    uint32_t hostile = 0;
    for (unsigned i = 0; i < agents.Count(); ++i) {
        const CCharView * view = AvFindCharView(agents[i]);
        if (!view)
            continue;
        MathVec3 position;
        AvGetPosition(&position, agents[i]);
        const float distance = AvGetCameraDistance(position);
        if (distance >= HOSTILE_RANGE)
            continue;
        uint32_t strength = Level(view);
        if (view->m_charFlags & CHAR_FLAG_GLOW_PRESET) {
            strength *= STRONG_FACTOR;
            *strong = true;
        }
        hostile += distance > HOSTILE_NEAR ? strength / 3 : strength;
    }
    return (float)hostile / (float)party;
}

void OnScriptCallback (void *) {
    AvMusicOnScriptCallback();
}

} // namespace

void AvMusicCreate () {
    s_music.timer = 0;
    s_music.intensity = 0;
    s_music.combat = false;
    s_music.sinceCombat = COMBAT_QUIET_SECONDS;
    s_music.agents.SetAllocCount(64, 0);
    SndRegisterCallback(OnScriptCallback, CALLBACK_MUSIC, nullptr);
}

void AvMusicDestroy () {
    SndUnregisterCallback(CALLBACK_MUSIC);
    s_music.agents.Clear();
}

void AvMusicUpdate (float seconds) {
    Music & m = s_music;
    m.timer += seconds;
    bool strong = false;
    if (AvMapGetKind() != MISSION_CLI_MAP_OUTPOST) {
        if (m.timer >= EVALUATE_SECONDS) {
            m.timer = 0;
            m.intensity = Evaluate(&strong);
        }
    }
    else {
        m.intensity = 0;
    }
    m.sinceCombat += seconds;

    const bool alert = ManagerIsAlert();
    if (m.combat) {
        if ((!alert && m.sinceCombat >= COMBAT_QUIET_SECONDS) ||
                (m.intensity <= COMBAT_CALM && m.sinceCombat >= COMBAT_CALM_SECONDS))
            m.combat = false;
    }
    else if (alert && m.sinceCombat < COMBAT_QUIET_SECONDS && m.intensity >= COMBAT_START) {
        m.combat = true;
    }

    const int mode = SndGetMusicValue();
    if (m.combat && mode == MODE_NORMAL) {
        SndSetGlobalValue(KEY_STRONG, 0);
        SndSetGlobalValue(KEY_INTENSE, 0);
        SndSetMusicValues(MODE_COMBAT, 0);
    }
    else if (!m.combat && mode == MODE_COMBAT) {
        SndSetGlobalValue(KEY_STRONG, strong);
        SndSetGlobalValue(KEY_INTENSE, m.intensity >= STRONG_END);
        SndSetMusicValues(MODE_NORMAL, 0);
    }
    SndSetGlobalValue(KEY_COMBAT, m.combat);
}

void AvMusicOnCombatAction () {
    s_music.sinceCombat = 0;
}

void AvMusicPlayCue (uint32_t cue) {
    if (cue >= CONST_MUSIC_CUES)
        return;
    const ConstMusicCue & row = ConstMusicCueGet(cue);
    SndSetMusicValues((int)row.mode, (int)row.key);
}

void AvMusicOnScriptCallback () {
    Music & m = s_music;
    if (m.combat && SndGetMusicValue() == MODE_COMBAT && m.intensity <= SCRIPT_CALM) {
        m.combat = false;
        SndSetMusicValues(MODE_NORMAL, 0);
    }
}

float AvMusicGetIntensity () {
    return s_music.intensity;
}

bool AvMusicIsCombat () {
    return s_music.combat;
}
