// What qvhost writes under a run's root folder: each device path resolves
// within the root as on the device (qvplat::resolveInRoot: an absolute link
// target starts at the root, ".." stops there), and the folders and the file
// are made through descriptors opened within it, so nothing outside the root
// is written, whatever links a given root holds.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qvhost {

// Makes the folders of devicePath that do not exist yet within root. Throws
// ScenarioError with the reason when the path cannot be resolved within the
// root or is no folder.
void makeRootFolders(const std::string& root, const std::string& devicePath);

// Writes content to devicePath within root, making the folders it lacks; a new
// file gets mode. A link as its last name is followed within the root, as on
// the device: what it leads to there is written. Answers the device path of
// the file written (where the links led, from the root). Throws ScenarioError
// with the reason when the path cannot be resolved within the root, names a
// folder or something other than a file, or cannot be written.
std::string writeRootFile(const std::string& root, const std::string& devicePath, const std::string& content,
                          mode_t mode);

// The device paths of the regular files under root, found without following
// any link, sorted.
std::vector<std::string> filesUnderRoot(const std::string& root);

}  // namespace qvhost
