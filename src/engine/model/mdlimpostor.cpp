// Impostors: far models drawn as one textured quad that shows a picture of the model
// from the direction the eye looks at it. Pictures are rendered lazily into rectangles
// of a few shared render-target sheets, eight per model kind and facing sector, kept
// while used and given up to the most used ones when the sheets are full; they are
// rendered again after a device reset. The quad draws its picture with the built-in
// impostor material (shaders/impostor.*): hazed by depth and height as the model would
// be, under the picture's own alpha. Game thread only.
#include <algorithm>
#include <cmath>
#include "engine/model/mdlimpostor.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"

namespace IModel {

namespace {

// By area a sheet has room for sixteen 64 x 64 pictures or sixty-four 32 x 32 ones.
const uint32_t IMP_SHEETS          = 14;
const uint32_t IMP_SHEET_SIZE      = 256;
const uint32_t IMP_DEVCAPS         = 0x100000;     // the device can render into sheets
const int32_t  IMP_UPDATE_UNITS    = 50000;
// The cosine of 15 degrees. It shortens the skeleton's impostor distance to the camera's
// horizontal distance, and s_sectorDir already contains it.
const float    IMP_CAMERA_FACTOR   = 0.9659258f;
const float    IMP_LOOK_HEIGHT     = 76.0f;
// Height of the camera above the point it looks at. Up is negative z in this code, so both heights
// are subtracted from z.
const float    IMP_CAMERA_HEIGHT   = 129.4f;
// Cut from each side of a picture's rectangle when it is sampled, about 1.5 texels of a 256 texel
// sheet, which keeps texture filtering away from neighbouring pictures.
const float    IMP_INSET           = 0.006f;
const uint32_t IMP_SEQUENCE        = 0x8985FC36;   // the pose pictures are taken in
const uint32_t IMP_RENDER_FLAGS    = 0x36;         // no impostor, no sounds, full detail, ready
const uint32_t IMP_QUAD_FVF        = GR_FVF_POSITION | 0x100;   // one coordinate set
const uint32_t IMP_PICTURE_TRANSFORM = 0;        // the quad's texture transform that frames the picture

#include "engine/model/mdlimpostorblobdata.inc"

// Sector directions, unit vectors times the camera factor.
const float s_sectorDir[MODEL_IMPOSTOR_ANGLES][2] = {
    {  0.892399f, -0.369644f }, {  0.369644f, -0.892399f }, { -0.369644f, -0.892399f }, { -0.892399f, -0.369644f },
    { -0.892399f,  0.369644f }, { -0.369644f,  0.892399f }, {  0.369644f,  0.892399f }, {  0.892399f,  0.369644f },
};

// One picture of a set, seen from one of the eight directions. PlacePicture fills in renderTarget,
// rect and status, then RenderPicture makes mtl. useCount holds the queries made at useClock and
// starts over when a query comes with another clock, which is what Reclaim ranks by.
struct Target {
    MathVec3    camera;
    int64_t     useClock;
    uint32_t    useCount;
    uint32_t    width, height;
    HGrMaterial mtl;
    HGrTexture  renderTarget;
    uint32_t    status;
    GrRect      rect;             // in the sheet, texture units
    int32_t     peakFade;
};

// The eight pictures shared by all impostors with the same geometry, skeleton, facing sector and
// creation flag. count is the number of impostors using the set, and the last one to leave frees
// it. The geometry and skeleton pointers are held without taking a reference here. id is the
// record's own index in s_imp.sets.
struct TargetSet {
    uint32_t         hash;
    const CGeometry * geometry;
    const CSkeleton * skeleton;
    uint32_t         sector, creationFlag, binaryOnly, count, id;
    MathVec3         position, facing;
    GrRect           frame;
    float            depth;
    Target           targets[MODEL_IMPOSTOR_ANGLES];
    bool             live;
};

// One placed model's quad and its fade state. current is the material last put on the quad and is
// compared with the picture's material to skip needless changes. set is an index rather than a
// pointer because the array of sets can grow and move.
struct Impostor {
    HGrModel    quad;
    HGrMaterial current;
    uint32_t    appliedAlpha;
    uint32_t    set;
    MathVec3    position;
    int64_t     lastClock;
    // Clock units spent fading, from 0 (the model alone) to IMP_FADE_UNITS (the quad alone). It is
    // -1 until the first query.
    int32_t     fade;
    MathVec4    tiltA, tiltB;
    bool        live;
};

struct Manager {
    bool                     enabled = false;
    // Set at start and whenever a picture is placed. ImpostorUpdate looks for room while it is set
    // and clears it afterwards.
    bool                     dirty = false;
    // PlacePicture and AnySheetHolds search freeSheets alone, so SortSheets has to run after
    // pictures are released for the regained room to be found.
    TArray<HGrTextureSheet>  freeSheets, fullSheets;
    TArray<Impostor>         impostors;          // id 0 a placeholder
    TArray<TargetSet>        sets;               // id 0 a placeholder
    TArray<uint32_t>         freeImpostors, freeSets;
    HGrMaterial              dummyMtl = nullptr;
    uint32_t                 resetCount = 0;
    int64_t                  lastStep = 0;
    uint32_t                 rendered = 0;       // pictures rendered this step
    uint32_t                 held = 0;           // pictures held
};
Manager s_imp;
// Scratch list for RenderPicture, kept between calls to reuse its memory. RenderPicture must
// therefore not be entered again while it is running.
TArray<HGrModel> s_modelArray;

// A record given back earlier, else a new one; entry 0 is a placeholder, so ids
// start at 1.
template <class Record>
uint32_t TakeRecord (TArray<Record> * records, TArray<uint32_t> * freeIds) {
    if (!records->Count())
        records->New()->live = false;
    // A reused record still holds its old contents, and live is false in either case. The caller
    // resets the record and marks it live. A new record can move the array, so references into it
    // must be taken after this call.
    if (freeIds->Count()) {
        const uint32_t id = freeIds->Last();
        freeIds->Pop();
        return id;
    }
    records->New()->live = false;
    return records->Count() - 1;
}

Impostor & ImpostorOf (uint32_t id) {
    ASSERT(id && id < s_imp.impostors.Count() && s_imp.impostors[id].live);
    return s_imp.impostors[id];
}

TargetSet & SetOf (uint32_t id) {
    ASSERT(id && id < s_imp.sets.Count() && s_imp.sets[id].live);
    return s_imp.sets[id];
}

MathVec3 FlatFacing (const MathVec3 & facing) {
    const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y);
    // The negated test also catches a NaN length. A facing straight up or down gets +y, so the
    // sector choice has a direction to work with.
    if (!(length > 0))
        return { 0, 1, 0 };
    return { facing.x / length, facing.y / length, 0 };
}

bool AnySheetHolds (Coord2u dims) {
    for (unsigned i = 0; i < s_imp.freeSheets.Count(); ++i) {
        if (GrTextureSheetHasRoom(s_imp.freeSheets[i], dims))
            return true;
    }
    return false;
}

// The quads' material while they have no picture: white, one layer. Impostors start
// before the model module's shared textures exist, so it makes its own.
HGrMaterial WhiteMaterial () {
    HGrTexture white = GrBuildSolidTexture(0xFFFFFFFF);
    const uint32_t op = 0, texFlags = IMP_DUMMY_TEXFLAGS;
    const int32_t noTransform = -1;
    HGrMaterial mtl = GrMaterialCreate(1, &white, &op, &texFlags, nullptr, &noTransform, 0, 0);
    GrTextureDestroy(white);
    return mtl;
}

//---------------------------------------------------------------------------
// Pictures
//---------------------------------------------------------------------------
void ReleasePicture (TargetSet & set, uint32_t angle) {
    Target & target = set.targets[angle];
    ASSERT(target.renderTarget && s_imp.held);
    // Quads of this set that show the picture go back to the white material first, because the
    // picture's material is destroyed below. The sheets are not sorted here, so that a caller
    // releasing several pictures can sort once at the end.
    for (unsigned i = 1; i < s_imp.impostors.Count(); ++i) {
        Impostor & imp = s_imp.impostors[i];
        if (imp.live && imp.set == set.id && imp.quad && imp.current == target.mtl) {
            GrModelSetMaterial(imp.quad, s_imp.dummyMtl);
            imp.current = s_imp.dummyMtl;
        }
    }
    GrMaterialDestroy(target.mtl);
    GrTextureDestroy(target.renderTarget);
    target.mtl = nullptr;
    target.renderTarget = nullptr;
    target.status = IMP_STATUS_NOT_AVAILABLE;
    target.useCount = 0;
    --s_imp.held;
}

// Moves each sheet to the list that fits its present state. After a removal i stays where it is,
// since another sheet now occupies that slot.
void SortSheets () {
    for (unsigned i = 0; i < s_imp.freeSheets.Count();) {
        if (GrTextureSheetIsFull(s_imp.freeSheets[i])) {
            s_imp.fullSheets.Add(s_imp.freeSheets[i]);
            s_imp.freeSheets.RemoveAt(i);
        }
        else
            ++i;
    }
    for (unsigned i = 0; i < s_imp.fullSheets.Count();) {
        if (!GrTextureSheetIsFull(s_imp.fullSheets[i])) {
            s_imp.freeSheets.Add(s_imp.fullSheets[i]);
            s_imp.fullSheets.RemoveAt(i);
        }
        else
            ++i;
    }
}

// Finds room in the first sheet that will take the picture and marks it held, without drawing
// anything. The caller must follow with RenderPicture, which makes the material. Returns false
// with the target unchanged when no sheet has room.
bool PlacePicture (TargetSet & set, uint32_t angle) {
    Target & target = set.targets[angle];
    ASSERT(target.status == IMP_STATUS_NOT_AVAILABLE && !target.renderTarget);
    for (unsigned i = 0; i < s_imp.freeSheets.Count(); ++i) {
        Rect2u rect;
        HGrTexture texture = GrTextureSheetAlloc(s_imp.freeSheets[i], { target.width, target.height }, &rect);
        if (!texture)
            continue;
        target.renderTarget = texture;
        const float size = (float)IMP_SHEET_SIZE;
        // Texels become fractions of the sheet: a rectangle from 64 to 128 is stored as 0.25 to
        // 0.5.
        target.rect = { rect.x0 / size, rect.y0 / size, rect.x1 / size, rect.y1 / size };
        target.status = IMP_STATUS_HELD;
        ++s_imp.held;
        s_imp.dirty = true;
        return true;
    }
    return false;
}

// Draws a temporary copy of the model into the target's rectangle and makes the material that
// shows it. The target must be placed and have no material. It leaves the default render target
// and a full viewport behind, not the earlier ones, so it must not run while another target is
// being drawn to.
void RenderPicture (TargetSet & set, uint32_t angle) {
    Target & target = set.targets[angle];
    ASSERT(target.status != IMP_STATUS_NOT_AVAILABLE && !target.mtl);
    // The flags ask for a model without an impostor. Creating one here could grow the array of
    // sets and leave set and target dangling.
    CModel * model = MdlCreateInstance(const_cast<CGeometry *>(set.geometry), const_cast<CSkeleton *>(set.skeleton),
        set.position, IMP_RENDER_FLAGS | set.creationFlag, nullptr);
    model->AddRef();
    MdlSetPlacement(model, set.position, set.facing, { 0, 0, -1 }, MODEL_FLAGS_AT_CREATION);
    // A fixed sequence makes the picture independent of what the visible models happen to be
    // playing, as several of them share it.
    MdlPlaySequenceId(model, IMP_SEQUENCE, MODEL_PLAY_CUT);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // The frame is measured on the plane at set.depth, the farthest corner of the model's bounds,
    // so both values have to come from the same ImpostorComputeFrame call.
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, set.frame, set.depth);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, target.camera,
        { set.position.x, set.position.y, set.position.z - IMP_LOOK_HEIGHT }, { 0, 0, -1 });

    s_modelArray.Clear();
    MdlAnimate(model, 0, &s_modelArray, 0);
    if (s_modelArray.Count()) {
        GrModelSetFrustumArray(s_modelArray.Count(), s_modelArray.Ptr());
        const uint32_t debugMode = GrDeviceGetDebugMode(nullptr);
        // Fog and haze are off while the picture is taken because the impostor material hazes the
        // quad when it is drawn. Haze in the picture would count twice.
        GrDevicePushFog(nullptr);
        GrDeviceSetFog(nullptr, 0, 0, 0);
        GrDeviceSetHaze(nullptr, 0, 0);
        if (debugMode != 1)
            GrDeviceSetDebugMode(nullptr, 0);
        GrDeviceSetRenderTarget(nullptr, target.renderTarget, true);
        // The viewport's y and the rectangle's count the same way: the quad's texture
        // transform reads the picture back at 1 - y (ImpostorQuery).
        GrDeviceSetViewport(nullptr, target.rect.x0, target.rect.y0, target.rect.x1, target.rect.y1);
        // Colour 0 also has zero alpha, so texels the model does not cover stay transparent when
        // the quad is drawn under the picture's alpha.
        GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0);
        GrDeviceDrawModels(nullptr, s_modelArray.Count(), s_modelArray.Ptr(), 0);
        // Flushed while the sheet is still the render target, before the default target and
        // viewport return.
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrDeviceSetViewport(nullptr, 0, 0, 1, 1);
        GrDevicePopFog(nullptr);
        GrDeviceSetDebugMode(nullptr, debugMode);
        ++s_imp.rendered;
    }
    else
        LogMsg(2, "Impostor: the model drew nothing for its picture");
    s_modelArray.Clear();
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    model->Release();

    // The built-in impostor material: the picture hazed as the model would be, drawn
    // under its own alpha.
    target.mtl = GrMaterialCreateFromData(sizeof(IMPOSTOR_BLOB), IMPOSTOR_BLOB, 1, &target.renderTarget, 1,
        &IMP_PICTURE_TRANSFORM, IMP_MATERIAL_FLAGS);
}

//---------------------------------------------------------------------------
// Target sets
//---------------------------------------------------------------------------
uint32_t KeyHash (const CGeometry * geometry, const CSkeleton * skeleton) {
    // Hashes the two addresses, not the contents. SetTarget uses the hash as a quick first test
    // and still compares the pointers, so a collision does no harm.
    const uint64_t keys[2] = { (uint64_t)(uintptr_t)geometry, (uint64_t)(uintptr_t)skeleton };
    return HashBytes(keys, sizeof(keys));
}

void ReleaseSet (uint32_t id) {
    TargetSet & set = SetOf(id);
    ASSERT(set.count);
    // Other impostors still use the set, so its pictures stay.
    if (--set.count)
        return;
    for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
        if (set.targets[a].renderTarget)
            ReleasePicture(set, a);
    }
    SortSheets();
    set.live = false;
    s_imp.freeSets.Add(id);
}

// Returns the id of a matching set with its count raised, or makes a new set with a count of 1.
// Each call must be paired with one ReleaseSet. No picture is drawn here; that waits for the first
// query that needs it.
uint32_t SetTarget (const CGeometry * geometry, const CSkeleton * skeleton, const MathVec3 & position,
    const MathVec3 & facing, uint32_t creationFlag) {
    const MathVec3 flat = FlatFacing(facing);
    const uint32_t sector = ImpostorSector(flat.x, flat.y);
    const uint32_t hash = KeyHash(geometry, skeleton);
    for (unsigned i = 1; i < s_imp.sets.Count(); ++i) {
        TargetSet & set = s_imp.sets[i];
        // A set keeps the position and facing of the impostor that made it. Another impostor may
        // join with a facing less than 45 degrees away, the width of a sector, and shows the same
        // pictures.
        if (set.live && set.hash == hash && set.geometry == geometry && set.skeleton == skeleton
            && set.sector == sector && set.creationFlag == creationFlag) {
            ++set.count;
            return set.id;
        }
    }
    const uint32_t id = TakeRecord(&s_imp.sets, &s_imp.freeSets);
    TargetSet & set = s_imp.sets[id];
    set = TargetSet();
    set.live = true;
    set.hash = hash;
    set.geometry = geometry;
    set.skeleton = skeleton;
    set.sector = sector;
    set.creationFlag = creationFlag;
    set.binaryOnly = geometry->d.layeredCount == 0;
    set.count = 1;
    set.id = id;
    set.position = position;
    set.facing = flat;
    const float L = skeleton->d.impostorDistance;
    // The cylinder looks the same from all sides, so one frame and one picture size serve all
    // eight directions.
    const ImpostorFrame frame = ImpostorComputeFrame(skeleton->d.cylinders[0], L);
    set.frame = frame.rect;
    set.depth = frame.depth;
    const Coord2u dims = ImpostorPictureSize(skeleton->d.cylinders[0]);
    for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
        Target & target = set.targets[a];
        target.width = dims.x;
        target.height = dims.y;
        // s_sectorDir includes the camera factor, so L is used unscaled. The height matches the
        // eye in ImpostorComputeFrame, without which the frame would not fit the view.
        target.camera = { position.x + L * s_sectorDir[a][0], position.y + L * s_sectorDir[a][1],
                          position.z - IMP_LOOK_HEIGHT - IMP_CAMERA_HEIGHT };
    }
    return id;
}

// Builds an upright quad in the y = 0 plane, centred on the cylinder's middle height. It can be
// called while impostors are off.
void MakeQuad (Impostor & imp) {
    const TargetSet & set = SetOf(imp.set);
    const Cylinder & c = set.skeleton->d.cylinders[0];
    // The frame was measured at set.depth, while the quad stands at the model's axis. Scaling by
    // the ratio of the two distances keeps the same apparent size: an axis at 600 and a depth of
    // 900 shrink the frame to two thirds.
    const float f = IMP_CAMERA_FACTOR * set.skeleton->d.impostorDistance / set.depth;
    const float x0 = set.frame.x0 * f, x1 = set.frame.x1 * f;
    const float zmid = -(c.top + c.bottom) / 2, half = (set.frame.y1 - set.frame.y0) * f / 2;
    const float vertices[4][5] = {
        { x0, 0, zmid - half, 1, 1 }, { x1, 0, zmid - half, 0, 1 },
        { x0, 0, zmid + half, 1, 0 }, { x1, 0, zmid + half, 0, 0 },
    };
    static const uint16_t s_indices[6] = { 0, 2, 1, 1, 2, 3 };
    HGrGeoset geoset = GrGeosetCreate(4, IMP_QUAD_FVF, vertices, 6, s_indices, 0);
    // Impostors are off: a white material of the same kind until they start.
    HGrMaterial mtl = s_imp.dummyMtl ? s_imp.dummyMtl : WhiteMaterial();
    imp.quad = GrModelCreate(1, &geoset, &mtl, nullptr, nullptr);
    ASSERT(imp.quad);
    GrModelSetLayer(imp.quad, 3);
    GrModelSetDebugId(imp.quad, ExtractArchiveFileId(set.geometry->m_name, nullptr) | 0xC0000000);
    // The shared white material belongs to the manager and is kept. One made just for this quad is
    // let go here.
    if (mtl != s_imp.dummyMtl)
        GrMaterialDestroy(mtl);
    HandleClose((HHandle)geoset);
    // Null while impostors are off, so the first picture's material differs from it and is applied
    // by ImpostorQuery.
    imp.current = s_imp.dummyMtl;
}

// Turns the lean of the up vector, split into a sideways part c and a part s along the facing,
// into two unit quaternions that ImpostorDraw blends by view direction. An upright model, up = (0,
// 0, -1), has c = s = 0 and gets (0, 0, 0, -1) twice, which is no turn.
void SetTilt (Impostor & imp, const MathVec3 & up, const MathVec3 & facing) {
    float c = up.x * facing.y - facing.x * up.y;
    float s = facing.x * up.x + up.y * facing.y;
    // Squares the value but keeps its sign, so slight leans nearly vanish: -0.5 becomes -0.25 and
    // 0.1 becomes 0.01.
    c *= std::fabs(c);
    s *= std::fabs(s);
    MathVec4 a, b;
    // Up is negative z, so this is a model lying upside down. With no lean its quaternion is a
    // half turn about y.
    if (up.z > 0) {
        a = { 0, -1, 0, c };
        b = { 0, -1, 0, s };
    }
    else {
        a = { 0, c, 0, -1 };
        b = { 0, s, 0, -1 };
    }
    for (MathVec4 * q : { &a, &b }) {
        // One component is 1 or -1 in both cases above, so the length is at least 1 and the
        // division is well defined.
        const float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
        *q = { q->x / length, q->y / length, q->z / length, q->w / length };
    }
    imp.tiltA = a;
    imp.tiltB = b;
}

// Ranks every picture by its use at this clock and gives the places of the least used
// to the most used ones that have none.
void Reclaim (int64_t clock) {
    struct Place { uint32_t set, angle, score; };
    TArray<Place> places;
    for (unsigned i = 1; i < s_imp.sets.Count(); ++i) {
        const TargetSet & set = s_imp.sets[i];
        if (!set.live)
            continue;
        for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
            const Target & target = set.targets[a];
            // Uses count when they were made at this very clock, so the caller has to pass
            // ImpostorQuery and ImpostorUpdate the same clock value. Older uses score 0.
            places.Add({ i, a, target.useClock == clock && set.count ? target.useCount : 0 });
        }
    }
    std::stable_sort(places.Ptr(), places.Ptr() + places.Count(),
        [] (const Place & a, const Place & b) { return a.score > b.score; });
    // Copied because s_imp.held changes as pictures are released and placed below, while the ranks
    // must be split at a fixed point.
    const unsigned held = s_imp.held;
    unsigned last = places.Count();
    // Drops unused pictures ranked beyond the first held places. With held = 3 and scores 5, 4, 3,
    // 2, 0, 0, 0, 0, last goes from 8 down to 4, and the place with score 2 remains as a possible
    // giver.
    while (last > held && !places[last - 1].score) {
        --last;
        TargetSet & set = s_imp.sets[places[last].set];
        if (set.targets[places[last].angle].renderTarget)
            ReleasePicture(set, places[last].angle);
    }
    SortSheets();
    if (last <= held || held < 2)
        return;
    // Givers start behind the first held ranks, so a picture among those ranks is not given up for
    // another one. In the example above the giver is place 3 and p takes 0 and 1.
    unsigned giver = held;
    for (unsigned p = 0; p + 1 < held; ++p) {
        TargetSet & set = s_imp.sets[places[p].set];
        Target & target = set.targets[places[p].angle];
        if (target.renderTarget)
            continue;
        // One released picture may be too small for the one wanted, so givers are released until
        // the size fits or none is left.
        while (!AnySheetHolds({ target.width, target.height })) {
            while (giver < last && !s_imp.sets[places[giver].set].targets[places[giver].angle].renderTarget)
                ++giver;
            if (giver >= last)
                return;
            ReleasePicture(s_imp.sets[places[giver].set], places[giver].angle);
            SortSheets();
        }
        if (PlacePicture(set, places[p].angle)) {
            RenderPicture(set, places[p].angle);
            SortSheets();
        }
    }
}

// After a device reset the device may have lost the capability, in which case everything is
// stopped, or there may be no sheets, in which case they are made anew. Otherwise held pictures
// keep their rectangles and are drawn again in place.
void HandleReset () {
    const bool supported = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & IMP_DEVCAPS) != 0;
    if (!supported) {
        ImpostorStop();
        return;
    }
    if (!s_imp.enabled || s_imp.freeSheets.Count() + s_imp.fullSheets.Count() == 0) {
        ImpostorStart();
        return;
    }
    for (unsigned i = 1; i < s_imp.sets.Count(); ++i) {
        TargetSet & set = s_imp.sets[i];
        for (uint32_t a = 0; set.live && a < MODEL_IMPOSTOR_ANGLES; ++a) {
            Target & target = set.targets[a];
            if (target.status != IMP_STATUS_HELD)
                continue;
            // Quads still showing the old material keep their handle until they ask again.
            for (unsigned k = 1; k < s_imp.impostors.Count(); ++k) {
                Impostor & imp = s_imp.impostors[k];
                if (imp.live && imp.current == target.mtl) {
                    GrModelSetMaterial(imp.quad, s_imp.dummyMtl);
                    imp.current = s_imp.dummyMtl;
                }
            }
            GrMaterialDestroy(target.mtl);
            // RenderPicture asserts that there is no material and makes a new one. Quads pick it
            // up on their next query, since it differs from their current one.
            target.mtl = nullptr;
            RenderPicture(set, a);
        }
    }
}

} // namespace

//===========================================================================
// Pure parts
//===========================================================================
uint32_t ImpostorSector (float x, float y) {
    // Splits the plane into eight sectors of 45 degrees. The numbering matches s_sectorDir
    // reversed: a vector from the eye to the model in sector a has the camera of entry a on the
    // eye's side. An eye at (100, 20) and a model at the origin give (-100, -20), sector 7, whose
    // direction is (0.89, 0.37). Equal magnitudes go to the second half, and y = 0 counts as
    // negative.
    if (std::fabs(x) > std::fabs(y)) {
        if (y > 0)
            return x >= 0 ? 3 : 0;
        return x >= 0 ? 4 : 7;
    }
    if (y > 0)
        return x >= 0 ? 2 : 1;
    return x >= 0 ? 5 : 6;
}

// Projects the eight corners of the box around the cylinder as seen by a camera on the x axis. It
// returns the greatest corner depth and the rectangle that encloses all corners on the plane at
// that depth. The distance must not be 0, or the view would run parallel to up and x could not be
// normalized. The corners must lie in front of the eye.
ImpostorFrame ImpostorComputeFrame (const Cylinder & c, float distance) {
    const MathVec3 eye = { IMP_CAMERA_FACTOR * distance, 0, -(IMP_LOOK_HEIGHT + IMP_CAMERA_HEIGHT) };
    const MathVec3 at = { 0, 0, -IMP_LOOK_HEIGHT };
    // A left-handed look-at: z toward the target, x = up x z, y = z x x.
    MathVec3 z = { at.x - eye.x, at.y - eye.y, at.z - eye.z };
    const float zl = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
    z = { z.x / zl, z.y / zl, z.z / zl };
    const MathVec3 up = { 0, 0, -1 };
    MathVec3 x = { up.y * z.z - up.z * z.y, up.z * z.x - up.x * z.z, up.x * z.y - up.y * z.x };
    const float xl = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
    x = { x.x / xl, x.y / xl, x.z / xl };
    const MathVec3 y = { z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x };
    MathVec3 corners[8];
    for (unsigned i = 0; i < 8; ++i) {
        // The three low bits of i choose the side on x, the side on y, and top or bottom. Heights
        // are negated because z counts downward.
        const MathVec3 p = { (i & 1) ? c.radius : -c.radius, (i & 2) ? c.radius : -c.radius,
                             (i & 4) ? -c.top : -c.bottom };
        const MathVec3 v = { p.x - eye.x, p.y - eye.y, p.z - eye.z };
        corners[i] = { v.x * x.x + v.y * x.y + v.z * x.z, v.x * y.x + v.y * y.y + v.z * y.z,
                       v.x * z.x + v.y * z.y + v.z * z.z };
    }
    ImpostorFrame frame;
    frame.depth = 0;
    // The greatest depth must be known before the next loop, which projects onto that plane.
    for (const MathVec3 & p : corners)
        frame.depth = std::max(frame.depth, p.z);
    frame.rect = { HUGE_VALF, HUGE_VALF, -HUGE_VALF, -HUGE_VALF };
    for (const MathVec3 & p : corners) {
        // A corner 30 to the side at depth 600 lands at 45 when the plane is at 900.
        const float px = p.x * frame.depth / p.z, py = p.y * frame.depth / p.z;
        frame.rect.x0 = std::min(frame.rect.x0, px);
        frame.rect.y0 = std::min(frame.rect.y0, py);
        frame.rect.x1 = std::max(frame.rect.x1, px);
        frame.rect.y1 = std::max(frame.rect.y1, py);
    }
    return frame;
}

// Chooses a shape close to the model's. Radius 45 and height 90 give 32 x 32, 100 and 40 give 64 x
// 32, 10 and 100 give 32 x 64, and 50 and 100 give 64 x 64.
Coord2u ImpostorPictureSize (const Cylinder & c) {
    const float r = c.radius, h = std::fabs(c.top - c.bottom);
    if (r <= 45 && h <= 90)
        return { 32, 32 };
    if (r > 2 * h)
        return { 64, 32 };
    if (4 * r < h)
        return { 32, 64 };
    return { 64, 64 };
}

//===========================================================================
// Impostors
//===========================================================================
bool ImpostorsEnabled () {
    return s_imp.enabled;
}

// Works while impostors are off as well; ImpostorQuery finds pictures once there are sheets. The
// returned id is not 0, which the other calls take to mean no impostor.
uint32_t ImpostorCreate (CGeometry * geometry, CSkeleton * skeleton, const MathVec3 & position,
    const MathVec3 & facing, const MathVec3 & up, uint32_t creationFlag) {
    const uint32_t id = TakeRecord(&s_imp.impostors, &s_imp.freeImpostors);
    ASSERT(id);
    Impostor & imp = s_imp.impostors[id];
    imp = Impostor();
    imp.live = true;
    imp.position = position;
    imp.lastClock = -1;
    // Makes the first query start at the end of the fade that fits its distance, so a model does
    // not fade in when it first appears.
    imp.fade = -1;
    imp.appliedAlpha = 255;
    const MathVec3 flat = { facing.x, facing.y, 0 };
    const float length = std::sqrt(flat.x * flat.x + flat.y * flat.y);
    SetTilt(imp, up, length > 0 ? MathVec3{ flat.x / length, flat.y / length, 0 } : flat);
    imp.set = SetTarget(geometry, skeleton, position, facing, creationFlag);
    MakeQuad(s_imp.impostors[id]);
    return id;
}

bool ImpostorDestroy (uint32_t id) {
    if (!id)
        return false;
    Impostor & imp = ImpostorOf(id);
    // Goes before the quad is closed, because releasing the set's last pictures may still put the
    // white material on this quad.
    ReleaseSet(imp.set);
    HandleCloseSafe((HHandle)imp.quad);
    // Clears live, so a later call with this id asserts until the id is handed out again.
    imp = Impostor();
    s_imp.freeImpostors.Add(id);
    return true;
}

void ImpostorMove (uint32_t id, const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up) {
    if (!id)
        return;
    Impostor & imp = ImpostorOf(id);
    imp.position = position;
    const MathVec3 flat = FlatFacing(forward);
    const TargetSet & set = SetOf(imp.set);
    if (ImpostorSector(flat.x, flat.y) != set.sector) {
        // Copied out of the set because SetTarget can grow the array of sets, after which the
        // reference would dangle.
        const CGeometry * geometry = set.geometry;
        const CSkeleton * skeleton = set.skeleton;
        const uint32_t creationFlag = set.creationFlag;
        const uint32_t old = imp.set;
        imp.set = SetTarget(geometry, skeleton, position, forward, creationFlag);
        ReleaseSet(old);
    }
    SetTilt(imp, up, flat);
}

// Says whether the quad can show a picture for this eye, and on the way advances the fade, counts
// the use and draws a missing picture. With IMP_QUERY_KEEP the fade is not advanced and no use is
// counted.
bool ImpostorQuery (uint32_t id, const MathVec3 & eye, float distanceSquared, int64_t clock, uint32_t flags,
    bool * reported) {
    Impostor & imp = ImpostorOf(id);
    const float dx = imp.position.x - eye.x, dy = imp.position.y - eye.y, dz = imp.position.z - eye.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    const uint32_t angle = ImpostorSector(dx, dy);
    TargetSet & set = SetOf(imp.set);
    Target & target = set.targets[angle];
    const bool room = AnySheetHolds({ target.width, target.height });
    // A model counts as far when it can also be shown as a quad. Without a picture or room for one
    // the fade runs back toward the model.
    const bool far = d2 >= distanceSquared && (room || target.status == IMP_STATUS_HELD);
    if (imp.fade < 0) {
        imp.fade = far ? IMP_FADE_UNITS : 0;
        imp.lastClock = clock;
    }
    if (!(flags & IMP_QUERY_KEEP)) {
        const int64_t step = clock - imp.lastClock;
        // Computed in 64 bits and clamped before narrowing, so a long gap between queries ends at
        // a limit instead of wrapping.
        const int64_t fade = imp.fade + (far ? step : -step);
        imp.fade = (int32_t)std::max<int64_t>(0, std::min<int64_t>(fade, IMP_FADE_UNITS));
        imp.lastClock = clock;
    }
    // Leaves before the use is counted and without touching *reported.
    if ((flags & IMP_QUERY_NEAR_FALSE) && d2 < distanceSquared)
        return false;
    if (!(flags & IMP_QUERY_KEEP) && (d2 >= distanceSquared || imp.fade)) {
        // The first use at a new clock starts the count at 1. Uses are counted even when no room
        // is left, which is how a picture not yet held gains rank in Reclaim.
        if (target.useClock == clock)
            ++target.useCount;
        else {
            target.useClock = clock;
            target.useCount = 1;
            target.peakFade = 0;
        }
        target.peakFade = std::max(target.peakFade, imp.fade);
    }
    *reported = true;
    if (target.status != IMP_STATUS_HELD && !room)
        return false;
    // ImpostorStop closes the quads but keeps the impostors, so after a restart the quad is made
    // here.
    if (!imp.quad)
        MakeQuad(imp);
    if (target.status != IMP_STATUS_HELD && PlacePicture(set, angle))
        RenderPicture(set, angle);
    if (!target.mtl)
        return false;
    // A new picture comes with a new material, so the texture transform needs setting just when
    // the material changes.
    if (target.mtl != imp.current) {
        GrModelSetSubmodelMaterial(imp.quad, 0, target.mtl);
        imp.current = target.mtl;
        const GrRect & r = target.rect;
        const float u0 = r.x0 + IMP_INSET, v0 = r.y0 + IMP_INSET, u1 = r.x1 - IMP_INSET, v1 = r.y1 - IMP_INSET;
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // Maps quad coordinates 0 to 1 onto the inset rectangle with v reversed. For a rectangle
        // from 0.25 to 0.5 on both axes, u runs from 0.256 to 0.494 and v from 0.744 down to
        // 0.506.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, { u0, 1 - v0, 0 });
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, { u1 - u0, -(v1 - v0), 1 });
        GrModelSetTextureTransform(imp.quad, IMP_PICTURE_TRANSFORM);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    return true;
}

// In clock units up to IMP_FADE_UNITS, not as a fraction.
float ImpostorGetFade (uint32_t id) {
    return (float)ImpostorOf(id).fade;
}

HGrModel ImpostorGetModel (uint32_t id) {
    return ImpostorOf(id).quad;
}

// Splits alpha between quad and model so that the two shares add up to it: halfway through the
// fade an alpha of 200 gives 100 to each. Returns true when the fade is complete and the quad
// stands alone.
bool ImpostorApplyAlpha (uint32_t id, uint32_t alpha, uint32_t * modelAlpha) {
    Impostor & imp = ImpostorOf(id);
    const float f = (float)imp.fade / IMP_FADE_UNITS;
    const uint32_t u = (uint32_t)(int32_t)(f * (float)alpha) & 0xFF;
    *modelAlpha = (uint32_t)(int32_t)((float)alpha - (float)u) & 0xFF;
    // The colour is written when the quad's share changes. A share of 100 becomes 0x64FFFFFF,
    // white with the alpha in the top byte.
    if (u != imp.appliedAlpha) {
        imp.appliedAlpha = u;
        GrModelSetSubmodelColor(imp.quad, 0, u << 24 | 0xFFFFFF);
    }
    return imp.fade >= IMP_FADE_UNITS;
}

// Places the quad for drawing by setting its transform; it issues no draw itself. The rotation
// comes from rows, and their fourth column is replaced by the impostor's position.
void ImpostorDraw (uint32_t id, const float rows[3][4], const MathVec2 & direction, float scale) {
    Impostor & imp = ImpostorOf(id);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const float placed[3][4] = {
        { rows[0][0], rows[0][1], rows[0][2], imp.position.x },
        { rows[1][0], rows[1][1], rows[1][2], imp.position.y },
        { rows[2][0], rows[2][1], rows[2][2], imp.position.z },
    };
    GrTransformMultiply(GR_TRANSFORM_WORLD, placed[0], placed[1], placed[2]);
    MathVec4 a = imp.tiltA;
    // Negating y gives the same rotation as negating the sideways lean c, for views from the other
    // side. The weight below is squared and has lost that sign.
    if (direction.y > 0)
        a.y = -a.y;
    float tilt[3][4];
    MdlQuatBlendRows(imp.tiltB, a, direction.y * direction.y, tilt);
    GrTransformMultiply(GR_TRANSFORM_WORLD, tilt[0], tilt[1], tilt[2]);
    if (scale != 1)
        GrTransformScale(GR_TRANSFORM_WORLD, scale);
    if (!imp.quad)
        MakeQuad(imp);
    // Takes up the world transform built above, so it must come before the pop.
    GrModelSetTransform(imp.quad, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void ImpostorUpdate (int64_t clock) {
    if (!s_imp.enabled)
        return;
    const uint32_t resets = GrDeviceGetResetCount(nullptr);
    // Checked ahead of the time limit below, so pictures lost in a reset are drawn again at the
    // next update.
    if (resets != s_imp.resetCount) {
        s_imp.resetCount = resets;
        HandleReset();
        if (!s_imp.enabled)
            return;
    }
    // The model clock is 64-bit: the difference cannot wrap.
    if (clock - s_imp.lastStep <= IMP_UPDATE_UNITS)
        return;
    s_imp.lastStep = clock;
    s_imp.rendered = 0;
    if (!s_imp.dirty)
        return;
    SortSheets();
    // 32 x 32 is the smallest size ImpostorPictureSize gives. While one such picture still fits,
    // nothing is reclaimed.
    if (!AnySheetHolds({ 32, 32 }))
        Reclaim(clock);
    s_imp.dirty = false;
}

// The count is in 32-bit words, whereas RenderPicture passes the size in bytes.
const uint32_t * ImpostorGetBlob (unsigned * words) {
    *words = ARRSIZE(IMPOSTOR_BLOB);
    return IMPOSTOR_BLOB;
}

uint32_t ImpostorHeldPictures () {
    return s_imp.held;
}

// Null while the picture is not held. The pointer leads into the array of sets, so it must not be
// kept past a call that may add a set. The angle is not checked.
const GrRect * ImpostorPictureRect (uint32_t id, uint32_t angle) {
    const Target & target = SetOf(ImpostorOf(id).set).targets[angle];
    return target.status == IMP_STATUS_HELD ? &target.rect : nullptr;
}

uint32_t ImpostorSetOf (uint32_t id) {
    return ImpostorOf(id).set;
}

//===========================================================================
// The instance build's calls
//===========================================================================
uint32_t MdlImpostorCreate (CGeometry * geometry, CSkeleton * skeleton, const CModel * model, uint32_t flags) {
    // Reads the model's placement, so position, forward and up must be set before this call.
    return ImpostorCreate(geometry, skeleton, model->m_position, model->m_forward, model->m_up, flags);
}

void MdlImpostorRelease (uint32_t impostor) {
    // Accepts 0, ids out of range and impostors already destroyed, where ImpostorDestroy would
    // assert on the last two.
    if (impostor && impostor < s_imp.impostors.Count() && s_imp.impostors[impostor].live)
        ImpostorDestroy(impostor);
}

} // namespace IModel

using namespace IModel;

// Makes the sheets and the white material, provided the device can render into sheets; otherwise
// nothing changes. There must be no sheets left from an earlier start.
void ImpostorStart () {
    ASSERT(!s_imp.freeSheets.Count() && !s_imp.fullSheets.Count());
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & IMP_DEVCAPS))
        return;
    s_imp.enabled = true;
    s_imp.dirty = true;
    s_imp.resetCount = GrDeviceGetResetCount(nullptr);
    TArray<HGrTexture> textures;
    for (uint32_t i = 0; i < IMP_SHEETS; ++i) {
        HGrTextureSheet sheet = GrTextureSheetCreate({ IMP_SHEET_SIZE, IMP_SHEET_SIZE });
        // A sheet that cannot be made is skipped, and impostors run with the ones that were.
        if (!sheet)
            continue;
        s_imp.freeSheets.Add(sheet);
        textures.Add(GrTextureSheetGetTexture(sheet));
    }
    GrDevicePreloadTextures(nullptr, textures.Count(), textures.Ptr());
    for (unsigned i = 0; i < textures.Count(); ++i)
        GrTextureDestroy(textures[i]);
    if (!s_imp.dummyMtl)
        s_imp.dummyMtl = WhiteMaterial();
    // Sets already made before a restart keep their keys; their pictures come again.
    for (unsigned i = 1; i < s_imp.sets.Count(); ++i) {
        for (uint32_t a = 0; s_imp.sets[i].live && a < MODEL_IMPOSTOR_ANGLES; ++a)
            s_imp.sets[i].targets[a].status = IMP_STATUS_NOT_AVAILABLE;
    }
}

// Frees the graphics objects but keeps the impostors and sets, so ids stay valid across a restart.
// Pictures go first, while their sheets and the white material they fall back on still exist; then
// the quads, the sheets and the white material.
void ImpostorStop () {
    for (unsigned i = 1; i < s_imp.sets.Count(); ++i) {
        TargetSet & set = s_imp.sets[i];
        for (uint32_t a = 0; set.live && a < MODEL_IMPOSTOR_ANGLES; ++a) {
            if (set.targets[a].renderTarget)
                ReleasePicture(set, a);
        }
    }
    for (unsigned i = 1; i < s_imp.impostors.Count(); ++i) {
        Impostor & imp = s_imp.impostors[i];
        if (imp.live && imp.quad) {
            HandleCloseSafe((HHandle)imp.quad);
            imp.quad = nullptr;
            imp.current = nullptr;
        }
    }
    for (unsigned i = 0; i < s_imp.freeSheets.Count(); ++i)
        GrTextureSheetDestroy(s_imp.freeSheets[i]);
    for (unsigned i = 0; i < s_imp.fullSheets.Count(); ++i)
        GrTextureSheetDestroy(s_imp.fullSheets[i]);
    s_imp.freeSheets.Clear();
    s_imp.fullSheets.Clear();
    GrMaterialDestroy(s_imp.dummyMtl);
    s_imp.dummyMtl = nullptr;
    // From here ImpostorUpdate returns at once and no longer notices resets, so it takes a call to
    // ImpostorStart to resume.
    s_imp.enabled = false;
    s_imp.dirty = false;
    s_imp.held = 0;
    s_imp.rendered = 0;
}
