/*
 * Checks how the property calls store text and turn it into integers, booleans and copies. Values
 * are set as strings and parsed on reading, so a malformed value is accepted by the setter and
 * shows up as the default in the getter. The store is shared by the whole process, so tests start
 * from and leave behind an empty one.
 */
#include <cutils/properties.h>
#include <gtest/gtest.h>

#include <string>

#include "qvplat/PropertyStore.h"

namespace {

// Clearing before guards against what other tests left, clearing after keeps this one's keys from
// leaking into them.
class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { property_clear_all(); }
    void TearDown() override { property_clear_all(); }
};

// The two results differ when a number fits 64 bits but not 32: 2147483648 is returned whole by
// the 64-bit call, while the 32-bit call gives -7 and does not cut it down.
struct IntCase {
    const char* value;  // null: unset
    int64_t expect32;   // with default -7
    int64_t expect64;   // with default -7
};

// The whole text must parse: trailing letters or even one trailing blank give the default.
const IntCase kIntCases[] = {
    {nullptr, -7, -7},
    {"", -7, -7},
    {"42", 42, 42},
    {"-1", -1, -1},
    {"  15", 15, 15},  // strtoll skips leading blanks
    {"0x1F", 31, 31},
    {"010", 8, 8},     // base 0: octal
    {"12abc", -7, -7},
    {"12 ", -7, -7},
    {"abc", -7, -7},
    {"2147483647", 2147483647, 2147483647},
    {"2147483648", -7, 2147483648LL},
    {"-2147483649", -7, -2147483649LL},
    {"9223372036854775808", -7, -7},
    {"true", -7, -7},
};

TEST_F(PropertiesTest, IntegerParsing) {
    for (const IntCase& c : kIntCases) {
        property_clear_all();
        // A null row skips the set, so a missing key and a key set to the empty string are tested
        // apart.
        if (c.value != nullptr) {
            ASSERT_EQ(0, property_set("persist.vendor.test.int", c.value));
        }
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(c.expect32, property_get_int32("persist.vendor.test.int", -7));
        EXPECT_EQ(c.expect64, property_get_int64("persist.vendor.test.int", -7));
    }
}

// The default 5 is neither 0 nor 1, so a fallback cannot be mistaken for a parsed answer. Matching
// is case-sensitive, as TRUE falls back.
TEST_F(PropertiesTest, BoolParsing) {
    const struct {
        const char* value;
        int expect;  // default 5
    } cases[] = {{"1", 1}, {"true", 1}, {"on", 1}, {"y", 1}, {"0", 0}, {"false", 0},
                 {"off", 0}, {"no", 0}, {"TRUE", 5}, {"2", 5}, {"", 5}};
    for (const auto& c : cases) {
        ASSERT_EQ(0, property_set("persist.vendor.test.bool", c.value));
        EXPECT_EQ(c.expect, property_get_bool("persist.vendor.test.bool", 5)) << c.value;
    }
}

// The return value is the length of the text copied, so the default "false" gives 5. A null
// default gives 0 and an empty string, not an untouched buffer.
TEST_F(PropertiesTest, GetCopiesValueOrDefault) {
    char buf[PROPERTY_VALUE_MAX];
    EXPECT_EQ(5, property_get("persist.vendor.test.s", buf, "false"));
    EXPECT_STREQ("false", buf);
    EXPECT_EQ(0, property_get("persist.vendor.test.s", buf, nullptr));
    EXPECT_STREQ("", buf);

    ASSERT_EQ(0, property_set("persist.vendor.test.s", "30"));
    EXPECT_EQ(2, property_get("persist.vendor.test.s", buf, "false"));
    EXPECT_STREQ("30", buf);

    // Keys longer than PROPERTY_KEY_MAX are used by the plug-ins and work.
    const char* longKey = "persist.vendor.camera.gainmap.superhd.scaleFactor";
    ASSERT_EQ(0, property_set(longKey, "3"));
    EXPECT_EQ(3, property_get_int32(longKey, 0));
}

// PROPERTY_VALUE_MAX includes the closing NUL, so the longest value is one character shorter.
TEST_F(PropertiesTest, ValueLengthLimit) {
    char buf[PROPERTY_VALUE_MAX];
    std::string longest(PROPERTY_VALUE_MAX - 1, 'a');
    ASSERT_EQ(0, property_set("persist.vendor.test.len", longest.c_str()));
    EXPECT_EQ(PROPERTY_VALUE_MAX - 1, property_get("persist.vendor.test.len", buf, ""));
    EXPECT_EQ(longest, buf);

    std::string tooLong(PROPERTY_VALUE_MAX, 'b');
    // A refused set must leave the earlier value in place.
    EXPECT_EQ(-1, property_set("persist.vendor.test.len", tooLong.c_str()));
    property_get("persist.vendor.test.len", buf, "");
    EXPECT_EQ(longest, buf);

    // A long default is cut to what a value may hold.
    EXPECT_EQ(PROPERTY_VALUE_MAX - 1, property_get("persist.vendor.test.unset", buf, tooLong.c_str()));
    EXPECT_EQ(std::string(PROPERTY_VALUE_MAX - 1, 'b'), buf);
}

}  // namespace
