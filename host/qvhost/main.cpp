// qvhost: runs a deliverable's nodes over frames and metadata from a
// scenario file, in the host's calling order, and writes the outputs.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cutils/properties.h>
#include <nlohmann/json.hpp>

#include "Extensions.h"
#include "FrameBuffers.h"
#include "HelperLibraries.h"
#include "OutputFolders.h"
#include "Png.h"
#include "QvMetadata.h"
#include "Scenario.h"
#include "ScenarioCheck.h"
#include "StaticMetadataWraper.h"
#include "cameraopt/AlgoControllerAdapter.h"
#include "qvdebug/LogCapture.h"
#include "qvdebug/QvDebug.h"
#include "qvplat/PropertyStore.h"
#include "qvplat/SysPath.h"
#include "qvtest/FakeHost.h"
#include "qvtest/PluginLibrary.h"

using nlohmann::json;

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
            std::cout << sep << tag << " = " << qvhost::tagText(e.resultMetadata.get(), tag);
            sep = ", ";
        }
        std::cout << "\n";
        return;
    }
    std::cout << " payload bytes " << e.payload.size() << "\n";
}

const char* kUsage =
    "usage: qvhost [options] scenario.json [scenario.json ...]\n"
    "Runs a camera plug-in deliverable over the frames of a scenario file.\n"
    "  --deliverables DIR   folder holding <deliverable>.so (default: .)\n"
    "  --out DIR            output folder (default: out; \"\" is the current folder); each scenario\n"
    "                       writes its outputs to <DIR>/<name>/\n"
    "  --root DIR           root folder for device paths (default: <out>/<name>/root); a given one is\n"
    "                       not emptied, but the scenario's \"files\" and helper library are written\n"
    "                       into it over same-named files\n"
    "  --log-level N        online log level: 3 debug, 4 info, 5 warning, 6 error, 7 off\n"
    "  --log-groups MASK    online log groups (e.g. 0xFFFFFFFF)\n"
    "  --no-images          do not write .yuv and .png files\n"
    "  --help               this text\n"
    "What a run removes: qvhost marks each folder <out>/<name>/ it makes with a file \".qvhost-output\"\n"
    "and, before the scenario runs again, empties only a folder bearing that marker (following no\n"
    "link, staying on its file system). A folder or file it did not make, or a link, at <out>/<name>\n"
    "refuses the whole call, as does a scenario file, raw input, --deliverables or --root folder\n"
    "that lies in an output folder, or an --out or --root that is the system's root folder: then no\n"
    "scenario runs and nothing is removed.\n"
    "The scenario format is described in docs/scenarios.md.\n";

struct Options {
    std::string deliverables = ".";
    std::string out = "out";
    std::string root;
    bool images = true;
    std::vector<std::string> scenarios;
};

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

std::string dirOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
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
            qvhost::afterFrames();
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
        qvhost::releaseStandIns();
    }

private:
    std::vector<NodeRun>& mRuns;
    qvtest::FakeHost& mHost;
    bool mReleased = false;
};

// The scenario's name, its folder under --out; empty when it is no string
// (the check refuses that).
std::string scenarioName(const json& sc) {
    if (!sc.is_object() || !sc.contains("name")) return "scenario";
    return sc.at("name").is_string() ? sc.at("name").get<std::string>() : std::string();
}

std::string outputFolder(const Options& opt, const std::string& name) {
    return (std::filesystem::path(opt.out) / name).string();
}

// Runs a scenario that checkScenario accepted and whose output folder, and
// the call's inputs, the call's own checks passed.
int runScenario(const Options& opt, const std::string& file, const json& sc) {
    const std::string name = scenarioName(sc);
    const std::string outDir = outputFolder(opt, name);
    const std::string deliverable = sc.at("deliverable").get<std::string>();
    const std::string libPath = opt.deliverables + "/" + deliverable + ".so";
    struct stat st {};
    if (stat(libPath.c_str(), &st) != 0) {
        throw qvhost::ScenarioError(file + ": unknown deliverable \"" + deliverable + "\" (no " + libPath + ")");
    }
    const json nodesJ = sc.value("nodes", json::array());
    const json framesJ = sc.value("frames", json::array());

    // Build everything that can fail before the deliverable loads.
    std::vector<CreateInfo> infos;
    for (size_t i = 0; i < nodesJ.size(); ++i) {
        infos.push_back(qvhost::createInfoFrom(nodesJ[i], file + " node " + std::to_string(i)));
    }

    qvhost::configureStandIns(sc, file);

    // Each scenario starts from the state of a fresh process: nothing an
    // earlier one set stays behind.
    property_clear_all();
    StaticMetadataWraper::getInstance().clear();
    try {
        qvhost::prepareOutputFolder(outDir);
    } catch (const qvhost::ScenarioError& e) {
        throw qvhost::ScenarioError(file + ": " + e.what());
    }
    const std::string root = opt.root.empty() ? outDir + "/root" : opt.root;
    mkdirs(root);
    // The folders every device has.
    mkdirs(root + "/data/vendor/camera");
    qvplat::setSysRoot(root);
    const json files = sc.value("files", json::object());
    std::set<std::string> givenFiles;
    for (const auto& [devPath, content] : files.items()) {
        givenFiles.insert(devPath);
        std::string real = qvplat::sysPath(devPath.c_str());
        mkdirs(dirOf(real));
        std::ofstream f(real);
        f << (content.is_string() ? content.get<std::string>() : content.dump(2));
        if (!f.flush()) throw qvhost::ScenarioError(file + ": cannot write " + real);
    }
    qvhost::installHelperLibraries(sc, file, givenFiles);
    const json properties = sc.value("properties", json::object());
    for (const auto& [key, value] : properties.items()) {
        std::string v = value.is_string() ? value.get<std::string>() : value.dump();
        property_set(key.c_str(), v.c_str());
    }
    const json staticMeta = sc.value("staticMetadata", json::object());
    for (const auto& [id, tags] : staticMeta.items()) {
        StaticMetadataWraper::getInstance().setStaticMetadata(qvhost::keyNumber(id, file + " staticMetadata"),
                                                              qvhost::makeMetadata(tags, file + " staticMetadata"));
    }

    std::cout << "== " << name << ": " << sc.value("description", std::string()) << "\n";
    qvtest::PluginLibrary lib(libPath);
    if (!lib.loaded()) throw qvhost::ScenarioError("cannot load " + libPath + ": " + lib.error());
    if (lib.provider() == nullptr) throw qvhost::ScenarioError(deliverable + ": sarnconnect registered no provider");
    std::cout << "loaded " << lib.provider()->getName() << " (interface 0x" << std::hex
              << lib.provider()->getVersion() << std::dec << ")\n";

    qvtest::FakeHost host;
    const json hostOutputs = sc.value("hostOutputs", json::object());
    for (const auto& [stream, spec] : hostOutputs.items()) {
        const std::string where = file + " hostOutputs \"" + stream + "\"";
        host.setOutputSpec(qvhost::keyNumber(stream, where), qvhost::hostOutputSpec(spec, where));
    }

    // Buffers outlive the nodes (the teardown below ends them first): late
    // completions write them until the flush.
    qvhost::FrameBuffers buffers;
    std::vector<NodeRun> runs(infos.size());
    NodeTeardown teardown(runs, host);
    for (size_t i = 0; i < infos.size(); ++i) {
        runs[i].info = infos[i];
        runs[i].stats.instance = infos[i].nodeInstance;
        runs[i].node = lib.createNode();
        int rc = runs[i].node->initialize(&runs[i].info, host.nodeInterface());
        if (rc != 0) {
            std::cout << "  [" << infos[i].nodeInstance << "] initialize answered " << rc << "\n";
            runs[i].stats.errors++;
        }
        std::map<int, QvaFrameInfo> out, in;
        for (const auto& [p, f] : runs[i].info.outputFormats) out[int(p)] = f;
        for (const auto& [p, f] : runs[i].info.inputFormats) in[int(p)] = f;
        runs[i].node->customizeOutBufferFormats(out, in, {}, qvalgo2::customizeOutExtend{});
    }

    size_t heldAtOnce = 0;  // the frames' buffers and the late ones together
    const auto requestsDone = [&host](uint32_t frame) { return host.count(qvtest::HostCall::RequestDone, frame); };
    uint32_t frameNum = 0;
    const std::string baseDir = dirOf(file);
    for (size_t fi = 0; fi < framesJ.size(); ++fi) {
        const json& fj = framesJ[fi];
        const std::string where = file + " frame " + std::to_string(fi);
        NodeRun& run = runs[qvhost::u32Value(fj, "node", 0, where)];
        const int repeat = qvhost::intValue(fj, "repeat", 1, where);
        frameNum = qvhost::u32Value(fj, "frameNum", frameNum, where);
        for (int r = 0; r < repeat; ++r, ++frameNum) {
            qvtest::ImageStore& store = buffers.open(frameNum);
            auto meta = qvhost::makeMetadata(fj.value("tags", json::object()), where);
            std::shared_ptr<QvMetadata> phys;
            if (fj.contains("physicalTags")) phys = qvhost::makeMetadata(fj.at("physicalTags"), where);
            ProcessRequestInfo req;
            req.frameNum = frameNum;
            req.fwkFrameNum = frameNum;
            req.timeStamp = int64_t(1000000) * (frameNum + 1);
            req.metadata = meta;
            const json inputPorts = fj.value("inputs", json::object());
            for (const auto& [port, list] : inputPorts.items()) {
                for (const auto& spec : list) {
                    ImageParams img = qvhost::makeInput(store, spec, baseDir, where);
                    img.pMetadata = meta;
                    img.pPhyCamMetadata = phys;
                    req.inputs[qvhost::keyNumber(port, where)].push_back(img);
                }
            }
            const json outputPorts = fj.value("outputs", json::object());
            for (const auto& [port, list] : outputPorts.items()) {
                for (const auto& spec : list) {
                    ImageParams img = qvhost::makeOutput(store, spec, where);
                    img.pMetadata = qvhost::makeMetadata(fj.value("outputTags", json::object()), where);
                    req.outputs[qvhost::keyNumber(port, where)].push_back(img);
                }
            }
            run.stats.framesIn++;
            if (r == 0) qvhost::beforeFrame(fj);
            // The camera optimisation service's decision for this frame only.
            cameraopt::AlgoControllerAdapter::setFlag(qvhost::intValue(fj, "controllerFlag", 0, where));
            qvdebug::LogCapture::instance().reset();
            WrittenOutputs written;
            if (!run.node->isEnabled(qvtest::makeParams(meta))) {
                run.stats.bypassed++;
                written = writtenOutputs(req.outputs);
                std::cout << "  [" << run.info.nodeInstance << "] frame " << frameNum << ": bypassed"
                          << notWrittenNote(written, false) << "\n";
            } else {
                if (run.node->needPreProcess(qvtest::makeParams(meta))) {
                    PreProcessInfo pre;
                    pre.inputFormats = run.info.inputFormats;
                    pre.outputFormats = run.info.outputFormats;
                    pre.metadata = run.info.sessionMetadata;
                    run.node->preProcess(pre);
                }
                int rc = 0;
                if (fj.value("inPlace", false)) {
                    ProcessRequestInfoV2 v2;
                    v2.buffers = req.inputs;
                    v2.frameNum = req.frameNum;
                    v2.fwkFrameNum = req.fwkFrameNum;
                    v2.timeStamp = req.timeStamp;
                    v2.metadata = meta;
                    rc = run.node->processRequest(&v2);
                } else {
                    rc = run.node->processRequest(&req);
                }
                if (int wait = qvhost::waitValue(fj, "waitMs", where); wait > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
                }
                written = writtenOutputs(req.outputs);
                std::string outcome;
                if (rc != 0) {
                    run.stats.errors++;
                    outcome = "error " + std::to_string(rc) + firstErrorLine();
                } else if (req.inputs.count(0) && req.outputs.count(0) && !req.inputs[0].empty() &&
                           !req.outputs[0].empty()) {
                    const ImageParams& in = req.inputs[0][0];
                    const ImageParams& out = req.outputs[0][0];
                    const std::vector<uint8_t> outBytes = qvtest::visibleBytes(out);
                    bool same = in.width == out.width && in.height == out.height &&
                                qvtest::visibleBytes(in) == outBytes;
                    const bool outWritten = written[0][0];
                    if (!outWritten) {
                        run.stats.errors++;
                        outcome = kNotWritten;
                    } else {
                        (same ? run.stats.copied : run.stats.processed)++;
                        outcome = same ? "copied through" : "processed";
                    }
                    if (outWritten && !same && !run.compared && opt.images) {
                        qvhost::writeSideBySide(outDir + "/compare_" + run.info.nodeInstance + ".png", in, out);
                        run.compared = true;
                    }
                } else {
                    run.stats.processed++;
                    outcome = "processed";
                }
                std::cout << "  [" << run.info.nodeInstance << "] frame " << frameNum << ": " << outcome
                          << notWrittenNote(written, outcome == kNotWritten) << "\n";
                const ImageParams* firstOut =
                    req.outputs.empty() || req.outputs.begin()->second.empty() ? nullptr
                                                                               : &req.outputs.begin()->second.front();
                for (const auto& tag : fj.value("showOutputTags", json::array())) {
                    std::cout << "    output " << tag.get<std::string>() << " = "
                              << qvhost::tagText(firstOut != nullptr ? firstOut->pMetadata.get() : nullptr,
                                                 tag.get<std::string>())
                              << "\n";
                }
            }
            if (opt.images) {
                for (const auto& [port, list] : req.outputs) {
                    for (size_t k = 0; k < list.size(); ++k) {
                        if (!written[port][k]) continue;
                        std::string base = outDir + "/" + run.info.nodeInstance + "_frame" + std::to_string(frameNum) +
                                           "_out" + std::to_string(port) + "_" + std::to_string(k);
                        qvhost::writeRaw(base + ".yuv", list[k]);
                        qvhost::writePng(base + ".png", qvhost::toRgb(list[k]), list[k].width, list[k].height);
                    }
                }
            }
            // A frame the pipeline still works on keeps its buffers until
            // the host hears it is done.
            buffers.returned(frameNum, qvhost::completionsOwed(frameNum));
            heldAtOnce = std::max(heldAtOnce, buffers.live() + host.outputBuffersHeld());
            for (uint32_t done : buffers.release(requestsDone)) qvhost::lateBuffersDone(done, host);
        }
    }
    cameraopt::AlgoControllerAdapter::setFlag(0);
    qvhost::afterFrames();
    if (int settle = qvhost::waitValue(sc, "settleMs", file); settle > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settle));
    }
    teardown.endNodes();
    for (uint32_t done : buffers.releaseAll()) qvhost::lateBuffersDone(done, host);
    std::cout << "\n" << deliverable << "\n";
    std::cout << std::left << std::setw(28) << "  node" << std::right << std::setw(10) << "frames in" << std::setw(11)
              << "processed" << std::setw(9) << "copied" << std::setw(10) << "bypassed" << std::setw(8) << "errors"
              << "\n";
    for (const auto& run : runs) {
        const NodeStats& s = run.stats;
        std::cout << std::left << std::setw(28) << ("  " + s.instance) << std::right << std::setw(10) << s.framesIn
                  << std::setw(11) << s.processed << std::setw(9) << s.copied << std::setw(10) << s.bypassed
                  << std::setw(8) << s.errors << "\n";
    }
    std::cout << "  frame buffers held at once: at most " << heldAtOnce << "\n";
    size_t done = host.count(qvtest::HostCall::RequestDone), results = host.count(qvtest::HostCall::Result),
           late = host.count(qvtest::HostCall::GetOutputBuffer);
    if (done + results + late != 0) {
        std::cout << "  host saw: " << done << " requests done later, " << results << " result notifications, " << late
                  << " late output buffers\n";
        for (const auto& e : host.events()) {
            if (e.call == qvtest::HostCall::Result) printResult(e);
        }
    }
    qvhost::printStandInSummary(std::cout);
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string devPath = "/" + std::filesystem::relative(e.path(), root).string();
        if (givenFiles.count(devPath) == 0) written.push_back(devPath);
    }
    std::sort(written.begin(), written.end());
    if (!written.empty()) {
        std::cout << "  files written under the root folder: " << written.size() << "\n";
        for (const auto& f : written) std::cout << "    " << f << "\n";
    }
    // What the host and the stand-ins keep may hold objects of the
    // deliverable (metadata containers it made): gone before it unloads.
    teardown.release();
    const bool unloaded = lib.unload();
    std::cout << "  unloaded: " << (unloaded ? "yes" : "no") << "\n\n";
    return 0;
}

// A scenario file of the call: its document, and why it does not run.
struct ScenarioFile {
    std::string file;
    json doc;
    bool parsed = false;
    std::string error;
};

// Why the call must not run at all, one line a fault; empty when it may.
// Everything is checked before anything is removed or written: the output
// folders each scenario empties (only those qvhost made), and the call's own
// inputs, which must not lie in any of them.
std::vector<std::string> callRefusals(const Options& opt, const std::vector<ScenarioFile>& scenarios) {
    std::vector<std::string> refusals;
    // A folder option that must resolve and must not be the system's root.
    const auto folderOption = [&refusals](const char* folder, const char* flag, const std::string& value,
                                          const char* atRoot) {
        const std::string named = std::string(folder) + " " + flag + " " + json(value).dump();
        const qvhost::ResolvedPath p = qvhost::resolvePath(value);
        if (!p.error.empty()) {
            refusals.push_back("cannot resolve " + named + ": " + p.error);
        } else if (qvhost::isSystemRoot(p)) {
            refusals.push_back(named + " is the system's root folder: " + atRoot);
        }
    };
    folderOption("the output folder", "--out", opt.out, "scenario folders are not made there");
    if (!opt.root.empty()) {
        folderOption("the root folder", "--root", opt.root, "device paths would be the system's own");
    }
    if (!refusals.empty()) return refusals;

    struct Folder {
        std::string file;  // the scenario's
        qvhost::ResolvedPath path;
    };
    std::vector<Folder> folders;
    std::map<std::string, std::string> fileOfName;
    for (const ScenarioFile& s : scenarios) {
        if (!s.error.empty()) continue;  // refused on its own: runs nothing, empties nothing
        const std::string name = scenarioName(s.doc);
        const std::string dir = outputFolder(opt, name);
        if (!fileOfName.emplace(name, s.file).second) {
            // They would share an output folder, the second emptying the first's.
            refusals.push_back(fileOfName[name] + " and " + s.file + " both name their scenario " + json(name).dump() +
                               " (output folder " + dir + ")");
            continue;
        }
        if (std::string why = qvhost::outputFolderRefusal(dir); !why.empty()) refusals.push_back(s.file + ": " + why);
        Folder f{s.file, qvhost::resolvePath(dir)};
        if (!f.path.error.empty()) {
            refusals.push_back(s.file + ": cannot resolve the output folder " + dir + ": " + f.path.error);
            continue;
        }
        folders.push_back(std::move(f));
    }

    // What the call reads or keeps: none of it may be emptied away. A path
    // that cannot be resolved cannot be opened either; as given it still counts.
    struct Input {
        std::string what;
        std::string path;
    };
    std::vector<Input> inputs;
    for (const ScenarioFile& s : scenarios) {
        inputs.push_back({"the scenario file " + s.file, s.file});
        if (!s.parsed) continue;
        for (const std::string& raw : qvhost::rawInputFiles(s.doc, dirOf(s.file))) {
            inputs.push_back({"the raw input " + raw + " of " + s.file, raw});
        }
    }
    inputs.push_back({"the deliverables folder --deliverables " + opt.deliverables, opt.deliverables});
    if (!opt.root.empty()) inputs.push_back({"the root folder --root " + opt.root, opt.root});
    for (const Input& in : inputs) {
        const qvhost::ResolvedPath p = qvhost::resolvePath(in.path);
        for (const Folder& f : folders) {
            if (!qvhost::inside(p, f.path)) continue;
            refusals.push_back(in.what + " lies in the output folder " + f.path.text + " of " + f.file +
                               ", which its run empties");
        }
    }
    return refusals;
}

// The number an option's value holds (C notation), or the run ends with
// status 1 naming the option.
int64_t optionNumber(const char* flag, const std::string& text, int64_t lo, int64_t hi) {
    try {
        return qvhost::wholeNumber(json{{flag, text}}, flag, 0, lo, hi, "qvhost");
    } catch (const qvhost::ScenarioError& e) {
        std::cerr << e.what() << "\n";
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* flag) -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "qvhost: " << flag << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--deliverables") {
            opt.deliverables = value("--deliverables");
        } else if (a == "--out") {
            opt.out = value("--out");
        } else if (a == "--root") {
            opt.root = value("--root");
        } else if (a == "--log-level") {
            qvdebug::gQvCamLogLevel = int(optionNumber("--log-level", value("--log-level"), 0, 7));
        } else if (a == "--log-groups") {
            qvdebug::gQvCamLogGroup = uint32_t(optionNumber("--log-groups", value("--log-groups"), 0, 0xFFFFFFFFll));
        } else if (a == "--no-images") {
            opt.images = false;
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "qvhost: unknown option " << a << "\n" << kUsage;
            return 2;
        } else {
            opt.scenarios.push_back(a);
        }
    }
    if (opt.scenarios.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    // Every file is read and checked first: the call's own checks below see
    // every scenario before any runs.
    std::vector<ScenarioFile> read;
    for (const auto& s : opt.scenarios) {
        ScenarioFile f;
        f.file = s;
        try {
            f.doc = qvhost::readScenario(s);
            f.parsed = true;
            qvhost::checkScenario(f.doc, s, dirOf(s));
        } catch (const qvhost::ScenarioError& e) {
            f.error = e.what();
        } catch (const std::exception& e) {
            f.error = s + ": " + e.what();
        }
        read.push_back(std::move(f));
    }
    const std::vector<std::string> refusals = callRefusals(opt, read);
    if (!refusals.empty()) {
        for (const auto& r : refusals) std::cerr << "qvhost: " << r << "\n";
        std::cerr << "qvhost: no scenario was run, nothing was removed\n";
        return 1;
    }
    int status = 0;
    for (size_t i = 0; i < read.size(); ++i) {
        const std::string& s = opt.scenarios[i];
        try {
            if (!read[i].error.empty()) throw qvhost::ScenarioError(read[i].error);
            runScenario(opt, s, read[i].doc);
        } catch (const qvhost::ScenarioError& e) {
            std::cerr << "qvhost: " << e.what() << "\n";
            status = 1;
        } catch (const std::exception& e) {
            std::cerr << "qvhost: " << s << ": " << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}
