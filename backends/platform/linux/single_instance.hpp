#pragma once
// One running instance per user. The first launch listens on a Unix socket
// in a private folder of $XDG_RUNTIME_DIR; a later launch hands its deep
// links to it (an empty list asks it to show its main window) and exits.
// The socket only takes messages from the same user, of bounded size.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace sv::platform::linux_desktop {

inline constexpr size_t kInstanceMessageLimit = 64 * 1024;

// The message text a later launch sends: a JSON array of the URLs.
std::string instance_message(const std::vector<std::string>& urls);
// The URLs of a received message; fails unless it is a JSON array of
// strings within the size limit.
Result<std::vector<std::string>> parse_instance_message(std::string_view text);

// Creates (or checks) the private folder: a real directory owned by this
// user with no access for anyone else.
Status ensure_private_dir(const std::filesystem::path& dir);

class InstanceServer {
 public:
  using Handler = std::function<void(std::vector<std::string> urls)>;
  // Takes over a bound, listening socket.
  InstanceServer(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Starts answering on the GTK main context; `handler` runs on the loop
  // thread for every message. Messages that arrive before this wait.
  void start(Handler handler);
  // Stops listening and removes the socket (before a re-exec, say).
  void close();

  // Main-context callbacks.
  void accept_clients();
  void deliver(std::vector<std::string> urls);

 private:
  int fd_ = -1;
  std::filesystem::path path_;
  unsigned source_ = 0;
  Handler handler_;
  std::vector<std::vector<std::string>> waiting_;
};

struct InstanceClaim {
  // Set when this launch is the first: it owns the socket from now on.
  std::unique_ptr<InstanceServer> server;
};

// Becomes the running instance, or hands `urls` to the one that runs and
// returns a claim without a server. Waits at most `answer_timeout` for the
// running instance to confirm.
Result<InstanceClaim> claim_instance(const std::filesystem::path& dir, const std::vector<std::string>& urls,
                                     std::chrono::milliseconds answer_timeout = std::chrono::seconds(3));

}  // namespace sv::platform::linux_desktop
