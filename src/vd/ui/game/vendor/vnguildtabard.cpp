// The guild tabard page of the vendor window (service 9): the guild's cape designed on
// the player's own character and bought; its colour, pattern and emblem pickers and the
// emblem cells (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include <cstring>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vd/char/charcli.h"
#include "vd/const/constcolor.h"
#include "vd/const/constguild.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/uiart.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/gmagentdoll.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/uierror.h"

// Composes a cape from colours, a pattern and an emblem, shows it on a doll and sends it as a
// purchase. The page holds the whole design in m_cape, while each of its three pickers holds its
// own share. A picker that changes notifies the page, which answers with PICKER_MSG_WRITE so that
// the picker copies its words into m_cape; ShowDesign then passes the record to the doll and works
// out the accept button anew. A purchase sets TB_FLAG_SENT until the service answers, which blocks
// a second one. A player without a guild gets a help text and a cancel button, and joining or
// leaving a guild rebuilds the page in place.
static_assert(VN_TABARD_WORDS == GUILD_CAPE_WORDS, "a design is a cape record");
// CharCliGuildSetTabard gets m_cape as a bare pointer with no length, so the two sizes have to
// agree at compile time.
static_assert(VN_TABARD_WORDS == CHAR_TABARD_VALUES, "a design travels whole");

//===========================================================================
// Rules
//===========================================================================
void VnGuildPatternStep (uint32_t arrow, uint32_t * design, uint32_t * pattern) {
    // Large arrows step the design and leave the pattern alone. Small arrows step the pattern and
    // carry into the neighbouring design at either end, so they walk through every pair. With 10
    // designs and 4 patterns, left from design 0, pattern 0 gives design 9, pattern 3, and right
    // from there returns to 0, 0. Both indexes must be in range on entry and both tables must hold
    // at least one row, or the count minus one wraps round.
    ASSERT(design && pattern);
    const uint32_t designs = ConstGuildGetCapeShapeCount(), patterns = ConstGuildGetCapePatternCount();
    const auto back = [&] { *design = *design ? *design - 1 : designs - 1; };
    const auto forward = [&] { *design = *design + 1 < designs ? *design + 1 : 0; };
    switch (arrow) {
        case VN_ARROW_LEFT_LARGE:
            back();
            break;
        case VN_ARROW_RIGHT_LARGE:
            forward();
            break;
        case VN_ARROW_LEFT:
            if (*pattern) {
                --*pattern;
                break;
            }
            *pattern = patterns - 1;
            back();
            break;
        case VN_ARROW_RIGHT:
            if (*pattern + 1 < patterns) {
                ++*pattern;
                break;
            }
            *pattern = 0;
            forward();
            break;
        default:
            break;
    }
}

// Picks an emblem other than the current one, so that a click on the random button shows a change.
// With 10 emblems, random 23 gives index 3; if 3 is current the result is 4, and if 9 is drawn
// while current it wraps to 0. A single emblem is returned even when it is current. NO_EMBLEM as
// current matches no index. The count must not be zero, because it is the divisor.
uint32_t VnGuildEmblemRandom (uint32_t current, uint32_t random) {
    const uint32_t count = ConstGuildGetValidEmblemCount();
    const uint32_t index = random % count;
    return index == current ? (index + 1) % count : index;
}

// A guild without a cape differs from any design. Otherwise the whole record is compared, the
// guild word included, which is why the pattern picker copies that word from the current cape when
// it writes.
bool VnGuildTabardDiffers (const uint32_t design[VN_TABARD_WORDS], const GuildCape * current) {
    return !current || memcmp(design, current->words, sizeof(current->words)) != 0;
}

namespace {

// The gold the player carries: none until the server has told of the inventory (a page
// may open before it).
uint32_t GoldOnHand () {
    // With zero gold until the inventory is known, UpdateAcceptButton keeps the purchase disabled
    // for any price above zero.
    return ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0;
}

// Frames are placed from their parent's lower-left corner; the pages lay out from the top.
void Place (FrameId frame, float x, float top, float width, float height, float parentHeight) {
    FrameSetRect(frame, { x, parentHeight - top - height }, { width, height });
}

// The messages that all three pickers answer. WRITE gets the whole cape record in result and fills
// the words its picker owns; READ gets a whole record in data and ignores null. RANDOMIZE does not
// notify the page, since the page collects the new values itself.
const uint32_t PICKER_MSG_RANDOMIZE = 70, PICKER_MSG_WRITE = 71, PICKER_MSG_READ = 72;
// Sent to the page after a change by the player, to ask it to fetch the picker's words.
const uint32_t PICKER_NOTIFY_CHANGED = 6;
// Word positions within a cape record. The colour picker owns 0 to 2, the pattern picker 3, 4 and
// 6, and the emblem picker 5; together they fill the record when the page collects a random
// design.
const uint32_t CAPE_BACKGROUND = 0, CAPE_PATTERN_COLOR = 1, CAPE_EMBLEM_COLOR = 2, CAPE_DESIGN = 3, CAPE_PATTERN = 4,
               CAPE_EMBLEM = 5, CAPE_GUILD_WORD = 6;
const uint32_t BUTTON_STYLES = 0x20000;
const float    GAP = 8, ROW = 24;

// The picker's create param: the current cape, or none.
const uint32_t * CreateCape (void * data) {
    // The data of OnCreate points at a slot that holds the cape pointer, hence the double
    // indirection. Null can come from a missing slot or from a slot holding null, and callers
    // treat both as no cape.
    return data ? *(const uint32_t * const *)data : nullptr;
}

// An ordinary button with the arrow art added as a further class; kind chooses the picture, while
// code is what the parent sees in notifications. The two numberings are separate, so the pattern
// picker maps one to the other.
FrameId ArrowButton (FrameId parent, uint32_t code, uint32_t kind, const wchar_t name[]) {
    const CtlBtnCreateParam param = { nullptr };
    const FrameId button = FrameCreate(parent, BUTTON_STYLES, code, UiCtlBtnProc, (void *)&param, name);
    FrameAddClass(button, VnArrowBtnArtProc, kind);
    return button;
}

//===========================================================================
// Colour picker
//===========================================================================
enum { CP_CHILD_BACKGROUND, CP_CHILD_EMBLEM, CP_CHILD_PATTERN, CP_CHILD_BRIGHTNESS, CP_CHILD_PICK };
const uint32_t COLOR_BRIGHTNESS_DEFAULT = 8, SWATCH_COLUMNS = 4, NO_SWATCH = 0xFFFFFFFF;

// A guild colour as its two indexes, each kept within 0 to 15 by the random and slider paths. The
// cape holds them packed into one word.
struct GuildColor {
    uint32_t color;
    uint32_t brightness;
};

// Keeps three colours but edits one at a time: a radio button moves m_currColor, and the slider
// and the swatch grid are refilled from that entry. A change of slider or swatch alters that entry
// and notifies the page; a change of radio button alters no colour, so the page is not told.
class CTabardColor : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case PICKER_MSG_RANDOMIZE:
                for (GuildColor & color : m_colors) {
                    // The mask keeps the low four bits, so 0x3A becomes 10 and both indexes stay
                    // within 0 to 15.
                    color.brightness = RandGet() & 15;
                    color.color = RandGet() & 15;
                }
                // Each colour has changed, the edited one among them, so the controls would show
                // stale values without this.
                FollowCurrent();
                return 0;
            case PICKER_MSG_WRITE: {
                ASSERT(result && "tabard");
                uint32_t * cape = (uint32_t *)result;
                // The cape's order is background, pattern, emblem, whereas m_colors runs
                // background, emblem, pattern. Entries 1 and 2 therefore cross over here, and Read
                // crosses them back.
                cape[CAPE_BACKGROUND] = ConstColorPackGuild(m_colors[0].color, m_colors[0].brightness);
                cape[CAPE_EMBLEM_COLOR] = ConstColorPackGuild(m_colors[1].color, m_colors[1].brightness);
                cape[CAPE_PATTERN_COLOR] = ConstColorPackGuild(m_colors[2].color, m_colors[2].brightness);
                return 0;
            }
            case PICKER_MSG_READ:
                if (data) {
                    Read((const uint32_t *)data);
                    FollowCurrent();
                }
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        // The emblem button is created first, carries the group style and is the one checked
        // below. m_currColor must name the same child, code 1, or the first edit would go to a
        // colour that is not marked.
        Button(CP_CHILD_EMBLEM, 1029, CTLBTN_STYLE_RADIO | CTLBTN_STYLE_GROUP, L"BtnEmblem");
        Button(CP_CHILD_BACKGROUND, 1030, CTLBTN_STYLE_RADIO, L"BtnBackground");
        Button(CP_CHILD_PATTERN, 1031, CTLBTN_STYLE_RADIO, L"BtnPattern");
        FrameSendMsg(FrameGetChild(m_frameId, CP_CHILD_EMBLEM), CTLBTN_MSG_SET_CHECKED, (void *)1, nullptr);
        m_currColor = 1;
        uint32_t swatches[COLOR_COUNT_GUILD];
        // The grid starts at the default brightness; FollowCurrent at the end replaces these with
        // the brightness of the edited colour.
        for (uint32_t i = 0; i < COLOR_COUNT_GUILD; ++i)
            swatches[i] = ConstColorPackGuild(i, COLOR_BRIGHTNESS_DEFAULT);
        const GmColorPickCreate pick = { swatches, GM_COLOR_KIND_GUILD, 0, COLOR_COUNT_GUILD, SWATCH_COLUMNS, NO_SWATCH };
        FrameCreate(m_frameId, 0, CP_CHILD_PICK, GmCtlColorPickProc, (void *)&pick, L"ColorPick");
        const FrameId slider = FrameCreate(m_frameId, 0, CP_CHILD_BRIGHTNESS, UiCtlSliderProc, nullptr, L"Brightness");
        const CtlSliderRange range = { 0, (int32_t)COLOR_COUNT_GUILD_BRIGHTNESS - 1 };
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, (void *)&range, nullptr);
        // Defaults go in first, so that a guild without a cape starts from colour 0 at brightness
        // 8; a current cape then overwrites all three.
        for (GuildColor & color : m_colors)
            color = { 0, COLOR_BRIGHTNESS_DEFAULT };
        if (const uint32_t * cape = CreateCape(data))
            Read(cape);
        // Has to follow the creation of the slider and the swatch grid, because it sends messages
        // to both.
        FollowCurrent();
        FrameSetName(m_frameId, L"VnGuildTabardColor");
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case CP_CHILD_BACKGROUND:
            case CP_CHILD_EMBLEM:
            case CP_CHILD_PATTERN:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    ASSERT(notify.childCode < ARRSIZE(m_colors) && "m_currColor < arrsize(m_colors)");
                    // The radio buttons' child codes 0 to 2 serve directly as indexes into
                    // m_colors, so the order of the enum and of the array must stay the same.
                    m_currColor = notify.childCode;
                    FollowCurrent();
                }
                break;
            case CP_CHILD_BRIGHTNESS:
                if (notify.notifyId == CTL_SLIDER_NOTIFY_CHANGED || notify.notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
                    const int32_t value = (int32_t)notify.value1;
                    // The value is taken as signed before the clamp, so -3 becomes 0 rather than a
                    // huge unsigned number, and 20 becomes 15.
                    m_colors[m_currColor].brightness = value < 0 ? 0 : value > 15 ? 15 : (uint32_t)value;
                    // The slider already stands at the new value, so the swatches alone are
                    // refreshed.
                    UpdateSwatches();
                    FrameNotifyParent(m_frameId, PICKER_NOTIFY_CHANGED, 0, 0);
                }
                break;
            case CP_CHILD_PICK:
                // The bound leaves out a notification that names no swatch, such as one carrying
                // NO_SWATCH; the colour then stays as it was.
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && notify.value1 < COLOR_COUNT_GUILD) {
                    m_colors[m_currColor].color = (uint32_t)notify.value1;
                    FrameNotifyParent(m_frameId, PICKER_NOTIFY_CHANGED, 0, 0);
                }
                break;
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // A width of 280 gives (280 - 16) / 3 = 88, which puts the buttons at x 0, 96 and 192.
        const float third = (layout.width - 2 * GAP) / 3;
        // The order on screen, left to right, which is not that of the child codes.
        const uint32_t order[3] = { CP_CHILD_BACKGROUND, CP_CHILD_PATTERN, CP_CHILD_EMBLEM };
        for (unsigned i = 0; i < 3; ++i)
            Place(FrameGetChild(m_frameId, order[i]), i * (third + GAP), 0, third, ROW, layout.height);
        Place(FrameGetChild(m_frameId, CP_CHILD_BRIGHTNESS), 0, ROW + GAP, layout.width, ROW, layout.height);
        const float top = 2 * (ROW + GAP);
        // The grid is a centred square as large as the rest of the page allows. At 280 x 200 the
        // two rows above take 64, so the side is 136 and x is 72. With less than 64 of height the
        // side is negative and is replaced by zero.
        const float side = layout.height - top < layout.width ? layout.height - top : layout.width;
        Place(FrameGetChild(m_frameId, CP_CHILD_PICK), (layout.width - side) / 2, top,
            side > 0 ? side : 0, side > 0 ? side : 0, layout.height);
    }

private:
    void Button (uint32_t code, TextId text, uint32_t styles, const wchar_t name[]) {
        VnCreateButton(m_frameId, styles, code, text, name);
    }
    void Read (const uint32_t cape[VN_TABARD_WORDS]) {
        // Picked in m_colors order, not in cape order, so that index i means the same colour on
        // both sides. The low byte of each word is what gets unpacked.
        const uint32_t words[3] = { cape[CAPE_BACKGROUND], cape[CAPE_EMBLEM_COLOR], cape[CAPE_PATTERN_COLOR] };
        for (unsigned i = 0; i < 3; ++i)
            ConstColorUnpackGuild((uint8_t)words[i], &m_colors[i].color, &m_colors[i].brightness);
    }
    // The slider and the swatches show the colour being edited.
    void FollowCurrent () {
        FrameSendMsg(FrameGetChild(m_frameId, CP_CHILD_BRIGHTNESS), CTL_SLIDER_MSG_SET_VALUE,
            (void *)(uintptr_t)m_colors[m_currColor].brightness, nullptr);
        UpdateSwatches();
    }
    // Repacks each guild colour at the edited colour's brightness, so the grid previews what a
    // click would give. The chosen colour index goes along in the same message and keeps its mark
    // when the brightness moves.
    void UpdateSwatches () {
        uint32_t swatches[COLOR_COUNT_GUILD];
        for (uint32_t i = 0; i < COLOR_COUNT_GUILD; ++i)
            swatches[i] = ConstColorPackGuild(i, m_colors[m_currColor].brightness);
        const GmColorSetColors set = { swatches, m_colors[m_currColor].color };
        FrameSendMsg(FrameGetChild(m_frameId, CP_CHILD_PICK), GM_COLOR_MSG_SET_COLORS, (void *)&set, nullptr);
    }

    // Indexed by child code: 0 background, 1 emblem, 2 pattern.
    GuildColor m_colors[3] = {};
    uint32_t   m_currColor = 1;
};

//===========================================================================
// Pattern picker
//===========================================================================
enum { PP_CHILD_TEXT = 1, PP_CHILD_LEFT_LARGE, PP_CHILD_LEFT, PP_CHILD_RIGHT, PP_CHILD_RIGHT_LARGE };
const float ARROW = 21;     // the arrow art's pictures, drawn 1:1

// Holds two table indexes and no picture of the result; the doll shows what an arrow did. Clicks
// go through VnGuildPatternStep, which relies on both indexes being in range, and that is ensured
// here by the modulo on random and incoming values.
class CTabardPattern : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case PICKER_MSG_RANDOMIZE:
                m_design = RandGet() % ConstGuildGetCapeShapeCount();
                m_pattern = RandGet() % ConstGuildGetCapePatternCount();
                return 0;
            case PICKER_MSG_WRITE: {
                ASSERT(result && "tabard");
                uint32_t * cape = (uint32_t *)result;
                cape[CAPE_DESIGN] = m_design;
                cape[CAPE_PATTERN] = m_pattern;
                GuildCape current;
                // The guild word is not for the player to design, so it is carried over from the
                // guild's current cape, or is 0 without one. If it were left out, an unchanged
                // design could compare as different and be offered for sale.
                cape[CAPE_GUILD_WORD] = GuildCliGetCape(0, &current) ? current.words[CAPE_GUILD_WORD] : 0;
                return 0;
            }
            case PICKER_MSG_READ:
                if (data)
                    Read((const uint32_t *)data);
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        VnCreateText(m_frameId, 0x4000, PP_CHILD_TEXT, TextFromId(1028), L"TxtPattern");
        ArrowButton(m_frameId, PP_CHILD_LEFT_LARGE, VN_ARROW_LEFT_LARGE, L"BtnLeftLarge");
        ArrowButton(m_frameId, PP_CHILD_LEFT, VN_ARROW_LEFT, L"BtnLeft");
        ArrowButton(m_frameId, PP_CHILD_RIGHT, VN_ARROW_RIGHT, L"BtnRight");
        ArrowButton(m_frameId, PP_CHILD_RIGHT_LARGE, VN_ARROW_RIGHT_LARGE, L"BtnRightLarge");
        if (const uint32_t * cape = CreateCape(data))
            Read(cape);
        FrameSetName(m_frameId, L"VnGuldTabardPattern");
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        // Indexed by child code. The codes begin at 1 with the text, so the first two entries are
        // fillers that the range check below keeps out of use.
        static const uint32_t s_arrows[] = { 0, 0, VN_ARROW_LEFT_LARGE, VN_ARROW_LEFT, VN_ARROW_RIGHT,
                                             VN_ARROW_RIGHT_LARGE };
        if (notify.childCode < PP_CHILD_LEFT_LARGE || notify.childCode > PP_CHILD_RIGHT_LARGE)
            return;
        VnGuildPatternStep(s_arrows[notify.childCode], &m_design, &m_pattern);
        FrameNotifyParent(m_frameId, PICKER_NOTIFY_CHANGED, 0, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        Place(FrameGetChild(m_frameId, PP_CHILD_LEFT_LARGE), 0, 0, ARROW, ARROW, layout.height);
        Place(FrameGetChild(m_frameId, PP_CHILD_LEFT), ARROW + 2, 0, ARROW, ARROW, layout.height);
        // The text fills what the two arrow pairs leave. At width 280 it starts at 50 and is 280 -
        // 84 - 16 = 180 wide, ending 6 short of the right pair at 236.
        Place(FrameGetChild(m_frameId, PP_CHILD_TEXT), 2 * ARROW + GAP, 0,
            layout.width - 4 * ARROW - 2 * GAP, ARROW, layout.height);
        Place(FrameGetChild(m_frameId, PP_CHILD_RIGHT), layout.width - 2 * ARROW - 2, 0, ARROW, ARROW, layout.height);
        Place(FrameGetChild(m_frameId, PP_CHILD_RIGHT_LARGE), layout.width - ARROW, 0, ARROW, ARROW, layout.height);
    }

private:
    // A cape from the server may hold indexes past the tables: wrapped into them.
    void Read (const uint32_t cape[VN_TABARD_WORDS]) {
        m_design = cape[CAPE_DESIGN] % ConstGuildGetCapeShapeCount();
        m_pattern = cape[CAPE_PATTERN] % ConstGuildGetCapePatternCount();
    }

    uint32_t m_design = 0;
    uint32_t m_pattern = 0;
};

//===========================================================================
// Emblem cell
//===========================================================================
const uint32_t LAYOUT_FRAME = 0, LAYOUT_SELECTED = 1, LAYOUT_BASE = 2, LAYOUT_IMAGES = 3;
// The cells do not follow the colour picker: emblem pictures are tinted with this one fixed colour
// and brightness, whatever the design uses.
const uint32_t EMBLEM_TEX_FLAGS = 80, EMBLEM_TINT_COLOR = 15, EMBLEM_TINT_BRIGHTNESS = 15;
const uint32_t EMBLEM_LIST_OP = 7, EMBLEM_LIST_ARG = 0;
// Modes of the image list's copies: bit 1 the second layer, bit 0 drawn over.
const uint32_t COPY_LAYER0 = 0, BLEND_LAYER0 = 1, COPY_LAYER1 = 2, BLEND_LAYER1 = 3;
// Has to match the 64 x 64 images of both lists, as Paint draws one image over the cell and turns
// it by this length.
const float    CELL = 64;

// One composed image a row of the emblem table, in two layers: the cell's picture is its
// emblem's image, made as the cell paints.
HFrameImageList MakeEmblemImages () {
    // Counts the whole emblem table, not just the emblems a guild may choose, because a cell
    // accepts any index of the table. Paint uses the emblem index as the image index, so the
    // images have to come out in order from 0.
    const uint32_t rows = ConstGuildGetEmblemCount();
    HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_DXT5, EMBLEM_LIST_OP, EMBLEM_LIST_ARG, { 64, 64 }, rows);
    ASSERT(list && "sm_emblemImgList");
    // The second layer takes the selection and the frame, which Paint composes apart from the base
    // and the emblem.
    FrameImageListPushLayer(list, GR_FORMAT_DXT5, EMBLEM_LIST_OP, EMBLEM_LIST_ARG);
    for (uint32_t row = 0; row < rows; ++row)
        FrameImageListAllocImage(list);
    return list;
}

// One emblem of the strip. The cell owns its texture but composes its picture in a list shared by
// the class, in the row of its emblem; two cells with the same emblem would overwrite each other's
// selection. The picker avoids that by giving each cell a different index. A click is reported
// upwards, and the mark changes when the picker sends VN_EMBLEM_CELL_MSG_SELECT back.
class CEmblemCell : public UiCtlInstance {
public:
    // Static because it serves both shared image lists rather than one cell;
    // VnGuildTabardEmblemCellProc hooks it in ahead of the instance's own messages.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        UiArtClassImageListMsg(hdr, { &sm_layoutImgList, &sm_emblemImgList });
        return FrameDefProc(hdr, data, result);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case VN_EMBLEM_CELL_MSG_SELECT:
                // The pointer is used as a flag: null clears the mark, anything else sets it. The
                // mark is part of the composed picture, so the content must be invalidated to have
                // Paint run again.
                m_selected = data != nullptr;
                FrameInvalidateContent(m_frameId);
                return 0;
            case VN_EMBLEM_CELL_MSG_GET_INDEX:
                if (result)
                    *(uint32_t *)result = m_emblem;
                return 0;
            case FRAME_MSG_RENDER:
                if (((const FrameRenderMsg *)data)->layers & 1)
                    Paint();
                return 0;
            case FRAME_MSG_BUTTON_DOWN: {
                const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
                // Reacts to button 0 going down, not to its release.
                if (mouse && mouse->button == 0 && mouse->buttonState)
                    FrameNotifyParent(m_frameId, VN_EMBLEM_CELL_NOTIFY_CLICKED, 0, 0);
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        const uint32_t * emblem = data ? *(const uint32_t * const *)data : nullptr;
        // The value is copied out now because the picker passes the address of its loop variable,
        // which moves on to the next emblem. A missing or too large index falls back to emblem 0,
        // so the table lookups below stay in range.
        m_emblem = emblem && *emblem < ConstGuildGetEmblemCount() ? *emblem : 0;
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(ConstGuildGetEmblem(m_emblem), path);
        m_texture = GrTextureCreateFromFile(path, EMBLEM_TEX_FLAGS);
        // Without a texture the cell stays usable: Paint leaves the emblem out and still draws the
        // base and the frame.
        if (!m_texture)
            return;
        GrTextureRemoveLevel(m_texture, true);
        float shift[CONST_COLOR_SHIFT_VALUES];
        ConstColorGuildToShift(EMBLEM_TINT_COLOR, EMBLEM_TINT_BRIGHTNESS, shift);
        // The tint goes into the texture itself, once, so Paint can blit it as it is.
        GrTextureAdjustColor(m_texture, shift[0], shift[1], shift[2], shift[3], shift[4]);
    }
    void OnDestroy () override {
        // The texture belongs to this cell and may be null when loading failed.
        if (m_texture)
            GrTextureDestroy(m_texture);
        m_texture = nullptr;
    }
    void OnMeasure (void * data) override {
        *((const FrameMsgMeasure *)data)->answer = { CELL, CELL };
    }

private:
    // The cell's one picture: the base with the emblem over it in the first layer, the
    // selection and the frame in the second; shown through a fixed transform that turns
    // it a quarter round within the cell.
    void Paint () const {
        HFrameImageList list = sm_emblemImgList;
        // Copying replaces what an earlier paint left in this row, so the base must come before
        // the emblem that is blended over it.
        FrameImageListCopyImage(list, m_emblem, sm_layoutImgList, LAYOUT_BASE, COPY_LAYER0);
        if (m_texture)
            FrameImageListBlitRect(list, m_emblem, m_texture, { 0, 0 }, 0, BLEND_LAYER0);
        if (m_selected)
            FrameImageListCopyImage(list, m_emblem, sm_layoutImgList, LAYOUT_SELECTED, COPY_LAYER1);
        // The first write to the second layer has to be a copy, to clear the previous paint. When
        // selected, the selection is that copy and the frame blends over it; otherwise the frame
        // itself is copied, which also wipes an old selection.
        FrameImageListCopyImage(list, m_emblem, sm_layoutImgList, LAYOUT_FRAME, m_selected ? BLEND_LAYER1 : COPY_LAYER1);
        HGrModel model = nullptr;
        FrameContentAddImage(m_frameId, list, m_emblem, { 0, 0, CELL, CELL }, 0, &model);
        if (!model)
            return;
        // Maps x to 64 - y and y to x. The corner (0, 0) goes to (64, 0) and (64, 64) to (0, 64),
        // so the turned picture still covers the cell; without the 64 in the first row it would
        // land to the left of it.
        static const float s_rows[3][4] = { { 0, -1, 0, CELL }, { 1, 0, 0, 0 }, { 0, 0, 1, 0 } };
        // The model gets this matrix alone: the identity drops whatever world transform was
        // current, and the pop below brings that back for the drawing that follows.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformMultiply(GR_TRANSFORM_WORLD, s_rows[0], s_rows[1], s_rows[2]);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        HandleClose((HHandle)model);    // the layer keeps its own
    }

    static UiArtClassImageList sm_layoutImgList;
    static UiArtClassImageList sm_emblemImgList;
    uint32_t   m_emblem = 0;
    HGrTexture m_texture = nullptr;
    bool       m_selected = false;
};
// Frame, selection and base, 64 x 64 each.
UiArtClassImageList CEmblemCell::sm_layoutImgList({ 151361, GR_FORMAT_DXT5, EMBLEM_LIST_OP, EMBLEM_LIST_ARG, { 64, 64 },
                                                    { 256, 64 }, LAYOUT_IMAGES });
// Built by a function, since its row count comes from the emblem table at run time and its images
// are composed rather than loaded.
UiArtClassImageList CEmblemCell::sm_emblemImgList(MakeEmblemImages);

//===========================================================================
// Emblem picker: the cells in two rows, the first half in the first
//===========================================================================
enum { EP_CHILD_EMBLEMS };
const uint32_t EMBLEMS_VIEW_STYLES = 0xA000, SCROLL_TIMER = 0;
const float    SCROLL_PERIOD = 0.1f;
// Stands for no selection. As an index it lies past any valid emblem, so bounds checks reject it.
const uint32_t NO_EMBLEM = 0xFFFFFFFF;

// Rounds up, so an odd emblem out goes to the first row: 7 gives 4 above and 3 below, 1 gives 1,
// and 0 gives 0.
unsigned FirstRow (unsigned count) {
    return (count + 1) / 2;
}

void EmblemsLayout (TArray<FrameId> * items, const FrameMsgLayout & layout) {
    const unsigned count = items->Count(), first = FirstRow(count);
    for (unsigned i = 0; i < count; ++i) {
        // With 7 items, item 3 lies at x 192 in the first row and item 4 starts the second at x 0.
        // The subtraction is made for second row items alone, so it cannot wrap below zero.
        const bool second = i >= first;
        Place((*items)[i], (float)(second ? i - first : i) * CELL, second ? CELL : 0, CELL, CELL, layout.height);
    }
}

// Must agree with EmblemsLayout, as this size is the extent of the strip. Seven items need 256 x
// 128, a single one 64 x 64, and an empty list is 0 wide but still one cell high.
void EmblemsMeasure (TArray<FrameId> * items, const FrameMsgMeasure & measure) {
    *measure.answer = { (float)FirstRow(items->Count()) * CELL, items->Count() > 1 ? 2 * CELL : CELL };
}

// A scrolling strip of cells, of which at most one is marked. The item code of a cell equals its
// emblem index, so m_selected finds the cell in the list without a lookup table. Marks are changed
// in Select alone, which keeps m_selected and the cells in step.
class CTabardEmblem : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case PICKER_MSG_RANDOMIZE:
                Select(VnGuildEmblemRandom(m_selected, RandGet()));
                ScrollToSelection();
                return 0;
            // With nothing selected, emblem 0 goes into the cape, since a cape word has no way
            // here to say none. VN_EMBLEM_MSG_GET_SELECTED, in contrast, reports NO_EMBLEM as it
            // is.
            case PICKER_MSG_WRITE:
                ASSERT(result && "tabard");
                ((uint32_t *)result)[CAPE_EMBLEM] = m_selected == NO_EMBLEM ? 0 : m_selected;
                return 0;
            case PICKER_MSG_READ:
                if (data) {
                    Select(((const uint32_t *)data)[CAPE_EMBLEM]);
                    ScrollToSelection();
                }
                return 0;
            case VN_EMBLEM_MSG_GET_SELECTED:
                if (result)
                    *(uint32_t *)result = m_selected;
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        const FrameId view = FrameCreate(m_frameId, EMBLEMS_VIEW_STYLES, EP_CHILD_EMBLEMS, UiCtlViewProc, nullptr,
            L"Emblems");
        CtlViewSetPageParams(view, { 0, CtlFrameListProc, nullptr });
        const FrameId list = CtlViewGetPage(view);
        // The list is told how to arrange and measure its items before any are added; the two
        // functions travel as message data.
        FrameSendMsg(list, CTL_FLIST_MSG_LAYOUT_FUNC, (void *)EmblemsLayout, nullptr);
        FrameSendMsg(list, CTL_FLIST_MSG_MEASURE_FUNC, (void *)EmblemsMeasure, nullptr);
        // Cells are made for the emblems a guild may choose, and the emblem number is also passed
        // as the item code that Select uses later.
        const uint32_t count = ConstGuildGetValidEmblemCount();
        for (uint32_t emblem = 0; emblem < count; ++emblem)
            CtlFrameListAddItem(list, 0, emblem, VnGuildTabardEmblemCellProc, (void *)&emblem);
        // Comes after the cells exist, because Select sends its mark to the cell's frame.
        if (const uint32_t * cape = CreateCape(data))
            Select(cape[CAPE_EMBLEM]);
        FrameSetName(m_frameId, L"VnGuildTabardEmblem");
        // The selection cannot be scrolled into view yet, as the view has no size during creation;
        // OnTimer does it once there is one.
        FrameTimerSet(m_frameId, SCROLL_TIMER, SCROLL_PERIOD);
    }
    void OnTimer (void *) override {
        const FrameId view = FrameGetChild(m_frameId, EP_CHILD_EMBLEMS);
        CtlViewScrollData scroll = {};
        CtlViewGetHScrollData(view, &scroll);
        // A page size of zero means another wait of 0.1 seconds. After the first layout the timer
        // is not set again, so the player's own scrolling is left alone.
        if (!scroll.page) {
            // Not laid out yet: the cells have no places to scroll to.
            FrameTimerSet(m_frameId, SCROLL_TIMER, SCROLL_PERIOD);
            return;
        }
        ScrollToSelection();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // The list wraps a cell's notification in one of its own, with value1 pointing at the
        // inner message; without that pointer there is nothing to read.
        if (notify.childCode != EP_CHILD_EMBLEMS || notify.notifyId != CTL_FLIST_NOTIFY_ITEM || !notify.value1)
            return;
        const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
        if (item.notifyId != VN_EMBLEM_CELL_NOTIFY_CLICKED)
            return;
        // Starts as NO_EMBLEM, so a cell that fails to answer trips the assertion instead of
        // passing for emblem 0.
        uint32_t index = NO_EMBLEM;
        FrameSendMsg(item.childId, VN_EMBLEM_CELL_MSG_GET_INDEX, nullptr, &index);
        ASSERT(index < ConstGuildGetValidEmblemCount() && "index < ConstGuildGetValidEmblemCount()");
        // No scroll follows, since a cell that was clicked is already in sight.
        Select(index);
        FrameNotifyParent(m_frameId, PICKER_NOTIFY_CHANGED, 0, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        Place(FrameGetChild(m_frameId, EP_CHILD_EMBLEMS), 0, 0, layout.width, layout.height, layout.height);
    }

private:
    FrameId List () const { return CtlViewGetPage(FrameGetChild(m_frameId, EP_CHILD_EMBLEMS)); }
    // An emblem from a cape the server sent may lie past the valid ones: none selected.
    void Select (uint32_t index) {
        if (index >= ConstGuildGetValidEmblemCount()) {
            LogMsg(2, "Guild tabard: emblem %u is not one a guild may choose; none selected", index);
            index = NO_EMBLEM;
        }
        const FrameId list = List();
        // The old mark is cleared before the new one is set. When both are the same cell it ends
        // up marked; the other order would leave it unmarked.
        if (m_selected != NO_EMBLEM)
            FrameSendMsg(CtlFrameListGetItemFrameId(list, m_selected), VN_EMBLEM_CELL_MSG_SELECT, nullptr, nullptr);
        if (index != NO_EMBLEM)
            FrameSendMsg(CtlFrameListGetItemFrameId(list, index), VN_EMBLEM_CELL_MSG_SELECT, (void *)1, nullptr);
        m_selected = index;
    }
    void ScrollToSelection () {
        if (m_selected == NO_EMBLEM)
            return;
        const FrameId view = FrameGetChild(m_frameId, EP_CHILD_EMBLEMS);
        CtlViewScrollData scroll = {};
        CtlViewGetHScrollData(view, &scroll);
        FrameRectF rect = {};
        CtlFrameListGetItemRect(List(), m_selected, &rect);
        FramePointF point = {};
        FrameMapPointBetween(&point, 0, { rect.x0, rect.y0 }, view);
        // The cell's corner is mapped into the view, so it is an offset from the present scroll
        // position and has to be added to it. Scrolled to 100 with the cell at x 220, the new
        // position is 320, which asks for the cell at the view's left edge.
        CtlViewSetHScrollPos(view, scroll.pos + (int32_t)point.x);
    }

    uint32_t m_selected = NO_EMBLEM;
};

//===========================================================================
// The page
//===========================================================================
enum { TB_CHILD_HELP, TB_CHILD_DOLL, TB_CHILD_COLOR, TB_CHILD_EMBLEM, TB_CHILD_PATTERN, TB_CHILD_ZOOM,
       TB_CHILD_ACCEPT, TB_CHILD_RANDOM, TB_CHILD_CANCEL, TB_CHILD_GOLD, TB_CHILD_BOX };
// Set from the click on accept until the service reports done or refused.
const uint32_t TB_FLAG_SENT = 0x1;
// Which set of children is on the page. Handlers check it because most children exist in the full
// page alone; NONE stands during the change from one set to the other.
const uint32_t MODE_NONE = 0, MODE_EMPTY = 1, MODE_FULL = 2;
// The lowest rank that may buy; any higher number qualifies too.
const uint32_t GUILD_RANK_BUYS = 5;
const uint32_t FRAMING_WHOLE = 1, FRAMING_ZOOMED = 6;
const TextId   TEXT_EMPTY_HELP = 1037, TEXT_HELP = 1027, TEXT_ACCEPT = 35, TEXT_RANDOM = 34, TEXT_CANCEL = 967;
const uint32_t HELP_TEXT_STYLE = 8;
const float    BUTTON_WIDTH = 100, DOLL_WIDTH = 220, PICKER_WIDTH = 280, COLOR_HEIGHT = 200;

// Has two faces, built by BuildEmpty and BuildFull, and swaps them when the player joins or leaves
// a guild. In the full one m_cape is the single record that the doll, the accept button and the
// purchase all use, so a change reaches them once it has been written there and ShowDesign has
// run.
class CTabardPage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CHAR_UI_MSG_SERVICE_DONE:
            case CHAR_UI_MSG_SERVICE_REFUSED:
                // Answers to other services arrive under the same messages, so the transaction
                // kind is compared first. An answer is also ignored when this page has nothing
                // outstanding.
                if (data && *(const uint32_t *)data == CHAR_TRANSACTION_GUILD_TABARD && (m_flags & TB_FLAG_SENT))
                    OnResult(hdr.msgId == CHAR_UI_MSG_SERVICE_DONE, VnResultReason(hdr.msgId, data));
                return 0;
            case GUILD_UI_MSG_JOINED:
                // The old children go first, because both faces use the same codes for the help
                // text and the cancel button. The subscription is dropped as well, as BuildEmpty
                // makes it anew each time.
                if (m_mode == MODE_EMPTY) {
                    FrameDestroyChildren(m_frameId);
                    FrameUnsubscribeMsg(m_frameId, GUILD_UI_MSG_JOINED);
                    m_mode = MODE_NONE;
                    BuildFull();
                }
                return 0;
            case GUILD_UI_MSG_LEFT:
                // The reverse of joining: the five subscriptions of the full page are dropped one
                // by one, since BuildFull would otherwise subscribe to them a second time after a
                // later join.
                if (m_mode == MODE_FULL) {
                    FrameDestroyChildren(m_frameId);
                    for (uint32_t msg : s_fullMsgs)
                        FrameUnsubscribeMsg(m_frameId, msg);
                    m_mode = MODE_NONE;
                    BuildEmpty();
                }
                return 0;
            case GUILD_UI_MSG_RANK:
            case UI_MSG_ITEM_GOLD:
                // Rank and gold both decide whether the player may buy, so the button follows them
                // while the page is open.
                if (m_mode == MODE_FULL)
                    UpdateAcceptButton();
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        // The price is fixed when the page opens; it is shown, compared with the player's gold and
        // sent with the purchase.
        m_price = VnPageDesc(data, CHAR_TRANSACTION_GUILD_TABARD)->value;
        if (GuildCliGetPlayerGuildId())
            BuildFull();
        else
            BuildEmpty();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case TB_CHILD_COLOR:
            case TB_CHILD_EMBLEM:
            case TB_CHILD_PATTERN:
                if (notify.notifyId == PICKER_NOTIFY_CHANGED) {
                    // Only the picker that changed is asked. It overwrites its own words, and the
                    // rest of m_cape keeps what the other pickers wrote before.
                    FrameSendMsg(notify.childId, PICKER_MSG_WRITE, nullptr, m_cape);
                    ShowDesign();
                }
                break;
            case TB_CHILD_RANDOM:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Randomize();
                break;
            case TB_CHILD_ZOOM:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    // The first click turns the flag false and frames the doll closer; the next
                    // one returns to the whole figure.
                    m_zoom = !m_zoom;
                    SetFraming(m_zoom ? FRAMING_WHOLE : FRAMING_ZOOMED);
                }
                break;
            case TB_CHILD_ACCEPT:
                // The flag is tested besides disabling the button, so a click that arrives late
                // does not send a second purchase.
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && !(m_flags & TB_FLAG_SENT)) {
                    CharCliGuildSetTabard(m_price, m_cape);
                    FrameEnable(notify.childId, false);
                    m_flags |= TB_FLAG_SENT;
                }
                break;
            case TB_CHILD_CANCEL:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float buttonsY = layout.height - ROW;
        Place(FrameGetChild(m_frameId, TB_CHILD_CANCEL), layout.width - BUTTON_WIDTH, buttonsY,
            BUTTON_WIDTH, ROW, layout.height);
        FrameSizeF help = {};
        // The help text's height depends on how it wraps at this width, and the full page starts
        // below it, so it is measured before anything else is placed there.
        FrameMeasure(FrameGetChild(m_frameId, TB_CHILD_HELP), &help, { layout.width, 0 });
        Place(FrameGetChild(m_frameId, TB_CHILD_HELP), 0, 0, layout.width, help.h, layout.height);
        // The empty page has just the cancel button and the help text, both placed by now.
        if (m_mode != MODE_FULL)
            return;
        Place(FrameGetChild(m_frameId, TB_CHILD_ACCEPT), layout.width - 2 * BUTTON_WIDTH - GAP, buttonsY,
            BUTTON_WIDTH, ROW, layout.height);
        Place(FrameGetChild(m_frameId, TB_CHILD_RANDOM), layout.width - 3 * BUTTON_WIDTH - 2 * GAP, buttonsY,
            BUTTON_WIDTH, ROW, layout.height);
        Place(FrameGetChild(m_frameId, TB_CHILD_GOLD), 0, buttonsY, BUTTON_WIDTH, ROW, layout.height);
        const float top = help.h + GAP;
        // Worked upwards from the buttons; the doll and the other pickers share what is left. At
        // height 500 with 40 of help, the buttons are at 476, the emblems at 476 - 8 - 128 - 16 =
        // 324, and the middle runs from 48 for 324 - 8 - 48 = 268.
        const float emblemsY = buttonsY - GAP - 2 * CELL - 16;
        Place(FrameGetChild(m_frameId, TB_CHILD_EMBLEM), 0, emblemsY, layout.width, 2 * CELL + 16, layout.height);
        const float middle = emblemsY - GAP - top;
        Place(FrameGetChild(m_frameId, TB_CHILD_DOLL), 0, top, DOLL_WIDTH, middle, layout.height);
        Place(FrameGetChild(m_frameId, TB_CHILD_ZOOM), DOLL_WIDTH - ARROW, top, ARROW, ARROW, layout.height);
        const float x = DOLL_WIDTH + GAP;
        const float width = layout.width - x;
        // Leaves room for the pattern row, which sits at the bottom of the middle part. A middle
        // of 268 leaves 236, which is then limited to COLOR_HEIGHT, 200; a smaller page shrinks
        // the colour picker instead.
        const float colorHeight = middle - ROW - GAP;
        Place(FrameGetChild(m_frameId, TB_CHILD_COLOR), x, top,
            width, colorHeight < COLOR_HEIGHT ? colorHeight : COLOR_HEIGHT, layout.height);
        Place(FrameGetChild(m_frameId, TB_CHILD_PATTERN), x, top + middle - ROW, width, ROW, layout.height);
    }

private:
    // One list serves both subscribing and unsubscribing, so the two cannot drift apart.
    // GUILD_UI_MSG_JOINED is absent because it matters to the empty page alone.
    static constexpr uint32_t s_fullMsgs[5] = { CHAR_UI_MSG_SERVICE_REFUSED, CHAR_UI_MSG_SERVICE_DONE, UI_MSG_ITEM_GOLD, GUILD_UI_MSG_RANK,
                                                GUILD_UI_MSG_LEFT };

    void BuildEmpty () {
        // The mode is set before the children are made, so a layout or a message that comes
        // meanwhile already sees the right face. BuildFull does the same.
        m_mode = MODE_EMPTY;
        VnCreateText(m_frameId, 0x40000, TB_CHILD_HELP, TextFromId(TEXT_EMPTY_HELP), L"TxtHelp");
        VnCreateButton(m_frameId, 0x220000, TB_CHILD_CANCEL, TEXT_CANCEL, L"BtnCancel");
        FrameSubscribeMsg(m_frameId, GUILD_UI_MSG_JOINED);
        FrameSetName(m_frameId, L"VnGuildTabard-Empty");
        FrameInvalidateLayout(m_frameId);
    }
    void BuildFull () {
        m_mode = MODE_FULL;
        for (uint32_t msg : s_fullMsgs)
            FrameSubscribeMsg(m_frameId, msg);
        GuildCape current;
        const bool hasCape = GuildCliGetCape(0, &current);
        // Points into a local record, so the pickers have to take their values out while they are
        // being created; they do so in OnCreate. Null makes them start from their defaults.
        const uint32_t * cape = hasCape ? current.words : nullptr;
        const FrameId help = VnCreateText(m_frameId, 0, TB_CHILD_HELP, TextFromId(TEXT_HELP), L"TxtHelp");
        FrameSetTextStyle(help, HELP_TEXT_STYLE);
        const FrameId doll = FrameCreate(m_frameId, 0, TB_CHILD_DOLL, GmAgentDollProc, nullptr, L"Doll");
        FrameSetLayer(doll, -1);
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)CharCliAgentGetControlled(), nullptr);
        // Must follow the creation of the doll, which SetFraming finds by its child code.
        SetFraming(FRAMING_WHOLE);
        ArrowButton(m_frameId, TB_CHILD_ZOOM, VN_ARROW_ZOOM, L"BtnZoom");
        FrameCreate(m_frameId, 0, TB_CHILD_COLOR, VnGuildTabardColorProc, (void *)cape, L"ColorPicker");
        FrameCreate(m_frameId, 0, TB_CHILD_PATTERN, VnGuildTabardPatternProc, (void *)cape, L"PatternPicker");
        FrameCreate(m_frameId, 0, TB_CHILD_EMBLEM, VnGuildTabardEmblemProc, (void *)cape, L"EmblemPicker");
        const FrameId gold = FrameCreate(m_frameId, BUTTON_STYLES, TB_CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
        // This shows what the cape costs, not what the player carries.
        FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)m_price, nullptr);
        VnCreateButton(m_frameId, BUTTON_STYLES, TB_CHILD_ACCEPT, TEXT_ACCEPT, L"BtnAccept");
        VnCreateButton(m_frameId, BUTTON_STYLES, TB_CHILD_RANDOM, TEXT_RANDOM, L"BtnRandom");
        VnCreateButton(m_frameId, BUTTON_STYLES, TB_CHILD_CANCEL, TEXT_CANCEL, L"BtnCancel");
        // Comes last, because showing a design needs the doll and the accept button, and Randomize
        // needs the three pickers too. With a current cape the design starts out equal to it, so
        // the accept button stays disabled until something is changed; without one the player
        // starts from a random design.
        if (hasCape) {
            memcpy(m_cape, current.words, sizeof(m_cape));
            ShowDesign();
        }
        else
            Randomize();
        FrameSetName(m_frameId, L"VnGuildTabard-Full");
        FrameInvalidateLayout(m_frameId);
    }
    void SetFraming (uint32_t framing) {
        const GmDollFraming record = { framing, 0 };
        FrameSendMsg(FrameGetChild(m_frameId, TB_CHILD_DOLL), AGENT_DOLL_MSG_SET_FRAMING, (void *)&record, nullptr);
    }
    // Called after each change of m_cape. The button is updated along with the doll, because
    // returning to the current cape must disable it again.
    void ShowDesign () {
        GuildCape cape;
        memcpy(cape.words, m_cape, sizeof(cape.words));
        FrameSendMsg(FrameGetChild(m_frameId, TB_CHILD_DOLL), AGENT_DOLL_MSG_SET_CAPE, &cape, nullptr);
        UpdateAcceptButton();
    }
    void Randomize () {
        for (uint32_t code : { TB_CHILD_COLOR, TB_CHILD_EMBLEM, TB_CHILD_PATTERN })
            FrameSendMsg(FrameGetChild(m_frameId, code), PICKER_MSG_RANDOMIZE, nullptr, nullptr);
        // Collected after all three have drawn new values, since a random change sends no
        // notification. The doll then gets one complete design rather than three half changed
        // ones.
        for (uint32_t code : { TB_CHILD_COLOR, TB_CHILD_EMBLEM, TB_CHILD_PATTERN })
            FrameSendMsg(FrameGetChild(m_frameId, code), PICKER_MSG_WRITE, nullptr, m_cape);
        ShowDesign();
    }
    void UpdateAcceptButton () {
        const FrameId button = FrameGetChild(m_frameId, TB_CHILD_ACCEPT);
        // The button is made late in BuildFull, so a call that comes before it has nothing to
        // update.
        if (!button)
            return;
        GuildCape current;
        const bool hasCape = GuildCliGetCape(0, &current);
        // Buying takes no purchase under way, a guild, enough gold, rank 5 or higher and a design
        // unlike the current cape. Gold equal to the price is enough. The server can still refuse,
        // which OnResult handles.
        FrameEnable(button, !(m_flags & TB_FLAG_SENT) && GuildCliGetPlayerGuildId() && GoldOnHand() >= m_price &&
            GuildCliGetPlayerRank() >= GUILD_RANK_BUYS && VnGuildTabardDiffers(m_cape, hasCape ? &current : nullptr));
    }
    void OnResult (bool done, uint32_t reason) {
        // Cleared before the button is updated; otherwise the button would stay disabled after a
        // refusal and the player could not try again.
        m_flags &= ~TB_FLAG_SENT;
        if (done) {
            // A finished purchase closes the page, and nothing of the page is touched after the
            // notification.
            FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        }
        UpdateAcceptButton();
        // The refusal's box takes a code of its own (child 0 is the help text) and
        // replaces an earlier one.
        if (const FrameId old = FrameGetChild(m_frameId, TB_CHILD_BOX))
            FrameDestroy(old);
        UiMessageBoxCreate(m_frameId, TB_CHILD_BOX,
            TextFromId(VnTransactErrorText(CHAR_TRANSACTION_GUILD_TABARD, reason)), false, false);
    }

    uint32_t m_flags = 0;
    uint32_t m_price = 0;
    uint32_t m_mode = MODE_NONE;
    // True while the whole figure is framed, as BuildFull sets it; false while the doll is shown
    // closer.
    bool     m_zoom = true;
    // The design on show, in cape word order. It is sent as it stands when the player accepts.
    uint32_t m_cape[VN_TABARD_WORDS] = {};
};

} // namespace

uint32_t VnGuildTabardProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTabardPage>(hdr, data, result);
}

uint32_t VnGuildTabardColorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTabardColor>(hdr, data, result);
}

uint32_t VnGuildTabardPatternProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTabardPattern>(hdr, data, result);
}

uint32_t VnGuildTabardEmblemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTabardEmblem>(hdr, data, result);
}

// Unlike the other four, this one names a class handler, since the cells share image lists that
// belong to the class and not to one frame.
uint32_t VnGuildTabardEmblemCellProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CEmblemCell, UiCtlClassMsgPre<CEmblemCell>>(hdr, data, result);
}
