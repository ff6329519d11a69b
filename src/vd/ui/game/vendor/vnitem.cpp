// The vendor's item entry, the message senders and the arrow-button art (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmat.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/gmtipitem.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uimsg.h"

namespace {

// Keeps one item entry in step with the inventory, and supplies the art of the vendor's arrow and
// filter buttons. Setting an item passes its id to the picture child, then the tooltip, then the
// text; later update, icon and modifier messages redo only the parts they touch. The entry itself
// holds just an item id and a modifier, and finds its child frames by code at each use, so
// BuildStandard has to create them first. The button art likewise asks the button whether it is
// pushed or checked at draw time and stores no copy.
const uint32_t IMAGE_STYLES      = 0x300;
const uint32_t SELECTION_STYLES  = 0x300;
const uint32_t DESC_STYLES       = 0x20000;
const uint32_t DESC_PAGE_STYLES  = 0x40000;
const uint32_t NAME_STYLES       = 0x300;
const uint32_t NAME_DRAW_FLAGS   = 16;
const unsigned NAME_TEXT_STYLE_DETAIL = 7;
const uint32_t NAME_FLAGS        = 77;
// This is 77 with bit 0x2 added. RefreshDescription uses it whenever a modifier is set.
const uint32_t NAME_FLAGS_MODIFIED = 79;
const TextId   TEXT_NO_DESCRIPTION = 1;
const uint32_t TIP_NAME_FLAGS    = 255;

const uint32_t ARROW_FILE        = 111776;
// Five kinds with two images each, unpushed and pushed; VnArrowBtnImage answers 0 to 9, so a new
// kind needs another pair here.
const uint32_t ARROW_IMAGES      = 10;

} // namespace

uint32_t VnItemImageState (uint32_t itemId) {
    if (!ItemCliValidate(itemId))
        return VN_IMAGE_STATE_PLAIN;
    // A place in an equipment set marks the item as worn only while it lies in a bag.
    // ITEM_EQUIP_SLOTS as the equip slot means it is not equipped, so any other slot counts as
    // worn by itself.
    const bool inBag = ItemCliGetBagSlot(itemId) < ITEM_BAG_SLOTS;
    if ((inBag && ItemCliGetWeaponSetMask(itemId)) || ItemCliGetEquipSlot(itemId) != ITEM_EQUIP_SLOTS)
        return VN_IMAGE_STATE_WORN;
    return VN_IMAGE_STATE_PLAIN;
}

//===========================================================================
// Item entry
//===========================================================================
uint32_t VnItem::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // A case that returns ends the message here, while one that breaks, such as the mouse-over and
    // placing cases, lets the base class handle it too.
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            BuildStandard(data);
            return 0;
        case FRAME_MSG_BUTTON_DOWN: {
            const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
            // Only a press of button 0 counts, not its release. Each press raises exactly one
            // notification, so a press flagged as double is not also reported as a click.
            if (mouse && mouse->button == 0 && mouse->buttonState)
                FrameNotifyParent(m_frameId, mouse->flag ? VN_ITEM_NOTIFY_DOUBLE_CLICK : VN_ITEM_NOTIFY_CLICK,
                    m_itemId, 0);
            return 0;
        }
        case FRAME_MSG_MOUSE_OVER:
            // A detail entry gets no highlight under the mouse. For the others the data goes on to
            // the selection child unchanged.
            if (!IsDetail())
                if (const FrameId selection = FrameGetChild(m_frameId, VN_ITEM_CHILD_SELECTION))
                    FrameSendMsg(selection, GM_CTL_SELECTION_MSG_HIGHLIGHT, data, nullptr);
            break;
        case FRAME_MSG_PLACED: {
            // The tip opens toward the middle of the screen.
            FramePointF centre;
            FrameSizeF size, root;
            FrameGetRects(m_frameId, nullptr, &size, nullptr, nullptr);
            FrameMapPointBetween(&centre, m_frameId, { size.w / 2, size.h / 2 }, 0);
            FrameGetRootSize(&root);
            // With a root 800 wide, an entry centred at 600 takes the right-hand options (3 and
            // 12). One centred at exactly 400 counts as left.
            const bool right = centre.x > root.w / 2;
            FrameSetTipOptions(m_frameId, right ? 3 : 5, right ? 12 : 10, nullptr);
            break;
        }
        case VN_ITEM_MSG_DESELECT:
        case VN_ITEM_MSG_SELECT:
            // Both messages share this path: the comparison passes 1 to select and 0 to deselect.
            if (const FrameId selection = FrameGetChild(m_frameId, VN_ITEM_CHILD_SELECTION))
                FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SELECT,
                    (void *)(uintptr_t)(hdr.msgId == VN_ITEM_MSG_SELECT), nullptr);
            return 0;
        case VN_ITEM_MSG_FORGET:
            // Only the id is dropped; the picture and text stay as they were. Later item updates
            // no longer match, because their handlers require a nonzero id.
            m_itemId = 0;
            return 0;
        case VN_ITEM_MSG_GET_INFO:
            ASSERT(result);
            ((uint32_t *)result)[0] = m_itemId;
            return 0;
        case VN_ITEM_MSG_GET_ID:
            return m_itemId;
        case VN_ITEM_MSG_SET_ITEM:
            ASSERT(data);
            SetItem(((const uint32_t *)data)[0]);
            return 0;
        case VN_ITEM_MSG_MODIFIER:
            // An unchanged modifier is ignored, which spares building the name and description
            // again.
            if ((uint32_t)(uintptr_t)data != m_modifier) {
                m_modifier = (uint32_t)(uintptr_t)data;
                RefreshDescription(false);
            }
            return 0;
        case UI_MSG_ITEM_UPDATED:
            // Here data points to the item id, while the icon message below carries the id in the
            // pointer value itself. Updates for other items are ignored.
            if (data && m_itemId && *(const uint32_t *)data == m_itemId)
                RefreshDescription(false);
            return 0;
        case UI_MSG_ITEM_ICON_CHANGED:
            if (m_itemId && (uint32_t)(uintptr_t)data == m_itemId)
                RefreshImage();
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

// The children must exist before SetItem runs at the end, because it looks them up. SetItem also
// calls the virtual RefreshDescription, so an override can run before a subclass has created
// children of its own if it creates them after this call.
void VnItem::BuildStandard (void * createData) {
    const GmCtlItemCreate image = { 0, 0, VN_IMAGE_STATE_PLAIN, GM_CTL_ITEM_INVENTORY };
    FrameCreate(m_frameId, IMAGE_STYLES, VN_ITEM_CHILD_IMAGE, GmCtlItemImageProc, (void *)&image, L"ImgItem");
    const FrameId selection = FrameCreate(m_frameId, SELECTION_STYLES, VN_ITEM_CHILD_SELECTION, GmCtlSelectionProc,
        nullptr, L"Selection");
    FrameSetLayer(selection, -1);
    if (IsDetail()) {
        // The description text is the page inside this view, so RefreshDescription reaches it
        // through CtlViewGetPage and not as a direct child.
        const FrameId view = FrameCreate(m_frameId, DESC_STYLES, VN_ITEM_CHILD_DESC, UiCtlViewProc, nullptr,
            L"TxtDesc");
        CtlViewSetPageParams(view, { DESC_PAGE_STYLES, CtlTextMlProc, nullptr });
    }
    const FrameId name = FrameCreate(m_frameId, NAME_STYLES, VN_ITEM_CHILD_NAME, CtlTextMlProc, nullptr, L"TxtName");
    FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
    FrameSendMsg(name, CTL_TEXTML_MSG_DRAW_FLAGS, (void *)(uintptr_t)NAME_DRAW_FLAGS, nullptr);
    if (IsDetail())
        FrameSetTextStyle(name, NAME_TEXT_STYLE_DETAIL);
    FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_UPDATED);
    FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_ICON_CHANGED);
    if (const wchar_t * form = FormName())
        FrameSetName(m_frameId, form);
    // The create param points to a pointer to the record. If either pointer is null, or the
    // record's first word is 0, the entry starts empty and waits for VN_ITEM_MSG_SET_ITEM.
    const uint32_t * record = createData ? *(const uint32_t * const *)createData : nullptr;
    if (record && record[0])
        SetItem(record[0]);
}

const wchar_t * VnItem::FormName () const {
    if (!FrameTestStyles(m_frameId, VN_ITEM_STYLE_FORM))
        return nullptr;
    return IsDetail() ? L"VnItem-Detail" : L"VnItem";
}

void VnItem::SetItem (uint32_t itemId) {
    // The id is stored first because the tooltip and the refresh below read it from the member.
    // The modifier is left alone and so carries over to the new item.
    m_itemId = itemId;
    if (const FrameId image = FrameGetChild(m_frameId, VN_ITEM_CHILD_IMAGE)) {
        const GmCtlItemSet set = { 0, itemId, GM_CTL_ITEM_INVENTORY };
        FrameSendMsg(image, GM_ITEM_MSG_SET_ITEM, (void *)&set, nullptr);
    }
    if (!IsDetail())
        SetTooltip();
    RefreshDescription(true);
}

void VnItem::RefreshImage () {
    // The state is worked out afresh from the inventory each time, so equipping or moving an item
    // shows at the next refresh.
    if (const FrameId image = FrameGetChild(m_frameId, VN_ITEM_CHILD_IMAGE))
        FrameSendMsg(image, GM_ITEM_MSG_SET_FLAGS, (void *)(uintptr_t)VnItemImageState(m_itemId), nullptr);
}

void VnItem::AdjustShowFlags (uint32_t * flags) {
    // The base leaves the flags as they are, which lets RefreshDescription skip its second build.
    ASSERT(flags);
}

void VnItem::RefreshDescription (bool) {
    // This comes before the check for a known item, so the worn mark is updated even when there is
    // no text to build.
    RefreshImage();
    // The server may name an item it never described: the entry stays without text.
    if (!VnItemKnown(m_itemId))
        return;
    const uint32_t baseFlags = m_modifier ? NAME_FLAGS_MODIFIED : NAME_FLAGS;
    uint32_t flags = baseFlags;
    AdjustShowFlags(&flags);
    TArray<wchar_t> name, description;
    ItemCliBuildNameSimple(m_itemId, flags, m_modifier, &name, &description);
    if (const FrameId text = FrameGetChild(m_frameId, VN_ITEM_CHILD_NAME))
        CtlTextMlSetText(text, name.Count() ? name.Ptr() : L"");
    if (!IsDetail())
        return;
    // The first build used the flags meant for the name. If an override changed them, say 77 to
    // 333 by adding 0x100, the description is built again with 77 and the second name is thrown
    // away.
    if (flags != baseFlags) {
        TArray<wchar_t> unusedName;
        ItemCliBuildNameSimple(m_itemId, baseFlags, m_modifier, &unusedName, &description);
    }
    const FrameId view = FrameGetChild(m_frameId, VN_ITEM_CHILD_DESC);
    // Count is tested before the first character is read, so an empty array is never indexed. An
    // array holding only a terminator also gets the substitute text.
    if (const FrameId page = view ? CtlViewGetPage(view) : 0)
        CtlTextMlSetText(page, description.Count() && description[0] ? description.Ptr() : TextFromId(TEXT_NO_DESCRIPTION));
}

void VnItem::SetTooltip () {
    // The tip is given the id of this moment, so SetItem has to set it again for each new item.
    const uint32_t tip[2] = { m_itemId, TIP_NAME_FLAGS };
    FrameSetTip(m_frameId, 0, GmTipItemProc, tip, sizeof(tip));
}

uint32_t VnItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<VnItem>(hdr, data, result);
}

//===========================================================================
// Senders
//===========================================================================
uint32_t CtlGetMsg74 (FrameId frameId) {
    // The meaning of the number depends on the receiver: an item entry answers 74 with its id,
    // while 70 deselects an item entry but asks a quantity control for its amount.
    return FrameSendMsg(frameId, 74, nullptr, nullptr);
}

void CtlGetMsg73Into (FrameId frameId, uint32_t info[1]) {
    ASSERT(info);
    // The answer comes back through info and not as the return value; an item entry writes its id
    // there.
    FrameSendMsg(frameId, 73, nullptr, info);
}

uint32_t CtlGetMsg70 (FrameId frameId) {
    return FrameSendMsg(frameId, 70, nullptr, nullptr);
}

uint32_t CtlGetMsg70Value (FrameId frameId, uint32_t value) {
    // A value of 0 sends the same message as CtlGetMsg70, since both pass a null data pointer.
    return FrameSendMsg(frameId, 70, (void *)(uintptr_t)value, nullptr);
}

//===========================================================================
// Arrow-button art
//===========================================================================
uint32_t VnArrowBtnImage (uint32_t kind, bool pushed) {
    uint32_t image;
    switch (kind) {
        case VN_ARROW_LEFT_LARGE:  image = 1; break;
        case VN_ARROW_RIGHT:       image = 5; break;
        case VN_ARROW_RIGHT_LARGE: image = 7; break;
        case VN_ARROW_ZOOM:        image = 9; break;
        // VN_ARROW_LEFT and any unknown kind end up here. The numbers above are the pushed images
        // and the unpushed one comes just before, so VN_ARROW_ZOOM gives 9 pushed and 8 otherwise.
        default:                   image = 3; break;
    }
    return pushed ? image : image - 1;
}

//===========================================================================
// Filter buttons' overlays
//===========================================================================
namespace {

const unsigned FILTER_OVERLAY_LAYER = 5;        // over the face (4), under a label (6)

} // namespace

// 32 x 32 each; the highlight's art is stored colour-scaled.
VnFilterOverlays::VnFilterOverlays ()
    : check({ 116981, GR_FORMAT_DXT3, 7, 18, { 32, 32 }, { 32, 32 }, 1 }),
      highlight({ 152636, GR_FORMAT_DXTL, 14, GR_TEXFLAG_DXTL, { 32, 32 }, { 32, 32 }, 1 }) {
}

void VnFilterOverlaysRender (FrameId frameId, const FrameRenderMsg & render, const VnFilterOverlays & overlays) {
    // The layers field is a bit mask, so layer 5 is tested as 0x20. Nothing is added when that
    // layer is not being drawn.
    if (!(render.layers & (1u << FILTER_OVERLAY_LAYER)))
        return;
    // Preset to 0, so a button that writes no answer counts as unchecked. A checked button under
    // the mouse gets both overlays, the highlight added after the check.
    uint32_t checked = 0;
    FrameSendMsg(frameId, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    if (checked && overlays.check)
        FrameContentAddImage(frameId, overlays.check, 0, render.frame, FILTER_OVERLAY_LAYER, nullptr);
    if (FrameIsMouseOver(frameId) && overlays.highlight)
        FrameContentAddImage(frameId, overlays.highlight, 0, render.frame, FILTER_OVERLAY_LAYER, nullptr);
}

namespace {

// The arrows: 21 x 21 images of art 128 x 64.
UiArtClassImageList s_arrowArt({ ARROW_FILE, GR_FORMAT_DXT3, 7, 18, { 21, 21 }, { 128, 64 }, ARROW_IMAGES });

} // namespace

uint32_t VnArrowBtnArtProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            // The image list belongs to the class and is shared by all its buttons, so it follows
            // the class's registration and shutdown, not the life of a single frame.
            s_arrowArt.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent * content = (const FrameMsgContent *)data;
            // Other selectors, or art that is not available, fall through to the default
            // procedure.
            if (content && content->selector == 0 && s_arrowArt) {
                uint32_t pushed = 0;
                FrameSendMsg(hdr.frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
                // The picture is the whole button: drawn in the client alone it would
                // shrink to what the push button's border insets leave of it.
                FrameSizeF size;
                FrameGetRects(hdr.frameId, nullptr, &size, nullptr, nullptr);
                // The class flags carry the kind beside the frame's own dispatch bit.
                const uint32_t kind = hdr.classFlags & ~CLASS_FLAG_DISPATCHABLE;
                FrameContentAddImage(hdr.frameId, s_arrowArt, VnArrowBtnImage(kind, pushed != 0),
                    { 0, 0, size.w, size.h }, content->layer, content->out);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
