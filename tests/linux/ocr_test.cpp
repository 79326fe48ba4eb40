// Tesseract on images rendered by ImageMagick, in English and Vietnamese.

#include <gtest/gtest.h>

#include <chrono>

#include "linux/desktop_helpers.hpp"
#include "platform/linux/png_image.hpp"
#include "platform/linux/tesseract_ocr.hpp"
#include "support/temp_dir.hpp"

namespace sv::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;

// Draws the text as an image with a 20 pixel border. No shell is involved, so text with spaces or
// line breaks stays one argument. On failure it records a test failure and returns an empty image,
// which the caller may still receive.
RgbaImage render(const std::string& text, const std::string& colours = "-background white -fill black") {
  testing::TempDir temp;
  auto path = (temp / "text.png").string();
  std::vector<std::string> args{"/usr/bin/convert"};
  std::string word;
  // The added space ends the last word, so it is pushed like the others.
  for (char c : colours + " ") {
    if (c == ' ') {
      if (!word.empty()) args.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  for (const char* a : {"-font", "DejaVu-Sans", "-pointsize", "28", "-bordercolor", "white"})
    args.push_back(a);
  args.push_back("label:" + text);
  args.push_back("-bordercolor");
  // The border takes the background's colour; a white frame around dark text images would be one
  // more shape to read.
  args.push_back(colours.find("black -fill white") != std::string::npos ? "black" : "white");
  args.push_back("-border");
  args.push_back("20");
  args.push_back(path);
  testing::run(args);
  auto image = decode_png(testing::read_file(path));
  EXPECT_TRUE(image) << image.error();
  return image ? *image : RgbaImage{};
}

// Locale names are cut down to their language and matched with the installed data; then English
// and Vietnamese follow unless already listed. So "de-DE" and "en_GB.UTF-8" give "deu+eng+vie",
// with eng only once. With only "osd" installed the result is empty.
TEST(OcrLanguages, UserLanguagesFirstThenEnglishAndVietnamese) {
  std::vector<std::string> installed{"deu", "eng", "osd", "vie"};
  struct Case {
    std::vector<std::string> preferred;
    std::string expected;
  } cases[] = {
      {{}, "eng+vie"},
      {{"vi_VN.UTF-8"}, "vie+eng"},
      {{"de-DE", "en_GB.UTF-8"}, "deu+eng+vie"},
      {{"ja_JP.UTF-8"}, "eng+vie"},  // no Japanese data here
      {{"C"}, "eng+vie"},
  };
  for (const Case& c : cases) EXPECT_EQ(ocr_languages(c.preferred, installed), c.expected);
  EXPECT_EQ(ocr_languages({"fr"}, {"osd"}), "");
}

TEST(Tesseract, ReadsEnglishAndVietnameseLines) {
  TesseractOcr ocr([] { return std::vector<std::string>{"vi_VN.UTF-8"}; });
  auto english = ocr.recognize(render("The quick brown fox jumps"), 20s);
  ASSERT_TRUE(english) << english.error();
  EXPECT_EQ(*english, "The quick brown fox jumps");

  auto two_lines = ocr.recognize(render("Xin chào thế giới\nNgày mai trời đẹp"), 20s);
  ASSERT_TRUE(two_lines) << two_lines.error();
  EXPECT_EQ(*two_lines, "Xin chào thế giới\nNgày mai trời đẹp");

  // Light text on a dark background, as many screens show it.
  auto inverted = ocr.recognize(render("Hello again", "-background black -fill white"), 20s);
  ASSERT_TRUE(inverted) << inverted.error();
  EXPECT_EQ(*inverted, "Hello again");

  // Opaque white, 4 bytes a pixel. A page without text is a success with an empty string, not an
  // error.
  RgbaImage blank{200, 80, std::vector<uint8_t>(200 * 80 * 4, 255)};
  auto nothing = ocr.recognize(blank, 20s);
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_EQ(*nothing, "");
}

TEST(Tesseract, GivesUpAtItsLimit) {
  TesseractOcr ocr({});
  std::string many;
  for (int i = 0; i < 8; ++i) many += "line number " + std::to_string(i) + " of a long page\n";
  RgbaImage page = render(many);
  // An empty image would make the call fail for another reason than its limit.
  ASSERT_GT(page.width, 0u);
  auto start = std::chrono::steady_clock::now();
  auto result = ocr.recognize(page, 1ms);
  EXPECT_FALSE(result);
  // Failing is not enough: the call must also return soon after its limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  // A 2 by 2 image needs 16 bytes and gets none.
  EXPECT_FALSE(ocr.recognize(RgbaImage{2, 2, {}}, 1s)) << "pixels that do not match the size";
}

}  // namespace
}  // namespace sv::platform::linux_desktop
