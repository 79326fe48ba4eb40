// The fake update server as a program, for the end-to-end test and the
// download benchmark. It serves the files under ROOT over HTTPS (the
// throw-away loopback certificate of tests/fakes/tls), read anew for every
// request and sent as they are read, so a test changes what is offered by
// writing files: ROOT/download/latest.json and ROOT/packages/*. Made-up
// bodies of any size, never held: /huge/length/N (N bytes with their
// length), /huge/chunked/N (chunked, no length) and /huge/lie/A/N (N bytes
// announced as A). It prints its address and serves until SIGINT or
// SIGTERM.
//
//   fake_update_server --port N --root DIR

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "fakes/fake_update_server.hpp"
#include "fakes/stop_signals.hpp"

namespace {

int usage() {
  std::cerr << "usage: fake_update_server --port N --root DIR\n";
  return 2;
}

// The reply of a /huge/ path, or a 404.
sv::fakes::Reply huge_reply(std::string_view path) {
  auto number = [](std::string_view text) {
    return static_cast<size_t>(std::strtoull(std::string(text).c_str(), nullptr, 10));
  };
  sv::fakes::Reply reply = sv::fakes::text_reply(200, "", "application/octet-stream");
  if (path.starts_with("/huge/length/")) {
    reply.huge_body_bytes = number(path.substr(13));
  } else if (path.starts_with("/huge/chunked/")) {
    reply.huge_body_bytes = number(path.substr(14));
    reply.huge_chunked = true;
  } else if (path.starts_with("/huge/lie/")) {
    path.remove_prefix(10);
    size_t slash = path.find('/');
    if (slash == std::string_view::npos) return sv::fakes::text_reply(404, "not found");
    reply.huge_announced_bytes = number(path.substr(0, slash));
    reply.huge_body_bytes = number(path.substr(slash + 1));
  }
  if (reply.huge_body_bytes == 0) return sv::fakes::text_reply(404, "not found");
  return reply;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::filesystem::path root;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view arg = argv[i];
    if (arg == "--port")
      port = std::atoi(argv[i + 1]);
    else if (arg == "--root")
      root = argv[i + 1];
    else
      return usage();
  }
  if (port <= 0 || root.empty()) return usage();

  sv::fakes::StopSignals stop;

  sv::fakes::FakeUpdateServer server(port);
  server.http().on_other([root](const sv::fakes::RecordedRequest& request) {
    if (request.path.starts_with("/huge/")) return huge_reply(request.path);
    std::filesystem::path file = root / std::filesystem::path(request.path).relative_path();
    std::error_code ec;
    if (request.path.find("..") != std::string::npos || !std::filesystem::is_regular_file(file, ec))
      return sv::fakes::text_reply(404, "not found");
    sv::fakes::Reply reply = sv::fakes::text_reply(200, "", "application/octet-stream");
    reply.body_file = file.string();
    return reply;
  });
  std::cout << server.http().url() << std::endl;

  stop.wait();
  return 0;
}
