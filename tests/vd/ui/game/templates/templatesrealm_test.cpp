// Build templates against the realm's game server: what applying a skill template sends,
// and an agent's build read back as a template.
#include "vd/ui/game/gmviewtest.h"
#include "vd/char/charskill.h"
#include "vd/const/constskill.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "vd/account/acctstore.h"
#include "vd/ui/game/templates/templates.h"

namespace templatesrealmtest {

using namespace gmviewtest;

// Runs the skill template calls, the template load and save dialogs and the PvP item creation
// dialog against a connected realm, then compares the text of the requests the realm received. A
// test first enters the map, connects and enters the agents; the skill tests do this through the
// shared helper, which also gives the character a build and takes its requests out of the way.
// Dialogs are driven by messages and notifications sent to their frames, and waits on posted
// messages let the realm's answers arrive before the client state or a button is checked.
// Templates saved on the way are real files, so the tests delete them again.
class GmViewUiTemplatesRealmTest : public GmViewUiTest {
protected:
    // The account's character in the realm's outpost with an attribute state (primary 1)
    // and a bar of its own.
    void EnterWithBuild (const std::string & bar) {
        Enter(GameMap("flat.map"));
        ConnectRealm();
        EnterAgents();
        // The realm's map entry names no map kind: the outpost is the test's.
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        // A failed ASSERT in this helper returns only from the helper, which is why the callers
        // check HasFatalFailure before going on.
        ASSERT_EQ("", Realm("game attribs give 21 1 0 100"));
        ASSERT_EQ("", Realm("game skills bar 21 " + bar));
        // The realm's two messages arrive some time after the commands, so wait until the client
        // holds both the attribute state and the bar; applying or reading a template needs them.
        ASSERT_TRUE(UntilPosted([] { return CharCliAttribHasState(OWN_AGENT) && CharCliSkillBarFind(OWN_AGENT); }));
        // The result is dropped on purpose: a call returns the requests since the previous one, so
        // this leaves later calls with only what the test itself caused.
        RealmRequests({ "71 ", "16 ", "99 " });
    }
};

TEST_F(GmViewUiTemplatesRealmTest, ASkillTemplateSendsSecondaryRanksAndBarInThatOrder) {
    EnterWithBuild("1,2");
    ASSERT_FALSE(HasFatalFailure());
    // The template's primary 1 matches the character's, while its secondary 7 differs from the 0
    // the realm gave, so a change of secondary has to be sent.
    AccountTemplateDataSkill data = {};
    data.profPrimary = 1;
    data.profSecondary = 7;
    uint32_t cursor = 0;
    data.attrib[0] = ConstAttribGetNextOfProfession(1, &cursor);
    data.attribValue[0] = 9;
    // The cursor has moved on within profession 1; it goes back to zero so that the search for
    // profession 7 starts from the beginning.
    cursor = 0;
    data.attrib[1] = ConstAttribGetNextOfProfession(7, &cursor);
    data.attribValue[1] = 3;
    data.attribCount = 2;
    // Zeros are empty slots and keep their place: skill 6 stays in the third slot and skill 7 in
    // the eighth, and the request must show the gaps.
    const uint32_t skills[ACCOUNT_TEMPLATE_SKILLS] = { 5, 0, 6, 0, 0, 0, 0, 7 };
    std::copy(skills, skills + ACCOUNT_TEMPLATE_SKILLS, data.skill);
    TemplatesSkillsApply(OWN_AGENT, data);
    // The attribute ids come from the constant table, so the expected text is built from them
    // rather than written out.
    const std::string a0 = std::to_string(data.attrib[0]), a1 = std::to_string(data.attrib[1]);
    const std::vector<std::string> sent = RealmRequests({ "71 ", "16 ", "99 " });
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ("71 21 7", sent[0]);
    // Two parallel lists, ids first and then ranks: the first id goes with 9 and the second with
    // 3.
    EXPECT_EQ("16 21 " + a0 + "," + a1 + " 9,3", sent[1]);
    EXPECT_EQ("99 21 5,0,6,0,0,0,0,7", sent[2]);

    // Without its secondary in use the template leaves the secondary alone.
    data.attribCount = 1;
    // profSecondary is still 7 and attrib[1] still holds its old value, but the count of 1
    // excludes that attribute and the last slot is now empty. No 71 may follow, so the 16 request
    // moves up to index 0.
    data.skill[7] = 0;
    TemplatesSkillsApply(OWN_AGENT, data);
    const std::vector<std::string> second = RealmRequests({ "71 ", "16 ", "99 " });
    ASSERT_EQ(2u, second.size());
    EXPECT_EQ("16 21 " + a0 + " 9", second[0]);
    EXPECT_EQ("99 21 5,0,6,0,0,0,0,0", second[1]);
}

TEST_F(GmViewUiTemplatesRealmTest, TheBarIsReadBackWithTheStandInAsItsSkill) {
    // 3068 in the first slot is to come back as 411, while the empty second slot and skill 12 come
    // back unchanged.
    EnterWithBuild("3068,0,12");
    ASSERT_FALSE(HasFatalFailure());
    // No initial values are given, so the zeros expected below must be written by
    // TemplatesSkillsFromAgent.
    AccountTemplateDataSkill data;
    TemplatesSkillsFromAgent(OWN_AGENT, &data);
    EXPECT_EQ(1u, data.profPrimary);
    EXPECT_EQ(0u, data.profSecondary);
    EXPECT_EQ(0u, data.attribCount) << "no rank bought yet";
    EXPECT_EQ(411u, data.skill[0]);
    EXPECT_EQ(0u, data.skill[1]);
    EXPECT_EQ(12u, data.skill[2]);
}

// The load dialog as key 210's request opens it: a usable template of the folder shown
// enables loading, which sends the build and closes the dialog; one of another
// profession cannot be loaded.
TEST_F(GmViewUiTemplatesRealmTest, TheLoadDialogAppliesTheSelectedTemplateAndCloses) {
    EnterWithBuild("1,2");
    ASSERT_FALSE(HasFatalFailure());
    // The two templates differ in what decides loading: primary 1 is the character's own
    // profession, 4 is not.
    AccountTemplateDataSkill mine = {}, other = {};
    mine.profPrimary = 1;
    mine.skill[7] = 1;     // a skill of no profession
    other.profPrimary = 4;
    uint32_t error = 0, mineId = 0, otherId = 0;
    // Both are saved before the dialog opens so that its list can contain them.
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, L"Load dialog mine", mine, &error));
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, L"Load dialog other", other, &error));
    TemplatesOpenRequest open = { TEMPLATES_TYPE_SKILL, OWN_AGENT };
    FrameBroadcastMsg(TEMPLATES_UI_MSG_LOAD, &open, nullptr);
    const FrameId dialog = DialogGetFrame(View(), GmViewTemplatesRow(TEMPLATES_DIALOG_LOAD_SKILL));
    ASSERT_TRUE(dialog);
    // The ids are looked up by name only once the dialog is open, because opening scans the folder
    // again. In the conditional, a name that matches neither template assigns id to itself, which
    // changes nothing and lets the loop go on.
    for (uint32_t id = 0; AccountCliTemplateGetNextInDir(TEMPLATES_TYPE_SKILL, L"", &id); ) {
        const std::wstring name = AccountCliTemplateGetFileName(id);
        (name == L"Load dialog mine" ? mineId : name == L"Load dialog other" ? otherId : id) = id;
    }
    ASSERT_TRUE(mineId && otherId);
    const FrameId list = FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LIST);
    const FrameId load = FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LOAD);
    EXPECT_FALSE(FrameIsEnabled(load)) << "nothing selected";
    EXPECT_FALSE(FrameHasTip(load));
    TemplatesListSel sel = { otherId, 1 };
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
    EXPECT_FALSE(FrameIsEnabled(load)) << "another profession";
    EXPECT_TRUE(FrameHasTip(load)) << "the reason";
    sel.id = mineId;
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
    TemplatesListSel got = {};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SEL, nullptr, &got);
    EXPECT_EQ(mineId, got.id);
    ASSERT_TRUE(FrameIsEnabled(load));
    EXPECT_FALSE(FrameHasTip(load));
    // The click is notified straight to the button's parent, so the button's own disabled state
    // would not stop it; hence the ASSERT on the enabled state before it.
    FrameNotifyParent(load, CTLBTN_NOTIFY_CLICKED, 0, 0);
    const std::vector<std::string> sent = RealmRequests({ "71 ", "16 ", "99 " });
    // The template has no secondary, so no 71 is sent. The attribute request still goes out with a
    // dash for each empty list.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("16 21 - -", sent[0]) << "no attributes";
    EXPECT_EQ("99 21 0,0,0,0,0,0,0,1", sent[1]);
    EXPECT_FALSE(DialogGetFrame(View(), GmViewTemplatesRow(TEMPLATES_DIALOG_LOAD_SKILL)));
    AccountCliTemplateDelete(mineId, &error);
    AccountCliTemplateDelete(otherId, &error);
}

} // namespace templatesrealmtest

#include "engine/controls/ctledit.h"
#include "vd/item/itemcli.h"

namespace templatesrealmtest {

// An equipment build of the controlled character is saved only once the realm answered
// the inventory's equipment record (139 with 352); what is saved reads back as those rows.
TEST_F(GmViewUiTemplatesRealmTest, AnEquipmentSaveWaitsForTheInventorysEquipRecord) {
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ASSERT_EQ("", Realm("game bags send"));
    // The equipment belongs to inventory 2, so the test waits for that id and not just for some
    // inventory.
    ASSERT_TRUE(UntilPosted([] { return ItemCliHasPlayerInventory() && ItemCliGetPlayerInventoryId() == 2; }));
    AccountCliTemplateLoadType(TEMPLATES_TYPE_EQUIP);
    // The dialog receives only the address of this request, which stays valid because the local
    // lives until the test ends.
    TemplatesSaveRequest request = {};
    request.open = { TEMPLATES_TYPE_EQUIP, OWN_AGENT };
    const FrameId save = FrameCreate(Root(), 0, 0x7E20, TemplatesSaveProc, (void *)&request, nullptr);
    // The process id keeps runs side by side from sharing a file, and lets the lookups below find
    // this run's template by name.
    const std::wstring name = L"Realm equipment " + std::to_wstring(GetCurrentProcessId());
    const FrameId edit = FrameGetChild(save, TEMPLATES_SAVE_CHILD_NAME);
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)name.c_str(), nullptr);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    const FrameId button = FrameGetChild(save, TEMPLATES_SAVE_CHILD_SAVE);
    // The name is already filled in and no posted messages have been waited for since the dialog
    // was created, so the missing record is what keeps the button disabled.
    EXPECT_FALSE(FrameIsEnabled(button)) << "no equipment record yet";
    ASSERT_TRUE(UntilPosted([button] { return FrameIsEnabled(button); }));
    FrameNotifyParent(button, CTLBTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_FALSE(FrameGetChild(Root(), 0x7E20)) << "saved and closed";

    uint32_t saved = 0;
    for (uint32_t id = 0; AccountCliTemplateGetNextInDir(TEMPLATES_TYPE_EQUIP, L"", &id); )
        if (name == AccountCliTemplateGetFileName(id))
            saved = id;
    ASSERT_TRUE(saved);
    AccountTemplateDataEquip data = {};
    uint32_t error = 0;
    AccountCliTemplateUnloadType(TEMPLATES_TYPE_EQUIP);     // read from the file, not the cache
    AccountCliTemplateLoadType(TEMPLATES_TYPE_EQUIP);
    // The lookup by name is repeated because the reload may number the templates differently.
    for (uint32_t id = 0; AccountCliTemplateGetNextInDir(TEMPLATES_TYPE_EQUIP, L"", &id); )
        if (name == AccountCliTemplateGetFileName(id))
            saved = id;
    ASSERT_TRUE(AccountCliTemplateLoadEquipment(saved, &data, &error)) << error;
    // An ASSERT, since the checks below index three rows.
    ASSERT_EQ(3u, data.itemCount);
    EXPECT_EQ(12u, data.items[0].pvpItem);
    EXPECT_EQ(5u, data.items[0].unlock[0]);
    EXPECT_EQ(40u, data.items[1].pvpItem);
    EXPECT_EQ(0u, data.items[1].color) << "the realm's colour 1 is no dye";
    EXPECT_EQ(4u, data.items[2].slot);
    AccountCliTemplateDelete(saved, nullptr);
}

} // namespace templatesrealmtest

#include "engine/controls/ctlpage.h"
#include "engine/controls/dlgmsg.h"
#include "vd/account/accountcli.h"
#include "vd/char/charlocal.h"
#include "vd/ui/game/pvpitem/pvpitem.h"

namespace templatesrealmtest {

// A PvP character's creation dialog: usable once the account's unlocks and the
// inventory's equipment record (139 answered with 352) are in; with the equip check cleared
// the item goes into the inventory (140 with slot 9 and 255) and create waits for the
// next equipment record.
TEST_F(GmViewUiTemplatesRealmTest, PvpCreationAsksBeforeAnOrdinaryItemAndSendsSlot9And255IntoTheInventory) {
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    ASSERT_EQ("", Realm("game bags send"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliHasPlayerInventory() && ItemCliGetPlayerInventoryId() == 2; }));
    const uint32_t player = MissionCliGetPlayerId();
    ASSERT_TRUE(player);
    // The flag is set directly in the client's player row, without the realm, and before the
    // dialog is created. It is cleared at the end because the row outlives the dialog.
    CharCliPlayerRow(player)->data.words[4] |= CHAR_PLAYER_FLAG_PVP;
    const FrameId dialog = FrameCreate(Root(), 0, 0x7E21, PvpItemCreateProc, nullptr, nullptr);
    const FrameId create = FrameGetChild(dialog, PVP_ITEM_CHILD_CREATE);
    ASSERT_TRUE(create);
    // The broadcast takes the place of the account's unlocks arriving; the equipment record still
    // has to come from the realm, so the button is waited for.
    FrameBroadcastMsg(ACCOUNT_UI_MSG_UNLOCKS_COMMITTED, nullptr, nullptr);
    ASSERT_TRUE(UntilPosted([create] { return FrameIsEnabled(create); }));
    // Returns the 140 requests in the realm's log, whose entries are separated by a bar. The log
    // is not emptied by reading, so the test compares counts with the one taken before the first
    // click.
    auto creations = [this] {
        const std::string sent = Realm("game items sent");
        std::vector<std::string> lines;
        // A match counts only at the start of an entry. In "99 140 1|140 3 0 0" the match at 3
        // follows a space and is skipped, the one at 9 follows the bar and is taken. For the last
        // entry find returns npos, and substr then runs to the end.
        for (size_t at = sent.find("140 "); at != std::string::npos; at = sent.find("140 ", at + 4))
            if (at == 0 || sent[at - 1] == '|')
                lines.push_back(sent.substr(at, sent.find('|', at) - at));
        return lines;
    };
    const size_t before = creations().size();
    // The main hand holds the realm's ordinary sword: equipping over it asks first;
    // cancelled, nothing is sent; confirmed, the item is created into slot 0.
    const uint32_t sword = ItemCliInvGetEquipped(2, 0);
    ASSERT_TRUE(sword);
    // The question depends on the worn item being an ordinary one, so this is checked before the
    // click.
    ASSERT_FALSE(ItemCliGetData(sword)->flags & ITEM_FLAG_PVP);
    FrameNotifyParent(create, CTLBTN_NOTIFY_CLICKED, 0, 0);
    FrameId question = FrameGetChild(dialog, PVP_ITEM_CHILD_QUESTION);
    ASSERT_TRUE(question) << "55532 asked";
    // Button 4 cancels the question and button 6, used below, confirms it.
    FrameNotifyParent(question, DLG_MSG_NOTIFY_BUTTON4, 0, 0);
    EXPECT_FALSE(FrameGetChild(dialog, PVP_ITEM_CHILD_QUESTION));
    FrameNotifyParent(create, CTLBTN_NOTIFY_CLICKED, 0, 0);
    question = FrameGetChild(dialog, PVP_ITEM_CHILD_QUESTION);
    ASSERT_TRUE(question);
    FrameNotifyParent(question, DLG_MSG_NOTIFY_BUTTON6, 0, 0);
    // The count covers both clicks, so exactly one more also shows that the cancelled question
    // sent nothing.
    ASSERT_TRUE(UntilPosted([&] { return creations().size() == before + 1; })) << "one creation, the confirmed one";
    const std::string equipped = creations().back();
    // The last four characters hold the final two fields: slot 0, then 0. The later check takes
    // six characters for " 9 255".
    EXPECT_EQ(" 0 0", equipped.substr(equipped.size() - 4)) << equipped;
    EXPECT_FALSE(FrameIsEnabled(create));
    // Creating has disabled the button until another equipment record arrives; the test asks for
    // one itself so that a second creation becomes possible.
    ItemCliRequestEquipSpec(2);
    ASSERT_TRUE(UntilPosted([create] { return FrameIsEnabled(create); })) << "the next equipment record";

    const FrameId check = FrameGetChild(dialog, PVP_ITEM_CHILD_EQUIP);
    FrameSendMsg(check, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)0, nullptr);
    FrameShow(check, true);
    FrameNotifyParent(create, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(create)) << "until the next equipment record";
    ASSERT_TRUE(UntilPosted([&] { return creations().size() == before + 2; }));
    const std::string last = creations().back();
    EXPECT_EQ(" 9 255", last.substr(last.size() - 6)) << last;
    FrameDestroy(dialog);
    CharCliPlayerRow(player)->data.words[4] &= ~CHAR_PLAYER_FLAG_PVP;
}

} // namespace templatesrealmtest

#include "vd/comm/commcli.h"

namespace templatesrealmtest {

// Kept outside the fixture because the frame procedure is a plain function with no access to the
// test object. Each case clears it first.
std::vector<std::wstring> s_loadPosts;
// Records the coded text of chat posts and hands every message on to the default handling. The
// cast of data holds only for the chat post message, so it stays behind the check of the id.
uint32_t LoadPostsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_CHAT_POST)
        s_loadPosts.push_back(((const UiMsgChatPost *)data)->coded);
    return FrameDefProc(hdr, data, result);
}

// A template's file damaged or removed after the dialog listed it (and read it to enable
// Load): Load reads the file as it is then, tells why it cannot, sends nothing and
// closes; the file is left as it was.
TEST_F(GmViewUiTemplatesRealmTest, ATemplateDamagedOrGoneUnderTheLoadDialogIsToldAndNotApplied) {
    EnterWithBuild("1,2");
    ASSERT_FALSE(HasFatalFailure());
    const FrameId posts = FrameCreate(Root(), 0, 0x7E31, LoadPostsProc, nullptr, nullptr);
    // The frame exists only to listen: the subscription brings it the chat posts in which the
    // dialog reports a failure.
    FrameSubscribeMsg(posts, UI_MSG_CHAT_POST);
    wchar_t folder[ACCOUNT_TEMPLATE_NAME_CHARS];
    AccountCliTemplateGetFolderPath(TEMPLATES_TYPE_SKILL, folder);
    struct Case { const char * content; TextId told; };   // content null: the file is deleted
    // A file with unreadable content must be reported with text 54096, a deleted one with 54097.
    const Case cases[] = { { "not a code", 54096 }, { nullptr, 54097 } };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.told);
        s_loadPosts.clear();
        AccountTemplateDataSkill mine = {};
        mine.profPrimary = 1;
        uint32_t error = 0, id = 0;
        // Both cases use the same name, which works because the file is gone by the end of each
        // round.
        const std::wstring name = L"Load dialog spoilt " + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, name.c_str(), mine, &error));
        TemplatesOpenRequest open = { TEMPLATES_TYPE_SKILL, OWN_AGENT };
        FrameBroadcastMsg(TEMPLATES_UI_MSG_LOAD, &open, nullptr);
        const FrameId dialog = DialogGetFrame(View(), GmViewTemplatesRow(TEMPLATES_DIALOG_LOAD_SKILL));
        ASSERT_TRUE(dialog);
        // The list scanned the folder again as it opened: the id is the new scan's.
        for (uint32_t next = 0; AccountCliTemplateGetNextInDir(TEMPLATES_TYPE_SKILL, L"", &next); )
            if (name == AccountCliTemplateGetFileName(next))
                id = next;
        ASSERT_TRUE(id);
        TemplatesListSel sel = { id, 1 };
        FrameSendMsg(FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
        const FrameId load = FrameGetChild(dialog, TEMPLATES_LOAD_CHILD_LOAD);
        // Selecting had the dialog read the file while it was still good, so Load is enabled; the
        // file may be spoilt only after this point.
        ASSERT_TRUE(FrameIsEnabled(load));

        const std::wstring path = std::wstring(folder) + L"\\" + name + L".txt";
        if (c.content) {
            // CREATE_ALWAYS cuts the file to nothing first, so no part of the valid code remains.
            // The handle shares nothing, so it must be closed before the dialog tries to read the
            // file.
            HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, file);
            DWORD written = 0;
            WriteFile(file, c.content, (DWORD)strlen(c.content), &written, nullptr);
            CloseHandle(file);
        }
        else
            ASSERT_TRUE(DeleteFileW(path.c_str()));
        FrameNotifyParent(load, CTLBTN_NOTIFY_CLICKED, 0, 0);
        // There is no wait here: the post must arrive while the click is being handled, and
        // exactly once.
        ASSERT_EQ(1u, s_loadPosts.size());
        const std::wstring head = TextFromId(c.told);
        // Only the beginning is compared, so the post may carry more after the told text.
        EXPECT_EQ(0, s_loadPosts[0].compare(0, head.size(), head));
        EXPECT_TRUE(RealmRequests({ "71 ", "16 ", "99 " }).empty()) << "nothing applied";
        EXPECT_FALSE(DialogGetFrame(View(), GmViewTemplatesRow(TEMPLATES_DIALOG_LOAD_SKILL)));
        // The damaged file must still exist after the failed load, and the deleted one must not
        // have been created again.
        EXPECT_EQ(c.content != nullptr, GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) << "nothing lost";
        if (c.content)
            DeleteFileW(path.c_str());
        // Drops the loaded list, whose entry for this name no longer has a file, before the next
        // case saves under the same name.
        AccountCliTemplateUnloadType(TEMPLATES_TYPE_SKILL);
    }
    FrameDestroy(posts);
}

} // namespace templatesrealmtest
