// The graphics options pages: "Graphics" (display mode and resolution, refresh rate,
// multisampling, interface scale and one quality slider) with its child "Advanced" (one
// list per detail setting, gamma, five switches and automatic detection). Every change
// reaches the graphics device, the map, the agent view and the preferences at once; a
// change that switches to full screen must be confirmed within 15 seconds or it is
// reverted, so a player is never stranded in a display mode.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// Children of the graphics page by code.
const uint32_t DLG_OPTGR_CHILD_ADVANCED     = 0;
const uint32_t DLG_OPTGR_CHILD_CONFIRM      = 8;
const uint32_t DLG_OPTGR_CHILD_FAILED       = 9;
const uint32_t DLG_OPTGR_CHILD_HEADER       = 10;
const uint32_t DLG_OPTGR_CHILD_RESOLUTION   = 11;
const uint32_t DLG_OPTGR_CHILD_REFRESH      = 12;
const uint32_t DLG_OPTGR_CHILD_MULTISAMPLE  = 13;
const uint32_t DLG_OPTGR_CHILD_QUALITY      = 14;
const uint32_t DLG_OPTGR_CHILD_SCALE        = 15;

// Children of the advanced page by code.
const uint32_t DLG_OPTGRADV_CHILD_FILTERING   = 8;
const uint32_t DLG_OPTGRADV_CHILD_POSTPROCESS = 9;
const uint32_t DLG_OPTGRADV_CHILD_VSYNC       = 10;
const uint32_t DLG_OPTGRADV_CHILD_PLAYER_RES  = 11;
const uint32_t DLG_OPTGRADV_CHILD_NO_LOD      = 12;
const uint32_t DLG_OPTGRADV_CHILD_INTERFACE   = 13;
const uint32_t DLG_OPTGRADV_CHILD_AUTODETECT  = 14;
const uint32_t DLG_OPTGRADV_CHILD_TERRAIN     = 15;
const uint32_t DLG_OPTGRADV_CHILD_REFLECTIONS = 16;
const uint32_t DLG_OPTGRADV_CHILD_TEXTURE     = 17;
const uint32_t DLG_OPTGRADV_CHILD_SHADOWS     = 18;
const uint32_t DLG_OPTGRADV_CHILD_SHADERS     = 19;
const uint32_t DLG_OPTGRADV_CHILD_FPS         = 20;
const uint32_t DLG_OPTGRADV_CHILD_GAMMA       = 21;

const uint32_t DLG_OPTGR_MSG_REFRESH   = 70;   // to the advanced page: set the controls again
const uint32_t DLG_OPTGR_NOTIFY_CHANGED = 6;   // from the advanced page: a change was applied
const uint32_t DLG_OPTGR_NOTIFY_KEEP   = 11;   // from the confirmation dialog
const uint32_t DLG_OPTGR_NOTIFY_REVERT = 9;
const unsigned DLG_OPTGR_CONFIRM_SECONDS = 15;

// Texts the pages show in dialogs and alerts.
const uint32_t DLG_OPTGR_TEXT_FAILED  = 1356;
const uint32_t DLG_OPTGR_TEXT_CONFIRM = 1373;
const unsigned DLG_OPTGR_EMB_REVERT_FAILED = 60;

uint32_t DlgOptGrProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t DlgOptGrAdvProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// The pieces the pages are built from
//===========================================================================
// A resolution choice: entries 0-2 are the windowed styles 0-2, then the full-screen sizes.
struct DlgOptGrResolution {
    uint32_t mode;              // GR_MODE_FULLSCREEN or GR_MODE_WINDOWED
    uint32_t windowStyle;
    uint32_t width, height;     // 0 for a window
    uint32_t firstRefresh;      // into the refresh table
    uint32_t refreshCount;
};
struct DlgOptGrMode {
    uint32_t width, height, colorBits, refresh;
};
const unsigned DLG_OPTGR_WINDOWED_ENTRIES = 3;
// The table from the adapter's modes: sizes of more than 23 bits and at least 800 x 600,
// each with its rates ascending after 0 (the default), sorted by width then height.
void DlgOptGrBuildResolutions (unsigned modeCount, const DlgOptGrMode modes[], TArray<DlgOptGrResolution> * entries,
         TArray<uint32_t> * refresh);

// The quality step 0..3 to device, map, agent view and preferences.
void     DlgOptGrApplyQuality (uint32_t step);
// The step the current settings show.
uint32_t DlgOptGrQualityFromState ();

// Gamma: the slider's 0..1000 against the 16.16 gamma 0.5..3.5 (0 reads as 1.0).
uint32_t DlgOptGrGammaFromPosition (int32_t position);
int32_t  DlgOptGrPositionFromGamma (uint32_t gamma);
