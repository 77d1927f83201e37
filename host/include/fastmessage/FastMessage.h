// Client of the HAL's message service: a request names a service, carries a
// JSON object of arguments and answers a shared future of the reply.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace fastmessage {

// Request or reply arguments: the members of one JSON object.
class message_arguments_t_ {
public:
    message_arguments_t_() : mJson(nlohmann::json::object()) {}
    explicit message_arguments_t_(nlohmann::json members) : mJson(std::move(members)) {}

    template <typename T>
    void set(const std::string& key, const T& value) {
        mJson[key] = value;
    }

    // Throws the JSON library's exception when the member is missing or does
    // not convert to T. T = nlohmann::json answers the member as it is.
    template <typename T>
    T get(const std::string& key) const {
        return mJson.at(key).template get<T>();
    }

    bool contains(const std::string& key) const { return mJson.contains(key); }
    const nlohmann::json& json() const { return mJson; }

private:
    nlohmann::json mJson;
};

// Whether the caller waits for the reply.
enum message_sync_t_ : uint32_t {
    MESSAGE_ASYNC = 0,
    MESSAGE_SYNC = 1,
};

struct message_response_t_ {
    uint32_t status = 0;
    message_arguments_t_ args;
};

std::shared_future<message_response_t_> request(const std::string& service,
                                                const message_arguments_t_& args,
                                                const message_sync_t_& sync);

}  // namespace fastmessage
