// Reader of the offline tuning file "chiofflinesetting.json".
//
// One process-wide reader parses the file once, at the first getInstance(),
// and then answers typed lookups. The lookups take no lock: the document is
// written only while the instance is being built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

struct UltraHdrConfigInfo {
    int32_t histstepx;
    int32_t histstepy;
    int32_t brightRatio;
    int32_t evAnchor1;
    int32_t evTarget1;
    int32_t evAnchor2;
    int32_t evTarget2;
    int32_t evTargetLuxTh;
    int32_t normADRCKnee;
    int32_t normADRCLux;
    int32_t luxIdxAnc1;
    int32_t luxIdxG1;
    int32_t luxIdxAnc2;
    int32_t luxIdxHG2;
    int32_t luxIdxLG2;
};
static_assert(sizeof(UltraHdrConfigInfo) == 60, "UltraHdrConfigInfo is 15 int32 values");
static_assert(offsetof(UltraHdrConfigInfo, histstepx) == 0);
static_assert(offsetof(UltraHdrConfigInfo, histstepy) == 4);
static_assert(offsetof(UltraHdrConfigInfo, brightRatio) == 8);
static_assert(offsetof(UltraHdrConfigInfo, evAnchor1) == 12);
static_assert(offsetof(UltraHdrConfigInfo, evTarget1) == 16);
static_assert(offsetof(UltraHdrConfigInfo, evAnchor2) == 20);
static_assert(offsetof(UltraHdrConfigInfo, evTarget2) == 24);
static_assert(offsetof(UltraHdrConfigInfo, evTargetLuxTh) == 28);
static_assert(offsetof(UltraHdrConfigInfo, normADRCKnee) == 32);
static_assert(offsetof(UltraHdrConfigInfo, normADRCLux) == 36);
static_assert(offsetof(UltraHdrConfigInfo, luxIdxAnc1) == 40);
static_assert(offsetof(UltraHdrConfigInfo, luxIdxG1) == 44);
static_assert(offsetof(UltraHdrConfigInfo, luxIdxAnc2) == 48);
static_assert(offsetof(UltraHdrConfigInfo, luxIdxHG2) == 52);
static_assert(offsetof(UltraHdrConfigInfo, luxIdxLG2) == 56);

class JsonUtilsTestPeer;

class JsonUtils {
public:
    static JsonUtils& getInstance();

    ~JsonUtils() = default;
    JsonUtils(const JsonUtils&) = delete;
    JsonUtils& operator=(const JsonUtils&) = delete;

    // "/odm/etc/camera/velora/" when that folder exists, else
    // "/vendor/etc/camera/velora/". Only the folder is tested.
    const char* getConfigPath();

    // Fills info from the "UltraHdr" object; false (info untouched) when the
    // document is empty. A missing or unreadable field keeps its value.
    bool getUltraHdrConfigInfoFromJsonData(UltraHdrConfigInfo& info);

    // The boolean at section/key; true for an empty document, false for a
    // missing section or key.
    bool getHWResourceConfigInfo(std::string section, std::string key);

    // A top-level value, for T = bool and uint8_t. A key that is absent gives
    // defaultValue; a value that does not convert leaves out as it was.
    template <typename T>
    void getValueFromJsonData(std::string key, T& out, T defaultValue);

    // Whether the document holds the top-level key, whatever its value. The
    // typed lookup cannot tell: it writes its default for an absent key.
    bool hasKey(const std::string& key) const;

private:
    friend class JsonUtilsTestPeer;  // builds private readers over sandboxed files

    JsonUtils();

    // Reads and parses the file. Only the constructor may call it: the
    // lookups read the document without the lock.
    void getDataFromJsonFile();

    std::mutex mMutex;
    nlohmann::json mJsonData;
};
