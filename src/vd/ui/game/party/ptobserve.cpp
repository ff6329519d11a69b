// The observe panel of the party window: a switch of party buttons over the chosen
// party's roster (see party.h).
#include "vd/ui/game/party/ptlocal.h"
#include <algorithm>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "vd/const/constcolor.h"
#include "vd/const/constguild.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

// Shows a wrapping row of toggle buttons, one per party of the game with a list button after them,
// above the roster of the checked party. The switch holds the choice and finds a party's button by
// child code, which is the party number plus one. A choice made by a click or by a change of
// parties is notified to the panel, which then makes the roster anew. A choice made at creation or
// by a placement message is silent, so the panel asks for it afterwards. The functions at the end
// supply the party list, the cell positions and the background image.
const float    BUTTON_SIZE      = 32;
const TextId   TEXT_LIST_TIP    = 1234;
const uint32_t SWITCH_STYLES    = 0x300;
const uint32_t VIEW_STYLES      = 0x20300;
const uint32_t PARTY_BTN_STYLES = 0x850000;
const uint32_t LIST_BTN_STYLES  = 0x1000000;
const float    PANEL_GAP        = 8;
const uint32_t TIP_OPTIONS      = 8;
const uint32_t CONTENT_CHANGED  = 0x7FFFFFFF;
const uint32_t SOLID_RED        = 0xFFFF0000;
const uint32_t MATERIAL_FLAGS   = 0x3E0;
const uint32_t TEX_OP_REPLACE   = 0;
const uint32_t TEX_OP_BLEND     = 7;
const uint32_t TEX_ARG_BASE     = 18;
const uint32_t TEX_ARG_EMBLEM   = 2066;
const uint32_t EMBLEM_TEX_FLAGS = 80;
const unsigned CAPE_EMBLEM_WORD = 5;
// Both offsets are added to the third colour shift value. With a shift of 0.1 the base texture
// gets -0.2 and the emblem 0.7, which sets the two apart although they share one team colour.
const float    HUE_BASE         = -0.3f;
const float    HUE_EMBLEM       = 0.6f;
// Bit numbers as well as layer numbers: Render tests 1u << layer against the requested mask and
// then passes the plain number on when it adds the image.
enum : unsigned { LAYER_CONTENT = 0, LAYER_BACKGROUND = 1, LAYER_HIGHLIGHT = 8 };
// Indices into s_buttonList, so their order has to match the order of the six images in the art.
enum : uint32_t { IMAGE_BACK = 0, IMAGE_CHECKED = 1, IMAGE_PUSHED = 2, IMAGE_HOVER = 3, IMAGE_LIST = 4,
                  IMAGE_LIST_PUSHED = 5 };

// Six 32 x 32 buttons of art 128 x 64, and their highlight.
UiArtClassImageList s_buttonList({ 158269, GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, { 128, 64 }, 6 });
UiArtClassImageList s_highlightList(UI_ART_HIGHLIGHT_IMAGES);

// The party's button material: its team colour over a solid texture, and a guild's
// emblem over it when the party has one the game knows.
HGrMaterial PartyMaterial (uint32_t party, bool * emblemLayer) {
    // A colour of 0 counts as none and is replaced by PT_OBSERVE_NO_COLOR, so the shift is looked
    // up for a party without a colour too.
    const uint32_t colorId = MissionCliGameGetPartyColor(party);
    float shift[CONST_COLOR_SHIFT_VALUES];
    ConstColorGetTeamColorShift(colorId ? colorId : PT_OBSERVE_NO_COLOR, shift);
    HGrTexture textures[2] = { GrBuildSolidTextureEx(SOLID_RED, GR_TEXTURE_ENABLE_MODIFICATION), nullptr };
    GrTextureAdjustColor(textures[0], shift[0], shift[1], shift[2] + HUE_BASE, shift[3], shift[4]);
    // Counts the filled entries of textures. The base is in place already; the emblem raises the
    // count to 2 only if its file loads, otherwise the material is made from the base alone.
    uint32_t layers = 1;
    if (const GuildCape * cape = MissionCliGameGetPartyGuildInfo(party)) {
        const uint32_t emblem = cape->words[CAPE_EMBLEM_WORD];
        // The emblem number comes with the guild's data, so it is checked against the table size
        // before it is used as an index. With a count of 10, numbers 0 to 9 pass and 10 is logged
        // and left out.
        if (emblem < ConstGuildGetEmblemCount()) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(ConstGuildGetEmblem(emblem), path);
            if (HGrTexture texture = GrTextureCreateFromFile(path, EMBLEM_TEX_FLAGS)) {
                GrTextureRemoveLevel(texture, true);
                GrTextureRemoveLevel(texture, true);
                GrTextureUnpackAlpha(texture, 1);
                // The emblem gets the same team shift as the base but its own offset on the third
                // value, so it follows the team colour and still stands out from the base.
                GrTextureAdjustColor(texture, shift[0], shift[1], shift[2] + HUE_EMBLEM, shift[3], shift[4]);
                textures[layers++] = texture;
                *emblemLayer = true;
            }
        }
        else {
            LogMsg(2, "Observe panel: party %u's emblem %u is not the game's: none shown", party, emblem);
        }
    }
    const uint32_t ops[2] = { TEX_OP_REPLACE, TEX_OP_BLEND };
    const uint32_t args[2] = { TEX_ARG_BASE, TEX_ARG_EMBLEM };
    HGrMaterial material = GrMaterialCreate(layers, textures, ops, args, nullptr, nullptr, MATERIAL_FLAGS, 0);
    // These texture handles are local to the function and are given up once the material has been
    // made. The material itself passes to the caller, who has to destroy it.
    for (uint32_t i = 0; i < layers; ++i)
        GrTextureDestroy(textures[i]);
    return material;
}

//===========================================================================
// Party button and list button
//===========================================================================
class CPtObserveButton : public UiCtlInstance {
public:
    // Needs no button instance, since both image lists are file statics shared by the party
    // buttons and the list button. Messages the lists do not take go to the frame default.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        if (UiArtClassImageListMsg(hdr, { &s_buttonList, &s_highlightList }))
            return 0;
        return FrameDefProc(hdr, data, result);
    }
    // The button owns its material; PT_OBSERVE_BUTTON_MSG_PARTY gives up the earlier one in the
    // same way when the party is set again.
    void OnDestroy () override { GrMaterialDestroy(m_material); }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CONTENT:
                // No button background: the art is the button.
                if (data && ((const FrameMsgContent *)data)->selector == 0)
                    return 0;
                // Other selectors, and a message without data, go on to the base control below.
                break;
            case FRAME_MSG_MEASURE: {
                *((const FrameMsgMeasure *)data)->answer = { BUTTON_SIZE, BUTTON_SIZE };
                return 0;
            }
            // A pushed or checked party button moves its content one unit right and down without
            // resizing it. With an inset of 4, the left, bottom, right and top insets become 5, 3,
            // 3 and 5: each opposite pair still adds up to 8. The list button has no inset and
            // does not shift.
            case FRAME_MSG_INSETS:
                if (result) {
                    const float in = m_party ? PT_OBSERVE_BUTTON_INSET : 0;
                    const float shift = m_party && (Pushed() || Checked()) ? 1.0f : 0.0f;
                    *(FrameRectF *)result = { in + shift, in - shift, in - shift, in + shift };
                }
                return 0;
            // The party number travels in the data pointer itself, not behind it. The flag must be
            // cleared first because PartyMaterial only ever sets it to true, so an emblem of the
            // previous party would otherwise still be reported. Party 0 leaves the material null,
            // and the button then draws as the list button.
            case PT_OBSERVE_BUTTON_MSG_PARTY:
                m_party = (uint32_t)(uintptr_t)data;
                GrMaterialDestroy(m_material);
                m_emblem = false;
                m_material = m_party ? PartyMaterial(m_party, &m_emblem) : nullptr;
                FrameInvalidateContent(m_frameId);
                return 0;
            case PT_OBSERVE_BUTTON_MSG_GET_PARTY:
                if (result)
                    *(uint32_t *)result = m_party;
                return 0;
            case PT_OBSERVE_BUTTON_MSG_HAS_EMBLEM:
                if (result)
                    *(uint32_t *)result = m_emblem;
                return 0;
            // The drawn images depend on the checked and hover states, so either message calls for
            // a redraw. It breaks instead of returning because the base control must still handle
            // the message itself.
            case CTLBTN_MSG_SET_CHECKED:
            case FRAME_MSG_MOUSE_OVER:
                FrameInvalidateContent(m_frameId);
                break;
            // The base renders first and its answer is the one returned; the button's own images
            // are added after it.
            case FRAME_MSG_RENDER: {
                const uint32_t answer = UiCtlInstance::OnMsg(hdr, data, result);
                Render(*(const FrameRenderMsg *)data);
                return answer;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    // The pushed and checked states belong to the button control under this class, so they are
    // asked for by message to the button's own frame instead of being copied here. If nothing
    // fills in the answer it stays 0, which reads as not pushed.
    bool Pushed () const {
        uint32_t pushed = 0;
        FrameSendMsg(m_frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
        return pushed != 0;
    }
    bool Checked () const {
        uint32_t checked = 0;
        FrameSendMsg(m_frameId, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    void Render (const FrameRenderMsg & render) {
        const FrameRectF whole = { 0, 0, render.width, render.height };
        const bool hover = FrameIsMouseOver(m_frameId), pushed = Pushed();
        // render.layers is a mask of the layers wanted now, and images are added for those alone.
        // A mask of 3, for instance, asks for content and background but not for the highlight,
        // whose bit is 1 << 8.
        if ((render.layers & (1u << LAYER_CONTENT))) {
            // Party 0 marks the list button, whose pushed look is a content image of its own. A
            // party button draws its material here instead.
            if (!m_party && s_buttonList) {
                FrameContentAddImage(m_frameId, s_buttonList, pushed ? IMAGE_LIST_PUSHED : IMAGE_LIST, whole,
                    LAYER_CONTENT, nullptr);
            }
            else if (m_material) {
                HGrModel model = nullptr;
                FrameContentAddMaterial(m_frameId, render.client, m_material, { 0, 0 }, { 1, 1 }, LAYER_CONTENT,
                    &model);
                if (model) {
                    // A quarter turn of the texture.
                    static const float ROWS[3][4] = { { 0, -1, 0, 0 }, { 1, 0, 0, 0 }, { 0, 0, 1, 0 } };
                    // The turn is built on a pushed copy of the texture transform, handed to the
                    // model and then popped. Push and pop must stay paired, or the turn would leak
                    // into whatever is drawn next.
                    GrTransformPush(GR_TRANSFORM_TEXTURE);
                    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
                    GrTransformMultiply(GR_TRANSFORM_TEXTURE, ROWS[0], ROWS[1], ROWS[2]);
                    GrModelSetTextureTransform(model, 3);
                    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
                }
            }
        }
        if ((render.layers & (1u << LAYER_BACKGROUND)) && s_buttonList)
            FrameContentAddImage(m_frameId, s_buttonList, PtObserveBackgroundImage(m_party != 0, Checked(), pushed,
                hover), whole, LAYER_BACKGROUND, nullptr);
        if ((render.layers & (1u << LAYER_HIGHLIGHT)) && hover && s_highlightList)
            FrameContentAddImage(m_frameId, s_highlightList, 0, whole, LAYER_HIGHLIGHT, nullptr);
    }

    // 0 for the list button, which is never sent PT_OBSERVE_BUTTON_MSG_PARTY by the switch.
    uint32_t    m_party = 0;
    // Owned by the button and replaced whenever its party is set; null for the list button.
    HGrMaterial m_material = nullptr;
    bool        m_emblem = false;
};

template <class T>
bool ClassAndBtnBase (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    // The button control is offered the message first, then the class handler of T. Whichever
    // takes it fills in answer and ends the handling; false lets the instance have it.
    if (UiCtlBasePre<CtlBtnProc>(hdr, data, result, answer))
        return true;
    return UiCtlClassMsgPre<T>(hdr, data, result, answer);
}

// The switch's tips open above their button, centred on it.
void SetTip (FrameId frame, const CodedString * text) {
    // The size is in bytes and includes the terminating zero: a text of two characters gives 3 *
    // sizeof(wchar_t).
    FrameSetTip(frame, 0, UiTipProc, text, (StrLen(text) + 1) * (unsigned)sizeof(wchar_t));
    FrameSetTipOptions(frame, FRAME_TIP_TOP, FRAME_TIP_BOTTOM, nullptr);
}

//===========================================================================
// Switch: one button per party of the game, then the list button
//===========================================================================
class CPtObserveSwitch : public UiCtlInstance {
public:
    // The first party added becomes the choice through Add. No notice is sent for it; the panel
    // asks for the choice once FrameCreate has returned.
    void OnCreate (void *) override {
        for (uint32_t party : PtObserveGameParties())
            Add(party);
        const FrameId list = FrameCreate(m_frameId, LIST_BTN_STYLES, PT_OBSERVE_SWITCH_CHILD_LIST, PtObserveButtonProc,
            nullptr, nullptr);
        SetTip(list, TextFromId(TEXT_LIST_TIP));
        // The observed game's parties may arrive, or change, while the panel is open.
        FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_BIT8);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case PARTY_UI_MSG_BIT8:
                Rebuild();
                return 0;
            case PT_OBSERVE_SWITCH_MSG_PARTY:
                if (result)
                    *(uint32_t *)result = m_party;
                return 0;
            // Sets the choice without notifying, as the panel that forwards this message shows the
            // chosen roster itself afterwards. A party without a button leaves the earlier choice
            // standing.
            case PT_OBSERVE_MSG_PLACE:
                if (data)
                    Choose(((const PtObservePlacement *)data)->party);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == PT_OBSERVE_SWITCH_CHILD_LIST) {
            if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
                return;
            // The button's opposite corners are mapped from its own space to that of frame 0, so
            // the receiver gets a rectangle that does not depend on where the panel sits.
            FramePointF low, high;
            FrameSizeF size;
            FrameGetRects(notify.childId, nullptr, &size, nullptr, nullptr);
            FrameMapPointBetween(&low, notify.childId, { 0, 0 }, 0);
            FrameMapPointBetween(&high, notify.childId, { size.w, size.h }, 0);
            // The notice carries the address of this local, which is good only until the handler
            // returns. A receiver that needs the placement later has to copy it.
            const PtObservePlacement placement = { { low.x, low.y, high.x, high.y }, m_party };
            FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_PLACEMENT, (uintptr_t)&placement, 0);
            return;
        }
        if (notify.notifyId == CTLBTN_NOTIFY_CHECKED) {
            // Undoes the party + 1 of the child code: the button with code 8 stands for party 7.
            // Add, Rebuild and Choose rely on the same mapping.
            const uint32_t party = notify.childCode - 1;
            Choose(party);
            FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_PARTY, party, 0);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const std::vector<FrameId> buttons = Buttons();
        // The list button is the last entry of Buttons, so the number of parties is one less than
        // the size. This relies on the list button being there; with no buttons at all the
        // unsigned subtraction would wrap.
        const std::vector<FramePointF> cells = PtObserveCells((unsigned)buttons.size() - 1, layout.width);
        // Cells count y downwards from the top while frame positions count upwards from the
        // bottom, so y is flipped and one cell height taken off to reach the button's lower edge.
        // In a height of 100 with cells of 40, a cell at y 0 is placed at 60.
        for (size_t i = 0; i < buttons.size(); ++i)
            FrameSetRect(buttons[i], { cells[i].x, layout.height - cells[i].y - PT_OBSERVE_CELL },
                { PT_OBSERVE_CELL, PT_OBSERVE_CELL });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // Uses the same cell function as OnLayout, so the measured height fits the rows laid out
        // at that width. The height is the lower edge of the lowest cell.
        const std::vector<FramePointF> cells = PtObserveCells((unsigned)Buttons().size() - 1, measure.width);
        float height = 0;
        for (const FramePointF & cell : cells)
            height = std::max(height, cell.y + PT_OBSERVE_CELL);
        *measure.answer = { measure.width, height };
    }

private:
    // The party buttons in party order, then the list button.
    std::vector<FrameId> Buttons () const {
        std::vector<FrameId> buttons;
        for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child))
            if (FrameGetChildCode(child) != PT_OBSERVE_SWITCH_CHILD_LIST)
                buttons.push_back(child);
        // Sorting by child code gives party order whatever the order of the siblings. The list
        // button is kept out of the sort and appended, so its place does not depend on its code.
        std::sort(buttons.begin(), buttons.end(),
            [] (FrameId a, FrameId b) { return FrameGetChildCode(a) < FrameGetChildCode(b); });
        if (const FrameId list = FrameGetChild(m_frameId, PT_OBSERVE_SWITCH_CHILD_LIST))
            buttons.push_back(list);
        return buttons;
    }
    // A party's button, its material and tip made again when it exists; the first party
    // added is chosen.
    void Add (uint32_t party) {
        FrameId button = FrameGetChild(m_frameId, party + 1);
        if (!button)
            button = FrameCreate(m_frameId, PARTY_BTN_STYLES, party + 1, PtObserveButtonProc, nullptr, nullptr);
        // Sent to a button that exists already too, so a changed colour, guild or name shows after
        // a rebuild without the button being replaced.
        FrameSendMsg(button, PT_OBSERVE_BUTTON_MSG_PARTY, (void *)(uintptr_t)party, nullptr);
        const wchar_t * name = PtUtilGetPartyName(party);
        SetTip(button, name && name[0] ? name : TextFromId(TEXT_ID_NONE));
        // Covers both the first party at creation and the case where Rebuild has just cleared the
        // choice.
        if (!m_party)
            Choose(party);
    }
    // The game's parties now: buttons of parties gone go (the chosen one with them, the
    // first party then chosen), new parties get theirs; the panel hears of a new choice.
    void Rebuild () {
        const std::vector<uint32_t> parties = PtObserveGameParties();
        // Kept to compare with at the end. With parties 3 and 5, 3 chosen, and a new list of 5 and
        // 8, the button of 3 goes and m_party becomes 0. Add(5) then chooses 5, Add(8) leaves that
        // alone, and the panel is told of 5.
        const uint32_t chosen = m_party;
        std::vector<FrameId> gone;
        for (FrameId button : Buttons()) {
            const uint32_t code = FrameGetChildCode(button);
            if (code != PT_OBSERVE_SWITCH_CHILD_LIST
                && std::find(parties.begin(), parties.end(), code - 1) == parties.end())
                gone.push_back(button);
        }
        for (FrameId button : gone) {
            // The choice must be cleared before the Add calls below, as Add chooses a party only
            // while m_party is 0.
            if (FrameGetChildCode(button) == m_party + 1)
                m_party = 0;
            FrameDestroy(button);
        }
        for (uint32_t party : parties)
            Add(party);
        // A different number of buttons can change the number of rows, and with it the height the
        // panel has to leave for the switch, so the parent is laid out again too.
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateLayout(FrameGetParent(m_frameId));
        // The notice carries party 0 when no party is left, which makes the panel drop its roster.
        if (m_party != chosen)
            FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_PARTY, m_party, 0);
    }
    void Choose (uint32_t party) {
        // Party 0 and a party without a button are both refused here, before any state is touched,
        // so the old button stays checked and m_party stays valid.
        const FrameId next = party ? FrameGetChild(m_frameId, party + 1) : 0;
        if (!next) {
            LogMsg(2, "Observe panel: party %u is not the game's: not chosen", party);
            return;
        }
        // The old button is unchecked before the new one is checked, and the order matters when
        // both are the same: choosing the current party again still ends with its button checked
        // and on layer 1.
        if (const FrameId old = m_party ? FrameGetChild(m_frameId, m_party + 1) : 0) {
            FrameSendMsg(old, CTLBTN_MSG_SET_CHECKED, nullptr, nullptr);
            FrameSetLayer(old, 0);
        }
        FrameSendMsg(next, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)1, nullptr);
        FrameSetLayer(next, 1);
        m_party = party;
    }

    // The chosen party, whose button is the checked one; 0 while the game has no parties.
    uint32_t m_party = 0;
};

//===========================================================================
// Panel: the switch over the chosen party's roster
//===========================================================================
class CPtObserve : public UiCtlInstance {
public:
    // The switch makes its first choice while it is being created and does not notify it, so the
    // panel has to ask for it here.
    void OnCreate (void *) override {
        FrameCreate(m_frameId, SWITCH_STYLES, PT_OBSERVE_CHILD_SWITCH, UiCtlInstanceProc<CPtObserveSwitch>, nullptr,
            nullptr);
        ShowChosen();
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // Measures the roster alone, without the switch, under a size of 0 by 0. The answer is
            // 0 while no roster exists.
            case PT_OBSERVE_MSG_LIST_HEIGHT: {
                FrameSizeF size = {};
                if (const FrameId view = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW))
                    FrameMeasure(view, &size, { 0, 0 });
                if (result)
                    *(float *)result = size.h;
                return 0;
            }
            // The switch is told first, then asked what it holds now. If it refused the party, the
            // roster of the earlier choice is made again.
            case PT_OBSERVE_MSG_PLACE:
                FrameSendMsg(Switch(), PT_OBSERVE_MSG_PLACE, data, nullptr);
                ShowChosen();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == PT_OBSERVE_CHILD_SWITCH) {
            // The switch's party notice may carry 0, which Show takes as a request for no roster.
            // A placement is passed on as it came, so its pointer is still valid only during the
            // notice.
            if (notify.notifyId == PT_OBSERVE_NOTIFY_PARTY)
                Show((uint32_t)notify.value1);
            else if (notify.notifyId == PT_OBSERVE_NOTIFY_PLACEMENT)
                FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_PLACEMENT, notify.value1, notify.value2);
        }
        else if (notify.childCode == PT_OBSERVE_CHILD_VIEW && notify.notifyId == CONTENT_CHANGED) {
            // The roster is asked whether it has a change to report, and the parent hears of it
            // only if the answer is not 0.
            if (FrameSendMsg(notify.childId, PT_ROSTER_MSG_TAKE_CHANGED, nullptr, nullptr))
                FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_CHANGED, 0, 0);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF r = { 0, 0, layout.width, layout.height };
        // The switch takes its strip from the top of r, and the rest is left for the roster. y1 is
        // the upper edge, so lowering it opens the gap between the two; OnMeasure adds the same
        // gap.
        FrameSetMargins(Switch(), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V, &r, nullptr);
        r.y1 -= PANEL_GAP;
        if (const FrameId view = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW))
            FrameSetMargins(view, FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &r, nullptr);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF top = {}, view = {};
        FrameMeasure(Switch(), &top, { measure.width, 0 });
        if (const FrameId roster = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW))
            FrameMeasure(roster, &view, { measure.width, 0 });
        *measure.answer = { measure.width, top.h + PANEL_GAP + view.h };
    }

private:
    FrameId Switch () const { return FrameGetChild(m_frameId, PT_OBSERVE_CHILD_SWITCH); }
    // With no party chosen this does nothing, so a roster already shown is left alone. Removing it
    // is up to Show(0).
    void ShowChosen () {
        uint32_t party = 0;
        FrameSendMsg(Switch(), PT_OBSERVE_SWITCH_MSG_PARTY, nullptr, &party);
        if (party)
            Show(party);
    }
    void Show (uint32_t party) {
        // The old roster goes first because the new one takes the same child code. It is replaced
        // even when the party is the same.
        if (const FrameId old = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW))
            FrameDestroy(old);
        if (!party) {
            // Every party of the game went: no roster (party 0 would be the player's own).
            FrameInvalidateLayout(m_frameId);
            return;
        }
        // The party number is passed in the pointer-sized parameter of the roster page, not as the
        // address of anything.
        const CtlViewChildParams page = { 0, PtRosterProc, (void *)(uintptr_t)party };
        FrameCreate(m_frameId, VIEW_STYLES, PT_OBSERVE_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
        FrameInvalidateLayout(m_frameId);
        // Sent for every roster shown, whether by a click, a placement or a rebuild, so the parent
        // needs just this one notice. Nothing is sent when the parties have all gone.
        FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_PARTY, party, 0);
    }
};

} // namespace

// Checked outranks pushed, and pushed outranks hover. The pushed background is for party buttons;
// the list button shows being pushed in its content image. Pushed and hovered but unchecked, a
// party button gets image 2 and the list button image 3.
uint32_t PtObserveBackgroundImage (bool partyButton, bool checked, bool pushed, bool hover) {
    if (checked)
        return IMAGE_CHECKED;
    if (!partyButton)
        return hover ? IMAGE_HOVER : IMAGE_BACK;
    if (pushed)
        return IMAGE_PUSHED;
    return hover ? IMAGE_HOVER : IMAGE_BACK;
}

// Returns parties + 1 cells, the last for the list button, with y counted downwards from the top.
// The x > 0 test keeps the first cell of a row in place even when the width is less than one cell.
std::vector<FramePointF> PtObserveCells (unsigned parties, float width) {
    std::vector<FramePointF> cells;
    float x = 0, y = 0;
    for (unsigned i = 0; i <= parties; ++i) {
        // The step after the last party has already added the normal gap, so only the difference
        // is added to make it PT_OBSERVE_LIST_GAP. With no parties the list button is cell 0 and
        // gets no gap.
        if (i == parties && i)
            x += PT_OBSERVE_LIST_GAP - PT_OBSERVE_CELL_GAP;
        // A cell that would start past the width less one cell goes to the next row.
        if (x > 0 && x > width - PT_OBSERVE_CELL) {
            x = 0;
            y += PT_OBSERVE_ROW;
        }
        cells.push_back({ x, y });
        x += PT_OBSERVE_CELL + PT_OBSERVE_CELL_GAP;
    }
    return cells;
}

// Collects the game's parties without repeats, in the order they are first met; that order decides
// which party the switch chooses by default.
std::vector<uint32_t> PtObserveGameParties () {
    TArray<uint32_t> tokens;
    MissionCliGameEnumParties(&tokens);
    std::vector<uint32_t> seen, parties;
    for (unsigned i = 0; i < tokens.Count(); ++i) {
        // A token that occurs twice is searched once. The second check below is still needed, as
        // it catches one party reached through two different tokens.
        if (std::find(seen.begin(), seen.end(), tokens[i]) != seen.end())
            continue;
        seen.push_back(tokens[i]);
        // The parties of a token are numbered from 0, and the first 0 returned ends the search.
        for (unsigned n = 0; const uint32_t party = MissionCliGameFindParty(tokens[i], n); ++n)
            if (std::find(parties.begin(), parties.end(), party) == parties.end())
                parties.push_back(party);
    }
    return parties;
}

uint32_t PtObserveButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtObserveButton, ClassAndBtnBase<CPtObserveButton>>(hdr, data, result);
}

uint32_t PtObserveProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtObserve>(hdr, data, result);
}
