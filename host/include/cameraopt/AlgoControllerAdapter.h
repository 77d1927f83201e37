// The camera optimisation service's algorithm controller, as a plug-in holds
// it: constructed with the name of the algorithm it speaks for. This host's
// controller answers a flag a test or scenario sets; tests can make its
// constructor throw, count the live objects and the flag queries.
#pragma once

#include <string>

namespace cameraopt {

class __attribute__((visibility("default"))) AlgoControllerAdapter {
public:
    // Throws std::runtime_error while setThrowOnConstruct(true) is in force.
    explicit AlgoControllerAdapter(const std::string& algoName);
    ~AlgoControllerAdapter();
    AlgoControllerAdapter(const AlgoControllerAdapter&) = delete;
    AlgoControllerAdapter& operator=(const AlgoControllerAdapter&) = delete;

    const std::string& algoName() const { return mAlgoName; }

    // The service's current decision for this algorithm (2 = bypass).
    int getFlag();

    // Test and scenario controls, process-wide.
    static void setThrowOnConstruct(bool doThrow);
    static int liveCount();
    static int constructedCount();  // successful constructions so far
    static std::string lastAlgoName();
    static void setFlag(int flag);   // what every getFlag answers, process-wide
    static int getFlagCount();       // getFlag calls so far
    static void resetFlagCount();

private:
    std::string mAlgoName;
};

}  // namespace cameraopt
