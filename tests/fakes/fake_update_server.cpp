/*
 * Serves an update manifest and its package as routes of an HTTPS FakeHttpServer. publish() sets
 * both, with the manifest's url leading to the package, and the counters filter the server's
 * recorded requests.
 */
#include "fakes/fake_update_server.hpp"

#include "base/json.hpp"

namespace sv::fakes {

FakeUpdateServer::FakeUpdateServer() : server_(loopback_tls_files()) {}
FakeUpdateServer::FakeUpdateServer(int port) : server_(loopback_tls_files(), port) {}

// The signature goes in as given, unchecked, so a test can offer a wrong one.
std::string FakeUpdateServer::manifest_json(const std::string& version, const std::string& url,
                                            const std::string& signature) {
  Json entry = Json::object();
  entry["url"] = url;
  entry["signature"] = signature;
  Json manifest = Json::object();
  manifest["version"] = version;
  manifest["notes"] = "Sửa lỗi";
  manifest["pub_date"] = "2026-12-31T10:00:00Z";
  manifest["platforms"] = Json::object();
  manifest["platforms"]["linux-x86_64"] = entry;
  return dump_compact(manifest);
}

// Replaces the manifest, but packages of other versions stay served, since each has its own path.
void FakeUpdateServer::publish(const std::string& version, const std::string& package,
                               const std::string& signature) {
  set_manifest(manifest_json(version, package_url(version), signature));
  server_.on("GET", package_path(version), text_reply(200, package, "application/octet-stream"));
}

void FakeUpdateServer::set_manifest(const std::string& text) {
  server_.on("GET", kManifestPath, text_reply(200, text));
}

// The path excludes the query, and requests count whatever status they got.
size_t FakeUpdateServer::manifest_requests() const {
  size_t n = 0;
  for (const auto& r : server_.requests()) n += r.path == kManifestPath;
  return n;
}

size_t FakeUpdateServer::package_requests() const {
  size_t n = 0;
  for (const auto& r : server_.requests()) n += r.path.starts_with("/packages/");
  return n;
}

}  // namespace sv::fakes
