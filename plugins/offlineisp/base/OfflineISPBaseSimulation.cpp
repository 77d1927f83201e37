// Simulation (read-back) steps of the offline ISP base: the shared steps and
// files over the node's own operations, no AI-scene file, and the
// anchor-order replay.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <tinyxml2.h>

#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineNodeDumps.h"
#include "offlineisp/base/OfflineISPBase.h"
#include "qvplat/SysPath.h"
#include "sdk/QvLog.h"

namespace {

// Replays recorded values into a request's metadata, or writes them out, as the dump flag tells
// each step. The lens-shading, face, astral and ell-face steps pass the node to a shared runner,
// while the file members beside them read or write a single record at a given path. The anchor
// step is done here in full: load the XML, parse one integer, store it under the anchor tag.
// simulationForOfflineISP chains the steps over the same metadata, leaving out lens shading, which
// has to be called separately.
constexpr const char* kAnchorFile = "/data/vendor/camera/simulation_anchor_data.xml";
constexpr const char* kAnchorOrderTag = "velora.aihighlight.anchorOrder";

// A decimal integer after optional white space and sign, up to the first
// character that is not a digit; clamped to int32. False when no digit
// starts the text.
bool parseAnchorIndex(const char* text, int& value) {
    char* end = nullptr;
    // Trailing text is ignored, so "12abc" gives 12. With a 64-bit long, "3000000000" arrives
    // whole and is clamped below to 2147483647; with a 32-bit long, strtol has already stopped at
    // that limit.
    const long parsed = std::strtol(text, &end, 10);
    // strtol leaves end at the start when it converts nothing, which tells "abc" from a real "0".
    // value stays untouched then.
    if (end == text) return false;
    if (parsed > INT32_MAX) {
        value = INT32_MAX;
    } else if (parsed < INT32_MIN) {
        value = INT32_MIN;
    } else {
        value = static_cast<int>(parsed);
    }
    return true;
}

}  // namespace

void OfflineISPBase::getSimulationMeta(std::shared_ptr<QvMetadata>& meta, char* name,
                                       uint8_t& reqIndex) {
    offcam::simulationMeta(meta, name, reqIndex);
}

// No length travels with values, so the caller's array must be as long as the shared file routine
// expects; the same holds for the read below.
void OfflineISPBase::simulationForLSCDump(float* values, char* path) {
    offcam::writeLensShadingFile(values, path);
}

bool OfflineISPBase::simulationForLSCRead(float* values, char* path) {
    return offcam::readLensShadingFile(values, path);
}

void OfflineISPBase::simulationForLSC(std::shared_ptr<QvMetadata>& meta, bool dump) {
    offcam::runLensShadingStep(*this, mNodeInstance.c_str(), meta, dump);
}

void OfflineISPBase::simulationForASDDump(AiSceneClsResult* result, char* path) {
    offcam::dumpAiSceneRecord(result, path);
}

bool OfflineISPBase::simulationForASDRead(AiSceneClsResult* result, char* path) {
    return offcam::readAiSceneRecord(result, path);
}

bool OfflineISPBase::simulationForFaceRead(AIspFaceInfo* info, char* path) {
    return offcam::readFaceRecord(info, path);
}

void OfflineISPBase::simulationForFaceDump(AIspFaceInfo* info, char* path) {
    offcam::writeFaceFile(info, path);
}

// The frame number is unused; the parameter keeps the signature in line with the other steps of
// simulationForOfflineISP.
void OfflineISPBase::simulationForFaceASD(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t) {
    offcam::runFaceStep(*this, meta, dump);
}

void OfflineISPBase::simulationForAstralModeDump(int mode, char* path) {
    offcam::writeAstralFile(mode, path);
}

bool OfflineISPBase::simulationForAstralModeRead(int& mode, char* path) {
    return offcam::readAstralFile(mode, path);
}

void OfflineISPBase::simulationForAstralMode(std::shared_ptr<QvMetadata>& meta, bool dump,
                                             uint32_t) {
    offcam::runAstralStep(*this, meta, dump);
}

void OfflineISPBase::simulationForellFaceDump(float* prevFaceLuma, float* faceLuma, char* path) {
    offcam::dumpEllFaceRecord(prevFaceLuma, faceLuma, path);
}

bool OfflineISPBase::simulationForellFaceRead(float* prevFaceLuma, float* faceLuma, char* path) {
    return offcam::readEllFaceRecord(prevFaceLuma, faceLuma, path);
}

void OfflineISPBase::simulationForellFaceMode(std::shared_ptr<QvMetadata>& meta, bool dump,
                                              uint32_t) {
    offcam::runEllFaceStep(*this, meta, dump);
}

// In this plug-in the AI-scene file is neither written nor read back, so its
// file operations are never reached.
void OfflineISPBase::simulationForASD(std::shared_ptr<QvMetadata>&, bool, uint32_t) {}

// path is a device path, under the root folder.
bool OfflineISPBase::simulationForanchorRead(int* value, char* path) {
    if (value == nullptr || path == nullptr) return false;
    tinyxml2::XMLDocument doc;
    // A missing file and malformed XML both end here as "no anchor". The log shows the device
    // path, not the mapped one that was opened.
    if (doc.LoadFile(qvplat::sysPath(path).c_str()) != tinyxml2::XML_SUCCESS) {
        QVLOGW(qvdebug::kGroupOffline, "load %s failed", path);
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr) return false;
    // The root may have any name, but AnchorIndex must be its direct child; the first one counts.
    const tinyxml2::XMLElement* anchor = root->FirstChildElement("AnchorIndex");
    // GetText is null for an empty element, and strtol must not be given a null pointer.
    if (anchor == nullptr || anchor->GetText() == nullptr) return false;
    return parseAnchorIndex(anchor->GetText(), *value);
}

void OfflineISPBase::simulationForAnchorMode(std::shared_ptr<QvMetadata>& meta, bool dump,
                                             uint32_t) {
    // The anchor order is only replayed: a dump run leaves the metadata alone and writes no file.
    if (dump || meta == nullptr) return;
    int value = 0;
    char path[128];
    // The reader takes a non-const char*, hence the copy. The path has 46 characters and fits
    // easily; a longer one would be cut at 127.
    std::snprintf(path, sizeof(path), "%s", kAnchorFile);
    if (simulationForanchorRead(&value, path)) {
        // The tag receives four raw bytes in the machine's byte order, not text: on a
        // little-endian device, 3 is stored as 03 00 00 00.
        uint8_t bytes[sizeof(int32_t)];
        const int32_t order = value;
        std::memcpy(bytes, &order, sizeof(bytes));
        offcam::updateNamed(*meta, kAnchorOrderTag, bytes, sizeof(bytes));
    }
    // Reached in every replay with metadata, even when no anchor could be read.
    meta->toAndroidMeta(0);
}

// Nothing in this deliverable runs it; a derived node may.
void OfflineISPBase::simulationForOfflineISP(std::shared_ptr<QvMetadata>& meta, bool dump,
                                             uint32_t frameNum) {
    // The anchor step comes last, so its toAndroidMeta call follows the updates of the steps
    // before it.
    simulationForASD(meta, dump, frameNum);
    simulationForFaceASD(meta, dump, frameNum);
    simulationForAstralMode(meta, dump, frameNum);
    simulationForellFaceMode(meta, dump, frameNum);
    simulationForAnchorMode(meta, dump, frameNum);
}
