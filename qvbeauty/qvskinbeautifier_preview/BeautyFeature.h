// The beauty feature table: one row per engine setting, with its current
// value, the value last pushed to the engine, its scaling, the effect modes it
// applies in, the engine parameter it drives and the tag that carries it.
#pragma once

#include <cstdint>

struct BeautyFeatureInfo {
    const char* name = nullptr;  // the row's tag is "velora.beauty." + name
    uint8_t enabled = 0;
    int32_t value = 0;
    int32_t lastValue = -1;  // -1: the next push sends the row again
    uint8_t bipolar = 0;     // centred on zero: pushed as (value * 0.5 + 50) / 100
    int32_t modeMask = 0;    // bit m: applies in effect mode m
    int32_t engineFlag = -1;
    int32_t tagIndex = 0;
};

constexpr int kBeautySliderCount = 18;
constexpr int kBeautyFixedCount = 3;
constexpr int kBeautyMakeupCount = 3;
constexpr int kBeautyStyleCount = 2;
// The rear camera's skin smoothing, the last slider.
constexpr int kRearSkinSmoothRow = kBeautySliderCount - 1;

struct BeautyFeatureParams {
    BeautyFeatureParams();

    int32_t sliderCount = kBeautySliderCount;
    BeautyFeatureInfo beautyMode;
    BeautyFeatureInfo sliders[kBeautySliderCount];
    int32_t fixedCount = kBeautyFixedCount;
    BeautyFeatureInfo fixed[kBeautyFixedCount];
    int32_t makeupCount = kBeautyMakeupCount;
    BeautyFeatureInfo makeup[kBeautyMakeupCount];  // makeupGender, removeNevus, aiBeauty
    int32_t styleCount = kBeautyStyleCount;
    BeautyFeatureInfo beautyStyle;
    BeautyFeatureInfo style[kBeautyStyleCount];
    BeautyFeatureInfo portraitbeautyMode;
    BeautyFeatureInfo aiSceneDetected;
};
