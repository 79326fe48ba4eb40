#pragma once
// The credential store on Linux: the Secret Service over D-Bus (GNOME
// Keyring, KWallet), through libsecret. There is no file fallback: without a
// Secret Service every operation fails as Unavailable.

#include <chrono>
#include <memory>

#include "config/context.hpp"
#include "platform/desktop.hpp"

namespace sv::platform::linux_desktop {

// Items are found by the program's identifier (the schema and the "service"
// attribute) and the entry name, and labelled with the product's name.
// Every call returns within `timeout`, even when the service never answers
// or an unlock prompt is left open (it is dismissed then). Safe to call from
// any thread, the GTK main thread included.
std::unique_ptr<CredentialStore> make_secret_credential_store(
    const config::Context& context, std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace sv::platform::linux_desktop
