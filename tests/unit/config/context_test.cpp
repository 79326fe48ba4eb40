#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "config/context.hpp"

namespace sv::config {
namespace {

std::string base64_decode(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return {};
  }
  out.resize(length);
  return out;
}

TEST(BuiltinContext, Identity) {
  const Context& c = builtin_context();
  EXPECT_EQ(c.product_name, "Sorvane");
  EXPECT_EQ(c.version, "1.0.0");
  EXPECT_EQ(c.identifier, "com.sorvane.app");
  EXPECT_EQ(c.description, "Translate any text with one shortcut, from the system tray");
  ASSERT_EQ(c.translated_descriptions.size(), 1u);
  EXPECT_EQ(c.translated_descriptions[0].locale, "vi");
  EXPECT_EQ(c.translated_descriptions[0].text,
            "Dịch nhanh mọi đoạn chữ chỉ với một phím tắt, ngay từ khay hệ thống");
  EXPECT_EQ(c.package_name, "sorvane");
  EXPECT_EQ(c.deep_link_schemes, std::vector<std::string>{"sorvane"});
  EXPECT_EQ(&c, &builtin_context());
}

TEST(BuiltinContext, PolicyAllowsNoNetworkOrigin) {
  EXPECT_EQ(builtin_context().csp,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src ipc:");
}

TEST(BuiltinContext, Windows) {
  struct Expected {
    const char* label;
    double width, height;
    std::optional<double> min_width, min_height;
    bool center, focus_on_create, focusable, resizable, decorations, transparent, shadow, always_on_top,
        all_workspaces, skip_taskbar;
    TitleBarStyle title_bar_style;
    bool hidden_title, accept_first_mouse, background_throttling;
  };
  const Expected expected[] = {
      {"main", 560, 560, 460, 480, true, true, true, true, true, false, true, false, false, false,
       TitleBarStyle::Overlay, true, false, true},
      {"popup", 400, 252, std::nullopt, std::nullopt, false, false, true, false, false, true, false, true,
       true, true, TitleBarStyle::Visible, false, false, false},
      {"bubble", 104, 46, std::nullopt, std::nullopt, false, false, false, false, false, true, false, true,
       true, true, TitleBarStyle::Visible, false, true, false},
  };
  const Context& c = builtin_context();
  ASSERT_EQ(c.windows.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.label);
    const WindowConfig& w = c.windows[i];
    EXPECT_EQ(w.label, e.label);
    EXPECT_EQ(c.window(e.label), &w);
    EXPECT_EQ(w.page, "index.html");
    EXPECT_EQ(w.title, "Sorvane");
    EXPECT_EQ(w.width, e.width);
    EXPECT_EQ(w.height, e.height);
    EXPECT_EQ(w.min_width, e.min_width);
    EXPECT_EQ(w.min_height, e.min_height);
    EXPECT_EQ(w.center, e.center);
    EXPECT_FALSE(w.visible);
    EXPECT_EQ(w.focus_on_create, e.focus_on_create);
    EXPECT_EQ(w.focusable, e.focusable);
    EXPECT_EQ(w.resizable, e.resizable);
    EXPECT_EQ(w.decorations, e.decorations);
    EXPECT_EQ(w.transparent, e.transparent);
    EXPECT_EQ(w.shadow, e.shadow);
    EXPECT_EQ(w.always_on_top, e.always_on_top);
    EXPECT_EQ(w.visible_on_all_workspaces, e.all_workspaces);
    EXPECT_EQ(w.skip_taskbar, e.skip_taskbar);
    EXPECT_EQ(w.title_bar_style, e.title_bar_style);
    EXPECT_EQ(w.hidden_title, e.hidden_title);
    EXPECT_EQ(w.accept_first_mouse, e.accept_first_mouse);
    EXPECT_EQ(w.background_throttling, e.background_throttling);
  }
  EXPECT_EQ(c.window("Main"), nullptr);
  EXPECT_EQ(c.window("settings"), nullptr);
}

TEST(BuiltinContext, UpdaterSettings) {
  const UpdaterConfig& u = builtin_context().updater;
  EXPECT_EQ(u.install_mode, "passive");
  ASSERT_EQ(u.endpoints.size(), 1u);
  const std::string& endpoint = u.endpoints[0];
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u) << endpoint;
  const std::string_view path = "/download/latest.json";
  EXPECT_TRUE(endpoint.ends_with(path)) << endpoint;
  EXPECT_EQ(endpoint.find('/', 8), endpoint.size() - path.size()) << endpoint;

  // The key is a minisign public key file: a comment line, then the key
  // ("Ed", key id, 32-byte key) in Base64.
  ASSERT_EQ(u.pubkey.size(), 152u);
  const std::string file = base64_decode(u.pubkey);
  ASSERT_EQ(file.rfind("untrusted comment: ", 0), 0u);
  const size_t line_end = file.find('\n');
  ASSERT_NE(line_end, std::string::npos);
  std::string key_line = file.substr(line_end + 1);
  ASSERT_TRUE(key_line.ends_with("\n"));
  key_line.pop_back();
  const std::string key = base64_decode(key_line);
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(BuiltinContext, CarriesTheEmbeddedFiles) {
  const Context& c = builtin_context();
  ASSERT_EQ(c.assets.size(), embedded_assets().size());
  for (const EmbeddedAsset& a : embedded_assets()) {
    const EmbeddedAsset* found = c.asset(a.path);
    ASSERT_NE(found, nullptr) << a.path;
    EXPECT_EQ(found->brotli.data(), a.brotli.data());
  }
  ASSERT_EQ(c.script_hashes_all_pages.size(), embedded_script_hashes().size());
  for (size_t i = 0; i < c.script_hashes_all_pages.size(); ++i) {
    EXPECT_EQ(c.script_hashes_all_pages[i], embedded_script_hashes()[i]);
  }
}

TEST(Context, AssetPathsMatchExactly) {
  Context c;
  c.assets = {{"/index.html", "text/html; charset=utf-8", {}, 0},
              {"/assets/app.js", "text/javascript", {}, 0}};
  EXPECT_EQ(c.asset("/index.html"), &c.assets[0]);
  EXPECT_EQ(c.asset("/assets/app.js"), &c.assets[1]);
  for (const char* path : {"index.html", "/INDEX.html", "//index.html", "/assets/../index.html",
                           "/index.html/", "/assets/", ""}) {
    EXPECT_EQ(c.asset(path), nullptr) << path;
  }
}

}  // namespace
}  // namespace sv::config
