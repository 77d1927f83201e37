/*
 * Checks how the qvmeta helpers read and write metadata: which stored types and counts they
 * accept, what they leave in the output on refusal, and when they log a warning. The table test
 * stores counting bytes under a tag, runs one reader on an output prefilled with a sentinel, and
 * compares result, output bytes and warnings with the row. Two further tests cover text with an
 * embedded NUL and the writers. Warnings are counted through the shared LogCapture, so it has to
 * be reset after the setup and before the calls being measured.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QvMetadata.h"
#include "QvTags.h"
#include "qvdebug/LogCapture.h"
#include "sdk/MetaRead.h"

namespace {

using qvdebug::LogCapture;

struct AiScene {
    int32_t first;
    float firstConfidence;
    int32_t second;
    float secondConfidence;
};
// The table's record rows of 16, 20 and 15 bytes mean exact, longer and short only while this size
// holds. Four 4-byte fields also leave no padding, so the record can be compared byte by byte.
static_assert(sizeof(AiScene) == 16, "the tag's record");

enum class Reader { Int32, Int32ById, Bool, Crop4, List, Record16, Text };

// One stored entry and what reading it must give. With present false nothing is stored, but type
// must still be valid because it indexes the size table. A true warns asks for exactly one
// warning.
struct ReadCase {
    const char* label;
    Reader reader;
    bool present;
    uint8_t type;  // as stored
    // Counted in elements of type, not in bytes: three of TYPE_INT32 are 12 bytes.
    size_t count;  // as stored
    bool ok;
    bool warns;
};

// The rows fix these rules: absent or empty is refused silently, a wrong type or too few elements
// is refused with a warning, and surplus elements are accepted. Type counts even when the byte
// size fits: int_wrong_type stores four bytes, as many as an int32, and is still refused.
const ReadCase kReadCases[] = {
    // label                 reader              present type        count  ok     warns
    {"int_absent",           Reader::Int32,      false, TYPE_INT32,  0,     false, false},
    {"int_zero_count",       Reader::Int32,      true,  TYPE_INT32,  0,     false, false},
    {"int_exact",            Reader::Int32,      true,  TYPE_INT32,  1,     true,  false},
    {"int_longer",           Reader::Int32,      true,  TYPE_INT32,  3,     true,  false},
    {"int_wrong_type",       Reader::Int32,      true,  TYPE_BYTE,   4,     false, true},
    {"id_exact",             Reader::Int32ById,  true,  TYPE_INT32,  1,     true,  false},
    {"id_wrong_type",        Reader::Int32ById,  true,  TYPE_INT64,  1,     false, true},
    {"bool_exact",           Reader::Bool,       true,  TYPE_BYTE,   1,     true,  false},
    {"bool_wrong_type",      Reader::Bool,       true,  TYPE_INT32,  1,     false, true},
    {"crop_absent",          Reader::Crop4,      false, TYPE_INT32,  0,     false, false},
    {"crop_exact",           Reader::Crop4,      true,  TYPE_INT32,  4,     true,  false},
    {"crop_longer",          Reader::Crop4,      true,  TYPE_INT32,  6,     true,  false},
    {"crop_short",           Reader::Crop4,      true,  TYPE_INT32,  3,     false, true},
    {"crop_wrong_type",      Reader::Crop4,      true,  TYPE_FLOAT,  4,     false, true},
    {"list_absent",          Reader::List,       false, TYPE_INT32,  0,     false, false},
    {"list_one",             Reader::List,       true,  TYPE_INT32,  1,     true,  false},
    {"list_many",            Reader::List,       true,  TYPE_INT32,  5,     true,  false},
    {"list_wrong_type",      Reader::List,       true,  TYPE_BYTE,   8,     false, true},
    {"record_exact",         Reader::Record16,   true,  TYPE_BYTE,   16,    true,  false},
    {"record_longer",        Reader::Record16,   true,  TYPE_BYTE,   20,    true,  false},
    {"record_short",         Reader::Record16,   true,  TYPE_BYTE,   15,    false, true},
    {"record_as_int32",      Reader::Record16,   true,  TYPE_INT32,  4,     false, true},
    {"text_no_terminator",   Reader::Text,       true,  TYPE_BYTE,   18,    true,  false},
    {"text_wrong_type",      Reader::Text,       true,  TYPE_INT32,  2,     false, true},
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

const char* tagOf(Reader r) {
    switch (r) {
        case Reader::Int32: return "velora.multiframe.inputNum";
        // Must name the same tag as ANDROID_SENSOR_SENSITIVITY: the test stores by this name,
        // while runReader reads by that constant.
        case Reader::Int32ById: return "android.sensor.sensitivity";
        case Reader::Bool: return "com.velora.camera.sdk.enabled";
        case Reader::Crop4: return "velora.snapshot.cropRegion";
        case Reader::List: return "com.velora.sarn2.anchorOutputOrder";
        case Reader::Record16: return "velora.ai.asd.algoSceneDetectedAIResult";
        case Reader::Text: return "com.velora.sessionparams.clientName";
    }
    return "";
}

// Counts all warnings since the last reset, so successive checks without a reset see a running
// total.
size_t warnings() {
    size_t n = 0;
    for (const auto& r : LogCapture::instance().catches()) {
        if (r.level == 'W') ++n;
    }
    return n;
}

// Runs the reader; answers its result and the bytes it left in its output.
bool runReader(const ReadCase& c, const QvMetadata* meta, std::vector<uint8_t>& out) {
    // The stored bytes run from 1 to at most 24 (crop_longer, six int32), so 0xEE cannot come from
    // them and an output byte that was left alone is recognisable.
    const uint8_t kSentinel = 0xEE;
    bool ok = false;
    switch (c.reader) {
        case Reader::Int32: {
            int32_t v;
            memset(&v, kSentinel, sizeof(v));
            ok = qvmeta::readValue(meta, tagOf(c.reader), v);
            out.assign(reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + sizeof(v));
            break;
        }
        case Reader::Int32ById: {
            int32_t v;
            memset(&v, kSentinel, sizeof(v));
            ok = qvmeta::readValue(meta, ANDROID_SENSOR_SENSITIVITY, v);
            out.assign(reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + sizeof(v));
            break;
        }
        case Reader::Bool: {
            // A bool cannot hold the sentinel, so it starts as false; a refused read must leave it
            // false, and the stored byte 1 must turn it true.
            bool v = false;
            ok = qvmeta::readValue(meta, tagOf(c.reader), v);
            out.assign(1, v ? 1 : 0);
            break;
        }
        case Reader::Crop4: {
            int32_t v[4];
            memset(v, kSentinel, sizeof(v));
            // The 4 is both the capacity of v and the least count accepted: three stored elements
            // are refused, and of six the first four are taken.
            ok = qvmeta::readArray(meta, tagOf(c.reader), v, 4);
            out.assign(reinterpret_cast<uint8_t*>(v), reinterpret_cast<uint8_t*>(v) + sizeof(v));
            break;
        }
        case Reader::List: {
            // Starts with one sentinel element, so a successful read has to replace the content
            // and set the size: list_many must end with five elements and no 0xEE left.
            std::vector<int32_t> v(1);
            memset(v.data(), kSentinel, sizeof(int32_t));
            ok = qvmeta::readList(meta, tagOf(c.reader), v);
            out.assign(reinterpret_cast<uint8_t*>(v.data()),
                       reinterpret_cast<uint8_t*>(v.data() + v.size()));
            break;
        }
        case Reader::Record16: {
            AiScene v;
            memset(&v, kSentinel, sizeof(v));
            ok = qvmeta::readRecord(meta, tagOf(c.reader), v);
            out.assign(reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + sizeof(v));
            break;
        }
        case Reader::Text: {
            std::string v(4, static_cast<char>(kSentinel));
            ok = qvmeta::readString(meta, tagOf(c.reader), v);
            out.assign(v.begin(), v.end());
            break;
        }
    }
    return ok;
}

class MetaReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MetaReadTable, TypeAndCountChecked) {
    const ReadCase& c = GetParam();
    auto meta = std::make_shared<QvMetadata>(false);
    // Stored bytes 1, 2, 3, ...: every byte non-zero, so text has no NUL.
    std::vector<uint8_t> stored(c.count * camera_metadata_type_size[c.type]);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i + 1);
    if (c.present) {
        uint32_t id = 0;
        ASSERT_EQ(0, QvMetadata::getTagFromName(tagOf(c.reader), &id));
        ASSERT_EQ(0, meta->updateRaw(id, c.type, stored.data(), c.count));
    }
    // Reset after the store, so that anything logged by updateRaw is not taken for a warning of
    // the reader.
    LogCapture::instance().reset();
    std::vector<uint8_t> out;
    EXPECT_EQ(c.ok, runReader(c, meta.get(), out));
    EXPECT_EQ(c.warns ? 1u : 0u, warnings());

    std::vector<uint8_t> expect;
    if (c.reader == Reader::Bool) {
        expect.assign(1, c.ok ? 1 : 0);
    } else if (!c.ok) {
        // A refused read must leave the output as it was. For text the length is fixed at the four
        // sentinel characters, so clearing the string on refusal would fail here.
        expect.assign(c.reader == Reader::Text ? 4 : out.size(), 0xEE);
    } else if (c.reader == Reader::Text || c.reader == Reader::List) {
        // These two grow to what is stored, so all of it must come back: 20 bytes for list_many,
        // 18 for the text without a terminator.
        expect = stored;
    } else {
        // Fixed-size outputs take the leading bytes: crop_longer stores 24 and must give bytes 1
        // to 16, int_longer stores 12 and must give 1 to 4. Comparing bytes keeps the check
        // independent of byte order.
        expect.assign(stored.begin(), stored.begin() + out.size());
    }
    EXPECT_EQ(expect, out);

    // No container at all reads as absent, silently.
    LogCapture::instance().reset();
    EXPECT_FALSE(runReader(c, nullptr, out));
    EXPECT_EQ(0u, warnings());
}

// The labels become part of the test names, so they must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MetaReadTable, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(MetaRead, TextStopsAtFirstNul) {
    QvMetadata meta;
    uint32_t id = 0;
    ASSERT_EQ(0, QvMetadata::getTagFromName("velora.snapshot.imageName", &id));
    // The count of 10 covers IMG, the embedded NUL and _BURST, without the literal's own
    // terminator. Reading must give the three characters before the NUL.
    ASSERT_EQ(0, meta.updateRaw(id, TYPE_BYTE, "IMG\0_BURST", 10));
    std::string s;
    ASSERT_TRUE(qvmeta::readString(&meta, "velora.snapshot.imageName", s));
    EXPECT_EQ("IMG", s);
    ASSERT_EQ(0, meta.update("velora.snapshot.imageName", "IMG_2.jpg"));
    // Reads by id what was written by name, into the string that still holds IMG, so the old
    // content must be replaced and not extended.
    ASSERT_TRUE(qvmeta::readString(&meta, id, s));
    EXPECT_EQ("IMG_2.jpg", s);
}

TEST(MetaRead, WritersFollowConventions) {
    auto meta = std::make_shared<QvMetadata>(false);
    const int32_t n = 4;
    LogCapture::instance().reset();

    // Empty and null targets are skipped unless an empty one is allowed.
    EXPECT_FALSE(qvmeta::writeValue(meta, "velora.multiframe.inputNum", &n, 1));
    EXPECT_TRUE(meta->isEmpty());
    // The last argument allows an empty container; it does not make a null one acceptable.
    EXPECT_FALSE(qvmeta::writeValue(nullptr, "velora.multiframe.inputNum", &n, 1, true));
    // From here on the container is no longer empty, so the writes below need no permission.
    EXPECT_TRUE(qvmeta::writeValue(meta, "velora.multiframe.inputNum", &n, 1, true));
    int32_t got = 0;
    ASSERT_TRUE(qvmeta::readValue(meta, "velora.multiframe.inputNum", got));
    EXPECT_EQ(4, got);
    EXPECT_EQ(0u, warnings());

    // Unknown names are skipped silently; a refused update warns.
    EXPECT_FALSE(qvmeta::writeValue(meta, "no.such.tag", &n, 1));
    EXPECT_EQ(0u, warnings());
    const float f = 1.0f;
    // The tag holds int32, so a float is refused by the container. This is the single warning in
    // the running count since the reset at the top.
    EXPECT_FALSE(qvmeta::writeValue(meta, "velora.multiframe.inputNum", &f, 1));
    EXPECT_EQ(1u, warnings());

    // By id, and byte-sized types.
    const int32_t crop[] = {0, 0, 100, 50};
    EXPECT_TRUE(qvmeta::writeValue(meta, ANDROID_SCALER_CROP_REGION, crop, 4));
    const bool on = true;
    // Passes the raw pointer where the other writes pass the shared one, and stores a bool that
    // must read back as the byte 1.
    EXPECT_TRUE(qvmeta::writeValue(meta.get(), "com.velora.AICamera.enable", &on, 1));
    uint8_t byte = 0;
    ASSERT_TRUE(qvmeta::readValue(meta, "com.velora.AICamera.enable", byte));
    EXPECT_EQ(1, byte);

    EXPECT_TRUE(qvmeta::writeString(meta, "com.velora.sarn2.chiOfflinePluginName", "Y2YSplitInstance0"));
    EXPECT_FALSE(qvmeta::writeString(meta, "no.such.tag", "x"));
    std::string name;
    ASSERT_TRUE(qvmeta::readString(meta, "com.velora.sarn2.chiOfflinePluginName", name));
    EXPECT_EQ("Y2YSplitInstance0", name);
}

}  // namespace
