// qvhost removes only what it made: an output folder is emptied only when it
// bears qvhost's marker, and a call whose own inputs lie in an output folder,
// or whose --out or --root is the system's root folder, runs nothing and
// removes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QvhostRun.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qvhosttest::CliRun;

class QvhostOutputFolders : public qvhosttest::InTempFolder {
protected:
    std::string out() const { return dir() + "/out"; }
    std::string folder() const { return out() + "/t"; }
    std::string marker() const { return folder() + "/.qvhost-output"; }

    std::string write(const std::string& path, const json& scenario) const {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << scenario.dump(2);
        return path;
    }
    // qvhost over the files, outputs under out().
    CliRun run(const std::vector<std::string>& files, const std::string& options = "") const {
        return qvhosttest::runQvhostFiles(dir(), "--log-level 7 " + options, files);
    }
    // A first run, so that folder() is one qvhost made.
    void madeByQvhost() const {
        const CliRun r = run({write(dir() + "/first.json", glue())});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(fs::is_regular_file(marker()));
    }

public:
    // The glue test plug-in copying one small frame; its folder is <out>/t.
    static json glue() {
        return json::parse(R"({
          "name": "t", "deliverable": "com.velora.test.glue",
          "nodes": [ { "nodeInstance": "G" } ],
          "frames": [ { "inputs":  { "0": [ { "pattern": "grid", "format": 17, "width": 64, "height": 32 } ] },
                        "outputs": { "0": [ { "format": 17, "width": 64, "height": 32 } ] } } ]
        })");
    }
};

std::string text(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void expectNothingRan(const CliRun& r, const std::string& what) {
    EXPECT_EQ(r.status, 1) << what << ":\n" << r.output;
    EXPECT_NE(r.output.find("qvhost: no scenario was run, nothing was removed"), std::string::npos)
        << what << ":\n" << r.output;
    EXPECT_EQ(r.output.find("== "), std::string::npos) << what << ":\n" << r.output;
}

// What stands at <out>/<name> decides: only an empty folder or one that
// bears the marker is used; anything else is refused, and kept as it was.
TEST_F(QvhostOutputFolders, WhatStandsAtTheOutputPathDecides) {
    struct Row {
        const char* what;
        std::function<void()> make;
        const char* message;  // empty: the scenario runs
        std::vector<std::string> kept;  // relative to dir(), with their text
    };
    const auto own = [this]() {
        fs::create_directories(folder());
        std::ofstream(folder() + "/main.cpp") << "mine";
    };
    const auto file = [this]() {
        fs::create_directories(out());
        std::ofstream(folder()) << "mine";
    };
    const auto link = [this]() {
        fs::create_directories(dir() + "/elsewhere");
        std::ofstream(dir() + "/elsewhere/main.cpp") << "mine";
        fs::create_directories(out());
        fs::create_directory_symlink(dir() + "/elsewhere", folder());
    };
    const auto forged = [this, own]() {
        own();
        std::ofstream(marker()) << "";
    };
    const auto empty = [this]() { fs::create_directories(folder()); };
    const auto made = [this]() {
        madeByQvhost();
        std::ofstream(folder() + "/stale.txt") << "an earlier run's";
    };
    const Row rows[] = {
        {"a folder with a file qvhost did not make", own,
         "qvhost did not make {out}/t (a folder without its marker file \".qvhost-output\"), so it does not empty it",
         {"out/t/main.cpp"}},
        {"a file", file, "qvhost did not make {out}/t (a file, not a folder), so it does not replace it", {"out/t"}},
        {"a link to a folder with files", link, "qvhost did not make {out}/t (a link), so it neither follows nor removes it",
         {"elsewhere/main.cpp", "out/t/main.cpp"}},
        {"a marker file of another content", forged, "qvhost did not make {out}/t (a folder without its marker",
         {"out/t/main.cpp"}},
        {"an empty folder", empty, "", {}},
        {"a folder qvhost made", made, "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(out());
        fs::remove_all(dir() + "/elsewhere");
        row.make();
        const CliRun r = run({write(dir() + "/s.json", glue())});
        std::string message = row.message;
        if (!message.empty()) message.replace(message.find("{out}"), 5, out());
        if (message.empty()) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(text(marker()).rfind("qvhost made this folder", 0), 0u) << "no marker";
            EXPECT_FALSE(fs::exists(folder() + "/stale.txt")) << "not emptied";
            EXPECT_TRUE(fs::exists(folder() + "/G_frame0_out0_0.png")) << r.output;
        } else {
            expectNothingRan(r, row.what);
            EXPECT_NE(r.output.find("qvhost: " + dir() + "/s.json: " + message), std::string::npos) << r.output;
        }
        for (const std::string& kept : row.kept) EXPECT_EQ(text(dir() + "/" + kept), "mine") << kept;
    }
    // The link itself stays a link.
    fs::remove_all(out());
    fs::remove_all(dir() + "/elsewhere");
    link();
    run({write(dir() + "/s.json", glue())});
    EXPECT_TRUE(fs::is_symlink(folder()));
}

// Emptying a folder qvhost made removes a link it holds, not what the link
// leads to.
TEST_F(QvhostOutputFolders, EmptyingFollowsNoLink) {
    madeByQvhost();
    fs::create_directories(dir() + "/elsewhere");
    std::ofstream(dir() + "/elsewhere/main.cpp") << "mine";
    fs::create_directory_symlink(dir() + "/elsewhere", folder() + "/linked");
    fs::create_symlink(dir() + "/elsewhere/main.cpp", folder() + "/file-link");
    const CliRun r = run({write(dir() + "/s.json", glue())});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder() + "/linked")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder() + "/file-link")));
    EXPECT_EQ(text(dir() + "/elsewhere/main.cpp"), "mine");
}

// A file system mounted in a folder qvhost made is not entered: its files
// stay and the run says what it left. Needs a mount namespace of the test's
// own (unshare as an unprivileged user), skipped where there is none.
TEST_F(QvhostOutputFolders, EmptyingStaysOnItsFileSystem) {
    if (qvhosttest::runCommand("unshare -rm true").status != 0) GTEST_SKIP() << "no mount namespace here";
    madeByQvhost();
    const std::string mnt = folder() + "/mnt";
    fs::create_directories(mnt);
    const std::string args = "--log-level 7 --no-images --deliverables " + qvhosttest::deliverablesFolder() +
                             " --out " + out() + " " + write(dir() + "/s.json", glue());
    const CliRun r = qvhosttest::runCommand("unshare -rm sh -c 'mount -t tmpfs none " + mnt + " && echo mine > " +
                                            mnt + "/main.cpp && cd " + dir() + " && " + QVHOST_BIN + " " + args +
                                            "; echo status $?; cat " + mnt + "/main.cpp'");
    ASSERT_EQ(r.output.find("mount:"), std::string::npos) << "the mount failed: " << r.output;
    EXPECT_NE(r.output.find("cannot empty the output folder " + out() + "/t: left " + mnt +
                            " (on another file system)"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("status 1\nmine\n"), std::string::npos) << r.output;
}

// The call's own inputs may not lie in an output folder of the call, by the
// path as given or as resolved: refused, naming both, and all kept.
TEST_F(QvhostOutputFolders, TheCallsInputsAreNotInItsOutputFolders) {
    struct Row {
        const char* what;
        std::function<std::string()> args;  // made inside folder() first
        std::string message;
        std::string kept;  // relative to dir()
    };
    const auto path = [this](const std::string& name) { return folder() + "/" + name; };
    const Row rows[] = {
        {"another scenario file",
         [this, &path]() {
             json other = glue();
             other["name"] = "other";
             return dir() + "/s.json " + write(path("s2.json"), other);
         },
         "the scenario file {t}/s2.json lies in the output folder {t} of {dir}/s.json, which its run empties",
         "out/t/s2.json"},
        {"a raw input",
         [this, &path]() {
             std::ofstream(path("in.yuv")) << std::string(64 * 32 * 3 / 2, '\x40');
             json s = glue();
             s["frames"][0]["inputs"]["0"][0] = {{"file", "out/t/in.yuv"}, {"format", 17}, {"width", 64}, {"height", 32}};
             return write(dir() + "/raw.json", s);
         },
         "the raw input {dir}/out/t/in.yuv of {dir}/raw.json lies in the output folder {t} of {dir}/raw.json",
         "out/t/in.yuv"},
        {"the deliverables folder",
         [this, &path]() {
             fs::create_directories(path("d"));
             fs::copy_file(qvhosttest::deliverablesFolder() + "/com.velora.test.glue.so", path("d/com.velora.test.glue.so"));
             return "--deliverables " + path("d") + " " + dir() + "/s.json";
         },
         "the deliverables folder --deliverables {t}/d lies in the output folder {t} of {dir}/s.json",
         "out/t/d/com.velora.test.glue.so"},
        {"a root folder through a link",
         [this, &path]() {
             fs::create_directories(dir() + "/realroot");
             std::ofstream(dir() + "/realroot/keep.txt") << "mine";
             fs::create_directory_symlink(dir() + "/realroot", path("rootlink"));
             return "--root " + path("rootlink") + " " + dir() + "/s.json";
         },
         "the root folder --root {t}/rootlink lies in the output folder {t} of {dir}/s.json", "out/t/rootlink/keep.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(out());
        madeByQvhost();
        write(dir() + "/s.json", glue());
        // A --deliverables of the row's comes later and wins.
        const CliRun r = qvhosttest::runQvhostIn(dir(), "--log-level 7 --deliverables " + qvhosttest::deliverablesFolder() +
                                                            " --out " + out() + " " + row.args());
        std::string message = row.message;
        for (const auto& [from, to] : {std::pair{std::string("{t}"), folder()}, std::pair{std::string("{dir}"), dir()}}) {
            for (size_t at; (at = message.find(from)) != std::string::npos;) message.replace(at, from.size(), to);
        }
        expectNothingRan(r, row.what);
        EXPECT_NE(r.output.find("qvhost: " + message), std::string::npos) << r.output;
        EXPECT_TRUE(fs::exists(dir() + "/" + row.kept)) << row.kept;
        EXPECT_TRUE(fs::exists(marker()));
    }
}

// --root or --out that is the system's root folder, and an --out that cannot
// be resolved: refused before anything is written.
TEST_F(QvhostOutputFolders, RootOfTheSystemAndUnresolvablePathsAreRefused) {
    fs::create_directory_symlink("loop", dir() + "/loop");
    json named = glue();
    named["name"] = "qvhost-test-" + std::to_string(getpid());
    const std::string s = write(dir() + "/s.json", named);
    struct Row {
        std::string options;
        std::string message;
    };
    const Row rows[] = {
        {"--root /", "the root folder --root \"/\" is the system's root folder"},
        {"--root //", "the root folder --root \"//\" is the system's root folder"},
        {"--root /.", "the root folder --root \"/.\" is the system's root folder"},
        {"--out /", "the output folder --out \"/\" is the system's root folder"},
        {"--out loop/x", "cannot resolve the output folder --out \"loop/x\": Too many levels of symbolic links"},
    };
    for (const Row& row : rows) {
        const CliRun r = qvhosttest::runQvhostIn(
            dir(), "--deliverables " + qvhosttest::deliverablesFolder() + " --out out " + row.options + " " + s);
        expectNothingRan(r, row.options);
        EXPECT_NE(r.output.find("qvhost: " + row.message), std::string::npos) << row.options << ":\n" << r.output;
    }
    EXPECT_FALSE(fs::exists(out()));
    EXPECT_FALSE(fs::exists("/" + named["name"].get<std::string>()));
}

// --out "" is the current folder, not the system's root.
TEST_F(QvhostOutputFolders, EmptyOutIsTheCurrentFolder) {
    json named = glue();
    const std::string name = "qvhost-test-" + std::to_string(getpid());
    named["name"] = name;
    const CliRun r = qvhosttest::runQvhostIn(dir(), "--log-level 7 --deliverables " + qvhosttest::deliverablesFolder() +
                                                        " --out \"\" " + write(dir() + "/s.json", named));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::is_regular_file(dir() + "/" + name + "/.qvhost-output")) << r.output;
    EXPECT_TRUE(fs::exists(dir() + "/" + name + "/G_frame0_out0_0.png")) << r.output;
    EXPECT_FALSE(fs::exists("/" + name));
}

// A scenario refused by a check, its stand-in sections and helper library
// included, leaves its folder as the earlier run left it.
TEST_F(QvhostOutputFolders, RefusedScenarioKeepsEarlierOutputs) {
    struct Row {
        const char* what;
        std::function<void(json&)> change;
        const char* message;
    };
    const Row rows[] = {
        {"unknown adapter key", [](json& s) { s["adapter"]["bogus"] = 1; }, "\"adapter\": unknown key \"bogus\""},
        {"fastmessage of no object", [](json& s) { s["fastmessage"] = 3; }, "\"fastmessage\" must be an object"},
        {"unknown beauty engine key", [](json& s) { s["beautyEngine"]["bogus"] = 1; }, "unknown key \"bogus\""},
        {"unknown helper library", [](json& s) { s["metadataHelper"] = "sometimes"; }, "\"metadataHelper\" must be"},
    };
    madeByQvhost();
    const std::string earlier = folder() + "/G_frame0_out0_0.png";
    ASSERT_TRUE(fs::exists(earlier));
    for (const Row& row : rows) {
        json s = glue();
        row.change(s);
        const CliRun r = run({write(dir() + "/s.json", s)});
        EXPECT_EQ(r.status, 1) << row.what << ":\n" << r.output;
        EXPECT_NE(r.output.find("qvhost: " + dir() + "/s.json"), std::string::npos) << row.what << ":\n" << r.output;
        EXPECT_NE(r.output.find(row.message), std::string::npos) << row.what << ":\n" << r.output;
        EXPECT_TRUE(fs::exists(earlier)) << row.what;
    }
}

}  // namespace
