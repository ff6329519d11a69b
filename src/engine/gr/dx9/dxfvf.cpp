// Vertex formats on the Direct3D side: the core's GR_FVF words become Direct3D FVF codes
// (with three bits of the driver's own for tangents, bitangents and the packed tangent
// frame), and a code is made current through SetFVF or a vertex declaration cached per
// device.
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grfvf.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"

namespace {

const uint32_t DX_FVF_PRIVATE_BITS = D3DFVF_TANGENT | D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME;
const uint32_t DX_FVF_SKINNED      = D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR;

// The rows of the mapping, tried in order: each takes its GR_FVF bits away.
struct FvfRow {
    uint32_t grfvf;
    uint32_t fvf;
};
const FvfRow s_fvfRows[] = {
    { GR_FVF_POSITION | GR_FVF_GROUP, DX_FVF_SKINNED },
    { GR_FVF_POSITION,                D3DFVF_XYZ },
    { GR_FVF_NORMAL,                  D3DFVF_NORMAL },
    { GR_FVF_TANGENT,                 D3DFVF_TANGENT },
    { GR_FVF_BITANGENT,               D3DFVF_BITANGENT },
    { GR_FVF_DIFFUSE,                 D3DFVF_DIFFUSE },
    { GR_FVF_TANGENT_FRAME,           D3DFVF_TANGENT_FRAME },
};

} // namespace

// A cached declaration of a device.
struct DxDecl {
    uint32_t                      code;
    IDirect3DVertexDeclaration9 * decl;
    THashLink<DxDecl>             link;
};

struct DxDeclCache {
    THash<DxDecl> table;
    DxDeclCache () { table.Init(&DxDecl::link, &DxDecl::code); }
};

uint32_t DxFvfFromGr (uint32_t grfvf) {
    const uint32_t frameParts = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    if ((grfvf & GR_FVF_TANGENT_FRAME) && (grfvf & frameParts)) {
        LogMsg(2, "Vertex format 0x%x: a packed tangent frame beside a normal, tangent or bitangent", grfvf);
        return 0;
    }
    uint32_t fvf = 0;
    uint32_t rest = grfvf & ~GR_FVF_TEXCOORD_MASK;
    for (const FvfRow & row : s_fvfRows) {
        if ((rest & row.grfvf) == row.grfvf) {
            fvf  |= row.fvf;
            rest &= ~row.grfvf;
        }
    }
    if (rest) {
        LogMsg(2, "Vertex format 0x%x: bits 0x%x have no Direct3D form", grfvf, rest);
        return 0;
    }
    if (const uint32_t sets = grfvf & GR_FVF_TEXCOORD_MASK)
        fvf |= (uint32_t)(MathHighBitPos(sets) - 7) << D3DFVF_TEXCOUNT_SHIFT;
    return fvf;
}

unsigned DxFvfTexCount (uint32_t fvf) {
    return (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
}

unsigned DxFvfBuildElements (uint32_t fvf, D3DVERTEXELEMENT9 elements[DX_DECL_ELEMENTS_MAX]) {
    unsigned count  = 0;
    WORD     offset = 0;
    auto add = [&] (BYTE type, BYTE usage, WORD bytes) {
        elements[count++] = D3DVERTEXELEMENT9{ 0, offset, type, D3DDECLMETHOD_DEFAULT, usage, 0 };
        offset = (WORD)(offset + bytes);
    };
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 12);
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 4);
    if (fvf & D3DFVF_NORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 12);
    // The colour lies before the tangents: the buffers hold the core's own vertex
    // layout (converted or copied by the core), which keeps it right after the normal.
    if (fvf & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 4);
    if (fvf & D3DFVF_TANGENT)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 12);
    if (fvf & D3DFVF_BITANGENT)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 12);
    if (fvf & D3DFVF_TANGENT_FRAME) {
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 4);
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 4);
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 4);
    }
    for (unsigned set = 0, sets = DxFvfTexCount(fvf); set < sets; ++set) {
        add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 8);
        elements[count - 1].UsageIndex = (BYTE)set;
    }
    elements[count++] = D3DVERTEXELEMENT9 D3DDECL_END();
    return count;
}

uint32_t DxFvfGetStride (uint32_t fvf) {
    D3DVERTEXELEMENT9 elements[DX_DECL_ELEMENTS_MAX];
    const unsigned    count = DxFvfBuildElements(fvf, elements);
    const D3DVERTEXELEMENT9 & last = elements[count - 2];
    return last.Offset + (last.Type == D3DDECLTYPE_FLOAT3 ? 12 : last.Type == D3DDECLTYPE_FLOAT2 ? 8 : 4);
}

bool DxFvfSet (DxContext * context, uint32_t fvf) {
    IDirect3DDevice9 * device = context->device;
    if (!(fvf & DX_FVF_PRIVATE_BITS)) {
        DX_CHECK(device->SetFVF(fvf));
        return true;
    }
    ASSERT(!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT)));
    if (!context->declCache)
        context->declCache = new DxDeclCache;
    THash<DxDecl> & table = context->declCache->table;
    DxDecl * entry = table.FindU32(fvf);
    if (!entry) {
        D3DVERTEXELEMENT9 elements[DX_DECL_ELEMENTS_MAX];
        DxFvfBuildElements(fvf, elements);
        IDirect3DVertexDeclaration9 * decl = nullptr;
        if (FAILED(device->CreateVertexDeclaration(elements, &decl)))
            return false;   // nothing cached: the next draw tries again
        entry = new DxDecl{ fvf, decl, {} };
        table.Add(entry, HashU32(fvf));
    }
    DX_CHECK(device->SetVertexDeclaration(entry->decl));
    return true;
}

void DxFvfFreeDecls (DxContext * context) {
    DxDeclCache * cache = context->declCache;
    if (!cache)
        return;
    while (DxDecl * entry = cache->table.Head()) {
        cache->table.Remove(entry);
        entry->decl->Release();
        delete entry;
    }
    delete cache;
    context->declCache = nullptr;
}
