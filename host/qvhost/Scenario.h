// A scenario file: what qvhost loads, how it sets up the nodes, which frames
// it sends. See docs/scenarios.md.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "QvMetadata.h"
#include "QvaTypes.h"
#include "qvtest/Images.h"

namespace qvhost {

struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Tag values from JSON into a container; throws ScenarioError naming the tag.
void applyTags(QvMetadata& meta, const nlohmann::json& tags, const std::string& where);
std::shared_ptr<QvMetadata> makeMetadata(const nlohmann::json& tags, const std::string& where);
// A tag's values as text ("[1, 2]"), "absent" when the container lacks it.
std::string tagText(const QvMetadata* meta, const std::string& name);

QvaFrameInfo frameInfoFrom(const nlohmann::json& j, const std::string& where);
// A node's record, every key and value checked.
CreateInfo createInfoFrom(const nlohmann::json& node, const std::string& where);

// A frame's input or output image, checked (keys, sizes, the raw file and
// its size) without being made.
void checkInput(const nlohmann::json& spec, const std::string& baseDir, const std::string& where);
void checkOutput(const nlohmann::json& spec, const std::string& where);
// A late output buffer the host hands out (format, width, height), checked.
qvtest::ImageSpec hostOutputSpec(const nlohmann::json& spec, const std::string& where);

// The raw input files a scenario names, each as it is opened (relative to
// baseDir), found wherever the document has them, checked or not.
std::vector<std::string> rawInputFiles(const nlohmann::json& sc, const std::string& baseDir);

// An input image of a spec checkInput accepted: built-in pattern or raw
// file (its size checked again, as it may have changed since).
ImageParams makeInput(qvtest::ImageStore& store, const nlohmann::json& spec, const std::string& baseDir,
                      const std::string& where);
// An output buffer of a spec checkOutput accepted, all zero.
ImageParams makeOutput(qvtest::ImageStore& store, const nlohmann::json& spec, const std::string& where);

}  // namespace qvhost
