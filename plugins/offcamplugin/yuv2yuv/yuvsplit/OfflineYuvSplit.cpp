#include "offcamplugin/yuv2yuv/yuvsplit/OfflineYuvSplit.h"

OfflineYuvSplit::OfflineYuvSplit() = default;

OfflineYuvSplit::~OfflineYuvSplit() = default;
