// The host's side of the node interface: every callback is recorded (they
// arrive on pipeline threads too) and answers as the test scripts it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QvaTypes.h"
#include "qvtest/Images.h"

namespace qvtest {

enum class HostCall { RequestDone, Result, GetOutputBuffer, PreRequestOutputBuffer, GetPostProcInfo, GetProcTime };

struct HostEvent {
    HostCall call = HostCall::RequestDone;
    uint32_t frameNum = 0;
    uint32_t fwkFrameNum = 0;
    uint32_t type = 0;  // result type
    int64_t timeStamp = 0;
    std::string imageName;
    uint32_t stream = 0;
    bool hasPayload = false;
    std::vector<uint8_t> payload;  // copied: it lives on the caller's stack
    std::shared_ptr<QvMetadata> resultMetadata;
    std::thread::id thread;
};

// Node-interface words a test can leave null.
enum : uint32_t {
    kWordRequestDone = 1u << 2,
    kWordResult = 1u << 5,
    kWordGetOutputBuffer = 1u << 7,
    kWordPreRequest = 1u << 8,
    kWordPostProcInfo = 1u << 9,
    kWordProcTime = 1u << 12,
};

class FakeHost {
public:
    FakeHost();
    ~FakeHost();

    QvaNodeInterface nodeInterface(uint32_t nullWords = 0);

    std::vector<HostEvent> events() const;
    size_t count(HostCall call) const;
    size_t count(HostCall call, uint32_t frameNum) const;
    void clearEvents();
    // Waits until pred holds over the recorded events or the timeout passes.
    bool waitFor(const std::function<bool(const std::vector<HostEvent>&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;

    // Output buffers handed out by getOutputBuffer, per stream (images come
    // from the host's pool with real memory).
    void setOutputSpec(uint32_t stream, const ImageSpec& spec);
    void setOutputBufferAnswer(int answer);  // non-zero: refuse
    // Replaces the pooled answer altogether.
    void setOutputBufferHandler(std::function<int(const std::string&, uint32_t, ImageParams*)> handler);
    void setProcTime(int value);
    void setPostProcInfo(adapter::QcomPostProcInfo* info);
    // Payload size copied per result type (defaults: 4 -> 4 bytes, 0x82 -> 48).
    void setPayloadSize(uint32_t type, size_t bytes);

    ImageStore& pool() { return mPool; }
    // Late output buffers handed out and not yet released.
    size_t outputBuffersHeld() const;
    // Frees a late output buffer by its first plane; false when the pool has none there.
    bool releaseOutputBuffer(const void* plane0);

private:
    static int onRequestDone(void* owner, uint32_t frameNum);
    static int onResult(void* owner, uint32_t type, QvaResultCbInfo* info);
    static int onGetOutputBuffer(void* owner, const std::string& name, uint32_t stream, ImageParams* out);
    static int onPreRequest(void* owner, const std::string& name, uint32_t stream);
    static int onPostProcInfo(void* owner, uint32_t frameNum, uint32_t fwkFrameNum, int64_t ts,
                              adapter::QcomPostProcInfo** out);
    static int onProcTime(void* owner, int64_t ts);
    void record(HostEvent ev);

    mutable std::mutex mLock;
    mutable std::condition_variable mCond;
    std::vector<HostEvent> mEvents;
    std::map<uint32_t, ImageSpec> mOutputSpecs;
    int mOutputAnswer = 0;
    std::function<int(const std::string&, uint32_t, ImageParams*)> mOutputHandler;
    int mProcTime = 0;
    adapter::QcomPostProcInfo* mPostProcInfo = nullptr;
    std::map<uint32_t, size_t> mPayloadSizes;
    ImageStore mPool;
};

}  // namespace qvtest
