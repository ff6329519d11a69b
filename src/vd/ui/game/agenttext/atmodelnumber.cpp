// Text over agents: floating numbers, drawn as one model of digit cells with an
// optional skill icon beside them or the skill's name above them (see agenttext.h).
#include "vd/ui/game/agenttext/atlocal.h"
#include <algorithm>
#include <cstdlib>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtex.h"
#include "vd/ui/uiicon.h"

namespace {

const unsigned NUMBER_MATERIALS    = 5;
// BuildModel picks a material by its index in this list, so the order matters and the ids need not
// ascend.
const uint32_t NUMBER_ART[]        = { 265565, 265566, 265569, 265567, 265568 };
static_assert(sizeof(NUMBER_ART) / sizeof(NUMBER_ART[0]) == NUMBER_MATERIALS, "number art out of step");
const uint32_t NUMBER_TEX_OP       = 7;
const uint32_t NUMBER_TEX_ARG      = 18;
const uint32_t NUMBER_FLAGS        = 0x3E0;
const uint32_t NUMBER_SORT         = 11;
// Cells 0 to 9 are the digits themselves. The sheet is four cells wide, so the minus sits in
// column 2 of row 2, at u = 0.5, v = 0.5.
const uint32_t CELL_MINUS          = 10;
const uint32_t CELL_PLUS           = 11;
const float    CELL                = 32;
const float    ADVANCE             = 16;        // characters overlap by half their cell
const float    HEIGHT              = 52;
const float    ICON_GAP            = 10;
const float    ICON_WIDTH          = 42;        // the icon and its gap
const uint32_t ICON_MODE_ICON      = 1;
const uint32_t ICON_MODE_LABEL     = 2;
const uint32_t HOSTILE             = 3;
const uint32_t LABEL_FRIEND        = 0xFFFFFF00;
const uint32_t LABEL_FOE           = 0xFFFF8080;
const uint32_t CHILD_LABEL         = 2;
const uint32_t LABEL_STYLES        = 0x184200;
const uint32_t TEXT_OPTION         = 0x10;
const float    LABEL_Y             = -20;
const float    START_Y             = -20;
const uint32_t FVF_POSITION_TEX1   = 0x101;

// Shared by all number floaters, which must not destroy them; AtModelShutdown does.
HGrMaterial     s_numberMaterials[NUMBER_MATERIALS];
HFrameImageList s_skillIcons;

// The field order has to match FVF_POSITION_TEX1, since the array goes to GrGeosetCreate as raw
// memory.
struct Vertex {
    float x, y, z, u, v;
};

// A 32 x 32 quad at x with the texture rectangle {u0, v0}..{u1, v1}.
void AddQuad (TArray<Vertex> * vertices, TArray<uint16_t> * indices, float x, float u0, float v0, float u1, float v1) {
    const uint16_t base = (uint16_t)vertices->Count();
    vertices->Add({ x, 0, 0, u0, v1 });
    vertices->Add({ x + CELL, 0, 0, u1, v1 });
    vertices->Add({ x, CELL, 0, u0, v0 });
    vertices->Add({ x + CELL, CELL, 0, u1, v0 });
    for (uint16_t i : { 0, 1, 2, 2, 1, 3 })
        indices->Add((uint16_t)(base + i));
}

// A source that no longer validates counts as not friendly.
bool Friendly (uint32_t source) {
    const AtServices & world = AtWorld();
    return world.validate(source) && world.allegiance(source) != HOSTILE;
}

} // namespace

void AtModelStartup () {
    for (unsigned i = 0; i < NUMBER_MATERIALS; ++i) {
        ASSERT(!s_numberMaterials[i]);
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(NUMBER_ART[i], path);
        HGrTexture texture = GrTextureCreateFromFile(path, 0);
        s_numberMaterials[i] = GrMaterialCreate(1, &texture, &NUMBER_TEX_OP, &NUMBER_TEX_ARG, nullptr, nullptr,
            NUMBER_FLAGS, NUMBER_SORT);
        // Closed only after the material has been made from it; the material is what stays.
        if (texture)
            HandleClose((HHandle)texture);
    }
    s_skillIcons = UiIconCreateImageList(1, 1);
    AtModelSplinesStartup();
}

// Clears every handle as well, so that a later AtModelStartup passes its assert and a floater
// destroyed afterwards sees no icon list and skips freeing its image.
void AtModelShutdown () {
    for (HGrMaterial & material : s_numberMaterials) {
        GrMaterialDestroy(material);
        material = nullptr;
    }
    if (s_skillIcons)
        FrameImageListDestroy(s_skillIcons);
    s_skillIcons = nullptr;
}

// Every digit shows, however many there are: the model widens with the number.
unsigned AtNumberCells (int32_t value, uint8_t cells[], unsigned capacity) {
    ASSERT(capacity >= 11);
    // Zero is shown without a sign, and the digit loop below would produce nothing for it.
    if (!value) {
        cells[0] = 0;
        return 1;
    }
    // Negating in unsigned arithmetic keeps the lowest int32_t value correct, giving 2147483648
    // where a signed negation would overflow.
    uint32_t n = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    uint8_t digits[10];
    unsigned count = 0;
    for (; n; n /= 10)
        digits[count++] = (uint8_t)(n % 10);
    unsigned c = 0;
    cells[c++] = (uint8_t)(value < 0 ? CELL_MINUS : CELL_PLUS);
    while (count)
        cells[c++] = digits[--count];
    return c;
}

//===========================================================================
// CAtModelNumber
//===========================================================================
CAtModelNumber::~CAtModelNumber () {
    if (m_skillImage != (uint32_t)-1 && s_skillIcons)
        FrameImageListFreeImage(s_skillIcons, m_skillImage);
}

// Sets m_size afresh, so it must run before BuildModel adds the icon's width. The caller owns the
// returned geoset. Four cells give an origin of -32, quads at -32, -16, 0 and 16, and a width of
// 64.
GrGeosetHandle * CAtModelNumber::BuildDigits () {
    uint8_t cells[11];
    const unsigned c = AtNumberCells(m_value, cells, 11);
    const float origin = -(CELL / 4) * c;
    m_size = { ADVANCE * c, HEIGHT };
    TArray<Vertex> vertices;
    TArray<uint16_t> indices;
    for (unsigned i = 0; i < c; ++i) {
        ASSERT(cells[i] < FLOATER_CHARACTERS && "floaterIndex < FLOATER_CHARACTERS");
        // The integer remainder and quotient give the column and row in the sheet: cell 7 is
        // column 3, row 1, hence u = 0.75 and v = 0.25.
        const float u = (cells[i] % 4) * 0.25f, v = (cells[i] / 4) * 0.25f;
        AddQuad(&vertices, &indices, origin + ADVANCE * i, u, v, u + 0.25f, v + 0.25f);
    }
    return GrGeosetCreate(vertices.Count(), FVF_POSITION_TEX1, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
}

void CAtModelNumber::BuildModel () {
    // A second build would overwrite the image index and lose the first allocation.
    ASSERT(m_skillImage == (uint32_t)-1);
    unsigned material;
    // For kind 0 the sign decides, and zero counts with the negatives: material 4 from a friendly
    // source, 3 otherwise. Other kinds ignore value and source.
    if (m_kind == 0)
        material = m_value > 0 ? 0 : Friendly(m_source) ? 4 : 3;
    else
        material = m_kind == 2 ? 1 : 2;
    GrGeosetHandle * geosets[2] = { BuildDigits(), nullptr };
    GrMaterialHandle * materials[2] = { s_numberMaterials[material], nullptr };
    uint32_t count = 1;
    if (m_iconMode == ICON_MODE_ICON && m_skill && s_skillIcons) {
        m_skillImage = FrameImageListAllocImage(s_skillIcons);
        UiIconSetSkill(s_skillIcons, m_skillImage, m_skill, 0);
        FramePointF dims = {}, pos = {};
        materials[1] = FrameImageListGetImage(s_skillIcons, m_skillImage, &dims, &pos);
        // The count is needed again to place the icon right of the digits: with four cells it
        // starts at 32 + 10 = 42.
        uint8_t cells[11];
        const unsigned c = AtNumberCells(m_value, cells, 11);
        TArray<Vertex> vertices;
        TArray<uint16_t> indices;
        AddQuad(&vertices, &indices, (CELL / 4) * c + ICON_GAP, pos.x, pos.y, pos.x + dims.x, pos.y + dims.y);
        geosets[1] = GrGeosetCreate(vertices.Count(), FVF_POSITION_TEX1, vertices.Ptr(), indices.Count(),
            indices.Ptr(), 0);
        m_size.w += ICON_WIDTH;
        count = 2;
    }
    // A model is made only if each part it counts is complete. Otherwise m_model stays null and
    // Tick removes the floater, so an icon that fails also drops the digits.
    if (geosets[0] && materials[0] && (count == 1 || (geosets[1] && materials[1])))
        m_model = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    for (GrGeosetHandle * geoset : geosets)
        if (geoset)
            HandleClose((HHandle)geoset);
    // Only the icon's material is released; materials[0] belongs to the shared set.
    if (materials[1])
        GrMaterialDestroy(materials[1]);
}

void CAtModelNumber::Create (const void * record) {
    const AtModelNumberCreate & create = *(const AtModelNumberCreate *)record;
    m_kind = create.kind;
    m_skill = create.skill;
    m_iconMode = create.iconMode;
    m_source = create.source;
    m_value = create.value;
    m_offset.y = START_Y;
    m_size = {};
    m_time = 0;
    // Must agree with the rows of SPLINE_SETS; a value of 0 uses the second one.
    m_spline = m_value > 0 ? 0 : 1;
    // Reads the kind, skill, icon mode, source and value stored above.
    BuildModel();
    if (m_skill && m_iconMode == ICON_MODE_LABEL) {
        const CtlTextCreateParam param = { AtCodedText(create.label, "skill label") };
        const FrameId label = FrameCreate(m_frameId, LABEL_STYLES, CHILD_LABEL, CtlTextProc, (void *)&param, nullptr);
        const uint32_t color = Friendly(m_source) ? LABEL_FRIEND : LABEL_FOE;
        // The colour is passed by address, whereas the draw flags on the next call travel in the
        // pointer value itself.
        FrameSendMsg(label, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
        FrameSendMsg(label, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)TEXT_OPTION, nullptr);
        FrameSetTextStyle(label, create.labelStyle);
        FrameSizeF size = {};
        FrameMeasure(label, &size, { 0, 0 });
        // Centres the label on the number's width, so it has to come before m_size is widened. A
        // label 100 wide over a number 64 wide starts at x = -18.
        FrameSetRect(label, { -(size.w - m_size.w) / 2, LABEL_Y }, size);
        m_size.w = std::max(m_size.w, size.w);
        m_size.h += size.h;
    }
    // Comes last because the scaled rectangle and the spacing use the size with the label
    // included.
    Start();
}

uint32_t CAtModelNumber::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId != FRAME_MSG_CREATE)
        return CAtModelFloat::OnMsg(hdr, data, result);
    // For this message data points to a pointer to the record, not to the record itself.
    const AtModelNumberCreate * create = data ? *(const AtModelNumberCreate * const *)data : nullptr;
    ASSERT(create && "msg.createParam");
    // Set before Create, which ends in Start, where the agent's position is read.
    m_agent = create->agent;
    Create(create);
    return 0;
}

uint32_t AtModelNumberProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAtModelNumber>(hdr, data, result);
}
