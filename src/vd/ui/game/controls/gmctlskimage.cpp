// The skill image control (see gmctlskimage.h).
#include "vd/ui/game/controls/gmctlskimage.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/const/constskill.h"
#include "vd/download/download.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlskcapture.h"
#include "vd/ui/game/controls/gmctlskimageeffect.h"
#include "vd/ui/game/controls/gmctltexturecache.h"
#include "vd/ui/game/controls/skillimage.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/ui.h"

namespace {

// The built-in icon materials: AMAT data around the pixel programs of shaders/.
#include "vd/ui/game/controls/gmctlskimageblobdata.inc"

// Draws a skill's icon as a single textured quad and lays its states over it as child frames.
// Textures, quads and the empty-skill materials are shared by the class, made when the class
// registers and freed when it shuts down. Each instance builds its own material and model on
// demand at paint and throws them away when the skill or the desaturation changes. Messages
// create, feed or destroy the children, and UpdateOverlays then settles which of the competing
// ones show. The functions at the end turn a skill's data row into a frame cell, a color and the
// requirements to display.
const uint32_t ICON_MATERIAL_FLAGS  = 994;
const uint32_t FRAMES_TEXTURE_FLAGS = GR_TEXTURE_DRIVER_SINGLE;
const uint32_t DESATURATION_FALLBACK_COLOR = 0xC0404040;
const unsigned ICON_CONTENT_LAYER   = 5;
const uint32_t ICON_MODEL_LAYER     = 6;
const uint32_t PAINT_IMAGE_LAYER    = 0x1;
// Bit 5, the render-mask form of ICON_CONTENT_LAYER. OnPaint tests it, and setters that change the
// icon invalidate the same bit, so the two constants have to stay tied.
const uint32_t PAINT_MODEL_LAYER    = 1u << ICON_CONTENT_LAYER;
const uint32_t CHILD_STYLES         = 128;
const uint32_t HOTKEY_STYLES        = 256;
const uint32_t HOTKEY_FRAME_FLAGS   = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT;

// Devices with the 0x8000 capability and without 0x200 take icons as loaded; the others
// get every icon copied into one compressed 64 x 64 format.
const uint32_t DEVICE_CAPS_ICON_MASK  = 0x8200;
const uint32_t DEVICE_CAPS_ICON_PLAIN = 0x8000;
const Controls::TextureCache::BlankFormat ICON_BLANK_FORMAT = { GR_FORMAT_DXT1, 64, 64 };

// OnCreate subscribes to these for instances with the warn style. OnMsg needs a case for each of
// them, or the message would fall through to the base class and the requirements would go stale.
const uint32_t REQUIREMENT_MSGS[] = {
    AV_UI_MSG_STATUS, AV_UI_MSG_STATUS_DOT, AV_UI_MSG_TARGETS, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_UNEQUIPPED,
};
// The payload of the two item messages, as OnRequirementMsg reads it.
struct UiMsgItemEquip {
    uint32_t inventory, item, slot, flag;
};

// The frames atlas cells, by geoset.
const uint16_t s_cells[Controls::SkillImage::ICON_GEOSETS][2] = {
    { 0, 56 }, { 56, 56 }, { 112, 56 }, { 168, 56 }, { 0, 112 }, { 56, 112 },
    { 112, 0 }, { 168, 0 }, { 0, 0 }, { 56, 0 }, { 112, 112 }, { 168, 112 },
};

// Class statics.
HGrTexture  sm_desaturationFallbackTexture;
// Second texture of every icon material, holding the cells listed in s_cells.
HGrTexture  sm_framesTexture;
// Instances without an icon take duplicates of these two materials instead of building their own.
HGrMaterial sm_emptySkillMaterial;
HGrMaterial sm_emptySkillDesaturatedMaterial;
HGrGeoset   sm_iconGeosets[Controls::SkillImage::ICON_GEOSETS];

// The child procedures and layers by child code; the capture has its own procedure.
struct ChildInfo {
    FrameProc proc;
    int       layer;
};
// Indexed by child code, so the entries must stay in the order of the GM_SK_IMAGE_CHILD_ values.
// The fifteen layers are distinct, 0 to 14, which gives the overlays a fixed stacking order
// whatever order they are created in.
const ChildInfo s_children[GM_SK_IMAGE_CHILDREN] = {
    { GmSkImageMarkerProc, 8 },      { GmSkImageChargeProc, 3 },   { GmCtlSkCaptureProc, 14 },
    { GmSkImageDurationProc, 2 },    { GmSkImageUnavailableProc, 11 }, { GmSkImageDimProc, 12 },
    { GmSkImageHotKeyProc, 10 },     { GmSkImageDownloadProc, 0 }, { GmSkImageHoverProc, 13 },
    { GmSkImagePendingProc, 6 },     { GmSkImageActiveProc, 9 },   { GmSkImageIdleProc, 7 },
    { GmSkImageRechargeProc, 4 },    { GmSkImageRequirementProc, 1 }, { GmSkImageDropHighlightProc, 5 },
};

// The slot order is what the material data expects: icon, frames atlas, then the extra texture for
// the desaturated form. It reads the class textures, so it must not run before ClassInit has
// created them.
HGrMaterial IconMaterial (HGrTexture icon, bool desaturated) {
    if (desaturated) {
        const HGrTexture textures[3] = { icon, sm_framesTexture, sm_desaturationFallbackTexture };
        return GrMaterialCreateFromData(sizeof(BLOB_1), BLOB_1, 3, textures, 0, nullptr, ICON_MATERIAL_FLAGS);
    }
    const HGrTexture textures[2] = { icon, sm_framesTexture };
    return GrMaterialCreateFromData(sizeof(BLOB_0), BLOB_0, 2, textures, 0, nullptr, ICON_MATERIAL_FLAGS);
}

// The quad of a cell: the icon cropped to its middle 14/16 on set 0, the cell inset by
// half a texel on set 1; v runs down as y runs up.
HGrGeoset BuildIconGeoset (unsigned geoset) {
    // Cuts one sixteenth off each side: on a 64 x 64 icon that is 4 texels, leaving the middle 56.
    const float lo = 1.0f / 16, hi = 15.0f / 16;
    // The half-texel inset keeps texture filtering at the quad's edge from blending in the
    // neighboring atlas cell. For geoset 1, whose cell starts at 56, 56, the left edge becomes
    // 56.5 / FRAMES_ATLAS.
    const float atlas = (float)Controls::SkillImage::FRAMES_ATLAS, half = 0.5f / atlas;
    const float c0 = s_cells[geoset][0] / atlas + half;
    const float c1 = (s_cells[geoset][0] + Controls::SkillImage::FRAMES_CELL) / atlas - half;
    const float b0 = s_cells[geoset][1] / atlas + half;
    const float b1 = (s_cells[geoset][1] + Controls::SkillImage::FRAMES_CELL) / atlas - half;
    // Seven floats a vertex: position, icon coordinates, cell coordinates. That must match the
    // vertex format passed below. The quad is a unit square, which OnPaint scales to the frame's
    // size.
    const float vertices[4][7] = {
        { 0, 0, 0, lo, hi, c0, b1 }, { 1, 0, 0, hi, hi, c1, b1 },
        { 0, 1, 0, lo, lo, c0, b0 }, { 1, 1, 0, hi, lo, c1, b0 },
    };
    // Two triangles that share the diagonal between vertices 1 and 2.
    static const uint16_t s_indices[6] = { 0, 2, 1, 1, 2, 3 };
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0 | GR_FVF_TEXCOORD0 << 1, vertices, 6, s_indices, 0);
}

// The order matters: the cache must exist before it is configured or asked for the empty icon, and
// both class textures must exist before IconMaterial binds them. The asserts catch a second
// registration without a shutdown between.
void ClassInit () {
    Controls::SkillImage::CacheAddRef();
    ASSERT(!sm_desaturationFallbackTexture);
    sm_desaturationFallbackTexture = GrBuildSolidTexture(DESATURATION_FALLBACK_COLOR);
    ASSERT(!sm_framesTexture);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdStreamToPath(Controls::SkillImage::ICON_FILE_FRAMES, 0, path);
    sm_framesTexture = GrTextureCreateFromFile(path, FRAMES_TEXTURE_FLAGS);
    // Done before the first icon is requested below, so that the empty icon comes under the same
    // format rule as the later ones.
    if ((GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & DEVICE_CAPS_ICON_MASK) != DEVICE_CAPS_ICON_PLAIN)
        Controls::SkillImage::s_iconTextureCache->SetBlankFormat(&ICON_BLANK_FORMAT);
    HGrTexture empty;
    // Two things are obtained here: a cache reference, held until ClassShutdown, and a texture
    // handle, which is closed as soon as both materials have been built from it.
    Controls::SkillImage::s_iconTextureCache->AddRef(Controls::SkillImage::ICON_FILE_EMPTY, &empty);
    ASSERT(!sm_emptySkillDesaturatedMaterial);
    sm_emptySkillDesaturatedMaterial = IconMaterial(empty, true);
    ASSERT(!sm_emptySkillMaterial);
    sm_emptySkillMaterial = IconMaterial(empty, false);
    HandleClose((HHandle)empty);
    for (unsigned geosetIndex = 0; geosetIndex < Controls::SkillImage::ICON_GEOSETS; ++geosetIndex) {
        ASSERT(!sm_iconGeosets[geosetIndex]);
        sm_iconGeosets[geosetIndex] = BuildIconGeoset(geosetIndex);
    }
}

// Undoes ClassInit from the users down to what they use: quads, materials, textures, then the
// cache. The empty icon's reference has to be returned before CacheRelease gives up the cache
// itself. Clearing each static lets the asserts of a later ClassInit pass.
void ClassShutdown () {
    for (HGrGeoset & geoset : sm_iconGeosets) {
        ASSERT(geoset);
        HandleClose((HHandle)geoset);
        geoset = nullptr;
    }
    for (HGrMaterial * material : { &sm_emptySkillMaterial, &sm_emptySkillDesaturatedMaterial }) {
        ASSERT(*material);
        GrMaterialDestroy(*material);
        *material = nullptr;
    }
    for (HGrTexture * texture : { &sm_framesTexture, &sm_desaturationFallbackTexture }) {
        ASSERT(*texture);
        GrTextureDestroy(*texture);
        *texture = nullptr;
    }
    Controls::SkillImage::s_iconTextureCache->Release(Controls::SkillImage::ICON_FILE_EMPTY);
    Controls::SkillImage::CacheRelease();
}

class CSkillImage : public UiCtlInstance {
public:
    ~CSkillImage () {
        // The model and material go before the cache reference of the icon they draw. A nonzero
        // file id means that SetSkill took one reference, which is returned here.
        CloseModel();
        if (m_skillIconFileId)
            Controls::SkillImage::s_iconTextureCache->Release(m_skillIconFileId);
    }

    // The shared resources follow the life of the frame class, not that of an instance. Both
    // messages still go on to the default procedure.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        if (hdr.msgId == FRAME_MSG_CLASS_REGISTER)
            ClassInit();
        else if (hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN)
            ClassShutdown();
        return FrameDefProc(hdr, data, result);
    }

    void OnCreate (void *) override {
        // The skill is still 0 here, so this finds nothing to show; the display fills in once the
        // skill and agent messages arrive.
        UpdateRequirements();
        if (Styles() & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)
            for (uint32_t msg : REQUIREMENT_MSGS)
                FrameSubscribeMsg(m_frameId, msg);
    }

    void OnPaint (void * data) override {
        const FrameRenderMsg & paint = *(const FrameRenderMsg *)data;
        // The model is built here rather than in the setters, so several changes between two
        // paints cost one rebuild.
        if (paint.layers & PAINT_MODEL_LAYER) {
            EnsureIconModel();
            // The world transform serves as scratch space: reset it, scale it to the frame's size,
            // let the model take it, then restore it. Without the push and pop the scale would
            // leak into whatever is drawn next.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformScaleVector(GR_TRANSFORM_WORLD, { paint.width, paint.height, 1 });
            GrModelSetTransform(m_model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            FrameContentSetModels(m_frameId, 1, &m_model, ICON_CONTENT_LAYER);
        }
        // Runs on a paint of any layer. The download child doubles as the mark that the file has
        // been requested, so repeated paints do not ask again while it exists.
        if (m_skillIconFileId && !FileExists(nullptr, m_skillIconFileId, 0)
            && !FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_DOWNLOAD)) {
            // The icon's texture tries its file again until it is there: ask for it, or
            // the wait would never end.
            DownloadFiles(1, &m_skillIconFileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
            CreateChild(GM_SK_IMAGE_CHILD_DOWNLOAD, (void *)(uintptr_t)m_skillIconFileId);
        }
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Other children's notifications are ignored. The recharge overlay is destroyed before
        // UpdateOverlays runs, because that method looks up which children exist and may now let a
        // pending or idle overlay appear.
        if (notify.childCode == GM_SK_IMAGE_CHILD_RECHARGE && notify.notifyId == FRAME_NOTIFY_EX) {
            FrameDestroy(notify.childId);
            UpdateOverlays();
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Gives the hot key label the image's whole size as its bounds, anchored at the bottom
        // right. SetHotkey invalidates the layout on creating the label, which brings control here
        // for a label added later.
        if (const FrameId hotkey = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_HOTKEY)) {
            FrameRectF margins = { 0, 0, layout.width, layout.height };
            FrameSetMargins(hotkey, HOTKEY_FRAME_FLAGS, &margins, nullptr);
        }
    }

    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // For messages that carry a plain number in the pointer argument. Those that carry a real
        // pointer cast data themselves and ignore this value.
        const uint32_t value = (uint32_t)(uintptr_t)data;
        switch (hdr.msgId) {
            case GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE:
                // A capture already playing is left to run; a second request does not restart it.
                if (!FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_CAPTURE))
                    CreateChild(GM_SK_IMAGE_CHILD_CAPTURE);
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_GET_MODEL: {
                GmCtlSkImageModel * iconModel = (GmCtlSkImageModel *)data;
                ASSERT(iconModel);
                // The image may not have been painted yet, so the model is built first. The caller
                // gets a clone, which outlives a later CloseModel here, and the unit rectangle
                // that the unscaled quad covers.
                EnsureIconModel();
                *iconModel = { GrModelClone(m_model), { 0, 0, 1, 1 } };
                return 0;
            }
            case GM_CTL_SKILL_IMAGE_MSG_SET_AGENT:
                if (m_agentId != value) {
                    m_agentId = value;
                    UpdateRequirements();
                }
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_CHARGE:
                SetCharge((const GmCtlSkImageCharge *)data);
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_FLASH_CHARGE:
                ASSERT(data);
                // Without a charge bar there is nothing to flash and the message is dropped.
                if (const FrameId charge = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_CHARGE))
                    FrameSendMsg(charge, GM_SK_CHARGE_MSG_FLASH, data, nullptr);
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_MARKED:
                Switch(GM_SK_IMAGE_CHILD_MARKER, value != 0);
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED:
                // The material is chosen when it is built, so a change has to discard it and
                // repaint the icon layer. An unchanged value costs nothing.
                if (m_desaturated != (value != 0)) {
                    m_desaturated = value != 0;
                    CloseModel();
                    FrameInvalidateLayers(m_frameId, PAINT_MODEL_LAYER);
                }
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_DURATION:
                SetDuration((const GmCtlSkImageTimes *)data);
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE:
                // Unavailable, pending, recharge, charge and failed requirements affect one
                // another's visibility, so their changes are followed by UpdateOverlays. Marker,
                // dim, hover, active and drop highlight are independent and are simply switched.
                Switch(GM_SK_IMAGE_CHILD_UNAVAILABLE, value != 0);
                UpdateOverlays();
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_DIMMED:
                Switch(GM_SK_IMAGE_CHILD_DIM, value != 0);
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY:
                SetHotkey(value);
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_HOVER:
                Switch(GM_SK_IMAGE_CHILD_HOVER, value != 0);
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_PENDING:
                Switch(GM_SK_IMAGE_CHILD_PENDING, value != 0);
                UpdateOverlays();
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE:
                Switch(GM_SK_IMAGE_CHILD_ACTIVE, value != 0);
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE:
                SetRecharge((const GmCtlSkImageTimes *)data);
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_DROP_HIGHLIGHT:
                Switch(GM_SK_IMAGE_CHILD_DROP_HIGHLIGHT, value != 0);
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_OVERLAY:
                if (m_idleOverlay != (value != 0)) {
                    m_idleOverlay = value != 0;
                    UpdateOverlays();
                }
                return 0;
            case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL:
                SetSkill(value);
                return 0;
#if defined(VD_TEST_BUILD)
            case GM_CTL_SKILL_IMAGE_MSG_IS_SETTLED:
                if (result) {
                    // A skill whose row has no icon reports as no skill, since no file will ever
                    // arrive for it. Otherwise the image counts as shown when the file exists and
                    // the download child has gone.
                    const bool skill = m_skillId && m_skillIconFileId;
                    const bool shown = skill && FileExists(nullptr, m_skillIconFileId, 0)
                        && !FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_DOWNLOAD);
                    *(uint32_t *)result = !skill ? GM_CTL_SKILL_IMAGE_NO_SKILL
                        : shown ? GM_CTL_SKILL_IMAGE_SHOWN : GM_CTL_SKILL_IMAGE_WAITING;
                }
                return 0;
#endif
            case AV_UI_MSG_STATUS:
            case AV_UI_MSG_STATUS_DOT:
            case AV_UI_MSG_TARGETS:
            case UI_MSG_ITEM_EQUIPPED:
            case UI_MSG_ITEM_UNEQUIPPED:
                // Only OnCreate subscribes to these, and only with the warn style, so arriving
                // without it means the style changed after creation or the message was sent
                // directly.
                ASSERT((Styles() & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)
                    && "GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS");
                OnRequirementMsg(hdr.msgId, data);
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    // An all-ones mask returns the complete set of style bits.
    uint32_t Styles () const { return FrameTestStyles(m_frameId, 0xFFFFFFFF); }

    // The code is both the child's id under this frame, by which FrameGetChild finds it again, and
    // the index into s_children, so it must be below GM_SK_IMAGE_CHILDREN.
    FrameId CreateChild (uint32_t code, void * param = nullptr) {
        const FrameId child = FrameCreate(m_frameId, code == GM_SK_IMAGE_CHILD_HOTKEY ? HOTKEY_STYLES : CHILD_STYLES,
            code, s_children[code].proc, param, nullptr);
        FrameSetLayer(child, s_children[code].layer);
        FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
        return child;
    }

    // On creates the child when missing, off destroys it when present.
    void Switch (uint32_t code, bool on) {
        const FrameId child = FrameGetChild(m_frameId, code);
        if (on && !child)
            CreateChild(code);
        else if (!on && child)
            FrameDestroy(child);
    }

    // May be called with nothing built. The null pointers it leaves behind are what tell
    // EnsureIconModel to build afresh; callers that keep the instance also invalidate the icon
    // layer, or the old picture would stay up until another repaint.
    void CloseModel () {
        if (m_model)
            HandleClose((HHandle)m_model);
        if (m_material)
            GrMaterialDestroy(m_material);
        m_model = nullptr;
        m_material = nullptr;
    }

    // Builds whatever is missing and does nothing when both parts exist, so it can be called
    // before each use of m_model.
    void EnsureIconModel () {
        if (!m_material) {
            if (m_skillId && m_skillIconFileId) {
                HGrTexture icon;
                Controls::SkillImage::s_iconTextureCache->GetTexture(m_skillIconFileId, &icon);
                m_material = IconMaterial(icon, m_desaturated);
                // Closes the handle GetTexture returned. The cache reference taken in SetSkill is
                // separate and stays.
                HandleClose((HHandle)icon);
            }
            else {
                // A duplicate handle, because CloseModel destroys m_material without knowing where
                // it came from; handing out the class's own handle would take the empty-skill
                // material away from the other instances.
                m_material = (HGrMaterial)HandleDuplicate(
                    (HHandle)(m_desaturated ? sm_emptySkillDesaturatedMaterial : sm_emptySkillMaterial));
            }
        }
        if (!m_model) {
            // The frame lies in the geoset's second texture coordinates, so one material serves
            // any frame and the choice is made here by skill and style.
            GrGeosetHandle * geoset = sm_iconGeosets[Controls::SkillImage::GetIconGeoset(m_skillId, Styles())];
            GrMaterialHandle * material = m_material;
            m_model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
            ASSERT(m_model);
            GrModelSetLayer(m_model, ICON_MODEL_LAYER);
        }
    }

    void SetSkill (uint32_t skillId) {
        ASSERT(skillId < SKILLS && "skillId < SKILLS");
        // Skipping an unchanged skill spares the rebuild and leaves a running download child
        // alone.
        if (skillId == m_skillId)
            return;
        m_skillId = skillId;
        CloseModel();
        FrameInvalidateLayers(m_frameId, PAINT_MODEL_LAYER);
        // This child was waiting for the previous skill's file. If it stayed, OnPaint would take
        // it for a request already made and never ask for the new icon.
        if (const FrameId download = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_DOWNLOAD))
            FrameDestroy(download);
        // Must precede the assignments below, since the old id is needed to return the old
        // reference. Afterwards the id is nonzero exactly when a reference is held, which the
        // destructor relies on.
        if (m_skillIconFileId)
            Controls::SkillImage::s_iconTextureCache->Release(m_skillIconFileId);
        m_skillIconFileId = 0;
        // A row of the tables without an icon (an unused skill a server may still name)
        // draws as the empty skill.
        if (skillId) {
            m_skillIconFileId = UiSkillGetTerritoryInfo(skillId);
            if (m_skillIconFileId)
                Controls::SkillImage::s_iconTextureCache->AddRef(m_skillIconFileId);
            else
                LogMsg(2, "Skill %u has no icon: drawn as no skill", skillId);
        }
        // The duration overlay's color depends on the skill type and is otherwise sent only when
        // the overlay is created, so an existing one has to be recolored.
        if (const FrameId duration = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_DURATION)) {
            const uint32_t color = Controls::SkillImage::GetTypeColor(m_skillId, Styles());
            FrameSendMsg(duration, GM_SK_DURATION_MSG_COLOR, (void *)&color, nullptr);
        }
        UpdateRequirements();
    }

    void SetCharge (const GmCtlSkImageCharge * charge) {
        // Null means no charge to show, and a full charge needs no bar. 0 of 0 also counts as full
        // and leaves here, which keeps a zero divisor away from the division below.
        if (!charge || charge->current >= charge->needed) {
            if (const FrameId child = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_CHARGE))
                FrameDestroy(child);
            UpdateOverlays();
            return;
        }
        FrameId child = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_CHARGE);
        if (!child)
            child = CreateChild(GM_SK_IMAGE_CHILD_CHARGE);
        UpdateOverlays();
        // For example, 3 of 4 gives 0.75. The result stays below 1, as a full charge has already
        // returned.
        const float fill = (float)charge->current / (float)charge->needed;
        FrameSendMsg(child, GM_SK_CHARGE_MSG_FILL, (void *)&fill, nullptr);
    }

    void SetDuration (const GmCtlSkImageTimes * times) {
        FrameId child = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_DURATION);
        // Null or no time left removes the overlay. UpdateOverlays is not needed, as the duration
        // neither hides another overlay nor is hidden by one.
        if (!times || times->remaining <= 0) {
            if (child)
                FrameDestroy(child);
            return;
        }
        if (!child) {
            child = CreateChild(GM_SK_IMAGE_CHILD_DURATION);
            const uint32_t color = Controls::SkillImage::GetTypeColor(m_skillId, Styles());
            FrameSendMsg(child, GM_SK_DURATION_MSG_COLOR, (void *)&color, nullptr);
        }
        FrameSendMsg(child, GM_SK_DURATION_MSG_TIMES, (void *)times, nullptr);
    }

    void SetHotkey (uint32_t key) {
        // FRAME_KEYS itself is allowed and stands for no key, hence the inclusive bound.
        ASSERT(key <= FRAME_KEYS && "key <= KEYS");
        FrameId child = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_HOTKEY);
        if (key == FRAME_KEYS) {
            if (child)
                FrameDestroy(child);
            return;
        }
        if (!child) {
            child = CreateChild(GM_SK_IMAGE_CHILD_HOTKEY);
            FrameInvalidateLayout(m_frameId);
        }
        FrameSendMsg(child, GM_SK_HOTKEY_MSG_KEY, (void *)(uintptr_t)key, nullptr);
    }

    void SetRecharge (const GmCtlSkImageTimes * times) {
        FrameId child = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_RECHARGE);
        // Null or no time left ends the recharge. UpdateOverlays runs on both paths, since the
        // overlay's coming or going decides whether pending and idle may show.
        if (!times || times->remaining <= 0) {
            if (child)
                FrameDestroy(child);
            UpdateOverlays();
            return;
        }
        if (!child)
            child = CreateChild(GM_SK_IMAGE_CHILD_RECHARGE);
        UpdateOverlays();
        FrameSendMsg(child, GM_SK_RECHARGE_MSG_TIMES, (void *)times, nullptr);
    }

    void OnRequirementMsg (uint32_t msg, const void * data) {
        switch (msg) {
            case AV_UI_MSG_STATUS:
                // The payload starts with an agent id. Status changes of agents other than the
                // current target cannot alter the result, so they are skipped.
                if (data && *(const uint32_t *)data == AvGetTarget())
                    UpdateRequirements();
                break;
            case UI_MSG_ITEM_EQUIPPED:
            case UI_MSG_ITEM_UNEQUIPPED: {
                const UiMsgItemEquip * equip = (const UiMsgItemEquip *)data;
                // Reacts only when the change concerns the inventory of the agent this image is
                // shown for and the message's flag is 0.
                if (equip && m_agentId && !equip->flag && GmItemGetAgentInventory(m_agentId) == equip->inventory)
                    UpdateRequirements();
                break;
            }
            default:
                UpdateRequirements();
                break;
        }
    }

    void UpdateRequirements () {
        const Controls::SkillImage::Requirements shown =
            Controls::SkillImage::GetRequirements(m_skillId, m_agentId, Styles());
        FrameId child = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_REQUIREMENT);
        // Nothing to display, so the child goes. Its absence also means to UpdateOverlays that no
        // requirement has failed.
        if (shown.providedLink == Controls::SkillImage::LINK_NONE && shown.requiredLink == Controls::SkillImage::LINK_NONE
            && shown.weaponType == Controls::SkillImage::WEAPON_NONE) {
            if (child)
                FrameDestroy(child);
            UpdateOverlays();
            return;
        }
        if (!child)
            child = CreateChild(GM_SK_IMAGE_CHILD_REQUIREMENT);
        const GmSkRequirementSet set = { shown.providedLink, shown.requiredLink, shown.weaponType, shown.failed };
        // The child sets this when the message changed something that matters. It starts at 0, so
        // an unanswered message leaves the overlays as they are.
        uint32_t changed = 0;
        FrameSendMsg(child, GM_SK_REQUIREMENT_MSG_SET, (void *)&set, &changed);
        if (changed)
            UpdateOverlays();
    }

    // Which of the state overlays show: unavailable over recharging over pending, the
    // charge bar unless unavailable or pending shows, and the idle overlay only while
    // nothing else holds the skill back.
    void UpdateOverlays () {
        // The bits collect what has been found to show so far, so the order of the blocks below is
        // the order of precedence. With recharge, pending and charge present, recharge shows (2),
        // pending is hidden, charge shows as well (2 + 8 = 10), and the nonzero result removes the
        // idle overlay. Hidden children are kept and can reappear when the one above them goes.
        enum { SHOWN_UNAVAILABLE = 1, SHOWN_RECHARGE = 2, SHOWN_PENDING = 4, SHOWN_CHARGE = 8, SHOWN_FAILED = 16 };
        uint32_t shown = 0;
        if (FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_UNAVAILABLE))
            shown |= SHOWN_UNAVAILABLE;
        if (const FrameId recharge = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_RECHARGE)) {
            FrameShow(recharge, !shown);
            if (!shown)
                shown |= SHOWN_RECHARGE;
        }
        if (const FrameId pending = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_PENDING)) {
            FrameShow(pending, !shown);
            if (!shown)
                shown |= SHOWN_PENDING;
        }
        if (const FrameId charge = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_CHARGE)) {
            // Recharge is left out of this mask on purpose of the precedence rule: a charge bar
            // may show together with it.
            const bool hide = (shown & (SHOWN_UNAVAILABLE | SHOWN_PENDING)) != 0;
            FrameShow(charge, !hide);
            if (!hide)
                shown |= SHOWN_CHARGE;
        }
        if (const FrameId requirement = FrameGetChild(m_frameId, GM_SK_IMAGE_CHILD_REQUIREMENT)) {
            uint32_t requirementsFailed = 0;
            // The requirement child holds the failed state; this class keeps no copy and asks for
            // it each time. The child may exist without failure, when it merely displays a link.
            FrameSendMsg(requirement, GM_SK_REQUIREMENT_MSG_QUERY, nullptr, &requirementsFailed);
            if (requirementsFailed)
                shown |= SHOWN_FAILED;
        }
        Switch(GM_SK_IMAGE_CHILD_IDLE, m_idleOverlay && !shown);
    }

    bool        m_desaturated = false;
    // Null until EnsureIconModel runs and again after CloseModel. Owned by the instance even when
    // it duplicates a class material.
    HGrMaterial m_material = nullptr;
    HGrModel    m_model = nullptr;
    uint32_t    m_skillId = 0;
    // Nonzero exactly while this instance holds a reference on that file in the icon cache. It is
    // 0 for no skill and for a skill without an icon.
    uint32_t    m_skillIconFileId = 0;
    bool        m_idleOverlay = false;
    uint32_t    m_agentId = 0;
};

// The weapon bit of the item type held in the main hand.
uint32_t HeldWeaponBit (uint32_t agent) {
    const uint32_t inventory = GmItemGetAgentInventory(agent);
    const uint32_t item = inventory ? ItemCliInvGetEquipped(inventory, 0) : 0;
    const ItemData * data = item ? ItemCliGetData(item) : nullptr;
    // No inventory, an empty hand or missing item data becomes ITEM_TYPES, which falls to the
    // default and yields no bit. The bits are those of the skill row's weaponRequirement, so
    // GetWeaponRequirement can mask the two together; item types 22 and 26 share one bit.
    switch (data ? data->type : ITEM_TYPES) {
        case 2:  return 0x01;
        case 5:  return 0x02;
        case 15: return 0x10;
        case 22:
        case 26: return 0x04;
        case 27: return 0x80;
        case 32: return 0x08;
        case 35: return 0x20;
        case 36: return 0x40;
        default: return 0;
    }
}

// A link or weapon type to display, or the matching NONE value, and whether it is currently unmet.
struct Requirement {
    uint32_t value;
    bool     failed;
};

Requirement GetTargetRequirement (uint32_t skill, uint32_t agent) {
    // AvGetTarget has no agent argument and is taken as the controlled agent's target, so for
    // another agent nothing is reported.
    if (!skill || !agent || agent != CharCliAgentGetControlled())
        return { Controls::SkillImage::LINK_NONE, false };
    const uint32_t required = ConstSkillGetData(skill).comboRequirement & 0x1F;
    if (!required)
        return { Controls::SkillImage::LINK_NONE, false };
    // Pairs of requirement bit and link, in order of preference: only one link can be displayed,
    // so the first match wins. The link numbers agree with the provided links in GetRequirements,
    // so a skill that provides link 1 pairs with one that requires bit 0x02.
    static const uint32_t s_order[5][2] = { { 0x02, 1 }, { 0x04, 2 }, { 0x01, 0 }, { 0x08, 3 }, { 0x10, 4 } };
    uint32_t link = Controls::SkillImage::LINK_NONE;
    for (const auto & entry : s_order)
        if (required & entry[0]) {
            link = entry[1];
            break;
        }
    uint32_t satisfied = 0;
    const uint32_t target = AvGetTarget();
    if (target && AvValidate(target)) {
        const uint32_t allegiance = AvGetCharAllegiance(target);
        // With another allegiance, or without a valid target, nothing is satisfied and any
        // requirement fails.
        if (allegiance == 2 || allegiance == 3) {
            switch (AvGetCharState(target)) {
                case 1: satisfied |= 0x02; break;
                case 2: satisfied |= 0x04; break;
                case 3: satisfied |= 0x01; break;
                default: break;
            }
            const uint32_t flags = AvGetCharFlags(target);
            if (flags & 0x80)
                satisfied |= 0x08;
            if (flags & 0x800)
                satisfied |= 0x10;
        }
    }
    // Every required bit must be satisfied, not just the one displayed. With 0x0A required, a
    // target in state 1 covers 0x02, but without flag 0x80 the 0x08 remains and the requirement
    // fails, still displayed as link 1.
    return { link, (required & ~satisfied) != 0 };
}

Requirement GetWeaponRequirement (uint32_t skill, uint32_t agent) {
    if (!skill || !agent)
        return { Controls::SkillImage::WEAPON_NONE, false };
    const uint32_t weapons = ConstSkillGetData(skill).weaponRequirement;
    if (!weapons)
        return { Controls::SkillImage::WEAPON_NONE, false };
    uint32_t type;
    // The two weapon groups are tested before single bits, or a mask of 0xB9 would match 0x01
    // first and be displayed as type 0. The whole group must be present; further bits do not
    // matter.
    if ((weapons & 0xB9) == 0xB9)
        type = 4;
    else if ((weapons & 0x46) == 0x46)
        type = 5;
    else {
        // Pairs of weapon bit and displayed type; the first match wins. A mask of 0x30 is
        // displayed as type 3.
        static const uint32_t s_bits[7][2] = { { 0x01, 0 }, { 0x02, 1 }, { 0x08, 2 }, { 0x10, 3 }, { 0x20, 6 },
                                               { 0x40, 7 }, { 0x80, 8 } };
        type = Controls::SkillImage::WEAPON_NONE;
        for (const auto & entry : s_bits)
            if (weapons & entry[0]) {
                type = entry[1];
                break;
            }
    }
    // While observing, the requirement is displayed but never counts as failed.
    if (MissionCliIsObserver())
        return { type, false };
    // Any one of the allowed weapons is enough: with a mask of 0x30, holding item type 35 gives
    // 0x20 and passes. This differs from the target requirement, where all bits must be met.
    return { type, (HeldWeaponBit(agent) & weapons) == 0 };
}

} // namespace

//===========================================================================
// Exported
//===========================================================================
uint32_t GmCtlSkImageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkillImage, UiCtlClassMsgPre<CSkillImage>>(hdr, data, result);
}

bool GmCtlSkImageCanShow (uint32_t skillId) {
    // The range is checked before the table lookup. SetSkill asserts on an id out of range, so a
    // caller with an unchecked id can ask here first.
    if (skillId == 0 || skillId >= SKILLS)
        return false;
    const uint32_t icon = UiSkillGetTerritoryInfo(skillId);
    return icon && icon <= FILE_ID_MAX;
}

namespace Controls {
namespace SkillImage {

// Geosets come in pairs, the even one plain and the odd one elite, so adding elite picks within a
// pair. An elite skill of type 6 and profession 10 gives 10 + 1 = 11, the cell at 168, 112.
// Without a skill, or without the type-frame style, the pair at 8 is used.
unsigned GetIconGeoset (uint32_t skill, uint32_t styles) {
    if (!skill)
        return 8;
    const ConstSkill & row = ConstSkillGetData(skill);
    const unsigned elite = (row.flags & SKILLFLAG_ELITE) ? 1 : 0;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME))
        return 8 + elite;
    switch (row.type) {
        case 8:  return 0 + elite;
        case 6:  return (row.profession == 10 ? 10 : 2) + elite;
        case 4:  return 4 + elite;
        default: return 6 + elite;
    }
}

void GetGeosetCell (unsigned geoset, unsigned * c, unsigned * b) {
    // The results are texel offsets into the frames atlas, not texture coordinates.
    ASSERT(geoset < ICON_GEOSETS);
    *c = s_cells[geoset][0];
    *b = s_cells[geoset][1];
}

// Branches on the same type and profession values as GetIconGeoset, so a type added to one belongs
// in the other too. Elite makes no difference to the color.
uint32_t GetTypeColor (uint32_t skill, uint32_t styles) {
    if (!skill)
        return 0xFFFFFFFF;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME))
        return 0xFFC3C1BB;
    const ConstSkill & row = ConstSkillGetData(skill);
    switch (row.type) {
        case 4:  return 0xFFE93DB5;
        case 6:  return row.profession == 10 ? 0xFFBE9F49 : 0xFFA8D438;
        case 8:  return 0xFFDFB13E;
        default: return 0xFF4E9C49;
    }
}

// Combines what the skill provides with what it requires. It reads the current target and held
// weapon on each call and stores nothing, so UpdateRequirements has to call it again after any
// change to them.
Requirements GetRequirements (uint32_t skill, uint32_t agent, uint32_t styles) {
    uint32_t provided = LINK_NONE;
    if (skill) {
        const ConstSkill & row = ConstSkillGetData(skill);
        // An explicit combo step takes precedence; the skill type decides the link only for rows
        // without one of these three steps.
        switch (row.comboStep) {
            case 1: provided = 1; break;
            case 2: provided = 2; break;
            case 3: provided = 0; break;
            default:
                provided = row.type == 4 ? 4 : row.type == 6 ? 3 : row.type == 25 ? 5 : LINK_NONE;
                break;
        }
    }
    const Requirement target = GetTargetRequirement(skill, agent);
    const Requirement weapon = GetWeaponRequirement(skill, agent);
    // With the warn style a requirement is passed on only while it fails, so a met one disappears.
    // Without it the target link is passed on whether met or not, the weapon never is, and failed
    // stays false, so requirements do not hold back the idle overlay.
    if (styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)
        return { provided, target.failed ? target.value : LINK_NONE, weapon.failed ? weapon.value : WEAPON_NONE,
                 target.failed || weapon.failed };
    return { provided, target.value, WEAPON_NONE, false };
}

} // namespace SkillImage
} // namespace Controls
