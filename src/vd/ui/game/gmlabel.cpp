// Screen labels (see gmlabel.h).
#include "vd/ui/game/gmlabel.h"
#include <cmath>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/controls/gmmission.h"

namespace {

// The arrival label's map kinds, and the map that never gets one (a cinematic's stage).
const uint32_t KIND_GUILD_HALL   = 4;
const uint32_t MAP_NO_LABEL      = 646;

const uint32_t CHILD_TEXT        = 0;
const uint32_t CHILD_SUB_TEXT    = 1;
const uint32_t TEXT_STYLES       = 0x24100;
const unsigned TEXT_STYLE        = 10;
const unsigned SUB_STYLE_GUILD   = 8;
const unsigned SUB_STYLE_PLAIN   = 9;
const float    LINE_GAP          = 12;
const float    DEFAULT_SECONDS   = 4;
const float    FADE_SECONDS      = 2;
const float    FADE_OUT_ALL      = 1;
// Counted from the moment the main text starts to appear, not from the end of its fade-in.
const float    SUB_TEXT_DELAY    = 1;
// For a map name the steps run from creation: text starts at 3 s, sub-text at 4 s, the fade-out
// begins at 3 + 6 = 9 s and the label is gone at 11 s.
const float    MAP_DELAY         = 3;
const float    MAP_HOLD          = 6;

// Timer codes of one label. TIMER_APPEAR starts the other two, so nothing else is pending until it
// fires.
const uint32_t TIMER_APPEAR      = 0;
const uint32_t TIMER_SUB_TEXT    = 1;
const uint32_t TIMER_FADE_OUT    = 2;

const TextId   TEXT_GUILD        = 510;
const TextId   TEXT_GUILD_HALL   = 33061;

// Lives on the stack of the function that shows the label and only borrows its strings. OnCreate
// reads it during creation; what the timers need later is kept in the frame's user value.
struct GmLabelCreateParam {
    const wchar_t * text;
    const wchar_t * subText;
    uint32_t        subStyle;
    uint32_t        color;
    float           delay;
    float           hold;
    float           fade;
};

struct KindText {
    uint32_t kind;
    TextId   text;
};
// Each kind has at most one row. Kinds without a row, such as 3, 16 and 17, leave the sub-text
// empty; kind 4 is handled apart in GmLabelShowMapName.
const KindText s_kindTexts[] = {
    { 0, 819 }, { 1, 23682 }, { 12, 23682 }, { 15, 23682 }, { 2, 23681 }, { 14, 23681 }, { 5, 31435 },
    { 6, 31435 }, { 7, 818 }, { 8, 1213 }, { 9, 820 }, { 10, 32240 }, { 11, 31434 }, { 13, 32241 },
    { 18, 71287 }, { 19, 77605 },
};

// The living labels' frames, ascending.
TArray<FrameId> s_labels;

// The hold and fade in whole seconds, packed in the frame's user value.
uint32_t PackTimes (float hold, float fade) {
    // Hold is in the high 16 bits, fade in the low 16: 6 and 2 give 0x00060002. Fractions are
    // rounded to the nearest second, so a hold of 2.5 becomes 3.
    return ((uint32_t)std::lround(hold) << 16) | ((uint32_t)std::lround(fade) & 0xFFFF);
}
float Hold (FrameId label) { return (float)(FrameGetUserData(label) >> 16); }
float Fade (FrameId label) { return (float)(FrameGetUserData(label) & 0xFFFF); }

void AddText (FrameId label, uint32_t code, const wchar_t text[], unsigned style, uint32_t color) {
    CtlTextCreateParam param = { text };
    const FrameId frame = FrameCreate(label, TEXT_STYLES, code, CtlTextProc, &param, nullptr);
    FrameSetTextStyle(frame, style);
    // Both texts start invisible and stay so until OnTimer fades them in.
    FrameSetOpacity(frame, 0);
    FrameSendMsg(frame, CTLTEXT_MSG_COLOR, &color, nullptr);
}

void OnCreate (FrameId label, void * data) {
    // The message data points to the pointer given to FrameCreate, hence the double indirection.
    const GmLabelCreateParam * param = data ? *(const GmLabelCreateParam * const *)data : nullptr;
    ASSERT(param && "data.createParam");
    FrameSetMouseFlags(label, 0, FRAME_MOUSE_ALL);
    unsigned index = 0;
    s_labels.FindSorted(label, &index);
    // FindSorted leaves the insertion place in index, which keeps the list ascending for the
    // lookup in OnDestroy.
    s_labels.Insert(label, index);
    AddText(label, CHILD_TEXT, param->text, TEXT_STYLE, param->color);
    AddText(label, CHILD_SUB_TEXT, param->subText, param->subStyle, param->color);
    FrameSetUserData(label, PackTimes(param->hold, param->fade));
    FrameTimerSet(label, TIMER_APPEAR, param->delay);
}

void OnDestroy (FrameId label) {
    unsigned index = 0;
    // The label may already be gone from the list, since GmLabelFadeOutAll empties it while the
    // frames are still fading.
    if (s_labels.FindSorted(label, &index))
        s_labels.RemoveAt(index);
}

void OnTimer (FrameId label, uint32_t timer) {
    const float fade = Fade(label);
    switch (timer) {
        case TIMER_APPEAR:
            FrameFade(FrameGetChild(label, CHILD_TEXT), 0, 1, fade, 0);
            FrameTimerSet(label, TIMER_SUB_TEXT, SUB_TEXT_DELAY);
            // The hold runs from the start of the fade-in, so it includes the fade-in time: with
            // hold 4 and fade 2 the text is fully opaque for about 2 seconds.
            FrameTimerSet(label, TIMER_FADE_OUT, Hold(label));
            break;
        case TIMER_SUB_TEXT:
            FrameFade(FrameGetChild(label, CHILD_SUB_TEXT), 0, 1, fade, 0);
            break;
        case TIMER_FADE_OUT:
            // Fades the label itself, which takes both texts with it, and the flag destroys the
            // frame at the end.
            FrameFade(label, 1, 0, fade, FRAME_FADE_FLAG_DESTROY);
            break;
        default:
            break;
    }
}

// The pair is centred, the text 12 units above the sub-text (y grows upward).
void OnLayout (FrameId label, const FrameMsgLayout & layout) {
    const FrameId text = FrameGetChild(label, CHILD_TEXT);
    const FrameId sub = FrameGetChild(label, CHILD_SUB_TEXT);
    // Both children exist even without a sub-text, because OnCreate adds them unconditionally.
    ASSERT(text && sub);
    const FrameSizeF bound = { layout.width, layout.height };
    FrameSizeF textSize, subSize;
    FrameMeasure(text, &textSize, bound);
    FrameMeasure(sub, &subSize, bound);
    // Lower edge of the pair. With height 600, text 40 and sub-text 20 the pair is 72 high, so the
    // sub-text starts at 264, the text at 296, and the top is at 336.
    const float subY = layout.height / 2 - (textSize.h + subSize.h + LINE_GAP) / 2;
    FrameSetRect(sub, { layout.width / 2 - subSize.w / 2, subY }, subSize);
    FrameSetRect(text, { layout.width / 2 - textSize.w / 2, subY + subSize.h + LINE_GAP }, textSize);
}

void Create (FrameId parent, uint32_t childCode, const GmLabelCreateParam & param) {
    // Must come before FrameCreate: the new label enters s_labels in OnCreate and would otherwise
    // be faded out with the old ones.
    GmLabelFadeOutAll();
    FrameCreate(parent, 0, childCode, GmLabelProc, (void *)&param, nullptr);
}

// Text 510: the guild's name and tag.
const CodedString * GuildText (const wchar_t name[], const wchar_t tag[]) {
    return TextEncode(TEXT_GUILD, TEXT_PARAM_STR_FIRST, name ? name : L"", TEXT_PARAM_STR_FIRST + 1, tag ? tag : L"",
        0);
}

// The coded string is copied: the encoders' buffers are reused by the next encoding.
void Keep (TArray<wchar_t> * out, const CodedString * coded) {
    out->SetCount(0);
    if (coded)
        for (const wchar_t * c = coded; *c; ++c)
            out->Add(*c);
    // The terminator is added even for null, so a kept empty string has a count of 1. Callers test
    // Count() > 1 to see whether there is any text.
    out->Add(0);
}

} // namespace

void GmLabelShow (FrameId parent, uint32_t childCode, const GmLabelDesc & desc) {
    // A null or empty sub-text gets the plain style even when the guild flag is set.
    const bool hasSub = desc.subText && desc.subText[0];
    const GmLabelCreateParam param = {
        desc.text, desc.subText, hasSub && desc.guild ? SUB_STYLE_GUILD : SUB_STYLE_PLAIN, desc.color, 0,
        desc.seconds > 0 ? desc.seconds : DEFAULT_SECONDS, FADE_SECONDS,
    };
    Create(parent, childCode, param);
}

void GmLabelShowMapName (FrameId parent) {
    const uint32_t map = MissionCliGetMapId();
    // The range check comes before the map's data is looked up. These early returns also leave a
    // label that is already showing untouched.
    if (map >= MISSIONS || map == MAP_NO_LABEL)
        return;
    const uint32_t kind = GmMissionGetTagKind(map);
    // Kinds 2, 14 and 18 are announced in any map state, all others only in an outpost.
    if (kind != 2 && kind != 14 && kind != 18 && MissionCliGetMap() != MISSION_CLI_MAP_OUTPOST)
        return;

    TArray<wchar_t> text, sub;
    Keep(&text, TextFromId(ConstMissionGetClientData(map).nameText));
    unsigned style = SUB_STYLE_PLAIN;
    if (kind == KIND_GUILD_HALL) {
        GuildCliStatus status;
        GuildCliGetStatus(&status);
        // The guild comes from the server: a hall without one shows no sub-text.
        if (status.counter) {
            Keep(&sub, GuildText(GuildCliGetName(status.counter), GuildCliGetTag(status.counter)));
            style = SUB_STYLE_GUILD;
        }
        else
            LogMsg(2, "Screen label: guild hall %u without the player's guild", map);
    }
    else {
        for (const KindText & row : s_kindTexts)
            if (row.kind == kind)
                Keep(&sub, TextFromId(row.text));
    }
    // Only a place that a guild can hold names its guild: the server's records of the
    // guild's map labels cover other maps as well.
    const GuildLocation * location = ConstMissionGetClientData(map).value10 ? GuildCliFindLocation(map) : nullptr;
    if (location) {
        TArray<wchar_t> guild;
        Keep(&guild, GuildText(location->name, location->tag));
        // Wraps the sub-text built so far together with the guild. The encoding is complete before
        // Keep empties sub, so sub can be both input and target; guild needs its own copy because
        // this call encodes again.
        Keep(&sub, TextEncode(TEXT_GUILD_HALL, TEXT_PARAM_CODED_FIRST, sub.Count() > 1 ? sub.Ptr() : L"",
            TEXT_PARAM_CODED_FIRST + 1, guild.Ptr(), 0));
        style = SUB_STYLE_GUILD;
    }
    // Points into the local arrays, so they have to stay alive until Create returns.
    const GmLabelCreateParam param = {
        text.Ptr(), sub.Count() > 1 ? sub.Ptr() : nullptr, style, 0, MAP_DELAY, MAP_HOLD, FADE_SECONDS,
    };
    Create(parent, 0, param);
}

void GmLabelFadeOutAll () {
    for (unsigned i = 0; i < s_labels.Count(); ++i) {
        const FrameId label = s_labels[i];
        // A label still waiting for its timers would otherwise fade its texts in, or start a
        // second fade-out, during this one.
        FrameTimerKill(label, TIMER_APPEAR);
        FrameTimerKill(label, TIMER_SUB_TEXT);
        FrameTimerKill(label, TIMER_FADE_OUT);
        FrameFade(label, 1, 0, FADE_OUT_ALL, FRAME_FADE_FLAG_DESTROY);
    }
    // Forgetting the labels here keeps a later call from restarting their fade at full opacity;
    // the frames destroy themselves when it ends.
    s_labels.Clear();
}

uint32_t GmLabelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            // Labels cover their parent.
            *((FrameMsgBaseClass *)data)->styles |= FRAME_STYLE_FILL_PARENT;
            break;
        case FRAME_MSG_CREATE:
            OnCreate(hdr.frameId, data);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy(hdr.frameId);
            break;
        case FRAME_MSG_LAYOUT:
            OnLayout(hdr.frameId, *(const FrameMsgLayout *)data);
            break;
        case FRAME_MSG_TIMER:
            OnTimer(hdr.frameId, ((const FrameMsgTimer *)data)->code);
            break;
        default:
            break;
    }
    // Handled messages go on to the default procedure too, so the cases above add to its work and
    // do not replace it.
    return FrameDefProc(hdr, data, result);
}
