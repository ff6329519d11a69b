// The frame queue across queues of several priorities, the placement container's
// alignment to the nearest edge, and the character helpers: idle letters, idle poses
// on the writer's models (gen_content.py IDLE_MODELS), dressing of the hands and hidden
// slots, and the counted lights.
#include "uitest.h"
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmodellocal.h"
#include "engine/model/model_local.h"
#include "vd/composite/composite.h"
#include "vd/composite/cpslocal.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/ui/char/uichmodel.h"
#include "vd/ui/uiframequeue.h"

using namespace uitest;

namespace {

//===========================================================================
// Items that record what their queue tells them
//===========================================================================
std::vector<FrameId>        s_shown;        // message 70, in order
std::vector<FrameId>        s_arrived;      // message 72
std::map<FrameId, uint32_t> s_removeAnswer; // answer to message 71 (1 unless set)
std::vector<uint32_t>       s_queueBroadcasts;

uint32_t ItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_QUEUE_ITEM_MSG_SHOWN:
            s_shown.push_back(hdr.frameId);
            return 0;
        case UI_QUEUE_ITEM_MSG_ARRIVED:
            s_arrived.push_back(hdr.frameId);
            return 0;
        case UI_QUEUE_ITEM_MSG_REMOVE:
            if (s_removeAnswer.count(hdr.frameId))
                *(uint32_t *)result = s_removeAnswer[hdr.frameId];
            return 0;
        case FRAME_MSG_MEASURE:
            *((const FrameMsgMeasure *)data)->answer = { 40, 20 };
            return 0;
        case FRAME_MSG_CREATE:
            // A create param asks to restart the arrival count.
            if (*(void **)data)
                FrameSetUserData(hdr.frameId, UI_QUEUE_RESTART);
            return FrameDefaultProc(hdr, data, result);
        default:
            return FrameDefaultProc(hdr, data, result);
    }
}

uint32_t QueueListenerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_QUEUE_ITEM_SHOWN)
        s_queueBroadcasts.push_back((uint32_t)(uintptr_t)data);
    return FrameDefaultProc(hdr, data, result);
}

class UiQueueTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        s_shown.clear();
        s_arrived.clear();
        s_removeAnswer.clear();
        s_queueBroadcasts.clear();
        m_parent = FrameCreate(Root(), 0, 900, FrameDefaultProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 1000, 700 });
        FrameSubscribeMsg(FrameCreate(Root(), 0, 901, QueueListenerProc, nullptr, nullptr), UI_MSG_QUEUE_ITEM_SHOWN);
    }
    void TearDown () override {
        ItemCliReset();
        UiTest::TearDown();
    }

    FrameId Queue (uint32_t priority, uint32_t code, uint32_t styles = 0) {
        return FrameCreate(m_parent, styles, code, UiFrameQueueProc, &priority, nullptr);
    }
    FrameId Enqueue (FrameId queue, uint32_t code, void * param = nullptr) {
        UiQueueItemParams params = { 0, code, ItemProc, param };
        FrameId item = 0;
        FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &params, &item);
        return item;
    }
    static uint32_t Ask (FrameId item, uint32_t notifyId) {
        uint32_t out = 0xBAD;
        FrameNotifyParent(item, notifyId, 0, (uintptr_t)&out);
        return out;
    }

    FrameId m_parent = 0;
};

//===========================================================================
// Frame queue
//===========================================================================
TEST_F(UiQueueTest, HigherPriorityShowsFirstThenArrivalOrder) {
    // The newer of two queues of equal priority comes first in the table.
    const FrameId low = Queue(0, 1), high = Queue(3, 2), lowToo = Queue(0, 3);
    const FrameId shown = Enqueue(low, 10);
    ASSERT_EQ(std::vector<FrameId>({ shown }), s_shown) << "the first arrival shows at once";
    EXPECT_TRUE(FrameIsShown(shown));
    // Waiting: a priority-0 item first, then one of priority 3, then another of 0 in the
    // queue that comes first.
    const FrameId early = Enqueue(low, 11);
    const FrameId urgent = Enqueue(high, 12);
    const FrameId late = Enqueue(lowToo, 13);
    EXPECT_FALSE(FrameIsShown(early));
    EXPECT_EQ(std::vector<FrameId>({ shown }), s_arrived) << "told of the arrival in its own queue only";
    EXPECT_EQ(1u, Ask(shown, UI_QUEUE_NOTIFY_IS_ACTIVE));
    EXPECT_EQ(0u, Ask(early, UI_QUEUE_NOTIFY_IS_ACTIVE));
    EXPECT_EQ(1u, Ask(shown, UI_QUEUE_NOTIFY_IS_WAITING));
    EXPECT_EQ(0u, Ask(late, UI_QUEUE_NOTIFY_IS_WAITING));

    // Each one done: priority 3 first, then between the two priority-0 queues by arrival.
    FrameNotifyParent(shown, UI_QUEUE_NOTIFY_DONE, 0, 0);
    FrameNotifyParent(urgent, UI_QUEUE_NOTIFY_DONE, 0, 0);
    FrameNotifyParent(early, UI_QUEUE_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(std::vector<FrameId>({ shown, urgent, early, late }), s_shown);
    EXPECT_FALSE(FrameIsShown(shown));
    EXPECT_EQ(UI_QUEUE_DONE, FrameGetUserData(shown));
    // One shown broadcast per activation, one hidden per finish.
    EXPECT_EQ(std::vector<uint32_t>({ 1, 0, 1, 0, 1, 0, 1 }), s_queueBroadcasts);
}

TEST_F(UiQueueTest, AnItemQueuedAgainGoesBehindTheWaitingOnes) {
    const FrameId queue = Queue(1, 1);
    const FrameId a = Enqueue(queue, 10), b = Enqueue(queue, 11), c = Enqueue(queue, 12);
    // Cancelled: finished without hiding, and the next shows.
    FrameNotifyParent(a, UI_QUEUE_NOTIFY_CANCEL, 0, 0);
    EXPECT_TRUE(FrameIsShown(a));
    EXPECT_EQ(b, s_shown.back());
    FrameNotifyParent(a, UI_QUEUE_NOTIFY_REQUEUE, 0, 0);
    FrameNotifyParent(b, UI_QUEUE_NOTIFY_REQUEUE, 0, 0);    // shown: not queued again
    FrameNotifyParent(b, UI_QUEUE_NOTIFY_DONE, 0, 0);
    FrameNotifyParent(c, UI_QUEUE_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(std::vector<FrameId>({ a, b, c, a }), s_shown);
    EXPECT_EQ(4u, FrameGetUserData(a)) << "arrivals 1, 2, 3, then 4 for the second time";
    // An item that comes with -2 as its number starts the count again.
    int restart = 1;
    const FrameId d = Enqueue(queue, 13, &restart);
    EXPECT_EQ(0u, FrameGetUserData(d));
}

TEST_F(UiQueueTest, RemovingTheShownItemAsksItWhetherToHide) {
    const FrameId queue = Queue(0, 1);
    const FrameId kept = Enqueue(queue, 10), waiting = Enqueue(queue, 11), gone = Enqueue(queue, 12);
    s_removeAnswer[kept] = 0;
    FrameSendMsg(queue, UI_QUEUE_MSG_REMOVE, (void *)(uintptr_t)10, nullptr);
    EXPECT_TRUE(FrameIsShown(kept)) << "answered 0: stays visible";
    EXPECT_EQ(UI_QUEUE_DONE, FrameGetUserData(kept));
    EXPECT_EQ(waiting, s_shown.back());
    // A hidden item is destroyed; an unknown code changes nothing.
    FrameSendMsg(queue, UI_QUEUE_MSG_REMOVE, (void *)(uintptr_t)12, nullptr);
    EXPECT_FALSE(FrameIsValid(gone));
    FrameSendMsg(queue, UI_QUEUE_MSG_REMOVE, (void *)(uintptr_t)99, nullptr);
    // Removing the shown one that answers 1 hides it.
    FrameSendMsg(queue, UI_QUEUE_MSG_REMOVE, (void *)(uintptr_t)11, nullptr);
    EXPECT_FALSE(FrameIsShown(waiting));
    FrameId found = 0;
    FrameSendMsg(queue, UI_QUEUE_MSG_GET_ITEM, (void *)(uintptr_t)11, &found);
    EXPECT_EQ(waiting, found);
}

TEST_F(UiQueueTest, ATransientQueueEndsWithItsLastItemAndDestroyingTheShownOneMovesOn) {
    const FrameId transient = Queue(2, 1, UI_QUEUE_STYLE_TRANSIENT), other = Queue(0, 2);
    const FrameId first = Enqueue(transient, 10), second = Enqueue(transient, 11), next = Enqueue(other, 12);
    FrameDestroy(first);
    EXPECT_EQ(second, s_shown.back());
    EXPECT_TRUE(FrameIsValid(transient));
    FrameDestroy(second);
    EXPECT_FALSE(FrameIsValid(transient));
    EXPECT_EQ(next, s_shown.back());
    // Clearing a queue destroys its items; a new queue restarts nothing while one exists.
    FrameSendMsg(other, UI_QUEUE_MSG_CLEAR, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(next));
    const FrameId again = Enqueue(other, 13);
    EXPECT_EQ(again, s_shown.back());
    // A queue destroyed with its shown item leaves none shown: the next arrival shows.
    const FrameId doomed = Queue(1, 5), kept = Queue(0, 6);
    FrameNotifyParent(again, UI_QUEUE_NOTIFY_DONE, 0, 0);
    const FrameId shownThere = Enqueue(doomed, 16);
    ASSERT_EQ(shownThere, s_shown.back());
    FrameDestroy(doomed);
    const FrameId after = Enqueue(kept, 17);
    EXPECT_EQ(after, s_shown.back());
    EXPECT_TRUE(FrameIsShown(after));
    // Clearing a transient queue ends it with its last item.
    const FrameId cleared = Queue(2, 4, UI_QUEUE_STYLE_TRANSIENT);
    Enqueue(cleared, 14);
    Enqueue(cleared, 15);
    FrameSendMsg(cleared, UI_QUEUE_MSG_CLEAR, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(cleared));
    Turn();
}

//===========================================================================
// Placement container
//===========================================================================
TEST_F(UiQueueTest, TheContainerAlignsItemsToTheNearestEdge) {
    static const struct Case {
        FramePointF at;
        FramePointF item;       // where a 40 x 20 item lands in the 200 x 100 container
    } s_cases[] = {
        { { 10, 10 },   { 0, 0 } },         // bottom left
        { { 790, 590 }, { 160, 80 } },      // top right
        { { 400, 300 }, { 80, 40 } },       // centred on both axes
        { { 790, 10 },  { 160, 0 } },       // bottom right
    };
    for (const Case & c : s_cases) {
        const FrameId container = FrameCreate(m_parent, 0, 50, UiPlacementContainerProc, nullptr, nullptr);
        FrameSetRect(container, c.at, { 200, 100 });
        const FrameId item = UiPlacementContainerAddItem(container, 0, 7, ItemProc, nullptr);
        EXPECT_EQ(item, UiPlacementContainerGetItem(container, 7));
        Turn();
        Turn();
        FramePointF pos;
        FrameSizeF size;
        FrameGetRects(item, &pos, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(c.item.x, pos.x) << c.at.x << ", " << c.at.y;
        EXPECT_FLOAT_EQ(c.item.y, pos.y) << c.at.x << ", " << c.at.y;
        EXPECT_FLOAT_EQ(40, size.w);
        FrameSendMsg(container, UI_PLACE_MSG_DESTROY_ITEM, (void *)(uintptr_t)7, nullptr);
        EXPECT_FALSE(FrameIsValid(item));
        FrameDestroy(container);
    }
}

//===========================================================================
// Character helpers
//===========================================================================
uint32_t Idle (char letter) {
    static const std::map<char, uint32_t> s_codes = {
        { 'a', 0 }, { 'b', 1 }, { 'c', 2 }, { 'd', 3 }, { 'h', 7 }, { 'p', 14 },
        { 'r', 16 }, { 's', 17 }, { 't', 18 }, { 'u', 19 }, { 'w', 20 }, { 'y', 22 },
    };
    return UI_CHAR_IDLE_SEQUENCE_BASE + s_codes.at(letter);
}

TEST(UiCharModel, IdleLettersByItemType) {
    static const struct Case {
        uint8_t      type;
        const char * letters;
    } s_cases[] = {
        { 1, "wstuhcr" }, { 2, "wstuhcr" }, { 12, "wstuhcr" }, { 27, "wstuhcr" }, { 5, "bswuhcr" },
        { 6, "phbuscr" }, { 15, "hbwsucr" }, { 22, "rswcubh" }, { 24, "stuhbcr" }, { 26, "crswuhb" },
        { 28, "tsrcubh" }, { 32, "dswtuhc" }, { 35, "yhcwsur" }, { 36, "atrswch" },
        { UI_CHAR_EMPTY_HAND_TYPE, "usthbcr" }, { 0, "usthbcr" }, { 255, "usthbcr" },
    };
    for (const Case & c : s_cases) {
        uint32_t ids[UI_CHAR_IDLE_SLOTS];
        UiCharModelIdleIds(c.type, ids);
        for (unsigned i = 0; i < 7; ++i)
            EXPECT_EQ(Idle(c.letters[i]), ids[i]) << "type " << (int)c.type << " place " << i;
        for (unsigned i = 7; i < UI_CHAR_IDLE_SLOTS; ++i)
            EXPECT_EQ(UI_CHAR_IDLE_FALLBACK, ids[i]) << "type " << (int)c.type << " place " << i;
    }
}

// The writer's idle models (disk files beside the interface content), and what a model
// plays now: its sequence's id (0: none) and the play flags.
std::wstring IdleModelPath (const wchar_t name[]) {
    wchar_t dir[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"VD_UI_CONTENT", dir, MAX_PATH);
    return std::wstring(dir) + L"\\" + name;
}
std::pair<uint32_t, uint32_t> Playing (HModel model) {
    const IModel::PlayState & play = IModel::ModelFromHandle(model)->m_play;
    return { play.sequence ? play.sequence->id : 0, play.sequence ? play.flags : 0 };
}

TEST_F(UiQueueTest, IdlePosesPlayTheFirstSequenceTheModelHas) {
    const uint32_t SWORD = 101, BOW = 103;
    itemfeed::Item(SWORD, 1, 0, 2, 1);       // "wstuhcr"
    itemfeed::Item(BOW, 3, 0, 5, 1);         // "bswuhcr"
    const uint32_t S = UI_CHAR_IDLE_SEQUENCE_BASE + 17, U = UI_CHAR_IDLE_SEQUENCE_BASE + 19;
    static const struct Case {
        const wchar_t * model;
        uint32_t        itemId;
        bool            alternate;
        uint32_t        id, flags;
    } s_cases[] = {
        { L"IdleSU.mdl",       SWORD, false, S, 16 },                       // w missing, then s
        { L"IdleSU.mdl",       BOW,   true,  S, 18 },
        { L"IdleSU.mdl",       0,     false, U, 16 },                       // empty hand: u first
        { L"IdleSU.mdl",       999,   false, U, 16 },                       // unknown: any other
        { L"IdleFallback.mdl", SWORD, false, UI_CHAR_IDLE_FALLBACK, 16 },
        { L"IdleNone.mdl",     SWORD, true,  10, 18 },                      // none: the first
    };
    for (const Case & c : s_cases) {
        HModel model = ModelCreate(IdleModelPath(c.model).c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        ASSERT_TRUE(ModelIsLoaded(model)) << "the writer's model";
        UiCharModelPlayIdle(model, c.itemId, c.alternate);
        EXPECT_EQ(std::make_pair(c.id, c.flags), Playing(model)) << c.model << " " << c.itemId;
        HandleClose((HHandle)model);
    }
    // Dressing the off hand poses for it, then again for the main hand, which stands.
    const uint32_t STAFF = 104;
    itemfeed::Item(STAFF, 4, 0, 6, 1);       // "phbuscr"
    const uint32_t hands[2] = { STAFF, SWORD };
    HModel dressed = ModelCreate(IdleModelPath(L"IdleSU.mdl").c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, 0, { 0, 0, 0 }, nullptr, nullptr);
    UiCharModelSetEquipment(composite, dressed, hands, nullptr, 1, UI_CHAR_EQUIP_ALT_POSE);
    EXPECT_EQ(std::make_pair(U, 18u), Playing(dressed));
    HandleClose((HHandle)composite);
    HandleClose((HHandle)dressed);
    // A model not read yet has no sequences: it is left as it is.
    wchar_t missing[FILE_ID_MAX_PATH];
    FileIdToPath(0x7480, missing);
    HModel model = ModelCreate(missing, { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    UiCharModelPlayIdle(model, SWORD, false);
    EXPECT_EQ(std::make_pair(0u, 0u), Playing(model));
    HandleClose((HHandle)model);
}

TEST_F(UiQueueTest, TheHandsAreDressedTogetherAndPoseForTheMainHand) {
    const uint32_t SWORD = 101, SHIELD = 102, BOW = 103, HELM = 104;
    itemfeed::Item(SWORD, 1, 0, 2, 1);
    itemfeed::Item(SHIELD, 2, 0, 24, 1);
    itemfeed::Item(BOW, 3, UI_CHAR_ITEM_TWO_HANDED, 5, 1);
    itemfeed::Item(HELM, 4, 0, 10, 1);
    const uint32_t dyes[9] = { 7, 8, 0, 0, 9, 0, 0, 0, 0 };
    static const struct Case {
        uint32_t items[9];
        unsigned slot;
        uint32_t flags;
        std::vector<std::array<uint32_t, 3>> slots;     // {slot, item, dye} set
        std::vector<uint32_t> poses;
    } s_cases[] = {
        // One-handed and shield: the slot set poses, then slot 0 when slot 1 was set.
        { { SWORD, SHIELD }, 0, 0, { { 1, SHIELD, 8 }, { 0, SWORD, 7 } }, { SWORD } },
        { { SWORD, SHIELD }, 1, 0, { { 1, SHIELD, 8 }, { 0, SWORD, 7 } }, { SHIELD, SWORD } },
        { { 0, SHIELD },     1, 0, { { 1, SHIELD, 8 }, { 0, 0, 7 } },     { SHIELD } },
        // A two-handed item empties the other hand, dye and all.
        { { BOW, SHIELD },   1, 0, { { 1, 0, 0 }, { 0, BOW, 7 } },        { BOW } },
        // An id the item client does not know dresses nothing.
        { { 999, SHIELD },   0, 0, { { 1, SHIELD, 8 }, { 0, 0, 7 } },     { 0 } },
        // Other slots alone; hidden ones empty.
        { { 0, 0, 0, 0, HELM }, 4, 0,                      { { 4, HELM, 9 } }, {} },
        { { 0, 0, 0, 0, HELM }, 4, UI_CHAR_EQUIP_HIDE_4,   { { 4, 0, 0 } },    {} },
        { { 0, 0, 0, 0, 0, 0, 0, HELM }, 7, UI_CHAR_EQUIP_HIDE_7, { { 7, 0, 0 } }, {} },
        { { 0, 0, 0, 0, 0, 0, 0, 0, HELM }, 8, UI_CHAR_EQUIP_HIDE_8, { { 8, 0, 0 } }, {} },
        { { 0, 0, 0, 0, 0, 0, 0, 0, 999 }, 8, 0,           { { 8, 0, 0 } },    {} },
    };
    // Each case on a composite of its own, every slot full beforehand: the slots set are
    // what the case names (a dye as the slot's custom one), the others keep their item.
    const uint32_t FILLER = 105;
    itemfeed::Item(FILLER, 5, 0, 0, 1);
    for (size_t n = 0; n < ARRSIZE(s_cases); ++n) {
        const Case & c = s_cases[n];
        HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, 0, { 0, 0, 0 }, nullptr,
            nullptr);
        for (unsigned slot = 0; slot < 9; ++slot)
            CompositeSetSlotItem(composite, slot, FILLER, 0);
        uint32_t poses[2] = {};
        const unsigned count = UiCharModelDress(composite, c.items, dyes, c.slot, c.flags, poses);
        EXPECT_EQ(c.poses, std::vector<uint32_t>(poses, poses + count)) << "case " << n;
        const CICompositeBase * object = CompositeFromHandle(composite);
        for (unsigned slot = 0; slot < 9; ++slot) {
            uint32_t item = FILLER, dye = 0;
            for (const auto & set : c.slots)
                if (set[0] == slot) {
                    item = set[1];
                    dye = set[2];
                }
            EXPECT_EQ(item, CompositeGetSlotItem(composite, slot)) << "case " << n << " slot " << slot;
            if (item && dye) {
                EXPECT_EQ(dye, object->m_slotItemData[slot].dyeColor) << "case " << n << " slot " << slot;
                EXPECT_TRUE(object->m_slotItemData[slot].flags & COMPOSITE_ITEM_FLAG_CUSTOM_DYE) << "case " << n;
            }
        }
        HandleClose((HHandle)composite);
    }
}

// The two character lights as the device gets them (command 29: diffuse and ambient
// blue, green, red, each byte x intensity / 255), at half intensity when models draw in
// material mode 1 as the first reference is taken.
TEST_F(UiQueueTest, CharacterLightsCarryTheirTableAtTheScaleOfTheMaterialMode) {
    struct Light {
        uint8_t color[3], ambient[3];
        float   intensity;
    };
    static const Light s_lights[] = {
        { { 134, 164, 209 }, { 112, 98, 98 }, 0.347f },
        { { 255, 205, 125 }, { 0, 0, 0 },     0.323232f },
    };
    // The interface's device, as its commands name it.
    Turn();
    uint32_t deviceId = 0;
    for (const ddirec::Record & record : m_driver->Records())
        deviceId = deviceId ? deviceId : record.deviceId;
    ASSERT_NE(0u, deviceId);
    for (unsigned mode : { 0u, 1u }) {
        ModelSetMaterialMode(mode);
        UiCharLightsAddRef();
        ModelSetMaterialMode(1 - mode);
        UiCharLightsAddRef();                           // only the first reference's mode counts
        HModel model = ModelCreate(IdleModelPath(L"IdleSU.mdl").c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR,
            nullptr);
        HGrModel graphics = IModel::ModelFromHandle(model)->m_grModel;
        UiCharLightsApply(1, &graphics);
        GrBound bound;
        GrBoundFromBox(&bound, { -1, -1, -1 }, { 1, 1, 1 });
        uint32_t drawMask = 0, batchMask = 0;
        GrLightReleaseSlots();
        m_driver->Clear();
        EXPECT_TRUE(GrLightGather(deviceId, IGrModelFromHandle(graphics)->m_lightZone, nullptr, bound, 1, &drawMask,
            &batchMask));
        Turn();                                         // the queued commands reach the driver
        const float scale = mode ? 0.5f : 1.0f;
        for (const Light & light : s_lights) {
            const float intensity = light.intensity * scale;
            const float want[6] = { light.color[2] * intensity / 255, light.color[1] * intensity / 255,
                light.color[0] * intensity / 255, light.ambient[2] * scale / 255, light.ambient[1] * scale / 255,
                light.ambient[0] * scale / 255 };
            unsigned found = 0;
            for (const ddirec::Record & record : m_driver->Records()) {
                if (record.command != DDI_CMD_LIGHT || record.Word(3) != GR_LIGHT_DIRECTIONAL)
                    continue;
                bool same = true;
                for (unsigned i = 0; i < 6; ++i) {
                    const uint32_t word = record.Word(4 + i);
                    float got;
                    memcpy(&got, &word, sizeof(got));
                    same = same && std::fabs(got - want[i]) < 1e-5f;
                }
                found += same;
            }
            EXPECT_EQ(1u, found) << "mode " << mode << ", light of intensity " << light.intensity;
        }
        HandleClose((HHandle)model);
        UiCharLightsRelease();
        UiCharLightsRelease();
    }
    ModelSetMaterialMode(0);
}

TEST_F(UiQueueTest, CharacterLightsLiveFromTheFirstReferenceToTheLast) {
    unsigned chunks = 0, before = 0, during = 0, after = 0;
    HandleGetCounts(&chunks, &before);
    UiCharLightsAddRef();
    UiCharLightsAddRef();
    HandleGetCounts(&chunks, &during);
    EXPECT_EQ(before + 3, during) << "one zone and two lights";
    UiCharLightsRelease();
    HandleGetCounts(&chunks, &after);
    EXPECT_EQ(during, after);
    UiCharLightsRelease();
    HandleGetCounts(&chunks, &after);
    EXPECT_EQ(before, after);
}

} // namespace
