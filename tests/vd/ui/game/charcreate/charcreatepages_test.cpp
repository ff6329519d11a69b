// The creation pages and the preview over the recording driver: the play-style cards and
// their restriction labels, the campaign cards by the account's masks with the
// advertisement, the professions each chapter offers, the sex page's render targets
// (made, refused, made again after a reset), the name page; the preview's visibility of
// weapons and helmet, dyes on their way, items held back until their files are in the
// archive with the download indicator, and the clocks it drives.
#include "vd/ui/uitest.h"
#include "support/compositefiles.h"
#include "vd/composite/cpslocal.h"
#include <cwctype>
#include <string>
#include <vector>
#include "base/os/win32/osinput.h"
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtex.h"
#include "vd/composite/composite.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/game/charcreate/charcreatectx.h"
#include "vd/ui/game/charcreate/charcreatedoll.h"
#include "vd/ui/game/charcreate/charcreatepages.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uicardselect.h"
#include "vd/ui/char/uichmodel.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uinamecreator.h"
#include "vd/ui/uipregame.h"

using namespace uitest;

namespace {

// The stand-in creation frame: it hears the pages' notifications and answers whether it
// waits for the login server.
struct Notice {
    uint32_t child, id;
    uintptr_t value;
};
std::vector<Notice> s_notices;
uint32_t s_waiting;

uint32_t CreationStandIn (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId >= FRAME_NOTIFY_EX)
            s_notices.push_back({ notify.childCode, notify.notifyId, notify.value1 });
        return 0;
    }
    if (hdr.msgId == UI_MSG_MAP_LEFT_TAKEN) {
        *(uint32_t *)result = s_waiting;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// The stand-in scene: what the preview last told it of each equip slot, and the words.
uint32_t s_pageParts[ITEM_EQUIP_SLOTS];
unsigned s_partCounts[ITEM_EQUIP_SLOTS];
unsigned s_partMessages;
std::vector<uint32_t> s_appearances;
uintptr_t s_creationShown;

uint32_t PagesSceneStandIn (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_PREGAME_MSG_SET_PART: {
            const UiPregamePart & part = *(const UiPregamePart *)data;
            EXPECT_LT(part.index, ITEM_EQUIP_SLOTS);
            if (part.index < ITEM_EQUIP_SLOTS) {
                s_pageParts[part.index] = part.value;
                ++s_partCounts[part.index];
            }
            ++s_partMessages;
            return 0;
        }
        case UI_PREGAME_MSG_APPEARANCE:
            s_appearances.push_back((uint32_t)(uintptr_t)data);
            return 0;
        case UI_PREGAME_MSG_SHOW_CREATION:
            s_creationShown = (uintptr_t)data;
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

const uint64_t ACCESS_ALL      = 0x7;                      // campaigns 1..3 for both kinds
const uint64_t ACCESS_CHAPTER2 = 1ull << 4 | 1ull << 21;   // campaign 2 only
const uint64_t CONTENT_PVP     = 1ull << 32;               // PvP only

class CharCreatePagesTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ItemCliReset();
        SetAccount(ACCESS_ALL, 0);
        s_notices.clear();
        s_waiting = 0;
        s_appearances.clear();
        s_partMessages = 0;
        for (uint32_t & part : s_pageParts)
            part = NO_PART;
        for (unsigned & count : s_partCounts)
            count = 0;
        m_scene = FrameCreate(Root(), 0, 943, PagesSceneStandIn, nullptr, nullptr);
        m_creation = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 944, CreationStandIn, nullptr, nullptr);
        m_context = new CharCreateContext(m_scene);
    }
    void TearDown () override {
        FrameDestroy(m_creation);
        FrameDestroy(m_scene);
        delete m_context;
        ItemCliReset();
        SetAccount(0, 0);
        g_netCliAccount.accountTerritory = 0;
        UiTest::TearDown();
    }
    static void SetAccount (uint64_t access, uint64_t content) {
        g_netCliAccount.access = g_netCliAccount.accessAdjusted = access;
        g_netCliAccount.content = g_netCliAccount.contentAdjusted = content;
        MissionCliResetCampaignMasks();
    }
    // A wizard row under the stand-in creation frame, with the context.
    FrameId Page (uint32_t code, FrameProc proc, const wchar_t name[]) {
        const FrameId page = FrameCreate(m_creation, FRAME_STYLE_FILL_PARENT, code, proc, m_context, name);
        Turn();
        return page;
    }
    static FrameId Cards (FrameId page, uint32_t code = CHARCREATE_PAGE_CHILD_CARDS) {
        return FrameGetChild(page, code);
    }
    static uint32_t Selected (FrameId cards) {
        uint32_t selected = 0xFFFFFFFF;
        FrameSendMsg(cards, UI_CARDSELECT_MSG_GET_SELECTED, nullptr, &selected);
        return selected;
    }
    static bool Selectable (FrameId cards, uint32_t index) {
        uint32_t flags = 0;
        FrameSendMsg(cards, UI_CARDSELECT_MSG_GET_FLAGS, (void *)(uintptr_t)index, &flags);
        return (flags & UI_CARD_FLAG_SELECTABLE) != 0;
    }
    // What the carousel raises, as if the player had done it.
    static void Pick (FrameId cards, uint32_t index, uint32_t confirmed) {
        UiCardNotify notify = { confirmed, index };
        FrameNotifyParent(cards, UI_CARDSELECT_NOTIFY_SELECTED, (uintptr_t)&notify, 0);
    }
    static void Hover (FrameId cards, uint32_t index, uint32_t active) {
        UiCardNotify notify = { active, index };
        FrameNotifyParent(cards, UI_CARDSELECT_NOTIFY_HIGHLIGHT, (uintptr_t)&notify, 0);
    }
    // A context whose chapter's first profession request was answered.
    void Settle (uint32_t chapter = 1) {
        m_context->SetRolePlayMode();
        m_context->SetChapter(chapter);
        if (m_context->IsNetRequestPending())
            m_context->OnProfessionChanged(m_context->GetPendingProfession() == CHAR_CREATE_PROFESSION_NONE
                ? 1 : m_context->GetPendingProfession());
        TimeAdvance(1000);
    }

    static const uint32_t NO_PART = 0xEEEEEEEE;
    FrameId m_scene = 0;
    FrameId m_creation = 0;
    CharCreateContext * m_context = nullptr;
};

//===========================================================================
// Play style
//===========================================================================
TEST_F(CharCreatePagesTest, PlayStyleCardsFollowTheMasksAndRestrictionLabelsFade) {
    static const struct Case {
        uint64_t access, content;
        bool     role, pvp;
        uint32_t selected;
    } s_cases[] = {
        { ACCESS_ALL, 0, true, true, CHARCREATE_PLAY_ROLE },
        { 0, CONTENT_PVP, false, true, CHARCREATE_PLAY_PVP },     // no role-playing campaign
        { 0, 0, false, false, 0xFFFFFFFF },
    };
    for (const Case & c : s_cases) {
        SetAccount(c.access, c.content);
        const FrameId page = FrameCreate(m_creation, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_CHOICE,
            CharCreatePvpPvmProc, nullptr, L"CharCreate-PvpPvm");
        Turn();
        const FrameId cards = Cards(page, CHARCREATE_PVPPVM_CHILD_CARDS);
        EXPECT_EQ(c.role, Selectable(cards, CHARCREATE_PLAY_ROLE)) << c.access;
        EXPECT_EQ(c.pvp, Selectable(cards, CHARCREATE_PLAY_PVP)) << c.access;
        EXPECT_EQ(c.selected, Selected(cards)) << c.access;

        // Over a disabled card its restriction fades in, and out when the pointer leaves.
        for (uint32_t card : { CHARCREATE_PLAY_ROLE, CHARCREATE_PLAY_PVP }) {
            const uint32_t code = card == CHARCREATE_PLAY_ROLE ? CHARCREATE_PVPPVM_CHILD_PVM_RESTRICT
                                                               : CHARCREATE_PVPPVM_CHILD_PVP_RESTRICT;
            Hover(cards, card, 1);
            const bool enabled = card == CHARCREATE_PLAY_ROLE ? c.role : c.pvp;
            if (enabled) {
                EXPECT_EQ(0u, FrameGetChild(page, code)) << "an enabled card has no restriction";
                continue;
            }
            const FrameId label = FrameGetChild(page, code);
            ASSERT_NE(0u, label) << card;
            for (int i = 0; i < 40; ++i)
                Turn(20);
            EXPECT_FLOAT_EQ(1, FrameGetOpacity(label)) << card;
            Hover(cards, card, 0);
            for (int i = 0; i < 40; ++i)
                Turn(20);
            EXPECT_FLOAT_EQ(0, FrameGetOpacity(label)) << card;
        }

        // Next hands the selected card on; Back disables the page.
        s_notices.clear();
        FrameNotifyParent(FrameGetChild(page, CHARCREATE_PVPPVM_CHILD_NEXT), CTLBTN_NOTIFY_CLICKED, 0, 0);
        ASSERT_EQ(1u, s_notices.size());
        EXPECT_EQ(UI_PREGAME_CHOICE_CREATE, s_notices[0].id);
        EXPECT_EQ(c.selected, (uint32_t)s_notices[0].value);
        if (c.pvp) {
            Pick(cards, CHARCREATE_PLAY_PVP, 1);
            ASSERT_EQ(2u, s_notices.size());
            EXPECT_EQ(CHARCREATE_PLAY_PVP, (uint32_t)s_notices[1].value) << "a confirmed card goes on at once";
        }
        FrameNotifyParent(FrameGetChild(page, CHARCREATE_PVPPVM_CHILD_BACK), CTLBTN_NOTIFY_CLICKED, 0, 0);
        EXPECT_EQ(UI_PREGAME_CHOICE_BACK, s_notices.back().id);
        EXPECT_FALSE(FrameIsEnabled(page));
        FrameDestroy(page);
    }
}

//===========================================================================
// Campaigns
//===========================================================================
TEST_F(CharCreatePagesTest, TheHighestOwnedCampaignIsChosenAndOthersOpenTheAdvertisement) {
    SetAccount(ACCESS_CHAPTER2, 0);
    m_context->SetRolePlayMode();
    const FrameId page = Page(CHAR_CREATE_ROW_CHAPTER, CharCreateChapterProc, L"Chapter");
    const FrameId cards = Cards(page);
    EXPECT_EQ(1u, Selected(cards));
    EXPECT_EQ(2u, m_context->GetChapter());
    EXPECT_FALSE(Selectable(cards, 0));
    EXPECT_TRUE(Selectable(cards, 1));
    EXPECT_FALSE(Selectable(cards, 2));

    for (uint32_t card : { 0u, 2u }) {
        FrameNotifyParent(cards, UI_CARDSELECT_NOTIFY_DISABLED, card, 0);
        const FrameId ad = FrameGetChild(page, CHARCREATE_CHAPTER_CHILD_AD);
        ASSERT_NE(0u, ad) << card;
        EXPECT_NE(0u, FrameGetChild(ad, CHARCREATE_AD_CHILD_IMAGE));
        EXPECT_NE(0u, FrameGetChild(ad, CHARCREATE_AD_CHILD_URL));
        EXPECT_TRUE(FrameTestStyles(ad, 0x30));
        FrameNotifyParent(FrameGetChild(ad, CHARCREATE_AD_CHILD_OK), CTLBTN_NOTIFY_CLICKED, 0, 0);
        EXPECT_FALSE(FrameIsValid(ad)) << "Ok closes the advertisement";
    }

    // A confirmed card asks for the next state; a plain one only sets the chapter.
    Pick(cards, 1, 0);
    EXPECT_TRUE(s_notices.empty());
    Pick(cards, 1, 1);
    ASSERT_EQ(1u, s_notices.size());
    EXPECT_EQ(CHAR_CREATE_PAGE_NOTIFY_NEXT, s_notices[0].id);

    // New masks rebuild the cards: a PvP character follows the PvP mask.
    SetAccount(ACCESS_ALL, 0);
    Broadcast(UI_MSG_CAMPAIGN_MASKS_CHANGED);
    EXPECT_EQ(2u, Selected(Cards(page)));
    EXPECT_EQ(3u, m_context->GetChapter());
    FrameDestroy(page);

    SetAccount(ACCESS_CHAPTER2, 0);
    m_context->SetPvpMode();
    const FrameId pvp = Page(CHAR_CREATE_ROW_CHAPTER, CharCreateChapterProc, L"Chapter");
    EXPECT_EQ(1u, Selected(Cards(pvp))) << "the PvP mask of the same account";
    FrameDestroy(pvp);
}

TEST_F(CharCreatePagesTest, AnAccountWithoutCampaignsStartsInChapterOne) {
    SetAccount(0, 0);
    m_context->SetRolePlayMode();
    const FrameId page = Page(CHAR_CREATE_ROW_CHAPTER, CharCreateChapterProc, L"Chapter");
    EXPECT_EQ(0u, Selected(Cards(page)));
    EXPECT_EQ(1u, m_context->GetChapter());
    FrameDestroy(page);
}

//===========================================================================
// Professions
//===========================================================================
TEST_F(CharCreatePagesTest, EachChapterOffersItsProfessionsAndRebuildsSelectProfessionOne) {
    static const struct Case {
        uint32_t chapter;
        std::vector<uint32_t> offered;
    } s_cases[] = {
        { 1, { 1, 2, 3, 4, 5, 6 } },
        { 2, { 1, 2, 3, 4, 5, 6, 7, 8 } },
        { 3, { 1, 2, 3, 4, 5, 6, 9, 10 } },
    };
    Settle();
    const FrameId page = Page(CHAR_CREATE_ROW_PROFESSION, CharCreateProfessionProc, L"Profession");
    for (const Case & c : s_cases) {
        Settle(c.chapter);
        uint32_t offered[16];
        const unsigned count = CharCreateProfessionGetOffered(page, offered, 16);
        EXPECT_EQ(c.offered, std::vector<uint32_t>(offered, offered + count)) << "chapter " << c.chapter;
        EXPECT_EQ(0u, Selected(Cards(page))) << "profession 1's card";
    }
    // Picking a card asks for its profession; a sex change rebuilds with profession 1.
    Pick(Cards(page), 6, 1);
    EXPECT_TRUE(m_context->IsNetRequestPending());
    EXPECT_EQ(CHAR_CREATE_PAGE_NOTIFY_NEXT, s_notices.back().id);
    m_context->OnProfessionChanged(9);
    FrameSendMsg(Cards(page), UI_CARDSELECT_MSG_SET_SELECTED, (void *)(uintptr_t)6, nullptr);
    m_context->SetSex(1 - m_context->GetSex());
    EXPECT_EQ(0u, Selected(Cards(page)));

    // The name label shows only in the languages that need it.
    for (unsigned language : { 0u, 1u, 2u, 6u, 7u, 8u }) {
        TextSetLanguage(language);
        FrameSetFontSet(0, 0);
        const bool named = language == 1 || language >= 6;
        EXPECT_EQ(named, FrameIsShown(FrameGetChild(page, CHARCREATE_PROFESSION_CHILD_NAME))) << language;
    }
    TextSetLanguage(0);
    FrameDestroy(page);
}

TEST_F(CharCreatePagesTest, AProfessionPastTheTableShowsNoTexts) {
    Settle();
    const FrameId page = Page(CHAR_CREATE_ROW_PROFESSION, CharCreateProfessionProc, L"Profession");
    const auto texts = [page] {
        std::vector<std::wstring> shown;
        for (uint32_t code : { CHARCREATE_PROFESSION_CHILD_DESC, CHARCREATE_PROFESSION_CHILD_NAME }) {
            TArray<wchar_t> text;
            CtlTextGetText(FrameGetChild(page, code), &text);
            shown.push_back(text.Ptr() ? text.Ptr() : L"");
        }
        return shown;
    };
    const uint32_t current = m_context->GetProfession();
    const std::vector<std::wstring> before = texts();

    // A profession past the context's table is dropped: the confirmed one stays, texts and all.
    m_context->OnProfessionChanged(40);
    Turn();
    EXPECT_EQ(current, m_context->GetProfession());
    EXPECT_EQ(before, texts());

    // "None" is the context's but has no texts: the page shows neither.
    m_context->OnProfessionChanged(0);
    Turn();
    EXPECT_EQ((std::vector<std::wstring>{ L"", L"" }), texts());
    FrameDestroy(page);
}

//===========================================================================
// Sexes
//===========================================================================
TEST_F(CharCreatePagesTest, SexPreviewsUseTargetsFallBackWhenRefusedAndAreMadeAgainAfterAReset) {
    Settle();
    // Without the device's render-target bit: the stills, both sexes offered.
    FrameId page = Page(CHAR_CREATE_ROW_SEX, CharCreateSexProc, L"Sex");
    CharCreateSexInfo info;
    ASSERT_TRUE(CharCreateSexGetInfo(page, &info));
    EXPECT_FALSE(info.targets);
    EXPECT_TRUE(Selectable(Cards(page), 0));
    EXPECT_TRUE(Selectable(Cards(page), 1));
    EXPECT_EQ(m_context->GetSex(), Selected(Cards(page)));
    for (unsigned sex = 0; sex < 2; ++sex) {
        ASSERT_TRUE(info.model[sex]);
        EXPECT_EQ(m_context->GetAppearanceForSex(sex), info.model[sex]->GetAppearance()) << sex;
    }
    FrameDestroy(page);

    m_driver->ReportMetric(1, GrDeviceGetMode(nullptr), GR_METRIC_CAPS, 0x80000);
    page = Page(CHAR_CREATE_ROW_SEX, CharCreateSexProc, L"Sex");
    ASSERT_TRUE(CharCreateSexGetInfo(page, &info));
    EXPECT_TRUE(info.targets);
    EXPECT_EQ(1u, info.targetsMade);
    m_driver->NotifyReset(1);
    Turn();
    ASSERT_TRUE(CharCreateSexGetInfo(page, &info));
    EXPECT_EQ(2u, info.targetsMade) << "made again after the reset";

    // A device that refuses them leaves the stills, until the next reset.
    CharCreateSexFailNextTarget();
    m_driver->NotifyReset(1);
    Turn();
    ASSERT_TRUE(CharCreateSexGetInfo(page, &info));
    EXPECT_FALSE(info.targets);
    m_driver->NotifyReset(1);
    Turn();
    ASSERT_TRUE(CharCreateSexGetInfo(page, &info));
    EXPECT_TRUE(info.targets);
    EXPECT_EQ(3u, info.targetsMade);

    // A pick sets the sex; the models follow the confirmed profession.
    Pick(Cards(page), 1, 1);
    EXPECT_EQ(1u, m_context->GetSex());
    EXPECT_EQ(CHAR_CREATE_PAGE_NOTIFY_NEXT, s_notices.back().id);
    m_context->RequestProfession(3);
    m_context->OnProfessionChanged(3);
    ASSERT_TRUE(CharCreateSexGetInfo(page, &info));
    EXPECT_EQ(m_context->GetAppearanceForSex(0), info.model[0]->GetAppearance());
    EXPECT_EQ(m_context->GetAppearanceForSex(1), info.model[1]->GetAppearance());
    FrameDestroy(page);
    m_driver->ReportMetric(1, GrDeviceGetMode(nullptr), GR_METRIC_CAPS, 0);
}

//===========================================================================
// Name
//===========================================================================
TEST_F(CharCreatePagesTest, TheNamePageReadsTheEntryAndPassesItsValidity) {
    Settle();
    const FrameId page = Page(CHAR_CREATE_ROW_NAME, CharCreateNameProc, L"Name");
    const FrameId entry = FrameGetChild(page, CHARCREATE_NAME_CHILD_ENTRY);
    ASSERT_NE(0u, entry);
    const FrameId edit = FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT);
    CtlEditSetText(edit, L"Ada Lovelace");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    Turn();
    uint32_t valid = 0;
    FrameSendMsg(entry, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
    EXPECT_TRUE(valid);
    EXPECT_TRUE(m_context->CanCreate()) << "the entry's answer reached the context";

    wchar_t name[NET_NAME_CHARS] = L"";
    FrameSendMsg(page, CHARCREATE_NAME_MSG_GET_NAME, (void *)(uintptr_t)NET_NAME_CHARS, name);
    EXPECT_STREQ(L"Ada Lovelace", name);
    // A short buffer keeps its terminator.
    wchar_t shortName[5] = L"";
    FrameSendMsg(page, CHARCREATE_NAME_MSG_GET_NAME, (void *)(uintptr_t)5, shortName);
    EXPECT_STREQ(L"Ada", shortName);

    CtlEditSetText(edit, L"x");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    Turn();
    EXPECT_FALSE(m_context->CanCreate());
    // The entry holds the focus as the page goes.
    FrameDestroy(page);
}

// The wizard's first visit to the name page leaves the focus in the entry's edit box (the
// row, a dialog, passes it there), and a name typed as the keyboard sends it, Shift held
// for capitals, reaches the page whole, its first character included.
TEST_F(CharCreatePagesTest, AFreshNamePageTakesEveryTypedCharacter) {
    const CharCreateParam param = { 0, m_scene };
    const FrameId wizard = FrameCreate(m_creation, 0, UI_GAME_CHILD_CHAR_CREATE, CharCreateProc, (void *)&param,
        nullptr);
    ASSERT_NE(0u, wizard);
    CharCreateContext * context = nullptr;
    FrameSendMsg(wizard, CHAR_CREATE_MSG_CONTEXT, nullptr, &context);
    ASSERT_TRUE(context);
    FrameSetRect(wizard, { 0, 0 }, { (float)WIDTH, (float)HEIGHT });      // as the Game frame's form places it
    Turn();
    context->SetState(CREATE_STATE_NAME);
    Turn();
    const FrameId page = FrameGetChild(wizard, CHAR_CREATE_ROW_NAME);
    ASSERT_NE(0u, page);
    EXPECT_TRUE(FrameHasClass(page, CtlDefDlgProc)) << "the row is still a dialog";
    const FrameId edit = FrameGetChild(FrameGetChild(page, CHARCREATE_NAME_CHILD_ENTRY), UI_NAME_CREATOR_CHILD_EDIT);
    EXPECT_EQ(edit, FrameGetFocus());

    const uint32_t SHIFT = 4;
    for (const wchar_t * p = L"Ysolde Vane"; *p; ++p) {
        const uint32_t modifiers = iswupper(*p) ? SHIFT : 0;
        const EventKeyData shift = { OS_KEY_SHIFT, 0, SHIFT };
        const uint32_t letter = (uint32_t)OS_KEY_A + (uint32_t)(towupper(*p) - L'A');
        const uint32_t code = *p == L' ' ? (uint32_t)OS_KEY_SPACE : letter;
        const EventKeyData key = { code, 0, modifiers };
        const EventCharData typed = { (uint16_t)*p, 0, 0, modifiers };
        if (modifiers)
            Raise(EVENT_KEY_DOWN, sizeof(shift), &shift);
        Raise(EVENT_KEY_DOWN, sizeof(key), &key);
        Raise(EVENT_CHAR, sizeof(typed), &typed);
        if (modifiers)
            Raise(EVENT_KEY_UP, sizeof(shift), &shift);
        Raise(EVENT_KEY_UP, sizeof(key), &key);
    }
    Turn();
    wchar_t name[NET_NAME_CHARS] = L"";
    FrameSendMsg(page, CHARCREATE_NAME_MSG_GET_NAME, (void *)(uintptr_t)NET_NAME_CHARS, name);
    EXPECT_STREQ(L"Ysolde Vane", name);
    // The name shows whole: its first letter not under the edit box's insets.
    Turn();
    TArray<FrameDrawnText> texts;
    FrameGetDrawnTexts(&texts);
    bool shown = false;
    for (unsigned i = 0; i < texts.Count(); ++i) {
        const FrameDrawnText & text = texts[i];
        if (std::wstring(text.text, text.chars) != L"Ysolde Vane")
            continue;
        shown = true;
        EXPECT_GE(text.box.x0, text.clip.x0) << "its first letter is cut";
        EXPECT_LE(text.box.x1, text.clip.x1);
    }
    EXPECT_TRUE(shown);
    FrameDestroy(wizard);
}

// Every step of the wizard in the realm's forms: the title, the state bar, Back and Next
// (or Create) apart, no text covering another.
TEST_F(CharCreatePagesTest, EveryStepLaysItsRowsApart) {
    FrameDestroy(Game());
    const CharCreateParam param = { 0, m_scene };
    const FrameId wizard = FrameCreate(m_creation, 0, UI_GAME_CHILD_CHAR_CREATE, CharCreateProc, (void *)&param,
        nullptr);
    CharCreateContext * context = nullptr;
    FrameSendMsg(wizard, CHAR_CREATE_MSG_CONTEXT, nullptr, &context);
    ASSERT_TRUE(context);
    FrameSetRect(wizard, { 0, 0 }, { (float)WIDTH, (float)HEIGHT });
    for (uint32_t state = 0; state < CREATE_STATES; ++state) {
        context->SetState(state);
        TArray<FrameDrawnText> texts;
        // The title, the bar's label and the two buttons, once their strings are read.
        EXPECT_TRUE(Until([&] {
            FrameGetDrawnTexts(&texts);
            return texts.Count() >= 4;
        })) << "state " << state << ": " << texts.Count() << " texts";
        Turn();
        for (const std::string & fault : TextFaults(wizard))
            ADD_FAILURE() << "state " << state << ": " << fault;
    }
    FrameDestroy(wizard);
}

// The camera help: its text in white, the picture of the mouse, and the art panel behind.
TEST_F(CharCreatePagesTest, TheCameraHelpShowsItsTextAndPicture) {
    const FrameId help = FrameCreate(m_creation, 0, CHAR_CREATE_ROW_CAMERA_HELP, CharCreateCameraHelpProc, nullptr,
        L"CameraHelp");
    Turn();
    EXPECT_TRUE(FrameHasClass(help, UiArtPanelProc));
    const FrameId text = FrameGetChild(help, CHARCREATE_HELP_CHILD_TEXT);
    ASSERT_NE(0u, text);
    uint32_t color = 0;
    FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(0xFFFFFFFFu, color);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(help, CHARCREATE_HELP_CHILD_IMAGE), CtlImgProc));
    FrameDestroy(help);
}

//===========================================================================
// The preview
//===========================================================================
const uint32_t WEAPON_ITEM = 501, OFFHAND_ITEM = 502, HELMET_ITEM = 503, CHEST_ITEM = 504;

class CharCreateDollTest : public CharCreatePagesTest {
protected:
    void SetUp () override {
        CharCreatePagesTest::SetUp();
        // Items without files: always ready.
        for (uint32_t item : { WEAPON_ITEM, OFFHAND_ITEM, HELMET_ITEM, CHEST_ITEM })
            itemfeed::Item(item, 0, 0, 0, 1);
        itemfeed::Equip(WEAPON_ITEM, 0);
        itemfeed::Equip(OFFHAND_ITEM, 1);
        itemfeed::Equip(HELMET_ITEM, 4);
        itemfeed::Equip(CHEST_ITEM, 2);
    }
    FrameId Doll () {
        const FrameId doll = FrameCreate(m_creation, 0, CHAR_CREATE_ROW_DOLL, CharCreateDollProc, m_context, L"Doll");
        Turn();
        return doll;
    }
    // Hands one of the archive's files its content.
    static void Store (uint32_t fileId) {
        HFile file = FileOpenById(fileId, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        const uint8_t bytes[4] = { 1, 2, 3, 4 };
        EXPECT_TRUE(FileWrite(file, bytes, sizeof(bytes)));
        EXPECT_TRUE(FileWaitWrites(file));
        FileClose(file);
    }
};

TEST_F(CharCreateDollTest, WeaponsAndHelmetShowOnlyInTheBodyStateTheHelmetByTheHeadOption) {
    Settle();
    const FrameId doll = Doll();
    EXPECT_FALSE(GrTextureModificationsLimited()) << "texture changes unlimited while the preview is up";
    for (uint32_t state = 0; state < CREATE_STATES; ++state)
        for (bool head : { false, true }) {
            if (head)
                m_context->SetFlags(CHAR_CREATE_FLAG_HELMET);
            else
                m_context->ClearFlags(CHAR_CREATE_FLAG_HELMET);
            m_context->SetState(state);
            Turn();
            const bool body = state == CREATE_STATE_BODY;
            EXPECT_EQ(body ? WEAPON_ITEM : 0, s_pageParts[0]) << "state " << state << " head " << head;
            EXPECT_EQ(body ? OFFHAND_ITEM : 0, s_pageParts[1]) << "state " << state << " head " << head;
            EXPECT_EQ(body && head ? HELMET_ITEM : 0, s_pageParts[4]) << "state " << state << " head " << head;
            EXPECT_EQ(CHEST_ITEM, s_pageParts[2]) << "state " << state << " head " << head;
        }
    // A sex change starts the character bare and dresses it again; the word follows.
    s_appearances.clear();
    m_context->SetSex(1 - m_context->GetSex());
    ASSERT_FALSE(s_appearances.empty());
    EXPECT_EQ(m_context->GetAppearance(), s_appearances.back());
    EXPECT_EQ(CHEST_ITEM, s_pageParts[2]);
    // Shown and hidden reach the scene.
    FrameShow(doll, false);
    EXPECT_EQ(0u, s_creationShown);
    FrameShow(doll, true);
    EXPECT_EQ(1u, s_creationShown);
    FrameDestroy(doll);
    EXPECT_TRUE(GrTextureModificationsLimited());
}

TEST_F(CharCreateDollTest, ADyeOnItsWayLeavesTheSlotUntilTheAnswer) {
    Settle();
    m_context->SetState(CREATE_STATE_BODY);
    const FrameId doll = Doll();
    EXPECT_EQ(CHEST_ITEM, s_pageParts[2]);
    // Creation slot 1 is equip slot 2: its dye goes out at once and awaits its item.
    const uint32_t other = m_context->GetSlotColor(1).color == 2 ? 3 : 2;
    m_context->SetSlotColor(1, other);
    ASSERT_TRUE(m_context->IsSlotColorBusy(1));
    const unsigned before = s_partCounts[2];
    const uint32_t slot = 1;
    Broadcast(CR_MSG_EQUIPMENT, &slot);
    m_context->SetState(CREATE_STATE_BODY);
    Broadcast(CR_MSG_STATE);
    EXPECT_EQ(before, s_partCounts[2]) << "untouched while the dye is on its way";
    m_context->OnItemAdded(CHEST_ITEM);          // the server's answer: the dyed item
    EXPECT_FALSE(m_context->IsSlotColorBusy(1));
    EXPECT_EQ(before + 1, s_partCounts[2]);
    EXPECT_EQ(CHEST_ITEM, s_pageParts[2]);
    FrameDestroy(doll);
}

TEST_F(CharCreateDollTest, ItemsWaitForTheirFilesWithTheIndicatorAndTheClocksRunUnlessWaiting) {
    Settle();
    m_context->SetState(CREATE_STATE_BODY);
    // The chest's model file is not in the archive yet; the helmet's is a composite of two
    // (the composite writer's helmet variant: composite 1 of files 0x6A002 and 0x6A003).
    compositefiles::CLoadedVariant composites("helmet");
    const uint32_t chestFile = 0x6A001, helmetFiles[2] = { 0x6A002, 0x6A003 }, helmetComposite = 1;
    itemfeed::Item(CHEST_ITEM, chestFile, 0, 0, 1);
    itemfeed::Item(HELMET_ITEM, helmetComposite, ITEM_FLAG_COMPOSITE, 0, 1);
    itemfeed::Equip(HELMET_ITEM, 4);
    itemfeed::Equip(CHEST_ITEM, 2);
    m_context->SetFlags(CHAR_CREATE_FLAG_HELMET);
    const unsigned cached = CharCreateFileCacheCount();

    const FrameId doll = Doll();
    const FrameId indicator = FrameGetChild(doll, CHARCREATE_DOLL_CHILD_DOWNLOAD);
    EXPECT_EQ(0u, s_pageParts[2]);
    EXPECT_EQ(0u, s_pageParts[4]);
    EXPECT_EQ(1u << 2 | 1u << 4, CharCreateDollGetMissing(doll));
    uint32_t slots[9];
    ASSERT_EQ(2u, CharCreateDownloadGetSlots(indicator, slots, 9));
    const FrameId label = FrameGetChild(indicator, CHARCREATE_DOWNLOAD_CHILD_LABEL);
    for (int i = 0; i < 40; ++i)
        Turn(20);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(label)) << "the label fades in with the first waiting slot";
    EXPECT_EQ(cached + 2, CharCreateFileCacheCount()) << "the first missing file of each item asked for once";

    // Nothing is retried while the creation frame waits for the login server.
    s_waiting = 1;
    Store(chestFile);
    for (int i = 0; i < 10; ++i)
        Turn();
    EXPECT_EQ(0u, s_pageParts[2]);
    EXPECT_FALSE(CharCreateItemFilesReady(m_creation, CHEST_ITEM)) << "nothing is ready while the frame waits";
    s_waiting = 0;

    // Files arrive one item at a time: each shows, and the last takes the label away.
    EXPECT_TRUE(Until([] { return s_pageParts[2] == CHEST_ITEM; }));
    EXPECT_EQ(1u, CharCreateDownloadGetSlots(indicator, slots, 9));
    EXPECT_EQ(4u, slots[0]);
    Store(helmetFiles[0]);
    for (int i = 0; i < 10; ++i)
        Turn();
    EXPECT_EQ(0u, s_pageParts[4]) << "one of the composite's files still missing";
    Store(helmetFiles[1]);
    EXPECT_TRUE(Until([] { return s_pageParts[4] == HELMET_ITEM; }));
    EXPECT_EQ(0u, CharCreateDollGetMissing(doll));
    EXPECT_EQ(0u, CharCreateDownloadGetSlots(indicator, slots, 9));
    for (int i = 0; i < 40; ++i)
        Turn(20);
    EXPECT_FLOAT_EQ(0, FrameGetOpacity(label)) << "the label fades out with the last";
    EXPECT_FALSE(FrameGetChild(indicator, 3)) << "the chest's icon went with its fade";
    EXPECT_EQ(cached + 3, CharCreateFileCacheCount());

    // The preview polls the composites every frame (the pre-game scene polls too), but
    // not while the frame waits.
    unsigned polls = CompositeGetPollCount();
    Turn();
    const unsigned running = CompositeGetPollCount() - polls;
    s_waiting = 1;
    polls = CompositeGetPollCount();
    Turn();
    EXPECT_EQ(running - 1, CompositeGetPollCount() - polls);
    s_waiting = 0;
    FrameDestroy(doll);
}

} // namespace
