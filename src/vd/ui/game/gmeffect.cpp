// The effects and upkeep panels (see gmeffect.h).
#include "vd/ui/game/gmeffect.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlprogress.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/controls/skillimage.h"
#include "vd/ui/game/gmeffectfloater.h"
#include "vd/ui/game/gmtipskill.h"
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uiicon.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uitip.h"

namespace {

// AddChild gives each effect child one of these two sets, chosen by whether the panel itself has
// GM_EFFECT_STYLE_COMPACT. The children never look at the panel's style: they test
// GM_EFFECT_CHILD_COMPACT on their own frame for their text style and their floater.
const uint32_t CHILD_STYLES         = 0x300;
const uint32_t CHILD_STYLES_COMPACT = 0x1300;
const uint32_t ICON_STYLES          = 0x1080;
const uint32_t UPKEEP_ICON_STYLES   = 0x80;
const uint32_t PART_IMAGE_STYLES    = 0x80;
const uint32_t PART_TEXT_STYLES     = 0x94080;
const uint32_t TALLY_PART_STYLES    = 0x100;
const uint32_t TIP_STYLES           = 0x1000;
// While this flag is set, the tally, counter, morale and skill icons have no tip. The upkeep icons
// set theirs without asking for it.
const unsigned PREF_FLAG_NO_EFFECT_TIPS = 51;
const uint32_t SKILL_TYPE_HIDDEN_HELP   = 8;    // effects of this type stay out of the help guide
// A callout on this skill's icon goes out as the plain kind CALLOUT_EFFECT instead of as a callout
// of the skill.
const uint32_t SKILL_CALLOUT_AS_KIND_8  = 2854;
const uint32_t CALLOUT_TALLY        = 4;
const uint32_t CALLOUT_COUNTER      = 6;
const uint32_t CALLOUT_MORALE       = 7;
const uint32_t CALLOUT_EFFECT       = 8;
// Morale is a percentage and this is its zero point: the panel shows the difference from it, so
// 110 reads +10% and 40 reads -60%.
const uint32_t MORALE_NEUTRAL       = 100;
const uint32_t RANK_BONUS           = 100;      // ranks above 99 carry a bonus of 100
// On maps with this flag the tally's tip shows the count instead of the mission state, and the
// tally stays open while anything remains to be counted.
const uint32_t MAP_FLAG_TALLY_COUNT = 0x10000000;

// Art.
const uint32_t ART_COUNTER          = 193167;
const uint32_t ART_MORALE_UP        = 32745;
const uint32_t ART_MORALE_DOWN      = 32746;

// Texts.
const TextId TEXT_NUMBER            = 4;
const TextId TEXT_COUNTER_OTHER     = 50498;
const TextId TEXT_COUNTER_OWN       = 50499;
const TextId TEXT_MORALE_OTHER_UP   = 50500;
const TextId TEXT_MORALE_OWN_UP     = 50501;
const TextId TEXT_MORALE_OTHER_DOWN = 50502;
const TextId TEXT_MORALE_OWN_DOWN   = 50503;
const TextId TEXT_TALLY_COMPLETE    = 64875;
const TextId TEXT_TALLY_MEDALS      = 64876;
const TextId TEXT_TALLY_OPEN        = 64877;
const TextId TEXT_TALLY_NEVER       = 64878;
const TextId TEXT_TALLY_COUNT_DONE  = 64879;
const TextId TEXT_TALLY_COUNT       = 64880;
const TextId TEXT_UPKEEP_NOT_CHAR   = 704;
const TextId TEXT_UPKEEP_HINT       = 1114;

// The tally's bar colours.
const uint32_t TALLY_COLOR_SETTLED  = 0xFFCCAA00;
const uint32_t TALLY_COLOR_OPEN     = 0xFFCC0000;

// Sort groups by skill type (types 1..29; others none).
const uint32_t GROUP_TALLY   = 0;
const uint32_t GROUP_MORALE  = 1;
const uint32_t GROUP_COUNTER = 2;
const uint32_t GROUP_UPKEEP  = 3;
const uint32_t GROUP_OTHER   = 13;
// Pairs of skill type and group, searched by GmEffectSortGroup; lower groups stand earlier in the
// panel. Groups 0 to 3 are given by child code and so are missing here. Type 8 gives group 4 and
// type 10 gives group 8, while a type such as 7 has no row and falls to GROUP_OTHER.
const uint32_t SKILL_TYPE_GROUPS[][2] = {
    { 8, 4 }, { 4, 5 }, { 22, 6 }, { 5, 7 }, { 10, 8 }, { 3, 9 }, { 19, 10 }, { 12, 11 }, { 6, 12 },
};

// Tip placement by quadrant (right bit 0, lower bit 1, tall bit 2).
const uint32_t TIP_OPTIONS[8][2] = {
    { 5, 12 }, { 3, 10 }, { 12, 5 }, { 10, 3 }, { 5, 3 }, { 3, 5 }, { 12, 10 }, { 10, 12 },
};

// The class-wide lists: the tally's two 56 x 56 images of art 128 x 64, and the counter's
// and morale's icons blitted from their art (below).
HFrameImageList MakeCounterImages ();
HFrameImageList MakeMoraleImages ();
// Each of these three lists is named again as a template argument of its class's procedure at the
// end of the file. Giving a class another list means changing it in both places.
UiArtClassImageList s_tallyImages({ 293028, GR_FORMAT_ARGB8888, 7, 0, { 56, 56 }, { 128, 64 }, 2 });
UiArtClassImageList s_counterImages(MakeCounterImages);
UiArtClassImageList s_moraleImages(MakeMoraleImages);

// An upkeep icon's child code is CTL_EFFECT_UPKEEP_FIRST plus the buff id, so an id at or past
// this limit would give a code the panel no longer counts as an effect. Buff id 0 is accepted.
bool BuffIdValid (uint32_t buff) {
    return buff < CTL_EFFECT_UPKEEP_TERM - CTL_EFFECT_UPKEEP_FIRST;
}

// Skill 0 means no skill. The upper bound protects both the child code made from the skill and the
// lookups in the constant skill table.
bool SkillIdValid (uint32_t skill) {
    return skill && skill < SKILLS;
}

// A button press the effect icons act on: the first button, held.
bool IsPress (const void * data) {
    // Null data answers false, so a handler that has passed this test may read the mouse message
    // without a check of its own.
    const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
    return mouse && mouse->button == 0 && mouse->buttonState != 0;
}

// Morale other than neutral; the client answers 0 for an agent it has no morale of.
bool HasMorale (uint32_t agent) {
    // Both 0 and 100 answer false, so an unknown morale and a neutral one look the same to the
    // panel: no morale child is made, and an existing one asks to be removed.
    const uint32_t morale = CharCliAgentGetMorale(agent);
    return morale && morale != MORALE_NEUTRAL;
}

bool TipsOff () {
    return PrefGetFlag(PREF_FLAG_NO_EFFECT_TIPS) != 0;
}

bool IsTipPref (const void * data) {
    return data && ((const uint32_t *)data)[0] == PREF_FLAG_NO_EFFECT_TIPS;
}

// Floats the image of an image-list child as the floater child, hiding the child.
void FloatImage (FrameId owner, FrameId image, uint32_t floaterCode, int layer) {
    // The list, the material and the quad obtained here are each given up again once the next step
    // has used them. Every exit after the floater call must keep that, or a handle is lost with
    // each pop-in.
    HFrameImageList list = nullptr;
    uint32_t index = CTL_IMAGELIST_NO_INDEX;
    CtlImageListGetImage(image, &list, &index);
    // Stays null when the image has no index or its list yields no material. The floater is asked
    // for all the same, and its answer alone decides whether the image is hidden.
    HGrModel quad = nullptr;
    if (list && index != CTL_IMAGELIST_NO_INDEX) {
        FramePointF texSize, position;
        HGrMaterial material = FrameImageListGetImage(list, index, &texSize, &position);
        if (material) {
            quad = Controls::SkillImage::BuildQuad({ 0, 0, 1, 1 }, material, position, texSize);
            GrMaterialDestroy(material);
        }
    }
    if (list)
        FrameImageListDestroy(list);
    // The quad shows the whole texture, hence 0 to 1 on both axes. The skill and upkeep icons pass
    // the texture rectangle that their image control reports instead.
    const float rect[4] = { 0, 0, 1, 1 };
    const FrameId floater = GmEffectCreateFloater(owner, floaterCode, quad,
        rect, FrameTestStyles(owner, GM_EFFECT_CHILD_COMPACT) != 0);
    if (quad)
        HandleClose((HHandle)quad);
    if (!floater)
        return;     // nothing to pop: the image stays as it is
    FrameShow(image, false);
    FrameSetLayer(floater, layer);
}

//===========================================================================
// Tooltip providers of the tally, counter and morale
//===========================================================================
struct EffectTipParam {
    // Must stay the first member: the provider functions are handed a pointer to this base and
    // cast it back to EffectTipParam to reach the agent. SetTip therefore passes the size of the
    // whole struct.
    UiTipContentParam base;
    uint32_t          agent;
};

// Reads the value at the time of the call, so a rebuilt tip shows the current number. The
// controlled agent gets a wording without a name. The closing 0 ends the variable list of text
// parameters and must stay last.
const CodedString * CounterTipText (uint32_t agent) {
    const uint32_t value = CharCliAgentGetCounter(agent);
    if (agent == CharCliAgentGetControlled())
        return TextEncode(TEXT_COUNTER_OWN, TEXT_PARAM_NUM_FIRST, value, 0);
    return TextEncode(TEXT_COUNTER_OTHER, TEXT_PARAM_NUM_FIRST, value, TEXT_PARAM_CODED_FIRST,
                      CharCliAgentGetName(agent), 0);
}

const CodedString * MoraleTipText (uint32_t agent) {
    // Anything not above 100 takes the "down" wording. Neutral morale should not get this far,
    // because the morale part asks to be removed when HasMorale is false.
    const bool up = CharCliAgentGetMorale(agent) > MORALE_NEUTRAL;
    if (agent == CharCliAgentGetControlled())
        return TextFromId(up ? TEXT_MORALE_OWN_UP : TEXT_MORALE_OWN_DOWN);
    return TextEncode(up ? TEXT_MORALE_OTHER_UP : TEXT_MORALE_OTHER_DOWN, TEXT_PARAM_CODED_FIRST,
                      CharCliAgentGetName(agent), 0);
}

// The agent is ignored, since the tally's values belong to the client as a whole; the parameter is
// there to fit the function pointer in CEffectTip.
const CodedString * TallyTipText (uint32_t) {
    const uint32_t count = CharCliEffectValueGetA(), remaining = CharCliEffectValueGetB();
    const uint32_t map = MissionCliGetMapId();
    // The counting maps are handled first and never reach the mission state. With 3 counted and 5
    // remaining the open text shows 3; once nothing remains, the finished text is used with the
    // same count.
    if (map < MISSIONS && (ConstMissionGetClientData(map).flags & MAP_FLAG_TALLY_COUNT))
        return TextEncode(remaining ? TEXT_TALLY_COUNT : TEXT_TALLY_COUNT_DONE, TEXT_PARAM_NUM_FIRST, count, 0);
    bool can = false, medals = false, complete = false;
    GmEffectGetMissionState(&can, &medals, &complete);
    // The order of the tests matters: a mission that cannot be completed wins over everything, and
    // a completed one wins over medals, so the medals text appears only while the mission is still
    // open.
    return TextFromId(!can ? TEXT_TALLY_NEVER : complete ? TEXT_TALLY_COMPLETE
                      : medals ? TEXT_TALLY_MEDALS : TEXT_TALLY_OPEN);
}

// One provider for the three: its text function and the UI messages that rebuild it.
class CEffectTip : public UiTipProvider {
public:
    // A provider that depends on a single message passes it twice to fill both slots, as the
    // counter and morale do.
    CEffectTip (uint32_t agent, const CodedString * (* text) (uint32_t), uint32_t msg1, uint32_t msg2)
        : m_agent(agent), m_text(text), m_msgs { msg1, msg2 } {}
    const CodedString * GetText () override { return m_text(m_agent); }
    // Answers for the message id alone and does not look at which agent it concerns, so a change
    // to another agent's value also counts as a reason to rebuild the text.
    uint32_t OnMessage (const FrameMsgHdr & hdr, void *, void *) override {
        return hdr.msgId == m_msgs[0] || hdr.msgId == m_msgs[1];
    }
    void GetSubscriptions (TArray<uint32_t> * msgIds) override {
        msgIds->Add(m_msgs[0]);
        msgIds->Add(m_msgs[1]);
    }

private:
    uint32_t m_agent;
    const CodedString * (* m_text) (uint32_t);
    uint32_t m_msgs[2];
};

// These three factories may only be given parameters built by CEffectPart::SetTip, because they
// read the agent that lies behind the base struct.
UiTipProvider * GmEffectCounterTip (const UiTipContentParam * param) {
    return new CEffectTip(((const EffectTipParam *)param)->agent, CounterTipText, CHAR_UI_MSG_AGENT_WORD,
                          CHAR_UI_MSG_AGENT_WORD);
}
UiTipProvider * GmEffectMoraleTip (const UiTipContentParam * param) {
    return new CEffectTip(((const EffectTipParam *)param)->agent, MoraleTipText, CHAR_UI_MSG_MORALE,
                          CHAR_UI_MSG_MORALE);
}
UiTipProvider * GmEffectTallyTip (const UiTipContentParam * param) {
    return new CEffectTip(((const EffectTipParam *)param)->agent, TallyTipText, CHAR_UI_MSG_EFFECT_VALUES,
                          CHAR_UI_MSG_LOCATION_REACHED);
}

//===========================================================================
// The children's common part: quadrant tips and preference 51
//===========================================================================
class CEffectChild : public UiCtlInstance {
public:
    // The quadrant bits travel by value in the data pointer. Derived classes must pass messages
    // they do not know down to this method, or their tips keep the old placement when the panel
    // moves to another part of the screen.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == GM_EFFECT_CHILD_MSG_QUADRANT) {
            uint32_t anchor, align;
            GmEffectTipOptions((uint32_t)(uintptr_t)data, &anchor, &align);
            const FramePointF offset = { 0, 0 };
            FrameSetTipOptions(m_frameId, anchor, align, &offset);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
};

// The tally, counter and morale: an image, a text, a floater and a content tip.
class CEffectPart : public CEffectChild {
protected:
    // Called once at creation and again whenever the preference changes, so it has to handle both
    // directions: clearing a tip that is there and setting one that is missing.
    void SetTip (UiTipProviderFactory factory) {
        if (TipsOff()) {
            FrameClearTip(m_frameId);
            return;
        }
        const EffectTipParam param = { { factory }, m_agent };
        FrameSetTip(m_frameId, TIP_STYLES, UiTipContentProc, &param, sizeof(param));
    }
    // The index may be CTL_IMAGELIST_NO_INDEX when the picture depends on a value. The tally and
    // morale start that way, and their first Refresh sends the index.
    void MakeImage (HFrameImageList list, uint32_t index, uint32_t styles, int layer) {
        const CtlImageListImage image = { list, index };
        const CtlImageListCreateParam param = { &image };
        const FrameId child = FrameCreate(m_frameId, styles, GM_EFFECT_PART_IMAGE, CtlImageListProc,
                                          (void *)&param, nullptr);
        FrameSetLayer(child, layer);
    }
    FrameId MakeText (uint32_t styles, int layer) {
        const CtlTextCreateParam param = { nullptr };
        const FrameId text = FrameCreate(m_frameId, styles, GM_EFFECT_PART_TEXT, CtlTextProc, (void *)&param,
                                         nullptr);
        FrameSetLayer(text, layer);
        // The text style is chosen once, at creation, from the compact bit the panel gave this
        // frame.
        FrameSetTextStyle(text, FrameTestStyles(m_frameId, GM_EFFECT_CHILD_COMPACT) ? 0 : 8);
        return text;
    }
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The floater ended: the image shows again.
    bool FloaterDone (void * data) {
        // Acts only on notification 6 from the floater child. The floater is destroyed before true
        // is returned, and the tally depends on that order: its Refresh leaves the bar and count
        // alone for as long as it can find a floater.
        const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
        if (notify->childCode != GM_EFFECT_PART_FLOATER || notify->notifyId != 6)
            return false;
        FrameShow(Child(GM_EFFECT_PART_IMAGE), true);
        FrameDestroy(notify->childId);
        return true;
    }
    void Callout (uint32_t kind) {
        if (GmChatIsCalloutKeyDown())
            CharCliSendCallout(kind, m_agent);
    }
    // The creation data points to the pointer that was given to FrameCreate, hence the double
    // indirection. The agent is copied, because AddCounter and its siblings pass the address of a
    // local variable that is gone once creation is over.
    void ReadAgent (void * data) {
        const uint32_t * param = data ? *(const uint32_t * const *)data : nullptr;
        ASSERT(param);
        m_agent = *param;
        ASSERT(m_agent);
    }

    uint32_t m_agent = 0;
};

//===========================================================================
// Counter and morale: an agent's value as an image and a text
//===========================================================================
class CEffectValue : public CEffectPart {
public:
    // The image list is held by reference and turned into a handle only in OnCreate, so the object
    // passed must outlive every instance; the lists at file level do.
    CEffectValue (const UiArtClassImageList & images, uint32_t image, UiTipProviderFactory tip, uint32_t msg, uint32_t callout)
        : m_images(images), m_image(image), m_tip(tip), m_msg(msg), m_callout(callout) {}
    // The agent is read first because Refresh needs it, and both children exist before Refresh
    // writes to them. The notification Refresh sends from here is ignored by the panel, which sets
    // m_adding during creation and activates the child itself afterwards.
    void OnCreate (void * data) override {
        ReadAgent(data);
        MakeImage(m_images, m_image, PART_IMAGE_STYLES, 0);
        MakeText(PART_TEXT_STYLES, 1);
        Refresh();
        SetTip(m_tip);
        FrameSubscribeMsg(m_frameId, m_msg);
        FrameSubscribeMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
    }
    void OnButtonDown (void * data) override {
        if (IsPress(data))
            Callout(m_callout);
    }
    // The result is not needed here, unlike in the tally: only the image was hidden for the
    // pop-in, and FloaterDone already shows it again.
    void OnChildNotify (void * data) override { FloaterDone(data); }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // A pop-in that arrives while one is running is dropped. Layer 2 puts the floater above
        // the image on 0 and the text on 1.
        if (hdr.msgId == GM_EFFECT_CHILD_MSG_POP_IN) {
            if (!Child(GM_EFFECT_PART_FLOATER))
                FloatImage(m_frameId, Child(GM_EFFECT_PART_IMAGE), GM_EFFECT_PART_FLOATER, 2);
            return 0;
        }
        // The message concerns any agent and carries its id in the first word, so values of other
        // agents are filtered out here.
        if (hdr.msgId == m_msg) {
            if (data && ((const uint32_t *)data)[0] == m_agent)
                Refresh();
            return 0;
        }
        if (hdr.msgId == UI_MSG_PREF_FLAG_CHANGED) {
            if (IsTipPref(data))
                SetTip(m_tip);
            return 0;
        }
        return CEffectPart::OnMsg(hdr, data, result);
    }

protected:
    // Shows the value and notifies 6, or notifies 7 when there is nothing to show.
    virtual void Refresh () = 0;

private:
    const UiArtClassImageList & m_images;
    uint32_t             m_image;
    UiTipProviderFactory m_tip;
    uint32_t             m_msg;
    uint32_t             m_callout;
};

class CEffectCounter : public CEffectValue {
public:
    CEffectCounter () : CEffectValue(s_counterImages, 0, GmEffectCounterTip, CHAR_UI_MSG_AGENT_WORD, CALLOUT_COUNTER) {}

private:
    void Refresh () override {
        // At 0 the counter sends notification 7, which the panel answers by destroying this child.
        // Nothing of the object may be used after that call, hence the immediate return. Any other
        // value is written first and then announced with 6, so that the panel can reorder the
        // child.
        const uint32_t value = CharCliAgentGetCounter(m_agent);
        if (!value) {
            FrameNotifyParent(m_frameId, 7, 0, 0);
            return;
        }
        CtlTextSetCodedText(Child(GM_EFFECT_PART_TEXT), TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, value, 0));
        FrameNotifyParent(m_frameId, 6, 0, 0);
    }
};

class CEffectMorale : public CEffectValue {
public:
    // The list has one picture for raised and one for lowered morale, so no index is right until
    // the value is known.
    CEffectMorale ()
        : CEffectValue(s_moraleImages, CTL_IMAGELIST_NO_INDEX, GmEffectMoraleTip, CHAR_UI_MSG_MORALE, CALLOUT_MORALE) {}

private:
    void Refresh () override {
        const uint32_t morale = CharCliAgentGetMorale(m_agent);
        if (!HasMorale(m_agent)) {
            FrameNotifyParent(m_frameId, 7, 0, 0);
            return;
        }
        // The indices follow the order in which MakeMoraleImages fills the list: 0 for raised, 1
        // for lowered.
        FrameSendMsg(Child(GM_EFFECT_PART_IMAGE), CTL_IMAGELIST_MSG_SET_INDEX,
                     (void *)(uintptr_t)(morale > MORALE_NEUTRAL ? 0 : 1), nullptr);
        // Room for a sign, three digits, the percent sign and the terminator. Morale 110 gives
        // "+10%" and 40 gives "-60%"; both operands are cast to int because 40 - 100 would wrap as
        // unsigned.
        wchar_t text[6];
        swprintf(text, 6, L"%+i%%", (int)morale - (int)MORALE_NEUTRAL);
        CtlTextSetText(Child(GM_EFFECT_PART_TEXT), text);
        FrameNotifyParent(m_frameId, 6, 0, 0);
    }
};

//===========================================================================
// Tally
//===========================================================================
bool TallyIsSettled () {
    // Two conditions keep the tally open: something left to count on a counting map, or a mission
    // that can be completed and is not. A map without a mission state of its own therefore counts
    // as settled.
    const uint32_t map = MissionCliGetMapId();
    if (map < MISSIONS && (ConstMissionGetClientData(map).flags & MAP_FLAG_TALLY_COUNT)
        && CharCliEffectValueGetB())
        return false;
    bool can = false, medals = false, complete = false;
    GmEffectGetMissionState(&can, &medals, &complete);
    return !can || complete;
}

// The tally stands in for the icon of the skill GM_EFFECT_TALLY_SKILL. Its numbers come from the
// client's two effect values, A the count so far and B what remains; the agent serves only for
// callouts. The picture, bar and count are all derived anew in Refresh, so each message handler
// just calls that.
class CEffectTally : public CEffectPart {
public:
    void OnCreate (void * data) override {
        ReadAgent(data);
        MakeImage(s_tallyImages, CTL_IMAGELIST_NO_INDEX, TALLY_PART_STYLES, 0);
        const FrameId bar = FrameCreate(m_frameId, TALLY_PART_STYLES, GM_EFFECT_TALLY_BAR, UiCtlProgressThinProc,
                                        nullptr, nullptr);
        // From back to front: image 0, count 1, bar 2, and the floater on 3 while a pop-in runs.
        FrameSetLayer(bar, 2);
        const CtlTextCreateParam param = { nullptr };
        const FrameId text = FrameCreate(m_frameId, TALLY_PART_STYLES, GM_EFFECT_TALLY_TEXT, CtlTextProc,
                                         (void *)&param, nullptr);
        uint32_t white = 0xFFFFFFFF;
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, &white, nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)8, nullptr);
        FrameSetTextStyle(text, 0);
        FrameSetLayer(text, 1);
        Refresh();
        SetTip(GmEffectTallyTip);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_EFFECT_VALUES);
        FrameSubscribeMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_LOCATION_REACHED);
    }
    void OnButtonDown (void * data) override {
        if (IsPress(data))
            Callout(CALLOUT_TALLY);
    }
    void OnChildNotify (void * data) override {
        // PopIn hid the bar and the count, and only Refresh knows whether they should be visible
        // for the values as they are now.
        if (FloaterDone(data))
            Refresh();
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
        const float w = layout->width, h = layout->height;
        FrameSetRect(Child(GM_EFFECT_PART_IMAGE), { 0, 0 }, { w, h });
        // The bar takes 85% of the width, centred: at width 100 it starts at 7.5 and is 85 wide.
        // Its height is whatever the control measures for that width.
        FrameSizeF bar = {};
        FrameMeasure(Child(GM_EFFECT_TALLY_BAR), &bar, { 0.85f * w, h });
        const float pixel = FrameGetPixelScale();
        // Rounds the bar's position down to a whole pixel so its thin art stays sharp. With height
        // 40 and a pixel scale of 0.5, 1.6 / 0.5 = 3.2 becomes 3, giving 1.5. Without a positive
        // scale there is nothing to divide by and the raw value is used.
        const float barY = pixel > 0 ? std::floor(0.04f * h / pixel) * pixel : 0.04f * h;
        FrameSetRect(Child(GM_EFFECT_TALLY_BAR), { (w - 0.85f * w) / 2, barY }, { 0.85f * w, bar.h });
        FrameSizeF text = {};
        FrameMeasure(Child(GM_EFFECT_TALLY_TEXT), &text, { w, h });
        // Aligns the count to the right: its right edge stays at 89% of the width however long the
        // number is. At width 100 a text 20 wide starts at 69.
        FrameSetRect(Child(GM_EFFECT_TALLY_TEXT), { 0.89f * w - text.w, 0.125f * h }, text);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GM_EFFECT_CHILD_MSG_POP_IN:
                PopIn();
                return 0;
            case CHAR_UI_MSG_EFFECT_VALUES: {
                // Comes before the pop-in because FloatImage copies the picture the image shows at
                // that moment; the other way round, the old state would float. The pop-in marks
                // the moment when something has been counted and nothing remains.
                Refresh();
                const CharCliEffectValues * values = (const CharCliEffectValues *)data;
                if (values && values->first && !values->second)
                    PopIn();
                return 0;
            }
            case CHAR_UI_MSG_LOCATION_REACHED:
                Refresh();
                return 0;
            case UI_MSG_PREF_FLAG_CHANGED:
                if (IsTipPref(data))
                    SetTip(GmEffectTallyTip);
                return 0;
            default:
                return CEffectPart::OnMsg(hdr, data, result);
        }
    }

private:
    void PopIn () {
        // While a floater runs its bar and count are already hidden, so a second request changes
        // nothing.
        if (Child(GM_EFFECT_PART_FLOATER))
            return;
        FrameShow(Child(GM_EFFECT_TALLY_BAR), false);
        FrameShow(Child(GM_EFFECT_TALLY_TEXT), false);
        FloatImage(m_frameId, Child(GM_EFFECT_PART_IMAGE), GM_EFFECT_PART_FLOATER, 3);
        // No image to float: the bar and the count show again at once, not at the next message.
        if (!Child(GM_EFFECT_PART_FLOATER))
            Refresh();
    }
    void Refresh () {
        const bool settled = TallyIsSettled();
        // Sent even during a pop-in, so that the right picture is there when the floater ends and
        // the image is shown again.
        FrameSendMsg(Child(GM_EFFECT_PART_IMAGE), CTL_IMAGELIST_MSG_SET_INDEX, (void *)(uintptr_t)(settled ? 1 : 0),
                     nullptr);
        if (Child(GM_EFFECT_PART_FLOATER))
            return;     // the parts show again when the pop-in ends
        const uint32_t count = CharCliEffectValueGetA(), remaining = CharCliEffectValueGetB();
        const FrameId text = Child(GM_EFFECT_TALLY_TEXT);
        // Once nothing remains the number disappears, while the bar stays, full, as long as the
        // count itself is not 0.
        FrameShow(text, remaining != 0);
        if (remaining)
            CtlTextSetCodedText(text, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, count, 0));
        const FrameId bar = Child(GM_EFFECT_TALLY_BAR);
        // Summed in 64 bits because two 32-bit values can overflow; the maximum is then capped to
        // what the message can carry. A count of 3 with 5 remaining gives a bar at 3 of 8.
        const uint64_t total = (uint64_t)count + remaining;
        FrameShow(bar, total != 0);
        if (!total)
            return;
        // Has to be read before the new value is set, as it is the only record of what the bar
        // showed. The bar flashes on growth only, not when the count stays or falls.
        uint32_t previous = 0;
        FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &previous);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)std::min<uint64_t>(total, UINT32_MAX),
                     nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)count, nullptr);
        if (count > previous)
            FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_FLASH, nullptr, nullptr);
        uint32_t color = settled ? TALLY_COLOR_SETTLED : TALLY_COLOR_OPEN;
        FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_COLOR, &color, nullptr);
    }
};

//===========================================================================
// Skill effect
//===========================================================================
struct SkillParam {
    uint32_t agent, skill;
};
// One application of a buff. The rank is kept as received, with the bonus still in it; Rerank
// takes the bonus off for display.
struct BuffInstance {
    uint32_t buff, source, rank;
};

// One icon stands for all buffs of one skill on the agent. Add inserts them by ascending rank, and
// the last one gives the rank shown in the tip. They share one timer, which follows the longest
// time left. When the last buff is gone the icon notifies 7 and the panel destroys it.
class CEffectSkill : public CEffectChild {
public:
    // The icon starts without any buff. The panel sends GM_EFFECT_CHILD_MSG_ADD straight after
    // creation with the record that caused it; later buffs of the same skill arrive by the
    // broadcasts subscribed to here.
    void OnCreate (void * data) override {
        const SkillParam * param = data ? *(const SkillParam * const *)data : nullptr;
        ASSERT(param);
        m_agent = param->agent;
        m_skill = param->skill;
        ASSERT(m_agent);
        ASSERT(m_skill);
        const FrameId icon = FrameCreate(m_frameId, ICON_STYLES, GM_EFFECT_SKILL_CHILD_ICON, GmCtlSkImageProc,
                                         nullptr, nullptr);
        FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)m_skill, nullptr);
        SetTip();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_BUFF_TARGET_ADD);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_BUFF_EXTENDED);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_BUFF_TARGET_GONE);
        FrameSubscribeMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
    }
    void OnFrameTick (void * data) override {
        // Missing data counts as no time passed, and a negative or non-finite step is dropped,
        // since a single NaN added to m_elapsed would disable every later comparison.
        const float dt = data ? ((const FrameMsgTick *)data)->smoothed : 0;
        if (std::isfinite(dt) && dt > 0)
            m_elapsed += dt;
        const FrameId icon = Icon();
        // When the time is up the icon stays dim and stops ticking, but it is not removed: only
        // the message that the buff is gone does that.
        if (m_elapsed > m_duration) {
            FrameSetOpacity(icon, 0.25f);
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
            return;
        }
        if (m_elapsed >= m_nextBlink) {
            FrameSetOpacity(icon, FrameGetOpacity(icon) <= 0.25f ? 1.0f : 0.25f);
            // The pause until the next change is an eighth of the time left, held between 0.0625
            // and 0.333 seconds, so the blinking speeds up towards the end. With 4 seconds left it
            // is 0.5, cut to 0.333; with 1 second left 0.125; with 0.4 left 0.05, raised to
            // 0.0625.
            m_nextBlink += std::min(std::max((m_duration - m_nextBlink) * 0.125f, 0.0625f), 0.333f);
        }
    }
    void OnButtonDown (void * data) override {
        if (!IsPress(data))
            return;
        // Runs from the last instance, the one whose rank is shown, back to the first, and selects
        // the first source that is still a valid agent. An empty list skips the loop, because the
        // test is made before the unsigned index is lowered.
        for (unsigned i = m_instances.Count(); i-- > 0;) {
            if (AvValidate(m_instances[i].source)) {
                const bool twice = ((const FrameMouseMsg *)data)->flag != 0;
                UiMsgGameSelect select = { twice ? 7u : 6u, m_instances[i].source };
                FrameBroadcastMsg(UI_MSG_GAME_SELECT, &select, nullptr);
                break;
            }
        }
        // Independent of the selection above: a callout is sent even if none of the sources was
        // valid.
        if (!GmChatIsCalloutKeyDown())
            return;
        if (m_skill == SKILL_CALLOUT_AS_KIND_8)
            CharCliSendCallout(CALLOUT_EFFECT, m_agent);
        else
            CharCliEffectCalloutAgent(m_agent, m_skill);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
        if (notify->childCode == GM_EFFECT_SKILL_CHILD_FLOATER && notify->notifyId == 6) {
            FrameShow(Icon(), true);
            FrameDestroy(notify->childId);
        }
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GM_EFFECT_CHILD_MSG_POP_IN:
                PopIn();
                return 0;
            case GM_EFFECT_CHILD_MSG_ADD: {
                const CharCliBuffTarget * record = (const CharCliBuffTarget *)data;
                // The panel picks the icon by skill, so a record of another skill here would mean
                // a wrong child code.
                ASSERT(record && record->skill == m_skill);
                Add(*record);
                return 0;
            }
            case GM_EFFECT_CHILD_MSG_STATE:
                if (result)
                    *(GmEffectSkillState *)result = { m_rank, m_instances.Count(), m_elapsed, m_duration, m_nextBlink,
                                                      m_longest };
                return 0;
            case CHAR_UI_MSG_BUFF_TARGET_ADD: {
                // The broadcast reaches every skill icon, so each one picks out the records for
                // its own agent and skill.
                const CharCliBuffTargetAdded * added = (const CharCliBuffTargetAdded *)data;
                // The panel logs and drops a buff id out of range; the icon drops it too.
                if (added && added->record && added->agent == m_agent && added->record->skill == m_skill
                    && BuffIdValid(added->record->buff))
                    Add(*added->record);
                return 0;
            }
            case CHAR_UI_MSG_BUFF_EXTENDED:
                if (data)
                    Extend(*(const CharCliBuffExtended *)data);
                return 0;
            case CHAR_UI_MSG_BUFF_TARGET_GONE:
                // The message carries just a buff id, with no agent or skill. Icons that do not
                // hold that buff find nothing in Remove and stay as they are.
                Remove((uint32_t)(uintptr_t)data);
                return 0;
            case UI_MSG_PREF_FLAG_CHANGED:
                if (IsTipPref(data))
                    SetTip();
                return 0;
            default:
                return CEffectChild::OnMsg(hdr, data, result);
        }
    }

private:
    FrameId Icon () const { return FrameGetChild(m_frameId, GM_EFFECT_SKILL_CHILD_ICON); }
    // Returns -1 when the buff is not held. Since Add refuses an id it already has, searching for
    // the first or the last match finds the same entry.
    int Find (uint32_t buff, bool last) const {
        int found = -1;
        for (unsigned i = 0; i < m_instances.Count(); ++i)
            if (m_instances[i].buff == buff) {
                found = (int)i;
                if (!last)
                    break;
            }
        return found;
    }
    void Add (const CharCliBuffTarget & record) {
        // A record that reaches the icon twice (the panel's message and the broadcast) is
        // held once.
        if (Find(record.buff, false) < 0) {
            // Finds the place before the first instance of equal or higher rank. With ranks 3 and
            // 7 held, a new 7 goes in at index 1, so the older 7 stays last.
            unsigned at = 0;
            while (at < m_instances.Count() && m_instances[at].rank < record.value)
                ++at;
            m_instances.Insert(BuffInstance { record.buff, record.source, record.value }, at);
        }
        // A duration of 0 or less starts no timer, so such a buff adds no blinking. Otherwise the
        // time already gone is taken off: 10 seconds started 4000 ms ago leave 6. A record that
        // has already run out is still held until it is reported gone.
        if (record.duration > 0) {
            const float remaining = record.duration - (float)(TimeGetMs() - record.start) / 1000;
            if (remaining > 0)
                SetTimer(remaining);
        }
        Rerank();
        // The panel answers by moving the icon to the end of its sort group and popping it in, or
        // does nothing if it already stands there.
        FrameNotifyParent(m_frameId, 6, 0, 0);
    }
    void Extend (const CharCliBuffExtended & extended) {
        const int i = Find(extended.buff, false);
        if (i < 0)
            return;
        m_instances[(unsigned)i].rank = extended.value;
        SetTimer(extended.duration);
        Rerank();
        FrameNotifyParent(m_frameId, 6, 0, 0);
    }
    // The timer is left alone when other instances remain. With the last one gone the panel
    // destroys this icon, so nothing may follow the notification.
    void Remove (uint32_t buff) {
        const int i = Find(buff, true);
        if (i < 0)
            return;
        m_instances.RemoveAt((unsigned)i);
        Rerank();
        if (!m_instances.Count())
            FrameNotifyParent(m_frameId, 7, 0, 0);
    }
    void Rerank () {
        uint32_t rank = 0;
        if (m_instances.Count()) {
            // The last instance sets the shown rank. 112 is shown as 12 and 100 as 0, while 99
            // stays 99. The tip is rebuilt only on a change, because it is created with the rank
            // fixed in it.
            rank = m_instances[m_instances.Count() - 1].rank;
            if (rank > 99)
                rank -= RANK_BONUS;
        }
        if (rank != m_rank) {
            m_rank = rank;
            SetTip();
        }
    }
    // Only lengthens: a shorter time than what is left is ignored, and so is a time that
    // is no number of seconds at all.
    void SetTimer (float x) {
        // With a duration of 20 and 15 elapsed, 5 seconds are left: a new time of 4 is ignored,
        // while 8 restarts the count at 0 of 8.
        if (!std::isfinite(x) || !(x > m_duration - m_elapsed))
            return;
        // Keeps the greatest time the icon has ever been given, sent to the image along with the
        // time left. After a 20 second buff a new 8 second timer is therefore sent as 8 of 20.
        m_longest = std::max(m_longest, x);
        m_elapsed = 0;
        m_duration = x;
        // An earlier timer may have left the icon dim, in the middle of a blink or after it ran
        // out.
        FrameSetOpacity(Icon(), 1);
        // Blinking begins a fifth of the duration before the end, but at least 2 and at most 4
        // seconds. A time of 8 gives 1.6, raised to 2, so it starts at 6; 30 gives 6, cut to 4, so
        // it starts at 26; a time of 1 blinks from the outset.
        const float warning = std::min(std::max(0.2f * x, 2.0f), 4.0f);
        m_nextBlink = std::max(0.0f, x - warning);
        const GmCtlSkImageTimes times = { m_duration - m_elapsed, m_longest };
        FrameSendMsg(Icon(), GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, (void *)&times, nullptr);
        // Needed on each new timer because OnFrameTick gives up its ticks when a timer runs out.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }
    void SetTip () {
        if (TipsOff()) {
            FrameClearTip(m_frameId);
            return;
        }
        // The description at the shown rank: set again whenever that rank changes.
        const TipSkillMsgCreate tip = { m_skill, 0, TIP_SKILL_POWER_RANK, 0, m_rank };
        FrameSetTip(m_frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
    }
    void PopIn () {
        if (FrameGetChild(m_frameId, GM_EFFECT_SKILL_CHILD_FLOATER))
            return;
        // The image control hands out its model through the struct, and this method closes that
        // handle after the floater has been made. The model stays null if the control fills
        // nothing in.
        GmCtlSkImageModel image = {};
        FrameSendMsg(Icon(), GM_CTL_SKILL_IMAGE_MSG_GET_MODEL, &image, nullptr);
        const FrameId floater = GmEffectCreateFloater(m_frameId, GM_EFFECT_SKILL_CHILD_FLOATER, image.model,
            image.texRect, FrameTestStyles(m_frameId, GM_EFFECT_CHILD_COMPACT) != 0);
        if (image.model)
            HandleClose((HHandle)image.model);
        // Without a floater no notification 6 would ever come to show the icon again, so it must
        // not be hidden.
        if (!floater)
            return;
        FrameShow(Icon(), false);
        FrameSetLayer(floater, 1);
    }

    uint32_t             m_agent = 0;
    uint32_t             m_skill = 0;
    uint32_t             m_rank = 0;
    TArray<BuffInstance> m_instances;
    // All in seconds. m_elapsed and m_nextBlink count from the last restart of the timer, so they
    // may only be compared with m_duration, not with a clock.
    float                m_longest = 0, m_elapsed = 0, m_duration = 0, m_nextBlink = 0;
};

//===========================================================================
// Upkeep
//===========================================================================
struct UpkeepParam {
    // The agent is the one whose upkeep panel this is, that is the buff's caster; the agent under
    // the buff is the target inside the record.
    uint32_t          agent;
    CharCliBuffSource buff;
};

// One icon per buff, unlike the skill icons: the same skill kept up on two targets gives two
// icons. It holds no timer and never reorders itself; it waits for its own buff to be reported
// gone and then asks the panel to remove it.
class CEffectUpkeep : public CEffectChild {
public:
    void OnCreate (void * data) override {
        const UpkeepParam * param = data ? *(const UpkeepParam * const *)data : nullptr;
        ASSERT(param);
        m_source = param->agent;
        // The whole record is copied, so the icon does not depend on the client's record still
        // existing when it is clicked later.
        m_buff = param->buff;
        ASSERT(m_source);
        const FrameId icon = FrameCreate(m_frameId, UPKEEP_ICON_STYLES, GM_EFFECT_UPKEEP_CHILD_ICON,
                                         GmCtlSkImageProc, nullptr, nullptr);
        FrameSetLayer(icon, 0);
        FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)m_buff.skill, nullptr);
        const GmUpkeepInfo info = { m_buff.buff, m_buff.skill, m_buff.target };
        FrameSetTip(m_frameId, 0, GmUpkeepInfoProc, &info, sizeof(info));
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_BUFF_SOURCE_GONE);
    }
    void OnButtonDown (void * data) override {
        if (!IsPress(data))
            return;
        // The second press of a double click ends the buff and returns at once, so it does not
        // also select the target. The first press has already been handled as a single one.
        if (((const FrameMouseMsg *)data)->flag) {
            CharCliEffectDrop(m_buff.buff);
            return;
        }
        // The target can be 0 or an agent that no longer exists; then neither the selection nor
        // the callout happens.
        if (m_buff.target && AvValidate(m_buff.target)) {
            AvSetTarget(m_buff.target);
            if (GmChatIsCalloutKeyDown())
                CharCliEffectCallout(m_source, m_buff.buff);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
        if (notify->childCode == GM_EFFECT_UPKEEP_CHILD_FLOATER && notify->notifyId == 6) {
            FrameShow(FrameGetChild(m_frameId, GM_EFFECT_UPKEEP_CHILD_ICON), true);
            FrameDestroy(notify->childId);
        }
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GM_EFFECT_CHILD_MSG_POP_IN: {
                if (FrameGetChild(m_frameId, GM_EFFECT_UPKEEP_CHILD_FLOATER))
                    return 0;
                const FrameId icon = FrameGetChild(m_frameId, GM_EFFECT_UPKEEP_CHILD_ICON);
                GmCtlSkImageModel image = {};
                FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_GET_MODEL, &image, nullptr);
                const FrameId floater = GmEffectCreateFloater(m_frameId, GM_EFFECT_UPKEEP_CHILD_FLOATER,
                    image.model, image.texRect, FrameTestStyles(m_frameId, GM_EFFECT_CHILD_COMPACT) != 0);
                if (image.model)
                    HandleClose((HHandle)image.model);
                if (floater) {
                    FrameShow(icon, false);
                    FrameSetLayer(floater, 1);
                }
                return 0;
            }
            case CHAR_UI_MSG_BUFF_SOURCE_GONE: {
                const CharCliBuffRemoved * removed = (const CharCliBuffRemoved *)data;
                // Every upkeep icon hears of every buff that ends, so the id is compared.
                // Notification 7 makes the panel destroy this icon.
                if (removed && removed->buff == m_buff.buff)
                    FrameNotifyParent(m_frameId, 7, 0, 0);
                return 0;
            }
            default:
                return CEffectChild::OnMsg(hdr, data, result);
        }
    }

private:
    uint32_t          m_source = 0;
    CharCliBuffSource m_buff = {};
};

//===========================================================================
// The panel
//===========================================================================
class CEffect : public UiCtlInstance {
public:
    // The panel listens only for things that may need a new child. A child keeps itself up to date
    // and asks for its removal, so the panel never searches for the one a change concerns. Both
    // kinds of panel subscribe to all four messages, and OnMsg drops those that do not fit the
    // panel's style.
    void OnCreate (void *) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_AGENT_WORD);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_MORALE);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_BUFF_TARGET_ADD);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_BUFF_SOURCE_ADD);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg * notify = (const FrameNotifyMsg *)data;
        // Codes from CTL_EFFECT_UPKEEP_TERM on are not effects. During creation a child's
        // notification comes before AddChild has marked its group as unset, and Activate would
        // then take it for one already placed.
        if (notify->childCode >= CTL_EFFECT_UPKEEP_TERM || m_adding)
            return;
        if (notify->notifyId == 6)
            Activate(notify->childId, notify->childCode);
        else if (notify->notifyId == 7)
            FrameDestroy(notify->childId);
    }
    void OnMoved (void *) override;
    void OnLayout (void * data) override;
    void OnMeasure (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    bool Upkeep () const { return FrameTestStyles(m_frameId, GM_EFFECT_STYLE_UPKEEP) != 0; }
    void Show (uint32_t agent);
    FrameId AddChild (uint32_t code, FrameProc proc, const void * param);
    void AddCounter ();
    void AddMorale ();
    void AddSkill (const CharCliBuffTarget & record);
    void AddUpkeep (const CharCliBuffSource & record);
    void Activate (FrameId child, uint32_t code);

    uint32_t m_agent = 0;
    float    m_iconSize = GM_EFFECT_ICON_SIZE;
    // Only ever counts up, so the child activated last lies above its neighbours while its pop-in
    // grows over them.
    int      m_layer = 0;
    uint32_t m_quadrant = 0;
    bool     m_adding = false;  // a child being made notifies nothing yet: it is activated once made
};

// Asking for the agent already shown keeps the children and their timers. Agent 0 empties the
// panel. The member is set before anything is added because the Add methods read it.
void CEffect::Show (uint32_t agent) {
    if (agent == m_agent)
        return;
    m_agent = agent;
    FrameDestroyChildren(m_frameId);
    if (!agent)
        return;
    // The position of the client's enumeration, which must start at 0 and is advanced by each call
    // until it answers null. Only one of the two loops below runs for a given panel.
    unsigned cursor = 0;
    if (Upkeep()) {
        while (const CharCliBuffSource * record = CharCliBuffSourceEnum(agent, &cursor))
            AddUpkeep(*record);
        return;
    }
    AddCounter();
    AddMorale();
    while (const CharCliBuffTarget * record = CharCliBuffTargetEnum(agent, &cursor))
        AddSkill(*record);
}

// The common way in for every child. The code must be free, which the callers check beforehand.
// The parameter is read during FrameCreate, so a caller may pass the address of a local.
FrameId CEffect::AddChild (uint32_t code, FrameProc proc, const void * param) {
    ASSERT(!FrameGetChild(m_frameId, code));
    const uint32_t styles = FrameTestStyles(m_frameId, GM_EFFECT_STYLE_COMPACT) ? CHILD_STYLES_COMPACT : CHILD_STYLES;
    m_adding = true;
    const FrameId child = FrameCreate(m_frameId, styles, code, proc, (void *)param, nullptr);
    m_adding = false;
    FrameSetLayer(child, m_layer++);
    // The panel sends the quadrant to existing children only when it changes, so a new one has to
    // be told the current value here.
    FrameSendMsg(child, GM_EFFECT_CHILD_MSG_QUADRANT, (void *)(uintptr_t)m_quadrant, nullptr);
    // Marks the child as not yet sorted. It is then put at the end, and Activate works out its
    // real group, moves it and pops it in.
    FrameSetUserData(child, GM_EFFECT_GROUP_NONE);
    FrameSetSiblingOrder(child, FRAME_ORDER_BEFORE, 0);
    Activate(child, code);
    return child;
}

void CEffect::AddCounter () {
    ASSERT(m_agent);
    // An existing counter follows the value through its own subscription, so this message matters
    // only when the value leaves 0 and there is no child yet.
    if (CharCliAgentGetCounter(m_agent) && !FrameGetChild(m_frameId, CTL_EFFECT_COUNTER)) {
        const uint32_t agent = m_agent;
        AddChild(CTL_EFFECT_COUNTER, GmEffectCounterProc, &agent);
    }
}

void CEffect::AddMorale () {
    ASSERT(m_agent);
    if (HasMorale(m_agent) && !FrameGetChild(m_frameId, CTL_EFFECT_MORALE)) {
        const uint32_t agent = m_agent;
        AddChild(CTL_EFFECT_MORALE, GmEffectMoraleProc, &agent);
    }
}

void CEffect::AddSkill (const CharCliBuffTarget & record) {
    // Checked before the ids are used, because the child code and the skill lookup below are both
    // computed from them.
    if (!SkillIdValid(record.skill) || !BuffIdValid(record.buff)) {
        LogMsg(2, "Effect of skill %u, buff %u on agent %u is out of range: dropped", record.skill, record.buff,
               m_agent);
        return;
    }
    if (record.skill == GM_EFFECT_TALLY_SKILL) {
        if (!FrameGetChild(m_frameId, CTL_EFFECT_TALLY)) {
            const uint32_t agent = m_agent;
            AddChild(CTL_EFFECT_TALLY, GmEffectTallyProc, &agent);
        }
    }
    else {
        const uint32_t code = CTL_EFFECT_SKILL_FIRST + record.skill;
        // An icon that already exists receives the broadcast itself, so only a new one is handed
        // the record. The new one may still get the same broadcast as well; its Add holds each
        // buff id once.
        if (!FrameGetChild(m_frameId, code)) {
            const SkillParam param = { m_agent, record.skill };
            const FrameId child = AddChild(code, GmEffectSkillProc, &param);
            FrameSendMsg(child, GM_EFFECT_CHILD_MSG_ADD, (void *)&record, nullptr);
        }
    }
    if (ConstSkillGetData(record.skill).type != SKILL_TYPE_HIDDEN_HELP)
        HelpGuideAddSkill(record.skill);
}

void CEffect::AddUpkeep (const CharCliBuffSource & record) {
    if (!BuffIdValid(record.buff) || !SkillIdValid(record.skill)) {
        LogMsg(2, "Upkeep of skill %u, buff %u by agent %u is out of range: dropped", record.skill, record.buff,
               m_agent);
        return;
    }
    // The key is the buff and not the skill, so each upkeep has its own child and a repeated
    // report is recognised by its code.
    const uint32_t code = CTL_EFFECT_UPKEEP_FIRST + record.buff;
    if (FrameGetChild(m_frameId, code))
        return;     // the same buff told again
    const UpkeepParam param = { m_agent, record };
    AddChild(code, GmEffectUpkeepProc, &param);
}

// Puts a child behind the others of its group and pops it in. With groups 4, 5, 5, 9, activating
// the first 5 moves it behind the second, right before the 9. A child that is already in place and
// not new is left alone, so a repeated buff does not pop in again and again.
void CEffect::Activate (FrameId child, uint32_t code) {
    ASSERT(code && code < CTL_EFFECT_UPKEEP_TERM);
    uint32_t group = FrameGetUserData(child);
    const bool first = group == GM_EFFECT_GROUP_NONE;
    if (first) {
        group = GmEffectSortGroup(code);
        FrameSetUserData(child, group);
    }
    FrameId before = 0;
    // Finds the first effect of a higher group. If there is none, before stays 0, which stands for
    // the end of the row, just as asking for the sibling after the last child gives 0.
    for (FrameId c = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); c;
         c = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, c))
        if (FrameGetChildCode(c) < CTL_EFFECT_UPKEEP_TERM && (int32_t)FrameGetUserData(c) > (int32_t)group) {
            before = c;
            break;
        }
    if (before != FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
        FrameSetSiblingOrder(child, FRAME_ORDER_BEFORE, before);
        FrameInvalidateLayout(m_frameId);
    }
    else if (!first)
        return;
    FrameSendMsg(child, GM_EFFECT_CHILD_MSG_POP_IN, nullptr, nullptr);
    FrameSetLayer(child, m_layer++);
}

// Works out which part of the screen the panel is in, which decides both the side its tips open to
// and the corner its icons start from.
void CEffect::OnMoved (void *) {
    FrameSizeF size = {}, root = {};
    FrameGetRects(m_frameId, nullptr, &size, nullptr, nullptr);
    FrameGetRootSize(&root);
    FramePointF centre = {};
    FrameMapPointBetween(&centre, m_frameId, { size.w / 2, size.h / 2 }, 0);
    // y grows upwards here, so a small y is the lower half. On an 800 x 600 screen a panel 50 wide
    // and 200 high, centred at (700, 100), gets all three flags.
    const uint32_t flags = (centre.x >= root.w / 2 ? GM_EFFECT_QUAD_RIGHT : 0)
                         | (centre.y < root.h / 2 ? GM_EFFECT_QUAD_LOWER : 0)
                         | (size.w < size.h ? GM_EFFECT_QUAD_TALL : 0);
    if (flags == m_quadrant)
        return;
    m_quadrant = flags;
    for (FrameId c = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); c;
         c = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, c))
        if (FrameGetChildCode(c) < CTL_EFFECT_UPKEEP_TERM)
            FrameSendMsg(c, GM_EFFECT_CHILD_MSG_QUADRANT, (void *)(uintptr_t)flags, nullptr);
    FrameInvalidateLayout(m_frameId);
}

void CEffect::OnLayout (void * data) {
    const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
    const float w = layout->width, h = layout->height;
    // An icon never exceeds the panel's shorter side, and the lower limit of 1 keeps the divisions
    // below defined for an empty panel.
    const float m = std::max(1.0f, std::min(std::min(w, h), m_iconSize));
    const int cols = (int)std::floor(w / m), rows = (int)std::floor(h / m);
    // The row starts at the screen's outer edge and grows inwards. For a panel of 200 x 100 with
    // icons of 50, the first icon is at x 0 on the left half and at 150 on the right, from where
    // each step is -50.
    const float x0 = m_quadrant & GM_EFFECT_QUAD_RIGHT ? w - m : 0;
    const float dx = m_quadrant & GM_EFFECT_QUAD_RIGHT ? -m : m;
    const float y0 = m_quadrant & GM_EFFECT_QUAD_LOWER ? 0 : h - m;
    const float dy = m_quadrant & GM_EFFECT_QUAD_LOWER ? m : -m;
    const bool horizontal = w >= h;
    const int perLine = horizontal ? cols : rows;
    // The row turns only if a second line fits. At 200 x 60 with icons of 50 there is one line of
    // four, and a fifth icon goes on at x 200, past the edge, instead of covering the first.
    const bool wraps = (horizontal ? rows : cols) >= 2;
    float x = x0, y = y0;
    int inLine = 0;
    for (FrameId c = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); c;
         c = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, c)) {
        if (FrameGetChildCode(c) >= CTL_EFFECT_UPKEEP_TERM)
            continue;
        FrameSetSize(c, { m, m });
        FrameMove(c, { x, y });
        ++inLine;
        // In a 200 x 100 panel at the upper left, the first four icons lie at y 50 from x 0 to
        // 150, and the fifth starts the next line at (0, 0).
        if (wraps && inLine >= perLine) {
            inLine = 0;
            if (horizontal) {
                x = x0;
                y += dy;
            }
            else {
                y = y0;
                x += dx;
            }
        }
        else if (horizontal)
            x += dx;
        else
            y += dy;
    }
}

void CEffect::OnMeasure (void * data) {
    const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
    const float w = measure->width, h = measure->height;
    if (FrameTestStyles(m_frameId, GM_EFFECT_STYLE_FILL)) {
        *measure->answer = { w, h };
        return;
    }
    const float m = std::max(1.0f, std::min(std::min(w, h), m_iconSize));
    // Counts effects only, by adding the comparison's 0 or 1, so it agrees with the children
    // OnLayout places.
    unsigned n = 0;
    for (FrameId c = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); c;
         c = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, c))
        n += FrameGetChildCode(c) < CTL_EFFECT_UPKEEP_TERM;
    const bool wide = w >= h;
    const float shortSide = wide ? h : w, longSide = wide ? w : h;
    const unsigned across = shortSide >= m ? (unsigned)std::floor(shortSide / m) : 0;
    const unsigned along = longSide >= m ? (unsigned)std::floor(longSide / m) : 0;
    // Less than one icon across: nothing fits, and nothing is claimed.
    if (!across) {
        *measure->answer = { 0, 0 };
        return;
    }
    // The short side is filled first and the long side claimed only as far as needed. For 200 x
    // 100 offered, icons of 50 and five effects, two fit across, three lines are needed, and the
    // answer is 150 x 100. Without effects at least one side comes out as 0.
    const unsigned k = std::min(across, n);
    const unsigned lines = along > 1 ? (n + across - 1) / across : 1;
    *measure->answer = wide ? FrameSizeF { m * lines, m * k } : FrameSizeF { m * k, m * lines };
}

uint32_t CEffect::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case GM_EFFECT_MSG_SET_AGENT: {
            const uint32_t agent = (uint32_t)(uintptr_t)data;
            // The id comes by value in the data pointer. An id out of range is logged and the
            // panel goes on showing its present agent.
            if (agent >= GM_EFFECT_AGENT_TERM) {
                LogMsg(2, "Effects of agent %u asked for: no such agent", agent);
                return 0;
            }
            Show(agent);
            return 0;
        }
        case GM_EFFECT_MSG_ICON_SIZE: {
            const float size = data ? *(const float *)data : 0;
            // A missing, non-finite or non-positive size is ignored, and an unchanged one costs no
            // new layout. A new one is laid out at once instead of waiting for the next pass.
            if (std::isfinite(size) && size > 0 && size != m_iconSize) {
                m_iconSize = size;
                FrameInvalidateLayout(m_frameId);
                FrameUpdateLayout(m_frameId);
            }
            return 0;
        }
        case GM_EFFECT_MSG_QUADRANT:
            if (result)
                *(uint32_t *)result = m_quadrant;
            return 0;
        case CHAR_UI_MSG_AGENT_WORD:
            // Agent 0 means the panel is empty, and the upkeep panel shows neither counter nor
            // morale.
            if (data && m_agent && ((const uint32_t *)data)[0] == m_agent && !Upkeep())
                AddCounter();
            return 0;
        case CHAR_UI_MSG_MORALE:
            if (data && m_agent && ((const uint32_t *)data)[0] == m_agent && !Upkeep())
                AddMorale();
            return 0;
        case CHAR_UI_MSG_BUFF_TARGET_ADD: {
            const CharCliBuffTargetAdded * added = (const CharCliBuffTargetAdded *)data;
            if (added && added->record && m_agent && added->agent == m_agent && !Upkeep())
                AddSkill(*added->record);
            return 0;
        }
        case CHAR_UI_MSG_BUFF_SOURCE_ADD: {
            const CharCliBuffSourceAdded * added = (const CharCliBuffSourceAdded *)data;
            // Compared with the caster, since an upkeep panel lists what its agent keeps up, while
            // the effects panel compares the agent the buff lies on.
            if (added && added->record && m_agent && added->caster == m_agent && Upkeep())
                AddUpkeep(*added->record);
            return 0;
        }
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

//===========================================================================
// Class-wide image lists
//===========================================================================
// An icon image from an archive file's art.
void BlitArt (HFrameImageList list, uint32_t index, uint32_t fileId) {
    // The index must lie within the count the list was created with. The texture is only the
    // source of the copy and is released here, so the list does not need it later.
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, UI_ICON_TEXTURE_FLAGS);
    FrameImageListBlitRect(list, index, texture, { 0, 0 }, 0, 0);
    GrTextureDestroyWhenDone(texture);
}

HFrameImageList MakeCounterImages () {
    HFrameImageList list = UiIconCreateImageList(1, 0);
    BlitArt(list, 0, ART_COUNTER);
    return list;
}

// Raised morale must stay at 0 and lowered at 1, because CEffectMorale::Refresh sends these
// indices as plain numbers.
HFrameImageList MakeMoraleImages () {
    HFrameImageList list = UiIconCreateImageList(2, 0);
    BlitArt(list, 0, ART_MORALE_UP);
    BlitArt(list, 1, ART_MORALE_DOWN);
    return list;
}

} // namespace

// Turns the panel's quadrant bits into a tip's anchor and alignment. The mask keeps the index
// inside the eight rows whatever other bits are passed. A tall panel at the lower right has all
// three bits, index 7, and gets 10 and 12.
void GmEffectTipOptions (uint32_t quadrant, uint32_t * anchor, uint32_t * align) {
    *anchor = TIP_OPTIONS[quadrant & 7][0];
    *align = TIP_OPTIONS[quadrant & 7][1];
}

// The three fixed codes come first, then the upkeep range, which lies above the skills; whatever
// is left is read as a skill code. A code that fits nowhere is logged and returns
// GM_EFFECT_GROUP_NONE, the same mark AddChild sets, so Activate treats such a child as new each
// time.
uint32_t GmEffectSortGroup (uint32_t code) {
    ASSERT(code && code < CTL_EFFECT_UPKEEP_TERM);
    switch (code) {
        case CTL_EFFECT_TALLY:   return GROUP_TALLY;
        case CTL_EFFECT_MORALE:  return GROUP_MORALE;
        case CTL_EFFECT_COUNTER: return GROUP_COUNTER;
        default: break;
    }
    if (code >= CTL_EFFECT_UPKEEP_FIRST)
        return GROUP_UPKEEP;
    const uint32_t skill = code - CTL_EFFECT_SKILL_FIRST;
    // A code outside the skills would read past the constant table, so it gets type 0, which no
    // row or range below accepts.
    const uint32_t type = skill < SKILLS ? ConstSkillGetData(skill).type : 0;
    for (const uint32_t (& row)[2] : SKILL_TYPE_GROUPS)
        if (row[0] == type)
            return row[1];
    if (type >= 1 && type <= 29)
        return GROUP_OTHER;
    LogMsg(2, "GmEffect::ActivateEffect() ERROR: Skill type %u could not be assigned to a sort group. (Skill: %u) \n"
           " PLEASE REPORT THIS ERROR IN THE FORUMS!", type, skill);
    return GM_EFFECT_GROUP_NONE;
}

// All three answers are set to false first, so every early return means a map whose mission cannot
// be completed. The tally counts that as settled.
void GmEffectGetMissionState (bool * canBeCompleted, bool * usesMedals, bool * isComplete) {
    ASSERT(canBeCompleted);
    ASSERT(usesMedals);
    ASSERT(isComplete);
    *canBeCompleted = *usesMedals = *isComplete = false;
    const uint32_t map = MissionCliGetMapId();
    if (map >= MISSIONS)
        return;
    const ConstMissionClientData & row = ConstMissionGetClientData(map);
    if (row.mapType != 5 && row.mapType != 6)
        return;
    // Regions 1, 3 and above 6 have no mission state of their own: not completable.
    switch (row.region) {
        // This region has completion without medals. In both cases here a mission is complete only
        // when the two bits the client reports are both set, that is the value 3.
        case 0:
            *canBeCompleted = true;
            *isComplete = CharCliTestMissionBits23(map) == 3;
            break;
        case 2: case 4: case 5: case 6:
            *canBeCompleted = true;
            *usesMedals = true;
            *isComplete = CharCliTestMissionBits23(map) == 3;
            break;
        default:
            break;
    }
}

// Each procedure below binds one of the classes above to a plain function that FrameCreate can
// take. The panel creates its children through these functions.
uint32_t GmEffectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CEffect>(hdr, data, result);
}
uint32_t GmEffectSkillProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CEffectSkill>(hdr, data, result);
}
uint32_t GmEffectUpkeepProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CEffectUpkeep>(hdr, data, result);
}
uint32_t GmEffectCounterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The list named here must be the one the class passes to its base or to MakeImage; the same
    // holds for morale and the tally below.
    return UiCtlInstanceProc<CEffectCounter, UiArtClassImageListPre<s_counterImages>>(hdr, data, result);
}
uint32_t GmEffectMoraleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CEffectMorale, UiArtClassImageListPre<s_moraleImages>>(hdr, data, result);
}
uint32_t GmEffectTallyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CEffectTally, UiArtClassImageListPre<s_tallyImages>>(hdr, data, result);
}
