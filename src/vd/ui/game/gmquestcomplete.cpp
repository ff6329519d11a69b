// The completion notice (see gmnotice.h): a short 3-D animation, the completion notes at
// the top of the screen and the rewards at the bottom, both posted to the chat; each new
// completion replaces what was showing. Once a second it checks whether anything is left
// and destroys itself when nothing is.
//
// The records carry server values: a medal of 4 or more, a world off the tables, a
// non-medal completion that gains no flag, a reward of kind 0 or a simple reward that
// does not come alone shows its notes without a model (and no rewards when they are
// bad); a model without the sequence plays none. Each is logged.
#include "vd/ui/game/gmnotice.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/comm/commcli.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmcinematiceffects.h"

namespace {

// The child codes serve twice: AddText creates the text under the code, and layout, timers and the
// yearly check find it again by the same code, so each of the two texts exists at most once.
const uint32_t CHILD_NOTES        = 0;
const uint32_t CHILD_REWARDS      = 1;
const uint32_t NOTES_STYLES       = 0x80100;
const uint32_t REWARDS_STYLES     = 0x100;
const uint32_t TIMER_MODEL        = 0;
const uint32_t TIMER_NOTES        = 1;
const uint32_t TIMER_REWARDS      = 2;
const uint32_t TIMER_CHECK        = 3;
// The show time counts from the creation of a text, fade-in included: it fades in during the first
// second, the timer fires at 7 seconds, and the fade-out ends at about 8.
const float    FADE_SECONDS       = 1;
const float    SHOW_SECONDS       = 7;
const float    CHECK_SECONDS      = 1;
const float    NOTES_FROM_BAR     = 70;
const float    REWARDS_FROM_BAR   = 60;
const uint32_t CLASS_FLAG_DRAW    = 0x40;

const uint32_t MODEL_FLAGS        = 18;
const uint32_t PLAY_ONCE          = 4;
// 75 degrees in radians: 75 * pi / 180 = 1.308997.
const float    FIELD_OF_VIEW      = 1.3089970f;
const float    FAR_PLANE          = 1000;
// DrawModel looks from here at the origin with up along negative z, so -35 puts the eye 35 units
// above it. The distance is about 252 units, well inside the far plane of 1000.
const MathVec3 EYE                = { 0, 250, -35 };

const uint32_t MODEL_QUEST        = 301094;
const uint32_t MODEL_QUEST2       = 301107;
const uint32_t MODEL_PARTY        = 293044;
const uint32_t MODEL_WORLD2       = 175190;
const uint32_t MODEL_WORLD45      = 229493;
const uint32_t MODEL_SOLO         = 9179;
const uint32_t SEQ_QUEST          = 0x35E6AE29;
const uint32_t SEQ_LOCATION       = 0xD08981E2;
const uint32_t SEQ_BOTH           = 0x36375250;
const uint32_t SEQ_PRIMARY        = 0xEED59343;
const uint32_t SEQ_SECONDARY      = 0xEFFC3528;
const uint32_t SEQ_PRIMARY_AFTER  = 0xCB8A2E7F;
const uint32_t SEQ_SECONDARY_AFTER = 0xB23844D1;
// Same value as SEQ_PRIMARY: in party mode a first medal plays the sequence that a lone primary
// completion plays.
const uint32_t SEQ_MEDAL1_PARTY   = 0xEED59343;
const uint32_t SEQ_MEDAL1_SOLO    = 0x31E4DA33;
const uint32_t SEQ_MEDAL3         = 0x3000A470;

// Bits, not numbers: a completion that gains both flags carries 3, and GmQuestCompletePick masks
// off whatever other bits arrive.
const uint32_t FLAG_PRIMARY       = 1;
const uint32_t FLAG_SECONDARY     = 2;
// One past the highest medal with an animation; 1 to 3 are accepted.
const uint32_t MEDALS             = 4;

const uint32_t REWARD_SIMPLE      = 4;
const uint32_t REWARD_NONE        = 0;
const TextId   TEXT_NOTHING       = 3;
const TextId   TEXT_REWARD_123    = 61803;
const TextId   TEXT_REWARD_12     = 61802;
const TextId   TEXT_REWARD_13     = 64899;
const TextId   TEXT_REWARD_1      = 1237;
const TextId   TEXT_MEDALS        = 33631;
const TextId   TEXT_NEW_LINE      = 2;
const TextId   TEXT_MEDAL_REWARD  = 33630;
const TextId   TEXT_MEDAL_POST    = 33632;
const TextId   TEXT_PRIMARY_DONE  = 1235;
const TextId   TEXT_SECONDARY_DONE = 1236;

// The records of the character client's completion messages, as they lie in memory.
struct QuestNotice {            // 0x10000150, 0x10000151, 0x10000154
    // Not read here, but it has to stay: it keeps count and rewards at the offsets the sender
    // uses.
    uint32_t         reserved;
    uint32_t         count;
    const uint32_t * rewards;
};
struct NonMedalNotice {         // 0x10000153
    uint32_t         reserved;
    uint32_t         count;
    const uint32_t * rewards;
    // Flags held before this completion. Together with gained they decide whether a sequence for
    // one flag, for both, or for one following the other plays.
    uint32_t         before;
    uint32_t         gained;
};
const unsigned SIMPLE_WORDS = 4;        // {kind, three values}
const unsigned MEDAL_WORDS  = 8;        // the medal records carry four more words

// Fails without touching *world when the current map is off the table. The callers start with 0,
// so their log lines then report world 0.
bool WorldIndex (uint32_t * world) {
    const uint32_t map = MissionCliGetMapId();
    if (map >= MISSIONS)
        return false;
    *world = ConstMissionGetClientData(map).world;
    return true;
}

class CQuestComplete : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // One range test covers the completion messages, so their ids must stay contiguous;
        // OnCreate subscribes over the same range. An id in it that GmQuestCompleteRead does not
        // know is logged and dropped.
        if (hdr.msgId >= CHAR_UI_MSG_QUEST_COMPLETE && hdr.msgId <= CHAR_UI_MSG_LOCATION_REACHED) {
            OnCompletion(hdr.msgId, data);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    // The check timer starts here, before a completion has come in. If none arrives within the
    // first second, the check finds nothing showing and destroys the frame.
    void OnCreate (void *) override {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        for (uint32_t msg = CHAR_UI_MSG_QUEST_COMPLETE; msg <= CHAR_UI_MSG_LOCATION_REACHED; ++msg)
            FrameSubscribeMsg(m_frameId, msg);
        FrameTimerSet(m_frameId, TIMER_CHECK, CHECK_SECONDS);
    }

    void OnDestroy () override {
        StopModel();
    }

    // The data is the time since the last draw, handed on to the animation; without data the model
    // is drawn with 0 elapsed.
    void OnDrawCustom (void * data) override {
        if (m_model)
            DrawModel(data ? *(const float *)data : 0);
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // The cinematic bar is halved, and both texts keep their distance from that line. y grows
        // upward from the bottom edge, so the notes subtract from the height and the rewards add
        // to the bar.
        const float bar = GmCinematicCalcBar(layout.width, layout.height) / 2;
        FrameSizeF size = {};
        if (const FrameId notes = FrameGetChild(m_frameId, CHILD_NOTES)) {
            FrameMeasure(notes, &size, { layout.width, 0 });
            // With a height of 1000, a halved bar of 50 and notes 40 high, y is 1000 - 50 - 70 -
            // 40 = 840, which leaves 120 above the text.
            FrameSetRect(notes, { (layout.width - size.w) / 2, layout.height - bar - NOTES_FROM_BAR - size.h }, size);
        }
        if (const FrameId rewards = FrameGetChild(m_frameId, CHILD_REWARDS)) {
            FrameMeasure(rewards, &size, { layout.width, 0 });
            FrameSetRect(rewards, { (layout.width - size.w) / 2, bar + REWARDS_FROM_BAR }, size);
        }
    }

    // Whichever timer fires is killed first, which makes each a one-shot; the check sets itself
    // again for as long as something is left.
    void OnTimer (void * data) override {
        const uint32_t timer = ((const FrameMsgTimer *)data)->code;
        FrameTimerKill(m_frameId, timer);
        switch (timer) {
            case TIMER_MODEL:
                StopModel();
                break;
            case TIMER_NOTES:
            case TIMER_REWARDS:
                // The child may be gone already, hence the test. The fade destroys it at its end,
                // and until FrameGetChild stops finding it the check keeps the notice alive.
                if (const FrameId child = FrameGetChild(m_frameId, timer == TIMER_NOTES ? CHILD_NOTES : CHILD_REWARDS))
                    FrameFade(child, 1, 0, FADE_SECONDS, FRAME_FADE_FLAG_DESTROY);
                break;
            case TIMER_CHECK:
                // The model counts by its handle, the texts by their child frames. All three must
                // be gone, since destroying the frame takes the remaining ones with it.
                if (!m_model && !FrameGetChild(m_frameId, CHILD_NOTES) && !FrameGetChild(m_frameId, CHILD_REWARDS))
                    FrameDestroy(m_frameId);
                else
                    FrameTimerSet(m_frameId, TIMER_CHECK, CHECK_SECONDS);
                break;
            default:
                break;
        }
    }

private:
    // The record is read into a GmCompletion, a model is picked, then model, notes and rewards are
    // replaced in turn. Each step also clears its old content when there is nothing new, so parts
    // of two completions do not mix. A record that cannot be read leaves the current display
    // alone.
    void OnCompletion (uint32_t msgId, const void * data) {
        GmCompletion completion = {};
        if (!GmQuestCompleteRead(msgId, data, &completion)) {
            LogMsg(2, "Completion notice: message %#x without its record", msgId);
            return;
        }
        GmCompletionShow show = {};
        // Also checks the rewards. The verdict in show.rewardsValid must reach ShowRewards, which
        // reads the reward words without checking them again.
        GmQuestCompletePick(completion, PartyCliGetMode(), &show);
        if (show.model)
            PlayModel(show.model, show.sequence);
        else
            StopModel();
        // Only the medal record fills in notes; for the other messages this call just takes down
        // the old ones.
        ShowNotes(completion.notes);
        if (msgId == CHAR_UI_MSG_MISSION_DONE) {
            // The flags are tested separately, so gained = 3 posts both lines. They go out even
            // when no model was picked, for instance in a world without one.
            if (completion.gained & FLAG_PRIMARY)
                CommCliPostText(COMM_CHANNEL_SYSTEM, TextFromId(TEXT_PRIMARY_DONE));
            if (completion.gained & FLAG_SECONDARY)
                CommCliPostText(COMM_CHANNEL_SYSTEM, TextFromId(TEXT_SECONDARY_DONE));
        }
        // The rewards of CHAR_UI_MSG_QUEST_COMPLETE are shown but not posted to the chat; those of
        // the other messages are both.
        ShowRewards(completion, show.rewardsValid, msgId != CHAR_UI_MSG_QUEST_COMPLETE);
    }

    void PlayModel (uint32_t fileId, uint32_t sequence) {
        // Closes the previous model and light before their handles are overwritten, and kills the
        // old timer so that it cannot cut the new animation short.
        StopModel();
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(fileId, path);
        m_model = ModelCreate(path, MathVec3 {}, MODEL_FLAGS, nullptr);
        if (!m_model) {
            LogMsg(2, "Completion notice: model %u cannot be made", fileId);
            return;
        }
        uint32_t count = 0, first = 0;
        // Yields the number of matching sequences and the index of the first; that index is needed
        // below to ask for the duration.
        ModelFindSequences(m_model, sequence, &count, &first);
        // Without a sequence there would be no duration to end the show by, so the model is closed
        // again rather than left standing.
        if (count < 1) {
            LogMsg(2, "Completion notice: model %u has no sequence %#x; none plays", fileId, sequence);
            StopModel();
            return;
        }
        ModelPlaySequence(m_model, sequence, PLAY_ONCE);
        m_light = GrLightCreate(0, 0xFFFFFFFF, 1.0f);
        GrLightSetDirection(m_light, { 1, -1, 1 }, false);
        GrLightSetAmbient(m_light, 0xFFFFFFFF, 0.5f);
        // The light stays off between draws. DrawModel switches it on around its own drawing only,
        // so it does not light the rest of the scene.
        GrLightDisable(m_light);
        ModelSequenceInfo info = {};
        ModelGetSequenceInfo(m_model, first, &info);
        // The model lives exactly as long as its sequence: when the timer fires, OnTimer closes
        // it.
        FrameTimerSet(m_frameId, TIMER_MODEL, info.duration);
    }

    // Also runs with nothing playing, as on the first completion or in OnDestroy, when both
    // handles are null. Clearing them afterwards stops OnDrawCustom from drawing a closed model,
    // prevents a second close and lets the check see that the model is gone.
    void StopModel () {
        FrameTimerKill(m_frameId, TIMER_MODEL);
        HandleCloseSafe((HHandle)m_model);
        HandleCloseSafe((HHandle)m_light);
        m_model = nullptr;
        m_light = nullptr;
    }

    void ShowNotes (const wchar_t notes[]) {
        // The old timer goes first, or it would fade out the new notes early. The old text is
        // destroyed at once instead of faded, because the new one takes the same child code.
        FrameTimerKill(m_frameId, TIMER_NOTES);
        if (const FrameId old = FrameGetChild(m_frameId, CHILD_NOTES))
            FrameDestroy(old);
        if (!notes || !notes[0])
            return;
        // The notes come coded from the server, so they are validated before the text control or
        // the chat gets to decode them. By now the old notes are already gone.
        if (!TextValidateCoded(notes)) {
            LogMsg(2, "Invalid coded string received from server");
            return;
        }
        AddText(CHILD_NOTES, NOTES_STYLES, notes);
        FrameTimerSet(m_frameId, TIMER_NOTES, SHOW_SECONDS);
        CommCliPostText(COMM_CHANNEL_SYSTEM, notes);
    }

    void ShowRewards (const GmCompletion & completion, bool valid, bool post) {
        FrameTimerKill(m_frameId, TIMER_REWARDS);
        if (const FrameId old = FrameGetChild(m_frameId, CHILD_REWARDS))
            FrameDestroy(old);
        // Comes after the clearing above: a completion without usable rewards still removes those
        // of the previous one.
        if (!valid || !completion.count)
            return;
        TArray<wchar_t> text;
        GmQuestCompleteRewardsText(completion, &text);
        AddText(CHILD_REWARDS, REWARDS_STYLES, text.Ptr());
        FrameTimerSet(m_frameId, TIMER_REWARDS, SHOW_SECONDS);
        if (!post)
            return;
        // A simple reward is alone in its list, which GmQuestCompleteRewardsValid has made sure
        // of, so the text on screen is the whole chat line too. Medal rewards get one line each
        // below.
        if (completion.rewards[0] == REWARD_SIMPLE) {
            CommCliPostText(COMM_CHANNEL_SYSTEM, text.Ptr());
            return;
        }
        uint32_t world = 0;
        const uint32_t map = MissionCliGetMapId();
        // Off the mission table there is no map name; the line is then posted with TEXT_NOTHING in
        // its place.
        const CodedString * mapName = map < MISSIONS && WorldIndex(&world) ?
            TextFromId(ConstMissionGetClientData(map).nameText) : TextFromId(TEXT_NOTHING);
        TArray<wchar_t> name, medal;
        // A private copy with its terminator (StrLen + 1), so that the name holds through the
        // further TextFromId calls in the loop.
        name.Assign(mapName, StrLen(mapName) + 1);
        for (unsigned i = 0; i < completion.count; ++i) {
            // The stride is in words and depends on the message: with 8 words per medal record,
            // reward 2 starts at word 16; with 4 it starts at word 8.
            const uint32_t * reward = completion.rewards + i * completion.stride;
            const CodedString * word = TextFromId(ConstCharGetMissionMedalText(reward[0]));
            medal.Assign(word, StrLen(word) + 1);
            CommCliPostText(COMM_CHANNEL_SYSTEM, TextEncode(TEXT_MEDAL_POST, TEXT_PARAM_NUM_FIRST, reward[1],
                TEXT_PARAM_NUM_FIRST + 1, reward[2], TEXT_PARAM_NUM_FIRST + 2, reward[3],
                TEXT_PARAM_CODED_FIRST, medal.Ptr(), TEXT_PARAM_CODED_FIRST + 1, name.Ptr(), 0));
        }
    }

    // The control's create parameter is the address of the string pointer, not the string itself.
    // OnLayout places the text by its measured size, so the layout must be invalidated after each
    // creation.
    void AddText (uint32_t code, uint32_t styles, const wchar_t coded[]) {
        const FrameId text = FrameCreate(m_frameId, styles, code, CtlTextMlProc, &coded, nullptr);
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        FrameAddClass(text, UiCtlTipProc, 0);
        FrameFade(text, 0, 1, FADE_SECONDS, FRAME_FADE_FLAG_FROM_SOURCE);
        FrameInvalidateLayout(m_frameId);
    }

    // Camera, view and light are set before the model is animated, and the animation fills the
    // draw list that is submitted at the end. The light, the model view and the fog are each put
    // back before returning, because other drawing shares them.
    void DrawModel (float elapsed) {
        FrameSetCamera(m_frameId, FIELD_OF_VIEW, FAR_PLANE, 0);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, EYE, { 0, 0, 0 }, { 0, 0, -1 });
        // Clears depth only: the picture behind stays, but its depth values can no longer hide
        // parts of the model.
        GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
        GrLightEnable(m_light);
        // The list is reused from draw to draw; without the reset it would still hold the models
        // of the last one.
        m_draw.SetCount(0);
        ModelViewPush();
        MathVec3 viewPoint, viewRay;
        GrTransformUnproject(&viewPoint, 0, 0, 0);
        GrTransformScreenRay(&viewRay, 0, 0);
        // ModelAnimate works from the current model view, so the view is set from this camera
        // first: the eye point and the ray through the middle of the screen.
        ModelViewSet(viewPoint, viewRay);
        ModelAnimate(m_model, elapsed, &m_draw, 0);
        ModelViewPop();
        if (m_draw.Count())
            GrModelSetFrustumArray(m_draw.Count(), m_draw.Ptr());
        // Fog and haze are turned off for the model, which would otherwise take on those of the
        // map. The push must precede the changes so that the pop can restore the fog.
        GrDevicePushFog(nullptr);
        GrDeviceSetFog(nullptr, 0, 0, 0);
        GrDeviceSetHaze(nullptr, 0, 0);
        if (m_draw.Count())
            GrDeviceDrawModels(nullptr, m_draw.Count(), m_draw.Ptr(), 0);
        GrDevicePopFog(nullptr);
        GrLightDisable(m_light);
    }

    // Null means that no animation is playing; drawing and the once-a-second check both go by
    // this.
    HModel           m_model = nullptr;
    // Made with the model and closed with it in StopModel, so it is not used while m_model is
    // null.
    HGrLight         m_light = nullptr;
    TArray<HGrModel> m_draw;
};

// The bit is added with OR, keeping the styles already set. Both paths return false and leave the
// answer unwritten.
bool QuestCompletePre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    // The notice draws its model in its own viewport: the frame gets the custom-draw style.
    *((FrameMsgBaseClass *)data)->styles |= CLASS_FLAG_DRAW;
    (void)answer;
    return false;
}

} // namespace

// Brings the three record layouts into one form, with the stride telling how far apart the rewards
// lie. The rewards are not copied: out points into the sender's record and must be used while the
// message is being handled. On failure out is cleared except for msgId.
bool GmQuestCompleteRead (uint32_t msgId, const void * data, GmCompletion * out) {
    *out = {};
    out->msgId = msgId;
    if (!data)
        return false;
    switch (msgId) {
        case CHAR_UI_MSG_QUEST_COMPLETE:
        case CHAR_UI_MSG_QUEST_COMPLETE_POSTED:
        case CHAR_UI_MSG_LOCATION_REACHED: {
            const QuestNotice & notice = *(const QuestNotice *)data;
            out->count = notice.count;
            out->rewards = notice.rewards;
            out->stride = SIMPLE_WORDS;
            return true;
        }
        case CHAR_UI_MSG_MISSION_MEDAL: {
            const CharCliNotice & notice = *(const CharCliNotice *)data;
            out->notes = notice.text;
            out->count = notice.count;
            out->rewards = notice.records;
            // The records are 8 words apart, though the code here reads only the first four of
            // each: the kind and three values.
            out->stride = MEDAL_WORDS;
            out->medal = notice.kind;
            return true;
        }
        case CHAR_UI_MSG_MISSION_DONE: {
            const NonMedalNotice & notice = *(const NonMedalNotice *)data;
            out->count = notice.count;
            out->rewards = notice.rewards;
            out->stride = SIMPLE_WORDS;
            out->before = notice.before;
            out->gained = notice.gained;
            return true;
        }
        default:
            return false;
    }
}

bool GmQuestCompleteRewardsValid (const GmCompletion & completion) {
    // No rewards is a valid state, whatever the pointer holds; the null test below matters only
    // when a count is claimed.
    if (!completion.count)
        return true;
    if (!completion.rewards) {
        LogMsg(2, "Completion notice: %u rewards without their records", completion.count);
        return false;
    }
    for (unsigned i = 0; i < completion.count; ++i) {
        const uint32_t kind = completion.rewards[i * completion.stride];
        // Kinds 1 to 3 may come in any number, kind 4 only alone: {1, 3} and a single {4} pass,
        // {0} and {1, 4} fail. This also keeps the kind passed to ConstCharGetMissionMedalText
        // within 1 to 3.
        if (kind == REWARD_NONE || kind > REWARD_SIMPLE) {
            LogMsg(2, "Completion notice: a reward of kind %u", kind);
            return false;
        }
        if (kind == REWARD_SIMPLE && completion.count > 1) {
            LogMsg(2, "Completion notice: a simple reward among %u", completion.count);
            return false;
        }
    }
    return true;
}

// A model of 0 means none. The rewards are judged first and can veto the model at the end, whereas
// a world without a model leaves valid rewards showing.
void GmQuestCompletePick (const GmCompletion & completion, bool partyMode, GmCompletionShow * show) {
    *show = {};
    show->rewardsValid = GmQuestCompleteRewardsValid(completion);
    uint32_t world = 0;
    switch (completion.msgId) {
        case CHAR_UI_MSG_QUEST_COMPLETE:
            *show = { MODEL_QUEST, SEQ_QUEST, show->rewardsValid };
            break;
        case CHAR_UI_MSG_QUEST_COMPLETE_POSTED:
            *show = { MODEL_QUEST2, SEQ_QUEST, show->rewardsValid };
            break;
        case CHAR_UI_MSG_LOCATION_REACHED:
            *show = { MODEL_PARTY, SEQ_LOCATION, show->rewardsValid };
            break;
        case CHAR_UI_MSG_MISSION_MEDAL: {
            const uint32_t medal = completion.medal;
            // Medals 1 to 3 go on. For 0 or 4 the rewards are marked bad as well, so only the
            // notes remain.
            if (medal == 0 || medal >= MEDALS) {
                LogMsg(2, "Completion notice: medal %u; notes only", medal);
                show->rewardsValid = false;
                break;
            }
            if (!WorldIndex(&world) || (world != 2 && world != 4 && world != 5)) {
                LogMsg(2, "Completion notice: a medal in world %u; no model", world);
                break;
            }
            // Party mode has one model for all three worlds; otherwise world 2 has its own and
            // worlds 4 and 5 share one.
            if (partyMode)
                show->model = MODEL_PARTY;
            else
                show->model = world == 2 ? MODEL_WORLD2 : MODEL_WORLD45;
            // Only medal 1 depends on the mode. Medal 2 plays the sequence that party mode also
            // uses for holding both flags.
            show->sequence = medal == 1 ? (partyMode ? SEQ_MEDAL1_PARTY : SEQ_MEDAL1_SOLO)
                           : medal == 2 ? SEQ_BOTH : SEQ_MEDAL3;
            break;
        }
        case CHAR_UI_MSG_MISSION_DONE: {
            // The reverse of the medal case: only worlds 0 and 1 have a model for this message.
            if (!WorldIndex(&world) || world > 1) {
                LogMsg(2, "Completion notice: a completion in world %u; no model", world);
                break;
            }
            // Unknown bits are dropped before the test, so gained = 4 counts as gaining nothing.
            const uint32_t gained = completion.gained & (FLAG_PRIMARY | FLAG_SECONDARY);
            if (!gained) {
                LogMsg(2, "Completion notice: a completion that gains no flag; no model");
                break;
            }
            if (partyMode) {
                // Party mode shows the total now held, not just what is new: before = 2 and gained
                // = 1 make held = 3, which plays SEQ_BOTH.
                const uint32_t held = completion.before | gained;
                show->model = MODEL_PARTY;
                show->sequence = (held & FLAG_PRIMARY) && (held & FLAG_SECONDARY) ? SEQ_BOTH
                               : (held & FLAG_PRIMARY) ? SEQ_PRIMARY : SEQ_SECONDARY;
            }
            else {
                show->model = MODEL_SOLO;
                // Here the sequence shows the new flag and whether the other was there before:
                // before = 2 and gained = 1 play SEQ_PRIMARY_AFTER, before = 0 and gained = 1 play
                // SEQ_PRIMARY.
                if (gained & FLAG_PRIMARY)
                    show->sequence = completion.before & FLAG_SECONDARY ? SEQ_PRIMARY_AFTER : SEQ_PRIMARY;
                else
                    show->sequence = completion.before & FLAG_PRIMARY ? SEQ_SECONDARY_AFTER : SEQ_SECONDARY;
            }
            break;
        }
        default:
            break;
    }
    // Bad rewards cancel whatever the switch picked, so the cases above need not check for them.
    if (!show->rewardsValid) {
        show->model = 0;
        show->sequence = 0;
    }
}

// Reads the kinds unchecked, so the completion must have passed GmQuestCompleteRewardsValid. With
// no rewards the text is left with a count of 0.
void GmQuestCompleteRewardsText (const GmCompletion & completion, TArray<wchar_t> * text) {
    text->SetCount(0);
    if (!completion.count || !completion.rewards)
        return;
    const uint32_t * first = completion.rewards;
    if (first[0] == REWARD_SIMPLE) {
        // Zero values are left out by choosing another text: {4, 100, 0, 5} takes TEXT_REWARD_13
        // with 100 and 5, the 5 moving up to the second number. A first value of 0 gives
        // TEXT_NOTHING whatever the others are.
        const uint32_t v1 = first[1], v2 = first[2], v3 = first[3];
        if (!v1)
            TextEncodeToBuffer(text, TEXT_NOTHING);
        else if (v2 && v3)
            TextEncodeToBufferV(text, TEXT_REWARD_123, TEXT_PARAM_NUM_FIRST, v1, TEXT_PARAM_NUM_FIRST + 1, v2,
                TEXT_PARAM_NUM_FIRST + 2, v3, 0);
        else if (v2)
            TextEncodeToBufferV(text, TEXT_REWARD_12, TEXT_PARAM_NUM_FIRST, v1, TEXT_PARAM_NUM_FIRST + 1, v2, 0);
        else if (v3)
            TextEncodeToBufferV(text, TEXT_REWARD_13, TEXT_PARAM_NUM_FIRST, v1, TEXT_PARAM_NUM_FIRST + 1, v3, 0);
        else
            TextEncodeToBufferV(text, TEXT_REWARD_1, TEXT_PARAM_NUM_FIRST, v1, 0);
        return;
    }
    // The heading starts the buffer and each reward is appended after a line break, so the lines
    // keep the order of the records.
    TextEncodeToBuffer(text, TEXT_MEDALS);
    TArray<wchar_t> medal;
    for (unsigned i = 0; i < completion.count; ++i) {
        const uint32_t * reward = completion.rewards + i * completion.stride;
        const CodedString * word = TextFromId(ConstCharGetMissionMedalText(reward[0]));
        // Copied because the word is used only after another text call, and then as a parameter of
        // the line being encoded.
        medal.Assign(word, StrLen(word) + 1);
        TextAppendId(text, TEXT_NEW_LINE);
        TextAppendEncode(text, TEXT_MEDAL_REWARD, TEXT_PARAM_NUM_FIRST, reward[1], TEXT_PARAM_NUM_FIRST + 1,
            reward[2], TEXT_PARAM_NUM_FIRST + 2, reward[3], TEXT_PARAM_CODED_FIRST, medal.Ptr(), 0);
    }
}

uint32_t GmQuestCompleteProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CQuestComplete, QuestCompletePre>(hdr, data, result);
}
