// The game view's messages of the account and the missions: features and unlocks,
// promotions, quests, completion notices and scores, the feat board, automated
// tournaments, the district, the vote, leaving, and the credits.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vd/account/accountcli.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/comm/commcli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictldistrict.h"
#include "vd/ui/game/credits/credits.h"
#include "vd/ui/game/gmnotice.h"
#include "vd/ui/game/gmviewmsglocal.h"
#include "vd/ui/game/score/scoresummary.h"
#include "vd/ui/game/tourn/atn.h"
#include "vd/ui/uiaccount.h"
#include "vd/ui/uiframequeue.h"
#include "vd/ui/uimsg.h"

namespace {

// Codes of children that sit directly under the view. The handlers look a code up with
// FrameGetChild before they create the frame, so two kinds of child sharing a code would make one
// keep the other from opening.
const uint32_t CHILD_CREDITS          = 2;
const uint32_t CHILD_CHAPTER_CREDITS  = 3;
const uint32_t CHILD_COMPLETE         = 8;
const uint32_t CHILD_FEAT_BOARD       = 30;
const uint32_t CHILD_UNLOCK_BLURB     = 97;
const TextId   TEXT_FEATURE_COUNT     = 1728;
const TextId   TEXT_QUEST_NOTICE      = 1735;
// Chapter credits.
const uint32_t CHAPTER_CREDITS_STYLE  = 0x1020;
const uint32_t CHAPTER_CREDITS_CLASS_FLAGS = 0x59;
const uint32_t CHAPTER_CREDITS_CHAPTER = 5;
// The square is centred by hand: 362 + 300 / 2 = 512 and 234 + 300 / 2 = 384, the middle of a 1024
// by 768 area. A new size needs a new position to stay centred.
const float    CHAPTER_CREDITS_X = 362, CHAPTER_CREDITS_Y = 234, CHAPTER_CREDITS_SIZE = 300;

// Turns the feature into its unlock type, and the type into a count and a name for one chat line.
// The feature is checked against ACCOUNT_FEATURES before any lookup uses it.
void OnFeature (FrameId, uint32_t, void * data, void *) {
    const AccountMsgFeature * msg = (const AccountMsgFeature *)data;
    if (!msg)
        return;
    if (msg->feature >= ACCOUNT_FEATURES) {
        LogMsg(2, "Game view: account feature %u dropped: out of range", msg->feature);
        return;
    }
    // A feature may belong to no unlock type. That is an ordinary case, so it ends here without a
    // log, where an id out of range is logged.
    const uint32_t type = UiAccountFeatureGetType(msg->feature);
    if (type >= UI_UNLOCK_TYPES)
        return;
    const uint32_t count = UiAccountFeatureGetCount(type);
    // The parameters go in as pairs of a tag and its value, and the closing 0 ends the list. Each
    // new pair must go before that 0.
    if (count)
        CommCliPostText(GM_VIEW_CHANNEL_GLOBAL, TextEncode(TEXT_FEATURE_COUNT, TEXT_PARAM_NUM_FIRST, count,
            TEXT_PARAM_CODED_FIRST, TextFromId(UiAccountFeatureGetName(type)), 0));
}

// The four unlock handlers share one queue child: the first blurb creates it and later ones join
// it while it exists. The kind, 0 to 3, tells GmUnlockBlurbProc which message the record came
// from.
void UnlockBlurb (FrameId view, uint32_t kind, void * data) {
    FrameId queue = FrameGetChild(view, CHILD_UNLOCK_BLURB);
    if (!queue) {
        // Static because the queue is given its address, which must stay good after this call
        // returns.
        static uint32_t s_priority = 1;
        queue = FrameCreate(view, UI_QUEUE_STYLE_TRANSIENT, CHILD_UNLOCK_BLURB, UiFrameQueueProc, &s_priority,
            L"UnlockBlurb");
        FrameSetName(view, L"GmView-Popup");
    }
    // Both records are locals and data is still the sender's, so these pointers hold only during
    // the send. Whoever wants them later has to copy.
    GmUnlockBlurb blurb = { kind, data };
    UiQueueItemParams item = { 0, 0, GmUnlockBlurbProc, &blurb };
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &item, nullptr);
}

void OnUnlock0 (FrameId view, uint32_t, void * data, void *) {
    UnlockBlurb(view, 0, data);
}

void OnUnlock1 (FrameId view, uint32_t, void * data, void *) {
    UnlockBlurb(view, 1, data);
}

// Shows a blurb only when word 1 of the record is not zero. GmViewMsgWord reads 0 without a
// record, so null stops here too, while the other three kinds pass data on as it came.
void OnUnlock2 (FrameId view, uint32_t, void * data, void *) {
    if (GmViewMsgWord(data, 1))
        UnlockBlurb(view, 2, data);
}

void OnUnlock3 (FrameId view, uint32_t, void * data, void *) {
    UnlockBlurb(view, 3, data);
}

// The kind is the distance of the message from ACCOUNT_UI_MSG_PROMOTION_REMOVED, which itself
// gives 0. That id must stay the lowest of the three, or the unsigned subtraction wraps to a huge
// kind.
void OnPromotion (FrameId view, uint32_t msgId, void * data, void *) {
    GmViewShowPromotion(view, msgId - ACCOUNT_UI_MSG_PROMOTION_REMOVED, data);
}

void OnQuestNotice (FrameId, uint32_t, void * data, void *) {
    // The quest client answers only for the quests it lists.
    const uint32_t quest = GmViewMsgValue(data);
    bool known = false;
    unsigned cursor = 0;
    // The match is tested before the next quest is fetched. With 12 and 40 listed and 40 asked
    // for, the second pass sets known and the loop ends without a third fetch; an unlisted quest
    // runs on to CHAR_QUEST_NONE.
    for (uint32_t listed; !known && (listed = CharCliQuestEnum(&cursor)) != CHAR_QUEST_NONE; )
        known = listed == quest;
    if (!known) {
        LogMsg(2, "Game view: quest %u dropped: unknown", quest);
        return;
    }
    CharCliQuestInfo info;
    CharCliQuestGetInfo(quest, &info);
    if (!info.objective || !info.objective[0])
        return;
    const CodedString * text = TextEncode(TEXT_QUEST_NOTICE, TEXT_PARAM_CODED_FIRST, info.objective, 0);
    FrameBroadcastMsg(UI_MSG_NOTICE_TEXT, (void *)text, nullptr);
}

// Five messages end here, and msgId is forwarded so that the window can tell them apart. While a
// window is up a further message is dropped, neither queued nor merged.
void OnComplete (FrameId view, uint32_t msgId, void * data, void *) {
    FrameId complete = FrameGetChild(view, CHILD_COMPLETE);
    if (complete)
        return;
    complete = FrameCreate(view, 0x80, CHILD_COMPLETE, GmQuestCompleteProc, nullptr, nullptr);
    FrameSetLayer(complete, 6);
    FrameSendMsg(complete, msgId, data, nullptr);
}

// An open summary is refreshed with the new record; otherwise the record is the creation parameter
// of a new one. Both ScoreSummaryProc paths therefore take the same data.
void OnScoreSummary (FrameId view, uint32_t, void * data, void *) {
    if (const FrameId summary = FrameGetChild(view, GM_VIEW_CHILD_SCORE)) {
        FrameSendMsg(summary, SCORE_SUMMARY_MSG_UPDATE, data, nullptr);
        return;
    }
    const FrameId summary = FrameCreate(view, 0x100, GM_VIEW_CHILD_SCORE, ScoreSummaryProc, data, nullptr);
    FrameSetLayer(summary, 3);
}

void OnFeatBoard (FrameId view, uint32_t, void * data, void *) {
    if (FrameGetChild(view, CHILD_FEAT_BOARD))
        return;
    // The dialog opens without a parameter and gets the feat by message afterwards, so the send
    // depends on a frame having come back.
    if (const FrameId dialog = GmViewShowDialog(view, DLG_FEAT_BOARD, true, nullptr))
        FrameSendMsg(dialog, CHAR_UI_MSG_SHOW_FEAT, data, nullptr);
}

void OnAutoTourn (FrameId view, uint32_t, void * data, void *) {
    GmViewShowDialog(view, DLG_AUTO_TOURN, true, data);
}

void OnAutoTournToggle (FrameId view, uint32_t, void *, void *) {
    GmViewToggleDialog(view, DLG_AUTO_TOURN, nullptr);
}

// OnAutoTourn hands its record over as the dialog's parameter; here the dialog is opened first and
// then told what to show, with a message of its own.
void OnAutoTournShow (FrameId view, uint32_t, void * data, void *) {
    if (const FrameId dialog = GmViewShowDialog(view, DLG_AUTO_TOURN, true, nullptr))
        FrameSendMsg(dialog, ATN_MAIN_MSG_SHOW, data, nullptr);
}

void OnDistrict (FrameId view, uint32_t, void * data, void *) {
    const FrameId chooser = FrameGetChild(view, GM_VIEW_CHILD_DISTRICT);
    if (!chooser)
        return;
    // Map, territory and language are read from the clients at this moment; only the fourth word
    // comes from the message, whose data is the value itself and not a pointer.
    const uint32_t request[4] = { MissionCliGetMapId(), NetCliGetTerritory(), MissionCliGetDistrictLanguage(),
                                  GmViewMsgValue(data) };
    FrameSendMsg(chooser, UI_CTLDISTRICT_MSG_SET, (void *)request, nullptr);
}

// {flag, name}: the chat's report command or the server asking for a vote; either way
// the vote dialog, which checks the name itself.
void OnNamedNotice (FrameId view, uint32_t, void * data, void *) {
    if (data)
        GmViewShowDialog(view, DLG_VOTE, true, data);
}

void OnLeave (FrameId, uint32_t, void *, void *) {
    uint32_t leave = 1;
    FrameBroadcastMsg(UI_MSG_LEAVE_PROMPT, &leave, nullptr);
}

void OnCredits (FrameId view, uint32_t, void * data, void *) {
    if (FrameGetChild(view, CHILD_CREDITS))
        return;
    const FrameId credits = FrameCreate(view, 0x80, CHILD_CREDITS, GmCreditsProc, nullptr, nullptr);
    FrameSetLayer(credits, -4);
    FrameSendMsg(credits, CREDITS_MSG_FILL, data, nullptr);
}

// Runs the same GmCreditsProc as OnCredits but under its own child code, so neither roll blocks
// the other. UiCtlDlgProc is added on top as a second class.
void OnChapterCredits (FrameId view, uint32_t, void *, void *) {
    if (FrameGetChild(view, CHILD_CHAPTER_CREDITS))
        return;
    const FrameId credits = FrameCreate(view, CHAPTER_CREDITS_STYLE, CHILD_CHAPTER_CREDITS, GmCreditsProc, nullptr,
        nullptr);
    FrameAddClass(credits, UiCtlDlgProc, CHAPTER_CREDITS_CLASS_FLAGS);
    FrameSetResizeLimit(credits, { (int32_t)CHAPTER_CREDITS_SIZE, (int32_t)CHAPTER_CREDITS_SIZE });
    FrameSetRect(credits, { CHAPTER_CREDITS_X, CHAPTER_CREDITS_Y }, { CHAPTER_CREDITS_SIZE, CHAPTER_CREDITS_SIZE });
    // CREDITS_MSG_FILL takes a pointer, so the chapter needs an address; the local lives until the
    // send is over.
    const uint32_t chapter = CHAPTER_CREDITS_CHAPTER;
    FrameSendMsg(credits, CREDITS_MSG_FILL, (void *)&chapter, nullptr);
}

// Several ids may share a handler, which then tells them apart by msgId, as OnPromotion and
// OnComplete do. An id listed here must not stand in another family's table.
const GmViewMsgRow s_rows[] = {
    { ACCOUNT_UI_MSG_FEATURE, OnFeature },
    { ACCOUNT_UI_MSG_FLAG_SET, OnUnlock0 },
    { ACCOUNT_UI_MSG_UNLOCK, OnUnlock1 },
    { CHAR_UI_MSG_MAP_UNLOCKED, OnUnlock2 },
    { ACCOUNT_UI_MSG_SKILL_UNLOCKED, OnUnlock3 },
    { ACCOUNT_UI_MSG_PROMOTION_REMOVED, OnPromotion },
    { ACCOUNT_UI_MSG_PROMOTION, OnPromotion },
    { ACCOUNT_UI_MSG_PROMOTION_WARNING, OnPromotion },
    { CHAR_UI_MSG_QUEST_ADDED, OnQuestNotice },
    { CHAR_UI_MSG_QUEST_COMPLETE, OnComplete },
    { CHAR_UI_MSG_QUEST_COMPLETE_POSTED, OnComplete },
    { CHAR_UI_MSG_MISSION_MEDAL, OnComplete },
    { CHAR_UI_MSG_MISSION_DONE, OnComplete },
    { CHAR_UI_MSG_LOCATION_REACHED, OnComplete },
    { CHAR_UI_MSG_SCORE_SUMMARY, OnScoreSummary },
    { CHAR_UI_MSG_SHOW_FEAT, OnFeatBoard },
    { CHAR_UI_MSG_OPEN_AUTO_TOURN, OnAutoTourn },
    { GM_VIEW_UI_MSG_AUTO_TOURN_TOGGLE, OnAutoTournToggle },
    { ATN_UI_MSG_SHOW_DETAILS, OnAutoTournShow },
    { UI_MSG_DISTRICT_CHANGED, OnDistrict },
    { UI_MSG_OPEN_VOTE, OnNamedNotice },
    { CHAR_UI_MSG_LEAVE_PROMPT, OnLeave },
    { UI_MSG_CREDITS_ROLL, OnCredits },
    { GM_VIEW_UI_MSG_CHAPTER_CREDITS, OnChapterCredits },
};

} // namespace

// A const at namespace scope is local to its file in C++. The extern declaration in
// gmviewmsglocal.h is what lets other files link to this one, so that include has to stay.
const GmViewMsgFamily GM_VIEW_FAMILY_MISSION = { s_rows, ARRSIZE(s_rows) };
