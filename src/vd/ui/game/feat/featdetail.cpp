// A feat entry's detail tooltip (feat.h): the medal, the current map, the rank line and
// the member names flowing across lines with a separator between two names of a line.
#include "vd/ui/game/feat/featlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uiart.h"

namespace {

const uint32_t CHILD_MEDAL      = 0;
const uint32_t CHILD_RANK_LINE  = 1;
const uint32_t CHILD_MAP        = 2;
// With at most eight members, names occupy children 3 to 10 and separators 12 to 18, so the two
// ranges do not meet. Raising FEAT_DETAIL_NAMES means moving these codes as well.
const uint32_t CHILD_NAME_FIRST = 3;                        // member i (1-based) is child i + 2
const uint32_t CHILD_NAME_LAST  = 10;
const uint32_t CHILD_SEP_FIRST  = 12;                       // before member i (2..8): child i + 10
const uint32_t CHILD_SEP_LAST   = 18;
const uint32_t NAME_STYLES      = 0x80300;
const uint32_t TEXT_STYLES      = 0x80300;
const TextId   TEXT_RANK_LINE   = 34034;

const uint32_t MEDALS_COUNT     = 4;

const float SEPARATOR      = 7;
const float SEPARATOR_GAP  = 2;
const float NAME_ADVANCE   = SEPARATOR + SEPARATOR_GAP;     // from a name's end to the next name
const float MIN_TEXT_WIDTH = 224;
// Added to the widest text to make room for the medal at the left: the 64 of the image list's cell
// and the inset of 4 that Lines leaves after it.
const float EXTRA_WIDTH    = 68;
const float MIN_HEIGHT     = 96;
const uint32_t PLACE_MEDAL = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;   // 0x94
const uint32_t PLACE_LINE  = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;   // 0x114

// One image list serves all the tips of this class; OnClassMsg passes the class messages on to it.
UiArtClassImageList s_medalImageList({ 134551, (EGrFormat)2, 7, 0, { 64, 96 }, { 256, 128 }, MEDALS_COUNT });

const unsigned CODED_CHARS = 256;

// A member's name: a text with room around it in the flow.
const FrameRectF NAME_MARGINS = { 2, 4, 2, 4 };

// Extends CtlTextProc by answering the insets message itself and leaving the other messages to
// FrameDefProc. PlaceNames measures name frames created with this proc.
uint32_t NameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = NAME_MARGINS;
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

class CFeatDetail : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void *, void *) {
        s_medalImageList.OnClassMsg(hdr);
        return 0;
    }

    void OnCreate (void * data) override {
        const FeatDetailParam * param = data ? *(const FeatDetailParam * const *)data : nullptr;
        if (!param)
            ErrAssert("msg.createParam", __FILE__, __LINE__);
        // The tip is given feat, type and rank instead of an entry pointer and looks the entry up
        // when it opens, so a list that was refilled in the meantime yields current data.
        const MissionCliFeatEntry * entry = MissionCliFeatGetEntry(param->feat, param->type, param->rank);
        if (!entry)
            return;     // the list changed since: an empty tip
        // This count drives layout and measuring. On the early return above it stays 0, so an
        // empty tip places no names. The clamp below keeps it within the arrays in PlaceNames and
        // within the child codes.
        m_names = entry->nameCount;
        if (m_names > FEAT_DETAIL_NAMES) {
            LogMsg(2, "Feat board: feat %u rank %u has %u member names; %u shown", param->feat, param->rank, m_names,
                FEAT_DETAIL_NAMES);
            m_names = FEAT_DETAIL_NAMES;
        }
        for (uint32_t i = 1; i <= m_names; ++i) {
            // A missing name becomes an empty one instead of being skipped, because PlaceNames
            // expects a frame for each member up to m_names.
            const wchar_t * name = entry->names[i - 1] ? entry->names[i - 1] : L"";
            AddText(i + 2, NAME_STYLES, TextEncode(FEAT_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, name, 0), 0, NameProc);
            // The first name has no separator, so member 2 gets child 12 and member 8 gets child
            // 18.
            if (i > 1) {
                const FrameId sep = FrameCreate(m_frameId, 0, i + 10, UiCtlBulletProc, nullptr, nullptr);
                FrameSendMsg(sep, UI_CTLBULLET_MSG_SET_ON, (void *)(uintptr_t)1, nullptr);
            }
        }
        // Ranks 0, 1 and 2 have an image each and the later ranks share the last: rank 1 uses
        // image 1, rank 9 uses image 3.
        const uint32_t medal = param->rank < MEDALS_COUNT - 1 ? param->rank : MEDALS_COUNT - 1;
        const CtlImageListImage image = { s_medalImageList, medal };
        const CtlImageListCreateParam medalParam = { s_medalImageList ? &image : nullptr };
        FrameCreate(m_frameId, 0, CHILD_MEDAL, CtlImageListProc, (void *)&medalParam, nullptr);

        const uint32_t map = MissionCliGetMapId();
        // A map id past the mission table is treated like a map without a name: the text child is
        // still created, but with no text.
        const TextId mapName = map < MISSIONS ? ConstMissionGetClientData(map).nameText : TEXT_ID_NONE;
        AddText(CHILD_MAP, TEXT_STYLES, mapName == TEXT_ID_NONE ? nullptr : TextFromId(mapName), 8);

        // The rank line is a coded text that contains two others. Both are copied into their own
        // arrays first and then passed in as coded parameters.
        wchar_t type[CODED_CHARS], rank[CODED_CHARS];
        StrCopy(type, TextFromId(FeatGetTypeTextId(param->type)), CODED_CHARS);
        // Ranks count from 0 in the data and from 1 on screen, so rank 0 is shown as 1.
        StrCopy(rank, TextEncode(FEAT_TEXT_RANK, TEXT_PARAM_NUM_FIRST, param->rank + 1, 0), CODED_CHARS);
        AddText(CHILD_RANK_LINE, TEXT_STYLES, TextEncode(TEXT_RANK_LINE, TEXT_PARAM_CODED_FIRST, type,
            TEXT_PARAM_CODED_FIRST + 1, rank, TEXT_PARAM_NUM_FIRST, entry->value, 0), 7);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF r = { 0, 0, layout.width, layout.height };
        // Lines shrinks r past the medal and the two text lines, and the names are then flowed
        // into what remains.
        Lines(&r, false);
        PlaceNames(r, false);
    }
    void OnMeasure (void * data) override {
        // The width offered by the caller is not used. The tip sizes itself from its map and rank
        // lines, and the names wrap into that width instead of widening it.
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF map = { 0, 0 }, rank = { 0, 0 };
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_MAP))
            FrameMeasure(text, &map, { 0, 0 });
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_RANK_LINE))
            FrameMeasure(text, &rank, { 0, 0 });
        // For example, a map line of 250 and a rank line of 240 give 250 + 68 = 318. With both at
        // or below 224 the tip is 224 + 68 = 292 wide.
        float width = map.w > MIN_TEXT_WIDTH ? map.w : MIN_TEXT_WIDTH;
        if (rank.w > width)
            width = rank.w;
        width += EXTRA_WIDTH;
        // Without a height limit a large one stands in. Its value does not show in the result,
        // since the height is taken as the difference between the top before and after Lines.
        FrameRectF r = { 0, 0, width, measure.height > 0 ? measure.height : 10000 };
        const float top = r.y1;
        Lines(&r, true);
        // The first part is what Lines used up from the top, the second is the flowed names. The
        // result is then raised to MIN_HEIGHT if it is smaller.
        const float height = (top - r.y1) + PlaceNames(r, true);
        *measure.answer = { width, height > MIN_HEIGHT ? height : MIN_HEIGHT };
    }

private:
    void AddText (uint32_t code, uint32_t styles, const wchar_t coded[], unsigned textStyle,
        FrameProc proc = CtlTextProc) {
        const CtlTextCreateParam param = { coded };
        const FrameId text = FrameCreate(m_frameId, styles, code, proc, (void *)&param, nullptr);
        FrameSetTextStyle(text, textStyle);
    }
    // The medal, the map line and the rank line; R is left under the rank line, right of the
    // medal.
    void Lines (FrameRectF * r, bool measuring) {
        // Measuring and placing share this one path so that both arrive at the same remaining
        // rectangle. An empty tip has no children, and the missing ones are skipped.
        const auto place = [&] (uint32_t code, uint32_t flags) {
            const FrameId child = FrameGetChild(m_frameId, code);
            if (!child)
                return;
            FrameMarginsParams params = {};
            // Measuring moves R past the child as placing does.
            if (measuring) {
                FrameSizeF occupied = { 0, 0 };
                FrameMarginsMeasure(child, flags, r, &occupied, &params);
            }
            else
                FrameSetMargins(child, flags, r, &params);
        };
        // The medal must come first: it takes its width off the left, and the map and rank lines
        // then stack beside it.
        place(CHILD_MEDAL, PLACE_MEDAL);
        FrameMarginsInset(4, FRAME_MARGINS_LEFT, r);
        place(CHILD_MAP, PLACE_LINE);
        FrameMarginsInset(2, FRAME_MARGINS_TOP, r);
        place(CHILD_RANK_LINE, PLACE_LINE);
        // Leaves one text line of space between the rank line and the names.
        FrameMarginsInset(FrameGetTextHeight(m_frameId), FRAME_MARGINS_TOP, r);
    }
    // Flows the names from R's top left; answers the height they take.
    float PlaceNames (const FrameRectF & r, bool measuring) {
        float widths[FEAT_DETAIL_NAMES];
        float lineHeight = 0;
        // Names are measured afresh on each pass. The tallest one sets the height of all the
        // lines, so that the lines are evenly spaced.
        for (uint32_t i = 1; i <= m_names; ++i) {
            FrameSizeF size = { 0, 0 };
            FrameMeasure(FrameGetChild(m_frameId, i + 2), &size, { 0, 0 });
            widths[i - 1] = size.w;
            if (size.h > lineHeight)
                lineHeight = size.h;
        }
        FeatNamePlace places[FEAT_DETAIL_NAMES];
        FeatDetailFlowNames(widths, m_names, r.x1 - r.x0, places);
        // The last name's line number gives the line count. With no names the array holds nothing
        // to read, and the count is 0.
        unsigned lines = m_names ? places[m_names - 1].line + 1 : 0;
        if (measuring)
            return lines * lineHeight;
        for (uint32_t i = 1; i <= m_names; ++i) {
            const FeatNamePlace & place = places[i - 1];
            const float top = r.y1 - place.line * lineHeight;
            const FrameId name = FrameGetChild(m_frameId, i + 2);
            ASSERT(i + 2 <= CHILD_NAME_LAST && name && "currNameFrame");
            FrameSetRect(name, { r.x0 + place.x, top - lineHeight }, { widths[i - 1], lineHeight });
            if (i > 1) {
                const FrameId sep = FrameGetChild(m_frameId, i + 10);
                ASSERT(i + 10 <= CHILD_SEP_LAST && sep && "currBulletFrame");
                FrameShow(sep, place.separator);
                // The separator starts 2 after the previous name's end and reaches to the next
                // name. If the previous name ends at 80, the next starts at 89 and the separator
                // covers 82 to 89, centred on the line's height. A hidden separator is not moved.
                if (place.separator)
                    FrameSetRect(sep, { r.x0 + place.x - NAME_ADVANCE + SEPARATOR_GAP,
                                        top - (lineHeight + SEPARATOR) / 2 }, { SEPARATOR, SEPARATOR });
            }
        }
        return lines * lineHeight;
    }

    uint32_t m_names = 0;
};

} // namespace

uint32_t FeatDetailProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The base proc is answered here, ahead of the instance handling, so that the tip builds on
    // UiCtlTipProc.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = UiCtlTipProc;
        return 0;
    }
    return UiCtlInstanceProc<CFeatDetail, UiCtlClassMsgPre<CFeatDetail>>(hdr, data, result);
}

void FeatDetailFlowNames (const float widths[], unsigned count, float width, FeatNamePlace * places) {
    float x = 0;
    unsigned line = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (i == 0)
            places[i] = { 0, 0, false };
        else if (x + NAME_ADVANCE + widths[i] > width) {
            ++line;
            places[i] = { 0, line, false };
        }
        else
            places[i] = { x + NAME_ADVANCE, line, true };
        // x is the right end of the name just placed, without any gap, and the next round tests
        // against it.
        x = places[i].x + widths[i];
    }
}
