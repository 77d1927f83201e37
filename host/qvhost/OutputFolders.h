// The folders a call of qvhost writes to and empties, and the paths it reads
// that must not lie in them. qvhost removes only what it made: each output
// folder it makes bears a marker file, and only such a folder is emptied.
#pragma once

#include <filesystem>
#include <string>

namespace qvhost {

// Written into each output folder as it is made; its content is checked too.
constexpr const char* kOutputMarker = ".qvhost-output";

// A path as given (absolute, "." and ".." steps taken lexically) and as the
// system finds it (links resolved as far as it exists). error says why it
// could not be resolved (a link loop, a folder that cannot be read), and is
// empty when it could.
struct ResolvedPath {
    std::string text;
    std::filesystem::path given;
    std::filesystem::path resolved;
    std::string error;
};
ResolvedPath resolvePath(const std::string& path);

// Whether p is folder or lies in it, by the path as given or as resolved.
bool inside(const ResolvedPath& p, const ResolvedPath& folder);
// Whether the path resolves to the system's root folder.
bool isSystemRoot(const ResolvedPath& p);

// Why the output folder may not be used, empty when it may: absent, an empty
// folder, or a folder that bears the marker. A link at the path is refused
// (neither followed nor removed), as is anything else standing there.
std::string outputFolderRefusal(const std::string& path);

// The output folder ready for a run: made with its marker when absent or
// empty, emptied when it bears the marker. The emptying follows no link and
// does not cross into another file system; what it leaves is named in the
// error. Throws ScenarioError when the folder may not be used.
void prepareOutputFolder(const std::string& path);

}  // namespace qvhost
