// Every plug-in line the demo scenarios log at full logging carries a place,
// a file:line and a function name: the line must lie inside a function of
// that name. The functions of a source file are found by matching its braces
// (comments, literals and preprocessor lines left out), a function body being
// a brace behind the closing parenthesis of a named parameter list.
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

#include "QvhostRun.h"

namespace {

namespace fs = std::filesystem;

struct Span {
    std::string name;
    int first = 0;  // lines of the body's braces
    int last = 0;
};

struct Token {
    std::string text;
    int line = 0;
};

// The text with comments, the insides of literals and preprocessor lines made
// blanks; line breaks stay, so lines keep their numbers.
std::string codeOnly(const std::string& s) {
    std::string out = s;
    const size_t n = s.size();
    bool lineStart = true;
    for (size_t i = 0; i < n;) {
        const char c = s[i];
        auto blankTo = [&](size_t end) {
            for (; i < end && i < n; ++i) {
                if (out[i] != '\n') out[i] = ' ';
            }
        };
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (lineStart && c == '#') {
            size_t e = i;
            while (e < n && (s[e] != '\n' || (e > 0 && s[e - 1] == '\\'))) ++e;
            blankTo(e);
            continue;
        }
        if (!std::isspace(static_cast<unsigned char>(c))) lineStart = false;
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            blankTo(s.find('\n', i) == std::string::npos ? n : s.find('\n', i));
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const size_t e = s.find("*/", i + 2);
            blankTo(e == std::string::npos ? n : e + 2);
        } else if (c == 'R' && i + 1 < n && s[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_'))) {
            const size_t open = s.find('(', i + 2);
            const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
            const size_t e = s.find(close, open);
            i += 2;
            blankTo(e == std::string::npos ? n : e + close.size() - 1);
            ++i;
        } else if (c == '"' || (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(s[i - 1]))))) {
            size_t e = i + 1;
            while (e < n && s[e] != c) e += (s[e] == '\\') ? 2 : 1;
            ++i;
            blankTo(e);
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

std::vector<Token> tokens(const std::string& code) {
    std::vector<Token> t;
    int line = 1;
    for (size_t i = 0; i < code.size();) {
        const char c = code[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            size_t e = i;
            while (e < code.size() && (std::isalnum(static_cast<unsigned char>(code[e])) || code[e] == '_')) ++e;
            t.push_back({code.substr(i, e - i), line});
            i = e;
        } else if ((c == ':' || c == '-') && i + 1 < code.size() && code[i + 1] == (c == ':' ? ':' : '>')) {
            t.push_back({code.substr(i, 2), line});
            i += 2;
        } else {
            t.push_back({std::string(1, c), line});
            ++i;
        }
    }
    return t;
}

bool isIdentifier(const std::string& s) {
    return !s.empty() && (std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_');
}

// The index of the bracket opening the one closing at `at`, or -1.
int opening(const std::vector<Token>& t, int at) {
    const std::string close = t[size_t(at)].text;
    const std::string open = close == ")" ? "(" : close == "}" ? "{" : "[";
    int depth = 0;
    for (int i = at; i >= 0; --i) {
        if (t[size_t(i)].text == close) ++depth;
        if (t[size_t(i)].text == open && --depth == 0) return i;
    }
    return -1;
}

// The function whose body the brace at `brace` opens; empty for any other
// brace (a block, a class, a lambda, an initialiser).
std::string functionOf(const std::vector<Token>& t, int brace) {
    static const std::set<std::string> kQualifiers = {"const", "noexcept", "override", "final",
                                                      "mutable", "volatile", "&", "&&"};
    static const std::set<std::string> kNotFunctions = {
        "if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignas",
        "constexpr", "static_assert", "noexcept", "__attribute__", "defined"};
    static const std::set<std::string> kAccess = {"public", "private", "protected"};
    int j = brace - 1;
    for (;;) {
        while (j >= 0 && kQualifiers.count(t[size_t(j)].text) != 0) --j;
        // A trailing return type.
        int k = j;
        while (k >= 0 && k > j - 12 && t[size_t(k)].text != ")" && t[size_t(k)].text != "->" &&
               t[size_t(k)].text != ";" && t[size_t(k)].text != "{" && t[size_t(k)].text != "}") {
            --k;
        }
        if (k >= 0 && t[size_t(k)].text == "->") {
            j = k - 1;
            continue;
        }
        if (j < 0 || (t[size_t(j)].text != ")" && t[size_t(j)].text != "}")) return "";
        const int open = opening(t, j);
        if (open < 1) return "";
        const int nameAt = open - 1;
        const std::string& name = t[size_t(nameAt)].text;
        // A member initialiser "name(...)" or "name{...}" after ':' or ','
        // (not the ':' of an access specifier): on to the one before it, or
        // to the parameter list.
        if (isIdentifier(name) && nameAt >= 1 &&
            (t[size_t(nameAt - 1)].text == "," ||
             (t[size_t(nameAt - 1)].text == ":" &&
              (nameAt < 2 || kAccess.count(t[size_t(nameAt - 2)].text) == 0)))) {
            j = nameAt - 2;
            continue;
        }
        if (t[size_t(j)].text == "}") return "";
        if (name == ")" && nameAt >= 2 && t[size_t(nameAt - 1)].text == "(" &&
            t[size_t(nameAt - 2)].text == "operator") {
            return "operator()";
        }
        for (int p = nameAt; p >= 0 && p > nameAt - 3; --p) {
            if (t[size_t(p)].text == "operator") return "operator";
        }
        if (!isIdentifier(name) || kNotFunctions.count(name) != 0) return "";
        if (nameAt >= 1 && t[size_t(nameAt - 1)].text == "~") return "~" + name;
        return name;
    }
}

std::vector<Span> functionSpans(const std::string& source) {
    const std::vector<Token> t = tokens(codeOnly(source));
    std::vector<Span> spans;
    std::vector<Span> open;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].text == "{") {
            open.push_back({functionOf(t, static_cast<int>(i)), t[i].line, 0});
        } else if (t[i].text == "}" && !open.empty()) {
            Span s = open.back();
            open.pop_back();
            s.last = t[i].line;
            if (!s.name.empty()) spans.push_back(s);
        }
    }
    return spans;
}

// The names of the functions whose bodies hold the line, innermost last.
std::vector<std::string> functionsAt(const std::vector<Span>& spans, int line) {
    std::vector<std::pair<int, std::string>> around;
    for (const Span& s : spans) {
        if (s.first <= line && line <= s.last) around.emplace_back(s.first, s.name);
    }
    std::sort(around.begin(), around.end());
    std::vector<std::string> names;
    for (auto& a : around) names.push_back(a.second);
    return names;
}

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
