// The controls tests' fixture: a device over the recording driver, the string files in
// a test archive, a 1000 x 800 interface at one unit per pixel with the built-in font at
// 12 pixels for font style 0 (16 for style 3, the style of text style 7 "Header1"), and
// a parent frame whose procedure the test sets.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "engine/controls/controls.h"
#include "engine/frame/frame_local.h"
#include "engine/gr/grdev.h"
#include "support/ddirecorder.h"
#include "support/textfiles.h"

namespace ctltest {

const float H = 12;             // line height of the frames' text style 0
const float HEADER_H = 16;      // of text style 7

class CtlTest : public ::testing::Test {
protected:
    void SetUp () override;
    void TearDown () override;
    // One render: layout pass, content tick, render cache, flush.
    void Render ();
    // Pumps the text cache until the condition holds.
    template <class Done>
    bool Until (Done done) { return m_files.UpdateUntil(done); }
    // A coded string that decodes to text.
    static const wchar_t * Coded (const wchar_t text[]);

public:
    // The parent's reaction to its messages (null: none).
    static std::function<void (const FrameMsgHdr & hdr, void * data)> s_parentReact;

protected:
    ddirec::CRecorder     m_driver;
    textfiles::CTextFiles m_files;
    HGrDevice             m_device = nullptr;
    FrameId               m_parent = 0;
    bool                  m_addFiles = true;      // the string files are there from the start
};

} // namespace ctltest
