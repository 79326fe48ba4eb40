#pragma once
// Links of the scheme "sorvane": those this launch was started with and
// those later launches hand over.

#include <string>
#include <vector>

namespace sv::app {

class App;

// The payload of "deep-link://new-url": a JSON array of URL texts.
void on_deep_link_event(App& app, const std::string& payload);
void handle_deep_links(App& app, const std::vector<std::string>& urls);

}  // namespace sv::app
