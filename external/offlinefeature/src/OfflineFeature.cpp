// Stand-in of the offline feature library: a software model of the ISP's
// synchronous offline pipeline with scripted answers (see
// OfflineFeatureControl.h). Built once per variant; a variant leaves out an
// entry point by a definition.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <libyuv.h>

#include "QvMetadata.h"
#include "offlinefeature/OfflineFeatureControl.h"

namespace offlinefeature {
namespace {

// Drives a scripted session model behind a small C interface: the entry points at the end of the
// file forward to one process-wide Pipeline, and the control functions script that same object and
// read its records back. Process is the long path: it copies the frame's script and the session
// under the lock, makes the buffer asks and any hold outside it, then fills the outputs through
// writeOutputs, imageOf and fillImage. One mutex guards the shared state, and it is never held
// while a node callback runs.
constexpr uint32_t kFormatP010 = 54;

struct Session {
    PostProcCreateParams params;
};

struct Image {
    uint8_t* luma = nullptr;
    uint8_t* chroma = nullptr;
    uint32_t stride = 0;  // bytes
    uint32_t width = 0;
    uint32_t height = 0;
    bool wide = false;  // 16-bit samples
};

// Copies when the sizes agree, scales otherwise. Images of different sample
// depths are left alone.
void fillImage(const Image& src, const Image& dst) {
    if (src.wide != dst.wide) return;
    const int sw = int(src.width), sh = int(src.height), dw = int(dst.width), dh = int(dst.height);
    const int scw = (sw + 1) / 2, sch = (sh + 1) / 2, dcw = (dw + 1) / 2, dch = (dh + 1) / 2;
    if (!src.wide) {
        if (sw == dw && sh == dh) {
            libyuv::CopyPlane(src.luma, int(src.stride), dst.luma, int(dst.stride), sw, sh);
            // A plane copy counts single samples, so the chroma width is doubled: 3 pairs are 6
            // samples. The UV scaler below counts pairs and takes the width undoubled.
            libyuv::CopyPlane(src.chroma, int(src.stride), dst.chroma, int(dst.stride), 2 * scw, sch);
            return;
        }
        libyuv::ScalePlane(src.luma, int(src.stride), sw, sh, dst.luma, int(dst.stride), dw, dh,
                           libyuv::kFilterBilinear);
        libyuv::UVScale(src.chroma, int(src.stride), scw, sch, dst.chroma, int(dst.stride), dcw, dch,
                        libyuv::kFilterBilinear);
        return;
    }
    // 16-bit planes: strides in samples.
    auto* sy = reinterpret_cast<const uint16_t*>(src.luma);
    auto* suv = reinterpret_cast<const uint16_t*>(src.chroma);
    auto* dy = reinterpret_cast<uint16_t*>(dst.luma);
    auto* duv = reinterpret_cast<uint16_t*>(dst.chroma);
    // Image strides are in bytes, but the 16-bit libyuv calls count samples: a row of 3840 bytes
    // becomes a stride of 1920.
    const int ss = int(src.stride / 2), ds = int(dst.stride / 2);
    if (sw == dw && sh == dh) {
        libyuv::CopyPlane_16(sy, ss, dy, ds, sw, sh);
        libyuv::CopyPlane_16(suv, ss, duv, ds, 2 * scw, sch);
        return;
    }
    libyuv::ScalePlane_16(sy, ss, sw, sh, dy, ds, dw, dh, libyuv::kFilterBilinear);
    libyuv::UVScale_16(suv, ss, scw, sch, duv, ds, dcw, dch, libyuv::kFilterBilinear);
}

class Pipeline {
public:
    // Frees the sessions that were never destroyed; the only instance is a static, so this runs at
    // normal process exit or library unload.
    ~Pipeline() {
        for (auto& entry : mSessions) delete entry.second;
    }

    void* create(PostProcCreateParams* params) {
        std::lock_guard<std::mutex> guard(mLock);
        Session* session = nullptr;
        // Null params fail the same way as a scripted failure: no session is kept and the caller
        // gets null. The attempt is still recorded.
        if (params != nullptr && !mCreateFails) {
            session = new Session{*params};
            mSessions[session] = session;
            mCreateCopies[session] = *params;
        }
        // The plugin is passed explicitly because after a failed create there is no session from
        // which record() could look it up.
        record(Op::Create, session, 0, 0, params != nullptr ? params->plugin : nullptr);
        return session;
    }

    // The handle is not checked against the live sessions; an unknown one gets the scripted answer
    // too. A repeated call replaces the description kept for that handle.
    int preProcess(void* handle, PostProcProcessParams* params) {
        std::lock_guard<std::mutex> guard(mLock);
        if (params != nullptr) mPreProcessCopies[handle] = *params;
        record(Op::PreProcess, handle, 0, mPreProcessAnswer);
        return mPreProcessAnswer;
    }

    int process(void* handle, PostProcProcessParams* params) {
        // Null params answer 1 and leave no record, since there is no frame number to file them
        // under.
        if (params == nullptr) return 1;
        const uint32_t frame = params->frameNum;
        FrameScript script;
        PostProcCreateParams session;
        bool known = false;
        {
            std::lock_guard<std::mutex> guard(mLock);
            auto s = mScripts.find(frame);
            script = s != mScripts.end() ? s->second : mDefaultScript;
            mProcessCopies[frame] = *params;
            auto it = mSessions.find(handle);
            known = it != mSessions.end();
            if (known) session = it->second->params;
            // Recorded before the asks run, so in the log a frame's Process entry comes ahead of
            // its PreRequestBuffer and RequestBuffer entries. An unknown handle is logged with
            // answer 1 and makes no asks.
            record(Op::Process, handle, frame, known ? script.answer : 1);
        }
        if (!known) return 1;

        std::vector<PostProcBufferParams> late;
        std::thread asker;
        if (script.asksOnOwnThread) {
            // The lambda captures locals by reference, so the thread must be joined before this
            // function returns and before `late` is read.
            asker = std::thread([&] { late = makeAsks(handle, session, frame, script); });
        } else {
            late = makeAsks(handle, session, frame, script);
        }
        // With asks on the calling thread they have all finished by the time the hold starts; only
        // asks on their own thread can overlap it.
        if (script.hold) waitForRelease(frame);
        if (asker.joinable()) asker.join();

        // Reads the caller's description again, not the recorded copy, so it and its buffers must
        // stay valid until process returns, through any hold. A non-zero answer leaves the outputs
        // untouched.
        if (script.answer == 0 && script.writeOutputs) writeOutputs(*params, late);
        return script.answer;
    }

    // Needs mLock only briefly. process gives that lock up during callbacks and holds, so a flush
    // gets its answer while the same frame is still held; it does not release the frame.
    int flush(void* handle, uint32_t frameNum) {
        std::lock_guard<std::mutex> guard(mLock);
        record(Op::Flush, handle, frameNum, mFlushAnswer);
        return mFlushAnswer;
    }

    void reset(void* handle) {
        std::lock_guard<std::mutex> guard(mLock);
        record(Op::Reset, handle, 0, 0);
    }

    void releaseResources(void* handle, void* resource, PostProcResourceType type) {
        std::lock_guard<std::mutex> guard(mLock);
        // The reference points into mCalls and holds only until the next record() can grow the
        // vector, so the extra fields are filled in under the same lock.
        CallRecord& r = record(Op::ReleaseResources, handle, 0, 0);
        r.resource = resource;
        r.resourceType = type;
    }

    void destroy(void* handle) {
        std::lock_guard<std::mutex> guard(mLock);
        // Recorded while the session is still in the map, so that the entry can carry its plugin.
        // A null or unknown handle is logged and then ignored.
        record(Op::Destroy, handle, 0, 0);
        auto it = mSessions.find(handle);
        if (it == mSessions.end()) return;
        // Must come before the caller learns that destroy is done, as the node may be unloaded
        // after that.
        forgetMetadata(handle);
        delete it->second;
        mSessions.erase(it);
    }

    // ---- controls ----
    void resetAll() {
        std::lock_guard<std::mutex> guard(mLock);
        mCreateFails = false;
        mPreProcessAnswer = mFlushAnswer = 0;
        mDefaultScript = FrameScript();
        mScripts.clear();
        mCalls.clear();
        mAsks.clear();
        mCreateCopies.clear();
        mPreProcessCopies.clear();
        mProcessCopies.clear();
        mLayouts.clear();
        // mHeld is left alone: a frame still waiting keeps its entry, so release() can find it and
        // let it go after a reset.
        mReleased.clear();
    }

    bool release(uint32_t frameNum) {
        std::lock_guard<std::mutex> guard(mLock);
        // A release cannot be given in advance: before the frame has reached its hold this answers
        // false and leaves nothing behind. Call waitHeld first to be sure of the order.
        if (mHeld.count(frameNum) == 0) return false;
        mReleased.insert(frameNum);
        // Wakes every waiter because held frames and waitHeld callers share mChanged with
        // different conditions; waking just one could pick a thread that goes straight back to
        // waiting.
        mChanged.notify_all();
        return true;
    }

    bool waitHeld(uint32_t frameNum, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, timeout, [&] { return mHeld.count(frameNum) != 0; });
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    bool mCreateFails = false;
    int mPreProcessAnswer = 0;
    int mFlushAnswer = 0;
    FrameScript mDefaultScript;
    std::map<uint32_t, FrameScript> mScripts;
    // The handle is the session's own address, used as a key, so an unknown handle can be looked
    // up without being dereferenced.
    std::map<void*, Session*> mSessions;
    std::vector<CallRecord> mCalls;
    std::vector<BufferAskResult> mAsks;
    std::map<void*, PostProcCreateParams> mCreateCopies;
    std::map<void*, PostProcProcessParams> mPreProcessCopies;
    // Keyed by frame number alone, so a later process of the same number, from whichever session,
    // replaces the copy.
    std::map<uint32_t, PostProcProcessParams> mProcessCopies;
    std::map<const void*, BufferLayout> mLayouts;

private:
    // Caller holds mLock.
    CallRecord& record(Op op, void* handle, uint32_t frameNum, int answer, void* plugin = nullptr) {
        CallRecord r;
        r.op = op;
        r.handle = handle;
        auto it = mSessions.find(handle);
        // An explicit plugin wins; otherwise it comes from the live session, and stays null when
        // the handle is not known.
        r.plugin = plugin != nullptr ? plugin : (it != mSessions.end() ? it->second->params.plugin : nullptr);
        r.frameNum = frameNum;
        r.answer = answer;
        r.thread = std::this_thread::get_id();
        mCalls.push_back(r);
        return mCalls.back();
    }

    // A node's metadata containers may belong to a plug-in about to be
    // unloaded: the recorded copies of that session let go of them. Caller
    // holds mLock.
    void forgetMetadata(void* handle) {
        auto strip = [](PostProcProcessParams& p) {
            p.mainMetadata.reset();
            p.sessionMetadata.reset();
            for (auto& port : p.inputs) {
                for (auto& b : port.second) b.pMetadata.reset();
            }
            for (auto& port : p.outputs) port.second.pMetadata.reset();
        };
        auto pre = mPreProcessCopies.find(handle);
        if (pre != mPreProcessCopies.end()) strip(pre->second);
        // The process copies do not say which session they came from, so the call log supplies the
        // frame numbers of this handle. That works because resetAll clears the log and the copies
        // together.
        for (const auto& call : mCalls) {
            if (call.op != Op::Process || call.handle != handle) continue;
            auto copy = mProcessCopies.find(call.frameNum);
            if (copy != mProcessCopies.end()) strip(copy->second);
        }
        for (auto& ask : mAsks) {
            if (ask.handle == handle) ask.filled.pMetadata.reset();
        }
    }

    void waitForRelease(uint32_t frameNum) {
        std::unique_lock<std::mutex> lock(mLock);
        // Announcing the hold under the lock and before waiting means that whoever returns from
        // waitHeld can release the frame at once without the wake-up being lost.
        mHeld.insert(frameNum);
        mChanged.notify_all();
        // Waiting gives up mLock, so flushes, other frames and the controls go on meanwhile.
        mChanged.wait(lock, [&] { return mReleased.count(frameNum) != 0; });
        // Both marks are removed, so the same frame number can be held again and then needs a
        // release of its own.
        mReleased.erase(frameNum);
        mHeld.erase(frameNum);
    }

    std::vector<PostProcBufferParams> makeAsks(void* handle, const PostProcCreateParams& s,
                                               uint32_t frameNum, const FrameScript& script) {
        std::vector<PostProcBufferParams> late;
        for (const BufferAsk& ask : script.bufferAsks) {
            if (ask.preAnnounce && s.preRequestStreamBufferCb != nullptr) {
                {
                    std::lock_guard<std::mutex> guard(mLock);
                    record(Op::PreRequestBuffer, handle, frameNum, 0);
                }
                s.preRequestStreamBufferCb(s.plugin, ask.imageName, ask.stream);
            }
            // Each ask starts from a fresh description with only camera and port set; the rest is
            // for the node to fill in. Without a request callback the ask counts as answered with
            // 1.
            PostProcBufferParams buffer;
            buffer.cameraId = s.cameraId;
            buffer.port = ask.stream;
            const int answer = s.requestStreamBufferCb != nullptr
                                   ? s.requestStreamBufferCb(s.plugin, ask.imageName, frameNum,
                                                             ask.stream, &buffer)
                                   : 1;
            BufferAskResult r;
            r.handle = handle;
            r.frameNum = frameNum;
            r.imageName = ask.imageName;
            r.stream = ask.stream;
            r.answer = answer;
            r.filled = buffer;
            r.thread = std::this_thread::get_id();
            // Taken after the callback has returned and dropped at the end of each round, so the
            // next ask calls the node unlocked again. The log entry and the detailed result appear
            // together.
            std::lock_guard<std::mutex> guard(mLock);
            record(Op::RequestBuffer, handle, frameNum, answer);
            mAsks.push_back(r);
            // Only granted buffers become outputs; refused ones remain visible in the ask results.
            if (answer == 0) late.push_back(buffer);
        }
        return late;
    }

    // Turns a description into plane addresses, or answers false so that the image is skipped. It
    // takes mLock itself, so the caller must not hold it.
    bool imageOf(const PostProcBufferParams& b, Image& image) {
        if (b.phHandle == nullptr || b.width == 0 || b.height == 0) return false;
        image.width = b.width;
        image.height = b.height;
        // Any other format is treated as 8-bit samples with the same two-plane arrangement.
        image.wide = b.format == kFormatP010;
        std::lock_guard<std::mutex> guard(mLock);
        auto it = mLayouts.find(b.phHandle);
        if (it != mLayouts.end()) {
            const BufferLayout& l = it->second;
            image.stride = l.stride;
            image.luma = l.plane0;
            // With stride 2048 and slice height 1088, chroma starts 2,228,224 bytes after plane 0,
            // whatever the image height is.
            image.chroma = l.plane1 != nullptr ? l.plane1 : l.plane0 + size_t(l.stride) * l.sliceHeight;
        } else {
            // For 1920x1080 this gives a stride of 1920 and chroma at byte 2,073,600; with 16-bit
            // samples, 3840 and 4,147,200.
            image.stride = b.width * (image.wide ? 2 : 1);
            image.luma = static_cast<uint8_t*>(b.phHandle);
            image.chroma = image.luma + size_t(image.stride) * b.height;
        }
        return image.luma != nullptr;
    }

    // Each output from the input of its own port, else from the first input;
    // a late buffer is an output of its stream.
    void writeOutputs(const PostProcProcessParams& params,
                      const std::vector<PostProcBufferParams>& late) {
        // sourceFor falls back to begin(), which must not be read from an empty container.
        if (params.inputs.empty()) return;
        auto sourceFor = [&](uint32_t port) -> const PostProcBufferParams* {
            auto in = params.inputs.find(port);
            // A port listed without buffers falls back as well. If the first entry is empty too,
            // there is no source and the output keeps its contents.
            if (in == params.inputs.end() || in->second.empty()) in = params.inputs.begin();
            return in->second.empty() ? nullptr : &in->second.front();
        };
        auto fill = [&](const PostProcBufferParams& out) {
            // For a late buffer the port is the stream makeAsks put there, unless the node's
            // callback changed it.
            const PostProcBufferParams* source = sourceFor(out.port);
            Image src, dst;
            if (source != nullptr && imageOf(*source, src) && imageOf(out, dst)) fillImage(src, dst);
        };
        for (const auto& out : params.outputs) fill(out.second);
        for (const auto& out : late) fill(out);
    }

    std::set<uint32_t> mHeld;
    std::set<uint32_t> mReleased;
};

Pipeline& pipeline() {
    // Built on first use, which C++ makes thread-safe, so it works whether a control or an entry
    // point comes first.
    static Pipeline instance;
    return instance;
}

// Returns a copy made under the lock, so the result stays usable while other threads change the
// map.
template <class T, class K>
std::optional<T> lookUp(const std::map<K, T>& map, K key) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace

void resetAll() { pipeline().resetAll(); }

void setCreateFails(bool fails) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    pipeline().mCreateFails = fails;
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

// The script is not used up: each process of that frame number follows it until it is replaced or
// resetAll is called. A frame already in process keeps the script it started with.
void script(uint32_t frameNum, const FrameScript& s) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    pipeline().mScripts[frameNum] = s;
}

bool release(uint32_t frameNum) { return pipeline().release(frameNum); }

bool waitHeld(uint32_t frameNum, std::chrono::milliseconds timeout) {
    return pipeline().waitHeld(frameNum, timeout);
}

// A snapshot: calls made afterwards do not show up in it.
std::vector<CallRecord> calls() {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    return pipeline().mCalls;
}

size_t count(Op op) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    const auto& c = pipeline().mCalls;
    return size_t(std::count_if(c.begin(), c.end(), [&](const CallRecord& r) { return r.op == op; }));
}

size_t count(Op op, void* handle) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    const auto& c = pipeline().mCalls;
    return size_t(std::count_if(c.begin(), c.end(),
                                [&](const CallRecord& r) { return r.op == op && r.handle == handle; }));
}

// resetAll does not bring this to zero; only destroying the sessions does.
size_t liveSessions() {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    return pipeline().mSessions.size();
}

std::optional<PostProcCreateParams> createParams(void* handle) {
    return lookUp(pipeline().mCreateCopies, handle);
}

std::optional<PostProcProcessParams> preProcessParams(void* handle) {
    return lookUp(pipeline().mPreProcessCopies, handle);
}

std::optional<PostProcProcessParams> processParams(uint32_t frameNum) {
    return lookUp(pipeline().mProcessCopies, frameNum);
}

std::vector<BufferAskResult> bufferAsks() {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    return pipeline().mAsks;
}

// Looked up when the planes are resolved near the end of process, so a layout may still be
// registered from within the buffer request callback. Only the addresses are stored; the memory
// stays the caller's.
void registerBuffer(const void* handle, const BufferLayout& layout) {
    std::lock_guard<std::mutex> guard(pipeline().mLock);
    pipeline().mLayouts[handle] = layout;
}

}  // namespace offlinefeature

// ---- the library's entry points ----
#define OFFLINE_FEATURE_ENTRY extern "C" __attribute__((visibility("default")))

using offlinefeature::pipeline;

// C linkage keeps the plain symbol name, which a lookup with dlsym needs.
OFFLINE_FEATURE_ENTRY void* CameraPostProc_Create(PostProcCreateParams* params) {
    return pipeline().create(params);
}

OFFLINE_FEATURE_ENTRY int CameraPostProc_PreProcess(void* handle, PostProcProcessParams* params) {
    return pipeline().preProcess(handle, params);
}

OFFLINE_FEATURE_ENTRY int CameraPostProc_Process(void* handle, PostProcProcessParams* params) {
    return pipeline().process(handle, params);
}

#ifndef OFFLINE_FEATURE_WITHOUT_FLUSH
// When the definition is set this symbol does not exist at all, so a lookup by name fails, rather
// than finding a function that answers an error.
OFFLINE_FEATURE_ENTRY int CameraPostProc_Flush(void* handle, uint32_t frameNum) {
    return pipeline().flush(handle, frameNum);
}
#endif

// Leaves a trace in the log and changes nothing else: sessions, scripts and held frames stay as
// they are.
OFFLINE_FEATURE_ENTRY int CameraPostProc_Reset(void* handle) {
    pipeline().reset(handle);
    return 0;
}

#ifndef OFFLINE_FEATURE_WITHOUT_RELEASE
OFFLINE_FEATURE_ENTRY int CameraPostProc_ReleaseResources(void* handle, void* resource,
                                                          PostProcResourceType type) {
    pipeline().releaseResources(handle, resource, type);
    return 0;
}
#endif

// Answers 0 for an unknown handle too; a test tells the difference by liveSessions.
OFFLINE_FEATURE_ENTRY int CameraPostProc_Destroy(void* handle) {
    pipeline().destroy(handle);
    return 0;
}
