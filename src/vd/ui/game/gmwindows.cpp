// The windows and services other parts of the interface own (see gmwindows.h): least
// forms.
#include "vd/ui/game/gmwindows.h"
#include "base/rtl/handle.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/const/constskill.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/uiframequeue.h"
#include "vd/ui/uitip.h"
#include <algorithm>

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

uint32_t AttribFrameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t AtnMainProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmDeckBuilderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t FeatBoardProc (const FrameMsgHdr & hdr, void * data, void * result) {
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

uint32_t GmMercenaryRosterProc (const FrameMsgHdr & hdr, void * data, void * result) {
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

uint32_t PtFrameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmSkMonitorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t CompassProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmEffectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmSkBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmSkWarmupProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t ScoreBoxProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
        const float width = measure->width > 0 ? std::min(measure->width, 240.0f) : 240.0f;
        *measure->answer = { width, 48 };
        return 0;
    }
    return EmptyWindow(hdr, data, result);
}

// The skill's name as a plain tip.
uint32_t GmTipSkillProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE && data && *(void **)data && (*(const GmTipSkill * const *)data)->skillId < SKILLS) {
        const GmTipSkill * tip = *(const GmTipSkill * const *)data;
        const CodedString * name = TextFromId(ConstSkillGetData(tip->skillId).nameText);
        FrameCreate(hdr.frameId, 0x100, UI_TIP_CHILD_TEXT, CtlTextProc, (void *)&name, nullptr);
    }
    return EmptyWindow(hdr, data, result);
}

float GmFloaterTrackValue (const GmFloaterTrack & track, float t) {
    if (!track.count)
        return 0;
    unsigned at = 0;
    while (at + 1 < track.count && track.keys[at + 1].time <= t)
        ++at;
    const GmFloaterKey & key = track.keys[at];
    if (at + 1 < track.count && track.keys[at + 1].kind == GM_FLOATER_KEY_LINEAR && t >= key.time) {
        const GmFloaterKey & next = track.keys[at + 1];
        const float span = next.time - key.time;
        const float f = span > 0 ? (t - key.time) / span : 1;
        return key.values[0] + (next.values[0] - key.values[0]) * f;
    }
    return key.values[0];
}

namespace {

// The floater's state: its model, its size track and its age.
struct Floater {
    HGrModel                  quad;
    TArray<GmFloaterKey>      sizeKeys;
    float                     age;
};

} // namespace

uint32_t GmEffectFloaterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    Floater * floater = hdr.param ? (Floater *)*hdr.param : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const GmEffectFloaterParams * params = data ? *(const GmEffectFloaterParams * const *)data : nullptr;
            floater = new Floater { params ? params->quad : nullptr, {}, 0 };
            if (params)
                for (uint32_t i = 0; i < params->tracks[2].count; ++i)
                    floater->sizeKeys.Add(params->tracks[2].keys[i]);
            *hdr.param = floater;
            FrameSubscribeMsg(hdr.frameId, FRAME_MSG_BEFORE_DRAW);
            FrameInvalidateContent(hdr.frameId);
            break;
        }
        case FRAME_MSG_DESTROY:
            if (floater) {
                if (floater->quad)
                    HandleClose((HHandle)floater->quad);
                delete floater;
                *hdr.param = nullptr;
            }
            return FrameDefProc(hdr, data, result);
        case FRAME_MSG_BEFORE_DRAW:
            if (floater)
                floater->age += ((const FrameMsgBeforeDraw *)data)->elapsed;
            break;
        case FRAME_MSG_CONTENT:
            if (floater && floater->quad) {
                GrModelHandle * models[] = { floater->quad };
                FrameContentSetModels(hdr.frameId, 1, models, 0);
            }
            break;
        case GM_FLOATER_MSG_SIZE:
            if (floater && result) {
                const GmFloaterTrack track = { floater->sizeKeys.Ptr(), floater->sizeKeys.Count() };
                *(float *)result = GmFloaterTrackValue(track, floater->age);
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

