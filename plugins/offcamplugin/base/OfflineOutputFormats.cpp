#include "offcamplugin/base/OfflineOutputFormats.h"

#include "QvLog.h"
#include "offcamplugin/base/OfflineTypes.h"

namespace offcam {

void customizeOutBufferFormats(const char* instance, std::map<int, QvaFrameInfo>& outFormats,
                       const std::map<int, QvaFrameInfo>& inFormats, uint32_t factor) {
    if (inFormats.empty()) {
        QVLOGE(qvdebug::kGroupOffline, "[%s]: no input format, output formats kept", instance);
        return;
    }
    const QvaFrameInfo& source = inFormats.begin()->second;
    // Everything after the height (camera, stride, scanline and the rest)
    // is the source's.
    QvaFrameInfo out = source;
    out.format = kFormatFlexibleYuv;
    out.width = gainMapOutputSize(source.width, factor);
    out.height = gainMapOutputSize(source.height, factor);
    outFormats[0] = out;
    QVLOGI(qvdebug::kGroupOffline, "[%s]: set customOutSize size(%d,%d),fmt=%d", instance,
           static_cast<int>(out.width), static_cast<int>(out.height),
           static_cast<int>(kFormatFlexibleYuv));
}

}  // namespace offcam
