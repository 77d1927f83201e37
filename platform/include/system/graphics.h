// Pixel format codes of the graphics HAL that the plug-ins name.
#ifndef QV_PLATFORM_SYSTEM_GRAPHICS_H
#define QV_PLATFORM_SYSTEM_GRAPHICS_H

enum {
    HAL_PIXEL_FORMAT_YCrCb_420_SP = 17,    // NV21
    HAL_PIXEL_FORMAT_YCbCr_420_888 = 35,   // flexible YCbCr 4:2:0
};

#endif  // QV_PLATFORM_SYSTEM_GRAPHICS_H
