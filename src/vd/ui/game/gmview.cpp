// The game view in its least form (see gmview.h).
#include "vd/ui/game/gmview.h"
#include <cmath>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/param/param.h"
#include "vd/ui/char/uichmodel.h"
#include "vd/ui/char/uichsummary.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/uilocal.h"

namespace {

// The view's projection.
const float    FAR_DISTANCE      = 48000;
const uint32_t CAMERA_FLAGS      = 2;
const MathVec3 UP                = { 0, 0, -1 };     // z grows downwards
const unsigned DRAW_GROWTH       = 64;
const uint32_t CLEAR_COLOR       = 0xFF000000;
// The played character: its idle list, and the races drawn as themselves (others get
// the plain appearance 0, as on the select screen).
const unsigned IDLE_LIST         = 1;
const uint32_t IDLE_SEQUENCE     = 0x8985FC38;
const unsigned APPEARANCE_RACE   = 4;
const uint32_t RACE_LIMIT        = 3;

UiStartPos s_start;
float      s_startFacing;

class CGameView;
// The latest view: the one a map loaded under it moves.
CGameView * s_view;

//===========================================================================
// The view: the current map seen from the camera, with the played character standing
// at the map's start until the player's agent exists.
//===========================================================================
class CGameView : public UiCtlInstance {
public:
    CGameView () : m_models(DRAW_GROWTH), m_models2(DRAW_GROWTH) {}
    ~CGameView ();
    // The create param is the map's connect flags, which the least form does not use.
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    // A map was loaded: the camera's start view, and the character at the start.
    void Start ();
    void Render (float seconds);
    void Draw ();

private:
    void CreatePlayer ();
    void SetProjection () const;

    CUiCharModel *   m_player = nullptr;
    MathVec3         m_eye = {};
    MathVec3         m_target = {};
    // The models of this turn's main pass, collected on the render broadcast and drawn
    // by the custom draw; empty when there was no map to render.
    TArray<HGrModel> m_models;
    TArray<HGrModel> m_models2;
    bool             m_clear = false;
    uint32_t         m_clearColor = 0;
};

void CGameView::OnCreate (void *) {
    s_view = this;
    FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER_TICK);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
    if (MapIsCreated())
        Start();
}

CGameView::~CGameView () {
    if (s_view == this)
        s_view = nullptr;
    if (m_player)
        m_player->Release();
}

void CGameView::Start () {
    GmCamComputeStart(s_start, s_startFacing, &m_eye, &m_target);
    if (!m_player)
        CreatePlayer();
    const MapPoint ground = { s_start.x, s_start.y, 0, 0 };
    const MathVec3 position = { s_start.x, s_start.y, MapGetAltitude(ground, 0) };
    m_player->SetPlacement(position, { std::cos(s_startFacing), std::sin(s_startFacing), 0 });
}

// The character being played, as the account's character list shows it.
void CGameView::CreatePlayer () {
    wchar_t name[NET_NAME_CHARS];
    uint8_t characterId[16];
    MissionCliGetCharacter(name, characterId);
    NetCliCharacterInfo character;
    NetCliFindCharacter(name, &character);
    CCharSummary summary;
    if (character.summaryBytes > NET_SUMMARY_BYTES
        || !summary.Unpack(character.summaryBytes, character.summary, nullptr)) {
        char utf8[NET_NAME_CHARS * 4];
        StrToUtf8(utf8, name, sizeof(utf8));
        LogMsg(2, "Game view: no summary of character '%s'; it is shown plain", utf8);
    }
    const bool plain = CharCliAppearanceDecode(APPEARANCE_RACE, summary.m_appearance) >= RACE_LIMIT;

    m_player = new CUiCharModel();
    m_player->AddRef();
    const uint32_t idle = IDLE_SEQUENCE;
    m_player->SetSequences(IDLE_LIST, 1, &idle);
    m_player->SetAppearance(plain ? 0 : summary.m_appearance);
    for (unsigned i = 0; i < summary.m_items.Count(); ++i) {
        const CCharSummaryItem & item = summary.m_items[i];
        if (CompositeIsItem(item.compositeId))
            m_player->SetItem(item.compositeId, item.color, item.dyeExtra);
    }
}

// The projection of the view's rectangle and the look from the eye at the target.
void CGameView::SetProjection () const {
    FrameSetCamera(m_frameId, GmCamGetFov(), FAR_DISTANCE, ParamGetFlag(PARAM_FLAG_OLDFOV) ? 0 : CAMERA_FLAGS);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, m_eye, m_target, UP);
}

// The turn's update and the map's two passes; the main pass's models wait for Draw.
void CGameView::Render (float seconds) {
    m_models.SetCount(0);
    m_models2.SetCount(0);
    // A map that went (the map was left) leaves nothing to draw.
    if (!MapIsCreated())
        return;
    CGrPerfStep step(GR_STAT_US_WORLD);
    ModelUpdateAll(seconds);
    CompositePollPending();
    MathVec3 direction;
    MapUpdate(seconds, m_eye, m_target, UP, &direction);
    ModelViewSet(m_eye, direction);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetProjection();
    if (m_player) {
        m_player->Update(seconds, &m_models);
        if (m_models.Count())
            GrModelSetLightZoneDefault(m_models.Count(), m_models.Ptr());
    }
    GrPerfEnterStep(GR_STAT_US_SUBMIT);
    MapRenderReflection(seconds, 0, nullptr);
    m_clear = false;
    MapRender(seconds, &m_models, &m_models2, &m_clear, &m_clearColor);
    GrDeviceFlush(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void CGameView::Draw () {
    if (!m_models.Count() && !m_models2.Count())
        return;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetProjection();
    // The map asks for a clear only while its water is seen; the view clears every
    // frame, so that where the environment draws no sky (its files not yet downloaded)
    // no earlier screen shows through.
    const uint32_t clearColor = m_clear ? m_clearColor : CLEAR_COLOR;
    PostProcRender(&m_models, &m_models2, true, &clearColor);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    m_models.SetCount(0);
    m_models2.SetCount(0);
}

uint32_t CGameView::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER_TICK:
            UiRenderServices(((const FrameMsgRenderTick *)data)->raw);
            return 0;
        case FRAME_MSG_BEFORE_DRAW:
            Render(((const FrameMsgBeforeDraw *)data)->elapsed);
            return 0;
        case FRAME_MSG_CUSTOM_DRAW:
            Draw();
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

// The view draws the world in its custom draw.
bool GmViewPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    *((FrameMsgBaseClass *)data)->styles |= FRAME_STYLE_CLIP_CHILDREN;
    *answer = 0;
    return true;
}

} // namespace

uint32_t GmViewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGameView, GmViewPre>(hdr, data, result);
}

void GmViewSetStart (const UiStartPos & start, float facing) {
    s_start = start;
    s_startFacing = facing;
    // A map loaded again under the view (a reload) moves the camera and the character.
    if (s_view && MapIsCreated())
        s_view->Start();
}

void GmViewOnDevKey (FrameId view, uint32_t devKey) {
    ASSERT(devKey == GM_DEV_KEY_SOUND || devKey == GM_DEV_KEY_TEXT);
    const bool sound = devKey == GM_DEV_KEY_SOUND;
    const uint32_t code = sound ? GM_VIEW_CHILD_DEV_SOUND : GM_VIEW_CHILD_DEV_TEXT;
    if (const FrameId open = FrameGetChild(view, code)) {
        FrameDestroy(open);
        return;
    }
    FrameCreate(view, 0, code, sound ? DlgDevSoundProc : DlgDevTextProc, nullptr, sound ? L"DlgDevSound" : L"DlgDevText");
}
