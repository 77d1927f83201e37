#include "HelperLibraries.h"

#include <filesystem>

#include "Scenario.h"
#include "qvplat/SysPath.h"

namespace qvhost {

namespace {

constexpr const char* kMetaHelperDevicePath = "/odm/lib64/libmetadataHelper.so";

// The variant's folder under the build's external-libs.
const char* metaHelperFolder(const std::string& variant) {
    if (variant == "present") return "metadatahelper";
    if (variant == "nullInstance") return "metadatahelper-null";
    if (variant == "noInstance") return "metadatahelper-noentry";
    return nullptr;
}

// The variant's folder; throws naming the file when there is no such variant.
const char* metaHelperFolder(const nlohmann::json& scenario, const std::string& file) {
    const nlohmann::json& v = scenario.at("metadataHelper");
    const char* folder = v.is_string() ? metaHelperFolder(v.get<std::string>()) : nullptr;
    if (folder == nullptr) {
        throw ScenarioError(file + ": \"metadataHelper\" must be \"present\", \"nullInstance\" or \"noInstance\"");
    }
    return folder;
}

}  // namespace

void checkHelperLibraries(const nlohmann::json& scenario, const std::string& file) {
    if (scenario.contains("metadataHelper")) metaHelperFolder(scenario, file);
}

void installHelperLibraries(const nlohmann::json& scenario, const std::string& file,
                            std::set<std::string>& givenFiles) {
    namespace fs = std::filesystem;
    if (!scenario.contains("metadataHelper")) return;
    const char* folder = metaHelperFolder(scenario, file);
    const fs::path built = fs::path(QVHOST_EXTERNAL_LIB_DIR) / folder / "libmetadataHelper.so";
    const fs::path target = qvplat::sysPath(kMetaHelperDevicePath);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (!fs::copy_file(built, target, fs::copy_options::overwrite_existing, ec)) {
        throw ScenarioError(file + ": cannot put " + built.string() + " in place: " + ec.message());
    }
    givenFiles.insert(kMetaHelperDevicePath);
}

}  // namespace qvhost
