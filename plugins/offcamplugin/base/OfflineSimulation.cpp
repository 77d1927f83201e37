#include "offcamplugin/base/OfflineSimulation.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "offcamplugin/base/OfflineCommon.h"
#include "qvplat/SysPath.h"
#include "sdk/MetaRead.h"
#include "sdk/QvLog.h"

// The same message at error or warning level, as the file or step asks.
#define QV_SIM_LOG(asError, fmt, ...)                                  \
    do {                                                               \
        if (asError) {                                                 \
            QVLOGE(qvdebug::kGroupOffline, fmt, ##__VA_ARGS__);        \
        } else {                                                       \
            QVLOGW(qvdebug::kGroupOffline, fmt, ##__VA_ARGS__);        \
        }                                                              \
    } while (0)

namespace offcam {

namespace {

// The element type of a tag is fixed by the code that uses it. The request index and input number
// are int32, the long exposure mode is one byte, and the scene result and face luma target travel
// as the raw bytes of a struct and of a float.
constexpr const char* kImageNameTag = "velora.snapshot.imageName";
constexpr const char* kReqIndexTag = "velora.burst.curReqIndex";
constexpr const char* kLensShadingTag = "android.statistics.lensShadingMap";
constexpr const char* kAsdResultTag = "velora.ai.asd.algoSceneDetectedAIResult";
constexpr const char* kFaceBrightTag = "velora.ai.asd.FaceAverageBrightness";
constexpr const char* kLongExposureTag = "com.velora.longexposure.mode";
constexpr const char* kInputNumTag = "velora.multiframe.inputNum";
constexpr const char* kFaceLumaTargetTag = "velora.sat.aceSceneResult.FaceLumaTargetTag";

// The root is spelled out again in the path formats of dumpAiSceneForFrame and moveAiSceneDump, so
// all three must change together. The read paths below carry no image name or index: one file
// serves every request that loads it.
constexpr const char* kAsdDumpRoot = "/data/vendor/camera/tmp_asd";
constexpr const char* kAsdReadPath = "/data/vendor/camera/simulation_AIResult.xml";
constexpr const char* kFaceReadPath = "/data/vendor/camera/simulation_AWB_FaceResult.xml";
constexpr const char* kAstralReadPath = "/data/vendor/camera/simulation_AstralResult.xml";
constexpr const char* kEllFaceReadPath = "/data/vendor/camera/simulation_ellFaceResult.xml";

// The position is the channel's offset within a point's four values. The reader looks for "rGain"
// to find the first channel, so that name must stay first.
const char* const kChannelNames[4] = {"rGain", "grGain", "gbGain", "bGain"};

// Null metadata makes this a silent no-op, so the steps can call it without a test of their own.
template <class T>
void writeNamed(const std::shared_ptr<QvMetadata>& meta, const char* tag, const T* data,
                size_t count) {
    if (meta != nullptr) updateNamed(*meta, tag, data, count);
}

// Numbers in files never throw: what does not convert reads 0.
float toFloat(const char* text) { return text != nullptr ? std::strtof(text, nullptr) : 0.0f; }

// Conversion stops at the first character that does not fit, so "12ab" gives 12. The clamp matters
// where long is wider than int: "3000000000" becomes 2147483647 instead of wrapping.
int toInt(const char* text) {
    if (text == nullptr) return 0;
    const long v = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, std::numeric_limits<int>::min(),
                                             std::numeric_limits<int>::max()));
}

// A failure is only logged, so callers cannot tell that no file was written. The message names the
// path as given, not the one sysPath returned.
void save(tinyxml2::XMLDocument& doc, const char* path, bool asError) {
    const std::string file = qvplat::sysPath(path);
    const tinyxml2::XMLError err = doc.SaveFile(file.c_str(), false);
    if (err != tinyxml2::XML_SUCCESS) {
        QV_SIM_LOG(asError, "dump %s failed, Error: %s", path,
                   tinyxml2::XMLDocument::ErrorIDToName(err));
    }
}

// The root element of the file, whatever its name; null when the file does
// not load or holds none.
tinyxml2::XMLElement* load(tinyxml2::XMLDocument& doc, const char* path, bool asError) {
    const std::string file = qvplat::sysPath(path);
    if (doc.LoadFile(file.c_str()) != tinyxml2::XML_SUCCESS) {
        QV_SIM_LOG(asError, "load %s failed", path);
        return nullptr;
    }
    // The element belongs to doc, so the caller must keep the document alive for as long as it
    // uses the pointer.
    return doc.RootElement();
}

// The text of a child element; null when the element or its text is missing.
const char* childText(const tinyxml2::XMLElement* parent, const char* name) {
    const tinyxml2::XMLElement* e = parent->FirstChildElement(name);
    return e != nullptr ? e->GetText() : nullptr;
}

// The document owns the new element, and parent must belong to the same document. Children go in
// at the end, so the order of the calls is the order in the file; the lens shading reader depends
// on that for its channels.
tinyxml2::XMLElement* addChild(tinyxml2::XMLDocument& doc, tinyxml2::XMLNode* parent,
                               const char* name) {
    tinyxml2::XMLElement* e = doc.NewElement(name);
    parent->InsertEndChild(e);
    return e;
}

tinyxml2::XMLElement* addRoot(tinyxml2::XMLDocument& doc, const char* name) {
    tinyxml2::XMLElement* root = doc.NewElement(name);
    doc.InsertFirstChild(root);
    return root;
}

// One channel's values: every piece of the text that a space ends is a
// value; what follows the last space is not. A piece converts whole, however
// much white space or how many zeros lead it.
void readChannel(const char* text, float* values, size_t channel) {
    // For "1.5 2.5 \n3.5 " the pieces are "1.5", "2.5" and "\n3.5", and strtof skips the newline.
    // Two spaces in a row give an empty piece, which reads 0 and still uses up a point.
    size_t point = 0;
    const char* start = text;
    std::string piece;
    for (const char* space = std::strchr(start, ' '); space != nullptr && point < kLensShadingPoints;
         space = std::strchr(start, ' ')) {
        piece.assign(start, space);
        // Channels are interleaved by point: channel 2 of point 5 lands at 4 * 5 + 2 = 22. Points
        // that the text does not reach keep what the caller put there.
        values[4 * point + channel] = toFloat(piece.c_str());
        ++point;
        start = space + 1;
    }
}

// The image folder name of the request. It ends before the image name's
// first '.', so no part of it is "." or "..": with or without '/', the
// folder is below the camera folder.
void imageFolderName(const SimulationMetaQuery& nameOf, char* name, uint8_t& reqIndex) {
    nameOf(name, reqIndex);
    name[kImageNameSize - 1] = '\0';
}

// The image folder path with its trailing slash; false (logged) when it
// cannot be made. A name holding '/' passes through folders of its own,
// which are made first: one mkdir makes only the last.
bool makeImageFolder(const char* name, char* folder, bool asError) {
    bool made = formatSimulationPath(folder, "/data/vendor/camera/%s/", name);
    if (made && access(qvplat::sysPath(folder).c_str(), F_OK) != 0) {
        const size_t nameLength = std::strlen(name);
        const size_t nameStart = std::strlen(folder) - nameLength - 1;
        std::string level;
        for (size_t i = 1; made && i < nameLength; ++i) {
            if (name[i] != '/' || name[i - 1] == '/') continue;
            level.assign(folder, nameStart + i);
            made = makeSimulationFolder(level.c_str());
        }
        made = made && makeSimulationFolder(folder);
    }
    if (!made) QV_SIM_LOG(asError, "filePath:%s create fail", folder);
    return made;
}

// The caller formats the path inside the argument list, so ok already tells whether it fitted.
// This only adds the log line and hands the result on for the caller's test.
bool buildDumpPath(bool ok, const char* path, bool asError) {
    if (!ok) QV_SIM_LOG(asError, "dump %s failed, Error: %s", path, "path too long");
    return ok;
}

bool contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

}  // namespace

// Both outputs are changed only when their tag gives a usable value, so the caller sets the
// defaults first. The name buffer must hold kImageNameSize characters.
void simulationMeta(const std::shared_ptr<QvMetadata>& meta, char* name, uint8_t& reqIndex) {
    std::string image;
    if (qvmeta::readString(meta, kImageNameTag, image)) {
        size_t cut = image.find('.');
        // The burst marker is looked for only when there is no dot: "IMG_1_BURST2.jpg" gives
        // "IMG_1_BURST2", but "IMG_1_BURST2" gives "IMG_1". With neither marker, or with the
        // chosen one at position 0, the name is left as it was.
        if (cut == std::string::npos) cut = image.find("_BURST");
        if (cut != std::string::npos && cut > 0) {
            const size_t len = std::min(cut, kImageNameSize - 1);
            std::memcpy(name, image.data(), len);
            name[len] = '\0';
        }
    }
    int32_t index = 0;
    if (qvmeta::readValue(meta, kReqIndexTag, index)) {
        // Only the low byte is kept, so 257 becomes 1 and -1 becomes 255.
        reqIndex = static_cast<uint8_t>(static_cast<uint32_t>(index) & 0xFFu);
    }
}

// The size is assumed, not passed, so out must have room for kSimulationPathSize characters. False
// means that the text did not fit.
bool formatSimulationPath(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool fits = formatFits(out, kSimulationPathSize, format, args);
    va_end(args);
    return fits;
}

bool makeSimulationFolder(const char* devicePath) {
    const std::string path = qvplat::sysPath(devicePath);
    if (access(path.c_str(), F_OK) == 0) return true;
    // Something else may create the folder between the check above and this call, so EEXIST counts
    // as success. A missing parent is a failure, since mkdir makes one level only.
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

void writeLensShadingFile(const float* values, const char* path) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = addRoot(doc, "SimulationData");
    tinyxml2::XMLElement* info = addChild(doc, root, "LensShadingInfo");
    info->SetAttribute("width", static_cast<int>(kLensShadingColumns));
    info->SetAttribute("height", static_cast<int>(kLensShadingRows));
    // The interleaved values are split here into one text per channel, row by row, the reverse of
    // what readChannel does.
    for (size_t c = 0; c < 4; ++c) {
        std::string text;
        for (size_t row = 0; row < kLensShadingRows; ++row) {
            for (size_t col = 0; col < kLensShadingColumns; ++col) {
                // The longest finite float takes 48 characters here: a sign, 39 digits, the point,
                // six decimals and the space. The space must stay, because readChannel takes a
                // value only when a space ends it.
                char value[64];
                const size_t point = row * kLensShadingColumns + col;
                std::snprintf(value, sizeof(value), "%.6f ",
                              static_cast<double>(values[4 * point + c]));
                text += value;
            }
            text += '\n';
        }
        addChild(doc, info, kChannelNames[c])->SetText(text.c_str());
    }
    save(doc, path, true);
}

// True means that the file had a root and a LensShadingInfo element, not that it was complete.
// Missing channels or points keep the caller's values, and the width and height attributes are not
// compared.
bool readLensShadingFile(float* values, const char* path) {
    // White space has to be preserved: collapsing it would trim the space at the end of a
    // channel's text, and with it the last value.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLElement* root = load(doc, path, true);
    if (root == nullptr) return false;
    const tinyxml2::XMLElement* info = root->FirstChildElement("LensShadingInfo");
    if (info == nullptr) return false;
    // From the first "rGain" on, the elements are the channels in turn,
    // whatever their names.
    const tinyxml2::XMLElement* channel = info->FirstChildElement("rGain");
    for (size_t c = 0; c < 4 && channel != nullptr; ++c, channel = channel->NextSiblingElement()) {
        const char* text = channel->GetText();
        // A channel without text is passed over but still takes its turn, so the ones after it
        // keep their places.
        if (text != nullptr) readChannel(text, values, c);
    }
    return true;
}

void writeAiSceneFile(const AiSceneClsResult& result, const char* path) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = addRoot(doc, "AiSceneClsResult");
    addChild(doc, root, "first_result")->SetText(result.first_result);
    addChild(doc, root, "first_confidence")->SetText(result.first_confidence);
    addChild(doc, root, "second_result")->SetText(result.second_result);
    addChild(doc, root, "second_confidence")->SetText(result.second_confidence);
    save(doc, path, true);
}

// Any file with a root element counts as read. A missing child leaves its field as the caller set
// it, while a child whose text does not convert sets it to 0.
bool readAiSceneFile(AiSceneClsResult& result, const char* path) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLElement* root = load(doc, path, true);
    if (root == nullptr) return false;
    if (const auto* e = root->FirstChildElement("first_result")) result.first_result = e->IntText(0);
    if (const auto* e = root->FirstChildElement("first_confidence")) {
        result.first_confidence = e->FloatText(0.0f);
    }
    if (const auto* e = root->FirstChildElement("second_result")) result.second_result = e->IntText(0);
    if (const auto* e = root->FirstChildElement("second_confidence")) {
        result.second_confidence = e->FloatText(0.0f);
    }
    return true;
}

void writeFaceFile(const AIspFaceInfo* info, const char* path) {
    if (info == nullptr) return;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = addRoot(doc, "AIspfaceinforesult");
    addChild(doc, root, "face_bright")->SetText(info->face_bright);
    save(doc, path, false);
}

// Unlike the AI scene reader, this fails when its one value is missing, and info is then
// untouched. Text that is not a number still succeeds, with 0.
bool readFaceFile(AIspFaceInfo& info, const char* path) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLElement* root = load(doc, path, false);
    const char* text = root != nullptr ? childText(root, "face_bright") : nullptr;
    if (text == nullptr) return false;
    info.face_bright = static_cast<float>(std::strtod(text, nullptr));
    return true;
}

void writeAstralFile(int mode, const char* path) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = addRoot(doc, "AstralMode");
    addChild(doc, root, "astral_mode")->SetText(mode);
    save(doc, path, false);
}

// Text that is not a number succeeds with mode 0, which astralStep then ignores.
bool readAstralFile(int& mode, const char* path) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLElement* root = load(doc, path, false);
    const char* text = root != nullptr ? childText(root, "astral_mode") : nullptr;
    if (text == nullptr) return false;
    mode = toInt(text);
    return true;
}

void writeEllFaceFile(float prevFaceLuma, float faceLuma, const char* path) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = addRoot(doc, "Ellfacemode");
    addChild(doc, root, "prev_face_luma")->SetText(prevFaceLuma);
    addChild(doc, root, "face_luma")->SetText(faceLuma);
    save(doc, path, false);
}

// One value found alone is still stored although the result is false, so a caller must not use
// either output after a failure.
bool readEllFaceFile(float& prevFaceLuma, float& faceLuma, const char* path) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLElement* root = load(doc, path, false);
    if (root == nullptr) return false;
    const char* prev = childText(root, "prev_face_luma");
    const char* face = childText(root, "face_luma");
    if (prev != nullptr) prevFaceLuma = toFloat(prev);
    if (face != nullptr) faceLuma = toFloat(face);
    return prev != nullptr && face != nullptr;
}

void lensShadingStep(const char* instance, std::shared_ptr<QvMetadata>& meta, bool dump,
                     const SimulationMetaQuery& nameOf, const LensShadingDump& write,
                     const LensShadingRead& read) {
    char name[kImageNameSize] = {};
    uint8_t reqIndex = 0;
    char path[kSimulationPathSize];
    if (dump) {
        imageFolderName(nameOf, name, reqIndex);
        std::vector<float> map;
        if (!qvmeta::readList(meta, kLensShadingTag, map)) return;
        std::vector<float> values(kLensShadingValues, 0.0f);
        std::copy_n(map.begin(), std::min(map.size(), values.size()), values.begin());
        char folder[kSimulationPathSize];
        if (!makeImageFolder(name, folder, true)) return;
        if (!buildDumpPath(formatSimulationPath(path, "%ssimulation_LSC[%s]curReqIndex[%d].xml",
                                                folder, instance, reqIndex),
                           path, true)) {
            return;
        }
        write(values.data(), path);
        return;
    }
    nameOf(name, reqIndex);
    if (!formatSimulationPath(path, "/data/vendor/camera/simulation_LSC[%s]curReqIndex[%d].xml",
                              instance, reqIndex)) {
        QVLOGE(qvdebug::kGroupOffline, "load %s failed", path);
        return;
    }
    std::vector<float> values(kLensShadingValues, 0.0f);
    if (read(values.data(), path)) writeNamed(meta, kLensShadingTag, values.data(), values.size());
}

// A missing tag is logged and the dump goes on; false means only that a folder could not be made.
bool dumpAiSceneForFrame(const std::shared_ptr<QvMetadata>& meta, uint32_t frameNum,
                         const AiSceneDump& write) {
    AiSceneClsResult result;
    std::vector<uint8_t> bytes;
    if (qvmeta::readList(meta, kAsdResultTag, bytes)) {
        // The smaller of the two sizes bounds the copy: a short tag fills just the front of the
        // struct, and extra bytes in a long one are dropped.
        std::memcpy(&result, bytes.data(), std::min(bytes.size(), sizeof(result)));
    } else {
        QVLOGE(qvdebug::kGroupOffline, "can not found tag \"%s\"", kAsdResultTag);
    }
    if (!makeSimulationFolder(kAsdDumpRoot)) {
        QVLOGE(qvdebug::kGroupOffline, "%s create fail", kAsdDumpRoot);
        return false;
    }
    char folder[kSimulationPathSize];
    // The root had to be made first, as each call adds a single level. Frame numbers above the int
    // range print as negative, and moveAiSceneDump uses the same cast, so both arrive at the same
    // folder.
    formatSimulationPath(folder, "/data/vendor/camera/tmp_asd/RequestID[%d]", static_cast<int>(frameNum));
    if (!makeSimulationFolder(folder)) {
        QVLOGE(qvdebug::kGroupOffline, "filePath:%s create fail", folder);
        return false;
    }
    char path[kSimulationPathSize];
    formatSimulationPath(path, "%s/simulation_AIResult.xml", folder);
    write(&result, path);
    return true;
}

void readBackAiScene(std::shared_ptr<QvMetadata>& meta, const AiSceneRead& read) {
    AiSceneClsResult result;
    char path[kSimulationPathSize];
    std::snprintf(path, sizeof(path), "%s", kAsdReadPath);
    if (!read(&result, path)) return;
    // The tag carries the struct's bytes as they lie in memory, the form dumpAiSceneForFrame
    // copies from, so a change to the struct's layout changes the tag's content too.
    uint8_t bytes[sizeof(result)];
    std::memcpy(bytes, &result, sizeof(result));
    writeNamed(meta, kAsdResultTag, bytes, sizeof(bytes));
}

void moveAiSceneDump(uint32_t frameNum, const SimulationMetaQuery& nameOf) {
    char name[kImageNameSize] = {};
    uint8_t reqIndex = 0;
    imageFolderName(nameOf, name, reqIndex);
    char target[kSimulationPathSize];
    char source[kSimulationPathSize];
    formatSimulationPath(source, "/data/vendor/camera/tmp_asd/RequestID[%d]/simulation_AIResult.xml",
                         static_cast<int>(frameNum));
    if (!formatSimulationPath(target, "/data/vendor/camera/%s/simulation_AIResult.xml", name)) {
        QVLOGE(qvdebug::kGroupOffline, "Failed to move file %s", source);
        return;
    }
    const std::string targetFile = qvplat::sysPath(target);
    if (access(targetFile.c_str(), F_OK) == 0) {
        QVLOGE(qvdebug::kGroupOffline, "targetFileName:%s is Exists", target);
        return;
    }
    if (std::rename(qvplat::sysPath(source).c_str(), targetFile.c_str()) != 0) {
        QVLOGE(qvdebug::kGroupOffline, "Failed to move file %s", source);
    }
}

// The instance name picks the role: the split instance writes or loads the scene result, and the
// format convertor only moves a dump. Other instances do nothing.
void aiSceneStep(const char* instance, std::shared_ptr<QvMetadata>& meta, bool dump,
                 uint32_t frameNum, const SimulationMetaQuery& nameOf, const AiSceneDump& write,
                 const AiSceneRead& read) {
    const bool split = contains(instance, "Y2YSplitInstance");
    if (dump && split) {
        // The result is not needed here, since the function logs its own failures.
        dumpAiSceneForFrame(meta, frameNum, write);
    } else if (dump && contains(instance, "FormatConvertorInstance") &&
               !contains(instance, "FormatConvertorInstanceForEVXExtra")) {
        // The longer name contains the shorter one, so a plain substring match would also take in
        // the EVXExtra convertor; the second test above keeps it out.
        moveAiSceneDump(frameNum, nameOf);
    } else if (!dump && split) {
        readBackAiScene(meta, read);
    }
}

void faceStep(std::shared_ptr<QvMetadata>& meta, bool dump, const SimulationMetaQuery& nameOf,
              const FaceRead& read, const FaceDump& write) {
    char name[kImageNameSize] = {};
    uint8_t reqIndex = 0;
    char path[kSimulationPathSize];
    AIspFaceInfo info;
    if (dump) {
        imageFolderName(nameOf, name, reqIndex);
        if (!qvmeta::readValue(meta, kFaceBrightTag, info.face_bright)) {
            QVLOGW(qvdebug::kGroupOffline, "can not found tag \"%s\"", kFaceBrightTag);
        }
        char folder[kSimulationPathSize];
        if (!makeImageFolder(name, folder, false)) return;
        if (!buildDumpPath(formatSimulationPath(path, "%ssimulation_AWB_FaceResult.xml", folder),
                           path, false)) {
            return;
        }
        write(&info, path);
        return;
    }
    nameOf(name, reqIndex);
    std::snprintf(path, sizeof(path), "%s", kFaceReadPath);
    if (read(&info, path)) writeNamed(meta, kFaceBrightTag, &info.face_bright, 1);
}

// With dump set this does nothing, so a file for it has to come from elsewhere.
void astralStep(std::shared_ptr<QvMetadata>& meta, bool dump, const AstralRead& read) {
    if (dump) return;
    int mode = 0;
    char path[kSimulationPathSize];
    std::snprintf(path, sizeof(path), "%s", kAstralReadPath);
    if (!read(mode, path)) return;
    uint8_t longExposure = 0;
    int32_t inputNum = 0;
    // Mode 2 asks for 8 input frames and mode 1 for 12. Any other mode returns before the writes,
    // so the two tags change together or not at all.
    if (mode == 2) {
        longExposure = 2;
        inputNum = 8;
    } else if (mode == 1) {
        longExposure = 1;
        inputNum = 12;
    } else {
        return;
    }
    writeNamed(meta, kLongExposureTag, &longExposure, 1);
    writeNamed(meta, kInputNumTag, &inputNum, 1);
}

void ellFaceStep(std::shared_ptr<QvMetadata>& meta, bool dump, const EllFaceRead& read) {
    if (dump) return;
    float prevFaceLuma = 0.0f;
    float faceLuma = 0.0f;
    char path[kSimulationPathSize];
    std::snprintf(path, sizeof(path), "%s", kEllFaceReadPath);
    if (!read(&prevFaceLuma, &faceLuma, path)) return;
    // This is the tag that faceStep loads as well. If both steps load for one request, the later
    // write stands.
    writeNamed(meta, kFaceBrightTag, &prevFaceLuma, 1);
    // The target goes out as bytes, not as a float element, so a consumer has to copy them back
    // into a float.
    uint8_t bytes[sizeof(faceLuma)];
    std::memcpy(bytes, &faceLuma, sizeof(faceLuma));
    writeNamed(meta, kFaceLumaTargetTag, bytes, sizeof(bytes));
}

}  // namespace offcam
