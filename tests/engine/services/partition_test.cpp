/*
 * Checks a grid partition that links objects to the tiles they cover. Update and UpdateCircle give
 * an object one tag for each covered tile, and Query gathers the tiles of a range, whose tags lead
 * back to the objects. The fixture's Found follows that path from tile to object, while Tags reads
 * the same tags from the object's side. Query results stay in the partition, so they are read
 * before the next query.
 */
#include <gtest/gtest.h>
#include <cstddef>
#include <set>
#include <vector>
#include "engine/services/partition.h"

namespace {

struct Thing {
    int           id;
    PartitionLink link;
};

// 8 x 8 tiles of 768 units over 0..6144.
struct Fixture {
    CPartition partition;
    Fixture () {
        // Update receives only the object's address and reaches the link through this offset, so
        // it is set before any object is added.
        partition.m_linkOffset = offsetof(Thing, link);
        partition.Create({ 0, 0, 6144, 6144 }, 8);
    }
    // An object on several tiles is met once for each, and the set reduces it to one id. The match
    // is by whole tile, not by exact rectangle.
    std::set<int> Found (const PartitionRect & rect) {
        std::set<int> found;
        partition.Query(partition.RectToTiles(rect));
        for (unsigned i = 0; i < partition.GetResultCount(); ++i) {
            const TList<PartitionTag> & tags = partition.GetResult(i)->m_tags;
            for (const PartitionTag * tag = tags.Head(); tag; tag = tags.Next(tag))
                found.insert(((const Thing *)tag->m_object)->id);
        }
        return found;
    }
};

std::vector<const PartitionTag *> Tags (const Thing & thing) {
    std::vector<const PartitionTag *> tags;
    for (const PartitionTag * tag = thing.link.m_tags.Head(); tag; tag = thing.link.m_tags.Next(tag))
        tags.push_back(tag);
    return tags;
}

} // namespace

TEST(Partition, TilesAndRanges) {
    Fixture f;
    const PartitionRange range = f.partition.RectToTiles({ 700, 5400, 800, 6000 });
    EXPECT_EQ(0u, range.x0);
    EXPECT_EQ(0u, range.y0);                    // row 0 is the top: y 5376..6144
    // Range ends are exclusive: x 700 to 800 crosses 768 and covers columns 0 and 1, so the end is
    // 2.
    EXPECT_EQ(2u, range.x1);
    EXPECT_EQ(1u, range.y1);
    const PartitionRange outside = f.partition.RectToTiles({ 7000, 0, 8000, 10 });
    EXPECT_EQ(0u, outside.x1 | outside.y1);

    Thing a = { 1, {} }, b = { 2, {} };
    // The result packs the range in bytes: row end 1 on top, column end 2 next, then the two zero
    // starts.
    EXPECT_EQ(0x01020000u, f.partition.Update(&a, { 700, 5400, 800, 6000 }));
    f.partition.Query(range);
    ASSERT_EQ(2u, f.partition.GetResultCount());
    EXPECT_EQ(5376, f.partition.GetResult(0)->m_rect.y0);
    EXPECT_EQ(768, f.partition.GetResult(1)->m_rect.x0);

    // An unchanged range keeps its tags; a moved one keeps those of tiles it stays in.
    const std::vector<const PartitionTag *> before = Tags(a);
    f.partition.Update(&a, { 710, 5410, 790, 5990 });
    EXPECT_EQ(before, Tags(a));
    // From x 800 to 900 only column 1 is covered, so the tag for column 0 goes and the other stays
    // the same object.
    f.partition.Update(&a, { 800, 5400, 900, 6000 });
    ASSERT_EQ(1u, Tags(a).size());
    EXPECT_EQ(before[1], Tags(a)[0]);

    f.partition.UpdateCircle(&b, 3000, 3000, 1000);
    EXPECT_EQ(std::set<int>({ 1, 2 }), f.Found({ 0, 0, 6144, 6144 }));
    EXPECT_EQ(std::set<int>({ 2 }), f.Found({ 2500, 2500, 2600, 2600 }));
    EXPECT_TRUE(f.Found({ 9000, 9000, 9100, 9100 }).empty());

    // A circle of radius 0 covers no tile: the object leaves.
    b.link.m_words[0] = 5;
    EXPECT_EQ(0u, f.partition.UpdateCircle(&b, 3000, 3000, 0));
    EXPECT_EQ(-1, b.link.m_words[0]);
    EXPECT_EQ(std::set<int>({ 1 }), f.Found({ 0, 0, 6144, 6144 }));
    f.partition.Clear();
    EXPECT_TRUE(Tags(a).empty());
    EXPECT_TRUE(f.Found({ 0, 0, 6144, 6144 }).empty());
}
