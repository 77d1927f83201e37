// Report of the offline image-processing hardware in use.
//
// A node whose resource category is an offline one asks the HAL's message
// service for the current count and posts it to the host as result 0x82. The
// functions take everything from their arguments, so every offline base can
// call them for its own nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "QvaTypes.h"
// HWContextType, HWInstanceType, AdjustType, HWResourceCountInfo and the
// declaration of HWJsonToTypeMap.
#include "offcamplugin/base/OfflineTypes.h"

class JsonUtils;

// Payload of the 0x82 result as the host reads it.
struct HWResourceCountPayload {
    uint64_t reserved0 = 0;
    uint32_t typeValue = 0;
    uint32_t typeIndex = 0;  // 0 HWContextType, 1 HWInstanceType
    uint32_t adjustType = 0;
    uint32_t reserved20 = 0;
    uint64_t currentTime = 0;
    uint32_t count = 0;
    uint32_t reserved36 = 0;
    uint64_t reserved40 = 0;
};
static_assert(sizeof(HWResourceCountPayload) == 48, "0x82 payload is 48 bytes");
static_assert(offsetof(HWResourceCountPayload, typeValue) == 8);
static_assert(offsetof(HWResourceCountPayload, typeIndex) == 12);
static_assert(offsetof(HWResourceCountPayload, adjustType) == 16);
static_assert(offsetof(HWResourceCountPayload, currentTime) == 24);
static_assert(offsetof(HWResourceCountPayload, count) == 32);

constexpr uint32_t kResultHWResourceCount = 0x82;

// What the IPE report asks for.
constexpr const char* kIPEFeature = "IPEFeature";
constexpr const char* kICPNumRequest = "getICPNum";
constexpr const char* kICPNumKey = "ICPNum";

namespace hwres {

using SettingsReader = JsonUtils& (*)();

// The rows of HWJsonToTypeMap: "IPEFeature" -> HWInstanceType 1. The base's
// translation unit builds the table from them among its other load-time
// objects, so it exists before the adapter loader and outlives it.
std::map<std::string, HWResourceType> jsonToTypeRows();

// The text after the last '.' of the component name; "" without a '.'.
std::string resourceCategory(const std::string& componentName);

// Queries the count for `instance` when the node's category is an offline
// one the settings mark as using it; otherwise leaves info as it was.
// nodeName is only for the log. A malformed reply counts as 0.
void getHWResourceCountInfo(const std::string& nodeName, const std::string& componentName,
                            const std::string& instance, const std::string& type,
                            const std::string& key, HWResourceCountInfo& info,
                            SettingsReader settings = nullptr);

// Posts a count of at least 1 as result 0x82 through the node interface.
void updateResourceCountToQvhal(const QvaNodeInterface& nodeInterface, const std::string& nodeName,
                                HWResourceCountInfo info, AdjustType adjustType);

// The IPE report of a node, through its own (virtual) query and report.
template <class Node>
void updateIPECountInfoToQvhal(Node& node) {
    HWResourceCountInfo info;
    node.getHWResourceCountInfo(kIPEFeature, kICPNumRequest, kICPNumKey, info);
    node.updateResourceCountToQvhal(info, ADJUST_TYPE_REPORT);
}

}  // namespace hwres
