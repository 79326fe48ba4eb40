#pragma once

#include "core/app.hpp"

namespace sv::app {

// Builds the application on its shell and runs the event loop; the exit code
// is the loop's. A failed build writes "không khởi động được Sorvane: " and
// the error to standard error and gives 1.
int run_app(core::App& app);

// The program: a run time and an application handle that live until the
// process ends (detached threads and tasks hold them), then run_app.
int run(platform::Shell& shell, platform::Desktop desktop, core::AppOptions options = {});

}  // namespace sv::app
