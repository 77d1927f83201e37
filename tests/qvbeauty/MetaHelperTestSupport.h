// A root folder whose "/odm/lib64/libmetadataHelper.so" is one of the built
// helper library variants (or nothing), and the stand-in's call counts.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "TempFolder.h"
#include "metadatahelper/MetaHelperControl.h"
#include "qvplat/SysPath.h"

namespace helpertest {

namespace fs = std::filesystem;

// Folders under <build>/external-libs.
constexpr const char* kPresent = "metadatahelper";
constexpr const char* kNullEntry = "metadatahelper-null";
constexpr const char* kNoEntry = "metadatahelper-noentry";

inline std::string builtVariant(const char* variant) {
    const char* build = getenv("QV_BUILD_DIR");
    return build == nullptr ? std::string()
                            : std::string(build) + "/external-libs/" + variant + "/libmetadataHelper.so";
}

// A fresh root folder, removed with the object; set as the system root while
// it lives.
class HelperRoot {
public:
    HelperRoot() {
        if (!mRoot.made()) {
            ADD_FAILURE() << "no temporary folder";
            return;
        }
        fs::create_directories(fs::path(mRoot.path()) / "odm/lib64");
        qvplat::setSysRoot(mRoot.path());
    }
    ~HelperRoot() { qvplat::setSysRoot(""); }
    HelperRoot(const HelperRoot&) = delete;
    HelperRoot& operator=(const HelperRoot&) = delete;

    // Where the client opens the library.
    std::string libraryPath() const { return mRoot.path() + "/odm/lib64/libmetadataHelper.so"; }

    // Puts a copy of a built variant in place: a link out of the root would
    // be taken within it. A new file each time, so a library still loaded
    // keeps its own.
    void install(const char* variant) {
        const std::string built = builtVariant(variant);
        ASSERT_TRUE(fs::exists(built)) << built << " (QV_BUILD_DIR unset or not built)";
        std::error_code ec;
        fs::remove(libraryPath(), ec);
        ASSERT_TRUE(fs::copy_file(built, libraryPath(), ec)) << libraryPath() << ": " << ec.message();
    }

    // Whether the library at libraryPath() is loaded in the process.
    bool resident() const {
        void* h = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h == nullptr) return false;
        dlclose(h);
        return true;
    }

    // The loaded stand-in's counts; none when it is not loaded.
    std::optional<MetaHelperStandInCounts> counts() const {
        void* h = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h == nullptr) return std::nullopt;
        auto fn = reinterpret_cast<MetaHelperCountsFn>(dlsym(h, kMetaHelperCountsSymbol));
        std::optional<MetaHelperStandInCounts> out;
        if (fn != nullptr) {
            MetaHelperStandInCounts c{};
            fn(&c);
            out = c;
        }
        dlclose(h);
        return out;
    }

private:
    qvtest::TempFolder mRoot{"qvmetahelper"};
};

}  // namespace helpertest
