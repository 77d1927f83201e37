#include "MountPoints.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "qvplat/SysPath.h"

namespace qvhost {

namespace {

// A mount point as the mount table writes it: space, tab, newline and
// backslash as three octal digits after a backslash.
std::string unescaped(const std::string& field) {
    const auto octal = [&field](size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// For systems whose statx tells neither the mount root nor the mount id:
// whether the process's mount table lists the entry as a mount point.
MountPoint listedInMountTable(int dirFd, const char* name, std::string& error) {
    const std::string folder = qvplat::pathOfDescriptor(dirFd);
    std::ifstream table("/proc/self/mountinfo");
    if (folder.empty() || !table) {
        error = "neither statx nor the mount table /proc/self/mountinfo says whether it is a mount point";
        return MountPoint::Unknown;
    }
    const std::string at = (folder == "/" ? std::string() : folder) + "/" + name;
    for (std::string line; std::getline(table, line);) {
        // mount id, parent id, device, root, mount point, ...
        std::istringstream fields(line);
        std::string field, point;
        for (int i = 0; i < 5 && fields >> field; ++i) point = field;
        if (unescaped(point) == at) return MountPoint::Yes;
    }
    return MountPoint::No;
}

}  // namespace

MountPoint mountPointAt(int dirFd, const char* name, std::string& error) {
    constexpr int kLook = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
    struct statx entry {};
    if (statx(dirFd, name, kLook, STATX_TYPE | STATX_MNT_ID, &entry) != 0) {
        error = std::strerror(errno);
        return MountPoint::Unknown;
    }
    if ((entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0 ? MountPoint::Yes : MountPoint::No;
    }
    struct statx folder {};
    if (statx(dirFd, "", kLook | AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &folder) != 0) {
        error = std::strerror(errno);
        return MountPoint::Unknown;
    }
    if ((entry.stx_mask & folder.stx_mask & STATX_MNT_ID) != 0) {
        return entry.stx_mnt_id != folder.stx_mnt_id ? MountPoint::Yes : MountPoint::No;
    }
    if (entry.stx_dev_major != folder.stx_dev_major || entry.stx_dev_minor != folder.stx_dev_minor) {
        return MountPoint::Yes;
    }
    return listedInMountTable(dirFd, name, error);
}

}  // namespace qvhost
