// Item names against the realm: the game server's named items (tests/realm/servers/
// itemnames.py) arrive with coded name data and code words covering the modifier table;
// the named sword's name and description decode to the realm's English strings, and the
// covering items build with no out-of-range line.
#include <string>
#include <vector>
#include "support/loglines.h"
#include "support/realm.h"
#include "support/textfiles.h"
#include "vd/char/gamedatafile.h"
#include "vd/chat/chattest.h"
#include "vd/const/constgamedata.h"
#include "vd/item/itemlocal.h"
#include "vd/mission/missioncli.h"

namespace {

const uint32_t NAMED_SWORD = 9101, COVERING_FIRST = 9102, COVERING_LAST = 9104;
const uint32_t STRING_FILE_FIRST = 0x40000;
const unsigned STRING_FILES = 99;

void OnDecoded (void * param, const wchar_t text[]) {
    *(std::wstring *)param = text;
}

class ItemNameRealmTest : public chattest::CChatTest {
protected:
    void SetUp () override {
        CChatTest::SetUp();
        const std::vector<uint8_t> data = ReadFixture();
        ASSERT_TRUE(ConstGameDataLoad(data.data(), (unsigned)data.size())) << "VD_CHAR_DATA: " << FixtureDir();
        ItemCliReset();
        StartNet();
        MissionCliNetAttach();
        ConnectGame();
    }
    void TearDown () override {
        MissionCliNetDetach();
        ItemCliReset();
        ConstGameDataUnload();
        CChatTest::TearDown();
    }

    // The realm's English string files in the program's archive, as language 0's.
    bool AddStrings () {
        char dir[MAX_PATH] = "";
        GetEnvironmentVariableA("VD_ITEM_STRINGS", dir, MAX_PATH);
        std::vector<std::wstring> paths;
        for (unsigned i = 0; i < STRING_FILES; ++i) {
            std::vector<uint8_t> file;
            if (FILE * in = fopen((std::string(dir) + "\\lang0_" + std::to_string(i) + ".bin").c_str(), "rb")) {
                int ch;
                while ((ch = fgetc(in)) != EOF)
                    file.push_back((uint8_t)ch);
                fclose(in);
            }
            if (file.empty() || !textfiles::WriteArchiveFile(STRING_FILE_FIRST + i, file))
                return false;
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(STRING_FILE_FIRST + i, path);
            paths.push_back(path);
        }
        std::vector<const wchar_t *> table;
        for (const std::wstring & path : paths)
            table.push_back(path.c_str());
        TextSetDownloadFunc([] (uint32_t) {}, 1024);
        TextSetLanguageFiles(0, STRING_FILES, table.data());
        return true;
    }

    std::string Decode (const CodedString * coded) {
        std::wstring text;
        TextDecode(coded, OnDecoded, &text);
        for (unsigned i = 0; i < 2000 && text.empty(); ++i) {
            TextUpdate(32);
            Sleep(1);
        }
        return std::string(text.begin(), text.end());
    }
};

TEST_F(ItemNameRealmTest, TheNamedSwordReadsInEnglish) {
    ASSERT_TRUE(AddStrings()) << "VD_ITEM_STRINGS names the realm's string files";
    CLogLines log;
    ASSERT_EQ("ok", realm::Control("game items named"));
    ASSERT_TRUE(Pump([] (void *) { return ItemCliIsDetailKnown(COVERING_LAST); }));
    EXPECT_EQ("Fiery Sword of Fortitude", Decode(ItemCliGetName(NAMED_SWORD, 3, 0)));
    EXPECT_EQ("Damage: 3-9 (Requires 9 Fortitude)\nEnergy +5", Decode(ItemCliGetDescription(NAMED_SWORD, 0xff, 0)));
    // Every modifier, with arguments inside the tables: lines and no fault.
    for (uint32_t item = COVERING_FIRST; item <= COVERING_LAST; ++item) {
        const CodedString * description = ItemCliGetDescription(item, 0x7ff, 50);
        ASSERT_TRUE(description) << item;
        EXPECT_TRUE(TextValidateCoded(description)) << item;
    }
    for (const std::wstring & line : log.Take())
        EXPECT_EQ(std::wstring::npos, line.find(L"Item name:")) << std::string(line.begin(), line.end());
}

} // namespace
