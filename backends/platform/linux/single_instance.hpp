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
#include "platform/linux/instance_message.hpp"

namespace sv::platform::linux_desktop {

// Creates (or checks) the private folder: a real directory owned by this
// user with no access for anyone else.
Status ensure_private_dir(const std::filesystem::path& dir);

class InstanceServer {
 public:
  using Handler = std::function<void(std::vector<std::string> urls)>;
  // Takes over a bound, listening socket.
  InstanceServer(int fd, std::filesystem::path path);
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Starts answering on the GTK main context; `handler` runs on the loop
  // thread for every message. Messages that arrive before this wait. A
  // message is answered as soon as it is read and handed on only once the
  // answer went out: a launch that gave up waiting has not handed anything.
  void start(Handler handler);
  // Stops listening and removes the socket (before a re-exec, say).
  void close();

  // Main-context callbacks.
  void accept_clients();
  void deliver(std::vector<std::string> urls);

 private:
  struct Client;
  void listen_again();
  void stop_listening();
  void take_client(int fd);
  bool read_client(Client* client);
  void drop_client(Client* client);
  bool drop_an_idle_client();
  bool refuse_one();
  void rest();
  void hand_on_taken();

  int fd_ = -1;
  std::filesystem::path path_;
  unsigned source_ = 0;
  unsigned resume_source_ = 0;  // while accepting rests (out of descriptors)
  unsigned hand_on_source_ = 0;
  // Kept open so that a connection can still be taken and closed at once
  // while the program is out of descriptors.
  int spare_fd_ = -1;
  Handler handler_;
  std::vector<std::vector<std::string>> waiting_;  // before start()
  std::vector<std::vector<std::string>> taken_;    // answered, not yet handed on
  std::vector<Client*> clients_;                   // oldest first, at most a few dozen
};

struct InstanceClaim {
  // Set when this launch is the first: it owns the socket from now on.
  std::unique_ptr<InstanceServer> server;
};

// Becomes the running instance, or hands `urls` to the one that runs and
// returns a claim without a server (in several messages when they do not
// fit one; a single URL that does not fit is left out, and left to the new
// instance to ignore when none runs). A launch that finds
// a listener hands over at once; only one that finds none takes the claim
// lock. Waits at most `answer_timeout` for each confirmation, and tries a
// busy instance again for a few times that long. Errors name the running
// instance by `program_name`, the product's name.
Result<InstanceClaim> claim_instance(const std::filesystem::path& dir, const std::vector<std::string>& urls,
                                     std::string_view program_name,
                                     std::chrono::milliseconds answer_timeout = std::chrono::seconds(3));

}  // namespace sv::platform::linux_desktop
