// Device paths ("/data/vendor/camera/...", "/odm/etc/...", "/vendor/etc/...",
// "/odm/lib64/...") stay literal in the code; every access, open, mkdir or
// dlopen of one goes through sysPath, so a test run can move them under a
// folder of its own.
//
// Under a root folder a device path resolves as on the device with that
// folder as its "/": an absolute link target starts at the root and ".."
// stops there (openat2 with RESOLVE_IN_ROOT). A tree copied from a device,
// with links such as "/odm -> /vendor/odm", so stays inside its root.
#ifndef QV_PLATFORM_SYSPATH_H
#define QV_PLATFORM_SYSPATH_H

#include <string>
#include <utility>
#include <vector>

#include "qvplat/Descriptor.h"

namespace qvplat {

// With no root set, or a relative devicePath: devicePath unchanged (as on the
// device). Otherwise the path devicePath has within the root: the real path
// of its longest existing part, then the names that do not exist yet (a
// trailing "/" kept). A root folder that does not exist holds no links: the
// path is then taken as written under it. Where devicePath cannot be resolved
// within the root, the reason goes to stderr and the answer is a path under
// /dev/null, which no open, mkdir or dlopen accepts. Null gives "".
std::string sysPath(const char* devicePath);

// Replaces the root; "" removes it. Until the first call of setSysRoot the
// root is the environment variable QV_SYSROOT, read at first use.
void setSysRoot(const std::string& root);

std::string sysRoot();

// The longest existing part of a device path within a root folder, and the
// names after it. Move-only; closes its descriptor.
class RootPrefix {
public:
    RootPrefix() = default;
    RootPrefix(Descriptor fd, std::vector<std::string> missing) : mFd(std::move(fd)), mMissing(std::move(missing)) {}
    explicit RootPrefix(int error) : mError(error) {}

    // An O_PATH descriptor of the longest existing part; -1 on error.
    int fd() const { return mFd.get(); }
    // The names after it, none of which exists: plain names only, without
    // "." or ".." (a ".." after a missing folder is an error, as on the device).
    const std::vector<std::string>& missing() const { return mMissing; }
    // 0, or the errno that stopped the resolution (ELOOP, ENAMETOOLONG,
    // ENOTDIR, EACCES, ...).
    int error() const { return mError; }

private:
    Descriptor mFd;
    std::vector<std::string> mMissing;
    int mError = 0;
};

// Resolves devicePath, taken from the root whether or not it starts with "/",
// within the folder open at rootFd. Every link on the way is followed within
// the root, the last one too, including a link that leads to nothing yet:
// its target's own folder is then the existing part.
RootPrefix resolveInRoot(int rootFd, const std::string& devicePath);

// The path of what fd is open on, read from /proc/self/fd; "" when unknown.
std::string pathOfDescriptor(int fd);

// What sysPath answers for devicePath under root, with the errno that stopped
// the resolution (0 when it resolved; the path is then valid).
struct PathInRoot {
    std::string path;
    int error = 0;
};
PathInRoot pathInRoot(const std::string& root, const std::string& devicePath);

}  // namespace qvplat

#endif  // QV_PLATFORM_SYSPATH_H
