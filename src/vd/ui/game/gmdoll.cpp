// The character doll (see gmdoll.h).
#include "vd/ui/game/gmdoll.h"
#include <cmath>
#include <cstring>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "vd/ui/char/uichmodel.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/uismooth.h"

namespace {

const float    PI                  = 3.14159265f;
const float    TWO_PI              = 6.28318531f;
const float    MIN_FOV             = 0.17453294f;       // 10 degrees
const float    ALT_FOV             = 0.17453294f;
// The look heights are negated where they are used, because z points down.
const float    LOOK_HEIGHT         = 40.12f;
const float    LOOK_HEIGHT_FIXED   = 34;
const float    FIXED_HEIGHT        = 72;
const float    NEAR_COS            = 0.99254614f;       // cos 7 degrees
const float    NEAR_RISE           = 13.405627f;        // 110 sin 7 degrees
const float    FAR_PLANE           = 250;
// A drag of 500 units turns the doll by one radian.
const float    YAW_PER_UNIT        = 0.002f;
// Zoom doubles the delta it gets, so 500 units cover the whole range from 0 to 1.
const float    ZOOM_PER_UNIT       = 0.001f;
const float    HEIGHT_SHARE        = 0.7f;
// Composite item ids from this value on are refused.
const uint32_t COMPOSITE_ITEM_LIMIT = 3803;
const uint32_t HIDE_ALL            = 0xFFFFFFFF;
const uint32_t CLEAR_COLOR         = 0xFF000000;
const uint32_t GRAB_CURSOR_FILE    = 122693;
const uint32_t OWN_FLAGS           = COMPOSITE_FLAG_FULL_DETAIL | COMPOSITE_FLAG_LOADED_LINKS;
const unsigned DRAW_LIST_GROWTH    = 64;
const uint32_t MOUSE_BASE          = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
const uint32_t MOUSE_FRAMED        = FRAME_MOUSE_MIDDLE | FRAME_MOUSE_WHEEL;
// While this button is held, a drag zooms without turning.
const uint32_t BUTTON_MIDDLE_HELD  = 0x2;
const uint32_t NOTIFY_PRESSED      = 6;
const uint32_t NOTIFY_HOVER        = 7;

// The background cylinder: its art, size and the view it is seen from.
const uint32_t BACKGROUND_ART0     = 122669;
const uint32_t BACKGROUND_ART1     = 122670;
const float    BACKGROUND_RADIUS   = 184.36874f;
const float    BACKGROUND_HALF     = 131.26253f;
const uint32_t BACKGROUND_SIDES    = 32;
const float    BACKGROUND_EYE      = 220.22021f;
const float    BACKGROUND_FAR      = 48000;
const float    BACKGROUND_SMOOTH   = 0.25f;
// Keeps the scroll counter small, so that adding a short frame's time does not get lost in float
// rounding.
const float    SCROLL_WRAP         = 4096;

// One way of looking at the model. The key and height give the look point only when the model has
// no sphere in the layer ComputeFraming asks for.
struct FramingRow {
    uint32_t key;               // attachment key
    float    height;            // raised by this much above the point (z down)
    float    fov;               // +infinity: computed from the model
    float    eyeHeight;
    uint32_t face;              // the camera turns to face the point's direction
};
const float COMPUTED = INFINITY;
const FramingRow s_framings[GM_DOLL_FRAMINGS] = {
    { 0x00008EBF,   8.7f, 0.22f,       0,     0 },
    { 0x00008EBF, -13.5f, 0.51f,       0,     1 },
    { 0x00009A20,  -9.5f, 0.53f,       0,     0 },
    { 0x00009A20,   0.1f, COMPUTED,    0,     0 },
    { 0x00009A20,   0,    0.09f,       0,     0 },
    { 0x00009A20,   0.1f, 0.18f,       -27.7f, 0 },
    { 0x002483CC,  34,    0.9075713f,  0,     0 },
    { 0x5F19EA9B,   3.7f, 0.42f,       0,     0 },
    { 0x0932B878,   3.7f, 0.42f,       0,     0 },
    { 0x00008EBF,   0,    0.33f,       0,     0 },
    { 0x00008EBF, -20,    0.5f,        0,     0 },
    { 0x00009A20,   0,    0.22f,       0,     0 },
    { 0x0932A411,  12,    0.4f,        0,     0 },
    { 0x0932B878,   0,    0.25f,       0,     0 },
};

// The angles are in radians and relative to the camera's level look direction: turn goes about the
// vertical axis, tilt about a level one.
struct LightRow {
    uint32_t diffuse;
    float    diffuseIntensity;
    uint32_t ambient;
    float    ambientIntensity;
    float    turn;
    float    tilt;
};
// The first light is turned about 14.5 degrees and tilted about 29; the second, with both angles
// 0, shines straight along the level look direction and adds no ambient.
const LightRow s_lights[2] = {
    { 0xFFD1A486, 0.347f,    0xFF626270, 1.0f, 0.253866f, 0.507732f },
    { 0xFF7DCDFF, 0.323232f, 0,          0,    0,         0         },
};
// Applies to the diffuse part alone; ambient is left unboosted.
const float LIGHT_BOOST = 1.5f;

// Scratch of GmDollComputeFraming, emptied before each use.
TArray<MathVec3> s_attachPositions;
TArray<MathVec3> s_attachDirections;

// What ComputeFraming found. Both yaws equal the current yaw unless the framing makes the camera
// face a direction.
struct FramingOut {
    MathVec3 point;
    float    fov;
    uint32_t face;
    float    startYaw;
    float    endYaw;
};

//===========================================================================
// Background
//===========================================================================
class CDollBackground {
public:
    // Builds a cylinder with three texture layers. The layered style first tries a multi-pass
    // material; if that cannot be made or the device refuses it, the plain three-layer material
    // takes its place.
    explicit CDollBackground (bool layered) : m_layered(layered) {
        HGrTexture textures[3];
        textures[0] = Texture(BACKGROUND_ART0);
        // Layers 1 and 2 share one texture handle, so the clean-up below destroys two handles, not
        // three.
        textures[1] = textures[2] = Texture(BACKGROUND_ART1);
        const uint32_t flags[3] = { 0x600, 0xE00, 0xE00 };
        const int32_t arrays[3] = { 0, 0, 0 };
        // The values 0 and 1 are the layer numbers that Update passes to SetLayerTransform; the
        // base layer has -1 and does not scroll.
        const int32_t transforms[3] = { -1, 0, 1 };
        HGrMaterial material = nullptr;
        if (layered) {
            const uint32_t bufferOps[3] = { 7, 4, 4 };
            const uint32_t stageCounts[3] = { 1, 1, 1 };
            const uint32_t stageWords[3] = { 9, 0x109, 0x312 };
            const uint32_t colorOps[3] = { 0, 13, 13 };
            const uint32_t alphaOps[3] = { 0, 0, 13 };
            material = GrMaterialCreateMultiPass(3, bufferOps, stageCounts, 3, stageWords, textures, colorOps,
                alphaOps, flags, arrays, transforms, 0x3E0, 0);
            if (material && !GrDeviceValidateMaterial(nullptr, material)) {
                LogMsg(1, "Doll: the device cannot draw the layered background; three layers instead");
                GrMaterialDestroy(material);
                material = nullptr;
            }
        }
        if (!material) {
            const uint32_t ops[3] = { 0, 4, 4 };
            const uint32_t layerFlags[3] = { 0x600, 0xE1A, 0xE1A };
            material = GrMaterialCreate(3, textures, ops, layerFlags, arrays, transforms, 0x3E0, 1);
        }
        GrTextureDestroy(textures[0]);
        GrTextureDestroy(textures[1]);
        m_model = GrBuildCylinderModel(0, 0, BACKGROUND_RADIUS, BACKGROUND_HALF, -BACKGROUND_HALF, BACKGROUND_SIDES,
            material);
        GrMaterialDestroy(material);
        if (m_model) {
            // Places the cylinder at the origin whatever world transform is current, then restores
            // that transform.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(m_model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    ~CDollBackground () {
        if (m_model)
            HandleClose((HHandle)m_model);
    }

    // The colour's four components follow their targets with the closed-form damped step.
    void Update (float elapsed) {
        // With the smoothing time of 0.25, w is 8. A component at rest at 0 with target 255 and a
        // step of 0.125 s has x = 1 and k = 0.375, so it moves to 255 - 510 * 0.375 = 63.75, with
        // velocity 765. The smoothing time must not be 0.
        const float w = 2 / m_smoothTime;
        const float x = w * elapsed;
        const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
        for (unsigned i = 0; i < 4; ++i) {
            const float c = m_color[i] - m_target[i];
            const float t = (m_velocity[i] + w * c) * elapsed;
            m_color[i] = m_target[i] + (c + t) * k;
            m_velocity[i] = (m_velocity[i] - w * t) * k;
        }
        // The colour is stepped even without a model, so GmDollGetInfo still reports it correctly.
        if (!m_model)
            return;
        // The two layers slide in opposite directions: after 10 s the scroll is 1 and their
        // offsets are 0.4 and -0.6.
        m_scroll = fmodf(m_scroll + elapsed / 10, SCROLL_WRAP);
        SetLayerTransform(0, m_scroll * 0.4f, 6.141414f);
        SetLayerTransform(1, -m_scroll * 0.6f, 3.878788f);
        uint32_t argb = 0;
        uint8_t * bytes = (uint8_t *)&argb;
        // Clamped before the cast, as converting a float outside the byte's range is undefined.
        // The byte order matches SetColor.
        for (unsigned i = 0; i < 3; ++i)
            bytes[i] = (uint8_t)std::floor(m_color[i] > 0 ? (m_color[i] < 255 ? m_color[i] : 255) : 0);
        const float alpha = m_opacity < 0 ? 0 : m_opacity > 1 ? 1 : m_opacity;
        // The top byte comes from m_opacity, so the fourth colour component does not reach the
        // model.
        bytes[3] = (uint8_t)std::floor(alpha * 255);
        GrModelSetColor(m_model, argb);
    }

    // The cylinder seen from its own fixed eye, appended to the list.
    void Draw (TArray<HGrModel> * list) {
        // This overwrites the view and projection transforms without saving them. Render pushes
        // both beforehand, and sets the frustum of the doll's own models before calling here.
        if (!m_model)
            return;
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, { 0, BACKGROUND_EYE, 0 }, { 0, 0, 0 }, { 0, 0, -1 });
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveScreen(GR_TRANSFORM_PROJECTION, GM_DOLL_DEFAULT_FOV, BACKGROUND_FAR, GR_PERSPECTIVE_FIT);
        GrModelSetFrustum(m_model);
        list->Add(m_model);
    }

    // The colour's bytes in memory order (of an ARGB word) become the target.
    void SetColor (uint32_t argb, bool snap) {
        const uint8_t * bytes = (const uint8_t *)&argb;
        for (unsigned i = 0; i < 4; ++i) {
            // The target moves in either case; snap also moves the current value, so there is no
            // glide.
            m_target[i] = bytes[i];
            if (snap)
                m_color[i] = bytes[i];
        }
    }

    float    m_smoothTime = BACKGROUND_SMOOTH;
    float    m_color[4] = {};
    float    m_target[4] = {};
    float    m_velocity[4] = {};
    HGrModel m_model = nullptr;
    // Set from outside by DOLL_MSG_SET_OPACITY and clamped again in Update.
    float    m_opacity = 1;
    float    m_scroll = 0;
    bool     m_layered;

private:
    // The caller owns the returned texture and must destroy it.
    static HGrTexture Texture (uint32_t fileId) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(fileId, path);
        return GrTextureCreateFromFile(path, 0);
    }
    // Translation comes before scale, and the push and pop keep the texture transform of other
    // drawing unchanged.
    void SetLayerTransform (uint32_t layer, float offset, float scale) {
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, { offset, 0, 0 });
        GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
        GrModelSetTextureTransform(m_model, layer);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
};

//===========================================================================
// The doll
//===========================================================================
class CGmDoll : public UiCtlInstance {
public:
    // Creates lights and background but no body. The composite is made later, by the first message
    // that needs one.
    void OnCreate (void *) override {
        m_zone = GrLightZoneCreate(1);
        for (HGrLight & light : m_lights)
            light = GrLightCreateInZone(m_zone, GR_LIGHT_DIRECTIONAL, 0, 0);
        if (FrameTestStyles(m_frameId, DOLL_STYLE_BACKGROUND))
            m_background = new CDollBackground(FrameTestStyles(m_frameId, DOLL_STYLE_LAYERED_BACKGROUND) != 0);
        SetMouseFlags();
    }

    void OnDestroy () override {
        // The lights were created in the zone, so they are closed before it.
        for (HGrLight & light : m_lights)
            if (light)
                HandleClose((HHandle)light);
        if (m_zone)
            HandleClose((HHandle)m_zone);
        CloseComposites();
        delete m_background;
        delete m_cape;
        m_background = nullptr;
        m_cape = nullptr;
    }

    void OnButtonDown (void * data) override {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        // The drag is captured only for a rotatable doll, but the parent hears of the press either
        // way.
        if (m_rotatable && mouse.button <= 2)
            FrameMouseBeginRelative(mouse.button);
        // The parent reads the button from the record's first word.
        FrameNotifyParent(m_frameId, NOTIFY_PRESSED, (uintptr_t)data, 0);
    }

    void OnMouseOver (void * data) override {
        FrameNotifyParent(m_frameId, NOTIFY_HOVER, (uintptr_t)data, 0);
    }

    void OnDrawCustom (void * data) override {
        // Without data the doll is drawn with no time passing.
        Render(data ? *(const float *)data : 0);
    }

    uint32_t OnMessage (uint32_t msgId, void * data, void * result);
    void     OnRelativeMove (const FrameMouseMsg & mouse);
    void     OnWheel (int32_t delta);

private:
    // Which handles are set tells whose body is shown. The doll's own composite has both the basic
    // and the player handle, a given one just the basic handle, and an empty doll neither.
    bool Given () const { return m_compositeBasic && !m_compositePlayer; }
    bool Framed () const { return m_framing != GM_DOLL_FRAMING_NONE; }
    bool Styled (uint32_t style) const { return FrameTestStyles(m_frameId, style) != 0; }

    // Must be called again whenever m_rotatable or m_framing changes. Passing the complement as
    // the flags to clear removes those left over from the previous state.
    void SetMouseFlags () {
        m_mouseFlags = MOUSE_BASE | (m_rotatable ? FRAME_MOUSE_RIGHT : 0) | (Framed() ? MOUSE_FRAMED : 0);
        FrameSetMouseFlags(m_frameId, m_mouseFlags, ~m_mouseFlags);
    }

    // Also resets the handles to null, which Given and the asserts in CreateComposite depend on.
    void CloseComposites () {
        HandleCloseSafe((HHandle)m_compositeBasic);
        HandleCloseSafe((HHandle)m_compositePlayer);
        HandleCloseSafe((HHandle)m_model);
        m_compositeBasic = nullptr;
        m_compositePlayer = nullptr;
        m_model = nullptr;
    }

    void CreateComposite ();
    // Leaves a given composite alone. Creation can fail for lack of a model, so callers test
    // m_compositePlayer again afterwards.
    void EnsureOwn () {
        if (!m_compositePlayer && !m_compositeBasic)
            CreateComposite();
    }
    void ApplyCape ();
    void ApplySlot (unsigned slot, uint32_t item, uint32_t dye, bool hand);
    void ApplyEquipment ();
    void SetAppearance (uint32_t appearance);
    void SetComposite (const void * record, bool alternate);
    void SetDisplayFlags (const GmDollDisplayFlags & flags);
    void SetCapeRecord (const void * cape);
    bool ComputeFraming (uint32_t framing, FramingOut * out);
    void ApplyFraming (uint32_t framing, bool snap);
    void FollowFraming (const FramingOut * computed);
    void Zoom (float delta);
    void Render (float elapsed);
    void Fill (GmDollInfo * info) const;

    // 0 means none has been set; CreateComposite then encodes a default one.
    uint32_t          m_appearance = 0;
    CDollBackground * m_background = nullptr;
    // The point looked at, not the eye; Render derives the eye from it.
    MathSpring3       m_camera = { 0.25f, { 0, 0, -LOOK_HEIGHT_FIXED }, { 0, 0, -LOOK_HEIGHT_FIXED }, { 0, 0, 0 } };
    HComposite        m_compositeBasic = nullptr;
    // A set bit hides a part. With every bit set, Render does not animate or draw the model at
    // all.
    uint32_t          m_hidden = 0;
    HCompositePlayer  m_compositePlayer = nullptr;
    SmoothFollower    m_fov = { 0.25f, GM_DOLL_DEFAULT_FOV, GM_DOLL_DEFAULT_FOV, 0 };
    // Remembered while there is no composite, so that the next one can be dressed from it.
    uint32_t          m_items[ITEM_EQUIP_SLOTS] = {};
    uint32_t          m_dyes[ITEM_EQUIP_SLOTS] = {};
    HGrLight          m_lights[2] = {};
    HGrLightZone      m_zone = nullptr;
    HModel            m_model = nullptr;
    bool              m_ready = false;
    bool              m_rotatable = true;
    // 0 shows the whole figure at the default field of view, 1 the framing in m_framing.
    SmoothFollower    m_zoom = { 0.5f, 0, 0, 0 };
    // The framing that wheel and drag zoom towards, set by DOLL_MSG_SET_CONTROL. m_appliedFraming
    // is instead the last one that ApplyFraming carried out.
    uint32_t          m_framing = GM_DOLL_FRAMING_NONE;
    // Emptied at the start of drawing in Render; elsewhere it is scratch for ModelAnimate calls
    // that only want a pose.
    TArray<HGrModel>  m_drawList { DRAW_LIST_GROWTH };
    SmoothFollower    m_yaw = { 0.25f, PI / 2, PI / 2, 0 };
    // Seconds for which the animation stays still, counted down in Render.
    float             m_hold = 0;
    GuildCape *       m_cape = nullptr;
    uint32_t          m_teamColor = 0;
    uint32_t          m_displayFlags = 0;
    float             m_eyeHeight = 0;
    uint32_t          m_appliedFraming = GM_DOLL_FRAMING_NONE;
    // A framing asked for before the model could answer for it, kept with its snap flag until
    // Render first finds the model ready.
    uint32_t          m_pendingFraming = GM_DOLL_FRAMING_NONE;
    bool              m_pendingSnap = false;
    // Set by DOLL_MSG_SET_COMPOSITE_ALT and kept from then on. It selects the extent used for
    // scaling and a fixed field of view.
    bool              m_alternateExtent = false;
    // What the tests read.
    unsigned          m_appearances = 0;
    unsigned          m_rebuilds = 0;
    uint32_t          m_modelAlpha = 255;
    MathVec3          m_eye = {};
    unsigned          m_renders = 0;
    unsigned          m_animated = 0;
    unsigned          m_drawn = 0;
    uint32_t          m_mouseFlags = 0;
};

// Builds the doll's own body from the remembered state: appearance, cape, hidden parts and
// equipment. The old handles must already be closed.
void CGmDoll::CreateComposite () {
    ASSERT(!m_compositeBasic);
    ASSERT(!m_compositePlayer);
    ASSERT(!m_model);
    const uint32_t appearance = m_appearance ? m_appearance
                                             : CharCliAppearanceEncode(CHAR_APPEARANCE_PROFESSION, 1);
    const uint32_t flags = OWN_FLAGS | (Styled(DOLL_STYLE_ALT_COMPOSITE) ? COMPOSITE_FLAG_ALT_SKELETON : 0);
    const uint32_t resolution = Styled(DOLL_STYLE_HIGH_RES) ? COMPOSITE_RESOLUTION_FULL : COMPOSITE_RESOLUTION_REDUCED;
    m_compositePlayer = CompositePlayerCreate(flags, resolution, appearance, { 0, 0, 0 }, &m_model, nullptr);
    ++m_rebuilds;
    if (!m_model) {
        LogMsg(2, "Doll %u: the composite of appearance 0x%08X has no model; shown empty", m_frameId, appearance);
        CloseComposites();
        return;
    }
    ApplyCape();
    // The masks name visible parts, hence the inversion: hiding 0x4 passes 0xFFFFFFFB.
    if (m_hidden)
        CompositeSetPartMasks(m_compositePlayer, ~m_hidden, HIDE_ALL, ~m_hidden, HIDE_ALL);
    // A second handle to the same composite, closed on its own. It has to be set before
    // ApplyEquipment, because ApplySlot does nothing to the body without it.
    m_compositeBasic = (HComposite)HandleDuplicate((HHandle)m_compositePlayer);
    ApplyEquipment();
}

// The first match wins: the plain display flag, then a cape together with the team colour, then
// the team colour alone. With none of them the emblem is cleared.
void CGmDoll::ApplyCape () {
    ASSERT(m_compositePlayer);
    if (m_displayFlags & GM_DOLL_DISPLAY_PLAIN_EMBLEM)
        CompositeClearEmblem(m_compositePlayer);
    else if (m_cape)
        CompositeSetCape(m_compositePlayer, m_cape, m_teamColor);
    else if (m_teamColor)
        CompositeSetTeamColor(m_compositePlayer, m_teamColor);
    else
        CompositeClearEmblem(m_compositePlayer);
}

void CGmDoll::ApplySlot (unsigned slot, uint32_t item, uint32_t dye, bool hand) {
    ASSERT(slot < ITEM_EQUIP_SLOTS);
    // With this style the item is not even remembered.
    if (Styled(DOLL_STYLE_NO_EQUIPMENT))
        return;
    m_items[slot] = item;
    m_dyes[slot] = dye;
    // Not an error: the slot is stored, and CreateComposite or SetComposite will dress it later.
    if (!m_compositeBasic)
        return;
    if (!m_model) {
        LogMsg(2, "Doll %u: slot %u not dressed: the composite has no model", m_frameId, slot);
        return;
    }
    uint32_t options = hand ? UI_CHAR_EQUIP_ALT_POSE : 0;
    if (m_displayFlags & GM_DOLL_DISPLAY_HIDE_SLOT4)
        options |= UI_CHAR_EQUIP_HIDE_4;
    if (m_displayFlags & GM_DOLL_DISPLAY_HIDE_SLOT7)
        options |= UI_CHAR_EQUIP_HIDE_7;
    if (m_displayFlags & GM_DOLL_DISPLAY_HIDE_SLOT8)
        options |= UI_CHAR_EQUIP_HIDE_8;
    // A copy is filtered, so m_items keeps the full set for when the doll returns to its own body.
    uint32_t items[ITEM_EQUIP_SLOTS];
    memcpy(items, m_items, sizeof(items));
    // A given composite is someone else's body: only what is in its hands is put on it.
    if (Given())
        for (unsigned s = 0; s < ITEM_EQUIP_SLOTS; ++s)
            if (!GmItemEquipMaskIsWeapon(1u << s))
                items[s] = 0;
    UiCharModelSetEquipment(m_compositeBasic, m_model, items, m_dyes, slot, options);
}

// Dresses every slot, then adjusts the model's scale, then puts slot 0 on once more with the
// alternate pose option.
void CGmDoll::ApplyEquipment () {
    for (unsigned slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        // An item that fails validation is forgotten, not just skipped.
        if (m_items[slot] && !ItemCliValidate(m_items[slot]))
            m_items[slot] = 0;
        ApplySlot(slot, m_items[slot], m_dyes[slot], false);
    }
    if (Styled(DOLL_STYLE_FIXED_HEIGHT) && m_model) {
        float radius, top, bottom;
        ModelGetLayerExtent(m_model, m_alternateExtent ? 1 : 0, &radius, &top, &bottom);
        const float height = top - bottom;
        // An extent 80 high gets a scale of 72 / 80 = 0.9. The limit refuses heights of 0.0072 and
        // less, whose scale would be 10000 or more; a height of exactly 0 is left unscaled without
        // a log line.
        if (height > 0 && FIXED_HEIGHT / height < 10000)
            ModelSetScale(m_model, FIXED_HEIGHT / height);
        else if (height != 0)
            LogMsg(2, "Doll %u: model extent %f not scaled", m_frameId, (double)height);
    }
    ApplySlot(0, m_items[0], m_dyes[0], true);
}

void CGmDoll::SetAppearance (uint32_t appearance) {
    const uint32_t old = m_appearance;
    if (appearance != old)
        ++m_appearances;
    // Stored even while a composite is given, so the doll's own body has it when it comes back.
    m_appearance = appearance;
    if (Given())
        return;
    if (!m_compositePlayer) {
        CreateComposite();
        return;
    }
    // When the composite cannot take the appearance in place, it is closed and built anew.
    if (!CompositeSetAppearance(m_compositePlayer, appearance, nullptr)) {
        CloseComposites();
        CreateComposite();
    }
    // HEIGHT is the number of the height field inside the packed appearance, not a height.
    const unsigned PROFESSION = CHAR_APPEARANCE_PROFESSION, HEIGHT = 5;
    // The rest is for one case: the height changed, the profession did not, and the model is
    // loaded and can be measured.
    if (CharCliAppearanceDecode(PROFESSION, old) != CharCliAppearanceDecode(PROFESSION, appearance)
        || CharCliAppearanceDecode(HEIGHT, old) == CharCliAppearanceDecode(HEIGHT, appearance) || !m_model
        || !ModelIsLoaded(m_model))
        return;
    // A new height is framed at once, not glided to.
    ModelAnimate(m_model, 0, &m_drawList, MODEL_ANIM_FLAG_HIDE_PARTICLES);
    // The call above was for the pose; the models it appended must not be drawn.
    m_drawList.SetCount(0);
    FollowFraming(nullptr);
    // FollowFraming does nothing when no framing is set, so any glide still under way is finished
    // here.
    m_camera.position = m_camera.target;
    m_fov.value = m_fov.target;
}

// Takes a pointer to a composite handle. A null pointer or null handle ends the given state and
// brings back the doll's own body.
void CGmDoll::SetComposite (const void * record, bool alternate) {
    // Must be read first, since closing the composites clears the handles it depends on.
    const bool wasGiven = Given();
    CloseComposites();
    if (alternate)
        m_alternateExtent = true;
    const HComposite given = record ? *(const HComposite *)record : nullptr;
    if (given) {
        // The doll holds a duplicate and closes that one; the caller's handle stays the caller's.
        m_compositeBasic = (HComposite)HandleDuplicate((HHandle)given);
        m_model = CompositeGetModel(m_compositeBasic);
        // The basic handle stays set here, so Given still answers true although nothing is shown.
        if (!m_model) {
            LogMsg(2, "Doll %u: the given composite has no model; shown empty", m_frameId);
            return;
        }
        ApplyEquipment();
    }
    else if (wasGiven) {
        CreateComposite();
    }
}

void CGmDoll::SetDisplayFlags (const GmDollDisplayFlags & flags) {
    const uint32_t old = m_displayFlags;
    // Clearing comes before setting, so a bit named in both ends up set. Old 6 with clear 2 and
    // set 1 gives 5.
    m_displayFlags = (old & ~flags.clear) | flags.set;
    const uint32_t changed = old ^ m_displayFlags;
    if (!changed)
        return;
    if ((changed & GM_DOLL_DISPLAY_PLAIN_EMBLEM) && m_compositePlayer)
        ApplyCape();
    if (!m_compositeBasic)
        return;
    // Putting the same item on again is how the changed flag takes effect, because ApplySlot turns
    // the display flags into options.
    if (changed & GM_DOLL_DISPLAY_HIDE_SLOT4)
        ApplySlot(4, m_items[4], m_dyes[4], false);
    if (changed & GM_DOLL_DISPLAY_HIDE_SLOT7)
        ApplySlot(7, m_items[7], m_dyes[7], false);
    if (changed & GM_DOLL_DISPLAY_HIDE_SLOT8)
        ApplySlot(8, m_items[8], m_dyes[8], false);
}

void CGmDoll::SetCapeRecord (const void * cape) {
    if (cape) {
        if (!m_cape)
            m_cape = new GuildCape;
        // The record is copied, so the caller need not keep it alive.
        memcpy(m_cape, cape, sizeof(GuildCape));
    }
    else {
        delete m_cape;
        m_cape = nullptr;
    }
    // The cape is kept and goes on when the doll next builds its own body.
    if (Given())
        return;
    EnsureOwn();
    if (m_compositePlayer && !(m_displayFlags & GM_DOLL_DISPLAY_PLAIN_EMBLEM))
        ApplyCape();
}

// Finds the look point, field of view and yaws of a framing for the model's present pose. On false
// the output may be unset, so callers must not read it.
bool CGmDoll::ComputeFraming (uint32_t framing, FramingOut * out) {
    if (!m_model || !ModelIsLoaded(m_model) || framing >= GM_DOLL_FRAMINGS)
        return false;
    // Attachment points need a pose, so an unposed model is animated by zero time and the
    // resulting draw list is thrown away.
    if (!ModelIsPosed(m_model)) {
        ModelAnimate(m_model, 0, &m_drawList, 0);
        m_drawList.SetCount(0);
    }
    const FramingRow & row = s_framings[framing];
    out->fov = row.fov;
    out->face = row.face;
    out->startYaw = out->endYaw = m_yaw.value;
    float radius = 0;
    // The sphere's centre is preferred as the look point; the attachment point is the fallback. A
    // framing that faces a direction reads the attachments in either case.
    const bool found = ModelGetLayerSphere(m_model, 2, &out->point, &radius);
    if (!found || row.face) {
        s_attachPositions.SetCount(0);
        s_attachDirections.SetCount(0);
        ModelGetAttachPoints(m_model, row.key, &s_attachPositions, &s_attachDirections);
        // Models may lack the key. The defaults make the [0] reads below valid.
        if (!s_attachPositions.Count())
            s_attachPositions.Add({ 0, 0, 0 });
        if (!s_attachDirections.Count())
            s_attachDirections.Add({ 0, 1, 0 });
        if (!found) {
            out->point = s_attachPositions[0];
            out->point.z -= row.height;
        }
        if (row.face) {
            const MathVec3 & d = s_attachDirections[0];
            const float start = fmodf(m_yaw.value, TWO_PI);
            // Render puts the eye at (cos yaw, sin yaw) from the point, so this yaw makes the
            // camera look along the attachment's direction.
            float goal = atan2f(-d.y, -d.x);
            // Picks the shorter way round. From 3.0 to -3.0 the gap is 6.0, more than half a turn,
            // so the goal becomes -3.0 + 2 pi, about 3.28, and the camera turns by 0.28.
            if (fabsf(start - goal) >= PI)
                goal = fabsf(start - (goal + TWO_PI)) <= fabsf(start - (goal - TWO_PI)) ? goal + TWO_PI : goal - TWO_PI;
            out->startYaw = start;
            out->endYaw = goal;
        }
    }
    // The field of view is twice the angle that h spans at the eye distance: for h = 20 at 110, 2
    // * atan(20 / 110), about 0.36. It is not allowed below 10 degrees.
    if (std::isinf(out->fov)) {
        const float scale = ModelGetScale(m_model);
        float h;
        if (found) {
            h = scale * radius;
        }
        else {
            float extentRadius, top, bottom;
            ModelGetLayerExtent(m_model, 1, &extentRadius, &top, &bottom);
            // Without a sphere, h is 0.7 of the distance between the look point and the scaled top
            // of the model, which is negated because z points down.
            h = fabsf(-top * scale - s_attachPositions[0].z) * HEIGHT_SHARE;
        }
        out->fov = 2 * atan2f(h, GM_DOLL_EYE_DISTANCE);
        // Written as a negated comparison so that a NaN is replaced by the minimum too.
        if (!(out->fov >= MIN_FOV))
            out->fov = MIN_FOV;
    }
    // A side effect of success: Render uses this for the far eye, so each successful call changes
    // it, whoever asked.
    m_eyeHeight = row.eyeHeight;
    return true;
}

// Sets targets for zoom, look point, field of view and yaw; Render glides towards them. Without a
// usable model the request is stored as pending.
void CGmDoll::ApplyFraming (uint32_t framing, bool snap) {
    FramingOut out;
    if (!ComputeFraming(framing, &out)) {
        m_pendingFraming = framing;
        m_pendingSnap = snap;
        return;
    }
    if (m_alternateExtent)
        out.fov = ALT_FOV;
    m_appliedFraming = framing;
    float z;
    // True when the whole body is asked for while the mouse zooms on some other framing.
    const bool keepZoom = framing == GM_DOLL_FRAMING_BODY && framing != m_framing && Framed();
    // The framing the mouse zooms on is shown by zooming fully in.
    if (framing == m_framing) {
        m_camera.target = out.point;
        m_zoom.target = 1;
        m_fov.target = out.fov;
        z = 1;
    }
    else if (keepZoom) {
        // The whole body over another framing keeps the zoom, unless it is nearly all in.
        z = m_zoom.target;
        // A zoom target of 0.95 is sent back to 0, while 0.5 is kept. Look point and field of view
        // are not touched here, because FollowFraming derives them from the zoom.
        if (z > 0.9f)
            m_zoom.target = z = 0;
    }
    else {
        // Any other framing is reached by moving the look point and field of view, with the zoom
        // at 0.
        m_zoom.target = 0;
        z = 0;
        m_camera.target = out.point;
        m_fov.target = out.fov;
    }
    if (out.face && !keepZoom) {
        // The start is the current yaw brought within one turn. Value and target must be replaced
        // together, or the camera would spin through the turns taken off.
        m_yaw.value = out.startYaw;
        m_yaw.target = out.endYaw;
    }
    if (snap) {
        m_fov.value = m_fov.target;
        m_camera.position = m_camera.target;
        m_yaw.value = m_yaw.target;
        // z holds the zoom that the chosen branch above settled on.
        m_zoom.value = z;
    }
}

// Makes the zoom the one thing that glides: look point and field of view are blended from it
// between the whole figure at 0 and the framing at 1, and their targets are set to the result. A
// caller that has already computed the framing passes it in.
void CGmDoll::FollowFraming (const FramingOut * computed) {
    if (!Framed())
        return;
    FramingOut out;
    // Used when the framing cannot be computed, so the view stays near where it is instead of
    // jumping.
    MathVec3 point = m_camera.position;
    float fov = m_fov.value;
    if (computed) {
        point = computed->point;
        fov = computed->fov;
    }
    else if (ComputeFraming(m_framing, &out)) {
        point = out.point;
        fov = out.fov;
    }
    fov = m_zoom.value * (fov - GM_DOLL_DEFAULT_FOV) + GM_DOLL_DEFAULT_FOV;
    const MathVec3 base = { 0, 0, Styled(DOLL_STYLE_FIXED_HEIGHT) ? -LOOK_HEIGHT_FIXED : -LOOK_HEIGHT };
    MathVec3Lerp(&m_camera.position, base, point, m_zoom.value);
    m_camera.target = m_camera.position;
    m_fov.value = m_fov.target = fov;
}

void CGmDoll::Zoom (float delta) {
    float zoom = m_zoom.value + 2 * delta;
    zoom = zoom < 0 ? 0 : zoom > 1 ? 1 : zoom;
    // Value and target are set together, so mouse zooming acts at once and ends any glide. From
    // 0.3, a drag of 100 units gives a delta of 0.1 and a zoom of 0.5.
    m_zoom.value = m_zoom.target = zoom;
    FramingOut out;
    if (ComputeFraming(m_framing, &out))
        FollowFraming(&out);
}

void CGmDoll::OnRelativeMove (const FrameMouseMsg & mouse) {
    // The yaw also follows the mouse directly: 100 units to the positive side lower it by 0.2.
    if (!(mouse.buttonState & BUTTON_MIDDLE_HELD))
        m_yaw.value = m_yaw.target = m_yaw.value - mouse.x * YAW_PER_UNIT;
    if (Framed())
        Zoom(mouse.y * ZOOM_PER_UNIT);
}

void CGmDoll::OnWheel (int32_t delta) {
    // A delta of 120 changes the zoom by 0.24.
    if (Framed())
        Zoom((float)delta * ZOOM_PER_UNIT);
}

// Steps the followers first, then settles the look point, then places eye and lights, and finally
// animates and draws. Each stage reads what the one before it wrote.
void CGmDoll::Render (float elapsed) {
    if (!m_model)
        return;
    FrameSizeF size;
    FrameGetRects(m_frameId, nullptr, &size, nullptr, nullptr);
    if (size.w <= 0 || size.h <= 0)
        return;
    UiSmoothDamp(&m_fov, elapsed);
    UiSmoothDamp(&m_yaw, elapsed);
    UiSmoothDamp(&m_zoom, elapsed);
    MathSmoothDamp3(&m_camera, elapsed);
    if (m_background)
        m_background->Update(elapsed);
    if (!m_ready && ModelIsLoaded(m_model) && ModelIsPosed(m_model)) {
        m_ready = true;
        if (m_pendingFraming != GM_DOLL_FRAMING_NONE) {
            const uint32_t pending = m_pendingFraming;
            // Cleared before the call, since ApplyFraming stores the request again if it fails.
            m_pendingFraming = GM_DOLL_FRAMING_NONE;
            ApplyFraming(pending, m_pendingSnap);
        }
    }
    FramingOut head;
    // A framing under mouse control is recomputed on each draw. Otherwise, after the head framing,
    // the look point is tied to the head so that it follows the animation.
    if (Framed())
        FollowFraming(nullptr);
    else if (m_appliedFraming == GM_DOLL_FRAMING_HEAD && ComputeFraming(GM_DOLL_FRAMING_HEAD, &head))
        m_camera.position = m_camera.target = head.point;

    // The near eye looks down 7 degrees from 110 away; the far one from the framing's height.
    const float yaw = m_yaw.value;
    const MathVec3 d = { -cosf(yaw), -sinf(yaw), 0 };
    const MathVec3 & t = m_camera.position;
    // Both near offsets come from an eye distance of 110 tilted by 7 degrees, so the near eye is
    // about 109.2 back and 13.4 up and still 110 away.
    const float nearDistance = GM_DOLL_EYE_DISTANCE * NEAR_COS;
    const MathVec3 nearEye = { t.x - nearDistance * d.x, t.y - nearDistance * d.y, t.z - NEAR_RISE };
    const MathVec3 farEye = { t.x - GM_DOLL_EYE_DISTANCE * d.x, t.y - GM_DOLL_EYE_DISTANCE * d.y, t.z + m_eyeHeight };
    // Zoom 0 gives the near eye and zoom 1 the far one.
    MathVec3Lerp(&m_eye, nearEye, farEye, m_zoom.value);

    const float m = ModelGetMaterialMode() ? 0.5f : 1.0f;
    for (unsigned i = 0; i < 2; ++i) {
        const LightRow & row = s_lights[i];
        // The lights are set anew on each draw from the look direction, so they turn with the
        // camera and the side in view stays lit alike.
        GrLightSetDiffuse(m_lights[i], row.diffuse, row.diffuseIntensity * LIGHT_BOOST * m);
        GrLightSetAmbient(m_lights[i], row.ambient, row.ambientIntensity * m);
        MathVec3 turned, direction;
        MathVec3RotateAxis(&turned, d, { 0, 0, -1 }, row.turn);
        // A level axis at right angles to the turned direction; rotating about it tilts the light
        // up or down without turning it sideways.
        MathVec3 axis = { -turned.y, turned.x, 0 };
        MathVec3Normalize(&axis);
        MathVec3RotateAxis(&direction, turned, axis, row.tilt);
        GrLightSetDirection(m_lights[i], direction, false);
    }

    // Saves both transforms, which the camera and then the background's Draw overwrite.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, m_eye, t, { 0, 0, -1 });
    FrameSetCamera(m_frameId, m_fov.value, FAR_PLANE, 0);

    m_drawList.SetCount(0);
    ModelViewPush();
    MathVec3 viewPoint, viewRay;
    // Both calls read the transforms just set, so they must follow the camera.
    GrTransformUnproject(&viewPoint, 0, 0, 0);
    GrTransformScreenRay(&viewRay, 0, 0);
    ModelViewSet(viewPoint, viewRay);
    float time = elapsed;
    // A held doll is still animated, by zero time, since that is what fills the draw list. A hold
    // of 0.05 with steps of 0.02 lasts three draws.
    if (m_hold > 0) {
        time = 0;
        m_hold -= elapsed;
    }
    if (m_hidden != HIDE_ALL) {
        ModelAnimate(m_model, time, &m_drawList, 0);
        ++m_animated;
    }
    ModelViewPop();
    // The number of the doll's own models, and so also the index at which the background is
    // appended.
    const unsigned own = m_drawList.Count();
    if (own) {
        // Has to happen before the background is drawn, which replaces the view and projection.
        GrModelSetFrustumArray(own, m_drawList.Ptr());
        GrModelSetLightZone(own, m_drawList.Ptr(), m_zone);
    }

    // Fog and haze are switched off for the doll; the pop near the end restores the fog state.
    GrDevicePushFog(nullptr);
    GrDeviceSetFog(nullptr, 0, 0, 0);
    GrDeviceSetHaze(nullptr, 0, 0);
    const bool background = m_background && !GrDeviceGetDebugMode(nullptr);
    // Without the layered style, models and background go to the device in one call. With it, the
    // background is drawn first by itself and the models over it.
    if (!Styled(DOLL_STYLE_LAYERED_BACKGROUND)) {
        if (background)
            m_background->Draw(&m_drawList);
        // Clears the depth alone, so colours already on the screen stay behind the doll.
        GrDeviceClear(nullptr, GR_CLEAR_DEPTH, CLEAR_COLOR);
        if (m_drawList.Count())
            GrDeviceDrawModels(nullptr, m_drawList.Count(), m_drawList.Ptr(), 0);
    }
    else {
        GrDeviceClear(nullptr, GR_CLEAR_DEPTH, CLEAR_COLOR);
        if (background && Styled(DOLL_STYLE_BACKGROUND)) {
            m_background->Draw(&m_drawList);
            GrDeviceDrawModels(nullptr, 1, m_drawList.Ptr() + own, 0);
        }
        if (own)
            GrDeviceDrawModels(nullptr, own, m_drawList.Ptr(), 0);
    }
    m_drawn = m_drawList.Count();
    ++m_renders;
    GrDevicePopFog(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Several messages carry their value in the pointer itself, others point at a record. State is
// stored first and then applied to the body, if there is one it may change.
uint32_t CGmDoll::OnMessage (uint32_t msgId, void * data, void * result) {
    switch (msgId) {
        case DOLL_MSG_HOLD_POSE:
            ASSERT(data);
            // Replaces what is left of an earlier hold; it does not add to it.
            m_hold = *(const float *)data;
            break;
        case DOLL_MSG_SET_APPEARANCE:
            SetAppearance((uint32_t)(uintptr_t)data);
            break;
        case DOLL_MSG_SET_BACKGROUND_COLOR: {
            ASSERT(FrameTestStyles(m_frameId, DOLL_STYLE_BACKGROUND));
            ASSERT(data);
            const GmDollBackgroundColor & color = *(const GmDollBackgroundColor *)data;
            if (m_background)
                m_background->SetColor(color.color, color.snap != 0);
            break;
        }
        case DOLL_MSG_SET_HIDDEN_PARTS: {
            const uint32_t mask = (uint32_t)(uintptr_t)data;
            if (mask == m_hidden)
                break;
            m_hidden = mask;
            // A given body keeps its parts. The mask is already stored and takes effect when the
            // doll builds its own.
            if (Given())
                break;
            EnsureOwn();
            if (m_compositePlayer)
                CompositeSetPartMasks(m_compositePlayer, ~mask, HIDE_ALL, ~mask, HIDE_ALL);
            break;
        }
        case DOLL_MSG_SET_COMPOSITE:
        case DOLL_MSG_SET_COMPOSITE_ALT:
            SetComposite(data, msgId == DOLL_MSG_SET_COMPOSITE_ALT);
            break;
        case DOLL_MSG_SET_EQUIPMENT: {
            ASSERT(data);
            const GmDollEquipment & equipment = *(const GmDollEquipment *)data;
            ApplySlot(equipment.slot, equipment.itemId, equipment.dye, false);
            break;
        }
        case DOLL_MSG_SET_CONTROL: {
            ASSERT(data);
            const GmDollControl & control = *(const GmDollControl *)data;
            m_rotatable = control.rotatable != 0;
            // An unknown framing counts as none, which keeps m_framing valid as an index into
            // s_framings and turns mouse zooming off.
            m_framing = control.framing < GM_DOLL_FRAMINGS ? control.framing : GM_DOLL_FRAMING_NONE;
            SetMouseFlags();
            if (control.grabCursor) {
                wchar_t path[FILE_ID_MAX_PATH];
                FileIdToPath(GRAB_CURSOR_FILE, path);
                FrameSetCursorFile(m_frameId, path, { 16, 16 });
            }
            else {
                FrameSetCursor(m_frameId, 0);
            }
            break;
        }
        case DOLL_MSG_SET_OPACITY: {
            ASSERT(data);
            float opacity = *(const float *)data;
            // Written so that a NaN becomes 0. An opacity of 0.5 gives an alpha of 127, as 127.5
            // is rounded down.
            opacity = opacity > 0 ? (opacity < 1 ? opacity : 1) : 0;
            m_modelAlpha = (uint32_t)std::floor(opacity * 255);
            if (m_model)
                ModelSetAlpha(m_model, m_modelAlpha);
            if (m_background)
                m_background->m_opacity = opacity;
            break;
        }
        case DOLL_MSG_SET_CAPE:
            SetCapeRecord(data);
            break;
        case DOLL_MSG_SET_TEAM_COLOR: {
            const uint32_t team = (uint32_t)(uintptr_t)data;
            if (team == m_teamColor)
                break;
            m_teamColor = team;
            if (Given())
                break;
            EnsureOwn();
            if (m_compositePlayer && !(m_displayFlags & GM_DOLL_DISPLAY_PLAIN_EMBLEM))
                ApplyCape();
            break;
        }
        case DOLL_MSG_SET_DISPLAY_FLAGS:
            ASSERT(data);
            SetDisplayFlags(*(const GmDollDisplayFlags *)data);
            break;
        case DOLL_MSG_SET_FRAMING: {
            ASSERT(data);
            const GmDollFraming & framing = *(const GmDollFraming *)data;
            ApplyFraming(framing.framing, framing.snap != 0);
            break;
        }
        case DOLL_MSG_SET_COMPOSITE_ITEM: {
            ASSERT(data);
            const GmDollCompositeItem & item = *(const GmDollCompositeItem *)data;
            // Composite items go on the doll's own body only, and the doll keeps no record of
            // them.
            if (Given())
                break;
            EnsureOwn();
            if (!item.compositeId || item.compositeId >= COMPOSITE_ITEM_LIMIT) {
                LogMsg(1, "Doll %u: composite item %u ignored", m_frameId, item.compositeId);
                break;
            }
            if (m_compositePlayer)
                CompositeSetItem(m_compositePlayer, item.compositeId, item.dyeColor, item.dyeTint);
            break;
        }
        default:
            Fill((GmDollInfo *)result);
            break;
    }
    return 0;
}

// Copies the state out without changing it. The appearance last asked for and the one the
// composite reports are separate fields, so the two can be compared.
void CGmDoll::Fill (GmDollInfo * info) const {
    *info = {};
    info->appearance = m_appearance;
    if (m_compositePlayer) {
        CompositeSummary summary;
        CompositeGetSummary(m_compositePlayer, &summary);
        info->compositeAppearance = summary.appearance;
    }
    info->appearances = m_appearances;
    info->rebuilds = m_rebuilds;
    info->hiddenParts = m_hidden;
    info->ownComposite = m_compositePlayer != nullptr;
    info->givenComposite = Given();
    info->model = m_model != nullptr;
    info->ready = m_ready;
    info->loaded = m_model && ModelIsLoaded(m_model) && ModelIsPosed(m_model);
    info->rotatable = m_rotatable;
    info->background = m_background != nullptr;
    info->alternateExtent = m_alternateExtent;
    info->framing = m_framing;
    info->appliedFraming = m_appliedFraming;
    info->pendingFraming = m_pendingFraming;
    memcpy(info->items, m_items, sizeof(m_items));
    memcpy(info->dyes, m_dyes, sizeof(m_dyes));
    info->displayFlags = m_displayFlags;
    info->teamColor = m_teamColor;
    info->cape = m_cape != nullptr;
    info->modelAlpha = m_modelAlpha;
    if (m_background) {
        info->backgroundOpacity = m_background->m_opacity;
        memcpy(info->backgroundColor, m_background->m_color, sizeof(info->backgroundColor));
        memcpy(info->backgroundTarget, m_background->m_target, sizeof(info->backgroundTarget));
    }
    info->yaw = m_yaw.value;
    info->yawTarget = m_yaw.target;
    info->zoom = m_zoom.value;
    info->zoomTarget = m_zoom.target;
    info->fov = m_fov.value;
    info->fovTarget = m_fov.target;
    info->hold = m_hold;
    info->camera = m_camera.position;
    info->cameraTarget = m_camera.target;
    info->eye = m_eye;
    info->renders = m_renders;
    info->animated = m_animated;
    info->drawn = m_drawn;
    info->mouseFlags = m_mouseFlags;
    if (m_model) {
        const float scale = ModelGetScale(m_model);
        // The extent comes back unscaled, so it is multiplied by the model's scale to give the
        // size as shown.
        ModelGetLayerExtent(m_model, 0, &info->extent[0], &info->extent[1], &info->extent[2]);
        for (float & value : info->extent)
            value *= scale;
    }
}

// The tests' question: far above every message a class built on the doll numbers.
const uint32_t DOLL_MSG_GET_INFO = 0x0FFFD011;

// Sees each message before the control itself. True means it is dealt with and the answer is
// filled in; false lets the normal handling go on.
bool DollPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        // The doll draws itself in its own viewport: the frame gets the custom-draw style.
        *((FrameMsgBaseClass *)data)->styles |= FRAME_STYLE_CLIP_CHILDREN;
        return false;
    }
    // Without an instance behind the frame there is no doll to ask.
    if (!hdr.param || !*hdr.param)
        return false;
    CGmDoll * doll = static_cast<CGmDoll *>(UiCtlInstanceGet(hdr));
    // Relative moves and the wheel go on to FrameDefProc after the doll has used them, so the
    // default handling still runs.
    switch (hdr.msgId) {
        case FRAME_MSG_MOUSE_RELATIVE:
            doll->OnRelativeMove(*(const FrameMouseMsg *)data);
            break;
        case FRAME_MSG_WHEEL:
            // For this message the button field holds the wheel's signed delta, hence the cast.
            doll->OnWheel((int32_t)((const FrameMouseMsg *)data)->button);
            break;
        default: {
            // Numbers from GM_DOLL_MSG_EX on belong to classes built on the doll and are passed
            // by.
            const bool own = hdr.msgId >= DOLL_MSG_HOLD_POSE && hdr.msgId < GM_DOLL_MSG_EX;
            if (!own && !(hdr.msgId == DOLL_MSG_GET_INFO && result))
                return false;
            *answer = doll->OnMessage(hdr.msgId, data, result);
            return true;
        }
    }
    *answer = FrameDefProc(hdr, data, result);
    return true;
}

} // namespace

uint32_t GmDollProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGmDoll, DollPre>(hdr, data, result);
}

bool GmDollGetInfo (FrameId doll, GmDollInfo * info) {
    ASSERT(info);
    // The class is checked because another kind of frame could take the message number for
    // something else or ignore it.
    if (!FrameIsValid(doll) || !FrameHasClass(doll, GmDollProc))
        return false;
    // Classes above the doll pass the question on (it is no message of theirs).
    *info = {};
    FrameSendMsg(doll, DOLL_MSG_GET_INFO, nullptr, info);
    return true;
}
