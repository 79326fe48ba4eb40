#pragma once
// Text recognition with Tesseract on a worker thread of its own. The engine
// and its language data load on first use; a recognition that outlives its
// limit is cancelled and reported as a failure at once, whatever the engine
// still does.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/shell.hpp"

namespace sv::platform::linux_desktop {

// Tesseract's names for the user's languages ("vi_VN.UTF-8" -> "vie"),
// most preferred first, kept only where `installed` has them, then "eng" and
// "vie" where installed; joined with "+". Empty when nothing fits.
std::string ocr_languages(const std::vector<std::string>& preferred,
                          const std::vector<std::string>& installed);

// The language data on this system: the folder and the language names.
struct TessData {
  std::string folder;
  std::vector<std::string> languages;
};
TessData find_tessdata();

class TesseractOcr {
 public:
  explicit TesseractOcr(std::function<std::vector<std::string>()> preferred_languages);
  ~TesseractOcr();
  TesseractOcr(const TesseractOcr&) = delete;
  TesseractOcr& operator=(const TesseractOcr&) = delete;

  // The lines of text found, joined by line feeds (no line feed at the
  // end); the empty text when there is none.
  Result<std::string> recognize(const RgbaImage& image, std::chrono::milliseconds limit);

 private:
  struct Worker;
  std::shared_ptr<Worker> worker_;
};

}  // namespace sv::platform::linux_desktop
