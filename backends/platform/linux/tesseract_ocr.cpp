/*
 * Runs text recognition on one detached thread fed by a queue. A caller of recognize copies its
 * image into a job, queues it and waits on the job's future, while the thread checks the size,
 * brings up the engine and the language data when needed and gathers the lines. Both sides work
 * from the job's limit, and the job's cancel flag links them: a caller that gives up sets it, and
 * the engine polls it. The mutex guards the queue and the stop flag; the engine handle and the
 * names it was started with belong to the thread alone.
 */
#include "platform/linux/tesseract_ocr.hpp"

#include <dlfcn.h>
#include <tesseract/capi.h>
#include <tesseract/ocrclass.h>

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

// The whole code is tried before its language part, or "zh_TW" would end as "zh" and get the
// simplified script instead of "chi_tra". "pt_BR.UTF-8" becomes "pt_BR", which is not in the
// table, then "pt", which gives "por". A locale such as "C" gives the empty text, which
// ocr_languages skips.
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

// The engine calls this during a recognition with the monitor's cancel_this, here the job's flag;
// true makes it stop. The flag is atomic because the waiting caller sets it from another thread.
bool cancelled(void* flag, int) { return static_cast<std::atomic<bool>*>(flag)->load(); }

// Tesseract and Leptonica, with the image libraries under them, would be a
// tenth of the libraries loaded at start (and 3 MiB) for a capture the user
// may never make: they are opened at the first recognition. The monitor is
// the header's own inline class.
struct Engine {
  decltype(&TessBaseAPICreate) create;
  decltype(&TessBaseAPIDelete) destroy;
  decltype(&TessBaseAPISetVariable) set_variable;
  decltype(&TessBaseAPIInit2) init;
  decltype(&TessBaseAPIEnd) end;
  decltype(&TessBaseAPISetImage) set_image;
  decltype(&TessBaseAPISetSourceResolution) set_resolution;
  decltype(&TessBaseAPIRecognize) recognize;
  decltype(&TessBaseAPIClear) clear;
  decltype(&TessBaseAPIGetIterator) iterator;
  decltype(&TessResultIteratorDelete) iterator_delete;
  decltype(&TessResultIteratorGetUTF8Text) iterator_text;
  decltype(&TessResultIteratorNext) iterator_next;
  decltype(&TessDeleteText) delete_text;
};

template <class F>
bool bind(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

// Null when the library or one of its functions is missing.
const Engine* engine() {
  // Tried once per process: the static keeps a failure as well as a success, so a library
  // installed later is found only after a restart. It is never closed, which keeps the function
  // pointers valid.
  static const Engine* loaded = []() -> const Engine* {
    void* library = dlopen(SV_TESSERACT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Engine e{};
    // The chain stops at the first missing name and leaves the later pointers null, so the table
    // is handed out only when it is complete.
    bool all =
        bind(library, "TessBaseAPICreate", e.create) && bind(library, "TessBaseAPIDelete", e.destroy) &&
        bind(library, "TessBaseAPISetVariable", e.set_variable) &&
        bind(library, "TessBaseAPIInit2", e.init) && bind(library, "TessBaseAPIEnd", e.end) &&
        bind(library, "TessBaseAPISetImage", e.set_image) &&
        bind(library, "TessBaseAPISetSourceResolution", e.set_resolution) &&
        bind(library, "TessBaseAPIRecognize", e.recognize) && bind(library, "TessBaseAPIClear", e.clear) &&
        bind(library, "TessBaseAPIGetIterator", e.iterator) &&
        bind(library, "TessResultIteratorDelete", e.iterator_delete) &&
        bind(library, "TessResultIteratorGetUTF8Text", e.iterator_text) &&
        bind(library, "TessResultIteratorNext", e.iterator_next) &&
        bind(library, "TessDeleteText", e.delete_text);
    return all ? &e : nullptr;
  }();
  return loaded;
}

struct ApiDeleter {
  // An engine handle exists only after engine() gave a table, so the result needs no null check
  // here.
  void operator()(TessBaseAPI* api) const { engine()->destroy(api); }
};

}  // namespace

std::string ocr_languages(const std::vector<std::string>& preferred,
                          const std::vector<std::string>& installed) {
  std::vector<std::string> chosen;
  // Skips names that are empty, not installed or already chosen, so the first mention decides the
  // place. With "de_AT" and "en_GB" preferred and "deu" and "eng" installed the result is
  // "deu+eng": the later "eng" is a duplicate and "vie" is missing.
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

TessData find_tessdata() {
  std::vector<std::string> folders;
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) folders.emplace_back(prefix);
  folders.emplace_back("/usr/share/tesseract-ocr/5/tessdata");
  folders.emplace_back("/usr/share/tesseract-ocr/4.00/tessdata");
  // The first folder with at least one language file wins; folders are not merged. A folder that
  // cannot be opened sets `ec` and yields no entries, so the search moves on to the next.
  for (const std::string& folder : folders) {
    TessData data{folder, {}};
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
  // Held by the caller and the thread together, so the image, the flag and the promise stay valid
  // when the caller gives up first.
  struct Job {
    RgbaImage image;
    std::chrono::milliseconds limit{};
    std::atomic<bool> cancel{false};
    std::promise<Result<std::string>> done;
  };

  std::function<std::vector<std::string>()> preferred;
  std::mutex mu;
  std::condition_variable wake;
  std::deque<std::shared_ptr<Job>> jobs;
  bool stop = false;
  std::unique_ptr<TessBaseAPI, ApiDeleter> api;
  std::string loaded;  // languages the engine was started with

  void run() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mu);
        wake.wait(lock, [&] { return stop || !jobs.empty(); });
        // A stop ends the loop only once the queue is empty, so every queued job still gets an
        // answer.
        if (stop && jobs.empty()) break;
        job = jobs.front();
        jobs.pop_front();
      }
      // Runs without the lock, so callers can queue jobs and the destructor can finish meanwhile.
      // A job cancelled while it waited never reaches the engine.
      job->done.set_value(job->cancel ? Result<std::string>(err("the text recognition took too long"))
                                      : recognize(*job));
    }
    if (api) engine()->end(api.get());
  }

  // Runs for each job, so a changed language preference or newly installed data takes effect at
  // the next recognition by starting a new engine.
  Status load() {
    TessData data = find_tessdata();
    std::string languages =
        ocr_languages(preferred ? preferred() : std::vector<std::string>{}, data.languages);
    if (languages.empty()) return err("no language data for the text recognition is installed");
    // Tests the handle too: after a failed start `loaded` may still hold the names of an earlier
    // engine, and the next job has to try again.
    if (api && languages == loaded) return ok();
    const Engine* e = engine();
    if (!e) return err("the text recognition is not installed (" SV_TESSERACT_LIBRARY ")");
    api.reset(e->create());
    e->set_variable(api.get(), "debug_file", "/dev/null");  // the engine's chatter stays off standard error
    if (e->init(api.get(), data.folder.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
      api.reset();
      return err("the text recognition cannot load its language data (" + languages + ")");
    }
    loaded = languages;
    return ok();
  }

  Result<std::string> recognize(Job& job) {
    const RgbaImage& image = job.image;
    // The engine reads the pixels through a bare pointer, so the buffer must match the size
    // exactly: 100 by 50 pixels need 20000 bytes. Widening the width first keeps the product from
    // overflowing 32 bits.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != size_t(image.width) * image.height * 4)
      return err("the image has no valid size");
    if (auto loaded_ok = load(); !loaded_ok) return err(loaded_ok.error());
    const Engine* e = engine();
    e->set_image(api.get(), image.pixels.data(), int(image.width), int(image.height), 4,
                 int(image.width) * 4);
    e->set_resolution(api.get(), 96);  // screen pixels
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = cancelled;
    monitor.cancel_this = &job.cancel;
    // The engine's deadline starts here, after loading. A zero or negative limit becomes 1 ms, and
    // one too long for 32 bits is cut to the largest value.
    monitor.set_deadline_msecs(int32_t(std::clamp<int64_t>(job.limit.count(), 1, INT32_MAX)));
    int failed = e->recognize(api.get(), &monitor);
    // Comes before the check of the return code, so a run that was cut short is reported as a
    // timeout whatever the engine returned, and its partial text is dropped.
    if (monitor.deadline_exceeded() || job.cancel) {
      e->clear(api.get());
      return err("the text recognition took too long");
    }
    if (failed != 0) {
      e->clear(api.get());
      return err("the text recognition failed");
    }
    std::string out;
    if (TessResultIterator* it = e->iterator(api.get())) {
      do {
        char* line = e->iterator_text(it, tesseract::RIL_TEXTLINE);
        // In a do-while loop `continue` goes to the condition, so the iterator still moves to the
        // next line.
        if (!line) continue;
        std::string text = line;
        e->delete_text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty()) continue;
        if (!out.empty()) out += '\n';
        out += text;
      } while (e->iterator_next(it, tesseract::RIL_TEXTLINE));
      // The iterator points into the engine's results, so it goes before they are cleared.
      e->iterator_delete(it);
    }
    // Drops the image and the results but keeps the language data for the next job.
    e->clear(api.get());
    return text::sanitize_utf8(out);
  }
};

TesseractOcr::TesseractOcr(std::function<std::vector<std::string>()> preferred_languages)
    : worker_(std::make_shared<Worker>()) {
  // Set before the thread starts, so it needs no lock; from then on the function is called on the
  // worker thread.
  worker_->preferred = std::move(preferred_languages);
  // The thread keeps the worker alive: a recognition abandoned at its limit
  // may still run when we go.
  std::thread([w = worker_] { w->run(); }).detach();
}

TesseractOcr::~TesseractOcr() {
  {
    std::lock_guard lock(worker_->mu);
    worker_->stop = true;
    // Reaches only the jobs still queued. One that already runs has left the queue and goes on
    // until it finishes or meets its own limit; the destructor does not wait for it.
    for (auto& job : worker_->jobs) job->cancel = true;
  }
  worker_->wake.notify_all();
}

Result<std::string> TesseractOcr::recognize(const RgbaImage& image, std::chrono::milliseconds limit) {
  auto job = std::make_shared<Worker::Job>();
  // A copy, because the job can outlive the caller's image after a timeout.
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
    // Stops the engine at its next poll, or skips the job if it is still queued behind others. The
    // thread still fulfils the promise, which nobody reads any more.
    job->cancel = true;
    return err("the text recognition took too long");
  }
  return done.get();
}

}  // namespace sv::platform::linux_desktop
