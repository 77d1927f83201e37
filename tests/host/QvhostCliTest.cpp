// qvhost refuses a bad scenario with a message naming the fault, and runs a
// good one end to end.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QvhostRun.h"

namespace {

using qvhosttest::CliRun;
using qvhosttest::runQvhost;

class QvhostCli : public qvhosttest::InTempFolder {};

// Builds the text of a scenario named t with one node and one frame. The arguments tags and input
// are pasted in as raw JSON, so each must be a complete object, while deliverable lands between
// quotes and must need no escaping. The text begins with its opening brace, so a test can add a
// top-level key by inserting at position 1.
std::string frameScenario(const std::string& deliverable, const std::string& tags, const std::string& input) {
    return R"({"name":"t","deliverable":")" + deliverable + R"(","nodes":[{"nodeInstance":"GlueInstance0"}],
      "frames":[{"tags":)" + tags + R"(,"inputs":{"0":[)" + input + R"(]},
                 "outputs":{"0":[{"format":17,"width":64,"height":32}]}}]})";
}

// The text with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

struct BadRow {
    const char* what;
    std::string scenario;
    // A piece of text looked for anywhere in the output, so a row need not repeat the whole line.
    const char* message;
};

TEST_F(QvhostCli, BadScenariosFailWithTheirFault) {
    std::ofstream(dir() + "/short.yuv") << std::string(100, 'x');
    const std::string grid = R"({"pattern":"grid","format":17,"width":64,"height":32})";
    const std::string good = frameScenario("com.velora.test.glue", "{}", grid);
    const BadRow rows[] = {
        {"unknown deliverable", frameScenario("com.velora.plugin.nosuch", "{}", grid), "unknown deliverable"},
        {"unknown tag", frameScenario("com.velora.test.glue", R"({"velora.no.such.tag":[1]})", grid),
         "unknown tag \"velora.no.such.tag\""},
        {"missing file",
         frameScenario("com.velora.test.glue", "{}", R"({"file":"absent.yuv","format":17,"width":64,"height":32})"),
         "cannot open input file"},
        {"size mismatch",
         frameScenario("com.velora.test.glue", "{}", R"({"file":"short.yuv","format":17,"width":64,"height":32})"),
         "holds 100 bytes"},
        {"not JSON", "{ nodes: ", "not valid JSON"},
        {"no nodes", R"({"deliverable":"com.velora.test.glue","nodes":[]})", "\"nodes\" must list a node"},
        // A key given twice would be taken with its last value.
        {"frames given twice", good.substr(0, good.size() - 1) + ",\"frames\":[]}",
         "the key \"frames\" is given twice at the top level"},
        {"node key given twice",
         replaced(good, "\"GlueInstance0\"", "\"GlueInstance0\",\"frameworkCameraId\":0,\"frameworkCameraId\":1"),
         "the key \"frameworkCameraId\" is given twice in nodes[0]"},
        {"image key given twice", replaced(good, "\"width\":64", "\"width\":64,\"width\":64"),
         "the key \"width\" is given twice in frames[0].inputs[\"0\"][0]"},
    };
    for (const auto& row : rows) {
        CliRun r = runQvhost(dir(), row.scenario);
        EXPECT_NE(r.status, 0) << row.what;
        EXPECT_NE(r.status, -1) << row.what << ": crashed";
        EXPECT_NE(r.output.find(row.message), std::string::npos) << row.what << ": " << r.output;
    }
}

TEST_F(QvhostCli, GoodScenarioRunsAndSummarises) {
    CliRun r = runQvhost(dir(), frameScenario("com.velora.test.glue", R"({"velora.app.module":[1]})",
                                         R"({"pattern":"grid","format":17,"width":64,"height":32,"stride":80})"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("copied through"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("unloaded: yes"), std::string::npos) << r.output;
}

TEST_F(QvhostCli, ResourceReportIsNoFrame) {
    const char* src = std::getenv("QV_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    std::ifstream in(std::string(src) + "/scenarios/camsplitter-resource-report.json");
    const std::string scenario((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(scenario.empty());
    CliRun r = runQvhost(dir(), scenario);
    EXPECT_EQ(r.status, 0) << r.output;
    // Both nodes post the HAL's count of 2 with adjustment 3 as their sessions are
    // made and again as they go.
    size_t lines = 0;
    for (size_t at = 0; (at = r.output.find("hardware resource report: count 2, adjustment 3\n", at)) != std::string::npos;
         ++at) {
        ++lines;
    }
    EXPECT_EQ(lines, 4u) << r.output;
    EXPECT_EQ(r.output.find("result type 0x82"), std::string::npos) << r.output;
}

// Returns the file's text unparsed, or an empty string if it cannot be opened, so callers check
// for empty before running it.
std::string sourceScenario(const char* name) {
    const char* src = std::getenv("QV_SOURCE_DIR");
    std::ifstream in(std::string(src != nullptr ? src : ".") + "/scenarios/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(QvhostCli, BeautyScenariosShowTheEngineAtWork) {
    struct Row {
        const char* file;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"beauty-front.json",
         {"frame 0: processed", "frame 2: processed", "frame 3: copied through", "frame 4: bypassed",
          "error reports (ReportToDFX): code 7 x1", "1 started (0 on a thread of its own, 0 failed), 4 runs (1 failed)"}},
        {"beauty-rear.json",
         {"frame 0: copied through", "frame 1: processed", "frame 3: processed", "frame 4: bypassed",
          "frame 5: copied through", "frame 6: processed", "2 started (2 on a thread of its own, 0 failed)",
          "2 released"}},
        {"beauty-off.json", {"frame 2: bypassed", "unloaded: yes"}},
    };
    for (const Row& row : rows) {
        const std::string scenario = sourceScenario(row.file);
        ASSERT_FALSE(scenario.empty()) << row.file;
        CliRun r = runQvhost(dir(), scenario);
        EXPECT_EQ(r.status, 0) << r.output;
        for (const std::string& line : row.lines) {
            EXPECT_NE(r.output.find(line), std::string::npos) << row.file << ": " << line << "\n" << r.output;
        }
    }
    CliRun off = runQvhost(dir(), sourceScenario("beauty-off.json"));
    EXPECT_EQ(off.output.find("portrait beauty engine stand-in"), std::string::npos) << off.output;
}

TEST_F(QvhostCli, ByteRecordTagsAreCheckedAgainstTheirSize) {
    const std::string grid = R"({"pattern":"portrait","format":17,"width":64,"height":32})";
    const BadRow rows[] = {
        {"past the end",
         frameScenario("com.velora.test.glue", R"({"velora.fd.qvfdpreviewbeautyparam":{"bytes":8,"f32":{"4":[1,2]}}})",
                       grid),
         "values run past the record's 8 bytes"},
        {"no size", frameScenario("com.velora.test.glue", R"({"velora.fd.qvfdpreviewbeautyparam":{"i32":{"0":[1]}}})", grid),
         "a byte record needs \"bytes\""},
        {"unknown key",
         frameScenario("com.velora.test.glue", R"({"velora.fd.qvfdpreviewbeautyparam":{"bytes":8,"i16":{}}})", grid),
         "unknown key \"i16\" in a byte record"},
    };
    for (const auto& row : rows) {
        CliRun r = runQvhost(dir(), row.scenario);
        EXPECT_NE(r.status, 0) << row.what;
        EXPECT_NE(r.output.find(row.message), std::string::npos) << row.what << ": " << r.output;
    }
}

// The metadata helper stand-in goes where the root folder maps "/odm/lib64/",
// and its test-only tags are scenario tags like any other.
TEST_F(QvhostCli, MetadataHelperUnderTheRootFolder) {
    std::string scenario = frameScenario("com.velora.test.glue",
                                         R"({"qvtest.metahelper.aec":[100,20000000,3,2],"qvtest.metahelper.awb":[5000]})",
                                         R"({"pattern":"grid","format":17,"width":64,"height":32})");
    scenario.insert(1, R"("metadataHelper":"nullInstance",)");
    CliRun r = runQvhost(dir(), scenario);
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string library = dir() + "/out/t/root/odm/lib64/libmetadataHelper.so";
    std::ifstream in(library, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "\x7f" "ELF") << library;
    EXPECT_EQ(r.output.find("libmetadataHelper"), std::string::npos) << "listed as written: " << r.output;

    scenario = frameScenario("com.velora.test.glue", "{}", R"({"pattern":"grid","format":17,"width":64,"height":32})");
    scenario.insert(1, R"("metadataHelper":"sometimes",)");
    r = runQvhost(dir(), scenario);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("\"metadataHelper\" must be"), std::string::npos) << r.output;
}

TEST_F(QvhostCli, HelpAnswersZero) {
    int st = std::system((std::string(QVHOST_BIN) + " --help > /dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

}  // namespace
