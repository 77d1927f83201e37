// A path of the call as given and as the system finds it, link by link, so
// that it can be compared with the folders the call empties.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qvhost {

// A path as given (absolute, "." and ".." steps taken lexically) and as the
// system finds it: resolved link by link as far as it exists, the rest as
// given. through holds every entry the resolution passes (each link, and
// each folder on the way), in the real folder that holds it. error says why
// it could not be resolved (a link loop, a real path over the system's path
// limit, a folder that cannot be read), and is empty when it could.
struct ResolvedPath {
    std::string text;
    std::filesystem::path given;
    std::filesystem::path resolved;
    std::vector<std::filesystem::path> through;
    std::string error;
};
ResolvedPath resolvePath(const std::string& path);

// Whether p is folder or lies in it, by the path as given or as resolved.
bool inside(const ResolvedPath& p, const ResolvedPath& folder);
// The first entry on p's way that lies in folder (not the folder itself):
// emptying the folder would remove it. Empty when there is none.
std::filesystem::path throughFolder(const ResolvedPath& p, const ResolvedPath& folder);
// Whether the path is the system's root folder, as given or as resolved.
bool isSystemRoot(const ResolvedPath& p);

}  // namespace qvhost
