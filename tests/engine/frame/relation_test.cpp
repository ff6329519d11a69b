// Relations: depth order by layer, child codes and names, sibling order, relatives, and
// marker walks against a plain model of the two lists.
#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <random>
#include "base/rtl/str.h"
#include "frametest.h"

using namespace frametest;

namespace {

// The children of parent by walking from `first` with `next`.
std::vector<FrameId> Walk (FrameId parent, unsigned first, unsigned next) {
    // Each step asks for the neighbour of the id returned last, so the list must not change while
    // this runs. An id of 0 marks the end, and an empty list gives an empty vector.
    std::vector<FrameId> ids;
    for (FrameId id = FrameGetRelative(parent, first, 0); id; id = FrameGetRelative(parent, next, id))
        ids.push_back(id);
    return ids;
}

// Child order starts as creation order and changes only through FrameSetSiblingOrder. Depth order
// runs from the lowest layer to the highest.
std::vector<FrameId> ChildOrder (FrameId parent) { return Walk(parent, FRAME_REL_CHILD_FIRST, FRAME_REL_CHILD_NEXT); }
std::vector<FrameId> DepthOrder (FrameId parent) { return Walk(parent, FRAME_REL_DEPTH_FIRST, FRAME_REL_DEPTH_NEXT); }

// These frames have no styles and no frame procedure: only their place in the parent's lists,
// their code and their name matter here.
FrameId CreateChild (FrameId parent, uint32_t childCode, const wchar_t name[] = nullptr) {
    return FrameCreate(parent, 0, childCode, nullptr, nullptr, name);
}

} // namespace

TEST_F(FrameTest, DepthOrderFollowsLayers) {
    const FrameId parent = Create(0, 'P');
    const FrameId a = CreateChild(parent, 0);
    const FrameId b = CreateChild(parent, 0);
    FrameSetLayer(b, 1);
    // c starts in layer 0, so it enters the depth list ahead of b in layer 1, although it comes
    // last in child order.
    const FrameId c = CreateChild(parent, 0);
    EXPECT_EQ((std::vector<FrameId> { a, b, c }), ChildOrder(parent));
    EXPECT_EQ((std::vector<FrameId> { a, c, b }), DepthOrder(parent));
    EXPECT_EQ((std::vector<FrameId> { b, c, a }), Walk(parent, FRAME_REL_DEPTH_LAST, FRAME_REL_DEPTH_PREV));
    EXPECT_EQ((std::vector<FrameId> { c, b, a }), Walk(parent, FRAME_REL_CHILD_LAST, FRAME_REL_CHILD_PREV));

    // Back to layer 0: after every sibling of an equal layer; up and down again.
    FrameDrawOrderTakeStale();
    // The depth order is a, c, b both before and after this call, because b re-enters layer 0
    // behind c. A changed layer value is enough to make the drawing order stale.
    FrameSetLayer(b, 0);
    EXPECT_TRUE(FrameDrawOrderTakeStale());
    EXPECT_EQ((std::vector<FrameId> { a, c, b }), DepthOrder(parent));
    FrameSetLayer(a, 2);
    EXPECT_EQ((std::vector<FrameId> { c, b, a }), DepthOrder(parent));
    FrameSetLayer(c, -1);
    EXPECT_EQ((std::vector<FrameId> { c, b, a }), DepthOrder(parent));
    FrameSetLayer(c, -1);                       // unchanged: no new drawing order
    // Drops the stale mark left by the earlier changes, so that the check below speaks only for
    // the repeated call.
    FrameDrawOrderTakeStale();
    FrameSetLayer(c, -1);
    EXPECT_FALSE(FrameDrawOrderTakeStale());
    EXPECT_EQ((std::vector<FrameId> { a, b, c }), ChildOrder(parent));

    // The flag tells whether the step crosses into another layer. From c to b it goes from -1 to
    // 0; once b is in layer -1 as well, the same step stays within one layer.
    bool layerChanged = true;
    Frame * p = FrameFromId(parent);
    EXPECT_EQ(FrameFromId(b), FrameRelationGetLayered(p, FRAME_REL_DEPTH_NEXT, FrameFromId(c), &layerChanged));
    EXPECT_TRUE(layerChanged);
    FrameSetLayer(b, -1);
    EXPECT_EQ(FrameFromId(b), FrameRelationGetLayered(p, FRAME_REL_DEPTH_NEXT, FrameFromId(c), &layerChanged));
    EXPECT_FALSE(layerChanged);
}

TEST_F(FrameTest, ChildCodesFindTheEarliestLiveChild) {
    const FrameId parent = Create(0, 'P');
    const FrameId first = CreateChild(parent, 5);
    const FrameId second = CreateChild(parent, 5);
    CreateChild(Create(0, 'Q'), 5);            // the same code under another parent
    // Codes need not be unique among siblings. The earliest child answers, and the next one with
    // the same code takes over when it is destroyed.
    EXPECT_EQ(first, FrameGetChild(parent, 5));
    EXPECT_EQ(0u, FrameGetChild(parent, 6));
    FrameDestroy(first);
    EXPECT_EQ(second, FrameGetChild(parent, 5));

    // Parent 0 is the root.
    const FrameId top = Create(0, 'T', 0, 0x1234);
    EXPECT_EQ(top, FrameGetChild(0, 0x1234));
    EXPECT_EQ(top, FrameGetChild(m_root, 0x1234));
    EXPECT_EQ(m_root, FrameGetParent(top));
    EXPECT_EQ(0u, FrameGetParent(m_root));
}

TEST_F(FrameTest, TheFirstFrameWithANameKeepsIt) {
    const FrameId parent = Create(0, 'P');
    const FrameId first = CreateChild(parent, 1, L"Panel");
    const FrameId second = CreateChild(parent, 2, L"PANEL");
    const FrameId other = CreateChild(Create(0, 'Q'), 1, L"panel");
    // Lookup goes by a hash that ignores case, so the frame created as "Panel" is found through
    // "panel".
    const uint32_t hash = StrHashI(L"panel");
    Frame * p = FrameFromId(parent);
    EXPECT_EQ(FrameFromId(first), FrameRelationFindNamed(p, hash));
    // Names are kept apart by parent: the same hash under Q finds Q's child.
    EXPECT_EQ(FrameFromId(other), FrameRelationFindNamed(FrameFromId(FrameGetParent(other)), hash));

    // The second never entered the name table; a frame named after the first died does.
    FrameDestroy(first);
    // The name is not handed on: second is still alive, yet nothing answers to the name until a
    // new frame is created with it.
    EXPECT_EQ(nullptr, FrameRelationFindNamed(p, hash));
    EXPECT_TRUE(FrameIsValid(second));
    const FrameId third = CreateChild(parent, 3, L"panel");
    EXPECT_EQ(FrameFromId(third), FrameRelationFindNamed(p, hash));
}

TEST_F(FrameTest, SiblingOrderMovesOnlyTheCreationOrder) {
    const FrameId parent = Create(0, 'P');
    const FrameId a = CreateChild(parent, 0);
    const FrameId b = CreateChild(parent, 0);
    const FrameId c = CreateChild(parent, 0);
    // Taken once before any move, as the order that must still hold after every case.
    const std::vector<FrameId> depth = DepthOrder(parent);

    // The cases build on each other, each starting from the order the previous one left. With
    // sibling 0, AFTER moves the frame to the front and BEFORE moves it to the end: 1,2,3 becomes
    // 3,1,2 and then 1,2,3 again.
    static const struct Case {
        unsigned frame, mode, sibling;          // indexes into { 0, a, b, c }
        std::vector<unsigned> order;
    } s_cases[] = {
        { 3, FRAME_ORDER_AFTER,  0, { 3, 1, 2 } },
        { 3, FRAME_ORDER_BEFORE, 0, { 1, 2, 3 } },
        { 1, FRAME_ORDER_AFTER,  2, { 2, 1, 3 } },
        { 1, FRAME_ORDER_BEFORE, 2, { 1, 2, 3 } },
        { 2, 2,                  0, { 1, 2, 3 } },   // other modes do nothing
        { 2, FRAME_ORDER_AFTER,  2, { 1, 2, 3 } },   // nor does a frame as its own sibling
    };
    const FrameId ids[] = { 0, a, b, c };
    for (const Case & test : s_cases) {
        FrameSetSiblingOrder(ids[test.frame], test.mode, ids[test.sibling]);
        std::vector<FrameId> expect;
        for (unsigned index : test.order)
            expect.push_back(ids[index]);
        EXPECT_EQ(expect, ChildOrder(parent)) << "frame " << test.frame << " mode " << test.mode << " sibling " << test.sibling;
        EXPECT_EQ(depth, DepthOrder(parent));
    }
}

TEST_F(FrameTest, RelativesAndAncestors) {
    const FrameId parent = Create(0, 'P');
    const FrameId a = CreateChild(parent, 0);
    const FrameId b = CreateChild(parent, 0);
    const FrameId grandchild = CreateChild(b, 0);
    EXPECT_EQ(0u, FrameGetRelative(parent, FRAME_REL_CHILD_NEXT, b));
    EXPECT_EQ(0u, FrameGetRelative(parent, FRAME_REL_CHILD_PREV, a));
    EXPECT_EQ(0u, FrameGetRelative(a, FRAME_REL_CHILD_FIRST, 0));
    EXPECT_EQ(b, FrameGetRelative(parent, FRAME_REL_CHILD_LAST, 0));
    // A frame counts as its own ancestor. The supposed ancestor is the first argument.
    EXPECT_TRUE(FrameIsAncestor(a, a));
    EXPECT_TRUE(FrameIsAncestor(parent, grandchild));
    EXPECT_TRUE(FrameIsAncestor(m_root, grandchild));
    EXPECT_FALSE(FrameIsAncestor(grandchild, parent));
    EXPECT_FALSE(FrameIsAncestor(a, grandchild));
    EXPECT_FALSE(FrameIsAncestor(a, 0));
}

namespace {

// The two lists of one parent as plain lists; 0 stands for the walk's marker.
class Model {
public:
    // The layer must be recorded before InsertByLayer, which reads it to find the place.
    void Create (FrameId id, int layer) {
        m_layer[id] = layer;
        m_child.push_back(id);
        InsertByLayer(id);
    }
    void Destroy (FrameId id) {
        m_child.remove(id);
        m_depth.remove(id);
        m_layer.erase(id);
    }
    void SetLayer (FrameId id, int layer) {
        // Setting the same layer keeps the frame's place. Without this return it would move behind
        // the other frames of its layer.
        if (m_layer[id] == layer)
            return;
        m_layer[id] = layer;
        m_depth.remove(id);
        InsertByLayer(id);
    }
    void SetSiblingOrder (FrameId id, unsigned mode, FrameId sibling) {
        if (sibling == id || mode > FRAME_ORDER_BEFORE)
            return;
        // Taking the frame out first is harmless to the search for the sibling, since the two are
        // known to differ here.
        m_child.remove(id);
        auto at = sibling ? std::find(m_child.begin(), m_child.end(), sibling) : m_child.end();
        // A marker directly behind the sibling ends up behind the inserted frame, so a forward
        // walk does not visit that frame. With BEFORE, a marker directly ahead of the sibling
        // stays ahead of both.
        if (mode == FRAME_ORDER_AFTER)
            m_child.insert(sibling ? std::next(at) : m_child.begin(), id);
        else
            m_child.insert(at, id);
    }
    // A walk leaves its marker in just one of the lists, and which one depends on its relation, so
    // both are cleared.
    void RemoveMarker () {
        m_child.remove(0);
        m_depth.remove(0);
    }
    // What a marker step answers, moving the marker past it.
    FrameId Step (unsigned relation) {
        const bool depth = relation == FRAME_REL_DEPTH_FIRST || relation == FRAME_REL_DEPTH_NEXT ||
            relation == FRAME_REL_DEPTH_PREV || relation == FRAME_REL_DEPTH_LAST;
        const bool backward = relation == FRAME_REL_CHILD_LAST || relation == FRAME_REL_CHILD_PREV ||
            relation == FRAME_REL_DEPTH_PREV || relation == FRAME_REL_DEPTH_LAST;
        // FIRST and LAST start from the end of the list and ignore where the marker stands. NEXT
        // and PREV go on from the marker.
        const bool fromEnd = relation == FRAME_REL_CHILD_FIRST || relation == FRAME_REL_CHILD_LAST ||
            relation == FRAME_REL_DEPTH_FIRST || relation == FRAME_REL_DEPTH_LAST;
        std::list<FrameId> & list = depth ? m_depth : m_child;
        // Work on a forward view: reverse for backward walks, then back.
        if (backward)
            list.reverse();
        FrameId found = 0;
        auto it = list.begin();
        // Without a marker in this list the search ends at once and the step answers 0.
        if (!fromEnd) {
            it = std::find(list.begin(), list.end(), 0);
            if (it != list.end())
                ++it;
        }
        // The marker may itself be the first entry when a walk starts from the end, so zeros are
        // passed over.
        for (; it != list.end(); ++it) {
            if (*it) {
                found = *it;
                break;
            }
        }
        // The marker moves only when a frame was found: from a, 0, b, c a NEXT step answers b and
        // leaves a, b, 0, c. At the end of the list it stays put, so a frame added beyond it later
        // can still be reached.
        if (found) {
            list.remove(0);
            list.insert(std::next(std::find(list.begin(), list.end(), found)), 0);
        }
        // Restores the forward order, also when nothing was found. From a, b, 0, c a PREV step
        // answers b and leaves a, 0, b, c.
        if (backward)
            list.reverse();
        return found;
    }
    // Leaves the marker out, so the result can be compared with a plain walk of the engine's
    // lists.
    std::vector<FrameId> Order (bool depth) const {
        std::vector<FrameId> ids;
        for (FrameId id : depth ? m_depth : m_child) {
            if (id)
                ids.push_back(id);
        }
        return ids;
    }
    // The ids come out sorted, as the map keeps them, whatever the order of the two lists.
    std::vector<FrameId> Live () const {
        std::vector<FrameId> ids;
        for (const auto & entry : m_layer)
            ids.push_back(entry.first);
        return ids;
    }

private:
    void InsertByLayer (FrameId id) {
        auto it = m_depth.begin();
        // Passes every frame of a lower or equal layer, and any marker met on the way: a new layer
        // 0 frame put into a(0), marker, b(1) lands between the marker and b. Testing for the
        // marker first also keeps m_layer[0] from being created, which would make Live report a
        // frame 0.
        while (it != m_depth.end() && (!*it || m_layer[*it] <= m_layer[id]))
            ++it;
        m_depth.insert(it, id);
    }

    std::list<FrameId>     m_child;
    std::list<FrameId>     m_depth;
    // Holds exactly the live frames; the marker never gets an entry.
    std::map<FrameId, int> m_layer;
};

} // namespace

TEST_F(FrameTest, MarkerWalksAgreeWithAModelUnderRandomChanges) {
    // Each pair gives the relation that starts a walk and the one that continues it.
    static const unsigned s_pairs[][2] = {
        { FRAME_REL_CHILD_FIRST, FRAME_REL_CHILD_NEXT },
        { FRAME_REL_DEPTH_FIRST, FRAME_REL_DEPTH_NEXT },
        { FRAME_REL_CHILD_LAST,  FRAME_REL_CHILD_PREV },
        { FRAME_REL_DEPTH_LAST,  FRAME_REL_DEPTH_PREV },
    };
    // The fixed seed repeats the same random numbers on each run, so a failure can be reproduced.
    std::mt19937 rng(48);
    const FrameId parent = Create(0, 'P');
    Model model;
    // The list must not be empty, or the remainder would divide by zero.
    auto pick = [&rng] (const std::vector<FrameId> & ids) { return ids[rng() % ids.size()]; };
    auto randomChange = [&] (unsigned step) {
        const std::vector<FrameId> live = model.Live();
        // With no frames left, creating one is the only possible change. With 12 alive, operation
        // 0 does nothing, which bounds the lists.
        const unsigned op = live.empty() ? 0 : rng() % 4;
        if (op == 0 && live.size() < 12) {
            const int layer = (int)(rng() % 5) - 2;
            const FrameId id = CreateChild(parent, step);
            FrameSetLayer(id, layer);
            // Follows the engine's two steps: the frame is created in layer 0 and then moved to
            // its layer.
            model.Create(id, 0);
            model.SetLayer(id, layer);
        }
        else if (op == 1 && !live.empty()) {
            const FrameId id = pick(live);
            FrameDestroy(id);
            model.Destroy(id);
        }
        else if (op == 2 && !live.empty()) {
            const FrameId id = pick(live);
            const int layer = (int)(rng() % 5) - 2;
            FrameSetLayer(id, layer);
            model.SetLayer(id, layer);
        }
        else if (op == 3 && !live.empty()) {
            const FrameId id = pick(live);
            // Mode 2 and a sibling equal to the frame itself are drawn on purpose too: both sides
            // must ignore them.
            const unsigned mode = rng() % 3;
            const FrameId sibling = rng() % 4 ? pick(live) : 0;
            FrameSetSiblingOrder(id, mode, sibling);
            model.SetSiblingOrder(id, mode, sibling);
        }
    };

    // Six changes, not six frames: the first has to create one, but later ones may destroy it
    // again.
    for (unsigned i = 0; i < 6; ++i)
        randomChange(0);
    unsigned step = 0;
    for (unsigned walk = 0; walk < 240; ++walk) {
        const unsigned * pair = s_pairs[walk % 4];
        // Each walk has a new marker, while the frames and their order carry over from the walk
        // before.
        FrameRelation marker;
        model.RemoveMarker();
        unsigned relation = pair[0];
        // The limit is needed because changes between steps can keep putting frames ahead of the
        // marker, so a walk need not end by itself.
        for (unsigned visits = 0; visits < 30; ++visits) {
            const Frame * got = FrameRelationStep(FrameFromId(parent), relation, &marker);
            const FrameId expect = model.Step(relation);
            // Compared before the null test below, so that the engine and the model must also
            // agree on where the walk ends.
            ASSERT_EQ(expect, FrameGetId(got)) << "walk " << walk << " visit " << visits << " relation " << relation;
            if (!got)
                break;
            relation = pair[1];
            // Up to two changes fall between steps, and they may destroy or move the frame just
            // visited. The walk goes on from the marker, not from that frame.
            const unsigned changes = rng() % 3;
            for (unsigned c = 0; c < changes; ++c)
                randomChange(++step);
            // Plain walks skip the marker.
            ASSERT_EQ(model.Order(false), ChildOrder(parent)) << "walk " << walk << " step " << step;
            ASSERT_EQ(model.Order(true), DepthOrder(parent)) << "walk " << walk << " step " << step;
        }
    }
}

// The live count a long session's soak watches: every frame made counts, and a destroyed
// subtree gives back each of its frames, whoever destroyed which first.
TEST_F(FrameTest, TheLiveCountFollowsCreationAndDestruction) {
    // Counts are compared with this starting value, since frames such as the root may already be
    // alive.
    const unsigned before = FrameGetLiveCount();
    const FrameId parent = Create(0, 'P');
    const FrameId child = CreateChild(parent, 0);
    CreateChild(child, 0);
    CreateChild(parent, 1);
    EXPECT_EQ(before + 4, FrameGetLiveCount());
    // Takes its own child along, so the count drops by two. The parent and its other child account
    // for the remaining two.
    FrameDestroy(child);
    EXPECT_EQ(before + 2, FrameGetLiveCount());
    FrameDestroy(parent);
    EXPECT_EQ(before, FrameGetLiveCount());
}
