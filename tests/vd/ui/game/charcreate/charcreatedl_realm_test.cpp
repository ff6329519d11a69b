// The creation preview against the realm's file server: starter items whose model files
// are not in the archive yet are asked of the download layer, show empty meanwhile with
// the indicator's icon for their equip slot, and appear as their files arrive; a file
// the server holds keeps its slot waiting (and its icon up) until it is let go.
#include "vd/ui/uitest.h"
#include <cstdio>
#include <string>
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "net/filecli/filecli.h"
#include "vd/download/download.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/game/charcreate/charcreatectx.h"
#include "vd/ui/game/charcreate/charcreatedoll.h"
#include "vd/ui/uipregame.h"

using namespace uitest;

namespace {

// The realm's stored model files (storedwriter.py), each its own base id.
const uint32_t CHEST_FILE = 0x7100, LEGS_FILE = 0x7102, HELD_FILE = 0x7101;
const uint32_t REALM_CHEST_ITEM = 7101, REALM_LEGS_ITEM = 7102, REALM_BOOTS_ITEM = 7103;
const uint32_t EQUIP_CHEST = 2, EQUIP_LEGS = 3, EQUIP_BOOTS = 6;
const uint32_t NO_PART = 0xEEEEEEEE;

// The stand-in scene: what the preview last showed in each equip slot.
uint32_t s_downloadParts[ITEM_EQUIP_SLOTS];

uint32_t SceneParts (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_PREGAME_MSG_SET_PART) {
        const UiPregamePart & part = *(const UiPregamePart *)data;
        if (part.index < ITEM_EQUIP_SLOTS)
            s_downloadParts[part.index] = part.value;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// The download layer serves the test's archive from the realm's file server, driven by
// the test as the root's frame service and status controls drive it in the program.
class CharCreateDownloadRealmTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ASSERT_EQ("", Realm("files reset"));
        DownloadArchiveSet(FileGetExeObject(m_archive));
        FileCliStart(FileGetExeObject(m_archive), false);
        DownloadSetMode(0);
        m_started = true;
        ItemCliReset();
        for (uint32_t & part : s_downloadParts)
            part = NO_PART;
        m_scene = FrameCreate(Root(), 0, 945, SceneParts, nullptr, nullptr);
        m_creation = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 946, FrameDefProc, nullptr, nullptr);
        m_context = new CharCreateContext(m_scene);
    }
    void TearDown () override {
        if (m_creation)
            FrameDestroy(m_creation);
        if (m_scene)
            FrameDestroy(m_scene);
        delete m_context;
        ItemCliReset();
        Realm("files reset");
        // The file client's writes end before the archive closes.
        if (m_started)
            FileCliShutdown();
        UiTest::TearDown();
        DownloadArchiveSet(nullptr);
    }
    static unsigned Waiting (FrameId indicator, uint32_t slots[ITEM_EQUIP_SLOTS]) {
        return CharCreateDownloadGetSlots(indicator, slots, ITEM_EQUIP_SLOTS);
    }

    bool                m_started = false;
    FrameId             m_scene = 0;
    FrameId             m_creation = 0;
    CharCreateContext * m_context = nullptr;
};

TEST_F(CharCreateDownloadRealmTest, TheIndicatorShowsWhileTheServerHoldsAStarterItemsFile) {
    ASSERT_EQ("", Realm("files holdfile " + std::to_string(HELD_FILE) + " on"));
    // A character in the body state wearing three starter items, one of them on the
    // held file.
    itemfeed::Item(REALM_CHEST_ITEM, CHEST_FILE, 0, 0, 1);
    itemfeed::Item(REALM_LEGS_ITEM, LEGS_FILE, 0, 0, 1);
    itemfeed::Item(REALM_BOOTS_ITEM, HELD_FILE, 0, 0, 1);
    itemfeed::Equip(REALM_CHEST_ITEM, EQUIP_CHEST);
    itemfeed::Equip(REALM_LEGS_ITEM, EQUIP_LEGS);
    itemfeed::Equip(REALM_BOOTS_ITEM, EQUIP_BOOTS);
    m_context->SetRolePlayMode();
    m_context->SetChapter(1);
    if (m_context->IsNetRequestPending())
        m_context->OnProfessionChanged(1);
    TimeAdvance(1000);
    m_context->SetState(CREATE_STATE_BODY);

    const FrameId doll = FrameCreate(m_creation, 0, CHAR_CREATE_ROW_DOLL, CharCreateDollProc, m_context, L"Doll");
    const FrameId indicator = FrameGetChild(doll, CHARCREATE_DOLL_CHILD_DOWNLOAD);
    const FrameId label = FrameGetChild(indicator, CHARCREATE_DOWNLOAD_CHILD_LABEL);
    ASSERT_TRUE(label);
    EXPECT_EQ(1u << EQUIP_CHEST | 1u << EQUIP_LEGS | 1u << EQUIP_BOOTS, CharCreateDollGetMissing(doll));
    for (uint32_t equip : { EQUIP_CHEST, EQUIP_LEGS, EQUIP_BOOTS })
        EXPECT_EQ(0u, s_downloadParts[equip]) << "shown empty while its file is missing: slot " << equip;

    // The two free files arrive and their items show; the held one keeps its icon and
    // the label.
    ASSERT_TRUE(UntilStored([] { return s_downloadParts[EQUIP_CHEST] == REALM_CHEST_ITEM && s_downloadParts[EQUIP_LEGS] == REALM_LEGS_ITEM; }))
        << "requests " << Realm("files requests") << ", faults " << Realm("files faults");
    uint32_t slots[ITEM_EQUIP_SLOTS];
    ASSERT_EQ(1u, Waiting(indicator, slots));
    EXPECT_EQ(EQUIP_BOOTS, slots[0]);
    EXPECT_EQ(1u << EQUIP_BOOTS, CharCreateDollGetMissing(doll));
    EXPECT_EQ(0u, s_downloadParts[EQUIP_BOOTS]);
    EXPECT_TRUE(FrameGetChild(indicator, EQUIP_BOOTS + 1)) << "the held slot's icon";
    EXPECT_TRUE(UntilStored([label] { return FrameGetOpacity(label) == 1; })) << "the label is up while a file is held";
    char asked[16];
    snprintf(asked, sizeof(asked), "%x:", HELD_FILE);
    EXPECT_NE(std::string::npos, Realm("files requests").find(asked)) << "the held file was asked for";

    // Let go: the last item shows and the indicator empties, its label fading out.
    ASSERT_EQ("", Realm("files holdfile " + std::to_string(HELD_FILE) + " off"));
    ASSERT_TRUE(UntilStored([] { return s_downloadParts[EQUIP_BOOTS] == REALM_BOOTS_ITEM; }));
    EXPECT_EQ(0u, CharCreateDollGetMissing(doll));
    EXPECT_EQ(0u, Waiting(indicator, slots));
    EXPECT_TRUE(UntilStored([label] { return FrameGetOpacity(label) == 0; }));
    FrameDestroy(doll);
}

} // namespace
