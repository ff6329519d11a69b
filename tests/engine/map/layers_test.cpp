// The small layers: lights, collision outlines (with the wall lines the path build
// takes), locations in both stages, and the map's sound regions with a recorder in the
// sound system's place.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "engine/map/maplight.h"
#include "engine/map/collision/collision.h"
#include "engine/map/locations/locations.h"
#include "engine/map/sound/mapsound.h"
#include "engine/map/sound/mslocal.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include <random>

namespace {

// Builds a chunk field by field from the raw bytes of each value, in the machine's own byte order.
// Appending fields singly, not as a struct, keeps padding out of the chunk.
class CBytes {
public:
    template <class T>
    CBytes & Put (T value) {
        // The argument's type fixes the field's width, so callers cast or name the type:
        // Put<uint8_t>(0) adds one byte where Put(0) would add four.
        const uint8_t * p = (const uint8_t *)&value;
        bytes.insert(bytes.end(), p, p + sizeof(value));
        return *this;
    }
    unsigned Size () const { return (unsigned)bytes.size(); }
    const void * Data () const { return bytes.data(); }
    std::vector<uint8_t> bytes;
};

//===========================================================================
// Lights
//===========================================================================
CBytes LightChunk (uint8_t version, uint16_t count) {
    // After the count come records of 24 bytes: five 32-bit numbers, then four single bytes.
    CBytes b;
    b.Put(MAP_LIGHT_MAGIC).Put(version).Put(count);
    for (uint16_t i = 0; i < count; ++i) {
        // Just x depends on the index (0, -100, -200 and so on), which lets a test tell one record
        // from the next.
        b.Put<int32_t>(-100 * i).Put<int32_t>(200).Put<int32_t>(-300).Put<uint32_t>(50).Put<uint32_t>(900);
        // Three colour bytes, then the intensity byte. The first colour byte ends up lowest, so
        // these load as 0x332211.
        b.Put<uint8_t>(0x11).Put<uint8_t>(0x22).Put<uint8_t>(0x33).Put<uint8_t>(128);
    }
    return b;
}

TEST(MapLight, RecordsBecomeOmniLightsAndBadChunksFail) {
    CMapLight * light = MapLightCreate();
    const CBytes good = LightChunk(MAP_LIGHT_VERSION, 2);
    ASSERT_TRUE(MapLightLoad(light, good.Size(), good.Data()));
    ASSERT_EQ(2u, light->lights.Count());
    EXPECT_EQ(2u, light->handles.Count());
    const MapLightRecord & r = light->lights[1];
    EXPECT_EQ(-100, r.position.x);
    EXPECT_EQ(-300, r.position.z);
    EXPECT_EQ(50, r.nearDistance);
    EXPECT_EQ(900, r.farDistance);
    EXPECT_EQ(0x332211u, r.colour);
    // The intensity byte is scaled and shifted: 128 * 0.234375 is 30, less 30 gives 0.
    EXPECT_FLOAT_EQ(128 * 0.234375f - 30, r.intensity);
    MapLightDestroy(light);

    // The count still says two records, but the second lacks its last byte.
    CBytes cut = LightChunk(MAP_LIGHT_VERSION, 2);
    cut.bytes.pop_back();
    for (const CBytes & bad : { LightChunk(1, 1), cut }) {
        light = MapLightCreate();
        EXPECT_FALSE(MapLightLoad(light, bad.Size(), bad.Data()));
        // A failed load must leave no lights behind, not even the first record of the cut chunk,
        // which is whole.
        EXPECT_EQ(0u, light->lights.Count());
        MapLightDestroy(light);
    }
}

//===========================================================================
// Collision outlines
//===========================================================================
struct Vertex {
    int32_t x, y;
    // On export 1 becomes COLLISION_EDGE_PORTAL_FIRST, 2 becomes COLLISION_EDGE_PORTAL_SECOND and
    // 0 sets neither.
    uint8_t flags;
};

// A total of -1 writes the true number of vertices; another value writes a header that disagrees
// with the polygons after it.
CBytes CollisionChunk (const std::vector<std::vector<Vertex>> & polygons, int total = -1) {
    CBytes b;
    unsigned count = 0;
    for (const auto & p : polygons)
        count += (unsigned)p.size();
    b.Put(COLLISION_MAGIC).Put(COLLISION_VERSION).Put((uint16_t)polygons.size());
    b.Put((uint16_t)(total < 0 ? count : (unsigned)total));
    for (const auto & p : polygons) {
        b.Put((uint8_t)p.size());
        for (const Vertex & v : p)
            b.Put(v.x).Put(v.y).Put(v.flags);
    }
    return b;
}

// Portal vertices number their pairs from 0x8000 across polygons, and every portal
// gives a complete pair of points, also on a polygon's last vertex, whose edge runs
// back to the polygon's first.
TEST(Collision, ExportNumbersPortalsAndClosesEveryWallLine) {
    // Two triangles with three portal vertices between them: one in the middle of its polygon, one
    // first and one last, so the last one's edge has to wrap.
    const CBytes chunk = CollisionChunk({ { { 0, 0, 0 }, { 10, 0, 1 }, { 10, 10, 0 } },
        { { 100, 100, 2 }, { 110, 100, 0 }, { 110, 110, 1 } } });
    CCollision * collision = CollisionImport(chunk.Size(), chunk.Data());
    ASSERT_NE(nullptr, collision);
    ASSERT_EQ(2u, collision->polygons.Count());
    TArray<CollisionEdgeVertex> vertices;
    TArray<MathVec2> points;
    CollisionExportEdges(collision, &vertices, &points);
    ASSERT_EQ(6u, vertices.Count());
    const uint32_t flags[] = { 0, COLLISION_EDGE_PORTAL_FIRST, COLLISION_EDGE_LAST, COLLISION_EDGE_PORTAL_SECOND, 0,
        COLLISION_EDGE_PORTAL_FIRST | COLLISION_EDGE_LAST };
    // Vertices that are no portal keep pair id 0 and use up no number, so the second polygon goes
    // on at 0x8001.
    const uint16_t pairs[] = { 0, 0x8000, 0, 0x8001, 0, 0x8002 };
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(flags[i], vertices[i].flags) << i;
        EXPECT_EQ(pairs[i], vertices[i].pairId) << i;
        EXPECT_EQ(0u, vertices[i].plane);
    }
    // Each portal vertex gives its own position and then the next vertex's: (10, 0) to (10, 10),
    // (100, 100) to (110, 100), and (110, 110) back to (100, 100).
    const float expected[][2] = { { 10, 0 }, { 10, 10 }, { 100, 100 }, { 110, 100 }, { 110, 110 }, { 100, 100 } };
    ASSERT_EQ(6u, points.Count());
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_TRUE(points[i].x == expected[i][0] && points[i].y == expected[i][1]) << i;
    CollisionDestroy(collision);
}

TEST(Collision, ChunksThatDoNotFitGiveNone) {
    CBytes cut = CollisionChunk({ { { 0, 0, 0 }, { 1, 1, 0 } } });
    // Takes the flags byte of the last vertex.
    cut.bytes.pop_back();
    CBytes wrongVersion = CollisionChunk({});
    // Changes the version in place, which relies on the magic taking the first four bytes.
    wrongVersion.bytes[4] = 1;
    // The last case is whole in length, but its header announces 1 vertex where the polygon holds
    // 2.
    const CBytes cases[] = { cut, wrongVersion, CollisionChunk({ { { 0, 0, 0 }, { 1, 1, 0 } } }, 1) };
    for (const CBytes & c : cases)
        EXPECT_EQ(nullptr, CollisionImport(c.Size(), c.Data()));
    // Polygons without vertices export nothing.
    const CBytes empty = CollisionChunk({ {}, {} });
    CCollision * collision = CollisionImport(empty.Size(), empty.Data());
    ASSERT_NE(nullptr, collision);
    TArray<CollisionEdgeVertex> vertices;
    TArray<MathVec2> points;
    CollisionExportEdges(collision, &vertices, &points);
    // Neither count can be negative, so one sum checks that both arrays are empty.
    EXPECT_EQ(0u, vertices.Count() + points.Count());
    CollisionDestroy(collision);
}

//===========================================================================
// Locations
//===========================================================================
struct Location {
    float   x, y;
    // 256 steps make a full turn.
    uint8_t angle;
    uint16_t value;
};

// Each list is a tag byte, a 16-bit count and records of 11 bytes; a tag of 255 ends the chunk.
CBytes StrippedLocations (const std::vector<std::pair<uint8_t, std::vector<Location>>> & lists) {
    CBytes b;
    b.Put(LOCATIONS_MAGIC).Put<uint32_t>(0);
    for (const auto & list : lists) {
        b.Put(list.first).Put((uint16_t)list.second.size());
        for (const Location & l : list.second)
            b.Put(l.x).Put(l.y).Put(l.angle).Put(l.value);
    }
    b.Put<uint8_t>(255);
    return b;
}

TEST(Locations, BloatedRecordsLoadIntoTheirLists) {
    // List 1 stands before list 0 here, so the records must be filed by tag and not by their order
    // in the chunk.
    const CBytes stripped = StrippedLocations({ { 1, { { 5, -6, 64, 1000 } } },
        { 0, { { 1, 2, 0, 0 }, { 3, 4, 255, 65535 } } } });
    CByteArray bloated;
    ASSERT_TRUE(LocationsBloat(stripped.Size(), stripped.Data(), &bloated));
    CLocations * locations = LocationsCreate();
    ASSERT_TRUE(LocationsLoad(locations, bloated.Bytes(), bloated.Ptr()));
    ASSERT_EQ(2u, locations->lists[0].Count());
    ASSERT_EQ(1u, locations->lists[1].Count());
    const LocationRecord & r = locations->lists[1][0];
    EXPECT_EQ(5, r.x);
    EXPECT_EQ(-6, r.y);
    // A quarter turn: 64 / 256 of 2 pi.
    EXPECT_FLOAT_EQ(1.5707963f, r.angle);
    // The value is scaled by just under 1, so 1000 loads as about 999.985.
    EXPECT_FLOAT_EQ(1000 * 0.99998474f, r.value);
    EXPECT_FLOAT_EQ(65535 * 0.99998474f, locations->lists[0][1].value);
    LocationsDestroy(locations);
}

TEST(Locations, UnknownTagsAndCutRecordsFail) {
    const CBytes tag2 = StrippedLocations({ { 2, { { 1, 2, 0, 0 } } } });
    CByteArray out;
    EXPECT_FALSE(LocationsBloat(tag2.Size(), tag2.Data(), &out));
    CBytes cut = StrippedLocations({ { 0, { { 1, 2, 0, 0 } } } });
    // Three bytes are the closing 255 and the two bytes of the record's value, so the count
    // promises a record that is not all there.
    cut.bytes.resize(cut.bytes.size() - 3);
    // The array is used again, so it is emptied first and the next conversion starts from nothing.
    out.SetCount(0);
    EXPECT_FALSE(LocationsBloat(cut.Size(), cut.Data(), &out));

    // A bloated chunk with a section of tag 2.
    const CBytes good = StrippedLocations({ { 0, { { 1, 2, 0, 0 } } } });
    out.SetCount(0);
    ASSERT_TRUE(LocationsBloat(good.Size(), good.Data(), &out));
    // Changing the tag in the converted chunk leaves everything else valid, so the tag alone must
    // make the load fail.
    out.Ptr()[8] = 2;
    CLocations * locations = LocationsCreate();
    EXPECT_FALSE(LocationsLoad(locations, out.Bytes(), out.Ptr()));
    LocationsDestroy(locations);
}

//===========================================================================
// Map sound regions
//===========================================================================
struct SoundCall {
    std::string what;                       // "play", "volume", "stop"
    std::wstring name;
    uint32_t value;                         // flags or fade
    // Set by volume calls; play and stop record 0.
    float volume;
};

struct SoundRecorder {
    std::vector<SoundCall> calls;
    std::vector<std::wstring> failing;      // names whose play fails
    std::vector<std::wstring> handles;      // by handle value - 1
};

// The sound operations are plain functions with no context argument, so they find their recorder
// here. It has to be set before the layer makes its first call.
SoundRecorder * s_recorder;

HHandle RecordPlay (const wchar_t name[], uint32_t flags) {
    // Recorded before the failure check, so a refused start still counts as a "play" call.
    s_recorder->calls.push_back({ "play", name, flags, 0 });
    for (const std::wstring & f : s_recorder->failing)
        if (f == name)
            return nullptr;
    s_recorder->handles.push_back(name);
    // The handle is the name's index plus 1, because a null handle stands for a failed start. The
    // first sound gets 1, and starting a name again gives it a new handle.
    return (HHandle)(uintptr_t)s_recorder->handles.size();
}

void RecordVolume (HHandle sound, float volume) {
    // Names stay in the list after a stop, so each handle given out keeps resolving to its name.
    s_recorder->calls.push_back({ "volume", s_recorder->handles[(uintptr_t)sound - 1], 0, volume });
}

void RecordStop (HHandle sound, uint32_t fadeMs) {
    s_recorder->calls.push_back({ "stop", s_recorder->handles[(uintptr_t)sound - 1], fadeMs, 0 });
}

const MapSoundOps s_recordOps = { RecordPlay, RecordVolume, RecordStop };

struct Source {
    // Indexes into NAMES, or MAP_SOUND_NO_NAME where the source has no sound for that channel.
    uint16_t ambient, region;
    int32_t x, y;
    // In the order of the chunk, where the outer radius comes before the middle one.
    uint32_t inner, outer, middle;
};

// Writes a 0 byte ahead of the two default names, a 1 byte ahead of the 16-bit count and the
// 24-byte sources, and a closing 255. The indexes are not checked here, which lets tests pass bad
// ones.
CBytes SoundChunk (uint16_t defaultAmbient, uint16_t defaultRegion, const std::vector<Source> & sources,
    uint32_t version = MAP_SOUND_VERSION) {
    CBytes b;
    b.Put(MAP_SOUND_MAGIC).Put(version).Put<uint8_t>(0).Put(defaultAmbient).Put(defaultRegion);
    b.Put<uint8_t>(1).Put((uint16_t)sources.size());
    for (const Source & s : sources)
        b.Put(s.ambient).Put(s.region).Put(s.x).Put(s.y).Put(s.inner).Put(s.outer).Put(s.middle);
    b.Put<uint8_t>(255);
    return b;
}

// Names 0..5: "amb.default", "reg.default", "amb.a", "reg.a", "amb.b", "reg.b".
const wchar_t NAMES[] = L"amb.default\0reg.default\0amb.a\0reg.a\0amb.b\0reg.b\0amb.c\0amb.d\0amb.e\0amb.f\0";

// Puts a recorder in the sound system's place for each test. A test loads one chunk, moves the
// listener with Update and then reads the calls that this update made.
class MapSound : public ::testing::Test {
protected:
    void SetUp () override {
        s_recorder = &m_rec;
        MapSoundSetOps(&s_recordOps);
    }
    void TearDown () override {
        // The layer goes first, while the recorder is still in place to take any call it makes on
        // its way out. The count of interned names means something only after that.
        MapSoundDestroy(m_sound);
        MapSoundSetOps(nullptr);
        s_recorder = nullptr;
        EXPECT_EQ(0u, MapSoundInternedCount()) << "names outlive the layer";
    }
    void Load (const CBytes & chunk) {
        m_sound = MapSoundImport(chunk.Size(), chunk.Data(), NAMES);
        ASSERT_NE(nullptr, m_sound);
    }
    // name -> volume of the last volume call of this update.
    std::map<std::wstring, float> Update (float x, float y) {
        // Dropping the earlier calls makes Count and the returned volumes speak of this update
        // alone.
        m_rec.calls.clear();
        MapSoundUpdate(m_sound, { x, y });
        std::map<std::wstring, float> volumes;
        // A sound that got no volume call is absent from the result, so tests check for silence
        // with count(name) being 0.
        for (const SoundCall & c : m_rec.calls)
            if (c.what == "volume")
                volumes[c.name] = c.volume;
        return volumes;
    }
    unsigned Count (const std::string & what, const std::wstring & name) const {
        unsigned n = 0;
        for (const SoundCall & c : m_rec.calls)
            n += c.what == what && c.name == name;
        return n;
    }

    SoundRecorder m_rec;
    CMapSound *   m_sound = nullptr;
};

TEST_F(MapSound, DefaultsPlayAloneOutsideEveryRegion) {
    Load(SoundChunk(0, 1, { { 2, 3, 0, 0, 100, 300, 200 } }));
    // The listener is about 1414 away from a source that reaches 300.
    const auto volumes = Update(1000, 1000);
    EXPECT_EQ((std::map<std::wstring, float>{ { L"amb.default", 1 }, { L"reg.default", 1 } }), volumes);
    ASSERT_EQ(1u, Count("play", L"amb.default"));
    for (const SoundCall & c : m_rec.calls) {
        if (c.what == "play") {
            EXPECT_EQ(c.name == L"amb.default" ? MAP_SOUND_AMBIENT_FLAGS : MAP_SOUND_REGION_FLAGS, c.value);
        }
    }
    // Started once: the next frame only sets volumes.
    Update(1000, 1000);
    // Update cleared the calls of the first frame, so any start counted here would be a second
    // one.
    EXPECT_EQ(0u, Count("play", L"amb.default") + Count("play", L"reg.default"));
}

// Two ambient regions weighing 0.7 and 0.6 share the volume as 0.7 / 1.3 and 0.6 / 1.3,
// and no default ambient plays with them.
TEST_F(MapSound, TwoAmbientWeightsAreNormalised) {
    // a at the origin, b at x = 100, both inner 100 and outer 200: squared distances
    // 19000 and 22000 weigh 0.7 and 0.6.
    Load(SoundChunk(0, MAP_SOUND_NO_NAME, { { 2, MAP_SOUND_NO_NAME, 0, 0, 100, 200, 150 },
        { 4, MAP_SOUND_NO_NAME, 100, 0, 100, 200, 150 } }));
    // The height puts the listener at squared distance 19000 from a; from b it is 65 * 65 + 17775
    // = 22000. The weights follow from squares too: (40000 - 19000) / (40000 - 10000) = 0.7 and
    // (40000 - 22000) / 30000 = 0.6.
    const auto volumes = Update(35, sqrtf(19000 - 35 * 35));
    EXPECT_NEAR(0.7f / 1.3f, volumes.at(L"amb.a"), 1e-4);
    EXPECT_NEAR(0.6f / 1.3f, volumes.at(L"amb.b"), 1e-4);
    EXPECT_EQ(0u, volumes.count(L"amb.default"));
}

TEST_F(MapSound, RegionSoundFadesToTheDefaultBeyondTheMiddle) {
    Load(SoundChunk(MAP_SOUND_NO_NAME, 1, { { MAP_SOUND_NO_NAME, 3, 0, 0, 100, 300, 200 } }));
    // Inside the inner radius the region's sound has full volume and the default gets no volume
    // call.
    auto volumes = Update(50, 0);
    EXPECT_EQ((std::map<std::wstring, float>{ { L"reg.a", 1 } }), volumes);
    volumes = Update(150, 0);
    // The fall runs over squared distances from the inner to the middle radius: (200² - 150²) /
    // (200² - 100²), about 0.583.
    EXPECT_NEAR((40000 - 22500) / 30000.0f, volumes.at(L"reg.a"), 1e-5);
    // Between the middle and the outer radius the default rises, the region's stops.
    volumes = Update(250, 0);
    // The default climbs the same way from the middle to the outer radius: (250² - 200²) / (300² -
    // 200²) = 0.45.
    EXPECT_NEAR((62500 - 40000) / 50000.0f, volumes.at(L"reg.default"), 1e-5);
    EXPECT_EQ(0u, volumes.count(L"reg.a"));
    EXPECT_EQ(1u, Count("stop", L"reg.a"));
    for (const SoundCall & c : m_rec.calls)
        if (c.what == "stop") {
            EXPECT_EQ(MAP_SOUND_FADE_MS, c.value);
        }
}

// A region whose middle is its inner radius switches at the inner radius; one whose
// inner radius equals its outer one weighs 1 (never 0 / 0).
TEST_F(MapSound, EmptyRingsSwitchInsteadOfDividingByZero) {
    Load(SoundChunk(MAP_SOUND_NO_NAME, 1, { { 2, 3, 0, 0, 100, 300, 100 }, { 4, MAP_SOUND_NO_NAME, 1000, 0, 100, 100,
        100 } }));
    auto volumes = Update(99, 0);
    EXPECT_EQ(1, volumes.at(L"reg.a"));
    volumes = Update(101, 0);
    EXPECT_EQ(0u, volumes.count(L"reg.a"));
    // Just past the switch the default is barely audible: (10201 - 10000) / (90000 - 10000), about
    // 0.0025, hence a test for more than 0.
    EXPECT_GT(volumes.at(L"reg.default"), 0);
    // Exactly 100 from the second source, on its only radius, which still counts as inside. The
    // first source is far out of reach.
    volumes = Update(1100, 0);
    ASSERT_EQ(1u, volumes.count(L"amb.b"));
    EXPECT_EQ(1, volumes.at(L"amb.b"));
}

// Five ambient regions at once: the four heaviest play. A failed start is never tried
// again while its entry lives.
TEST_F(MapSound, AtMostFourPerChannelAndFailedStartsStaySilent) {
    std::vector<Source> sources;
    // The ambient names a to e; 3 and 5 are skipped because they are region names.
    const uint16_t names[] = { 2, 4, 6, 7, 8 };
    for (unsigned i = 0; i < 5; ++i)
        sources.push_back({ names[i], MAP_SOUND_NO_NAME, 0, 0, 100 + 10 * i, 1000, 500 });
    // With the outer radius shared, a larger inner radius weighs more: at 300 an inner radius of
    // 100 gives 910000 / 990000 = 0.919 and one of 140 gives 910000 / 980400 = 0.928. That makes
    // amb.a the lightest.
    Load(SoundChunk(MAP_SOUND_NO_NAME, MAP_SOUND_NO_NAME, sources));
    m_rec.failing = { L"amb.c" };
    const float x = 300;
    auto volumes = Update(x, 0);
    EXPECT_EQ(4u, Count("play", L"amb.a") + Count("play", L"amb.b") + Count("play", L"amb.c")
        + Count("play", L"amb.d") + Count("play", L"amb.e"));
    EXPECT_EQ(0u, Count("play", L"amb.a")) << "the lightest of the five is dropped";
    // amb.c was tried and failed, so of the four chosen it alone gets no volume.
    EXPECT_EQ(3u, volumes.size());
    Update(x, 0);
    EXPECT_EQ(0u, Count("play", L"amb.c")) << "never retried";
    // Room for more than four, so that a fifth entry would show in the count.
    MapSoundEntryInfo entries[8];
    // The failed entry keeps its place among the four, which is what stops it from being started
    // again.
    ASSERT_EQ(4u, MapSoundGetEntries(m_sound, false, entries, 8));
    unsigned failed = 0;
    for (unsigned i = 0; i < 4; ++i)
        failed += entries[i].failed;
    EXPECT_EQ(1u, failed);
}

TEST_F(MapSound, DisablingAChannelStopsItsSounds) {
    // Without sources both defaults play everywhere.
    Load(SoundChunk(0, 1, {}));
    Update(0, 0);
    m_rec.calls.clear();
    // The first switch is the region channel's and the second the ambient channel's. The stop
    // comes from this call itself, without waiting for an update.
    MapSoundSetEnabled(m_sound, false, true);
    ASSERT_EQ(1u, m_rec.calls.size());
    EXPECT_EQ("stop", m_rec.calls[0].what);
    EXPECT_EQ(L"reg.default", m_rec.calls[0].name);
    EXPECT_EQ(MAP_SOUND_DISABLE_FADE_MS, m_rec.calls[0].value);
    auto volumes = Update(0, 0);
    EXPECT_EQ((std::map<std::wstring, float>{ { L"amb.default", 1 } }), volumes);
    // Enabling does not resume the stopped sound: the next update starts it afresh with a new play
    // call.
    MapSoundSetEnabled(m_sound, true, true);
    volumes = Update(0, 0);
    EXPECT_EQ(1u, Count("play", L"reg.default"));
}

TEST(MapSoundChunk, BadChunksFailAndOddRegionsAreLeftOut) {
    CBytes cut = SoundChunk(0, 1, { { 2, 3, 0, 0, 100, 300, 200 } });
    // Removes the closing 255 and the four bytes of the source's middle radius.
    cut.bytes.resize(cut.bytes.size() - 5);
    // In order: an unsupported version, the cut chunk, a default index one past the ten names (0
    // to 9), and a source naming index 99.
    const CBytes cases[] = { SoundChunk(0, 1, {}, 1), cut, SoundChunk(10, 1, {}),
        SoundChunk(0, 1, { { 2, 99, 0, 0, 100, 300, 200 } }) };
    for (const CBytes & c : cases)
        EXPECT_EQ(nullptr, MapSoundImport(c.Size(), c.Data(), NAMES));
    // The first three are left out without failing the chunk: an inner radius of 0, a middle below
    // the inner radius, and a middle beyond the outer. The fourth stays, as its middle may equal
    // its outer radius.
    const CBytes odd = SoundChunk(MAP_SOUND_NO_NAME, MAP_SOUND_NO_NAME, { { 2, 3, 0, 0, 0, 300, 200 },
        { 2, 3, 0, 0, 100, 300, 50 }, { 2, 3, 0, 0, 100, 300, 400 }, { 2, 3, 0, 0, 100, 300, 300 } });
    CMapSound * sound = MapSoundImport(odd.Size(), odd.Data(), NAMES);
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(1u, MapSoundGetSourceCount(sound));
    MapSoundDestroy(sound);
    EXPECT_EQ(0u, MapSoundInternedCount());
}

// Cut, flipped and overwritten bytes in every small layer's chunk (and both stages of
// the locations): each reads or fails, never reads past its copy or asserts.
TEST(SmallLayers, FuzzedChunksReadOrFailCleanly) {
    const unsigned seed = FuzzSeed();
    // Adds the seed to each failure message, so a failing run can be repeated.
    SCOPED_TRACE(::testing::Message() << "VD_FUZZ_SEED=" << seed);
    std::mt19937 rng(seed);
    CByteArray bloated;
    const CBytes stripped = StrippedLocations({ { 0, { { 1, 2, 3, 4 }, { 5, 6, 7, 8 } } }, { 1, { { 9, 9, 9, 9 } } } });
    ASSERT_TRUE(LocationsBloat(stripped.Size(), stripped.Data(), &bloated));
    CBytes bloatedBytes;
    bloatedBytes.bytes.assign(bloated.Ptr(), bloated.Ptr() + bloated.Bytes());
    // The order must match the cases of the switch below: lights, collision, stripped locations,
    // bloated locations, sound.
    const CBytes sources[] = { LightChunk(MAP_LIGHT_VERSION, 3),
        CollisionChunk({ { { 0, 0, 1 }, { 5, 0, 2 }, { 5, 5, 0 } }, { { 9, 9, 0 }, { 8, 8, 1 } } }), stripped,
        bloatedBytes, SoundChunk(0, 1, { { 2, 3, 0, 0, 100, 300, 200 }, { 4, 5, 10, 10, 50, 90, 60 } }) };
    SoundRecorder recorder;
    s_recorder = &recorder;
    MapSoundSetOps(&s_recordOps);
    for (unsigned round = 0; round < 1000; ++round) {
        // Each chunk gets 200 of the 1000 rounds.
        const unsigned which = round % 5;
        std::vector<uint8_t> data = sources[which].bytes;
        // About half the rounds cut the chunk to a random length, from nothing to its full size.
        if (rng() & 1)
            data.resize(rng() % (data.size() + 1));
        // Overwrites up to three bytes. A round may leave the chunk as it was, so no case below
        // expects success or failure.
        for (unsigned k = rng() % 4; k && !data.empty(); --k)
            data[rng() % data.size()] = (uint8_t)rng();
        uint8_t * copy = new uint8_t[data.size() + 1];      // never empty: a valid pointer
        memcpy(copy, data.data(), data.size());
        const unsigned bytes = (unsigned)data.size();
        CLogLines log;
        switch (which) {
            // The result is ignored on purpose; the light must also be destroyable after a failed
            // load.
            case 0: { CMapLight * light = MapLightCreate(); MapLightLoad(light, bytes, copy); MapLightDestroy(light); } break;
            case 1: {
                if (CCollision * c = CollisionImport(bytes, copy)) {
                    TArray<CollisionEdgeVertex> vertices;
                    TArray<MathVec2> points;
                    CollisionExportEdges(c, &vertices, &points);
                    // Whatever was damaged, an import that succeeds must export whole wall lines,
                    // two points each.
                    EXPECT_EQ(0u, points.Count() % 2);
                    CollisionDestroy(c);
                }
            } break;
            case 2: { CByteArray out; LocationsBloat(bytes, copy, &out); } break;
            case 3: { CLocations * l = LocationsCreate(); LocationsLoad(l, bytes, copy); LocationsDestroy(l); } break;
            default:
                if (CMapSound * sound = MapSoundImport(bytes, copy, NAMES)) {
                    // Within the inner radius of both undamaged sources, so the update has sounds
                    // to start and weigh.
                    MapSoundUpdate(sound, { 20, 0 });
                    MapSoundDestroy(sound);
                }
        }
        delete[] copy;
    }
    MapSoundSetOps(nullptr);
    // The recorder is local to this test, so the pointer must not outlive it.
    s_recorder = nullptr;
    // Failed imports must give back the names they had interned, just as destroyed layers do.
    EXPECT_EQ(0u, MapSoundInternedCount());
}

} // namespace
