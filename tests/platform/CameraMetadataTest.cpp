/*
 * Drives the camera metadata C API on small buffers whose capacities are chosen so that rounding,
 * compaction and full-buffer refusals show up as exact numbers. Values go in through the add and
 * update calls, come back through lookup by tag, and are compared as raw bytes, so type, count and
 * data must all survive. Entries have a position as well as a tag: update and delete take the
 * position, find takes the tag and reports the position. Buffers are owned per test, but the tag
 * type query is process-wide and has to be put back after use.
 */
#include <gtest/gtest.h>
#include <system/camera_metadata.h>

#include <cstring>
#include <memory>
#include <vector>

#include "EntryBytes.h"

namespace {

using metatest::bytesOf;

// The memory comes from the C allocator, so it must go back through free_camera_metadata and not
// through delete. unique_ptr does not call the deleter for a null pointer, so a failed allocation
// needs no check here.
struct Deleter {
    void operator()(camera_metadata_t* m) const { free_camera_metadata(m); }
};
using Buffer = std::unique_ptr<camera_metadata_t, Deleter>;

// The first capacity counts entries, the second counts bytes of the data area. A refused
// allocation gives an empty Buffer, which a test can catch with ASSERT_TRUE.
Buffer make(size_t entries, size_t data) { return Buffer(allocate_camera_metadata(entries, data)); }

TEST(CameraMetadata, RoundTripEveryType) {
    Buffer m = make(8, 256);
    ASSERT_TRUE(m);
    const uint8_t u8[] = {1, 2, 3};             // inline
    const int32_t i32[] = {-5, 6, 7, 8};        // data area
    const float f[] = {1.5f};                   // inline
    // Needs more than 32 bits and is negative, so a cut or a lost sign would change the bytes read
    // back.
    const int64_t i64[] = {-(1LL << 40)};
    const double d[] = {0.25, -3.0};
    const camera_metadata_rational_t r[] = {{1, 3}};
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 10, TYPE_BYTE, u8, 3));
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 11, TYPE_INT32, i32, 4));
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 12, TYPE_FLOAT, f, 1));
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 13, TYPE_INT64, i64, 1));
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 14, TYPE_DOUBLE, d, 2));
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 15, TYPE_RATIONAL, r, 1));
    // The four entries that spill into the data area are int32 (4 x 4 = 16), int64 (8), double (2
    // x 8 = 16) and rational (two 4-byte halves, 8), 48 bytes in all. The byte and float entries
    // add nothing to that sum.
    EXPECT_EQ(6u, get_camera_metadata_entry_count(m.get()));
    // Only data over 4 bytes takes room, rounded up to 8.
    EXPECT_EQ(16u + 8u + 16u + 8u, get_camera_metadata_data_count(m.get()));

    // Rows stand in the order the entries were added, because the loop also expects the index of
    // each found entry to equal its row number.
    const struct {
        uint32_t tag;
        uint8_t type;
        std::vector<uint8_t> bytes;
    } expect[] = {{10, TYPE_BYTE, bytesOf(u8, 3)},  {11, TYPE_INT32, bytesOf(i32, 4)},
                  {12, TYPE_FLOAT, bytesOf(f, 1)},  {13, TYPE_INT64, bytesOf(i64, 1)},
                  {14, TYPE_DOUBLE, bytesOf(d, 2)}, {15, TYPE_RATIONAL, bytesOf(r, 1)}};
    for (size_t i = 0; i < 6; ++i) {
        camera_metadata_ro_entry_t e;
        // A failed lookup ends the test here, since e is not initialised and the checks below
        // would read it.
        ASSERT_EQ(0, find_camera_metadata_ro_entry(m.get(), expect[i].tag, &e));
        EXPECT_EQ(i, e.index);
        EXPECT_EQ(expect[i].type, e.type);
        EXPECT_EQ(expect[i].bytes, bytesOf(e)) << "tag " << expect[i].tag;
    }
    // The result pointer may be null when the tag is missing.
    EXPECT_EQ(CAMERA_METADATA_NOT_FOUND, find_camera_metadata_ro_entry(m.get(), 99, nullptr));
    EXPECT_EQ(-ENOENT, CAMERA_METADATA_NOT_FOUND);
}

// Tag 1 takes 12 bytes rounded to 16 and tag 2 takes 16, so the data count is 32 before the delete
// and 16 after it. Tag 3 is stored inline and has no share in either number.
TEST(CameraMetadata, DeleteCompactsAndKeepsOthers) {
    Buffer m = make(4, 64);
    const int32_t a[] = {1, 2, 3};
    const int64_t b[] = {44, 55};
    const uint8_t c[] = {9};
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 1, TYPE_INT32, a, 3));
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 2, TYPE_INT64, b, 2));
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 3, TYPE_BYTE, c, 1));
    ASSERT_EQ(0, delete_camera_metadata_entry(m.get(), 0));
    EXPECT_EQ(2u, get_camera_metadata_entry_count(m.get()));
    EXPECT_EQ(16u, get_camera_metadata_data_count(m.get()));
    // Reuses the freed room; the moved entry must not see this data.
    const int64_t d[] = {66, 77};
    // After compaction the data of tag 2 lies at bytes 0 to 15 and the new entry fills 16 to 31,
    // where tag 2 used to be. If the delete moved the data but left the old offset in the entry,
    // tag 2 would now read 66, 77 in place of 44, 55.
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 4, TYPE_INT64, d, 2));
    camera_metadata_ro_entry_t e;
    ASSERT_EQ(0, find_camera_metadata_ro_entry(m.get(), 2, &e));
    EXPECT_EQ(0u, e.index);
    EXPECT_EQ(bytesOf(b, 2), bytesOf(e));
    ASSERT_EQ(0, find_camera_metadata_ro_entry(m.get(), 3, &e));
    EXPECT_EQ(9, e.data.u8[0]);
    EXPECT_NE(0, find_camera_metadata_ro_entry(m.get(), 1, &e));
    // Tags 2, 3 and 4 now sit at positions 0, 1 and 2, so 3 is the first position past the end.
    EXPECT_NE(0, delete_camera_metadata_entry(m.get(), 3));
}

// The two entries use 8 + 16 = 24 of 40 bytes. Growing the first gives 24 - 8 + 24 = 40, which
// fills the area exactly, while adding before freeing would need 48.
TEST(CameraMetadata, UpdateResizesWithinCapacity) {
    Buffer m = make(3, 40);
    const int32_t first[] = {1, 2};
    const int32_t other[] = {7, 7, 7, 7};
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 1, TYPE_INT32, first, 2));
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 2, TYPE_INT32, other, 4));

    // Grow entry 0 from 8 to 24 bytes: fits only because its old 8 bytes are freed.
    const int32_t grown[] = {10, 11, 12, 13, 14, 15};
    camera_metadata_entry_t updated;
    ASSERT_EQ(0, update_camera_metadata_entry(m.get(), 0, grown, 6, &updated));
    EXPECT_EQ(6u, updated.count);
    EXPECT_EQ(40u, get_camera_metadata_data_count(m.get()));
    camera_metadata_ro_entry_t e;
    ASSERT_EQ(0, find_camera_metadata_ro_entry(m.get(), 1, &e));
    EXPECT_EQ(bytesOf(grown, 6), bytesOf(e));
    ASSERT_EQ(0, find_camera_metadata_ro_entry(m.get(), 2, &e));
    EXPECT_EQ(bytesOf(other, 4), bytesOf(e));

    // Too big for what is left: refused, nothing changed.
    const int32_t huge[8] = {};
    // Eight int32 take 32 bytes, and 40 - 16 + 32 = 56 exceeds 40 even with the old 16 bytes given
    // back.
    EXPECT_NE(0, update_camera_metadata_entry(m.get(), 1, huge, 8, nullptr));
    ASSERT_EQ(0, find_camera_metadata_ro_entry(m.get(), 2, &e));
    EXPECT_EQ(bytesOf(other, 4), bytesOf(e));

    // Shrink into the entry itself, from data that lives in the buffer.
    ASSERT_EQ(0, find_camera_metadata_ro_entry(m.get(), 1, &e));
    // The source is the sixth value of the entry being replaced, 15, so the update has to take it
    // before the old data is dropped or overwritten. One int32 fits inline, so all 24 bytes are
    // freed and 16 remain.
    ASSERT_EQ(0, update_camera_metadata_entry(m.get(), 0, e.data.i32 + 5, 1, nullptr));
    ASSERT_EQ(0, find_camera_metadata_ro_entry(m.get(), 1, &e));
    ASSERT_EQ(1u, e.count);
    EXPECT_EQ(15, e.data.i32[0]);
    EXPECT_EQ(16u, get_camera_metadata_data_count(m.get()));
    EXPECT_NE(0, update_camera_metadata_entry(m.get(), 5, first, 1, nullptr));
}

TEST(CameraMetadata, CapacityErrors) {
    Buffer m = make(2, 8);
    const int32_t two[] = {1, 2};
    const int32_t three[] = {1, 2, 3};
    EXPECT_NE(0, add_camera_metadata_entry_typed(m.get(), 1, TYPE_INT32, three, 3));  // 16 > 8
    // Two int32 are 8 bytes and fill the data area, which sets up the next two lines: another 8
    // bytes fail, but an inline value still fits because it needs just an entry slot.
    EXPECT_EQ(0, add_camera_metadata_entry_typed(m.get(), 1, TYPE_INT32, two, 2));
    EXPECT_NE(0, add_camera_metadata_entry_typed(m.get(), 2, TYPE_INT32, two, 2));  // data full
    EXPECT_EQ(0, add_camera_metadata_entry_typed(m.get(), 2, TYPE_INT32, two, 1));  // inline
    EXPECT_NE(0, add_camera_metadata_entry_typed(m.get(), 3, TYPE_BYTE, two, 1));   // entries full
    EXPECT_NE(0, add_camera_metadata_entry_typed(nullptr, 3, TYPE_BYTE, two, 1));
    EXPECT_NE(0, add_camera_metadata_entry_typed(m.get(), 3, NUM_TYPES, two, 1));
    EXPECT_EQ(2u, get_camera_metadata_entry_count(m.get()));
    // So many entries cannot be sized in a size_t once multiplied by the size of an entry, and the
    // call must return null and not a small wrapped-around block.
    EXPECT_EQ(nullptr, allocate_camera_metadata(SIZE_MAX / 2, 0));
}

// Without a type argument the add call depends on the installed query: no query, or a query
// answering -1 for the tag, makes it fail. The query is global, so it is cleared first to get a
// known state and cleared again for later tests.
TEST(CameraMetadata, AddTakesTypeFromQuery) {
    Buffer m = make(2, 16);
    const int32_t v = 3;
    set_camera_metadata_tag_type_query(nullptr);
    EXPECT_NE(0, add_camera_metadata_entry(m.get(), 0x100, &v, 1));
    set_camera_metadata_tag_type_query([](uint32_t tag) { return tag == 0x100 ? TYPE_INT32 : -1; });
    EXPECT_EQ(0, add_camera_metadata_entry(m.get(), 0x100, &v, 1));
    EXPECT_NE(0, add_camera_metadata_entry(m.get(), 0x101, &v, 1));
    set_camera_metadata_tag_type_query(nullptr);
    camera_metadata_ro_entry_t e;
    ASSERT_EQ(0, find_camera_metadata_ro_entry(m.get(), 0x100, &e));
    EXPECT_EQ(TYPE_INT32, e.type);
}

// The clone is sized to what is used, not to what was reserved: capacity 10 becomes 1 and 100
// bytes become 24, the size of three doubles.
TEST(CameraMetadata, CloneIsExactAndIndependent) {
    Buffer m = make(10, 100);
    const double d[] = {1, 2, 3};
    ASSERT_EQ(0, add_camera_metadata_entry_typed(m.get(), 5, TYPE_DOUBLE, d, 3));
    Buffer c(clone_camera_metadata(m.get()));
    ASSERT_TRUE(c);
    EXPECT_EQ(1u, get_camera_metadata_entry_capacity(c.get()));
    EXPECT_EQ(24u, get_camera_metadata_data_capacity(c.get()));
    EXPECT_LT(get_camera_metadata_size(c.get()), get_camera_metadata_size(m.get()));
    // The original is freed before the clone is read, so a clone that still pointed into it would
    // be caught.
    m.reset();
    camera_metadata_ro_entry_t e;
    ASSERT_EQ(0, find_camera_metadata_ro_entry(c.get(), 5, &e));
    EXPECT_EQ(bytesOf(d, 3), bytesOf(e));
}

TEST(CameraMetadata, LargeOutputBufferAllocates) {
    Buffer m = make(900, 1800000);
    ASSERT_TRUE(m);
    EXPECT_EQ(900u, get_camera_metadata_entry_capacity(m.get()));
    EXPECT_EQ(1800000u, get_camera_metadata_data_capacity(m.get()));
    // This is a lower bound, not the exact size, so it leaves the layout of header and entries
    // free.
    EXPECT_GE(get_camera_metadata_size(m.get()), 1800000u + 900u * 8u);
    std::vector<float> map(884, 0.5f);
    EXPECT_EQ(0, add_camera_metadata_entry_typed(m.get(), 1, TYPE_FLOAT, map.data(), map.size()));
}

}  // namespace
