#pragma once
// For the fakes run as programs: SIGINT and SIGTERM are blocked from
// construction (before any server thread starts, so the threads inherit the
// mask) and then waited for on the main thread.

#include <pthread.h>
#include <signal.h>

namespace sv::fakes {

class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  void wait() {
    int signal = 0;
    sigwait(&set_, &signal);
  }

 private:
  sigset_t set_;
};

}  // namespace sv::fakes
