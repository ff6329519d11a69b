// The skill image control, its icon cache, overlays, stat badge and capture flash.
#include <gtest/gtest.h>
#include "gmctltest.h"
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame_local.h"
#include "engine/gr/dx9/dxshaderblob.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grtexlocal.h"
#include "engine/gr/grtrans.h"
#include "net/filecli/filecli.h"
#include "support/shadertext.h"
#include "vd/const/constskill.h"
#include "vd/download/download.h"
#include "vd/ui/game/controls/gmctlskcapture.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/controls/gmctlskimageeffect.h"
#include "vd/ui/game/controls/gmctlskstat.h"
#include "vd/ui/game/controls/gmctltexturecache.h"
#include "vd/ui/game/controls/skillimage.h"

namespace gmctlskimagetest {

using namespace gmctltest;

// gen_art.py: the test skills' icons; the last is left out of the tests' archive
// (gen_content.py LATE_ART_IDS): the realm's file server has it.
const uint32_t ICON_RED = 0x7230, ICON_GREEN = 0x7231, ICON_LATE = 0x7233;
const uint32_t SKILL_A = 11, SKILL_B = 12, SKILL_LATE = 13, SKILL_C = 14;

class GmViewUiSkillImageTest : public GmViewUiControlTest {
protected:
    explicit GmViewUiSkillImageTest (bool realDevice = false) : GmViewUiControlTest(realDevice) {}
    void SetUp () override {
        GmViewUiControlTest::SetUp();
        for (uint32_t skill : { SKILL_A, SKILL_B, SKILL_LATE, SKILL_C })
            m_rows.push_back(ConstSkillGetData(skill));
    }
    void TearDown () override {
        for (const ConstSkill & row : m_rows)
            ConstSkillStandIn(row);
        if (m_fileCli) {
            Realm("files reset");
            // The file client's writes end before the archive closes.
            FileCliShutdown();
        }
        GmViewUiControlTest::TearDown();
    }
    static ConstSkill Row (uint32_t skill, uint32_t icon, uint32_t type = 0, uint32_t flags = 0) {
        ConstSkill row = ConstSkillEmptyRow(skill);
        row.icon = icon;
        row.type = type;
        row.flags = flags;
        ConstSkillStandIn(row);
        return row;
    }
    FrameId Image (uint32_t styles, uint32_t skill) {
        const FrameId image = FrameCreate(m_parent, styles, 0x100, GmCtlSkImageProc, nullptr, nullptr);
        FrameSetRect(image, { 100, 100 }, { 56, 56 });
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
        Turn();
        return image;
    }
    static bool Has (FrameId image, uint32_t child) { return FrameGetChild(image, child) != 0; }
    static bool Shows (FrameId image, uint32_t child) {
        const FrameId frame = FrameGetChild(image, child);
        return frame && FrameIsShown(frame);
    }
    std::vector<ConstSkill> m_rows;
    bool                    m_fileCli = false;
};

//===========================================================================
// The icon cache
//===========================================================================
TEST_F(GmViewUiSkillImageTest, TrimmingSkipsReferencedIconsAndDropsTheLeastRecentFirst) {
    Controls::TextureCache cache;
    const uint32_t FIRST = 0x7300;
    for (uint32_t n = 0; n < 150; ++n)
        cache.AddRef(FIRST + n);
    // The first 30 unreferenced, then one of them made the most recent.
    for (uint32_t n = 0; n < 30; ++n)
        cache.Release(FIRST + n);
    HGrTexture texture;
    cache.AddRef(FIRST, &texture);
    cache.Release(FIRST);
    HandleClose((HHandle)texture);
    ASSERT_EQ(150u, cache.Count());

    cache.Trim(140);
    EXPECT_EQ(140u, cache.Count()) << "ten unreferenced records go";
    EXPECT_TRUE(cache.IsLoaded(FIRST)) << "the most recently used one stays";
    EXPECT_FALSE(cache.IsLoaded(FIRST + 1));
    EXPECT_FALSE(cache.IsLoaded(FIRST + 10));
    EXPECT_TRUE(cache.IsLoaded(FIRST + 11));

    cache.Trim(100);
    EXPECT_EQ(120u, cache.Count()) << "referenced records are kept above the limit";
    for (uint32_t n = 30; n < 150; ++n)
        EXPECT_EQ(1u, cache.GetReferenceCount(FIRST + n)) << n;
    for (uint32_t n = 30; n < 150; ++n)
        cache.Release(FIRST + n);
}

TEST_F(GmViewUiSkillImageTest, PreloadsStayUntilTheNextTrimUnlessAControlTakesThem) {
    ASSERT_TRUE(Controls::SkillImage::s_iconTextureCache) << "the game frame holds the cache";
    Controls::TextureCache & cache = *Controls::SkillImage::s_iconTextureCache;
    // Room under the limit taken by unreferenced fillers, so that the trim must choose.
    const unsigned before = cache.Count();
    std::vector<uint32_t> fillers;
    for (uint32_t n = 0; before + n < Controls::SkillImage::CACHE_TRIM_LIMIT + 5; ++n)
        fillers.push_back(0x7400 + n);
    Controls::SkillImage::PreloadIcons((unsigned)fillers.size(), fillers.data());
    const uint32_t preloads[2] = { ICON_RED, ICON_GREEN };
    Controls::SkillImage::PreloadIcons(2, preloads);
    EXPECT_TRUE(cache.IsLoaded(ICON_RED));
    EXPECT_EQ(0u, cache.GetReferenceCount(ICON_RED));

    Row(SKILL_B, ICON_GREEN);
    const FrameId image = Image(0, SKILL_B);
    EXPECT_EQ(1u, cache.GetReferenceCount(ICON_GREEN));
    // A trim to any limit drops the unreferenced preload and keeps the shown icon.
    cache.Trim(0);
    EXPECT_FALSE(cache.IsLoaded(ICON_RED));
    EXPECT_TRUE(cache.IsLoaded(ICON_GREEN));
    FrameDestroy(image);
    EXPECT_EQ(0u, cache.GetReferenceCount(ICON_GREEN));
}

TEST_F(GmViewUiSkillImageTest, WithABlankFormatEachIconIsCopiedIntoIt) {
    Controls::TextureCache cache;
    const Controls::TextureCache::BlankFormat format = { GR_FORMAT_DXT1, 64, 64 };
    cache.SetBlankFormat(&format);
    HGrTexture texture;
    cache.AddRef(ICON_RED, &texture);
    const CIGrTexture2dData * data = static_cast<const CIGrTexture2dData *>(IGrTextureFromHandle(texture)->m_data);
    EXPECT_EQ(GR_FORMAT_DXT1, data->m_format);
    EXPECT_EQ(64u, data->m_dims.x);
    EXPECT_EQ(64u, data->m_dims.y);
    HandleClose((HHandle)texture);
    cache.Release(ICON_RED);
}

//===========================================================================
// The control
//===========================================================================
TEST_F(GmViewUiSkillImageTest, FrameCellsByTypeEliteAndStyle) {
    struct Case {
        uint32_t type, flags, profession, styles, geoset, color;
    };
    const uint32_t FRAMED = GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME;
    const Case cases[] = {
        { 8, 0, 0, FRAMED, 0, 0xFFDFB13E }, { 8, SKILLFLAG_ELITE, 0, FRAMED, 1, 0xFFDFB13E },
        { 6, 0, 0, FRAMED, 2, 0xFFA8D438 }, { 6, SKILLFLAG_ELITE, 10, FRAMED, 11, 0xFFBE9F49 },
        { 4, 0, 0, FRAMED, 4, 0xFFE93DB5 }, { 14, SKILLFLAG_ELITE, 0, FRAMED, 7, 0xFF4E9C49 },
        { 8, 0, 0, 0, 8, 0xFFC3C1BB },      { 8, SKILLFLAG_ELITE, 0, 0, 9, 0xFFC3C1BB },
    };
    for (const Case & c : cases) {
        ConstSkill row = Row(SKILL_A, ICON_RED, c.type, c.flags);
        row.profession = (uint8_t)c.profession;
        ConstSkillStandIn(row);
        EXPECT_EQ(c.geoset, Controls::SkillImage::GetIconGeoset(SKILL_A, c.styles)) << c.type << " " << c.styles;
        EXPECT_EQ(c.color, Controls::SkillImage::GetTypeColor(SKILL_A, c.styles)) << c.type << " " << c.styles;
    }
    EXPECT_EQ(8u, Controls::SkillImage::GetIconGeoset(0, FRAMED)) << "the empty skill";
    EXPECT_EQ(0xFFFFFFFFu, Controls::SkillImage::GetTypeColor(0, FRAMED));
    unsigned c, b;
    Controls::SkillImage::GetGeosetCell(8, &c, &b);
    EXPECT_EQ(0u, c);
    EXPECT_EQ(0u, b);
}

TEST_F(GmViewUiSkillImageTest, TheIconIsReferencedOncePerControlAndReleasedWithTheSkill) {
    Row(SKILL_A, ICON_RED);
    Row(SKILL_B, ICON_GREEN);
    Controls::TextureCache & cache = *Controls::SkillImage::s_iconTextureCache;
    const FrameId image = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME, SKILL_A);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)SKILL_A, nullptr);
    EXPECT_EQ(1u, cache.GetReferenceCount(ICON_RED)) << "the same skill twice";
    GmCtlSkImageModel model = {};
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_GET_MODEL, &model, nullptr);
    ASSERT_TRUE(model.model);
    EXPECT_EQ(1.0f, model.texRect[2]);
    HandleClose((HHandle)model.model);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)SKILL_B, nullptr);
    EXPECT_EQ(0u, cache.GetReferenceCount(ICON_RED));
    EXPECT_EQ(1u, cache.GetReferenceCount(ICON_GREEN));
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, nullptr, nullptr);
    EXPECT_EQ(0u, cache.GetReferenceCount(ICON_GREEN)) << "skill 0 shows the empty icon";
    Turn();
    FrameDestroy(image);
}

TEST_F(GmViewUiSkillImageTest, OverlaysArbitrateUnavailableRechargePendingChargeAndIdle) {
    Row(SKILL_A, ICON_RED);
    const FrameId image = Image(0, SKILL_A);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_OVERLAY, (void *)1, nullptr);
    EXPECT_TRUE(Has(image, GM_SK_IMAGE_CHILD_IDLE)) << "nothing holds the skill back";

    const GmCtlSkImageCharge charge = { 1, 4 };
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_CHARGE, (void *)&charge, nullptr);
    EXPECT_TRUE(Shows(image, GM_SK_IMAGE_CHILD_CHARGE));
    EXPECT_FALSE(Has(image, GM_SK_IMAGE_CHILD_IDLE));

    const GmCtlSkImageTimes recharge = { 5, 10 };
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (void *)&recharge, nullptr);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_PENDING, (void *)1, nullptr);
    EXPECT_TRUE(Shows(image, GM_SK_IMAGE_CHILD_RECHARGE));
    EXPECT_TRUE(Has(image, GM_SK_IMAGE_CHILD_PENDING));
    EXPECT_FALSE(Shows(image, GM_SK_IMAGE_CHILD_PENDING)) << "the clock wins over pending";
    EXPECT_TRUE(Shows(image, GM_SK_IMAGE_CHILD_CHARGE)) << "the charge shows under a clock";

    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, (void *)1, nullptr);
    EXPECT_FALSE(Shows(image, GM_SK_IMAGE_CHILD_RECHARGE));
    EXPECT_FALSE(Shows(image, GM_SK_IMAGE_CHILD_CHARGE)) << "no charge on an unavailable skill";

    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, nullptr, nullptr);
    const GmCtlSkImageTimes done = { 0, 10 };
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (void *)&done, nullptr);
    EXPECT_FALSE(Has(image, GM_SK_IMAGE_CHILD_RECHARGE));
    EXPECT_TRUE(Shows(image, GM_SK_IMAGE_CHILD_PENDING));
    EXPECT_FALSE(Shows(image, GM_SK_IMAGE_CHILD_CHARGE)) << "no charge while pending";

    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_PENDING, nullptr, nullptr);
    const GmCtlSkImageCharge full = { 4, 4 };
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_CHARGE, (void *)&full, nullptr);
    EXPECT_FALSE(Has(image, GM_SK_IMAGE_CHILD_CHARGE));
    EXPECT_TRUE(Has(image, GM_SK_IMAGE_CHILD_IDLE)) << "free again";

    // The key label: 117 removes it.
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY, (void *)(uintptr_t)49, nullptr);
    EXPECT_TRUE(Has(image, GM_SK_IMAGE_CHILD_HOTKEY));
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY, (void *)(uintptr_t)FRAME_KEYS, nullptr);
    EXPECT_FALSE(Has(image, GM_SK_IMAGE_CHILD_HOTKEY));
    FrameDestroy(image);
}

// The unavailable shade tints the model its layer holds through a handle of its own each
// time it is drawn: drawn again and again, it holds no more handles than it began with.
TEST_F(GmViewUiSkillImageTest, TheUnavailableShadeGivesBackItsModelAtEveryPaint) {
    Row(SKILL_A, ICON_RED);
    const FrameId image = Image(0, SKILL_A);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, (void *)1, nullptr);
    const FrameId shade = FrameGetChild(image, GM_SK_IMAGE_CHILD_UNAVAILABLE);
    ASSERT_TRUE(shade);
    Turn();
    Turn();
    const auto live = [] {
        unsigned chunks = 0, records = 0;
        HandleGetCounts(&chunks, &records);
        return records;
    };
    // Not every turn rebuilds an invalidated frame: count the rebuilds themselves, so the
    // bound below stands for that many paints.
    const auto rebuilt = [shade] { return FrameFromId(shade)->content.rebuiltPass; };
    // What the image still loads in the background settles first: its handles come and
    // go while it does.
    unsigned steady = 0, last = live();
    for (unsigned i = 0; i < 200 && steady < 5; ++i) {
        Turn();
        const unsigned now = live();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
    const unsigned PAINTS = 40;
    const unsigned before = live();
    unsigned paints = 0;
    for (unsigned i = 0; i < 10 * PAINTS && paints < PAINTS; ++i) {
        const uint32_t pass = rebuilt();
        FrameInvalidateContent(shade);
        Turn();
        paints += rebuilt() != pass;
    }
    ASSERT_EQ(PAINTS, paints) << "the shade was not painted again";
    EXPECT_LT(live(), before + PAINTS / 2) << "a handle kept at each paint (" << before << " before)";
    FrameDestroy(image);
}

TEST_F(GmViewUiSkillImageTest, ARechargeClockRunsOutAndLeaves) {
    Row(SKILL_A, ICON_RED);
    const FrameId image = Image(0, SKILL_A);
    const GmCtlSkImageTimes recharge = { 0.5f, 10 };
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (void *)&recharge, nullptr);
    EXPECT_TRUE(Has(image, GM_SK_IMAGE_CHILD_RECHARGE));
    EXPECT_TRUE(Until([image] { return !Has(image, GM_SK_IMAGE_CHILD_RECHARGE); }));
    // An indefinite recharge shows a full clock that never runs out.
    const float forever = std::numeric_limits<float>::infinity();
    const GmCtlSkImageTimes indefinite = { forever, forever };
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (void *)&indefinite, nullptr);
    Turn(1000);
    EXPECT_TRUE(Shows(image, GM_SK_IMAGE_CHILD_RECHARGE));
    FrameDestroy(image);
}

TEST_F(GmViewUiSkillImageTest, AWeaponNotHeldShowsTheBadgeAndTheShadeOnlyWithTheWarningStyle) {
    ConstSkill row = Row(SKILL_A, ICON_RED, 14);
    row.weaponRequirement = 0x02;
    ConstSkillStandIn(row);
    // An agent holding nothing (no inventory of its own).
    const uint32_t agent = gmviewtest::OWN_AGENT;
    const Controls::SkillImage::Requirements warned =
        Controls::SkillImage::GetRequirements(SKILL_A, agent, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS);
    EXPECT_EQ(1u, warned.weaponType) << "bit 0x02 is weapon type 1";
    EXPECT_TRUE(warned.failed);
    const Controls::SkillImage::Requirements plain = Controls::SkillImage::GetRequirements(SKILL_A, agent, 0);
    EXPECT_EQ(Controls::SkillImage::WEAPON_NONE, plain.weaponType);
    EXPECT_FALSE(plain.failed);

    const FrameId image = Image(GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS, SKILL_A);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_OVERLAY, (void *)1, nullptr);
    ASSERT_TRUE(Has(image, GM_SK_IMAGE_CHILD_REQUIREMENT));
    uint32_t failed = 0;
    FrameSendMsg(FrameGetChild(image, GM_SK_IMAGE_CHILD_REQUIREMENT), GM_SK_REQUIREMENT_MSG_QUERY, nullptr, &failed);
    EXPECT_EQ(1u, failed);
    EXPECT_FALSE(Has(image, GM_SK_IMAGE_CHILD_IDLE)) << "a failed requirement holds the skill back";

    const FrameId plainImage = Image(0, SKILL_A);
    FrameSendMsg(plainImage, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    EXPECT_FALSE(Has(plainImage, GM_SK_IMAGE_CHILD_REQUIREMENT)) << "no link and no weapon shown";
    FrameDestroy(plainImage);
    FrameDestroy(image);
}

// The icon is not in the archive: the download layer asks the realm's file server for
// it, which holds it back until the test lets it go.
TEST_F(GmViewUiSkillImageTest, TheDownloadWaitFadesOnceTheRealmReleasesTheIcon) {
    const std::string held = "files holdfile " + std::to_string(ICON_LATE);
    ASSERT_EQ("", Realm("files reset"));
    ASSERT_EQ("", Realm(held + " on"));
    FileCliStart(FileGetExeObject(m_archive), false);
    DownloadSetMode(0);
    m_fileCli = true;
    Row(SKILL_LATE, ICON_LATE);
    ASSERT_FALSE(FileExists(nullptr, ICON_LATE, 0));
    const FrameId image = Image(0, SKILL_LATE);
    ASSERT_TRUE(UntilStored([image] { return Has(image, GM_SK_IMAGE_CHILD_DOWNLOAD); }));
    char asked[16];
    snprintf(asked, sizeof(asked), "%x:", ICON_LATE);
    EXPECT_TRUE(UntilStored([&asked] { return Realm("files requests").find(asked) != std::string::npos; }))
        << "the icon is asked for: " << Realm("files requests");
    Turn(1100);
    EXPECT_TRUE(Has(image, GM_SK_IMAGE_CHILD_DOWNLOAD)) << "still waiting after a poll";
    EXPECT_FALSE(FileExists(nullptr, ICON_LATE, 0)) << "held at the server";

    ASSERT_EQ("", Realm(held + " off"));
    const FrameId wait = FrameGetChild(image, GM_SK_IMAGE_CHILD_DOWNLOAD);
    EXPECT_TRUE(UntilStored([wait] { return FrameIsValid(wait) && FrameGetOpacity(wait) < 1; })) << "the fade starts";
    EXPECT_TRUE(FileExists(nullptr, ICON_LATE, 0));
    EXPECT_TRUE(UntilStored([image] { return !Has(image, GM_SK_IMAGE_CHILD_DOWNLOAD); })) << "and ends the wait";
    FrameDestroy(image);
}

//===========================================================================
// Overlay rules
//===========================================================================
TEST(GmSkImageEffect, AChargeFlashIsSteadyUntilFourSecondsAreLeftThenBlinksFaster) {
    struct Case {
        float seconds, steadyFor;
    };
    for (const Case & c : { Case{ 25, 21 }, Case{ 3, 0 } }) {
        GmSkChargeFlash flash;
        GmSkChargeFlashStart(&flash, c.seconds);
        const float step = 1.0f / 64;
        float t = 0, firstToggle = -1, lastGap = 1e9f, gap = 0;
        unsigned toggles = 0;
        float previous = 0;
        while (t < c.seconds + 1) {
            t += step;
            const bool was = flash.flag;
            if (GmSkChargeFlashTick(&flash, step) && flash.flag != was && t < c.seconds) {
                if (firstToggle < 0)
                    firstToggle = t;
                else {
                    gap = t - previous;
                    EXPECT_LE(gap, lastGap + step) << "blinks speed up";
                    lastGap = gap;
                }
                previous = t;
                ++toggles;
            }
        }
        EXPECT_NEAR(c.steadyFor, firstToggle, 2 * step) << c.seconds;
        EXPECT_GT(toggles, 6u) << c.seconds;
        EXPECT_TRUE(flash.flag) << "drawn full once it ran out";
    }
    GmSkChargeFlash none = { std::numeric_limits<float>::infinity(), 0, false };
    EXPECT_FALSE(GmSkChargeFlashTick(&none, 1)) << "no flash, no change";
}

TEST(GmSkImageEffect, ChargeBandsMeetAtTheFillLine) {
    GmSkChargeBand bands[2];
    GmSkChargeBands({ 0, 0, 56, 56 }, 0.25f, false, bands);
    EXPECT_FLOAT_EQ(14, bands[0].rect.y0);
    EXPECT_FLOAT_EQ(56, bands[0].rect.y1);
    EXPECT_FLOAT_EQ(0.75f, bands[0].v1);
    EXPECT_FLOAT_EQ(14, bands[1].rect.y1);
    EXPECT_FLOAT_EQ(0.75f, bands[1].v0);
    GmSkChargeBands({ 0, 0, 56, 56 }, 0.25f, true, bands);
    EXPECT_FLOAT_EQ(0, bands[0].rect.y0) << "the flash covers the whole icon";
    EXPECT_FLOAT_EQ(bands[1].rect.y0, bands[1].rect.y1);
}

TEST(GmSkImageEffect, DurationValuesAndBadgeImages) {
    float value, rate;
    GmSkDurationValue(std::numeric_limits<float>::infinity(), 10, 10000, &value, &rate);
    EXPECT_EQ(10000, value);
    EXPECT_EQ(0, rate);
    GmSkDurationValue(5, 0, 10000, &value, &rate);
    EXPECT_EQ(0, value);
    GmSkDurationValue(2.5f, 10, 10000, &value, &rate);
    EXPECT_EQ(2500, value);
    EXPECT_EQ(-1000, rate);

    const int weapons[9] = { 3, 0, 4, 2, 5, 7, 8, 6, 1 };
    for (uint32_t type = 0; type < 9; ++type)
        EXPECT_EQ(weapons[type], GmSkWeaponImage(type)) << type;
    EXPECT_EQ(-1, GmSkWeaponImage(Controls::SkillImage::WEAPON_NONE));
    EXPECT_EQ(3, GmSkProvidedLinkImage(0));
    EXPECT_EQ(5, GmSkProvidedLinkImage(5));
    EXPECT_EQ(4, GmSkRequiredLinkImage(4));
    EXPECT_EQ(-1, GmSkRequiredLinkImage(Controls::SkillImage::LINK_NONE));
}

//===========================================================================
// Stat badge and capture flash
//===========================================================================
TEST_F(GmViewUiSkillImageTest, StatValuesRoundAdrenalineUpAndShowQuarters) {
    ConstSkill row = Row(SKILL_A, ICON_RED);
    row.adrenaline = 60;
    row.activation = 0.75f;
    row.recharge = 20;
    ConstSkillStandIn(row);
    const std::wstring three = TextEncode(4, TEXT_PARAM_NUM_FIRST, 3u, 0);
    EXPECT_EQ(three, std::wstring(GmCtlSkStatValueText(SKILL_A, 1)));
    const std::wstring empty = TextFromId(1);
    const std::wstring quarter = TextConcatEncode(empty.c_str(), 8, TEXT_PARAM_STR_FIRST, L"\u00BE", 0);
    EXPECT_EQ(quarter, std::wstring(GmCtlSkStatValueText(SKILL_A, 5))) << "the three-quarters sign alone";
    const std::wstring twenty = TextEncode(4, TEXT_PARAM_NUM_FIRST, 20u, 0);
    EXPECT_EQ(twenty, std::wstring(GmCtlSkStatValueText(SKILL_A, 6)));
    EXPECT_EQ(4u, GmCtlSkStatIcon(1));
    EXPECT_EQ(905u, GmCtlSkStatTipText(1));

    const GmCtlSkStatCreate create = { SKILL_A, 1 };
    const FrameId stat = FrameCreate(m_parent, 0, 0x101, GmCtlSkStatProc, (void *)&create, nullptr);
    FrameSizeF size;
    FrameMeasure(stat, &size, { 0, 0 });
    EXPECT_GE(size.w, 16 + 4);
    EXPECT_GE(size.h, 16);
    FrameDestroy(stat);
}

TEST(GmCtlSkCapture, BrightnessRampsAndTheGroupsTurnAndShrink) {
    struct Case {
        float elapsed, brightness;
    };
    for (const Case & c : { Case{ 0, 0 }, Case{ 0.15f, 0.5f }, Case{ 0.3f, 1 }, Case{ 1.5f, 1 }, Case{ 2.7f, 1 },
                            Case{ 2.85f, 0.5f }, Case{ 3, 0 }, Case{ 4, 0 } })
        EXPECT_NEAR(c.brightness, GmCtlSkCaptureBrightness(c.elapsed), 1e-4f) << c.elapsed;
    const float pi = 3.14159265f;
    const GmCtlSkCaptureTransform start = GmCtlSkCaptureGroupTransform(0, 0, 56, 40);
    EXPECT_NEAR(0.8f * 48, start.scale, 1e-3f);
    EXPECT_NEAR(28, start.x, 1e-4f);
    EXPECT_NEAR(20, start.y, 1e-4f);
    const GmCtlSkCaptureTransform g0 = GmCtlSkCaptureGroupTransform(0, 1.5f, 56, 56);
    EXPECT_NEAR(0.8f * 56 * 0.875f, g0.scale, 1e-3f);
    EXPECT_NEAR(pi / 2, g0.angle, 1e-4f);
    const GmCtlSkCaptureTransform g1 = GmCtlSkCaptureGroupTransform(1, 3, 56, 56);
    EXPECT_NEAR(-0.6f * pi, g1.angle, 1e-4f);
    const GmCtlSkCaptureTransform g2 = GmCtlSkCaptureGroupTransform(2, 3, 56, 56);
    EXPECT_NEAR(0.8f * 56 * 0.75f, g2.scale, 1e-3f);
    EXPECT_NEAR(pi / 2, g2.angle, 1e-4f);
}

TEST_F(GmViewUiSkillImageTest, TheCaptureFlashEndsAfterThreeSeconds) {
    Row(SKILL_A, ICON_RED);
    const FrameId image = Image(0, SKILL_A);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, nullptr, nullptr);
    ASSERT_TRUE(Has(image, GM_SK_IMAGE_CHILD_CAPTURE));
    Turn(1000);
    EXPECT_TRUE(Has(image, GM_SK_IMAGE_CHILD_CAPTURE));
    EXPECT_TRUE(Until([image] { return !Has(image, GM_SK_IMAGE_CHILD_CAPTURE); }));
    FrameDestroy(image);
}

// The flash's brightness and group transforms over its run as its model gets them, for
// the numpy check (capturecheck.py; VD_CAPTURE_TRANSFORMS names the file): a line a group
// and time: group, elapsed, width, height, brightness, then the world matrix's rows.
TEST_F(GmViewUiSkillImageTest, TheCaptureTransformsGoToTheNumpyCheck) {
    const char * path = getenv("VD_CAPTURE_TRANSFORMS");
    if (!path)
        GTEST_SKIP() << "VD_CAPTURE_TRANSFORMS names no file";
    FILE * file = fopen(path, "w");
    ASSERT_TRUE(file);
    const float sizes[2][2] = { { 56, 56 }, { 64, 40 } };
    for (const auto & size : sizes)
        for (unsigned step = 0; step <= 24; ++step) {
            const float elapsed = (float)step * 0.15f;
            for (unsigned g = 0; g < GM_CTL_SK_CAPTURE_GROUPS; ++g) {
                GrTransformPush(GR_TRANSFORM_WORLD);
                GmCtlSkCaptureLoadGroupTransform(g, elapsed, size[0], size[1]);
                const GrMatrix & m = *GrTransformGetTop(GR_TRANSFORM_WORLD);
                fprintf(file, "%u %.6f %g %g %.6f", g, elapsed, size[0], size[1], GmCtlSkCaptureBrightness(elapsed));
                for (const auto & row : m.m)
                    for (float value : row)
                        fprintf(file, " %.6f", value);
                fprintf(file, "\n");
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
            }
        }
    fclose(file);
}

//===========================================================================
// The built-in icon materials
//===========================================================================
// The committed blobs are what Wine's assembler makes of the shader texts beside the
// control, laid out as one "medium" technique of one pass: the icon on coordinate set 0,
// the frame cell on set 1 (and the desaturation's fallback on set 0), blended by the
// program's alpha with the model colour in c0. VD_WRITE_BLOBS=1 writes them afresh.
namespace {
const char * const BLOB_TEXTS[2] = { "skicon", "skicongrey" };
const uint32_t     BLOB_TEXTURES[2] = { 2, 3 };

std::string ControlsFile (const std::string & name) {
    return dxtest::TestFile("../../../../src/vd/ui/game/controls/" + name);
}

std::vector<uint8_t> IconBlob (uint32_t blob, const std::vector<uint32_t> & tokens) {
    const uint32_t ADDRESS_U = 1, ADDRESS_V = 2, MAG = 5, MIN = 6, MIP = 7;
    const uint32_t SRCBLEND = 19, DESTBLEND = 20, ALPHABLENDENABLE = 27;
    const uint8_t  SORT_TRANSLUCENT = 7, FLAG_TRANSLUCENT = 0x80;
    dxtest::BlobDesc desc;
    desc.withGrmt = true;
    desc.grmt = { 2, (uint8_t)BLOB_TEXTURES[blob], 0, SORT_TRANSLUCENT, FLAG_TRANSLUCENT, 0, {} };
    dxtest::ProgramDesc program;
    program.tokens = tokens;
    program.constants.push_back({ "grModelColor", 0 | 1u << 16 });
    desc.programs.push_back(program);
    dxtest::PassDesc pass = {};
    pass.pixel = 0;
    pass.vertex = 0xFFFFFFFF;
    pass.rsBlock = { 1u << SRCBLEND | 1u << DESTBLEND | 1u << ALPHABLENDENABLE, 0, D3DBLEND_SRCALPHA,
                     D3DBLEND_INVSRCALPHA, TRUE };
    const uint32_t coords[3] = { 0, 1, 0 };
    for (uint32_t layer = 0; layer < BLOB_TEXTURES[blob]; ++layer) {
        desc.samplers.push_back({ layer, { 1u << ADDRESS_U | 1u << ADDRESS_V | 1u << MAG | 1u << MIN | 1u << MIP,
                                           D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, D3DTEXF_LINEAR,
                                           D3DTEXF_NONE } });
        pass.samplers.push_back(layer);
        pass.coords.push_back(coords[layer]);
        pass.transforms.push_back(0xFFFFFFFF);
    }
    desc.techniques.push_back({ "medium", 0x101, 0, { pass } });
    return dxtest::AmatBlob(desc);
}
} // namespace

TEST(GmCtlSkImageBlobs, TextsAssembleToTheCommittedBlobs) {
    HMODULE d3dx = LoadLibraryW(L"d3dx9_43.dll");
    ASSERT_TRUE(d3dx);
    const auto assemble = (shadertext::AssembleFn)(void *)GetProcAddress(d3dx, "D3DXAssembleShader");
    ASSERT_TRUE(assemble);
    const bool write = getenv("VD_WRITE_BLOBS") != nullptr;
    std::vector<uint8_t> blobs[2];
    for (uint32_t blob = 0; blob < 2; ++blob) {
        const std::string name = std::string("shaders/") + BLOB_TEXTS[blob] + ".psh";
        const std::string source = shadertext::ReadText(ControlsFile(name));
        ASSERT_FALSE(source.empty()) << name;
        std::vector<uint32_t> tokens;
        std::string message;
        ASSERT_TRUE(shadertext::Assemble(assemble, source, &tokens, &message)) << name << ": " << message;
        blobs[blob] = IconBlob(blob, tokens);
        const uint8_t * chunk = blobs[blob].data() + 8 + 8 + 24;
        EXPECT_TRUE(DxShaderBinaryCheck(chunk, blobs[blob].size() - (chunk - blobs[blob].data()))) << name;
    }
    FreeLibrary(d3dx);
    const std::string incName = ControlsFile("gmctlskimageblobdata.inc");
    if (!write) {
        // The committed include, word for word.
        std::string expected;
        for (uint32_t blob = 0; blob < 2; ++blob) {
            char line[64];
            snprintf(line, sizeof(line), "const uint32_t BLOB_%u[] = {\n", blob);
            expected += line;
            for (size_t i = 0; i < blobs[blob].size(); i += 4) {
                uint32_t word;
                memcpy(&word, &blobs[blob][i], 4);
                snprintf(line, sizeof(line), "0x%08X", word);
                expected += line;
            }
        }
        std::string committed = shadertext::ReadText(incName), words;
        for (size_t at = committed.find("const uint32_t"); at != std::string::npos && at < committed.size();) {
            const size_t end = committed.find('\n', at);
            const std::string line = committed.substr(at, end - at + 1);
            if (line.rfind("const", 0) == 0)
                words += line;
            else
                for (size_t p = line.find("0x"); p != std::string::npos; p = line.find("0x", p + 10))
                    words += line.substr(p, 10);
            at = end == std::string::npos ? end : end + 1;
        }
        EXPECT_EQ(expected, words);
        return;
    }
    FILE * file = fopen(incName.c_str(), "wb");
    ASSERT_TRUE(file);
    fprintf(file, "// The skill icons' built-in materials (\"AMAT\" data), little-endian words. Written by\n"
                  "// GmCtlSkImageBlobs.TextsAssembleToTheCommittedBlobs from shaders/; do not edit.\n");
    for (uint32_t blob = 0; blob < 2; ++blob) {
        fprintf(file, "const uint32_t BLOB_%u[] = {\n", blob);
        shadertext::WriteWords(file, (const uint32_t *)blobs[blob].data(), blobs[blob].size() / 4);
        fprintf(file, "};\n");
    }
    fclose(file);
}

} // namespace gmctlskimagetest

//===========================================================================
// On Wine's Direct3D 9 device
//===========================================================================
// A row of skill images captured (ui_skills.png) with their places and what each shows
// (ui_skills.args) for tests/vd/ui/game/skillshot.py: the frame cell's ring and the icon,
// plain or desaturated, the empty skill, a recharge clock at a quarter, a key label, a
// charge bar half filled and the badges of a combo step needing a weapon not held.
namespace gmctlskimagetest {

std::vector<uint32_t> s_skillPixels;

uint32_t SkillCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_skillPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_skillPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiSkillShotTest : public GmViewUiSkillImageTest {
protected:
    GmViewUiSkillShotTest () : GmViewUiSkillImageTest(true) {}
};

TEST_F(GmViewUiSkillShotTest, SkillImagesShowTheirCellsIconsClockLabelChargeAndBadges) {
    DeleteFileW(diskfile::ExeFile(L"ui_skills.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_skills.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, SkillCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const uint32_t FRAMED = GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME;
    Row(SKILL_A, ICON_RED, 8);
    Row(SKILL_B, ICON_GREEN, 4, SKILLFLAG_ELITE);
    // Badges: a first combo step (link 1) needing a weapon (type 1) the agent does not hold.
    ConstSkill badged = Row(SKILL_C, ICON_GREEN, 14);
    badged.comboStep = 1;
    badged.weaponRequirement = 0x02;
    ConstSkillStandIn(badged);
    struct Shot {
        const char * name;
        uint32_t     styles, skill;
        bool         desaturated;
        uint32_t     geoset, icon;
    };
    const Shot shots[] = {
        { "type8", FRAMED, SKILL_A, false, 0, ICON_RED },
        { "type4elite", FRAMED, SKILL_B, false, 5, ICON_GREEN },
        { "plain", 0, SKILL_A, false, 8, ICON_RED },
        { "grey", FRAMED, SKILL_B, true, 5, ICON_GREEN },
        { "empty", FRAMED, 0, false, 8, Controls::SkillImage::ICON_FILE_EMPTY },
        { "clock", FRAMED, SKILL_A, false, 0, ICON_RED },
        { "charge", FRAMED, SKILL_A, false, 0, ICON_RED },
        { "badges", FRAMED | GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS, SKILL_C, false, 6, ICON_GREEN },
    };
    const float SIZE = 96;
    std::vector<FrameId> images;
    for (size_t n = 0; n < ARRSIZE(shots); ++n) {
        const FrameId image = FrameCreate(m_parent, shots[n].styles, 0x200 + (uint32_t)n, GmCtlSkImageProc, nullptr,
            nullptr);
        FrameSetRect(image, { 40 + (SIZE + 24) * (float)(n % 6), n < 6 ? 200.0f : 340.0f }, { SIZE, SIZE });
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)shots[n].skill, nullptr);
        if (shots[n].desaturated)
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, (void *)1, nullptr);
        images.push_back(image);
    }
    // A clock that barely moves while the picture settles: a quarter of 1000 s gone.
    const GmCtlSkImageTimes quarter = { 750, 1000 };
    FrameSendMsg(images[5], GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (void *)&quarter, nullptr);
    FrameSendMsg(images[0], GM_CTL_SKILL_IMAGE_MSG_SET_HOTKEY, (void *)(uintptr_t)49, nullptr);
    // Half the adrenaline a use needs, and an agent holding no weapon.
    const GmCtlSkImageCharge half = { 1, 2 };
    FrameSendMsg(images[6], GM_CTL_SKILL_IMAGE_MSG_SET_CHARGE, (void *)&half, nullptr);
    FrameSendMsg(images[7], GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, (void *)(uintptr_t)gmviewtest::OWN_AGENT, nullptr);
    ASSERT_TRUE(Shows(images[6], GM_SK_IMAGE_CHILD_CHARGE));
    ASSERT_TRUE(Has(images[7], GM_SK_IMAGE_CHILD_REQUIREMENT));
    MoveTo({ 10, m_root.h - 10 });
    for (int i = 0; i < 20; ++i) {
        Turn(100);
        Pump();
    }
    s_skillPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_skillPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_skills.png").c_str(), s_skillPixels.data(), WIDTH, HEIGHT));
    FILE * args = _wfopen(diskfile::ExeFile(L"ui_skills.args").c_str(), L"w");
    ASSERT_TRUE(args);
    const float scale = WIDTH / m_root.w;
    // The charge and the badges cover the cell and the icon: lines of their own.
    for (size_t n = 0; n < 6; ++n) {
        const FrameRectF r = RootRect(images[n]);
        fprintf(args, "--image %s %.2f %.2f %.2f %.2f %u %u %d\n", shots[n].name, r.x0 * scale, HEIGHT - r.y1 * scale,
            r.x1 * scale, HEIGHT - r.y0 * scale, shots[n].geoset, shots[n].icon, shots[n].desaturated ? 1 : 0);
    }
    const FrameRectF charged = RootRect(images[6]), badges = RootRect(images[7]);
    fprintf(args, "--charge %.2f %.2f %.2f %.2f %u 0.5\n", charged.x0 * scale, HEIGHT - charged.y1 * scale,
        charged.x1 * scale, HEIGHT - charged.y0 * scale, shots[6].icon);
    fprintf(args, "--badges %.2f %.2f %.2f %.2f 1 1\n", badges.x0 * scale, HEIGHT - badges.y1 * scale,
        badges.x1 * scale, HEIGHT - badges.y0 * scale);
    const FrameRectF key = RootRect(FrameGetChild(images[0], GM_SK_IMAGE_CHILD_HOTKEY));
    fprintf(args, "--key %.2f %.2f %.2f %.2f 0\n", key.x0 * scale, HEIGHT - key.y1 * scale, key.x1 * scale,
        HEIGHT - key.y0 * scale);
    fclose(args);
    for (FrameId image : images)
        FrameDestroy(image);
}

} // namespace gmctlskimagetest
