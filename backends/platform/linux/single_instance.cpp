#include "platform/linux/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/json.hpp"

namespace sv::platform::linux_desktop {
namespace {

constexpr const char* kSocketName = "instance.sock";
constexpr const char* kLockName = "instance.lock";
constexpr std::string_view kAnswer = "ok\n";
constexpr unsigned kClientTimeoutMs = 2000;

std::string os_error(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  if (p.size() >= sizeof(addr.sun_path)) return err("the runtime folder's path is too long for a socket");
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

// One connection of a later launch.
struct Client {
  int fd;
  InstanceServer* server;
  std::string received;
  unsigned io_source = 0;
  unsigned timeout_source = 0;
  bool too_long = false;
};

void drop_client(Client* client) {
  if (client->io_source) g_source_remove(client->io_source);
  if (client->timeout_source) g_source_remove(client->timeout_source);
  ::close(client->fd);
  delete client;
}

bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

Status send_all(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return err(os_error("could not reach the running Sorvane"));
    done += static_cast<size_t>(n);
  }
  return ok();
}

}  // namespace

std::string instance_message(const std::vector<std::string>& urls) {
  Json array = Json::array();
  for (const auto& url : urls) array.push_back(url);
  return dump_compact(array);
}

Result<std::vector<std::string>> parse_instance_message(std::string_view text) {
  if (text.size() > kInstanceMessageLimit) return err("message too long");
  auto parsed = parse_json_strict(text);
  if (!parsed) return err(parsed.error());
  if (!parsed->is_array()) return err("not an array");
  std::vector<std::string> urls;
  for (const Json& item : *parsed) {
    if (!item.is_string()) return err("not an array of strings");
    urls.push_back(item.get<std::string>());
  }
  return urls;
}

Status ensure_private_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return err(os_error("could not create " + dir.string()));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return err(os_error("could not check " + dir.string()));
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return err(dir.string() + " is not a private folder of this user");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return err(os_error("could not make " + dir.string() + " private"));
  return ok();
}

// ---- the running instance ---------------------------------------------------

InstanceServer::~InstanceServer() { close(); }

void InstanceServer::close() {
  if (source_) g_source_remove(source_);
  source_ = 0;
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  fd_ = -1;
}

void InstanceServer::start(Handler handler) {
  handler_ = std::move(handler);
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& urls : waiting) handler_(std::move(urls));
  if (fd_ >= 0 && !source_) {
    source_ = g_unix_fd_add(
        fd_, G_IO_IN,
        [](int, GIOCondition, gpointer self) -> gboolean {
          static_cast<InstanceServer*>(self)->accept_clients();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
}

void InstanceServer::deliver(std::vector<std::string> urls) {
  if (handler_)
    handler_(std::move(urls));
  else
    waiting_.push_back(std::move(urls));
}

void InstanceServer::accept_clients() {
  for (;;) {
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!peer_is_this_user(fd)) {
      ::close(fd);
      continue;
    }
    auto* client = new Client{fd, this, {}, 0, 0, false};
    client->io_source = g_unix_fd_add(
        fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](int fd, GIOCondition, gpointer data) -> gboolean {
          auto* client = static_cast<Client*>(data);
          char buffer[4096];
          for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n > 0) {
              if (client->received.size() + static_cast<size_t>(n) > kInstanceMessageLimit) {
                client->too_long = true;
                break;
              }
              client->received.append(buffer, static_cast<size_t>(n));
              continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
            break;  // end of the message, or an error
          }
          client->io_source = 0;
          auto urls = client->too_long ? Result<std::vector<std::string>>(err("message too long"))
                                       : parse_instance_message(client->received);
          if (urls) (void)send_all(fd, kAnswer);
          InstanceServer* server = client->server;
          drop_client(client);
          // A message that is not a list of URLs is ignored as a whole.
          if (urls) server->deliver(std::move(urls).value());
          return G_SOURCE_REMOVE;
        },
        client);
    client->timeout_source = g_timeout_add(
        kClientTimeoutMs,
        [](gpointer data) -> gboolean {
          auto* client = static_cast<Client*>(data);
          client->timeout_source = 0;
          drop_client(client);
          return G_SOURCE_REMOVE;
        },
        client);
  }
}

// ---- a launch ---------------------------------------------------------------

namespace {

// Hands the URLs to the running instance. Fails with ECONNREFUSED/ENOENT in
// errno when nobody listens.
Result<bool> hand_over(const sockaddr_un& addr, const std::vector<std::string>& urls,
                       std::chrono::milliseconds answer_timeout) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return err(os_error("could not create a socket"));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    if (saved == ECONNREFUSED || saved == ENOENT) return false;
    return err(os_error("could not reach the running Sorvane"));
  }
  Status sent = send_all(fd, instance_message(urls));
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  if (sent) {
    pollfd p{fd, POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + answer_timeout;
    while (answer.size() < kAnswer.size()) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[16];
      ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      answer.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (!sent) return err(sent.error());
  if (answer != kAnswer) return err("the running Sorvane did not answer");
  return true;
}

// Held while a launch finds out whether it becomes the instance: without
// it, two launches at the same moment could each see no listener, and one
// would unlink the socket the other had just bound.
class ClaimLock {
 public:
  static Result<ClaimLock> take(const std::filesystem::path& file, std::chrono::milliseconds limit) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return err(os_error("could not open " + file.string()));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        std::string why = os_error("could not lock " + file.string());
        ::close(fd);
        return err(why);
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        ::close(fd);
        return err("another launch of Sorvane does not finish starting");
      }
      ::usleep(5000);
    }
    return ClaimLock(fd);
  }
  ClaimLock(ClaimLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ClaimLock& operator=(ClaimLock&&) = delete;
  ~ClaimLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }

 private:
  explicit ClaimLock(int fd) : fd_(fd) {}
  int fd_;
};

bool stale_socket_of_this_user(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

}  // namespace

Result<InstanceClaim> claim_instance(const std::filesystem::path& dir, const std::vector<std::string>& urls,
                                     std::chrono::milliseconds answer_timeout) {
  SV_TRY(ensure_private_dir(dir));
  std::filesystem::path path = dir / kSocketName;
  auto addr = socket_address(path);
  if (!addr) return err(addr.error());
  // Each launch holding it waits at most `answer_timeout` for an answer.
  auto lock = ClaimLock::take(dir / kLockName, answer_timeout * 3 + std::chrono::seconds(2));
  if (!lock) return err(lock.error());

  for (int attempt = 0; attempt < 3; ++attempt) {
    auto handed = hand_over(*addr, urls, answer_timeout);
    if (!handed) return err(handed.error());
    if (*handed) return InstanceClaim{};

    // Nobody listens: a socket left behind by an instance that ended is
    // taken over.
    if (stale_socket_of_this_user(path)) ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return err(os_error("could not create a socket"));
    mode_t old_mask = ::umask(077);
    int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr));
    ::umask(old_mask);
    if (bound == 0 && ::listen(fd, 8) == 0) {
      InstanceClaim claim;
      claim.server = std::make_unique<InstanceServer>(fd, path);
      return claim;
    }
    int saved = errno;
    ::close(fd);
    if (saved != EADDRINUSE) {
      errno = saved;
      return err(os_error("could not listen on " + path.string()));
    }
  }
  return err("could not become or reach the running Sorvane");
}

}  // namespace sv::platform::linux_desktop
