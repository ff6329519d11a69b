// Error dialogs: the text an error record gets by category and code (compared as coded
// strings, so every text id and parameter counts), the addresses appended, the
// suspension and login library texts, hostile records, and the frames with their
// answers and links.
#include "uitest.h"
#include <cstring>
#include <string>
#include <vector>
#include "base/os/win32/exe/exeaddr.h"
#include "base/services/url.h"
#include "engine/controls/dlgmsg.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/account/account.h"
#include "vd/ui/account/actlogin.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/uierror.h"
#include "vd/mission/missiontest.h"

using namespace uitest;

namespace {

// Fixture shared by the error tests. The base SetUp runs before StartRoot, and the frame tests
// then use Game() as the ancestor of every dialog they create.
class UiErrorTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
    }
};

// An error record: the code at 0, then fields by offset.
struct Rec {
    // Zero-filled at the maximum record size, so a field a case does not set reads as zero: no
    // address, empty text, no coordinates. The setters do not check bounds, so offset plus field
    // size must stay within this buffer.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(UI_ERROR_RECORD_MAX_BYTES);
    explicit Rec (uint32_t code) { U32(0, code); }
    // Every setter returns the record itself, so a table row can be built in one expression such
    // as Rec(22).Text(24, L"Gate").Addr(152, a).
    Rec & U32 (unsigned at, uint32_t value) { memcpy(&bytes[at], &value, 4); return *this; }
    Rec & U16 (unsigned at, uint16_t value) { memcpy(&bytes[at], &value, 2); return *this; }
    // Writes each character as 16 bits whatever the size of wchar_t, and writes no terminator.
    // Text ends only because the bytes behind it are still zero, so a later field placed directly
    // after the last character leaves the text unterminated, which some cases do on purpose.
    Rec & Text (unsigned at, const wchar_t text[]) {
        for (unsigned i = 0; text[i]; ++i)
            U16(at + 2 * i, (uint16_t)text[i]);
        return *this;
    }
    Rec & Addr (unsigned at, const ExeAddr & addr) { memcpy(&bytes[at], &addr, sizeof(addr)); return *this; }
};

// Parses a literal "ip:port". A failed parse is reported by EXPECT_TRUE but does not stop the
// test, so the address is returned even then.
ExeAddr ServerAddress (const wchar_t text[]) {
    ExeAddr addr;
    EXPECT_TRUE(ExeAddrFromString(&addr, text, 0));
    return addr;
}

// This and the helpers below build expected values. They return std::wstring, so each value owns
// its characters and == compares content, not the pointers the text functions return.
std::wstring Id (TextId id) { return TextFromId(id); }
// Wraps raw characters as the string parameter of the literal text, which makes them usable where
// a coded parameter is wanted. The closing 0 ends the variable parameter list and must not be left
// out.
std::wstring Lit (const wchar_t text[]) { return TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0); }
std::wstring WithText (TextId id, const wchar_t text[]) { return TextEncode(id, TEXT_PARAM_STR_FIRST, text, 0); }
// The parameter is itself a coded string, so a wrong inner id fails the comparison just as a wrong
// outer one does.
std::wstring Nested (TextId id, TextId nested) {
    return TextEncode(id, TEXT_PARAM_CODED_FIRST, TextFromId(nested), 0);
}
// Expected form of a text with one address appended: text 1241 takes the whole message as its
// first coded parameter and the address, as a literal, as its second.
std::wstring OneAddress (const std::wstring & text, const wchar_t address[]) {
    return TextEncode(1241, TEXT_PARAM_CODED_FIRST, text.c_str(), TEXT_PARAM_CODED_FIRST + 1, Lit(address).c_str(), 0);
}
std::wstring Hours (TextId id, unsigned hours) { return TextEncode(id, TEXT_PARAM_NUM_FIRST, hours, 0); }

// Hands over the full buffer, so the record is never cut short here; tests of short records call
// UiErrorGetText directly with their own size. The result is copied before another call can be
// made.
std::wstring GetText (uint32_t category, const Rec & rec, uint32_t * code) {
    return UiErrorGetText(category, rec.bytes.data(), (unsigned)rec.bytes.size(), code);
}

// Field offsets belong to the category, not the code: code 22 takes its name from offset 24 in
// category 13 but from 132 in category 16. An address is appended only where the category has one
// and it is set, as the two 22/42 rows show; 99/5 has address bytes at 4 and still expects the
// bare text 1258.
TEST_F(UiErrorTest, TheTextFollowsTheCategoryAndTheCode) {
    const ExeAddr a = ServerAddress(L"10.1.2.3:6112"), b = ServerAddress(L"10.9.9.9:9112");
    // 64 characters take 128 bytes, so from offset 24 they end exactly at 152, where category 13's
    // address begins. The "13 cut" row thus checks that the name stops at its field's end and does
    // not run on into the address.
    const std::wstring unterminated(64, L'A');
    const struct Case {
        const char * name;
        uint32_t     category;
        Rec          rec;
        std::wstring expected;
    } cases[] = {
        { "13/22", 13, Rec(22).Text(24, L"Gate").Addr(152, a), OneAddress(WithText(1270, L"Gate"), L"10.1.2.3:6112") },
        { "13 cut", 13, Rec(22).Text(24, unterminated.c_str()).Addr(152, a),
          OneAddress(WithText(1270, unterminated.c_str()), L"10.1.2.3:6112") },
        { "13/5", 13, Rec(5), Id(1258) },
        { "14/8 shown", 14, Rec(8).Addr(212, a).U32(236, 2),
          TextEncode(1296, TEXT_PARAM_CODED_FIRST, TextFromId(2578), TEXT_PARAM_CODED_FIRST + 1,
                     Lit(L"10.1.2.3:6112").c_str(), TEXT_PARAM_CODED_FIRST + 2, TextFromId(17), 0) },
        { "14/8 none", 14, Rec(8).U32(236, 5),
          TextEncode(1295, TEXT_PARAM_CODED_FIRST, TextFromId(2577), TEXT_PARAM_CODED_FIRST + 1, TextFromId(17), 0) },
        { "14/18", 14, Rec(18).Addr(212, a), OneAddress(Id(1280), L"10.1.2.3:6112") },
        { "14/32", 14, Rec(32), Id(1261) },
        { "14/249", 14, Rec(249), Id(1272) },
        { "14/224", 14, Rec(224), Id(81871) },
        { "14/226", 14, Rec(226), Id(82873) },
        { "14/227", 14, Rec(227), Id(89055) },
        { "14/21", 14, Rec(21).Text(4, L"Why"), WithText(1277, L"Why") },
        { "14/244", 14, Rec(244).Text(4, L"Who"), WithText(99708, L"Who") },
        { "14/45", 14, Rec(45).U32(320, 30).U32(324, 1), Hours(1319, 1) },
        { "14/128", 14, Rec(128), Nested(81872, 81862) },
        { "14/225", 14, Rec(225), Nested(81873, 81864) },
        { "14/999", 14, Rec(999), Id(1272) },
        { "14 location", 14, Rec(32).U16(240, (uint16_t)-3).U16(242, 4).U16(244, 65535).U16(246, (uint16_t)-6),
          TextConcat(TextFromId(1261), Lit(L"\n\n[-3:4:65535:-6]").c_str()) },
        { "16/22", 16, Rec(22).Text(132, L"Far"), WithText(1270, L"Far") },
        { "16/70", 16, Rec(70), Id(1252) },
        { "16/7", 16, Rec(7), Id(1257) },
        { "18/21", 18, Rec(21).Text(4, L"x"), WithText(1277, L"x") },
        { "18/67", 18, Rec(67).Text(4, L"y"), WithText(1278, L"y") },
        { "18/68", 18, Rec(68), Id(1269) },
        { "22/42", 22, Rec(42), Id(1262) },
        { "22/42 address", 22, Rec(42).Addr(4, a), OneAddress(Id(1262), L"10.1.2.3:6112") },
        { "29/19", 29, Rec(19).Addr(56, a), OneAddress(Id(1289), L"10.1.2.3:6112") },
        { "29/19 flag", 29, Rec(19).U32(12, 1), Id(1290) },
        { "29/33", 29, Rec(33), Id(1291) },
        { "30/9", 30, Rec(9).Addr(12, b), OneAddress(Id(1283), L"10.9.9.9:9112") },
        { "35/8", 35, Rec(8).Addr(60, a),
          TextEncode(1296, TEXT_PARAM_CODED_FIRST, TextFromId(2576), TEXT_PARAM_CODED_FIRST + 1,
                     Lit(L"10.1.2.3:6112").c_str(), TEXT_PARAM_CODED_FIRST + 2, TextFromId(17), 0) },
        { "35/6", 35, Rec(6).Addr(60, a), OneAddress(Id(1255), L"10.1.2.3:6112") },
        { "37/25", 37, Rec(25).Text(4, L"n"), WithText(1273, L"n") },
        { "37/29", 37, Rec(29).Text(4, L"n"), WithText(1274, L"n") },
        { "37/31", 37, Rec(31).Text(4, L"n"), WithText(1275, L"n") },
        { "37/11", 37, Rec(11), Id(1265) },
        { "203/232", 203, Rec(232).Text(4, L"m"), WithText(88054, L"m") },
        { "203/235", 203, Rec(235).Text(4, L"m"), WithText(87738, L"m") },
        { "203/25", 203, Rec(25).Text(4, L"m"), WithText(1273, L"m") },
        { "99/5", 99, Rec(5).Addr(4, a), Id(1258) },
        { "generic 167", 99, Rec(167), Nested(31413, 31412) },
        { "generic 247", 99, Rec(247), Id(99707) },
        { "generic 58", 99, Rec(58), Id(1253) },
        { "generic 133", 99, Rec(133), Id(1245) },
    };
    for (const Case & c : cases) {
        uint32_t code = 0;
        EXPECT_EQ(c.expected, GetText(c.category, c.rec, &code)) << c.name;
        // The code handed back must equal the record's first four bytes, even where the text fell
        // back to a generic one. Categories with sub-codes differ and have their own test.
        uint32_t recorded;
        memcpy(&recorded, c.rec.bytes.data(), 4);
        EXPECT_EQ(recorded, code) << c.name;
    }
}

// Code 7 adds the game server's address the mission client holds, when it differs.
TEST_F(UiErrorTest, ALostConnectionNamesTheGameServer) {
    const ExeAddr a = ServerAddress(L"10.1.2.3:6112"), game = ServerAddress(L"10.5.5.5:7000");
    uint32_t code;
    // Must come before the mission context gets an address: with neither source set, the text
    // stands alone.
    EXPECT_EQ(Id(1257), GetText(30, Rec(7), &code)) << "no address at all";
    // Stays set for the rest of the test, so each later expectation is about how the record's
    // address combines with this one.
    missiontest::Context().travel.connect.serverBlock = game;
    EXPECT_EQ(OneAddress(Id(1257), L"10.5.5.5:7000"), GetText(30, Rec(7), &code));
    // Two different addresses switch to text 38864, which holds the message, then the record's
    // address, then the game server's. Swapping the last two would fail here.
    EXPECT_EQ(TextEncode(38864, TEXT_PARAM_CODED_FIRST, TextFromId(1257), TEXT_PARAM_CODED_FIRST + 1,
                         Lit(L"10.1.2.3:6112").c_str(), TEXT_PARAM_CODED_FIRST + 2, Lit(L"10.5.5.5:7000").c_str(), 0),
              GetText(30, Rec(7).Addr(12, a), &code));
    EXPECT_EQ(OneAddress(Id(1257), L"10.5.5.5:7000"), GetText(30, Rec(7).Addr(12, game), &code)) << "the same";
    EXPECT_EQ(OneAddress(Id(1262), L"10.1.2.3:6112"), GetText(30, Rec(42).Addr(12, a), &code)) << "code 7 only";
}

// Minutes round up to hours: 30 gives 1 and 61 gives 2. 8759 hours is the longest suspension still
// counted; one minute more rounds up to 8760, a year of 365 days, and takes the permanent text for
// its kind. The rows with 0xFFFFFFFF minutes guard the rounding: adding 59 in 32 bits would wrap
// to 58 and give 0 hours.
TEST_F(UiErrorTest, SuspensionsReadInWholeHoursOrForGood) {
    const struct Case { uint32_t minutes, kind; std::wstring expected; } cases[] = {
        { 0, 1, Id(1271) },
        { 30, 1, Hours(1319, 1) },
        { 61, 99, Hours(1323, 2) },
        { 120, 25, TextEncode(79423, TEXT_PARAM_CODED_FIRST, TextFromId(81877), TEXT_PARAM_NUM_FIRST, 2, 0) },
        { 8759 * 60, 7, Hours(1316, 8759) },
        { 8759 * 60 + 1, 7, Id(1307) },
        { 8760 * 60, 29, Id(88053) },
        { 8760 * 60, 3, Id(1310) },
        { 0xFFFFFFFF, 20, Id(81870) },
        { 0xFFFFFFFF, 0xFFFFFFFF, Id(1310) },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.expected, std::wstring(UiErrorGetBanText(c.minutes, c.kind))) << c.minutes << " " << c.kind;
}

// The login library's sub-code table, row by row with its gaps, from its runs.
TEST_F(UiErrorTest, LoginLibrarySubCodesHaveTheirTexts) {
    // Each run is first sub-code, last sub-code (inclusive) and the text id of the first; ids rise
    // by one within a run. Sub-code 1010 lies in the run from 1009 to 1021, so its text is 39388 +
    // 1 = 39389.
    const uint32_t runs[][3] = {
        { 1001, 1008, 39379 }, { 1009, 1021, 39388 }, { 1022, 1022, 38529 }, { 1023, 1032, 39401 },
        { 1036, 1049, 39411 }, { 1051, 1071, 39425 }, { 1072, 1072, 40463 }, { 1073, 1078, 39446 },
        { 1079, 1080, 38534 }, { 1081, 1082, 39452 }, { 1083, 1087, 39372 }, { 1088, 1089, 39454 },
        { 1090, 1090, 39377 }, { 1091, 1092, 39456 }, { 1093, 1093, 39378 }, { 1094, 1110, 39458 },
        { 1111, 1111, 39387 }, { 1112, 1125, 39475 }, { 1126, 1126, 40833 }, { 1129, 1129, 78168 },
        { 1131, 1131, 38529 }, { 1132, 1132, 77601 }, { 1133, 1133, 77643 }, { 1175, 1175, 58887 },
        { 1187, 1187, 68153 }, { 1188, 1188, 77602 }, { 1189, 1189, 81086 }, { 1190, 1203, 81326 },
        { 1204, 1204, 81088 }, { 1205, 1238, 81340 }, { 1239, 1240, 81089 }, { 1241, 1252, 81374 },
        { 1253, 1253, 81091 }, { 1254, 1255, 81386 }, { 1256, 1257, 81092 }, { 1258, 1288, 81388 },
        { 1289, 1289, 81094 }, { 1290, 1296, 81419 }, { 1297, 1297, 81095 }, { 1298, 1322, 81426 },
        { 1323, 1323, 81096 }, { 1324, 1338, 81451 }, { 1339, 1339, 81087 }, { 1340, 1346, 81466 },
    };
    // Indexed by sub-code, with 0 meaning no text. 1400 rows reach beyond the last sub-code, 1346,
    // so the loop below also checks the numbers before, between and after the runs.
    std::vector<TextId> rows(1400, 0);
    unsigned count = 0;
    for (const auto & run : runs)
        for (uint32_t s = run[0]; s <= run[1]; ++s, ++count)
            rows[s] = run[2] + (s - run[0]);
    // Checks the test's own table: a mistyped run end changes the total and shows up here, not as
    // a puzzling mismatch further down.
    EXPECT_EQ(287u, count);
    for (uint32_t s = 0; s < rows.size(); ++s)
        EXPECT_EQ(rows[s], UiErrorGetSubCodeTextId(s)) << "sub-code " << s;
    // Numbers at the edges of the gaps, written out so that they do not depend on how the rows
    // above were filled.
    for (uint32_t s : { 1033u, 1035u, 1050u, 1127u, 1128u, 1130u, 1134u, 1174u, 1176u, 1186u, 1347u })
        EXPECT_EQ(0u, UiErrorGetSubCodeTextId(s)) << s;
    EXPECT_EQ(UiErrorGetSubCodeTextId(1022), UiErrorGetSubCodeTextId(1131));

    // With a sub-code at offset 4, the reported code is code * 10000 + sub-code: 175 and 1009 give
    // 1751009. Without one, 173 stays 173 and has its own text. Code 5 ignores the field, and the
    // unknown sub-code 1050 still enters the code while the text is the generic 1272. The last row
    // wraps in 32 bits, 1750000 + 0xFFFFFFFF giving 1749999.
    const struct Case { uint32_t category; Rec rec; uint32_t code; std::wstring expected; } cases[] = {
        { 55, Rec(175).U32(4, 1009), 1751009, Id(39388) },
        { 59, Rec(179).U32(4, 1050), 1791050, Id(1272) },
        { 60, Rec(179).U32(4, 1346), 1791346, Id(81472) },
        { 55, Rec(173), 173, Id(40825) },
        { 60, Rec(174), 174, Id(41252) },
        { 55, Rec(5).U32(4, 1009), 5, Id(1258) },
        { 59, Rec(175).U32(4, 0xFFFFFFFF), 175 * 10000 + 0xFFFFFFFFu, Id(1272) },
    };
    for (const Case & c : cases) {
        uint32_t code = 0;
        EXPECT_EQ(c.expected, GetText(c.category, c.rec, &code)) << c.code;
        EXPECT_EQ(c.code, code);
    }
}

// Records of any size and content give a valid text, the generic one where nothing is known.
TEST_F(UiErrorTest, HostileRecordsNeverAssert) {
    // All bytes 0xFF: no text field holds a terminator and every number is at its maximum.
    std::vector<uint8_t> ones(UI_ERROR_RECORD_MAX_BYTES, 0xFF);
    std::vector<uint8_t> noise(UI_ERROR_RECORD_MAX_BYTES);
    // A fixed formula instead of random bytes, so a failure repeats. As 37 is odd, any 256 bytes
    // in a row hold every byte value once.
    for (unsigned i = 0; i < noise.size(); ++i)
        noise[i] = (uint8_t)(i * 37 + 11);
    // Shorter than the four-byte code itself, so the code cannot be read whole.
    const uint8_t shortCode[2] = { 22, 0 };
    const struct Record { const void * bytes; unsigned size; } records[] = {
        { nullptr, 0 }, { shortCode, sizeof(shortCode) }, { ones.data(), (unsigned)ones.size() },
        { ones.data(), 30 }, { noise.data(), (unsigned)noise.size() }, { noise.data(), 7 },
    };
    for (uint32_t category : { 0u, 13u, 14u, 16u, 18u, 22u, 29u, 30u, 35u, 37u, 55u, 59u, 60u, 203u, 0xFFFFFFFFu }) {
        for (const Record & r : records) {
            // The results here are only required to be well-formed coded strings; which text and
            // code an empty record gives is checked after the loop.
            uint32_t code = 12345;
            const CodedString * text = UiErrorGetText(category, r.bytes, r.size, &code);
            EXPECT_TRUE(TextValidateCoded(text)) << category << " of " << r.size;
        }
    }
    // Starts at 1 so that the 0 expected below proves the function writes the code even when there
    // is no record.
    uint32_t code = 1;
    EXPECT_EQ(Id(1272), std::wstring(UiErrorGetText(14, nullptr, 0, &code)));
    EXPECT_EQ(0u, code);
    // Category 14's text field ends where its address begins, the record's where it ends.
    Rec rec(21);
    // 104 characters are 208 bytes, which from offset 4 end at 212, where category 14's address
    // lies.
    rec.Text(4, std::wstring(104, L'B').c_str());      // unterminated up to the address
    EXPECT_EQ(WithText(1277, std::wstring(104, L'B').c_str()), GetText(14, rec, &code));
    // Of 11 bytes, 7 follow offset 4. That is three whole 16-bit characters and one odd byte,
    // which must be dropped and not read as half of a fourth.
    EXPECT_EQ(WithText(1277, std::wstring(3, L'B').c_str()),
              std::wstring(UiErrorGetText(14, rec.bytes.data(), 11, &code)));
}

// A frame under the Game frame that records its children's notifications.
std::vector<uint32_t> s_notifyIds;
// Passes every message on to FrameDefProc, so recording does not change how the parent behaves.
// The list is shared by the whole file, and a test that reads it has to clear it first.
uint32_t RecordingProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Only for this message is data read as a FrameNotifyMsg, so the check has to come before the
    // cast.
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY)
        s_notifyIds.push_back(((const FrameNotifyMsg *)data)->notifyId);
    return FrameDefProc(hdr, data, result);
}

TEST_F(UiErrorTest, FramesTakeTheirFormsByCode) {
    const FrameId parent = FrameCreate(Game(), 0, 40, RecordingProc, nullptr, nullptr);
    // Used as a mask: asking for all these styles at once makes the comparisons fail on an extra
    // style as well as on a missing one.
    const uint32_t styles = UI_ERROR_STYLE | UI_ERROR_STYLE_LONG | UI_ERROR_STYLE_WIDE;
    const struct Case { uint32_t code; uint32_t styles; FrameProc proc; FrameProc inner; } cases[] = {
        { 42, UI_ERROR_STYLE, UiErrorDlgProc, UiCtlMsgDlgProc },
        { 227, UI_ERROR_STYLE | UI_ERROR_STYLE_WIDE, UiErrorDlgProc, UiCtlMsgDlgProc },
        { 14, UI_ERROR_STYLE_FILL, UiErrorRetryDlgProc, ActDlgAuthProc },
        { 104, UI_ERROR_STYLE, UiErrorQuestionDlgProc, UiCtlMsgDlgProc },
    };
    // The outer frame's class decides how answers are passed on, the inner one's what the user
    // sees, so both are checked. Each frame is destroyed before the next, since all cases use
    // child id 1.
    for (const Case & c : cases) {
        const FrameId frame = UiErrorShowCode(parent, 1, c.code);
        ASSERT_TRUE(frame) << c.code;
        EXPECT_EQ(c.styles, FrameTestStyles(frame, styles)) << c.code;
        EXPECT_TRUE(FrameHasClass(frame, c.proc)) << c.code;
        const FrameId inner = FrameGetChild(frame, UI_ERROR_CHILD_DIALOG);
        ASSERT_TRUE(inner) << c.code;
        EXPECT_TRUE(FrameHasClass(inner, c.inner)) << c.code;
        if (c.code == 14) {
            // The login-again dialog: the password asked again, with its buttons.
            EXPECT_TRUE(FrameHasClass(inner, UiCtlDlgProc));
            EXPECT_TRUE(FrameHasClass(FrameGetChild(inner, 1), ActLoginPagesProc)) << "\"CtlLogin\"";
        }
        FrameDestroy(frame);
    }
    // With both flags true the box carries every style in the mask, and the wide form must also
    // reach the inner message dialog.
    const FrameId box = UiMessageBoxCreate(parent, 2, TextFromId(1272), true, true);
    EXPECT_EQ(styles, FrameTestStyles(box, styles));
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(box, UI_ERROR_CHILD_DIALOG), DLG_MSG_STYLE_WIDE));
    FrameDestroy(box);
    // Code 25 gets the same fill style as code 14 above but the plain error class, so the style
    // alone does not tell which form a frame has.
    const FrameId category = UiErrorCreateForCategory(parent, 3, 25, L"name");
    EXPECT_EQ(UI_ERROR_STYLE_FILL, FrameTestStyles(category, styles));
    EXPECT_TRUE(FrameHasClass(category, UiErrorDlgProc));
    FrameDestroy(category);
    // Code 104 becomes a question on this path too, even with no name given. The frame's id is not
    // kept; only the parent is destroyed after it.
    EXPECT_TRUE(FrameHasClass(UiErrorCreateForCategory(parent, 3, 104, nullptr), UiErrorQuestionDlgProc));
    FrameDestroy(parent);
}

// The inner dialog's answers reach the parent as 6 or 7, and the frame ends.
TEST_F(UiErrorTest, AnswersReachTheParent) {
    const FrameId parent = FrameCreate(Game(), 0, 40, RecordingProc, nullptr, nullptr);
    // The same button means different things by form: button 5 gives FRAME_NOTIFY_EX on the plain
    // dialog for 42 but FRAME_NOTIFY_EX + 1 on the question for 104. For code 14 the two inner
    // answers arrive swapped.
    const struct Case { uint32_t code; uint32_t innerNotify; uint32_t expected; } cases[] = {
        { 42, DLG_MSG_NOTIFY_BUTTON5, FRAME_NOTIFY_EX },
        { 104, DLG_MSG_NOTIFY_BUTTON5, FRAME_NOTIFY_EX + 1 },
        { 104, DLG_MSG_NOTIFY_BUTTON2, FRAME_NOTIFY_EX },
        { 14, FRAME_NOTIFY_EX, FRAME_NOTIFY_EX + 1 },
        { 14, FRAME_NOTIFY_EX + 1, FRAME_NOTIFY_EX },
    };
    for (const Case & c : cases) {
        s_notifyIds.clear();
        const FrameId frame = UiErrorShowCode(parent, 1, c.code);
        // Sends the notification in the inner dialog's name, which stands in for a click on its
        // button.
        FrameNotifyParent(FrameGetChild(frame, UI_ERROR_CHILD_DIALOG), c.innerNotify, 0, 0);
        // Ids below FRAME_NOTIFY_EX are left out, so other notifications from the child do not
        // count as answers.
        std::vector<uint32_t> answers;
        for (uint32_t id : s_notifyIds)
            if (id >= FRAME_NOTIFY_EX)
                answers.push_back(id);
        // Comparing whole vectors also requires that exactly one answer arrives; a repeated one
        // would fail.
        EXPECT_EQ(std::vector<uint32_t>{ c.expected }, answers) << c.code << " " << c.innerNotify;
        // Destruction may still be under way when the notification returns, so a frame that is
        // valid but marked as destroying counts as ended.
        EXPECT_FALSE(FrameIsValid(frame) && !FrameIsDestroying(frame)) << c.code;
    }
    FrameDestroy(parent);
}

TEST_F(UiErrorTest, LinksOpenTheirPages) {
    // With both warnings off, a link is expected to open its page directly. The flags are set
    // again at the end, and since EXPECT failures do not leave the test, those lines run after a
    // mismatch too.
    PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 0);
    PrefSetFlag(PREF_FLAG_WARN_URL_WIKI, 0);
    // The url index for links 1 to 9, in order, read as urls[link - 1]: link 1 opens url 17 and
    // link 9 opens url 12.
    const unsigned urls[] = { 17, 8, 37, 13, 14, 16, 18, 11, 12 };
    const FrameId frame = UiErrorShowCode(Game(), 1, 42);
    const FrameId inner = FrameGetChild(frame, UI_ERROR_CHILD_DIALOG);
    std::vector<std::string> expected;
    // Runs one past the valid links on both sides. Only 1 to 9 add an expected address, so the
    // comparison below checks order and number as well as content.
    for (unsigned link = 0; link <= 10; ++link) {
        FrameNotifyParent(inner, DLG_MSG_NOTIFY_LINK, link, 0);
        if (link >= 1 && link <= 9) {
            char url[256];
            UrlGet(urls[link - 1], sizeof(url), url);
            expected.push_back(url);
        }
    }
    EXPECT_EQ(expected, OpenedUrls()) << "links 0 and 10 open nothing";
    EXPECT_TRUE(FrameIsValid(frame)) << "a link leaves the dialog open";
    PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 1);
    PrefSetFlag(PREF_FLAG_WARN_URL_WIKI, 1);
}

// Decode callback: param must point to a std::wstring that is still alive when the text arrives.
void OnDecoded (void * param, const wchar_t text[]) {
    *(std::wstring *)param = text;
}

// The realm's English strings: error 42 with no address reads text 1262 with "042".
TEST_F(UiErrorTest, TheCodeShowsInTheDecodedText) {
    uint32_t code = 0;
    Rec rec(42);
    const CodedString * text = UiErrorGetText(22, rec.bytes.data(), (unsigned)rec.bytes.size(), &code);
    std::wstring decoded, plain;
    TextDecode(UiErrorAppendCode(text, code), OnDecoded, &decoded);
    // Decoded separately so that the test looks for whatever the strings say for 1262 and need not
    // hold the wording itself.
    TextDecode(TextFromId(1262), OnDecoded, &plain);
    // Waits for both texts, because decoding need not be finished when TextDecode returns. An
    // ASSERT is needed: searching for an empty plain text would always succeed and prove nothing.
    ASSERT_TRUE(Until([&] { return !decoded.empty() && !plain.empty(); }));
    EXPECT_NE(std::wstring::npos, decoded.find(L"042")) << std::string(decoded.begin(), decoded.end());
    EXPECT_NE(std::wstring::npos, decoded.find(plain)) << std::string(decoded.begin(), decoded.end());
    // Takes the same record through the call that builds a dialog, not just the text.
    EXPECT_TRUE(UiErrorShow(Game(), UI_GAME_CHILD_ERROR, 22, rec.bytes.data(), (unsigned)rec.bytes.size()));
}

} // namespace
