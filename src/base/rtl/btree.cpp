// B-tree of fixed-size items.
//
// Positions follow the usual B-tree numbering: items are 1..count (stored at
// items[0..count-1]) and child i holds the items between item i and item i + 1, so
// child 0 comes before item 1 and child count after the last item.
#include <cstring>
#include "base/rtl/btree.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

struct BTreeNode {
    unsigned    count;
    BTreeNode * children[BTREE_MAX_ITEMS + 1];  // all null in a leaf
    void *      items[BTREE_MAX_ITEMS];
};

static const char s_spareName[] = "BTreeSpare";
static const char s_nodeFile[]  = "base/rtl/btree";

static inline void * Item (const BTreeNode * node, unsigned i) { return node->items[i - 1]; }
static inline bool   IsLeaf (const BTreeNode * node) { return !node->children[0]; }

static BTreeNode * NewNode () {
    return (BTreeNode *)MemAlloc(sizeof(BTreeNode), MEM_ZERO, s_nodeFile, __LINE__);
}

// The largest i with item i not after key (0 when key orders before item 1);
// *equal tells whether item i equals key.
static unsigned Position (const BTreeNode * node, const void * key, BTreeCompareProc compare, void * userData, bool * equal) {
    // Items not after key form a prefix of the node: binary search for its end.
    unsigned lo = 0;
    unsigned hi = node->count;
    int loCmp = -1;                            // compare(key, item lo)
    while (lo < hi) {
        unsigned mid = (lo + hi + 1) / 2;
        int cmp = compare(key, Item(node, mid), userData);
        if (cmp >= 0) {
            lo = mid;
            loCmp = cmp;
        }
        else {
            hi = mid - 1;
        }
    }
    *equal = lo && !loCmp;
    return lo;
}

// The smallest i with item i not before key, or count + 1 when every item is.
static unsigned FirstNotBefore (const BTreeNode * node, const void * key, BTreeCompareProc compare, void * userData) {
    unsigned lo = 1;
    unsigned hi = node->count + 1;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (compare(key, Item(node, mid), userData) <= 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Puts item with its right child at position a + 1 of a node with room for it.
static void InsertAt (BTreeNode * node, unsigned a, void * item, BTreeNode * right) {
    ASSERT(node->count < BTREE_MAX_ITEMS);
    memmove(node->items + a + 1, node->items + a, (node->count - a) * sizeof(void *));
    memmove(node->children + a + 2, node->children + a + 1, (node->count - a) * sizeof(BTreeNode *));
    node->items[a] = item;
    node->children[a + 1] = right;
    ++node->count;
}

void CBTree::Init (BTreeCompareProc compare, unsigned itemSize) {
    ASSERT(!m_iterators);
    Destroy();
    m_compare  = compare;
    m_itemSize = itemSize;
}

//===========================================================================
// Insertion
//===========================================================================
bool CBTree::InsertNode (BTreeNode * node, void * item, void ** upItem, BTreeNode ** upRight) {
    bool equal;
    unsigned a = Position(node, item, m_compare, nullptr, &equal);
    void * m = item;
    BTreeNode * r = nullptr;
    if (!IsLeaf(node) && !InsertNode(node->children[a], item, &m, &r))
        return false;

    if (node->count < BTREE_MAX_ITEMS) {
        InsertAt(node, a, m, r);
        return false;
    }

    // Split a full node: the new right node takes the items after s with their right
    // children, m goes into whichever half it belongs to, and the left half's last
    // item moves up, leaving 8 items on each side.
    unsigned s = a > 8 ? 9 : 8;
    BTreeNode * right = NewNode();
    right->count = BTREE_MAX_ITEMS - s;
    memcpy(right->items, node->items + s, right->count * sizeof(void *));
    memcpy(right->children + 1, node->children + s + 1, right->count * sizeof(BTreeNode *));
    node->count = s;
    if (a > 8)
        InsertAt(right, a - s, m, r);
    else
        InsertAt(node, a, m, r);
    *upItem = node->items[node->count - 1];
    right->children[0] = node->children[node->count];
    node->children[node->count] = nullptr;
    --node->count;
    *upRight = right;
    return true;
}

void CBTree::Insert (const void * item) {
    ASSERT(!m_iterators);
    ASSERT(m_compare);
    // The pool links free blocks through their first word: small items (a u32 on a
    // 64-bit build) get a block of at least a pointer.
    const unsigned blockSize = m_itemSize < sizeof(void *) ? (unsigned)sizeof(void *) : m_itemSize;
    void * block = m_pool.Alloc(blockSize, s_spareName);
    memcpy(block, item, m_itemSize);
    if (!m_root) {
        m_root = NewNode();
        InsertAt(m_root, 0, block, nullptr);
        return;
    }
    void * up;
    BTreeNode * right;
    if (InsertNode(m_root, block, &up, &right)) {
        BTreeNode * root = NewNode();
        root->children[0] = m_root;
        InsertAt(root, 0, up, right);
        m_root = root;
    }
}

//===========================================================================
// Lookup
//===========================================================================
void * CBTree::Find (const void * key, BTreeCompareProc compare, void * userData) const {
    for (const BTreeNode * node = m_root; node; ) {
        bool equal;
        unsigned i = Position(node, key, compare, userData, &equal);
        if (equal)
            return Item(node, i);
        node = node->children[i];
    }
    return nullptr;
}

void * CBTree::FindAtLeast (const void * key, BTreeCompareProc compare, void * userData) const {
    // The answer is the first item not before key in the deepest node of the path
    // that has one: everything in the child to its left orders before it.
    void * best = nullptr;
    for (const BTreeNode * node = m_root; node; ) {
        unsigned i = FirstNotBefore(node, key, compare, userData);
        if (i <= node->count)
            best = Item(node, i);
        node = node->children[i - 1];
    }
    return best;
}

//===========================================================================
// Removal
//===========================================================================
// Merges child k into child k - 1 through the separating item k.
static void Merge (BTreeNode * node, unsigned k) {
    BTreeNode * left  = node->children[k - 1];
    BTreeNode * right = node->children[k];
    ASSERT(left->count + 1 + right->count <= BTREE_MAX_ITEMS);
    left->items[left->count] = Item(node, k);
    left->children[left->count + 1] = right->children[0];
    memcpy(left->items + left->count + 1, right->items, right->count * sizeof(void *));
    memcpy(left->children + left->count + 2, right->children + 1, right->count * sizeof(BTreeNode *));
    left->count += 1 + right->count;
    memmove(node->items + k - 1, node->items + k, (node->count - k) * sizeof(void *));
    memmove(node->children + k, node->children + k + 1, (node->count - k) * sizeof(BTreeNode *));
    node->children[node->count] = nullptr;
    --node->count;
    MemFree(right);
}

// Child k takes the last item of child k - 1 through the separating item k.
static void BorrowLeft (BTreeNode * node, unsigned k) {
    BTreeNode * left  = node->children[k - 1];
    BTreeNode * child = node->children[k];
    memmove(child->items + 1, child->items, child->count * sizeof(void *));
    memmove(child->children + 1, child->children, (child->count + 1) * sizeof(BTreeNode *));
    child->items[0] = Item(node, k);
    child->children[0] = left->children[left->count];
    ++child->count;
    node->items[k - 1] = Item(left, left->count);
    left->children[left->count] = nullptr;
    --left->count;
}

// Child k takes the first item of child k + 1 through the separating item k + 1.
static void BorrowRight (BTreeNode * node, unsigned k) {
    BTreeNode * child = node->children[k];
    BTreeNode * right = node->children[k + 1];
    child->items[child->count] = Item(node, k + 1);
    child->children[child->count + 1] = right->children[0];
    ++child->count;
    node->items[k] = Item(right, 1);
    memmove(right->items, right->items + 1, (right->count - 1) * sizeof(void *));
    memmove(right->children, right->children + 1, right->count * sizeof(BTreeNode *));
    right->children[right->count] = nullptr;
    --right->count;
}

void CBTree::Repair (BTreeNode * node, unsigned i) {
    if (i > 0) {
        if (i == node->count || node->children[i - 1]->count > BTREE_MIN_ITEMS) {
            if (node->children[i - 1]->count > BTREE_MIN_ITEMS)
                BorrowLeft(node, i);
            else
                Merge(node, i);
        }
        else if (node->children[i + 1]->count > BTREE_MIN_ITEMS) {
            BorrowRight(node, i);
        }
        else {
            Merge(node, i);
        }
    }
    else {
        if (node->children[1]->count <= BTREE_MIN_ITEMS)
            Merge(node, 1);
        else
            BorrowRight(node, 0);
    }
}

bool CBTree::RemoveNode (BTreeNode * node, const void * item, void ** removed) {
    bool equal;
    unsigned i = Position(node, item, m_compare, nullptr, &equal);
    bool found;
    if (!equal) {
        if (IsLeaf(node))
            return false;
        found = RemoveNode(node->children[i], item, removed);
    }
    else if (!IsLeaf(node)) {
        // Swap with the first item of child i's subtree, then remove it from there.
        BTreeNode * leaf = node->children[i];
        while (!IsLeaf(leaf))
            leaf = leaf->children[0];
        void * swap = leaf->items[0];
        leaf->items[0] = node->items[i - 1];
        node->items[i - 1] = swap;
        found = RemoveNode(node->children[i], item, removed);
        ASSERT(found);
    }
    else {
        *removed = Item(node, i);
        memmove(node->items + i - 1, node->items + i, (node->count - i) * sizeof(void *));
        --node->count;
        return true;
    }
    if (found && node->children[i]->count < BTREE_MIN_ITEMS)
        Repair(node, i);
    return found;
}

void CBTree::Remove (const void * item) {
    ASSERT(!m_iterators);
    if (!m_root)
        return;
    void * removed;
    if (!RemoveNode(m_root, item, &removed))
        return;
    m_pool.Free(removed);
    if (!m_root->count) {
        BTreeNode * old = m_root;
        m_root = old->children[0];
        MemFree(old);
    }
}

//===========================================================================
// Destruction and checks
//===========================================================================
void CBTree::FreeNode (BTreeNode * node) {
    if (!IsLeaf(node)) {
        for (unsigned i = 0; i <= node->count; ++i)
            FreeNode(node->children[i]);
    }
    for (unsigned i = 1; i <= node->count; ++i)
        m_pool.Free(Item(node, i));
    MemFree(node);
}

void CBTree::Destroy () {
    ASSERT(!m_iterators);
    if (m_root) {
        FreeNode(m_root);
        m_root = nullptr;
    }
    m_pool.Destroy();
}

const char * CBTree::CheckNode (const BTreeNode * node, unsigned depth, unsigned * leafDepth, unsigned * items,
    const void * low, const void * high) const {
    if (!node->count || node->count > BTREE_MAX_ITEMS)
        return "node item count out of range";
    if (node != m_root && node->count < BTREE_MIN_ITEMS)
        return "non-root node with fewer than 8 items";
    for (unsigned i = 1; i <= node->count; ++i) {
        const void * item = Item(node, i);
        if (!item)
            return "null item";
        if ((low && m_compare(low, item, nullptr) > 0) || (high && m_compare(item, high, nullptr) > 0))
            return "item outside its separators";
        if (i > 1 && m_compare(Item(node, i - 1), item, nullptr) > 0)
            return "items out of order within a node";
    }
    *items += node->count;
    if (IsLeaf(node)) {
        for (unsigned i = 0; i <= node->count; ++i) {
            if (node->children[i])
                return "leaf with a child";
        }
        if (*leafDepth == ~0u)
            *leafDepth = depth;
        return *leafDepth == depth ? nullptr : "leaves at different depths";
    }
    for (unsigned i = 0; i <= node->count; ++i) {
        if (!node->children[i])
            return "internal node with a null child";
        const char * error = CheckNode(node->children[i], depth + 1, leafDepth, items,
            i ? Item(node, i) : low, i < node->count ? Item(node, i + 1) : high);
        if (error)
            return error;
    }
    return nullptr;
}

const char * CBTree::Check (unsigned * items) const {
    *items = 0;
    if (!m_root)
        return nullptr;
    unsigned leafDepth = ~0u;
    return CheckNode(m_root, 0, &leafDepth, items, nullptr, nullptr);
}

//===========================================================================
// CBTreeIter
//===========================================================================
bool CBTreeIter::Register (CBTree * tree, bool forward) {
    Release();
    if (!tree->m_root)
        return false;
    m_tree = tree;
    ++tree->m_iterators;
    m_forward = forward;
    m_depth = 0;
    return true;
}

void CBTreeIter::Release () {
    if (m_tree) {
        ASSERT(m_tree->m_iterators);
        --m_tree->m_iterators;
        m_tree = nullptr;
    }
    m_depth = 0;
}

void CBTreeIter::Push (BTreeNode * node, unsigned pos) {
    ASSERT(m_depth < MAX_DEPTH);
    m_stack[m_depth].node = node;
    m_stack[m_depth].pos  = pos;
    ++m_depth;
}

void * CBTreeIter::Current () const {
    const Level & top = m_stack[m_depth - 1];
    return Item(top.node, top.pos);
}

void * CBTreeIter::First (CBTree * tree) {
    if (!Register(tree, true))
        return nullptr;
    // Down the first children, positioned before each node's first item.
    BTreeNode * node = tree->m_root;
    for (; !IsLeaf(node); node = node->children[0])
        Push(node, 0);
    Push(node, 0);
    return Next();
}

void * CBTreeIter::Next () {
    if (!m_tree)
        return nullptr;
    ASSERT(m_forward);
    Level * top = &m_stack[m_depth - 1];
    if (!IsLeaf(top->node) && top->pos) {
        // After an item of an internal node comes the first item of its right child.
        BTreeNode * node = top->node->children[top->pos];
        for (; !IsLeaf(node); node = node->children[0])
            Push(node, 0);
        Push(node, 1);
        return Current();
    }
    if (top->pos < top->node->count) {
        ++top->pos;
        return Current();
    }
    // Up to the first ancestor with an item after the child entered.
    while (--m_depth) {
        Level & level = m_stack[m_depth - 1];
        if (level.pos < level.node->count) {
            ++level.pos;
            return Current();
        }
    }
    Release();
    return nullptr;
}

void * CBTreeIter::Last (CBTree * tree) {
    if (!Register(tree, false))
        return nullptr;
    ASSERT(!m_forward);
    // Down the last children, positioned past each node's last item.
    BTreeNode * node = tree->m_root;
    for (; !IsLeaf(node); node = node->children[node->count])
        Push(node, node->count);
    Push(node, node->count + 1);
    return Prev();
}

void * CBTreeIter::Prev () {
    if (!m_tree)
        return nullptr;
    ASSERT(!m_forward);
    Level * top = &m_stack[m_depth - 1];
    if (!IsLeaf(top->node) && top->pos <= top->node->count) {
        // Before an item of an internal node comes the last item of its left child.
        --top->pos;
        BTreeNode * node = top->node->children[top->pos];
        for (; !IsLeaf(node); node = node->children[node->count])
            Push(node, node->count);
        Push(node, node->count);
        return Current();
    }
    if (top->pos > 1) {
        --top->pos;
        return Current();
    }
    // Up to the first ancestor with an item before the child entered.
    while (--m_depth) {
        Level & level = m_stack[m_depth - 1];
        if (level.pos) {
            return Current();
        }
    }
    Release();
    return nullptr;
}
