#include <cstdlib>

#include "app/link_url.hpp"
#include "app/run.hpp"
#include "base/log.hpp"
#include "platform/linux/linux_platform.hpp"

int main(int argc, char** argv) {
  auto platform = sv::platform::linux_desktop::create_linux_platform(argc, argv, sv::app::link_for_hand_over);
  if (!platform) {
    sv::log::line("không khởi động được Sorvane: " + platform.error());
    return 1;
  }
  // Another instance runs and took this launch's links.
  if (!*platform) return 0;
  // Detached threads still use the application: end without running
  // destructors underneath them.
  std::_Exit(sv::app::run((*platform)->shell(), (*platform)->desktop()));
}
