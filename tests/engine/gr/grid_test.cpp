/*
 * Tests how graphics objects get their ids and how a release, a use or a texture update of such an
 * object reaches the devices. The tests create small id objects, mark them as held through a
 * recording driver, act on them, then flush a device and compare the command records that arrive,
 * word by word. Ids are numbered per type by managers that the whole process shares, so a test
 * that expects particular numbers needs a type no other test has touched. Commands wait in a
 * device until that device is flushed, so a comparison of records always follows a flush.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <thread>
#include <vector>
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/img/imgblt.h"
#include "base/rtl/handle.h"
#include "support/ddirecorder.h"
#include "support/scopeddevice.h"
#include "grtest.h"

using ddirec::CRecorder;
using ddirec::Record;
using ddirec::Words;

namespace {

// An id object of any type. Each test uses types no other test of this program uses,
// so that fresh managers hand out predictable ids.
class CThing : public GrIdObject {
public:
    // The constructor takes the one reference that Free gives back, so after Free the pointer must
    // not be used again.
    explicit CThing (uint32_t type) { AssignId(type); AddRef(); }
    void Free () { Release(); }
};

using grtest::DeviceId;

// The records each device saw after the flush of both.
std::vector<Record> FlushRecords (CRecorder * driver, HGrDevice device) {
    // Clearing first leaves just this flush in the driver. Disabling caps with 0 serves as the
    // command that forces the flush, and its own record comes last, so pop_back leaves what was
    // queued before it.
    driver->Clear();
    GrDeviceDisableCaps(device, 0);
    std::vector<Record> records = driver->Records();
    records.pop_back();                         // the flush's own command
    return records;
}

} // namespace

TEST(GrId, ManagersStartAtOneAndReuseTheLatestFreedIdFirst) {
    for (uint32_t type = 0; type < DDI_IDS; ++type) {
        EXPECT_FALSE(GrIdIsLive(type, 0)) << type;
        EXPECT_FALSE(GrIdIsLive(type, DDI_INVALID_ID)) << type;
    }
    std::vector<CThing *> things;
    for (unsigned i = 0; i < 5; ++i)
        things.push_back(new CThing(DDI_TYPE_VERTEX_PROGRAM));
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(i + 1, things[i]->GetId());
        EXPECT_EQ((uint32_t)DDI_TYPE_VERTEX_PROGRAM, things[i]->GetType());
        EXPECT_EQ(things[i], GrIdDeref(DDI_TYPE_VERTEX_PROGRAM, i + 1));
    }
    // The order of the two frees matters: 5 is freed last, so it is handed out first, then 3. With
    // both taken again, the next object gets the new number 6.
    things[2]->Free();                          // id 3
    things[4]->Free();                          // id 5
    EXPECT_FALSE(GrIdIsLive(DDI_TYPE_VERTEX_PROGRAM, 3));
    CThing * a = new CThing(DDI_TYPE_VERTEX_PROGRAM);
    CThing * b = new CThing(DDI_TYPE_VERTEX_PROGRAM);
    EXPECT_EQ(5u, a->GetId());
    EXPECT_EQ(3u, b->GetId());
    EXPECT_EQ(6u, (new CThing(DDI_TYPE_VERTEX_PROGRAM))->GetId());
    // The freed objects at indexes 2 and 4 leave the list and their successors join it. The object
    // with id 6 was never stored, so it is fetched by its id to be freed with the rest.
    things = { things[0], things[1], things[3], a, b, (CThing *)GrIdDeref(DDI_TYPE_VERTEX_PROGRAM, 6) };

    // An object may give its id back and take another.
    a->ReleaseId();
    EXPECT_EQ(DDI_INVALID_ID, a->GetId());
    // Without an id the type reads DDI_IDS, one past the last real type.
    EXPECT_EQ((uint32_t)DDI_IDS, a->GetType());
    a->AssignId(DDI_TYPE_VERTEX_PROGRAM);
    EXPECT_EQ(5u, a->GetId());
    for (CThing * thing : things)
        thing->Free();
}

TEST(GrId, TwoThreadsGetUniqueIds) {
    const unsigned ROUNDS = 2000;
    std::vector<CThing *> kept[2];
    // Each thread fills a vector of its own, so the id manager is what the two share. The checks
    // wait until both threads are joined.
    auto work = [&] (unsigned index) {
        std::vector<CThing *> & mine = kept[index];
        for (unsigned i = 0; i < ROUNDS; ++i) {
            mine.push_back(new CThing(DDI_TYPE_PIXEL_PROGRAM));
            if (i % 3 == 2) {                   // free one now and then, so ids get reused
                // Free does not change the vector's size, so this line and the erase below it pick
                // the same element.
                mine[mine.size() / 2]->Free();
                mine.erase(mine.begin() + mine.size() / 2);
            }
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();

    std::set<uint32_t> ids;
    for (const std::vector<CThing *> & mine : kept) {
        for (CThing * thing : mine) {
            EXPECT_TRUE(ids.insert(thing->GetId()).second) << "id " << thing->GetId() << " handed out twice";
            EXPECT_EQ(thing, GrIdDeref(DDI_TYPE_PIXEL_PROGRAM, thing->GetId()));
        }
    }
    // Each thread frees one object in three rounds, 2000 / 3 = 666 of them, and keeps 1334, so
    // 2668 different ids must remain.
    EXPECT_EQ(2 * (ROUNDS - ROUNDS / 3), ids.size());
    for (const std::vector<CThing *> & mine : kept) {
        for (CThing * thing : mine)
            thing->Free();
    }
}

TEST(GrId, ReleaseTellsExactlyTheDevicesThatHoldTheObject) {
    // The driver is declared before the devices and so is destroyed after them.
    CRecorder driver;
    CScopedDevice first(GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr));
    CScopedDevice second(GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr));
    ASSERT_TRUE(first && second);
    const uint32_t firstId = DeviceId(first), secondId = DeviceId(second);

    // Nobody reported holding it: nothing is queued.
    CThing * unheld = new CThing(DDI_TYPE_SHADER);
    unheld->Free();
    EXPECT_TRUE(FlushRecords(&driver, first).empty());

    CThing * shared = new CThing(DDI_TYPE_SHADER);
    const uint32_t id = shared->GetId();
    // Both devices hold the shared object, but only the second holds the other one. That one is
    // still alive at the first flushes, so it must not add a record there.
    driver.SetHeld(firstId, DDI_TYPE_SHADER, id);
    driver.SetHeld(secondId, DDI_TYPE_SHADER, id);
    CThing * other = new CThing(DDI_TYPE_SHADER);
    driver.SetHeld(secondId, DDI_TYPE_SHADER, other->GetId());
    shared->Free();
    // Four words of 4 bytes make the 16: size, command, type and id.
    const std::vector<uint8_t> destroy = Words({ 16, DDI_CMD_DESTROY, DDI_TYPE_SHADER, id });
    for (HGrDevice device : { (HGrDevice)first, (HGrDevice)second }) {
        const std::vector<Record> records = FlushRecords(&driver, device);
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(destroy, records[0].bytes);
        EXPECT_EQ(DeviceId(device), records[0].deviceId);
        EXPECT_EQ(1u, CRecorder::Split(driver.buffers[0]).size());   // alone in queue 0
    }

    // The reports are forgotten: the id's next owner is not announced as held.
    CThing * reused = new CThing(DDI_TYPE_SHADER);
    // The shared object's id was the last one freed, so the new object gets it. This makes a stale
    // report under that id show up as an unwanted record below.
    EXPECT_EQ(id, reused->GetId());
    reused->Free();
    EXPECT_TRUE(FlushRecords(&driver, first).empty());
    EXPECT_TRUE(FlushRecords(&driver, second).empty());

    // A destroyed device forgets what it held.
    second.Destroy();
    // The second device was the one holder of this object, so its release now has nobody to tell.
    other->Free();
    EXPECT_TRUE(FlushRecords(&driver, first).empty());
}

TEST(GrId, UsedTexturesTravelWithTheNextFlush) {
    CRecorder driver;
    CScopedDevice device(GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr));
    ASSERT_TRUE(device);
    const uint32_t deviceId = DeviceId(device);
    // A device that never marked an id sends no set.
    EXPECT_TRUE(FlushRecords(&driver, device).empty());

    // Bit i of the mask selects ids[i], and id n sets bit n % 32 of word n / 32. So 33 sets bit 1
    // of word 1, which is 0x2, and 40 sets bit 8 of the same word.
    static const struct Case {
        std::vector<uint32_t> ids;
        uint32_t              mask;
        std::vector<uint32_t> words;
    } s_cases[] = {
        { { 1, 2, 3 }, 0x5, { 0xA } },                           // the first and the third
        { { 7, DDI_INVALID_ID, 7, 33 }, 0xF, { 0x80, 0x2 } },    // none skipped but the invalid; 7 once
        { { 40, 40 }, 0x2, { 0, 1u << 8 } },
    };
    // The order of the cases matters. The first expects a set of one word, and id 33 in the second
    // grows it to two, which the third then sees with word 0 empty.
    for (const Case & c : s_cases) {
        // The call returns the number of ids passed in, not the number marked: the second case
        // gives 4 though it marks just 7 and 33.
        EXPECT_EQ(c.ids.size(), GrIdMarkUsed(deviceId, (uint32_t)c.ids.size(), c.ids.data(), c.mask, 0.5f));
        const std::vector<Record> records = FlushRecords(&driver, device);
        ASSERT_EQ(1u, records.size());
        // The set keeps the length it grew to: words marked by earlier cases read 0.
        std::vector<uint32_t> expected = { (uint32_t)(12 + 4 * c.words.size()), DDI_CMD_USED_TEXTURES,
            (uint32_t)c.words.size() };
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(expected.size(), records[0].bytes.size() / 4) << "mask " << c.mask;
        for (size_t w = 0; w < expected.size(); ++w)
            EXPECT_EQ(expected[w], records[0].Word((unsigned)w)) << "mask " << c.mask << " word " << w;
    }

    // From 32 ids on every id is marked, whatever the mask.
    std::vector<uint32_t> many(40);
    for (uint32_t i = 0; i < 40; ++i)
        many[i] = i + 1;
    GrIdMarkUsed(deviceId, 40, many.data(), 0, 0);
    const std::vector<Record> records = FlushRecords(&driver, device);
    ASSERT_EQ(1u, records.size());
    // Words 0 to 2 are size, command and word count, so the set starts at word 3. Ids 1 to 31 fill
    // all of it but bit 0, and ids 32 to 40 fill bits 0 to 8 of the next.
    EXPECT_EQ(0xFFFFFFFEu, records[0].Word(3));
    EXPECT_EQ(0x1FFu, records[0].Word(4));
    // Cleared after the flush, length kept.
    EXPECT_EQ(Words({ 20, DDI_CMD_USED_TEXTURES, 2, 0, 0 }), FlushRecords(&driver, device)[0].bytes);
}

TEST(GrId, TextureUpdatesReachTheDevicesThatHoldTheTexture) {
    CRecorder driver;
    CScopedDevice device(GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr));
    ASSERT_TRUE(device);
    CThing * texture = new CThing(DDI_TYPE_TEXTURE);
    const Rect2u rect = { 4, 8, 12, 16 };
    GrIdNotifyTextureUpdate(texture->GetId(), rect);
    EXPECT_TRUE(FlushRecords(&driver, device).empty());

    driver.SetHeld(DeviceId(device), DDI_TYPE_TEXTURE, texture->GetId());
    GrIdNotifyTextureUpdate(texture->GetId(), rect);
    const std::vector<Record> records = FlushRecords(&driver, device);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(Words({ 28, DDI_CMD_TEXTURE_CHANGED, texture->GetId(), 4, 8, 12, 16 }), records[0].bytes);
    EXPECT_EQ(2u, driver.buffers.size());       // queue 1, then the flush's own command

    // The object is gone after this, so its id is taken from the record captured earlier.
    texture->Free();
    EXPECT_EQ(Words({ 16, DDI_CMD_DESTROY, DDI_TYPE_TEXTURE, records[0].Word(2) }),
        FlushRecords(&driver, device)[0].bytes);
}

TEST(GrId, DeadIdsAndWrongTypesAssert) {
    CThing * thing = new CThing(DDI_TYPE_TEXTURE_SET);
    const uint32_t id = thing->GetId();
    EXPECT_EQ(thing, GrIdDeref(DDI_TYPE_TEXTURE_SET, id));
    // The statement runs in a child process, so the object is still alive here afterwards. The
    // handle's key matches the one asked for, which leaves the object's type as the mismatch.
    EXPECT_DEATH({
        HHandle handle = HandleCreate(thing, "HGrTexture", HANDLE_KEY_GR_TEXTURE);
        GrIdFromHandle(handle, HANDLE_KEY_GR_TEXTURE, DDI_TYPE_TEXTURE);
    }, "ptr->m_type == type");
    thing->Free();
    EXPECT_DEATH(GrIdDeref(DDI_TYPE_TEXTURE_SET, id), "ptr");
}
