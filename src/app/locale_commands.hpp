#pragma once

namespace sv::core {
class CommandTable;
}  // namespace sv::core

namespace sv::app {

// get_locale, set_locale, list_languages.
void register_locale_commands(core::CommandTable& table);

}  // namespace sv::app
