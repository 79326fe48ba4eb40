#include "app/run.hpp"

#include "app/setup.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "config/context.hpp"

namespace sv::app {

using core::App;
using core::AppOptions;

int run_app(App& app) {
  auto built = app.shell().build(config::builtin_context(), make_shell_callbacks(app));
  if (!built) {
    log::line("không khởi động được Sorvane: " + built.error());
    return 1;
  }
  const int code = app.shell().run();
  // X11 drops a selection with its owner: a text we put on the clipboard
  // (a restored capture, a copy, an OCR text, a replace) would be gone.
  (void)app.desktop().clipboard->save_to_manager(app.options().clipboard_keep_limit);
  return code;
}

int run(platform::Shell& shell, platform::Desktop desktop, AppOptions options) {
  // Never destroyed: the watcher threads and the tasks keep using them until
  // the process ends.
  auto* runtime = new Runtime();
  auto* app = new App(shell, desktop, *runtime, std::move(options));
  return run_app(*app);
}

}  // namespace sv::app
