#include "Scenario.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "QvTags.h"
#include "system/camera_metadata.h"

using nlohmann::json;

namespace qvhost {

namespace {

template <typename T>
std::vector<T> numbers(const json& v, const std::string& where) {
    std::vector<T> out;
    const json arr = v.is_array() ? v : json::array({v});
    for (const auto& e : arr) {
        if (!e.is_number() && !e.is_boolean()) throw ScenarioError(where + ": expected numbers");
        out.push_back(e.get<T>());
    }
    return out;
}

// A record carried by a byte tag: { "bytes": N, "i32" | "u32" | "f32":
// { "<byte offset>": [values...] } }, zero where nothing is given.
std::vector<uint8_t> byteRecord(const json& v, const std::string& where) {
    for (const auto& [key, value] : v.items()) {
        if (key != "bytes" && key != "i32" && key != "u32" && key != "f32") {
            throw ScenarioError(where + ": unknown key \"" + key + "\" in a byte record");
        }
    }
    if (!v.contains("bytes") || !v.at("bytes").is_number_unsigned() || v.at("bytes").get<size_t>() > (1u << 20)) {
        throw ScenarioError(where + ": a byte record needs \"bytes\", its size (at most 1 MiB)");
    }
    std::vector<uint8_t> record(v.at("bytes").get<size_t>(), 0);
    for (const char* kind : {"i32", "u32", "f32"}) {
        if (!v.contains(kind)) continue;
        for (const auto& [offsetText, values] : v.at(kind).items()) {
            size_t offset = 0;
            size_t used = 0;
            try {
                offset = std::stoul(offsetText, &used, 0);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != offsetText.size()) throw ScenarioError(where + ": bad offset \"" + offsetText + "\"");
            const std::string at = where + " offset " + offsetText;
            std::vector<uint8_t> bytes;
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
    uint32_t state = 0x2545F491u;
    auto grain = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(state % 41) - 20;
    };
    auto inFace = [&](double x, double y) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = image.plane[0] + size_t(y) * image.stride;
        for (uint32_t x = 0; x < image.width; ++x) {
            int v = 60 + int(40.0 * y / image.height);
            if (inFace(x, y)) {
                v = 172 + grain();
                // Blemishes: small dark spots on a coarse lattice.
                if ((x / 9) % 7 == 3 && (y / 9) % 5 == 2 && x % 9 < 4 && y % 9 < 4) v -= 45;
            }
            row[x] = uint8_t(std::clamp(v, 0, 255));
        }
    }
    for (uint32_t y = 0; y < image.height / 2; ++y) {
        uint8_t* row = image.plane[1] + size_t(y) * image.stride;
        for (uint32_t x = 0; x < image.width / 2; ++x) {
            const bool face = inFace(2.0 * x, 2.0 * y);
            row[2 * x] = face ? 152 : 128;      // V
            row[2 * x + 1] = face ? 110 : 134;  // U
        }
    }
}

uint32_t u32(const json& j, const char* key, uint32_t def = 0) {
    if (!j.contains(key)) return def;
    const json& v = j.at(key);
    if (v.is_string()) return uint32_t(std::stoul(v.get<std::string>(), nullptr, 0));
    return v.get<uint32_t>();
}

}  // namespace

void applyTags(QvMetadata& meta, const json& tags, const std::string& where) {
    if (tags.is_null()) return;
    if (!tags.is_object()) throw ScenarioError(where + ": tags must be an object");
    for (const auto& [name, value] : tags.items()) {
        const QvTagInfo* info = qvFindTagInfo(name.c_str());
        if (info == nullptr) throw ScenarioError(where + ": unknown tag \"" + name + "\"");
        const std::string at = where + " tag \"" + name + "\"";
        int rc = 0;
        if (value.is_string()) {
            rc = meta.update(name.c_str(), value.get<std::string>().c_str());
        } else {
            switch (info->type) {
                case TYPE_BYTE: {
                    std::vector<uint8_t> b;
                    if (value.is_object()) {
                        b = byteRecord(value, at);
                    } else {
                        auto v = numbers<int>(value, at);
                        b.assign(v.begin(), v.end());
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

std::shared_ptr<QvMetadata> makeMetadata(const json& tags, const std::string& where) {
    auto meta = std::make_shared<QvMetadata>(false);
    applyTags(*meta, tags, where);
    return meta;
}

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

QvaFrameInfo frameInfoFrom(const json& j) {
    QvaFrameInfo f;
    f.format = u32(j, "format");
    f.width = u32(j, "width");
    f.height = u32(j, "height");
    f.cameraId = u32(j, "cameraId");
    f.stride = u32(j, "stride", f.width);
    f.scanline = u32(j, "scanline", f.height);
    return f;
}

CreateInfo createInfoFrom(const json& node, const std::string& where) {
    if (!node.is_object()) throw ScenarioError(where + ": a node must be an object");
    if (!node.contains("nodeInstance")) throw ScenarioError(where + ": nodeInstance is missing");
    CreateInfo info;
    info.nodeInstance = node.at("nodeInstance").get<std::string>();
    info.pipelineName = node.value("pipelineName", std::string("QvHostPipeline"));
    info.componentName = node.value("componentName", std::string("com.velora.node.qvhost"));
    info.nodeFlags = u32(node, "nodeFlags");
    info.propertyId = u32(node, "propertyId");
    info.frameworkCameraId = u32(node, "frameworkCameraId");
    info.operationMode = u32(node, "operationMode");
    info.processMode = u32(node, "processMode");
    info.logicalCameraId = u32(node, "logicalCameraId");
    info.aiCameraEnabled = u32(node, "aiCameraEnabled");
    info.sessionMetadata = makeMetadata(node.value("sessionTags", json::object()), where + " sessionTags");
    for (const char* key : {"inputFormats", "outputFormats"}) {
        auto& target = std::strcmp(key, "inputFormats") == 0 ? info.inputFormats : info.outputFormats;
        const json ports = node.value(key, json::object());
        for (const auto& [port, f] : ports.items()) {
            target[uint32_t(std::stoul(port))] = frameInfoFrom(f);
        }
    }
    return info;
}

static qvtest::ImageSpec specFrom(const json& j, const std::string& where) {
    qvtest::ImageSpec s;
    s.format = u32(j, "format", qvtest::kFormatNV21);
    s.width = u32(j, "width");
    s.height = u32(j, "height");
    s.stride = u32(j, "stride");
    s.scanline = u32(j, "scanline");
    if (s.width == 0 || s.height == 0 || s.width % 2 || s.height % 2) {
        throw ScenarioError(where + ": width and height must be even and non-zero");
    }
    if (s.width > 16384 || s.height > 16384) throw ScenarioError(where + ": image too large");
    uint32_t minStride = s.width * qvtest::bytesPerSample(s.format);
    if (s.stride != 0 && s.stride < minStride) throw ScenarioError(where + ": stride below the row size");
    if (s.scanline != 0 && s.scanline < s.height) throw ScenarioError(where + ": scanline below the height");
    return s;
}

ImageParams makeInput(qvtest::ImageStore& store, const json& j, const std::string& baseDir,
                      const std::string& where) {
    qvtest::ImageSpec s = specFrom(j, where);
    ImageParams image = store.make(s, 0x10);
    // The buffer handle is the first plane, as the pipeline stand-ins take it.
    image.phHandle = image.plane[0];
    if (j.contains("file")) {
        std::string path = j.at("file").get<std::string>();
        if (!path.empty() && path[0] != '/') path = baseDir + "/" + path;
        std::ifstream in(path, std::ios::binary);
        if (!in) throw ScenarioError(where + ": cannot open input file " + path);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t expected = qvtest::imageBytes(s);
        if (bytes.size() != expected) {
            throw ScenarioError(where + ": file " + path + " holds " + std::to_string(bytes.size()) +
                                " bytes, the size and stride give " + std::to_string(expected));
        }
        std::memcpy(image.plane[0], bytes.data(), bytes.size());
        return image;
    }
    std::string pattern = j.value("pattern", std::string("grid"));
    if (pattern == "grid") {
        qvtest::ImageStore::fillGrid(image, j.value("cell", 64u));
    } else if (pattern == "flat") {
        qvtest::ImageStore::fillValue(image, 128, 128, 128);
    } else if (pattern == "gradient") {
        qvtest::ImageStore::fillGrid(image, 1u << 30);
    } else if (pattern == "portrait") {
        if (s.format == qvtest::kFormatP010) throw ScenarioError(where + ": the portrait pattern is 8-bit");
        fillPortrait(image);
    } else {
        throw ScenarioError(where + ": unknown pattern \"" + pattern + "\"");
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
