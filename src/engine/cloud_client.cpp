/*
 * Carries AI requests to the cloud service under a device token and turns its replies into text
 * pieces, a model name or an AppError. cloud_stream goes through send_authorized, which takes the
 * token from ensure_device_token, and that registers the device when no token is cached. The reply
 * is then read event by event until a closing event, an error or the end of the stream. The cached
 * token is the state that requests share, and after construction it is read and written under
 * token_lock_. Replies without a 2xx status are turned into errors by read_error_body.
 */
#include "engine/cloud_client.hpp"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "engine/api_key_store.hpp"
#include "engine/event_stream.hpp"
#include "engine/provider_request.hpp"

namespace sv::engine {

namespace {

std::string bearer(std::string_view token) {
  std::string value = "Bearer ";
  value += token;
  return value;
}

// Valid JSON that is not an object, such as an array or a bare string, fails here, so the callers
// can look up fields without checking the type first.
Result<Json> parse_object(std::string_view body) {
  SV_TRY_ASSIGN(Json value, parse_json_strict(body));
  if (!value.is_object()) return err("expected an object");
  return value;
}

// Fails unless both fields are strings and the code is a known word. error_from_reply takes that
// failure as a sign to describe the HTTP status instead.
Result<AppError> decode_error_body(std::string_view body) {
  SV_TRY_ASSIGN(Json value, parse_object(body));
  JsonFields fields(value);
  SV_TRY_ASSIGN(std::string word, fields.string("code"));
  SV_TRY_ASSIGN(std::string message, fields.string("message"));
  auto code = parse_error_code(word);
  if (!code) return err("unknown error code");
  return AppError{*code, std::move(message)};
}

// A file that is missing, unreadable, not UTF-8 or blank gives none. Trimming drops a line end
// after the token, which would otherwise end up in the Authorization header.
std::optional<std::string> read_legacy_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reading to the end of the file does not set bad(), so this catches real read errors only.
  if (in.bad() || !text::is_valid_utf8(content)) return std::nullopt;
  auto token = text::trim(content);
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

}  // namespace

// ---- records ----------------------------------------------------------------

std::string ai_request_body(const PromptRequest& request) {
  Json body = Json::object();
  body["text"] = request.text;
  // An absent language or model is sent as an explicit null, so the body has the same four keys
  // for every request.
  body["source_lang"] = request.source_lang ? Json(*request.source_lang) : Json(nullptr);
  body["target_lang"] = request.target_lang;
  body["model"] = request.model ? Json(*request.model) : Json(nullptr);
  return dump_compact(body);
}

Result<std::string> decode_device_registration(std::string_view body) {
  SV_TRY_ASSIGN(Json value, parse_object(body));
  JsonFields fields(value);
  // The device id is required but not kept: the token carries it.
  SV_TRY(fields.string("device_id"));
  return fields.string("token");
}

// An error reported by the service is a successful decode: it comes back as a StreamEvent holding
// an AppError. The error side of the result is for data that cannot be understood, so callers must
// check both.
Result<StreamEvent, AppError> decode_stream_event(std::string_view data) {
  auto parsed = parse_json_strict(data);
  if (!parsed) return err(AppError{ErrorCode::Internal, std::move(parsed).error()});
  const Json& value = *parsed;
  if (value.is_object()) {
    JsonFields fields(value);
    // The order of these tests decides between overlapping shapes: {"text": "Hi", "model": "m"}
    // counts as a delta, and its model is ignored.
    if (auto text = fields.string("text")) return StreamEvent(StreamDelta{std::move(*text)});
    if (auto model = fields.string("model")) return StreamEvent(StreamDone{std::move(*model)});
    auto code = fields.string("code");
    auto message = fields.string("message");
    // An error event with an unknown code word, or without one of the two fields, falls through to
    // the shape error below.
    if (code && message) {
      if (auto word = parse_error_code(*code)) return StreamEvent(AppError{*word, std::move(*message)});
    }
  }
  return err(AppError{ErrorCode::Internal, std::string(kNoStreamEventShape)});
}

// Codes without a case of their own, such as 306 and 418, get the default text, so the result is
// never empty.
std::string_view http_reason_phrase(uint16_t status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Content";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

// An error record in the body wins over the status. Without one, 503 becomes UpstreamError with
// "server returned HTTP 503 Service Unavailable", while 500 becomes Internal.
AppError error_from_reply(uint16_t status, const Result<std::string, HttpError>& body) {
  if (body) {
    if (auto described = decode_error_body(*body)) return std::move(described).value();
  }
  const bool upstream = status == 502 || status == 503 || status == 504;
  std::string message = "server returned HTTP " + std::to_string(status) + " ";
  message += http_reason_phrase(status);
  return AppError{upstream ? ErrorCode::UpstreamError : ErrorCode::Internal, std::move(message)};
}

// Splits at the last dot, so "a.b.c" gives "a.b". A token with no dot, or with its only dot in
// front, such as ".c", gives none.
std::optional<std::string> device_id_of(std::string_view token) {
  auto dot = token.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(token.substr(0, dot));
}

AppError network_error(const HttpError& e) { return AppError{ErrorCode::Network, e.message}; }

// A reply whose body cannot be read or decoded is reported under the Network code, like a request
// that got no response.
AppError undecodable_body_error(std::string_view detail) {
  return AppError{ErrorCode::Network, "could not decode the reply body: " + std::string(detail)};
}

// ---- the device token -------------------------------------------------------

std::optional<std::string> load_device_token(platform::CredentialStore* credentials,
                                             const std::filesystem::path& data_dir) {
  if (credentials) {
    // Any read failure, not just a missing entry, leads on to the legacy file. A stored token is
    // returned as it is, without the trimming and UTF-8 check that the file's content gets.
    auto stored = key_entry(*credentials, kDeviceTokenEntry).read();
    if (stored) return std::move(stored).value();
  }
  const auto file = data_dir / kLegacyTokenFile;
  auto token = read_legacy_file(file);
  if (!token) return std::nullopt;
  // The file goes only once the store holds the token, so a store that
  // cannot take it now loses nothing.
  if (credentials && key_entry(*credentials, kDeviceTokenEntry).write(*token)) {
    std::error_code ec;
    // The error_code overload keeps a failed delete from throwing. A file left behind does no harm
    // to the result, since the store is asked first on the next load.
    std::filesystem::remove(file, ec);
  }
  return token;
}

// This relies on options_ being declared before token_: members are initialised in declaration
// order, so the token is moved out of options that are already filled. Afterwards token_ is the
// one to read, not options_.token.
CloudClient::CloudClient(Options options) : options_(std::move(options)), token_(std::move(options_.token)) {}

asio::awaitable<Result<std::string, AppError>> CloudClient::ensure_device_token(bool force) {
  // Held across the registration, so tasks without a token wait for it.
  auto guard = co_await token_lock_.lock();
  // Checked only once the lock is held, so a task that waited through another's registration finds
  // that token here and does not register again.
  if (token_ && !force) co_return *token_;
  auto token = co_await register_device();
  if (!token) co_return token;
  // Saving comes before caching, but store_token only logs a failure, so the new token is cached
  // and returned either way.
  store_token(*token);
  token_ = *token;
  co_return token;
}

asio::awaitable<std::optional<std::string>> CloudClient::device_id() {
  // Waits for a registration in progress, so the id belongs to the token that results from it.
  auto guard = co_await token_lock_.lock();
  if (!token_) co_return std::nullopt;
  co_return device_id_of(*token_);
}

asio::awaitable<Result<HttpResponse, AppError>> CloudClient::send(HttpRequest request) {
  // A response with any status counts as success here; callers have to check the status
  // themselves.
  auto response = co_await options_.http->send(std::move(request));
  if (!response) co_return err(network_error(response.error()));
  co_return std::move(response).value();
}

asio::awaitable<Result<HttpResponse, AppError>> CloudClient::send_authorized(
    const std::function<HttpRequest(std::string_view token)>& build) {
  SV_CO_TRY_ASSIGN(std::string token, co_await ensure_device_token(false));
  // The request is built afresh for each attempt, because sending consumes it and the second one
  // needs the new token. `build` must therefore be able to run twice.
  SV_CO_TRY_ASSIGN(HttpResponse first, co_await send(build(token)));
  // Replies with other statuses, errors included, go back with their body still unread, so the
  // caller can stream or decode it.
  if (first.status() != 401) co_return std::move(first);
  // The token was refused (expired or revoked): register anew, once.
  SV_CO_TRY_ASSIGN(token, co_await ensure_device_token(true));
  auto second = co_await send(build(token));
  // The refused reply is given up without reading its body. A failed registration returns its own
  // error above, in place of the 401.
  first.cancel();
  co_return second;
}

HttpRequest CloudClient::authorized_get(std::string_view path, std::string_view token) const {
  HttpRequest request;
  request.method = HttpMethod::Get;
  request.url = options_.base_url;
  request.url += path;
  request.headers.push_back({"Authorization", bearer(token)});
  request.timeout = options_.request_timeout;
  return request;
}

// Uses plain send, not send_authorized: ensure_device_token calls this while holding token_lock_,
// and send_authorized would ask for that same lock and wait forever.
asio::awaitable<Result<std::string, AppError>> CloudClient::register_device() {
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = options_.base_url + "/v1/devices";
  request.timeout = options_.request_timeout;
  SV_CO_TRY_ASSIGN(HttpResponse response, co_await send(std::move(request)));
  if (!is_success_status(response.status())) co_return err(co_await read_error_body(response));
  // The body is read in full before decoding, and a failure in either step leaves the caller
  // without a token, so nothing is stored or cached.
  auto body = co_await response.read_body();
  if (!body) co_return err(undecodable_body_error(body.error().message));
  auto token = decode_device_registration(*body);
  if (!token) co_return err(undecodable_body_error(token.error()));
  co_return std::move(token).value();
}

void CloudClient::store_token(const std::string& token) {
  if (!options_.credentials) {
    log::line("Không lưu được token thiết bị: no credential store");
    return;
  }
  auto stored = key_entry(*options_.credentials, kDeviceTokenEntry).write(token);
  // The token is still used for this run; the next run registers again.
  if (!stored) log::line("Không lưu được token thiết bị: " + stored.error().message);
}

// ---- requests ---------------------------------------------------------------

HttpRequest ai_http_request(std::string url, std::string_view token, const PromptRequest& request) {
  HttpRequest out;
  out.method = HttpMethod::Post;
  out.url = std::move(url);
  out.headers.push_back({"Authorization", bearer(token)});
  out.headers.push_back({"Content-Type", "application/json"});
  out.body = ai_request_body(request);
  // The answer streams as long as it flows; its request's cancel ends it.
  out.timeout = std::chrono::milliseconds(0);
  return out;
}

// The body's result is passed on even when reading failed, so the status alone still yields an
// error. The response is held by reference and must stay alive until this completes.
asio::awaitable<AppError> read_error_body(HttpResponse& response) {
  auto body = co_await response.read_body();
  co_return error_from_reply(response.status(), body);
}

// The client, the request and `on_delta` are held by reference across every suspension, so the
// caller must keep them alive until the coroutine finishes.
asio::awaitable<Result<std::string, AppError>> cloud_stream(
    CloudClient& client, const PromptRequest& request, Task task,
    const std::function<void(std::string_view piece)>& on_delta) {
  const std::string url = client.base_url() + "/v1/ai/" + std::string(task_word(task));
  // Capturing by reference is fine for the retry too: send_authorized is awaited right here, so
  // `url` and `request` outlive both calls of the lambda.
  SV_CO_TRY_ASSIGN(HttpResponse response, co_await client.send_authorized([&](std::string_view token) {
    return ai_http_request(url, token, request);
  }));
  if (!is_success_status(response.status())) co_return err(co_await read_error_body(response));

  EventStream events(std::move(response));
  // An empty item means the stream has ended, while an item holding an error means reading it
  // failed. The first ends the loop and the second returns from inside it.
  while (auto item = co_await events.next()) {
    if (!*item) co_return err(AppError{ErrorCode::Network, std::move(*item).error()});
    auto event = decode_stream_event((*item)->data);
    // One undecodable event ends the whole request; it is not skipped.
    if (!event) co_return err(std::move(event).error());
    if (auto* delta = std::get_if<StreamDelta>(&*event)) {
      // Runs between two reads, so the next event is not fetched until the callback returns.
      on_delta(delta->text);
    } else if (auto* done = std::get_if<StreamDone>(&*event)) {
      // What follows the closing event is not read: dropping the stream
      // closes it.
      co_return std::move(done->model);
    } else {
      co_return err(std::get<AppError>(std::move(*event)));
    }
  }
  // Only a closing event makes the answer complete. If "Hel" and "lo" arrive and the stream then
  // ends, `on_delta` has had both pieces, yet the result is an error, so callers must not take
  // delivered text for success.
  co_return err(AppError{ErrorCode::Network, std::string(kStreamEndedEarly)});
}

}  // namespace sv::engine
