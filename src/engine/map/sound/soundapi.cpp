// The per-frame weighing of the sound regions and the two channels that play them.
#include <algorithm>
#include "engine/map/sound/mslocal.h"
#include "engine/sound/snd.h"
#include "base/rtl/err.h"

namespace {

HHandle SystemPlay (const wchar_t name[], uint32_t flags) {
    return SndPlay(name, flags);
}

void SystemStop (HHandle sound, uint32_t fadeMs) {
    SndStop(sound, fadeMs);
    HandleClose(sound);
}

// SndSetVolume already fits its slot, so only play and stop need wrappers. This table is also the
// fallback, so s_ops is never null.
const MapSoundOps s_systemOps = { SystemPlay, SndSetVolume, SystemStop };
const MapSoundOps * s_ops = &s_systemOps;

// Whether a region at squared distance m beats the best so far at distance best.
bool Wins (const MapSoundSource & best, float bestDistance, const MapSoundSource & source, float m) {
    // The best lies outside its middle radius, so a newcomer inside its own middle wins even from
    // farther off: with the best at 90 against a middle2 of 64, a region at 100 with a middle2 of
    // 144 takes over. Otherwise the nearer wins.
    if (bestDistance > best.middle2)
        return m <= source.middle2 || m <= bestDistance;
    // The best lies between its inner and middle radii: the newcomer must be inside its own
    // middle, and then wins by being inside its inner radius or no farther away.
    if (bestDistance > best.inner2)
        return m <= source.middle2 && (m <= source.inner2 || m <= bestDistance);
    // Only another region inside its inner radius can win here; the <= gives a tie to the later
    // region.
    return m <= source.inner2 && m <= bestDistance;
}

// The weight of a distance between an inner and an outer squared radius; an empty ring
// (a region whose middle is its inner radius) is all or nothing.
float RingWeight (float outer2, float inner2, float m) {
    // The fade is linear in the squared distance: radii 10 and 20 at distance 15 give (400 - 225)
    // / 300 = 0.58, not 0.5.
    return outer2 > inner2 ? (outer2 - m) / (outer2 - inner2) : 1;
}

void StopEntry (MapSoundEntry * entry, uint32_t fadeMs) {
    if (entry->sound) {
        s_ops->stop(entry->sound, fadeMs);
        entry->sound = nullptr;
    }
}

} // namespace

CMapSoundChannel::~CMapSoundChannel () {
    StopAll(0);
}

void CMapSoundChannel::StopAll (uint32_t fadeMs) {
    for (unsigned i = 0; i < entries.Count(); ++i)
        StopEntry(&entries[i], fadeMs);
    // Dropping the entries also forgets their failures, so a sound that failed is tried again when
    // its key is next added.
    entries.Clear();
}

void CMapSoundChannel::Add (int32_t key, const wchar_t name[], float weight) {
    if (!enabled)
        return;
    for (unsigned i = 0; i < entries.Count(); ++i) {
        MapSoundEntry & entry = entries[i];
        if (entry.key != key)
            continue;
        // The first Add of a frame replaces the previous frame's weight and later ones accumulate.
        // The entry keeps its handle, so the sound plays on without a restart.
        if (entry.stamp == frame)
            entry.weight += weight;
        else {
            entry.stamp = frame;
            entry.weight = weight;
        }
        return;
    }
    entries.Add({ false, frame, key, name, nullptr, weight });
}

void CMapSoundChannel::Update (uint32_t soundFlags) {
    if (!enabled || !entries.Count())
        return;
    std::stable_sort(entries.Ptr(), entries.Ptr() + entries.Count(),
        [] (const MapSoundEntry & a, const MapSoundEntry & b) {
            return a.stamp != b.stamp ? a.stamp < b.stamp : a.weight > b.weight;
        });
    float total = 0;
    for (unsigned i = 0; i < entries.Count(); ) {
        MapSoundEntry & entry = entries[i];
        // The last entry fills the gap and i stays put, so the moved entry is tested in its turn.
        if (entry.stamp != frame || i >= MAP_SOUND_CHANNEL_PLAYING) {
            StopEntry(&entry, MAP_SOUND_FADE_MS);
            entry = entries.Last();
            entries.Pop();
            continue;
        }
        total += entry.weight;
        // A failed entry keeps its place and its weight but is not started again each frame.
        if (!entry.sound && !entry.failed) {
            entry.sound = s_ops->play(entry.name, soundFlags);
            entry.failed = !entry.sound;
        }
        ++i;
    }
    // Weights are scaled down only when they sum past 1: before the cap, 1 and 0.6 become 0.625
    // and 0.375, while a lone 0.3 stays 0.3.
    total = std::max(total, 1.0f);
    for (unsigned i = 0; i < entries.Count(); ++i) {
        if (entries[i].sound)
            s_ops->setVolume(entries[i].sound, std::min(entries[i].weight / total, SND_MAX_VOLUME));
    }
}

void MapSoundUpdate (CMapSound * sound, const MathVec2 & listener) {
    ASSERT(sound);
    // Advancing the frames first makes every entry stale until an Add below refreshes it; Update
    // then fades out those left stale.
    ++sound->ambient.frame;
    ++sound->region.frame;
    float sum = 0;
    int best = -1;
    float bestDistance = 0;
    for (unsigned i = 0; i < sound->sources.Count(); ++i) {
        const MapSoundSource & source = sound->sources[i];
        const float dx = source.x - listener.x, dy = source.y - listener.y;
        const float m = dx * dx + dy * dy;
        // Written as a negation so that a NaN distance is rejected too, leaving the defaults to
        // play.
        if (!(m <= source.outer2))
            continue;
        const float w = m < source.inner2 ? 1 : RingWeight(source.outer2, source.inner2, m);
        if (source.ambient) {
            sound->ambient.Add((int32_t)i, source.ambient, w);
            sum += w;
        }
        if (source.region && (best < 0 || Wins(sound->sources[(unsigned)best], bestDistance, source, m))) {
            best = (int)i;
            bestDistance = m;
        }
    }
    // The default fills what the regions leave: a sum of 0.3 gives it 0.7, and from 1 on it is not
    // added and fades out.
    if (sum < 1 && sound->defaults.ambient)
        sound->ambient.Add(-1, sound->defaults.ambient, 1 - sum);
    if (best >= 0) {
        const MapSoundSource & source = sound->sources[(unsigned)best];
        // Beyond the middle radius the default takes over, from 0 at the middle to 1 at the outer
        // radius. With radii 10, 20 and 30 at distance 25 it gets (625 - 400) / 500 = 0.45. The
        // divisor is positive because bestDistance is at most outer2.
        if (bestDistance > source.middle2) {
            if (sound->defaults.region)
                sound->region.Add(-1, sound->defaults.region,
                    (bestDistance - source.middle2) / (source.outer2 - source.middle2));
        }
        else {
            const float w = bestDistance <= source.inner2 ? 1 : RingWeight(source.middle2, source.inner2, bestDistance);
            sound->region.Add(best, source.region, w);
        }
    }
    else if (sound->defaults.region)
        sound->region.Add(-1, sound->defaults.region, 1);
    sound->ambient.Update(MAP_SOUND_AMBIENT_FLAGS);
    sound->region.Update(MAP_SOUND_REGION_FLAGS);
}

void MapSoundSetEnabled (CMapSound * sound, bool regionEnabled, bool ambientEnabled) {
    ASSERT(sound);
    CMapSoundChannel * channels[] = { &sound->region, &sound->ambient };
    const bool enabled[] = { regionEnabled, ambientEnabled };
    for (unsigned c = 0; c < 2; ++c) {
        // Only the change from on to off stops sounds; a channel switched on stays silent until
        // the next MapSoundUpdate adds entries.
        if (channels[c]->enabled && !enabled[c])
            channels[c]->StopAll(MAP_SOUND_DISABLE_FADE_MS);
        channels[c]->enabled = enabled[c];
    }
}

unsigned MapSoundGetEntries (const CMapSound * sound, bool region, MapSoundEntryInfo entries[], unsigned capacity) {
    ASSERT(sound);
    const CMapSoundChannel & channel = region ? sound->region : sound->ambient;
    const unsigned count = std::min(capacity, channel.entries.Count());
    for (unsigned i = 0; i < count; ++i) {
        const MapSoundEntry & e = channel.entries[i];
        entries[i] = { e.key, e.name, e.sound, e.weight, e.failed };
    }
    // The full count is returned even when capacity cut the copy short, so a capacity of 0 just
    // asks for the count.
    return channel.entries.Count();
}

void MapSoundSetOps (const MapSoundOps * ops) {
    // The table is kept by pointer, so it must outlive its use, and sounds already playing are
    // stopped through the new one.
    s_ops = ops ? ops : &s_systemOps;
}
