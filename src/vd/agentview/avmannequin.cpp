// Mannequins: up to 64 standalone player figures the server places at points of the
// map, each dressed from an appearance and a few composite items and frozen at the start
// of one pose. A place takes effect at the figure's next appearance.
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avlocal.h"
#include "vd/composite/composite.h"
#include "vd/download/download.h"

namespace {

// Keeps a table of figure records that the server's calls fill by index and the draw pass reads.
// Setting a place just stores it in the record; setting an appearance builds a new composite and
// model from that place, poses the model and asks for the item files. Clearing closes the handles
// but keeps the record, so a later appearance stands at the last accepted place. A place must
// therefore come before the appearance it is meant for. Records live until the whole table is
// destroyed.
const uint32_t MANNEQUINS          = 64;
const uint32_t COMPOSITE_FLAGS     = COMPOSITE_FLAG_FULL_DETAIL;
const uint32_t SEQ_POSE            = 0x8985FC38;
const float    SCALE               = 2.5f;
const float    DRAW_DISTANCE_SQ    = 25000000;     // 5000 units
const unsigned MANIFEST_CAPACITY   = 64;
const unsigned DOWNLOAD_FLAGS      = DOWNLOAD_FLAG_HIGH_PRIORITY;

// A record owns both handles until Close gives them back. The direction starts as a unit vector
// and the position at the origin, so an appearance that arrives before any place still has values
// to use.
struct Mannequin {
    MathVec2         direction = { 1, 0 };
    MathVec3         position = {};
    HCompositePlayer composite = nullptr;
    HModel           model = nullptr;
};

// Indexed by the server's number. It grows on demand, and numbers not yet used hold null, so
// readers check both the count and the pointer.
TArray<Mannequin *> s_mannequins;

// The server numbers the figures: one past the limit is logged and dropped.
Mannequin * Get (uint32_t index, const char operation[]) {
    if (!ManagerIsCreated()) {
        LogMsg(2, "Mannequin %u before the views started: %s dropped", index, operation);
        return nullptr;
    }
    if (index >= MANNEQUINS) {
        LogMsg(2, "Mannequin %u past the %u figures: %s dropped", index, MANNEQUINS, operation);
        return nullptr;
    }
    // Pads with nulls until the index exists: with 2 entries and index 5, entries 2 to 5 are added
    // and then record 5 alone is allocated.
    while (s_mannequins.Count() <= index)
        s_mannequins.Add(nullptr);
    if (!s_mannequins[index])
        s_mannequins[index] = new Mannequin;
    return s_mannequins[index];
}

// Skips null handles and nulls both fields, so closing a figure that is already cleared does
// nothing. MannequinsDestroy asserts on those nulls.
void Close (Mannequin * m) {
    if (m->composite)
        HandleClose((HHandle)m->composite);
    if (m->model)
        HandleClose((HHandle)m->model);
    m->composite = nullptr;
    m->model = nullptr;
}

} // namespace

void AvMannequinSetPlace (uint32_t index, const MathVec3 & position, const MathVec2 & direction) {
    // A place that is not a finite point is the server's fault: the figure stays put.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
            !std::isfinite(direction.x) || !std::isfinite(direction.y)) {
        LogMsg(2, "Mannequin %u place (%g,%g,%g) facing (%g,%g) dropped", index, position.x, position.y, position.z,
            direction.x, direction.y);
        return;
    }
    Mannequin * m = Get(index, "place");
    if (!m)
        return;
    // Recorded after the finite check and Get, so a dropped place leaves no entry.
    AvCallsRecord(AV_CALL_MANNEQUIN_SET_PLACE, 0, true,
        { index, AvCallFloatBits(position.y), AvCallFloatBits(position.z) }, position.x);
    m->position = position;
    m->direction = direction;
}

void AvMannequinSetAppearance (uint32_t index, uint32_t appearance, unsigned count, const uint32_t ids[],
        const uint16_t colors[], const uint8_t tints[]) {
    if (count > AV_MANNEQUIN_ITEMS) {
        LogMsg(2, "Mannequin %u with %u items dropped", index, count);
        return;
    }
    Mannequin * m = Get(index, "appearance");
    if (!m)
        return;
    // The first id is read just when there is one, so an empty list needs no array behind it.
    AvCallsRecord(AV_CALL_MANNEQUIN_SET_APPEARANCE, 0, true, { index, appearance, count, count ? ids[0] : 0 });
    // The old handles go first: the create below overwrites both fields, and the old composite and
    // model could then no longer be closed.
    Close(m);
    m->composite = CompositePlayerCreate(COMPOSITE_FLAGS, COMPOSITE_RESOLUTION_FULL, appearance, m->position,
        &m->model, nullptr);
    // Composite id 0 names nothing to wear (the composites assert on it).
    TArray<uint32_t> worn;
    // The loop index keeps ids, colors and tints in step while worn is packed: ids 7, 0, 9 set
    // items 0 and 2 and leave 7, 9 for the manifest.
    for (unsigned i = 0; i < count; ++i) {
        if (!ids[i])
            continue;
        CompositeSetItem(m->composite, ids[i], colors[i], tints[i]);
        worn.Add(ids[i]);
    }
    TArray<uint32_t> files(MANIFEST_CAPACITY);
    CompositeAddManifest(worn.Count(), worn.Ptr(), &files);
    if (files.Count())
        DownloadFiles(files.Count(), files.Ptr(), DOWNLOAD_FLAGS);
    // The composite and the file request stand even without a model; there is just nothing to
    // place or pose.
    if (!m->model)
        return;
    ModelSetPositionForward(m->model, m->position, { m->direction.x, m->direction.y, 0 });
    ModelPlaySequence(m->model, SEQ_POSE, 0);
    ModelSetScale(m->model, SCALE);
}

void AvMannequinClear (uint32_t index) {
    if (index >= MANNEQUINS) {
        LogMsg(2, "Mannequin %u past the %u figures: clear dropped", index, MANNEQUINS);
        return;
    }
    AvCallsRecord(AV_CALL_MANNEQUIN_CLEAR, 0, true, { index });
    // The table can be shorter than the limit: index 10 passes the check above but has no entry
    // while the table holds 3. The record itself stays, and with it the place.
    if (index < s_mannequins.Count() && s_mannequins[index])
        Close(s_mannequins[index]);
}

void MannequinsDraw (const MathVec3 & eye, TArray<HGrModel> * out) {
    for (unsigned i = 0; i < s_mannequins.Count(); ++i) {
        const Mannequin * m = s_mannequins[i];
        if (!m || !m->model)
            continue;
        // Squared distances spare the root. A figure 3000 and 4000 units off on two axes gives
        // exactly 25000000, which is not below the limit, so it is not drawn.
        const float dx = m->position.x - eye.x, dy = m->position.y - eye.y, dz = m->position.z - eye.z;
        // Frozen: posed at the start of their sequence, so no animation work builds up.
        if (dx * dx + dy * dy + dz * dz < DRAW_DISTANCE_SQ)
            ModelAnimate(m->model, 0, out, 0);
    }
}

void MannequinsDestroy () {
    for (unsigned i = 0; i < s_mannequins.Count(); ++i) {
        Mannequin * m = s_mannequins[i];
        if (!m)
            continue;
        Close(m);
        ASSERT(!m->composite);
        ASSERT(!m->model);
        delete m;
    }
    // Drops the freed pointers, so a later Get starts from an empty table.
    s_mannequins.Clear();
}

// True means that the record exists, not that it has a model: after a clear the model reads null
// while the place still reads back. On false the outputs are left untouched.
bool AvMannequinGetModel (uint32_t index, HModel * model, MathVec3 * position, MathVec2 * direction) {
    const Mannequin * m = index < s_mannequins.Count() ? s_mannequins[index] : nullptr;
    if (!m)
        return false;
    *model = m->model;
    *position = m->position;
    *direction = m->direction;
    return true;
}
