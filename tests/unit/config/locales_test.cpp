/*
 * Checks the two built-in translation files, "vi" and "en", and the code that parses them and
 * looks texts up. The raw sources are parsed again here to compare their keys, in order, with one
 * fixed list, which the translation checks then walk as well. Wording, placeholders and
 * differences between the languages are checked on the loaded table, read directly so that no
 * fallback can hide a gap. Lookup and parsing are then tried on small inputs of their own, ending
 * with a bad file that must stop the program.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "config/locales.hpp"

namespace sv::config {
namespace {

// The interface's keys in file order, grouped by area.
constexpr std::string_view kKeyList =
    "app.name app.tagline app.tagline@win "
    "tray.open tray.settings tray.installUpdate tray.quit tray.translateSelection "
    "tray.translateClipboard tray.translateScreen "
    "settings.title settings.done settings.tabGeneral settings.tabAi settings.tabAbout "
    "settings.uiLanguage settings.theme settings.themeSystem settings.themeDark settings.themeLight "
    "settings.fontSize settings.trayHint settings.cloudTitle settings.cloudBadge settings.cloudDesc "
    "settings.usage settings.usageLoading settings.usageError settings.ownKeyTitle "
    "settings.ownKeyDesc settings.version settings.aboutBody settings.deviceId settings.deviceIdNone "
    "settings.copyDeviceId settings.deviceIdHint settings.replayOnboarding settings.shortcuts "
    "settings.shortcutSelection settings.doubleCopy settings.doubleCopyDesc settings.shortcutScreen "
    "settings.ocrCopy settings.ocrCopyDesc settings.ownKeyNote settings.ownKeyPrivacy "
    "settings.provider settings.apiKey settings.apiKeyPlaceholder settings.apiKeySaved settings.model "
    "settings.baseUrl settings.testKey settings.saveKey settings.removeKey settings.testing "
    "settings.keyWorks settings.keySaved settings.openAi settings.keyInvalid settings.readingHistory "
    "settings.speechRate settings.saveHistory settings.saveHistoryDesc settings.clearHistory "
    "settings.bubbleTitle settings.bubble settings.bubbleDesc settings.bubbleStyle "
    "settings.bubbleStyleText settings.bubbleStyleIcon settings.bubbleDelay settings.bubbleExcluded "
    "settings.bubbleExcludedDesc settings.bubbleAddApp settings.bubbleRemoveApp settings.autostart "
    "settings.autostartDesc settings.showInDock settings.showInDockDesc settings.trayHint@win "
    "settings.aboutBody@win settings.autostartDesc@win settings.ownKeyNote@win settings.ownKeyPrivacy@win "
    "settings.saveHistoryDesc@win settings.updateReady settings.updateInstall "
    "lang.auto lang.autoDetected lang.source lang.target lang.swap lang.recent lang.all "
    "input.label input.placeholder input.clear input.count "
    "task.label task.translate task.explain task.define task.rewrite "
    "action.run action.translate action.working action.translating action.stop action.retry "
    "result.label result.empty result.emptyOther result.copy result.copied result.speak "
    "result.stopSpeak result.cached result.redirected result.cloud result.ownKey "
    "error.quotaTitle error.quotaReset error.useOwnKey error.network error.quota_exceeded "
    "error.rate_limited error.upstream_error error.text_too_long error.empty_text "
    "error.unsupported_language error.generic error.invalid_api_key error.networkProvider "
    "error.networkAddress "
    "onb.step1 onb.step2 onb.step3 onb.step4 onb.stepOf onb.welcome onb.pickUiLanguage "
    "onb.targetTitle onb.targetDesc onb.otherLanguage onb.permTitle onb.permDesc "
    "onb.permAccessibility onb.permAccessibilityDesc onb.permScreen onb.permScreenDesc onb.grant "
    "onb.granted onb.openSystemSettings onb.permRestartHint onb.tryTitle onb.tryDesc onb.sample "
    "onb.sampleForEnglish onb.tryButton onb.shortcuts onb.kbTranslate onb.kbStop onb.kbSettings "
    "onb.trayHint onb.back onb.skip onb.next onb.finish onb.kbSelection onb.kbDoubleCopy onb.kbScreen "
    "onb.trayHint@win "
    "popup.pin popup.pinned popup.close popup.replace popup.expand popup.noSelection "
    "popup.noSelectionHint popup.noPermission popup.noPermissionHint popup.emptyClipboard "
    "popup.emptyClipboardHint popup.replaceFailed popup.noScreenPermission "
    "popup.noScreenPermissionHint popup.noText popup.noTextHint popup.ocrFailed popup.ocrFailedHint "
    "popup.copiedOcr "
    "history.title history.search history.clear history.clearConfirm history.cleared history.delete "
    "history.empty history.emptyHint history.noMatch history.paused history.resume history.emptyHint@win "
    "history.notKept.not_opened history.notKept.not_written "
    "settings.notSaved.not_read settings.notSaved.not_written "
    "bubble.translate ";

// Splits the key list at whitespace and keeps its order, because the file test compares positions
// as well as names. A key may therefore hold dots, "@" and underscores, but no space.
std::vector<std::string> expected_keys() {
  std::vector<std::string> keys;
  std::istringstream words{std::string(kKeyList)};
  // Extraction skips runs of blanks and fails at the end of the text, so the space that closes the
  // list adds no empty key. The adjoining string literals above are joined without a separator: a
  // line that lost its closing space would fuse two keys into one.
  for (std::string key; words >> key;) keys.push_back(key);
  return keys;
}

// One key with its required text in both languages. English comes before Vietnamese, and since
// both are plain C strings, a swapped pair would compile and show up only as a failing test.
struct GivenText {
  const char* key;
  const char* en;
  const char* vi;
};

// Texts whose wording is fixed, byte for byte.
const GivenText kGivenTexts[] = {
    {"app.name", "Sorvane", "Sorvane"},
    {"app.tagline", "Translate any text on your Mac with one shortcut",
     "Dịch mọi đoạn chữ trên máy chỉ với một phím tắt"},
    {"tray.open", "Open Sorvane", "Mở Sorvane"},
    {"tray.translateSelection", "Translate Selected Text", "Dịch văn bản đang chọn"},
    {"tray.translateScreen", "Capture Screen to Translate", "Chụp màn hình để dịch"},
    {"tray.translateClipboard", "Translate Clipboard", "Dịch clipboard"},
    {"tray.settings", "Settings…", "Cài đặt…"},
    {"tray.quit", "Quit Sorvane", "Thoát Sorvane"},
    {"tray.installUpdate", "Restart to update ({version})", "Khởi động lại để cập nhật ({version})"},
    {"error.network", "Can't reach the Sorvane server. Check your connection and try again.",
     "Không kết nối được server Sorvane. Kiểm tra mạng rồi thử lại."},
    {"error.quota_exceeded", "You've used all of today's free translations.",
     "Bạn đã dùng hết lượt dịch miễn phí hôm nay."},
    {"error.rate_limited", "You're going a bit fast. Wait a few seconds and try again.",
     "Bạn dịch hơi nhanh, chờ vài giây rồi thử lại nhé."},
    {"error.upstream_error", "The AI service is busy or failing. Try again in a few minutes.",
     "Dịch vụ AI đang bận hoặc lỗi. Thử lại sau ít phút."},
    {"error.text_too_long", "The text is too long. Split it and translate each part.",
     "Văn bản quá dài. Hãy chia nhỏ rồi dịch từng phần."},
    {"error.empty_text", "Enter some text to translate.", "Hãy nhập văn bản cần dịch."},
    {"error.unsupported_language", "This language isn't supported yet.", "Ngôn ngữ này chưa được hỗ trợ."},
    {"error.invalid_api_key", "Your API key is missing or invalid. Check it in Settings → AI.",
     "API key của bạn chưa có hoặc không hợp lệ. Mở Cài đặt → AI để kiểm tra."},
    {"error.generic", "Something went wrong. Please try again.", "Có lỗi xảy ra. Thử lại nhé."},
    {"error.quotaTitle", "You've used all of today's free translations",
     "Bạn đã dùng hết lượt dịch miễn phí hôm nay"},
    {"error.quotaReset", "New translations arrive at {time}.", "Lượt mới sẽ có lúc {time}."},
    {"error.useOwnKey", "Use your own API key", "Dùng API key của bạn"},
    {"popup.noSelection", "No text is selected", "Chưa có văn bản nào được chọn"},
    {"popup.noSelectionHint", "Select text in any app, then press ⇧⌘1.",
     "Bôi đen chữ ở app bất kỳ rồi nhấn ⇧⌘1."},
    {"popup.noPermission", "Sorvane needs Accessibility access", "Sorvane cần quyền Accessibility"},
    {"popup.noPermissionHint", "To read and replace the text you select in other apps.",
     "Để đọc và thay văn bản bạn đang chọn ở app khác."},
    {"popup.emptyClipboard", "The clipboard has no text", "Clipboard chưa có chữ nào"},
    {"popup.emptyClipboardHint", "Copy some text and try again.", "Copy một đoạn chữ rồi thử lại."},
    {"popup.noScreenPermission", "Sorvane needs Screen Recording access", "Sorvane cần quyền Ghi màn hình"},
    {"popup.noScreenPermissionHint", "To read text in the area you select. Reopen the app after granting it.",
     "Để đọc chữ trong vùng màn hình bạn chọn. Cấp quyền xong hãy mở lại app."},
    {"popup.noText", "No text found in that area", "Không tìm thấy chữ trong vùng đã chọn"},
    {"popup.noTextHint", "Try a larger area or clearer text.", "Thử chọn vùng rộng hơn hoặc chữ rõ hơn."},
    {"popup.ocrFailed", "Couldn't read the capture", "Không đọc được ảnh chụp"},
    {"popup.ocrFailedHint", "Please try capturing again.", "Hãy thử chụp lại."},
    {"popup.replaceFailed", "Couldn't replace the text. Copy it and paste manually.",
     "Không thay được văn bản. Hãy dùng Sao chép rồi dán thủ công."},
    {"popup.copiedOcr", "Original text copied", "Đã copy chữ gốc"},
    {"onb.permTitle", "Let Sorvane help you", "Cho phép Sorvane hỗ trợ bạn"},
    {"onb.permDesc", "Needed to translate selected text and screenshots. You can grant these later.",
     "Cần cho tính năng dịch văn bản đang chọn và dịch ảnh chụp màn hình. Bạn có thể cấp sau."},
    {"onb.permAccessibility", "Accessibility", "Accessibility"},
    {"onb.permAccessibilityDesc", "To translate and replace the text you select",
     "Để dịch và thay thế văn bản đang chọn"},
    {"onb.permScreen", "Screen Recording", "Screen Recording"},
    {"onb.permScreenDesc", "To translate text inside screenshots", "Để dịch chữ trong ảnh chụp màn hình"},
    {"onb.permRestartHint", "After enabling Screen Recording, macOS may ask you to reopen Sorvane.",
     "Sau khi bật Screen Recording, macOS có thể yêu cầu mở lại Sorvane."},
    {"onb.sample", "Our team will review your request and get back to you within two business days.",
     "Our team will review your request and get back to you within two business days."},
    {"onb.sampleForEnglish", "Cảm ơn bạn đã dùng Sorvane. Chúc bạn một ngày làm việc thật hiệu quả!",
     "Cảm ơn bạn đã dùng Sorvane. Chúc bạn một ngày làm việc thật hiệu quả!"},
    {"settings.usage", "{used}/{limit} used today", "{used}/{limit} lượt hôm nay"},
    {"settings.version", "Version {version}", "Phiên bản {version}"},
    {"settings.deviceId", "Device ID: {id}", "Mã thiết bị: {id}"},
    {"settings.ownKeyPrivacy",
     "Text goes straight to {provider}, not through the Sorvane server. Your key stays in this Mac's "
     "Keychain.",
     "Văn bản gửi thẳng tới {provider}, không đi qua server Sorvane. Key chỉ lưu trong Keychain của máy."},
    {"settings.ownKeyNote", "Your key stays in this Mac's Keychain and is never sent to the Sorvane server.",
     "Key chỉ lưu trong Keychain của máy, không gửi lên server Sorvane."},
    {"settings.keyWorks", "Key works: “Hello” → “{text}”", "Key hoạt động: “Hello” → “{text}”"},
    {"settings.keyInvalid", "The key is invalid or was revoked.", "Key không hợp lệ hoặc đã bị thu hồi."},
    {"settings.updateReady", "Version {version} is ready.", "Đã tải sẵn bản {version}."},
    {"lang.autoDetected", "Detected · {lang}", "Tự nhận diện · {lang}"},
    {"input.count", "{count}/{max}", "{count}/{max}"},
    {"result.redirected", "Text is already {from}, translated to {to}",
     "Văn bản đã là {from}, nên dịch sang {to}"},
    {"result.ownKey", "Own key · {provider}", "Key riêng · {provider}"},
    {"result.cloud", "Sorvane Cloud", "Sorvane Cloud"},
    {"onb.stepOf", "Step {n} of {total}", "Bước {n}/{total}"},
    {"settings.doubleCopy", "Press ⌘C twice to translate", "Nhấn ⌘C hai lần để dịch"},
    {"settings.saveHistoryDesc", "Stored only on this Mac. Open it with ⌘Y.",
     "Chỉ lưu trên máy này. Xem lại bằng ⌘Y."},
    {"settings.showInDockDesc", "Open Sorvane from the Dock and ⌘Tab, in addition to the menu bar.",
     "Mở Sorvane bằng icon ở Dock và ⌘Tab, ngoài thanh menu."},
    {"settings.trayHint", "Sorvane lives in the menu bar. Closing the window keeps it running.",
     "Sorvane chạy trên thanh menu. Đóng cửa sổ thì app vẫn chạy nền."},
    {"settings.trayHint@win", "Sorvane lives in the system tray. Closing the window keeps it running.",
     "Sorvane chạy ở khay hệ thống. Đóng cửa sổ thì app vẫn chạy nền."},
    {"settings.aboutBody", "Translate, explain, define and rewrite text with AI, right from the menu bar.",
     "Dịch, giải thích, định nghĩa và viết lại văn bản bằng AI, ngay trên thanh menu."},
    {"settings.aboutBody@win",
     "Translate, explain, define and rewrite text with AI, right from the system tray.",
     "Dịch, giải thích, định nghĩa và viết lại văn bản bằng AI, ngay từ khay hệ thống."},
    {"onb.trayHint", "Click the Sorvane icon in the menu bar to open the translator anytime.",
     "Bấm icon Sorvane trên thanh menu để mở cửa sổ dịch bất cứ lúc nào."},
    // A left click on a Linux panel opens the menu, not the window.
    {"onb.trayHint@win", "Sorvane stays in the tray: open it from the icon's menu or with a middle click.",
     "Sorvane chạy ở khay hệ thống: mở từ menu của icon hoặc bấm chuột giữa."},
    {"settings.autostartDesc", "Always ready in the menu bar without opening it yourself.",
     "Luôn sẵn sàng trên thanh menu, không cần tự mở."},
    {"settings.autostartDesc@win", "Always ready in the system tray, no need to open it yourself.",
     "Luôn sẵn sàng ở khay hệ thống, không cần tự mở."},
    {"history.paused", "Saving history is turned off.", "Đang tắt lưu lịch sử."},
    {"history.emptyHint", "Your translations show up here and stay on this Mac.",
     "Các bản dịch của bạn sẽ hiện ở đây, chỉ lưu trên máy này."},
    // The PC wording of the texts that speak of the Mac, its Keychain or the menu bar.
    {"app.tagline@win", "Translate any text on this computer with one shortcut",
     "Dịch mọi đoạn chữ trên máy chỉ với một phím tắt"},
    {"settings.ownKeyNote@win",
     "Your key stays in your system's secure storage and is never sent to the Sorvane server.",
     "Key chỉ lưu trong kho bảo mật của hệ thống, không gửi lên server Sorvane."},
    {"settings.ownKeyPrivacy@win",
     "Text goes straight to {provider}, not through the Sorvane server. Your key stays in your system's "
     "secure storage.",
     "Văn bản gửi thẳng tới {provider}, không đi qua server Sorvane. Key chỉ lưu trong kho bảo mật của hệ "
     "thống."},
    {"settings.saveHistoryDesc@win", "Stored only on this computer. Open it with ⌘Y.",
     "Chỉ lưu trên máy này. Xem lại bằng ⌘Y."},
    {"history.emptyHint@win", "Your translations show up here and stay on this computer.",
     "Các bản dịch của bạn sẽ hiện ở đây, chỉ lưu trên máy này."},
    {"settings.tabAi", "AI", "AI"},
    {"settings.cloudTitle", "Sorvane Cloud", "Sorvane Cloud"},
    {"settings.apiKey", "API key", "API key"},
    {"settings.model", "Model", "Model"},
};

// The only keys whose text is the same in both languages.
const std::set<std::string> kSameInBoth = {"app.name",       "settings.tabAi",      "settings.cloudTitle",
                                           "result.cloud",   "input.count",         "onb.permAccessibility",
                                           "onb.permScreen", "settings.apiKey",     "settings.model",
                                           "onb.sample",     "onb.sampleForEnglish"};

// Parses one language's raw source without going through the locale table, so that the test sees
// the members as the file holds them. A source that does not parse is reported here and replaced
// by an empty object, which then also fails the caller's comparison of keys.
Json parsed_source(std::string_view code) {
  auto parsed = parse_json_strict(locale_source(code));
  // EXPECT, since the fatal ASSERT macros can only be used in functions that return void. The
  // function must go on and return something even after a failure.
  EXPECT_TRUE(parsed.ok()) << code;
  // value() is reached only when parsing succeeded; the empty object stands in for the failed case
  // and still passes the caller's is_object check.
  return parsed.ok() ? parsed.value() : Json::object();
}

// Collects the {name} parts of a text, braces included: "Step {n} of {total}" gives "{n}" and
// "{total}". Being a set, the result ignores order and repetition, so a translation may move a
// placeholder or use it twice and still compare equal.
std::set<std::string> placeholders(const std::string& text) {
  // Compiled once and reused, as this runs twice for each key. Only ASCII letters count between
  // the braces: "{version}" matches, while "{0}", "{user_id}" and "{}" do not and would go
  // unnoticed in the comparison.
  static const std::regex kPlaceholder(R"(\{[A-Za-z]+\})");
  std::set<std::string> names;
  // The iterator refers into the text rather than copying it, so the text must outlive the loop;
  // the reference parameter sees to that. The default-constructed iterator marks the end, and a
  // text without placeholders gives an empty set.
  for (std::sregex_iterator it(text.begin(), text.end(), kPlaceholder), end; it != end; ++it) {
    names.insert(it->str());
  }
  return names;
}

// Holds both files to the same keys in the same order, and to string values. The order can be
// tested only because Json keeps members as they were read: the list is not alphabetical, with
// "tray.open" ahead of "settings.title", so a container that sorts would fail.
TEST(LocaleFiles, HoldEveryKeyInOrderWithStringTexts) {
  for (const char* code : {"vi", "en"}) {
    SCOPED_TRACE(code);
    Json file = parsed_source(code);
    // Fatal, because the loop below reads members by key and has no meaning for another kind of
    // root.
    ASSERT_TRUE(file.is_object());
    std::vector<std::string> keys;
    for (const auto& member : file.items()) {
      keys.push_back(member.key());
      // Does not stop the loop, so one run names every value that is not a string.
      EXPECT_TRUE(member.value().is_string()) << member.key();
    }
    // Compares whole vectors: a missing, additional, repeated or misplaced key fails, even when
    // the set of names would be the same.
    EXPECT_EQ(keys, expected_keys());
    // A key dropped from both files and from the list above would pass the comparison, but not
    // this fixed count. Adding a key means changing the list, both files and this number together.
    EXPECT_EQ(keys.size(), 209u);
  }
}

// Compares contents exactly, down to the "…" character, the curly quotes and the final full stop.
// The rows cover only part of the keys; for the others, such as "settings.title", the next test
// checks that texts exist and differ, not what they say.
TEST(LocaleFiles, GivenTextsMatchExactly) {
  // Taken from the table rather than through lookup_text, which would answer a missing Vietnamese
  // text with the English one and blur the cause of the failure.
  const LocaleTable& table = locale_table();
  for (const GivenText& given : kGivenTexts) {
    // Adds the key to a failure message, which would otherwise show just the two texts.
    SCOPED_TRACE(given.key);
    EXPECT_EQ(table.at("en").at(given.key), given.en);
    EXPECT_EQ(table.at("vi").at(given.key), given.vi);
  }
}

// Runs over the full key list, so a newly added key is covered without further work here. It
// catches a text left untranslated, a text left blank and a placeholder lost or renamed in one
// language.
TEST(LocaleFiles, TranslationsDifferAndKeepTheirPlaceholders) {
  const LocaleTable& table = locale_table();
  for (const std::string& key : expected_keys()) {
    SCOPED_TRACE(key);
    const std::string& en = table.at("en").at(key);
    const std::string& vi = table.at("vi").at(key);
    // Needed because lookup treats an empty text as a valid answer: a blank entry would reach the
    // interface as nothing at all instead of falling back.
    EXPECT_FALSE(en.empty());
    EXPECT_FALSE(vi.empty());
    // Works in both directions. "app.name" has equal texts and is in the set, so true meets true;
    // "tray.quit" differs and is not in it, so false meets false. An English text copied into the
    // Vietnamese file fails, and so does a key still in the set after its texts have come to
    // differ.
    EXPECT_EQ(en == vi, kSameInBoth.count(key) == 1);
    // For "onb.stepOf", "Step {n} of {total}" and "Bước {n}/{total}" both give {n} and {total}. A
    // name misspelt in one language makes the sets differ.
    EXPECT_EQ(placeholders(en), placeholders(vi));
  }
}

// The raw source has no fallback: a code other than the built-in ones yields nothing here, and it
// is lookup_text that turns to English.
TEST(LocaleFiles, UnknownCodeHasNoSource) { EXPECT_TRUE(locale_source("fr").empty()); }

// Covers the overload that reads the built-in tables. An unknown or empty locale gets the English
// text, and an unknown key comes back as itself, so a caller has something to show in either case.
TEST(LookupText, BuiltInTables) {
  struct Case {
    const char* locale;
    const char* key;
    const char* text;
  };
  // The last row shows that the "@win" ending is an ordinary part of the key. "tray.quit@win" is
  // not in the files, and lookup does not cut the ending off to find "tray.quit"; choosing between
  // the two forms is up to the caller.
  const Case cases[] = {
      {"vi", "tray.quit", "Thoát Sorvane"},   {"en", "tray.quit", "Quit Sorvane"},
      {"fr", "tray.quit", "Quit Sorvane"},    {"", "tray.quit", "Quit Sorvane"},
      {"vi", "tray.nothing", "tray.nothing"}, {"en", "tray.quit@win", "tray.quit@win"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup_text(c.locale, c.key), c.text) << c.locale << " " << c.key;
  }
}

// Uses a small table of its own, so the order of the fallback steps can be seen without depending
// on the real texts: the asked locale first, then English, then the key.
TEST(LookupText, FallsBackToEnglishButNotOverEmptyTexts) {
  // "both" exists in the two languages, "english" only in English, and "blank" is present but
  // empty in Vietnamese. The English "blank" has a text, so a wrong fallback would show.
  const LocaleTable table = {
      {"vi", {{"both", "vi both"}, {"blank", ""}}},
      {"en", {{"both", "en both"}, {"english", "en only"}, {"blank", "en blank"}}},
  };
  EXPECT_EQ(lookup_text(table, "vi", "both"), "vi both");
  EXPECT_EQ(lookup_text(table, "vi", "english"), "en only");
  // What counts is that the key is present, not that its text has content. A lookup that tested
  // for an empty string would return "en blank" here.
  EXPECT_EQ(lookup_text(table, "vi", "blank"), "");
  EXPECT_EQ(lookup_text(table, "vi", "neither"), "neither");
  // With neither "fr" nor "en" in the table the key itself comes back. The Vietnamese text is
  // there under the same key, yet another language is never borrowed, and a table without English
  // is no error.
  EXPECT_EQ(lookup_text(LocaleTable{{"vi", {{"both", "vi both"}}}}, "fr", "both"), "both");
}

// Whitespace around the object, Windows line ends and empty texts are all accepted.
TEST(ParseLocaleFile, AcceptsFlatObjectsOfStrings) {
  auto texts = parse_locale_file("\r\n{\r\n  \"a.b\": \"x\",\r\n  \"a.c\": \"\"\r\n}\r\n");
  // Fatal, so that value() below is not called on a failed result; the parser's own message is
  // printed instead.
  ASSERT_TRUE(texts.ok()) << texts.error();
  // The additional parentheses keep the commas inside the braces from being taken as separators
  // between macro arguments.
  EXPECT_EQ(texts.value(), (LocaleTexts{{"a.b", "x"}, {"a.c", ""}}));
  // An object without members is valid for the parser. That the real files are complete is checked
  // by the key list, not here.
  ASSERT_TRUE(parse_locale_file("{}").ok());
}

// The inputs cover an empty text, roots that are not objects, values that are not strings, content
// after the closing brace, a repeated key and a trailing comma. Nothing is converted or skipped: a
// number or null makes the whole file fail.
TEST(ParseLocaleFile, RejectsAnythingElse) {
  // The repeated key deserves attention when the parser is changed: many JSON readers accept it
  // and quietly keep one of the two values, so one text would vanish without a message.
  const char* bad[] = {
      "",
      "[]",
      "\"a\"",
      R"({"a": {"b": "c"}})",
      R"({"a": ["b"]})",
      R"({"a": 1})",
      R"({"a": null})",
      R"({"a": true})",
      R"({"a": "b"} x)",
      R"({"a": "b"}{"c": "d"})",
      R"({"a": "b", "a": "c"})",
      R"({"a": "b",})",
  };
  // Prints the input on failure, as the loop would otherwise not tell which one was accepted.
  for (const char* text : bad) EXPECT_FALSE(parse_locale_file(text).ok()) << text;
}

// The name ends in DeathTest so that GoogleTest runs it ahead of the ordinary tests, since forking
// is less reliable once other threads exist.
TEST(LoadLocaleTableDeathTest, ABadFileEndsTheProgram) {
  // The first source is valid and the second is not, so one good language does not save the table:
  // loading ends the program instead of going on with Vietnamese alone.
  const LocaleSource sources[] = {{"vi", R"({"a": "b"})"}, {"en", R"({"a": 1})"}};
  // The statement runs in a child process, which must end with a failure and print this text to
  // stderr. The text is treated as a regular expression but has no special characters, so it
  // matches literally anywhere in the output. Rewording the loader's message means changing it
  // here too.
  EXPECT_DEATH(load_locale_table(sources), "file dịch phải là JSON phẳng khoá → chuỗi");
}

}  // namespace
}  // namespace sv::config
