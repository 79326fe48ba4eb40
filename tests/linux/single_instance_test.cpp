// One instance per user: a later launch hands its links over the private
// socket, and nothing else gets through it.

#include "platform/linux/single_instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "linux/desktop_fixture.hpp"
#include "support/temp_dir.hpp"

namespace sv::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;
using test::pump_until;
constexpr std::string_view kProgram = "Sorvane";  // how the errors name the running instance

class SingleInstance : public ::testing::Test {
 protected:
  std::unique_ptr<InstanceServer> first() {
    auto claim = claim_instance(dir_, {}, kProgram);
    EXPECT_TRUE(claim.ok());
    EXPECT_TRUE(claim.ok() && claim->server);
    auto server = claim.ok() ? std::move(claim->server) : nullptr;
    if (server)
      server->start([this](std::vector<std::string> urls) { received_.push_back(std::move(urls)); });
    return server;
  }

  // A later launch, on its own thread while the loop answers.
  Result<InstanceClaim> later(std::vector<std::string> urls) {
    Result<InstanceClaim> result = err("not run");
    bool done = false;
    std::thread launch([&] {
      result = claim_instance(dir_, urls, kProgram, std::chrono::milliseconds(2000));
      done = true;
    });
    pump_until([&] { return done; });
    launch.join();
    return result;
  }

  // Raw bytes from a client, as another program could send them.
  void send_raw(const std::string& bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = (dir_ / "instance.sock").string();
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    std::thread writer([fd, bytes] {
      (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_WR);
    });
    test::pump_for(std::chrono::milliseconds(200));
    writer.join();
    ::close(fd);
  }

  testing::TempDir base_;
  fs::path dir_ = base_ / "com.sorvane.app";
  std::vector<std::vector<std::string>> received_;
};

TEST_F(SingleInstance, ALaterLaunchHandsItsLinksToTheFirst) {
  (void)test::gtk_loop();
  auto server = first();
  ASSERT_TRUE(server);
  auto second = later({"sorvane://settings", "sorvane://translate?text=a%20b"});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(second->server);
  auto third = later({});
  ASSERT_TRUE(third.ok()) << third.error();
  ASSERT_TRUE(pump_until([&] { return received_.size() == 2; }));
  EXPECT_EQ(received_[0], (std::vector<std::string>{"sorvane://settings", "sorvane://translate?text=a%20b"}));
  EXPECT_TRUE(received_[1].empty()) << "a launch without links asks for the main window";

  struct stat st {};
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SingleInstance, MalformedOrOversizedMessagesAreIgnored) {
  (void)test::gtk_loop();
  auto server = first();
  ASSERT_TRUE(server);
  send_raw("not json");
  send_raw(R"(["sorvane://a", 1])");
  send_raw(R"({"urls": []})");
  send_raw("[\"" + std::string(kInstanceMessageLimit, 'a') + "\"]");
  test::pump_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(received_.empty());
  // The socket still serves after all that.
  ASSERT_TRUE(later({"sorvane://history"}).ok());
  ASSERT_TRUE(pump_until([&] { return received_.size() == 1; }));
}

// Connections that send nothing (about a thousand of them once ended the
// program: each held a descriptor) take at most a few dozen descriptors, and
// a launch behind them still gets through.
TEST_F(SingleInstance, IdleConnectionsNeverStopALaunch) {
  (void)test::gtk_loop();
  auto server = first();
  ASSERT_TRUE(server);
  auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto before = open_descriptors();
  std::vector<int> idle;
  for (int i = 0; i < 150; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", (dir_ / "instance.sock").c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    idle.push_back(fd);
  }
  test::pump_for(std::chrono::milliseconds(200));
  EXPECT_LE(open_descriptors() - before, 150 + 32);
  auto launch = later({"sorvane://settings"});
  ASSERT_TRUE(launch.ok()) << launch.error();
  ASSERT_TRUE(pump_until([&] { return received_.size() == 1; }));
  for (int fd : idle) ::close(fd);
}

// A launch that finds the instance listening hands over at once, even while
// the start-up lock is held by a launch that hangs.
TEST_F(SingleInstance, ALaunchThatFindsTheInstanceNeedsNoLock) {
  (void)test::gtk_loop();
  auto server = first();
  ASSERT_TRUE(server);
  int lock = ::open((dir_ / "instance.lock").c_str(), O_RDWR);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  std::atomic<int> handed{0};
  std::vector<std::thread> launches;
  for (int i = 0; i < 8; ++i) {
    launches.emplace_back([&, i] {
      if (claim_instance(dir_, {"sorvane://translate?text=" + std::to_string(i)}, kProgram,
                         std::chrono::milliseconds(2000)))
        ++handed;
    });
  }
  EXPECT_TRUE(pump_until([&] { return received_.size() == 8; }));
  for (auto& t : launches) t.join();
  EXPECT_EQ(handed.load(), 8);
  ::close(lock);
}

// Links that do not fit one message go in several, in order; a single link
// that cannot fit is left out, as the instance would ignore it.
TEST_F(SingleInstance, ManyLinksArriveInOrderAndAnOversizedOneIsLeftOut) {
  (void)test::gtk_loop();
  auto server = first();
  ASSERT_TRUE(server);
  std::vector<std::string> links;
  for (int i = 0; i < 12; ++i)
    links.push_back("sorvane://translate?text=" + std::to_string(i) + std::string(8000, 'a'));
  auto launch = later(links);
  ASSERT_TRUE(launch.ok()) << launch.error();
  ASSERT_TRUE(pump_until([&] {
    size_t n = 0;
    for (const auto& r : received_) n += r.size();
    return n == links.size();
  }));
  EXPECT_GT(received_.size(), 1u);
  std::vector<std::string> all;
  for (const auto& r : received_) all.insert(all.end(), r.begin(), r.end());
  EXPECT_EQ(all, links);

  received_.clear();
  const std::string oversized = "sorvane://[" + std::string(kInstanceMessageLimit, 'x') + "]";
  auto alone = later({oversized});
  ASSERT_TRUE(alone.ok()) << alone.error();
  EXPECT_FALSE(alone->server);
  auto among = later({oversized, "sorvane://history"});
  ASSERT_TRUE(among.ok()) << among.error();
  ASSERT_TRUE(pump_until([&] { return !received_.empty(); }));
  test::pump_for(std::chrono::milliseconds(100));
  // Nothing at all for the launch that had only the long link (not even
  // the main window); the other link of the second one.
  EXPECT_EQ(received_, (std::vector<std::vector<std::string>>{{"sorvane://history"}}));
}

// With no instance running there is nobody to hand a link to: the launch
// becomes the instance whatever its links, and ignores a bad one itself.
TEST_F(SingleInstance, ALinkTooLongToHandOverStartsTheFirstInstance) {
  auto claim =
      claim_instance(dir_, {"sorvane://bad host/" + std::string(kInstanceMessageLimit + 10, 'x')}, kProgram);
  ASSERT_TRUE(claim.ok()) << claim.error();
  EXPECT_TRUE(claim->server);
}

// A launch that stopped waiting for the answer reports that it failed; the
// instance, busy until then, must not act on its link afterwards.
TEST_F(SingleInstance, ALaunchThatGaveUpHandedNothingOver) {
  (void)test::gtk_loop();
  auto server = first();
  ASSERT_TRUE(server);
  Result<InstanceClaim> result = err("not run");
  std::thread launch([&] {
    result = claim_instance(dir_, {"sorvane://settings"}, kProgram, std::chrono::milliseconds(100));
  });
  launch.join();  // the loop does not run meanwhile: nobody answers
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("did not answer"), std::string::npos) << result.error();
  test::pump_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(received_.empty()) << "the link of a launch that reported failure was acted on";

  ASSERT_TRUE(later({"sorvane://history"}).ok());
  ASSERT_TRUE(pump_until([&] { return received_.size() == 1; }));
  EXPECT_EQ(received_[0], std::vector<std::string>{"sorvane://history"});
}

// Thousands of connections that ended before the instance took them, while
// it has hardly a descriptor to spare: they drain at once and the next
// launch gets through.
TEST_F(SingleInstance, AFloodOfEndedConnectionsDrainsAtOnce) {
  (void)test::gtk_loop();
  auto server = first();
  ASSERT_TRUE(server);
  const std::string path = (dir_ / "instance.sock").string();
  for (int i = 0; i < 3000; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << i;
    ::close(fd);
  }
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  const auto open_now = std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  rlimit low = before;
  low.rlim_cur = static_cast<rlim_t>(open_now + 12);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  auto launch = later({"sorvane://settings"});
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  ASSERT_TRUE(launch.ok()) << launch.error();
  ASSERT_TRUE(pump_until([&] { return received_.size() == 1; }));
}

TEST_F(SingleInstance, AnotherUsersConnectionIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  (void)test::gtk_loop();
  auto server = first();
  ASSERT_TRUE(server);
  // Let the other user reach the socket at all.
  ASSERT_EQ(::chmod(base_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir_ / "instance.sock").c_str(), 0777), 0);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", (dir_ / "instance.sock").c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) _exit(3);
    const char message[] = R"(["sorvane://settings"])";
    (void)::send(fd, message, sizeof(message) - 1, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char answer[8];
    _exit(::recv(fd, answer, sizeof(answer), 0) > 0 ? 1 : 0);
  }
  int status = -1;
  pump_until([&] { return waitpid(child, &status, WNOHANG) == child; });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's message was answered";
  test::pump_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(received_.empty());
}

TEST_F(SingleInstance, AStaleSocketIsTakenOver) {
  (void)test::gtk_loop();
  // What an instance that crashed leaves: the socket file, nobody behind it.
  ASSERT_TRUE(ensure_private_dir(dir_).ok());
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", (dir_ / "instance.sock").c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(dir_ / "instance.sock"));
  auto server = first();
  ASSERT_TRUE(server) << "the socket without a listener was not taken over";
  ASSERT_TRUE(later({"sorvane://x"}).ok());
  ASSERT_TRUE(pump_until([&] { return received_.size() == 1; }));
}

TEST_F(SingleInstance, LaunchesAtTheSameMomentMakeOneInstance) {
  // Nobody answers here (no loop runs), so the launches that find the
  // winner give up quickly; what counts is how many became the instance.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(dir_);
    std::atomic<int> servers{0};
    std::vector<std::unique_ptr<InstanceServer>> kept(6);
    std::vector<std::thread> launches;
    for (size_t i = 0; i < kept.size(); ++i) {
      launches.emplace_back([&, i] {
        auto claim = claim_instance(dir_, {}, kProgram, std::chrono::milliseconds(20));
        if (claim && claim->server) {
          ++servers;
          kept[i] = std::move(claim->server);
        }
      });
    }
    for (auto& t : launches) t.join();
    ASSERT_EQ(servers.load(), 1);
  }
}

TEST_F(SingleInstance, TheFolderMustBeThisUsersAlone) {
  ASSERT_EQ(::mkdir(dir_.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  ASSERT_TRUE(ensure_private_dir(dir_).ok());
  struct stat st {};
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  fs::path link = base_ / "link";
  fs::create_directory_symlink(dir_, link);
  EXPECT_FALSE(ensure_private_dir(link).ok()) << "a symbolic link was accepted as the private folder";
  if (getuid() == 0) {
    fs::path foreign = base_ / "foreign";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ensure_private_dir(foreign).ok()) << "another user's folder was accepted";
  }
}

}  // namespace
}  // namespace sv::platform::linux_desktop
