// Test controls of the portrait beauty engine stand-in: scripted answers, a
// gate on Initialize, the ordered call log and a detector of calls that
// overlap. Process-wide and thread-safe.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qvPortraitBeauty/qvRealityImagePreview.h"

namespace qvPortraitBeauty::control {

enum class Call {
    Construct,
    Destroy,
    SetResourcesPath,
    SetConfigFile,
    Initialize,
    Release,
    LoadEffectConfig,
    LoadMakeUpBundle,
    SetEffectParamsValue,
    SetMakeUpValue,
    SetFaceCountRect,
    SetFrameInfo,
    SetPreviewFAFull,
    RunPreviewImage,
};

const char* callName(Call call);

// Back to defaults: gate open, no scripts, no delay, pixels processed, log and
// counters cleared. Call it with no engine call running.
void reset();

// The next calls of `call` (Initialize, SetPreviewFAFull or RunPreviewImage)
// answer these codes in order, then 0 again. A run with a non-zero code
// writes nothing.
void scriptResults(Call call, std::vector<int> codes);

// While held, Initialize blocks on entry until released.
void holdInitialize();
void releaseInitialize();
// Waits until at least `count` Initialize calls have entered since the last
// reset; false on timeout.
bool waitInitializeEntered(int count, std::chrono::milliseconds timeout);

// Every call the overlap detector watches sleeps this long inside, so that
// calls which are not serialised really meet.
void setCallDelay(std::chrono::microseconds delay);

// false: a successful run answers at once without touching the pixels.
void setProcessPixels(bool process);

struct CallRecord {
    Call call = Call::Construct;
    const qvRealityImagePreview* engine = nullptr;
    std::thread::id thread;
    std::string text;   // resource root, config, effect path, makeup folder, dump dir
    std::string text2;  // dump name
    int arg = 0;        // effect flag, makeup mode, parameter flag
    float value = 0.0f;
    int result = 0;
    std::vector<qvPortraitBeautyRect2f> rects;
    FrameInfo frameInfo{};
    qvImage input{};
    qvImage output{};
    std::shared_ptr<QV_PreviewFAFull> faces;
};

// The log, in call order. Of the calls a preview makes every frame (all but
// construction, destruction, SetResourcesPath, SetConfigFile, Initialize and
// Release) it keeps the most recent 64 of each; count and failures count
// every call.
std::vector<CallRecord> calls();
std::vector<CallRecord> calls(Call call);
int count(Call call);
// Calls of that kind that answered non-zero.
int failures(Call call);
void clearCalls();

int constructed();
int destroyed();
int live();
// Pairs of watched calls (every call but construction, destruction,
// SetResourcesPath, SetConfigFile and Initialize) that ran at the same time.
int overlaps();

}  // namespace qvPortraitBeauty::control
