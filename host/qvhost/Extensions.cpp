#include "Extensions.h"

#include <chrono>
#include <map>
#include <thread>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "QvExifIntf.h"
#include "Scenario.h"
#include "ScenarioCheck.h"
#include "VizeziZEDCapture.h"
#include "fastmessage/FastMessageResponder.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "offlinefeature/OfflineFeatureControl.h"
#include "qvPortraitBeauty/PortraitBeautyControl.h"
#include "wa/WideLensUndistortControl.h"

namespace qvhost {

namespace {

// "fastmessage": { "<service>": { "status": N, "args": {...}, "delayMs": N } }
void configureFastMessage(const nlohmann::json& scenario, const std::string& file) {
    // Clearing comes before the early return, so a scenario without this section runs with no
    // service answering.
    fastmessage::clearResponders();
    if (!scenario.contains("fastmessage")) return;
    const nlohmann::json& services = scenario.at("fastmessage");
    // items() also walks an array, with "0", "1" and so on as keys, so without this check a list
    // would install services under those names.
    if (!services.is_object()) throw ScenarioError(file + ": \"fastmessage\" must be an object");
    for (const auto& [service, reply] : services.items()) {
        const std::string where = file + " fastmessage \"" + service + "\"";
        checkKeys(reply, {"status", "args", "delayMs"}, where);
        fastmessage::ServiceReply r;
        r.status = u32Value(reply, "status", 0, where);
        if (reply.contains("args") && !reply.at("args").is_object()) {
            throw ScenarioError(where + ": \"args\" must be an object");
        }
        // A reply without "args" still carries an empty object, which keeps message_arguments_t_
        // holding an object as its other members expect.
        r.args = fastmessage::message_arguments_t_(reply.contains("args") ? reply.at("args") : nlohmann::json::object());
        r.delay = std::chrono::milliseconds(waitValue(reply, "delayMs", where));
        // The lambda owns a copy of r, because r dies with this loop pass while the responder
        // lives on; every request to the service gets the same reply.
        fastmessage::setResponder(service, [r](const fastmessage::message_arguments_t_&) { return r; });
    }
}

// "bufferAsks": [ { "imageName", "stream", "preAnnounce" } ] of a stand-in's frame script.
template <class Ask>
void readBufferAsks(const nlohmann::json& j, const std::string& where, std::vector<Ask>& asks) {
    if (!j.contains("bufferAsks")) return;
    if (!j.at("bufferAsks").is_array()) throw ScenarioError(where + ": \"bufferAsks\" must be an array");
    for (const auto& ask : j.at("bufferAsks")) {
        const std::string at = where + " bufferAsks";
        checkKeys(ask, {"imageName", "stream", "preAnnounce"}, at);
        Ask a;
        a.imageName = textValue(ask, "imageName", "output", at);
        a.stream = u32Value(ask, "stream", 0, at);
        a.preAnnounce = flagValue(ask, "preAnnounce", false, at);
        asks.push_back(a);
    }
}

// "default": script and "frames": { "<frameNum>": script } of a stand-in's
// controls, each script read by parse.
template <class Parse, class SetDefault, class SetFrame>
void readScripts(const nlohmann::json& controls, const std::string& what, Parse parse,
                 SetDefault setDefault, SetFrame setFrame) {
    // The default script covers frames without an entry of their own; frame entries are installed
    // separately under their number.
    if (controls.contains("default")) setDefault(parse(controls.at("default"), what + " default"));
    if (!controls.contains("frames")) return;
    const nlohmann::json& frames = controls.at("frames");
    // An array would pass through items() with its indexes as keys, so its first script would
    // silently become the one for frame 0.
    if (!frames.is_object()) throw ScenarioError(what + " frames must be an object");
    for (const auto& [key, script] : frames.items()) {
        const std::string where = what + " frame " + key;
        // JSON keys are text, so "12" has to be turned into frame number 12. Both arguments are
        // evaluated before the call, so an entry that fails to parse installs nothing.
        setFrame(keyNumber(key, where), parse(script, where));
    }
}

// { "answer": 0|1|2, "bufferAsks": [ { "imageName", "stream", "preAnnounce" } ],
//   "completeBeforeReturn", "resultSuccess", "writeOutputs" }
offcamadapter::FrameScript frameScript(const nlohmann::json& j, const std::string& where) {
    checkKeys(j, {"answer", "bufferAsks", "completeBeforeReturn", "resultSuccess", "writeOutputs"},
              where);
    offcamadapter::FrameScript s;
    // Each fallback is the value the fresh script already holds, so the defaults live in
    // FrameScript alone and an omitted member leaves them untouched.
    s.answer = intValue(j, "answer", s.answer, where);
    s.completeBeforeReturn = flagValue(j, "completeBeforeReturn", s.completeBeforeReturn, where);
    s.resultSuccess = flagValue(j, "resultSuccess", s.resultSuccess, where);
    s.writeOutputs = flagValue(j, "writeOutputs", s.writeOutputs, where);
    readBufferAsks(j, where, s.bufferAsks);
    return s;
}

// "adapter": { "createAnswer", "preProcessAnswer", "flushAnswer",
//              "default": script, "frames": { "<frameNum>": script } }
void configureAdapter(const nlohmann::json& scenario, const std::string& file) {
    // Committed EXIF records are dropped here along with the adapter's state, even when the
    // scenario has no adapter section; otherwise the next summary would repeat the previous
    // scenario's records.
    offcamadapter::resetAll();
    QvExifMgr::clearCommittedRecords();
    if (!scenario.contains("adapter")) return;
    const nlohmann::json& a = scenario.at("adapter");
    const std::string where = file + " adapter";
    checkKeys(a, {"createAnswer", "preProcessAnswer", "flushAnswer", "default", "frames"}, file + " \"adapter\"");
    offcamadapter::setCreateAnswer(intValue(a, "createAnswer", 0, where));
    offcamadapter::setPreProcessAnswer(intValue(a, "preProcessAnswer", 0, where));
    offcamadapter::setFlushAnswer(intValue(a, "flushAnswer", 0, where));
    readScripts(a, where, frameScript, offcamadapter::setDefaultScript, offcamadapter::script);
}

// { "answer": N, "bufferAsks": [ { "imageName", "stream", "preAnnounce" } ],
//   "asksOnOwnThread", "writeOutputs" }
offlinefeature::FrameScript featureScript(const nlohmann::json& j, const std::string& where) {
    checkKeys(j, {"answer", "bufferAsks", "asksOnOwnThread", "writeOutputs"}, where);
    offlinefeature::FrameScript s;
    // As with the adapter's scripts, omitted members keep the defaults of the struct itself.
    s.answer = intValue(j, "answer", s.answer, where);
    s.asksOnOwnThread = flagValue(j, "asksOnOwnThread", s.asksOnOwnThread, where);
    s.writeOutputs = flagValue(j, "writeOutputs", s.writeOutputs, where);
    readBufferAsks(j, where, s.bufferAsks);
    return s;
}

// "offlineFeature": { "createFails", "preProcessAnswer", "flushAnswer",
//                     "default": script, "frames": { "<frameNum>": script } }
void configureOfflineFeature(const nlohmann::json& scenario, const std::string& file) {
    offlinefeature::resetAll();
    if (!scenario.contains("offlineFeature")) return;
    const nlohmann::json& f = scenario.at("offlineFeature");
    const std::string where = file + " offlineFeature";
    checkKeys(f, {"createFails", "preProcessAnswer", "flushAnswer", "default", "frames"},
              file + " \"offlineFeature\"");
    // Creation is scripted here as a yes-or-no failure, whereas the adapter section takes a
    // numeric answer for it.
    offlinefeature::setCreateFails(flagValue(f, "createFails", false, where));
    offlinefeature::setPreProcessAnswer(intValue(f, "preProcessAnswer", 0, where));
    offlinefeature::setFlushAnswer(intValue(f, "flushAnswer", 0, where));
    readScripts(f, where, featureScript, offlinefeature::setDefaultScript,
                offlinefeature::script);
}

// Reads a list of result codes in order. A missing key gives an empty list, so nothing is scripted
// for that call.
std::vector<int> answers(const nlohmann::json& j, const char* key, const std::string& where) {
    std::vector<int> out;
    if (!j.contains(key)) return out;
    // A range-for over a lone JSON number visits it once, so without this check 5 would be
    // accepted as if it were [5].
    if (!j.at(key).is_array()) throw ScenarioError(where + " " + key + " must be an array of numbers");
    for (const auto& v : j.at(key)) {
        // intValue looks a number up by key, so each element is wrapped in a one-member object
        // first: 5 in "runAnswers" is read from {"runAnswers": 5}, and errors can still name the
        // key.
        out.push_back(intValue(nlohmann::json{{key, v}}, key, 0, where));
    }
    return out;
}

// "beautyEngine": { "holdStart": bool, "initializeAnswers": [..],
//                   "faceRecordAnswers": [..], "runAnswers": [..] }
void configureBeautyEngine(const nlohmann::json& scenario, const std::string& file) {
    namespace engine = qvPortraitBeauty::control;
    engine::reset();
    if (!scenario.contains("beautyEngine")) return;
    const nlohmann::json& b = scenario.at("beautyEngine");
    const std::string where = file + " beautyEngine";
    checkKeys(b, {"holdStart", "initializeAnswers", "faceRecordAnswers", "runAnswers"}, file + " \"beautyEngine\"");
    engine::scriptResults(engine::Call::Initialize, answers(b, "initializeAnswers", where));
    engine::scriptResults(engine::Call::SetPreviewFAFull, answers(b, "faceRecordAnswers", where));
    engine::scriptResults(engine::Call::RunPreviewImage, answers(b, "runAnswers", where));
    // A held start stays blocked until beforeFrame meets a frame with "releaseEngineStart" or
    // afterFrames lets it go. The answers are scripted first, so they are in place before the
    // hold.
    if (flagValue(b, "holdStart", false, where)) engine::holdInitialize();
}

void printBeautyEngine(std::ostream& os) {
    namespace engine = qvPortraitBeauty::control;
    using engine::Call;
    if (engine::constructed() == 0) return;
    // The log keeps every start, and only the latest of the per-frame calls.
    size_t offThread = 0;
    // The printing thread stands for the host, so this must be called from the thread that drives
    // the nodes for the off-thread figure to mean anything.
    const std::thread::id host = std::this_thread::get_id();
    for (const auto& c : engine::calls(Call::Initialize)) {
        if (c.thread != host) offThread++;
    }
    const int failedStarts = engine::failures(Call::Initialize);
    // Three starts of which one failed print as "2 started" and "1 failed". The off-thread figure
    // covers failed starts too, so it can exceed the number started. Runs come from the counters,
    // since the call log does not keep them all.
    os << "  portrait beauty engine stand-in: " << engine::count(Call::Initialize) - failedStarts << " started ("
       << offThread << " on a thread of its own, " << failedStarts << " failed), "
       << engine::count(Call::RunPreviewImage) << " runs (" << engine::failures(Call::RunPreviewImage)
       << " failed), " << engine::failures(Call::SetPreviewFAFull) << " face records refused, "
       << engine::count(Call::Release) << " released\n";
}

void printExifRecords(std::ostream& os) {
    const auto records = QvExifMgr::committedRecords();
    if (records.empty()) return;
    os << "  EXIF records: " << records.size() << "\n";
    for (const auto& r : records) {
        os << "    " << r.name << " @" << r.timeStamp << ":";
        for (const auto& e : r.entries) {
            os << " " << e.key << "=";
            // get_if answers null when the value is not an int; the other branch then reads it as
            // a string and quotes it, so 1 and "1" stay distinguishable in the output.
            if (const int* n = std::get_if<int>(&e.value)) {
                os << *n;
            } else {
                os << "\"" << std::get<std::string>(e.value) << "\"";
            }
        }
        os << "\n";
    }
}

// Late buffers of finished frames, by their place in each stand-in's list of
// asks: released to the host's pool, and (the adapter's) whether written.
std::map<size_t, bool> gAdapterLateWritten;
std::set<size_t> gFeatureLateReleased;

// A late buffer counts as written when its luma is no longer the pool's 0.
bool lumaWritten(const adapter::PostProcBufferParams& b) {
    const auto* luma = static_cast<const uint8_t*>(b.phHandle);
    // No mapped luma means there is nothing to inspect, which counts as not written.
    if (luma == nullptr) return false;
    // Format 54 (P010) stores two bytes per luma sample: 64 x 48 is 3072 bytes in the 8-bit
    // formats and 6144 in this one. Width is widened first so that the product is computed in
    // size_t.
    const size_t bytes = size_t(b.width) * b.height * (b.format == 54 ? 2 : 1);
    for (size_t i = 0; i < bytes; ++i) {
        if (luma[i] != 0) return true;
    }
    return false;
}

void printOfflineFeature(std::ostream& os) {
    using offlinefeature::Op;
    if (offlinefeature::calls().empty()) return;
    size_t done = 0, failed = 0;
    for (const auto& c : offlinefeature::calls()) {
        // The conditional picks which counter to increment. Here 0 is the one success and any
        // other answer is a failure; unlike the adapter, there is no "still processing" answer.
        if (c.op == Op::Process) (c.answer == 0 ? done : failed)++;
    }
    os << "  offline feature library stand-in: " << offlinefeature::count(Op::Create) << " create, "
       << offlinefeature::count(Op::PreProcess) << " preProcess, "
       << offlinefeature::count(Op::Process) << " process (" << done << " succeeded, " << failed
       << " failed), " << offlinefeature::count(Op::Flush) << " flush, "
       << offlinefeature::count(Op::ReleaseResources) << " releaseResources, "
       << offlinefeature::count(Op::Destroy) << " destroy\n";
    for (const auto& ask : offlinefeature::bufferAsks()) {
        os << "    frame " << ask.frameNum << " late buffer \"" << ask.imageName << "\" stream "
           << ask.stream << ": ";
        // The filled description is printed only for an ask the node accepted with 0.
        if (ask.answer != 0) {
            os << "refused by the node (" << ask.answer << ")\n";
        } else {
            os << ask.filled.width << "x" << ask.filled.height << " format " << ask.filled.format
               << "\n";
        }
    }
}

void printAdapter(std::ostream& os) {
    const auto calls = offcamadapter::calls();
    if (calls.empty()) return;
    using offcamadapter::Op;
    size_t done = 0, failed = 0, processing = 0, lateFailures = 0;
    for (const auto& c : calls) {
        // Answer 0 is done, 2 is still processing and anything else failed, so answers 0, 2 and 1
        // add one to each counter. The "still processing" figure records what was answered at the
        // time; a frame that finished later is counted there and again among the results.
        if (c.op == Op::Process) {
            (c.answer == 0 ? done : c.answer == 2 ? processing : failed)++;
        } else if (c.op == Op::Result && !c.isSuccess) {
            lateFailures++;
        }
    }
    os << "  adapter stand-in: " << offcamadapter::count(Op::Create) << " create, "
       << offcamadapter::count(Op::PreProcess) << " preProcess, " << offcamadapter::count(Op::Process)
       << " process (" << done << " done, " << failed << " failed, " << processing
       << " still processing), " << offcamadapter::count(Op::Result) << " finished later ("
       << lateFailures << " failed), " << offcamadapter::count(Op::Flush) << " flush, "
       << offcamadapter::count(Op::Destroy) << " destroy\n";
    const auto asks = offcamadapter::bufferAsks();
    for (const auto& ask : asks) {
        os << "    frame " << ask.frameNum << " late buffer \"" << ask.imageName << "\" stream "
           << ask.stream << ": ";
        if (ask.answer != 0) {
            os << "refused by the node (" << ask.answer << ")\n";
        } else {
            // Subtracting addresses recovers the ask's index. This works because ask is a
            // reference into the contiguous vector; a loop variable taken by value would break it.
            auto kept = gAdapterLateWritten.find(size_t(&ask - asks.data()));
            // The verdict stored by lateBuffersDone wins, since that buffer has gone back to the
            // pool and its memory may no longer hold this frame. Only a buffer never handed back
            // is examined now.
            const bool written = kept != gAdapterLateWritten.end() ? kept->second : lumaWritten(ask.filled);
            os << ask.filled.width << "x" << ask.filled.height << " format " << ask.filled.format
               << (written ? ", written" : ", not written") << "\n";
        }
    }
}

}  // namespace

// Call this before a scenario's frames run. A ScenarioError from one section leaves the sections
// after it untouched, still as the previous scenario set them.
void configureStandIns(const nlohmann::json& scenario, const std::string& file) {
    gAdapterLateWritten.clear();
    gFeatureLateReleased.clear();
    configureFastMessage(scenario, file);
    // Calling instance() is also what starts the recording of error reports; the reset then drops
    // those of an earlier scenario.
    VizeziZED::DfxCapture::instance().reset();
    configureAdapter(scenario, file);
    configureOfflineFeature(scenario, file);
    configureBeautyEngine(scenario, file);
    wa::control::reset();
}

void beforeFrame(const nlohmann::json& frame) {
    namespace engine = qvPortraitBeauty::control;
    // The object test comes first because value() throws on any other JSON type.
    if (!frame.is_object() || !frame.value("releaseEngineStart", false)) return;
    // Read before the release, so that a start completing at once still shows as an increase; read
    // afterwards, it could already be included and the loop would wait in vain.
    const int entered = engine::count(engine::Call::Initialize);
    engine::releaseInitialize();
    // The start returns, then marks its node ready.
    for (int i = 0; i < 500 && engine::count(engine::Call::Initialize) <= entered; ++i) {
        // At most 500 sleeps of 2 ms, about one second, after which the frame goes ahead
        // regardless.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The node's ready mark comes after the engine call and cannot be observed from here, so a
    // fixed pause gives it time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Handles the late buffers of one finished frame and may be called again for it without releasing
// anything twice. With asks for frames 7, 7 and 8, a call for 7 settles positions 0 and 1 and
// leaves 2 alone. Refused asks are skipped, as they received no buffer.
void lateBuffersDone(uint32_t frameNum, qvtest::FakeHost& host) {
    const auto asks = offcamadapter::bufferAsks();
    for (size_t i = 0; i < asks.size(); ++i) {
        if (asks[i].frameNum != frameNum || asks[i].answer != 0 || gAdapterLateWritten.count(i) != 0) continue;
        // The luma has to be examined before the release on the next line, after which the pool
        // may hand the memory out again.
        gAdapterLateWritten[i] = lumaWritten(asks[i].filled);
        host.releaseOutputBuffer(asks[i].filled.phHandle);
    }
    const auto featureAsks = offlinefeature::bufferAsks();
    for (size_t i = 0; i < featureAsks.size(); ++i) {
        if (featureAsks[i].frameNum != frameNum || featureAsks[i].answer != 0) continue;
        // insert() reports true only the first time a position is added, which makes the release
        // happen once.
        if (gFeatureLateReleased.insert(i).second) host.releaseOutputBuffer(featureAsks[i].filled.phHandle);
    }
}

// Counts the frame's process calls answered POSTPROCING, each of which promises a later result.
// Results that have already arrived are not subtracted, so the caller compares this total with the
// completions it has received.
size_t completionsOwed(uint32_t frameNum) {
    size_t owed = 0;
    for (const auto& c : offcamadapter::calls()) {
        if (c.op == offcamadapter::Op::Process && c.frameNum == frameNum && c.answer == adapter::POSTPROCING) owed++;
    }
    return owed;
}

void printStandInSummary(std::ostream& os) {
    auto requests = fastmessage::recordedRequests();
    if (!requests.empty()) {
        os << "  HAL message service: " << requests.size() << " request(s)";
        for (const auto& r : requests) os << " \"" << r.service << "\"";
        os << "\n";
        // Printed requests are forgotten so that a later summary does not list them again.
        fastmessage::clearRecordedRequests();
    }
    auto reports = VizeziZED::DfxCapture::instance().reports();
    if (!reports.empty()) {
        std::map<int, int> byCode;
        // The map groups equal codes and sorts them: reports 0, -5, 0 print as code -5 x1, then
        // success x2.
        for (const auto& r : reports) byCode[int(r.code)]++;
        os << "  error reports (ReportToDFX):";
        for (const auto& [code, n] : byCode) {
            // Code 0 reports a success (a correction that ran, say).
            os << (code == 0 ? " success (code 0)" : " code " + std::to_string(code)) << " x" << n;
        }
        os << "\n";
    }
    printAdapter(os);
    printOfflineFeature(os);
    printBeautyEngine(os);
    printExifRecords(os);
}

// Belongs after the last frame and before the nodes are destroyed, for scenarios that set
// "holdStart" but have no frame releasing it.
void afterFrames() {
    // A start still held would keep its node's destruction waiting.
    qvPortraitBeauty::control::releaseInitialize();
}

// Call after printStandInSummary, which reads the logs emptied here. Message-service responders
// and error reports are not touched; the next configureStandIns clears those.
void releaseStandIns() {
    offcamadapter::resetAll();
    offlinefeature::resetAll();
    QvExifMgr::clearCommittedRecords();
    qvPortraitBeauty::control::reset();
    wa::control::reset();
    gAdapterLateWritten.clear();
    gFeatureLateReleased.clear();
}

}  // namespace qvhost
