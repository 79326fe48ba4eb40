/*
 * Looks the window labelled "main" up anew at each call; failures while showing it are dropped,
 * whereas a failed emit reaches the caller.
 */
#include "core/main_window.hpp"

#include <string>

#include "base/json.hpp"
#include "core/app.hpp"

namespace sv::core {

void show_main_window(App& app) {
  auto w = app.shell().window("main");
  if (!w) return;
  (void)w->show();
  (void)w->unminimize();
  (void)w->set_focus();
}

Status emit_open_translation(App& app, std::string_view text) {
  return app.shell().emit_to("main", "open-translation", dump_compact(Json(std::string(text))));
}

}  // namespace sv::core
