// Copy benchmarks: each copy runs beside memcpy of the same bytes, repeated
// and interleaved so both see the same machine state, and the ratio of their
// medians is printed at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.aggregate_name == "median") mMedians[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string& name) const {
        auto it = mMedians.find(name);
        return it == mMedians.end() ? 0.0 : it->second;
    }
    // "<label> (medians): R.RRRx (target <= 1.10x)", when both ran.
    void printRatio(const char* label, const std::string& copy, const std::string& base) const {
        const double c = median(copy);
        const double b = median(base);
        if (c > 0 && b > 0) std::printf("%s (medians): %.3fx (target <= 1.10x)\n", label, c / b);
    }

private:
    std::map<std::string, double> mMedians;
};

// benchmark::Initialize with random interleaving turned on ahead of the
// command line's own flags.
inline void initializeInterleaved(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
}

}  // namespace benchratio
