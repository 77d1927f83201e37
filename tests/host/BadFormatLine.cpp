// Compiled only by the format check: a log line whose arguments do not match
// its format must draw a -Wformat warning.
#include "sdk/QvLog.h"

void badLine(uint64_t count) {
    QVLOGI(qvdebug::kGroupResource, " currentICPNum %d", count);
}
