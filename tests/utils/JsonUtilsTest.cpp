// The settings reader over sandboxed configuration folders, a fresh reader
// per case.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "qvdebug/LogCapture.h"
#include "qvdebug/QvDebug.h"
#include "qvplat/SysPath.h"
#include "utils/JsonUtils.h"

// Runs the settings reader against a temporary system root and checks its lookups and the errors
// it logs. Each Case describes the folders and files to create and the answers to expect. The
// fixture redirects the root and clears the log, the test writes the files, and only then is a
// reader built through the peer. Lookups run in a fixed order because the captured messages are
// compared in sequence.
class JsonUtilsTestPeer {
public:
    static JsonUtils make() { return JsonUtils(); }
};

namespace {

namespace fs = std::filesystem;

// These paths have no leading slash because they are appended to the temporary root; an absolute
// path would replace the root instead.
constexpr const char* kOdm = "odm/etc/camera/velora";
constexpr const char* kVendor = "vendor/etc/camera/velora";
constexpr const char* kFile = "chiofflinesetting.json";

constexpr const char* kFullWithComments = R"({
  // tuning for the gain map
  "UltraHdr": {
    "histstepx": 1, "histstepy": 2, "brightRatio": 3, "evAnchor1": 4, "evTarget1": 5,
    "evAnchor2": 6, "evTarget2": 7, "evTargetLuxTh": 8, "normADRCKnee": 9, "normADRCLux": 10,
    "luxIdxAnc1": 11, "luxIdxG1": 12, "luxIdxAnc2": 13, "luxIdxHG2": 14, "luxIdxLG2": 15
  },
  /* raw formats */
  "resize_lsc": true,
  "manualRawBPP": 12,
  "IPEFeature": { "offlineX": true }
})";

constexpr const char* kWithoutHiststepx = R"({"UltraHdr": {
    "histstepy": 2, "brightRatio": 3, "evAnchor1": 4, "evTarget1": 5,
    "evAnchor2": 6, "evTarget2": 7, "evTargetLuxTh": 8, "normADRCKnee": 9, "normADRCLux": 10,
    "luxIdxAnc1": 11, "luxIdxG1": 12, "luxIdxAnc2": 13, "luxIdxHG2": 14, "luxIdxLG2": 15}})";

using Fields = std::array<int32_t, 15>;
// The caller's struct is pre-filled with 7s, so this is the result when the reader writes nothing.
constexpr Fields kUntouched = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
constexpr Fields kOneToFifteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// A missing histstepx leaves the first field at its old 7, and the fourteen keys after it are
// still read.
constexpr Fields kHiststepxKept = {7, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

constexpr const char* kOpenFailed = "open chiofflinesetting.json failed!";
constexpr const char* kParseFailed =
    "json parse file: chiofflinesetting failed ,error: [json.exception.parse_error.101]";
constexpr const char* kNull = "chiofflinesetting json data is null!";

struct Case {
    const char* name;
    bool odmDir;             // create the /odm folder
    const char* odmFile;     // file in /odm, nullptr for none
    const char* vendorFile;  // file in /vendor (its folder is then created), nullptr for none
    const char* configPath;
    // True for a parsed, non-empty document even if it has no UltraHdr section, as the
    // resize_lsc_number and top_level_array rows show.
    bool ultraAnswer;
    Fields ultra;
    // An absent key gives the default, but a value of the wrong type leaves the variable alone:
    // the number 1 keeps true here, and the text "x" keeps 99 below.
    bool resizeLsc;          // out starts true, default false
    uint8_t manualRawBpp;    // out starts 99, default 10
    bool hasManualRawBpp;    // the key is present, whatever its value
    // Without usable data the answer is true; once a document is loaded, a missing section or
    // category makes it false.
    bool resource;           // ("IPEFeature", "offlineX")
    std::vector<std::string> messages;  // prefixes, in order
};

const char* const kOdmPath = "/odm/etc/camera/velora/";
const char* const kVendorPath = "/vendor/etc/camera/velora/";

// An existing odm folder is chosen even when the file is only in vendor, so
// odm_folder_without_file fails to open it. A failed open is followed by a parse error as well,
// while invalid_json logs the parse error alone.
const Case kCases[] = {
    {"no_file", false, nullptr, nullptr, kVendorPath, false, kUntouched, false, 10, false, true,
     {kOpenFailed, kParseFailed, kNull, kNull}},
    {"odm_folder_without_file", true, nullptr, kFullWithComments, kOdmPath, false, kUntouched,
     false, 10, false, true, {kOpenFailed, kParseFailed, kNull, kNull}},
    {"empty_object", false, nullptr, "{}", kVendorPath, false, kUntouched, false, 10, false, true,
     {kNull, kNull}},
    {"full_with_comments", true, kFullWithComments, nullptr, kOdmPath, true, kOneToFifteen, true,
     12, true, true, {}},
    {"ultrahdr_without_histstepx", false, nullptr, kWithoutHiststepx, kVendorPath, true,
     kHiststepxKept, false, 10, false, false,
     {"json parse tag: histstepx failed ,error: [json.exception.out_of_range.403]"}},
    {"resize_lsc_number", false, nullptr, R"({"resize_lsc": 1})", kVendorPath, true, kUntouched,
     true, 10, false, false,
     {"json parse tag: resize_lsc failed ,error: [json.exception.type_error.302]"}},
    {"raw_bpp_text", false, nullptr, R"({"manualRawBPP": "x"})", kVendorPath, true, kUntouched,
     false, 99, true, false,
     {"json parse tag: manualRawBPP failed ,error: [json.exception.type_error.302]"}},
    {"ipefeature_without_category", false, nullptr, R"({"IPEFeature": {"offlineY": true}})",
     kVendorPath, true, kUntouched, false, 10, false, false,
     {"json parse tag: offlineX failed ,error: [json.exception.out_of_range.403]"}},
    {"invalid_json", false, nullptr, "{", kVendorPath, false, kUntouched, false, 10, false, true,
     {kParseFailed, kNull, kNull}},
    {"top_level_array", false, nullptr, "[1]", kVendorPath, true, kUntouched, false, 10, false, false,
     {}},
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SettingsReader : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_TRUE(mRoot.made());
        qvplat::setSysRoot(mRoot.path());
        qvdebug::LogCapture::instance().reset();
    }
    void TearDown() override {
        qvplat::setSysRoot("");
        qvdebug::LogCapture::instance().reset();
    }
    void put(const char* dir, const char* text) {
        const fs::path folder = fs::path(mRoot.path()) / dir;
        fs::create_directories(folder);
        if (text != nullptr) {
            std::ofstream(folder / kFile) << text;
        }
    }

    qvtest::TempFolder mRoot{"qv_settings"};
};

TEST_P(SettingsReader, AnswersEveryLookup) {
    const Case& c = GetParam();
    if (c.odmDir || c.odmFile != nullptr) {
        put(kOdm, c.odmFile);
    }
    if (c.vendorFile != nullptr) {
        put(kVendor, c.vendorFile);
    }

    // Built after the files exist because construction reads them; the shared instance would carry
    // one case's data into the next.
    JsonUtils reader = JsonUtilsTestPeer::make();
    EXPECT_STREQ(reader.getConfigPath(), c.configPath);

    UltraHdrConfigInfo info;
    Fields filled = kUntouched;
    // The copy in and out relies on UltraHdrConfigInfo being plain 32-bit fields in the order of
    // Fields, and no larger than it.
    std::memcpy(&info, filled.data(), sizeof(info));
    EXPECT_EQ(reader.getUltraHdrConfigInfoFromJsonData(info), c.ultraAnswer);
    std::memcpy(filled.data(), &info, sizeof(info));
    EXPECT_EQ(filled, c.ultra);

    // The starting value is the opposite of the default, so a defaulted result and an untouched
    // one differ.
    bool resize = true;
    reader.getValueFromJsonData<bool>("resize_lsc", resize, false);
    EXPECT_EQ(resize, c.resizeLsc);

    uint8_t bpp = 99;
    reader.getValueFromJsonData<uint8_t>("manualRawBPP", bpp, 10);
    EXPECT_EQ(bpp, c.manualRawBpp);
    EXPECT_EQ(reader.hasKey("manualRawBPP"), c.hasManualRawBpp);
    EXPECT_FALSE(reader.hasKey("histstepx"));  // only top-level keys count

    EXPECT_EQ(reader.getHWResourceConfigInfo("IPEFeature", "offlineX"), c.resource);

    const auto caught = qvdebug::LogCapture::instance().catches();
    // Stops on a count mismatch, since the loop indexes both lists by the same position.
    ASSERT_EQ(caught.size(), c.messages.size());
    for (size_t i = 0; i < caught.size(); ++i) {
        // rfind from position 0 matches only at the start, so the rest of the library's error text
        // may vary.
        EXPECT_EQ(caught[i].text.rfind(c.messages[i], 0), 0u) << caught[i].text;
        EXPECT_EQ(caught[i].level, 'E');
        EXPECT_EQ(caught[i].group, qvdebug::kGroupOffline);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsReader, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
