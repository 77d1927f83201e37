#include <gtest/gtest.h>

#include "qvplat/SysPath.h"

namespace {

// Runs with QV_SYSROOT set and nothing calling setSysRoot first.
TEST(SysPathEnv, RootComesFromEnvironmentUntilSet) {
    EXPECT_EQ("/tmp/qv-sysroot-env", qvplat::sysRoot());
    EXPECT_EQ("/tmp/qv-sysroot-env/vendor/etc/camera/velora/",
              qvplat::sysPath("/vendor/etc/camera/velora/"));
    qvplat::setSysRoot("");
    EXPECT_EQ("/vendor/etc/camera/velora/", qvplat::sysPath("/vendor/etc/camera/velora/"));
}

}  // namespace
