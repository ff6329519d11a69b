/*
 * Checks image lists through their handle functions: where an image lands on a page, which index
 * an allocation returns, when a layer joins a material, and which misuse stops the program. Fill
 * blits test pixels into an image, and Image fetches its material and compares the returned corner
 * and size with a place given in pixels. Materials and textures fetched from a list are destroyed
 * by the test, apart from the list itself. Misuse is tried in death tests, which run the failing
 * call in a child process, so the list stays usable afterwards.
 */
#include <gtest/gtest.h>
#include "engine/frame/frameimagelist.h"
#include "engine/gr/grmatlocal.h"
#include "drawtest.h"

using namespace frametest;

namespace {

class ImageListTest : public DrawTest {
protected:
    static unsigned Layers (HGrMaterial material) {
        return IGrMaterialFromHandle(material)->m_textureSet->m_textures.Count();
    }
    static CIGrTexture * Texture (HGrMaterial material, unsigned layer) {
        return IGrMaterialFromHandle(material)->m_textureSet->m_textures[layer];
    }
    // A 4 x 4 corner of the image from the test texture into layer (mode bit 1).
    void Fill (HFrameImageList list, uint32_t index, uint32_t mode) {
        FrameImageListBlit(list, index, { 0, 0 }, m_texture, { 0, 0, 4, 4 }, 0, mode);
    }
    // The image's material, checked against its expected place on a page.
    HGrMaterial Image (HFrameImageList list, uint32_t index, FramePointF pos, FrameSizeF page, FrameSizeF image) {
        FramePointF dims = {}, corner = {};
        HGrMaterial material = FrameImageListGetImage(list, index, &dims, &corner);
        // Corners are moved in by half a texel and sizes cut by one texel, so sampling stays
        // within the image. For pos 64 on a 256 page the corner is 64/256 + 0.5/256 = 0.251953,
        // and a 64-wide image spans 63/256 = 0.246094.
        EXPECT_FLOAT_EQ(pos.x / page.w + 0.5f / page.w, corner.x) << "image " << index;
        EXPECT_FLOAT_EQ(pos.y / page.h + 0.5f / page.h, corner.y) << "image " << index;
        EXPECT_FLOAT_EQ(image.w / page.w - 1 / page.w, dims.x);
        EXPECT_FLOAT_EQ(image.h / page.h - 1 / page.h, dims.y);
        return material;
    }
};

TEST_F(ImageListTest, ArtListsPlaceImagesRowByRowAndMakeLaterPagesOnFirstUse) {
    HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, { 64, 64 }, { 256, 256 },
                                                L"art\\missing icons.tga", 17);
    EXPECT_EQ(64.0f, FrameImageListGetDims(list).w);
    // A 256 page holds 4 x 4 images of 64, so index 5 is row 1, column 1, at (64, 64), and index
    // 16 is the first past the 16 of page 0.
    HGrMaterial first = Image(list, 5, { 64, 64 }, { 256, 256 }, { 64, 64 });
    EXPECT_EQ(1u, Layers(first));
    // Image 16 lies on page 1, blank until something is blitted there.
    Fill(list, 16, 0);
    HGrMaterial second = Image(list, 16, { 0, 0 }, { 256, 256 }, { 64, 64 });
    EXPECT_NE(Texture(first, 0), Texture(second, 0));
    GrMaterialDestroy(first);
    GrMaterialDestroy(second);
    FrameImageListDestroy(list);
}

TEST_F(ImageListTest, IndicesAreReusedLastFreedFirstAndFreedOnesAreRefused) {
    HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, { 56, 56 }, 10);
    for (uint32_t expected : { 0u, 1u, 2u })
        EXPECT_EQ(expected, FrameImageListAllocImage(list));
    FrameImageListFreeImage(list, 1);
    FrameImageListFreeImage(list, 0);
    // 1 was freed before 0, so 0 comes back first, then 1; with no freed index left the next is
    // the fresh 3.
    EXPECT_EQ(0u, FrameImageListAllocImage(list));
    EXPECT_EQ(1u, FrameImageListAllocImage(list));
    EXPECT_EQ(3u, FrameImageListAllocImage(list));
    FrameImageListFreeImage(list, 2);
    FramePointF dims, pos;
    EXPECT_DEATH(FrameImageListGetImage(list, 2, &dims, &pos), "index != \\*ptr");
    // Indices 0 to 3 have been handed out, so 4 is refused as not yet allocated, while 2 above is
    // refused as freed.
    EXPECT_DEATH(Fill(list, 4, 0), "index < m_nextIndex");
    FrameImageListDestroy(list);
}

TEST_F(ImageListTest, EmptyListsGiveEachImageAPowerOfTwoPage) {
    HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, { 56, 56 }, 10);
    const uint32_t a = FrameImageListAllocImage(list);
    const uint32_t b = FrameImageListAllocImage(list);
    Fill(list, a, 0);
    Fill(list, b, 0);
    // 56 rounds up to a 64 page, so the size is 55/64 and the corner 0.5/64. One image per page
    // means the two textures differ.
    HGrMaterial first = Image(list, a, { 0, 0 }, { 64, 64 }, { 56, 56 });
    HGrMaterial second = Image(list, b, { 0, 0 }, { 64, 64 }, { 56, 56 });
    EXPECT_NE(Texture(first, 0), Texture(second, 0));

    FramePointF dims, pos;
    HGrTexture texture = FrameImageListGetTexture(list, a, &dims, &pos);
    EXPECT_FLOAT_EQ(0.5f / 64, pos.x);
    EXPECT_FLOAT_EQ(55.0f / 64, dims.y);
    GrTextureDestroy(texture);
    GrMaterialDestroy(first);
    GrMaterialDestroy(second);
    FrameImageListDestroy(list);
    EXPECT_DEATH(FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, { 600, 56 }, 1), "EMPTY_PAGE_LIMIT");
}

TEST_F(ImageListTest, ANewPageOfTheSecondLayerJoinsThePageMaterial) {
    HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, 1);
    EXPECT_EQ(0x180u, FrameImageListPushLayer(list, GR_FORMAT_ARGB8888, 4, 0));
    const uint32_t index = FrameImageListAllocImage(list);
    Fill(list, index, 0);
    FramePointF dims, pos;
    HGrMaterial before = FrameImageListGetImage(list, index, &dims, &pos);
    EXPECT_EQ(1u, Layers(before));
    // Mode 2 sets bit 1, which sends the blit to layer 1. Before it the material has one texture;
    // one fetched after it has two.
    Fill(list, index, 2);
    HGrMaterial after = FrameImageListGetImage(list, index, &dims, &pos);
    EXPECT_EQ(2u, Layers(after));
    GrMaterialDestroy(before);
    GrMaterialDestroy(after);

    // A copy takes layer 0 of the source image into the named layer.
    HFrameImageList other = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, 1);
    FrameImageListCopyImage(other, FrameImageListAllocImage(other), list, index, 0);
    HFrameImageList wrong = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, { 16, 16 }, 1);
    EXPECT_DEATH(FrameImageListCopyImage(wrong, FrameImageListAllocImage(wrong), list, index, 0),
                 "m_imgDims == srcList.m_imgDims");
    FrameImageListDestroy(wrong);
    FrameImageListDestroy(other);
    FrameImageListDestroy(list);
}

} // namespace
