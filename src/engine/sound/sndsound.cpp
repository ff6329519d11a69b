// Sounds and voices: the sound object behind every play request, when it gets a voice
// (a device sound that plays), how voices are stolen and limited, how looping 3-D sounds
// come and go with distance, and the per-turn work on sounds (finished sounds,
// envelopes, script timers). Also the handle operations of the public interface.
#include <algorithm>
#include "base/rtl/pool.h"
#include "engine/sound/sndlocal.h"

// The record behind an HSound. Closing the handle (its last reference) ends a looping
// sound or a script player; any other sound plays on without it.
class CSoundHandle : public CRefObject {
public:
    static void * operator new (size_t bytes);
    static void   operator delete (void * block);

    CSoundHandle () : m_sound(nullptr) {}
    ~CSoundHandle () override;

    // Null means no sound is behind the handle: none was made yet, it has ended, or it was
    // detached. The handle operations test for null and then do nothing.
    CSoundImp * m_sound;
};

namespace {

const unsigned VOICE_QUEUE_STEAL = 256;   // a start with this many queued sounds may steal

CPool                s_soundPool;
CPool                s_handlePool;
TList<CSoundImp>     s_checkSnd;          // non-looping sounds that started, checked from the head
TList<CSoundImp>     s_envelopes;         // sounds with running envelopes or lip sync
TList<CSoundImp>     s_loop3d;            // looping 3-D sounds: the voice pass's candidates
TPriQueue<CSoundImp> s_voices;            // sounds that have or may get a voice; head: the least important
TPriQueue<CSoundImp> s_timers;            // script players by wake time
unsigned             s_voiceCount;        // sounds owning a device sound, streams left out
unsigned             s_streamCount;
unsigned             s_scriptCount;
TArray<CSoundImp *>  s_passSounds;        // the voice pass's audible sounds, kept for its storage

struct CListsInit {
    // Statics in one file are constructed in order of declaration, so the lists and queues above
    // already exist here, and their link offsets are set before a sound can be linked.
    CListsInit () {
        s_checkSnd.SetLinkOffset(&CSoundImp::m_checkLink);
        s_envelopes.SetLinkOffset(&CSoundImp::m_envelopeLink);
        s_loop3d.SetLinkOffset(&CSoundImp::m_loop3dLink);
        s_voices.SetLinkOffset(MemberOffset<CSoundImp>(&CSoundImp::m_voiceItem));
        s_timers.SetLinkOffset(MemberOffset<CSoundImp>(&CSoundImp::m_timerItem));
    }
} s_listsInit;

SndDevice * Device () {
    return SndGetDevice();
}

CSoundImp * LookUp (HSound handle) {
    ASSERT(handle);
    CSoundHandle * record = static_cast<CSoundHandle *>(HandleGetObject(handle, HANDLE_KEY_SOUND));
    // Null once the sound has been deleted or detached, even though the handle is still open, so
    // callers must test the result.
    return record->m_sound;
}

// Sorts by category, then nearest first. SndVoicePass relies on both: sounds of one category must
// be adjacent for its running count, and the nearest must come first to win the voices.
bool PassOrder (const CSoundImp * a, const CSoundImp * b) {
    if (a->m_info.categoryId != b->m_info.categoryId)
        return a->m_info.categoryId < b->m_info.categoryId;
    return a->m_distSq < b->m_distSq;
}

} // namespace

//============================================================================
// Handles
//============================================================================
void * CSoundHandle::operator new (size_t bytes) {
    ASSERT(bytes == sizeof(CSoundHandle));
    return s_handlePool.Alloc(sizeof(CSoundHandle), "CSoundHandle");
}

void CSoundHandle::operator delete (void * block) {
    s_handlePool.Free(block);
}

CSoundHandle::~CSoundHandle () {
    // If the sound is deleted below, its destructor still writes to this record's m_sound, which
    // is valid while this body runs. If it plays on, DetachHandle clears both pointers so that the
    // sound never writes to the freed record.
    CSoundImp * sound = m_sound;
    if (!sound)
        return;
    if ((sound->Flags() & SND_FLAG_LOOPING) || sound->HasScript())
        delete sound;
    else
        sound->DetachHandle();
}

//============================================================================
// The sound object
//============================================================================
void * CSoundImp::operator new (size_t bytes) {
    ASSERT(bytes == sizeof(CSoundImp));
    return s_soundPool.Alloc(sizeof(CSoundImp), "CSoundImp");
}

void CSoundImp::operator delete (void * block) {
    s_soundPool.Free(block);
}

// Order matters here: the default category must be set before the category lookup, the category
// may supply the type, and level and rank are worked out from the completed flags. The sound joins
// the voice queue before it has a device sound.
CSoundImp::CSoundImp (CSndCacheImp * entry, CSoundHandle * handle, const SndPlayInfo & info, uint32_t flags)
    : m_info(info), m_distSq(0), m_handle(handle), m_buffer(nullptr), m_context(nullptr), m_entry(entry),
      m_startMs(0), m_envelopeMs(0), m_lipMs(0), m_decodeTask(nullptr), m_virtual(false), m_nextTestTime(0),
      m_occlusionTarget(1.0f), m_category(nullptr), m_startSerial(0) {
    // The flags argument replaces those in info, because SndPlayEx adjusts its own copy and leaves
    // the caller's info unchanged.
    m_info.flags = flags;
    if (handle)
        handle->m_sound = this;
    entry->AttachSound(this);

    if (!(m_info.flags & SND_FLAG_CATEGORY)) {
        m_info.categoryId = SND_CATEGORY_DEFAULT;
        m_info.flags |= SND_FLAG_CATEGORY;
    }
    if (!(m_info.flags & SND_FLAG_VOLUME_OFFSET))
        m_info.volumeOffset = 0;
    // A step of zero time takes the envelopes' first values now, so that pitch, pan and volume
    // offset are already in place when the level is computed below and when the sound first plays.
    if (m_info.flags & (SND_FLAG_LIP_SYNC | SND_FLAG_ENVELOPES)) {
        s_envelopes.LinkTail(this);
        if (m_info.flags & SND_FLAG_PITCH_ENVELOPE)
            m_info.pitch = m_info.pitchEnvelope.Step(0);
        if (m_info.flags & SND_FLAG_PAN_ENVELOPE)
            m_info.pan = m_info.panEnvelope.Step(0);
        if (m_info.flags & SND_FLAG_VOLUME_ENVELOPE)
            m_info.volumeOffset = m_info.volumeEnvelope.Step(0);
    }

    m_category = SndGetCategory(m_info.categoryId);
    if (!(m_info.flags & SND_FLAG_TYPE_MASK))
        m_info.flags |= (uint32_t)m_category->GetSoundType() & SND_FLAG_TYPE_MASK;

    m_info.level = SndGetSoundLevel(m_info);
    m_voiceItem.SetPriority(SndVoiceRank(m_info.flags));
    s_voices.Add(this);
}

// The check, envelope and 3-D loop lists get no explicit removal here. Their link members must
// unlink themselves on destruction, since loops such as the one in SndCheckFinished delete the
// head and then read the next one.
CSoundImp::~CSoundImp () {
    if (m_handle)
        m_handle->m_sound = nullptr;
    // Must run before SetBuffer(nullptr) below, because m_buffer tells whether StartStream ever
    // counted this stream. A stream whose decode was still pending has no buffer and has nothing
    // to give back.
    if ((m_info.flags & SND_FLAG_STREAMING) && m_buffer) {
        m_entry->ReleaseStreamBytes();
        ASSERT(s_streamCount);
        --s_streamCount;
    }
    m_entry->DetachSound(this);
    SetBuffer(nullptr);
    // The flag is set only where Start calls AddPlaying, so a sound that was refused, or a looping
    // 3-D sound, does not lower a count it never raised.
    if (m_info.flags & SND_FLAG_COUNTED) {
        ASSERT(m_category->GetNumPlaying());
        m_category->RemovePlaying();
    }
    if (m_context) {
        HandleClose(m_context);
        --s_scriptCount;
    }
    HandleCloseSafe(m_decodeTask);
    SndRemoveEnvironmentSound(this);
    if (m_voiceItem.IsLinked())
        s_voices.Remove(m_voiceItem.Index());
    if (m_timerItem.IsLinked())
        s_timers.Remove(m_timerItem.Index());
}

// The sound owns its device sound, and replacing it releases the old one. The early return keeps a
// call with the same buffer from releasing a sound still in use. SND_FLAG_STREAMING must be
// settled before the first buffer arrives, or s_voiceCount would go up and not come down.
void CSoundImp::SetBuffer (SndDeviceSound * buffer) {
    if (buffer == m_buffer)
        return;
    const bool counts = !(m_info.flags & SND_FLAG_STREAMING);
    if (m_buffer) {
        Device()->ReleaseSound(m_buffer);
        if (counts)
            --s_voiceCount;
    }
    m_buffer = buffer;
    if (m_buffer && counts)
        ++s_voiceCount;
}

void CSoundImp::DetachHandle () {
    if (m_handle) {
        m_handle->m_sound = nullptr;
        m_handle = nullptr;
    }
}

void CSoundImp::SetPosition (const float position[3]) {
    if (!(m_info.flags & SND_FLAG_MOVING))
        return;
    const float dx = position[0] - m_info.position[0];
    const float dy = position[1] - m_info.position[1];
    const float dz = position[2] - m_info.position[2];
    // The distance is measured from the last accepted position, so slow drift adds up instead of
    // being lost. With a threshold of 100 (10 units), steps of 4 units give 16, 64 and then 144,
    // and the third one moves the sound.
    if (dx * dx + dy * dy + dz * dz < SndGetPreset().moveThresholdSq)
        return;
    for (unsigned i = 0; i < 3; ++i)
        m_info.position[i] = position[i];
    // A move can carry a looping sound into or out of earshot, or change which sounds of a
    // category are nearest, so the voice pass must run again.
    SndMarkPassDue();
    if (m_buffer)
        Device()->SetSoundPosition(m_buffer, m_info.position);
    if (m_context)
        SndScriptSetPosition(m_context, m_info.position);
}

void CSoundImp::SetVolume (float volume) {
    // The sound keeps a converted level, while the script context below gets the volume as the
    // caller gave it.
    m_info.userVolume = SndVolumeToLevel(volume);
    Relevel();
    if (m_context)
        SndScriptSetVolume(m_context, volume);
}

// Recomputes the level from m_info and calls the device only when it changed. Without a device
// sound the new level is just stored.
void CSoundImp::Relevel () {
    const int level = SndGetSoundLevel(m_info);
    if (level == m_info.level)
        return;
    m_info.level = level;
    if (m_buffer)
        Device()->SetVolume(m_buffer, level);
}

void CSoundImp::UpdateTypeVolume (unsigned type) {
    if ((m_info.flags & SND_FLAG_TYPE_MASK) == type)
        Relevel();
}

// A virtual sound counts as playing although nothing is heard, and so does a script player for as
// long as it has its context.
bool CSoundImp::IsPlaying () {
    return m_virtual || m_context || (m_buffer && Device()->IsPlaying(m_buffer));
}

float CSoundImp::GetLipLevel () {
    return m_context ? SndScriptGetLipLevel(m_context) : m_entry->GetLipLevel();
}

void CSoundImp::ComputeEnvironment () {
    SndComputeSoundEnvironment(m_info.position, m_category->GetEffects(), &m_environment, &m_occlusionTarget,
        &m_nextTestTime);
}

// Silences a looping 3-D sound without ending it. It leaves the voice queue, so it no longer
// counts towards VOICE_QUEUE_STEAL and cannot be stolen; it stays in s_loop3d, where SndVoicePass
// can find it and bring it back.
void CSoundImp::MakeVirtual () {
    m_virtual = true;
    if (m_voiceItem.IsLinked())
        s_voices.Remove(m_voiceItem.Index());
    if (!(m_info.flags & SND_FLAG_STREAMING))
        SetBuffer(nullptr);
}

// Needs m_buffer to be set. Level and environment may have gone stale while the sound was virtual,
// so both are worked out afresh before playback begins.
void CSoundImp::PlayVoice () {
    m_info.level = SndGetSoundLevel(m_info);
    ComputeEnvironment();
    Device()->SetSoundEnvironment(m_buffer, m_environment);
    SndMarkPassDue();
    Device()->PlaySound(m_info, &m_entry->GetFormat(), m_buffer);
}

// Returns false when the sound gets no voice: out of earshot, outranked in a full queue, over its
// category's limit, or without a device sound. A looping 3-D sound returns true before most of
// these tests, because the voice pass applies audibility and limit to it again and again.
bool CSoundImp::Start () {
    ASSERT(m_category);
    // All three clocks start together: m_startMs for timed sounds, the others for the first
    // envelope and lip-sync steps.
    m_startMs = m_envelopeMs = m_lipMs = SndGetNowMs();

    // A positioned sound must be mono: with more channels it plays centred as 2-D.
    if ((m_info.flags & (SND_FLAG_3D | SND_FLAG_MOVING)) && m_entry->GetFormat().nChannels > 1)
        m_info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVING);

    const bool looping = (m_info.flags & SND_FLAG_LOOPING) != 0;
    const bool is3d = (m_info.flags & SND_FLAG_3D) != 0;
    if (is3d && looping) {
        // The voice pass gives it a voice while it is audible.
        s_loop3d.LinkTail(this);
        if (!m_context && !m_virtual)
            MakeVirtual();
        return true;
    }
    if (is3d && !(m_info.flags & SND_FLAG_STREAMING) && !SndIsAudible(m_info, &m_distSq))
        return false;

    // This sound is in the queue already, since its constructor added it, and may itself be the
    // head. The test for an equal rank then refuses the start, so it never deletes itself. Dialog
    // (5) can push out an effect (1), but one effect cannot push out another.
    if (s_voices.Count() >= VOICE_QUEUE_STEAL) {
        CSoundImp * least = s_voices.Head();
        if (SndVoiceRank(least->m_info.flags) >= SndVoiceRank(m_info.flags))
            return false;
        delete least;
    }

    if (m_category->GetNumPlaying() >= m_category->GetLimit())
        return false;

    // A stream arrives here with the buffer that StartStream gave it; other sounds get theirs now.
    // A null result of either kind ends the start below.
    if (!(m_info.flags & SND_FLAG_STREAMING)) {
        ASSERT(!m_buffer);
        SetBuffer(m_entry->CreateVoiceSound());
    }
    if (!m_buffer)
        return false;

    // Set only after the last test that can fail, so that the flag and the category's count change
    // together and the destructor can undo the count exactly once.
    m_info.flags |= SND_FLAG_COUNTED;
    m_category->AddPlaying();
    // A looping sound never finishes by itself, so it is left out of the finished check and lives
    // until its handle is closed or it is deleted in some other way.
    if (!looping)
        s_checkSnd.LinkTail(this);
    m_info.level = SndGetSoundLevel(m_info);
    if (is3d) {
        ComputeEnvironment();
        Device()->SetSoundEnvironment(m_buffer, m_environment);
        SndMarkPassDue();
    }
    Device()->PlaySound(m_info, &m_entry->GetFormat(), m_buffer);
    return true;
}

// Meant to be called repeatedly. The first call creates the decode task and returns false; later
// calls poll it and return true once it is done, whether or not it gave a sound. After a failed
// decode m_buffer stays null.
bool CSoundImp::StartStream () {
    if (!(m_info.flags & SND_FLAG_STREAMING)) {
        ASSERT(!m_decodeTask);
        m_decodeTask = m_entry->CreateDecodeTask();
        // Set before any buffer exists, so that SetBuffer leaves the stream out of s_voiceCount;
        // it is counted in s_streamCount instead.
        m_info.flags |= SND_FLAG_STREAMING;
        return false;
    }
    SndDeviceSound * sound = nullptr;
    if (!m_entry->PollDecodeTask(&m_decodeTask, &sound))
        return false;
    if (!sound)
        m_entry->MarkNoData();
    else {
        SetBuffer(sound);
        m_entry->AddStreamBytes();
        ++s_streamCount;
    }
    return true;
}

void CSoundImp::StartScript (HSndScriptCode code) {
    ASSERT(!m_buffer);
    ASSERT(!m_context);
    m_context = SndScriptCreateContext(code, m_info.position, m_info.range, m_info.flags);
    if (!m_context)
        return;
    ASSERT(m_info.startValueCount <= SND_SCRIPT_START_VALUES);
    // The start values are set before the timer is queued, so the script's first run already sees
    // them.
    for (unsigned i = 0; i < m_info.startValueCount; ++i)
        SndScriptSetVariable(m_context, m_info.startValues[i].key, m_info.startValues[i].value);
    ++s_scriptCount;
    // A script player is driven by its timer, so it leaves the voice queue and can no longer be
    // stolen or fill it up.
    if (m_voiceItem.IsLinked())
        s_voices.Remove(m_voiceItem.Index());
    // A wake time of now makes the script due at the next SndRunScripts.
    m_timerItem.SetPriority((int32_t)SndGetNowMs());
    s_timers.Add(this);
}

//============================================================================
// Creation, audibility, rank
//============================================================================
CSoundImp * SndCreateSound (CSndCacheImp * entry, CSoundHandle * handle, const SndPlayInfo & info, uint32_t flags) {
    return new CSoundImp(entry, handle, info, flags);
}

// Writes distSq only for 3-D sounds, so the caller must give it a value beforehand.
bool SndIsAudible (const SndPlayInfo & info, float * distSq) {
    if (!(info.flags & SND_FLAG_3D))
        return true;
    const float * listener = SndGetListenerPosition();
    const float dx = info.position[0] - listener[0];
    const float dy = info.position[1] - listener[1];
    const float dz = info.position[2] - listener[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    *distSq = d2;
    // Squares are compared to avoid a square root. With a squared scale of 4 and a range of 100
    // the limit is 40000, so the sound is heard at less than 200 units. A range of 0 falls back to
    // the general maximum distance.
    if ((info.flags & SND_FLAG_RANGE) && info.range != 0)
        return d2 < SndGetMaxScaleSq() * info.range * info.range;
    return d2 < SndGetMaxDistanceSq();
}

// The first match wins, so the order of tests is the ranking. Looping beats any type, and
// SND_FLAG_PRIORITY matters only below the interface type: an effect rises from 1 to 2, while
// dialog stays at 5.
int SndVoiceRank (uint32_t flags) {
    const uint32_t type = flags & SND_FLAG_TYPE_MASK;
    if (flags & SND_FLAG_LOOPING)   return 6;
    if (type == SND_TYPE_DIALOG)    return 5;
    if (type == SND_TYPE_MUSIC)     return 4;
    if (type == SND_TYPE_INTERFACE) return 3;
    if (flags & SND_FLAG_PRIORITY)  return 2;
    if (type == SND_TYPE_EFFECT)    return 1;
    return 0;
}

//============================================================================
// Per-turn work
//============================================================================
void SndVoicePass () {
    // Shares out voices among looping 3-D sounds in three steps: collect the audible ones and
    // silence the rest, sort them with PassOrder, then walk each category up to its limit.
    s_passSounds.SetCount(0);
    for (CSoundImp * sound = s_loop3d.Head(), * next; sound; sound = next) {
        next = s_loop3d.Next(sound);
        float distSq = 0;
        if (SndIsAudible(sound->m_info, &distSq)) {
            sound->m_distSq = distSq;
            s_passSounds.Add(sound);
        }
        else if (!sound->m_context && !sound->m_virtual)
            sound->MakeVirtual();
    }
    std::sort(s_passSounds.Ptr(), s_passSounds.Ptr() + s_passSounds.Count(), PassOrder);

    uint32_t categoryId = 0;
    int count = 0;
    for (unsigned i = 0; i < s_passSounds.Count(); ++i) {
        CSoundImp * sound = s_passSounds[i];
        if (!i || sound->m_info.categoryId != categoryId) {
            categoryId = sound->m_info.categoryId;
            count = 0;
        }
        // With a limit of 2 and squared distances of 100, 400 and 900, the first two keep or get a
        // voice and the third becomes virtual. Script players use up the limit too, though they
        // are never made virtual here.
        if (count < sound->m_category->GetLimit()) {
            // Below the limit a sound counts whether or not its voice could be made.
            ++count;
            // It already has its place, or its script drives it. Going on would add a sound to
            // s_voices a second time.
            if (!sound->m_virtual || sound->m_context)
                continue;
            sound->m_virtual = false;
            // MakeVirtual took the sound out of the queue, so it must be put back to be levelled,
            // faded and ranked with the others.
            s_voices.Add(sound);
            if (sound->m_buffer) {
                // A stream keeps its device sound while virtual and plays on: it is not restarted.
                Device()->IsPlaying(sound->m_buffer);
                continue;
            }
            sound->SetBuffer(sound->m_entry->CreateVoiceSound());
            if (sound->m_buffer)
                sound->PlayVoice();
        }
        else if (!sound->m_context && !sound->m_virtual)
            sound->MakeVirtual();
    }
    s_passSounds.SetCount(0);
}

// Deletes finished sounds from the head until it meets one still playing, which goes to the tail
// and ends the call. This keeps the cost per turn low, but a finished sound may wait: with A
// playing and B done behind it, this call only moves A, and the next one deletes B.
void SndCheckFinished () {
    const uint32_t now = SndGetNowMs();
    while (CSoundImp * sound = s_checkSnd.Head()) {
        // The unsigned difference survives a wrap of the clock: a start at 0xFFFFFF00 and a now of
        // 0x100 give 0x200, or 512 ms.
        const bool playing = (sound->m_info.flags & SND_FLAG_TIMED) ? now - sound->m_startMs < sound->m_info.duration
                                                                    : sound->IsPlaying();
        if (!playing) {
            delete sound;
            continue;
        }
        s_checkSnd.LinkTail(sound);
        break;
    }
}

void SndRunScripts () {
    const uint32_t now = SndGetNowMs();
    while (CSoundImp * sound = s_timers.Head()) {
        // The signed difference keeps the test right across a clock wrap: a wake time of 0x10 with
        // now at 0xFFFFFFF0 gives 32, so the script is not due yet.
        if ((int32_t)((uint32_t)sound->m_timerItem.Priority() - now) > 0)
            break;
        const uint32_t delay = SndScriptRun(sound->m_context);
        if (SndScriptTakeEvent(sound->m_context))
            SndAddEnvironmentSound(sound);
        // A delay of 0 means the script has ended. Deleting the sound closes the context, takes it
        // off the timer queue and removes it from the environment sounds if it was just added.
        if (!delay) {
            delete sound;
            continue;
        }
        // The item is taken out before its priority changes, because the queue is ordered by that
        // value. The new wake time lies after now, so the loop moves on to other players.
        s_timers.Remove(sound->m_timerItem.Index());
        sound->m_timerItem.SetPriority((int32_t)(now + delay));
        s_timers.Add(sound);
    }
}

void SndStepEnvelopes () {
    const uint32_t now = SndGetNowMs();
    const uint32_t interval = SndGetPreset().faderIntervalMs;
    SndDevice * device = Device();
    for (CSoundImp * sound = s_envelopes.Head(), * next; sound; sound = next) {
        // Read in advance because the sound may be unlinked below.
        next = s_envelopes.Next(sound);
        SndPlayInfo & info = sound->m_info;
        // Without a device sound m_envelopeMs stands still, so the first step after a silent spell
        // covers all of it: 2000 ms without a voice gives a dt of at least 2000, and the envelope
        // catches up.
        if ((info.flags & SND_FLAG_ENVELOPES) && now - sound->m_envelopeMs >= interval && sound->m_buffer) {
            const uint32_t dt = now - sound->m_envelopeMs;
            sound->m_envelopeMs = now;
            if (info.flags & SND_FLAG_VOLUME_ENVELOPE) {
                const int offset = info.volumeEnvelope.Step(dt);
                if (offset != info.volumeOffset) {
                    info.volumeOffset = offset;
                    sound->Relevel();
                }
                // At the last key the flag is dropped and the final value stays in info. Once no
                // envelope or lip-sync flag is left, the sound leaves the list below.
                if (info.volumeEnvelope.AtLastKey())
                    info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
            }
            if (info.flags & SND_FLAG_PITCH_ENVELOPE) {
                const float pitch = info.pitchEnvelope.Step(dt);
                if (pitch != info.pitch) {
                    info.pitch = pitch;
                    // Pitch is a factor on the sample rate: 1.5 on a 22050 Hz sound gives 33075
                    // Hz.
                    device->SetFrequency(sound->m_buffer, (uint32_t)(pitch * (float)sound->m_entry->GetFormat().nSamplesPerSec));
                }
                if (info.pitchEnvelope.AtLastKey())
                    info.flags &= ~SND_FLAG_PITCH_ENVELOPE;
            }
            if (info.flags & SND_FLAG_PAN_ENVELOPE) {
                const float pan = info.panEnvelope.Step(dt);
                if (pan != info.pan) {
                    info.pan = pan;
                    device->SetPan(sound->m_buffer, pan);
                }
                if (info.panEnvelope.AtLastKey())
                    info.flags &= ~SND_FLAG_PAN_ENVELOPE;
            }
        }
        if (!(info.flags & (SND_FLAG_LIP_SYNC | SND_FLAG_ENVELOPES))) {
            s_envelopes.Unlink(sound);
            continue;
        }
        if ((info.flags & SND_FLAG_LIP_SYNC) && sound->IsPlaying()) {
            const uint32_t dt = now - sound->m_lipMs;
            // Two calls within the same millisecond still pass at least 1, so the lip tick never
            // gets a zero step.
            sound->m_entry->LipTick(dt ? dt : 1);
            sound->m_lipMs = now;
        }
    }
}

void SndUpdateVoiceEnvironments () {
    SndStepReverbFader();
    SndDevice * device = Device();
    for (unsigned i = 0; i < s_voices.Count(); ++i) {
        CSoundImp * sound = s_voices.At(i);
        // A queued sound may have no device sound yet, for instance while its stream is being
        // decoded.
        if (!sound->m_buffer)
            continue;
        sound->ComputeEnvironment();
        device->SetSoundEnvironment(sound->m_buffer, sound->m_environment);
    }
}

void SndFadeOutVoices (uint32_t fadeMs) {
    for (unsigned i = 0; i < s_voices.Count(); ++i) {
        CSoundImp * sound = s_voices.At(i);
        // The fade starts from the sound's present level. It must be requested while the sound
        // still owns its buffer, so SndStop and SndStopAll do it before they delete.
        if (!sound->m_virtual && sound->m_buffer)
            SndDecodeFadeOut(sound->m_buffer, fadeMs, sound->m_info.level);
    }
}

void SndRelevelVoices () {
    for (unsigned i = 0; i < s_voices.Count(); ++i)
        s_voices.At(i)->Relevel();
}

// Script players left the voice queue in StartScript, so they are reset rather than deleted by the
// first loop below. Virtual looping sounds are not in that queue either, which is why s_loop3d
// needs its own loop.
void SndResetSounds () {
    for (unsigned i = 0; i < s_timers.Count(); ++i)
        SndScriptReset(s_timers.At(i)->m_context);
    while (CSoundImp * sound = s_voices.Head())
        delete sound;
    while (CSoundImp * sound = s_loop3d.Head())
        delete sound;
}

void SndDestroyAllSounds () {
    while (CSoundImp * sound = s_timers.Head())
        delete sound;
    while (CSoundImp * sound = s_voices.Head())
        delete sound;
    while (CSoundImp * sound = s_loop3d.Head())
        delete sound;
    // A sound waiting for the finished check also sits in the voice queue, so the loops above
    // should have emptied this list. The pool may be destroyed only when no sound is left in it.
    ASSERT(!s_checkSnd.Head());
    s_soundPool.Destroy();
}

unsigned SndGetVoiceCount ()  { return s_voiceCount; }
unsigned SndGetStreamCount () { return s_streamCount; }
unsigned SndGetScriptCount () { return s_scriptCount; }

//============================================================================
// Playing
//============================================================================
HSound SndPlay (const wchar_t path[], uint32_t flags) {
    ASSERT(!(flags & SND_PLAY_NOT_ALLOWED));
    SndPlayInfo info;
    info.flags = flags;
    return SndPlayEx(path, info);
}

HSound SndPlayAt (const wchar_t path[], uint32_t flags, const float position[3], float range) {
    ASSERT(!(flags & SND_PLAY_AT_NOT_ALLOWED));
    SndPlayInfo info;
    info.flags = flags | SND_FLAG_3D | SND_FLAG_RANGE;
    for (unsigned i = 0; i < 3; ++i)
        info.position[i] = position[i];
    info.range = range;
    return SndPlayEx(path, info);
}

HSound SndPlayEx (const wchar_t path[], const SndPlayInfo & info) {
    ASSERT(path && "filename");
    uint32_t flags = info.flags;
    CSoundHandle * record = nullptr;
    HSound handle = nullptr;
    // Without a handle nobody could stop a looping sound, so that combination asserts. The caller
    // gets null back.
    if (flags & SND_FLAG_NO_HANDLE) {
        ASSERT((info.flags & SND_FLAG_LOOPING) == 0);
        flags |= SND_FLAG_HANDLELESS;
    }
    else {
        record = new CSoundHandle();
        handle = HandleCreate(record, "HSound", HANDLE_KEY_SOUND);
    }
    // The handle is still a valid one with no sound behind it: operations on it do nothing and
    // SndIsPlaying returns false.
    if (SndIsNullDevice())
        return handle;
    if ((flags & SND_FLAG_RANGE) && info.range == 0)
        flags &= ~SND_FLAG_RANGE;
    // Panning and 3-D placement exclude each other, and an explicit pan wins.
    if ((flags & SND_FLAG_3D) && (flags & SND_FLAG_PAN))
        flags &= ~SND_FLAG_3D;
    SndCachePlay(path, record, flags, info);
    return handle;
}

void SndStop (HSound handle, uint32_t fadeMs) {
    CSoundImp * sound = LookUp(handle);
    if (!sound)
        return;
    if (sound->m_context)
        SndScriptStop(sound->m_context, fadeMs);
    if (fadeMs > 0 && sound->m_buffer)
        SndDecodeFadeOut(sound->m_buffer, fadeMs, sound->m_info.level);
    // The destructor clears the record's pointer, so the handle stays open but empty and the
    // caller still has to close it.
    delete sound;
}

void SndStopAll (uint32_t fadeMs) {
    // Must come first, since it walks the voice queue that SndDestroyAllSounds empties.
    SndFadeOutVoices(fadeMs);
    SndStopMusic();
    SndDestroyAllSounds();
    SndDestroyAllMusic();
}

// Lets a looping sound or script player outlive its handle. Afterwards the handle cannot control
// the sound, and SndIsPlaying returns false for it.
void SndDetach (HSound handle) {
    if (CSoundImp * sound = LookUp(handle))
        sound->DetachHandle();
}

// Tells whether the sound object still exists, not whether it is heard: a virtual loop gives true,
// and so does a finished sound that SndCheckFinished has not reached yet.
bool SndIsPlaying (HSound handle) {
    return LookUp(handle) != nullptr;
}

void SndSetVolume (HSound handle, float volume) {
    ASSERT(volume >= SND_MIN_VOLUME);
    ASSERT(volume <= SND_MAX_VOLUME);
    if (CSoundImp * sound = LookUp(handle))
        sound->SetVolume(volume);
}

bool SndSetPosition (HSound handle, const float position[3]) {
    CSoundImp * sound = LookUp(handle);
    if (!sound)
        return false;
    sound->SetPosition(position);
    // True means that the sound exists. The move itself may have been ignored, as too small or
    // because the sound is not a moving one.
    return true;
}

void SndSetScriptValue (HSound handle, uint32_t key, int value) {
    CSoundImp * sound = LookUp(handle);
    if (sound && sound->m_context)
        SndScriptSetVariable(sound->m_context, key, value);
}

float SndGetLipLevel (HSound handle) {
    CSoundImp * sound = LookUp(handle);
    return sound ? sound->GetLipLevel() : 0;
}
