/*
 * Stands up the interface stack around each controls test in dependency order: string files,
 * clock, device, frame root, fonts, text styles, then a parent frame covering the 1000 x 800
 * screen. The parent hands its messages to a static callback that a test may swap at any time.
 * Nothing is drawn unless a test calls Render, which lays out before it ticks and draws.
 */
#include "ctltest.h"
#include "base/rtl/time.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grdev.h"
#include "engine/text/text.h"

namespace ctltest {

std::function<void (const FrameMsgHdr & hdr, void * data)> CtlTest::s_parentReact;

namespace {

uint32_t ParentProc (const FrameMsgHdr & hdr, void * data, void *) {
    if (CtlTest::s_parentReact)
        CtlTest::s_parentReact(hdr, data);
    return 0;
}

void NoDownload (uint32_t) {}

} // namespace

void CtlTest::SetUp () {
    ASSERT_TRUE(m_files.Open(NoDownload, PROP_CONTEXT_INTERACTIVE));
    if (m_addFiles) {
        ASSERT_TRUE(m_files.AddAllFiles());
    }
    // An interactive context runs on game time, which starts when it is set.
    TimeSetContext(116444736000000000ull, 1000);
    m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(m_device);
    FrameIdReclaim();
    FrameRootCreate();
    FrameFontSetScale(0);
    FrameSetScreenSize(1000, 800);
    FrameFontRegistryClear();
    FrameFontRegister(0, 0, 0, 0, 12, (uint32_t)H, 0, nullptr, nullptr);
    FrameFontRegister(0, 0, 3, 0, 16, (uint32_t)HEADER_H, 0, nullptr, nullptr);
    FrameTextRegisterStyle(0, 0, 0, 0xFFF0F0F0, L"Body");
    FrameTextRegisterStyle(7, 3, 0x40, 0xFFFFF5DF, L"Header1");
    m_parent = FrameCreate(0, 0, 0, ParentProc, nullptr, nullptr);
    FrameSetRect(m_parent, { 0, 0 }, { 1000, 800 });
}

void CtlTest::TearDown () {
    // The callback is static and outlives the fixture, so whatever it captured must not be reached
    // by messages sent during the teardown below.
    s_parentReact = nullptr;
    // TearDown also runs after a failed assertion in SetUp, so the device and the root frame may
    // not exist yet.
    if (m_device)
        GrDeviceFlush(m_device);
    if (FrameIsValid(1))
        FrameRootDestroy();
    FrameIdReclaim();
    FrameTextStylesClear();
    FrameFontRegistryClear();
    FrameModelCacheClear();
    CtlTextMlFreeBulletImage();
    if (m_device)
        GrDeviceDestroy(m_device);
    m_files.Close();
}

void CtlTest::Render () {
    FrameLayoutUpdate();
    FrameContentTick(0.01f);
    FrameCacheRender(0.01f);
    EXPECT_TRUE(GrDeviceFlush(m_device));
}

const wchar_t * CtlTest::Coded (const wchar_t text[]) {
    return TextEncode(textfiles::TEXT_ID_STR1, 7, text, 0);
}

} // namespace ctltest
