// The character cards (see uichselector.h).
#include "vd/ui/char/uichselector.h"
#include <cmath>
#include <new>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "vd/const/constmission.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/char/uichmodel.h"
#include "vd/ui/char/uichsummary.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uicardselect.h"

namespace {

// Indexed by the region that UiCharSelectorGetCardArt reads from the mission data, one file id per
// group. Groups may share art: 22 repeats the id of group 13, 23 that of 20, 24 that of 11, and 25
// and 26 both repeat group 0. The position is the group number, so a new entry belongs at the end,
// with UI_CHAR_SELECTOR_ART_GROUPS raised to match.
const uint32_t s_artByGroup[] = {
    164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,     // 0..8
    164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,     // 9..17
    283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400,     // 18..26
};
static_assert(ARRSIZE(s_artByGroup) == UI_CHAR_SELECTOR_ART_GROUPS, "s_artByGroup out of step with the groups");

// Materials.
const uint32_t ART_TEXTURE_FLAGS        = 32;
const uint32_t CARD_OP                  = 7;
const uint32_t PLACEHOLDER_FLAGS        = 384;
const uint32_t TARGET_FLAGS             = 384;
const uint32_t CARD_ART_FLAGS           = 448;
const uint32_t BAND_TEXTURE_FLAGS       = 48;
const uint32_t BAND_OP                  = 7;
const uint32_t BAND_STAGE_FLAGS         = 402;
const uint32_t BAND_FLAGS               = 0x3E0;
const uint32_t RENDER_TARGET_CAP        = 0x80000;

// The band along the top of the frame: its height, half width, texture size and layer.
const float    BAND_HEIGHT              = 256;
const float    BAND_HALF                = 502;
const float    BAND_TEXTURE_WIDTH       = 1024;
const float    BAND_TEXTURE_HEIGHT      = 512;
const unsigned BAND_LAYER               = 0;
// Three quads side by side, two triangles each, over the eight vertices of BuildBand: even numbers
// lie on the top edge, odd ones on the bottom, one pair per column. The first quad is 0, 2, 3 and
// 0, 3, 1, between columns 0 and 1.
const uint16_t s_bandIndices[]          = { 0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5 };

// The carousel: child 0 and its parameters.
const uint32_t CHILD_CARDS              = 0;
const uint32_t CARDS_STYLE              = 0x80;
const UiCardSelectParams CARD_PARAMS    = { 0.4f, 0.4f, 0, 1.0f, 1.0f, 8 };

// The portrait's camera: from above and in front of the eye, looking at it, z down.
const MathVec3 EYE_FALLBACK             = { 0, 0, -60 };
const MathVec3 CAMERA_OFFSET            = { 0, 77.07708f, 27.727728f };
const float    PORTRAIT_FOV             = 0.21055f;
const float    PORTRAIT_DISTANCE        = 1000;

// The card's background quad: the far end of its orthographic view's depth.
const float    BACKGROUND_DEPTH         = 1;

const unsigned LIST_GROWTH              = 64;
const unsigned POINT_GROWTH             = 21;

// Handed to GrGeosetCreate as raw memory under GR_FVF_POSITION | GR_FVF_TEXCOORD0, so the order
// and size of the fields have to match that format. A change here needs the same change in the
// format flags.
struct BandVertex {
    float position[3];
    float uv[2];
};
static_assert(sizeof(BandVertex) == 20, "position and one coordinate set");

// Builds a material with one texture stage from a file id. The texture handle is given up as soon
// as the material exists, so the caller is left owning just the material and has to destroy it.
HGrMaterial MaterialOverFile (uint32_t fileId, uint32_t textureFlags, uint32_t op, uint32_t stageFlags,
                              uint32_t materialFlags) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, textureFlags);
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, materialFlags, 0);
    GrTextureDestroy(texture);
    return material;
}

//===========================================================================
// One card
//===========================================================================
class CUiCharCard {
public:
    CUiCharCard (const NetCliCharacterInfo & character, CUiCharModel * model);
    ~CUiCharCard ();
    void RenderPortrait (HGrTexture target);

    HGrModel             m_background = nullptr;
    CUiCharModel *       m_model;
    // A copy by value, so the caller's record may go away after the add. FindCard compares against
    // the name in it, which is why a rename has to be written here too.
    NetCliCharacterInfo  m_character;
    // Scratch lists of RenderPortrait, refilled at every call; they own none of the models in
    // them.
    TArray<HGrModel>     m_models { LIST_GROWTH };
    TArray<MathVec3>     m_attachPoints { POINT_GROWTH };
    // Index into the selector's m_targets and m_targetMaterials, or -1 while the card shows the
    // placeholder. OnRenderElapsed assigns it anew each time it draws the card.
    int                  m_target = -1;         // the render target drawn into this frame
};

CUiCharCard::CUiCharCard (const NetCliCharacterInfo & character, CUiCharModel * model)
    : m_model(model), m_character(character) {
    ASSERT(model);
    // Paired with the Release in the destructor: the card keeps the model alive for as long as it
    // may draw it, whatever the caller does with its own reference.
    m_model->AddRef();
    const HGrMaterial art = MaterialOverFile(UiCharSelectorGetCardArt(character), ART_TEXTURE_FLAGS, CARD_OP, 0,
        CARD_ART_FLAGS);
    // On the far plane of its square view: drawn last, it fills only what the character
    // left uncovered (at depth 0 it would hide the character).
    m_background = GrBuildRectModel(-1, -1, 1, 1, BACKGROUND_DEPTH, 0, art);
    GrMaterialDestroy(art);
    // The quad keeps a view of its own: the square itself, face on.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    // All three transforms are pushed before any is changed and popped in reverse order below, so
    // the caller's projection, view and world come back untouched. The quad takes its transform
    // and frustum in between, while the square view is current.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, { -1, -1, 1, 1 }, BACKGROUND_DEPTH);
    if (m_background) {
        GrModelSetTransform(m_background, 0);
        GrModelSetFrustum(m_background);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

CUiCharCard::~CUiCharCard () {
    m_model->Release();
    if (m_background)
        HandleClose((HHandle)m_background);
}

// Draws the character and its background into the given target. The camera is placed relative to
// the model's eye attach point, so characters of different height are framed alike; a model that
// reports no such point is framed around EYE_FALLBACK.
void CUiCharCard::RenderPortrait (HGrTexture target) {
    m_attachPoints.SetCount(0);
    m_model->GetAttachPoints(UI_CHAR_MODEL_EYE_KEY, &m_attachPoints, nullptr);
    const MathVec3 eye = m_attachPoints.Count() ? m_attachPoints[0] : EYE_FALLBACK;

    // Half the view's extent at the far distance: 1000 * tan(0.21055 / 2) is about 105.7. The
    // target is square, so the ratio in the next line is 1 and h equals w; it is the place to
    // adapt if the target ever gets two different sides.
    const float w = PORTRAIT_DISTANCE * tanf(PORTRAIT_FOV / 2);
    const float h = w * (float)UI_CHAR_SELECTOR_TARGET_SIZE / (float)UI_CHAR_SELECTOR_TARGET_SIZE;
    UiCharViewBegin({ eye.x + CAMERA_OFFSET.x, eye.y + CAMERA_OFFSET.y, eye.z + CAMERA_OFFSET.z }, eye, w, h,
        PORTRAIT_DISTANCE);

    // The list still holds the models of the last call with the background at its end. Without
    // emptying it the quad would be among the models given the character's frustum below and would
    // lose its own square view.
    m_models.SetCount(0);
    m_model->GetModels(&m_models);
    if (m_models.Count())
        GrModelSetFrustumArray(m_models.Count(), m_models.Ptr());
    // Last, and after the frustum: the quad keeps the square view it was made with.
    if (m_background)
        m_models.Add(m_background);

    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, target, true);
    // Depth alone is cleared. The colours of the target's previous portrait stay until they are
    // drawn over, and it is the background quad that covers what the character leaves open.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
    if (m_models.Count())
        GrDeviceDrawModels(nullptr, m_models.Count(), m_models.Ptr(), 0);
    // The device goes back to its default target before the view ends, so later drawing does not
    // land in the portrait.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceFlush(nullptr);
    UiCharViewEnd();
}

//===========================================================================
// The selector
//===========================================================================
class CUiCharSelector;
// The selectors in existence, entered by the constructor and taken out by the destructor. The free
// functions at the end of the file get just a frame id and find the instance through this list.
std::vector<CUiCharSelector *> s_selectors;

// Keeps m_cards in step with the carousel in child 0: index i means the same slot in both. Adding
// and clearing therefore change both, and removing a character leaves a null entry instead of
// closing the gap. The carousel handles layout and selection; this class owns the cards, the
// render targets and the materials shown on the cards.
class CUiCharSelector : public UiCtlInstance {
public:
    CUiCharSelector ();
    ~CUiCharSelector ();
    void OnCreate (void * data) override;
    void OnPaint (void * data) override;
    void OnChildNotify (void * data) override;
    void OnRenderElapsed (void * data) override;
    void OnShow (void * data) override;
    uint32_t OnMessage (uint32_t msgId, void * data, void * result);

    unsigned CardCount () const { return m_cards.Count(); }
    // Null has two meanings here: the index is past the end, or the slot is there but holds no
    // character.
    const CUiCharCard * Card (unsigned index) const { return index < m_cards.Count() ? m_cards[index] : nullptr; }
    bool Portraits () const { return m_portraitsAvailable; }
    HGrMaterial TargetMaterial (int target) const {
        return target >= 0 && target < (int)UI_CHAR_SELECTOR_TARGETS ? m_targetMaterials[target] : nullptr;
    }

private:
    FrameId Cards () const { return FrameGetChild(m_frameId, CHILD_CARDS); }
    int FindCard (const wchar_t name[]) const;
    void ClearCards ();
    void SetCardMaterial (unsigned index, HGrMaterial material);
    void BuildBand (float width, float height);

    TArray<CUiCharCard *> m_cards { LIST_GROWTH };
    HGrMaterial m_placeholderMaterial = nullptr;
    // The target used last. It is kept from frame to frame, so the next frame goes on with the
    // target after it.
    unsigned    m_rrIndex = 0;
    HGrMaterial m_targetMaterials[UI_CHAR_SELECTOR_TARGETS] = {};
    HGrTexture  m_targets[UI_CHAR_SELECTOR_TARGETS] = {};
    bool        m_portraitsAvailable = false;
    HGrMaterial m_bandMaterial = nullptr;
    HGrModel    m_band = nullptr;
    // The size m_band was built for; BuildBand compares against it to decide whether the model can
    // stay.
    float       m_bandSize[2] = { -1, -1 };
};

// Portraits need every render target to work. Each is made, set on the device and flushed as a
// trial; if one step fails, all are released and the selector runs on placeholders alone. Without
// the render target capability no target is tried and m_portraitsAvailable stays false.
CUiCharSelector::CUiCharSelector () {
    s_selectors.push_back(this);
    if (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & RENDER_TARGET_CAP) {
        bool flushed = GrDeviceFlush(nullptr);
        unsigned made = 0;
        for (; flushed && made < UI_CHAR_SELECTOR_TARGETS; ++made) {
            m_targets[made] = GrTextureCreateRenderTarget({ UI_CHAR_SELECTOR_TARGET_SIZE,
                UI_CHAR_SELECTOR_TARGET_SIZE }, false);
            GrDeviceSetRenderTarget(nullptr, m_targets[made], true);
            flushed = GrDeviceFlush(nullptr);
            if (!flushed) {
                // Counts the target that has just failed, so the cleanup loop below releases it as
                // well. Its material was not created yet and is still null.
                ++made;
                break;
            }
            const uint32_t op = CARD_OP, stageFlags = 0;
            m_targetMaterials[made] = GrMaterialCreate(1, &m_targets[made], &op, &stageFlags, nullptr, nullptr,
                TARGET_FLAGS, 0);
        }
        // The last trial target must be off the device before any target is destroyed. The flush
        // after it is part of the trial too: if it fails, the portraits are given up although each
        // target passed.
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        flushed = flushed && GrDeviceFlush(nullptr);
        if (!flushed) {
            LogMsg(2, "Character cards: render targets failed; the cards keep their placeholder");
            for (unsigned i = 0; i < made; ++i) {
                GrMaterialDestroy(m_targetMaterials[i]);
                GrTextureDestroy(m_targets[i]);
                // Cleared because the destructor walks the same arrays and would otherwise release
                // these handles a second time.
                m_targetMaterials[i] = nullptr;
                m_targets[i] = nullptr;
            }
        }
        m_portraitsAvailable = flushed;
    }
    m_placeholderMaterial = MaterialOverFile(UI_CHAR_SELECTOR_PLACEHOLDER_FILE, ART_TEXTURE_FLAGS, CARD_OP, 0,
        PLACEHOLDER_FLAGS);
}

CUiCharSelector::~CUiCharSelector () {
    // The cards go first, and with them their references to the character models; the materials
    // and targets they were shown with follow.
    ClearCards();
    GrMaterialDestroy(m_placeholderMaterial);
    for (unsigned i = 0; i < UI_CHAR_SELECTOR_TARGETS; ++i) {
        GrMaterialDestroy(m_targetMaterials[i]);
        GrTextureDestroy(m_targets[i]);
    }
    if (m_band)
        HandleClose((HHandle)m_band);
    GrMaterialDestroy(m_bandMaterial);
    for (size_t i = 0; i < s_selectors.size(); ++i)
        if (s_selectors[i] == this)
            s_selectors.erase(s_selectors.begin() + i);
}

void CUiCharSelector::OnCreate (void *) {
    UiCardSelectParams params = CARD_PARAMS;
    FrameCreate(m_frameId, CARDS_STYLE, CHILD_CARDS, UiCardSelectProc, &params, nullptr);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
}

// Returns the first card with this name, or -1 for a null name or no match. Empty slots are
// skipped, so a result of 0 or more is an index whose card is not null; the remove and rename
// messages rely on that.
int CUiCharSelector::FindCard (const wchar_t name[]) const {
    for (unsigned i = 0; name && i < m_cards.Count(); ++i)
        if (m_cards[i] && !StrCmp(m_cards[i]->m_character.name, name, NET_NAME_CHARS))
            return (int)i;
    return -1;
}

void CUiCharSelector::ClearCards () {
    for (unsigned i = 0; i < m_cards.Count(); ++i) {
        if (CUiCharCard * card = m_cards[i]) {
            card->~CUiCharCard();
            MemFree(card);
        }
    }
    m_cards.SetCount(0);
}

void CUiCharSelector::SetCardMaterial (unsigned index, HGrMaterial material) {
    UiCardMaterial msg = { index, material };
    FrameSendMsg(Cards(), UI_CARDSELECT_MSG_SET_MATERIAL, &msg, nullptr);
}

// Handles the selector's own messages, passed on by PreHandler. Characters are addressed by name,
// slots by the order in which they were added.
uint32_t CUiCharSelector::OnMessage (uint32_t msgId, void * data, void * result) {
    switch (msgId) {
        case UI_CHAR_SELECTOR_MSG_ADD: {
            const UiCharSelectorAdd * add = (const UiCharSelectorAdd *)data;
            // An add without a character or model still adds a null card and a carousel card with
            // the placeholder. Adding A, an empty slot and C gives { A, null, C } here and three
            // cards there, so C has index 2 in both.
            CUiCharCard * card = nullptr;
            if (add && add->character && add->model)
                card = new (MEMALLOC(sizeof(CUiCharCard), 0)) CUiCharCard(*add->character, add->model);
            m_cards.Add(card);
            UiCardAdd cardAdd = { 1, m_placeholderMaterial, { 0, 0, 1, 1 } };
            FrameSendMsg(Cards(), UI_CARDSELECT_MSG_ADD, &cardAdd, nullptr);
            return 0;
        }
        case UI_CHAR_SELECTOR_MSG_CLEAR:
            FrameSendMsg(Cards(), UI_CARDSELECT_MSG_CLEAR, nullptr, nullptr);
            ClearCards();
            return 0;
        case UI_CHAR_SELECTOR_MSG_SELECT: {
            const wchar_t * name = (const wchar_t *)data;
            // A null name sends -1 to the carousel, while a name that no card has sends nothing
            // and leaves the selection as it was. The two cases both give index -1, hence the
            // separate test of the name.
            const int index = name ? FindCard(name) : -1;
            if (!name || index >= 0)
                FrameSendMsg(Cards(), UI_CARDSELECT_MSG_SET_SELECTED, (void *)(intptr_t)index, nullptr);
            return 0;
        }
        case UI_CHAR_SELECTOR_MSG_GET_SELECTED:
            ASSERT(result);
            FrameSendMsg(Cards(), UI_CARDSELECT_MSG_GET_SELECTED, nullptr, result);
            return 0;
        case UI_CHAR_SELECTOR_MSG_REMOVE: {
            const int index = FindCard((const wchar_t *)data);
            if (index < 0)
                return 0;
            CUiCharCard * card = m_cards[index];
            card->~CUiCharCard();
            MemFree(card);
            // The slot stays as a null entry, so the indices of the cards behind it do not shift.
            // The carousel card stays too and goes back to the placeholder, since its last
            // portrait may still be showing and its target is free for other cards.
            m_cards[index] = nullptr;
            SetCardMaterial(index, m_placeholderMaterial);
            return 0;
        }
        case UI_CHAR_SELECTOR_MSG_RENAME: {
            const UiCharSelectorRename * rename = (const UiCharSelectorRename *)data;
            ASSERT(rename && rename->newName);
            const int index = FindCard(rename->oldName);
            // Changes the card's copy of the record, so later messages find the character by its
            // new name. An unknown old name is ignored.
            if (index >= 0)
                StrCopy(m_cards[index]->m_character.name, rename->newName, NET_NAME_CHARS);
            return 0;
        }
        default:
            return 0;
    }
}

// The band: the art on the left, its last column stretched over the middle, the art
// mirrored on the right.
void CUiCharSelector::BuildBand (float width, float height) {
    // The model is kept while the frame's size stays the same. A null m_band is built again at the
    // next paint even at an unchanged size.
    if (m_band && m_bandSize[0] == width && m_bandSize[1] == height)
        return;
    if (m_band)
        HandleClose((HHandle)m_band);
    m_band = nullptr;
    m_bandSize[0] = width;
    m_bandSize[1] = height;
    if (!m_bandMaterial)
        m_bandMaterial = MaterialOverFile(UI_CHAR_SELECTOR_BAND_FILE, BAND_TEXTURE_FLAGS, BAND_OP, BAND_STAGE_FLAGS,
            BAND_FLAGS);
    // Below 1004 wide the two halves no longer fit. At 800 each side gets 400, the columns are 0,
    // 400, 400 and 800, the middle quad has no width, and the art is cut at 400 / 502, about 0.797
    // of its width. At 1280 the columns are 0, 502, 778 and 1280.
    const bool narrow = width < 2 * BAND_HALF;
    const float half = narrow ? width / 2 : BAND_HALF;
    const float uEnd = narrow ? half / BAND_HALF : 251.0f / 256.0f;
    const float xs[4] = { 0, half, width - half, width };
    // The two middle columns share one coordinate, which stretches a single column of the art
    // between them. From there it runs back towards 0, which mirrors the right side.
    const float us[4] = { 1 / BAND_TEXTURE_WIDTH, uEnd, uEnd, 0 };
    // Vertical positions grow upwards: the top edge lies at the frame's height and the band
    // reaches 256 down from it. At a height of 768 it covers 512 to 768.
    const float top = height, bottom = height - BAND_HEIGHT;
    const float vTop = 1 / BAND_TEXTURE_HEIGHT, vBottom = (BAND_TEXTURE_HEIGHT - 1) / BAND_TEXTURE_HEIGHT;
    BandVertex vertices[8];
    for (unsigned i = 0; i < 4; ++i) {
        vertices[2 * i] = { { xs[i], top, 0 }, { us[i], vTop } };
        vertices[2 * i + 1] = { { xs[i], bottom, 0 }, { us[i], vBottom } };
    }
    HGrGeoset geoset = GrGeosetCreate(ARRSIZE(vertices), GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices,
        ARRSIZE(s_bandIndices), s_bandIndices, 0);
    m_band = GrModelCreate(1, &geoset, &m_bandMaterial, nullptr, nullptr);
    HandleClose((HHandle)geoset);
}

void CUiCharSelector::OnPaint (void * data) {
    const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
    // Paint may be asked for some layers at a time; the band is supplied just for its own, bit 0.
    // A frame without area is skipped before BuildBand uses its size.
    if (!(render.layers & (1u << BAND_LAYER)) || render.width <= 0 || render.height <= 0)
        return;
    BuildBand(render.width, render.height);
    if (!m_band)
        return;
    // The vertices are already in frame coordinates, so the band takes an identity world
    // transform; the push and pop keep the current one for whoever set it.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m_band, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    FrameContentSetModels(m_frameId, 1, &m_band, BAND_LAYER);
}

void CUiCharSelector::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    if (notify.childCode != CHILD_CARDS || notify.notifyId != UI_CARDSELECT_NOTIFY_SELECTED)
        return;
    const UiCardNotify & picked = *(const UiCardNotify *)notify.value1;
    ASSERT(picked.index < m_cards.Count() && "index < m_cards.Count()");
    // Null for an empty slot: the parent then gets a null name and has to go by the index.
    const CUiCharCard * card = m_cards[picked.index];
    // The struct lives on the stack and its name points into the card's record. A receiver that
    // needs either after the notification has to copy it.
    UiCharSelectorNotify out = { card ? card->m_character.name : nullptr, picked.flag, picked.index };
    FrameNotifyParent(m_frameId, UI_CHAR_SELECTOR_NOTIFY_SELECTED, (uintptr_t)&out, 0);
}

// Each card on the row this frame draws its portrait into a target of its own; once the
// targets run out, the rest show the placeholder rather than another card's portrait.
void CUiCharSelector::OnRenderElapsed (void *) {
    if (!FrameIsShown(m_frameId) || !m_portraitsAvailable)
        return;
    unsigned used = 0;
    for (unsigned index = 0; index < m_cards.Count(); ++index) {
        CUiCharCard * card = m_cards[index];
        if (!card)
            continue;
        uint32_t onRow = 0;
        FrameSendMsg(Cards(), UI_CARDSELECT_MSG_IS_ON_ROW, (void *)(uintptr_t)index, &onRow);
        if (onRow && used < UI_CHAR_SELECTOR_TARGETS) {
            ++used;
            // Steps round the ring of targets. With 4 targets, say, and 3 cards on the row, a
            // frame starting from index 0 uses 1, 2, 3 and the next one 0, 1, 2. Since used stays
            // within the number of targets, no target is given out twice in one pass.
            m_rrIndex = (m_rrIndex + 1) % UI_CHAR_SELECTOR_TARGETS;
            card->RenderPortrait(m_targets[m_rrIndex]);
            card->m_target = (int)m_rrIndex;
            // Has to be sent at every draw, as the card's target usually differs from the one of
            // the frame before.
            SetCardMaterial(index, m_targetMaterials[m_rrIndex]);
        }
        else if (card->m_target >= 0) {
            card->m_target = -1;
            SetCardMaterial(index, m_placeholderMaterial);
        }
    }
}

// Data is non-null when the frame is being shown; hiding it sends nothing to the carousel.
void CUiCharSelector::OnShow (void * data) {
    if (data)
        FrameSendMsg(Cards(), UI_CARDSELECT_MSG_RESTART, nullptr, nullptr);
}

// Takes the messages from ADD to RENAME before the common instance handling; the range test needs
// their ids to stay contiguous. False passes the message on, which also happens while the frame
// has no instance to receive it.
bool PreHandler (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (hdr.msgId < UI_CHAR_SELECTOR_MSG_ADD || hdr.msgId > UI_CHAR_SELECTOR_MSG_RENAME || !hdr.param || !*hdr.param)
        return false;
    *answer = static_cast<CUiCharSelector *>(UiCtlInstanceGet(hdr))->OnMessage(hdr.msgId, data, result);
    return true;
}

const CUiCharSelector * Find (FrameId frameId) {
    for (const CUiCharSelector * selector : s_selectors)
        if (selector->m_frameId == frameId)
            return selector;
    return nullptr;
}

} // namespace

uint32_t UiCharSelectorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CUiCharSelector, PreHandler>(hdr, data, result);
}

// A group past the table gets the fallback's art. The fallback is not checked itself, so it must
// be a valid index of s_artByGroup.
uint32_t UiCharSelectorGetArt (uint32_t artGroup) {
    return s_artByGroup[artGroup < UI_CHAR_SELECTOR_ART_GROUPS ? artGroup : UI_CHAR_SELECTOR_ART_FALLBACK];
}

// The art follows the region of the map named in the character's summary. The size is tested
// before Unpack is given the buffer, and the map id before it is used for the mission data; a
// record that fails any of the three tests gets the fallback art.
uint32_t UiCharSelectorGetCardArt (const NetCliCharacterInfo & character) {
    CCharSummary summary;
    if (character.summaryBytes > NET_SUMMARY_BYTES || !summary.Unpack(character.summaryBytes, character.summary, nullptr)
        || summary.m_mapId >= CONST_MAPS)
        return UiCharSelectorGetArt(UI_CHAR_SELECTOR_ART_FALLBACK);
    return UiCharSelectorGetArt(ConstMissionGetClientData(summary.m_mapId).region);
}

unsigned UiCharSelectorGetCardCount (FrameId selector) {
    const CUiCharSelector * found = Find(selector);
    return found ? found->CardCount() : 0;
}

bool UiCharSelectorHasCard (FrameId selector, unsigned index) {
    const CUiCharSelector * found = Find(selector);
    return found && found->Card(index);
}

// Gives -1 for an unknown selector, an index past the end, an empty slot and a card on the
// placeholder alike; UiCharSelectorHasCard tells an existing card from the rest.
int UiCharSelectorGetCardTarget (FrameId selector, unsigned index) {
    const CUiCharSelector * found = Find(selector);
    const CUiCharCard * card = found ? found->Card(index) : nullptr;
    return card ? card->m_target : -1;
}

bool UiCharSelectorHasPortraits (FrameId selector) {
    const CUiCharSelector * found = Find(selector);
    return found && found->Portraits();
}

// Gives the portrait material just while the card holds a target. With m_target at -1
// TargetMaterial returns null, so null, not the placeholder's handle, is the answer for a card
// showing the placeholder.
HGrMaterial UiCharSelectorGetCardMaterial (FrameId selector, unsigned index) {
    const CUiCharSelector * found = Find(selector);
    const CUiCharCard * card = found ? found->Card(index) : nullptr;
    return card ? found->TargetMaterial(card->m_target) : nullptr;
}
