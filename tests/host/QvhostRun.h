// Runs the build's qvhost program on a scenario and keeps what it printed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace qvhosttest {

struct CliRun {
    int status = -1;  // -1: ended by a signal, or not run
    std::string output;
};

// A test's own temporary folder, removed when the test ends, passed or not.
class InTempFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mFolder.made()) << "no temporary folder"; }
    const std::string& dir() const { return mFolder.path(); }

private:
    qvtest::TempFolder mFolder{"qvhost-test"};
};

// The folder the build's deliverables are in.
inline std::string deliverablesFolder() {
    const char* deliverables = std::getenv("QV_DELIVERABLE_DIR");
    return deliverables != nullptr ? deliverables : ".";
}

// The command's output (stderr with it) and exit status, run by the shell.
inline CliRun runCommand(const std::string& command) {
    CliRun r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    char buf[512];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) r.output += buf;
    const int st = p != nullptr ? pclose(p) : -1;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The command line of qvhost with these arguments: it is stopped should it
// hang, so that a test fails rather than waits.
inline std::string qvhostCommand(const std::string& args) {
    return std::string("timeout -k 10 240 ") + QVHOST_BIN + " " + args;
}

// qvhost with exactly these arguments (a shell's words), run in folder cwd.
inline CliRun runQvhostIn(const std::string& cwd, const std::string& args) {
    return runCommand("cd " + cwd + " && " + qvhostCommand(args));
}

// qvhost with `options` over the scenario files, outputs under <dir>/out.
inline CliRun runQvhostFiles(const std::string& dir, const std::string& options,
                             const std::vector<std::string>& files) {
    if (dir.empty()) return CliRun{-1, "qvhost not run: no folder for its outputs"};
    std::string args = options + " --deliverables " + deliverablesFolder() + " --out " + dir + "/out";
    for (const auto& f : files) args += " " + f;
    return runQvhostIn(dir, args);
}

// Where runQvhost writes the scenario.
inline std::string scenarioFile(const std::string& dir) { return dir + "/scenario.json"; }

// Writes the scenario to scenarioFile(dir) and runs it with outputs under
// <dir>/out; options come before the scenario file.
inline CliRun runQvhost(const std::string& dir, const std::string& scenario, const std::string& options = "") {
    if (!dir.empty()) std::ofstream(scenarioFile(dir)) << scenario;
    return runQvhostFiles(dir, "--no-images " + options, {scenarioFile(dir)});
}

}  // namespace qvhosttest
