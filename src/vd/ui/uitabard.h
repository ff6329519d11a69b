// Guild tabards: an image control that shows a cape design or a plain team colour.
// Baked tabards are shared: a cache keyed by the whole design keeps one material per
// distinct design, counted by the controls that show it, under a tabard id (0: none;
// freed ids are given again, the last freed first).
//
// Styles: 0x1000 follows the player's own guild cape; 0x2000 bakes at low resolution;
// 0x4000 adds the overlay layer. A design with neither a cape nor a team colour (0) is
// logged and shows nothing.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"
#include "vd/guild/guildcli.h"

const uint32_t UI_TABARD_STYLE_OWN_GUILD = 0x1000;
const uint32_t UI_TABARD_STYLE_LOW_RES   = 0x2000;
const uint32_t UI_TABARD_STYLE_OVERLAY   = 0x4000;

const uint32_t UI_TABARD_MSG_SET         = 70;  // data: UiTabardDesign

const uint32_t TABARD_FLAG_NO_CAPE = 0x1;
const uint32_t TABARD_FLAG_LOW_RES = 0x2;
const uint32_t TABARD_FLAG_OVERLAY = 0x4;
const uint32_t TABARD_FILE_OVERLAY = 107270;
const unsigned TABARD_LAYER        = 5;

// Compared and hashed as its 36 bytes.
struct TabardKey {
    uint32_t  teamColor;
    uint32_t  flags;
    GuildCape cape;             // zero without a cape
};
static_assert(sizeof(TabardKey) == 36, "a tabard key is 36 bytes");

// The design of message 70 and of the create param.
struct UiTabardDesign {
    uint32_t          teamColor;
    const GuildCape * cape;     // null: the plain team colour
};

uint32_t UiTabardProc (const FrameMsgHdr & hdr, void * data, void * result);

// The id of the key's entry, made when missing; its count grows by one.
uint32_t    TabardCacheAcquire (const TabardKey & key);
// Asserts "m_refCount"; the entry goes with its last reference, and its id is freed.
void        TabardCacheRelease (uint32_t tabardId);
// A new handle on the entry's material, baked at the first call; asserts "m_tabardId".
HGrMaterial TabardGetMaterial (uint32_t tabardId);
// For tests: entries held, an entry's count (0 for a free id).
unsigned    TabardCacheCount ();
uint32_t    TabardCacheRefCount (uint32_t tabardId);
// The size the control asks for within (width, height).
void        UiTabardMeasure (float width, float height, float * w, float * h);
