/*
 * Recognizes text in images with Tesseract on one background thread, since the engine is kept
 * between jobs and used by one job at a time. A caller queues a job with its own copy of the
 * image, wakes the thread and waits on a future for a limited time. Giving up sets the job's
 * cancel flag, which the engine polls through a callback. The language list is worked out anew for
 * each job, and the engine is restarted when that list changes.
 */
#include "platform/linux/tesseract_ocr.hpp"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "base/text.hpp"

namespace sv::platform::linux_desktop {
namespace {

// Interface language codes to Tesseract's.
struct LanguageName {
  const char* code;
  const char* tesseract;
};
constexpr LanguageName kLanguages[] = {
    {"vi", "vie"},        {"en", "eng"},        {"de", "deu"},        {"fr", "fra"},        {"es", "spa"},
    {"it", "ita"},        {"pt", "por"},        {"ru", "rus"},        {"ja", "jpn"},        {"ko", "kor"},
    {"zh_CN", "chi_sim"}, {"zh_SG", "chi_sim"}, {"zh_TW", "chi_tra"}, {"zh_HK", "chi_tra"}, {"zh", "chi_sim"},
    {"th", "tha"},        {"nl", "nld"},        {"pl", "pol"},        {"uk", "ukr"},        {"cs", "ces"},
    {"tr", "tur"},        {"id", "ind"},        {"ar", "ara"},        {"hi", "hin"},
};

// Cuts the encoding and modifier, then tries the whole code before the bare language.
// "vi_VN.UTF-8" becomes "vi_VN", is not in the table, and matches as "vi", giving "vie". "zh-TW"
// must match whole, because its base "zh" would give "chi_sim" instead of "chi_tra". An unknown
// language gives an empty name.
std::string tesseract_name(std::string locale) {
  // "vi_VN.UTF-8@euro" and "en-GB" alike.
  locale = locale.substr(0, locale.find_first_of(".@"));
  std::replace(locale.begin(), locale.end(), '-', '_');
  for (const LanguageName& l : kLanguages)
    if (locale == l.code) return l.tesseract;
  std::string base = locale.substr(0, locale.find('_'));
  for (const LanguageName& l : kLanguages)
    if (base == l.code) return l.tesseract;
  return {};
}

// The engine calls this while it works. The flag is atomic because the waiting caller sets it from
// another thread.
bool cancelled(void* flag, int) { return static_cast<std::atomic<bool>*>(flag)->load(); }

}  // namespace

// Keeps the order of preference, drops duplicates and names that are not installed, and joins the
// rest with "+". With "de_DE" and "en-GB" preferred and "deu" and "eng" installed the result is
// "deu+eng". It is empty when nothing suitable is installed, which load reports as an error.
std::string ocr_languages(const std::vector<std::string>& preferred,
                          const std::vector<std::string>& installed) {
  std::vector<std::string> chosen;
  auto add = [&](const std::string& name) {
    if (name.empty() || std::find(installed.begin(), installed.end(), name) == installed.end()) return;
    if (std::find(chosen.begin(), chosen.end(), name) == chosen.end()) chosen.push_back(name);
  };
  for (const std::string& p : preferred) add(tesseract_name(p));
  add("eng");
  add("vie");
  std::string out;
  for (const std::string& c : chosen) out += (out.empty() ? "" : "+") + c;
  return out;
}

// The first folder that holds any language file wins, and folders are not merged. TESSDATA_PREFIX
// therefore hides the system folders once it has one such file. Without a hit both the folder and
// the list are empty.
TessData find_tessdata() {
  std::vector<std::string> folders;
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) folders.emplace_back(prefix);
  folders.emplace_back("/usr/share/tesseract-ocr/5/tessdata");
  folders.emplace_back("/usr/share/tesseract-ocr/4.00/tessdata");
  for (const std::string& folder : folders) {
    TessData data{folder, {}};
    // With an error code, a folder that does not exist gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (entry.path().extension() == ".traineddata") data.languages.push_back(entry.path().stem().string());
    }
    if (!data.languages.empty()) {
      std::sort(data.languages.begin(), data.languages.end());
      return data;
    }
  }
  return {};
}

struct TesseractOcr::Worker {
  struct Job {
    RgbaImage image;
    std::chrono::milliseconds limit{};
    // Set by the caller or the destructor, read by the worker thread and the engine's callback.
    std::atomic<bool> cancel{false};
    std::promise<Result<std::string>> done;
  };

  // Called on the worker thread, once per loaded job, so it must not depend on the thread that
  // built the object.
  std::function<std::vector<std::string>()> preferred;
  std::mutex mu;
  std::condition_variable wake;
  std::deque<std::shared_ptr<Job>> jobs;
  bool stop = false;
  std::unique_ptr<tesseract::TessBaseAPI> api;
  std::string loaded;  // languages the engine was started with

  void run() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mu);
        wake.wait(lock, [&] { return stop || !jobs.empty(); });
        // After stop the queue is still emptied first, so each queued job gets its promise
        // fulfilled.
        if (stop && jobs.empty()) break;
        job = jobs.front();
        jobs.pop_front();
      }
      // Runs without the lock, so new jobs can be queued during a recognition. A job cancelled
      // while it waited is answered without starting the engine.
      job->done.set_value(job->cancel ? Result<std::string>(err("the text recognition took too long"))
                                      : recognize(*job));
    }
    if (api) api->End();
  }

  Status load() {
    TessData data = find_tessdata();
    std::string languages =
        ocr_languages(preferred ? preferred() : std::vector<std::string>{}, data.languages);
    if (languages.empty()) return err("no language data for the text recognition is installed");
    if (api && languages == loaded) return ok();
    api = std::make_unique<tesseract::TessBaseAPI>();
    api->SetVariable("debug_file", "/dev/null");  // the engine's chatter stays off standard error
    if (api->Init(data.folder.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
      // Dropping the engine makes the next job try to load again instead of using a half-started
      // one.
      api.reset();
      return err("the text recognition cannot load its language data (" + languages + ")");
    }
    loaded = languages;
    return ok();
  }

  Result<std::string> recognize(Job& job) {
    const RgbaImage& image = job.image;
    // The engine gets a bare pointer, so the buffer must match the size exactly: 100 x 50 pixels
    // need 20000 bytes.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != size_t(image.width) * image.height * 4)
      return err("the image has no valid size");
    if (auto loaded_ok = load(); !loaded_ok) return err(loaded_ok.error());
    api->SetImage(image.pixels.data(), int(image.width), int(image.height), 4, int(image.width) * 4);
    api->SetSourceResolution(96);  // screen pixels
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = cancelled;
    monitor.cancel_this = &job.cancel;
    // A limit of zero or less becomes 1 ms, and one beyond 32 bits is capped.
    monitor.set_deadline_msecs(int32_t(std::clamp<int64_t>(job.limit.count(), 1, INT32_MAX)));
    int failed = api->Recognize(&monitor);
    // Looked at before the engine's own result, so a cancelled run is reported as a timeout and
    // not as a failure.
    if (monitor.deadline_exceeded() || job.cancel) {
      api->Clear();
      return err("the text recognition took too long");
    }
    if (failed != 0) {
      api->Clear();
      return err("the text recognition failed");
    }
    std::string out;
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
      do {
        // The engine hands over an array that the caller must delete.
        std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        // In a do-while, continue goes on to the condition, so the iterator still moves to the
        // next line.
        if (!line) continue;
        std::string text = line.get();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty()) continue;
        if (!out.empty()) out += '\n';
        out += text;
      } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api->Clear();
    return text::sanitize_utf8(out);
  }
};

TesseractOcr::TesseractOcr(std::function<std::vector<std::string>()> preferred_languages)
    : worker_(std::make_shared<Worker>()) {
  worker_->preferred = std::move(preferred_languages);
  // The thread keeps the worker alive: a recognition abandoned at its limit
  // may still run when we go.
  std::thread([w = worker_] { w->run(); }).detach();
}

TesseractOcr::~TesseractOcr() {
  {
    std::lock_guard lock(worker_->mu);
    worker_->stop = true;
    // This reaches the queued jobs. The one being recognized has left the queue and ends by its
    // own limit.
    for (auto& job : worker_->jobs) job->cancel = true;
  }
  worker_->wake.notify_all();
}

Result<std::string> TesseractOcr::recognize(const RgbaImage& image, std::chrono::milliseconds limit) {
  auto job = std::make_shared<Worker::Job>();
  // Copied because the job can outlive this call when the wait below gives up.
  job->image = image;
  job->limit = limit;
  auto done = job->done.get_future();
  {
    std::lock_guard lock(worker_->mu);
    worker_->jobs.push_back(job);
  }
  worker_->wake.notify_one();
  // Loading the language data counts against the limit too; a little grace
  // lets the engine's own deadline answer first.
  if (done.wait_for(limit + std::chrono::milliseconds(250)) != std::future_status::ready) {
    job->cancel = true;
    return err("the text recognition took too long");
  }
  return done.get();
}

}  // namespace sv::platform::linux_desktop
