// The card carousel (see uicardselect.h).
#include "vd/ui/uicardselect.h"
#include <cmath>
#include <new>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/frame/frametext.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uicardrow.h"
#include "vd/ui/uilanguage.h"
#include "vd/ui/uismooth.h"
#include "vd/ui/ui.h"

namespace {

const float    PI_F              = 3.14159265f;
// A card 1 unit wide has its face, glow and frame corners laid out from -0.4375 to 0.4375, since
// this shrinks the card rectangle about its centre.
const float    INNER_SCALE       = 0.875f;
// The camera stands at z = -CAMERA_DISTANCE looking at the origin, so a smaller z is nearer the
// viewer; the negative depths below rely on this.
const float    CAMERA_DISTANCE   = 1.3032253f;
const float    CAMERA_FAR        = 100.0f;
const float    HIT_RADIUS        = 0.01f;
// Edge scrolling waits until the scroll value is this close to its target, so it does not fight a
// scroll still gliding to a picked card.
const float    SCROLL_SETTLED    = 0.001f;
const float    SCALE_SELECTED    = 1.2f;
const float    SCALE_HIGHLIGHTED = 1.1f;
// Rounds of the ring per second: at 0.5 the glow needs two seconds for one trip.
const float    GLOW_SPEED        = 0.5f;
// In front of the face at -0.005 and behind the crest of the frame mesh at -0.0191, so the three
// layers do not meet in depth.
const float    GLOW_DEPTH        = -0.015f;
const float    GLOW_WIDTH        = 0.0234375f;
const float    FACE_DEPTH        = -0.005f;
// A share of the caption box, whose middle is the card's middle: 0.46875 is 1/32 short of the half
// that would reach the box's edge.
const float    CAPTION_RISE      = 0.46875f;
const uint32_t CAPTION_WHITE     = 0xFFFFFFFF;
const uint32_t CAPTION_GREY      = 0xFFA0A0A0;
const uint32_t CAPTION_ALIGN     = FRAME_TEXT_CENTER_H;
const uint32_t CAPTION_DRAW      = 64;
const uint32_t LANGUAGE_VERTICAL = 7;      // captions stand one character below the other
// OnCreate and OnKeyDown treat these as one unbroken range, with the backward pair below the
// forward pair; renumbering them must keep both properties.
const uint32_t KEY_BACK_A = 28, KEY_BACK_B = 29, KEY_FORWARD_A = 30, KEY_FORWARD_B = 31;
const uint32_t KEY_FLAGS         = 4;
const uint32_t CARD_GROWTH       = 64;
const uint32_t FADE_GROWTH       = 16;
const uint32_t CAPTION_GROWTH    = 128;
const uint32_t GLYPH_GROWTH      = 16;
// Same value as UI_CARD_NONE, so m_selected can be handed to the row functions as it is, and
// larger than any real index, so an index check against the card count rejects it too.
const uint32_t NONE              = 0xFFFFFFFF;

// Art by archive file id and the shared materials' recipes.
const uint32_t FILE_GLOW         = 164397;
const uint32_t FILE_FRAME        = 164307;
const uint32_t GLOW_TEXTURE_FLAGS = 32;
const uint32_t SPOT_TEXTURE_FLAGS = 16;
const unsigned SPOT_SIZE         = 32;
const uint32_t MATERIAL_FLAGS    = 0x180;
const uint32_t GLOW_SORT         = 15;
const uint32_t FRAME_SORT        = 1;

// Describes TexVertex to the geoset calls; the struct's field order has to stay position first,
// then texture coordinates.
const uint32_t FVF_TEXTURED      = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
struct TexVertex {
    float x, y, z, u, v;
};

// Shared by every carousel: the frame mesh's model and the materials it and the glow
// strips are drawn with.
unsigned    s_cardCount;
// Null while there are no cards: CreateShared asserts that before building, and DestroyShared
// restores it for the next first card.
HGrModel    s_frameModel;
HGrTexture  s_textures[3];          // frame art, spot, glow art
HGrMaterial s_frameMaterial;
// In the order of the two strips that AddCard builds, one material for each.
HGrMaterial s_glowMaterials[2];

void PlaySound (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    UiPlaySound(path, false);
}

HGrTexture TextureFromFile (uint32_t fileId, uint32_t flags) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// Draws a round grey spot in code instead of loading it: brightest in the middle, black from the
// inscribed circle outwards, opaque everywhere.
HGrTexture CreateSpotTexture () {
    uint32_t pixels[SPOT_SIZE * SPOT_SIZE];
    for (unsigned j = 0; j < SPOT_SIZE; ++j) {
        for (unsigned i = 0; i < SPOT_SIZE; ++i) {
            const float x = ((float)i / SPOT_SIZE - 0.5f) * 2, y = ((float)j / SPOT_SIZE - 0.5f) * 2;
            // Distance from the centre turned into 1 in the middle and 0 at radius 1; the corners
            // lie beyond that and would go negative without the max.
            const float fall = std::max(0.0f, 1 - sqrtf(x * x + y * y));
            // Squaring softens the edge. Pixel (16, 16) has fall 1 and level 200; pixel (24, 16)
            // has x = 0.5, fall 0.5 and level 50. The peak of 200 fits the 8 bits that each
            // channel gets.
            const uint32_t level = (uint32_t)floorf(200 * fall * fall);
            pixels[j * SPOT_SIZE + i] = 0xFF000000 | level << 16 | level << 8 | level;
        }
    }
    // The call takes an array of pixel pointers, one per level; with a single level the address of
    // this one pointer serves as the array.
    void * bits = pixels;
    return GrTextureCreate(&bits, GR_FORMAT_ARGB8888, { SPOT_SIZE, SPOT_SIZE }, 1, SPOT_TEXTURE_FLAGS);
}

// Builds what the cards of all carousels have in common. AddCard calls it when the card count is
// zero, before it clones s_frameModel.
void CreateShared () {
    ASSERT(!s_frameModel);
    UiCardMeshVertex vertices[UI_CARD_MESH_VERTICES];
    uint16_t indices[UI_CARD_MESH_INDICES];
    UiCardMeshBuild(vertices, indices);
    // One group per corner of the frame, each with its own transform, which lets PlaceCard move
    // the four corners apart without touching the vertices.
    const uint32_t groups[UI_CARD_MESH_GROUPS] = { 0, 1, 2, 3 };
    HGrGeoset geoset = GrGeosetCreateGrouped(UI_CARD_MESH_VERTICES, UI_CARD_MESH_FVF, vertices, UI_CARD_MESH_INDICES,
        indices, UI_CARD_MESH_GROUPS, nullptr, UI_CARD_MESH_GROUPS, groups, 0);
    ASSERT(geoset);

    // The slots matter: the frame material takes the first two textures as its two stages and the
    // glow materials take the third, so the textures must exist before the materials are made.
    s_textures[0] = TextureFromFile(FILE_FRAME, 0);
    s_textures[1] = CreateSpotTexture();
    s_textures[2] = TextureFromFile(FILE_GLOW, GLOW_TEXTURE_FLAGS);
    const uint32_t frameOps[2] = { 0, 3 }, frameFlags[2] = { 100, 0xE00 };
    const int32_t frameArgs[2] = { 0, -3 }, frameValues[2] = { -1, 0 };
    s_frameMaterial = GrMaterialCreate(2, s_textures, frameOps, frameFlags, frameArgs, frameValues, MATERIAL_FLAGS,
        FRAME_SORT);
    const uint32_t glowOp = 3, glowFlags[2] = { 0x300, 0xB00 };
    const int32_t glowNone = -1, glowValue = 0;
    s_glowMaterials[0] = GrMaterialCreate(1, &s_textures[2], &glowOp, &glowFlags[0], nullptr, &glowNone,
        MATERIAL_FLAGS, GLOW_SORT);
    s_glowMaterials[1] = GrMaterialCreate(1, &s_textures[2], &glowOp, &glowFlags[1], nullptr, &glowValue,
        MATERIAL_FLAGS, GLOW_SORT);

    s_frameModel = GrModelCreate(1, &geoset, &s_frameMaterial, nullptr, nullptr);
    ASSERT(s_frameModel);
    // The model has been built from the geoset, so this function's own handle to it can go.
    HandleClose((HHandle)geoset);
}

// Takes down what CreateShared made, users before the things they use: model, materials, textures.
// The pointers are cleared so that a later first card can build the set afresh.
void DestroyShared () {
    HandleClose((HHandle)s_frameModel);
    s_frameModel = nullptr;
    GrMaterialDestroy(s_frameMaterial);
    s_frameMaterial = nullptr;
    for (HGrMaterial & material : s_glowMaterials) {
        GrMaterialDestroy(material);
        material = nullptr;
    }
    for (HGrTexture & texture : s_textures) {
        GrTextureDestroy(texture);
        texture = nullptr;
    }
}

// A world transform from three rows {axis x, axis y, axis z | origin}.
void LoadFrame (const MathVec3 & x, const MathVec3 & y, const MathVec3 & z, const MathVec3 & origin) {
    // The axes are the columns of the matrix: a local point (1, 0, 0) goes to origin + x.
    const float row0[4] = { x.x, y.x, z.x, origin.x };
    const float row1[4] = { x.y, y.y, z.y, origin.y };
    const float row2[4] = { x.z, y.z, z.z, origin.z };
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
}

MathVec3 Cross (const MathVec3 & a, const MathVec3 & b) {
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

MathVec3 Normalize (const MathVec3 & v) {
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector has no direction; the x axis is returned so that callers get a unit vector and
    // no division by zero.
    return length > 0 ? MathVec3 { v.x / length, v.y / length, v.z / length } : MathVec3 { 1, 0, 0 };
}

// Closes the handles and empties the list, so a closed handle cannot be reached through it again.
void CloseModels (TArray<HGrModel> * models) {
    for (unsigned i = 0; i < models->Count(); ++i)
        HandleClose((HHandle)(*models)[i]);
    models->SetCount(0);
}

//===========================================================================
// Cards
//===========================================================================
struct UiCard {
    HGrModel           frame = nullptr;
    // UI_CARD_FLAG bits of two kinds: selectable, selected and vertical change on messages and
    // input, while visible, highlight and fading are kept up by OnRenderElapsed.
    uint32_t           flags = 0;
    HGrModel           face = nullptr;
    HGrGeoset          faceGeoset = nullptr;     // kept for the hit test
    // The carousel's inner rectangle as left, bottom, right, top, copied when the card is added.
    float              rect[4] = {};
    SmoothFollower     scale = { 0.1f, 1, 1, 0 };
    float              glowOffset = 0;
    HGrModel           glow = nullptr;
    // Two strings in one buffer: the coded text with its terminator, then the decoded text with
    // its own from decodedStart on. Coded "ab" takes 3 elements, so its decoded text starts at 3.
    TArray<wchar_t>    caption { CAPTION_GROWTH };
    // One extent per caption model when characters are stacked, otherwise empty; PlaceCard takes a
    // non-empty list as the sign of a stacked caption.
    TArray<FrameRectF> glyphs { GLYPH_GROWTH };
    TArray<HGrModel>   captionModels;
    // NONE until a decoded text has come in; there is nothing to lay out before that.
    uint32_t           decodedStart = NONE;
    // In caption units, applied after m_captionScale has been loaded.
    MathVec3           captionOffset = { 0, 0, 0 };
};

// Holds the cards and turns messages into a picture. Input and the parent's messages change flags,
// selection and scroll target; OnRenderElapsed then moves the followers, gives the models of the
// cards on the row their transforms and settles highlights; OnDrawCustom draws the cards that turn
// marked visible. OnLayout supplies the view and the caption box, and captions are built again
// whenever that box, the text or the colour changes. m_cards and m_fadeIn run in parallel and must
// grow and empty together.
class CCardSelect final : public UiCtlInstance {
public:
    ~CCardSelect ();

    void OnCreate (void * data) override;
    void OnKeyDown (void * data) override;
    void OnFontChange (void * data) override;
    void OnButtonDown (void * data) override;
    void OnMouseMove (void * data) override;
    void OnRenderElapsed (void * data) override;
    void OnDrawCustom (void * data) override;
    void OnLayout (void * data) override;
    void OnDecodedText (void * data) override;

    // The class's own messages.
    void AddCard (const UiCardAdd & add);
    void Clear ();
    void SetSelectable (uint32_t index, bool selectable);
    uint32_t Selected () const { return m_selected; }
    bool IsOnRow (uint32_t index) const;
    void Restart ();
    void SetSelected (uint32_t index);
    void SetMaterial (const UiCardMaterial & msg);
    void SetCaption (const UiCardCaption & msg);
    uint32_t Flags (uint32_t index) const { return m_cards[index]->flags; }

private:
    // Uses the scroll's current value, not its target, so drawing and picking agree while the row
    // glides. With 5 cards, 5 places and no scroll the cards stand at 0, 0.25, 0.5, 0.75 and 1.
    float Position (uint32_t index) const {
        return UiCardRowPosition(index, m_cards.Count(), m_params.visibleCards, m_scroll.value);
    }
    void PushCamera () const;
    void PopCamera () const;
    void Ray (float x, float y, MathVec3 * origin, MathVec3 * direction) const;
    bool HitFace (const UiCard & card, const MathVec3 & origin, const MathVec3 & direction) const;
    void CardFrame (uint32_t index) const;
    void PlaceCard (uint32_t index, float dt, const MathVec3 & origin, const MathVec3 & direction, bool over);
    void Select (uint32_t index, uint32_t flag);
    void ScrollIntoView ();
    void LayoutCaption (uint32_t index);
    void DecodeCaption (uint32_t index);
    void FreeCard (UiCard * card);
    uint32_t Step (uint32_t from, bool forward) const;

    float              m_inner[4] = {};
    float              m_cardRect[4] = {};
    TArray<UiCard *>   m_cards { CARD_GROWTH };
    float              m_frameWidth = 0;
    float              m_frameHeight = 0;
    // One per card, at the same index: 0 is turned away and hidden, 1 is facing the viewer.
    TArray<SmoothFollower> m_fadeIn { FADE_GROWTH };
    float              m_fov = 0;
    // Last mouse position, -1..1 across the frame; kept because cards move under a resting mouse
    // and the hit test runs again each turn.
    float              m_mouseX = 0;
    float              m_mouseY = 0;
    UiCardSelectParams m_params = {};
    // Filled and emptied within OnDrawCustom, so it holds no model of a card freed in between.
    TArray<HGrModel>   m_drawList { CARD_GROWTH };
    uint32_t           m_selected = NONE;
    SmoothFollower     m_scroll = { 0.5f, 0, 0, 0 };
    TArray<MathVec3>   m_rowPoints;
    // 0 after a restart, 1 during the first turn, 2 from the second turn on; the clock runs once a
    // turn begins with 2.
    uint32_t           m_fadeState = 0;
    // Size of the inner rectangle in text units as OnLayout finds it; 0 until a layout with a
    // usable size.
    float              m_captionWidth = 0;
    float              m_captionHeight = 0;
    // Takes caption units to the card's own units.
    MathVec3           m_captionScale = { 1, 1, 1 };
    // Seconds since the fade-in began, compared with each card's start time.
    float              m_fadeClock = 0;
    float              m_viewWidth = 2;
};

// Goes through FreeCard so that the shared count drops for each card and the last one anywhere
// releases the shared art.
CCardSelect::~CCardSelect () {
    for (unsigned i = 0; i < m_cards.Count(); ++i)
        FreeCard(m_cards[i]);
}

UiCardRowParams RowParams (const UiCardSelectParams & params) {
    return { params.cardWidth, params.cardHeight, params.endDepth, params.curveDepth, params.visibleCards };
}

// data points to a pointer to the parameters. They are copied, so the caller's block is not read
// again after this call.
void CCardSelect::OnCreate (void * data) {
    const UiCardSelectParams * params = *(const UiCardSelectParams * const *)data;
    ASSERT(params);
    m_params = *params;
    // The row divides by visibleCards - 1, so a single place would divide by zero.
    ASSERT(m_params.visibleCards >= 2 && "m_params.visibleCards >= 2");
    const float w = m_params.cardWidth / 2, h = m_params.cardHeight / 2;
    const float rect[4] = { -w, -h, w, h };
    for (unsigned i = 0; i < 4; ++i) {
        m_cardRect[i] = rect[i];
        m_inner[i] = rect[i] * INNER_SCALE;
    }
    UiCardRowLayout(RowParams(m_params), 1, 1, &m_viewWidth, &m_fov, &m_rowPoints);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_FONT_SET);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
    for (uint32_t key = KEY_BACK_A; key <= KEY_FORWARD_B; ++key)
        FrameRegisterKey(m_frameId, key, KEY_FLAGS);
}

//===========================================================================
// Camera and picking
//===========================================================================
void CCardSelect::PushCamera () const {
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    // Before the first layout, or with an empty frame, the size is 0 and a square view avoids
    // dividing by it.
    const float aspect = m_frameWidth > 0 && m_frameHeight > 0 ? m_frameWidth / m_frameHeight : 1.0f;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, m_fov, CAMERA_FAR, aspect, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, { 0, 0, -CAMERA_DISTANCE }, { 0, 0, 0 }, { 0, 1, 0 });
}

void CCardSelect::PopCamera () const {
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Needs the camera loaded: the screen point is taken back into the world through the current view
// and projection.
void CCardSelect::Ray (float x, float y, MathVec3 * origin, MathVec3 * direction) const {
    GrTransformUnproject(origin, x, y, 0);
    GrTransformScreenRay(direction, x, y);
}

// Loads the card's world frame: on the row, turned flat before its fade-in.
void CCardSelect::CardFrame (uint32_t index) const {
    // Replaces the current world transform, so callers push it first. The card's position must be
    // 0..1, which UiCardRowPoint asserts; callers skip cards off the row.
    const UiCard & card = *m_cards[index];
    const float t = Position(index);
    MathVec3 position, tangent;
    UiCardRowPoint(m_rowPoints, t, &position, &tangent);
    // Row points that fall together give no usable tangent; such a card faces straight ahead.
    if (tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z < 1e-8f)
        tangent = { 1, 0, 0 };
    tangent = Normalize(tangent);
    // For a tangent of (1, 0, 0) the normal is (0, 0, 1), away from the viewer, and crossing back
    // gives (0, 1, 0) as up: the card stands unturned. Elsewhere the card turns with the curve but
    // stays upright.
    const MathVec3 normal = Normalize(Cross(tangent, { 0, 1, 0 }));
    LoadFrame(tangent, Cross(normal, tangent), normal, position);
    // Fade 0 gives a quarter turn back about the card's x axis, 0.5 an eighth, and 1 none.
    GrTransformRotate(GR_TRANSFORM_WORLD, (m_fadeIn[index].value - 1) * PI_F / 2, { 1, 0, 0 });
    GrTransformScale(GR_TRANSFORM_WORLD, card.scale.value);
}

// Tests against the world transform in force, so the card's own frame must be loaded first. The
// ray has a small radius, and a card without a face geoset is a miss.
bool CCardSelect::HitFace (const UiCard & card, const MathVec3 & origin, const MathVec3 & direction) const {
    float distance = 1e30f;
    return card.faceGeoset && GrGeosetIntersectCylinder(card.faceGeoset, origin, direction, HIT_RADIUS, &distance);
}

bool CCardSelect::IsOnRow (uint32_t index) const {
    ASSERT(index < m_cards.Count());
    const float t = Position(index);
    return t >= 0.0f && t <= 1.0f;
}

//===========================================================================
// Turns
//===========================================================================
void CCardSelect::OnRenderElapsed (void * data) {
    const float dt = *(const float *)data;
    const uint32_t count = m_cards.Count();
    ASSERT(m_fadeIn.Count() == count && "m_fadeIn.Count() == m_cards.Count()");
    // The first two turns after a restart leave the clock at 0, so the time those turns took does
    // not eat into the fade.
    if (m_fadeState == 2)
        m_fadeClock += dt;
    else
        ++m_fadeState;
    for (uint32_t i = 0; i < count; ++i) {
        // With 5 cards the starts are 0, 0.125, 0.25, 0.375 and 0.5 seconds; the first card too
        // waits until the clock has left 0.
        const float start = UiCardRowFadeStart(i, count);
        if (m_fadeClock <= start)
            continue;
        UiSmoothDamp(&m_fadeIn[i], dt);
        // The flag marks a card whose fade has begun, so its sound plays once until Restart clears
        // the flag.
        if (!(m_cards[i]->flags & UI_CARD_FLAG_FADING)) {
            m_cards[i]->flags |= UI_CARD_FLAG_FADING;
            PlaySound(UI_CARD_SOUND_FADE);
        }
    }

    const bool over = FrameIsMouseOver(m_frameId);
    UiSmoothDamp(&m_scroll, dt);
    if (over && fabsf(m_scroll.value - m_scroll.target) < SCROLL_SETTLED) {
        const float grow = UiCardRowEdgeScroll(m_mouseX, m_params.visibleCards, dt);
        // Value and target move together; if just one moved, the follower would pull the scroll
        // back or lag behind the mouse.
        if (grow != 0)
            m_scroll.value = m_scroll.target = m_scroll.value + grow;
    }
    // With 10 cards and 7 places the limit is (4.5 - 1.5) / 6 = 0.5 either way. The target is cut
    // along with the value, otherwise the follower would push against the limit each turn.
    const float clamped = UiCardRowClampScroll(m_scroll.value, count, m_params.visibleCards);
    if (clamped != m_scroll.value)
        m_scroll.value = m_scroll.target = clamped;

    // The ray is worked out once under this camera and serves all the cards of the turn.
    PushCamera();
    MathVec3 origin, direction;
    Ray(m_mouseX, m_mouseY, &origin, &direction);
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Notifications may change the cards: the count is read again each time.
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
        PlaceCard(i, dt, origin, direction, over);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    PopCamera();
}

// Brings one card up to date for this turn. It leaves the world transform changed, which the
// caller's push and pop cover, and it may notify the parent as its last act but one.
void CCardSelect::PlaceCard (uint32_t index, float dt, const MathVec3 & origin, const MathVec3 & direction,
                             bool over) {
    UiCard & card = *m_cards[index];
    const float t = Position(index);
    // A card off the row is hidden and left alone; its scale, glow and highlight stay where they
    // were until it is back.
    if (t < 0.0f || t > 1.0f) {
        card.flags &= ~UI_CARD_FLAG_VISIBLE;
        return;
    }
    if (m_fadeIn[index].value > 0)
        card.flags |= UI_CARD_FLAG_VISIBLE;
    else
        card.flags &= ~UI_CARD_FLAG_VISIBLE;
    // Selection outranks highlight, so a selected card under the mouse stays at 1.2.
    card.scale.target = (card.flags & UI_CARD_FLAG_SELECTED) ? SCALE_SELECTED
        : (card.flags & UI_CARD_FLAG_HIGHLIGHT) ? SCALE_HIGHLIGHTED : 1.0f;
    UiSmoothDamp(&card.scale, dt);
    // Wrapped to 0..1 to keep the number small. The strips' u runs 0..1 round the ring, so an
    // offset of 1 is one whole trip.
    card.glowOffset = fmodf(card.glowOffset + GLOW_SPEED * dt, 1.0f);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, { -card.glowOffset, 0, 0 });
    GrModelSetTextureTransform(card.glow, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);

    // Face and glow; the frame's corners, each moved to its corner of the inner
    // rectangle; the captions.
    CardFrame(index);
    GrModelSetTransform(card.face, 0);
    GrModelSetTransform(card.glow, 0);
    const float x0 = card.rect[0] + UI_CARD_CORNER_INSET, y0 = card.rect[1] + UI_CARD_CORNER_INSET;
    const float x1 = card.rect[2] - UI_CARD_CORNER_INSET, y1 = card.rect[3] - UI_CARD_CORNER_INSET;
    // Top left, top right, bottom left, bottom right: the same order as the group numbers
    // UiCardMeshBuild gives its quadrants.
    const MathVec3 corners[UI_CARD_MESH_GROUPS] = { { x0, y1, 0 }, { x1, y1, 0 }, { x0, y0, 0 }, { x1, y0, 0 } };
    for (unsigned g = 0; g < UI_CARD_MESH_GROUPS; ++g) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, corners[g]);
        GrModelSetTransform(card.frame, g);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    const bool stacked = card.glyphs.Count() != 0;
    float drop = 0;
    for (unsigned k = 0; k < card.captionModels.Count(); ++k) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        // From here the units are those of the caption box, so the offsets below are in text units
        // and not card units.
        GrTransformScaleVector(GR_TRANSFORM_WORLD, m_captionScale);
        if (stacked) {
            // Characters stand one below the other, each under the ones before it.
            if (k >= card.glyphs.Count()) {
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
                break;
            }
            // Each character's own height is counted before it is placed: three characters 20 high
            // get drops of 20, 40 and 60.
            drop += card.glyphs[k].y1 - card.glyphs[k].y0;
            GrTransformTranslate(GR_TRANSFORM_WORLD, card.captionOffset);
            GrTransformTranslate(GR_TRANSFORM_WORLD,
                { (card.glyphs[0].x1 - card.glyphs[0].x0) / 2, -drop, 0 });
        }
        else {
            // An upright caption outside the stacking language is a normal line of text given a
            // quarter turn; captionOffset was worked out for the turned axes.
            if (card.flags & UI_CARD_FLAG_VERTICAL)
                GrTransformRotate(GR_TRANSFORM_WORLD, -PI_F / 2, { 0, 0, 1 });
            GrTransformTranslate(GR_TRANSFORM_WORLD, card.captionOffset);
        }
        GrModelSetTransform(card.captionModels[k], 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }

    // Highlight: the mouse over the face, else the selected card.
    const bool hit = HitFace(card, origin, direction);
    // The ray uses the last known mouse position, which may still hit a card after the mouse has
    // left the frame; hence the check of over.
    const bool highlight = (hit && over) || index == m_selected;
    if (highlight == ((card.flags & UI_CARD_FLAG_HIGHLIGHT) != 0))
        return;
    // The flag is changed before the parent hears of it, so a parent that asks for the flags sees
    // the new state.
    card.flags ^= UI_CARD_FLAG_HIGHLIGHT;
    // The flag tells the parent whether the mouse is on the card or the highlight comes from the
    // selection or has ended. The parent may remove cards while handling this, so card must not be
    // used after the call.
    UiCardNotify notify = { hit ? 1u : 0u, index };
    FrameNotifyParent(m_frameId, UI_CARDSELECT_NOTIFY_HIGHLIGHT, (uintptr_t)&notify, 0);
    // Quiet during the first turn after a restart, when the selected card may gain its highlight
    // with no action by the user.
    if (m_fadeState != 1)
        PlaySound(UI_CARD_SOUND_HIGHLIGHT);
}

//===========================================================================
// Selection
//===========================================================================
uint32_t CCardSelect::Step (uint32_t from, bool forward) const {
    const uint32_t count = m_cards.Count();
    TArray<uint8_t> selectable;
    selectable.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        selectable[i] = (m_cards[i]->flags & UI_CARD_FLAG_SELECTABLE) != 0;
    static_assert(sizeof(bool) == sizeof(uint8_t), "bool table");
    return UiCardRowStep((const bool *)selectable.Ptr(), count, from, forward);
}

// The path shared by keys, clicks and the disabling of the selected card: play the sound, tell the
// parent, then mark the card and scroll to it.
void CCardSelect::Select (uint32_t index, uint32_t flag) {
    PlaySound(UI_CARD_SOUND_SELECT);
    // Set before the notification, so a parent that asks for the selection meanwhile gets the new
    // card.
    m_selected = index;
    UiCardNotify notify = { flag, index };
    FrameNotifyParent(m_frameId, UI_CARDSELECT_NOTIFY_SELECTED, (uintptr_t)&notify, 0);
    // Read back from the struct, whose address the parent was given. Nonzero, whether passed in by
    // a click or written by the parent, ends here: the selected marks and the scroll target stay
    // as they were.
    if (notify.flag)
        return;
    for (unsigned i = 0; i < m_cards.Count(); ++i)
        m_cards[i]->flags &= ~UI_CARD_FLAG_SELECTED;
    // Checked after the notification, since the parent may have emptied the carousel while
    // handling it.
    if (index < m_cards.Count())
        m_cards[index]->flags |= UI_CARD_FLAG_SELECTED;
    ScrollIntoView();
}

void CCardSelect::ScrollIntoView () {
    m_scroll.target = UiCardRowScrollIntoView(m_cards.Count(), m_params.visibleCards, m_scroll.value, m_scroll.target,
        m_selected);
}

// The parent's way to choose a card: it gets no sound and no notification back.
void CCardSelect::SetSelected (uint32_t index) {
    m_selected = index;
    ScrollIntoView();
}

void CCardSelect::OnKeyDown (void * data) {
    const uint32_t key = ((const FrameKeyMsg *)data)->key;
    if (key < KEY_BACK_A || key > KEY_FORWARD_B || !m_cards.Count())
        return;
    // Keys 28 and 29 step back, 30 and 31 forward. With no selectable card nothing is found and
    // the selection stays.
    const uint32_t found = Step(m_selected, key >= KEY_FORWARD_A);
    if (found != UI_CARD_NONE)
        Select(found, 0);
}

// Picks with the position in the message itself, not the stored mouse position, which may be
// older.
void CCardSelect::OnButtonDown (void * data) {
    const FrameMouseMsg & msg = *(const FrameMouseMsg *)data;
    PushCamera();
    MathVec3 origin, direction;
    Ray(msg.x, msg.y, &origin, &direction);
    uint32_t hit = NONE;
    GrTransformPush(GR_TRANSFORM_WORLD);
    for (uint32_t i = 0; i < m_cards.Count() && hit == NONE; ++i) {
        // Needed before CardFrame, whose row lookup accepts positions 0..1 alone. The search stops
        // at the first hit, so where cards overlap the lowest index wins.
        if (!IsOnRow(i))
            continue;
        CardFrame(i);
        if (HitFace(*m_cards[i], origin, direction))
            hit = i;
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    PopCamera();
    if (hit == NONE)
        return;
    if (m_cards[hit]->flags & UI_CARD_FLAG_SELECTABLE)
        Select(hit, msg.flag);
    else
        FrameNotifyParent(m_frameId, UI_CARDSELECT_NOTIFY_DISABLED, hit, 0);
}

void CCardSelect::OnMouseMove (void * data) {
    const FrameMouseMsg & msg = *(const FrameMouseMsg *)data;
    // Just stored; the next turn uses it for highlighting and edge scrolling.
    m_mouseX = msg.x;
    m_mouseY = msg.y;
}

void CCardSelect::SetSelectable (uint32_t index, bool selectable) {
    UiCard & card = *m_cards[index];
    if (selectable)
        card.flags |= UI_CARD_FLAG_SELECTABLE;
    else
        card.flags &= ~UI_CARD_FLAG_SELECTABLE;
    // The colour is part of the built text models, so white or grey takes a rebuild.
    LayoutCaption(index);
    if (selectable || index != m_selected)
        return;
    // The flag is already cleared, so the wrap-round search cannot return this same card. When no
    // other card is selectable, the selection stays here.
    const uint32_t next = Step(index, true);
    if (next != UI_CARD_NONE)
        Select(next, 0);
}

// Plays the fade-in again from the start. Scroll, scale and selection are kept; the next turn
// hides the cards, because their fade values are 0.
void CCardSelect::Restart () {
    ASSERT(m_fadeIn.Count() == m_cards.Count() && "m_fadeIn.Count() == m_cards.Count()");
    m_fadeState = 0;
    m_fadeClock = 0;
    for (unsigned i = 0; i < m_fadeIn.Count(); ++i) {
        m_fadeIn[i].value = 0;
        m_fadeIn[i].target = 1;
        m_cards[i]->flags &= ~UI_CARD_FLAG_FADING;
    }
}

void CCardSelect::SetMaterial (const UiCardMaterial & msg) {
    ASSERT(msg.index < m_cards.Count() && "msg.index < m_cards.Count()");
    GrModelSetMaterial(m_cards[msg.index]->face, msg.material);
}

//===========================================================================
// Cards
//===========================================================================
void CCardSelect::AddCard (const UiCardAdd & add) {
    // Constructed in raw memory, so FreeCard must call the destructor itself before giving the
    // memory back.
    UiCard * card = new (MEMALLOC(sizeof(UiCard), MEM_ZERO)) UiCard;
    for (unsigned i = 0; i < 4; ++i)
        card->rect[i] = m_inner[i];
    const float x0 = m_inner[0], y0 = m_inner[1], x1 = m_inner[2], y1 = m_inner[3];

    // Must come before the frame is cloned below and before the count goes up: the count is how
    // the first card anywhere is recognised.
    if (!s_cardCount)
        CreateShared();

    // The glow: two border strips, the outer ring on the inner rectangle, the inner one
    // inset; u runs round the ring.
    static const uint16_t s_stripIndices[24] = {
        0, 1, 6, 0, 6, 5, 6, 1, 2, 6, 2, 7, 8, 7, 2, 8, 2, 3, 4, 9, 8, 4, 8, 3,
    };
    HGrGeoset strips[2];
    for (unsigned s = 0; s < 2; ++s) {
        TexVertex vertices[10];
        // Rings of five points, the fifth repeating the first corner, so that u can end at 1 there
        // instead of jumping back to 0. The outer ring is vertices 0..4, the inner one 5..9.
        const float corners[2][5][2] = {
            { { x0, y1 }, { x1, y1 }, { x1, y0 }, { x0, y0 }, { x0, y1 } },
            { { x0 + GLOW_WIDTH, y1 - GLOW_WIDTH }, { x1 - GLOW_WIDTH, y1 - GLOW_WIDTH },
              { x1 - GLOW_WIDTH, y0 + GLOW_WIDTH }, { x0 + GLOW_WIDTH, y0 + GLOW_WIDTH },
              { x0 + GLOW_WIDTH, y1 - GLOW_WIDTH } },
        };
        // Both strips have the same outline but use different halves of the glow art: v 0.5 to 1
        // for the first, 0 to 0.5 for the second, from outer to inner ring.
        const float v[2][2] = { { 0.5f, 1.0f }, { 0.0f, 0.5f } };
        for (unsigned ring = 0; ring < 2; ++ring)
            for (unsigned k = 0; k < 5; ++k)
                vertices[ring * 5 + k] = { corners[ring][k][0], corners[ring][k][1], GLOW_DEPTH, 0.25f * (float)k,
                                           v[s][ring] };
        strips[s] = GrGeosetCreate(10, FVF_TEXTURED, vertices, 24, s_stripIndices, 0);
    }
    card->glow = GrModelCreate(2, strips, s_glowMaterials, nullptr, nullptr);
    for (HGrGeoset strip : strips)
        HandleClose((HHandle)strip);

    // The face: bottom-left, top-left, bottom-right, top-right.
    const float * tex = add.texture;
    const TexVertex face[4] = {
        { x0, y0, FACE_DEPTH, tex[0], tex[3] }, { x0, y1, FACE_DEPTH, tex[0], tex[1] },
        { x1, y0, FACE_DEPTH, tex[2], tex[3] }, { x1, y1, FACE_DEPTH, tex[2], tex[1] },
    };
    static const uint16_t s_faceIndices[6] = { 0, 1, 2, 2, 1, 3 };
    // The card keeps this handle beside the model, because HitFace tests the geoset directly.
    card->faceGeoset = GrGeosetCreate(4, FVF_TEXTURED, face, 6, s_faceIndices, 0);
    HGrMaterial material = add.material;
    card->face = GrModelCreate(1, &card->faceGeoset, &material, nullptr, nullptr);

    // The frame: a clone of the shared mesh; its art spans positions -1..1.
    card->frame = GrModelClone(s_frameModel);
    ++s_cardCount;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    // The scale acts on the position first, then the shift: x = -1 gives u = 0, x = 1 gives u = 1,
    // and y = 1 gives v = 0, the top of the art.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, { 0.5f, 0.5f, 0 });
    GrTransformScaleVector(GR_TRANSFORM_TEXTURE, { 0.5f, -0.5f, 1 });
    GrModelSetTextureTransform(card->frame, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);

    if (add.selectable)
        card->flags |= UI_CARD_FLAG_SELECTABLE;
    m_cards.Add(card);
    // Starts at 0 with 1 as its target; it does not move until the fade clock passes the card's
    // start time.
    SmoothFollower fade = { 0.2f, 0, 1, 0 };
    m_fadeIn.Add(fade);
}

// Releases a card and its models. The card's own handles go before the shared art, which the last
// card of all carousels takes with it.
void CCardSelect::FreeCard (UiCard * card) {
    HandleCloseSafe((HHandle)card->frame);
    HandleCloseSafe((HHandle)card->face);
    HandleCloseSafe((HHandle)card->faceGeoset);
    CloseModels(&card->captionModels);
    HandleCloseSafe((HHandle)card->glow);
    card->~UiCard();
    MemFree(card);
    ASSERT(s_cardCount && "s_cardCount");
    if (!--s_cardCount)
        DestroyShared();
}

// Empties the two parallel lists together and drops the selection. The fade clock runs on, so
// cards added later fade in at once if their start time has passed; Restart winds it back.
void CCardSelect::Clear () {
    for (unsigned i = 0; i < m_cards.Count(); ++i)
        FreeCard(m_cards[i]);
    m_cards.SetCount(0);
    m_fadeIn.SetCount(0);
    m_selected = NONE;
}

//===========================================================================
// Captions
//===========================================================================
void CCardSelect::SetCaption (const UiCardCaption & msg) {
    ASSERT(msg.index < m_cards.Count() && "msg.index < m_cards.Count()");
    UiCard & card = *m_cards[msg.index];
    // A null text counts as an empty one, so the buffer holds at least a terminator.
    const wchar_t * coded = msg.coded ? msg.coded : L"";
    card.caption.SetCount(0);
    card.caption.AddRange(coded, StrLen(coded) + 1);
    // The old decoded text went with the buffer; until the new one arrives the models of the old
    // caption stay in place.
    card.decodedStart = NONE;
    if (msg.flags & UI_CARD_CAPTION_VERTICAL)
        card.flags |= UI_CARD_FLAG_VERTICAL;
    else
        card.flags &= ~UI_CARD_FLAG_VERTICAL;
    DecodeCaption(msg.index);
}

// The card's index goes along as the key and comes back in OnDecodedText, which finds the card by
// it.
void CCardSelect::DecodeCaption (uint32_t index) {
    FrameDecodeText(m_frameId, m_cards[index]->caption.Ptr(), index);
}

// Cuts each buffer back to its coded half and asks for it to be decoded again. Cards without a
// decoded text have nothing to renew and are skipped.
void CCardSelect::OnFontChange (void *) {
    for (unsigned i = 0; i < m_cards.Count(); ++i) {
        UiCard & card = *m_cards[i];
        if (card.decodedStart == NONE)
            continue;
        card.caption.SetCount(card.decodedStart);
        card.decodedStart = NONE;
        DecodeCaption(i);
    }
}

void CCardSelect::OnDecodedText (void * data) {
    const FrameMsgTextDecoded & msg = *(const FrameMsgTextDecoded *)data;
    // The answer names a card by index, and that index may be past the end if the list has shrunk
    // since the request.
    if (msg.key >= m_cards.Count() || !msg.text)
        return;
    UiCard & card = *m_cards[msg.key];
    // A second answer for the same caption takes the place of the first instead of piling up
    // behind it.
    if (card.decodedStart != NONE)
        card.caption.SetCount(card.decodedStart);
    card.decodedStart = card.caption.Count();
    card.caption.AddRange(msg.text, StrLen(msg.text) + 1);
    LayoutCaption(msg.key);
}

// Builds the caption's models and its offset from the decoded text, the caption box and the flags;
// it has to run again when one of these changes.
void CCardSelect::LayoutCaption (uint32_t index) {
    ASSERT(index < m_cards.Count() && "cardIndex < m_cards.Count()");
    UiCard & card = *m_cards[index];
    // Without a size or a text there is nothing to build. Nothing is lost: OnLayout comes back for
    // the cards with a decoded text, and OnDecodedText for the others.
    if (m_frameWidth <= 0 || card.decodedStart == NONE)
        return;
    const wchar_t * text = card.caption.Ptr() + card.decodedStart;
    const bool vertical = (card.flags & UI_CARD_FLAG_VERTICAL) != 0;
    const uint32_t color = (card.flags & UI_CARD_FLAG_SELECTABLE) ? CAPTION_WHITE : CAPTION_GREY;
    // An upright caption gets a box with its sides swapped, as its line runs along the card's
    // height.
    const FrameRectF box = vertical ? FrameRectF { 0, 0, m_captionHeight, m_captionWidth }
                                    : FrameRectF { 0, 0, m_captionWidth, m_captionHeight };
    TArray<HGrModel> models;
    card.glyphs.SetCount(0);
    FrameRectF extent;
    FrameTextParams params = { FRAME_TEXT_PARAM_BOUNDS, &extent, nullptr, nullptr, nullptr };
    const bool stacked = vertical && UiLanguageGet(UI_LANGUAGE_USE_TEXT) == (int32_t)LANGUAGE_VERTICAL;
    float sum = 0;
    if (stacked) {
        // One character at a time, each model paired with its character's extent.
        for (const wchar_t * ch = text; *ch; ++ch) {
            const unsigned before = models.Count();
            FrameBuildText(m_frameId, ch, 1, box, CAPTION_ALIGN, FRAME_TEXT_STYLE_DEFAULT, CAPTION_DRAW, color, &params,
                &models);
            // One character may give several models or none, so the extent is stored once per
            // model and the two lists stay of equal length.
            for (unsigned k = before; k < models.Count(); ++k) {
                card.glyphs.Add(extent);
                sum += extent.y1 - extent.y0;
            }
        }
    }
    else
        FrameBuildText(m_frameId, text, FRAME_TEXT_ALL, box, CAPTION_ALIGN, FRAME_TEXT_STYLE_DEFAULT, CAPTION_DRAW,
            color, &params, &models);
    CloseModels(&card.captionModels);
    card.captionModels.SetCount(0);
    // The card takes over the new handles; the local list is a carrier and closes nothing.
    for (unsigned i = 0; i < models.Count(); ++i)
        card.captionModels.Add(models[i]);

    // Text runs from the box's top edge down: the offsets put the text's top a little
    // above the card's middle and centre it across.
    const float left = extent.x0, right = extent.x1, top = box.y1 - extent.y1;
    // The sum of the heights makes up for the drops in PlaceCard. With three characters 20 high
    // the sum is 60 and the drops 20, 40 and 60, so they stand 40, 20 and 0 above the line that a
    // caption in one piece would get.
    if (stacked)
        card.captionOffset = { -(left + right) / 2, sum - top - CAPTION_RISE * m_captionHeight, 0 };
    else if (vertical)
        card.captionOffset = { -CAPTION_RISE * m_captionHeight - left, -top - CAPTION_RISE * m_captionWidth, 0 };
    else
        card.captionOffset = { -(left + right) / 2, -top - CAPTION_RISE * m_captionHeight, 0 };
}

void CCardSelect::OnLayout (void * data) {
    // The size laid out, which the viewport covers: the frame's measured size is its
    // preferred one (nothing for a carousel filling its parent).
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    const float pixel = FrameGetPixelScale();
    m_frameWidth = layout.width / pixel;
    m_frameHeight = layout.height / pixel;
    if (m_frameWidth <= 0 || m_frameHeight <= 0)
        return;
    // Must come before PushCamera, which uses the field of view and the frame size set here.
    UiCardRowLayout(RowParams(m_params), m_frameWidth, m_frameHeight, &m_viewWidth, &m_fov, &m_rowPoints);

    PushCamera();
    // The inner rectangle is measured at curveDepth, three corners being enough: bottom left with
    // bottom right gives the width, bottom left with top left the height.
    const float z1 = m_params.curveDepth;
    MathVec3 corners[3] = { { m_inner[0], m_inner[1], z1 }, { m_inner[2], m_inner[1], z1 }, { m_inner[0], m_inner[3], z1 } };
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 3, corners);
    MathVec4 clip[3];
    for (unsigned i = 0; i < 3; ++i)
        clip[i] = { corners[i].x, corners[i].y, corners[i].z, 1 };
    GrTransformClipPlanes(3, clip);
    PopCamera();
    float x[3], y[3];
    for (unsigned i = 0; i < 3; ++i) {
        // The perspective divide; a corner with w = 0 has no screen position and is taken as 0.
        x[i] = clip[i].w != 0 ? clip[i].x / clip[i].w : 0;
        y[i] = clip[i].w != 0 ? clip[i].y / clip[i].w : 0;
    }
    const float r = m_params.textResolution > 0 ? m_params.textResolution : 1.0f;
    // Projected coordinates span 2 across the frame, hence the half. An inner rectangle 0.5 wide
    // there in an 800 wide frame gives 200 units; a resolution of 2 makes it 100, and the text
    // comes out twice as large on the card.
    m_captionWidth = fabsf(x[1] - x[0]) / 2 * m_frameWidth / r;
    m_captionHeight = fabsf(y[2] - y[0]) / 2 * m_frameHeight / r;
    // A box without area would make the scale below divide by zero.
    if (m_captionWidth <= 0 || m_captionHeight <= 0)
        return;
    // Stretches the caption box over the inner rectangle: 0.5 units of card and a box 100 wide
    // give 0.005.
    m_captionScale = { (m_inner[2] - m_inner[0]) / m_captionWidth, (m_inner[3] - m_inner[1]) / m_captionHeight, 1 };
    for (unsigned i = 0; i < m_cards.Count(); ++i)
        if (m_cards[i]->decodedStart != NONE)
            LayoutCaption(i);
}

//===========================================================================
// Drawing
//===========================================================================
void CCardSelect::OnDrawCustom (void *) {
    m_drawList.SetCount(0);
    for (unsigned i = 0; i < m_cards.Count(); ++i) {
        const UiCard & card = *m_cards[i];
        if (!(card.flags & UI_CARD_FLAG_VISIBLE))
            continue;
        m_drawList.Add(card.face);
        for (unsigned k = 0; k < card.captionModels.Count(); ++k)
            m_drawList.Add(card.captionModels[k]);
        // Every card has a glow model, but the selected one alone shows it.
        if (i == m_selected && card.glow)
            m_drawList.Add(card.glow);
        m_drawList.Add(card.frame);
    }
    PushCamera();
    if (m_drawList.Count())
        GrModelSetFrustumArray(m_drawList.Count(), m_drawList.Ptr());
    // Depth is cleared and colour kept, so the cards are not hidden by what was drawn before and
    // the background stays.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
    if (m_drawList.Count())
        GrDeviceDrawModels(nullptr, m_drawList.Count(), m_drawList.Ptr(), 0);
    PopCamera();
    m_drawList.SetCount(0);
}

//===========================================================================
// The class's messages
//===========================================================================
bool CardSelectPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    *answer = 0;
    // Answered before the instance is fetched below. The style makes mouse positions arrive as
    // -1..1, which the ray and the edge scrolling count on.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        *((FrameMsgBaseClass *)data)->styles |= FRAME_STYLE_NORMALIZED_MOUSE;
        return true;
    }
    // The range test takes the class's messages as one unbroken run of numbers from ADD to
    // GET_FLAGS; a new one has to lie inside it.
    if (hdr.msgId < UI_CARDSELECT_MSG_ADD || hdr.msgId > UI_CARDSELECT_MSG_GET_FLAGS)
        return false;
    CCardSelect * select = (CCardSelect *)UiCtlInstanceGet(hdr);
    // Some messages carry a card index in the data pointer itself, others a pointer to a struct;
    // value is meaningful for the first kind.
    const uint32_t value = (uint32_t)(uintptr_t)data;
    switch (hdr.msgId) {
        case UI_CARDSELECT_MSG_ADD:          select->AddCard(*(const UiCardAdd *)data); break;
        case UI_CARDSELECT_MSG_CLEAR:        select->Clear(); break;
        case UI_CARDSELECT_MSG_DISABLE:      select->SetSelectable(value, false); break;
        case UI_CARDSELECT_MSG_ENABLE:       select->SetSelectable(value, true); break;
        case UI_CARDSELECT_MSG_GET_SELECTED: *(uint32_t *)result = select->Selected(); break;
        case UI_CARDSELECT_MSG_IS_ON_ROW:    *(uint32_t *)result = select->IsOnRow(value); break;
        case UI_CARDSELECT_MSG_RESTART:      select->Restart(); break;
        case UI_CARDSELECT_MSG_SET_SELECTED: select->SetSelected(value); break;
        case UI_CARDSELECT_MSG_SET_MATERIAL: select->SetMaterial(*(const UiCardMaterial *)data); break;
        case UI_CARDSELECT_MSG_SET_CAPTION:  select->SetCaption(*(const UiCardCaption *)data); break;
        case UI_CARDSELECT_MSG_GET_FLAGS:    *(uint32_t *)result = select->Flags(value); break;
        default: break;
    }
    return true;
}

} // namespace

uint32_t UiCardSelectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCardSelect, CardSelectPre>(hdr, data, result);
}

// Counts the cards of all carousels together, not those of one.
unsigned UiCardSelectGetCardCount () {
    return s_cardCount;
}

//===========================================================================
// The frame mesh: a bevelled rounded square swept round 23 columns of 8 rings each,
// its back closed across the four corners. Each vertex follows the corner of its
// quadrant, so the straight edges stretch with the card.
//===========================================================================
void UiCardMeshBuild (UiCardMeshVertex vertices[UI_CARD_MESH_VERTICES], uint16_t indices[UI_CARD_MESH_INDICES]) {
    // 23 columns of 8 rings make 184 vertices. 7 quads along each column and 8 for the back make
    // 169 quads, or 1014 indices.
    const unsigned COLUMNS = 23, RINGS = 8;
    static_assert(COLUMNS * RINGS == UI_CARD_MESH_VERTICES, "vertex count");
    const float HALF = 0.1946f;                 // outer half size
    // As cosine squared plus sine squared is 1, raising each to 1/4 gives |x|^8 + |y|^8 = HALF^8.
    // At 45 degrees both come to about 0.917 of HALF, close to a square corner.
    const float POWER = 2.0f / 8;               // a superellipse of exponent 8
    // The profile from the outer back edge over the crest to the inner back edge:
    // inset from the outer edge, depth (towards the viewer is -z), and the normal in
    // (outward, z).
    static const float s_profile[RINGS][4] = {
        { 0.000f,  0.0159f,  1.0f,  0.0f }, { 0.000f, -0.0040f,  0.9f, -0.4f },
        { 0.005f, -0.0145f,  0.6f, -0.8f }, { 0.012f, -0.0191f,  0.0f, -1.0f },
        { 0.020f, -0.0165f, -0.5f, -0.85f }, { 0.027f, -0.0095f, -0.8f, -0.6f },
        { 0.034f, -0.0030f, -1.0f, -0.2f }, { 0.034f,  0.0159f, -1.0f,  0.0f },
    };
    for (unsigned i = 0; i < COLUMNS; ++i) {
        const float angle = 2 * PI_F * ((float)i + 0.5f) / COLUMNS;
        const float c = cosf(angle), s = sinf(angle);
        const float px = HALF * copysignf(powf(fabsf(c), POWER), c);
        const float py = HALF * copysignf(powf(fabsf(s), POWER), s);
        // The outward normal of |x|^8 + |y|^8 = HALF^8.
        const MathVec3 out = Normalize({ copysignf(powf(fabsf(px) / HALF, 7), px),
                                         copysignf(powf(fabsf(py) / HALF, 7), py), 0 });
        // Bit 0 is the right side and 2 is added for the bottom, giving top left 0, top right 1,
        // bottom left 2 and bottom right 3, as PlaceCard orders its corners.
        const uint32_t group = (py >= 0 ? 0 : 2) + (px >= 0 ? 1 : 0);
        for (unsigned j = 0; j < RINGS; ++j) {
            const float * ring = s_profile[j];
            UiCardMeshVertex & v = vertices[i * RINGS + j];
            // Insets go along the outline's normal and not towards the centre, which keeps the
            // bevel equally wide along the sides and round the corners.
            const float x = px - out.x * ring[0], y = py - out.y * ring[0];
            const MathVec3 n = Normalize({ out.x * ring[2], out.y * ring[2], ring[3] });
            // Positions from -HALF to HALF map to 0.0005..0.9995, a hair inside the texture's
            // edges; v is flipped because y points up.
            v = { { x, y, ring[1] }, group, { n.x, n.y, n.z },
                  { 0.0005f + 0.999f * (x / (2 * HALF) + 0.5f), 0.0005f + 0.999f * (0.5f - y / (2 * HALF)) } };
        }
    }
    unsigned n = 0;
    auto quad = [&] (unsigned a, unsigned b, unsigned c, unsigned d) {
        // Two triangles sharing the diagonal from a to c; callers pass the corners in order round
        // the quad.
        const unsigned corners[6] = { a, b, c, a, c, d };
        for (unsigned k : corners)
            indices[n++] = (uint16_t)k;
    };
    for (unsigned i = 0; i < COLUMNS; ++i) {
        // The last column joins up with the first again, closing the ring.
        const unsigned next = (i + 1) % COLUMNS;
        // Stops one ring short: the last and first rings are not joined here, so the back stays
        // open except where the loop below closes it.
        for (unsigned j = 0; j + 1 < RINGS; ++j)
            quad(i * RINGS + j, next * RINGS + j, next * RINGS + j + 1, i * RINGS + j + 1);
    }
    // The back across each corner: two columns either side of its diagonal.
    for (unsigned corner = 0; corner < 4; ++corner) {
        // Where each diagonal falls counted in columns, the half allowing for the columns'
        // half-step start: 2.375, 8.125, 13.875 and 19.625.
        const float diagonal = (float)COLUMNS * (0.125f + 0.25f * (float)corner) - 0.5f;
        // One column before the nearest: 2.375 rounds to 2, so the strips run from column 1 to 2
        // and from 2 to 3. Adding COLUMNS before taking 1 away keeps the unsigned value from going
        // below zero.
        const unsigned first = ((unsigned)lroundf(diagonal) + COLUMNS - 1) % COLUMNS;
        for (unsigned k = 0; k < 2; ++k) {
            const unsigned i = (first + k) % COLUMNS, next = (i + 1) % COLUMNS;
            // Joins the last ring to the first, which lie at the same depth, in the same turning
            // order as the quads above.
            quad(i * RINGS + RINGS - 1, next * RINGS + RINGS - 1, next * RINGS, i * RINGS);
        }
    }
    ASSERT(n == UI_CARD_MESH_INDICES);
}
