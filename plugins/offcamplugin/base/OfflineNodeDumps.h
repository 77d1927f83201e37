// Dumps and simulation steps as an offline base runs them: the shared
// operations over the node's own (virtual) file operations, dump switch,
// names and delayed-output map, so a leaf can replace any of them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QvMetadata.h"
#include "QvaTypes.h"
#include "offcamplugin/base/OfflineDump.h"
#include "offcamplugin/base/OfflineSimulation.h"

namespace offcam {

// Node is an offline base; its hooks are called by name.

template <class Node>
void dumpNodeInput(Node& node, const char* instance, uint32_t frameNum, PortImages& inputs,
                   uint32_t port, int index, DumpNamer namer, std::mutex& namesLock,
                   std::vector<std::string>& names) {
    // The dump switch is asked first, so with dumps off no image is read, no file is written and
    // the lock is not taken.
    if (!node.needDump()) return;
    std::string hostName;
    // The names list grows only after a successful dump, so it never holds a name for an image
    // whose dump reported failure.
    if (!dumpInputImage(instance, frameNum, inputs, port, index, namer, &hostName)) return;
    // The lock is taken after the dump has run and covers only the push, so a slow file write does
    // not hold up other users of the list.
    std::lock_guard<std::mutex> guard(namesLock);
    names.push_back(std::move(hostName));
}

// The delayed-output map and its mutex are reached through the class, not the object, so they are
// static members shared by all nodes of type Node. The mutex goes along with the map because
// several nodes may use it at once.
template <class Node>
void dumpNodeOutput(Node& node, const char* instance, uint32_t frameNum, PortImages& outputs,
                    DumpNamer namer) {
    if (!node.needDump()) return;
    dumpOutputImage(
        instance, frameNum, outputs, Node::mDelayOutPutBufferInfo, Node::mDelayOutPutBufferMutex,
        [&node](const ImageParams& image, qvalgo2::QvImageBuffer& buffer) {
            // Conversion goes through the node's own hook, so a leaf that overrides it also
            // changes what the dump sees.
            node.convertImageParams(image, buffer);
        },
        namer);
}

// The returned query captures the node and the caller's shared pointer by reference, so it must
// not outlive either. A hook that replaces the pointer replaces it for the caller too.
template <class Node>
SimulationMetaQuery simulationMetaQuery(Node& node, std::shared_ptr<QvMetadata>& meta) {
    return [&node, &meta](char* name, uint8_t& reqIndex) {
        node.getSimulationMeta(meta, name, reqIndex);
    };
}

template <class Node>
void runLensShadingStep(Node& node, const char* instance, std::shared_ptr<QvMetadata>& meta,
                        bool dump) {
    // lensShadingStep takes the dump callback before the read callback, while faceStep takes the
    // read one first. Keep each order when editing.
    lensShadingStep(
        instance, meta, dump, simulationMetaQuery(node, meta),
        [&node](float* values, char* path) { node.simulationForLSCDump(values, path); },
        [&node](float* values, char* path) { return node.simulationForLSCRead(values, path); });
}

template <class Node>
void runFaceStep(Node& node, std::shared_ptr<QvMetadata>& meta, bool dump) {
    // Only the read callback returns a value, which tells faceStep whether a record was loaded.
    faceStep(
        meta, dump, simulationMetaQuery(node, meta),
        [&node](AIspFaceInfo* info, char* path) { return node.simulationForFaceRead(info, path); },
        [&node](AIspFaceInfo* info, char* path) { node.simulationForFaceDump(info, path); });
}

template <class Node>
void runAstralStep(Node& node, std::shared_ptr<QvMetadata>& meta, bool dump) {
    // The mode is passed by reference, so the read hook can replace it in place. No dump hook is
    // handed over here, only the dump flag.
    astralStep(meta, dump, [&node](int& mode, char* path) {
        return node.simulationForAstralModeRead(mode, path);
    });
}

template <class Node>
void runEllFaceStep(Node& node, std::shared_ptr<QvMetadata>& meta, bool dump) {
    ellFaceStep(meta, dump, [&node](float* prev, float* face, char* path) {
        return node.simulationForellFaceRead(prev, face, path);
    });
}

// The file operations behind the nodes' hooks; a null record reads or writes nothing.
inline void dumpAiSceneRecord(AiSceneClsResult* result, char* path) {
    if (result != nullptr) writeAiSceneFile(*result, path);
}
// A null record gives false, the same answer as a failed read, and the path is then not opened.
inline bool readAiSceneRecord(AiSceneClsResult* result, char* path) {
    return result != nullptr && readAiSceneFile(*result, path);
}
inline bool readFaceRecord(AIspFaceInfo* info, char* path) {
    return info != nullptr && readFaceFile(*info, path);
}
// Both values are required: if either pointer is null nothing is written, so a file never holds
// half a pair.
inline void dumpEllFaceRecord(float* prevFaceLuma, float* faceLuma, char* path) {
    if (prevFaceLuma != nullptr && faceLuma != nullptr) {
        writeEllFaceFile(*prevFaceLuma, *faceLuma, path);
    }
}
// The null checks come first in the chain, since the call dereferences both pointers.
inline bool readEllFaceRecord(float* prevFaceLuma, float* faceLuma, char* path) {
    return prevFaceLuma != nullptr && faceLuma != nullptr &&
           readEllFaceFile(*prevFaceLuma, *faceLuma, path);
}

}  // namespace offcam
