// qvhost: runs a deliverable's nodes over frames and metadata from a
// scenario file, in the host's calling order, and writes the outputs.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OutputFolders.h"
#include "Scenario.h"
#include "ScenarioCheck.h"
#include "ScenarioRun.h"
#include "qvdebug/QvDebug.h"

using nlohmann::json;

namespace {

const char* kUsage =
    "usage: qvhost [options] scenario.json [scenario.json ...]\n"
    "Runs a camera plug-in deliverable over the frames of a scenario file.\n"
    "  --deliverables DIR   folder holding <deliverable>.so (default: .)\n"
    "  --out DIR            output folder (default: out; \"\" is the current folder); each scenario\n"
    "                       writes its outputs to <DIR>/<name>/\n"
    "  --root DIR           root folder for device paths (default: <out>/<name>/root); a given one is\n"
    "                       not emptied, but the scenario's \"files\" and helper library are written\n"
    "                       into it over same-named files\n"
    "  --log-level N        online log level: 3 debug, 4 info, 5 warning, 6 error, 7 off\n"
    "  --log-groups MASK    online log groups (e.g. 0xFFFFFFFF)\n"
    "  --no-images          do not write .yuv and .png files\n"
    "  --help               this text\n"
    "What a run removes: qvhost marks each folder <out>/<name>/ it makes, and an empty one it finds\n"
    "there, with a plain file \".qvhost-output\"; before the scenario runs again it empties a folder\n"
    "bearing that marker, whatever it holds, following no link and entering no mount point (a bind\n"
    "mount included) and no other file system; should it leave anything, it names each thing and\n"
    "that scenario does not run. A call holds its output folders locked until it ends.\n"
    "What a call refuses, before any scenario runs and removing nothing: anything else at an\n"
    "<out>/<name> (a folder without the marker, a file, a link); a folder another call holds; a\n"
    "mount point or another file system in a marked folder; a scenario file, raw input, deliverable,\n"
    "--deliverables, --root or --out that lies in an output folder, or whose way (a link) runs\n"
    "through one, as given or as resolved; an input that cannot be resolved. Each fault is named;\n"
    "but when --out or --root is the system's root folder or cannot be resolved, only that is.\n"
    "How device paths resolve: within the root folder, as on a device with the root as its \"/\": an\n"
    "absolute link target starts at the root and \"..\" stops there, for what qvhost writes (the\n"
    "scenario's \"files\", the helper library, /data/vendor/camera) and for what the deliverable opens.\n"
    "A link as a file's last name is followed within the root too. A path of qvhost's that cannot be\n"
    "resolved within the root (a link loop, say) ends the scenario, naming the scenario file, the entry\n"
    "and why; one the deliverable opens does not open, the reason going to stderr.\n"
    "The scenario format is described in docs/scenarios.md.\n";

struct Options : qvhost::RunOptions {
    std::vector<std::string> scenarios;
};

// A scenario file of the call: its document, and why it does not run.
struct ScenarioFile {
    std::string file;
    json doc;
    bool parsed = false;
    std::string error;
};

// A folder option that must resolve and must not be the system's root.
void checkFolderOption(std::vector<std::string>& refusals, const char* folder, const char* flag,
                       const std::string& value, const char* atRoot) {
    const std::string named = std::string(folder) + " " + flag + " " + json(value).dump();
    const qvhost::ResolvedPath p = qvhost::resolvePath(value);
    if (!p.error.empty()) {
        refusals.push_back("cannot resolve " + named + ": " + p.error);
    } else if (qvhost::isSystemRoot(p)) {
        refusals.push_back(named + " is the system's root folder: " + atRoot);
    }
}

// An output folder a scenario's run empties.
struct Folder {
    std::string file;  // the scenario's
    qvhost::ResolvedPath path;
};

// The output folders of the scenarios that run; a refusal for each that may
// not be used, and for two scenarios sharing one.
std::vector<Folder> outputFolders(const Options& opt, const std::vector<ScenarioFile>& scenarios,
                                  std::vector<std::string>& refusals) {
    std::vector<Folder> folders;
    std::map<std::string, std::string> fileOfName;
    for (const ScenarioFile& s : scenarios) {
        if (!s.error.empty()) continue;  // refused on its own: runs nothing, empties nothing
        const std::string name = qvhost::scenarioName(s.doc);
        const std::string dir = qvhost::outputFolder(opt, name);
        if (!fileOfName.emplace(name, s.file).second) {
            // They would share an output folder, the second emptying the first's.
            refusals.push_back(fileOfName[name] + " and " + s.file + " both name their scenario " + json(name).dump() +
                               " (output folder " + dir + ")");
            continue;
        }
        for (const std::string& why : qvhost::lookAtOutputFolder(dir)) refusals.push_back(s.file + ": " + why);
        Folder f{s.file, qvhost::resolvePath(dir)};
        if (!f.path.error.empty()) {
            refusals.push_back(s.file + ": cannot resolve the output folder " + dir + ": " + f.path.error);
            continue;
        }
        folders.push_back(std::move(f));
    }
    return folders;
}

// What the call reads or keeps, and the way to it: none of it may be
// emptied away. A path that cannot be resolved cannot be compared.
void checkInputsOutsideFolders(const Options& opt, const std::vector<ScenarioFile>& scenarios,
                               const std::vector<Folder>& folders, std::vector<std::string>& refusals) {
    struct Input {
        std::string what;
        std::string path;
    };
    std::vector<Input> inputs;
    for (const ScenarioFile& s : scenarios) {
        inputs.push_back({"the scenario file " + s.file, s.file});
        if (!s.parsed) continue;
        for (const std::string& raw : qvhost::rawInputFiles(s.doc, qvhost::dirOf(s.file))) {
            inputs.push_back({"the raw input " + raw + " of " + s.file, raw});
        }
        if (s.doc.is_object() && s.doc.contains("deliverable") && s.doc.at("deliverable").is_string()) {
            const std::string lib = opt.deliverables + "/" + s.doc.at("deliverable").get<std::string>() + ".so";
            inputs.push_back({"the deliverable " + lib + " of " + s.file, lib});
        }
    }
    inputs.push_back({"the deliverables folder --deliverables " + opt.deliverables, opt.deliverables});
    if (!opt.root.empty()) inputs.push_back({"the root folder --root " + opt.root, opt.root});
    inputs.push_back({"the folder --out " + opt.out, opt.out});
    for (const Input& in : inputs) {
        const qvhost::ResolvedPath p = qvhost::resolvePath(in.path);
        if (!p.error.empty()) {
            refusals.push_back("cannot resolve " + in.what + ": " + p.error);
            continue;
        }
        for (const Folder& f : folders) {
            if (std::string how = qvhost::emptyingReaches(p, f.path, f.file); !how.empty()) {
                refusals.push_back(in.what + " " + how);
            }
        }
    }
}

// Why the call must not run at all, one line a fault; empty when it may.
// Everything is checked before anything is removed or written: the output
// folders each scenario empties (only those qvhost made), and the call's own
// inputs, which must not lie in any of them.
std::vector<std::string> callRefusals(const Options& opt, const std::vector<ScenarioFile>& scenarios) {
    std::vector<std::string> refusals;
    checkFolderOption(refusals, "the output folder", "--out", opt.out, "scenario folders are not made there");
    if (!opt.root.empty()) {
        checkFolderOption(refusals, "the root folder", "--root", opt.root, "device paths would be the system's own");
    }
    if (!refusals.empty()) return refusals;
    const std::vector<Folder> folders = outputFolders(opt, scenarios, refusals);
    checkInputsOutsideFolders(opt, scenarios, folders, refusals);
    return refusals;
}

// The number an option's value holds (C notation), or the run ends with
// status 1 naming the option.
int64_t optionNumber(const char* flag, const std::string& text, int64_t lo, int64_t hi) {
    try {
        // The braces make an object with the flag as its one key, so the scenario's reader does
        // the parsing and the range test, and its error text names the flag.
        return qvhost::wholeNumber(json{{flag, text}}, flag, 0, lo, hi, "qvhost");
    } catch (const qvhost::ScenarioError& e) {
        std::cerr << e.what() << "\n";
        std::exit(1);
    }
}

// The options of the command line; the status to end with at once (help,
// a usage fault), none when the call goes on.
std::optional<int> parseOptions(int argc, char** argv, Options& opt) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* flag) -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "qvhost: " << flag << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--deliverables") {
            opt.deliverables = value("--deliverables");
        } else if (a == "--out") {
            opt.out = value("--out");
        } else if (a == "--root") {
            opt.root = value("--root");
        } else if (a == "--log-level") {
            qvdebug::gQvCamLogLevel = int(optionNumber("--log-level", value("--log-level"), 0, 7));
        } else if (a == "--log-groups") {
            qvdebug::gQvCamLogGroup = uint32_t(optionNumber("--log-groups", value("--log-groups"), 0, 0xFFFFFFFFll));
        } else if (a == "--no-images") {
            opt.images = false;
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "qvhost: unknown option " << a << "\n" << kUsage;
            return 2;
        } else {
            opt.scenarios.push_back(a);
        }
    }
    if (opt.scenarios.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    return std::nullopt;
}

// Every scenario file read and checked, with why it does not run.
std::vector<ScenarioFile> readScenarioFiles(const Options& opt) {
    std::vector<ScenarioFile> read;
    for (const auto& s : opt.scenarios) {
        ScenarioFile f;
        f.file = s;
        try {
            f.doc = qvhost::readScenario(s);
            f.parsed = true;
            qvhost::checkScenario(f.doc, s, qvhost::dirOf(s));
        } catch (const qvhost::ScenarioError& e) {
            f.error = e.what();
        } catch (const std::exception& e) {
            f.error = s + ": " + e.what();
        }
        read.push_back(std::move(f));
    }
    return read;
}

// Each scenario in turn, a refused one reported as it comes; 1 when any was.
int runScenarios(const Options& opt, const std::vector<ScenarioFile>& read) {
    int status = 0;
    for (size_t i = 0; i < read.size(); ++i) {
        const std::string& s = opt.scenarios[i];
        try {
            if (!read[i].error.empty()) throw qvhost::ScenarioError(read[i].error);
            qvhost::runScenario(opt, s, read[i].doc);
        } catch (const qvhost::ScenarioError& e) {
            std::cerr << "qvhost: " << e.what() << "\n";
            status = 1;
        } catch (const std::exception& e) {
            std::cerr << "qvhost: " << s << ": " << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (const std::optional<int> end = parseOptions(argc, argv, opt)) return *end;
    // Every file is read and checked first: the call's own checks below see
    // every scenario before any runs.
    const std::vector<ScenarioFile> read = readScenarioFiles(opt);
    const std::vector<std::string> refusals = callRefusals(opt, read);
    if (!refusals.empty()) {
        for (const auto& r : refusals) std::cerr << "qvhost: " << r << "\n";
        std::cerr << "qvhost: no scenario was run, nothing was removed\n";
        return 1;
    }
    return runScenarios(opt, read);
}
