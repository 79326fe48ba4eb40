#pragma once
// Serves the embedded front-end files to the web views from the scheme
// "sorvane-ui" (never "sorvane", which is the deep-link scheme), with their
// MIME types and the content security policy as a response header.

#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "config/context.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace sv::platform::linux_desktop {

inline constexpr std::string_view kPageScheme = "sorvane-ui";
inline constexpr std::string_view kPageHost = "app";

// The address a window loads for its configured page ("index.html").
std::string page_address(std::string_view page);
// Whether an address is one of our pages (scheme and host, case as written
// by WebKit, which lower-cases both).
bool is_local_page(std::string_view uri);

struct ServedFile {
  std::shared_ptr<const std::string> body;
  std::string mime_type;
  std::string policy;  // the Content-Security-Policy header value
};

// The policy for one file: the configured policy, and for a page the
// script hashes of the asset table in its script directive.
std::string page_policy(std::string_view csp, std::span<const std::string> script_hashes);

Result<std::string> brotli_decode(std::span<const uint8_t> stored, size_t served_size);

class PageAssets {
 public:
  explicit PageAssets(const config::Context& context) : context_(context) {}
  // The file at `path` of host "app"; fails for any other host or path.
  // Decoded once and kept.
  Result<ServedFile> serve(std::string_view host, std::string_view path);

 private:
  const config::Context& context_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> decoded_;
};

// Registers the scheme on the context (secure, CORS-enabled) with `assets`
// answering its requests; `assets` must outlive the context.
void register_page_scheme(WebKitWebContext* context, PageAssets& assets);

}  // namespace sv::platform::linux_desktop
