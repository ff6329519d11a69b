/*
 * Exercises intrusive lists, priority queues, owner circles and ring buffers. Lists and queues
 * keep their state in links inside the nodes, so the tests look from both sides: the order a
 * container reports, and what a node's own link says about its place. A container needs its link
 * offset set before nodes go in. Hand-written cases pin exact orders, while the randomised tests
 * mirror their steps in a standard container and stop at the first difference. The death tests run
 * a misuse in a child process and expect exit code 1 with a fragment of the failed check in its
 * error output.
 */
#include <gtest/gtest.h>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <random>
#include <vector>
#include "base/rtl/list.h"

namespace {

// Two links so that every node can sit in two lists at once; the second link is not
// at offset 0, which exercises the offset arithmetic.
struct CNode {
    // Sitting in front, the id keeps m_linkA off offset 0 as well.
    unsigned     m_id;
    TLink<CNode> m_linkA;
    TLink<CNode> m_linkB;
    explicit CNode (unsigned id = 0) : m_id(id) {}
};

// Follows Next from Head until it returns null. A chain that failed to end would hang here instead
// of reporting a mismatch.
std::vector<unsigned> Ids (const TList<CNode> & list) {
    std::vector<unsigned> ids;
    for (CNode * n = list.Head(); n; n = list.Next(n))
        ids.push_back(n->m_id);
    return ids;
}

// Walks from Tail through Prev but inserts at the front, so the result reads in forward order. It
// equals Ids(list) only when the previous and next links agree.
std::vector<unsigned> IdsBackward (const TList<CNode> & list) {
    std::vector<unsigned> ids;
    for (CNode * n = list.Tail(); n; n = list.Prev(n))
        ids.insert(ids.begin(), n->m_id);
    return ids;
}

// Gives the reference list the same form as Ids for a TList, so the two can be compared directly
// and printed on failure.
std::vector<unsigned> Ids (const std::list<CNode *> & ref) {
    std::vector<unsigned> ids;
    for (CNode * n : ref)
        ids.push_back(n->m_id);
    return ids;
}

} // namespace

TEST(TList, EmptyListAndFirstLink) {
    TList<CNode> list;
    // Before an offset is set the list already answers Head with null; linking in that state is
    // what the first death test rejects.
    EXPECT_EQ(LINK_OFFSET_UNINIT, list.LinkOffset());
    EXPECT_EQ(nullptr, list.Head());
    list.SetLinkOffset(&CNode::m_linkB);
    EXPECT_EQ(offsetof(CNode, m_linkB), list.LinkOffset());
    EXPECT_EQ(nullptr, list.Head());
    EXPECT_EQ(nullptr, list.Tail());

    CNode a(1);
    EXPECT_FALSE(a.m_linkB.IsLinked());
    // A null existing node stands for the list's terminator. The order is circular around it, so
    // "after the terminator" means the head and "before the terminator" means the tail.
    list.Link(&a, LIST_LINK_AFTER, nullptr);
    EXPECT_TRUE(a.m_linkB.IsLinked());
    EXPECT_EQ(&a, list.Head());
    EXPECT_EQ(&a, list.Tail());
    EXPECT_EQ(nullptr, list.Next(&a));
    EXPECT_EQ(nullptr, list.Prev(&a));

    // Unlinking twice is harmless, and a lone link has no neighbours.
    list.Unlink(&a);
    list.Unlink(&a);
    EXPECT_FALSE(a.m_linkB.IsLinked());
    EXPECT_EQ(nullptr, list.Head());
    // A lone link reports null on both sides, unlike a lone TRing member, which is its own
    // neighbour.
    EXPECT_EQ(nullptr, a.m_linkB.Next());
    EXPECT_EQ(nullptr, a.m_linkB.Prev());
}

TEST(TList, LinkPositionsAndMove) {
    TList<CNode> list;
    // This overload takes the offset as a number; the other tests pass a member pointer instead.
    list.SetLinkOffset(offsetof(CNode, m_linkA));
    CNode n[5] = { CNode(0), CNode(1), CNode(2), CNode(3), CNode(4) };
    // The order grows as 1, then 0 1, then 0 1 3, then 0 1 2 3, and finally 4 0 1 2 3, so both
    // ends and a middle position are covered.
    list.LinkTail(&n[1]);
    list.LinkHead(&n[0]);
    list.LinkTail(&n[3]);
    list.Link(&n[2], LIST_LINK_AFTER, &n[1]);
    list.Link(&n[4], LIST_LINK_BEFORE, &n[0]);
    EXPECT_EQ((std::vector<unsigned>{ 4, 0, 1, 2, 3 }), Ids(list));
    EXPECT_EQ(Ids(list), IdsBackward(list));

    // Linking a node that is already in the list moves it.
    list.Link(&n[4], LIST_LINK_AFTER, &n[3]);
    EXPECT_EQ((std::vector<unsigned>{ 0, 1, 2, 3, 4 }), Ids(list));
    list.Link(&n[2], LIST_LINK_BEFORE, &n[0]);
    EXPECT_EQ((std::vector<unsigned>{ 2, 0, 1, 3, 4 }), Ids(list));
    // The link answers with the neighbouring node itself, without going through the list.
    EXPECT_EQ(&n[0], n[2].m_linkA.Next());
    EXPECT_EQ(&n[3], n[4].m_linkA.Prev());
    EXPECT_EQ(5u, list.Count());

    // A node destroyed while linked leaves the list.
    {
        CNode temp(9);
        list.Link(&temp, LIST_LINK_AFTER, &n[1]);
        EXPECT_EQ((std::vector<unsigned>{ 2, 0, 1, 9, 3, 4 }), Ids(list));
    }
    EXPECT_EQ((std::vector<unsigned>{ 2, 0, 1, 3, 4 }), Ids(list));
    EXPECT_EQ(Ids(list), IdsBackward(list));

    list.UnlinkAll();
    EXPECT_EQ(nullptr, list.Head());
    for (CNode & node : n)
        EXPECT_FALSE(node.m_linkA.IsLinked());
    // The offset outlives UnlinkAll, so the list takes nodes again without another SetLinkOffset.
    list.LinkTail(&n[3]);
    EXPECT_EQ((std::vector<unsigned>{ 3 }), Ids(list));
}

TEST(TList, NodeInTwoLists) {
    TList<CNode> a, b;
    a.SetLinkOffset(&CNode::m_linkA);
    b.SetLinkOffset(&CNode::m_linkB);
    CNode n[4] = { CNode(0), CNode(1), CNode(2), CNode(3) };
    // The same nodes go to the tail of one list and the head of the other, so the two orders are
    // opposite and a mix-up of the links would show.
    for (CNode & node : n) {
        a.LinkTail(&node);
        b.LinkHead(&node);
    }
    EXPECT_EQ((std::vector<unsigned>{ 0, 1, 2, 3 }), Ids(a));
    EXPECT_EQ((std::vector<unsigned>{ 3, 2, 1, 0 }), Ids(b));
    // Unlinking through b touches m_linkB alone; the node keeps its place in a.
    b.Unlink(&n[1]);
    EXPECT_EQ((std::vector<unsigned>{ 0, 1, 2, 3 }), Ids(a));
    EXPECT_EQ((std::vector<unsigned>{ 3, 2, 0 }), Ids(b));
}

TEST(TList, LinkRangeCases) {
    // Source holds 0..5, destination 10, 11. Each case moves a range and checks both.
    struct Case {
        // Both bounds are exclusive: after 1 and before 4 moves nodes 2 and 3. With -1 on both
        // sides the whole source moves.
        int after, before;              // source node ids, -1 for the list end
        unsigned linkType;
        // With the terminator, LIST_LINK_BEFORE appends to the destination and LIST_LINK_AFTER
        // puts the range in front. The moved nodes keep their order either way.
        int existing;                   // destination node id, -1 for the terminator
        std::vector<unsigned> source, dest;
    };
    const Case cases[] = {
        { -1, -1, LIST_LINK_BEFORE, -1, {}, { 10, 11, 0, 1, 2, 3, 4, 5 } },
        { -1, -1, LIST_LINK_AFTER,  -1, {}, { 0, 1, 2, 3, 4, 5, 10, 11 } },
        {  1,  4, LIST_LINK_AFTER,  10, { 0, 1, 4, 5 }, { 10, 2, 3, 11 } },
        {  1,  4, LIST_LINK_BEFORE, 10, { 0, 1, 4, 5 }, { 2, 3, 10, 11 } },
        { -1,  2, LIST_LINK_BEFORE, -1, { 2, 3, 4, 5 }, { 10, 11, 0, 1 } },
        {  3, -1, LIST_LINK_AFTER,  11, { 0, 1, 2, 3 }, { 10, 11, 4, 5 } },
        {  2,  3, LIST_LINK_AFTER,  -1, { 0, 1, 2, 3, 4, 5 }, { 10, 11 } },   // empty range
        {  5, -1, LIST_LINK_AFTER,  -1, { 0, 1, 2, 3, 4, 5 }, { 10, 11 } },   // empty range at the end
    };
    for (const Case & c : cases) {
        // Map entries stay at their addresses as more are added, which the links rely on. Being
        // declared before the lists, the nodes also outlive them.
        std::map<unsigned, CNode> nodes;
        for (unsigned id : { 0u, 1u, 2u, 3u, 4u, 5u, 10u, 11u })
            nodes.emplace(id, id);
        TList<CNode> source, dest;
        source.SetLinkOffset(&CNode::m_linkB);
        dest.SetLinkOffset(&CNode::m_linkB);
        for (unsigned id = 0; id < 6; ++id)
            source.LinkTail(&nodes.at(id));
        dest.LinkTail(&nodes.at(10));
        dest.LinkTail(&nodes.at(11));
        dest.LinkRange(&source,
            c.after < 0 ? nullptr : &nodes.at(c.after),
            c.before < 0 ? nullptr : &nodes.at(c.before),
            c.linkType,
            c.existing < 0 ? nullptr : &nodes.at(c.existing));
        EXPECT_EQ(c.source, Ids(source)) << "after " << c.after << " before " << c.before;
        EXPECT_EQ(c.dest, Ids(dest)) << "after " << c.after << " before " << c.before;
        // A splice has to repair both directions at the two seams, so both lists are also read
        // backward.
        EXPECT_EQ(Ids(source), IdsBackward(source));
        EXPECT_EQ(Ids(dest), IdsBackward(dest));
        // Moved nodes unlink cleanly from their new list.
        for (CNode * n = dest.Head(); n; n = dest.Head())
            dest.Unlink(n);
        // Emptying the destination must not disturb the source; a link still pointing into the old
        // list would show here.
        EXPECT_EQ(c.source, Ids(source));
    }
}

TEST(TList, RandomStepsAgainstReference) {
    std::mt19937 rng(1234);
    const unsigned NODES = 64;
    // A deque does not move its elements when it grows at the end, so node addresses stay valid
    // throughout.
    std::deque<CNode> nodes;
    for (unsigned i = 0; i < NODES; ++i)
        nodes.emplace_back(i);
    TList<CNode> list, other;
    // Both lists use the same link, so a node can be in at most one of them, and linking it into
    // one takes it out of the other.
    list.SetLinkOffset(&CNode::m_linkB);
    other.SetLinkOffset(&CNode::m_linkB);
    std::list<CNode *> ref, refOther;

    auto find = [](std::list<CNode *> & l, CNode * n) {
        for (auto it = l.begin(); it != l.end(); ++it)
            if (*it == n)
                return it;
        return l.end();
    };
    // Takes the node out of whichever reference list holds it. The real containers do this
    // implicitly when a node is linked elsewhere, so the reference must do it before it inserts.
    auto drop = [&](CNode * n) {
        auto it = find(ref, n);
        if (it != ref.end())
            ref.erase(it);
        it = find(refOther, n);
        if (it != refOther.end())
            refOther.erase(it);
    };

    for (unsigned step = 0; step < 20000; ++step) {
        CNode * node = &nodes[rng() % NODES];
        CNode * existing = &nodes[rng() % NODES];
        switch (rng() % 6) {
            case 0:
            case 1: {
                // Link relative to a node of the list (or the terminator).
                bool useTerm = existing == node || find(ref, existing) == ref.end();
                unsigned type = (rng() & 1) ? LIST_LINK_AFTER : LIST_LINK_BEFORE;
                drop(node);
                // Link refuses a node as its own neighbour and an existing node that is not in
                // this list, so such draws fall back to the terminator.
                if (useTerm) {
                    list.Link(node, type, nullptr);
                    if (type == LIST_LINK_AFTER) ref.push_front(node); else ref.push_back(node);
                }
                else {
                    list.Link(node, type, existing);
                    auto it = find(ref, existing);
                    // std::list inserts in front of the iterator, so linking after a node needs
                    // the next position.
                    ref.insert(type == LIST_LINK_AFTER ? std::next(it) : it, node);
                }
            }
            break;
            case 2:
                drop(node);
                // The node may be in this list, in the other one or in neither. Unlinking works
                // through the node's own link, so in each case it must end up in no list.
                list.Unlink(node);
            break;
            case 3:
                drop(node);
                other.LinkTail(node);
                refOther.push_back(node);
            break;
            case 4: {
                // Move a range of the other list to the head or tail.
                if (refOther.empty())
                    break;
                auto first = refOther.begin();
                std::advance(first, rng() % refOther.size());
                auto last = first;
                // The range is half-open, and the + 1 lets it reach the end. With 5 entries and
                // first at index 3 the distance is 2, so last moves on by 0, 1 or 2, where 0 is an
                // empty range.
                std::advance(last, rng() % (std::distance(first, refOther.end()) + 1));
                // LinkRange wants the nodes just outside the range, so the half-open pair becomes
                // the entry before first and the entry at last, with null for the list's ends.
                CNode * after  = first == refOther.begin() ? nullptr : *std::prev(first);
                CNode * before = last == refOther.end() ? nullptr : *last;
                bool atHead = rng() & 1;
                list.LinkRange(&other, after, before, atHead ? LIST_LINK_AFTER : LIST_LINK_BEFORE, nullptr);
                ref.splice(atHead ? ref.begin() : ref.end(), refOther, first, last);
            }
            break;
            case 5:
                // Clearing happens in about one step of 300, which leaves the list time to fill up
                // in between.
                if (rng() % 50 == 0) {
                    list.UnlinkAll();
                    ref.clear();
                }
            break;
        }
        // These are fatal checks because once the list and its reference differ, later steps would
        // only produce follow-on failures.
        ASSERT_EQ(Ids(ref), Ids(list)) << "step " << step;
        ASSERT_EQ(Ids(refOther), Ids(other)) << "step " << step;
        ASSERT_EQ(Ids(list), IdsBackward(list)) << "step " << step;
    }
    // Finally the nodes' own view is checked: a link counts as linked exactly when one of the
    // reference lists holds the node.
    for (CNode & n : nodes)
        EXPECT_EQ(find(ref, &n) != ref.end() || find(refOther, &n) != refOther.end(), n.m_linkB.IsLinked());
}

TEST(TListDeathTest, Misuse) {
    // The third argument is a pattern searched for in the child's error output, so a part of the
    // failing condition is enough.
    EXPECT_EXIT({
        TList<CNode> list;
        CNode a(1);
        list.LinkTail(&a);
    }, ::testing::ExitedWithCode(1), "m_linkOffset != LINK_OFFSET_UNINIT");
    EXPECT_EXIT({
        TList<CNode> list;
        list.SetLinkOffset(&CNode::m_linkA);
        CNode a(1);
        list.Link(&a, LIST_LINK_AFTER, &a);
    }, ::testing::ExitedWithCode(1), "node != existingNode");
    EXPECT_EXIT({
        TList<CNode> list;
        list.SetLinkOffset(&CNode::m_linkA);
        CNode a(1);
        list.Link(&a, 3, nullptr);
    }, ::testing::ExitedWithCode(1), "linkType == LIST_LINK_AFTER");
    // The offset may change only while the list is empty, since the nodes already in it are
    // chained through the old link.
    EXPECT_EXIT({
        TList<CNode> list;
        list.SetLinkOffset(&CNode::m_linkA);
        CNode a(1);
        list.LinkTail(&a);
        list.SetLinkOffset(&CNode::m_linkB);
    }, ::testing::ExitedWithCode(1), "!Head");
    EXPECT_EXIT({
        // Linking after a node that is not in this list (its link is lone).
        TList<CNode> list;
        list.SetLinkOffset(&CNode::m_linkB);
        CNode a(1);
        CNode b(2);
        list.Link(&a, LIST_LINK_AFTER, &b);
    }, ::testing::ExitedWithCode(1), "linkOffset == CalcLinkOffset");
    // A moved range keeps using the links it was chained with, so both lists must have the same
    // offset.
    EXPECT_EXIT({
        TList<CNode> a;
        TList<CNode> b;
        a.SetLinkOffset(&CNode::m_linkA);
        b.SetLinkOffset(&CNode::m_linkB);
        a.LinkRange(&b, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    }, ::testing::ExitedWithCode(1), "m_linkOffset == list->m_linkOffset");
    // Source and destination must be different lists, even for a range that would be the whole
    // list.
    EXPECT_EXIT({
        TList<CNode> a;
        a.SetLinkOffset(&CNode::m_linkA);
        a.LinkRange(&a, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    }, ::testing::ExitedWithCode(1), "sourceTerminator != &m_terminator");
    EXPECT_EXIT({
        TList<CNode> a;
        TList<CNode> b;
        a.SetLinkOffset(&CNode::m_linkA);
        b.SetLinkOffset(&CNode::m_linkA);
        CNode n(1);
        b.LinkTail(&n);
        a.LinkRange(&b, nullptr, nullptr, 0, nullptr);
    }, ::testing::ExitedWithCode(1), "No valid case for switch variable 'linkType'");
    EXPECT_EXIT({
        TList<CNode> list;
        list.Next(nullptr);
    }, ::testing::ExitedWithCode(1), "node");
}

//===========================================================================
// Priority queues
//===========================================================================
namespace {

// The queue state comes from a base class rather than a member as in CNode, so the tests set the
// link offset with no argument or with 0.
struct CTimer : TPriority {
    unsigned m_id;
    explicit CTimer (unsigned id = 0) : m_id(id) {}
};

// Checks the heap property and that every node knows its place.
void CheckHeap (const TPriQueue<CTimer> & queue) {
    // The parent of entry i is at (i - 1) / 2, so entries 3 and 4 both belong to entry 1. No entry
    // may precede its parent. A failed ASSERT leaves only this function, so the caller must ask
    // HasFatalFailure.
    for (unsigned i = 0; i < queue.Count(); ++i) {
        CTimer * node = queue.At(i);
        ASSERT_EQ(&queue, (const CBasePriQueue *)node->Queue());
        ASSERT_EQ(i, node->Index());
        if (i) {
            ASSERT_FALSE(node->Precedes(queue.At((i - 1) / 2))) << "index " << i;
        }
    }
}

} // namespace

TEST(TPriQueue, WrappingPrioritiesKeepOrder) {
    TPriQueue<CTimer> queue;
    queue.SetLinkOffset();
    EXPECT_EQ(nullptr, queue.Head());
    // A clock wrap lies between these: 2^31 - 16 runs first although it is larger
    // than 2^31 + 16 read as a signed number.
    CTimer early(1), late(2);
    // The wrapped difference 0x80000010 - 0x7FFFFFF0 is 0x20, so late is 32 units after early. A
    // plain signed comparison would take late as negative and put it first.
    early.SetPriority((int32_t)0x7FFFFFF0);
    late.SetPriority((int32_t)0x80000010);
    // The later one goes in first, so the second Add has to bring early to the head.
    queue.Add(&late);
    queue.Add(&early);
    EXPECT_EQ(&early, queue.Head());
    queue.Remove(0);
    EXPECT_FALSE(early.IsLinked());
    EXPECT_EQ(&late, queue.Head());
}

TEST(TPriQueue, RemoveLastEntryAndClear) {
    TPriQueue<CTimer> queue;
    queue.SetLinkOffset(0);
    CTimer t[3] = { CTimer(0), CTimer(1), CTimer(2) };
    for (unsigned i = 0; i < 3; ++i) {
        // Priorities 0, 10 and 20 added in rising order stay where they are appended, so t[i] sits
        // at index i.
        t[i].SetPriority(10 * (int)i);
        queue.Add(&t[i]);
    }
    // The last entry goes without moving anything.
    queue.Remove(2);
    EXPECT_FALSE(t[2].IsLinked());
    EXPECT_EQ(&t[0], queue.At(0));
    EXPECT_EQ(&t[1], queue.At(1));

    // Clear empties the queue without destroying the nodes; they become unlinked, their index
    // returns to 0, and they can be added again.
    queue.Clear();
    EXPECT_EQ(0u, queue.Count());
    for (CTimer & timer : t) {
        EXPECT_FALSE(timer.IsLinked());
        EXPECT_EQ(0u, timer.Index());
    }
    // A queued node that is destroyed leaves its queue.
    {
        CTimer temp(7);
        queue.Add(&t[0]);
        queue.Add(&temp);
    }
    // Wherever temp had landed in the heap, t[0] must be left as the single entry and as head.
    EXPECT_EQ(1u, queue.Count());
    EXPECT_EQ(&t[0], queue.Head());
}

TEST(TPriQueue, RandomStepsAgainstReference) {
    std::mt19937 rng(99);
    const unsigned NODES = 200;
    // Sized once and not resized, so the queue's pointers to the timers stay valid.
    std::vector<CTimer> timers(NODES);
    TPriQueue<CTimer> queue;
    queue.SetLinkOffset();
    std::multimap<int64_t, CTimer *> ref;      // priorities relative to a base, no wrap
    // Offsets run up to 99999 while the wrap comes at 65536: offset 65535 gives 0xFFFFFFFF and
    // 65536 gives 0. The span is far below 2^31, so the wrapped order stays unambiguous.
    const uint32_t base = 0xFFFF0000;          // the queue sees times that wrap
    // Searches by pointer, because several timers may share a priority and the key alone would not
    // tell them apart.
    auto findRef = [&](CTimer * t) {
        for (auto it = ref.begin(); it != ref.end(); ++it)
            if (it->second == t)
                return it;
        return ref.end();
    };
    for (unsigned step = 0; step < 20000; ++step) {
        CTimer * t = &timers[rng() % NODES];
        unsigned op = rng() % 3;
        if (op == 0 && t->IsLinked()) {
            // Reprioritise: remove at its index, set, add again.
            queue.Remove(t->Index());
            ref.erase(findRef(t));
        }
        // After op 0 has removed a queued timer, control comes here to add it back with a new
        // priority. Op 1 adds a timer only if it is not queued.
        if (op <= 1 && !t->IsLinked()) {
            int64_t rel = rng() % 100000;
            t->SetPriority((int32_t)(base + (uint32_t)rel));
            queue.Add(t);
            ref.emplace(rel, t);
        }
        else if (op == 2 && queue.Count()) {
            CTimer * head = queue.Head();
            // Compares priorities and not timers, since the order among equal ones is not fixed.
            // Subtracting the base undoes the wrap: offset 70000 is stored as 4464, and 4464 minus
            // the base gives 70000 again in 32 bits.
            ASSERT_EQ(ref.begin()->first, (int64_t)(uint32_t)((uint32_t)head->Priority() - base)) << "step " << step;
            queue.Remove(0);
            ref.erase(findRef(head));
        }
        ASSERT_EQ(ref.size(), queue.Count());
        CheckHeap(queue);
        if (HasFatalFailure())
            FAIL() << "step " << step;
    }
}

TEST(TPriQueueDeathTest, Misuse) {
    EXPECT_EXIT({
        TPriQueue<CTimer> queue;
        queue.SetLinkOffset();
        queue.Remove(0);
    }, ::testing::ExitedWithCode(1), "this->m_count");
    // A queued node cannot be added again, which is why changing a priority goes through Remove
    // first.
    EXPECT_EXIT({
        TPriQueue<CTimer> queue;
        queue.SetLinkOffset();
        CTimer t;
        queue.Add(&t);
        queue.Add(&t);
    }, ::testing::ExitedWithCode(1), "!priority->IsLinked");
    // The queue's offset can be set once; a second call is refused even while the queue is empty.
    EXPECT_EXIT({
        TPriQueue<CTimer> queue;
        queue.SetLinkOffset();
        queue.SetLinkOffset();
    }, ::testing::ExitedWithCode(1), "m_linkOffset == LINK_OFFSET_UNINIT");
}

//===========================================================================
// Owner circles
//===========================================================================
TEST(TRing, OwnerJoinLeaveDissolve) {
    // The owners serve as addresses to compare; their values are not read.
    int owner = 0, owner2 = 0;
    TRing<int> a, b, c;
    EXPECT_TRUE(a.IsLone());
    a.SetOwner(&owner);
    // Join places the member right after the one it is given, which makes the circle a, b, c and
    // back to a.
    b.Join(&a);
    c.Join(&b);
    EXPECT_EQ(&owner, c.Owner());
    EXPECT_EQ(&b, a.Next());
    EXPECT_EQ(&c, b.Next());
    EXPECT_EQ(&a, c.Next());
    EXPECT_EQ(&c, a.Prev());

    // Setting the owner through one member changes it for the whole circle.
    c.SetOwner(&owner2);
    EXPECT_EQ(&owner2, a.Owner());
    EXPECT_EQ(&owner2, b.Owner());

    b.Leave();
    EXPECT_TRUE(b.IsLone());
    EXPECT_EQ(&c, a.Next());
    EXPECT_EQ(&a, c.Next());

    // One call on any one member is enough: a and c both become lone and lose their owner. b had
    // already left.
    a.Dissolve();
    for (TRing<int> * m : { &a, &b, &c }) {
        EXPECT_TRUE(m->IsLone());
        EXPECT_EQ(m, m->Prev());
    }
    EXPECT_EQ(nullptr, a.Owner());
    EXPECT_EQ(nullptr, c.Owner());
}

//===========================================================================
// Ring buffers
//===========================================================================
TEST(TFifo, GrowthSteps) {
    // alloc before the push -> alloc after it; the element count equals the allocation.
    TFifo<int *> fifo;
    // Entry i is the allocation after push i + 1. It changes when a push finds the storage full:
    // the third push takes 2 to 4, the fifth 4 to 8 and the ninth 8 to 16.
    const unsigned expect[] = { 1, 2, 4, 4, 8, 8, 8, 8, 16 };
    for (unsigned i = 0; i < ARRSIZE(expect); ++i) {
        // The pointers are made-up distinct values that are compared but not dereferenced.
        fifo.Push((int *)(unsigned_ptr)((i + 1) * 8));
        EXPECT_EQ(expect[i], fifo.Alloc()) << "push " << i;
    }
    // Past 64 elements the allocation grows by a step of 64.
    while (fifo.Count() < 64)
        fifo.Push(nullptr);
    EXPECT_EQ(64u, fifo.Alloc());
    fifo.Push(nullptr);
    EXPECT_EQ(128u, fifo.Alloc());

    TFifo<int *> stepped;
    stepped.SetGrowth(10);
    stepped.SetAllocCount(5, 0);
    stepped.SetAllocCount(6, 0);
    EXPECT_EQ(15u, stepped.Alloc());           // allocation + step
    // 15 + 10 is 25, less than 28, so the next multiple of 10 is taken.
    stepped.SetAllocCount(28, 0);
    EXPECT_EQ(30u, stepped.Alloc());           // 15 + 10 falls short: 28 rounded up to the step
    // Twice 30 is 60, and 70 is beyond that, so the request itself becomes the allocation.
    stepped.SetAllocCount(70, 0);
    EXPECT_EQ(70u, stepped.Alloc());           // at least twice the allocation: the request
}

TEST(TFifo, WrappedContentsSurviveGrowth) {
    // Fill to the allocation with the contents wrapped around the storage end, then
    // push once more: the order must survive the reallocation, whether in place or not.
    for (unsigned alloc : { 4u, 8u, 64u, 100u }) {
        // The step gives a few different wrap points for each size: 0, 3 and 6 for 8 elements, and
        // 0, 26, 52 and 78 for 100. Shift 0 is the unwrapped case.
        for (unsigned shift = 0; shift < alloc; shift += alloc / 4 + 1) {
            TFifo<int *> fifo;
            std::deque<int *> ref;
            fifo.SetAllocCount(alloc, 0);
            unsigned next = 1;
            // Pushing and popping shift elements moves the front along and leaves the buffer
            // empty. With 8 slots and shift 3, the fill then occupies slots 3 to 7 followed by 0
            // to 2.
            for (unsigned i = 0; i < shift; ++i)
                fifo.Push((int *)(unsigned_ptr)(8 * next++));
            for (unsigned i = 0; i < shift; ++i)
                fifo.Pop();
            while (fifo.Count() < alloc) {
                fifo.Push((int *)(unsigned_ptr)(8 * next));
                ref.push_back((int *)(unsigned_ptr)(8 * next++));
            }
            // Confirms that the buffer is exactly full and has not grown yet, so the next push is
            // the one that must reallocate.
            ASSERT_EQ(alloc, fifo.Alloc());
            fifo.Push((int *)(unsigned_ptr)(8 * next));
            ref.push_back((int *)(unsigned_ptr)(8 * next++));
            EXPECT_GT(fifo.Alloc(), alloc);
            ASSERT_EQ(ref.size(), fifo.Count());
            for (unsigned i = 0; i < ref.size(); ++i)
                ASSERT_EQ(ref[i], fifo.At(i)) << "alloc " << alloc << " shift " << shift << " index " << i;
            // Pushing and popping keeps working at the new size.
            while (!ref.empty()) {
                ASSERT_EQ(ref.front(), fifo.Front());
                fifo.Pop();
                ref.pop_front();
            }
        }
    }
}

TEST(TFifo, RandomStepsAgainstReference) {
    std::mt19937 rng(7);
    TFifo<int *> fifo;
    std::deque<int *> ref;
    for (unsigned step = 0; step < 20000; ++step) {
        // Three pushes to two pops on average, so the content grows to some 4000 elements and
        // passes through many reallocations. An empty buffer forces a push, because Pop on an
        // empty one ends the process.
        if (rng() % 5 < 3 || ref.empty()) {
            int * p = (int *)(unsigned_ptr)(8 * (step + 1));
            fifo.Push(p);
            ref.push_back(p);
        }
        else {
            ASSERT_EQ(ref.front(), fifo.Front()) << "step " << step;
            fifo.Pop();
            ref.pop_front();
        }
        ASSERT_EQ(ref.size(), fifo.Count());
        // A full comparison walks the whole content, so it runs on one step in 97; the count is
        // checked on each step and the front before each pop.
        if (step % 97 == 0) {
            for (unsigned i = 0; i < ref.size(); ++i)
                ASSERT_EQ(ref[i], fifo.At(i)) << "step " << step;
        }
    }
}

// Popping an empty buffer is an error and not a no-op, so callers have to check the count first.
TEST(TFifoDeathTest, PopEmpty) {
    EXPECT_EXIT({
        TFifo<int *> fifo;
        fifo.Pop();
    }, ::testing::ExitedWithCode(1), "m_count");
}
