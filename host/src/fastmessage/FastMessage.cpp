/*
 * Answers named requests inside the process through registered responder functions and records
 * every request. request() looks up the responder by name, runs it on the caller's thread and
 * wraps its reply in a shared future, which is ready at once or after the delay the reply asks
 * for. Responders and records share one lock.
 */
#include "fastmessage/FastMessage.h"

#include <map>
#include <mutex>
#include <thread>

#include "fastmessage/FastMessageResponder.h"

namespace fastmessage {

namespace {

struct Service {
    std::mutex lock;
    std::map<std::string, Responder> responders;
    std::vector<RequestRecord> requests;
};

Service& service() {
    static Service s;
    return s;
}

}  // namespace

void setResponder(const std::string& name, Responder responder) {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    if (responder) {
        s.responders[name] = std::move(responder);
    } else {
        // An empty function unregisters the name, so the map holds callable responders only.
        s.responders.erase(name);
    }
}

void clearResponders() {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    s.responders.clear();
}

std::vector<RequestRecord> recordedRequests() {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.requests;
}

// Leaves the responders registered; clearResponders() in turn leaves the records.
void clearRecordedRequests() {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.lock);
    s.requests.clear();
}

std::shared_future<message_response_t_> request(const std::string& name,
                                                const message_arguments_t_& args,
                                                const message_sync_t_& sync) {
    Service& s = service();
    Responder responder;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Recorded before the lookup, so requests without a responder are listed too.
        s.requests.push_back(RequestRecord{name, args, sync});
        auto it = s.responders.find(name);
        if (it != s.responders.end()) {
            // Copied so that it can run after the lock is released; a responder may then call
            // request() or setResponder() itself without deadlock, and replacing it meanwhile does
            // no harm.
            responder = it->second;
        }
    }

    // Without a responder this default reply is what the caller gets.
    ServiceReply reply;
    if (responder) {
        reply = responder(args);
    }
    message_response_t_ response{reply.status, std::move(reply.args)};

    if (reply.delay.count() <= 0) {
        std::promise<message_response_t_> ready;
        ready.set_value(std::move(response));
        return ready.get_future().share();
    }
    // The shared state of std::async waits for its task when the last future
    // goes, so no reply outlives its caller's interest (this library stays
    // loaded, so a thread still leaving it is harmless).
    const std::chrono::milliseconds delay = reply.delay;
    // The delay starts after the responder has returned: with 200 ms, request() comes back without
    // waiting, while get() blocks for about 200 ms.
    return std::async(std::launch::async,
                      [delay, response]() {
                          std::this_thread::sleep_for(delay);
                          return response;
                      })
        .share();
}

}  // namespace fastmessage
