// A small plug-in that exercises the glue the real deliverables carry.
#include <cstring>
#include <stdexcept>

#include <cutils/properties.h>

#include "PluginEntry.h"

namespace {

// Copies a two-plane picture from input to output and exposes details of its own construction to a
// test. A system property can make the constructor throw, isEnabled tells whether the constructor
// completed, and the V2 request counts non-zero bytes in an array the constructor does not set.
// The macros at the end register the class under its provider name.
class GluePlugin : public PluginWraper {
public:
    GluePlugin() {
        // An unset property yields the default 0, so construction proceeds unless the value is
        // exactly 1.
        if (property_get_int32("persist.vendor.test.glue.throw", 0) == 1) {
            throw std::runtime_error("glue construction refused");
        }
        mConstructed = 1;
    }

    int initialize(CreateInfo*, QvaNodeInterface) override { return 0; }
    int preProcess(PreProcessInfo) override { return 0; }
    // Copies input port 0 to output port 0 row by row.
    int processRequest(ProcessRequestInfo* request) override {
        if (request == nullptr || request->inputs[0].empty() || request->outputs[0].empty()) return 1;
        const ImageParams& in = request->inputs[0][0];
        const ImageParams& out = request->outputs[0][0];
        if (in.width != out.width || in.height != out.height) return 1;
        for (uint32_t p = 0; p < 2; ++p) {
            // The second plane has half the rows at the same byte width, as in NV12: 640x480
            // copies 480 rows, then 240.
            uint32_t rows = p == 0 ? in.height : in.height / 2;
            for (uint32_t r = 0; r < rows; ++r) {
                // Strides may differ between the images, so rows are copied singly and the padding
                // past width is left alone.
                std::memcpy(out.plane[p] + size_t(r) * out.stride, in.plane[p] + size_t(r) * in.stride, in.width);
            }
        }
        return 0;
    }
    // Reports how many bytes the construction left non-zero.
    int processRequest(ProcessRequestInfoV2*) override {
        int nonZero = 0;
        for (uint8_t b : mUntouched) nonZero += b != 0 ? 1 : 0;
        return nonZero;
    }
    int flushRequest(FlushRequestInfo*) override { return 0; }
    void destroy() override {}
    bool isEnabled(QvaParams) override { return mConstructed == 1; }

private:
    int mConstructed = 0;
    // Deliberately left to the zero-fill.
    uint8_t mUntouched[512];
};

}  // namespace

QV_DECLARE_PROVIDER(GluePluginProvider, GluePlugin, "com.velora.test.glue");
QV_PLUGIN_ENTRY(GluePluginProvider)
