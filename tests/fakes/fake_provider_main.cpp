// A fake OpenAI-style, Gemini or Anthropic server as a program, for the
// end-to-end tests. It prints its base address on the first line of standard
// output; on SIGINT or SIGTERM it prints "requests N" and then every
// violation its checks found, one a line, and ends.
//
//   fake_provider_server --api openai|gemini|anthropic --key KEY

#include <iostream>
#include <string>
#include <string_view>

#include "fakes/fake_providers.hpp"
#include "fakes/stop_signals.hpp"

namespace {

int usage() {
  std::cerr << "usage: fake_provider_server --api openai|gemini|anthropic --key KEY\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string api_name;
  std::string key;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view arg = argv[i];
    if (arg == "--api") {
      api_name = argv[i + 1];
    } else if (arg == "--key") {
      key = argv[i + 1];
    } else {
      return usage();
    }
  }
  sv::fakes::FakeApi api;
  if (api_name == "openai") {
    api = sv::fakes::FakeApi::OpenAi;
  } else if (api_name == "gemini") {
    api = sv::fakes::FakeApi::Gemini;
  } else if (api_name == "anthropic") {
    api = sv::fakes::FakeApi::Anthropic;
  } else {
    return usage();
  }
  if (key.empty() || argc % 2 == 0) return usage();

  sv::fakes::StopSignals stop;

  sv::fakes::FakeProviderServer server(api, key);
  std::cout << server.base_url() << std::endl;

  stop.wait();
  std::cout << "requests " << server.request_count() << "\n";
  for (const auto& line : server.violations()) std::cout << line << "\n";
  std::cout.flush();
  return 0;
}
