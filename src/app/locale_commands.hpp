#pragma once

namespace sv::app {

class CommandTable;

// get_locale, set_locale, list_languages.
void register_locale_commands(CommandTable& table);

}  // namespace sv::app
