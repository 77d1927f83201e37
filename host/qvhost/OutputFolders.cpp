#include "OutputFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "MountPoints.h"
#include "Scenario.h"
#include "qvplat/Descriptor.h"

namespace fs = std::filesystem;

namespace qvhost {

namespace {

using qvplat::Descriptor;

constexpr const char kMarkerText[] =
    "qvhost made this folder for a scenario's outputs and empties it before each run of that scenario.\n";

// The output folders this call holds, open and locked. The lock goes with
// the process, so a call ended any way frees them.
std::map<std::string, Descriptor>& heldFolders() {
    static std::map<std::string, Descriptor> held;
    return held;
}

// The names a folder holds, "." and ".." left out; false when it cannot be read.
bool entries(int dirFd, std::vector<std::string>& names) {
    const int copy = dup(dirFd);
    DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
    if (d == nullptr) {
        if (copy >= 0) close(copy);
        return false;
    }
    // The copy shares the folder's read position: from the start each time.
    rewinddir(d);
    errno = 0;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    const bool read = errno == 0;
    closedir(d);
    return read;
}

// The marker as qvhost writes it: a plain file, not a link, with its text.
// What stands there is looked at before it is opened: opening a fifo would
// wait for a writer, and a device may act on being opened.
bool bearsMarker(int dirFd) {
    struct stat st {};
    if (fstatat(dirFd, kOutputMarker, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    Descriptor fd(openat(dirFd, kOutputMarker, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char buf[sizeof kMarkerText + 1];
    const ssize_t n = read(fd.get(), buf, sizeof buf);
    return n == ssize_t(sizeof kMarkerText - 1) && std::memcmp(buf, kMarkerText, size_t(n)) == 0;
}

bool writeMarker(int dirFd) {
    Descriptor fd(openat(dirFd, kOutputMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    const size_t bytes = sizeof kMarkerText - 1;
    return fd.get() >= 0 && write(fd.get(), kMarkerText, bytes) == ssize_t(bytes);
}

// What the emptying leaves: a mount point or a folder of another file
// system, which it does not enter, or what it could not look at or remove.
struct Left {
    enum Kind { kMountPoint, kOtherFileSystem, kFault } kind;
    std::string path;
    std::string why;  // the fault's
};

// Empties the folder open at dirFd (its marker kept when keepMarker), or,
// when remove is false, only finds what the emptying would leave. Works by
// name relative to the folder: no link is followed, no mount point and no
// folder of another file system than dev is entered.
void sweep(int dirFd, const std::string& path, dev_t dev, bool keepMarker, bool remove, std::vector<Left>& left) {
    std::vector<std::string> names;
    if (!entries(dirFd, names)) {
        left.push_back({Left::kFault, path, std::strerror(errno)});
        return;
    }
    for (const std::string& name : names) {
        if (keepMarker && name == kOutputMarker) continue;
        const std::string at = path + "/" + name;
        std::string why;
        const MountPoint mount = mountPointAt(dirFd, name.c_str(), why);
        if (mount != MountPoint::No) {
            left.push_back({mount == MountPoint::Yes ? Left::kMountPoint : Left::kFault, at, why});
            continue;
        }
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            left.push_back({Left::kFault, at, std::strerror(errno)});
            continue;
        }
        int flags = 0;
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != dev) {
                left.push_back({Left::kOtherFileSystem, at, ""});
                continue;
            }
            Descriptor sub(openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (sub.get() < 0) {
                left.push_back({Left::kFault, at, std::strerror(errno)});
                continue;
            }
            const size_t leftBefore = left.size();
            sweep(sub.get(), at, dev, false, remove, left);
            // What it left inside is named; the folder holding it stays.
            if (left.size() != leftBefore) continue;
            flags = AT_REMOVEDIR;
        }
        if (remove && unlinkat(dirFd, name.c_str(), flags) != 0) left.push_back({Left::kFault, at, std::strerror(errno)});
    }
}

std::string notMade(const std::string& path, const char* what, const char* so) {
    return "qvhost did not make " + path + " (" + what + "), so it " + so;
}

std::string inUse(const std::string& path) {
    return "another call of qvhost is using the output folder " + path + ", so this one neither empties nor writes it";
}

// Why the output folder may not be used when it could not be opened
// (openErrno), empty when it is only absent.
std::string unopened(const std::string& path, int openErrno) {
    if (openErrno == ENOENT) return std::string();
    struct stat st {};
    const bool there = lstat(path.c_str(), &st) == 0;
    if (there && S_ISLNK(st.st_mode)) return notMade(path, "a link", "neither follows nor removes it");
    if (there && !S_ISDIR(st.st_mode)) return notMade(path, "a file, not a folder", "does not replace it");
    return "cannot open the output folder " + path + ": " + std::strerror(openErrno);
}

// Locks the folder for this call; why it could not, empty when it could.
std::string lock(const std::string& path, int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return std::string();
    if (errno == EWOULDBLOCK) return inUse(path);
    return "cannot lock the output folder " + path + ": " + std::strerror(errno);
}

// What stands at an output path: why it may not be used (empty when it may),
// and whether it is a folder that bears the marker.
struct Look {
    std::string refusal;
    bool marked = false;
};

Look lookAt(const std::string& path, int fd) {
    Look look;
    look.marked = bearsMarker(fd);
    if (look.marked) return look;
    std::vector<std::string> names;
    if (!entries(fd, names)) {
        look.refusal = "cannot read the output folder " + path + ": " + std::strerror(errno);
    } else if (!names.empty()) {
        look.refusal = notMade(path, (std::string("a folder without its marker file \"") + kOutputMarker + "\"").c_str(),
                               "does not empty it");
    }
    return look;
}

int openFolder(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

dev_t deviceOf(const std::string& path, int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        throw ScenarioError("cannot look at the output folder " + path + ": " + std::strerror(errno));
    }
    return st.st_dev;
}

}  // namespace

std::vector<std::string> lookAtOutputFolder(const std::string& path) {
    Descriptor fd(openFolder(path));
    if (fd.get() < 0) {
        const std::string why = unopened(path, errno);
        return why.empty() ? std::vector<std::string>() : std::vector<std::string>{why};
    }
    if (std::string why = lock(path, fd.get()); !why.empty()) return {why};
    const int folder = heldFolders().emplace(path, std::move(fd)).first->second.get();
    const Look look = lookAt(path, folder);
    if (!look.refusal.empty()) return {look.refusal};
    if (!look.marked) return {};
    std::vector<Left> left;
    sweep(folder, path, deviceOf(path, folder), true, false, left);
    std::vector<std::string> refusals;
    for (const Left& l : left) {
        const std::string what = l.kind == Left::kMountPoint        ? l.path + " is a mount point, which it does not enter"
                                 : l.kind == Left::kOtherFileSystem ? l.path + " is on another file system, which it does not enter"
                                                                    : "it cannot look into " + l.path + " (" + l.why + ")";
        refusals.push_back("qvhost does not empty the output folder " + path + ": " + what);
    }
    return refusals;
}

void prepareOutputFolder(const std::string& path) {
    auto held = heldFolders().find(path);
    if (held == heldFolders().end()) {
        // Absent when the call looked: made now, then locked as the look would.
        int fd = openFolder(path);
        if (fd < 0 && errno == ENOENT) {
            std::error_code ec;
            fs::create_directories(path, ec);
            if (ec) throw ScenarioError("cannot make the output folder " + path + ": " + ec.message());
            fd = openFolder(path);
        }
        Descriptor opened(fd);
        if (opened.get() < 0) {
            const int openErrno = errno;
            const std::string why = unopened(path, openErrno);
            throw ScenarioError(why.empty() ? "cannot open the output folder " + path + ": " + std::strerror(openErrno)
                                            : why);
        }
        if (std::string why = lock(path, opened.get()); !why.empty()) throw ScenarioError(why);
        held = heldFolders().emplace(path, std::move(opened)).first;
    }
    const int folder = held->second.get();
    const Look look = lookAt(path, folder);
    if (!look.refusal.empty()) throw ScenarioError(look.refusal);
    if (!look.marked) {
        // Empty (just made or found so): it is qvhost's from now on.
        if (!writeMarker(folder)) {
            throw ScenarioError("cannot mark the output folder " + path + ": " + std::strerror(errno));
        }
        return;
    }
    std::vector<Left> left;
    sweep(folder, path, deviceOf(path, folder), true, true, left);
    if (left.empty()) return;
    std::string named;
    for (const Left& l : left) {
        named += (named.empty() ? "" : ", ") + l.path + " (" +
                 (l.kind == Left::kMountPoint        ? "a mount point"
                  : l.kind == Left::kOtherFileSystem ? "on another file system"
                                                     : l.why) +
                 ")";
    }
    throw ScenarioError("cannot empty the output folder " + path + ": left " + named);
}

std::string emptyingReaches(const ResolvedPath& p, const ResolvedPath& folder, const std::string& of) {
    std::string how;
    if (inside(p, folder)) {
        how = "lies in";
    } else if (const fs::path entry = throughFolder(p, folder); !entry.empty()) {
        how = "runs through " + entry.string() + " in";
    } else {
        return std::string();
    }
    how += " the output folder " + folder.text + " of " + of + ", which its run empties";
    if (!folder.resolved.empty() && folder.resolved != folder.given) {
        how += " (" + folder.text + " resolves to " + folder.resolved.string() + ")";
    }
    return how;
}

}  // namespace qvhost
