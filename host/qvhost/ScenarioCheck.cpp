/*
 * Reads a scenario file into JSON and checks it, stopping with a ScenarioError at the first value
 * it refuses. readScenario lets DuplicateKeys watch the parse, since a repeated key can no longer
 * be seen in the finished document, and then limits the nesting. checkScenario walks the result
 * from the top and hands nodes, tags and images to the functions of Scenario.h, mostly for their
 * throws. The small value readers serve both this check and the code that builds records and
 * images, so both see the same defaults and ranges.
 */
#include "ScenarioCheck.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "HelperLibraries.h"
#include "QvTags.h"
#include "Scenario.h"

using nlohmann::json;

namespace qvhost {

namespace {

std::string quoted(const std::string& key) { return "\"" + key + "\""; }

// "0x0A" of the first control character (0x00-0x1F, 0x7F), empty when none.
std::string firstControlCharacter(const std::string& value) {
    // The loop variable is unsigned so that UTF-8 text passes: as a signed char, the 0xC3 that
    // begins an accented letter would be negative and so count as below 0x20.
    for (const unsigned char c : value) {
        if (c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", c);
            return code;
        }
    }
    return std::string();
}

// Whole number of a string in C notation, the whole string used.
bool parseWhole(const std::string& text, int64_t& out) {
    // Base 0 below reads "16", "0x10" and "020" alike as 16. out may have been written even when
    // the answer is false, as for "12ab", so a caller must look at the answer first.
    if (text.empty() || text.size() > 24) return false;
    size_t used = 0;
    try {
        // Only a leading minus goes to stoll. stoull would accept the sign too and wrap the value
        // round, so what it reads is held to the int64_t maximum before the cast. Numbers too
        // large for either function throw and are answered with false.
        if (text[0] == '-') {
            out = std::stoll(text, &used, 0);
        } else {
            const unsigned long long v = std::stoull(text, &used, 0);
            if (v > uint64_t(std::numeric_limits<int64_t>::max())) return false;
            out = int64_t(v);
        }
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size();
}

// A name that stays one folder under its parent.
bool plainName(const std::string& s) {
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos;
}

// A device path: absolute, with no "." or ".." step and no empty last step,
// so it stays under the root folder.
bool devicePath(const std::string& s) {
    // The length test refuses both the empty string and "/" alone, so s[0] and s.back() exist when
    // they are read.
    if (s.size() < 2 || s[0] != '/' || s.back() == '/') return false;
    size_t at = 1;
    // Each turn takes the text between two slashes: "/vendor/etc/a.txt" gives vendor, etc and
    // a.txt, while "/a//b" yields an empty step and is refused. After the last step, at is one
    // past the size, which ends the loop.
    while (at <= s.size()) {
        size_t end = s.find('/', at);
        if (end == std::string::npos) end = s.size();
        const std::string step = s.substr(at, end - at);
        if (step.empty() || step == "." || step == "..") return false;
        at = end + 1;
    }
    return true;
}

// A missing key reads as an empty object, so callers can loop over the answer without a test of
// their own. That object is static because a reference to it is returned. A key that is present
// but null is refused, not taken as missing.
const json& objectAt(const json& sc, const char* key, const std::string& where) {
    static const json empty = json::object();
    if (!sc.contains(key)) return empty;
    const json& v = sc.at(key);
    if (!v.is_object()) throw ScenarioError(where + ": " + quoted(key) + " must be an object");
    return v;
}

// Serves both directions: key is "inputs" or "outputs" and decides which image check runs. Input
// checks also open the raw files named, so they depend on the disk as well as on the document.
void checkImages(const json& frame, const char* key, const std::string& baseDir, const std::string& where) {
    for (const auto& [port, list] : objectAt(frame, key, where).items()) {
        const std::string at = where + " " + key + " port " + quoted(port);
        keyNumber(port, at);
        if (!list.is_array()) throw ScenarioError(at + ": must be an array of images");
        for (size_t k = 0; k < list.size(); ++k) {
            const std::string image = at + " image " + std::to_string(k);
            if (std::string(key) == "inputs") {
                checkInput(list[k], baseDir, image);
            } else {
                checkOutput(list[k], image);
            }
        }
    }
}

// The readers are called here for their throws and their results are dropped. A key added to a
// frame needs an entry in the list below and a check of its own.
void checkFrame(const json& fj, size_t nodes, const std::string& baseDir, const std::string& where) {
    checkKeys(fj,
              {"node", "repeat", "waitMs", "frameNum", "tags", "physicalTags", "outputTags", "showOutputTags",
               "inputs", "outputs", "inPlace", "controllerFlag", "releaseEngineStart"},
              where);
    // With two nodes, 0 and 1 are allowed. A missing "node" means 0 and is not held to the range,
    // which is right only because checkScenario refuses an empty node list before it comes to the
    // frames.
    wholeNumber(fj, "node", 0, 0, int64_t(nodes) - 1, where);
    wholeNumber(fj, "repeat", 1, 1, std::numeric_limits<int>::max(), where);
    u32Value(fj, "frameNum", 0, where);
    waitValue(fj, "waitMs", where);
    intValue(fj, "controllerFlag", 0, where);
    flagValue(fj, "inPlace", false, where);
    flagValue(fj, "releaseEngineStart", false, where);
    // Building a container is how tags are checked: names, counts and types all go through
    // applyTags, and the container is dropped at once.
    for (const char* tags : {"tags", "physicalTags", "outputTags"}) {
        if (fj.contains(tags)) makeMetadata(fj.at(tags), where + " " + tags);
    }
    if (fj.contains("showOutputTags")) {
        const json& shown = fj.at("showOutputTags");
        if (!shown.is_array()) throw ScenarioError(where + ": \"showOutputTags\" must be an array of tag names");
        for (const auto& tag : shown) {
            if (!tag.is_string()) throw ScenarioError(where + ": \"showOutputTags\" must be an array of tag names");
            // The lookup takes a C string, so a name with a NUL inside would be looked up by the
            // part before it and could match another tag.
            checkNoNul(tag.get<std::string>(), "a tag name", where + " showOutputTags");
            if (qvFindTagInfo(tag.get<std::string>().c_str()) == nullptr) {
                throw ScenarioError(where + " showOutputTags: unknown tag " + quoted(tag.get<std::string>()));
            }
        }
    }
    checkImages(fj, "inputs", baseDir, where);
    checkImages(fj, "outputs", baseDir, where);
}

// Follows the objects and arrays open while a file is parsed: the keys each
// object has had, and where each sits, to name a key given twice (the
// parsed document would keep only the last).
class DuplicateKeys {
public:
    explicit DuplicateKeys(const std::string& file) : mFile(file) {}

    // The parser calls this for each event, and answering true keeps every value in the document.
    // The errors thrown here are ScenarioError, not the JSON library's own, so they pass through
    // the catch in readScenario unchanged.
    bool operator()(int, json::parse_event_t event, const json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                // The new object or array is itself an element of the array around it, so it is
                // counted before its level is pushed; afterwards the count would look at the new
                // level instead.
                countElement();
                mOpen.push_back(Level{event == json::parse_event_t::object_start, {}, {}, 0});
                break;
            case json::parse_event_t::key: {
                // A key occurs only inside an object, whose level was pushed at its start, so
                // back() is that object. The key is kept in the level because place() needs it
                // once something opens beneath it.
                Level& object = mOpen.back();
                object.key = parsed.get<std::string>();
                // A NUL would cut a key short where it is handed on as a C
                // string (a property, a tag, a device path), silently
                // standing for another key.
                if (const std::string code = firstControlCharacter(object.key); !code.empty()) {
                    throw ScenarioError(mFile + ": the key " + json(object.key).dump() + " " + place() +
                                        " must hold no control character (found " + code + ")");
                }
                // Each level has a set of its own, so two nodes may both have "width", while {"a":
                // 1, "a": 2} throws at the second "a".
                if (!object.keys.insert(object.key).second) {
                    throw ScenarioError(mFile + ": the key " + json(object.key).dump() + " is given twice " +
                                        place());
                }
                break;
            }
            case json::parse_event_t::value:
                countElement();
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                // Dropping the level forgets its keys and makes the enclosing object or array the
                // innermost one again.
                mOpen.pop_back();
                break;
        }
        return true;
    }

private:
    struct Level {
        bool object;
        std::set<std::string> keys;
        std::string key;        // an object's latest key
        size_t elements;        // an array's elements so far
    };

    // Decides how place() writes a key: "inputs" is joined with a dot, while "0" begins with a
    // digit and is written in brackets and quotes.
    static bool identifier(const std::string& key) {
        const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
        return !key.empty() && letter(key[0]) &&
               std::all_of(key.begin(), key.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
    }

    // Values in an object are located by their key and the outermost value has no parent, so
    // neither is counted.
    void countElement() {
        if (!mOpen.empty() && !mOpen.back().object) mOpen.back().elements++;
    }

    // "at the top level", "in nodes[0]", "in frames[0].inputs[\"0\"][0]".
    std::string place() const {
        if (mOpen.size() == 1) return "at the top level";
        std::string path;
        // The innermost level is left out, because it is the object holding the key at fault and
        // its parents say where it sits. For a key within the tags of the second frame, the levels
        // are the root at key frames, an array with 2 elements, a frame at key tags, and the tags:
        // "in frames[1].tags".
        for (size_t i = 0; i + 1 < mOpen.size(); ++i) {
            const Level& l = mOpen[i];
            if (!l.object) {
                path += "[" + std::to_string(l.elements - 1) + "]";
            } else if (identifier(l.key)) {
                path += (path.empty() ? "" : ".") + l.key;
            } else {
                path += "[" + json(l.key).dump() + "]";
            }
        }
        return "in " + path;
    }

    std::string mFile;
    std::vector<Level> mOpen;
};

}  // namespace

json readScenario(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw ScenarioError("cannot open scenario " + file);
    json doc;
    try {
        doc = json::parse(in, DuplicateKeys(file), true, true);
    } catch (const json::exception& e) {
        throw ScenarioError(file + ": not valid JSON: " + e.what());
    }
    // Bounding the depth here protects later work that recurses over the document, such as the
    // dump() calls in error messages.
    checkNesting(doc, file);
    return doc;
}

void checkNoControlCharacters(const std::string& value, const std::string& what, const std::string& where) {
    if (const std::string code = firstControlCharacter(value); !code.empty()) {
        throw ScenarioError(where + ": " + what + " must hold no control character (found " + code + ")");
    }
}

// Looser than checkNoControlCharacters: line breaks and tabs may stand in a value, and just the
// NUL, which would end a C string early, is refused.
void checkNoNul(const std::string& value, const std::string& what, const std::string& where) {
    if (value.find('\0') != std::string::npos) {
        throw ScenarioError(where + ": " + what + " must hold no NUL character (found 0x00)");
    }
}

// The document itself is level 1, and only objects and arrays count: [[1]] has a depth of 2. A
// depth of exactly kMaxNesting passes.
void checkNesting(const json& doc, const std::string& file) {
    // Depth first with a stack of our own: the check itself must not recurse.
    std::vector<std::pair<const json*, size_t>> pending{{&doc, 1}};
    while (!pending.empty()) {
        // The pair is copied, not referenced, because pop_back() destroys the entry. The pointer
        // in it stays valid, as it points into doc, which is not changed here.
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) continue;
        if (depth > kMaxNesting) {
            throw ScenarioError(file + ": values nest deeper than " + std::to_string(kMaxNesting) + " levels");
        }
        for (const auto& child : *value) pending.emplace_back(&child, depth + 1);
    }
}

// Also serves as the test that j is an object at all. Required keys are not its concern: one that
// is missing goes unreported here.
void checkKeys(const json& j, const std::set<std::string>& known, const std::string& where) {
    if (!j.is_object()) throw ScenarioError(where + " must be an object");
    for (const auto& [key, value] : j.items()) {
        if (known.count(key) == 0) throw ScenarioError(where + ": unknown key " + quoted(key));
    }
}

// Takes a JSON integer or a string in C notation, so 35 and "0x23" are the same. 35.0 is stored as
// a float and refused, as are null and booleans. A missing key gives def as it stands, without the
// range test, so callers must pass a default they can use.
int64_t wholeNumber(const json& j, const char* key, int64_t def, int64_t lo, int64_t hi, const std::string& where) {
    if (!j.is_object() || !j.contains(key)) return def;
    const json& v = j.at(key);
    int64_t n = 0;
    bool ok = false;
    if (v.is_number_unsigned()) {
        // Values above the int64_t maximum are marked as bad before the cast, which could
        // otherwise turn them negative and let them pass a range that allows negatives.
        ok = v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max());
        n = ok ? int64_t(v.get<uint64_t>()) : 0;
    } else if (v.is_number_integer()) {
        ok = true;
        n = v.get<int64_t>();
    } else if (v.is_string()) {
        ok = parseWhole(v.get<std::string>(), n);
    }
    if (!ok || n < lo || n > hi) {
        throw ScenarioError(where + ": " + quoted(key) + " must be a whole number from " + std::to_string(lo) +
                            " to " + std::to_string(hi) + ", not " + v.dump());
    }
    return n;
}

// The range passed on is exactly that of uint32_t, so the cast loses nothing; intValue does the
// same for int.
uint32_t u32Value(const json& j, const char* key, uint32_t def, const std::string& where) {
    return uint32_t(wholeNumber(j, key, def, 0, 0xFFFFFFFFll, where));
}

int intValue(const json& j, const char* key, int def, const std::string& where) {
    return int(wholeNumber(j, key, def, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), where));
}

int waitValue(const json& j, const char* key, const std::string& where) {
    return int(wholeNumber(j, key, 0, 0, 60000, where));
}

// Strict about the kind: 0, 1 and "true" are refused, though a tag value may mix booleans and
// numbers.
bool flagValue(const json& j, const char* key, bool def, const std::string& where) {
    if (!j.is_object() || !j.contains(key)) return def;
    if (!j.at(key).is_boolean()) throw ScenarioError(where + ": " + quoted(key) + " must be true or false");
    return j.at(key).get<bool>();
}

// A missing key gives def unchecked, and a null value is refused, not treated as missing. An empty
// string passes, so a caller that needs text must test for it.
std::string textValue(const json& j, const char* key, const std::string& def, const std::string& where) {
    if (!j.is_object() || !j.contains(key)) return def;
    if (!j.at(key).is_string()) throw ScenarioError(where + ": " + quoted(key) + " must be a string");
    // Text is handed on as C strings (library, file and pipeline names).
    checkNoNul(j.at(key).get<std::string>(), quoted(key), where);
    return j.at(key).get<std::string>();
}

uint32_t keyNumber(const std::string& key, const std::string& where) {
    uint64_t n = 0;
    // Ten digits are the length of 4294967295, the largest value allowed. The limit keeps n at
    // 9999999999 or less, which a uint64_t holds easily, and the range test after the loop does
    // the rest. Signs and hexadecimal are refused, unlike in wholeNumber; "007" is 7.
    bool ok = !key.empty() && key.size() <= 10;
    for (char c : key) {
        if (c < '0' || c > '9') ok = false;
        if (ok) n = n * 10 + uint64_t(c - '0');
    }
    if (!ok || n > 0xFFFFFFFFull) throw ScenarioError(where + ": the key " + quoted(key) + " must be a number");
    return uint32_t(n);
}

// Expects a document from readScenario, with repeated keys and excess depth already ruled out.
// Nodes are checked before frames, as a frame's node index is judged by their count.
void checkScenario(const json& sc, const std::string& file, const std::string& baseDir) {
    if (!sc.is_object()) throw ScenarioError(file + ": the scenario must be an object");
    checkKeys(sc,
              {"name", "description", "deliverable", "properties", "files", "staticMetadata", "adapter",
               "offlineFeature", "metadataHelper", "fastmessage", "beautyEngine", "hostOutputs", "settleMs",
               "nodes", "frames"},
              file);
    if (!sc.contains("deliverable")) throw ScenarioError(file + ": \"deliverable\" is missing");
    if (!plainName(textValue(sc, "deliverable", "", file))) {
        throw ScenarioError(file + ": \"deliverable\" must be a library name, without a folder");
    }
    // A missing name becomes "scenario", which passes both tests below.
    const std::string name = textValue(sc, "name", "scenario", file);
    checkNoControlCharacters(name, quoted("name"), file);
    if (!plainName(name)) {
        throw ScenarioError(file + ": \"name\" must be a folder name, without \"/\" or \"..\"");
    }
    // Optional, and read only to make sure that it is a string without a NUL.
    textValue(sc, "description", "", file);
    checkHelperLibraries(sc, file);
    waitValue(sc, "settleMs", file);
    for (const auto& [key, value] : objectAt(sc, "properties", file).items()) {
        if (!value.is_string() && !value.is_number() && !value.is_boolean()) {
            throw ScenarioError(file + " properties: " + quoted(key) + " must be a string, a number or a boolean");
        }
        if (value.is_string()) checkNoNul(value.get<std::string>(), "the value of " + quoted(key), file + " properties");
    }
    for (const auto& [path, content] : objectAt(sc, "files", file).items()) {
        if (!devicePath(path)) {
            throw ScenarioError(file + " files: " + quoted(path) +
                                " must be an absolute device path without \".\" or \"..\" steps");
        }
        // Any other kind of JSON value passes as content here, an empty string included.
        if (content.is_null()) throw ScenarioError(file + " files: " + quoted(path) + " has no content");
    }
    // The camera ids are keys and so text in JSON; keyNumber makes sure each is a plain number
    // before its tags are tried in a container.
    for (const auto& [id, tags] : objectAt(sc, "staticMetadata", file).items()) {
        const std::string where = file + " staticMetadata " + quoted(id);
        keyNumber(id, where);
        makeMetadata(tags, where);
    }
    for (const auto& [stream, spec] : objectAt(sc, "hostOutputs", file).items()) {
        const std::string where = file + " hostOutputs " + quoted(stream);
        keyNumber(stream, where);
        hostOutputSpec(spec, where);
    }
    // The null test must come first in the condition below, since the other two follow the
    // pointer.
    const json* nodes = sc.contains("nodes") ? &sc.at("nodes") : nullptr;
    if (nodes == nullptr || !nodes->is_array() || nodes->empty()) {
        throw ScenarioError(file + ": \"nodes\" must list a node");
    }
    for (size_t i = 0; i < nodes->size(); ++i) createInfoFrom((*nodes)[i], file + " node " + std::to_string(i));
    // Frames are optional, and an empty array is accepted too.
    if (!sc.contains("frames")) return;
    const json& frames = sc.at("frames");
    if (!frames.is_array()) throw ScenarioError(file + ": \"frames\" must be an array");
    for (size_t i = 0; i < frames.size(); ++i) {
        checkFrame(frames[i], nodes->size(), baseDir, file + " frame " + std::to_string(i));
    }
}

}  // namespace qvhost
