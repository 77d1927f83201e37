// The node's record of one frame's capture conditions.
#pragma once

#include <cstdint>

struct FrameInfo {
    int32_t iso = 0;
    int32_t luxIndex = 0;
    int32_t flashTag = 0;
    int32_t SoftlightTag = 0;
    float expTime = 0.0f;
    float adrc = 0.0f;
    int32_t colorTemp = 0;
};
