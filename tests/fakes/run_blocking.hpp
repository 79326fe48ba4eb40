#pragma once
// Runs one coroutine to its end on a test's io_context and hands back what it
// returned (or rethrows what it threw).

#include <exception>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

namespace sv::fakes {

template <class T>
T run_blocking(asio::io_context& io, asio::awaitable<T> task) {
  std::optional<T> out;
  std::exception_ptr failure;
  auto keep = [](asio::awaitable<T> t, std::optional<T>& slot) -> asio::awaitable<void> {
    slot.emplace(co_await std::move(t));
  };
  asio::co_spawn(io, keep(std::move(task), out), [&](std::exception_ptr e) { failure = e; });
  io.restart();
  io.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*out);
}

}  // namespace sv::fakes
