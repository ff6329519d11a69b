// A device on the recording driver with a one-triangle geoset and a material of sort
// order 12, for tests of models and their drawing: models made here are drawn under
// identity projection, view and world transforms, where the triangle is visible.
// Header only, for test programs.
#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtrans.h"
#include "support/materialdevice.h"

class CModelDeviceTest : public CMaterialDeviceTest {
protected:
    void SetUp () override {
        CMaterialDeviceTest::SetUp();
        const float vertices[] = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
        const uint16_t indices[] = { 0, 1, 2 };
        m_geoset = GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices, 0);
        ASSERT_TRUE(m_geoset);
        const uint32_t ops[] = { 0 };
        m_material = GrMaterialCreate(1, m_tex, ops, nullptr, nullptr, nullptr, 0, 12);
        ASSERT_TRUE(m_material);
    }
    void TearDown () override {
        GrMaterialDestroy(m_material);
        HandleClose((HHandle)m_geoset);
        CMaterialDeviceTest::TearDown();
    }
    static CIGrModel * Model (HGrModel model) { return IGrModelFromHandle(model); }
    HGrModel Create (uint32_t count) {
        std::vector<HGrGeoset> geometry(count, m_geoset);
        std::vector<HGrMaterial> material(count, m_material);
        return GrModelCreate(count, geometry.data(), material.data(), nullptr, nullptr);
    }
    // A model of `count` submodels placed at the identity under the current frustum.
    HGrModel CreateVisible (uint32_t count) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        HGrModel model = Create(count);
        GrModelSetFrustum(model);
        IGrCombinerSetTransform(&Model(model)->m_combiner, 0, 0);
        return model;
    }

    HGrGeoset   m_geoset = nullptr;
    HGrMaterial m_material = nullptr;
};
