#include "Extensions.h"

#include <chrono>
#include <map>

#include "VizeziZEDCapture.h"
#include "fastmessage/FastMessageResponder.h"

namespace qvhost {

namespace {

// "fastmessage": { "<service>": { "status": N, "args": {...}, "delayMs": N } }
void configureFastMessage(const nlohmann::json& scenario) {
    fastmessage::clearResponders();
    if (!scenario.contains("fastmessage")) return;
    const nlohmann::json services = scenario.at("fastmessage");
    for (const auto& [service, reply] : services.items()) {
        fastmessage::ServiceReply r;
        r.status = reply.value("status", 0u);
        r.args = fastmessage::message_arguments_t_(reply.value("args", nlohmann::json::object()));
        r.delay = std::chrono::milliseconds(reply.value("delayMs", 0));
        fastmessage::setResponder(service, [r](const fastmessage::message_arguments_t_&) { return r; });
    }
}

}  // namespace

void configureStandIns(const nlohmann::json& scenario) {
    configureFastMessage(scenario);
    VizeziZED::DfxCapture::instance().reset();
}

void printStandInSummary(std::ostream& os) {
    auto requests = fastmessage::recordedRequests();
    if (!requests.empty()) {
        os << "  HAL message service: " << requests.size() << " request(s)";
        for (const auto& r : requests) os << " \"" << r.service << "\"";
        os << "\n";
        fastmessage::clearRecordedRequests();
    }
    auto reports = VizeziZED::DfxCapture::instance().reports();
    if (!reports.empty()) {
        std::map<int, int> byCode;
        for (const auto& r : reports) byCode[int(r.code)]++;
        os << "  error reports (ReportToDFX):";
        for (const auto& [code, n] : byCode) os << " code " << code << " x" << n;
        os << "\n";
    }
}

}  // namespace qvhost
