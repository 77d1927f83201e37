#include "offcamplugin/base/OfflineNodeKinds.h"

namespace offcam {

namespace {

constexpr const char* kSdkMarker = "InstanceSdk";
constexpr const char* kGainMapMarker = "InstanceGainmap";

}  // namespace

bool isSdkInstanceName(const std::string& instance) {
    return instance.find(kSdkMarker) != std::string::npos;
}

bool isGainMapInstanceName(const std::string& instance) {
    return instance.find(kGainMapMarker) != std::string::npos;
}

}  // namespace offcam
