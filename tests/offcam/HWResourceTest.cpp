// The hardware resource report against the message-service stand-in and
// sandboxed settings readers.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <cstring>
#include <optional>
#include <string>

#include "OfflineTestSupport.h"
#include "fastmessage/FastMessageResponder.h"
#include "offcamplugin/base/HWResource.h"
#include "qvdebug/LogCapture.h"
#include "qvtest/FakeHost.h"
#include "utils/JsonUtils.h"

// Without a base's translation unit here, the test defines the table itself.
const std::map<std::string, HWResourceType> HWJsonToTypeMap = hwres::jsonToTypeRows();

namespace {

// The responder is registered under this name and the recorded request is checked against it, so
// both must match the service the code under test calls.
constexpr const char* kService = "service.icpnum.stats";

using offtest::RootedReader;

// The listed names match the part of the component name after its last dot:
// com.velora.node.offlinecam is looked up as offlinecam. The static reader is built on first use
// and shared by the cases that follow.
JsonUtils& markedSettings() {
    static RootedReader r(R"({"IPEFeature": {"offlinecam": true, "offlineoff": false}})");
    return r.reader;
}

// With no settings text there is no list to consult, and the decision falls to the component name
// itself.
JsonUtils& emptySettings() {
    static RootedReader r(nullptr);
    return r.reader;
}

uint64_t hostClock() {
    struct timeval now = {};
    gettimeofday(&now, nullptr);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_usec) / 1000u;
}

// One row is a component, its settings and a service reply, with the request and report they
// should lead to. Whether the service is asked and whether a count is sent are separate, since a
// reply can be asked for and then rejected.
struct Case {
    const char* name;
    const char* componentName;
    hwres::SettingsReader settings;
    uint32_t status;
    // Kept as JSON so that a row can also reply with text, a negative number or a fraction.
    std::optional<nlohmann::json> icpNum;  // absent: no member in the reply
    bool requested;
    uint32_t reportedCount;  // 0: nothing sent
    const char* error;       // expected error line, or nullptr
};

// The large counts probe the range check: 2147483648 is one above the largest int32, and
// 4294967298 is 2 to the power 32 plus 2, which would pass as 2 if cut to 32 bits. The last rows
// use empty settings, where offline must follow the last dot in lower case for the service to be
// asked.
const Case kCases[] = {
    {"marked_count_2", "com.velora.node.offlinecam", markedSettings, 3, 2, true, 2, nullptr},
    {"marked_count_0", "com.velora.node.offlinecam", markedSettings, 3, 0, true, 0, nullptr},
    {"count_above_int32", "com.velora.node.offlinecam", markedSettings, 3, 2147483648u, true, 0,
     "fastmessage reply ICPNum out of range: 2147483648"},
    {"count_wrapping_to_2", "com.velora.node.offlinecam", markedSettings, 3, 4294967298u, true, 0,
     "fastmessage reply ICPNum out of range: 4294967298"},
    {"status_2", "com.velora.node.offlinecam", markedSettings, 2, 2, true, 0,
     "fastmessage status: 2"},
    {"count_missing", "com.velora.node.offlinecam", markedSettings, 3, std::nullopt, true, 0,
     "fastmessage reply has no ICPNum"},
    {"count_text", "com.velora.node.offlinecam", markedSettings, 3, "2", true, 0,
     "fastmessage reply ICPNum is not a count: \"2\""},
    {"count_negative", "com.velora.node.offlinecam", markedSettings, 3, -1, true, 0,
     "fastmessage reply ICPNum is not a count: -1"},
    {"count_fraction", "com.velora.node.offlinecam", markedSettings, 3, 2.5, true, 0,
     "fastmessage reply ICPNum is not a count: 2.5"},
    {"marked_false", "com.velora.node.offlineoff", markedSettings, 3, 2, false, 0, nullptr},
    {"category_not_listed", "com.velora.node.offlineother", markedSettings, 3, 2, false, 0,
     "json parse tag: offlineother failed"},
    {"settings_empty", "com.velora.node.offlineother", emptySettings, 3, 2, true, 2, nullptr},
    {"offline_before_last_dot", "com.offline.node.cam", emptySettings, 3, 2, false, 0, nullptr},
    {"no_dot", "offlinecam", emptySettings, 3, 2, false, 0, nullptr},
    {"upper_case", "com.velora.node.Offlinecam", emptySettings, 3, 2, false, 0, nullptr},
};

class ResourceReport : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // Responders, recorded requests and captured lines are shared by the whole process, so
        // leftovers from an earlier test would change the counts here.
        fastmessage::clearResponders();
        fastmessage::clearRecordedRequests();
        qvdebug::LogCapture::instance().reset();
    }
    void TearDown() override { fastmessage::clearResponders(); }
};

TEST_P(ResourceReport, QueryAndPayload) {
    const Case& c = GetParam();
    const uint32_t status = c.status;
    const std::optional<nlohmann::json> icpNum = c.icpNum;
    // The responder holds its own copies of the status and the count instead of a reference to the
    // row.
    fastmessage::setResponder(kService, [status, icpNum](const fastmessage::message_arguments_t_&) {
        fastmessage::ServiceReply reply;
        reply.status = status;
        // An absent value leaves the member out of the reply altogether, which is a different case
        // from a null or zero count.
        if (icpNum) reply.args.set("ICPNum", *icpNum);
        return reply;
    });
    // Built first, so that its own file messages are out of the way.
    c.settings();
    qvdebug::LogCapture::instance().reset();

    qvtest::FakeHost host;
    const QvaNodeInterface ni = host.nodeInterface();
    // The clock is read before and after the two calls, so the time stamp in the payload can be
    // bounded without being known.
    const uint64_t before = hostClock();
    HWResourceCountInfo info;
    hwres::getHWResourceCountInfo("Y2YSplitInstance0", c.componentName, kIPEFeature,
                                  kICPNumRequest, kICPNumKey, info, c.settings);
    // The record goes from the query straight into the report. Rejected replies leave a count of 0
    // in it, and a count of 0 sends nothing.
    hwres::updateResourceCountToQvhal(ni, "Y2YSplitInstance0", info, ADJUST_TYPE_REPORT);
    const uint64_t after = hostClock();

    const auto requests = fastmessage::recordedRequests();
    if (c.requested) {
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].service, kService);
        EXPECT_EQ(requests[0].args.json(), nlohmann::json({{"type", "getICPNum"}}));
        // The request has to be synchronous, because the record is used as soon as the query
        // returns.
        EXPECT_EQ(requests[0].sync, fastmessage::MESSAGE_SYNC);
    } else {
        EXPECT_TRUE(requests.empty());
    }

    const auto events = host.events();
    if (c.reportedCount == 0) {
        EXPECT_TRUE(events.empty());
    } else {
        ASSERT_EQ(events.size(), 1u);
        const qvtest::HostEvent& e = events[0];
        EXPECT_EQ(e.call, qvtest::HostCall::Result);
        EXPECT_EQ(e.type, 0x82u);
        EXPECT_EQ(e.frameNum, 0u);
        EXPECT_EQ(e.fwkFrameNum, 0u);
        EXPECT_EQ(e.timeStamp, 0);
        EXPECT_EQ(e.resultMetadata, nullptr);
        ASSERT_EQ(e.payload.size(), 48u);
        // Starts from zeros, so bytes not filled in below, padding included, must be zero in the
        // payload too.
        uint8_t expected[48] = {};
        const uint32_t words[] = {1, 1, 3};  // type value, alternative index, adjust type
        // The three words land at offsets 8, 12 and 16. The count goes to offset 32 and the time
        // stamp to offset 24.
        std::memcpy(expected + 8, words, sizeof(words));
        std::memcpy(expected + 32, &c.reportedCount, 4);
        uint64_t time = 0;
        std::memcpy(&time, e.payload.data() + 24, 8);
        EXPECT_GE(time, before);
        EXPECT_LE(time, after);
        // The time cannot be predicted, so after the range check the payload's own value is put
        // into the expected bytes and the whole 48 can be compared at once.
        std::memcpy(expected + 24, &time, 8);
        EXPECT_EQ(0, std::memcmp(expected, e.payload.data(), 48));
    }

    bool sawError = false;
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        if (line.level != 'E') continue;
        // Matches by prefix, so a row may give just the beginning of the line.
        if (c.error != nullptr && line.text.rfind(c.error, 0) == 0) {
            sawError = true;
            if (std::string(c.error).rfind("fastmessage", 0) == 0) {
                EXPECT_EQ(line.group, 0x40u);
            }
        } else if (line.text.rfind("chiofflinesetting", 0) != 0) {
            // Error lines other than the expected one fail the test, except those starting with
            // chiofflinesetting, which come from reading the settings.
            ADD_FAILURE() << "unexpected error: " << line.text;
        }
    }
    EXPECT_EQ(sawError, c.error != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResourceReport, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ResourceReport, QueryNotRunLeavesTheCallersRecord) {
    HWResourceCountInfo info;
    // The type and the count 77 are markers: a component marked false must leave both as the
    // caller set them instead of resetting them.
    info.type = HW_CONTEXT_NONE;
    info.count = 77;
    hwres::getHWResourceCountInfo("n", "com.velora.node.offlineoff", kIPEFeature, kICPNumRequest,
                                  kICPNumKey, info, markedSettings);
    EXPECT_EQ(info.type.index(), 0u);
    EXPECT_EQ(info.count, 77u);
}

TEST_F(ResourceReport, UnknownFeatureIsReportedAsInstanceTypeZero) {
    fastmessage::setResponder(kService, [](const fastmessage::message_arguments_t_&) {
        fastmessage::ServiceReply reply;
        reply.status = 3;
        reply.args.set("ICPNum", 2);
        return reply;
    });
    qvtest::FakeHost host;
    HWResourceCountInfo info;
    // BPSFeature has no row in the type table. The query still runs and the count is still sent,
    // but the type falls back to value 0.
    hwres::getHWResourceCountInfo("n", "a.offlinex", "BPSFeature", kICPNumRequest, kICPNumKey,
                                  info, emptySettings);
    hwres::updateResourceCountToQvhal(host.nodeInterface(), "n", info, ADJUST_TYPE_REPORT);

    const auto events = host.events();
    ASSERT_EQ(events.size(), 1u);
    uint32_t words[2] = {};
    std::memcpy(words, events[0].payload.data() + 8, sizeof(words));
    EXPECT_EQ(words[0], 0u);
    // The alternative index stays 1, so the payload still says instance type even though the
    // type's value is 0.
    EXPECT_EQ(words[1], 1u);
    bool logged = false;
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        logged |= line.text == "jsonType:BPSFeature not found in HWJsonToTypeMap";
    }
    EXPECT_TRUE(logged);
}

TEST_F(ResourceReport, NothingSentWithoutResultWordOrPositiveCount) {
    qvtest::FakeHost host;
    HWResourceCountInfo info;
    info.type = HW_INSTANCE_IPE;
    info.count = 2;
    // The host interface is built without its result word here. The record itself is valid, with a
    // count of 2, so the missing word alone stops the report.
    hwres::updateResourceCountToQvhal(host.nodeInterface(qvtest::kWordResult), "n", info,
                                      ADJUST_TYPE_REPORT);
    // This value is above zero as unsigned but is -2147483648 when read as an int32, so it must
    // count as not positive.
    info.count = 0x80000000u;  // negative as a signed count
    hwres::updateResourceCountToQvhal(host.nodeInterface(), "n", info, ADJUST_TYPE_REPORT);
    EXPECT_TRUE(host.events().empty());
}

TEST_F(ResourceReport, ServiceWithoutResponderIsNotSuccess) {
    qvtest::FakeHost host;
    HWResourceCountInfo info;
    hwres::getHWResourceCountInfo("n", "a.offlinex", kIPEFeature, kICPNumRequest, kICPNumKey, info,
                                  emptySettings);
    // The request is made and recorded even though nothing answers it. The status then reads 0,
    // which is not the 3 that the accepted replies carry.
    EXPECT_EQ(fastmessage::recordedRequests().size(), 1u);
    EXPECT_EQ(info.count, 0u);
    bool logged = false;
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        logged |= line.text == "fastmessage status: 0";
    }
    EXPECT_TRUE(logged);
}

TEST_F(ResourceReport, DelayedReplyIsAwaited) {
    fastmessage::setResponder(kService, [](const fastmessage::message_arguments_t_&) {
        fastmessage::ServiceReply reply;
        reply.status = 3;
        reply.args.set("ICPNum", 5);
        // The delay makes an early return visible: the count is read right after the call, and it
        // can be 5 only if the call waited for the reply.
        reply.delay = std::chrono::milliseconds(30);
        return reply;
    });
    HWResourceCountInfo info;
    hwres::getHWResourceCountInfo("n", "a.offlinex", kIPEFeature, kICPNumRequest, kICPNumKey, info,
                                  emptySettings);
    EXPECT_EQ(info.count, 5u);
    EXPECT_EQ(info.type.index(), 1u);
}

}  // namespace
