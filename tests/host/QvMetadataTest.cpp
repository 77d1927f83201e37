/*
 * Checks a metadata container that stores typed values under numeric tags, together with the tag
 * registry that turns names into ids and types. Values go in by name or id and must come back with
 * the same type, count and bytes, also after merges, copies, random churn and conversion to and
 * from Android's camera_metadata buffers. The registry tests check the table itself and the
 * temporary additions and removals. Those changes are shared by the whole process, so a test that
 * makes them ends with qvResetTestTags. The last test covers a process-wide store of metadata per
 * camera.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../platform/EntryBytes.h"
#include "QvMetadata.h"
#include "QvTags.h"
#include "StaticMetadataWraper.h"

namespace {

using metatest::bytesOf;

// An unknown name marks the test as failed but does not stop it; the caller then goes on with id
// 0.
uint32_t idOf(const char* name) {
    uint32_t id = 0;
    EXPECT_EQ(0, QvMetadata::getTagFromName(name, &id)) << name;
    return id;
}

// One tag of each type the container writes.
struct TypeCase {
    const char* name;
    uint8_t type;
    // Values are kept as raw bytes so that one table can hold every type. The count below is in
    // elements, not bytes: four int32 values are 16 bytes with a count of 4.
    std::vector<uint8_t> value;
    size_t count;
};

template <class T>
TypeCase typeCase(const char* name, uint8_t type, std::vector<T> v) {
    return {name, type, bytesOf(v.data(), v.size()), v.size()};
}

// Turns a type known at run time into the matching update overload. The data must hold count
// elements of that type.
int updateAs(QvMetadata& m, uint32_t tag, uint8_t type, const void* data, size_t count) {
    switch (type) {
        case TYPE_BYTE: return m.update(tag, static_cast<const uint8_t*>(data), count);
        case TYPE_INT32: return m.update(tag, static_cast<const int32_t*>(data), count);
        case TYPE_FLOAT: return m.update(tag, static_cast<const float*>(data), count);
        case TYPE_INT64: return m.update(tag, static_cast<const int64_t*>(data), count);
        case TYPE_DOUBLE: return m.update(tag, static_cast<const double*>(data), count);
    }
    // An unhandled type returns a value that cannot be mistaken for success, so a check for 0
    // fails.
    return -100;
}

TEST(QvMetadata, RoundTripPerTypeAndTypeChecked) {
    // The double case needs a tag of that type, so one is registered for this test and removed
    // again at its end.
    ASSERT_EQ(0, qvRegisterTestTag("test.double", 0xC0000001u, TYPE_DOUBLE, 1));
    const TypeCase cases[] = {
        typeCase<uint8_t>("com.velora.AICamera.enable", TYPE_BYTE, {1}),
        typeCase<int32_t>("velora.snapshot.cropRegion", TYPE_INT32, {100, 50, 2000, 1500}),
        typeCase<float>("android.control.zoomRatio", TYPE_FLOAT, {2.5f}),
        typeCase<int64_t>("android.sensor.timestamp", TYPE_INT64, {123456789012345LL}),
        typeCase<double>("test.double", TYPE_DOUBLE, {-0.125}),
    };

    QvMetadata m(false);
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t tag = idOf(c.name);
        ASSERT_EQ(0, updateAs(m, tag, c.type, c.value.data(), c.count));
        // The value is tried under each of the four other types, and all must be refused. The
        // lookups follow these attempts, so they also show that a refused write leaves the stored
        // value alone.
        for (uint8_t other = TYPE_BYTE; other <= TYPE_DOUBLE; ++other) {
            if (other == c.type) continue;
            // Large enough for one element of any type tried, so a refusal is about the type and
            // not about the data.
            const double junk[4] = {};
            EXPECT_NE(0, updateAs(m, tag, other, junk, 1)) << "type " << int(other);
        }
        camera_metadata_ro_entry_t byName = m.find(c.name);
        camera_metadata_ro_entry_t byId = m.find(tag);
        EXPECT_EQ(c.type, byName.type);
        EXPECT_EQ(c.count, byName.count);
        EXPECT_EQ(c.value, bytesOf(byName));
        // The addresses are compared, not the contents: both lookups must lead to the same stored
        // entry.
        EXPECT_EQ(byName.data.u8, byId.data.u8);
        EXPECT_EQ(tag, byId.tag);
    }
    // Five cases give five entries, so none of the refused writes added one.
    EXPECT_EQ(5u, m.entryCount());
    qvResetTestTags();
}

TEST(QvMetadata, RefusesUnknownTagsAndNullData) {
    QvMetadata m;
    const int32_t v = 1;
    EXPECT_NE(0, m.update(0x7FFFFFF0u, &v, 1));
    // The cast selects the int32_t overload; a bare nullptr would not say which one is meant.
    EXPECT_NE(0, m.update(ANDROID_SENSOR_SENSITIVITY, static_cast<const int32_t*>(nullptr), 1));
    EXPECT_NE(0, m.update("no.such.tag", "x"));
    EXPECT_NE(0, m.update("com.velora.sessionparams.clientName", nullptr));
    uint32_t id = 42;
    EXPECT_NE(0, QvMetadata::getTagFromName("no.such.tag", &id));
    EXPECT_NE(0, QvMetadata::getTagFromName(nullptr, &id));
    // A failed name lookup leaves the output untouched, so the 42 set before must survive both
    // calls.
    EXPECT_EQ(42u, id);
    // A tag that is not found gives an entry with count 0 and null data, so callers test the count
    // before reading.
    camera_metadata_ro_entry_t e = m.find("no.such.tag");
    EXPECT_EQ(0u, e.count);
    EXPECT_EQ(nullptr, e.data.u8);
    EXPECT_TRUE(m.isEmpty());
}

TEST(QvMetadata, StringTags) {
    QvMetadata m;
    ASSERT_EQ(0, m.update("com.velora.sessionparams.clientName", "com.tencent.mm"));
    camera_metadata_ro_entry_t e = m.find("com.velora.sessionparams.clientName");
    ASSERT_EQ(15u, e.count);  // with the NUL
    EXPECT_EQ(TYPE_BYTE, e.type);
    EXPECT_EQ(0, memcmp(e.data.u8, "com.tencent.mm", 15));

    // A sender may leave the terminator out: the entry holds just the characters.
    uint32_t tag = idOf("velora.snapshot.imageName");
    ASSERT_EQ(0, m.updateRaw(tag, TYPE_BYTE, "IMG_1.jpg", 9));
    // Nine characters went in and nine come out, with no terminator added. A reader has to go by
    // the count and must not treat such an entry as a C string.
    e = m.find(tag);
    EXPECT_EQ(9u, e.count);

    // A string into a non-byte tag is refused.
    EXPECT_NE(0, m.update("velora.app.module", "1"));
}

TEST(QvMetadata, MergeEraseAndEmptiness) {
    QvMetadata a;
    QvMetadata b;
    const int32_t one = 1, two = 2, three = 3;
    ASSERT_EQ(0, a.update(ANDROID_SENSOR_SENSITIVITY, &one, 1));
    ASSERT_EQ(0, a.update(ANDROID_JPEG_ORIENTATION, &one, 1));
    ASSERT_EQ(0, b.update(ANDROID_JPEG_ORIENTATION, &two, 1));
    ASSERT_EQ(0, b.update(idOf("velora.multiframe.inputNum"), &three, 1));

    // On a shared tag the incoming value wins. Both sides hold two entries and share the
    // orientation, so the result has three, with orientation 2. The source keeps its own two.
    ASSERT_EQ(0, a.update(b));
    EXPECT_EQ(3u, a.entryCount());
    EXPECT_EQ(1, a.find(ANDROID_SENSOR_SENSITIVITY).data.i32[0]);
    EXPECT_EQ(2, a.find(ANDROID_JPEG_ORIENTATION).data.i32[0]);
    EXPECT_EQ(3, a.find("velora.multiframe.inputNum").data.i32[0]);
    EXPECT_EQ(2u, b.entryCount());
    // Merging a container into itself must succeed and change nothing.
    EXPECT_EQ(0, a.update(&a));
    EXPECT_EQ(3u, a.entryCount());
    EXPECT_NE(0, a.update(static_cast<const QvMetadata*>(nullptr)));

    // Erasing is judged by the name, not by presence: a known tag that is already gone counts as
    // success, an unknown name is an error.
    EXPECT_EQ(0, a.erase("velora.multiframe.inputNum"));
    EXPECT_EQ(0u, a.find("velora.multiframe.inputNum").count);
    EXPECT_EQ(0, a.erase("velora.multiframe.inputNum"));  // already gone
    EXPECT_NE(0, a.erase("no.such.tag"));
    EXPECT_EQ(0, a.erase(ANDROID_SENSOR_SENSITIVITY));
    EXPECT_FALSE(a.isEmpty());
    EXPECT_EQ(0, a.erase(ANDROID_JPEG_ORIENTATION));
    EXPECT_TRUE(a.isEmpty());
}

TEST(QvMetadata, CopiesAreIndependent) {
    auto src = std::make_shared<QvMetadata>(false);
    const int32_t crop[] = {1, 2, 3, 4};
    ASSERT_EQ(0, src->update(ANDROID_SCALER_CROP_REGION, crop, 4));
    QvMetadata fromShared(src);
    QvMetadata copy(*src);
    const int32_t other[] = {9, 9, 9, 9};
    // The source is overwritten and then released before the copies are read, so a copy that
    // shared its storage would show the nines or read freed memory.
    ASSERT_EQ(0, src->update(ANDROID_SCALER_CROP_REGION, other, 4));
    src.reset();
    EXPECT_EQ(bytesOf(crop, 4), bytesOf(fromShared.find(ANDROID_SCALER_CROP_REGION)));
    EXPECT_EQ(bytesOf(crop, 4), bytesOf(copy.find(ANDROID_SCALER_CROP_REGION)));
    // A null shared pointer is accepted and gives an empty container.
    EXPECT_TRUE(QvMetadata(std::shared_ptr<QvMetadata>()).isEmpty());
}

// Many inserts, replacements and erases in random order against a plain map.
TEST(QvMetadata, LookupsSurviveChurn) {
    QvMetadata m;
    std::map<uint32_t, int32_t> model;
    // The fixed seed makes every run take the same steps, so a failure can be repeated.
    std::mt19937 rng(11);
    // Ids packed in a few sections, as real tags are, so probe chains collide.
    auto randomTag = [&rng] { return (rng() % 4) << 16 | (rng() % 96) | (rng() % 2 ? 0x80000000u : 0); };
    // There are 4 * 96 * 2 = 768 possible tags for 5000 steps, so the same tags are inserted,
    // replaced and erased many times over.
    for (int step = 0; step < 5000; ++step) {
        uint32_t tag = randomTag();
        if (rng() % 3 == 0) {
            // The tag is often absent here, which must still count as success; erasing from the
            // map is harmless in that case too.
            ASSERT_EQ(0, m.erase(tag));
            model.erase(tag);
        } else {
            int32_t v = static_cast<int32_t>(rng());
            // updateRaw carries the type itself. The typed update refuses ids the registry does
            // not know, and these random ids need not be registered.
            ASSERT_EQ(0, m.updateRaw(tag, TYPE_INT32, &v, 1));
            model[tag] = v;
        }
        // The full comparison runs at steps 0, 250 and so on up to 4750, and once more after the
        // last step.
        if (step % 250 == 0 || step == 4999) {
            ASSERT_EQ(model.size(), m.entryCount());
            for (uint32_t s = 0; s < 4; ++s) {
                for (uint32_t i = 0; i < 96; ++i) {
                    for (uint32_t hi : {0u, 0x80000000u}) {
                        uint32_t t = s << 16 | i | hi;
                        camera_metadata_ro_entry_t e = m.find(t);
                        auto it = model.find(t);
                        // Absent tags are checked along with present ones, so an entry that
                        // reappears after an erase is caught as well as one that gets lost.
                        ASSERT_EQ(it != model.end(), e.count == 1) << std::hex << t;
                        if (it != model.end()) {
                            ASSERT_EQ(it->second, e.data.i32[0]);
                        }
                    }
                }
            }
        }
    }
    // A copy has to find every entry too, even though the source has been through many erases.
    QvMetadata copy(m);
    for (const auto& kv : model) {
        ASSERT_EQ(kv.second, copy.find(kv.first).data.i32[0]);
    }
}

// Builds a buffer with one tag of the platform and one the registry does not know. The second
// needs the typed call, because its type cannot be looked up. The caller owns the result.
camera_metadata_t* bufferWithTwoTags() {
    camera_metadata_t* buf = allocate_camera_metadata(900, 1800000);
    const int32_t crop[] = {0, 0, 4000, 3000};
    const uint8_t flag = 1;
    EXPECT_EQ(0, add_camera_metadata_entry(buf, ANDROID_SCALER_CROP_REGION, crop, 4));
    EXPECT_EQ(0, add_camera_metadata_entry_typed(buf, 0x90000000u, TYPE_BYTE, &flag, 1));
    return buf;
}

TEST(QvMetadata, WrapsAndroidBuffers) {
    // Taken buffers are freed by the container (LSan reports a leak otherwise).
    {
        QvMetadata owned(bufferWithTwoTags(), TAKE_OWNERSHIP, true);
        EXPECT_EQ(2u, owned.entryCount());
        EXPECT_EQ(3000, owned.find(ANDROID_SCALER_CROP_REGION).data.i32[3]);
        // Tags the registry does not know are kept as they came.
        EXPECT_EQ(1u, owned.find(0x90000000u).count);
    }
    // Not taken: the caller frees it, the container keeps its own copy.
    camera_metadata_t* buf = bufferWithTwoTags();
    QvMetadata copy(buf, NO_OWNERSHIP, false);
    // Freed before the container is read, so a container that merely pointed into the buffer would
    // read freed memory.
    free_camera_metadata(buf);
    EXPECT_EQ(4000, copy.find(ANDROID_SCALER_CROP_REGION).data.i32[2]);

    const camera_metadata* android = copy.toAndroidMeta(0);
    ASSERT_NE(nullptr, android);
    camera_metadata_ro_entry_t e;
    ASSERT_EQ(0, find_camera_metadata_ro_entry(android, ANDROID_SCALER_CROP_REGION, &e));
    EXPECT_EQ(TYPE_INT32, e.type);
    EXPECT_EQ(bytesOf(copy.find(ANDROID_SCALER_CROP_REGION)), bytesOf(e));
    QvMetadata back(android, NO_OWNERSHIP, false);
    // The full trip to an Android buffer and back keeps the number of entries, the unregistered
    // tag included.
    EXPECT_EQ(copy.entryCount(), back.entryCount());
}

#if defined(__SANITIZE_ADDRESS__)
// The entry has one element, so index 1 lies just past it. The expected report depends on the
// value's heap block ending exactly there; spare room behind the data would hide the overrun. The
// volatile variable keeps the compiler from dropping the read.
TEST(QvMetadataDeathTest, ReadPastCountIsCaught) {
    QvMetadata m;
    const int32_t v = 7;
    ASSERT_EQ(0, m.update(ANDROID_SENSOR_SENSITIVITY, &v, 1));
    camera_metadata_ro_entry_t e = m.find(ANDROID_SENSOR_SENSITIVITY);
    EXPECT_DEATH(
        {
            volatile int32_t past = e.data.i32[1];
            (void)past;
        },
        "heap-buffer-overflow");
}
#endif

TEST(QvTagRegistry, TableIsConsistent) {
    size_t n = 0;
    const QvTagInfo* table = qvTagTable(&n);
    ASSERT_GT(n, 90u);
    std::set<std::string> names;
    std::set<uint32_t> ids;
    for (size_t i = 0; i < n; ++i) {
        const QvTagInfo& t = table[i];
        SCOPED_TRACE(t.name);
        // insert reports false for a value already in the set, so a duplicate name or id in the
        // table fails here.
        EXPECT_TRUE(names.insert(t.name).second);
        EXPECT_TRUE(ids.insert(t.id).second);
        EXPECT_LT(t.type, NUM_TYPES);
        bool android = strncmp(t.name, "android.", 8) == 0;
        // The check works both ways: an android name must have an id below the vendor range, and
        // every other name must have one inside it.
        EXPECT_EQ(android, t.id < QV_VENDOR_TAG_START);
        // Addresses are compared, so both lookups must return the table's own record and not an
        // equal one elsewhere.
        EXPECT_EQ(&t, qvFindTagInfo(t.name));
        EXPECT_EQ(&t, qvFindTagInfoById(t.id));
        EXPECT_EQ(t.type, get_camera_metadata_tag_type(t.id));
    }
    const QvTagInfo* app = qvFindTagInfo("velora.app.module");
    ASSERT_NE(nullptr, app);
    EXPECT_EQ(TYPE_INT32, app->type);
    EXPECT_EQ(1u, app->count);
    EXPECT_EQ(ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE, qvFindTagInfo("android.sensor.info.activeArraySize")->id);
    // The beginning of a registered name is not a match; the whole name has to agree.
    EXPECT_EQ(nullptr, qvFindTagInfo("velora.app"));
    EXPECT_EQ(-1, get_camera_metadata_tag_type(0x7FFFFFF0u));
}

TEST(QvTagRegistry, TestOverrides) {
    QvMetadata m;
    const int32_t v = 5;
    // Hiding a built-in tag makes name lookups and writes of it fail.
    ASSERT_EQ(0, qvUnregisterTestTag("velora.multiframe.inputNum"));
    uint32_t id = 0;
    EXPECT_NE(0, QvMetadata::getTagFromName("velora.multiframe.inputNum", &id));
    // Hiding a tag twice fails, and the next line shows that a hidden built-in name cannot be
    // registered again under another id.
    EXPECT_NE(0, qvUnregisterTestTag("velora.multiframe.inputNum"));
    EXPECT_NE(0, qvRegisterTestTag("velora.multiframe.inputNum", 0xC0000002u, TYPE_INT32, 1));
    // Extra tags work like built-in ones until removed.
    ASSERT_EQ(0, qvRegisterTestTag("test.extra", 0xC0000003u, TYPE_INT32, 1));
    // A new tag needs both a free name and a free id. The three attempts clash on the name, on the
    // id of another test tag and on the id of a built-in tag.
    EXPECT_NE(0, qvRegisterTestTag("test.extra", 0xC0000004u, TYPE_INT32, 1));
    EXPECT_NE(0, qvRegisterTestTag("test.other", 0xC0000003u, TYPE_INT32, 1));
    EXPECT_NE(0, qvRegisterTestTag("test.other", ANDROID_SENSOR_SENSITIVITY, TYPE_INT32, 1));
    EXPECT_EQ(0, m.update(0xC0000003u, &v, 1));
    EXPECT_EQ(5, m.find("test.extra").data.i32[0]);
    ASSERT_EQ(0, qvUnregisterTestTag("test.extra"));
    // The value was stored under this tag, but once the name is gone a lookup by name finds
    // nothing.
    EXPECT_EQ(0u, m.find("test.extra").count);
    qvResetTestTags();
    EXPECT_EQ(0, QvMetadata::getTagFromName("velora.multiframe.inputNum", &id));
}

TEST(StaticMetadataWraper, PerCameraRegistry) {
    StaticMetadataWraper& reg = StaticMetadataWraper::getInstance();
    // The registry is one object for the whole process, so the test clears whatever earlier code
    // may have left in it.
    reg.clear();
    EXPECT_EQ(nullptr, reg.getStaticMetadata(0));
    auto meta = std::make_shared<QvMetadata>(false);
    reg.setStaticMetadata(3, meta);
    EXPECT_EQ(meta, reg.getStaticMetadata(3));
    // Camera 2 was never set; a lookup must not fall back to another camera's data.
    EXPECT_EQ(nullptr, reg.getStaticMetadata(2));
    // Storing null takes the camera's entry away, and the lookup is null again.
    reg.setStaticMetadata(3, nullptr);
    EXPECT_EQ(nullptr, reg.getStaticMetadata(3));
    reg.setStaticMetadata(4, meta);
    reg.clear();
    EXPECT_EQ(nullptr, reg.getStaticMetadata(4));
}

}  // namespace
