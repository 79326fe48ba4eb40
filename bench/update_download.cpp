// The updater's peak memory while it downloads a package: each case runs one
// update cycle in a process of its own against the fake update server (a
// program of its own too), and reports how far the peak resident size
// (VmHWM) rose above the process's peak after a warm-up cycle (TLS and
// libcurl started, nothing newer offered). Run without arguments from the
// build folder's bench/ (it finds ../fake_update_server); prints a table.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "fakes/fake_update_server.hpp"
#include "support/minisign_signer.hpp"
#include "updater/update_check.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns the number after the first line that starts with field. atol skips the padding and stops
// at the unit, so "VmHWM:   5120 kB" gives 5120. A missing field gives -1.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  }
  return -1;
}

// Binding to port 0 lets the kernel pick an unused port, and getsockname reads back which one. The
// socket is closed before returning, so the server can bind that port itself.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  int port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// Replaces an existing file. The temporary stream closes at the end of the statement, so the bytes
// are written out before the caller's next step.
void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

struct Case {
  std::string name;
  std::string path;       // on the server
  std::string signature;  // of the package, when one is served
};

// One cycle in a child process; returns the peak growth in KiB and the
// cycle's line, if any.
std::pair<long, std::string> measure(const sv::updater::UpdateSettings& settings, const fs::path& www,
                                     const std::string& url, const Case& c,
                                     const std::string& nothing_newer) {
  int out[2];
  if (::pipe(out) != 0) std::exit(1);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string line;
    // Each log line overwrites the one before, so the report carries the last one logged.
    sv::log::set_sink([&](std::string_view l) { line = std::string(l); });
    auto slot = std::make_shared<sv::updater::PendingUpdateSlot>();
    sv::updater::UpdateCycle cycle(settings, sv::updater::make_https_transport(settings.http), slot, nullptr);
    write_file(www / "download/latest.json", nothing_newer);
    cycle.check_and_download();  // the warm-up
    // VmHWM is a high-water mark that never falls by itself, so this baseline must be read between
    // the two cycles. A download that stays below the warm-up's peak shows as 0.
    const long idle = status_kib("VmHWM:");
    write_file(www / "download/latest.json",
               sv::fakes::FakeUpdateServer::manifest_json("1.2.0", url + c.path, c.signature));
    cycle.check_and_download();
    const long peak = status_kib("VmHWM:");
    // A filled slot means the package was accepted; its version then replaces the log line.
    if (slot->version()) line = "(pending: " + *slot->version() + ")";
    // The figure comes first, then the text, as in "2048\n(pending: 1.2.0)"; the parent splits at
    // the first newline.
    std::string report = std::to_string(peak - idle) + "\n" + line;
    (void)!::write(out[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  char buf[512];
  // read returns 0 only when every write end is closed, which is why the parent closes its own
  // copy first.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  // atol stops at the newline. An empty report gives a growth of 0 and no line.
  size_t nl = report.find('\n');
  return {std::atol(report.c_str()), nl == std::string::npos ? "" : report.substr(nl + 1)};
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path server_program = fs::absolute(argc > 1 ? argv[1] : "../fake_update_server");
  const fs::path work = fs::temp_directory_path() / ("sv-bench-update-" + std::to_string(::getpid()));
  const fs::path www = work / "www";
  fs::create_directories(www / "packages");
  sv::testing::MinisignKeyPair key;

  // A signed package of 200 MiB, under the cap: accepted and kept.
  std::string package(size_t{200} << 20, 'p');
  package.replace(0, 4,
                  "\x7f"
                  "ELF");
  write_file(www / "packages/ok", package);
  const std::string signed_ED = key.sign(package, "version:1.2.0", true);
  const std::string signed_Ed = key.sign(package, "version:1.2.0", false);
  // Swapping with an empty string releases the 200 MiB, which clear() need not do. The measured
  // children are forked from this process and would otherwise start with those pages in their
  // baseline, hiding real growth.
  std::string().swap(package);

  const int port = free_port();
  pid_t server = ::fork();
  if (server == 0) {
    ::execl(server_program.c_str(), server_program.c_str(), "--port", std::to_string(port).c_str(), "--root",
            www.c_str(), static_cast<char*>(nullptr));
    std::perror("fake_update_server");
    ::_exit(127);
  }
  // Gives the server time to start listening before the first cycle connects.
  std::this_thread::sleep_for(1s);
  const std::string url = "https://127.0.0.1:" + std::to_string(port);

  sv::updater::UpdateSettings settings;
  settings.endpoint = url + sv::fakes::kManifestPath;
  settings.public_key = key.public_key_setting();
  settings.running_version = "1.0.0";
  settings.http.ca_file = sv::fakes::loopback_tls_files().cert_file;
#if __has_include("updater/package_file.hpp")
  settings.download_dir = work / "data";
#endif
  // Offers the same version as running_version, so the warm-up finds no update to fetch.
  const std::string nothing_newer =
      sv::fakes::FakeUpdateServer::manifest_json("1.0.0", url + "/packages/ok", signed_ED);

  // In bytes, 1073741824. The lying case puts the announced size first:
  // /huge/lie/104857600/1073741824.
  const std::string GB = std::to_string(size_t{1} << 30);
  const std::vector<Case> cases = {
      {"1 GiB chunked (no length)", "/huge/chunked/" + GB, signed_ED},
      {"1 GiB with its length", "/huge/length/" + GB, signed_ED},
      {"1 GiB announced as 100 MiB", "/huge/lie/" + std::to_string(size_t{100} << 20) + "/" + GB, signed_ED},
      {"200 MiB signed package, ED", "/packages/ok", signed_ED},
      {"200 MiB signed package, Ed", "/packages/ok", signed_Ed},
  };
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::cout << "| download | peak growth (median of " << runs
            << ") | runs | the cycle's line |\n|---|---|---|---|\n";
  for (const auto& c : cases) {
    std::vector<long> growth;
    std::string line;
    for (int i = 0; i < runs; ++i) {
      // The growth of each run is kept, but only the last run's line reaches the table.
      auto [kib, l] = measure(settings, www, url, c, nothing_newer);
      growth.push_back(kib);
      line = l;
    }
    // Sorts a copy, so the runs column keeps the order in which they ran.
    std::vector<long> sorted = growth;
    std::sort(sorted.begin(), sorted.end());
    std::string all;
    // KiB to MiB, cut to five characters: 2560 becomes "2.500".
    for (long g : growth) all += (all.empty() ? "" : ", ") + std::to_string(g / 1024.0).substr(0, 5);
    // With three runs this picks sorted[1]; an even count takes the upper of the two middle
    // values.
    std::printf("| %s | %.1f MiB | %s | %s |\n", c.name.c_str(), sorted[sorted.size() / 2] / 1024.0,
                all.c_str(), line.c_str());
    std::fflush(stdout);
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  // Removed only after the server has exited, since it serves from this folder.
  fs::remove_all(work);
  return 0;
}
