#pragma once
// Links of the scheme "sorvane": those this launch was started with and
// those later launches hand over, the actions they name, and the slot that
// hands a linked text to the main window.

#include <optional>
#include <string>
#include <vector>

namespace sv::core {
class App;
class CommandTable;
}  // namespace sv::core

namespace sv::app {

// The payload of "deep-link://new-url": a JSON array of URL texts. A
// payload that is not such an array, or holds anything that is not an
// absolute URL, is ignored as a whole.
void on_deep_link_event(core::App& app, const std::string& payload);
// Acts on each link of our scheme in order; others are skipped.
void handle_deep_links(core::App& app, const std::vector<std::string>& urls);

// The process-wide pending link text: the latest linked text, until the
// main window takes it.
void set_pending_link_text(std::string text);
std::optional<std::string> take_pending_link_text();

// take_pending_link_text.
void register_link_commands(core::CommandTable& table);

}  // namespace sv::app
