// Whether an entry of a folder is a mount point: the emptying of an output
// folder never enters one, whatever is mounted there.
#pragma once

#include <string>

namespace qvhost {

enum class MountPoint { No, Yes, Unknown };

// What stands at name in the folder open at dirFd, taken from that folder
// itself: a mount point of any file system, a bind mount of the folder's own
// file system included, is Yes. Unknown when the system cannot tell; error
// then says why.
MountPoint mountPointAt(int dirFd, const char* name, std::string& error);

}  // namespace qvhost
