// A root folder given with --root may hold links, as a tree copied from a
// device does: what qvhost writes there resolves within it, as on the device,
// and nothing outside it changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QvhostRun.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every entry under folder, following no link: its kind, permissions, and
// its link target or a digest of its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> seen;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status();
        std::string what = std::to_string(int(st.type())) + " " + std::to_string(int(st.permissions())) + " ";
        if (st.type() == fs::file_type::symlink) what += fs::read_symlink(it->path()).string();
        if (st.type() == fs::file_type::regular) what += std::to_string(std::hash<std::string>()(text(it->path())));
        seen[it->path().lexically_relative(folder).string()] = what;
    }
    return seen;
}

class QvhostRoot : public qvhosttest::InTempFolder {
protected:
    std::string root() const { return dir() + "/root"; }
    // What lies beside the root: it must come out of every run as it was.
    std::string outside() const { return dir() + "/beside"; }

    // The root, with the folders a device has, and the files beside it.
    void plant() const {
        for (const char* made : {"/root", "/beside", "/out"}) fs::remove_all(dir() + made);
        fs::create_directories(outside() + "/precious/etc");
        fs::create_directories(outside() + "/user");
        std::ofstream(outside() + "/precious/etc/x.json") << "mine";
        std::ofstream(outside() + "/precious/lib.so") << "mine";
        std::ofstream(outside() + "/user/y.txt") << "mine";
        fs::create_directories(root() + "/vendor/etc");
        fs::create_directories(root() + "/odm/lib64");
    }

    // The glue plug-in over one frame, with these files and helper library.
    qvhosttest::CliRun run(const json& files, const char* helper = nullptr) const {
        json sc = json::parse(R"({
          "name": "t", "deliverable": "com.velora.test.glue",
          "nodes": [ { "nodeInstance": "G" } ],
          "frames": [ { "inputs":  { "0": [ { "pattern": "grid", "format": 17, "width": 64, "height": 32 } ] },
                        "outputs": { "0": [ { "format": 17, "width": 64, "height": 32 } ] } } ]
        })");
        sc["files"] = files;
        if (helper != nullptr) sc["metadataHelper"] = helper;
        const std::string file = dir() + "/s.json";
        std::ofstream(file) << sc.dump(2);
        return qvhosttest::runQvhostFiles(dir(), "--no-images --log-level 7 --root " + root(), {file});
    }
};

TEST_F(QvhostRoot, WritesResolveWithinTheRootAndNothingOutsideChanges) {
    struct Row {
        const char* what;
        std::function<void()> link;
        json files;
        const char* helper;
        std::map<std::string, std::string> inside;  // under the root: its text, or "" for a folder
        const char* message;                         // empty: the scenario runs
    };
    const std::string up = outside() + "/precious";  // the sibling, by its absolute path
    const Row rows[] = {
        {"a folder link past the root",
         [&] {
             fs::remove_all(root() + "/odm");
             fs::create_directory_symlink("../beside/precious", root() + "/odm");
         },
         {{"/odm/etc/x.json", "new"}},
         nullptr,
         {{"beside/precious/etc/x.json", "new"}},
         ""},
        {"a file link past the root",
         [&] { fs::create_symlink("../../../beside/user/y.txt", root() + "/vendor/etc/y.txt"); },
         {{"/vendor/etc/y.txt", "new"}},
         nullptr,
         {{"beside/user/y.txt", "new"}},
         ""},
        {"an absolute link, as copied from a device",
         [&] {
             fs::remove_all(root() + "/odm");
             fs::create_directory_symlink(up, root() + "/odm");
         },
         {{"/odm/etc/x.json", "new"}},
         nullptr,
         {{up.substr(1) + "/etc/x.json", "new"}},
         ""},
        {"the device's own folders through a link past the root",
         [&] { fs::create_directory_symlink("../beside/precious", root() + "/data"); },
         json::object(),
         nullptr,
         {{"beside/precious/vendor/camera", ""}},
         ""},
        {"the helper library's place a link past the root",
         [&] { fs::create_symlink("../../../beside/precious/lib.so", root() + "/odm/lib64/libmetadataHelper.so"); },
         json::object(),
         "present",
         {{"beside/precious/lib.so", "\x7f" "ELF"}},
         ""},
        {"a link that leads to itself",
         [&] { fs::create_directory_symlink("loop", root() + "/vendor/etc/loop"); },
         {{"/vendor/etc/loop/x.json", "new"}},
         nullptr,
         {},
         "files \"/vendor/etc/loop/x.json\": cannot be resolved within the root folder {root}: "
         "Too many levels of symbolic links"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        plant();
        row.link();
        const auto before = snapshot(outside());
        const qvhosttest::CliRun r = run(row.files, row.helper);
        EXPECT_EQ(before, snapshot(outside())) << r.output;
        if (*row.message == '\0') {
            EXPECT_EQ(r.status, 0) << r.output;
            // What qvhost itself put in the root is not counted as written by the run.
            EXPECT_EQ(r.output.find("files written under the root folder"), std::string::npos) << r.output;
        } else {
            std::string message = row.message;
            message.replace(message.find("{root}"), 6, root());
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_NE(r.output.find("qvhost: " + dir() + "/s.json " + message), std::string::npos) << r.output;
        }
        for (const auto& [path, content] : row.inside) {
            const fs::path at = root() + "/" + path;
            if (content.empty()) {
                EXPECT_TRUE(fs::is_directory(fs::symlink_status(at))) << path;
            } else {
                EXPECT_EQ(text(at).substr(0, content.size()), content) << path;
            }
        }
    }
}

}  // namespace
