#include "OutputFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "Scenario.h"

namespace fs = std::filesystem;

namespace qvhost {

namespace {

constexpr const char kMarkerText[] =
    "qvhost made this folder for a scenario's outputs and empties it before each run of that scenario.\n";

// "a/b/" and "a/b" are one folder.
fs::path trimmed(fs::path p) {
    if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
    return p;
}

// The longest part of the path that exists, with its links resolved, and the
// rest as given; error says why it could not be resolved.
fs::path realPath(const fs::path& abs, std::string& error) {
    fs::path head = abs, tail;
    for (;;) {
        char buf[PATH_MAX];
        if (realpath(head.c_str(), buf) != nullptr) return trimmed((fs::path(buf) / tail).lexically_normal());
        if (errno != ENOENT && errno != ENOTDIR) {
            error = std::strerror(errno);
            return fs::path();
        }
        if (head == head.root_path() || head.empty()) return trimmed(abs.lexically_normal());
        tail = tail.empty() ? head.filename() : head.filename() / tail;
        head = head.parent_path();
    }
}

bool within(const fs::path& p, const fs::path& folder) {
    if (p.empty() || folder.empty()) return false;
    return std::mismatch(folder.begin(), folder.end(), p.begin(), p.end()).first == folder.end();
}

class Fd {
public:
    explicit Fd(int fd) : mFd(fd) {}
    ~Fd() {
        if (mFd >= 0) close(mFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return mFd; }

private:
    int mFd;
};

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

// The marker as qvhost writes it: a plain file (no link) with its text.
bool bearsMarker(int dirFd) {
    Fd fd(openat(dirFd, kOutputMarker, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char buf[sizeof kMarkerText + 1];
    const ssize_t n = read(fd.get(), buf, sizeof buf);
    return n == ssize_t(sizeof kMarkerText - 1) && std::memcmp(buf, kMarkerText, size_t(n)) == 0;
}

bool writeMarker(int dirFd) {
    Fd fd(openat(dirFd, kOutputMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    const size_t bytes = sizeof kMarkerText - 1;
    return fd.get() >= 0 && write(fd.get(), kMarkerText, bytes) == ssize_t(bytes);
}

// Removes what the folder open at dirFd holds (its marker kept when keepMarker),
// by name relative to the folder: no link is followed, no folder of another
// file system than dev entered. The first thing left and why goes to left.
void removeContents(int dirFd, const std::string& path, dev_t dev, bool keepMarker, std::string& left) {
    std::vector<std::string> names;
    if (!entries(dirFd, names)) {
        if (left.empty()) left = path + " (" + std::strerror(errno) + ")";
        return;
    }
    for (const std::string& name : names) {
        if (keepMarker && name == kOutputMarker) continue;
        const std::string at = path + "/" + name;
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (left.empty()) left = at + " (" + std::strerror(errno) + ")";
            continue;
        }
        int flags = 0;
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != dev) {
                if (left.empty()) left = at + " (on another file system)";
                continue;
            }
            Fd sub(openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.get() < 0) {
                if (left.empty()) left = at + " (" + std::strerror(errno) + ")";
                continue;
            }
            removeContents(sub.get(), at, dev, false, left);
            flags = AT_REMOVEDIR;
        }
        if (unlinkat(dirFd, name.c_str(), flags) != 0 && left.empty()) left = at + " (" + std::strerror(errno) + ")";
    }
}

std::string notMade(const std::string& path, const char* what, const char* so) {
    return "qvhost did not make " + path + " (" + what + "), so it " + so;
}

// What stands at an output path: why it may not be used (empty when it may),
// and whether it is a folder that bears the marker.
struct Look {
    std::string refusal;
    bool marked = false;
};

// The folder open at fd, or what the failure to open it (openErrno) says.
Look lookAt(const std::string& path, int fd, int openErrno) {
    Look look;
    if (fd < 0) {
        if (openErrno == ENOENT) return look;
        struct stat st {};
        const bool there = lstat(path.c_str(), &st) == 0;
        if (there && S_ISLNK(st.st_mode)) {
            look.refusal = notMade(path, "a link", "neither follows nor removes it");
        } else if (there && !S_ISDIR(st.st_mode)) {
            look.refusal = notMade(path, "a file, not a folder", "does not replace it");
        } else {
            look.refusal = "cannot open the output folder " + path + ": " + std::strerror(openErrno);
        }
        return look;
    }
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
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

ResolvedPath resolvePath(const std::string& path) {
    ResolvedPath r;
    r.text = path;
    std::error_code ec;
    const fs::path abs = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), ec);
    if (ec) {
        r.error = ec.message();
        return r;
    }
    r.given = trimmed(abs.lexically_normal());
    r.resolved = realPath(abs, r.error);
    return r;
}

bool inside(const ResolvedPath& p, const ResolvedPath& folder) {
    return within(p.given, folder.given) || within(p.resolved, folder.resolved);
}

bool isSystemRoot(const ResolvedPath& p) {
    return p.given == p.given.root_path() || (!p.resolved.empty() && p.resolved == p.resolved.root_path());
}

std::string outputFolderRefusal(const std::string& path) {
    Fd fd(openFolder(path));
    return lookAt(path, fd.get(), errno).refusal;
}

void prepareOutputFolder(const std::string& path) {
    int fd = openFolder(path);
    if (fd < 0 && errno == ENOENT) {
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec) throw ScenarioError("cannot make the output folder " + path + ": " + ec.message());
        fd = openFolder(path);
    }
    Fd folder(fd);
    const Look look = lookAt(path, folder.get(), errno);
    if (!look.refusal.empty()) throw ScenarioError(look.refusal);
    if (folder.get() < 0) throw ScenarioError("cannot open the output folder " + path);
    if (!look.marked) {
        // Empty (just made or found so): it is qvhost's from now on.
        if (!writeMarker(folder.get())) {
            throw ScenarioError("cannot mark the output folder " + path + ": " + std::strerror(errno));
        }
        return;
    }
    struct stat st {};
    if (fstat(folder.get(), &st) != 0) {
        throw ScenarioError("cannot look at the output folder " + path + ": " + std::strerror(errno));
    }
    std::string left;
    removeContents(folder.get(), path, st.st_dev, true, left);
    if (!left.empty()) throw ScenarioError("cannot empty the output folder " + path + ": left " + left);
}

}  // namespace qvhost
