#include "platform/linux/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/log.hpp"

namespace sv::platform::linux_desktop {
namespace {

constexpr const char* kSocketName = "instance.sock";
constexpr const char* kLockName = "instance.lock";
constexpr std::string_view kAnswer = "ok\n";
constexpr unsigned kClientTimeoutMs = 2000;
// Later launches handled at once. Each holds a descriptor: without a cap,
// idle connections could use up the program's descriptors and end it.
constexpr size_t kMaxClients = 32;
// How long accepting rests when the program is out of descriptors.
constexpr unsigned kOutOfFilesPauseMs = 100;
// Connections taken in one turn of the loop.
constexpr int kAcceptBatch = 256;

std::string os_error(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  if (p.size() >= sizeof(addr.sun_path)) return err("the runtime folder's path is too long for a socket");
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

// False when the peer is gone or the socket fails.
bool send_all(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Whether a connection has sent nothing so far, not even bytes still unread.
bool sent_nothing(int fd, const std::string& received) {
  int waiting = 0;
  return received.empty() && ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
}

}  // namespace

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

// One connection of a later launch.
struct InstanceServer::Client {
  int fd;
  InstanceServer* server;
  std::string received;
  unsigned io_source = 0;
  unsigned timeout_source = 0;
  bool too_long = false;
};

InstanceServer::InstanceServer(int fd, std::filesystem::path path)
    : fd_(fd), path_(std::move(path)), spare_fd_(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {}

InstanceServer::~InstanceServer() {
  close();
  while (!clients_.empty()) drop_client(clients_.front());
  if (hand_on_source_) g_source_remove(hand_on_source_);
  if (spare_fd_ >= 0) ::close(spare_fd_);
}

void InstanceServer::close() {
  stop_listening();
  if (resume_source_) g_source_remove(resume_source_);
  resume_source_ = 0;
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
  listen_again();
}

void InstanceServer::listen_again() {
  if (fd_ < 0 || source_ || !handler_) return;
  source_ = g_unix_fd_add(
      fd_, G_IO_IN,
      [](int, GIOCondition, gpointer self) -> gboolean {
        static_cast<InstanceServer*>(self)->accept_clients();
        return G_SOURCE_CONTINUE;
      },
      this);
}

void InstanceServer::stop_listening() {
  if (source_) g_source_remove(source_);
  source_ = 0;
}

void InstanceServer::deliver(std::vector<std::string> urls) {
  if (handler_)
    handler_(std::move(urls));
  else
    waiting_.push_back(std::move(urls));
}

// Acting on links can take the loop a while (a burst of launches, each
// showing a window): they are handed on after the pending connections have
// been read and answered, in the order they came.
void InstanceServer::hand_on_taken() {
  if (hand_on_source_) return;
  hand_on_source_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* server = static_cast<InstanceServer*>(self);
        server->hand_on_source_ = 0;
        auto taken = std::move(server->taken_);
        server->taken_.clear();
        for (auto& urls : taken) server->deliver(std::move(urls));
        return G_SOURCE_REMOVE;
      },
      this);
}

void InstanceServer::drop_client(Client* client) {
  if (client->io_source) g_source_remove(client->io_source);
  if (client->timeout_source) g_source_remove(client->timeout_source);
  ::close(client->fd);
  std::erase(clients_, client);
  delete client;
  // A slot is free: connections waiting in the backlog are taken again.
  if (!resume_source_) listen_again();
}

bool InstanceServer::drop_an_idle_client() {
  for (Client* client : clients_) {
    if (sent_nothing(client->fd, client->received)) {
      drop_client(client);
      return true;
    }
  }
  return false;
}

// Reads what the connection has; true once it is done with (answered and
// dropped, or dropped).
bool InstanceServer::read_client(Client* client) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(client->fd, buffer, sizeof(buffer), 0);
    if (n > 0) {
      if (client->received.size() + static_cast<size_t>(n) > kInstanceMessageLimit) {
        client->too_long = true;
        break;
      }
      client->received.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    break;  // end of the message, or an error
  }
  auto urls = client->too_long ? Result<std::vector<std::string>>(err("message too long"))
                               : parse_instance_message(client->received);
  // A message that is not a list of URLs is ignored as a whole; one whose
  // launch is no longer there to hear the answer was not handed over.
  const bool answered = urls && send_all(client->fd, kAnswer);
  drop_client(client);
  if (answered) {
    taken_.push_back(std::move(urls).value());
    hand_on_taken();
  }
  return true;
}

void InstanceServer::take_client(int fd) {
  auto* client = new Client{fd, this, {}, 0, 0, false};
  clients_.push_back(client);
  // A launch sends its message as soon as it is connected: most are read
  // whole here, and a connection that already ended costs nothing more.
  if (read_client(client)) return;
  client->io_source = g_unix_fd_add(
      fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](int, GIOCondition, gpointer data) -> gboolean {
        auto* client = static_cast<Client*>(data);
        InstanceServer* server = client->server;
        const unsigned source = client->io_source;
        client->io_source = 0;
        if (server->read_client(client)) return G_SOURCE_REMOVE;
        client->io_source = source;
        return G_SOURCE_CONTINUE;
      },
      client);
  client->timeout_source = g_timeout_add(
      kClientTimeoutMs,
      [](gpointer data) -> gboolean {
        auto* client = static_cast<Client*>(data);
        client->timeout_source = 0;
        client->server->drop_client(client);
        return G_SOURCE_REMOVE;
      },
      client);
}

// Out of descriptors: the spare one makes room to take the next connection
// and close it unanswered at once (its launch tries again), so a backlog of
// connections that ended drains instead of waiting in line.
bool InstanceServer::refuse_one() {
  if (spare_fd_ < 0) return false;
  ::close(spare_fd_);
  int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) ::close(fd);
  spare_fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  return fd >= 0;
}

// Rests rather than spin while no descriptor can be had.
void InstanceServer::rest() {
  stop_listening();
  if (resume_source_) return;
  resume_source_ = g_timeout_add(
      kOutOfFilesPauseMs,
      [](gpointer self) -> gboolean {
        auto* server = static_cast<InstanceServer*>(self);
        server->resume_source_ = 0;
        server->listen_again();
        return G_SOURCE_REMOVE;
      },
      this);
}

void InstanceServer::accept_clients() {
  // A bounded batch, so a flood of connections does not hold the loop.
  for (int round = 0; round < kAcceptBatch; ++round) {
    // At the cap, the oldest connection that has sent nothing makes room (a
    // launch sends its message as soon as it is connected, and tries again
    // if it is closed unanswered); with none, the rest wait in the backlog.
    if (clients_.size() >= kMaxClients && !drop_an_idle_client()) {
      stop_listening();
      return;
    }
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        if (refuse_one()) continue;
        rest();
      }
      return;
    }
    if (!peer_is_this_user(fd)) {
      ::close(fd);
      continue;
    }
    take_client(fd);
  }
}

// ---- a launch ---------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

enum class HandOver { Done, NobodyListens, TryAgain };

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

// One try at handing `message` to the running instance. TryAgain when it
// was busy: the connection could not be made in time, or it was closed
// before the answer (the instance makes room that way).
Result<HandOver> hand_over(const sockaddr_un& addr, std::string_view message, std::string_view program_name,
                           std::chrono::milliseconds connect_limit,
                           std::chrono::milliseconds answer_timeout) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return err(os_error("could not create a socket"));
  // A full backlog makes connect wait; not for ever.
  const long long micros = static_cast<long long>(connect_limit.count()) * 1000 + 1000;  // never 0: no limit
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(micros / 1000000);
  limit.tv_usec = static_cast<suseconds_t>(micros % 1000000);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    if (saved == ECONNREFUSED || saved == ENOENT) return HandOver::NobodyListens;
    if (saved == EAGAIN || saved == EINTR || saved == ETIMEDOUT) return HandOver::TryAgain;
    return err(os_error("could not reach the running " + std::string(program_name)));
  }
  const bool sent = send_all(fd, message);
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  bool closed = !sent;
  if (sent) {
    pollfd p{fd, POLLIN, 0};
    const auto deadline = Clock::now() + answer_timeout;
    while (answer.size() < kAnswer.size()) {
      auto left = left_until(deadline);
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[16];
      ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        closed = true;
        break;
      }
      answer.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (answer == kAnswer) return HandOver::Done;
  if (closed && answer.empty()) return HandOver::TryAgain;
  return err("the running " + std::string(program_name) + " did not answer");
}

// Whether an instance listens, without handing it anything.
Result<HandOver> probe_listener(const sockaddr_un& addr) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return err(os_error("could not create a socket"));
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  const int saved = errno;
  ::close(fd);
  if (connected != 0 && (saved == ECONNREFUSED || saved == ENOENT)) return HandOver::NobodyListens;
  return HandOver::Done;  // connected, or a full backlog: somebody listens
}

// Held while a launch finds out whether it becomes the instance: without
// it, two launches at the same moment could each see no listener, and one
// would unlink the socket the other had just bound. A launch that finds a
// listener hands over without it.
class ClaimLock {
 public:
  static Result<ClaimLock> open(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return err(os_error("could not open " + file.string()));
    return ClaimLock(fd);
  }
  // False while another launch holds it.
  Result<bool> try_take(const std::filesystem::path& file) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK || errno == EINTR) return false;
    return err(os_error("could not lock " + file.string()));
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

// The URLs in messages within the size limit, in order; an empty list is
// one message (show the main window). A link that cannot fit one message is
// left out: the program never acts on one that long (its own links are cut
// to what it keeps of them first), so it goes as if it had not been given.
// None at all when every link was left out.
std::vector<std::string> hand_over_messages(const std::vector<std::string>& urls) {
  std::vector<std::string> messages;
  std::vector<std::string> batch;
  size_t size = 2;  // "[]"
  size_t left_out = 0;
  for (const auto& url : urls) {
    const size_t item = instance_message({url}).size() - 2;  // the quoted string
    if (item + 2 > kInstanceMessageLimit) {
      log::line("Bỏ qua một liên kết dài " + std::to_string(url.size()) + " byte, quá dài để chuyển đi");
      ++left_out;
      continue;
    }
    size_t grown = size + item + (batch.empty() ? 0 : 1);  // and a comma
    if (grown > kInstanceMessageLimit) {
      messages.push_back(instance_message(batch));
      batch.clear();
      grown = 2 + item;
    }
    batch.push_back(url);
    size = grown;
  }
  if (!batch.empty() || (messages.empty() && left_out == 0)) messages.push_back(instance_message(batch));
  return messages;
}

// A short pause between tries that differs from launch to launch, so that a
// burst of launches does not retry in step.
void pause_before_retry() {
  thread_local unsigned seed = static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::gettid());
  seed = seed * 1103515245u + 12345u;
  ::usleep(static_cast<useconds_t>(2000 + (seed >> 8) % 8000));
}

}  // namespace

Result<InstanceClaim> claim_instance(const std::filesystem::path& dir, const std::vector<std::string>& urls,
                                     std::string_view program_name,
                                     std::chrono::milliseconds answer_timeout) {
  SV_TRY(ensure_private_dir(dir));
  std::filesystem::path path = dir / kSocketName;
  auto addr = socket_address(path);
  if (!addr) return err(addr.error());
  // With nothing left to hand over, a running instance is only looked for:
  // a launch that starts as the instance reads (and ignores) its own links.
  const std::vector<std::string> messages = hand_over_messages(urls);
  const bool nothing_to_hand = messages.empty();
  auto lock = ClaimLock::open(dir / kLockName);
  if (!lock) return err(lock.error());

  // A busy instance (a burst of launches) is tried again until this limit;
  // a launch that is starting as the instance has as long to finish.
  const auto deadline = Clock::now() + answer_timeout * 3 + std::chrono::seconds(2);
  size_t next = 0;
  bool locked = false;
  for (;;) {
    auto handed = nothing_to_hand
                      ? probe_listener(*addr)
                      : hand_over(*addr, messages[next], program_name, left_until(deadline), answer_timeout);
    if (!handed) return err(handed.error());
    if (nothing_to_hand && *handed == HandOver::Done) return InstanceClaim{};
    if (*handed == HandOver::Done) {
      if (++next == messages.size()) return InstanceClaim{};
      continue;
    }
    if (*handed == HandOver::NobodyListens && next == 0) {
      if (!locked) {
        auto taken = lock->try_take(dir / kLockName);
        if (!taken) return err(taken.error());
        locked = *taken;
        // Another launch may have become the instance between that try and
        // the lock: ask again, now under the lock, before taking anything over.
        if (locked) continue;
      }
      if (locked) {
        // Nobody listens and no other launch is finding out: a socket left
        // behind by an instance that ended is taken over.
        if (stale_socket_of_this_user(path)) ::unlink(path.c_str());
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return err(os_error("could not create a socket"));
        mode_t old_mask = ::umask(077);
        int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr));
        ::umask(old_mask);
        if (bound == 0 && ::listen(fd, SOMAXCONN) == 0) {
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
    }
    if (Clock::now() >= deadline) {
      if (*handed == HandOver::NobodyListens && !locked)
        return err("another launch of " + std::string(program_name) + " does not finish starting");
      return err("the running " + std::string(program_name) + " did not answer");
    }
    pause_before_retry();
  }
}

}  // namespace sv::platform::linux_desktop
