// The folders a call of qvhost writes to and empties, and the paths it reads
// that must not lie in them. qvhost removes only what it made: each output
// folder it makes bears a marker file, and only such a folder is emptied.
#pragma once

#include <string>
#include <vector>

#include "ResolvedPath.h"

namespace qvhost {

// Written into each output folder as it is made; its content is checked too.
constexpr const char* kOutputMarker = ".qvhost-output";

// Looks at an output folder before any scenario of the call runs, and holds
// it for the call: opened (a link at the path is not followed) and locked
// against other calls of qvhost until this one ends. Says why the call may
// not use it, one line a fault, nothing when it may: it may be absent, an
// empty folder or a folder that bears the marker; not anything else (a link,
// a file, a folder without the marker), nor a folder another call holds.
// In a marked folder, each mount point, each folder of another file system
// and each folder that cannot be read is named: the emptying would not
// enter it.
std::vector<std::string> lookAtOutputFolder(const std::string& path);

// The output folder ready for a run: made with its marker when absent or
// empty, emptied when it bears the marker. It is the folder the look holds,
// or, absent then, the one made now, locked in turn. The emptying follows no
// link and enters no mount point and no other file system; each thing it
// leaves is named in the error. Throws ScenarioError when the folder may not
// be used.
void prepareOutputFolder(const std::string& path);

// How emptying the output folder of the scenario file `of` would reach p:
// "lies in the output folder ..." (p is the folder or lies in it, as given or
// as resolved) or "runs through <entry> in the output folder ..." (the way to
// p does, through a link there, say). Empty when it would not.
std::string emptyingReaches(const ResolvedPath& p, const ResolvedPath& folder, const std::string& of);

}  // namespace qvhost
