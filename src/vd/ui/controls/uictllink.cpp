// The web link and the URL label (see uictlsmall.h).
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/controls/uictlinstance.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/controls.h"
#include "engine/text/text.h"
#include "vd/const/constmission.h"
#include "vd/ui/ui.h"
#include "vd/ui/uitip.h"

namespace {

//===========================================================================
// Web link
//===========================================================================
const uint32_t LINK_CHILD_LABEL       = 0;
const TextId   LINK_LABEL_TEXT        = 3;
const TextId   LINK_TIP_TEXT          = 8;      // "%str1%"
const uint32_t LINK_TIP_STYLES        = 8192;
// The URL id a new link starts with, so that its tip and its click have an address before any
// message sets one.
const unsigned LINK_DEFAULT_URL       = 4;
const uint32_t LINK_PLACE_FLAGS       = 0xC4;
const float    LINK_TALL_EXTRA        = 8;
const uint32_t LINK_LABEL_CLICKED     = 6;
const uint32_t LINK_LABEL_PRESSED     = 8;
// The tip leaves out the scheme; the secure one too, or a wiki address, cut at its
// first "/", would read "https:".
const char * const TIP_SCHEMES[]      = { "http://", "https://" };

// Holds what the link points to, while the text shown is a child button. Messages change the
// target through LinkSet, which renews the tip; a click builds the address afresh from the same
// fields.
struct LinkRecord : public UiCtlInstance {
    void     OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    EUiLinkType      type = UI_LINK_URL;
    TArray<wchar_t>  guildName;     // terminated while the type is UI_LINK_GUILD
    // Its meaning follows type: a URL id, or the number of a quest, map, skill or profession. A
    // guild link leaves it 0.
    uint32_t         value = LINK_DEFAULT_URL;
    uint32_t         variant = 0;
};

FrameId LinkLabel (const LinkRecord & link) {
    return FrameGetChild(link.m_frameId, LINK_CHILD_LABEL);
}

// The name is lent, not copied: the result is good just until the record's guildName changes or
// the record dies. Without a stored name it is the empty string, not null.
UiCtlLink LinkOf (const LinkRecord & rec) {
    return { rec.type, rec.value, rec.variant, rec.guildName.Count() ? rec.guildName.Ptr() : L"" };
}

// Runs after each change of target. It needs the label, to which the tip belongs, and does nothing
// without one.
void LinkUpdateTip (const LinkRecord & rec) {
    const FrameId label = LinkLabel(rec);
    if (!label)
        return;
    char address[UI_CTLLINK_ADDRESS_CHARS];
    UiCtlWebLinkAddress(LinkOf(rec), ARRSIZE(address), address);
    char tip[UI_CTLLINK_ADDRESS_CHARS];
    UiCtlWebLinkTipAddress(address, ARRSIZE(tip), tip);
    // As many wide characters as the tip has bytes is enough, because no UTF-8 sequence decodes to
    // more units than it has bytes.
    wchar_t wide[UI_CTLLINK_ADDRESS_CHARS];
    StrFromUtf8(wide, tip, ARRSIZE(wide));
    const CodedString * coded = TextEncode(LINK_TIP_TEXT, TEXT_PARAM_STR_FIRST, wide, 0);
    // The size is in bytes and counts the terminator: a coded string of 5 characters passes 6 *
    // sizeof(wchar_t).
    FrameSetTip(label, LINK_TIP_STYLES, UiTipProc, coded, (StrLen(coded) + 1) * (unsigned)sizeof(wchar_t));
}

// A value from a caller that took it from a server: out of range, it is logged and the
// link stays as it was.
bool LinkValueValid (EUiLinkType type, uint32_t value, uint32_t variant) {
    // The upper limits are exclusive. URL ids also exclude URL_ID_NONE, and the variant matters
    // for maps alone. LinkSet tests a guild's name itself, so the guild case here does not judge
    // the name.
    switch (type) {
        case UI_LINK_URL:        return value != URL_ID_NONE && value < URL_IDS;
        case UI_LINK_QUEST:      return value < UI_CTLLINK_CHALLENGES;
        case UI_LINK_GUILD:      return true;
        case UI_LINK_MAP:        return value < CONST_MAPS && variant < UI_CTLLINK_MAP_VARIANTS;
        case UI_LINK_SKILL:      return value < UI_CTLLINK_SKILLS;
        case UI_LINK_PROFESSION: return value < UI_CTLLINK_PROFESSIONS;
        default:                 return false;
    }
}

void LinkSet (LinkRecord * rec, EUiLinkType type, uint32_t value, uint32_t variant, const wchar_t guildName[]) {
    // Checked before anything is written, so a refused call leaves type, value, name and tip
    // together as they were. A guild needs a name that is neither null nor empty; the other types
    // need a value in range.
    if (type == UI_LINK_GUILD ? !guildName || !guildName[0] : !LinkValueValid(type, value, variant)) {
        LogMsg(2, "Web link %u value %u/%u out of range", (unsigned)type, value, variant);
        return;
    }
    if (type != rec->type) {
        // A link that stops being a guild link drops its name, so LinkOf hands out an empty one
        // for the other types.
        rec->guildName.Clear();
        rec->value = 0;
        rec->variant = 0;
    }
    rec->type = type;
    rec->value = value;
    rec->variant = variant;
    if (type == UI_LINK_GUILD)
        rec->guildName.Assign(guildName, StrLen(guildName) + 1);
    // Comes last because the tip is built from the fields just written.
    LinkUpdateTip(*rec);
}

// Plain ASCII ranges, so each byte from 128 up fails the test and a letter outside ASCII is
// escaped byte by byte.
bool IsUnreserved (unsigned char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '-'
        || ch == '.' || ch == '_' || ch == '~';
}

// The guild's page name: blanks as "_", UTF-8, every byte but the unreserved ones as
// "%XX"; never half an escape when cut to chars - 1 characters.
void GuildPageName (const wchar_t name[], unsigned chars, char out[]) {
    static const char s_hex[] = "0123456789ABCDEF";
    TArray<wchar_t> joined;
    // Works on a copy, since the blanks are replaced in place and the caller's name is const.
    joined.Assign(name, StrLen(name) + 1);
    for (unsigned i = 0; i < joined.Count(); ++i) {
        if (joined[i] == L' ')
            joined[i] = L'_';
    }
    TArray<char> utf8;
    utf8.SetCount(StrUtf8Bytes(joined.Ptr()));
    StrToUtf8(utf8.Ptr(), joined.Ptr(), utf8.Count());
    unsigned used = 0;
    for (const char * p = utf8.Ptr(); *p; ++p) {
        // Unsigned before the shift: as a signed char the byte 0xC3 would be negative and index in
        // front of s_hex. Unsigned it gives 12 and 3, so "%C3".
        const unsigned char ch = (unsigned char)*p;
        if (IsUnreserved(ch)) {
            if (used + 1 >= chars)
                break;
            out[used++] = (char)ch;
            continue;
        }
        // An escape needs three places and the terminator one. With chars = 4 and nothing written
        // it just fits; with one character already out the loop stops.
        if (used + 3 >= chars)
            break;
        out[used++] = '%';
        out[used++] = s_hex[ch >> 4];
        out[used++] = s_hex[ch & 15];
    }
    out[used] = 0;
}

// A long name's address is cut to fit, but never inside an escape: a browser would send
// the half escape's "%" as it stands.
void DropCutEscape (char address[]) {
    // A whole escape has its "%" three places from the end, so just the last two are looked at.
    // "ab%4" and "ab%" are both cut to "ab", while "ab%41" stays as it is.
    const unsigned length = StrLenA(address);
    for (unsigned back = 1; back <= 2 && back <= length; ++back) {
        if (address[length - back] == '%') {
            address[length - back] = 0;
            return;
        }
    }
}

// The create param is ignored: a link begins with its default URL and is pointed elsewhere by
// messages. The label must exist before LinkUpdateTip, which otherwise returns without setting a
// tip.
void LinkRecord::OnCreate (void *) {
    const CodedString * text = TextFromId(LINK_LABEL_TEXT);
    FrameCreate(m_frameId, 0, LINK_CHILD_LABEL, CtlTextBtnProc, &text, nullptr);
    // OnMsg builds the tip again when this message comes.
    FrameSubscribeMsg(m_frameId, FRAME_MSG_FONT_SET);
    LinkUpdateTip(*this);
}

// The link's own messages, and the measuring, are answered here and return. Notifications, layout
// and font changes are acted on and then passed to UiCtlInstance::OnMsg.
uint32_t LinkRecord::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_CTLLINK_MSG_URL:
        case UI_CTLLINK_MSG_QUEST:
        case UI_CTLLINK_MSG_SKILL:
        case UI_CTLLINK_MSG_PROFESSION: {
            // Indexed by the distance of the message id from UI_CTLLINK_MSG_URL, so the order must
            // follow the ids. The UI_LINK_TYPES entries fill places that these four cases do not
            // use; LinkValueValid would refuse that type.
            static const EUiLinkType s_types[] = { UI_LINK_URL, UI_LINK_QUEST, UI_LINK_TYPES, UI_LINK_TYPES,
                UI_LINK_SKILL, UI_LINK_PROFESSION };
            // The value travels in the data pointer itself, not behind it, so it must not be
            // dereferenced.
            LinkSet(this, s_types[hdr.msgId - UI_CTLLINK_MSG_URL], (uint32_t)(uintptr_t)data, 0, nullptr);
            return 0;
        }
        case UI_CTLLINK_MSG_GUILD:
            LinkSet(this, UI_LINK_GUILD, 0, 0, (const wchar_t *)data);
            return 0;
        case UI_CTLLINK_MSG_MAP: {
            const UiCtlLinkMap * map = (const UiCtlLinkMap *)data;
            // A null map is logged and the link kept, in the same way as LinkSet treats a value
            // out of range.
            if (!map) {
                LogMsg(2, "Web link without a map");
                return 0;
            }
            LinkSet(this, UI_LINK_MAP, map->map, map->variant, nullptr);
            return 0;
        }
        // data is the caller's array, which receives the label's text with its terminator. Without
        // a label it receives one terminator, so the caller can read it as a string either way.
        case UI_CTLLINK_MSG_GET_TEXT: {
            ASSERT(data && "decodedText");
            wchar_t text[UI_CTLLINK_ADDRESS_CHARS] = L"";
            if (const FrameId label = LinkLabel(*this))
                CtlTextBtnGetText(label, text, ARRSIZE(text));
            ((TArray<wchar_t> *)data)->Assign(text, StrLen(text) + 1);
            return 0;
        }
        case UI_CTLLINK_MSG_AVAILABLE:
            ASSERT(result && "pageIsAvailable");
            *(uint32_t *)result = 1;
            return 0;
        // Changes the shown text alone; target and tip stay.
        case UI_CTLLINK_MSG_SET_LABEL:
            if (const FrameId label = LinkLabel(*this))
                CtlTextBtnSetText(label, (const wchar_t *)data);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode != LINK_CHILD_LABEL)
                break;
            // The address is built at the click, from the record, so it follows the latest target
            // and does not depend on the tip's shortened text.
            if (notify.notifyId == LINK_LABEL_CLICKED) {
                char address[UI_CTLLINK_ADDRESS_CHARS];
                UiCtlWebLinkAddress(LinkOf(*this), ARRSIZE(address), address);
                UiOpenUrlA(address);
            }
            else if (notify.notifyId == LINK_LABEL_PRESSED)
                FrameNotifyParent(hdr.frameId, UI_CTLLINK_NOTIFY_PRESSED, notify.value1, 0);
            break;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            if (const FrameId label = LinkLabel(*this)) {
                FrameRectF margins = { 0, 0, layout.width, layout.height };
                FrameSetMargins(label, LINK_PLACE_FLAGS, &margins, nullptr);
            }
            break;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            if (const FrameId label = LinkLabel(*this)) {
                FrameMeasure(label, measure.answer, { measure.width, measure.height });
                // The tall style adds 8 to the label's own height: 20 becomes 28. The return keeps
                // FrameDefProc from seeing the message after the answer is written.
                if (hdr.styles & UI_CTLLINK_STYLE_TALL)
                    measure.answer->h += LINK_TALL_EXTRA;
            }
            return 0;
        }
        case FRAME_MSG_FONT_SET:
            LinkUpdateTip(*this);
            break;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

//===========================================================================
// URL label
//===========================================================================
const struct UrlRow {
    uint8_t urlId;
    TextId  textId;
} s_urlInfo[] = {
    { 26, 40153 }, { 27, 13 },    { 28, 14 },    { 29, 16 },    { 30, 15 },    { 31, 40153 }, { 32, 13 },
    { 33, 89069 }, { 34, 16 },    { 35, 15 },    { 36, 15 },    { 4, 12 },     { 8, 31412 },  { 17, 59044 },
    { 40, 87515 }, { 41, 87516 }, { 42, 87517 }, { 43, 87518 }, { 44, 87519 }, { 45, 87520 }, { 46, 87521 },
    { 47, 87522 }, { 48, 87523 }, { 49, 87524 }, { 50, 87524 }, { 51, 87523 },
};
static_assert(ARRSIZE(s_urlInfo) == UI_CTLURL_ROWS, "s_urlInfo out of step with UI_CTLURL_ROWS");

const uint32_t URL_CLICKED = 6;

// The base's create param for the frame being made: a word holding the label.
const CodedString * s_baseLabel;

} // namespace

//===========================================================================
// Web link
//===========================================================================
void UiCtlWebLinkAddress (const UiCtlLink & link, unsigned chars, char address[]) {
    // At least one character of room is required. A URL id is looked up directly; every other type
    // is first turned into a page name and then built into a wiki search address.
    ASSERT(chars && address);
    if (link.type == UI_LINK_URL) {
        UrlGet(link.value, chars, address);
        ASSERT(address[0] && "urlText[0]");
        return;
    }
    char page[UI_CTLLINK_ADDRESS_CHARS];
    switch (link.type) {
        case UI_LINK_QUEST:
            StrPrintfA(page, ARRSIZE(page), "Game_link:Quest_%u", link.value);
            break;
        case UI_LINK_GUILD: {
            // The length of "Guild:", 6, is both the offset at which the name starts and the room
            // it takes from the buffer.
            const unsigned prefix = (unsigned)StrPrintfA(page, ARRSIZE(page), "Guild:");
            GuildPageName(link.guildName ? link.guildName : L"", ARRSIZE(page) - prefix, page + prefix);
            UrlBuild(URL_ID_WIKI_SEARCH, page, chars, address);
            // GuildPageName keeps its own escapes whole, but UrlBuild works to the caller's limit,
            // which may be shorter, so the finished address is checked again.
            DropCutEscape(address);
            ASSERT(address[0] && "urlText[0]");
            return;
        }
        case UI_LINK_MAP:
            // Variant 0 is the outpost, and the map's data is read just for the others: map 5 with
            // variant 0 gives "Game_link:Outpost_5".
            if (!link.variant)
                StrPrintfA(page, ARRSIZE(page), "Game_link:Outpost_%u", link.value);
            else if (ConstMissionGetClientData(link.value).mapType == UI_CTLLINK_MAP_EXPLORABLE)
                StrPrintfA(page, ARRSIZE(page), "Game_link:Explorable_%u", link.value);
            else
                StrPrintfA(page, ARRSIZE(page), "Game_link:Mission_%u", link.value);
            break;
        case UI_LINK_SKILL:
            StrPrintfA(page, ARRSIZE(page), "Game_link:Skill_%u", link.value);
            break;
        case UI_LINK_PROFESSION:
            StrPrintfA(page, ARRSIZE(page), "Game_link:Skills_for_profession_%u", link.value);
            break;
        default:
            ErrAssert("No valid case for switch variable 'linkType'", __FILE__, __LINE__);
            return;
    }
    UrlBuild(URL_ID_WIKI_SEARCH, page, chars, address);
    ASSERT(address[0] && "urlText[0]");
}

void UiCtlWebLinkTipAddress (const char address[], unsigned chars, char out[]) {
    // out may not overlap address, which is read again after out has been written.
    ASSERT(address && chars && out);
    const char * rest = address;
    for (const char * scheme : TIP_SCHEMES) {
        const unsigned length = StrLenA(scheme);
        // Compares the first length characters, ignoring case. At most one scheme is removed, and
        // an address without a known one is kept from its start.
        if (!StrCmpIA(address, scheme, length)) {
            rest = address + length;
            break;
        }
    }
    StrCopyA(out, rest, chars);
    // The test uses the full address because out has lost its scheme. A wiki tip is cut at its
    // first "/", so "host/page" becomes "host"; other addresses keep their path.
    if (UiUrlIsWiki(address)) {
        for (char * p = out; *p; ++p) {
            if (*p == '/') {
                *p = 0;
                break;
            }
        }
    }
}

uint32_t UiCtlWebLinkProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<LinkRecord>(hdr, data, result);
}

//===========================================================================
// URL label
//===========================================================================
unsigned UiCtlUrlGetUrlId (unsigned row) {
    // The row is an index from 0. Both lookups assert it, so a bad row stops here instead of
    // reading past the table.
    ASSERT(row < ARRSIZE(s_urlInfo) && "url < arrsize(s_urlInfo)");
    return s_urlInfo[row].urlId;
}

uint32_t UiCtlUrlGetTextId (unsigned row) {
    ASSERT(row < ARRSIZE(s_urlInfo) && "url < arrsize(s_urlInfo)");
    return s_urlInfo[row].textId;
}

// A plain frame procedure on top of the text button. Its whole state is the row number, kept in
// the slot in place of a pointer, so a slot of 0 means row 0 and not an empty slot;
// UiCtlInstanceGet must not be used on it.
uint32_t UiCtlUrlProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
            // Kept in a static because the base receives its address, which must still be good
            // after this case returns. Each new frame overwrites it.
            s_baseLabel = TextFromId(UiCtlUrlGetTextId((unsigned)(uintptr_t)base->createParam));
            base->baseProc = CtlTextBtnProc;
            base->baseParam = &s_baseLabel;
            return 0;
        }
        case FRAME_MSG_CREATE:
            *hdr.param = *(void **)data;
            return 0;
        case FRAME_MSG_NOTIFY:
            if (((const FrameNotifyMsg *)data)->notifyId == URL_CLICKED)
                UiOpenUrl(UiCtlUrlGetUrlId((unsigned)(uintptr_t)*hdr.param));
            break;
        case UI_CTLURL_MSG_SET_ROW: {
            const unsigned row = (unsigned)(uintptr_t)data;
            // The lookup asserts the row before the slot is written. Text and slot must change
            // together, or the label would name one page and open another.
            CtlTextBtnSetText(hdr.frameId, TextFromId(UiCtlUrlGetTextId(row)));
            *hdr.param = (void *)(uintptr_t)row;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
