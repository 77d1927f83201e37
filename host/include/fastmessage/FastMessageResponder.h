// The service side of the message-service stand-in, for tests and qvhost.
//
// A service answers from the responder installed for it. A request to a
// service without one answers kStatusNoService at once with no arguments, so
// a run without a responder reports nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fastmessage/FastMessage.h"

namespace fastmessage {

constexpr uint32_t kStatusNoService = 0;

struct ServiceReply {
    uint32_t status = kStatusNoService;
    message_arguments_t_ args;
    // The future becomes ready this long after the request.
    std::chrono::milliseconds delay{0};
};

// Called on the requesting thread, outside the stand-in's lock.
using Responder = std::function<ServiceReply(const message_arguments_t_& args)>;

// Installs the responder of one service; an empty one removes it.
void setResponder(const std::string& service, Responder responder);
void clearResponders();

struct RequestRecord {
    std::string service;
    message_arguments_t_ args;
    message_sync_t_ sync = MESSAGE_ASYNC;
};

// Every request so far, in order (answered or not).
std::vector<RequestRecord> recordedRequests();
void clearRecordedRequests();

}  // namespace fastmessage
