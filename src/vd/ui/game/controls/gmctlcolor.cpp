// The colour pick control and its swatches.
#include <cmath>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grtex.h"
#include "vd/const/constcolor.h"
#include "vd/const/constitem.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uismooth.h"

namespace {

const uint32_t SWATCH_STYLES     = 0x70000;     // one radio group, no box, clicks on press
const unsigned SWATCH_SIZE       = 32;
// Four 32 x 32 images lie side by side in the 128 x 32 sheet, so image n starts at x = 32 * n.
// BuildColors cuts the source of its fills from image 3; CSwatch draws images 0 and 2.
const uint32_t SWATCH_ART_IMAGES = 4;
const uint32_t SWATCH_ART_BLANK  = 3;
const uint32_t SWATCH_ART_ACTIVE = 2;
const uint32_t SWATCH_ART_REST   = 0;
const float    SWATCH_EASE_S     = 0.075f;
const float    SWATCH_SCALE_REST = 0.85f;
const uint32_t SWATCH_CHILD_HIGHLIGHT = 0;
// Also the "no image" value of a swatch. As an index it lies beyond the colour count, so
// SetChecked passes over it.
const uint32_t NO_SELECTION      = 0xFFFFFFFF;

// Class-wide, like sm_swatchTexture below: both follow the class messages that reach
// CColorPick::OnClassMsg, and the swatches only borrow the list.
UiArtClassImageList sm_swatchArt({ GM_COLOR_FILE_SWATCH, GR_FORMAT_DXT3, 7, 402, { SWATCH_SIZE, SWATCH_SIZE },
                                   { 128, 32 }, SWATCH_ART_IMAGES });
HGrTexture      sm_swatchTexture;   // the same art, the source of the dyed fills

//===========================================================================
// Colour pick
//===========================================================================
class CColorPick : public UiCtlInstance {
public:
    // Only the pointer to the colours is kept, so the caller's array must stay valid until
    // FRAME_MSG_CREATED has run Create.
    void OnCreate (void * data) override {
        const GmColorPickCreate * create = *(const GmColorPickCreate * const *)data;
        ASSERT(create && create->colors && create->count && create->rows);
        m_count = create->count;
        m_noColorFirst = create->noColorFirst;
        m_kind = create->kind;
        m_rows = create->rows;
        m_initial = { create->colors, create->selected };
    }
    // The image list is null until Create has run, hence the test.
    ~CColorPick () {
        ReleaseFills();
        if (m_colors)
            FrameImageListDestroy(m_colors);
    }

    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        sm_swatchArt.OnClassMsg(hdr);
        if (hdr.msgId == FRAME_MSG_CLASS_REGISTER) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(GM_COLOR_FILE_SWATCH, path);
            // Opened as a blit source because BuildColors copies its blank image out of it; the
            // image list above serves the drawing of the same art.
            sm_swatchTexture = GrTextureCreateFromFile(path, GR_TEXTURE_BLIT_SOURCE);
        }
        else if (hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN) {
            GrTextureDestroy(sm_swatchTexture);
            sm_swatchTexture = nullptr;
        }
        return FrameDefProc(hdr, data, result);
    }

    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATED:
                Create();
                break;
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout *)data);
                return 0;
            case FRAME_MSG_CHILD_NOTIFY: {
                const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
                // The child code is the colour index, since Create numbers the children from 0.
                // Other notifications go on to the base class.
                if (notify.notifyId != CTLBTN_NOTIFY_CLICKED || notify.childCode >= m_count)
                    break;
                // Stored before the parent is told, so a parent that asks for the selection from
                // its handler gets the new one.
                m_selected = notify.childCode;
                FrameNotifyParent(m_frameId, CTLBTN_NOTIFY_CLICKED, m_selected, 0);
                return 0;
            }
            case GM_COLOR_MSG_GET_SELECTED:
                *(uint32_t *)result = m_selected;
                return 0;
            case GM_COLOR_MSG_SELECT: {
                const uint32_t index = (uint32_t)(uintptr_t)data;
                ASSERT(index < m_count && "colorIndex < m_colorCount");
                // The button is clicked as if by the user. The selection is set here as well, so
                // it does not depend on the click coming back as a notification.
                FrameSendMsg(FrameGetChild(m_frameId, index), CTLBTN_MSG_CLICK, nullptr, nullptr);
                m_selected = index;
                return 0;
            }
            case GM_COLOR_MSG_SET_COLORS: {
                const GmColorSetColors & set = *(const GmColorSetColors *)data;
                BuildColors(set.colors, set.selected);
                return 0;
            }
            default:
                if (hdr.msgId >= FRAME_MSG_EX)
                    return 0;
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    // The children come once the object stands, since each notifies its creation.
    void Create () {
        // The index ties three things together: image i of the list, child code i and colour i.
        // The list and all the children must stand before BuildColors, which blits into the images
        // and sends messages to the children.
        m_colors = FrameImageListCreateEmpty(GR_FORMAT_DXT3, 7, 402, { SWATCH_SIZE, SWATCH_SIZE }, m_count);
        for (uint32_t i = 0; i < m_count; ++i) {
            FrameImageListAllocImage(m_colors);
            uint32_t image = i;
            // The image index travels by address and CSwatch::OnCreate copies it, so a loop local
            // is enough.
            FrameCreate(m_frameId, 0, i, GmCtlColorSwatchProc, &image, nullptr);
        }
        BuildColors(m_initial.colors, m_initial.selected);
        m_initial = {};
    }

    // The fills stay while their blits may still wait for the art to load.
    void ReleaseFills () {
        // Runs from the destructor and from the next BuildColors, so a set of fills lives as long
        // as the colours it shows.
        for (HGrTexture fill : m_fills)
            GrTextureDestroy(fill);
        m_fills.clear();
    }

    void SetChecked (uint32_t index, bool checked) {
        // The test lets callers pass NO_SELECTION, as the first build does for the previously
        // selected swatch.
        if (index < m_count)
            FrameSendMsg(FrameGetChild(m_frameId, index), CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)checked, nullptr);
    }

    // Makes one blank, copies and dyes it once per colour, and blits each copy into its image of
    // m_colors. The array must hold m_count colours, since the count is fixed at creation and is
    // not passed along.
    void BuildColors (const uint32_t colors[], uint32_t selected) {
        ASSERT(sm_swatchArt);
        // A clear texture of its own first, so that it has texels while the art still loads;
        // the art's blit waits for it.
        std::vector<uint32_t> clear((size_t)SWATCH_SIZE * SWATCH_SIZE, 0);
        void * bits = clear.data();
        HGrTexture blank = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, { SWATCH_SIZE, SWATCH_SIZE }, 1,
            GR_TEXTURE_ENABLE_MODIFICATION);
        // Image 3 of the sheet: x0 = 3 * 32 = 96, so the source rectangle runs from 96 to 128.
        const uint32_t x0 = SWATCH_ART_BLANK * SWATCH_SIZE;
        GrTextureBlt(blank, { 0, 0 }, sm_swatchTexture, { x0, 0, x0 + SWATCH_SIZE, SWATCH_SIZE }, 0, 0);
        ReleaseFills();
        // The blank is kept with the copies, so that m_fills owns every texture made here and
        // ReleaseFills frees them together.
        m_fills.push_back(blank);
        // The old mark is taken off before the colours change. On the first build m_selected is
        // NO_SELECTION and nothing happens.
        SetChecked(m_selected, false);
        for (uint32_t i = 0; i < m_count; ++i) {
            float adjust[5];
            // The kind decides how a colour value is read; both ways yield the same five numbers
            // for the texture adjustment.
            if (m_kind == GM_COLOR_KIND_GUILD)
                ConstColorGetGuildColor(colors[i], adjust);
            else
                ConstItemColorUnpack(colors[i], CONST_ITEM_COLOR_DYED, 0, adjust);
            HGrTexture swatch = GrTextureDuplicate(blank);
            GrTextureAdjustColor(swatch, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
            FrameImageListBlitRect(m_colors, i, swatch, { 0, 0 }, 0, 0);
            m_fills.push_back(swatch);
            // Only the first swatch can be the "no colour" one. Its image is still filled, but
            // CSwatch leaves it undrawn.
            GmColorSwatchSet set = { sm_swatchArt, m_colors, i == 0 && m_noColorFirst };
            FrameSendMsg(FrameGetChild(m_frameId, i), GM_SWATCH_MSG_SET, &set, nullptr);
        }
        // A selection outside the colours, such as NO_SELECTION, leaves no swatch checked and is
        // stored as given.
        SetChecked(selected, true);
        m_selected = selected;
    }

    void Layout (const FrameMsgLayout & layout) {
        const float w = layout.width, h = layout.height;
        if (w <= 0 || h <= 0)
            return;
        // Rounded up so that all colours fit the rows. Ten colours in three rows give (10 + 3 - 1)
        // / 3 = 4 per row, the last row holding two.
        const uint32_t perRow = (m_count + m_rows - 1) / m_rows;
        // The smaller of the two keeps cells square. With 4 per row and 3 rows in 200 x 90, the
        // cell is min(50, 30) = 30.
        const float cell = std::fmin(w / (float)perRow, h / (float)m_rows);
        for (uint32_t i = 0; i < m_count; ++i) {
            // Row 0 goes to the top, y being counted from the bottom. In that example swatch 5 is
            // column 1 of row 1: x = 30, y = 90 - 30 - 30 = 30.
            const float x = (float)(i % perRow) * cell, y = h - cell - (float)(i / perRow) * cell;
            FrameSetRect(FrameGetChild(m_frameId, i), { x, y }, { cell, cell });
        }
    }

    uint32_t        m_selected = NO_SELECTION;
    uint32_t        m_count;
    HFrameImageList m_colors = nullptr;
    uint32_t        m_noColorFirst;
    uint32_t        m_kind;
    uint32_t        m_rows;
    GmColorSetColors m_initial;     // the create param's, until the children exist
    std::vector<HGrTexture> m_fills;
};

//===========================================================================
// Swatch
//===========================================================================
// The classes below a swatch get a button without a label, not the swatch's image index.
uint32_t AddSwatchStyles (void * data, FrameProc base) {
    // Static because the query takes away its address, which must outlive this call.
    static CtlBtnCreateParam s_noLabel = { nullptr };
    FrameMsgBaseClass & query = *(FrameMsgBaseClass *)data;
    *query.styles |= SWATCH_STYLES;
    // Asked twice along the chain: CSwatch names GmCtlColorSwatchBaseProc as its base, and that
    // one names CtlBtnProc.
    query.baseProc = base;
    query.baseParam = &s_noLabel;
    return 0;
}

// A radio button that draws itself: the state comes from the button class below, the art and fill
// from the parent's GM_SWATCH_MSG_SET. Draw sets the scale to aim for and Tick moves towards it.
class CSwatch : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // Without a param the image stays NO_SELECTION and only the art is drawn.
        if (const uint32_t * image = *(const uint32_t * const *)data)
            m_image = *image;
    }

    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        if (hdr.msgId == FRAME_MSG_BASE_CLASS)
            return AddSwatchStyles(data, GmCtlColorSwatchBaseProc);
        return FrameDefProc(hdr, data, result);
    }

    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATED:
                Create();
                break;
            case FRAME_MSG_RENDER:
                if (((const FrameRenderMsg *)data)->layers & 1)
                    Draw(*(const FrameRenderMsg *)data);
                break;
            case FRAME_MSG_TICK:
                Tick(((const FrameMsgTick *)data)->smoothed);
                return 0;
            case GM_SWATCH_MSG_SET: {
                const GmColorSwatchSet & set = *(const GmColorSwatchSet *)data;
                // Both lists are borrowed from the colour pick, which owns or shares them; the
                // swatch destroys neither.
                m_art = set.art;
                m_colors = set.colors;
                m_noColor = set.noColor != 0;
                FrameInvalidateContent(m_frameId);
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    void Create () {
        const FrameId highlight = FrameCreate(m_frameId, 0, SWATCH_CHILD_HIGHLIGHT, UiCtlAnimSelectionProc, nullptr,
            nullptr);
        // Starts hidden; Draw shows it while the swatch is checked or pushed.
        FrameShow(highlight, false);
        FrameSetLayer(highlight, 2);
        FrameSetMouseFlags(highlight, 0, 0xFFFFFFFF);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }

    // Sends the question to the swatch's own frame. OnMsg does not handle it, so it falls through
    // to the button class. No answer counts as false.
    bool Query (uint32_t msgId) {
        uint32_t answer = 0;
        FrameSendMsg(m_frameId, msgId, nullptr, &answer);
        return answer != 0;
    }

    // Besides drawing, this brings the highlight, the target scale and the frame layer in line
    // with the button's state. An active swatch is raised to layer 1 so that its larger image lies
    // over its neighbours.
    void Draw (const FrameRenderMsg & render) {
        const bool checked = Query(CTLBTN_MSG_IS_CHECKED), pushed = Query(CTLBTN_MSG_IS_PUSHED);
        FrameShow(FrameGetChild(m_frameId, SWATCH_CHILD_HIGHLIGHT), checked || pushed);
        const bool active = checked || pushed || FrameIsMouseOver(m_frameId) || FrameIsFocused(m_frameId);
        m_scale.target = active ? 1 : SWATCH_SCALE_REST;
        FrameSetLayer(m_frameId, active ? 1 : 0);
        // No art has been given before the first GM_SWATCH_MSG_SET.
        if (!m_art)
            return;
        const float w = render.width * m_scale.value, h = render.height * m_scale.value;
        // Centres the scaled image. At rest in a cell 32 wide, w = 32 * 0.85 = 27.2 and x0 = 2.4.
        const float x0 = (render.width - w) / 2, y0 = (render.height - h) / 2;
        const FrameRectF rect = { x0, y0, x0 + w, y0 + h };
        FrameContentAddImage(m_frameId, m_art, active ? SWATCH_ART_ACTIVE : SWATCH_ART_REST, rect, 1, nullptr);
        if (!m_noColor && m_colors && m_image != NO_SELECTION)
            FrameContentAddImage(m_frameId, m_colors, m_image, rect, 0, nullptr);
    }

    void Tick (float seconds) {
        const float before = m_scale.value;
        UiSmoothDamp(&m_scale, seconds);
        // Repaints only while the scale moves, so a settled swatch costs no redraws.
        if (m_scale.value != before)
            FrameInvalidateContent(m_frameId);
    }

    HFrameImageList m_art = nullptr;
    uint32_t        m_image = NO_SELECTION;
    HFrameImageList m_colors = nullptr;
    bool            m_noColor = false;
    SmoothFollower  m_scale = { SWATCH_EASE_S, SWATCH_SCALE_REST, SWATCH_SCALE_REST, 0 };
};

} // namespace

uint32_t GmCtlColorPickProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CColorPick, UiCtlClassMsgPre<CColorPick>>(hdr, data, result);
}

uint32_t GmCtlColorSwatchBaseProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            return AddSwatchStyles(data, CtlBtnProc);
        // Answered here without reaching CtlBtnProc, so the button adds neither its own content
        // nor its insets to the swatch.
        case FRAME_MSG_CONTENT:
        case FRAME_MSG_INSETS:
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

uint32_t GmCtlColorSwatchProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSwatch, UiCtlClassMsgPre<CSwatch>>(hdr, data, result);
}
