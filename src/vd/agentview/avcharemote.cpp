// Character animation: emotes with their props and dance partners, the weapon-draw
// pose, cinematics and the layered deformer sequences (see avcharplay.cpp for how a
// row becomes the sequence the model plays).
//
// Game thread only.
#include <cmath>
#include "vd/agentview/avchar.h"
#include "vd/char/charcli.h"

using IAgentView::ActionChar;

namespace {

const unsigned CLASS_PROFESSION_WORD  = 5;

// Emotes.
const uint32_t SEQ_DANCE              = 0x43394F1D;
const uint32_t SEQ_EMOTE_FALLBACK     = 0x31939CBB;
// Bits of the emote action's second payload word; the sequence is the first word and the variant
// the third.
const uint32_t EMOTE_PROP             = 0x1;
const uint32_t EMOTE_PARTNER          = 0x2;
const uint32_t EMOTE_PROP_B           = 0x4;
const uint32_t EMOTE_KEEP             = 0x8;
const uint32_t EMOTE_LOOP             = 0x10;
const uint32_t ATTACH_PROP_B          = 1;
const uint32_t ATTACH_PROP            = 5;
const uint32_t PROFESSIONS            = 10;
// Indexed by the profession word of the class row. Entry 0 also serves characters without a class
// row and values above PROFESSIONS, so 11 gives 144780.
const uint32_t PROP_FILES[PROFESSIONS + 1] = { 144780, 144781, 144782, 144780, 144779, 144776, 175338, 175337, 175343,
    275022, 275021 };

// Weapon-draw poses by the visible pose index 1..5.
const uint32_t POSE_SEQUENCES[]       = { 0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B };

} // namespace

// Returns false without changing the animation when there is no model or the model has no match
// for the sequence, which lets each caller choose its own fallback.
bool CCharView::PlaySequenceRow (int32_t row, uint32_t sequence, uint32_t variant) {
    const int32_t index = m_model ? AvSeqPickVariant(m_model, sequence, variant) : -1;
    if (index < 0)
        return false;
    PlayRow(row, sequence, index, INFINITY);
    return true;
}

void CCharView::Emote (ActionChar * action) {
    uint32_t q = action->payload[0];
    const uint32_t options = action->payload[1];
    const uint32_t variant = action->payload[2];
    // The payload is copied out first because the action is not touched after this call. Finishing
    // here also covers the early returns below, so an emote dropped for a higher-priority
    // animation still completes its action.
    FinishAction(action);
    if (CharAnimPriority(m_animation) > CharAnimPriority(CHAR_ANIM_SEQUENCE_ONCE))
        return;
    int32_t row = CHAR_ANIM_SEQUENCE_ONCE;
    if (options & EMOTE_LOOP) {
        row = CHAR_ANIM_SEQUENCE_LOOP;
        if (options & EMOTE_KEEP) {
            // With both KEEP and LOOP set, asking again for the sequence already recorded leaves
            // it running instead of restarting it.
            if (q == m_seqId)
                return;
        }
        else {
            m_charFlags |= CHAR_FLAG_SEQ_RESTART;
        }
    }
    // This must come before the dance branch: it clears CHAR_FLAG_DANCER, so a new dance can spawn
    // its own partner. With KEEP the present partner stays and is reused.
    if (!(options & EMOTE_KEEP))
        DismissDancer();
    const CharCliClassData * classRow = m_agent ? CharCliClassGetData(m_classId) : nullptr;
    // Two profession values are used below: p decides whether the dance options apply, while e
    // picks the model files and is 0 without an agent or class row.
    const uint32_t e = classRow ? classRow->words[CLASS_PROFESSION_WORD] : 0;
    if (q == SEQ_DANCE) {
        const uint32_t p = GetProfession(0);
        bool partner = false;
        if ((options & EMOTE_PARTNER) && (p == 7 || p == 8) && !m_formId) {
            partner = true;
            if (!(m_charFlags & CHAR_FLAG_DANCER)) {
                const bool slot6 = (m_charFlags & CHAR_FLAG_APPEARANCE_6) != 0;
                // For example, p 7 and e 7 with the slot 6 flag clear gives 193187. An e other
                // than 7 or 8 gives 0, so there is no partner and the dance becomes the fallback
                // emote.
                const uint32_t file = e == 7 ? (slot6 ? 193192 : 193187) : e == 8 ? (slot6 ? 193194 : 193193) : 0;
                partner = file != 0;
                if (file && (m_dancer = SpawnGhost(file, q, INFINITY, 0, CHAR_GHOST_SCALED)) != nullptr) {
                    GhostSetDirection(m_dancer, m_direction);
                    m_charFlags |= CHAR_FLAG_DANCER;
                }
            }
        }
        if ((options & EMOTE_PROP_B) && (p == 9 || p == 10)) {
            if (!m_formId && !(m_charFlags & CHAR_FLAG_PROP) && (e == 9 || e == 10)) {
                AttachModel(ATTACH_PROP_B, 0, e == 9 ? 272500 : 272495, 0, CHAR_ATTACH_NO_DUPLICATE | CHAR_ATTACH_NO_PRELOAD);
                m_charFlags |= CHAR_FLAG_PROP;
            }
            else {
                q = SEQ_EMOTE_FALLBACK;
            }
        }
        else if (!partner) {
            q = SEQ_EMOTE_FALLBACK;
        }
    }
    // Tests q after any substitution, so a dance turned into the fallback can still get this prop,
    // while a real dance cannot.
    if ((options & EMOTE_PROP) && q != SEQ_DANCE && !m_formId && !(m_charFlags & CHAR_FLAG_PROP)) {
        AttachModel(ATTACH_PROP, 0, PROP_FILES[e <= PROFESSIONS ? e : 0], 0,
            CHAR_ATTACH_NO_DUPLICATE | CHAR_ATTACH_NO_PRELOAD);
        m_charFlags |= CHAR_FLAG_PROP;
    }
    if (PlaySequenceRow(row, q, variant))
        return;
    // The model could not play the sequence, so return to movement if there is any, otherwise to
    // idle.
    const int32_t move = GetMoveRow();
    PlayBankRow(move != CHAR_ANIM_NONE ? move : GetIdleRow());
}

// Props and partner last as long as one of the two sequence rows is playing; once another row has
// taken over, a call here removes them.
void CCharView::EndEmoteExtras () {
    if (!(m_charFlags & (CHAR_FLAG_PROP | CHAR_FLAG_DANCER)) || m_animation == CHAR_ANIM_SEQUENCE_ONCE
        || m_animation == CHAR_ANIM_SEQUENCE_LOOP)
        return;
    if (m_charFlags & CHAR_FLAG_PROP) {
        // One flag covers both attach points, so both are cleared whichever prop was attached.
        DetachModel(ATTACH_PROP, 0);
        DetachModel(ATTACH_PROP_B, 0);
        m_charFlags &= ~CHAR_FLAG_PROP;
    }
    if (m_charFlags & CHAR_FLAG_DANCER)
        DismissDancer();
}

// Can be called with no partner present; pointer and flag are reset together so that they stay in
// step.
void CCharView::DismissDancer () {
    if (m_dancer)
        GhostFinish(m_dancer, 0);
    m_dancer = nullptr;
    m_charFlags &= ~CHAR_FLAG_DANCER;
}

void CCharView::ProfessionEmote (ActionChar * action) {
    const uint32_t profession = m_agent ? CharCliClassGetData(m_classId)->words[CLASS_PROFESSION_WORD] : 0;
    const bool slot6 = (m_charFlags & CHAR_FLAG_APPEARANCE_6) != 0;
    uint32_t q;
    if (slot6) {
        static const uint32_t seq[] = { 0x3730E013, 0x3730E013, 0x3730E013, 0x4EF90442, 0x352AB742, 0x4FA342D5,
            0x51A96BB6, 0x3730E015, 0x3730E015, 0xD18C4B39, 0xD559E6F2 };
        // Profession 3 gives 0x4EF90442 here and 0x51A96BA6 in the other table; values above 10
        // share one default.
        q = profession <= PROFESSIONS ? seq[profession] : 0x3730E023;
    }
    else {
        static const uint32_t seq[] = { 0x3730E013, 0x3730E023, 0x3730E013, 0x51A96BA6, 0x3730E013, 0x352AB742,
            0x3730E013, 0x352AB742, 0x3730E015, 0xD18C4B3A, 0xD559E6F2 };
        q = profession <= PROFESSIONS ? seq[profession] : 0x3730E023;
    }
    const uint32_t ghost = action->payload[1];
    // The ghost appears only if the sequence really started. A payload value of 1 picks the first
    // file, any other nonzero value the second.
    if (PlaySequenceRow(CHAR_ANIM_SEQUENCE_ONCE, q, 0) && ghost)
        SpawnGhost(ghost == 1 ? 352171 : 352174, 0, 0, 0);
    FinishAction(action);
}

void CCharView::HoldWeaponPose () {
    m_charFlags |= CHAR_FLAG_WEAPON_POSE;
    const uint32_t pose = m_dataVisible.weaponPose;
    // Poses count from 1, so pose 1 reads entry 0. Pose 0, a pose above 5 or a sequence the model
    // lacks falls through to the bank's animation on the same row.
    if (pose >= 1 && pose <= 5 && PlaySequenceRow(CHAR_ANIM_SHEATHE_WEAPON, POSE_SEQUENCES[pose - 1], 0))
        return;
    PlayBankRow(CHAR_ANIM_SHEATHE_WEAPON);
}

// Returns 0 when started, -1 when the sequence cannot be played, or the positive priority of the
// current animation when that outranks a cinematic.
int32_t CCharView::PlayCinematic (uint32_t sequence, bool looping, uint32_t variant) {
    const uint32_t priority = CharAnimPriority(m_animation);
    if (priority > CharAnimPriority(CHAR_ANIM_CINEMATIC_ONCE))
        return (int32_t)priority;
    return PlaySequenceRow(looping ? CHAR_ANIM_CINEMATIC_LOOP : CHAR_ANIM_CINEMATIC_ONCE, sequence, variant) ? 0 : -1;
}

void CCharView::EndCinematic () {
    // Only a looping cinematic is ended here; a play-once one, or whatever has since replaced the
    // loop, is left alone.
    if (m_animation != CHAR_ANIM_CINEMATIC_LOOP)
        return;
    PlayMoveOrIdle();
}

// Layered sequences bypass m_animation and its priorities, so they can run alongside the current
// row. The sequence id is the handle for later stop and weight calls.
void CCharView::PlayDeformer (uint32_t sequence, bool loop) {
    if (m_model)
        ModelPlayLayeredSequence(m_model, sequence, 1, loop ? 0 : CHAR_PLAY_ONCE);
}

void CCharView::StopDeformer (uint32_t sequence) {
    if (m_model)
        ModelStopLayeredSequence(m_model, sequence);
}

void CCharView::SetDeformerWeight (uint32_t sequence, float weight) {
    if (m_model)
        ModelSetLayeredSequenceWeight(m_model, sequence, weight);
}
