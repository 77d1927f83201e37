// The members the offline base defines alike with the stabilisation base:
// the enable decision and output formats by node kind, the motion records,
// the input order, the metadata updaters, the resource report, the
// output-buffer notice and the hooks' base answers.
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineSharedMembers.h"

QV_OFFLINE_SHARED_MEMBERS(OfflineCamBase);
QV_OFFLINE_DEFAULT_HOOKS(OfflineCamBase);
