// The start menu's icon: inside a list item, and as a desktop icon under the game view
// (see gmstartmenu.h); and the drag both carry.
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmodel.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmstartmenu.h"
#include "vd/ui/game/controls/gmstartmenulocal.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

const uint32_t ICON_CLASS_STYLES   = 0x20000;
const uint32_t ICON_STYLE_IN_LIST  = 0x1000000;     // inside a list item: its own cursor
const uint32_t ICON_STYLE_NO_TIP   = 0x800000;
const uint32_t FILE_ICON_ART       = 143781;        // 18 icons x 4 states of 24 x 24 in 256 x 256
// The 18 icons times ICON_STATES. An icon number past 17 in the item table would index beyond the
// list.
const uint32_t ICON_IMAGES         = 72;
const uint32_t ICON_STATES         = 4;
const unsigned ICON_LAYER          = 5;
const float    ICON_ART_SCALE      = 24.0f / 21;    // the art's rim reaches past the frame
const float    ICON_ART_OVERHANG   = 3;
const float    DRAG_TEXTURE_SCALE  = 0.875f;
const uint32_t DRAG_COLOR          = 0x80808080;
const FramePointI NO_HOT_SPOT      = { 0, 0 };
const uint32_t FILE_CURSOR_REFUSED = 8957;
const uint32_t FILE_CURSOR_REFUSED_IMAGE = 89820;
const uint32_t FILE_CURSOR_PLACED  = 9075;
const uint32_t FILE_CURSOR_GRAB    = 134684;
const FramePointI GRAB_HOT_SPOT    = { 7, 14 };

// One list serves all icons. The first icon created makes it and the last one destroyed frees it,
// as counted by s_instanceCount.
HFrameImageList s_icons;
unsigned        s_instanceCount;

void SetCursorFile (FrameId frame, uint32_t fileId, const FramePointI & hotSpot) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    FrameSetCursorFile(frame, path, hotSpot);
}

// A translucent quad of the icon's normal image, its grab point at the origin.
HGrModel CreateDragModel (uint32_t image, const FrameSizeF & size, const FramePointF & offset) {
    ASSERT(s_icons && "s_icons");
    return UiArtCreateDragModel(s_icons, image, size, offset, DRAG_TEXTURE_SCALE, DRAG_COLOR);
}

// Reports to its parent instead of changing preferences itself: hovering, a move and a removal all
// go out as notifications. Messages that OnMsg leaves with break continue to the base class, which
// gives the icon its button behaviour.
class CStartIcon : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnDestroy () override;

private:
    void     Draw (const FrameRenderMsg & render);
    void     OnPlaced (const FrameMsgPlaced & placed);

    // Where the last button press fell; the drag threshold is measured from here.
    FramePointF m_press = { 0, 0 };
    // True from the start of a drag until its end message. It blocks a second start and tells
    // OnDestroy that a drag frame is still up.
    bool        m_dragging = false;
    // Highlight requested from outside by GM_START_MENU_ICON_MSG_SET_HOT, on top of hovering and
    // focus.
    bool        m_hot = false;
    uint32_t    m_imageBase = 0;
    uint32_t    m_item = START_MENU_ITEM_NONE;
};

void CStartIcon::OnCreate (void * data) {
    FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
    if (!s_instanceCount++) {
        ASSERT(!s_icons && "!s_icons");
        s_icons = UiArtCreateImageList({ FILE_ICON_ART, GR_FORMAT_ARGB1555, 1, 0, { 24, 24 }, { 256, 256 },
                                         ICON_IMAGES });
    }
    // The creation data points to the parameter given to FrameCreate, which is the item number
    // itself rather than an address.
    m_item = (uint32_t)(uintptr_t)*(void **)data;
    ASSERT(m_item < START_MENU_ITEMS && "m_item < START_MENU_ITEMS");
    // First of the item's four images. Help has icon 17, so its images are 68 to 71, the end of
    // the list.
    m_imageBase = GmStartMenuGetItemIcon(m_item) * ICON_STATES;
    FrameInvalidateContent(m_frameId);
    if (FrameTestStyles(m_frameId, ICON_STYLE_NO_TIP))
        return;
    const CodedString * label = GmStartMenuGetItemText(m_item);
    // The size is in bytes and includes the terminator.
    FrameSetTip(m_frameId, 0, UiTipProc, label, (StrLen(label) + 1) * (unsigned)sizeof(wchar_t));
}

void CStartIcon::OnDestroy () {
    ASSERT(s_instanceCount && "s_instanceCount");
    // An icon destroyed in mid-drag has to take the drag frame down itself. After a normal end
    // m_dragging is already false.
    if (m_dragging)
        FrameDragDestroyFrame();
    if (!--s_instanceCount) {
        FrameImageListDestroy(s_icons);
        s_icons = nullptr;
    }
}

void CStartIcon::Draw (const FrameRenderMsg & render) {
    if (!(render.layers & (1u << ICON_LAYER)))
        return;
    ASSERT(s_icons && "s_icons");
    // Starts at 0 so that an unanswered query counts as not pushed.
    uint32_t pushed = 0;
    FrameSendMsg(m_frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
    const bool hot = FrameIsMouseOver(m_frameId) || FrameIsFocused(m_frameId) || m_hot;
    // Adds 1 for hot and 2 for pushed. Bags have base 8, so a pushed and hovered icon shows image
    // 11.
    const uint32_t image = m_imageBase + (pushed ? 2 : 0) + (hot ? 1 : 0);
    const FrameRectF rect = { 0, 0, render.width * ICON_ART_SCALE, render.height + ICON_ART_OVERHANG };
    FrameContentAddImage(m_frameId, s_icons, image, rect, ICON_LAYER, nullptr);
}

// The tooltip opens away from the nearer screen edges.
void CStartIcon::OnPlaced (const FrameMsgPlaced & placed) {
    const uint32_t side = placed.x <= placed.parentWidth / 2 ? 10 : 12;
    const FramePointF zero = { 0, 0 };
    if (placed.y <= placed.parentHeight / 2)
        FrameSetTipOptions(m_frameId, side, side - 7, &zero);
    else
        FrameSetTipOptions(m_frameId, side - 7, side, &zero);
}

uint32_t CStartIcon::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CONTENT:
        case FRAME_MSG_INSETS:
            return 0;       // the icon's art is all it draws
        case FRAME_MSG_RENDER:
            Draw(*(const FrameRenderMsg *)data);
            return 0;
        // The press is only noted; break lets the button still handle it as a click.
        case FRAME_MSG_BUTTON_DOWN: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            m_press = { mouse.x, mouse.y };
            m_dragging = false;
            break;
        }
        case FRAME_MSG_MOUSE_OVER: {
            const bool over = data != nullptr;
            if (hdr.styles & ICON_STYLE_IN_LIST) {
                if (over)
                    SetCursorFile(m_frameId, FILE_CURSOR_GRAB, GRAB_HOT_SPOT);
                else
                    SetCursorFile(m_frameId, FILE_CURSOR_REFUSED, NO_HOT_SPOT);
            }
            FrameInvalidateContent(m_frameId);
            FrameNotifyParent(m_frameId, GM_START_MENU_ICON_NOTIFY_OVER, over, 0);
            break;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            // A drag needs the left button held, none under way, and enough distance from the
            // press. The limit is squared: 64 means 8 units.
            if (!(mouse.buttonState & FRAME_MOUSE_LEFT) || m_dragging ||
                !GmStartMenuDragStarts(m_press, mouse.x, mouse.y, GM_START_MENU_DRAG_ICON_SQ))
                break;
            HGrModel model = CreateDragModel(m_imageBase, { GM_START_MENU_ICON_SIZE, GM_START_MENU_ICON_SIZE },
                { GM_START_MENU_ICON_GRAB, GM_START_MENU_ICON_GRAB });
            m_dragging = true;
            // Takes over the model reference, so model must not be used after this call.
            GmStartMenuDragBegin(m_frameId, model, GM_DRAG_KIND_START_MENU_ICON, m_item);
            return 0;
        }
        case FRAME_MSG_DRAG_MOVE:
            GmStartMenuDragFeedback(m_frameId, ((const FrameDragMsg *)data)->answer);
            return 0;
        case FRAME_MSG_DRAG_END: {
            FramePointF point;
            const uintptr_t answer = GmStartMenuDragEnd(m_frameId, data, FrameGetParent(m_frameId), &point);
            // Cleared before the parent is told, because the parent may answer by replacing this
            // icon, and OnDestroy would then remove the drag frame a second time.
            m_dragging = false;
            // The target's answer decides: an icon answer means moved, an item answer means
            // removed, and any other leaves the icon alone. The point is a local, so the parent
            // has to read it during the notification.
            if (answer == GM_DRAG_KIND_START_MENU_ICON)
                FrameNotifyParent(m_frameId, GM_START_MENU_ICON_NOTIFY_MOVED, (uintptr_t)&point, 0);
            else if (answer == GM_DRAG_KIND_START_MENU_ITEM)
                FrameNotifyParent(m_frameId, GM_START_MENU_ICON_NOTIFY_REMOVE, 0, 0);
            return 0;
        }
        // An icon accepts another icon, or itself, with the icon answer, so a drop on top of one
        // still counts as a move. Other kinds leave the answer untouched.
        case FRAME_MSG_DROP_QUERY: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            if (drag.value == GM_DRAG_KIND_START_MENU_ICON)
                *(uint32_t *)drag.answer = GM_DRAG_KIND_START_MENU_ICON;
            return 0;
        }
        case FRAME_MSG_PLACED:
            OnPlaced(*(const FrameMsgPlaced *)data);
            break;
        case FRAME_MSG_MEASURE:
            *((const FrameMsgMeasure *)data)->answer = { GM_START_MENU_ICON_SIZE, GM_START_MENU_ICON_SIZE };
            return 0;
        // Lets a list item drag this icon's art at its own size and offset. The new model is
        // handed over in the request and not kept here.
        case GM_START_MENU_ICON_MSG_DRAG_MODEL: {
            GmStartMenuDragModel & request = *(GmStartMenuDragModel *)data;
            request.model = CreateDragModel(m_imageBase, request.size, request.offset);
            return 0;
        }
        case GM_START_MENU_ICON_MSG_SET_HOT:
            // Redraws on a real change only.
            if (m_hot != (data != nullptr)) {
                m_hot = data != nullptr;
                FrameInvalidateContent(m_frameId);
            }
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

// Answers the base class query so that the icon sits on UiCtlBtnProc, which the pushed query in
// Draw relies on. The parameter is static because its address is handed out and has to stay valid
// after the return.
bool StartIconPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    static const CtlBtnCreateParam s_noCaption = { nullptr };
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
    *base.styles |= ICON_CLASS_STYLES;
    base.baseProc = UiCtlBtnProc;
    base.baseParam = (void *)&s_noCaption;
    *answer = 0;
    return true;
}

} // namespace

void GmStartMenuDragBegin (FrameId source, GrModelHandle * model, uint32_t kind, uint32_t item) {
    FrameDragCreateFrame(0, CtlDragModelProc, &model, { GM_START_MENU_ICON_SIZE, GM_START_MENU_ICON_SIZE }, { 0, 0 });
    // Closed only after the frame has been given the model; the other way round the frame would
    // receive a released reference.
    HandleClose((HHandle)model);
    FrameDragBegin(source, 0, 0, kind, (const void *)(uintptr_t)item, 0);
}

void GmStartMenuDragFeedback (FrameId source, uintptr_t answer) {
    if (answer) {
        SetCursorFile(source, FILE_CURSOR_PLACED, NO_HOT_SPOT);
        return;
    }
    SetCursorFile(source, FILE_CURSOR_REFUSED, NO_HOT_SPOT);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(FILE_CURSOR_REFUSED_IMAGE, path);
    FrameSetCursorFromFile(source, path);
}

uintptr_t GmStartMenuDragEnd (FrameId source, const void * dragEnd, FrameId dest, FramePointF * point) {
    const FrameDragMsg & drag = *(const FrameDragMsg *)dragEnd;
    FrameDragDestroyFrame();
    FrameClearCursor(source);
    // Takes the grab offset off first, so the result is the icon's corner and not the pointer: a
    // drop at (100, 50) maps (88, 38) into dest.
    FrameMapPointBetween(point, source, { drag.x - GM_START_MENU_ICON_GRAB, drag.y - GM_START_MENU_ICON_GRAB }, dest);
    return drag.answer;
}

uint32_t GmStartMenuIconProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStartIcon, StartIconPre>(hdr, data, result);
}
