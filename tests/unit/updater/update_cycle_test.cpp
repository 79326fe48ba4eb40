// The update cycle and its loop on a virtual clock, against the fake update
// server over HTTPS with a key pair made here.

#include "updater/update_check.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/fake_update_server.hpp"
#include "platform/memory/memory_desktop.hpp"
#include "support/log_capture.hpp"
#include "support/minisign_signer.hpp"
#include "support/temp_dir.hpp"

namespace sv::updater {
namespace {

using namespace std::chrono_literals;
using fakes::FakeUpdateServer;
using fakes::text_reply;
using testing::LogCapture;
using testing::MinisignKeyPair;

// Runs the update cycle from manifest to slot: fetch the manifest, compare versions, download the
// package to a file, verify it, put it in the slot and tell the callback. A Cycle holds the key,
// the server, the slot and the log for one such run. What happened is read from the server's
// request counts, the slot, the ready list and the log lines. run() takes its time from a manual
// clock, while check_and_download() does one cycle at once.
const std::string kPackage = std::string(
                                 "\x7f"
                                 "ELF") +
                             std::string(3000, 'p');

// Members are destroyed in reverse order, so the cycle, declared last, goes before the list, slot
// and server it works with. Its callback holds `this`, so a Cycle must stay where it was built.
struct Cycle {
  MinisignKeyPair key;
  FakeUpdateServer server;
  std::shared_ptr<PendingUpdateSlot> slot = std::make_shared<PendingUpdateSlot>();
  std::vector<std::string> ready;
  LogCapture log;
  UpdateSettings settings;
  testing::TempDir downloads;
  std::unique_ptr<UpdateCycle> cycle;

  // Fills the settings before the transport and the cycle are made from them; a test that needs
  // other settings builds its own UpdateCycle. An empty endpoint means this fixture's own server.
  explicit Cycle(std::string endpoint = {}) {
    settings.endpoint = endpoint.empty() ? server.manifest_url() : endpoint;
    settings.public_key = key.public_key_setting();
    settings.running_version = "1.0.0";
    settings.download_dir = downloads.path() / "data";
    settings.http.connect_timeout = 2s;
    settings.http.low_speed_time = 1s;
    settings.http.ca_file = fakes::loopback_tls_files().cert_file;
    settings.manifest_timeout = 2s;
    settings.max_package_bytes = 64 << 10;
    cycle = std::make_unique<UpdateCycle>(settings, make_https_transport(settings.http), slot,
                                          [this](const std::string& v) { ready.push_back(v); });
  }

  // Puts the version in the trusted comment, where the cycle reads it after the download. A
  // version other than the manifest's gives a genuine signature for the wrong release.
  std::string signed_as(const std::string& version, const std::string& package = kPackage) {
    return key.sign(package,
                    "timestamp:1767175200 file:sorvane version:" + version + " platform:linux-x86_64");
  }
  void publish(const std::string& version) { server.publish(version, kPackage, signed_as(version)); }
};

TEST(UpdateLoop, NewerReleaseIsFetchedOnceAndKeptWhilePending) {
  Cycle c;
  c.publish("1.2.0");
  platform::memory::ManualClock clock;
  size_t before_first = 99;
  // Looks 1 ms before the first cycle is due. The start value of 99 makes the test fail if this
  // callback does not run.
  clock.at(30s - 1ms, [&] { before_first = c.server.http().request_count(); });

  c.cycle->run(clock, 3);  // at 30 s, then six hours after each cycle's end

  EXPECT_EQ(before_first, 0u) << "no request within the first 30 s";
  EXPECT_EQ(c.server.manifest_requests(), 1u) << "no request while an update is pending";
  EXPECT_EQ(c.server.package_requests(), 1u);
  EXPECT_EQ(c.ready, (std::vector<std::string>{"1.2.0"}));
  ASSERT_TRUE(c.slot->version());
  EXPECT_EQ(*c.slot->version(), "1.2.0");
  // Asks for one byte more than the package holds, so extra bytes at the end would show. take()
  // also empties the slot, which is what lets the cycle below download again.
  EXPECT_EQ(c.slot->take()->package.head(kPackage.size() + 1).value(), kPackage);
  EXPECT_TRUE(c.log.lines().empty());
  // 43230 s: the first delay and two six-hour waits between three cycles, with no wait after the
  // last.
  EXPECT_EQ(clock.slept(), std::chrono::nanoseconds(30s + 2 * 21600s));
  EXPECT_EQ(update_status_json("1.2.0"), R"({"version":"1.2.0"})");

  // Once the slot has been emptied (a failed install), the next cycle
  // downloads the release again.
  c.cycle->check_and_download();
  EXPECT_EQ(c.server.package_requests(), 2u);
  EXPECT_EQ(c.ready.size(), 2u);
}

// The package is written to a nameless file of this user's in the private
// folder as it arrives and verified from there; a failed or refused
// download leaves nothing, and a huge one stops at the cap.
TEST(UpdateLoop, ThePackageWaitsInAPrivateFileNotInMemory) {
  Cycle c;
  c.publish("1.2.0");
  c.cycle->check_and_download();
  auto update = c.slot->take();
  ASSERT_TRUE(update);
  struct stat st {};
  ASSERT_EQ(::fstat(update->package.fd(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u);
  EXPECT_EQ(static_cast<size_t>(st.st_size), kPackage.size());
  // The link of an unlinked file does not end in a usable name, so its folder alone is compared.
  EXPECT_EQ(
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(update->package.fd())).parent_path(),
      c.settings.download_dir);
  EXPECT_EQ(std::filesystem::status(c.settings.download_dir).permissions(), std::filesystem::perms(0700));
  EXPECT_TRUE(std::filesystem::is_empty(c.settings.download_dir));

  const std::string download = "Tải bản cập nhật 1.2.0 lỗi: ";
  struct Case {
    const char* name;
    size_t bytes;
    bool chunked;
    size_t announced;
    std::string error;
  };
  // Without a length the cap is met while the body streams; with the full length the announcement
  // is already too large. With 32 KiB announced, the client takes just that much, which is under
  // the cap, and the signature check refuses it.
  for (const auto& test : std::vector<Case>{
           {"1 GiB chunked", size_t{1} << 30, true, 0, "the answer is larger than 64 KiB"},
           {"1 GiB with its length", size_t{1} << 30, false, 0, "the answer is larger than 64 KiB"},
           {"1 GiB announced as 32 KiB", size_t{1} << 30, false, 32 << 10,
            "the package does not match its signature"},
       }) {
    Cycle h;
    h.server.set_manifest(
        FakeUpdateServer::manifest_json("1.2.0", h.server.package_url("1.2.0"), h.signed_as("1.2.0")));
    fakes::Reply huge = text_reply(200, "", "application/octet-stream");
    huge.huge_body_bytes = test.bytes;
    huge.huge_chunked = test.chunked;
    huge.huge_announced_bytes = test.announced;
    h.server.http().on("GET", h.server.package_path("1.2.0"), huge);
    h.cycle->check_and_download();
    EXPECT_EQ(h.log.lines(), (std::vector<std::string>{download + test.error})) << test.name;
    EXPECT_LT(h.server.http().huge_bytes_sent(), test.bytes) << test.name;
    EXPECT_FALSE(h.slot->version()) << test.name;
    EXPECT_TRUE(std::filesystem::is_empty(h.settings.download_dir)) << test.name;
  }

  // No folder to write to: the download says so and nothing is fetched.
  Cycle n;
  n.publish("1.2.0");
  // n.cycle was made from the earlier settings, hence the second cycle below. Its folder would lie
  // under a plain file, so it cannot be made.
  n.settings.download_dir = n.downloads.path() / "file" / "data";
  std::ofstream(n.downloads.path() / "file") << "x";
  UpdateCycle blocked(n.settings, make_https_transport(n.settings.http), n.slot, nullptr);
  blocked.check_and_download();
  ASSERT_EQ(n.log.lines().size(), 1u);
  EXPECT_TRUE(n.log.lines()[0].starts_with(download + "the update cannot be stored in ")) << n.log.lines()[0];
  EXPECT_EQ(n.server.package_requests(), 0u);
}

TEST(UpdateLoop, NothingNewerDoesNothing) {
  Cycle c;
  // The running version is 1.0.0: these are the same, a lower one, and a pre-release, which ranks
  // below its release. Being up to date is no error, so nothing is logged.
  for (const char* v : {"1.0.0", "0.9.9", "1.0.0-rc.1"}) {
    c.publish(v);
    c.cycle->check_and_download();
  }
  EXPECT_EQ(c.server.package_requests(), 0u);
  EXPECT_TRUE(c.ready.empty());
  EXPECT_FALSE(c.slot->version());
  EXPECT_TRUE(c.log.lines().empty());
}

TEST(UpdateLoop, UnreachableEndpointTriesAgainSixHoursLater) {
  std::string endpoint;
  {
    // The server ends with this block, which leaves a well-formed address where nothing answers.
    FakeUpdateServer gone;
    endpoint = gone.manifest_url();
  }
  Cycle c(endpoint);
  platform::memory::ManualClock clock;
  size_t lines_before_second = 0;
  // 1 ms before the second cycle, due at 21630 s: a single line by then means that a failure waits
  // the full six hours too.
  clock.at(30s + 21600s - 1ms, [&] { lines_before_second = c.log.lines().size(); });
  c.cycle->run(clock, 2);
  auto lines = c.log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines_before_second, 1u);
  EXPECT_TRUE(lines[0].starts_with("Kiểm tra cập nhật lỗi: ")) << lines[0];
  EXPECT_FALSE(c.slot->version());
}

// A failed check writes the check line, a failed download the download line
// with the version; either way the slot stays empty and nothing is told.
TEST(UpdateLoop, FailedCyclesLeaveTheSlotEmpty) {
  const std::string check = "Kiểm tra cập nhật lỗi: ";
  const std::string download = "Tải bản cập nhật 1.2.0 lỗi: ";
  struct Case {
    const char* name;
    std::function<void(Cycle&)> arrange;
    std::string line;   // the line's beginning
    std::string error;  // the error text after it; empty: any text
  };
  // Sets the manifest and the package route apart, so the bytes served and the signature can
  // disagree, which publish() does not allow.
  auto offer = [](Cycle& c, const std::string& package, const std::string& signature) {
    c.server.set_manifest(FakeUpdateServer::manifest_json("1.2.0", c.server.package_url("1.2.0"), signature));
    c.server.http().on("GET", c.server.package_path("1.2.0"),
                       text_reply(200, package, "application/octet-stream"));
  };
  const std::vector<Case> cases = {
      {"unreadable manifest", [](Cycle& c) { c.server.set_manifest("{\"version\":"); }, check, ""},
      {"missing platform entry",
       [](Cycle& c) { c.server.set_manifest(R"({"version":"1.2.0","platforms":{"windows-x86_64":{}}})"); },
       check, "the update manifest has no entry for linux-x86_64"},
      {"manifest status",
       [](Cycle& c) { c.server.http().on("GET", fakes::kManifestPath, text_reply(500, "")); }, check,
       "the server answered HTTP 500"},
      {"manifest over 64 KiB",
       [](Cycle& c) {
         fakes::Reply huge;
         huge.huge_body_bytes = (64 << 10) + 1;
         c.server.http().on("GET", fakes::kManifestPath, huge);
       },
       check, "the answer is larger than 64 KiB"},
      {"404",
       [](Cycle& c) {
         c.server.set_manifest(
             FakeUpdateServer::manifest_json("1.2.0", c.server.package_url("1.2.0"), c.signed_as("1.2.0")));
       },
       download, "the server answered HTTP 404"},
      {"bad signature",
       [&](Cycle& c) {
         std::string flipped = kPackage;
         // Byte 100 lies in the padding after the four ELF bytes, and the length stays 3004, so
         // neither the start nor the size gives the change away.
         flipped[100] ^= 1;
         offer(c, flipped, c.signed_as("1.2.0"));
       },
       download, "the package does not match its signature"},
      {"wrong key id",
       [&](Cycle& c) {
         MinisignKeyPair other;
         // The bytes are unchanged, but the key id in the signature is not the configured one,
         // which has a message of its own.
         offer(c, kPackage, other.sign(kPackage, "version:1.2.0"));
       },
       download, "the package was signed with another key"},
      {"tampered trusted comment",
       [&](Cycle& c) {
         std::string sig = c.signed_as("1.1.0");
         // Both tokens have 13 characters. The package's own signature still holds; the second
         // signature, over the first one and the comment, does not.
         sig.replace(sig.find("version:1.1.0"), 13, "version:1.2.0");
         offer(c, kPackage, sig);
       },
       download, "the trusted comment does not match its signature"},
      {"signed version differs", [&](Cycle& c) { offer(c, kPackage, c.signed_as("1.1.0")); }, download,
       "the package is signed as version 1.1.0, not 1.2.0"},
      {"older package offered as new", [&](Cycle& c) { offer(c, kPackage, c.signed_as("0.9.0")); }, download,
       "the package is signed as version 0.9.0, not 1.2.0"},
      {"package over the cap",
       [&](Cycle& c) {
         // 66560 bytes with a genuine signature, so the cap alone is the reason to refuse.
         std::string big(65 << 10, 'b');
         offer(c, big, c.key.sign(big, "version:1.2.0"));
       },
       download, "the answer is larger than 64 KiB"},
      {"unsigned", [&](Cycle& c) { offer(c, kPackage, ""); }, download, ""},
  };
  for (const auto& test : cases) {
    Cycle c;
    test.arrange(c);
    c.cycle->check_and_download();
    auto lines = c.log.lines();
    // Exactly one line: a failed download is not reported as a failed check as well.
    ASSERT_EQ(lines.size(), 1u) << test.name;
    EXPECT_TRUE(lines[0].starts_with(test.line)) << test.name << ": " << lines[0];
    if (!test.error.empty()) {
      EXPECT_EQ(lines[0], test.line + test.error) << test.name;
    }
    EXPECT_FALSE(c.slot->version()) << test.name;
    EXPECT_TRUE(c.ready.empty()) << test.name;
  }
}

TEST(UpdateLoop, UnusableConfigurationIsReported) {
  Cycle c;
  c.publish("1.2.0");
  c.settings.public_key = "";
  // The missing key is reported when the cycle runs, and before any request, although a newer
  // release is on offer.
  UpdateCycle keyless(c.settings, make_https_transport(c.settings.http), c.slot, nullptr);
  keyless.check_and_download();
  EXPECT_EQ(c.log.lines(),
            (std::vector<std::string>{"Không khởi tạo được updater: no update key is built in"}));
  EXPECT_EQ(c.server.http().request_count(), 0u);
}

}  // namespace
}  // namespace sv::updater
