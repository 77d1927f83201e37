// The adapter loader against the real stand-in library and its broken
// variants, and the records exchanged with the adapter.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "offcamplugin/base/PostProcIntf.h"
#include "qvdebug/LogCapture.h"
#include "qvdebug/QvDebug.h"

namespace {

// Builds loaders on a good, an absent and two defective libraries, and compares the handle, the
// adapter and the logged errors with what each should give. A loader opens its library in the
// constructor and lets it go in the destructor, so a test controls the library's lifetime by the
// loader's scope. These two texts are compared with the log word for word.
const char* const kDlopenFailed = "No chipostproc lib, dlopen failed";
const char* const kNoAdapter = "OffCamAdapterIntf is NULL";

std::string externalLib(const std::string& file) {
    const char* build = std::getenv("QV_BUILD_DIR");
    return std::string(build != nullptr ? build : ".") + "/external-libs/" + file;
}

// Returns the texts in log order, because the test compares the whole list: a failed open must log
// the dlopen error first and then the missing adapter.
std::vector<std::string> loaderErrors() {
    std::vector<std::string> out;
    for (const auto& r : qvdebug::LogCapture::instance().catches()) {
        if (r.func == "HWPostProcIntf" && r.level == 'E' && r.group == qvdebug::kGroupOffline) {
            out.push_back(r.text);
        }
    }
    return out;
}

// With RTLD_NOLOAD, dlopen loads nothing and only finds a library already in the process. A hit
// still adds a reference, which dlclose gives back so that asking does not keep the library
// loaded.
bool stillLoaded(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    dlclose(h);
    return true;
}

TEST(AdapterLoaderTest, DeliverableLoaderFoundTheStandInByName) {
    ASSERT_NE(HWPostProcIntf::mInstance.handle(), nullptr);
    EXPECT_NE(HWPostProcIntf::mInstance.adapter(), nullptr);
}

TEST(AdapterLoaderTest, LoadCasesReportWhatIsMissing) {
    struct Case {
        const char* what;
        std::string library;
        bool opens;
        bool hasAdapter;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"present", HWPostProcIntf::kLibraryName, true, true, {}},
        {"absent", "libcom.velora.offcamadapter.absent.so", false, false, {kDlopenFailed, kNoAdapter}},
        {"no entry point", externalLib("libcom.velora.offcamadapter.noentry.so"), true, false, {kNoAdapter}},
        {"entry answers null", externalLib("libcom.velora.offcamadapter.nullentry.so"), true, false,
         {kNoAdapter}},
    };
    for (const auto& c : cases) {
        // Must come before the loader is built, since the errors are logged during construction.
        qvdebug::LogCapture::instance().reset();
        HWPostProcIntf loader(c.library.c_str());
        EXPECT_EQ(loader.handle() != nullptr, c.opens) << c.what;
        EXPECT_EQ(loader.adapter() != nullptr, c.hasAdapter) << c.what;
        EXPECT_EQ(loaderErrors(), c.errors) << c.what;
    }
}

TEST(AdapterLoaderTest, PresentLibraryHandsOutItsOneAdapterObject) {
    HWPostProcIntf loader;
    EXPECT_EQ(loader.adapter(), HWPostProcIntf::mInstance.adapter());
}

TEST(AdapterLoaderTest, LibraryWithoutAdapterStaysOpenUntilTheLoaderGoes) {
    const std::string path = externalLib("libcom.velora.offcamadapter.noentry.so");
    // If something else already held the library, the last check could not tell whether the loader
    // released it.
    ASSERT_FALSE(stillLoaded(path));
    {
        HWPostProcIntf loader(path.c_str());
        ASSERT_NE(loader.handle(), nullptr);
        EXPECT_TRUE(stillLoaded(path));
    }
    EXPECT_FALSE(stillLoaded(path));
}

// A new description is all zero, without metadata (the layout is checked
// where the records are declared).
TEST(AdapterLoaderTest, NewBufferDescriptionIsAllZero) {
    using adapter::PostProcBufferParams;
    PostProcBufferParams fresh;
    // Looks at raw bytes, so gaps between fields count as well.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&fresh);
    size_t nonZero = 0;
    for (size_t i = 0; i < sizeof(fresh); ++i) nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 0u);
}

}  // namespace
