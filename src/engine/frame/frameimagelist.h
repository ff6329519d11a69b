// Image lists: sets of equally sized images addressed by index, kept in pages of
// textures with up to two texture layers, that many frames draw (icons, portraits).
// A list either cuts its images from one art file (a grid in one texture, pages of
// the art's size) or starts empty and receives its images by blits, one power-of-two
// page per image of at most 512 x 512 texels. For drawing a list hands out one
// material per page with the image's texture coordinates, inset by half a texel.
//
// Indices are handed out like handles: freed ones are reused last first. Using a
// freed or never allocated index asserts. Game thread only; close with
// FrameImageListDestroy (a list lives while a handle refers to it).
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"

struct FrameImageListHandle;
typedef FrameImageListHandle * HFrameImageList;

// Images 0..imageCount-1 are the art's, row by row from its top-left corner.
HFrameImageList FrameImageListCreate (EGrFormat format, uint32_t op, uint32_t arg, Coord2u imgDims, Coord2u artDims,
    const wchar_t artFilename[], uint32_t imageCount);
// count is not used: every image gets its own page.
HFrameImageList FrameImageListCreateEmpty (EGrFormat format, uint32_t op, uint32_t arg, Coord2u imgDims,
    uint32_t count);
void     FrameImageListDestroy (HFrameImageList imgList);
// The second texture layer; answers the argument the material gets (with bits 0x180).
uint32_t FrameImageListPushLayer (HFrameImageList imgList, EGrFormat format, uint32_t op, uint32_t arg);
uint32_t FrameImageListAllocImage (HFrameImageList imgList);
void     FrameImageListFreeImage (HFrameImageList imgList, uint32_t index);
FrameSizeF FrameImageListGetDims (HFrameImageList imgList);
// The pixel format of a layer's pages (layer below the layers pushed).
EGrFormat FrameImageListGetFormat (HFrameImageList imgList, unsigned layer);
// A new handle on the page's material; the image's extent and lower corner in texture
// coordinates.
HGrMaterial FrameImageListGetImage (HFrameImageList imgList, uint32_t index, FramePointF * imgDims,
    FramePointF * imgPos);
// A new ARGB texture of the image (layer 1 blended over layer 0), sized up to powers
// of two; the image's extent and corner in it.
HGrTexture FrameImageListGetTexture (HFrameImageList imgList, uint32_t index, FramePointF * texDims,
    FramePointF * texPos);
// Into the page of layer (mode bit 1) at the image's position plus offset; mode bit 0
// blends the source over the image.
void FrameImageListBlit (HFrameImageList imgList, uint32_t index, Coord2u offset, HGrTexture source,
    const Rect2u & sourceRect, uint32_t bltFlags, uint32_t mode);
// An image-sized rectangle of the source at sourcePos.
void FrameImageListBlitRect (HFrameImageList imgList, uint32_t index, HGrTexture source, Coord2u sourcePos,
    uint32_t bltFlags, uint32_t mode);
// Layer 0 of the source list's image into layer (mode bit 1) of this one; equal image sizes.
void FrameImageListCopyImage (HFrameImageList imgList, uint32_t destIndex, HFrameImageList srcList,
    uint32_t srcIndex, uint32_t mode);
// Material flags and sort order of the page materials made from now on.
void FrameImageListSetMaterial (HFrameImageList imgList, uint32_t flags, uint32_t sortOrder);
