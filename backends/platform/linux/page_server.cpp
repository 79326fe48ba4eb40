/*
 * Serves the embedded pages to WebKit under a custom scheme. A request is split into host and
 * path, PageAssets looks the file up, decompresses it on first use and picks its content policy,
 * and the handler streams the shared body without copying it. The cache is guarded by a mutex and
 * its entries are immutable. The assets registered with the scheme have to outlive its use.
 */
#include "platform/linux/page_server.hpp"

#include <brotli/decode.h>
#include <webkit2/webkit2.h>

namespace sv::platform::linux_desktop {

std::string page_address(std::string_view page) {
  return std::string(kPageScheme) + "://" + std::string(kPageHost) + "/" + std::string(page);
}

bool is_local_page(std::string_view uri) {
  // The closing slash is part of the prefix, so a host that merely begins with the same text does
  // not match.
  std::string prefix = std::string(kPageScheme) + "://" + std::string(kPageHost) + "/";
  return uri.starts_with(prefix);
}

std::string page_policy(std::string_view csp, std::span<const std::string> script_hashes) {
  std::string policy(csp);
  if (script_hashes.empty()) return policy;
  std::string hashes;
  for (const auto& h : script_hashes) hashes += " " + h;
  // Hashes go into the script directive; without one, scripts fall under
  // default-src, whose 'self' a new script directive must keep.
  size_t at = policy.find("script-src");
  // The hashes go at the end of the directive: with the hash 'sha256-x', "script-src 'self';
  // img-src *" becomes "script-src 'self' 'sha256-x'; img-src *". If no semicolon follows, they go
  // at the end of the policy.
  if (at != std::string::npos) {
    size_t end = policy.find(';', at);
    policy.insert(end == std::string::npos ? policy.size() : end, hashes);
  } else {
    // The separator is added only where it is missing: "default-src 'self'" becomes "default-src
    // 'self'; script-src 'self' 'sha256-x'".
    if (!policy.empty() && policy.back() != ';') policy += ";";
    policy += " script-src 'self'" + hashes;
  }
  return policy;
}

Result<std::string> brotli_decode(std::span<const uint8_t> stored, size_t served_size) {
  std::string out(served_size, '\0');
  // Passed in as the room available and returned as the bytes written. Data that needs more room
  // makes the decoder fail, and data that yields less is caught by the size check.
  size_t size = served_size;
  auto rc =
      BrotliDecoderDecompress(stored.size(), stored.data(), &size, reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != served_size) return err("embedded file is damaged");
  return out;
}

Result<ServedFile> PageAssets::serve(std::string_view host, std::string_view path) {
  if (host != kPageHost) return err("not found");
  const config::EmbeddedAsset* asset = context_.asset(path);
  if (!asset) return err("not found");
  ServedFile file;
  file.mime_type = std::string(asset->mime_type);
  bool is_page = file.mime_type.starts_with("text/html");
  // Only HTML pages get the script hashes; other files carry the configured policy unchanged.
  file.policy = is_page ? page_policy(context_.csp, context_.script_hashes_all_pages) : context_.csp;
  // Held during decoding too, so two requests for the same file decode it once. A failed decode
  // stores nothing, and the next request tries again.
  std::lock_guard lock(mu_);
  auto found = decoded_.find(path);
  if (found != decoded_.end()) {
    file.body = found->second;
    return file;
  }
  auto body = brotli_decode(asset->brotli, asset->size);
  if (!body) return err(body.error());
  file.body = std::make_shared<const std::string>(std::move(body).value());
  decoded_.emplace(std::string(path), file.body);
  return file;
}

namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* assets = static_cast<PageAssets*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  // The host is copied because the parsed address that owns it is freed on the next line. An
  // address that cannot be parsed gives an empty host.
  std::string host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  if (parsed) g_uri_unref(parsed);
  auto file = assets->serve(host, path ? path : "");
  if (!file) {
    finish_not_found(request);
    return;
  }
  // A heap copy of the shared pointer keeps the body alive for as long as WebKit reads from it;
  // the free function deletes that copy once the last reference to the bytes is gone.
  auto* holder = new std::shared_ptr<const std::string>(file->body);
  GBytes* bytes = g_bytes_new_with_free_func(
      (*holder)->data(), (*holder)->size(),
      [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, holder);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, file->mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", file->policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only our own references: the response holds the stream and the stream holds the bytes,
  // so the body survives until WebKit has finished with it.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, PageAssets& assets) {
  std::string scheme(kPageScheme);
  // The null last argument means WebKit frees nothing when the registration ends; the assets stay
  // the caller's.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &assets, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marks the scheme as secure, so its pages do not count as insecure content, and the next call
  // lets it take part in CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace sv::platform::linux_desktop
