// The hair stylist through the realm: the server's character notice (131, kind 3) opens
// it, a look credit of the account (feature 101) is spent on a new hair style, and the
// realm reads the appearance request (91) with the composed word.
#include "gmviewtest.h"
#include <map>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/account/accountcli.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/const/constchar.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmdollpicker.h"
#include "vd/ui/game/gmhairstyle.h"
#include "vd/ui/game/gmmercenaryroster.h"

namespace gmhairrealmtest {

using namespace gmviewtest;

class GmHairStyleRealmTest : public GmViewUiTest {
protected:
    static FrameRectF RootRect (FrameId frame) {
        FramePointF position = {}, low = {};
        FrameSizeF size = {};
        FrameGetRects(frame, &position, &size, nullptr, nullptr);
        FrameMapPointBetween(&low, FrameGetParent(frame), position, 0);
        return { low.x, low.y, low.x + size.w, low.y + size.h };
    }
    static float Width (const FrameRectF & r) { return r.x1 - r.x0; }
    static float Height (const FrameRectF & r) { return r.y1 - r.y0; }
};

TEST_F(GmHairStyleRealmTest, TheNoticeOpensItAndANewStyleIsAskedFor) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ASSERT_EQ("", Realm("game account 16 101 1 0"));
    ASSERT_TRUE(UntilPosted([] { return AccountCliGetFeatureAvailable(GM_HAIR_FEATURE_LOOK) == 1; }));
    CompositeSummary summary = {};
    ASSERT_TRUE(CompositeGetSummary(nullptr, &summary)) << "the controlled character's look";
    const uint32_t look = summary.appearance;
    const uint32_t profession = CharCliAppearanceDecode(3, look), sex = CharCliAppearanceDecode(6, look);
    ASSERT_GT(ConstCharGetHairStyleCount(profession, sex), 1u) << "profession " << profession;
    RealmRequests({ "91" });

    ASSERT_EQ("", Realm("game char 131 21 3 0"));
    ASSERT_TRUE(UntilPosted([this] { return DialogGetFrame(View(), DLG_HAIR_STYLE) != 0; }));
    const FrameId dialog = DialogGetFrame(View(), DLG_HAIR_STYLE);
    // Laid out by its form: as large as its design at least, every child inside it with a
    // size of its own (the dialog measured nothing and showed nothing before).
    ASSERT_TRUE(Until([dialog] { return Width(RootRect(dialog)) >= 620 && Height(RootRect(dialog)) >= 600; }))
        << Width(RootRect(dialog)) << " x " << Height(RootRect(dialog));
    const FrameRectF box = RootRect(dialog);
    for (uint32_t code : { GM_HAIR_CHILD_APPLY, GM_HAIR_CHILD_CANCEL, GM_HAIR_CHILD_RANDOM, GM_HAIR_CHILD_PREVIEW,
                           GM_HAIR_CHILD_INFO, GM_HAIR_CHILD_SEX, GM_HAIR_CHILD_HELM, GM_HAIR_CHILD_STYLE_PICKER,
                           GM_HAIR_CHILD_COLOR_PICKER, GM_HAIR_CHILD_FACE_PICKER, GM_HAIR_CHILD_SKIN_PICKER,
                           GM_HAIR_CHILD_SIZE, 5u, 6u, 8u, 9u }) {
        const FrameRectF r = RootRect(FrameGetChild(dialog, code));
        EXPECT_TRUE(Width(r) > 0 && Height(r) > 0 && r.x0 >= box.x0 && r.x1 <= box.x1 && r.y0 >= box.y0
            && r.y1 <= box.y1) << "child " << code;
    }
    // The style picker's row is wider than its view: it scrolls, and a refresh brings the
    // selected icon, the last, into view.
    const uint32_t styles = ConstCharGetHairStyleCount(profession, sex);
    const FrameId stylePicker = FrameGetChild(dialog, GM_HAIR_CHILD_STYLE_PICKER);
    const FrameId row = FrameGetChild(stylePicker, GM_DOLL_PICKER_CHILD_ICONS);
    ASSERT_GT(styles * GM_DOLL_ICON_SIZE, Width(RootRect(row)));
    FrameSendMsg(stylePicker, 85, (void *)(uintptr_t)(styles - 1), nullptr);
    FrameSendMsg(stylePicker, 88, nullptr, nullptr);
    const auto inView = [row, stylePicker, styles] {
        const FrameRectF icon = RootRect(GmDollPickerIcon(stylePicker, styles - 1)), view = RootRect(row);
        return Width(icon) > 0 && icon.x0 >= view.x0 - 0.5f && icon.x1 <= view.x1 + 0.5f;
    };
    EXPECT_TRUE(Until(inView)) << RootRect(GmDollPickerIcon(stylePicker, styles - 1)).x0 << " in "
                               << RootRect(row).x0 << " .. " << RootRect(row).x1;
    const uint32_t style = (CharCliAppearanceDecode(2, look) + 1) % ConstCharGetHairStyleCount(profession, sex);
    FrameNotifyMsg pick = { FrameGetChild(dialog, GM_HAIR_CHILD_STYLE_PICKER), GM_HAIR_CHILD_STYLE_PICKER, 8, style,
                            0, 0 };
    FrameMsgSend(FrameFromPublicId(dialog), FRAME_MSG_CHILD_NOTIFY, &pick, nullptr);
    FrameSendMsg(FrameGetChild(dialog, GM_HAIR_CHILD_APPLY), CTLBTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_TRUE(FrameGetChild(dialog, GM_HAIR_CHILD_PROMPT)) << "asks first";
    FrameNotifyMsg yes = { FrameGetChild(dialog, GM_HAIR_CHILD_PROMPT), GM_HAIR_CHILD_PROMPT, 11, 0, 0, 0 };
    FrameMsgSend(FrameFromPublicId(dialog), FRAME_MSG_CHILD_NOTIFY, &yes, nullptr);
    EXPECT_FALSE(DialogGetFrame(View(), DLG_HAIR_STYLE)) << "gone without waiting for the server";

    const uint32_t asked = GmStylistComposeAppearance(look, style, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
        false);
    EXPECT_EQ(std::vector<std::string>({ "91 " + std::to_string(asked) }), RealmRequests({ "91" }));
    // The realm answers with the character's player data in its new look.
    EXPECT_TRUE(UntilPosted([asked] {
        const CharCliClassData * data = CharCliPlayerGetData(MissionCliGetPlayerId());
        return data && data->words[3] == asked;
    })) << "the new look arrives";
}

} // namespace gmhairrealmtest

// The roster through the realm: the notice (131, kind 4) opens it on the account's slots
// (feature 119); a hire outside an outpost is the hero command alone (92, chatter + 1),
// and the realm's hero records, which name no mercenary hero, leave the slots empty.
namespace gmhairrealmtest {

TEST_F(GmHairStyleRealmTest, TheRosterOpensOnItsNoticeAndAHireIsAskedFor) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ASSERT_EQ("", Realm("game account 16 119 2 0"));
    ASSERT_TRUE(UntilPosted([] { return AccountCliGetFeatureTotal(GM_MERC_FEATURE_FIRST) == 2; }));
    RealmRequests({ "36", "92" });
    ASSERT_EQ("", Realm("game char 131 21 4 0"));
    ASSERT_TRUE(UntilPosted([this] { return DialogGetFrame(View(), DLG_MERCENARY_ROSTER) != 0; }));
    const FrameId roster = DialogGetFrame(View(), DLG_MERCENARY_ROSTER);
    const FrameId picker = FrameGetChild(roster, GM_MERC_CHILD_PICKER);
    EXPECT_TRUE(GmDollPickerIcon(picker, 1) && !GmDollPickerIcon(picker, 2)) << "two slots";
    // Laid out by its form, as the stylist is.
    ASSERT_TRUE(Until([roster] { return Width(RootRect(roster)) >= 420 && Height(RootRect(roster)) >= 560; }))
        << Width(RootRect(roster)) << " x " << Height(RootRect(roster));
    const FrameRectF box = RootRect(roster);
    for (uint32_t code : { GM_MERC_CHILD_DISMISS, GM_MERC_CHILD_CANCEL, GM_MERC_CHILD_HIRE, GM_MERC_CHILD_PREVIEW,
                           GM_MERC_CHILD_INFO, GM_MERC_CHILD_PICKER }) {
        const FrameRectF r = RootRect(FrameGetChild(roster, code));
        EXPECT_TRUE(Width(r) > 0 && Height(r) > 0 && r.x0 >= box.x0 && r.x1 <= box.x1 && r.y0 >= box.y0
            && r.y1 <= box.y1) << "child " << code;
    }
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(roster, GM_MERC_CHILD_HIRE)));
    FrameSendMsg(FrameGetChild(roster, GM_MERC_CHILD_HIRE), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>({ "92 " + std::to_string(ConstCharGetMercenaryHero(0)) + " 1" }),
        RealmRequests({ "36", "92" }));
}

// The composite parts a doll is told to put on: {part, slot, dye} by doll frame.
std::map<FrameId, std::vector<std::string>> s_dollParts;
uint32_t DollPartSpy (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == DOLL_MSG_SET_COMPOSITE_ITEM && data) {
        const GmDollCompositeItem & item = *(const GmDollCompositeItem *)data;
        s_dollParts[hdr.frameId].push_back(std::to_string(item.compositeId) + ":" + std::to_string(item.dyeTint) + ":"
            + std::to_string(item.dyeColor));
    }
    return FrameDefProc(hdr, data, result);
}

// A hired mercenary the realm describes (116 with its source and stored parts): the
// preview dresses it in each part with the part word's high half as its slot (43 for a
// word whose high half is 0) and the part's dye.
TEST_F(GmHairStyleRealmTest, AMercenarysStoredPartsKeepTheirSlots) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    CompositeSummary summary = {};
    ASSERT_TRUE(CompositeGetSummary(nullptr, &summary));
    const uint32_t hero = ConstCharGetMercenaryHero(0);
    const uint32_t PART = 101, OTHER_PART = 102;
    ASSERT_EQ("", Realm("game account 16 119 2 0"));
    ASSERT_EQ("", Realm("game char 116 " + std::to_string(hero) + " 5 0 0 0 0 0 0 " + std::to_string(summary.appearance)
        + " " + std::to_string(5u << 16 | PART) + " " + std::to_string(OTHER_PART) + " 0 0 0 7 8 0 0 0 Mara~Vell"));
    ASSERT_TRUE(UntilPosted([hero] {
        const CharCliHeroData * record = CharCliHeroFind(hero);
        return AccountCliGetFeatureTotal(GM_MERC_FEATURE_FIRST) == 2 && record && record->source;
    }));
    ASSERT_EQ("", Realm("game char 131 21 4 0"));
    ASSERT_TRUE(UntilPosted([this] { return DialogGetFrame(View(), DLG_MERCENARY_ROSTER) != 0; }));
    const FrameId roster = DialogGetFrame(View(), DLG_MERCENARY_ROSTER);
    const FrameId preview = FrameGetChild(roster, GM_MERC_CHILD_PREVIEW);
    ASSERT_TRUE(preview);
    s_dollParts.clear();
    FrameAddClass(preview, DollPartSpy, 0);
    for (uintptr_t slot : { 1, 0 }) {
        FrameNotifyMsg pick = { FrameGetChild(roster, GM_MERC_CHILD_PICKER), GM_MERC_CHILD_PICKER, 8, slot, 0, 0 };
        FrameMsgSend(FrameFromPublicId(roster), FRAME_MSG_CHILD_NOTIFY, &pick, nullptr);
    }
    EXPECT_EQ((std::vector<std::string> { std::to_string(PART) + ":5:7", std::to_string(OTHER_PART) + ":43:8" }),
        s_dollParts[preview]);
    FrameDestroy(roster);
}

// A mercenary slot the realm describes (hero data 116, no source yet): the hire fills it,
// the realm keeps it; the typed name dismisses it (92 with 0) and the realm lets it go.
TEST_F(GmHairStyleRealmTest, AHiredMercenaryIsDismissedThroughTheRealm) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    const uint32_t hero = ConstCharGetMercenaryHero(1);
    ASSERT_EQ("", Realm("game account 16 119 2 0"));
    ASSERT_EQ("", Realm("game char 116 " + std::to_string(hero) + " 5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -"));
    ASSERT_TRUE(UntilPosted([hero] {
        return AccountCliGetFeatureTotal(GM_MERC_FEATURE_FIRST) == 2 && CharCliHeroFind(hero) != nullptr;
    }));
    ASSERT_EQ("", Realm("game char 131 21 4 0"));
    ASSERT_TRUE(UntilPosted([this] { return DialogGetFrame(View(), DLG_MERCENARY_ROSTER) != 0; }));
    const FrameId roster = DialogGetFrame(View(), DLG_MERCENARY_ROSTER);
    FrameNotifyMsg pick = { FrameGetChild(roster, GM_MERC_CHILD_PICKER), GM_MERC_CHILD_PICKER, 8, 1, 0, 0 };
    FrameMsgSend(FrameFromPublicId(roster), FRAME_MSG_CHILD_NOTIFY, &pick, nullptr);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(roster, GM_MERC_CHILD_HIRE))) << "slot 1 is free";
    FrameSendMsg(FrameGetChild(roster, GM_MERC_CHILD_HIRE), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // The realm's list ("HERO:VALUE,..."), which may hold other tests' mercenaries.
    const std::string entry = std::to_string(hero) + ":";
    auto hired = [this, entry] {
        const std::string list = "," + Realm("game agents mercenaries") + ",";
        const size_t at = list.find("," + entry);
        return at == std::string::npos ? std::string() : list.substr(at + 1, list.find(',', at + 1) - at - 1);
    };
    ASSERT_TRUE(UntilPosted([&] { return hired() == entry + "1"; })) << Realm("game agents mercenaries");
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(roster, GM_MERC_CHILD_DISMISS))) << "slot 1 holds the character";

    FrameSendMsg(FrameGetChild(roster, GM_MERC_CHILD_DISMISS), CTLBTN_MSG_CLICK, nullptr, nullptr);
    const FrameId prompt = FrameGetChild(roster, GM_MERC_CHILD_PROMPT);
    ASSERT_TRUE(prompt) << "the name asked first";
    FrameNotifyMsg typed = { prompt, GM_MERC_CHILD_PROMPT, 6, 0, 0, 0 };
    FrameMsgSend(FrameFromPublicId(roster), FRAME_MSG_CHILD_NOTIFY, &typed, nullptr);
    EXPECT_TRUE(UntilPosted([&] { return hired().empty(); })) << Realm("game agents mercenaries");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(roster, GM_MERC_CHILD_HIRE))) << "the slot is free again";
    FrameDestroy(roster);
}

} // namespace gmhairrealmtest
