#pragma once
// In-memory desktop services: a virtual clock, a scripted clipboard and
// PRIMARY selection, key and mouse state, monitors, foreground window and
// process table, OCR and region snip results, a credential map, preferred
// languages, environment, and queued threads that tests run. Each has a
// module of its own; this header brings them all, wired together.

#include "platform/desktop.hpp"
#include "platform/memory/memory_clipboard.hpp"
#include "platform/memory/memory_clock.hpp"
#include "platform/memory/memory_credentials.hpp"
#include "platform/memory/memory_input.hpp"
#include "platform/memory/memory_programs.hpp"
#include "platform/memory/memory_screen_text.hpp"
#include "platform/memory/memory_screens.hpp"
#include "platform/memory/memory_system.hpp"

namespace sv::platform::memory {

// Everything, wired together.
struct MemoryDesktop {
  ManualClock clock;
  MemoryClipboard clipboard;
  MemoryInput input;
  MemoryScreens screens;
  MemoryWindows windows;
  MemoryProcesses processes;
  MemoryScreenText screen_text;
  MemoryCredentials credentials;
  MemorySystem system{clock};

  Desktop desktop() {
    return Desktop{&clipboard, &input, &screens, &windows, &processes, &screen_text, &credentials, &system};
  }
};

}  // namespace sv::platform::memory
