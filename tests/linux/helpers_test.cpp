// The small translations of the Linux back end: accelerator texts, the
// page policy, the served files and the preferred languages.

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "config/context.hpp"
#include "platform/linux/accelerator.hpp"
#include "platform/linux/engine_setup.hpp"
#include "platform/linux/linux_system.hpp"
#include "platform/linux/own_environment.hpp"
#include "platform/linux/page_server.hpp"

namespace sv::platform::linux_desktop {
namespace {

// Modifiers keep their order, letters turn lower case and a comma becomes its key name. A missing
// key, an unknown modifier or an unknown key gives no accelerator at all, not a shortened one:
// "Hyper+1" must not end up as plain "1".
TEST(Accelerators, MenuTextsBecomeGtkAccelerators) {
  struct Case {
    const char* text;
    std::optional<std::string> gtk;
  };
  const Case cases[] = {
      {"Shift+CmdOrCtrl+1", "<Shift><Control>1"},
      {"Shift+CmdOrCtrl+2", "<Shift><Control>2"},
      {"CmdOrCtrl+,", "<Control>comma"},
      {"CmdOrCtrl+Q", "<Control>q"},
      {"Alt+F4", "<Alt>F4"},
      {"Escape", "Escape"},
      {"", std::nullopt},
      {"CmdOrCtrl+", std::nullopt},
      {"Hyper+1", std::nullopt},
      {"Shift+CmdOrCtrl+Banana", std::nullopt},
      {"F25", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(gtk_accelerator_text(c.text), c.gtk);
  }
}

// Without hashes the policy comes back unchanged. A script-src directive replaces default-src for
// scripts, so when one has to be added it repeats the sources of default-src, here 'self', before
// the hashes. An existing script-src is extended where it stands.
TEST(PagePolicy, ScriptHashesJoinTheScriptDirective) {
  const std::string csp = "default-src 'self'; connect-src ipc:";
  EXPECT_EQ(page_policy(csp, {}), csp);
  std::vector<std::string> hashes{"'sha256-a'", "'sha256-b'"};
  EXPECT_EQ(page_policy(csp, hashes), csp + "; script-src 'self' 'sha256-a' 'sha256-b'");
  EXPECT_EQ(page_policy("script-src 'self'; img-src data:", hashes),
            "script-src 'self' 'sha256-a' 'sha256-b'; img-src data:");
}

TEST(PageAssetsTest, ServesTheTableAndNothingElse) {
  const std::string page = "<!doctype html><p>Tiếng Việt</p>";
  std::vector<uint8_t> stored(BrotliEncoderMaxCompressedSize(page.size()));
  // In and out: the room in the buffer before the call, the compressed length after it.
  size_t size = stored.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, page.size(),
                                    reinterpret_cast<const uint8_t*>(page.data()), &size, stored.data()));
  stored.resize(size);
  // Half a Brotli stream, which cannot decode to the full page.
  std::vector<uint8_t> damaged(stored.begin(), stored.begin() + stored.size() / 2);
  config::Context context;
  context.csp = "default-src 'self'";
  context.script_hashes_all_pages = {"'sha256-x'"};
  context.assets = {{"/index.html", "text/html; charset=utf-8", stored, page.size()},
                    {"/app.js", "text/javascript; charset=utf-8", stored, page.size()},
                    {"/broken.js", "text/javascript; charset=utf-8", damaged, page.size()}};
  PageAssets assets(context);

  // The table holds compressed bytes, and the body that comes out is the decoded page. Only the
  // HTML answer carries the script hashes; the script below gets the plain policy.
  auto served = assets.serve("app", "/index.html");
  ASSERT_TRUE(served.ok());
  EXPECT_EQ(*served->body, page);
  EXPECT_EQ(served->mime_type, "text/html; charset=utf-8");
  EXPECT_EQ(served->policy, "default-src 'self'; script-src 'self' 'sha256-x'");
  auto script = assets.serve("app", "/app.js");
  ASSERT_TRUE(script.ok());
  EXPECT_EQ(script->policy, "default-src 'self'");
  // Compares the body pointers, not the texts, so a second decoding into a new buffer would fail
  // here.
  EXPECT_EQ(assets.serve("app", "/index.html")->body, served->body) << "decoded again instead of kept";
  // Host and path must both match exactly, letter case included.
  for (auto [host, path] : std::map<std::string, std::string>{
           {"app", "/INDEX.html"}, {"other", "/index.html"}, {"", "/index.html"}, {"app2", "/"}}) {
    SCOPED_TRACE(host + path);
    EXPECT_FALSE(assets.serve(host, path).ok());
  }
  EXPECT_FALSE(assets.serve("app", "/broken.js").ok());
  // Scheme and host count together: the right host under another scheme is not local, nor is the
  // right scheme with another host.
  EXPECT_TRUE(is_local_page("sorvane-ui://app/index.html"));
  EXPECT_FALSE(is_local_page("sorvane-ui://other/index.html"));
  EXPECT_FALSE(is_local_page("sorvane://app/index.html"));
  EXPECT_FALSE(is_local_page("http://app/index.html"));
}

// The entries of LANGUAGE come first, then one locale: the first non-empty of LC_ALL, LC_MESSAGES
// and LANG. In the first case "vi:en_GB:" gives two entries, the empty piece after the last colon
// is dropped, and the empty LC_ALL is passed over for LANG.
TEST(PreferredLanguages, LanguageListThenTheFirstLocaleVariable) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::vector<std::string> languages;
  };
  const Case cases[] = {
      {{{"LANGUAGE", "vi:en_GB:"}, {"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}}, {"vi", "en_GB", "de_DE.UTF-8"}},
      {{{"LC_MESSAGES", "vi_VN.UTF-8"}, {"LANG", "en_US.UTF-8"}}, {"vi_VN.UTF-8"}},
      {{{"LC_ALL", "pt_BR.UTF-8"}, {"LC_MESSAGES", "vi_VN"}}, {"pt_BR.UTF-8"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    auto got = ui_languages_from([&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(got, c.languages);
  }
}

// Changes made through `set_own_env` hold for this process only. Programs it opens get the value
// from before the first change, or no variable at all where the user had none.
TEST(OwnEnvironment, OpenedProgramsGetTheUsersEnvironmentBack) {
  ::setenv("SV_TEST_REPLACED", "user", 1);
  ::setenv("SV_TEST_KEPT", "user", 1);
  ::unsetenv("SV_TEST_ADDED");
  set_own_env("SV_TEST_REPLACED", "own");
  set_own_env("SV_TEST_REPLACED", "own again");  // the user's value is still the one to give back
  set_own_env("SV_TEST_ADDED", "own");
  // The user has already set this one, so the default must not take its place.
  set_own_env_default("SV_TEST_KEPT", "own");
  EXPECT_STREQ(std::getenv("SV_TEST_REPLACED"), "own again");
  EXPECT_STREQ(std::getenv("SV_TEST_ADDED"), "own");
  EXPECT_STREQ(std::getenv("SV_TEST_KEPT"), "user");

  GAppLaunchContext* context = new_launch_context();
  char** env = g_app_launch_context_get_environment(context);
  EXPECT_STREQ(g_environ_getenv(env, "SV_TEST_REPLACED"), "user");
  EXPECT_EQ(g_environ_getenv(env, "SV_TEST_ADDED"), nullptr);
  EXPECT_STREQ(g_environ_getenv(env, "SV_TEST_KEPT"), "user");
  // The caller owns the returned array and its strings.
  g_strfreev(env);
  g_object_unref(context);

  // What a program started in this one's place gets; this process keeps its own.
  std::vector<std::string> given = user_environment();
  auto has = [&](const std::string& entry) {
    return std::find(given.begin(), given.end(), entry) != given.end();
  };
  EXPECT_TRUE(has("SV_TEST_REPLACED=user"));
  EXPECT_FALSE(has("SV_TEST_REPLACED=own again"));
  EXPECT_TRUE(has("SV_TEST_KEPT=user"));
  // `rfind` from position 0 finds only a prefix, so this checks that no entry defines the
  // variable, whatever its value.
  for (const auto& e : given) EXPECT_NE(e.rfind("SV_TEST_ADDED=", 0), 0u) << e;
  EXPECT_STREQ(std::getenv("SV_TEST_REPLACED"), "own again");
}

TEST(EngineSetup, WebRenderDeviceIsTheLowestRenderNode) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  auto dir = std::filesystem::temp_directory_path() / ("sv-dri-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  EXPECT_EQ(web_render_device(dir), (dir / "no-render-node").string());  // no folder: no GPU
  std::filesystem::create_directories(dir);
  // Near misses: another prefix, no number, or a letter before the number. None may count as a
  // render node.
  for (const char* name : {"card0", "renderD", "renderDx1", "controlD64"}) std::ofstream(dir / name).put('x');
  EXPECT_EQ(web_render_device(dir), (dir / "no-render-node").string());
  // Numbers are compared as numbers. Sorted as text, "renderD1000" would come before "renderD128",
  // since '0' sorts before '2'.
  for (const char* name : {"renderD129", "renderD1000", "renderD128"}) std::ofstream(dir / name).put('x');
  EXPECT_EQ(web_render_device(dir), (dir / "renderD128").string());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sv::platform::linux_desktop
