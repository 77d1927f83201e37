// One scenario's run: the device prepared, the deliverable loaded, its nodes
// driven over the frames in the host's calling order, the outputs written
// and the summary printed.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace qvhost {

// What the command line sets for every scenario of a call.
struct RunOptions {
    std::string deliverables = ".";
    std::string out = "out";
    std::string root;
    bool images = true;
};

// The scenario's name, its folder under --out; empty when it is no string
// (the check refuses that).
std::string scenarioName(const nlohmann::json& sc);
std::string outputFolder(const RunOptions& opt, const std::string& name);
// The folder of a file's path, "." when it names none.
std::string dirOf(const std::string& path);

// Runs a scenario that checkScenario accepted and whose output folder, and
// the call's inputs, the call's own checks passed. Throws ScenarioError.
void runScenario(const RunOptions& opt, const std::string& file, const nlohmann::json& sc);

}  // namespace qvhost
