// The attribute tooltip: over an attribute's name, rank and rank buttons it explains the
// attribute, its rank, what lowering or raising it returns or costs, and why a change is
// not possible. The tip's styles (FrameSetTip) choose its sections, in this order: rank,
// lowering, raising; none of them gives the attribute's name and description. It follows
// the agent's unspent points and the attribute's entry.
//
// Create record {agent, attribute}. Game thread only; a missing record or an attribute of
// 51 or more asserts.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

const uint32_t GM_TIP_CHAR_ATTRIB_STYLE_RANK  = 0x1000;
const uint32_t GM_TIP_CHAR_ATTRIB_STYLE_LOWER = 0x2000;
const uint32_t GM_TIP_CHAR_ATTRIB_STYLE_RAISE = 0x4000;
const uint32_t GM_TIP_CHAR_ATTRIB_CHILD_TEXT  = 0;
const float    GM_TIP_CHAR_ATTRIB_WIDTH       = 400;

struct GmTipCharAttribParam {
    uint32_t agent;
    uint32_t attrib;
};

uint32_t GmTipCharAttribProc (const FrameMsgHdr & hdr, void * data, void * result);
// The tip's coded text for those styles into text, emptied first.
void     GmTipCharAttribBuildText (uint32_t agent, uint32_t attrib, uint32_t styles, TArray<wchar_t> * text);
