// Outside libraries that deliverables open by device path: qvhost puts the
// stand-in a scenario asks for under the root folder.
#pragma once

#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace qvhost {

// Refuses a "metadataHelper" that names no variant, naming the file.
void checkHelperLibraries(const nlohmann::json& scenario, const std::string& file);
// "metadataHelper": "present" | "nullInstance" | "noInstance" puts that
// variant of the metadata helper library at "/odm/lib64/libmetadataHelper.so"
// within the root folder set for device paths (omitted: no library, as on a
// device without one). Where it went within the root joins givenFiles, so the
// summary does not count it as written by the run.
void installHelperLibraries(const nlohmann::json& scenario, const std::string& file,
                            std::set<std::string>& givenFiles);

}  // namespace qvhost
