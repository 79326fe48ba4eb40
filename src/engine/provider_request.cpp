/*
 * Sends one prompt pair to the configured provider and delivers the answer piece by piece.
 * stream_provider_answer drives the work: build_provider_request chooses the wire format and waits
 * for a successful response head, then TextStream::next pulls events and applies the matching
 * decoding rule. Failures travel as ProviderError up to stream_provider_answer, which converts
 * them with map_provider_error.
 */
#include "engine/provider_request.hpp"

#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "base/text.hpp"
#include "engine/anthropic.hpp"

namespace sv::engine {

namespace {

// A configured base_url replaces the whole value, version segment included, because
// "/chat/completions" and "/models/" are appended directly to the base.
constexpr std::string_view kOpenAiBase = "https://api.openai.com/v1";
constexpr std::string_view kGeminiBase = "https://generativelanguage.googleapis.com/v1beta";
constexpr std::string_view kAnthropicBase = "https://api.anthropic.com";

// The model is one path segment: "/", "?", "#" or "%" in it must not change
// where the request goes.
std::string path_segment(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15 below. "/" is 0x2F, which
    // splits into 2 and 15 and is written as "%2F".
    auto b = static_cast<unsigned char>(c);
    bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

HttpRequest json_post(std::string url, std::vector<HttpHeader> headers, const Json& body) {
  HttpRequest r;
  r.method = HttpMethod::Post;
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.headers.push_back({"Content-Type", "application/json"});
  r.body = dump_compact(body);
  return r;
}

}  // namespace

// owner_ is declared before events_, so on destruction the response goes first and the client it
// may depend on goes last.
TextStream::TextStream(HttpResponse response, EventRule rule, std::shared_ptr<HttpClient> owner)
    : owner_(std::move(owner)), events_(std::move(response)), rule_(rule) {}

asio::awaitable<std::optional<TextStream::Item>> TextStream::next() {
  // One call may consume several events, since those without text are passed over until a piece,
  // an error or the end of the body turns up.
  while (auto event = co_await events_.next()) {
    if (!*event) co_return Item(err(ProviderError::invalid_stream(std::move(*event).error())));
    auto text = rule_(**event);
    if (!text) co_return Item(err(ProviderError::invalid_stream(std::move(text).error())));
    if (*text && !(*text)->empty()) co_return Item(std::move(**text));
  }
  co_return std::nullopt;
}

std::string resolve_base_url(const ProviderConfig& config) {
  // Views either the caller's config or a constant, and is copied into a string only on return.
  std::string_view base;
  if (config.base_url && !text::is_blank(*config.base_url)) {
    base = *config.base_url;
  } else {
    switch (config.provider) {
      case Provider::OpenAi:
        base = kOpenAiBase;
        break;
      case Provider::Gemini:
        base = kGeminiBase;
        break;
      case Provider::Anthropic:
        base = kAnthropicBase;
        break;
    }
  }
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // With the slashes gone, "host/v1//" becomes "host/v1", and the paths appended by the callers
  // start with exactly one.
  return std::string(base);
}

HttpRequest openai_request(const ProviderConfig& config, const Prompts& prompts) {
  Json body = Json::object();
  body["model"] = config.model;
  body["stream"] = true;
  body["messages"] = Json::array({
      Json{{"role", "system"}, {"content", prompts.system}},
      Json{{"role", "user"}, {"content", prompts.user}},
  });
  return json_post(resolve_base_url(config) + "/chat/completions",
                   {{"Authorization", "Bearer " + config.api_key}}, body);
}

HttpRequest gemini_request(const ProviderConfig& config, const Prompts& prompts) {
  Json body = Json::object();
  body["systemInstruction"] = Json{{"parts", Json::array({Json{{"text", prompts.system}}})}};
  body["contents"] =
      Json::array({Json{{"role", "user"}, {"parts", Json::array({Json{{"text", prompts.user}}})}}});
  // Caps the length of the answer; openai_request sends no such limit.
  body["generationConfig"] = Json{{"maxOutputTokens", 4096}};
  // A ":" in the model is encoded as "%3A", so the method suffix after it stays separate. The key
  // travels in a header and is not part of the URL.
  std::string url =
      resolve_base_url(config) + "/models/" + path_segment(config.model) + ":streamGenerateContent?alt=sse";
  return json_post(std::move(url), {{"x-goog-api-key", config.api_key}}, body);
}

asio::awaitable<Result<TextStream, ProviderError>> build_provider_request(HttpClient& client,
                                                                          const ProviderConfig& config,
                                                                          const Prompts& prompts,
                                                                          ProviderCallOptions options) {
  if (config.provider == Provider::Anthropic) {
    co_return co_await anthropic_messages(client.options(), config, prompts, options.retry_delay);
  }
  // Anthropic has already returned, so anything that is not OpenAI is treated as Gemini from here
  // on. A further provider needs its own branch before this line.
  const bool openai = config.provider == Provider::OpenAi;
  // A named request: g++ 12 destroys a conditional temporary of a co_await
  // expression twice.
  HttpRequest request = openai ? openai_request(config, prompts) : gemini_request(config, prompts);
  auto response = co_await client.send(std::move(request));
  if (!response) co_return err(ProviderError::network(std::move(response).error().message));
  // The error keeps only the status; the body of a refused request is not read here.
  if (!is_success_status(response->status())) co_return err(ProviderError::http(response->status()));
  co_return TextStream(std::move(*response), openai ? openai_event_text : gemini_event_text);
}

asio::awaitable<Result<void, AppError>> stream_provider_answer(
    HttpClient& client, const ProviderConfig& config, const Prompts& prompts, ProviderCallOptions options,
    const std::function<void(const std::string&)>& on_piece) {
  auto stream = co_await build_provider_request(client, config, prompts, options);
  if (!stream) co_return err(map_provider_error(stream.error()));
  // Pieces handed over before an error are not taken back, so a caller can hold partial text when
  // this returns a failure.
  while (auto item = co_await stream->next()) {
    if (!*item) co_return err(map_provider_error(item->error()));
    on_piece(**item);
  }
  co_return Result<void, AppError>();
}

AppError map_provider_error(const ProviderError& error) {
  switch (error.kind) {
    case ProviderError::Kind::Network:
      return {ErrorCode::Network, "không kết nối được nhà cung cấp AI: " + error.text};
    case ProviderError::Kind::Http: {
      // Default for statuses not singled out below: 500 and 302 both stay UpstreamError, while 403
      // becomes InvalidApiKey.
      ErrorCode code = ErrorCode::UpstreamError;
      if (error.status == 401 || error.status == 403) code = ErrorCode::InvalidApiKey;
      if (error.status == 429) code = ErrorCode::RateLimited;
      return {code, "nhà cung cấp AI trả lỗi HTTP " + std::to_string(error.status)};
    }
    case ProviderError::Kind::InvalidStream:
      break;
  }
  return {ErrorCode::UpstreamError, "dữ liệu stream không hợp lệ: " + error.text};
}

}  // namespace sv::engine
