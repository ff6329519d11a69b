/*
 * Exercises dynamic geometry sets from both sides: the GrDynaset calls that write them and the
 * driver callbacks that read them back. Vertices and indices are written between a lock and its
 * unlock, and the vertex unlock also hands over the box from which the bound is made. The
 * callbacks know a dynaset by numeric id, not by handle, so the helpers translate between the two.
 * Handles are closed before TearDown destroys the device.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "engine/gr/grdev.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/handle.h"
#include "support/ddirecorder.h"
#include "support/frustumid.h"

namespace {

// A device on the recording driver, whose call-backs read the dynasets back.
class DynasetTest : public testing::Test {
protected:
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
    }
    void TearDown () override {
        GrDeviceDestroy(m_device);
    }
    const DdiCallbacks & Callbacks () { return m_driver.Callbacks(); }

    // Built with the fixture, before SetUp, and destroyed after TearDown, so the recording driver
    // outlives the device.
    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
};

// The cast is unchecked: the handle must belong to a dynaset, the type asked for in the lookup.
CIGrDynamicGeometry * Object (HGrDynaset dynaset) {
    return static_cast<CIGrDynamicGeometry *>(GrIdFromHandle((HHandle)dynaset, HANDLE_KEY_GR_GEOM, DDI_TYPE_DYNASET));
}

uint32_t Id (HGrDynaset dynaset) {
    return Object(dynaset)->GetId();
}

TEST_F(DynasetTest, TheDriverReadsWhatWasLocked) {
    HGrDynaset dynaset = GrDynasetCreate(0x0109, 0);       // position, diffuse, one set: 24 bytes
    const uint32_t id = Id(dynaset);
    float * vertices = (float *)GrDynasetLockVertices(dynaset, 3);
    // 24 bytes are 6 floats a vertex, so 3 vertices take 18. The diffuse slot gets float bits too,
    // as only an unchanged copy matters here.
    for (unsigned i = 0; i < 3 * 6; ++i)
        vertices[i] = (float)i;
    // The box comes from the caller, not from the vertices: they hold values up to 17, yet the
    // bound expected below is centred at (1, 2, 3) with half extents (1, 2, 3).
    GrDynasetUnlockVertices(dynaset, { 0, 0, 0 }, { 2, 4, 6 });
    uint16_t * indices = GrDynasetLockIndices(dynaset, 3);
    indices[0] = 2;
    indices[1] = 1;
    indices[2] = 0;
    GrDynasetUnlockIndices(dynaset);

    EXPECT_EQ(0x0109u, Callbacks().DdiDynasetGetFormat(id));
    EXPECT_EQ(3u, Callbacks().DdiDynasetGetVertexCount(id));
    EXPECT_EQ(3u, Callbacks().DdiDynasetGetIndexCount(id));
    // One float more than the 18 asked for; -1 is never written as a vertex value, so an overrun
    // shows. The fourth index, 9, guards the same way.
    std::vector<float> out(3 * 6 + 1, -1);
    uint16_t outIndices[4] = { 9, 9, 9, 9 };
    // Starts at a value other than 0, so reading 0 afterwards proves that the callback wrote it.
    uint32_t changed = 7;
    Callbacks().DdiDynasetFill(3, out.data(), 0x0109, 3, outIndices, id, CurrentFrustumId(), nullptr, &changed, 0);
    for (unsigned i = 0; i < 3 * 6; ++i)
        EXPECT_EQ((float)i, out[i]) << i;
    EXPECT_EQ(-1, out[18]);                     // 72 bytes, no more
    EXPECT_EQ(0u, changed);
    EXPECT_EQ(2, outIndices[0]);
    EXPECT_EQ(9, outIndices[3]);

    // The bound is the box's.
    const GrBound & bound = Object(dynaset)->GetBound();
    EXPECT_EQ(1, bound.m_center.x);
    EXPECT_EQ(3, bound.m_center.z);
    EXPECT_EQ(2, bound.m_boxExtent.y);

    // The driver's counts must match what it asks for; a lock stays single.
    EXPECT_DEATH(Callbacks().DdiDynasetFill(2, out.data(), 0x0109, 3, outIndices, id, CurrentFrustumId(), nullptr,
        &changed, 0), "vertexCount == m_vertexCount");
    // The statement runs in a child process, so the first lock taken there does not stay held in
    // this one.
    EXPECT_DEATH({
        GrDynasetLockVertices(dynaset, 1);
        GrDynasetLockVertices(dynaset, 1);
    }, "!m_verticesLocked");
    // The index lock already ended above, so this unlock has nothing to end.
    EXPECT_DEATH(GrDynasetUnlockIndices(dynaset), "m_indicesLocked");
    HandleClose((HHandle)dynaset);
}

TEST_F(DynasetTest, Storage) {
    HGrDynaset dynaset = GrDynasetCreate(0x0001, 0);
    const uint32_t id = Id(dynaset);
    // No vertices, a box at the origin: a bound of radius 0 there.
    GrDynasetLockVertices(dynaset, 0);
    GrDynasetUnlockVertices(dynaset, { 0, 0, 0 }, { 0, 0, 0 });
    EXPECT_EQ(0u, Callbacks().DdiDynasetGetVertexCount(id));
    EXPECT_EQ(0, Object(dynaset)->GetBound().m_sphereRadius);

    // Fewer indices keep the first ones; more keep every old one.
    uint16_t * indices = GrDynasetLockIndices(dynaset, 4);
    for (uint16_t i = 0; i < 4; ++i)
        indices[i] = (uint16_t)(10 + i);
    GrDynasetUnlockIndices(dynaset);
    indices = GrDynasetLockIndices(dynaset, 2);
    EXPECT_EQ(11, indices[1]);
    GrDynasetUnlockIndices(dynaset);
    EXPECT_EQ(2u, Callbacks().DdiDynasetGetIndexCount(id));
    indices = GrDynasetLockIndices(dynaset, 300);
    EXPECT_EQ(10, indices[0]);
    EXPECT_EQ(11, indices[1]);
    // The count is already the new one while the lock is still held.
    EXPECT_EQ(300u, Callbacks().DdiDynasetGetIndexCount(id));

    // Setting indices ignores the lock; 0 leaves none.
    const uint16_t three[3] = { 5, 6, 7 };
    GrDynasetSetIndices(dynaset, 3, three);
    EXPECT_EQ(3u, Callbacks().DdiDynasetGetIndexCount(id));
    // The lock of 300 is still open here: setting the indices did not end it.
    GrDynasetUnlockIndices(dynaset);
    // A null pointer is accepted with a count of 0.
    GrDynasetSetIndices(dynaset, 0, nullptr);
    EXPECT_EQ(0u, Callbacks().DdiDynasetGetIndexCount(id));

    // Vertex storage keeps its contents up to the new count.
    float * vertices = (float *)GrDynasetLockVertices(dynaset, 2);
    vertices[3] = 42;
    GrDynasetUnlockVertices(dynaset, { 0, 0, 0 }, { 1, 1, 1 });
    vertices = (float *)GrDynasetLockVertices(dynaset, 1000);
    EXPECT_EQ(42, vertices[3]);
    GrDynasetUnlockVertices(dynaset, { 0, 0, 0 }, { 1, 1, 1 });
    HandleClose((HHandle)dynaset);
}

TEST_F(DynasetTest, BoxesOutOfRangeOrNotFiniteLeaveNoExtent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The limit of 1000000 is inclusive for both signs, and 1000000.5 is exact in a float, so it
    // tests just past it. One bad component in either corner rejects the whole box.
    static const struct Case {
        MathVec3 minimum, maximum;
        bool     kept;
    } s_cases[] = {
        { { 0, 0, 0 }, { 1000000, 1, 1 }, true },
        { { -1000000, -1000000, -1000000 }, { 0, 0, 0 }, true },
        { { 0, 0, 0 }, { 1000000.5f, 1, 1 }, false },
        { { 0, -1000000.5f, 0 }, { 1, 1, 1 }, false },
        { { 0, 0, nan }, { 1, 1, 1 }, false },
        { { 0, 0, 0 }, { 1, nan, 1 }, false },
        { { 0, 0, 0 }, { 1, 1, inf }, false },
    };
    HGrDynaset dynaset = GrDynasetCreate(0x0001, 2);
    for (const Case & c : s_cases) {
        GrDynasetLockVertices(dynaset, 1);
        // Gives a centre of 6 and a radius above 0, so a rejected box must clear the old bound,
        // not merely leave it alone.
        GrDynasetUnlockVertices(dynaset, { 5, 5, 5 }, { 7, 7, 7 });   // a bound to lose
        GrDynasetLockVertices(dynaset, 1);
        GrDynasetUnlockVertices(dynaset, c.minimum, c.maximum);
        const GrBound & bound = Object(dynaset)->GetBound();
        EXPECT_EQ(c.kept, bound.m_sphereRadius > 0) << c.maximum.x << " " << c.minimum.y;
        if (!c.kept) {
            EXPECT_EQ(0, bound.m_center.x);
        }
    }
    HandleClose((HHandle)dynaset);
}

TEST_F(DynasetTest, TheCombinersView) {
    HGrDynaset dynaset = GrDynasetCreate(0x0105, 3);
    const CIGrDynamicGeometry * geometry = Object(dynaset);
    EXPECT_TRUE(geometry->IsDynamic());
    EXPECT_EQ(1u, geometry->GetGroupCount());
    // The dynaset was created with transform 3, so slots 0 to 3 must exist: the count is the index
    // plus one. Its single group uses one transform, index 3.
    EXPECT_EQ(4u, geometry->GetTransformSlotCount());
    const uint32_t * counts;
    const uint32_t * indexes;
    geometry->GetGroupTransforms(&counts, &indexes);
    EXPECT_EQ(1u, counts[0]);
    EXPECT_EQ(3u, indexes[0]);
    EXPECT_EQ(0u, geometry->GetDebugValue());
    HandleClose((HHandle)dynaset);
}

} // namespace
