#include "ResolvedPath.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace qvhost {

namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

// "a/b/" and "a/b" are one folder.
fs::path trimmed(fs::path p) {
    if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
    return p;
}

bool within(const fs::path& p, const fs::path& folder) {
    if (p.empty() || folder.empty()) return false;
    return std::mismatch(folder.begin(), folder.end(), p.begin(), p.end()).first == folder.end();
}

// Pushes the parts of p so that the first comes off the back first.
void pushParts(const fs::path& p, std::vector<std::string>& todo) {
    std::vector<std::string> parts;
    for (const fs::path& part : p.relative_path()) parts.push_back(part.string());
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// Resolves the absolute path step by step from the system's root, as the
// system does: a link's target takes its place, ".." leaves the real folder
// reached so far. realpath() would say neither which entries the way passes
// nor how far a path too long to resolve got.
void walk(const fs::path& abs, ResolvedPath& r) {
    std::vector<std::string> todo;
    pushParts(abs, todo);
    fs::path at = "/";
    bool exists = true;
    int links = 0;
    while (!todo.empty()) {
        const std::string part = std::move(todo.back());
        todo.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            at = at.parent_path();
            continue;
        }
        const fs::path entry = at / part;
        if (!exists) {
            at = entry;
            continue;
        }
        r.through.push_back(entry);
        struct stat st {};
        if (lstat(entry.c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                r.error = std::strerror(errno);
                return;
            }
            // What does not exist yet is taken as given.
            exists = false;
            at = entry;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            at = entry;
            continue;
        }
        if (++links > kMaxLinks) {
            r.error = std::strerror(ELOOP);
            return;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(entry.c_str(), target.data(), target.size());
        if (n < 0) {
            r.error = std::strerror(errno);
            return;
        }
        target.resize(size_t(n));
        if (fs::path(target).is_absolute()) at = "/";
        pushParts(target, todo);
    }
    if (at.native().size() >= PATH_MAX) {
        r.error = std::strerror(ENAMETOOLONG);
        return;
    }
    r.resolved = at;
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
    walk(abs, r);
    return r;
}

bool inside(const ResolvedPath& p, const ResolvedPath& folder) {
    return within(p.given, folder.given) || within(p.resolved, folder.resolved);
}

fs::path throughFolder(const ResolvedPath& p, const ResolvedPath& folder) {
    for (const fs::path& entry : p.through) {
        if (entry != folder.resolved && within(entry, folder.resolved)) return entry;
    }
    return fs::path();
}

bool isSystemRoot(const ResolvedPath& p) {
    return p.given == p.given.root_path() || (!p.resolved.empty() && p.resolved == p.resolved.root_path());
}

}  // namespace qvhost
