// The pre-game frame and its scene (see uipregame.h).
#include "vd/ui/uipregame.h"
#include <cmath>
#include <initializer_list>
#include <new>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/snd.h"
#include "vd/char/charcli.h"
#include "vd/chat/chat.h"
#include "vd/composite/composite.h"
#include "vd/const/constchar.h"
#include "vd/download/download.h"
#include "vd/net/cli/netcli.h"
#include "vd/param/param.h"
#include "vd/ui/account/actlogin.h"
#include "vd/ui/char/uichmodel.h"
#include "vd/ui/char/uichselect.h"
#include "vd/ui/char/uichsummary.h"
#include "vd/ui/game/charcreate/charcreatepages.h"
#include "vd/ui/uilocal.h"
#include "vd/ui/uipregamecamera.h"
#include "vd/ui/uistatus.h"

// Runs the 3-D scene behind the pre-game screens. UiPregameProc keeps one CPregameScene in s_scene
// and turns frame messages into calls on it: before each draw Update steps the camera and the
// models, then Draw collects what is visible and renders it. Notifications from the child screens
// pass through OnNotify, which changes slots, screens and camera or raises them to the parent. A
// slot owns one reference to its model, and the shown and creation slots are held as indexes, NONE
// when unset. Characters whose item files are not in the archive yet wait in m_listDeferred for a
// retry timer.
const uint32_t UI_PREGAME_BACKDROP_FILES[UI_PREGAME_BACKDROP_MODELS] = {
    301007, 301072, 300852, 300851, 229360, 164377, 301069, 301016, 301026,
};

namespace {

// The backdrop models, in the order of their files.
enum EBackdrop {
    // Create reads the characters' anchor point from this model, so it has to be loaded before any
    // slot is filled.
    BACKDROP_SCENE,
    // Moved by AimFocus to the focused character's attach point, and drawn only together with a
    // shown character.
    BACKDROP_FOCUS,
    // Draw picks either this or the rich variant each time, by the device's capabilities and
    // material quality.
    BACKDROP_DETAIL_PLAIN,
    BACKDROP_DETAIL_RICH,
    // Goes into a draw list of its own, and only while the post-processing supplies a render
    // target to texture it with.
    BACKDROP_SCREEN_COPY,
    // Stands on the anchor and takes over the scale of the character being created.
    BACKDROP_PEDESTAL,
    // Collected last, because it is given a frustum from a different view.
    BACKDROP_SKY,
    BACKDROP_EXTRA_A,
    BACKDROP_EXTRA_B,
};
const uint32_t MODEL_FLAGS     = 0x22;
const uint32_t MODEL_FLAGS_SKY = 0xA2;

const uint32_t STYLE_SCREEN       = 0x80;
const uint32_t LOGIN_NOTIFY_EDIT  = 8;      // the login screen asks for account editing
const uint32_t SELECT_MSG_STORE_LEFT = 73;  // character select: the store was left
const uint32_t MOUSE_FLAGS        = 0x26;
const uint32_t KEY_FLAGS          = 4;
const uint32_t KEY_FIRST          = 28;     // the carousels' arrow keys, 28..31
const uint32_t KEY_LAST           = 31;
const uint32_t SLOT_GROWTH        = 5;
const uint32_t DRAW_GROWTH        = 64;
// Larger than a slot count can be here, so a plain "index < Count()" test rejects it along with
// other bad indexes.
const uint32_t NONE               = 0xFFFFFFFF;

const uint32_t TIMER_DEFERRED     = 1;
const uint32_t TIMER_MUSIC        = 2;
const float    TIMER_RETRY        = 1.0f;
const uint32_t DOWNLOAD_MUSIC_FLAGS = 17;
const uint32_t DOWNLOAD_PART_FLAGS  = 16;
const uint32_t SOUND_START_FLAGS  = 0x41;
const uint32_t SOUND_MUSIC_FLAGS  = 0x43;
const uint32_t SOUND_FADE_MS      = 500;

const float    FAR_DISTANCE       = 48000.0f;
const uint32_t CAMERA_FLAGS       = 2;
const float    FOV_WIDE           = 1.3089970f;
const float    PITCH_RAISED       = 0.019005800f;
const float    DISTANCE_LOGIN     = 100.0f;
// A character is framed again only when its height moves by more than this, so small changes do
// not reframe it every turn.
const float    HEIGHT_SLACK       = 1.0f;
const float    LOGIN_FADE_SECONDS = 0.25f;
// Scales normalized mouse movement into distance; the minus sign makes a positive y bring the
// camera nearer. A move of 0.02 gives -15, from distance 100 to 85.
const float    ZOOM_PER_UNIT      = -750.0f;
// Buttons 1 and 2 of mouse messages, and their bits in the held-button state.
const uint32_t BUTTON_1 = 1, BUTTON_2 = 2;
const uint32_t HELD_1   = 0x02, HELD_2 = 0x04;

const uint32_t CLEAR_COLOR        = 0xFF111523;
const float    FOG_START = 1190, FOG_END = 13503, HAZE_START = 4999, HAZE_END = 5000;
const float    BLOOM = 0.5f;

// The lights: colour bytes as ARGB, intensities, the main light's elevation.
const uint32_t MAIN_DIFFUSE    = 0xFF464950;
const float    MAIN_INTENSITY  = 0.8f;
const uint32_t MAIN_AMBIENT    = 0xFF634D34;
const float    MAIN_AMBIENT_INTENSITY = 0.35f;
const float    MAIN_ELEVATION  = 0.2783089876174927f;
const uint32_t CHAR_A_DIFFUSE  = 0xFF5792B7;
const float    CHAR_A_INTENSITY = 0.5535540f;
const uint32_t CHAR_A_AMBIENT  = 0xFF8B552B;
const float    CHAR_A_AMBIENT_INTENSITY = 0.5035040f;
const MathVec3 CHAR_A_DIRECTION = { -0.2632630f, -0.8018020f, -0.1771770f };
const float    CHAR_B_INTENSITY = 0.6182184f;
const uint32_t CHAR_ZONE_FLAGS = 1;

// Wind for cloth: 5.6 along (sin 2.223 t, sin (3.223 t + 0.1243123), 0).
const float WIND_STRENGTH = 5.6f;

// The dressing.
const uint32_t IDLE_SEQUENCE      = 0x8985FC38;
const unsigned IDLE_LIST          = 1;
const unsigned APPEARANCE_RACE    = 4;
const uint32_t RACE_LIMIT         = 3;      // others get the plain appearance 0
const uint32_t KIND_PROFESSION_FILE = 17;
const uint32_t KIND_HIDDEN        = 19;
const uint32_t STARTER_COLOR      = 14;
const MathVec3 FOCUS_FALLBACK     = { 0, 0, -60 };
const MathVec3 UP                 = { 0, 0, -1 };

// Must equal UI_PREGAME_CAMERA_MODES, as SetCameraMode checks against it before casting to the
// enum.
const unsigned CAMERA_MODES       = 4;

// Spherical to Cartesian: an azimuth of 1 radian and the elevation give about (0.52, 0.81, 0.27),
// already of unit length. The positive z points down, since up is -z.
MathVec3 MainLightDirection () {
    const float c = cosf(MAIN_ELEVATION);
    return { cosf(1.0f) * c, sinf(1.0f) * c, sinf(MAIN_ELEVATION) };
}

// A direction with its height dropped, then made unit; fallback when nothing is left.
MathVec3 Level (const MathVec3 & direction, const MathVec3 & fallback) {
    // The length is tested before the call because UiVec3NormalizeTo takes a reciprocal root
    // without checking for zero. (3, 4, 9) becomes (0.6, 0.8, 0); a vertical direction gives the
    // fallback.
    const MathVec3 flat = { direction.x, direction.y, 0 };
    if (flat.x * flat.x + flat.y * flat.y <= 0)
        return fallback;
    MathVec3 out;
    UiVec3NormalizeTo(&out, flat);
    return out;
}

// Unlike UiVec3NormalizeTo this accepts a zero vector and returns zero, so the wind and the
// listener's direction never divide by zero.
MathVec3 Unit (const MathVec3 & v) {
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? MathVec3 { v.x / length, v.y / length, v.z / length } : MathVec3 { 0, 0, 0 };
}

// The model pointer holds one reference, or is null for an empty slot. The name is empty for an
// empty slot and also while a new character is being created in it.
struct CharSlot {
    CUiCharModel * model;
    wchar_t     name[UI_PREGAME_NAME_CHARS];
};

// Keeps its own copy of the summary, because the one it is made from is a local of AddSlot. It
// finds its character by slot index, so it has to be dropped whenever that slot is emptied.
struct DeferredLoad {
    uint32_t     slot;
    CCharSummary summary;
};

// Counterpart of the placement new in Dress: MemFree only returns the memory, so the destructor
// must run first.
void FreeLoad (DeferredLoad * load) {
    load->~DeferredLoad();          // the summary's items
    MemFree(load);
}

//===========================================================================
// The scene
//===========================================================================
class CPregameScene {
public:
    explicit CPregameScene (FrameId frameId);
    ~CPregameScene ();

    void Create (void * loginParam);
    void Update (float t);
    void Draw (float t);
    void Frame (bool poll);

    // Mouse input.
    void OnButtonDown (const FrameMouseMsg & msg);
    void OnRelativeMove (const FrameMouseMsg & msg);
    void OnWheel (const FrameMouseMsg & msg);

    // Screens.
    void OnNotify (const FrameNotifyMsg & notify);
    void OnTimer (uint32_t timerId);
    void OpenCharSelect ();
    void ReturnToCharSelect ();
    void ReturnToLogin ();
    void BeginNewCharacter (uint32_t slot);
    void BeginCreation ();
    void CreationLeft ();
    float CreationHeight ();
    void CreationExtent (float out[2]);
    void SetAppearance (uint32_t appearance);
    void SetPart (const UiPregamePart & part);
    // Changes only what is drawn. With no creation under way both choices give NONE.
    void ShowCreation (bool shown) { m_shownSlot = shown ? m_charCreation : NONE; }
    uint32_t CharCreation () const { return m_charCreation; }
    void SetCameraMode (uint32_t mode);
    void LoggedIn ();
    void ShowScreen (bool show);
    void OnLeave (const UiMsgLeaveGame & leave);
    void PlayRequest (const UiCharSelectPlay * play) const;
    void FillInfo (UiPregameSceneInfo * info) const;
    bool GetSlot (unsigned index, CUiCharModel ** model, const wchar_t ** name) const;

private:
    // A child that is already being destroyed counts as absent, so callers do not show, enable or
    // message a dying screen.
    FrameId Child (uint32_t code) const {
        const FrameId child = FrameGetChild(m_frameId, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    void RegisterKeys ();
    void SelectTargets ();
    // The shown character comes first. Otherwise the one being created is framed, even while it is
    // not drawn, so the camera is right when it appears.
    uint32_t FocusSlot () const { return m_shownSlot != NONE ? m_shownSlot : m_charCreation; }
    // Gives null for NONE, for an index past the end and for an empty slot, so callers need one
    // test for all three.
    CUiCharModel * SlotModel (uint32_t slot) const {
        return slot != NONE && slot < m_charSlots.Count() ? m_charSlots[slot].model : nullptr;
    }
    void SetView (const MathVec3 & eye, const MathVec3 & look) const;
    void AimFocus (CUiCharModel * model);
    void ShowSlot (uint32_t index);
    uint32_t FindSlot (const wchar_t name[]) const;
    void AddSlot (const UiPregameSlotAdd * add);
    void ClearSlots ();
    void RemoveSlot (const wchar_t name[]);
    void RenameSlot (const UiPregameRename * rename);
    void ReleaseSlot (uint32_t slot);
    void Dress (uint32_t slot, const CCharSummary & summary);
    bool CheckFiles (const CCharSummary & summary, bool request) const;
    void DropDeferred (uint32_t slot);
    void FreeDeferred ();
    void Raise (uint32_t notifyId, uintptr_t value) const { FrameNotifyParent(m_frameId, notifyId, value, 0); }

    FrameId          m_frameId;
    HGrLight         m_mainLight = nullptr;
    // The texture last set on the screen-copy model, kept to notice a change of render target. It
    // is not owned: the destructor does not close it.
    HGrTexture       m_screenCopyTexture = nullptr;
    HModel           m_models[UI_PREGAME_BACKDROP_MODELS] = {};
    UiPregameCamera  m_camera;
    float            m_windTime = 0;
    // Level and of unit length, or zero when the scene model gives no usable direction.
    MathVec3         m_anchorDirection = { 0, 0, 0 };
    // The slot of the character being created. While it is not NONE that slot has a model, which
    // CreationHeight and CreationExtent assert.
    uint32_t         m_charCreation = NONE;
    // The one slot whose character Draw adds to the picture.
    uint32_t         m_shownSlot = NONE;
    // Holds the shown slot while ShowScreen has character select hidden.
    uint32_t         m_savedShownSlot = NONE;
    TArray<CharSlot> m_charSlots;
    // The slot the player asked to fill. BeginCreation may settle on another one, which then goes
    // into m_charCreation.
    uint32_t         m_createSlot = NONE;
    TArray<DeferredLoad *> m_listDeferred;      // in order of arrival
    HGrLight         m_charLightA = nullptr;
    HGrLight         m_charLightB = nullptr;
    HGrLightZone     m_charZone = nullptr;
    // Scratch space shared by Create, Update, Draw and SetAppearance. Each empties it before
    // returning, because the next user appends without clearing.
    TArray<HGrModel> m_drawList;
    TArray<HGrModel> m_screenCopyList;
};

// Set as soon as the constructor returns, and null again after the frame's destroy message; the
// exported queries return false while it is null.
CPregameScene * s_scene;

CPregameScene::CPregameScene (FrameId frameId)
    : m_frameId(frameId), m_charSlots(SLOT_GROWTH), m_drawList(DRAW_GROWTH), m_screenCopyList(DRAW_GROWTH) {
    UiPregameCameraInit(&m_camera, { 0, 0, 0 });
    ModelSetMaterialMode(1);
    // The camera is in the login mode here, so this only sets the offset target and returns before
    // it touches transforms or slots.
    Frame(true);
}

CPregameScene::~CPregameScene () {
    ModelSetMaterialMode(0);
    FreeDeferred();
    for (HModel & model : m_models) {
        HandleCloseSafe((HHandle)model);
        model = nullptr;
    }
    // The lights made in the zone are closed before the zone itself.
    HandleCloseSafe((HHandle)m_charLightA);
    HandleCloseSafe((HHandle)m_charLightB);
    HandleCloseSafe((HHandle)m_charZone);
    // Gives back only the slots' own references; a model that somebody else still holds outlives
    // the scene.
    for (unsigned i = 0; i < m_charSlots.Count(); ++i)
        ReleaseSlot(i);
    HandleCloseSafe((HHandle)m_mainLight);
}

// The order matters: the backdrop has to be loaded before the anchor is read from it, and the
// anchor has to be known before a screen is opened, because character select may add slots that
// are placed there.
void CPregameScene::Create (void * loginParam) {
    SndStopAll(SOUND_FADE_MS);
    FrameSetDragTarget(m_frameId, false);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
    FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
    ModelViewSet({ 0, 0, 0 }, { 0, 1, 0 });

    for (unsigned i = 0; i < UI_PREGAME_BACKDROP_MODELS; ++i) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(UI_PREGAME_BACKDROP_FILES[i], path);
        m_models[i] = ModelCreate(path, { 0, 0, 0 }, i == BACKDROP_SKY ? MODEL_FLAGS_SKY : MODEL_FLAGS, nullptr);
    }

    const MathVec3 mainDirection = MainLightDirection();
    m_mainLight = GrLightCreate(GR_LIGHT_DIRECTIONAL, MAIN_DIFFUSE, MAIN_INTENSITY);
    GrLightSetDirection(m_mainLight, mainDirection, false);
    GrLightSetAmbient(m_mainLight, MAIN_AMBIENT, MAIN_AMBIENT_INTENSITY);

    // Update puts the characters' models into this zone, which gives them two lights of their own
    // apart from the main light.
    m_charZone = GrLightZoneCreate(CHAR_ZONE_FLAGS);
    m_charLightA = GrLightCreateInZone(m_charZone, GR_LIGHT_DIRECTIONAL, CHAR_A_DIFFUSE, CHAR_A_INTENSITY);
    GrLightSetAmbient(m_charLightA, CHAR_A_AMBIENT, CHAR_A_AMBIENT_INTENSITY);
    GrLightSetDirection(m_charLightA, CHAR_A_DIRECTION, false);
    // Shares the main light's colour and direction but has its own intensity, so a change to the
    // main light's constants reaches the characters too.
    m_charLightB = GrLightCreateInZone(m_charZone, GR_LIGHT_DIRECTIONAL, MAIN_DIFFUSE, CHAR_B_INTENSITY);
    GrLightSetDirection(m_charLightB, mainDirection, false);

    PostProcReset();
    PostProcSetBloom(BLOOM, true);

    // The spot where characters stand: the scene model's first anchor point.
    ModelAnimate(m_models[BACKDROP_SCENE], 0, &m_drawList, 0);
    // The call above needed a list to write to, but nothing is drawn yet; entries left here would
    // end up in the first Update's light zone.
    m_drawList.SetCount(0);
    TArray<MathVec3> points, directions;
    ModelGetAttachPoints(m_models[BACKDROP_SCENE], UI_PREGAME_ANCHOR_KEY, &points, &directions);
    // A scene model without the anchor point puts the characters at the origin, and without a
    // direction leaves the facing at zero.
    m_camera.anchor = points.Count() ? points[0] : MathVec3 { 0, 0, 0 };
    m_anchorDirection = directions.Count() ? Level(directions[0], { 0, 0, 0 }) : MathVec3 { 0, 0, 0 };
    ModelSetPositionForward(m_models[BACKDROP_PEDESTAL], m_camera.anchor, m_anchorDirection);

    if (loginParam)
        FrameCreate(m_frameId, STYLE_SCREEN, UI_PREGAME_CHILD_LOGIN, ActFrLoginProc, loginParam, L"ActFrLogin");
    else
        OpenCharSelect();

    const FrameId status = FrameCreate(m_frameId, 0, UI_PREGAME_CHILD_DNSTAT, DnStatProc, nullptr, L"DnStat");
    FrameSetLayer(status, 1);
    FrameSetName(m_frameId, L"UiPregame");

    // This only asks for the file. The music starts from OnTimer, whose first check is due at once
    // through the zero delay set below, and which then retries until the file is there.
    const uint32_t music = UI_PREGAME_FILE_MUSIC;
    DownloadFiles(1, &music, DOWNLOAD_MUSIC_FLAGS);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(UI_PREGAME_FILE_START_SOUND, path);
    SndPlay(path, SOUND_START_FLAGS);
    FrameTimerSet(m_frameId, TIMER_MUSIC, 0);

    GrDeviceSetFog(nullptr, CLEAR_COLOR, FOG_START, FOG_END);
    GrDeviceSetHaze(nullptr, HAZE_START, HAZE_END);

    // Both are answered at the end of UiPregameProc: the first is turned into a broadcast of the
    // second.
    FrameSubscribeMsg(m_frameId, UI_MSG_TRAVEL_ABANDONED);
    FrameSubscribeMsg(m_frameId, UI_MSG_LEAVE_GAME);
}

//===========================================================================
// Camera
//===========================================================================
void CPregameScene::SetView (const MathVec3 & eye, const MathVec3 & look) const {
    // Starting from the identity keeps an earlier view from carrying over, so Draw can set a
    // second view for the sky within the same push. Pushing and popping are left to the caller.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, look, UP);
}

// Aims the target camera so that the focused character fits the view. The span is measured with
// the target's field of view and distance, so the result does not depend on a glide in progress,
// and the pushed transforms are popped again so that nothing else sees them. In the login view
// only the fixed offset is set.
void CPregameScene::Frame (bool poll) {
    if (!UiPregameCameraBeginFrame(&m_camera))
        return;
    MathVec3 eye, look;
    UiPregameCameraCompute(m_camera, true, &eye, &look);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetCamera(m_frameId, m_camera.fov.target, FAR_DISTANCE, ParamGetFlag(PARAM_FLAG_OLDFOV) ? 0 : CAMERA_FLAGS);
    SetView(eye, { m_camera.anchor.x, m_camera.anchor.y, look.z });
    MathVec3 p0, p1;
    // The near-plane points at the bottom and top centre of the screen; they must be taken while
    // the target camera's transforms are still in place.
    GrTransformUnproject(&p0, 0, -1, 0);
    GrTransformUnproject(&p1, 0, 1, 0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    const float span = UiPregameCameraSpan(m_camera, eye, p0, p1);

    // Without a model to measure, the heights from the last framing stay in use.
    if (CUiCharModel * model = SlotModel(FocusSlot())) {
        // Polled before measuring, so that a composite completed by now counts in the heights read
        // next.
        if (poll)
            CompositePollPending();
        float heights[2], total;
        model->GetHeightRange(heights, &total);
        UiPregameCameraSetHeights(&m_camera, heights[0], heights[1], total);
    }
    UiPregameCameraFrame(&m_camera, span);
}

// Setting the mode leaves the look point's offset alone, so the framing has to follow it.
void CPregameScene::SetCameraMode (uint32_t mode) {
    ASSERT(mode < CAMERA_MODES);
    UiPregameCameraSetMode(&m_camera, (EUiPregameCameraMode)mode);
    Frame(true);
}

// The targets and mode of character select.
void CPregameScene::SelectTargets () {
    UiPregameCameraSetMode(&m_camera, UI_PREGAME_CAMERA_SELECT);
    Frame(true);
}

// A model without the attach point gets the fixed fallback position, and one without a usable
// level direction faces along +y.
void CPregameScene::AimFocus (CUiCharModel * model) {
    ASSERT(model);
    TArray<MathVec3> points, directions;
    model->GetAttachPoints(UI_PREGAME_FOCUS_KEY, &points, &directions);
    const MathVec3 position = points.Count() ? points[0] : FOCUS_FALLBACK;
    const MathVec3 direction = directions.Count() ? Level(directions[0], { 0, 1, 0 }) : MathVec3 { 0, 1, 0 };
    ModelSetPositionForward(m_models[BACKDROP_FOCUS], position, direction);
}

//===========================================================================
// Turns
//===========================================================================
void CPregameScene::Update (float t) {
    // A character's height can change after it was framed, for instance when its composite is
    // ready, so the measured height is compared each turn with the one the camera holds.
    if (CUiCharModel * model = SlotModel(FocusSlot())) {
        float heights[2], total;
        model->GetHeightRange(heights, &total);
        // An unmeasured character counts as the 70 units it is framed at.
        if (heights[0] == 0 && heights[1] == 0)
            total = UI_PREGAME_CHAR_HEIGHT;
        // Framed at the default 70 and now measured at 72.5, the difference of 2.5 passes the
        // slack; outside the login view Frame then stores 72.5 and the test stays quiet again.
        if (fabsf(total - m_camera.charHeight) > HEIGHT_SLACK) {
            AimFocus(model);
            Frame(true);
        }
    }
    GrLightSetDirection(m_mainLight, MainLightDirection(), false);
    GrLightSetAmbient(m_mainLight, MAIN_AMBIENT, MAIN_AMBIENT_INTENSITY);
    GrLightSetDiffuse(m_mainLight, MAIN_DIFFUSE, MAIN_INTENSITY);
    // Runs after the framing above, so new targets already take effect in this turn.
    UiPregameCameraUpdate(&m_camera, t);
    CompositePollPending();
    ModelUpdateAll(t);
    PostProcSetBloom(BLOOM, true);
    PostProcUpdate(t);

    // Updates every character, not just the shown one, so that a hidden character is up to date
    // when its turn comes. The same pass collects their graphics models for the light zone.
    for (unsigned i = 0; i < m_charSlots.Count(); ++i) {
        if (CUiCharModel * model = m_charSlots[i].model) {
            model->ApplyHighlight();
            model->Update(t, &m_drawList);
        }
    }
    if (m_drawList.Count())
        GrModelSetLightZone(m_drawList.Count(), m_drawList.Ptr(), m_charZone);
    // Draw appends to this list without clearing it, so characters left here would be drawn
    // although they are hidden.
    m_drawList.SetCount(0);
}

void CPregameScene::Draw (float t) {
    // Two sines of different frequency turn the wind's direction, and making the vector unit
    // before scaling keeps its strength at 5.6. At time 0 the raw vector is (0, 0.124), which
    // becomes (0, 5.6).
    m_windTime += t;
    const MathVec3 wind = Unit({ sinf(2.223f * m_windTime), sinf(3.223f * m_windTime + 0.1243123f), 0 });
    ModelSetWind({ wind.x * WIND_STRENGTH, wind.y * WIND_STRENGTH, 0 });

    MathVec3 eye, look;
    // The picture uses the followers' present values; the target camera serves only for measuring.
    UiPregameCameraCompute(m_camera, false, &eye, &look);
    const MathVec3 forward = Unit({ look.x - eye.x, look.y - eye.y, look.z - eye.z });
    const float listener[3] = { eye.x, eye.y, eye.z }, facing[3] = { forward.x, forward.y, forward.z };
    SndSetListener(listener, facing);
    GrDeviceFlush(nullptr);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetCamera(m_frameId, m_camera.fov.value, FAR_DISTANCE, ParamGetFlag(PARAM_FLAG_OLDFOV) ? 0 : CAMERA_FLAGS);
    const HGrTexture target = PostProcGetRenderTarget(3);
    // The texture is bound again only when the post-processing hands out another target. While
    // there is none, the screen-copy model is left out below.
    if (target != m_screenCopyTexture) {
        m_screenCopyTexture = target;
        ModelSetTexture(m_models[BACKDROP_SCREEN_COPY], 5, target);
    }
    SetView(eye, look);
    MathVec3 viewPoint, viewRay;
    // Both calls read the current transforms, so they have to come after SetView: they give the
    // point and the ray at the centre of the screen.
    GrTransformUnproject(&viewPoint, 0, 0, 0);
    GrTransformScreenRay(&viewRay, 0, 0);
    ModelViewSet(viewPoint, viewRay);

    // Each ModelAnimate steps a model by t and appends its graphics models to the given list, so
    // the list's order is the order of these calls.
    ModelAnimate(m_models[BACKDROP_SCENE], t, &m_drawList, 0);
    if (m_screenCopyTexture)
        ModelAnimate(m_models[BACKDROP_SCREEN_COPY], t, &m_screenCopyList, 0);
    ModelAnimate(m_models[BACKDROP_EXTRA_A], t, &m_drawList, 0);
    ModelAnimate(m_models[BACKDROP_EXTRA_B], t, &m_drawList, 0);
    // Needs both the capability bit and a material quality above 1: quality 2 with the bit gives
    // the rich model, while quality 1 or a missing bit gives the plain one.
    const bool rich = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & 0x10000)
        && GrDeviceGetMetric(nullptr, GR_METRIC_MATERIAL_QUALITY) > 1;
    ModelAnimate(m_models[rich ? BACKDROP_DETAIL_RICH : BACKDROP_DETAIL_PLAIN], t, &m_drawList, 0);
    // The pedestal and the focus model belong to the character, so an empty stage shows neither.
    if (CUiCharModel * shown = SlotModel(m_shownSlot)) {
        ModelAnimate(m_models[BACKDROP_PEDESTAL], t, &m_drawList, 0);
        ModelAnimate(m_models[BACKDROP_FOCUS], t, &m_drawList, 0);
        shown->GetModels(&m_drawList);
    }
    // The frustum comes from the view set at this moment, so both lists are handled before the sky
    // changes the view.
    if (m_drawList.Count())
        GrModelSetFrustumArray(m_drawList.Count(), m_drawList.Ptr());
    if (m_screenCopyList.Count())
        GrModelSetFrustumArray(m_screenCopyList.Count(), m_screenCopyList.Ptr());

    // The sky keeps the camera's height but never its place.
    const unsigned skyFirst = m_drawList.Count();
    if (m_models[BACKDROP_SKY])
        ModelAnimate(m_models[BACKDROP_SKY], t, &m_drawList, 0);
    if (m_drawList.Count() > skyFirst) {
        // Eye and look point move by the same x and y, so the viewing direction stays: eye (100,
        // 200, -75) looking at (100, 100, -75) becomes (0, 0, -75) looking at (0, -100, -75). Only
        // the entries from skyFirst on get this frustum.
        SetView({ 0, 0, eye.z }, { look.x - eye.x, look.y - eye.y, look.z });
        GrModelSetFrustumArray(m_drawList.Count() - skyFirst, m_drawList.Ptr() + skyFirst);
    }

    const uint32_t clear = CLEAR_COLOR;
    PostProcRender(&m_drawList, &m_screenCopyList, true, &clear);
    // Update appends to the same list on the next turn, so both lists must be empty when this
    // returns.
    m_drawList.SetCount(0);
    m_screenCopyList.SetCount(0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

//===========================================================================
// Mouse
//===========================================================================
void CPregameScene::OnButtonDown (const FrameMouseMsg & msg) {
    // A drag starts only when the other button is not held, so the two buttons never start
    // competing drags. While the store is open the scene takes no clicks.
    if (UiGetState() == UI_STATE_STORE)
        return;
    if (msg.button == BUTTON_1 && !(msg.buttonState & HELD_2))
        FrameMouseBeginRelative(BUTTON_1);
    else if (msg.button == BUTTON_2 && !(msg.buttonState & HELD_1))
        FrameMouseBeginRelative(BUTTON_2);
}

// There is no check of the mode here: the camera's turn and zoom consult the mode's flags and
// ignore what it does not allow. With both buttons held, button 2 wins and the move turns.
void CPregameScene::OnRelativeMove (const FrameMouseMsg & msg) {
    // Button 2 turns; button 1 alone zooms.
    if (msg.buttonState & HELD_2)
        UiPregameCameraTurn(&m_camera, msg.x, msg.y);
    else if ((msg.buttonState & HELD_1) && msg.y != 0)
        UiPregameCameraZoom(&m_camera, ZOOM_PER_UNIT * msg.y);
}

void CPregameScene::OnWheel (const FrameMouseMsg & msg) {
    if (UiGetState() == UI_STATE_STORE)
        return;
    // The wheel's delta arrives in the unsigned button field. The cast brings back its sign:
    // 0xFFFFFF88 becomes -120, one notch back, which adds 13.75 to the distance.
    UiPregameCameraWheel(&m_camera, (int32_t)msg.button);
}

//===========================================================================
// Slots
//===========================================================================
uint32_t CPregameScene::FindSlot (const wchar_t name[]) const {
    // The first match wins. A null name ends the loop before it starts and gives NONE.
    for (unsigned i = 0; name && i < m_charSlots.Count(); ++i)
        if (!StrCmp(m_charSlots[i].name, name))
            return i;
    return NONE;
}

// Nulling the pointer makes a second release do nothing, so a slot emptied earlier can go through
// the destructor's loop. The name is left to the caller.
void CPregameScene::ReleaseSlot (uint32_t slot) {
    CharSlot & entry = m_charSlots[slot];
    if (entry.model)
        entry.model->Release();
    entry.model = nullptr;
}

// An incomplete request still appends a slot, empty, so that a new character can be created in it
// later.
void CPregameScene::AddSlot (const UiPregameSlotAdd * add) {
    CharSlot * slot = m_charSlots.New();
    slot->model = nullptr;
    slot->name[0] = 0;
    if (!add || !add->character || !add->model)
        return;
    const NetCliCharacterInfo & character = *add->character;
    CUiCharModel * model = add->model;
    // The slot's own reference, given back by ReleaseSlot; the sender keeps the one it has.
    model->AddRef();
    slot->model = model;
    StrCopy(slot->name, character.name, ARRSIZE(slot->name));
    const uint32_t index = m_charSlots.Count() - 1;

    model->SetPlacement(m_camera.anchor, m_anchorDirection);
    const uint32_t idle = IDLE_SEQUENCE;
    model->SetSequences(IDLE_LIST, 1, &idle);
    // The size is checked first, so a summary that claims too many bytes is never unpacked. A
    // failure is logged and the slot is still dressed from what the summary object then holds.
    CCharSummary summary;
    if (character.summaryBytes > NET_SUMMARY_BYTES
        || !summary.Unpack(character.summaryBytes, character.summary, nullptr)) {
        // Four bytes for each character is the most UTF-8 needs, so a full name fits with its
        // terminator.
        char name[UI_PREGAME_NAME_CHARS * 4];
        StrToUtf8(name, m_charSlots[index].name, sizeof(name));
        LogMsg(2, "Character summary invalid for '%s'.  Please log in with this character to correct the problem.",
            name);
    }
    const bool plain = CharCliAppearanceDecode(APPEARANCE_RACE, summary.m_appearance) >= RACE_LIMIT;
    // Comes before Dress, because items are put on the composite that the appearance calls for.
    model->SetAppearance(plain ? 0 : summary.m_appearance);
    Dress(index, summary);
}

// Waiting loads go together with their slots; otherwise the retry timer would look up a slot that
// is no longer there.
void CPregameScene::ClearSlots () {
    for (unsigned i = 0; i < m_charSlots.Count(); ++i) {
        ReleaseSlot(i);
        m_charSlots[i].name[0] = 0;
        DropDeferred(i);
    }
    m_charSlots.Clear();
}

// The entry is emptied but stays in the array, since removing it would shift the indexes held by
// the creation slot and the waiting loads. An unknown name is ignored.
void CPregameScene::RemoveSlot (const wchar_t name[]) {
    const uint32_t slot = FindSlot(name);
    if (slot == NONE)
        return;
    if (m_shownSlot == slot)
        m_shownSlot = NONE;
    ReleaseSlot(slot);
    m_charSlots[slot].name[0] = 0;
    DropDeferred(slot);
}

// The old name has to belong to a slot: NONE fails the assert on the index. Only the name changes,
// so the model and a waiting load carry on.
void CPregameScene::RenameSlot (const UiPregameRename * rename) {
    ASSERT(rename);
    wchar_t oldName[UI_PREGAME_NAME_CHARS];
    StrCopy(oldName, rename->oldName, ARRSIZE(oldName));
    const uint32_t index = FindSlot(oldName);
    ASSERT(index < m_charSlots.Count());
    StrCopy(m_charSlots[index].name, rename->newName, ARRSIZE(m_charSlots[index].name));
}

void CPregameScene::ShowSlot (uint32_t index) {
    ASSERT(index == NONE || index < m_charSlots.Count());
    if (index == m_shownSlot)
        return;
    // Set before framing, because Frame finds the character to measure through FocusSlot. With
    // NONE it turns to the character being created, if there is one.
    m_shownSlot = index;
    if (CUiCharModel * model = SlotModel(index))
        AimFocus(model);
    Frame(false);
}

//===========================================================================
// Dressing
//===========================================================================
// Whether every file of the summary's item parts is in the archive; request: ask for
// the missing ones.
bool CPregameScene::CheckFiles (const CCharSummary & summary, bool request) const {
    // Only the parts that CompositeIsItem accepts are looked at, so a missing file of another part
    // does not hold the character back.
    TArray<uint32_t> ids, files;
    for (unsigned i = 0; i < summary.m_items.Count(); ++i)
        if (CompositeIsItem(summary.m_items[i].compositeId))
            ids.Add(summary.m_items[i].compositeId);
    CompositeAddManifest(ids.Count(), ids.Ptr(), &files);
    if (request && files.Count())
        DownloadFiles(files.Count(), files.Ptr(), DOWNLOAD_PART_FLAGS);
    // One missing file is enough for false, as is having no default archive. An empty list of
    // files gives true, so a character without items is dressed at once.
    for (unsigned i = 0; i < files.Count(); ++i)
        if (!FileHasDefaultArchive() || !FileExists(nullptr, files[i], 0))
            return false;
    return true;
}

// Takes one of two ways. With all item files present, the parts go on now; otherwise the summary
// is queued for OnTimer, the files are requested, and the character wears starter items in the
// meantime.
void CPregameScene::Dress (uint32_t slot, const CCharSummary & summary) {
    CUiCharModel * model = m_charSlots[slot].model;
    ASSERT(model);
    uint32_t profession = summary.GetPrimaryProfession();
    // The profession is passed on to the composite and chapter lookups, so a value out of range is
    // replaced by 0 rather than handed to them.
    if (profession >= CHAR_PROFESSIONS) {
        LogMsg(2, "Character profession %u out of range", profession);
        profession = 0;
    }
    if (CheckFiles(summary, true)) {
        bool linked = false;
        for (unsigned i = 0; i < summary.m_items.Count(); ++i) {
            const CCharSummaryItem & part = summary.m_items[i];
            const uint32_t kind = CompositeGetType(part.compositeId);
            // Without m_visFlag the parts of these two kinds are passed over, before it is tested
            // whether they are items or linked files.
            if (!summary.m_visFlag && (kind == KIND_PROFESSION_FILE || kind == KIND_HIDDEN))
                continue;
            if (CompositeIsItem(part.compositeId))
                model->SetItem(part.compositeId, part.color, part.dyeExtra);
            else if (CompositeIsItemFor(part.compositeId, profession, KIND_PROFESSION_FILE)) {
                // A character links one such file; a summary naming more is the server's fault.
                if (linked) {
                    LogMsg(2, "Character summary links composite %u twice", part.compositeId);
                    continue;
                }
                model->LinkModelFile(part.compositeId);
                linked = true;
            }
        }
        return;
    }
    // One timer serves all waiting loads. It is started for the first one, so the test has to come
    // before the load is added, and OnTimer sets it again while loads remain.
    if (!m_listDeferred.Count())
        FrameTimerSet(m_frameId, TIMER_DEFERRED, TIMER_RETRY);
    // Placed in memory from MEMALLOC, so it must be released through FreeLoad and not with delete.
    DeferredLoad * load = new (MEMALLOC(sizeof(DeferredLoad), 0)) DeferredLoad { slot, summary };
    m_listDeferred.Add(load);
    // The summary's chapter comes first, then the profession's, and 1 when both are 0.
    uint32_t chapter = summary.m_chapter;
    if (!chapter)
        chapter = ConstCharGetProfessionChapter(profession);
    model->DressStarterItems(chapter ? chapter : 1, STARTER_COLOR);
}

// A slot has at most one waiting load, so the search ends at the first hit. The timer is killed
// along with the last load because OnTimer asserts that the list is not empty.
void CPregameScene::DropDeferred (uint32_t slot) {
    for (unsigned i = 0; i < m_listDeferred.Count(); ++i) {
        if (m_listDeferred[i]->slot != slot)
            continue;
        FreeLoad(m_listDeferred[i]);
        m_listDeferred.RemoveAt(i);
        if (!m_listDeferred.Count())
            FrameTimerKill(m_frameId, TIMER_DEFERRED);
        return;
    }
}

// Leaves the timer alone. A caller whose frame lives on has to kill it first, as ReturnToLogin
// does, or OnTimer would meet an empty list.
void CPregameScene::FreeDeferred () {
    for (unsigned i = 0; i < m_listDeferred.Count(); ++i)
        FreeLoad(m_listDeferred[i]);
    m_listDeferred.Clear();
}

void CPregameScene::OnTimer (uint32_t timerId) {
    if (timerId == TIMER_MUSIC) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(UI_PREGAME_FILE_MUSIC, path);
        // The timer is set again only while the file is missing, so the music is started once.
        if (FileHasDefaultArchive() && FileExists(nullptr, UI_PREGAME_FILE_MUSIC, 0))
            SndPlay(path, SOUND_MUSIC_FLAGS);
        else
            FrameTimerSet(m_frameId, TIMER_MUSIC, TIMER_RETRY);
        return;
    }
    if (timerId != TIMER_DEFERRED)
        return;
    ASSERT(m_listDeferred.Count() && "m_listDeferred.Head()");
    // The index advances only past a load that stays. After a removal the next load moves into
    // position i: with A ready and B behind it, A goes and B is checked at the same index.
    for (unsigned i = 0; i < m_listDeferred.Count();) {
        DeferredLoad * load = m_listDeferred[i];
        // Does not ask for the files again, since Dress requested them when it queued the load.
        if (!CheckFiles(load->summary, false)) {
            ++i;
            continue;
        }
        CUiCharModel * charModel = m_charSlots[load->slot].model;
        ASSERT(charModel);
        charModel->ClearItems();
        for (unsigned p = 0; p < load->summary.m_items.Count(); ++p) {
            const CCharSummaryItem & part = load->summary.m_items[p];
            if (CompositeIsItem(part.compositeId))
                charModel->SetItem(part.compositeId, part.color, part.dyeExtra);
        }
        FreeLoad(load);
        m_listDeferred.RemoveAt(i);
    }
    if (m_listDeferred.Count())
        FrameTimerSet(m_frameId, TIMER_DEFERRED, TIMER_RETRY);
}

//===========================================================================
// Screens
//===========================================================================
void CPregameScene::RegisterKeys () {
    // Runs each time character select comes up; ReturnToLogin unregisters the keys.
    for (uint32_t key = KEY_FIRST; key <= KEY_LAST; ++key)
        FrameRegisterKey(m_frameId, key, KEY_FLAGS);
}

// The screen may add and show slots while it is being created, so the camera is aimed only
// afterwards, when there may be a character to measure.
void CPregameScene::OpenCharSelect () {
    FrameBroadcastMsg(UI_MSG_CHAR_SELECT_SHOWN, nullptr, nullptr);
    RegisterKeys();
    FrameCreate(m_frameId, STYLE_SCREEN, UI_PREGAME_CHILD_CHAR_SELECT, UiCharSelectProc, nullptr, L"UiCharSelect");
    SelectTargets();
}

// Character select was only hidden during creation, so it is shown again rather than built anew.
// When it does not exist, the call ends after removing the choice page and registering the keys.
void CPregameScene::ReturnToCharSelect () {
    UiDestroyChild(m_frameId, UI_PREGAME_CHILD_CHOICE);
    RegisterKeys();
    const FrameId select = Child(UI_PREGAME_CHILD_CHAR_SELECT);
    if (!select)
        return;
    uint32_t shown = NONE;
    // The screen knows which character is selected. The variable starts as NONE, so a message left
    // unanswered, like an index past the slots, shows nobody.
    FrameSendMsg(select, UI_CHAR_SELECT_MSG_SELECTED, nullptr, &shown);
    m_shownSlot = shown < m_charSlots.Count() ? shown : NONE;
    if (CUiCharModel * model = SlotModel(m_shownSlot))
        model->MakeControlled();
    FrameShow(select, true);
    FrameEnable(select, true);
    // Comes last, because the framing measures the slot chosen above.
    SelectTargets();
}

// Takes the account's state down before the login screen comes back: first the timer and the loads
// that refer to slots, then the screen that feeds the slots, then the slots themselves, and last
// the chat log and the session.
void CPregameScene::ReturnToLogin () {
    FrameTimerKill(m_frameId, TIMER_DEFERRED);
    FreeDeferred();
    FrameUnregisterAllKeys(m_frameId);
    UiDestroyChild(m_frameId, UI_PREGAME_CHILD_CHAR_SELECT);
    if (m_shownSlot != NONE) {
        m_shownSlot = NONE;
        Frame(false);
    }
    // Cleared before the slots go, so that no creation index points past the emptied array.
    m_charCreation = NONE;
    for (unsigned i = 0; i < m_charSlots.Count(); ++i)
        ReleaseSlot(i);
    m_charSlots.SetCount(0);
    ChatLogClear();
    NetCliLogout();
    // A login screen still fading out makes way for the new one.
    UiDestroyChild(m_frameId, UI_PREGAME_CHILD_LOGIN);
    FrameCreate(m_frameId, STYLE_SCREEN, UI_PREGAME_CHILD_LOGIN, ActFrLoginProc, nullptr, L"ActFrLogin");
    // The new mode is set before framing, so Frame takes the login branch and only sets the fixed
    // offset.
    UiPregameCameraSetMode(&m_camera, UI_PREGAME_CAMERA_LOGIN);
    Frame(true);
    FrameBroadcastMsg(UI_MSG_PREGAME_SHOWN, nullptr, nullptr);
}

// Hides character select instead of destroying it, so that ReturnToCharSelect can bring it back
// with its selection. The camera returns to the orbiting login view behind the choice page.
void CPregameScene::BeginNewCharacter (uint32_t slot) {
    const FrameId select = Child(UI_PREGAME_CHILD_CHAR_SELECT);
    if (select)
        FrameEnable(select, false);
    ASSERT(slot < m_charSlots.Count());
    m_createSlot = slot;
    if (select)
        FrameShow(select, false);
    FrameCreate(m_frameId, STYLE_SCREEN, UI_PREGAME_CHILD_CHOICE, CharCreatePvpPvmProc, nullptr,
        L"CharCreate-PvpPvm");
    UiPregameCameraSetMode(&m_camera, UI_PREGAME_CAMERA_LOGIN);
    Frame(true);
    m_shownSlot = NONE;
}

// Does nothing unless BeginNewCharacter has named a slot. The choice page is hidden rather than
// destroyed, because CreationLeft uses its presence to decide where to go back to.
void CPregameScene::BeginCreation () {
    if (m_createSlot == NONE)
        return;
    for (uint32_t code : { UI_PREGAME_CHILD_CHOICE, UI_PREGAME_CHILD_CHAR_SELECT }) {
        if (const FrameId child = Child(code)) {
            FrameEnable(child, false);
            FrameShow(child, false);
        }
    }
    // A repeated message keeps the model already being created instead of making a second one.
    if (m_charCreation == NONE) {
        ASSERT(m_createSlot < m_charSlots.Count());
        m_charCreation = m_createSlot;
        // If the wanted slot is taken, the first slot without a model is used: with slots 0 to 2
        // filled and 2 asked for, slot 3 is chosen if empty. When no slot is free the assert below
        // fires.
        if (m_charSlots[m_charCreation].model) {
            m_charCreation = NONE;
            for (unsigned i = 0; i < m_charSlots.Count() && m_charCreation == NONE; ++i)
                if (!m_charSlots[i].model)
                    m_charCreation = i;
        }
        ASSERT(m_charCreation != NONE);
        ASSERT(m_charCreation < m_charSlots.Count());
        CUiCharModel * model = new CUiCharModel();
        // This is the slot's reference, which ReleaseSlot gives back when the creation is left.
        model->AddRef();
        model->MakeControlled();
        model->SetPlacement(m_camera.anchor, m_anchorDirection);
        const uint32_t idle = IDLE_SEQUENCE;
        model->SetSequences(IDLE_LIST, 1, &idle);
        m_charSlots[m_charCreation].model = model;
        m_charSlots[m_charCreation].name[0] = 0;
    }
    // The new character stays undrawn until ShowCreation turns it on.
    m_shownSlot = NONE;
}

// Goes back one step: to the choice page if it still exists, otherwise to character select.
// m_createSlot keeps its value, so creation can begin again from the page.
void CPregameScene::CreationLeft () {
    if (const FrameId choice = Child(UI_PREGAME_CHILD_CHOICE)) {
        FrameShow(choice, true);
        FrameEnable(choice, true);
        if (m_charCreation != NONE) {
            ASSERT(m_charSlots[m_charCreation].model);
            // The load, the model and then the index: the first two calls still need the index to
            // find the slot.
            DropDeferred(m_charCreation);
            ReleaseSlot(m_charCreation);
            m_charCreation = NONE;
        }
    }
    else
        ReturnToCharSelect();
    m_shownSlot = NONE;
}

// Returns 0 both without a creation and for a character not measured yet, while the camera's
// framing counts the latter as 70.
float CPregameScene::CreationHeight () {
    if (m_charCreation == NONE)
        return 0;
    CUiCharModel * model = m_charSlots[m_charCreation].model;
    ASSERT(model);
    float heights[2], total;
    model->GetHeightRange(heights, &total);
    return heights[0] == 0 && heights[1] == 0 ? 0 : total;
}

// Finds where the character's lower and upper heights fall vertically on the screen. Both results
// are 0 when there is no creation or no measured height.
void CPregameScene::CreationExtent (float out[2]) {
    out[0] = out[1] = 0;
    if (m_charCreation == NONE)
        return;
    CUiCharModel * model = m_charSlots[m_charCreation].model;
    ASSERT(model);
    float heights[2], total;
    model->GetHeightRange(heights, &total);
    if (heights[0] == 0 && heights[1] == 0)
        return;
    const MathVec3 & a = m_camera.anchor;
    // Heights are subtracted because up is -z: above an anchor at z -10, a height of 70 lies at
    // -80.
    MathVec3 points[2] = { { a.x, a.y, a.z - heights[0] }, { a.x, a.y, a.z - heights[1] } };
    MathVec3 eye, look;
    // Uses the target camera, so the answer already holds for the place where the view will come
    // to rest.
    UiPregameCameraCompute(m_camera, true, &eye, &look);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetCamera(m_frameId, m_camera.fov.target, FAR_DISTANCE, ParamGetFlag(PARAM_FLAG_OLDFOV) ? 0 : CAMERA_FLAGS);
    SetView(eye, look);
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 2, points);
    MathVec4 clip[2] = { { points[0].x, points[0].y, points[0].z, 1 }, { points[1].x, points[1].y, points[1].z, 1 } };
    GrTransformClipPlanes(2, clip);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    // The perspective divide. A point with w equal to 0 gets 0 instead of a division by zero.
    float y[2];
    for (unsigned i = 0; i < 2; ++i)
        y[i] = clip[i].w != 0 ? clip[i].y / clip[i].w : 0;
    out[0] = y[0] < y[1] ? y[0] : y[1];
    out[1] = y[0] < y[1] ? y[1] : y[0];
}

void CPregameScene::SetAppearance (uint32_t appearance) {
    CUiCharModel * model = SlotModel(m_charCreation);
    // A creation that began without a slot to stand in (no character screen) shows none.
    if (!model) {
        LogMsg(2, "Creation appearance without a creation model: not shown");
        return;
    }
    model->SetAppearance(appearance);
    // Polling and then updating by zero seconds brings in the new appearance without moving the
    // animation on. The list filled by the update is not needed and is emptied.
    CompositePollPending();
    model->Update(0, &m_drawList);
    m_drawList.SetCount(0);
    // In the two creation modes the camera is left alone here; Update frames the character again
    // if its height has changed by more than the slack.
    if (m_camera.mode != UI_PREGAME_CAMERA_CREATION && m_camera.mode != UI_PREGAME_CAMERA_CLOSE_UP)
        Frame(false);
    ModelSetScale(m_models[BACKDROP_PEDESTAL], model->GetScale());
}

// A part that arrives too early is logged and dropped, not kept, so the sender has to send it
// again after the first appearance.
void CPregameScene::SetPart (const UiPregamePart & part) {
    CUiCharModel * model = SlotModel(m_charCreation);
    // Parts dress a composite: before the first appearance there is none to dress.
    if (!model || !model->GetComposite() || part.index >= UI_CHAR_MODEL_EQUIP_SLOTS) {
        LogMsg(2, "Creation part %u before the character is composed, or out of range", part.index);
        return;
    }
    model->SetEquipment(part.value, part.index);
}

// The login screen is disabled first, so it takes no input while it fades out and destroys itself.
// Character select is created at once and does not wait for the fade.
void CPregameScene::LoggedIn () {
    UiDestroyChild(m_frameId, UI_PREGAME_CHILD_CHAR_SELECT);
    if (const FrameId login = Child(UI_PREGAME_CHILD_LOGIN)) {
        FrameEnable(login, false);
        FrameFade(login, 1, 0, LOGIN_FADE_SECONDS, FRAME_FADE_FLAG_DESTROY);
    }
    OpenCharSelect();
}

// The order of the table decides when several screens exist. The choice page comes before the
// character select hidden behind it, and character select before a login screen that is still
// fading.
uint32_t CurrentScreen (FrameId frameId) {
    static const struct { uint32_t child; EUiState state; } s_screens[] = {
        { UI_PREGAME_CHILD_CHOICE,      UI_STATE_PREGAME_CHAR_CREATE_PREPARE },
        { UI_PREGAME_CHILD_CHAR_SELECT, UI_STATE_PREGAME_CHAR_SELECT },
        { UI_PREGAME_CHILD_LOGIN,       UI_STATE_PREGAME_LOGIN },
    };
    for (const auto & screen : s_screens) {
        const FrameId child = FrameGetChild(frameId, screen.child);
        if (child && !FrameIsDestroying(child))
            return screen.state;
    }
    return UI_STATE_PREGAME;
}

void CPregameScene::ShowScreen (bool show) {
    const uint32_t state = CurrentScreen(m_frameId);
    if (state == UI_STATE_PREGAME)
        return;
    const uint32_t child = state == UI_STATE_PREGAME_CHAR_CREATE_PREPARE ? UI_PREGAME_CHILD_CHOICE
        : state == UI_STATE_PREGAME_CHAR_SELECT ? UI_PREGAME_CHILD_CHAR_SELECT : UI_PREGAME_CHILD_LOGIN;
    FrameShow(Child(child), show);
    if (child != UI_PREGAME_CHILD_CHAR_SELECT)
        return;
    // Hiding character select takes its character off the stage, and showing it puts the same one
    // back. The calls have to alternate, since a second hide would save NONE.
    if (show)
        m_shownSlot = m_savedShownSlot;
    else {
        m_savedShownSlot = m_shownSlot;
        m_shownSlot = NONE;
    }
}

// On the choice page, character select is destroyed first, so that ReturnToCharSelect removes the
// page and then finds no screen to bring back. The way to the login screen is the same for all
// screens.
void CPregameScene::OnLeave (const UiMsgLeaveGame & leave) {
    if (!leave.leave)
        return;
    if (CurrentScreen(m_frameId) == UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
        UiDestroyChild(m_frameId, UI_PREGAME_CHILD_CHAR_SELECT);
        ReturnToCharSelect();
    }
    ReturnToLogin();
}

void CPregameScene::OnNotify (const FrameNotifyMsg & notify) {
    const uintptr_t value = notify.value1;
    // The child's code has to be looked at first, because the screens share ids: 6 means account
    // editing from character select but "back" from the choice page.
    switch (notify.childCode) {
        case UI_PREGAME_CHILD_LOGIN:
            if (notify.notifyId == ACTFRLOGIN_NOTIFY_DONE) {
                // The login screen's value holds the address of its account record.
                const NetCliLoginResult * record = value ? *(const NetCliLoginResult * const *)value : nullptr;
                Raise(UI_PREGAME_NOTIFY_ACCOUNT_DATA, (uintptr_t)record);
            }
            else if (notify.notifyId == ACTFRLOGIN_NOTIFY_CREATE)
                Raise(UI_PREGAME_NOTIFY_ACCOUNT_CREATE, value);
            else if (notify.notifyId == LOGIN_NOTIFY_EDIT)
                Raise(UI_PREGAME_NOTIFY_ACCOUNT_EDIT2, 0);
            break;

        case UI_PREGAME_CHILD_CHAR_SELECT:
            switch (notify.notifyId) {
                case UI_PREGAME_SELECT_ACCOUNT_EDIT: Raise(UI_PREGAME_NOTIFY_ACCOUNT_EDIT, 0); break;
                case UI_PREGAME_SELECT_ADD_SLOT:     AddSlot((const UiPregameSlotAdd *)value); break;
                case UI_PREGAME_SELECT_NEW_CHAR:     BeginNewCharacter((uint32_t)value); break;
                case UI_PREGAME_SELECT_CLEAR:        ClearSlots(); break;
                case UI_PREGAME_SELECT_REMOVE:       RemoveSlot((const wchar_t *)value); break;
                case UI_PREGAME_SELECT_TO_LOGIN:     ReturnToLogin(); break;
                case UI_PREGAME_SELECT_STORE:        Raise(UI_PREGAME_NOTIFY_STORE, value); break;
                case UI_PREGAME_SELECT_RENAME:       RenameSlot((const UiPregameRename *)value); break;
                case UI_PREGAME_SELECT_PLAY:         PlayRequest((const UiCharSelectPlay *)value); break;
                // A null or unknown name turns into NONE, which takes the shown character off the
                // stage.
                case UI_PREGAME_SELECT_SHOW:         ShowSlot(FindSlot((const wchar_t *)value)); break;
                case UI_PREGAME_SELECT_ADDRESS:      Raise(UI_PREGAME_NOTIFY_ADDRESS, value); break;
                default: break;
            }
            break;

        case UI_PREGAME_CHILD_CHOICE:
            if (notify.notifyId == UI_PREGAME_CHOICE_BACK)
                ReturnToCharSelect();
            else if (notify.notifyId == UI_PREGAME_CHOICE_CREATE)
                Raise(UI_PREGAME_NOTIFY_CREATE, value);
            break;

        default:
            break;
    }
}

// Character select's play request goes on as the character record the Game frame plays.
void CPregameScene::PlayRequest (const UiCharSelectPlay * play) const {
    if (!play)
        return;
    // Lives only as long as this call, so the receiver must copy what it wants to keep. It starts
    // zeroed, which leaves the unused part of the summary at zero.
    NetCliCharacterInfo record = {};
    MemCopy(record.characterId, play->characterId, sizeof(record.characterId));
    StrCopy(record.name, play->name, ARRSIZE(record.name));
    // A summary too large for the record is sent as empty rather than cut, as a cut one could not
    // be unpacked.
    record.summaryBytes = play->summaryBytes <= sizeof(record.summary) ? play->summaryBytes : 0;
    MemCopy(record.summary, play->summary, record.summaryBytes);
    Raise(UI_PREGAME_NOTIFY_PLAY, (uintptr_t)&record);
}

void CPregameScene::FillInfo (UiPregameSceneInfo * info) const {
    // Points into the scene itself, so it is valid only until the frame's destroy message; the
    // other fields are copies.
    info->camera = &m_camera;
    info->anchor = m_camera.anchor;
    info->anchorDirection = m_anchorDirection;
    info->shownSlot = m_shownSlot;
    info->charCreation = m_charCreation;
    info->createSlot = m_createSlot;
    info->slotCount = m_charSlots.Count();
    info->deferredCount = m_listDeferred.Count();
    info->windTime = m_windTime;
}

// The model is lent without a reference and the name points into the slot, so both hold only until
// the slots change. Past the last slot the outputs are left untouched.
bool CPregameScene::GetSlot (unsigned index, CUiCharModel ** model, const wchar_t ** name) const {
    if (index >= m_charSlots.Count())
        return false;
    *model = m_charSlots[index].model;
    *name = m_charSlots[index].name;
    return true;
}

} // namespace

//===========================================================================
// Exports
//===========================================================================
bool UiPregameGetSceneInfo (UiPregameSceneInfo * info) {
    if (!s_scene)
        return false;
    s_scene->FillInfo(info);
    return true;
}

bool UiPregameGetSlot (unsigned index, CUiCharModel ** model, const wchar_t ** name) {
    return s_scene && s_scene->GetSlot(index, model, name);
}

// Handles messages in two stages: the first switch covers those that must work without a scene,
// and everything after it is answered with 0 while there is none.
uint32_t UiPregameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            *((FrameMsgBaseClass *)data)->styles |= FRAME_STYLE_NORMALIZED_MOUSE;
            return 0;
        case FRAME_MSG_CREATE:
            ASSERT(!s_scene);
            // The constructor and Create are separate steps so that s_scene is set in between. The
            // screens made in Create notify this frame, and without a scene those notifications
            // would be dropped.
            s_scene = new (MEMALLOC(sizeof(CPregameScene), 0)) CPregameScene(frameId);
            s_scene->Create(*(void **)data);
            return 0;
        case FRAME_MSG_DESTROY:
            if (s_scene) {
                // Matches the placement new above: destroy, free, then clear the pointer, so that
                // later messages find no scene.
                s_scene->~CPregameScene();
                MemFree(s_scene);
                s_scene = nullptr;
            }
            return 0;
        default:
            break;
    }
    if (!s_scene)
        return 0;
    CPregameScene & scene = *s_scene;
    switch (hdr.msgId) {
        case FRAME_MSG_ENABLED:
            // Passes the frame's enabled state on to each direct child; a null data means
            // disabled.
            for (FrameId child = FrameGetRelative(frameId, FRAME_REL_CHILD_FIRST, 0); child;
                 child = FrameGetRelative(frameId, FRAME_REL_CHILD_NEXT, child))
                FrameEnable(child, data != nullptr);
            return 0;
        case FRAME_MSG_BUTTON_DOWN:
            scene.OnButtonDown(*(const FrameMouseMsg *)data);
            return 0;
        case FRAME_MSG_MOUSE_RELATIVE:
            scene.OnRelativeMove(*(const FrameMouseMsg *)data);
            return 0;
        case FRAME_MSG_WHEEL:
            scene.OnWheel(*(const FrameMouseMsg *)data);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            scene.OnNotify(*(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_CUSTOM_DRAW:
            scene.Draw(*(const float *)data);
            return 0;
        case FRAME_MSG_LAYOUT:
            // The visible span depends on the projection, which a new layout can change, so the
            // framing is worked out again.
            scene.Frame(false);
            return 0;
        case FRAME_MSG_TIMER:
            scene.OnTimer(((const FrameMsgTimer *)data)->code);
            return 0;
        case FRAME_MSG_BEFORE_DRAW:
            scene.Update(*(const float *)data);
            return 0;
        case UI_PREGAME_MSG_CREATION_LEFT:
            scene.CreationLeft();
            return 0;
        case UI_PREGAME_MSG_BEGIN_CREATION:
            scene.BeginCreation();
            return 0;
        case UI_PREGAME_MSG_CREATION_HEIGHT:
            *(float *)result = scene.CreationHeight();
            return 0;
        case UI_PREGAME_MSG_CREATION_EXTENT:
            scene.CreationExtent((float *)result);
            return 0;
        case UI_PREGAME_MSG_APPEARANCE:
            scene.SetAppearance((uint32_t)(uintptr_t)data);
            return 0;
        case UI_PREGAME_MSG_SET_PART:
            scene.SetPart(*(const UiPregamePart *)data);
            return 0;
        case UI_PREGAME_MSG_SHOW_CREATION:
            scene.ShowCreation(data != nullptr);
            return 0;
        case UI_PREGAME_MSG_GET_CREATION:
            *(uint32_t *)result = scene.CharCreation();
            return 0;
        case UI_PREGAME_MSG_GET_SCREEN:
            ASSERT(result && "state");
            *(uint32_t *)result = CurrentScreen(frameId);
            return 0;
        case UI_PREGAME_MSG_AUTO_LOGIN: {
            // The password goes to the login screen once; nothing of it stays here.
            ASSERT(!FrameGetChild(frameId, UI_PREGAME_CHILD_CHAR_SELECT) && "IsStateLogin()");
            const FrameId login = FrameGetChild(frameId, UI_PREGAME_CHILD_LOGIN);
            if (login && data)
                ActFrLoginSubmitPassword(login, ((const UiPregameAutoLogin *)data)->password);
            return 0;
        }
        case UI_PREGAME_MSG_LOGGED_IN:
            scene.LoggedIn();
            return 0;
        case UI_PREGAME_MSG_CAMERA_MODE:
            scene.SetCameraMode((uint32_t)(uintptr_t)data);
            return 0;
        case UI_PREGAME_MSG_STORE_LEFT:
            if (const FrameId select = FrameGetChild(frameId, UI_PREGAME_CHILD_CHAR_SELECT))
                FrameSendMsg(select, SELECT_MSG_STORE_LEFT, nullptr, nullptr);
            return 0;
        case UI_PREGAME_MSG_SHOW:
            scene.ShowScreen(data != nullptr);
            return 0;
        case UI_MSG_LEAVE_GAME:
            if (data)
                scene.OnLeave(*(const UiMsgLeaveGame *)data);
            return 0;
        case UI_MSG_TRAVEL_ABANDONED: {
            // Sent with leave at 0, which OnLeave ignores, so this scene stays on its present
            // screen when its own broadcast comes back.
            UiMsgLeaveGame leave = { 0, 0 };
            FrameBroadcastMsg(UI_MSG_LEAVE_GAME, &leave, nullptr);
            return 0;
        }
        default:
            return 0;
    }
}
