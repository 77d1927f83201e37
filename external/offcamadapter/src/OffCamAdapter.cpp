// Stand-in of the offline camera adapter library: a software model of the
// ISP's offline YUV pipeline with scripted answers (see OffCamAdapterControl.h).
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <libyuv.h>

#include "QvMetadata.h"
#include "offcamadapter/OffCamAdapterControl.h"

namespace offcamadapter {
namespace {

// Plays the offline pipeline for its nodes: it keeps the session from create, answers calls with
// scripted values and scales the first input image into the outputs. Frames answered
// POSTPROCSUCCESS or POSTPROCFAILED end inside process, while a POSTPROCING frame becomes a Job
// whose thread waits if held, asks for buffers, writes the outputs and reports the result. One
// Pipeline object holds sessions, scripts, records and jobs under mLock, and mChanged announces
// changes in a job's state. The lock is not recursive, so the node's callbacks and the image work
// run without it.
constexpr uint32_t kFormatP010 = 54;
// As the frame number of a flush, this selects the node's held frames whatever their number.
constexpr uint32_t kFlushAll = 0xFFFFFFFFu;

struct Plane {
    uint8_t* data = nullptr;
    // Counted in bytes, also when the samples have 16 bits.
    uint32_t stride = 0;
};

// Width and height are those of luma. Chroma is one plane of interleaved pairs, half as large in
// both directions and rounded up.
struct Image {
    Plane luma;
    Plane chroma;
    uint32_t width = 0;
    uint32_t height = 0;
    bool wide = false;  // 16-bit samples
};

// One frame answered POSTPROCING, finished on its own thread.
struct Job {
    void* plugin = nullptr;
    uint32_t frameNum = 0;
    FrameScript script;
    adapter::PostProcProcessParams params;
    // A copy, so the callbacks can still be reached after destroy has erased the node's session.
    adapter::PostProcCreateParams session;
    // True only while the thread waits in runJob, whereas script.hold says from the start that it
    // is going to wait.
    bool held = false;
    bool released = false;
    bool cancelled = false;
    bool flushed = false;
    bool outlived = false;  // survived its node's destroy (callBackAfterDestroy)
    // Set under mLock as the thread's last step, after the result callback has returned, so a join
    // that follows is short.
    bool done = false;
    // Has to be joined before the Job goes away, because destroying a joinable std::thread
    // terminates the process.
    std::thread thread;
    std::vector<adapter::PostProcBufferParams> lateOutputs;  // asked for while processing
};

std::shared_ptr<QvMetadata> copyOf(const std::shared_ptr<QvMetadata>& meta) {
    return meta != nullptr ? std::make_shared<QvMetadata>(*meta) : nullptr;
}

// The description with copies of its containers: these objects are the
// stand-in's own, so they outlive the node and its library.
adapter::PostProcProcessParams snapshotOf(const adapter::PostProcProcessParams& params) {
    // The struct copy still shares its containers with the node, so each of them is replaced
    // below.
    adapter::PostProcProcessParams s = params;
    s.mainMetadata = copyOf(params.mainMetadata);
    s.sessionMetadata = copyOf(params.sessionMetadata);
    for (auto& port : s.inputs) {
        for (auto& b : port.second) b.pMetadata = copyOf(b.pMetadata);
    }
    for (auto& port : s.outputs) port.second.pMetadata = copyOf(port.second.pMetadata);
    return s;
}

// The 8-bit value goes into the high byte, the end where P010 keeps its significant bits too. 0x80
// becomes 0x8000, and toNarrow brings back 0x80 by dropping the low byte.
uint16_t toWide(uint8_t v) { return static_cast<uint16_t>(v << 8); }
uint8_t toNarrow(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

// Copies a plane of w x h samples of one depth into a 16-bit buffer.
std::vector<uint16_t> widen(const Plane& p, uint32_t samples, uint32_t rows, bool wide) {
    // Samples are single values, so a chroma plane counts two per pair. The result is packed, with
    // no padding between rows.
    std::vector<uint16_t> out(size_t(samples) * rows);
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = p.data + size_t(y) * p.stride;
        for (uint32_t x = 0; x < samples; ++x) {
            uint16_t v;
            if (wide) {
                // Copied bytewise because a row address need not be aligned for uint16_t.
                std::memcpy(&v, row + 2 * size_t(x), sizeof(v));
            } else {
                v = toWide(row[x]);
            }
            out[size_t(y) * samples + x] = v;
        }
    }
    return out;
}

void narrowInto(const std::vector<uint16_t>& in, uint32_t samples, uint32_t rows, const Plane& p,
                bool wide) {
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* row = p.data + size_t(y) * p.stride;
        for (uint32_t x = 0; x < samples; ++x) {
            uint16_t v = in[size_t(y) * samples + x];
            if (wide) {
                std::memcpy(row + 2 * size_t(x), &v, sizeof(v));
            } else {
                row[x] = toNarrow(v);
            }
        }
    }
}

// Scales a 16-bit plane of interleaved pairs by splitting it.
std::vector<uint16_t> scalePairs(const std::vector<uint16_t>& src, uint32_t sw, uint32_t sh,
                                 uint32_t dw, uint32_t dh) {
    // Scaling the interleaved plane as it is would blend the two channels with each other, so they
    // are split, scaled one by one and joined again.
    std::vector<uint16_t> su(size_t(sw) * sh), sv(size_t(sw) * sh);
    for (size_t i = 0; i < su.size(); ++i) {
        su[i] = src[2 * i];
        sv[i] = src[2 * i + 1];
    }
    std::vector<uint16_t> du(size_t(dw) * dh), dv(size_t(dw) * dh);
    // The 16-bit scaler takes strides in samples, not bytes. The vectors are packed, so stride and
    // width are the same number.
    libyuv::ScalePlane_16(su.data(), int(sw), int(sw), int(sh), du.data(), int(dw), int(dw), int(dh),
                          libyuv::kFilterBilinear);
    libyuv::ScalePlane_16(sv.data(), int(sw), int(sw), int(sh), dv.data(), int(dw), int(dw), int(dh),
                          libyuv::kFilterBilinear);
    std::vector<uint16_t> out(size_t(dw) * dh * 2);
    for (size_t i = 0; i < du.size(); ++i) {
        out[2 * i] = du[i];
        out[2 * i + 1] = dv[i];
    }
    return out;
}

// Fills dst from src: the 8-bit layouts directly with libyuv, anything with
// 16-bit samples through a 16-bit copy.
void fillImage(const Image& src, const Image& dst) {
    // Chroma sizes in pairs, rounded up: 1920x1080 gives 960x540, and a width of 5 gives 3.
    const uint32_t scw = (src.width + 1) / 2, sch = (src.height + 1) / 2;
    const uint32_t dcw = (dst.width + 1) / 2, dch = (dst.height + 1) / 2;
    if (!src.wide && !dst.wide) {
        libyuv::ScalePlane(src.luma.data, int(src.luma.stride), int(src.width), int(src.height),
                           dst.luma.data, int(dst.luma.stride), int(dst.width), int(dst.height),
                           libyuv::kFilterBilinear);
        // UVScale wants its widths in pairs but its strides in bytes, so the plane strides go in
        // unchanged.
        libyuv::UVScale(src.chroma.data, int(src.chroma.stride), int(scw), int(sch), dst.chroma.data,
                        int(dst.chroma.stride), int(dcw), int(dch), libyuv::kFilterBilinear);
        return;
    }
    // One path serves wide to wide, wide to narrow and narrow to wide: widen and narrowInto
    // convert only on the side that has 8-bit samples.
    std::vector<uint16_t> sy = widen(src.luma, src.width, src.height, src.wide);
    std::vector<uint16_t> dy(size_t(dst.width) * dst.height);
    libyuv::ScalePlane_16(sy.data(), int(src.width), int(src.width), int(src.height), dy.data(),
                          int(dst.width), int(dst.width), int(dst.height), libyuv::kFilterBilinear);
    narrowInto(dy, dst.width, dst.height, dst.luma, dst.wide);
    std::vector<uint16_t> suv = widen(src.chroma, 2 * scw, sch, src.wide);
    narrowInto(scalePairs(suv, scw, sch, dcw, dch), 2 * dcw, dch, dst.chroma, dst.wide);
}

class Pipeline final : public OffCamAdapterIntf {
public:
    // The job threads use mLock and mChanged, so they must be joined before the members are
    // destroyed.
    ~Pipeline() { stopJobs(nullptr); }

    int create(void* plugin, adapter::PostProcCreateParams* params) override {
        std::lock_guard<std::mutex> guard(mLock);
        // A null description is answered with -1, whatever answer was scripted.
        int answer = params == nullptr ? -1 : mCreateAnswer;
        if (answer == 0) {
            // Only a successful create opens a session. A failed one leaves an earlier session of
            // the same node in place.
            mSessions[plugin] = *params;
        }
        // Kept after a failed create as well, so a test can still look at what the node handed
        // over.
        if (params != nullptr) mCreateCopies[plugin] = *params;
        record(Op::Create, plugin, 0, answer);
        return answer;
    }

    int preProcess(void* plugin, adapter::PostProcProcessParams* params) override {
        std::lock_guard<std::mutex> guard(mLock);
        if (params != nullptr) mPreProcessCopies[plugin] = *params;
        record(Op::PreProcess, plugin, params != nullptr ? params->frameNum : 0, mPreProcessAnswer);
        return mPreProcessAnswer;
    }

    int process(void* plugin, adapter::PostProcProcessParams* params) override {
        // This call leaves no record, since there is no frame number to file it under.
        if (params == nullptr) return adapter::POSTPROCFAILED;
        // The node's description is a local object: copy it before anything else.
        auto job = std::make_shared<Job>();
        job->plugin = plugin;
        job->frameNum = params->frameNum;
        job->params = *params;
        bool haveSession = false;
        int answer = adapter::POSTPROCFAILED;
        {
            std::lock_guard<std::mutex> guard(mLock);
            // Joins threads that have finished since the last call, so mJobs does not grow with
            // every frame.
            reapDone();
            auto s = mScripts.find(job->frameNum);
            // The job gets its own copy, so a script changed later does not affect a frame already
            // under way.
            job->script = s != mScripts.end() ? s->second : mDefaultScript;
            mProcessCopies[job->frameNum] = job->params;
            if (mKeepSnapshots) mSnapshots[job->frameNum] = snapshotOf(job->params);
            auto session = mSessions.find(plugin);
            haveSession = session != mSessions.end();
            // Without a session the answer stays POSTPROCFAILED and the script has no effect: no
            // buffer asks, no outputs and no thread.
            if (haveSession) {
                job->session = session->second;
                answer = job->script.answer;
            }
            record(Op::Process, plugin, job->frameNum, answer);
        }
        if (answer == adapter::POSTPROCSUCCESS || answer == adapter::POSTPROCFAILED) {
            // Runs on the caller's thread with mLock free, because makeBufferAsks and imageOf take
            // it themselves. A frame scripted to fail still makes its asks but writes no output.
            if (haveSession) makeBufferAsks(*job);
            if (answer == adapter::POSTPROCSUCCESS && job->script.writeOutputs) writeOutputs(*job);
        } else if (answer == adapter::POSTPROCING) {
            std::unique_lock<std::mutex> lock(mLock);
            mJobs.push_back(job);
            // The thread starts while mLock is held, and runJob begins by taking that lock. So
            // job->thread is assigned before the job can be seen as done and joined.
            job->thread = std::thread([this, job] { runJob(job); });
            if (job->script.completeBeforeReturn) {
                // Waiting gives up mLock, which the job needs to finish. If the script also sets
                // hold, another thread has to end the hold, or process does not return.
                mChanged.wait(lock, [&] { return job->done; });
            }
        }
        return answer;
    }

    // Never calls back before returning: a single-frame flush comes under the
    // node's flush lock, which the node's result callback takes.
    int flush(void* plugin, uint32_t frameNum) override {
        std::lock_guard<std::mutex> guard(mLock);
        for (auto& job : mJobs) {
            // Frames that do not hold are left to finish by themselves, and a frame already
            // released keeps its normal result.
            if (job->plugin != plugin || job->released || job->cancelled || !job->script.hold ||
                !job->script.completeOnFlush) {
                continue;
            }
            if (frameNum == kFlushAll || job->frameNum == frameNum) {
                // Only a mark: the job's own thread wakes up, sees it and reports the failure once
                // mLock is free.
                job->flushed = true;
            }
        }
        mChanged.notify_all();
        record(Op::Flush, plugin, frameNum, mFlushAnswer);
        return mFlushAnswer;
    }

    int reset(void* plugin) override {
        std::lock_guard<std::mutex> guard(mLock);
        record(Op::Reset, plugin, 0, 0);
        return 0;
    }

    int destroy(void* plugin) override {
        // Comes before the lock is taken, because the jobs it waits for need mLock to finish. The
        // session and the records are cleaned up only after those threads have ended.
        stopJobs(plugin);
        std::lock_guard<std::mutex> guard(mLock);
        mSessions.erase(plugin);
        forgetMetadata(plugin);
        record(Op::Destroy, plugin, 0, 0);
        return 0;
    }

    // ---- controls ----
    void resetAll() {
        // There is no time limit, so a frame still held must be released or flushed first, or this
        // call blocks for good. It locks mLock itself and therefore stands before the guard.
        waitIdle(std::chrono::milliseconds::max());
        std::lock_guard<std::mutex> guard(mLock);
        mSessions.clear();
        mCreateCopies.clear();
        mPreProcessCopies.clear();
        mProcessCopies.clear();
        mSnapshots.clear();
        mKeepSnapshots = false;
        mScripts.clear();
        mDefaultScript = FrameScript();
        mCreateAnswer = mPreProcessAnswer = mFlushAnswer = 0;
        mCalls.clear();
        mAsks.clear();
        mLayouts.clear();
    }

    bool release(uint32_t frameNum) {
        std::lock_guard<std::mutex> guard(mLock);
        bool found = false;
        for (auto& job : mJobs) {
            // Tests script.hold instead of held, so a release that arrives before the thread has
            // reached its wait still counts. Only the frame number is compared: held frames of
            // several nodes with the same number are all let go.
            if (job->frameNum == frameNum && job->script.hold && !job->released && !job->done) {
                job->released = true;
                found = true;
            }
        }
        mChanged.notify_all();
        return found;
    }

    bool waitHeld(uint32_t frameNum, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mLock);
        return waitFor(lock, timeout, [&] {
            return std::any_of(mJobs.begin(), mJobs.end(),
                               [&](const auto& j) { return j->frameNum == frameNum && j->held; });
        });
    }

    bool waitIdle(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mLock);
        // With no jobs in the list the condition holds at once.
        bool idle = waitFor(lock, timeout, [&] {
            return std::all_of(mJobs.begin(), mJobs.end(), [](const auto& j) { return j->done; });
        });
        if (idle) reapDone();
        return idle;
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    int mCreateAnswer = 0;
    int mPreProcessAnswer = 0;
    int mFlushAnswer = 0;
    FrameScript mDefaultScript;
    std::map<uint32_t, FrameScript> mScripts;
    std::map<void*, adapter::PostProcCreateParams> mSessions;
    std::map<void*, adapter::PostProcCreateParams> mCreateCopies;
    std::map<void*, adapter::PostProcProcessParams> mPreProcessCopies;
    std::map<uint32_t, adapter::PostProcProcessParams> mProcessCopies;
    bool mKeepSnapshots = false;
    std::map<uint32_t, adapter::PostProcProcessParams> mSnapshots;
    std::vector<CallRecord> mCalls;
    std::vector<BufferAskResult> mAsks;
    std::map<const void*, BufferLayout> mLayouts;

private:
    template <class Pred>
    bool waitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout, Pred pred) {
        // wait_for adds the timeout to the current time, which would overflow for the largest
        // value, so an unlimited wait uses plain wait.
        if (timeout == std::chrono::milliseconds::max()) {
            mChanged.wait(lock, pred);
            return true;
        }
        return mChanged.wait_for(lock, timeout, pred);
    }

    // Caller holds mLock.
    void record(Op op, void* plugin, uint32_t frameNum, int answer, bool isSuccess = false) {
        CallRecord r;
        r.op = op;
        r.plugin = plugin;
        r.frameNum = frameNum;
        r.answer = answer;
        r.isSuccess = isSuccess;
        r.thread = std::this_thread::get_id();
        mCalls.push_back(r);
    }

    // A node's metadata containers can be objects of the plug-in's code,
    // which may be unloaded once the node is destroyed: the recorded copies
    // of that node keep everything but the containers. Caller holds mLock.
    void forgetMetadata(void* plugin) {
        auto strip = [](adapter::PostProcProcessParams& p) {
            p.mainMetadata.reset();
            p.sessionMetadata.reset();
            for (auto& port : p.inputs) {
                for (auto& b : port.second) b.pMetadata.reset();
            }
            for (auto& port : p.outputs) port.second.pMetadata.reset();
        };
        auto pre = mPreProcessCopies.find(plugin);
        if (pre != mPreProcessCopies.end()) strip(pre->second);
        // Process copies are keyed by frame number alone, so the call records tell which numbers
        // this node used. Snapshots need no such step, as their containers are the library's own
        // copies.
        for (const auto& call : mCalls) {
            if (call.op != Op::Process || call.plugin != plugin) continue;
            auto copy = mProcessCopies.find(call.frameNum);
            if (copy != mProcessCopies.end()) strip(copy->second);
        }
        for (auto& ask : mAsks) {
            if (ask.plugin == plugin) ask.filled.pMetadata.reset();
        }
    }

    // Caller holds mLock; done jobs have left their work, so joining is short.
    void reapDone() {
        for (auto it = mJobs.begin(); it != mJobs.end();) {
            if ((*it)->done) {
                // The join has to come before the erase, which may drop the last reference to the
                // Job and its thread.
                if ((*it)->thread.joinable()) (*it)->thread.join();
                it = mJobs.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Cancels the held frames of plugin (every plugin for null) and waits for
    // the others to finish. A node's frames scripted to outlive its destroy
    // stay held.
    void stopJobs(void* plugin) {
        std::list<std::shared_ptr<Job>> stopping;
        {
            std::lock_guard<std::mutex> guard(mLock);
            for (auto it = mJobs.begin(); it != mJobs.end();) {
                Job& job = **it;
                // A null plugin skips this branch, so when the Pipeline itself is destroyed even
                // these frames are cancelled and joined.
                if (plugin != nullptr && job.plugin == plugin && job.script.callBackAfterDestroy &&
                    job.script.hold && !job.released && !job.done) {
                    // Kept for its late callback; the node's containers go.
                    job.outlived = true;
                    // The thread of such a job skips makeBufferAsks and writeOutputs, so nothing
                    // reads the emptied description later.
                    job.params = adapter::PostProcProcessParams();
                    ++it;
                    continue;
                }
                if (plugin == nullptr || (*it)->plugin == plugin) {
                    (*it)->cancelled = true;
                    // This second reference keeps the Job reachable for the join after it has left
                    // mJobs.
                    stopping.push_back(*it);
                    it = mJobs.erase(it);
                } else {
                    ++it;
                }
            }
            mChanged.notify_all();
        }
        for (auto& job : stopping) {
            // Joined with mLock free, because each thread takes that lock once more to mark itself
            // done.
            if (job->thread.joinable()) job->thread.join();
        }
    }

    void runJob(const std::shared_ptr<Job>& job) {
        bool cancelled = false;
        bool flushed = false;
        bool outlived = false;
        {
            std::unique_lock<std::mutex> lock(mLock);
            if (job->script.hold) {
                job->held = true;
                mChanged.notify_all();
                // The flags are checked before sleeping, so a release, cancel or flush that came
                // earlier is not lost.
                mChanged.wait(lock, [&] { return job->released || job->cancelled || job->flushed; });
                job->held = false;
            }
            // A release outranks both other flags: a frame released just before destroy or flush
            // still does its full work and reports its scripted result.
            cancelled = job->cancelled && !job->released;
            flushed = job->flushed && !job->released;
            outlived = job->outlived;
        }
        if (!cancelled) {
            // Flushed and outlived frames touch no buffers and go straight to the result.
            if (!flushed && !outlived) {
                makeBufferAsks(*job);
                if (job->script.writeOutputs) writeOutputs(*job);
            }
            adapter::PostProcResultInfo result;
            result.frameNum = job->frameNum;
            result.isSuccess = job->script.resultSuccess && !flushed;
            {
                std::lock_guard<std::mutex> guard(mLock);
                // Recorded before the callback, so a test woken by the callback already finds the
                // entry in calls().
                record(Op::Result, job->plugin, job->frameNum, 0, result.isSuccess);
            }
            if (job->session.processResultCb != nullptr) {
                // Called with mLock free, so the node may call into the library from here.
                job->session.processResultCb(job->plugin, result);
            }
        }
        std::lock_guard<std::mutex> guard(mLock);
        // Cancelled frames get here too, without a result, so a process call waiting for
        // completeBeforeReturn also wakes up.
        job->done = true;
        mChanged.notify_all();
    }

    void makeBufferAsks(Job& job) {
        const auto& s = job.session;
        for (const auto& ask : job.script.bufferAsks) {
            if (ask.preAnnounce && s.preRequestStreamBufferCb != nullptr) {
                {
                    std::lock_guard<std::mutex> guard(mLock);
                    record(Op::PreRequestBuffer, job.plugin, job.frameNum, 0);
                }
                s.preRequestStreamBufferCb(job.plugin, ask.imageName, ask.stream);
            }
            adapter::PostProcBufferParams buffer;
            buffer.cameraId = s.cameraId;
            buffer.port = ask.stream;
            // Stays at 1, which counts as a refusal, when the session has no request callback.
            int answer = 1;
            if (s.requestStreamBufferCb != nullptr) {
                answer = s.requestStreamBufferCb(job.plugin, ask.imageName, job.frameNum, ask.stream,
                                                 &buffer);
            }
            BufferAskResult r;
            r.plugin = job.plugin;
            r.frameNum = job.frameNum;
            r.imageName = ask.imageName;
            r.stream = ask.stream;
            r.answer = answer;
            r.filled = buffer;
            // The record is written after the callback because it contains the node's answer. The
            // lock is taken only now, so the callback ran without it.
            std::lock_guard<std::mutex> guard(mLock);
            record(Op::RequestBuffer, job.plugin, job.frameNum, answer);
            mAsks.push_back(r);
            // Refused buffers are left out, so writeOutputs fills only those the node really
            // supplied. That is why the asks come before the outputs.
            if (answer == 0) job.lateOutputs.push_back(buffer);
        }
    }

    bool imageOf(const adapter::PostProcBufferParams& b, Image& image) {
        if (b.phHandle == nullptr || b.width == 0 || b.height == 0) return false;
        image.width = b.width;
        image.height = b.height;
        // Any other format is treated as having 8-bit samples.
        image.wide = b.format == kFormatP010;
        std::lock_guard<std::mutex> guard(mLock);
        auto it = mLayouts.find(b.phHandle);
        if (it != mLayouts.end()) {
            image.luma = {it->second.plane0, it->second.stride};
            image.chroma = {it->second.plane1, it->second.stride};
        } else {
            // Tight layout for an unregistered handle: 1920x1080 in P010 has a stride of 3840 and
            // chroma at byte 4147200, while with 8-bit samples these are 1920 and 2073600.
            uint32_t stride = b.width * (image.wide ? 2 : 1);
            auto* base = static_cast<uint8_t*>(b.phHandle);
            image.luma = {base, stride};
            image.chroma = {base + size_t(stride) * b.height, stride};
        }
        return image.luma.data != nullptr && image.chroma.data != nullptr;
    }

    void writeOutputs(Job& job) {
        auto out0 = job.params.outputs.find(0);
        if (job.script.resultMetadata != nullptr && out0 != job.params.outputs.end() &&
            out0->second.pMetadata != nullptr) {
            // The job's description shares this container with the node, so the node sees the
            // merged entries. It happens before the input check, so a frame without input images
            // gets its result metadata as well.
            out0->second.pMetadata->update(*job.script.resultMetadata);
        }
        const auto& inputs = job.params.inputs;
        if (inputs.empty() || inputs.begin()->second.empty()) return;
        Image src;
        if (!imageOf(inputs.begin()->second.front(), src)) return;
        auto fill = [&](const adapter::PostProcBufferParams& out) {
            Image dst;
            // An output without a handle or with a zero size is skipped, and the others are still
            // filled.
            if (imageOf(out, dst)) fillImage(src, dst);
        };
        for (const auto& out : job.params.outputs) fill(out.second);
        for (const auto& out : job.lateOutputs) fill(out);
    }

    std::list<std::shared_ptr<Job>> mJobs;
};

Pipeline& pipeline() {
    // Built on first use and shared by the adapter entry and the control functions, so a test
    // steers the same object the node talks to.
    static Pipeline instance;
    return instance;
}

}  // namespace

void resetAll() { pipeline().resetAll(); }

void setCreateAnswer(int answer) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    pipeline().mCreateAnswer = answer;
}

void setPreProcessAnswer(int answer) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    pipeline().mPreProcessAnswer = answer;
}

void setFlushAnswer(int answer) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    pipeline().mFlushAnswer = answer;
}

void setDefaultScript(const FrameScript& s) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    pipeline().mDefaultScript = s;
}

void script(uint32_t frameNum, const FrameScript& s) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    pipeline().mScripts[frameNum] = s;
}

bool release(uint32_t frameNum) { return pipeline().release(frameNum); }

bool waitHeld(uint32_t frameNum, std::chrono::milliseconds timeout) {
    return pipeline().waitHeld(frameNum, timeout);
}

bool waitIdle(std::chrono::milliseconds timeout) { return pipeline().waitIdle(timeout); }

std::vector<CallRecord> calls() {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    // Returns a copy made under the lock, so the caller can walk through it while job threads go
    // on recording.
    return pipeline().mCalls;
}

size_t count(Op op) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    const auto& c = pipeline().mCalls;
    return size_t(std::count_if(c.begin(), c.end(), [&](const CallRecord& r) { return r.op == op; }));
}

size_t count(Op op, void* plugin) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    const auto& c = pipeline().mCalls;
    return size_t(std::count_if(c.begin(), c.end(),
                                [&](const CallRecord& r) { return r.op == op && r.plugin == plugin; }));
}

bool hasSession(void* plugin) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    return pipeline().mSessions.count(plugin) != 0;
}

std::optional<adapter::PostProcCreateParams> lastCreateParams(void* plugin) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    auto it = pipeline().mCreateCopies.find(plugin);
    if (it == pipeline().mCreateCopies.end()) return std::nullopt;
    return it->second;
}

std::optional<adapter::PostProcProcessParams> lastPreProcessParams(void* plugin) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    auto it = pipeline().mPreProcessCopies.find(plugin);
    if (it == pipeline().mPreProcessCopies.end()) return std::nullopt;
    return it->second;
}

std::optional<adapter::PostProcProcessParams> processParams(uint32_t frameNum) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    auto it = pipeline().mProcessCopies.find(frameNum);
    if (it == pipeline().mProcessCopies.end()) return std::nullopt;
    // The copy handed out still shares its metadata containers with the recorded one. For the
    // state at the time of the call, use processSnapshot with snapshots turned on beforehand.
    return it->second;
}

void setKeepSnapshots(bool keep) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    pipeline().mKeepSnapshots = keep;
}

std::optional<adapter::PostProcProcessParams> processSnapshot(uint32_t frameNum) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    auto it = pipeline().mSnapshots.find(frameNum);
    if (it == pipeline().mSnapshots.end()) return std::nullopt;
    return it->second;
}

std::vector<BufferAskResult> bufferAsks() {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    return pipeline().mAsks;
}

void registerBuffer(const void* handle, const BufferLayout& layout) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    // Registering the same handle again replaces its layout. Only the address is stored, so the
    // buffer must stay valid as long as frames use it.
    pipeline().mLayouts[handle] = layout;
}

void unregisterBuffer(const void* handle) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    pipeline().mLayouts.erase(handle);
}

}  // namespace offcamadapter

extern "C" OFFCAM_ADAPTER_API OffCamAdapterIntf* GetOffCamAdapterIntf() {
    // The caller gets a pointer to the library's static object and must not delete it. It is valid
    // only while the library stays loaded.
    return &offcamadapter::pipeline();
}
