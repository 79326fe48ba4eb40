// The updater in the running application on the memory back end: a cycle
// against the fake update server, "update-ready", the tray entry, the
// commands `update_status`, `update_install` and `open_link`, and the tray's
// install entry.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/tray_menu.hpp"
#include "fakes/fake_update_server.hpp"
#include "support/app_harness.hpp"
#include "support/log_capture.hpp"
#include "support/minisign_signer.hpp"
#include "updater/update_service.hpp"

namespace sv::app {

using core::AppOptions;
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::LogCapture;
using testing::MinisignKeyPair;

// Puts the first 64 bytes of the running test binary, the size of a 64-bit ELF header, in front of
// `body`. The result starts like a real executable of this machine, while the differing body tells
// one version's file from another's.
std::string elf(const std::string& body) {
  std::string header(64, '\0');
  std::ifstream("/proc/self/exe", std::ios::binary).read(header.data(), 64);
  return header + body;
}
// A file that cannot be opened reads as an empty string, so a comparison with a package fails
// rather than throws.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Member order matters: `exe` is built from `install_dir`, and destruction runs backwards, so
// `cycle` goes before the harness whose app it was made from, and the harness before the server.
struct Updating : ::testing::Test {
  MinisignKeyPair key;
  fakes::FakeUpdateServer server;
  testing::TempDir install_dir;
  std::filesystem::path exe = install_dir / "sorvane";
  std::unique_ptr<AppHarness> h;
  std::unique_ptr<updater::UpdateCycle> cycle;
  const std::string package = elf("version 1.2.0");

  void SetUp() override {
    // The temporary stream closes at the end of this statement, so the old program is complete on
    // disk before the app starts with its path.
    std::ofstream(exe, std::ios::binary) << elf("version 1.0.0");
    AppOptions options;
    options.update.endpoint = server.manifest_url();
    options.update.public_key = key.public_key_setting();
    options.update.ca_file = fakes::loopback_tls_files().cert_file;
    options.update.executable = exe;
    options.update.connect_timeout = 2s;
    options.update.low_speed_time = 1s;
    h = std::make_unique<AppHarness>(options);
    ASSERT_TRUE(h->start().ok());
    // The tests run this cycle by hand, so a check happens exactly where a test calls it.
    cycle = updater::make_update_cycle(h->app, [this] { (void)refresh_tray_menu(h->app); });
  }

  void publish(const std::string& version, const std::string& bytes) {
    // The signed comment carries the same version as the manifest, for example "timestamp:1
    // file:sorvane version:1.2.0".
    server.publish(version, bytes, key.sign(bytes, "timestamp:1 file:sorvane version:" + version));
  }
  std::vector<std::string> ready_payloads(std::string_view label) {
    std::vector<std::string> out;
    for (const auto& e : h->window(label)->events_named("update-ready")) out.push_back(e.payload);
    return out;
  }
  bool tray_offers_install() {
    // Matched by id, since the label changes with the version.
    for (const auto& entry : h->shell.memory_tray(kMainTrayId)->menu())
      if (entry.id == "install-update") return true;
    return false;
  }
};

TEST_F(Updating, ADownloadedUpdateIsToldEverywhere) {
  EXPECT_EQ(h->call("update_status"), Json());
  EXPECT_EQ(h->fail("update_install"), "no pending update");
  EXPECT_FALSE(tray_offers_install());

  publish("1.2.0", package);
  cycle->check_and_download();

  // Comparing whole vectors also checks the count: one event per window, not two.
  for (const char* label : {"main", "popup", "bubble"})
    EXPECT_EQ(ready_payloads(label), (std::vector<std::string>{R"({"version":"1.2.0"})"})) << label;
  EXPECT_EQ(h->call("update_status"), Json::parse(R"({"version":"1.2.0"})"));
  auto menu = h->shell.memory_tray(kMainTrayId)->menu();
  auto entry = std::find_if(menu.begin(), menu.end(), [](const auto& e) { return e.id == "install-update"; });
  // Must stop the test here, as the next lines dereference `entry`.
  ASSERT_NE(entry, menu.end());
  EXPECT_EQ(entry->label, "Restart to update (1.2.0)");
  EXPECT_EQ(std::next(entry)->id, "quit");

  // Installing replaces the executable, hands the clipboard over, restarts.
  auto reply = h->invoke("update_install");
  EXPECT_TRUE(reply.ok()) << reply.json();
  EXPECT_EQ(read_file(exe), package);
  EXPECT_EQ(h->shell.restarts(), (std::vector<std::filesystem::path>{exe}));
  EXPECT_EQ(h->desk.clipboard.manager_saves().size(), 1u);
  EXPECT_EQ(h->shell.memory_loop().exit_code(), std::optional<int>(0));
}

TEST_F(Updating, AFailedInstallTakesTheTrayEntryAway) {
  LogCapture log;
  publish("1.2.0", package);
  cycle->check_and_download();
  ASSERT_TRUE(tray_offers_install());

  // The restart is made to fail, and its error text must come back unchanged as the command's
  // error.
  h->shell.script_restart_failure("exec failed");
  EXPECT_EQ(h->fail("update_install"), "exec failed");
  EXPECT_FALSE(tray_offers_install()) << "the entry would only answer \"no pending update\"";
  // The failed install also drops the pending update, so the status is null again.
  EXPECT_EQ(h->call("update_status"), Json());

  // The next cycle downloads it again; this time the tray entry fails.
  cycle->check_and_download();
  ASSERT_TRUE(tray_offers_install());
  std::filesystem::remove(exe);  // the program's file went away
  // The click runs on the loop's thread and is waited for, so its log line can be read right
  // after.
  h->shell.memory_loop().invoke_sync(
      [&] { h->shell.memory_tray(kMainTrayId)->click_item("install-update"); });
  auto lines = log.starting_with("Cài bản cập nhật lỗi: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FALSE(tray_offers_install());
  // Clicks the entry although the menu no longer shows it, as a click already under way could.
  h->shell.memory_loop().invoke_sync(
      [&] { h->shell.memory_tray(kMainTrayId)->click_item("install-update"); });
  EXPECT_EQ(log.starting_with("Cài bản cập nhật lỗi: ").back(), "Cài bản cập nhật lỗi: no pending update");
}

TEST_F(Updating, OpenLinkOpensTheMakersPages) {
  EXPECT_EQ(h->call("open_link", {{"page", "home"}}), Json());
  EXPECT_EQ(h->call("open_link", {{"page", "privacy"}}), Json());
  EXPECT_EQ(h->call("open_link", {{"page", "terms"}}), Json());
  auto opened = h->desk.processes.opened();
  ASSERT_EQ(opened.size(), 3u);
  for (const auto& url : opened) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  // Names match exactly: "home" opens a page, "Home" does not.
  for (const char* page : {"Home", "about", ""})
    EXPECT_EQ(h->fail("open_link", {{"page", page}}), "unknown page");
  // Still the three from above: a refused name opens nothing.
  EXPECT_EQ(h->desk.processes.opened().size(), 3u);
}

}  // namespace
}  // namespace sv::app
