// The fake cloud service as a program, for trying Sorvane without the real
// service and for end-to-end tests. It prints its base address on the first
// line of standard output and serves until it gets SIGINT or SIGTERM.
//
//   fake_cloud_server [--daily-limit N] [--used-today N] [--gap-ms N] [--prefix /path]

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "fakes/fake_cloud.hpp"
#include "fakes/stop_signals.hpp"

namespace {

int usage() {
  std::cerr << "usage: fake_cloud_server [--daily-limit N] [--used-today N] [--gap-ms N] [--prefix /path]\n";
  return 2;
}

// A made-up answer that shows the request arrived: the target language and
// the text again, word by word.
std::vector<std::string> echo_answer(const sv::fakes::FakeCloud::AiCall& call) {
  std::vector<std::string> pieces{"[" + call.task + " → " + call.target_lang + "] "};
  std::istringstream words(call.text);
  std::string word;
  while (words >> word) pieces.push_back(word + " ");
  return pieces;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t daily_limit = 50;
  uint32_t used_today = 0;
  long gap_ms = 60;
  std::string prefix;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (arg == "--daily-limit") {
      daily_limit = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    } else if (arg == "--used-today") {
      used_today = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    } else if (arg == "--gap-ms") {
      gap_ms = std::strtol(value, nullptr, 10);
    } else if (arg == "--prefix") {
      prefix = value;
    } else {
      return usage();
    }
  }

  sv::fakes::StopSignals stop;

  sv::fakes::FakeCloud cloud(prefix);
  cloud.set_daily_limit(daily_limit);
  cloud.set_used_today(used_today);
  cloud.set_answer(echo_answer, std::chrono::milliseconds(gap_ms));
  std::cout << cloud.url() << std::endl;

  stop.wait();
  return 0;
}
