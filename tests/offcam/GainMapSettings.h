// Ultra HDR settings the gain-map tests and benchmark plan with.
#pragma once

#include "utils/JsonUtils.h"

namespace gainmaptest {

inline UltraHdrConfigInfo settings(int histStep = 4) {
    UltraHdrConfigInfo c{};
    c.histstepx = histStep;
    c.histstepy = histStep;
    c.brightRatio = 10000;
    c.evAnchor1 = -18;
    c.evTarget1 = -6;
    c.evAnchor2 = -6;
    c.evTarget2 = -3;
    c.evTargetLuxTh = 100;
    c.normADRCKnee = 200;
    c.normADRCLux = 350;
    c.luxIdxAnc1 = 200;
    c.luxIdxG1 = 80;
    c.luxIdxAnc2 = 400;
    c.luxIdxHG2 = 100;
    c.luxIdxLG2 = 100;
    return c;
}

}  // namespace gainmaptest
