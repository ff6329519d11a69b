// Music: one streamed track at a time, from a sound file or from the outside music
// library. A new request fades the current track out; once it has ended the newest
// request plays and the ones queued between are dropped.
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/sound/sndlocal.h"

namespace {

// A track goes from opening through loading to playing. Stop takes it from any of these to
// stopping when it has a decode task, else straight to stopped, and the next step of a stopped
// head destroys it.
const int      STATE_OPENING  = 0;
const int      STATE_LOADING  = 1;   // waiting for the stream
const int      STATE_PLAYING  = 2;
const int      STATE_STOPPING = 3;   // waiting for the decode task to end
const int      STATE_STOPPED  = 4;
const uint32_t FADE_MS        = 1000;
// Longest fade SndStopMusicFade accepts.
const uint32_t FADE_MAX_MS    = 3500;
const uint32_t ENVELOPE_MS    = 50;
const uint32_t SCRIPT_FILE_TYPE = 8;

class CMusicRef;

struct SndMusic {
    TLink<SndMusic>  m_link;
    // Points back at the handle's object, whose m_track points here. Whichever of the two goes
    // first clears the other's pointer.
    CMusicRef *      m_handle;
    HDecodeTask      m_decodeTask;
    SndPlayInfo      m_info;
    SndDeviceSound * m_sound;
    int              m_state;
    HFile            m_file;             // until its data is locked
    SndFileData *    m_fileData;         // shared with the decode task
    uint32_t         m_bufferSize;
    WAVEFORMATEX     m_format;
    // Time of the last envelope step, first set when the sound starts.
    uint32_t         m_envelopeMs;
    uint32_t         m_fadeMs;
    wchar_t          m_path[SND_PATH_CHARS];
};

// Tracks behind the head wait in the opening state, without file or decode task, as SndMusicStep
// steps the head alone.
TList<SndMusic> s_music;   // the head is the current track

void Stop (SndMusic * track);

// The object behind an HMusic: letting go of it stops its track.
class CMusicRef : public CRefObject {
public:
    CMusicRef () : m_track(nullptr) {}
    ~CMusicRef () override {
        if (m_track) {
            // Cleared first, because the track may live on through its fade and Destroy would
            // otherwise write into this deleted object.
            m_track->m_handle = nullptr;
            Stop(m_track);
        }
    }
    SndMusic * m_track;
};

void InitList () {
    // The list needs the link's offset before its first use, so the entry points that may be the
    // first to touch it call this.
    if (s_music.LinkOffset() == LINK_OFFSET_UNINIT)
        s_music.SetLinkOffset(&SndMusic::m_link);
}

SndMusic * TrackOf (HMusic handle) {
    CMusicRef * ref = static_cast<CMusicRef *>(HandleGetObject(handle, HANDLE_KEY_MUSIC));
    // Null also for a live handle whose track has ended, or that was made on the null device.
    return ref ? ref->m_track : nullptr;
}

// Only marks the track; SndMusicStep destroys it later, outside the decode code's callback.
void OnTaskDone (void * user) {
    SndMusic * track = (SndMusic *)user;
    if (track == s_music.Head() && track->m_state == STATE_STOPPING)
        track->m_state = STATE_STOPPED;
}

// Ends a track without deleting it. A track already stopping is left alone, so the first stop's
// fade length holds and repeated calls do no harm.
void Stop (SndMusic * track) {
    if (track->m_state == STATE_STOPPING || track->m_state == STATE_STOPPED)
        return;
    if (track->m_sound) {
        if (SndGetDevice()->IsPlaying(track->m_sound))
            SndDecodeFadeOut(track->m_sound, track->m_fadeMs, track->m_info.level);
        SndGetDevice()->ReleaseSound(track->m_sound);
        track->m_sound = nullptr;
    }
    if (track->m_decodeTask) {
        // The state must be set before the callback: a task that is already gone calls back at
        // once, and OnTaskDone ignores a track that is not stopping.
        track->m_state = STATE_STOPPING;
        SndDecodeSetCallback(track->m_decodeTask, OnTaskDone, track);
    }
    else
        track->m_state = STATE_STOPPED;
}

// Frees a track in whatever state it is, with no fade. Each resource is tested, since a track may
// end before it has a file, a task or a sound.
void Destroy (SndMusic * track) {
    // From here TrackOf gives null for the handle, and letting go of the handle later does not
    // reach the deleted track.
    if (track->m_handle)
        track->m_handle->m_track = nullptr;
    SndFileDataRelease(track->m_fileData);
    if (track->m_decodeTask) {
        // Removed before the close, so that OnTaskDone cannot be called with a deleted track.
        SndDecodeSetCallback(track->m_decodeTask, nullptr, nullptr);
        HandleClose(track->m_decodeTask);
    }
    if (track->m_file)
        FileClose(track->m_file);
    if (track->m_sound)
        SndGetDevice()->ReleaseSound(track->m_sound);
    track->m_link.Unlink();
    delete track;
}

// Works the level out anew from type, user, offset and category volumes. A track without a sound
// just stores it.
void Relevel (SndMusic * track) {
    track->m_info.level = SndGetSoundLevel(track->m_info);
    if (track->m_sound)
        SndGetDevice()->SetVolume(track->m_sound, track->m_info.level);
}

// Opening: the library's instance, else the file. False: the track ends.
bool StepOpening (SndMusic * track) {
    if (!(track->m_info.flags & SND_FLAG_MUSIC_FROM_FILE)) {
        // A result of 0, from a missing library or a refused start, falls through to the track's
        // file.
        if (const uint32_t instance = SndMusicLibraryStart()) {
            track->m_decodeTask = SndDecodeCreateLibraryStream(instance);
            // Replaces any offset that came with the request.
            track->m_info.volumeOffset = SndMusicLibraryGetVolume(instance);
            track->m_state = STATE_LOADING;
            return true;
        }
    }
    unsigned error = 0;
    track->m_file = FileOpen(track->m_path, FILE_OPEN_READ, &error);
    if (!track->m_file) {
        wchar_t text[SND_PATH_TEXT_CHARS];
        LogMsg(SND_LOG_WARNING, "Music '%S' failed to open (%d)", SndPathText(track->m_path, text), (int)error);
        return false;
    }
    track->m_state = STATE_LOADING;
    return true;
}

// Runs in two phases for a file: without a task it waits for the file and then creates one, and
// later calls poll that task. A library track has its task from the start and goes straight to
// polling.
bool StepLoading (SndMusic * track) {
    if (track->m_decodeTask) {
        SndDeviceSound * sound = nullptr;
        // Not finished yet: true keeps the track for the next step.
        if (!SndDecodePoll(&track->m_decodeTask, &sound, &track->m_bufferSize, &track->m_format))
            return true;
        if (!sound)
            return false;
        track->m_sound = sound;
        // Taken at the last moment, so volume changes made while the track waited or loaded are
        // heard from its first sample.
        track->m_info.level = SndGetSoundLevel(track->m_info);
        SndGetDevice()->PlaySound(track->m_info, &track->m_format, sound);
        track->m_envelopeMs = SndGetNowMs();
        track->m_state = STATE_PLAYING;
        return true;
    }
    if (!FileIsReady(track->m_file))
        return true;
    track->m_fileData = SndFileDataLock(track->m_file);
    // SndFileDataLock has taken the file over; left set, it would be closed a second time by
    // Destroy.
    track->m_file = nullptr;
    unsigned bytes = 0;
    const void * data = SndFileDataGet(track->m_fileData, &bytes);
    // An unreadable or empty file, or a script, ends the track. The locked data is released by
    // Destroy.
    if (!data || !bytes || RiffGetType(bytes, data) == SCRIPT_FILE_TYPE)
        return false;
    track->m_decodeTask = SndDecodeCreate(track->m_fileData, data, bytes, track->m_info.flags, nullptr);
    ASSERT(track->m_decodeTask && "m_decodeTask");
    return true;
}

void StepPlaying (SndMusic * track) {
    const uint32_t now = SndGetNowMs();
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x00000022 is 50.
    const uint32_t elapsed = now - track->m_envelopeMs;
    if (elapsed >= ENVELOPE_MS) {
        if (track->m_info.flags & SND_FLAG_VOLUME_ENVELOPE) {
            // Steps by the time that really passed, so a late update of 70 ms moves the envelope
            // 70 ms and not 50.
            const int offset = track->m_info.volumeEnvelope.Step(elapsed);
            if (offset != track->m_info.volumeOffset) {
                track->m_info.volumeOffset = offset;
                Relevel(track);
            }
            if (track->m_info.volumeEnvelope.AtLastKey())
                track->m_info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
        }
        track->m_envelopeMs = now;
    }
    // The sound has ended by itself. Stop still has to wait for the decode task if there is one.
    if (!SndGetDevice()->IsPlaying(track->m_sound))
        Stop(track);
}

// False: the track has ended.
bool StepTrack (SndMusic * track) {
    switch (track->m_state) {
        case STATE_OPENING:  return StepOpening(track);
        case STATE_LOADING:  return StepLoading(track);
        case STATE_PLAYING:  StepPlaying(track); return true;
        case STATE_STOPPING: return true;
        case STATE_STOPPED:  return false;
        default:
            ASSERT_SWITCH(track->m_state);
    }
}

void StopCurrent (uint32_t fadeMs) {
    InitList();
    SndMusic * current = s_music.Head();
    if (!current)
        return;
    // The waiting tracks go first, or the newest would start once the current one ended. Destroy
    // unlinks each, so Next moves on.
    while (SndMusic * waiting = s_music.Next(current))
        Destroy(waiting);
    current->m_fadeMs = fadeMs;
    Stop(current);
}

} // namespace

// Queues a track and returns; the file or library is opened by a later SndMusicStep. The caller
// owns the handle, and letting go of it stops the music.
HMusic SndPlayMusic (const wchar_t path[], const SndPlayInfo & info) {
    ASSERT(!(info.flags & SND_FLAG_NO_HANDLE));
    InitList();
    CMusicRef * ref = new CMusicRef();
    HMusic handle = HandleCreate(ref, "HMusic", HANDLE_KEY_MUSIC);
    // On the null device the handle is valid but has no track, so it reports as not playing.
    if (SndIsNullDevice())
        return handle;

    SndMusic * track = new SndMusic();
    track->m_handle = ref;
    ref->m_track = track;
    track->m_decodeTask = nullptr;
    track->m_info = info;
    track->m_info.categoryId = SND_CATEGORY_MUSIC;
    track->m_info.flags |= SND_FLAG_CATEGORY | SND_FLAG_STREAMING;
    track->m_sound = nullptr;
    track->m_state = STATE_OPENING;
    track->m_file = nullptr;
    track->m_bufferSize = 0;
    track->m_format = WAVEFORMATEX();
    track->m_fileData = nullptr;
    track->m_envelopeMs = 0;
    track->m_fadeMs = FADE_MS;
    StrCopy(track->m_path, path, SND_PATH_CHARS);

    SndMusic * current = s_music.Head();
    // The flag is read from the current track, not the new one: a current track that carries it
    // plays to its end while the request waits.
    if (current && !(current->m_info.flags & SND_FLAG_NOT_INTERRUPTING))
        Stop(current);
    s_music.LinkTail(track);
    return handle;
}

void SndMusicStep () {
    InitList();
    SndMusic * current = s_music.Head();
    if (!current || StepTrack(current))
        return;
    Destroy(current);
    // The newest request plays; those queued before it are dropped.
    if (SndMusic * kept = s_music.Tail()) {
        // With A playing and B and C queued, the end of A destroys B, and C is the head that the
        // next step opens.
        while (s_music.Head() != kept)
            Destroy(s_music.Head());
    }
}

void SndStopMusic () {
    InitList();
    // Uses the fade length the current track carries, FADE_MS unless a stop has changed it.
    if (SndMusic * current = s_music.Head())
        StopCurrent(current->m_fadeMs);
}

void SndStopMusicFade (uint32_t ms) {
    // A request for 5000 ms fades for 3500.
    StopCurrent(ms < FADE_MAX_MS ? ms : FADE_MAX_MS);
}

void SndDestroyAllMusic () {
    InitList();
    while (SndMusic * track = s_music.Head())
        Destroy(track);
}

void SndMusicRelevel (unsigned type) {
    InitList();
    if (type != SND_TYPE_MUSIC)
        return;
    // Waiting tracks need no update here, as StepLoading works out their level when they start.
    if (SndMusic * current = s_music.Head())
        Relevel(current);
}

void SndSetMusicVolume (HMusic music, float volume) {
    if (SndMusic * track = TrackOf(music)) {
        track->m_info.userVolume = SndVolumeToLevel(volume);
        // A waiting track just keeps the new user volume until it starts.
        if (track == s_music.Head())
            Relevel(track);
    }
}

bool SndIsMusicPlaying (HMusic music) {
    // True from the request until the track is destroyed, so a track that waits, loads or fades
    // out counts as playing.
    return TrackOf(music) != nullptr;
}
