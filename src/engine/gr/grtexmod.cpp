// Texture modifications: blits, colour adjustment, alpha unpacking, level removal and
// copy-on-write duplication of modifiable 2-D textures, applied at once or queued on
// the textures involved and applied in order within a per-frame budget.
#include "engine/gr/grtexlocal.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgunpack.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

// Turns each request on a modifiable 2-D texture into a node that Submit either applies on the
// spot or puts into two queues, the target's and the source's. A node runs only when it heads
// both, which keeps the order of requests across textures that read from each other. Writable
// comes first and gives a shared texture data of its own, filled by a duplicate node that later
// requests wait behind. The end-of-frame walk works through the queues until the budget is used
// up; forced application ignores the budget and finishes pending files. The budget starts afresh
// only through GrTextureResetBudget.
const uint32_t BLEND_COST_SMALL = 1;        // a blending blit from a source of at most 64 x 64
const uint32_t BLEND_COST_LARGE = 10;
const uint32_t BLEND_SMALL_SIDE = 64;

// A data is in the pending list exactly while its queue has a node: Enqueue links it and Dequeue
// takes it out with the last one.
struct GrTextureModState {
    TList<CIGrTexture2dData> pending;       // data with queued modifications, in joining order
    TArray<HGrTexture>       held{ 16 };    // closed by their user, open until their work is done
    uint32_t                 budget;
    uint32_t                 budgetUsed;
    unsigned                 copyCount;

    GrTextureModState () : budget(GR_TEXTURE_MOD_BUDGET), budgetUsed(0), copyCount(0) {
        pending.SetLinkOffset(&CIGrTexture2dData::m_pendingModLink);
    }
};

GrTextureModState * s_mods;

bool BudgetLeft () {
    // Tested before a piece of work, not after, so the last one may overshoot: with 1 unit left, a
    // large blend still runs and spends 10.
    return s_mods->budgetUsed < s_mods->budget;
}

void Spend (uint32_t units) {
    // An unsigned sum that wraps comes out smaller than before and is pinned to the maximum;
    // otherwise a long unlimited run would look as if it had spent almost nothing.
    const uint32_t used = s_mods->budgetUsed + units;
    s_mods->budgetUsed = used < s_mods->budgetUsed ? GR_TEXTURE_NO_BUDGET : used;
}

GrTextureModLink & LinkOf (CIGrTextureMod * node, const CIGrTexture2dData * data) {
    // A node carries one pair of links per queue, and the data tells which pair is meant. This
    // works only because target and source are never the same data, as NewNode asserts.
    return node->m_target.data == data ? node->m_target : node->m_source;
}

void Enqueue (CIGrTextureMod * node, CIGrTexture2dData * data) {
    GrTextureModLink & link = LinkOf(node, data);
    link.prev = data->m_modTail;
    link.next = nullptr;
    // The old tail may know this data as its source while the new node knows it as its target, so
    // each neighbour's link is looked up separately.
    if (data->m_modTail)
        LinkOf(data->m_modTail, data).next = node;
    else
        data->m_modHead = node;
    data->m_modTail = node;
    // A data already listed keeps its place, so more work does not send it to the back.
    if (!data->m_pendingModLink.IsLinked())
        s_mods->pending.LinkTail(data);
}

void Dequeue (CIGrTextureMod * node, CIGrTexture2dData * data) {
    GrTextureModLink & link = LinkOf(node, data);
    if (link.prev)
        LinkOf(link.prev, data).next = link.next;
    else
        data->m_modHead = link.next;
    if (link.next)
        LinkOf(link.next, data).prev = link.prev;
    else
        data->m_modTail = link.prev;
    // Taking it out with its last node is what the end-of-frame walk looks at to see whether it
    // can step on from here.
    if (!data->m_modHead)
        data->m_pendingModLink.Unlink();
}

// Unlinks a node from both queues and frees it; its reference on the source may be the
// last one.
void FreeNode (CIGrTextureMod * node) {
    // The order matters: both queues let go of the node before it is deleted, the source pointer
    // is read beforehand, and the reference is dropped last because that may destroy the source.
    Dequeue(node, node->m_target.data);
    CIGrTexture2dData * source = node->m_source.data;
    if (source)
        Dequeue(node, source);
    delete node;
    if (source)
        source->Release();
}

// Takes no reference on the source. Queue adds it, so a node applied at once is just deleted,
// while a queued one has to go through FreeNode.
CIGrTextureMod * NewNode (uint32_t modType, CIGrTexture2dData * target, CIGrTexture2dData * source) {
    ASSERT(target != source);
    ASSERT(!target->IsRenderTarget());
    ASSERT(!source || !source->IsRenderTarget());
    CIGrTextureMod * node = new CIGrTextureMod();
    node->m_modType = modType;
    node->m_target.data = target;
    node->m_source.data = source;
    return node;
}

void Queue (CIGrTextureMod * node) {
    Enqueue(node, node->m_target.data);
    if (CIGrTexture2dData * source = node->m_source.data) {
        // Keeps the source alive until the node is freed, even if every handle on it is closed in
        // the meantime.
        source->AddRef();
        Enqueue(node, source);
    }
    node->m_target.data->MarkChanged();
}

void Apply (CIGrTextureMod * node) {
    CIGrTexture2dData * target = node->m_target.data;
    // A target marked as having no valid source silently drops its modifications. A duplicate is
    // let through because it sets that mark itself, from its own source.
    if (!target->m_sourceValid && node->m_modType != GR_TEXMOD_DUPLICATE)
        return;
    switch (node->m_modType) {
        case GR_TEXMOD_ADJUST_COLOR: {
            const auto & a = node->m_args.adjust;
            ImgColorMatrix matrix;
            ImgColorMatrixIdentity(&matrix);
            // Each stage is skipped at its neutral values, brightness 0 with contrast 1 and hue 0
            // with saturation and value 1; with all of them neutral the matrix stays the identity.
            if (a.brightness != 0 || a.contrast != 1)
                ImgColorMatrixBrightnessContrast(&matrix, a.brightness, a.contrast);
            if (a.hue != 0 || a.saturation != 1 || a.value != 1)
                ImgColorMatrixHsv(&matrix, a.hue, a.saturation, a.value);
            if (target->m_bits)
                ImgAdjustColor(target->m_bits, target->m_format, target->m_dims, target->m_levels, &matrix);
            target->AddChangedLevel0();
            Spend(1);
            break;
        }
        case GR_TEXMOD_UNPACK_ALPHA:
            if (target->m_bits)
                ImgUnpackAlpha(target->m_bits, target->m_format, target->m_dims, target->m_levels,
                    node->m_args.unpack.half == 0);
            target->AddChangedLevel0();
            Spend(1);
            break;
        case GR_TEXMOD_BLIT: {
            const auto & b = node->m_args.blit;
            target->ProcessBlt(node->m_source.data, b.destPos, b.sourceRect, b.sourceLevel, b.bltFlags);
            break;
        }
        case GR_TEXMOD_REMOVE_LEVEL:
            target->ProcessRemoveLevel(node->m_args.removeLevel.markChanged != 0);
            break;
        case GR_TEXMOD_DUPLICATE:
            target->ProcessDuplicate(node->m_source.data);
            break;
        default:
            ASSERT_SWITCH(node->m_modType);
    }
}

// Applies the node at once when nothing holds it back, else queues it.
void Submit (CIGrTextureMod * node, bool mayApply) {
    // A node applied here never entered a queue, so a plain delete is enough.
    if (mayApply) {
        Apply(node);
        delete node;
    }
    else
        Queue(node);
}

CIGrTexture2dData * Writable (HGrTexture texture) {
    CIGrTexture * ptr = IGrTextureFromHandle(texture);
    ASSERT(ptr->m_data->GetTextureType() == DDI_TEXTURE_2D);
    ASSERT(ptr->m_data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT(!ptr->m_data->IsRenderTarget());
    // May swap the data behind the handle object for a copy, so m_data is read only afterwards; a
    // pointer taken earlier could still be the shared data.
    IGrTextureMakeWritable(ptr);
    return static_cast<CIGrTexture2dData *>(ptr->m_data);
}

} // namespace

//===========================================================================
// Module state
//===========================================================================
void IGrTextureModStartup () {
    s_mods = new GrTextureModState;
}

void IGrTextureModShutdown () {
    // Runs at the program's exit, after the id managers: what is still held goes with the
    // process, as any other texture left open.
    delete s_mods;
    s_mods = nullptr;
}

unsigned IGrTextureGetCopyCount () {
    return s_mods->copyCount;
}

void GrTextureResetBudget () {
    // Nothing else lowers the count, the end-of-frame walk included. Without this call, limited
    // modifications stay queued once the budget is spent.
    s_mods->budgetUsed = 0;
}

void GrTextureLimitModifications (bool on) {
    // The same maximum value stands for "no limit" in GrTextureModificationsLimited, so the two
    // have to change together.
    s_mods->budget = on ? GR_TEXTURE_MOD_BUDGET : GR_TEXTURE_NO_BUDGET;
}

bool GrTextureModificationsLimited () {
    return s_mods->budget != GR_TEXTURE_NO_BUDGET;
}

void IGrTextureModEndFrame () {
    CIGrTexture2dData * data = s_mods->pending.Head();
    while (data && BudgetLeft()) {
        // Applying can drop the last other reference on the data, whose list link is still read
        // after the call.
        data->AddRef();
        data->ApplyMods(false);
        // Applying may take this data and others out of the list: the walk goes on
        // from the start then, where every data still listed keeps its order.
        CIGrTexture2dData * next = data->m_pendingModLink.IsLinked() ? s_mods->pending.Next(data)
            : s_mods->pending.Head();
        data->Release();
        data = next;
    }
    TArray<HGrTexture> & held = s_mods->held;
    // Runs backwards so that removing an entry does not make the loop miss one; an empty array
    // ends it at once.
    for (unsigned i = held.Count(); i--;) {
        if (GrTextureIsPending(held[i]))
            continue;
        GrTextureDestroy(held[i]);
        held.RemoveAt(i);
    }
}

void GrTextureDestroyWhenDone (HGrTexture texture) {
    if (!texture)
        return;
    // Closing a texture with work outstanding is put off: the handle waits in the held list, which
    // the end-of-frame walk checks.
    if (GrTextureIsPending(texture))
        s_mods->held.Add(texture);
    else
        GrTextureDestroy(texture);
}

//===========================================================================
// Queues of a data
//===========================================================================
void CIGrTexture2dData::ApplyMods (bool force) {
    if (!m_modHead)
        return;
    // A node's reference on its source may be the last one on this very data, so it is held until
    // the loop is done with its members.
    AddRef();
    while (CIGrTextureMod * node = m_modHead) {
        if (!force && !BudgetLeft())
            break;
        if (!m_ready) {
            if (force)
                FinishLoad();
            // An unready texture blocks its queue, except for a duplicate that writes into it:
            // that node is what makes it ready, and waiting here would never end.
            if (!m_ready && !(node->m_modType == GR_TEXMOD_DUPLICATE && node->m_target.data == this))
                break;
        }
        CIGrTexture2dData * other = node->m_target.data == this ? node->m_source.data : node->m_target.data;
        if (other) {
            // The same exception seen from the source's side: the copy at the other end need not
            // be ready, since the duplicate is about to fill it.
            const bool otherNeedsReady = !(node->m_modType == GR_TEXMOD_DUPLICATE && other == node->m_target.data);
            if (force && (other->m_modHead != node || (otherNeedsReady && !other->m_ready))) {
                other->FinishLoad();
                // Nodes ahead of this one in the other queue go first, in order.
                if (other->m_modHead != node)
                    other->ApplyMods(true);
            }
            // The forced run on the other queue may have applied and freed this node already, so
            // the loop starts over before touching node or other again.
            if (m_modHead != node)
                continue;
            // Not at the head of the other queue, or the other texture still loading: the node
            // stays, and so does all that is queued behind it here.
            if (other->m_modHead != node || (otherNeedsReady && !other->m_ready))
                break;
        }
        Apply(node);
        FreeNode(node);
        if (other) {
            other->AddRef();
            other->ApplyMods(force);
            other->Release();
        }
    }
    Release();
}

void CIGrTexture2dData::DropMods () {
    // FreeNode takes each head out of both its queues, so modifications that only read from this
    // data vanish from their targets as well.
    while (m_modHead)
        FreeNode(m_modHead);
}

//===========================================================================
// The kinds
//===========================================================================
void CIGrTexture2dData::ProcessBlt (CIGrTexture2dData * source, Coord2u destPos, Rect2u sourceRect,
    unsigned sourceLevel, uint32_t bltFlags) {
    ASSERT(m_ready);
    ASSERT(source->m_ready);
    if (!source->m_sourceValid)
        return;
    // A blank texture that nothing was written into (every copy into it came from a
    // placeholder still waiting for its file) has nothing to give.
    if (!source->m_bits && !source->m_file)
        return;
    ASSERT(source->m_bits);
    if (sourceLevel >= source->m_levels) {
        LogMsg(2, "ProcessBlt(): Level offset beyond available level data");
        return;
    }
    // Clamp the point to the target and the rectangle to the source level and to the
    // room left at the point.
    const Coord2u levelDims = IGrTextureLevelDims(source->m_dims, sourceLevel);
    if (destPos.x > m_dims.x)
        destPos.x = m_dims.x;
    if (destPos.y > m_dims.y)
        destPos.y = m_dims.y;
    Rect2u r = sourceRect;
    if (r.x1 > levelDims.x)
        r.x1 = levelDims.x;
    if (r.y1 > levelDims.y)
        r.y1 = levelDims.y;
    // For example, a 64 x 64 source copied to x 96 of a 128 wide target has 32 texels of room, so
    // x1 drops from 64 to 32. The second test matters because the subtraction is unsigned: a
    // reversed rectangle would wrap to a huge width and be turned into a valid one, instead of
    // being dropped below.
    if (r.x1 - r.x0 > m_dims.x - destPos.x && r.x0 < r.x1)
        r.x1 = r.x0 + (m_dims.x - destPos.x);
    if (r.y1 - r.y0 > m_dims.y - destPos.y && r.y0 < r.y1)
        r.y1 = r.y0 + (m_dims.y - destPos.y);
    if (r.x0 >= r.x1 || r.y0 >= r.y1) {
        LogMsg(2, "ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }

    const bool hadBits = m_bits != nullptr;
    // True only at position 0, 0: any offset leaves less room than the level is wide or high, and
    // the rectangle was cut to that room above.
    const bool whole = !r.x0 && !r.y0 && r.x1 == levelDims.x && r.y1 == levelDims.y && levelDims.x == m_dims.x
        && levelDims.y == m_dims.y;
    if (!whole) {
        // Block formats convert whole blocks only: a rectangle that would cut one (a
        // small level of a file's block texture, say) is dropped, not asserted.
        Coord2u sourceBlock, destBlock;
        ImgFmtGetBlockSize(&sourceBlock, source->m_format);
        ImgFmtGetBlockSize(&destBlock, m_format);
        // Or-ing the edges lets one mask test them all. With 4 x 4 blocks, a 64 wide level and
        // edges 4 and 12 give 76, whose low two bits are clear; a 2 wide level sets one of them
        // and is dropped.
        const uint32_t sourceEdges = levelDims.x | r.x0 | r.x1, sourceRows = levelDims.y | r.y0 | r.y1;
        const uint32_t destEdges = destPos.x | (destPos.x + r.x1 - r.x0);
        const uint32_t destRows  = destPos.y | (destPos.y + r.y1 - r.y0);
        if ((sourceEdges & (sourceBlock.x - 1)) || (sourceRows & (sourceBlock.y - 1)) || (destEdges & (destBlock.x - 1))
            || (destRows & (destBlock.y - 1))) {
            LogMsg(2, "ProcessBlt(): Rectangle not on block boundaries");
            return;
        }
    }
    // Formats come from files: a pair and flags the image library has no conversion
    // for (a 32-bit picture taking a dye mask onto itself, say) is dropped, not asserted.
    if (!ImgBltLookup(m_format, source->m_format, bltFlags)
        && (!ImgBltLookup(GR_FORMAT_ARGB8888, source->m_format, 0) || !ImgBltLookup(m_format, GR_FORMAT_ARGB8888, bltFlags))) {
        LogMsg(2, "ProcessBlt(): No conversion for these formats and flags");
        return;
    }
    if (!m_bits) {
        m_bits = ImgAlloc(m_format, m_dims, m_levels, nullptr);
        if (!m_bits)
            return;
        // A partial blit leaves the rest of a new block unwritten, so all of it is cleared to zero
        // first.
        if (!whole)
            for (unsigned level = 0; level < m_levels; ++level)
                memset(m_bits[level], 0, (size_t)ImgCalcLevelSizeFmt(m_format, m_dims, level));
    }
    unsigned result = 0;
    if (whole) {
        // Source levels count from the chosen one. A source with 3 levels read from level 1 gives
        // 2; a target with 8 gets those, and levels 2 to 7 are generated.
        const unsigned sourceLeft = source->m_levels - sourceLevel;
        const unsigned n = sourceLeft < m_levels ? sourceLeft : m_levels;
        ImgBlt(m_bits, nullptr, m_format, nullptr, source->m_bits + sourceLevel, nullptr, source->m_format, nullptr,
            m_dims, n, bltFlags, &result);
        if (n < m_levels) {
            if (n == 1)
                DdiTrace("ProcessBlt(): Mip level generation required");
            IGrTextureGenerateLevels(m_bits, m_format, m_dims, n, m_levels);
        }
    }
    else
        IGrTextureBltRect(m_bits, m_format, destPos, m_dims, m_levels, source->m_bits + sourceLevel,
            source->m_format, r, levelDims, source->m_levels - sourceLevel, bltFlags, &result);
    if (result == IMG_BLT_TWO_PASS)
        GrPerfTraceNoBlitter(__FILE__, __LINE__, "ProcessBlt()", m_format, source->m_format, bltFlags);

    // Bits that did not exist before make the whole texture new. The flag was taken before the
    // allocation above, since m_bits is set by now either way.
    if (!hadBits)
        MarkChanged();
    else if (sourceLevel)
        AddChangedLevel0();
    else {
        const Rect2u changed = { destPos.x, destPos.y, destPos.x + (r.x1 - r.x0), destPos.y + (r.y1 - r.y0) };
        AddChangedRect(changed);
    }
    // Only blending blits cost budget, judged by the full size of the source and not by the
    // rectangle: 64 x 64 costs 1, 128 x 16 costs 10.
    if (bltFlags & GR_BLT_BLEND)
        Spend(source->m_dims.x > BLEND_SMALL_SIDE || source->m_dims.y > BLEND_SMALL_SIDE ? BLEND_COST_LARGE
            : BLEND_COST_SMALL);
}

void CIGrTexture2dData::ProcessRemoveLevel (bool markChanged) {
    Coord2u block;
    // While there is no image the format is GR_FORMATS, which has no block size, so ARGB8888
    // stands in for it.
    ImgFmtGetBlockSize(&block, m_format < GR_FORMATS ? m_format : GR_FORMAT_ARGB8888);
    // Neither side may shrink below one block: an 8 x 8 DXT1 texture with 4 levels becomes 4 x 4
    // with 3, and the next removal is refused.
    if (m_levels <= 1 || m_dims.x == block.x || m_dims.y == block.y) {
        LogMsg(2, "ProcessRemoveLevel(): Attempted to remove last level");
        return;
    }
    const Coord2u dims = IGrTextureLevelDims(m_dims, 1);
    if (m_bits) {
        // A failed allocation returns before anything has changed, so bits, size and level count
        // still match.
        void ** bits = ImgAlloc(m_format, dims, m_levels - 1, nullptr);
        if (!bits)
            return;
        ImgBlt(bits, nullptr, m_format, nullptr, m_bits + 1, nullptr, m_format, nullptr, dims, m_levels - 1, 0,
            nullptr);
        // The old block is the source of the copy above and can only go after it.
        GrImageFree(m_bits);
        m_bits = bits;
    }
    m_dims = dims;
    --m_levels;
    if (markChanged)
        MarkChanged();
}

void CIGrTexture2dData::ProcessDuplicate (CIGrTexture2dData * source) {
    ASSERT(!m_bits);
    m_format      = source->m_format;
    m_dims        = source->m_dims;
    m_sourceValid = source->m_sourceValid;
    // The copy's level count follows its own flags, not the source: a 256 x 256 source with one
    // level gives a chain of 9, of which 8 are left to the generator.
    m_levels      = (m_flags & GR_TEXTURE_SINGLE_LEVEL) ? 1 : ImgCalcLevelCount(m_dims);
    if (source->m_bits) {
        m_bits = ImgAlloc(m_format, m_dims, m_levels, nullptr);
        if (m_bits) {
            const unsigned n = source->m_levels < m_levels ? source->m_levels : m_levels;
            ImgBlt(m_bits, nullptr, m_format, nullptr, source->m_bits, nullptr, m_format, nullptr, m_dims, n, 0,
                nullptr);
            IGrTextureGenerateLevels(m_bits, m_format, m_dims, n, m_levels);
        }
    }
    // Ready even when the source had no bits, so that modifications queued behind the duplicate
    // can proceed.
    m_ready = 1;
    m_changed = 0;
    MarkChanged();
}

//===========================================================================
// Copy-on-write
//===========================================================================
void IGrTextureMakeWritable (CIGrTexture * texture) {
    CIGrTexture2dData * data = static_cast<CIGrTexture2dData *>(texture->m_data);
    if (data->m_ownerCount <= 1) {
        // Written in place: later requests of its file get data of their own.
        if (data->m_file)
            data->m_file->LeaveCache();
        return;
    }
    ASSERT(!(data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE));
    CIGrTexture2dData * copy = new CIGrTexture2dData(data->m_flags);
    // Detaching may give up the handle object's reference, and the data is still needed as the
    // duplicate's source; a queued node has taken its own reference by the time this one is
    // released.
    data->AddRef();
    data->DetachOwner(texture);
    copy->AttachOwner(texture, false);
    texture->m_data = copy;
    CIGrTextureMod * node = NewNode(GR_TEXMOD_DUPLICATE, copy, data);
    // If the source is still loading or has work queued, the copy stays empty for now. The
    // duplicate at the head of its queue keeps IsReadyNoMods false, so later modifications line up
    // behind it.
    Submit(node, data->IsReadyNoMods());
    ++s_mods->copyCount;
    data->Release();
}

//===========================================================================
// Modifications through handles
//===========================================================================
void GrTextureBlt (HGrTexture dest, Coord2u destPos, HGrTexture source, const Rect2u & sourceRect,
    unsigned sourceLevel, uint32_t bltFlags) {
    CIGrTexture2dData * target = Writable(dest);
    CIGrTexture * sourcePtr = IGrTextureFromHandle(source);
    ASSERT(sourcePtr->m_data->GetTextureType() == DDI_TEXTURE_2D);
    // Read after Writable: when both handles shared one data, the target has its own copy by now,
    // as NewNode requires two different ones.
    CIGrTexture2dData * from = static_cast<CIGrTexture2dData *>(sourcePtr->m_data);
    CIGrTextureMod * node = NewNode(GR_TEXMOD_BLIT, target, from);
    node->m_args.blit.destPos     = destPos;
    node->m_args.blit.sourceRect  = sourceRect;
    node->m_args.blit.sourceLevel = sourceLevel;
    node->m_args.blit.bltFlags    = bltFlags;
    // Going straight ahead with an earlier node still queued on either side would break the order
    // of requests, so both queues must be empty.
    Submit(node, target->IsReadyNoMods() && from->IsReadyNoMods() && BudgetLeft());
}

void GrTextureCopy (HGrTexture dest, Coord2u destPos, HGrTexture source, uint32_t bltFlags) {
    // The oversized rectangle is clamped to the source when the blit is applied, so the source's
    // size need not be known yet.
    const Rect2u all = { 0, 0, 0xFFFFFFFF, 0xFFFFFFFF };
    GrTextureBlt(dest, destPos, source, all, 0, bltFlags);
}

void GrTextureAdjustColor (HGrTexture texture, float brightness, float contrast, float hue, float saturation,
    float value) {
    CIGrTexture2dData * target = Writable(texture);
    CIGrTextureMod * node = NewNode(GR_TEXMOD_ADJUST_COLOR, target, nullptr);
    node->m_args.adjust.brightness = brightness;
    node->m_args.adjust.contrast   = contrast;
    node->m_args.adjust.hue        = hue;
    node->m_args.adjust.saturation = saturation;
    node->m_args.adjust.value      = value;
    Submit(node, target->IsReadyNoMods() && BudgetLeft());
}

void GrTextureUnpackAlpha (HGrTexture texture, unsigned half) {
    CIGrTexture2dData * target = Writable(texture);
    CIGrTextureMod * node = NewNode(GR_TEXMOD_UNPACK_ALPHA, target, nullptr);
    node->m_args.unpack.half = half ? 1 : 0;
    Submit(node, target->IsReadyNoMods() && BudgetLeft());
}

void GrTextureRemoveLevel (HGrTexture texture, bool markChanged) {
    CIGrTexture2dData * target = Writable(texture);
    CIGrTextureMod * node = NewNode(GR_TEXMOD_REMOVE_LEVEL, target, nullptr);
    node->m_args.removeLevel.markChanged = markChanged ? 1 : 0;
    // Unlike the other kinds, a removal does not look at the budget when it can run at once;
    // queued, it waits for the budget in the unforced walk.
    Submit(node, target->IsReadyNoMods());
}
