#include "HelperLibraries.h"

#include <fstream>
#include <iterator>

#include "RootFiles.h"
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
    if (!scenario.contains("metadataHelper")) return;
    const char* folder = metaHelperFolder(scenario, file);
    const std::string built = std::string(QVHOST_EXTERNAL_LIB_DIR) + "/" + folder + "/libmetadataHelper.so";
    std::ifstream in(built, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in || bytes.empty()) throw ScenarioError(file + ": cannot read " + built);
    try {
        givenFiles.insert(writeRootFile(qvplat::sysRoot(), kMetaHelperDevicePath, bytes, 0755));
    } catch (const ScenarioError& e) {
        throw ScenarioError(file + ": cannot put " + built + " at " + kMetaHelperDevicePath + ": " + e.what());
    }
}

}  // namespace qvhost
