// Error dialogs (see uierror.h).
#include "vd/ui/uierror.h"
#include <cstring>
#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/account/actlogin.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/uilocal.h"

namespace {

const unsigned ADDRESS_CHARS  = 32;
const unsigned LOCATION_CHARS = 64;        // the bracketed line, terminator included
// Counts the terminator, so ReadText keeps at most 511 characters.
const unsigned TEXT_CHARS_MAX = 512;       // no server text needs more

// Codes with texts or frames of their own.
const uint32_t CODE_CONN_LOST     = 7;
const uint32_t CODE_SERVER        = 8;
const uint32_t CODE_RETRY         = 14;
const uint32_t CODE_QUESTION      = 104;
const uint32_t CODE_WIDE          = 227;
const uint32_t CODE_PORTAL_LOCKED = 173;
const uint32_t CODE_PORTAL_BUSY   = 174;
const uint32_t CODE_PORTAL_SUB_A  = 175;
const uint32_t CODE_PORTAL_SUB_B  = 179;
// Joins a portal code and its sub-code into one number: 175 with sub-code 1010 becomes 175 * 10000
// + 1010 = 1751010. The sub-codes in s_subCodeRuns have four digits, so both halves stay readable.
const uint32_t PORTAL_SUB_SCALE   = 10000;

// Texts.
const TextId TEXT_WITH_TEXT       = 1270;
const TextId TEXT_ONE_ADDRESS     = 1241;
const TextId TEXT_TWO_ADDRESSES   = 38864;
const TextId TEXT_SERVER          = 1295;
const TextId TEXT_SERVER_ADDRESS  = 1296;
const TextId TEXT_SERVER_SUFFIX   = 17;
const TextId TEXT_BAN_NONE        = 1271;
const TextId TEXT_CATEGORY_25     = 1273;
const TextId TEXT_CATEGORY_29     = 1274;
const TextId TEXT_CATEGORY_31     = 1275;

// Inner dialog styles.
const uint32_t INNER_STYLE          = 0x188000;
// INNER_STYLE without the bit 0x80000. The long form therefore replaces INNER_STYLE, whereas the
// wide style is added to either of them.
const uint32_t INNER_STYLE_LONG     = 0x108000;
const uint32_t INNER_STYLE_WIDE     = 0x400000;
const uint32_t INNER_STYLE_QUESTION = 0x49000;
const uint32_t INNER_STYLE_RETRY    = 0x30;

// The inner message dialog's notifications.
const uint32_t INNER_NOTIFY_LINK    = 6;
const uint32_t INNER_NOTIFY_OTHER   = 7;
const uint32_t INNER_NOTIFY_DONE    = 10;

// Links 1..9 of error texts open these web pages.
const unsigned s_linkUrls[] = { 17, 8, 37, 13, 14, 16, 18, 11, 12 };

//===========================================================================
// Reading records within their bounds
//===========================================================================
struct Record {
    // Borrowed from the caller and not copied. May be null; the readers below then give 0, null or
    // an empty text.
    const uint8_t * bytes;
    unsigned        size;
};

// A field that does not fit whole into the record reads as 0: with 6 bytes, the word at offset 4
// would need 8. A null or very short record thus yields error code 0 and no fault. The copy also
// makes unaligned offsets harmless.
uint32_t ReadU32 (const Record & record, unsigned offset) {
    uint32_t value = 0;
    if (record.bytes && offset + sizeof(value) <= record.size)
        memcpy(&value, record.bytes + offset, sizeof(value));
    return value;
}

uint16_t ReadU16 (const Record & record, unsigned offset) {
    uint16_t value = 0;
    if (record.bytes && offset + sizeof(value) <= record.size)
        memcpy(&value, record.bytes + offset, sizeof(value));
    return value;
}

// The address at offset, or null when it lies past the record or is all zero.
const ExeAddr * ReadAddress (const Record & record, unsigned offset, ExeAddr * out) {
    if (!record.bytes || offset + sizeof(*out) > record.size)
        return nullptr;
    // Copied into the caller's storage, and that is what the returned pointer refers to. It holds
    // only as long as the storage does, not as long as the record.
    memcpy(out, record.bytes + offset, sizeof(*out));
    static const ExeAddr s_zero = {};
    return memcmp(out, &s_zero, sizeof(s_zero)) ? out : nullptr;
}

// The wide text at offset, read up to end (0: the record's end) and cut at the record's
// end; an unterminated text is cut there too.
const wchar_t * ReadText (const Record & record, unsigned offset, unsigned end, wchar_t (& out)[TEXT_CHARS_MAX]) {
    out[0] = 0;
    // The nearer of end and the record's size, so a short record also shortens a text field that
    // has a fixed end.
    const unsigned limit = end && end < record.size ? end : record.size;
    if (!record.bytes || offset >= limit)
        return out;
    // Whole 16-bit units only; an odd last byte is ignored. A text from 4 to 212 has at most (212
    // - 4) / 2 = 104 of them.
    unsigned chars = (limit - offset) / sizeof(uint16_t);
    // Leaves room for the terminator written after the loop.
    if (chars > TEXT_CHARS_MAX - 1)
        chars = TEXT_CHARS_MAX - 1;
    unsigned i = 0;
    for (; i < chars; ++i) {
        uint16_t c;
        // The record's characters are 16 bits wide whatever the size of wchar_t, so they are taken
        // over one at a time instead of in one block.
        memcpy(&c, record.bytes + offset + i * sizeof(c), sizeof(c));
        if (!c)
            break;
        out[i] = (wchar_t)c;
    }
    out[i] = 0;
    return out;
}

// Turns plain characters into a coded string, so they can be joined with texts from the tables or
// nested in them. The closing 0 ends TextEncode's parameter list.
const CodedString * Literal (const wchar_t text[]) {
    return TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
}

const CodedString * WithText (TextId id, const wchar_t text[]) {
    return TextEncode(id, TEXT_PARAM_STR_FIRST, text, 0);
}

const CodedString * AddressText (const ExeAddr & address) {
    wchar_t text[ADDRESS_CHARS];
    ExeAddrToString(address, text, ARRSIZE(text), EXE_ADDR_FORMAT_ADDR_PORT);
    return Literal(text);
}

//===========================================================================
// Text tables
//===========================================================================
struct CodeText {
    uint32_t code;
    TextId   text;
};

// Gives the first row with the code. Callers that must know whether there is a row pass 0 as
// otherwise and test the result; the others pass the text to fall back on.
TextId Find (const CodeText table[], unsigned count, uint32_t code, TextId otherwise) {
    for (unsigned i = 0; i < count; ++i)
        if (table[i].code == code)
            return table[i].text;
    return otherwise;
}

// The general texts, used when neither the category nor s_codeNested has one of its own for the
// code. The row order has no effect, as no code appears twice.
const CodeText s_codeTexts[] = {
    { 3, 1262 }, { 4, 1262 }, { 10, 1262 }, { 13, 1262 }, { 15, 1262 }, { 16, 1262 }, { 19, 1262 }, { 20, 1262 },
    { 24, 1262 }, { 40, 1262 }, { 42, 1262 }, { 46, 1262 }, { 48, 1262 }, { 50, 1262 }, { 56, 1262 }, { 57, 1262 },
    { 72, 1262 }, { 109, 1262 }, { 127, 1262 }, { 241, 1262 },
    { 5, 1258 }, { 6, 1255 }, { 7, 1257 }, { 9, 1283 }, { 11, 1265 }, { 12, 1256 }, { 17, 1279 }, { 26, 1264 },
    { 34, 1302 }, { 35, 1282 }, { 41, 1266 }, { 43, 1267 }, { 44, 1268 }, { 45, 1271 }, { 47, 1281 }, { 49, 1263 },
    { 58, 1253 },
    { 93, 1284 }, { 94, 1299 }, { 95, 1300 }, { 102, 1244 }, { 103, 1243 }, { 104, 1246 }, { 105, 1247 },
    { 107, 1254 },
    { 116, 1288 }, { 119, 1250 }, { 120, 1248 }, { 121, 1249 }, { 122, 1251 }, { 125, 1297 }, { 126, 1298 },
    { 133, 1245 },
    { 140, 1306 }, { 141, 1305 }, { 164, 1259 }, { 165, 1260 }, { 180, 61773 }, { 181, 41983 }, { 186, 47358 },
    { 207, 59815 }, { 223, 81475 }, { 247, 99707 },
};

// Texts of a code that carry another text as parameter 10.
struct CodeNested {
    uint32_t code;
    TextId   text;
    TextId   nested;
};
const CodeNested s_codeNested[] = {
    { 128, 81872, 81862 },
    { 167, 31413, 31412 },
};
// Login errors look here before the general tables. Code 225 has its text only in this table; 128
// gives the same result from either.
const CodeNested s_loginNested[] = {
    { 128, 81872, 81862 },
    { 225, 81873, 81864 },
};

const CodedString * Nested (const CodeNested & row) {
    return TextEncode(row.text, TEXT_PARAM_CODED_FIRST, TextFromId(row.nested), 0);
}

// Suspensions: the permanent forms (past a year) and the timed ones, by kind.
const CodeText s_banPermanent[] = {
    { 4, 1315 }, { 5, 1309 }, { 6, 1308 }, { 7, 1307 }, { 16, 1311 }, { 17, 1312 }, { 18, 1313 }, { 19, 1314 },
    { 20, 81870 }, { 26, 81875 }, { 27, 81874 }, { 29, 88053 }, { 30, 88053 },
};
// For permanent suspensions of a kind that s_banPermanent does not list.
const TextId TEXT_BAN_PERMANENT = 1310;
const CodeText s_banTimed[] = {
    { 1, 1319 }, { 2, 1321 }, { 4, 1322 }, { 5, 1318 }, { 6, 1317 }, { 7, 1316 }, { 10, 1320 }, { 12, 1324 },
    { 13, 1325 }, { 14, 1326 }, { 15, 1327 }, { 16, 1328 }, { 17, 1329 }, { 18, 1330 }, { 19, 1331 }, { 21, 1333 },
    { 22, 1334 }, { 28, 85985 }, { 29, 88053 }, { 30, 88053 },
};
const TextId   TEXT_BAN_TIMED   = 1323;
// This kind is special only in the timed form. Past the limit it has no row in s_banPermanent and
// gets TEXT_BAN_PERMANENT.
const uint32_t BAN_KIND_NESTED  = 25;
const TextId   TEXT_BAN_NESTED  = 79423;
const TextId   TEXT_BAN_NESTED_PARAM = 81877;
// Compared with "greater than": 8759 hours is still timed, 8760 (365 * 24) is permanent.
const uint32_t BAN_HOURS_MAX    = 8759;     // a year; more is permanent

// The login library's sub-codes: runs in which the sub-code and its text id rise together.
struct SubCodeRun {
    // Both ends belong to the run, and text is the id for first; the rest follow by their distance
    // from it.
    uint16_t first;
    uint16_t last;
    TextId   text;
};
// The runs do not overlap, so a sub-code matches one at most. Between them are gaps, such as 1033
// to 1035, whose sub-codes have no text. A new run must have text ids that rise in step with its
// sub-codes, or be split.
const SubCodeRun s_subCodeRuns[] = {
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

//===========================================================================
// Category texts
//===========================================================================
struct CategoryText {
    // What GetCategoryText hands to UiErrorAddAddresses: the error's text, and the address still
    // to be added to it. The address is null when the record has none or when the text already
    // shows it; otherwise it points into the storage the caller passed.
    const CodedString * text;
    const ExeAddr *     address;
};

// Codes with texts that carry the record's text at 4 (up to end, 0: the record's end).
const CodedString * TextAt4 (const Record & record, unsigned end, uint32_t code, const CodeText table[],
                             unsigned count) {
    // The table says which codes carry a text in the record. A code without a row falls back to
    // its general text, and the record's text is not read.
    const TextId id = Find(table, count, code, 0);
    if (!id)
        return UiErrorGetCodeText(code);
    wchar_t text[TEXT_CHARS_MAX];
    return WithText(id, ReadText(record, 4, end, text));
}

// Picks the text of a login error, special cases first and the general table last. The address
// goes back through the out parameter, pointing into storage, and may be cleared on the way.
const CodedString * LoginText (const Record & record, uint32_t code, ExeAddr * storage, const ExeAddr ** address) {
    *address = ReadAddress(record, 212, storage);
    static const CodeText s_plain[] = {
        { 18, 1280 }, { 32, 1261 }, { 249, 1272 }, { 224, 81871 }, { 226, 82873 }, { 227, 89055 },
    };
    static const CodeText s_withText[] = { { 21, 1277 }, { 244, 99708 } };
    if (code == CODE_SERVER) {
        bool shown = false;
        const CodedString * text = UiErrorGetServerText((int32_t)ReadU32(record, 236), *address, &shown);
        // The server text has taken the address in already; left set, UiErrorAddAddresses would
        // show it a second time.
        if (shown)
            *address = nullptr;
        return text;
    }
    if (TextId id = Find(s_plain, ARRSIZE(s_plain), code, 0))
        return TextFromId(id);
    // Find serves only as a test here; TextAt4 looks the row up again for its id. The text may run
    // up to 212, where the address begins.
    if (Find(s_withText, ARRSIZE(s_withText), code, 0))
        return TextAt4(record, 212, code, s_withText, ARRSIZE(s_withText));
    // Must come before the general lookup, where 45 also has a row: that would give the text
    // without a duration. The minutes are at 320 and the kind at 324.
    if (code == 45)
        return UiErrorGetBanText(ReadU32(record, 320), ReadU32(record, 324));
    for (const CodeNested & row : s_loginNested)
        if (row.code == code)
            return Nested(row);
    return UiErrorGetCodeText(code);
}

// Category 14's server-side error location, when there is one.
const CodedString * AppendLocation (const Record & record, const CodedString text[]) {
    // Zero here, which is also what a record too short for the field gives, means there is no
    // location and the text stays as it is.
    const int16_t first = (int16_t)ReadU16(record, 240);
    if (!first)
        return text;
    wchar_t line[LOCATION_CHARS];
    // The first and last numbers are signed and the middle two are not, so a stored 0xFFFF shows
    // as -1 at the ends and as 65535 between. At its longest the line has 29 characters, well
    // within LOCATION_CHARS.
    StrPrintf(line, ARRSIZE(line), L"\n\n[%d:%u:%u:%d]", (int)first, (unsigned)ReadU16(record, 242),
        (unsigned)ReadU16(record, 244), (int)(int16_t)ReadU16(record, 246));
    return TextConcat(text, Literal(line));
}

// Each category has its own record layout, so the offsets of text and address are chosen here;
// just the code at 0 is common to them. Storage belongs to the caller because the returned address
// may point into it.
CategoryText GetCategoryText (uint32_t category, const Record & record, uint32_t code, ExeAddr * storage) {
    wchar_t text[TEXT_CHARS_MAX];
    static const CodeText s_category18[] = { { 21, 1277 }, { 67, 1278 } };
    static const CodeText s_category37[] = { { 25, 1273 }, { 29, 1274 }, { 31, 1275 } };
    static const CodeText s_category203[] = { { 25, 1273 }, { 29, 1274 }, { 31, 1275 }, { 232, 88054 },
                                              { 235, 87738 } };
    switch (category) {
        // The text field lies between 24 and 152, 64 characters at most, and the address follows
        // directly after it.
        case 13:
            return { code == 22 ? WithText(TEXT_WITH_TEXT, ReadText(record, 24, 152, text)) : UiErrorGetCodeText(code),
                     ReadAddress(record, 152, storage) };
        case 14: {
            const ExeAddr * address;
            const CodedString * coded = LoginText(record, code, storage, &address);
            return { AppendLocation(record, coded), address };
        }
        // The text starts at 132 and runs to the record's end. No address is read for this
        // category.
        case 16:
            if (code == 22)
                return { WithText(TEXT_WITH_TEXT, ReadText(record, 132, 0, text)), nullptr };
            return { code == 70 ? TextFromId(1252) : UiErrorGetCodeText(code), nullptr };
        case 18:
            if (code == 68)
                return { TextFromId(1269), nullptr };
            return { TextAt4(record, 0, code, s_category18, ARRSIZE(s_category18)), nullptr };
        case 22:
            return { UiErrorGetCodeText(code), ReadAddress(record, 4, storage) };
        // Code 19 has two texts, chosen by whether the word at 12 is set. A record too short for
        // that word takes the 1289 form.
        case 29: {
            const CodedString * coded = code == 19 ? TextFromId(ReadU32(record, 12) ? 1290 : 1289)
                : code == 33 ? TextFromId(1291) : UiErrorGetCodeText(code);
            return { coded, ReadAddress(record, 56, storage) };
        }
        case 30:
            return { UiErrorGetCodeText(code), ReadAddress(record, 12, storage) };
        case 35: {
            const ExeAddr * address = ReadAddress(record, 60, storage);
            if (code != CODE_SERVER)
                return { UiErrorGetCodeText(code), address };
            // The territory comes from the account, not from the record as in LoginText. The
            // address is again dropped once the text shows it.
            bool shown = false;
            const CodedString * coded = UiErrorGetServerText((int32_t)NetCliGetAccountTerritory(), address, &shown);
            return { coded, shown ? nullptr : address };
        }
        case 37:
            return { TextAt4(record, 0, code, s_category37, ARRSIZE(s_category37)), nullptr };
        case 203:
            return { TextAt4(record, 0, code, s_category203, ARRSIZE(s_category203)), nullptr };
        // A category without a case here still gets the general text of its code, with no address.
        default:
            return { UiErrorGetCodeText(code), nullptr };
    }
}

// These categories share one layout, the code at 0 and a possible sub-code at 4, which
// UiErrorGetPortalText reads.
bool IsPortalCategory (uint32_t category) {
    return category == 55 || category == 59 || category == 60;
}

//===========================================================================
// Frames
//===========================================================================
// The coded text a frame procedure was created with (its create param's first word).
const CodedString * CreateText (void * data) {
    // Two steps lead to the text: data points to the create param, and the param is the one-entry
    // array from CreateFrame. Either may be null, and UiErrorCreateRetry passes an entry that is
    // null itself; the result is then null.
    const CodedString * const * param = data ? *(const CodedString * const * const *)data : nullptr;
    return param ? *param : nullptr;
}

FrameId CreateFrame (FrameId parent, uint32_t childCode, uint32_t styles, FrameProc proc, const CodedString text[]) {
    // The array CreateText reads back. It lives on this stack frame, so a procedure that needs the
    // text takes it while handling its creation message, as UiErrorDlgProc does.
    const CodedString * param[1] = { text };
    return FrameCreate(parent, styles, childCode, proc, param, nullptr);
}

void CreateInner (FrameId frame, uint32_t styles, FrameProc proc, const CodedString text[]) {
    // Text 0 stands in for a missing text, so the inner procedure does not receive a null one.
    const FrameId inner = CreateFrame(frame, UI_ERROR_CHILD_DIALOG, styles, proc, text ? text : TextFromId(0));
    FrameActivate(inner);
}

// Passes the inner dialog's answer on as the parent's notification and ends the frame.
void Answer (FrameId frame, uint32_t notifyId) {
    // The parent hears first and may destroy this frame while handling the answer. The frame is
    // therefore checked again before it is destroyed here.
    FrameNotifyParent(frame, notifyId, 0, 0);
    if (FrameIsValid(frame) && !FrameIsDestroying(frame))
        FrameDestroy(frame);
}

// What the three frames share: the inner dialog's activation, and its notifications
// mapped to the parent's (0: not passed on).
uint32_t FrameCommon (const FrameMsgHdr & hdr, void * data, void * result, uint32_t done, uint32_t other) {
    switch (hdr.msgId) {
        case FRAME_MSG_ACTIVATE:
            if (data)
                if (FrameId inner = FrameGetChild(hdr.frameId, UI_ERROR_CHILD_DIALOG))
                    FrameActivate(inner);
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // Notifications from another child go to FrameDefProc unchanged.
            if (notify.childCode != UI_ERROR_CHILD_DIALOG)
                break;
            // The caller says which inner notification counts as which answer, since the inner
            // dialogs number theirs differently. After Answer the frame may be gone, so the
            // function returns at once and does not go on to FrameDefProc.
            if (notify.notifyId == done) {
                Answer(hdr.frameId, UI_ERROR_NOTIFY_DONE);
                return 0;
            }
            if (notify.notifyId == other) {
                Answer(hdr.frameId, UI_ERROR_NOTIFY_OTHER);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

//===========================================================================
// Texts
//===========================================================================
const CodedString * UiErrorGetCodeText (uint32_t code) {
    // The nested texts are tried first because the plain table has no rows for their codes, and
    // the lookup below would give the generic error text.
    for (const CodeNested & row : s_codeNested)
        if (row.code == code)
            return Nested(row);
    return TextFromId(Find(s_codeTexts, ARRSIZE(s_codeTexts), code, UI_TEXT_ERROR_GENERIC));
}

// Adds up to two addresses to a text: the one from the record and, for a lost connection, that of
// the mission server. With neither, the text comes back unchanged.
const CodedString * UiErrorAddAddresses (uint32_t code, const ExeAddr * address, const CodedString text[]) {
    ASSERT(text);
    static const ExeAddr s_zero = {};
    // An all-zero address counts as none, so callers need not filter it.
    if (address && !memcmp(address, &s_zero, sizeof(s_zero)))
        address = nullptr;
    ExeAddr server;
    const ExeAddr * second = nullptr;
    if (code == CODE_CONN_LOST) {
        MissionCliGetServerBlock(&server);
        // The server's address is used only when it is set and differs from the record's. For code
        // 7, record address A and server B show both, while A and A show A once.
        if (memcmp(&server, &s_zero, sizeof(s_zero)) && (!address || memcmp(&server, address, sizeof(server))))
            second = &server;
    }
    // A lone server address moves to the first place, so the one-address text below serves it too.
    if (!address) {
        address = second;
        second = nullptr;
    }
    if (address && second)
        return TextEncode(TEXT_TWO_ADDRESSES, TEXT_PARAM_CODED_FIRST, text, TEXT_PARAM_CODED_FIRST + 1,
            AddressText(*address), TEXT_PARAM_CODED_FIRST + 2, AddressText(*second), 0);
    if (address)
        return TextEncode(TEXT_ONE_ADDRESS, TEXT_PARAM_CODED_FIRST, text, TEXT_PARAM_CODED_FIRST + 1,
            AddressText(*address), 0);
    return text;
}

// Names the server's territory and, if there is one, its address. Shown tells the caller that the
// address is already in the text and must not be passed on to UiErrorAddAddresses.
const CodedString * UiErrorGetServerText (int32_t territory, const ExeAddr * address, bool * shown) {
    ASSERT(shown);
    static const ExeAddr s_zero = {};
    const CodedString * name = TextFromId(UiGetTerritoryTextId(territory));
    *shown = address && memcmp(address, &s_zero, sizeof(s_zero));
    if (*shown)
        return TextEncode(TEXT_SERVER_ADDRESS, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1,
            AddressText(*address), TEXT_PARAM_CODED_FIRST + 2, TextFromId(TEXT_SERVER_SUFFIX), 0);
    return TextEncode(TEXT_SERVER, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1,
        TextFromId(TEXT_SERVER_SUFFIX), 0);
}

// Builds a suspension's text from the minutes left and its kind: no minutes give a fixed text,
// more than BAN_HOURS_MAX the permanent form, and anything between the timed form with its hours.
const CodedString * UiErrorGetBanText (uint32_t minutes, uint32_t kind) {
    if (!minutes)
        return TextFromId(TEXT_BAN_NONE);
    // In 64 bits: a server's huge duration must not wrap into a short one.
    const uint64_t hours = ((uint64_t)minutes + 59) / 60;
    if (hours > BAN_HOURS_MAX)
        return TextFromId(Find(s_banPermanent, ARRSIZE(s_banPermanent), kind, TEXT_BAN_PERMANENT));
    if (kind == BAN_KIND_NESTED)
        return TextEncode(TEXT_BAN_NESTED, TEXT_PARAM_CODED_FIRST, TextFromId(TEXT_BAN_NESTED_PARAM),
            TEXT_PARAM_NUM_FIRST, (unsigned)hours, 0);
    // The cast loses nothing, as hours is at most 8759 here.
    return TextEncode(Find(s_banTimed, ARRSIZE(s_banTimed), kind, TEXT_BAN_TIMED), TEXT_PARAM_NUM_FIRST,
        (unsigned)hours, 0);
}

// Sub-code 1010 falls into the run from 1009 with text 39388 and gives 39388 + 1 = 39389. The
// result 0 means no text is known.
TextId UiErrorGetSubCodeTextId (uint32_t subCode) {
    for (const SubCodeRun & run : s_subCodeRuns)
        if (subCode >= run.first && subCode <= run.last)
            return run.text + (subCode - run.first);
    return 0;
}

// The text of a portal error. The error code returned is the record's code or, for the two codes
// with sub-codes, the joined number; UiErrorShow passes it on to be displayed.
const CodedString * UiErrorGetPortalText (const void * record, unsigned bytes, uint32_t * errorCode) {
    ASSERT(errorCode);
    const Record r = { (const uint8_t *)record, bytes };
    const uint32_t code = ReadU32(r, 0);
    *errorCode = code;
    const CodedString * text;
    if (code == CODE_PORTAL_LOCKED)
        text = TextFromId(40825);
    else if (code == CODE_PORTAL_BUSY)
        text = TextFromId(41252);
    else if (code == CODE_PORTAL_SUB_A || code == CODE_PORTAL_SUB_B) {
        const uint32_t subCode = ReadU32(r, 4);
        *errorCode = code * PORTAL_SUB_SCALE + subCode;
        const TextId id = UiErrorGetSubCodeTextId(subCode);
        // An unknown sub-code is logged and the outer code's text is used. The joined number still
        // goes to the caller, so the sub-code is not lost from the dialog.
        if (!id)
            LogMsg(2, "Login library error %u: sub-code %u unknown", code, subCode);
        text = id ? TextFromId(id) : UiErrorGetCodeText(code);
    }
    else
        text = UiErrorGetCodeText(code);
    // Portal records give no address of their own, but code 7 can still have the mission server's
    // added.
    return UiErrorAddAddresses(*errorCode, nullptr, text);
}

// The entry point for an error record: finds the text by category and code, adds the addresses,
// and returns the code to display. Portal categories go their own way because their code may be a
// joined one.
const CodedString * UiErrorGetText (uint32_t category, const void * record, unsigned bytes, uint32_t * errorCode) {
    ASSERT(errorCode);
    if (IsPortalCategory(category))
        return UiErrorGetPortalText(record, bytes, errorCode);
    const Record r = { (const uint8_t *)record, bytes };
    const uint32_t code = ReadU32(r, 0);
    *errorCode = code;
    // Must stay in scope until UiErrorAddAddresses has run, as text.address may point to it.
    ExeAddr storage;
    const CategoryText text = GetCategoryText(category, r, code, &storage);
    return UiErrorAddAddresses(code, text.address, text.text);
}

const CodedString * UiErrorAppendCode (const CodedString text[], uint32_t code) {
    wchar_t number[16];
    // At least three digits: 7 becomes 007, while a joined code such as 1751010 is shown in full.
    // The ten digits of the largest code fit the buffer.
    StrPrintf(number, ARRSIZE(number), L"%03u", code);
    // The number goes in as the second string parameter, STR_FIRST + 1, and not as a numeric one,
    // which keeps its leading zeros.
    return TextEncode(UI_TEXT_ERROR_CODE, TEXT_PARAM_CODED_FIRST, text, TEXT_PARAM_STR_FIRST + 1, number, 0);
}

//===========================================================================
// Frames
//===========================================================================
FrameId UiMessageBoxCreate (FrameId parent, uint32_t childCode, const CodedString coded[], bool longText, bool wide) {
    // These bits are the frame's own styles; UiErrorDlgProc translates them into those of the
    // inner dialog. Unlike UiErrorCreate, this adds no error code to the text.
    const uint32_t styles = UI_ERROR_STYLE | (longText ? UI_ERROR_STYLE_LONG : 0) | (wide ? UI_ERROR_STYLE_WIDE : 0);
    return CreateFrame(parent, childCode, styles, UiErrorDlgProc, coded);
}

FrameId UiErrorCreateRetry (FrameId parent, uint32_t childCode) {
    return CreateFrame(parent, childCode, UI_ERROR_STYLE_FILL, UiErrorRetryDlgProc, nullptr);
}

// Chooses the dialog by code. Code 14 asks for the login again and ignores the text; 104 is a
// question and shows the text without its number; the rest get the number appended, and 227 also
// the wide form.
FrameId UiErrorCreate (FrameId parent, uint32_t childCode, const CodedString text[], uint32_t code) {
    if (code == CODE_RETRY)
        return UiErrorCreateRetry(parent, childCode);
    if (code == CODE_QUESTION)
        return CreateFrame(parent, childCode, UI_ERROR_STYLE, UiErrorQuestionDlgProc, text);
    return CreateFrame(parent, childCode, code == CODE_WIDE ? UI_ERROR_STYLE | UI_ERROR_STYLE_WIDE : UI_ERROR_STYLE,
        UiErrorDlgProc, UiErrorAppendCode(text ? text : TextFromId(0), code));
}

// The code handed on is the one UiErrorGetText returned, so a portal error's dialog shows the
// joined number.
FrameId UiErrorShow (FrameId parent, uint32_t childCode, uint32_t category, const void * record, unsigned bytes) {
    uint32_t code = 0;
    const CodedString * text = UiErrorGetText(category, record, bytes, &code);
    return UiErrorCreate(parent, childCode, text, code);
}

FrameId UiErrorShowCode (FrameId parent, uint32_t childCode, uint32_t code) {
    // There is no record here, so no address is added, not even the server's for code 7.
    return UiErrorCreate(parent, childCode, UiErrorGetCodeText(code), code);
}

FrameId UiErrorCreateForCategory (FrameId parent, uint32_t childCode, uint32_t code, const wchar_t param[]) {
    static const CodeText s_texts[] = { { 25, TEXT_CATEGORY_25 }, { 29, TEXT_CATEGORY_29 }, { 31, TEXT_CATEGORY_31 } };
    // The param is used only for the codes in this table; for others it is ignored and the general
    // text is shown. A null param counts as an empty text.
    const TextId id = Find(s_texts, ARRSIZE(s_texts), code, 0);
    const CodedString * text = id ? WithText(id, param ? param : L"") : UiErrorGetCodeText(code);
    // Appended before the dialog is chosen, so the question form shows its number here, while in
    // UiErrorCreate it does not.
    text = UiErrorAppendCode(text, code);
    if (code == CODE_QUESTION)
        return CreateFrame(parent, childCode, UI_ERROR_STYLE_FILL, UiErrorQuestionDlgProc, text);
    return CreateFrame(parent, childCode, UI_ERROR_STYLE_FILL, UiErrorDlgProc, text);
}

uint32_t UiErrorDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The long style swaps the inner base style and the wide style is added afterwards, so
            // the two can be combined.
            uint32_t styles = hdr.styles & UI_ERROR_STYLE_LONG ? INNER_STYLE_LONG : INNER_STYLE;
            if (hdr.styles & UI_ERROR_STYLE_WIDE)
                styles |= INNER_STYLE_WIDE;
            CreateInner(hdr.frameId, styles, UiCtlMsgDlgProc, CreateText(data));
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // Handled before FrameCommon because a link is no answer: the page opens, and the
            // dialog stays with nothing sent to the parent.
            if (notify.childCode == UI_ERROR_CHILD_DIALOG && notify.notifyId == INNER_NOTIFY_LINK) {
                // Links count from 1 and the table from 0: link 1 opens entry 17 and link 9 entry
                // 12. Both bounds are checked because a 0 would otherwise index before the table.
                if (notify.value1 >= 1 && notify.value1 <= ARRSIZE(s_linkUrls))
                    UiOpenUrl(s_linkUrls[notify.value1 - 1]);
                else
                    LogMsg(2, "Error dialog link %u has no page", (unsigned)notify.value1);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameCommon(hdr, data, result, INNER_NOTIFY_DONE, 0);
}

// Uses the same inner dialog as UiErrorDlgProc but reads its answers the other way round: there
// notification 10 becomes the parent's done, here it becomes the other answer and 7 becomes done.
// Keep this in mind when changing the arguments to FrameCommon.
uint32_t UiErrorQuestionDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        // Its buttons read OK (text 23) and Cancel (text 24).
        CreateInner(hdr.frameId, INNER_STYLE_QUESTION, UiCtlMsgDlgProc, CreateText(data));
        return 0;
    }
    // Done (10) is the parent's 7, the other answer (7) its 6.
    return FrameCommon(hdr, data, result, INNER_NOTIFY_OTHER, INNER_NOTIFY_DONE);
}

uint32_t UiErrorRetryDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        // The login-again dialog, the password asked anew, in the standard dialog's frame.
        CreateInner(hdr.frameId, INNER_STYLE_RETRY, ActDlgAuthProc, nullptr);
        // The class can be added only once the inner dialog exists. CreateInner returns no id, so
        // the dialog is fetched again by its child code.
        FrameAddClass(FrameGetChild(hdr.frameId, UI_ERROR_CHILD_DIALOG), UiCtlDlgProc, 0);
        return 0;
    }
    // The login-again dialog's 6 (logged in) is the parent's 7, its 7 (cancelled) the parent's 6.
    return FrameCommon(hdr, data, result, UI_ERROR_NOTIFY_OTHER, UI_ERROR_NOTIFY_DONE);
}
