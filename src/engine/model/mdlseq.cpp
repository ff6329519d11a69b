// Animation sequences: finding them by id, starting one with a 0.2 s transition from
// the pose before, blending a second one over the current for a while, layers on the
// bones of a deformer set, the followers that play their parent's sequence, and the
// table of fallback ids for a sequence a skeleton lacks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "engine/model/model_local.h"
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"

namespace IModel {

namespace {

// Picks sequences by id or index and records on a CModel what it should play. Times are counted in
// units of 1/100000 s. A started sequence lands in m_play while the m_blend fields hold the pose
// it fades from; MdlPropagateSequence then hands its id to linked followers, which go through
// MdlStartSequence in turn. Layers live apart in m_layered, one entry per bone, sorted by bone.
// The lookups rely on sequences sorted by id, and the changes made here raise MODEL_FLAG_DIRTY.
// The fallback table is shared by all models and consulted only when playing by id.
const unsigned NAME_CHARS              = 260;
const int32_t  TRANSITION_UNITS        = 20000;
const float    TRANSITION_SECONDS      = 0.2f;
const float    KEEP_TRANSITION_WEIGHT  = 0.5f;   // a transition at least this strong is kept
const uint32_t NO_FALLBACK             = 0xFFFFFFFF;
const uint32_t MODEL_ATTACH_KEY_KEEP_SEQUENCE = 0x8EBF;

// The hash link sits inside the node, so the table owns no memory of its own: CFallbacks allocates
// the nodes as one array and frees them together.
struct FallbackNode {
    uint32_t                id;
    THashLink<FallbackNode> link;
    uint32_t                fallback;
};

struct CFallbacks {
    explicit CFallbacks (unsigned count) : nodes(new FallbackNode[count]) {
        table.Init(&FallbackNode::link, &FallbackNode::id);
    }
    ~CFallbacks () {
        // Nodes must leave the table before the array is freed, because the table's links lie
        // inside them and the table member is destroyed only after this body has run.
        while (FallbackNode * node = table.Head())
            table.Remove(node);
        delete[] nodes;
    }
    THash<FallbackNode> table;
    FallbackNode *      nodes;
};

// Null until ModelSetSequenceFallbacks has run; SequenceForId then skips the fallback step.
CFallbacks * s_fallback;

void DestroyFallbacks () {
    delete s_fallback;
    s_fallback = nullptr;
}

// Truncates toward zero and saturates at the int32_t limits, so 0.25 s gives 25000 and an enormous
// time gives INT32_MAX. The range is tested as a double because casting an out-of-range value to
// int32_t is undefined.
int32_t SecondsToUnits (float seconds) {
    const double units = std::trunc((double)seconds * 100000);
    // Only a NaN differs from itself; it becomes 0 here, before the comparisons below could let it
    // through to the cast.
    if (!(units == units))
        return 0;
    return units >= INT32_MAX ? INT32_MAX : units <= INT32_MIN ? INT32_MIN : (int32_t)units;
}

// A NaN fails the first comparison and so comes out as 0.
float ClampWeight (float weight) {
    return weight > 0 ? weight < 1 ? weight : 1 : 0;
}

// The sequence to start for an id: the first with it, else one fallback step, else the
// skeleton's first sequence.
const Sequence * SequenceForId (const CModel * model, uint32_t id) {
    const SkelData & s = model->m_skel->d;
    uint32_t count, first;
    MdlFindSequences(model, id, &count, &first);
    if (count)
        return &s.sequences[first];
    if (s_fallback) {
        const FallbackNode * node = s_fallback->table.FindU32(id);
        // One step only: the fallback's own entry is not looked up, so a chain A to B to C stops
        // at B. NO_FALLBACK marks an id that is listed but goes straight to the first sequence.
        if (node && node->fallback != NO_FALLBACK) {
            MdlFindSequences(model, node->fallback, &count, &first);
            if (count)
                return &s.sequences[first];
        }
    }
    // Needs at least one sequence, which is why both callers test sequenceCount first.
    return &s.sequences[0];
}

// Unlike SequenceForId this takes no fallback and returns null for a missing id, so the layer
// calls never touch layers of some other sequence.
const Sequence * FirstOfId (const CModel * model, uint32_t id) {
    uint32_t count, first;
    MdlFindSequences(model, id, &count, &first);
    return count ? &model->m_skel->d.sequences[first] : nullptr;
}

// Every layered state of the first sequence of the id, changed in place.
template <class TChange>
void EachLayerOf (CModel * model, uint32_t id, TChange change) {
    const Sequence * sequence = FirstOfId(model, id);
    if (!sequence)
        return;
    for (unsigned i = 0; i < model->m_layered.Count(); ++i) {
        if (model->m_layered[i].sequence == sequence)
            change(model->m_layered[i]);
    }
    model->m_flags |= MODEL_FLAG_DIRTY;
}

void DisplayName (const CModel * model, wchar_t name[NAME_CHARS]) {
    ModelFileDisplayName(model->m_skel->m_name, name, NAME_CHARS);
}

} // namespace

// Binary search for the first entry not below the id, then a count of the equal ones. With ids 3,
// 5, 5, 9, looking for 5 gives first 1 and count 2; looking for 6 gives first 3 and count 0. With
// a count of 0, first is only the insertion point and may equal sequenceCount, so test count
// before indexing.
void MdlFindSequences (const CModel * model, uint32_t id, uint32_t * count, uint32_t * first) {
    const SkelData & s = model->m_skel->d;
    uint32_t lo = 0, hi = s.sequenceCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (s.sequences[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    uint32_t n = 0;
    while (lo + n < s.sequenceCount && s.sequences[lo + n].id == id)
        ++n;
    *first = lo;
    *count = n;
}

// Decides what becomes of the pose shown so far, then replaces m_play and tells the followers. The
// fade must be set up first, since it copies the old m_play into m_blendFrom.
void MdlStartSequence (CModel * model, const Sequence * sequence, uint32_t flags) {
    PlayState & current = model->m_play;
    // The sequence already playing keeps its time and takes only the new flags. This returns
    // before the propagation, so followers are not restarted either.
    if ((flags & MODEL_PLAY_KEEP) && current.sequence == sequence) {
        current.flags = flags;
        model->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    if (flags & MODEL_PLAY_CUT) {
        model->m_blendRatio = 0;
        model->m_blendElapsed = model->m_blendDuration = 0;
        model->m_flags &= ~MODEL_FLAG_EXPLICIT_BLEND;
    }
    else if (model->m_flags & MODEL_FLAG_EXPLICIT_BLEND) {
        // A weak explicit blend becomes a fade of the pose it showed.
        const float a = model->m_blendRatio * MdlBlendRampWeight(model);
        // With a = 0.25 the old current sequence fades from a ratio of 0.75 over 0.25 * 0.2 s =
        // 5000 units. At 0.5 or more the explicit blend is left as it is, over the new current
        // sequence.
        if (a < KEEP_TRANSITION_WEIGHT) {
            model->m_blendFrom = current;
            model->m_blendRatio = 1 - a;
            model->m_blendDuration = (int32_t)(a * TRANSITION_SECONDS * 100000);
            model->m_rampIn = 0;
            model->m_rampOut = model->m_blendDuration;
            model->m_blendElapsed = 0;
        }
    }
    else {
        const bool running = model->m_blendElapsed < model->m_blendDuration;
        // A transition still at half strength or more keeps its source pose and its clock, and
        // only the sequence under it changes. At ratio 1 and ramp weight 0.7 it stays; at 0.3 it
        // is replaced by a full 20000-unit fade from the current sequence.
        if (!running || model->m_blendRatio * MdlBlendRampWeight(model) < KEEP_TRANSITION_WEIGHT) {
            model->m_blendFrom = current;
            model->m_blendRatio = 1;
            model->m_blendDuration = TRANSITION_UNITS;
            model->m_rampIn = 0;
            model->m_rampOut = TRANSITION_UNITS;
            model->m_blendElapsed = 0;
        }
    }
    current = { flags, (int32_t)((flags & MODEL_PLAY_AT_END) ? sequence->end : sequence->start), sequence };
    model->m_flags |= MODEL_FLAG_DIRTY;
    // Passes on the id of the sequence really started, so after a fallback the followers look for
    // the substitute and not for the id first asked for.
    MdlPropagateSequence(model, sequence->id);
}

void MdlPlaySequenceId (CModel * model, uint32_t id, uint32_t flags) {
    if (!model->m_skel->d.sequenceCount)
        return;
    MdlStartSequence(model, SequenceForId(model, id), flags);
}

// Recursive by way of MdlStartSequence, so a change travels down through followers of followers.
void MdlPropagateSequence (CModel * model, uint32_t id) {
    if (!model->m_linkCount)
        return;
    for (uint32_t a = 0; a < model->m_attachCount; ++a) {
        const AttachState & state = model->m_attach[a];
        for (unsigned i = 0; state.linked && i < state.linked->Count(); ++i) {
            CModel * child = (*state.linked)[i];
            if (!(child->m_flags & MODEL_FLAG_LINK_SEQUENCE) || !child->m_skel->d.sequenceCount)
                continue;
            // A follower starts with the flags it last played with, not the parent's. KEEP is
            // added so that one already on the sequence runs on without a restart.
            uint32_t flags = child->m_play.flags;
            if (state.key == MODEL_ATTACH_KEY_KEEP_SEQUENCE || (child->m_flags & MODEL_FLAG_LINK_ONE_SHOT))
                flags |= MODEL_PLAY_KEEP;
            MdlStartSequence(child, SequenceForId(child, id), flags);
        }
    }
}

// A sequence that already has layers is refreshed in place; otherwise one layer is added for each
// bone of the deformer set found.
void MdlPlayLayered (CModel * model, const Sequence * sequence, uint32_t variant, float weight, uint32_t flags) {
    if (!model->m_skel->d.sequenceCount)
        return;
    weight = ClampWeight(weight);
    bool found = false;
    for (unsigned i = 0; i < model->m_layered.Count(); ++i) {
        LayerState & l = model->m_layered[i];
        if (l.sequence != sequence)
            continue;
        l.flags = flags;
        if (!(flags & MODEL_PLAY_KEEP))
            l.time = (int32_t)sequence->start;
        found = true;
    }
    if (found) {
        model->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    // The deformer sets, sorted by (id, variant): the first of the id at or above the variant.
    const Items & sets = MdlSequenceSkeleton(model, sequence)->d.deformers;
    // With sets (7,0), (7,2), (9,0), asking for id 7 variant 1 finds (7,2). Variant 3 lands on
    // (9,0), whose id differs, so no layer is added and the miss is logged.
    uint32_t lo = 0, hi = sets.count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint32_t id = MdlWord(sets.items[mid], 1), v = MdlWord(sets.items[mid], 2);
        if (id < sequence->id || (id == sequence->id && v < variant))
            lo = mid + 1;
        else
            hi = mid;
    }
    const uint32_t boneCount = model->m_skel->d.boneCount;
    if (lo < sets.count && MdlWord(sets.items[lo], 1) == sequence->id) {
        const uint8_t * set = sets.items[lo];
        // Word 3 of a set is its bone count and the bone numbers follow from word 4.
        for (uint32_t b = 0; b < MdlWord(set, 3); ++b) {
            const uint32_t bone = MdlWord(set, 4 + b);
            // Bones are counted from 1; a lineage's set is checked against this skeleton.
            if (bone && bone <= boneCount)
                model->m_layered.Add({ flags, (int32_t)sequence->start, sequence, bone - 1, weight });
        }
        // The new layers were appended at the end, so the order by bone has to be restored.
        MdlSortLayers(model);
        model->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    wchar_t wide[NAME_CHARS];
    DisplayName(model, wide);
    LogMsg(0, "model %S has no deformers for sequence 0x%x:%d", wide, sequence->id, variant);
}

// Orders by bone alone and is not stable: layers of different sequences on one bone may change
// places.
void MdlSortLayers (CModel * model) {
    TArray<LayerState> & layers = model->m_layered;
    if (layers.Count() < 2)
        return;
    // Quicksort on the middle element, the pending ranges on a stack of their own.
    struct Range { int lo, hi; };
    TArray<Range> pending(16);
    pending.Add({ 0, (int)layers.Count() - 1 });
    while (pending.Count()) {
        const Range r = pending.Last();
        pending.Pop();
        if (r.lo >= r.hi)
            continue;
        // The pivot is copied by value because the swaps below may move its element.
        const uint32_t pivot = layers[(unsigned)(r.lo + (r.hi - r.lo) / 2)].bone;
        int i = r.lo, j = r.hi;
        while (i <= j) {
            while (layers[(unsigned)i].bone < pivot)
                ++i;
            while (layers[(unsigned)j].bone > pivot)
                --j;
            // Equal elements are swapped too, so both indices always advance. Bones 4, 1, 3 with
            // pivot 1 become 1, 4, 3, leaving the ranges 0..0 and 1..2; the second then sorts to
            // 3, 4.
            if (i <= j) {
                const LayerState swap = layers[(unsigned)i];
                layers[(unsigned)i] = layers[(unsigned)j];
                layers[(unsigned)j] = swap;
                ++i;
                --j;
            }
        }
        pending.Add({ r.lo, j });
        pending.Add({ i, r.hi });
    }
}

} // namespace IModel

using namespace IModel;

void ModelFindSequences (HModel handle, uint32_t id, uint32_t * count, uint32_t * first) {
    const CModel * model = ModelFromHandle(handle);
    if (!count)
        ASSERTMSG("seqCount");
    if (!first)
        ASSERTMSG("seqStartIndex");
    MdlFindSequences(model, id, count, first);
}

void ModelGetSequenceInfo (HModel handle, uint32_t index, ModelSequenceInfo * info) {
    const CModel * model = ModelFromHandle(handle);
    if (!info)
        ASSERTMSG("data");
    const SkelData & s = model->m_skel->d;
    // An unloaded model has no sequences: it reports an empty one.
    if (!s.sequenceCount) {
        *info = { 0, 0, 0 };
        return;
    }
    if (index >= s.sequenceCount) {
        wchar_t name[NAME_CHARS];
        DisplayName(model, name);
        LogMsg(2, "Attempt to query invalid sequence %d on model %S", index, name);
        index = 0;
    }
    const Sequence & q = s.sequences[index];
    // Widened before subtracting so that the span cannot overflow. A start of 100000 and an end of
    // 250000 report 1.5 s.
    const int64_t span = (int64_t)(int32_t)q.end - (int32_t)q.start;
    *info = { q.id, (float)((double)span * 0.00001), q.speed };
}

const ModelSequenceMarker * ModelGetSequenceMarkers (HModel handle, uint32_t index, uint32_t * count) {
    const CModel * model = ModelFromHandle(handle);
    if (!count)
        ASSERTMSG("count");
    const SkelData & s = model->m_skel->d;
    if (index >= s.sequenceCount) {
        *count = 0;
        return nullptr;
    }
    *count = s.sequences[index].markerCount;
    return s.sequences[index].firstMarker;
}

void ModelGetSequenceIds (HModel handle, TArray<uint32_t> * ids) {
    const CModel * model = ModelFromHandle(handle);
    if (!ids)
        ASSERTMSG("sequenceArray");
    const SkelData & s = model->m_skel->d;
    uint32_t * out = ids->AddCount(s.sequenceCount);
    for (uint32_t i = 0; i < s.sequenceCount; ++i)
        out[i] = s.sequences[i].id;
}

void ModelPlaySequence (HModel handle, uint32_t id, uint32_t flags) {
    MdlPlaySequenceId(ModelFromHandle(handle), id, flags);
}

void ModelPlaySequenceIndex (HModel handle, uint32_t index, uint32_t flags) {
    CModel * model = ModelFromHandle(handle);
    if (index >= model->m_skel->d.sequenceCount)
        ASSERTMSG("seqIndex < m_skel->m_seqCount");
    MdlStartSequence(model, &model->m_skel->d.sequences[index], flags);
}

// Lays a second sequence over the current one by filling the m_blend fields; m_play is not
// changed.
void ModelBlendSequence (HModel handle, uint32_t index, float startOffset, float blendTime, float rampIn,
    float rampOut, float ratio) {
    CModel * model = ModelFromHandle(handle);
    // Written as a negated test so that a NaN ratio is caught as well.
    if (!(ratio > 0 && ratio <= 1.0f))
        ASSERTMSG("blendRatio > 0 && blendRatio <= 1.0f");
    const int32_t offset = SecondsToUnits(startOffset), duration = SecondsToUnits(blendTime);
    const int32_t in = SecondsToUnits(rampIn), out = SecondsToUnits(rampOut);
    const SkelData & s = model->m_skel->d;
    if (!s.sequenceCount)
        return;
    // Summed in 64 bits because each ramp may have saturated at INT32_MAX.
    if ((int64_t)in + out > duration)
        ASSERTMSG("rampInTime+rampOutTime<=blendTime");
    // An explicit blend already set is not replaced: the new request is dropped.
    if (model->m_flags & MODEL_FLAG_EXPLICIT_BLEND)
        return;
    if (index >= s.sequenceCount)
        ASSERTMSG("seqIndex < m_skel->m_seqCount");
    const Sequence * sequence = &s.sequences[index];
    model->m_blendDuration = duration;
    model->m_blendRatio = ratio;
    model->m_blendElapsed = 0;
    model->m_rampIn = in;
    model->m_rampOut = out;
    const int64_t end = (int32_t)sequence->end;
    // An offset past the end is held at the end: start 100000, end 250000 and an offset of 2 s
    // give 250000, not 300000.
    model->m_blendFrom = { 0, std::min<int64_t>((int32_t)sequence->start + (int64_t)offset, end), sequence };
    model->m_flags |= MODEL_FLAG_EXPLICIT_BLEND | MODEL_FLAG_DIRTY;
    MdlPropagateSequence(model, sequence->id);
}

void ModelPlayLayeredSequence (HModel handle, uint32_t id, float weight, uint32_t flags) {
    CModel * model = ModelFromHandle(handle);
    if (const Sequence * sequence = FirstOfId(model, id)) {
        MdlPlayLayered(model, sequence, 0, weight, flags);
        return;
    }
    wchar_t name[NAME_CHARS];
    DisplayName(model, name);
    LogMsg(0, "model %S has no deformers for sequence 0x%x", name, id);
}

void ModelSetLayeredSequencePosition (HModel handle, uint32_t id, float fraction) {
    const float x = ClampWeight(fraction);
    EachLayerOf(ModelFromHandle(handle), id, [x] (LayerState & layer) {
        // Half way through a sequence from 100000 to 250000 is 100000 + 75000 = 175000.
        const int64_t start = (int32_t)layer.sequence->start, span = (int32_t)layer.sequence->end - start;
        layer.time = start + (int64_t)(x * (double)span);
    });
}

void ModelSetLayeredSequenceWeight (HModel handle, uint32_t id, float weight) {
    const float w = ClampWeight(weight);
    EachLayerOf(ModelFromHandle(handle), id, [w] (LayerState & layer) { layer.weight = w; });
}

void ModelStopLayeredSequence (HModel handle, uint32_t id) {
    CModel * model = ModelFromHandle(handle);
    const Sequence * sequence = FirstOfId(model, id);
    // The index stays put after a removal, because another entry may now occupy that slot.
    for (unsigned i = 0; sequence && i < model->m_layered.Count();) {
        if (model->m_layered[i].sequence == sequence)
            model->m_layered.RemoveAt(i);
        else
            ++i;
    }
    model->m_flags |= MODEL_FLAG_DIRTY;
}

void ModelSetSequenceFallbacks (unsigned count, const uint32_t pairs[][2]) {
    // The table can be set only once per run; it is freed at exit.
    if (s_fallback)
        ASSERTMSG("!s_fallback");
    s_fallback = new CFallbacks(count ? count : 1);
    for (unsigned i = 0; i < count; ++i) {
        FallbackNode & node = s_fallback->nodes[i];
        node.id = pairs[i][0];
        node.fallback = pairs[i][1];
        // The id must be filled in before this, as the hash is taken from it.
        s_fallback->table.Add(&node, HashU32(node.id));
    }
    atexit(DestroyFallbacks);
}
