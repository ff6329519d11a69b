// The play HUD's skills at 60 Hz: the skill bar with its eight slots recharging (each a
// clock over its icon) and the Effects panel holding 40 timed effects, ticking frame after
// frame on a device whose driver drops every record, against the same frames with the
// same bar and panel idle (nothing recharging, no effects) in the same run. Prints
// milliseconds per frame and the ratio: what the clocks and the effects add to a frame.
// Then the busy HUD again with the seven hero commander windows open beside it, each with
// its hero's eight recharging slots, eight timed effects and four upkeeps: what a full
// party of heroes under command costs a frame.
#include <cstdint>
#include <cstdio>
#include "bencharchive.h"
#include "benchframe.h"
#include "benchtime.h"
#include "base/rtl/time.h"
#include "vd/char/charlocal.h"
#include "vd/char/charskill.h"
#include "vd/char/charstats.h"
#include "vd/const/constskill.h"
#include "vd/mission/missionlocal.h"
#include "vd/pref/prlocal.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/controls/skillimage.h"
#include "vd/ui/game/gmagentcommander.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/game/gmeffect.h"
#include "vd/ui/game/gmskbar.h"
#include "vd/ui/game/gmwindows.h"

namespace {

const uint32_t AGENT       = 10;
const uint32_t BAR_SKILL   = 21;       // the bar's skills: 21..28
const uint32_t FIRST_BUFF  = 100;      // the effects' skills: 100..139
const unsigned EFFECTS     = 40;
const uint32_t ICON        = 0x7230;
const float    FRAME_SECONDS = 1.0f / 60;
const unsigned COMMANDERS  = 7;
const uint32_t FIRST_HERO  = 40;       // the heroes' agents: 40..46
const unsigned HERO_EFFECTS = 8;
const unsigned HERO_UPKEEPS = 4;
const uint32_t HERO_BUFF   = 0x900;    // the heroes' buff ids: 0x900 + 16 x hero + n

void StandIn (uint32_t skill) {
    ConstSkill row = ConstSkillEmptyRow(skill);
    row.type = 8;
    row.icon = ICON;
    row.recharge = 20;
    ConstSkillStandIn(row);
}

// The skills' icon in the archive, a small flat picture: no download wait on any icon.
void WriteIcon () {
    uint8_t tga[18 + 4 * 4 * 4] = { 0, 0, 2 };
    tga[12] = tga[14] = 4;
    tga[16] = 32;
    tga[17] = 8;
    for (unsigned i = 18; i < sizeof(tga); ++i)
        tga[i] = 0xC0;
    HFile file = FileOpenById(ICON, FILE_OPEN_WRITE, nullptr);
    if (file) {
        FileWrite(file, tga, sizeof(tga));
        FileWaitWrites(file);
        FileClose(file);
    }
}

FrameId Make (FrameId parent, FrameProc proc, uint32_t code, uint32_t styles, FramePointF at, FrameSizeF size,
              const wchar_t name[] = nullptr) {
    const FrameId frame = FrameCreate(parent, styles, code, proc, nullptr, name);
    FrameSetRect(frame, at, size);
    return frame;
}

// The bar and the panel under a HUD frame of their own, set to the controlled character.
FrameId MakeHud () {
    const FrameId hud = Make(0, FrameDefaultProc, 1, 0, { 0, 0 }, { 1024, 768 });
    const FrameId bar = Make(hud, GmSkBarProc, 101, SKILL_BAR_STYLE_PLAY | SKILL_BAR_STYLE_FRAME_ART, { 312, 8 },
                             { 400, 50 }, L"SkillBar");
    FrameSendMsg(bar, GM_SKBAR_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
    const FrameId effects = Make(hud, GmEffectProc, 75, GM_EFFECT_STYLE_FILL, { 8, 500 }, { 520, 220 }, L"Effects");
    FrameSendMsg(effects, GM_EFFECT_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
    FrameLayoutUpdate();
    return hud;
}

double Measure (HGrDevice device) {
    // The pop-ins and the first uploads settle first.
    for (int i = 0; i < 120; ++i)
        BenchOneFrame(device, FRAME_SECONDS);
    return BenchTime([device] { BenchOneFrame(device, FRAME_SECONDS); }, 0.5);
}

// The busy side's recharges: every slot of the agent's bar recharging far past the measure.
void Recharge (CharCliHotKeyState * slots, uint32_t agent) {
    for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
        slots->hotKey[k].rechargeEnd = TimeGetMs() + 600000;
        const CharCliSkillRecharge recharge = { agent, BAR_SKILL + k, 0, 600, 600 };
        FrameBroadcastMsg(CHAR_UI_MSG_RECHARGE, (void *)&recharge, nullptr);
    }
}

unsigned ChildCount (FrameId frame) {
    unsigned count = 0;
    for (FrameId child = FrameGetRelative(frame, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(frame, FRAME_REL_CHILD_NEXT, child))
        ++count;
    return count;
}

} // namespace

int main () {
    CBenchArchive archive(L"hud");
    WriteIcon();
    HGrDevice device = BenchFrameStart(1024, 768, 4);
    if (!device)
        return 1;
    // The preferences' defaults (the tips and labels read them), stored nowhere.
    PrefSetLoaded();
    Controls::SkillImage::CacheAddRef();
    MissionCliGetContext()->map = MISSION_CLI_MAP_GAME;
    CharCliGetContext()->valueAgent = AGENT;
    CharCliHotKeyState * slots = CharCliSkillBarCreate(AGENT);
    for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
        StandIn(BAR_SKILL + k);
        slots->hotKey[k] = {};
        slots->hotKey[k].skill = BAR_SKILL + k;
    }
    for (uint32_t e = 0; e < EFFECTS; ++e)
        StandIn(FIRST_BUFF + e);

    // Busy: every slot recharging (the clocks run far past the measure) and 40 effects
    // with timers of 100 s and more, none blinking yet.
    FrameId hud = MakeHud();
    for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
        slots->hotKey[k].rechargeEnd = TimeGetMs() + 600000;
        const CharCliSkillRecharge recharge = { AGENT, BAR_SKILL + k, 0, 600, 600 };
        FrameBroadcastMsg(CHAR_UI_MSG_RECHARGE, (void *)&recharge, nullptr);
    }
    for (uint32_t e = 0; e < EFFECTS; ++e) {
        const CharCliBuffTarget record = { FIRST_BUFF + e, 1, 0x500 + e, 0, 100.0f + (float)e, TimeGetMs() };
        const CharCliBuffTargetAdded added = { AGENT, &record };
        FrameBroadcastMsg(CHAR_UI_MSG_BUFF_TARGET_ADD, (void *)&added, nullptr);
    }
    const double busy = Measure(device);
    unsigned shown = 0;
    for (uint32_t code = CTL_EFFECT_SKILL_FIRST; code < CTL_EFFECT_SKILL_TERM; ++code)
        shown += FrameGetChild(FrameGetChild(hud, 75), code) ? 1 : 0;
    unsigned clocks = 0;
    for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
        clocks += FrameGetChild(FrameGetChild(FrameGetChild(FrameGetChild(hud, 101), k), GM_SKBAR_SLOT_CHILD_IMAGE),
                                GM_SK_IMAGE_CHILD_RECHARGE) ? 1 : 0;
    FrameDestroy(hud);

    // Idle: the same bar and panel, nothing recharging, no effects.
    for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
        slots->hotKey[k].rechargeEnd = 0;
    for (uint32_t e = 0; e < EFFECTS; ++e)
        FrameBroadcastMsg(CHAR_UI_MSG_BUFF_TARGET_GONE, (void *)(uintptr_t)(0x500 + e), nullptr);
    hud = MakeHud();
    const double idle = Measure(device);
    FrameDestroy(hud);

    // The busy HUD with seven commander windows, one a hero each, beside it (their titles read
    // the heroes' roster places from the game view's context).
    GmContextCreate();
    hud = MakeHud();
    Recharge(slots, AGENT);
    FrameId windows[COMMANDERS] = {};
    for (unsigned i = 0; i < COMMANDERS; ++i) {
        const uint32_t hero = FIRST_HERO + i;
        CharCliActiveHero active = {};
        active.hero = 1 + i;
        active.agent = hero;
        CharCliGetContext()->heroes.active.Add(active);
        CharCliHotKeyState * bar = CharCliSkillBarCreate(hero);
        for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
            bar->hotKey[k] = {};
            bar->hotKey[k].skill = BAR_SKILL + k;
        }
        windows[i] = Make(hud, GmAgentCommanderProc, 200 + i, 0, { 8 + 300.0f * (i % 3), 500 - 190.0f * (i / 3) },
                          { 300, 180 });
        FrameSendMsg(windows[i], GM_COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)hero, nullptr);
        Recharge(bar, hero);
        for (uint32_t e = 0; e < HERO_EFFECTS + HERO_UPKEEPS; ++e) {
            const uint32_t buff = HERO_BUFF + 16 * i + e;
            if (e < HERO_EFFECTS) {
                const CharCliBuffTarget record = { FIRST_BUFF + e, 1, buff, 0, 100.0f + (float)e, TimeGetMs() };
                const CharCliBuffTargetAdded added = { hero, &record };
                FrameBroadcastMsg(CHAR_UI_MSG_BUFF_TARGET_ADD, (void *)&added, nullptr);
            }
            else {
                const CharCliBuffSource record = { FIRST_BUFF + e, 1, buff, AGENT };
                const CharCliBuffSourceAdded added = { hero, &record };
                FrameBroadcastMsg(CHAR_UI_MSG_BUFF_SOURCE_ADD, (void *)&added, nullptr);
            }
        }
    }
    FrameLayoutUpdate();
    const double commanders = Measure(device);
    unsigned heroEffects = 0, heroUpkeeps = 0;
    for (FrameId window : windows) {
        heroEffects += ChildCount(FrameGetChild(window, GM_COMMANDER_CHILD_EFFECTS));
        heroUpkeeps += ChildCount(FrameGetChild(window, GM_COMMANDER_CHILD_UPKEEP));
    }
    FrameDestroy(hud);
    CharCliGetContext()->heroes.active.Clear();
    GmContextDestroy();

    printf("HUD frame at 60 Hz, 8 recharging slots and %u timed effects: %7.3f ms; idle: %7.3f ms; ratio %.2f\n",
           EFFECTS, busy * 1e3, idle * 1e3, busy / idle);
    // What the busy side showed at the end of its measure: a figure from a panel that
    // emptied itself would mean nothing.
    printf("shown: %u effects, %u clocks\n", shown, clocks);
    printf("With %u hero commander windows (8 recharging slots, %u effects, %u upkeeps each): %7.3f ms; ratio to "
           "the busy HUD %.2f\n", COMMANDERS, HERO_EFFECTS, HERO_UPKEEPS, commanders * 1e3, commanders / busy);
    printf("shown in the commanders: %u effect children, %u upkeep children\n", heroEffects, heroUpkeeps);
    FrameRootDestroy();
    FrameModelCacheClear();
    Controls::SkillImage::CacheRelease();
    GrDeviceDestroy(device);
    return 0;
}
