#include "RootFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Scenario.h"
#include "qvplat/Descriptor.h"
#include "qvplat/SysPath.h"

namespace qvhost {

namespace {

using qvplat::Descriptor;

std::string reason(int error) { return std::generic_category().message(error); }

// The root folder, as given (links in the given path itself are the user's).
Descriptor openRoot(const std::string& root) {
    Descriptor fd(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throw ScenarioError("cannot open the root folder " + root + ": " + reason(errno));
    return fd;
}

// Where devicePath leads within the root; throws with the kernel's reason.
qvplat::RootPrefix resolve(int rootFd, const std::string& root, const std::string& devicePath) {
    qvplat::RootPrefix prefix = qvplat::resolveInRoot(rootFd, devicePath);
    if (prefix.error() != 0) {
        throw ScenarioError("cannot be resolved within the root folder " + root + ": " + reason(prefix.error()));
    }
    return prefix;
}

// The device path of what fd is open on, from the root.
std::string devicePathOf(int rootFd, int fd) {
    const std::string top = qvplat::pathOfDescriptor(rootFd);
    const std::string path = qvplat::pathOfDescriptor(fd);
    if (top.empty() || path.compare(0, top.size(), top) != 0) return path;
    const std::string rest = path.substr(top.size());
    if (rest.empty()) return "/";
    return rest[0] == '/' ? rest : path;
}

// Makes each name as a folder in the one before it, the first in dir, and
// answers the last; a name that is there already must be a folder, not a link.
Descriptor makeFolders(int dir, const std::vector<std::string>& names, size_t count, const std::string& root) {
    Descriptor current(fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (current.get() < 0) throw ScenarioError("cannot open a folder in " + root + ": " + reason(errno));
    for (size_t i = 0; i < count; ++i) {
        const char* name = names[i].c_str();
        if (mkdirat(current.get(), name, 0755) != 0 && errno != EEXIST) {
            throw ScenarioError("cannot make the folder " + names[i] + " within the root folder " + root + ": " +
                                reason(errno));
        }
        Descriptor next(openat(current.get(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            throw ScenarioError("cannot open the folder " + names[i] + " within the root folder " + root + ": " +
                                reason(errno));
        }
        current = std::move(next);
    }
    return current;
}

void writeAll(int fd, const std::string& content, const std::string& where) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ScenarioError("cannot write " + where + ": " + reason(errno));
        done += static_cast<size_t>(n);
    }
}

}  // namespace

void makeRootFolders(const std::string& root, const std::string& devicePath) {
    const Descriptor rootFd = openRoot(root);
    const qvplat::RootPrefix prefix = resolve(rootFd.get(), root, devicePath);
    if (prefix.missing().empty()) {
        struct stat st {};
        if (fstat(prefix.fd(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            throw ScenarioError("is no folder within the root folder " + root + " (at " +
                                devicePathOf(rootFd.get(), prefix.fd()) + ")");
        }
        return;
    }
    makeFolders(prefix.fd(), prefix.missing(), prefix.missing().size(), root);
}

std::string writeRootFile(const std::string& root, const std::string& devicePath, const std::string& content,
                          mode_t mode) {
    const Descriptor rootFd = openRoot(root);
    const qvplat::RootPrefix prefix = resolve(rootFd.get(), root, devicePath);
    Descriptor file;
    const std::vector<std::string>& missing = prefix.missing();
    if (missing.empty()) {
        // It exists: the file itself, or what its link leads to within the root.
        struct stat st {};
        if (fstat(prefix.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
            throw ScenarioError(std::string(S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file") +
                                " within the root folder " + root + " (at " +
                                devicePathOf(rootFd.get(), prefix.fd()) + ")");
        }
        // Reopened through its descriptor, so the path is not walked again.
        const std::string self = "/proc/self/fd/" + std::to_string(prefix.fd());
        file = Descriptor(open(self.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    } else {
        const Descriptor folder = makeFolders(prefix.fd(), missing, missing.size() - 1, root);
        file = Descriptor(openat(folder.get(), missing.back().c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, mode));
    }
    if (file.get() < 0) {
        throw ScenarioError("cannot open it within the root folder " + root + ": " + reason(errno));
    }
    const std::string written = devicePathOf(rootFd.get(), file.get());
    writeAll(file.get(), content, root + written);
    return written;
}

std::vector<std::string> filesUnderRoot(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    // The iterator enters no linked folder; a linked file is no regular file here.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kindError;
        if (it->symlink_status(kindError).type() == fs::file_type::regular) {
            files.push_back("/" + it->path().lexically_relative(root).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace qvhost
