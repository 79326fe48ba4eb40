#include "platform/linux/credential_store.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/context.hpp"

extern char** environ;

namespace sv::platform::linux_desktop {
namespace {

using Kind = CredentialError::Kind;

// Runs inside the desktop wrapper: a private session bus with an unlocked
// keyring.
TEST(SecretCredentialStore, StoresReadsReplacesAndRemovesAnEntry) {
  auto store = make_secret_credential_store(config::builtin_context());
  const std::string entry = "api-key-test-" + std::to_string(getpid());

  auto missing = store->read(entry);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, Kind::NoEntry) << missing.error().detail;

  ASSERT_TRUE(store->write(entry, "sk-first").ok());
  ASSERT_TRUE(store->write(entry, " sk-second\n").ok());
  auto read = store->read(entry);
  ASSERT_TRUE(read.ok()) << read.error().detail;
  EXPECT_EQ(*read, " sk-second\n");

  // The item as the keyring lists it: found by the program's identifier and
  // the entry, so keys stored by an earlier version are found again.
  std::string listed;
  if (FILE* tool =
          popen(("secret-tool search --all service com.sorvane.app entry " + entry + " 2>/dev/null").c_str(),
                "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof(buffer), tool)) listed.append(buffer, n);
    pclose(tool);
  }
  EXPECT_NE(listed.find("\nlabel = Sorvane: " + entry + "\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\nschema = com.sorvane.app\n"), std::string::npos) << listed;

  // Another entry of the same service is another item.
  ASSERT_TRUE(store->write(entry + "-other", "x").ok());
  ASSERT_TRUE(store->remove(entry + "-other").ok());
  EXPECT_EQ(store->read(entry).value_or(""), " sk-second\n");

  ASSERT_TRUE(store->remove(entry).ok());
  auto removed = store->remove(entry);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().kind, Kind::NoEntry);
  EXPECT_EQ(store->read(entry).error().kind, Kind::NoEntry);
}

// Runs this test binary again with another session bus, so the process-wide
// bus connection of the parent plays no part.
// Its data folder is a fresh one, where a file back end would leave its file.
int run_child(const char* mode, const std::string& bus_address) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string data = (std::filesystem::temp_directory_path() / "sv-credential-data-XXXXXX").string();
  if (!mkdtemp(data.data())) return -1;
  std::vector<std::string> env_strings = {
      std::string("SV_CREDENTIAL_CHILD=") + mode,
      "DBUS_SESSION_BUS_ADDRESS=" + bus_address,
      // libsecret's password helpers would pick their file back end with this.
      "SECRET_BACKEND=file",
      "XDG_DATA_HOME=" + data,
  };
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (!v.starts_with("DBUS_SESSION_BUS_ADDRESS=") && !v.starts_with("SECRET_BACKEND=") &&
        !v.starts_with("XDG_DATA_HOME=") && !v.starts_with("SV_CREDENTIAL_CHILD=")) {
      env_strings.emplace_back(v);
    }
  }
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string filter = std::string("--gtest_filter=SecretCredentialStoreChild.") + mode;
  char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  // A child that hangs is a failure, not a hung suite.
  int status = 0;
  for (int i = 0; i < 400 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(50000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    std::filesystem::remove_all(data);
    return -2;
  }
  const bool data_untouched = std::filesystem::is_empty(data);
  std::filesystem::remove_all(data);
  if (!data_untouched) return -3;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool child_mode(const char* mode) {
  const char* m = std::getenv("SV_CREDENTIAL_CHILD");
  return m && std::string_view(m) == mode;
}

TEST(SecretCredentialStore, WithoutASessionBusEveryCallIsUnavailable) {
  EXPECT_EQ(run_child("NoBus", "unix:path=/nonexistent/sorvane-test-bus"), 0);
}

TEST(SecretCredentialStore, AServiceThatNeverAnswersTimesOut) {
  // A socket that takes connections and never says a word.
  const std::string path = "/tmp/sv-silent-bus-" + std::to_string(getpid());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  unlink(path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 8), 0);
  EXPECT_EQ(run_child("Silent", "unix:path=" + path), 0);
  close(fd);
  unlink(path.c_str());
}

TEST(SecretCredentialStoreChild, NoBus) {
  if (!child_mode("NoBus")) GTEST_SKIP() << "runs in a child process";
  auto store = make_secret_credential_store(config::builtin_context());
  auto read = store->read("api-key-openai");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind, Kind::Unavailable);
  EXPECT_FALSE(read.error().detail.empty());
  auto written = store->write("api-key-openai", "sk-never-stored");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().kind, Kind::Unavailable);
  EXPECT_EQ(written.error().detail.find("sk-never-stored"), std::string::npos);
  EXPECT_EQ(store->remove("api-key-openai").error().kind, Kind::Unavailable);
}

TEST(SecretCredentialStoreChild, Silent) {
  if (!child_mode("Silent")) GTEST_SKIP() << "runs in a child process";
  auto store = make_secret_credential_store(config::builtin_context(), std::chrono::milliseconds(300));
  auto read = store->read("api-key-openai");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind, Kind::Unavailable);
  EXPECT_NE(read.error().detail.find("did not answer"), std::string::npos) << read.error().detail;
}

}  // namespace
}  // namespace sv::platform::linux_desktop
