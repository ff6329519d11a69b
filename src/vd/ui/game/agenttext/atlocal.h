// Text over agents, inside the module: the base object every kind of frame keeps behind
// its parameter slot, the avoiding base, the floaters, the shared resources and the
// queries the frames make of the world (replaceable, so that the placement can be
// checked against a camera of one's own).
#pragma once
#include "vd/ui/game/agenttext/agenttext.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/mathutil.h"
#include "engine/frame/frameimagelist.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "vd/ui/controls/uictlinstance.h"

// The children the base measures: a name tag's name line, which sits on the anchor, and
// its description under it (only the name line takes the mouse while that shows).
const uint32_t AT_CHILD_FIRST_LINE     = 0;
const uint32_t AT_CHILD_DESCRIPTION    = 1;

// Flags of an agent text object.
const uint32_t AT_FLAG_BACKGROUND      = 0x01;
const uint32_t AT_FLAG_DARK_BACKGROUND = 0x02;
const uint32_t AT_FLAG_HIDDEN          = 0x04;
const uint32_t AT_FLAG_TRUNCATE        = 0x08;
const uint32_t AT_FLAG_CLICKABLE       = 0x10;
const uint32_t AT_FLAG_ABOVE_HEAD      = 0x20;
const uint32_t AT_FLAG_CHEST           = 0x40;
const uint32_t AT_FLAG_MARKED          = 0x80;

// Child codes of the game view.
const uint32_t AT_CODE_FLOATER = 0x1000000;
const uint32_t AT_CODE_MONOLOG = 0x2000000;
const uint32_t AT_CODE_NAME    = 0x3000000;
const uint32_t AT_CODE_PARTY   = 0x4000000;
const uint32_t AT_CODE_RANGE   = 0x1000000;

const uint32_t AT_PREF_NO_NAME_FADE = 60;           // flag preference

//===========================================================================
// What the frames ask of the world
//===========================================================================
struct AtServices {
    bool     (* validate) (uint32_t agent);
    void     (* position) (MathVec3 * out, uint32_t agent);     // world z points down
    float    (* height) (uint32_t agent);
    uint32_t (* charFlags) (uint32_t agent);
    uint32_t (* allegiance) (uint32_t agent);
    // World point to the screen: x, y in -1..1 across the view once divided by z;
    // a negative z lies behind the camera.
    void     (* project) (MathVec3 * point);
    void     (* eye) (MathVec3 * out);
    void     (* viewSize) (float size[2]);
    uint32_t (* playerAgent) (uint32_t player);
};
const AtServices & AtWorld ();
#if defined(VD_TEST_BUILD)
// Null restores the world's own. Tests only.
void AtSetServicesForTest (const AtServices * services);
#endif

//===========================================================================
// The base object
//===========================================================================
// The frame's object: the agent is set as the frame is created.
class CAtBase : public UiCtlInstance {
public:
    virtual void Reposition ();
    virtual ~CAtBase () {}

    bool UpdateAnchor ();
    void SetRect (float width, float height);
    void MoveFrame ();
    void Show ();
    void Hide ();
    // Null for the class-wide messages, which carry no parameter slot.
    static CAtBase * Get (const FrameMsgHdr & hdr) {
        return hdr.param && *hdr.param ? static_cast<CAtBase *>((UiCtlInstance *)*hdr.param) : nullptr;
    }

    uint32_t    m_agent = 0;
    FramePointF m_position = {};
    FrameRectF  m_rect = {};
    FramePointF m_anchor = {};
    uint32_t    m_flags = 0;
    FramePointF m_offset = {};
    float       m_scale = 1.0f;             // floaters' words
    uint32_t    m_kind = 2;
    int32_t     m_value = 0;
};

// Name tags, party tags and speech bubbles: registered for the overlap avoidance while
// they live.
class CAtAvoid : public CAtBase {
public:
    CAtAvoid ();
    ~CAtAvoid () override;

    TLink<CAtAvoid> m_registryLink;
    TLink<CAtAvoid> m_sortedLink;
};

// Strictly, in x and in y: rectangles that only touch do not overlap.
inline bool AtRectsOverlap (const FrameRectF & a, const FrameRectF & b) {
    return (a.x0 > b.x0 ? a.x0 : b.x0) < (a.x1 < b.x1 ? a.x1 : b.x1)
        && (a.y0 > b.y0 ? a.y0 : b.y0) < (a.y1 < b.y1 ? a.y1 : b.y1);
}

// A record's coded text as a control may take it: null when missing, or when it is not
// a well-formed coded text (logged): the records carry what servers sent.
const wchar_t * AtCodedText (const wchar_t text[], const char what[]);

// The base procedure under every kind's: background, hit test, clicks and hover.
uint32_t AtBaseProc (const FrameMsgHdr & hdr, void * data, void * result);

// The module's shared state (atbase.cpp, atavoid.cpp).
void        AtBaseStartup ();
void        AtBaseShutdown ();
HGrMaterial AtBaseGetBackground (bool dark);
void        AtAvoidStartup ();
#if defined(VD_TEST_BUILD)
// Tests only: the avoiding objects alive, and the object of a living agent text frame
// (avoiding or floating; null for none).
unsigned    AtAvoidCountForTest ();
CAtBase *   AtFindForTest (FrameId frameId);
#endif

//===========================================================================
// Floaters (atfloat.cpp, atmodelfloat.cpp, atmodelnumber.cpp)
//===========================================================================
class CAtFloat : public CAtBase {
public:
    ~CAtFloat () override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    virtual void Tick (float seconds);
    virtual void Create (const void * record);
    virtual void Measure (FrameSizeF * answer);
    void Spread (float gap);

    uint32_t        m_color = 0;
    uint32_t        m_motion = 0;
    TLink<CAtFloat> m_floatLink;
};

const unsigned FLOATER_SPLINES    = 3;
const unsigned FLOATER_CHARACTERS = 12;

class CAtModelFloat : public CAtFloat {
public:
    ~CAtModelFloat () override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void Reposition () override;
    void Tick (float seconds) override;
    void Measure (FrameSizeF * answer) override;
    void Start ();

    HGrModel    m_model = nullptr;
    FrameSizeF  m_size = {};
    float       m_opacity = 1.0f;
    uint32_t    m_spline = 0;
    float       m_time = 0;
    FramePointF m_startOffset = {};
};

class CAtModelNumber : public CAtModelFloat {
public:
    ~CAtModelNumber () override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void Create (const void * record) override;
    void BuildModel ();
    GrGeosetHandle * BuildDigits ();

    uint32_t m_skill = 0;
    uint32_t m_skillImage = (uint32_t)-1;
    uint32_t m_iconMode = 0;
    uint32_t m_source = 0;
};

// A spline curve: (time, value) points.
struct AtCurvePoint {
    float time, value;
};
float AtCurveEval (const AtCurvePoint points[], unsigned count, float t, bool cubic);

// The characters a number floater shows: cell indexes (0-9 digits, 10 minus, 11 plus).
unsigned AtNumberCells (int32_t value, uint8_t cells[], unsigned capacity);

void       AtFloatStartup ();
void       AtFloatShutdown ();
TList<CAtFloat> & AtFloatList ();
void       AtModelStartup ();
void       AtModelSplinesStartup ();
void       AtModelShutdown ();
float      AtSplineDuration (unsigned set);
void       AtSplineEval (unsigned set, float t, float * scale, float * alpha, float * rise);
void       AtMonologStartup ();
void       AtMonologShutdown ();
void       AtPartyStartup ();
void       AtPartyShutdown ();

// Speech bubbles' text filter, in place: link targets and paragraph tags out, the chat
// filter at level, and with truncate past 31 characters the first 28 and "...".
void AtMonologFilter (TArray<wchar_t> * text, unsigned level, bool truncate);
