#include "app/deep_links.hpp"

namespace sv::app {

void on_deep_link_event(App&, const std::string&) {}

void handle_deep_links(App&, const std::vector<std::string>&) {}

}  // namespace sv::app
