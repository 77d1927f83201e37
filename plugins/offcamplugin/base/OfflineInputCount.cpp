#include "offcamplugin/base/OfflineInputCount.h"

#include "QvLog.h"

namespace offcam {

bool validateInputNum(int inputNum) {
    if (inputNum > 0) return true;
    QVLOGE(qvdebug::kGroupOffline, "error inputnum %d", inputNum);
    return false;
}

}  // namespace offcam
