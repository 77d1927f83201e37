/*
 * Logs engine calls in process-wide controls and, when a preview runs, smooths the luma plane with
 * box means and copies the chroma plane. The setters leave parameters and face rectangles in the
 * engine's own state; RunPreviewImage reads them there and Release clears them. The control
 * functions at the end script results, hold Initialize, slow calls down and read the log back. All
 * engines share one set of controls under one mutex that is not recursive, so a helper that locks
 * it must not be called with it held. Engine state has no lock of its own, and calls that overlap
 * are counted, not blocked.
 */
#include "qvPortraitBeauty/qvRealityImagePreview.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "qvPortraitBeauty/PortraitBeautyControl.h"

namespace qvPortraitBeauty {

using control::Call;
using control::CallRecord;

namespace {

struct Controls {
    std::mutex lock;
    std::condition_variable changed;
    bool initializeHeld = false;
    int initializeEntered = 0;
    // Codes waiting for each call, front first. Initialize, SetPreviewFAFull and RunPreviewImage
    // take from here; the other methods do not look at it.
    std::map<Call, std::deque<int>> scripts;
    std::vector<CallRecord> log;
    // Kept apart from the log because old per-frame records are dropped while these totals go on
    // growing.
    std::map<Call, int> calls;     // every call since the last clear
    std::map<Call, int> failures;  // of those, the ones answering non-zero
    std::map<Call, int> kept;      // records of each call in the log
    std::chrono::microseconds delay{0};
    bool processPixels = true;
    int constructed = 0;
    int destroyed = 0;
};

// The object is never deleted, so an engine destroyed during process exit can still lock and log.
// The static's initialisation is thread-safe, so the first callers may race.
Controls& controls() {
    static Controls* c = new Controls;
    return *c;
}

// Counted across all engines, so calls on two different engines at once are an overlap too.
std::atomic<int> gInFlight{0};
std::atomic<int> gOverlaps{0};

// Answers 0 when the call has no queue or its queue has run out, so scripted codes apply once each
// and then success returns.
int nextResult(Call call) {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.scripts.find(call);
    if (it == c.scripts.end() || it->second.empty()) return 0;
    int code = it->second.front();
    it->second.pop_front();
    return code;
}

// Calls a preview makes every frame: the log keeps the most recent ones.
bool perFrame(Call call) {
    switch (call) {
        case Call::Construct:
        case Call::Destroy:
        case Call::SetResourcesPath:
        case Call::SetConfigFile:
        case Call::Initialize:
        case Call::Release: return false;
        // A new Call value falls in here and has its records trimmed unless it is added to the
        // list above.
        default: return true;
    }
}

constexpr int kKeptPerFrameCalls = 64;

void record(CallRecord r) {
    r.thread = std::this_thread::get_id();
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    // Copied out first because r is moved into the log before the trimming below needs its call.
    const Call call = r.call;
    ++c.calls[call];
    if (r.result != 0) ++c.failures[call];
    c.log.push_back(std::move(r));
    // The test order matters: lifecycle calls stop at perFrame, so they are neither counted in
    // kept nor trimmed. The 65th record of a per-frame call pushes out the oldest record of that
    // same call and leaves the others alone.
    if (perFrame(call) && ++c.kept[call] > kKeptPerFrameCalls) {
        auto oldest = std::find_if(c.log.begin(), c.log.end(), [call](const CallRecord& k) { return k.call == call; });
        c.log.erase(oldest);
        --c.kept[call];
    }
}

// The caller must hold c.lock. The log and kept have to be emptied together: a leftover count
// would make record() trim too early, even its newest record.
void clearLog(Controls& c) {
    c.log.clear();
    c.calls.clear();
    c.failures.clear();
    c.kept.clear();
}

CallRecord makeRecord(Call call, const qvRealityImagePreview* engine) {
    CallRecord r;
    r.call = call;
    r.engine = engine;
    return r;
}

// Marks a call that must never run beside another one of its kind: the
// node serialises them under its process-wide lock.
class Watched {
public:
    Watched() {
        // fetch_add returns the count before this call. Of two calls that meet, the first sees 0
        // and the second sees 1, which adds one overlap.
        if (gInFlight.fetch_add(1) > 0) ++gOverlaps;
        std::chrono::microseconds d;
        {
            Controls& c = controls();
            std::lock_guard<std::mutex> guard(c.lock);
            // The delay is copied under the lock and slept without it, so other threads can enter
            // meanwhile and the overlap can show.
            d = c.delay;
        }
        if (d.count() > 0) std::this_thread::sleep_for(d);
    }
    ~Watched() { --gInFlight; }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
};

// Turns null into an empty string, since building a std::string from a null pointer is undefined.
std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// Box mean of radius r around (x, y), from an integral image of w x h.
inline int boxMean(const std::vector<uint32_t>& integral, int w, int h, int x, int y, int r) {
    // The window is clipped to the image and the sum is divided by the samples left: radius 1 at
    // (0, 0) of a large image covers x 0 to 1 and y 0 to 1, so it averages 4 samples, not 9.
    int x0 = std::max(0, x - r), y0 = std::max(0, y - r);
    int x1 = std::min(w, x + r + 1), y1 = std::min(h, y + r + 1);
    // The integral has one more column and row than the image, both zero at the start, so windows
    // touching the top or left edge need no special case.
    size_t row = static_cast<size_t>(w) + 1;
    uint32_t sum = integral[y1 * row + x1] - integral[y0 * row + x1] - integral[y1 * row + x0] +
                   integral[y0 * row + x0];
    return static_cast<int>(sum / static_cast<uint32_t>((x1 - x0) * (y1 - y0)));
}

inline uint8_t blend(uint8_t src, int mean, float amount) {
    // Moves src towards the mean by the given share: src 100, mean 120 and amount 0.35 give 107.
    // The 0.5 added below rounds to nearest, and the clamp comes before the cast because
    // converting an out-of-range float is undefined.
    float v = static_cast<float>(src) + amount * static_cast<float>(mean - src);
    return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

bool usable(const qvImage* img) {
    return img != nullptr && img->plane != nullptr && img->width > 0 && img->height > 0 &&
           img->planeStride[0] >= img->width;
}

}  // namespace

struct qvRealityImagePreview::State {
    std::map<int, float> params;
    std::vector<qvPortraitBeautyRect2f> faces;
};

qvRealityImagePreview::qvRealityImagePreview() : mState(new State) {
    {
        Controls& c = controls();
        // The inner scope drops the lock before record() takes it again; holding it across that
        // call would deadlock.
        std::lock_guard<std::mutex> guard(c.lock);
        ++c.constructed;
    }
    record(makeRecord(Call::Construct, this));
}

// The log keeps the engine's address as an identity. After this it must not be dereferenced, and a
// later engine may get the same address.
qvRealityImagePreview::~qvRealityImagePreview() {
    delete mState;
    {
        Controls& c = controls();
        std::lock_guard<std::mutex> guard(c.lock);
        ++c.destroyed;
    }
    record(makeRecord(Call::Destroy, this));
}

int qvRealityImagePreview::SetResourcesPath(const char* root) {
    CallRecord r = makeRecord(Call::SetResourcesPath, this);
    r.text = text(root);
    record(std::move(r));
    return 0;
}

int qvRealityImagePreview::SetConfigFile(const char* path) {
    CallRecord r = makeRecord(Call::SetConfigFile, this);
    r.text = text(path);
    record(std::move(r));
    return 0;
}

// Counts and announces the entry before it waits, so waitInitializeEntered can return while this
// call is still held. There is no Watched here, so a held Initialize does not make other calls
// look overlapping.
int qvRealityImagePreview::Initialize() {
    CallRecord r = makeRecord(Call::Initialize, this);
    {
        Controls& c = controls();
        std::unique_lock<std::mutex> guard(c.lock);
        ++c.initializeEntered;
        c.changed.notify_all();
        // The wait gives up the lock while blocked, which lets releaseInitialize or reset open the
        // gate.
        c.changed.wait(guard, [&c] { return !c.initializeHeld; });
    }
    // Taken after the gate, so codes scripted while the call was held still apply.
    r.result = nextResult(Call::Initialize);
    // Read before the record is moved away; the other methods with a result do the same.
    int result = r.result;
    record(std::move(r));
    return result;
}

int qvRealityImagePreview::Release() {
    Watched watched;
    // Without parameters the strength is 0, so a run after this reproduces the input luma until a
    // smoothing value is set again.
    mState->params.clear();
    mState->faces.clear();
    record(makeRecord(Call::Release, this));
    return 0;
}

int qvRealityImagePreview::LoadEffectConfig(qvEffectFlag flag, const char* path) {
    Watched watched;
    CallRecord r = makeRecord(Call::LoadEffectConfig, this);
    r.arg = flag;
    r.text = text(path);
    record(std::move(r));
    return 0;
}

int qvRealityImagePreview::LoadMakeUpBundle(qvMakeupMode mode, const char* folder) {
    Watched watched;
    CallRecord r = makeRecord(Call::LoadMakeUpBundle, this);
    r.arg = mode;
    r.text = text(folder);
    record(std::move(r));
    return 0;
}

int qvRealityImagePreview::SetEffectParamsValue(qvParameterFlag flag, float value) {
    Watched watched;
    mState->params[flag] = value;
    CallRecord r = makeRecord(Call::SetEffectParamsValue, this);
    r.arg = flag;
    r.value = value;
    record(std::move(r));
    return 0;
}

int qvRealityImagePreview::SetMakeUpValue(float value) {
    Watched watched;
    CallRecord r = makeRecord(Call::SetMakeUpValue, this);
    r.value = value;
    record(std::move(r));
    return 0;
}

int qvRealityImagePreview::SetFaceCountRect(unsigned long count, qvPortraitBeautyRect2f* rects) {
    Watched watched;
    CallRecord r = makeRecord(Call::SetFaceCountRect, this);
    // The logged count is capped at 1048576 to fit an int; the copy below still reads count
    // rectangles. With null rects the list becomes empty whatever the count says.
    r.arg = static_cast<int>(std::min<unsigned long>(count, 1u << 20));
    if (rects != nullptr) r.rects.assign(rects, rects + count);
    // Must come before r is moved. The engine has its own copy, so the caller's array may go away
    // after the call.
    mState->faces = r.rects;
    record(std::move(r));
    return 0;
}

int qvRealityImagePreview::SetFrameInfo(const FrameInfo& info) {
    Watched watched;
    CallRecord r = makeRecord(Call::SetFrameInfo, this);
    r.frameInfo = info;
    record(std::move(r));
    return 0;
}

int qvRealityImagePreview::SetPreviewFAFull(const QV_PreviewFAFull& faces) {
    Watched watched;
    CallRecord r = makeRecord(Call::SetPreviewFAFull, this);
    // The log keeps a heap copy, so the record does not depend on the caller's struct.
    r.faces = std::make_shared<QV_PreviewFAFull>(faces);
    r.result = nextResult(Call::SetPreviewFAFull);
    // A scripted failure leaves the faces of the previous call in force.
    if (r.result == 0) {
        // Keeps the copy inside previewRect: a count of 9 becomes 5 and -1 becomes 0, which clears
        // the list.
        int n = std::clamp(faces.previewFaceCount, 0, kMaxPreviewFaces);
        mState->faces.assign(faces.previewRect, faces.previewRect + n);
    }
    int result = r.result;
    record(std::move(r));
    return result;
}

int qvRealityImagePreview::RunPreviewImage(qvImage* input, qvImage* output, const char* dumpDir,
                                           const char* dumpName) {
    Watched watched;
    CallRecord r = makeRecord(Call::RunPreviewImage, this);
    // Copies the descriptor, not the pixels; its plane pointers still refer to the caller's
    // memory.
    if (input != nullptr) r.input = *input;
    if (output != nullptr) r.output = *output;
    r.text = text(dumpDir);
    r.text2 = text(dumpName);
    // Takes a scripted code even when pixel processing is off. A non-zero one skips the pixel
    // work, so the output stays untouched.
    r.result = nextResult(Call::RunPreviewImage);
    bool process;
    {
        Controls& c = controls();
        std::lock_guard<std::mutex> guard(c.lock);
        process = c.processPixels;
    }
    if (r.result == 0 && process) {
        // Checked only when pixels are processed; with processing off, even null images answer 0.
        if (!usable(input) || !usable(output) || input->width != output->width ||
            input->height != output->height) {
            r.result = -22;
        } else {
            // Skin smoothing: a strong box blur on the faces and a mild one on the
            // whole frame, both scaled by the strongest smoothing parameter given.
            const int w = input->width, h = input->height;
            const size_t sIn = static_cast<size_t>(input->planeStride[0]);
            const size_t sOut = static_cast<size_t>(output->planeStride[0]);
            // A tightly packed copy of the luma. Both blur passes read it instead of the input, so
            // the result is the same when input and output share a plane.
            std::vector<uint8_t> src(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y) memcpy(&src[static_cast<size_t>(y) * w], input->plane + y * sIn, w);
            // Entry (y, x) holds the sum of the samples above and left of it. Sums may wrap past
            // 32 bits on very large images; the unsigned differences in boxMean stay right as long
            // as one window's sum fits.
            std::vector<uint32_t> integral((static_cast<size_t>(w) + 1) * (h + 1), 0);
            const size_t row = static_cast<size_t>(w) + 1;
            for (int y = 0; y < h; ++y) {
                uint32_t line = 0;
                for (int x = 0; x < w; ++x) {
                    line += src[static_cast<size_t>(y) * w + x];
                    // Adds this row's running sum to the total above: rows 1 2 and 3 4 give 1 3
                    // and then 4 10.
                    integral[(y + 1) * row + x + 1] = integral[y * row + x + 1] + line;
                }
            }
            float strength = 0.0f;
            // The larger value wins, they do not add up: 0.3 and 0.8 give 0.8. Starting from 0
            // makes negative values count as no smoothing.
            for (int flag : {static_cast<int>(FaceRetouch), static_cast<int>(UniqueSlider)}) {
                auto it = mState->params.find(flag);
                if (it != mState->params.end()) strength = std::max(strength, it->second);
            }
            strength = std::clamp(strength, 0.0f, 1.0f);
            for (int y = 0; y < h; ++y) {
                uint8_t* out = output->plane + y * sOut;
                for (int x = 0; x < w; ++x) {
                    out[x] = blend(src[static_cast<size_t>(y) * w + x], boxMean(integral, w, h, x, y, 1),
                                   0.35f * strength);
                }
            }
            // Faces overwrite the mild result and start again from src, so blurs do not pile up;
            // where rectangles overlap, the later one wins.
            for (const qvPortraitBeautyRect2f& f : mState->faces) {
                // Written as a negated comparison so that a NaN size is skipped as well.
                if (!(f.width > 0.0f) || !(f.height > 0.0f)) continue;
                // Clamping before the cast keeps the bounds in the frame. Left -10 with width 50
                // covers columns 0 to 39, and a rectangle wholly outside gives an empty loop.
                int x0 = static_cast<int>(std::clamp(f.left, 0.0f, static_cast<float>(w)));
                int y0 = static_cast<int>(std::clamp(f.top, 0.0f, static_cast<float>(h)));
                int x1 = static_cast<int>(std::clamp(f.left + f.width, 0.0f, static_cast<float>(w)));
                int y1 = static_cast<int>(std::clamp(f.top + f.height, 0.0f, static_cast<float>(h)));
                // Follows the shorter side: a 240 x 300 face gets 240 / 12 = 20, and sides under
                // 36 get the minimum of 2.
                int radius = std::max(2, std::min(x1 - x0, y1 - y0) / 12);
                for (int y = y0; y < y1; ++y) {
                    uint8_t* out = output->plane + y * sOut;
                    for (int x = x0; x < x1; ++x) {
                        out[x] = blend(src[static_cast<size_t>(y) * w + x],
                                       boxMean(integral, w, h, x, y, radius), 0.9f * strength);
                    }
                }
            }
            // The VU plane goes through unchanged.
            const int inScan = std::max(input->scanline, h), outScan = std::max(output->scanline, h);
            // The chroma starts after all allocated luma rows, not the visible ones: stride 1024
            // and scanline 768 put it at byte 786432 even when the height is 750.
            const uint8_t* vuIn = input->plane + sIn * inScan;
            uint8_t* vuOut = output->plane + sOut * outScan;
            // Rounds up to whole VU pairs: a width of 101 copies 102 bytes per row.
            const size_t vuWidth = static_cast<size_t>((w + 1) / 2 * 2);
            // memmove allows source and destination to be the same row, as when a frame is
            // processed in place.
            for (int y = 0; y < (h + 1) / 2; ++y) memmove(vuOut + y * sOut, vuIn + y * sIn, vuWidth);
        }
    }
    int result = r.result;
    record(std::move(r));
    return result;
}

namespace control {

const char* callName(Call call) {
    switch (call) {
        case Call::Construct: return "Construct";
        case Call::Destroy: return "Destroy";
        case Call::SetResourcesPath: return "SetResourcesPath";
        case Call::SetConfigFile: return "SetConfigFile";
        case Call::Initialize: return "Initialize";
        case Call::Release: return "Release";
        case Call::LoadEffectConfig: return "LoadEffectConfig";
        case Call::LoadMakeUpBundle: return "LoadMakeUpBundle";
        case Call::SetEffectParamsValue: return "SetEffectParamsValue";
        case Call::SetMakeUpValue: return "SetMakeUpValue";
        case Call::SetFaceCountRect: return "SetFaceCountRect";
        case Call::SetFrameInfo: return "SetFrameInfo";
        case Call::SetPreviewFAFull: return "SetPreviewFAFull";
        case Call::RunPreviewImage: return "RunPreviewImage";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about an unnamed entry.
    return "";
}

void reset() {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    c.initializeHeld = false;
    c.initializeEntered = 0;
    c.scripts.clear();
    clearLog(c);
    c.delay = std::chrono::microseconds(0);
    c.processPixels = true;
    // An engine still alive across a reset is no longer counted here but will count as destroyed
    // later, which makes live() negative.
    c.constructed = 0;
    c.destroyed = 0;
    // gInFlight is left alone: a call still running will decrement it, and zeroing it here would
    // take it below 0.
    gOverlaps = 0;
    // Wakes Initialize calls that were held, now that the gate is open.
    c.changed.notify_all();
}

void scriptResults(Call call, std::vector<int> codes) {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    // Replaces codes still waiting; an empty list cancels the script.
    c.scripts[call].assign(codes.begin(), codes.end());
}

void holdInitialize() {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    c.initializeHeld = true;
}

void releaseInitialize() {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    c.initializeHeld = false;
    c.changed.notify_all();
}

// Counts entries since the last reset, including those that have already gone through, so it may
// return true at once.
bool waitInitializeEntered(int count, std::chrono::milliseconds timeout) {
    Controls& c = controls();
    std::unique_lock<std::mutex> guard(c.lock);
    return c.changed.wait_for(guard, timeout, [&] { return c.initializeEntered >= count; });
}

void setCallDelay(std::chrono::microseconds delay) {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    c.delay = delay;
}

void setProcessPixels(bool process) {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    c.processPixels = process;
}

std::vector<CallRecord> calls() {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.log;
}

std::vector<CallRecord> calls(Call call) {
    std::vector<CallRecord> out;
    // Works on the copy returned by calls(), which lives as long as the loop, so moving records
    // out does not disturb the log.
    for (CallRecord& r : calls()) {
        if (r.call == call) out.push_back(std::move(r));
    }
    return out;
}

// Includes calls whose records were trimmed: after 100 runs this answers 100 while calls(call)
// returns 64 records.
int count(Call call) {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.calls.find(call);
    return it != c.calls.end() ? it->second : 0;
}

int failures(Call call) {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.failures.find(call);
    return it != c.failures.end() ? it->second : 0;
}

// Scripts, gate, delay and the constructed and destroyed counters survive this; reset() clears
// those too.
void clearCalls() {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    clearLog(c);
}

int constructed() {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.constructed;
}

int destroyed() {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.destroyed;
}

int live() {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.constructed - c.destroyed;
}

int overlaps() { return gOverlaps.load(); }

}  // namespace control

}  // namespace qvPortraitBeauty
