// The model transform combiner: slot choice, the instruction list and the bounds.
#include <cmath>
#include <cstring>
#include "engine/gr/grcombiner.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// An instruction is a destination slot followed by its source slots, with no length word: the pass
// being run gives the number of sources. This mark is therefore looked for only where an
// instruction would begin, and every pass ends with one, even an empty pass.
const uint32_t END_OF_PASS      = 0xFFFFFFFF;
// As a starting key this is above any real one, the largest being 4 x 0x1000000, so the first
// group that uses a transform always wins against it.
const uint32_t NO_SLOT          = 0xFFFFFFFF;
// The lowest key wins. Group 0 with two transforms has key 0x2000000, group 5 with two has
// 0x1FFFFFB and group 1 with one has 0xFFFFFF, so fewer transforms come first and then the higher
// group. The two parts stay apart only while there are fewer than 0x1000000 groups.
const uint32_t KEY_PER_COUNT    = 0x1000000;   // a slot key: transform count x this - group
const unsigned MAX_BLEND        = 4;           // transforms per group
const unsigned PASSES           = MAX_BLEND;
const unsigned LOGGED_BAD       = 8;           // bad transforms logged per process
const float    MAX_TRANSLATION  = 1e6f;
const unsigned LOGGED_WORDS     = 8;           // instruction words shown after a bad one

// A group's transforms, gathered from the submodels while building.
struct GroupScratch {
    uint32_t count;
    uint32_t first;                 // in s_indexes
};

// Scratch of the build, reused by every build.
TArray<uint32_t>     s_keys;        // per world transform: the key of its chosen group
TArray<uint32_t>     s_firstUser;   // per group: the lowest world transform that chose it
TArray<GroupScratch> s_groups;
// World transform indexes of all groups, back to back in group order; GroupScratch::first points
// in here.
TArray<uint32_t>     s_indexes;

unsigned s_badTransforms;           // process-wide

// True for a matrix that only translates. It trusts the flags and not the elements, so a zeroed
// slot also counts as static, with no movement, and bounds stay in place until a transform is set.
bool IsStatic (const GrMatrix & m) {
    return !(m.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE));
}

void Fill (TArray<uint32_t> * array, unsigned count, uint32_t value) {
    array->SetCount(count);
    for (unsigned i = 0; i < count; ++i)
        (*array)[i] = value;
}

// Runs the passes; false at the first instruction that names a slot out of range or
// runs off the list, whose word offset goes to *bad.
bool Combine (GrCombiner * c, unsigned * bad) {
    // Indexed by the number of transforms in the group; entry 0 is not used.
    static const float s_weight[MAX_BLEND + 1] = { 0, 1, 0.5f, 0.33333334f, 0.25f };
    const uint32_t * code = c->m_instructions.Ptr();
    const unsigned codeCount = c->m_instructions.Count();
    const unsigned slotCount = c->m_combinedTransform.Count();
    GrMatrix * slots = c->m_combinedTransform.Ptr();
    unsigned pc = 0;
    for (unsigned n = MAX_BLEND; n >= 1; --n) {
        for (;;) {
            *bad = pc;
            if (pc >= codeCount)
                return false;
            if (code[pc] == END_OF_PASS) {
                ++pc;
                break;
            }
            // There is no underflow, because pc < codeCount was tested above. The whole
            // instruction must fit before any of its words is read.
            if (codeCount - pc < n + 1)
                return false;
            // Word 0 is the destination and is checked like the sources. An end mark inside an
            // instruction fails here too, since 0xFFFFFFFF is never below the slot count.
            for (unsigned i = 0; i <= n; ++i) {
                if (code[pc + i] >= slotCount)
                    return false;
            }
            const GrMatrix & first = slots[code[pc + 1]];
            // The sum is built in a copy because the destination is often one of the sources:
            // writing into the slot directly would spoil an input that is still to be read.
            GrMatrix result = first;
            if (n > 1) {
                for (unsigned i = 2; i <= n; ++i) {
                    const GrMatrix & next = slots[code[pc + i]];
                    for (unsigned r = 0; r < 3; ++r) {
                        for (unsigned col = 0; col < 4; ++col)
                            result.m[r][col] += next.m[r][col];
                    }
                    // One rotated or scaled input makes the average more than a translation. If
                    // its flag were lost, IsStatic would send the bounds down the translation-only
                    // path.
                    result.flags |= next.flags;
                }
                for (unsigned r = 0; r < 3; ++r) {
                    for (unsigned col = 0; col < 4; ++col)
                        result.m[r][col] *= s_weight[n];
                }
            }
            // From here on the slot holds the group's average and the world transform stored there
            // is gone. That is harmless within a run, because the groups that read it come earlier
            // in the list.
            slots[code[pc]] = result;
            pc += n + 1;
        }
    }
    return true;
}

void LogBadInstruction (const GrCombiner & c, unsigned bad, uint32_t modelDebugId) {
    const unsigned count = c.m_instructions.Count();
    LogMsg(2, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", bad, count, modelDebugId);
    // Each word prints as 8 hex digits and a space, 9 characters, and at most LOGGED_WORDS of them
    // are printed; the 64 leave room for the heading and the terminator.
    char text[64 + LOGGED_WORDS * 9];
    unsigned first = 0;
    unsigned last = count;
    int used;
    if (count < LOGGED_WORDS) {
        used = StrPrintfA(text, ARRSIZE(text), "GrCombiner: All instructions: ");
    }
    else {
        // The words from the bad one, never past the end of the list.
        first = bad < count ? bad : count;
        last = first + LOGGED_WORDS < count ? first + LOGGED_WORDS : count;
        used = StrPrintfA(text, ARRSIZE(text), "GrCombiner: Instructions: ");
    }
    for (unsigned i = first; i < last; ++i)
        used += StrPrintfA(text + used, ARRSIZE(text) - used, "%08x ", c.m_instructions[i]);
    LogMsg(2, "%s", text);
}

// Needs the slots already combined: it takes each group's sphere from the group's own space to
// world space with the matrix in the slot of the same number. A radius grows by the largest scale
// of the matrix, so the sphere still encloses its group under uneven scaling.
void MoveSpheres (GrCombiner * c) {
    ASSERT(c->m_combinedTransformedBound.Count());
    ASSERT(c->m_combinedTransformedBound.Count() == c->m_combinedBound.Count());
    for (unsigned g = c->m_combinedBound.Count(); g-- > 0; ) {
        const GrBound & bound = c->m_combinedBound[g];
        const GrMatrix & m = c->m_combinedTransform[g];
        MathVec4 & sphere = c->m_combinedTransformedBound[g];
        const MathVec3 & p = bound.m_center;
        if (IsStatic(m)) {
            sphere = { p.x + m.m[0][3], p.y + m.m[1][3], p.z + m.m[2][3], bound.m_sphereRadius };
            continue;
        }
        sphere = {
            m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3],
            bound.m_sphereRadius * GrMatrixMaxScale(m),
        };
    }
}

// Runs after MoveSpheres, whose spheres it merges. A submodel of one group that only translates
// skips the merge and keeps its exact box, which is tighter than one derived from a sphere.
void SetWorldBounds (const GrCombiner & c, unsigned submodelCount, GrBound worldBounds[]) {
    for (unsigned s = 0; s < submodelCount; ++s) {
        const unsigned offset = c.m_groupRange[s];
        const unsigned count = c.m_groupRange[s + 1] - offset;
        ASSERT(offset + count <= c.m_combinedBound.Count());
        if (count == 1 && IsStatic(c.m_combinedTransform[offset])) {
            // A moved box keeps its extents.
            const GrMatrix & m = c.m_combinedTransform[offset];
            GrBound & bound = worldBounds[s];
            bound = c.m_combinedBound[offset];
            bound.m_center.x += m.m[0][3];
            bound.m_center.y += m.m[1][3];
            bound.m_center.z += m.m[2][3];
            continue;
        }
        GrBoundFromSpheres(&worldBounds[s], count, c.m_combinedTransformedBound.At(offset));
    }
}

} // namespace

void IGrCombinerBuild (GrCombiner * c, unsigned submodelCount, const CGrCombinerGeometry * const geometry[]) {
    // Group ranges, and every group's transforms in one list.
    unsigned slotCount = 0;
    c->m_groupRange.SetCount(submodelCount + 1);
    c->m_groupRange[0] = 0;
    s_groups.SetCount(0);
    s_indexes.SetCount(0);
    for (unsigned s = 0; s < submodelCount; ++s) {
        const CGrCombinerGeometry & geo = *geometry[s];
        const unsigned groupCount = geo.GetGroupCount();
        const unsigned slots = geo.GetTransformSlotCount();
        // The table must cover the highest transform index of any submodel, so the largest count
        // wins; the submodels share one set of world transforms.
        if (slots > slotCount)
            slotCount = slots;
        c->m_groupRange[s + 1] = c->m_groupRange[s] + groupCount;
        const uint32_t * counts;
        const uint32_t * indexes;
        geo.GetGroupTransforms(&counts, &indexes);
        for (unsigned group = 0; group < groupCount; ++group) {
            const uint32_t transformCount = counts[group];
            ASSERT(transformCount);
            ASSERT(transformCount <= 4);
            // The start is taken before the indexes are appended, so it is the position of the
            // group's first index.
            const GroupScratch scratch = { transformCount, s_indexes.Count() };
            s_groups.Add(scratch);
            s_indexes.AddRange(indexes, transformCount);
            indexes += transformCount;
        }
    }
    const unsigned combinedTransformRange = c->m_groupRange[submodelCount];
    ASSERT(combinedTransformRange);

    // Each world transform picks, among the groups that use it, one with the fewest
    // transforms, and among those the last.
    Fill(&s_keys, slotCount, NO_SLOT);
    Fill(&c->m_worldToCombined, slotCount, NO_SLOT);
    uint32_t * worldToCombined = c->m_worldToCombined.Ptr();
    unsigned totalTransformCount = 0;
    for (unsigned g = 0; g < combinedTransformRange; ++g) {
        const GroupScratch & group = s_groups[g];
        // Groups are visited in rising order, but the key alone decides. A transform used by group
        // 0 {0, 1} and group 1 {1} goes to group 1, as 0xFFFFFF is below 0x2000000. This choice
        // makes running in place work: any other group that reads the transform has more
        // transforms, or as many and a lower number, and so runs earlier.
        const uint32_t key = group.count * KEY_PER_COUNT - g;
        for (unsigned i = 0; i < group.count; ++i) {
            const uint32_t k = s_indexes[group.first + i];
            ASSERT(k < slotCount);
            if (key < s_keys[k]) {
                s_keys[k] = key;
                worldToCombined[k] = g;
            }
        }
        totalTransformCount += group.count;
    }

    // One world transform per slot: a group's slot goes to the lowest transform that
    // chose it (or to the only one, a direct placement); the others, and transforms
    // that no group uses, get extra slots above the groups'.
    Fill(&s_firstUser, combinedTransformRange, NO_SLOT);
    for (unsigned k = 0; k < slotCount; ++k) {
        const uint32_t g = worldToCombined[k];
        if (g != NO_SLOT && s_firstUser[g] == NO_SLOT)
            s_firstUser[g] = k;
    }
    unsigned extra = combinedTransformRange;
    unsigned directPlacements = 0;
    // With a single group {0, 1}, both transforms choose slot 0; transform 0 keeps it and
    // transform 1 moves to extra slot 1. Transforms that no group uses get a slot as well, so
    // storing by index always has a place to write.
    for (unsigned k = slotCount; k-- > 0; ) {
        // Only one-transform groups have keys this low: 0x1000000 - group. The smallest key for
        // two transforms is still above it.
        if (s_keys[k] <= KEY_PER_COUNT)
            ++directPlacements;
        else if (worldToCombined[k] == NO_SLOT || s_firstUser[worldToCombined[k]] != k)
            worldToCombined[k] = extra++;
    }
    c->m_combinedTransform.SetCount(extra);
    memset(c->m_combinedTransform.Ptr(), 0, extra * sizeof(GrMatrix));
    ASSERT(combinedTransformRange >= directPlacements);
    ASSERT(totalTransformCount >= combinedTransformRange);

    // Instructions: d and the slots of the group's transforms, groups of 4 first; a
    // direct placement needs none.
    const unsigned instructionCount = combinedTransformRange + totalTransformCount - 2 * directPlacements + PASSES;
    TArray<uint32_t> & code = c->m_instructions;
    code.SetCountGrow(instructionCount, 0);
    // This order must match Combine, which counts down the same way and takes the instruction
    // length from the pass. Rising group order within a pass matters too, because the slot choice
    // relies on it.
    for (unsigned n = MAX_BLEND; n >= 1; --n) {
        for (unsigned g = 0; g < combinedTransformRange; ++g) {
            const GroupScratch & group = s_groups[g];
            if (group.count != n)
                continue;
            const uint32_t * indexes = s_indexes.At(group.first);
            // The transform already sits in this group's slot. If groups 0 and 1 both use only
            // transform 5, it is stored in slot 1, group 1 is skipped here and group 0 gets the
            // copy instruction 0, 1.
            if (n == 1 && worldToCombined[indexes[0]] == g)
                continue;
            code.Add(g);
            for (unsigned i = 0; i < n; ++i)
                code.Add(worldToCombined[indexes[i]]);
        }
        code.Add(END_OF_PASS);
    }
    const unsigned instruction = code.Count();
    ASSERT(instruction == instructionCount);

    // Group bounds in their own spaces; a geoset's first sphere stands in world space
    // until the first update.
    c->m_combinedBound.SetCount(combinedTransformRange);
    c->m_combinedTransformedBound.SetCount(combinedTransformRange);
    memset(c->m_combinedTransformedBound.Ptr(), 0, combinedTransformRange * sizeof(MathVec4));
    c->m_dynasetToBound.SetCount(0);
    for (unsigned s = 0; s < submodelCount; ++s) {
        const unsigned first = c->m_groupRange[s];
        const unsigned count = c->m_groupRange[s + 1] - first;
        GrBound * bounds = c->m_combinedBound.Ptr() + first;
        if (geometry[s]->IsDynamic()) {
            geometry[s]->GetCurrentBound(&bounds[0]);
            for (unsigned i = 1; i < count; ++i)
                bounds[i] = bounds[0];
            const GrCombinerDynamic dynamic = { s, first };
            c->m_dynasetToBound.Add(dynamic);
            continue;
        }
        geometry[s]->CalcGroupBounds(bounds);
        const MathVec3 & center = bounds[0].m_center;
        // Only the first group's sphere is filled in; the others stay zero until MoveSpheres runs.
        c->m_combinedTransformedBound[first] = { center.x, center.y, center.z, bounds[0].m_sphereRadius };
    }
    c->m_combinedDirty = 1;
}

void IGrCombinerUpdate (GrCombiner * c, unsigned submodelCount, const CGrCombinerGeometry * const geometry[],
                        GrBound worldBounds[], uint32_t modelDebugId) {
    const uint32_t m_combinedDirty = c->m_combinedDirty;
    const TArray<GrCombinerDynamic> & m_dynasetToBound = c->m_dynasetToBound;
    ASSERT(m_combinedDirty || m_dynasetToBound.Count());
    // A clean combiner must not combine again, because the averages have replaced some of their
    // inputs. With x = 0 and x = 10 in slots 0 and 1, the first run leaves 5 in slot 0 and a
    // second would make it 7.5. For the same reason, transforms kept in blended slots have to be
    // stored again before the next dirty update.
    if (m_combinedDirty) {
        c->m_combinedDirty = 0;
        unsigned bad;
        if (!Combine(c, &bad)) {
            LogBadInstruction(*c, bad, modelDebugId);
            // A failed run may already have overwritten some slots, so everything is rebuilt. The
            // build sets the dirty flag again, and this update leaves worldBounds as the caller
            // passed them.
            IGrCombinerBuild(c, submodelCount, geometry);
            return;
        }
    }
    for (const GrCombinerDynamic * dynamic = m_dynasetToBound.Ptr(), * end = dynamic + m_dynasetToBound.Count();
         dynamic != end; ++dynamic) {
        ASSERT(dynamic->submodel < submodelCount);
        // Dynamic bounds can change without any transform changing, so they are fetched on every
        // update, before the spheres are derived from them.
        geometry[dynamic->submodel]->GetCurrentBound(&c->m_combinedBound[dynamic->boundIndex]);
    }
    MoveSpheres(c);
    SetWorldBounds(*c, submodelCount, worldBounds);
}

void IGrCombinerSetTransform (GrCombiner * c, uint32_t index, uint32_t modelDebugId) {
    IGrCombinerStoreTransform(c, index, *GrTransformGetTop(GR_TRANSFORM_WORLD), modelDebugId);
}

namespace {

// A transform that is not finite or moves too far is logged and stored as the identity.
void StoreBadTransform (GrMatrix * stored, uint32_t index, const GrMatrix & m, const float lengthSq[3],
                        uint32_t modelDebugId) {
    if (++s_badTransforms <= LOGGED_BAD) {
        LogMsg(2, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", (int)index, modelDebugId,
            (double)lengthSq[0], (double)lengthSq[1], (double)lengthSq[2]);
        for (unsigned r = 0; r < 3; ++r) {
            LogMsg(2, "(%f, %f, %f, %f)", (double)m.m[r][0], (double)m.m[r][1], (double)m.m[r][2],
                (double)m.m[r][3]);
        }
    }
    // The identity keeps a NaN or a huge offset from spreading through the averages into other
    // groups and the bounds.
    GrMatrixIdentity(stored);
}

} // namespace

void IGrCombinerStoreTransform (GrCombiner * c, uint32_t index, const GrMatrix & m, uint32_t modelDebugId) {
    const TArray<uint32_t> & m_worldToCombined = c->m_worldToCombined;
    ASSERT(index < m_worldToCombined.Count());
    IGrCombinerStoreTransforms(c, index, 1, &m, modelDebugId);
}

void IGrCombinerStoreTransforms (GrCombiner * c, uint32_t first, uint32_t count, const GrMatrix matrices[],
                                 uint32_t modelDebugId) {
    // Skeletons store every bone every frame: the range is checked once, and a good
    // matrix (all of them, but for damaged data) costs its test and its copy.
    if (!count)
        return;
    const TArray<uint32_t> & m_worldToCombined = c->m_worldToCombined;
    // Written without first + count, which could wrap around: first 0xFFFFFFFF and count 1 would
    // add up to 0 and pass.
    ASSERT(count <= m_worldToCombined.Count() && first <= m_worldToCombined.Count() - count);
    const uint32_t * slots = m_worldToCombined.Ptr() + first;
    GrMatrix * combined = c->m_combinedTransform.Ptr();
    for (uint32_t k = 0; k < count; ++k) {
        const GrMatrix & m = matrices[k];
        ASSERT(!(m.flags & GR_MATRIX_SHEAR));
        float lengthSq[3];
        bool bad = false;
        for (unsigned r = 0; r < 3; ++r) {
            lengthSq[r] = m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2];
            // The negated comparison also catches NaN, for which every comparison is false; an
            // offset of exactly 1e6 is bad as well. Finite elements such as 1e20 fail through
            // their squares, which overflow to infinity. The loop does not stop early, so all
            // three lengths are ready for the log.
            bad |= !std::isfinite(lengthSq[r]) || !(fabsf(m.m[r][3]) < MAX_TRANSLATION);
        }
        GrMatrix & stored = combined[slots[k]];
        if (bad)
            StoreBadTransform(&stored, first + k, m, lengthSq, modelDebugId);
        else
            stored = m;
    }
    c->m_combinedDirty = 1;
}

// The pointer leads into the combiner's own array, so it must not be kept across a build. The
// matrices are the groups' averages only after an update; until then a blended slot may hold a
// single world transform.
void IGrCombinerGetSubmodelTransforms (const GrCombiner * c, unsigned submodel, unsigned * count,
                                       const GrMatrix ** transforms) {
    ASSERT(submodel + 1 < c->m_groupRange.Count());
    const unsigned first = c->m_groupRange[submodel];
    *count = c->m_groupRange[submodel + 1] - first;
    *transforms = c->m_combinedTransform.Ptr() + first;
}

// The list is ordered by world transform and not by slot, so it can be restored even after a build
// has assigned other slots.
void IGrCombinerSaveTransforms (const GrCombiner * c, TArray<GrMatrix> * saved) {
    const unsigned count = c->m_worldToCombined.Count();
    saved->SetCount(count);
    for (unsigned k = 0; k < count; ++k)
        (*saved)[k] = c->m_combinedTransform[c->m_worldToCombined[k]];
}

void IGrCombinerRestoreTransforms (GrCombiner * c, unsigned count, const GrMatrix matrices[]) {
    const unsigned slots = c->m_worldToCombined.Count();
    // Surplus matrices are ignored, and transforms past count keep what their slots hold. The
    // matrices are copied as given, without the test made when transforms are stored.
    for (unsigned k = 0; k < count && k < slots; ++k)
        c->m_combinedTransform[c->m_worldToCombined[k]] = matrices[k];
    c->m_combinedDirty = 1;
}
