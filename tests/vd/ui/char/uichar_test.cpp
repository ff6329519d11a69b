// The character scene model over the recording driver with the model writer's
// characters (bodies by race and sex, an item, a linked part): sequences, fades, the
// random phase, appearance changes in place or rebuilt, starter items, heights and the
// controlled model; the info panel's lines and answers for each kind of summary; the
// selector's cards, their art, names and portraits in render targets of their own.
#include "vd/ui/uitest.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "support/screenshot.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/composite/cpslocal.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/const/constui.h"
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/char/uichinfo.h"
#include "vd/ui/char/uichselector.h"
#include "vd/ui/char/uichsummary.h"
#include "vd/ui/game/charcreate/charcreatectx.h"
#include "vd/ui/game/charcreate/charcreatepages.h"
#include "vd/ui/uicardselect.h"
#include "vd/ui/char/uichmodel.h"

using namespace uitest;

namespace {

// The realm's composites (tests/realm/compositewriter.py): people 70 - 2 x race - 6 x sex
// high for races 0..2 (race 3 has no assets: the next race stands in),
// whose skeletons carry sequence 0 of two seconds and idle sequences 1 and 2 of one
// second; profession 1's items from composite id 200 (helm, chest, gloves, boots, legs).
// The scene's extra models (gen_content.py): an item and a linked part.
const uint32_t ITEM_FILE   = 4100001;
const uint32_t LINKED_FILE = 4100002;
const uint32_t CHEST_ID    = 201;
const float    BODY_HALF_HEIGHT = 35;
const uint32_t s_charFiles[] = { ITEM_FILE, LINKED_FILE };
// The archive stream of a model file's expanded form.
const unsigned EXPANDED_STREAM = 2;

// The race a body is composed of: race 3 has no assets and takes race 0.
uint32_t ComposedRace (uint32_t race) {
    return race < 3 ? race : 0;
}

// The height scale of an appearance (profession 1 by default): between 0.08 below and
// above the profession's base (sex 1: 0.06 lower), in 16 steps of the signed height.
float CharHeightScale (uint32_t appearance) {
    static const float s_base[] = { 1.0f, 1.05f, 1.0f, 0.95f, 1.03f, 1.05f, 1.05f, 1.0f, 1.03f, 1.0f, 1.0f };
    const uint32_t profession = CharCliAppearanceDecode(3, appearance);
    float base = profession < 11 ? s_base[profession] : s_base[1];
    if (CharCliAppearanceDecode(6, appearance) == 1)
        base -= 0.06f;
    const uint32_t field = CharCliAppearanceDecode(5, appearance);
    const int height = (field >= 8 ? (int)field - 16 : (int)field) + 8;
    return base - 0.08f + height * 0.16f / 15;
}

// The composite item a model's composite wears on a component (0: none), and the
// creation dye whose colours it wears with a tint (0: none of them).
uint32_t ItemOn (HComposite composite, uint32_t component) {
    const CICompositePlayer * player = dynamic_cast<CICompositePlayer *>(CompositeFromHandle(composite));
    return player ? player->m_componentItem[component].m_id : 0;
}

uint32_t DyeOn (HComposite composite, uint32_t component, uint32_t tint) {
    const CICompositePlayer * player = dynamic_cast<CICompositePlayer *>(CompositeFromHandle(composite));
    const CICompositeColor * colour = player ? player->m_componentItem[component].m_armourColor : nullptr;
    for (unsigned i = 0; colour && ConstItemGetDyeChoice(i); ++i) {
        float shift[5];
        ConstItemColorUnpack(ConstItemGetDyeChoice(i), tint ? CONST_ITEM_COLOR_DYED : 0, tint, shift);
        if (!memcmp(shift, colour->m_values, sizeof(shift)))
            return ConstItemGetDyeChoice(i);
    }
    return 0;
}

// Every item component of a model's composite that holds an item.
unsigned ItemsOn (HComposite composite) {
    unsigned count = 0;
    for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component)
        count += ItemOn(composite, component) ? 1 : 0;
    return count;
}

// The scene's extra models into the expanded streams of their archive files.
void InstallCharacters () {
    wchar_t dir[MAX_PATH] = L"";
    ASSERT_TRUE(GetEnvironmentVariableW(L"VD_UI_CONTENT", dir, MAX_PATH));
    for (uint32_t fileId : s_charFiles) {
        const std::wstring path = std::wstring(dir) + L"\\char_" + std::to_wstring(fileId) + L".mdl";
        std::vector<uint8_t> data;
        FILE * file = _wfopen(path.c_str(), L"rb");
        ASSERT_TRUE(file) << fileId;
        int ch;
        while ((ch = fgetc(file)) != EOF)
            data.push_back((uint8_t)ch);
        fclose(file);
        HFile out = FileOpenStream(nullptr, fileId, EXPANDED_STREAM, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(out);
        EXPECT_TRUE(FileWrite(out, data.data(), (unsigned)data.size()));
        EXPECT_TRUE(FileWaitWrites(out));
        FileClose(out);
    }
}

uint32_t Appearance (uint32_t race, uint32_t sex, uint32_t height, uint32_t profession = 1) {
    return CharCliAppearanceEncode(4, race) | CharCliAppearanceEncode(6, sex) | CharCliAppearanceEncode(5, height)
        | CharCliAppearanceEncode(3, profession);
}

// A listed character whose summary says what the case needs.
void ListCharacter (const wchar_t name[], const CCharSummary & summary) {
    NetCliCharacterInfo * record = NetCliFindOrAddCharacter(name);
    *record = NetCliCharacterInfo {};
    wcsncpy(record->name, name, NET_NAME_CHARS);
    TArray<uint8_t> bytes;
    summary.Pack(&bytes);
    record->summaryBytes = bytes.Count();
    memcpy(record->summary, bytes.Ptr(), bytes.Count());
}

void ListBytes (const wchar_t name[], unsigned count, const uint8_t bytes[]) {
    NetCliCharacterInfo * record = NetCliFindOrAddCharacter(name);
    *record = NetCliCharacterInfo {};
    wcsncpy(record->name, name, NET_NAME_CHARS);
    record->summaryBytes = count;
    memcpy(record->summary, bytes, count < NET_SUMMARY_BYTES ? count : NET_SUMMARY_BYTES);
}


class UiCharTest : public UiTest {
protected:
    explicit UiCharTest (bool realDevice = false) : UiTest(realDevice) {}
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        InstallCharacters();
        AddComposites();
        // Models pose for the model view, which the pre-game's scene sets every frame.
        ModelViewSet({ 0, 200, -40 }, { 0, -1, 0 });
        ConstItemStandInResetStarterItems();
        ConstMissionStandInReset();
    }
    void TearDown () override {
        ConstItemStandInResetStarterItems();
        ConstMissionStandInReset();
        UiTest::TearDown();
    }
    // A scene model of the test's own (one reference) built from an appearance.
    CUiCharModel * Make (uint32_t appearance, bool start = true) {
        CUiCharModel * model = new CUiCharModel();
        model->AddRef();
        EXPECT_EQ(0u, model->SetAppearance(appearance)) << "a first appearance builds";
        EXPECT_TRUE(Until([&] {
            CompositePollPending();
            return ModelIsLoaded(model->GetModel());
        })) << "the realm's composite";
        // The idle starts once the model has its sequences.
        if (start)
            model->Update(0, nullptr);
        return model;
    }
    static unsigned DrawCount (CUiCharModel * model) {
        TArray<HGrModel> list;
        model->GetModels(&list);
        return list.Count();
    }
};

//===========================================================================
// Scene model
//===========================================================================
TEST_F(UiCharTest, SequencesFallBackToIdleAndFadesStopTheAnimationButNotItsClock) {
    CUiCharModel * model = Make(Appearance(0, 0, 0));
    EXPECT_GE(model->GetSequenceIndex(), 1u) << "the idle kind: one of the two idle sequences";
    EXPECT_EQ(1.0f, model->GetAnimLength());
    // Kinds 0 and 2 start empty: the idle id.
    for (unsigned kind : { 0u, 2u }) {
        model->PlaySequence(kind, 0);
        EXPECT_GE(model->GetSequenceIndex(), 1u) << kind;
    }
    model->PlaySequence(3, 0);
    ModelSequenceInfo played = {};
    ModelGetSequenceInfo(model->GetModel(), model->GetSequenceIndex(), &played);
    EXPECT_EQ(0x7F6FAA22u, played.id) << "kind 3's default id";
    EXPECT_EQ(2.0f, model->GetAnimLength());
    const uint32_t missing = 0x12345678;
    model->SetSequences(4, 1, &missing);
    model->PlaySequence(4, 0);
    EXPECT_EQ(0u, model->GetSequenceIndex()) << "an id the model lacks: index 0";
    EXPECT_EQ(2.0f, model->GetAnimLength());

    model->Update(0.1f, nullptr);
    EXPECT_EQ(1u, DrawCount(model));
    // Fully opaque to nothing in 0.25 s at 4 a second, never past it.
    model->SetAlphaTarget(0);
    model->Update(0.125f, nullptr);
    EXPECT_FLOAT_EQ(0.5f, model->GetAlpha());
    EXPECT_EQ(1u, DrawCount(model));
    const float before = model->GetAnimTime();
    model->Update(0.5f, nullptr);
    EXPECT_EQ(0.0f, model->GetAlpha());
    EXPECT_FLOAT_EQ(before + 0.5f, model->GetAnimTime()) << "the clock runs on";
    EXPECT_EQ(0u, DrawCount(model)) << "an invisible character is not animated nor drawn";
    model->SetAlphaTarget(1);
    model->Update(0.1f, nullptr);
    EXPECT_FLOAT_EQ(0.4f, model->GetAlpha());
    model->Release();
}

TEST_F(UiCharTest, ARandomPhaseReplacesOneStepOnly) {
    CUiCharModel * model = Make(Appearance(0, 0, 0));
    for (int round = 0; round < 20; ++round) {
        model->PlaySequence(3, 0);
        model->RandomizePhase();
        model->Update(0.016f, nullptr);
        const float phase = model->GetAnimTime();
        const float percent = phase / model->GetAnimLength() * 100;
        EXPECT_LE(percent, 49.001f);
        EXPECT_NEAR(percent, std::round(percent), 0.01f) << "whole percents of the sequence";
        model->Update(0.016f, nullptr);
        EXPECT_FLOAT_EQ(phase + 0.016f, model->GetAnimTime()) << "then the frame time again";
    }
    model->Release();
}

TEST_F(UiCharTest, AppearanceChangesApplyInPlaceOrRebuildWithTheIdle) {
    CUiCharModel * model = Make(Appearance(0, 0, 0));
    model->SetItem(CHEST_ID, 5, 0);
    CompositePollPending();
    model->Update(0.3f, nullptr);
    EXPECT_EQ(CHEST_ID, ItemOn(model->GetComposite(), 3)) << "the chest on its component";
    EXPECT_EQ(1u, DrawCount(model)) << "joined to the body";
    const HModel first = model->GetModel();
    const unsigned open = CompositeAllList().Count();

    // Height, skin and hair colour: the same composite and model, the animation runs on.
    const uint32_t taller = Appearance(0, 0, 5) | CharCliAppearanceEncode(7, 3) | CharCliAppearanceEncode(1, 2);
    EXPECT_NE(0u, model->SetAppearance(taller));
    EXPECT_EQ(first, model->GetModel());
    EXPECT_FLOAT_EQ(0.3f, model->GetAnimTime());
    EXPECT_FLOAT_EQ(CharHeightScale(taller), model->GetScale());
    EXPECT_EQ(open, CompositeAllList().Count());

    // Sex: a new composite and model, posed at the restarted idle.
    model->MakeControlled();
    EXPECT_EQ(0u, model->SetAppearance(Appearance(0, 1, 5)));
    EXPECT_NE(first, model->GetModel());
    EXPECT_EQ(0.0f, model->GetAnimTime());
    EXPECT_EQ(open, CompositeAllList().Count()) << "the old one closed";
    EXPECT_TRUE(CompositeIsControlledPlayer(model->GetComposite())) << "the controlled model's new composite";
    EXPECT_EQ(0u, DrawCount(model)) << "the old draw list closed";

    model->Release();
    EXPECT_FALSE(CUiCharModel::GetControlled());
    EXPECT_TRUE(CompositeIsControlledPlayer(nullptr)) << "no controlled composite is left";
    EXPECT_EQ(open - 1, CompositeAllList().Count());
}

TEST_F(UiCharTest, StarterItemsDressTypesZeroToThreeInACreationDye) {
    // Profession 1 of chapter 2: the helm, chest and boots as types 0, 1 and 3 (their
    // components 2, 3 and 5), and the legs as type 4, never worn; the type is each one's
    // dye tint.
    const uint32_t starters[] = { 200, 201, 0, 203, 204 };
    const uint32_t components[] = { 2, 3, 0, 5, 6 };
    for (unsigned type : { 0u, 1u, 3u, 4u })
        ConstItemStandInSetStarterItem(2, 1, type, starters[type], type);
    CUiCharModel * model = Make(Appearance(0, 0, 0, 1));
    model->SetItem(202, 5, 0);
    struct Case {
        uint32_t dye;
        bool     kept;
    } const cases[] = { { 9, true }, { 5, true }, { 8, true }, { 14, false }, { 0, false }, { 1, false } };
    for (const Case & c : cases) {
        model->DressStarterItems(2, c.dye);
        const HComposite composite = model->GetComposite();
        ASSERT_EQ(3u, ItemsOn(composite)) << "the earlier item taken off; " << c.dye;
        for (unsigned type : { 0u, 1u, 3u })
            EXPECT_EQ(starters[type], ItemOn(composite, components[type])) << type;
        const uint32_t dye = DyeOn(composite, components[0], 0);
        EXPECT_TRUE(dye) << c.dye << " became no creation dye";
        for (unsigned type : { 1u, 3u })
            EXPECT_EQ(dye, DyeOn(composite, components[type], type)) << "one dye for all; type " << type;
        if (c.kept) {
            EXPECT_EQ(c.dye, dye);
        }
    }
    model->Release();

    // A stored summary's chapter and profession have four bits each: past the tables the
    // character is dressed in nothing, and nothing asserts.
    for (const uint32_t profession : { 11u, 15u }) {
        CUiCharModel * stray = Make(Appearance(0, 0, 0, profession));
        stray->DressStarterItems(2, 9);
        EXPECT_EQ(0u, ItemsOn(stray->GetComposite())) << "profession " << profession;
        stray->Release();
    }
    CUiCharModel * later = Make(Appearance(0, 0, 0, 1));
    for (const uint32_t chapter : { 0u, 6u, 15u }) {
        later->DressStarterItems(chapter, 9);
        EXPECT_EQ(0u, ItemsOn(later->GetComposite())) << "chapter " << chapter;
    }
    later->Release();
}

// Professions 0 to 6 are the first campaign's (chapter 0), 7 and 8 chapter 2's, 9 and 10
// chapter 3's (their texts come with the game data: tests/vd/char).
TEST_F(UiCharTest, ProfessionTablesByProfession) {
    const uint32_t chapters[] = { 0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3 };
    for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p)
        EXPECT_EQ(chapters[p], ConstCharGetProfessionChapter(p)) << p;
}

TEST_F(UiCharTest, HeightRangeSpansTheHeightSettingsEnds) {
    float baseHeight = 0;
    for (uint32_t field : { 0u, 3u, 12u }) {
        CUiCharModel * model = Make(Appearance(0, 0, field), false);
        float range[2] = { -1, -1 }, height = -1;
        model->GetHeightRange(range, &height);
        EXPECT_EQ(0.0f, range[0]) << "nothing drawn yet";
        EXPECT_EQ(0.0f, range[1]);
        EXPECT_EQ(0.0f, height);

        model->Update(0.016f, nullptr);
        model->GetHeightRange(range, &height);
        const float scale = CharHeightScale(Appearance(0, 0, field));
        // The drawn height grows with the scale; unscaled it is the same for every field.
        const float base = height / scale;
        if (baseHeight == 0)
            baseHeight = base;
        EXPECT_GT(base, 2 * BODY_HALF_HEIGHT - 1) << "the body's height";
        EXPECT_NEAR(baseHeight, base, 1.0f) << field;
        EXPECT_NEAR(CharHeightScale(Appearance(0, 0, 8)) * base, range[0], 0.01f) << field;
        EXPECT_NEAR(CharHeightScale(Appearance(0, 0, 7)) * base, range[1], 0.01f) << field;
        EXPECT_FLOAT_EQ(scale, model->GetScale()) << "the real height restored";
        model->Release();
    }
}

TEST_F(UiCharTest, LinkedFilesThatDoNotLoadAreDropped) {
    CUiCharModel * model = Make(Appearance(1, 0, 0));
    model->LinkModelFile(4199999);
    EXPECT_FALSE(model->GetLinked());
    model->LinkModelFile(LINKED_FILE);
    EXPECT_TRUE(model->GetLinked());
    model->Update(0.016f, nullptr);
    EXPECT_EQ(2u, DrawCount(model));
    model->Release();
}

// The realm's composites stand 70 - 2 x race - 6 x sex high with the portrait's eye point
// 8 below their top, scaled by their height: what the scene and the cards rely on.
TEST_F(UiCharTest, TheRealmsCompositesStandWithTheirEyePoints) {
    for (uint32_t race = 0; race < 3; ++race)
        for (uint32_t sex = 0; sex < 2; ++sex) {
            const uint32_t appearance = Appearance(race, sex, 0);
            CUiCharModel * model = Make(appearance);
            model->Update(0.016f, nullptr);
            TArray<MathVec3> eyes;
            model->GetAttachPoints(UI_CHAR_MODEL_EYE_KEY, &eyes, nullptr);
            ASSERT_EQ(1u, eyes.Count()) << race << " " << sex;
            const float height = 70.0f - 2 * race - 6 * sex;
            EXPECT_NEAR((-height + 8) * CharHeightScale(appearance), eyes[0].z, 0.01f) << race << " " << sex;
            EXPECT_NEAR(0, eyes[0].x, 0.01f);
            model->Release();
        }
}

//===========================================================================
// Info panel
//===========================================================================
class UiCharInfoTest : public UiCharTest {
protected:
    FrameId Create (const wchar_t name[]) {
        const FrameId info = FrameCreate(Root(), 0, 951, UiCharInfoProc, (void *)name, nullptr);
        Turn();
        return info;
    }
    static uint32_t Ask (FrameId info, uint32_t msg) {
        uint32_t answer = 0xDEAD;
        FrameSendMsg(info, msg, nullptr, &answer);
        return answer;
    }
    static bool Shown (FrameId info, uint32_t code) { return FrameIsShown(FrameGetChild(info, code)); }
};

TEST_F(UiCharInfoTest, LinesAndAnswersFollowTheSummary) {
    ConstMissionClientData row = {};
    row.nameText = 3333;
    ConstMissionStandIn(40, row);
    CCharSummary rp;
    rp.m_appearance = Appearance(0, 1, 0, 3);
    rp.m_chapter = 2;
    rp.m_level = 15;
    rp.m_profSecondary = 5;
    rp.m_mapId = 40;
    rp.m_visFlag = 1;
    ListCharacter(L"Rhea", rp);
    CCharSummary pvp;
    pvp.m_appearance = Appearance(0, 0, 0, 0);
    pvp.m_isPvp = 1;
    pvp.m_level = 20;
    pvp.m_guildKey[2] = 7;
    ListCharacter(L"Pike", pvp);
    // The oldest version: readable, but its chapter only guessed.
    uint8_t old[37] = { 3 };
    ListBytes(L"Olden", sizeof(old), old);
    const uint8_t broken[5] = { 9, 0, 1, 2, 3 };
    ListBytes(L"Broken", sizeof(broken), broken);

    const FrameId info = Create(L"Rhea");
    EXPECT_EQ(2u, Ask(info, UI_CHAR_INFO_MSG_GET_CHAPTER));
    EXPECT_EQ(0u, Ask(info, UI_CHAR_INFO_MSG_GET_PVP));
    EXPECT_EQ(3u, Ask(info, UI_CHAR_INFO_MSG_GET_PROF_PRIMARY));
    EXPECT_EQ(5u, Ask(info, UI_CHAR_INFO_MSG_GET_PROF_SECONDARY));
    EXPECT_EQ(1u, Ask(info, UI_CHAR_INFO_MSG_GET_SUMMARY_VALID));
    // The sex bit set: marker 10 on the lines but the name and the location.
    const std::wstring kind = CodedText(FrameGetChild(info, UI_CHAR_INFO_CHILD_KIND));
    EXPECT_EQ(std::wstring(TextConcatId(TextFromId(456), 10)), kind);
    EXPECT_EQ(std::wstring(TextConcatId(TextFromId(ConstChapterGetListText(2)), 10)),
        CodedText(FrameGetChild(info, UI_CHAR_INFO_CHILD_CHAPTER)));
    EXPECT_EQ(std::wstring(TextConcatId(TextEncode(458, TEXT_PARAM_NUM_FIRST, 15u, 0), 10)),
        CodedText(FrameGetChild(info, UI_CHAR_INFO_CHILD_LEVEL)));
    EXPECT_EQ(std::wstring(TextConcatId(TextEncode(767, TEXT_PARAM_CODED_FIRST, TextFromId(2043),
        TEXT_PARAM_CODED_FIRST + 1, TextFromId(2045), 0), 10)),
        CodedText(FrameGetChild(info, UI_CHAR_INFO_CHILD_PROFESSIONS)));
    const std::wstring map40 = TextEncode(455, TEXT_PARAM_CODED_FIRST, TextFromId(3333), 0);
    EXPECT_EQ(map40, CodedText(FrameGetChild(info, UI_CHAR_INFO_CHILD_LOCATION)));
    for (uint32_t code : { 0u, 1u, 2u, 3u, 4u, 6u })
        EXPECT_TRUE(Shown(info, code)) << code;
    EXPECT_FALSE(Shown(info, UI_CHAR_INFO_CHILD_UNREADABLE));

    // PvP: no chapter line; the guild hall as the location; no profession, marker 11.
    FrameSendMsg(info, UI_CHAR_INFO_MSG_SHOW, (void *)L"Pike", nullptr);
    EXPECT_EQ(1u, Ask(info, UI_CHAR_INFO_MSG_GET_PVP));
    EXPECT_EQ(0u, Ask(info, UI_CHAR_INFO_MSG_GET_PROF_PRIMARY));
    EXPECT_FALSE(Shown(info, UI_CHAR_INFO_CHILD_CHAPTER));
    EXPECT_EQ(std::wstring(TextConcatId(TextFromId(457), 11)), CodedText(FrameGetChild(info, UI_CHAR_INFO_CHILD_KIND)));
    EXPECT_EQ(std::wstring(TextConcatId(TextFromId(3), 11)),
        CodedText(FrameGetChild(info, UI_CHAR_INFO_CHILD_PROFESSIONS)));
    EXPECT_EQ(std::wstring(TextEncode(455, TEXT_PARAM_CODED_FIRST, TextFromId(511), 0)),
        CodedText(FrameGetChild(info, UI_CHAR_INFO_CHILD_LOCATION)));

    // Version 3 and unreadable bytes: one line, no answers.
    for (const wchar_t * name : { L"Olden", L"Broken" }) {
        FrameSendMsg(info, UI_CHAR_INFO_MSG_SHOW, (void *)name, nullptr);
        EXPECT_EQ(0u, Ask(info, UI_CHAR_INFO_MSG_GET_SUMMARY_VALID)) << name;
        EXPECT_EQ(UI_CHAR_INFO_CHAPTER_NONE, Ask(info, UI_CHAR_INFO_MSG_GET_CHAPTER));
        EXPECT_EQ(UI_CHAR_INFO_PROF_NONE, Ask(info, UI_CHAR_INFO_MSG_GET_PROF_PRIMARY));
        EXPECT_EQ(UI_CHAR_INFO_PROF_NONE, Ask(info, UI_CHAR_INFO_MSG_GET_PROF_SECONDARY));
        EXPECT_EQ(0u, Ask(info, UI_CHAR_INFO_MSG_GET_PVP));
        EXPECT_TRUE(Shown(info, UI_CHAR_INFO_CHILD_UNREADABLE));
        EXPECT_TRUE(Shown(info, UI_CHAR_INFO_CHILD_NAME));
        for (uint32_t code : { 0u, 1u, 2u, 4u, 6u })
            EXPECT_FALSE(Shown(info, code)) << code;
    }

    // A name the login client does not list changes nothing.
    FrameSendMsg(info, UI_CHAR_INFO_MSG_SHOW, (void *)L"Rhea", nullptr);
    FrameSendMsg(info, UI_CHAR_INFO_MSG_SHOW, (void *)L"Nobody", nullptr);
    EXPECT_EQ(2u, Ask(info, UI_CHAR_INFO_MSG_GET_CHAPTER));

    FrameDestroy(info);
}

TEST_F(UiCharInfoTest, TheLocationStaysWhenTheMapIsNoneOrUnknown) {
    ConstMissionClientData row = {};
    row.nameText = 4444;
    ConstMissionStandIn(12, row);
    CCharSummary at12, nowhere, beyond;
    at12.m_mapId = 12;
    beyond.m_mapId = 877;
    ListCharacter(L"Here", at12);
    ListCharacter(L"Nowhere", nowhere);
    ListCharacter(L"Beyond", beyond);
    const FrameId info = Create(L"Here");
    const std::wstring here = TextEncode(455, TEXT_PARAM_CODED_FIRST, TextFromId(4444), 0);
    EXPECT_EQ(here, CodedText(FrameGetChild(info, UI_CHAR_INFO_CHILD_LOCATION)));
    for (const wchar_t * name : { L"Nowhere", L"Beyond" }) {
        FrameSendMsg(info, UI_CHAR_INFO_MSG_SHOW, (void *)name, nullptr);
        EXPECT_EQ(1u, Ask(info, UI_CHAR_INFO_MSG_GET_SUMMARY_VALID)) << name;
        EXPECT_EQ(here, CodedText(FrameGetChild(info, UI_CHAR_INFO_CHILD_LOCATION))) << name;
    }
    FrameDestroy(info);
}

//===========================================================================
// Selector
//===========================================================================
class UiCharSelectorTest : public UiCharTest {
protected:
    explicit UiCharSelectorTest (bool realDevice = false) : UiCharTest(realDevice) {}
    FrameId Create () {
        const FrameId selector = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 952, UiCharSelectorProc, nullptr,
            nullptr);
        Turn();
        return selector;
    }
    // n listed characters with scene models, cards in the selector.
    void AddCards (FrameId selector, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            wchar_t name[NET_NAME_CHARS];
            swprintf(name, NET_NAME_CHARS, L"Card%u", i);
            CCharSummary summary;
            summary.m_mapId = i;
            ListCharacter(name, summary);
            NetCliCharacterInfo record;
            NetCliFindCharacter(name, &record);
            CUiCharModel * model = Make(Appearance(i % 4, i % 2, i % 16));
            UiCharSelectorAdd add = { &record, model };
            FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_ADD, &add, nullptr);
            model->Release();
        }
    }
};

TEST_F(UiCharSelectorTest, CardArtFollowsTheMapsArtGroupWithGroupSevenForAnythingElse) {
    struct Case {
        uint32_t mapId;
        uint32_t group;         // of the map's row; 99: no row
        uint32_t art;
    } const cases[] = {
        { 1, 0, 164400 }, { 2, 12, 256676 }, { 3, 21, 293931 }, { 4, 26, 164400 },
        { 5, 27, 164404 }, { 6, 200, 164404 }, { 877, 99, 164404 }, { 0xFFFF, 99, 164404 },
    };
    for (const Case & c : cases) {
        if (c.group != 99) {
            ConstMissionClientData row = {};
            row.region = c.group;
            ConstMissionStandIn(c.mapId, row);
        }
        CCharSummary summary;
        summary.m_mapId = c.mapId;
        ListCharacter(L"Art", summary);
        NetCliCharacterInfo record;
        NetCliFindCharacter(L"Art", &record);
        EXPECT_EQ(c.art, UiCharSelectorGetCardArt(record)) << c.mapId;
    }
    const uint8_t broken[3] = { 1, 2, 3 };
    ListBytes(L"Art", sizeof(broken), broken);
    NetCliCharacterInfo record;
    NetCliFindCharacter(L"Art", &record);
    EXPECT_EQ(164404u, UiCharSelectorGetCardArt(record)) << "unreadable";
    record.summaryBytes = 9999;
    EXPECT_EQ(164404u, UiCharSelectorGetCardArt(record)) << "a count past the record";
}

TEST_F(UiCharSelectorTest, CardsKeepTheirSlotsAndAnswerByName) {
    const FrameId selector = Create();
    AddCards(selector, 3);
    UiCharSelectorAdd empty = { nullptr, nullptr };
    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_ADD, &empty, nullptr);
    EXPECT_EQ(4u, UiCharSelectorGetCardCount(selector));
    EXPECT_FALSE(UiCharSelectorHasCard(selector, 3));

    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_REMOVE, (void *)L"Card1", nullptr);
    EXPECT_EQ(4u, UiCharSelectorGetCardCount(selector)) << "the slot stays";
    EXPECT_FALSE(UiCharSelectorHasCard(selector, 1));
    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_REMOVE, (void *)L"Card1", nullptr);

    UiCharSelectorRename rename = { L"Card2", L"Renamed" };
    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_RENAME, &rename, nullptr);
    uint32_t selected = 99;
    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_SELECT, (void *)L"Renamed", nullptr);
    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(2u, selected) << "found by its new name";
    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_SELECT, (void *)L"Card2", nullptr);
    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(2u, selected) << "the old name finds nothing and changes nothing";
    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_SELECT, nullptr, nullptr);
    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(UINT32_MAX, selected);

    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(0u, UiCharSelectorGetCardCount(selector));
    FrameDestroy(selector);
}

// The select screen hears of a picked card with its character's name.
std::vector<UiCharSelectorNotify> s_picked;
std::vector<std::wstring> s_pickedNames;

uint32_t PickParent (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == UI_CHAR_SELECTOR_NOTIFY_SELECTED) {
            const UiCharSelectorNotify & picked = *(const UiCharSelectorNotify *)notify.value1;
            s_picked.push_back(picked);
            s_pickedNames.push_back(picked.name ? picked.name : L"(none)");
        }
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

TEST_F(UiCharSelectorTest, APickedCardReachesTheScreenWithItsName) {
    const FrameId parent = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 953, PickParent, nullptr, nullptr);
    const FrameId selector = FrameCreate(parent, FRAME_STYLE_FILL_PARENT, 21, UiCharSelectorProc, nullptr, nullptr);
    AddCards(selector, 2);
    UiCharSelectorAdd empty = { nullptr, nullptr };
    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_ADD, &empty, nullptr);
    s_picked.clear();
    s_pickedNames.clear();
    for (uint32_t index : { 1u, 2u }) {
        UiCardNotify notify = { 1, index };
        FrameNotifyParent(FrameGetChild(selector, 0), UI_CARDSELECT_NOTIFY_SELECTED, (uintptr_t)&notify, 0);
    }
    ASSERT_EQ(2u, s_picked.size());
    EXPECT_EQ(L"Card1", s_pickedNames[0]);
    EXPECT_EQ(1u, s_picked[0].activate);
    EXPECT_EQ(1u, s_picked[0].index);
    EXPECT_EQ(L"(none)", s_pickedNames[1]) << "an empty slot";
    FrameDestroy(parent);
}

TEST_F(UiCharSelectorTest, NoTwoCardsShareARenderTargetInAFrame) {
    // Without render targets every card keeps the placeholder.
    FrameId selector = Create();
    EXPECT_FALSE(UiCharSelectorHasPortraits(selector));
    AddCards(selector, 3);
    Turn();
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(-1, UiCharSelectorGetCardTarget(selector, i));
    FrameDestroy(selector);

    m_driver->ReportMetric(1, GrDeviceGetMode(nullptr), GR_METRIC_CAPS, 0x80000);
    selector = Create();
    ASSERT_TRUE(UiCharSelectorHasPortraits(selector));
    const unsigned cards = 14;
    AddCards(selector, cards);
    for (int frame = 0; frame < 60; ++frame) {
        // Half way the row scrolls to the last card: cards leaving it give up their targets.
        if (frame == 30)
            FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_SELECT, (void *)L"Card13", nullptr);
        Turn(50);
        unsigned used = 0, onRow = 0;
        bool taken[UI_CHAR_SELECTOR_TARGETS] = {};
        for (unsigned i = 0; i < cards; ++i) {
            uint32_t row = 0;
            FrameSendMsg(FrameGetChild(selector, 0), UI_CARDSELECT_MSG_IS_ON_ROW, (void *)(uintptr_t)i, &row);
            onRow += row ? 1 : 0;
            const int target = UiCharSelectorGetCardTarget(selector, i);
            if (!row) {
                EXPECT_EQ(-1, target) << "card " << i << " off the row keeps the placeholder";
            }
            if (target < 0)
                continue;
            ++used;
            ASSERT_LT(target, (int)UI_CHAR_SELECTOR_TARGETS);
            EXPECT_FALSE(taken[target]) << "frame " << frame << ": target " << target << " twice";
            taken[target] = true;
        }
        EXPECT_EQ(std::min(onRow, UI_CHAR_SELECTOR_TARGETS), used) << "frame " << frame;
    }
    EXPECT_NE(-1, UiCharSelectorGetCardTarget(selector, cards - 1)) << "the last card scrolled into view";
    EXPECT_EQ(-1, UiCharSelectorGetCardTarget(selector, 0)) << "the first scrolled out";
    FrameDestroy(selector);
}

//===========================================================================
// Portraits on Wine's Direct3D 9 device
//===========================================================================
// Eight cards drawn in one frame into render targets of their own; the test shows each
// target in a 128 x 128 cell of the window and holds it against the writer's body as the
// test projects its triangles through the portrait's camera.
const unsigned PORTRAITS     = 8;
// Pixels of the outline that the idle's breathing may move (about 0.3 units).
const int      PORTRAIT_BAND = 3;
const int      CELL_STRIDE   = 136;
const int      CELL_ORIGIN   = 16;
std::vector<uint32_t> s_screen;
HGrModel s_cells[PORTRAITS];

uint32_t PortraitCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        // The cells over the finished frame, before it is presented.
        unsigned shown = 0;
        for (HGrModel cell : s_cells)
            shown += cell ? 1 : 0;
        if (shown)
            GrDeviceDrawModels(nullptr, shown, s_cells, 0);
        GrDeviceFlush(nullptr);
        s_screen.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_screen.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// A quad over the window's pixels left..left + w, top..top + h (y down), drawn face on in
// a view of its own.
HGrModel ScreenCell (int left, int top, unsigned w, unsigned h, uint32_t layout, HGrMaterial material) {
    const float x0 = 2.0f * left / WIDTH - 1, x1 = 2.0f * (left + (int)w) / WIDTH - 1;
    const float y1 = 1 - 2.0f * top / HEIGHT, y0 = 1 - 2.0f * (top + (int)h) / HEIGHT;
    HGrModel cell = GrBuildRectModel(x0, y0, x1, y1, 0, layout, material);
    if (!cell)
        return nullptr;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, { -1, -1, 1, 1 }, 1);
    GrModelSetTransform(cell, 0);
    GrModelSetFrustum(cell);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    return cell;
}

struct Vec { float x, y, z; };
Vec Sub (Vec a, Vec b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
Vec Add (Vec a, Vec b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
Vec Mul (Vec a, float k) { return { a.x * k, a.y * k, a.z * k }; }
Vec Cross (Vec a, Vec b) { return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x }; }
Vec Unit (Vec a) { return Mul(a, 1 / sqrtf(a.x * a.x + a.y * a.y + a.z * a.z)); }

// The standing body of a race and sex as the realm's writer made it (gen_content.py:
// body_<race>_<sex>.tri, u32 count and count x 9 f32), in model space.
const std::vector<float> & BodyTriangles (uint32_t race, uint32_t sex) {
    static std::vector<float> s_bodies[3][2];
    std::vector<float> & tris = s_bodies[race][sex];
    if (!tris.empty())
        return tris;
    wchar_t dir[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"VD_UI_CONTENT", dir, MAX_PATH);
    const std::wstring path = std::wstring(dir) + L"\\body_" + std::to_wstring(race) + L"_" + std::to_wstring(sex)
        + L".tri";
    if (FILE * file = _wfopen(path.c_str(), L"rb")) {
        uint32_t count = 0;
        if (fread(&count, sizeof(count), 1, file) == 1 && count < 100000) {
            tris.resize((size_t)count * 9);
            if (fread(tris.data(), sizeof(float), tris.size(), file) != tris.size())
                tris.clear();
        }
        fclose(file);
    }
    return tris;
}

// A camera's picture of the body: a pixel is the body's when its centre lies in a
// triangle projected through the camera (at camera, looking along forward with right
// and up across it; tan of half the angles across x and y), the body scaled by scale.
struct RefCamera {
    Vec      eye, forward, right, up;
    float    tanX, tanY;
    unsigned width, height;
};

std::vector<bool> RasterBody (const RefCamera & c, uint32_t race, uint32_t sex, float scale) {
    std::vector<bool> body((size_t)c.width * c.height);
    const std::vector<float> & tris = BodyTriangles(race, sex);
    EXPECT_FALSE(tris.empty()) << "the body's triangles of race " << race << ", sex " << sex;
    auto dot = [] (Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    for (size_t t = 0; t + 9 <= tris.size(); t += 9) {
        float px[3], py[3];
        for (int k = 0; k < 3; ++k) {
            const Vec p = Mul({ tris[t + 3 * k], tris[t + 3 * k + 1], tris[t + 3 * k + 2] }, scale);
            const Vec d = Sub(p, c.eye);
            const float depth = dot(d, c.forward);
            px[k] = (dot(d, c.right) / depth / c.tanX + 1) * c.width / 2;
            py[k] = (1 - dot(d, c.up) / depth / c.tanY) * c.height / 2;
        }
        const float area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
        if (area == 0)
            continue;
        const int x0 = std::max(0, (int)std::floor(std::min({ px[0], px[1], px[2] })));
        const int x1 = std::min((int)c.width - 1, (int)std::ceil(std::max({ px[0], px[1], px[2] })));
        const int y0 = std::max(0, (int)std::floor(std::min({ py[0], py[1], py[2] })));
        const int y1 = std::min((int)c.height - 1, (int)std::ceil(std::max({ py[0], py[1], py[2] })));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float cx = x + 0.5f, cy = y + 0.5f;
                bool inside = true;
                for (int k = 0; k < 3 && inside; ++k) {
                    const int n = (k + 1) % 3;
                    const float edge = (px[n] - px[k]) * (cy - py[k]) - (cx - px[k]) * (py[n] - py[k]);
                    inside = edge * area >= 0;
                }
                if (inside)
                    body[(size_t)y * c.width + x] = true;
            }
    }
    return body;
}

// The pixels where drawn and the reference disagree, but for those within band of the
// reference's outline: the body breathes in its idle, and a few pixels either way of the
// standing outline are the pose, not the camera.
unsigned Disagreeing (const std::vector<bool> & reference, const std::vector<bool> & drawn, int width, int height,
         int band) {
    unsigned wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool expected = reference[(size_t)y * width + x];
            if (drawn[(size_t)y * width + x] == expected)
                continue;
            bool edge = false;
            for (int dy = -band; dy <= band && !edge; ++dy)
                for (int dx = -band; dx <= band && !edge; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    edge = nx >= 0 && ny >= 0 && nx < width && ny < height
                        && reference[(size_t)ny * width + nx] != expected;
                }
            wrong += edge ? 0 : 1;
        }
    return wrong;
}

// The body's pixels in a 128 x 128 portrait: the camera 77.07708 ahead and 27.727728
// below the eye (z grows downward), looking at it with -z up, 0.21055 across.
std::vector<bool> ReferencePortrait (uint32_t race, uint32_t sex, float height, float scale) {
    const Vec eye = { 0, 0, (-height + 8) * scale };
    const Vec camera = Add(eye, { 0, 77.07708f, 27.727728f });
    const Vec forward = Unit(Sub(eye, camera));
    const Vec right = Unit(Cross(forward, { 0, 0, -1 }));
    const Vec up = Cross(right, forward);
    const float t = tanf(0.21055f / 2);
    const unsigned size = UI_CHAR_SELECTOR_TARGET_SIZE;
    return RasterBody({ camera, forward, right, up, t, t, size, size }, race, sex, scale);
}

class UiCharPortraitTest : public UiCharSelectorTest {
protected:
    UiCharPortraitTest () : UiCharSelectorTest(true) {}
    static NetCliCharacterInfo Record (unsigned card) {
        wchar_t name[NET_NAME_CHARS];
        swprintf(name, NET_NAME_CHARS, L"Card%u", card);
        NetCliCharacterInfo record = {};
        NetCliFindCharacter(name, &record);
        return record;
    }
};

TEST_F(UiCharPortraitTest, EightPortraitsInOneFrameShowTheBodiesTheCameraSees) {
    FrameSubscribeMsg(FrameCreate(0, 0, 0, PortraitCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const FrameId selector = Create();
    ASSERT_TRUE(UiCharSelectorHasPortraits(selector)) << "Wine's device has render targets";
    AddCards(selector, PORTRAITS);
    // Every card on the row takes a target of its own in the same frame.
    ASSERT_TRUE(Until([&] {
        bool taken[UI_CHAR_SELECTOR_TARGETS] = {};
        for (unsigned i = 0; i < PORTRAITS; ++i) {
            const int target = UiCharSelectorGetCardTarget(selector, i);
            if (target < 0 || taken[target])
                return false;
            taken[target] = true;
        }
        return true;
    })) << "eight cards on the row, eight targets";

    // Each card's target shown face on in a cell of its own (frame y grows upward).
    for (unsigned i = 0; i < PORTRAITS; ++i) {
        const int left = CELL_ORIGIN + (int)(i % 4) * CELL_STRIDE, top = CELL_ORIGIN + (int)(i / 4) * CELL_STRIDE;
        s_cells[i] = ScreenCell(left, top, 128, 128, GR_BUILD_LAYOUT_UNIT, UiCharSelectorGetCardMaterial(selector, i));
        ASSERT_TRUE(s_cells[i]);
    }
    s_screen.clear();
    for (int i = 0; i < 4; ++i)
        Turn();
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_screen.size());
    screenshot::WriteBesideProgram(L"ui_char_portraits.bmp", s_screen.data(), WIDTH, HEIGHT);

    for (unsigned i = 0; i < PORTRAITS; ++i) {
        const uint32_t appearance = Appearance(i % 4, i % 2, i % 16);
        const float height = 70.0f - 2 * ComposedRace(i % 4) - 6 * (i % 2);
        const float scale = CharHeightScale(appearance);
        const std::vector<bool> body = ReferencePortrait(ComposedRace(i % 4), i % 2, height, scale);
        const int left = CELL_ORIGIN + (int)(i % 4) * CELL_STRIDE, top = CELL_ORIGIN + (int)(i / 4) * CELL_STRIDE;
        // Where the reference sees no body the portrait shows the card's art (group 0's
        // colour, gen_content.py); where it sees the body, the body hides the art.
        const uint32_t art = UiCharSelectorGetCardArt(Record(i)) == 164400 ? 0x3070C0u : 0xC07030u;
        unsigned bodyPixels = 0;
        std::vector<bool> drawn(128 * 128);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const uint32_t pixel = s_screen[(size_t)(top + y) * WIDTH + left + x];
                int diff = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    diff = std::max(diff, abs((int)(pixel >> shift & 0xFF) - (int)(art >> shift & 0xFF)));
                bodyPixels += body[(size_t)y * 128 + x] ? 1 : 0;
                drawn[(size_t)y * 128 + x] = diff > 24;
            }
        EXPECT_GT(bodyPixels, 128u * 16) << "portrait " << i << " shows a body";
        // Edges rasterise a pixel either way.
        const unsigned wrong = Disagreeing(body, drawn, 128, 128, PORTRAIT_BAND);
        EXPECT_LT(wrong, 128u * 4) << "portrait " << i << ": " << wrong << " pixels differ from the reference";
    }
    for (HGrModel & cell : s_cells) {
        HandleClose((HHandle)cell);
        cell = nullptr;
    }
    FrameDestroy(selector);
}

//===========================================================================
// The creation page's sex previews on Wine's Direct3D 9 device
//===========================================================================
// Each sex's character drawn into its 256 x 512 target, looked at from 67.06707 ahead
// of the creation key's point (20 below the top of the head), 0.1563 rad either side.
const unsigned SEX_WIDTH  = CHARCREATE_SEX_TARGET_WIDTH;
const unsigned SEX_HEIGHT = CHARCREATE_SEX_TARGET_HEIGHT;
const uint32_t BACKGROUND = 0xFF3070C0;
// Pixels of the outline that the pose may move: the breathing, and a hair style that
// leaves the crown bare (about 0.4 units).
const int      SEX_BAND   = 5;

std::vector<bool> ReferenceSexPreview (uint32_t race, uint32_t sex, float height, float scale) {
    const Vec point = { 0, 0, (-height + 20) * scale };
    const Vec camera = Add(point, { 0, 67.06707f, 1.401402f });
    const Vec forward = Unit(Sub(Add(point, { 0, 0, 0.700701f }), camera));
    const Vec right = Unit(Cross(forward, { 0, 0, -1 }));
    const Vec up = Cross(right, forward);
    const float t = tanf(0.1563034951686859f);
    return RasterBody({ camera, forward, right, up, t, t * SEX_HEIGHT / SEX_WIDTH, SEX_WIDTH, SEX_HEIGHT }, race,
        sex, scale);
}

class UiCharSexPreviewTest : public UiCharTest {
protected:
    UiCharSexPreviewTest () : UiCharTest(true) {}
    void TearDown () override {
        for (HGrModel & cell : s_cells)
            if (cell) {
                HandleClose((HHandle)cell);
                cell = nullptr;
            }
        UiCharTest::TearDown();
    }
    // Each target filled with the card art's blue (the page clears only their depth, so
    // the colour stays where no body is drawn), shown face on in a cell of its own; the
    // frame's picture captured and held against the reference.
    void Check (FrameId page, const wchar_t capture[]) {
        CharCreateSexInfo info;
        ASSERT_TRUE(CharCreateSexGetInfo(page, &info));
        ASSERT_TRUE(info.targets) << "Wine's device has render targets";
        for (unsigned sex = 0; sex < 2; ++sex) {
            GrDeviceFlush(nullptr);
            GrDeviceSetRenderTarget(nullptr, info.texture[sex], true);
            GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, BACKGROUND);
            GrDeviceSetRenderTarget(nullptr, nullptr, true);
            GrDeviceFlush(nullptr);
        }
        for (unsigned sex = 0; sex < 2; ++sex) {
            if (s_cells[sex])
                HandleClose((HHandle)s_cells[sex]);
            const int left = CELL_ORIGIN + (int)sex * (SEX_WIDTH + 32), top = CELL_ORIGIN;
            HGrTexture texture = info.texture[sex];
            const uint32_t op = 7, stageFlags = 0;
            HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, 384, 0);
            s_cells[sex] = ScreenCell(left, top, SEX_WIDTH, SEX_HEIGHT, GR_BUILD_LAYOUT_UNIT, material);
            GrMaterialDestroy(material);
            ASSERT_TRUE(s_cells[sex]);
        }
        s_screen.clear();
        for (int i = 0; i < 4; ++i)
            Turn();
        ASSERT_EQ((size_t)WIDTH * HEIGHT, s_screen.size());
        screenshot::WriteBesideProgram(capture, s_screen.data(), WIDTH, HEIGHT);

        for (unsigned sex = 0; sex < 2; ++sex) {
            const uint32_t appearance = info.model[sex]->GetAppearance();
            const uint32_t race = CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, appearance);
            const uint32_t bodySex = CharCliAppearanceDecode(CHAR_APPEARANCE_SEX, appearance);
            const float height = 70.0f - 2 * ComposedRace(race) - 6 * bodySex;
            const std::vector<bool> body = ReferenceSexPreview(ComposedRace(race), bodySex, height,
                CharHeightScale(appearance));
            const int left = CELL_ORIGIN + (int)sex * (SEX_WIDTH + 32), top = CELL_ORIGIN;
            const uint32_t background = BACKGROUND & 0xFFFFFF;
            unsigned bodyPixels = 0;
            std::vector<bool> drawn((size_t)SEX_WIDTH * SEX_HEIGHT);
            for (unsigned y = 0; y < SEX_HEIGHT; ++y)
                for (unsigned x = 0; x < SEX_WIDTH; ++x) {
                    const uint32_t pixel = s_screen[(size_t)(top + y) * WIDTH + left + x];
                    int diff = 0;
                    for (int shift = 0; shift < 24; shift += 8)
                        diff = std::max(diff, abs((int)(pixel >> shift & 0xFF) - (int)(background >> shift & 0xFF)));
                    bodyPixels += body[(size_t)y * SEX_WIDTH + x] ? 1 : 0;
                    drawn[(size_t)y * SEX_WIDTH + x] = diff > 24;
                }
            const unsigned wrong = Disagreeing(body, drawn, SEX_WIDTH, SEX_HEIGHT, SEX_BAND);
            EXPECT_GT(bodyPixels, SEX_WIDTH * SEX_HEIGHT / 8) << "sex " << sex << " shows a body";
            // Edges rasterise a pixel either way.
            EXPECT_LT(wrong, SEX_HEIGHT * 4) << "sex " << sex << ": " << wrong << " pixels differ from the reference";
        }
    }
};

TEST_F(UiCharSexPreviewTest, BothSexesAreDrawnAsTheCameraSeesThemAndAgainAfterAReset) {
    FrameSubscribeMsg(FrameCreate(0, 0, 0, PortraitCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    CharCreateContext context(0);
    context.SetRolePlayMode();
    context.SetChapter(1);
    const FrameId page = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 953, CharCreateSexProc, &context, L"Sex");
    CharCreateSexInfo info;
    ASSERT_TRUE(CharCreateSexGetInfo(page, &info));
    ASSERT_TRUE(Until([&] { return ModelIsLoaded(info.model[0]->GetModel()) && ModelIsLoaded(info.model[1]->GetModel()); }));
    Check(page, L"ui_charcreate_sex.bmp");
    if (HasFailure())
        return;

    GrDeviceReset(nullptr);
    Turn();
    ASSERT_TRUE(CharCreateSexGetInfo(page, &info));
    EXPECT_EQ(2u, info.targetsMade) << "made again after the reset";
    Check(page, L"ui_charcreate_sex_reset.bmp");
    FrameDestroy(page);
}

} // namespace
