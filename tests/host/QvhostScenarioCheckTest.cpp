// qvhost answers every malformed scenario with a message naming the key and
// status 1: no signal, no sanitizer report, no run that silently differs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "QvhostRun.h"

namespace {

using nlohmann::json;
using qvhosttest::CliRun;
using qvhosttest::runQvhost;

// Runs qvhost on scenarios and options that each carry one fault and checks how it refuses them. A
// valid base, either the small JSON text in glueScenario() or a scenario read from the source
// tree, is changed in memory, written out as text and passed to runQvhost together with the test's
// own folder. expectRefused then judges the exit status and the printed output. The later tests
// also look for the line that reports a loaded deliverable, which tells whether the fault was
// found before or after loading. They share the folder from dir(), so files written there before a
// run are the ones that run sees.
class QvhostScenarioCheck : public qvhosttest::InTempFolder {};

// The glue test plug-in copying one small frame.
json glueScenario() {
    // The table rows index straight into this shape: node 0, frame 0, and image 0 of input and
    // output port "0". Input and output agree in format and size, so the one fault a row adds is
    // the reason for the refusal.
    return json::parse(R"({
      "name": "t", "deliverable": "com.velora.test.glue",
      "nodes": [ { "nodeInstance": "GlueInstance0" } ],
      "frames": [ { "tags": { "velora.app.module": [1] },
                    "inputs":  { "0": [ { "pattern": "grid", "format": 17, "width": 64, "height": 32 } ] },
                    "outputs": { "0": [ { "format": 17, "width": 64, "height": 32 } ] } } ]
    })");
}

// The folder comes from QV_SOURCE_DIR, or is the current directory when that is unset. A name that
// cannot be opened gives an empty stream, which the parser answers with an exception, so the
// calling test fails instead of going on with an empty scenario.
json sourceScenario(const std::string& name) {
    const char* src = std::getenv("QV_SOURCE_DIR");
    std::ifstream in(std::string(src != nullptr ? src : ".") + "/scenarios/" + name);
    // The arguments after the stream mean no callback, exceptions on bad input, and comments
    // skipped. Without the last one, a scenario file holding comments would be a parse error.
    return json::parse(in, nullptr, true, true);
}

// Values nested `depth` levels deep in place of the string "DEEP".
std::string nested(const json& scenario, size_t depth) {
    // The brackets are spliced into the text because dumping a json value nested this deep would
    // itself recurse once per level. The scenario must contain the marker string, since the result
    // of find is used unchecked.
    std::string text = scenario.dump();
    const size_t at = text.find("\"DEEP\"");
    // The 6 is the length of "DEEP" with its two quotes, so the marker goes as a whole and an
    // array takes its place. A depth of 2 turns "files":{"a":"DEEP"} into "files":{"a":[[]]}.
    return text.substr(0, at) + std::string(depth, '[') + std::string(depth, ']') + text.substr(at + 6);
}

// The message is matched as a substring, so callers may give just the part that names the key.
// `what` goes into each failure text, because the tests call this in loops where the line number
// alone would not tell the case.
void expectRefused(const CliRun& r, const std::string& what, const std::string& message) {
    EXPECT_EQ(r.status, 1) << what << ":\n" << r.output;
    EXPECT_NE(r.output.find(message), std::string::npos) << what << ": wanted \"" << message << "\"\n" << r.output;
    // The status is not enough: AddressSanitizer also exits with 1 by default, and an undefined
    // behaviour report can be printed by a run that carries on. These words catch such a report
    // and the notice of an uncaught exception.
    for (const char* report : {"Sanitizer", "runtime error", "terminate called"}) {
        EXPECT_EQ(r.output.find(report), std::string::npos) << what << ":\n" << r.output;
    }
}

// One fault and the refusal it must bring. `change` is a std::function and not a plain function
// pointer because one row captures the local `escaped`.
struct Row {
    const char* what;
    std::function<void(json&)> change;  // applied to glueScenario()
    const char* message;
};

// Returns a reference into the scenario, so a row's assignment changes the document itself. On a
// non-const json, operator[] with an absent key inserts it, which is how the rows add misspelt or
// extra keys.
json& frame0(json& s) { return s["frames"][0]; }
json& input0(json& s) { return s["frames"][0]["inputs"]["0"][0]; }

TEST_F(QvhostScenarioCheck, MalformedScenariosAreRefusedNamingTheKey) {
    // An absolute path for the row that puts one into "name". The row with "../escaped" leads to
    // the same place when taken from a folder directly under dir(), so the single check after the
    // loop serves both.
    const std::string escaped = dir() + "/escaped";
    const Row rows[] = {
        // Unknown keys, wherever they are.
        {"misspelt top-level key", [](json& s) { s["frmaes"] = s["frames"]; }, "unknown key \"frmaes\""},
        {"misspelt node key", [](json& s) { s["nodes"][0]["procesMode"] = 1; }, "node 0: unknown key \"procesMode\""},
        {"misspelt frame key", [](json& s) { frame0(s)["repaet"] = 3; }, "frame 0: unknown key \"repaet\""},
        {"misspelt image key", [](json& s) { input0(s)["widht"] = 64; }, "image 0: unknown key \"widht\""},
        {"misspelt port format key",
         [](json& s) { s["nodes"][0]["inputFormats"]["0"] = {{"fromat", 17}}; }, "unknown key \"fromat\""},
        {"misspelt host output key",
         [](json& s) { s["hostOutputs"]["2"] = {{"width", 64}, {"height", 32}, {"stride", 64}}; },
         "hostOutputs \"2\": unknown key \"stride\""},
        {"unknown adapter key", [](json& s) { s["adapter"]["craeteAnswer"] = 1; },
         "\"adapter\": unknown key \"craeteAnswer\""},
        {"message services of no object", [](json& s) { s["fastmessage"] = json::array(); },
         "\"fastmessage\" must be an object"},
        {"misspelt message service key",
         [](json& s) { s["fastmessage"]["service.icpnum.stats"] = {{"statsu", 3}}; }, "unknown key \"statsu\""},
        // Numbers of the wrong kind or out of range.
        {"int32 tag above its range", [](json& s) { frame0(s)["tags"]["velora.app.module"] = {4294967296}; },
         "tag \"velora.app.module\": 4294967296 is not a whole number"},
        {"fraction for an int32 tag", [](json& s) { frame0(s)["tags"]["velora.app.module"] = {1.5}; },
         "tag \"velora.app.module\": 1.5 is not a whole number"},
        {"byte tag above 255", [](json& s) { frame0(s)["tags"]["android.flash.mode"] = {300}; },
         "tag \"android.flash.mode\": 300 is not a whole number from 0 to 255"},
        {"crop region of one value", [](json& s) { frame0(s)["tags"]["android.scaler.cropRegion"] = {100}; },
         "tag \"android.scaler.cropRegion\": the tag carries 4 values, 1 given"},
        {"negative repeat", [](json& s) { frame0(s)["repeat"] = -5; }, "frame 0: \"repeat\" must be a whole number"},
        {"node out of range", [](json& s) { frame0(s)["node"] = 1; }, "frame 0: \"node\" must be a whole number from 0 to 0"},
        {"frame number as a word", [](json& s) { frame0(s)["frameNum"] = "five"; }, "frame 0: \"frameNum\" must be"},
        {"width as a word", [](json& s) { input0(s)["width"] = "wide"; }, "image 0: \"width\" must be a whole number"},
        {"instance as a number", [](json& s) { s["nodes"][0]["nodeInstance"] = 5; },
         "node 0: \"nodeInstance\" must be a string"},
        {"port that is no number", [](json& s) { frame0(s)["outputs"]["x"] = frame0(s)["outputs"]["0"]; },
         "outputs port \"x\": the key \"x\" must be a number"},
        {"node format port that is no number",
         [](json& s) { s["nodes"][0]["outputFormats"]["-1"] = json::object(); }, "the key \"-1\" must be a number"},
        {"camera id that is no number", [](json& s) { s["staticMetadata"]["zero"] = json::object(); },
         "staticMetadata \"zero\": the key \"zero\" must be a number"},
        {"in-place as a number", [](json& s) { frame0(s)["inPlace"] = 1; }, "\"inPlace\" must be true or false"},
        {"tags as an array", [](json& s) { frame0(s)["tags"] = json::array(); }, "tags must be an object"},
        {"wait of a day", [](json& s) { frame0(s)["waitMs"] = 86400000; }, "\"waitMs\" must be a whole number from 0 to 60000"},
        {"adapter answer as a word", [](json& s) { s["adapter"]["default"] = {{"answer", "done"}}; },
         "adapter default: \"answer\" must be a whole number"},
        {"offline feature flag as a number", [](json& s) { s["offlineFeature"]["createFails"] = 1; },
         "offlineFeature: \"createFails\" must be true or false"},
        {"beauty engine answers as a number", [](json& s) { s["beautyEngine"]["runAnswers"] = 7; },
         "beautyEngine runAnswers must be an array of numbers"},
        {"unknown tag shown", [](json& s) { frame0(s)["showOutputTags"] = {"velora.no.such"}; },
         "unknown tag \"velora.no.such\""},
        // Images.
        {"grid cell of 0", [](json& s) { input0(s)["cell"] = 0; }, "\"cell\" must be a whole number from 1"},
        {"cell of another pattern", [](json& s) { input0(s)["pattern"] = "flat"; input0(s)["cell"] = 8; },
         "\"cell\" belongs to the grid pattern"},
        {"file and pattern", [](json& s) { input0(s)["file"] = "in.yuv"; }, "a \"file\" or a \"pattern\", not both"},
        {"stride of 4e9", [](json& s) { input0(s)["stride"] = 4000000000u; }, "stride above 65536 bytes"},
        {"scanline of 4e9", [](json& s) { frame0(s)["outputs"]["0"][0]["scanline"] = 4000000000u; },
         "scanline above 32768 rows"},
        {"odd host output", [](json& s) { s["hostOutputs"]["2"] = {{"format", 35}, {"width", 321}, {"height", 241}}; },
         "hostOutputs \"2\": width and height must be even and non-zero"},
        {"negative host output width", [](json& s) { s["hostOutputs"]["2"] = {{"width", -2}, {"height", 240}}; },
         "hostOutputs \"2\": \"width\" must be a whole number"},
        {"huge host output", [](json& s) { s["hostOutputs"]["2"] = {{"width", 100000}, {"height", 100000}}; },
         "hostOutputs \"2\": image too large"},
        {"host output without a size", [](json& s) { s["hostOutputs"]["2"] = {{"format", 35}}; },
         "hostOutputs \"2\": width and height must be even and non-zero"},
        // Paths that leave the output or root folder.
        {"name with ..", [](json& s) { s["name"] = "../escaped"; }, "\"name\" must be a folder name"},
        {"absolute name", [&escaped](json& s) { s["name"] = escaped; }, "\"name\" must be a folder name"},
        {"instance with a folder", [](json& s) { s["nodes"][0]["nodeInstance"] = "../GlueInstance0"; },
         "\"nodeInstance\" must be a name without \"/\""},
        {"file climbing out of the root", [](json& s) { s["files"]["/data/../../../escaped.txt"] = "x"; },
         "files: \"/data/../../../escaped.txt\" must be an absolute device path"},
        {"relative file", [](json& s) { s["files"]["escaped.txt"] = "x"; },
         "files: \"escaped.txt\" must be an absolute device path"},
        // Control characters: a NUL would cut the path short.
        {"NUL in name", [](json& s) { s["name"] = std::string("t\0x", 3); },
         "\"name\" must hold no NUL character (found 0x00)"},
        {"LF in name", [](json& s) { s["name"] = "t\nx"; }, "\"name\" must hold no control character (found 0x0A)"},
        {"NUL in instance", [](json& s) { s["nodes"][0]["nodeInstance"] = std::string("Glue\0", 5); },
         "node 0: \"nodeInstance\" must hold no NUL character (found 0x00)"},
        {"DEL in instance", [](json& s) { s["nodes"][0]["nodeInstance"] = "Glue\x7f"; },
         "node 0: \"nodeInstance\" must hold no control character (found 0x7F)"},
        // In a key, any control character: the parser refuses it wherever the key is.
        {"newline in a file path", [](json& s) { s["files"]["/data/a\nb.txt"] = "x"; },
         "the key \"/data/a\\nb.txt\" in files must hold no control character (found 0x0A)"},
        {"NUL in a property key",
         [](json& s) { s["properties"][std::string("persist.vendor.camera.qvbeauty.enabled") + '\0' + "x"] = "0"; },
         "the key \"persist.vendor.camera.qvbeauty.enabled\\u0000x\" in properties must hold no control character "
         "(found 0x00)"},
        {"NUL in a tag name", [](json& s) { frame0(s)["tags"][std::string("velora.app.module\0x", 19)] = {0}; },
         "the key \"velora.app.module\\u0000x\" in frames[0].tags must hold no control character (found 0x00)"},
        {"NUL in a message service name", [](json& s) { s["fastmessage"][std::string("service\0x", 9)] = json::object(); },
         "the key \"service\\u0000x\" in fastmessage must hold no control character (found 0x00)"},
        {"NUL in the top-level key", [](json& s) { s[std::string("frames\0", 7)] = json::array(); },
         "the key \"frames\\u0000\" at the top level must hold no control character (found 0x00)"},
        // In a value handed on as a C string, a NUL.
        {"NUL in a property value", [](json& s) { s["properties"]["persist.x"] = std::string("1\0x", 3); },
         "properties: the value of \"persist.x\" must hold no NUL character (found 0x00)"},
        {"NUL in the deliverable", [](json& s) { s["deliverable"] = std::string("com.velora.test.glue\0x", 22); },
         "\"deliverable\" must hold no NUL character (found 0x00)"},
        {"NUL in a raw input file", [](json& s) { input0(s) = {{"file", std::string("in.yuv\0x", 8)}, {"format", 17},
                                                               {"width", 64}, {"height", 32}}; },
         "image 0: \"file\" must hold no NUL character (found 0x00)"},
        {"NUL in a pipeline name", [](json& s) { s["nodes"][0]["pipelineName"] = std::string("P\0x", 3); },
         "node 0: \"pipelineName\" must hold no NUL character (found 0x00)"},
        {"NUL in a component name", [](json& s) { s["nodes"][0]["componentName"] = std::string("C\0x", 3); },
         "node 0: \"componentName\" must hold no NUL character (found 0x00)"},
        {"NUL in an image name",
         [](json& s) { s["adapter"]["default"]["bufferAsks"] = {{{"imageName", std::string("I\0x", 3)}}}; },
         "adapter default bufferAsks: \"imageName\" must hold no NUL character (found 0x00)"},
        {"NUL in a shown tag", [](json& s) { frame0(s)["showOutputTags"] = {std::string("velora.app.module\0x", 19)}; },
         "showOutputTags: a tag name must hold no NUL character (found 0x00)"},
        {"NUL in a string tag value",
         [](json& s) { frame0(s)["outputTags"]["velora.snapshot.imageName"] = std::string("IMG\0x", 5); },
         "tag \"velora.snapshot.imageName\": its value must hold no NUL character (found 0x00)"},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row keeps the faults apart; with a shared scenario the first row's
        // fault would answer for the rows after it.
        json scenario = glueScenario();
        row.change(scenario);
        const CliRun r = runQvhost(dir(), scenario.dump());
        expectRefused(r, row.what, row.message);
        // Besides the key, the message has to begin with the program name and the path of the
        // scenario file.
        EXPECT_NE(r.output.find("qvhost: " + qvhosttest::scenarioFile(dir())), std::string::npos)
            << row.what << ": the file is not named\n" << r.output;
    }
    // Nothing was written outside the output folder.
    EXPECT_FALSE(std::filesystem::exists(escaped));
    // The places the two "files" rows could reach by climbing up or by a relative path. These
    // checks run once after the loop, so a failure here does not say which row wrote the file.
    EXPECT_FALSE(std::filesystem::exists(dir() + "/out/escaped.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir() + "/escaped.txt"));
}

// Parsed values are copied recursively: deep nesting is refused first.
TEST_F(QvhostScenarioCheck, DeepNestingIsRefused) {
    // The marker is put in two unrelated sections, a node's tags and the "files" map, to show that
    // the depth limit does not depend on where the nesting sits.
    json inNode = glueScenario();
    inNode["nodes"][0]["sessionTags"] = "DEEP";
    json inFiles = glueScenario();
    inFiles["files"]["/data/deep.json"] = "DEEP";
    for (const auto& [what, scenario] : {std::pair{"nodes", inNode}, std::pair{"files", inFiles}}) {
        // 100000 levels is far beyond the limit of 64. The text wanted is the one about depth, so
        // a complaint about the type of the value would not pass.
        expectRefused(runQvhost(dir(), nested(scenario, 100000)), what, "values nest deeper than 64 levels");
    }
}

TEST_F(QvhostScenarioCheck, BadOptionValuesAreRefused) {
    // The scenario is the unchanged valid one, so a refusal can come from the option alone.
    const std::string scenario = glueScenario().dump();
    expectRefused(runQvhost(dir(), scenario, "--log-level abc"), "log level", "\"--log-level\" must be a whole number");
    // The value 9 is a whole number, so this case tests the range, while "abc" above tests the
    // parsing. The message is matched up to the point where both cases share it.
    expectRefused(runQvhost(dir(), scenario, "--log-level 9"), "log level", "\"--log-level\" must be a whole number");
    // The prefix is that of a hexadecimal number, but no valid digit follows it.
    expectRefused(runQvhost(dir(), scenario, "--log-groups 0xZZ"), "log groups", "\"--log-groups\" must be");
}

// A deliverable whose frames are processed by a stand-in holding the node's
// metadata: a frame that fails must neither leave that behind past unload
// nor be found only once the deliverable runs.
struct Deliverable {
    // File name below scenarios/, as sourceScenario() takes it.
    const char* scenario;
    uint32_t width, height;  // its input frames
};
// The failing frame is described with these sizes, and the raw file of the last test is made from
// them, so they have to follow the scenario files when those change.
const Deliverable kStandInDeliverables[] = {
    {"split-capture.json", 1920, 1080},
    {"stab-manual-raw.json", 1280, 960},
};

// Appends a frame with a different input and leaves the scenario's own frames in front of it
// untouched. The new frame is a copy of frame 0, so its other settings stay valid for the
// deliverable.
json withFailingFrame(const Deliverable& d, const json& input) {
    json s = sourceScenario(d.scenario);
    json frame = s["frames"][0];
    // Without this the appended frame would inherit the repeat count of frame 0 and be run that
    // many times.
    frame.erase("repeat");
    frame["inputs"]["0"][0] = input;
    s["frames"].push_back(frame);
    return s;
}

// The bad input sits in the last frame. The refusal must still come before the deliverable is
// loaded, which means that the inputs of later frames are looked at up front.
TEST_F(QvhostScenarioCheck, MissingFileIsFoundBeforeLoading) {
    for (const Deliverable& d : kStandInDeliverables) {
        const json input = {{"file", "absent.yuv"}, {"format", 35}, {"width", d.width}, {"height", d.height}};
        const CliRun r = runQvhost(dir(), withFailingFrame(d, input).dump());
        expectRefused(r, d.scenario, "cannot open input file");
        // The load message must be missing from the output; the refusal text alone would look the
        // same if the file were missed in the middle of a run.
        EXPECT_EQ(r.output.find("loaded com.velora"), std::string::npos) << d.scenario << ":\n" << r.output;
    }
}

// The run itself replaces the raw file of a later frame (the scenario's own
// "files" write it under the root folder) after the check passed: the error
// comes with the deliverable loaded and its nodes holding sessions.
TEST_F(QvhostScenarioCheck, ErrorAfterLoadingEndsTheNodesFirst) {
    const std::string root = dir() + "/root";
    // std::ofstream does not create folders, so the path has to exist before the raw file is
    // written.
    std::filesystem::create_directories(root + "/data");
    for (const Deliverable& d : kStandInDeliverables) {
        // A full frame with 3/2 bytes per pixel: 1920 x 1080 gives 3110400 bytes. The file must
        // have its full size at first, or the check before loading would refuse it and the later
        // error would not be reached.
        const size_t bytes = size_t(d.width) * d.height * 3 / 2;
        // The temporary stream is closed at the end of the statement, so the data is on disk
        // before qvhost starts. It is written anew in each round because the previous run left the
        // short version behind.
        std::ofstream(root + "/data/in.yuv", std::ios::binary) << std::string(bytes, '\x40');
        const json input = {{"file", "root/data/in.yuv"}, {"format", 35}, {"width", d.width}, {"height", d.height}};
        json s = withFailingFrame(d, input);
        // Five characters, hence the "holds 5 bytes" expected below. The entry names the same file
        // as the frame's input, once as a device path under the root and once as a path with the
        // root folder in it.
        s["files"]["/data/in.yuv"] = "short";
        const CliRun r = runQvhost(dir(), s.dump(), "--root " + root);
        expectRefused(r, d.scenario, "holds 5 bytes");
        // The reverse of MissingFileIsFoundBeforeLoading: the load message must be there, or the
        // error came too early to test the unloading.
        EXPECT_NE(r.output.find("loaded com.velora"), std::string::npos) << d.scenario << ":\n" << r.output;
    }
}

}  // namespace
