// The function bodies of a C++ source, found by matching its braces
// (comments, literals and preprocessor lines left out), a function body being
// a brace behind the closing parenthesis of a named parameter list. Enough
// to tell which function a log line's file:line lies in.
#pragma once

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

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
inline std::string codeOnly(const std::string& s) {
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

inline std::vector<Token> tokens(const std::string& code) {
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

inline bool isIdentifier(const std::string& s) {
    return !s.empty() && (std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_');
}

// The index of the bracket opening the one closing at `at`, or -1.
inline int opening(const std::vector<Token>& t, int at) {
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
inline std::string functionOf(const std::vector<Token>& t, int brace) {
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

inline std::vector<Span> functionSpans(const std::string& source) {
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
inline std::vector<std::string> functionsAt(const std::vector<Span>& spans, int line) {
    std::vector<std::pair<int, std::string>> around;
    for (const Span& s : spans) {
        if (s.first <= line && line <= s.last) around.emplace_back(s.first, s.name);
    }
    std::sort(around.begin(), around.end());
    std::vector<std::string> names;
    for (auto& a : around) names.push_back(a.second);
    return names;
}

}  // namespace qvtest
