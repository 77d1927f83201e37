/*
 * Loads the tuning file into one JSON document while the singleton is built, then serves lookups
 * from it. A load that fails leaves the document null, and the lookups test for that or fall back
 * on their own. Conversion errors are caught and logged inside each lookup, so callers see only
 * the result or the value they had.
 */
#include "utils/JsonUtils.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "qvplat/SysPath.h"
#include "sdk/QvLog.h"

namespace {

constexpr const char* kOdmConfigDir = "/odm/etc/camera/velora/";
constexpr const char* kVendorConfigDir = "/vendor/etc/camera/velora/";

struct UltraHdrField {
    const char* key;
    int32_t UltraHdrConfigInfo::*field;
};

// Pairs each JSON key with the member it fills, so one loop reads the whole struct. A new setting
// needs a row here as well as its member.
constexpr UltraHdrField kUltraHdrFields[] = {
    {"histstepx", &UltraHdrConfigInfo::histstepx},
    {"histstepy", &UltraHdrConfigInfo::histstepy},
    {"brightRatio", &UltraHdrConfigInfo::brightRatio},
    {"evAnchor1", &UltraHdrConfigInfo::evAnchor1},
    {"evTarget1", &UltraHdrConfigInfo::evTarget1},
    {"evAnchor2", &UltraHdrConfigInfo::evAnchor2},
    {"evTarget2", &UltraHdrConfigInfo::evTarget2},
    {"evTargetLuxTh", &UltraHdrConfigInfo::evTargetLuxTh},
    {"normADRCKnee", &UltraHdrConfigInfo::normADRCKnee},
    {"normADRCLux", &UltraHdrConfigInfo::normADRCLux},
    {"luxIdxAnc1", &UltraHdrConfigInfo::luxIdxAnc1},
    {"luxIdxG1", &UltraHdrConfigInfo::luxIdxG1},
    {"luxIdxAnc2", &UltraHdrConfigInfo::luxIdxAnc2},
    {"luxIdxHG2", &UltraHdrConfigInfo::luxIdxHG2},
    {"luxIdxLG2", &UltraHdrConfigInfo::luxIdxLG2},
};

}  // namespace

JsonUtils& JsonUtils::getInstance() {
    // A function-local static is built once even when several threads arrive together, so no
    // caller gets the instance before the parse has ended.
    static JsonUtils instance;
    return instance;
}

// The document starts as JSON null, for which empty() is true; that is how the lookups recognise a
// failed load.
JsonUtils::JsonUtils() : mJsonData(nullptr) {
    getDataFromJsonFile();
}

// Returns the path without the qvplat::sysPath() mapping, which the caller applies when it opens
// the file.
const char* JsonUtils::getConfigPath() {
    if (access(qvplat::sysPath(kOdmConfigDir).c_str(), F_OK) == 0) {
        return kOdmConfigDir;
    }
    return kVendorConfigDir;
}

void JsonUtils::getDataFromJsonFile() {
    std::lock_guard<std::mutex> guard(mMutex);

    // The longer folder has 26 characters and the file name 22, so the path needs 49 bytes with
    // its NUL.
    char path[64];
    std::snprintf(path, sizeof(path), "%schiofflinesetting.json", getConfigPath());

    std::ifstream file(qvplat::sysPath(path));
    if (!file.is_open()) {
        QVLOGE(qvdebug::kGroupOffline, "open chiofflinesetting.json failed!");
        file.close();
    }
    // The last two arguments turn on exceptions and let the file contain comments. When the parse
    // throws, the assignment does not happen and the document stays null.
    try {
        // A stream that did not open fails here as well.
        mJsonData = nlohmann::json::parse(file, nullptr, true, true);
    } catch (const nlohmann::json::exception& e) {
        file.close();
        QVLOGE(qvdebug::kGroupOffline, "json parse file: chiofflinesetting failed ,error: %s!",
               e.what());
    }
    file.close();
}

bool JsonUtils::getUltraHdrConfigInfoFromJsonData(UltraHdrConfigInfo& info) {
    if (mJsonData.empty()) {
        QVLOGE(qvdebug::kGroupOffline, "chiofflinesetting json data is null!");
        return false;
    }
    if (mJsonData.contains("UltraHdr")) {
        for (const UltraHdrField& f : kUltraHdrFields) {
            // The try sits inside the loop so that one bad field is logged and the remaining ones
            // are still read.
            try {
                info.*f.field = mJsonData.at("UltraHdr").at(f.key).get<int32_t>();
            } catch (const nlohmann::json::exception& e) {
                QVLOGE(qvdebug::kGroupOffline, "json parse tag: %s failed ,error: %s!", f.key,
                       e.what());
            }
        }
    }
    // Also reached when "UltraHdr" is absent, so true does not mean that a field was filled.
    return true;
}

bool JsonUtils::getHWResourceConfigInfo(std::string section, std::string key) {
    if (mJsonData.empty()) {
        QVLOGE(qvdebug::kGroupOffline, "chiofflinesetting json data is null!");
        return true;
    }
    if (mJsonData.contains(section)) {
        try {
            // Only a JSON true or false converts to bool; a number such as 1 throws and ends as
            // false.
            return mJsonData.at(section).at(key).get<bool>();
        } catch (const nlohmann::json::exception& e) {
            QVLOGE(qvdebug::kGroupOffline, "json parse tag: %s failed ,error: %s!", key.c_str(),
                   e.what());
            return false;
        }
    }
    return false;
}

bool JsonUtils::hasKey(const std::string& key) const {
    return mJsonData.is_object() && mJsonData.contains(key);
}

template <typename T>
void JsonUtils::getValueFromJsonData(std::string key, T& out, T defaultValue) {
    // A null document contains no key, so after a failed load the caller gets the default.
    if (mJsonData.contains(key)) {
        try {
            mJsonData.at(key).get_to(out);
        } catch (const nlohmann::json::exception& e) {
            QVLOGE(qvdebug::kGroupOffline, "json parse tag: %s failed ,error: %s!", key.c_str(),
                   e.what());
        }
        return;
    }
    out = defaultValue;
}

// The template body is visible only in this source, so another T needs its own instantiation here
// to link.
template void JsonUtils::getValueFromJsonData<bool>(std::string, bool&, bool);
template void JsonUtils::getValueFromJsonData<uint8_t>(std::string, uint8_t&, uint8_t);
