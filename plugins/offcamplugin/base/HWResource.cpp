/*
 * Asks a message service how much offline hardware is in use and passes the figure to the host
 * through its result callback. getHWResourceCountInfo filters by component name, then by the
 * settings, before it sends anything, and fills in a type and a count. updateResourceCountToQvhal
 * packs that pair into the fixed payload and drops counts below 1, so a failed query, carried as
 * 0, never reaches the host.
 */
#include "offcamplugin/base/HWResource.h"

#include <sys/time.h>

#include <variant>
#include <climits>
#include <exception>

#include "fastmessage/FastMessage.h"
#include "sdk/QvLog.h"
#include "utils/JsonUtils.h"

namespace hwres {

std::map<std::string, HWResourceType> jsonToTypeRows() {
    return {{kIPEFeature, HW_INSTANCE_IPE}};
}

namespace {

constexpr const char* kICPNumService = "service.icpnum.stats";
constexpr uint32_t kReplySuccess = 3;

// The reply is outside input: only a whole number from 0 to INT32_MAX is a
// count.
bool readCount(const fastmessage::message_arguments_t_& args, const std::string& key,
               uint64_t& count) {
    // The JSON accessors throw on a type mismatch; catching here turns that into an ordinary
    // failure. count is written only on success.
    try {
        if (!args.contains(key)) {
            QVLOGE(qvdebug::kGroupResource, "fastmessage reply has no %s", key.c_str());
            return false;
        }
        const nlohmann::json value = args.get<nlohmann::json>(key);
        // A non-negative number built from a signed int is not flagged unsigned, so its sign is
        // tested by value: 5 passes either way, while -1, 2.5 and "5" are refused.
        if (!value.is_number_integer() || (!value.is_number_unsigned() && value.get<int64_t>() < 0)) {
            QVLOGE(qvdebug::kGroupResource, "fastmessage reply %s is not a count: %s", key.c_str(),
                   value.dump().c_str());
            return false;
        }
        const unsigned long long n = args.get<unsigned long long>(key);
        if (n > static_cast<unsigned long long>(INT32_MAX)) {
            QVLOGE(qvdebug::kGroupResource, "fastmessage reply %s out of range: %llu", key.c_str(),
                   n);
            return false;
        }
        count = n;
        return true;
    } catch (const std::exception& e) {
        QVLOGE(qvdebug::kGroupResource, "fastmessage reply %s unreadable: %s", key.c_str(),
               e.what());
        return false;
    }
}

}  // namespace

std::string resourceCategory(const std::string& componentName) {
    const size_t dot = componentName.rfind('.');
    // Without a dot the empty result contains no "offline", so the caller below stops before any
    // query.
    if (dot == std::string::npos) {
        return std::string();
    }
    return componentName.substr(dot + 1);
}

void getHWResourceCountInfo(const std::string& nodeName, const std::string& componentName,
                            const std::string& instance, const std::string& type,
                            const std::string& key, HWResourceCountInfo& info,
                            SettingsReader settings) {
    const std::string category = resourceCategory(componentName);
    // Only the text after the last dot decides: "a.offlineipe" passes, "offline.ipe" does not.
    if (category.find("offline") == std::string::npos) {
        return;
    }

    // The reader is built on first use; here that can be inside the
    // session lock, the one place two locks nest.
    JsonUtils& reader = settings != nullptr ? settings() : JsonUtils::getInstance();
    const bool isUsed = reader.getHWResourceConfigInfo(instance, category);
    QVLOGD(qvdebug::kGroupOffline, "getValue for instance:%s isUsed:%d catagory:%s",
           nodeName.c_str(), isUsed ? 1 : 0, category.c_str());
    if (!isUsed) {
        return;
    }

    fastmessage::message_arguments_t_ args;
    args.set<std::string>("type", type);
    const fastmessage::message_sync_t_ sync = fastmessage::MESSAGE_SYNC;
    fastmessage::message_response_t_ response =
        fastmessage::request(kICPNumService, args, sync).get();

    // Stays 0 when the status is not success or readCount refuses the reply.
    uint64_t count = 0;
    if (response.status == kReplySuccess) {
        if (readCount(response.args, key, count)) {
            QVLOGI(qvdebug::kGroupResource, " getHWResourceCountInfo - currentICPNum %d",
                   static_cast<int>(count));
        }
    } else {
        QVLOGE(qvdebug::kGroupResource, "fastmessage status: %d",
               static_cast<int>(response.status));
    }

    // From here info is overwritten even after a failed query; only the two early returns leave it
    // alone.
    auto row = HWJsonToTypeMap.find(instance);
    if (row != HWJsonToTypeMap.end()) {
        info.type = row->second;
    } else {
        QVLOGE(qvdebug::kGroupResource, "jsonType:%s not found in HWJsonToTypeMap",
               instance.c_str());
        info.type = HW_INSTANCE_NONE;
    }
    // Lossless, since readCount admits nothing above INT32_MAX.
    info.count = static_cast<uint32_t>(count);
}

void updateResourceCountToQvhal(const QvaNodeInterface& nodeInterface, const std::string& nodeName,
                                HWResourceCountInfo info, AdjustType adjustType) {
    // The signed cast also drops counts from 0x80000000 up, which turn negative.
    if (static_cast<int32_t>(info.count) < 1 || nodeInterface.notifyResult == nullptr) {
        return;
    }

    struct timeval now = {};
    // With tv_sec 2 and tv_usec 500000 the value sent is 2000000 + 500 = 2000500.
    gettimeofday(&now, nullptr);
    // The host's clock format: whole seconds in microseconds plus the
    // microseconds in milliseconds.
    const uint64_t currentTime = static_cast<uint64_t>(now.tv_sec) * 1000000u +
                                 static_cast<uint64_t>(now.tv_usec) / 1000u;
    QVLOGI(qvdebug::kGroupOffline, "instance %s,hwResourceCountInfo.count:%d currentTime:%llu",
           nodeName.c_str(), static_cast<int>(info.count),
           static_cast<unsigned long long>(currentTime));

    HWResourceCountPayload payload;
    // The variant's number alone is ambiguous between its two enums, so the index goes along: the
    // "IPEFeature" row is sent as typeValue 1, typeIndex 1.
    payload.typeValue = std::visit([](auto t) { return static_cast<uint32_t>(t); }, info.type);
    payload.typeIndex = static_cast<uint32_t>(info.type.index());
    payload.adjustType = static_cast<uint32_t>(adjustType);
    payload.currentTime = currentTime;
    payload.count = info.count;

    QvaResultCbInfo result;
    // payload and result live on this stack frame, so the pointers are valid only until
    // notifyResult returns.
    result.payload = &payload;
    nodeInterface.notifyResult(nodeInterface.owner, kResultHWResourceCount, &result);
}

}  // namespace hwres
