/*
 * Checks two start-up decisions, each a plain function of its arguments: the interface language
 * and the base address of the cloud service. Stored choice, system languages and variable are
 * passed in, so no case depends on the machine running the tests.
 */
#include <gtest/gtest.h>

#include "app/setup.hpp"

namespace sv::app {
namespace {

TEST(InterfaceLocale, StoredChoiceThenSystemLanguageThenEnglish) {
  struct Case {
    std::optional<std::string> stored;
    std::vector<std::string> system;
    const char* expected;
  };
  // A stored choice counts only as exactly "vi" or "en"; "fr" and "VI" fall through to the system.
  // There case is ignored and the language ends at "-", "_", "." or "@", so "vi_VN.UTF-8" matches
  // but "vie" does not.
  const Case cases[] = {
      {"vi", {"en-US"}, "vi"},
      {"en", {"vi-VN"}, "en"},
      {"fr", {"vi-VN"}, "vi"},
      {"VI", {"en"}, "en"},
      {std::nullopt, {"VI-VN"}, "vi"},
      {std::nullopt, {"vi_VN"}, "vi"},
      {std::nullopt, {"vi_VN.UTF-8"}, "vi"},
      {std::nullopt, {"vi.UTF-8"}, "vi"},
      {std::nullopt, {"vi@latin"}, "vi"},
      {std::nullopt, {"vi"}, "vi"},
      {std::nullopt, {"pt-BR"}, "en"},
      {std::nullopt, {"en_GB", "vi"}, "en"},
      {std::nullopt, {"vie"}, "en"},
      {std::nullopt, {""}, "en"},
      {std::nullopt, {}, "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(none)") + " / " + (c.system.empty() ? "(none)" : c.system.front()));
    EXPECT_EQ(pick_interface_locale(c.stored, c.system), c.expected);
  }
}

TEST(CloudBaseAddress, VariableOverridesTheBuiltInAddress) {
  const std::string builtin = "https://api.example.test/";
  struct Case {
    std::optional<std::string> env;
    const char* expected;
  };
  // A blank variable counts as unset, including one holding the ideographic space E3 80 80. Every
  // trailing slash goes, from the built-in address too, while a path such as "/v0" stays.
  const Case cases[] = {
      {std::nullopt, "https://api.example.test"},
      {"", "https://api.example.test"},
      {"   ", "https://api.example.test"},
      {"\t\n\xE3\x80\x80", "https://api.example.test"},
      {"https://x//", "https://x"},
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"http://127.0.0.1:8787/v0/", "http://127.0.0.1:8787/v0"},
      // Blanks around a copied value would make every request fail.
      {" https://y/ \n", "https://y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.value_or("(unset)"));
    EXPECT_EQ(cloud_base_address(c.env, builtin), c.expected);
  }
}

}  // namespace
}  // namespace sv::app
