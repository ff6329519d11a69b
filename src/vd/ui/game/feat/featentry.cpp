// A feat list's entry (feat.h): the medal or rank, the value and the name, a faint shade
// on every other row, and the detail tooltip toward the screen's centre.
#include "vd/ui/game/feat/featlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/text/text.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uiart.h"

namespace {

const uint32_t CHILD_RANK  = 0;
const uint32_t CHILD_VALUE = 1;
const uint32_t CHILD_NAME  = 2;
const uint32_t CHILD_MEDAL = 3;
const uint32_t TEXT_STYLES = 0x84300;
// Rows with an index below this show a medal and the others a rank number, so a row has one of the
// two children and not both.
const unsigned MEDAL_RANKS = 3;

// The medals' art: four ranks across one strip.
const UiArtImages MEDALS       = { 134550, (EGrFormat)17, 7, 0, { 32, 32 }, { 128, 32 }, 3 };

// The row shade: a solid material over the whole entry in content layer 0.
const uint32_t SHADE_COLOR     = 0x20FFFFFF;
const uint32_t SHADE_TEXOP     = 7;
const uint32_t SHADE_TEXFLAGS  = 18;
const uint32_t SHADE_MATERIAL  = 0x3E0;
const unsigned SHADE_LAYER     = 0;

const float MEDAL_COLUMN   = 40;
// Equals RANK_WIDTH plus GAP, so the value column starts at the same place in medal rows and in
// rank rows. Change these together.
const float MEDAL_ADVANCE  = 44;
const float RANK_WIDTH     = 40;
const float VALUE_WIDTH    = 90;
const float GAP            = 4;
const unsigned LINE_STYLE  = 9;
const uint32_t PLACE_CELL  = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;  // 0x86
const uint32_t PLACE_MEDAL = FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;                            // 6
const uint32_t PLACE_NAME  = FRAME_MARGINS_FILL_H | FRAME_MARGINS_CENTER;                          // 0x22

UiArtClassImageList s_iconImageList(MEDALS);
// Shared by all rows: created when the class registers and closed at class shutdown. It stays null
// if the texture could not be built, and the rows are then drawn without a shade.
HGrMaterial     s_shade;

// The first rank's medal is larger than the others. Place centres each size within MEDAL_COLUMN.
float MedalSize (uint32_t rank) {
    return rank == 0 ? 32.0f : 24.0f;
}

class CFeatEntry : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void *, void *) {
        s_iconImageList.OnClassMsg(hdr);
        if (hdr.msgId == FRAME_MSG_CLASS_REGISTER) {
            ASSERT(!s_shade);
            if (HGrTexture texture = GrBuildSolidTexture(SHADE_COLOR)) {
                s_shade = GrMaterialCreate(1, &texture, &SHADE_TEXOP, &SHADE_TEXFLAGS, nullptr, nullptr,
                    SHADE_MATERIAL, 0);
                // The texture is needed just to create the material, so its handle is closed here
                // and s_shade is the one kept until shutdown.
                HandleClose((HHandle)texture);
            }
        }
        else if (hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN) {
            if (s_shade)
                HandleClose((HHandle)s_shade);
            // Cleared so that a later class registration passes the assertion above.
            s_shade = nullptr;
        }
        return 0;
    }

    void OnCreate (void * data) override {
        const MissionCliFeatEntry * entry = data ? *(const MissionCliFeatEntry * const *)data : nullptr;
        if (!entry)
            ErrAssert("msg.createParam", __FILE__, __LINE__);
        // The entry's index is its rank counted from 0. It decides the medal, the text style, the
        // shade and which entry the tip looks up.
        m_rank = entry->index;
        const unsigned style = m_rank == 0 ? 8 : m_rank < MEDAL_RANKS ? 7 : 0;
        // Index 3 is the first without a medal and shows the number 4.
        if (m_rank >= MEDAL_RANKS)
            AddText(CHILD_RANK, TextEncode(FEAT_TEXT_RANK, TEXT_PARAM_NUM_FIRST, m_rank + 1, 0), style);
        else {
            const CtlImageListImage image = { s_iconImageList, m_rank };
            const CtlImageListCreateParam param = { s_iconImageList ? &image : nullptr };
            FrameCreate(m_frameId, 0, CHILD_MEDAL, CtlImageListProc, (void *)&param, L"ImgMedal");
        }
        AddText(CHILD_VALUE, TextEncode(FEAT_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, entry->value, 0), style);
        // FeatCheckedName may answer null. The name child is created all the same, so Place can
        // rely on it.
        AddText(CHILD_NAME, FeatCheckedName(entry->text, entry->feat, m_rank), style);
        // An entry whose smallValue is 0 gets no tip, and PlaceTip then has nothing to do for the
        // row.
        if (entry->smallValue) {
            // The tip identifies the entry by feat, list type and rank instead of pointing to it.
            // FeatDetailProc looks it up again when the tip is created.
            const FeatDetailParam tip = { entry->feat, entry->page, m_rank };
            FrameSetTip(m_frameId, 0, FeatDetailProc, &tip, sizeof(tip));
        }
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == FEAT_ENTRY_MSG_STATE) {
            if (result)
                *(FeatEntryState *)result = { m_rank, m_shaded ? 1u : 0u };
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // A rebuild of other layers neither adds the shade nor touches m_shaded, which therefore
        // describes the last build of the shade's own layer.
        if (!(render.layers & (1u << SHADE_LAYER)))
            return;
        m_shaded = false;
        // Indexes 0, 2, 4 and so on are shaded, beginning with the top row.
        if (m_rank % 2 == 0 && s_shade) {
            FrameContentAddMaterial(m_frameId, render.frame, s_shade, { 0, 0 }, { 1, 1 }, SHADE_LAYER, nullptr);
            m_shaded = true;
        }
    }
    void OnInsets (void * result) override { *(FrameRectF *)result = { 20, 4, 20, 4 }; }
    // The tip's side depends on where the row lies on the screen, so it is chosen again whenever
    // the row moves.
    void OnMoved (void *) override { PlaceTip(); }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF r = { 0, 0, layout.width, layout.height };
        // Passing no occupied size tells Place to position the cells instead of measuring them.
        Place(&r, nullptr, nullptr);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameRectF r = { 0, 0, measure.width, measure.height };
        FrameSizeF occupied = { 0, 0 };
        float medal = 0;
        // Place does not put the medal through the margin measuring, so the medal's height comes
        // back separately and is merged into the result here. It stays 0 for rows without a medal.
        Place(&r, &occupied, &medal);
        if (occupied.h < medal)
            occupied.h = medal;
        // A row is at least one line of LINE_STYLE high, whatever its texts measure.
        const float line = FrameGetStyleTextHeight(LINE_STYLE);
        if (occupied.h < line)
            occupied.h = line;
        *measure.answer = occupied;
    }

private:
    void AddText (uint32_t code, const wchar_t coded[], unsigned style) {
        const CtlTextCreateParam param = { coded };
        const FrameId text = FrameCreate(m_frameId, TEXT_STYLES, code, CtlTextProc, (void *)&param, nullptr);
        const uint32_t color = FEAT_TEXT_COLOR;
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
        FrameSetTextStyle(text, style);
    }
    // Lays the cells out left to right, or measures them when occupied is given.
    void Place (FrameRectF * r, FrameSizeF * occupied, float * medalHeight) {
        // The two lambdas hide whether Place is measuring or positioning, so both passes go
        // through the same sequence of cells and gaps and agree on the columns.
        const auto cell = [&] (FrameId child, uint32_t flags, FrameMarginsParams * params) {
            if (occupied)
                FrameMarginsMeasure(child, flags, r, occupied, params);
            else
                FrameSetMargins(child, flags, r, params);
        };
        const auto advance = [&] (float x) {
            if (occupied)
                FrameMarginsAdjust(x, FRAME_MARGINS_LEFT, r, occupied);
            else
                FrameMarginsInset(x, FRAME_MARGINS_LEFT, r);
        };
        if (const FrameId medal = FrameGetChild(m_frameId, CHILD_MEDAL)) {
            const float size = MedalSize(m_rank);
            // The centring inset is applied to a copy, so r still starts at the row's left edge. A
            // medal of 32 is inset by (40 - 32) / 2 = 4 and one of 24 by 8.
            FrameRectF cellRect = *r;
            FrameMarginsInset((MEDAL_COLUMN - size) / 2, FRAME_MARGINS_LEFT, &cellRect);
            FrameMarginsParams params = {};
            params.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
            params.width = params.height = size;
            if (!occupied)
                FrameSetMargins(medal, PLACE_MEDAL, &cellRect, &params);
            if (medalHeight)
                *medalHeight = size;
            // With the present sizes this is 44 for each medal, as 32 + 4 and 24 + 4 are both
            // smaller. The comparison would matter for a medal larger than 40.
            advance(size + GAP > MEDAL_ADVANCE ? size + GAP : MEDAL_ADVANCE);
        }
        if (const FrameId rank = FrameGetChild(m_frameId, CHILD_RANK)) {
            FrameMarginsParams params = {};
            params.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT;
            params.width = RANK_WIDTH;
            // PLACE_CELL moves r past the fixed 40 of the cell and the gap then adds 4, which
            // matches the medal rows' advance.
            cell(rank, PLACE_CELL, &params);
            advance(GAP);
        }
        FrameMarginsParams value = {};
        value.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT;
        value.width = VALUE_WIDTH;
        cell(FrameGetChild(m_frameId, CHILD_VALUE), PLACE_CELL, &value);
        advance(GAP);
        // When measuring, the name counts with the width it asks for. When positioning, it fills
        // what is left of the row after the other cells.
        cell(FrameGetChild(m_frameId, CHILD_NAME), occupied ? PLACE_CELL : PLACE_NAME, nullptr);
    }
    // The tip opens toward the screen's centre.
    void PlaceTip () {
        if (!FrameHasTip(m_frameId))
            return;
        FrameSizeF size = { 0, 0 };
        FrameGetRects(m_frameId, nullptr, &size, nullptr, nullptr);
        FramePointF centre = { 0, 0 };
        // The row's centre is mapped from its own coordinates to frame 0, to be compared with the
        // root's width.
        FrameMapPointBetween(&centre, m_frameId, { size.w / 2, size.h / 2 }, 0);
        FrameSizeF root = { 0, 0 };
        FrameGetRootSize(&root);
        const FeatTipSide side = FeatEntryTipSide(centre.x, root.w);
        FrameSetTipOptions(m_frameId, side.anchor, side.align, nullptr);
    }

    uint32_t m_rank = 0;
    bool     m_shaded = false;
};

} // namespace

uint32_t FeatEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CFeatEntry, UiCtlClassMsgPre<CFeatEntry>>(hdr, data, result);
}

// On a root 1000 wide, a centre at 700 opens the tip to the left and one at 300 to the right. A
// centre exactly at 500 opens to the right.
FeatTipSide FeatEntryTipSide (float x, float rootWidth) {
    if (x > rootWidth / 2)
        return { FRAME_TIP_LEFT, FRAME_TIP_RIGHT };
    return { FRAME_TIP_RIGHT, FRAME_TIP_LEFT };
}

// Null, empty and invalid texts all lead to null and a log line. A valid text is returned as the
// same pointer, not a copy, so it lives as long as the caller's entry.
const wchar_t * FeatCheckedName (const wchar_t text[], uint32_t feat, uint32_t rank) {
    if (text && text[0] && TextValidateCoded(text))
        return text;
    LogMsg(2, "Feat board: feat %u rank %u has no valid name text; left blank", feat, rank);
    return nullptr;
}

#ifdef VD_TEST_BUILD
bool FeatEntryProbeForTests (FrameId entry, FeatEntryProbe * out) {
    *out = {};
    // Set before asking, so that a row without a medal child keeps this value and is recognised as
    // one with a rank text.
    out->medal = CTL_IMAGELIST_NO_INDEX;
    if (const FrameId medal = FrameGetChild(entry, CHILD_MEDAL))
        FrameSendMsg(medal, CTL_IMAGELIST_MSG_GET_INDEX, nullptr, &out->medal);
    out->hasTip = FrameHasTip(entry);
    FeatEntryState state = {};
    // The rank and the shade are private to the entry, so they are read through its state message.
    // The shade is the one from the last content build, so it reads false until the row has been
    // painted.
    FrameSendMsg(entry, FEAT_ENTRY_MSG_STATE, nullptr, &state);
    out->rank = state.rank;
    out->shaded = state.shaded != 0;
    return true;
}
#endif
