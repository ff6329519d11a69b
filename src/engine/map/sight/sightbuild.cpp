// The sight build of a map conversion: the convex solids of every placed prop and
// ground-cover model, each placement's ground rectangle, the tree over the map
// rectangle, and the three sections written from it. The order of the placements (props,
// then zones, in export order) and of the walks (a node before its children, child 1
// before child 0) fix the bytes.
#include "engine/map/sight/sightlocal.h"
#include <cmath>
#include <vector>
#include "engine/map/maplocal.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"

namespace {

// Three planes whose normals give a smaller absolute determinant count as having no common point,
// because dividing by a value near 0 would throw the corner far off.
const float    CORNER_DETERMINANT_MIN = 0.01f;
// A corner computed in floats can land slightly off the very planes that define it, so a strict
// test against 0 could reject it.
const float    CORNER_INSIDE          = 0.01f;
const float    INVERSE_DETERMINANT_MIN = 1e-8f;
const unsigned NONE                   = (unsigned)-1;

struct Solid {
    uint32_t               flags;
    std::vector<MathPlane> planes;
};

struct ModelEntry {
    // Borrowed, not copied: the export data it came from must outlive the entry.
    const wchar_t *       name;
    unsigned              nameHash;
    std::vector<Solid>    solids;
    std::vector<MathVec3> corners;
    bool                  cornersDone = false;
    // Cleared by FindCorners when one solid yields no corner; GroundRect then refuses the model's
    // placements, including those whose other solids are sound.
    bool                  usable = true;
    // Where the model starts in section 2. NONE until it is written, which also keeps a model
    // shared by several placements from being written twice.
    unsigned              byteOffset = NONE;
};

struct Placement {
    // The position in section 1, given in walk order and so different from the position in the
    // build's own vector. It stays NONE for a placement that never enters the tree.
    unsigned index = NONE;
    unsigned model;
    MathVec3 position, forward, up;
    float    scale;
    int32_t  key;
    // Set only when GroundRect returns true; the tree reads it, so that call must come before
    // Insert.
    float    rect[4];                       // x0, y0, x1, y1
};

// Nodes refer to each other by index into CTree's vector, since growing the vector moves them. A
// node has either both children or none, and one with children can still hold placements too large
// to pass down.
struct Node {
    unsigned              children[2] = { NONE, NONE };
    unsigned              byteOffset = NONE;
    unsigned              depth;
    // An x at even depths and a y at odd ones. It is set when the node is made, so a leaf has one
    // too, and Split later uses it as the border between the children.
    float                 split;
    float                 rect[4];
    std::vector<unsigned> placements;
};

template <class T>
void Put (CByteArray * out, T value) {
    out->AddBytes(&value, sizeof(value));
}

//===========================================================================
// Solids and ground rectangles
//===========================================================================
void ReadSolids (const wchar_t name[], SightSolidReader reader, ModelEntry * entry) {
    // On failure the entry simply keeps no solids, and the build then leaves its placements out of
    // the tree.
    TArray<uint32_t> flags, planeCounts;
    TArray<MathPlane> planes;
    if (!reader(name, &flags, &planeCounts, &planes) || flags.Count() != planeCounts.Count())
        return;
    unsigned next = 0;
    for (unsigned s = 0; s < flags.Count(); ++s) {
        // Comparing with the planes that remain, rather than adding to next, cannot overflow. A
        // count that is too large ends the reading, but the solids before it stay.
        if (planeCounts[s] > planes.Count() - next)
            break;
        Solid solid;
        solid.flags = flags[s] & 0xF;
        solid.planes.assign(planes.Ptr() + next, planes.Ptr() + next + planeCounts[s]);
        next += planeCounts[s];
        entry->solids.push_back(std::move(solid));
    }
}

float Determinant (const MathPlane & a, const MathPlane & b, const MathPlane & c) {
    return a.nx * (b.ny * c.nz - b.nz * c.ny) - a.ny * (b.nx * c.nz - b.nz * c.nx) + a.nz * (b.nx * c.ny - b.ny * c.nx);
}

// The corners of every solid: where three of its planes meet inside all the others.
void FindCorners (ModelEntry * entry) {
    entry->cornersDone = true;
    for (const Solid & solid : entry->solids) {
        const std::vector<MathPlane> & p = solid.planes;
        const size_t before = entry->corners.size();
        for (size_t i = 0; i < p.size(); ++i) {
            for (size_t j = i + 1; j < p.size(); ++j) {
                for (size_t k = j + 1; k < p.size(); ++k) {
                    const float det = Determinant(p[i], p[j], p[k]);
                    // Written as a negated >= so that a determinant that is not a number is
                    // skipped as well.
                    if (!(std::fabs(det) >= CORNER_DETERMINANT_MIN))
                        continue;
                    // n . x = -d for the three planes, by Cramer's rule.
                    const MathPlane rx = { -p[i].d, p[i].ny, p[i].nz, 0 }, ry = { -p[j].d, p[j].ny, p[j].nz, 0 },
                                    rz = { -p[k].d, p[k].ny, p[k].nz, 0 };
                    const MathPlane sx = { p[i].nx, -p[i].d, p[i].nz, 0 }, sy = { p[j].nx, -p[j].d, p[j].nz, 0 },
                                    sz = { p[k].nx, -p[k].d, p[k].nz, 0 };
                    const MathPlane tx = { p[i].nx, p[i].ny, -p[i].d, 0 }, ty = { p[j].nx, p[j].ny, -p[j].d, 0 },
                                    tz = { p[k].nx, p[k].ny, -p[k].d, 0 };
                    // For planes x = 1, y = 1 and z = 1, each d is -1 and all four determinants
                    // are 1, which gives the corner (1, 1, 1).
                    const MathVec3 corner = { Determinant(rx, ry, rz) / det, Determinant(sx, sy, sz) / det,
                        Determinant(tx, ty, tz) / det };
                    bool inside = true;
                    for (const MathPlane & q : p)
                        inside = inside && q.nx * corner.x + q.ny * corner.y + q.nz * corner.z + q.d <= CORNER_INSIDE;
                    if (inside)
                        entry->corners.push_back(corner);
                }
            }
        }
        // No new corner means the planes enclose nothing or leave a body without corners, so no
        // ground rectangle could be trusted to cover the solid.
        if (entry->corners.size() == before)
            entry->usable = false;
    }
}

// Moves the model's corners into the world and takes their bounds in x and y; height plays no part
// in the tree. The corners are found on the first call for a model and reused by its later
// placements.
bool GroundRect (ModelEntry * entry, Placement * placement) {
    if (!entry->cornersDone)
        FindCorners(entry);
    if (!entry->usable || entry->corners.empty())
        return false;
    float rows[3][4];
    ModelBuildPlacementRows(placement->position, placement->forward, placement->up, placement->scale, rows[0],
        rows[1], rows[2]);
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const MathVec3 & c : entry->corners) {
        const float x = rows[0][0] * c.x + rows[0][1] * c.y + rows[0][2] * c.z + rows[0][3];
        const float y = rows[1][0] * c.x + rows[1][1] * c.y + rows[1][2] * c.z + rows[1][3];
        // fmin and fmax pass over an operand that is not a number, so if every corner is damaged
        // the bounds keep their starting infinities and the check below refuses them.
        x0 = std::fmin(x0, x);
        x1 = std::fmax(x1, x);
        y0 = std::fmin(y0, y);
        y1 = std::fmax(y1, y);
    }
    // A placement of damaged numbers has no place in the tree.
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return false;
    placement->rect[0] = x0;
    placement->rect[1] = y0;
    placement->rect[2] = x1;
    placement->rect[3] = y1;
    return true;
}

//===========================================================================
// The tree
//===========================================================================
class CTree {
public:
    explicit CTree (const std::vector<Placement> & placements) : m_placements(placements) {}

    // Must run once before the first Insert, which starts at node 0. The root has depth 0 and
    // therefore splits x in the middle.
    void Init (const float rect[4]) {
        Node root;
        root.depth = 0;
        for (unsigned i = 0; i < 4; ++i)
            root.rect[i] = rect[i];
        root.split = (rect[0] + rect[2]) / 2;
        m_nodes.push_back(root);
    }

    // A placement goes down only when the node is full or already split, and its rectangle covers
    // at most a quarter of the node's. In a 1000 by 1000 node the limit is 250000, so 600 by 400
    // may go down while 600 by 500 stays. A node can thus hold more than SIGHT_NODE_PLACEMENTS
    // entries.
    void Insert (unsigned placement, unsigned node) {
        const Node & n = m_nodes[node];
        const bool hasChildren = n.children[0] != NONE;
        const bool full = hasChildren || n.placements.size() >= SIGHT_NODE_PLACEMENTS;
        // The root is depth 0, so the last level that can exist is SIGHT_TREE_DEPTH_MAX - 1; nodes
        // there take whatever arrives.
        const bool canSplit = hasChildren || n.depth + 1 < SIGHT_TREE_DEPTH_MAX;
        if (full && canSplit && Area(m_placements[placement].rect) <= Area(n.rect) / 4) {
            // Split may grow m_nodes and leave n dangling, so n must not be used from here on.
            if (!hasChildren)
                Split(node);
            Route(placement, node);
        }
        else
            m_nodes[node].placements.push_back(placement);
    }

    std::vector<Node> m_nodes;

private:
    static float Area (const float rect[4]) {
        return (rect[2] - rect[0]) * (rect[3] - rect[1]);
    }

    // Halves the node at its split and hands its placements to the children, whatever their area.
    // A root {0, 0, 1000, 800} gives child 0 {0, 0, 500, 800} and child 1 {500, 0, 1000, 800},
    // both with their own split at y = 400.
    void Split (unsigned node) {
        const unsigned axis = m_nodes[node].depth & 1;
        for (unsigned side = 0; side < 2; ++side) {
            // Fetched anew for each side, because the push_back below can move the nodes.
            const Node & parent = m_nodes[node];
            Node child;
            child.depth = parent.depth + 1;
            for (unsigned i = 0; i < 4; ++i)
                child.rect[i] = parent.rect[i];
            // Child 0 gets the split as its upper bound (axis + 2), child 1 as its lower bound
            // (axis).
            child.rect[side ? axis : axis + 2] = parent.split;
            const unsigned other = axis ^ 1;
            child.split = (child.rect[other] + child.rect[other + 2]) / 2;
            m_nodes.push_back(child);
            m_nodes[node].children[side] = (unsigned)m_nodes.size() - 1;
        }
        std::vector<unsigned> list;
        // Takes the list out of the node first: it empties the node, and the loop below can grow
        // m_nodes while it runs.
        list.swap(m_nodes[node].placements);
        for (unsigned placement : list)
            Route(placement, node);
    }

    void Route (unsigned placement, unsigned node) {
        const Node & n = m_nodes[node];
        ASSERT(n.children[0] != NONE && n.children[1] != NONE);
        const unsigned axis = n.depth & 1;
        const float lo = m_placements[placement].rect[axis], hi = m_placements[placement].rect[axis + 2];
        // Copied out before the calls below, since Insert can grow m_nodes and invalidate n.
        const float split = n.split;
        const unsigned below = n.children[0], above = n.children[1];
        // With a split of 500, [500, 520] goes above only, [480, 500] below only, and [490, 510]
        // into both. A rectangle of no width lying on the split goes above, as this test comes
        // first.
        if (split <= lo)
            Insert(placement, above);
        else if (split >= hi)
            Insert(placement, below);
        else {
            // A placement across the split is listed in both subtrees, so the section writers must
            // expect to meet it more than once.
            Insert(placement, below);
            Insert(placement, above);
        }
    }

    const std::vector<Placement> & m_placements;
};

// Depth first, a node before its children, child 1 before child 0.
template <class Visit>
void Walk (const std::vector<Node> & nodes, unsigned node, Visit visit) {
    // Visiting the node first puts the root at byte 0 of section 0, so no child can have offset 0
    // and that value is free to mean none.
    visit(node);
    for (int side = 1; side >= 0; --side) {
        if (nodes[node].children[side] != NONE)
            Walk(nodes, nodes[node].children[side], visit);
    }
}

// The world-to-model rows of a placement's model-to-world rows, by cofactors; a
// transform that cannot be inverted is written as it is.
void Inverse (const float t[3][4], float out[12]) {
    const float c00 = t[1][1] * t[2][2] - t[1][2] * t[2][1];
    const float c01 = t[1][2] * t[2][0] - t[1][0] * t[2][2];
    const float c02 = t[1][0] * t[2][1] - t[1][1] * t[2][0];
    const float det = t[0][0] * c00 + t[0][1] * c01 + t[0][2] * c02;
    if (det <= INVERSE_DETERMINANT_MIN) {
        memcpy(out, t, 12 * sizeof(float));
        return;
    }
    const float k = 1 / det;
    float r[3][3];
    // The cofactors go in transposed, row for column, and are divided by the determinant.
    r[0][0] = c00 * k;
    r[1][0] = c01 * k;
    r[2][0] = c02 * k;
    r[0][1] = (t[0][2] * t[2][1] - t[0][1] * t[2][2]) * k;
    r[1][1] = (t[0][0] * t[2][2] - t[0][2] * t[2][0]) * k;
    r[2][1] = (t[0][1] * t[2][0] - t[0][0] * t[2][1]) * k;
    r[0][2] = (t[0][1] * t[1][2] - t[0][2] * t[1][1]) * k;
    r[1][2] = (t[0][2] * t[1][0] - t[0][0] * t[1][2]) * k;
    r[2][2] = (t[0][0] * t[1][1] - t[0][1] * t[1][0]) * k;
    for (unsigned i = 0; i < 3; ++i) {
        out[i * 4 + 0] = r[i][0];
        out[i * 4 + 1] = r[i][1];
        out[i * 4 + 2] = r[i][2];
        // Undoes the translation after the inverse rotation and scale. With scale 2 and a position
        // of x = 10, the determinant is 8, r[0][0] is 4 / 8 = 0.5 and this term is -5, so world x
        // = 10 maps to model x = 0.
        out[i * 4 + 3] = -(r[i][0] * t[0][3] + r[i][1] * t[1][3] + r[i][2] * t[2][3]);
    }
}

void WriteSection (unsigned tag, const CByteArray & body, CByteArray * out) {
    MsChunkWriteTag(MAP_STAGE_BLOAT, tag, body.Count(), nullptr, out);
    out->AddArray(body);
}

// The SightSolidReader that SightBuild passes in; a model without a collision file gives false and
// ends up with no solids.
bool ReadModelSolids (const wchar_t name[], TArray<uint32_t> * flags, TArray<uint32_t> * planeCounts,
    TArray<MathPlane> * planes) {
    HFile file = ModelOpenCollision(name, nullptr);
    if (!file)
        return false;
    ModelReadCollisionPlanes(file, flags, planeCounts, planes);
    FileClose(file);
    return true;
}

} // namespace

void SightBuildSections (const float mapRect[4], const PropExport props[], unsigned propCount,
    const ZonePlacementExport zones[], unsigned zoneCount, SightSolidReader reader, CByteArray * out) {
    ASSERT(out);
    std::vector<ModelEntry> entries;
    std::vector<Placement> placements;
    // Finds or adds the entry of a model name, ignoring case. The hash only rules out most names
    // cheaply; the string comparison decides, so two names with equal hashes stay apart.
    auto entryOf = [&](const wchar_t * name) -> unsigned {
        const unsigned hash = StrHashI(name);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].nameHash == hash && !StrCmpI(entries[i].name, name))
                return (unsigned)i;
        }
        ModelEntry entry;
        entry.name = name;
        entry.nameHash = hash;
        entries.push_back(std::move(entry));
        return (unsigned)entries.size() - 1;
    };
    for (unsigned i = 0; i < propCount; ++i) {
        const PropExport & prop = props[i];
        if (prop.flags & SIGHT_PROP_SKIP)
            continue;
        Placement p;
        p.model = entryOf(prop.name);
        p.position = prop.position;
        p.forward = prop.forward;
        p.up = prop.up;
        p.scale = prop.scale;
        p.key = prop.key;
        placements.push_back(p);
    }
    for (unsigned i = 0; i < zoneCount; ++i) {
        Placement p;
        p.model = entryOf(zones[i].name);
        p.position = zones[i].position;
        // Zone placements bring an up vector but no facing, so they share a fixed forward, and
        // with key -1 they have no key.
        p.forward = { 0, 1, 0 };
        p.up = zones[i].up;
        p.scale = zones[i].scale;
        p.key = -1;
        placements.push_back(p);
    }
    // Every model file is read once.
    for (ModelEntry & entry : entries)
        ReadSolids(entry.name, reader, &entry);

    CTree tree(placements);
    tree.Init(mapRect);
    // Placements without solids or a valid rectangle are left out here, and since the sections are
    // written by walking the tree, they and models used only by them never reach the output.
    for (size_t i = 0; i < placements.size(); ++i) {
        ModelEntry & entry = entries[placements[i].model];
        if (!entry.solids.empty() && GroundRect(&entry, &placements[i]))
            tree.Insert((unsigned)i, 0);
    }
    const std::vector<Node> & nodes = tree.m_nodes;

    // The sections are built in reverse order of their tags: a placement stores its model's offset
    // and a node stores its placements' indices, so each must be known before it is written.
    CByteArray models;
    Walk(nodes, 0, [&](unsigned node) {
        for (unsigned p : nodes[node].placements) {
            ModelEntry & entry = entries[placements[p].model];
            if (entry.byteOffset != NONE)
                continue;
            entry.byteOffset = models.Count();
            Put<uint32_t>(&models, (uint32_t)entry.solids.size());
            // Offsets count from the start of section 2, past the solid count and the offset
            // table. For a model at 0 with two solids the first lies at 4 + 8 = 12; if it has 6
            // planes of 16 bytes it takes 8 + 96 = 104, and the second starts at 116.
            unsigned solidOffset = entry.byteOffset + 4 + 4 * (unsigned)entry.solids.size();
            for (const Solid & solid : entry.solids) {
                Put<uint32_t>(&models, solidOffset);
                solidOffset += 8 + (unsigned)(solid.planes.size() * sizeof(MathPlane));
            }
            for (const Solid & solid : entry.solids) {
                Put<uint32_t>(&models, solid.flags);
                Put<uint32_t>(&models, (uint32_t)solid.planes.size());
                models.AddBytes(solid.planes.data(), (unsigned)(solid.planes.size() * sizeof(MathPlane)));
            }
        }
    });

    CByteArray section1;
    Walk(nodes, 0, [&](unsigned node) {
        for (unsigned p : nodes[node].placements) {
            Placement & placement = placements[p];
            if (placement.index != NONE)
                continue;
            // Each record is 4 + 48 + 4 = 56 bytes, so the byte count so far gives the next index:
            // 112 bytes make it 2.
            placement.index = section1.Count() / SIGHT_PLACEMENT_BYTES;
            const ModelEntry & entry = entries[placement.model];
            ASSERT(entry.byteOffset != NONE);
            float rows[3][4], inverse[12];
            ModelBuildPlacementRows(placement.position, placement.forward, placement.up, placement.scale, rows[0],
                rows[1], rows[2]);
            Inverse(rows, inverse);
            Put<uint32_t>(&section1, entry.byteOffset);
            section1.AddBytes(inverse, sizeof(inverse));
            Put<int32_t>(&section1, placement.key);
        }
    });

    CByteArray section0;
    std::vector<unsigned> offsets(nodes.size(), NONE);
    Walk(nodes, 0, [&](unsigned node) {
        offsets[node] = section0.Count();
        // Room for the two child offsets, which are unknown until the children are written; the
        // next walk fills them in.
        Put<uint32_t>(&section0, 0);
        Put<uint32_t>(&section0, 0);
        Put<float>(&section0, nodes[node].split);
        Put<uint32_t>(&section0, (uint32_t)nodes[node].placements.size());
        for (unsigned p : nodes[node].placements) {
            ASSERT(placements[p].index != NONE);
            Put<uint32_t>(&section0, placements[p].index);
        }
    });
    Walk(nodes, 0, [&](unsigned node) {
        for (unsigned side = 0; side < 2; ++side) {
            const unsigned child = nodes[node].children[side];
            const uint32_t offset = child == NONE ? 0 : offsets[child];
            // The child offsets are the first two words of a node, child 0 at byte 0 and child 1
            // at byte 4.
            memcpy(section0.Ptr() + offsets[node] + side * 4, &offset, 4);
        }
    });

    WriteSection(SIGHT_TAG_TREE, section0, out);
    WriteSection(SIGHT_TAG_PLACEMENTS, section1, out);
    WriteSection(SIGHT_TAG_MODELS, models, out);
}

bool SightBuild (unsigned bytes, const void * data, MapConvertState * state, CByteArray * out) {
    ASSERT(state && out);
    // A missing zones layer is accepted further down and only leaves the ground cover out.
    if (!state->props || (!data && bytes))
        return false;
    const uint8_t * cursor = (const uint8_t *)data;
    const uint8_t * end = cursor + bytes;
    uint32_t header[2];
    if (bytes < sizeof(header))
        return false;
    memcpy(header, cursor, sizeof(header));
    cursor += sizeof(header);
    if (header[0] != SIGHT_SIGNATURE || header[1] != SIGHT_VERSION
        || !MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, MS_CHUNK_TAG_END, nullptr))
        return false;
    // Every failure returns above this point, so out is untouched when the result is false.
    out->AddBytes(header, sizeof(header));

    // Both arrays must live until SightBuildSections returns, as its model entries keep pointers
    // to their names.
    TArray<PropExport> props;
    PropsExport(state->props, &props);
    TArray<ZonePlacementExport> zones;
    if (state->zones)
        ZonesExportPlacements(state->zones, 1, true, &zones);
    const float rect[4] = { state->params.x0, state->params.y0, state->params.x1, state->params.y1 };
    SightBuildSections(rect, props.Ptr(), props.Count(), zones.Ptr(), zones.Count(), ReadModelSolids, out);
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, out);
    return true;
}
