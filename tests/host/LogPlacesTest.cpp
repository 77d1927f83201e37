// Every plug-in line the demo scenarios log at full logging carries a place,
// a file:line and a function name: the line must lie inside a function of
// that name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "FunctionSpans.h"
#include "QvhostRun.h"

namespace {

namespace fs = std::filesystem;

using qvtest::functionSpans;
using qvtest::functionsAt;
using qvtest::Span;

// The function spans found in a small source, as "name first-last".
std::vector<std::string> spanText(const std::string& source) {
    std::vector<std::string> out;
    for (const Span& s : functionSpans(source)) {
        out.push_back(s.name + " " + std::to_string(s.first) + "-" + std::to_string(s.last));
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LogPlaceMatcher, FindsFunctionBodiesOnly) {
    const std::string source =
        "namespace n {\n"                                        // 1
        "struct S : Base {\n"                                    // 2
        "    S(int a) : Base(a), mA{a}, mB(\"{\") {\n"           // 3
        "        if (a) { f('}'); }\n"                           // 4
        "    }\n"                                                // 5
        "    ~S() override {}\n"                                 // 6
        "    int get() const noexcept { return mA; }\n"          // 7
        "    auto twice() -> int {\n"                            // 8
        "        auto l = [&](int x) mutable { return x; };\n"   // 9
        "        auto m = [] { return 1; };  // }\n"             // 10
        "        /* } */ return l(mA) + m();\n"                  // 11
        "    }\n"                                                // 12
        "#define BODY(x) { x }\n"                                // 13
        "    bool operator()(int) const { return R\"(})\"[0]; }\n"  // 14
        "    int mA = 0; int mB{0};\n"                           // 15
        "};\n"                                                   // 16
        "void S2::run() {\n"                                     // 17
        "    for (;;) { do { g(); } while (0); }\n"              // 18
        "    switch (v) { default: break; }\n"                   // 19
        "}\n"                                                    // 20
        "class C {\n"                                            // 21
        "public:\n"                                              // 22
        "    C() : mX(0) {}\n"                                   // 23
        "};\n"                                                   // 24
        "}  // namespace n\n";                                   // 25
    EXPECT_EQ(spanText(source),
              (std::vector<std::string>{"C 23-23", "S 3-5", "get 7-7", "operator() 14-14", "run 17-20",
                                        "twice 8-12", "~S 6-6"}));
    EXPECT_EQ(functionsAt(functionSpans(source), 9), std::vector<std::string>{"twice"});
    EXPECT_TRUE(functionsAt(functionSpans(source), 15).empty());
}

struct Place {
    std::string file;
    int line = 0;
    std::string func;
    bool operator<(const Place& o) const {
        return std::tie(file, line, func) < std::tie(o.file, o.line, o.func);
    }
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* const kPluginFolders[] = {"plugins", "qvbeauty", "ldc_preview"};

// The plug-in source of a base name (the lens correction's lines carry no
// folder); empty unless exactly one file has it.
std::string findByBaseName(const fs::path& root, const std::string& base) {
    std::vector<std::string> found;
    for (const char* folder : kPluginFolders) {
        for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
            if (e.is_regular_file() && e.path().filename() == base) {
                found.push_back(fs::relative(e.path(), root).string());
            }
        }
    }
    return found.size() == 1 ? found[0] : "";
}

// Android lines "<group> <file>:<line> <func>()<message>" and the lens
// correction's "[<file>][<func>()]:[<line>] <message>".
std::vector<Place> placesIn(const std::string& output, const fs::path& root) {
    static const std::regex kAndroid(R"( ((?:plugins|qvbeauty|ldc_preview)/[^\s:]+):(\d+) ([^\s(]*(?:\(\))?)\(\))");
    static const std::regex kLens(R"(\[([\w.]+\.(?:cpp|h))\]\[([^\]\s(]*)\(\)\]:\[(\d+)\])");
    std::vector<Place> places;
    std::istringstream lines(output);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, kAndroid)) {
            places.push_back({m[1].str(), std::stoi(m[2].str()), m[3].str()});
        } else if (std::regex_search(line, m, kLens)) {
            places.push_back({findByBaseName(root, m[1].str()), std::stoi(m[3].str()), m[2].str()});
        }
    }
    return places;
}

class DemoLogPlaces : public qvhosttest::InTempFolder {};

TEST_F(DemoLogPlaces, EveryPluginLineLiesInsideTheFunctionItNames) {
    const char* src = std::getenv("QV_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    const fs::path root(src);
    std::vector<std::string> scenarios;
    for (const auto& e : fs::directory_iterator(root / "scenarios")) {
        if (e.path().extension() == ".json") scenarios.push_back(e.path().string());
    }
    std::sort(scenarios.begin(), scenarios.end());
    ASSERT_FALSE(scenarios.empty());

    const qvhosttest::CliRun run = qvhosttest::runQvhostFiles(
        dir(), "--no-images --log-level 3 --log-groups 0xFFFFFFFF", scenarios);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<Place> places = placesIn(run.output, root);
    ASSERT_FALSE(places.empty()) << run.output;

    std::map<std::string, std::vector<Span>> spans;
    std::map<Place, int> wrong;  // place -> how many lines carry it
    for (const Place& p : places) {
        if (p.file.empty()) {
            ++wrong[p];
            continue;
        }
        auto it = spans.find(p.file);
        if (it == spans.end()) it = spans.emplace(p.file, functionSpans(readFile(root / p.file))).first;
        const std::vector<std::string> around = functionsAt(it->second, p.line);
        if (std::find(around.begin(), around.end(), p.func) == around.end()) ++wrong[p];
    }
    for (const auto& [p, count] : wrong) {
        std::string around;
        if (!p.file.empty()) {
            for (const auto& name : functionsAt(spans[p.file], p.line)) around += " " + name;
        }
        ADD_FAILURE() << count << " line(s) of " << p.func << "() at " << p.file << ":" << p.line
                      << ", inside:" << (around.empty() ? " no function" : around);
    }
}

}  // namespace
