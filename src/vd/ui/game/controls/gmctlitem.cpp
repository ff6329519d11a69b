// The item image control and its placeholder child.
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vd/composite/composite.h"
#include "vd/const/constitem.h"
#include "vd/item/itemcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/gmtipitem.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uiicon.h"

namespace {

//===========================================================================
// Geometry: one quad per model, in icon units
//===========================================================================
enum EItemModel {
    // The values index m_models and sm_iconGeosets. The digits must stay last, as they take four
    // places in a row: 6 + 4 = 10 models.
    ITEM_MODEL_FRAME,
    ITEM_MODEL_KEY,
    ITEM_MODEL_ICON,
    ITEM_MODEL_OVERLAY,
    ITEM_MODEL_MARK,
    ITEM_MODEL_BADGE,
    ITEM_MODEL_DIGIT,           // 6..9
    ITEM_MODELS = ITEM_MODEL_DIGIT + 4,
};
// Must agree with the 4 in ITEM_MODELS: Draw adds a digit's place to ITEM_MODEL_DIGIT.
const unsigned ITEM_DIGITS = 4;

struct Quad {
    float x0, y0, x1, y1;       // position
    float u0, v0, u1, v1;       // texture rectangle (v0 at the top)
};
// The cell's rectangle of an atlas, counted row by row.
Quad Cell (float x0, float y0, float x1, float y1, float atlasW, float atlasH, float cellW, float cellH, unsigned cell) {
    // Whole cells only: the digit atlas has 128 / 20 = 6 columns. Cell 11 is column 5 of row 1,
    // its corner at (100, 20), giving u 0.78125 to 0.9375 and v 0.3125 to 0.625.
    const unsigned columns = (unsigned)(atlasW / cellW);
    const float cx = (float)(cell % columns) * cellW, cy = (float)(cell / columns) * cellH;
    return { x0, y0, x1, y1, cx / atlasW, cy / atlasH, (cx + cellW) / atlasW, (cy + cellH) / atlasH };
}

// The frame and overlay art: 128 x 128 atlases of 52 x 64 cells, cell 0 inset by half a
// texel; the cell is chosen by a translation to its corner.
const float FRAME_ATLAS = 128, FRAME_CELL_W = 52, FRAME_CELL_H = 64;
const float KEY_ATLAS = 128, KEY_CELL = 24;
const float DIGIT_ATLAS_W = 128, DIGIT_ATLAS_H = 64, DIGIT_CELL = 20;
const unsigned MARK_CELL = 11;

// Positions are fractions of the icon's height with y upwards; Draw scales them to the frame.
// Models whose cell changes are built on cell 0 and moved by a texture translation.
Quad QuadOf (unsigned model) {
    const float half = 0.5f / FRAME_ATLAS;
    switch (model) {
        case ITEM_MODEL_FRAME:
        case ITEM_MODEL_OVERLAY:
            // One texel narrower and lower than the cell: u runs to 52/128 - 1/128 = 0.3984375.
            // With the half texel that Draw adds as inset, sampling stays half a texel inside the
            // cell on all sides.
            return { 0, 0, 0.734375f, 1, 0, 0, FRAME_CELL_W / FRAME_ATLAS - 2 * half, FRAME_CELL_H / FRAME_ATLAS - 2 * half };
        case ITEM_MODEL_KEY:
            return Cell(0.34375f, -0.03125f, 0.84375f, 0.46875f, KEY_ATLAS, KEY_ATLAS, KEY_CELL, KEY_CELL, 0);
        case ITEM_MODEL_ICON:
            return { 0, 0, 0.8125f, 1, 0, 0, 0.8125f, 1 };
        case ITEM_MODEL_MARK:
            return Cell(0.4375f, 0.0625f, 0.75f, 0.375f, DIGIT_ATLAS_W, DIGIT_ATLAS_H, DIGIT_CELL, DIGIT_CELL, MARK_CELL);
        case ITEM_MODEL_BADGE:
            return { 0.3125f, 0, 0.8125f, 0.5f, 0, 0, 1, 1 };
        default: {
            ASSERT(model < ITEM_MODELS);
            // Places are 12/64 = 0.1875 apart while a quad is 0.3125 wide, so neighbouring digits
            // overlap by 0.125. The fourth starts at 0.5625.
            const float x0 = 12.0f * (float)(model - ITEM_MODEL_DIGIT) / 64;
            return Cell(x0, 0.625f, x0 + 0.3125f, 0.9375f, DIGIT_ATLAS_W, DIGIT_ATLAS_H, DIGIT_CELL, DIGIT_CELL, 0);
        }
    }
}

// The translation to a cell's corner, from cell 0.
MathVec3 CellOffset (float atlasW, float atlasH, float cellW, float cellH, unsigned cell, float inset) {
    // Must count columns as Cell does. In the frame atlas there are 128 / 52 = 2, so cell 3 is
    // column 1 of row 1 and moves by (0.40625, 0.5) plus the inset.
    const unsigned columns = (unsigned)(atlasW / cellW);
    return { (float)(cell % columns) * cellW / atlasW + inset, (float)(cell / columns) * cellH / atlasH + inset, 0 };
}

HGrGeoset QuadGeoset (const Quad & q) {
    // Position y grows upwards and v downwards, so the lower vertices take v1 and the upper ones
    // v0.
    const float vertices[4][5] = {
        { q.x0, q.y0, 0, q.u0, q.v1 }, { q.x1, q.y0, 0, q.u1, q.v1 },
        { q.x0, q.y1, 0, q.u0, q.v0 }, { q.x1, q.y1, 0, q.u1, q.v0 },
    };
    // Two triangles sharing the edge 1-2, wound the same way.
    static const uint16_t s_indices[6] = { 0, 2, 1, 1, 2, 3 };
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, s_indices, 0);
}

//===========================================================================
// Class statics
//===========================================================================
enum EItemMaterial {
    MAT_FRAME, MAT_MARK, MAT_KEY, MAT_PLACEHOLDER, MAT_BADGE, MAT_OVERLAY, MAT_DIGIT, ITEM_MATERIALS,
};
// One row per EItemMaterial, in the same order. The assertion below checks only the number of
// rows, so a new material needs its row at the matching place.
struct MaterialArt {
    uint32_t fileId;
    uint32_t arg;
};
const MaterialArt s_materialArt[] = {
    { 108152, 2458 },           // MAT_FRAME
    { 107278, 410 },            // MAT_MARK: the digit atlas
    { 143031, 2458 },           // MAT_KEY
    { UI_ICON_FILE_PLACEHOLDER, 410 },  // MAT_PLACEHOLDER
    { 337391, 410 },            // MAT_BADGE
    { 108154, 2458 },           // MAT_OVERLAY
    { 107278, 2458 },           // MAT_DIGIT
};
static_assert(ARRSIZE(s_materialArt) == ITEM_MATERIALS, "s_materialArt out of step with EItemMaterial");
const uint32_t ITEM_TEXOP            = 7;
const uint32_t ITEM_TEXTURE_FLAGS    = 48;
const uint32_t ITEM_MATERIAL_FLAGS   = 0x3E2;
const uint32_t ITEM_ICON_ARG         = 410;
const unsigned ITEM_RENDER_LAYER     = 5;       // the request that rebuilds the slot
const unsigned ITEM_GRAPHICS_LAYER   = 6;
const float    ITEM_SCALE            = 1.1111112f;
const uint32_t ITEM_PREF_RARITY      = 88;

// Shared by all item images, and made and destroyed with the class. An image creates its own
// models from them and must not destroy these handles.
HGrMaterial sm_materials[ITEM_MATERIALS];
HGrGeoset   sm_iconGeosets[ITEM_MODELS];

// The caller keeps its texture handle and still has to destroy it; both callers do so straight
// after.
HGrMaterial MaterialOf (HGrTexture texture, uint32_t arg) {
    return GrMaterialCreate(1, &texture, &ITEM_TEXOP, &arg, nullptr, nullptr, ITEM_MATERIAL_FLAGS, 0);
}

void ClassRegister () {
    for (unsigned i = 0; i < ITEM_MATERIALS; ++i) {
        // Holds on a second registration too, because ClassShutdown sets the handles back to null.
        ASSERT(!sm_materials[i]);
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(s_materialArt[i].fileId, path);
        HGrTexture texture = GrTextureCreateFromFile(path, ITEM_TEXTURE_FLAGS);
        sm_materials[i] = MaterialOf(texture, s_materialArt[i].arg);
        GrTextureDestroy(texture);
    }
    for (unsigned i = 0; i < ITEM_MODELS; ++i) {
        ASSERT(!sm_iconGeosets[i]);
        sm_iconGeosets[i] = QuadGeoset(QuadOf(i));
    }
}

void ClassShutdown () {
    for (HGrMaterial & material : sm_materials) {
        GrMaterialDestroy(material);
        material = nullptr;
    }
    for (HGrGeoset & geoset : sm_iconGeosets) {
        if (geoset)
            HandleClose((HHandle)geoset);
        geoset = nullptr;
    }
}

// Which material each model draws with (the icon's is the object's).
EItemMaterial ModelMaterial (unsigned model) {
    // The default is meant for the four digit places. The icon would land there as well, so Draw
    // leaves it out when it asks.
    switch (model) {
        case ITEM_MODEL_FRAME:   return MAT_FRAME;
        case ITEM_MODEL_KEY:     return MAT_KEY;
        case ITEM_MODEL_OVERLAY: return MAT_OVERLAY;
        case ITEM_MODEL_MARK:    return MAT_MARK;
        case ITEM_MODEL_BADGE:   return MAT_BADGE;
        default:                 return MAT_DIGIT;
    }
}

void SetTranslation (HGrModel model, const MathVec3 & offset) {
    // Built on a pushed identity and popped again, so the offset replaces the model's former one
    // and the transform stack is left as it was.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// The item's flags and file by type; false when the tables do not hold it.
bool ItemInfo (uint32_t itemId, uint32_t type, uint32_t * flags, uint32_t * fileId) {
    *flags = 0;
    *fileId = 0;
    // The type decides which table the id belongs to; the same number means different things in
    // each. The outputs are already zero here, so a failed lookup leaves both at 0.
    switch (type) {
        case GM_CTL_ITEM_INVENTORY:
            if (const ItemData * data = ItemCliGetData(itemId)) {
                *flags = data->flags;
                *fileId = data->fileId;
                return true;
            }
            return false;
        case GM_CTL_ITEM_PVP:
            // The id is checked before the table is read.
            if (itemId >= ITEM_PVP_ITEM_COUNT)
                return false;
            *flags = ConstItemPvpGetItem(itemId).itemFlags;
            *fileId = ConstItemPvpGetItem(itemId).fileId;
            return true;
        case GM_CTL_ITEM_UNLOCK:
            if (itemId >= ITEM_PVP_UNLOCK_COUNT)
                return false;
            *flags = ConstItemPvpGetUnlock(itemId).itemFlags;
            *fileId = ConstItemPvpGetUnlock(itemId).fileId;
            return true;
        default:
            return false;
    }
}

uint32_t FileIdOf (uint32_t itemId, uint32_t type) {
    uint32_t flags, fileId;
    if (!ItemInfo(itemId, type, &flags, &fileId))
        return 0;
    // For a composite item the table's id is not the file itself; the composite system gives the
    // file to look for. Zero means no file.
    return flags & ITEM_FLAG_COMPOSITE ? CompositeGetGeometry(fileId) : fileId;
}

//===========================================================================
// Item image
//===========================================================================
const uint32_t ITEM_CHILD_PENDING = 0;

// The material is lent for the creation only; CItemPending makes its own duplicate.
struct PendingCreate {
    uint32_t    itemId;
    uint32_t    type;
    HGrMaterial material;
};

// An item slot rebuilt from its fields at each draw. Messages change the id, flags, key or count,
// and most just invalidate the content; Draw then assembles the models. While the item's file is
// missing, a placeholder child covers the slot and notifies when the file is there.
class CItemImage : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // An item icon made again is fetched again.
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_ICON_CHANGED);
        if (const GmCtlItemCreate * create = *(const GmCtlItemCreate * const *)data) {
            m_itemId = create->itemId;
            m_second = create->second;
            m_flags = create->flags;
            // Any type out of range becomes GM_CTL_ITEM_TYPES, which stands for "no item" and goes
            // with id 0. A null param leaves the same empty slot from the field defaults.
            m_type = create->type < GM_CTL_ITEM_TYPES ? create->type : GM_CTL_ITEM_TYPES;
            if (m_type == GM_CTL_ITEM_TYPES)
                m_itemId = 0;
            UpdateTip();
        }
    }
    ~CItemImage () {
        // Frees the image's own material and models; the class-wide ones stay for the other
        // images.
        GrMaterialDestroy(m_iconMaterial);
        for (HGrModel model : m_models)
            if (model)
                HandleClose((HHandle)model);
    }

    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        if (hdr.msgId == FRAME_MSG_CLASS_REGISTER)
            ClassRegister();
        else if (hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN)
            ClassShutdown();
        return FrameDefProc(hdr, data, result);
    }

    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_RENDER:
                // The shift binds before the &, so this tests bit 5, 0x20.
                if (((const FrameRenderMsg *)data)->layers & 1u << ITEM_RENDER_LAYER)
                    Draw(*(const FrameRenderMsg *)data);
                break;
            case FRAME_MSG_LAYOUT:
                break;
            case FRAME_MSG_MEASURE: {
                // The size is whatever GM_ITEM_MSG_SET_SIZE last gave, 1 x 1 until then, and does
                // not depend on the item.
                const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
                *measure.answer = { m_width, m_height };
                return 0;
            }
            case FRAME_MSG_CHILD_NOTIFY:
                // Sent by the placeholder child once the file exists. The redraw asks for the icon
                // again.
                if (((const FrameNotifyMsg *)data)->notifyId == FRAME_NOTIFY_EX)
                    FrameInvalidateContent(m_frameId);
                break;
            case GM_ITEM_MSG_GET_ID:
                *(uint32_t *)result = m_itemId;
                return 0;
            case GM_ITEM_MSG_GET_COUNT:
                *(uint32_t *)result = Count();
                return 0;
            case GM_ITEM_MSG_SET_COUNT:
                // The number travels in the pointer itself. GM_CTL_ITEM_NO_OVERRIDE returns to the
                // client's quantity.
                m_override = (uint32_t)(uintptr_t)data;
                ASSERT(m_override <= ITEM_STACK_SIZE_MAX || m_override == GM_CTL_ITEM_NO_OVERRIDE);
                UpdateTip();
                return 0;
            case GM_ITEM_MSG_SET_FLAGS:
                m_flags = (uint32_t)(uintptr_t)data;
                FrameInvalidateContent(m_frameId);
                return 0;
            case GM_ITEM_MSG_SET_KEY:
                m_key = (uint32_t)(uintptr_t)data;
                FrameInvalidateContent(m_frameId);
                return 0;
            case GM_ITEM_MSG_SET_ITEM:
                ASSERT(data);
                SetItem(*(const GmCtlItemSet *)data);
                return 0;
            case UI_MSG_ITEM_ICON_CHANGED:
                // The message carries an inventory id, so an equal number of another type is not a
                // match.
                if (m_type == GM_CTL_ITEM_INVENTORY && m_itemId == (uint32_t)(uintptr_t)data)
                    FrameInvalidateContent(m_frameId);
                return 0;
            case GM_ITEM_MSG_SET_SIZE:
                ASSERT(data);
                m_width = ((const FrameSizeF *)data)->w;
                m_height = ((const FrameSizeF *)data)->h;
                // Has the new size measured by the layout.
                FrameUpdateLayout(m_frameId);
                return 0;
            default:
                if (hdr.msgId >= FRAME_MSG_EX)
                    return 0;
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    // An override wins for any type. Otherwise only an inventory item the client still knows has a
    // quantity; the rest count as 0.
    uint32_t Count () const {
        if (m_override != GM_CTL_ITEM_NO_OVERRIDE)
            return m_override;
        return m_type == GM_CTL_ITEM_INVENTORY && ItemCliValidate(m_itemId) ? ItemCliGetQuantity(m_itemId) : 0;
    }

    void SetItem (const GmCtlItemSet & set) {
        m_second = set.second;
        m_itemId = set.itemId;
        // Id 0 empties the slot whatever its type.
        m_type = set.type < GM_CTL_ITEM_TYPES && set.itemId ? set.type : GM_CTL_ITEM_TYPES;
        if (m_type == GM_CTL_ITEM_PVP && m_itemId >= ITEM_PVP_ITEM_COUNT)
            LogMsg(2, "Item image: PvP item %u outside its table", m_itemId);
        // An id beyond the table has no file either, so the item just logged ends here as an empty
        // slot.
        if (m_type == GM_CTL_ITEM_PVP && !FileIdOf(m_itemId, m_type))
            m_itemId = 0;
        if (!m_itemId || m_type == GM_CTL_ITEM_TYPES) {
            // Id and type are cleared together, so that neither is left describing an item without
            // the other.
            m_itemId = 0;
            m_type = GM_CTL_ITEM_TYPES;
        }
        FrameInvalidateContent(m_frameId);
        // The child waits for the former item's file. It has to go, because Draw makes no new one
        // while a child exists.
        if (const FrameId pending = FrameGetChild(m_frameId, ITEM_CHILD_PENDING))
            FrameDestroy(pending);
        UpdateTip();
    }

    void UpdateTip () {
        GmCtlItemTip tip;
        GmCtlItemChooseTip(m_flags, m_itemId, m_type, m_override, &tip);
        if (!tip.proc) {
            // Under either flag the frame's present tip is left alone; otherwise an empty slot
            // loses the tip of its former item.
            if (!(m_flags & (GM_ITEM_FADED | GM_ITEM_NO_TIP)))
                FrameClearTip(m_frameId);
            return;
        }
        FrameSetTip(m_frameId, 4096, tip.proc, tip.param, tip.paramBytes);
        const FramePointF zero = { 0, 0 };
        FrameSetTipOptions(m_frameId, tip.anchor, tip.align, &zero);
    }

    // Creates the model on first use and returns the same one afterwards. The material counts only
    // at creation, so a model that needs another must be closed first, as Draw does with the icon.
    HGrModel Model (unsigned index, HGrMaterial material) {
        if (!m_models[index]) {
            HGrGeoset geoset = sm_iconGeosets[index];
            m_models[index] = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
            ASSERT(m_models[index]);
            GrModelSetLayer(m_models[index], ITEM_GRAPHICS_LAYER);
        }
        return m_models[index];
    }

    // The model must have been made before. The layer orders the parts: frame 1, icon 2, overlay
    // 4, badge, mark and key 5, digits 6.
    void Add (unsigned index, unsigned layer) {
        FrameContentSetModels(m_frameId, 1, &m_models[index], layer);
    }

    // Works in three steps: makes the models that are lacking, gives them all the scale of the
    // frame, then sets cell, colour and alpha of those the flags call for and adds them. Models
    // other than the icon are kept between draws, so what a flag can change is set again each
    // time.
    void Draw (const FrameRenderMsg & render) {
        // The icon is made again on every draw.
        GrMaterialDestroy(m_iconMaterial);
        m_iconMaterial = nullptr;
        if (m_models[ITEM_MODEL_ICON])
            HandleClose((HHandle)m_models[ITEM_MODEL_ICON]);
        m_models[ITEM_MODEL_ICON] = nullptr;

        Model(ITEM_MODEL_FRAME, sm_materials[MAT_FRAME]);
        if (m_itemId) {
            if (m_flags & GM_ITEM_PLACEHOLDER) {
                // A duplicate, so that the icon material can be destroyed like any other without
                // touching the shared one.
                m_iconMaterial = (HGrMaterial)HandleDuplicate((HHandle)sm_materials[MAT_PLACEHOLDER]);
            }
            else {
                HGrTexture icon = IconTexture();
                ASSERT(icon && "iconTexture");
                m_iconMaterial = MaterialOf(icon, ITEM_ICON_ARG);
                GrTextureDestroy(icon);
            }
            Model(ITEM_MODEL_ICON, m_iconMaterial);
            // All the parts are made, even those not shown this time, so the transform loop below
            // reaches them. The icon is skipped, having just been made with its own material.
            for (unsigned i = ITEM_MODEL_KEY; i < ITEM_MODELS; ++i)
                if (i != ITEM_MODEL_ICON)
                    Model(i, sm_materials[ModelMaterial(i)]);
        }
        else {
            // An empty slot needs only frame and overlay.
            Model(ITEM_MODEL_OVERLAY, sm_materials[MAT_OVERLAY]);
        }
        // Height alone sets the scale, for both axes. At a height of 45, s is 50 and the icon is
        // 0.8125 * 50 = 40.6 wide.
        const float s = ITEM_SCALE * render.height;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleVector(GR_TRANSFORM_WORLD, { s, s, 1 });
        // Needed at each draw: the icon model is new and the height may have changed.
        for (HGrModel model : m_models)
            if (model)
                GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);

        const float inset = 0.5f / FRAME_ATLAS;
        if (!(m_flags & (GM_ITEM_NO_FRAME_A | GM_ITEM_NO_FRAME_B))) {
            // GM_ITEM_FRAME_2 wins over GM_ITEM_DISABLED; image 0 is the plain frame.
            const unsigned image = m_flags & GM_ITEM_FRAME_2 ? 2 : m_flags & GM_ITEM_DISABLED ? 3 : 0;
            SetTranslation(m_models[ITEM_MODEL_FRAME],
                CellOffset(FRAME_ATLAS, FRAME_ATLAS, FRAME_CELL_W, FRAME_CELL_H, image, inset));
            uint32_t color = 0xFFFFFFFF;
            uint32_t flags, fileId;
            // Only the plain frame of an inventory or PvP item takes the rarity colour, and only
            // with the preference on. The flags are read after ItemInfo has succeeded.
            if (m_itemId && image == 0 && PrefGetFlag(ITEM_PREF_RARITY) && ItemInfo(m_itemId, m_type, &flags, &fileId) &&
                m_type != GM_CTL_ITEM_UNLOCK)
                color = GmCtlItemRarityColor(flags);
            // Set even when white, since the kept model may still have the colour of an earlier
            // item.
            GrModelSetColor(m_models[ITEM_MODEL_FRAME], color);
            Add(ITEM_MODEL_FRAME, 1);
        }
        if (HGrModel overlay = m_models[ITEM_MODEL_OVERLAY]) {
            // The first flag that holds wins: disabled, then faded, then GM_ITEM_OVERLAY_1. A slot
            // both disabled and faded shows image 3.
            const unsigned image = m_flags & GM_ITEM_DISABLED ? 3 : m_flags & GM_ITEM_FADED ? 2 :
                m_flags & GM_ITEM_OVERLAY_1 ? 1 : 0;
            SetTranslation(overlay, CellOffset(FRAME_ATLAS, FRAME_ATLAS, FRAME_CELL_W, FRAME_CELL_H, image, inset));
            Add(ITEM_MODEL_OVERLAY, 4);
        }
        // The parts below belong to an item. In an empty slot their models may be null, or left
        // from an earlier item.
        if (!m_itemId)
            return;
        GrModelSetAlpha(m_models[ITEM_MODEL_ICON], m_flags & GM_ITEM_FADED ? 192 : 255);
        Add(ITEM_MODEL_ICON, 2);
        // Badge and mark share a corner, so only one is shown and the badge goes first.
        if (m_flags & GM_ITEM_BADGE)
            Add(ITEM_MODEL_BADGE, 5);
        else if (m_flags & GM_ITEM_MARK)
            Add(ITEM_MODEL_MARK, 5);
        const int keyCell = GmCtlItemKeyCell(m_key);
        // A negative cell means the key has no picture, and nothing is added.
        if (keyCell >= 0) {
            SetTranslation(m_models[ITEM_MODEL_KEY], CellOffset(KEY_ATLAS, KEY_ATLAS, KEY_CELL, KEY_CELL, (unsigned)keyCell, 0));
            Add(ITEM_MODEL_KEY, 5);
        }
        if (m_flags & GM_ITEM_COUNT) {
            unsigned digits[ITEM_DIGITS];
            const unsigned count = GmCtlItemCountDigits(Count(), digits);
            for (unsigned i = 0; i < count; ++i) {
                // Digits fill the places from the left: 250 uses models 6, 7 and 8 with cells 2, 5
                // and 0, and the fourth place is not added.
                SetTranslation(m_models[ITEM_MODEL_DIGIT + i],
                    CellOffset(DIGIT_ATLAS_W, DIGIT_ATLAS_H, DIGIT_CELL, DIGIT_CELL, digits[i], 0));
                Add(ITEM_MODEL_DIGIT + i, 6);
            }
        }
        // The child is looked for first, so the file is not checked again while one is waiting or
        // fading. The id is not 0 here, as GmCtlItemFileExists demands.
        if (!FrameGetChild(m_frameId, ITEM_CHILD_PENDING) && !GmCtlItemFileExists(m_itemId, m_type)) {
            PendingCreate create = { m_itemId, m_type, m_iconMaterial };
            const FrameId pending = FrameCreate(m_frameId, 0x300, ITEM_CHILD_PENDING, GmCtlItemImagePendingProc,
                &create, nullptr);
            FrameSetLayer(pending, 1);
            FrameSetMouseFlags(pending, 0, 0xFFFFFFFF);
        }
    }

    // The caller owns the returned texture. The second value matters to PvP items only.
    HGrTexture IconTexture () const {
        switch (m_type) {
            case GM_CTL_ITEM_INVENTORY: return UiIconGetItem(m_itemId);
            case GM_CTL_ITEM_PVP:       return UiIconGetPvpItem(m_itemId, m_second);
            default:                    return UiIconGetUnlock(m_itemId);
        }
    }

    uint32_t    m_flags = 0;
    uint32_t    m_key = 0;
    // Owned, and replaced at each draw.
    HGrMaterial m_iconMaterial = nullptr;
    // Indexed by EItemModel; null until first needed.
    HGrModel    m_models[ITEM_MODELS] = {};
    uint32_t    m_itemId = 0;
    float       m_width = 1, m_height = 1;
    uint32_t    m_second = 0;
    uint32_t    m_override = GM_CTL_ITEM_NO_OVERRIDE;
    uint32_t    m_type = GM_CTL_ITEM_TYPES;
};

//===========================================================================
// Placeholder child
//===========================================================================
const float    PENDING_POLL_S = 0.1f;
const float    PENDING_FADE_S = 0.75f;
const uint32_t PENDING_TIMER  = 0;
UiArtClassImageList sm_imageList({ 257172, GR_FORMAT_DXT5, 7, 410, { UI_ICON_SIZE, UI_ICON_SIZE }, { 64, 64 }, 1 });

// Covers the slot while the item's file is missing. It looks for the file every tenth of a second,
// then tells the parent and fades away, destroying itself at the end of the fade.
class CItemPending : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        const PendingCreate * create = *(const PendingCreate * const *)data;
        ASSERT(create && "msg.createParam");
        m_itemId = create->itemId;
        m_type = create->type;
        ASSERT(m_itemId);
        ASSERT(m_type < GM_CTL_ITEM_TYPES);
        ASSERT(create->material && "m_material");
        // Its own handle, because the parent destroys its icon material at the next draw.
        m_material = (HGrMaterial)HandleDuplicate((HHandle)create->material);
        FrameTimerSet(m_frameId, PENDING_TIMER, PENDING_POLL_S);
    }
    ~CItemPending () {
        GrMaterialDestroy(m_material);
    }

    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        sm_imageList.OnClassMsg(hdr);
        return FrameDefProc(hdr, data, result);
    }

    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_RENDER: {
                const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
                if (render.layers & 1)
                    FrameContentAddImage(m_frameId, sm_imageList, 0, render.frame, 0, nullptr);
                break;
            }
            case FRAME_MSG_TIMER:
                if (((const FrameMsgTimer *)data)->code != PENDING_TIMER)
                    break;
                // Once the file is found the timer is not set again, so the polling ends and the
                // parent is notified once. The child still exists during the 0.75 s fade, while
                // the parent already draws the icon beneath it.
                if (GmCtlItemFileExists(m_itemId, m_type)) {
                    FrameFade(m_frameId, 1, 0, PENDING_FADE_S, FRAME_FADE_FLAG_DESTROY);
                    FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, 0, 0);
                }
                else {
                    // Set anew after each miss to keep the polling going.
                    FrameTimerSet(m_frameId, PENDING_TIMER, PENDING_POLL_S);
                }
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    uint32_t    m_itemId;
    uint32_t    m_type;
    HGrMaterial m_material;
};

} // namespace

//===========================================================================
// Exported
//===========================================================================
uint32_t GmCtlItemImageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CItemImage, UiCtlClassMsgPre<CItemImage>>(hdr, data, result);
}

uint32_t GmCtlItemImagePendingProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CItemPending, UiCtlClassMsgPre<CItemPending>>(hdr, data, result);
}

// Returns a cell of the key atlas, or -1 for a key without one. Two ranges share cells 0 to 8, so
// 50 and 97 both give 1; 48 and 95 share cell 9. From 32 to 43 the cells go on at 10, so 35 gives
// 13, which is column 3 of row 2 in an atlas five cells wide.
int GmCtlItemKeyCell (uint32_t key) {
    if (key >= 49 && key <= 57)
        return (int)(key - 49);
    if (key >= 96 && key <= 104)
        return (int)(key - 96);
    if (key == 48 || key == 95)
        return 9;
    if (key >= 32 && key <= 43)
        return (int)(key - 32 + 10);
    return -1;
}

// Writes the digits with the highest first and returns how many there are. Counts of 0 and 1 give
// none, so a single item shows no number. 7 gives one digit, 105 gives 1, 0, 5.
unsigned GmCtlItemCountDigits (uint32_t count, unsigned digits[4]) {
    // The count comes from the item client: more than four digits show as 9999.
    const uint32_t n = count < GM_CTL_ITEM_COUNT_MAX ? count : GM_CTL_ITEM_COUNT_MAX;
    unsigned shown = 0;
    if (n >= 1000)
        digits[shown++] = n / 1000 % 10;
    if (n >= 100)
        digits[shown++] = n / 100 % 10;
    // The tests look at the whole number and not at the digit, so inner zeros stay: 1005 gives 1,
    // 0, 0, 5.
    if (n > 9)
        digits[shown++] = n / 10 % 10;
    if (n > 1)
        digits[shown++] = n % 10;
    return shown;
}

// The first matching flag decides, so 0x10 outranks the other two, and 0x10000000 counts only
// together with it. White, the default, is also what Draw uses for a frame without rarity.
uint32_t GmCtlItemRarityColor (uint32_t itemFlags) {
    if (itemFlags & 0x10)
        return itemFlags & 0x10000000 ? 0xFFED1C24 : 0xFF00FF00;
    if (itemFlags & 0x400000)
        return 0xFFAF78FF;
    if (itemFlags & 0x20000)
        return 0xFFFFD232;
    return 0xFFFFFFFF;
}

bool GmCtlItemFileExists (uint32_t itemId, uint32_t type) {
    // An empty slot must not be asked about; callers check the id first.
    ASSERT(itemId && type < GM_CTL_ITEM_TYPES);
    const uint32_t fileId = FileIdOf(itemId, type);
    // An item that the tables do not hold, or that has no file id, counts as missing.
    return fileId && FileExists(nullptr, fileId, 0);
}

void GmCtlItemChooseTip (uint32_t flags, uint32_t itemId, uint32_t type, uint32_t override, GmCtlItemTip * tip) {
    *tip = {};
    // A null proc in the cleared tip tells the caller there is nothing to show.
    if (flags & (GM_ITEM_FADED | GM_ITEM_NO_TIP) || !itemId || type >= GM_CTL_ITEM_TYPES)
        return;
    const uint32_t ALL = 255;
    // Only an inventory item carries an override to its tip, as the middle of three values, 12
    // bytes. The other tips take the id and ALL, 8 bytes, and the third value stays 0.
    if (type == GM_CTL_ITEM_INVENTORY && override != GM_CTL_ITEM_NO_OVERRIDE) {
        *tip = { GmTipItemFlagsProc, { itemId, override, ALL }, 3 * sizeof(uint32_t), 0, 0 };
    }
    else {
        const FrameProc proc = type == GM_CTL_ITEM_INVENTORY ? GmTipItemProc :
            type == GM_CTL_ITEM_PVP ? GmTipItemPvpProc : GmTipItemUnlockProc;
        *tip = { proc, { itemId, ALL, 0 }, 2 * sizeof(uint32_t), 0, 0 };
    }
    // The anchor and align values set above are placeholders until this choice, which applies to
    // all types alike.
    if (flags & GM_ITEM_TIP_ALT) {
        tip->anchor = 10;
        tip->align = 5;
    }
    else {
        tip->anchor = 12;
        tip->align = 3;
    }
}
