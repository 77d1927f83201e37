// Stand-in undistortion engine: a one-coefficient radial model, nearest
// neighbour, over the crop window inside the active array.
#include "wa/WideLensUndistort.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "wa/WideLensUndistortControl.h"

namespace wa {

namespace {

constexpr const char* kVersion = "WideLensUndistort 1.0.0 (stand-in)";

struct Gate {
    bool held = false;
    // Counts passages through an open gate as well, so a wait can refer to calls that were never
    // blocked.
    int entered = 0;
};

// Everything the test controls touch; one lock.
struct Control {
    std::mutex lock;
    std::condition_variable changed;
    // Indexed by the numeric value of control::Call, like scripts below; a sixth enumerator needs
    // both arrays to grow.
    Gate gates[5];
    bool throwOnConstruct = false;
    std::deque<int> scripts[5];
    // Empty means the coefficient comes from the input's module name.
    std::optional<double> k1;
    int destroyed = 0;
    int runCalls = 0;  // runs entered; a run's record is added when it ends
    int overlapping = 0;
    int setModeCalls = 0;
    int setCropRectCalls = 0;
    // The most recent calls only: a preview makes them every frame.
    std::vector<int> setModeArgs;
    std::vector<control::CropRecord> crops;
    std::vector<control::RunRecord> runs;
    // Not trimmed, because its size serves as the number of completed constructions. The pointers
    // identify engines and may outlive them.
    std::vector<const WideLensUndistort*> engines;  // one per completed construction
};

// Records kept per kind of per-frame call.
constexpr size_t kKeptRecords = 64;

template <class T>
void keepRecent(std::vector<T>& records, T record) {
    // Dropping the oldest before adding keeps at most 64 records. The callers hold the control
    // lock around this.
    if (records.size() >= kKeptRecords) records.erase(records.begin());
    records.push_back(std::move(record));
}

Control& ctl() {
    // Never destroyed: engines may still be torn down while the process ends.
    static Control* c = new Control;
    return *c;
}

int index(control::Call call) {
    return static_cast<int>(call);
}

// Counts the entry and wakes waiters before blocking, so waitEntered can see a call that is still
// held. It takes the control lock itself, so the caller must not hold it.
void passGate(control::Call call) {
    Control& c = ctl();
    std::unique_lock<std::mutex> guard(c.lock);
    Gate& g = c.gates[index(call)];
    ++g.entered;
    c.changed.notify_all();
    // One condition variable serves all gates and entry counts, so each wake-up checks this gate
    // again.
    c.changed.wait(guard, [&g] { return !g.held; });
}

// Passes the ThreadEnd gate as the thread that armed it ends, after its
// function has returned.
struct ThreadEndGate {
    bool armed = false;
    ~ThreadEndGate() {
        if (armed) passGate(control::Call::ThreadEnd);
    }
};

void armThreadEndWhenHeld() {
    {
        Control& c = ctl();
        std::lock_guard<std::mutex> guard(c.lock);
        // Decided when the engine is constructed: holding ThreadEnd afterwards does not affect a
        // thread that has not armed its gate.
        if (!c.gates[index(control::Call::ThreadEnd)].held) return;
    }
    // Created the first time a thread gets here and destroyed when that thread ends, which is what
    // runs the gate. If the gate was released in between, the destructor just passes through.
    thread_local ThreadEndGate gate;
    gate.armed = true;
}

// Takes the next scripted code of a call, if any.
std::optional<int> scripted(control::Call call) {
    Control& c = ctl();
    std::lock_guard<std::mutex> guard(c.lock);
    auto& q = c.scripts[index(call)];
    if (q.empty()) return std::nullopt;
    int code = q.front();
    q.pop_front();
    return code;
}

// A null or unrecognised module name gets 0.08.
double moduleCoefficient(const char* module) {
    if (module != nullptr) {
        if (strcmp(module, "camera_params_wide") == 0) return 0.02;
        if (strcmp(module, "camera_params_front") == 0) return 0.04;
    }
    return 0.08;
}

control::ImageRecord record(const Image& img) {
    control::ImageRecord r;
    r.bufferWidth = img.bufferWidth();
    r.bufferHeight = img.bufferHeight();
    for (int i = 0; i < 3; ++i) r.planes[i] = img.plane(i);
    r.type = img.type();
    r.dataType = img.dataType();
    r.rotation = img.rotation();
    r.width = img.width();
    r.height = img.height();
    // The image only points at the descriptors and the module text, so both are copied; the record
    // can then be read after the caller's memory is gone.
    if (img.ionFds() != nullptr && img.ionFdCount() > 0) {
        r.fds.assign(img.ionFds(), img.ionFds() + img.ionFdCount());
    }
    if (img.exifModuleInfo() != nullptr) {
        r.hasModule = true;
        r.module = img.exifModuleInfo();
    }
    return r;
}

// Right and bottom are exclusive, so they may equal the array size: 0, 0, 4000, 3000 is valid in a
// 4000 x 3000 array.
bool cropValid(const WSize& size, const WRect& rect) {
    if (size.width <= 0 || size.height <= 0) return false;
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    return rect.left >= 0 && rect.top >= 0 && rect.right <= size.width &&
           rect.bottom <= size.height;
}

bool imageValid(const Image& img) {
    if (img.plane(0) == nullptr || img.plane(1) == nullptr) return false;
    if (img.type() != WA_IMAGE_NV12 && img.type() != WA_IMAGE_NV21) return false;
    if (img.dataType() != WA_DATA_U8) return false;
    // Widened to 64 bits so that rounding up an odd size below cannot overflow. A 5 x 5 image
    // needs a pitch of at least 6 bytes for its 3 chroma pairs and at least 6 buffer rows for its
    // 3 chroma rows.
    const int64_t pitch = img.bufferWidth();
    const int64_t rows = img.bufferHeight();
    const int64_t w = img.width();
    const int64_t h = img.height();
    if (w <= 0 || h <= 0 || pitch <= 0 || rows <= 0) return false;
    // The chroma plane holds rows / 2 rows of interleaved pairs.
    return w <= pitch && h <= rows && 2 * ((w + 1) / 2) <= pitch && (h + 1) / 2 <= rows / 2;
}

// Index of the source sample t plane units from the plane's centre, in a plane
// of n samples. Mirrored offsets give mirrored indices.
int pick(double t, int n) {
    // With n = 4, t = 0.5 gives 2.5 and index 2, while t = -0.5 finds the same 2 and mirrors it to
    // 1. Offsets past an edge stick to it: 9 gives 3 and -9 gives 0.
    const double half = n * 0.5;
    double pos = std::fabs(t) + half;
    // Must come before the cast, because converting NaN or a value too large for int is undefined.
    // The negated comparison catches both; NaN ends up at index 0.
    if (!(pos < n)) pos = n - 1;  // also NaN
    int idx = static_cast<int>(std::floor(pos));
    if (idx > n - 1) idx = n - 1;
    // Flooring the absolute offset and then mirroring treats both sides of the centre alike;
    // flooring the signed value would favour one side on exact sample borders.
    return t >= 0 ? idx : n - 1 - idx;
}

// Maps output positions (in output pixels) to input offsets from the input
// centre (in input pixels), through the window in array coordinates.
struct Mapping {
    double k1;
    double invR2;          // 1 / half-diagonal of the array, squared
    double offX, offY;     // window centre minus array centre
    double outHalfW, outHalfH;
    double sensorPerOutX, sensorPerOutY;
    double inPerSensorX, inPerSensorY;

    // Turns an output position into a sensor offset from the array centre, scales it radially,
    // then makes it relative to the window centre and converts it to input pixels. The distortion
    // is centred on the array, so an off-centre crop is corrected unevenly.
    void map(double u, double v, double& tx, double& ty) const {
        const double dx = offX + (u - outHalfW) * sensorPerOutX;
        const double dy = offY + (v - outHalfH) * sensorPerOutY;
        // Grows from 1 at the array centre to 1 + k1 at its corners: with k1 = 0.08 a corner
        // sample is read 8 percent further out.
        const double f = 1.0 + k1 * (dx * dx + dy * dy) * invR2;
        tx = (dx * f - offX) * inPerSensorX;
        ty = (dy * f - offY) * inPerSensorY;
    }
};

// Expects images that passed imageValid, as it does no bounds checks beyond pick(). Input and
// output must not share pixels, since rows already written could be read again as source.
void correct(const Mapping& m, const Image& in, Image& out) {
    const int inW = in.width(), inH = in.height();
    const int outW = out.width(), outH = out.height();
    const size_t inPitch = static_cast<size_t>(in.bufferWidth());
    const size_t outPitch = static_cast<size_t>(out.bufferWidth());
    const auto* inY = static_cast<const uint8_t*>(in.plane(0));
    const auto* inUV = static_cast<const uint8_t*>(in.plane(1));
    auto* outY = static_cast<uint8_t*>(out.plane(0));
    auto* outUV = static_cast<uint8_t*>(out.plane(1));

    double tx = 0, ty = 0;
    for (int v = 0; v < outH; ++v) {
        uint8_t* row = outY + static_cast<size_t>(v) * outPitch;
        for (int u = 0; u < outW; ++u) {
            // The half pixel addresses pixel centres. With equal sizes of 4, no crop offset and k1
            // = 0, column 0 maps to -1.5 and pick() returns 0, so the image is unchanged.
            m.map(u + 0.5, v + 0.5, tx, ty);
            row[u] = inY[static_cast<size_t>(pick(ty, inH)) * inPitch + pick(tx, inW)];
        }
    }
    // One interleaved pair per 2x2 block, sampled at the block's centre.
    const int inCW = (inW + 1) / 2, inCH = (inH + 1) / 2;
    // Rounded up so an odd last column or row still gets chroma: a width of 5 has 3 pairs.
    const int outCW = (outW + 1) / 2, outCH = (outH + 1) / 2;
    for (int v = 0; v < outCH; ++v) {
        uint8_t* row = outUV + static_cast<size_t>(v) * outPitch;
        for (int u = 0; u < outCW; ++u) {
            m.map(2.0 * u + 1.0, 2.0 * v + 1.0, tx, ty);
            // The mapping works in luma pixels, so its offsets are halved to count chroma pairs;
            // each pair is 2 bytes wide.
            const uint8_t* src = inUV + static_cast<size_t>(pick(ty * 0.5, inCH)) * inPitch +
                                 2 * static_cast<size_t>(pick(tx * 0.5, inCW));
            // Both bytes come from the same source pair, so the chroma order stays that of the
            // input.
            row[2 * u] = src[0];
            row[2 * u + 1] = src[1];
        }
    }
}

}  // namespace

struct WideLensUndistort::State {
    // Calls currently running on this engine, kept by Busy. It detects overlap and does not
    // protect the fields below.
    std::atomic<int> busy{0};
    int mode = -1;
    bool hasCrop = false;
    WSize size{};
    WRect rect{};
};

namespace {

// Marks one call on an engine; counts calls that find another one running.
class Busy {
public:
    explicit Busy(std::atomic<int>& busy) : mBusy(busy) {
        // A previous count other than 0 means another call is active. This takes the control lock,
        // so a Busy must be created before its method locks the controls.
        if (mBusy.fetch_add(1, std::memory_order_acq_rel) != 0) {
            Control& c = ctl();
            std::lock_guard<std::mutex> guard(c.lock);
            ++c.overlapping;
        }
    }
    // Runs on every way out of a method, including the early returns for scripted codes.
    ~Busy() { mBusy.fetch_sub(1, std::memory_order_acq_rel); }

private:
    std::atomic<int>& mBusy;
};

}  // namespace

Image::Image(int w, int h, void* p0, void* p1, void* p2, ImageType type, DataType dataType,
             Rotation rotation)
    : mW(w), mH(h), mPlane{p0, p1, p2}, mType(type), mDataType(dataType), mRotation(rotation) {}

Image::~Image() = default;

// Until this is called the visible size is 0 x 0, which imageValid rejects.
void Image::setImageWH(int width, int height) {
    mImageW = width;
    mImageH = height;
}

void Image::setIonFd(const int* fds, int count) {
    mFds = fds;
    mFdCount = count;
}

void Image::setExifModuleInfo(char* module) {
    mModule = module;
}

WideLensUndistort::WideLensUndistort() {
    // Comes first, so the end of the thread is gated even when the construction then throws.
    armThreadEndWhenHeld();
    passGate(control::Call::Construct);
    {
        std::lock_guard<std::mutex> guard(ctl().lock);
        // Read after the gate, so a failure switched on while the constructor was held takes
        // effect.
        if (ctl().throwOnConstruct) throw std::runtime_error("WideLensUndistort: construction failed");
    }
    // Allocated after the possible throw: the destructor does not run for an engine whose
    // constructor threw, so an earlier allocation would leak.
    mState = new State;
    std::lock_guard<std::mutex> guard(ctl().lock);
    ctl().engines.push_back(this);
}

WideLensUndistort::~WideLensUndistort() {
    delete mState;
    std::lock_guard<std::mutex> guard(ctl().lock);
    ++ctl().destroyed;
}

int WideLensUndistort::setMode(RunMode mode) {
    Busy busy(mState->busy);
    {
        // Recorded before the gate so a held call is already visible, in a scope that ends before
        // passGate() takes the same lock.
        std::lock_guard<std::mutex> guard(ctl().lock);
        ++ctl().setModeCalls;
        keepRecent(ctl().setModeArgs, int(mode));
    }
    passGate(control::Call::SetMode);
    // Returns before the mode is stored, even when the scripted code is WA_OK.
    if (auto code = scripted(control::Call::SetMode)) return *code;
    if (mode != WA_RUN_MODE_PREVIEW) return WA_ERR_BAD_IMAGE;
    mState->mode = mode;
    return WA_OK;
}

const char* WideLensUndistort::getVersion() const {
    Busy busy(mState->busy);
    return kVersion;
}

int WideLensUndistort::setCropRect(const WSize& activeArray, const WRect& crop) {
    Busy busy(mState->busy);
    {
        std::lock_guard<std::mutex> guard(ctl().lock);
        ++ctl().setCropRectCalls;
        keepRecent(ctl().crops, control::CropRecord{this, activeArray, crop});
    }
    // The rectangle is stored before it is judged, so after a rejected crop run() answers
    // WA_ERR_BAD_CROP and not WA_ERR_NO_CROP, and an earlier good crop is no longer in use.
    mState->hasCrop = true;
    mState->size = activeArray;
    mState->rect = crop;
    if (auto code = scripted(control::Call::SetCropRect)) return *code;
    return cropValid(activeArray, crop) ? WA_OK : WA_ERR_BAD_CROP;
}

int WideLensUndistort::run(Image& input, Image& output) {
    Busy busy(mState->busy);
    control::RunRecord rec;
    rec.engine = this;
    rec.input = record(input);
    rec.output = record(output);
    std::optional<double> override;
    {
        std::lock_guard<std::mutex> guard(ctl().lock);
        ++ctl().runCalls;
        // Copied once, so an override changed during the run affects later runs only.
        override = ctl().k1;
    }
    // Tests whether an override is present, not its value, so an override of 0.0 counts and
    // switches the distortion off.
    rec.k1 = override ? *override : moduleCoefficient(input.exifModuleInfo());

    int result = WA_OK;
    // A scripted answer writes nothing: the engine "returns at once".
    const std::optional<int> code = scripted(control::Call::Run);
    // The first matching case decides the answer: scripted code, missing crop, bad crop, then bad
    // image.
    if (code) {
        result = *code;
    } else if (!mState->hasCrop) {
        result = WA_ERR_NO_CROP;
    } else if (!cropValid(mState->size, mState->rect)) {
        result = WA_ERR_BAD_CROP;
    } else if (!imageValid(input) || !imageValid(output)) {
        result = WA_ERR_BAD_IMAGE;
    }
    // The second condition matters for a scripted WA_OK, which reports success and still leaves
    // the output alone.
    if (result == WA_OK && !code) {
        const WSize& s = mState->size;
        const WRect& r = mState->rect;
        // Edges are inside the array, so these differences cannot overflow.
        const double winW = static_cast<double>(r.right) - r.left;
        const double winH = static_cast<double>(r.bottom) - r.top;
        const double halfW = s.width * 0.5, halfH = s.height * 0.5;
        Mapping m;
        m.k1 = rec.k1;
        // For a 4000 x 3000 array this is 1 / (2000 * 2000 + 1500 * 1500) = 1 / 6250000. cropValid
        // has ruled out a zero size.
        m.invR2 = 1.0 / (halfW * halfW + halfH * halfH);
        // A crop from 0 to 2000 in a 4000 wide array has its centre at 1000, giving an offset of
        // -1000; a centred crop gives 0.
        m.offX = (static_cast<double>(r.left) + r.right) * 0.5 - halfW;
        m.offY = (static_cast<double>(r.top) + r.bottom) * 0.5 - halfH;
        m.outHalfW = output.width() * 0.5;
        m.outHalfH = output.height() * 0.5;
        // A window 2000 wide shown on 1000 output pixels gives 2 sensor pixels per output pixel.
        // The input scale below goes the other way: 500 input pixels over that window give 0.25.
        m.sensorPerOutX = winW / output.width();
        m.sensorPerOutY = winH / output.height();
        m.inPerSensorX = input.width() / winW;
        m.inPerSensorY = input.height() / winH;
        correct(m, input, output);
    }
    rec.result = result;
    // Locked only now, so the pixel work does not hold up other engines. Failed runs are recorded
    // too.
    std::lock_guard<std::mutex> guard(ctl().lock);
    keepRecent(ctl().runs, std::move(rec));
    return result;
}

namespace control {

void reset() {
    Control& c = ctl();
    std::lock_guard<std::mutex> guard(c.lock);
    // Opens the gates and zeroes their entry counts; the notify at the end lets blocked calls see
    // it.
    for (auto& g : c.gates) g = Gate{};
    for (auto& q : c.scripts) q.clear();
    c.throwOnConstruct = false;
    c.k1.reset();
    c.destroyed = c.runCalls = c.overlapping = c.setModeCalls = c.setCropRectCalls = 0;
    c.setModeArgs.clear();
    c.crops.clear();
    c.runs.clear();
    // Also sets constructed() to 0. An engine that outlives the reset makes live() negative once
    // it is destroyed.
    c.engines.clear();
    c.changed.notify_all();
}

void hold(Call call) {
    std::lock_guard<std::mutex> guard(ctl().lock);
    ctl().gates[index(call)].held = true;
}

void release(Call call) {
    Control& c = ctl();
    std::lock_guard<std::mutex> guard(c.lock);
    // The entry count stays, so waitEntered still sees calls made before the release.
    c.gates[index(call)].held = false;
    c.changed.notify_all();
}

bool waitEntered(Call call, int count, std::chrono::milliseconds timeout) {
    Control& c = ctl();
    std::unique_lock<std::mutex> guard(c.lock);
    const Gate& g = c.gates[index(call)];
    return c.changed.wait_for(guard, timeout, [&] { return g.entered >= count; });
}

void throwOnConstruct(bool enable) {
    std::lock_guard<std::mutex> guard(ctl().lock);
    ctl().throwOnConstruct = enable;
}

void scriptResults(Call call, std::vector<int> codes) {
    std::lock_guard<std::mutex> guard(ctl().lock);
    auto& q = ctl().scripts[index(call)];
    // Adds to codes still waiting, so successive scripts run one after the other.
    q.insert(q.end(), codes.begin(), codes.end());
}

void overrideCoefficient(double k1) {
    std::lock_guard<std::mutex> guard(ctl().lock);
    ctl().k1 = k1;
}

// Runs f under the control lock and returns its result by value, so lists are copied before the
// lock is dropped. f must not call another control function, which would lock again.
template <class F>
auto locked(F f) {
    std::lock_guard<std::mutex> guard(ctl().lock);
    return f(ctl());
}

int constructed() { return locked([](const Control& c) { return int(c.engines.size()); }); }
int destroyed() { return locked([](const Control& c) { return c.destroyed; }); }
// Both numbers are read under one lock, so an engine coming or going cannot fall between them.
int live() { return locked([](const Control& c) { return int(c.engines.size()) - c.destroyed; }); }
int setModeCalls() { return locked([](const Control& c) { return c.setModeCalls; }); }
int setCropRectCalls() { return locked([](const Control& c) { return c.setCropRectCalls; }); }
int runCalls() { return locked([](const Control& c) { return c.runCalls; }); }
int overlappingCalls() { return locked([](const Control& c) { return c.overlapping; }); }
std::vector<int> setModeArgs() { return locked([](const Control& c) { return c.setModeArgs; }); }
std::vector<CropRecord> crops() { return locked([](const Control& c) { return c.crops; }); }
std::vector<RunRecord> runs() { return locked([](const Control& c) { return c.runs; }); }
std::vector<const WideLensUndistort*> engines() {
    return locked([](const Control& c) { return c.engines; });
}

}  // namespace control

}  // namespace wa
