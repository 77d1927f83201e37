/*
 * Plays the host that a node calls back. nodeInterface() hands out static callbacks with this
 * object as owner; each one casts owner back, stores a HostEvent through record() and answers from
 * what the test set beforehand. Tests then read or count the events, or block in waitFor() until
 * enough have arrived. One mutex guards the events, the scripted answers and the pool, and
 * record() takes it itself, so a callback must not hold it when calling record(). The object must
 * outlive the nodes that use its interface.
 */
#include "qvtest/FakeHost.h"

#include <cstring>

#include "QvMetadata.h"
#include "QvTags.h"

namespace qvtest {

FakeHost::FakeHost() {
    mPayloadSizes[4] = sizeof(int32_t);
    // A type without an entry copies nothing: its event has hasPayload set and an empty payload.
    mPayloadSizes[0x82] = 48;
}

FakeHost::~FakeHost() = default;

QvaNodeInterface FakeHost::nodeInterface(uint32_t nullWords) {
    QvaNodeInterface ni;
    ni.owner = this;
    if ((nullWords & kWordRequestDone) == 0) ni.notifyRequestDone = &FakeHost::onRequestDone;
    if ((nullWords & kWordResult) == 0) ni.notifyResult = &FakeHost::onResult;
    if ((nullWords & kWordGetOutputBuffer) == 0) ni.getOutputBuffer = &FakeHost::onGetOutputBuffer;
    if ((nullWords & kWordPreRequest) == 0) ni.preRequestOutputBuffer = &FakeHost::onPreRequest;
    if ((nullWords & kWordPostProcInfo) == 0) ni.getPostProcInfo = &FakeHost::onPostProcInfo;
    if ((nullWords & kWordProcTime) == 0) ni.getProcTime = &FakeHost::onProcTime;
    return ni;
}

void FakeHost::record(HostEvent ev) {
    // Taken inside the callback, so it names the thread that called the host, not the one that
    // reads the events.
    ev.thread = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> guard(mLock);
        mEvents.push_back(std::move(ev));
    }
    mCond.notify_all();
}

std::vector<HostEvent> FakeHost::events() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mEvents;
}

size_t FakeHost::count(HostCall call) const {
    std::lock_guard<std::mutex> guard(mLock);
    size_t n = 0;
    for (const auto& e : mEvents) n += e.call == call ? 1 : 0;
    return n;
}

size_t FakeHost::count(HostCall call, uint32_t frameNum) const {
    std::lock_guard<std::mutex> guard(mLock);
    size_t n = 0;
    // Output-buffer, pre-request and processing-time events carry no frame number and stay at 0,
    // so asking for frame 0 counts them too.
    for (const auto& e : mEvents) n += e.call == call && e.frameNum == frameNum ? 1 : 0;
    return n;
}

size_t FakeHost::outputBuffersHeld() const {
    std::lock_guard<std::mutex> guard(mLock);
    // Counts the pool's blocks, including those a test made through pool() directly.
    return mPool.count();
}

bool FakeHost::releaseOutputBuffer(const void* plane0) {
    std::lock_guard<std::mutex> guard(mLock);
    return mPool.release(plane0);
}

void FakeHost::clearEvents() {
    std::lock_guard<std::mutex> guard(mLock);
    mEvents.clear();
}

bool FakeHost::waitFor(const std::function<bool(const std::vector<HostEvent>&)>& pred,
                       std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mLock);
    // pred runs with mLock held, so it must look only at the vector it is given; calling events()
    // or count() from it would deadlock. It is tested before the first wait, so events already
    // recorded count, and after a timeout its last value is returned.
    return mCond.wait_for(lock, timeout, [&] { return pred(mEvents); });
}

void FakeHost::setOutputSpec(uint32_t stream, const ImageSpec& spec) {
    std::lock_guard<std::mutex> guard(mLock);
    mOutputSpecs[stream] = spec;
}

void FakeHost::setOutputBufferAnswer(int answer) {
    std::lock_guard<std::mutex> guard(mLock);
    mOutputAnswer = answer;
}

void FakeHost::setOutputBufferHandler(std::function<int(const std::string&, uint32_t, ImageParams*)> handler) {
    std::lock_guard<std::mutex> guard(mLock);
    mOutputHandler = std::move(handler);
}

void FakeHost::setProcTime(int value) {
    std::lock_guard<std::mutex> guard(mLock);
    mProcTime = value;
}

void FakeHost::setPostProcInfo(adapter::QcomPostProcInfo* info) {
    std::lock_guard<std::mutex> guard(mLock);
    // Only the pointer is kept; the caller must keep the structure alive while nodes can ask for
    // it.
    mPostProcInfo = info;
}

void FakeHost::setPayloadSize(uint32_t type, size_t bytes) {
    std::lock_guard<std::mutex> guard(mLock);
    // onResult reads this many bytes from the payload pointer, so the size must not exceed what
    // the sender really provides.
    mPayloadSizes[type] = bytes;
}

int FakeHost::onRequestDone(void* owner, uint32_t frameNum) {
    HostEvent ev;
    ev.call = HostCall::RequestDone;
    ev.frameNum = frameNum;
    static_cast<FakeHost*>(owner)->record(std::move(ev));
    return 0;
}

int FakeHost::onResult(void* owner, uint32_t type, QvaResultCbInfo* info) {
    auto* self = static_cast<FakeHost*>(owner);
    HostEvent ev;
    ev.call = HostCall::Result;
    ev.type = type;
    if (info != nullptr) {
        ev.frameNum = info->frameNum;
        ev.fwkFrameNum = info->fwkFrameNum;
        ev.timeStamp = info->timeStamp;
        ev.resultMetadata = info->resultMetadata;
        if (info->payload != nullptr) {
            size_t bytes = 0;
            {
                // The lock ends with this block because record() below takes the same
                // non-recursive mutex.
                std::lock_guard<std::mutex> guard(self->mLock);
                auto it = self->mPayloadSizes.find(type);
                bytes = it != self->mPayloadSizes.end() ? it->second : 0;
            }
            ev.hasPayload = true;
            ev.payload.resize(bytes);
            if (bytes != 0) std::memcpy(ev.payload.data(), info->payload, bytes);
        }
    }
    self->record(std::move(ev));
    return 0;
}

int FakeHost::onGetOutputBuffer(void* owner, const std::string& name, uint32_t stream, ImageParams* out) {
    auto* self = static_cast<FakeHost*>(owner);
    HostEvent ev;
    ev.call = HostCall::GetOutputBuffer;
    ev.imageName = name;
    ev.stream = stream;
    // Recorded before anything is decided, so refused requests show up as well.
    self->record(ev);
    std::function<int(const std::string&, uint32_t, ImageParams*)> handler;
    ImageSpec spec;
    bool haveSpec = false;
    int answer = 0;
    {
        std::lock_guard<std::mutex> guard(self->mLock);
        // The script is copied out under the lock so that the handler runs unlocked and may call
        // this host's own methods.
        handler = self->mOutputHandler;
        answer = self->mOutputAnswer;
        auto it = self->mOutputSpecs.find(stream);
        if (it != self->mOutputSpecs.end()) {
            spec = it->second;
            haveSpec = true;
        }
    }
    if (handler) return handler(name, stream, out);
    // Without a handler, a non-zero answer is returned as it is: -5 gives -5. With answer 0, a
    // stream that has no spec, or a null out, gives -1.
    if (answer != 0 || !haveSpec || out == nullptr) return answer != 0 ? answer : -1;
    ImageParams image;
    {
        std::lock_guard<std::mutex> guard(self->mLock);
        image = self->mPool.make(spec, 0);
    }
    image.fd[0] = image.fd[1] = 3;
    image.phHandle = image.plane[0];
    image.pBuffer = image.plane[0];
    // A host's buffer carries the frame's metadata; tests that need it empty
    // install a handler.
    auto meta = std::make_shared<QvMetadata>(false);
    // Stream 0 gets 1, so the timestamp is never zero; widening before the addition keeps the
    // largest stream number from wrapping.
    const int64_t stamp = int64_t(stream) + 1;
    meta->update(ANDROID_SENSOR_TIMESTAMP, &stamp, 1);
    image.pMetadata = meta;
    *out = image;
    return 0;
}

int FakeHost::onPreRequest(void* owner, const std::string& name, uint32_t stream) {
    HostEvent ev;
    ev.call = HostCall::PreRequestOutputBuffer;
    ev.imageName = name;
    ev.stream = stream;
    static_cast<FakeHost*>(owner)->record(std::move(ev));
    return 0;
}

int FakeHost::onPostProcInfo(void* owner, uint32_t frameNum, uint32_t fwkFrameNum, int64_t ts,
                             adapter::QcomPostProcInfo** out) {
    auto* self = static_cast<FakeHost*>(owner);
    HostEvent ev;
    ev.call = HostCall::GetPostProcInfo;
    ev.frameNum = frameNum;
    ev.fwkFrameNum = fwkFrameNum;
    ev.timeStamp = ts;
    self->record(std::move(ev));
    std::lock_guard<std::mutex> guard(self->mLock);
    // With nothing set this stores null, and the call still returns 0.
    if (out != nullptr) *out = self->mPostProcInfo;
    return 0;
}

int FakeHost::onProcTime(void* owner, int64_t ts) {
    auto* self = static_cast<FakeHost*>(owner);
    HostEvent ev;
    ev.call = HostCall::GetProcTime;
    ev.timeStamp = ts;
    self->record(std::move(ev));
    std::lock_guard<std::mutex> guard(self->mLock);
    return self->mProcTime;
}

}  // namespace qvtest
