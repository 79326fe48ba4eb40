// The fake update server as a program, for the end-to-end test. It serves
// the files under ROOT over HTTPS (the throw-away loopback certificate of
// tests/fakes/tls), read anew for every request, so a test changes what is
// offered by writing files: ROOT/download/latest.json and ROOT/packages/*.
// It prints its address and serves until SIGINT or SIGTERM.
//
//   fake_update_server --port N --root DIR

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "fakes/fake_update_server.hpp"
#include "fakes/stop_signals.hpp"

namespace {

int usage() {
  std::cerr << "usage: fake_update_server --port N --root DIR\n";
  return 2;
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
    std::filesystem::path file = root / std::filesystem::path(request.path).relative_path();
    std::ifstream in(file, std::ios::binary);
    if (request.path.find("..") != std::string::npos || !in) return sv::fakes::text_reply(404, "not found");
    return sv::fakes::text_reply(200, std::string(std::istreambuf_iterator<char>(in), {}),
                                 "application/octet-stream");
  });
  std::cout << server.http().url() << std::endl;

  stop.wait();
  return 0;
}
