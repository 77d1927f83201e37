// Device paths ("/data/vendor/camera/...", "/odm/etc/...", "/vendor/etc/...",
// "/odm/lib64/...") stay literal in the code; every access, open, mkdir or
// dlopen of one goes through sysPath, so a test run can move them under a
// folder of its own.
#ifndef QV_PLATFORM_SYSPATH_H
#define QV_PLATFORM_SYSPATH_H

#include <string>

namespace qvplat {

// The root folder followed by devicePath when a root is set and devicePath is
// absolute; devicePath unchanged otherwise (as on the device). Null gives "".
std::string sysPath(const char* devicePath);

// Replaces the root; "" removes it. Until the first call of setSysRoot the
// root is the environment variable QV_SYSROOT, read at first use.
void setSysRoot(const std::string& root);

std::string sysRoot();

}  // namespace qvplat

#endif  // QV_PLATFORM_SYSPATH_H
