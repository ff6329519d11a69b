// Components (what a composite id loads, the placeholders they wait on) and monster
// composites (their scale, hue-shifted skins and the skin cache).
#include "cpstest.h"
#include "engine/agent/agenttest.h"
#include "vd/char/charlocal.h"

using namespace cpstest;

namespace {

class ComponentTest : public CompositeTest {
protected:
    // The set's ids by the facts: a race-0 body part of a type, profession 1's items.
    static uint32_t BodyPart (uint32_t type) {
        for (const auto & line : Facts().Lines("body"))
            if (line[0] == "0" && std::stoul(line[1]) == type)
                return (uint32_t)std::stoul(line[3]);
        return 0;
    }
};

// What a composite id gives a component: the tint flags of its kind, its sex's files, the
// overlay flag.
TEST_F(ComponentTest, AComponentTakesItsRecordsFlagsAndFiles) {
    struct Case {
        const char * what;
        uint32_t     id, sex, resolution;
        uint32_t     flags;
    } const cases[] = {
        { "a body part: both colours apply", BodyPart(3), 0, 0, COMPONENT_FLAG_ARMOR_TINT | COMPONENT_FLAG_SKIN_TINT },
        { "reduced", BodyPart(6), 1, 1, COMPONENT_FLAG_ARMOR_TINT | COMPONENT_FLAG_SKIN_TINT | COMPONENT_FLAG_REDUCED },
        { "an item with an armour mask", 201, 0, 0, COMPONENT_FLAG_ARMOR_TINT },
        { "an item tinted without a mask", 203, 1, 0, COMPONENT_FLAG_SKIN_TINT },
        { "an overlay item", 202, 0, 0, COMPONENT_FLAG_OVERLAY },
        { "a plain item", 200, 0, 0, 0 },
    };
    for (const Case & c : cases) {
        CICompositeComponent component;
        bool pending = true;
        component.Set(c.id, c.sex, c.resolution, &pending);
        EXPECT_FALSE(pending) << c.what;
        EXPECT_EQ(c.flags, component.m_flags) << c.what;
        EXPECT_EQ(c.sex ? 5u : 0u, component.m_sexOffset) << c.what;
        const CompositeItemRec & record = *CompositeDataGetItem(c.id);
        bool overlay = true;
        EXPECT_EQ(record.file[component.m_sexOffset], component.GetGeometry(&overlay)) << c.what;
        EXPECT_EQ((c.flags & COMPONENT_FLAG_OVERLAY) != 0, overlay) << c.what;
        for (unsigned i = 0; i < COMPONENT_TEXTURES; ++i)
            EXPECT_EQ(record.file[component.m_sexOffset + 1 + i] != 0, component.m_texture[i] != nullptr) << c.what << i;
        component.Clear();
        EXPECT_FALSE(component.m_id);
    }
}

// A full-resolution component whose texture is not stored yet waits on the upscaled
// reduced copy; once the file is stored its poll swaps it in. A composite with such a
// component stays queued until then.
TEST_F(ComponentTest, PlaceholderTexturesAreSwappedOnceTheirFilesArrive) {
    const uint32_t feet = BodyPart(6);
    const uint32_t skin = CompositeDataGetItem(feet)->file[COMPOSITE_FILE_SKIN];
    const std::vector<uint8_t> full = Read(std::to_wstring(skin) + L".bin");
    ASSERT_TRUE(FileDelete(nullptr, skin));
    CICompositeComponent component;
    bool pending = false;
    component.Set(feet, 0, COMPOSITE_RESOLUTION_FULL, &pending);
    EXPECT_TRUE(pending);
    EXPECT_EQ(1u << (COMPONENT_PLACEHOLDER_SHIFT + 2), component.m_flags & COMPONENT_PLACEHOLDERS);
    bool still = false;
    EXPECT_TRUE(component.PollTextures(&still));
    EXPECT_TRUE(still);

    HModel model = nullptr;
    HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL,
        CharCliAppearanceEncode(3, 1), { 0, 0, 0 }, &model, nullptr);
    for (int frame = 0; frame < 3; ++frame)
        CompositePollPending();
    EXPECT_FALSE(CompositePendingList().Empty()) << "updated every frame while its feet wait";
    EXPECT_TRUE(ModelIsLoaded(model)) << "built meanwhile, with the placeholder";

    Store(skin, full);
    EXPECT_FALSE(component.PollTextures(&still));
    EXPECT_FALSE(still);
    EXPECT_EQ(0u, component.m_flags & COMPONENT_PLACEHOLDERS);
    CompositePollPending();
    EXPECT_TRUE(CompositePendingList().Empty()) << "complete once the file is in";
    component.Clear();
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

// A composite whose textures never arrive stays queued; destroying it takes it off.
TEST_F(ComponentTest, ACompositeWaitingForeverLeavesTheQueueWhenDestroyed) {
    const uint32_t feet = BodyPart(6);
    const uint32_t skin = CompositeDataGetItem(feet)->file[COMPOSITE_FILE_SKIN];
    const std::vector<uint8_t> full = Read(std::to_wstring(skin) + L".bin");
    ASSERT_TRUE(FileDelete(nullptr, skin));
    HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, CharCliAppearanceEncode(3, 1),
        { 0, 0, 0 }, nullptr, nullptr);
    const unsigned polls = CompositeGetPollCount();
    for (int frame = 0; frame < 5; ++frame)
        CompositePollPending();
    EXPECT_EQ(polls + 5, CompositeGetPollCount());
    EXPECT_FALSE(CompositePendingList().Empty());
    HandleClose((HHandle)composite);
    EXPECT_TRUE(CompositePendingList().Empty());
    Store(skin, full);
}

//===========================================================================
// Monster composites
//===========================================================================
const uint32_t MONSTER_CLASS = 7, OTHER_CLASS = 8, PLAIN_CLASS = 9;
const uint32_t CLASS_FLAGS_WORD = 4;

class MonsterTest : public CompositeTest {
protected:
    void SetUp () override {
        CompositeTest::SetUp();
        const float rect[4] = { 0, 0, 6144, 6144 };
        AgentSetWorldRect(rect);
        const uint32_t skinned = Facts().Number("monster", 0), skin = Facts().Number("monster", 1);
        const uint32_t unskinned = Facts().Number("monster", 2);
        Class(MONSTER_CLASS, skinned, skin);
        Class(OTHER_CLASS, unskinned, 0);
        Class(PLAIN_CLASS, skinned, 0);
    }
    void TearDown () override {
        AgentClearAll(true);
        CompositeTest::TearDown();
    }
    static void Class (uint32_t index, uint32_t modelFile, uint32_t skinFile, uint32_t flags = 0) {
        CharCliClassData & data = CharCliMonsterClassRow(index)->data;
        data = {};
        data.words[0] = modelFile;
        data.words[1] = skinFile;
        data.words[CLASS_FLAGS_WORD] = flags;
    }
    // A character agent of a monster class, its appearance (hue bytes, scale byte) its
    // variant.
    static void Agent (uint32_t agent, uint32_t classIndex, uint32_t appearance) {
        agenttest::Create c;
        c.agent = agent;
        c.dataWord = CHAR_CLASS_MONSTER_BASE | classIndex;
        c.x = c.y = 100;
        agenttest::Send(c);
        ASSERT_TRUE(CharCliCharacterFind(agent));
        CharCliAgentRow(agent)->variant = appearance;
    }
};

// The scale byte in hundredths: 100 keeps the model's own scale; bytes below 6 are no
// size a model takes (logged, 1.0).
TEST_F(MonsterTest, TheScaleByteScalesTheModel) {
    struct Case {
        uint32_t byte;
        float    scale;
        bool     logged;
    } const cases[] = { { 100, 1.0f, false }, { 150, 1.5f, false }, { 6, 0.06f, false }, { 255, 2.55f, false },
                        { 5, 1.0f, true }, { 1, 1.0f, true } };
    uint32_t agent = 20;
    for (const Case & c : cases) {
        CLogLines log;
        Agent(++agent, PLAIN_CLASS, c.byte << 24);
        HModel model = nullptr;
        float scale = -1;
        HComposite monster = CompositeMonsterCreateForAgent(agent, CHAR_CLASS_MONSTER_BASE | PLAIN_CLASS,
            { 0, 0, 0 }, &model, &scale);
        ASSERT_TRUE(monster);
        EXPECT_FLOAT_EQ(c.scale, scale) << c.byte;
        EXPECT_FLOAT_EQ(c.scale, ModelGetScale(model)) << c.byte;
        EXPECT_EQ(c.logged, log.Saw(L"scale byte")) << c.byte;
        HandleClose((HHandle)model);
        HandleClose((HHandle)monster);
    }
}

// Two monsters of one class share the first one's hue-shifted skin; a hue shift on a
// model without a skin texture is logged and draws unshifted.
TEST_F(MonsterTest, AClassesSkinIsShiftedOnceAndShared) {
    const uint32_t hue = 0x00101020 | 100u << 24;
    Agent(31, MONSTER_CLASS, hue);
    Agent(32, MONSTER_CLASS, hue);
    HModel first = nullptr, second = nullptr;
    HComposite a = CompositeMonsterCreateForAgent(31, CHAR_CLASS_MONSTER_BASE | MONSTER_CLASS, { 0, 0, 0 }, &first,
        nullptr);
    HGrTexture cached = CompositeSkinCacheFind(CHAR_CLASS_MONSTER_BASE | MONSTER_CLASS);
    ASSERT_TRUE(cached) << "the class's skin is kept";
    HComposite b = CompositeMonsterCreateForAgent(32, CHAR_CLASS_MONSTER_BASE | MONSTER_CLASS, { 0, 0, 0 }, &second,
        nullptr);
    HGrTexture skinA = BlitTexture(first, COMPOSITE_BLIT_SKIN), skinB = BlitTexture(second, COMPOSITE_BLIT_SKIN);
    ASSERT_TRUE(skinA && skinB);
    const CPixels pixelsA = Pixels(skinA), pixelsB = Pixels(skinB), shifted = Pixels(cached);
    EXPECT_EQ(pixelsA.argb, pixelsB.argb) << "the second wears the first one's skin";
    EXPECT_EQ(shifted.argb, pixelsB.argb);
    // Against the plain file: shifted.
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(Facts().Number("monster", 1), path);
    HGrTexture file = GrTextureCreateFromFile(path, 0);
    EXPECT_NE(Pixels(file).argb, pixelsA.argb);
    for (HGrTexture t : { cached, skinA, skinB, file })
        GrTextureDestroy(t);

    CLogLines log;
    Agent(33, OTHER_CLASS, hue);
    HComposite c = CompositeMonsterCreateForAgent(33, CHAR_CLASS_MONSTER_BASE | OTHER_CLASS, { 0, 0, 0 }, nullptr,
        nullptr);
    EXPECT_TRUE(log.Saw(L"specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN"));
    for (HComposite m : { a, b, c })
        HandleClose((HHandle)m);
    HandleClose((HHandle)first);
    HandleClose((HHandle)second);
}

// A class drawn as a composite: its model file the skeleton, the agent's composite ids
// its geometry files; past eight they are cut (logged), and ids that name no file are
// skipped (logged).
TEST_F(MonsterTest, AClassDrawnAsACompositeTakesAtMostEightGeometries) {
    const uint32_t COMPOSITE_CLASS = 10, CLASS_FLAG_COMPOSITE = 0x4;
    Class(COMPOSITE_CLASS, Facts().Number("skeleton", 3, "0"), 0, CLASS_FLAG_COMPOSITE);
    const uint32_t geometry = Facts().Number("body", 4, "0");
    TArray<uint32_t> & ids = CharCliMonsterClassRow(COMPOSITE_CLASS)->composite;
    ids.Clear();
    for (uint32_t id : { geometry, 0u, 0x80000007u })
        ids.Add(id);
    for (unsigned i = 0; i < 8; ++i)
        ids.Add(geometry);
    Agent(41, COMPOSITE_CLASS, 100u << 24);
    CLogLines log;
    uint32_t files[COMPOSITE_AGENT_GEOMETRIES] = {};
    EXPECT_EQ(8u, CompositeGetAgentGeometry(41, files));
    for (uint32_t file : files)
        EXPECT_EQ(geometry, file);
    EXPECT_TRUE(log.Saw(L"returned more than 7 composite ids and the model geometry was truncated."));
    EXPECT_TRUE(log.Saw(L"names geometry file 0; skipped"));
    EXPECT_TRUE(log.Saw(L"names geometry file 0x80000007; skipped"));

    HModel model = nullptr;
    HComposite monster = CompositeMonsterCreateForAgent(41, CHAR_CLASS_MONSTER_BASE | COMPOSITE_CLASS, { 0, 0, 0 },
        &model, nullptr);
    EXPECT_TRUE(ModelIsLoaded(model)) << "the geometry joined on the skeleton";
    ids.Clear();
    HandleClose((HHandle)model);
    HandleClose((HHandle)monster);
}

// A monster of two files: its geometry on the model file's skeleton; without one the
// model file itself. Its scale is 1.
TEST_F(MonsterTest, AMonsterOfTwoFiles) {
    const uint32_t skinned = Facts().Number("monster", 0);
    HModel model = nullptr;
    float scale = 0;
    HComposite plain = CompositeMonsterCreate(skinned, 0, { 0, 0, 0 }, &model, &scale);
    EXPECT_FLOAT_EQ(1, scale);
    EXPECT_TRUE(ModelIsLoaded(model));
    EXPECT_EQ(0u, CompositeGetSlotItem(plain, 0));
    HandleClose((HHandle)model);
    HandleClose((HHandle)plain);
}

} // namespace
