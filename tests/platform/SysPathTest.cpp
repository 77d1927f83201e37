#include <gtest/gtest.h>

#include <errno.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TempFolder.h"
#include "qvplat/SysPath.h"

namespace {

namespace fs = std::filesystem;

std::string text(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SysPath, RootPrefixesAbsoluteDevicePaths) {
    qvtest::TempFolder top("syspath");
    ASSERT_TRUE(top.made());
    // A root that does not exist holds no link: the path is taken as written.
    const std::string missing = top.path() + "/none";
    const struct {
        std::string root;
        const char* path;
        std::string expect;
    } cases[] = {
        {"", "/data/vendor/camera/x.xml", "/data/vendor/camera/x.xml"},
        {"/", "/odm/etc/camera/", "/odm/etc/camera/"},
        {missing, "/odm/etc/camera/velora/", missing + "/odm/etc/camera/velora/"},
        {missing + "///", "/odm/lib64/libmetadataHelper.so", missing + "/odm/lib64/libmetadataHelper.so"},
        {missing, "/../odm/./lib64", missing + "/odm/lib64"},
        {missing, "relative/file", "relative/file"},
        {missing, "", ""},
    };
    for (const auto& c : cases) {
        qvplat::setSysRoot(c.root);
        EXPECT_EQ(c.expect, qvplat::sysPath(c.path)) << c.root << " + " << c.path;
    }
    EXPECT_EQ("", qvplat::sysPath(nullptr));
    qvplat::setSysRoot(top.path() + "/");
    EXPECT_EQ(top.path(), qvplat::sysRoot());
    qvplat::setSysRoot("");
    EXPECT_EQ("", qvplat::sysRoot());
}

// A tree copied from a device: its links lead where they lead on the device,
// with the root as "/", and never out of it.
TEST(SysPath, DevicePathsResolveWithinTheRoot) {
    qvtest::TempFolder top("syspath");
    ASSERT_TRUE(top.made());
    const fs::path base = fs::canonical(top.path());
    const std::string root = (base / "root").string();
    fs::create_directories(root + "/vendor/odm/etc");
    fs::create_directories(root + "/vendor/etc");
    fs::create_directories(base / "precious/etc");
    std::ofstream(base / "precious/lib.so") << "outside";
    std::ofstream(root + "/vendor/etc/plain.txt") << "inside";
    fs::create_directory_symlink("/vendor/odm", root + "/odm");
    fs::create_directory_symlink("../precious", root + "/up");
    fs::create_symlink("../../../user/y.txt", root + "/vendor/etc/y.txt");
    fs::create_symlink("../../precious/lib.so", root + "/vendor/lib.so");
    fs::create_directory_symlink("/data", root + "/data");

    const struct {
        const char* device;
        const char* expect;  // under the root; empty: not resolvable
        int error;
    } rows[] = {
        {"/odm/etc/x.json", "/vendor/odm/etc/x.json", 0},  // absolute link taken from the root
        {"/odm/etc/", "/vendor/odm/etc/", 0},
        {"/up/etc/x.json", "/precious/etc/x.json", 0},  // ".." stops at the root
        {"/../../precious/lib.so", "/precious/lib.so", 0},
        {"/vendor/etc/y.txt", "/user/y.txt", 0},  // the last name a link to nothing yet
        {"/vendor/lib.so", "/precious/lib.so", 0},  // its target's namesake exists outside
        {"/vendor/etc/plain.txt", "/vendor/etc/plain.txt", 0},
        {"/new/vendor/camera/", "/new/vendor/camera/", 0},  // what does not exist is appended
        {"/", "/", 0},
        {"/data/vendor/camera/x", "", ELOOP},  // "/data -> /data" leads to itself
        {"/new/../etc/x", "", ENOENT},  // a folder that does not exist cannot be left
        {"/vendor/etc/plain.txt/x", "", ENOTDIR},
    };
    qvplat::setSysRoot(root);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        const qvplat::PathInRoot r = qvplat::pathInRoot(root, row.device);
        EXPECT_EQ(row.error, r.error);
        if (row.error == 0) {
            EXPECT_EQ(root + row.expect, r.path);
            EXPECT_EQ(root + row.expect, qvplat::sysPath(row.device));
        } else {
            EXPECT_EQ("/dev/null" + std::string(row.device), qvplat::sysPath(row.device));
        }
    }
    // What a plug-in writes through these paths stays in the root.
    fs::create_directories(root + "/precious");
    for (const char* device : {"/vendor/lib.so", "/up/lib.so", "/../precious/lib.so"}) {
        std::ofstream(qvplat::sysPath(device)) << "run";
    }
    EXPECT_EQ("outside", text(base / "precious/lib.so"));
    EXPECT_EQ("run", text(root + "/precious/lib.so"));
    qvplat::setSysRoot("");
    EXPECT_EQ("/odm/etc/x.json", qvplat::sysPath("/odm/etc/x.json"));
}

}  // namespace
