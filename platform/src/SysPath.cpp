/*
 * Prefixes absolute device paths with one process-wide root. Every access to the root takes the
 * state's lock, and the environment is read only if no root has been set by then.
 */
#include "qvplat/SysPath.h"

#include <cstdlib>
#include <mutex>

namespace qvplat {
namespace {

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

}  // namespace

std::string sysPath(const char* devicePath) {
    if (devicePath == nullptr) {
        return std::string();
    }
    if (devicePath[0] != '/') {
        return devicePath;
    }
    RootState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return currentRoot(s) + devicePath;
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
