#include "qvplat/SysPath.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace qvplat {
namespace {

// The kernel's own limit of links followed in one path.
constexpr int kLinkLimit = 40;

// A folder cannot lie under a device file: every open, mkdir and dlopen of a
// path below this one fails.
constexpr const char* kUnopenable = "/dev/null";

struct RootState {
    std::mutex lock;
    bool known = false;
    std::string root;
};

RootState& state() {
    // Never destroyed: paths are built from static destructors of plug-ins too.
    static RootState* s = new RootState;
    return *s;
}

// Drops trailing slashes, since the device path brings its own leading one: "/tmp/r//" becomes
// "/tmp/r", and "/" becomes empty.
std::string normalise(std::string root) {
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root == "/" ? std::string() : root;
}

// Caller holds the lock.
const std::string& currentRoot(RootState& s) {
    if (!s.known) {
        const char* env = getenv("QV_SYSROOT");
        s.root = normalise(env != nullptr ? env : "");
        s.known = true;
    }
    return s.root;
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (end > at) names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// The first count names as a path relative to the root; "." for none.
std::string join(const std::vector<std::string>& names, size_t count) {
    if (count == 0) return ".";
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) path += '/';
        path += names[i];
    }
    return path;
}

int openInRoot(int rootFd, const std::string& path) {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_IN_ROOT;
    // EAGAIN: a rename elsewhere under the root crossed the resolution of a "..".
    for (int tries = 0;; ++tries) {
        const long fd = syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN || tries == 8) return static_cast<int>(fd);
    }
}

// The target of the link name in folder dirFd; false with errno set otherwise.
bool readLinkAt(int dirFd, const std::string& name, std::string& target) {
    std::string buf(4096, '\0');
    const ssize_t n = readlinkat(dirFd, name.c_str(), buf.data(), buf.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) == buf.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.assign(buf.data(), static_cast<size_t>(n));
    return true;
}

// devicePath under a root folder that does not exist: there is no link to
// follow, so ".." at the top stays at the root and one after a name leaves a
// folder that does not exist.
PathInRoot underMissingRoot(const std::string& root, const std::string& devicePath) {
    PathInRoot r{root, 0};
    bool named = false;
    for (const std::string& name : split(devicePath)) {
        if (name == ".") continue;
        if (name == "..") {
            if (named) return PathInRoot{std::string(), ENOENT};
            continue;
        }
        r.path += '/';
        r.path += name;
        named = true;
    }
    if (!devicePath.empty() && devicePath.back() == '/' && r.path.back() != '/') r.path += '/';
    return r;
}

}  // namespace

RootPrefix resolveInRoot(int rootFd, const std::string& devicePath) {
    std::vector<std::string> names = split(devicePath);
    // Each round follows one link that leads to nothing yet: the kernel
    // refuses to open through it, so its target is put in its place.
    for (int round = 0; round <= kLinkLimit; ++round) {
        size_t n = names.size();
        int fd = -1;
        for (;;) {
            fd = openInRoot(rootFd, join(names, n));
            if (fd >= 0) break;
            if (errno != ENOENT || n == 0) return RootPrefix(errno);
            --n;
        }
        Descriptor held(fd);
        if (n == names.size()) return RootPrefix(std::move(held), {});
        const std::string& next = names[n];
        // The folder exists but not its "." or "..": it went meanwhile.
        if (next == "." || next == "..") return RootPrefix(ENOENT);
        struct stat st {};
        if (fstatat(fd, next.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return RootPrefix(errno);
            std::vector<std::string> missing;
            for (size_t i = n; i < names.size(); ++i) {
                // No folder can be left that does not exist.
                if (names[i] == "..") return RootPrefix(ENOENT);
                if (names[i] != ".") missing.push_back(names[i]);
            }
            return RootPrefix(std::move(held), std::move(missing));
        }
        if (!S_ISLNK(st.st_mode)) continue;  // made meanwhile: resolve again
        std::string target;
        if (!readLinkAt(fd, next, target)) return RootPrefix(errno);
        std::vector<std::string> through;
        if (target.empty() || target[0] != '/') through.assign(names.begin(), names.begin() + n);
        for (std::string& name : split(target)) through.push_back(std::move(name));
        through.insert(through.end(), names.begin() + n + 1, names.end());
        names = std::move(through);
    }
    return RootPrefix(ELOOP);
}

std::string pathOfDescriptor(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    for (size_t size = 4096; size <= (1u << 20); size *= 2) {
        std::string buf(size, '\0');
        const ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < buf.size()) return buf.substr(0, static_cast<size_t>(n));
    }
    errno = ENAMETOOLONG;
    return std::string();
}

PathInRoot pathInRoot(const std::string& root, const std::string& devicePath) {
    const int rootFd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        if (errno == ENOENT) return underMissingRoot(root, devicePath);
        return PathInRoot{std::string(), errno};
    }
    const RootPrefix prefix = resolveInRoot(rootFd, devicePath);
    close(rootFd);
    if (prefix.error() != 0) return PathInRoot{std::string(), prefix.error()};
    PathInRoot r{pathOfDescriptor(prefix.fd()), 0};
    if (r.path.empty()) return PathInRoot{std::string(), errno != 0 ? errno : ENOENT};
    for (const std::string& name : prefix.missing()) {
        if (r.path.back() != '/') r.path += '/';
        r.path += name;
    }
    if (!devicePath.empty() && devicePath.back() == '/' && r.path.back() != '/') r.path += '/';
    return r;
}

std::string sysPath(const char* devicePath) {
    if (devicePath == nullptr) {
        return std::string();
    }
    if (devicePath[0] != '/') {
        return devicePath;
    }
    const std::string root = sysRoot();
    if (root.empty()) {
        return devicePath;
    }
    const PathInRoot r = pathInRoot(root, devicePath);
    if (r.error == 0) {
        return r.path;
    }
    std::fprintf(stderr, "qvplat: the device path %s cannot be resolved within the root folder %s: %s\n",
                 devicePath, root.c_str(), std::generic_category().message(r.error).c_str());
    return kUnopenable + std::string(devicePath);
}

void setSysRoot(const std::string& root) {
    RootState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.root = normalise(root);
    // Set even for an empty root, so that currentRoot does not fall back to the environment.
    s.known = true;
}

std::string sysRoot() {
    RootState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return currentRoot(s);
}

}  // namespace qvplat
