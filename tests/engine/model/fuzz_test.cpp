// Seeded fuzz of the writer's files: cut, bytes flipped, counts made huge, the file's
// last byte at the end of an accessible page. Every read ends with a result code (a
// refused chunk logged with it), nothing reads past the data, and the instance built
// from the records is the placeholder whenever a record was refused.
#include <random>
#include "modeltest.h"
#include "support/diskfile.h"
#include "support/fuzzseed.h"
#include "support/pageend.h"

using namespace modeltest;

namespace {

const unsigned ROUNDS = 300;
const uint32_t KNOWN_RESULTS[] = { 0, 2, 3, 4, 6, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23, 25, 27, 28, 29,
                                   30, 31, 32, 33, 34 };

bool Known (uint32_t result) {
    for (uint32_t known : KNOWN_RESULTS) {
        if (result == known)
            return true;
    }
    return false;
}

// The offset of a chunk's data in a container, or 0.
size_t ChunkAt (const std::vector<uint8_t> & file, uint32_t id, uint32_t * bytes) {
    for (size_t at = 5; at + 8 <= file.size(); ) {
        const uint32_t chunk = MdlU32(&file[at]), size = MdlU32(&file[at + 4]);
        if (chunk == id) {
            *bytes = size;
            return at + 8;
        }
        at += 8 + (size_t)size;
    }
    return 0;
}

// A scale key of the skeleton, (1, 1, 1) as written, made uneven, flat, mirrored or
// extreme on each axis; false when the file has none.
bool MutateScaleKey (std::mt19937 & rng, std::vector<uint8_t> * file) {
    uint32_t bytes = 0;
    const size_t chunk = ChunkAt(*file, MDL_CHUNK_SKELETON, &bytes);
    const float one = 1.0f;
    uint8_t ones[12];
    for (unsigned axis = 0; axis < 3; ++axis)
        memcpy(ones + 4 * axis, &one, 4);
    std::vector<size_t> keys;
    for (size_t at = chunk; chunk && at + sizeof(ones) <= std::min(file->size(), chunk + bytes); ++at) {
        if (!memcmp(&(*file)[at], ones, sizeof(ones)))
            keys.push_back(at);
    }
    if (keys.empty())
        return false;
    static const float s_scales[] = { 2.0f, 0.5f, 1.0f, 0.0f, -1.0f, 1e-7f, 1e7f };
    const size_t key = keys[std::uniform_int_distribution<size_t>(0, keys.size() - 1)(rng)];
    std::uniform_int_distribution<size_t> scale(0, ARRSIZE(s_scales) - 1);
    for (unsigned axis = 0; axis < 3; ++axis)
        memcpy(&(*file)[key + 4 * axis], &s_scales[scale(rng)], 4);
    return true;
}

void Mutate (std::mt19937 & rng, std::vector<uint8_t> * file) {
    std::uniform_int_distribution<unsigned> pick(0, 4);
    switch (pick(rng)) {
        case 0: {       // cut anywhere after the container's header
            std::uniform_int_distribution<size_t> at(6, file->size() - 1);
            file->resize(at(rng));
            break;
        }
        case 1: {       // flip a few bytes
            std::uniform_int_distribution<size_t> at(5, file->size() - 1);
            std::uniform_int_distribution<unsigned> count(1, 8), bit(0, 7);
            for (unsigned n = count(rng); n--; )
                (*file)[at(rng)] ^= (uint8_t)(1u << bit(rng));
            break;
        }
        case 2:
            if (MutateScaleKey(rng, file))
                break;
            [[fallthrough]];
        default: {      // a huge or odd number in a chunk's header
            uint32_t bytes = 0;
            const size_t chunk = ChunkAt(*file, pick(rng) & 1 ? MDL_CHUNK_GEOMETRY : MDL_CHUNK_SKELETON, &bytes);
            if (!chunk || bytes < 88)
                break;
            std::uniform_int_distribution<size_t> at(8, 84);
            static const uint32_t values[] = { 0xFFFFFFFF, 0x7FFFFFFF, 0x10000, 0xFFFF, 0xFF, 0x80000000, 255, 254 };
            std::uniform_int_distribution<size_t> value(0, ARRSIZE(values) - 1);
            const uint32_t v = values[value(rng)];
            const size_t offset = chunk + at(rng);
            memcpy(&(*file)[offset], &v, std::min<size_t>(4, file->size() - offset));
            break;
        }
    }
}

} // namespace

// With a default archive, as the game always has one: a name that a flip turns into an
// archive file's path then names a file that is not there.
class ModelFuzz : public ArchiveModelTest {};

TEST_F(ModelFuzz, ReadersAndBuildStayWithinTheData) {
    const unsigned seed = FuzzSeed();
    RecordProperty("seed", (int)seed);
    printf("VD_FUZZ_SEED=%u\n", seed);
    std::mt19937 rng(seed);
    // The streak of "BoneStreak.mdl" lies in the space of a bone with a scale key.
    const std::string names[] = { "Full.mdl", "Cube.mdl", "BoneStreak.mdl" };
    std::vector<uint8_t> sources[ARRSIZE(names)];
    for (unsigned i = 0; i < ARRSIZE(names); ++i) {
        sources[i] = modelfiles::Read(Wide(names[i]));
        ASSERT_FALSE(sources[i].empty()) << names[i];
    }
    // The lineage of the complete file stays loaded between rounds.
    CSkeleton * lineage = nullptr;
    ModelFileLoad(modelfiles::Path(L"Lineage.mdl").c_str(), nullptr, &lineage, nullptr);
    ModelFileAddRef(lineage);
    CPageEndBuffer page(1 << 20);
    unsigned refused = 0, built = 0;
    for (unsigned round = 0; round < ROUNDS; ++round) {
        const unsigned which = round % ARRSIZE(names);
        std::vector<uint8_t> file = sources[which];
        Mutate(rng, &file);
        const uint8_t * placed = page.Place(file.data(), file.size());
        CLogLines log;
        CRecords records(modelfiles::Path(Wide(names[which])), placed, (unsigned)file.size());
        if (!records.opened)
            continue;
        ASSERT_TRUE(Known(records.geometryResult)) << "round " << round << ": " << records.geometryResult;
        ASSERT_TRUE(Known(records.skeletonResult)) << "round " << round << ": " << records.skeletonResult;
        const bool failed = records.geometryResult || records.skeletonResult;
        if (failed) {
            ++refused;
            EXPECT_TRUE(log.Saw(L"Model: load failed on")) << "round " << round;
        }
        // The instance owns the records from here on, and its last release destroys them.
        CModel * model = MdlCreateInstance(records.geometry, records.skeleton, { 0, 0, 0 },
            MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_MATERIALS_READY, nullptr);
        records.geometry = nullptr;
        records.skeleton = nullptr;
        HModel handle = (HModel)HandleCreate(model, "HModel", HANDLE_KEY_MODEL);
        if (failed) {
            EXPECT_FALSE(ModelIsLoaded(handle)) << "round " << round;
        }
        built += ModelIsLoaded(handle);
        // A few frames: the loop seam, sounds and spawns fire on whatever the data says.
        TArray<HGrModel> drawn;
        for (int frame = 0; frame < 4; ++frame) {
            drawn.Clear();
            ModelAnimate(handle, 0.3f, &drawn, 0);
        }
        EXPECT_EQ(1u, drawn.Count()) << "round " << round;
        HandleClose((HHandle)handle);
        ASSERT_EQ(0u, MdlLiveInstances());
    }
    printf("%u rounds: %u refused, %u built\n", ROUNDS, refused, built);
    EXPECT_GT(refused, ROUNDS / 4);
    ModelFileRelease(lineage, true);
}
