// The windows and services other parts of the interface own (see gmwindows.h): least
// forms.
#include "vd/ui/game/gmwindows.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/uiframequeue.h"

namespace {

// An empty frame under the window's name; having nothing to click, it lets the mouse
// through to the world behind it.
uint32_t EmptyWindow (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
    return FrameDefProc(hdr, data, result);
}

} // namespace

uint32_t GmAgentCommanderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmAnnouncementProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t AttribFrameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t AtnMainProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmDeckBuilderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmDyeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t FeatBoardProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmFriendsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GuildWndProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmHairStyleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmHelpGuideProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t InventoryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t InvAccountProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t InvAggregateProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t InvAuxiliaryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t InvEquipSetProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t InvUpgradeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmMapWindowProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmMercenaryRosterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmNpcInteractProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t ObSelectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t PtBattleGuideProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t PtMinionsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t PtSearchProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmPetCommanderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t PvpItemCreateProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t QuestLogProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t SalvageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t ScoreChartProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmSelectMissionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmSkCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmSkPlaceProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmSkTomeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t TemplatesCodeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t TemplatesLoadProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t TemplatesManageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t TemplatesSaveProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmTradeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t VnFrameTabsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmVoteProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t ObAutoProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t PtObservedPartiesHudProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmChatProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmDmgMonitorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmMissionStatusProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t PtFrameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmPerfProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmSkMonitorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmBundleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t CompassProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmEffectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmLevelProgressProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmMissionProgressProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmSkBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmSkWarmupProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmCtlSkImageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == GM_CTL_SK_IMAGE_MSG_SET_SKILL) {
        FrameSetUserData(hdr.frameId, (uint32_t)(uintptr_t)data);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

void GmSkUseHotkey (uint32_t hotKey) {
    const uint32_t agent = CharCliAgentGetControlled();
    if (!agent)
        return;
    // The player's own use request on the target; the character client checks the map,
    // the character and the key (the bar's target and active-use messages are a hero's).
    CharCliSkillUse(agent, hotKey, AvGetTarget(), 0);
}

