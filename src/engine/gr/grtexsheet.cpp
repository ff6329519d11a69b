// Texture sheets: one texture shared by many small images, its rectangles handed out
// by a binary split tree and given back when their handles close.
#include "engine/gr/grtexlocal.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"

//===========================================================================
// CIGrRectangleSheet
//===========================================================================
CIGrRectangleSheet::CIGrRectangleSheet (Coord2u dims)
    : m_totalTexels(dims.x * dims.y), m_freeTexels(dims.x * dims.y), m_root(nullptr) {
    m_root = NewNode(nullptr, 0, 0, dims.x, dims.y);
}

CIGrRectangleSheet::~CIGrRectangleSheet () {
    // The pool frees every node at once.
}

// A node stores edges, with the right and bottom ones exclusive: width is x1 - x0, so siblings
// share a cut without overlapping. The new node is a free leaf.
CIGrRectangleSheet::Node * CIGrRectangleSheet::NewNode (Node * parent, uint32_t x0, uint32_t y0, uint32_t x1,
    uint32_t y1) {
    Node * node = (Node *)m_pool.Alloc(sizeof(Node), "CIGrRectangleSheet::Node");
    node->guardValue = Node::GUARD_VALUE;
    node->parent = parent;
    node->used = 0;
    node->child[0] = node->child[1] = nullptr;
    node->x0 = x0;
    node->y0 = y0;
    node->x1 = x1;
    node->y1 = y1;
    return node;
}

// Descends to a free leaf that is large enough and cuts it until a piece has exactly the size
// asked for. In an empty 256x256 sheet a request for 64x32 first cuts off a 256x32 strip, then
// cuts that into 64x32 and 192x32. Null leaves the tree as it was, since cuts start only in a leaf
// that can hold the request. With probe the cuts are made too but the node stays unused, so the
// caller must Merge it.
CIGrRectangleSheet::Node * CIGrRectangleSheet::Find (Node * node, uint32_t w, uint32_t h, bool probe) {
    for (;;) {
        ASSERT(node->guardValue == Node::GUARD_VALUE);
        if (node->child[0]) {
            // Try the child whose height matches first.
            const Node * first = node->child[0];
            // After that first 64x32 image, a second one sees height 32 on child 0 of the root and
            // goes into the same strip at x 64. If the height differs, child 1 is searched first.
            const unsigned order = h != first->y1 - first->y0 ? 1 : 0;
            if (Node * found = Find(node->child[order], w, h, probe))
                return found;
            return Find(node->child[order ^ 1], w, h, probe);
        }
        const uint32_t nodeW = node->x1 - node->x0;
        const uint32_t nodeH = node->y1 - node->y0;
        if (node->used || nodeW < w || nodeH < h)
            return nullptr;
        if (nodeW == w && nodeH == h) {
            if (!probe)
                node->used = 1;
            return node;
        }
        // The cut must leave both pieces with a size: at full height only a column cut works, at
        // full width only a row cut. When both sides are too large, child 0 of a parent is cut by
        // columns and other nodes, the root included, by rows.
        const bool isChild0 = node->parent && node->parent->child[0] == node;
        if (h == nodeH || (isChild0 && w != nodeW)) {
            node->child[0] = NewNode(node, node->x0, node->y0, node->x0 + w, node->y1);
            node->child[1] = NewNode(node, node->x0 + w, node->y0, node->x1, node->y1);
        }
        else {
            node->child[0] = NewNode(node, node->x0, node->y0, node->x1, node->y0 + h);
            node->child[1] = NewNode(node, node->x0, node->y0 + h, node->x1, node->y1);
        }
        node = node->child[0];
    }
}

CIGrRectangleSheet::Node * CIGrRectangleSheet::Alloc (Coord2u dims) {
    // The free count is a cheap first refusal: enough texels may still be scattered over pieces
    // that are too small, so Find has the last word. The product is formed in 64 bits so that huge
    // dimensions cannot wrap to a small number.
    if (!dims.x || !dims.y || (uint64_t)m_freeTexels < (uint64_t)dims.x * dims.y)
        return nullptr;
    Node * node = Find(m_root, dims.x, dims.y, false);
    if (node)
        m_freeTexels -= dims.x * dims.y;
    return node;
}

// Climbs from a free leaf and folds each pair of free leaves back into its parent, stopping at the
// first pair with a used or split member. The node passed in may itself be released here, so
// callers must not touch it afterwards.
void CIGrRectangleSheet::Merge (Node * node) {
    for (Node * parent = node->parent; parent; parent = parent->parent) {
        ASSERT(parent->guardValue == Node::GUARD_VALUE);
        Node * a = parent->child[0];
        Node * b = parent->child[1];
        if (a->used || b->used || a->child[0] || b->child[0])
            return;
        a->guardValue = b->guardValue = 0;
        m_pool.Free(a);
        m_pool.Free(b);
        parent->child[0] = parent->child[1] = nullptr;
    }
}

void CIGrRectangleSheet::Free (Node * node) {
    ASSERT(node->guardValue == Node::GUARD_VALUE);
    ASSERT(!node->child[0] && !node->child[1]);
    // Alloc took exactly the node's area, so the same area comes back; a node that was not marked
    // used adds nothing.
    if (node->used) {
        m_freeTexels += (node->x1 - node->x0) * (node->y1 - node->y0);
        ASSERT(m_freeTexels <= (m_root->x1 - m_root->x0) * (m_root->y1 - m_root->y0));
    }
    node->used = 0;
    Merge(node);
}

bool CIGrRectangleSheet::HasRoom (Coord2u dims) {
    const uint64_t texels = (uint64_t)dims.x * dims.y;
    if (!texels || m_freeTexels < texels)
        return false;
    if (texels * 4 >= m_totalTexels)
        return true;
    Node * node = Find(m_root, dims.x, dims.y, true);
    if (!node)
        return false;
    // The probe may have cut a leaf up to twice. As the node found is unused, Merge folds those
    // cuts away again: a 64x32 probe of an empty 256x256 sheet makes four nodes and ends with the
    // root alone.
    Merge(node);
    return true;
}

//===========================================================================
// CIGrTextureSheet
//===========================================================================
namespace {

const char SHEET_HANDLE_NAME[] = "HGrTextureSheet";
const unsigned FREE_RECORD_GROWTH = 64;

// Ties one handed-out texture to its node. A record is in the sheet's m_rects while its texture
// lives, then in m_freeRects for reuse. It can outlive the sheet, and then FreeRect deletes it.
struct GrSheetRect {
    TLink<GrSheetRect>         link;
    CIGrRectangleSheet::Node * node;
    CIGrTextureSheet *         sheet;       // null once the sheet is gone
};

} // namespace

// Packs images into one texture: m_packer chooses the rectangle, and each image gets a CIGrTexture
// of its own over the shared data, so that releasing it gives back just that rectangle.
class CIGrTextureSheet : public CRefObject {
public:
    CIGrTextureSheet (Coord2u dims, EGrFormat format, uint32_t textureFlags)
        : m_textureFlags(textureFlags), m_format(format), m_packer(dims), m_freeRects(FREE_RECORD_GROWTH),
          m_texture(nullptr), m_dims(dims) {
        m_rects.SetLinkOffset(&GrSheetRect::link);
    }
    ~CIGrTextureSheet () override {
        if (m_texture)
            m_texture->Release();
        for (unsigned i = 0; i < m_freeRects.Count(); ++i)
            delete m_freeRects[i];
        // Handed-out rectangles stay usable as textures; closing them only deletes the record.
        while (GrSheetRect * rect = m_rects.Head()) {
            m_rects.Unlink(rect);
            rect->sheet = nullptr;
            rect->node  = nullptr;
        }
    }

    // Builds the shared texture at first use and holds one reference to it until the sheet is
    // destroyed. The data allows modification whatever flags were passed, as rectangles are filled
    // in later.
    CIGrTexture2dData * Texture () {
        if (!m_texture) {
            CIGrTexture2dData * data = new CIGrTexture2dData(m_textureFlags | GR_TEXTURE_ENABLE_MODIFICATION);
            data->m_format = m_format;
            data->m_dims   = m_dims;
            data->m_levels = (data->m_flags & GR_TEXTURE_SINGLE_LEVEL) ? 1 : ImgCalcLevelCount(m_dims);
            data->m_ready  = 1;
            m_texture = new CIGrTexture(data, false);
            m_texture->AddRef();
        }
        return static_cast<CIGrTexture2dData *>(m_texture->m_data);
    }

    // The caller receives one reference to the returned texture. On null, rect is left unwritten.
    CIGrTexture * Alloc (Coord2u dims, Rect2u * rect) {
        CIGrRectangleSheet::Node * node = m_packer.Alloc(dims);
        if (!node)
            return nullptr;
        CIGrTexture2dData * data = Texture();
        GrSheetRect * record;
        if (m_freeRects.Count()) {
            record = m_freeRects[m_freeRects.Count() - 1];
            m_freeRects.SetCount(m_freeRects.Count() - 1);
        }
        else
            record = new GrSheetRect;
        record->node  = node;
        record->sheet = this;
        m_rects.LinkTail(record);
        CIGrTexture * texture = new CIGrTexture(data, false);
        texture->m_releaseProc = FreeRect;
        texture->m_releaseData = record;
        texture->AddRef();
        rect->x0 = node->x0;
        rect->y0 = node->y0;
        rect->x1 = node->x1;
        rect->y1 = node->y1;
        return texture;
    }

    static void FreeRect (void * releaseData) {
        GrSheetRect * record = (GrSheetRect *)releaseData;
        // Must come before the record joins m_freeRects: in both lists at once, it would be
        // deleted by the sheet's destructor and then visited by its unlink loop.
        record->link.Unlink();
        if (CIGrTextureSheet * sheet = record->sheet) {
            sheet->m_packer.Free(record->node);
            sheet->m_freeRects.Add(record);
        }
        else
            delete record;
    }

    uint32_t             m_textureFlags;
    EGrFormat            m_format;
    CIGrRectangleSheet   m_packer;
    TArray<GrSheetRect *> m_freeRects;
    TList<GrSheetRect>   m_rects;
    CIGrTexture *        m_texture;
    Coord2u              m_dims;
};

namespace {

CIGrTextureSheet * SheetFromHandle (HGrTextureSheet sheet) {
    CIGrTextureSheet * ptr = static_cast<CIGrTextureSheet *>(HandleGetObject((HHandle)sheet, HANDLE_KEY_GR_SHEET));
    ASSERT(ptr);
    return ptr;
}

} // namespace

CIGrTextureSheet * IGrTextureSheetCreate (Coord2u dims, EGrFormat format, uint32_t textureFlags) {
    ASSERT(format < GR_FORMATS);
    ASSERT(dims.x && dims.y);
    CIGrTextureSheet * sheet = new CIGrTextureSheet(dims, format, textureFlags);
    sheet->AddRef();
    return sheet;
}

void IGrTextureSheetDestroy (CIGrTextureSheet * sheet) {
    sheet->Release();
}

CIGrTexture * IGrTextureSheetAllocImage (CIGrTextureSheet * sheet, Coord2u dataDims, void * const bits[],
    EGrFormat format, Coord2u dims, unsigned levels, Rect2u * rect) {
    ASSERT(dataDims.x <= dims.x && dataDims.y <= dims.y);
    const bool singleLevel = (IGrTextureNormalizeFlags(sheet->m_textureFlags) & GR_TEXTURE_SINGLE_LEVEL) != 0;
    ASSERT(!singleLevel || levels == 1);
    // The rectangle takes the size of the used part, dataDims, not the full dims of the source
    // image.
    CIGrTexture * texture = sheet->Alloc(dataDims, rect);
    if (!texture)
        return nullptr;
    CIGrTexture2dData * data = static_cast<CIGrTexture2dData *>(texture->m_data);
    // Read before the allocation below, since it decides what is reported as changed: the first
    // image reports the whole sheet, whose zeroed texels are new too, later ones only their own
    // rectangle.
    const bool hadBits = data->m_bits != nullptr;
    if (!hadBits) {
        data->m_bits = ImgAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
        if (data->m_bits)
            for (unsigned level = 0; level < data->m_levels; ++level)
                memset(data->m_bits[level], 0, (size_t)ImgCalcLevelSizeFmt(data->m_format, data->m_dims, level));
    }
    if (data->m_bits) {
        const Coord2u pos = { rect->x0, rect->y0 };
        const Rect2u used = { 0, 0, dataDims.x, dataDims.y };
        IGrTextureBltRect(data->m_bits, data->m_format, pos, data->m_dims, data->m_levels, bits, format, used, dims,
            levels, 0, nullptr);
    }
    if (!hadBits)
        data->MarkChanged();
    else
        data->AddChangedRect(*rect);
    return texture;
}

const CIGrRectangleSheet * IGrTextureSheetGetPacker (HGrTextureSheet sheet) {
    return &SheetFromHandle(sheet)->m_packer;
}

//===========================================================================
// Handles
//===========================================================================
HGrTextureSheet GrTextureSheetCreate (Coord2u dims) {
    ASSERT(PropIsInteractive());
    const uint32_t flags = DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_DRIVER_SINGLE;
    CIGrTextureSheet * sheet = IGrTextureSheetCreate(dims, GR_FORMAT_ARGB8888, flags);
    HGrTextureSheet handle = (HGrTextureSheet)HandleCreate(sheet, SHEET_HANDLE_NAME, HANDLE_KEY_GR_SHEET);
    // The handle keeps the sheet alive from here, so the creator's reference is dropped.
    sheet->Release();
    return handle;
}

void GrTextureSheetDestroy (HGrTextureSheet sheet) {
    HandleCloseSafe((HHandle)sheet);
}

HGrTexture GrTextureSheetAlloc (HGrTextureSheet sheet, Coord2u dims, Rect2u * rect) {
    ASSERT(rect);
    CIGrTexture * texture = SheetFromHandle(sheet)->Alloc(dims, rect);
    if (!texture)
        return nullptr;
    HGrTexture handle = IGrTextureMakeHandle(texture);
    texture->Release();
    return handle;
}

bool GrTextureSheetHasRoom (HGrTextureSheet sheet, Coord2u dims) {
    return SheetFromHandle(sheet)->m_packer.HasRoom(dims);
}

bool GrTextureSheetIsFull (HGrTextureSheet sheet) {
    return SheetFromHandle(sheet)->m_packer.IsFull();
}

HGrTexture GrTextureSheetGetTexture (HGrTextureSheet sheet) {
    CIGrTextureSheet * ptr = SheetFromHandle(sheet);
    // Called for its effect: m_texture is null until first use.
    ptr->Texture();
    return IGrTextureMakeHandle(ptr->m_texture);
}
