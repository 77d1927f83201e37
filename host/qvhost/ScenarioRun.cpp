#include "ScenarioRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <cutils/properties.h>

#include "Extensions.h"
#include "FrameBuffers.h"
#include "HelperLibraries.h"
#include "OutputFolders.h"
#include "Png.h"
#include "RootFiles.h"
#include "QvMetadata.h"
#include "Scenario.h"
#include "ScenarioCheck.h"
#include "StaticMetadataWraper.h"
#include "cameraopt/AlgoControllerAdapter.h"
#include "qvdebug/LogCapture.h"
#include "qvplat/PropertyStore.h"
#include "qvplat/SysPath.h"
#include "qvtest/FakeHost.h"
#include "qvtest/PluginLibrary.h"

using nlohmann::json;

namespace qvhost {

namespace {

constexpr uint32_t kResultSensorInfo = 0x2;
constexpr uint32_t kResultResourceCount = 0x82;

uint32_t payloadWord(const std::vector<uint8_t>& payload, size_t offset) {
    uint32_t v = 0;
    if (payload.size() >= offset + sizeof v) std::memcpy(&v, payload.data() + offset, sizeof v);
    return v;
}

// A result notification as the host saw it. The hardware resource report
// belongs to no frame: its record holds the adjustment at byte 16 and the
// count at byte 32.
void printResult(const qvtest::HostEvent& e) {
    if (e.type == kResultResourceCount) {
        std::cout << "    hardware resource report: count " << payloadWord(e.payload, 32) << ", adjustment "
                  << payloadWord(e.payload, 16) << "\n";
        return;
    }
    std::cout << "    result type 0x" << std::hex << e.type << std::dec << " frame " << e.frameNum;
    if (e.type == kResultSensorInfo) {
        // The sensor information travels in the result container, not the payload.
        std::cout << ", sensor information:";
        const char* sep = " ";
        for (const char* tag : {"android.sensor.dynamicWhiteLevel", "com.velora.dng.sensorTimeStamps"}) {
            std::cout << sep << tag << " = " << tagText(e.resultMetadata.get(), tag);
            sep = ", ";
        }
        std::cout << "\n";
        return;
    }
    std::cout << " payload bytes " << e.payload.size() << "\n";
}

void mkdirs(const std::string& path) {
    std::string cur;
    std::stringstream ss(path);
    std::string part;
    if (!path.empty() && path[0] == '/') cur = "/";
    while (std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        cur += part + "/";
        mkdir(cur.c_str(), 0755);
    }
}

// ": <text>" of the first error line the deliverable logged since the last
// reset, empty when there was none.
std::string firstErrorLine() {
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        if (line.level == 'E') return ": " + line.text;
    }
    return std::string();
}

// Outputs start all zero: one the plug-in left so was not written.
bool outputWritten(const ImageParams& image) {
    const std::vector<uint8_t> bytes = qvtest::visibleBytes(image);
    return std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
}

// Whether each output was written, by port and image, looked at once a frame.
using WrittenOutputs = std::map<uint32_t, std::vector<bool>>;

WrittenOutputs writtenOutputs(const std::map<uint32_t, std::vector<ImageParams>>& outputs) {
    WrittenOutputs written;
    for (const auto& [port, list] : outputs) {
        for (const ImageParams& image : list) written[port].push_back(outputWritten(image));
    }
    return written;
}

constexpr const char* kNotWritten = "output not written";

// "; output not written" (every output) or "; not written: out1_0" (some),
// empty when all were written. Such outputs get no files.
std::string notWrittenNote(const WrittenOutputs& written, bool firstAlreadySaid) {
    std::vector<std::string> names;
    size_t total = 0;
    for (const auto& [port, list] : written) {
        for (size_t k = 0; k < list.size(); ++k, ++total) {
            if (!list[k]) names.push_back("out" + std::to_string(port) + "_" + std::to_string(k));
        }
    }
    if (names.empty() || (firstAlreadySaid && names.size() == total)) return std::string();
    if (names.size() == total) return std::string("; ") + (total == 1 ? kNotWritten : "no output written");
    std::string note = "; not written:";
    for (const auto& n : names) note += " " + n;
    return note;
}

struct NodeStats {
    std::string instance;
    int framesIn = 0, processed = 0, copied = 0, bypassed = 0, errors = 0, pending = 0;
};

struct NodeRun {
    std::unique_ptr<PluginWraper> node;
    CreateInfo info;
    NodeStats stats;
    bool compared = false;
};

// Ends the nodes (flush of every frame, destroy, delete) and empties what
// the host and the stand-ins keep before the deliverable unloads, also when
// a scenario error leaves the run early: what they keep may be the
// deliverable's objects, which must not outlive its code.
class NodeTeardown {
public:
    NodeTeardown(std::vector<NodeRun>& runs, qvtest::FakeHost& host) : mRuns(runs), mHost(host) {}
    NodeTeardown(const NodeTeardown&) = delete;
    NodeTeardown& operator=(const NodeTeardown&) = delete;
    ~NodeTeardown() {
        if (std::any_of(mRuns.begin(), mRuns.end(), [](const NodeRun& r) { return r.node != nullptr; })) {
            cameraopt::AlgoControllerAdapter::setFlag(0);
            afterFrames();
        }
        endNodes();
        release();
    }

    void endNodes() {
        for (auto& run : mRuns) {
            if (run.node == nullptr) continue;
            FlushRequestInfo flush;
            flush.frameNum = kQvFlushAllFrames;
            run.node->flushRequest(&flush);
            run.node->destroy();
            run.node.reset();
        }
    }

    void release() {
        if (mReleased) return;
        mReleased = true;
        mHost.clearEvents();
        releaseStandIns();
    }

private:
    std::vector<NodeRun>& mRuns;
    qvtest::FakeHost& mHost;
    bool mReleased = false;
};

// A run's state from its preparation to its summary.
struct Run {
    Run(const RunOptions& o, const std::string& f, const json& s) : opt(o), file(f), sc(s) {}
    const RunOptions& opt;
    const std::string& file;
    const json& sc;
    std::string name;
    std::string outDir;
    std::string deliverable;
    std::string libPath;
    std::string baseDir;  // raw input files are relative to the scenario file
    std::string root;
    std::set<std::string> givenFiles;  // where the "files" and the helper library went, from the root
    size_t heldAtOnce = 0;             // the frames' buffers and the late ones together
};

// The run's names and folders; refused when the deliverable is not there.
void nameRun(Run& run) {
    run.name = scenarioName(run.sc);
    run.outDir = outputFolder(run.opt, run.name);
    run.deliverable = run.sc.at("deliverable").get<std::string>();
    run.libPath = run.opt.deliverables + "/" + run.deliverable + ".so";
    run.baseDir = dirOf(run.file);
    struct stat st {};
    if (stat(run.libPath.c_str(), &st) != 0) {
        throw ScenarioError(run.file + ": unknown deliverable \"" + run.deliverable + "\" (no " + run.libPath + ")");
    }
}

std::vector<CreateInfo> nodeInfos(const Run& run) {
    const json nodesJ = run.sc.value("nodes", json::array());
    std::vector<CreateInfo> infos;
    for (size_t i = 0; i < nodesJ.size(); ++i) {
        infos.push_back(createInfoFrom(nodesJ[i], run.file + " node " + std::to_string(i)));
    }
    return infos;
}

// The output folder ready and the root folder made, with the folders every
// device has.
void prepareFolders(Run& run) {
    try {
        prepareOutputFolder(run.outDir);
    } catch (const ScenarioError& e) {
        throw ScenarioError(run.file + ": " + e.what());
    }
    run.root = run.opt.root.empty() ? run.outDir + "/root" : run.opt.root;
    mkdirs(run.root);
    try {
        makeRootFolders(run.root, "/data/vendor/camera");
    } catch (const ScenarioError& e) {
        throw ScenarioError(run.file + ": cannot make \"/data/vendor/camera\": " + e.what());
    }
    qvplat::setSysRoot(run.root);
}

// The scenario's "files" under the root folder.
void writeGivenFiles(Run& run) {
    const json files = run.sc.value("files", json::object());
    for (const auto& [devPath, content] : files.items()) {
        const std::string text = content.is_string() ? content.get<std::string>() : content.dump(2);
        try {
            run.givenFiles.insert(writeRootFile(run.root, devPath, text, 0644));
        } catch (const ScenarioError& e) {
            throw ScenarioError(run.file + " files \"" + devPath + "\": " + e.what());
        }
    }
}

void setProperties(const Run& run) {
    const json properties = run.sc.value("properties", json::object());
    for (const auto& [key, value] : properties.items()) {
        std::string v = value.is_string() ? value.get<std::string>() : value.dump();
        property_set(key.c_str(), v.c_str());
    }
}

void setStaticMetadata(const Run& run) {
    const json staticMeta = run.sc.value("staticMetadata", json::object());
    for (const auto& [id, tags] : staticMeta.items()) {
        StaticMetadataWraper::getInstance().setStaticMetadata(keyNumber(id, run.file + " staticMetadata"),
                                                              makeMetadata(tags, run.file + " staticMetadata"));
    }
}

// The device as the deliverable will find it.
void prepareDevice(Run& run) {
    // Each scenario starts from the state of a fresh process: nothing an
    // earlier one set stays behind.
    property_clear_all();
    StaticMetadataWraper::getInstance().clear();
    prepareFolders(run);
    writeGivenFiles(run);
    installHelperLibraries(run.sc, run.file, run.givenFiles);
    setProperties(run);
    setStaticMetadata(run);
}

void checkLoaded(const Run& run, const qvtest::PluginLibrary& lib) {
    if (!lib.loaded()) throw ScenarioError("cannot load " + run.libPath + ": " + lib.error());
    if (lib.provider() == nullptr) throw ScenarioError(run.deliverable + ": sarnconnect registered no provider");
    std::cout << "loaded " << lib.provider()->getName() << " (interface 0x" << std::hex
              << lib.provider()->getVersion() << std::dec << ")\n";
}

void setHostOutputs(const Run& run, qvtest::FakeHost& host) {
    const json hostOutputs = run.sc.value("hostOutputs", json::object());
    for (const auto& [stream, spec] : hostOutputs.items()) {
        const std::string where = run.file + " hostOutputs \"" + stream + "\"";
        host.setOutputSpec(keyNumber(stream, where), hostOutputSpec(spec, where));
    }
}

void createNodes(std::vector<NodeRun>& nodes, const std::vector<CreateInfo>& infos,
                 const qvtest::PluginLibrary& lib, qvtest::FakeHost& host) {
    for (size_t i = 0; i < infos.size(); ++i) {
        nodes[i].info = infos[i];
        nodes[i].stats.instance = infos[i].nodeInstance;
        nodes[i].node = lib.createNode();
        int rc = nodes[i].node->initialize(&nodes[i].info, host.nodeInterface());
        if (rc != 0) {
            std::cout << "  [" << infos[i].nodeInstance << "] initialize answered " << rc << "\n";
            nodes[i].stats.errors++;
        }
        std::map<int, QvaFrameInfo> out, in;
        for (const auto& [p, f] : nodes[i].info.outputFormats) out[int(p)] = f;
        for (const auto& [p, f] : nodes[i].info.inputFormats) in[int(p)] = f;
        nodes[i].node->customizeOutBufferFormats(out, in, {}, qvalgo2::customizeOutExtend{});
    }
}

// One repetition of a scenario frame.
struct Frame {
    const json& fj;
    uint32_t frameNum;
    bool first;  // the first repetition
    const std::string& where;
};

// The frame's request: its metadata, inputs and outputs made in the frame's
// store.
ProcessRequestInfo frameRequest(const Run& run, const Frame& frame, qvtest::ImageStore& store) {
    const json& fj = frame.fj;
    auto meta = makeMetadata(fj.value("tags", json::object()), frame.where);
    std::shared_ptr<QvMetadata> phys;
    if (fj.contains("physicalTags")) phys = makeMetadata(fj.at("physicalTags"), frame.where);
    ProcessRequestInfo req;
    req.frameNum = frame.frameNum;
    req.fwkFrameNum = frame.frameNum;
    req.timeStamp = int64_t(1000000) * (frame.frameNum + 1);
    req.metadata = meta;
    const json inputPorts = fj.value("inputs", json::object());
    for (const auto& [port, list] : inputPorts.items()) {
        for (const auto& spec : list) {
            ImageParams img = makeInput(store, spec, run.baseDir, frame.where);
            img.pMetadata = meta;
            img.pPhyCamMetadata = phys;
            req.inputs[keyNumber(port, frame.where)].push_back(img);
        }
    }
    const json outputPorts = fj.value("outputs", json::object());
    for (const auto& [port, list] : outputPorts.items()) {
        for (const auto& spec : list) {
            ImageParams img = makeOutput(store, spec, frame.where);
            img.pMetadata = makeMetadata(fj.value("outputTags", json::object()), frame.where);
            req.outputs[keyNumber(port, frame.where)].push_back(img);
        }
    }
    return req;
}

// The node's answer to an enabled frame: pre-processing when it asks for it,
// then the in-place or the separate-output request.
int processFrame(NodeRun& node, const Frame& frame, ProcessRequestInfo& req) {
    if (node.node->needPreProcess(qvtest::makeParams(req.metadata))) {
        PreProcessInfo pre;
        pre.inputFormats = node.info.inputFormats;
        pre.outputFormats = node.info.outputFormats;
        pre.metadata = node.info.sessionMetadata;
        node.node->preProcess(pre);
    }
    int rc = 0;
    if (frame.fj.value("inPlace", false)) {
        ProcessRequestInfoV2 v2;
        v2.buffers = req.inputs;
        v2.frameNum = req.frameNum;
        v2.fwkFrameNum = req.fwkFrameNum;
        v2.timeStamp = req.timeStamp;
        v2.metadata = req.metadata;
        rc = node.node->processRequest(&v2);
    } else {
        rc = node.node->processRequest(&req);
    }
    if (int wait = waitValue(frame.fj, "waitMs", frame.where); wait > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    return rc;
}

// What the frame's request came to, counted in the node's stats: an error,
// or by its first input and output "copied through", "processed" or not
// written. The first output a node changed is kept beside its input.
std::string frameOutcome(const Run& run, NodeRun& node, int rc, const ProcessRequestInfo& req,
                         const WrittenOutputs& written) {
    if (rc != 0) {
        node.stats.errors++;
        return "error " + std::to_string(rc) + firstErrorLine();
    }
    if (!(req.inputs.count(0) && req.outputs.count(0) && !req.inputs.at(0).empty() && !req.outputs.at(0).empty())) {
        node.stats.processed++;
        return "processed";
    }
    const ImageParams& in = req.inputs.at(0)[0];
    const ImageParams& out = req.outputs.at(0)[0];
    const std::vector<uint8_t> outBytes = qvtest::visibleBytes(out);
    bool same = in.width == out.width && in.height == out.height && qvtest::visibleBytes(in) == outBytes;
    const bool outWritten = written.at(0)[0];
    std::string outcome;
    if (!outWritten) {
        node.stats.errors++;
        outcome = kNotWritten;
    } else {
        (same ? node.stats.copied : node.stats.processed)++;
        outcome = same ? "copied through" : "processed";
    }
    if (outWritten && !same && !node.compared && run.opt.images) {
        writeSideBySide(run.outDir + "/compare_" + node.info.nodeInstance + ".png", in, out);
        node.compared = true;
    }
    return outcome;
}

// The tags the frame asks to see, from its first output's container.
void printOutputTags(const Frame& frame, const ProcessRequestInfo& req) {
    const ImageParams* firstOut =
        req.outputs.empty() || req.outputs.begin()->second.empty() ? nullptr : &req.outputs.begin()->second.front();
    for (const auto& tag : frame.fj.value("showOutputTags", json::array())) {
        std::cout << "    output " << tag.get<std::string>() << " = "
                  << tagText(firstOut != nullptr ? firstOut->pMetadata.get() : nullptr, tag.get<std::string>())
                  << "\n";
    }
}

// The node drives the frame: bypassed, or processed and judged; a line
// either way. Answers which outputs it wrote.
WrittenOutputs driveNode(const Run& run, NodeRun& node, const Frame& frame, ProcessRequestInfo& req) {
    if (!node.node->isEnabled(qvtest::makeParams(req.metadata))) {
        node.stats.bypassed++;
        WrittenOutputs written = writtenOutputs(req.outputs);
        std::cout << "  [" << node.info.nodeInstance << "] frame " << frame.frameNum << ": bypassed"
                  << notWrittenNote(written, false) << "\n";
        return written;
    }
    const int rc = processFrame(node, frame, req);
    WrittenOutputs written = writtenOutputs(req.outputs);
    const std::string outcome = frameOutcome(run, node, rc, req, written);
    std::cout << "  [" << node.info.nodeInstance << "] frame " << frame.frameNum << ": " << outcome
              << notWrittenNote(written, outcome == kNotWritten) << "\n";
    printOutputTags(frame, req);
    return written;
}

// The .yuv and .png of each output the node wrote.
void writeOutputImages(const Run& run, const NodeRun& node, const Frame& frame, const ProcessRequestInfo& req,
                       const WrittenOutputs& written) {
    for (const auto& [port, list] : req.outputs) {
        for (size_t k = 0; k < list.size(); ++k) {
            if (!written.at(port)[k]) continue;
            std::string base = run.outDir + "/" + node.info.nodeInstance + "_frame" + std::to_string(frame.frameNum) +
                               "_out" + std::to_string(port) + "_" + std::to_string(k);
            writeRaw(base + ".yuv", list[k]);
            writePng(base + ".png", toRgb(list[k]), list[k].width, list[k].height);
        }
    }
}

void runFrame(Run& run, NodeRun& node, const Frame& frame, qvtest::FakeHost& host, FrameBuffers& buffers) {
    qvtest::ImageStore& store = buffers.open(frame.frameNum);
    ProcessRequestInfo req = frameRequest(run, frame, store);
    node.stats.framesIn++;
    if (frame.first) beforeFrame(frame.fj);
    // The camera optimisation service's decision for this frame only.
    cameraopt::AlgoControllerAdapter::setFlag(intValue(frame.fj, "controllerFlag", 0, frame.where));
    qvdebug::LogCapture::instance().reset();
    const WrittenOutputs written = driveNode(run, node, frame, req);
    if (run.opt.images) writeOutputImages(run, node, frame, req, written);
    // A frame the pipeline still works on keeps its buffers until the host
    // hears it is done.
    buffers.returned(frame.frameNum, completionsOwed(frame.frameNum));
    run.heldAtOnce = std::max(run.heldAtOnce, buffers.live() + host.outputBuffersHeld());
    const auto requestsDone = [&host](uint32_t f) { return host.count(qvtest::HostCall::RequestDone, f); };
    for (uint32_t done : buffers.release(requestsDone)) lateBuffersDone(done, host);
}

void runFrames(Run& run, std::vector<NodeRun>& nodes, qvtest::FakeHost& host, FrameBuffers& buffers) {
    const json framesJ = run.sc.value("frames", json::array());
    uint32_t frameNum = 0;
    for (size_t fi = 0; fi < framesJ.size(); ++fi) {
        const json& fj = framesJ[fi];
        const std::string where = run.file + " frame " + std::to_string(fi);
        NodeRun& node = nodes[u32Value(fj, "node", 0, where)];
        const int repeat = intValue(fj, "repeat", 1, where);
        frameNum = u32Value(fj, "frameNum", frameNum, where);
        for (int r = 0; r < repeat; ++r, ++frameNum) {
            runFrame(run, node, Frame{fj, frameNum, r == 0, where}, host, buffers);
        }
    }
}

// After the last frame: the pipeline settles, the nodes end, and the late
// completions they flushed free the last buffers.
void endFrames(const Run& run, NodeTeardown& teardown, qvtest::FakeHost& host, FrameBuffers& buffers) {
    cameraopt::AlgoControllerAdapter::setFlag(0);
    afterFrames();
    if (int settle = waitValue(run.sc, "settleMs", run.file); settle > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settle));
    }
    teardown.endNodes();
    for (uint32_t done : buffers.releaseAll()) lateBuffersDone(done, host);
}

void printNodeTable(const Run& run, const std::vector<NodeRun>& nodes) {
    std::cout << "\n" << run.deliverable << "\n";
    std::cout << std::left << std::setw(28) << "  node" << std::right << std::setw(10) << "frames in" << std::setw(11)
              << "processed" << std::setw(9) << "copied" << std::setw(10) << "bypassed" << std::setw(8) << "errors"
              << "\n";
    for (const auto& node : nodes) {
        const NodeStats& s = node.stats;
        std::cout << std::left << std::setw(28) << ("  " + s.instance) << std::right << std::setw(10) << s.framesIn
                  << std::setw(11) << s.processed << std::setw(9) << s.copied << std::setw(10) << s.bypassed
                  << std::setw(8) << s.errors << "\n";
    }
}

void printHostCalls(const qvtest::FakeHost& host) {
    size_t done = host.count(qvtest::HostCall::RequestDone), results = host.count(qvtest::HostCall::Result),
           late = host.count(qvtest::HostCall::GetOutputBuffer);
    if (done + results + late == 0) return;
    std::cout << "  host saw: " << done << " requests done later, " << results << " result notifications, " << late
              << " late output buffers\n";
    for (const auto& e : host.events()) {
        if (e.call == qvtest::HostCall::Result) printResult(e);
    }
}

// The files the deliverable wrote under the root folder (not the scenario's).
void printRootFiles(const Run& run) {
    std::vector<std::string> written;
    for (const std::string& devPath : filesUnderRoot(run.root)) {
        if (run.givenFiles.count(devPath) == 0) written.push_back(devPath);
    }
    if (!written.empty()) {
        std::cout << "  files written under the root folder: " << written.size() << "\n";
        for (const auto& f : written) std::cout << "    " << f << "\n";
    }
}

void printSummary(const Run& run, const std::vector<NodeRun>& nodes, const qvtest::FakeHost& host) {
    printNodeTable(run, nodes);
    std::cout << "  frame buffers held at once: at most " << run.heldAtOnce << "\n";
    printHostCalls(host);
    printStandInSummary(std::cout);
    printRootFiles(run);
}

}  // namespace

std::string scenarioName(const json& sc) {
    if (!sc.is_object() || !sc.contains("name")) return "scenario";
    return sc.at("name").is_string() ? sc.at("name").get<std::string>() : std::string();
}

std::string outputFolder(const RunOptions& opt, const std::string& name) {
    return (std::filesystem::path(opt.out) / name).string();
}

std::string dirOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void runScenario(const RunOptions& opt, const std::string& file, const json& sc) {
    Run run(opt, file, sc);
    nameRun(run);
    // Build everything that can fail before the deliverable loads.
    const std::vector<CreateInfo> infos = nodeInfos(run);
    configureStandIns(sc, file);
    prepareDevice(run);

    std::cout << "== " << run.name << ": " << sc.value("description", std::string()) << "\n";
    qvtest::PluginLibrary lib(run.libPath);
    checkLoaded(run, lib);
    qvtest::FakeHost host;
    setHostOutputs(run, host);
    // Buffers outlive the nodes (the teardown ends them first): late
    // completions write them until the flush.
    FrameBuffers buffers;
    std::vector<NodeRun> nodes(infos.size());
    NodeTeardown teardown(nodes, host);
    createNodes(nodes, infos, lib, host);

    runFrames(run, nodes, host, buffers);
    endFrames(run, teardown, host, buffers);
    printSummary(run, nodes, host);
    // What the host and the stand-ins keep may hold objects of the
    // deliverable (metadata containers it made): gone before it unloads.
    teardown.release();
    const bool unloaded = lib.unload();
    std::cout << "  unloaded: " << (unloaded ? "yes" : "no") << "\n\n";
}

}  // namespace qvhost
