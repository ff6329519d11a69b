// The line-of-sight layer: loading and its refusals, the query rules on a small cube,
// the build's tree, and queries over a seeded scene of random convex solids against
// numpy's reference (gen_sight_cases.py), through a chunk written by the reference's own
// writer, through the client's build of the same scene and through the current map.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "engine/map/maplocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/sight/sightlocal.h"
#include "support/diskfile.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "support/pageend.h"

namespace {

//===========================================================================
// Chunks of our own
//===========================================================================
template <class T>
void Put (std::vector<uint8_t> * out, T value) {
    // Copies the value in memory order, so a multi-byte field comes out little-endian on Windows.
    // T has to be a plain value: padding or pointers inside it would land in the chunk as they
    // are.
    const uint8_t * bytes = (const uint8_t *)&value;
    out->insert(out->end(), bytes, bytes + sizeof(value));
}

// A section is one tag byte, a 4-byte size and the body, so its header takes 5 bytes. The size is
// taken from the body, which keeps a section that a test has lengthened consistent with its
// header.
void PutSection (std::vector<uint8_t> * out, uint8_t tag, const std::vector<uint8_t> & body) {
    out->push_back(tag);
    Put<uint32_t>(out, (uint32_t)body.size());
    out->insert(out->end(), body.begin(), body.end());
}

// The three section bodies are kept apart until Chunk() joins them, so a test can patch a byte by
// its offset within one section without working out where that section starts in the whole chunk.
struct Sections {
    std::vector<uint8_t> tree, placements, models;

    // The signature sits at byte 0, the version at 4 and the first section's tag at 8. The empty
    // end section, tag 255, is the last 5 bytes. RefusesDamagedChunks patches and cuts at exactly
    // these places, so a change of layout here has to be followed there.
    std::vector<uint8_t> Chunk () const {
        std::vector<uint8_t> out;
        Put<uint32_t>(&out, SIGHT_SIGNATURE);
        Put<uint32_t>(&out, SIGHT_VERSION);
        PutSection(&out, 0, tree);
        PutSection(&out, 1, placements);
        PutSection(&out, 2, models);
        PutSection(&out, 255, {});
        return out;
    }
};

// One model: a cube of half-size 10 about its origin, one solid with the flags.
std::vector<uint8_t> CubeModel (uint32_t flags) {
    // Layout by offset: solid count at 0, offset of the solid at 4, its flags at 8, its plane
    // count at 12, then six planes of 16 bytes. That makes 112 bytes, the limit that the damage
    // cases for section 2 overstep.
    std::vector<uint8_t> out;
    Put<uint32_t>(&out, 1);
    Put<uint32_t>(&out, 8);
    Put<uint32_t>(&out, flags);
    Put<uint32_t>(&out, 6);
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : { 1.0f, -1.0f }) {
            // A plane is a normal and a distance d, with normal * point + d negative inside the
            // solid. For the +x face that is x - 10: -10 at the centre, 0 on the face and positive
            // beyond it.
            float plane[4] = { 0, 0, 0, -10 };
            plane[axis] = sign;
            for (float v : plane)
                Put<float>(&out, v);
        }
    }
    return out;
}

// A placement of the model at offset 0, moved to (x, y, z).
void PutPlacement (std::vector<uint8_t> * out, float x, float y, float z, int32_t key) {
    // A placement is 56 bytes: the model offset (4), twelve floats (48) and the key (4).
    Put<uint32_t>(out, 0);
    // The rows take world points into the model's space, so the position goes in negated. With x =
    // 100 a world point at x = 90 becomes -10, the cube's near face.
    const float rows[12] = { 1, 0, 0, -x, 0, 1, 0, -y, 0, 0, 1, -z };
    for (float v : rows)
        Put<float>(out, v);
    Put<int32_t>(out, key);
}

// A node is 16 bytes plus 4 for each placement it lists. Children are byte offsets within section
// 0, and 0 stands for no child, since the root lies at offset 0. No axis is stored; it follows
// from the node's level.
void PutNode (std::vector<uint8_t> * out, uint32_t child0, uint32_t child1, float split,
    const std::vector<uint32_t> & placements) {
    Put<uint32_t>(out, child0);
    Put<uint32_t>(out, child1);
    Put<float>(out, split);
    Put<uint32_t>(out, (uint32_t)placements.size());
    for (uint32_t p : placements)
        Put<uint32_t>(out, p);
}

// The cube at (100, 0, 0) with key 7, listed by a lone root.
Sections CubeSections (uint32_t solidFlags) {
    Sections s;
    s.models = CubeModel(solidFlags);
    PutPlacement(&s.placements, 100, 0, 0, 7);
    // The root lists one placement and so takes 20 bytes: a node appended by a test begins at
    // offset 20.
    PutNode(&s.tree, 0, 0, 0, { 0 });
    return s;
}

// Returns null when the chunk is refused. Otherwise the caller owns the layer and ends it with
// SightDestroy.
CSight * Load (const std::vector<uint8_t> & chunk) {
    return SightImport((unsigned)chunk.size(), chunk.data());
}

//===========================================================================
// The seeded scene
//===========================================================================
std::string FilesDir () {
    // An unset variable gives an empty directory rather than an error. The tests notice it later,
    // through the minimum sizes they assert for the files they read.
    const char * dir = getenv("VD_SIGHT_FILES");
    return dir ? dir : "";
}

// Each char is widened by itself, which is right for ASCII paths.
std::wstring FilePath (const char name[]) {
    const std::string path = FilesDir() + "\\" + name;
    return std::wstring(path.begin(), path.end());
}

// One line of the reference's queries with its answer: a fraction below 1 means blocked at that
// share of the way from a to b, and 1 means a clear line.
struct SceneQuery {
    MathVec3 a, b;
    uint32_t flags;
    float    radius, fraction;
};

// A segment that is clear until the placement with this key gets state 1. The tests then expect it
// to be blocked at fraction[1].
struct SceneGate {
    MathVec3 a, b;
    int32_t  key;
    float    fraction[2];
};

// The planes of all solids lie in one flat list. planeCounts divides it in order: counts of 6 and
// 8 mean planes 0 to 5 belong to the first solid and 6 to 13 to the second.
struct SceneModel {
    std::wstring          name;
    std::vector<uint32_t> flags, planeCounts;
    std::vector<MathPlane> planes;
};

// The props point into the name strings of models, so models must not grow or change once props
// exist. A copied Scene would have props that still point into the source's models.
struct Scene {
    float                    rect[4];
    std::vector<SceneModel>  models;
    std::vector<PropExport>  props;
    std::vector<SceneQuery>  queries;
    SceneGate                gate;
};

// Each line starts with a word that names its kind; lines of other kinds are skipped. Order
// matters: a solid goes to the model read last, and a place refers to a model by its number among
// those already read. A file that can't be opened gives an empty scene.
Scene ReadScene () {
    Scene scene = {};
    std::ifstream in(FilesDir() + "\\scene.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "rect")
            words >> scene.rect[0] >> scene.rect[1] >> scene.rect[2] >> scene.rect[3];
        else if (kind == "model") {
            std::string name;
            words >> name;
            scene.models.push_back({ std::wstring(name.begin(), name.end()), {}, {}, {} });
        }
        else if (kind == "solid") {
            SceneModel & model = scene.models.back();
            uint32_t flags, count;
            words >> flags >> count;
            model.flags.push_back(flags);
            model.planeCounts.push_back(count);
            for (uint32_t i = 0; i < count; ++i) {
                MathPlane p;
                words >> p.nx >> p.ny >> p.nz >> p.d;
                model.planes.push_back(p);
            }
        }
        else if (kind == "place") {
            PropExport prop = {};
            unsigned model;
            words >> model >> prop.position.x >> prop.position.y >> prop.position.z >> prop.forward.x
                >> prop.forward.y >> prop.forward.z >> prop.up.x >> prop.up.y >> prop.up.z >> prop.scale >> prop.key;
            // This pointer stays good only while the models vector isn't reallocated, so model
            // lines have to come before the first place line. Returning the scene is fine, because
            // moving a vector leaves its elements where they are.
            prop.name = scene.models.at(model).name.c_str();
            prop.index = (uint32_t)scene.props.size();
            scene.props.push_back(prop);
        }
        else if (kind == "query") {
            SceneQuery q;
            words >> q.a.x >> q.a.y >> q.a.z >> q.b.x >> q.b.y >> q.b.z >> q.flags >> q.radius >> q.fraction;
            scene.queries.push_back(q);
        }
        else if (kind == "gate") {
            SceneGate & g = scene.gate;
            words >> g.a.x >> g.a.y >> g.a.z >> g.b.x >> g.b.y >> g.b.z >> g.key >> g.fraction[0] >> g.fraction[1];
        }
    }
    return scene;
}

// SceneSolids has no parameter for a context, so the scene reaches it through this pointer.
// BuildScene sets it before each build, and the scene has to live until that build returns.
const Scene * s_scene;

// Serves the scene's solids by model name, as a model file's collision data would.
bool SceneSolids (const wchar_t name[], TArray<uint32_t> * flags, TArray<uint32_t> * planeCounts,
    TArray<MathPlane> * planes) {
    // Compares the text of the names, not their addresses. The first model that matches appends
    // its lists to the output arrays; an unknown name returns false and appends nothing.
    for (const SceneModel & model : s_scene->models) {
        if (model.name != name)
            continue;
        flags->AddRange(model.flags.data(), (unsigned)model.flags.size());
        planeCounts->AddRange(model.planeCounts.data(), (unsigned)model.planeCounts.size());
        planes->AddRange(model.planes.data(), (unsigned)model.planes.size());
        return true;
    }
    return false;
}

// Runs every query of the scene and checks both the yes or no and the fraction. The label in what
// tells in the output which chunk gave a wrong answer.
void ExpectAnswers (CSight * sight, const Scene & scene, const char * what) {
    const float TOLERANCE = 2e-3f;
    unsigned blocked = 0;
    for (size_t i = 0; i < scene.queries.size(); ++i) {
        const SceneQuery & q = scene.queries[i];
        // Starts at -1, outside the range of answers, so a query that returned without writing the
        // fraction would fail the comparison below.
        float fraction = -1;
        const bool hit = SightQueryLine(sight, q.a, q.b, q.flags, &fraction, q.radius);
        EXPECT_EQ(q.fraction < 1, hit) << what << " query " << i << " radius " << q.radius;
        EXPECT_NEAR(q.fraction, fraction, TOLERANCE) << what << " query " << i << " radius " << q.radius
            << " flags " << q.flags;
        blocked += hit;
    }
    // If no query were blocked, the scene would prove little: a layer that answers "clear" to
    // everything could pass the loop.
    EXPECT_GT(blocked, 0u) << what;
}

// Puts a whole chunk together as the importer expects it: signature and version, the sections from
// the build, then the end tag. Without the header or the end tag SightImport refuses the bytes, as
// the loading tests show.
CByteArray BuildScene (const Scene & scene) {
    s_scene = &scene;
    CByteArray out;
    const uint32_t header[2] = { SIGHT_SIGNATURE, SIGHT_VERSION };
    out.AddBytes(header, sizeof(header));
    SightBuildSections(scene.rect, scene.props.data(), (unsigned)scene.props.size(), nullptr, 0, SceneSolids, &out);
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, &out);
    return out;
}

//===========================================================================
// The tree of a built chunk, read back
//===========================================================================
struct BuiltNode {
    uint32_t              children[2];
    float                 split;
    std::vector<uint32_t> placements;
};

// Holds copies of everything, so it outlives the layer it was read from. Root() throws on an empty
// result, which is why the tests assert that nodes isn't empty before they call it.
struct Built {
    std::vector<BuiltNode> nodes;           // pre-order as written
    unsigned               placementCount;
    std::vector<std::vector<uint32_t>> leaves;   // placement lists of the root's children

    const BuiltNode & Root () const { return nodes.at(0); }
};

Built ReadBuilt (const CByteArray & chunk) {
    // Going through the importer means that each tree test also checks that the built chunk loads.
    CSight * sight = SightImport(chunk.Count(), chunk.Ptr());
    EXPECT_NE(nullptr, sight);
    Built built = {};
    if (!sight)
        return built;
    built.placementCount = sight->PlacementCount();
    std::vector<unsigned> offsets;
    // Walks the section from front to back instead of following children: nodes lie without gaps,
    // so each one's length, 16 + 4 * count, gives the next one's offset. A node with three
    // placements at offset 0 puts the next at 28.
    for (unsigned at = 0; at < sight->tree.Count(); ) {
        BuiltNode node;
        node.children[0] = SightRead<uint32_t>(sight->tree, at);
        node.children[1] = SightRead<uint32_t>(sight->tree, at + 4);
        node.split = SightRead<float>(sight->tree, at + 8);
        const uint32_t count = SightRead<uint32_t>(sight->tree, at + 12);
        for (uint32_t i = 0; i < count; ++i)
            node.placements.push_back(SightRead<uint32_t>(sight->tree, at + 16 + 4 * i));
        offsets.push_back(at);
        built.nodes.push_back(node);
        at += 16 + 4 * count;
    }
    // Turns the root's child offsets into lists by finding the node that was read at the same
    // offset. Child 0 is looked up first, so leaves[0] is its list when both children exist. Only
    // nodes directly under the root are gathered, not those deeper down.
    for (uint32_t child : built.nodes.at(0).children) {
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (child && offsets[i] == child)
                built.leaves.push_back(built.nodes[i].placements);
        }
    }
    SightDestroy(sight);
    return built;
}

// A cube of half-size 10 as model "cube".
SceneModel CubeSceneModel () {
    // Flags 12 are bits 2 and 3, so the solid is seen by queries with 4 and with 8, and it has no
    // state bit that would tie it to a key.
    SceneModel model = { L"cube", { 12 }, { 6 }, {} };
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : { 1.0f, -1.0f }) {
            float p[4] = { 0, 0, 0, -10 };
            p[axis] = sign;
            model.planes.push_back({ p[0], p[1], p[2], p[3] });
        }
    }
    return model;
}

// Uses the name of the scene's first model, so that model has to be added before the first call.
// With a scale of 1 the cube covers 20 x 20 units on the ground; with 110 it covers 2200 x 2200.
PropExport CubeProp (const Scene & scene, float x, float y, float scale, uint32_t flags = 0) {
    PropExport prop = {};
    prop.name = scene.models[0].name.c_str();
    prop.position = { x, y, 0 };
    prop.forward = { 0, 1, 0 };
    prop.up = { 0, 0, -1 };
    prop.scale = scale;
    prop.key = -1;
    prop.flags = flags;
    return prop;
}

} // namespace

//===========================================================================
// Loading
//===========================================================================
TEST(SightLoad, RefusesDamagedChunks) {
    // A case changes either the sections or the finished chunk, never both; the loop below works
    // out which one it was.
    struct Case {
        const char * what;
        void (* damage) (Sections * s, std::vector<uint8_t> * chunk);
    };
    static const Case s_cases[] = {
        { "57-byte placements", [](Sections * s, std::vector<uint8_t> *) { s->placements.push_back(0); } },
        { "model offset past section 2", [](Sections * s, std::vector<uint8_t> *) {
            // 0xF0 is 240, beyond the 112 bytes of the one model.
            s->placements[0] = 0xF0; } },
        { "solid count past section 2", [](Sections * s, std::vector<uint8_t> *) { s->models[0] = 0x40; } },
        { "plane count past section 2", [](Sections * s, std::vector<uint8_t> *) { s->models[12] = 7; } },
        { "solid offset past section 2", [](Sections * s, std::vector<uint8_t> *) { s->models[4] = 200; } },
        { "placement index past the count", [](Sections * s, std::vector<uint8_t> *) { s->tree[16] = 1; } },
        { "node count past section 0", [](Sections * s, std::vector<uint8_t> *) { s->tree[12] = 2; } },
        { "child offset past section 0", [](Sections * s, std::vector<uint8_t> *) { s->tree[0] = 40; } },
        { "child back to the root", [](Sections * s, std::vector<uint8_t> *) {
            // The new node begins at offset 20, behind the root and its one listed placement. Byte
            // 4 is the low byte of the root's child 1, and byte 20 that of the new node's child 0.
            PutNode(&s->tree, 0, 0, 1, {});
            s->tree[4] = 20;
            s->tree[20] = 20;                   // the child names itself
        } },
        { "a node reached twice", [](Sections * s, std::vector<uint8_t> *) {
            PutNode(&s->tree, 0, 0, 1, {});
            // Both children name the same node. There is no loop here, so a check for cycles alone
            // would let it through, yet a tree must reach each node once.
            s->tree[0] = 20;
            s->tree[4] = 20;
        } },
        { "signature", [](Sections *, std::vector<uint8_t> * c) { (*c)[0] ^= 1; } },
        { "version", [](Sections *, std::vector<uint8_t> * c) { (*c)[4] = 3; } },
        { "no end", [](Sections *, std::vector<uint8_t> * c) { c->resize(c->size() - 5); } },
        { "section order", [](Sections *, std::vector<uint8_t> * c) { (*c)[8] = 1; } },
        { "cut", [](Sections *, std::vector<uint8_t> * c) { c->resize(c->size() - 7); } },
    };
    for (const Case & c : s_cases) {
        Sections s = CubeSections(12);
        std::vector<uint8_t> unchanged = s.Chunk();
        // The damage gets the sections and a chunk already written from them. If that chunk still
        // equals a fresh one, the damage went into the sections, and they are written again with
        // sizes that match their bodies. The refusal then comes from the content and not from a
        // wrong section size.
        c.damage(&s, &unchanged);
        const std::vector<uint8_t> chunk = unchanged == CubeSections(12).Chunk() ? s.Chunk() : unchanged;
        CSight * sight = Load(chunk);
        EXPECT_EQ(nullptr, sight) << c.what;
        SightDestroy(sight);
    }
    // The undamaged one loads; no data at all is refused.
    CSight * sight = Load(CubeSections(12).Chunk());
    EXPECT_NE(nullptr, sight);
    SightDestroy(sight);
    // A null pointer is refused both with size 0 and with a size that promises 16 bytes.
    EXPECT_EQ(nullptr, SightImport(0, nullptr));
    EXPECT_EQ(nullptr, SightImport(16, nullptr));
}

TEST(SightLoad, RefusesTreesDeeperThanTheBuildMakes) {
    // The two depths lie on either side of the limit, with the root as level 0: a deepest level of
    // SIGHT_TREE_DEPTH_MAX - 1 loads, and one more is refused.
    for (unsigned depth : { SIGHT_TREE_DEPTH_MAX - 1, SIGHT_TREE_DEPTH_MAX }) {
        Sections s = CubeSections(12);
        s.tree.clear();
        // Builds a chain through child 0. Each node lists nothing and takes 16 bytes, so the node
        // of level n lies at 16 * n, and the last one gets 0 for no child. The cube's placement
        // stays in section 1 though no node lists it, which the importer accepts.
        for (unsigned level = 0; level <= depth; ++level)
            PutNode(&s.tree, level < depth ? (level + 1) * 16 : 0, 0, 0, {});
        CSight * sight = Load(s.Chunk());
        EXPECT_EQ(depth < SIGHT_TREE_DEPTH_MAX, sight != nullptr) << depth;
        SightDestroy(sight);
    }
}

// Seeded damage of the scene's chunk: refused, or a layer whose queries end.
TEST(SightLoad, DamagedChunksNeitherAssertNorOverrun) {
    const unsigned seed = FuzzSeed();
    // Recorded so that a failing run can be repeated with the same damage.
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 rng(seed);
    const std::vector<uint8_t> source = diskfile::Read(FilePath("scene.sight"));
    // Besides catching a file that wasn't read, this keeps the remainders below valid: size() - 4
    // must be above 0.
    ASSERT_GT(source.size(), 100u);
    // One buffer of the source's size serves every round, since no kind of damage makes the chunk
    // longer.
    CPageEndBuffer buffer(source.size());
    unsigned loaded = 0;
    for (unsigned i = 0; i < 3000; ++i) {
        std::vector<uint8_t> chunk = source;
        switch (rng() % 3) {
            // The new size runs from 0 to one below the full size, so empty chunks are tried as
            // well.
            case 0: chunk.resize(rng() % chunk.size()); break;
            case 1:
                // Flips one to eight single bits. Two flips can hit the same bit and cancel out,
                // so now and then a chunk stays whole.
                for (unsigned n = 1 + rng() % 8; n--; )
                    chunk[rng() % chunk.size()] ^= (uint8_t)(1 << (rng() % 8));
                break;
            default: {
                // Overwrites four bytes at any offset, aligned or not, with values that strain
                // counts and offsets: zero, the largest unsigned and signed numbers, the size of a
                // bare node, or a random one.
                const uint32_t values[] = { 0, 0xFFFFFFFF, 0x7FFFFFFF, 16, (uint32_t)rng() };
                const size_t at = rng() % (chunk.size() - 4);
                memcpy(chunk.data() + at, &values[rng() % 5], 4);
                break;
            }
        }
        CSight * sight = SightImport((unsigned)chunk.size(), buffer.Place(chunk.data(), chunk.size()));
        if (!sight)
            continue;
        ++loaded;
        std::uniform_real_distribution<float> coord(-500, 8700);
        for (unsigned q = 0; q < 8; ++q) {
            // Left unset on purpose of the check below: the query has to write it on a miss too. A
            // result that isn't a number fails both comparisons and is caught as well.
            float fraction;
            SightQueryLine(sight, { coord(rng), coord(rng), 0 }, { coord(rng), coord(rng), 10 }, 0, &fraction,
                q % 2 ? 30.0f : 0.0f);
            EXPECT_TRUE(fraction >= 0 && fraction <= 1);
        }
        // The key may match no placement; the call only has to return on a layer read from damaged
        // bytes.
        SightSet(sight, (int32_t)(rng() % 100), 1);
        SightDestroy(sight);
    }
    // Without one chunk that loads, the queries above would never have run.
    EXPECT_GT(loaded, 0u);
}

// Seeded damage of the stripped chunk: the build refuses it or builds a loadable one.
TEST(SightLoad, DamagedStrippedChunksFailOrBuild) {
    const unsigned seed = FuzzSeed();
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 rng(seed);
    MapConvertState state = {};
    state.params = { 0, 0, 3072, 3072, 0, { 0, 0, 0, 0 } };
    // The build needs the props in the state, even an empty set;
    // FailsWithoutPropsOrWithAWrongHeader shows it failing without them. The test owns them and
    // destroys them at the end.
    state.props = PropsCreate(&state.params.x0);
    ASSERT_NE(nullptr, state.props);
    // Nine bytes. The last is a bare end tag without the size field that Chunk() writes behind its
    // own.
    const uint8_t stripped[] = { 0x54, 0x48, 0x47, 0x53, 2, 0, 0, 0, 255 };
    CPageEndBuffer buffer(64);
    unsigned built = 0;
    for (unsigned i = 0; i < 500; ++i) {
        std::vector<uint8_t> chunk(stripped, stripped + sizeof(stripped));
        // Half of the rounds cut the chunk to 0 to 9 bytes, where 9 leaves it whole.
        if (rng() % 2)
            chunk.resize(rng() % (chunk.size() + 1));
        // Flips zero to two bits. The test for an empty chunk has to come before the body, which
        // would otherwise take a remainder by zero. Uncut and unflipped chunks make up at least
        // about one round in six, so some builds should succeed.
        for (unsigned n = rng() % 3; n-- && !chunk.empty(); )
            chunk[rng() % chunk.size()] ^= (uint8_t)(1 << (rng() % 8));
        CByteArray out;
        if (!SightBuild((unsigned)chunk.size(), buffer.Place(chunk.data(), chunk.size()), &state, &out))
            continue;
        ++built;
        CSight * sight = SightImport(out.Count(), out.Ptr());
        EXPECT_NE(nullptr, sight);
        SightDestroy(sight);
    }
    EXPECT_GT(built, 0u);
    PropsDestroy(state.props);
}

//===========================================================================
// Query rules
//===========================================================================
TEST(SightQuery, Rules) {
    // solidFlags go into the cube's solid, queryFlags into the query, and state is set for the
    // cube's key before the query runs.
    struct Case {
        const char * what;
        uint32_t     solidFlags, queryFlags, state;
        MathVec3     a, b;
        float        radius;
        bool         blocked;
        float        fraction;
    };
    // The cube spans x from 90 to 110, so this segment of 100 units meets it after 40, at 0.4. The
    // way back meets the face at 110, also after 40.
    const MathVec3 from = { 50, 0, 0 }, to = { 150, 0, 0 };
    // past and pastEnd run 5 units outside the cube's side at y = 10. Radius 6 reaches it and
    // radius 4 doesn't. With radius 6 the near face counts as lying at x = 84, which gives (84 -
    // 50) / 100 = 0.34.
    const MathVec3 inside = { 100, 0, 0 }, past = { 50, 15, 0 }, pastEnd = { 150, 15, 0 };
    // Bits 0 and 1 of a solid's flags tie it to state 1 and state 2 of its key; with both set it
    // blocks in neither. Starting inside a solid passes for a plain line, but a swept one is
    // blocked at once, at 0.
    static const Case s_cases[] = {
        { "flags 0 as 8",          12, 0, 0, from, to, 0, true, 0.4f },
        { "bit 3 alone, flags 0",  8, 0, 0, from, to, 0, true, 0.4f },
        { "bit 2 unseen by 0",     4, 0, 0, from, to, 0, false, 1 },
        { "bit 2 seen by 4",       4, 4, 0, from, to, 0, true, 0.4f },
        { "bit 3 unseen by 4",     8, 4, 0, from, to, 0, false, 1 },
        { "state 1 solid at 0",    12 | 1, 8, 0, from, to, 0, false, 1 },
        { "state 1 solid at 1",    12 | 1, 8, 1, from, to, 0, true, 0.4f },
        { "state 1 solid at 2",    12 | 1, 8, 2, from, to, 0, false, 1 },
        { "state 2 solid at 2",    12 | 2, 8, 2, from, to, 0, true, 0.4f },
        { "both state bits at 1",  12 | 3, 8, 1, from, to, 0, false, 1 },
        { "both state bits at 2",  12 | 3, 8, 2, from, to, 0, false, 1 },
        { "backwards",             12, 8, 0, to, from, 0, true, 0.4f },
        { "start inside passes",   12, 8, 0, inside, to, 0, false, 1 },
        { "start inside, swept",   12, 8, 0, inside, to, 1, true, 0 },
        { "passing by",            12, 8, 0, past, pastEnd, 0, false, 1 },
        { "passing within radius", 12, 8, 0, past, pastEnd, 6, true, 0.34f },
        { "passing beyond radius", 12, 8, 0, past, pastEnd, 4, false, 1 },
        { "ending short",          12, 8, 0, from, { 85, 0, 0 }, 0, false, 1 },
    };
    for (const Case & c : s_cases) {
        // Each case loads its own layer, so no state carries over from the case before.
        CSight * sight = Load(CubeSections(c.solidFlags).Chunk());
        ASSERT_NE(nullptr, sight) << c.what;
        SightSet(sight, 7, c.state);
        float fraction = -1;
        EXPECT_EQ(c.blocked, SightQueryLine(sight, c.a, c.b, c.queryFlags, &fraction, c.radius)) << c.what;
        EXPECT_NEAR(c.fraction, fraction, 1e-5f) << c.what;
        SightDestroy(sight);
    }
}

TEST(SightQuery, EmptyLayersAndUnknownKeys) {
    // A layer without sections still answers: not blocked, fraction 1, even for a swept query.
    CSight * empty = SightCreate();
    float fraction = -1;
    EXPECT_FALSE(SightQueryLine(empty, { 0, 0, 0 }, { 100, 0, 0 }, 8, &fraction, 5));
    EXPECT_EQ(1.0f, fraction);
    SightDestroy(empty);
    CSight * sight = Load(CubeSections(12 | 1).Chunk());
    ASSERT_NE(nullptr, sight);
    SightSet(sight, 8, 1);                      // not the cube's key
    // The solid has bit 0 and needs state 1 for key 7. Setting key 8 left that untouched, so the
    // line stays clear.
    EXPECT_FALSE(SightQueryLine(sight, { 50, 0, 0 }, { 150, 0, 0 }, 8, &fraction, 0));
    SightSet(sight, 7, 1);
    EXPECT_TRUE(SightQueryLine(sight, { 50, 0, 0 }, { 150, 0, 0 }, 8, &fraction, 0));
    SightDestroy(sight);
}

// A solid just across a split from a swept segment that runs along the split: below
// the straddling node the sweep keeps its radius, and the fractions are along the whole
// segment, not the piece that reached the node.
TEST(SightQuery, SweptSegmentsReachAcrossSplitsAtEveryDepth) {
    Sections s;
    s.models = CubeModel(12);
    PutPlacement(&s.placements, -20, 500, 0, -1);     // left of x = 0, high in y
    // Root splits x at 0; its child 0 splits y at 0, whose child 1 lists the cube.
    PutNode(&s.tree, 16, 0, 0, {});
    // This node lies at offset 16, the one it names at 32. Its child 0 is missing, so the query
    // also passes a node with only one child.
    PutNode(&s.tree, 0, 32, 0, {});
    PutNode(&s.tree, 0, 0, 0, { 0 });
    CSight * sight = Load(s.Chunk());
    ASSERT_NE(nullptr, sight);
    // From the lower left across the root's split to the right, past the cube at 12.5
    // units: the piece left of the split ends below the y split.
    const MathVec3 a = { -5, -1000, 0 }, b = { 5, 1000, 0 };
    float fraction;
    EXPECT_FALSE(SightQueryLine(sight, a, b, 8, &fraction, 0));
    EXPECT_TRUE(SightQueryLine(sight, a, b, 8, &fraction, 20));
    // With radius 20 the cube's lower face counts as lying at y = 470, which the segment reaches
    // after 1470 of 2000 units in y, at about 0.735.
    EXPECT_GT(fraction, 0.7f);
    EXPECT_LT(fraction, 0.76f);
    SightDestroy(sight);
}

//===========================================================================
// The build
//===========================================================================
TEST(SightBuild, FailsWithoutPropsOrWithAWrongHeader) {
    MapConvertState state = {};
    state.params = { 0, 0, 4096, 4096, 0, { 0, 0, 0, 0 } };
    const uint8_t stripped[] = { 0x54, 0x48, 0x47, 0x53, 2, 0, 0, 0, 255 };
    CByteArray out;
    // The state has no props yet. out isn't cleared before the next build, so bytes left behind by
    // this refused call would also reach SightImport below.
    EXPECT_FALSE(SightBuild(sizeof(stripped), stripped, &state, &out));
    state.props = PropsCreate(&state.params.x0);
    ASSERT_NE(nullptr, state.props);
    EXPECT_TRUE(SightBuild(sizeof(stripped), stripped, &state, &out));
    CSight * sight = SightImport(out.Count(), out.Ptr());
    ASSERT_NE(nullptr, sight);
    // A build with an empty set of props succeeds and gives a layer that loads with no placements.
    EXPECT_EQ(0u, sight->PlacementCount());
    SightDestroy(sight);
    uint8_t damaged[sizeof(stripped)];
    // Offsets 0 and 4 are where the signature and the version begin; the last byte is the end tag.
    // One flipped bit in any of them has to fail the build.
    for (size_t at : { (size_t)0, (size_t)4, sizeof(stripped) - 1 }) {
        memcpy(damaged, stripped, sizeof(damaged));
        damaged[at] ^= 1;
        out.Clear();
        EXPECT_FALSE(SightBuild(sizeof(damaged), damaged, &state, &out)) << at;
    }
    // One byte less drops the end tag.
    EXPECT_FALSE(SightBuild(sizeof(stripped) - 1, stripped, &state, &out));
    PropsDestroy(state.props);
}

TEST(SightBuild, Tree) {
    Scene scene = {};
    scene.rect[2] = scene.rect[3] = 4096;
    scene.models.push_back(CubeSceneModel());
    // Cubes of 20 units (scale 1), three on each side of the root's split at x = 2048.
    const float xs[] = { 500, 900, 1300, 2800, 3200, 3600 };

    // Five stay in the root; the sixth splits it and all six go below.
    for (unsigned n : { 5u, 6u }) {
        scene.props.clear();
        for (unsigned i = 0; i < n; ++i)
            scene.props.push_back(CubeProp(scene, xs[i], 1000, 1));
        const Built built = ReadBuilt(BuildScene(scene));
        ASSERT_FALSE(built.nodes.empty());
        EXPECT_EQ(n, built.placementCount);
        EXPECT_EQ(n == 5 ? 5u : 0u, built.Root().placements.size()) << n;
        EXPECT_EQ(n == 6, built.Root().children[0] != 0 && built.Root().children[1] != 0) << n;
        if (n == 6) {
            // Three cubes on a side are within the five a node keeps, so neither child splits
            // again and the two lists hold everything.
            ASSERT_EQ(2u, built.leaves.size());
            // The sum is 6 only if no cube is listed on both sides, since none of them touches x =
            // 2048.
            EXPECT_EQ(6u, built.leaves[0].size() + built.leaves[1].size());
            EXPECT_FLOAT_EQ(2048, built.Root().split);
        }
    }

    // One larger than a quarter of the root stays in it although the root has children;
    // one across the split is written once and listed on both sides; a prop with flag
    // 0x80 contributes nothing.
    scene.props.clear();
    for (float x : xs)
        scene.props.push_back(CubeProp(scene, x, 1000, 1));
    // 2200 x 2200 is 4.84 million square units, and a quarter of the root is 4.19 million.
    scene.props.push_back(CubeProp(scene, 2048, 3000, 110));    // 2200 x 2200 of 4096 x 4096
    // Covers x from 2038 to 2058, so it belongs to both children.
    scene.props.push_back(CubeProp(scene, 2048, 1000, 1));      // across x = 2048
    scene.props.push_back(CubeProp(scene, 3000, 3000, 1, 0x80));
    const Built built = ReadBuilt(BuildScene(scene));
    ASSERT_FALSE(built.nodes.empty());
    // Six small cubes, the large one and the straddler; the flagged prop isn't written at all.
    EXPECT_EQ(8u, built.placementCount);
    // The one placement left in the root is the large cube.
    ASSERT_EQ(1u, built.Root().placements.size());
    ASSERT_EQ(2u, built.leaves.size());
    unsigned listed = 0;
    for (const std::vector<uint32_t> & leaf : built.leaves)
        listed += (unsigned)leaf.size();
    // Three on each side and the straddler on both.
    EXPECT_EQ(8u, listed);
    // Gathers the indices found in both lists. A single one shows that the straddler is shared as
    // one placement, not written twice.
    std::vector<uint32_t> both;
    for (uint32_t p : built.leaves[0]) {
        for (uint32_t q : built.leaves[1])
            if (p == q)
                both.push_back(p);
    }
    EXPECT_EQ(1u, both.size());
}

// A placement of damaged numbers has no ground rectangle: it is left out, and the
// placements around it are built as ever.
TEST(SightBuild, PlacementsWithoutFiniteRectanglesAreLeftOut) {
    Scene scene = {};
    scene.rect[2] = scene.rect[3] = 4096;
    scene.models.push_back(CubeSceneModel());
    struct Case {
        const char * what;
        void      (* damage) (PropExport * prop);
    };
    // Each case spoils one number of a prop that is otherwise good, so a refusal can only come
    // from that number.
    const Case cases[] = {
        { "x not a number", [](PropExport * p) { p->position.x = NAN; } },
        { "y infinite", [](PropExport * p) { p->position.y = INFINITY; } },
        { "scale infinite", [](PropExport * p) { p->scale = INFINITY; } },
        { "forward not a number", [](PropExport * p) { p->forward.y = NAN; } },
    };
    for (const Case & c : cases) {
        scene.props.clear();
        for (float x : { 500.0f, 3000.0f })
            scene.props.push_back(CubeProp(scene, x, 1000, 1));
        PropExport damaged = CubeProp(scene, 1500, 1000, 1);
        c.damage(&damaged);
        // The damaged prop goes between the two good ones, so the test shows that the build
        // carries on after leaving one out.
        scene.props.insert(scene.props.begin() + 1, damaged);
        const Built built = ReadBuilt(BuildScene(scene));
        ASSERT_FALSE(built.nodes.empty()) << c.what;
        EXPECT_EQ(2u, built.placementCount) << c.what;
        EXPECT_EQ(2u, built.Root().placements.size()) << c.what;
    }
}

// Placements without area at one spot stop splitting at the deepest level.
TEST(SightBuild, PlacementsWithoutAreaEnd) {
    Scene scene = {};
    scene.rect[2] = scene.rect[3] = 4096;
    // A sliver: x in [0, 0], y and z in [-10, 10].
    SceneModel flat = { L"flat", { 12 }, { 6 }, { { 1, 0, 0, 0 }, { -1, 0, 0, 0 }, { 0, 1, 0, -10 },
        { 0, -1, 0, -10 }, { 0, 0, 1, -10 }, { 0, 0, -1, -10 } } };
    scene.models.push_back(flat);
    // Eight exceed the five a node keeps, and since all lie at the same spot no split can part
    // them. Only the depth limit ends the splitting.
    for (unsigned i = 0; i < 8; ++i) {
        PropExport prop = CubeProp(scene, 1000, 1000, 1);
        prop.forward = { 1, 0, 0 };             // the sliver turns to y = 1000: no area on the ground
        prop.up = { 0, 0, -1 };
        scene.props.push_back(prop);
    }
    const CByteArray chunk = BuildScene(scene);
    // The importer refuses trees that are too deep, so loading also proves that the build stopped
    // in time.
    CSight * sight = SightImport(chunk.Count(), chunk.Ptr());
    ASSERT_NE(nullptr, sight);
    EXPECT_EQ(8u, sight->PlacementCount());
    SightDestroy(sight);
}

//===========================================================================
// The seeded scene against the reference
//===========================================================================
TEST(SightScene, WriterChunkAnswersLikeTheReference) {
    const Scene scene = ReadScene();
    // A scene file that wasn't found gives no queries, and the comparison would then have nothing
    // to run on.
    ASSERT_GT(scene.queries.size(), 100u);
    const std::vector<uint8_t> chunk = diskfile::Read(FilePath("scene.sight"));
    CSight * sight = Load(chunk);
    ASSERT_NE(nullptr, sight);
    ExpectAnswers(sight, scene, "writer");
    SightDestroy(sight);
}

TEST(SightScene, BuiltChunkAnswersLikeTheReference) {
    const Scene scene = ReadScene();
    ASSERT_GT(scene.queries.size(), 100u);
    const CByteArray chunk = BuildScene(scene);
    CSight * sight = SightImport(chunk.Count(), chunk.Ptr());
    ASSERT_NE(nullptr, sight);
    // Every prop of the scene has to come through the build as a placement; none may be dropped or
    // doubled.
    EXPECT_EQ(scene.props.size(), sight->PlacementCount());
    ExpectAnswers(sight, scene, "built");
    // The gate blocks once its key has state 1.
    const SceneGate & g = scene.gate;
    float fraction;
    // The gate is clear on a fresh layer. Only the change of state below makes the same query
    // blocked.
    EXPECT_FALSE(SightQueryLine(sight, g.a, g.b, 8, &fraction, 0));
    SightSet(sight, g.key, 1);
    EXPECT_TRUE(SightQueryLine(sight, g.a, g.b, 8, &fraction, 0));
    EXPECT_NEAR(g.fraction[1], fraction, 1e-4f);
    SightDestroy(sight);
    // The same scene builds the same bytes.
    const CByteArray again = BuildScene(scene);
    ASSERT_EQ(chunk.Count(), again.Count());
    EXPECT_EQ(0, memcmp(chunk.Ptr(), again.Ptr(), chunk.Count()));
}

TEST(SightScene, CurrentMapAnswers) {
    const Scene scene = ReadScene();
    const std::wstring path = FilePath("scene.map");
    // Has to exist before MapLoad, so that it is there when the load writes its lines.
    CLogLines log;
    MapLoad(path.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, MapGetCurrent());
    ASSERT_FALSE(log.Saw(L"failed to load"));
    ASSERT_NE(nullptr, MapGetCurrent()->sight);
    // Every seventh query is enough here: the other tests run the full set, and this one checks
    // the path through the current map, which takes points as plain float arrays.
    for (size_t i = 0; i < scene.queries.size(); i += 7) {
        const SceneQuery & q = scene.queries[i];
        const float a[3] = { q.a.x, q.a.y, q.a.z }, b[3] = { q.b.x, q.b.y, q.b.z };
        float fraction = -1;
        EXPECT_EQ(q.fraction < 1, MapQueryLineOfSight(a, b, q.flags, &fraction, q.radius)) << i;
        EXPECT_NEAR(q.fraction, fraction, 2e-3f) << i;
    }
    const SceneGate & g = scene.gate;
    const float a[3] = { g.a.x, g.a.y, g.a.z }, b[3] = { g.b.x, g.b.y, g.b.z };
    float fraction = -1;
    // Flags 0 see the gate's solid as flags 8 do, so the same answers hold here as in the test of
    // the built chunk.
    EXPECT_FALSE(MapQueryLineOfSight(a, b, 0, &fraction, 0));
    EXPECT_FALSE(MapQueryLineOfSight(a, a, 0, &fraction, 10));     // equal points
    EXPECT_EQ(1.0f, fraction);
    // Sets the state on the current map's layer, so the next query has to see the gate without the
    // map being loaded again.
    MapSightSet(g.key, 1);
    EXPECT_TRUE(MapQueryLineOfSight(a, b, 0, &fraction, 0));
    EXPECT_NEAR(g.fraction[1], fraction, 1e-4f);
    MapUnload();
}
