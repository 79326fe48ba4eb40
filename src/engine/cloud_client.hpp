#pragma once
// The Sorvane cloud service client: the device token (kept in the credential
// store), the registration that issues it, the streamed AI answer and the
// reading of the service's error replies.
//
// Wire protocol, every URL being the base address followed by the path:
//   POST /v1/devices            no header, no body   -> {"device_id", "token"}
//   POST /v1/ai/<task>          bearer token, JSON   -> event stream of StreamEvent
//   GET  /v1/usage              bearer token         -> {"used_today", "daily_limit"}
//   GET  /v1/health             no header            -> not read
// Every other status than 2xx carries {"code", "message"}.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <asio/awaitable.hpp>

#include "base/result.hpp"
#include "engine/async_lock.hpp"
#include "engine/error_codes.hpp"
#include "engine/http_client.hpp"
#include "engine/prompts.hpp"
#include "platform/desktop.hpp"

namespace sv::engine {

// The device token's entry in the credential store.
inline constexpr std::string_view kDeviceTokenEntry = "device-token";
// Where an earlier install kept the token in plain text (read, moved into the
// store, deleted; never written).
inline constexpr std::string_view kLegacyTokenFile = "device_token";

inline constexpr std::string_view kStreamEndedEarly = "stream ended unexpectedly";
inline constexpr std::string_view kNoStreamEventShape =
    "data did not match any variant of untagged enum StreamEvent";

class CloudClient {
 public:
  struct Options {
    std::string base_url;  // no trailing "/"
    std::filesystem::path data_dir;
    std::shared_ptr<HttpClient> http;
    platform::CredentialStore* credentials = nullptr;
    std::optional<std::string> token;  // from load_device_token
    // Whole-request limit of registration, usage and health; the AI stream
    // has none (it stays open while it flows and is cancelled by its request).
    std::chrono::milliseconds request_timeout{30000};
  };

  explicit CloudClient(Options options);

  const std::string& base_url() const { return options_.base_url; }
  const std::filesystem::path& data_dir() const { return options_.data_dir; }
  HttpClient& http() const { return *options_.http; }
  std::chrono::milliseconds request_timeout() const { return options_.request_timeout; }

  // The token to use, registering the installation first when none is
  // cached or when `force` is set. Registrations are serialised: tasks that
  // start together without a token wait for the first one and share it. A
  // failed registration leaves the cached and the stored token as they were.
  asio::awaitable<Result<std::string, AppError>> ensure_device_token(bool force);

  // The part of the cached token before its last "."; none without a token
  // or when that part is empty. Never registers.
  asio::awaitable<std::optional<std::string>> device_id();

  // Sends a request through the cloud HTTP client; no response is a
  // "network" error.
  asio::awaitable<Result<HttpResponse, AppError>> send(HttpRequest request);
  // Sends the request `build` makes with the device token. After a 401 it
  // registers anew once and sends again, whatever the second status is.
  asio::awaitable<Result<HttpResponse, AppError>> send_authorized(
      const std::function<HttpRequest(std::string_view token)>& build);
  // A GET of base address + `path` with the bearer token and the
  // whole-request limit.
  HttpRequest authorized_get(std::string_view path, std::string_view token) const;

 private:
  asio::awaitable<Result<std::string, AppError>> register_device();
  void store_token(const std::string& token);

  Options options_;
  AsyncLock token_lock_;
  std::optional<std::string> token_;  // guarded by token_lock_
};

// The starting token: the credential store's, else the legacy file's (then
// moved into the store; the file is deleted only once the store holds it).
std::optional<std::string> load_device_token(platform::CredentialStore* credentials,
                                             const std::filesystem::path& data_dir);

// Answers one request in cloud mode. Every piece of the answer is handed to
// `on_delta` as soon as its event arrives; success is the model name of the
// closing event. A 401 leads to one new registration and one more try.
asio::awaitable<Result<std::string, AppError>> cloud_stream(
    CloudClient& client, const PromptRequest& request, Task task,
    const std::function<void(std::string_view piece)>& on_delta);

// One AI request: the bearer token, the JSON body, no whole-request limit.
HttpRequest ai_http_request(std::string url, std::string_view token, const PromptRequest& request);

// The error an error reply describes; never fails.
asio::awaitable<AppError> read_error_body(HttpResponse& response);

// ---- the records of the protocol ------------------------------------------

// {"text", "source_lang", "target_lang", "model"}, compact, in that order.
std::string ai_request_body(const PromptRequest& request);

// The token of a registration reply ({"device_id", "token"}, both required).
Result<std::string> decode_device_registration(std::string_view body);

struct StreamDelta {
  std::string text;
};
struct StreamDone {
  std::string model;
};
using StreamEvent = std::variant<StreamDelta, StreamDone, AppError>;
// One event's data: Delta, Done or Error, tried in that order. Data that is
// not JSON or fits no shape is an "internal" error.
Result<StreamEvent, AppError> decode_stream_event(std::string_view data);

// The error of a reply with `status` whose whole body is `body`; a body that
// could not be read counts as one that is not an error record.
AppError error_from_reply(uint16_t status, const Result<std::string, HttpError>& body);

// The reason phrase registered for a status, or "<unknown status code>".
std::string_view http_reason_phrase(uint16_t status);

std::optional<std::string> device_id_of(std::string_view token);

// "network" errors of the HTTP client.
AppError network_error(const HttpError& e);
AppError undecodable_body_error(std::string_view detail);

}  // namespace sv::engine
