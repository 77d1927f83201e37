// Checks of a scenario file that run before the deliverable loads, and the
// readers of single values that name the key they refuse.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <set>
#include <string>

namespace qvhost {

// Values are copied and printed recursively: a document nesting deeper is
// refused right after parsing.
constexpr size_t kMaxNesting = 64;
void checkNesting(const nlohmann::json& doc, const std::string& file);

// The scenario file parsed (comments allowed), refused when it is no JSON,
// gives a key twice in one object, has a key with a control character or
// nests too deep.
nlohmann::json readScenario(const std::string& file);

// Names that become file names or device paths hold no control character
// (a NUL would cut the path short).
void checkNoControlCharacters(const std::string& value, const std::string& what, const std::string& where);
// Text handed on as a C string holds no NUL (it would end the text there).
void checkNoNul(const std::string& value, const std::string& what, const std::string& where);

// j is an object naming only the keys listed.
void checkKeys(const nlohmann::json& j, const std::set<std::string>& known, const std::string& where);

// The value under key (def when absent), refused unless it is of the kind
// and in the range asked for. Whole numbers may also be written as strings
// in C notation ("0x900D").
int64_t wholeNumber(const nlohmann::json& j, const char* key, int64_t def, int64_t lo, int64_t hi,
                    const std::string& where);
uint32_t u32Value(const nlohmann::json& j, const char* key, uint32_t def, const std::string& where);
int intValue(const nlohmann::json& j, const char* key, int def, const std::string& where);
// A pause in milliseconds, at most a minute.
int waitValue(const nlohmann::json& j, const char* key, const std::string& where);
bool flagValue(const nlohmann::json& j, const char* key, bool def, const std::string& where);
std::string textValue(const nlohmann::json& j, const char* key, const std::string& def,
                      const std::string& where);

// The number an object key stands for (a port, a stream, a camera id, a
// frame number): decimal digits only.
uint32_t keyNumber(const std::string& key, const std::string& where);

// Everything of a scenario that can be checked before the deliverable
// loads: keys, values, every node, frame, image, raw file (relative to
// baseDir), host output and helper library.
void checkScenario(const nlohmann::json& sc, const std::string& file, const std::string& baseDir);

}  // namespace qvhost
