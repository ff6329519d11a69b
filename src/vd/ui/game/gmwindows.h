// The procedures of the game's windows that the game view creates by child code but the
// skills, inventory, social and map interfaces build, and the few services of theirs the
// view's key commands use.
//
// The services do what their comments say.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"
#include "vd/ui/game/gmeffectfloater.h"
#include "vd/ui/game/gmperson.h"
#include "vd/ui/game/gmselectmission.h"
#include "vd/ui/game/gmskcapture.h"
#include "vd/ui/game/gmskplace.h"
#include "vd/ui/game/gmsktome.h"
#include "vd/ui/game/gmvote.h"
#include "vd/ui/game/guild/guild.h"
#include "vd/ui/game/observe/observe.h"
#include "vd/ui/game/party/party.h"
#include "vd/ui/game/templates/templates.h"
#include "vd/ui/game/party/ptobserved.h"
#include "vd/ui/game/score/scorebox.h"
#include "vd/ui/game/score/scorecharttop.h"


// Floating dialogs. The families' own windows are in their headers: attributes,
// compass, feat, inventory (and gmdye.h), party, tourn (atn.h), trade (gmtrade.h) and
// vendor.
uint32_t GmAgentCommanderProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmAnnouncementProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmDeckBuilderProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmHairStyleProc (const FrameMsgHdr & hdr, void * data, void * result);
// The help guide (gmhelpguide.h).
uint32_t GmHelpGuideProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmMercenaryRosterProc (const FrameMsgHdr & hdr, void * data, void * result);
// The NPC interaction dialog (gmnpcinteract.cpp); create param: the CharCliSpeech of the
// interaction. Its list view's page is GmNpcInteractPageProc, which takes the same record.
uint32_t GmNpcInteractProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmNpcInteractPageProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmPetCommanderProc (const FrameMsgHdr & hdr, void * data, void * result);

// HUD windows.
uint32_t GmSkMonitorProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmEffectProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkWarmupProc (const FrameMsgHdr & hdr, void * data, void * result);

// The score boxes' panel (ScoreBoxProc, shown by the mission status panel) and the score
// chart window (ScoreChartProc): score/scorebox.h, score/scorecharttop.h.
// The skill tooltip (GmTipSkillProc): gmtipskill.h. The effect floater
// (GmEffectFloaterProc): gmeffectfloater.h.

// Services.
// The help guide's recent skills (HelpGuideAddSkill): gmperson.h. The skill hot keys
// (GmSkUseHotkey): gmskhelpers.h. The skill bar (GmSkBarProc): gmskbar.h; the skill
// tooltip (GmTipSkillProc): gmtipskill.h.
