#include "Extensions.h"

namespace qvhost {

void configureStandIns(const nlohmann::json&) {}

void printStandInSummary(std::ostream&) {}

}  // namespace qvhost
