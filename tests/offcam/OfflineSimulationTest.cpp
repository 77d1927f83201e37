// Simulation files: the image folder name, the XML files with their reader
// quirks, and the steps on a root folder of the test's own, through the
// shared steps and through the base's operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "OfflineTestSupport.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineSimulation.h"
#include "offcamplugin/yuv2yuv/yuvsplit/OfflineYuvSplit.h"
#include "qvdebug/LogCapture.h"
#include "qvplat/SysPath.h"

namespace {

namespace fs = std::filesystem;
using offtest::get;
using offtest::tagId;

constexpr const char* kLscTag = "android.statistics.lensShadingMap";
constexpr const char* kAsdTag = "velora.ai.asd.algoSceneDetectedAIResult";
constexpr const char* kFaceTag = "velora.ai.asd.FaceAverageBrightness";

// Builds metadata with an image name, a request index, both or neither; a null name or an empty
// optional leaves that tag out. The stored length includes the closing NUL, unlike the entry made
// by hand in ReadsNoFurtherThanTheEntry.
std::shared_ptr<QvMetadata> metaNamed(const char* imageName, std::optional<int32_t> reqIndex = {}) {
    auto m = offtest::makeMeta();
    if (imageName != nullptr) m->update(tagId("velora.snapshot.imageName"), reinterpret_cast<const uint8_t*>(imageName), std::strlen(imageName) + 1);
    if (reqIndex) offtest::set<int32_t>(*m, "velora.burst.curReqIndex", {*reqIndex});
    return m;
}

// ---- image folder name ------------------------------------------------------

struct NameCase {
    // An image name and request index as stored in the metadata, with the folder name and index
    // expected from them. An empty optional means that the tag is absent, which differs from an
    // empty name.
    const char* name;
    std::optional<std::string> imageName;
    std::optional<int32_t> reqIndex;
    const char* folder;
    uint8_t index;
};

// gtest finds this overload by argument lookup and prints the case's name in failure messages
// instead of the bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// The folder is the part before the first '.' or before "_BURST"; a name with neither gives an
// empty folder. The result is cut to 32 characters, as the forty-digit row shows. The index keeps
// the low byte of the request index: 300 - 256 = 44. It is read even when there is no image name.
const NameCase kNameCases[] = {
    {"jpeg", "IMG_20240101_120000.jpg", {}, "IMG_20240101_120000", 0},
    {"burst", "IMG_1234_BURST005", 7, "IMG_1234", 7},
    {"neither", "capture", {}, "", 0},
    {"empty_part", ".jpg", {}, "", 0},
    {"dots", "..", {}, "", 0},
    {"slash_kept_for_the_step", "a/b.jpg", {}, "a/b", 0},
    {"forty_characters", "0123456789012345678901234567890123456789.jpg", {}, "01234567890123456789012345678901", 0},
    {"index_low_byte", "IMG_1.jpg", 300, "IMG_1", 44},
    {"no_tag", {}, 3, "", 3},
};

class SimulationNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SimulationNameTest, FolderAndIndex) {
    const NameCase& c = GetParam();
    auto meta = metaNamed(c.imageName ? c.imageName->c_str() : nullptr, c.reqIndex);
    // The buffer starts zeroed, so an empty result compares as an empty string even if nothing is
    // written to it.
    char name[offcam::kImageNameSize] = {};
    uint8_t index = 0;
    offcam::simulationMeta(meta, name, index);
    EXPECT_STREQ(name, c.folder);
    EXPECT_EQ(index, c.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimulationNameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The entry is nine bytes with no closing NUL, and the marker ends on its last byte. The search
// must be bounded by the entry's count: a plain string search would run on past the data.
TEST(SimulationName, ReadsNoFurtherThanTheEntry) {
    auto meta = offtest::makeMeta();
    const char text[] = {'I', 'M', 'G', '_', 'B', 'U', 'R', 'S', 'T'};  // no NUL
    meta->updateRaw(tagId("velora.snapshot.imageName"), TYPE_BYTE, text, sizeof(text));
    char name[offcam::kImageNameSize] = {};
    uint8_t index = 0;
    offcam::simulationMeta(meta, name, index);
    EXPECT_STREQ(name, "IMG");
}

// ---- files and steps on a root of their own --------------------------------

class SimNode : public OfflineCamBase {
public:
    // The instance name is set directly, without initialize. The steps depend on it: it is part of
    // the lens-shading file name, and it decides which nodes handle the AI-scene files.
    explicit SimNode(const char* instance) { mNodeInstance = instance; }
    void onInitialization() override {}
    bool needEnable(QvaParams&) override { return true; }
    bool needLSCSimulation() override { return true; }
};

class SplitNode : public OfflineYuvSplit {
public:
    // Derives from the split plug-in rather than the base, so a call to simulationForASD goes
    // through the plug-in's own step first.
    explicit SplitNode(const char* instance) { mNodeInstance = instance; }
};

// Gives each test a camera folder of its own under a temporary root. The code under test is called
// with device paths such as /data/vendor/camera/x.xml, while the checks open the same files
// through camera().
class SimulationFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // own root.
        ASSERT_TRUE(mRoot.made());
        fs::create_directories(camera());
        // The root is state of the whole process: from here on the device paths used by the steps
        // are looked up below the temporary folder. TearDown must undo it, or later tests would
        // still be sent to this fixture's folder.
        qvplat::setSysRoot(mRoot.path());
        qvdebug::LogCapture::instance().reset();
    }
    void TearDown() override {
        qvplat::setSysRoot("");
    }

    fs::path camera() const { return fs::path(mRoot.path()) / "data/vendor/camera"; }
    // Missing parent folders are made first, since ofstream can't create them. The stream is a
    // temporary that closes at the end of its statement, so the file is complete when the helper
    // returns.
    void writeFile(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // A file that can't be opened gives an empty string, not a failure.
    static std::string readFile(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads a lens-shading file written from text.
    std::vector<float> readLsc(const std::string& xml, bool* ok = nullptr) {
        writeFile(camera() / "lsc.xml", xml);
        // The values start at zero, so a slot the reader leaves alone shows as 0 in the result.
        std::vector<float> values(offcam::kLensShadingValues, 0.0f);
        const bool read = offcam::readLensShadingFile(values.data(), "/data/vendor/camera/lsc.xml");
        if (ok != nullptr) *ok = read;
        return values;
    }
    // True for exactly one matching line, so a message logged twice fails as well. The count
    // covers the whole test so far, as the log is emptied in SetUp.
    static bool logged(char level, const std::string& text) {
        return offcamtest::countLines(level, text) == 1;
    }

    qvtest::TempFolder mRoot = offcamtest::makeSettingsRoot(nullptr, "qv_sim");
};

// A rising ramp gives each slot its own value, so a swapped channel or a shifted index shows up on
// reading back.
std::vector<float> lscValues() {
    std::vector<float> v(offcam::kLensShadingValues);
    for (size_t i = 0; i < v.size(); ++i) v[i] = 1.0f + static_cast<float>(i) * 0.003141f;
    return v;
}

// Dumps a map through the node, moves the file to where the read-back looks, and reads it into the
// metadata of another image.
TEST_F(SimulationFileTest, LensShadingDumpReadsBackThroughTheNode) {
    SimNode node("BayerInstance0");
    const std::vector<float> values = lscValues();
    auto meta = metaNamed("IMG_42.jpg", 300);
    meta->update(tagId(kLscTag), values.data(), values.size());
    node.simulationForLSC(meta, true);
    const fs::path dumped = camera() / "IMG_42/simulation_LSC[BayerInstance0]curReqIndex[44].xml";
    ASSERT_TRUE(fs::exists(dumped));
    const std::string text = readFile(dumped);
    EXPECT_NE(text.find("<LensShadingInfo width=\"17\" height=\"13\">"), std::string::npos);
    // The four channels are interleaved in the metadata, so the second rGain number is values[4] =
    // 1 + 4 x 0.003141 = 1.012564.
    EXPECT_NE(text.find("<rGain>1.000000 1.012564 "), std::string::npos) << text.substr(0, 200);
    EXPECT_EQ(text.find("<?xml"), std::string::npos);

    // Dumps go to the image's folder but are read from the camera folder itself, so the file has
    // to be moved up by hand. The name stays the same, which is why the next metadata needs
    // request index 44.
    fs::rename(dumped, camera() / "simulation_LSC[BayerInstance0]curReqIndex[44].xml");
    auto next = metaNamed("IMG_43.jpg", 44);
    node.simulationForLSC(next, false);
    const std::vector<float> back = get<float>(*next, kLscTag);
    ASSERT_EQ(back.size(), values.size());
    // The file holds six decimals, so the comparison allows half a unit of the last place.
    for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(back[i], values[i], 5e-7) << i;
}

// A map with fewer values than the file needs must not be read past its end: the missing values
// are dumped as 0.
TEST_F(SimulationFileTest, LensShadingDumpOfAShortMapFillsZeros) {
    SimNode node("BayerInstance0");
    auto meta = metaNamed("IMG_1.jpg");
    const float few[3] = {1.5f, 2.5f, 3.5f};
    meta->updateRaw(tagId(kLscTag), TYPE_FLOAT, few, 3);
    node.simulationForLSC(meta, true);
    // Filled with -1, so the zeros checked below must have come from the file and not from the
    // buffer.
    std::vector<float> values(offcam::kLensShadingValues, -1.0f);
    ASSERT_TRUE(offcam::readLensShadingFile(
        values.data(), "/data/vendor/camera/IMG_1/simulation_LSC[BayerInstance0]curReqIndex[0].xml"));
    EXPECT_EQ(values[0], 1.5f);
    EXPECT_EQ(values[1], 2.5f);
    EXPECT_EQ(values[2], 3.5f);
    EXPECT_EQ(values[3], 0.0f);
    EXPECT_EQ(values[offcam::kLensShadingValues - 1], 0.0f);
}

// Wraps channel elements in the structure the reader expects. The root's name is a parameter
// because the reader accepts other names too.
std::string lscXml(const std::string& channels, const char* root = "SimulationData") {
    return std::string("<") + root + "><LensShadingInfo width=\"17\" height=\"13\">" + channels +
           "</LensShadingInfo></" + root + ">";
}

// Counts up from the first value. The space after each number matters: the reader drops whatever
// follows the last space, so without it the final number would be lost.
std::string numbers(int count, float first) {
    std::string s;
    for (int i = 0; i < count; ++i) s += std::to_string(first + static_cast<float>(i)) + " ";
    return s;
}

// Pins how the reader treats odd input, case by case. Value i of channel c lands at index 4 * i +
// c, which gives the indexes used below.
TEST_F(SimulationFileTest, LensShadingReaderQuirks) {
    bool ok = false;
    // No "rGain": success, nothing read.
    std::vector<float> v = readLsc(lscXml("<grGain>5 6 </grGain>"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v, std::vector<float>(offcam::kLensShadingValues, 0.0f));

    // Channels start at the first "rGain" and follow whatever their names;
    // a fifth is ignored; a root of any name.
    v = readLsc(lscXml("<x>9 </x><rGain>1 2 </rGain><any>3 </any><b>4 </b><c>5 </c><d>6 </d>", "Other"), &ok);
    EXPECT_TRUE(ok);
    // rGain holds 1 and 2, which go to slots 0 and 4. The next three elements are channels 1 to 3
    // and put 3, 4 and 5 in slots 1 to 3. The 9 stands before rGain and the 6 in a fifth channel,
    // so neither may appear.
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[4], 2.0f);
    EXPECT_EQ(v[1], 3.0f);
    EXPECT_EQ(v[2], 4.0f);
    EXPECT_EQ(v[3], 5.0f);
    EXPECT_EQ(std::count(v.begin(), v.end(), 6.0f) + std::count(v.begin(), v.end(), 9.0f), 0);

    // 230 values keep the first 221.
    v = readLsc(lscXml("<rGain>" + numbers(230, 1.0f) + "</rGain>"));
    // 221 is 17 x 13, the size of one channel. Its last value goes to slot 4 * 220 = 880; the
    // 222nd would fall outside the map.
    EXPECT_EQ(v[4 * 220], 221.0f);
    EXPECT_EQ(std::count(v.begin(), v.end(), 222.0f), 0);

    // The value after the last space is lost; a line feed alone joins two
    // values; garbage reads 0.
    v = readLsc(lscXml("<rGain>1.5 2.5\n3.5 junk 4.5 7.5</rGain>"));
    // Splitting at spaces gives the pieces 1.5, "2.5\n3.5", junk and 4.5, and then 7.5 with no
    // space after it. The second piece converts up to the line feed, so 3.5 vanishes; junk becomes
    // 0 but still takes slot 8, and slot 16 stays 0 because 7.5 is dropped.
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[4], 2.5f);
    EXPECT_EQ(v[8], 0.0f);
    EXPECT_EQ(v[12], 4.5f);
    EXPECT_EQ(v[16], 0.0f);

    // A piece converts whole: 70 leading zeros, 70 leading line feeds.
    v = readLsc(lscXml("<rGain>" + std::string(70, '0') + "1.25 " + std::string(70, '\n') +
                       "2.5 </rGain>"));
    // The first piece is 74 characters long, with its digits that matter at the end. A conversion
    // through a short fixed buffer would see zeros alone.
    EXPECT_EQ(v[0], 1.25f);
    EXPECT_EQ(v[4], 2.5f);

    // No "LensShadingInfo", no root, no file: failure.
    readLsc("<SimulationData><rGain>1 </rGain></SimulationData>", &ok);
    EXPECT_FALSE(ok);
    readLsc("<!-- nothing -->", &ok);
    EXPECT_FALSE(ok);
    std::vector<float> none(offcam::kLensShadingValues);
    EXPECT_FALSE(offcam::readLensShadingFile(none.data(), "/data/vendor/camera/missing.xml"));
    EXPECT_TRUE(logged('E', "load /data/vendor/camera/missing.xml failed"));
}

// A path cut to 127 characters would name another file: refused.
TEST_F(SimulationFileTest, LensShadingPathsThatWouldBeCutAreRefused) {
    // With 100 letters in the instance name both paths pass 127 characters, 41 characters before
    // the name for the dump and 35 for the read-back. The cut falls inside the name, so the
    // bracket, index and extension would be missing.
    const std::string instance(100, 'N');
    SimNode node(instance.c_str());
    auto meta = metaNamed("IMG_1.jpg");
    offtest::set<float>(*meta, kLscTag, lscValues());
    node.simulationForLSC(meta, true);
    const std::string dumpCut =
        ("/data/vendor/camera/IMG_1/simulation_LSC[" + instance + "]curReqIndex[0].xml").substr(0, 127);
    EXPECT_TRUE(logged('E', "dump " + dumpCut + " failed, Error: path too long"));
    // The image folder is made before the length is refused, so it exists, but no file may be in
    // it.
    EXPECT_TRUE(fs::is_empty(camera() / "IMG_1"));

    const std::string readCut =
        ("/data/vendor/camera/simulation_LSC[" + instance + "]curReqIndex[0].xml").substr(0, 127);
    // Puts a valid file at exactly the cut path. A reader that opened the shortened name would
    // find the 7 and store it, so the empty tag at the end proves the refusal.
    writeFile(mRoot.path() + readCut, lscXml("<rGain>7 </rGain>"));
    auto next = metaNamed("IMG_2.jpg");
    node.simulationForLSC(next, false);
    EXPECT_TRUE(logged('E', "load " + readCut + " failed"));
    EXPECT_TRUE(get<float>(*next, kLscTag).empty());
}

TEST_F(SimulationFileTest, SmallFilesRoundTripAndReadBack) {
    // These fractions are exact in binary and in a few decimals, so the trip through text loses
    // nothing and the structs can be compared byte for byte.
    AiSceneClsResult ai{3, 0.75f, -2, 0.125f};
    offcam::writeAiSceneFile(ai, "/data/vendor/camera/ai.xml");
    AiSceneClsResult back;
    ASSERT_TRUE(offcam::readAiSceneFile(back, "/data/vendor/camera/ai.xml"));
    EXPECT_EQ(std::memcmp(&ai, &back, sizeof(ai)), 0);

    // Present fields set (0 when not a number), absent ones stay.
    writeFile(camera() / "ai2.xml",
              "<R><first_result>x</first_result><second_confidence>0.5</second_confidence></R>");
    // Starting from 7 separates the two cases: a field that is in the file but isn't a number
    // becomes 0, while a field missing from the file keeps its 7.
    AiSceneClsResult partial{7, 7.0f, 7, 7.0f};
    ASSERT_TRUE(offcam::readAiSceneFile(partial, "/data/vendor/camera/ai2.xml"));
    EXPECT_EQ(partial.first_result, 0);
    EXPECT_EQ(partial.first_confidence, 7.0f);
    EXPECT_EQ(partial.second_result, 7);
    EXPECT_EQ(partial.second_confidence, 0.5f);

    float prev = 0, face = 0;
    offcam::writeEllFaceFile(12.5f, 80.25f, "/data/vendor/camera/ell.xml");
    ASSERT_TRUE(offcam::readEllFaceFile(prev, face, "/data/vendor/camera/ell.xml"));
    EXPECT_EQ(prev, 12.5f);
    EXPECT_EQ(face, 80.25f);
    int mode = 0;
    offcam::writeAstralFile(2, "/data/vendor/camera/astral.xml");
    ASSERT_TRUE(offcam::readAstralFile(mode, "/data/vendor/camera/astral.xml"));
    EXPECT_EQ(mode, 2);
    EXPECT_NE(readFile(camera() / "astral.xml").find("<AstralMode>"), std::string::npos);

    // Face, astral and ell-face files failing to load are warnings.
    AIspFaceInfo info;
    EXPECT_FALSE(offcam::readFaceFile(info, "/data/vendor/camera/none.xml"));
    EXPECT_TRUE(logged('W', "load /data/vendor/camera/none.xml failed"));
    writeFile(camera() / "face.xml", "<X><face_bright></face_bright></X>");
    // An empty element makes the face reader fail, unlike the AI-scene reader, which takes a
    // non-number as 0.
    EXPECT_FALSE(offcam::readFaceFile(info, "/data/vendor/camera/face.xml"));
}

// A simulation file with the values the steps must put in the metadata. An empty optional means
// that the tag must stay absent.
struct ReadBackCase {
    const char* name;
    const char* file;  // under the camera folder
    const char* xml;
    std::optional<uint8_t> longExposure;
    std::optional<int32_t> inputNum;
    std::optional<float> faceBright;
    std::optional<float> faceLumaTarget;
};

void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

// Astral mode 1 sets 12 input frames and mode 2 sets 8; 3 and a number too large for an int write
// nothing. The ell-face file needs both of its values, and prev_face_luma goes to the same tag as
// face_bright. Numbers may have a leading space or trailing letters: 80.25xyz reads as 80.25.
const ReadBackCase kReadBackCases[] = {
    {"astral1", "simulation_AstralResult.xml", "<AstralMode><astral_mode>1</astral_mode></AstralMode>", 1, 12, {}, {}},
    {"astral2", "simulation_AstralResult.xml", "<A><astral_mode> 2</astral_mode></A>", 2, 8, {}, {}},
    {"astral3", "simulation_AstralResult.xml", "<AstralMode><astral_mode>3</astral_mode></AstralMode>", {}, {}, {}, {}},
    {"astral_huge", "simulation_AstralResult.xml", "<A><astral_mode>99999999999999</astral_mode></A>", {}, {}, {}, {}},
    {"ell_both", "simulation_ellFaceResult.xml",
     "<Ellfacemode><prev_face_luma>12.5</prev_face_luma><face_luma>80.25xyz</face_luma></Ellfacemode>", {}, {}, 12.5f, 80.25f},
    {"ell_prev_only", "simulation_ellFaceResult.xml", "<Ellfacemode><prev_face_luma>12.5</prev_face_luma></Ellfacemode>", {}, {}, {}, {}},
    {"face", "simulation_AWB_FaceResult.xml", "<AIspfaceinforesult><face_bright>97.5</face_bright></AIspfaceinforesult>", {}, {}, 97.5f, {}},
};

class SimulationReadBackTest : public SimulationFileTest, public ::testing::WithParamInterface<ReadBackCase> {};

// Runs all three read-back steps although one file exists, so a row also checks that the steps
// without a file write nothing.
TEST_P(SimulationReadBackTest, WritesWhatTheFileHolds) {
    const ReadBackCase& c = GetParam();
    writeFile(camera() / c.file, c.xml);
    SimNode node("Y2YSplitInstance0");
    auto meta = offtest::makeMeta();
    node.simulationForFaceASD(meta, false, 1);
    node.simulationForAstralMode(meta, false, 1);
    node.simulationForellFaceMode(meta, false, 1);
    // Turns an optional into a vector of one or no element, the form in which get returns a tag's
    // values, so a present and an absent tag are compared the same way.
    auto asVector = [](auto v) { return v ? std::vector<std::decay_t<decltype(*v)>>{*v} : std::vector<std::decay_t<decltype(*v)>>{}; };
    EXPECT_EQ(get<uint8_t>(*meta, "com.velora.longexposure.mode"), asVector(c.longExposure));
    EXPECT_EQ(get<int32_t>(*meta, "velora.multiframe.inputNum"), asVector(c.inputNum));
    EXPECT_EQ(get<float>(*meta, kFaceTag), asVector(c.faceBright));
    std::vector<float> target;
    const std::vector<uint8_t> bytes = get<uint8_t>(*meta, "velora.sat.aceSceneResult.FaceLumaTargetTag");
    // This tag holds the float as four raw bytes, so it is copied out with memcpy. An absent tag
    // leaves the target empty.
    if (bytes.size() == 4) {
        target.resize(1);
        std::memcpy(target.data(), bytes.data(), 4);
    }
    EXPECT_EQ(target, asVector(c.faceLumaTarget));
}

INSTANTIATE_TEST_SUITE_P(Cases, SimulationReadBackTest, ::testing::ValuesIn(kReadBackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulationFileTest, FaceDumpGoesToTheImageFolder) {
    SimNode node("Y2YSplitInstance0");
    auto meta = metaNamed("IMG_7.jpg");
    offtest::set<float>(*meta, kFaceTag, {55.5f});
    node.simulationForFaceASD(meta, true, 1);
    AIspFaceInfo info;
    ASSERT_TRUE(offcam::readFaceFile(info, "/data/vendor/camera/IMG_7/simulation_AWB_FaceResult.xml"));
    EXPECT_EQ(info.face_bright, 55.5f);

    // Without a name the dump lands on the read-back file; without the tag 0.
    auto unnamed = metaNamed("capture");
    node.simulationForFaceASD(unnamed, true, 1);
    EXPECT_TRUE(logged('W', "can not found tag \"velora.ai.asd.FaceAverageBrightness\""));
    ASSERT_TRUE(offcam::readFaceFile(info, "/data/vendor/camera/simulation_AWB_FaceResult.xml"));
    // info still held 55.5 from the first file, so the 0 was really read from the new one.
    EXPECT_EQ(info.face_bright, 0.0f);
}

// The folder name ends at the image name's first '.', so it holds no "."
// or ".." part: whatever its slashes, the dumps stay below the camera
// folder, each missing folder on the way made.
struct NestedNameCase {
    const char* name;
    const char* imageName;
    const char* folder;  // below the camera folder
};

void PrintTo(const NestedNameCase& c, std::ostream* os) { *os << c.name; }

// The name is cut to 32 characters before it is used: 31 digits and the slash remain in
// cut_at_a_slash, and the trailing slash adds no further level. A leading slash doesn't make the
// path absolute, as it is joined below the camera folder.
const NestedNameCase kNestedNameCases[] = {
    {"sub_folder", "IMG_20240101_120000/sub.jpg", "IMG_20240101_120000/sub"},
    {"leading_slash", "/IMG_1/sub.jpg", "IMG_1/sub"},
    {"three_levels", "a/b/c.jpg", "a/b/c"},
    {"cut_at_a_slash", "0123456789012345678901234567890/tail.jpg", "0123456789012345678901234567890"},
    {"existing_folder", "tmp_asd/RequestID[17].jpg", "tmp_asd/RequestID[17]"},
};

class SimulationNestedNameTest : public SimulationFileTest,
                                 public ::testing::WithParamInterface<NestedNameCase> {};

TEST_P(SimulationNestedNameTest, DumpsGoBelowTheCameraFolder) {
    const NestedNameCase& c = GetParam();
    // Made for each row, though one row dumps into it; in the others it stays empty and the file
    // listing skips it.
    fs::create_directories(camera() / "tmp_asd/RequestID[17]");
    auto meta = metaNamed(c.imageName);
    offtest::set<float>(*meta, kFaceTag, {55.5f});
    offtest::set<float>(*meta, kLscTag, std::vector<float>(offcam::kLensShadingValues, 1.0f));
    SimNode node("Y2YSplitInstance0");
    node.simulationForFaceASD(meta, true, 17);
    node.simulationForLSC(meta, true);

    const fs::path folder = camera() / c.folder;
    std::vector<std::string> files;
    // Lists the regular files under the whole camera folder, with paths relative to the expected
    // one. A dump that landed elsewhere would appear with ".." in its path and fail the
    // comparison.
    for (const auto& e : fs::recursive_directory_iterator(camera())) {
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"simulation_AWB_FaceResult.xml",
                                               "simulation_LSC[Y2YSplitInstance0]curReqIndex[0].xml"}));
    AIspFaceInfo info;
    EXPECT_TRUE(offcam::readFaceFile(
        info, ("/data/vendor/camera/" + std::string(c.folder) + "/simulation_AWB_FaceResult.xml").c_str()));
    EXPECT_EQ(info.face_bright, 55.5f);

    // The converter moves the frame's AI-scene dump into the same folder.
    writeFile(camera() / "tmp_asd/RequestID[3]/simulation_AIResult.xml", "<A/>");
    SimNode converter("FormatConvertorInstance0");
    converter.simulationForASD(meta, true, 3);
    EXPECT_TRUE(fs::exists(folder / "simulation_AIResult.xml"));
    EXPECT_FALSE(fs::exists(camera() / "tmp_asd/RequestID[3]/simulation_AIResult.xml"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SimulationNestedNameTest, ::testing::ValuesIn(kNestedNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The AI-scene result takes two steps: a split node dumps it to a temporary folder named by the
// request, and later a converter node moves it to the image's folder. Both must use the same
// request number, 17 here, or the converter looks in the wrong place.
TEST_F(SimulationFileTest, AiSceneFlowFromSplitToConverter) {
    auto meta = metaNamed("IMG_9.jpg");
    const AiSceneClsResult ai{4, 0.5f, 9, 0.25f};
    uint8_t bytes[sizeof(ai)];
    std::memcpy(bytes, &ai, sizeof(ai));
    meta->update(tagId(kAsdTag), bytes, sizeof(bytes));
    const fs::path temp = camera() / "tmp_asd/RequestID[17]/simulation_AIResult.xml";
    const fs::path target = camera() / "IMG_9/simulation_AIResult.xml";

    // The split plug-in's own step, then the base step.
    SplitNode splitNode("Y2YSplitInstance1");
    splitNode.simulationForASD(meta, true, 17);
    AiSceneClsResult back;
    ASSERT_TRUE(offcam::readAiSceneFile(back, "/data/vendor/camera/tmp_asd/RequestID[17]/simulation_AIResult.xml"));
    EXPECT_EQ(std::memcmp(&ai, &back, sizeof(ai)), 0);

    // The EVX-extra converter and other nodes leave it alone.
    fs::create_directories(target.parent_path());
    SimNode extra("FormatConvertorInstanceForEVXExtra0");
    extra.simulationForASD(meta, true, 17);
    SimNode other("BayerInstance0");
    other.simulationForASD(meta, true, 17);
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(target));

    SimNode converter("FormatConvertorInstance0");
    converter.simulationForASD(meta, true, 17);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::exists(target));

    // Again for the frame: the target is there, both files stay.
    splitNode.simulationForASD(meta, true, 17);
    converter.simulationForASD(meta, true, 17);
    EXPECT_TRUE(logged('E', "targetFileName:/data/vendor/camera/IMG_9/simulation_AIResult.xml is Exists"));
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_TRUE(fs::exists(target));

    // Without the image folder the move fails and the dump stays.
    auto unnamedFolder = metaNamed("IMG_10.jpg");
    converter.simulationForASD(unnamedFolder, true, 17);
    EXPECT_TRUE(logged('E', "Failed to move file /data/vendor/camera/tmp_asd/RequestID[17]/simulation_AIResult.xml"));
    EXPECT_TRUE(fs::exists(temp));
}

// With the dump flag off, the step reads the file in the camera folder into the metadata. The
// converter leaves the tag absent although the file exists, so the choice depends on the instance
// name.
TEST_F(SimulationFileTest, AiSceneReadBackOnSplitNodesOnly) {
    offcam::writeAiSceneFile({5, 0.5f, 6, 0.25f}, "/data/vendor/camera/simulation_AIResult.xml");
    auto meta = offtest::makeMeta();
    SimNode converter("FormatConvertorInstance0");
    converter.simulationForASD(meta, false, 1);
    EXPECT_TRUE(get<uint8_t>(*meta, kAsdTag).empty());
    SimNode split("Y2YSplitInstance0");
    split.simulationForASD(meta, false, 1);
    const std::vector<uint8_t> bytes = get<uint8_t>(*meta, kAsdTag);
    // The size must be checked before the copy below, which reads a full AiSceneClsResult from
    // these bytes.
    ASSERT_EQ(bytes.size(), sizeof(AiSceneClsResult));
    AiSceneClsResult r;
    std::memcpy(&r, bytes.data(), sizeof(r));
    EXPECT_EQ(r.first_result, 5);
    EXPECT_EQ(r.second_confidence, 0.25f);
}

// CI runs as root: a folder is made impossible by a file in its place.
TEST_F(SimulationFileTest, FolderThatCannotBeMade) {
    writeFile(camera() / "tmp_asd", "not a folder");
    SimNode split("Y2YSplitInstance0");
    auto meta = metaNamed("IMG_1.jpg");
    // The metadata has no AI-scene tag either. Both errors are logged, so the missing tag doesn't
    // end the step before it tries to make the folder.
    split.simulationForASD(meta, true, 17);
    EXPECT_TRUE(logged('E', "can not found tag \"velora.ai.asd.algoSceneDetectedAIResult\""));
    EXPECT_TRUE(logged('E', "filePath:/data/vendor/camera/tmp_asd/RequestID[17] create fail"));

    // A folder on the way is a file.
    writeFile(camera() / "IMG_2", "not a folder");
    auto nested = metaNamed("IMG_2/sub.jpg");
    split.simulationForFaceASD(nested, true, 1);
    EXPECT_TRUE(logged('W', "filePath:/data/vendor/camera/IMG_2/sub/ create fail"));

    // With the camera folder gone, the step reports a failure instead of building the path from
    // the top: it makes folders below the camera folder but not the camera folder itself.
    fs::remove_all(mRoot.path() + "/data/vendor");
    offtest::set<float>(*meta, kFaceTag, {1.0f});
    split.simulationForFaceASD(meta, true, 1);
    EXPECT_TRUE(logged('W', "filePath:/data/vendor/camera/IMG_1/ create fail"));
}

}  // namespace
