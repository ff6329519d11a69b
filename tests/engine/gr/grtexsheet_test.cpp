/*
 * Checks the packer that hands out rectangles of a texture sheet, first on its own and then
 * through the sheet handles and images built on it. The packer is a tree: a node is a used or free
 * leaf, or is cut in two by its children. CheckTree verifies that shape recursively, and the
 * packer tests compare its sum of used texels with the packer's own count or an earlier sum. The
 * last two tests look at shared texture data, a sheet destroyed before its rectangles, and copied
 * pixels.
 */
#include <gtest/gtest.h>
#include <vector>
#include "engine/gr/grlocal.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexlocal.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/mem.h"
#include "base/rtl/random.h"

namespace {

typedef CIGrRectangleSheet::Node Node;

// Walks the tree: every node guarded, children splitting their parent exactly, no
// two used leaves overlapping; returns the used texels and counts the free leaves.
uint64_t CheckTree (const Node * node, unsigned * freeLeaves) {
    EXPECT_EQ(Node::GUARD_VALUE, node->guardValue);
    if (!node->child[0]) {
        EXPECT_FALSE(node->child[1]);
        // The count is added to, not reset, so the caller must start freeLeaves at zero.
        if (!node->used)
            ++*freeLeaves;
        return node->used ? (uint64_t)(node->x1 - node->x0) * (node->y1 - node->y0) : 0;
    }
    const Node * a = node->child[0];
    const Node * b = node->child[1];
    EXPECT_EQ(node, a->parent);
    EXPECT_EQ(node, b->parent);
    EXPECT_EQ(node->x0, a->x0);
    EXPECT_EQ(node->y0, a->y0);
    EXPECT_EQ(node->x1, b->x1);
    EXPECT_EQ(node->y1, b->y1);
    // Given the corner checks above, either test means one straight cut across the whole node: the
    // children meet at the same x with full height, or at the same y with full width. Their areas
    // then add up to the node's.
    const bool byWidth = a->y1 == node->y1 && b->y0 == node->y0 && a->x1 == b->x0;
    const bool byHeight = a->x1 == node->x1 && b->x0 == node->x0 && a->y1 == b->y0;
    EXPECT_TRUE(byWidth || byHeight);
    return CheckTree(a, freeLeaves) + CheckTree(b, freeLeaves);
}

TEST(GrTextureSheet, PackerCases) {
    CIGrRectangleSheet sheet({ 256, 256 });
    const Node * wide = sheet.Alloc({ 256, 16 });
    ASSERT_TRUE(wide);
    EXPECT_EQ(0u, wide->y0);
    const Node * half = sheet.Alloc({ 128, 16 });
    ASSERT_TRUE(half);
    EXPECT_EQ(0u, half->x0);
    EXPECT_EQ(16u, half->y0) << "the lower part's first row";
    const Node * a = sheet.Alloc({ 32, 32 });
    const Node * b = sheet.Alloc({ 32, 32 });
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->y0, b->y0);
    EXPECT_EQ(a->x0 + 32, b->x0);
    // One texel wider than the sheet: the request fails with null instead of stopping the program.
    EXPECT_FALSE(sheet.Alloc({ 257, 1 }));

    // A probe finds room without taking it and leaves the tree as it was.
    unsigned freeBefore = 0, freeAfter = 0;
    const uint64_t used = CheckTree(sheet.Root(), &freeBefore);
    EXPECT_TRUE(sheet.HasRoom({ 8, 8 }));
    EXPECT_EQ(used, CheckTree(sheet.Root(), &freeAfter));
    EXPECT_EQ(freeBefore, freeAfter);

    // Freed in the order of allocation, not in reverse, so merging has to cope with neighbours
    // that are still in use.
    for (const Node * node : { wide, half, a, b })
        sheet.Free(const_cast<Node *>(node));
    EXPECT_FALSE(sheet.Root()->child[0]) << "freeing everything merges back to one root";
    EXPECT_EQ(sheet.TotalTexels(), sheet.FreeTexels());

    Node * all = sheet.Alloc({ 256, 256 });
    ASSERT_TRUE(all);
    EXPECT_FALSE(sheet.Alloc({ 1, 1 }));
    EXPECT_TRUE(sheet.IsFull());
    sheet.Free(all);
}

TEST(GrTextureSheet, RandomRunsKeepTheTreeSound) {
    CRandom rng(1234);
    CIGrRectangleSheet sheet({ 256, 256 });
    std::vector<Node *> held;
    for (int step = 0; step < 4000; ++step) {
        // With nothing held the step must allocate: the other branch would compute size() - 1 from
        // zero, which wraps.
        if (held.empty() || rng.GetRange(0, 2)) {
            const Coord2u dims = { rng.GetRange(1, 48), rng.GetRange(1, 48) };
            // A full sheet is an ordinary outcome here; a null node is not recorded, so held lists
            // exactly the used nodes.
            if (Node * node = sheet.Alloc(dims))
                held.push_back(node);
        }
        else {
            const unsigned index = rng.GetRange(0, (unsigned)held.size() - 1);
            sheet.Free(held[index]);
            held.erase(held.begin() + index);
        }
        if (step % 97 == 0) {
            // No two used leaves overlap and the free texel count matches them.
            for (size_t i = 0; i < held.size(); ++i)
                for (size_t j = i + 1; j < held.size(); ++j) {
                    const Node * p = held[i];
                    const Node * q = held[j];
                    // Edges are half-open, so rectangles that merely touch pass: x ranges 0 to 32
                    // and 32 to 64 do not overlap.
                    ASSERT_TRUE(p->x1 <= q->x0 || q->x1 <= p->x0 || p->y1 <= q->y0 || q->y1 <= p->y0)
                        << "step " << step;
                }
            unsigned freeLeaves = 0;
            ASSERT_EQ(sheet.TotalTexels() - sheet.FreeTexels(), CheckTree(sheet.Root(), &freeLeaves))
                << "step " << step;
        }
    }
    for (Node * node : held)
        sheet.Free(node);
    unsigned freeLeaves = 0;
    EXPECT_EQ(0u, CheckTree(sheet.Root(), &freeLeaves));
    // A zero sum alone could still come from a split tree; a single free leaf proves that the root
    // has merged.
    EXPECT_EQ(1u, freeLeaves);
    EXPECT_EQ(sheet.TotalTexels(), sheet.FreeTexels());
}

TEST(GrTextureSheet, RectangleHandlesOutliveTheSheet) {
    HGrTextureSheet sheet = GrTextureSheetCreate({ 64, 64 });
    Rect2u rect = {};
    HGrTexture first = GrTextureSheetAlloc(sheet, { 32, 32 }, &rect);
    ASSERT_TRUE(first);
    EXPECT_EQ(0u, rect.x0);
    HGrTexture second = GrTextureSheetAlloc(sheet, { 32, 32 }, &rect);
    ASSERT_TRUE(second);
    EXPECT_EQ(32u, rect.x0);
    HGrTexture whole = GrTextureSheetGetTexture(sheet);
    EXPECT_EQ(IGrTextureGetData(first), IGrTextureGetData(whole));
    const CIGrRectangleSheet * packer = IGrTextureSheetGetPacker(sheet);
    GrTextureDestroy(first);                                  // its rectangle comes back
    // 4096 - 1024 = 3072 texels are free, yet the 64 x 64 request below must fail because second
    // still holds its quarter.
    EXPECT_EQ(64u * 64 - 32 * 32, packer->FreeTexels());
    EXPECT_TRUE(GrTextureSheetHasRoom(sheet, { 32, 32 }));
    EXPECT_FALSE(GrTextureSheetHasRoom(sheet, { 64, 64 }));
    GrTextureSheetDestroy(sheet);
    GrTextureDestroy(second);                                 // only deletes the record
    GrTextureDestroy(whole);
}

TEST(GrTextureSheet, ImagesAreCopiedIntoTheirRectangles) {
    // A mip-mapped 64 x 64 sheet takes the top-left 16 x 16 of single-level 32 x 32 images:
    // the sheet's lower levels of each rectangle are made from its level 0.
    CIGrTextureSheet * sheet = IGrTextureSheetCreate({ 64, 64 }, GR_FORMAT_ARGB8888, 0);
    const Coord2u imageDims = { 32, 32 };
    void ** image = ImgAlloc(GR_FORMAT_ARGB8888, imageDims, 1, nullptr);
    uint32_t * pixels = (uint32_t *)image[0];
    // White in the quarter that is copied, opaque blue elsewhere, so a copy from the wrong place
    // or with a wrong row length shows up.
    for (unsigned i = 0; i < 32 * 32; ++i)
        pixels[i] = (i % 32 < 16 && i / 32 < 16) ? 0xFFFFFFFF : 0xFF0000FF;
    Rect2u first = {}, second = {};
    CIGrTexture * a = IGrTextureSheetAllocImage(sheet, { 16, 16 }, image, GR_FORMAT_ARGB8888, imageDims, 1, &first);
    CIGrTexture * b = IGrTextureSheetAllocImage(sheet, { 16, 16 }, image, GR_FORMAT_ARGB8888, imageDims, 1, &second);
    ASSERT_TRUE(a && b);
    CIGrTexture2dData * data = static_cast<CIGrTexture2dData *>(a->m_data);
    EXPECT_EQ(data, b->m_data);
    ASSERT_TRUE(data->m_bits);
    // 64, 32, 16, 8, 4, 2 and 1 make seven levels. Level 2 is 16 texels wide, hence the division
    // by 4 and the row length of 16 below.
    EXPECT_EQ(7u, data->m_levels);
    const uint32_t * level0 = (const uint32_t *)data->m_bits[0];
    const uint32_t * level2 = (const uint32_t *)data->m_bits[2];
    for (const Rect2u & r : { first, second }) {
        EXPECT_EQ(16u, r.x1 - r.x0);
        EXPECT_EQ(0xFFFFFFFFu, level0[r.y0 * 64 + r.x0]);
        EXPECT_EQ(0xFFFFFFFFu, level0[(r.y1 - 1) * 64 + r.x1 - 1]);
        EXPECT_EQ(0xFFFFFFFFu, level2[(r.y0 / 4) * 16 + r.x0 / 4]);
    }
    EXPECT_EQ(0u, level0[63 * 64 + 63]) << "the rest of the sheet is clear";
    EXPECT_EQ(0u, level2[15 * 16 + 15]);
    MemFree(image);
    a->Release();
    b->Release();
    IGrTextureSheetDestroy(sheet);
}

} // namespace
