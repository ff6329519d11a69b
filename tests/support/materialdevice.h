// A device on the recording driver with a few 4 x 4 textures, for tests of materials:
// what the driver reads of a material goes through the call-backs it was handed.
// Header only, for test programs.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/handle.h"
#include "support/ddirecorder.h"

class CMaterialDeviceTest : public ::testing::Test {
protected:
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        m_deviceId = GrIdFromHandle((HHandle)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
        for (HGrTexture & t : m_tex) {
            void ** bits = ImgAlloc(GR_FORMAT_ARGB8888, { 4, 4 }, 1, nullptr);
            memset(bits[0], 0, 64);
            t = GrTextureCreate(bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
        }
    }
    void TearDown () override {
        for (HGrTexture t : m_tex)
            GrTextureDestroy(t);
        GrDeviceDestroy(m_device);
    }
    const DdiCallbacks & Cb () { return m_driver.Callbacks(); }
    static CIGrMaterial * Mat (HGrMaterial m) { return IGrMaterialFromHandle(m); }
    uint32_t ShaderId (HGrMaterial m) { return Mat(m)->m_shader->GetId(); }

    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
    uint32_t          m_deviceId = 0;
    HGrTexture        m_tex[3] = {};
};
