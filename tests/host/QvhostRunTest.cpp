// qvhost over the demo scenarios: frame buffers that do not pile up, several
// scenarios in one call that start afresh, and what a user reads and finds in
// the output folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QvhostRun.h"

namespace {

using nlohmann::json;

using qvhosttest::CliRun;

class QvhostRun : public qvhosttest::InTempFolder {};

std::string scenarioPath(const std::string& name) {
    const char* src = std::getenv("QV_SOURCE_DIR");
    return std::string(src != nullptr ? src : ".") + "/scenarios/" + name + ".json";
}

json scenario(const std::string& name) {
    std::ifstream in(scenarioPath(name));
    return json::parse(in, nullptr, true, true);
}

std::string writeScenario(const std::string& dir, const std::string& file, const json& j) {
    const std::string path = dir + "/" + file;
    std::ofstream(path) << j.dump(2);
    return path;
}

// The part of a run's output that belongs to one scenario.
std::string section(const std::string& output, const std::string& name) {
    const size_t start = output.find("== " + name + ":");
    if (start == std::string::npos) return std::string();
    const size_t end = output.find("\n== ", start + 1);
    return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

size_t heldAtOnce(const std::string& output) {
    std::smatch m;
    const std::regex line("frame buffers held at once: at most ([0-9]+)");
    return std::regex_search(output, m, line) ? std::stoul(m[1]) : 0;
}

// A long run holds the buffers of the frames in flight only: as many for 40
// frames as for 2, whether a frame is finished by its call or by a completion
// the pipeline owes the host (split: answered "still processing", and done,
// here, before the call returns so that the count does not hang on timing),
// late output buffers included (split: one per frame).
TEST_F(QvhostRun, FrameBuffersDoNotGrowWithTheFrameCount) {
    for (const char* name : {"split-async", "stab-manual-raw", "ldc-front"}) {
        SCOPED_TRACE(name);
        size_t held[2] = {};
        const int repeats[2] = {2, 40};
        for (int i = 0; i < 2; ++i) {
            json j = scenario(name);
            if (j.contains("adapter")) {
                j["adapter"] = json::parse(R"({"default": {"answer": 2, "completeBeforeReturn": true,
                    "bufferAsks": [{"imageName": "SplitLate", "stream": 2}]}})");
            }
            j["frames"][1 % j["frames"].size()]["repeat"] = repeats[i];
            for (auto& frame : j["frames"]) frame["waitMs"] = 0;
            CliRun r = qvhosttest::runQvhostFiles(dir(), "--no-images", {writeScenario(dir(), "s.json", j)});
            ASSERT_EQ(r.status, 0) << r.output;
            EXPECT_NE(r.output.find("frames in"), std::string::npos);
            held[i] = heldAtOnce(r.output);
            if (j.contains("adapter")) {
                EXPECT_NE(r.output.find("frame " + std::to_string(repeats[i] - 1) + " late buffer \"SplitLate\" stream 2: 320x240 format 35, written"),
                          std::string::npos)
                    << r.output;
            }
            EXPECT_GT(held[i], 0u) << r.output;
        }
        EXPECT_EQ(held[1], held[0]);
    }
}

// Properties, static metadata and stand-in settings of one scenario do not
// reach the next of the same call.
TEST_F(QvhostRun, EachScenarioStartsAfresh) {
    CliRun r = qvhosttest::runQvhostFiles(dir(), "--no-images",
                   {scenarioPath("beauty-off"), scenarioPath("beauty-front"), scenarioPath("split-simulation-dump"),
                    scenarioPath("split-capture")});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string front = section(r.output, "beauty-front");
    EXPECT_NE(front.find("frame 0: processed"), std::string::npos) << front;
    EXPECT_NE(front.find("frame 3: copied through"), std::string::npos) << front;
    const std::string dump = section(r.output, "split-simulation-dump");
    EXPECT_NE(dump.find("simulation_AIResult.xml"), std::string::npos) << dump;
    const std::string capture = section(r.output, "split-capture");
    ASSERT_FALSE(capture.empty()) << r.output;
    EXPECT_EQ(capture.find("files written under the root folder"), std::string::npos) << capture;
    EXPECT_NE(capture.find("frame 0: processed"), std::string::npos) << capture;
}

// Everything under a folder, by path relative to it.
std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        found.push_back(std::filesystem::relative(e.path(), folder).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A scenario run again into the same output folder starts from an empty one:
// what the earlier run wrote there (images, files under the default root
// folder) neither changes the new run nor stays beside its outputs.
TEST_F(QvhostRun, RunAgainPrintsAndLeavesTheSame) {
    const std::string out = dir() + "/out/split-simulation-dump";
    const CliRun first = qvhosttest::runQvhostFiles(dir(), "--log-level 6", {scenarioPath("split-simulation-dump")});
    ASSERT_EQ(first.status, 0) << first.output;
    const std::vector<std::string> files = filesUnder(out);
    EXPECT_NE(std::find(files.begin(), files.end(), "Y2YSplitInstance0_frame5_out0_0.png"), files.end());
    const CliRun again = qvhosttest::runQvhostFiles(dir(), "--log-level 6", {scenarioPath("split-simulation-dump")});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output, first.output);
    EXPECT_EQ(filesUnder(out), files);
}

// Scenarios of one name would share an output folder: none of the call runs.
TEST_F(QvhostRun, TwoScenariosOfOneNameAreRefusedBeforeAnyRuns) {
    const std::string again = writeScenario(dir(), "again.json", scenario("beauty-off"));
    const CliRun r = qvhosttest::runQvhostFiles(
        dir(), "--no-images", {scenarioPath("split-capture"), scenarioPath("beauty-off"), again});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("qvhost: " + scenarioPath("beauty-off") + " and " + again +
                            " both name their scenario \"beauty-off\""),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("== "), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir() + "/out"));
}

// A root folder given with --root is the user's: runs leave what it holds.
TEST_F(QvhostRun, GivenRootFolderIsLeftAsItIs) {
    const std::string root = dir() + "/root";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/keep.txt") << "mine";
    for (int run = 0; run < 2; ++run) {
        const CliRun r = qvhosttest::runQvhostFiles(dir(), "--no-images --log-level 7 --root " + root,
                                                    {scenarioPath("split-simulation-dump")});
        EXPECT_EQ(r.status, 0) << r.output;
    }
    EXPECT_TRUE(std::filesystem::exists(root + "/keep.txt"));

}

// The lens plug-in's lines through the host's print functions follow
// --log-level; its successful reports read as successes.
TEST_F(QvhostRun, LensLinesFollowTheLogLevel) {
    struct Row {
        const char* level;
        bool infoLines;
    };
    for (const Row& row : {Row{"7", false}, Row{"6", false}, Row{"4", true}}) {
        SCOPED_TRACE(row.level);
        CliRun r = qvhosttest::runQvhostFiles(dir(), std::string("--no-images --log-level ") + row.level, {scenarioPath("ldc-wide")});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("I LDC-PREVIEW:") != std::string::npos, row.infoLines) << r.output;
        EXPECT_NE(r.output.find("error reports (ReportToDFX): success (code 0) x13"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("code 0 x"), std::string::npos) << r.output;
    }
}

// A bypassed frame's output was never written: the frame line says so and no
// file shows it as an image.
TEST_F(QvhostRun, UnwrittenOutputsGetNoPreview) {
    CliRun r = qvhosttest::runQvhostFiles(dir(), "--log-level 7", {scenarioPath("ldc-ultrawide")});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("frame 5: bypassed; output not written\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("frame 6: processed\n"), std::string::npos) << r.output;
    const std::string out = dir() + "/out/ldc-ultrawide/LDCInstance0_frame";
    EXPECT_FALSE(std::filesystem::exists(out + "5_out0_0.png"));
    EXPECT_FALSE(std::filesystem::exists(out + "5_out0_0.yuv"));
    EXPECT_TRUE(std::filesystem::exists(out + "6_out0_0.png"));
    EXPECT_TRUE(std::filesystem::exists(dir() + "/out/ldc-ultrawide/compare_LDCInstance0.png"));
}

// The sensor information comes in the result container of type 0x2.
TEST_F(QvhostRun, SensorInformationIsPrinted) {
    CliRun r = qvhosttest::runQvhostFiles(dir(), "--no-images --log-level 7", {scenarioPath("stab-manual-raw")});
    EXPECT_EQ(r.status, 0) << r.output;
    for (int frame = 0; frame < 3; ++frame) {
        const std::string line = "result type 0x2 frame " + std::to_string(frame) +
                                 ", sensor information: android.sensor.dynamicWhiteLevel = [4095]";
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    }
}

// With the dump switch on, a split run writes its inputs as well as its outputs.
TEST_F(QvhostRun, DumpScenarioWritesInputDumps) {
    json j = scenario("split-capture");
    j["properties"]["persist.vendor.camera.algoengine.chioffline.dump"] = "1";
    CliRun r = qvhosttest::runQvhostFiles(dir(), "--no-images --log-level 7", {writeScenario(dir(), "dump.json", j)});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string input = "/data/vendor/camera/dump/[Y2YSplitInstance0]_frame[0]_input[0][0]_idx[1]_1920x1080_";
    EXPECT_NE(r.output.find(input), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("/data/vendor/camera/dump/[Y2YSplitInstance0]_frame[0]_output_idx[1]_"),
              std::string::npos)
        << r.output;
}

}  // namespace
