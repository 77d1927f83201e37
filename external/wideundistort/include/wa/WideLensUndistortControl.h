// Test controls of the undistortion stand-in: gates, failures, scripted
// results and records of every call. Process-wide and thread-safe.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "wa/WideLensUndistort.h"

namespace wa::control {

// Calls that can be held or scripted. ThreadEnd is no call: the end of a
// thread that constructed an engine while it was held, after everything the
// thread ran (it can only be held).
enum class Call { Construct, SetMode, SetCropRect, Run, ThreadEnd };

// Back to defaults: gates open, no failures, no scripts, no coefficient
// override, records and counters cleared. Call it with no engine call running.
void reset();

// A held call (Construct or SetMode) blocks on entry until released; a held
// ThreadEnd blocks the end of each thread that constructs an engine meanwhile.
void hold(Call call);
void release(Call call);
// Waits until at least `count` calls have entered the held call since the
// last reset; false on timeout.
bool waitEntered(Call call, int count, std::chrono::milliseconds timeout);

// The next constructions throw std::runtime_error.
void throwOnConstruct(bool enable);

// The next calls of `call` (SetMode, SetCropRect or Run) answer these codes in
// order, then the call answers for itself again. A run with a scripted code
// writes nothing.
void scriptResults(Call call, std::vector<int> codes);

// Radial coefficient k1 for every module, instead of the per-module value
// (uw 0.08, wide 0.02, front 0.04; uw when the input has no module).
void overrideCoefficient(double k1);

// Counters since the last reset.
int constructed();  // constructions that completed
int destroyed();
int live();         // constructed - destroyed
int setModeCalls();
int setCropRectCalls();
int runCalls();
// Times a call on an engine started while another call ran on the same engine.
int overlappingCalls();

struct ImageRecord {
    int bufferWidth = 0;
    int bufferHeight = 0;
    void* planes[3] = {};
    int type = 0;
    int dataType = 0;
    int rotation = 0;
    int width = 0;
    int height = 0;
    std::vector<int> fds;
    bool hasModule = false;
    std::string module;
};

struct CropRecord {
    const WideLensUndistort* engine = nullptr;
    WSize size{};
    WRect rect{};
};

struct RunRecord {
    const WideLensUndistort* engine = nullptr;
    ImageRecord input;
    ImageRecord output;
    double k1 = 0.0;
    int result = 0;
};

// The most recent 64 calls of each kind, oldest first (the counters above
// count them all).
std::vector<int> setModeArgs();
std::vector<CropRecord> crops();
std::vector<RunRecord> runs();
// Engines constructed since the last reset, in order.
std::vector<const WideLensUndistort*> engines();

}  // namespace wa::control
