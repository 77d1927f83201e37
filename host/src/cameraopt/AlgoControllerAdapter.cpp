/*
 * Counts the adapters built and still alive, keeps the last algorithm name, and serves a settable
 * flag whose reads are counted. All of this is process-wide state shared by every adapter: atomics
 * for the numbers, a mutex for the string.
 */
#include "cameraopt/AlgoControllerAdapter.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace cameraopt {

namespace {
std::atomic<bool> gThrowOnConstruct{false};
std::atomic<int> gLive{0};
std::atomic<int> gConstructed{0};
std::mutex gNameLock;
std::string gLastName;
std::atomic<int> gFlag{0};
std::atomic<int> gFlagCalls{0};
}  // namespace

AlgoControllerAdapter::AlgoControllerAdapter(const std::string& algoName) : mAlgoName(algoName) {
    // Must come before the counters: no destructor runs after a throwing constructor, so an
    // earlier ++gLive would never be taken back.
    if (gThrowOnConstruct.load()) {
        throw std::runtime_error("AlgoControllerAdapter " + algoName + " refused");
    }
    {
        std::lock_guard<std::mutex> guard(gNameLock);
        gLastName = algoName;
    }
    ++gConstructed;
    ++gLive;
}

AlgoControllerAdapter::~AlgoControllerAdapter() { --gLive; }

void AlgoControllerAdapter::setThrowOnConstruct(bool doThrow) { gThrowOnConstruct = doThrow; }

int AlgoControllerAdapter::liveCount() { return gLive.load(); }

int AlgoControllerAdapter::constructedCount() { return gConstructed.load(); }

std::string AlgoControllerAdapter::lastAlgoName() {
    std::lock_guard<std::mutex> guard(gNameLock);
    return gLastName;
}

int AlgoControllerAdapter::getFlag() {
    ++gFlagCalls;
    return gFlag.load();
}

void AlgoControllerAdapter::setFlag(int flag) { gFlag = flag; }

// Gives the number of getFlag() calls since the last reset, not the flag.
int AlgoControllerAdapter::getFlagCount() { return gFlagCalls.load(); }

void AlgoControllerAdapter::resetFlagCount() { gFlagCalls = 0; }

}  // namespace cameraopt
