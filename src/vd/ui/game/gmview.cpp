// The game view frame: its state, building and tearing down, the frame's ticks, the
// render and post-render passes, the projection and its check, layout, hide reasons and
// the world map (see gmview.h).
#include "vd/ui/game/gmview.h"
#include <cmath>
#include <initializer_list>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/evt_local.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/snd.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/composite/composite.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/param/param.h"
#include "vd/pref/pref.h"
#include "vd/ui/char/uichmodel.h"
#include "vd/ui/char/uichsummary.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/agenttext/agenttext.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmcinematiceffects.h"
#include "vd/ui/game/gmlabel.h"
#include "vd/ui/game/gmmatch.h"
#include "vd/ui/game/gmperson.h"
#include "vd/ui/game/gmsklistctx.h"
#include "vd/ui/game/gmviewlocal.h"
#include "vd/ui/game/gmwalk.h"
#include "vd/ui/game/map/map.h"
#include "vd/ui/uiicon.h"
#include "vd/ui/uilocal.h"
#include "vd/ui/uitrace.h"

namespace {

// The projection.
const float    FAR_DISTANCE       = 48000;
const uint32_t CAMERA_FLAGS       = 2;
const MathVec3 UP                 = { 0, 0, -1 };       // z grows downwards
// Largest coordinate, either way from 0, that a corner of the view volume may have before
// SetProjection rejects it.
const float    FRUSTUM_LIMIT      = 1000000;
const unsigned DRAW_GROWTH        = 64;
const uint32_t CLEAR_COLOR        = 0xFF000000;
// The hover pick: every fourth frame, and what it looks for.
const uint32_t HOVER_EVERY        = 4;
const uint32_t HOVER_MASK_DRAG    = 0x200;
const uint32_t HOVER_MASK         = 0x40026DB;
const uint32_t HOVER_MASK_PLAYING = 0x2000000;
const uint32_t ALLEGIANCE_HOSTILE = 3;
const uint32_t CURSOR_HOSTILE     = 9077;
const uint32_t CURSOR_AGENT       = 9075;
// Building and leaving.
const uint32_t TRADE_CONFIRM_MS   = 60000;
const uint32_t SOUND_LEAVE        = 265626;
const uint32_t SOUND_FLAGS        = 0x41;
const uint32_t MAP_TYPE_LABELS_HELD = 4;
const uint32_t MAP_TYPE_NO_HELP_GUIDE = 14;
const uint32_t MAP_FLAG_NAMES_BY_PREF = 0x40000;
const uint32_t MAP_FLAG_REFLECT   = 0x20000;
const uint32_t NEAR_NAME_MASK     = 0x404;
const uint32_t NEAR_NAME_MASK_PREF = 0xA0024DF;
const uint32_t NEAR_NAME_MASK_OBSERVER = 0x80024DF;
const uint32_t NEAR_NAME_MASK_CLEAR = 0x40;
const uint32_t PARTY_TAG_MASK     = 0x2000100;
const uint32_t PARTY_TAG_MASK_OBSERVER = 0x100;
const uint32_t CINEMATIC_STYLE    = 0x80;
const uint32_t CINEMATIC_STYLE_ENTRY = 0x1080;
const int      CINEMATIC_LAYER    = 5;
const uint32_t MOUSE_FLAGS        = 0x2F;
const uint32_t CONNECT_ENTRY_CINEMATIC = 1;
// Flag preferences the view reads.
const unsigned PREF_SKILL_TEXT    = 17;
const unsigned PREF_SINGLE_CLICK  = 21;
const unsigned PREF_INVERT_Y      = 22;
const unsigned PREF_CLICK_MOVE    = 23;
const unsigned PREF_OBSERVER_AUTO = 24;
const unsigned PREF_AUTO_FACING   = 57;
const unsigned PREF_AUTO_NEAREST  = 58;
const unsigned PREF_NAMES         = 59;
const unsigned PREF_DOUBLE_TAP    = 66;
const unsigned PREF_SHOW_NAMES    = 89;
const unsigned PREF_SHOW_OTHER_NAMES = 90;
// Layout.
const float    TOP_MARGIN         = 95;
const float    TOP_MARGIN_ENTRY   = 100;
const float    SCORE_WIDTH_SHARE  = 0.4f;
// The world map and the error text.
const uint32_t TIMER_ERROR_TEXT   = 0;
const uint32_t TIMER_WORLD_MAP    = 1;
const uint32_t WORLD_MAP_STYLE    = 0xA0;
const float    WORLD_MAP_FADE     = 0.3f;
const float    ERROR_TEXT_FADE    = 1.5f;
// The world map's state, kept as user data on its frame. Opening becomes shown when
// TIMER_WORLD_MAP fires; closing lasts until the fade destroys the frame, and can be turned back
// into opening.
const uint32_t WORLD_MAP_OPENING  = 0;
const uint32_t WORLD_MAP_CLOSING  = 1;
const uint32_t WORLD_MAP_SHOWN    = 2;
// Child codes hidden while the world map is shown; both ends are included. The entry cinematic's
// range below is one wider at the start and two at the end.
const uint32_t WORLD_MAP_FIRST_HIDDEN = 11, WORLD_MAP_LAST_HIDDEN = 131;
const uint32_t ENTRY_FIRST_HIDDEN = 10, ENTRY_LAST_HIDDEN = 133;
// Frame message 16 (which the frame module leaves unnamed): the stick's two vectors.
const uint32_t VIEW_MSG_ANALOG    = 16;
// The message data is cast to this, so the order and types of the fields are fixed by the sender.
struct AnalogMsg {
    uint32_t device;
    MathVec2 walk;
    MathVec2 turn;
};
// The played character while the map has reported no view of it (its agent not yet
// entered): its idle list, and the races drawn as themselves (others get the plain
// appearance 0, as on the select screen). Once its character view draws it, the stand-in
// goes.
const unsigned IDLE_LIST          = 1;
const uint32_t IDLE_SEQUENCE      = 0x8985FC38;
const unsigned APPEARANCE_RACE    = 4;
// Decoded races 0, 1 and 2 keep their appearance; 3 and up are drawn with appearance 0.
const uint32_t RACE_LIMIT         = 3;

// One state for whichever view is current. Build clears it, and the view's other files change it
// through GmViewGetState.
GmViewState s_state;
// Kept outside s_state because GmViewSetStart may be called before a view exists, and Build's
// clearing of the state would lose it.
UiStartPos  s_start;
float       s_startFacing;

class CGameView;
// The latest view: the one a map loaded under it moves.
CGameView * s_view;

bool PrefOn (unsigned flag) {
    return PrefGetFlag(flag) != 0;
}

#if defined(VD_TEST_BUILD)
// A run driven from outside takes its picture of people it placed once they stand where
// they were sent and the camera has come to rest: "world-moving" when an agent or the
// camera starts to move, "world-still" once none has moved for STILL_SECONDS. A sum over
// the agents' positions tells a move (two moves cancelling out to the unit are not met).
const float STILL_SECONDS = 0.5f;
const float STILL_UNITS   = 0.25f;      // a frame's move below this is rest

// Compares this frame with the last one, kept in the statics. It begins as moving, so the first
// event of a run is "world-still" after the first full rest.
void TraceStillness (float seconds) {
    static bool   s_moving = true;
    static float  s_restFor;
    static double s_lastSum;
    static unsigned s_lastCount;
    static MathVec3 s_lastEye, s_lastTarget;
    TArray<AgentId> agents;
    AvEnumAllAgents(&agents);
    double sum = 0;
    for (unsigned i = 0; i < agents.Count(); ++i) {
        if (!AgentIsValid(agents[i]))
            continue;
        MathVec2 position;
        AgentGetPosition2d(&position, agents[i]);
        // The weight of 3 keeps opposite steps in x and y apart: a move of +1 in x and -1 in y
        // changes the sum by -2, where a plain sum would not change.
        sum += (double)position.x + 3.0 * (double)position.y;
    }
    const auto moved = [](const MathVec3 & a, const MathVec3 & b) {
        return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) > STILL_UNITS;
    };
    // The count is compared as well, so that an agent coming or going counts as a move even if it
    // adds next to nothing to the sum.
    const bool move = agents.Count() != s_lastCount || std::fabs(sum - s_lastSum) > STILL_UNITS
        || moved(s_state.eye, s_lastEye) || moved(s_state.target, s_lastTarget);
    s_lastSum = sum;
    s_lastCount = agents.Count();
    s_lastEye = s_state.eye;
    s_lastTarget = s_state.target;
    if (move) {
        s_restFor = 0;
        if (!s_moving)
            UiTraceEvent("world-moving");
        s_moving = true;
        return;
    }
    // Rest adds up over frames and starts again from 0 at a move: two frames of 0.25 s reach the
    // limit. m_moving's role is played by s_moving, which keeps the event to one per rest.
    s_restFor += seconds;
    if (s_moving && s_restFor >= STILL_SECONDS) {
        UiTraceEvent("world-still");
        s_moving = false;
    }
}
#endif

void SetFlag (uint32_t flag, bool on) {
    if (on)
        s_state.flags |= flag;
    else
        s_state.flags &= ~flag;
}

// Exact equality is meant: a camera at its own target has no direction to look in. The freshly
// cleared state, with both at the origin, also counts as such, and callers then set up no
// projection.
bool EyeOnTarget () {
    return s_state.eye.x == s_state.target.x && s_state.eye.y == s_state.target.y && s_state.eye.z == s_state.target.z;
}

//===========================================================================
// The projection, set up and checked before every message of the view
//===========================================================================
void LoadCamera (FrameId view) {
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, s_state.eye, s_state.target, UP);
    // The field of view comes from the camera in Build and in TickA. A state that was cleared and
    // not filled again stops here.
    ASSERT(s_state.fov != 0.0f && "fov != 0.0f");
    // Cinematics and the old field of view setting use the camera without its extra flags.
    const bool plain = CinematicIsRunning() || ParamGetFlag(PARAM_FLAG_OLDFOV);
    FrameSetCamera(view, s_state.fov, FAR_DISTANCE, plain ? 0 : CAMERA_FLAGS);
}

// Loads the camera, then maps the eight corners of the view volume back into the world to see that
// they are usable. A bad camera is logged and the view transform set to identity.
void SetProjection (FrameId view) {
    LoadCamera(view);
    MathVec3 corners[8];
    bool inside = true;
    for (unsigned i = 0; i < 8; ++i) {
        // The bits of i choose the corner: bit 0 the side in x, bit 1 the side in y, the rest the
        // depth. Corner 5 is x = 1, y = -1, depth 1.
        GrTransformUnproject(&corners[i], (i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (int32_t)(i >> 2));
        // Both comparisons must hold for a corner to pass, so a coordinate that is not a number
        // fails as well as one that is too large.
        for (float v : { corners[i].x, corners[i].y, corners[i].z })
            inside = inside && v >= -FRUSTUM_LIMIT && v <= FRUSTUM_LIMIT;
    }
    if (inside)
        return;
    LogMsg(2, "Invalid frustum:");
    LogMsg(2, "Fov = %f", (double)s_state.fov);
    LogMsg(2, "Position = %f, %f, %f", (double)s_state.eye.x, (double)s_state.eye.y, (double)s_state.eye.z);
    LogMsg(2, "Target = %f, %f, %f", (double)s_state.target.x, (double)s_state.target.y, (double)s_state.target.z);
    LogMsg(2, "Fov = %f", (double)s_state.fov);
    for (unsigned i = 0; i < 8; ++i)
        LogMsg(2, "Point %u: %f, %f, %f", i, (double)corners[i].x, (double)corners[i].y, (double)corners[i].z);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
}

// The view's projection for the span of one message; the frame system's own after it.
class CViewProjection {
public:
    // The decision is stored, because the message in between can move the eye. Testing again in
    // the destructor could pop what was not pushed, or leave a push behind.
    explicit CViewProjection (FrameId view) : m_set(view && !EyeOnTarget()) {
        if (!m_set)
            return;
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        SetProjection(view);
    }
    ~CViewProjection () {
        if (!m_set)
            return;
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
    // A copy would pop the same two transforms a second time.
    CViewProjection (const CViewProjection &) = delete;
    CViewProjection & operator= (const CViewProjection &) = delete;

private:
    bool m_set;
};

//===========================================================================
// The view
//===========================================================================
class CGameView : public UiCtlInstance {
public:
    CGameView () : m_models(DRAW_GROWTH), m_models2(DRAW_GROWTH) {}
    ~CGameView ();
    void OnCreate (void * data) override;
    void OnDestroy () override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    // A map was loaded: the camera's start view seeds the view.
    void Start ();

private:
    void Build (uint32_t connectFlags);
    void TickA (const FrameMsgRenderTick & tick);
    void TickB (const FrameMsgTick & tick);
    void Render (float seconds);
    void Hover ();
    void PostRender ();
    void Layout (const FrameMsgLayout & layout);
    void OnTimer (const FrameMsgTimer & timer);
    void MouseMove (const FrameMouseMsg & msg);
    void ButtonUp (const FrameMouseMsg & msg);
    void CreatePlayer ();
    void PlacePlayer ();

    CUiCharModel *   m_player = nullptr;
    bool             m_playerViewed = false;    // the character's view draws it
    // The models of this frame's two lists, collected by the render broadcast and drawn
    // by the post-render pass.
    TArray<HGrModel> m_models;
    TArray<HGrModel> m_models2;
    // Filled by MapRender and read by PostRender, where it chooses the clear colour.
    bool             m_underWater = false;
};

// The pointer is cleared just when it still names this view: a newer one may have taken it over
// before this one went.
CGameView::~CGameView () {
    if (s_view == this)
        s_view = nullptr;
    if (m_player)
        m_player->Release();
}

// The parameter points at a word of connect flags; without one the flags are 0, which means no
// entry cinematic.
void CGameView::OnCreate (void * data) {
    s_view = this;
    Build(data ? (uint32_t)*(const uintptr_t *)data : 0);
}

// Runs from Build when a map is already there, and from GmViewSetStart when one is loaded under an
// existing view.
void CGameView::Start () {
    GmCamComputeStart(s_start, s_startFacing, &s_state.eye, &s_state.target);
    PlacePlayer();
}

// Clears the shared state first, since the steps after it set flags and hide reasons there. The
// camera, walk and preferences follow, then the children, and last the labels that depend on the
// map and the entry cinematic.
void CGameView::Build (uint32_t connectFlags) {
    const FrameId view = m_frameId;
    // The map's row, when the mission client knows the map (tests build a view on none).
    const uint32_t mapId = MissionCliGetMapId();
    // Guards the lookups by map number below. An unknown map has flags and type 0.
    const bool knownMap = mapId < MISSIONS;
    const uint32_t mapKind = MissionCliGetMap();
    const uint32_t mapFlags = knownMap ? MissionCliGetMapFlags() : 0;
    const uint32_t mapType = knownMap ? MissionCliGetMapType() : 0;
    const bool observing = GmViewIsObserving();
    const bool entryCinematic = (connectFlags & CONNECT_ENTRY_CINEMATIC) != 0;
    FrameSetDragTarget(view, false);

    // The state starts afresh; the map's start seeds the view until the camera runs.
    MemZero(&s_state, sizeof(s_state));
    // Set back by one minute, as if the last trade were already 60000 ms old when the view starts.
    s_state.lastTradeTime = TimeGetMs() - TRADE_CONFIRM_MS;
    // Must follow the clearing of the state, because LoadCamera asserts on a field of view of 0.
    s_state.fov = GmCamGetFov();
    if (MapIsCreated())
        Start();
    FrameSubscribeMsg(view, FRAME_MSG_RENDER_TICK);
    FrameSubscribeMsg(view, FRAME_MSG_TICK);
    FrameSubscribeMsg(view, FRAME_MSG_BEFORE_DRAW);

    AvSetAutoTargetFacing(PrefOn(PREF_AUTO_FACING));
    AvSetAutoTargetNearest(PrefOn(PREF_AUTO_NEAREST));
    AvSetSkillTextStyle(PrefGetFlag(PREF_SKILL_TEXT));
    GmViewApplyNearNames();
    if (!FrameMarkedShown())
        AvDisableSelection();
    UiIconInitSkillOverlays();
    AtStartup();
    GmCamSetAgent(AvGetFocusAgent());
    GmCamReset();
    GmCamSetMode(GM_CAM_MODE_OBSERVER, observing);
    // Both conditions are needed: the preference has no effect on a player who is not observing.
    GmCamSetMode(GM_CAM_MODE_OBSERVER_AUTO, observing && PrefOn(PREF_OBSERVER_AUTO));
    GmCamSetMode(GM_CAM_MODE_OUTPOST, mapKind == MISSION_CLI_MAP_OUTPOST);
    if (observing && !PrefOn(PREF_OBSERVER_AUTO))
        CharCliSendMsg37(0);
    GmCamSetInvertY(PrefOn(PREF_INVERT_Y));
    SkillListContextRebuild();
    GmWalkDisable();
    GmWalkSetDoubleTap(PrefOn(PREF_DOUBLE_TAP));
    SetFlag(GM_VIEW_FLAG_NO_CLICK_MOVE, !PrefOn(PREF_CLICK_MOVE));
    SetFlag(GM_VIEW_FLAG_NO_SINGLE_ACTION, !PrefOn(PREF_SINGLE_CLICK));
    // Agents are reflected just on maps of the game kind whose flags ask for it; Render reads this
    // flag each frame.
    SetFlag(GM_VIEW_FLAG_REFLECT_AGENTS, mapKind == MISSION_CLI_MAP_GAME && (mapFlags & MAP_FLAG_REFLECT));

    ASSERT(!FrameGetChild(view, GM_VIEW_CHILD_PARTY));
    // Party tags over the players of an outpost.
    TArray<AgentId> agents;
    AvEnumAgents(observing ? PARTY_TAG_MASK_OBSERVER : PARTY_TAG_MASK, &agents);
    for (unsigned i = 0; i < agents.Count(); ++i)
        if (AvValidate(agents[i]) && AvIsPlayer(agents[i]))
            GmViewShowPartyTag(view, AvGetPlayerId(agents[i]));
    GmViewCreateHud(view);
    GmViewReopenDialogs(view);

    FrameSetName(view, L"GmView");
    GmViewRestoreHud(view);
    GmViewRegisterKeys(view);
    GmViewSubscribe(view);
    FrameSetMouseFlags(view, MOUSE_FLAGS, 0);

    // Either the map's type or its own row can hold the name label back. The row is looked up for
    // known maps alone.
    if (mapType == MAP_TYPE_LABELS_HELD || (knownMap && ConstMissionGetClientData(mapId).value10))
        s_state.flags |= GM_VIEW_FLAG_LABELS_HELD;
    // Without an entry cinematic the labels need not wait and the match panel comes up now. Its
    // flag is set before the call and keeps it from being shown twice.
    if (!entryCinematic) {
        s_state.flags &= ~GM_VIEW_FLAG_LABELS_WAIT;
        if (!(s_state.flags & GM_VIEW_FLAG_MATCH_PANEL)) {
            s_state.flags |= GM_VIEW_FLAG_MATCH_PANEL;
            GmMatchShow(view);
        }
    }
    else {
        // The children built above are hidden for the cinematic under their own reason, so that
        // ending it later does not reveal those hidden for another one.
        s_state.flags |= GM_VIEW_FLAG_ENTRY_CINEMATIC | GM_VIEW_FLAG_LABELS_WAIT;
        GmViewSetHideRange(view, GM_VIEW_HIDE_CINEMATIC, false);
    }
    SetFlag(GM_VIEW_FLAG_SHOW_NAMES, PrefOn(PREF_SHOW_NAMES));
    SetFlag(GM_VIEW_FLAG_SHOW_OTHER_NAMES, PrefOn(PREF_SHOW_OTHER_NAMES));
    GmViewApplyNameMasks();
    const FrameId cinematic = FrameCreate(view, entryCinematic ? CINEMATIC_STYLE_ENTRY : CINEMATIC_STYLE,
        GM_VIEW_CHILD_CINEMATIC, GmCinematicEffectsProc, nullptr, nullptr);
    FrameSetLayer(cinematic, CINEMATIC_LAYER);
    // The map's name label, unless it waits for the entry cinematic or a later message.
    if (!(s_state.flags & (GM_VIEW_FLAG_LABELS_WAIT | GM_VIEW_FLAG_LABELS_HELD)))
        GmLabelShowMapName(view);
    if (mapKind == MISSION_CLI_MAP_OUTPOST)
        GmViewPostAllianceEntries();
    GmViewRemindHeroes(mapKind == MISSION_CLI_MAP_GAME);
    // Unknown maps must be left out here: their type was set to 0 above and would pass the second
    // test.
    if (knownMap && mapType != MAP_TYPE_NO_HELP_GUIDE)
        HelpGuideAddMission(mapId, mapKind);
}

// Observers leave without the sound. The leave message is broadcast after the walk, camera and
// agent texts have been shut down.
void CGameView::OnDestroy () {
    if (!GmViewIsObserving()) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(SOUND_LEAVE, path);
        SndPlay(path, SOUND_FLAGS);
    }
    GmWalkDisable();
    GmCamReset();
    AtShutdown();
    UiIconDestroyAll();
    UiMsgLeaveGame left = { 0, 0 };
    FrameBroadcastMsg(UI_MSG_LEAVE_GAME, &left, nullptr);
    // GmViewGetSize reports 0 by 0 from here until another view is laid out.
    s_state.width = s_state.height = 0;
}

//===========================================================================
// The played character until its view draws
//===========================================================================
void CGameView::CreatePlayer () {
    wchar_t name[NET_NAME_CHARS];
    uint8_t characterId[16];
    MissionCliGetCharacter(name, characterId);
    NetCliCharacterInfo character;
    NetCliFindCharacter(name, &character);
    CCharSummary summary;
    if (character.summaryBytes > NET_SUMMARY_BYTES
        || !summary.Unpack(character.summaryBytes, character.summary, nullptr)) {
        // UTF-8 needs at most four bytes for a character, so the buffer holds the longest name.
        char utf8[NET_NAME_CHARS * 4];
        StrToUtf8(utf8, name, sizeof(utf8));
        LogMsg(2, "Game view: no summary of character '%s'; it is shown plain", utf8);
    }
    // An appearance of a race from RACE_LIMIT up is replaced by 0 rather than passed to the model.
    const bool plain = CharCliAppearanceDecode(APPEARANCE_RACE, summary.m_appearance) >= RACE_LIMIT;

    m_player = new CUiCharModel();
    // The view's own reference; PlacePlayer or the destructor releases it.
    m_player->AddRef();
    const uint32_t idle = IDLE_SEQUENCE;
    m_player->SetSequences(IDLE_LIST, 1, &idle);
    m_player->SetAppearance(plain ? 0 : summary.m_appearance);
    for (unsigned i = 0; i < summary.m_items.Count(); ++i) {
        const CCharSummaryItem & item = summary.m_items[i];
        // Items the composite module does not recognise are passed over, and the rest of the
        // outfit is still put on.
        if (CompositeIsItem(item.compositeId))
            m_player->SetItem(item.compositeId, item.color, item.dyeExtra);
    }
}

// The stand-in stands at the map's start until the controlled character has a view,
// which draws it from then on with the other characters.
void CGameView::PlacePlayer () {
    if (!MapIsCreated() || m_playerViewed)
        return;
    const AgentId agent = CharCliAgentGetControlled();
    if (agent && AvGetType(agent) == AV_TYPE_CHAR) {
        m_playerViewed = true;
        if (m_player)
            m_player->Release();
        m_player = nullptr;
        return;
    }
    if (!m_player)
        CreatePlayer();
    // The start position has no height of its own; the ground's height at that point supplies it.
    const MapPoint ground = { s_start.x, s_start.y, 0, 0 };
    const MathVec3 position = { s_start.x, s_start.y, MapGetAltitude(ground, 0) };
    // The facing angle, in radians, becomes a flat direction: 0 gives (1, 0, 0) and a quarter turn
    // (0, 1, 0).
    m_player->SetPlacement(position, { std::cos(s_startFacing), std::sin(s_startFacing), 0 });
}

//===========================================================================
// The frame
//===========================================================================
void CGameView::TickA (const FrameMsgRenderTick & tick) {
    UiRenderServices(tick.raw);
    // Moves the eye, target and field of view; the calls below it use the new values.
    GmCamUpdate(tick.smoothed, &s_state.eye, &s_state.target, &s_state.fov);
    // OnMsg set the projection from the camera as it was before this update, so it is built again
    // for the new one.
    if (!EyeOnTarget())
        SetProjection(m_frameId);
    AvSetCamera(s_state.eye, s_state.target);
    AtAvoidUpdate();
    PersonUpdate(tick.smoothed);
    // The render's check value, which a recorded run compares on playback.
    if (EventRenderResult * render = (EventRenderResult *)tick.result) {
        render->a = RandGet();
        render->b = 0;
    }
}

void CGameView::TickB (const FrameMsgTick & tick) {
    // An observer controls no character, so there is no walking to update.
    if (!GmViewIsObserving())
        GmWalkUpdate(tick.smoothed);
    AvUpdate(tick.smoothed);
    // The progress bars fill at their rates per millisecond of the frame.
    MissionCliProgressUpdate((float)MathRoundToUnsigned(tick.smoothed * 1000));
    // Runs down in seconds and stops at 0: a remainder of 0.01 less a frame of 0.016 gives 0, not
    // a negative value.
    s_state.attackClicks -= tick.smoothed;
    if (s_state.attackClicks < 0)
        s_state.attackClicks = 0;
}

// Collects this frame's models and draws the map; PostRender later draws the two lists. The models
// are updated before the drawables are collected, and the reflection comes before the main map
// pass.
void CGameView::Render (float seconds) {
    // PostRender can return without emptying the lists, for instance under the world map, and
    // models would then pile up. Emptying them before the map check also keeps a departed map's
    // models from being drawn.
    m_models.SetCount(0);
    m_models2.SetCount(0);
    // A map that went (the map was left) leaves nothing to draw.
    if (!MapIsCreated())
        return;
    CGrPerfStep step(GR_STAT_US_WORLD);
    ModelUpdateAll(seconds);
    CompositePollPending();
    MathVec3 direction;
    // The map update fills in the direction that ModelViewSet takes right after it.
    MapUpdate(seconds, s_state.eye, s_state.target, UP, &direction);
    ModelViewSet(s_state.eye, direction);

    unsigned first = 0, count = 0;
    // The characters, the played one among them once its view exists, are drawn by
    // their views.
    AvCollectDrawables(seconds, &m_models, &first, &count);
    PlacePlayer();
#if defined(VD_TEST_BUILD)
    TraceStillness(seconds);
#endif
    if (m_player)
        m_player->Update(seconds, &m_models);
    if (m_models.Count())
        GrModelSetLightZoneDefault(m_models.Count(), m_models.Ptr());
    // Picks on frames 0, 4, 8 and so on, which spares the cost on the other three. A cinematic has
    // no hover at all.
    if (!CinematicIsRunning()) {
        if (s_state.renderFrames % HOVER_EVERY == 0)
            Hover();
    }
    else if (s_state.cursorType) {
        // The type is reset along with the cursor, so that the next pick after the cinematic sees
        // a change and sets the cursor anew.
        FrameClearCursor(m_frameId);
        s_state.cursorType = 0;
    }
    ++s_state.renderFrames;

    GrPerfEnterStep(GR_STAT_US_SUBMIT);
    const bool reflect = (s_state.flags & GM_VIEW_FLAG_REFLECT_AGENTS) != 0;
    // Without the flag the map still draws its reflection, with an empty list of agents.
    MapRenderReflection(seconds, reflect ? m_models.Count() : 0, reflect ? m_models.Ptr() : nullptr);
    // Reset so that nothing is carried over from the frame before.
    m_underWater = false;
    MapRender(seconds, &m_models, &m_models2, &m_underWater, &s_state.postProcess);
    SetFlag(GM_VIEW_FLAG_UNDER_WATER, m_underWater);
    GrDeviceFlush(nullptr);
}

// The agent under the cursor becomes the hover agent, and sets the cursor.
void CGameView::Hover () {
    AgentId agent = 0;
    if (s_state.flags & GM_VIEW_FLAG_CURSOR_INSIDE) {
        // Dragging narrows the pick to its own mask. Otherwise a player's mask is widened:
        // 0x40026DB with 0x2000000 gives 0x60026DB, while an observer keeps the first value.
        uint32_t mask = (s_state.flags & GM_VIEW_FLAG_DRAGGING) ? HOVER_MASK_DRAG : HOVER_MASK;
        if (!(s_state.flags & GM_VIEW_FLAG_DRAGGING) && !GmViewIsObserving())
            mask |= HOVER_MASK_PLAYING;
        agent = AvPick(mask, s_state.mouse);
    }
    bool held = false;
    // Looks at all buttons, because a held one freezes the hover agent, as when the camera is
    // being turned.
    for (unsigned button = 0; button < FRAME_BUTTONS; ++button)
        held = held || FrameIsButtonDown(button);
    // The mouse must have moved and the hover must not be forced, so a resting cursor does not
    // take the hover from a choice made elsewhere. The cursor's picture below changes regardless
    // of this.
    if ((s_state.flags & (GM_VIEW_FLAG_MOUSE_MOVED | GM_VIEW_FLAG_HOVER_FORCED)) == GM_VIEW_FLAG_MOUSE_MOVED && !held)
        AvSetHover(agent);
    const uint32_t type = agent ? AvGetType(agent) : 0;
    // The cursor file is set on a change of agent type, not on each pick.
    if (type == s_state.cursorType)
        return;
    s_state.cursorType = type;
    if (!type) {
        FrameClearCursor(m_frameId);
        return;
    }
    const bool hostile = type == AV_TYPE_CHAR && AvGetCharAllegiance(agent) == ALLEGIANCE_HOSTILE;
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(hostile ? CURSOR_HOSTILE : CURSOR_AGENT, path);
    FrameSetCursorFile(m_frameId, path, { 0, 0 });
}

void CGameView::PostRender () {
    // Nothing of the world is drawn during the entry cinematic.
    if (s_state.flags & GM_VIEW_FLAG_ENTRY_CINEMATIC)
        return;
    // A fully opened world map covers the world, so drawing it would be wasted. The flag is set
    // when the opening fade ends, so the world stays visible behind the map while it fades in.
    if ((s_state.flags & GM_VIEW_FLAG_WORLD_MAP_SHOWN) && !s_state.hide[GM_VIEW_CHILD_WORLD_MAP])
        return;
    if (!m_models.Count() && !m_models2.Count())
        return;
    // The map asks for a clear only while its water is seen; the view clears every
    // frame, so that where the environment draws no sky (its files not yet downloaded)
    // no earlier screen shows through.
    const uint32_t clearColor = m_underWater ? s_state.postProcess : CLEAR_COLOR;
    PostProcRender(&m_models, &m_models2, true, &clearColor);
    // A further custom draw without a Render in between then finds empty lists and returns early.
    m_models.SetCount(0);
    m_models2.SetCount(0);
}

void CGameView::Layout (const FrameMsgLayout & layout) {
    // The score sits below a margin measured from the top edge, which is the layout's height. At
    // 768 it starts from 673, or from 573 during the entry cinematic.
    float top = layout.height - TOP_MARGIN;
    if (s_state.flags & GM_VIEW_FLAG_ENTRY_CINEMATIC)
        top -= TOP_MARGIN_ENTRY;
    if (const FrameId score = FrameGetChild(m_frameId, GM_VIEW_CHILD_SCORE)) {
        FrameSizeF size;
        // The score may take 40 percent of the width and is centred: in a width of 1000 it gets up
        // to 400, and at 300 it stands at x = 350.
        FrameMeasure(score, &size, { SCORE_WIDTH_SHARE * layout.width, layout.height });
        FrameSetSize(score, size);
        FrameMove(score, { (layout.width - size.w) / 2, top - size.h });
    }
    // The device is tested first, since the mode can be asked for just when there is one. The
    // frame's name then tells the two modes apart.
    const bool fullScreen = GrDeviceExists() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN;
    FrameSetName(m_frameId, fullScreen ? L"GmView-FullScreen" : L"GmView-Windowed");
    s_state.width = layout.width;
    s_state.height = layout.height;
}

void CGameView::OnTimer (const FrameMsgTimer & timer) {
    if (timer.code == TIMER_ERROR_TEXT) {
        const FrameId text = FrameGetChild(m_frameId, GM_VIEW_CHILD_ERROR_TEXT);
        // The error text must still exist when its timer fires; whoever removes it earlier has to
        // stop the timer as well.
        ASSERT(text);
        FrameFade(text, 1, 0, ERROR_TEXT_FADE, FRAME_FADE_FLAG_DESTROY);
    }
    else if (timer.code == TIMER_WORLD_MAP) {
        if (const FrameId map = FrameGetChild(m_frameId, GM_VIEW_CHILD_WORLD_MAP))
            FrameSetUserData(map, WORLD_MAP_SHOWN);
        // The map has now reached full opacity. From here the view's own children are hidden under
        // the world map reason, and GmViewShowWorldMap undoes both when closing.
        s_state.flags |= GM_VIEW_FLAG_WORLD_MAP_SHOWN;
        GmViewSetHideRange(m_frameId, GM_VIEW_HIDE_WORLD_MAP, false);
    }
}

void CGameView::MouseMove (const FrameMouseMsg & msg) {
    // A message with the same position does not count as a move, so it does not let Hover change
    // the hover agent.
    if (msg.x != s_state.mouse.x || msg.y != s_state.mouse.y)
        s_state.flags |= GM_VIEW_FLAG_MOUSE_MOVED;
    s_state.mouse = { msg.x, msg.y };
    SetFlag(GM_VIEW_FLAG_CURSOR_INSIDE, msg.over != 0);
    // A plain move ends the dragging state, and the next Hover picks with its full mask again.
    s_state.flags &= ~GM_VIEW_FLAG_DRAGGING;
    if (!GmViewIsObserving())
        GmWalkOnMouseMove(s_state.mouse);
}

void CGameView::ButtonUp (const FrameMouseMsg & msg) {
    if (msg.button == 0 && !GmViewIsObserving())
        GmWalkOnPrimaryUp();
    // Releasing either button ends mouse look, for observers too; the walking calls around it are
    // for players.
    if (msg.button == 1 || msg.button == 2)
        GmCamSetMode(GM_CAM_MODE_MOUSE_LOOK, false);
    if (!GmViewIsObserving())
        GmWalkOnButtons(msg.buttonState, false);
}

uint32_t CGameView::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // The create message arrives while the shared state may still be that of an earlier view,
    // before Build has cleared it, and the destroy message draws nothing. Neither gets a
    // projection.
    const bool live = hdr.msgId != FRAME_MSG_CREATE && hdr.msgId != FRAME_MSG_DESTROY;
    const CViewProjection projection(live ? m_frameId : 0);
    const bool worldMap = (s_state.flags & GM_VIEW_FLAG_WORLD_MAP_SHOWN) != 0;
    // Cases that return 0 end the message here. Those that break, such as layout, key remap and
    // child notices, also go on to the base class.
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER_TICK:
            TickA(*(const FrameMsgRenderTick *)data);
            return 0;
        case FRAME_MSG_TICK:
            TickB(*(const FrameMsgTick *)data);
            return 0;
        case FRAME_MSG_BEFORE_DRAW:
            Render(((const FrameMsgBeforeDraw *)data)->elapsed);
            return 0;
        case FRAME_MSG_CUSTOM_DRAW:
            PostRender();
            return 0;
        case FRAME_MSG_LAYOUT:
            Layout(*(const FrameMsgLayout *)data);
            break;
        case FRAME_MSG_TIMER:
            OnTimer(*(const FrameMsgTimer *)data);
            return 0;
        // One message drives both: the first vector walks the character and the second turns the
        // camera.
        case VIEW_MSG_ANALOG: {
            const AnalogMsg & analog = *(const AnalogMsg *)data;
            GmWalkOnAnalog(analog.walk);
            GmCamSetRotateRate(analog.turn);
            return 0;
        }
        case FRAME_MSG_KEY_DOWN:
            GmViewOnKeyCommand(m_frameId, *(const FrameKeyMsg *)data);
            return 0;
        case FRAME_MSG_KEY_UP:
            GmViewOnKeyUp(m_frameId, *(const FrameKeyMsg *)data);
            return 0;
        case FRAME_MSG_KEY_REMAP:
            GmViewRefreshDialogLabels(m_frameId);
            break;
        // While the world map is shown a press is swallowed without reaching the world behind it.
        case FRAME_MSG_BUTTON_DOWN:
            if (!worldMap)
                GmViewOnMouseDown(m_frameId, *(const FrameMouseMsg *)data);
            return 0;
        case FRAME_MSG_MOUSE_MOVE:
            MouseMove(*(const FrameMouseMsg *)data);
            return 0;
        case FRAME_MSG_MOUSE_RELATIVE: {
            const FrameMouseMsg & msg = *(const FrameMouseMsg *)data;
            GmCamOnDrag(msg.buttonState, { msg.x, msg.y });
            return 0;
        }
        case FRAME_MSG_BUTTON_UP:
            ButtonUp(*(const FrameMouseMsg *)data);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            GmViewOnChildNotify(m_frameId, *(const FrameNotifyMsg *)data);
            break;
        case FRAME_MSG_DROP_QUERY:
            GmViewOnDragOver(m_frameId, *(const FrameDragMsg *)data);
            return 0;
        case FRAME_MSG_DROP:
            GmViewOnDrop(m_frameId, *(const FrameDragMsg *)data);
            return 0;
        // The wheel's distance comes in the button field and must be read as signed: -180 gives -1
        // notch, and 60 gives 0. The map and cinematics ignore it.
        case FRAME_MSG_WHEEL:
            // Whole notches of 120, toward zero.
            if (!worldMap && !CinematicIsRunning())
                GmCamOnWheel((int)(int32_t)((const FrameMouseMsg *)data)->button / 120);
            return 0;
        default:
            // Messages from FRAME_MSG_GAME up are offered to the view's message handler. One that
            // it does not take goes on to the base class.
            if (hdr.msgId >= FRAME_MSG_GAME && GmViewOnUiMsg(m_frameId, hdr.msgId, data, result))
                return 0;
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

// The view draws the world in its custom draw, and its mouse positions run -1..1.
bool GmViewPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    *((FrameMsgBaseClass *)data)->styles |= FRAME_STYLE_CLIP_CHILDREN;
    *answer = 0;
    return true;
}

} // namespace

//===========================================================================
// Shared with the view's other files
//===========================================================================
GmViewState & GmViewGetState () {
    // A reference to the shared state itself, so that writes through it take effect in the view at
    // once.
    return s_state;
}

void GmViewApplyNearNames () {
    const uint32_t mapFlags = MissionCliGetMapId() < MISSIONS ? MissionCliGetMapFlags() : 0;
    // The narrow default stays unless the preference, the map kind and the map's flag all agree.
    // Then bit 0x40 is taken out of the wider mask: a player gets 0xA00249F and an observer
    // 0x800249F.
    uint32_t nearNames = NEAR_NAME_MASK;
    if (PrefOn(PREF_NAMES) && MissionCliGetMap() == MISSION_CLI_MAP_GAME && (mapFlags & MAP_FLAG_NAMES_BY_PREF))
        nearNames = (GmViewIsObserving() ? NEAR_NAME_MASK_OBSERVER : NEAR_NAME_MASK_PREF) & ~NEAR_NAME_MASK_CLEAR;
    AvSetNearNameMask(nearNames);
}

bool GmViewIsObserving () {
    return MissionCliIsObserver();
}

uint32_t GmViewPickAt (FrameId view, uint32_t mask, const MathVec2 & point) {
    // The pick needs the view's projection, which is not in place when the call comes from outside
    // a view message. It is taken down again on return, after the pick.
    CViewProjection projection(view);
    return AvPick(mask, point);
}

//===========================================================================
// Interface
//===========================================================================
uint32_t GmViewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGameView, GmViewPre>(hdr, data, result);
}

// The start is stored first, because the view's Start reads it. Without a view or a map it simply
// waits for Build.
void GmViewSetStart (const UiStartPos & start, float facing) {
    s_start = start;
    s_startFacing = facing;
    // A map loaded again under the view (a reload) moves the view and the character.
    if (s_view && MapIsCreated())
        s_view->Start();
}

void GmViewProjectPoint (MathVec3 * point) {
    // Without a view, or with a camera that has no direction, the point is replaced by (0, 0, -1)
    // and the transforms are left alone.
    if (!s_view || EyeOnTarget()) {
        *point = { 0, 0, -1 };
        return;
    }
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    // Loads the camera without the corner check of SetProjection, whose logging would repeat for
    // each point projected.
    LoadCamera(s_view->m_frameId);
    // The point is changed in place, first into the view's space and then through the projection;
    // the order cannot be swapped.
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, point);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, point);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void GmViewGetSize (float size[2]) {
    size[0] = s_state.width;
    size[1] = s_state.height;
}

// Each reason owns one bit, and the child is shown when no bit is left. Hidden for reasons 0 and 2
// the byte is 5; showing it for reason 0 leaves 4, and it stays hidden.
void GmViewSetHide (FrameId view, uint32_t code, bool show, uint32_t reason) {
    ASSERT(code < GM_VIEW_HIDE_CODES && "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    // The byte has room for reasons 0 to 7; a higher bit would be lost in the cast.
    ASSERT(reason < GM_VIEW_SHOW_TYPES && "showType < SHOW_TYPES");
    if (show)
        s_state.hide[code] &= (uint8_t)~(1u << reason);
    else
        s_state.hide[code] |= (uint8_t)(1u << reason);
    // The bit is recorded even when the child does not exist, so whoever creates it later can find
    // out that it should be hidden.
    if (const FrameId child = FrameGetChild(view, code))
        FrameShow(child, s_state.hide[code] == 0);
}

void GmViewSetHideRange (FrameId view, uint32_t reason, bool show) {
    uint32_t first, last;
    // The two reasons here each have their fixed range; another one asserts and changes nothing.
    switch (reason) {
        case GM_VIEW_HIDE_CINEMATIC:
            first = ENTRY_FIRST_HIDDEN, last = ENTRY_LAST_HIDDEN;
            break;
        case GM_VIEW_HIDE_WORLD_MAP:
            first = WORLD_MAP_FIRST_HIDDEN, last = WORLD_MAP_LAST_HIDDEN;
            break;
        default:
            ErrAssert("No valid case for switch variable 'showType'", __FILE__, __LINE__);
            return;
    }
    for (uint32_t code = first; code <= last; ++code)
        GmViewSetHide(view, code, show, reason);
    // Observers' further party windows follow the party window.
    if (!GmViewIsObserving())
        return;
    // These windows share the code GM_VIEW_HIDE_CODES, which is one past the table. They have no
    // byte of their own, so the children are searched and the party's byte decides.
    for (FrameId child = FrameGetRelative(view, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(view, FRAME_REL_CHILD_NEXT, child))
        if (FrameGetChildCode(child) == GM_VIEW_HIDE_CODES)
            FrameShow(child, s_state.hide[GM_VIEW_CHILD_PARTY] == 0);
}

bool GmViewIsWorldMapShown (FrameId) {
    return (s_state.flags & GM_VIEW_FLAG_WORLD_MAP_SHOWN) != 0;
}

// Opening does nothing for a map that is opening or shown, and turns one that is closing back.
// Closing does nothing without a map.
void GmViewShowWorldMap (FrameId view, bool show) {
    FrameId map = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP);
    if (show) {
        if (!map) {
            // The world of the last map the player entered as a player.
            const uint32_t own = MissionCliGetOwnMapId();
            const uint32_t world = own < MISSIONS ? ConstMissionGetClientData(own).world : 0;
            map = FrameCreate(view, WORLD_MAP_STYLE, GM_VIEW_CHILD_WORLD_MAP, GmMapWorldProc, (void *)(uintptr_t)world,
                nullptr);
            // A new map starts invisible, so that it does not flash at full opacity before the
            // fade sets in.
            FrameSetOpacity(map, 0);
        }
        else if (FrameGetUserData(map) != WORLD_MAP_CLOSING)
            return;
        FrameSetUserData(map, WORLD_MAP_OPENING);
        FrameFade(map, 0, 1, WORLD_MAP_FADE, FRAME_FADE_FLAG_FROM_SOURCE);
        // As long as the fade, so that the children disappear when the map is opaque and not while
        // they can still be seen through it.
        FrameTimerSet(view, TIMER_WORLD_MAP, WORLD_MAP_FADE);
        FrameSendMsg(map, GM_MAP_WORLD_MSG_SHOW, (void *)(uintptr_t)1, nullptr);
        return;
    }
    if (!map)
        return;
    // A map still opening has hidden nothing yet, so stopping its timer is enough. One that is
    // shown must clear the flag and give back the hidden children, which then reappear as it fades
    // out.
    const uint32_t state = FrameGetUserData(map);
    if (state == WORLD_MAP_OPENING)
        FrameTimerKill(view, TIMER_WORLD_MAP);
    else if (state == WORLD_MAP_SHOWN) {
        s_state.flags &= ~GM_VIEW_FLAG_WORLD_MAP_SHOWN;
        GmViewSetHideRange(view, GM_VIEW_HIDE_WORLD_MAP, true);
    }
    FrameSendMsg(map, GM_MAP_WORLD_MSG_SHOW, nullptr, nullptr);
    // Marked as closing because the frame lives on until the fade ends. GmViewToggleWorldMap
    // relies on this to open it again in the meantime.
    FrameSetUserData(map, WORLD_MAP_CLOSING);
    FrameFade(map, 1, 0, WORLD_MAP_FADE, FRAME_FADE_FLAG_DESTROY | FRAME_FADE_FLAG_FROM_SOURCE);
}

void GmViewToggleWorldMap (FrameId view) {
    const FrameId map = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP);
    // A map that is closing counts as closed, so a second key press during the fade brings it
    // back.
    GmViewShowWorldMap(view, !map || FrameGetUserData(map) == WORLD_MAP_CLOSING);
}

// Each key toggles its own dialog: an open one is destroyed, otherwise it is created under the
// child code that the next press looks for.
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
