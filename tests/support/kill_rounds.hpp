#pragma once
// How many kill rounds a crash-safety test runs: a few in the suite, as many
// as SV_KILL_ROUNDS says for a long run.

#include <cstdlib>
#include <string>

namespace sv::testing {

inline int kill_rounds(int in_the_suite) {
  const char* asked = std::getenv("SV_KILL_ROUNDS");
  return asked && std::atoi(asked) > 0 ? std::atoi(asked) : in_the_suite;
}

}  // namespace sv::testing
