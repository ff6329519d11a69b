// The compass frame (compass.h): its object, the shared geometry, the per-frame update,
// the messages and the rose.
#include "vd/ui/game/compass/compassint.h"
#include <cmath>
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/agent/agent.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uismooth.h"
#include "vd/ui/uitip.h"

namespace {

const float    INF                  = std::numeric_limits<float>::infinity();
// The frame is 1.1 times as high as it is wide. The round map takes a square of it and the rest is
// a strip at low y: in a frame of 200 by 220 the square runs from y 20 to y 220.
const float    TALL                 = 1.1f;
const float    FOLLOW_SECONDS       = 0.5f;
// Compared with the squared horizontal length of the look vector. The root is about 0.032, so a
// unit vector within roughly 1.8 degrees of the vertical counts as having no direction.
const float    LOOK_MIN_SQ          = 0.001f;
// How long a first key press waits for a second one. A single press therefore takes effect this
// much later, from KeyTimer.
const float    KEY_DOUBLE_SECONDS   = 0.2f;
const uint32_t KEY_TIMER            = 0;
// Given to FrameDragBegin and compared with drag.value afterwards, so DRAG_END and DROP_QUERY
// leave drags of another kind alone.
const uint32_t DRAG_KIND_FLAG       = 0;
const uint32_t MOUSE_FLAGS          = 8;
const uint32_t ART_RING_BUTTONS     = 256681;
const uint32_t ART_FLAG_ICONS       = 256682;
const uint32_t ART_ROSE[3]          = { 143016, 143015, 143017 };
const uint32_t CURSOR_HERO          = 265538;
const uint32_t CURSOR_HERO2         = 265540;
const uint32_t CURSOR_HERO3         = 265542;
const uint32_t CURSOR_PARTY         = 265536;
const unsigned LAYER_ROSE           = 5;
const unsigned LAYER_MAP            = 4;
const uint32_t MODEL_LAYER          = 6;
const uint32_t MATERIAL_FLAGS       = 992;

// A change of these leads to a redraw, and the render then runs Layout again, which is where the
// AI ring is created once heroes or henchmen make it wanted.
const uint32_t UI_MSG_PARTY_CHANGED[] = { PARTY_UI_MSG_HENCH_ADDED, PARTY_UI_MSG_HENCH_REMOVED, PARTY_UI_MSG_HERO_ADDED,
                                          PARTY_UI_MSG_HERO_REMOVED, PARTY_UI_MSG_LEADER };
const uint32_t UI_MSG_QUEST[]       = { CHAR_UI_MSG_QUEST_ADDED, CHAR_UI_MSG_QUEST_CLEARED, CHAR_UI_MSG_QUEST_MARKER,
                                        CHAR_UI_MSG_QUEST_REMOVED, CHAR_UI_MSG_QUEST_ACTIVATED, CHAR_UI_MSG_QUEST_MARKED };

// The layers being rebuilt by the render message under way (parts add only to those).
uint32_t s_renderLayers;

} // namespace

//============================================================================
// The rose
//============================================================================
class CCompassModel {
public:
    // Builds one quad with three texture layers. If the material cannot be made, m_model stays
    // null and the object still works as an empty one: SetRect just stores the rect and Turn does
    // nothing.
    explicit CCompassModel (const CompassRect & rect) {
        HGrTexture textures[3];
        for (unsigned i = 0; i < 3; ++i)
            textures[i] = CompassArtTexture(ART_ROSE[i], 16);
        const uint32_t ops[3] = { 7, 7, 14 }, args[3] = { 2432, 2432, 1051008 };
        HGrMaterial material = GrMaterialCreate(3, textures, ops, args, nullptr, nullptr, MATERIAL_FLAGS, 15);
        // The local texture handles are given up here whether or not the material was made, so no
        // path leaves them open.
        for (HGrTexture t : textures)
            GrTextureDestroy(t);
        m_model = material ? GrBuildRectModel(0, 0, 1, 1, 0, COMPASS_LAYOUT_CENTRED, material) : nullptr;
        GrMaterialDestroy(material);
        if (m_model) {
            GrModelSetLayer(m_model, MODEL_LAYER);
            // Transform 1, a fixed turn about the centre. The material names no transform
            // per layer, so all three layers take transform 0 and turn with the view; the
            // round rim and mask look the same either way.
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            // This is the matrix Turn produces for the direction (0, 1): the first axis kept, the
            // second flipped, both moved by 0.5.
            const float r0[4] = { 1, 0, 0, 0.5f }, r1[4] = { 0, -1, 0, 0.5f }, r2[4] = { 0, 0, 1, 0 };
            GrTransformMultiply(GR_TRANSFORM_TEXTURE, r0, r1, r2);
            GrTransformScale(GR_TRANSFORM_TEXTURE, 0.5f);
            GrModelSetTextureTransform(m_model, 1);
        }
        SetRect(rect);
    }
    ~CCompassModel () { CompassCloseModel(&m_model); }
    // The quad was built as the square from 0 to 1, so scaling by the width and moving to (x0, y0)
    // puts it in place. The width serves both axes, so the rect is taken to be square.
    void SetRect (const CompassRect & rect) {
        m_rect = rect;
        if (!m_model)
            return;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, { rect.x0, rect.y0, 0 });
        GrTransformScale(GR_TRANSFORM_WORLD, rect.Width());
        GrModelSetTransform(m_model, 0);
    }
    // The direction has to be of unit length, because its parts go straight into the matrix and
    // any other length would also scale the picture. North up, (0, 1), gives the rows (1, 0) and
    // (0, -1).
    void Turn (const MathVec2 & dir) {
        CompassSetTextureTurn(m_model, dir.y, dir.x, dir.x, -dir.y, 0.5f, 0.5f, 0.5f);
    }
    HGrModel Model () const { return m_model; }
private:
    HGrModel    m_model = nullptr;
    CompassRect m_rect;
};

//============================================================================
// The compass object
//============================================================================
struct CCompass : public UiCtlInstance {
    ~CCompass ();
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    uint32_t Render (const FrameMsgHdr & hdr, void * data, void * result);
    bool     OnFrameMsg (uint32_t msgId, void * data);
    bool     OnPointerMsg (uint32_t msgId, void * data);
    bool     OnDragMsg (uint32_t msgId, void * data);
    bool     OnCompassMsg (uint32_t msgId, void * data, uint32_t * answer);
    bool     OnWorldMsg (uint32_t msgId, void * data);

    // The flag being placed: 0 for the whole party, from 1 up for a hero's slot, or
    // COMPASS_MODE_NONE when nothing is being placed. The AI ring is drawn from it.
    uint32_t            mode = COMPASS_MODE_NONE;
    // The last usable look direction of the camera. It keeps its value while the camera looks
    // straight up or down, so the map does not jump.
    MathVec2            dir = { 0, 1 };
    // The key pressed once and still waiting for its timer. It must go back to COMPASS_MODE_NONE
    // whenever the timer is killed without being set again.
    uint32_t            keyFlag = COMPASS_MODE_NONE;
    uint32_t            hoveredMarker = 0;
    SmoothFollower2     follower = { FOLLOW_SECONDS, {}, {}, {} };
    CCompassAiControl * ai = nullptr;
    CCompassCanvas *    canvas = nullptr;
    CCompassModel *     rose = nullptr;
    CCompassMap *       map = nullptr;
    CCompassMarkers *   markers = nullptr;
    CCompassTarget *    target = nullptr;
    HFrameImageList     ringImages = nullptr;
    HFrameImageList     flagImages = nullptr;
    // Asks the next CompassTick to begin a flag drag. Handlers set this instead of starting the
    // drag themselves, so it begins after they have returned.
    bool                dragRequest = false;
    CompassRect         rect = {};
    MathVec2            pos = {};
    // The direction at the top of the compass: dir, or (0, 1) when the north-up preference is set.
    MathVec2            shownDir = { 0, 1 };
};

namespace {

#if defined(VD_TEST_BUILD)
TArray<CCompass *> s_compasses;
CCompassMapBits * (* s_makeMapBits) () = nullptr;
#endif

void CompassTick (CCompass * c, float seconds);

// The AI ring needs a map and someone to command. Own heroes are enough by themselves; otherwise
// the player must lead a party that has heroes or henchmen.
bool AiWanted () {
    if (!MissionCliGetMap())
        return false;
    if (CharCliHeroGetCount())
        return true;
    const uint32_t party = PartyCliGetPartyId();
    return PartyCliIsLeader() && (PartyCliPartyGetHeroCount(party) || PartyCliPartyGetHenchmanCount(party));
}

// Runs on each render, creating a part the first time and resizing it afterwards. Markers, rose,
// map, target and canvas are all there once it returns, which CompassTick relies on when it tests
// the map pointer alone. The AI ring is optional: AiWanted is asked again on each render until it
// exists, and after that the ring stays for the life of the compass.
void Layout (CCompass * c, float width, float height) {
    CompassRectFromFrame(width, height, &c->rect);
    const float s = c->rect.Size();
    if (c->ai)
        c->ai->SetSize(s);
    else if (AiWanted())
        c->ai = new CCompassAiControl(s, (HFrameImageList)HandleDuplicate((HHandle)c->ringImages));
    if (!c->markers)
        c->markers = new CCompassMarkers(c->rect);
    else
        c->markers->SetRect(c->rect);
    if (!c->rose)
        c->rose = new CCompassModel(c->rect);
    else
        c->rose->SetRect(c->rect);
    if (!c->map) {
        CCompassMapBits * bits = nullptr;
#if defined(VD_TEST_BUILD)
        if (s_makeMapBits)
            bits = s_makeMapBits();
#endif
        c->map = new CCompassMap(c->rect, bits);
    }
    else
        c->map->SetRect(c->rect);
    if (!c->target)
        c->target = new CCompassTarget(c->m_frameId, c->rect);
    else
        c->target->SetRect(c->rect);
    if (!c->canvas)
        c->canvas = new CCompassCanvas(c->m_frameId, c->rect, (HFrameImageList)HandleDuplicate((HHandle)c->flagImages));
    else
        c->canvas->SetRect(c->rect);
}

// Must run while s_renderLayers is set, since CompassContentAdd and CompassContentWanted answer
// from it.
void AddContent (CCompass * c) {
    if (c->ai)
        c->ai->Draw(c->m_frameId, c->mode);
    if (c->markers)
        c->markers->AddContent(c->m_frameId);
    if (c->canvas)
        c->canvas->AddContent(c->m_frameId);
    if (c->rose)
        CompassContentAdd(c->m_frameId, c->rose->Model(), LAYER_ROSE);
    if (c->map)
        CompassContentAdd(c->m_frameId, c->map->Model(), LAYER_MAP);
    if (c->target)
        c->target->AddContent(c->m_frameId);
}

// Brings all parts to the present view: first the position, then the direction, then each part
// with the same pair, so that map, markers and rose stay aligned. Render calls it with 0 seconds
// to give new or resized parts a view at once without advancing the easing.
void CompassTick (CCompass * c, float seconds) {
    if (c->dragRequest) {
        // Cleared before the drag begins, so one request starts one drag.
        c->dragRequest = false;
        FrameDragBegin(c->m_frameId, 0, 1, DRAG_KIND_FLAG, nullptr, 0);
        FrameInvalidateContent(c->m_frameId);
    }
    // Before the first render there are no parts; from then on the map stands for canvas, rose,
    // target and markers as well.
    if (!c->map)
        return;
    // Starts from the last target, so with neither a valid focus agent nor a focus marker the
    // compass stays where it was.
    MathVec2 target = c->follower.target;
    const AgentId focus = AvGetFocusAgent();
    CharCliMarkerView marker;
    if (focus && AvValidate(focus)) {
        MathVec3 p;
        AvGetPosition(&p, focus);
        target = { p.x, p.y };
    }
    else if (const uint32_t id = AvGetFocusMarker(); id && CharCliMarkerGet(id, &marker))
        target = { marker.x, marker.y };
    c->follower.target = target;
    // An observer's focus can jump from one agent to another, so the view glides there; otherwise
    // the value is set outright and the compass stays exactly on its focus.
    if (MissionCliIsObserver())
        UiSmoothDamp2(&c->follower, seconds);
    else
        c->follower.value = target;
    c->pos = c->follower.value;
    MathVec2 look;
    // On failure dir is left alone and the previous direction stays in force.
    if (CompassLookDir(&look))
        c->dir = look;
    const MathVec2 d = PrefGetFlag(COMPASS_PREF_NORTH_UP) ? MathVec2{ 0, 1 } : c->dir;
    c->shownDir = d;
    c->canvas->Update(c->pos, d);
    c->rose->Turn(d);
    c->map->Update(c->pos, d);
    // The target gets both the direction shown and the real look direction; the two differ when
    // north is up.
    c->target->Update(c->pos, d, c->dir, seconds);
    c->markers->Update(c->pos, d);
}


//============================================================================
// Placing flags
//============================================================================
void SendFlag (uint32_t mode, const MapPoint & point) {
    if (mode == 0) {
        CharCliCompassFlagAll(point);
        return;
    }
    if (mode >= AI_COMMAND_FLAGS)
        return;
    if (const uint32_t agent = CompassAiHeroAgent(mode))
        CharCliCompassFlagAgent(agent, point);
    else
        LogMsgSrc(2, __FILE__, __LINE__, "Compass: no hero %u for a flag", mode);
}

// Clears flag n, or every flag for COMPASS_MODE_NONE. Flags that are not set are skipped, so no
// needless message goes out.
void ClearFlag (unsigned n) {
    // An infinite position on plane 0 means no flag. FlagMoved reads the same form as a removal.
    const MapPoint none = { INF, INF, 0, 0 };
    for (unsigned i = 0; i < AI_COMMAND_FLAGS; ++i)
        if ((n == COMPASS_MODE_NONE || n == i) && CompassIsFlagSet(i))
            SendFlag(i, none);
}

// The redraw is needed because the ring's buttons are drawn from the mode. A drag under way goes
// on; EndPlacing is the one that cancels it too.
void SetMode (CCompass * c, uint32_t mode) {
    c->mode = mode;
    FrameInvalidateContent(c->m_frameId);
}

void EndPlacing (CCompass * c) {
    SetMode(c, COMPASS_MODE_NONE);
    FrameDragCancel();
}

struct Press { unsigned button; bool clear; bool blocked; };

// Finds what lies under a point on the ring. It is blocked when the button is not available or
// when the clear button has nothing to clear. Without a ring the result is no button and not
// blocked, so a drop can still fall through to the markers and the disc.
Press AiPress (const CCompass * c, float x, float y) {
    Press p = { COMPASS_AI_NONE, false, false };
    if (!c->ai)
        return p;
    CompassAiHitTest(c->ai->Side(), x, y, &p.button, &p.clear);
    p.blocked = (p.button != COMPASS_AI_NONE && !CompassAiIsAvailable(p.button)) || (p.clear && !CompassIsFlagSet(8));
    return p;
}

// The ring acts on release. With no mode set, releasing on button 2 sets mode 2 and requests a
// drag, which the next tick begins. With a mode already set, just the mode changes and no second
// drag is requested. A release off the buttons cancels the drag and ends placing.
void ButtonUp (CCompass * c, float x, float y) {
    const Press p = AiPress(c, x, y);
    // The button number is used directly as the mode, so COMPASS_AI_NONE and COMPASS_MODE_NONE
    // have to be the same value.
    uint32_t f = p.button;
    if (p.blocked)
        f = COMPASS_MODE_NONE;
    else if (p.clear)
        ClearFlag(COMPASS_MODE_NONE);
    else if (f == COMPASS_MODE_NONE)
        FrameDragCancel();
    else if (c->mode == COMPASS_MODE_NONE)
        c->dragRequest = true;
    SetMode(c, f);
}

// A drop is tried against the ring, then the markers, then the disc, because they can overlap and
// the first match wins. A drop that matches none leaves the mode as it is.
void DropOnCompass (CCompass * c, const FrameDragMsg & drop) {
    const Press p = AiPress(c, drop.x, drop.y);
    // With drop.flag set, a drop on an available button clears that button's flag instead of
    // choosing it. A blocked spot clears nothing, but still ends placing.
    if (p.blocked || p.clear || drop.flag) {
        if (!p.blocked)
            ClearFlag(p.clear ? COMPASS_MODE_NONE : p.button);
        SetMode(c, COMPASS_MODE_NONE);
        return;
    }
    if (p.button != COMPASS_AI_NONE) {
        // Dropping on the button already chosen switches it off. Another button becomes the mode,
        // and a new drag is requested to carry its flag.
        if (p.button == c->mode)
            SetMode(c, COMPASS_MODE_NONE);
        else {
            c->dragRequest = true;
            SetMode(c, p.button);
        }
        return;
    }
    const float q[2] = { drop.x, drop.y };
    CharCliMarkerView marker;
    const uint32_t id = c->markers ? c->markers->HitTest(q) : 0;
    if (id && CharCliMarkerGet(id, &marker)) {
        // The flag snaps to the marker's own position and plane rather than to the point under the
        // mouse.
        if (c->mode != COMPASS_MODE_NONE)
            SendFlag(c->mode, { marker.x, marker.y, marker.plane, 0 });
        SetMode(c, COMPASS_MODE_NONE);
        return;
    }
    if (CompassInDisc(c->rect, drop.x, drop.y) && c->mode != COMPASS_MODE_NONE) {
        float w[2];
        CompassToMap(c->rect, q, w);
        SendFlag(c->mode, { w[0], w[1], 0, 0 });
        SetMode(c, COMPASS_MODE_NONE);
    }
}

// Places the flag where the ray through a screen point meets the ground. Placing ends even if the
// ray misses the map, in which case no flag is sent.
void PlaceAtScreen (CCompass * c, const FrameDragMsg & drop) {
    // Tells the sender whether a flag was being placed; it has to be written before the mode is
    // reset below.
    if (drop.answer)
        *(uint32_t *)drop.answer = c->mode != COMPASS_MODE_NONE;
    if (c->mode == COMPASS_MODE_NONE)
        return;
    MathVec3 nearPoint, farPoint, point;
    // The same screen point at depth 0 and depth 1 gives two points in the world, and the line
    // between them is the ray.
    GrTransformUnproject(&nearPoint, drop.x, drop.y, 0);
    GrTransformUnproject(&farPoint, drop.x, drop.y, 1);
    MathVec3 dir = { farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z };
    const float len2 = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    unsigned plane = 0;
    // Two equal points or an overflowed length would give no usable direction, so the query is
    // skipped.
    if (len2 > 0 && std::isfinite(len2)) {
        const float k = MathRecipSqrt(len2);
        dir = { dir.x * k, dir.y * k, dir.z * k };
        if (MapIsCreated() && MapQueryIntersect(nearPoint, dir, &point, &plane))
            SendFlag(c->mode, { point.x, point.y, plane, 0 });
    }
    c->mode = COMPASS_MODE_NONE;
}

// A first press only arms the timer; the choice falls when it runs out or when the key comes
// again. Key 3 pressed once sets mode 3 after 0.2 seconds through KeyTimer. Pressed again within
// that time it clears flag 3, if set, and ends placing. A different key in between takes over the
// wait, and the earlier press is dropped.
void KeyCommand (CCompass * c, uint32_t k) {
    if (!c->ai)
        return;
    // No key means cancel: the pending press and any placing under way both end.
    if (k == COMPASS_MODE_NONE) {
        FrameTimerKill(c->m_frameId, KEY_TIMER);
        if (c->mode != COMPASS_MODE_NONE)
            EndPlacing(c);
        // The timer is gone: a key flag left behind would make the next press of that
        // key read as its second press.
        c->keyFlag = COMPASS_MODE_NONE;
        return;
    }
    ASSERT(k < AI_COMMAND_FLAGS && "aiFlag < AI_COMMAND_FLAGS");
    if (!CompassAiIsAvailable(k))
        return;
    FrameTimerKill(c->m_frameId, KEY_TIMER);
    // The second press in time. If the flag is not set this just disarms the key, and the mode
    // stays as it was.
    if (k == c->keyFlag) {
        if (CompassIsFlagSet(k)) {
            ClearFlag(k);
            EndPlacing(c);
        }
        c->keyFlag = COMPASS_MODE_NONE;
        return;
    }
    FrameTimerSet(c->m_frameId, KEY_TIMER, KEY_DOUBLE_SECONDS);
    c->keyFlag = k;
}

// The wait ran out without a second press. The key works as a switch: it ends placing when its
// flag is already the mode, otherwise it picks that flag, and a drag is requested only if none of
// the flags was being placed before.
void KeyTimer (CCompass * c) {
    if (c->mode == c->keyFlag)
        EndPlacing(c);
    else {
        if (c->mode == COMPASS_MODE_NONE)
            c->dragRequest = true;
        SetMode(c, c->keyFlag);
    }
    c->keyFlag = COMPASS_MODE_NONE;
}

// Shows or removes a flag icon. Agent 0 stands for the party flag in slot 0; any other agent must
// be one of our heroes, whose slots start at 1, so a slot of 0 for an agent means it was not
// found.
void FlagMoved (CCompass * c, uint32_t agent, float x, float y, uint32_t plane) {
    if (!c->canvas)
        return;
    unsigned slot = 0;
    if (agent) {
        slot = CompassAiHeroSlot(agent);
        if (!slot) {
            LogMsgSrc(2, __FILE__, __LINE__, "Compass: a flag for agent %u, who is none of our heroes", agent);
            return;
        }
        if (slot >= AI_COMMAND_FLAGS)
            return;
    }
    // The icon goes away only when both coordinates are not finite and the plane is 0, the form
    // ClearFlag sends. The last argument tells the canvas whether a marker lies near the flag.
    if (std::isfinite(x) || std::isfinite(y) || plane)
        c->canvas->SetFlag(slot, x, y, plane, c->markers && c->markers->Near(x, y) != 0);
    else
        c->canvas->ClearFlagIcon(slot);
    FrameInvalidateContent(c->m_frameId);
}

// Slots 2 and 3 have cursors of their own, and slots 1 and 4 upwards share one. Mode 0 gets the
// party cursor, as does anything out of range.
uint32_t DragCursor (uint32_t mode) {
    if (mode == 2)
        return CURSOR_HERO2;
    if (mode == 3)
        return CURSOR_HERO3;
    if (mode == 1 || (mode >= 4 && mode < AI_COMMAND_FLAGS))
        return CURSOR_HERO;
    return CURSOR_PARTY;
}

// Shows the name of the marker under a dragged flag. The hover mark is refreshed on each call, but
// the tip is rebuilt only when another marker is hit, so small moves over one marker cost little.
void MarkerTip (CCompass * c, float x, float y) {
    if (!c->markers)
        return;
    float point[2];
    const float q[2] = { x, y };
    const uint32_t hit = c->markers->HitTest(q, point);
    c->markers->SetHovered(hit);
    if (hit == c->hoveredMarker)
        return;
    c->hoveredMarker = hit;
    CharCliMarkerView marker;
    if (!hit) {
        FrameClearTip(c->m_frameId);
        return;
    }
    if (!CharCliMarkerGet(hit, &marker) || !marker.name || !marker.name[0])
        return;
    // The length is in bytes and counts the terminator: a name of 5 characters gives 6 times
    // sizeof(wchar_t).
    FrameSetTip(c->m_frameId, 0, UiTipProc, marker.name, (StrLen(marker.name) + 1) * (unsigned)sizeof(wchar_t));
    FramePointF origin;
    FrameMapPointBetween(&origin, c->m_frameId, { 0, 0 }, 0);
    FrameSizeF root;
    FrameGetRootSize(&root);
    // The tip opens towards the middle of the screen, judged by which quarter the compass's origin
    // is in.
    const bool left = origin.x < root.w / 2, upper = origin.y > root.h / 2;
    // Gives 10 for left and 12 for right, less 7 in the upper half, so the four corners map to 10,
    // 12, 3 and 5.
    uint32_t option = left ? 10 : 12;
    if (upper)
        option -= 7;
    // Subtracting the mouse position ties the tip to the marker's point instead of the pointer;
    // the 12 units push it clear of the icon, towards the middle.
    const FramePointF offset = { point[0] - x + (left ? 12.0f : -12.0f), point[1] - y + (upper ? -12.0f : 12.0f) };
    FrameSetTipOptions(c->m_frameId, option, 3, &offset);
}

} // namespace

//============================================================================
// Geometry
//============================================================================
void CompassMeasure (float width, float height, float out[2]) {
    if (height < width * TALL) {
        out[0] = height / TALL;
        out[1] = height;
    }
    else if (width < height / TALL) {
        out[0] = width;
        out[1] = width * TALL;
    }
    else {
        out[0] = width;
        out[1] = height;
    }
}

// Puts the square for the map at the high end of y. A frame of 200 by 220 gives x from 0 to 200
// and y from 20 to 220.
void CompassRectFromFrame (float width, float height, CompassRect * out) {
    const float s = std::min(height / TALL, width);
    *out = { 0, height - s, height / TALL, height };
}

// Turns a map position into a point on the compass, with dir pointing along +y and pos at the
// centre. For dir (1, 0), a point 0.3 units ahead in x lands at (0.5, 0.8) of the rect, or (100,
// 160) at size 200. The rect's origin is not added. The result tells whether the point lay within
// radius, even when it was clamped.
bool CompassToCompass (const CompassRect & rect, const MathVec2 & pos, const MathVec2 & dir, float mx, float my,
    float radius, bool clamp, float out[2]) {
    float e = (mx - pos.x) / COMPASS_UNIT, f = (my - pos.y) / COMPASS_UNIT;
    const float d2 = e * e + f * f;
    const bool inside = d2 <= radius * radius;
    if (!inside && clamp) {
        // Pulls the point onto the circle without changing its bearing: (0.6, 0.8) with radius 0.5
        // becomes (0.3, 0.4). The distance cannot be 0 here, since it is greater than the radius.
        const float k = radius / sqrtf(d2);
        e *= k;
        f *= k;
    }
    out[0] = (e * dir.y - f * dir.x + 0.5f) * rect.Width();
    out[1] = (e * dir.x + f * dir.y + 0.5f) * rect.Height();
    return inside;
}

// The inverse of CompassToCompass for a unit look, except that here y0 is taken off first; x0 is
// not, as CompassRectFromFrame sets it to 0. In a square from y 20 to 220, the point (100, 180)
// with look (1, 0) gives a = 0 and b = 0.3, hence 0.3 units from the focus along x.
void CompassToMapAt (const CompassRect & rect, const float q[2], const MathVec2 & focus, const MathVec2 & look,
    float out[2]) {
    const float a = q[0] / rect.Width() - 0.5f, b = (q[1] - rect.y0) / rect.Height() - 0.5f;
    const float c = look.x, d = look.y;
    out[0] = (d * a + c * b) * COMPASS_UNIT + focus.x;
    out[1] = (b * d - c * a) * COMPASS_UNIT + focus.y;
}

// Takes focus and look from the agent and the camera at the moment of the call, so it needs no
// compass object. Without a focus agent the centre is the map's origin, and without a horizontal
// look it falls back to north.
void CompassToMap (const CompassRect & rect, const float q[2], float out[2]) {
    MathVec2 focus = {};
    if (const AgentId agent = AvGetFocusAgent()) {
        MathVec3 p;
        AvGetPosition(&p, agent);
        focus = { p.x, p.y };
    }
    MathVec2 look = { 0, 1 };
    if (!PrefGetFlag(COMPASS_PREF_NORTH_UP)) {
        MathVec3 v;
        GmCamGetLookVector(&v, false);
        const float len = sqrtf(v.x * v.x + v.y * v.y);
        if (len > 0)
            look = { v.x / len, v.y / len };
    }
    CompassToMapAt(rect, q, focus, look, out);
}

// Works in fractions of the rect from its centre. The sum is not rooted, so COMPASS_DISC_HIT is a
// squared radius: the middle of an edge would give 0.25.
bool CompassInDisc (const CompassRect & rect, float x, float y) {
    const float a = (x - rect.x0) / rect.Width() - 0.5f, b = (y - rect.y0) / rect.Height() - 0.5f;
    return a * a + b * b < COMPASS_DISC_HIT;
}

bool CompassLookDir (MathVec2 * out) {
    MathVec3 v;
    GmCamGetLookVector(&v, false);
    return CompassLookDirFrom(v, out);
}

bool CompassLookDirFrom (const MathVec3 & v, MathVec2 * out) {
    const float len2 = v.x * v.x + v.y * v.y;
    // Written as a negated test so that a NaN length fails too. On failure out is not touched,
    // which lets the caller keep its old direction.
    if (!(len2 > LOOK_MIN_SQ))
        return false;
    const float len = sqrtf(len2);
    *out = { v.x / len, v.y / len };
    return true;
}

// Coefficients of the Catmull-Rom curve from p1 to p2: the point at t is a t^3 + b t^2 + c t + p1,
// with p1 added by the caller. For the values 0, 0, 1, 1 this gives a = -1, b = 1.5 and c = 0.5,
// which add up to 1, so t = 1 lands on p2.
void CompassSplineCoeffs (const MathVec2 & p0, const MathVec2 & p1, const MathVec2 & p2, const MathVec2 & p3,
    MathVec2 * a, MathVec2 * b, MathVec2 * c) {
    *a = { (3 * p1.x + p3.x - p0.x - 3 * p2.x) / 2, (3 * p1.y + p3.y - p0.y - 3 * p2.y) / 2 };
    *b = { 2 * p2.x + p0.x - (5 * p1.x + p3.x) / 2, 2 * p2.y + p0.y - (5 * p1.y + p3.y) / 2 };
    *c = { (p2.x - p0.x) / 2, (p2.y - p0.y) / 2 };
}

HGrTexture CompassArtTexture (uint32_t fileId, uint32_t flags) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// Takes over the texture: it is destroyed here even if no material comes of it, so the caller must
// not use it again. The caller owns the material returned.
HGrMaterial CompassMaterial (HGrTexture texture, uint32_t op, uint32_t arg, uint32_t sort) {
    HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, sort)
        : nullptr;
    GrTextureDestroy(texture);
    return material;
}

// Goes from file to texture to material to model, and a failure at any step comes out as null. The
// quad is centred on the origin, so it can be turned and scaled about its middle.
// CompassCloseModel releases the result.
HGrModel CompassQuadModel (uint32_t fileId, uint32_t texFlags, uint32_t op, uint32_t arg, uint32_t sort) {
    HGrMaterial material = CompassMaterial(CompassArtTexture(fileId, texFlags), op, arg, sort);
    HGrModel model = material ? GrBuildRectModel(-0.5f, -0.5f, 0.5f, 0.5f, 0, GR_BUILD_LAYOUT_UNIT, material) : nullptr;
    GrMaterialDestroy(material);
    if (model)
        GrModelSetLayer(model, MODEL_LAYER);
    return model;
}

// Resets the caller's pointer, so closing twice does no harm.
void CompassCloseModel (HGrModel * model) {
    if (*model)
        HandleClose((HHandle)*model);
    *model = nullptr;
}

// The texture transform is shared by all callers and must start from identity, or the previous
// model's turn would be carried over. The result goes to transform 0; the rose keeps its fixed one
// in 1.
void CompassSetTextureTurn (HGrModel model, float a, float b, float c, float d, float tx, float ty, float scale) {
    if (!model)
        return;
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    const float r0[4] = { a, b, 0, tx }, r1[4] = { c, d, 0, ty }, r2[4] = { 0, 0, 1, 0 };
    GrTransformMultiply(GR_TRANSFORM_TEXTURE, r0, r1, r2);
    GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
    GrModelSetTextureTransform(model, 0);
}

// Layers are bits: with layers 4 and 5 being rebuilt the mask is 16 + 32 = 48. Outside a render
// the mask is 0 and nothing is added, and a null model is skipped, so callers need no test of
// their own.
void CompassContentAdd (FrameId frame, HGrModel model, unsigned layer) {
    if (model && (s_renderLayers & 1u << layer))
        FrameContentSetModels(frame, 1, &model, layer);
}

bool CompassContentWanted (unsigned layer) {
    return (s_renderLayers & 1u << layer) != 0;
}

//============================================================================
// The procedure
//============================================================================
void CCompass::OnCreate (void *) {
    // The ring's buttons keep 4 bits a channel; the flag icons stay compressed.
    ringImages = UiArtCreateImageList({ ART_RING_BUTTONS, GR_FORMAT_ARGB4444, 7, 18, { 64, 64 }, { 256, 512 }, 27 });
    flagImages = UiArtCreateImageList({ ART_FLAG_ICONS, GR_FORMAT_DXT3, 7, 18, { 32, 32 }, { 128, 64 }, 8 });
    FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
    // Each of these has its case in OnWorldMsg. A new broadcast has to be added in both places to
    // reach the compass.
    const uint32_t own[] = { CHAR_UI_MSG_MINIMAP_DRAW, CHAR_UI_MSG_MINIMAP_PING, PARTY_UI_MSG_PLAYER_VALUE,
        CHAR_UI_MSG_EXPLORED_MARKED, CHAR_UI_MSG_MARKER_CHANGED, CHAR_UI_MSG_HERO_MOVE_POINT,
        CHAR_UI_MSG_QUEST_FOCUS };
    for (uint32_t msg : own)
        FrameSubscribeMsg(m_frameId, msg);
    for (uint32_t msg : UI_MSG_PARTY_CHANGED)
        FrameSubscribeMsg(m_frameId, msg);
    for (uint32_t msg : UI_MSG_QUEST)
        FrameSubscribeMsg(m_frameId, msg);
    FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
#if defined(VD_TEST_BUILD)
    s_compasses.Add(this);
#endif
}

// The parts go first, then the compass's own handles to the image lists. Parts never created are
// null, which delete accepts.
CCompass::~CCompass () {
    delete canvas;
    delete rose;
    delete map;
    delete target;
    delete markers;
    delete ai;
    if (ringImages)
        FrameImageListDestroy(ringImages);
    if (flagImages)
        FrameImageListDestroy(flagImages);
#if defined(VD_TEST_BUILD)
    for (unsigned i = 0; i < s_compasses.Count(); ++i) {
        if (s_compasses[i] == this) {
            // The last entry fills the gap, so the list does not keep its order.
            s_compasses[i] = s_compasses.Last();
            s_compasses.Pop();
            break;
        }
    }
#endif
}

// The base renders first; the parts then lay themselves out for the size it was given
// and add to the layers being rebuilt.
uint32_t CCompass::Render (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameRenderMsg * render = (const FrameRenderMsg *)data;
    const uint32_t handled = FrameDefProc(hdr, data, result);
    if (!render)
        return handled;
    Layout(this, render->width, render->height);
    s_renderLayers = render->layers;
    AddContent(this);
    // Reset so that content added outside a render is refused.
    s_renderLayers = 0;
    CompassTick(this, 0);
    return handled;
}

// The messages the compass answers stop here; the rest go on to the base.
uint32_t CCompass::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER)
        return Render(hdr, data, result);
    // Ids below FRAME_MSG_EX belong to the frame system; those above are tried as compass messages
    // first and as world broadcasts second.
    const bool answered = hdr.msgId < FRAME_MSG_EX ? OnFrameMsg(hdr.msgId, data)
        : OnCompassMsg(hdr.msgId, data, (uint32_t *)result) || OnWorldMsg(hdr.msgId, data);
    return answered ? 0 : UiCtlInstance::OnMsg(hdr, data, result);
}

bool CCompass::OnFrameMsg (uint32_t msgId, void * data) {
    switch (msgId) {
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & m = *(const FrameMsgMeasure *)data;
            float size[2];
            CompassMeasure(m.width, m.height, size);
            *m.answer = { size[0], size[1] };
            return true;
        }
        case FRAME_MSG_TIMER:
            if (((const FrameMsgTimer *)data)->code == KEY_TIMER)
                KeyTimer(this);
            return true;
        case FRAME_MSG_BEFORE_DRAW:
            // Missing data counts as no time passed: the view is still refreshed, but the
            // observer's easing stands still.
            CompassTick(this, data ? ((const FrameMsgBeforeDraw *)data)->elapsed : 0);
            return true;
        default:
            return OnPointerMsg(msgId, data) || OnDragMsg(msgId, data);
    }
}

// The mouse: the hit test, drawing on the canvas and the AI buttons.
bool CCompass::OnPointerMsg (uint32_t msgId, void * data) {
    switch (msgId) {
        case FRAME_MSG_HIT_CLIENT: {
            const FrameMsgHit & hit = *(const FrameMsgHit *)data;
            // Before the first render there is no geometry to test against, and the answer is left
            // as the sender set it.
            if (!canvas)
                return true;
            const float q[2] = { hit.x, hit.y };
            bool on = CompassInDisc(rect, hit.x, hit.y);
            if (ai) {
                unsigned button;
                bool clear;
                CompassAiHitTest(ai->Side(), hit.x, hit.y, &button, &clear);
                // A button still marked as hovered makes the whole frame count as hit, so the
                // compass still claims a point the mouse has just moved off to. The clear button
                // counts only while it has something to clear.
                on = on || button != COMPASS_AI_NONE || (clear && CompassIsFlagSet(8))
                    || ai->HoveredButton() != COMPASS_AI_NONE || ai->ClearHovered()
                    || CompassAiOnRing(ai->Side(), hit.x, hit.y);
            }
            if (markers && markers->HitTest(q))
                on = true;
            *hit.answer = on ? 1 : 0;
            return true;
        }
        case FRAME_MSG_BUTTON_DOWN: {
            const FrameMouseMsg & m = *(const FrameMouseMsg *)data;
            if (!std::isfinite(m.x) || !std::isfinite(m.y) || m.button != 0 || !canvas)
                return true;
            if (ai) {
                unsigned button;
                bool clear;
                CompassAiHitTest(ai->Side(), m.x, m.y, &button, &clear);
                // A press on a live button starts no stroke; the button acts on release. A clear
                // button with nothing to clear is treated like the map below it, so drawing can
                // start there.
                if (button != COMPASS_AI_NONE || (clear && CompassIsFlagSet(8)))
                    return true;
            }
            const float q[2] = { m.x, m.y };
            canvas->Begin(q);
            return true;
        }
        case FRAME_MSG_MOUSE_OVER:
            // Null data means the mouse has left. The redraw is needed only if a button was marked
            // as hovered.
            if (!data && ai && ai->Leave())
                FrameInvalidateContent(m_frameId);
            return true;
        case FRAME_MSG_MOUSE_MOVE: {
            const FrameMouseMsg & m = *(const FrameMouseMsg *)data;
            if (!std::isfinite(m.x) || !std::isfinite(m.y))
                return true;
            const float q[2] = { m.x, m.y };
            if (ai && ai->Hover(q))
                FrameInvalidateContent(m_frameId);
            if (canvas)
                canvas->AddPoint(q);
            return true;
        }
        case FRAME_MSG_BUTTON_UP: {
            const FrameMouseMsg & m = *(const FrameMouseMsg *)data;
            if (!std::isfinite(m.x) || !std::isfinite(m.y))
                return true;
            // A click overrides a key press still waiting; otherwise its timer would change the
            // mode again shortly afterwards.
            keyFlag = COMPASS_MODE_NONE;
            FrameTimerKill(m_frameId, KEY_TIMER);
            if (ai)
                ButtonUp(this, m.x, m.y);
            const float q[2] = { m.x, m.y };
            if (canvas)
                canvas->End(q);
            return true;
        }
        default:
            return false;
    }
}

// Dragging a flag: out of the compass, over it and onto it.
bool CCompass::OnDragMsg (uint32_t msgId, void * data) {
    switch (msgId) {
        case FRAME_MSG_DRAG_END: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            if (drag.value != DRAG_KIND_FLAG)
                return true;
            FrameClearCursor(m_frameId);
            hoveredMarker = 0;
            if (markers)
                markers->SetHovered(0);
            FrameClearTip(m_frameId);
            // With an answer the mode is left alone, so one that DropOnCompass has just set for
            // its next drag is not wiped here.
            if (!drag.answer)
                SetMode(this, COMPASS_MODE_NONE);
            return true;
        }
        case FRAME_MSG_DRAG_MOVE: {
            wchar_t path[FILE_ID_MAX_PATH];
            // Chosen afresh on each move, so the cursor follows a mode changed in the middle of a
            // drag.
            FileIdToPath(DragCursor(mode), path);
            FrameSetCursorFile(m_frameId, path, { 0, 0 });
            return true;
        }
        case FRAME_MSG_DROP:
            DropOnCompass(this, *(const FrameDragMsg *)data);
            return true;
        case FRAME_MSG_DROP_HOVER:
            // Null data means the drag has left the compass, so the hover mark and the tip go with
            // it.
            if (!data) {
                hoveredMarker = 0;
                if (markers)
                    markers->SetHovered(0);
                FrameClearTip(m_frameId);
            }
            return true;
        case FRAME_MSG_DROP_QUERY: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            if (drag.value != DRAG_KIND_FLAG)
                return true;
            // A 1 accepts the flag here. What follows does for a drag what a mouse move does
            // without one, and adds the marker's name.
            if (drag.answer)
                *(uint32_t *)drag.answer = 1;
            const float q[2] = { drag.x, drag.y };
            if (ai && ai->Hover(q))
                FrameInvalidateContent(m_frameId);
            MarkerTip(this, drag.x, drag.y);
            return true;
        }
        default:
            return false;
    }
}

// The compass's own messages, from the game view and its key handling.
bool CCompass::OnCompassMsg (uint32_t msgId, void * data, uint32_t * answer) {
    switch (msgId) {
        case COMPASS_MSG_DROP_VIEW:
            if (data)
                PlaceAtScreen(this, *(const FrameDragMsg *)data);
            return true;
        case COMPASS_MSG_DROP_MAP:
            // A drop on the map arrives already in map coordinates, so it needs no conversion and
            // goes out on plane 0.
            if (data && mode != COMPASS_MODE_NONE) {
                const MapPoint & p = *(const MapPoint *)data;
                SendFlag(mode, { p.x, p.y, 0, 0 });
                mode = COMPASS_MODE_NONE;
            }
            return true;
        case COMPASS_MSG_IS_PLACING:
            if (answer)
                *answer = mode != COMPASS_MODE_NONE;
            return true;
        case COMPASS_MSG_POLYLINE:
            if (data && canvas) {
                const CompassPolyline & line = *(const CompassPolyline *)data;
                canvas->DrawPolyline(line.count, line.points);
            }
            return true;
        case COMPASS_MSG_KEY:
            // The flag number travels in the pointer itself; data does not point to anything here.
            // COMPASS_MSG_IS_FLAG_SET does the same.
            KeyCommand(this, (uint32_t)(uintptr_t)data);
            return true;
        case COMPASS_MSG_CLEAR_ALL:
            ClearFlag(COMPASS_MODE_NONE);
            EndPlacing(this);
            return true;
        case COMPASS_MSG_GET_MODE:
            if (answer)
                *answer = mode;
            return true;
        case COMPASS_MSG_IS_FLAG_SET:
            if (answer)
                *answer = CompassIsFlagSet((unsigned)(uintptr_t)data);
            return true;
        default:
            return false;
    }
}

// What the world broadcasts: drawings and pings, markers, flags moved, the party and
// the quests.
bool CCompass::OnWorldMsg (uint32_t msgId, void * data) {
    switch (msgId) {
        case CHAR_UI_MSG_MINIMAP_DRAW:
            if (data && canvas) {
                const CharCliMinimapDrawView & v = *(const CharCliMinimapDrawView *)data;
                // The knots are passed on by a cast without copying. This checks the size only, so
                // the order and types of the fields must be kept in step by hand.
                static_assert(sizeof(CharCliMinimapKnot) == sizeof(CompassKnot), "knots differ");
                canvas->AddRemote(v.drawer, v.value, v.count, (const CompassKnot *)v.knots);
            }
            return true;
        case CHAR_UI_MSG_MINIMAP_PING:
            if (data && canvas) {
                const CharCliMinimapPingView & v = *(const CharCliMinimapPingView *)data;
                // Pings come in texels, and COMPASS_TEXEL turns them into map units.
                canvas->AddPing((float)v.x * COMPASS_TEXEL, (float)v.y * COMPASS_TEXEL, v.value);
            }
            return true;
        case PARTY_UI_MSG_PLAYER_VALUE:
            // The second word is the agent to ping; 0 means there is none.
            if (data && canvas && ((const uint32_t *)data)[1])
                canvas->AddAgentPing(((const uint32_t *)data)[1]);
            return true;
        case CHAR_UI_MSG_EXPLORED_MARKED:
            if (markers)
                markers->RefreshAll();
            return true;
        case CHAR_UI_MSG_MARKER_CHANGED:
            if (data && markers)
                markers->Add((uint32_t)(uintptr_t)data);   // the id is the data itself
            return true;
        case CHAR_UI_MSG_HERO_MOVE_POINT:
            if (data) {
                const CharCliHeroMovePoint & m = *(const CharCliHeroMovePoint *)data;
                FlagMoved(this, m.agent, m.x, m.y, m.plane);
            }
            return true;
        // Despite its name this moves the party flag: agent 0 selects slot 0 in FlagMoved.
        case CHAR_UI_MSG_QUEST_FOCUS:
            if (data) {
                const CharCliPoint & p = *(const CharCliPoint *)data;
                FlagMoved(this, 0, p.x, p.y, p.plane);
            }
            return true;
        default:
            break;
    }
    for (uint32_t msg : UI_MSG_PARTY_CHANGED) {
        if (msgId == msg) {
            // The redraw runs Layout, so the ring can appear as soon as the first hero or henchman
            // joins.
            FrameInvalidateContent(m_frameId);
            return true;
        }
    }
    for (uint32_t msg : UI_MSG_QUEST) {
        if (msgId == msg) {
            if (target)
                target->QuestMessage(msg, data);
            // Counts as answered even before the first render, when there is no target to tell.
            return true;
        }
    }
    return false;
}

uint32_t CompassProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCompass>(hdr, data, result);
}

#if defined(VD_TEST_BUILD)
// The getters below go through this one. They return null for an unknown frame and, until the
// first render has created the parts, for a known one as well.
CCompass * CompassFindForTests (FrameId frame) {
    for (unsigned i = 0; i < s_compasses.Count(); ++i)
        if (s_compasses[i]->m_frameId == frame)
            return s_compasses[i];
    return nullptr;
}
CCompassCanvas * CompassCanvasForTests (FrameId frame) {
    CCompass * c = CompassFindForTests(frame);
    return c ? c->canvas : nullptr;
}
CCompassMap * CompassMapForTests (FrameId frame) {
    CCompass * c = CompassFindForTests(frame);
    return c ? c->map : nullptr;
}
CCompassMarkers * CompassMarkersForTests (FrameId frame) {
    CCompass * c = CompassFindForTests(frame);
    return c ? c->markers : nullptr;
}
CCompassTarget * CompassTargetForTests (FrameId frame) {
    CCompass * c = CompassFindForTests(frame);
    return c ? c->target : nullptr;
}
CCompassAiControl * CompassAiForTests (FrameId frame) {
    CCompass * c = CompassFindForTests(frame);
    return c ? c->ai : nullptr;
}
// GR_FORMATS is the answer when there is no such compass or its image list could not be made.
void CompassImageFormatsForTests (FrameId frame, EGrFormat * ring, EGrFormat * flags) {
    CCompass * c = CompassFindForTests(frame);
    *ring = c && c->ringImages ? FrameImageListGetFormat(c->ringImages, 0) : GR_FORMATS;
    *flags = c && c->flagImages ? FrameImageListGetFormat(c->flagImages, 0) : GR_FORMATS;
}
const float * CompassViewForTests (FrameId frame) {
    // One buffer serves all calls, so a result holds only until the next call.
    static float view[4];
    CCompass * c = CompassFindForTests(frame);
    if (!c)
        return nullptr;
    view[0] = c->pos.x;
    view[1] = c->pos.y;
    view[2] = c->shownDir.x;
    view[3] = c->shownDir.y;
    return view;
}
// Takes effect for compasses that have not been rendered yet, because the map is created once, in
// the first Layout. Null goes back to the default.
void CompassSetMapBitsForTests (CCompassMapBits * (* make) ()) {
    s_makeMapBits = make;
}
#endif
