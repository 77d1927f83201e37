// Runs the build's qvhost program on a scenario and keeps what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qvhosttest {

struct CliRun {
    int status = -1;  // -1: ended by a signal
    std::string output;
};

inline std::string tempDir() {
    char tmpl[] = "/tmp/qvhost-test-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d != nullptr ? d : "/tmp";
}

// qvhost with `options` over the scenario files, outputs under <dir>/out.
inline CliRun runQvhostFiles(const std::string& dir, const std::string& options,
                             const std::vector<std::string>& files) {
    const char* deliverables = std::getenv("QV_DELIVERABLE_DIR");
    std::string cmd = std::string(QVHOST_BIN) + " " + options + " --deliverables " +
                      (deliverables != nullptr ? deliverables : ".") + " --out " + dir + "/out";
    for (const auto& f : files) cmd += " " + f;
    cmd += " 2>&1";
    CliRun r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) r.output += buf;
    const int st = p != nullptr ? pclose(p) : -1;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Writes the scenario to <dir>/scenario.json and runs it with outputs under
// <dir>/out; options come before the scenario file.
inline CliRun runQvhost(const std::string& dir, const std::string& scenario, const std::string& options = "") {
    std::string file = dir + "/scenario.json";
    std::ofstream(file) << scenario;
    return runQvhostFiles(dir, "--no-images " + options, {file});
}

}  // namespace qvhosttest
