// In-memory B-tree of fixed-size items in an order given by the caller. Items are
// copied into blocks of the tree's own pool; nodes hold up to 16 item pointers and
// every node but the root at least 8. Equal items are allowed: a new item goes after
// the items equal to it. The tree refuses (asserts) to change while an iterator is
// registered with it. No lock: the owner guards the tree.
#pragma once
#include "base/rtl/pool.h"

// Negative, zero or positive as a orders before, with or after b. The tree's own
// calls pass a null userData.
typedef int (* BTreeCompareProc) (const void * a, const void * b, void * userData);

const unsigned BTREE_MAX_ITEMS = 16;
const unsigned BTREE_MIN_ITEMS = 8;             // in every node but the root

struct BTreeNode;
class CBTreeIter;

class CBTree {
public:
    CBTree () : m_root(nullptr), m_compare(nullptr), m_itemSize(0), m_iterators(0) {}
    CBTree (const CBTree &) = delete;
    CBTree & operator= (const CBTree &) = delete;
    ~CBTree () { Destroy(); }

    void   Init (BTreeCompareProc compare, unsigned itemSize);
    void   Insert (const void * item);          // copies itemSize bytes
    // A stored item equal to key, or null. compare is called as (key, item, userData),
    // so it may compare a key of another type with the stored items.
    void * Find (const void * key, BTreeCompareProc compare, void * userData) const;
    // The smallest stored item not ordered before key (the first of equal ones), or
    // null: the best fit of a search by size. compare is called as for Find.
    void * FindAtLeast (const void * key, BTreeCompareProc compare, void * userData) const;
    void   Remove (const void * item);          // one stored item equal to it, if any
    void   Destroy ();                          // frees every node and item

    // For tests: null when the tree is sound (node sizes, order, equal leaf depth),
    // else what is wrong. *items receives the number of items.
    const char * Check (unsigned * items) const;

private:
    friend class CBTreeIter;

    bool  InsertNode (BTreeNode * node, void * item, void ** upItem, BTreeNode ** upRight);
    bool  RemoveNode (BTreeNode * node, const void * item, void ** removed);
    void  Repair (BTreeNode * node, unsigned i);
    void  FreeNode (BTreeNode * node);
    const char * CheckNode (const BTreeNode * node, unsigned depth, unsigned * leafDepth, unsigned * items,
        const void * low, const void * high) const;

    BTreeNode *      m_root;
    BTreeCompareProc m_compare;
    CPool            m_pool;                    // item blocks, "BTreeSpare"
    unsigned         m_itemSize;
    unsigned         m_iterators;               // registered iterators
};

// Walks a tree in either direction. While it is registered (between First or Last
// and the walk's end or Release) the tree cannot change.
class CBTreeIter {
public:
    CBTreeIter () : m_forward(false), m_tree(nullptr), m_depth(0) {}
    CBTreeIter (const CBTreeIter &) = delete;
    CBTreeIter & operator= (const CBTreeIter &) = delete;
    ~CBTreeIter () { Release(); }

    void * First (CBTree * tree);               // the smallest item, or null
    void * Next ();                             // null past the end (and releases)
    void * Last (CBTree * tree);                // the largest item, or null
    void * Prev ();                             // null before the start (and releases)
    void   Release ();

private:
    // Each level of the stack: the node and, above the current node, the child
    // entered; at the current node, the current item (1-based).
    struct Level {
        BTreeNode * node;
        unsigned    pos;
    };
    static const unsigned MAX_DEPTH = 24;       // 9^23 items would be needed to exceed it

    bool     Register (CBTree * tree, bool forward);
    void     Push (BTreeNode * node, unsigned pos);
    void *   Current () const;

    bool     m_forward;
    CBTree * m_tree;                            // null when released
    unsigned m_depth;
    Level    m_stack[MAX_DEPTH];
};
