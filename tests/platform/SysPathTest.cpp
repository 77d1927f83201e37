/*
 * Checks how a root directory is put before absolute device paths, and that relative, empty and
 * null paths get no root.
 */
#include <gtest/gtest.h>

#include "qvplat/SysPath.h"

namespace {

// Trailing slashes of the root are dropped when joining, so a root of "/" acts like no root.
TEST(SysPath, RootPrefixesAbsoluteDevicePaths) {
    const struct {
        const char* root;
        const char* path;
        const char* expect;
    } cases[] = {
        {"", "/data/vendor/camera/x.xml", "/data/vendor/camera/x.xml"},
        {"/", "/odm/etc/camera/", "/odm/etc/camera/"},
        {"/tmp/sb", "/odm/etc/camera/velora/", "/tmp/sb/odm/etc/camera/velora/"},
        {"/tmp/sb///", "/odm/lib64/libmetadataHelper.so", "/tmp/sb/odm/lib64/libmetadataHelper.so"},
        {"/tmp/sb", "relative/file", "relative/file"},
        {"/tmp/sb", "", ""},
    };
    for (const auto& c : cases) {
        qvplat::setSysRoot(c.root);
        EXPECT_EQ(c.expect, qvplat::sysPath(c.path)) << c.root << " + " << c.path;
    }
    EXPECT_EQ("", qvplat::sysPath(nullptr));
    qvplat::setSysRoot("/tmp/sb/");
    EXPECT_EQ("/tmp/sb", qvplat::sysRoot());
    // The root is process-wide, so it is put back to empty.
    qvplat::setSysRoot("");
    EXPECT_EQ("", qvplat::sysRoot());
}

}  // namespace
