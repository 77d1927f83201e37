// Bits per pixel and the per-frame output container, on the shared code.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <memory>
#include <optional>

#include "OfflineTestSupport.h"
#include "offcamplugin/base/OfflinePrepare.h"

namespace {

using offtest::RootedReader;

// Names the settings a case runs with. The Text values hold a key whose content cannot be
// converted to a number, and Both holds two different depths, so the answer shows which key was
// used.
enum class Settings { None, Manual12, ManualText, Force12, ForceText, Both };

JsonUtils& reader(Settings s) {
    // The readers are static, so the references handed out stay valid after the return and each
    // reader is built once for the whole run.
    static RootedReader none(nullptr);
    static RootedReader manual12(R"({"manualRawBPP": 12})");
    static RootedReader manualText(R"({"manualRawBPP": "twelve"})");
    static RootedReader force12(R"({"forceRawBPP": 12})");
    static RootedReader forceText(R"({"forceRawBPP": [1]})");
    static RootedReader both(R"({"manualRawBPP": 12, "forceRawBPP": 8})");
    switch (s) {
        case Settings::Manual12: return manual12.reader;
        case Settings::ManualText: return manualText.reader;
        case Settings::Force12: return force12.reader;
        case Settings::ForceText: return forceText.reader;
        case Settings::Both: return both.reader;
        // Leaves the switch for the common return below, which hands out the reader without
        // settings.
        case Settings::None: break;
    }
    return none.reader;
}

// rawBpp gets the settings through a function without arguments, so the current case reaches
// currentSettings() through this global. gSettingsUsed records whether rawBpp asked for them at
// all.
Settings gSettings = Settings::None;
bool gSettingsUsed = false;
JsonUtils& currentSettings() {
    gSettingsUsed = true;
    return reader(gSettings);
}

struct BppCase {
    const char* name;
    uint32_t format;
    uint32_t opMode;
    Settings settings;
    std::optional<uint8_t> remosaic;      // "velora.remosaic.enabled"
    std::optional<uint8_t> remosaicMode;  // "velora.remosaic.mode"
    bool nullMeta;
    uint8_t bpp;
    bool readsSettings;
};

void PrintTo(const BppCase& c, std::ostream* os) { *os << c.name; }

// In modes 0x8001 and 0 the format alone decides: 32 and 324 give 14, 37 gives 10, 38 gives 12 and
// 35 gives 0. In 0x900D and 0x900E the manual key wins, a missing key gives 10 and an
// unconvertible one the format's depth. In 0x9004 and 0x9007 a convertible force key wins;
// otherwise remosaic 1 with mode 0 or no mode gives 10, and the rest fall back to the format.
const BppCase kBppCases[] = {
    {"raw16_other_mode", 32, 0x8001, Settings::Both, {}, {}, false, 14, false},
    {"raw_opaque_324", 324, 0, Settings::None, {}, {}, false, 14, false},
    {"raw10", 37, 0, Settings::None, {}, {}, false, 10, false},
    {"raw12", 38, 0, Settings::None, {}, {}, false, 12, false},
    {"yuv_other_mode", 35, 0x8001, Settings::None, {}, {}, false, 0, false},
    {"manual_mode_without_key", 32, 0x900D, Settings::None, {}, {}, false, 10, true},
    {"manual_mode_yuv_with_key", 35, 0x900E, Settings::Manual12, {}, {}, false, 12, true},
    {"manual_mode_unconvertible_key", 32, 0x900D, Settings::ManualText, {}, {}, false, 14, true},
    {"manual_mode_ignores_force", 32, 0x900D, Settings::Force12, {}, {}, false, 10, true},
    {"remosaic_without_mode", 32, 0x9004, Settings::None, 1, {}, false, 10, true},
    {"remosaic_mode_0", 32, 0x9007, Settings::None, 1, 0, false, 10, true},
    {"remosaic_mode_1", 32, 0x9004, Settings::None, 1, 1, false, 14, true},
    {"remosaic_off", 32, 0x9004, Settings::None, 0, 0, false, 14, true},
    {"remosaic_forced", 37, 0x9004, Settings::Force12, 1, 0, false, 12, true},
    {"forced_without_remosaic", 35, 0x9007, Settings::Both, {}, {}, false, 8, true},
    {"force_unconvertible", 32, 0x9004, Settings::ForceText, 1, 0, false, 10, true},
    {"null_meta_remosaic_mode", 32, 0x9004, Settings::None, {}, {}, true, 14, true},
};

class BppTest : public ::testing::TestWithParam<BppCase> {};

TEST_P(BppTest, AnswersTheTableModeAndSettings) {
    const BppCase& c = GetParam();
    // Stays null for the nullMeta case, which must then behave as if no remosaic tag were set.
    std::shared_ptr<QvMetadata> meta;
    if (!c.nullMeta) {
        meta = offtest::makeMeta();
        if (c.remosaic) offtest::set<uint8_t>(*meta, "velora.remosaic.enabled", {*c.remosaic});
        if (c.remosaicMode) offtest::set<uint8_t>(*meta, "velora.remosaic.mode", {*c.remosaicMode});
    }
    gSettings = c.settings;
    // Cleared right before the call, since an earlier case in the same process may have left it
    // true.
    gSettingsUsed = false;
    EXPECT_EQ(offcam::rawBpp(c.format, meta, c.opMode, &currentSettings), c.bpp);
    // Checks that settings are consulted only in the modes that need them: raw16_other_mode has
    // both keys available and still must not ask.
    EXPECT_EQ(gSettingsUsed, c.readsSettings);
}

INSTANTIATE_TEST_SUITE_P(Cases, BppTest, ::testing::ValuesIn(kBppCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The wide camera's manual raw depth: only when the settings hold the key,
// only in the manual raw modes, only for a node that asks for it.
struct WideCase {
    const char* name;
    const char* settings;
    uint32_t opMode;
    bool wide;
    uint8_t bpp;
};

void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

// The wide key counts only with wide set and in a manual mode: 12 instead of 10. If it is missing
// or unconvertible, manualRawBPP applies and gives 11. In 0x9004 it is ignored and format 32 gives
// 14.
const WideCase kWideCases[] = {
    {"wide_key_wide_camera", R"({"manualRawBPP": 10, "manualRawWideBPP": 12})", 0x900D, true, 12},
    {"wide_key_other_camera", R"({"manualRawBPP": 10, "manualRawWideBPP": 12})", 0x900E, false, 10},
    {"no_wide_key", R"({"manualRawBPP": 11})", 0x900D, true, 11},
    {"wide_key_unconvertible", R"({"manualRawBPP": 11, "manualRawWideBPP": "x"})", 0x900D, true, 11},
    {"wide_key_outside_manual_mode", R"({"manualRawWideBPP": 12})", 0x9004, true, 14},
};

class WideBppTest : public ::testing::TestWithParam<WideCase> {};

// Points at a reader on the stack of the running test, so wideSettings() may only be called
// between the two assignments in the test body.
RootedReader* gWideReader = nullptr;
JsonUtils& wideSettings() { return gWideReader->reader; }

TEST_P(WideBppTest, FollowsTheWideKey) {
    const WideCase& c = GetParam();
    RootedReader settings(c.settings);
    gWideReader = &settings;
    EXPECT_EQ(offcam::rawBpp(32, offtest::makeMeta(), c.opMode, &wideSettings, c.wide), c.bpp);
    // Reset before settings is destroyed, so no dangling pointer is left for the next case.
    gWideReader = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cases, WideBppTest, ::testing::ValuesIn(kWideCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The container frees the buffer (the leak checker sees it otherwise).
TEST(LargeOutputMetaTest, OwnsAFreshEmptyContainer) {
    std::shared_ptr<QvMetadata> meta = offcam::makeLargeOutputMeta();
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(meta->isEmpty());
}

// A size that cannot be allocated has to come back as a null pointer, not as an exception or a
// container without a buffer.
TEST(LargeOutputMetaTest, FailedAllocationGivesNoContainer) {
    EXPECT_EQ(offcam::makeLargeOutputMeta(SIZE_MAX, SIZE_MAX), nullptr);
}

}  // namespace
