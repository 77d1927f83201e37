/*
 * Turns the JSON parts of a scenario into what the nodes take: tag containers, node records, and
 * input and output images. Every refused value throws a ScenarioError whose text begins with the
 * where string its caller built up, so the message leads back to the place in the document. Images
 * take two passes that share specFrom: checkInput and checkOutput judge a spec without allocating
 * it, then makeInput and makeOutput take a buffer from the caller's ImageStore and fill it. The
 * second pass leans on the first for unknown keys, pattern names and the cell's lower bound, so it
 * must only see specs that passed.
 */
#include "Scenario.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

#include "QvTags.h"
#include "ScenarioCheck.h"
#include "system/camera_metadata.h"

using nlohmann::json;

namespace qvhost {

namespace {

// One value of a tag or record field, of the kind and range of T (true and
// false count as 1 and 0).
template <typename T>
T number(const json& e, const std::string& where) {
    // The JSON library does not count a boolean as a number, so without this branch true and false
    // would fall through to the throw below.
    if (e.is_boolean()) return T(e.get<bool>());
    if constexpr (std::is_floating_point_v<T>) {
        if (e.is_number()) {
            // The range is tested on the double, before the cast: 1e39 for a float tag is above
            // the type's largest value (about 3.4e38) and is refused, not converted. Whole numbers
            // such as 2 pass here too.
            const double d = e.get<double>();
            if (std::isfinite(d) && std::fabs(d) <= double(std::numeric_limits<T>::max())) return T(d);
        }
        throw ScenarioError(where + ": " + e.dump() + " is not a finite number of the tag's type");
    } else {
        // The parser keeps a literal without a minus sign as unsigned and one with it as signed,
        // so each branch compares in a type that holds its value in full. For uint8_t, 255 passes
        // while 256 and -1 reach the throw. So does 3.0, which the parser stores as a float.
        if (e.is_number_unsigned()) {
            if (e.get<uint64_t>() <= uint64_t(std::numeric_limits<T>::max())) return T(e.get<uint64_t>());
        } else if (e.is_number_integer()) {
            const int64_t n = e.get<int64_t>();
            // The n < 0 test shields the cast beside it: -5 for an int32_t is above the minimum
            // and is accepted there, where uint64_t(-5) would be a huge number and fail the upper
            // bound.
            if (n >= int64_t(std::numeric_limits<T>::min()) &&
                (n < 0 || uint64_t(n) <= uint64_t(std::numeric_limits<T>::max()))) {
                return T(n);
            }
        }
        throw ScenarioError(where + ": " + e.dump() + " is not a whole number from " +
                            std::to_string(int64_t(std::numeric_limits<T>::min())) + " to " +
                            std::to_string(uint64_t(std::numeric_limits<T>::max())));
    }
}

// A lone value counts as a list of one, so 5 and [5] give the same vector. An empty array gives an
// empty vector, and one bad element throws for the whole list.
template <typename T>
std::vector<T> numbers(const json& v, const std::string& where) {
    std::vector<T> out;
    if (!v.is_array()) {
        out.push_back(number<T>(v, where));
        return out;
    }
    for (const auto& e : v) out.push_back(number<T>(e, where));
    return out;
}

// A record carried by a byte tag: { "bytes": N, "i32" | "u32" | "f32":
// { "<byte offset>": [values...] } }, zero where nothing is given.
std::vector<uint8_t> byteRecord(const json& v, const std::string& where) {
    // A misspelt kind is refused here; skipped, it would leave zeros in the record with no sign of
    // why.
    for (const auto& [key, value] : v.items()) {
        if (key != "bytes" && key != "i32" && key != "u32" && key != "f32") {
            throw ScenarioError(where + ": unknown key \"" + key + "\" in a byte record");
        }
    }
    // The size is judged before anything is allocated from it. Negative, fractional and quoted
    // sizes all fail is_number_unsigned; zero passes and gives an empty record.
    if (!v.contains("bytes") || !v.at("bytes").is_number_unsigned() || v.at("bytes").get<size_t>() > (1u << 20)) {
        throw ScenarioError(where + ": a byte record needs \"bytes\", its size (at most 1 MiB)");
    }
    std::vector<uint8_t> record(v.at("bytes").get<size_t>(), 0);
    // The kinds are applied in this order, whatever order the document has them in. Where two of
    // them cover the same bytes, u32 overwrites i32 and f32 overwrites both.
    for (const char* kind : {"i32", "u32", "f32"}) {
        if (!v.contains(kind)) continue;
        for (const auto& [offsetText, values] : v.at(kind).items()) {
            size_t offset = 0;
            size_t used = 0;
            try {
                // Base 0 takes C notation, so "16", "0x10" and "020" all mean byte 16. used tells
                // how much of the text was read: "16x" gives 2 of 3 characters and is refused
                // below, as is text that makes stoul throw.
                offset = std::stoul(offsetText, &used, 0);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != offsetText.size()) throw ScenarioError(where + ": bad offset \"" + offsetText + "\"");
            const std::string at = where + " offset " + offsetText;
            std::vector<uint8_t> bytes;
            // Each value is appended as its four bytes in memory, in the byte order of the machine
            // that runs this. The values of one offset are packed with no gap, so [1, 2] at offset
            // 8 fills bytes 8 to 15.
            if (std::strcmp(kind, "f32") == 0) {
                for (float f : numbers<float>(values, at)) {
                    bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&f), reinterpret_cast<uint8_t*>(&f) + 4);
                }
            } else if (std::strcmp(kind, "u32") == 0) {
                for (uint32_t n : numbers<uint32_t>(values, at)) {
                    bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 4);
                }
            } else {
                for (int32_t n : numbers<int32_t>(values, at)) {
                    bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 4);
                }
            }
            // The offset is compared first so that the subtraction cannot wrap, and subtracting
            // avoids an overflow that offset plus size could have. In a 16-byte record, offset 12
            // leaves 4 bytes: one value fits, two need 8 and throw. The offset need not be a
            // multiple of four, as memcpy has no alignment rule.
            if (offset > record.size() || bytes.size() > record.size() - offset) {
                throw ScenarioError(at + ": values run past the record's " + std::to_string(record.size()) +
                                    " bytes");
            }
            std::memcpy(record.data() + offset, bytes.data(), bytes.size());
        }
    }
    return record;
}

// A skin-toned oval face with grain and darker spots on a soft background,
// chroma as VU pairs (NV21).
void fillPortrait(const ImageParams& image) {
    const double cx = image.width / 2.0, cy = image.height / 2.0;
    const double rx = image.width / 5.0, ry = image.height / 2.6;
    // The seed is fixed, so an image of a given size gets the same grain on every run. It must not
    // be zero: the shifts and exclusive-ors below would then yield zero for ever.
    uint32_t state = 0x2545F491u;
    auto grain = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(state % 41) - 20;
    };
    // Points within the ellipse of half-axes rx and ry around the centre. For a width of 1000, rx
    // is 200, so the face spans columns 300 to 700 on its middle row.
    auto inFace = [&](double x, double y) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = image.plane[0] + size_t(y) * image.stride;
        for (uint32_t x = 0; x < image.width; ++x) {
            // The background brightens from 60 in the top row to just under 100 in the bottom one;
            // row 240 of 480 gets 60 + 20 = 80.
            int v = 60 + int(40.0 * y / image.height);
            if (inFace(x, y)) {
                // grain() gives -20 to 20, so skin lies between 152 and 192, and a spot 45 lower,
                // between 107 and 147. Spots are 4 by 4 pixels, repeating every 63 columns and 45
                // rows: the lattice's first covers columns 27 to 30 and rows 18 to 21, drawn only
                // where that falls in the face.
                v = 172 + grain();
                // Blemishes: small dark spots on a coarse lattice.
                if ((x / 9) % 7 == 3 && (y / 9) % 5 == 2 && x % 9 < 4 && y % 9 < 4) v -= 45;
            }
            row[x] = uint8_t(std::clamp(v, 0, 255));
        }
    }
    // One chroma pair covers a block of 2 by 2 pixels, so the position is doubled before asking
    // inFace, which works in full-size coordinates. Half as many pairs of two bytes make a row as
    // long as a luma row, hence the same stride.
    for (uint32_t y = 0; y < image.height / 2; ++y) {
        uint8_t* row = image.plane[1] + size_t(y) * image.stride;
        for (uint32_t x = 0; x < image.width / 2; ++x) {
            const bool face = inFace(2.0 * x, 2.0 * y);
            row[2 * x] = face ? 152 : 128;      // V
            row[2 * x + 1] = face ? 110 : 134;  // U
        }
    }
}

}  // namespace

// Null tags count as none given. The tags are set one by one, so a throw part way leaves the
// earlier ones in meta; a caller that needs all or nothing has to drop the container.
void applyTags(QvMetadata& meta, const json& tags, const std::string& where) {
    if (tags.is_null()) return;
    if (!tags.is_object()) throw ScenarioError(where + ": tags must be an object");
    for (const auto& [name, value] : tags.items()) {
        const QvTagInfo* info = qvFindTagInfo(name.c_str());
        if (info == nullptr) throw ScenarioError(where + ": unknown tag \"" + name + "\"");
        const std::string at = where + " tag \"" + name + "\"";
        // A table count of 0 means no fixed number of values, so nothing is compared. Strings and
        // byte records are exempt as well, since neither is a list of values. For a tag of 4
        // values, [1, 2, 3] is refused, and a lone number counts as 1.
        if (!value.is_string() && !value.is_object() && info->count != 0) {
            const size_t given = value.is_array() ? value.size() : 1;
            if (given != info->count) {
                throw ScenarioError(at + ": the tag carries " + std::to_string(info->count) + " values, " +
                                    std::to_string(given) + " given");
            }
        }
        int rc = 0;
        // A string is passed by tag name and as a C string, whatever type the table gives, and the
        // container's answer decides. A NUL inside would end it early, so it is ruled out first.
        if (value.is_string()) {
            checkNoNul(value.get<std::string>(), "its value", at);
            rc = meta.update(name.c_str(), value.get<std::string>().c_str());
        } else {
            // The table's type picks the C++ type the JSON is judged by: 300 is refused for a byte
            // tag and accepted for an int32 one. An object given for a tag that is not of bytes is
            // refused inside number(), as it is neither a boolean nor a number.
            switch (info->type) {
                case TYPE_BYTE: {
                    std::vector<uint8_t> b;
                    if (value.is_object()) {
                        b = byteRecord(value, at);
                    } else {
                        b = numbers<uint8_t>(value, at);
                    }
                    rc = meta.update(info->id, b.data(), b.size());
                    break;
                }
                case TYPE_INT32: {
                    auto v = numbers<int32_t>(value, at);
                    rc = meta.update(info->id, v.data(), v.size());
                    break;
                }
                case TYPE_INT64: {
                    auto v = numbers<int64_t>(value, at);
                    rc = meta.update(info->id, v.data(), v.size());
                    break;
                }
                case TYPE_FLOAT: {
                    auto v = numbers<float>(value, at);
                    rc = meta.update(info->id, v.data(), v.size());
                    break;
                }
                case TYPE_DOUBLE: {
                    auto v = numbers<double>(value, at);
                    rc = meta.update(info->id, v.data(), v.size());
                    break;
                }
                default:
                    throw ScenarioError(at + ": type not settable from a scenario");
            }
        }
        if (rc != 0) throw ScenarioError(at + ": value refused by the container");
    }
}

// Each call makes a container of its own, empty when tags is null or {}. The scenario check also
// calls this just for its throws and drops the result.
std::shared_ptr<QvMetadata> makeMetadata(const json& tags, const std::string& where) {
    auto meta = std::make_shared<QvMetadata>(false);
    applyTags(*meta, tags, where);
    return meta;
}

// A null container, a missing tag and a tag without values all read "absent". The entry's type
// selects which member of its data union is valid. A float or double that is not finite prints as
// null, since JSON has no text for it.
std::string tagText(const QvMetadata* meta, const std::string& name) {
    if (meta == nullptr) return "absent";
    const camera_metadata_ro_entry_t e = meta->find(name.c_str());
    if (e.count == 0) return "absent";
    json values = json::array();
    for (size_t i = 0; i < e.count; ++i) {
        switch (e.type) {
            case TYPE_BYTE: values.push_back(int(e.data.u8[i])); break;
            case TYPE_INT32: values.push_back(e.data.i32[i]); break;
            case TYPE_INT64: values.push_back(e.data.i64[i]); break;
            case TYPE_FLOAT: values.push_back(e.data.f[i]); break;
            case TYPE_DOUBLE: values.push_back(e.data.d[i]); break;
            default: return "(type " + std::to_string(int(e.type)) + ")";
        }
    }
    return values.dump();
}

// Width and height are read before stride and scanline because they are the defaults for those:
// 1920 by 1080 with neither given yields stride 1920 and scanline 1080. Unlike specFrom, this
// accepts zero and odd sizes.
QvaFrameInfo frameInfoFrom(const json& j, const std::string& where) {
    checkKeys(j, {"format", "width", "height", "cameraId", "stride", "scanline"}, where);
    QvaFrameInfo f;
    f.format = u32Value(j, "format", 0, where);
    f.width = u32Value(j, "width", 0, where);
    f.height = u32Value(j, "height", 0, where);
    f.cameraId = u32Value(j, "cameraId", 0, where);
    f.stride = u32Value(j, "stride", f.width, where);
    f.scanline = u32Value(j, "scanline", f.height, where);
    return f;
}

// Checking a node and building its record are one and the same step: checkScenario calls this for
// the throws and drops the record. A key added to the record must also be added to the list below,
// or it is refused as unknown.
CreateInfo createInfoFrom(const json& node, const std::string& where) {
    if (!node.is_object()) throw ScenarioError(where + ": a node must be an object");
    checkKeys(node,
              {"nodeInstance", "pipelineName", "componentName", "nodeFlags", "propertyId", "frameworkCameraId",
               "operationMode", "processMode", "logicalCameraId", "aiCameraEnabled", "sessionTags", "inputFormats",
               "outputFormats"},
              where);
    if (!node.contains("nodeInstance")) throw ScenarioError(where + ": nodeInstance is missing");
    CreateInfo info;
    info.nodeInstance = textValue(node, "nodeInstance", "", where);
    checkNoControlCharacters(info.nodeInstance, "\"nodeInstance\"", where);
    // Output files are named after the node: it stays inside the output folder.
    if (info.nodeInstance.empty() || info.nodeInstance.find('/') != std::string::npos || info.nodeInstance == "..") {
        throw ScenarioError(where + ": \"nodeInstance\" must be a name without \"/\"");
    }
    info.pipelineName = textValue(node, "pipelineName", "QvHostPipeline", where);
    info.componentName = textValue(node, "componentName", "com.velora.node.qvhost", where);
    info.nodeFlags = u32Value(node, "nodeFlags", 0, where);
    info.propertyId = u32Value(node, "propertyId", 0, where);
    info.frameworkCameraId = u32Value(node, "frameworkCameraId", 0, where);
    info.operationMode = u32Value(node, "operationMode", 0, where);
    info.processMode = u32Value(node, "processMode", 0, where);
    info.logicalCameraId = u32Value(node, "logicalCameraId", 0, where);
    info.aiCameraEnabled = u32Value(node, "aiCameraEnabled", 0, where);
    // A missing sessionTags is replaced by an empty object, so the record holds a container,
    // possibly empty, and never a null pointer.
    info.sessionMetadata =
        makeMetadata(node.contains("sessionTags") ? node.at("sessionTags") : json::object(), where + " sessionTags");
    // Both port maps are filled by this one loop. The port's key is text in JSON and becomes the
    // map's number through keyNumber, so "3" is stored under 3 and "a" throws.
    for (const char* key : {"inputFormats", "outputFormats"}) {
        if (!node.contains(key)) continue;
        auto& target = std::strcmp(key, "inputFormats") == 0 ? info.inputFormats : info.outputFormats;
        const json& ports = node.at(key);
        if (!ports.is_object()) throw ScenarioError(where + ": \"" + std::string(key) + "\" must be an object");
        for (const auto& [port, f] : ports.items()) {
            const std::string at = where + " " + key + " port \"" + port + "\"";
            target[keyNumber(port, at)] = frameInfoFrom(f, at);
        }
    }
    return info;
}

namespace {

// Frame images and host buffers: even, at most 16384 a side, rows and
// planes no shorter than the image and bounded, at most 1 GiB in all.
qvtest::ImageSpec specFrom(const json& j, const std::string& where) {
    qvtest::ImageSpec s;
    s.format = u32Value(j, "format", qvtest::kFormatNV21, where);
    s.width = u32Value(j, "width", 0, where);
    s.height = u32Value(j, "height", 0, where);
    s.stride = u32Value(j, "stride", 0, where);
    s.scanline = u32Value(j, "scanline", 0, where);
    if (s.width == 0 || s.height == 0 || s.width % 2 || s.height % 2) {
        throw ScenarioError(where + ": width and height must be even and non-zero");
    }
    // The sides are capped before they are multiplied below, which keeps the products small enough
    // for their types.
    if (s.width > 16384 || s.height > 16384) throw ScenarioError(where + ": image too large");
    // The width is in pixels and the stride in bytes: at two bytes a sample, a row 1920 wide needs
    // a stride of at least 3840. A stride or scanline of 0 means not given, skips these tests and
    // stays 0 in the spec.
    uint32_t minStride = s.width * qvtest::bytesPerSample(s.format);
    if (s.stride != 0 && s.stride < minStride) throw ScenarioError(where + ": stride below the row size");
    if (s.scanline != 0 && s.scanline < s.height) throw ScenarioError(where + ": scanline below the height");
    if (s.stride > 65536) throw ScenarioError(where + ": stride above 65536 bytes");
    if (s.scanline > 32768) throw ScenarioError(where + ": scanline above 32768 rows");
    // The limits on single sides do not imply this one: 65536 bytes by 32768 rows is already 2 GiB
    // for the luma plane alone.
    if (qvtest::imageBytes(s) > (size_t(1) << 30)) throw ScenarioError(where + ": image above 1 GiB");
    return s;
}

// A raw input file as opened: relative to the scenario's folder unless absolute.
std::string inputPath(const std::string& file, const std::string& baseDir) {
    // An empty name stays empty, so it does not turn into the path of the folder itself. With the
    // base "/s", "in/a.raw" becomes "/s/in/a.raw" and "/d/a.raw" is left as it is.
    return file.empty() || file[0] == '/' ? file : baseDir + "/" + file;
}

std::string inputPath(const json& j, const std::string& baseDir, const std::string& where) {
    return inputPath(textValue(j, "file", "", where), baseDir);
}

// A raw input file holds exactly the image's bytes.
void checkFileBytes(const std::string& path, size_t bytes, const qvtest::ImageSpec& s, const std::string& where) {
    const size_t expected = qvtest::imageBytes(s);
    if (bytes != expected) {
        throw ScenarioError(where + ": file " + path + " holds " + std::to_string(bytes) +
                            " bytes, the size and stride give " + std::to_string(expected));
    }
}

}  // namespace

// This may run on a document that has not been checked, so a part of the wrong kind is passed
// over, not reported. The null that each() answers for a missing key is static, as a reference to
// it is returned, and it fails every kind test below. A file named twice is listed twice.
std::vector<std::string> rawInputFiles(const json& sc, const std::string& baseDir) {
    std::vector<std::string> paths;
    const auto each = [](const json& j, const char* key) -> const json& {
        static const json none;
        return j.is_object() && j.contains(key) ? j.at(key) : none;
    };
    const json& frames = each(sc, "frames");
    if (!frames.is_array()) return paths;
    for (const json& frame : frames) {
        const json& inputs = each(frame, "inputs");
        if (!inputs.is_object()) continue;
        for (const auto& [port, list] : inputs.items()) {
            if (!list.is_array()) continue;
            for (const json& image : list) {
                const json& file = each(image, "file");
                if (file.is_string()) paths.push_back(inputPath(file.get<std::string>(), baseDir));
            }
        }
    }
    return paths;
}

void checkInput(const json& j, const std::string& baseDir, const std::string& where) {
    checkKeys(j, {"pattern", "file", "format", "width", "height", "stride", "scanline", "cell"}, where);
    const qvtest::ImageSpec s = specFrom(j, where);
    if (j.contains("file")) {
        if (j.contains("pattern") || j.contains("cell")) {
            throw ScenarioError(where + ": an input is a \"file\" or a \"pattern\", not both");
        }
        const std::string path = inputPath(j, baseDir, where);
        // The error_code form makes a missing file read as not regular instead of throwing a
        // filesystem error. Both tests are needed: on Linux a stream can open a folder, and a
        // regular file may still be unreadable.
        std::error_code ec;
        const bool regular = std::filesystem::is_regular_file(path, ec);
        std::ifstream in(path, std::ios::binary);
        if (!regular || !in) throw ScenarioError(where + ": cannot open input file " + path);
        const auto bytes = std::filesystem::file_size(path, ec);
        // A size that cannot be read counts as 0 bytes, which checkFileBytes refuses because
        // specFrom lets no empty image through.
        checkFileBytes(path, ec ? 0 : size_t(bytes), s, where);
        return;
    }
    const std::string pattern = textValue(j, "pattern", "grid", where);
    if (pattern != "grid" && pattern != "flat" && pattern != "gradient" && pattern != "portrait") {
        throw ScenarioError(where + ": unknown pattern \"" + pattern + "\"");
    }
    if (j.contains("cell") && pattern != "grid") throw ScenarioError(where + ": \"cell\" belongs to the grid pattern");
    // Called for its range check alone. makeInput reads the cell with u32Value, which accepts 0,
    // so this is what keeps a cell of 0 from reaching fillGrid.
    wholeNumber(j, "cell", 64, 1, 0xFFFFFFFFll, where);
    // fillPortrait writes one byte per sample, which does not suit the two-byte samples of P010.
    if (pattern == "portrait" && s.format == qvtest::kFormatP010) {
        throw ScenarioError(where + ": the portrait pattern is 8-bit");
    }
}

void checkOutput(const json& j, const std::string& where) {
    checkKeys(j, {"format", "width", "height", "stride", "scanline"}, where);
    specFrom(j, where);
}

qvtest::ImageSpec hostOutputSpec(const json& j, const std::string& where) {
    // The stand-ins lay a host buffer out from its width alone.
    checkKeys(j, {"format", "width", "height"}, where);
    // With stride and scanline refused as unknown keys above, both are 0 in the spec answered
    // here.
    return specFrom(j, where);
}

ImageParams makeInput(qvtest::ImageStore& store, const json& j, const std::string& baseDir,
                      const std::string& where) {
    qvtest::ImageSpec s = specFrom(j, where);
    ImageParams image = store.make(s, 0x10);
    // The buffer handle is the first plane, as the pipeline stand-ins take it.
    image.phHandle = image.plane[0];
    if (j.contains("file")) {
        const std::string path = inputPath(j, baseDir, where);
        std::ifstream in(path, std::ios::binary);
        if (!in) throw ScenarioError(where + ": cannot open input file " + path);
        // The whole file is read before its size is compared, and the comparison must stay ahead
        // of the memcpy: it is what bounds the copy to the image. The copy starts at the first
        // plane and runs through the rest, padding included, so the file needs the same layout as
        // the buffer.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Read again here: the file may have changed since the scenario was checked.
        checkFileBytes(path, bytes.size(), s, where);
        std::memcpy(image.plane[0], bytes.data(), bytes.size());
        return image;
    }
    const std::string pattern = textValue(j, "pattern", "grid", where);
    if (pattern == "grid") {
        qvtest::ImageStore::fillGrid(image, u32Value(j, "cell", 64, where));
    } else if (pattern == "flat") {
        qvtest::ImageStore::fillValue(image, 128, 128, 128);
    } else if (pattern == "gradient") {
        // A cell of 2^30 pixels is far larger than the 16384 a side may have, so the whole image
        // lies within a single cell.
        qvtest::ImageStore::fillGrid(image, 1u << 30);
    } else {  // "portrait", the one pattern left once checkInput passed
        fillPortrait(image);
    }
    return image;
}

ImageParams makeOutput(qvtest::ImageStore& store, const json& j, const std::string& where) {
    ImageParams image = store.make(specFrom(j, where), 0x00);
    // A buffer the pipeline can write now (not one it asks for later).
    image.phHandle = image.plane[0];
    image.pBuffer = image.plane[0];
    return image;
}

}  // namespace qvhost
