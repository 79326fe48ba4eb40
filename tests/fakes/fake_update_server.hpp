#pragma once
// A fake update server over HTTPS on 127.0.0.1: the manifest at
// "/download/latest.json" and the published package at
// "/packages/sorvane-<version>". Statuses, redirects, stalls and huge bodies
// are scripted on the underlying server (`http()`).

#include <string>

#include "fakes/fake_http_server.hpp"

namespace sv::fakes {

inline constexpr const char* kManifestPath = "/download/latest.json";

class FakeUpdateServer {
 public:
  FakeUpdateServer();
  explicit FakeUpdateServer(int port);  // a fixed port (throws when taken)

  std::string manifest_url() const { return server_.url() + kManifestPath; }
  std::string package_path(const std::string& version) const { return "/packages/sorvane-" + version; }
  std::string package_url(const std::string& version) const { return server_.url() + package_path(version); }

  // Serves a manifest offering `version` for linux-x86_64 with `signature`,
  // and `package` at its address.
  void publish(const std::string& version, const std::string& package, const std::string& signature);
  // Serves this manifest text as is.
  void set_manifest(const std::string& text);

  // The manifest JSON that `publish` serves.
  static std::string manifest_json(const std::string& version, const std::string& url,
                                   const std::string& signature);

  FakeHttpServer& http() { return server_; }
  size_t manifest_requests() const;
  size_t package_requests() const;

 private:
  FakeHttpServer server_;
};

}  // namespace sv::fakes
